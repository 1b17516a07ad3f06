// The tab "NMT"'s SRTM buttons (load, download, trial terrain text, height picture) and the
// terrain text of an NMT-100 grid (gis/Srtmtools, gis/Nmtterrain).
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/Puwg.h"
#include "common/Srtm.h"
#include "editor/Crosstemplates.h"
#include "editor/Feditor.h"
#include "editor/Fpoprzek.h"
#include "gis/Nmtterrain.h"
#include "gis/Srtmtools.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"

namespace {

QString Text(std::string_view text) { return plat::QStringFromCp1250(text); }

constexpr std::string_view kLoadCaption = "Wczytaj dane SRTM";
constexpr std::string_view kFreeCaption = "Usuń dane SRTM"_cp;

// A file of the root for a name the system makes; none when it cannot be placed there.
std::optional<std::filesystem::path> RootFile(const std::string& name) { return plat::Root().Resolve(name); }

// The cross-section editor draws its terrain line from the grid: it follows a load or a free.
void RedrawCrossSection() {
  if (FPoprzek && FPoprzek->isVisible()) FPoprzek->Button1Click();
}

}  // namespace

void TFEditor::BuildSrtmTools() {
  if (!TaShNMT || !TaShNMT->layout()) return;
  auto* page = static_cast<QVBoxLayout*>(TaShNMT->layout());
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption) {
    b = new QPushButton(Text(caption), TaShNMT);
    b->setObjectName(name);
    page->insertWidget(page->count() - 1, b);  // before the stretch that keeps the buttons at the top
  };
  button(BuSRTMload, "BuSRTMload", kLoadCaption);
  button(BuTeren, "BuTeren", "Generuj teren SCM z SRTM (test)");
  button(BuSrtmGet, "BuSrtmGet", "Pobierz plik SRTM z Internetu");
  button(Button12, "Button12", "Generuj bitmapę"_cp);
  ChBoFloat = new QCheckBox(Text("Zapisuj float na 32 bitach"), TaShNMT);
  ChBoFloat->setObjectName("ChBoFloat");
  page->insertWidget(page->count() - 1, ChBoFloat);
  button(BuNmtTerrain, "BuNmtTerrain", "Generuj teren");
  // The trial terrain and the picture read the loaded grid.
  BuTeren->setEnabled(false);
  Button12->setEnabled(false);
  connect(BuSRTMload, &QPushButton::clicked, this, [this] { BuSRTMloadClick(); });
  connect(BuTeren, &QPushButton::clicked, this, [this] { BuTerenClick(); });
  connect(BuSrtmGet, &QPushButton::clicked, this, [this] { BuSrtmGetClick(); });
  connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
  connect(BuNmtTerrain, &QPushButton::clicked, this, [this] { BuNmtTerrainClick(); });
}

void TFEditor::FreeSrtm() {
  delete editor::CurrentSrtm;
  editor::CurrentSrtm = nullptr;
  if (BuSRTMload) BuSRTMload->setText(Text(kLoadCaption));
  if (BuTeren) BuTeren->setEnabled(false);
  if (Button12) Button12->setEnabled(false);
}

void TFEditor::BuSRTMloadClick() {
  if (editor::CurrentSrtm) {
    FreeSrtm();
    RedrawCrossSection();
    ShowResult("Usunięto dane SRTM z pamięci"_cp.data());
    return;
  }
  // The south-east corner of the map shown.
  const editor::ScreenWindow shown = ShownWindow();
  MapPoint corner{OriginEastM + shown.maxX / 8192.0, OriginNorthM + shown.minY / 8192.0};
  PuwgToLatLon(corner);
  auto* grid = new SRTM();
  const std::string refused = grid->Load(GisDataFolder + "SRTM\\", corner.x, corner.y);
  editor::CurrentSrtm = grid;
  if (!refused.empty()) ReportNotDone(refused);
  ShowResult(grid->LoadResult(GisDataFolder + "SRTM\\", refused));
  BuSRTMload->setText(Text(kFreeCaption));
  BuTeren->setEnabled(true);
  Button12->setEnabled(true);
  RedrawCrossSection();
}

void TFEditor::BuSrtmGetClick() {
  MapPoint centre{OriginEastM + View.ViewCentreX / 8192.0, OriginNorthM + View.ViewCentreY / 8192.0};
  PuwgToLatLon(centre);
  const std::string name = gis::SrtmDownloadName(centre.x, centre.y);
  if (name.empty()) {
    ReportNotDone(std::string("Środek mapy leży poza obszarem plików SRTM"_cp));
    return;
  }
  const std::string host = ProgramIni ? ProgramIni->ReadString(gis::kSrtmHostSection, gis::kSrtmHostKey, "") : "";
  const std::string url = gis::SrtmDownloadUrl(host, name);
  if (url.empty()) {
    ReportNotDone(std::string("Nie podano adresu katalogu plików SRTM3: w VARNOLET.INI brak [GISDATA] "_cp) +
                  gis::kSrtmHostKey + "=http://...");
    return;
  }
  // The tile arrives in "download\" first and is moved into the GIS folder (which may lie
  // anywhere) only when it came whole. A failed download leaves nothing and says why.
  const std::string local = "download\\" + name;
  if (std::string why; DownloadFile(url, local, &why) != mrOk)
    return ReportNotDone(std::string("Nie pobrano pliku "_cp) + name + ". " + why);
  const auto got = RootFile(local);
  if (!got) return;
  std::error_code ec;
  const std::filesystem::path folder = plat::Root().ResolveUser(GisDataFolder + "SRTM");
  plat::MakeFolders(folder, ec);
  const std::filesystem::path target = folder / name;
  ec.clear();
  if (!plat::WriteStaysInsideRoot(target)) return;
  plat::MovePath(*got, target, ec);
  if (ec) {  // another disk: copied, then removed
    ec.clear();
    plat::CopyFileTo(*got, target, ec);
    std::error_code removed;
    if (!ec) plat::RemoveInsideRoot(*got, removed);
  }
  if (ec)
    ReportNotDone(std::string("Nie można zapisać pliku "_cp) + plat::ShownPathName(target) + ": " + ec.message());
}

void TFEditor::BuTerenClick() {
  if (!editor::CurrentSrtm) return;
  const gis::KmSquare square = gis::SquareOf(View.ViewCentreX, View.ViewCentreY, OriginEastM, OriginNorthM);
  const std::string name = gis::SrtmTerrainName(square);
  const auto file = RootFile(name);
  std::string error = "nazwa poza katalogiem symulatora";
  if (!file || !WriteSrtmTerrain(*editor::CurrentSrtm, *file, double(square.east), double(square.north + 1000),
                                 double(square.east + 1000), double(square.north),
                                 double(square.north - OriginNorthM), double(square.east - OriginEastM), &error)) {
    ReportNotDone(std::string("Nie zapisano terenu "_cp) + name + ": " + error);
    return;
  }
  setWindowTitle(Text("Zapisano " + name));
}

void TFEditor::Button12Click() {
  if (!editor::CurrentSrtm) return;
  const gis::KmSquare square = gis::SquareOf(View.ViewCentreX, View.ViewCentreY, OriginEastM, OriginNorthM);
  const std::string name = gis::HeightPictureName(square);
  const auto file = RootFile(name);
  std::string error = "nazwa poza katalogiem symulatora";
  if (!file || !gis::WriteHeightPicture(*editor::CurrentSrtm, square, ChBoFloat->isChecked(), *file, &error)) {
    ReportNotDone(std::string("Nie zapisano bitmapy "_cp) + name + ": " + error);
    return;
  }
  setWindowTitle(Text("Zapisano " + name));
}

void TFEditor::BuNmtTerrainClick() {
  if (!Store.Header()) return;
  const std::string start =
      NmtDialogFile.empty() ? plat::Root().ResolveUser(GisDataFolder + "NMT\\slaskie.txt").string() : NmtDialogFile;
  const std::string chosen = OpenDialogNMT ? OpenDialogNMT(start) : std::string();
  std::error_code ec;
  if (chosen.empty() || !std::filesystem::is_regular_file(chosen, ec)) return;
  NmtDialogFile = chosen;
  const auto index = RootFile("scenery\\w.ini"), terrain = RootFile("scenery\\teren2.scm");
  if (!index || !terrain) return;
  const gis::NmtTerrainResult r = gis::WriteNmtTerrain(chosen, OriginEastM, OriginNorthM, *index, *terrain);
  if (!r.written) {
    ReportNotDone(r.error);
    return;
  }
  setWindowTitle(Text(std::string("Zapisano scenery\\teren2.scm, trójkątów: "_cp) + std::to_string(r.triangles)));
}
