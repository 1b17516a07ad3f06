/*
 * Builds the error search window, runs the checker over the ticked categories and turns its
 * findings into list rows. A run copies the controls into Checker, calls Run and refills ListBox1
 * from Checker.lines, so row n of the list is line n of the checker. Showing an object, stepping
 * to the next one and jumping to a category rely on that match. A record found this way goes to
 * the editor through store::CurrentEditorState, as a request to locate it.
 */
#include "editor/Ferrors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QBrush>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numberfield.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Language.h"
#include "store/Binman.h"
#include "store/EditorState.h"

using namespace plat::literals;

TFErrors* FErrors = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FErrors as it was.
namespace {
// The constant exists for its initialiser, which registers the window factory during static
// initialisation; nothing here reads it, hence maybe_unused.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FErrors", [] { return MadeKeeping(FErrors); });
}  // namespace

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

}  // namespace

// Rows of CheckListBox1 follow the order of ErrorCategories(), and the row number later indexes
// both the ticks given to the checker and FirstLineOfCategory. Sorting this list would tie ticks
// to the wrong categories.
TFErrors::TFErrors(QWidget* parent) : QWidget(parent, Qt::Window) {
  FErrors = this;
  setObjectName("FErrors");
  TranslateWhenShown(this);
  setWindowTitle(Q("Wyszukiwarka błędów w VSF"_cp));
  auto* columns = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  columns->addLayout(left, 2);
  columns->addLayout(right, 3);

  Label1 = new QLabel(Q("Kategorie błędów:"_cp), this);
  left->addWidget(Label1);
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName("CheckListBox1");
  for (const editor::ErrorCategory& c : editor::ErrorCategories()) {
    // Constructing the item with the list as its parent appends it, so count() - 1 below is this
    // item's own row.
    auto* item = new QListWidgetItem(Q(c.item), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // A category without its check is shown grey and says why; a run passes it over and leaves
    // its tick as the user set it.
    if (!editor::ErrorChecker::CategoryHasCheck(size_t(CheckListBox1->count() - 1))) {
      item->setForeground(QBrush(Qt::gray));
      item->setToolTip(Q("Tego sprawdzenia nie ma jeszcze w tej wersji programu: wyszukiwanie je pomija."_cp));
    }
  }
  left->addWidget(CheckListBox1, 1);
  auto* runRow = new QHBoxLayout();
  Button4 = new QPushButton(Q("Wszystkie"), this);
  Button4->setObjectName("Button4");
  Button1 = new QPushButton(Q("Wyszukaj zaznaczone"), this);
  Button1->setObjectName("Button1");
  runRow->addWidget(Button4);
  runRow->addWidget(Button1);
  left->addLayout(runRow);
  CheckBox1 = new QCheckBox(Q("Jedynie policz błędy"_cp), this);
  CheckBox1->setObjectName("CheckBox1");
  ChBoZerowe = new QCheckBox(Q("Pokazuj zerowe podsumowania"), this);
  ChBoZerowe->setObjectName("ChBoZerowe");
  ChBoZatrzymaj = new QCheckBox(Q("Zatrzymuj pracochłonne po ..."_cp), this);
  ChBoZatrzymaj->setObjectName("ChBoZatrzymaj");
  ChBoZatrzymaj->setChecked(true);
  left->addWidget(CheckBox1);
  left->addWidget(ChBoZerowe);
  left->addWidget(ChBoZatrzymaj);
  auto* limitRow = new QHBoxLayout();
  Label4 = new QLabel(Q("Zatrzymaj po"), this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->addItems({"20", "50", "100", "1000"});
  ComboBox1->setCurrentText("50");
  limitRow->addWidget(Label4);
  limitRow->addWidget(ComboBox1, 1);
  left->addLayout(limitRow);

  Label2 = new QLabel(Q("Znalezione błędy:"_cp), this);
  right->addWidget(Label2);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  right->addWidget(ListBox1, 3);
  auto* showRow = new QHBoxLayout();
  Button2 = new QPushButton(Q("Pokaż obiekt"_cp), this);
  Button2->setObjectName("Button2");
  Button3 = new QPushButton(Q("Eksportuj"), this);
  Button3->setObjectName("Button3");
  showRow->addWidget(Button2);
  showRow->addWidget(Button3);
  right->addLayout(showRow);
  Label3 =
      new QLabel(Q("Dyspensy (formalnie błąd, ale takie rozwiazanie do czegoś jest potrzebne):"_cp), this);
  Label3->setWordWrap(true);
  right->addWidget(Label3);
  ListBox2 = new QListWidget(this);
  ListBox2->setObjectName("ListBox2");
  right->addWidget(ListBox2, 1);

  FirstLineOfCategory.assign(editor::ErrorCategories().size(), -1);

  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(CheckListBox1, &QListWidget::itemClicked, this, [this] { CheckListBox1Click(); });
  resize(760, 520);
}

// A newer window may have taken FErrors over by now; the comparison keeps the end of an older one
// from clearing it.
TFErrors::~TFErrors() {
  if (FErrors == this) FErrors = nullptr;
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored; they don't count as an opening by the program.
void TFErrors::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

// Ticks the whole list on the first opening only, so the user's own choice survives closing and
// reopening.
void TFErrors::FormShow() {
  if (!FirstShow) return;
  Button4Click();
  FirstShow = false;
}

void TFErrors::Button4Click() {
  for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Checked);
}

// An unticked box gives 1000000000, the top of the field's range, which in practice means no
// limit. With the box ticked, the text 50 gives 50, while 0 lies below the minimum of 1 and gives
// nothing.
std::optional<int32_t> TFErrors::StopLimit(std::string* refusal) const {
  if (!ChBoZatrzymaj->isChecked()) return 1000000000;
  static const plat::NumberField kLimit{"Zatrzymuj pracochłonne po ..."_cp, 1, 1000000000, false, {}, true};
  const std::optional<double> v = plat::ReadNumberField(plat::Cp1250FromQString(ComboBox1->currentText()), kLimit, refusal);
  if (!v) return std::nullopt;
  return int32_t(*v);
}

// The limit is checked before Run, so a refused one leaves the previous results and their list
// standing.
void TFErrors::Button1Click() {
  std::vector<bool> ticked(size_t(CheckListBox1->count()));
  for (int i = 0; i < CheckListBox1->count(); ++i)
    ticked[size_t(i)] = CheckListBox1->item(i)->checkState() == Qt::Checked;
  Checker.showZeroSummaries = ChBoZerowe->isChecked();
  Checker.countOnly = CheckBox1->isChecked();
  std::string refusal;
  const std::optional<int32_t> limit = StopLimit(&refusal);
  if (!limit) {
    plat::ShowMessage(refusal, "Nie wykonano", plat::AskIcon::Warning);
    return;
  }
  Checker.stopLimit = *limit;
  // The user's ticks stay as they are; the run leaves out the categories without a check.
  Checker.Run(ticked);
  // Taken from the same run as the rows filled in below; an older copy would send a category click
  // to the wrong row.
  FirstLineOfCategory = Checker.firstLine;
  ListBox1->clear();
  QStringList texts;
  texts.reserve(int(Checker.lines.size()));
  for (const editor::ErrorLine& line : Checker.lines) texts << Q(line.text);
  ListBox1->addItems(texts);
}

// If category 3 has 12 as its first line, clicking it selects row 12. With -1, or while the list
// is empty, the selection stays.
void TFErrors::CheckListBox1Click() {
  if (ListBox1->count() == 0) return;
  const int i = CheckListBox1->currentRow();
  if (i < 0 || size_t(i) >= FirstLineOfCategory.size()) return;
  const int32_t line = FirstLineOfCategory[size_t(i)];
  if (line >= 0 && line < ListBox1->count()) ListBox1->setCurrentRow(line);
}

// The row test comes first because currentRow() is -1 without a selection, which would become a
// huge index as size_t. Nothing is selected here: the record and the flag are left in the editor's
// state.
bool TFErrors::HandOver(int row) {
  if (row < 0) return false;
  store::VsfRecord* r = Checker.RecordOfLine(size_t(row));
  if (!r || !store::CurrentEditorState) return false;
  store::CurrentEditorState->LocateTarget = r;
  store::CurrentEditorState->LocatePending = true;
  return true;
}

void TFErrors::Button2Click() {
  if (HandOver(ListBox1->currentRow())) close();
}

// Searches downwards from the row after the current one: from row 4, with no valid record on 5 and
// 6, it stops at 7. When the rows run out, the selection is unchanged.
bool TFErrors::NextErrorObject(std::string& text) {
  int row = std::max(ListBox1->currentRow(), 0);
  for (;;) {
    ++row;
    if (row >= ListBox1->count()) return false;
    // Lines whose record is gone (or belongs to contents read since) are passed over too.
    if (Checker.RecordOfLine(size_t(row))) break;
  }
  ListBox1->setCurrentRow(row);
  text = Checker.lines[size_t(row)].text;
  HandOver(row);
  if (isVisible()) close();
  return true;
}

void TFErrors::Button3Click() {
  if (ListBox1->count() == 0) {
    plat::ShowMessage("Lista błędów jest pusta: najpierw wyszukaj błędy."_cp, "Eksportuj");
    return;
  }
  std::filesystem::path chosen;
  if (ChooseExportFile) {
    chosen = ChooseExportFile();
  } else {
    const QString start = QString::fromStdString(plat::Root().ResolveUser("bledy.txt").string());
    chosen = QFileDialog::getSaveFileName(this, Q("Eksportuj listę błędów"_cp), start, "*.txt").toStdString();
  }
  if (chosen.empty()) return;
  std::string error;
  if (!plat::WriteFileAtomic(chosen, Checker.LinesText(), &error))
    plat::ShowMessage(std::string("Nie można zapisać pliku: "_cp) + error, "Eksportuj", plat::AskIcon::Error);
}

// Closing merely hides the window, so ticks, results and the current row are kept for the next
// call, and NextErrorObject can go on stepping while it is hidden.
TFErrors* ErrorsWindow() { return FErrors ? FErrors : new TFErrors(); }
