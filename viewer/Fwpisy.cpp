/*
 * Shows the values of one scenery entry in a read-only dialog. EntryFormRows walks the entry's
 * schema and turns the fields it knows into titled rows of text, with no widgets involved;
 * EditEntry then builds a group box for each row, stacked in a scroll area. The running height
 * RowsHeight ties the stacking, the scroll range and the window size together. The global FWpisy
 * points to the current window: the constructor sets it, the destructor clears it, and WpisyWindow
 * makes a window on demand.
 */
#include "viewer/Fwpisy.h"

#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "scenery/Symclass.h"
#include "scenery/Symschema.h"
#include "shell/Language.h"

TFWpisy* FWpisy = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FWpisy as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FWpisy", [] { return MadeKeeping(FWpisy); });
}  // namespace

namespace viewer {

namespace {
// A schema that never reaches an end mark must not hold the form for ever.
constexpr int kMaxSchemaEntries = 4096;
}  // namespace

// Asks the schema for one field at a time by index until an end code comes. '^' ends the walk with
// lineEnded false; ';', '=' and 'Z' set it to true, which later lets the window fit its rows.
EntryRows EntryFormRows(SymItem& entry) {
  EntryRows out;
  int index = 0, aux = 0;
  for (int step = 0; step < kMaxSchemaEntries; ++step) {
    SymField f;
    f.writing = true;  // the schema's reading side effects stay out of the form
    const char code = entry.ParamSchema(index, f, aux);
    if (code == '^') return out;
    if (code == ';' || code == '=' || code == 'Z') {
      out.lineEnded = true;
      return out;
    }
    EntryRow row;
    switch (code) {
      case '1': {
        // The lowest byte comes first: 0x000080FF gives 255, 128 and 0, shown as fractions of 255,
        // so about 1, 0.502 and 0. The packed value is kept for the colour panel.
        const uint32_t c = *static_cast<const uint32_t*>(f.value);
        row.title = "Kolor ułamkowy"_cp;
        for (int shift : {0, 8, 16})
          row.fields.push_back(plat::FormatFloat("0.###", ((c >> shift) & 0xFF) / 255.0));
        row.colour = true;
        row.packed = c;
        break;
      }
      case '3': {
        const SymPoint p = f.Point();
        row.title = "Punkt w przestrzeni";
        for (double v : {p.x, p.y, p.z}) row.fields.push_back(plat::FormatFloat("0.####", v));
        break;
      }
      case 'B':
        row.title = "Wartość bajtowa (8bit)"_cp;
        row.fields.push_back(std::to_string(*static_cast<const uint8_t*>(f.value)));
        break;
      case 'D':
        row.title = "Dystans (lub podobna wielkość)"_cp;
        row.fields.push_back(plat::FormatFloat("0.####", f.Number()));
        break;
      case 'I':
        row.title = "Wartość całkowita"_cp;
        row.fields.push_back(std::to_string(*static_cast<const int32_t*>(f.value)));
        break;
      case 'P':
        row.title = "Wartość ułamkowa"_cp;
        row.fields.push_back(plat::FormatFloat("0.########", f.Number()));
        break;
      case 'W':
        row.title = "Liczba dwóbajtowa (16bit)"_cp;
        row.fields.push_back(std::to_string(*static_cast<const int16_t*>(f.value)));
        break;
      case 'X':
        row.title = "Tekstura";
        row.fields.push_back(static_cast<const SymTexture*>(f.value)->FileText());
        break;
      case 'Y':
        row.title = "Typ odcinka";
        break;
      default:
        break;
    }
    // A code without a case has no title and makes no row, yet the index still moves on. 'Y' gets
    // a title but no field.
    if (!row.title.empty()) out.rows.push_back(std::move(row));
    if (code == 'E') index += aux;  // a word list's entries are passed over as the writer passes them
    ++index;
  }
  return out;
}

}  // namespace viewer

TFWpisy::TFWpisy(QWidget* owner) : QDialog(owner) {
  setObjectName("FWpisy");
  TranslateWhenShown(this);
  setWindowTitle("Wpis");
  setModal(true);
  setMinimumWidth(400);
  resize(400, 217);
  // The launcher's first scheme colour.
  setStyleSheet("QDialog, QScrollArea > QWidget > QWidget { background-color: #99b6b4; }");
  Rows = new QScrollArea(this);
  Rows->setObjectName("Rows");
  Rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Rows->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Rows->setFrameShape(QFrame::NoFrame);
  Rows->setWidgetResizable(true);
  content_ = new QWidget();
  Rows->setWidget(content_);
  FWpisy = this;
}

TFWpisy::~TFWpisy() {
  // A newer window may have taken over the pointer, and then it must stay.
  if (FWpisy == this) FWpisy = nullptr;
}

void TFWpisy::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Rows->setGeometry(rect());
}

// Places the box at the current RowsHeight and then adds its height, so the next one starts right
// below. show is needed because Qt leaves children added to a visible parent hidden.
QGroupBox* TFWpisy::AddRow(const QString& title, int height) {
  auto* box = new QGroupBox(title, content_);
  box->setGeometry(0, RowsHeight, 380, height);
  box->show();
  rows_.push_back(box);
  RowsHeight += height;
  content_->setMinimumHeight(RowsHeight);
  return box;
}

void TFWpisy::EditEntry(SymItem* entry) {
  // Deleting a box also deletes the fields and the colour panel it owns. The list and the height
  // are reset with it, so a null entry leaves an empty form.
  for (QGroupBox* row : rows_) delete row;
  rows_.clear();
  RowsHeight = 0;
  content_->setMinimumHeight(0);
  if (!entry) return;
  const viewer::EntryRows made = viewer::EntryFormRows(*entry);
  for (const viewer::EntryRow& row : made.rows) {
    QGroupBox* box = AddRow(plat::QStringFromCp1250(row.title), kRowHeight);
    static constexpr int kLeft[3] = {16, 64, 112};
    // The limit of 3 matches the size of kLeft, so a row with more fields would show its first
    // three.
    for (size_t i = 0; i < row.fields.size() && i < 3; ++i) {
      auto* field = new QLineEdit(plat::QStringFromCp1250(row.fields[i]), box);
      field->setReadOnly(true);  // the form shows values; it never writes them back
      field->setGeometry(kLeft[i], 16, 41, 21);
      field->setCursorPosition(0);
    }
    if (row.colour) {
      auto* panel = new QFrame(box);
      panel->setObjectName("ColourPanel");
      panel->setGeometry(176, 16, 21, 21);
      panel->setStyleSheet(QString("background-color: rgb(%1, %2, %3);")
                               .arg(row.packed & 0xFF)
                               .arg((row.packed >> 8) & 0xFF)
                               .arg((row.packed >> 16) & 0xFF));
    }
  }
  // Fits the window to its rows up to kMaxClientHeight, beyond which they scroll. Without an end
  // of line the window keeps its size.
  if (made.lineEnded) resize(width(), std::min(RowsHeight, kMaxClientHeight));
}

// The constructor stores the new window in FWpisy, so the next call returns the same one.
TFWpisy* WpisyWindow() { return FWpisy ? FWpisy : new TFWpisy(); }
