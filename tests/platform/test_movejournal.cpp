// The journal of a change of many files: stopped after any step of its moves, the change is rolled
// back (every file put aside back at its place, every new file gone from the target) unless every
// move was made, in which case it is finished; the work folder goes either way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Movejournal.h"
#include "platform/Owntemp.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace movejournal_test {

// Every file below `dir` with its bytes; folders as "<name>/".
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(dir).string();
    if (it->is_directory()) out[rel + "/"] = "";
    else out[rel] = ReadFile(it->path());
  }
  return out;
}

// A work folder of ours in `target` whose writer was killed: made by a child that dies holding it.
fs::path DeadWorkFolder(const fs::path& target) {
  const int tfd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int pipefd[2];
  EXPECT_EQ(::pipe(pipefd), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    std::string name;
    plat::MakeOwnTempFolder(tfd, "unpack", name);
    (void)!::write(pipefd[1], name.data(), name.size());
    ::raise(SIGKILL);
  }
  ::close(pipefd[1]);
  char buf[300];
  const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
  ::close(pipefd[0]);
  ::waitpid(child, nullptr, 0);
  ::close(tfd);
  return n > 0 ? target / std::string(buf, size_t(n)) : fs::path();
}

}  // namespace movejournal_test

using namespace movejournal_test;

// The moves of an unpacking, stopped after each of their steps (a file put aside, a file moved in),
// then the start's sweep: all old, or (every move made) all new; one count of the files put back.
TEST(MoveJournal, AChangeStoppedAfterAnyStepIsAllOldOrAllNew) {
  const std::vector<plat::JournalMove> moves = {
      {"a.txt", "a.txt", true},
      {"sub/b.txt", "sub/b.txt", true},
      {"n.txt", "n.txt", false},
      {"newdir", "newdir", false},
      {"sub/c.txt", "sub/c.txt", true},
  };
  // Each move is one or two steps: the replaced file put aside, the new file moved in.
  size_t steps = 0;
  for (const auto& m : moves) steps += m.replaces ? 2 : 1;
  for (size_t stop = 0; stop <= steps; ++stop) {
    SCOPED_TRACE("stopped after step " + std::to_string(stop));
    ScratchDir dir;
    const fs::path target = dir / "target";
    WriteFile(target / "a.txt", "old a");
    WriteFile(target / "sub" / "b.txt", "old b");
    WriteFile(target / "sub" / "c.txt", "old c");
    WriteFile(target / "mine.txt", "mine");
    const auto before = Tree(target);
    const fs::path work = DeadWorkFolder(target);
    ASSERT_FALSE(work.empty());
    WriteFile(work / "a.txt", "new a");
    WriteFile(work / "sub" / "b.txt", "new b");
    WriteFile(work / "sub" / "c.txt", "new c");
    WriteFile(work / "n.txt", "new n");
    WriteFile(work / "newdir" / "x.txt", "new x");
    fs::create_directory(work / plat::kAsideFolder);
    const int wfd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(plat::WriteMoveJournal(wfd, target.string(), moves));
    ::close(wfd);
    size_t done = 0, aside = 0;
    for (size_t i = 0; i < moves.size() && done < stop; ++i) {
      if (moves[i].replaces) {
        fs::rename(target / moves[i].to, work / plat::kAsideFolder / std::to_string(i));
        ++aside;
        if (++done == stop) break;
      }
      fs::rename(work / moves[i].from, target / moves[i].to);
      ++done;
    }
    uint64_t restored = 0, unsettled = 0;
    const int tfd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const plat::SweepCount swept = plat::SweepFolder(tfd, {}, plat::JournalSettler(&restored, &unsettled));
    ::close(tfd);
    EXPECT_EQ(swept.removed, 1u);
    EXPECT_EQ(unsettled, 0u);
    if (stop == steps) {
      EXPECT_EQ(restored, 0u);
      EXPECT_EQ(ReadFile(target / "a.txt"), "new a");
      EXPECT_EQ(ReadFile(target / "sub" / "c.txt"), "new c");
      EXPECT_EQ(ReadFile(target / "newdir" / "x.txt"), "new x");
      EXPECT_EQ(ReadFile(target / "mine.txt"), "mine");
      EXPECT_EQ(Tree(target).size(), before.size() + 3) << "n.txt, newdir and its file";
    } else {
      EXPECT_EQ(restored, aside);
      EXPECT_EQ(Tree(target), before);
    }
    EXPECT_FALSE(fs::exists(work));
  }
}

// A work folder without a journal (stopped before the first move) or of a writer that still runs is
// no change to settle: the first goes whole, the second stays as it is.
TEST(MoveJournal, NoJournalNothingToPutBackAndALiveWriterIsLeftAlone) {
  ScratchDir dir;
  WriteFile(dir / "a.txt", "old a");
  const fs::path dead = DeadWorkFolder(dir.path());
  WriteFile(dead / "a.txt", "half of new a");
  const int tfd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string live;
  const int lfd = plat::MakeOwnTempFolder(tfd, "unpack", live);
  ASSERT_GE(lfd, 0);
  WriteFile(dir / live / "a.txt", "new a");
  uint64_t restored = 0;
  const plat::SweepCount swept = plat::SweepFolder(tfd, {}, plat::JournalSettler(&restored));
  EXPECT_EQ(swept.removed, 1u);
  EXPECT_EQ(restored, 0u);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_EQ(ReadFile(dir / live / "a.txt"), "new a");
  EXPECT_EQ(ReadFile(dir / "a.txt"), "old a");
  ::close(lfd);
  ::close(tfd);
}
