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

// Moves a downloaded tile from the root's "download\" into `target` of `folder` (made when
// missing); on another disk it is copied and then removed. Empty when it is in place, else why
// not; the download is then removed too, so nothing of it is left behind.
std::string PlaceSrtmTile(const std::string& local, const std::filesystem::path& folder,
                          const std::filesystem::path& target) {
  const auto got = RootFile(local);
  if (!got) return "nazwa pobranego pliku poza folderem symulatora";
  std::error_code ec;
  std::string error;
  // A tile is its grid of heights, nothing more: a page or a part of one is not put in place.
  const uintmax_t size = std::filesystem::file_size(*got, ec);
  constexpr uintmax_t kTileBytes = uintmax_t(kSrtmSide) * kSrtmSide * 2;
  if (ec || size != kTileBytes) {
    error = "pobrany plik nie jest kaflem SRTM3 (bajtów: "_cp.data() + std::to_string(ec ? 0 : size) + " zamiast " +
            std::to_string(kTileBytes) + ")";
  } else if (!plat::MakeFolders(folder, ec)) {
    error = ec ? plat::CheckedErrorText(ec) : std::string("nie można utworzyć folderu "_cp) + plat::ShownPathName(folder);
  } else if (!plat::MovePath(*got, target, ec)) {
    ec.clear();  // another disk: copied, then removed
    if (plat::CopyFileTo(*got, target, ec)) {
      plat::RemoveInsideRoot(*got, ec);
      return {};
    }
    error = plat::CheckedErrorText(ec);
  } else {
    return {};
  }
  std::error_code removed;
  plat::RemoveInsideRoot(*got, removed);
  return error.empty() ? std::string("zapis nieudany") : error;
}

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
  // anywhere) only when it came whole. A failed download leaves nothing and says why; a folder
  // that cannot take the tile is told before anything is fetched.
  const std::filesystem::path folder = plat::Root().ResolveUser(GisDataFolder + "SRTM");
  const std::filesystem::path target = folder / name;
  const std::string shown = GisDataFolder + "SRTM\\" + name;
  if (!plat::WriteStaysInsideRoot(target))
    return ReportNotDone(std::string("Nie pobrano pliku "_cp) + name +
                         ": nie można go zapisać jako "_cp.data() + shown +
                         std::string(" (odnośnik prowadzi poza folder symulatora)."_cp));
  const std::string local = "download\\" + name;
  constexpr uint64_t kTileBytes = uint64_t(kSrtmSide) * kSrtmSide * 2;
  if (std::string why; DownloadFile(url, local, FetchKind::SrtmTile(kTileBytes), &why) != mrOk)
    return ReportNotDone(std::string("Nie pobrano pliku "_cp) + name + ". " + why);
  if (const std::string failed = PlaceSrtmTile(local, folder, target); !failed.empty())
    return ReportNotDone(std::string("Pobrano plik "_cp) + name + ", ale nie można go zapisać jako "_cp.data() +
                         shown + ": " + failed);
  ShowResult(std::string("Pobrano plik "_cp) + name + " do " + shown + ".");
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
