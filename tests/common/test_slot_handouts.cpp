// One place hands out slots: the store's Allocate, which never gives a new record a slot that a
// damaged link of the loaded file still names (store/Binman.cpp). The other ways a slot comes into
// use are the store's calls below: the free slot behind a record taken in place, a slot written
// behind the counted ones and taken into the count, an appended store copied in, and the slot count
// taken back by an undo. Outside the store each is allowed only where the list names its place and
// says why no slot a link names is handed out there.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "SourceScan.h"

namespace slot_handouts {
namespace {

const std::vector<source_scan::Allowance> kAllowed = {
    {"store/Joints.cpp", "JointGuard::Restore", 2,
     "puts back the slots of its snapshot and takes the count back: only slots the store had before"},
    {"store/Joints.cpp", "LocalJointGuard::Restore", 2,
     "puts back the slots its log kept and takes the count back: only slots the store had before"},
    {"editor/Edfiles.cpp", "PutBack", 2,
     "puts back the slots a failed save wrote and takes the count back: only slots the store had before"},
    {"editor/Switchcare.cpp", "StoreUndo::Restore", 1, "takes the slot count back after the records made are freed"},
    {"editor/Cellops.cpp", "WholeStoreEdit::ClearSlots", 1, "frees slots; the hints only start the next search over"},
    {"editor/Catenary.cpp", "DoublePole", 2,
     "takes the free slot behind a pole through TakeSlotBehind, which refuses a slot a link names"},
    {"convert/Fexport.cpp", "TFExport::BuExportSCNv2Click", 1,
     "copies a store into a store of its own made for the export; nothing there is named by a damaged link"},
};

// The calls that bring a slot into use or change the count besides Allocate.
std::vector<std::pair<size_t, std::string>> Findings(const std::string& code) {
  static const std::regex call(R"((^|[^\w])(ResetHints|TakeSlotBehind|CopyShiftedFrom|TakeBackSlots)\s*\()");
  std::vector<std::pair<size_t, std::string>> out;
  for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it)
    out.emplace_back(size_t(it->position(2)), std::string((*it)[2]));
  return out;
}

TEST(SlotHandouts, TheFinderSeesEachCall) {
  EXPECT_EQ(Findings("s.ResetHints();").size(), 1u);
  EXPECT_EQ(Findings("store_->TakeBackSlots(n);").size(), 1u);
  EXPECT_EQ(Findings("x.TakeSlotBehind (r)").size(), 1u);
  EXPECT_EQ(Findings("shifted.CopyShiftedFrom(*o);").size(), 1u);
  EXPECT_EQ(Findings("MyResetHints();").size(), 0u);
}

TEST(SlotHandouts, OnlyTheStoreHandsOutSlots) {
  std::vector<source_scan::Use> uses;
  size_t scanned = 0;
  for (const source_scan::SourceFile& f : source_scan::ProgramSources()) {
    ++scanned;
    // The store itself: Allocate and the calls it is made of.
    if (f.name == "store/Binman.cpp" || f.name == "store/Binman.h") continue;
    const source_scan::Source& source = f.source;
    for (const auto& [at, what] : Findings(source.Code())) {
      const source_scan::Statement* s = source.StatementAt(at);
      uses.push_back({f.name, source.FunctionAt(at), s ? s->begin : at, source.LineOf(at), what,
                      s ? source.Flat(*s, true) : std::string()});
    }
  }
  EXPECT_GT(scanned, 300u);
  const std::vector<std::string> faults = source_scan::Unallowed(uses, kAllowed);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all =
        "Slots brought into use outside the store's Allocate (use Allocate or TakeSlotBehind, or list the "
        "function with its count and reason in tests/common/test_slot_handouts.cpp):\n";
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

}  // namespace
}  // namespace slot_handouts
