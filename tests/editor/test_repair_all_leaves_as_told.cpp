// "Napraw wszystkie rozjazdy" on damaged sample stores: a turnout it names as left out is left byte
// for byte (naming it reads its text, and a stale text link is not dropped for the reading), a
// result of nothing changed changes no byte (a record's mark it clears without counting the record
// goes back), and a mark cleared on one record never lands on the record behind it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor/Turnouts.h"
#include "store/Binman.h"
#include "support/DamagedSamples.h"

namespace {

struct Edit {
  size_t at;
  std::vector<uint8_t> bytes;  // none: the file cut at `at`
};

struct Case {
  const char* file;
  std::vector<Edit> edits;
  int repairs;  // turnouts repaired (whole ones, whatever the damage around them)
  int marked;   // a record holding a mark of its own, which stays (0: none)
};

TEST(RepairAllTurnouts, LeavesWhatItNamesLeftOutAndChangesNothingWhereItSaysSo) {
  const Case cases[] = {
      // A turnout's word 108 names a slot that holds no text: it is left out for its branch slot.
      {"eksport.vsf", {{11 * 128 + 108, {0x00, 0x07, 0x00, 0x00}}}, 0, 0},
      // A record held with a mark of its own (byte 1 = 0x49), the store cut, a name link cleared;
      // behind it a turnout's second slot standing by itself (count 0), whose mark the passes
      // clear: clearing it once wrote into the whole turnout behind, which then lost its mark and
      // was never repaired.
      {"tramwaj.vsf",
       {{2016, {}}, {13 * 128 + 5, {73}}, {2 * 128, {0x00, 0x49, 0x49, 0x49}}, {14 * 128 + 4, {0, 0, 0, 0}}},
       1,
       2},
      // A record with a mark (byte 1 = 2) behind a record whose kind reads as two slots, whose mark
      // the passes clear.
      {"ruch.vsf",
       {{10 * 128, {0x7F, 0x02, 0xA0, 0xE4}}, {4 * 128, {0x00, 0x00, 0x00, 0xE3}}, {8 * 128, {0, 0, 0, 0}}, {128, {0}}},
       2,
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes;
    for (const testing_support::StoreFile& f : testing_support::SampleStoreFiles())
      if (f.name == c.file) bytes = f.bytes;
    ASSERT_FALSE(bytes.empty());
    for (const Edit& e : c.edits) {
      if (e.bytes.empty()) {
        bytes.resize(e.at);
        continue;
      }
      for (size_t k = 0; k < e.bytes.size() && e.at + k < bytes.size(); ++k) bytes[e.at + k] = char(e.bytes[k]);
    }
    store::CurrentStoreScope scope;
    store::BinManager s;
    store::CurrentStore = &s;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), store::VsfLoad::Loaded);
    const std::map<int, std::string> before = testing_support::StoreRecords(s);
    const editor::RepairAllResult r = editor::RepairAllTurnouts(s, editor::TurnoutRepairHooks{});
    const std::string line = editor::RepairAllResultLine(r);
    const std::map<int, std::string> after = testing_support::StoreRecords(s);
    // Each turnout named as left out: as it was.
    for (const std::string& left : r.leftOut) {
      const size_t at = left.find("(nr ");
      ASSERT_NE(at, std::string::npos) << left;
      const int n = std::stoi(left.substr(at + 4));
      ASSERT_TRUE(before.count(n) && after.count(n)) << left;
      EXPECT_TRUE(before.at(n) == after.at(n)) << "written: " << left;
    }
    EXPECT_EQ(r.repaired, c.repairs) << line;
    if (c.marked) {
      ASSERT_TRUE(before.count(c.marked) && after.count(c.marked));
      EXPECT_EQ(after.at(c.marked)[1], before.at(c.marked)[1]) << "the mark of record nr " << c.marked << ": " << line;
    }
    const bool nothing = r.repaired == 0 && r.deferred == 0 && r.tracksFitted == 0 && r.branchBases == 0 &&
                         r.tracksDeferred == 0;
    if (nothing) {
      for (const auto& [n, b] : after)
        EXPECT_TRUE(before.count(n) && before.at(n) == b) << "record nr " << n << ": " << line;
    }
  }
}

}  // namespace
