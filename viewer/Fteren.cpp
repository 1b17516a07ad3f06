/*
 * Runs the terrain window: a scrollable, zoomable map of the loaded scenery, with tabs of tools, a
 * tile background and printing. Widget handlers change the state in View, and DrawView copies the
 * check boxes into View.Options, paints View into the QImage that TerenImage shows, then refreshes
 * the centre readout. The constructor builds the controls before it installs the drawing hooks;
 * FormShow then takes extents, origin and centre from the scenery each time the window is shown.
 * Mouse presses, moves and releases end as a pan, an armed handle edit or a pick, and the picked
 * objects are shared through viewer::ViewerSelection.
 */
#include "viewer/Fteren.h"

#include <QAction>
#include <QStatusBar>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "canvas/Qtcanvas.h"
#include "common/Mapy.h"
#include "common/Srtm.h"
#include "common/Tilesets.h"
#include "shell/Globals.h"
#include "shell/Unsavedwork.h"
#include "shell/Language.h"
#include "shell/Numberedit.h"
#include "shell/Screenfit.h"
#include "shell/Webservice.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "store/Cell.h"
#include "viewer/Terenmark.h"
#include "viewer/Terenpick.h"
#include "viewer/Printfile.h"
#include "viewer/Viewprint.h"
#include "viewer/Viewtiles.h"

// Set by the constructor and cleared by the destructor, so it is null until TerenWindow or another
// caller first makes the window.
TFTeren* FTeren = nullptr;

// Languages of every window: making this window opens files, so the language file gets the open one.
namespace {
// The getter is called later, not here: at static initialisation FTeren is still null, so the
// pointer must be read at the time of the call.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FTeren", nullptr, [] { return static_cast<QWidget*>(FTeren); });
}  // namespace

// The result of new is dropped on purpose: the constructor stores the object in FTeren, which is
// returned on the next line.
TFTeren* TerenWindow() {
  if (!FTeren) new TFTeren();
  return FTeren;
}

namespace {

// The menu is found by the object name of its action, not by its caption, so it is still found
// after its text was translated. The caption counts only when the menu is first made; a later
// caller with another caption gets the existing menu unchanged.
template <class Owner>
QMenu* SharedMenuOf(Owner* owner, const char* name, std::string_view caption) {
  for (QAction* a : owner->actions())
    if (a->menu() && a->objectName() == name) return a->menu();
  QMenu* made = owner->addMenu(plat::QStringFromCp1250(caption));
  made->menuAction()->setObjectName(name);
  return made;
}

}  // namespace

QMenu* SharedMenu(QMenuBar* bar, const char* name, std::string_view caption) {
  return SharedMenuOf(bar, name, caption);
}

QMenu* SharedMenu(QMenu* menu, const char* name, std::string_view caption) {
  return SharedMenuOf(menu, name, caption);
}

namespace viewer {

// The map's bitmap ("Image1"): shows the image, reports its new size and passes the mouse on.
class TerenImage : public QWidget {
 public:
  // A passive surface: it holds no map state, and a callback that is not set simply leaves its
  // event without effect.
  explicit TerenImage(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The readouts follow the pointer with no button held too.
    setMouseTracking(true);
  }
  // DrawView keeps this at the widget's own size and paints into it; paintEvent only copies it
  // out, so uncovering the window costs no new map drawing.
  QImage image;
  std::function<void()> onResize;
  std::function<void(int, int)> onPress, onRelease;
  // The first argument tells whether the left button is held during the move, which separates a
  // drag from mere hovering.
  std::function<void(bool, int, int)> onMove;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (onPress) onPress(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (onMove) onMove(e->buttons() & Qt::LeftButton, e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (onRelease) onRelease(e->position().toPoint().x(), e->position().toPoint().y());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Drawn unscaled from the corner, so a mouse position in the widget is also the pixel position
    // in the image; the picking arithmetic relies on that.
    p.drawImage(0, 0, image);
  }
  void resizeEvent(QResizeEvent*) override {
    if (onResize) onResize();
  }
};

}  // namespace viewer

namespace {

QString T(std::string_view text) { return plat::QStringFromCp1250(text); }

// The tile sets of "Orto 4000px/km", in menu order; "pl4k'96" keeps its tag but has no item.
const char* const kViewerMapSets[] = {"pl4000px", "pl4k'03", "pl4k'09", "pl4k'13",
                                      "pl4k'15",  "pl4k'18", "pl4k'19", "pl4k'21"};
// The tag that stands for buffering: pl4000pxClick ticks "Buforowanie map" for this value and
// unticks it for the other sets the viewer knows.
constexpr int32_t kBufferedSetTag = -40000000;

// The set of a tag the viewer knows; null for any other (the editor's relief set included).
const MapSource* ViewerSetOfTag(int32_t tag) {
  // Two conditions must hold, so a tag that belongs to "pl4kcien" gives null here although the
  // shared table lists it; pl4000pxClick then keeps the folder it had.
  for (const MapSource& source : kMapSources)
    if (source.tag == tag && source.folder != "pl4kcien") return &source;
  return nullptr;
}

// An unknown folder gives 0, which pl4000pxClick takes as "redraw only": no choice is stored and
// no menu mark moves.
int32_t TagOfSet(std::string_view folder) {
  for (const MapSource& source : kMapSources)
    if (source.folder == folder) return source.tag;
  return 0;
}

}  // namespace

TFTeren::TFTeren(QWidget* parent) : QMainWindow(parent) {
  // Published before anything else is built, so code that runs during the construction already
  // finds the window through FTeren.
  FTeren = this;
  // 1
  BuildForm();
  // The texts as built are what the language file gets, not a scenery's name shown later.
  RememberDesignedTexts(this);
  // 2, 3
  viewer::PrepareGisFolders(GisDataFolder);
  // The tile store and the cell file are shared globals: an existing one is kept, and the
  // destructor of this window does not delete them.
  if (!CurrentMapy) CurrentMapy = new TMapy(GisDataFolder);
  if (!store::CurrentCellFile) store::CurrentCellFile = new store::CellFile();
  // 4
  View.Extents[0] = View.Extents[1] = 1000000;
  // Minimum above maximum marks an empty box. The width is then -1000000 - 1000000 = -2000000, so
  // LiBoZoomClick gets a half range that is not positive and returns before it touches the scroll
  // bar.
  View.Extents[2] = View.Extents[3] = -1000000;
  View.PanStep256 = true;
  View.Orto1996Family = false;
  // 5
  LoadMapSetChoice();
  // Fills the zoom list and selects a row, which sets the scale that later drawing needs. The
  // drawing hooks are still empty at this point, so this first image has no tiles.
  Bu1000pxClick();
  // With this as the sender the handler sets the palette and forces "Tory" on, but skips its own
  // redraw; the drawing comes from SetBox, because the box starts unticked.
  ChBoMapClick(this);
  // The default radio button was ticked without a click, so PrintScale gets its first value only
  // through this call.
  RaGrSkalaClick();
  // The layers of the tiles and of the print frame.
  View.DrawTiles = [this](canvas::MapCanvas& c) {
    if (!CurrentMapy) return;
    // The view is taken anew at each drawing, so a changed origin, zoom or orthophoto folder takes
    // effect without installing the hook again.
    const viewer::TileView tiles = TilesOfView();
    const std::string folder = viewer::TileFolder(tiles);
    std::error_code ec;
    if (!folder.empty()) plat::MakeFolders(plat::Root().ResolveUser(GisDataFolder + folder), ec);
    viewer::DrawTileLayer(tiles, *CurrentMapy, c);
  };
  View.DrawPrintFrame = [this](canvas::MapCanvas& c) {
    const viewer::PrintFrame frame = viewer::PrintFrameRect(View, PrintScale, ChBoPoziomo->isChecked());
    // The frame's corners are kept in View as well as drawn, so they are current only as of the
    // last drawing that showed the frame.
    View.PrintRect[0] = frame.left;
    View.PrintRect[1] = frame.top;
    View.PrintRect[2] = frame.right;
    View.PrintRect[3] = frame.bottom;
    viewer::DrawPrintFrame(c, frame);
  };
  // BuildForm ran this with the hooks still empty and so disabled "Tło mapy" and "Obszar
  // drukowania"; now that both hooks are set, the second run enables them.
  EnableHookedControls();
  // 6
  View.NotShownYet = true;
  View.PowerFilter = -1;
  View.ActiveLayer = 6;
  viewer::ViewerSelection.Set(viewer::Held::Item, nullptr, CurrentScenery);
  // 7: the settings' origin, once, for a scenery that gives none
  if (CurrentScenery && CurrentScenery->originX == 0.0) {
    // originX alone decides, and all three fields are replaced together, so the origin and its
    // coordinate system stay a matching set. A scenery with a non-zero originX keeps its originY
    // even if that is 0.
    CurrentScenery->originX = viewer::IntegerOr(IniText("VARNOLET", "geox", "488"), 488);
    CurrentScenery->originY = viewer::IntegerOr(IniText("VARNOLET", "geoy", "320"), 320);
    CurrentScenery->coordinateSystem = IniText("VARNOLET", "geosystem", "PUWG1992");
  }
  // 8, 9: the tool fields and tables are the view's own defaults.
}

// Cleared only if it still points here, so destroying one window does not lose another;
// TerenWindow can then build a new one.
TFTeren::~TFTeren() {
  if (FTeren == this) FTeren = nullptr;
}

// Called once from the constructor. It creates the widgets first and connects them afterwards,
// then lets the Build methods add the other tabs and menus; controls made here but placed there,
// such as BuSRTMload, must exist before those calls.
void TFTeren::BuildForm() {
  setObjectName("FTeren");
  setWindowTitle(T("Podgląd terenu"_cp));
  TranslateTitle(this);
  // Small enough for a 1024 x 600 screen with its title bar: the zoom list gives the room.
  setMinimumSize(640, 440);
  setAutoFillBackground(true);
  QPalette pal = palette();
  // The same colour that DrawView fills a new image with, so the window and a map without content
  // show no seam.
  pal.setColor(QPalette::Window, canvas::QtCanvas::ColourOf(viewer::kBackground));
  setPalette(pal);

  mmPliki = menuBar()->addMenu(T("Pliki"));
  // The name goes on the menu's action because SharedMenu compares the names of actions; a name on
  // the QMenu itself would not be found and a second menu would appear.
  mmPliki->menuAction()->setObjectName("mmPliki");
  mmZapisz = mmPliki->addAction(T("Zapisz główny plik"_cp));
  mmZapisz->setObjectName("mmZapisz");
  connect(mmZapisz, &QAction::triggered, this, [this] { mmZapiszClick(); });
  mmWczytajInclude = mmPliki->addAction(T("Wczytaj include bez parametrów"_cp));
  mmWczytajInclude->setObjectName("mmWczytajInclude");
  mmWczytajInclude->setEnabled(false);
  QAction* generator = mmPliki->addAction(T("Generator skryptów sterujących"_cp));
  generator->setObjectName("mmGeneratorSterowania");
  connect(generator, &QAction::triggered, this, [] {
    // The generator is reached through the face registry, so a program that registers none leaves
    // this item without effect instead of depending on that window.
    if (Faces().trafficGenerator) Faces().trafficGenerator(1);
  });
  mmWarstwa = menuBar()->addMenu(T("Warstwa"));
  mmWarstwa->menuAction()->setObjectName("mmWarstwa");
  for (int tag = 0; tag < 6; ++tag) {
    // The layer table must have a row for each tag from 0 to 5, since the row is used here without
    // a test for null.
    const viewer::LayerRow* row = viewer::LayerByTag(tag);
    QAction* a = mmWarstwa->addAction(T(row->item));
    a->setCheckable(true);
    a->setProperty("Tag", tag);
    a->setObjectName(QString("mmWarstwa%1").arg(tag));
    // Passive models and memory cells have no tools on the map yet.
    a->setEnabled(tag != 3 && tag != 5);
    // Qt has already toggled the clicked item when this runs; mmWarstwaClick then sets the marks
    // itself, so clicking the active layer again does not leave it unticked.
    connect(a, &QAction::triggered, this, [this, tag] { mmWarstwaClick(tag); });
    mmLayers[tag] = a;
  }
  mmLayers[0]->setChecked(true);
  QMenu* mapy = menuBar()->addMenu(T("Mapy"));
  mapy->menuAction()->setObjectName("mmMapy");
  mmGodla = mapy->addAction(T("Godła arkuszy map dla CityGML"_cp));
  mmGodla->setObjectName("mmGodla");
  mmGodla->setCheckable(true);
  mmGodla->setChecked(true);
  connect(mmGodla, &QAction::triggered, this, [this] { GodlaArkuszymapdlaCityGML1Click(); });
  Orto1996 = mapy->addAction(T(viewer::kFamilyOrto1996.name));
  Orto1996->setObjectName("Orto1996");
  connect(Orto1996, &QAction::triggered, this, [this] { Orto1996Click(); });
  mmOrto4000 = mapy->addMenu(T("Orto 4000px/km"));
  mmOrto4000->menuAction()->setObjectName("mmOrto4000");
  for (const char* set : kViewerMapSets) {
    // The caption must stay the bare folder name: LoadMapSetChoice finds the chosen set by
    // comparing this text with the stored folder.
    QAction* a = mmOrto4000->addAction(T(set));
    const int32_t tag = TagOfSet(set);
    a->setCheckable(true);
    a->setProperty("Tag", tag);
    connect(a, &QAction::triggered, this, [this, tag] { pl4000pxClick(tag); });
    mmMapSets.push_back(a);
  }
  mmOrto4000->addSeparator();
  mmBuforowanieMap = mmOrto4000->addAction(T("Buforowanie map"));
  mmBuforowanieMap->setObjectName("mmBuforowanieMap");
  mmBuforowanieMap->setCheckable(true);
  connect(mmBuforowanieMap, &QAction::triggered, this, [this] { mmBuforowanieMapClick(); });

  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* layout = new QHBoxLayout(central);
  Panel1 = new QWidget(central);
  Panel1->setObjectName("Panel1");
  auto* panelLayout = new QHBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  Image1 = new viewer::TerenImage(Panel1);
  Image1->setObjectName("Image1");
  ScrollBarV = new QScrollBar(Qt::Vertical, Panel1);
  ScrollBarV->setObjectName("ScrollBarV");
  panelLayout->addWidget(Image1, 1);
  panelLayout->addWidget(ScrollBarV);
  layout->addWidget(Panel1, 1);

  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setMaximumWidth(420);
  layout->addWidget(PageControl1);
  TabSheet3 = new QWidget();
  TabSheet3->setObjectName("TabSheet3");
  PageControl1->addTab(TabSheet3, T("Wyświetlanie"_cp));
  auto* tab = new QVBoxLayout(TabSheet3);

  // The switches in two columns, so the zoom list below keeps its ten rows in view.
  auto* boxes = new QGridLayout();
  boxes->setVerticalSpacing(2);
  tab->addLayout(boxes);
  int boxCount = 0;
  auto box = [&](QCheckBox*& b, const char* name, std::string_view caption, bool checked) {
    b = new QCheckBox(T(caption), TabSheet3);
    b->setObjectName(name);
    b->setChecked(checked);
    // Two to a row in the order of the calls: the fifth box has boxCount 4 and lands in row 2,
    // column 0. Inserting a box shifts the places of those after it.
    boxes->addWidget(b, boxCount / 2, boxCount % 2);
    ++boxCount;
  };
  box(ChBoMap, "ChBoMap", "Tło mapy"_cp, false);
  box(ChBoTracks, "ChBoTracks", "Tory", false);
  SetGreyReason(ChBoTracks, "Tory można ukryć tylko na tle mapy: zaznacz \"Tło mapy\"."_cp);
  box(ChBoArchBlue, "ChBoArchBlue", "Łuki niebieskim"_cp, false);
  box(ChBoTrapez, "ChBoTrapez", "Trapezy na łukach"_cp, false);
  box(ChBoEnds, "ChBoEnds", "Końce"_cp, false);
  // Three states are meaningful here: ReadOptions turns ticked into 1, half-ticked into 2 and
  // unticked into 0. The window starts half-ticked.
  ChBoEnds->setTristate(true);
  ChBoEnds->setCheckState(Qt::PartiallyChecked);
  box(ChBoNull, "ChBoNull", "Nulltrack", true);
  box(ChBoSign, "ChBoSign", "Wiązania semaforów"_cp, true);
  box(ChBoSWBD, "ChBoSWBD", "Kształty danych wodnych"_cp, false);
  box(ChBoTri, "ChBoTri", "Trójkąty terenu"_cp, true);
  box(ChBoTriBad, "ChBoTriBad", "Trójkąty terenu do poprawienia"_cp, false);
  box(ChBoTriNorm, "ChBoTriNorm", "Normalne", false);
  box(ChBoWires, "ChBoWires", "Druty (sieci trakcyjnej)", true);
  box(ChBoCells, "ChBoCells", "Przydziały komórek"_cp, false);
  box(ChBoSkalowanie, "ChBoSkalowanie", "Podgląd skalowania"_cp, false);
  box(ChBoAreas, "ChBoAreas", "Pokaż obsz."_cp, false);
  box(ChBoTriangles, "ChBoTriangles", "Edycja trójkątów"_cp, false);
  box(ChBoDruty, "ChBoDruty", "Edycja", false);
  box(ChBoAngle, "ChBoAngle", "Blokada", true);

  auto* families = new QHBoxLayout();
  Bu1000px = new QPushButton("1000px/km", TabSheet3);
  Bu1000px->setObjectName("Bu1000px");
  Bu1024px = new QPushButton("1024px/km", TabSheet3);
  Bu1024px->setObjectName("Bu1024px");
  BuGeoportal = new QPushButton(T("Pobierz z Geoportalu"), TabSheet3);
  BuGeoportal->setObjectName("BuGeoportal");
  SetHint(BuGeoportal, "Pobiera kafel mapy pod środkiem widoku z krajowego serwisu map (Geoportal)."_cp);
  for (QPushButton* b : {Bu1000px, Bu1024px, BuGeoportal}) families->addWidget(b);
  tab->addLayout(families);
  auto* pans = new QHBoxLayout();
  auto pan = [&](QPushButton*& b, const char* name, std::string_view caption) {
    b = new QPushButton(T(caption), TabSheet3);
    b->setObjectName(name);
    pans->addWidget(b);
  };
  // Added in the order they stand on screen: left, up, down, right. The numbers in the names do
  // not follow it, so match a button to its direction by its handler, not by its position.
  pan(Button2, "Button2", "<");
  pan(Button1, "Button1", "W górę"_cp);
  pan(Button4, "Button4", "W dół"_cp);
  pan(Button3, "Button3", ">");
  tab->addLayout(pans);
  auto* zoomLabel = new QLabel(T("Powiększenie"_cp), TabSheet3);
  zoomLabel->setObjectName("LabelZoom");
  tab->addWidget(zoomLabel);
  LiBoZoom = new QListWidget(TabSheet3);
  LiBoZoom->setObjectName("LiBoZoom");
  // Ten text lines and a small allowance for the frame: a font 16 pixels high gives 10 * 16 + 8 =
  // 168 pixels.
  LiBoZoom->setMinimumHeight(10 * LiBoZoom->fontMetrics().height() + 8);
  tab->addWidget(LiBoZoom, 1);
  BuSWBD = new QPushButton(T("Wczytaj SWBD"), TabSheet3);
  BuSWBD->setObjectName("BuSWBD");
  BuSRTMload = new QPushButton(T("Wczytaj dane SRTM"), TabSheet3);
  BuSRTMload->setObjectName("BuSRTMload");
  Button13 = new QPushButton(T("Przelicz obszary"), TabSheet3);
  Button13->setObjectName("Button13");
  Button13->setEnabled(false);
  // "Wczytaj dane SRTM" stands on the tab "Trójkąty" (BuildTrianglesTab).
  for (QPushButton* b : {BuSWBD, Button13}) tab->addWidget(b);
  auto* origin = new QGridLayout();
  // The scenery's PUWG 1992 origin, typed in; the window's first showing puts the scenery's there.
  EditX = new QLineEdit("4370000", TabSheet3);
  EditX->setObjectName("EditX");
  EditY = new QLineEdit("5570000", TabSheet3);
  EditY->setObjectName("EditY");
  auto* labelX = new QLabel(T("Współrzędna X środka"_cp), TabSheet3);
  labelX->setObjectName("LabelX");
  auto* labelY = new QLabel(T("Współrzędna Y środka"_cp), TabSheet3);
  labelY->setObjectName("LabelY");
  origin->addWidget(labelX, 0, 0);
  origin->addWidget(EditX, 0, 1);
  origin->addWidget(labelY, 1, 0);
  origin->addWidget(EditY, 1, 1);
  // Where the middle of the map is now: follows every pan and zoom.
  auto* labelCentre = new QLabel(T("Środek widoku"_cp), TabSheet3);
  labelCentre->setObjectName("LabelCentre");
  auto* centre = new QHBoxLayout();
  EdCentreX = new QLineEdit(TabSheet3);
  EdCentreX->setObjectName("EdCentreX");
  EdCentreY = new QLineEdit(TabSheet3);
  EdCentreY->setObjectName("EdCentreY");
  for (QLineEdit* e : {EdCentreX, EdCentreY}) {
    e->setReadOnly(true);
    centre->addWidget(e);
  }
  origin->addWidget(labelCentre, 2, 0);
  origin->addLayout(centre, 2, 1);
  tab->addLayout(origin);
  BuildPointsTab();
  BuildSignalTabs();

  // Tab "Drukuj": the sheet's area on the map, its orientation, colours and scale.
  TaShWydruk = new QWidget();
  TaShWydruk->setObjectName("TaShWydruk");
  PageControl1->addTab(TaShWydruk, T("Drukuj"));
  auto* print = new QVBoxLayout(TaShWydruk);
  auto printBox = [&](QCheckBox*& b, const char* name, std::string_view caption, std::string_view hint) {
    b = new QCheckBox(T(caption), TaShWydruk);
    b->setObjectName(name);
    SetHint(b, hint);
    print->addWidget(b);
  };
  printBox(ChBoDrukOb, "ChBoDrukOb", "Obszar drukowania", "Pokazuj obszar drukowania A4 na podglądzie."_cp);
  printBox(ChBoPoziomo, "ChBoPoziomo", "Poziomo", "Ułożenie kartki A4."_cp);
  printBox(ChBoKolor, "ChBoKolor", "Kolory", "Wydruk w kolorach zamiast czarnego na białym."_cp);
  RaGrSkala = new QGroupBox(T("Skala wydruku"), TaShWydruk);
  RaGrSkala->setObjectName("RaGrSkala");
  SetHint(RaGrSkala, "Skala mapy na wydruku.");
  auto* scales = new QVBoxLayout(RaGrSkala);
  for (const viewer::PrintScaleItem& item : viewer::kPrintScales) {
    auto* r = new QRadioButton(T(item.caption), RaGrSkala);
    scales->addWidget(r);
    connect(r, &QRadioButton::clicked, this, [this] { RaGrSkalaClick(); });
    // Pushed in table order, so a button's index is also its index in kPrintScales; RaGrSkalaClick
    // reads the factor by it.
    RaGrSkalaItems.push_back(r);
  }
  // setChecked does not emit clicked, so no handler runs here and nothing is drawn while the form
  // is still being built.
  RaGrSkalaItems[viewer::kDefaultPrintScale]->setChecked(true);
  print->addWidget(RaGrSkala);
  BuDruk = new QPushButton(T("Drukuj"), TaShWydruk);
  BuDruk->setObjectName("BuDruk");
  print->addWidget(BuDruk);
  print->addStretch();
  // Kept as a replaceable function, so BuDrukClick can run without a real dialog. The sheet is a
  // single page: the options are switched off and the page range is fixed at 1 to 1.
  PrintDialogExec = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    dialog.setOptions({});
    dialog.setMinMax(1, 1);
    dialog.setFromTo(1, 1);
    return dialog.exec() == QDialog::Accepted;
  };

  // The boxes are connected to clicked, not toggled, so a setChecked in code does not redraw. Code
  // that changes a box must therefore draw itself or go through SetBox, which calls the handlers
  // it knows.
  for (QCheckBox* b : {ChBoNull, ChBoSign, ChBoSWBD, ChBoTri, ChBoTriBad, ChBoWires, ChBoTriNorm,
                       ChBoSkalowanie, ChBoAreas})
    connect(b, &QCheckBox::clicked, this, [this] { RedrawClick(); });
  // ChBoCells loads the cell map before its redraw (Fterencells.cpp).
  connect(ChBoEnds, &QCheckBox::clicked, this, [this] { ChBoEndsClick(); });
  connect(ChBoTrapez, &QCheckBox::clicked, this, [this] { ChBoPolygonClick(); });
  for (QCheckBox* b : {ChBoDrukOb, ChBoPoziomo})
    connect(b, &QCheckBox::clicked, this, [this] { ChBoPoziomoClick(); });
  connect(ChBoTracks, &QCheckBox::clicked, this, [this] { ChBoTracksClick(); });
  connect(ChBoMap, &QCheckBox::clicked, this, [this] { ChBoMapClick(ChBoMap); });
  connect(ChBoArchBlue, &QCheckBox::clicked, this, [this] { ChBoArchBlueClick(ChBoArchBlue); });
  connect(ChBoTriangles, &QCheckBox::clicked, this, [this] { ChBoTrianglesClick(ChBoTriangles); });
  connect(ChBoDruty, &QCheckBox::clicked, this, [this] { ChBoDrutyClick(ChBoDruty); });
  connect(Bu1000px, &QPushButton::clicked, this, [this] { Bu1000pxClick(); });
  connect(Bu1024px, &QPushButton::clicked, this, [this] { Bu1024pxClick(); });
  connect(BuGeoportal, &QPushButton::clicked, this, [this] { BuGeoportalClick(); });
  connect(BuDruk, &QPushButton::clicked, this, [this] { BuDrukClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  // itemClicked answers the user's mouse only; SwitchFamily, which selects a row in code, has to
  // call LiBoZoomClick itself.
  connect(LiBoZoom, &QListWidget::itemClicked, this, [this] { LiBoZoomClick(); });
  connect(BuSWBD, &QPushButton::clicked, this, [this] { BuSWBDClick(); });
  connect(BuSRTMload, &QPushButton::clicked, this, [this] { BuSRTMloadClick(); });
  // Set only now because a resize draws at once, and DrawView reads the check boxes and "Godła",
  // which must exist by then.
  Image1->onResize = [this] { Panel1Resize(); };
  Image1->onPress = [this](int x, int y) { Image1MouseDown(x, y); };
  Image1->onMove = [this](bool left, int x, int y) { Image1MouseMove(left, x, y); };
  Image1->onRelease = [this](int x, int y) { Image1MouseUp(x, y); };
  for (QLineEdit* e : {EditX, EditY}) {
    // textChanged fires for setText too, not only for typing, which is why ApplyGeoOrigin needs
    // OriginEditGuard when it fills both fields.
    connect(e, &QLineEdit::textChanged, this, [this, e] { EditXYChange(e); });
    // Before the normalising below: a refused text is told, then the origin in use shown again.
    launcher::TellRefusalOnLeave(e, viewer::OriginField(e == EditY), [this, e] {
      e->setText(QString::number(e == EditX ? View.GeoOriginX : View.GeoOriginY));
    });
    // Typed texts are applied at once and shown normalised when the edit is left.
    connect(e, &QLineEdit::editingFinished, this, [this] { ApplyGeoOrigin(nullptr); });
  }
  BuildIsolTab();
  BuildSwitchMenus();
  BuildWiresTab();
  BuildCatenaryMenu();
  BuildHeightsTab();
  BuildPresets();
  BuildExportMenus();
  BuildRepairTab();
  BuildGroupsTab();
  BuildCellsTools();
  BuildTrianglesTab();
  BuildMeshTools();
  PlacePresetControls();
  EnableHookedControls();
  FitWindowToScreen(this, QSize(1100, 760));
}

// Runs each time the window is shown, so a reopened window is translated again if needed and goes
// back to the scenery's origin and first camera. The translation comes first so that FormShow
// already works on translated controls.
void TFTeren::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The language the launcher chose since the window last showed.
  LanguageCode = CurrentLanguage.TranslateForm(this, LanguageCode);
  FormShow();
}

// Changes a box from code as if the user had clicked it. The early return also ends recursion:
// ChBoTrianglesClick and ChBoDrutyClick call mmWarstwaClick, which calls back here, and a request
// for the state the box already has goes no further.
void TFTeren::SetBox(QCheckBox* box, bool on) {
  if (box->isChecked() == on) return;
  // The state must be set before the handlers run, because they read it from the box.
  box->setChecked(on);
  if (box == ChBoTriangles) ChBoTrianglesClick(box);
  if (box == ChBoDruty) ChBoDrutyClick(box);
  if (box == ChBoTracks) ChBoTracksClick();
}

// The only link from the check boxes to the drawing in this code: DrawView calls it first, so a
// handler need not copy its option. A new option needs a line here or the drawing keeps its old
// value.
void TFTeren::ReadOptions() {
  viewer::TerenOptions& o = View.Options;
  o.MapBackground = ChBoMap->isChecked();
  o.Tracks = ChBoTracks->isChecked();
  o.BlueArcs = ChBoArchBlue->isChecked();
  o.ControlPolygons = ChBoTrapez->isChecked();
  o.Ends = ChBoEnds->checkState() == Qt::Checked ? 1 : ChBoEnds->checkState() == Qt::PartiallyChecked ? 2 : 0;
  o.NullTrack = ChBoNull->isChecked();
  o.SignalBindings = ChBoSign->isChecked();
  o.WaterShapes = ChBoSWBD->isChecked();
  o.Triangles = ChBoTri->isChecked();
  o.TrianglesBad = ChBoTriBad->isChecked();
  o.Wires = ChBoWires->isChecked();
  o.Normals = ChBoTriNorm->isChecked();
  o.CellAssignments = ChBoCells->isChecked();
  o.PrintArea = ChBoDrukOb->isChecked();
  o.ScalingPreview = ChBoSkalowanie->isChecked();
  o.ShowAreas = ChBoAreas->isChecked();
  o.MapSheets = mmGodla->isChecked();
}

void TFTeren::FormShow() {
  // 1, 2
  PageControl1->setCurrentWidget(TabSheet3);
  // Without a scenery only the tab is reset; NotShownYet then stays as it was and the view keeps
  // its origin and centre.
  SymScenery* scenery = CurrentScenery;
  if (!scenery) return;
  ResultWatch.Follow(scenery);
  // 3-5
  UpdateExtents();
  // Passing this as the sender makes the scenery's origin replace whatever was typed into the
  // fields.
  ApplyGeoOrigin(this);
  // Comes after UpdateExtents because the scroll bar's range is computed from the extents.
  LiBoZoomClick();
  // 6, 7
  View.CentreOnFirstCamera(*scenery);
  // Objects picked at an earlier showing may belong to a scenery that is gone, so the selection is
  // emptied before anything draws or edits with it.
  viewer::ViewerSelection.Set(viewer::Held::Track, nullptr, scenery);
  viewer::ViewerSelection.Set(viewer::Held::Wire, nullptr, scenery);
  viewer::ViewerSelection.Set(viewer::Held::Item, nullptr, scenery);
  viewer::ViewerSelection.Clear();
  // Must precede the drawing below: while the flag is set, DrawView leaves the scroll bar alone
  // and it would not follow the new centre.
  View.NotShownYet = false;
  // 8
  ChBoSkalowanie->setChecked(false);
  DrawView(true);
  EnableHookedControls();
  // 9
  const bool puwg = scenery->coordinateSystem == "PUWG1992";
  mmGodla->setEnabled(puwg);
  // Disabling is not enough, since ReadOptions reads the mark even of a disabled item.
  if (!puwg) mmGodla->setChecked(false);
  // 10
  if (ChBoAngle->isChecked())
    EdSetAngleChange();
  else
    UpdateRegionRect();
}

// Runs at the end of BuildForm, after the constructor has set its hooks, and at each showing with
// a scenery, so a hook installed in between is noticed at the next showing at the latest.
void TFTeren::EnableHookedControls() {
  // A control whose drawing or tool this build does not have is disabled and says so.
  const QString notYet = T("Ta funkcja nie jest jeszcze dostępna."_cp);
  auto offer = [&](QWidget* control, bool available) {
    control->setEnabled(available);
    // The control's own hint is kept in the property "plainHint", so the "not yet available" text
    // can be replaced by it when the function becomes available.
    control->setToolTip(available ? control->property("plainHint").toString() : notYet);
  };
  // "Przelicz obszary" serves once a showing: the show enables it again.
  offer(Button13, bool(View.DrawAreas));
  offer(ChBoMap, bool(View.DrawTiles));
  offer(ChBoDrukOb, bool(View.DrawPrintFrame));
  offer(ChBoAreas, bool(View.DrawAreas));
  offer(ChBoSkalowanie, bool(View.DrawScalingPreview));
  // "Wczytaj dane SRTM" reads the tiles of the GIS folder's "SRTM": without one it has nothing to read.
  bool tiles = false;
  std::error_code ec;
  const std::filesystem::path srtm = plat::Root().ResolveUser(GisDataFolder + "SRTM");
  // The error-code forms do not throw: a missing SRTM folder sets ec and the loop ends without a
  // pass. The first match stops the search, and the case of the extension does not matter, so
  // "N50E019.HGT" counts.
  for (std::filesystem::directory_iterator it(srtm, ec), end; !ec && it != end && !tiles; it.increment(ec))
    tiles = plat::EndsWithNoCase1250(plat::PathTo1250(it->path().filename()), ".hgt");
  BuSRTMload->setEnabled(tiles);
  BuSRTMload->setToolTip(tiles ? QString()
                               : T("W katalogu SRTM danych GIS nie ma kafli wysokości (*.hgt)."_cp));
}

void TFTeren::UpdateExtents() { View.UpdateExtents(CurrentScenery); }

// The common end of the handlers that change the map: options in, image painted, widget updated,
// readout refreshed. With scroll false the scroll bar is left alone; LiBoZoomClick uses that
// because it sets range and value itself.
void TFTeren::DrawView(bool scroll) {
  ReadOptions();
  const QSize size = Image1->size();
  if (Image1->image.size() != size) {
    // Made anew only when the size changed. The fill is needed because a fresh QImage has
    // undefined pixels.
    Image1->image = QImage(size, QImage::Format_RGB32);
    Image1->image.fill(canvas::QtCanvas::ColourOf(viewer::kBackground));
  }
  {
    // The inner block destroys the canvas, and with it its hold on the image, before the widget is
    // asked to show that image.
    canvas::QtCanvas canvas(Image1->image);
    View.DrawView(canvas, CurrentScenery);
  }
  Image1->update();
  ShowCentre();
  // ScrollUpdating is also tested here, so a drawing started while the bar is being set does not
  // set it again.
  if (scroll && !View.NotShownYet && CurrentScenery && !View.ScrollUpdating) {
    View.ScrollUpdating = true;
    // The bar counts in units of 1024 view units, the same as the range in LiBoZoomClick: a centre
    // at 2048000 gives 2000.
    ScrollBarV->setValue(View.ViewCentreY >> 10);
    View.ScrollUpdating = false;
  }
}

void TFTeren::ShowCentre() {
  // Where the middle of the map stands now, in the scenery's plane metres, after every pan and
  // zoom; the tool tips name the origin those metres count from.
  if (View.UnitsPerMetre == 0) return;
  // Both signs are turned because view units grow to the east and south. With 10 units a metre, a
  // centre of (5000, 5000) and an origin of 488000, 320000, x and z are -500 and the fields show
  // 488500 and 319500.
  const double x = -View.ViewCentreX / View.UnitsPerMetre, z = -View.ViewCentreY / View.UnitsPerMetre;
  const QString east = QString::number(std::llround(View.GeoOriginX - x));
  const QString north = QString::number(std::llround(View.GeoOriginY + z));
  EdCentreX->setText(east);
  EdCentreY->setText(north);
  EdCentreX->setToolTip(T("Środek widoku; początek układu: X = "_cp) + QString::number(View.GeoOriginX));
  EdCentreY->setToolTip(T("Środek widoku; początek układu: Y = "_cp) + QString::number(View.GeoOriginY));
  EdCentreX->setProperty("centre", east);
  EdCentreY->setProperty("centre", north);
}

void TFTeren::RedrawClick() { DrawView(true); }
void TFTeren::ChBoEndsClick() { DrawView(true); }
// The control polygons are drawn only up to shift 12: above it nothing changes on the map.
void TFTeren::ChBoPolygonClick() {
  if (View.ZoomShift <= 12) DrawView(true);
}
void TFTeren::ChBoTracksClick() { DrawView(true); }
void TFTeren::ChBoPoziomoClick() { DrawView(true); }
void TFTeren::ChBoNullClick() { DrawView(true); }

// The sender decides about the redraw: a click on the box itself draws here, while pl4000pxClick
// passes its menu and draws afterwards. The constructor and BuDrukClick pass other objects, as
// they mainly want the palette set.
void TFTeren::ChBoMapClick(QObject* sender) {
  View.ApplyMapPalette(ChBoMap->isChecked(), ChBoArchBlue->isChecked());
  // Either change of the background brings the tracks back; hiding them is a separate step
  // afterwards. If they were hidden, SetBox draws the map too.
  SetBox(ChBoTracks, true);
  // Without the map background the tracks are always drawn.
  ChBoTracks->setEnabled(ChBoMap->isChecked());
  if (sender == ChBoMap) DrawView(true);
}

void TFTeren::ChBoArchBlueClick(QObject* sender) {
  View.ApplyArcPalette(ChBoMap->isChecked(), ChBoArchBlue->isChecked());
  DrawView(true);
}

// Makes one layer the target of picking and editing. It serves the menu and also the two edit
// boxes, which come here through their handlers, so it can run nested in itself.
void TFTeren::mmWarstwaClick(int tag) {
  if (const viewer::LayerRow* row = viewer::LayerByTag(tag)) {
    // A negative value leaves the box as it is. SetBox may call this method again: unticking
    // "Edycja trójkątów" runs it with tag 0. That nested call ends before the layer is assigned
    // below, so the layer asked for in the outer call wins; moving the assignment above these
    // lines would let tag 0 overwrite it.
    if (row->triangles >= 0) SetBox(ChBoTriangles, row->triangles != 0);
    if (row->wires >= 0) SetBox(ChBoDruty, row->wires != 0);
    // PickClick and Image1MouseUp choose what a click searches or moves by this value.
    View.ActiveLayer = row->layer;
    // A row that keeps no mark only unticks its own item, so the mark of the layer chosen before
    // stays.
    if (row->checked)
      for (int i = 0; i < 6; ++i) mmLayers[i]->setChecked(i == tag);
    else
      mmLayers[tag]->setChecked(false);
  }
  // A track or remembered object from the old layer must not be edited by the tools of the new
  // one.
  viewer::ViewerSelection.Set(viewer::Held::Track, nullptr, CurrentScenery);
  viewer::ViewerSelection.Set(viewer::Held::Memory, nullptr, CurrentScenery);
  DrawView(true);
}


void TFTeren::ChBoTrianglesClick(QObject* sender) {
  // Ticking the box is the same as choosing layer item 2, and unticking it returns to item 0, so
  // menu and box cannot name different layers.
  if (sender == ChBoTriangles) mmWarstwaClick(ChBoTriangles->isChecked() ? 2 : 0);
}

void TFTeren::ChBoDrutyClick(QObject* sender) {
  if (sender == ChBoDruty) mmWarstwaClick(ChBoDruty->isChecked() ? 1 : 0);
}

void TFTeren::mmZapiszClick() {
  SymScenery* scenery = CurrentScenery;
  if (!scenery) {
    ShowResult(std::string("Brak wczytanej scenerii: nie ma czego zapisać"_cp));
    return;
  }
  // The include files edited here hold changes the main file does not carry: they are named and
  // saved on the user's yes, as "Zapis zmian" of the launcher saves them.
  auto askIncludes = [](const std::vector<std::string>& names) {
    // Gets the names of the changed include files and answers for all of them at once; there is no
    // choice file by file.
    std::string list;
    for (const std::string& n : names) list += "\n" + n;
    return plat::Ask(std::string("Niezapisane zmiany są też w plikach dołączanych:"_cp) + list +
                         std::string("\nZapisać je?"_cp),
                     "Zapisz główny plik"_cp, plat::AskButtons::YesNo, plat::AskIcon::Question) ==
           plat::AskAnswer::Yes;
  };
  // The question is passed as a function, so the saving code decides whether and when to ask it.
  // If the main file is not saved, errors must hold at least one entry, since its first one is
  // shown.
  const launcher::SceneryFilesSaved saved = launcher::SaveMainAndIncludes(*scenery, NextEditName, askIncludes);
  if (!saved.mainSaved)
    plat::ShowMessage("Nie zapisano pliku "_cp.data() + saved.errors.front(), "Varnolet", plat::AskIcon::Error);
  ShowResult(saved.Line());
}

// The status line speaks of the current scenery, so the watch is moved to that scenery first;
// SceneryResultGone is what takes the line away again.
void TFTeren::ShowResult(const std::string& line) {
  ResultWatch.Follow(CurrentScenery);
  statusBar()->showMessage(T(line));
}

void TFTeren::SceneryResultGone() { statusBar()->clearMessage(); }

void TFTeren::ShowNetResult(const QString& line) {
  setWindowTitle(line);
  statusBar()->showMessage(line);
}

void TFTeren::BuSWBDClick() {
  std::string path;
  // path is filled by the call and is read only on failure, to name the file that was looked for.
  // The box is set without a click, hence the explicit drawing.
  if (View.LoadWaterShapes(GisDataFolder, path)) {
    ChBoSWBD->setChecked(true);
    DrawView(true);
    return;
  }
  ChBoSWBD->setChecked(false);
  plat::ShowMessage("Brak pliku " + path, "Varnolet", plat::AskIcon::Warning);
}

// The degree square of the scenery's geographic origin (whole degrees); the view is not redrawn.
void TFTeren::BuSRTMloadClick() {
  // OriginDegrees holds longitude first and latitude second, as ApplyGeoOrigin derived them from
  // the origin in use; a changed origin therefore needs a new load. A refusal is told in a message
  // box and again in the status line.
  const std::string refused = View.LoadHeights(GisDataFolder, OriginDegrees[0], OriginDegrees[1]);
  if (!refused.empty()) Refused(refused);
  ShowResult(View.HeightGrid->LoadResult(GisDataFolder + "SRTM\\", refused));
}

// The list must be filled before a row is selected, and the view must know the new family before
// LiBoZoomClick asks it for that row's scale.
void TFTeren::SwitchFamily(const viewer::ZoomFamily& family) {
  LiBoZoom->clear();
  for (int i = 0; i < family.rowCount; ++i) LiBoZoom->addItem(T(family.rows[i]));
  const viewer::ViewUnits::FamilySwitch change = View.SwitchFamily(family);
  // The extents are in view units, so when the family changes those units they are computed again
  // before the scroll range is taken from them.
  if (change.recompute) UpdateExtents();
  // The row comes from the view, since the families have different rows and the old index need not
  // fit the new list.
  LiBoZoom->setCurrentRow(change.row);
  LiBoZoomClick();
}

void TFTeren::Bu1000pxClick() { SwitchFamily(viewer::kFamily1000px); }
void TFTeren::Bu1024pxClick() { SwitchFamily(viewer::kFamily1024px); }

void TFTeren::Orto1996Click() {
  SwitchFamily(viewer::kFamilyOrto1996);
  plat::ShowMessage("Pobieranie map w przygotowaniu", "Śląskie 1996"_cp);
}

void TFTeren::LiBoZoomClick() {
  // The zoom changes UnitsPerPixel and ZoomShift, which the lines below use, so it has to come
  // first.
  View.SetZoomRow(LiBoZoom->currentRow());
  DrawView(false);
  // The scroll range: the tracks' extents less the margins, in units of 1024 view units.
  const int32_t* e = View.Extents;
  // Half the window less a margin of 40 pixels, in view units: a half-width of 440 at 100 units a
  // pixel gives 400 * 100 = 40000. 64 bits keep the products and the differences of extents from
  // overflowing.
  int64_t w = int64_t(View.HalfWidth - 40) * View.UnitsPerPixel;
  int64_t h = int64_t(View.HalfHeight - 40) * View.UnitsPerPixel;
  // If the scenery is narrower than the window, the half range shrinks to just under half its
  // width: with 50000 units across, (50000 - 80) / 2 = 24960. The minimum thus stays below the
  // maximum.
  if (2 * w > int64_t(e[2]) - e[0]) w = ((int64_t(e[2]) - e[0]) - 80) >> 1;
  if (2 * h > int64_t(e[3]) - e[1]) h = ((int64_t(e[3]) - e[1]) - 80) >> 1;
  // Empty extents or a window smaller than its margins leave the bar with its former range; the
  // map is already drawn by now.
  if (w <= 0 || h <= 0) return;
  // One pan step in the bar's units of 1024: 256 at shift 12 gives 1048576 >> 10 = 1024. At shift
  // 0 the result is 0, which the clamp raises to 1 so that the arrows still move.
  int64_t step = (int64_t(View.PanStep256 ? 256 : 250) << View.ZoomShift) >> 10;
  step = std::clamp<int64_t>(step, 1, 32768);
  // setRange can move the value by itself and signal it; the flag marks such changes as coming
  // from here and not from the user.
  View.ScrollUpdating = true;
  ScrollBarV->setRange(int((e[1] + h) / 1024), int((e[3] - h) / 1024));
  ScrollBarV->setValue(View.ViewCentreY / 1024);
  ScrollBarV->setSingleStep(int(step));
  ScrollBarV->setPageStep(int(step));
  View.ScrollUpdating = false;
}

void TFTeren::Panel1Resize() {
  // Half the widget's size places the centre of the view in the middle of the image, so both
  // halves are set before the drawing.
  View.HalfWidth = Image1->width() / 2;
  View.HalfHeight = Image1->height() / 2;
  DrawView(true);
}

void TFTeren::Pan(int east, int south) {
  // 128 or 125 pixels a step; the centre stops at the ends of the 32-bit range.
  const int64_t step = int64_t(View.PanStep256 ? 256 : 250) << View.ZoomShift;
  // The sum is formed in 64 bits, so it cannot wrap before TruncUnits limits it. South is positive
  // because view Y grows downwards; Button1Click therefore passes -1 to go up.
  View.ViewCentreX = viewer::TruncUnits(double(View.ViewCentreX + east * step));
  View.ViewCentreY = viewer::TruncUnits(double(View.ViewCentreY + south * step));
  DrawView(true);
}

void TFTeren::Button1Click() { Pan(0, -1); }
void TFTeren::Button2Click() { Pan(-1, 0); }
void TFTeren::Button3Click() { Pan(1, 0); }
void TFTeren::Button4Click() { Pan(0, 1); }

// ---- map tiles ----

viewer::TileView TFTeren::TilesOfView() const {
  viewer::TileView v{View};
  v.geoOriginX = View.GeoOriginX;
  v.geoOriginY = View.GeoOriginY;
  v.geoOriginXMm = View.GeoOriginXMm;
  v.geoOriginYMm = View.GeoOriginYMm;
  // The image is what gets painted, so its size counts; the widget's size serves only before the
  // first image exists.
  v.width = Image1->image.isNull() ? Image1->width() : Image1->image.width();
  v.height = Image1->image.isNull() ? Image1->height() : Image1->image.height();
  v.orthoSet = OrthoSetFolder;
  return v;
}

void TFTeren::LoadMapSetChoice() {
  // A value that is no plain folder inside the GIS folder counts as "pl4000px".
  const TileSetChoice choice = InitMapSources(ProgramIni.get());
  OrthoSetFolder = choice.folder;
  // If no caption equals the stored folder, the first item is ticked.
  int checked = 0;
  for (size_t i = 0; i < mmMapSets.size(); ++i)
    if (plat::Cp1250FromQString(mmMapSets[i]->text()) == OrthoSetFolder) checked = int(i);
  for (size_t i = 0; i < mmMapSets.size(); ++i) mmMapSets[i]->setChecked(int(i) == checked);
  mmBuforowanieMap->setChecked(checked == 0);
  // Buffering goes with the first item, and the client must be told at start just as pl4000pxClick
  // tells it later. There may be no client, so the pointer is tested.
  if (WebServiceClient* client = WebClient()) client->SetTileMirror(checked == 0);
}

// Stores, marks and shows the set with this tag. A tag the viewer does not know leaves
// OrthoSetFolder as it is.
void TFTeren::pl4000pxClick(int tag) {
  if (const MapSource* set = ViewerSetOfTag(tag)) {
    OrthoSetFolder = std::string(set->folder);
    mmBuforowanieMap->setChecked(tag == kBufferedSetTag);
  }
  // 0 is what TagOfSet gives for an unknown folder: nothing is written to the settings then, and
  // the map is only redrawn.
  if (tag != 0) {
    WriteMapSource(ProgramIni.get(), OrthoSetFolder, mmBuforowanieMap->isChecked());
    if (WebServiceClient* client = WebClient()) client->SetTileMirror(mmBuforowanieMap->isChecked());
    for (QAction* item : mmMapSets)
      if (item->property("Tag").toInt() == tag) {
        // Exactly one mark remains, also when the user clicked the ticked item and Qt had just
        // unticked it. A tag without a menu item leaves the marks unchanged.
        for (QAction* other : mmMapSets) other->setChecked(other == item);
      }
    if (!ChBoMap->isChecked()) {
      // A chosen set would stay invisible without the background, so it is switched on. setChecked
      // sends no click, so the handler is called by hand; the drawing at the end shows both
      // changes.
      ChBoMap->setChecked(true);
      ChBoMapClick(mmOrto4000);
    }
  }
  DrawView(true);
}

void TFTeren::mmBuforowanieMapClick() {
  // The buffered set is "pl4000px"; without buffering the newest orthophoto.
  pl4000pxClick(mmBuforowanieMap->isChecked() ? kBufferedSetTag : TagOfSet(kDefaultTileSet));
}

void TFTeren::BuGeoportalClick() {
  // Filled only when the kind is Order; the other two cases return before it is read.
  viewer::TileOrder order;
  const std::string noTile =
      "Na tym przybliżeniu mapy nie ma kafla do pobrania z Geoportalu; przybliż albo oddal widok."_cp.data();
  switch (viewer::TileUnderCentre(TilesOfView(), order)) {
    case viewer::TileOrderKind::Nothing:
      return ShowResult(noTile);
    case viewer::TileOrderKind::RedrawOnly:
      DrawView(true);
      return ShowResult(noTile + std::string(" Widok odświeżono."_cp));
    case viewer::TileOrderKind::Order:
      break;
  }
  const std::string tile = GisDataFolder + order.file;
  const viewer::TileFetchResult fetch =
      viewer::FetchTile(order, GisDataFolder, ProgramDataFolder, ForceTileDownload, [] {
        // The client is obtained inside the function, so FetchTile controls when the server is
        // turned to.
        SetServerSite(true, "");
        return WebClient();
      });
  switch (fetch.what) {
    case viewer::TileFetch::Present:
      // No redraw: nothing changed on the disk or on the map.
      return ShowResult("Kafel " + tile +
                        " już jest; nic nie pobrano (Shift+G pobiera go ponownie)."_cp.data());
    case viewer::TileFetch::Refused:
      DrawView(true);
      ShowResult("Nie pobrano kafla " + tile + ": klient serwera nie przyjął zamówienia."_cp.data());
      return Refused("Nie pobrano kafla " + tile + ": klient serwera nie przyjął zamówienia."_cp.data());
    case viewer::TileFetch::Failed: {
      // A tile that was there stays, and is not shown as new; the download can be asked again. The
      // transfer's cause tells what stayed where it does; the status line no longer shows an
      // earlier "Pobrano kafel".
      DrawView(true);
      // The cause may already say that the old tile stays, and the sentence is then not added
      // twice. This compares literal Polish text, so rewording that cause means changing the
      // phrase here too.
      const bool told = fetch.cause.find("pozostaje bez zmian") != std::string::npos;
      const std::string why = "Nie pobrano kafla " + tile +
                              (fetch.previousKept && !told ? "; poprzedni pozostaje." : ".") +
                              (fetch.cause.empty() ? std::string() : " " + fetch.cause) +
                              " Shift+G pobiera go ponownie."_cp.data();
      ShowResult(why);
      return Refused(why);
    }
    case viewer::TileFetch::Fetched:
      break;
  }
  // The tile asked for is reloaded, whatever the view shows by now.
  if (CurrentMapy) CurrentMapy->GetTile(order.file, order.pixels, true);
  DrawView(true);
  ShowResult("Pobrano kafel " + tile);
}

// ---- printing ----

int TFTeren::PrintScaleIndex() const {
  for (size_t i = 0; i < RaGrSkalaItems.size(); ++i)
    if (RaGrSkalaItems[i]->isChecked()) return int(i);
  // No button ticked; RaGrSkalaClick then keeps the scale it had.
  return -1;
}

void TFTeren::RaGrSkalaClick() {
  const int index = PrintScaleIndex();
  if (index < 0) return;
  PrintScale = viewer::kPrintScales[index].factor;
  // The scale affects the map only through the print frame, so a hidden frame needs no redraw.
  if (ChBoDrukOb->isChecked()) DrawView(true);
}

void TFTeren::BuDrukClick() {
  SymScenery* scenery = CurrentScenery;
  // Nothing to print without at least one track; the dialog is then not opened at all.
  if (!scenery || !scenery->HasLists()) return;
  const SymList* tracks = scenery->List(symtype::Track);
  if (!tracks || tracks->Count() == 0) return;
  // The dialog waits for the user: a scenery that goes meanwhile is not printed.
  SceneryWatch watch([&scenery] { scenery = nullptr; });
  watch.Follow(scenery);
  QPrinter printer(QPrinter::HighResolution);
  // scenery is tested a second time because the watch may have set it to null while the dialog was
  // open.
  if (!PrintDialogExec || !PrintDialogExec(printer) || !scenery) return;
  if (printer.outputFormat() == QPrinter::NativeFormat && !printer.isValid()) {
    // No current printer: the first one; a machine without any is told so.
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty()) {
      plat::ShowMessage("Nie ma żadnej drukarki. Wybierz wydruk do pliku PDF."_cp, "Drukuj", plat::AskIcon::Warning);
      return;
    }
    printer.setPrinterName(printers.front().printerName());
  }
  // Set after the dialog, so "Poziomo" decides the orientation, and before the page size is read,
  // because width and height depend on it.
  const bool landscape = ChBoPoziomo->isChecked();
  printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setDocName(T("Teren z Varnolet"));
  // A print into a file is written aside and copied into place through the checked copy.
  viewer::PrintFile file;
  std::string error;
  // Shared by the three places that can fail. It reads error by reference, so it reports whatever
  // the last step put there, and it names the file or else the printer.
  auto refused = [&] {
    const std::string where = file.ToFile() ? plat::PathTo1250(file.Target())
                                            : plat::Cp1250FromQString(printer.printerName());
    plat::ShowMessage("Nie można drukować na "_cp.data() + where + (error.empty() ? "" : ": " + error), "Drukuj",
                      plat::AskIcon::Error);
  };
  if (!file.Begin(printer, &error)) return refused();
  {
    // The canvas lives in its own block: painting has to be over before Finish takes the written
    // file further.
    canvas::QtCanvas canvas(printer);
    if (!canvas.Active()) return refused();
    viewer::PrintSetup setup;
    setup.printScale = PrintScale;
    setup.landscape = landscape;
    setup.colours = ChBoKolor->isChecked();
    setup.colourStraight = View.ColourStraight;
    setup.colourRoad = View.ColourRoad;
    // Kept in the members as well as in the setup, so the size of the last sheet remains known
    // after printing. The same goes for the dots per kilometre below, which become 0 if the view
    // has no scale.
    setup.pageWidth = PrintPageWidth = printer.width();
    setup.pageHeight = PrintPageHeight = printer.height();
    setup.dotsPerInchX = printer.logicalDpiX();
    setup.dotsPerInchY = printer.logicalDpiY();
    const viewer::PrintedSheet sheet = viewer::PrintSheet(canvas, *scenery, View, setup);
    DotsPerKmX = View.UnitsPerKm ? sheet.dotsPerKmX / View.UnitsPerKm : 0;
    DotsPerKmY = View.UnitsPerKm ? sheet.dotsPerKmY / View.UnitsPerKm : 0;
    canvas.End();
  }
  if (!file.Finish(&error)) refused();
  // The palette as "Tło mapy" sets it: the sheet's black pens never reach the map.
  ChBoMapClick(BuDruk);
}

// ---- tab "Punkty", picking and handle edits ----

void TFTeren::BuildPointsTab() {
  TabSheetPunkty = new QWidget();
  TabSheetPunkty->setObjectName("TabSheetPunkty");
  PageControl1->addTab(TabSheetPunkty, T("Punkty"));
  auto* tab = new QVBoxLayout(TabSheetPunkty);
  auto* readouts = new QGridLayout();
  int row = 0;
  // Adds one labelled line and moves to the next row; the field is handed back through the
  // reference to the member.
  auto readout = [&](QLineEdit*& e, const char* name, const char* labelName, std::string_view caption) {
    auto* label = new QLabel(T(caption), TabSheetPunkty);
    label->setObjectName(labelName);
    e = new QLineEdit(TabSheetPunkty);
    e->setObjectName(name);
    readouts->addWidget(label, row, 0);
    readouts->addWidget(e, row, 1);
    ++row;
  };
  readout(EditWspX, "EditWspX", "LabelWspX", "X");
  readout(EditWspZ, "EditWspZ", "LabelWspZ", "Z");
  readout(EditWspY, "EditWspY", "LabelWspY", "Y (SRTM)");
  readout(EdPUWG1992, "EdPUWG1992", "LabelPUWG1992", "PUWG 1992");
  readout(EdWGS84, "EdWGS84", "LabelWGS84", "WGS84");
  // Image1MouseMove fills these; the disabled ones only display, while the read-only ones below
  // still let the text be selected and copied.
  for (QLineEdit* e : {EditWspX, EditWspZ, EditWspY}) e->setEnabled(false);
  for (QLineEdit* e : {EdPUWG1992, EdWGS84}) e->setReadOnly(true);
  tab->addLayout(readouts);

  RaGrPointSet = new QGroupBox(T("Uchwyt toru"), TabSheetPunkty);
  RaGrPointSet->setObjectName("RaGrPointSet");
  auto* handles = new QGridLayout(RaGrPointSet);
  // The order is part of the edit logic: a handle's mode is its row plus 1, and PickClick goes
  // back with mode - 1. Reordering the texts would move the wrong handle.
  const char* const rows[] = {"Point1", "CVect1", "CVect2", "Point2", "Point3", "CVect3", "CVect4", "Point4"};
  for (int i = 0; i < 8; ++i) {
    auto* r = new QRadioButton(rows[i], RaGrPointSet);
    r->setObjectName(QString("RaGrPointSet%1").arg(i));
    // Four rows and two columns, filled downwards: "CVect3" with i = 5 lands in row 1, column 1.
    handles->addWidget(r, i % 4, i / 4);
    RaGrPointSetItems.push_back(r);
  }
  RaGrPointSetItems[0]->setChecked(true);
  tab->addWidget(RaGrPointSet);
  BuPointSet = new QPushButton(T("Ustaw punkt"), TabSheetPunkty);
  BuPointSet->setObjectName("BuPointSet");
  SetHint(BuPointSet, "Następne kliknięcie na mapie przenosi wybrany uchwyt zaznaczonego obiektu."_cp);
  tab->addWidget(BuPointSet);
  ChBoDrutAuto = new QCheckBox(T("Auto"), TabSheetPunkty);
  ChBoDrutAuto->setObjectName("ChBoDrutAuto");
  ChBoDrutAuto->setChecked(true);
  tab->addWidget(ChBoDrutAuto);
  auto* angle = new QHBoxLayout();
  auto* angleLabel = new QLabel(T("Kierunek [°]"_cp), TabSheetPunkty);
  angleLabel->setObjectName("LabelSetAngle");
  EdSetAngle = new QLineEdit(TabSheetPunkty);
  EdSetAngle->setObjectName("EdSetAngle");
  angle->addWidget(angleLabel);
  angle->addWidget(EdSetAngle);
  tab->addLayout(angle);
  auto* copy = new QHBoxLayout();
  ButtonCopy = new QPushButton(T("Kopiuj współrzędne"_cp), TabSheetPunkty);
  ButtonCopy->setObjectName("ButtonCopy");
  ButtonPaste = new QPushButton(T("Wklej współrzędne"_cp), TabSheetPunkty);
  ButtonPaste->setObjectName("ButtonPaste");
  copy->addWidget(ButtonCopy);
  copy->addWidget(ButtonPaste);
  tab->addLayout(copy);
  // Shown by PickClick once a track is picked.
  ButtonCopy->setVisible(false);
  ButtonPaste->setVisible(false);
  ImMini = new QLabel(TabSheetPunkty);
  ImMini->setObjectName("ImMini");
  // ShowModelThumbnail makes its pixmap exactly this big, so this size also decides how much of a
  // picture is seen.
  ImMini->setFixedSize(160, 120);
  ImMini->setVisible(false);
  tab->addWidget(ImMini);
  tab->addStretch();
  connect(BuPointSet, &QPushButton::clicked, this, [this] { BuPointSetClick(); });

  mmLinia = menuBar()->addMenu(T("Linia"));
  mmLinia->menuAction()->setObjectName("mmLinia");
  PsucieProstych = mmLinia->addAction(T("Psucie prostoliniiowości?"_cp));
  PsucieProstych->setObjectName("PsucieProstych");
  PsucieProstych->setCheckable(true);
}

int TFTeren::PointSetRow() const {
  for (size_t i = 0; i < RaGrPointSetItems.size(); ++i)
    if (RaGrPointSetItems[i]->isChecked()) return int(i);
  return -1;
}

void TFTeren::BuPointSetClick() {
  const int row = PointSetRow();
  if (row < 0) return;
  // Arms the next click only if there is something to move. Row 0 becomes mode 1, because 0 means
  // that nothing is armed.
  if (viewer::SelectedTrack || viewer::SelectedWire || viewer::SelectedItem) PointSetMode = row + 1;
}

// Arms without asking for a selection, unlike BuPointSetClick; the region edges, for instance,
// need none.
void TFTeren::ArmPointSet(int32_t mode) { PointSetMode = mode; }

void TFTeren::Image1MouseDown(int x, int y) {
  // The press point and the centre at that moment are kept, and a drag is computed from them, not
  // from the previous move, so rounding does not add up along the way.
  DownX = LastX = x;
  DownY = LastY = y;
  DownCentreX = View.ViewCentreX;
  DownCentreY = View.ViewCentreY;
  Dragged = false;
}

void TFTeren::Image1MouseMove(bool leftHeld, int x, int y) {
  MouseX = x;
  MouseY = y;
  // The readouts are worked out only while their tab is in front, since this runs for each pointer
  // move, also with no button held.
  if (PageControl1->currentWidget() == TabSheetPunkty) {
    const viewer::PointerReadout r =
        viewer::ReadPointer(View, View.GeoOriginX, View.GeoOriginY, x, y, View.HeightGrid.get());
    EditWspX->setText(T(r.x));
    EditWspZ->setText(T(r.z));
    EdPUWG1992->setText(T(r.square));
    // Tells the field's change handling that the text comes from the pointer and was not typed.
    WgsEditGuard = true;
    EdWGS84->setText(T(r.wgs));
    WgsEditGuard = false;
    if (View.HeightGrid) EditWspY->setText(T(r.height));
  }
  if (!leftHeld) return;
  // The map follows the pointer: moving 30 pixels right at 10 units a pixel puts the centre 300
  // units west of where it was at the press.
  View.ViewCentreX = viewer::TruncUnits(DownCentreX - double(x - DownX) * View.UnitsPerPixel);
  View.ViewCentreY = viewer::TruncUnits(DownCentreY - double(y - DownY) * View.UnitsPerPixel);
  Dragged = true;
  DrawView(true);
}

void TFTeren::Image1MouseUp(int x, int y) {
  // A pan returns before the armed mode is looked at, so the user can move the map and still place
  // the handle with the next click.
  if (viewer::ReleaseIsPan(Dragged, x - LastX, y - LastY)) {
    View.ViewCentreX = viewer::TruncUnits(DownCentreX - double(x - DownX) * View.UnitsPerPixel);
    View.ViewCentreY = viewer::TruncUnits(DownCentreY - double(y - DownY) * View.UnitsPerPixel);
    DrawView(true);
    return;
  }
  if (PointSetMode > 0) {
    const int32_t mode = PointSetMode;
    // Spent before the edit is tried, so a refused or ineffective edit does not leave the
    // following click armed.
    PointSetMode = 0;
    // Handled by ArmedClick without a pick afterwards, so the edited object stays selected.
    if (View.ActiveLayer == symtype::Track || mode >= viewer::pointset::RegionLeftBottom) {
      ArmedClick(mode, x, y);
      return;
    }
    if (View.ActiveLayer == symtype::Traction && (mode == viewer::pointset::Point1 || mode == viewer::pointset::Point2)) {
      const viewer::ClickPoint c = viewer::ClickAt(View, x, y);
      // A selected item goes before a selected wire; only without one is the wire's end moved.
      if (viewer::SelectedItem) {
        const viewer::EditOutcome out = viewer::EditPole(*viewer::SelectedItem, mode, c.x, c.z);
        if (!out.refusal.empty()) Refused(out.refusal);
      } else if (auto* span = static_cast<SymTraction*>(viewer::SelectedWire)) {
        const bool first = mode == viewer::pointset::Point1;
        // Gluing applies only with "Auto" ticked and only to an end that already has a pole.
        const bool glue = ChBoDrutAuto->isChecked() && span->Pole(first ? 0 : 1);
        if (!first && glue) BuDrutPrzyklejClick();
        span->MoveEnd(first ? 0 : 1, c.x, -10000, c.z);
        if (first && glue) BuDrutPrzyklejClick();
      }
    }
  }
  // Reached by an ordinary click and also after an armed click in the other layers, so there the
  // selection is made anew at the clicked place; PickClick does the redraw.
  PickClick(x, y);
}

void TFTeren::ArmedClick(int32_t mode, int x, int y) {
  namespace ps = viewer::pointset;
  const viewer::ClickPoint c = viewer::ClickAt(View, x, y);
  // The modes are ordered: track handles lie below RegionLeftBottom, region edges run up to
  // RegionLeftTop, then comes MoveInclude. A new mode must keep to these bounds, and an unknown
  // one does nothing.
  if (mode < ps::RegionLeftBottom) {
    auto* track = dynamic_cast<SymTrack*>(viewer::SelectedTrack);
    if (!track) return;  // dropped silently, the mode spent
    const viewer::EditOutcome out = viewer::MoveTrackHandle(*track, mode, c.x, c.z, PsucieProstych->isChecked());
    if (!out.refusal.empty()) {
      Refused(out.refusal);
      return;
    }
    // Nothing moved, so neither the switch update nor the redraw is needed.
    if (!out.changed) return;
    if (track->IsSwitch()) Bu27138Click();
  } else if (mode <= ps::RegionLeftTop) {
    // The last argument is half a pixel in metres: 100 units a pixel and 10 units a metre give 100
    // / 2 / 10 = 5.
    viewer::EditRegionEdges(View.RegionCorners, View.RegionValid, mode, c.x, c.z, x, y, Image1->width(),
                            Image1->height(), View.UnitsPerPixel / 2.0 / View.UnitsPerMetre);
    UpdateRegionRect();
  } else if (mode == ps::MoveInclude) {
    // The item picked on the map comes first; the signal of the current row serves only when none
    // is picked.
    SymInclude* include = viewer::SelectedItem ? viewer::SelectedItem : SignalRowInclude();
    if (!include) return;
    // Selected before the move, so the include stays selected even if the move is refused.
    viewer::ViewerSelection.Set(viewer::Held::Item, include, CurrentScenery);
    const viewer::EditOutcome out = viewer::MoveIncludeTo(*include, c.x, c.z);
    if (!out.refusal.empty()) {
      Refused(out.refusal);
      return;
    }
  } else {
    return;
  }
  DrawView(true);
}

// Replaces the whole selection by what lies under the click and brings the panels into line with
// it. The steps depend on order: selection first, then the buttons and highlight, then the marking
// that uses the selected track, and the drawing last.
void TFTeren::PickClick(int x, int y) {
  const viewer::ClickPoint c = viewer::ClickAt(View, x, y);
  const uint8_t layer = View.ActiveLayer;
  const viewer::PickResult pick = viewer::PickEntry(CurrentScenery, layer, View.ZoomShift, c.u, c.v);
  // All three are set even if the pick is null, so a click on empty ground clears the old
  // selection.
  viewer::ViewerSelection.Set(viewer::Held::Track, pick.track, CurrentScenery);
  viewer::ViewerSelection.Set(viewer::Held::Wire, pick.wire, CurrentScenery);
  viewer::ViewerSelection.Set(viewer::Held::Item, pick.item, CurrentScenery);
  // A square of 3000 units each way around the include's first map point: a point at (10000,
  // -2000) gives 7000, -5000, 13000, 1000. The sums are made in double so that points near the
  // ends of the 32-bit range do not wrap. Null empties the square.
  auto highlight = [this](const SymInclude* inc) {
    int32_t* h = View.HighlightRect;
    if (!inc) {
      h[0] = h[1] = h[2] = h[3] = 0;
      return;
    }
    const int32_t* p = inc->MapPoint(0);
    h[0] = viewer::TruncUnits(double(p[0]) - 3000);
    h[1] = viewer::TruncUnits(double(p[1]) - 3000);
    h[2] = viewer::TruncUnits(double(p[0]) + 3000);
    h[3] = viewer::TruncUnits(double(p[1]) + 3000);
  };
  if (pick.searched) {
    if (layer == symtype::Triangles || layer == symtype::Sound) {
      ButtonCopy->setVisible(false);
      ButtonPaste->setVisible(false);
      ImMini->setVisible(false);
    } else if (layer == symtype::Traction) {
      // Called also without an item, so in this layer a miss removes the square; the track branch
      // below moves it only when an item is picked.
      highlight(pick.item);
      if (pick.wire) EditWireHandle(-1);
      ButtonCopy->setVisible(false);
      ButtonPaste->setVisible(false);
      ImMini->setVisible(pick.item != nullptr);
    } else {
      ButtonCopy->setVisible(pick.track != nullptr);
      ButtonPaste->setVisible(pick.track != nullptr);
      ImMini->setVisible(false);
      if (pick.item) {
        highlight(pick.item);
        const uint8_t k = pick.item->kind;
        if ((k >= symkind::Signal && k <= symkind::Resonator) || k == symkind::W5 || k == symkind::WK)
          SelectSignalRow(pick.item);
      }
    }
    // Must follow the branches above, which hide the picture in most layers; it shows the label
    // again only if a thumbnail was read.
    if (viewer::SelectedItem) ShowModelThumbnail();
    viewer::ViewerSelection.Set(viewer::SelectedTrack, CurrentScenery);
  }
  const std::string caption = viewer::SelectionCaption(layer, pick);
  if (!caption.empty()) setWindowTitle(T(caption));
  // With "Blokada" ticked the direction entered by the user stays; otherwise it is taken from each
  // picked track.
  if (auto* track = dynamic_cast<SymTrack*>(viewer::SelectedTrack); track && !ChBoAngle->isChecked()) {
    DirectionAngle = viewer::DirectionAngle(*track);
    EdSetAngle->setText(T(viewer::DirectionText(DirectionAngle)));
  }
  // The pointer is tested as well because the box is not made in BuildForm itself.
  if (layer == symtype::Triangles && ChBoAutoSzycie && ChBoAutoSzycie->isChecked())
    if (auto* node = dynamic_cast<SymTriangles*>(pick.track)) {
      // Only a single triangle has the three corners to stitch.
      if (node->Count() != 3) {
        // Unticked rather than skipped, so the user sees that stitching has ended for this node.
        ChBoAutoSzycie->setChecked(false);
      } else if (viewer::MemoryTrack) {
        // 0 means that no corner was chosen. Otherwise the corner's radio button, one less than
        // the mode, is ticked first and the stitching is left to BuSetClick.
        if (const int32_t mode = viewer::StitchCornerMode(*node, View.MemoryPoint)) {
          RaGrPointSetItems[size_t(mode - 1)]->setChecked(true);
          BuSetClick();
        }
      }
    }
  if (viewer::SelectedTrack) {
    ApplyMarking();
    if (View.MarkMode >= 1) View.ShowGroups = true;
  }
  DrawView(true);
}

void TFTeren::ShowModelThumbnail() {
  const SymInclude* include = viewer::SelectedItem;
  if (!include) return;
  const std::string bytes = viewer::ReadThumbnail(viewer::ThumbnailName(*include));
  // Without a readable thumbnail the label keeps its last picture and its visibility.
  if (bytes.empty()) return;
  const QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "JPG");
  if (picture.isNull()) return;  // not a picture after all: the last one stays
  // The picture is drawn unscaled from the corner on white: a smaller one leaves a white margin
  // and a larger one is cut at the label's edges.
  QPixmap bitmap(ImMini->size());
  bitmap.fill(Qt::white);
  {
    // The block ends the painter before the pixmap is handed to the label.
    QPainter p(&bitmap);
    p.drawImage(0, 0, picture);
  }
  ImMini->setPixmap(bitmap);
  ImMini->setVisible(true);
}

// Gives direct access to the shown image; whoever paints into it has to call UpdateMapImage
// afterwards for the change to appear.
QImage& TFTeren::MapImage() { return Image1->image; }
void TFTeren::UpdateMapImage() { Image1->update(); }

void TFTeren::Refused(const std::string& why) { plat::ShowMessage(why, "Varnolet", plat::AskIcon::Warning); }

// ---- the origin entry ----

void TFTeren::EditXYChange(QObject* sender) {
  // Set while ApplyGeoOrigin fills both fields: after the first setText the second still holds the
  // old text, which would be read back here as the origin.
  if (OriginEditGuard) return;
  // A text that is no origin marks its field and moves nothing; it is told when the field is left.
  const std::optional<double> x = launcher::EditNumber(EditX, viewer::OriginField(false));
  // Both fields are read before either result is tested, so each gets its own mark when both are
  // wrong.
  const std::optional<double> y = launcher::EditNumber(EditY, viewer::OriginField(true));
  if (!x || !y) return;
  View.GeoOriginX = int32_t(*x);
  View.GeoOriginY = int32_t(*y);
  ApplyGeoOrigin(sender);
}

// The sender tells the case: this takes the origin from the scenery, a field means typing is going
// on, and null means a field was left. In each case the derived values are renewed together, so
// tiles, height squares and readouts use the same origin.
void TFTeren::ApplyGeoOrigin(QObject* sender) {
  const bool fromScenery = sender == this;
  if (fromScenery && CurrentScenery) {
    View.GeoOriginX = viewer::GeoOriginFrom(CurrentScenery->originX);
    View.GeoOriginY = viewer::GeoOriginFrom(CurrentScenery->originY);
  } else {
    View.GeoOriginX = viewer::NormaliseOrigin(View.GeoOriginX);
    View.GeoOriginY = viewer::NormaliseOrigin(View.GeoOriginY);
  }
  const QString x = QString::number(View.GeoOriginX), y = QString::number(View.GeoOriginY);
  if (fromScenery) {
    OriginEditGuard = true;
    EditX->setText(x);
    EditY->setText(y);
    OriginEditGuard = false;
  }
  const viewer::OriginDerived d = viewer::DeriveOrigin(View.GeoOriginX, View.GeoOriginY);
  // Everything below depends on GeoOriginX and GeoOriginY, so code that changes them elsewhere
  // must come through here.
  OriginTileBase = View.TileCodeOrigin();
  View.GeoOriginXMm = d.xMm;
  View.GeoOriginYMm = d.yMm;
  OriginDegrees[0] = d.lonDegrees;
  OriginDegrees[1] = d.latDegrees;
  // An edit being typed into keeps what the user typed until it is left: rewriting it at every
  // keystroke would turn the first digit of "488000" into "4000" under the cursor.
  for (QLineEdit* e : {EditX, EditY}) {
    const QString& text = e == EditX ? x : y;
    // setText leads back through EditXYChange into this method; comparing the texts first ends
    // that round once the field shows the normalised number.
    if (e->text() != text && (!sender || !e->hasFocus())) e->setText(text);
  }
  DrawView(true);
}
