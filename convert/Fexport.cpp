/*
 * Runs the export dialog: a target record in the store names the scenery file and holds its
 * options, layer ranges, cells and shift, and a SceneryExporter writes the file from them. Showing
 * the window rebuilds or refreshes the target list, and choosing a row loads that record into the
 * widgets; edits go straight back into the record. The chosen target is known three ways that must
 * agree: CurrentExportRecord, the Tag of EdExportTo and the current list row. ExportFilling is
 * raised while code fills widgets, so their change signals don't write back. Other tabs call
 * export hooks for other simulators and exchange direction lines through KIERUNK.CSV.
 */
#include "convert/Fexport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "convert/DirectionLines.h"
#include "convert/ExportTargets.h"
#include "convert/Exporter.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Screenfit.h"
#include "shell/Webservice.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Links.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "shell/Formbuild.h"

TFExport* FExport = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FExport as it was.
namespace {
// Exists for its initialiser: the registration runs during static initialisation, and the value
// itself is of no interest, hence the attribute.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FExport", [] { return MadeKeeping(FExport); });
}  // namespace

namespace {

using plat::QStringFromCp1250;
using store::VsfRecord;

// Texts in the store, the settings and the _cp literals are CP1250 bytes, while widgets hold
// Unicode. Q goes towards the widgets and S comes back, so each text crosses once in each
// direction. Literals without _cp must stay plain ASCII, which reads the same in both.
QString Q(std::string_view text) { return QStringFromCp1250(text); }
std::string S(const QString& text) { return plat::Cp1250FromQString(text); }

// A relative name: saving, reading and sending resolve it with ResolveUser at the moment of use,
// while the download passes it on as it stands.
constexpr const char* kExchangeFile = "KIERUNK.CSV";
// Number of a store-wide option, read with OptionValue. It is not a bit of the target record, so
// it must not be given to OptionBit.
constexpr int kRoundChainageOption = 0x10C;
constexpr std::string_view kCellFilterNote = "Eksport tylko obiektów komórek:"_cp;

// The store in use for the free record functions while a handler runs.
class StoreUse {
 public:
  // Members are built before the constructor body, so scope_ is in place before CurrentStore is
  // changed, and it is destroyed when the handler leaves, whichever return it takes. Name the
  // object: a nameless temporary would end at the semicolon.
  explicit StoreUse(store::BinManager* s) { store::CurrentStore = s; }

 private:
  store::CurrentStoreScope scope_;
};

// Gives 0 for a missing item, and also for an item without data, because an invalid QVariant
// converts to 0. Callers can therefore pass currentItem() of an empty list and test the record
// they get.
uint32_t ItemId(const QListWidgetItem* item) { return item ? item->data(Qt::UserRole).toUInt() : 0; }

}  // namespace

// Builds the pages first and connects most signals at the end, so initial texts and rows run no
// handlers. The option boxes are the exception: AddOption connects them at once, and setting their
// first state already calls MChBo. EdExportTo and its Tag must therefore exist before the options
// are added, since MChBo may read TargetTag().
TFExport::TFExport(QWidget* parent) : QDialog(parent) {
  setObjectName("FExport");
  TranslateWhenShown(this);
  setWindowTitle(Q("Parametry eksportowania scenerii"_cp));
  QWidget* body = ScrollingBody(this);
  auto* layout = new QVBoxLayout(body);

  // The settings source panel: shown as the simulator's users know it, without behaviour.
  auto* top = new QGroupBox(Q("Obowiązują ustawienia z"_cp), this);
  auto* topRow = new QHBoxLayout(top);
  topRow->addWidget(new QRadioButton(Q("pliku VARNOLET.INI"), top));
  topRow->addWidget(new QRadioButton(Q("pliku scenerii VSF"), top));
  topRow->addWidget(new QPushButton(Q("Zapisz"), top));
  topRow->addWidget(new QCheckBox(Q("Zapisuj od razu"), top));
  // Disabling the group box disables the buttons and boxes inside it as well, so none of these
  // unconnected controls can be used.
  top->setEnabled(false);
  SetGreyReason(top, "Nieczynne: wyboru, skąd brać ustawienia, ta wersja programu jeszcze nie ma."_cp);
  layout->addWidget(top);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1);
  // The result line of the last command: what it wrote, or why it wrote nothing.
  LaResult = new QLabel(this);
  LaResult->setObjectName("LaResult");
  LaResult->setWordWrap(true);
  LaResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(LaResult);
  // Creates one tab and stores it in the member passed by reference. The calls below fix the order
  // of the tabs, but the rest of the class compares tab widgets and not indexes, so the order can
  // change freely.
  auto page = [this](QWidget*& tab, const char* name, std::string_view caption) {
    tab = new QWidget(PageControl1);
    tab->setObjectName(name);
    PageControl1->addTab(tab, Q(caption));
  };
  page(TaShVK45, "TaShVK45", "Torvida VK45-424");
  page(TaShATS, "TaShATS", "ATS2009");
  page(TaShMM2, "TaShMM2", "Midtown Madness 2");
  page(TaShVBus, "TaShVBus", "Virtual Bus");
  page(TaShBVE, "TaShBVE", "BVE");
  page(TaShServer, "TaShServer", "Varnolet");
  page(TabSheet1, "TabSheet1", "TD2");

  // ---- the scenery export ----
  auto* vk = new QGridLayout(TaShVK45);
  auto* files = new QVBoxLayout;
  ChLiBoFiles = new QListWidget(TaShVK45);
  ChLiBoFiles->setObjectName("ChLiBoFiles");
  files->addWidget(ChLiBoFiles);
  auto* fileButtons = new QHBoxLayout;
  CoBoPliki = new QComboBox(TaShVK45);
  CoBoPliki->setObjectName("CoBoPliki");
  // Index 0 has to stay the "everything" entry: CoBoPlikiChange ticks targets for index 0 and
  // clears them for the other one, and FormShow returns the box to 0 after rebuilding the list.
  CoBoPliki->addItem(Q("[Wszystko]"));
  CoBoPliki->addItem(Q("[Nic]"));
  BuAdd = new QPushButton("+", TaShVK45);
  BuAdd->setObjectName("BuAdd");
  BuAdd->setToolTip(Q("Dodaj plik eksportu o nazwie z pola „Eksport do”."_cp));
  fileButtons->addWidget(CoBoPliki);
  fileButtons->addWidget(BuAdd);
  files->addLayout(fileButtons);
  vk->addLayout(files, 0, 0, 2, 1);

  auto* names = new QGridLayout;
  names->addWidget(new QLabel(Q("Eksport do:"_cp)), 0, 0);
  EdExportTo = new QLineEdit(TaShVK45);
  EdExportTo->setObjectName("EdExportTo");
  // Id of the record this name belongs to, reached through TargetTag() and SetTargetTag(). 0 means
  // that no target has been made or chosen yet.
  EdExportTo->setProperty("Tag", 0u);
  names->addWidget(EdExportTo, 0, 1, 1, 3);
  names->addWidget(new QLabel(Q("Dołącz:"_cp)), 1, 0);
  EdExportAdd = new QLineEdit(Q("scenery\\EXPORT.INC"), TaShVK45);
  EdExportAdd->setObjectName("EdExportAdd");
  names->addWidget(EdExportAdd, 1, 1, 1, 3);
  names->addWidget(new QLabel(Q("Przesuń X (Z->W) [km]"_cp)), 2, 0);
  EdDX = new QLineEdit("0", TaShVK45);
  EdDX->setObjectName("EdDX");
  names->addWidget(EdDX, 2, 1);
  names->addWidget(new QLabel(Q("Przesuń Y (Pd->Pn) [km]"_cp)), 2, 2);
  EdDY = new QLineEdit("0", TaShVK45);
  EdDY->setObjectName("EdDY");
  names->addWidget(EdDY, 2, 3);
  vk->addLayout(names, 0, 1);

  auto* box = new QGroupBox(Q("Opcje"_cp), TaShVK45);
  auto* grid = new QGridLayout(box);
  // The code becomes the Tag of the box and addresses a bit in the target's range words. Shifted
  // right by four it gives the group: 26 >> 4 is 1 and 113 >> 4 is 7, which is how a box finds its
  // row in the two range lists.
  struct Row {
    int code;
    const char* name;
    std::string_view caption;
    bool checked;
  };
  // The codes tie three places together: the bits kept in the target, the exporter flags in
  // kExportOptionCodes, and BuExportSCNClick, which looks for code 2 by number. The last column is
  // what a new target receives if no other target was loaded and no box was changed before.
  const Row rows[] = {
      {1, "ChBoFirstInit", "Dodaj pogodę, FirstInit i pojazdy"_cp, true},
      {2, "ChBoCell", "Dodaj kody komórek"_cp, true},
      {3, "ChBoEnds", "Kozły na Point2"_cp, false},
      {4, "ChBoDekle", "Dekle do peronów"_cp, true},
      {5, "MChBoPodsyp", "Podsypki torów"_cp, true},
      {6, "MChBoZwrot", "Podsypki zwrotnic"_cp, true},
      {7, "ChBoOgranicz", "Ograniczenie prędkości na łukach"_cp, true},
      {8, "MChBoPost", "Słupy trakcyjne"_cp, true},
      {9, "MChBoVis", "Wszystkie tory jako widoczne"_cp, false},
      {19, "MChBoTri", "Trójkąty terenu"_cp, true},
      {21, "MChBoDrogi", "Drogi bez niwelet"_cp, true},
      {22, "MChBoRzeki", "Rzeki bez niwelet"_cp, true},
      {24, "MChBoTra", "Przewody trakcyjne"_cp, true},
      {25, "MChBoSign", "Semafory i znaki"_cp, true},
      {26, "MChBoDecor", "Budowle przytorowe"_cp, true},
      {113, "MChBoPath", "Trójkąty przekroju poprz."_cp, true},
      {114, "MChBoHekt", "Słupki hektometrowe"_cp, true},
      {115, "MChBoStitch", "Szycia niwelet"_cp, true},
      {121, "MChBoWall", "Ściany lasu i płoty"_cp, true},
  };
  int n = 0;
  for (const Row& row : rows) {
    // Fills the grid downwards, ten boxes to a column: n = 12 lands in row 2 of column 1. Rows 10
    // and 11 are used by the separate boxes below, so the division by ten keeps the two sets
    // apart.
    AddOption(grid, row.code, row.name, row.caption, n % 10, n / 10)->setChecked(row.checked);
    ++n;
  }
  // This box, ChBoKmRound and ChBoGroup stay out of OptionBoxes: they are handed to the exporter
  // directly and are not copied into a new target by ApplyBoxesTo.
  ChBoPopr = new QCheckBox(Q("Poprawianie tekstur szyny"_cp), box);
  ChBoPopr->setObjectName("ChBoPopr");
  ChBoPopr->setToolTip(Q("Ustawianie tekstury szyn i podsypek tam, gdzie brakuje."_cp));
  grid->addWidget(ChBoPopr, 10, 0);
  ChBoKmRound = new QCheckBox(Q("Zaokrąglaj kilometraż"_cp), box);
  ChBoKmRound->setObjectName("ChBoKmRound");
  grid->addWidget(ChBoKmRound, 10, 1);
  ChBoGroup = new QCheckBox(Q("Tylko dodane do grupy"_cp), box);
  ChBoGroup->setObjectName("ChBoGroup");
  // Tag 0 tells MChBo that there is no bit to store. Toggling this box still makes sure a target
  // exists and refreshes the range lists, but the choice itself is read when the export starts.
  ChBoGroup->setProperty("Tag", 0);
  grid->addWidget(ChBoGroup, 11, 0);
  // An indicator and not a switch: it is disabled for the user, and the code sets it whenever the
  // first cell of the target's filter is loaded, ticked or typed.
  ChBoOnly = new QCheckBox(Q("Tylko wybrana komórka"_cp), box);
  ChBoOnly->setObjectName("ChBoOnly");
  ChBoOnly->setProperty("Tag", 0);
  ChBoOnly->setEnabled(false);
  SetGreyReason(ChBoOnly, "Zaznacza się samo, gdy eksport obejmuje jedną wybraną komórkę."_cp);
  grid->addWidget(ChBoOnly, 11, 1);
  vk->addWidget(box, 1, 1);

  auto* ranges = new QGroupBox(Q("Zakres warstw i komórek"_cp), TaShVK45);
  auto* rangeRow = new QGridLayout(ranges);
  ChLiBoZakres1 = new QListWidget(ranges);
  ChLiBoZakres1->setObjectName("ChLiBoZakres1");
  // Row g stands for range word g in ShowGroupStates and ChLiBoZakres1Click, so the order of these
  // items carries meaning and must follow the order of the words.
  for (std::string_view item : convert::GroupItems()) {
    auto* it = new QListWidgetItem(Q(item), ChLiBoZakres1);
    // The state only shows the group's word; the bits are changed in the second list.
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    it->setCheckState(Qt::Unchecked);
  }
  ChLiBoZakres2 = new QListWidget(ranges);
  ChLiBoZakres2->setObjectName("ChLiBoZakres2");
  // The group whose bits the second list shows. -1 matches no group, so the first call of
  // ChLiBoZakres1Click finds a difference and builds the list.
  ChLiBoZakres2->setProperty("Tag", -1);
  ChLiBoCells = new QListWidget(ranges);
  ChLiBoCells->setObjectName("ChLiBoCells");
  MaEdCellId = new QLineEdit(ranges);
  MaEdCellId->setObjectName("MaEdCellId");
  MaEdCellId->setMaxLength(3);
  MaEdCellId->setProperty("Tag", 0);
  MaEdCellId->setToolTip(Q("Kod komórki: eksport tylko obiektów tej komórki (puste: wszystkie)."_cp));
  LaCells = new QLabel(ranges);
  LaCells->setObjectName("LaCells");
  LaCells->setWordWrap(true);
  rangeRow->addWidget(ChLiBoZakres1, 0, 0, 3, 1);
  rangeRow->addWidget(ChLiBoZakres2, 0, 1, 3, 1);
  rangeRow->addWidget(new QLabel(Q("Kod komórki:"_cp)), 0, 2);
  rangeRow->addWidget(MaEdCellId, 0, 3);
  rangeRow->addWidget(ChLiBoCells, 1, 2, 1, 2);
  rangeRow->addWidget(LaCells, 2, 2, 1, 2);
  vk->addWidget(ranges, 2, 0, 1, 2);

  auto* buttons = new QHBoxLayout;
  Button20 = new QPushButton(Q("Generuj zamykanie semaforów dla całej scenerii"_cp), TaShVK45);
  Button20->setObjectName("Button20");
  buttons->addWidget(Button20);
  buttons->addStretch();
  buttons->addWidget(new QLabel(Q("Po zakończeniu eksportowania okno się zamknie."_cp)));
  BuExportSCN = new QPushButton("v1", TaShVK45);
  BuExportSCN->setObjectName("BuExportSCN");
  BuExportSCN->setToolTip(Q("Eksport scenerii do pliku z pola „Eksport do” (scenery\\EXPORT.SCN, gdy plik VSF nie nazywa celu)."_cp));
  BuExportSCNv2 = new QPushButton(Q("Eksport v2 z przesunieciem"), TaShVK45);
  BuExportSCNv2->setObjectName("BuExportSCNv2");
  BuExportSCNv2->setToolTip(Q("Eksport z przesunięciem o wektor"_cp));
  buttons->addWidget(BuExportSCN);
  buttons->addWidget(BuExportSCNv2);
  vk->addLayout(buttons, 3, 0, 1, 2);

  // ---- ATS and MM2 ----
  auto folderRow = [](QWidget* tab, QLineEdit*& edit, const char* editName, QPushButton*& choose,
                      const char* chooseName) {
    auto* l = new QGridLayout(tab);
    l->addWidget(new QLabel(Q("Katalog eksportowania:")), 0, 0);
    edit = new QLineEdit(tab);
    edit->setObjectName(editName);
    l->addWidget(edit, 0, 1);
    choose = new QPushButton(Q("Wybierz"), tab);
    choose->setObjectName(chooseName);
    l->addWidget(choose, 0, 2);
    return l;
  };
  QGridLayout* ats = folderRow(TaShATS, AEdPath, "AEdPath", Button1, "Button1");
  BuATS = new QPushButton(Q("Eksport do ATS 2009"), TaShATS);
  BuATS->setObjectName("BuATS");
  BuATSNG = new QPushButton(Q("Eksport do ATS NG"), TaShATS);
  BuATSNG->setObjectName("BuATSNG");
  ats->addWidget(BuATS, 1, 1);
  ats->addWidget(BuATSNG, 2, 1);
  ats->setRowStretch(3, 1);
  QGridLayout* mm2 = folderRow(TaShMM2, MM2EdPath, "MM2EdPath", Button8, "Button8");
  Button7 = new QPushButton(Q("Utwórz PSDL"_cp), TaShMM2);
  Button7->setObjectName("Button7");
  mm2->addWidget(Button7, 1, 1);
  mm2->setRowStretch(2, 1);
  {
    auto* l = new QVBoxLayout(TaShBVE);
    l->addWidget(new QLabel(Q("Ten eksport nie jest jeszcze dostępny."_cp), TaShBVE));
    l->addStretch();
  }
  {
    auto* l = new QVBoxLayout(TaShVBus);
    auto button = [&](QPushButton*& b, const char* name, std::string_view caption) {
      b = new QPushButton(Q(caption), TaShVBus);
      b->setObjectName(name);
      l->addWidget(b);
    };
    button(BuMS1, "BuMS1", "Eksport latarnii do MS1");
    button(BuMS2, "BuMS2", "Eksport MS2 dla vJezdnie");
    SetHint(BuMS2, "Eksportowany jest kwadrat 4km×4km, zawierający zaznaczony odcinek."_cp);
    button(BuExportUTR, "BuExportUTR", "Eksport UTR");
    l->addStretch();
  }
  // TD2 shows the scenery targets themselves: the list shares the file list's items and choice,
  // so a tick or a choice here is the same tick or choice there.
  auto* td2 = new QVBoxLayout(TabSheet1);
  CheckListBox2 = new QListView(TabSheet1);
  CheckListBox2->setObjectName("CheckListBox2");
  CheckListBox2->setModel(ChLiBoFiles->model());
  // Must follow setModel, which gives the view a selection model of its own; sharing works because
  // both views now use the same item model. ChLiBoFiles remains the owner of both.
  CheckListBox2->setSelectionModel(ChLiBoFiles->selectionModel());
  td2->addWidget(CheckListBox2);
  Edit2 = new QLineEdit(TabSheet1);
  Edit2->setObjectName("Edit2");
  td2->addWidget(Edit2);
  td2->addWidget(new QLabel(Q("Ten eksport nie jest jeszcze dostępny."_cp), TabSheet1));

  // ---- direction lines ----
  auto* server = new QGridLayout(TaShServer);
  server->addWidget(new QLabel(Q("Lista linii kierunkowych:"_cp)), 0, 0);
  LiBoGuide = new QListWidget(TaShServer);
  LiBoGuide->setObjectName("LiBoGuide");
  // With sorting on, a row number says nothing about the order in which lines were found. Lines
  // are therefore recognised by the record id stored in each item.
  LiBoGuide->setSortingEnabled(true);
  server->addWidget(LiBoGuide, 1, 0, 8, 1);
  auto button = [this](QPushButton*& b, const char* name, std::string_view caption) {
    b = new QPushButton(Q(caption), TaShServer);
    b->setObjectName(name);
    return b;
  };
  server->addWidget(button(Button2, "Button2", "Wyszukaj linie kierunkowe"_cp), 1, 1);
  ChBoAll = new QCheckBox(Q("Również krótkie, normalnie pomijane"_cp), TaShServer);
  ChBoAll->setObjectName("ChBoAll");
  server->addWidget(ChBoAll, 2, 1);
  server->addWidget(button(Button3, "Button3", "Zapisz do pliku KIERUNK.CSV"), 3, 1);
  server->addWidget(button(Button4, "Button4", "Wczytaj z pliku KIERUNK.CSV"), 4, 1);
  Button4->setToolTip(Q("Importowanie ma zasięg 8km od środka scenerii albo zaznaczonej linii."_cp));
  server->addWidget(button(Button6, "Button6", "Pobierz KIERUNK.CSV z serwera"), 5, 1);
  server->addWidget(button(Button5, "Button5", "Wyślij KIERUNK.CSV na serwer"_cp), 6, 1);
  auto* cellRow = new QHBoxLayout;
  RaEdCell = new QLineEdit("AAA", TaShServer);
  RaEdCell->setObjectName("RaEdCell");
  RaEdCell->setMaxLength(3);
  cellRow->addWidget(RaEdCell);
  cellRow->addWidget(button(RaBuCellSave, "RaBuCellSave", "Zapisz komórkę do pliku KIERUNK.CSV"_cp));
  // The field starts with AAA, which RaEdCellChange counts as no choice. That handler isn't
  // connected yet when the text is set, so the button has to be disabled here by hand.
  RaBuCellSave->setEnabled(false);
  SetGreyReason(RaBuCellSave, "Czynne po wpisaniu obok trzyliterowego kodu komórki (innego niż AAA)."_cp);
  RaBuCellSave->setProperty("Tag", 0);
  server->addLayout(cellRow, 7, 1);
  server->addWidget(button(Button9, "Button9", "Zapisz tekstury i wpisy INC do DODATKI.ADD"), 8, 1);
  Button9->setToolTip(Q("Plik DODATKI.ADD może być doklejony do dowolnego pliku VSF"_cp));
  Memo1 = new QPlainTextEdit(TaShServer);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setPlainText(
      Q("Linia kierunkowa jest rozpoznawana po kodzie kwadratu kilometrowego jej początku i kącie "
        "zaokrąglonym do jednego miejsca po przecinku. Wczytywane są linie, których kwadrat leży w "
        "promieniu 8 km od środka scenerii albo od zaznaczonej linii."_cp));
  server->addWidget(Memo1, 9, 0, 1, 2);

  // currentRowChanged also fires when code moves the row. Places that only want to move it raise
  // ExportFilling first, and places such as BuAddClick leave it down so that the new target gets
  // loaded.
  connect(ChLiBoFiles, &QListWidget::currentRowChanged, this, [this] { ChLiBoFilesClick(); });
  connect(ChLiBoFiles, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // The tick is kept in the target, so the list opens ticked the same way next time.
    if (ExportFilling || !ExportStore) return;
    StoreUse use(ExportStore);
    // Bit 0 of the word is replaced and the other bits are kept. The signal also comes when an
    // item's text changes, for instance while a target is being renamed; then the same tick is
    // simply stored again.
    VsfRecord* r = store::RecordById(ItemId(item));
    if (r && r->kind == store::kKindSceneryName)
      r->SetU32At(convert::kTargetTickOffset, (r->U32At(convert::kTargetTickOffset) & ~1u) |
                                                  (item->checkState() == Qt::Checked ? 1u : 0u));
  });
  // activated comes from the user's choice and not from setCurrentIndex, so FormShow can reset the
  // box without ticking every target.
  connect(CoBoPliki, &QComboBox::activated, this, [this] { CoBoPlikiChange(); });
  connect(BuAdd, &QPushButton::clicked, this, [this] { BuAddClick(); });
  // textEdited reports typing and not setText, so loading a target into the fields does not count
  // as an edit. The mirror to Edit2 below uses textChanged instead, because it has to follow both.
  connect(EdExportTo, &QLineEdit::textEdited, this, [this] { EdExportToChange(); });
  connect(EdDX, &QLineEdit::textEdited, this, [this] { EdExportToChange(); });
  // Edit2 is EdExportTo on the TD2 tab: each shows what the other holds.
  connect(EdExportTo, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (Edit2->text() != text) Edit2->setText(text);
  });
  // setText emits no textEdited, so EdExportToChange is called by hand. The textChanged that
  // setText does emit finds Edit2 already holding the same text and stops there, which keeps the
  // two fields from calling each other in circles.
  connect(Edit2, &QLineEdit::textEdited, this, [this](const QString& text) {
    EdExportTo->setText(text);
    EdExportToChange();
  });
  connect(EdDY, &QLineEdit::textEdited, this, [this] { EdExportToChange(); });
  connect(MaEdCellId, &QLineEdit::textEdited, this, [this] { MaEdCellIdChange(); });
  connect(ChLiBoCells, &QListWidget::itemChanged, this, [this] { ChLiBoCellsClickCheck(); });
  connect(ChLiBoZakres1, &QListWidget::currentRowChanged, this, [this] { ChLiBoZakres1Click(); });
  connect(ChLiBoZakres2, &QListWidget::itemChanged, this, [this] { ChLiBoZakres2ClickCheck(); });
  connect(ChBoGroup, &QCheckBox::toggled, this, [this] { MChBo(ChBoGroup); });
  connect(BuExportSCN, &QPushButton::clicked, this, [this] { BuExportSCNClick(); });
  connect(BuExportSCNv2, &QPushButton::clicked, this, [this] { BuExportSCNv2Click(); });
  connect(Button20, &QPushButton::clicked, this, [this] { Button20Click(); });
  // The folder fields are read again from the settings each time their tab comes up, including
  // when FormShow selects the tab.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TaShATS) TaShATSShow();
    if (PageControl1->currentWidget() == TaShMM2) TaShMM2Show();
  });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
  connect(Button8, &QPushButton::clicked, this, [this] { Button1Click(Button8); });
  connect(BuATS, &QPushButton::clicked, this, [this] { BuATSClick(); });
  connect(BuATSNG, &QPushButton::clicked, this, [this] { BuATSNGClick(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(BuMS1, &QPushButton::clicked, this, [this] { BuMS1Click(); });
  connect(BuMS2, &QPushButton::clicked, this, [this] { BuMS2Click(); });
  connect(BuExportUTR, &QPushButton::clicked, this, [this] { BuExportUTRClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
  connect(RaEdCell, &QLineEdit::textChanged, this, [this] { RaEdCellChange(); });
  connect(RaBuCellSave, &QPushButton::clicked, this, [this] { RaBuCellSaveClick(); });
  // As large as the pages need, as far as the screen allows; beyond that they scroll.
  FitWindowToScreen(this, body->sizeHint() + QSize(24, 24));
  // Enter in a field presses no button (Qt would press the first one).
  launcher_form::NoButtonOnEnter(this);
}

// Makes a box whose Tag is its option code and enters it in OptionBoxes, the list used for
// loading, storing and exporting options. The signal is connected before the caller sets the first
// state, so MChBo has to cope with being called while the window is still being built.
QCheckBox* TFExport::AddOption(QGridLayout* grid, int code, const char* name, std::string_view caption,
                               int row, int column) {
  auto* box = new QCheckBox(Q(caption), grid->parentWidget());
  box->setObjectName(name);
  box->setProperty("Tag", code);
  grid->addWidget(box, row, column);
  OptionBoxes.push_back(box);
  connect(box, &QCheckBox::toggled, this, [this, box] { MChBo(box); });
  return box;
}

// The hooks are looked at before FormShow fills the form. Qt also sends a show event when a
// minimised window is restored, so both steps must bear being repeated without a close in between.
void TFExport::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowForeignExports();
  FormShow();
}

// Enables a button if its hook holds a function. This is done at each showing and not in the
// constructor, so hooks set after the window was built still count.
void TFExport::ShowForeignExports() {
  const convert::ForeignExports& hooks = convert::ForeignExportHooks();
  const QString notYet = Q("Ten eksport nie jest jeszcze dostępny w tej wersji programu."_cp);
  auto show = [&](QPushButton* button, bool built, const QString& hint) {
    button->setEnabled(built);
    button->setToolTip(built ? hint : notYet);
  };
  show(BuATS, bool(hooks.ats2009), QString());
  show(BuATSNG, bool(hooks.atsRtm), QString());
  show(Button7, bool(hooks.mm2Psdl), QString());
  show(BuMS1, bool(hooks.vbusLamps), QString());
  // The tooltip itself may hold the "not yet available" text from an earlier showing, so the real
  // hint is taken from the property.
  show(BuMS2, bool(hooks.vbusRoads), BuMS2->property("plainHint").toString());
  show(BuExportUTR, bool(hooks.utr), QString());
}

void TFExport::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

// ---- targets ----

uint32_t TFExport::TargetTag() const { return EdExportTo->property("Tag").toUInt(); }
void TFExport::SetTargetTag(uint32_t id) { EdExportTo->setProperty("Tag", id); }

// An id can outlive its record, so the record is looked up again on each call and has to be a
// scenery name with a count of 1. Ids below 128 count as no target. FormShow uses a null answer to
// a large id as the sign that the target is gone.
VsfRecord* TFExport::TagTarget() const {
  if (!ExportStore || TargetTag() < 128) return nullptr;
  VsfRecord* r = ExportStore->RecordAt(TargetTag());
  return r && r->count == 1 && r->kind == store::kKindSceneryName ? r : nullptr;
}

// Returns the coordinate system name without padding. It goes into KIERUNK.CSV, is given to the
// reader of that file and forms the name of the cell map file, so stray characters at its end
// would matter in all three.
std::string TFExport::SystemName() const {
  StoreUse use(ExportStore);
  std::string s = store::CoordinateSystemName();
  // Cuts at the first zero byte; find gives npos when there is none, and the minimum then keeps
  // the whole length. Trailing spaces go next: "AB", two spaces, a zero and leftovers become "AB".
  // The order matters, since spaces before the zero are at the end only after the cut.
  s.resize(std::min(s.size(), s.find('\0')));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The id and the tick are set before the item joins the list, so the item is complete as soon as
// views and handlers can see it.
QListWidgetItem* TFExport::AddFileItem(VsfRecord* r) {
  StoreUse use(ExportStore);
  auto* item = new QListWidgetItem(Q(store::GetObjectName(r)));
  item->setData(Qt::UserRole, store::IdOfRecord(r));
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(r->U32At(convert::kTargetTickOffset) & 1 ? Qt::Checked : Qt::Unchecked);
  // The old value is kept and put back because FormShow calls this with the flag already raised.
  // Ending with a plain false would let the handlers run in the middle of its filling.
  const bool filling = ExportFilling;
  ExportFilling = true;
  ChLiBoFiles->addItem(item);
  ExportFilling = filling;
  return item;
}

void TFExport::ApplyBoxesTo(VsfRecord* r) {
  // What the boxes show is what the new target keeps, so the form never shows other options
  // than the ones exported.
  for (QCheckBox* box : OptionBoxes) convert::SetOptionBit(r, box->property("Tag").toInt(), box->isChecked());
}

// Makes a record from the name field and the option boxes and sets the Tag to it, but does not
// list it: the caller has to call AddFileItem. Null means no store or a refused name, without a
// message, so BuAddClick checks the name itself beforehand to have a reason to show.
VsfRecord* TFExport::CreateTarget(bool ticked) {
  const std::string name = S(EdExportTo->text());
  if (!ExportStore || !convert::CheckTargetName(name).empty()) return nullptr;
  VsfRecord* r = convert::NewExportTarget(*ExportStore, name);
  ApplyBoxesTo(r);
  if (ticked) r->SetU32At(convert::kTargetTickOffset, 1);
  StoreUse use(ExportStore);
  SetTargetTag(store::IdOfRecord(r));
  return r;
}

// Lets the user set options, cells or a shift before any target exists: the first such change
// makes the record from the name in the field. An existing target is returned untouched. Null
// means the name cannot be used yet, and the callers then give up their change.
VsfRecord* TFExport::EnsureTarget() {
  if (VsfRecord* r = TagTarget()) return r;
  VsfRecord* target = CreateTarget(false);
  if (!target) return nullptr;
  // The new target is listed and chosen, so the export and the lists work on it.
  QListWidgetItem* item = AddFileItem(target);
  // Selecting the item would otherwise run ChLiBoFilesClick, which reloads the fields from the new
  // record while the user is still editing them. The parts needed from it, the current record and
  // the range lists, are done by hand below.
  const bool filling = ExportFilling;
  ExportFilling = true;
  ChLiBoFiles->setCurrentItem(item);
  ExportFilling = filling;
  CurrentExportRecord = target;
  ShowGroupStates(false);
  ShowGroupBits();
  return target;
}

// Brings the form in line with the store in four steps: forget targets of an earlier store, open
// the tab named by the settings, rebuild the list if no valid target is left, and load the chosen
// target. If the store has none, a name is proposed and no record is made until the user changes
// something or exports.
void TFExport::FormShow() {
  if (!ExportStore) return;
  StoreUse use(ExportStore);
  ExportFilling = true;
  // A store that was created or loaded since the last showing holds other targets.
  if (ExportStore->changeWord & 1) {
    // Clearing bit 0 uses up the notice, so the list is thrown away once for a new store and not
    // at each showing. The other bits are left as they are.
    ExportStore->changeWord &= ~1u;
    SetTargetTag(0);
    EdExportTo->clear();
    ChLiBoFiles->clear();
  }
  // The chosen target is found again below; until then nothing may read the old one.
  CurrentExportRecord = nullptr;
  ExportFilling = false;
  const std::string purpose = IniText("VARNOLET", "purpose", "");
  if (purpose == "vk45") {
    PageControl1->setCurrentWidget(TaShVK45);
    // setCurrentRow emits nothing if the row is already 0, so in that case the handler is called
    // directly.
    if (ChLiBoZakres1->currentRow() != 0)
      ChLiBoZakres1->setCurrentRow(0);  // runs ChLiBoZakres1Click
    else
      ChLiBoZakres1Click();
  } else if (purpose == "ats") {
    PageControl1->setCurrentWidget(TaShATS);
  } else if (purpose == "mm2") {
    PageControl1->setCurrentWidget(TaShMM2);
  } else if (purpose == "vbus") {
    PageControl1->setCurrentWidget(TaShVBus);
  } else if (purpose == "bve") {
    PageControl1->setCurrentWidget(TaShBVE);
  }
  // From here the list is emptied, filled and given a current row. ChLiBoFilesClick must not run
  // on these steps, as it would load records while the list is half built.
  ExportFilling = true;
  // A target remembered from the last showing keeps its place if its record is still there, and
  // only its name is read again. Otherwise the Tag falls to 0, which makes the next block build
  // the list anew.
  if (TargetTag() >= 128) {
    if (VsfRecord* r = TagTarget()) {
      EdExportTo->setText(Q(store::GetObjectName(r)));
    } else {
      SetTargetTag(0);
      ChLiBoFiles->clear();
    }
  }
  if (TargetTag() == 0 || EdExportTo->text().isEmpty()) {
    ChLiBoFiles->clear();
    for (VsfRecord* r : convert::ExportTargets(*ExportStore)) {
      if (store::ReadNameText(r).empty()) {
        // A target without a name cannot be exported to.
        store::DeleteRecord(r);
        continue;
      }
      // The first target with a name becomes the chosen one. It is also the first item added, so
      // the row 0 selected below and the Tag point to the same record.
      if (TargetTag() == 0) {
        SetTargetTag(store::IdOfRecord(r));
        EdExportTo->setText(Q(store::GetObjectName(r)));
      }
      AddFileItem(r);
    }
    CoBoPliki->setCurrentIndex(0);
  }
  if (ChLiBoFiles->count() > 0 &&
      (ChLiBoFiles->currentRow() < 0 || ChLiBoFiles->currentRow() >= ChLiBoFiles->count()))
    ChLiBoFiles->setCurrentRow(0);
  // The flag is lowered before the call, because ChLiBoFilesClick returns at once while it is
  // raised.
  if (TargetTag() >= 128 && !EdExportTo->text().isEmpty()) {
    ExportFilling = false;
    ChLiBoFilesClick();
    return;
  }
  // With no target to load, the name comes from the VSF file. ChLiBoFilesClick then finds no
  // record and shows empty ranges without touching the proposed name.
  SetTargetTag(0);
  EdExportTo->setText(Q(convert::ProposedTargetName(ExportVsfName)));
  ExportFilling = false;
  ChLiBoFilesClick();
}

void TFExport::FormClose() { LiBoGuide->clear(); }

// Loads the current list item into the form and makes it the target that the other handlers
// change. The item's id is looked up in the store and has to be a scenery name record; if not, the
// ranges and cells are drawn for no target and the name field is left alone.
void TFExport::ChLiBoFilesClick() {
  if (ExportFilling || !ExportStore) return;
  StoreUse use(ExportStore);
  // Cleared first, so the early return below leaves no earlier target behind for later edits to
  // write into.
  CurrentExportRecord = nullptr;
  VsfRecord* r = store::RecordById(ItemId(ChLiBoFiles->currentItem()));
  if (!r || !store::IsNameRecord(r) || r->kind != store::kKindSceneryName) {
    ShowGroupStates(false);
    ShowGroupBits();
    ShowCells();
    return;
  }
  CurrentExportRecord = r;
  SetTargetTag(store::IdOfRecord(r));
  ExportFilling = true;
  if (EdExportTo->text().isEmpty()) {
    EdExportTo->setText(Q("scenery\\EXPORT.SCN"));
  } else {
    ChBoKmRound->setChecked(store::OptionValue(kRoundChainageOption, 0) != 0);
    EdExportTo->setText(Q(store::GetObjectName(r)));
    for (QCheckBox* box : OptionBoxes) box->setChecked(convert::OptionBit(r, box->property("Tag").toInt()));
    // The shift is one signed byte in kilometres: 0xFE has to appear as -2, and without the int8_t
    // cast it would show as 254.
    EdDX->setText(QString::number(int(int8_t(r->Bytes()[convert::kTargetShiftEast]))));
    EdDY->setText(QString::number(int(int8_t(r->Bytes()[convert::kTargetShiftNorth]))));
    const std::vector<int> cells = convert::TargetCells(r);
    // A target can hold several cells but this field shows one code, so it takes the first; the
    // full choice is in the cell list.
    const int id = cells.empty() ? 0 : cells.front();
    MaEdCellId->setProperty("Tag", id);
    MaEdCellId->setText(id > 0 ? Q(store::CellCodeFromId(id)) : QString());
    ChBoOnly->setChecked(id > 0);
  }
  ShowCells();
  ShowGroupStates(true);
  // Sets a first row when none was chosen. ChLiBoZakres1Click does not test ExportFilling, so it
  // still fills the bit list although the flag is raised here.
  if (ChLiBoZakres1->currentRow() < 0) ChLiBoZakres1->setCurrentRow(4);
  ShowGroupBits();
  EdExportAdd->setText(Q("scenery\\EXPORT.INC"));
  ExportFilling = false;
}

// Redraws the summary tick of each group from its range word: state 0 is unticked, 1 is ticked,
// any other is half ticked. Without a target all groups show as unticked.
void TFExport::ShowGroupStates(bool loading) {
  const bool filling = ExportFilling;
  ExportFilling = true;
  for (int g = 0; g < 16 && g < ChLiBoZakres1->count(); ++g) {
    const int state =
        CurrentExportRecord ? convert::GroupState(convert::RangeWord(CurrentExportRecord, g), g, loading) : 0;
    ChLiBoZakres1->item(g)->setCheckState(state == 0   ? Qt::Unchecked
                                          : state == 1 ? Qt::Checked
                                                       : Qt::PartiallyChecked);
  }
  ExportFilling = filling;
}

// Shows the range word of the group in the second list, with row b for bit b: the word 0x0005
// ticks rows 0 and 2. The group comes from the list's Tag, so ChLiBoZakres1Click must set it
// before calling this.
void TFExport::ShowGroupBits() {
  const int group = ChLiBoZakres2->property("Tag").toInt();
  const bool filling = ExportFilling;
  // setCheckState and setFlags both emit itemChanged. Without the flag, ChLiBoZakres2ClickCheck
  // would run after the first row and write a word back from rows that are still old.
  ExportFilling = true;
  const uint16_t word = convert::RangeWord(CurrentExportRecord, group);
  for (int b = 0; b < ChLiBoZakres2->count(); ++b) {
    ChLiBoZakres2->item(b)->setCheckState(word >> b & 1 ? Qt::Checked : Qt::Unchecked);
    // Without a target the rows lose ItemIsEnabled, so the user cannot tick a bit that has no
    // record to go into.
    ChLiBoZakres2->item(b)->setFlags(CurrentExportRecord ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable
                                                         : Qt::ItemIsUserCheckable);
  }
  ExportFilling = filling;
}

// Shows the group chosen in the first list. No selection, row -1, is treated as group 0.
void TFExport::ChLiBoZakres1Click() {
  int group = ChLiBoZakres1->currentRow();
  if (group < 0) group = 0;
  // The rows are rebuilt only when the group differs; for the same group the labels stay and just
  // the ticks are refreshed by ShowGroupBits.
  if (ChLiBoZakres2->property("Tag").toInt() != group) {
    const bool filling = ExportFilling;
    ExportFilling = true;
    ChLiBoZakres2->clear();
    for (const std::string& label : convert::RangeItemLabels(group)) {
      auto* item = new QListWidgetItem(Q(label), ChLiBoZakres2);
      item->setCheckState(Qt::Unchecked);
    }
    ChLiBoZakres2->setProperty("Tag", group);
    ExportFilling = filling;
  }
  ShowGroupBits();
}

// The user's way from the bit list into the record. The same bits are also visible as option boxes
// and as the group's summary tick, so both are refreshed afterwards.
void TFExport::ChLiBoZakres2ClickCheck() {
  if (ExportFilling || !CurrentExportRecord) return;
  const int group = ChLiBoZakres2->property("Tag").toInt();
  if (group < 0 || group > 15) return;
  // The word is put together anew from the ticks and not patched: ticks in rows 0 and 3 give 1 | 8
  // = 9. The shift binds tighter than the |, so no brackets are needed.
  uint16_t word = 0;
  for (int b = 0; b < ChLiBoZakres2->count() && b < 16; ++b)
    if (ChLiBoZakres2->item(b)->checkState() == Qt::Checked) word = uint16_t(word | 1u << b);
  convert::SetRangeWord(CurrentExportRecord, group, word);
  // The option boxes of this word show its bits too.
  ExportFilling = true;
  // For group 1 this picks the boxes with codes 16 to 31, such as 19 and 24. ExportFilling is up,
  // so the toggled signals end at the start of MChBo instead of storing the bits a second time.
  for (QCheckBox* box : OptionBoxes) {
    const int tag = box->property("Tag").toInt();
    if ((tag >> 4) == group) box->setChecked(convert::OptionBit(CurrentExportRecord, tag));
  }
  ExportFilling = false;
  ShowGroupStates(false);
}

// Counterpart of ChLiBoZakres2ClickCheck: an option box was toggled, so its bit goes into the
// record and the range lists follow. If there is no target yet, EnsureTarget makes one, and that
// one already contains the new state because it copies all option boxes.
void TFExport::MChBo(QCheckBox* sender) {
  if (ExportFilling || !ExportStore || !sender) return;
  StoreUse use(ExportStore);
  if (TargetTag() < 128 && !EnsureTarget()) return;
  VsfRecord* target = TagTarget();
  const int tag = sender->property("Tag").toInt();
  if (tag != 0 && target) convert::SetOptionBit(target, tag, sender->isChecked());
  ShowGroupStates(false);
  // The bit list shows one group at a time, so it is redrawn only if the changed bit belongs to
  // that group. Option 113 needs it while group 7 is shown.
  if (ChLiBoZakres2->property("Tag").toInt() == ((tag >> 4) & 15)) ShowGroupBits();
}

// Keeps the reason in LastError and shows it as a warning. It returns void so that handlers can
// leave with "return Fail(...)".
void TFExport::Fail(std::string_view message) {
  LastError = std::string(message);
  plat::ShowMessage(message, "Eksport scenerii"_cp, plat::AskIcon::Warning);
}

// Stores a shift field in the byte at the given offset of the target. "-3" is stored as 0xFD,
// while "200" is refused with a message and the field goes back to the value still held. An
// unchanged value is not written again.
void TFExport::ApplyShift(QLineEdit* edit, int offset) {
  VsfRecord* target = TagTarget();
  std::optional<int> shift = convert::ParseShift(S(edit->text()));
  if (!shift) {
    // A byte keeps -128..127 km; wrapping a larger shift would move the scenery elsewhere.
    const int kept = target ? int(int8_t(target->Bytes()[offset])) : 0;
    Fail(std::string("Przesunięcie musi być liczbą całkowitą od -128 do 127 km: "_cp) + S(edit->text()));
    ExportFilling = true;
    edit->setText(QString::number(kept));
    ExportFilling = false;
    return;
  }
  if (target && int8_t(target->Bytes()[offset]) != *shift) target->Bytes()[offset] = uint8_t(int8_t(*shift));
}

// Runs on each edit of the name or of either shift. A name that fails the check stays in the field
// alone and the record keeps its last accepted one, so half-typed names do no harm. An accepted
// name renames the existing target; a further target is made only with BuAdd.
void TFExport::EdExportToChange() {
  if (ExportFilling || !ExportStore) return;
  StoreUse use(ExportStore);
  LastError.clear();
  const std::string name = S(EdExportTo->text());
  VsfRecord* target = TagTarget();
  // Only a name the export can write to is kept: a target in the store never aims elsewhere.
  if (convert::CheckTargetName(name).empty()) {
    if (target) {
      // The name it holds already is not stored again: an unchanged name is no change.
      if (store::ReadNameText(target) != name) store::SetObjectText(target, name);
      // The row is renamed only if it is the row of this very target, since the current item need
      // not match the Tag.
      if (QListWidgetItem* item = ChLiBoFiles->currentItem())
        if (ItemId(item) == store::IdOfRecord(target)) item->setText(Q(store::GetObjectName(target)));
    } else {
      EnsureTarget();
    }
  }
  // Done after the name, because EnsureTarget may just have made the record that the shifts go
  // into. ApplyShift looks the target up itself, so it finds that new one.
  ApplyShift(EdDX, convert::kTargetShiftEast);
  ApplyShift(EdDY, convert::kTargetShiftNorth);
}

// Adds a target beside the existing ones, ticked and filled from the option boxes. The name is
// checked here first so that the user sees the exact reason for a refusal.
void TFExport::BuAddClick() {
  if (!ExportStore) return;
  LastError.clear();
  const std::string problem = convert::CheckTargetName(S(EdExportTo->text()));
  if (!problem.empty()) return Fail(problem);
  VsfRecord* r = CreateTarget(true);
  if (!r) return Fail("Nie dodano celu eksportu: magazyn nie przyjął nowego rekordu."_cp);
  QListWidgetItem* item = AddFileItem(r);
  // ExportFilling is down on purpose: the change of row runs ChLiBoFilesClick, which makes the new
  // record the current one.
  ChLiBoFiles->setCurrentItem(item);
  ShowResult(std::string("Dodano cel eksportu "_cp) + S(EdExportTo->text()));
}

void TFExport::CoBoPlikiChange() {
  if (!ExportStore) return;
  // No record is written in this method: each changed tick emits itemChanged, and the handler
  // connected in the constructor stores it. ExportFilling must therefore stay down here.
  const bool all = CoBoPliki->currentIndex() == 0;
  QStringList seen;
  for (int i = 0; i < ChLiBoFiles->count(); ++i) {
    QListWidgetItem* item = ChLiBoFiles->item(i);
    // A name listed twice would be written twice over: only its first target is ticked. Names
    // that differ in case alone are one file for the simulator.
    const bool tick = all && !seen.contains(item->text(), Qt::CaseInsensitive);
    seen << item->text();
    item->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
  }
}

// ---- cells ----

void TFExport::ShowCells() {
  // The flag keeps ChLiBoCellsClickCheck quiet while the rows are made and ticked; it would
  // otherwise store a filter from an unfinished list.
  const bool filling = ExportFilling;
  ExportFilling = true;
  const std::vector<int> chosen = convert::TargetCells(CurrentExportRecord);
  std::vector<int> ids;
  if (CellMap && ExportStore)
    ids = convert::CellsOfStore(*ExportStore, *CellMap, ExportOriginEastM, ExportOriginNorthM);
  // A chosen cell that the store's own list lacks is added at the end. Otherwise the target would
  // have a filter that the user could neither see nor untick.
  for (int id : chosen)
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  ChLiBoCells->clear();
  for (int id : ids) {
    std::string text = store::CellCodeFromId(id);
    if (CellMap) text += "=" + CellMap->NameOfId(id);
    auto* item = new QListWidgetItem(Q(text), ChLiBoCells);
    item->setData(Qt::UserRole, id);
    // An empty choice means no filter, so each row is ticked. ChLiBoCellsClickCheck reads it the
    // same way back: everything ticked is stored as no cells.
    const bool on = chosen.empty() || std::find(chosen.begin(), chosen.end(), id) != chosen.end();
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  std::string text;
  if (chosen.empty()) {
    text = std::string(
        "Eksport obiektów wszystkich komórek. Zaznacz od jednej do trzech, aby ograniczyć eksport."_cp);
  } else {
    text = std::string("Eksport tylko obiektów komórek:"_cp);
    for (int id : chosen) text += " " + store::CellCodeFromId(id);
  }
  if (!CellMap) text += std::string(" Brak mapy komórek: kody i filtr komórek nie zadziałają."_cp);
  LaCells->setText(Q(text));
  ExportFilling = filling;
}

// Turns the ticks into the target's cell filter. In a list of five, two ticks store two cells,
// while four are over the limit of three and store none. A list of two with both ticked also
// stores none, because that is every cell there is. When no filter results, ShowCells redraws the
// ticks to match.
void TFExport::ChLiBoCellsClickCheck() {
  if (ExportFilling || !ExportStore) return;
  if (TargetTag() < 128 && !EnsureTarget()) return;
  VsfRecord* target = TagTarget();
  if (!target) return;
  std::vector<int> ticked;
  for (int i = 0; i < ChLiBoCells->count(); ++i)
    if (ChLiBoCells->item(i)->checkState() == Qt::Checked)
      ticked.push_back(ChLiBoCells->item(i)->data(Qt::UserRole).toInt());
  // The target holds three cells: all, none or more than three ticked export every cell.
  const bool filter = !ticked.empty() && int(ticked.size()) <= convert::kMaxTargetCells &&
                      int(ticked.size()) < ChLiBoCells->count();
  convert::SetTargetCells(target, filter ? ticked : std::vector<int>{});
  CurrentExportRecord = target;
  ExportFilling = true;
  // The code field has room for one cell, so it takes the first ticked in list order, or is
  // emptied when there is no filter.
  const int id = filter ? ticked.front() : 0;
  MaEdCellId->setProperty("Tag", id);
  MaEdCellId->setText(id > 0 ? Q(store::CellCodeFromId(id)) : QString());
  ChBoOnly->setChecked(id > 0);
  ExportFilling = false;
  if (!filter)
    ShowCells();
  else {
    // Keep the user's ticks; only the explanation follows.
    std::string text(kCellFilterNote);
    for (int c : ticked) text += " " + store::CellCodeFromId(c);
    if (!CellMap) text += std::string(" Brak mapy komórek: kody i filtr komórek nie zadziałają."_cp);
    LaCells->setText(Q(text));
  }
}

// A typed code replaces the whole filter by one cell, even if up to three were ticked before. A
// code that gives no positive id clears the filter, which means that all cells are exported.
void TFExport::MaEdCellIdChange() {
  if (ExportFilling || !ExportStore) return;
  // The value of a code has two low bits that are not part of the id, so a value of 20 gives id 5.
  // The ids in the cell list and in the target are already without them.
  const int id = store::CellValueFromCode(S(MaEdCellId->text())) >> 2;
  MaEdCellId->setProperty("Tag", id);
  if (TargetTag() < 128 && !EnsureTarget()) return;
  VsfRecord* target = TagTarget();
  if (!target) return;
  convert::SetTargetCells(target, id > 0 ? std::vector<int>{id} : std::vector<int>{});
  CurrentExportRecord = target;
  ExportFilling = true;
  ChBoOnly->setChecked(id > 0);
  ExportFilling = false;
  // Redraws the list so that the typed cell is ticked, and adds a row for it if the list had none.
  ShowCells();
}

// ---- exports ----

void TFExport::BuExportSCNClick() {
  // Goes in a fixed order: check the name, ask the questions, settle the target, export. The first
  // two steps change nothing in the store, so a refusal or a cancel there needs no undoing. The
  // dialog closes only after at least one record was written.
  LastError.clear();
  if (!ExportStore) return;
  const std::string target = S(EdExportTo->text());
  const std::string problem = convert::CheckTargetName(target);
  if (!problem.empty()) {
    LastError = problem;
    plat::ShowMessage(problem, "Eksport scenerii"_cp, plat::AskIcon::Error);
    return;
  }
  // The questions come before anything changes: "Anuluj" leaves the store and the lists as they
  // were. Without a target of its own the export takes the name the dialog proposes, in a target
  // made only once the export goes ahead; until then the options it would take are the boxes'.
  const bool cellMap = CellMap;
  bool wantsCells = false;
  {
    // The block ends this scope before the questions are asked, so CurrentStore is not left
    // switched while a message box runs its own event loop.
    StoreUse use(ExportStore);
    // Works out which record the export will use, by the same rules as the steps further down but
    // without creating anything. With no record at all, the boxes give the answer, since a new
    // target would be filled from them.
    VsfRecord* planned = CurrentExportRecord ? store::RecordById(ItemId(ChLiBoFiles->currentItem())) : TagTarget();
    if (planned) {
      if (!store::IsNameRecord(planned)) return;
      wantsCells = convert::OptionBit(planned, 2) || !convert::TargetCells(planned).empty();
    } else if (CurrentExportRecord) {
      return;
    } else {
      for (QCheckBox* box : OptionBoxes)
        if (box->property("Tag").toInt() == 2) wantsCells = box->isChecked();
    }
  }
  if (!cellMap && wantsCells &&
      plat::Ask("Nie wczytano mapy komórek: przedrostki kodów komórek i ograniczenie eksportu do "
                "wybranych komórek nie zadziałają (z wybraną komórką nic nie zostanie wyeksportowane). "
                "Eksportować mimo to?"_cp,
                "Eksport scenerii"_cp, plat::AskButtons::OkCancel,
                plat::AskIcon::Warning) != plat::AskAnswer::Ok) {
    LastError = "cancelled";
    ShowResult(std::string("Nie wyeksportowano: przerwane na pytanie, nic nie zmieniono."_cp));
    return;
  }
  if (convert::IsForeignFile(target) &&
      plat::Ask(std::string("Plik "_cp) + target +
                    std::string(" istnieje i nie powstał przez eksport ze scenerii VSF. Zastąpić go?"_cp),
                "Eksport scenerii"_cp, plat::AskButtons::YesNo,
                plat::AskIcon::Warning) != plat::AskAnswer::Yes) {
    LastError = "cancelled";
    ShowResult(std::string("Nie wyeksportowano: przerwane na pytanie, nic nie zmieniono."_cp));
    return;
  }

  // Without a current record there are two cases. If no target exists, EdExportToChange makes one,
  // lists it and selects it. If the Tag names one, its row is selected, and the row change loads
  // its options into the boxes before they are read below.
  if (!CurrentExportRecord) {
    if (!TagTarget()) {
      EdExportToChange();
    } else {
      StoreUse use(ExportStore);
      for (int i = 0; i < ChLiBoFiles->count(); ++i)
        if (ItemId(ChLiBoFiles->item(i)) == TargetTag()) ChLiBoFiles->setCurrentRow(i);
    }
  }
  StoreUse use(ExportStore);
  // Looked up again from the list, because the step above may have made or selected it. It is null
  // if no target could be made.
  VsfRecord* fileRecord = store::RecordById(ItemId(ChLiBoFiles->currentItem()));
  if (!fileRecord || !store::IsNameRecord(fileRecord)) return;

  convert::SceneryExporter exporter(*ExportStore);
  // The flags come from the boxes and not from the record; loading a target has set the boxes from
  // its bits, so the two agree. Codes are matched against the exporter's table, and option.flag is
  // a pointer to the member to set.
  for (QCheckBox* box : OptionBoxes) {
    int code = box->property("Tag").toInt();
    for (const convert::ExportOptionCode& option : convert::kExportOptionCodes)
      if (option.code == code) exporter.options.*option.flag = box->isChecked();
  }
  exporter.options.fixTextures = ChBoPopr->isChecked();
  exporter.options.roundChainage = ChBoKmRound->isChecked();
  exporter.options.groupOnly = ChBoGroup->isChecked();
  exporter.storeFileName = "vsfdata\\" + ExportVsfName;
  exporter.programVersion = ProgramVersion;
  exporter.date = ExportDate;
  exporter.originEastMetres = ExportOriginEastM;
  exporter.originNorthMetres = ExportOriginNorthM;
  // Without a map the callback stays empty, a case the user has agreed to above if cells were
  // wanted. The lambda holds the bare pointer, so the map has to live as long as the exporter,
  // which ends with this method.
  if (cellMap) {
    store::CellFile* cells = CellMap;
    exporter.cellIdAt = [cells](int column, int row) { return cells->IdAt(column, row); };
  }
  exporter.randomBelow = RandomBelow;
  const std::string add = S(EdExportAdd->text());
  if (!exporter.Export(fileRecord, target, add, &LastError)) {
    // The dialog stays open so the user can choose another name.
    plat::ShowMessage(LastError, "Eksport scenerii"_cp, plat::AskIcon::Error);
    return;
  }
  if (exporter.recordsWritten == 0) {
    // An empty export is no success: the dialog stays open so the options can be changed.
    LastError =
        "Nic nie wyeksportowano: żaden obiekt magazynu nie przeszedł przez wybrane opcje, "
        "warstwy i komórki eksportu."_cp;
    plat::ShowMessage(LastError, "Eksport scenerii"_cp, plat::AskIcon::Warning);
    return;
  }
  // The launcher lists the new scenery file when it is next activated.
  SceneryListStale = true;
  ShowResult(std::string("Wyeksportowano scenerię do pliku "_cp) + target + std::string(" (obiektów: "_cp) +
             std::to_string(exporter.recordsWritten) + ")");
  // The file is already written at this point, so warnings are shown in addition to the result and
  // do not turn it into a failure.
  LastReport = convert::ExportWarnings(exporter);
  if (!LastReport.empty()) plat::ShowMessage(LastReport, "Eksport scenerii"_cp, plat::AskIcon::Warning);
  close();
}

// Exports a moved copy of the store through the ordinary export and leaves the original store's
// positions alone. Without a target, without a header or with a shift of 0 and 0 there is nothing
// to move, and the plain export runs.
void TFExport::BuExportSCNv2Click() {
  if (!ExportStore || !CurrentExportRecord) return BuExportSCNClick();
  int dx = int8_t(CurrentExportRecord->Bytes()[convert::kTargetShiftEast]);
  int dy = int8_t(CurrentExportRecord->Bytes()[convert::kTargetShiftNorth]);
  const store::VsfHeader* header = ExportStore->Header();
  if ((dx == 0 && dy == 0) || !header) return BuExportSCNClick();

  // A copy of the store behind a boundary holding the old origin, under a header with the moved
  // one: loading it shifts every copied record to the new origin.
  store::CurrentStoreScope scope;
  // These two are globals that do not belong to either store, so they are saved by hand and put
  // back at the end, after the work on the copy.
  double savedX = store::StoreOriginX, savedY = store::StoreOriginY;
  store::BinManager* original = ExportStore;
  store::VsfRecord* originalRecord = CurrentExportRecord;
  const uint32_t originalTag = TargetTag();
  // One slot more than the original, for the boundary record after the header. This store is a
  // local object, so ExportStore must not point to it once the method ends.
  store::BinManager shifted(original->SlotCount() + 1);
  store::VsfRecord* boundary = shifted.Allocate(store::kKindBoundary, 1, false);
  std::memcpy(static_cast<void*>(shifted.SlotAt(0)), header, store::kSlotBytes);
  std::memcpy(static_cast<void*>(boundary), header, store::kSlotBytes);
  // The memcpy above put the header's bytes over the kind that Allocate had set, so it has to be
  // set again.
  boundary->kind = store::kKindBoundary;
  store::VsfHeader* moved = shifted.Header();
  // Only the header in slot 0 is moved; the boundary still has the old origin. With an origin at
  // 500 km east and a shift of -3 the header says 497, and the difference between the two is what
  // the records are shifted by.
  moved->SetOriginKm(header->OriginEastKm() + dx, header->OriginNorthKm() + dy);
  shifted.CopyShiftedFrom(*original);
  store::UpgradeVsf(shifted);
  shifted.changeWord = 0;
  const int savedOrigin[2] = {ExportOriginEastM, ExportOriginNorthM};
  // The header counts in kilometres and the exporter's origin in metres: 497 becomes 497000.
  ExportOriginEastM = moved->OriginEastKm() * 1000;
  ExportOriginNorthM = moved->OriginNorthKm() * 1000;
  // The copied target sits one slot further, its links moved with it.
  const uint32_t copiedId = store::IdOfPointer(originalRecord) + store::kSlotBytes;
  for (int i = 0; i < ChLiBoFiles->count(); ++i) {
    QListWidgetItem* item = ChLiBoFiles->item(i);
    item->setData(Qt::UserRole, ItemId(item) + store::kSlotBytes);
  }
  ExportStore = &shifted;
  CurrentExportRecord = shifted.RecordAt(copiedId);
  SetTargetTag(copiedId);
  // The ordinary export finds its work through ExportStore, CurrentExportRecord, the Tag and the
  // ids in the list, so all of them point into the copy during this call. They are put back
  // afterwards whether it wrote, failed or was cancelled.
  BuExportSCNClick();
  for (int i = 0; i < ChLiBoFiles->count(); ++i) {
    QListWidgetItem* item = ChLiBoFiles->item(i);
    item->setData(Qt::UserRole, ItemId(item) - store::kSlotBytes);
  }
  ExportStore = original;
  CurrentExportRecord = originalRecord;
  SetTargetTag(originalTag);
  ExportOriginEastM = savedOrigin[0];
  ExportOriginNorthM = savedOrigin[1];
  store::StoreOriginX = savedX;
  store::StoreOriginY = savedY;
}

// Works on the store itself and not on an export file, so a repaint is asked for, but only if at
// least one track end was linked.
void TFExport::Button20Click() {
  if (!ExportStore) return;
  const int filled = convert::CloseSignals(*ExportStore);
  if (filled > 0) store::RepaintNeeded = true;
  ShowResult(std::string("Powiązano końce torów z semaforami: "_cp) + std::to_string(filled));
}

// ---- other simulators ----

// Unset, the exports write into a folder of their own under the root, never the root itself.
void TFExport::TaShATSShow() { AEdPath->setText(Q(IniText("ATS", "export", "eksport\\ats"))); }
void TFExport::TaShMM2Show() { MM2EdPath->setText(Q(IniText("MM2", "export", "eksport\\mm2"))); }

// Serves the buttons of both folder tabs; the sender decides which field and which settings
// section are used. The user points to any file in the folder, and the folder is what remains
// after the file name is cut off.
void TFExport::Button1Click(QPushButton* sender) {
  const bool mm2 = sender == Button8;
  QLineEdit* edit = mm2 ? MM2EdPath : AEdPath;
  std::string folder = S(edit->text());
  if (folder.empty() || folder == ".") folder = mm2 ? "eksport\\mm2" : "eksport\\ats";
  std::string chosen;
  // If ChooseFile is set, it answers in place of the file dialog and gets the starting folder.
  if (ChooseFile) {
    chosen = ChooseFile(folder);
  } else {
    chosen = S(QFileDialog::getOpenFileName(this, Q("Wskaż katalog eksportowania scenerii ATS."_cp),
                                            QString::fromStdString(plat::Root().ResolveUser(folder).string()),
                                            "*.DAT;;*.*"));
    // Qt returns paths with forward slashes, while the search below and the settings use
    // backslashes.
    std::replace(chosen.begin(), chosen.end(), '/', '\\');
  }
  // Refuses a cancelled dialog, which leaves no backslash, and a file directly in a drive's root,
  // such as C:\a.dat with its last backslash at position 2. For C:\sim\out\a.dat it is at position
  // 10, and C:\sim\out remains.
  const size_t slash = chosen.find_last_of('\\');
  if (slash == std::string::npos || slash <= 3)
    return ShowResult(std::string("Nie wybrano pliku w katalogu: katalog eksportu pozostaje "_cp) + S(edit->text()));
  chosen.resize(slash);
  chosen = plat::SettingsPathName(plat::PathFrom1250(chosen));  // a folder of the root by its relative name
  edit->setText(Q(chosen));
  // The field has already changed, so the new folder is visible even if the settings could not be
  // written. Without a settings file nothing is stored and the choice lasts for the showing.
  if (ProgramIni && !ProgramIni->WriteString(mm2 ? "MM2" : "ATS", "export", chosen))
    return Fail(std::string("Nie można zapisać ustawień: "_cp) + ProgramIni->LastError());
  ShowResult(std::string("Katalog eksportu: "_cp) + chosen);
}

// Common path of the three exports whose hooks take a store and a result text. The text has two
// uses: the list of what was written on success, or the reason on failure, with a general message
// if the hook gave none. Only success closes the dialog.
bool TFExport::ForeignExport(const char* what) {
  LastError.clear();
  const convert::ForeignExports& hooks = convert::ForeignExportHooks();
  // "ats" and "atsng" are matched by name, and any other word means the MM2 hook. The three hooks
  // have the same type, so this binds a reference to the chosen one without a copy.
  const auto& hook = std::string_view(what) == "ats"     ? hooks.ats2009
                     : std::string_view(what) == "atsng" ? hooks.atsRtm
                                                         : hooks.mm2Psdl;
  if (!hook) {
    Fail("Ten eksport nie jest jeszcze dostępny w tej wersji programu."_cp);
    return false;
  }
  if (!ExportStore) return false;
  std::string result;
  if (!hook(*ExportStore, &result)) {
    Fail(result.empty() ? std::string("Eksport nie powiódł się."_cp) : result);
    return false;
  }
  // The result names the folder and every file written; the dialog closes, so it is told too.
  ShowResult(result);
  close();
  if (!result.empty()) plat::ShowMessage(result, "Eksport scenerii"_cp, plat::AskIcon::Information);
  return true;
}

// The line is kept in LastResult as well as in the label, so it can still be read after the dialog
// has closed.
void TFExport::ShowResult(const std::string& line) {
  LastResult = line;
  LaResult->setText(Q(line));
}

void TFExport::BuATSClick() { ForeignExport("ats"); }
void TFExport::BuATSNGClick() { ForeignExport("atsng"); }
void TFExport::Button7Click() { ForeignExport("mm2"); }

// The Virtual Bus files: the result line names the file written, or says why there was nothing
// to export (then nothing is written); a file that could not be written is a failure.
void TFExport::BuMS1Click() {
  LastError.clear();
  const auto& hook = convert::ForeignExportHooks().vbusLamps;
  std::string message;
  if (!hook || !ExportStore) return;
  const bool written = hook(*ExportStore, &message);
  ShowResult(message);
  if (!written && !convert::NothingToExport(message)) Fail(message.empty() ? std::string("Eksport nie powiódł się."_cp) : message);
}

void TFExport::BuMS2Click() {
  LastError.clear();
  const auto& hook = convert::ForeignExportHooks().vbusRoads;
  if (!hook || !ExportStore) return;
  std::string message;
  const bool written =
      hook(*ExportStore, ExportSelection, ExportOriginEastM, ExportOriginNorthM, ExportUnitsPerMetre, &message);
  ShowResult(message);
  if (!written && !convert::NothingToExport(message)) Fail(message.empty() ? std::string("Eksport nie powiódł się."_cp) : message);
}

// This hook is given no store, so unlike its neighbours it runs without checking ExportStore.
void TFExport::BuExportUTRClick() {
  LastError.clear();
  const auto& hook = convert::ForeignExportHooks().utr;
  if (!hook) return Fail("Ten eksport nie jest jeszcze dostępny w tej wersji programu."_cp);
  std::string message;
  const bool written = hook(&message);
  ShowResult(message);
  if (!written && !convert::NothingToExport(message)) Fail(message.empty() ? std::string("Eksport nie powiódł się."_cp) : message);
}

// ---- direction lines ----

void TFExport::Button2Click() {
  // Lists the store's direction lines and keeps each record's id in its item, which is how
  // Button3Click finds the lines again. The search wants the origin in whole kilometres, so 497000
  // metres are passed as 497.
  LiBoGuide->clear();
  if (!ExportStore) return;
  for (const convert::GuideLine& g : convert::FindDirectionLines(
           *ExportStore, ExportOriginEastM / 1000, ExportOriginNorthM / 1000, ChBoAll->isChecked())) {
    auto* item = new QListWidgetItem(Q(convert::GuideItemText(g)), LiBoGuide);
    StoreUse use(ExportStore);
    item->setData(Qt::UserRole, store::IdOfRecord(g.record));
  }
  ShowResult(std::string("Znalezione linie kierunkowe: "_cp) + std::to_string(LiBoGuide->count()));
}

// Saves the lines that are in the list, not all that the store has. The list keeps only ids, so
// the lines are searched for again and matched by id; a line whose record has gone since then
// drops out.
void TFExport::Button3Click() {
  LastError.clear();
  if (!ExportStore) return;
  std::vector<convert::GuideLine> chosen;
  // The last argument asks for the short lines too, whatever ChBoAll says now. Otherwise short
  // lines that were listed earlier would be left out of the file without a word.
  const std::vector<convert::GuideLine> lines =
      convert::FindDirectionLines(*ExportStore, ExportOriginEastM / 1000, ExportOriginNorthM / 1000, true);
  StoreUse use(ExportStore);
  for (int i = 0; i < LiBoGuide->count(); ++i)
    for (const convert::GuideLine& g : lines)
      if (store::IdOfRecord(g.record) == ItemId(LiBoGuide->item(i))) chosen.push_back(g);
  const std::string text = convert::DirectionLinesText(*ExportStore, chosen, SystemName());
  WriteExchange(text);
}

// Shared by saving the listed lines and saving a cell. The write is atomic, so a failure does not
// leave a half-written file in place of the old one.
void TFExport::WriteExchange(const std::string& text) {
  if (!MayReplaceExchange(text)) return ShowResult("Nie zapisano: plik KIERUNK.CSV pozostaje bez zmian");
  std::string error;
  if (!plat::WriteFileAtomic(plat::Root().ResolveUser(kExchangeFile), text, &error)) {
    // The writer's text names the file and the cause.
    ShowResult(error);
    return Fail(error);
  }
  // Counts line ends, so a last line without one would not be included in the number.
  const size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
  ShowResult(std::string("Zapisano plik KIERUNK.CSV (wierszy: "_cp) + std::to_string(lines) + ")");
}

// Guards against emptying the file by accident. Text with any character besides line breaks may be
// written at once; otherwise the user is asked, but only if there is a file with content to lose.
// A refusal leaves "cancelled" in LastError.
bool TFExport::MayReplaceExchange(const std::string& text) {
  if (text.find_first_not_of("\r\n") != std::string::npos) return true;
  std::string old;
  std::error_code ec;
  const std::filesystem::path file = plat::Root().ResolveUser(kExchangeFile);
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) == 0) return true;
  if (plat::Ask("Nie ma nic do zapisania: plik KIERUNK.CSV zostanie opróżniony. Opróżnić go?"_cp,
                "KIERUNK.CSV", plat::AskButtons::YesNo, plat::AskIcon::Warning) == plat::AskAnswer::Yes)
    return true;
  LastError = "cancelled";
  return false;
}

// Compares in upper case, so "abc" is used as "ABC". The Tag changes only for a usable code; an
// older id may remain in it, but the button is disabled then.
void TFExport::RaEdCellChange() {
  const std::string code = plat::UpperCase1250(S(RaEdCell->text()));
  const bool usable = code.size() == 3 && code != "AAA";
  RaBuCellSave->setEnabled(usable);
  if (usable) RaBuCellSave->setProperty("Tag", store::CellFile::IdFromCode(code));
}

// The id comes from the Tag and not from the field. The button is enabled only by RaEdCellChange,
// which stores the id at the same moment, so there is one by the time it can be pressed.
void TFExport::RaBuCellSaveClick() {
  LastError.clear();
  if (!CellMap) return Fail("Brak wczytanej mapy komórek: nie ma skąd wziąć komórki."_cp);
  const std::string text = convert::CellLinesText(*CellMap, RaBuCellSave->property("Tag").toInt(), SystemName());
  WriteExchange(text);
}

// Reads KIERUNK.CSV into the store, lists the lines it brought and, separately, offers to save
// changed cell assignments. Lines already added stay in the store even if the user declines the
// map.
void TFExport::Button4Click() {
  LastError.clear();
  LastReport.clear();
  if (!ExportStore) return;
  std::string text;
  const std::filesystem::path file = plat::Root().ResolveUser(kExchangeFile);
  // With an error code, file_size does not throw and returns the largest possible number on
  // failure, so an unreadable size ends in the refusal below just like a file over 64 MiB.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return Fail("Brak pliku KIERUNK.CSV: najpierw zapisz go albo pobierz z serwera."_cp);
  // A direction-line file is small; a huge one is not what this reads.
  if (std::filesystem::file_size(file, ec) > (64u << 20) || !plat::ReadWholeFile(file, text))
    return Fail("Nie można odczytać pliku KIERUNK.CSV."_cp);
  StoreUse use(ExportStore);
  // A read cell map is saved only with consent, so work on a copy of it.
  std::unique_ptr<store::CellFile> cells;
  if (CellMap) cells = std::make_unique<store::CellFile>(*CellMap);
  const convert::ReadWindow window = convert::WindowAround(ExportSelection);
  const convert::DirectionReadResult r = convert::ReadDirectionLines(
      *ExportStore, text, cells.get(), window, ExportOriginEastM, ExportOriginNorthM, SystemName());
  LastReport =
      std::string("Wczytano linii: "_cp) + std::to_string(r.added) + std::string(", powtórzonych: "_cp) +
      std::to_string(r.duplicates) + std::string(", poza zasięgiem: "_cp) + std::to_string(r.outside) +
      std::string(", innego układu: "_cp) + std::to_string(r.otherSystem) + std::string(", błędnych: "_cp) +
      std::to_string(r.rejected) + std::string(", komórek: "_cp) + std::to_string(r.cellLines);
  // The list shows the lines the file brought: those it added and those the store held already.
  LiBoGuide->clear();
  // The store is searched after reading, so that the new lines are found, and with the short ones
  // included, since the file may contain such lines. The outer loop goes through the ids from the
  // file, which leaves out the store's other lines.
  const std::vector<convert::GuideLine> all =
      convert::FindDirectionLines(*ExportStore, ExportOriginEastM / 1000, ExportOriginNorthM / 1000, true);
  for (const uint32_t id : r.lineIds)
    for (const convert::GuideLine& g : all)
      if (store::IdOfRecord(g.record) == id) {
        auto* item = new QListWidgetItem(Q(convert::GuideItemText(g)), LiBoGuide);
        item->setData(Qt::UserRole, id);
      }
  ShowResult(LastReport);
  if (r.added > 0) store::RepaintNeeded = true;
  if (!r.cellsChanged || !cells) return;
  const std::string system = SystemName();
  // The system name comes from the store and becomes part of a path, so it is checked before the
  // question. If it is not valid, nothing is asked and the changed copy of the map is dropped.
  const std::string path = GisDataFolder + system + ".DEF";
  if (!ValidGisSystemName(system) ||
      plat::Ask(std::string("Plik zmienił przydziały komórek. Zapisać mapę komórek "_cp) + path + "?",
                "Mapa komórek"_cp, plat::AskButtons::YesNo, plat::AskIcon::Question) != plat::AskAnswer::Yes)
    return;
  *CellMap = *cells;
  // The map in use was replaced before saving, so the new assignments hold for this session even
  // if the file cannot be written.
  std::error_code dirError;
  plat::MakeFolders(plat::Root().ResolveUser(GisDataFolder), dirError);
  std::string error;
  if (!CellMap->SaveToFile(path, &error)) Fail(std::string("Nie można zapisać mapy komórek: "_cp) + error);
}

// Sends the saved file as it is on disk, not the list in the window. The file must have been
// written or downloaded before, and the login is looked at only once there is something to send.
void TFExport::Button5Click() {
  LastError.clear();
  std::string text;
  const std::filesystem::path file = plat::Root().ResolveUser(kExchangeFile);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec) || !plat::ReadWholeFile(file, text))
    return Fail("Brak pliku KIERUNK.CSV: najpierw zapisz go."_cp);
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits at line feeds, removes carriage returns from the end and drops blank lines:
  // "a\r\n\r\nb" gives "a" and "b". A last line without a line feed ends at the end of the text,
  // which moves start past it and stops the loop.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.empty()) return;
  // LoginComplete, if set, gives the final answer in place of the value returned by SetServerSite.
  bool login = SetServerSite(true, ".");
  if (LoginComplete) login = LoginComplete();
  if (!login) return Fail("Wysyłanie wymaga zalogowania: uzupełnij login i hasło w programie."_cp);
  PostListToServer(lines, "lines");
}

// Replaces KIERUNK.CSV by the server's file but does not read it into the store; that remains a
// separate step with Button4.
void TFExport::Button6Click() {
  LastError.clear();
  LastReport.clear();
  // Every fetch ends with its own result line, a failure too.
  auto failed = [this](const std::string& message) {
    LastReport = message;
    ShowResult(message);
    Fail(message);
  };
  // The address is read after these two calls, so the url below is built from what they leave
  // behind. Changing the order could send the request to an earlier address.
  SetServerSite(true, ".");
  ApplyServiceAddress();
  const ServiceAddress a = ReadServiceAddress();
  // The port is added only if it is above 0: 8080 gives ":8080", and 0 leaves the scheme's usual
  // port.
  const std::string url = a.scheme + "://" + ServerDomain + (a.port > 0 ? ":" + std::to_string(a.port) : "") +
                          "/gisdata/lines.csv";
  // Only the whole lines that read as the format has them are written, and they replace the file
  // only when there is one at least; a cut last line is left out and named.
  const auto tally = std::make_shared<CsvTally>();
  std::string why;
  if (DownloadFile(url, kExchangeFile,
                   FetchKind::CsvLines([](std::string_view line) { return convert::ValidExchangeLine(line); }, tally),
                   &why) != mrOk) {
    if (why.empty()) why = std::string("Nie można odczytać pobranego pliku."_cp);
    // The sentence about the unchanged file is added unless the reason already says so. The test
    // looks for exact words, so rewording those messages where they are made would make the user
    // read the same thing twice.
    if (why.find("bez zmian") == std::string::npos && why.find("nic nie zapisano") == std::string::npos)
      why += std::string(" Plik KIERUNK.CSV pozostaje bez zmian."_cp);
    return failed(std::string("Nie pobrano pliku KIERUNK.CSV z serwera. "_cp) + why);
  }
  const CsvTally fetched = *tally;
  // Collects what was left out. With 120 lines kept and 2 dropped the result names 120 lines and 2
  // skipped; if nothing was left out, it states 0 skipped lines, so the user can see that this was
  // checked.
  std::string left;
  if (fetched.dropped > 0) left += std::string(", pominięto błędnych wierszy: "_cp) + std::to_string(fetched.dropped);
  if (fetched.cut)
    left += std::string(", pominięto ucięty ostatni wiersz (bez końca wiersza): \""_cp) + fetched.cutLine + "\"";
  const std::string result = std::string("Pobrano KIERUNK.CSV (wierszy: "_cp) + std::to_string(fetched.kept) +
                             ")" + (left.empty() ? std::string(", pominięto błędnych wierszy: 0"_cp) : left);
  LastReport = result;
  ShowResult(result);
}

// Writes the store's additions to a file under vsfdata. The dialog closes on success and stays
// open on failure, so that the error can be read.
void TFExport::Button9Click() {
  LastError.clear();
  LiBoGuide->clear();
  if (!ExportStore) return;
  // This code is not tested: if the folder could not be made, the write below fails and its text
  // names the cause.
  std::error_code dirError;
  plat::MakeFolders(plat::Root().ResolveUser("vsfdata"), dirError);
  std::string error;
  // Filled by AdditionsBytes while the arguments of the write are worked out, so it is valid for
  // the result line after the write has succeeded.
  int count = 0;
  if (!plat::WriteFileAtomic(plat::Root().ResolveUser("vsfdata\\DODATKI.ADD"),
                             convert::AdditionsBytes(*ExportStore, &count), &error))
    return Fail(error);  // the writer's text names the file and the cause
  // The dialog closes: the editor's status line takes this result.
  ShowResult(std::string("Zapisano plik vsfdata\\DODATKI.ADD (rekordów: "_cp) + std::to_string(count) + ")");
  close();
}
