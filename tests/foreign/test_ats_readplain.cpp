// The tables of the foreign editor are read through plat::OpenPlainFileForReading: a FIFO, a
// folder or a device in a table's place is refused at once with a reason naming the file, and a
// plain table still reads. Each read runs in a child process (support/BoundedRun.h): a reader
// that waited for ever would fail at the bound instead of hanging the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "foreign/Ats2009.h"
#include "support/BoundedRun.h"
#include "support/TestSupport.h"

namespace ats_readplain {
namespace {

namespace fs = std::filesystem;
using testing_support::RunBounded;
using testing_support::ScratchDir;
using foreign::AtsPoleSet;

constexpr int kBoundMs = 20000;  // a refusal takes well under a tenth of a second

TEST(AtsTablesRead, AFifoAFolderOrADeviceInATablesPlaceIsRefusedAtOnce) {
  for (const char* kind : {"FIFO", "folder", "device"}) {
    SCOPED_TRACE(kind);
    ScratchDir dir;
    const fs::path file = dir / "slupy.dat";
    if (std::string(kind) == "FIFO") {
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    } else if (std::string(kind) == "folder") {
      fs::create_directory(file);
    } else {
      fs::create_symlink("/dev/zero", file);
    }
    const auto answer = RunBounded(
        [&] {
          AtsPoleSet poles;
          std::string error;
          return !poles.LoadFromFile(file, &error) && error.find("slupy.dat") != std::string::npos ? 1 : 0;
        },
        kBoundMs);
    if (!answer) {
      ADD_FAILURE() << "no answer within " << kBoundMs << " ms: the read waits";
      continue;
    }
    EXPECT_EQ(*answer, 1) << "read a table from something that is not a plain file";
  }
}

TEST(AtsTablesRead, APlainTableStillReads) {
  ScratchDir dir;
  const fs::path file = dir / "slupy.dat";
  AtsPoleSet poles;
  ASSERT_EQ(poles.AddPole(10, 20, 0, 3), 0);
  std::string error;
  ASSERT_TRUE(poles.SaveToFile(file, &error)) << error;
  AtsPoleSet back;
  ASSERT_TRUE(back.LoadFromFile(file, &error)) << error;
  EXPECT_EQ(back.PoleCount(), 1);
  EXPECT_EQ(back.Data().type[0], 3);
}

}  // namespace
}  // namespace ats_readplain
