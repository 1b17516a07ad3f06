// Unusual but sound roots: empty files, numbers beyond 32 bits, blocks and include chains nested
// far deeper than hand-made sceneries go, and train sets in a root without a common timetable.
// They load without error items, false missing files or a deep stack, and write back as read.
#include <gtest/gtest.h>
#include <pthread.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "platform/RootPath.h"
#include "scenery/Symevent.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtrainset.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WorkingDir;
using testing_support::WriteFile;

// A copy of tests/scenery/fixtures/unusual: empty files, a text of huge numbers, a main file with
// an empty include and a train set; no "rozklad.txt".
class SymUnusualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStatementParser();
    fs::copy(testing_support::SourceDir() / "tests" / "scenery" / "fixtures" / "unusual", dir.path(),
             fs::copy_options::recursive);
    wd = std::make_unique<WorkingDir>(dir.path());
  }
  void TearDown() override {
    scenery.reset();
    CurrentScenery = nullptr;
  }
  SymScenery& Load(const std::string& name) {
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\" + name);
    CurrentScenery = scenery.get();
    scenery->Load(true);
    scenery->ExpandIncludes(1);
    return *scenery;
  }
  int Errors() const { return scenery->List(symtype::Error)->Count(); }
  std::vector<std::string> Missing() const {
    std::vector<std::string> names;
    const SymList* l = scenery->List(symtype::File);
    for (int i = 0; i < l->Count(); ++i) names.push_back(l->TextAt(i));
    return names;
  }
  ScratchDir dir;
  std::unique_ptr<WorkingDir> wd;
  std::unique_ptr<SymScenery> scenery;
};

template <class T>
T* First(const SymPack& p) {
  for (SymItem* c = p.firstChild; c; c = c->Next())
    if (auto* t = dynamic_cast<T*>(c)) return t;
  return nullptr;
}

// Runs `body` on a thread with a small stack: a reader that calls itself once per level of
// nesting runs out of it long before 100 000 levels.
void OnSmallStack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t t;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// An empty file, included or loaded as the scenery itself, reads as nothing: no item, no error,
// and every reader's begin and end of its text are one place.
TEST_F(SymUnusualTest, EmptyFilesReadAsEmpty) {
  SymScenery& s = Load("main.scn");
  auto* inc = First<SymInclude>(s);
  ASSERT_NE(inc, nullptr);
  ASSERT_NE(inc->file, nullptr);
  EXPECT_TRUE(inc->file->IsActive());
  EXPECT_EQ(inc->file->loadState, SymFile::LoadState::Loaded);
  EXPECT_EQ(inc->file->TextBegin(), inc->file->TextEnd());
  EXPECT_EQ(inc->file->TokenStart(), inc->file->TextBegin());
  EXPECT_EQ(inc->FirstChild(), nullptr);
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(Written(s), ReadFile(dir / "scenery" / "main.scn"));

  SymScenery& e = Load("empty.scn");
  EXPECT_EQ(e.firstChild, nullptr);
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(Written(e), "");
  EXPECT_EQ(e.Progress(0), 0);

  // A buffer given an empty text, and one read from an empty file on its own.
  SymBuffer b(nullptr, std::string_view());
  EXPECT_TRUE(b.Load(true));
  EXPECT_EQ(b.firstChild, nullptr);
  SymFile f(nullptr, "scenery\\empty.inc", true);
  EXPECT_TRUE(f.Load(true));
  EXPECT_EQ(f.firstChild, nullptr);
  EXPECT_EQ(f.size, 0);
  SymPos pos = f.TextBegin();
  EXPECT_TRUE(ParseStatements(f, f, pos, false));
  EXPECT_EQ(f.firstChild, nullptr);
  EXPECT_EQ(pos, f.TextEnd());
}

// Numbers beyond 32 bits are numbers: the statements load. An int field keeps the nearest value
// it holds (saturated), a word its low 16 bits, a colour component its low 32 bits.
TEST_F(SymUnusualTest, NumbersBeyond32BitsLoad) {
  SymScenery& s = Load("numbers.scn");
  EXPECT_EQ(Errors(), 0);
  auto* track = First<SymTrack>(s);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->ValueD(), INT_MAX);
  EXPECT_EQ(track->ValueE(), INT_MIN);
  auto* whois = First<SymEventWhoIs>(s);
  ASSERT_NE(whois, nullptr);
  EXPECT_EQ(whois->mask, 1);  // 4294967297 = 2^32 + 1
  auto* copy = First<SymEventCopyValues>(s);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->mask, 1);  // -65535 = 1 - 2^16
  auto* atmo = First<SymAtmo>(s);
  ASSERT_NE(atmo, nullptr);
  EXPECT_EQ(atmo->colour1, 3101150976u);
  auto* light = First<SymLight>(s);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->colour1, 469827583u);
  // Unchanged they write back as read; a changed track writes the values its fields hold.
  EXPECT_EQ(Written(s), ReadFile(dir / "scenery" / "numbers.scn"));
  track->SetVelocity(50);
  track->MarkModified();
  EXPECT_NE(Written(s).find("20 2147483647 -2147483648 flat vis"), std::string::npos) << Written(s);
}

// A train set whose timetable is missing, in a root without a common timetable, lists only the
// file it names.
TEST_F(SymUnusualTest, NoCommonTimetableIsNoMissingFile) {
  SymScenery& s = Load("main.scn");
  auto* set = First<SymTrainSet>(s);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->timetable, nullptr);
  EXPECT_EQ(Missing(), std::vector<std::string>{"scenery\\abc.TXT"});
  // With the common timetable there, the set takes it.
  WriteFile(dir / "scenery" / "rozklad.txt", "r");
  plat::RootPath::ClearCache();
  SymScenery& t = Load("main.scn");
  ASSERT_NE(First<SymTrainSet>(t)->timetable, nullptr);
  EXPECT_EQ(First<SymTrainSet>(t)->Name(), "rozklad");
}

// Origin blocks nested 100 000 deep load, index, write back and go without a deep stack.
TEST_F(SymUnusualTest, DeeplyNestedBlocksLoad) {
  constexpr int kDepth = 100000;
  std::string text;
  text.reserve(kDepth * 24 + 64);
  for (int i = 0; i < kDepth; ++i) text += "origin 1 0 0\r\n";
  text += "node -1 0 deep memcell 0 0 0 none 0 0 none endmemcell\r\n";
  for (int i = 0; i < kDepth; ++i) text += "endorigin\r\n";
  text += "sky a endsky\r\n";
  WriteFile(dir / "scenery" / "deep.scn", text);
  OnSmallStack([&] {
    SymScenery& s = Load("deep.scn");
    EXPECT_EQ(Errors(), 0);
    SymItem* cell = s.List(symtype::MemCell)->ObjectOf("deep");
    ASSERT_NE(cell, nullptr);
    SymPoint o;
    cell->Origin(o);
    EXPECT_EQ(o.x, kDepth);
    int depth = 0;
    for (SymItem* p = cell->Owner(); p != &s; p = p->Owner()) ++depth;
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(Written(s), text);
    // A change deep inside is written through every block around it, kept as read.
    cell->MarkModified();
    const std::string changed = Written(s);
    EXPECT_EQ(changed.substr(0, kDepth * 14), text.substr(0, kDepth * 14));
    EXPECT_EQ(changed.substr(changed.size() - kDepth * 11 - 14), text.substr(text.size() - kDepth * 11 - 14));
    EXPECT_NE(changed.find("deep memcell"), std::string::npos);
    scenery.reset();
    CurrentScenery = nullptr;
  });
}

// A chain of 300 files, each including the next (the last one expanded at once after a
// "FirstInit"), loads whole; a ring still ends at its second visit.
TEST_F(SymUnusualTest, LongIncludeChainsLoad) {
  constexpr int kLength = 300;
  for (int i = 0; i < kLength; ++i)
    WriteFile(dir / "scenery" / "chain" / ("c" + std::to_string(i) + ".inc"),
              "include chain/c" + std::to_string(i + 1) + ".inc end\r\n");
  WriteFile(dir / "scenery" / "chain" / ("c" + std::to_string(kLength) + ".inc"),
            "node -1 0 last memcell 0 0 0 none 0 0 none endmemcell\r\n");
  const std::string rows[] = {"include chain/c0.inc end\r\n", "FirstInit\r\ninclude chain/c0.inc end\r\n"};
  for (const std::string& text : rows) {
    WriteFile(dir / "scenery" / "chain.scn", text);
    OnSmallStack([&] {
      SymScenery& s = Load("chain.scn");
      EXPECT_EQ(s.refusedIncludes, 0) << text;
      SymItem* last = s.List(symtype::MemCell)->ObjectOf("last");
      ASSERT_NE(last, nullptr) << text;
      int depth = 0;
      for (SymItem* p = last->Owner(); p != &s; p = p->Owner()) ++depth;
      EXPECT_EQ(depth, kLength + 1) << text;
      EXPECT_EQ(Written(s), text);
      scenery.reset();
      CurrentScenery = nullptr;
    });
  }
  WriteFile(dir / "scenery" / "ring" / "a.inc", "include ring/b.inc end\r\n");
  WriteFile(dir / "scenery" / "ring" / "b.inc", "include ring/a.inc end\r\n");
  WriteFile(dir / "scenery" / "ring.scn", "include ring/a.inc end\r\n");
  SymScenery& r = Load("ring.scn");
  EXPECT_EQ(r.refusedIncludes, 1);
  EXPECT_LE(r.ItemCount(), 10);
}

}  // namespace
