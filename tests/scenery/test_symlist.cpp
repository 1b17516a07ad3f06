#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "scenery/Symlist.h"
#include "scenery/Symnode.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "support/TestSupport.h"

namespace {

// Stand-in objects: the list only keeps their addresses.
SymItem* Obj(int i) { return reinterpret_cast<SymItem*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

TEST(SymListTest, LooksUpTextsAndNamesWithoutCase) {
  SymList l;
  l.Add("rail=.TGA", Obj(1));
  l.Add("SzynaĄ=1"_cp, Obj(2));
  l.Add("plain", Obj(3));
  l.Add("RAIL=.BMP", Obj(4));  // a duplicate name: the first one answers

  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.IndexOfName("Rail"), 0);
  EXPECT_EQ(l.ValueOf("RAIL"), ".TGA");
  EXPECT_EQ(l.IndexOfName("szynaą"_cp), 1);
  EXPECT_EQ(l.ObjectOfName("SZYNAĄ"_cp), Obj(2));
  EXPECT_EQ(l.IndexOf("PLAIN"), 2);
  EXPECT_EQ(l.IndexOfName("plain"), -1);  // a text without '=' has no name part
  EXPECT_EQ(l.IndexOf("rail"), -1);
  EXPECT_EQ(l.ValueOf("none"), "");
  EXPECT_EQ(l.IndexOfObject(Obj(4)), 3);
  EXPECT_EQ(l.TextAt(3), "RAIL=.BMP");
  EXPECT_EQ(l.TextAt(9), "");
  EXPECT_EQ(l.ObjectAt(-1), nullptr);
}

TEST(SymListTest, RemovalKeepsPositionsDenseAndLookupsRight) {
  SymList l;
  for (int i = 0; i < 10; ++i) l.Add("k" + std::to_string(i % 3) + "=v" + std::to_string(i), Obj(i));
  EXPECT_TRUE(l.RemoveObject(Obj(0)));
  EXPECT_FALSE(l.RemoveObject(Obj(0)));
  EXPECT_EQ(l.Count(), 9);
  EXPECT_EQ(l.TextAt(0), "k1=v1");
  EXPECT_EQ(l.ValueOf("k0"), "v3");  // next of the same name after the removed one
  EXPECT_EQ(l.IndexOfName("k0"), 2);
  l.Delete(2);  // "k0=v3"
  EXPECT_EQ(l.ValueOf("K0"), "v6");
  EXPECT_EQ(l.IndexOfObject(Obj(9)), 7);
  l.Add("k0=v10", Obj(10));
  EXPECT_EQ(l.IndexOfObject(Obj(10)), 8);
  EXPECT_EQ(l.ObjectAt(8), Obj(10));
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.IndexOfName("k0"), -1);
}

// Removing many entries in any order, with additions in between, must answer exactly like a
// plain vector does (this crosses the compaction threshold).
TEST(SymListTest, MatchesAPlainListUnderRandomRemovals) {
  SymList l;
  std::vector<std::pair<std::string, SymItem*>> ref;
  std::mt19937 rng(7);
  int next = 0;
  for (int round = 0; round < 20000; ++round) {
    int op = rng() % 3;
    if (op != 0 || ref.empty()) {
      std::string t = "n" + std::to_string(rng() % 500) + "=" + std::to_string(next);
      l.Add(t, Obj(next));
      ref.emplace_back(t, Obj(next));
      ++next;
    } else {
      size_t at = rng() % ref.size();
      if (rng() % 2) {
        l.Delete(static_cast<int>(at));
      } else {
        ASSERT_TRUE(l.RemoveObject(ref[at].second));
      }
      ref.erase(ref.begin() + at);
    }
    if (round % 997 == 0) {
      ASSERT_EQ(l.Count(), static_cast<int>(ref.size()));
      for (size_t i = 0; i < ref.size(); i += 37) {
        ASSERT_EQ(l.TextAt(static_cast<int>(i)), ref[i].first);
        ASSERT_EQ(l.IndexOfObject(ref[i].second), static_cast<int>(i));
      }
      std::string name = "n" + std::to_string(rng() % 500);
      int expect = -1;
      for (size_t i = 0; i < ref.size(); ++i)
        if (ref[i].first.compare(0, name.size() + 1, name + "=") == 0) {
          expect = static_cast<int>(i);
          break;
        }
      ASSERT_EQ(l.IndexOfName(name), expect);
    }
  }
  // Drain it from the front, as a destroyed list of statements does.
  while (!ref.empty()) {
    ASSERT_TRUE(l.RemoveObject(ref.front().second));
    ref.erase(ref.begin());
  }
  EXPECT_EQ(l.Count(), 0);
}

}  // namespace

namespace {

// An entry of the list itself may be added again (short texts live inside the slot array, which
// moves as it grows).
TEST(SymListTest, AddsACopyOfItsOwnEntry) {
  SymList l;
  l.Add("a=1", Obj(0));
  for (int i = 1; i < 200; ++i) l.Add(l.TextAt(i - 1), Obj(i));
  EXPECT_EQ(l.Count(), 200);
  EXPECT_EQ(l.TextAt(199), "a=1");
  EXPECT_EQ(l.IndexOf("A=1"), 0);
  EXPECT_TRUE(l.RemoveObject(Obj(0)));
  EXPECT_EQ(l.ObjectOfName("a"), Obj(1));
}

}  // namespace

namespace {

// The indexes by text and by name are made when first asked, from whatever the list holds then
// (removed entries, duplicates, both with and without a name part): they must answer as indexes
// kept from the first entry on.
TEST(SymListTest, IndexesMadeLateAnswerAsIndexesKeptAllAlong) {
  SymList late, early;
  EXPECT_EQ(early.IndexOf("x"), -1);  // makes the indexes while the list is empty
  EXPECT_EQ(early.IndexOfName("x"), -1);
  for (SymList* l : {&late, &early}) {
    for (int i = 0; i < 30000; ++i) {
      const std::string t = i % 5 == 0 ? "t" + std::to_string(i % 1000)
                                       : "ev" + std::to_string(i % 7000) + "=" + std::to_string(i);
      l->Add(t, Obj(i));
    }
    for (int i = 0; i < 30000; i += 3) ASSERT_TRUE(l->RemoveObject(Obj(i)));
  }
  for (int i = 0; i < 7000; i += 7) {
    const std::string name = "EV" + std::to_string(i);
    ASSERT_EQ(late.IndexOfName(name), early.IndexOfName(name)) << name;
    ASSERT_EQ(late.ObjectOfName(name), early.ObjectOfName(name)) << name;
    ASSERT_EQ(late.ValueOf(name), early.ValueOf(name)) << name;
  }
  for (int i = 0; i < 1000; i += 3) {
    const std::string text = "T" + std::to_string(i);
    ASSERT_EQ(late.IndexOf(text), early.IndexOf(text)) << text;
    ASSERT_EQ(late.ObjectOf(text), early.ObjectOf(text)) << text;
  }
  // Entries whose number is a multiple of 3 were removed.
  EXPECT_EQ(late.ObjectOfName("ev1"), Obj(1));
  EXPECT_EQ(late.ObjectOfName("ev3"), Obj(7003));
  EXPECT_EQ(late.ObjectOf("t0"), Obj(1000));
}

// A text longer than the packed length field holds keeps its whole length.
TEST(SymListTest, KeepsVeryLongTexts) {
  SymList l;
  const std::string big(9 << 20, 'a');
  l.Add("short=1", Obj(0));
  l.Add(big + "=v", Obj(1));
  l.Add("after", Obj(2));
  EXPECT_EQ(l.TextAt(1).size(), big.size() + 2);
  EXPECT_EQ(l.ValueOf(big), "v");
  EXPECT_EQ(l.IndexOf("AFTER"), 2);
  EXPECT_EQ(l.TextAt(2), "after");
}


// Texts of every length (empty ones, those whose length takes one more byte to note, those too
// long to share a block with others) read back whole, in the order added, before and after the
// removals that squeeze the list, and next to a great many short ones.
TEST(SymListTest, TextsOfAnyLengthReadBackWhole) {
  SymList l;
  std::vector<std::string> texts;
  for (size_t length : {0, 1, 127, 128, 129, 16383, 16384, 16385, 65535, 65536, 200000}) {
    for (int i = 0; i < 3000; ++i) texts.push_back("s" + std::to_string(texts.size()));
    texts.push_back(std::string(length, static_cast<char>('a' + length % 26)));
  }
  for (size_t i = 0; i < texts.size(); ++i) l.Add(texts[i], Obj(static_cast<int>(i)));
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(l.TextAt(static_cast<int>(i)), texts[i]) << i;
  EXPECT_EQ(l.IndexOf(texts.back()), static_cast<int>(texts.size()) - 1);
  EXPECT_EQ(l.IndexOf(""), 3000);
  // Remove the short ones: enough holes to squeeze the list, the long ones stay.
  std::vector<std::string> kept;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].starts_with("s")) {
      ASSERT_TRUE(l.RemoveObject(Obj(static_cast<int>(i))));
    } else {
      kept.push_back(texts[i]);
    }
  }
  ASSERT_EQ(l.Count(), static_cast<int>(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(l.TextAt(static_cast<int>(i)), kept[i]) << i;
  EXPECT_EQ(l.IndexOf(std::string(16384, 'a' + 16384 % 26)), 6);
}

// A list fills its blocks a stretch at a time: emptied, squeezed or filled again, over block ends
// and with texts that straddle them, every entry still reads back as added.
TEST(SymListTest, RefilledAndSqueezedListsReadBackEveryEntry) {
  for (int count : {1, 4095, 4096, 4097, 20000, 50000}) {
    SymList l;
    for (int fill = 0; fill < 2; ++fill) {
      std::vector<std::string> texts;
      for (int i = 0; i < count; ++i)
        texts.push_back(std::string(static_cast<size_t>(i % 7 == 0 ? 300 + i % 4000 : 1 + i % 13), 'a' + i % 26) +
                        std::to_string(i));
      for (int i = 0; i < count; ++i) l.Add(texts[static_cast<size_t>(i)], Obj(i));
      ASSERT_EQ(l.Count(), count);
      for (int i = 0; i < count; ++i) ASSERT_EQ(l.TextAt(i), texts[static_cast<size_t>(i)]) << count << " " << i;
      // Every other one removed: the holes squeeze the list into new blocks.
      for (int i = 0; i < count; i += 2) ASSERT_TRUE(l.RemoveObject(Obj(i)));
      for (int i = 1; i < count; i += 2) ASSERT_EQ(l.TextAt(i / 2), texts[static_cast<size_t>(i)]) << count << " " << i;
      for (int i = 1; i < count; i += 2) l.Add(texts[static_cast<size_t>(i)] + "+", Obj(count + i));
      for (int i = 1; i < count; i += 2)
        ASSERT_EQ(l.TextAt(count / 2 + i / 2), texts[static_cast<size_t>(i)] + "+") << count << " " << i;
      l.Clear();
      ASSERT_EQ(l.Count(), 0);
    }
  }
}
}  // namespace

namespace {

// Readers on several threads may be the first to ask a list (the registry of files is asked by the
// parses on worker threads): one of them makes the index, and every one gets the right answers.
TEST(SymListTest, IndexesAskedFirstOnSeveralThreadsAnswerRight) {
  for (int round = 0; round < 20; ++round) {
    SymList l;
    for (int i = 0; i < 5000; ++i) l.Add("f" + std::to_string(i) + "=.TGA", Obj(i));
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
      readers.emplace_back([&, r] {
        for (int i = r; i < 5000; i += 7)
          if (l.ObjectOfName("F" + std::to_string(i)) != Obj(i) ||
              l.IndexOf("f" + std::to_string(i) + "=.tga") != i)
            ++wrong;
      });
    for (auto& t : readers) t.join();
    ASSERT_EQ(wrong.load(), 0);
  }
}

}  // namespace

namespace {

// A loaded scenery whose text is `text` (its one file).
struct LoadedText {
  explicit LoadedText(const std::string& text) {
    InstallStatementParser();
    testing_support::WriteFile(dir / "scenery" / "k.scn", text);
    CurrentScenery = &scenery;
    scenery.Load(true);
  }
  ~LoadedText() { CurrentScenery = nullptr; }
  SymNode* Node(const char* key) { return static_cast<SymNode*>(scenery.List(symtype::MemCell)->ObjectOf(key)); }
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd{dir.path()};
  SymScenery scenery{nullptr, "scenery\\k.scn"};
};

std::string MemCell(const std::string& name) {
  return "node -1 0 " + name + " memcell 0 0 0 blok_wolny 0 0 none endmemcell\r\n";
}

// The lists by statement name read their keys from the statement's text: the key stays the one
// read, whatever the name field becomes, until the list is told (Rekey); a destroyed statement that
// was the first of its key leaves the next one found; a name not in the text is kept as given.
TEST(SymListSourceKeysTest, KeysStayAsReadUntilRekeyed) {
  LoadedText t(MemCell("mc1") + MemCell("MC1") + MemCell("mc2") +
               "event ev1 putvalues 0 none 0 0 0 x 0 0 endevent\r\n" + "node -1 0 mc3 memcell 0 0 0 a 0 0 none endmemcell");
  SymList& cells = *t.scenery.List(symtype::MemCell);
  ASSERT_EQ(cells.Count(), 4);
  EXPECT_EQ(cells.TextAt(1), "MC1");
  EXPECT_EQ(cells.TextAt(3), "mc3");  // the last bytes of the text
  EXPECT_EQ(t.scenery.List(symtype::Event)->TextAt(0), "ev1");
  SymNode* first = t.Node("Mc1");
  SymNode* second = static_cast<SymNode*>(cells.ObjectAt(1));
  SymNode* third = t.Node("MC2");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, first);
  ASSERT_EQ(third, cells.ObjectAt(2));

  first->SetNodeName("zz");  // not told to the list
  EXPECT_EQ(cells.TextAt(0), "mc1");
  EXPECT_EQ(t.Node("zz"), nullptr);
  EXPECT_EQ(t.Node("mc1"), first);

  t.scenery.Delete(first);  // the first of its key, in an index already made
  EXPECT_EQ(t.Node("mc1"), second);
  EXPECT_EQ(cells.IndexOf("MC1"), 0);
  t.scenery.Delete(second);
  EXPECT_EQ(t.Node("mc1"), nullptr);

  third->Rename("cell-new");  // not in the text: the list keeps it as given
  EXPECT_EQ(t.Node("mc2"), nullptr);
  EXPECT_EQ(t.Node("CELL-NEW"), third);
  EXPECT_EQ(cells.TextAt(1), "cell-new");
  EXPECT_EQ(cells.IndexOf("mc3"), 0);
}

// Removals enough to squeeze the slot arrays keep the keys read from the text and those kept as
// given, and the indexes made afterwards find them.
TEST(SymListSourceKeysTest, SqueezedListKeepsKeysReadFromTheText) {
  std::string text;
  for (int i = 0; i < 12000; ++i) text += MemCell("c" + std::to_string(i));
  LoadedText t(text);
  SymList& cells = *t.scenery.List(symtype::MemCell);
  ASSERT_EQ(cells.Count(), 12000);
  std::vector<SymNode*> items;
  for (int i = 0; i < 12000; ++i) items.push_back(static_cast<SymNode*>(cells.ObjectAt(i)));
  items[0]->Rename("renamed");  // its entry, a text of its own now, moves to the end
  for (int i = 0; i < 12000; ++i)
    if (i % 5 != 0) t.scenery.Delete(items[i]);
  ASSERT_EQ(cells.Count(), 2400);
  for (int i = 0; i < 2399; i += 97) ASSERT_EQ(cells.TextAt(i), "c" + std::to_string(5 * (i + 1)));
  EXPECT_EQ(cells.TextAt(2399), "renamed");
  EXPECT_EQ(cells.ObjectOf("RENAMED"), items[0]);
  EXPECT_EQ(cells.ObjectOf("c0"), nullptr);
  EXPECT_EQ(cells.ObjectOf("C11995"), items[11995]);
  EXPECT_EQ(cells.ObjectOf("c11996"), nullptr);
  EXPECT_EQ(cells.IndexOf("c10"), 1);
}

}  // namespace

namespace {

// A key is first looked for where the previous statement's stood, and else searched for in the
// statement's first bytes: both ways, and the ones where neither finds it (the key is then kept as
// given), give the same keys. Rows: statements whose names stand at other places than the one
// before; a last statement too short to reach the place tried; a name past the bytes searched; a
// zero byte before a name at the place tried, which ends the bytes searched.
TEST(SymListSourceKeysTest, KeysFoundWhereverTheirNamesStand) {
  auto cell = [](const std::string& head, const std::string& name) {
    return head + name + " memcell 0 0 0 x 0 0 none endmemcell";
  };
  struct Row {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  };
  const std::vector<Row> rows = {
      {"same place", MemCell("a1") + MemCell("a2") + MemCell("a3"), {"a1", "a2", "a3"}},
      {"places moving",
       MemCell("b1") + cell("node -1 0      ", "b2") + "\r\n" + MemCell("b3") + cell("node  -1  0  ", "b4"),
       {"b1", "b2", "b3", "b4"}},
      {"short last",
       cell("node -1 0" + std::string(90, ' '), "c1") + "\r\n" + cell("node 1 0 ", "c2"),
       {"c1", "c2"}},
      {"past the window",
       MemCell("d1") + cell("node -1 0" + std::string(140, ' '), "d2") + "\r\n" + MemCell("d3"),
       {"d1", "d2", "d3"}},
      {"zero byte",
       MemCell("e1") + cell("node -1 0" + std::string(1, '\0'), "e2") + "\r\n" + MemCell("e3"),
       {"e1", "e2", "e3"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    LoadedText t(r.text);
    SymList& cells = *t.scenery.List(symtype::MemCell);
    ASSERT_EQ(cells.Count(), static_cast<int>(r.names.size()));
    for (size_t i = 0; i < r.names.size(); ++i) {
      const int at = static_cast<int>(i);
      EXPECT_EQ(cells.TextAt(at), r.names[i]);
      EXPECT_EQ(cells.ObjectOf(r.names[i]), cells.ObjectAt(at));
      EXPECT_EQ(static_cast<SymNode*>(cells.ObjectAt(at))->NodeName(), r.names[i]);
    }
  }
}

}  // namespace
