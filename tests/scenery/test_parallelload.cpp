// Includes expanded with their files parsed on other threads: the scenery ends as a load on one
// thread leaves it (statements, error items, every index and file entry, what each file and
// include writes back), and the progress only rises.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "SceneryTestSupport.h"
#include "scenery/Syminclude.h"
#include "scenery/Symload.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ScratchDir;
using testing_support::WorkingDir;
using testing_support::WriteFile;

// Everything a loaded scenery shows, in one text: the tree item by item, the indexes entry by
// entry (items by their place in the tree, files by their state), the counters and reports, and
// the texts every file and every expanded include writes.
std::string Fingerprint(SymScenery& s) {
  std::unordered_map<const SymItem*, int> at;
  std::string out, written;
  auto ref = [&](const SymItem* i) -> std::string {
    if (!i) return "-";
    auto it = at.find(i);
    if (it != at.end()) return "#" + std::to_string(it->second);
    if (auto* f = dynamic_cast<const SymFile*>(i)) return "file " + f->fileName;
    return "?";
  };
  auto offset = [](const SymItem& i, SymPos p) -> std::string {
    if (!p || !i.Source()) return "-";
    return std::to_string(p - i.Source()->TextBegin());
  };
  std::vector<std::pair<SymItem*, int>> stack{{&s, 0}};
  while (!stack.empty()) {
    auto [item, depth] = stack.back();
    stack.pop_back();
    const int n = static_cast<int>(at.size());
    at[item] = n;
    out += std::to_string(depth) + " " + std::to_string(item->TypeId()) + " " + item->Name() + " f" +
           std::to_string(item->flags) + " l" + std::to_string(item->line) + " " +
           (item->Source() ? item->Source()->FileName() : std::string("-")) + " " +
           offset(*item, item->SpanBegin()) + ".." + offset(*item, item->SpanEnd()) + "/" +
           offset(*item, item->ReadEnd()) + " b" + std::to_string(item->LineBreaks()) + " in" +
           std::to_string(item->IndexLists()) + " owner " + ref(item->Owner()) + " [" +
           std::string(item->Comment()) + "|" + item->Trailing() + "]\n";
    if (auto* inc = dynamic_cast<const SymInclude*>(item)) {
      // The words as the include reads them, and the place and kind they gave it.
      const SymPoint p = inc->Position();
      out += "  words";
      for (int i = 0; i < inc->Count(); ++i) out += " <" + std::string(inc->Word(i)) + ">";
      out += " kind " + std::to_string(inc->kind) + " at " + std::to_string(p.x) + "," + std::to_string(p.y) +
             "," + std::to_string(p.z) + "," + std::to_string(inc->Angle()) + " n" +
             std::to_string(inc->Number()) + " " + inc->Label() + "\n";
    }
    std::vector<SymItem*> children;
    for (SymItem* c = item->FirstChild(); c; c = c->Next()) children.push_back(c);
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back({*c, depth + 1});
    if (item->TypeId() == symtype::Include && item->FirstChild()) {
      SymStringStream w;
      item->WriteChildrenFiltered(w, 0);
      written += "== include #" + std::to_string(n) + "\n" + w.text;
    }
  }
  for (int t = 0; t < symtype::ListCount; ++t) {
    const SymList* l = s.List(t);
    out += "list " + std::to_string(t) + ": " + std::to_string(l->Count()) + "\n";
    for (int i = 0; i < l->Count(); ++i) {
      const SymItem* o = l->ObjectAt(i);
      out += "  " + l->TextAt(i) + " -> " + ref(o);
      if (auto* f = dynamic_cast<const SymFile*>(o)) {
        out += " state " + std::to_string(static_cast<int>(f->loadState)) + " size " +
               std::to_string(f->size) + " crc " + std::to_string(f->crc) + " f" + std::to_string(f->flags) +
               " by " + ref(f->referrer) + " owner " + ref(f->Owner()) + " line " + std::to_string(f->line) +
               " children " + std::to_string(f->ChildCount());
        if (auto* inc = dynamic_cast<const SymIncFile*>(f))
          out += " p" + std::to_string(inc->HighestParameter());
      }
      out += "\n";
    }
  }
  out += "items " + std::to_string(s.ItemCount()) + " refused " + std::to_string(s.refusedIncludes) +
         " vehicles " + std::to_string(s.vehiclesFound) + " main " + std::to_string(s.mainIncludes.load()) +
         "/" + std::to_string(s.mainFilesLoaded.load()) + " progress " + std::to_string(s.Progress(1)) + "\n";
  for (const std::string& r : s.includeReport) out += "report " + r + "\n";
  return out + "== scenery\n" + Written(s) + written;
}

// Loads the scenery with the given threads, expands its includes with `flag` (or not, for -1),
// and answers the fingerprint. Files from `fromBytes` up are parsed on a worker one by one,
// smaller ones many to a worker's turn (0: every file on its own, the small files of the tests
// too).
std::string LoadWith(const std::string& name, int threads, int flag, size_t fromBytes = 0) {
  SymScenery s(nullptr, name);
  s.loadThreads = threads;
  s.parallelFromBytes = fromBytes;
  CurrentScenery = &s;
  s.Load(true);
  if (flag >= 0) s.ExpandIncludes(static_cast<uint8_t>(flag));
  std::string f = Fingerprint(s);
  s.Clear();
  CurrentScenery = nullptr;
  return f;
}

// Two fingerprints alike; when not, the first line that differs and its line number (a whole
// fingerprint runs to thousands of lines, too many to print or to compare line by line).
::testing::AssertionResult SameLoad(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0, line = 1;
  while (at < got.size() && at < want.size() && got[at] == want[at]) {
    if (got[at] == '\n') ++line;
    ++at;
  }
  auto lineAround = [&](const std::string& text) {
    const size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = begin == std::string::npos || at == 0 ? 0 : begin + 1;
    return text.substr(from, std::min<size_t>(text.find('\n', at) - from, 300));
  };
  return ::testing::AssertionFailure() << "fingerprints differ at line " << line
                                       << "\n  got:  " << lineAround(got) << "\n  want: " << lineAround(want);
}

// The bytes each file of the scenery holds, by its name with '/' (only files that read theirs
// from the disk).
std::map<std::string, std::string> HeldTexts(SymScenery& s) {
  std::map<std::string, std::string> held;
  for (int t = 0; t < symtype::ListCount; ++t) {
    const SymList* l = s.List(t);
    for (int i = 0; l && i < l->Count(); ++i)
      if (auto* f = dynamic_cast<const SymFile*>(l->ObjectAt(i)); f && f->ReadText())
        held[f->FileName()] = std::string(f->TextBegin(), f->TextSize());
  }
  return held;
}

// Loads the scenery on `threads` threads, expanding its includes, while `change` alters the files
// on disk from another thread (it gets a flag that tells it the load is over); then puts on disk
// the bytes the load held for each of the `watched` files (nothing for one it read none of) and
// expects a load on one thread to end exactly alike. Files from `fromBytes` up are parsed on a
// worker one by one (0: every file).
void ExpectLoadOfWhatWasRead(const std::string& name, int threads, const std::vector<fs::path>& watched,
                             const std::function<void(const std::atomic<bool>& over)>& change,
                             size_t fromBytes = 0) {
  std::string threaded;
  std::map<std::string, std::string> held;
  {
    SymScenery s(nullptr, name);
    s.loadThreads = threads;
    s.parallelFromBytes = fromBytes;
    CurrentScenery = &s;
    std::atomic<bool> over{false};
    std::thread changer([&] { change(over); });
    s.Load(true);
    s.ExpandIncludes(1);
    over.store(true);
    changer.join();
    threaded = Fingerprint(s);
    held = HeldTexts(s);
    s.Clear();
    CurrentScenery = nullptr;
  }
  for (const fs::path& p : watched) {
    const std::string want = p.generic_string();
    const auto it = std::find_if(held.begin(), held.end(), [&](const auto& h) {
      return h.first.size() >= want.size() &&
             h.first.compare(h.first.size() - want.size(), want.size(), want) == 0;
    });
    WriteFile(fs::current_path() / p, it == held.end() ? std::string() : it->second);
  }
  EXPECT_TRUE(SameLoad(LoadWith(name, 1, 1), threaded));
}

class ParallelLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallStatementParser(); }
  void TearDown() override { CurrentScenery = nullptr; }
  ScratchDir dir;
};

// The sample root: every scenery of it, its includes expanded in both ways.
TEST_F(ParallelLoadTest, SampleSceneriesLoadAlikeOnOneAndManyThreads) {
  const fs::path sample = testing_support::SourceDir() / "sample";
  fs::copy(sample, dir.path(), fs::copy_options::recursive);
  WorkingDir wd(dir.path());
  int sceneries = 0;
  for (const auto& e : fs::directory_iterator(dir / "scenery")) {
    if (e.path().extension() != ".scn") continue;
    const std::string name = "scenery\\" + e.path().filename().string();
    ++sceneries;
    for (int flag : {1, 0}) {
      const std::string one = LoadWith(name, 1, flag);
      EXPECT_TRUE(SameLoad(LoadWith(name, 4, flag), one)) << name << " flag " << flag;
    }
  }
  EXPECT_GE(sceneries, 3);
}

// A generated root with what a parse on another thread must hand back in order: shared
// textures and models, an include file read with and without parameters, nested includes and
// includes in origin blocks, includes after "FirstInit" (expanded while their file is read, the
// files of the next ones parsed ahead),
// damaged statements, a missing file, a ring of files, a file that is empty.
void MakeRoot(const fs::path& root, int files) {
  std::string main = "//$n Generated\r\natmo 0.4 0.7 1.0 1700 2000 0.7 0.8 0.9 endatmo\r\n";
  WriteFile(root / "textures" / "rail.tga", "t");
  WriteFile(root / "models" / "dom.t3d", "m");
  WriteFile(
      root / "scenery" / "gen" / "sig.inc",
      "origin (p2) (p3) (p4)\r\n  node 500 0 (p1) model 0 0 0 (p5) dom.t3d none endmodel\r\nendorigin\r\n"
      "event (p1)_stop lights 0 (p1) 1 0 0 endevent\r\n");
  WriteFile(root / "scenery" / "gen" / "nested.inc",
            "node -1 0 nn model 1 2 3 0 dom.t3d none endmodel\r\ninclude gen/sig.inc N1 1 2 3 4 end\r\n");
  WriteFile(root / "scenery" / "gen" / "ring_a.inc", "include gen/ring_b.inc end\r\n");
  WriteFile(root / "scenery" / "gen" / "ring_b.inc", "include gen/ring_a.inc end\r\n");
  WriteFile(root / "scenery" / "gen" / "empty.inc", "");
  for (int f = 0; f < files; ++f) {
    std::string part;
    for (int i = 0; i < 40; ++i) {
      const std::string id = std::to_string(f) + "_" + std::to_string(i);
      part += "node -1 0 t" + id +
              " track normal 25 1.435 0.25 20 25 1 flat vis\r\n"
              "rail" +
              std::to_string(i % 3) + " 4 rail 0.2 0.5 1.1\r\n" + std::to_string(i) +
              " 0 0 0\r\n0 0 0 0 0 0\r\n" + std::to_string(i + 25) + " 0 0 0 0\r\nendtrack\r\n";
      if (i % 7 == 0) part += "include gen/sig.inc S" + id + " 1 0 " + std::to_string(i) + " 90 5 end\r\n";
      if (i % 11 == 0) part += "event ev" + id + " putvalues 0 none 1 0 2 ShuntAllow 0 0 endevent\r\n";
      if (i % 13 == 0) part += "node -1 0 bad" + id + " track normal x y z endtrack\r\n";
      if (i % 17 == 0)
        part += "// uwaga " + id + "\r\norigin 1 2 3\r\ninclude gen/sig.inc O" + id +
                " 0 0 0 0 7 end\r\nendorigin\r\n";
      if (i % 19 == 0) part += "node -1 0 mc" + id + " memcell 1 2 3 a 0 0 none endmemcell\r\n";
      // A curve whose handles cross: the load splits it, which marks its file changed.
      if (i == 5 && f % 2 == 0)
        part += "node -1 0 bent" + id +
                " track normal 100 1.435 0.25 20 25 1 flat vis\r\nrail0 4 rail 0.2 0.5 1.1\r\n"
                "0 0 100 0\r\n-30 0 30 30 0 30\r\n100 0 100 0 0\r\nendtrack\r\n";
    }
    if (f % 3 == 0) part += "include gen/nested.inc end\r\n";
    if (f % 4 == 1) part += "include gen/sig.inc end\r\n";  // the same file without parameters
    if (f == 2) part += "include gen/ring_a.inc end\r\ninclude gen/missing.inc end\r\n";
    if (f == 3) part += "include gen/empty.inc end\r\n";
    if (f == 5)
      part +=
          "trainset none t5_1 0 30\r\nnode -1 0 v1 dynamic ET22 ET22 ET22 t5_1 1 headdriver 0 "
          "enddynamic\r\nendtrainset\r\n";
    const std::string name = "gen/part" + std::to_string(f) + ".inc";
    WriteFile(root / "scenery" / name, part);
    main += "include " + name + " end\r\n";
    if (f == files / 2) {
      // The includes after it are expanded as the text is read, and the files of the ones further
      // on parsed ahead from their words: words that are no include's (in comments), an include
      // in an origin block (other marks), one file twice, a file with parameters named without.
      main +=
          "FirstInit\r\n/*\r\ninclude gen/part0.inc end\r\n*/\r\n// include gen/part1.inc end\r\n"
          "origin 1 0 0\r\ninclude gen/nested.inc end\r\nendorigin\r\ninclude gen/nested.inc end\r\n"
          "include gen/sig.inc end\r\n";
    }
  }
  WriteFile(root / "scenery" / "gen.scn", main);
}

TEST_F(ParallelLoadTest, GeneratedRootLoadsAlikeOnOneAndManyThreads) {
  MakeRoot(dir.path(), 24);
  WorkingDir wd(dir.path());
  for (int flag : {-1, 1, 0}) {
    const std::string one = LoadWith("scenery\\gen.scn", 1, flag);
    EXPECT_NE(one.find("list 5: "), std::string::npos);
    for (int threads : {2, 8})
      EXPECT_TRUE(SameLoad(LoadWith("scenery\\gen.scn", threads, flag), one)) << threads << " " << flag;
    // The small files many to a worker's turn, as the program parses them.
    EXPECT_TRUE(SameLoad(LoadWith("scenery\\gen.scn", 4, flag, size_t{32} << 10), one)) << flag;
  }
}

// Files full of includes of one small file with parameters: the worker that parses such a file
// parses those includes' files right after it (the walk, while it waits, some of them too), at
// its level and in origin blocks, with damaged statements among them, the file named without
// parameters too, and a file that includes itself; the scenery ends as a load on one thread
// leaves it, with the flag that skips includes with parameters as well.
TEST_F(ParallelLoadTest, IncludesParsedBesideTheirFileLoadAlike) {
  const fs::path root = dir.path();
  WriteFile(root / "models" / "sem.t3d", "m");
  WriteFile(
      root / "scenery" / "n" / "sig.inc",
      "origin (p2) (p3) (p4)\r\n  node 500 0 (p1) model 0 0 0 (p5) sem.t3d none endmodel\r\nendorigin\r\n"
      "event (p1)_stop lights 0 (p1) 1 0 0 endevent\r\nnode -1 0 (p1)_mc memcell 1 2 3 a 0 0 none "
      "endmemcell\r\n");
  WriteFile(
      root / "scenery" / "n" / "bad.inc",
      "node -1 0 (p1) track normal x y z endtrack\r\nevent (p1)_e putvalues 0 none 1 0 2 ShuntAllow 0 0 "
      "endevent\r\n");
  std::string main = "include n/sig.inc first 0 0 0 0 1 end\r\n";
  for (int f = 0; f < 12; ++f) {
    std::string part;
    for (int i = 0; i < 150; ++i) {
      const std::string id = std::to_string(f) + "_" + std::to_string(i);
      part += "include n/sig.inc S" + id + " 1 0 " + std::to_string(i) + " 90 5 end\r\n";
      if (i % 5 == 0) part += "origin 1 2 3\r\ninclude n/sig.inc O" + id + " 0 0 0 0 7 end\r\nendorigin\r\n";
      if (i % 9 == 0) part += "include n/bad.inc B" + id + " end\r\n";
      if (i % 13 == 0) part += "include n/sig.inc end\r\n";
      if (i % 17 == 0) part += "event ev" + id + " putvalues 0 none 1 0 2 ShuntAllow 0 0 endevent\r\n";
    }
    if (f == 4) part += "include n/part4.inc A B end\r\n";
    WriteFile(root / "scenery" / "n" / ("part" + std::to_string(f) + ".inc"), part);
    main += "include n/part" + std::to_string(f) + ".inc end\r\n";
  }
  WriteFile(root / "scenery" / "nested.scn", main);
  WorkingDir wd(root);
  for (int flag : {1, 0}) {
    const std::string one = LoadWith("scenery\\nested.scn", 1, flag);
    if (flag == 1) {
      EXPECT_NE(one.find("S11_149_mc"), std::string::npos);
    }
    // The files of the parts parsed one to a worker's turn, and many to a turn.
    for (size_t fromBytes : {size_t{4} << 10, size_t{32} << 10})
      for (int threads : {2, 4, 8})
        EXPECT_TRUE(SameLoad(LoadWith("scenery\\nested.scn", threads, flag, fromBytes), one))
            << threads << " " << flag << " " << fromBytes;
  }
}

// Large files (recordings of thousands of statements, thousands of includes readied beside their
// file) load alike on one and many threads, the scenery's own text naming some of them after
// "FirstInit"; loaded twice, the second load reuses what the first one gave back.
TEST_F(ParallelLoadTest, LargeFilesLoadAlikeOnOneAndManyThreads) {
  const fs::path root = dir.path();
  WriteFile(root / "models" / "sem.t3d", "m");
  WriteFile(
      root / "scenery" / "big" / "sig.inc",
      "origin (p2) (p3) (p4)\r\n  node 500 0 (p1) model 0 0 0 (p5) sem.t3d none endmodel\r\nendorigin\r\n"
      "event (p1)_stop lights 0 (p1) 1 0 0 endevent\r\n");
  std::string main;
  for (int f = 0; f < 4; ++f) {
    std::string part;
    for (int i = 0; i < 6000; ++i) {
      const std::string id = std::to_string(f) + "_" + std::to_string(i);
      part += "event ev" + id + " putvalues 0 none 1 0 2 ShuntAllow 0 0 endevent\r\n";
      if (i % 5 == 0) part += "include big/sig.inc S" + id + " 1 0 " + std::to_string(i) + " 90 5 end\r\n";
      if (i % 997 == 0) part += "node -1 0 bad" + id + " track normal x y z endtrack\r\n";
    }
    WriteFile(root / "scenery" / "big" / ("part" + std::to_string(f) + ".inc"), part);
    main += "include big/part" + std::to_string(f) + ".inc end\r\n";
    if (f == 1) main += "FirstInit\r\n";
  }
  WriteFile(root / "scenery" / "big.scn", main);
  WorkingDir wd(root);
  const std::string one = LoadWith("scenery\\big.scn", 1, 1);
  EXPECT_NE(one.find("S3_5995"), std::string::npos);
  for (int round = 0; round < 2; ++round)
    for (int threads : {4, 8})
      EXPECT_TRUE(SameLoad(LoadWith("scenery\\big.scn", threads, 1, size_t{32} << 10), one))
          << threads << " " << round;
}

// Includes parsed beside their file read their words in place: includes with every word they may
// have, with tabs between their words, and with fewer words than the file asks for load alike.
TEST_F(ParallelLoadTest, NestedIncludesReadTheirWordsAlike) {
  const fs::path root = dir.path();
  std::string body = "event (p1)_e putvalues 0 none (p2) 0 (p19) ShuntAllow 0 0 endevent\r\n";
  body += "node -1 0 (p1)_mc memcell 1 2 3 (p18) 0 0 none endmemcell\r\n";
  WriteFile(root / "scenery" / "w" / "many.inc", body);
  std::string part;
  for (int i = 0; i < 400; ++i) {
    const std::string id = std::to_string(i);
    part += "include w/many.inc M" + id;
    for (int k = 2; k <= SymInclude::kMaxEntries - 1; ++k) part += " " + std::to_string(k) + "." + id;
    part += " end\r\n";
    if (i % 7 == 0) part += "include w/many.inc F" + id + " 5 end\r\n";
    if (i % 11 == 0) part += "include\tw/many.inc\tT" + id + "\t1 end\r\n";
  }
  for (int f = 0; f < 3; ++f) WriteFile(root / "scenery" / "w" / ("part" + std::to_string(f) + ".inc"), part);
  // Named first, the small file is read before the parts are parsed: their includes are parsed
  // beside them.
  WriteFile(root / "scenery" / "words.scn",
            "include w/many.inc first 1 2 end\r\ninclude w/part0.inc end\r\ninclude w/part1.inc end\r\n"
            "include w/part2.inc end\r\n");
  WorkingDir wd(root);
  const std::string one = LoadWith("scenery\\words.scn", 1, 1);
  EXPECT_NE(one.find("M399_mc"), std::string::npos);
  EXPECT_NE(one.find("18.399"), std::string::npos);
  for (int threads : {2, 4})
    EXPECT_TRUE(SameLoad(LoadWith("scenery\\words.scn", threads, 1, size_t{4} << 10), one)) << threads;
}

// A worker reads one small file after another with the same file object: what one file left
// there (the highest placeholder met, the marks a damaged statement gives its file, the name) never
// reaches the next. Files that take parameters and plain ones alternate, each unlike the last.
TEST_F(ParallelLoadTest, FilesReadOneAfterAnotherOnAWorkerKeepNothingOfTheLast) {
  const fs::path root = dir.path();
  WriteFile(root / "scenery" / "r" / "high.inc",
            "event (p1)_e putvalues 0 none 1 0 2 ShuntAllow 0 (p9) endevent\r\n");
  WriteFile(root / "scenery" / "r" / "low.inc", "node -1 0 (p1)_mc memcell 1 2 3 a 0 0 none endmemcell\r\n");
  WriteFile(root / "scenery" / "r" / "bad.inc", "node -1 0 (p1) track normal x y z endtrack\r\n");
  WriteFile(root / "scenery" / "r" / "none.inc", "// nothing but a remark\r\n");
  WriteFile(root / "scenery" / "r" / "plain.scm",
            "node -1 0 plain_mc memcell 1 2 3 a 0 0 none endmemcell\r\n");
  const char* const order[] = {"high.inc", "low.inc", "plain.scm", "bad.inc",
                               "none.inc", "low.inc", "high.inc"};
  std::string part;
  for (int i = 0; i < 350; ++i)
    part +=
        std::string("include r/") + order[i % std::size(order)] + " N" + std::to_string(i) + " 7 8 end\r\n";
  std::string main =
      "include r/high.inc first 1 end\r\ninclude r/low.inc first 1 end\r\n"
      "include r/bad.inc first end\r\ninclude r/none.inc end\r\ninclude r/plain.scm end\r\n";
  for (int f = 0; f < 3; ++f) {
    WriteFile(root / "scenery" / "r" / ("part" + std::to_string(f) + ".inc"), part);
    main += "include r/part" + std::to_string(f) + ".inc end\r\n";
  }
  WriteFile(root / "scenery" / "reuse.scn", main);
  WorkingDir wd(root);
  const std::string one = LoadWith("scenery\\reuse.scn", 1, 1);
  EXPECT_NE(one.find("N349_e"), std::string::npos);
  for (size_t fromBytes : {size_t{0}, size_t{4} << 10})
    for (int threads : {2, 4})
      EXPECT_TRUE(SameLoad(LoadWith("scenery\\reuse.scn", threads, 1, fromBytes), one))
          << threads << " " << fromBytes;
}

// Index keys are looked for in their statement's text on the worker that parsed it, and the
// replay adds them at the place found there; keys not found there (made of parameters, standing
// beyond the statement's first words, longer than a place can say) are added as copies. Every
// list ends with the keys a load on one thread gives it.
TEST_F(ParallelLoadTest, IndexKeysLoadAlikeWhereverTheyStand) {
  const fs::path root = dir.path();
  const std::string longName(300, 'n'), far(150, ' ');
  std::string plain, withParameters;
  for (int i = 0; i < 60; ++i) {
    const std::string id = std::to_string(i);
    for (const std::string& name : {"mc" + id, "mcfar" + id, longName + id, "(p1)_mc" + id}) {
      // Named twice in its text, once far into it, and a name of its own length each.
      const std::string line =
          name.starts_with("mcfar")
              ? "node -1 0" + far + name + " memcell 1 2 3 x 0 0 none endmemcell\r\n"
              : "node -1 0 " + name + " memcell 1 2 3 " + name + " 0 0 none endmemcell\r\n";
      (name.starts_with("(p1)") ? withParameters : plain) += line;
      const std::string event = "event " + name + "_e putvalues 0 none 1 0 2 ShuntAllow 0 0 endevent\r\n";
      (name.starts_with("(p1)") ? withParameters : plain) += event;
    }
  }
  WriteFile(root / "scenery" / "k" / "plain.inc", plain);
  WriteFile(root / "scenery" / "k" / "params.inc", withParameters);
  WriteFile(root / "scenery" / "keys.scn",
            "include k/plain.inc end\r\ninclude k/params.inc A end\r\ninclude k/params.inc B end\r\n");
  WorkingDir wd(root);
  const std::string one = LoadWith("scenery\\keys.scn", 1, 1);
  for (const std::string& key : {std::string("mc59 ->"), std::string("mcfar59 ->"), longName + "59 ->",
                                 std::string("A_mc59 ->"), std::string("B_mc59_e ->")})
    EXPECT_NE(one.find(key), std::string::npos) << key;
  for (int threads : {2, 4}) EXPECT_TRUE(SameLoad(LoadWith("scenery\\keys.scn", threads, 1), one)) << threads;
}

// The large blocks of a parallel load: one given back and trimmed is handed out again, usable
// (its pages come back empty), and the region goes once none lives.
TEST(ParallelLoadMemory, TrimmedBlocksAreHandedOutAgain) {
  const size_t size = size_t{256} << 10;
  auto* a = static_cast<unsigned char*>(SymLoadMemory(size));
  auto* b = static_cast<unsigned char*>(SymLoadMemory(size));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::fill(a, a + size, 0xA5);
  std::fill(b, b + size, 0x5A);
  SymLoadFree(a, size);
  SymLoadTrim();
  auto* c = static_cast<unsigned char*>(SymLoadMemory(size));
  EXPECT_EQ(c, a);  // the same room, taken again
  // Written again whole, and the block beside it untouched.
  std::fill(c, c + size, 0x11);
  EXPECT_TRUE(std::all_of(c, c + size, [](unsigned char x) { return x == 0x11; }));
  EXPECT_TRUE(std::all_of(b, b + size, [](unsigned char x) { return x == 0x5A; }));
  SymLoadFree(b, size);
  SymLoadFree(c, size);
  SymLoadTrim();
  SymLoadTrim();  // nothing left to trim
  SymLoadRelease();
  // A fresh region after the release.
  void* d = SymLoadMemory(size);
  ASSERT_NE(d, nullptr);
  static_cast<unsigned char*>(d)[size - 1] = 1;
  SymLoadFree(d, size);
  SymLoadRelease();
}

// Blocks given back side by side are trimmed together: a block still used among them keeps what
// it holds, and every one trimmed is handed out again empty.
TEST(ParallelLoadMemory, NeighbouringBlocksTrimmedTogetherLeaveTheUsedOnesAlone) {
  SymLoadRelease();
  const size_t sizes[] = {size_t{64} << 10, size_t{64} << 10,  size_t{128} << 10,
                          size_t{64} << 10, size_t{256} << 10, size_t{128} << 10};
  const bool kept[] = {false, false, true, false, false, true};
  std::vector<unsigned char*> blocks;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    blocks.push_back(static_cast<unsigned char*>(SymLoadMemory(sizes[i])));
    ASSERT_NE(blocks.back(), nullptr);
    std::fill(blocks.back(), blocks.back() + sizes[i], static_cast<unsigned char>(i + 1));
  }
  std::vector<unsigned char*> given;
  for (size_t i = 0; i < std::size(sizes); ++i)
    if (!kept[i]) {
      SymLoadFree(blocks[i], sizes[i]);
      given.push_back(blocks[i]);
    }
  SymLoadTrim();
  for (size_t i = 0; i < std::size(sizes); ++i)
    if (kept[i]) {
      EXPECT_TRUE(std::all_of(blocks[i], blocks[i] + sizes[i], [&](unsigned char x) { return x == i + 1; }))
          << i;
    }
  std::vector<unsigned char*> again;
  for (size_t i = 0; i < std::size(sizes); ++i)
    if (!kept[i]) {
      auto* b = static_cast<unsigned char*>(SymLoadMemory(sizes[i]));
      EXPECT_TRUE(std::all_of(b, b + sizes[i], [](unsigned char x) { return x == 0; })) << i;
      again.push_back(b);
    }
  std::vector<unsigned char*> sortedAgain = again;
  std::sort(given.begin(), given.end());
  std::sort(sortedAgain.begin(), sortedAgain.end());
  EXPECT_EQ(sortedAgain, given);  // the same room, taken again
  size_t at = 0;
  for (size_t i = 0; i < std::size(sizes); ++i) SymLoadFree(kept[i] ? blocks[i] : again[at++], sizes[i]);
  SymLoadTrim();
  SymLoadRelease();
}

// A recording's ops: the first stands in the list, more move to a block and back, in their order,
// also through a block from the loads' own region.
TEST(ParallelLoadMemory, RecordedOpsKeepTheirOrderAsTheirRoomChanges) {
  auto op = [](uint32_t at) {
    SymLoadOp o;
    o.at = at;
    o.size = at & 0xFF;
    return o;
  };
  auto ats = [](const SymLoadOps& ops) {
    std::vector<uint32_t> v;
    for (const SymLoadOp& o : ops) v.push_back(o.at);
    return v;
  };
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{17}, size_t{5000}}) {
    for (bool reserved : {false, true}) {
      SymLoadOps ops;
      if (reserved) ops.reserve(n);
      std::vector<uint32_t> want;
      for (uint32_t i = 0; i < n; ++i) {
        ops.push_back(op(i * 7 + 1));
        want.push_back(i * 7 + 1);
      }
      EXPECT_EQ(ats(ops), want) << n;
      EXPECT_GE(ops.capacity(), n);
      ops.shrink_to_fit();
      EXPECT_EQ(ats(ops), want) << n << " shrunk";
      EXPECT_EQ(ops.capacity(), std::max<size_t>(n, 1)) << n;
      ops.push_back(op(9));
      want.push_back(9);
      EXPECT_EQ(ats(ops), want) << n << " grown again";
      ops[0] = op(4);
      EXPECT_EQ(ops[0].at, 4u);
    }
  }
}

// A file rewritten on disk while the load runs is read once, whole: every include of it expands
// one version of it, and the scenery ends as a load on one thread of the bytes read leaves it.
TEST_F(ParallelLoadTest, AFileRewrittenDuringTheLoadIsReadOnce) {
  MakeRoot(dir.path(), 24);
  WorkingDir wd(dir.path());
  // Included by many files, always without parameters (a file included both with and without
  // them is read once for each way, on one thread too).
  const fs::path nested = fs::path("scenery") / "gen" / "nested.inc";
  const fs::path part = fs::path("scenery") / "gen" / "part7.inc";
  const std::string versions[2] = {
      "node -1 0 nn model 1 2 3 0 dom.t3d none endmodel\r\ninclude gen/sig.inc N1 1 2 3 4 end\r\n",
      "origin 1 2 3\r\n  event nx lights 0 nn 1 0 0 endevent\r\nendorigin\r\n"
      "node -1 0 nb track normal x y z endtrack\r\n"};
  // The last round as the program parses them: the small files many to a worker's turn, the
  // includes of a file parsed beside it.
  for (int round = 0; round < 4; ++round) {
    ExpectLoadOfWhatWasRead(
        "scenery\\gen.scn", 4, {nested, part},
        [&](const std::atomic<bool>& over) {
          // Written in place, not replaced: a reader can meet the file cut short or half new.
          for (int i = 0; !over.load(); ++i) {
            std::ofstream(dir.path() / nested, std::ios::binary | std::ios::trunc) << versions[i % 2];
            if (i % 8 == 0)
              std::ofstream(dir.path() / part, std::ios::binary | std::ios::app) << versions[i % 2];
          }
        },
        round == 3 ? size_t{32} << 10 : 0);
  }
}

// A file cut to nothing while the load runs: the load takes what it read (the whole file or
// nothing), without a crash, and ends as a load on one thread of those bytes leaves it.
TEST_F(ParallelLoadTest, AFileTruncatedDuringTheLoadGivesWhatWasRead) {
  MakeRoot(dir.path(), 24);
  WorkingDir wd(dir.path());
  std::vector<fs::path> parts;
  for (int f = 0; f < 24; ++f)
    parts.push_back(fs::path("scenery") / "gen" / ("part" + std::to_string(f) + ".inc"));
  parts.push_back(fs::path("scenery") / "gen" / "nested.inc");
  ExpectLoadOfWhatWasRead("scenery\\gen.scn", 4, parts, [&](const std::atomic<bool>& over) {
    for (size_t i = 0; i < parts.size() && !over.load(); ++i) {
      std::error_code ec;
      fs::resize_file(dir.path() / parts[parts.size() - 1 - i], 0, ec);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
}

// The load's progress, read from another thread while the includes are read (those after
// "FirstInit" as the text is read, then the rest), stays within 0..1000 and never goes back in
// either phase.
TEST_F(ParallelLoadTest, ProgressOnlyRises) {
  MakeRoot(dir.path(), 40);
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\gen.scn");
  s.loadThreads = 4;
  s.parallelFromBytes = 0;
  CurrentScenery = &s;
  auto watch = [&s](const char* phase, const std::function<void()>& load) {
    std::atomic<bool> over{false};
    std::vector<int> seen;
    // Each phase starts its bar again: what the reader sees before the phase has begun is the
    // last phase's end, which it leaves out.
    const int before = s.Progress(1);
    std::thread reader([&] {
      for (bool last = false; !last;) {
        last = over.load();
        const int p = s.Progress(1);
        if (seen.empty() && p == before) continue;
        if (seen.empty() || seen.back() != p) seen.push_back(p);
      }
    });
    load();
    over.store(true);
    reader.join();
    if (seen.empty()) seen.push_back(s.Progress(1));
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_GE(seen[i], 0);
      EXPECT_LE(seen[i], 1000);
      if (i) {
        EXPECT_GE(seen[i], seen[i - 1]) << phase << ", reading " << i;
      }
    }
  };
  watch("load", [&s] { s.Load(true); });
  watch("includes", [&s] { s.ExpandIncludes(1); });
  s.Clear();
  CurrentScenery = nullptr;
}

}  // namespace
