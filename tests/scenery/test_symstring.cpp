// Shared words and shared track shapes: file words that thousands of statements repeat point at one
// process-wide copy, tracks of one profile share one block of its values, and neither shows in what
// the words and values read, compare, copy or write back, also when several threads read at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "StatementTestSupport.h"
#include "scenery/Symnode.h"
#include "scenery/Symstring.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"

using symtest::ParseFirst;
using symtest::Written;

namespace {

const std::string kLong = "obiekty/dom_shared_test_17.t3d";

TEST(SymStringShared, TheSameLongWordSharesOneCopyAndReadsAsAnyOther) {
  SymString a = SymString::Shared(kLong);
  SymString b = SymString::Shared(std::string(kLong));  // other bytes, the same word
  EXPECT_TRUE(a.IsShared());
  EXPECT_FALSE(a.OnHeap());
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a, kLong);
  EXPECT_EQ(a.size(), kLong.size());
  EXPECT_EQ(std::string(a.c_str()), kLong);
  EXPECT_EQ(a, SymString(kLong));  // equal to a private word of the same bytes
  EXPECT_EQ("<" + a + ">", "<" + kLong + ">");

  // A word that fits inside stays there.
  SymString small = SymString::Shared("dom1.t3d");
  EXPECT_FALSE(small.IsShared());
  EXPECT_EQ(small, "dom1.t3d");

  // Copies share; a move takes the reference along.
  SymString copy = a;
  EXPECT_TRUE(copy.IsShared());
  EXPECT_EQ(copy.data(), a.data());
  SymString assigned;
  assigned = b;
  EXPECT_EQ(assigned.data(), a.data());
  SymString moved = std::move(copy);
  EXPECT_EQ(moved.data(), a.data());
  EXPECT_TRUE(copy.empty());

  // New bytes make the word private again and leave the others as they were.
  moved = "obiekty/a_private_word_of_its_own.t3d";
  EXPECT_TRUE(moved.OnHeap());
  moved += "x";
  EXPECT_EQ(moved, "obiekty/a_private_word_of_its_own.t3dx");
  assigned = assigned.view().substr(8);  // a part of itself, while it is shared
  EXPECT_EQ(assigned, kLong.substr(8));
  EXPECT_FALSE(assigned.IsShared());
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b, kLong);

  // Words with a zero byte keep their length and are not mixed with their prefix.
  const std::string zero("obiekty/zero\0byte_in_word.t3d", 29);
  SymString z = SymString::Shared(zero);
  SymString prefix = SymString::Shared("obiekty/zero_prefix_long");
  EXPECT_EQ(z.size(), 29u);
  EXPECT_EQ(z.view(), zero);
  EXPECT_NE(z.data(), prefix.data());
}

// The last holder gives a word's copy back; the word can be shared again afterwards.
TEST(SymStringShared, AWordComesBackAfterItsLastHolderWent) {
  for (int round = 0; round < 3; ++round) {
    std::vector<SymString> words;
    for (int i = 0; i < 50; ++i) words.push_back(SymString::Shared(kLong + std::to_string(i % 5)));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(words[i], kLong + std::to_string(i % 5));
    EXPECT_EQ(words[0].data(), words[5].data());
  }
}

// Parsers on several threads share words at once: every word reads back as made, copies and
// drops race with new look-ups of the same words.
TEST(SymStringShared, ThreadsShareTheSameWordsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &wrong] {
      std::vector<SymString> kept;
      for (int i = 0; i < 20000; ++i) {
        const std::string word = "textures/thread_shared_" + std::to_string((i * 7 + t) % 13);
        SymString s = SymString::Shared(word);
        SymString copy = s;
        if (copy != word || !copy.IsShared()) ++wrong[t];
        if (i % 3 == 0) kept.push_back(std::move(copy));
        if (kept.size() > 64) kept.erase(kept.begin(), kept.begin() + 32);
      }
      for (const SymString& s : kept)
        if (s.view().substr(0, 23) != "textures/thread_shared_") ++wrong[t];
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

// Model statements share one copy of their file and texture words and write them back as read,
// also rebuilt; an edit of one model leaves the others alone.
TEST(SymStringShared, ModelsShareTheirFileWords) {
  const std::string line =
      "node 1000 0 m1 model 1 2 3 4 obiekty/dom_of_the_model.t3d tekstury/long_texture_word "
      "endmodel\r\n";
  auto a = ParseFirst(line);
  auto b = ParseFirst(line);
  auto* ma = dynamic_cast<SymNodeModel*>(a.item);
  auto* mb = dynamic_cast<SymNodeModel*>(b.item);
  ASSERT_NE(ma, nullptr);
  ASSERT_NE(mb, nullptr);
  EXPECT_EQ(ma->ModelFile(), "obiekty/dom_of_the_model.t3d");
  EXPECT_EQ(ma->Texture(), "tekstury/long_texture_word");
  EXPECT_EQ(ma->ModelFile().data(), mb->ModelFile().data());
  EXPECT_EQ(ma->Texture().data(), mb->Texture().data());
  ma->SetModelFile("obiekty/another_model_file.t3d");  // an edit of one leaves the other alone
  EXPECT_EQ(mb->ModelFile(), "obiekty/dom_of_the_model.t3d");
  EXPECT_EQ(ma->Texture(), "tekstury/long_texture_word");
  mb->MarkModified();
  EXPECT_EQ(Written(*mb), line);
  ma->MarkModified();
  EXPECT_EQ(
      Written(*ma),
      "node 1000 0 m1 model 1 2 3 4 obiekty/another_model_file.t3d tekstury/long_texture_word endmodel\r\n");
  // Words that are views into the model's own pair, an empty pair, a texture alone.
  ma->SetLook(ma->Texture(), ma->ModelFile());
  EXPECT_EQ(ma->ModelFile(), "tekstury/long_texture_word");
  EXPECT_EQ(ma->Texture(), "obiekty/another_model_file.t3d");
  ma->SetLook("", "");
  EXPECT_EQ(ma->ModelFile(), "");
  EXPECT_EQ(ma->Texture(), "");
  ma->SetTexture("none");
  EXPECT_EQ(ma->ModelFile(), "");
  EXPECT_EQ(ma->Texture(), "none");
}

// Spans of one section share their power source's word; their words read and write as before.
TEST(SymStringShared, SpansShareThePowerSourceWord) {
  const std::string line =
      "node -1 0 s1 traction zasilanie_podstacji_wschod 3000 1 0.5 cu 1 0\r\n0 5 0\r\n10 5 0\r\n0 6 0\r\n"
      "10 6 0\r\n0.2 0.1 1 0.5 vis\r\nevent zdarzenie_przesla_numer_1\r\nendtraction\r\n";
  auto a = ParseFirst(line);
  auto b = ParseFirst(line);
  auto* sa = dynamic_cast<SymTraction*>(a.item);
  auto* sb = dynamic_cast<SymTraction*>(b.item);
  ASSERT_NE(sa, nullptr);
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ(sa->powerSource.data(), sb->powerSource.data());
  EXPECT_EQ(sa->event, "zdarzenie_przesla_numer_1");
  EXPECT_EQ(sa->ParamsText(), "zasilanie_podstacji_wschod,3000,1");
  SymTraction copy(*sa);
  EXPECT_EQ(copy.powerSource, "zasilanie_podstacji_wschod");
  sa->powerSource = "inna";
  EXPECT_EQ(sb->powerSource, "zasilanie_podstacji_wschod");
  EXPECT_EQ(Written(*sb), line);
  sb->MarkModified();
  EXPECT_EQ(Written(*sb), line);
}

const char* const kProfile =
    "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 0 0 0 0 0 0 0 0 0 0 10 0 "
    "0 0 0 endtrack\r\n";

// Tracks read with the same profile share its values; an edit of one (a setter, a copy changed
// afterwards, a move) changes that one alone, and every value reads and writes back exactly.
TEST(SymTrackShape, TracksOfOneProfileKeepTheirOwnValuesThroughEdits) {
  auto a = ParseFirst(kProfile);
  auto b = ParseFirst(kProfile);
  auto* ta = dynamic_cast<SymTrack*>(a.item);
  auto* tb = dynamic_cast<SymTrack*>(b.item);
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  ASSERT_EQ(a.code, 0);
  for (SymTrack* t : {ta, tb}) {
    EXPECT_DOUBLE_EQ(t->ValueA(), 1.435);
    EXPECT_DOUBLE_EQ(t->ValueB(), 0.25);
    EXPECT_DOUBLE_EQ(t->ValueC(), 20);
    EXPECT_EQ(t->ValueD(), 25);
    EXPECT_EQ(t->ValueE(), 1);
    EXPECT_DOUBLE_EQ(t->Texture1Value(), 4);
    EXPECT_DOUBLE_EQ(t->Texture2Value(0), 1);
    EXPECT_DOUBLE_EQ(t->Texture2Value(1), 0.2);
    EXPECT_DOUBLE_EQ(t->Texture2Value(2), 1.5);
  }

  // Values no ten-thousandths hold, and values at the edges of their type (the largest numbers a
  // writer prints; beyond them the save is refused).
  const double odd = 1.0 / 3;
  ta->SetValueA(odd);
  ta->SetValueD(INT32_MIN);
  ta->SetValueE(INT32_MAX);
  ta->SetTexture2Value(1, 1e20);
  EXPECT_EQ(ta->ValueA(), odd);
  EXPECT_EQ(ta->ValueD(), INT32_MIN);
  EXPECT_EQ(ta->ValueE(), INT32_MAX);
  EXPECT_EQ(ta->Texture2Value(1), 1e20);
  EXPECT_DOUBLE_EQ(tb->ValueA(), 1.435);
  EXPECT_EQ(tb->ValueD(), 25);
  EXPECT_EQ(tb->ValueE(), 1);
  EXPECT_DOUBLE_EQ(tb->Texture2Value(1), 0.2);
  EXPECT_EQ(Written(*tb), kProfile);

  // A copy takes every value; changing it leaves the original.
  SymTrack* c = tb->CopyFrom();  // after tb, in the same buffer
  ASSERT_NE(c, nullptr);
  EXPECT_DOUBLE_EQ(c->ValueA(), 1.435);
  EXPECT_EQ(c->ValueD(), 25);
  c->SetValueB(0.5);
  c->SetValueD(-7);
  EXPECT_DOUBLE_EQ(tb->ValueB(), 0.25);
  EXPECT_EQ(tb->ValueD(), 25);
  EXPECT_DOUBLE_EQ(c->ValueB(), 0.5);

  // Moved and rebuilt, the track writes its values in the written form.
  ta->Transform(SymTransform(100, 0, 0, 0, 0, 1));
  EXPECT_EQ(ta->point1.x, 100);
  EXPECT_EQ(ta->ValueA(), odd);
  EXPECT_EQ(ta->ValueD(), INT32_MIN);
  const std::string rebuilt = Written(*ta);
  auto again = ParseFirst(rebuilt);
  auto* tr = dynamic_cast<SymTrack*>(again.item);
  ASSERT_NE(tr, nullptr) << rebuilt;
  EXPECT_EQ(tr->ValueD(), INT32_MIN);
  EXPECT_EQ(tr->ValueE(), INT32_MAX);
  EXPECT_EQ(tr->Texture2Value(1), 1e20);
  EXPECT_EQ(Written(*tr), rebuilt);
}

// A read that fails on the way leaves the values read so far on the track, and the track's later
// edits land on it (not on a shape still being read).
TEST(SymTrackShape, AFailedReadLeavesAnEditableTrack) {
  auto p =
      ParseFirst("node -1 0 bad track normal 0 1.5 0 0 7 0 flat vis rail 7.5 grass 0.3 x 1 endtrack\r\n");
  auto* t = dynamic_cast<SymTrack*>(p.item);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(p.code, 0);
  EXPECT_DOUBLE_EQ(t->ValueA(), 1.5);
  EXPECT_EQ(t->ValueD(), 7);
  EXPECT_DOUBLE_EQ(t->Texture1Value(), 7.5);
  t->SetValueD(9);
  t->SetValueB(2.25);
  EXPECT_EQ(t->ValueD(), 9);
  EXPECT_DOUBLE_EQ(t->ValueB(), 2.25);
  auto good = ParseFirst(kProfile);
  EXPECT_EQ(t->ValueD(), 9);
  EXPECT_EQ(dynamic_cast<SymTrack*>(good.item)->ValueD(), 25);
}

}  // namespace
