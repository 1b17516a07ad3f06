// The file report, the time files of a scenery and the start-screen picture.
#include <QImage>
#include <filesystem>

#include "LauncherTest.h"
#include "common/Crc.h"
#include "launcher/Launchertools.h"

namespace fs = std::filesystem;

namespace {

using ToolsTest = RootTest;

TEST_F(ToolsTest, ReportListsReportFilesFolderByFolder) {
  Write("VK45.INI", "x");
  Write("a.scn", "abc");
  MakeDir("empty/deeper");
  Write("empty/deeper/b.fiz", "");
  Write("empty/note.txt", "not reported");
  MakeDir(".hidden");
  Write(".hidden/c.scn", "x");
  fs::create_directory_symlink(root_.path(), root_ / "loop");  // a link round to the root
  std::vector<std::string> lines;
  ReportFolder(lines, "");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "[.]");
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", Crc32Update("abc", 3, 0xFFFFFFFFu));
  EXPECT_EQ(lines[1].substr(0, 16), std::string("a.scn=3,") + crc);
  EXPECT_EQ(lines[1].size(), 16u + 20u);  // ",yyyy-mm-dd hh:nn:ss"
  EXPECT_EQ(lines[2], "");
  // A folder without report files has no line of its own, but its sub-folders are reported.
  EXPECT_EQ(lines[3], "[empty\\deeper]");
  EXPECT_EQ(lines[4].substr(0, 8), "b.fiz=0,");
  EXPECT_TRUE(IsReportFile("X.T3D"));
  EXPECT_FALSE(IsReportFile("timeab.sct"));
}

TEST_F(ToolsTest, ReportFileIsWrittenOrItsFailureTold) {
  Write("a.exe", "MZ");
  std::string error;
  ASSERT_TRUE(WriteFileReport(&error)) << error;
  const std::string report = Read("raport.txt");
  EXPECT_EQ(report.substr(0, 13), "[INFO]\r\ndate=");
  EXPECT_NE(report.find("\r\n\r\n[.]\r\na.exe=2,"), std::string::npos) << report;
  // A folder in place of the file: the report cannot be written, and says so.
  fs::remove(root_ / "raport.txt");
  MakeDir("raport.txt/x");
  EXPECT_FALSE(WriteFileReport(&error));
  EXPECT_FALSE(error.empty());
}

// A file whose contents cannot be read (here one past what the file model reads) keeps its size
// and time from the folder, and its name is handed back for the user.
TEST_F(ToolsTest, ReportNamesTheFilesItCouldNotRead) {
  MakeDir("big");
  Write("big/huge.scn", "");
  fs::resize_file(root_ / "big" / "huge.scn", 0x80000000ull);
  Write("a.scn", "abc");
  std::string error;
  std::vector<std::string> unreadable;
  ASSERT_TRUE(WriteFileReport(&error, &unreadable)) << error;
  EXPECT_EQ(unreadable, (std::vector<std::string>{"big\\huge.scn"}));
  const std::string report = Read("raport.txt");
  EXPECT_EQ(report.find("=*"), std::string::npos) << report;
  EXPECT_NE(report.find("[big]\r\nhuge.scn=2147483648,00000000,"), std::string::npos) << report;
}

TEST_F(ToolsTest, NearestTimeFileAcrossMidnight) {
  MakeDir("varnolet/kursy");
  for (const char* f : {"time0005.sct", "time2300.sct", "other.sct"})
    Write(std::string("varnolet/kursy/") + f, "");
  TimeFiles found = FindTimeFiles("varnolet\\kursy", 23 * 60 + 50);
  ASSERT_EQ(found.files.size(), 2u);
  ASSERT_GE(found.nearest, 0);
  EXPECT_EQ(found.files[found.nearest], "time0005.sct");
  EXPECT_EQ(found.rows[found.nearest], "00:05");
  // A name without a number reads as 00:00 and is listed all the same.
  Write("varnolet/kursy/timeab.sct", "");
  found = FindTimeFiles("varnolet\\kursy", 12 * 60);
  EXPECT_EQ(found.files.size(), 3u);
  EXPECT_EQ(TimeFileDistance("time0005.sct", 23 * 60 + 50), 15);
  EXPECT_EQ(TimeFileDistance("time2300.sct", 23 * 60 + 50), 50);
  EXPECT_EQ(TimeFileDistance("timeab.sct", 60), 60);  // no number counts as 0
  EXPECT_EQ(FindTimeFiles("varnolet\\none", 0).nearest, -1);
}

TEST(ToolsPower, NextPowerOfTwo) {
  const int cases[][2] = {{0, 4}, {3, 4}, {4, 4}, {5, 8}, {200, 256}, {300, 512}, {512, 512}};
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

class LogoTest : public RootTest {
 protected:
  void SetUp() override { MakeDir("textures/logo"); }
  void Jpeg(const std::string& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString((root_ / name).string()), "JPEG"));
  }
  QSize LogoSize() { return QImage(QString::fromStdString((root_ / "textures/logo.bmp").string())).size(); }
};

TEST_F(LogoTest, JpegSizeFollowsTheSafeSizeSetting) {
  Jpeg("textures/logo/start.jpg", 300, 200);
  Write("textures/logo.dds", "old");
  auto& ini = OpenIni();
  ini.WriteString("VARNOLET", "logosafesize", "0");
  std::string error;
  ASSERT_TRUE(CopyLogo("textures\\logo\\start.jpg", &ini, nullptr, &error)) << error;
  EXPECT_EQ(LogoSize(), QSize(300, 200));
  EXPECT_FALSE(Exists("textures/logo.dds"));
  const std::string bmp = Read("textures/logo.bmp");
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<int>(bmp[28]), 24);  // bits per pixel
  ini.WriteString("VARNOLET", "logosafesize", "5");
  ASSERT_TRUE(CopyLogo("textures\\logo\\start.jpg", &ini, nullptr, &error));
  EXPECT_EQ(LogoSize(), QSize(512, 256));
}

// A picture the user chose outside the root is read from where it lies (by its absolute name, as
// the scenery's start-screen choice stores it).
TEST_F(LogoTest, AUsersPictureOutsideTheRootIsUsed) {
  testing_support::ScratchDir elsewhere;
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString((elsewhere / "mine.jpg").string()), "JPG"));
  Jpeg("textures/logo1.jpg", 16, 16);
  Jpeg("textures/logo2.jpg", 16, 16);
  auto& ini = OpenIni();
  ini.WriteString("VARNOLET", "logosafesize", "0");
  std::string error;
  ASSERT_TRUE(CopyLogo((elsewhere / "mine.jpg").string(), &ini, [](int) { return 0; }, &error)) << error;
  EXPECT_EQ(LogoSize(), QSize(40, 20));
}

TEST_F(LogoTest, CandidatesAndDamagedPictures) {
  Write("textures/logo.bmp", "keep");
  Jpeg("textures/logo1.jpg", 16, 16);
  // One candidate and no picture given: the start screen stays.
  ASSERT_TRUE(CopyLogo(
      "", nullptr, [](int) { return 0; }, nullptr));
  EXPECT_EQ(Read("textures/logo.bmp"), "keep");
  Jpeg("textures/logo/b.jpg", 8, 8);
  EXPECT_EQ(LogoCandidates(), (std::vector<std::string>{"textures\\logo1.jpg", "textures\\logo\\b.jpg"}));
  ASSERT_TRUE(CopyLogo(
      "", nullptr, [](int) { return 1; }, nullptr));
  EXPECT_EQ(LogoSize(), QSize(8, 8));
  // A damaged picture leaves everything as it was and says why.
  Write("textures/logo/bad.jpg", "\xFF\xD8\xFF garbage");
  const std::string before = Read("textures/logo.bmp");
  std::string error;
  EXPECT_FALSE(CopyLogo("textures\\logo\\bad.jpg", nullptr, nullptr, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read("textures/logo.bmp"), before);
}

}  // namespace
