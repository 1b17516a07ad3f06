/*
 * Turns picture files into QImages for previews and writes pictures back to disk. Each load starts
 * with ReadPictureBytes, which bounds the file's length. PNG and DDS content then passes
 * HeaderAcceptable before SOIL decodes it, and the decoded size is tested again before pixels are
 * copied; JPEG is decoded by Qt. LoadScaledPicture fits the result into a box with red standing
 * for transparency, and LoadPicture turns that red into clear pixels on a label.
 */
#include "shell/Picture.h"

#include <SOIL/SOIL.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace fs = std::filesystem;

namespace {

// The decoder trusts the sizes in a picture's header: a file of a few hundred bytes claiming
// 40000 x 40000 pixels made it hand back a buffer far smaller than those pixels (its sizes are
// 32-bit), and made it allocate gigabytes. Pictures here are previews and thumbnails.
constexpr int64_t kMaxSide = 16384;
// 67,108,864 pixels, which as RGBA take 256 MiB: 8192 x 8192 just fits, while 16384 x 16384 passes
// the side limit but not this one.
constexpr int64_t kMaxPixels = int64_t{64} << 20;

// The 64-bit parameters hold any 32-bit header value without turning negative, and the sides are
// tested before the product, which therefore cannot overflow.
bool SizeAcceptable(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// Lowest byte first: 00 02 00 00 gives 512. The top byte is made unsigned before the shift, as it
// would otherwise reach the sign bit of an int.
uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Highest byte first, the order of PNG: 00 00 02 00 gives 512.
uint32_t Be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The bytes of a picture file: a plain file only (platform/ReadFile.h), of at most a DDS of the
// largest accepted size with its smaller pictures.
constexpr uint64_t kMaxPictureFileBytes = 128 + uint64_t(kMaxPixels) * 4 * 4 / 3 + (uint64_t{1} << 20);

bool ReadPictureBytes(const fs::path& file, std::string& bytes) {
  return plat::ReadWholeFile(file, bytes, nullptr, kMaxPictureFileBytes);
}

// Checks the sizes a PNG or DDS header claims before the decoder sees the file; other content
// is bounded after decoding.
bool HeaderAcceptable(const std::string& bytes) {
  unsigned char head[128] = {};
  const size_t got = std::min(bytes.size(), sizeof head);
  std::memcpy(head, bytes.data(), got);
  const uint64_t size = bytes.size();
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // A PNG's width and height stand at bytes 16 and 20, right after the signature and the first
  // chunk's length and type, so 24 bytes must be there.
  if (got >= 8 && std::memcmp(head, kPng, 8) == 0)
    return got >= 24 && SizeAcceptable(Be32(head + 16), Be32(head + 20));
  // A DDS starts with 4 bytes of magic and a 124-byte header, in which the height comes before the
  // width.
  if (got >= 4 && std::memcmp(head, "DDS ", 4) == 0) {
    if (got < 128) return false;
    const int64_t h = Le32(head + 12), w = Le32(head + 16);
    if (!SizeAcceptable(w, h)) return false;
    // The first picture must be in the file, even at the densest packing (4 bits a pixel).
    const uint64_t least = static_cast<uint64_t>((w + 3) / 4) * static_cast<uint64_t>((h + 3) / 4) * 8;
    // Blocks of 4 x 4 pixels take 8 bytes each, and a partial block counts whole. For 256 x 256
    // that is 64 * 64 * 8 = 32768, so the file needs at least 32896 bytes.
    return size >= 128 + least;
  }
  return true;
}

}  // namespace

bool LoadScaledPicture(const std::string& path, int boxWidth, int boxHeight, ScaledPicture& out) {
  auto file = plat::Root().Resolve(path);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec) || boxWidth <= 0 || boxHeight <= 0) return false;
  // At most six characters are compared, the point included: ".jpeg" becomes ".JPEG", which is not
  // ".JPG" and is refused further down.
  size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : plat::UpperCase1250(path.substr(dot, 6));

  if (ext == ".JPG") {
    QImage jpeg;
    if (!LoadPictureFile(jpeg, *file, "JPG") || jpeg.width() <= 0 || jpeg.height() <= 0) return false;
    // Keeps the proportions by taking the tighter limit on each side: 1600 x 1200 in a 200 x 200
    // box gives min(200, 266) by min(200, 150), so 200 x 150. A smaller picture is enlarged by the
    // same sums.
    int w = std::min<long long>(boxWidth, static_cast<long long>(jpeg.width()) * boxHeight / jpeg.height());
    int h = std::min<long long>(boxHeight, static_cast<long long>(jpeg.height()) * boxWidth / jpeg.width());
    // A very flat picture can round to a side of 0, as 4000 x 10 in a 100 x 100 box does; one
    // pixel is kept so that the scaled image is not null.
    out.image = jpeg.scaled(std::max(w, 1), std::max(h, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB888);
    out.transparent = false;
    return true;
  }
  if (ext != ".PNG" && ext != ".DDS") return false;

  std::string bytes;
  if (!ReadPictureBytes(*file, bytes) || !HeaderAcceptable(bytes) || bytes.size() > size_t(INT32_MAX)) return false;
  int width = 0, height = 0, channels = 0;
  // SOIL_LOAD_RGBA makes every pixel four bytes whatever the file holds, while `channels` still
  // reports the file's own count. The buffer belongs to this function and must be freed on every
  // way out.
  unsigned char* pixels =
      SOIL_load_image_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                  &width, &height, &channels, SOIL_LOAD_RGBA);
  if (!pixels) return false;
  // Content that is neither PNG nor DDS, such as a JPEG under a ".png" name, passes the header
  // check unmeasured and is bounded here.
  if (!SizeAcceptable(width, height)) {
    SOIL_free_image_data(pixels);
    return false;
  }
  const bool flip = ext == ".DDS";  // DDS rows come bottom-up
  QImage full(width, height, QImage::Format_RGB888);
  if (full.isNull()) {
    SOIL_free_image_data(pixels);
    return false;
  }
  for (int r = 0; r < height; ++r) {
    const unsigned char* src = pixels + static_cast<size_t>(r) * width * 4;
    // Rows are addressed through scanLine because QImage pads each to a multiple of four bytes: 5
    // pixels take 15 bytes but occupy 16.
    uchar* dst = full.scanLine(flip ? height - 1 - r : r);
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
      // The 24-bit image has no alpha, so it is cut at the middle: 128 keeps the colour, 127
      // becomes the red key.
      if (src[3] >= 128) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      } else {
        dst[0] = 255;
        dst[1] = 0;
        dst[2] = 0;
      }
    }
  }
  SOIL_free_image_data(pixels);
  int w = std::min<long long>(boxWidth, static_cast<long long>(boxHeight) * width / height);
  int h = std::min<long long>(boxHeight, static_cast<long long>(boxWidth) * height / width);
  // Nearest pixels keep the red key colour pure at the edges of the transparent parts.
  out.image = full.scaled(std::max(w, 1), std::max(h, 1), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // Judged by the file's channels alone, so it is also true for an alpha channel that is opaque
  // throughout.
  out.transparent = channels == 4;
  return true;
}

// Unlike LoadScaledPicture it takes a resolved path, is told by `dds` whether to turn the rows,
// and does not scale. `out` and `fourChannels` are set only on success.
bool DecodeSoilPicture(const fs::path& file, bool dds, QRgb keyColour, QImage& out, bool& fourChannels) {
  std::string bytes;
  if (!ReadPictureBytes(file, bytes) || !HeaderAcceptable(bytes) || bytes.size() > size_t(INT32_MAX)) return false;
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels =
      SOIL_load_image_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                  &width, &height, &channels, SOIL_LOAD_RGBA);
  if (!pixels) return false;
  QImage full;
  // A refused size and a failed allocation both leave `full` null, so the one test below frees the
  // pixels for both.
  if (SizeAcceptable(width, height)) full = QImage(width, height, QImage::Format_RGB888);
  if (full.isNull()) {
    SOIL_free_image_data(pixels);
    return false;
  }
  for (int r = 0; r < height; ++r) {
    const unsigned char* src = pixels + static_cast<size_t>(r) * width * 4;
    uchar* dst = full.scanLine(dds ? height - 1 - r : r);
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
      if (src[3] >= 128) {
        dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
      } else {
        dst[0] = static_cast<uchar>(qRed(keyColour)), dst[1] = static_cast<uchar>(qGreen(keyColour));
        dst[2] = static_cast<uchar>(qBlue(keyColour));
      }
    }
  }
  SOIL_free_image_data(pixels);
  out = std::move(full);
  fourChannels = channels == 4;
  return true;
}

QImage LoadJpegPicture(const std::string& path) {
  auto file = plat::Root().Resolve(path);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return {};
  std::string bytes;
  if (!ReadPictureBytes(*file, bytes)) return {};
  // fromRawData does not copy: `bytes` must outlive the array, the buffer and the reader, as it
  // does by being declared first.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, "jpg");
  // The format named above decides, not a guess from the content.
  reader.setDecideFormatFromContent(false);
  // The size comes from the header, before any pixel is decoded. An unknown size is -1 x -1, which
  // SizeAcceptable refuses.
  const QSize size = reader.size();
  if (!reader.canRead() || !SizeAcceptable(size.width(), size.height())) return {};
  QImage picture = reader.read();
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return {};
  return picture;
}

QByteArray ReadPictureFile(const fs::path& file) {
  std::string bytes;
  if (!ReadPictureBytes(file, bytes) || bytes.size() > size_t(INT32_MAX)) return {};
  // This constructor copies, which is needed because `bytes` ends with the function.
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool LoadPictureFile(QImage& out, const fs::path& file, const char* format) {
  // Cleared first, so that a refused read does not leave the caller's earlier picture in `out`.
  out = QImage();
  std::string bytes;
  if (!ReadPictureBytes(file, bytes) || bytes.size() > size_t(INT32_MAX)) return false;
  return out.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), format) &&
         !out.isNull();
}

QImage LoadPictureFile(const fs::path& file, const char* format) {
  QImage out;
  LoadPictureFile(out, file, format);
  return out;
}

bool LoadPicture(QLabel* image, const std::string& path) {
  if (!image) return false;
  ScaledPicture picture;
  if (!LoadScaledPicture(path, image->width(), image->height(), picture)) return false;
  QImage shown = picture.image;
  if (picture.transparent) {
    // The scaled image has no alpha to clear, hence the conversion. Pixels are compared without
    // their alpha byte, and a match becomes fully clear.
    shown = shown.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
      for (int x = 0; x < shown.width(); ++x)
        if ((line[x] & 0xFFFFFF) == 0xFF0000) line[x] = 0;
    }
  }
  // The picture already fits the label, so the label must not stretch it out of proportion.
  image->setScaledContents(false);
  image->setAttribute(Qt::WA_TranslucentBackground, picture.transparent);
  image->setPixmap(QPixmap::fromImage(shown));
  return true;
}

bool SavePictureFile(const QImage& picture, const std::filesystem::path& file, const char* format, std::string* error) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // Encoding ends before the file is touched, so a picture that cannot be encoded leaves an
  // existing file as it was.
  if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, format)) {
    if (error) *error = std::string("Nie można zakodować obrazu "_cp) + plat::ShownPathName(file);
    return false;
  }
  return plat::WriteFileAtomic(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), error);
}
