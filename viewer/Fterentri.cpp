// TFTeren's terrain triangle tools and CityGML conversion: the tab "Trójkąty" (with the SRTM
// load), "Uklep pod torem" on "Napraw", "Oznacz znikające trójkąty" on "Wyświetlanie", the items
// of the menus "Trójkąty" and "CityGML". The work is done by Terentools.h and gis/Citygmltext.h.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "common/Puwg.h"
#include "gis/Citygmltext.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtriangles.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Numberedit.h"
#include "viewer/Fteren.h"
#include "viewer/Terentools.h"
#include "viewer/Terenview.h"

namespace {

QString TriText(std::string_view text) { return plat::QStringFromCp1250(text); }

// The triangles node the viewer has selected on its triangles layer; null for anything else.
SymTriangles* SelectedNode(uint8_t layer) {
  // A caller gets null when the layer is another one, when nothing is selected, or when the
  // selected object is of another type. The type test is what makes the static_cast below valid,
  // so the two must stay together.
  if (layer != symtype::Triangles || !viewer::SelectedTrack || viewer::SelectedTrack->TypeId() != symtype::Triangles)
    return nullptr;
  return static_cast<SymTriangles*>(viewer::SelectedTrack);
}

// The height typed into an edit, read as every number field is; false with a message naming the
// field and its range when it holds no height.
bool ReadHeight(QLineEdit* edit, std::string_view label, double& value) {
  // EditNumber gets the range -100000 to 100000 through the NumberField. On an empty optional,
  // value keeps what it held, so callers leave their own doubles uninitialised and must return on
  // false before using them.
  const std::optional<double> v = launcher::EditNumber(edit, plat::NumberField(label, -100000, 100000), true);
  if (v) value = *v;
  return v.has_value();
}

}  // namespace

// Needs PageControl1, TabSheet3, BuSRTMload and BuSWBD to exist already, since it places its own
// controls in or beside them. Widgets are made first and connected near the end. The menu items
// are connected as they are made.
void TFTeren::BuildTrianglesTab() {
  // One work object lives as long as the form and is handed to each conversion.
  // KonwertujFundamentyCityGMLClick dereferences it without a test, so it has to be made here,
  // before a menu item can be clicked.
  CityGmlWork = std::make_unique<gis::RingWork>(30);
  // Tab "Trójkąty": the heights of the region, the scaling, the vertical edge and the SRTM load.
  TaShTrojkaty = new QWidget();
  TaShTrojkaty->setObjectName("TaShTrojkaty");
  PageControl1->addTab(TaShTrojkaty, TriText("Trójkąty"_cp));
  auto* tab = new QVBoxLayout(TaShTrojkaty);
  // The button pointer is taken by reference, so the call fills the form's own member. The parent
  // is a parameter because the same helper also makes buttons for the "Napraw" and "Wyświetlanie"
  // tabs.
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption, QWidget* parent) {
    b = new QPushButton(TriText(caption), parent);
    b->setObjectName(name);
  };
  button(Button8, "Button8", "Dodaj do grupy", TaShTrojkaty);
  SetHint(Button8, "Zaznaczony trójkąt, tor lub przęsło (z wybranym obiektem) dołącza do grupy."_cp);
  tab->addWidget(Button8);
  auto* heights = new QGridLayout();
  // Makes one label and field pair in the given grid row and stores the field in the member passed
  // by reference. The initial text is plain text, read as a number when a button is pressed.
  auto edit = [&](QLineEdit*& e, const char* name, const char* labelName, std::string_view caption,
                  const char* value, int row) {
    auto* label = new QLabel(TriText(caption), TaShTrojkaty);
    label->setObjectName(labelName);
    e = new QLineEdit(value, TaShTrojkaty);
    e->setObjectName(name);
    heights->addWidget(label, row, 0);
    heights->addWidget(e, row, 1);
  };
  // The three starting values fit together: 281.5 lies inside the range 275 to 285 given by the
  // two fields below it.
  edit(EdWys, "EdWys", "LabelWys", "Wysokość [m]"_cp, "281.5", 0);
  edit(EdWysMin, "EdWysMin", "LabelWysMin", "Od wysokości [m]"_cp, "275", 1);
  edit(EdWysMax, "EdWysMax", "LabelWysMax", "Do wysokości [m]"_cp, "285", 2);
  tab->addLayout(heights);
  button(BuYSet, "BuYSet", "Stała wysokość"_cp, TaShTrojkaty);
  SetHint(BuYSet, "Wierzchołki w obszarze o wysokości z zakresu dostają podaną wysokość."_cp);
  button(BuGradient, "BuGradient", "Spadek ze środka"_cp, TaShTrojkaty);
  SetHint(BuGradient, "Wierzchołki w obszarze podnosi na wzniesienie od najwyższej wysokości w środku do najniższej na brzegu."_cp);
  button(ButtonSkaluj, "ButtonSkaluj", "Skaluj", TaShTrojkaty);
  SetHint(ButtonSkaluj, "Mnoży współrzędne wszystkich trójkątów przez stałe współczynniki."_cp);
  button(Button21, "Button21", "Przyklej", TaShTrojkaty);
  SetHint(Button21, "Pionową krawędź zaznaczonego trójkąta stawia na podanej wysokości."_cp);
  button(BuCityGMLblisko, "BuCityGMLblisko", "CityGML: bryła do inego pliku (<)"_cp, TaShTrojkaty);
  for (QPushButton* b : {BuYSet, BuGradient, ButtonSkaluj, Button21, BuCityGMLblisko}) tab->addWidget(b);
  // This button is made elsewhere. Adding it to the layout makes TaShTrojkaty its parent, so from
  // here on it is shown and destroyed with this tab.
  tab->addWidget(BuSRTMload);
  tab->addStretch();

  // "Uklep pod torem" on the tab "Napraw", made here when no other tool made it yet.
  for (int i = 0; i < PageControl1->count() && !TaShNapraw; ++i)
    if (PageControl1->tabText(i) == TriText("Napraw")) TaShNapraw = PageControl1->widget(i);
  // The loop above finds the tab by its caption, so the text compared there and the text given to
  // addTab here must stay the same. Otherwise a second "Napraw" tab would appear.
  if (!TaShNapraw) {
    TaShNapraw = new QWidget();
    TaShNapraw->setObjectName("TaShNapraw");
    PageControl1->addTab(TaShNapraw, TriText("Napraw"));
    auto* repair = new QVBoxLayout(TaShNapraw);
    repair->addStretch();
  }
  button(BuUklepTri, "BuUklepTri", "Uklep pod torem", TaShNapraw);
  SetHint(BuUklepTri, "Teren 50 m wokół zapamiętanego punktu (M:=P) opuszcza pod podsypkę toru."_cp);
  // insertWidget at a position exists just for box layouts. A tab with another layout, or none,
  // gets the button at a fixed place instead.
  if (auto* repair = qobject_cast<QBoxLayout*>(TaShNapraw->layout()))
    repair->insertWidget(0, BuUklepTri);
  else
    BuUklepTri->move(8, 8);

  // "Oznacz znikające trójkąty" on "Wyświetlanie", beside the other loads.
  button(Button5, "Button5", "Oznacz znikające trójkąty"_cp, TabSheet3);
  SetHint(Button5, "Zaznacza trójkąty wychodzące poza komórkę kilometrową, w której leżą."_cp);
  // indexOf gives -1 when BuSWBD is not in this layout, and -1 + 1 = 0 then puts the button at the
  // top. With BuSWBD at position 3 it goes to 4, directly below it.
  if (auto* show = qobject_cast<QBoxLayout*>(TabSheet3->layout())) show->insertWidget(show->indexOf(BuSWBD) + 1, Button5);

  // Menu "Trójkąty".
  QMenu* tri = SharedMenu(menuBar(), "mmTrojkaty", "Trójkąty"_cp);
  mmTrojkaty = tri;
  // Each handler is connected with the form as context, so Qt drops the connection when the form
  // is destroyed. The action is stored in a member because some handlers compare their sender with
  // it.
  auto item = [this](QMenu* menu, QAction*& action, const char* name, std::string_view caption, auto handler) {
    action = menu->addAction(TriText(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
  };
  item(tri, Oznaczodwrocone1, "Oznaczodwrocone1", "Oznacz odwrócone trójkąty"_cp, [this] { Button18Click(); });
  item(tri, mmtObetnij12, "mmtObetnij12", "Obetnij trójkąt z agregatu od strony 12"_cp, [this] { BuObetnij12Click(); });
  item(tri, mmtObetnij34, "mmtObetnij34", "Obetnij trójkąt z agregatu od strony 34"_cp, [this] { BuObetnij34Click(); });
  item(tri, Podzielnadwa1, "Podzielnadwa1", "Podziel na dwa na siatce 1km", [this] { Podzielnadwa1Click(); });

  // Menu "CityGML": the two conversions, their options and the per-building marks.
  mmCityGML = SharedMenu(menuBar(), "mmCityGML", "CityGML");
  // Both conversions share one handler, which tells them apart by the action passed in. The lambda
  // reads the member when it is clicked, by which time it has been assigned.
  item(mmCityGML, KonwertujBrylyCityGML1, "KonwertujBrylyCityGML1", "Konwertuj bryły CityGML"_cp,
       [this] { KonwertujFundamentyCityGMLClick(KonwertujBrylyCityGML1); });
  item(mmCityGML, KonwertujFundamentyCityGML, "KonwertujFundamentyCityGML", "Konwertuj fundamenty CityGML",
       [this] { KonwertujFundamentyCityGMLClick(KonwertujFundamentyCityGML); });
  mmCityGML->addSeparator();
  // The ticks are the items' own: a click turns them and the conversion reads them.
  auto tick = [&](QAction*& action, const char* name, std::string_view caption) {
    action = mmCityGML->addAction(TriText(caption));
    action->setObjectName(name);
    action->setCheckable(true);
  };
  tick(WczytajZero1, "WczytajZero1", "Wczytaj na poziom zero?");
  tick(RozdzielNaOsobneBryly1, "RozdzielNaOsobneBryly1", "Rozdziel na osobne bryły?"_cp);
  tick(CityGmlBliskoIgnoruj, "CityGmlBliskoIgnoruj", "Do jednego pliku - ignoruj (<)?");
  tick(CityGmlMinusIgnoruj, "CityGmlMinusIgnoruj", "Wszystkie - ignoruj (-)?");
  tick(ZapiszJakoOBJ, "ZapiszJakoOBJ", "Zapisuj jako OBJ zamiast SCM?");
  // No conversion writes OBJ: the tick is offered as the other missing tools are.
  ZapiszJakoOBJ->setEnabled(false);
  ZapiszJakoOBJ->setToolTip(TriText("Ta funkcja nie jest jeszcze dostępna."_cp));
  QMenu* chosen = mmCityGML->addMenu(TriText("Konfiguracja wybranej błyły"_cp));
  chosen->menuAction()->setObjectName("mmKonfiguracjaBryly");
  item(chosen, Importujnormalnie1, "Importujnormalnie1", "Importuj normalnie",
       [this] { Importujnormalnie1Click(Importujnormalnie1); });
  item(chosen, pomiprzyimportowaniu1, "pomiprzyimportowaniu1", "Pomiń przy importowaniu (-)"_cp,
       [this] { Importujnormalnie1Click(pomiprzyimportowaniu1); });
  item(chosen, zapiszwosobnympliku1, "zapiszwosobnympliku1", "Zapisuj w osobnym pliku (<)",
       [this] { Importujnormalnie1Click(zapiszwosobnympliku1); });

  connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
  connect(BuYSet, &QPushButton::clicked, this, [this] { BuYSetClick(); });
  connect(BuGradient, &QPushButton::clicked, this, [this] { BuGradientClick(); });
  connect(ButtonSkaluj, &QPushButton::clicked, this, [this] { ButtonSkalujClick(); });
  connect(Button21, &QPushButton::clicked, this, [this] { Button21Click(); });
  connect(BuUklepTri, &QPushButton::clicked, this, [this] { BuUklepTriClick(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  // The button passes itself as sender. It matches neither of the two actions the handler tests
  // for, so it gives the mark '<', just as the menu item zapiszwosobnympliku1 does.
  connect(BuCityGMLblisko, &QPushButton::clicked, this, [this] { Importujnormalnie1Click(BuCityGMLblisko); });
  // The file dialog is a replaceable function: one set before the tab is built is kept. It takes
  // and returns CP1250 text, and a cancelled dialog gives an empty string, which the conversion
  // takes as "do nothing".
  if (!OpenDialogGML)
    OpenDialogGML = [this](const std::string& start) {
      return plat::Cp1250FromQString(
          QFileDialog::getOpenFileName(this, QString(), TriText(start), "CityGML files (*.GML *.gml)"));
    };
}

// ---- the group and the heights ----

void TFTeren::Button8Click() {
  viewer::AddSelectionToGroup(View.ActiveLayer, viewer::SelectedTrack, viewer::SelectedWire, viewer::SelectedItem);
}

void TFTeren::BuYSetClick() {
  if (!CurrentScenery) return;
  double h, hmin, hmax;
  // The fields are read in turn and the first bad one stops the chain, so the user gets one
  // message at a time and no height is changed until all three are valid.
  if (!ReadHeight(EdWys, "Wysokość [m]"_cp, h) || !ReadHeight(EdWysMin, "Od wysokości [m]"_cp, hmin) ||
      !ReadHeight(EdWysMax, "Do wysokości [m]"_cp, hmax))
    return;
  viewer::SetConstantHeight(*CurrentScenery, viewer::RegionOf(View), h, hmin, hmax);
}

void TFTeren::BuGradientClick() {
  if (!CurrentScenery) return;
  double hmin, hmax;
  // EdWys is not read here, so a bad text in it does not block this tool. The bell is set by the
  // lower and upper height alone.
  if (!ReadHeight(EdWysMin, "Od wysokości [m]"_cp, hmin) || !ReadHeight(EdWysMax, "Do wysokości [m]"_cp, hmax)) return;
  viewer::RaiseBell(*CurrentScenery, viewer::RegionOf(View), hmin, hmax);
}

void TFTeren::BuUklepTriClick() {
  if (!CurrentScenery) return;
  // The square is laid around the memorised point: without one there is nothing to tamp under.
  if (!viewer::MemoryTrack) {
    Refused("Najpierw zapamiętaj punkt toru przyciskiem M:=P."_cp.data());
    return;
  }
  // The point is copied before SetTampRegion gets the view to change, so the region, the target
  // and the tamping all work from the same point.
  const SymPoint m = View.MemoryPoint;
  // The region has to be set before UpdateRegionRect, which brings the displayed rectangle in line
  // with it.
  viewer::SetTampRegion(View, m);
  UpdateRegionRect();
  viewer::TampUnderTrack(*CurrentScenery, m, viewer::TampTarget(m, viewer::MemoryTrack));
  // Ticked before the redraw so that the picture is drawn with the box on. Qt sends no toggled
  // signal when the box was ticked already, so the redraw is called explicitly.
  ChBoTriBad->setChecked(true);
  DrawView(true);
}

void TFTeren::ButtonSkalujClick() {
  if (!CurrentScenery) return;
  viewer::ScaleTriangles(*CurrentScenery);
  update();
  DrawView(true);
}

void TFTeren::Button21Click() {
  SymTriangles* node = SelectedNode(View.ActiveLayer);
  double base;
  // The node is tested first, so with no triangles node selected the click does nothing and raises
  // no message about the height field.
  if (!node || !ReadHeight(EdWys, "Wysokość [m]"_cp, base)) return;
  viewer::GlueVerticalEdge(*node, base);
}

// ---- marks ----

void TFTeren::Button18Click() {
  if (!CurrentScenery) return;
  viewer::MarkInvertedTriangles(*CurrentScenery);
  ChBoTriBad->setChecked(true);
  DrawView(true);
}

void TFTeren::Button5Click() {
  if (!CurrentScenery) return;
  viewer::MarkVanishingTriangles(*CurrentScenery);
  ChBoTriBad->setChecked(true);
  RedrawClick();
}

// ---- cuts and the grid split ----

void TFTeren::BuObetnij12Click() {
  SymTriangles* node = SelectedNode(View.ActiveLayer);
  // True cuts from side 12 and false, in the next handler, from side 34. The view is redrawn just
  // when CutTriangle reports a change.
  if (node && viewer::CutTriangle(*node, true)) DrawView(true);
}

void TFTeren::BuObetnij34Click() {
  SymTriangles* node = SelectedNode(View.ActiveLayer);
  if (node && viewer::CutTriangle(*node, false)) DrawView(true);
}

void TFTeren::Podzielnadwa1Click() {
  SymTriangles* node = SelectedNode(View.ActiveLayer);
  if (!node) return;
  // PointSetRow passes on which point row is chosen on the form. NotCrossing is the one outcome
  // with a message of its own; any other goes on to the redraw.
  if (viewer::DivideOnGrid(*node, PointSetRow()) == viewer::DivideOutcome::NotCrossing) {
    plat::ShowMessage("Trójkąt nie przecina siatki 1km"_cp, "Trójkąt nie podzielony"_cp);
    return;
  }
  DrawView(true);
}

// ---- CityGML ----

void TFTeren::KonwertujFundamentyCityGMLClick(QObject* sender) {
  SymScenery* scenery = CurrentScenery;
  // A zero scale would make the divisions below meaningless, so the conversion stops before the
  // file dialog opens.
  if (!scenery || View.UnitsPerMetre == 0) return;
  // Turns the view centre into metres east and north. View Y grows southwards, hence the minus.
  // With 2 units per metre, a centre of (1000, 1000) and an origin of (500000, 600000), the result
  // is (500500, 599500).
  MapPoint centre{View.ViewCentreX / View.UnitsPerMetre + View.GeoOriginX,
                  View.GeoOriginY - View.ViewCentreY / View.UnitsPerMetre};
  // Converts centre in place from metres to degrees, which MapSheetCode then takes. The order
  // matters, because the same variable holds both.
  PuwgToLatLon(centre);
  // GisDataFolder and "CityGML" are joined with no separator between them, so the folder has to
  // end with its own. The map sheet under the view centre helps choose where the dialog starts.
  const std::string start =
      gis::CityGmlStartPath(plat::Root().ResolveUser(GisDataFolder + "CityGML"), MapSheetCode(centre, -1)).string();
  const std::string chosen = OpenDialogGML ? OpenDialogGML(start) : std::string();
  // Covers a cancelled dialog, a missing dialog function and a name still holding a '*' mask,
  // which does not name one file.
  if (chosen.empty() || chosen.find('*') != std::string::npos) return;
  setWindowTitle(TriText("Przetwarzanie pliku " + chosen));
  gis::CityGmlTextOptions options;
  // Any sender other than the foundations action gives the conversion of solids.
  options.foundations = sender == KonwertujFundamentyCityGML;
  options.zero = WczytajZero1->isChecked();
  options.split = RozdzielNaOsobneBryly1->isChecked();
  options.nearIgnore = CityGmlBliskoIgnoruj->isChecked();
  options.minusIgnore = CityGmlMinusIgnoruj->isChecked();
  gis::CityGmlTextTarget target;
  target.geoReference = scenery->coordinateSystem;
  target.originEast = View.GeoOriginX;
  target.originNorth = View.GeoOriginY;
  const gis::CityGmlTextResult r = gis::WriteCityGmlScenery(chosen, target, options, *CityGmlWork);
  setWindowTitle(TriText(r.caption));
  // The status line names the files written: the near objects' file too.
  ShowResult(r.written ? r.caption + "; zapisano: scenery\\" + r.outputName + ", scenery\\blisko" + r.outputName
                       : r.caption);
  // The two errors are independent and may both be shown, one after the other. They come after the
  // caption and status line, so the result stays readable behind the messages.
  if (!r.error.empty()) Refused(r.error);
  if (!r.optionsError.empty()) Refused(r.optionsError);
}

void TFTeren::Importujnormalnie1Click(QObject* sender) {
  if (!CurrentScenery) return;
  // '+' imports normally, '-' skips the building and '<' sends it to a separate file. '<' is the
  // fallback, shared by the menu item and the button on the tab.
  const char mark = sender == Importujnormalnie1 ? '+' : sender == pomiprzyimportowaniu1 ? '-' : '<';
  const viewer::BuildingMarkOutcome out = viewer::MarkBuilding(*CurrentScenery, viewer::SelectedTrack, mark,
                                                               GisDataFolder, View.GeoOriginX, View.GeoOriginY);
  // With no mark applied there is nothing new to draw. Once it is applied, an error is reported
  // but the view is still redrawn, since the mark has taken effect in the scenery.
  if (!out.applied) return;
  if (!out.error.empty()) Refused(out.error);
  ChBoTriBad->setChecked(true);
  DrawView(true);
}

void TFTeren::GodlaArkuszymapdlaCityGML1Click() { DrawView(true); }
