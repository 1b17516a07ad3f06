// The editor's menu "NMT" and tab "NMT": outside survey points into the store (gis/Terrainpoints).
#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "editor/Feditor.h"
#include "editor/Menus.h"
#include "gis/Terrainlayers.h"
#include "gis/Terrainpoints.h"
#include "gis/Triangles.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/EditorState.h"

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

// The edit layer of "Powierzchnia terenu" in the menu "Warstwa".
constexpr int kTerrainLayerItem = 7;

}  // namespace

// The order of steps matters. NMT must exist before the item helper adds to it, and the tab page
// needs its layout and closing stretch before BuildTerrainLayerTools runs, because that method
// inserts two more buttons just above the stretch.
void TFEditor::BuildTerrainTools() {
  NMT = editor::FindOrAddMenu(menuBar(), "NMT");
  auto item = [this](const char* name, std::string_view caption, auto handler) {
    QAction* a = NMT->addAction(Q(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // The lambda reads the member when clicked, not when created, so it sees the finished action
  // although the assignment happens after the lambda is made. The four import items pass
  // themselves along, and BuAddNMT100Click picks the mode from that.
  mmImportujNMT1 = item("mmImportujNMT1", "Importuj punkty NMT-100 w cały obszar ekranu"_cp,
                        [this] { BuAddNMT100Click(mmImportujNMT1); });
  mmImportujNMT2 = item("mmImportujNMT2", "Importuj punkty NMT-100 do 300m od poprzecznych",
                        [this] { BuAddNMT100Click(mmImportujNMT2); });
  mmImportujNMT3 = item("mmImportujNMT3", "Importuj punkty NMT-100 do 300m od wybranej niwelety",
                        [this] { BuAddNMT100Click(mmImportujNMT3); });
  mmImportujNMT4 = item("mmImportujNMT4", "Importuj punkty NMT-100 do 500m od torów"_cp,
                        [this] { BuAddNMT100Click(mmImportujNMT4); });
  NMT->addSeparator();
  PoprawkocedanymiOSM1 = item("PoprawkocedanymiOSM1", "- Popraw końce danymi OSM"_cp,
                              [this] { PoprawkocedanymiOSM1Click(); });

  TaShNMT = new QWidget(PageControl);
  TaShNMT->setObjectName("TaShNMT");
  auto* page = new QVBoxLayout(TaShNMT);
  ButtonNMT = new QPushButton(Q("Odsiej"), TaShNMT);
  ButtonNMT->setObjectName("ButtonNMT");
  page->addWidget(ButtonNMT);
  BuAddKML = new QPushButton(Q("Test: dodaj punkty z KML"), TaShNMT);
  BuAddKML->setObjectName("BuAddKML");
  page->addWidget(BuAddKML);
  // Must stay the last entry of the page: the later buttons are placed by counting back one from
  // the end.
  page->addStretch(1);
  PageControl->addTab(TaShNMT, Q("NMT"));
  connect(ButtonNMT, &QPushButton::clicked, this, [this] { ButtonNMTClick(); });
  connect(BuAddKML, &QPushButton::clicked, this, [this] { BuAddKMLClick(); });

  BuildTerrainLayerTools();
  BuildSrtmTools();

  // Set only if nobody has supplied a function yet, so a chooser installed before this call is
  // kept. The path comes back as CP1250 text, and a cancelled dialog gives an empty string.
  if (!OpenDialogNMT)
    OpenDialogNMT = [this](const std::string& start) {
      return plat::Cp1250FromQString(
          QFileDialog::getOpenFileName(this, QString(), Q(start), "Text (*.txt);;* (*)"));
    };
}

namespace {

// The file chosen in the dialog started at `start`; empty when cancelled or not a file.
std::string ChooseFile(TFEditor& e, const std::string& start) {
  // A missing dialog function counts as a cancelled dialog.
  const std::string chosen = e.OpenDialogNMT ? e.OpenDialogNMT(start) : std::string();
  std::error_code ec;
  // The overload with an error code makes an inaccessible path yield false instead of throwing.
  if (chosen.empty() || !std::filesystem::is_regular_file(chosen, ec)) return {};
  // Remembered only for an accepted file, so a cancelled dialog does not lose the earlier choice.
  // The thinning and KML buttons start their dialogs from this path.
  e.NmtDialogFile = chosen;
  return chosen;
}

// Filled by position, so the order minX, minY, maxX, maxY has to match the members of MapRect.
gis::MapRect ScreenOf(const editor::ScreenWindow& w) { return {w.minX, w.minY, w.maxX, w.maxY}; }

}  // namespace

// The sender decides which points are wanted; one that matches none of the three tests means the
// whole screen. The marked-gradeline mode has an extra step before the file dialog, since it needs
// a suitable selection and an opened profile.
void TFEditor::BuAddNMT100Click(QAction* sender) {
  if (!Store.Header()) return;
  gis::NmtMode mode = gis::NmtMode::WholeScreen;
  if (sender == mmImportujNMT2) mode = gis::NmtMode::NearCrossSections;
  if (sender == mmImportujNMT4) mode = gis::NmtMode::NearTracks;
  if (sender == mmImportujNMT3) {
    mode = gis::NmtMode::NearMarkedGradeline;
    store::CurrentStore = &Store;
    store::VsfRecord* r = Paint.Selected;
    // A click on the map may select a segment of a path. It is exchanged for its name record, so
    // that the test below judges the line itself and not a piece of it.
    if (store::IsPathSegment(r)) r = store::NameRecordOf(r);
    // Marks left by an earlier opening of the profile would name another gradeline: without the
    // window opening on this one there is nothing to import around.
    if (!r || !(store::IsLevelLine(r) || store::IsCrossSection(r)) || !BuProfileClick(sender)) {
      // BuProfileClick stands last in the condition, so the profile is opened only after the
      // record has proved to be a level line or a cross-section. The same warning covers a missing
      // selection, a wrong kind and a profile that did not open.
      plat::ShowMessage("Nie została wskazana niweleta"_cp, "Wczytanie NMT dla niwelety", plat::AskIcon::Warning);
      return;
    }
  }
  const std::string file =
      ChooseFile(*this, plat::Root().ResolveUser(GisDataFolder + "NMT\\slaskie.txt").string());
  // Cancelling here leaves the store without new points, though in the marked-gradeline mode the
  // profile has been opened by then.
  if (file.empty()) return;
  const gis::ImportCounts counts = gis::ImportNmtPoints(Store, file, mode, ScreenOf(ShownWindow()));
  // Switches to the terrain surface layer, where the new points belong, and so no separate DrawMap
  // call follows.
  WarstwaClick(kTerrainLayerItem);  // repaints
  ShowResult(gis::NmtImportResult(counts, file));
}

// Thins a survey file into odsiane4.txt in the GIS data folder. An error from ThinNmtFile ends the
// method with a report, so the success message appears only when none was given.
void TFEditor::ButtonNMTClick() {
  if (!Store.Header()) return;
  const std::string file = ChooseFile(*this, NmtDialogFile);
  if (file.empty()) return;
  const gis::ThinCounts counts =
      gis::ThinNmtFile(Store, file, plat::Root().ResolveUser(GisDataFolder + "odsiane4.txt"));
  if (!counts.error.empty()) return ReportNotDone(counts.error);
  // With 120 points written from 5000 lines the message ends in "punktów NMT 120 z 5000 wierszy".
  ShowResult("Zapisano plik "_cp.data() + GisDataFolder + std::string("odsiane4.txt: punktów NMT "_cp) + std::to_string(counts.written) +
             " z " + std::to_string(counts.lines) + " wierszy");
}

// Passes the window's current map rectangle along with the file, so the view shown at the moment
// of the call is part of the input. The number of moved points goes to the window title.
void TFEditor::PoprawkocedanymiOSM1Click() {
  if (!Store.Header()) return;
  const std::string file =
      ChooseFile(*this, plat::Root().ResolveUser(GisDataFolder + "NMT\\gdyniaosm.txt").string());
  if (file.empty()) return;
  const gis::OsmCounts counts = gis::CorrectEndsFromOsm(Store, file, ScreenOf(ShownWindow()));
  store::RepaintNeeded = true;
  DrawMap();
  setWindowTitle(Q(std::string("Zmienionych punktów: "_cp) + std::to_string(counts.moved)));
}

void TFEditor::BuAddKMLClick() {
  if (!Store.Header()) return;
  const std::string file = ChooseFile(*this, NmtDialogFile);
  if (file.empty()) return;
  const gis::KmlCounts counts = gis::AddKmlPoints(Store, file);
  store::RepaintNeeded = true;
  DrawMap();
  // The title and the redraw come before the error check, so points added before a failure are
  // still shown and counted. The skipped part is left out when its count is zero.
  setWindowTitle(Q(std::string("Dodano punktów KML: "_cp) + std::to_string(counts.added) +
                   (counts.skipped ? std::string(", pominięto nieczytelnych: "_cp) + std::to_string(counts.skipped) : "")));
  if (!counts.error.empty()) ReportNotDone(counts.error);
}

// ---- terrain heights, layers and triangles ----

void TFEditor::BuildTerrainLayerTools() {
  // Unlike the helper in BuildTerrainTools, this one takes the menu as a parameter, because its
  // items are spread over several menus.
  auto item = [this](QMenu* menu, const char* name, std::string_view caption, auto handler) {
    QAction* a = menu->addAction(Q(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  NMT->addSeparator();
  QMenu* source = editor::FindOrAddSubmenu(NMT, Q("Sposób wyliczania wysokości dla przekrojów"_cp));
  // An action group is exclusive by default, so ticking one height source clears the other.
  auto* sources = new QActionGroup(this);
  Trojkaty1 = item(source, "Trojkaty1", "Trójkąty warstw od 0x30 do 0x37"_cp, [this] { Trojkaty1Click(); });
  Punktywarstw0x10i0x11 = item(source, "Punktywarstw0x10i0x11", "Punkty warstw 0x10 i 0x11",
                               [this] { Punktywarstw0x10i0x11Click(); });
  for (QAction* a : {Trojkaty1, Punktywarstw0x10i0x11}) a->setCheckable(true), sources->addAction(a);
  Przyklejdoterenu1 = item(NMT, "Przyklejdoterenu1", "Przyklej niezablokowane do terenu",
                           [this] { Przyklejdoterenu1Click(Przyklejdoterenu1); });
  mmNaprawTri = item(NMT, "mmNaprawTri", "Napraw wszystkie trójąty (może potrwać)"_cp, [this] { mmNaprawTriClick(); });

  QMenu* operations = editor::FindOrAddMenu(menuBar(), Q("Operacje"));
  // Shares its handler with Przyklejdoterenu1 from the NMT menu. The action passed as the argument
  // is what tells the two apart.
  Przyklejliniedoterenu1 = item(operations, "Przyklejliniedoterenu1", "Przyklej linie do terenu",
                                [this] { Przyklejdoterenu1Click(Przyklejliniedoterenu1); });
  QMenu* fixes = editor::FindOrAddSubmenu(operations, Q("Poprawki likwidujące różnorodność (niebezpieczne)"_cp));
  Wszystkietrjktyeksportowane1 = item(fixes, "Wszystkietrjktyeksportowane1", "Wszystkie trójkąty eksportowane"_cp,
                                      [this] { Wszystkietrjktyeksportowane1Click(); });
  mmoFlipTri = item(fixes, "mmoFlipTri", "Trójkąty powierzchnią do góry"_cp, [this] { mmoFlipTriClick(); });

  // The two terrain removals the lock guards: the layer pairs as a submenu of their item.
  if (QAction* remove = DangerousItems[1]) {
    auto* pairs = new QMenu(this);
    for (int n = 0; n < gis::kTerrainLayerPairs; ++n) {
      // For n = 0 the object name is "Warstwy0x10i0x301", with an extra 1 at the end; for n = 1 it
      // is plain "Warstwy0x11i0x31". The visible captions have no such exception.
      const std::string name = "Warstwy0x1" + std::to_string(n) + "i0x3" + std::to_string(n) + (n == 0 ? "1" : "");
      QAction* a = pairs->addAction(Q("Warstwy 0x1" + std::to_string(n) + " i 0x3" + std::to_string(n)));
      a->setObjectName(QString::fromStdString(name));
      // Tag carries the pair number to MmoTerrainRemoveClick. TerrainRemoveItems needs room for
      // kTerrainLayerPairs entries, as it is indexed with the same n.
      a->setProperty("Tag", n);
      connect(a, &QAction::triggered, this, [this, a] { MmoTerrainRemoveClick(a); });
      TerrainRemoveItems[size_t(n)] = a;
    }
    // From here on the item opens the submenu, and the removals start from the pair actions inside
    // it.
    remove->setMenu(pairs);
    remove->setProperty("NotBuilt", false);
    remove->setToolTip(QString());
    remove->setEnabled(!DangerousLocked);
  }
  if (QAction* area = DangerousItems[3]) {
    area->setObjectName("MmoBezTerenu");
    area->setProperty("NotBuilt", false);
    area->setToolTip(QString());
    area->setEnabled(!DangerousLocked);
    connect(area, &QAction::triggered, this, [this] { MmoBezTerenuClick(); });
  }

  if (TaShNMT && TaShNMT->layout()) {
    // The unchecked cast relies on BuildTerrainTools having given this page a QVBoxLayout. Another
    // layout type there would need a change here.
    auto* page = static_cast<QVBoxLayout*>(TaShNMT->layout());
    BuTriNapraw = new QPushButton(Q("Szukaj sąsiadów"_cp), TaShNMT);
    BuTriNapraw->setObjectName("BuTriNapraw");
    Button24 = new QPushButton(Q("Dodaj sąsiadów"_cp), TaShNMT);
    Button24->setObjectName("Button24");
    // Before the stretch that keeps the buttons at the top.
    page->insertWidget(page->count() - 1, BuTriNapraw);
    // With two buttons and the stretch the count is 3, so the first insertion goes to index 2. The
    // count is then 4, this one goes to index 3, and the stretch ends up at 4.
    page->insertWidget(page->count() - 1, Button24);
    connect(BuTriNapraw, &QPushButton::clicked, this, [this] { BuTriNaprawClick(BuTriNapraw); });
    connect(Button24, &QPushButton::clicked, this, [this] { Button24Click(); });
  }
}

// Copies the height mode from State to the two menu ticks and does nothing while the menu is not
// built. setChecked does not emit triggered, so the click handlers are not called back from here.
void TFEditor::TickHeightSource() {
  if (!Trojkaty1) return;
  Trojkaty1->setChecked(State.terrainHeightMode == 0);
  Punktywarstw0x10i0x11->setChecked(State.terrainHeightMode == 1);
}

// The state is changed first and the ticks are then derived from it, so menu and mode cannot
// disagree. The other height source works the same way.
void TFEditor::Trojkaty1Click() {
  State.terrainHeightMode = 0;
  TickHeightSource();
}

void TFEditor::Punktywarstw0x10i0x11Click() {
  State.terrainHeightMode = 1;
  TickHeightSource();
}

void TFEditor::Przyklejdoterenu1Click(QAction* sender) {
  if (!Store.Header()) return;
  store::CurrentStore = &Store;
  // The flag is true for the item in the NMT menu and false for the line item in "Operacje".
  gis::GlueToTerrain(sender == Przyklejdoterenu1);
}

namespace {

// The selection freed by a removal goes with it.
void DropFreedSelection(TFEditor& e) {
  // A count below 1 is taken as the sign of a freed record. This has to run after the removal and
  // before the redraw, so that no later step uses a record that is gone.
  if (e.Paint.Selected && e.Paint.Selected->count < 1) e.ShowSelection(nullptr);
  if (e.State.SelectedCurve && e.State.SelectedCurve->count < 1) e.State.SelectedCurve = nullptr;
}

}  // namespace

// Does nothing if the lock box is missing or ticked, if there is no sender, or if the store has no
// header.
void TFEditor::MmoTerrainRemoveClick(QAction* sender) {
  if (!MmoBlokada || MmoBlokada->isChecked() || !sender || !Store.Header()) return;
  // The lock is closed again before the removal, so one unlocking allows one removal and a second
  // click is refused until the box is cleared.
  MmoBlokada->setChecked(true);
  MmoBlokadaClick();
  store::CurrentStore = &Store;
  // A sender without the Tag property would read as 0, which is the first pair, so any new item
  // wired to this handler must set it.
  const gis::RemovedCounts removed = gis::RemoveTerrainLayers(sender->property("Tag").toInt());
  DropFreedSelection(*this);
  DrawMap();
  setWindowTitle(Q(std::string("Usunięto punktów: "_cp) + std::to_string(removed.points) +
                   std::string(", trójkątów: "_cp) + std::to_string(removed.triangles)));
}

// Follows the same lock rule as MmoTerrainRemoveClick: refused while the box is ticked, and the
// box is ticked again before the work starts.
void TFEditor::MmoBezTerenuClick() {
  if (!MmoBlokada || MmoBlokada->isChecked() || !Store.Header()) return;
  MmoBlokada->setChecked(true);
  MmoBlokadaClick();
  store::CurrentStore = &Store;
  gis::RemoveTerrainArea();
  DropFreedSelection(*this);
  DrawMap();
}

void TFEditor::Wszystkietrjktyeksportowane1Click() {
  if (!Store.Header()) return;
  store::CurrentStore = &Store;
  gis::MarkTrianglesForExport();
  DrawMap();
}

void TFEditor::mmoFlipTriClick() {
  if (!Store.Header()) return;
  store::CurrentStore = &Store;
  gis::FlipTrianglesFaceUp();
}

void TFEditor::BuTriNaprawClick(QObject* sender) {
  store::VsfRecord* t = Paint.Selected;
  if (!Store.Header() || !store::IsTriangle(t)) return;
  store::CurrentStore = &Store;
  gis::RepairTriangle(t);
  // The repair may free the selected triangle itself, so the selection is checked before the map
  // is drawn.
  DropFreedSelection(*this);
  // The redraw is skipped for the repair-all item as sender; the button on the tab passes itself
  // and gets one.
  if (sender != mmNaprawTri) DrawMap();
}

void TFEditor::mmNaprawTriClick() {
  if (!Store.Header()) return;
  store::CurrentStore = &Store;
  store::VsfRecord* last = gis::RepairAllTriangles();
  DropFreedSelection(*this);
  // The freed selection is dropped first and the record returned by the repair shown afterwards.
  // With null returned, a selection that survived stays.
  if (last) ShowSelection(last);
  DrawMap();
}

void TFEditor::Button24Click() {
  store::VsfRecord* t = Paint.Selected;
  if (!Store.Header() || !store::IsTriangle(t)) return;
  store::CurrentStore = &Store;
  const gis::GrowResult grown = gis::GrowTriangle(t);
  DropFreedSelection(*this);
  // GrowTriangle may name a record to select next. It is shown after the old selection has been
  // checked, so the cleanup cannot undo the new choice.
  if (grown.select) ShowSelection(grown.select);
  DrawMap();
}
