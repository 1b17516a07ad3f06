// Adding objects without the window: the add tool on stores built for each case, the pole chooser's
// new poles, and every row over damaged stores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/Addobject.h"
#include "editor/Poleadd.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"

using editor::AddObjectTool;
using editor::AddSide;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Runs the tool on a private store with the option words zeroed, so an option counts only where a
// test sets it. The hooks take the window's place: questions are logged by caption and answered
// with answer_, the others are counted. Option words and current store are shared by the whole
// process, so the destructor puts both back.
class AddObject : public ::testing::Test {
 protected:
  AddObject() : build_(store_) {
    std::copy(std::begin(store::OptionWords), std::end(store::OptionWords), std::begin(options_));
    std::fill(std::begin(store::OptionWords), std::end(store::OptionWords), 0u);
    tool_.hooks.askOkCancel = [this](std::string_view, std::string_view caption) {
      asked_.push_back(std::string(caption));
      return answer_;
    };
    tool_.hooks.switchFix = [this] { ++switchFixes_; };
    tool_.hooks.relinkCrossSections = [this] { ++relinks_; };
    tool_.hooks.repaint = [this] { ++repaints_; };
  }
  ~AddObject() override {
    std::copy(std::begin(options_), std::end(options_), std::begin(store::OptionWords));
    store::CurrentStore = saved_;
  }
  uint32_t Id(const VsfRecord* r) const { return store::IdOfRecord(r); }

  // Has to stay ahead of store_: members are initialised in declaration order, so the pointer is
  // read before this test's store is constructed.
  store::BinManager* saved_ = store::CurrentStore;
  store::BinManager store_;
  StoreBuilder build_;
  AddObjectTool tool_;
  uint32_t options_[4] = {};
  std::vector<std::string> asked_;
  bool answer_ = true;
  int switchFixes_ = 0, relinks_ = 0, repaints_ = 0;
};

// Rows 0, 1 and 2 give groups 4, 5 and 6. With no selection to build on, the segment runs from the
// view centre, x 1000 m to 1100 m at y 2000 m.
TEST_F(AddObject, NothingSelectedGivesAHundredMetresEastOfTheViewCentre) {
  struct Case {
    int row;
    uint16_t width;
  } cases[] = {{0, 1435}, {1, 6500}, {2, 6500}};
  for (const Case& c : cases) {
    tool_.row = c.row;
    // Add leaves the new segment selected, so without this reset the second row would start from
    // the first row's segment.
    tool_.selected = nullptr;
    tool_.viewCentreX = M(1000);
    tool_.viewCentreY = M(2000);
    VsfRecord* r = tool_.Add();
    ASSERT_NE(r, nullptr) << c.row;
    EXPECT_EQ(r->Group(), 4 + c.row);
    EXPECT_EQ(r->End1(), P(1000, 2000));
    EXPECT_EQ(r->End2(), P(1100, 2000));
    EXPECT_EQ(r->width1, c.width);
    EXPECT_EQ(r->width2, c.width);
    EXPECT_EQ(r->length, M(100));
    EXPECT_EQ(tool_.selected, r);  // the new segment becomes the selection
  }
  EXPECT_EQ(repaints_, 3);
}

TEST_F(AddObject, AtP2TheChainGrowsFromTheLastSegment) {
  VsfRecord* a = build_.Straight(P(0, 0), P(50, 0));
  tool_.row = 0;
  tool_.selected = a;
  tool_.side = AddSide::P2;
  VsfRecord* b = tool_.Add();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->End1(), a->End2());
  EXPECT_EQ(b->End2(), P(100, 0));
  EXPECT_EQ(b->length, a->length);
  EXPECT_EQ(a->end2Link, Id(b));
  // A link word is the target's id, with the lowest bit telling which of its ends is meant: clear
  // for End1, as in a's link to b, set for End2, as here.
  EXPECT_EQ(b->end1Link, Id(a) | 1);
  VsfRecord* c = tool_.Add();  // the same press again continues from b
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->End1(), P(100, 0));
  EXPECT_EQ(c->End2(), P(150, 0));
  EXPECT_EQ(b->end2Link, Id(c));
  EXPECT_EQ(tool_.side, AddSide::P2);
}

// The segments meet with their End1, so neither link has its low bit set. The free end is b's
// End2, which is why the side has to turn to P2: a further press then goes on outwards and not
// back at the joint.
TEST_F(AddObject, AtP1TheSegmentRunsBackwardsAndTheSideTurnsToP2) {
  VsfRecord* a = build_.Straight(P(0, 0), P(50, 0));
  tool_.row = 0;
  tool_.selected = a;
  tool_.side = AddSide::P1;
  VsfRecord* b = tool_.Add();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->End1(), P(0, 0));
  EXPECT_EQ(b->End2(), P(-50, 0));
  EXPECT_EQ(a->end1Link, Id(b));
  EXPECT_EQ(b->end1Link, Id(a));
  EXPECT_EQ(tool_.side, AddSide::P2);
}

// The cases differ only in the length of the selected track, 3 m or 50 m, and the type code
// follows from it. The code is kept in the second slot, so it is read through Next().
TEST_F(AddObject, ATurnoutHasTwoSlotsItsTypeCodeAndIsRepaired) {
  struct Case {
    double metres;
    int32_t code;
  } cases[] = {{3.0, -27138}, {50.0, -33230}};
  for (const Case& c : cases) {
    VsfRecord* a = build_.Straight(P(0, 0), P(c.metres, 0));
    tool_.row = 0;
    tool_.selected = a;
    tool_.side = AddSide::P2;
    tool_.newSwitch = true;
    VsfRecord* t = tool_.Add();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(t->LowKind(), 0x11);
    EXPECT_EQ(t->Next()->LowKind(), 0x1A);
    EXPECT_EQ(t->Next()->I32At(108), c.code);
    EXPECT_FALSE(tool_.newSwitch);  // unticked after every add
  }
  EXPECT_EQ(switchFixes_, 2);
}

// The entry is in metres and the record keeps millimetres: 12345.6 becomes 12345600. A whole
// number of hectometres sets the low type bits: 12400 is 124, even, giving 2; 12500 is 125, odd,
// giving 3. The other chainage gives 0 and sets bit 0x20. Its post text splits into kilometres to
// one decimal and the metres left over, 12.3+45.6.
TEST_F(AddObject, CrossSectionsByChainage) {
  std::vector<VsfRecord*> g = build_.GradeLine({P(0, 0), P(1000, 0)}, 12000000);
  struct Case {
    const char* id;
    bool postText;
    int typeBits;
    bool half;
    std::string text;
  } cases[] = {
      {"12345.6", true, 0, true, std::string("słup=12.3+45.6"_cp)},
      {"12345.6", false, 0, true, ""},
      {"12400", false, 2, false, ""},  // an even hectometre count
      {"12500", false, 3, false, ""},  // an odd one
  };
  for (const Case& c : cases) {
    store::SetOptionValue(store::OptionCode(1, 0, 1), c.postText);
    tool_.row = 5;
    tool_.selected = g[0];
    tool_.editId = c.id;
    VsfRecord* s = tool_.Add();
    ASSERT_NE(s, nullptr) << c.id;
    EXPECT_EQ(s->Layer(), 0x72);
    EXPECT_EQ(s->kind & 3, c.typeBits) << c.id;
    EXPECT_EQ((s->kind & 0x20) != 0, c.half) << c.id;
    // The shown text leads with the chainage; the post text follows it.
    const std::string shown = store::GetObjectText(s);
    if (c.text.empty()) {
      EXPECT_EQ(shown.find("słup"_cp), std::string::npos) << shown;
    } else {
      EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
    }
    EXPECT_EQ(s->value, int32_t(std::lround(std::stod(c.id) * 1000)));
    EXPECT_EQ(s->nameLink, Id(g[0]));
    // 20 m to each side of the gradeline, across it.
    EXPECT_NEAR(s->End1().x, s->Control2().x, 2);
    EXPECT_NEAR(std::abs(s->End1().y - s->Control2().y), M(20), 2);
  }
  // A chainage that is no number of its range adds nothing and says why; empty takes the
  // gradeline's own.
  const int used = store_.SlotCount();
  // Among these are a letter O in place of a zero, a number beyond the field's range and trailing
  // characters. The unchanged slot count below shows that a bad entry is refused before a slot is
  // taken.
  for (const char* junk : {"abc", "1e999", "nan", "6O", "3000000", "12,4x"}) {
    tool_.selected = g[0];
    tool_.editId = junk;
    EXPECT_EQ(tool_.Add(), nullptr) << junk;
    EXPECT_EQ(tool_.refusal, NumberFieldRefusal(AddObjectTool::ChainageField())) << junk;
    EXPECT_EQ(tool_.editId, junk);
  }
  EXPECT_EQ(store_.SlotCount(), used);
  tool_.selected = g[0];
  tool_.editId = "";
  VsfRecord* fromLine = tool_.Add();
  ASSERT_NE(fromLine, nullptr);
  EXPECT_EQ(fromLine->value, 12000000);
  EXPECT_TRUE(tool_.refusal.empty());
  // On a straight the next chainage steps to the next hectometre.
  tool_.editId = "12420";
  ASSERT_NE(tool_.Add(), nullptr);
  EXPECT_EQ(tool_.editId, "12500");
}

// The selected cross section belongs to no gradeline, and Add gives up after it has taken the slot
// at the old SlotCount. Giving it back means kind and count of 0, as the slot itself stays in the
// store. The view is still repainted once.
TEST_F(AddObject, ACrossSectionWithNowhereToStandIsGivenBackAndTheSelectionKept) {
  VsfRecord* loose = store_.Allocate(0x7200, 1, false);
  const int used = store_.SlotCount();
  tool_.row = 5;
  tool_.selected = loose;
  tool_.editId = "100";
  EXPECT_EQ(tool_.Add(), nullptr);
  EXPECT_EQ(tool_.selected, loose);
  ASSERT_NE(store_.SlotAt(used), nullptr);
  EXPECT_EQ(store_.SlotAt(used)->kind, 0);  // the slot the press took is free again
  EXPECT_EQ(store_.SlotAt(used)->count, 0);
  EXPECT_EQ(repaints_, 1);
}

// The question comes from a radius of 4000 m inclusive; 3999 m goes straight through. With answer_
// false the first case also shows that a refusal yields no record.
TEST_F(AddObject, CurveParametersAskFromFourKilometres) {
  for (int32_t metres : {4000, 3999}) {
    VsfRecord* arc = build_.Arc(P(0, 0), P(200, 20), M(metres), true);
    asked_.clear();
    answer_ = false;
    tool_.row = 13;
    tool_.selected = arc;
    VsfRecord* r = tool_.Add();
    if (metres == 4000) {
      EXPECT_EQ(asked_.size(), 1u);
      EXPECT_EQ(r, nullptr);  // Cancel adds nothing
    } else {
      EXPECT_TRUE(asked_.empty());
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->Layer(), 0x74);
      // The two records name each other, the arc through baseLink and the parameters through
      // nameLink, so a change to one word needs the other changed too.
      EXPECT_EQ(arc->baseLink, Id(r));
      EXPECT_EQ(r->nameLink, Id(arc));
      EXPECT_EQ(r->word116, 1500u);
    }
  }
}

// The offset at 80 is in millimetres: half of the 7000 mm road is 3500, plus 1000 gives 4500. With
// no template selected the name is s and the slot number.
TEST_F(AddObject, ASignalAtARoadStandsHalfTheWidthAndAMetreAside) {
  VsfRecord* road = build_.Straight(P(0, 0), P(100, 0), 0x5001);
  road->width1 = 7000;
  road->width2 = 7000;
  tool_.row = 6;
  tool_.selected = road;
  int properties = 0;
  tool_.hooks.openProperties = [&] { ++properties; };
  VsfRecord* s = tool_.Add();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Layer(), 0x95);
  EXPECT_EQ(s->U16At(80), 3500 + 1000);
  EXPECT_EQ(store::GetObjectText(s), "s" + std::to_string(store::SlotOf(s)));
  EXPECT_EQ(s->nameLink, Id(road));
  EXPECT_EQ(tool_.selectedPoint, s);
  EXPECT_EQ(properties, 1);
}

// The area's text gives a prefix after the equals sign. It replaces what stands before # in the
// template's text, so A# becomes ST#. A text that begins with # is taken as it is, and one without
// # falls back to s and the slot number.
TEST_F(AddObject, ASignalAfterATemplateTakesItsNameFromANamingArea) {
  VsfRecord* track = build_.Straight(P(0, 0), P(100, 0));
  VsfRecord* area = store_.Allocate(0xA700, 1, false);
  area->points[1] = P(40, 10);
  area->SetF32At(100, 50.0f);  // half side in metres
  store::SetObjectText(area, "Stacja=ST");
  struct Case {
    const char* templateText;
    std::string name;  // "" : "s" and the slot
  } cases[] = {{"#A1", "#A1"}, {"A#", "ST#"}, {"A1", ""}};
  for (const Case& c : cases) {
    VsfRecord* t = store_.Allocate(0x9003, 1, false);
    t->SetU16At(80, 3100);
    store::SetObjectText(t, c.templateText);
    tool_.row = 6;
    tool_.selected = track;
    // Add makes the new signal the selected point, so the template has to be put back for each
    // case.
    tool_.selectedPoint = t;
    VsfRecord* s = tool_.Add();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind & 7, 3);  // the template's signal type
    EXPECT_EQ(s->U16At(80), 3100);
    EXPECT_EQ(store::GetObjectText(s), c.name.empty() ? "s" + std::to_string(store::SlotOf(s)) : c.name)
        << c.templateText;
  }
  // Outside the area no name is found.
  area->SetF32At(100, 1.0f);
  // With a half side of 1 m the area no longer reaches the signal, so the text that gave ST#
  // before now gives the fallback name.
  VsfRecord* t = store_.Allocate(0x9003, 1, false);
  store::SetObjectText(t, "A#");
  tool_.selected = track;
  tool_.selectedPoint = t;
  VsfRecord* s = tool_.Add();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(store::GetObjectText(s), "s" + std::to_string(store::SlotOf(s)));
}

// The expected place is End1 plus 0.83375 times the sum of the two vectors from End1 to the ends
// of the main and the branch track. If both ends lay 30 m east, that would be 0.83375 * 60 =
// 50.025 m.
TEST_F(AddObject, AFoulingPointAtATurnout) {
  VsfRecord* t = build_.Turnout(5, P(0, 0), 0, true);
  VsfRecord* b = store::BranchSlot(t);
  ASSERT_NE(b, nullptr);
  tool_.row = 16;
  tool_.selected = t;
  VsfRecord* f = tool_.Add();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Layer(), 0xA5);
  EXPECT_FLOAT_EQ(f->F32At(104), 3.75f);
  const double k = 0.83375;
  const double x =
      t->End1().x + k * ((double(t->End2().x) - t->End1().x) + (double(b->End2().x) - t->End1().x));
  const double y =
      t->End1().y + k * ((double(t->End2().y) - t->End1().y) + (double(b->End2().y) - t->End1().y));
  // The place is re-derived from the track afterwards; it stays within a few centimetres.
  EXPECT_NEAR(f->Control1().x, x, M(0.5));
  EXPECT_NEAR(f->Control1().y, y, M(0.5));
  EXPECT_EQ(f->I32At(28), 1);
}

// Row -1 means that no row is chosen, so the kind comes from the selected pole. Ids have their
// lowest bit clear, so Id(b) + 1 is the same link as Id(b) | 1.
TEST_F(AddObject, APoleAfterATemplateContinuesTheRow) {
  VsfRecord* track = build_.Straight(P(0, 0), P(200, 0));
  VsfRecord* a = store_.Allocate(0x8000, 1, false);
  VsfRecord* b = store_.Allocate(0x8000, 1, false);
  a->points[1] = P(10, 0);
  b->points[1] = P(60, 0);
  a->end2Link = Id(b);
  b->end1Link = Id(a) | 1;
  tool_.row = -1;
  tool_.selected = track;
  tool_.selectedPoint = b;
  VsfRecord* c = tool_.Add();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Group(), 8);
  EXPECT_EQ(b->end2Link, Id(c));
  EXPECT_EQ(c->end1Link, Id(b) + 1);
  EXPECT_EQ(tool_.selectedPoint, c);
}

// These refusals come before a slot is taken and before a repaint, unlike the cross section that
// finds no place to stand.
TEST_F(AddObject, RowsThatNeedASelectionAddNothingWithout) {
  const int used = store_.SlotCount();
  for (int row : {5, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18}) {
    tool_.row = row;
    tool_.selected = nullptr;
    EXPECT_EQ(tool_.Add(), nullptr) << row;
  }
  tool_.row = -1;
  EXPECT_EQ(tool_.Add(), nullptr);  // no row and no point object
  EXPECT_EQ(store_.SlotCount(), used);
  EXPECT_EQ(repaints_, 0);
}

// A null result is no refusal here: Add hands the work to the two hooks, and AddPole makes the
// pole for the chooser, so the store must not have grown.
TEST_F(AddObject, ThePoleRowOpensTheChooser) {
  VsfRecord* track = build_.Straight(P(0, 0), P(200, 0));
  int opened = 0, layer = 0;
  tool_.hooks.openPoleChooser = [&] { ++opened; };
  tool_.hooks.chooseTractionLayer = [&] { ++layer; };
  tool_.row = editor::kRowPole;
  tool_.selected = track;
  const int used = store_.SlotCount();
  EXPECT_EQ(tool_.Add(), nullptr);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(layer, 1);
  EXPECT_EQ(store_.SlotCount(), used);
}

// There is no result to compare: the test passes if Add returns for each combination. Stores the
// loader turns down are skipped.
TEST_F(AddObject, EveryRowOverDamagedStoresEndsDefined) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const std::string bytes = testing_support::NonsenseStore(seed, 120);
    store::BinManager damaged;
    if (damaged.LoadFromBytes(bytes.data(), bytes.size()) != store::VsfLoad::Loaded) continue;
    store::CurrentStore = &damaged;
    // Taken once, because the adds can enlarge the store and the loop would then chase its own
    // end. It also keeps n - i between 1 and n - 1, inside the store as loaded.
    const int n = damaged.SlotCount();
    for (int i = 1; i < n; i += 7) {
      for (int row = -1; row < editor::kNewObjectRows; ++row) {
        AddObjectTool tool;
        tool.row = row;
        tool.selected = damaged.SlotAt(i);
        tool.selectedPoint = damaged.SlotAt(n - i);
        tool.newSwitch = (row & 1) != 0;
        tool.side = AddSide(row % 3 == 0 ? 1 : row % 3 == 1 ? 2 : 4);
        tool.editId = "12345.6";
        tool.Add();
      }
    }
    // Has to happen before damaged leaves its scope, or the shared pointer would name a destroyed
    // store.
    store::CurrentStore = &store_;
  }
}

// The pole chooser's new pole.
TEST_F(AddObject, ThePoleChooserWithoutFilesGivesAPoleOfNoFile) {
  EXPECT_TRUE(editor::PoleFiles().empty());
  VsfRecord* p = editor::AddPole(editor::PoleFileRecord(0), 1, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, 0x8000);
  EXPECT_EQ(p->word84, 0u);
  EXPECT_EQ(p->count, 1);
}

// The low byte of the file's kind, 0x83, becomes the pole's layer, and the 2 handed to AddPole
// gives a pole of two slots. The chooser's line shows the file name without its ending.
TEST_F(AddObject, ThePoleChooserOnATrackWithTwoHolders) {
  VsfRecord* file = store_.Allocate(0x2083, 1, false);
  store::SetObjectText(file, "slupy/s-2k.inc");
  VsfRecord* track = build_.Straight(P(0, 0), P(100, 0));
  const std::vector<editor::PoleFileLine> lines = editor::PoleFiles();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "slupy/s-2k");
  VsfRecord* p = editor::AddPole(editor::PoleFileRecord(lines[0].id), 2, track, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, 2);
  EXPECT_EQ(p->Layer(), 0x83);
  EXPECT_EQ(p->word84, Id(file));
  EXPECT_EQ(p->nameLink, Id(track));
  EXPECT_EQ(p->I16At(80), 2700);
  EXPECT_EQ(p->I16At(82), 5250);
  EXPECT_EQ(p->kind & 0xC0, 0xC0);
  EXPECT_EQ(p->value, 1);
}

// The new pole repeats the row's last step: x is 2 * 60 - 10 = 110 m and y is 2 * 7 - 5 = 9 m. Its
// file comes from a, the pole before the handed one, as b has none.
TEST_F(AddObject, ThePoleChooserContinuesAfterAHandedPole) {
  VsfRecord* a = store_.Allocate(0x8000, 1, false);
  VsfRecord* b = store_.Allocate(0x8000, 1, false);
  a->points[1] = P(10, 5);
  b->points[1] = P(60, 7);
  a->end2Link = Id(b);
  b->end1Link = Id(a) | 1;
  VsfRecord* file = store_.Allocate(0x2080, 1, false);
  a->word84 = Id(file);
  VsfRecord* c = editor::AddPole(nullptr, 1, nullptr, b);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->points[1].x, 2 * b->points[1].x - a->points[1].x);
  EXPECT_EQ(c->points[1].y, 2 * b->points[1].y - a->points[1].y);
  EXPECT_EQ(c->word84, Id(file));
  EXPECT_EQ(c->end1Link, Id(b) | 1);
  EXPECT_EQ(b->end2Link, Id(c));
  // A file line remembered from a record that is no pole file any more is not used.
  EXPECT_EQ(editor::PoleFileRecord(Id(a)), nullptr);
}

// A row whose poles hold damaged link words (naming slots without a record): the new pole
// takes none of them, the row keeps them, and each is named.
TEST_F(AddObject, ThePoleChooserCopiesNoDamagedWordOfTheRowItContinues) {
  VsfRecord* a = store_.Allocate(0x8000, 1, false);
  VsfRecord* b = store_.Allocate(0x8000, 1, false);
  a->points[1] = P(10, 5);
  b->points[1] = P(60, 7);
  a->end2Link = Id(b);
  b->end1Link = Id(a) | 1;
  // Ids are slot numbers times kSlotBytes, so this one lies 400 slots past the end. It is computed
  // after both poles are allocated, since each allocation can move the end.
  const uint32_t nowhere = uint32_t(store_.SlotCount() + 400) * store::kSlotBytes;
  a->word84 = nowhere;
  a->word88 = nowhere + store::kSlotBytes;
  b->nameLink = nowhere;
  std::vector<store::LinkLeft> left;
  VsfRecord* c = editor::AddPole(nullptr, 1, nullptr, b, &left);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->word84, 0u);
  EXPECT_EQ(c->word88, 0u);
  EXPECT_EQ(c->nameLink, 0u);
  EXPECT_EQ(a->word84, nowhere);
  EXPECT_EQ(b->nameLink, nowhere);
  // One entry for each word not taken over: word84 and word88 of a, nameLink of b. The link to b
  // names a real record and is still made.
  EXPECT_EQ(left.size(), 3u);
  EXPECT_EQ(c->end1Link, Id(b) | 1);
}

}  // namespace
