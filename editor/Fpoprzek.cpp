/*
 * Shows one cross-section record of the open store for editing as a grid of points and a drawing,
 * and on a second page edits the template sets and their variants. A handler points
 * store::CurrentStore at the window's store, checks that its record is still there, lets the
 * editor functions do the work and then refreshes the controls. On the first page most paths end
 * in ShowCrossSection, which calls Redraw; on the second, LiBoZestawClick refills the page from
 * the chosen set. Current, Probe and the lists hold raw addresses into the store, so they are
 * tested before use and dropped when the store changes. While filling_ is set, change signals
 * caused by the code itself are ignored.
 */
#include "editor/Fpoprzek.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "canvas/Qtcanvas.h"
#include "editor/Feditor.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Language.h"
#include "shell/Screenfit.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Texts.h"
#include "shell/Formbuild.h"

using store::VsfRecord;
using namespace plat::literals;

// The constructor sets this pointer and the destructor clears it only if it still names that
// window.
TFPoprzek* FPoprzek = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FPoprzek as it was.
namespace {
// Only the side effect of the initializer matters: the window is registered while the program's
// globals are built, before anyone asks for it.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FPoprzek", [] { return MadeKeeping(FPoprzek); });

// Widgets hold Unicode while the records and the editor functions use code page 1250, so text
// passes through Q on its way to a widget and through Text on its way back.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }
std::string Text(const QString& text) { return plat::Cp1250FromQString(text); }

// A combo box that asks for its entries when its list drops down.
class DropDownCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Runs before the base class opens the list, so the entries it adds are already in the list that
  // drops down.
  std::function<void()> onDropDown;
  void showPopup() override {
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
  }
};

QPushButton* Button(QWidget* parent, const char* name, std::string_view caption) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  return b;
}
QCheckBox* Check(QWidget* parent, const char* name, std::string_view caption) {
  auto* c = new QCheckBox(Q(caption), parent);
  c->setObjectName(name);
  return c;
}
QLabel* Label(QWidget* parent, const char* name, std::string_view caption) {
  auto* l = new QLabel(Q(caption), parent);
  l->setObjectName(name);
  return l;
}

// Each entry carries the address of its record as a number. The address is good only while that
// record stays in the store, so the boxes must be refilled after a change of store.
void AddLines(QComboBox* box, const std::vector<editor::RecordLine>& lines) {
  for (const editor::RecordLine& line : lines)
    box->addItem(Q(line.text), QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(line.record)));
}
// An entry without data gives 0 and so a null pointer.
VsfRecord* RecordOfItem(const QVariant& v) { return reinterpret_cast<VsfRecord*>(v.value<quintptr>()); }

// Gives 0 when nothing is chosen, which stands for no record in the fields it is written to.
uint32_t IdOfChoice(const QComboBox* box) {
  return box->currentIndex() < 0 ? 0 : store::IdOfRecord(RecordOfItem(box->currentData()));
}

// Keeps the upper 25 bits of word84, the id of the definition. The low seven bits are apart from
// it, and bit 0 is the manual edit lock: 0x1281 is id 0x1280 with the lock set.
constexpr uint32_t kIdBits = ~uint32_t(0x7F);

}  // namespace

// The new window need not be assigned here, because its constructor stores itself in FPoprzek; the
// next call then finds the same one.
TFPoprzek* CrossSectionWindow() { return FPoprzek ? FPoprzek : new TFPoprzek(); }

void LoadTemplates() { CrossSectionWindow()->LoadTemplates(); }

TFPoprzek::TFPoprzek(QWidget* parent) : QDialog(parent) {
  // Set before anything else, so code reached from the rest of the constructor finds this window
  // and does not make a second one.
  FPoprzek = this;
  setObjectName("FPoprzek");
  TranslateWhenShown(this);
  setWindowTitle(Q("Przekrój poprzeczny"_cp));
  auto* layout = new QVBoxLayout(ScrollingBody(this));
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);

  // ---- the shape ----
  TabSheet1 = new QWidget(PageControl);
  TabSheet1->setObjectName("TabSheet1");
  auto* shape = new QHBoxLayout(TabSheet1);
  auto* left = new QVBoxLayout();
  auto* top = new QHBoxLayout();
  BuPrev = Button(TabSheet1, "BuPrev", "<");
  SetHint(BuPrev, "Poprzedni");
  BuNext = Button(TabSheet1, "BuNext", ">");
  SetHint(BuNext, "Następny"_cp);
  EdId = new QLineEdit(TabSheet1);
  EdId->setObjectName("EdId");
  EdId->setReadOnly(true);
  top->addWidget(BuPrev);
  top->addWidget(EdId, 1);
  top->addWidget(BuNext);
  left->addLayout(top);
  CoBoDef = new QComboBox(TabSheet1);
  CoBoDef->setObjectName("CoBoDef");
  left->addWidget(CoBoDef);
  // One fixed row and column around 13 points with two values each, so point n stands in row n and
  // its values in columns 1 and 2.
  StringGrid = new QTableWidget(14, 3, TabSheet1);
  StringGrid->setObjectName("StringGrid");
  StringGrid->horizontalHeader()->hide();
  StringGrid->verticalHeader()->hide();
  StringGrid->setColumnWidth(0, 24);
  StringGrid->setColumnWidth(1, 70);
  StringGrid->setColumnWidth(2, 70);
  StringGrid->verticalHeader()->setDefaultSectionSize(20);
  // Point numbers and "H", "V" stand in the fixed row and column.
  for (int r = 0; r < 14; ++r)
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(r == 0   ? (c == 1   ? "H"
                                                    : c == 2 ? "V"
                                                             : "")
                                        : c == 0 ? QString::number(r)
                                                 : "");
      // Leaving out the editable flag keeps the user from typing over the headings.
      if (r == 0 || c == 0) item->setFlags(Qt::ItemIsEnabled);
      StringGrid->setItem(r, c, item);
    }
  StringGrid->setMinimumWidth(190);
  left->addWidget(StringGrid, 1);
  ChBoLock = Check(TabSheet1, "ChBoLock", "Ręczna edycja"_cp);
  ChBo25 = Check(TabSheet1, "ChBo25", "25 na raz");
  ChBoTeren = Check(TabSheet1, "ChBoTeren", "Sampluj teren");
  left->addWidget(ChBoLock);
  shape->addLayout(left);

  auto* right = new QVBoxLayout();
  Image = new QLabel(TabSheet1);
  Image->setObjectName("Image");
  Image->setMinimumSize(300, 200);
  // Redraw makes the picture as large as the label. With the size hint ignored, the picture last
  // set does not hold the window at its size when the user makes it smaller.
  Image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  right->addWidget(Image, 1);
  auto* buttons = new QGridLayout();
  BuBank = Button(TabSheet1, "BuBank", "Przekrój z rowami wg terenu"_cp);
  BuBridgehead = Button(TabSheet1, "BuBridgehead", "Przyczółek (spłaszczenie dolne)"_cp);
  BuFlat = Button(TabSheet1, "BuFlat", "Płasko pod stacją"_cp);
  BuZeroL = Button(TabSheet1, "BuZeroL", "Zeruj L");
  BuZeroP = Button(TabSheet1, "BuZeroP", "Zeruj P");
  SetHint(BuZeroL, "Podtorze bez rowu oraz skarpty.");
  SetHint(BuZeroP, "Podtorze bez rowu oraz skarpty.");
  BuDefSet = Button(TabSheet1, "BuDefSet", "Przelicz");
  SetHint(BuDefSet, "Ustawienie wybranej definicji");
  buttons->addWidget(BuBank, 0, 0);
  buttons->addWidget(BuBridgehead, 0, 1);
  buttons->addWidget(BuFlat, 1, 0);
  auto* zero = new QHBoxLayout();
  zero->addWidget(BuZeroL);
  zero->addWidget(BuZeroP);
  buttons->addLayout(zero, 1, 1);
  buttons->addWidget(BuDefSet, 2, 0);
  buttons->addWidget(ChBo25, 2, 1);
  buttons->addWidget(ChBoTeren, 3, 0);
  right->addLayout(buttons);
  shape->addLayout(right, 1);
  PageControl->addTab(TabSheet1, Q("Edycja profilu poprzecznego"));

  // ---- the templates ----
  TabSheet2 = new QWidget(PageControl);
  TabSheet2->setObjectName("TabSheet2");
  auto* page = new QVBoxLayout(TabSheet2);
  LaUwaga = Label(TabSheet2, "LaUwaga",
                  "Uwaga: definiowanie przekrojów jest na etapie prób, praca wykonana z ich użyciem może "
                  "zostać utracona."_cp);
  LaUwaga->setWordWrap(true);
  page->addWidget(LaUwaga);
  auto* lists = new QHBoxLayout();
  auto* sets = new QVBoxLayout();
  sets->addWidget(Label(TabSheet2, "LaZestaw", "Lista szablonów wg nazw:"_cp));
  LiBoZestaw = new QListWidget(TabSheet2);
  LiBoZestaw->setObjectName("LiBoZestaw");
  sets->addWidget(LiBoZestaw, 1);
  BuNewAdd = Button(TabSheet2, "BuNewAdd", "Dodaj nowy zestaw (pusty)");
  BuDefaultAdd = Button(TabSheet2, "BuDefaultAdd", "Dodaj domyślne szablony"_cp);
  BuDefDefAdd = Button(TabSheet2, "BuDefDefAdd", "Dodaj domyślny zestaw definicji"_cp);
  for (QPushButton* b : {BuNewAdd, BuDefaultAdd, BuDefDefAdd}) sets->addWidget(b);
  lists->addLayout(sets, 1);
  auto* variants = new QVBoxLayout();
  variants->addWidget(Label(TabSheet2, "LaWariant", "Zależnie od wysokości ponad terenem:"_cp));
  LiBoWariant = new QListWidget(TabSheet2);
  LiBoWariant->setObjectName("LiBoWariant");
  variants->addWidget(LiBoWariant, 1);
  BuDefAdd = Button(TabSheet2, "BuDefAdd", "Dodaj nowy profil");
  // Stays off until a set is chosen; LiBoZestawClick then decides.
  BuDefAdd->setEnabled(false);
  variants->addWidget(BuDefAdd);
  lists->addLayout(variants, 1);
  auto* options = new QVBoxLayout();
  EdName = new QLineEdit(TabSheet2);
  EdName->setObjectName("EdName");
  options->addWidget(EdName);
  ChBoLewaWys = Check(TabSheet2, "ChBoLewaWys", "Zablokowana lewa wysokość terenu"_cp);
  ChBoPrawaWys = Check(TabSheet2, "ChBoPrawaWys", "Zablokowana prawa wysokość terenu"_cp);
  ChBoLewyKoniec = Check(TabSheet2, "ChBoLewyKoniec", "Zablokowany lewy koniec poprzeczki");
  ChBoPrawyKoniec = Check(TabSheet2, "ChBoPrawyKoniec", "Zablokowany prawy koniec poprzeczki");
  ChBoLewaInna = Check(TabSheet2, "ChBoLewaInna", "Lewa wysokość z innej niwelety"_cp);
  ChBoPrawaInna = Check(TabSheet2, "ChBoPrawaInna", "Prawa wysokość z innej niwelety"_cp);
  for (QCheckBox* c :
       {ChBoLewaWys, ChBoPrawaWys, ChBoLewyKoniec, ChBoPrawyKoniec, ChBoLewaInna, ChBoPrawaInna})
    options->addWidget(c);
  // Kept under their own type here because onDropDown does not exist on a plain QComboBox.
  auto* path1 = new DropDownCombo(TabSheet2);
  auto* path2 = new DropDownCombo(TabSheet2);
  CoBoPath1 = path1, CoBoPath2 = path2;
  CoBoPath1->setObjectName("CoBoPath1");
  CoBoPath2->setObjectName("CoBoPath2");
  path1->onDropDown = [this] { CoBoPath1DropDown(CoBoPath1); };
  path2->onDropDown = [this] { CoBoPath1DropDown(CoBoPath2); };
  options->addWidget(Label(TabSheet2, "LaPath1", "Inna niweleta 1"));
  options->addWidget(CoBoPath1);
  options->addWidget(Label(TabSheet2, "LaPath2", "Inna niweleta 2"));
  options->addWidget(CoBoPath2);
  options->addWidget(Label(TabSheet2, "LaNext", "Po ostatnim kontynuuj z szablonem:"));
  CoBoNext = new QComboBox(TabSheet2);
  CoBoNext->setObjectName("CoBoNext");
  options->addWidget(CoBoNext);
  lists->addLayout(options, 1);
  page->addLayout(lists, 1);
  // The cells have no items yet: LiBoWariantClick makes them on first use, and BuSaveClick skips
  // the ones still missing.
  StGrProfil = new QTableWidget(6, 7, TabSheet2);
  StGrProfil->setObjectName("StGrProfil");
  StGrProfil->horizontalHeader()->hide();
  StGrProfil->verticalHeader()->hide();
  StGrProfil->setColumnWidth(0, 110);
  StGrProfil->verticalHeader()->setDefaultSectionSize(20);
  StGrProfil->setMinimumHeight(6 * 20 + 24);
  page->addWidget(StGrProfil);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(Label(TabSheet2, "LaHMax", "Wysokość graniczna [m]"_cp));
  EdHMax = new QLineEdit(TabSheet2);
  EdHMax->setObjectName("EdHMax");
  bottom->addWidget(EdHMax);
  bottom->addWidget(Label(TabSheet2, "LaProfilDla", "Profil dla"));
  CoBoProfilDla = new QComboBox(TabSheet2);
  CoBoProfilDla->setObjectName("CoBoProfilDla");
  for (std::string_view side : {"lewej", "prawej", "obu "}) CoBoProfilDla->addItem(Q(side));
  // Starts at "both sides". The index itself is the side number passed to the editor functions: 0
  // left, 1 right, 2 both.
  CoBoProfilDla->setCurrentIndex(2);
  bottom->addWidget(CoBoProfilDla);
  BuSave = Button(TabSheet2, "BuSave", "Zapisz");
  bottom->addWidget(BuSave);
  page->addLayout(bottom);
  PageControl->addTab(TabSheet2, Q("Szablony profili poprzecznych"));

  // Signals are connected after the controls have got their first values, so building the window
  // runs no handler.
  connect(BuPrev, &QPushButton::clicked, this, [this] { BuPrevClick(); });
  connect(BuNext, &QPushButton::clicked, this, [this] { BuNextClick(); });
  // itemChanged also comes when the code sets a cell's text, hence the test of filling_.
  connect(StringGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_) StringGridSetEditText(item->row(), item->column(), Text(item->text()));
  });
  // clicked comes only from the user, so setting the box in ShowCrossSection does not write the
  // record again.
  connect(ChBoLock, &QCheckBox::clicked, this, [this] { ChBoLockClick(); });
  // The names do not pair up here: BuBank runs Button25Click (terrain profile) and BuBridgehead
  // runs BuBankClick (bridgehead profile).
  connect(BuBank, &QPushButton::clicked, this, [this] { Button25Click(); });
  connect(BuBridgehead, &QPushButton::clicked, this, [this] { BuBankClick(); });
  connect(BuFlat, &QPushButton::clicked, this, [this] { BuFlatClick(); });
  connect(BuZeroL, &QPushButton::clicked, this, [this] { BuZeroClick(true); });
  connect(BuZeroP, &QPushButton::clicked, this, [this] { BuZeroClick(false); });
  connect(CoBoDef, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) CoBoDefChange();
  });
  connect(BuDefSet, &QPushButton::clicked, this, [this] { BuDefSetClick(); });
  // toggled, unlike clicked, also comes when Redraw ticks the box itself, and that is what starts
  // the second drawing.
  connect(ChBoTeren, &QCheckBox::toggled, this, [this] { ChBoTerenClick(); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 1) TabSheet2Show();
  });
  connect(LiBoZestaw, &QListWidget::currentRowChanged, this, [this] {
    if (!filling_) LiBoZestawClick();
  });
  connect(LiBoWariant, &QListWidget::currentRowChanged, this, [this] {
    if (!filling_) LiBoWariantClick();
  });
  connect(BuSave, &QPushButton::clicked, this, [this] { BuSaveClick(); });
  connect(BuNewAdd, &QPushButton::clicked, this, [this] { BuNewAddClick(); });
  connect(BuDefaultAdd, &QPushButton::clicked, this, [this] { BuDefaultAddClick(); });
  connect(BuDefDefAdd, &QPushButton::clicked, this, [this] { BuDefDefAddClick(); });
  connect(BuDefAdd, &QPushButton::clicked, this, [this] { BuDefAddClick(); });
  // activated comes only when the user picks an entry, so refilling the box in LiBoZestawClick
  // does not write a continuation to the store.
  connect(CoBoNext, &QComboBox::activated, this, [this] { CoBoNextChange(); });
  resize(720, 470);
  // Enter in a field presses no button (Qt would press the first one).
  launcher_form::NoButtonOnEnter(this);
}

// The watch is ended first, while the window is still whole. The comparison matters when a newer
// window has already taken over the pointer, which must then stay.
TFPoprzek::~TFPoprzek() {
  storeWatch_.Follow(nullptr);
  if (FPoprzek == this) FPoprzek = nullptr;
}

// Without an editor this gives whatever store is current, so assigning it to CurrentStore then
// changes nothing.
store::BinManager* TFPoprzek::Bin() const { return FEditor ? &FEditor->Store : store::CurrentStore; }

// Must be called before Current is used. It clears Current and the cached probe record if their
// addresses are not in the present store, then tells whether Current is a cross-section. A record
// of another kind stays in Current but gives false.
bool TFPoprzek::Holds() {
  // The editor may have opened another file since: pointers into the old store are dropped.
  store::BinManager* bin = Bin();
  if (Current && (!bin || bin->IdOfAddress(Current) == 0)) Current = nullptr;
  if (Probe.cache && (!bin || bin->IdOfAddress(Probe.cache) == 0)) Probe.cache = nullptr;
  return store::IsCrossSection(Current);
}

// Drops every address the templates page and the drawing hold. The lists are cleared under
// filling_ because a change of row would otherwise run the handlers that read those records.
void TFPoprzek::StoreContentsGone() {
  storeWatch_.Follow(nullptr);
  Current = nullptr;
  Probe.cache = nullptr;
  filling_ = true;
  LiBoZestaw->clear();
  LiBoWariant->clear();
  filling_ = false;
  hide();
}

// Opens the window on the record the editor state has as its locate target. Any kind of record, or
// none, may come in; ShowCrossSection then shows empty, disabled controls unless it is a
// cross-section.
void TFPoprzek::LoadTemplates() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  filling_ = true;
  ChBo25->setChecked(false);
  Current = store::CurrentEditorState ? store::CurrentEditorState->LocateTarget : nullptr;
  storeWatch_.Follow(Bin());
  CoBoDef->clear();
  AddLines(CoBoDef, editor::SectionDefinitions());
  // Adding the first entry to an empty combo box selects it, so the choice is taken back here.
  CoBoDef->setCurrentIndex(-1);
  // The templates page is filled again from this store when it is next shown.
  LiBoZestaw->clear();
  LiBoWariant->clear();
  filling_ = false;
  // The templates page is filled on the change to index 1, so the window has to start from page 0
  // for that signal to come.
  PageControl->setCurrentIndex(0);
  // A fresh probe forgets the cached record and the index of an earlier store.
  Probe = editor::TerrainProbe();
  // Shown before the drawing, since Redraw takes its size from the label.
  show();
  raise();
  ShowCrossSection(true);
}

// Brings all controls of the first page in line with Current. With refillGrid false the cells keep
// the text just typed; pass true whenever Current or its points may have changed in another way.
void TFPoprzek::ShowCrossSection(bool refillGrid) {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  const bool valid = Holds();
  VsfRecord* k = Current;
  filling_ = true;
  EdId->setText(valid ? Q(store::GetObjectText(k)) : QString());
  // The definition is found by id, with the low bits of word84 masked off. If no entry matches, -1
  // leaves the box empty.
  int chosen = -1;
  if (valid)
    for (int i = 0; i < CoBoDef->count(); ++i)
      if (store::IdOfRecord(RecordOfItem(CoBoDef->itemData(i))) == (k->word84 & kIdBits)) chosen = i;
  CoBoDef->setCurrentIndex(chosen);
  if (refillGrid) {
    // A section may have fewer than 13 points; the rows beyond them are emptied. Row 1 shows
    // rows[0].
    const auto rows = valid ? editor::GridTexts(k) : std::vector<std::array<std::string, 2>>();
    for (int r = 1; r < 14; ++r)
      for (int c = 1; c < 3; ++c)
        StringGrid->item(r, c)->setText(size_t(r - 1) < rows.size() ? Q(rows[size_t(r - 1)][size_t(c - 1)])
                                                                    : QString());
  }
  // Without a section these values only set the lock box, since every button below also needs
  // valid.
  const editor::SectionControls controls =
      valid ? editor::ControlsFor(k) : editor::SectionControls{true, true, false};
  ChBoLock->setChecked(controls.locked);
  BuDefSet->setEnabled(valid && controls.Recompute());
  for (QPushButton* b : {BuBank, BuBridgehead, BuFlat, BuZeroL, BuZeroP})
    b->setEnabled(valid && controls.Computing());
  StringGrid->setEnabled(valid && controls.Grid());
  ChBoLock->setEnabled(valid);
  // Must come before Redraw, which may tick ChBoTeren: Button1Click does nothing while filling_ is
  // set, and the terrain line would then not be drawn.
  filling_ = false;
  Redraw();
}

void TFPoprzek::Redraw() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  // A label squeezed to no width or height still gives an image of at least one pixel, because a
  // canvas cannot draw on an empty one.
  const QSize size = Image->size().expandedTo(QSize(1, 1));
  if (picture_.size() != size) picture_ = QImage(size, QImage::Format_RGB32);
  bool terrain = false;
  // Copied before the box can be cleared below. The last test uses this copy, so a box cleared in
  // this pass is not ticked again at once, which would draw without end.
  const bool sampling = ChBoTeren->isChecked();
  const bool valid = Holds();
  {
    // The inner block ends the canvas before the image is copied to the label.
    canvas::QtCanvas c(picture_);
    Probe.srtm = editor::CurrentSrtm;
    if (FEditor) Probe.originEastM = FEditor->OriginEastM, Probe.originNorthM = FEditor->OriginNorthM;
    terrain = editor::DrawCrossSection(c, valid ? Current : nullptr, Probe);
    if (sampling && valid) {
      // The index serves this one drawing and is dropped right after it, so it cannot outlive a
      // change of the terrain.
      Probe.IndexTriangles();
      if (!editor::DrawTerrainLine(c, Current, Probe)) ChBoTeren->setChecked(false);
      Probe.index.reset();
    }
  }
  Image->setPixmap(QPixmap::fromImage(picture_));
  // A triangle under the centre turns the terrain line on; that draws once more with it.
  if (terrain && !sampling) ChBoTeren->setChecked(true);
}

// The picture is made for the exact size of the label, so a new size needs a new drawing. With no
// record there is nothing to draw again.
void TFPoprzek::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (Current) Redraw();
}

// The flag false searches backwards. When there is no further section the window stays on the
// present one.
void TFPoprzek::BuPrevClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  if (!Holds()) return;
  if (VsfRecord* k = editor::NextFreeSection(Current, false)) Current = k, ShowCrossSection(true);
}

void TFPoprzek::BuNextClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  if (!Holds()) return;
  if (VsfRecord* k = editor::NextFreeSection(Current, true)) Current = k, ShowCrossSection(true);
}

// Row and column are those of the table, so they count from 1 for points and values. With Report
// set, a refusal goes there and no message box is opened.
void TFPoprzek::StringGridSetEditText(int row, int column, const std::string& text) {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  if (!Holds()) return;
  const editor::ShapeOutcome out = editor::SetGridCell(Current, row, column, text);
  if (!out.refusal.empty()) {
    if (Report)
      Report(out.refusal);
    else
      plat::ShowMessage(out.refusal, "Nie wykonano", plat::AskIcon::Warning);
  }
  // A refused value goes back to what the record holds.
  ShowCrossSection(!out.refusal.empty());
}

// Changes bit 0 of word84 and leaves the definition id: 0x1280 becomes 0x1281 when locked. The
// points stay the same, so only the state of the controls is refreshed.
void TFPoprzek::ChBoLockClick() {
  if (filling_ || !Holds()) return;
  if (ChBoLock->isChecked())
    Current->word84 |= 1u;
  else
    Current->word84 &= ~1u;
  store::RepaintNeeded = true;
  ShowCrossSection(false);
}

// The common path of the shape buttons: op is applied to Current, or to a series of sections when
// ChBo25 is ticked. The refusal is shown last, so the window already displays the outcome behind
// the message.
void TFPoprzek::Run(const std::function<editor::ShapeOutcome(VsfRecord*)>& op) {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  if (!Holds()) return;
  std::string refusal;
  // The terrain does not change during a run: its triangles are searched by squares.
  Probe.IndexTriangles();
  // The run says which section the window stands on afterwards; ShowCrossSection tests it again
  // through Holds.
  Current = editor::RunOnSections(Current, ChBo25->isChecked(), op, &refusal);
  Probe.index.reset();
  ShowCrossSection(true);
  if (!refusal.empty()) {
    if (Report)
      Report(refusal);
    else
      plat::ShowMessage(refusal, "Nie wykonano", plat::AskIcon::Warning);
  }
}

// The lambda reads Probe through this, so it uses the triangle index that Run builds just before
// and drops after.
void TFPoprzek::Button25Click() {
  Run([this](VsfRecord* k) { return editor::ComputeProfile(k, editor::ProfileMode::Terrain, Probe); });
}

void TFPoprzek::BuBankClick() {
  Run([this](VsfRecord* k) { return editor::ComputeProfile(k, editor::ProfileMode::Bridgehead, Probe); });
}

// Needs only the section itself, hence no probe.
void TFPoprzek::BuFlatClick() {
  Run([](VsfRecord* k) { return editor::FlattenUnderStation(k); });
}

void TFPoprzek::BuZeroClick(bool left) {
  Run([left](VsfRecord* k) { return editor::ZeroSide(k, left); });
}

// Stores the new definition but does not compute the points; that waits for BuDefSet. The lock bit
// is carried over: 0x0F81 with id 0x1280 chosen becomes 0x1281.
void TFPoprzek::CoBoDefChange() {
  if (!Holds() || CoBoDef->currentIndex() < 0) return;
  Current->word84 = IdOfChoice(CoBoDef) | (Current->word84 & 1u);
  store::RepaintNeeded = true;
  ShowCrossSection(false);
}

void TFPoprzek::BuDefSetClick() {
  if (!Holds() || CoBoDef->currentIndex() < 0) return;
  // Here the lock bit is not carried over, unlike in CoBoDefChange: 0x1281 becomes 0x1280, and the
  // section is computed from its definition.
  Current->word84 = IdOfChoice(CoBoDef);
  Run([this](VsfRecord* k) { return editor::ComputeProfile(k, editor::ProfileMode::Definition, Probe); });
}

// Unticking draws nothing, so Redraw can clear the box without calling itself again.
void TFPoprzek::ChBoTerenClick() {
  if (ChBoTeren->isChecked()) Button1Click();
}

void TFPoprzek::Button1Click() {
  if (!filling_) Redraw();
}

// ---- the templates page ----

VsfRecord* TFPoprzek::ChosenSet() const {
  QListWidgetItem* item = LiBoZestaw->currentItem();
  VsfRecord* r = item ? RecordOfItem(item->data(Qt::UserRole)) : nullptr;
  // The address is looked up in the store before kind is read, because a record that is gone must
  // not be touched. The order of these tests matters.
  return r && Bin() && Bin()->IdOfAddress(r) != 0 && r->kind == editor::kKindTemplateSet ? r : nullptr;
}

// As ChosenSet, but the kind is not tested. Null means no variant is chosen or it is no longer in
// the store.
VsfRecord* TFPoprzek::ChosenVariant() const {
  QListWidgetItem* item = LiBoWariant->currentItem();
  VsfRecord* r = item ? RecordOfItem(item->data(Qt::UserRole)) : nullptr;
  return r && Bin() && Bin()->IdOfAddress(r) != 0 ? r : nullptr;
}

namespace {
// Given the list as parent, the item adds itself and belongs to the list, so nothing here deletes
// it.
void AddListLine(QListWidget* list, const editor::RecordLine& line) {
  auto* item = new QListWidgetItem(Q(line.text), list);
  item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(line.record)));
}
}  // namespace

void TFPoprzek::TabSheet2Show() {
  // A filled list is kept along with its choice. To read the sets again, the list must be cleared
  // first, as LoadTemplates does.
  if (LiBoZestaw->count() > 0) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  filling_ = true;
  for (const editor::RecordLine& line : editor::TemplateSets()) AddListLine(LiBoZestaw, line);
  filling_ = false;
}

// Shows the chosen set and refills its variants, so the choice of a variant is lost. BuSaveClick
// reads the same fields back; the methods that add variants call this to show the change.
void TFPoprzek::LiBoZestawClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  VsfRecord* set = ChosenSet();
  if (!set) return;
  const editor::SetView view = editor::ChooseSet(set);
  filling_ = true;
  LiBoWariant->clear();
  EdName->setText(Q(view.name));
  CoBoNext->clear();
  AddLines(CoBoNext, view.next);
  CoBoNext->setCurrentIndex(view.nextIndex);
  // The same pairs stand in BuSaveClick. Both tables must agree, or an option would be read from
  // one bit and saved to another.
  const std::pair<QCheckBox*, uint32_t> boxes[] = {
      {ChBoLewaWys, editor::kSetLeftHeightFixed}, {ChBoPrawaWys, editor::kSetRightHeightFixed},
      {ChBoLewyKoniec, editor::kSetLeftEndFixed}, {ChBoPrawyKoniec, editor::kSetRightEndFixed},
      {ChBoLewaInna, editor::kSetLeftFromOther},  {ChBoPrawaInna, editor::kSetRightFromOther}};
  for (auto [box, bit] : boxes) box->setChecked(view.options & bit);
  CoBoPath1->clear();
  CoBoPath2->clear();
  AddLines(CoBoPath1, view.other1);
  AddLines(CoBoPath2, view.other2);
  // An empty list gets -1, which IdOfChoice turns into 0 on saving.
  CoBoPath1->setCurrentIndex(view.other1.empty() ? -1 : 0);
  CoBoPath2->setCurrentIndex(view.other2.empty() ? -1 : 0);
  for (const editor::RecordLine& line : view.variants) AddListLine(LiBoWariant, line);
  BuDefDefAdd->setEnabled(view.defaultDefinitionEnabled);
  BuDefAdd->setEnabled(view.newVariantEnabled);
  filling_ = false;
}

void TFPoprzek::LiBoWariantClick() {
  // With nothing chosen, null is passed on and the cells are filled from the view that comes back.
  const editor::VariantView view = editor::ShowVariant(ChosenVariant());
  filling_ = true;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 7; ++c) {
      QTableWidgetItem* item = StGrProfil->item(r, c);
      if (!item) StGrProfil->setItem(r, c, item = new QTableWidgetItem());
      item->setText(Q(view.cells[size_t(r)][size_t(c)]));
      if (r == 0 || c == 0) item->setFlags(Qt::ItemIsEnabled);
    }
  EdHMax->setText(Q(view.limit));
  // The box has three entries, so a side outside them is brought to the nearest: 5 becomes 2 and
  // -1 becomes 0.
  CoBoProfilDla->setCurrentIndex(std::clamp(view.side, 0, 2));
  filling_ = false;
}

// Collects the fields into one SetEdit and leaves the checking to SaveSet. On a refusal it returns
// at once, so what the user typed stays in the fields for correction.
void TFPoprzek::BuSaveClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  VsfRecord* set = ChosenSet();
  if (!set) return;
  editor::SetEdit edit;
  edit.name = Text(EdName->text());
  const std::pair<QCheckBox*, uint32_t> boxes[] = {
      {ChBoLewaWys, editor::kSetLeftHeightFixed}, {ChBoPrawaWys, editor::kSetRightHeightFixed},
      {ChBoLewyKoniec, editor::kSetLeftEndFixed}, {ChBoPrawyKoniec, editor::kSetRightEndFixed},
      {ChBoLewaInna, editor::kSetLeftFromOther},  {ChBoPrawaInna, editor::kSetRightFromOther}};
  for (auto [box, bit] : boxes)
    if (box->isChecked()) edit.options |= bit;
  edit.other1 = IdOfChoice(CoBoPath1);
  edit.other2 = IdOfChoice(CoBoPath2);
  // May be null, and then no line of the variant list is rewritten below.
  edit.variant = ChosenVariant();
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 7; ++c)
      if (QTableWidgetItem* item = StGrProfil->item(r, c))
        edit.cells[size_t(r)][size_t(c)] = Text(item->text());
  edit.limit = Text(EdHMax->text());
  edit.side = CoBoProfilDla->currentIndex();
  std::string refusal;
  const std::string name = editor::SaveSet(set, edit, &refusal);
  if (!refusal.empty()) {
    plat::ShowMessage(refusal, "Nie zapisano", plat::AskIcon::Warning);
    return;
  }
  // SaveSet returns the name to show, so the field and the list line both take that and not the
  // typed text.
  EdName->setText(Q(name));
  LiBoZestaw->currentItem()->setText(Q(name));
  if (QListWidgetItem* item = LiBoWariant->currentItem(); item && edit.variant) {
    // The list line follows the side and the limit saved.
    const int row = LiBoWariant->currentRow();
    // The variant lines are read anew and matched by position, since the list was filled in the
    // same order. The size test covers a list that has become shorter: row 2 needs at least three
    // variants.
    const editor::SetView view = editor::ChooseSet(set);
    if (size_t(row) < view.variants.size()) item->setText(Q(view.variants[size_t(row)].text));
  }
  store::RepaintNeeded = true;
}

// The new line is added but not chosen, so the fields still show the set chosen before.
void TFPoprzek::BuNewAddClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  VsfRecord* set = editor::NewTemplateSet();
  AddListLine(LiBoZestaw, {store::GetObjectText(set), set});
}

void TFPoprzek::BuDefaultAddClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  // The existing sets must be listed first. If a new one were added to an empty list,
  // TabSheet2Show would take the list as filled and leave out the others.
  TabSheet2Show();
  const std::pair<const char*, bool> passes[] = {{"default", true}, {"default-e", false}};
  for (auto [name, ditches] : passes)
    if (VsfRecord* set = editor::AddDefaultVariants(nullptr, name, ditches)) {
      AddListLine(LiBoZestaw, {store::GetObjectText(set), set});
      // The choice moves under filling_, so the page is refilled once at the end and not for each
      // pass. When both sets are new, "default-e" is the one left chosen.
      filling_ = true;
      LiBoZestaw->setCurrentRow(LiBoZestaw->count() - 1);
      filling_ = false;
    }
  // When both sets existed already, the list keeps its choice.
  LiBoZestawClick();
}

void TFPoprzek::BuDefDefAddClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  VsfRecord* set = ChosenSet();
  // The default definitions go only into a set that lists no variants, so they are not mixed with
  // existing ones.
  if (!set || LiBoWariant->count() > 0) return;
  editor::AddDefaultVariants(set, "", true);
  LiBoZestawClick();
  // Comes after LiBoZestawClick, which sets this button from the view and would otherwise have the
  // last word.
  BuDefDefAdd->setEnabled(false);
}

void TFPoprzek::BuDefAddClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  VsfRecord* set = ChosenSet();
  if (!set) return;
  // The new variant gets the side now shown in CoBoProfilDla. The refill then lists it, and the
  // button stays off until the page is refilled for a chosen set.
  editor::AddVariant(set, CoBoProfilDla->currentIndex());
  LiBoZestawClick();
  BuDefAdd->setEnabled(false);
}

// Writes the continuation to the store at once, without waiting for BuSave.
void TFPoprzek::CoBoNextChange() {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  VsfRecord* set = ChosenSet();
  if (!set || CoBoNext->currentIndex() < 0) return;
  editor::SetContinuation(set, RecordOfItem(CoBoNext->currentData()));
}

// The entries depend on the section in Current, which may have changed since the last time, so
// they are read at each opening. Without a valid section the list stays empty.
void TFPoprzek::CoBoPath1DropDown(QComboBox* box) {
  store::CurrentStoreScope scope;
  store::CurrentStore = Bin();
  box->clear();
  if (Holds()) AddLines(box, editor::OtherGradelines(Current));
}
