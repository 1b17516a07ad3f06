// sample/vsfdata/bledy.vsf is made by ErrorSample.cpp; the test makes it again and compares byte
// for byte, checks that it writes back unchanged, and that the checker lists its faults. With
// VARNOLET_WRITE_SAMPLE set, the test writes the file instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "ErrorSample.h"
#include "editor/Errorcheck.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/TestSupport.h"
#include "support/StoreBuilder.h"

using namespace store;

namespace {

using testing_support::Bytes;

}  // namespace

TEST(ErrorSample, IsMadeByTheBuilderWritesBackAndListsItsFaults) {
  const auto file = testing_support::SourceDir() / "sample" / "vsfdata" / "bledy.vsf";
  BinManager made;
  testing_support::StoreBuilder b(made);
  testing_support::BuildErrorSample(b);
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    ASSERT_TRUE(made.SaveToFile(file));
  }
  BinManager loaded;
  ASSERT_EQ(loaded.LoadFromFile(file), VsfLoad::Loaded);
  EXPECT_TRUE(Bytes(loaded) == Bytes(made))
      << "sample/vsfdata/bledy.vsf differs from the store the builder makes";
  testing_support::ScratchDir dir;
  ASSERT_TRUE(loaded.SaveToFile(dir / "again.vsf"));
  EXPECT_TRUE(testing_support::ReadFile(dir / "again.vsf") == testing_support::ReadFile(file))
      << "written back byte for byte";

  // The categories find what the sample holds for them: one or more faults of each group.
  CurrentStore = &loaded;
  editor::ErrorChecker checker;
  std::vector<bool> all(editor::ErrorCategories().size(), true);
  const int total = checker.Run(all);
  std::map<int, int> found;
  for (size_t i = 0; i < all.size(); ++i)
    if (checker.firstLine[i] >= 0) ++found[editor::ErrorCategories()[i].code];
  for (int code : {1003, 1004, 1112, 2002, 2009, 3000, 3001, 3002, 3003, 3005, 3900, 3902, 4000, 4002, 4006})
    EXPECT_EQ(found.count(code), 1u) << code;
  // The turnout the builder placed from its template is sound: the length check lists nothing.
  EXPECT_EQ(found.count(1110), 0u);
  EXPECT_EQ(total, 16);
  if (::testing::Test::HasFailure() || std::getenv("VARNOLET_SHOW_LINES"))
    for (const auto& l : checker.lines) std::printf("%s\n", l.text.c_str());
  for (size_t i = 0; i + 1 < checker.lines.size(); ++i)
    if (checker.lines[i].id) {
      EXPECT_NE(checker.RecordOfLine(i), nullptr) << checker.lines[i].text;
    }
  CurrentStore = nullptr;
  StoreOriginX = StoreOriginY = 0;
}

// The crossover of the traffic server's sample map lies on the geometry of the template its code
// names: the checker's template check lists none of its halves (once they carried the crossing
// switch's code on 39.45 m of "Rz 500-1:12" and were listed at 448.3 %).
TEST(SampleStores, TheServerMapsTurnoutsFitTheirTemplates) {
  CurrentStoreScope keep;
  BinManager s;
  ASSERT_EQ(s.LoadFromFile(testing_support::SourceDir() / "sample" / "vsfdata" / "a_mapa_ruchu.vsf"), VsfLoad::Loaded);
  CurrentStore = &s;
  editor::ErrorChecker checker;
  checker.RunCode(1110);
  for (const editor::ErrorLine& l : checker.lines)
    if (l.id) ADD_FAILURE() << l.text;
  int halves = 0;
  s.EachCountedSlot([&](VsfRecord* r) { halves += IsTrackSwitch(r) && GetObjectText(r).rfind("zw7_", 0) == 0; });
  EXPECT_EQ(halves, 4);
  StoreOriginX = StoreOriginY = 0;
}
