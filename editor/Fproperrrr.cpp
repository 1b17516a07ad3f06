// The property dialog's page "Tor, droga, rzeka": textures and models, widths, cants, speed,
// vertical arc, signals per direction, isolated section, turnout template and platform heights
// of a track, road or river segment. The rules are in editor/Properrrr.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "common/Funkcje.h"
#include "editor/Fproper.h"
#include "editor/Frozjazd.h"
#include "editor/Propernames.h"
#include "editor/Properrrr.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Reshape.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace {

// Record texts and the _cp literals are Windows-1250 bytes, while QString takes plain char data as
// UTF-8, so Polish letters would be garbled without this step.
QString Q(std::string_view cp1250) { return plat::QStringFromCp1250(cp1250); }
// The way back: text typed or shown in a widget becomes Windows-1250 before it goes to the editor
// rules.
std::string Cp(const QString& text) { return plat::Cp1250FromQString(text); }
constexpr std::string_view kNotDone = "Nie wykonano"_cp;
constexpr std::string_view kCopiedToNeighbours = "Skopiowano do sąsiednich: "_cp;

// A signal field whose list is completed just before it drops down.
class SignalCombo : public QComboBox {
 public:
  explicit SignalCombo(QWidget* parent) : QComboBox(parent) {}
  // Runs inside showPopup, before the base class lays out the list, so items added here are
  // already in the popup that opens.
  std::function<void()> BeforePopup;
  void showPopup() override {
    // Calling an empty std::function throws, so a field without a hook must skip the call.
    if (BeforePopup) BeforePopup();
    QComboBox::showPopup();
  }
};

// Item data holds a 32-bit number, a record link or a template code. An index of -1 (nothing
// chosen) gives 0, which the handlers pass on as "no object".
uint32_t ItemObject(const QComboBox* list, int index) {
  return index < 0 ? 0 : list->itemData(index).toUInt();
}

// Clearing the list and adding its first item both move the current index, which fires
// currentIndexChanged. Call this with FillingFlag raised, or the change handlers would store the
// passing choice in the shown record.
void FillItems(QComboBox* list, const std::vector<editor::LinkItem>& items) {
  list->clear();
  for (const editor::LinkItem& item : items) list->addItem(Q(item.text), QVariant(uint(item.object)));
}

// Chooses the item standing for `object`, none when no item does.
void ChooseObject(QComboBox* list, uint32_t object) {
  // -1 stays when nothing matches, and setCurrentIndex(-1) leaves the field blank. A link to an
  // object missing from the list is therefore not shown as some other item.
  int index = -1;
  for (int i = 0; i < list->count(); ++i)
    if (ItemObject(list, i) == object) {
      // With duplicate objects the first item wins.
      index = i;
      break;
    }
  list->setCurrentIndex(index);
}

// The default pattern keeps up to three decimals and drops trailing zeros, which suits values
// stored in whole millimetres: 1435 * 0.001 shows as 1.435 and 1500 * 0.001 as 1.5.
QString Metres(double value, const char* pattern = "0.###") {
  return QString::fromStdString(plat::FormatFloat(pattern, value));
}

// The limits are those of a signed 16-bit number of millimetres, the form in which FillRRRTab
// reads the heights: -32768 gives -32.768 and 32767 gives 32.767.
const editor::NumberField kPlatformHeight{"Wysokości ponad niweletę [m]"_cp, -32.768, 32.767};

}  // namespace

void TFProper::BuildRRRTab() {
  QWidget* page = TaShRRR;
  auto* grid = new QGridLayout(page);
  // The helpers take the member pointer by reference, set it and return the widget, so one line
  // can both create the widget and place it in the grid. The page is the Qt parent and deletes the
  // widgets.
  auto label = [page](QLabel*& l, const char* name, std::string_view text) {
    l = new QLabel(Q(text), page);
    l->setObjectName(name);
    return l;
  };
  auto button = [page](QPushButton*& b, const char* name, std::string_view text) {
    b = new QPushButton(Q(text), page);
    b->setObjectName(name);
    // A QDialog makes its push buttons auto-default, so without this Enter pressed in a number
    // field could click one of them.
    b->setAutoDefault(false);
    return b;
  };
  auto combo = [page](QComboBox*& c, const char* name, bool typed = false) {
    c = new QComboBox(page);
    c->setObjectName(name);
    c->setEditable(typed);
    c->setMinimumWidth(150);
    return c;
  };
  auto edit = [page](QLineEdit*& e, const char* name, std::string_view hint = {}) {
    e = new QLineEdit(page);
    e->setObjectName(name);
    e->setMaximumWidth(90);
    if (!hint.empty()) e->setToolTip(Q(hint));
    return e;
  };

  // Files and models: label, list, edit button; two columns.
  QLabel** labels[] = {&LaFile0, &LaFile1, &LaFile2, &LaFile3, &LaFile4, &LaFile5};
  // These arrays hold addresses of the members, not their values, because the widgets do not exist
  // until the helpers in the loop create them. The position in all the arrays is the `which`
  // number that the handlers receive.
  QComboBox** lists[] = {&CoBoFile0, &CoBoFile1, &CoBoFile2, &CoBoFile3, &CoBoFile4, &CoBoFile5};
  QPushButton** edits[] = {&RBuEdit0, &RBuEdit1, &RBuEdit2, &RBuEdit3, &RBuEdit4, &RBuEdit5};
  const char* labelNames[] = {"LaFile0", "LaFile1", "LaFile2", "LaFile3", "LaFile4", "LaFile5"};
  const char* listNames[] = {"CoBoFile0", "CoBoFile1", "CoBoFile2", "CoBoFile3", "CoBoFile4", "CoBoFile5"};
  const char* editNames[] = {"RBuEdit0", "RBuEdit1", "RBuEdit2", "RBuEdit3", "RBuEdit4", "RBuEdit5"};
  // The first two captions are only starting texts: FillRRRTab replaces them according to the
  // layer and to whether the segment is a turnout.
  const std::string_view captions[] = {
      "Tekstura szyn/nawierchni"_cp,        "Tekstura podsypki/pobocza"_cp,
      "Druga tekstura szyn/nawierzchni"_cp, "Druga tekstura podsypki/pobocza"_cp,
      "Model podsypki rozjazdu"_cp,         "Model napędu dla zwrotnicy"_cp};
  for (int i = 0; i < 6; ++i) {
    // Three files go below each other in each of two column groups, with two grid rows per file.
    // File 4 gets row (4 % 3) * 2 = 2 and column (4 / 3) * 3 = 3, so its list stands in row 3.
    const int row = (i % 3) * 2, col = (i / 3) * 3;
    grid->addWidget(label(*labels[i], labelNames[i], captions[i]), row, col, 1, 2);
    grid->addWidget(combo(*lists[i], listNames[i]), row + 1, col);
    grid->addWidget(button(*edits[i], editNames[i], "Edytuj listę"_cp), row + 1, col + 1);
  }
  // The file rows end at 5 (file 2 or 5: label in 4, list in 5), so the next free row is 6. From
  // here `row` is raised by the last widget placed in a row.
  int row = 6;
  grid->addWidget(label(LaSzablon, "LaSzablon", "Szablon rozjazdu"), row, 3, 1, 2);
  grid->addWidget(label(LaRIsol, "LaRIsol", "Nazwa odcinka izolowanego"), row++, 0, 1, 2);
  grid->addWidget(combo(CoBoRIsol, "CoBoRIsol"), row, 0);
  auto* isolButtons = new QHBoxLayout();
  isolButtons->addWidget(button(BuRIsolated, "BuRIsolated", "Edytuj listę"_cp));
  isolButtons->addWidget(button(Button20, "Button20", "Do śąsiednich"_cp));
  grid->addLayout(isolButtons, row, 1, 1, 2);
  grid->addWidget(combo(CoBoSzablon, "CoBoSzablon"), row, 3);
  grid->addWidget(button(BuSzablon, "BuSzablon", "E"), row++, 4);

  // Widths, cants, speed, vertical arc.
  auto* numbers = new QGridLayout();
  // A grid of its own keeps the narrow number fields from being stretched to the column widths of
  // the file lists above.
  grid->addLayout(numbers, row++, 0, 1, 6);
  numbers->addWidget(label(LaWidth, "LaWidth", "Szerokości (rozstaw) [m]"_cp), 0, 0);
  numbers->addWidget(edit(EdWidth1, "EdWidth1", "Szerokość w punkcie 1"_cp), 0, 1);
  numbers->addWidget(edit(EdWidth2, "EdWidth2", "Szerokość w punkcie 1"_cp), 0, 2);
  numbers->addWidget(label(LaRoll, "LaRoll", "Przechyłki:"_cp), 0, 3);
  numbers->addWidget(edit(EdRoll1, "EdRoll1"), 0, 4);
  numbers->addWidget(edit(EdRoll2, "EdRoll2"), 0, 5);
  numbers->addWidget(label(LaMaxSpeed, "LaMaxSpeed", "V.max [km/h]:"_cp), 1, 0);
  numbers->addWidget(edit(EdMaxSpeed, "EdMaxSpeed", "Prędkość dla AI."_cp), 1, 1);
  numbers->addWidget(button(BuSpeedCopy, "BuSpeedCopy", ">>"), 1, 2);
  BuSpeedCopy->setToolTip(
      Q("Skopiuj prędkość do dalszych z listy, aż do napotkania odcinka z taką prędkością."_cp));
  numbers->addWidget(label(LaVRadius, "LaVRadius", "Łuk pionowy:"_cp), 1, 3);
  numbers->addWidget(edit(EdVRadius, "EdVRadius"), 1, 4);
  numbers->addWidget(button(BuArcInfo, "BuArcInfo", "Otwórz parametry łuku"_cp), 1, 5);

  // Signals per direction.
  grid->addWidget(label(LaSign1, "LaSign1", "Sygnał w kierunku 1->2"_cp), row, 0);
  grid->addWidget(label(LaSignMode, "LaSignMode", "Sterowanie"), row++, 1);
  // Created by hand and not by combo(), since the popup hook needs the derived class.
  // ConnectRRRTab casts the member back to SignalCombo without a check.
  CoBoSign1 = new SignalCombo(page);
  CoBoSign1->setObjectName("CoBoSign1");
  CoBoSign1->setEditable(true);
  grid->addWidget(CoBoSign1, row, 0);
  grid->addWidget(combo(CoBoSign1Type, "CoBoSign1Type"), row, 1);
  grid->addWidget(button(Button11, "Button11", "X"), row++, 2);
  grid->addWidget(label(LaSign2, "LaSign2", "Sygnał w kierunku 2->1"_cp), row++, 0);
  CoBoSign2 = new SignalCombo(page);
  CoBoSign2->setObjectName("CoBoSign2");
  CoBoSign2->setEditable(true);
  grid->addWidget(CoBoSign2, row, 0);
  grid->addWidget(combo(CoBoSign2Type, "CoBoSign2Type"), row, 1);
  grid->addWidget(button(Button21, "Button21", "X"), row++, 2);
  for (QComboBox* modes : {CoBoSign1Type, CoBoSign2Type}) {
    modes->setMinimumWidth(90);
    // The order matters: the item's index is the mode handed to SetSignalMode, and CoBoSignChange
    // takes items 0 and 1 as linking a signal and those from 2 on as storing a text.
    for (const char* item : {"odczyt", "S1", "edit", "All edit", "All ++", "All --"}) modes->addItem(item);
  }

  // Platform-edge heights.
  grid->addWidget(label(LaZ, "LaZ", "Wysokości ponad niweletę [m]"_cp), row++, 0, 1, 2);
  auto* heights = new QHBoxLayout();
  grid->addLayout(heights, row++, 0, 1, 6);
  heights->addWidget(edit(EdZ0, "EdZ0", "W punkcie 1 - P[0]"));
  heights->addWidget(edit(EdZ1, "EdZ1", "Dla wektora kontrolnego 1 - P[1]"));
  heights->addWidget(edit(EdZ2, "EdZ2", "Dla wektora kontrolnego 2 - P[2]"));
  heights->addWidget(edit(EdZ3, "EdZ3", "W punkcie 2 - P[3]"));
  heights->addWidget(combo(ComboBox1, "ComboBox1"));
  ComboBox1->setToolTip(Q("Przeliczanie wysokości ponad niweletę."_cp));
  // The item's index goes to StorePlatformHeights as its last argument. Item 0 is the same choice
  // that EdiZChange passes for heights typed by hand, so the order must be kept.
  for (std::string_view item :
       {"Z[0] Z[1] Z[2] Z[3]"_cp, "Płasko Z[0]-Z[3]"_cp, "Poziomo od Z[0]"_cp, "Poziomo od Z[3]"_cp})
    ComboBox1->addItem(Q(item));
  grid->setRowStretch(row, 1);

  // Connected last, so that filling the fixed lists above calls no handler while parts of the page
  // are still missing.
  ConnectRRRTab();
}

// Run it once, after the widgets exist: a second run would connect each handler twice. Most of
// these signals also fire when the program changes a widget, which is why the change handlers test
// FillingFlag first.
void TFProper::ConnectRRRTab() {
  QComboBox* files[] = {CoBoFile0, CoBoFile1, CoBoFile2, CoBoFile3, CoBoFile4, CoBoFile5};
  for (int i = 0; i < 6; ++i) {
    // Files 0 and 1 belong to any path segment, and 2 to 5 to turnouts alone, hence two handlers.
    // The index is captured by value because the loop variable is gone when the signal comes.
    connect(files[i], &QComboBox::currentIndexChanged, this, [this, i] {
      if (i < 2)
        CoBoTexChange(i);
      else
        CoBoFileSecondChange(i);
    });
  }
  QPushButton* edits[] = {RBuEdit0, RBuEdit1, RBuEdit2, RBuEdit3, RBuEdit4, RBuEdit5};
  for (int i = 0; i < 6; ++i) connect(edits[i], &QPushButton::clicked, this, [this, i] { RBuEditClick(i); });
  connect(CoBoSzablon, &QComboBox::currentIndexChanged, this, [this] { CoBoSzablonChange(); });
  connect(CoBoRIsol, &QComboBox::currentIndexChanged, this, [this] { CoBoRIsolChange(); });
  connect(BuSzablon, &QPushButton::clicked, this, [this] { RBuSzablonClick(); });
  // This order must agree with editor::RrrField and with the array in EdWidthChange, since the
  // three share the index.
  QLineEdit* numberEdits[] = {EdWidth1, EdWidth2, EdRoll1, EdRoll2, EdMaxSpeed, EdVRadius};
  for (int i = 0; i < 6; ++i) {
    connect(numberEdits[i], &QLineEdit::textChanged, this, [this, i] { EdWidthChange(i); });
    // A refused text has not been stored, so on leaving the field the callback puts the stored
    // numbers back on the page.
    editor::TellRefusalOnLeave(numberEdits[i], editor::RrrField(i), [this] { RefillShownNumbers(); });
  }
  connect(BuSpeedCopy, &QPushButton::clicked, this, [this] { BuSpeedCopyClick(); });
  connect(CoBoSign1Type, &QComboBox::currentIndexChanged, this, [this] { CoBoSignTypeChange(0); });
  connect(CoBoSign2Type, &QComboBox::currentIndexChanged, this, [this] { CoBoSignTypeChange(1); });
  // The cast holds because BuildRRRTab made both fields as SignalCombo.
  static_cast<SignalCombo*>(CoBoSign1)->BeforePopup = [this] { CoBoSignDropDown(0); };
  static_cast<SignalCombo*>(CoBoSign2)->BeforePopup = [this] { CoBoSignDropDown(1); };
  // Both signals are needed: currentIndexChanged reports a choice from the list and
  // editTextChanged reports typing. One choice can call the handler twice.
  connect(CoBoSign1, &QComboBox::currentIndexChanged, this, [this] { CoBoSignChange(0); });
  connect(CoBoSign2, &QComboBox::currentIndexChanged, this, [this] { CoBoSignChange(1); });
  connect(CoBoSign1, &QComboBox::editTextChanged, this, [this] { CoBoSignChange(0); });
  connect(CoBoSign2, &QComboBox::editTextChanged, this, [this] { CoBoSignChange(1); });
  connect(Button11, &QPushButton::clicked, this, [this] { ButtonSignClearClick(0); });
  connect(Button21, &QPushButton::clicked, this, [this] { ButtonSignClearClick(1); });
  for (QLineEdit* e : {EdZ0, EdZ1, EdZ2, EdZ3}) {
    connect(e, &QLineEdit::textChanged, this, [this] { EdiZChange(); });
    editor::TellRefusalOnLeave(e, kPlatformHeight, [this] { RefillShownNumbers(); });
  }
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(BuRIsolated, &QPushButton::clicked, this, [this] { BuRIsolatedClick(); });
  connect(Button20, &QPushButton::clicked, this, [this] { Button20Click(); });
  connect(BuArcInfo, &QPushButton::clicked, this, [this] { BuArcInfoClick(); });
}

// Shows the record's numbers, captions and signals and sets what is visible. Each setText fires
// textChanged, so the caller must hold FillingFlag, as RefillShownNumbers does. A null record is
// not handled here.
void TFProper::FillRRRTab(VsfRecord* r) {
  EdWidth1->setText(Metres(r->width1 * 0.001));
  EdWidth2->setText(Metres(r->width2 * 0.001));
  // The cant byte counts tenths of a degree: 15 shows as 1.5°.
  EdRoll1->setText(Q(plat::FormatFloat("0.#°"_cp, r->end1Byte * 0.1)));
  EdRoll2->setText(Q(plat::FormatFloat("0.#°"_cp, r->end2Byte * 0.1)));
  EdMaxSpeed->setText(QString::number(store::ReadCompactLimit(r)));
  EdVRadius->setText(QString::number(store::DecodeDecadeSize(r->radiusCode)));
  const bool platform = r->Layer() == 0x5F;
  QLineEdit* heights[] = {EdZ0, EdZ1, EdZ2, EdZ3};
  for (int i = 0; i < 4; ++i) {
    heights[i]->setVisible(platform);
    // Four signed 16-bit heights in millimetres lie at offsets 116, 118, 120 and 122: -250 shows
    // as -0.25.
    if (platform) heights[i]->setText(Metres(r->I16At(116 + 2 * i) * 0.001));
  }
  ComboBox1->setVisible(platform);
  LaZ->setVisible(platform);
  const bool turnout = editor::IsRrrTurnout(r);
  LaFile0->setText(Q(editor::TextureLabel(r->Layer(), turnout, 1)));
  LaFile1->setText(Q(editor::TextureLabel(r->Layer(), turnout, 2)));
  for (QWidget* w : std::initializer_list<QWidget*>{LaFile2, LaFile3, LaFile4, LaFile5, LaSzablon, CoBoFile2,
                                                    CoBoFile3, CoBoFile4, CoBoFile5, CoBoSzablon, RBuEdit2,
                                                    RBuEdit3, RBuEdit4, RBuEdit5, BuSzablon}) {
    w->setVisible(turnout);
    w->setEnabled(turnout);
  }
  VsfRecord* base = store::RecordById(r->baseLink);
  // The button appears just for a curve whose base link leads to a record with a count of at least
  // 1 and layer 0x74. BuArcInfoClick makes the same test again before it follows the link.
  BuArcInfo->setVisible(store::IsCurveKind(r) && base && base->count >= 1 && base->Layer() == 0x74);

  // Signals per direction: the mode, then the linked signal or signal text.
  QComboBox* signals_[] = {CoBoSign1, CoBoSign2};
  QComboBox* modes[] = {CoBoSign1Type, CoBoSign2Type};
  for (int d = 0; d < 2; ++d) {
    // The word carries both the link to the signal and, in its low bits, the mode. Bit 0 alone
    // picks item 0 or 1 at first; a signal text is given its full mode below.
    const uint32_t word = r->U32At(editor::SignalOffset(d));
    modes[d]->setCurrentIndex(int(word & 1));
    signals_[d]->clear();
    // "none" stands for object 0 and is the first item, so a linked signal is item 1.
    // CoBoSignDropDown relies on at most two items being here after a filling.
    signals_[d]->addItem("none", QVariant(0u));
    VsfRecord* linked = store::RecordById(word);
    if (linked && linked->count >= 1) {
      signals_[d]->addItem(Q(store::GetObjectText(linked)), QVariant(uint(word)));
      signals_[d]->setCurrentIndex(1);
      if (linked->Layer() == 0x2E) {
        editor::RenewSignalTextKind(r, d);
        const int mode = int(word & 0x7F);
        // For a linked record of layer 0x2E the low seven bits are the mode. A value past the end
        // of the list falls back to item 2, "edit": 5 picks "All --", but 9 picks "edit".
        modes[d]->setCurrentIndex(mode < modes[d]->count() ? mode : 2);
      }
    } else {
      signals_[d]->setCurrentIndex(0);
    }
  }
}

// Building the lists and choosing in them are separate steps. The lists are kept while records of
// the same sort are shown, and the choices are set anew for each path segment.
void TFProper::FillRRRLists(VsfRecord* r) {
  // The bit 0x100 tells turnout lists from plain ones, so going from a plain segment to a turnout
  // of the same layer also empties and rebuilds them.
  const int key = r->Layer() | (editor::IsRrrTurnout(r) ? 0x100 : 0);
  if (key != ListsLayer) {
    for (QComboBox* list :
         {CoBoFile0, CoBoFile1, CoBoFile2, CoBoFile3, CoBoFile4, CoBoFile5, CoBoSzablon, CoBoRIsol})
      list->clear();
    ListsLayer = key;
  }
  // Emptiness is the sign to rebuild, whether the lists were cleared just above or elsewhere. The
  // five lists tested here stand for all eight, and when all five have nothing to offer they are
  // built again at each call.
  if (CoBoFile0->count() == 0 && CoBoFile1->count() == 0 && CoBoFile2->count() == 0 &&
      CoBoFile3->count() == 0 && CoBoRIsol->count() == 0) {
    const editor::RrrLists lists = editor::BuildRrrLists(r);
    QComboBox* files[] = {CoBoFile0, CoBoFile1, CoBoFile2, CoBoFile3, CoBoFile4, CoBoFile5};
    for (int i = 0; i < 6; ++i) FillItems(files[i], lists.file[i]);
    FillItems(CoBoSzablon, lists.templates);
    FillItems(CoBoRIsol, lists.isolated);
  }
  // The fields read below belong to path segments; for another record the lists stay filled but no
  // item is chosen.
  if (!store::IsPathSegment(r)) return;
  ChooseObject(CoBoFile0, r->word84);
  ChooseObject(CoBoFile1, r->word88);
  ChooseObject(CoBoRIsol, r->word80);
  // A turnout keeps its second pair of textures, the two models and the template code in a second
  // record. For a segment without one this whole block is skipped.
  if (VsfRecord* second = editor::TurnoutSecond(r)) {
    ChooseObject(CoBoFile2, second->word84);
    ChooseObject(CoBoFile3, second->word88);
    ChooseObject(CoBoFile4, second->word96);
    // The low seven bits of this word are not part of the link, and ChooseObject compares exactly:
    // 0x1283 must become 0x1280 to find its item.
    ChooseObject(CoBoFile5, second->word100 & ~0x7Fu);
    const int32_t code = editor::CurrentTemplateCode(second->I32At(108));
    // The current code is written back to the record, so filling the page can change stored data
    // here. The cast to unsigned matches the item data, and CoBoSzablonChange casts it back to
    // signed.
    second->SetU32At(108, uint32_t(code));
    ChooseObject(CoBoSzablon, uint32_t(code));
    // The items are read back from the field because the built lists exist only in the branch that
    // rebuilds them.
    std::vector<editor::LinkItem> ballast;
    for (int i = 0; i < CoBoFile1->count(); ++i)
      ballast.push_back({Cp(CoBoFile1->itemText(i)), ItemObject(CoBoFile1, i)});
    // The rule gets the present choice and answers with the index to show, so the field must be
    // set again after it.
    const int chosen = editor::ApplyDefaultBallast(r, ballast, CoBoFile1->currentIndex());
    CoBoFile1->setCurrentIndex(chosen);
  }
}

void TFProper::CoBoTexChange(int which) {
  if (FillingFlag || !store::IsPathSegment(ShownRecord)) return;
  QComboBox* list = which == 0 ? CoBoFile0 : CoBoFile1;
  editor::StoreFileChoice(ShownRecord, which, ItemObject(list, list->currentIndex()));
  store::RepaintNeeded = true;
}

void TFProper::CoBoFileSecondChange(int which) {
  if (FillingFlag || !editor::IsRrrTurnout(ShownRecord)) return;
  // The first two lists are never reached through `which` here; they keep the array aligned with
  // the file numbers 2 to 5.
  QComboBox* lists[] = {CoBoFile0, CoBoFile1, CoBoFile2, CoBoFile3, CoBoFile4, CoBoFile5};
  editor::StoreFileChoice(ShownRecord, which, ItemObject(lists[which], lists[which]->currentIndex()));
}

void TFProper::CoBoSzablonChange() {
  if (FillingFlag || !editor::IsRrrTurnout(ShownRecord)) return;
  editor::StoreTemplateChoice(ShownRecord, int32_t(ItemObject(CoBoSzablon, CoBoSzablon->currentIndex())));
  // The flag makes handlers that test it treat this tick as a filling and not as the user's act.
  // Plain false is right afterwards, because the guard above has returned if the flag was already
  // up.
  FillingFlag = true;
  ChBoFix80->setChecked(true);
  FillingFlag = false;
}

void TFProper::CoBoRIsolChange() {
  if (FillingFlag || !store::IsPathSegment(ShownRecord)) return;
  ShownRecord->word80 = ItemObject(CoBoRIsol, CoBoRIsol->currentIndex());
  store::RepaintNeeded = true;
}

// Opens the record that the chosen file stands for. When the link is zero, leads nowhere or leads
// to a record with a count below 1, the dialog is asked to show the matching kind without a
// record.
void TFProper::RBuEditClick(int which) {
  VsfRecord* r = ShownRecord;
  if (!store::IsPathSegment(r) || (which >= 2 && !editor::IsRrrTurnout(r))) return;
  const uint32_t link = editor::EditButtonLink(r, which);
  VsfRecord* named = store::RecordById(link);
  if (link && named && named->count >= 1)
    ShowRecord(named);
  else
    ShowRecord(nullptr, editor::EditButtonNewKind(r, which));
}

// The record is held in a local, so nothing after close() reads ShownRecord again. LocateTarget is
// set before the template window is fetched and is thus in place when that window is made or
// raised.
void TFProper::RBuSzablonClick() {
  VsfRecord* r = ShownRecord;
  if (!editor::IsRrrTurnout(r) || !store::CurrentStore) return;
  close();
  if (store::CurrentEditorState) store::CurrentEditorState->LocateTarget = r;
  TFRozjazd* window = TurnoutTemplateWindow(*store::CurrentStore);
  window->show();
  window->raise();
}

// Called at each change of a number field, so half-typed texts arrive here too. Those that
// EditNumber refuses store nothing, and the user hears of it on leaving the field.
void TFProper::EdWidthChange(int which) {
  if (FillingFlag || !store::IsPathSegment(ShownRecord)) return;
  QLineEdit* edits[] = {EdWidth1, EdWidth2, EdRoll1, EdRoll2, EdMaxSpeed, EdVRadius};
  // Keeps the index inside the six-element arrays below.
  which = std::clamp(which, 0, 5);
  // Only the edited field is read: the others show what is stored.
  const std::optional<double> value = editor::EditNumber(edits[which], editor::RrrField(which));
  if (!value) return;
  editor::RrrNumbers n;
  double* fieldOf[] = {&n.width1, &n.width2, &n.roll1, &n.roll2, &n.speed, &n.vradius};
  *fieldOf[which] = *value;
  // `changed` says which member of `n` holds a value; the others keep their defaults and were not
  // read. For the speed field, which = 4, just n.speed is filled.
  n.changed = which;
  bool follows = false;
  // A second check after the field's own range: the rule may refuse a number for this very record,
  // and that is told at once.
  const editor::Refusal refused = editor::StoreRrrNumbers(ShownRecord, n, follows);
  if (!refused.empty()) {
    plat::ShowMessage(refused, kNotDone, plat::AskIcon::Warning);
    return;
  }
  // The rule reports that the second width was changed along with the first. It is shown under the
  // flag, or its textChanged would come back here and store it as if typed.
  if (follows) {
    FillingFlag = true;
    EdWidth2->setText(Metres(ShownRecord->width2 * 0.001));
    FillingFlag = false;
  }
}

void TFProper::BuSpeedCopyClick() {
  if (!store::IsPathSegment(ShownRecord)) return;
  // The list's row serves as an index into entries_, so the two must stay parallel, as
  // BuSortListaVClick and BuEgzempClick keep them.
  if (editor::CopySpeedOnwards(entries_, LiBoList->currentRow()) > 0) store::RepaintNeeded = true;
}

void TFProper::CoBoSignTypeChange(int which) {
  if (FillingFlag || !store::IsPathSegment(ShownRecord)) return;
  QComboBox* modes = which == 0 ? CoBoSign1Type : CoBoSign2Type;
  editor::SetSignalMode(ShownRecord, which, modes->currentIndex());
}

void TFProper::CoBoSignDropDown(int which) {
  if (!store::IsPathSegment(ShownRecord)) return;
  QComboBox* list = which == 0 ? CoBoSign1 : CoBoSign2;
  // FillRRRTab leaves one or two items, so three or more mean that the nearby signals are already
  // added. If none is found nearby, the search runs again at the next drop.
  if (list->count() >= 3) return;
  // The former value is restored, not plain false, so that a call made during a filling does not
  // end that filling.
  const bool filling = FillingFlag;
  FillingFlag = true;
  for (const editor::LinkItem& item : editor::NearbySignals(ShownRecord))
    list->addItem(Q(item.text), QVariant(uint(item.object)));
  FillingFlag = filling;
}

void TFProper::CoBoSignChange(int which) {
  if (FillingFlag || !store::IsPathSegment(ShownRecord)) return;
  QComboBox* list = which == 0 ? CoBoSign1 : CoBoSign2;
  QComboBox* modes = which == 0 ? CoBoSign1Type : CoBoSign2Type;
  // From mode 2 on the field is free text and is stored as typed. In modes 0 and 1 it names a
  // signal to link.
  if (modes->currentIndex() >= 2) {
    editor::SetSignalText(ShownRecord, which, Cp(list->currentText()));
  } else {
    // The field must hold one of its items: a typed text that names none stores nothing.
    const int index = list->currentIndex();
    // While the user types, an editable QComboBox keeps its old current index, so the index alone
    // could link the earlier signal. Typing "non" over "none" fails this comparison and stores
    // nothing.
    if (index < 0 || list->itemText(index) != list->currentText()) return;
    editor::SetSignalLink(ShownRecord, which, ItemObject(list, index));
  }
  store::RepaintNeeded = true;
}

void TFProper::ButtonSignClearClick(int which) {
  if (!store::IsPathSegment(ShownRecord)) return;
  editor::ClearSignal(ShownRecord, which);
  store::RepaintNeeded = true;
  // The clearing changed the record and not the widgets, so the page is shown anew.
  ShowRecord(nullptr);
}

// Stops at the first refused field and returns false; z is then filled only in part and must not
// be used.
bool TFProper::PlatformHeightsTyped(double (&z)[4]) {
  QLineEdit* edits[] = {EdZ0, EdZ1, EdZ2, EdZ3};
  for (int i = 0; i < 4; ++i) {
    const std::optional<double> v = editor::EditNumber(edits[i], kPlatformHeight);
    if (!v) return false;
    z[i] = *v;
  }
  return true;
}

// Refills the whole page from the record, which replaces a refused text with the stored number.
// The flag keeps the refill from being stored again, and its former value is put back afterwards.
void TFProper::RefillShownNumbers() {
  if (!ShownRecord || !store::IsPathSegment(ShownRecord)) return;
  const bool filling = FillingFlag;
  FillingFlag = true;
  FillRRRTab(ShownRecord);
  FillingFlag = filling;
}

// One changed height stores all four, since the rule takes them together. A single refused field
// therefore holds back the other three as well.
void TFProper::EdiZChange() {
  if (FillingFlag || !ShownRecord || ShownRecord->Layer() != 0x5F) return;
  double z[4];
  if (!PlatformHeightsTyped(z)) return;
  if (std::optional<std::string> refused = editor::StorePlatformHeights(ShownRecord, z, 0))
    plat::ShowMessage(*refused, kNotDone, plat::AskIcon::Warning);
  store::RepaintNeeded = true;
}

// The four typed heights are the input of the chosen conversion. The result can differ from what
// was typed, so the record is shown again. Choosing the item already current fires no signal and
// converts nothing.
void TFProper::ComboBox1Change() {
  if (FillingFlag || !ShownRecord || ShownRecord->Layer() != 0x5F) return;
  double z[4];
  if (!PlatformHeightsTyped(z)) return;
  if (std::optional<std::string> refused =
          editor::StorePlatformHeights(ShownRecord, z, ComboBox1->currentIndex()))
    plat::ShowMessage(*refused, kNotDone, plat::AskIcon::Warning);
  store::RepaintNeeded = true;
  ShowRecord(nullptr);
}

void TFProper::BuRIsolatedClick() {
  if (!store::IsPathSegment(ShownRecord)) return;
  if (VsfRecord* section = editor::IsolatedSectionOf(ShownRecord)) {
    ClearLists();
    ShowRecord(section);
  }
}

void TFProper::Button20Click() {
  if (!store::IsPathSegment(ShownRecord)) return;
  const int count = editor::SpreadIsolatedSection(ShownRecord);
  // The count goes into the window title even when it is 0; the repaint is asked for only when
  // some segment changed.
  setWindowTitle(Q(std::string(kCopiedToNeighbours) + std::to_string(count)));
  if (count > 0) store::RepaintNeeded = true;
}

// Repeats the conditions under which FillRRRTab shows the button, as the base link is looked up
// afresh at the click.
void TFProper::BuArcInfoClick() {
  VsfRecord* r = ShownRecord;
  if (!r || !store::IsCurveKind(r)) return;
  VsfRecord* base = store::RecordById(r->baseLink);
  if (base && base->count >= 1 && base->Layer() == 0x74) ShowRecord(base);
}
