/*
 * Finds small vehicle pictures by name and paints them into an image, alone or side by side as a
 * strip, and rewrites BMP files that carry a longer header or surplus bytes. The two drawing entry
 * points try names in different orders, but both search through MiniBitmap and its cache, fall
 * back to the picture loaded by the constructor and end in Draw, which sets the size of the
 * target. The repair works on the files and does not refresh pictures already cached.
 */
#include "stock/Thumbnails.h"

#include <QPainter>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symdynamic.h"
#include "stock/Dynamics.h"

namespace fs = std::filesystem;

namespace {

// Gives a null image when the file is missing, above 64 MiB or not decodable as BMP. The limit
// also keeps the size within the int passed to Qt.
QImage LoadBmp(const std::string& name) {
  auto file = plat::Root().Resolve(name);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return {};
  std::string bytes;
  if (!plat::ReadWholeFile(*file, bytes, nullptr, 64u << 20)) return {};
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "BMP");
  return image;
}

// An empty text gives one empty name and "A,,B" gives three; MiniBitmap passes over the empty
// ones.
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  size_t b = 0;
  while (true) {
    size_t e = names.find(',', b);
    out.push_back(names.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return out;
}

// The target widened to `width`, keeping what it holds, `height` pixels high.
void Resize(QImage& target, int width, int height) {
  // The memory of a new image is undefined, so white is laid down first. The old content is drawn
  // unscaled at the top left, and what exceeds the new size is cut.
  QImage grown(width, height, QImage::Format_RGB32);
  grown.fill(Qt::white);
  if (!target.isNull()) {
    QPainter p(&grown);
    p.drawImage(0, 0, target);
  }
  target = grown;
}

}  // namespace

// `library` may be null; lookups that need it are then left out. If the file cannot be loaded,
// default_ is null and Draw treats it as a picture of height 0.
MiniPictures::MiniPictures(const DynamicInfo* library) : library_(library) {
  default_ = LoadBmp("textures\\mini\\other.bmp");
}

std::string MiniPictures::MiniPictureFile(const std::string& name) {
  std::string file = "textures\\mini\\" + name + ".bmp";
  if (plat::Root().Exists(file)) return file;
  if (name.size() >= 2 && plat::EqualNoCase1250(name.substr(0, 2), "EN")) {
    // "EN71-005" falls back to "EN57-005.bmp": the first four characters are replaced and up to 12
    // of the rest are kept.
    file = "textures\\mini\\EN57" + (name.size() > 4 ? name.substr(4, 12) : std::string()) + ".bmp";
    if (plat::Root().Exists(file)) return file;
  }
  return "-";
}

const QImage* MiniPictures::MiniBitmap(const std::string& folder, const std::string& names, bool large) {
  const std::string upperFolder = plat::UpperCase1250(folder);
  std::vector<std::string> candidates{upperFolder.substr(upperFolder.find_last_of('\\') + 1)};
  for (const std::string& n : SplitNames(plat::UpperCase1250(names))) candidates.push_back(n);
  // Walked backwards, so the last name wins and the folder's own name is the last resort: folder
  // "PKP\EN57" with "A,B" tries B, A, EN57.
  for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
    const std::string key = upperFolder + "\\" + *c;
    // Only pictures that loaded are stored, so a name without one is searched for again at each
    // call. The returned pointer leads into the cache and is not the caller's to delete.
    if (auto hit = cache_.find(key); hit != cache_.end()) return &hit->second;
    if (c->empty()) continue;
    const std::string file = MiniPictureFile(*c);
    if (file == "-") continue;
    QImage picture = LoadBmp(file);
    if (picture.isNull()) continue;
    if (large && picture.height() != 60 && picture.height() != 30) continue;
    return &(cache_[key] = picture);
  }
  return nullptr;
}

void MiniPictures::Draw(const QImage& picture, QImage& target, bool large, bool append, bool roundWidth) {
  int w = target.isNull() ? 0 : target.width();
  int h = target.isNull() ? 0 : target.height();
  // A target that already has a width and at least 30 rows keeps its height, so a strip stays
  // even.
  if (h < 30 || w == 0) h = large || !append ? 60 : 30;
  const int x0 = append ? w : 0;
  int width = x0 + picture.width();
  if (picture.height() != h && picture.height() != 0) {
    const long long pw = picture.width(), ph = picture.height();
    // A 101 x 60 picture at height 30 is 50.5 wide: 51 when rounded, 50 when truncated. The next
    // line caps the result at 32768 pixels.
    const long long scaled = roundWidth ? (pw * h * 2 + ph) / (2 * ph) : pw * h / ph;
    width = x0 + static_cast<int>(std::min<long long>(scaled, 1 << 15));
  } else if (picture.height() == 0 && roundWidth) {
    // Without a picture the target keeps its width here. With `roundWidth` off and no appending
    // the width is 0, and the target is emptied below.
    width = std::max(w, x0);
  }
  if (width <= 0) {
    target = QImage();
    return;
  }
  Resize(target, width, h);
  if (picture.height() == h)
    QPainter(&target).drawImage(x0, 0, picture);
  else if (picture.height() != 0)
    QPainter(&target).drawImage(QRect(x0, 0, width - x0, h), picture);
  target.setPixel(0, h - 1, 0xFFFFFFu);
}

void MiniPictures::DrawThumbnail(const SymDynamic& vehicle, QImage& target, bool reversed, bool large,
                                 bool append) {
  (void)reversed;  // a reversed vehicle is drawn as it stands in the catalogue
  const QImage* picture = nullptr;
  // The names of the catalogue entry go first, then the model, then the type of the model;
  // DrawVehicleMini starts with the type.
  if (library_) picture = MiniBitmap(vehicle.folder, library_->VehicleEntry(&vehicle), large);
  const std::string model = NormalizedModelName(vehicle.model, "");
  if (!picture) picture = MiniBitmap(vehicle.folder, model, large);
  if (!picture && library_) picture = MiniBitmap(vehicle.folder, library_->VehicleTypeOf(model), large);
  Draw(picture ? *picture : default_, target, large, append, true);
}

void MiniPictures::DrawVehicleMini(const std::string& folder, const std::string& model, bool append,
                                   bool large, QImage& target) {
  const QImage* picture = library_ ? MiniBitmap(folder, library_->VehicleTypeOf(model), large) : nullptr;
  if (!picture) picture = MiniBitmap(folder, model, large);
  Draw(picture ? *picture : default_, target, large, append, false);
}

namespace {

// Each byte passes through uint8_t, since a negative char would spread its sign over the higher
// bits. The caller makes sure that four bytes exist at `at`.
uint32_t U32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

int RepairMiniBitmaps(std::string* error) {
  auto folder = plat::Root().Resolve("textures\\mini");
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return 0;
  // Gathered before any work, because the loop below writes into the folder that is being listed.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(*folder, ec)) {
    std::error_code fec;
    if (entry.is_regular_file(fec) && plat::EndsWithNoCase1250(entry.path().filename().string(), ".bmp"))
      files.push_back(entry.path());
  }
  int repaired = 0;
  for (const fs::path& file : files) {
    std::string b;
    if (!plat::ReadWholeFile(file, b, nullptr, 64u << 20) || b.size() < 54) continue;
    // Padded rows times a height of 30 or 60 give a multiple of 30, so such a file with a 54-byte
    // header and nothing extra is passed over here.
    if ((b.size() - 54) % 30 == 0) continue;
    if ((uint8_t(b[28]) | uint8_t(b[29]) << 8) != 24) continue;
    // Read as signed, because a BMP stored top row first has a negative height; the next line
    // skips those.
    const int32_t width = static_cast<int32_t>(U32(b, 18)), height = static_cast<int32_t>(U32(b, 22));
    if (width <= 0 || height <= 0 || width > 1 << 16 || height > 1 << 16) continue;
    // Rows are padded to 4 bytes: width 101 takes 303 bytes, stored as 304. The 64-bit arithmetic
    // keeps the largest accepted size from overflowing.
    const uint64_t row = (3ull * width + 3) / 4 * 4, size = row * height;
    const uint32_t offset = U32(b, 10);
    std::string fixed;
    if (offset == 54 && b.size() >= 54 + size) {
      fixed = b.substr(0, 54 + size);
    } else if (offset == 122 && b.size() >= 122 + size) {
      // Drops the 68 header bytes between 54 and 122, so the header size becomes 40 and the pixels
      // start at 54.
      fixed = b.substr(0, 54) + b.substr(122, size);
      Put32(fixed, 14, 40);
      Put32(fixed, 10, 54);
    } else {
      continue;  // another header, or fewer pixels than the header claims
    }
    Put32(fixed, 2, static_cast<uint32_t>(54 + size));
    Put32(fixed, 34, static_cast<uint32_t>(size));
    if (fixed == b) continue;
    // The first failed write ends the run with -1; files rewritten before it stay rewritten.
    if (!plat::WriteFileAtomic(file, fixed, error)) return -1;
    ++repaired;
  }
  return repaired;
}
