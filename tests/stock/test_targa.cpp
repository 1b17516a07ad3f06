// TGA pictures of every type the reader takes, made here byte by byte, damaged ones, the writer's
// round trip; raw TEX textures.
#include <gtest/gtest.h>

#include <QColor>
#include <cstring>

#include "stock/Targa.h"
#include "support/TestSupport.h"

namespace {

// A TGA file put together from its header fields. The defaults describe one uncompressed 24-bit
// pixel stored from the top row down, so a test sets just what it is about and supplies a matching
// body.
struct Tga {
  uint8_t idLength = 0, mapType = 0, type = 2;
  uint16_t mapFirst = 0, mapLength = 0;
  uint8_t mapEntry = 0;
  uint16_t width = 1, height = 1;
  uint8_t depth = 24, descriptor = 0x20;
  std::string body;  // ID, colour map and pixels

  // Lays the fields out at their offsets in the 18-byte TGA header. Bytes 8 to 11, the picture's
  // origin, stay 0. The two-byte fields are copied in the machine's order, which agrees with the
  // format's low byte first on a little-endian machine.
  std::string Bytes() const {
    std::string h(18, '\0');
    h[0] = static_cast<char>(idLength);
    h[1] = static_cast<char>(mapType);
    h[2] = static_cast<char>(type);
    std::memcpy(&h[3], &mapFirst, 2);
    std::memcpy(&h[5], &mapLength, 2);
    h[7] = static_cast<char>(mapEntry);
    std::memcpy(&h[12], &width, 2);
    std::memcpy(&h[14], &height, 2);
    h[16] = static_cast<char>(depth);
    h[17] = static_cast<char>(descriptor);
    return h + body;
  }
};

TgaLoad Decode(const Tga& t, QImage& image, std::string* error = nullptr) {
  // The copy has to outlive the call, as the decoder gets a bare pointer into it.
  const std::string b = t.Bytes();
  return DecodeTga(reinterpret_cast<const uint8_t*>(b.data()), b.size(), image, error);
}

// pixel() returns an opaque alpha of 0xFF for pictures without transparency; it is masked off so
// that colours compare as plain RRGGBB.
QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

TEST(TgaReader, TrueColourDepthsAndOrientation) {
  QImage image;
  Tga t;
  t.width = 2;
  t.height = 2;
  t.body = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);  // B G R
  ASSERT_EQ(Decode(t, image), TgaLoad::Loaded);
  EXPECT_EQ(image.format(), QImage::Format_RGB888);
  EXPECT_EQ(At(image, 0, 0), 0x030201u);
  EXPECT_EQ(At(image, 1, 1), 0x0C0B0Au);
  // The first stored pixel now belongs to the bottom row, so it turns up at (0, 1).
  t.descriptor = 0;  // bottom row first: upside down
  ASSERT_EQ(Decode(t, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 0, 1), 0x030201u);
  // 0x30 is 0x20 (top row first) with 0x10 (right to left), so the first stored pixel lands at the
  // right end of the top row, (1, 0).
  t.descriptor = 0x30;  // and right to left
  ASSERT_EQ(Decode(t, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 1, 0), 0x030201u);

  Tga alpha;
  alpha.width = 3;
  alpha.depth = 32;
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  // The three pixels share one colour and differ in alpha: 0x00 and 0x7F count as transparent,
  // 0x80 is the first that does not.
  alpha.body = std::string("\x10\x20\x30\x00\x10\x20\x30\x7F\x10\x20\x30\x80", 12);
  ASSERT_EQ(Decode(alpha, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 0, 0), 0xFFFF00u);  // transparent: yellow
  EXPECT_EQ(At(image, 1, 0), 0xFFFF00u);
  EXPECT_EQ(At(image, 2, 0), 0x302010u);

  Tga sixteen;
  sixteen.depth = 16;
  // Low byte first this is 0x7C00: the five red bits are all set, and 31 * 8 = 248.
  sixteen.body = std::string("\x00\x7C", 2);
  ASSERT_EQ(Decode(sixteen, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 0, 0), qRgb(248, 0, 0) & 0xFFFFFFu);
}

// Grey and colour-map values come out as 4 * n + 3 with n from 0 to 63: grey 0xFF gives 63 * 4 + 3
// = 255 and grey 0 gives 3, not 0. A full five-bit colour of 31 becomes n = 62 and so 251. One-bit
// pictures differ and give a true 0.
TEST(TgaReader, ColourMapsGreyAndBits) {
  QImage image;
  Tga grey;
  grey.type = 3;
  grey.depth = 8;
  grey.width = 2;
  grey.body = std::string("\xFF\x00", 2);
  ASSERT_EQ(Decode(grey, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(At(image, 1, 0), 0x030303u);

  Tga mapped;
  mapped.type = 1;
  mapped.mapType = 1;
  // Pixel values count from mapFirst, so pixel 5 means the first stored entry and pixel 6 the
  // second.
  mapped.mapFirst = 5;
  mapped.mapLength = 2;
  mapped.mapEntry = 16;
  mapped.depth = 8;
  mapped.width = 2;
  mapped.body = std::string("\x00\x7C\xE0\x03\x05\x06", 6);  // red, green; pixels 5, 6
  ASSERT_EQ(Decode(mapped, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 0, 0), static_cast<QRgb>((62 * 4 + 3) << 16 | 3 << 8 | 3));
  EXPECT_EQ(At(image, 1, 0), static_cast<QRgb>(3 << 16 | (62 * 4 + 3) << 8 | 3));

  Tga mono;
  mono.type = 3;
  mono.depth = 1;
  mono.width = 9;
  // Bits are taken from the highest down: 0xA0 is 1010 0000, which lights pixels 0 and 2. The
  // ninth pixel needs a second byte and takes its top bit.
  mono.body = std::string("\xA0\x80", 2);
  ASSERT_EQ(Decode(mono, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(At(image, 1, 0), 0u);
  EXPECT_EQ(At(image, 2, 0), 0xFFFFFFu);
  EXPECT_EQ(At(image, 8, 0), 0xFFFFFFu);
}

TEST(TgaReader, RunLengthPacketsAlsoAcrossRows) {
  QImage image;
  Tga t;
  // In a packet's first byte the top bit marks a run and the other seven hold the count less one:
  // 0x85 is a run of 6 and 0x01 two literal pixels, together the 4 * 2 pixels of the picture.
  t.type = 10;
  t.width = 4;
  t.height = 2;
  // A run of 6 (crosses into the second row), then two literal pixels.
  t.body = std::string("\x85\x01\x02\x03\x01\x0A\x0B\x0C\x0D\x0E\x0F", 11);
  ASSERT_EQ(Decode(t, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 3, 0), 0x030201u);
  EXPECT_EQ(At(image, 1, 1), 0x030201u);
  EXPECT_EQ(At(image, 2, 1), 0x0C0B0Au);
  EXPECT_EQ(At(image, 3, 1), 0x0F0E0Du);

  Tga literal;
  literal.type = 11;
  literal.depth = 8;
  literal.width = 4;
  // 0x03 starts one packet of four literal grey pixels.
  literal.body = std::string("\x03\x00\xFF\x00\xFF", 5);
  ASSERT_EQ(Decode(literal, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 1, 0), 0xFFFFFFu);
  EXPECT_EQ(At(image, 2, 0), 0x030303u);

  Tga mapped = literal;
  mapped.type = 9;
  mapped.mapType = 1;
  mapped.mapLength = 256;
  mapped.mapEntry = 24;
  // The map takes 256 * 3 = 768 bytes, then 0x83 repeats index 0 four times. Its black entry shows
  // as 0x030303, like every map colour of 0.
  mapped.body = std::string(768, '\0') + std::string("\x83\x00", 2);
  ASSERT_EQ(Decode(mapped, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 3, 0), 0x030303u);
}

TEST(TgaReader, DamagedAndRefusedFiles) {
  struct Case {
    const char* what;
    Tga tga;
    TgaLoad expected;
  };
  // Starts from a picture that decodes, 2 x 2 pixels of 3 bytes with all 12 bytes present, so that
  // the one change of each case decides the outcome.
  auto make = [](auto change) {
    Tga t;
    t.width = 2;
    t.height = 2;
    t.body = std::string(12, '\x40');
    change(t);
    return t;
  };
  // A header the reader does not take is refused, while missing pixels in a small picture are
  // tolerated. Size decides the rest: 4000 x 4000 at 3 bytes asks for 48,000,000 bytes with 12
  // present and is refused. The colour map of 10 entries from 250 would end at 259, past the last
  // index of 255.
  const Case cases[] = {
      {"image type 4", make([](Tga& t) { t.type = 4; }), TgaLoad::Invalid},
      {"depth 15", make([](Tga& t) { t.depth = 15; }), TgaLoad::Invalid},
      {"depth 4", make([](Tga& t) { t.depth = 4; }), TgaLoad::Invalid},
      {"run-length one-bit", make([](Tga& t) { t.type = 11, t.depth = 1; }), TgaLoad::Invalid},
      {"zero width", make([](Tga& t) { t.width = 0; }), TgaLoad::Invalid},
      {"colour map past 255",
       make([](Tga& t) { t.mapType = 1, t.mapFirst = 250, t.mapLength = 10, t.mapEntry = 24; }),
       TgaLoad::Invalid},
      {"huge and short", make([](Tga& t) { t.width = 65535, t.height = 65535; }), TgaLoad::Invalid},
      {"large and short", make([](Tga& t) { t.width = 4000, t.height = 4000; }), TgaLoad::Invalid},
      {"cut short", make([](Tga& t) { t.body.resize(5); }), TgaLoad::Loaded},
      {"cut run-length", make([](Tga& t) { t.type = 10, t.body = "\xFF"; }), TgaLoad::Loaded},
      {"ID past the end", make([](Tga& t) { t.idLength = 200; }), TgaLoad::Loaded},
  };
  for (const Case& c : cases) {
    QImage image;
    std::string error;
    EXPECT_EQ(Decode(c.tga, image, &error), c.expected) << c.what;
    if (c.expected == TgaLoad::Invalid) {
      // A refused file leaves a 1 x 1 picture, not the caller's earlier one.
      EXPECT_EQ(image.size(), QSize(1, 1)) << c.what;
      EXPECT_FALSE(error.empty()) << c.what;
    } else {
      EXPECT_EQ(image.size(), QSize(2, 2)) << c.what;
    }
  }
  QImage image;
  std::string error;
  EXPECT_EQ(Decode(make([](Tga& t) { t.type = 4; }), image, &error), TgaLoad::Invalid);
  EXPECT_EQ(error, kInvalidTga);
  // A header alone, cut short.
  EXPECT_EQ(DecodeTga(reinterpret_cast<const uint8_t*>("\0\0\2"), 3, image), TgaLoad::Invalid);
  // The cut-short picture is completed with black.
  Tga cut = make([](Tga& t) { t.body.resize(3); });
  // Three bytes are left, enough for one pixel; the other three of the picture are filled in.
  ASSERT_EQ(Decode(cut, image), TgaLoad::Loaded);
  EXPECT_EQ(At(image, 0, 0), 0x404040u);
  EXPECT_EQ(At(image, 1, 1), 0u);
}

TEST(TgaWriter, RoundTripsAndPalette) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd(dir.path());
  QImage picture(5, 3, QImage::Format_RGB888);
  // The colours differ from pixel to pixel, so a flip or a swap of red and blue in writing or
  // reading would break the comparison below.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) picture.setPixel(x, y, qRgb(x * 50, y * 100, 7));
  ASSERT_TRUE(SaveToFileX("p.tga", picture, 2));
  QImage back;
  ASSERT_EQ(LoadFromFileX("p.tga", back), TgaLoad::Loaded);
  EXPECT_EQ(back, picture);

  QImage indexed(2, 1, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(255, 128, 1), qRgb(0, 0, 0)});
  indexed.setPixel(0, 0, 0);
  indexed.setPixel(1, 0, 1);
  const std::string bytes = EncodeTga(indexed, 1);
  // 18 header bytes, 46 bytes between header and palette, 256 * 3 palette bytes and one index for
  // each of the two pixels.
  ASSERT_EQ(bytes.size(), 18u + 46 + 768 + 2);
  // The palette does not keep exact values: blue 1 is written as 0 and green 128 as 0x81.
  EXPECT_EQ(bytes.substr(18 + 46, 3), std::string("\x00\x81\xFF", 3));  // blue, green, red
  // The last byte before the palette.
  EXPECT_EQ(static_cast<uint8_t>(bytes[18 + 45]), 0x1A);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\x00\x01", 2));
  // A type that does not fit the picture, or an empty picture, gives no bytes at all.
  EXPECT_EQ(EncodeTga(indexed, 3), "");
  EXPECT_EQ(EncodeTga(QImage(), 2), "");

  // A file that cannot be opened is told apart from one with bad content.
  EXPECT_EQ(LoadFromFileX("missing.tga", back), TgaLoad::Unreadable);
}

TEST(TexPictureTest, SizesAndRows) {
  // Builds the 12-byte header, a four-letter tag, width and height, and leaves the pixels zero.
  // The size is passed separately so that a case can make it disagree with the header.
  auto tex = [](const char* tag, uint32_t w, uint32_t h, size_t size) {
    std::string b(size, '\0');
    std::memcpy(&b[0], tag, 4);
    std::memcpy(&b[4], &w, 4);
    std::memcpy(&b[8], &h, 4);
    return b;
  };
  TexPicture picture;
  // 12 + 64 * 64 * 4 = 16396 bytes.
  std::string ok = tex("RGBA", 64, 64, 16396);
  ok[12] = 10, ok[13] = 20, ok[14] = 30;  // first pixel of the bottom row
  ASSERT_TRUE(DecodeTex(reinterpret_cast<const uint8_t*>(ok.data()), ok.size(), picture));
  EXPECT_TRUE(picture.transparent);
  EXPECT_EQ(picture.image.size(), QSize(64, 64));
  // 10, 20, 30 is 0x0A141E: the bytes are in the order red, green, blue, unlike TGA.
  EXPECT_EQ(At(picture.image, 0, 63), 0x0A141Eu);

  struct Case {
    const char* what;
    std::string bytes;
  };
  // One byte beyond 16396 is already refused, and 128 x 64 pixels of 4 bytes would need 32768. The
  // huge sizes guard the arithmetic: in 32 bits 0xFFFFFFFF * 0xFFFFFFFF wraps to 1, which would
  // seem to fit.
  const Case refused[] = {
      {"16397 bytes", tex("RGBA", 64, 64, 16397)},
      {"pixels beyond the file", tex("RGBA", 128, 64, 16396)},
      {"huge sizes", tex("RGB ", 0xFFFFFFFF, 0xFFFFFFFF, 16396)},
      {"zero width", tex("RGB ", 0, 64, 16396)},
      {"header cut", tex("RGBA", 1, 1, 8)},
  };
  for (const Case& c : refused) {
    // Works on a copy that already holds a 64 x 64 picture, so a decoder that touched it before
    // refusing would be noticed.
    TexPicture p = picture;
    EXPECT_FALSE(DecodeTex(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), p)) << c.what;
    EXPECT_EQ(p.image.size(), QSize(64, 64)) << c.what;  // the previous picture stays
  }
  // The same 16396 bytes under the other tag: three bytes a pixel need just 12288 of the 16384
  // after the header, and the rest does no harm.
  std::string rgb = tex("RGB ", 64, 64, 12 + 16384);
  ASSERT_TRUE(DecodeTex(reinterpret_cast<const uint8_t*>(rgb.data()), rgb.size(), picture));
  EXPECT_FALSE(picture.transparent);
}

}  // namespace
