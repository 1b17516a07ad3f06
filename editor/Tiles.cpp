/*
 * Picks the map tile under the view centre, finds how far a store shifts the drawing for a tile
 * set, and brings one tile to disk through a web-service client. TileUnderCentre turns zoom and
 * position into a TileOrder, and DownloadTile resolves that order's file below the GIS folder and
 * tells how the attempt ended. A transfer counts as done only if the client names no failure and
 * the target's file stamp differs from the one taken before it. No state is kept here between
 * calls.
 */
#include "editor/Tiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "editor/Mappainter.h"
#include "platform/Checkedfs.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace fs = std::filesystem;

namespace editor {

std::string CellMapName(std::string_view system) {
  // Cut at the NUL before trimming, or bytes behind it would hide the trailing spaces: " 1992 ",
  // NUL, "xy" gives "1992".
  system = system.substr(0, std::min(system.size(), system.find('\0')));
  while (!system.empty() && system.front() == ' ') system.remove_prefix(1);
  while (!system.empty() && system.back() == ' ') system.remove_suffix(1);
  // A longer name is rejected, not shortened, and dots or path separators fail too, so the result
  // can serve as a file stem.
  const bool plain =
      !system.empty() && system.size() <= 8 && std::all_of(system.begin(), system.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
      });
  return plain ? std::string(system) : std::string();
}

void TileShiftFor(const store::BinManager& store, const std::string& folder, int32_t& shiftX,
                  int32_t& shiftY) {
  shiftX = shiftY = 0;
  for (int s = 1; s < store.SlotCount(); ++s) {
    const store::VsfRecord* r = store.SlotAt(s);
    // A count below 1 marks a slot that starts no record, such as the branch slot of a turnout.
    if (!r || r->count < 1 || r->Layer() != 0x21 || r->LowKind() < 0x20 || r->LowKind() > 0x2F) continue;
    if (store::ReadNameText(r) != folder) continue;
    // Millimetres to store units, kept inside 32 bits.
    auto units = [](int32_t mm) {
      // The sign flips: 1000 mm gives -8192 units. The clamp must come before the cast, since
      // converting an out-of-range double to int32_t is undefined.
      return int32_t(std::clamp(-std::round(mm * 8.192), -2147483648.0, 2147483647.0));
    };
    shiftX = units(r->I32At(20));
    shiftY = units(r->I32At(24));
    return;
  }
}

std::optional<TileOrder> TileUnderCentre(int z, const std::string& setFolder, int64_t originEastMm,
                                         int64_t originNorthMm, int32_t drawCentreX, int32_t drawCentreY) {
  TileOrder order;
  bool topographic = false;
  if (z >= 7 && z <= 10) {
    order = {0, 0, "ORTOFOTOMAPA", "", 400, 100, true};
  } else if (z == 11 || z == 12) {
    order = {0, 0, "TOPO_10_42", "", 1000, 1000, false};
    topographic = true;
  } else if (z == 13 || z == 14) {
    order = {0, 0, "ORTOFOTOMAPA", "", 500, 1000, false};
  } else {
    return std::nullopt;
  }
  const double scale = order.hundredMetre ? 1e-5 : 1e-6;
  // Millimetres become a whole tile number, and the corner follows from it: origin 500,000,000 mm
  // and centre 1,228,800 units (150,000 mm) give 5001.5 hundred-metre tiles, so column 5001 and
  // eastM 500100.
  const int64_t column = int64_t(std::trunc((double(originEastMm) + drawCentreX / 8.192) * scale));
  const int64_t row = int64_t(std::trunc((double(originNorthMm) + drawCentreY / 8.192) * scale));
  order.eastM = column * order.metres;
  order.northM = row * order.metres;
  order.file = TileFileName(setFolder, order.metres, order.eastM, order.northM, topographic);
  return order;
}

namespace {

// What tells one file from another that took its name: its identity, length and time of change.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  bool operator==(const FileStamp& o) const {
    // Device and inode reveal a file replaced by another; size and the nanosecond time reveal one
    // rewritten in place.
    return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};
std::optional<FileStamp> StampOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

}  // namespace

TileDownloadResult DownloadTile(const TileOrder& order, const std::string& gisFolder, bool forced,
                                MapTileClient* client) {
  const fs::path target = plat::Root().ResolveUser(gisFolder + order.file);
  std::error_code ec;
  plat::MakeFolders(target.parent_path(), ec);
  if (!order.hundredMetre && order.pixels == 500) {
    // Such tiles were once kept in "varnolet\"; one found there moves into the GIS data folder.
    const size_t slash = order.file.rfind('\\');
    const std::string name = order.file.substr(slash == std::string::npos ? 0 : slash + 1);
    if (auto old = plat::Root().Resolve("varnolet\\" + name); old && !fs::exists(target, ec)) {
      // symlink_status does not follow links, so a symbolic link stays where it is. A tile moved
      // here is then found by the presence check below, and an unforced call ends without asking
      // the service.
      if (fs::is_regular_file(fs::symlink_status(*old, ec)) && plat::WriteStaysInsideRoot(target))
        plat::MovePath(*old, target, ec);
    }
  }
  if (!forced && fs::exists(target, ec)) return {TileDownload::Present, {}, false};
  if (!client || !client->OrderMapTile(order, plat::PathTo1250(target)))
    return {TileDownload::Refused, {}, false};
  // Must be taken before RunModal, which may replace the file; an empty stamp means no tile was
  // there.
  const std::optional<FileStamp> before = StampOf(target);
  client->RunModal();
  const std::optional<FileStamp> after = StampOf(target);
  // The client's word on a failure counts; so does a tile that is not there, or the very file
  // that was there before (a transfer that failed keeps it).
  std::string why = client->LastFailure();
  if (!why.empty() || !after || (before && *before == *after))
    return {TileDownload::Failed, std::move(why), before && after && *before == *after};
  if (order.hundredMetre && fs::file_size(target, ec) == 5002) {
    plat::RemovePath(target, ec);
    return {TileDownload::ErrorPicture, {}, false};
  }
  return {TileDownload::Loaded, {}, false};
}

}  // namespace editor
