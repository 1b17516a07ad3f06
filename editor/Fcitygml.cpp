// The editor's CityGML items of the menu "NMT": building foundations from a map sheet's file
// (gis/Foundations) and the tick that makes triangles of them at once.
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <filesystem>

#include "common/Puwg.h"
#include "editor/Feditor.h"
#include "gis/Foundations.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Vsfheader.h"

namespace {

QString QC(std::string_view text) { return plat::QStringFromCp1250(text); }

// The edit layer of "Powierzchnia terenu" in the menu "Warstwa".
constexpr int kTerrainEditLayer = 7;

}  // namespace

void TFEditor::BuildCityGmlTools() {
  NMT->addSeparator();
  ImportujCityGML1 = NMT->addAction(QC("Importuj fundamenty CityGML do 150m od poprzecznych"));
  ImportujCityGML1->setObjectName("ImportujCityGML1");
  connect(ImportujCityGML1, &QAction::triggered, this, [this] { ImportujCityGML1Click(); });
  CityGMLtrojkaty1 = NMT->addAction(QC("Wczytując CityGML generuj od razu trójkąty?"_cp));
  CityGMLtrojkaty1->setObjectName("CityGMLtrojkaty1");
  CityGMLtrojkaty1->setCheckable(true);
  // The tick is the item's own: a click inverts it, nothing else.
  connect(CityGMLtrojkaty1, &QAction::triggered, this, [this] { CityGMLtrojkaty1Click(); });
  if (!OpenDialogGML)
    OpenDialogGML = [this](const std::string& start) {
      return plat::Cp1250FromQString(
          QFileDialog::getOpenFileName(this, QString(), QC(start), "CityGML files (*.GML *.gml)"));
    };
}

void TFEditor::CityGMLtrojkaty1Click() {
  // QAction has already turned its tick; the handler keeps it as the item shows it.
}

void TFEditor::ImportujCityGML1Click() {
  const store::VsfHeader* header = Store.Header();
  if (!header) return;
  const double east = header->OriginEastKm() * 1000.0, north = header->OriginNorthKm() * 1000.0;
  MapPoint centre{View.ViewCentreX / 8192.0 + east, View.ViewCentreY / 8192.0 + north};
  PuwgToLatLon(centre);
  const std::string start =
      gis::CityGmlStartPath(plat::Root().ResolveUser(GisDataFolder + "CityGML"), MapSheetCode(centre, -1)).string();
  const std::string chosen = OpenDialogGML ? OpenDialogGML(start) : std::string();
  if (chosen.empty() || chosen.find('*') != std::string::npos) return;
  setWindowTitle(QC("Przetwarzanie pliku " + chosen));
  const editor::ScreenWindow w = ShownWindow();
  const gis::FoundationResult r = gis::ImportFoundations(Store, chosen, {w.minX, w.minY, w.maxX, w.maxY},
                                                         CityGMLtrojkaty1->isChecked(), CityGmlWork, CityGmlPoints);
  setWindowTitle(QC(r.caption));
  // Repairing the triangles may have freed a selected duplicate point.
  if (Paint.Selected && Paint.Selected->count < 1) ShowSelection(nullptr);
  if (State.SelectedCurve && State.SelectedCurve->count < 1) State.SelectedCurve = nullptr;
  store::RepaintNeeded = true;
  WarstwaClick(kTerrainEditLayer);
  if (!r.optionsError.empty()) ReportNotDone(r.optionsError);
}
