// The debugger page's scenery manifests (INI and CSV) and the differential 7-Zip package of the
// loaded scenery; the work is done by launcher/Manifest without the window.
#include <QBoxLayout>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/Fmain.h"
#include "launcher/Manifest.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Staging.h"
#include "scenery/Symscenery.h"
#include "shell/Formbuild.h"
#include "shell/Globals.h"
#include "shell/Language.h"

namespace fs = std::filesystem;

namespace {

using launcher_form::Named;
using launcher_form::S;
using launcher_form::T;

// A long list of left-out references is cut: the first ones tell the user what to look at.
// A heading with the count, then the first few "name: reason" lines.
std::string NamedList(std::string_view heading, const std::vector<std::string>& names) {
  constexpr size_t kShown = 15;
  std::string text = std::string(heading) + " (" + std::to_string(names.size()) + "):";
  for (size_t i = 0; i < names.size() && i < kShown; ++i) text += "\r\n" + names[i];
  if (names.size() > kShown) text += "\r\n...";
  return text;
}

std::string LeftOutText(const std::vector<std::string>& leftOut) {
  return NamedList("Pominięte odwołania"_cp, leftOut);
}

// A manifest that describes files it could not read by "*" says which they were.
void TellUnreadable(const launcher::ManifestOutcome& done) {
  if (done.unreadable.empty()) return;
  plat::ShowMessage(
      done.fileName + ": " +
          NamedList("pliki opisane przez \"*\", bo nie dało się ich odczytać"_cp, done.unreadable),
      "Varnolet", plat::AskIcon::Warning);
}

// Runs 7-Zip over the list file `listFile` against the base archive and puts the package it makes
// at `pack`; what went wrong is told ("" when the package is in place). 7-Zip never gets a folder
// by its name: it enters the root by a held descriptor (reading the list and the files there), and
// writes the package into a staging folder of our own in the root, handed to it held and named by
// its descriptor. Only a package made by a run that succeeded is moved over `pack`, through the
// checked move (a link planted there is replaced as the link): otherwise the old package stays. A
// staging folder whose name no longer leads to the folder 7-Zip wrote in (swapped meanwhile) has
// what was written removed through the descriptor, and nothing is moved.
std::string PackDifferential(const std::string& sevenZip, const fs::path& base, const std::string& listFile,
                             const fs::path& pack) {
  std::error_code ec;
  const fs::path root = plat::Root().Root().empty() ? fs::current_path(ec) : fs::absolute(plat::Root().Root(), ec);
  plat::StagingFolder staging(root, ".varnolet-7z-");
  if (!staging.Made()) return "Nie można utworzyć folderu roboczego w "_cp.data() + plat::ShownPathName(root);
  const plat::FolderHandle held(staging.Path()), rootHeld(root);
  if (!held.IsOpen()) return held.Error();
  if (!rootHeld.IsOpen()) return rootHeld.Error();
  plat::WorkFolder in(rootHeld);
  in.Hand(held);
  const std::string made = launcher::kDifferentialPack;
  const std::string error = TFMain::RunPacker(
      sevenZip, launcher::DifferentialPackArguments(base.string(), listFile, held.NameInProgram() + "/" + made), in);
  if (!held.IsAt(staging.Path())) {
    held.RemoveContents(ec);
    return "Folder roboczy "_cp.data() + plat::ShownPathName(staging.Path()) +
           " został podmieniony w czasie pakowania"_cp.data();
  }
  if (!error.empty()) return error;
  if (!fs::is_regular_file(fs::symlink_status(staging.Path() / made, ec)))
    return std::string("7-Zip nie utworzył archiwum"_cp);
  if (!plat::MovePath(staging.Path() / made, pack, ec)) return plat::CheckedErrorText(ec);
  return {};
}

}  // namespace

void TFMain::AddManifestButtons(QBoxLayout* layout) {
  BuManifestIni = Named(new QPushButton(T("Generuj manifest scenerii INI"), TabShDebugger), "BuManifestIni");
  BuManifestCsv = Named(new QPushButton(T("Generuj manifest scenerii CSV"), TabShDebugger), "BuManifestCsv");
  BuManifest7z = Named(new QPushButton(T("Utwórz paczkę różnicową 7-Zip"_cp), TabShDebugger), "BuManifest7z");
  auto* row = new QHBoxLayout();
  for (QPushButton* b : {BuManifestIni, BuManifestCsv, BuManifest7z}) {
    b->setEnabled(CurrentScenery != nullptr);
    SetGreyReason(b, "Czynne po wczytaniu plików include wybranej scenerii (\"Wczytaj wszystkie include\" na "
                     "karcie \"Drzewo plików\")."_cp);
    row->addWidget(b, 1);
    SceneryToolButtons.push_back(b);
  }
  layout->addLayout(row);
  connect(BuManifestIni, &QPushButton::clicked, this, [this] { BuManifestIniClick(); });
  connect(BuManifestCsv, &QPushButton::clicked, this, [this] { BuManifestCsvClick(); });
  connect(BuManifest7z, &QPushButton::clicked, this, [this] { BuManifest7zClick(); });

  OpenDialogPack = [this] {
    // The base archive is mostly a 7-Zip one: that filter is shown first.
    QString selected = T("7-Zip archive (*.7Z *.7z)");
    const QString filters = T("RAR archive (*.RAR *.rar);;ZIP archive (*.ZIP *.zip);;"
                              "self extractor (*.EXE *.exe);;7-Zip archive (*.7Z *.7z)");
    const fs::path download = plat::Root().ResolveUser("download");
    return S(QFileDialog::getOpenFileName(this, T("Archiwum bazowe"), QString::fromStdString(download.string()),
                                          filters, &selected));
  };
}

namespace {

// The result line of a manifest written: the file and how many files it describes.
std::string ManifestResult(const launcher::ManifestOutcome& done) {
  return "Zapisano plik " + done.fileName + std::string(" (opisanych plików: "_cp) + std::to_string(done.files) + ")";
}

}  // namespace

void TFMain::BuManifestIniClick() {
  if (!CurrentScenery) return;
  const launcher::ManifestOutcome done = launcher::WriteIniManifest(*CurrentScenery);
  if (!done.Ok()) {
    plat::ShowMessage(done.error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  TellUnreadable(done);
  ShowResult(ManifestResult(done));
  BuManifestIni->setEnabled(false);
  SetGreyReason(BuManifestIni, "Manifest INI jest już zapisany; wczytaj scenerię ponownie, aby zapisać go jeszcze raz."_cp);
}

void TFMain::BuManifestCsvClick() {
  if (!CurrentScenery) return;
  const launcher::ManifestOutcome done = launcher::WriteCsvManifest(*CurrentScenery);
  if (!done.Ok()) {
    plat::ShowMessage(done.error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  TellUnreadable(done);
  ShowResult(ManifestResult(done));
  BuManifestCsv->setEnabled(false);
  SetGreyReason(BuManifestCsv, "Manifest CSV jest już zapisany; wczytaj scenerię ponownie, aby zapisać go jeszcze raz."_cp);
}

void TFMain::BuManifest7zClick() {
  if (!CurrentScenery) return;
  const launcher::ManifestOutcome list = launcher::WritePackList(*CurrentScenery);
  if (!list.Ok()) {
    plat::ShowMessage(list.error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  const std::string chosen = OpenDialogPack ? OpenDialogPack() : std::string();
  if (chosen.empty()) return;
  std::error_code ec;
  const fs::path base = plat::Root().ResolveUser(chosen);
  if (!fs::is_regular_file(base, ec)) return;
  const std::string sevenZip = Find7Zip();
  if (sevenZip.empty()) {
    plat::ShowMessage(SplashText("no7"), "Varnolet", plat::AskIcon::Error);
    return;
  }
  const std::string packName = launcher::kDifferentialPack;
  const fs::path pack = *plat::Root().Resolve(packName);
  // A package that is a link out of the root is told before 7-Zip runs; the move that puts the new
  // one in place keeps the rule by itself (a link planted meanwhile is replaced as the link).
  if (std::string refused; !plat::WriteStaysInsideRoot(pack, &refused)) {
    plat::ShowMessage(packName + ": " + refused, "Varnolet", plat::AskIcon::Error);
    return;
  }
  // 7-Zip does not write over an existing package: the old one goes only when the user says so,
  // and stays until the new one is moved over it.
  if (fs::exists(fs::symlink_status(pack, ec)) &&
      plat::Ask(packName + std::string(" już istnieje. Zastąpić?"_cp), "Varnolet", plat::AskButtons::YesNo) !=
          plat::AskAnswer::Yes)
    return;
  // The user waits for 7-Zip, and is told when it fails.
  if (const std::string error = PackDifferential(sevenZip, base, list.fileName, pack); !error.empty()) {
    std::string text = packName + ": " + error;
    if (!list.leftOut.empty()) text += "\r\n" + LeftOutText(list.leftOut);
    plat::ShowMessage(text, "Varnolet", plat::AskIcon::Error);
    return;
  }
  ShowResult("Zapisano " + list.fileName + " i " + packName + std::string(" (plików na liście: "_cp) +
             std::to_string(list.files) + std::string(", pominiętych: "_cp) + std::to_string(list.leftOut.size()) +
             ")");
  if (!list.leftOut.empty()) plat::ShowMessage(LeftOutText(list.leftOut), "Varnolet", plat::AskIcon::Warning);
}
