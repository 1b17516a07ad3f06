#include "common/Mapy.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/Checkedfs.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace fs = std::filesystem;

TMapy* CurrentMapy = nullptr;

struct TMapy::Entry {
  std::string path;
  std::unique_ptr<QImage> image;  // none: the tile is missing
};

namespace {

// The folder where the program kept its tiles before the GIS data folder existed.
constexpr std::string_view kOldProgramFolder = "varnolet\\";
constexpr const char* kTileSets[] = {"pl4000px", "pl500px", "pl128px", "pl1024px"};
// A tile's file: a JPEG of at most 8192 x 8192 pixels is far smaller.
constexpr uint64_t kMaxTileFileBytes = uint64_t{256} << 20;

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

// The tile's code: the eight characters after the first '\', 0 when they are no number.
long long TileCode(const std::string& path) {
  size_t slash = path.find('\\');
  if (slash == std::string::npos || path.size() < slash + 9) return 0;
  long long v = 0;
  for (char ch : std::string_view(path).substr(slash + 1, 8)) {
    if (ch < '0' || ch > '9') return 0;
    v = v * 10 + (ch - '0');
  }
  return v;
}

// Moves a file, creating the target's folders.
void MoveFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!plat::WriteStaysInsideRoot(to)) return;
  plat::MakeFolders(to.parent_path(), ec);
  plat::MovePath(from, to, ec);
}

}  // namespace

TMapy::TMapy(std::string baseFolder) : base_(std::move(baseFolder)) {
  if (!base_.empty() && base_.back() != '\\' && base_.back() != '/') base_ += '\\';
  const plat::RootPath& root = plat::Root();
  fs::path base = root.ResolveUser(base_);
  for (const char* set : kTileSets) {
    std::error_code ec;
    if (fs::is_directory(root.ResolveUser(base_ + set), ec)) continue;
    for (std::string_view old : {kOldProgramFolder, std::string_view("maps\\")}) {
      auto from = root.Resolve(std::string(old) + set);
      if (!from || !fs::is_directory(*from, ec)) continue;
      // A rename that fails (the first one already moved the folder) changes nothing.
      if (!plat::WriteStaysInsideRoot(root.ResolveUser(base_ + set))) continue;
      plat::MakeFolders(base, ec);
      plat::MovePath(*from, root.ResolveUser(base_ + set), ec);
    }
  }
}

TMapy::~TMapy() { Clear(); }

void TMapy::Clear() { entries_.clear(); }

int TMapy::ImageCount() const {
  int n = 0;
  for (const auto& e : entries_) n += e->image != nullptr;
  return n;
}

const QImage* TMapy::GetTile(const std::string& path, int width, bool reload) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!plat::EqualNoCase1250(entries_[i]->path, path)) continue;
    if (!reload) return entries_[i]->image.get();
    entries_.erase(entries_.begin() + long(i));
    break;
  }
  auto entry = std::make_unique<Entry>();
  entry->path = path;
  const plat::RootPath& root = plat::Root();
  // Tile paths come from map positions and downloads: they stay below the base folder.
  std::optional<fs::path> file = plat::RootPath(root.ResolveUser(base_)).Resolve(path);
  if (file && !plat::EqualNoCase1250(base_, kOldProgramFolder)) {
    auto old = root.Resolve(std::string(kOldProgramFolder) + path);
    std::error_code ec;
    if (old && IsRegularFile(*old) && !fs::exists(*file, ec)) MoveFile(*old, *file);
  }
  std::error_code ec;
  // An empty file is a placeholder waiting for its download: a missing tile, left in place.
  const long long bytes = file && IsRegularFile(*file) ? (long long)fs::file_size(*file, ec) : -1;
  std::unique_ptr<QImage> image;
  if (file && bytes != 0 && fs::is_regular_file(*file, ec)) {
    // The tile's bytes through the platform's reader: a plain file only, never a FIFO put there.
    std::string tile;
    QByteArray data;
    if (plat::ReadWholeFile(*file, tile, nullptr, kMaxTileFileBytes))
      data = QByteArray(tile.data(), static_cast<qsizetype>(tile.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPG");
    QSize size = reader.size();
    if (size.isValid() && size.width() <= kMaxTileSide && size.height() <= kMaxTileSide) {
      // The tile that has to go makes room first, and its pixels take the new tile: a full
      // cache then decodes into memory it already holds.
      image = Evict(path, kMaxEntries - 1);
      if (!image) image = std::make_unique<QImage>();
      // A tile that does not decode is remembered as missing; its file stays for the user.
      if (!reader.read(image.get()) || image->isNull()) image.reset();
    }
    if (!image && bytes > 0 && bytes < kMinTileBytes && IsRegularFile(*file)) {
      // A short file that is no picture is a broken download, deleted so that the tile is
      // fetched again; a small picture that decodes is a tile like any other.
      plat::RemovePath(*file, ec);
    }
    if (image && width == 500 && image->width() > 500 && IsRegularFile(*file)) {
      // A tile of the wrong set: used this time, fetched again next time.
      plat::RemovePath(*file, ec);
    }
  }
  entry->image = std::move(image);
  const QImage* answer = entry->image.get();
  entries_.push_back(std::move(entry));
  return answer;
}

std::unique_ptr<QImage> TMapy::Evict(const std::string& newPath, int keep) {
  // The new code counts as 0 when it is no number, so the cache still comes down to its limit.
  long long c = TileCode(newPath);
  std::unique_ptr<QImage> freed;
  while (int(entries_.size()) > keep) {
    size_t far = 0;
    long long farthest = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      long long e = TileCode(entries_[i]->path);
      long long d = std::llabs(c / 10000 - e / 10000) + std::llabs(c % 10000 - e % 10000);
      if (d > farthest) farthest = d, far = i;
    }
    if (!freed) freed = std::move(entries_[far]->image);
    entries_.erase(entries_.begin() + long(far));
  }
  return freed;
}
