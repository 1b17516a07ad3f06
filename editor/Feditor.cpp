#include "editor/Feditor.h"

#include <QComboBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <cstddef>
#include <cstring>
#include <utility>

#include "shell/Picture.h"
#include "shell/Webservice.h"
#include "canvas/Qtcanvas.h"
#include "common/Files.h"
#include "common/Mapy.h"
#include "editor/Ferrors.h"
#include "editor/Fopisowe.h"
#include "editor/Fproper.h"
#include "editor/Layers.h"
#include "shell/Globals.h"
#include "shell/Storelist.h"
#include "shell/Language.h"
#include "shell/QtColours.h"
#include "shell/Screenfit.h"
#include "shell/Usermode.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Storeopen.h"
#include "store/Storewide.h"
#include "store/Terrain.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"

TFEditor* FEditor = nullptr;

// Languages of every window: making this window opens files, so the language file gets the open one.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FEditor", nullptr, [] { return static_cast<QWidget*>(FEditor); });
}  // namespace

namespace {

using editor::kAllLayers;
using plat::QStringFromCp1250;

QString Q(std::string_view text) { return QStringFromCp1250(text); }

// "Warstwa" items: caption, short cut.
struct LayerItem {
  std::string_view caption;
  const char* key;
};
const LayerItem kEditLayers[8] = {
    {"Linie kierunkowe"_cp, "F1"},
    {"Tory, drogi, rzeki"_cp, "F2"},
    {"Niwelety, przekroje, szycia"_cp, "F3"},
    {"Sygnały"_cp, "F4"},
    {"Sieć elektryczna"_cp, "F5"},
    {"Obiekty punktowe"_cp, "F6"},
    {"Ściany (lasy, ogrodzenia)"_cp, "F7"},
    {"Powierzchnia terenu"_cp, "F8"},
};
const std::string_view kViewLayers[11] = {
    "Linie kierunkowe"_cp,       "Tory, drogi, rzeki"_cp, "Niwelety"_cp,       "Sygnaly"_cp,
    "Sieć elektryczna"_cp,       "Obiekty punktowe"_cp,   "Ściany"_cp,         "Trójkąty terenu"_cp,
    "Poprzeczki (przekroje)"_cp, "Szycia niwelet"_cp,     "Parametry łuku"_cp,
};
const std::string_view kDangerous[4] = {
    "Resetuj profile poprzeczne"_cp,
    "Usuń wysokości i trójkąty terenu"_cp,
    "Zablokuj wysokości obiektom punktowym"_cp,
    "Usuń trójkąty terenu z pliku VSF"_cp,
};
// The tool tip of a control whose work this build does not have yet.
constexpr std::string_view kNotYetAvailable = "Ta funkcja nie jest jeszcze dostępna."_cp;
// The tool tips of the entries whose dialogs this build of the program does not have.
constexpr std::string_view kNoGisDataWindow = "Ten program nie ma okna importu danych zewnętrznych."_cp;
constexpr std::string_view kNoExportWindow = "Ten program nie ma okna eksportu scenerii."_cp;
// An entry that opens another face's dialog: usable when the program has that face, grey and
// saying why when it does not.
void GreyWithoutFace(QAction* action, bool present, std::string_view why) {
  action->setEnabled(present);
  action->setToolTip(present ? QString() : Q(why));
}
// Print scales and their divisors: the scale is 1 : 200000 / k.
const struct {
  const char* caption;
  int k;
} kScales[5] = {{"1:10 000", 20}, {"1:25 000", 8}, {"1:50 000", 4}, {"1:100 000", 2}, {"1:200 000", 1}};

// A colour of the scheme: a system colour number (0x80000000 + n) reads as the window colour.
uint32_t SchemeColour(int index, uint32_t fallback) {
  uint32_t c = ProgramColours[index];
  return (c & 0x80000000u) ? fallback : c;
}

}  // namespace

// ---- the map image ----

TMapImage::TMapImage(QWidget* parent) : QWidget(parent) {
  setObjectName("Image1");
  setMouseTracking(true);
  setMinimumSize(100, 100);
}

void TMapImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Picture);
}

void TMapImage::resizeEvent(QResizeEvent*) { emit Resized(); }

void TMapImage::wheelEvent(QWheelEvent* event) {
  emit Wheel(event);
  event->accept();  // the wheel is always the map's
}

// ---- construction ----

namespace {

// Menu entries built without a name are named after their Polish captions ("Zamknij edytor":
// "mmZamknijedytor"), so that a language file can give their captions and an entry added later
// moves no other entry's name.
void NameMenuEntries(const QList<QAction*>& actions, QSet<QString>& taken) {
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    if (a->objectName().isEmpty()) {
      QString name = "mm";
      for (QChar c : a->text())
        if (c.unicode() < 128 && c.isLetterOrNumber()) name += c;
      QString unique = name;
      for (int n = 2; taken.contains(unique); ++n) unique = name + QString::number(n);
      a->setObjectName(unique);
    }
    taken.insert(a->objectName());
    if (QMenu* m = a->menu()) NameMenuEntries(m->actions(), taken);
  }
}

// "Warstwa: <the edit layer>", with the menu's caption in the window's language, at the top of
// the left column. The menus keep their titles and places, and the label is as high as the longest
// layer name needs, so choosing a layer moves nothing.
void ShowEditLayer(QMenu* menu, QLabel* shown, const std::array<QAction*, 8>& layers, const QAction* layer) {
  const QString caption = menu->title() + ": ";
  const QFontMetrics metrics(shown->font());
  const int width = std::max(1, shown->width() - 2 * shown->margin());
  int highest = 0;
  for (const QAction* a : layers) {
    if (!a) continue;
    const QRect needs = metrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, caption + a->text());
    highest = std::max(highest, needs.height());
  }
  shown->setFixedHeight(highest + 2 * shown->margin());
  shown->setText(caption + layer->text());
}

}  // namespace

TFEditor::TFEditor(QWidget* parent) : QMainWindow(parent) {
  FEditor = this;
  TileClient = clientTileOrders_.get();
  setObjectName("FEditor");
  setWindowTitle(Q("Edytor scenerii"_cp));
  store::CurrentStore = &Store;
  store::CurrentEditorState = &State;
  StoreContents.Follow(&Store);
  Paint.MarkerPoints = State.markerPoints;
  Paint.Background = SchemeColour(3, 9223053);

  TimerAutoSave = new QTimer(this);
  TimerAutoSave->setInterval(5 * 60 * 1000);
  TimerAutoSave->setSingleShot(true);
  connect(TimerAutoSave, &QTimer::timeout, this, [this] { TimerAutoSaveTimer(); });
  TimerWorkTime = new QTimer(this);
  TimerWorkTime->setInterval(1000);
  connect(TimerWorkTime, &QTimer::timeout, this, [this] { TimerWorkTimeTimer(); });
  TimerWorkTime->start();

  BuildPanels();
  BuildMenus();
  BuildFileControls();
  BuildSelectionPanels();
  // The turnout tools' menu items and the turnout number button.
  BuildTurnoutTools();
  BuildAddPanel();
  // Arcs, segment editing, direction lines and markers.
  BuildGeometryTools();
  // gradeline and cross-section tools
  BuildGradelineTools();
  // catenary poles, gantries and wires
  BuildCatenaryTools();
  // signal list and tools, signs, hectometre posts, provisional catenary repairs
  BuildSignalTools();
  // the fault search, the quick checks and switch maintenance
  BuildSearchTools();
  // NMT-100, OSM and KML points
  BuildTerrainTools();
  BuildCityGmlTools();
  // the tab "Komórki", the cell items and the naming operations
  BuildCellTools();
  // the group memory, the one-shot store operations and the texture button on "Komórki"
  BuildStoreOps();
  // the isolated sections' items
  BuildIsolationItems();
  // tracks compared with the loaded text scenery
  BuildExchangeItems();
  // The side panels are as wide as the widest caption of their tools, so none is cut.
  if (auto* scroll = findChild<QScrollArea*>("ScrollLeft"))
    if (QWidget* left = scroll->widget()) {
      left->setFixedWidth(std::max(190, left->sizeHint().width()));
      scroll->setFixedWidth(left->width() + scroll->verticalScrollBar()->sizeHint().width());
    }
  if (PageControl1) PageControl1->setFixedWidth(std::max(210, PageControl1->sizeHint().width()));
  // The texts as built are what the language file gets, not a store's name shown later.
  RememberDesignedTexts(this);
  InitMapSources();
  SetColourMode(0, false);

  // Folders of the editor's files and the shared tile cache and cell map.
  ForceDirs(plat::Root().Root().empty() ? std::filesystem::path("gisdata") : plat::Root().Root() / "gisdata",
            true);
  ForceDirs(plat::Root().Root().empty() ? std::filesystem::path("vsfdata") : plat::Root().Root() / "vsfdata",
            true);
  if (!CurrentMapy) CurrentMapy = new TMapy(GisDataFolder);
  if (!store::CurrentCellFile) store::CurrentCellFile = new store::CellFile();

  ChBoMapClick(false);
  RaGrSkalaClick();
  static_assert(sizeof(store::VsfRecord) == 128, "a store record is 128 bytes");

  if (ProgramIni) {
    FileName = ProgramIni->ReadString("VSFDATA", "VSFDATA", "");
    ParallelFileName = ProgramIni->ReadString("VSFDATA", "vsfalso", "");
  }
  if (FileName.empty() || !plat::Root().Exists("vsfdata\\" + FileName)) {
    FileName.clear();
    ParallelFileName.clear();
    // Without a remembered file the first store of "vsfdata\" opens.
    if (auto folder = plat::Root().Resolve("vsfdata"); folder && std::filesystem::is_directory(*folder)) {
      std::vector<std::string> names;
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
        std::string name = plat::PathTo1250(entry.path().filename());
        if (entry.is_regular_file() && plat::EndsWithNoCase1250(name, ".VSF")) names.push_back(name);
      }
      std::sort(names.begin(), names.end(), plat::NoCaseLess1250());
      if (!names.empty()) FileName = names.front();
    }
  }
  PurgeWorkCopies();
  // Changes dropped before are named once, so the work copy holding them can be found.
  if (std::string dropped = editor::TakeDroppedWorkNotice(ProgramIni.get()); !dropped.empty())
    plat::ShowMessage(dropped, "Edytor scenerii"_cp, plat::AskIcon::Information);
  FillFileList();
  if (!FileName.empty() && !OpenScenery(FileName)) NotTakenAtStart = FileName;
  Bu1000pxClick();
  // The scheme's colours only while its lists keep the window colour, as the editor's map colours
  // are chosen against it.
  if (ProgramColours[1] == clWindow) ApplyColours();

  QSet<QString> taken;
  NameMenuEntries(menuBar()->actions(), taken);
  RememberDesignedTexts(this);  // the menu entries named just now
  // A window that opens inside the screen it is on, at a useful size.
  FitWindowToScreen(this, QSize(1200, 860));
}

TFEditor::~TFEditor() {
  // Closing the window below (in QWidget's destructor) takes the focus from a field, whose
  // "editing finished" would reach handlers of an editor already gone: its children say nothing
  // to it from here on.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
  StoreContents.Follow(nullptr);
  if (store::CurrentEditorState == &State) store::CurrentEditorState = nullptr;
  if (store::CurrentStore == &Store) store::CurrentStore = nullptr;
  if (FEditor == this) FEditor = nullptr;
  ReleaseExpertMode(this);
}

TFEditor* EditorWindow() { return FEditor ? FEditor : new TFEditor(); }

namespace {

// A record of one slot that every save writes anew: a statistics record (saving adds or
// refreshes one), or one the statistics freed (stamped after the work time).
bool SavingsOwn(const store::VsfRecord* r) {
  return !r || (r->count == 1 && (r->kind == store::kKindStatistics || r->kind == store::kKindFree));
}

}  // namespace

bool TFEditor::StoreDiffersFromFile() const {
  const store::VsfHeader* header = Store.Header();
  if (!header) return false;
  const uint64_t now = editor::StoreFingerprint(Store);
  if (now == comparedFingerprint_ && FileName == comparedFile_) return comparedDiffers_;
  auto answer = [&](bool differs) {
    comparedFingerprint_ = now;
    comparedFile_ = FileName;
    comparedDiffers_ = differs;
    return differs;
  };
  std::string bytes;
  const auto file = plat::Root().Resolve("vsfdata\\" + FileName);
  if (!file || !plat::ReadWholeFile(*file, bytes) || bytes.size() % store::kSlotBytes != 0 ||
      bytes.size() < store::kSlotBytes)
    return answer(true);
  const int fileSlots = int(bytes.size() / store::kSlotBytes);
  auto fileSlot = [&](int i) -> const store::VsfRecord* {
    return i < fileSlots ? reinterpret_cast<const store::VsfRecord*>(bytes.data() + size_t(i) * store::kSlotBytes)
                         : nullptr;
  };
  // The header without the work time, the view and the extent, which every save writes anew.
  unsigned char mine[store::kSlotBytes], theirs[store::kSlotBytes];
  std::memcpy(mine, header, sizeof mine);
  std::memcpy(theirs, bytes.data(), sizeof theirs);
  for (unsigned char* h : {mine, theirs}) {
    std::memset(h + offsetof(store::VsfHeader, workTime), 0, 4);
    std::memset(h + offsetof(store::VsfHeader, viewX), 0, 12);
    std::memset(h + offsetof(store::VsfHeader, extentMin), 0,
                offsetof(store::VsfHeader, coordinateSystem) - offsetof(store::VsfHeader, extentMin));
  }
  if (std::memcmp(mine, theirs, sizeof mine) != 0) return answer(true);
  const int last = std::max(Store.SlotCount(), fileSlots);
  // Record by record: the slots behind a record's first are its own, whatever they hold.
  for (int i = 1; i < last;) {
    const store::VsfRecord* a = i < Store.SlotCount() ? Store.ReadSlotAt(i) : nullptr;
    const store::VsfRecord* b = fileSlot(i);
    if (SavingsOwn(a) && SavingsOwn(b)) {
      ++i;
      continue;
    }
    if (!a || !b) return answer(true);
    const int n = std::max(1, int(a->count));
    for (int k = 0; k < n; ++k) {
      const store::VsfRecord* x = i + k < Store.SlotCount() ? Store.ReadSlotAt(i + k) : nullptr;
      const store::VsfRecord* y = fileSlot(i + k);
      if (!x || !y || std::memcmp(x, y, store::kSlotBytes) != 0) return answer(true);
    }
    i += n;
  }
  return answer(false);
}

void TFEditor::BuildPanels() {
  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(2, 2, 2, 2);

  auto* left = new QWidget(central);
  left->setObjectName("PanelLeft");
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, 0);
  // The edit layer's name; data, so no language file holds it.
  LaEditLayer = new QLabel(left);
  LaEditLayer->setMargin(2);
  LaEditLayer->setWordWrap(true);
  LaEditLayer->setFixedWidth(190);
  column->addWidget(LaEditLayer);
  LiBoZoom = new QListWidget(left);
  LiBoZoom->setObjectName("LiBoZoom");
  LiBoZoom->setToolTip(Q("Ilość pikseli na kilometr na podglądzie."_cp));
  LiBoZoom->setMaximumHeight(200);
  column->addWidget(LiBoZoom);
  connect(LiBoZoom, &QListWidget::itemClicked, this, [this] { LiBoZoomClick(); });

  auto* pad = new QGridLayout;
  struct PanButton {
    int number, row, col, east, north;
    const char* caption;
  } pans[8] = {{7, 0, 0, -1, 1, ""}, {1, 0, 1, 0, 1, "^"},   {8, 0, 2, 1, 1, ""},   {2, 1, 0, -1, 0, "<"},
               {3, 1, 2, 1, 0, ">"}, {14, 2, 0, -1, -1, ""}, {4, 2, 1, 0, -1, "v"}, {13, 2, 2, 1, -1, ""}};
  std::fill(std::begin(Buttons), std::end(Buttons), nullptr);
  for (int i = 0; i < 8; ++i) {
    const PanButton& b = pans[i];
    auto* button = new QPushButton(b.caption, left);
    button->setObjectName(QString("Button%1").arg(b.number));
    button->setFixedSize(28, 24);
    pad->addWidget(button, b.row, b.col);
    Buttons[i] = button;
    const int east = b.east, north = b.north;
    connect(button, &QPushButton::clicked, this, [this, east, north] { Pan(east, north); });
  }
  column->addLayout(pad);

  auto box = [&](const char* name, std::string_view caption, bool tristate = false) {
    auto* c = new QCheckBox(Q(caption), left);
    c->setObjectName(name);
    c->setTristate(tristate);
    column->addWidget(c);
    return c;
  };
  ChBoMap = box("ChBoMap", "Tło mapy"_cp);
  ChBoArchBlue = box("ChBoArchBlue", "Łuki niebieskim"_cp);
  ChBoTracks = box("ChBoTracks", "Tory", true);
  SetGreyReason(ChBoTracks, "Tory można ukryć tylko na tle mapy: zaznacz \"Tło mapy\"."_cp);
  ChBoTracks->setCheckState(Qt::Checked);
  ChBoEnds = box("ChBoEnds", "Końce"_cp, true);
  ChBoEnds->setCheckState(Qt::PartiallyChecked);
  ChBoEnds->setToolTip(Q("Kropki na końcach torów - wolniej rysuje."_cp));
  ChBoNull = box("ChBoNull", "Nulltrack");
  ChBoNull->setChecked(true);
  ChBoPolygon = box("ChBoPolygon", "Trapezy na łukach"_cp);
  ChBoCell = box("ChBoCell", "Przydziały komórek"_cp);
  ChBoRolka = box("ChBoRolka", "Rolka = pion");
  ChBoRolka->setToolTip(Q("Zaznacz, aby przesuwać rolką w górę i w dół. Z [Shift] - na boki."_cp));

  PageControl = new QTabWidget(left);
  PageControl->setObjectName("PageControl");
  auto* display = new QWidget(PageControl);
  display->setObjectName("TabShWyswietlanie");
  PageControl->addTab(display, Q("Wyświetlanie"_cp));
  auto* print = new QWidget(PageControl);
  print->setObjectName("TabShDrukuj");
  auto* printColumn = new QVBoxLayout(print);
  ChBoDrukOb = new QCheckBox(Q("Obszar drukowany"_cp), print);
  ChBoDrukOb->setObjectName("ChBoDrukOb");
  ChBoPoziomo = new QCheckBox(Q("Poziomo"), print);
  ChBoPoziomo->setObjectName("ChBoPoziomo");
  printColumn->addWidget(ChBoDrukOb);
  printColumn->addWidget(ChBoPoziomo);
  auto* scales = new QGroupBox(Q("Skala wydruku"), print);
  scales->setObjectName("RaGrSkala");
  auto* scaleColumn = new QVBoxLayout(scales);
  for (const auto& s : kScales) {
    auto* r = new QRadioButton(s.caption, scales);
    scaleColumn->addWidget(r);
    RaGrSkala.push_back(r);
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) RaGrSkalaClick();
    });
  }
  RaGrSkala[2]->setChecked(true);
  printColumn->addWidget(scales);
  ChBoKolor = new QCheckBox(Q("Kolory"), print);
  ChBoKolor->setObjectName("ChBoKolor");
  BuDruk = new QPushButton(Q("Drukuj"), print);
  BuDruk->setObjectName("BuDruk");
  BuDruk->setEnabled(false);  // printing itself is not provided
  BuDruk->setToolTip(Q("Drukowanie nie jest jeszcze dostępne w tym programie."_cp));
  printColumn->addWidget(ChBoKolor);
  printColumn->addWidget(BuDruk);
  printColumn->addStretch();
  PageControl->addTab(print, Q("Drukuj"));
  column->addWidget(PageControl, 1);
  left->setFixedWidth(190);
  // The column scrolls on a low screen, so it never makes the window taller than the screen.
  auto* leftScroll = new QScrollArea(central);
  leftScroll->setObjectName("ScrollLeft");
  leftScroll->setFrameShape(QFrame::NoFrame);
  leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  leftScroll->setWidget(left);
  leftScroll->setWidgetResizable(true);
  leftScroll->setFixedWidth(190 + leftScroll->verticalScrollBar()->sizeHint().width());
  row->addWidget(leftScroll);

  Panel1 = new QWidget(central);
  Panel1->setObjectName("Panel1");
  auto* grid = new QGridLayout(Panel1);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  Image1 = new TMapImage(Panel1);
  ScrollBarV = new QScrollBar(Qt::Vertical, Panel1);
  ScrollBarV->setObjectName("ScrollBarV");
  ScrollBarH = new QScrollBar(Qt::Horizontal, Panel1);
  ScrollBarH->setObjectName("ScrollBarH");
  grid->addWidget(Image1, 0, 0);
  grid->addWidget(ScrollBarV, 0, 1);
  grid->addWidget(ScrollBarH, 1, 0);
  row->addWidget(Panel1, 1);
  setCentralWidget(central);

  connect(Image1, &TMapImage::Resized, this, [this] { Panel1Resize(); });
  connect(Image1, &TMapImage::MouseMoved, this, [this](int x, int y) { MouseX = x, MouseY = y; });
  connect(Image1, &TMapImage::Wheel, this, [this](QWheelEvent* e) {
    const bool ctrlOrLeft = (e->modifiers() & Qt::ControlModifier) || (e->buttons() & Qt::LeftButton);
    const bool shiftOrMiddle = (e->modifiers() & Qt::ShiftModifier) || (e->buttons() & Qt::MiddleButton);
    MouseX = int(e->position().x()), MouseY = int(e->position().y());
    FormMouseWheel(e->angleDelta().y(), ctrlOrLeft, shiftOrMiddle);
  });
  connect(ChBoMap, &QCheckBox::clicked, this, [this] { ChBoMapClick(true); });
  connect(ChBoArchBlue, &QCheckBox::clicked, this, [this] { ChBoArchBlueClick(); });
  auto repaintOn = [this](QCheckBox* c) { connect(c, &QCheckBox::clicked, this, [this] { DrawMap(); }); };
  repaintOn(ChBoTracks);
  repaintOn(ChBoEnds);
  repaintOn(ChBoNull);
  connect(ChBoPolygon, &QCheckBox::clicked, this, [this] {
    if (View.ZoomShift <= 12) DrawMap();
  });
  connect(ChBoCell, &QCheckBox::clicked, this, [this] { ChBoCellClick(); });
  repaintOn(ChBoDrukOb);
  repaintOn(ChBoPoziomo);
}

void TFEditor::BuildMenus() {
  QMenu* file = menuBar()->addMenu(Q("Plik"));
  file->addAction(Q("Porównaj z innym plikiem..."_cp), this, [this] { mmPorownajClick(); });
  DodajPlikLista = file->addMenu(Q("Dodaj plik ADD"));
  DodajPlikLista->setToolTipsVisible(true);
  DodajPlikLista->menuAction()->setToolTip(Q("Wybierz, by odświeżyć listę plików ADD."_cp));
  // Clicking the submenu's own entry lists files added to the folder since.
  connect(DodajPlikLista->menuAction(), &QAction::triggered, this, [this] { DodajPlikListaClick(); });
  connect(DodajPlikLista, &QMenu::triggered, this, [this](QAction* a) { DodajPlikClick(a); });
  connect(file, &QMenu::aboutToShow, this, [this] { mmPlikClick(); });
  file->addSeparator();
  file->addAction(Q("Generator sterowania"), this, [this] { mmGeneratorSterowaniaClick(); });
  file->addAction(Q("Wiadomość do autora"_cp), this, [this] { mmMessageClick(); });
  file->addAction(Q("[www] Zmiany w ostatniej wersji"), this, [this] { wwwZmianywostatniejwersji1Click(); });
  file->addSeparator();
  file->addAction(Q("Zamknij edytor"), this, [this] { mmZamknijedytorClick(); });

  Widok = menuBar()->addMenu(Q("Widok"));
  for (int b = 0; b < 11; ++b) {
    QAction* a = Widok->addAction(Q(kViewLayers[b]));
    a->setCheckable(true);
    a->setProperty("Tag", 1u << b);
    // The tick follows VisibleLayers (set when the menu opens), never the click itself.
    connect(a, &QAction::triggered, this, [this, b] { mmViewClick(1u << b); });
    WidokItems[size_t(b)] = a;
  }
  Widok->addSeparator();
  Widok->addAction(Q("Włącz wszystkie warstwy"_cp), this, [this] { mmwWszystkieClick(); });
  Widok->addAction(Q("Powiększ (zbliżenie)"_cp), this, [this] { Powiksz1Click(); });
  connect(Widok, &QMenu::aboutToShow, this, [this] { mmWidokClick(); });

  Warstwa = menuBar()->addMenu(Q("Warstwa"));
  for (int t = 0; t < 8; ++t) {
    QAction* a = Warstwa->addAction(Q(kEditLayers[t].caption));
    a->setCheckable(true);
    a->setShortcut(QKeySequence(kEditLayers[t].key));
    a->setProperty("Tag", t);
    connect(a, &QAction::triggered, this, [this, t] { WarstwaClick(t); });
    WarstwaItems[size_t(t)] = a;
  }

  QMenu* operations = menuBar()->addMenu(Q("Operacje"));
  MmoBlokada = operations->addAction(Q("Blokada niebezpiecznych operacji"));
  MmoBlokada->setCheckable(true);
  connect(MmoBlokada, &QAction::triggered, this, [this] { MmoBlokadaClick(); });
  // Operations whose tools this build does not have yet stay disabled, and say so, whatever the
  // lock: a live item that does nothing would look like a finished operation.
  operations->setToolTipsVisible(true);
  for (int i = 0; i < 4; ++i) {
    QAction* a = operations->addAction(Q(kDangerous[i]));
    a->setEnabled(false);
    a->setToolTip(Q(kNotYetAvailable));
    a->setProperty("NotBuilt", true);
    DangerousItems[size_t(i)] = a;
  }
  operations->addSeparator();
  operations->addAction(Q("Resetuj punkty kolorowe (znaczniki)"), this, [this] { ResetpunktowClick(); });
  QAction* gisData =
      operations->addAction(Q("Dodawanie danych zewnętrznych"_cp), this, [this] { GisDataClick(); });
  QMenu* cells = operations->addMenu(Q("Komórki"_cp));
  cells->addAction(Q("Zapisz współrzędne końców torów"_cp), this, [this] { Zapiszkonce1Click(); });

  QMenu* maps = MapsMenu();
  maps->addAction(Q("Ustaw kody orto 4px w kierunkowych"), this, [this] { Kodyorto1Click(); });

  QMenu* exporting = menuBar()->addMenu(Q("Eksport"));
  // The dialog proposes the target the store names; EXPORT.SCN only when it names none.
  QAction* exportScn =
      exporting->addAction(Q("Eksport scenerii do pliku SCN ..."), this, [this] { Button16Click(); });
  // Both dialogs belong to other faces: a build without them shows the entries grey, saying why.
  connect(operations, &QMenu::aboutToShow, this,
          [gisData] { GreyWithoutFace(gisData, bool(Faces().gisData), kNoGisDataWindow); });
  connect(exporting, &QMenu::aboutToShow, this,
          [exportScn] { GreyWithoutFace(exportScn, bool(Faces().exportStore), kNoExportWindow); });
  GreyWithoutFace(gisData, bool(Faces().gisData), kNoGisDataWindow);
  GreyWithoutFace(exportScn, bool(Faces().exportStore), kNoExportWindow);

  QMenu* errors = menuBar()->addMenu(Q("Błędy"_cp));
  errors->addAction(Q("Wyszukiwarka błędów ..."_cp), this, [this] { Wyszukiwarkabdw1Click(); });
  errors->addAction(Q("Lista notatek"), this, [this] { Notatki1Click(); });
  BuildOptionsMenus();
}

// ---- lifecycle ----

void TFEditor::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The expert mode while the window shows; the user's own mode comes back when it hides.
  HoldExpertMode(this);
  // The language the launcher chose since the window last showed.
  LanguageCode = CurrentLanguage.TranslateForm(this, LanguageCode);
  for (const QAction* layer : WarstwaItems)
    if (layer && layer->isChecked()) ShowEditLayer(Warstwa, LaEditLayer, WarstwaItems, layer);
  if (!event->spontaneous()) FormShow();
}

void TFEditor::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  ReleaseExpertMode(this);
}

void TFEditor::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TFEditor::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TFEditor::FormShow() {
  static QImage icons;
  if (auto sheet = plat::Root().Resolve("download\\0x9000.bmp");
      sheet && std::filesystem::is_regular_file(*sheet)) {
    QImage picture = LoadPictureFile(*sheet);
    // A damaged or huge sheet stays empty: the icons are 8 x 8 pixels in a 16 x 16 grid.
    if (!picture.isNull() && picture.width() <= 1024 && picture.height() <= 1024) {
      icons = picture;
      Paint.Icons = &icons;
    }
  }
  PageControl->setCurrentIndex(0);
  // Files written while the window was closed or hidden behind another window join the list.
  if (FileListStale || StoreListStale) FillFileList();
  // The constructor opened the file already; the choice of the list only opens another one.
  const auto open = LiBoTeren->findItems(Q(FileName), Qt::MatchFixedString);
  if (!open.isEmpty()) LiBoTeren->setCurrentItem(open.front());
  // A file the construction could not take said why already: the first showing does not try it
  // again (and tell it twice); a later one, or another file chosen, does.
  const std::string notTaken = std::exchange(NotTakenAtStart, std::string());
  if (notTaken.empty() || Store.SlotCount() > 0 || !plat::EqualNoCase1250(notTaken, FileName)) LiBoTerenClick();
  UpdateExtent();
  TickHeightSource();
  LiBoZoomClick();
  Paint.Selected = Paint.SelectedPoint = Paint.DirectionLine = nullptr;
  Paint.DirectionLineEnd = 0;
  State.Selected = nullptr;
  ChBoCell->setChecked(true);
  ChBoCellClick();
  TimerAutoSave->stop();
  WarstwaClick(1);
  CheckNewerVersion(false);
}

void TFEditor::FormActivate() {
  DragState = -1;
  // Files may have changed while another window was active: the cell view follows its map, and
  // the file list shows the stores written meanwhile (a new one from the GIS window).
  if (FileListStale && ChBoCell) ChBoCellClick();
  if (FileListStale || StoreListStale) FillFileList();
  if (State.LocatePending && State.LocateTarget) {
    store::VsfRecord* target = State.LocateTarget;
    const int tag = editor::EditLayerTagForLayer(target->Layer());
    if (tag >= 0 && Paint.EditLayer != (1u << tag)) WarstwaClick(tag);
    // A placed object shows in the point-object panel, which makes its line the selection and
    // its caption the window's: the caption of the line selected before would name another object.
    if (store::IsPlacedObject(target))
      ShowPointObject(target);
    else
      ShowSelection(target);
    // A signal is what was asked for: it alone is selected (the track it stands by is no
    // selection of its own), chosen in the signal list, and named in the caption.
    if (store::IsSignalOfType(target, -1)) {
      Paint.Selected = State.Selected = nullptr;
      SelectedCurve = nullptr;
      ChooseInSignalList(target);
      setWindowTitle(Q(std::string("Wybrany sygnał: "_cp) + store::GetObjectText(target)));
    }
    // A placed object is centred too: a note's marker is shown where its place lies.
    View.ViewCentreX = target->points[1].x;
    View.ViewCentreY = target->points[1].y;
    store::RepaintNeeded = true;
    State.LocatePending = false;
    State.LocateTarget = nullptr;
    State.SelectPending = false;
  }
  if (store::RepaintNeeded) {
    // A record deleted meanwhile is no longer selected.
    if (Paint.Selected && Paint.Selected->kind == 0) Paint.Selected = State.Selected = nullptr;
    if (Paint.SelectedPoint && Paint.SelectedPoint->kind == 0) Paint.SelectedPoint = nullptr;
    DrawMap();
  }
}

void TFEditor::ApplyColours() {
  SetBackground(this, ProgramColours[0]);
  if (QWidget* left = findChild<QWidget*>("PanelLeft")) SetBackground(left, ProgramColours[0]);
  for (QWidget* list : {static_cast<QWidget*>(LiBoZoom), static_cast<QWidget*>(ListBoxNew)})
    SetBackground(list, ProgramColours[1]);
}

void TFEditor::FormClose() {
  if (CurrentMapy) CurrentMapy->Clear();
  // The property window edits this window's store: it does not stay open without it.
  if (FProper) FProper->close();
  if (Faces().closeGisData) Faces().closeGisData();
  FreeSrtm();
  FileListStale = true;
  StoreListStale = true;
  QuitIfStandalone();
}

// ---- layers ----

void TFEditor::WarstwaClick(int tag) {
  if (tag < 0 || tag > 7) return;
  const uint32_t b = 1u << tag;
  for (int t = 0; t < 8; ++t) WarstwaItems[size_t(t)]->setChecked(t == tag);
  ShowEditLayer(Warstwa, LaEditLayer, WarstwaItems, WarstwaItems[size_t(tag)]);
  Paint.VisibleLayers |= b;
  if (b != Paint.EditLayer) {
    Paint.EditLayer = b;
    DrawMap();
  }
  switch (b) {
    case editor::kLayerTracks:
      if (Paint.ColourMode <= 2) Paint.VisibleLayers |= editor::kLayerArcParams;
      if (ChBoTracks->checkState() != Qt::Checked) ChBoTracks->setCheckState(Qt::Checked);
      break;
    case editor::kLayerGradelines:
      Paint.VisibleLayers |= editor::kLayerCrossSections | editor::kLayerArcParams;
      break;
    case editor::kLayerTerrain:
      store::RepaintNeeded = true;
      DrawMap();
      break;
    default:
      break;
  }
}

void TFEditor::mmViewClick(uint32_t bit) {
  Paint.VisibleLayers = editor::ToggleVisibleLayer(Paint.VisibleLayers, bit, Paint.EditLayer);
  mmWidokClick();
  DrawMap();
}

void TFEditor::mmWidokClick() {
  for (int b = 0; b < 11; ++b) WidokItems[size_t(b)]->setChecked(Paint.VisibleLayers & (1u << b));
}

void TFEditor::mmwWszystkieClick() {
  Paint.VisibleLayers = SavedVisibleLayers = kAllLayers;
  mmWidokClick();
  DrawMap();
}

void TFEditor::MmoBlokadaClick() {
  DangerousLocked = MmoBlokada->isChecked();
  // An item without its tool stays disabled when the lock opens.
  for (QAction* a : DangerousItems) a->setEnabled(!DangerousLocked && !a->property("NotBuilt").toBool());
}

// ---- commands that open other windows ----

void TFEditor::mmZamknijedytorClick() { close(); }

void TFEditor::mmMessageClick() {
  if (!Faces().survey) return;
  QWidget* survey = Faces().survey();
  CurrentSurvey = 0;
  survey->show();
}

void TFEditor::mmGeneratorSterowaniaClick() {
  if (Faces().trafficGenerator) Faces().trafficGenerator(0);
}

QMenu* TFEditor::MapsMenu() {
  for (QAction* a : menuBar()->actions())
    if (a->menu() && a->menu()->property("mapsMenu").toBool()) return a->menu();
  QMenu* maps = menuBar()->addMenu(Q("Mapy"));
  maps->setProperty("mapsMenu", true);
  return maps;
}

std::string TFEditor::ChangesPageAddress() {
  std::string version = ProgramVersion;
  size_t dot = version.rfind('.');
  return "https://" + ServerDomain + "/zmiany/" + version.substr(0, dot);
}

void TFEditor::wwwZmianywostatniejwersji1Click() {
  const std::string page = ChangesPageAddress();
  const DocumentOpener& open = DocumentOpenerRef();
  if (!open || !open(page))
    plat::ShowMessage("Nie można otworzyć strony "_cp.data() + page +
                          ": w systemie nie ma programu, który otwiera strony internetowe."_cp.data(),
                      "Varnolet", plat::AskIcon::Warning);
}

void TFEditor::Wyszukiwarkabdw1Click() {
  ErrorsWindow()->show();
  ErrorWalk = true;
  // "b" steps through the faults whichever control of the editor has the focus (a list would
  // take the letter for its own search).
  if (!findChild<QShortcut*>("ErrorWalkKey")) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_B), this);
    key->setObjectName("ErrorWalkKey");
    connect(key, &QShortcut::activated, this, [this] { FormKeyPress(QChar('b')); });
  }
}

bool TFEditor::FormKeyPress(QChar key) {
  if (key != QChar('b')) return PointKeyPress(key);
  if (!ErrorWalk || !FErrors) return false;
  std::string line;
  if (FErrors->NextErrorObject(line)) {
    FormActivate();
    setWindowTitle(plat::QStringFromCp1250(line));
  } else {
    ErrorWalk = false;
  }
  return true;
}

void TFEditor::Notatki1Click() {
  TFOpisowe* window = NotesWindow();
  window->show();
  window->raise();
}

void TFEditor::GisDataClick() {
  FileListStale = true;  // the imports may write stores into "vsfdata\"
  if (!Faces().gisData) return;
  Faces().gisData(&Store);
}

void TFEditor::Button16Click() {
  if (!Faces().exportStore) return;
  StoreExport request;
  request.store = &Store;
  request.vsfName = FileName;
  request.selection = State.Selected;
  request.originEastM = OriginEastM;
  request.originNorthM = OriginNorthM;
  // A file opened since the map was last shown drops the cell map; the export needs it for the
  // cell prefixes and the cell filter, so the map of the store's system is loaded when there is one.
  store::CellFile* cells = store::CurrentCellFile;
  if (cells && !cells->Loaded()) {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    const std::string system = editor::CellMapName(store::CoordinateSystemName());
    if (!system.empty() && std::filesystem::exists(plat::Root().ResolveUser(GisDataFolder + system + ".DEF")))
      cells->LoadFromFile(GisDataFolder + system + ".DEF");
  }
  request.cellMap = cells && cells->Loaded() ? cells : nullptr;
  const std::string result = Faces().exportStore(this, request);
  ShowResult(result.empty() ? std::string("Okno eksportu zamknięto: nic nie wyeksportowano"_cp) : result);
  DrawMap();
}

void TFEditor::Powiksz1Click() {
  if (View.ZoomShift > editor::kZoomFinest) SetZoom(View.ZoomShift - 1);
  DrawMap();
}

void TFEditor::ResetpunktowClick() {
  for (auto& m : State.markerPoints) m = store::StorePoint{};
}

// ---- view ----

void TFEditor::Bu1000pxClick() {
  LiBoZoom->clear();
  for (const char* text : editor::kZoomTexts) LiBoZoom->addItem(text);
  const int z = View.ZoomShift;
  LiBoZoom->setCurrentRow(z > editor::kZoomListBase ? 1 : editor::MapView::ZoomIndexOf(z));
  LiBoZoomClick();
}

void TFEditor::SetZoom(int z) {
  if (z != 0) {
    View.SetZoom(z);
    LiBoZoom->setCurrentRow(editor::MapView::ZoomIndexOf(View.ZoomShift));
  } else {
    View.SetZoom(editor::kZoomListBase - std::max(0, LiBoZoom->currentRow()));
  }
  ApplyScrollBars();
}

void TFEditor::ApplyScrollBars() {
  editor::ScrollBars bars = View.ComputeScrollBars();
  if (!bars.valid) return;
  ScrollUpdating = true;
  ScrollBarH->setRange(bars.hMin, std::max(bars.hMin, bars.hMax));
  ScrollBarH->setValue(bars.hPosition);
  ScrollBarV->setRange(bars.vMin, std::max(bars.vMin, bars.vMax));
  ScrollBarV->setValue(bars.vPosition);
  for (QScrollBar* s : {ScrollBarH, ScrollBarV}) {
    s->setSingleStep(bars.step);
    s->setPageStep(bars.step);
  }
  ScrollUpdating = false;
}

void TFEditor::LiBoZoomClick() {
  SetZoom(0);
  DrawMap();
}

void TFEditor::UpdateExtent() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  int32_t box[4];
  if (Store.SlotCount() > 1) {
    store::BoundsOfAllLines(box);
    std::copy(box, box + 4, View.ModelBox.begin());
  }
}

void TFEditor::Panel1Resize() {
  const int w = std::max(1, Image1->width()), h = std::max(1, Image1->height());
  Image1->Picture = QImage(w, h, QImage::Format_RGB32);
  View.ScreenCentreX = w / 2;
  View.ScreenCentreY = h / 2;
  // The zoom list holds the zoom: a resize takes it from there (and sets the scroll bars anew).
  LiBoZoomClick();
}

void TFEditor::Pan(int east, int north) {
  View.Pan(east, north);
  DrawMap();
}

void TFEditor::FormMouseWheel(int delta, bool ctrlOrLeft, bool shiftOrMiddle) {
  const bool rolka = ChBoRolka->isChecked();
  bool zoom, sideways = false;
  if (ctrlOrLeft) {
    zoom = rolka;
  } else if (shiftOrMiddle) {
    zoom = false, sideways = true;
  } else {
    zoom = !rolka;
  }
  if (View.Wheel(delta, zoom, sideways, MouseX, MouseY)) {
    LiBoZoom->setCurrentRow(editor::MapView::ZoomIndexOf(View.ZoomShift));
    ApplyScrollBars();
    DrawMap();
  }
}

// ---- display options ----

void TFEditor::ChBoMapClick(bool clicked) {
  const bool map = ChBoMap->isChecked();
  Paint.StraightColour = map ? 255 : 0;
  Paint.ArcColour = map ? 255 : ChBoArchBlue->isChecked() ? 0xFF0000 : 0;
  Paint.MarkColours[0] = Paint.StraightColour;
  Paint.LightPenColour = 0xFFFFFF;
  if (!map) ChBoTracks->setCheckState(Qt::Checked);
  ChBoTracks->setEnabled(map);
  if (clicked) DrawMap();
}

void TFEditor::ChBoArchBlueClick() {
  Paint.ArcColour = ChBoMap->isChecked() ? 255 : ChBoArchBlue->isChecked() ? 0xFF0000 : 0;
  DrawMap();
}

void TFEditor::ChBoCellClick() {
  store::CellFile* cells = store::CurrentCellFile;
  if (ChBoCell->isChecked() && cells && !cells->Loaded()) {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    // The header's system names a cell map only when it is a plain file name.
    const std::string system = editor::CellMapName(store::CoordinateSystemName());
    if (!system.empty()) cells->LoadFromFile(GisDataFolder + system + ".DEF");
  }
  const bool loaded = cells && cells->Loaded();
  if (!loaded) ChBoCell->setChecked(false);
  ChBoCell->setEnabled(loaded);
  DrawMap();
}

void TFEditor::FollowCellMap() {
  store::CellFile* cells = store::CurrentCellFile;
  if (!cells) return;
  *cells = store::CellFile();
  // An unticked box loads the map of the open file when it is ticked.
  if (!ChBoCell->isChecked()) {
    ChBoCell->setEnabled(true);
    return;
  }
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  const std::string system = editor::CellMapName(store::CoordinateSystemName());
  if (!system.empty() && std::filesystem::exists(plat::Root().ResolveUser(GisDataFolder + system + ".DEF")))
    cells->LoadFromFile(GisDataFolder + system + ".DEF");
  const bool loaded = cells->Loaded();
  if (!loaded) ChBoCell->setChecked(false);
  ChBoCell->setEnabled(loaded);
}

void TFEditor::RaGrSkalaClick() {
  for (size_t i = 0; i < RaGrSkala.size(); ++i)
    if (RaGrSkala[i]->isChecked()) Paint.PrintScale = kScales[i].k;
  if (ChBoDrukOb && ChBoDrukOb->isChecked()) DrawMap();
}

// ---- the map ----

void TFEditor::DrawMap() {
  if (!Image1 || Image1->Picture.isNull()) return;
  // Only the first repaint after a save or a work copy arms the timer: restarting it at every
  // repaint would put the work copy off for as long as the user keeps working.
  if (!TimerAutoSave->isActive()) TimerAutoSave->start();
  WorkTime.Repainted();
  Display.map = ChBoMap->isChecked();
  Display.archBlue = ChBoArchBlue->isChecked();
  Display.tracks = ChBoTracks->checkState() == Qt::Unchecked ? 0
                   : ChBoTracks->checkState() == Qt::Checked ? 1
                                                             : 2;
  Display.ends = ChBoEnds->checkState() == Qt::Unchecked ? 0 : ChBoEnds->checkState() == Qt::Checked ? 1 : 2;
  Display.nullTrack = ChBoNull->isChecked();
  Display.polygon = ChBoPolygon->isChecked();
  Display.cells = ChBoCell->isChecked();
  Display.printArea = ChBoDrukOb->isChecked();
  Display.horizontal = ChBoPoziomo->isChecked();
  Paint.OriginEastM = OriginEastM;
  Paint.OriginNorthM = OriginNorthM;
  Paint.TileSetFolder = TileSet.folder;
  {
    canvas::QtCanvas canvas(Image1->Picture);
    editor::MapPainter painter(canvas, View, Paint, Display, &Store);
    painter.Draw();
  }
  Image1->update();
}

void TFEditor::StoreContentsGone() {
  Paint.Selected = Paint.SelectedPoint = Paint.DirectionLine = nullptr;
  TrackNameEdit.End();
  Paint.DirectionLineEnd = 0;
  HeightHint = nullptr;
  DirectionPathRecord = nullptr;
  RememberedObjects.clear();
  // The result line spoke of the contents that went.
  if (LaResult) {
    LaResult->clear();
    LaResult->setToolTip({});
  }
  // Its items name records by ID: the same IDs name other records, or none, in the next file.
  if (LiBoSignal) LiBoSignal->clear();
}

bool TFEditor::OpenScenery(const std::string& name) {
  auto file = plat::Root().Resolve("vsfdata\\" + name);
  if (!file) return false;
  store::CurrentStore = &Store;
  // A file that does not load leaves the open store, and the remembered last file, as they were.
  const store::StoreOpening opening = store::OpenStoreFile(Store, *file);
  if (!opening.Loaded()) {
    // A file gone since the list was filled says so as well as one that is no store.
    plat::ShowMessage(opening.notice, "Edytor scenerii"_cp, plat::AskIcon::Error);
    return false;
  }
  ShowSelection(nullptr);
  // The memory and the chooser named records of the store just replaced.
  Memory = {};
  if (BuSet) BuSet->setEnabled(false);
  if (CoBoPaths) CoBoPaths->clear();
  // The signal list went with the old contents: a shown one is filled from the new file.
  if (PageControl && TaShSignal && PageControl->currentWidget() == TaShSignal) TaShSignalShow();
  if (ProgramIni) ProgramIni->WriteString("VSFDATA", "VSFDATA", name);
  FileName = name;
  // Renames from now on are logged at the next save.
  State.renamedObjects.emplace();
  if (store::VsfHeader* h = Store.Header()) {
    // A store saved without a view (zoom 0) is centred on its lines and zoomed to fit them.
    if ((h->zoom & 31) == 0 && Store.SlotCount() > 1) store::BoundsOfAllLines();
    View.ViewCentreX = h->viewX;
    View.ViewCentreY = h->viewY;
    // Zooms below the finest level of the list count as the finest.
    View.SetZoom(std::max<int>(h->zoom & 31, editor::kZoomFinest));
    OriginEastM = h->OriginEastKm() * 1000;
    OriginNorthM = h->OriginNorthKm() * 1000;
    OriginEastMm = int64_t(OriginEastM) * 1000;
    OriginNorthMm = int64_t(OriginNorthM) * 1000;
  }
  // Each file shifts the drawing by its own record for the current tile set.
  editor::TileShiftFor(Store, TileSet.folder, View.TileShiftX, View.TileShiftY);
  store::LoadLayerColours();
  RefreshOptionsMenu();
  ShowConfigBits();
  FollowCellMap();
  // The zoom list shows the file's zoom (and repaints), so the next resize keeps it.
  Bu1000pxClick();
  TimerAutoSave->stop();
  SavedFingerprint = editor::StoreFingerprint(Store);
  setWindowTitle(Q("Czas pracy nad " + name + ": " + WorkTimeText()));
  // The damage the load found, told once: what it is and what the store keeps away from.
  if (!opening.notice.empty()) ShowResult(opening.notice);
  return true;
}
