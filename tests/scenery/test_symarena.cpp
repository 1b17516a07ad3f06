#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scenery/Symarena.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symclass.h"

namespace {

// An item the size of a small statement, with bytes of its own that a block handed out twice
// would show.
class Plain : public SymItem {
 public:
  explicit Plain(int tag) : SymItem(nullptr), tag_(tag), text_(std::to_string(tag) + " of many") {}
  bool Sound(int tag) const { return tag_ == tag && text_ == std::to_string(tag) + " of many"; }

 private:
  int tag_;
  std::string text_;
};

int ThrowNow() { throw 7; }

class Throwing : public SymItem {
 public:
  Throwing(int, bool now) : SymItem(nullptr) {
    if (now) throw 8;
  }
  std::string text = std::string(64, 'x');
};

// Every test starts and ends with the thread's chunk closed, and counts the chunks it made.
class SymArena : public ::testing::Test {
 protected:
  void SetUp() override {
    symarena::CloseThreadChunk();
    base_ = symarena::ChunksAlive();
  }
  void TearDown() override { symarena::CloseThreadChunk(); }
  size_t Made() const { return symarena::ChunksAlive() - base_; }

  // Enough objects for a few chunks.
  static constexpr int kMany = 30000;
  static std::vector<SymItem*> MakeMany(int count, int firstTag = 0) {
    std::vector<SymItem*> items;
    for (int i = 0; i < count; ++i) items.push_back(new Plain(firstTag + i));
    return items;
  }
  static bool AllSound(const std::vector<SymItem*>& items, int firstTag = 0) {
    for (size_t i = 0; i < items.size(); ++i)
      if (!static_cast<Plain*>(items[i])->Sound(firstTag + static_cast<int>(i))) return false;
    return true;
  }

  size_t base_ = 0;
};

TEST_F(SymArena, OnlyObjectsMadeInsideAScopeComeFromChunks) {
  std::vector<SymItem*> outside = MakeMany(kMany);
  EXPECT_EQ(Made(), 0u);
  std::vector<SymItem*> inside;
  {
    const symarena::Scope scope;
    {
      const symarena::Scope nested;
      inside = MakeMany(kMany / 2);
    }
    std::vector<SymItem*> more = MakeMany(kMany / 2, kMany / 2);
    inside.insert(inside.end(), more.begin(), more.end());
  }
  EXPECT_GE(Made(), 2u);
  std::vector<SymItem*> after = MakeMany(100);
  const size_t chunks = Made();
  for (SymItem* item : after) delete item;
  for (SymItem* item : outside) delete item;
  EXPECT_EQ(Made(), chunks);
  EXPECT_TRUE(AllSound(inside));
  for (SymItem* item : inside) delete item;
  symarena::CloseThreadChunk();
  EXPECT_EQ(Made(), 0u);
}

TEST_F(SymArena, AChunkGoesWithItsLastObjectInAnyOrderOnceItsThreadMovedOn) {
  std::vector<SymItem*> items;
  {
    const symarena::Scope scope;
    items = MakeMany(kMany);
  }
  // The first object lies in the first chunk, not in the one still open.
  SymItem* last = items.front();
  items.erase(items.begin());
  std::shuffle(items.begin(), items.end(), std::mt19937(35));
  for (SymItem* item : items) delete item;
  // The open chunk stays while its thread may still use it; a closed one goes with its last object.
  EXPECT_EQ(Made(), 2u);
  symarena::CloseThreadChunk();
  EXPECT_EQ(Made(), 1u);
  delete last;
  EXPECT_EQ(Made(), 0u);
}

TEST_F(SymArena, AnOpenChunkWhoseObjectsAllDiedIsUsedAgain) {
  for (int round = 0; round < 20; ++round) {
    std::vector<SymItem*> items;
    {
      const symarena::Scope scope;
      items = MakeMany(kMany / 4);
    }
    EXPECT_TRUE(AllSound(items));
    for (SymItem* item : items) delete item;
  }
  EXPECT_LE(Made(), 1u);
}

TEST_F(SymArena, ObjectsOutliveTheThreadThatMadeThemAndDieOnOthers) {
  std::vector<SymItem*> items;
  std::thread maker([&] {
    const symarena::Scope scope;
    items = MakeMany(kMany);
    // The thread ends with its chunk open.
  });
  maker.join();
  EXPECT_GE(Made(), 2u);
  EXPECT_TRUE(AllSound(items));
  // Four threads free interleaved objects, so every chunk is given back by several of them.
  std::vector<std::thread> freers;
  for (int t = 0; t < 4; ++t)
    freers.emplace_back([&items, t] {
      for (size_t i = static_cast<size_t>(t); i < items.size(); i += 4) delete items[i];
    });
  for (std::thread& f : freers) f.join();
  EXPECT_EQ(Made(), 0u);
}

TEST_F(SymArena, ThreadsMakingAndFreeingAtOnceKeepEveryObjectSound) {
  std::vector<std::vector<SymItem*>> made(4);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&made, t] {
      const symarena::Scope scope;
      for (int round = 0; round < 5; ++round) {
        std::vector<SymItem*> items = MakeMany(1000, t * 100000 + round * 1000);
        for (size_t i = 0; i < items.size(); i += 2) delete items[i];
        for (size_t i = 1; i < items.size(); i += 2) made[t].push_back(items[i]);
      }
    });
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < 4; ++t) {
    for (size_t i = 0; i < made[t].size(); ++i) {
      const int round = static_cast<int>(i / 500), at = static_cast<int>(i % 500) * 2 + 1;
      ASSERT_TRUE(static_cast<Plain*>(made[t][i])->Sound(t * 100000 + round * 1000 + at)) << t << " " << i;
    }
    for (SymItem* item : made[t]) delete item;
  }
  EXPECT_EQ(Made(), 0u);
}

TEST_F(SymArena, ThreadsTakeTheirPiecesOfOneChunk) {
  // A chunk of its own for each thread left each of them a large page partly used.
  constexpr int kThreads = 6;
  std::vector<std::vector<SymItem*>> made(kThreads);
  std::latch allMade(kThreads + 1), checked(1);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      const symarena::Scope scope;
      made[t] = MakeMany(500, t * 1000);
      allMade.count_down();
      checked.wait();
    });
  allMade.arrive_and_wait();
  EXPECT_EQ(Made(), 1u);
  checked.count_down();
  for (std::thread& w : workers) w.join();
  // The threads have moved on; the chunk stays with their objects, sound, and goes with the last.
  EXPECT_EQ(Made(), 1u);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(AllSound(made[t], t * 1000)) << t;
    for (SymItem* item : made[t]) delete item;
  }
  EXPECT_EQ(Made(), 0u);
}

TEST_F(SymArena, AConstructorThatThrowsGivesItsBlockBack) {
  {
    const symarena::Scope scope;
    for (int i = 0; i < 2000; ++i) {
      EXPECT_THROW(new Throwing(ThrowNow(), false), int);  // before SymItem's part is built
      EXPECT_THROW(new Throwing(1, true), int);            // after it
    }
    std::vector<SymItem*> items = MakeMany(10);
    EXPECT_TRUE(AllSound(items));
    for (SymItem* item : items) delete item;
  }
  EXPECT_THROW(new Throwing(ThrowNow(), false), int);
  EXPECT_THROW(new Throwing(1, true), int);
  symarena::CloseThreadChunk();
  EXPECT_EQ(Made(), 0u);
}

TEST_F(SymArena, ALoadedTextLivesInChunksThatGoWithIt) {
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "node -1 0 t" + std::to_string(i) +
            " track normal 25 1.435 0.25 20 25 1 flat vis\r\nrail1 4 rail 0.2 0.5 1.1\r\n" +
            std::to_string(i) + " 0 0 0\r\n0 0 0 0 0 0\r\n" + std::to_string(i + 25) +
            " 0 0 0 0\r\nendtrack\r\n";
  auto buffer = std::make_unique<SymBuffer>(nullptr, text);
  buffer->Load(true);
  EXPECT_EQ(buffer->ChildCount(), 3000);
  EXPECT_GE(Made(), 1u);
  SymStringStream out;
  buffer->WriteChildren(out);
  EXPECT_EQ(out.text, text);
  buffer.reset();
  symarena::CloseThreadChunk();
  EXPECT_EQ(Made(), 0u);
}

}  // namespace
