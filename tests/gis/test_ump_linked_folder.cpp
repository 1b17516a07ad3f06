// A working copy is looked at through the links cvs would write through: a link in the copy that
// stays in the root but leads to a folder holding a link out of the root (or a FIFO, or a file with
// other names) refuses the update as one in the copy itself does; links that lead round in a loop
// are walked once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "gis/Umpcheckout.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using testing_support::WriteFile;

TEST(UmpLinkedFolder, WhatALinkedFolderHoldsIsLookedAtToo) {
  ScratchDir root, outside;
  testing_support::WorkingDir cwd(root.path());
  plat::RootPath::ClearCache();
  WriteFile(outside / "kept.txt", "outside");
  const fs::path copy = root / "gisdata" / "UMP" / "UMP-PL-Lodz";
  fs::create_directories(copy);
  fs::create_directories(root / "inne" / "src");
  WriteFile(root / "inne" / "src" / "lodz.txt", "mapa");
  fs::create_directory_symlink(root / "inne" / "src", copy / "src");  // stays in the root
  fs::create_directory_symlink("..", copy / "petla");                   // a loop
  fs::create_directory_symlink("../../gisdata/UMP", root / "inne" / "src" / "wstecz");  // and another
  std::string error;
  EXPECT_TRUE(gis::WorkingCopyStaysInsideRoot(copy, &error)) << error;

  struct Row {
    const char* what;
    std::function<void()> plant, remove;
    std::string said;
  };
  const fs::path inLinked = root / "inne" / "src" / "obcy.txt";
  const Row rows[] = {
      {"a link out", [&] { fs::create_symlink(outside / "kept.txt", inLinked); }, [&] { fs::remove(inLinked); },
       "odnośnik prowadzi poza folder symulatora"_cp.data()},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(inLinked.c_str(), 0644), 0); }, [&] { fs::remove(inLinked); },
       "obcy.txt"},
      {"a hard link", [&] { fs::create_hard_link(outside / "kept.txt", inLinked); }, [&] { fs::remove(inLinked); },
       "dowiązanie twarde"_cp.data()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.plant();
    error.clear();
    EXPECT_FALSE(gis::WorkingCopyStaysInsideRoot(copy, &error));
    EXPECT_NE(error.find(row.said), std::string::npos) << error;
    row.remove();
  }
  EXPECT_TRUE(gis::WorkingCopyStaysInsideRoot(copy, &error)) << error;
}
