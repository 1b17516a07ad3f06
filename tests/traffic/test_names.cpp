// The name dictionary: exact matches only, duplicates found at the upper node, a tree rebuilt
// balanced every 64 names, independent roots over one pool, and a full buffer refusing names.
#include <gtest/gtest.h>

#include <string>

#include "traffic/Names.h"

namespace {
int tag[8];
}

TEST(Names, FindsExactTextsOnlyAndNothingInAnEmptyRoot) {
  TNames names;
  names.Init(4096);
  EXPECT_EQ(names.Find(0, "tor"), nullptr);
  names.Add(0, "tor", &tag[0]);
  names.Add(0, "tor12", &tag[1]);
  names.Add(0, "a", &tag[2]);
  EXPECT_EQ(names.Find(0, "tor"), &tag[0]);
  EXPECT_EQ(names.Find(0, "tor12"), &tag[1]);
  EXPECT_EQ(names.Find(0, "a"), &tag[2]);
  for (const char* absent : {"to", "tor1", "tor123", "", "b"})
    EXPECT_EQ(names.Find(0, absent), nullptr) << absent;
  EXPECT_EQ(names.Find(0, std::string("tor\0x", 5)), nullptr);
  EXPECT_EQ(names.Find(1, "tor"), nullptr);
  EXPECT_EQ(names.Find(20, "tor"), nullptr);
  EXPECT_EQ(names.Add(-1, "x", nullptr), -1);
}

TEST(Names, AnEqualTextAddedTwiceIsFoundAtTheFirstNode) {
  TNames names;
  names.Init(4096);
  names.Add(0, "m", &tag[0]);
  names.Add(0, "k", &tag[1]);
  names.Add(0, "k", &tag[2]);
  EXPECT_EQ(names.Find(0, "k"), &tag[1]);
}

TEST(Names, SortedInputIsRebalancedEvery64NamesAndThreeNodesStayAsAdded) {
  TNames names;
  names.Init(1 << 16);
  for (int i = 0; i < 3; ++i) names.Add(0, std::string(1, char('a' + i)), nullptr);
  names.Rebalance(0);
  EXPECT_EQ(names.Depth(0), 3);  // under four nodes nothing is rebuilt

  names.Init(1 << 16);
  char text[8];
  for (int i = 0; i < 64; ++i) {
    std::snprintf(text, sizeof text, "t%03d", i);
    names.Add(0, text, &tag[i % 8]);
  }
  EXPECT_EQ(names.Depth(0), 64);
  names.Add(0, "t064", nullptr);  // node index 64 rebuilds the tree
  EXPECT_EQ(names.Depth(0), 7);
  for (int i = 0; i < 64; ++i) {
    std::snprintf(text, sizeof text, "t%03d", i);
    EXPECT_EQ(names.Find(0, text), &tag[i % 8]) << text;
  }
}

TEST(Names, RootsAreIndependentOverOnePoolAndAFullBufferRefuses) {
  TNames names;
  names.Init(TNames::CostOf(3) * 2 + TNames::CostOf(2));
  EXPECT_EQ(names.Add(0, "abc", &tag[0]), 0);
  EXPECT_EQ(names.Add(19, "abc", &tag[1]), 1);
  EXPECT_EQ(names.Find(0, "abc"), &tag[0]);
  EXPECT_EQ(names.Find(19, "abc"), &tag[1]);
  EXPECT_EQ(names.Add(0, "abcd", &tag[2]), -1);  // no room: refused, nothing overwritten
  EXPECT_EQ(names.Add(0, "ab", &tag[3]), 2);
  EXPECT_EQ(names.Find(0, "ab"), &tag[3]);
  EXPECT_EQ(names.Find(19, "abc"), &tag[1]);
  EXPECT_EQ(names.Count(), 3);
}
