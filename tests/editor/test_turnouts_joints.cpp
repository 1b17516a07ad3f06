// The turnout commands keep the joints on damaged copies of sample/vsfdata/rozjazdy.vsf: "Napraw
// wszystkie rozjazdy" re-fits the tracks under the joint guard as it repairs the turnouts under it
// (a track whose base link names the wrong record is not moved 100 m off its neighbour), "Napraw
// tylko nazwy krzyżowych" repairs each turnout under the guard and says what it did, and a link
// that names no record is not copied into the branch slot or a new piece.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/Turnouts.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::P;

namespace turnout_joints {
namespace {

const editor::TurnoutRepairHooks kNoHooks{};

const std::string& SampleBytes() {
  static const std::string bytes =
      testing_support::ReadFile(testing_support::SourceDir() / "sample" / "vsfdata" / "rozjazdy.vsf");
  return bytes;
}

// A copy of rozjazdy.vsf with single bytes changed: {offset in the file, value}.
struct ByteChange {
  size_t at;
  uint8_t value;
};
std::string Damaged(const std::vector<ByteChange>& changes) {
  std::string bytes = SampleBytes();
  for (const ByteChange& c : changes) bytes.at(c.at) = char(c.value);
  return bytes;
}

constexpr size_t Byte(int slot, int offset) { return size_t(slot) * store::kSlotBytes + size_t(offset); }

void Load(store::BinManager& s, const std::string& bytes) {
  ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), store::VsfLoad::Loaded);
  store::CurrentStore = &s;
}

// The joints closed before a command, to be measured after it.
std::vector<store::Joint> ClosedJoints(const store::BinManager& s) {
  std::vector<store::Joint> closed;
  for (const store::Joint& j : store::LinkedJoints(s))
    if (j.gap <= store::kTouchUnits) closed.push_back(j);
  return closed;
}

// Each joint closed before that the command opened, described.
std::vector<std::string> Torn(const store::BinManager& s, const std::vector<store::Joint>& closed) {
  std::vector<std::string> torn;
  for (const store::Joint& j : closed)
    if (const std::optional<double> gap = store::JointGap(s, j); gap && *gap > j.gap + store::kJointSlack)
      torn.push_back(store::DescribeJoint(s, j, *gap));
  return torn;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// Slot 21 of the sample is a straight without a base behind a crossing half (slot 19), joined to
// it at its end 1. A changed byte of its base link makes it hang on a record some 100 m away.
const struct {
  const char* what;
  ByteChange change;
} kBaseLinkDamage[] = {
    {"base link names slot 4, a straight 100 m off", {Byte(21, 69), 0x02}},
    {"base link names slot 1, a straight 100 m off", {Byte(21, 68), 0x80}},
    {"base link names slot 2, a turnout 100 m off", {Byte(21, 69), 0x01}},
};

}  // namespace

// "Napraw wszystkie rozjazdy" on the damaged copies: no joint closed before is opened, slot 21
// stays where it was, and the line names it as left unfitted.
TEST(TurnoutJoints, RepairOfAllFitsTracksUnderTheGuard) {
  for (const auto& c : kBaseLinkDamage) {
    SCOPED_TRACE(c.what);
    store::CurrentStoreScope scope;
    store::BinManager s;
    Load(s, Damaged({c.change}));
    const std::vector<store::Joint> closed = ClosedJoints(s);
    const store::StorePoint start = s.SlotAt(21)->End1(), end = s.SlotAt(21)->End2();
    const editor::RepairAllResult result = editor::RepairAllTurnouts(s, kNoHooks);
    EXPECT_EQ(Torn(s, closed), std::vector<std::string>{}) << Joined(Torn(s, closed));
    EXPECT_TRUE(s.SlotAt(21)->End1() == start && s.SlotAt(21)->End2() == end) << "slot 21 moved";
    EXPECT_GE(result.tracksRefused, 1);
    const std::string line = editor::RepairAllResultLine(result);
    EXPECT_NE(line.find("(nr 21)"), std::string::npos) << line;
    EXPECT_NE(line.find("odcinki niedopasowane"), std::string::npos) << line;
  }
}

// "Napraw tylko nazwy krzyżowych" on the sample and on the damaged copies: each turnout repaired
// under the guard (no joint opened), and the result counts the names, the turnouts repaired and
// those left, each left one named with its reason.
TEST(TurnoutJoints, CrossingNameFixRepairsUnderTheGuardAndSaysWhatItDid) {
  struct Case {
    std::string what;
    std::vector<ByteChange> changes;
  };
  std::vector<Case> cases = {{"the sample as it is", {}}};
  for (const auto& c : kBaseLinkDamage) cases.push_back({c.what, {c.change}});
  // Base links of the tracks around the crossing halves and the one-sided double switch.
  for (int slot : {6, 7, 10, 14, 15, 18, 21, 24, 25, 28})
    cases.push_back(
        {"slot " + std::to_string(slot) + " based on slot 4", {{Byte(slot, 69), 0x02}, {Byte(slot, 68), 0}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store::CurrentStoreScope scope;
    store::BinManager s;
    Load(s, Damaged(c.changes));
    const std::vector<store::Joint> closed = ClosedJoints(s);
    const editor::CrossingNamesResult result = editor::FixCrossingNames(s, kNoHooks);
    EXPECT_EQ(Torn(s, closed), std::vector<std::string>{}) << Joined(Torn(s, closed));
    EXPECT_EQ(result.turnouts, 7);
    EXPECT_EQ(result.repaired + int(result.leftOut.size()), result.turnouts);
    EXPECT_LE(result.refused, int(result.leftOut.size()));
    const std::string line = editor::CrossingNamesResultLine(result);
    const std::string counts = std::string("Napraw tylko nazwy krzyżowych: poprawionych nazw: "_cp) +
                               std::to_string(result.namesFixed) +
                               "; naprawione rozjazdy: " + std::to_string(result.repaired);
    EXPECT_EQ(line.rfind(counts, 0), 0u) << line;
    for (size_t i = 0; i < result.leftOut.size() && i < 5; ++i)
      EXPECT_NE(line.find(result.leftOut[i]), std::string::npos) << line;
  }
}

// The same turnout repaired by the name fix and by the repair of all ends alike: a turnout the
// repair of all leaves because a joint would open is left by the name fix too, not torn.
TEST(TurnoutJoints, CrossingNameFixLeavesWhatTheRepairOfAllLeaves) {
  for (const auto& c : kBaseLinkDamage) {
    SCOPED_TRACE(c.what);
    store::CurrentStoreScope scope;
    store::BinManager all, names;
    Load(all, Damaged({c.change}));
    const editor::RepairAllResult a = editor::RepairAllTurnouts(all, kNoHooks);
    Load(names, Damaged({c.change}));
    const std::vector<store::Joint> closed = ClosedJoints(names);
    const editor::CrossingNamesResult n = editor::FixCrossingNames(names, kNoHooks);
    EXPECT_EQ(Torn(names, closed), std::vector<std::string>{});
    if (a.refused > 0) {
      EXPECT_GE(n.refused + int(n.leftOut.size()), 1) << editor::CrossingNamesResultLine(n);
    }
  }
}

// Undamaged compound switches built at the end of a straight on a base, each store built twice:
// the name fix and the repair of all open no joint, and the name fix counts every turnout as
// repaired or left.
TEST(TurnoutJoints, CompoundSwitchesKeepTheirJointsUnderBothCommands) {
  const struct {
    const char* what;
    VsfRecord* (*build)(VsfRecord*);
  } builders[] = {
      {"double switch", [](VsfRecord* sel) { return editor::BuildDoubleSwitch(sel, 0); }},
      {"one-sided double switch", [](VsfRecord* sel) { return editor::BuildOneSidedDoubleSwitch(sel, 1); }},
      {"crossing switch", [](VsfRecord* sel) { return editor::BuildCrossingSwitch(sel); }},
  };
  for (const auto& c : builders) {
    SCOPED_TRACE(c.what);
    for (bool names : {true, false}) {
      store::CurrentStoreScope scope;
      store::BinManager s;
      testing_support::StoreBuilder b(s);
      VsfRecord* axis = b.DirectionLine(P(-10, 0), P(200, 0));
      VsfRecord* sel = b.Parallel(axis, 0, P(0, 0), P(20, 0));
      ASSERT_NE(c.build(sel), nullptr);
      const std::vector<store::Joint> closed = ClosedJoints(s);
      if (names) {
        const editor::CrossingNamesResult r = editor::FixCrossingNames(s, kNoHooks);
        EXPECT_GT(r.turnouts, 1);
        EXPECT_EQ(r.repaired + int(r.leftOut.size()), r.turnouts) << editor::CrossingNamesResultLine(r);
      } else {
        editor::RepairAllTurnouts(s, kNoHooks);
      }
      EXPECT_EQ(Torn(s, closed), std::vector<std::string>{}) << (names ? "name fix" : "repair of all");
    }
  }
}

// Every sample store as it is: the name fix and the repair of all open no joint, and the name fix
// counts every turnout as repaired or left.
TEST(TurnoutJoints, SampleStoresKeepTheirJointsUnderBothCommands) {
  int stores = 0;
  for (const auto& e :
       std::filesystem::directory_iterator(testing_support::SourceDir() / "sample" / "vsfdata")) {
    std::string ext = e.path().extension().string();
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (ext != ".vsf") continue;
    const std::string bytes = testing_support::ReadFile(e.path());
    ++stores;
    for (bool names : {true, false}) {
      SCOPED_TRACE(e.path().filename().string() + (names ? ": name fix" : ": repair of all"));
      store::CurrentStoreScope scope;
      store::BinManager s;
      Load(s, bytes);
      const std::vector<store::Joint> closed = ClosedJoints(s);
      if (names) {
        const editor::CrossingNamesResult r = editor::FixCrossingNames(s, kNoHooks);
        EXPECT_EQ(r.repaired + int(r.leftOut.size()), r.turnouts) << editor::CrossingNamesResultLine(r);
      } else {
        editor::RepairAllTurnouts(s, kNoHooks);
      }
      EXPECT_EQ(Torn(s, closed), std::vector<std::string>{}) << Joined(Torn(s, closed));
    }
  }
  EXPECT_GT(stores, 5);
}

// The repair of all fits the lines on bases as it goes (bledy.vsf: tracks 6 and 7 on a direction
// line far from its turnout), and its line counts and names them, not only the turnouts.
TEST(TurnoutJoints, RepairOfAllNamesTheLinesItFitted) {
  const std::string bytes =
      testing_support::ReadFile(testing_support::SourceDir() / "sample" / "vsfdata" / "bledy.vsf");
  store::CurrentStoreScope scope;
  store::BinManager s;
  Load(s, bytes);
  std::vector<std::string> before;
  for (int n = 0; n < s.SlotCount(); ++n)
    before.emplace_back(reinterpret_cast<const char*>(s.ReadSlotAt(n)), store::kSlotBytes);
  const editor::RepairAllResult result = editor::RepairAllTurnouts(s, kNoHooks);
  const std::string line = editor::RepairAllResultLine(result);
  std::vector<int> moved;  // lines on a base, not turnouts, whose points changed
  for (int n = 1; n < int(before.size()); ++n) {
    const VsfRecord* r = s.ReadSlotAt(n);
    const VsfRecord* was = reinterpret_cast<const VsfRecord*>(before[size_t(n)].data());
    if (r->count < 1 || store::IsTrackSwitch(r) || r->baseLink < 128) continue;
    if (std::memcmp(r->points, was->points, sizeof r->points) != 0) moved.push_back(n);
  }
  ASSERT_FALSE(moved.empty());
  EXPECT_GE(result.tracksFitted, int(moved.size()));
  EXPECT_NE(line.find(std::string("dopasowane do podstaw odcinki torów, dróg, rzek i niwelet: "_cp) +
                      std::to_string(result.tracksFitted)),
            std::string::npos)
      << line;
  for (int n : moved) {
    const std::string named = "nr " + std::to_string(n);
    const size_t at = line.find(std::string("odcinki torów"_cp));
    ASSERT_NE(at, std::string::npos) << line;
    const size_t found = line.find(named, at);
    ASSERT_NE(found, std::string::npos) << n << ": " << line;
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(line[found + named.size()]))) << line;
  }
}

// A rail-profile link of turnout Zw_1 (slot 2) that names slot 48, past the store: the repair
// splits a pre-blade piece off in front of it and fills the branch slot, and copies the link into
// neither; the result names it. The same through the repair of all and the name fix.
TEST(TurnoutJoints, LinkNamingNoRecordIsNotCopied) {
  // Slot 48 lies far past the store's end; slot 31 is the first past it, the slot a piece
  // appended to the store would take.
  for (const int target : {48, 31}) {
    const uint32_t past = uint32_t(target) * store::kSlotBytes;
    std::string bytes = SampleBytes();
    for (int i = 0; i < 4; ++i) bytes.at(Byte(2, 84 + i)) = char((past >> (8 * i)) & 0xFF);
    ASSERT_EQ(bytes.size() / store::kSlotBytes, 31u);
    enum class Command { One, All, Names };
    for (Command command : {Command::One, Command::All, Command::Names}) {
      SCOPED_TRACE("slot " + std::to_string(target) + ", command " + std::to_string(int(command)));
      store::CurrentStoreScope scope;
      store::BinManager s;
      Load(s, bytes);
      const int count = s.SlotCount();
      std::vector<std::string> notes;
      std::string line;
      if (command == Command::One) {
        std::string refusal;
        ASSERT_TRUE(editor::RepairTurnout(s.SlotAt(2), false, kNoHooks, &refusal, &notes)) << refusal;
      } else if (command == Command::All) {
        const editor::RepairAllResult r = editor::RepairAllTurnouts(s, kNoHooks);
        notes = r.linksNotCopied;
        line = editor::RepairAllResultLine(r);
      } else {
        const editor::CrossingNamesResult r = editor::FixCrossingNames(s, kNoHooks);
        notes = r.linksNotCopied;
        line = editor::CrossingNamesResultLine(r);
      }
      ASSERT_GT(s.SlotCount(), count) << "a pre-blade piece is split off";
      const VsfRecord* piece = store::NeighbourAtStart(s.SlotAt(2));
      ASSERT_NE(piece, nullptr);
      const int pieceSlot = store::SlotOf(piece);
      ASSERT_GE(pieceSlot, count) << "a new record";
      EXPECT_EQ(piece->word84, 0u) << "the new piece";
      EXPECT_EQ(s.SlotAt(3)->word84, 0u) << "the branch slot";
      // Only the word that was damaged holds the link.
      for (int n = 1; n < s.SlotCount(); ++n) {
        if (n != 2) {
          EXPECT_NE(s.SlotAt(n)->word84, past) << "slot " << n;
        }
      }
      // Named once for each record it was not copied into.
      ASSERT_EQ(notes.size(), 2u);
      int branch = 0, intoPiece = 0;
      for (const std::string& note : notes) {
        EXPECT_NE(note.find("slot nr " + std::to_string(target) + ","), std::string::npos) << note;
        EXPECT_EQ(note.rfind("rozjazd Zw_1 (nr 2): ", 0), 0u) << note;
        branch += note.find(std::string("do odgałęzienia"_cp)) != std::string::npos;
        intoPiece += note.find(std::string("do odcinka przed iglicami (nr "_cp) + std::to_string(pieceSlot) +
                               ")") != std::string::npos;
        if (!line.empty()) {
          EXPECT_NE(line.find(note), std::string::npos) << line;
        }
      }
      EXPECT_EQ(branch, 1);
      EXPECT_EQ(intoPiece, 1);
    }
  }
}

}  // namespace turnout_joints
