/*
 * Runs the property dialog of one store record: it lists the chain the record belongs to, fills
 * the pages that suit its kind and writes the user's edits straight into the record. ShowRecord is
 * the way in; it settles ShownRecord, rebuilds entries_ and the list, and LiBoListClick then fills
 * the controls for the selected row. The change handlers write to ShownRecord at once, so code
 * that merely displays a value first raises FillingFlag through a Filling. Renames typed key by
 * key are held back from the log and flushed when another record is shown, the field is left or
 * the dialog closes. ModifiedFlag tells FormClose whether objects must be reshaped.
 */
#include "editor/Fproper.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "common/Funkcje.h"
#include "editor/Fproperobjects.h"
#include "editor/Numberfield.h"
#include "editor/Propercore.h"
#include "editor/Propernames.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Language.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Texts.h"
#include "shell/Formbuild.h"

using store::VsfRecord;

TFProper* FProper = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FProper as it was.
namespace {
// Registration is a side effect of initialising this constant, so it happens during static
// initialisation; nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FProper", [] { return MadeKeeping(FProper); });

// Texts are held as CP1250, like the store's own, and become QString only through Q; plain ASCII
// literals need no _cp because their bytes are the same.
constexpr std::string_view kCaption = "Edycja własności obiektu"_cp;
constexpr std::string_view kAskKind = "Na pewno zmienić typ?"_cp;
constexpr std::string_view kAskKindTitle = "Operacja niebezpieczna!"_cp;
constexpr std::string_view kAskDelete = "Czy usunąć?"_cp;
constexpr std::string_view kAskDeleteTitle = "Nie wybrano nazwy!"_cp;
constexpr std::string_view kNotInFolder =
    "Plik musi leżeć w folderze symulatora właściwym dla tego rodzaju plików."_cp;
constexpr std::string_view kNotDone = "Nie wykonano"_cp;

QString Q(std::string_view cp1250) { return plat::QStringFromCp1250(cp1250); }
std::string Cp(const QString& text) { return plat::Cp1250FromQString(text); }

// Two characters of prefix, four hex digits and the terminator take 7 of the 8 bytes, and a 16-bit
// kind can never need more. EdTypeChange accepts exactly this six-character shape, such as 0x7220,
// so the two must change together.
QString KindText(uint16_t kind) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", unsigned(kind));
  return QString::fromLatin1(text);
}

// "<text of the linked record> (<end code>)", or "???" for a record without a text.
QString LinkText(uint32_t link) {
  if (link == 0) return {};
  VsfRecord* nb = store::RecordById(link);
  std::string text = nb ? store::GetObjectText(nb) : std::string();
  if (text.empty()) text = "???";
  return Q(text + " (" + std::to_string(link & 0x7F) + ")");
}

// Scoped filling: the change handlers return at once while the dialog sets its controls.
class Filling {
 public:
  // Remembers the earlier value instead of assuming false, so a Filling inside another one leaves
  // the flag raised until the outer one ends. Copying is forbidden because a copy would restore
  // the flag a second time, at the wrong moment.
  explicit Filling(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~Filling() { flag_ = saved_; }
  Filling(const Filling&) = delete;
  Filling& operator=(const Filling&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace

TFProper* PropertyWindow() {
  if (!FProper) FProper = new TFProper();
  return FProper;
}

namespace {

// "Kilometraż (Id) [m]": millimetres in a signed 32-bit word.
const editor::NumberField& ChainageIdField() {
  // The limits are the 32-bit extremes divided by 1000, so a number within them still fits once
  // turned into millimetres: 12.345 m corresponds to a record value of 12345.
  static const editor::NumberField field{"Kilometraż (Id) [m]"_cp, -2147483.648, 2147483.647};
  return field;
}

}  // namespace

TFProper::TFProper(QWidget* parent) : QDialog(parent) {
  setObjectName("FProper");
  TranslateWhenShown(this);
  setWindowTitle(Q(kCaption));
  setModal(false);
  // These helpers create a control, store it in the member and name it in one step, returning the
  // pointer so that the call can sit inside addWidget. The dialog is only the first parent: Qt
  // moves the control under the scroll body when its layout is joined to that widget.
  auto label = [this](QLabel*& l, const char* name, std::string_view text) {
    l = new QLabel(Q(text), this);
    l->setObjectName(name);
    return l;
  };
  auto button = [this](QPushButton*& b, const char* name, std::string_view text) {
    b = new QPushButton(Q(text), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  auto edit = [this](QLineEdit*& e, const char* name) {
    e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };

  // The dialog scrolls on a low screen, so its lower rows stay within reach.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("ScrollProper");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget(scroll);
  scroll->setWidget(body);
  outer->addWidget(scroll);
  auto* column = new QVBoxLayout(body);
  auto* top = new QHBoxLayout();
  column->addLayout(top, 0);

  // The chain list.
  auto* listColumn = new QVBoxLayout();
  listColumn->addWidget(label(LaList, "LaList", "Lista dwukierunkowa obiektów:"_cp));
  LiBoList = new QListWidget(this);
  LiBoList->setObjectName("LiBoList");
  LiBoList->setMinimumWidth(260);
  listColumn->addWidget(LiBoList, 1);
  listColumn->addWidget(label(LaRekordy, "LaRekordy", "Rekordy"));
  top->addLayout(listColumn, 1);

  // The common fields.
  auto* grid = new QGridLayout();
  top->addLayout(grid, 1);
  // The row counter is increased in the last call of each grid row, so the calls before it share
  // the row; a control added at the end of a row has to take over the increment.
  int row = 0;
  grid->addWidget(label(LaType, "LaType", "Kod typu obiektu"), row, 0);
  grid->addWidget(edit(EdType, "EdType"), row, 1);
  grid->addWidget(button(BuTypeCopy, "BuTypeCopy", ">> Skopiuj typ do dalszych"), row++, 2);
  grid->addWidget(label(LaId, "LaId", "Kilometraż (Id) [m]"_cp), row, 0);
  grid->addWidget(edit(EdId, "EdId"), row, 1);
  ChBoIdValid = new QCheckBox(Q("Zablokuj"), this);
  ChBoIdValid->setObjectName("ChBoIdValid");
  ChBoIdValid->setToolTip(Q("Czy liczyć pozycję toru wg podanego w Id kilometrażu?"_cp));
  grid->addWidget(ChBoIdValid, row++, 2);
  grid->addWidget(label(LaPath, "LaPath", "Obiekt nadrzędny"_cp), row, 0);
  CoBoPath = new QComboBox(this);
  CoBoPath->setObjectName("CoBoPath");
  CoBoPath->setMinimumWidth(160);
  grid->addWidget(CoBoPath, row, 1);
  auto* pathRow = new QHBoxLayout();
  pathRow->addWidget(edit(EdPathPlus, "EdPathPlus"));
  EdPathPlus->setMaximumWidth(48);
  pathRow->addWidget(button(BuPathDel, "BuPathDel", "X"));
  grid->addLayout(pathRow, row++, 2);
  grid->addWidget(label(LaPrev, "LaPrev", "Poprzedni"), row, 0);
  grid->addWidget(edit(EdPrev, "EdPrev"), row, 1);
  grid->addWidget(button(BuPrevDel, "BuPrevDel", "X"), row++, 2);
  grid->addWidget(label(LaNext, "LaNext", "Następny"_cp), row, 0);
  grid->addWidget(edit(EdNext, "EdNext"), row, 1);
  grid->addWidget(button(BuNextDel, "BuNextDel", "X"), row++, 2);
  grid->addWidget(button(BuDel, "BuDel", "Usuń wybrany obiekt"_cp), row, 0);
  grid->addWidget(button(Button6, "Button6", "Nieprawidłowy Id dla całej listy"_cp), row++, 1, 1, 2);
  // The neighbours are shown as descriptive text from LinkText, which cannot be turned back into a
  // link, so these fields only display; the X buttons beside them set the link to zero.
  EdPrev->setReadOnly(true);
  EdNext->setReadOnly(true);

  // The pages.
  PaCoObject = new QTabWidget(this);
  PaCoObject->setObjectName("PaCoObject");
  column->addWidget(PaCoObject, 1);
  auto page = [](QTabWidget* tabs, QWidget*& sheet, const char* name, std::string_view caption) {
    sheet = new QWidget(tabs);
    sheet->setObjectName(name);
    tabs->addTab(sheet, Q(caption));
  };
  page(PaCoObject, TaShFile, "TaShFile", "Pliki i tekstury");
  page(PaCoObject, TaShLine, "TaShLine", "Linia (4 punkty)");
  page(PaCoObject, TaShWires, "TaShWires", "Mocowania drutu");

  // The line tab: name, base line, the two flag boxes and the inner pages.
  auto* line = new QVBoxLayout(TaShLine);
  auto* lineGrid = new QGridLayout();
  line->addLayout(lineGrid);
  LaName = new QLabel(Q("Nazwa"), TaShLine);
  LaName->setObjectName("LaName");
  EdName = new QLineEdit(TaShLine);
  EdName->setObjectName("EdName");
  Button22 = new QPushButton("X", TaShLine);
  Button22->setObjectName("Button22");
  Button22->setAutoDefault(false);
  LaBaseLine = new QLabel(Q("Linia bazowa"), TaShLine);
  LaBaseLine->setObjectName("LaBaseLine");
  EdBaseLine = new QLineEdit(TaShLine);
  EdBaseLine->setObjectName("EdBaseLine");
  EdBaseLine->setReadOnly(true);
  Button1 = new QPushButton("X", TaShLine);
  Button1->setObjectName("Button1");
  Button1->setAutoDefault(false);
  ChBoFix80 = new QCheckBox(Q("Blokada 1"), TaShLine);
  ChBoFix80->setObjectName("ChBoFix80");
  ChBoFix40 = new QCheckBox(Q("Blokada 2"), TaShLine);
  ChBoFix40->setObjectName("ChBoFix40");
  lineGrid->addWidget(LaName, 0, 0);
  lineGrid->addWidget(EdName, 0, 1);
  lineGrid->addWidget(Button22, 0, 2);
  lineGrid->addWidget(ChBoFix80, 0, 3);
  lineGrid->addWidget(LaBaseLine, 1, 0);
  lineGrid->addWidget(EdBaseLine, 1, 1);
  lineGrid->addWidget(Button1, 1, 2);
  lineGrid->addWidget(ChBoFix40, 1, 3);
  PaCoTypes = new QTabWidget(TaShLine);
  PaCoTypes->setObjectName("PaCoTypes");
  line->addWidget(PaCoTypes, 1);
  page(PaCoTypes, TaShMaps, "TaShMaps", "Mapy");
  page(PaCoTypes, TaShPoints, "TaShPoints", "Współrzędne"_cp);
  page(PaCoTypes, TaShRRR, "TaShRRR", "Tor, droga, rzeka");
  page(PaCoTypes, TaShPath, "TaShPath", "Niweleta");
  page(PaCoTypes, TaShSection, "TaShSection", "Poprzeczka");
  page(PaCoTypes, TaShStitch, "TaShStitch", "Trójkąty"_cp);
  page(PaCoTypes, TaShSign, "TaShSign", "Punktowy");
  page(PaCoTypes, TaShArcInfo, "TaShArcInfo", "Łuk"_cp);

  // Handlers of the common fields.
  connect(EdId, &QLineEdit::textChanged, this, [this] { EdIdChange(); });
  // Stored at every key: a text that is no chainage is told when the user leaves the field, which
  // then shows the stored one again.
  editor::TellRefusalOnLeave(EdId, ChainageIdField(), [this] {
    if (!ShownRecord) return;
    Filling filling(FillingFlag);
    EdId->setText(QString::fromStdString(plat::FormatFloat("0.###", ShownRecord->value * 0.001)));
  });
  // clicked, unlike toggled, is not emitted by setChecked, so filling the box from a record does
  // not come back as an edit.
  connect(ChBoIdValid, &QCheckBox::clicked, this, [this] { ChBoIdValidClick(); });
  connect(ChBoFix80, &QCheckBox::clicked, this, [this] { ChBoFix80Click(); });
  connect(ChBoFix40, &QCheckBox::clicked, this, [this] { ChBoFix40Click(); });
  connect(EdName, &QLineEdit::textChanged, this, [this] { EdNameChange(); });
  connect(EdName, &QLineEdit::editingFinished, this, [this] { EdNameExit(); });
  connect(Button22, &QPushButton::clicked, this, [this] { Button22Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(BuPathDel, &QPushButton::clicked, this, [this] { BuPathDelClick(); });
  connect(EdPathPlus, &QLineEdit::textChanged, this, [this] { EdPathPlusChange(); });
  // ShowRecord with no record keeps the present one and refills the dialog from it, which replaces
  // the refused number by the stored one.
  editor::TellRefusalOnLeave(EdPathPlus, editor::ParentNumberField(), [this] { ShowRecord(nullptr); });
  connect(CoBoPath, &QComboBox::currentIndexChanged, this, [this] { CoBoPathChange(); });
  connect(BuPrevDel, &QPushButton::clicked, this, [this] { BuPrevDelClick(); });
  connect(BuNextDel, &QPushButton::clicked, this, [this] { BuNextDelClick(); });
  connect(EdType, &QLineEdit::textChanged, this, [this] { EdTypeChange(); });
  connect(BuTypeCopy, &QPushButton::clicked, this, [this] { BuTypeCopyClick(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(BuDel, &QPushButton::clicked, this, [this] { BuDelClick(); });
  // The guard sits here because LiBoListClick does not test FillingFlag itself; ShowRecord and the
  // double click call it directly and need it to run. Without the guard, clearing and refilling
  // the list would fill the pages in the middle of the rebuild.
  connect(LiBoList, &QListWidget::currentRowChanged, this, [this] {
    if (!FillingFlag) LiBoListClick();
  });
  connect(LiBoList, &QListWidget::itemDoubleClicked, this, [this] { LiBoListDblClick(); });

  BuildRRRTab();
  // pages of the other tabs are built in their own files:
  BuildPropTabs();
  BuildObjectTabs();
  // What a grey control waits for, in its tip while it is grey.
  const std::string_view turnoutOnly = "Tylko dla rozjazdów: pokazany obiekt nie jest rozjazdem."_cp;
  // The table copies the control pointers as they are now. Controls such as CoBoMaps and CoBoFile2
  // are not made in this constructor's own lines, so the table has to stay below the calls that
  // build the tabs.
  const std::pair<QWidget*, std::string_view> greyReasons[] = {
      {ChBoIdValid, "Obiekt z nazwą nie ma kilometrażu do zablokowania."_cp},
      {TrBaRampH0, "Suwak pokazuje zakres przechyłki; przechyłkę wpisz w polu \"Przechyłka [mm]\"."_cp},
      {TrBaRampH1, "Suwak pokazuje zakres przechyłki; przechyłkę wpisz w polu \"Przechyłka [mm]\"."_cp},
      {CoBoMaps,
       "Mapy pobiera się wzdłuż toru, drogi, rzeki albo innej krzywej: pokazany obiekt nią nie jest."_cp},
      {BuMapList, "Czynne po wybraniu typu map dla obiektu z krzywą."_cp},
      {BuMapsGet, "Czynne po wybraniu typu map dla obiektu z krzywą."_cp},
      {BuPolicz,
       "Czynne dla obiektu z nazwą; użycie zostało już policzone, pokaż obiekt ponownie, aby policzyć jeszcze raz."_cp},
      {CoBoFile2, turnoutOnly},
      {CoBoFile3, turnoutOnly},
      {CoBoFile4, turnoutOnly},
      {CoBoFile5, turnoutOnly},
      {CoBoSzablon, turnoutOnly},
      {RBuEdit2, turnoutOnly},
      {RBuEdit3, turnoutOnly},
      {RBuEdit4, turnoutOnly},
      {RBuEdit5, turnoutOnly},
      {BuSzablon, turnoutOnly},
  };
  for (const auto& [control, reason] : greyReasons) SetGreyReason(control, reason);

  // The form sees the keys before the focused control.
  qApp->installEventFilter(this);
  // The wish is 620, cut to the free screen height less 40 and never below 300: a free height of
  // 1080 gives 620, 600 gives 560, and 320 gives 280, which is raised to 300.
  int height = 620;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    height = std::min(height, screen->availableGeometry().height() - 40);
  resize(760, std::max(height, 300));
  // Enter in a field presses no button (Qt would press the first one).
  launcher_form::NoButtonOnEnter(this);
}

// Held renames are written out while the dialog still exists, and the watch is detached so that it
// cannot call back into a destroyed object. qApp is tested because it is null once the application
// object has gone.
TFProper::~TFProper() {
  store::FlushHeldRenames();
  storeWatch_.Follow(nullptr);
  if (qApp) qApp->removeEventFilter(this);
}

// Relies on list row i standing for entries_[i], so the list and the vector must be filled and
// cleared together. A list without a current row reports -1, which gives null here.
VsfRecord* TFProper::EntryRecord(int row) const {
  if (row < 0 || row >= int(entries_.size())) return nullptr;
  return editor::ProperEntryRecord(entries_[size_t(row)]);
}

// Lets go of each record pointer kept here and on the object pages before the window disappears.
// hide() sends no close event, so FormClose does not run and nothing tries to reshape a record
// that went with the store's contents.
void TFProper::StoreContentsGone() {
  storeWatch_.Follow(nullptr);
  ShownRecord = nullptr;
  NameEdit.End();
  entries_.clear();
  if (ObjectTabs) ObjectTabs->Shown = nullptr;
  {
    Filling filling(FillingFlag);
    LiBoList->clear();
  }
  // Every page showed the records that went; none of their values may be typed into another file.
  hide();
}

// Given a record, shows it; given none but a non-zero kind, creates one; given neither, refills
// the dialog from the record already shown, which is how the handlers refresh after a larger
// change. When no new record results, the earlier ShownRecord stays.
void TFProper::ShowRecord(VsfRecord* r, int kind) {
  store::FlushHeldRenames();  // the name typed into the record shown so far is logged now
  NameEdit.End();
  if (!r && kind != 0) r = NewRecordOfKind(kind);
  if (r) ShownRecord = r;
  // Attached again at each showing, since StoreContentsGone detaches the watch and the current
  // store may be another one by now.
  if (ShownRecord) storeWatch_.Follow(store::CurrentStore);
  // The question about changing the type is asked afresh for each showing; EdTypeChange, which
  // calls this method itself, puts its own answer back afterwards.
  TypeChangeConfirmed = false;
  {
    Filling filling(FillingFlag);
    LiBoList->clear();
  }
  // other tabs reset here when a record is shown:
  ResetPropTabs();

  VsfRecord* shown = ShownRecord;
  // A record with no points or of the free kind counts as no record: both pointers become null and
  // the window still opens, with an empty list.
  if (shown && (shown->count < 1 || shown->kind == store::kKindFree)) shown = ShownRecord = nullptr;
  // Opening the dialog on a cross section that the filter leaves out would give a list without
  // that section, so the filter is dropped. While the dialog is already visible the user's filter
  // is kept.
  if (shown && !isVisible() && shown->Layer() == 0x72 && !editor::PassesSectionFilter(shown, SectionFilter))
    SectionFilter = 0;
  // Shown before the filling: the window takes its language when it shows, and the filling then
  // sets the captions that depend on the record.
  show();
  raise();
  activateWindow();
  if (shown) {
    // Entries and rows are added in the same order, which EntryRecord depends on. The row is
    // selected under Filling, so the signal does nothing, and LiBoListClick is then called once,
    // when the list is complete.
    editor::BuildChainList(shown, SectionFilter, entries_);
    {
      Filling filling(FillingFlag);
      for (const editor::ChainEntry& e : entries_) LiBoList->addItem(Q(e.text));
      LiBoList->setCurrentRow(editor::EntryIndexOf(entries_, shown));
    }
    LiBoListClick();
  } else {
    entries_.clear();
  }
  // other tabs set their controls here after the list is filled:
  AfterListPropTabs();
  // Cleared last, so that nothing the filling touched counts as an edit when FormClose decides
  // whether to reshape.
  ModifiedFlag = false;
}

// Creates a one-point record; a kind that carries a file name also asks for the file. The text is
// "none" until a usable file is chosen, and stays so for a category without a file filter.
// Cancelling, or choosing a file outside the proper folder, leads to the question whether to
// delete the record. Null means that creation failed or the user had it deleted.
VsfRecord* TFProper::NewRecordOfKind(int kind) {
  VsfRecord* r = store::CreateRecord(uint16_t(kind), 1, false);
  if (!r || !store::IsNameRecord(r)) return r;
  store::SetObjectText(r, "none");
  const int category = store::LayerCategoryOf(r, 0);
  const std::string filter = editor::FileFilterOfCategory(category);
  if (filter.empty()) return r;
  std::string chosen;
  // A ChooseFile function that has been set takes the place of Qt's file dialog and receives the
  // filter in its raw form, with the bar and semicolons.
  if (ChooseFile) {
    chosen = ChooseFile(std::string(kCaption), filter);
  } else {
    // Rewrites a "caption|masks" filter into Qt's form: "Tekstury|*.dds;*.tga" becomes "Tekstury
    // (*.dds *.tga)".
    QString qtFilter = Q(filter);
    const int bar = qtFilter.indexOf('|');
    qtFilter = qtFilter.left(bar) + " (" + qtFilter.mid(bar + 1).replace(';', ' ') + ")";
    chosen = Cp(QFileDialog::getOpenFileName(this, QString(), QString(), qtFilter));
  }
  if (!chosen.empty()) {
    const std::string root =
        RootFolder.empty() ? plat::PathTo1250(std::filesystem::current_path()) : RootFolder;
    const std::string text = editor::RelativeFileText(chosen, category, root);
    if (!text.empty()) {
      store::SetObjectText(r, text);
      return r;
    }
    plat::ShowMessage(kNotInFolder, kNotDone, plat::AskIcon::Warning);
  }
  // Delete the new record or keep it named "none": two answers, both of them acts, so "Tak" and
  // "Nie" rather than an "Anuluj" that would still keep the record.
  if (plat::Ask(kAskDelete, kAskDeleteTitle, plat::AskButtons::YesNo) == plat::AskAnswer::Yes) {
    // The caller gets null and must not touch the record again; ShowRecord then falls back to the
    // one shown before.
    editor::DeleteShownRecord(r);
    return nullptr;
  }
  return r;
}

// Makes the selected row the shown record and refills the controls from it. ShownRecord is set
// before the filling, and one Filling covers the rest of the method, including the tab pages, so
// none of the values set here is written back. A row without a record changes nothing.
void TFProper::LiBoListClick() {
  VsfRecord* r = EntryRecord(LiBoList->currentRow());
  if (!r) return;
  ShownRecord = r;
  Filling filling(FillingFlag);
  FillCommonFields(r);
  FillChosenTabs(r);
  // The first two boxes mirror bits of the kind, while the chainage lock is a bit of the separate
  // flags byte, although 0x40 occurs in both. A kind whose low byte is 0xC0 ticks both Fix boxes.
  ChBoFix80->setChecked(r->kind & 0x80);
  ChBoFix40->setChecked(r->kind & 0x40);
  ChBoIdValid->setChecked(r->flags & 0x40);
  ChBoIdValid->setEnabled(!store::IsNameRecord(r));
  // The format drops trailing zeros: a value of 12500 shows as 12.5 and 12345 as 12.345.
  EdId->setText(QString::fromStdString(plat::FormatFloat("0.###", r->value * 0.001)));
  const int group = r->Group();
  if (group >= 4 && group <= 13) {
    VsfRecord* base = store::RecordById(r->baseLink);
    EdBaseLine->setText(base ? LinkText(r->baseLink) : QString());
  }
  if ((group >= 4 && group <= 13) || group == 3) {
    ChBoFix80->setText(Q(editor::Fix80Caption(r->Layer())));
    ChBoFix40->setText(Q(editor::Fix40Caption(r->Layer())));
  }
  if (store::IsPathSegment(r) || store::IsForestWall(r)) FillRRRLists(r);
}

// The parent field takes several forms depending on the record. Whether CoBoPath is editable also
// serves as a mark for the handlers: CoBoPathChange ignores an editable box, and EdPathPlusChange
// counts no list items for it.
void TFProper::FillCommonFields(VsfRecord* r) {
  LaRekordy->setText(Q("Rekordy: " + std::to_string(int(r->count))));
  EdType->setText(KindText(r->kind));
  CoBoPath->setEditable(false);
  if (editor::HasSignatureList(r)) {
    CoBoPath->clear();
    for (const std::string& s : editor::ParameterSignatures()) CoBoPath->addItem(Q(s));
    // For these records nameLink holds a position in the signature list, not a link to a record. A
    // number past the end stays visible in EdPathPlus while the list falls back to its first item:
    // with 5 items, 9 shows as 9 beside item 0.
    const int n = int(r->nameLink & 0x7F);
    EdPathPlus->setText(QString::number(n));
    CoBoPath->setCurrentIndex(n < CoBoPath->count() ? n : 0);
  } else if (r->nameLink == 0) {
    CoBoPath->clear();
    EdPathPlus->clear();
  } else if (r->Layer() != 0x20) {
    CoBoPath->clear();
    CoBoPath->setEditable(true);
    // On layer 0x70 the whole nameLink is shown as a plain number; on the other layers that get
    // here it is resolved to a record and that record's text is shown.
    if (r->Layer() == 0x70) {
      CoBoPath->setEditText(QString::number(r->nameLink.Get()));
    } else {
      VsfRecord* parent = store::RecordById(r->nameLink);
      std::string text = parent ? store::GetObjectText(parent) : std::string();
      CoBoPath->setEditText(Q(text.empty() ? "???" : text));
    }
    EdPathPlus->setText(QString::number(r->nameLink & 0x7F));
  }
  EdPrev->setText(LinkText(r->end1Link));
  EdNext->setText(LinkText(r->end2Link));
}

// Shows the tabs that ChooseTabs names for the record and hides those that do not apply, then
// fills them. An Unchanged answer leaves that level of tabs as it was for the previous record.
void TFProper::FillChosenTabs(VsfRecord* r) {
  const editor::TabChoice choice = editor::ChooseTabs(r);
  const int fileTab = PaCoObject->indexOf(TaShFile), lineTab = PaCoObject->indexOf(TaShLine),
            wiresTab = PaCoObject->indexOf(TaShWires);
  if (choice.outer == editor::OuterPage::File) {
    // The wanted tab is shown and selected before the others are hidden, because Qt picks another
    // tab by itself when the current one is hidden.
    PaCoObject->setTabVisible(fileTab, true);
    PaCoObject->setCurrentIndex(fileTab);
    PaCoObject->setTabVisible(lineTab, false);
    PaCoObject->setTabVisible(wiresTab, false);
  } else if (choice.outer == editor::OuterPage::Line) {
    PaCoObject->setTabVisible(lineTab, true);
    PaCoObject->setCurrentIndex(lineTab);
    PaCoObject->setTabVisible(fileTab, false);
    PaCoObject->setTabVisible(wiresTab, choice.wires);
  }
  QWidget* chosen = nullptr;
  switch (choice.inner) {
    case editor::InnerPage::Maps:
      chosen = TaShMaps;
      break;
    case editor::InnerPage::Points:
      chosen = TaShPoints;
      break;
    case editor::InnerPage::RRR:
      chosen = TaShRRR;
      break;
    case editor::InnerPage::Path:
      chosen = TaShPath;
      break;
    case editor::InnerPage::Section:
      chosen = TaShSection;
      break;
    case editor::InnerPage::Stitch:
      chosen = TaShStitch;
      break;
    case editor::InnerPage::Sign:
      chosen = TaShSign;
      break;
    case editor::InnerPage::ArcInfo:
      chosen = TaShArcInfo;
      break;
    case editor::InnerPage::Unchanged:
      break;
  }
  if (choice.outer == editor::OuterPage::Line) {
    // The mask picks kinds with high byte 0x72, bit 0x20 set and bit 0x04 clear, whose name is the
    // curve text: 0x72A0 masks to 0x7220 and matches, 0x7224 does not. EdNameExit makes the same
    // test when it restores a name, so both must agree.
    EdName->setText(Q((r->kind & 0xFF24) == 0x7220 ? store::GetCurveText(r) : store::GetObjectText(r)));
    NameEdit.End();
    // Of these pages only the chosen one stays visible. Maps and coordinates are left out of the
    // loop, so their visibility does not change here.
    for (QWidget* sheet : {TaShRRR, TaShSign, TaShSection, TaShStitch, TaShPath, TaShArcInfo})
      PaCoTypes->setTabVisible(PaCoTypes->indexOf(sheet), sheet == chosen);
    // A user stepping through the chain on the coordinates page stays there instead of being moved
    // to each record's own page. FormClose clears PointsTabShown, so this does not carry over to
    // the next opening.
    const bool stayOnPoints = PaCoTypes->currentWidget() == TaShPoints && PointsTabShown;
    if (!stayOnPoints && chosen) PaCoTypes->setCurrentWidget(chosen);
  } else if (choice.outer == editor::OuterPage::Unchanged && chosen == TaShPoints) {
    PaCoTypes->setCurrentWidget(TaShPoints);
  }
  if (choice.inner == editor::InnerPage::RRR) FillRRRTab(r);
  // other tabs fill here:
  FillPropTabs(r);
  FillObjectTabs(r);
}

// Only the visible row is rewritten; the text kept in entries_ stays as it was until ShowRecord
// builds the list again.
void TFProper::RenewEntryText() {
  const int row = LiBoList->currentRow();
  VsfRecord* r = EntryRecord(row);
  if (!r || !LiBoList->item(row)) return;
  LiBoList->item(row)->setText(Q(editor::EntryText(r, r->Layer() == 0x72)));
}

// Text that is not a number within the limits is passed over in silence, since it may be half
// typed; TellRefusalOnLeave reports it when the field is left. A number that SetChainageId refuses
// is reported at once and does not count as a modification.
void TFProper::EdIdChange() {
  if (FillingFlag || !ShownRecord) return;
  const std::optional<double> metres = editor::EditNumber(EdId, ChainageIdField());
  if (!metres) return;
  const editor::Refusal refused = editor::SetChainageId(ShownRecord, *metres);
  if (!refused.empty()) {
    plat::ShowMessage(refused, kNotDone, plat::AskIcon::Warning);
    return;
  }
  ModifiedFlag = true;
}

void TFProper::ChBoIdValidClick() {
  if (FillingFlag || !ShownRecord) return;
  if (ChBoIdValid->isChecked())
    ShownRecord->flags |= 0x40;
  else
    ShownRecord->flags &= uint8_t(~0x40);
  ModifiedFlag = true;
  RenewEntryText();
}

void TFProper::ChBoFix80Click() {
  if (FillingFlag || !ShownRecord) return;
  // The bit is changed first, because the object pages called next follow the box and the list
  // entry is then composed from the record.
  editor::SetFix80(ShownRecord, ChBoFix80->isChecked());
  // the cross-section and point-object pages follow the box here:
  ObjectTabsFix80();
  RenewEntryText();
}

void TFProper::ChBoFix40Click() {
  if (FillingFlag || !ShownRecord) return;
  editor::SetFix40(ShownRecord, ChBoFix40->isChecked());
  if (store::IsCrossSection(ShownRecord)) RenewEntryText();
}

void TFProper::EdNameChange() {
  if (FillingFlag || !ShownRecord) return;
  bool chainage = false;
  {
    // Stored at every key, logged once: when the edit ends (EdNameExit), another record is
    // shown or the dialog closes.
    store::RenameLogHold hold;
    chainage = NameEdit.Typed(ShownRecord, Cp(EdName->text()));
  }
  // The typed name also changed the chainage, so the Id field is brought up to date. Filling keeps
  // EdIdChange from storing the same value once more.
  if (chainage) {
    Filling filling(FillingFlag);
    EdId->setText(QString::fromStdString(plat::FormatFloat("0.###", ShownRecord->value * 0.001)));
    store::RepaintNeeded = true;
  }
  RenewEntryText();
}

void TFProper::EdNameExit() {
  // Ending the edit and flushing the log come before the guard, so a held rename is logged even
  // when the field is left with no record shown or during a filling.
  NameEdit.End();
  store::FlushHeldRenames();
  if (FillingFlag || !ShownRecord) return;
  // A name that would split its statement was not stored (the record keeps the name the edit began
  // with): say why and show that name again.
  const editor::Refusal refused = editor::TypedNameRefusal(ShownRecord, Cp(EdName->text()));
  if (refused.empty()) return;
  plat::ShowMessage(refused, "Varnolet", plat::AskIcon::Warning);
  Filling filling(FillingFlag);
  EdName->setText(Q((ShownRecord->kind & 0xFF24) == 0x7220 ? store::GetCurveText(ShownRecord)
                                                           : store::GetObjectText(ShownRecord)));
}

// The field is emptied under Filling so that EdNameChange does not take it for typing; the typing
// edit is then ended and the empty text stored directly, outside the hold that delays logging.
void TFProper::Button22Click() {
  if (!ShownRecord) return;
  {
    Filling filling(FillingFlag);
    EdName->clear();
  }
  NameEdit.End();
  store::SetObjectText(ShownRecord, "");
  RenewEntryText();
}

void TFProper::Button1Click() {
  if (!store::IsSceneryObject(ShownRecord)) return;
  ShownRecord->baseLink = 0;
  Filling filling(FillingFlag);
  EdBaseLine->clear();
}

void TFProper::BuPathDelClick() {
  if (!ShownRecord) return;
  ShownRecord->nameLink = 0;
  // For a placed object, bit 0x80 of the kind goes together with the parent and is cleared with
  // it: a low byte of 0xB1 becomes 0x31.
  if (store::IsPlacedObject(ShownRecord)) ShownRecord->kind &= uint16_t(~0x80);
  Filling filling(FillingFlag);
  CoBoPath->clear();
  EdPathPlus->clear();
}

void TFProper::EdPathPlusChange() {
  if (FillingFlag || !ShownRecord) return;
  // The number of list items is handed to SetParentNumber. An editable box shows a parent's text
  // instead of a list, so it passes 0.
  const int items = CoBoPath->isEditable() ? 0 : CoBoPath->count();
  if (!editor::EditNumber(EdPathPlus, editor::ParentNumberField())) return;  // told when left
  if (editor::SetParentNumber(ShownRecord, Cp(EdPathPlus->text()), items) && ShownRecord->Layer() == 0x20) {
    Filling filling(FillingFlag);
    CoBoPath->setCurrentIndex(int(ShownRecord->nameLink.Get()));
  }
}

void TFProper::CoBoPathChange() {
  if (FillingFlag || !ShownRecord || CoBoPath->isEditable()) return;
  // Only records whose parent is a list position may be written here. Besides layer 0x20, the mask
  // accepts kinds such as 0x2092 and 0x2E95, both of which reduce to 0x2090; elsewhere an index
  // would overwrite a real link.
  if (ShownRecord->Layer() != 0x20 && (ShownRecord->kind & 0xF1F0) != 0x2090) return;
  // A box with no selection reports -1, which is stored as position 0.
  const int item = std::max(0, CoBoPath->currentIndex());
  ShownRecord->nameLink = uint32_t(item);
  Filling filling(FillingFlag);
  EdPathPlus->setText(QString::number(item));
}

void TFProper::BuPrevDelClick() {
  if (!ShownRecord) return;
  // Only this record's link is cleared; the neighbour's own links are not touched here.
  ShownRecord->end1Link = 0;
  Filling filling(FillingFlag);
  EdPrev->clear();
}

void TFProper::BuNextDelClick() {
  if (!ShownRecord) return;
  ShownRecord->end2Link = 0;
  Filling filling(FillingFlag);
  EdNext->clear();
}

// Asks once before the first change, and the answer holds while the same showing lasts; a refusal
// puts the stored code back under Filling, so the restored text does not raise the question again.
// After a change the whole dialog is refilled, since another kind may need other pages.
void TFProper::EdTypeChange() {
  if (FillingFlag || !ShownRecord) return;
  if (!TypeChangeConfirmed) {
    if (plat::Ask(kAskKind, kAskKindTitle, plat::AskButtons::OkCancel, plat::AskIcon::Warning) !=
        plat::AskAnswer::Ok) {
      Filling filling(FillingFlag);
      EdType->setText(KindText(ShownRecord->kind));
      return;
    }
    TypeChangeConfirmed = true;
  }
  const std::string text = Cp(EdType->text());
  // Half-typed codes are simply not applied yet; a full code that cannot be applied says why.
  if (text.size() != 6 || text.compare(0, 2, "0x") != 0) return;
  const editor::Refusal refused = editor::ApplyKindText(ShownRecord, text);
  if (!refused.empty()) {
    plat::ShowMessage(refused, kNotDone, plat::AskIcon::Warning);
    return;
  }
  // a placed object's file lists are filled again by its page:
  const bool confirmed = TypeChangeConfirmed;
  // ShowRecord withdraws the confirmation, so the saved answer is put back; otherwise the next key
  // typed in the field would ask again. Focus and cursor are then returned for further typing.
  ShowRecord(nullptr);
  TypeChangeConfirmed = confirmed;
  EdType->setFocus();
  EdType->setCursorPosition(EdType->text().size());
}

void TFProper::BuTypeCopyClick() {
  if (!ShownRecord) return;
  editor::CopyLayerOnwards(ShownRecord);
  store::RepaintNeeded = true;
  ShowRecord(nullptr);
}

void TFProper::Button6Click() {
  editor::ClearIdLocks(entries_);
  ShowRecord(nullptr);
}

// The pointer, the flag and the entries are dropped before close(), because closing runs
// FormClose, which would otherwise try to reshape the deleted record.
void TFProper::BuDelClick() {
  if (!ShownRecord) return;
  editor::DeleteShownRecord(ShownRecord);
  ShownRecord = nullptr;
  ModifiedFlag = false;
  entries_.clear();
  {
    Filling filling(FillingFlag);
    LiBoList->clear();
  }
  close();
}

// A scenery object is handed to the editor as the target to locate and the dialog closes, leaving
// it to the editor state to carry the request. Other records are only shown.
void TFProper::LiBoListDblClick() {
  VsfRecord* r = EntryRecord(LiBoList->currentRow());
  if (!r) return;
  ShownRecord = r;
  if (store::IsSceneryObject(r)) {
    if (store::CurrentEditorState) {
      store::CurrentEditorState->LocateTarget = r;
      store::CurrentEditorState->LocatePending = true;
    }
    close();
    return;
  }
  LiBoListClick();
}

// Moves the selection by one step and, with copy, carries the focused control's value into the
// next record. Returns false without any change when the step would leave the list.
bool TFProper::MoveInList(int step, bool copy, QWidget* focused) {
  const int row = LiBoList->currentRow() + step;
  if (row < 0 || row >= LiBoList->count()) return false;
  auto* lineEdit = qobject_cast<QLineEdit*>(focused);
  auto* combo = qobject_cast<QComboBox*>(focused);
  // In an editable combo box the focus is on its inner line edit, whose parent is the combo. Both
  // pointers are then set, and the line edit branch comes first, so the text is copied and not the
  // index.
  if (!combo && focused) combo = qobject_cast<QComboBox*>(focused->parentWidget());
  auto* radio = qobject_cast<QRadioButton*>(focused);
  QButtonGroup* group = radio ? radio->group() : nullptr;
  // The value has to be read before the row changes, because the new entry's filling overwrites
  // the control.
  if (copy) {
    if (lineEdit)
      CopiedText = Cp(lineEdit->text());
    else if (combo)
      CopiedIndex = combo->currentIndex();
    else if (group)
      CopiedIndex = int32_t(group->buttons().indexOf(group->checkedButton()));
  }
  LiBoList->setCurrentRow(row);  // fills the controls for the new entry
  if (copy) {
    if (lineEdit) {
      lineEdit->setText(Q(CopiedText));  // its change handler stores it in the new record
    } else if (combo) {
      // setCurrentIndex emits nothing when the index is already the wanted one, so the signal is
      // sent by hand; otherwise the new record would not receive the copied choice.
      if (combo->currentIndex() == CopiedIndex)
        emit combo->currentIndexChanged(CopiedIndex);
      else
        combo->setCurrentIndex(CopiedIndex);
    } else if (group && CopiedIndex >= 0 && CopiedIndex < group->buttons().size()) {
      group->buttons()[CopiedIndex]->click();
    }
  } else if (lineEdit) {
    lineEdit->selectAll();
  }
  return true;
}

// The filter is installed on the whole application, so keys meant for other windows are passed on
// untouched. Receivers that are not widgets are passed on too, which keeps one key press from
// being handled twice. Shift with Up or Down moves through the list; adding Ctrl also copies the
// value.
bool TFProper::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && (mods & Qt::ShiftModifier)) {
    // The key's receiver is the focused control.
    MoveInList(key->key() == Qt::Key_Up ? -1 : 1, mods & Qt::ControlModifier, widget);
    return true;  // consumed even at the list's ends, so the focused control does not react
  }
  if (key->key() == Qt::Key_Escape && !(mods & Qt::ShiftModifier)) {
    close();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFProper::keyPressEvent(QKeyEvent* event) {
  // Esc closes through the close event, so the closing work is done whatever closes the dialog.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFProper::FormClose() {
  store::FlushHeldRenames();
  PointsTabShown = false;
  ClearLists();
  VsfRecord* r = ShownRecord;
  if (ModifiedFlag && r && r->count >= 1) {
    // A changed pole is reshaped together with its neighbours, in the order next, itself,
    // previous, and a zero link skips that side. Another placed object is reshaped alone.
    if (store::IsPole(r)) {
      if (VsfRecord* next = r->end2Link ? store::NeighbourAtEnd(r) : nullptr) store::ReshapeObject(next, 0);
      store::ReshapeObject(r, 0);
      if (VsfRecord* prev = r->end1Link ? store::NeighbourAtStart(r) : nullptr) store::ReshapeObject(prev, 0);
    } else if (store::IsPlacedObject(r)) {
      store::ReshapeObject(r, 0);
    }
    store::RepaintNeeded = true;
  }
}

void TFProper::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TFProper::showEvent(QShowEvent* event) {
  setWindowTitle(Q(kCaption));
  // other tabs prepare here when the dialog shows:
  ShowPropTabs();
  QDialog::showEvent(event);
}

void TFProper::ClearLists() {
  // Clearing a combo box changes its index while ShownRecord may still be set; the flag keeps the
  // handlers from storing that as a choice.
  Filling filling(FillingFlag);
  for (QComboBox* list :
       {CoBoFile0, CoBoFile1, CoBoFile2, CoBoFile3, CoBoFile4, CoBoFile5, CoBoSzablon, CoBoRIsol})
    if (list) list->clear();
  // No layer has this number, so it marks the lists as belonging to none after they are emptied.
  ListsLayer = -1;
  // other tabs empty their lists here:
  ClearPropLists();
  ClearObjectTabLists();
}
