// Pictures scaled into an image control's box.
#include <QImage>
#include <QLabel>

#include "LauncherTest.h"
#include "launcher/Picture.h"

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
