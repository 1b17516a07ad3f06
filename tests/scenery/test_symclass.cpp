#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StatementTestSupport.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symclass.h"
#include "scenery/Symstatements.h"

namespace {

// A statement kind with a type id and an x of its own, as tracks have.
class TypedItem : public SymItem {
 public:
  TypedItem(SymPack* owner, uint8_t type, double x = 0, std::string tag = "")
      : SymItem(owner), type_(type), x_(x), tag_(std::move(tag)) {}
  uint8_t TypeId() const override { return type_; }
  double FirstPointX() const override { return x_; }
  std::string Name() const override { return tag_; }
  void WriteTo(SymStream& out) const override { out.Write(tag_ + ";"); }

 private:
  uint8_t type_;
  double x_;
  std::string tag_;
};

std::string Tags(const SymPack& pack) {
  std::string s;
  for (SymItem* c = pack.firstChild; c; c = c->Next()) s += c->Name();
  return s;
}

// Counts what the loaded scenery would be told, with a stand-in for the scenery object.
struct HookRecorder {
  static inline int created = 0, destroyed = 0;
  static inline std::vector<uint64_t> lists;
  static void Created(SymScenery&) { ++created; }
  static void Destroyed(SymScenery&, SymItem&, uint64_t list) {
    ++destroyed;
    lists.push_back(list);
  }
};

class SymItemHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHooks_ = SceneryHooks;
    savedScenery_ = CurrentScenery;
    SceneryHooks = SymSceneryHooks();
    SceneryHooks.itemCreated = &HookRecorder::Created;
    SceneryHooks.itemDestroyed = &HookRecorder::Destroyed;
    CurrentScenery = reinterpret_cast<SymScenery*>(&standIn_);
    HookRecorder::created = HookRecorder::destroyed = 0;
    HookRecorder::lists.clear();
  }
  void TearDown() override {
    SceneryHooks = savedHooks_;
    CurrentScenery = savedScenery_;
  }

 private:
  SymSceneryHooks savedHooks_;
  SymScenery* savedScenery_ = nullptr;
  int standIn_ = 0;
};

TEST_F(SymItemHooks, ConstructionAndDestructionCountIntoTheCurrentScenery) {
  auto* pack = new SymPack(nullptr);
  auto* track = new TypedItem(pack, symtype::Track);
  track->SetIndexList(symtype::Track);
  pack->Append(track);
  pack->Append(new SymAtmo(pack));  // never indexed: no list to search
  EXPECT_EQ(HookRecorder::created, 3);
  delete pack;
  EXPECT_EQ(HookRecorder::destroyed, 3);
  // Tail first, the pack last; bit n stands for list n.
  EXPECT_EQ(HookRecorder::lists, (std::vector<uint64_t>{0, uint64_t{1} << symtype::Track, 0}));

  CurrentScenery = nullptr;  // without a scenery nothing is counted
  delete new SymAtmo(nullptr);
  EXPECT_EQ(HookRecorder::created, 3);
  EXPECT_EQ(HookRecorder::destroyed, 3);
}

// A statement may be entered in several lists (a file in its kind's list and in the list of
// files; a tool may enter it anywhere): the destroyed hook is told every one, in any order taken.
TEST_F(SymItemHooks, EveryListAnItemWasEnteredInReachesTheDestroyedHook) {
  const std::vector<std::vector<int>> cases = {
      {},
      {symtype::Texture},
      {symtype::Texture, symtype::File},
      {symtype::File, symtype::Texture},
      {symtype::Track, symtype::Track, symtype::Error, symtype::VehicleFile, symtype::Item},
      {symtype::Item, symtype::VehicleFile, symtype::File, symtype::Event}};
  for (const auto& lists : cases) {
    HookRecorder::lists.clear();
    auto* item = new SymItem(nullptr);
    uint64_t expected = 0;
    for (int list : lists) {
      item->SetIndexList(list);
      expected |= uint64_t{1} << list;
    }
    item->SetComment("//a");  // shares the side block with the further lists
    EXPECT_EQ(item->IndexLists(), expected);
    delete item;
    EXPECT_EQ(HookRecorder::lists, std::vector<uint64_t>{expected});
  }
}

TEST(SymPack, DestroyingALongChainDoesNotRecurse) {
  auto pack = std::make_unique<SymPack>(nullptr);
  SymItem* last = nullptr;
  for (int i = 0; i < 300000; ++i) {
    auto* item = new SymItem(pack.get());
    if (last)
      last->SetNext(item);
    else
      pack->firstChild = item;
    last = item;
  }
  EXPECT_EQ(pack->ChildCount(), 300000);
  SymItem* first = pack->firstChild;
  pack->firstChild = nullptr;
  delete first;  // the whole chain, one level deep
  EXPECT_EQ(pack->ChildCount(), 0);
}

// A pack takes a tree node and gives it back; a plain statement takes none.
TEST(SymPack, KeepsTheTreeNodeAttached) {
  SymPack pack(nullptr);
  SymItem item(&pack);
  int node = 0, other = 0;
  EXPECT_EQ(pack.TreeNode(), nullptr);
  EXPECT_TRUE(pack.AttachTreeNode(&node));
  EXPECT_FALSE(item.AttachTreeNode(&node));
  pack.SetComment("//c");  // shares the side block
  EXPECT_EQ(pack.TreeNode(), &node);
  EXPECT_TRUE(pack.AttachTreeNode(&other));
  EXPECT_EQ(pack.TreeNode(), &other);
  EXPECT_EQ(pack.Comment(), "//c");
  pack.AttachTreeNode(nullptr);
  EXPECT_EQ(pack.TreeNode(), nullptr);
}

TEST(SymPack, OwnerFlagsAreInherited) {
  SymPack trainSet(nullptr);
  trainSet.flags |= symflag::InTrainSet | symflag::Active | symflag::Modified;
  SymPack origin(&trainSet);
  origin.flags |= symflag::InOrigin;
  SymItem inner(&origin);
  EXPECT_EQ(origin.flags & symflag::Inherited, symflag::InTrainSet | symflag::InOrigin);
  EXPECT_EQ(inner.flags, symflag::InTrainSet | symflag::InOrigin);  // nothing else is taken over
  EXPECT_EQ(inner.LineBreaks(), 1);
}

TEST(SymPack, RemoveDeleteAndInsert) {
  SymPack pack(nullptr);
  EXPECT_EQ(pack.Remove(nullptr), nullptr);
  for (const char* t : {"a", "b", "c", "d"}) pack.Append(new TypedItem(&pack, 0, 0, t));
  EXPECT_EQ(Tags(pack), "abcd");
  EXPECT_TRUE(pack.IsModified());

  SymItem* a = pack.Remove(pack.firstChild);
  EXPECT_EQ(a->Next(), nullptr);
  EXPECT_EQ(Tags(pack), "bcd");
  delete a;  // only a
  EXPECT_EQ(Tags(pack), "bcd");

  SymItem* c = pack.firstChild->Next();
  SymItem* d = c->Next();
  EXPECT_EQ(pack.Delete(c), d);  // the follower now stands in its place
  EXPECT_EQ(Tags(pack), "bd");
  TypedItem stranger(nullptr, 0, 0, "x");
  EXPECT_EQ(pack.Delete(&stranger), nullptr);
  EXPECT_EQ(pack.Remove(&stranger), &stranger);
  EXPECT_EQ(Tags(pack), "bd");

  pack.Insert(new TypedItem(&pack, 0, 0, "c"), d);
  pack.Insert(new TypedItem(&pack, 0, 0, "a"), pack.firstChild);
  pack.Insert(new TypedItem(&pack, 0, 0, "e"), nullptr);
  EXPECT_EQ(Tags(pack), "abcde");
  EXPECT_EQ(pack.Delete(pack.firstChild)->Name(), "b");
  EXPECT_EQ(pack.LastChild()->Name(), "e");
}

TEST(SymPack, ChainOperations) {
  SymPack pack(nullptr);
  for (const char* t : {"a", "b", "c"}) pack.Append(new TypedItem(&pack, 0, 0, t));
  TypedItem outside(nullptr, 0, 0, "z");
  // A `before` that is not in the list: the chain lands at the end.
  SymItem::InsertChain(pack.firstChild, new TypedItem(&pack, 0, 0, "d"), &outside);
  EXPECT_EQ(Tags(pack), "abcd");
  // Without a `before`: right after the start item.
  SymItem::InsertChain(pack.firstChild, new TypedItem(nullptr, 0, 0, "x"), nullptr);
  EXPECT_EQ(Tags(pack), "axbcd");
  SymItem* x = pack.firstChild->UnlinkNext();
  EXPECT_EQ(x->Next(), nullptr);
  delete x;
  EXPECT_EQ(Tags(pack), "abcd");

  SymItem* appended = pack.firstChild->AppendToChain(new TypedItem(nullptr, 0, 0, "e"));
  EXPECT_EQ(appended->Owner(), &pack);
  pack.firstChild->Next()->DeleteFollowing();
  EXPECT_EQ(Tags(pack), "ab");
  EXPECT_EQ(pack.firstChild->Next()->Detach(), nullptr);
}

TEST(SymPack, MovingChildListsBetweenPacks) {
  SymPack a(nullptr), b(nullptr);
  for (const char* t : {"1", "2"}) a.Append(new TypedItem(&a, 0, 0, t));
  for (const char* t : {"3", "4"}) b.Append(new TypedItem(&b, 0, 0, t));

  a.AppendChildrenOf(b);
  EXPECT_EQ(Tags(a), "1234");
  EXPECT_EQ(b.firstChild, nullptr);  // every item keeps one owner of its life
  EXPECT_EQ(a.appendHint->Name(), "3");
  EXPECT_EQ(a.appendHint->Owner(), &a);

  SymPack c(nullptr);
  c.Append(new TypedItem(&c, 0, 0, "old"));
  c.TakeChildrenFrom(a);
  EXPECT_EQ(Tags(c), "1234");
  EXPECT_EQ(a.firstChild, nullptr);
  for (SymItem* i = c.firstChild; i; i = i->Next()) EXPECT_EQ(i->Owner(), &c);

  SymPack empty(nullptr);
  EXPECT_EQ(empty.TakeChildren(), nullptr);
  EXPECT_FALSE(empty.IsModified());
}

TEST(SymPack, TakenChildrenDestroyTheSourceBufferWithThem) {
  static bool bufferGone = false;
  struct Buffer : SymBuffer {
    Buffer() : SymBuffer(nullptr, std::string_view("sky x endsky")) {}
    ~Buffer() override { bufferGone = true; }
  };
  bufferGone = false;  // the test may run more than once in a process
  auto* buffer = new Buffer;
  auto* item = new SymItem(buffer);
  item->SetSource(buffer);
  buffer->Append(item);
  buffer->Append(new SymItem(buffer));
  SymItem* taken = buffer->TakeChildren();
  ASSERT_EQ(taken, item);
  EXPECT_TRUE(taken->flags & symflag::OwnsSource);
  EXPECT_EQ(buffer->firstChild, nullptr);
  EXPECT_FALSE(bufferGone);
  delete taken;
  EXPECT_TRUE(bufferGone);
}

TEST(SymPack, TakenChildrenKeepTheirTextWhenTheOwnerOfTheBufferLeaves) {
  // The first taken item destroys the buffer; when a tool deletes or removes it while statements
  // read from the same text stay in the list, they must still have their text to be written from.
  static bool bufferGone = false;
  struct Buffer : SymBuffer {
    explicit Buffer(std::string_view text) : SymBuffer(nullptr, text) {}
    ~Buffer() override { bufferGone = true; }
  };
  auto read = [](const char* text) {
    auto* buffer = new Buffer(text);
    SymPos pos = buffer->TextBegin();
    for (SymItem* last = nullptr;;) {
      std::string word;
      if (buffer->NextToken(pos, word) == 0) break;
      if (last) last->SetSpanEnd(buffer->TokenStart());
      auto* sky = new SymSky(buffer);
      EXPECT_EQ(sky->Parse(buffer, pos, false), 0);
      sky->SetSpanEnd(buffer->TextEnd());
      buffer->Append(sky);
      last = sky;
    }
    return buffer;
  };
  for (bool remove : {false, true}) {
    bufferGone = false;
    auto* buffer = read("sky a endsky\r\nsky b endsky\r\nsky c endsky\r\n");
    SymPack holder(nullptr);
    holder.Append(buffer->TakeChildren());
    ASSERT_EQ(holder.ChildCount(), 3);
    SymItem* first = holder.firstChild;
    if (remove) {
      EXPECT_EQ(holder.Remove(first), first);
      delete first;
    } else {
      holder.Delete(first);
    }
    EXPECT_FALSE(bufferGone) << remove;
    SymStringStream out;
    holder.WriteChildren(out);
    EXPECT_EQ(out.text, "sky b endsky\r\nsky c endsky\r\n");
    holder.Clear();
    EXPECT_TRUE(bufferGone) << remove;
  }

  // An item that holds the only span into the text keeps the buffer when it leaves the list.
  bufferGone = false;
  auto* buffer = read("sky a endsky\r\n");
  SymPack holder(nullptr);
  holder.Append(buffer->TakeChildren());
  holder.Append(new SymSky(&holder));
  SymItem* taken = holder.Remove(holder.firstChild);
  EXPECT_FALSE(bufferGone);
  EXPECT_EQ(symtest::Written(*taken), "sky a endsky\r\n");
  delete taken;
  EXPECT_TRUE(bufferGone);
}

TEST(SymPack, SortPassByXMovesOneRunPerSwap) {
  SymPack pack(nullptr);
  pack.Append(new TypedItem(&pack, 3, 0, "L"));
  pack.Append(new TypedItem(&pack, symtype::Track, 3, "3"));
  pack.Append(new TypedItem(&pack, symtype::Track, 2, "2"));
  pack.Append(new TypedItem(&pack, symtype::Track, 1, "1"));
  EXPECT_EQ(pack.SortPassByX(symtype::Track), 1);
  EXPECT_EQ(Tags(pack), "L231");
  EXPECT_EQ(pack.SortPassByX(symtype::Track), 1);
  EXPECT_EQ(Tags(pack), "L213");
  EXPECT_EQ(pack.SortPassByX(symtype::Track), 1);
  EXPECT_EQ(Tags(pack), "L123");
  EXPECT_EQ(pack.SortPassByX(symtype::Track), 0);

  // Untyped items travel with the typed item before them.
  SymPack mixed(nullptr);
  mixed.Append(new TypedItem(&mixed, 3, 0, "L"));
  mixed.Append(new TypedItem(&mixed, symtype::Track, 5, "5"));
  mixed.Append(new TypedItem(&mixed, 3, 0, "r"));
  mixed.Append(new TypedItem(&mixed, symtype::Track, 4, "4"));
  EXPECT_EQ(mixed.SortPassByX(symtype::Track), 1);
  EXPECT_EQ(Tags(mixed), "L45r");
}

// A pack that begins with a typed item sorts it too, with the items that travel with it.
TEST(SymPack, SortPassByXTakesATypedHead) {
  SymPack pack(nullptr);
  pack.Append(new TypedItem(&pack, symtype::Track, 2, "2"));
  pack.Append(new TypedItem(&pack, 3, 0, "r"));
  pack.Append(new TypedItem(&pack, symtype::Track, 1, "1"));
  pack.Append(new TypedItem(&pack, symtype::Track, 0, "0"));
  EXPECT_EQ(pack.SortPassByX(symtype::Track), 1);
  EXPECT_EQ(Tags(pack), "12r0");
  EXPECT_EQ(pack.SortPassByX(symtype::Track), 1);
  EXPECT_EQ(Tags(pack), "102r");
  EXPECT_EQ(pack.SortPassByX(symtype::Track), 1);
  EXPECT_EQ(Tags(pack), "012r");
  EXPECT_EQ(pack.SortPassByX(symtype::Track), 0);
}

TEST(SymPack, WriteChildrenFiltered) {
  SymPack pack(nullptr);
  pack.Append(new TypedItem(&pack, symtype::Time, 0, "time"));
  pack.Append(new TypedItem(&pack, symtype::Sky, 0, "sky"));
  pack.Append(new TypedItem(&pack, symtype::Atmo, 0, "atmo"));
  struct Case {
    int filter;
    const char* expected;
  };
  for (const Case& c :
       {Case{0, "time;sky;atmo;"}, Case{2, "sky;atmo;"}, Case{8, "time;atmo;"}, Case{10, "atmo;"}}) {
    SymStringStream out;
    pack.WriteChildrenFiltered(out, c.filter);
    EXPECT_EQ(out.text, c.expected) << c.filter;
  }
}

TEST(SymItem, NamesOfOwnersAndSources) {
  SymItem top(nullptr);
  EXPECT_EQ(top.OwnerName(), "Scenery");
  EXPECT_EQ(top.FileName(), "none");
  EXPECT_EQ(top.Name(), "item");
  SymPack pack(nullptr);
  SymItem child(&pack);
  EXPECT_EQ(child.OwnerName(), "unknown");
}

TEST(SymItem, OriginSumsEnclosingBlocks) {
  // An origin block adds its offset, as the origin statement will.
  struct Block : SymPack {
    Block(SymPack* owner, SymPoint offset) : SymPack(owner), offset(offset) {}
    bool OriginOffset(SymPoint& p) const override {
      p = offset;
      return true;
    }
    SymPoint offset;
  };
  Block outer(nullptr, {1, 2, 3});
  outer.flags |= symflag::InOrigin;  // set while the reader reads the body
  Block inner(&outer, {10, 20, 30});
  SymItem item(&inner);
  SymPoint p(99, 99, 99);
  item.Origin(p);
  EXPECT_EQ(p, SymPoint(11, 22, 33));
  SymItem loose(nullptr);
  loose.Origin(p);
  EXPECT_EQ(p, SymPoint());
}

TEST(SymItem, AddComment) {
  SymItem item(nullptr);
  item.SetComment("//note\r\n//other");
  item.AddComment("note");
  EXPECT_EQ(item.Comment(), "//note\r\n//other");
  EXPECT_FALSE(item.IsModified());
  item.AddComment("x");
  EXPECT_EQ(item.Comment(), "//note\r\n//other\r\n//x");
  EXPECT_TRUE(item.IsModified());
  SymItem fresh(nullptr);
  fresh.AddComment("//y");
  EXPECT_EQ(fresh.Comment(), "//y");
}

TEST(SymItem, ModifiedReachesTheSourceAndConvertedLeavesTheOutput) {
  SymBuffer buffer(nullptr, std::string_view("x"));
  SymItem item(nullptr);
  item.SetSource(&buffer);
  item.SetActive(true);
  item.SetState(3);
  EXPECT_EQ(item.LineBreaks(), 3);
  EXPECT_TRUE(buffer.IsModified());
  item.MarkConverted();
  EXPECT_FALSE(item.IsActive());
  EXPECT_TRUE(item.IsConverted());
  EXPECT_EQ(item.ToText(), "");
}

struct RestWriter : SymItem {
  RestWriter() : SymItem(nullptr) {}
  void Rest(SymStream& out) const { WriteRest(out); }
};

// A rebuilt statement writes the line ends it was read with, however many: a count beyond what
// the object keeps in itself still comes back whole and keeps the blanks as read.
TEST(SymItem, AnyCountOfLineBreaksWritesBack) {
  for (int breaks : {0, 1, 2, 30, 31, 32, 32768, 70000}) {
    std::string text = "x";
    for (int i = 0; i < breaks; ++i) text += "\r\n";
    text += "next";
    SymBuffer buffer(nullptr);
    buffer.SetText(text);
    RestWriter item;
    item.SetSource(&buffer);
    item.SetSpanBegin(buffer.TextBegin());
    item.SetReadEnd(buffer.TextBegin() + 1);
    item.SetSpanEnd(buffer.TextEnd());
    item.SetLineBreaks(breaks);
    EXPECT_EQ(item.LineBreaks(), breaks);
    SymStringStream out;
    item.Rest(out);
    EXPECT_EQ(out.text, text.substr(1)) << breaks;
    item.SetLineBreaks(3);
    EXPECT_EQ(item.LineBreaks(), 3);
    item.SetLineBreaks(-breaks);  // what a tool may set reads back too
    EXPECT_EQ(item.LineBreaks(), -breaks);
  }
}

// Spans of any length and in any order of setting read back as set: the ends of a long statement
// (a terrain's mesh runs to megabytes) as well as those of a short one, a start set after the
// ends, and positions outside the text, which read as none. The parser's setters, given the
// source, keep the same spans.
TEST(SymItem, SpansOfAnyLengthReadBackAsSet) {
  std::string text(3 << 20, 'x');
  SymBuffer buffer(nullptr);
  buffer.SetText(text);
  const SymPos t = buffer.TextBegin();
  struct Case {
    size_t begin, read, end;
  };
  for (const Case& c :
       {Case{0, 5, 10}, Case{100, 100, 100}, Case{7, 65530, 65540}, Case{7, 20, 65541},
        Case{1000, 70000, 70002}, Case{5, 3 << 20, 3 << 20}, Case{(3 << 20) - 1, 3 << 20, 3 << 20}}) {
    for (int order = 0; order < 4; ++order) {
      SymItem item(nullptr);
      item.SetSource(&buffer);
      const bool given = order >= 2;  // set as the parser sets them
      auto begin = [&](SymPos p) { given ? item.SetSpanBeginIn(buffer, p) : item.SetSpanBegin(p); };
      if (order % 2 == 0) begin(t + c.begin);
      given ? item.SetReadEndIn(buffer, t + c.read) : item.SetReadEnd(t + c.read);
      given ? item.SetSpanEndIn(buffer, t + c.end) : item.SetSpanEnd(t + c.end);
      if (order % 2 == 1) begin(t + c.begin);
      EXPECT_EQ(item.SpanBegin(), t + c.begin) << c.begin << " " << order;
      EXPECT_EQ(item.SpanBeginIn(buffer), t + c.begin) << c.begin << " " << order;
      EXPECT_EQ(item.ReadEnd(), t + c.read) << c.read << " " << order;
      EXPECT_EQ(item.SpanEnd(), t + c.end) << c.end << " " << order;
      EXPECT_EQ(item.SourceSpan().size(), c.end - c.begin);
      // The start moves on; the ends stay where they were.
      item.SetSpanBegin(t + 1);
      EXPECT_EQ(item.SpanEnd(), t + c.end);
      EXPECT_EQ(item.ReadEnd(), t + c.read);
      item.SetSpanEnd(nullptr);
      EXPECT_EQ(item.SpanEnd(), nullptr);
      EXPECT_EQ(item.ReadEnd(), t + c.read);
    }
  }
  // No start: the ends still read back. Outside the text: none.
  SymItem loose(nullptr);
  loose.SetSource(&buffer);
  loose.SetSpanEnd(t + 12);
  loose.SetReadEnd(t + 11);
  EXPECT_EQ(loose.SpanEnd(), t + 12);
  EXPECT_EQ(loose.ReadEnd(), t + 11);
  loose.SetSpanEnd(t - 1);
  EXPECT_EQ(loose.SpanEnd(), nullptr);
  loose.SetSpanEndIn(buffer, t + 12);
  EXPECT_EQ(loose.SpanEnd(), t + 12);
  loose.SetSpanEndIn(buffer, buffer.TextEnd() + 1);
  EXPECT_EQ(loose.SpanEnd(), nullptr);
  SymItem unsourced(nullptr);
  unsourced.SetSpanEnd(t + 3);
  EXPECT_EQ(unsourced.SpanEnd(), nullptr);
}

// Comments of statements made and dropped on several threads at once (a threaded load makes
// remarks on its workers) stay with their own statement.
TEST(SymItem, CommentsOfStatementsOnSeveralThreadsStayTheirOwn) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      std::vector<std::unique_ptr<SymItem>> items;
      for (int i = 0; i < 2000; ++i) {
        items.push_back(std::make_unique<SymItem>(nullptr));
        if (i % 3) items.back()->SetComment("//" + std::to_string(t * 10000 + i));
        if (i % 5 == 0) items.back()->SetTrailing("// t" + std::to_string(i));
        if (i % 7 == 0) items[static_cast<size_t>(i / 2)].reset();
      }
      for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) continue;
        const std::string comment = i % 3 ? "//" + std::to_string(t * 10000 + static_cast<int>(i)) : "";
        const std::string trailing = i % 5 == 0 ? "// t" + std::to_string(i) : "";
        if (items[i]->Comment() != comment || items[i]->Trailing() != trailing) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // A statement without notes reads empty ones, and an empty text makes none.
  SymItem plain(nullptr);
  plain.SetComment("");
  EXPECT_EQ(plain.Comment(), "");
  EXPECT_EQ(plain.Trailing(), "");
}

// What every statement carries in itself: a scenery holds about a million of them.
TEST(SymItem, TheBaseOfEveryStatementStaysSmall) { static_assert(sizeof(SymItem) <= 56); }

TEST(SymItem, KeywordAt) {
  const std::string_view list = ";lights;animation;visible;";
  EXPECT_EQ(KeywordAt(list, 0), "lights");
  EXPECT_EQ(KeywordAt(list, 2), "visible");
  EXPECT_EQ(KeywordAt(list, -1), "ERROR");
  EXPECT_EQ(KeywordAt(list, 3), "ERROR");  // beyond the list: no read past it
  EXPECT_EQ(KeywordAt("", 0), "ERROR");
}

}  // namespace
