// The slot behind a record: a record owns it only when its count says two slots. A kind that reads
// as two slots on a record of one (a damaged count, or a turnout's second slot standing by itself)
// would otherwise have a mark, a link or a value written into the next record. store::SecondSlot
// (and BranchSlot, BinManager::SecondSlotOf) answer by the count; the slot behind whatever the
// count says (store::UncountedSlotBehind, BinManager::UncountedSlotBehindId, a record's Next()) is
// for the upgrades of files older than counts, which decide the counts by the kinds, and a few
// places that know the count. The program's sources are read for those calls: Next() on a name
// declared as a record (in the source or a program header it includes), and the uncounted calls.
//
// What a text check can see: names as declared, not records carried through `auto` or a function's
// result; a record handed on under a new name is seen where that name is declared.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "SourceScan.h"

namespace secondslot_rule {
namespace {

const std::vector<source_scan::Allowance> kAllowed = {
    {"store/Binman.cpp", "SecondSlot", 1, "the answer by the count itself"},
    {"store/Binman.cpp", "SecondSlotOfId", 1, "the answer by the count itself"},
    {"store/Binman.cpp", "UncountedSlotBehind", 3, "its definition: the store that holds the record is asked"},
    {"store/Binman.cpp", "BinManager::UncountedSlotBehindId", 1, "its definition"},
    {"store/Upgrade06.cpp", "UpgradeFrom6", 1, "a file before counts: the kind says two slots"},
    {"store/Upgrade08.cpp", "UpgradeFrom8", 1, "a file before counts: the kind says two slots"},
    {"store/Upgrade10.cpp", "UpgradeFrom10", 1, "the step that gives records their counts"},
    {"store/Upgrade11.cpp", "UpgradeFrom11", 1, "a file whose counts are not yet counts"},
    {"store/Upgrade12.cpp", "UpgradeFrom12", 1, "the step that makes the old counts flags"},
    {"store/Upgrade16.cpp", "SlotBehind", 1, "the repair that decides an anchor pole's count"},
    {"store/Upgrade16.cpp", "RepairPole", 1, "the repair that decides whose second slot a slot is"},
    {"editor/Addobject.cpp", "AddObjectTool::AddRecord", 1, "a record just allocated with two slots"},
    {"editor/Addobject.cpp", "AddObjectTool::TurnoutRule", 1, "after the count is checked to be two"},
};

// The names a text declares as a record: `VsfRecord* x`, `VsfRecord& x`, `const VsfRecord* x`.
std::set<std::string> RecordNames(const std::string& code) {
  std::set<std::string> names;
  static const std::regex declared(R"(^VsfRecord\s*(?:const\s*)?[&*]+\s*(?:const\s*)?([A-Za-z_]\w*)\s*[;,=)({\[])");
  for (size_t at = code.find("VsfRecord"); at != std::string::npos; at = code.find("VsfRecord", at + 1)) {
    if (at > 0 && source_scan::WordChar(code[at - 1])) continue;
    std::smatch m;
    const std::string window = code.substr(at, 120);
    if (std::regex_search(window, m, declared) && m[1] != "const") names.insert(m[1]);
  }
  return names;
}

std::vector<source_scan::Use> Findings(const std::string& name, const source_scan::Source& source,
                                       const std::function<std::set<std::string>()>& records) {
  std::vector<source_scan::Use> uses;
  const std::string& code = source.Code();
  auto add = [&](size_t at, const std::string& what) {
    const source_scan::Statement* s = source.StatementAt(at);
    uses.push_back({name, source.FunctionAt(at), s ? s->begin : at, source.LineOf(at), what,
                    s ? source.Flat(*s) : std::string()});
  };
  static const std::regex uncounted(R"(\bUncountedSlotBehind(Id)?\s*\()");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), uncounted); it != std::sregex_iterator(); ++it)
    add(size_t(it->position(0)), "the slot behind whatever the count");
  static const std::regex next(R"(([A-Za-z_]\w*)\s*(?:\.|->)\s*Next\s*\(\s*\))");
  std::optional<std::set<std::string>> names;
  for (auto it = std::sregex_iterator(code.begin(), code.end(), next); it != std::sregex_iterator(); ++it) {
    if (!names) names = records();
    if (names->count((*it)[1])) add(size_t(it->position(0)), "Next() of a record");
  }
  return uses;
}

std::vector<source_scan::Use> Planted(const std::string& text) {
  const source_scan::Source source(text);
  return Findings("planted.cpp", source, [&] { return RecordNames(source.Code()); });
}

TEST(SecondSlotRule, TheFinderSeesEachSlotBehindTakenWithoutTheCount) {
  struct Case {
    const char* text;
    size_t found;
  };
  const Case cases[] = {
      {"void F(VsfRecord* r) { r->Next()->flags = r->flags; }", 1},
      {"void F(store::VsfRecord& r) { r.Next()->end1Link = 0; }", 1},
      {"void F(const VsfRecord* shown) { int b = shown\n  ->Next()\n  ->I32At(108); }", 1},
      {"void F(VsfRecord* r) { store::UncountedSlotBehind(r)->flags = 0; }", 1},
      {"void F(BinManager& s, uint32_t id) { s.UncountedSlotBehindId(id)->count = 0; }", 1},
      // The answer by the count, other things' Next(), and text that only names the call.
      {"void F(VsfRecord* r) { if (VsfRecord* s = store::SecondSlot(r)) s->flags = r->flags; }", 0},
      {"void F(SymItem* item) { for (; item; item = item->Next()) {} }", 0},
      {"// r->Next()\nvoid F(VsfRecord* r) { Say(\"r->Next() UncountedSlotBehind(r)\"); }", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Planted(c.text).size(), c.found) << c.text;
}

TEST(SecondSlotRule, TheSlotBehindARecordIsTakenByItsCount) {
  const std::vector<source_scan::SourceFile>& sources = source_scan::ProgramSources();
  std::vector<source_scan::Use> uses;
  for (const source_scan::SourceFile& f : sources) {
    // The declarations themselves.
    if (f.name == "store/Binman.h" || f.name == "store/Binclass.h") continue;
    auto records = [&] { return RecordNames(source_scan::CodeWithIncludedHeaders(f)); };
    for (source_scan::Use& u : Findings(f.name, f.source, records)) uses.push_back(std::move(u));
  }
  EXPECT_GT(sources.size(), 300u);
  const std::vector<std::string> faults = source_scan::Unallowed(uses, kAllowed);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all =
        "The slot behind a record taken whatever its count (take store::SecondSlot or BranchSlot, which "
        "answer by the count; or list the function with its count and reason in "
        "tests/common/test_secondslot_rule.cpp):\n";
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

}  // namespace
}  // namespace secondslot_rule
