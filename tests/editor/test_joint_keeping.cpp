// Every geometry tool keeps the joints that were closed. Each tool is pressed as the user presses
// it: its button or menu item in the editor window, with the window's own checks and nothing of
// the test's around it. A tool either leaves every closed joint closed, or it is refused with a
// message naming the joint and the store as it was (records it made freed again); either way the
// store saves and reloads with the same joints and the same links. The sample stores go through
// every tool the same way, and the checker finds no joint fault a tool made.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "GeometryWindowFixture.h"
#include "editor/Errorcheck.h"
#include "editor/Feditor.h"
#include "editor/Turnouts.h"
#include "platform/Asker.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "store/Storewide.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::Bytes;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// What a row expects: the tool keeps its joints by itself; it would tear one and is refused with
// the store as it was; or, a tool over the whole store, it leaves the one that would tear as it
// was, says so, and does the rest.
enum class Expect { Keeps, Refused, RefusedOne };

// Every link word of every record: (slot, offset inside the record, value).
using LinkWords = std::vector<std::tuple<int, int, uint32_t>>;

LinkWords Links(const store::BinManager& s) {
  LinkWords out;
  s.EachCountedSlot([&](VsfRecord* r) {
    const int slot = int(s.IdOfAddress(r) / store::kSlotBytes);
    store::EachLink(r, [&](VsfRecord* at, int offset, store::LinkRole) {
      out.emplace_back(slot, int(s.IdOfAddress(at) - s.IdOfAddress(r)) + offset, at->U32At(offset));
    });
  });
  return out;
}

// The closed joints of `before` that stand open now, named.
std::vector<std::string> Opened(const store::BinManager& s, const std::vector<store::Joint>& before) {
  std::vector<std::string> out;
  for (const store::Joint& j : before) {
    const std::optional<double> now = store::JointGap(s, j);
    if (j.gap <= store::kTouchUnits && now && *now > j.gap + store::kJointSlack)
      out.push_back(store::DescribeJoint(s, j, *now));
  }
  return out;
}

// End links of line records that name a slot holding no record: what an undo that forgot a record
// it made leaves behind.
std::vector<std::string> DanglingEnds(const store::BinManager& s) {
  std::vector<std::string> out;
  s.EachCountedSlot([&](VsfRecord* r) {
    if (r->Group() < 4 || r->Group() > 7) return;
    store::EachLink(r, [&](VsfRecord* at, int offset, store::LinkRole role) {
      if (role != store::LinkRole::End) return;
      const VsfRecord* target = s.RecordAt(at->U32At(offset));
      if (!target || target->kind == store::kKindFree)
        out.push_back("nr " + std::to_string(s.IdOfAddress(r) / store::kSlotBytes) + " +" + std::to_string(offset));
    });
  });
  return out;
}

// The store saved and read back has the joints and links it had.
void SavesAndReloadsTheSame(const store::BinManager& s, const std::filesystem::path& file) {
  ASSERT_TRUE(s.SaveToFile(file));
  store::CurrentStoreScope keep;
  store::BinManager again;
  ASSERT_EQ(again.LoadFromFile(file), store::VsfLoad::Loaded);
  EXPECT_TRUE(Bytes(again) == Bytes(s)) << "read back byte for byte";
  const std::vector<store::Joint> a = store::LinkedJoints(s), b = store::LinkedJoints(again);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(std::tie(a[i].slotA, a[i].endA, a[i].slotB, a[i].endB), std::tie(b[i].slotA, b[i].endA, b[i].slotB, b[i].endB));
    EXPECT_EQ(a[i].gap, b[i].gap) << store::DescribeJoint(s, a[i], a[i].gap);
  }
  EXPECT_EQ(Links(s), Links(again));
}

class JointHarness : public editor_test::GeometryWindowFixture {
 public:
  JointHarness() : GeometryWindowFixture(400, 300) { plat::RootPath::ClearCache(); }
  ~JointHarness() override { store::RepaintNeeded = false; }
  void Select(VsfRecord* r) { editor->ShowSelection(r); }
  void Menu(const char* name) {
    QAction* a = editor->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  }
  // "Ustaw jako linię kierunkową" on `line`, then the records marked as the run to move.
  void Direction(VsfRecord* line, const std::vector<VsfRecord*>& marked) {
    Select(line);
    editor->BuDirection->click();
    for (VsfRecord* r : marked) store::SetRecordMark(r, 2);
  }
};

struct Press {
  std::function<void()> prepare;  // what the user does before (choosing, measuring)
  std::function<void()> press;    // the tool itself
};

struct ToolRow {
  const char* tool;
  Expect expect;
  std::function<Press(JointHarness&, StoreBuilder&)> build;
};

// straight - arc - straight, a right-angle bend
std::vector<VsfRecord*> Bend(StoreBuilder& b) {
  VsfRecord* a = b.Straight(P(-500, 0), P(-50, 0));
  VsfRecord* arc = b.Arc(P(-50, 0), P(0, 50), M(50), true);
  VsfRecord* c = b.Straight(P(0, 50), P(0, 500));
  b.Chain({a, arc, c});
  return {a, arc, c};
}

// Two compound arcs on an auxiliary curve between two straights.
VsfRecord* CompoundArcs(StoreBuilder& b) {
  VsfRecord* aux = b.Straight(P(100, 20), P(110, 22), 0x7801);
  VsfRecord* A = b.Straight(P(-500, 0), P(0, 0));
  VsfRecord* arc1 = b.Arc(P(0, 0), P(100, 20), M(300), true);
  VsfRecord* arc2 = b.Arc(P(100, 20), P(250, 100), M(400), true);
  VsfRecord* B = b.Straight(P(250, 100), P(600, 300));
  b.Chain({A, arc1, arc2, B});
  arc1->baseLink = arc2->baseLink = store::IdOfRecord(aux);
  return arc1;
}

// A direction line with three straights 4 m off it, joined one after another.
struct DirectionRun {
  VsfRecord *line, *s1, *s2, *s3;
};
DirectionRun Run(StoreBuilder& b) {
  DirectionRun d;
  d.line = b.DirectionLine(P(0, 0), P(200, 0));
  d.s1 = b.Straight(P(0, 4), P(10, 4));
  d.s2 = b.Straight(P(10, 4), P(40, 4));
  d.s3 = b.Straight(P(40, 4), P(80, 4));
  b.Chain({d.s1, d.s2, d.s3});
  return d;
}

const std::vector<ToolRow>& Rows() {
  using H = JointHarness;
  static const std::vector<ToolRow> rows = {
      {"Łuk 190m on a bend", Expect::Keeps,
       [](H& h, StoreBuilder& b) -> Press {
         VsfRecord* arc = Bend(b)[1];
         return {[&h, arc] { h.Select(arc); }, [&h] { h.editor->BuArch190->click(); }};
       }},
      {"Zamiana: prosty <--> łuk, straight between two straights", Expect::Keeps,
       [](H& h, StoreBuilder& b) -> Press {
         VsfRecord* before = b.Straight(P(-100, 0), P(0, 0));
         VsfRecord* mid = b.Straight(P(0, 0), P(100, 0));
         VsfRecord* after = b.Straight(P(100, 0), P(190, 45));
         b.Chain({before, mid, after});
         return {[&h, mid] { h.Select(mid); }, [&h] { h.Menu("mmZamianaprostyluk"); }};
       }},
      {"Zamiana: prosty <--> łuk, arc back to a straight", Expect::Keeps,
       [](H& h, StoreBuilder& b) -> Press {
         VsfRecord* arc = Bend(b)[1];
         return {[&h, arc] { h.Select(arc); }, [&h] { h.editor->BuTrackCVec->click(); }};
       }},
      {"Koszowy #1 on compound arcs", Expect::Keeps,
       [](H& h, StoreBuilder& b) -> Press {
         VsfRecord* arc1 = CompoundArcs(b);
         return {[&h, arc1] { h.Select(arc1); }, [&h] { h.editor->BuKoszowy->click(); }};
       }},
      {"Koszowy #2 on compound arcs", Expect::Refused,
       [](H& h, StoreBuilder& b) -> Press {
         VsfRecord* arc1 = CompoundArcs(b);
         return {[&h, arc1] { h.Select(arc1); }, [&h] { h.editor->BuKoszowy2->click(); }};
       }},
      {"Ustaw nową: a marked run with an unmarked straight beyond", Expect::Refused,
       [](H& h, StoreBuilder& b) -> Press {
         const DirectionRun d = Run(b);
         return {[&h, d] {
                   h.Direction(d.line, {d.s1, d.s2});
                   h.editor->BuDistance->click();
                   h.editor->EditDist->setText("3");
                 },
                 [&h] { h.editor->BuBaseDist->click(); }};
       }},
      {"Ustaw nową: the whole run", Expect::Keeps,
       [](H& h, StoreBuilder& b) -> Press {
         const DirectionRun d = Run(b);
         return {[&h, d] {
                   h.Direction(d.line, {d.s1, d.s2, d.s3});
                   h.editor->BuDistance->click();
                   h.editor->EditDist->setText("3");
                 },
                 [&h] { h.editor->BuBaseDist->click(); }};
       }},
      {"0 od kiernk.: a marked run with an unmarked straight beyond", Expect::Refused,
       [](H& h, StoreBuilder& b) -> Press {
         const DirectionRun d = Run(b);
         return {[&h, d] {
                   h.Direction(d.line, {d.s1, d.s2});
                   h.Select(d.s1);
                 },
                 [&h] { h.editor->Button15->click(); }};
       }},
      {"0 od kiernk.: one straight between two", Expect::Refused,
       [](H& h, StoreBuilder& b) -> Press {
         const DirectionRun d = Run(b);
         return {[&h, d] {
                   h.Direction(d.line, {});
                   h.Select(d.s2);
                 },
                 [&h] { h.editor->Button15->click(); }};
       }},
      {"Dosuń rozjazd punktem 4 with both main ends joined", Expect::Refused,
       [](H& h, StoreBuilder& b) -> Press {
         VsfRecord* t = b.Turnout(6, P(0, 0), 0, false);
         VsfRecord* before = b.Straight(P(-50, 0), P(0, 0));
         VsfRecord* main = b.Straight(store::StorePoint(t->End2()), P(100, 0));
         VsfRecord* after = b.Straight(P(30, 2.5), P(40, 4));
         b.Join(before, 1, t, 0);
         b.Join(t, 1, main, 0);
         b.Join(t, 3, after, 0);
         return {[&h, t] { h.Select(t); }, [&h] { h.Menu("RozjazdDosun41"); }};
       }},
      {"Łuk 190m on an arc turnout", Expect::Refused,
       [](H& h, StoreBuilder& b) -> Press {
         VsfRecord* t = b.Turnout(13, P(0, 0), 0, false);
         EXPECT_EQ(t->kind & 7, 3) << "an arc turnout";
         VsfRecord* before = b.Straight(P(-50, 0), P(0, 0));
         b.Join(before, 1, t, 0);
         return {[&h, t] { h.Select(t); }, [&h] { h.editor->BuArch190->click(); }};
       }},
      {"Napraw rozjazd with a second turnout joined at its end 2", Expect::Refused,
       [](H& h, StoreBuilder& b) -> Press {
         VsfRecord* t1 = b.Turnout(4, P(0, 0), 0, false);
         VsfRecord* t2 = b.Turnout(4, store::StorePoint(t1->End2()), 0, true);
         b.Join(t1, 1, t2, 0);
         return {[&h, t1] { h.Select(t1); }, [&h] { h.Menu("MmoSwitchFix"); }};
       }},
      // The repair splits a pre-blade piece off in front of the turnout before it finds the joint
      // at its end 2 would open: the undone repair frees that piece again.
      {"Napraw wszystkie rozjazdy: a turnout that splits off its pre-blade piece", Expect::RefusedOne,
       [](H& h, StoreBuilder& b) -> Press {
         VsfRecord* lead = b.Straight(P(-50, 0), P(0, 0));
         VsfRecord* t1 = b.Turnout(4, P(0, 0), 0, false);
         VsfRecord* t2 = b.Turnout(4, store::StorePoint(t1->End2()), 0, true);
         b.Join(lead, 1, t1, 0);
         b.Join(t1, 1, t2, 0);
         // Only the first splits: the second is of the form without the piece.
         store::BranchSlot(t1)->word108 = uint32_t(-34000);
         store::BranchSlot(t2)->word108 = uint32_t(-31746);
         return {[] {}, [&h] { h.Menu("MmoSwitchFixAll"); }};
       }},
  };
  return rows;
}

}  // namespace

TEST_F(JointHarness, EveryToolPressedAsTheUserDoesKeepsClosedJointsOrIsRefused) {
  for (const ToolRow& row : Rows()) {
    SCOPED_TRACE(row.tool);
    editor->Store.Clear();
    editor->ShowSelection(nullptr);
    editor->Paint.DirectionLine = nullptr;
    editor->DirectionPathRecord = nullptr;
    store::CurrentStore = &editor->Store;
    StoreBuilder b(editor->Store);
    const Press p = row.build(*this, b);
    p.prepare();
    const std::string before = Bytes(editor->Store);
    const std::vector<store::Joint> joints = store::LinkedJoints(editor->Store);
    const size_t asked = asker.Questions().size();

    p.press();
    store::CurrentStore = &editor->Store;
    const std::vector<std::string> opened = Opened(editor->Store, joints);
    EXPECT_TRUE(opened.empty()) << opened.front();
    EXPECT_TRUE(DanglingEnds(editor->Store).empty()) << DanglingEnds(editor->Store).front();
    const size_t told = asker.Questions().size() - asked;
    switch (row.expect) {
      case Expect::Keeps:
        EXPECT_EQ(told, 0u) << asker.Questions().back().text;
        EXPECT_NE(Bytes(editor->Store), before) << "the tool did its work";
        break;
      case Expect::Refused:
        EXPECT_EQ(told, 1u) << "refused with a message";
        if (told) {
          EXPECT_NE(asker.Questions().back().text.find("nr "), std::string::npos) << "naming the joint";
        }
        EXPECT_TRUE(Bytes(editor->Store) == before) << "a refused tool stores nothing";
        break;
      case Expect::RefusedOne:
        EXPECT_EQ(told, 1u) << "the turnout left as it was is reported";
        if (told) {
          EXPECT_NE(asker.Questions().back().text.find("nr "), std::string::npos);
        }
        EXPECT_EQ(editor->Store.SlotCount() * store::kSlotBytes, int(before.size()))
            << "nothing the undone repair made stays";
        break;
    }
    SavesAndReloadsTheSame(editor->Store, dir / "kept.vsf");
  }
}

// Every sample store through every tool: each record a tool applies to is selected and the tool
// pressed, on the store as it was opened; no closed joint opens, nothing made by an undone edit
// stays, and the checker's joint check lists nothing it did not list before.
TEST_F(JointHarness, SampleStoresKeepTheirJointsUnderEveryTool) {
  struct Tool {
    const char* name;
    bool (*appliesTo)(const VsfRecord*);
    std::function<void(JointHarness&, VsfRecord*)> press;
  };
  auto arc = [](const VsfRecord* r) {
    return store::IsTrack(r) && !store::IsTrackSwitch(r) && ((r->kind & 7) == 2 || (r->kind & 7) == 3);
  };
  auto line = [](const VsfRecord* r) {
    return store::IsTrack(r) && !store::IsTrackSwitch(r) && (r->kind & 7) >= 1 && (r->kind & 7) <= 3;
  };
  auto turnout = [](const VsfRecord* r) { return store::IsTrackSwitch(r) && store::BranchSlot(r) != nullptr; };
  auto straight = [](const VsfRecord* r) { return store::IsTrack(r) && store::IsStraightSegment(r) && !store::IsTrackSwitch(r); };
  const std::vector<Tool> tools = {
      {"Łuk 190m", arc, [](JointHarness& h, VsfRecord* r) { h.Select(r), h.editor->BuArch190->click(); }},
      {"Zamiana: prosty <--> łuk", line, [](JointHarness& h, VsfRecord* r) { h.Select(r), h.editor->BuTrackCVec->click(); }},
      {"Koszowy", arc, [](JointHarness& h, VsfRecord* r) { h.Select(r), h.editor->BuKoszowy->click(); }},
      {"Koszowy #2", arc, [](JointHarness& h, VsfRecord* r) { h.Select(r), h.editor->BuKoszowy2->click(); }},
      {"Napraw", line, [](JointHarness& h, VsfRecord* r) { h.Select(r), h.editor->BuObjectFix->click(); }},
      {"Napraw rozjazd", turnout, [](JointHarness& h, VsfRecord* r) { h.Select(r), h.Menu("MmoSwitchFix"); }},
      {"Dosuń rozjazd punktem 4", turnout, [](JointHarness& h, VsfRecord* r) { h.Select(r), h.Menu("RozjazdDosun41"); }},
      {"Napraw wszystkie rozjazdy", nullptr, [](JointHarness& h, VsfRecord*) { h.Menu("MmoSwitchFixAll"); }},
      {"0 od kiernk.", straight,
       [](JointHarness& h, VsfRecord* r) {
         VsfRecord* direction = nullptr;
         h.editor->Store.EachCountedSlot([&](VsfRecord* d) {
           if (!direction && d->Layer() == 0x70 && store::HasCurveGeometry(d)) direction = d;
         });
         if (!direction) return;
         h.Direction(direction, {});
         h.Select(r);
         h.editor->Button15->click();
       }},
  };
  std::filesystem::create_directories(dir / "vsfdata");
  int presses = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing_support::SourceDir() / "sample" / "vsfdata")) {
    if (entry.path().extension() != ".vsf") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::filesystem::copy_file(entry.path(), dir / "vsfdata" / name, std::filesystem::copy_options::overwrite_existing);
    for (const Tool& tool : tools) {
      SCOPED_TRACE(tool.name);
      ASSERT_TRUE(editor->OpenScenery(name));
      store::CurrentStore = &editor->Store;
      std::vector<int> targets;
      editor->Store.EachCountedSlot([&](VsfRecord* r) {
        if (tool.appliesTo ? tool.appliesTo(r) : targets.empty()) targets.push_back(store::SlotOf(r));
      });
      for (int slot : targets) {
        ASSERT_TRUE(editor->OpenScenery(name));
        store::CurrentStore = &editor->Store;
        editor::ErrorChecker before;
        before.RunCode(1001);
        const std::vector<store::Joint> joints = store::LinkedJoints(editor->Store);
        VsfRecord* r = editor->Store.SlotAt(slot);
        tool.press(*this, r);
        ++presses;
        store::CurrentStore = &editor->Store;
        const std::vector<std::string> opened = Opened(editor->Store, joints);
        EXPECT_TRUE(opened.empty()) << "slot " << slot << ": " << opened.front();
        EXPECT_TRUE(DanglingEnds(editor->Store).empty()) << "slot " << slot;
        editor::ErrorChecker after;
        after.RunCode(1001);
        std::set<std::string> known;
        for (const editor::ErrorLine& l : before.lines) known.insert(l.text);
        for (const editor::ErrorLine& l : after.lines)
          if (l.id) {
            EXPECT_TRUE(known.count(l.text)) << "slot " << slot << ": " << l.text;
          }
      }
    }
  }
  EXPECT_GT(presses, 50);
}

// "Napraw wszystkie rozjazdy" repairs turnout after turnout: one whose repair would open the joint
// to the turnout that follows it stays as it was, and the repair of all names that joint.
TEST(JointKeeping, RepairOfAllTurnoutsLeavesATearingOneAsItWas) {
  store::CurrentStoreScope keep;
  store::BinManager s;
  store::CurrentStore = &s;
  StoreBuilder b(s);
  VsfRecord* t1 = b.Turnout(4, P(0, 0), 0, false);
  VsfRecord* t2 = b.Turnout(4, store::StorePoint(t1->End2()), 0, true);
  b.Join(t1, 1, t2, 0);
  const std::vector<store::Joint> joints = store::LinkedJoints(s);

  const editor::RepairAllResult result = editor::RepairAllTurnouts(s, {});
  EXPECT_GE(result.refused, 1);
  EXPECT_NE(result.firstRefusal.find("nr "), std::string::npos) << result.firstRefusal;
  EXPECT_TRUE(Opened(s, joints).empty());
}
