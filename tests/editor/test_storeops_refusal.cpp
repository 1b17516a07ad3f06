// "Zapisz statystki do stat.txt" in a root whose folder refuses new files: the refusal names the
// file and the folder as every message names places of the root (relative to it), never by the
// root's absolute path. The folder is made immutable for the test (root may write anywhere else);
// where that cannot be done the test is skipped.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "editor/Storeops.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace {

// Marks a folder immutable for its life (no file may be made in it, not even by root).
class Immutable {
 public:
  explicit Immutable(const std::filesystem::path& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return;
    int on = flags_ | FS_IMMUTABLE_FL;
    set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &on) == 0;
  }
  ~Immutable() {
    if (set_) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    if (fd_ >= 0) ::close(fd_);
  }
  bool Set() const { return set_; }

 private:
  int fd_ = -1;
  int flags_ = 0;
  bool set_ = false;
};

}  // namespace

TEST(StoreOpsRefusal, AFolderThatRefusesTheStatisticsIsNamedRelativeToTheRoot) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  b.Straight(testing_support::P(0, 0), testing_support::P(400, 0));
  testing_support::ScratchDir scratch;
  std::filesystem::create_directories(scratch / "vsfdata");
  testing_support::WorkingDir cwd(scratch.path());
  plat::RootPath::ClearCache();
  const std::string absolute = std::filesystem::absolute(scratch.path()).string();
  struct Case {
    std::filesystem::path folder;
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {scratch.path(), "stat.txt", "folder symulatora"},
      {scratch / "vsfdata", "vsfdata\\stat.txt", "folder vsfdata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Immutable locked(c.folder);
    if (!locked.Set()) GTEST_SKIP() << "the folder cannot be made immutable here";
    std::string error;
    EXPECT_FALSE(editor::WriteStatistics(s, c.folder / "stat.txt", &error));
    EXPECT_EQ(error.find(absolute), std::string::npos) << error;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
    EXPECT_NE(error.find(c.shown), std::string::npos) << error;
  }
  plat::RootPath::ClearCache();
}
