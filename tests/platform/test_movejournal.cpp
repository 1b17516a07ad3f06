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
#include <functional>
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
fs::path DeadWorkFolder(const fs::path& target) { return testing_support::DeadOwnTempFolder(target, "unpack"); }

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

namespace movejournal_test {

// A dead work folder in `target` with a.txt and sub/b.txt staged to replace the target's, its journal
// written; the target holds "old a", "old b" and a file of the user's, mine.txt.
fs::path StagedChange(const fs::path& target, std::vector<plat::JournalMove> extra = {}) {
  WriteFile(target / "a.txt", "old a");
  WriteFile(target / "sub" / "b.txt", "old b");
  WriteFile(target / "mine.txt", "mine");
  const fs::path work = DeadWorkFolder(target);
  WriteFile(work / "a.txt", "new a");
  WriteFile(work / "sub" / "b.txt", "new b");
  fs::create_directory(work / plat::kAsideFolder);
  std::vector<plat::JournalMove> moves{{"a.txt", "a.txt", true}, {"sub/b.txt", "sub/b.txt", true}};
  moves.insert(moves.end(), extra.begin(), extra.end());
  const int wfd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_TRUE(plat::WriteMoveJournal(wfd, target.string(), moves));
  ::close(wfd);
  return work;
}

struct Settled {
  plat::SweepCount swept;
  uint64_t restored = 0, unsettled = 0;
};
Settled SweepOf(const fs::path& target) {
  Settled s;
  const int tfd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  s.swept = plat::SweepFolder(tfd, {}, plat::JournalSettler(&s.restored, &s.unsettled));
  ::close(tfd);
  return s;
}

}  // namespace movejournal_test

// A rollback moves back only the very entries its change moved in. Stopped while the folder of a
// settled change was removed (a staged file already gone, its journal not yet), or with a journal
// naming a move of a file it never staged, the next settling leaves the user's file at its place.
TEST(MoveJournal, ASettlingTakesNoFileItDidNotMoveIn) {
  struct Case {
    const char* what;
    std::vector<plat::JournalMove> extra;
    std::function<void(const fs::path& work)> left;
  };
  const std::vector<Case> cases = {
      {"a rollback done, its folder's removal stopped after a staged file went", {},
       [](const fs::path& work) { fs::remove(work / "a.txt"); }},
      {"a move of a file never staged", {{"gone.txt", "mine.txt", false}}, [](const fs::path&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const fs::path target = dir / "target";
    const fs::path work = StagedChange(target, c.extra);
    c.left(work);
    const Settled s = SweepOf(target);
    EXPECT_EQ(s.unsettled, 0u);
    EXPECT_EQ(s.swept.removed, 1u);
    EXPECT_EQ(Tree(target), (std::map<std::string, std::string>{
                                {"a.txt", "old a"}, {"sub/", ""}, {"sub/b.txt", "old b"}, {"mine.txt", "mine"}}));
  }
}

// The moves made, the copy of a replaced file put aside gone (removed by hand): the rollback puts
// every other file back and leaves the new file at that place rather than none.
TEST(MoveJournal, AReplacedFileWhoseCopyIsGoneKeepsTheNewOneInPlace) {
  ScratchDir dir;
  const fs::path target = dir / "target";
  const fs::path work = StagedChange(target);
  fs::rename(target / "a.txt", work / plat::kAsideFolder / "0");
  fs::rename(work / "a.txt", target / "a.txt");
  fs::remove(work / plat::kAsideFolder / "0");
  const Settled s = SweepOf(target);
  EXPECT_EQ(s.unsettled, 0u);
  EXPECT_EQ(ReadFile(target / "a.txt"), "new a");
  EXPECT_EQ(ReadFile(target / "sub" / "b.txt"), "old b");
  EXPECT_FALSE(fs::exists(work));
}

// A journal that cannot be read (damaged, cut, naming a place outside the target, or no plain file at
// its name) beside files put aside: the folder and every file in it stay, nothing is moved, and the
// settling is told as not done.
TEST(MoveJournal, ADamagedJournalKeepsTheFilesPutAside) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& work, const fs::path& outside)> damage;
  };
  const auto text = [](const fs::path& work, const std::string& bytes) {
    fs::remove(work / plat::kJournalName);
    WriteFile(work / plat::kJournalName, bytes);
  };
  const std::vector<Case> cases = {
      {"cut short",
       [](const fs::path& work, const fs::path&) {
         const std::string whole = ReadFile(work / plat::kJournalName);
         fs::resize_file(work / plat::kJournalName, whole.size() - 7);
       }},
      {"a move out of the target",
       [&](const fs::path& work, const fs::path&) {
         text(work, "VARNOLET-JOURNAL 2\ntarget 1:t\nmove 1 0 5:a.txt 14:../outside.txt\nend 1\n");
       }},
      {"an absolute place",
       [&](const fs::path& work, const fs::path& outside) {
         const std::string abs = outside.string();
         text(work, "VARNOLET-JOURNAL 2\ntarget 1:t\nmove 1 0 5:a.txt " + std::to_string(abs.size()) + ":" + abs +
                        "\nend 1\n");
       }},
      {"a link at its name",
       [](const fs::path& work, const fs::path& outside) {
         fs::rename(work / plat::kJournalName, outside.parent_path() / "journal");
         fs::create_symlink(outside.parent_path() / "journal", work / plat::kJournalName);
       }},
      {"a folder at its name",
       [](const fs::path& work, const fs::path&) {
         fs::remove(work / plat::kJournalName);
         fs::create_directory(work / plat::kJournalName);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const fs::path target = dir / "target";
    WriteFile(dir / "outside.txt", "outside");
    const fs::path work = StagedChange(target);
    fs::rename(target / "a.txt", work / plat::kAsideFolder / "0");
    fs::rename(work / "a.txt", target / "a.txt");
    c.damage(work, dir / "outside.txt");
    const auto before = Tree(target);
    const Settled s = SweepOf(target);
    EXPECT_EQ(s.unsettled, 1u);
    EXPECT_EQ(s.swept.removed, 0u);
    EXPECT_EQ(Tree(target), before);
    EXPECT_EQ(ReadFile(dir / "outside.txt"), "outside");
  }
}

// The settling itself stopped at any of its steps (a file moved back, a file of the folder removed):
// the next one finishes it, and the target ends all old with nothing of ours left.
TEST(MoveJournal, ASettlingStoppedAtAnyStepIsFinishedByTheNext) {
  const std::map<std::string, std::string> old{
      {"a.txt", "old a"}, {"sub/", ""}, {"sub/b.txt", "old b"}, {"mine.txt", "mine"}};
  bool ranWhole = false;
  for (int stopAt = 1; !ranWhole && stopAt < 100; ++stopAt) {
    SCOPED_TRACE("stopped at step " + std::to_string(stopAt));
    ScratchDir dir;
    const fs::path target = dir / "target";
    const fs::path work = StagedChange(target);
    fs::rename(target / "a.txt", work / plat::kAsideFolder / "0");
    fs::rename(work / "a.txt", target / "a.txt");
    const pid_t child = ::fork();
    if (child == 0) {
      int points = 0;
      plat::SetStopHook([&] {
        if (++points == stopAt) ::raise(SIGKILL);
      });
      SweepOf(target);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ranWhole = WIFEXITED(status);
    const Settled s = SweepOf(target);
    EXPECT_EQ(s.unsettled, 0u);
    EXPECT_EQ(Tree(target), old);
  }
  EXPECT_TRUE(ranWhole);
}

// A folder of the target that is a link of the user's (to a folder beside it) was followed by the
// change's moves; stopped midway, the rollback follows it too and puts the file back through it.
TEST(MoveJournal, ARollbackFollowsALinkedFolderOfTheTarget) {
  ScratchDir dir;
  const fs::path target = dir / "target";
  WriteFile(dir / "shared" / "b.txt", "old b");
  WriteFile(target / "a.txt", "old a");
  fs::create_directory_symlink("../shared", target / "sub");
  const fs::path work = DeadWorkFolder(target);
  WriteFile(work / "sub" / "b.txt", "new b");
  WriteFile(work / "a.txt", "new a");
  fs::create_directory(work / plat::kAsideFolder);
  const int wfd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_TRUE(plat::WriteMoveJournal(wfd, target.string(), {{"sub/b.txt", "sub/b.txt", true}, {"a.txt", "a.txt", true}}));
  ::close(wfd);
  fs::rename(target / "sub" / "b.txt", work / plat::kAsideFolder / "0");
  fs::rename(work / "sub" / "b.txt", target / "sub" / "b.txt");
  const Settled s = SweepOf(target);
  EXPECT_EQ(s.unsettled, 0u);
  EXPECT_EQ(s.restored, 1u);
  EXPECT_EQ(ReadFile(dir / "shared" / "b.txt"), "old b");
  EXPECT_EQ(ReadFile(target / "a.txt"), "old a");
  EXPECT_FALSE(fs::exists(work));
}

// A link planted at the aside folder (to a folder outside with a file at the aside's name): nothing is
// taken through it, nothing outside is touched, and the new file stays at its place rather than none.
TEST(MoveJournal, ALinkAtTheAsideFolderIsNeverFollowed) {
  ScratchDir dir;
  const fs::path target = dir / "target";
  WriteFile(dir / "outside" / "0", "outside");
  const fs::path work = StagedChange(target);
  fs::rename(target / "a.txt", work / plat::kAsideFolder / "0");
  fs::rename(work / "a.txt", target / "a.txt");
  fs::rename(work / plat::kAsideFolder, dir / "aside");
  fs::create_directory_symlink(dir / "outside", work / plat::kAsideFolder);
  const Settled s = SweepOf(target);
  EXPECT_EQ(s.unsettled, 0u);
  EXPECT_EQ(s.restored, 0u);
  EXPECT_EQ(ReadFile(dir / "outside" / "0"), "outside");
  EXPECT_EQ(ReadFile(target / "a.txt"), "new a");
  EXPECT_EQ(ReadFile(target / "sub" / "b.txt"), "old b");
  EXPECT_FALSE(fs::exists(work));
}

// Another program's unpacking that still runs (another instance, its folder held by its lock, however
// old) is left alone by this one's sweep, its journal unread; once that writer is killed, the sweep
// rolls it back.
TEST(MoveJournal, AnotherInstancesUnpackingThatStillRunsIsLeftAlone) {
  ScratchDir dir;
  const fs::path target = dir / "target";
  WriteFile(target / "a.txt", "old a");
  WriteFile(target / "sub" / "b.txt", "old b");
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int tfd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string name;
    const int wfd = plat::MakeOwnTempFolder(tfd, "unpack", name);
    const fs::path work = target / name;
    WriteFile(work / "a.txt", "new a");
    WriteFile(work / "sub" / "b.txt", "new b");
    fs::create_directory(work / plat::kAsideFolder);
    plat::WriteMoveJournal(wfd, target.string(), {{"a.txt", "a.txt", true}, {"sub/b.txt", "sub/b.txt", true}});
    fs::rename(target / "a.txt", work / plat::kAsideFolder / "0");
    fs::rename(work / "a.txt", target / "a.txt");
    (void)!::write(ready[1], "r", 1);
    char c;
    (void)!::read(release[0], &c, 1);  // held until killed
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  plat::SetFreshEntryAge(0);  // the lock alone keeps it
  const Settled live = SweepOf(target);
  EXPECT_EQ(live.swept.kept, 1u);
  EXPECT_EQ(live.restored, 0u);
  EXPECT_EQ(ReadFile(target / "a.txt"), "new a");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const Settled gone = SweepOf(target);
  plat::SetFreshEntryAge(60);
  EXPECT_EQ(gone.swept.removed, 1u);
  EXPECT_EQ(gone.restored, 1u);
  EXPECT_EQ(Tree(target), (std::map<std::string, std::string>{{"a.txt", "old a"}, {"sub/", ""}, {"sub/b.txt", "old b"}}));
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// A file put at the journal's temporary name before it is written (a second name of a file of the
// user's, or a link) is never written through: the journal is refused and that file stays whole.
TEST(MoveJournal, TheJournalIsNeverWrittenThroughANamePutBeforeIt) {
  ScratchDir dir;
  WriteFile(dir / "users.txt", "the user's");
  const fs::path work = DeadWorkFolder(dir.path());
  const std::string temp = std::string(plat::kJournalName) + ".new";
  for (int link = 0; link < 2; ++link) {
    SCOPED_TRACE(link ? "a link" : "a second name");
    fs::remove(work / temp);
    if (link) fs::create_symlink(dir / "users.txt", work / temp);
    else fs::create_hard_link(dir / "users.txt", work / temp);
    const int wfd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_FALSE(plat::WriteMoveJournal(wfd, dir.path().string(), {{"a.txt", "a.txt", false}}));
    ::close(wfd);
    EXPECT_EQ(ReadFile(dir / "users.txt"), "the user's");
    EXPECT_FALSE(fs::exists(work / plat::kJournalName));
  }
}
