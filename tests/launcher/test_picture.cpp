// Pictures scaled into an image control's box.
#include <QImage>
#include <QLabel>

#include "LauncherTest.h"
#include "shell/Picture.h"

class Pictures : public RootTest {};

TEST_F(Pictures, JpegIsScaledIntoTheBox) {
  QImage jpeg(200, 100, QImage::Format_RGB32);
  jpeg.fill(Qt::blue);
  MakeDir("scenery/images");
  ASSERT_TRUE(jpeg.save(QString::fromStdString((root_ / "scenery/images/a.jpg").string()), "JPG"));
  ScaledPicture p;
  ASSERT_TRUE(LoadScaledPicture("scenery\\images\\A.JPG", 100, 100, p));
  EXPECT_EQ(p.image.size(), QSize(100, 50));
  EXPECT_FALSE(p.transparent);
}

TEST_F(Pictures, TransparentPngBackgroundTurnsRedAndTheControlTransparent) {
  QImage png(40, 20, QImage::Format_ARGB32);
  png.fill(Qt::transparent);
  for (int x = 10; x < 30; ++x) png.setPixelColor(x, 10, QColor(0, 255, 0, 255));
  ASSERT_TRUE(png.save(QString::fromStdString((root_ / "t.png").string()), "PNG"));
  ScaledPicture p;
  ASSERT_TRUE(LoadScaledPicture("t.png", 80, 80, p));
  EXPECT_EQ(p.image.size(), QSize(80, 40));
  EXPECT_TRUE(p.transparent);
  EXPECT_EQ(p.image.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(p.image.pixelColor(40, 20), QColor(0, 255, 0));

  QLabel label;
  label.resize(80, 80);
  EXPECT_TRUE(LoadPicture(&label, "t.png"));
  EXPECT_EQ(label.pixmap().toImage().pixelColor(0, 0).alpha(), 0);
}

TEST_F(Pictures, MissingBrokenAndUnknownFilesGiveFalse) {
  Write("bad.png", "not a picture");
  Write("a.bmp", "BM");
  ScaledPicture p;
  EXPECT_FALSE(LoadScaledPicture("none.jpg", 10, 10, p));
  EXPECT_FALSE(LoadScaledPicture("bad.png", 10, 10, p));
  EXPECT_FALSE(LoadScaledPicture("a.bmp", 10, 10, p));
  EXPECT_FALSE(LoadScaledPicture("..\\outside.jpg", 10, 10, p));
  QLabel label;
  label.setText("keep");
  EXPECT_FALSE(LoadPicture(&label, "bad.png"));
  EXPECT_EQ(label.text(), "keep");
}

namespace {

// An uncompressed 32-bit DDS: the 128-byte header, then `pixels` (B, G, R, A each).
std::string Dds(uint32_t width, uint32_t height, const std::string& pixels) {
  std::string h(128, '\0');
  auto put = [&h](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>(v >> (8 * i));
  };
  h.replace(0, 4, "DDS ");
  put(4, 124);
  put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8);
  put(12, height);
  put(16, width);
  put(20, width * 4);
  put(76, 32);
  put(80, 0x41);  // RGB with alpha
  put(88, 32);
  put(92, 0x00FF0000);
  put(96, 0x0000FF00);
  put(100, 0x000000FF);
  put(104, 0xFF000000);
  put(108, 0x1000);
  return h + pixels;
}

}  // namespace

TEST_F(Pictures, DdsRowsAreFlipped) {
  // Two rows of two pixels: the first row in the file is green, the second blue.
  std::string green("\x00\xFF\x00\xFF", 4), blue("\xFF\x00\x00\xFF", 4);
  Write("t.dds", Dds(2, 2, green + green + blue + blue));
  ScaledPicture p;
  ASSERT_TRUE(LoadScaledPicture("t.dds", 2, 2, p));
  EXPECT_EQ(p.image.pixelColor(0, 0), QColor(0, 0, 255));
  EXPECT_EQ(p.image.pixelColor(0, 1), QColor(0, 255, 0));
}

TEST_F(Pictures, HeadersClaimingHugePicturesAreRefused) {
  // A few hundred bytes that claim 40000 x 40000 pixels: the decoder would hand back a buffer far
  // smaller than that (its sizes are 32-bit), or allocate gigabytes for it.
  Write("bomb.dds", Dds(40000, 40000, std::string(64, '\x7F')));
  Write("short.dds", Dds(1024, 1024, std::string(64, '\x7F')));  // far less than its first picture
  std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\x00\x01\x00\x00\x00\x01\x00\x00\x08\x06\0\0\0", 29);
  Write("bomb.png", png + std::string(64, '\0'));
  ScaledPicture p;
  EXPECT_FALSE(LoadScaledPicture("bomb.dds", 100, 100, p));
  EXPECT_FALSE(LoadScaledPicture("short.dds", 100, 100, p));
  EXPECT_FALSE(LoadScaledPicture("bomb.png", 100, 100, p));
}
