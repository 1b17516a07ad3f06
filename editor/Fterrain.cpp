// The editor's menu "NMT" and tab "NMT": outside survey points into the store (gis/Terrainpoints).
#include <QAction>
#include <QFileDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "editor/Feditor.h"
#include "editor/Menus.h"
#include "gis/Terrainpoints.h"
#include "launcher/Globals.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "store/Binclass.h"

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

// The edit layer of "Powierzchnia terenu" in the menu "Warstwa".
constexpr int kTerrainLayerItem = 7;

}  // namespace

void TFEditor::BuildTerrainTools() {
  NMT = editor::FindOrAddMenu(menuBar(), "NMT");
  auto item = [this](const char* name, std::string_view caption, auto handler) {
    QAction* a = NMT->addAction(Q(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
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
  page->addStretch(1);
  PageControl->addTab(TaShNMT, Q("NMT"));
  connect(ButtonNMT, &QPushButton::clicked, this, [this] { ButtonNMTClick(); });
  connect(BuAddKML, &QPushButton::clicked, this, [this] { BuAddKMLClick(); });

  if (!OpenDialogNMT)
    OpenDialogNMT = [this](const std::string& start) {
      return plat::Cp1250FromQString(
          QFileDialog::getOpenFileName(this, QString(), Q(start), "Text (*.txt);;* (*)"));
    };
}

namespace {

// The file chosen in the dialog started at `start`; empty when cancelled or not a file.
std::string ChooseFile(TFEditor& e, const std::string& start) {
  const std::string chosen = e.OpenDialogNMT ? e.OpenDialogNMT(start) : std::string();
  std::error_code ec;
  if (chosen.empty() || !std::filesystem::is_regular_file(chosen, ec)) return {};
  e.NmtDialogFile = chosen;
  return chosen;
}

gis::MapRect ScreenOf(const editor::ScreenWindow& w) { return {w.minX, w.minY, w.maxX, w.maxY}; }

}  // namespace

void TFEditor::BuAddNMT100Click(QAction* sender) {
  if (!Store.Header()) return;
  gis::NmtMode mode = gis::NmtMode::WholeScreen;
  if (sender == mmImportujNMT2) mode = gis::NmtMode::NearCrossSections;
  if (sender == mmImportujNMT4) mode = gis::NmtMode::NearTracks;
  if (sender == mmImportujNMT3) {
    mode = gis::NmtMode::NearMarkedGradeline;
    store::CurrentStore = &Store;
    store::VsfRecord* r = Paint.Selected;
    if (store::IsPathSegment(r)) r = store::NameRecordOf(r);
    // Marks left by an earlier opening of the profile would name another gradeline: without the
    // window opening on this one there is nothing to import around.
    if (!r || !(store::IsLevelLine(r) || store::IsCrossSection(r)) || !BuProfileClick(sender)) {
      plat::ShowMessage("Nie została wskazana niweleta"_cp, "Wczytanie NMT dla niwelety", plat::AskIcon::Warning);
      return;
    }
  }
  const std::string file =
      ChooseFile(*this, plat::Root().ResolveUser(GisDataFolder + "NMT\\slaskie.txt").string());
  if (file.empty()) return;
  gis::ImportNmtPoints(Store, file, mode, ScreenOf(ShownWindow()));
  WarstwaClick(kTerrainLayerItem);  // repaints
}

void TFEditor::ButtonNMTClick() {
  if (!Store.Header()) return;
  const std::string file = ChooseFile(*this, NmtDialogFile);
  if (file.empty()) return;
  const gis::ThinCounts counts =
      gis::ThinNmtFile(Store, file, plat::Root().ResolveUser(GisDataFolder + "odsiane4.txt"));
  if (!counts.error.empty()) ReportNotDone(counts.error);
}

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
  if (!counts.error.empty()) ReportNotDone(counts.error);
}
