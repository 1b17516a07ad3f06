#pragma once
// The cache of JPEG map tiles read from the GIS data folder: up to 100 decoded images, missing
// tiles remembered, broken tile files deleted (empty placeholders are missing tiles and stay), tiles left in older folders moved in.
#include <memory>
#include <string>
#include <vector>

class QImage;

class TMapy {
 public:
  // Decoded images held at most (one more while a new tile comes in).
  static constexpr int kMaxEntries = 100;
  // Tile files below this size that do not decode are broken downloads.
  static constexpr long long kMinTileBytes = 5000;
  // Pictures larger than this on a side are no tiles: refused before decoding.
  static constexpr int kMaxTileSide = 8192;

  // `baseFolder`: the GIS data folder, ending in '\', below the root or absolute. Moves the
  // tile-set folders of older versions into it.
  explicit TMapy(std::string baseFolder);
  ~TMapy();
  TMapy(const TMapy&) = delete;
  TMapy& operator=(const TMapy&) = delete;

  // Frees every cached image and forgets the missing tiles.
  void Clear();
  // The decoded tile "<set>\<code>.jpg", owned by the cache, or none when the tile is missing
  // or does not decode. `reload` reads the disk again for a tile already asked for.
  const QImage* GetTile(const std::string& path, int width, bool reload);

  int EntryCount() const { return int(entries_.size()); }
  int ImageCount() const;
  const std::string& BaseFolder() const { return base_; }

 private:
  struct Entry;
  // Removes the entries farthest from the new tile until `keep` are left; the first image
  // removed is handed back for reuse.
  std::unique_ptr<QImage> Evict(const std::string& newPath, int keep);

  std::vector<std::unique_ptr<Entry>> entries_;
  std::string base_;
};

// The one cache of the process; none until first needed.
extern TMapy* CurrentMapy;
