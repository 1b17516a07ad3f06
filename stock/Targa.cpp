#include "stock/Targa.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"

namespace {

// Pictures are textures and previews. A file may be cut short (the rest is black), but a
// header of a few bytes must not make the reader set aside the pixels of a picture it does
// not hold: a picture larger than the file could encode is taken only up to this size.
constexpr int64_t kMaxPixels = int64_t{64} << 20;
constexpr int64_t kMaxShortPixels = int64_t{4} << 20;
// Textures are never larger than this; anything bigger is no picture of ours.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

struct Colour6 {
  uint8_t r = 0, g = 0, b = 0;  // 0..63
};

// Bytes of the file from a position on; past the end every byte reads as 0.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : (++pos_, 0); }
  uint16_t Word() {
    const uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | Byte() << 8);
  }
  void Skip(size_t n) { pos_ += n; }
  // Fills n bytes; the part past the end becomes 0.
  void Read(uint8_t* out, size_t n) {
    const size_t have = pos_ < size_ ? std::min(n, size_ - pos_) : 0;
    if (have) std::memcpy(out, data_ + pos_, have);
    if (have < n) std::memset(out + have, 0, n - have);
    pos_ += n;
  }
  size_t Left() const { return pos_ < size_ ? size_ - pos_ : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

bool Fail(QImage& image, std::string* error, const std::string& why) {
  image = QImage(1, 1, QImage::Format_RGB888);
  image.fill(Qt::black);
  if (error) *error = why;
  return false;
}

// Decodes pixels one after the other, across rows, so that run-length packets may carry on
// into the next row as older writers make them.
class PixelStream {
 public:
  PixelStream(ByteReader& in, int depth, bool rle, const Colour6* table)
      : in_(in), depth_(depth), rle_(rle), table_(table) {}

  // One row of `width` pixels as R, G, B bytes.
  void Row(uint8_t* out, int width) {
    if (depth_ == 1) {  // one bit a pixel, most significant first; never run-length encoded
      const int bytes = (width + 7) / 8;
      for (int i = 0, x = 0; i < bytes; ++i) {
        const uint8_t b = in_.Byte();
        for (int bit = 7; bit >= 0 && x < width; --bit, ++x)
          std::memset(out + 3 * x, b >> bit & 1 ? 0xFF : 0, 3);
      }
      return;
    }
    if (!rle_ && depth_ == 24) {  // the common texture: straight copy with the bytes swapped
      in_.Read(out, static_cast<size_t>(width) * 3);
      for (int x = 0; x < width; ++x) std::swap(out[3 * x], out[3 * x + 2]);
      return;
    }
    for (int x = 0; x < width; ++x, out += 3) {
      if (!rle_) {
        Pixel(out);
        continue;
      }
      if (left_ == 0) {
        const uint8_t h = in_.Byte();
        left_ = (h & 0x7F) + 1;
        repeat_ = h & 0x80;
        if (repeat_) Pixel(held_);
      }
      if (repeat_)
        std::memcpy(out, held_, 3);
      else
        Pixel(out);
      --left_;
    }
  }

 private:
  void Pixel(uint8_t* out) {
    switch (depth_) {
      case 32: {
        uint8_t p[4];
        in_.Read(p, 4);
        if (p[3] < 128) {
          out[0] = 255, out[1] = 255, out[2] = 0;
        } else {
          out[0] = p[2], out[1] = p[1], out[2] = p[0];
        }
        break;
      }
      case 24: {
        uint8_t p[3];
        in_.Read(p, 3);
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
        break;
      }
      case 16: {
        const uint16_t w = in_.Word();
        out[0] = static_cast<uint8_t>((w >> 10 & 31) * 8);
        out[1] = static_cast<uint8_t>((w >> 5 & 31) * 8);
        out[2] = static_cast<uint8_t>((w & 31) * 8);
        break;
      }
      default: {  // 8: an index into the colour table
        const Colour6& c = table_[in_.Byte()];
        out[0] = static_cast<uint8_t>(c.r * 4 + 3);
        out[1] = static_cast<uint8_t>(c.g * 4 + 3);
        out[2] = static_cast<uint8_t>(c.b * 4 + 3);
      }
    }
  }

  ByteReader& in_;
  int depth_;
  bool rle_;
  const Colour6* table_;
  int left_ = 0;
  bool repeat_ = false;
  uint8_t held_[3] = {0, 0, 0};
};

}  // namespace

TgaLoad DecodeTga(const uint8_t* data, size_t size, QImage& image, std::string* error) {
  ByteReader in(data, size);
  const uint8_t idLength = in.Byte();
  const uint8_t mapType = in.Byte();
  const uint8_t type = in.Byte();
  const uint16_t mapFirst = in.Word();
  const uint16_t mapLength = in.Word();
  const uint8_t mapEntry = in.Byte();
  in.Skip(4);  // origin
  const int width = in.Word();
  const int height = in.Word();
  const int depth = in.Byte();
  const uint8_t descriptor = in.Byte();
  const bool rle = type >= 9;
  const bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  // Four-bit pictures and run-length encoded one-bit pictures have no decoding: both are
  // refused like any other depth.
  const bool depthOk = depth == 8 || depth == 16 || depth == 24 || depth == 32 || (depth == 1 && !rle);
  if (size < 18 || !typeOk || !depthOk) {
    Fail(image, error, kInvalidTga);
    return TgaLoad::Invalid;
  }
  const int64_t pixels = int64_t{width} * height;
  if (width == 0 || height == 0 || pixels > kMaxPixels) {
    Fail(image, error,
         std::string("TGA: rozmiar obrazu "_cp) + std::to_string(width) + " x " + std::to_string(height) +
             std::string(" poza zakresem"_cp));
    return TgaLoad::Invalid;
  }
  in.Skip(idLength);

  Colour6 table[256];
  if (mapType != 0) {
    const int entryBytes = (mapEntry + 7) / 8;
    for (int i = 0; i < mapLength; ++i) {
      const int index = mapFirst + i;
      if (index > 255) {
        Fail(image, error, std::string("TGA: indeks palety powyżej 255"_cp));
        return TgaLoad::Invalid;
      }
      Colour6& c = table[index];
      if (mapEntry == 24 || mapEntry == 32) {
        c.b = in.Byte() / 4;
        c.g = in.Byte() / 4;
        c.r = in.Byte() / 4;
        if (mapEntry == 32) in.Skip(1);  // alpha of the palette is not kept
      } else if (mapEntry == 16 || mapEntry == 15) {
        const uint16_t w = in.Word();
        c.r = static_cast<uint8_t>((w >> 10 & 31) * 2);
        c.g = static_cast<uint8_t>((w >> 5 & 31) * 2);
        c.b = static_cast<uint8_t>((w & 31) * 2);
      } else {
        in.Skip(static_cast<size_t>(entryBytes));  // other sizes: the entry stays black
      }
    }
  } else if (depth == 8) {
    for (int i = 0; i < 256; ++i) table[i].r = table[i].g = table[i].b = static_cast<uint8_t>(i * 63 / 255);
  }

  // The least the file would need for the whole picture: cut-short files are completed with
  // black, but only for pictures of moderate size.
  const int64_t bytesPerPixel = depth == 1 ? 1 : depth / 8;
  const int64_t least = depth == 1 ? (int64_t{width} + 7) / 8 * height
                        : rle      ? (pixels + 127) / 128 * (1 + bytesPerPixel)
                                   : pixels * bytesPerPixel;
  if (static_cast<int64_t>(in.Left()) < least && pixels > kMaxShortPixels) {
    Fail(image, error, std::string("TGA: plik krótszy niż obraz, który opisuje"_cp));
    return TgaLoad::Invalid;
  }

  QImage out(width, height, QImage::Format_RGB888);
  if (out.isNull()) {
    Fail(image, error, std::string("TGA: brak pamięci na obraz"_cp));
    return TgaLoad::Invalid;
  }
  const bool topFirst = descriptor & 0x20;
  const bool rightToLeft = descriptor & 0x10;
  PixelStream stream(in, depth, rle, table);
  for (int r = 0; r < height; ++r) {
    uint8_t* line = out.scanLine(topFirst ? r : height - 1 - r);
    stream.Row(line, width);
    if (rightToLeft)
      for (int a = 0, b = width - 1; a < b; ++a, --b)
        std::swap_ranges(line + 3 * a, line + 3 * a + 3, line + 3 * b);
  }
  image = std::move(out);
  if (error) error->clear();
  return TgaLoad::Loaded;
}

TgaLoad LoadFromFileX(const std::string& fileName, QImage& image, std::string* error) {
  std::string bytes;
  if (!plat::ReadWholeFile(plat::Root().ResolveUser(fileName), bytes, error, kMaxFileBytes))
    return TgaLoad::Unreadable;
  return DecodeTga(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error);
}

std::string EncodeTga(const QImage& source, int mode) {
  if (source.isNull() || (mode != 1 && mode != 2) || source.width() > 65535 || source.height() > 65535)
    return {};
  const int w = source.width(), h = source.height();
  QImage image = source;
  const bool indexed = image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
                       image.format() == QImage::Format_MonoLSB;
  // Pictures of other kinds are reduced to a palette for mode 1 and taken as 24-bit for mode 2.
  if (mode == 1 && !indexed) image = image.convertToFormat(QImage::Format_Indexed8);
  if (mode == 1 || indexed) image = image.convertToFormat(QImage::Format_Indexed8);
  // The palette as 6-bit channels, written back as v * 255 / 63.
  uint8_t palette[256][3] = {};
  const QList<QRgb> colours = image.colorTable();
  for (int i = 0; i < 256 && i < colours.size(); ++i) {
    palette[i][0] = static_cast<uint8_t>(qRed(colours[i]) / 4 * 255 / 63);
    palette[i][1] = static_cast<uint8_t>(qGreen(colours[i]) / 4 * 255 / 63);
    palette[i][2] = static_cast<uint8_t>(qBlue(colours[i]) / 4 * 255 / 63);
  }
  if (mode == 2 && !indexed) image = image.convertToFormat(QImage::Format_RGB888);

  std::string out;
  out.reserve(18 + 46 + 768 + static_cast<size_t>(w) * h * (mode == 1 ? 1 : 3));
  auto byte = [&](int v) { out.push_back(static_cast<char>(v & 0xFF)); };
  auto word = [&](int v) {
    byte(v);
    byte(v >> 8);
  };
  byte(46);
  byte(mode == 1 ? 1 : 0);
  byte(mode == 1 ? 1 : 2);
  word(0);
  word(mode == 1 ? 256 : 0);
  byte(24);
  word(0);
  word(0);
  word(w);
  word(h);
  byte(mode == 1 ? 8 : 24);
  byte(0x20);
  std::string id = "VARNOLET texture writer";
  id.resize(45, ' ');
  out += id;
  byte(0x1A);
  if (mode == 1)
    for (const auto& c : palette) {
      byte(c[2]);
      byte(c[1]);
      byte(c[0]);
    }
  for (int y = 0; y < h; ++y) {
    const uint8_t* line = image.constScanLine(y);
    if (mode == 1) {
      out.append(reinterpret_cast<const char*>(line), static_cast<size_t>(w));
    } else if (image.format() == QImage::Format_Indexed8) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* c = palette[line[x]];
        byte(c[2]);
        byte(c[1]);
        byte(c[0]);
      }
    } else {
      for (int x = 0; x < w; ++x) {
        byte(line[3 * x + 2]);
        byte(line[3 * x + 1]);
        byte(line[3 * x]);
      }
    }
  }
  return out;
}

bool SaveToFileX(const std::string& fileName, const QImage& image, int mode, std::string* error) {
  const std::string bytes = EncodeTga(image, mode);
  if (bytes.empty()) {
    if (error) *error = std::string("TGA: tego obrazu nie da się zapisać w tym trybie"_cp);
    return false;
  }
  return plat::WriteFileAtomic(plat::Root().ResolveUser(fileName), bytes, error);
}

bool DecodeTex(const uint8_t* data, size_t size, TexPicture& picture) {
  if (size < 12 || (size - 12) % 16384 != 0) return false;
  const bool rgba = std::memcmp(data, "RGBA", 4) == 0;
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16) |
           static_cast<uint32_t>(data[at + 3]) << 24;
  };
  const uint64_t w = le32(4), h = le32(8);
  const uint64_t bpp = rgba ? 4 : 3;
  // The pixels the header announces must be in the file.
  if (w == 0 || h == 0 || w > 65535 || h > 65535 || w * h * bpp > size - 12) return false;
  QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB888);
  if (image.isNull()) return false;
  const uint8_t* p = data + 12;
  for (uint64_t r = 0; r < h; ++r) {
    uint8_t* line = image.scanLine(static_cast<int>(h - 1 - r));
    for (uint64_t x = 0; x < w; ++x, p += bpp, line += 3) std::memcpy(line, p, 3);
  }
  picture.image = std::move(image);
  picture.transparent = rgba;
  return true;
}

bool LoadTexFile(const std::string& fileName, TexPicture& picture) {
  std::string bytes;
  if (!plat::ReadWholeFile(plat::Root().ResolveUser(fileName), bytes, nullptr, kMaxFileBytes)) return false;
  return DecodeTex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture);
}
