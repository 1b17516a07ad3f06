// Where a statement reads from: the buffer its owners give (the file, the scenery's text, the
// file an include expands), unless it was moved away from them or built in memory; spans and
// write-backs follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtrainset.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ScratchDir;
using testing_support::WorkingDir;
using testing_support::WriteFile;

const char kSignal[] =
    "origin (p2) (p3) (p4)\r\n  node 500 0 (p1) model 0 0 0 (p5) dom.t3d none endmodel\r\nendorigin\r\n"
    "event (p1)_stop lights 0 (p1) 1 0 0 endevent\r\n";
const char kNested[] = "node -1 0 nn model 1 2 3 0 dom.t3d none endmodel\r\ninclude a/sig.inc N1 1 2 3 4 end\r\n";
const char kPlain[] =
    "node -1 0 p1 track normal 25 1.435 0.25 20 25 1 flat vis\r\nrail 4 rail 0.2 0.5 1.1\r\n0 0 0 0\r\n"
    "0 0 0 0 0 0\r\n25 0 0 0 0\r\nendtrack\r\norigin 5 0 0\r\n  node -1 0 p2 memcell 1 2 3 a 0 0 none "
    "endmemcell\r\n  include a/sig.inc P1 1 2 3 90 end\r\nendorigin\r\n";
const char kMain[] =
    "node -1 0 m1 track normal 25 1.435 0.25 20 25 1 flat vis\r\nrail 4 rail 0.2 0.5 1.1\r\n0 0 0 0\r\n"
    "0 0 0 0 0 0\r\n25 0 0 0 0\r\nendtrack\r\n"
    "include a/sig.inc S1 1 2 3 90 5 end\r\n"
    "origin 1 2 3\r\n  node -1 0 m2 memcell 1 2 3 a 0 0 none endmemcell\r\n"
    "  include a/sig.inc O1 0 0 0 0 7 end\r\n  origin 1 0 0\r\n    include a/nested.inc end\r\n"
    "  endorigin\r\nendorigin\r\n"
    "include a/plain.inc end\r\n"
    "include a/nested.inc end\r\n";

void MakeRoot(const fs::path& root) {
  WriteFile(root / "models" / "dom.t3d", "m");
  WriteFile(root / "textures" / "rail.tga", "t");
  WriteFile(root / "scenery" / "a" / "sig.inc", kSignal);
  WriteFile(root / "scenery" / "a" / "nested.inc", kNested);
  WriteFile(root / "scenery" / "a" / "plain.inc", kPlain);
  WriteFile(root / "scenery" / "main.scn", kMain);
}

// The buffer the owners of `item` read their children from, found the long way: the nearest
// include's file, else the nearest buffer.
const SymBuffer* ExpectedSource(const SymItem& item) {
  for (const SymPack* o = item.Owner(); o; o = o->Owner()) {
    if (auto* inc = dynamic_cast<const SymInclude*>(o)) return inc->file;
    if (auto* b = dynamic_cast<const SymBuffer*>(o)) return b;
  }
  return nullptr;
}

// Every statement below `root`, depth first.
std::vector<SymItem*> Below(SymItem& root) {
  std::vector<SymItem*> out, stack;
  for (SymItem* c = root.FirstChild(); c; c = c->Next()) stack.push_back(c);
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    SymItem* i = stack.back();
    stack.pop_back();
    out.push_back(i);
    std::vector<SymItem*> children;
    for (SymItem* c = i->FirstChild(); c; c = c->Next()) children.push_back(c);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return out;
}

SymInclude* IncludeOf(SymItem& root, std::string_view file, std::string_view first = {}) {
  for (SymItem* i : Below(root))
    if (auto* inc = dynamic_cast<SymInclude*>(i))
      if (inc->file && inc->file->fileName.ends_with(file) && (first.empty() || inc->Word(1) == first))
        return inc;
  return nullptr;
}

SymItem* Named(SymItem& root, std::string_view name) {
  for (SymItem* i : Below(root))
    if (i->Name() == name) return i;
  return nullptr;
}

std::string WrittenItem(const SymItem& item) {
  SymStringStream s;
  item.WriteTo(s);
  return s.text;
}

class SymSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStatementParser();
    MakeRoot(dir.path());
  }
  void TearDown() override { CurrentScenery = nullptr; }
  // Loads main.scn on `threads` threads (every file parsed on a worker when more than one) with
  // its includes expanded.
  void Load(SymScenery& s, int threads) {
    s.loadThreads = threads;
    s.parallelFromBytes = 0;
    CurrentScenery = &s;
    s.Load(true);
    s.ExpandIncludes(1);
  }
  ScratchDir dir;
};

TEST_F(SymSourceTest, TheBaseOfEveryStatementStaysSmall) { EXPECT_LE(sizeof(SymItem), 40u); }

// Statements of the scenery's text, of origin blocks, of includes with and without parameters
// (also in origin blocks, also nested) read from the buffer their owners give, on one thread and
// on many, and spans lie in that text; the files write back as read.
TEST_F(SymSourceTest, StatementsReadFromTheFileTheirOwnersGive) {
  WorkingDir wd(dir.path());
  std::vector<std::string> byThreads;
  for (int threads : {1, 4}) {
    SymScenery s(nullptr, "scenery\\main.scn");
    Load(s, threads);
    std::string sources;
    int inIncludes = 0;
    for (SymItem* i : Below(s)) {
      const SymBuffer* want = ExpectedSource(*i);
      ASSERT_NE(want, nullptr) << i->Name();
      EXPECT_EQ(i->Source(), want) << i->Name() << " on " << threads;
      inIncludes += want != &s;
      // The span lies in the text read (a rebuilt include child keeps its bytes there too).
      if (const SymPos b = i->SpanBegin()) {
        EXPECT_GE(b, want->TextBegin()) << i->Name();
        EXPECT_LE(i->SpanEnd(), want->TextEnd()) << i->Name();
      }
      sources += i->Name() + " " + (i->Source() ? i->Source()->FileName() : std::string("-")) + " " +
                 std::to_string(i->SpanBegin() ? i->SpanBegin() - i->Source()->TextBegin() : -1) + "\n";
    }
    EXPECT_GT(inIncludes, 10);
    byThreads.push_back(sources);
    EXPECT_EQ(Written(s), kMain);
    SymInclude* plain = IncludeOf(s, "plain.inc");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->FirstChild(), nullptr);
    EXPECT_EQ(Written(*plain), kPlain);
    // An include with parameters, in an origin block of another file, writes its values, with
    // the file's own line ends.
    SymInclude* inPlain = IncludeOf(*plain, "sig.inc", "P1");
    ASSERT_NE(inPlain, nullptr);
    SymStringStream values;
    inPlain->WriteChildrenFiltered(values, 0);
    EXPECT_EQ(values.text,
              "origin 1 2 3\r\nnode 500 0 P1 model 0 0 0 90 dom.t3d none endmodel\r\nendorigin\r\n"
              "event P1_stop lights 0 P1 1 0 0 endevent\r\n");
    s.Clear();
    CurrentScenery = nullptr;
  }
  EXPECT_EQ(byThreads[0], byThreads[1]);
}

// A statement a tool moves to another pack, another file or out of a block that then goes keeps
// the text it was read from: its span and what it writes stay as they were.
TEST_F(SymSourceTest, AMovedStatementKeepsItsSourceAndSpan) {
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\main.scn");
  Load(s, 1);
  SymInclude* plain = IncludeOf(s, "plain.inc");
  ASSERT_NE(plain, nullptr);
  SymFile* plainFile = plain->file;

  // A track of the included file moved to the scenery's own list, the include then deleted.
  SymItem* track = Named(*plain, "p1");
  ASSERT_NE(track, nullptr);
  const std::string trackText = WrittenItem(*track);
  const std::string_view trackSpan = track->SourceSpan();
  ASSERT_FALSE(trackSpan.empty());
  plain->Remove(track);
  s.Append(track);
  EXPECT_EQ(track->Owner(), &s);
  EXPECT_EQ(track->Source(), plainFile);
  EXPECT_EQ(track->SourceSpan(), trackSpan);

  // A block of the scenery's text moved into the include of another file: the block and what it
  // holds keep the scenery's text.
  SymPack* origin = nullptr;
  for (SymItem* c = s.FirstChild(); c && !origin; c = c->Next())
    if (c->TypeId() == symtype::Origin) origin = static_cast<SymPack*>(c);
  ASSERT_NE(origin, nullptr);
  SymItem* cell = Named(*origin, "m2");
  ASSERT_NE(cell, nullptr);
  const std::string cellText = WrittenItem(*cell);
  const std::string originText = WrittenItem(*origin);
  s.Remove(origin);
  plain->Append(origin);
  EXPECT_EQ(origin->Source(), &s);
  EXPECT_EQ(cell->Source(), &s);
  EXPECT_EQ(WrittenItem(*origin), originText);
  // The cell taken out of the block, the block deleted: the cell still reads the scenery's text.
  origin->Remove(cell);
  plain->Delete(origin);
  s.Append(cell);
  EXPECT_EQ(cell->Source(), &s);
  EXPECT_EQ(WrittenItem(*cell), cellText);

  s.Delete(plain);
  EXPECT_EQ(track->Source(), plainFile);
  EXPECT_EQ(track->SourceSpan(), trackSpan);
  EXPECT_EQ(WrittenItem(*track), trackText);
  s.Clear();
}

// A statement built in memory reads from nothing, wherever it stands; a buffer reads itself once it
// reads its text, and its statements read from it.
TEST_F(SymSourceTest, StatementsBuiltInMemoryHaveNoSource) {
  SymBuffer buffer(nullptr, std::string_view("node -1 0 a memcell 1 2 3 a 0 0 none endmemcell\r\n"));
  EXPECT_EQ(buffer.Source(), nullptr);
  buffer.Load(true);
  EXPECT_EQ(buffer.Source(), &buffer);
  ASSERT_NE(buffer.FirstChild(), nullptr);
  EXPECT_EQ(buffer.FirstChild()->Source(), &buffer);
  EXPECT_EQ(buffer.FirstChild()->FileName(), buffer.FileName());

  auto* made = new SymTrack(&buffer);
  EXPECT_EQ(made->Source(), nullptr);
  EXPECT_EQ(made->FileName(), "none");
  made->SetSpanBegin(buffer.TextBegin());
  EXPECT_EQ(made->SpanBegin(), nullptr);
  buffer.Append(made);
  EXPECT_EQ(made->Source(), nullptr);
  auto* block = new SymOrigin(&buffer);
  buffer.Append(block);
  auto* inBlock = new SymTrack(block);
  block->Append(inBlock);
  EXPECT_EQ(block->Source(), nullptr);
  EXPECT_EQ(inBlock->Source(), nullptr);

  // One told to read from the buffer, in a block built in memory, does.
  inBlock->SetSource(&buffer);
  EXPECT_EQ(inBlock->Source(), &buffer);
  // And one read from the buffer, told to read from nothing, reads from nothing.
  buffer.FirstChild()->SetSource(nullptr);
  EXPECT_EQ(buffer.FirstChild()->Source(), nullptr);
}

}  // namespace
