/*
 * Turns the editor store into files of another simulator and puts them into the folder named in
 * the settings. Each public export hands Export a function that writes into a staging folder.
 * WriteExportFiles runs it, compares the names it made with the record of earlier exports, asks
 * before replacing files the record does not name, moves the files over and updates the record.
 * The two ATS exports share the settings section "ATS" and with it the target folder and the
 * record.
 */
#include "foreign/Export.h"

#include <algorithm>
#include <system_error>

#include "foreign/Ats2009.h"
#include "foreign/AtsNg.h"
#include "foreign/Mm2.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "platform/Staging.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"

namespace fs = std::filesystem;

namespace foreign {

fs::path ExportFolder(const char* section, const char* own) {
  std::string folder = IniText(section, "export", "");
  // A setting that names just the current folder counts as unset, so the export goes to its own
  // folder and not into the root itself.
  if (!folder.empty() && folder != "." && folder != ".\\" && folder != "./") return plat::Root().ResolveUser(folder);
  // The export's own folder is made when missing; a folder the user named must exist.
  const fs::path path = plat::Root().ResolveUser(own);
  std::error_code ec;
  plat::MakeFolders(path, ec);
  return path;
}

namespace {

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  size_t from = 0;
  while (from <= text.size()) {
    size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    // Empty parts are dropped, so "a,,b" gives "a" and "b", and an unset record gives an empty
    // list.
    if (comma > from) names.push_back(text.substr(from, comma - from));
    from = comma + 1;
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names, const char* between) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : between) + n;
  return out;
}

}  // namespace

bool WriteExportFiles(const char* section, const fs::path& folder,
                      const std::function<bool(const fs::path&, std::string*)>& produce,
                      std::vector<std::string>* written, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (error) *error = "Brak katalogu "_cp.data() + plat::ShownPathName(folder) + "; nic nie zapisano.";
    return false;
  }
  const plat::StagingFolder stage(folder, ".varnolet-eksport-");
  if (!stage.Made()) {
    if (error) *error = "Nie można utworzyć katalogu roboczego w "_cp.data() + plat::ShownPathName(folder);
    return false;
  }
  const fs::path& staging = stage.Path();
  // Up to here the target folder's own files are untouched, so a failed export leaves them as they
  // were.
  if (!produce(staging, error)) return false;

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(staging, ec))
    if (entry.is_regular_file()) names.push_back(plat::PathTo1250(entry.path().filename()));
  std::sort(names.begin(), names.end());
  // The record: the folder (a folder of the root by its name relative to the root, so a root moved
  // elsewhere still knows its own export), then the names this export wrote there.
  const fs::path real = fs::weakly_canonical(folder, ec);
  const std::string place = plat::SettingsPathName(real);
  const std::vector<std::string> record = SplitNames(IniText(section, "written", ""));
  std::error_code ec2;
  // When the setting has since moved to another folder this is false: no existing file counts as
  // this export's own, and the record is started afresh below.
  const bool samePlace =
      !record.empty() && (record.front() == place ||
                          fs::weakly_canonical(plat::Root().ResolveUser(record.front()), ec2) == real);
  std::vector<std::string> foreign;
  for (const std::string& n : names) {
    // begin() + 1 skips the folder entry; samePlace is tested first because it is true only for a
    // record that has one.
    const bool ours = samePlace && std::any_of(record.begin() + 1, record.end(),
                                               [&](const std::string& r) { return plat::EqualNoCase1250(r, n); });
    if (!ours && fs::exists(folder / plat::PathFrom1250(n), ec)) foreign.push_back(n);
  }
  if (!foreign.empty() &&
      plat::Ask("W katalogu "_cp.data() + plat::ShownPathName(folder) +
                    std::string(" są już pliki, których ten eksport nie zapisał: "_cp) + Joined(foreign, ", ") +
                    std::string(". Zastąpić je?"_cp),
                "Eksport scenerii"_cp, plat::AskButtons::YesNo, plat::AskIcon::Warning) != plat::AskAnswer::Yes) {
    if (error) *error = "Nic nie zapisano: pliki "_cp.data() + Joined(foreign, ", ") + std::string(" pozostały bez zmian."_cp);
    return false;
  }
  // The first failed move ends the loop. Files already moved stay in the target and are still
  // recorded below, so a second attempt does not ask about them; the shorter list makes the result
  // false.
  std::vector<std::string> moved;
  for (const std::string& n : names) {
    if (!plat::MovePath(staging / plat::PathFrom1250(n), folder / plat::PathFrom1250(n), ec)) {
      if (error) *error = "Nie można zapisać pliku "_cp.data() + n + ": " + plat::CheckedErrorText(ec);
      break;
    }
    moved.push_back(n);
  }
  if (ProgramIni) {
    // Names of earlier exports to the same folder are kept. Thus writing the .rtm tile does not
    // forget the ATS 2009 files, which share this record.
    std::vector<std::string> kept = samePlace ? record : std::vector<std::string>{place};
    kept.front() = place;  // an older record's absolute path becomes the relative name
    for (const std::string& n : moved)
      if (std::none_of(kept.begin() + 1, kept.end(), [&](const std::string& r) { return plat::EqualNoCase1250(r, n); }))
        kept.push_back(n);
    ProgramIni->WriteString(section, "written", Joined(kept, ","));
  }
  if (written) *written = moved;
  return moved.size() == names.size();
}

namespace {

// One export through WriteExportFiles, with its result line.
bool Export(const char* section, const char* own, const std::function<bool(const fs::path&, std::string*)>& produce,
            std::string* result) {
  const fs::path folder = ExportFolder(section, own);
  std::vector<std::string> written;
  std::string error;
  if (!WriteExportFiles(section, folder, produce, &written, &error)) {
    if (result) *result = error;
    return false;
  }
  if (result)
    *result = "Zapisano w katalogu "_cp.data() + plat::ShownPathName(folder) + std::string(" plików: "_cp) +
              std::to_string(written.size()) + " (" + Joined(written, ", ") + ")";
  return true;
}

}  // namespace

bool ExportAts2009(store::BinManager& store, std::string* result) {
  // The function below is given only the staging folder, so the real target is worked out here to
  // look for its "tram.dat".
  const fs::path target = ExportFolder("ATS", kOwnAtsFolder);
  return Export("ATS", kOwnAtsFolder, [&](const fs::path& dir, std::string* error) {
    AtsMap map;
    if (!map.ExportFromStore(store, dir, error)) return false;
    // "tram.dat" is made only for a folder without one: the trams of the folder stay.
    std::error_code ec;
    // Deleting the staged copy takes the name out of the list made afterwards: the file is then
    // neither asked about, moved nor recorded.
    if (fs::exists(target / "tram.dat", ec)) plat::RemovePath(dir / "tram.dat", ec);
    return true;
  }, result);
}

bool ExportAtsRtm(store::BinManager& store, std::string* result) {
  return Export("ATS", kOwnAtsFolder, [&](const fs::path& dir, std::string* error) {
    AtsSector tile;
    tile.BuildFromScene(store);
    return tile.SaveToFolder(dir, error);
  }, result);
}

bool ExportMm2Psdl(store::BinManager& store, std::string* result) {
  return Export("MM2", kOwnMm2Folder, [&](const fs::path& dir, std::string* error) {
    MM2_City city;
    city.psdl->BuildFromScene(store);
    return city.psdl->SaveToFolder(dir, error);
  }, result);
}

}  // namespace foreign
