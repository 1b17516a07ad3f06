// TFTeren's cell tools: "Przydziały komórek" loading the cell map when needed, on tab "Komórki" the
// cell code, the hidden per-cell save of the group and the cell map's download, and in "Operacje"
// the cell codes and naming-range prefixes put into names. The work is done by Celltools.h.
#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symscenery.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Webservice.h"
#include "store/Cell.h"
#include "viewer/Celltools.h"
#include "viewer/Fteren.h"

namespace {

QString CellsText(std::string_view text) { return plat::QStringFromCp1250(text); }

bool FileExists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(plat::Root().ResolveUser(name), ec);
}

}  // namespace

void TFTeren::BuildCellsTools() {
  // Tab "Komórki": the code of the cell and its two buttons below what the tab holds.
  auto* code = new QHBoxLayout();
  auto* label = new QLabel(CellsText("Kod komórki"_cp), TabSheet4);
  label->setObjectName("LabelCellId");
  MaEdCellId = new QLineEdit(TabSheet4);
  MaEdCellId->setObjectName("MaEdCellId");
  // Three letters, turned to capitals as they are typed.
  MaEdCellId->setInputMask(">AAA");
  MaEdCellId->setText("AAA");
  MaEdCellId->setMaximumWidth(60);
  code->addWidget(label);
  code->addWidget(MaEdCellId);
  BuCellSave = new QPushButton(CellsText("Zapis grupy torów"_cp), TabSheet4);
  BuCellSave->setObjectName("BuCellSave");
  // A tool kept in the form but not offered: nothing shows it.
  BuCellSave->setVisible(false);
  Button7 = new QPushButton(CellsText("Pobierz plik z przypisaniem komórek"_cp), TabSheet4);
  Button7->setObjectName("Button7");
  SetHint(Button7, "Pobiera z serwisu pakiet danych GIS układu współrzędnych scenerii i wczytuje przypisanie komórek."_cp);
  code->addWidget(BuCellSave);
  if (auto* tab = qobject_cast<QVBoxLayout*>(TabSheet4->layout())) {
    // Before the stretch that closes the tab.
    const int at = tab->count() > 0 && tab->itemAt(tab->count() - 1)->spacerItem() ? tab->count() - 1 : tab->count();
    tab->insertLayout(at, code);
    tab->insertWidget(at + 1, Button7);
  }

  QMenu* operacje = mmOperacje ? mmOperacje : menuBar()->addMenu(CellsText("Operacje"));
  auto item = [&](QAction*& action, const char* name, std::string_view caption) {
    action = operacje->addAction(CellsText(caption));
    action->setObjectName(name);
  };
  item(KodKomorki1, "KodKomorki1", "Dodaj kody komórek do nazw (z małej)"_cp);
  item(WczytajZasiegiNazw1, "WczytajZasiegiNazw1", "Wczytaj zasięgi nazewnictwa"_cp);
  item(PoprawNazwy1, "PoprawNazwy1", "Popraw nazwy wg zasięgu nazewnictwa"_cp);

  // The box loads the map before the redraw it asks for.
  connect(ChBoCells, &QCheckBox::clicked, this, [this] { ChBoCellClick(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(BuCellSave, &QPushButton::clicked, this, [this] { BuCellSaveClick(); });
  connect(KodKomorki1, &QAction::triggered, this, [this] { KodKomorki1Click(); });
  connect(WczytajZasiegiNazw1, &QAction::triggered, this, [this] { WczytajZasiegiNazw1Click(); });
  connect(PoprawNazwy1, &QAction::triggered, this, [this] { PoprawNazwy1Click(); });
}

void TFTeren::ChBoCellClick() {
  store::CellFile* cells = store::CurrentCellFile;
  if (cells && !cells->Loaded() && CurrentScenery) {
    // The system's name comes from the scenery's text: only a plain name reaches a path.
    const std::string& system = CurrentScenery->coordinateSystem;
    const std::string file = GisDataFolder + system + ".DEF";
    if (ValidGisSystemName(system) && FileExists(file)) cells->LoadFromFile(file);
  }
  DrawView(true);
}

void TFTeren::Button7Click() {
  if (!CurrentScenery) return;
  // Asked for the system of the scenery shown now; the map it brings is that system's.
  const std::string system = CurrentScenery->coordinateSystem;
  if (!ValidGisSystemName(system)) {
    plat::ShowMessage(std::string("Układ współrzędnych scenerii nie nazywa pakietu danych GIS: "_cp) + system,
                      "Varnolet", plat::AskIcon::Error);
    return;
  }
  // Only an archive that has just arrived whole is unpacked (a stale one is left alone).
  if (std::string why; !DownloadGisData(system, &why)) {
    plat::ShowMessage("Nie pobrano pakietu " + plat::LowerCase1250(system) + ".7z" +
                          std::string("; przypisanie komórek nie zostało wczytane. "_cp) + why,
                      "Varnolet", plat::AskIcon::Error);
    return;
  }
  const std::string file = GisDataFolder + plat::UpperCase1250(system) + ".DEF";
  store::CellFile* cells = store::CurrentCellFile;
  if (!cells) return;
  std::string error;
  if (!FileExists(file) || !cells->LoadFromFile(file, &error)) {
    plat::ShowMessage(std::string("Nie wczytano przypisania komórek "_cp) + file + (error.empty() ? "" : ": " + error),
                      "Varnolet", plat::AskIcon::Error);
    return;
  }
  ChBoCells->setChecked(true);
  DrawView(true);
}

void TFTeren::BuCellSaveClick() {
  if (!CurrentScenery) return;
  const std::string code = plat::Cp1250FromQString(MaEdCellId->text());
  const std::string file = viewer::CellSceneryFile(code);
  if (viewer::ValidCellCode(code) && FileExists(file) &&
      plat::Ask("Zastąpić plik "_cp.data() + file + "?", "Varnolet", plat::AskButtons::OkCancel) != plat::AskAnswer::Ok)
    return;
  std::string message;
  if (!viewer::SaveGroupToCell(*CurrentScenery, code, message))
    plat::ShowMessage(message, "Varnolet", plat::AskIcon::Error);
}

void TFTeren::KodKomorki1Click() {
  store::CellFile* cells = store::CurrentCellFile;
  if (!CurrentScenery || !cells || !cells->Loaded()) return;
  const viewer::NameCounts counts =
      viewer::AddCellCodesToNames(*CurrentScenery, *cells, View.GeoOriginX, View.GeoOriginY);
  setWindowTitle(CellsText(viewer::CellCodesCaption(counts)));
  DrawView(true);
}

void TFTeren::WczytajZasiegiNazw1Click() {
  View.NamingRanges.clear();
  RangeWatch.Follow(CurrentScenery);
  int32_t refused = 0;
  std::string file;
  if (CurrentScenery)
    viewer::LoadNamingRanges(GisDataFolder, CurrentScenery->coordinateSystem, View.GeoOriginX, View.GeoOriginY,
                             View.NamingRanges, &file, &refused);
  // A prefix that would split a name in the scenery's text leaves its line out, and says so.
  if (refused)
    plat::ShowMessage(file + ": pominięto wierszy: "_cp.data() + std::to_string(refused) +
                          " (przedrostek ze spacją, \";\", \"//\" albo \"/*\")"_cp.data(),
                      "Varnolet", plat::AskIcon::Warning);
  DrawView(true);
}

void TFTeren::PoprawNazwy1Click() {
  if (!CurrentScenery) return;
  if (View.NamingRanges.empty()) WczytajZasiegiNazw1Click();
  const viewer::NameCounts counts = viewer::FixNamesByRanges(*CurrentScenery, View.NamingRanges);
  setWindowTitle(CellsText(viewer::RangeNamesCaption(counts)));
  DrawView(true);
}

int TFTeren::FindNamingRange(double x, double z) const { return viewer::FindNamingRange(View.NamingRanges, x, z); }
