// Pictures are read through the platform's reader (plat::OpenPlainFileForReading) and decoded
// from memory: a FIFO, a folder or a device put in a picture's place is refused at once, and a
// plain picture still decodes. Each read runs in a child process (support/BoundedRun.h), so a
// reader that waited for ever would fail at the bound instead of hanging the run.
#include <sys/stat.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "shell/Picture.h"
#include "support/BoundedRun.h"
#include "support/TestSupport.h"

namespace picture_readplain {
namespace {

namespace fs = std::filesystem;
using testing_support::RunBounded;
using testing_support::ScratchDir;

constexpr int kBoundMs = 20000;  // a refusal takes well under a tenth of a second

void Plant(const std::string& kind, const fs::path& file) {
  if (kind == "FIFO") {
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  } else if (kind == "folder") {
    fs::create_directory(file);
  } else {
    fs::create_symlink("/dev/zero", file);
  }
}

TEST(PictureRead, AFifoAFolderOrADeviceInAPicturesPlaceIsRefusedAtOnce) {
  struct Reader {
    const char* name;
    const char* file;
    int (*refuses)(const fs::path&);
  };
  const Reader readers[] = {
      {"DecodeSoilPicture", "a.png",
       [](const fs::path& f) {
         QImage out;
         bool four = false;
         return !DecodeSoilPicture(f, false, qRgb(255, 0, 0), out, four) && out.isNull() ? 1 : 0;
       }},
      {"LoadPictureFile", "a.jpg",
       [](const fs::path& f) {
         QImage out;
         return !LoadPictureFile(out, f, "JPG") && out.isNull() ? 1 : 0;
       }},
      {"ReadPictureFile", "a.jpg", [](const fs::path& f) { return ReadPictureFile(f).isEmpty() ? 1 : 0; }},
  };
  for (const Reader& r : readers) {
    for (const std::string kind : {"FIFO", "folder", "device"}) {
      SCOPED_TRACE(std::string(r.name) + " on a " + kind);
      ScratchDir dir;
      const fs::path file = dir / r.file;
      Plant(kind, file);
      const auto answer = RunBounded([&] { return r.refuses(file); }, kBoundMs);
      if (!answer) {
        ADD_FAILURE() << "no answer within " << kBoundMs << " ms: the read waits";
        continue;
      }
      EXPECT_EQ(*answer, 1) << "decoded something that is not a plain file";
    }
  }
}

TEST(PictureRead, PlainPicturesStillDecode) {
  ScratchDir dir;
  QImage png(6, 4, QImage::Format_ARGB32);
  png.fill(QColor(0, 0, 255, 255));
  ASSERT_TRUE(png.save(QString::fromStdString((dir / "a.png").string()), "PNG"));
  QImage out;
  bool four = false;
  ASSERT_TRUE(DecodeSoilPicture(dir / "a.png", false, qRgb(255, 0, 0), out, four));
  EXPECT_EQ(out.size(), QSize(6, 4));
  EXPECT_EQ(out.pixelColor(0, 0), QColor(0, 0, 255));

  QImage jpeg(20, 10, QImage::Format_RGB32);
  jpeg.fill(Qt::green);
  ASSERT_TRUE(jpeg.save(QString::fromStdString((dir / "b.jpg").string()), "JPG"));
  QImage loaded;
  ASSERT_TRUE(LoadPictureFile(loaded, dir / "b.jpg", "JPG"));
  EXPECT_EQ(loaded.size(), QSize(20, 10));
  EXPECT_EQ(LoadPictureFile(dir / "b.jpg").size(), QSize(20, 10));  // told by its content
  EXPECT_FALSE(ReadPictureFile(dir / "b.jpg").isEmpty());
  EXPECT_TRUE(LoadPictureFile(dir / "none.jpg").isNull());
}

}  // namespace
}  // namespace picture_readplain
