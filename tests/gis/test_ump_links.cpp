// The system's cvs writes beneath the simulator's root only: with a local repository made here, a
// first checkout goes through a staging folder and lands in the map home; an update runs only in
// a working copy with no link leading out of the root (the module folder planted as a link out, a
// dangling one, or a link deep inside), and a refused one leaves the outside as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gis/Umpcheckout.h"
#include "gis/Umpfiles.h"
#include "platform/Cp1250Literal.h"
#include "platform/Process.h"
#include "platform/RootPath.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class UmpLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    cvs_ = gis::FindCvs({});
    if (cvs_.empty()) GTEST_SKIP() << "no cvs";
    plat::ProcessResult r = plat::RunProgram(cvs_, {"-d", repo_.path().string(), "init"}, {}, 30000);
    ASSERT_TRUE(r.Ok()) << r.error;
    testing_support::WriteFile(source_ / "src" / "lodz.txt", "[POLYLINE]\r\nType=0x14\r\n[END]\r\n");
    r = plat::RunProgram(cvs_, {"-d", repo_.path().string(), "import", "-m", "mapy", "UMP-PL-Lodz", "ump", "start"},
                         source_.path(), 30000);
    ASSERT_TRUE(r.Ok()) << r.error;
    testing_support::WriteFile(outside_ / "kept.txt", "outside");
    fs::create_directories(home_);
    plat::RootPath::ClearCache();
  }
  gis::CheckoutStep Step() const {
    std::vector<gis::UmpListItem> list;
    for (std::string_view m : gis::kUmpModules) list.push_back({std::string(m), m == "UMP-PL-Lodz", false});
    const std::vector<gis::CheckoutStep> plan = gis::CheckoutPlan(home_, list, ":local:" + repo_.path().string());
    EXPECT_EQ(plan.size(), 1u);
    return plan.at(0);
  }
  bool Checkout(std::string& error) {
    const gis::CvsRunner run = [this](const std::string& program, const std::vector<std::string>& args,
                                      const plat::WorkFolder& work) {
      ++runs_;
      return plat::RunProgram(program, args, work, 60000);
    };
    return gis::RunCheckout(cvs_, Step(), fs::absolute(home_), run, &error);
  }
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(testing_support::ReadFile(outside_ / "kept.txt"), "outside");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside_.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "only kept.txt stays outside";
  }
  size_t HomeEntries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(home_)) ++n;
    return n;
  }

  std::string cvs_;
  testing_support::ScratchDir repo_, source_, outside_, root_;
  testing_support::WorkingDir cwd_{root_.path()};
  fs::path home_ = root_ / "gisdata" / "UMP";
  int runs_ = 0;
};

TEST_F(UmpLinks, AFirstCheckoutGoesThroughAStagingFolderAndAnUpdateRunsInPlace) {
  std::string error;
  ASSERT_TRUE(Checkout(error)) << error;
  EXPECT_EQ(testing_support::ReadFile(home_ / "UMP-PL-Lodz" / "src" / "lodz.txt"), "[POLYLINE]\r\nType=0x14\r\n[END]\r\n");
  EXPECT_EQ(HomeEntries(), 1u) << "the staging folder is gone";
  // A change of the repository reaches the working copy by an update.
  testing_support::ScratchDir work;
  ASSERT_TRUE(plat::RunProgram(cvs_, {"-d", repo_.path().string(), "checkout", "UMP-PL-Lodz"}, work.path(), 30000).Ok());
  testing_support::WriteFile(work / "UMP-PL-Lodz" / "src" / "lodz.txt", "nowa\r\n");
  ASSERT_TRUE(plat::RunProgram(cvs_, {"-d", repo_.path().string(), "commit", "-m", "x"}, work / "UMP-PL-Lodz", 30000)
                  .Ok());
  ASSERT_TRUE(Checkout(error)) << error;
  EXPECT_EQ(testing_support::ReadFile(home_ / "UMP-PL-Lodz" / "src" / "lodz.txt"), "nowa\r\n");
  EXPECT_EQ(runs_, 2);
}

TEST_F(UmpLinks, ALinkOutOfTheRootRefusesTheCheckoutBeforeCvsRuns) {
  struct Row {
    const char* what;
    std::function<void()> plant;
  };
  const std::vector<Row> rows = {
      {"the module folder as a link out",
       [this] { fs::create_directory_symlink(outside_.path(), home_ / "UMP-PL-Lodz"); }},
      {"the module folder as a dangling link out",
       [this] { fs::create_directory_symlink(outside_ / "brak", home_ / "UMP-PL-Lodz"); }},
      {"a folder of the working copy as a link out",
       [this] {
         std::string error;
         ASSERT_TRUE(Checkout(error)) << error;
         fs::remove_all(home_ / "UMP-PL-Lodz" / "src");
         fs::create_directory_symlink(outside_.path(), home_ / "UMP-PL-Lodz" / "src");
       }},
      {"a file of the working copy as a link out",
       [this] {
         std::string error;
         ASSERT_TRUE(Checkout(error)) << error;
         fs::remove(home_ / "UMP-PL-Lodz" / "src" / "lodz.txt");
         fs::create_symlink(outside_ / "kept.txt", home_ / "UMP-PL-Lodz" / "src" / "lodz.txt");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(home_ / "UMP-PL-Lodz");
    row.plant();
    runs_ = 0;
    std::string error;
    EXPECT_FALSE(Checkout(error));
    EXPECT_EQ(runs_, 0);
    EXPECT_NE(error.find("odnośnik prowadzi poza folder symulatora"_cp), std::string::npos) << error;
    ExpectOutsideUntouched();
  }
  // The home itself a link out: no staging folder is made there either.
  fs::remove_all(home_);
  fs::create_directory_symlink(outside_.path(), home_);
  std::string error;
  EXPECT_FALSE(Checkout(error));
  EXPECT_EQ(runs_, 0);
  ExpectOutsideUntouched();
}

// A map home outside the root is the user's own choice: cvs works there as it stands.
TEST_F(UmpLinks, AHomeOutsideTheRootIsTheUsersChoice) {
  home_ = outside_ / "mapy";
  fs::create_directories(home_);
  std::string error;
  ASSERT_TRUE(Checkout(error)) << error;
  EXPECT_TRUE(fs::is_regular_file(home_ / "UMP-PL-Lodz" / "src" / "lodz.txt"));
}


// A working copy that holds a FIFO (or another special file) is not given to cvs, which would wait
// on it for ever; nor one with a file that has other names (a hard link, here to a file outside the
// root): cvs merges a locally changed file in place, which would write its conflict into the file
// outside. The refusal names the file; the file its own again, the update runs.
TEST_F(UmpLinks, AFifoOrAFileWithOtherNamesInTheWorkingCopyRefusesTheUpdate) {
  std::string error;
  ASSERT_TRUE(Checkout(error)) << error;
  testing_support::ScratchDir work;
  ASSERT_TRUE(plat::RunProgram(cvs_, {"-d", repo_.path().string(), "checkout", "UMP-PL-Lodz"}, work.path(), 30000).Ok());
  testing_support::WriteFile(work / "UMP-PL-Lodz" / "src" / "lodz.txt", "nowa\r\n");
  ASSERT_TRUE(plat::RunProgram(cvs_, {"-d", repo_.path().string(), "commit", "-m", "x"}, work / "UMP-PL-Lodz", 30000)
                  .Ok());
  // A FIFO: refused before cvs runs.
  const fs::path fifo = home_ / "UMP-PL-Lodz" / "src" / "kolejka.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  runs_ = 0;
  EXPECT_FALSE(Checkout(error));
  EXPECT_EQ(runs_, 0);
  EXPECT_NE(error.find("kolejka.txt"), std::string::npos) << error;
  fs::remove(fifo);
  // The working file changed here, and a hard link to a file outside the root.
  const fs::path file = home_ / "UMP-PL-Lodz" / "src" / "lodz.txt";
  testing_support::WriteFile(outside_ / "kept.txt", "lokalna zmiana\r\n");
  const std::string kept = testing_support::ReadFile(outside_ / "kept.txt");
  fs::remove(file);
  fs::create_hard_link(outside_ / "kept.txt", file);
  EXPECT_FALSE(Checkout(error));
  EXPECT_EQ(runs_, 0);
  EXPECT_NE(error.find("lodz.txt"), std::string::npos) << error;
  EXPECT_NE(error.find("dowiązanie twarde"_cp), std::string::npos) << error;
  EXPECT_EQ(testing_support::ReadFile(outside_ / "kept.txt"), kept);
  // The file its own again: cvs merges, and the outside keeps its own.
  fs::remove(file);
  testing_support::WriteFile(file, kept);
  EXPECT_TRUE(Checkout(error)) << error;
  EXPECT_EQ(runs_, 1);
  EXPECT_NE(testing_support::ReadFile(file).find("nowa"), std::string::npos);
  EXPECT_EQ(testing_support::ReadFile(outside_ / "kept.txt"), kept);
}

// cvs enters the staging folder of a first checkout by its descriptor: a second program that
// renames the staging folder and puts a link out of the root in its place right before cvs starts
// gets nothing written outside; the checkout is refused, and what cvs wrote is removed. Run by the
// real cvs, the swap made by a runner that does it just before the start, then the same in a loop
// with a second thread that swaps whatever staging folder it finds.
TEST_F(UmpLinks, AStagingFolderSwappedForALinkOutGetsNothingWrittenOutside) {
  auto stagingIn = [](const fs::path& home) {
    std::error_code ec;
    // Never throwing: the folder changes under the walk while the other thread swaps.
    for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().rfind(".varnolet-cvs-", 0) == 0 && !fs::is_symlink(it->symlink_status(ec)) &&
          !ec)
        return it->path();
    return fs::path();
  };
  const gis::CvsRunner swapping = [&](const std::string& program, const std::vector<std::string>& args,
                                      const plat::WorkFolder& work) {
    ++runs_;
    const fs::path staging = stagingIn(home_);
    EXPECT_FALSE(staging.empty());
    fs::rename(staging, home_ / "przeniesiony");
    fs::create_directory_symlink(outside_.path(), staging);
    return plat::RunProgram(program, args, work, 60000);
  };
  std::string error;
  EXPECT_FALSE(gis::RunCheckout(cvs_, Step(), fs::absolute(home_), swapping, &error));
  EXPECT_EQ(runs_, 1);
  EXPECT_NE(error.find("podmieniony"), std::string::npos) << error;
  ExpectOutsideUntouched();
  EXPECT_TRUE(fs::is_empty(home_ / "przeniesiony")) << "what cvs wrote is removed";
  EXPECT_FALSE(fs::exists(home_ / "UMP-PL-Lodz"));
  fs::remove_all(home_ / "przeniesiony");

  // The same race with a second thread, bounded in rounds and time.
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread racer([&] {
    int n = 0;
    while (!stop) {
      const fs::path staging = stagingIn(home_);
      std::error_code ec;
      if (staging.empty() || fs::exists(staging / "UMP-PL-Lodz", ec)) {
        std::this_thread::yield();
        continue;
      }
      const fs::path aside = home_ / ("aside-" + std::to_string(n++));
      fs::rename(staging, aside, ec);
      if (!ec) fs::create_directory_symlink(outside_.path(), staging, ec);
      if (!ec) ++swaps;
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 10 && swaps < 3 && std::chrono::steady_clock::now() < until; ++round) {
    fs::remove_all(home_ / "UMP-PL-Lodz");
    Checkout(error);
    ExpectOutsideUntouched();
  }
  stop = true;
  racer.join();
  ExpectOutsideUntouched();
}

// A first checkout that fails half-way (the client wrote part of the module, then stopped) leaves
// nothing behind in the map home, and the failure is told.
TEST_F(UmpLinks, AFirstCheckoutFailingHalfWayLeavesNothing) {
  const gis::CvsRunner run = [](const std::string&, const std::vector<std::string>&, const plat::WorkFolder& work) {
    testing_support::WriteFile(work.Path() / "UMP-PL-Lodz" / "src" / "lodz.txt", "pol");
    plat::ProcessResult r;
    r.started = r.finished = true;
    r.exitCode = 1;
    r.error = "cvs [checkout aborted]: connection lost";
    return r;
  };
  std::string error;
  EXPECT_FALSE(gis::RunCheckout(cvs_, Step(), fs::absolute(home_), run, &error));
  EXPECT_NE(error.find("connection lost"), std::string::npos) << error;
  EXPECT_EQ(HomeEntries(), 0u);
}

// A map home written relative to the root but beside it ("..\\mapy") is a place the user chose:
// climbing out of the root by the path's own ".." passes no link of the root, and cvs works there.
// A link of the root on the way that leads out is refused all the same.
TEST_F(UmpLinks, AHomeBesideTheRootSpelledWithDotDotIsTheUsersChoice) {
  const std::string beside = "mapy-" + root_.path().filename().string();
  home_ = root_ / ".." / beside;
  fs::create_directories(home_);
  std::string error;
  EXPECT_TRUE(Checkout(error)) << error;
  EXPECT_TRUE(fs::is_regular_file(home_ / "UMP-PL-Lodz" / "src" / "lodz.txt"));
  EXPECT_TRUE(gis::WorkingCopyStaysInsideRoot(home_ / "UMP-PL-Lodz", &error)) << error;
  fs::remove_all(root_.path().parent_path() / beside);
  // Through a link of the root that leads out, "..": still the link's way out.
  fs::create_directories(outside_ / "deep" / "er");
  fs::create_directory_symlink(outside_ / "deep" / "er", root_ / "wyjscie");
  EXPECT_FALSE(gis::WorkingCopyStaysInsideRoot(root_ / "wyjscie" / ".." / "UMP-PL-Lodz", &error));
  // A link whose own target climbs out of the root by ".." is refused too.
  fs::create_directories(root_ / "a" / "b");
  fs::create_directory_symlink("../../../" + outside_.path().filename().string(), root_ / "a" / "b" / "up");
  ASSERT_TRUE(fs::is_directory(root_ / "a" / "b" / "up" / "deep"));
  EXPECT_FALSE(gis::WorkingCopyStaysInsideRoot(root_ / "a" / "b" / "up" / "UMP-PL-Lodz", &error));
  fs::remove_all(outside_ / "deep");
}

}  // namespace
