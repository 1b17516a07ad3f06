// Switch and track-end maintenance over small built stores: fouling-point markers added, found
// and corrected behind the switches of the group, ballast models by type code, buffer stops on
// free track ends, drive classes and copied drives, micro-cant, and a failure on the way that
// leaves the store as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "editor/Switchcare.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorState.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Joins the raw bytes of the slots in slot order, so that one string comparison covers a whole
// store, free slots included. A negative `slotCount` takes every slot; a count noted earlier
// limits the comparison to the slots that existed then, whatever was appended since.
std::string SlotBytes(const store::BinManager& s, int slotCount = -1) {
  std::string out;
  for (int n = 0; n < (slotCount < 0 ? s.SlotCount() : slotCount); ++n)
    out.append(reinterpret_cast<const char*>(s.SlotAt(n)), store::kSlotBytes);
  return out;
}

// A switch takes two neighbouring records, the main line and then the branch, so `t` must be the
// first of the two. Given the second one, this would reach into whatever record follows.
VsfRecord* BranchOf(VsfRecord* t) { return t + 1; }
// The type code is signed but is written through the unsigned setter. The cast keeps the bit
// pattern, and CodeOf reads the same word back as a negative number.
void SetCode(VsfRecord* t, int32_t code) { BranchOf(t)->SetU32At(108, uint32_t(code)); }
int32_t CodeOf(VsfRecord* t) { return BranchOf(t)->I32At(108); }
// The text of a new object: "o" and its slot number.
std::string NewText(const VsfRecord* r) {
  // Starts from one character and appends the number, so slot 12 gives "o12". The text depends on
  // where the record landed, so it has to be worked out from the made record.
  std::string text(1, 'o');
  text += std::to_string(store::SlotOf(r));
  return text;
}

// A switch of the group with tracks behind its main line and its branch, at `y` metres north.
struct Switch {
  VsfRecord* turnout;
  VsfRecord* main;
  VsfRecord* branch;
};
// The ends of a switch are counted through both records: 1 is the far end of the main line and 3
// the far end of the branch. Mark 2 puts the switch into the group that AddFoulingMarkers works
// on; without it the switch is passed over.
Switch GroupSwitch(StoreBuilder& b, double y, int number = 6) {
  VsfRecord* t = b.Turnout(number, P(0, y), 0, false);
  VsfRecord* main = b.Straight(t->End2(), P(80, y));
  VsfRecord* side = b.Straight(BranchOf(t)->End2(), P(80, y + 8));
  b.Join(t, 1, main, 0);
  b.Join(t, 3, side, 0);
  store::SetRecordMark(t, 2);
  return {t, main, side};
}

// The pattern fouling marker: a 0xA5 object with its model and a spacing of 4.5 m.
VsfRecord* FoulingPattern(StoreBuilder& b, VsfRecord* track) {
  VsfRecord* file = b.FileRecord(0x20A5, "ukres");
  VsfRecord* p = b.store.Allocate(0xA5C0, 1, false);
  // Far from the switches the tests build around x = 0, so the pattern itself is not taken for a
  // marker that already stands behind one of them.
  p->Control1() = P(-500, -500);
  p->word84 = store::IdOfRecord(file);
  p->nameLink = store::IdOfRecord(track);
  p->SetF32At(104, 4.5f);
  return p;
}

// Gathers the counted records of one layer in the order of the walk. The tests rely on that order:
// patterns were allocated first and come first, and made objects follow them.
std::vector<VsfRecord*> Layer(store::BinManager& s, uint8_t layer) {
  std::vector<VsfRecord*> out;
  s.EachCountedSlot([&](VsfRecord* r) {
    if (r->Layer() == layer) out.push_back(r);
  });
  return out;
}

// Every test gets an empty store, a builder on it and its own editor state. The state is reached
// through a global pointer, so it is set here and cleared again before the object goes.
class Maintenance : public ::testing::Test {
 protected:
  Maintenance() : b(s) { store::CurrentEditorState = &state; }
  ~Maintenance() override {
    store::CurrentEditorState = nullptr;
    // One test swaps the record maker for a throwing one. Putting the real one back here works
    // even when an assertion ends that test early, so the next test is not affected.
    editor::MakeMaintenanceRecord = &store::CreateRecord;
  }
  // Must stay declared before `b`: members are constructed in order of declaration, and the
  // builder is given this store in the constructor.
  store::BinManager s;
  StoreBuilder b;
  store::EditorState state;
};

}  // namespace

TEST_F(Maintenance, FoulingMarkersRefuseWithoutAPatternAndChangeNothing) {
  Switch sw = GroupSwitch(b, 0);
  VsfRecord* stray = b.store.Allocate(0xA000, 1, false);
  // Taken before `bare` exists, so it covers fewer slots than `withBare`. The last check divides
  // its length by 128, the bytes in a slot, to compare just those older slots.
  const std::string before = SlotBytes(s);
  EXPECT_EQ(editor::AddFoulingMarkers(s, nullptr, true).refusal, "Zaznacz wzorcowy ukres!");
  EXPECT_EQ(editor::AddFoulingMarkers(s, stray, true).refusal, "Zaznacz wzorcowy ukres!");
  VsfRecord* bare = b.store.Allocate(0xA500, 1, false);
  bare->word84 = store::IdOfRecord(sw.main);  // names a record that is no marker file
  const std::string withBare = SlotBytes(s);
  EXPECT_EQ(editor::AddFoulingMarkers(s, bare, true).refusal, "Wzorcowy ukres nie posiada przypisanego pliku!");
  EXPECT_EQ(SlotBytes(s), withBare);
  EXPECT_EQ(SlotBytes(s, int(before.size() / 128)), before);
}

TEST_F(Maintenance, FoulingMarkersAreAddedThenFoundAndTheCheckNeverAdds) {
  // Four runs over the same two switches: a check that only counts, a run that adds, a run that
  // finds what was added, and a check that corrects one marker.
  Switch sw = GroupSwitch(b, 0);
  GroupSwitch(b, 200);
  VsfRecord* pattern = FoulingPattern(b, sw.main);
  VsfRecord* unmodelled = b.store.Allocate(0xA500, 1, false);
  unmodelled->Control1() = P(-900, -900);

  // The checking item counts the missing markers and makes none.
  editor::ToolOutcome o = editor::AddFoulingMarkers(s, pattern, false);
  EXPECT_EQ(o.caption, "Nie znaleziono ukresów: 2, poprawiono: 0, znaleziono: 0"_cp);
  EXPECT_EQ(Layer(s, 0xA5).size(), 2u);
  EXPECT_EQ(unmodelled->word84.Get(), pattern->word84.Get()) << "a marker without a model gets the pattern's";
  EXPECT_EQ(store::RecordMark(sw.turnout), 0) << "the group is cleared";

  store::SetRecordMark(sw.turnout, 2);
  // Each run clears the group, so the switches have to be marked again before the next one;
  // otherwise it would have nothing to count.
  s.EachCountedSlot([](VsfRecord* r) {
    if (store::IsTrackSwitch(r)) store::SetRecordMark(r, 2);
  });
  o = editor::AddFoulingMarkers(s, pattern, true);
  EXPECT_EQ(o.caption, "Dodano ukresów: 2, poprawiono: 0, znaleziono: 0"_cp);
  std::vector<VsfRecord*> markers = Layer(s, 0xA5);
  ASSERT_EQ(markers.size(), 4u);
  // The pattern and the marker that had no model hold places 0 and 1, so the first made marker is
  // at 2.
  VsfRecord* made = markers[2];
  EXPECT_EQ(made->kind, 0xA5C0);
  // The marker takes the switch's own link words: the track behind the main line goes into
  // `nameLink`, the one behind the branch into `baseLink`. The correcting run below restores the
  // second from the same source.
  EXPECT_EQ(made->nameLink.Get(), sw.turnout->end2Link.Get());
  EXPECT_EQ(made->baseLink.Get(), BranchOf(sw.turnout)->end2Link.Get());
  EXPECT_EQ(made->F32At(104), 4.5f);
  EXPECT_EQ(store::GetObjectText(made), NewText(made));
  // The marker points: the tangents' meeting point and the marker's computed place.
  EXPECT_NE(state.markerPoints[0].x.Get(), 0);
  EXPECT_NE(state.markerPoints[1].x.Get(), 0);

  s.EachCountedSlot([](VsfRecord* r) {
    if (store::IsTrackSwitch(r)) store::SetRecordMark(r, 2);
  });
  const int slotCount = s.SlotCount();
  o = editor::AddFoulingMarkers(s, pattern, true);
  EXPECT_EQ(o.caption, "Dodano ukresów: 0, poprawiono: 0, znaleziono: 2"_cp);
  EXPECT_EQ(s.SlotCount(), slotCount);

  // The same marker with its branch link gone is corrected: link, spacing, shape.
  made->baseLink = 0;
  // Differs from the 4.5 of the pattern, so the run has a spacing to restore as well as a link.
  made->SetF32At(104, 1.0f);
  // Only this switch is marked, so the totals speak of one marker. It counts as corrected and not
  // as found too, and the correction is made although this run may not add.
  store::SetRecordMark(sw.turnout, 2);
  o = editor::AddFoulingMarkers(s, pattern, false);
  EXPECT_EQ(o.caption, "Nie znaleziono ukresów: 0, poprawiono: 1, znaleziono: 0"_cp);
  EXPECT_EQ(made->baseLink.Get(), BranchOf(sw.turnout)->end2Link.Get());
  EXPECT_EQ(made->F32At(104), 4.5f);
}

TEST_F(Maintenance, ANewMarkerNearAnotherIsRemovedAgainAndCountedFound) {
  // Where a new marker lands once re-shaped, learnt on a copy of the same store.
  store::StorePoint computed{}, placed{};
  {
    // A second store with the same switch and pattern. `state` is shared by both, which is why the
    // computed place can be read from it after the probe run.
    store::BinManager probe;
    StoreBuilder pb(probe);
    Switch sw = GroupSwitch(pb, 0);
    editor::AddFoulingMarkers(probe, FoulingPattern(pb, sw.main), true);
    computed = state.markerPoints[1];
    placed = Layer(probe, 0xA5).back()->Control1();
  }
  // The probe has gone out of scope, so the global has to name the fixture's store again before
  // anything is built in it.
  store::CurrentStore = &s;
  const int64_t moved = int64_t(placed.x) - computed.x;
  ASSERT_GE(std::abs(moved), 2000) << "re-shaping moves the marker along its track";
  Switch sw = GroupSwitch(b, 0);
  VsfRecord* pattern = FoulingPattern(b, sw.main);
  // Another marker beyond reach of the computed place but within reach of the re-shaped one.
  VsfRecord* other = b.store.Allocate(0xA5C0, 1, false);
  // Placed 30000 units past the re-shaped place, in the direction of the move. As the move is at
  // least 2000, it lies at least 32000 from the computed place, so only a search made after
  // re-shaping can meet it.
  other->Control1() = store::MakePoint(placed.x + (moved > 0 ? 30000 : -30000), placed.y);
  other->word84 = pattern->word84.Get();
  // Slots count from 0, so this is also the number of the slot that the next appended record gets,
  // here the marker that is made and then deleted.
  const int before = s.SlotCount();
  editor::ToolOutcome o = editor::AddFoulingMarkers(s, pattern, true);
  EXPECT_EQ(o.caption, "Dodano ukresów: 0, poprawiono: 0, znaleziono: 1"_cp);
  EXPECT_EQ(Layer(s, 0xA5).size(), 2u);
  // The deleted marker's slot is free and nothing names it.
  VsfRecord* freed = s.SlotAt(before);
  ASSERT_NE(freed, nullptr);
  EXPECT_LT(freed->count, 1);
  s.EachCountedSlot([&](VsfRecord* r) {
    // These words hold record ids with flags in the low seven bits. Dividing by 128 drops the
    // flags and leaves the slot number, so a link to any end of the deleted marker would show.
    for (int off : {4, 12, 16, 68, 84, 88}) EXPECT_NE(r->U32At(off) / 128, uint32_t(before)) << off;
  });
}

TEST_F(Maintenance, ParallelTangentsPlaceTheMarkerAlongTheTwoTracks) {
  Switch sw = GroupSwitch(b, 0);
  VsfRecord* t = sw.turnout;
  VsfRecord* br = BranchOf(t);
  // Gives the branch the same end tangent as the main line by setting its control point back from
  // End2 by the same vector. The two tangents then never meet, and the place has to come from
  // another rule.
  br->Control2() = store::MakePoint(br->End2().x - (t->End2().x - t->Control2().x),
                                    br->End2().y - (t->End2().y - t->Control2().y));
  VsfRecord* pattern = FoulingPattern(b, sw.main);
  editor::AddFoulingMarkers(s, pattern, false);
  // With the spacing of 4.5 this is 0.7875 + 0.1775 = 0.965. The marker lies at the start of the
  // switch plus 0.965 times the sum of the vectors to its two far ends, cut to whole units.
  const double a = 0.175 * 4.5 + 0.1775;
  const store::StorePoint& p0 = t->End1();
  EXPECT_EQ(state.markerPoints[1].x.Get(),
            int32_t(p0.x + a * ((double(t->End2().x) - p0.x) + (double(br->End2().x) - p0.x))));
  EXPECT_EQ(state.markerPoints[1].y.Get(),
            int32_t(p0.y + a * ((double(t->End2().y) - p0.y) + (double(br->End2().y) - p0.y))));
}

TEST_F(Maintenance, AFailureOnTheWayPutsTheStoreBack) {
  GroupSwitch(b, 0);
  Switch second = GroupSwitch(b, 200);
  second.turnout->Next()->SetF32At(76, std::numeric_limits<float>::quiet_NaN());  // repaired on the way
  VsfRecord* pattern = FoulingPattern(b, second.main);
  b.store.Allocate(0xA500, 1, false)->Control1() = P(-900, -900);  // gets the model on the way
  const int slotCount = s.SlotCount();
  const std::string before = SlotBytes(s);
  // Static because the maker is a plain function pointer: a lambda that captured a local could not
  // be assigned to it. The value outlives the test, hence the reset on the next line.
  static int made;
  made = 0;
  editor::MakeMaintenanceRecord = [](uint16_t kind, int n, bool reuse) -> VsfRecord* {
    // The first record is made and the second throws, so the run fails with one new marker already
    // in the store and earlier changes to undo.
    if (++made == 2) throw std::bad_alloc();
    return store::CreateRecord(kind, n, reuse);
  };
  editor::ToolOutcome o = editor::AddFoulingMarkers(s, pattern, true);
  EXPECT_TRUE(o.Refused());
  EXPECT_TRUE(SlotBytes(s, slotCount) == before) << "every record as it was";
  for (int n = slotCount; n < s.SlotCount(); ++n) EXPECT_LT(s.SlotAt(n)->count, 1) << "the made record is freed";
  EXPECT_EQ(s.SlotCount(), slotCount) << "no empty slots left behind for a save";

  // Buffer stops likewise.
  VsfRecord* track = b.Straight(P(0, 500), P(50, 500));
  // A second track with a free end, so that the run gets as far as the second creation, the one
  // that throws.
  b.Straight(P(0, 520), P(50, 520));
  VsfRecord* stop = b.store.Allocate(0xA0C0, 1, false);
  // An id is the slot number times 128, so this names slot 3. It has to be set, since a pattern
  // without a model is passed over silently and would not reach the failure.
  stop->word84 = 128 * 3;
  stop->nameLink = store::IdOfRecord(track);
  const int slotCount2 = s.SlotCount();
  const std::string before2 = SlotBytes(s);
  made = 0;
  EXPECT_TRUE(editor::AddBufferStops(s, stop).Refused());
  EXPECT_TRUE(SlotBytes(s, slotCount2) == before2);
  EXPECT_EQ(s.SlotCount(), slotCount2);
}

TEST_F(Maintenance, BallastModelsByTypeCode) {
  // The file names join a side letter and a number. Only three models exist, so some cases below
  // end without one.
  VsfRecord* l33 = b.FileRecord(0x2340, "podsypka=rozjazdy/l33230.t3d");
  VsfRecord* r27 = b.FileRecord(0x2340, "podsypka=rozjazdy/r27138.t3d");
  VsfRecord* x32 = b.FileRecord(0x2340, "podsypka=rozjazdy/x32230.t3d");
  struct Case {
    int32_t code;
    bool right;
    const char* text;
    int32_t code2;
    VsfRecord* model;
  };
  // Some codes are rewritten first: -35200 becomes -33230, and the left-hand switch then takes
  // l33230. -31746 keeps its code yet shares that model, while -33230 on a right-hand switch finds
  // none, as only the left-hand file exists. The two switches with -9275 both become -8800, but
  // only the one with the text "Zw5a" takes x32230.
  const Case cases[] = {
      {-35200, false, "Zw1", -33230, l33}, {-31746, false, "Zw2", -31746, l33}, {-27137, true, "Zw3", -27138, r27},
      {-8027, false, "Zw4", -9275, nullptr}, {-9275, false, "Zw5a", -8800, x32}, {-9275, false, "Zw6", -8800, nullptr},
      {-12345, false, "Zw7", -12345, nullptr}, {27, false, "Zw8", 27, nullptr},  {-33230, true, "Zw9", -33230, nullptr},
  };
  std::vector<VsfRecord*> turnouts;
  for (const Case& c : cases) {
    VsfRecord* t = b.Turnout(1, P(0, 10.0 * turnouts.size()), 0, c.right);
    SetCode(t, c.code);
    store::SetObjectText(t, c.text);
    turnouts.push_back(t);
  }
  editor::ToolOutcome o = editor::AssignSwitchBallast(s);
  EXPECT_FALSE(o.Refused());
  EXPECT_FALSE(o.repaint);
  for (size_t i = 0; i < turnouts.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(CodeOf(turnouts[i]), cases[i].code2);
    // A switch for which no model was found must hold 0 here.
    EXPECT_EQ(BranchOf(turnouts[i])->word96.Get(), cases[i].model ? store::IdOfRecord(cases[i].model) : 0u);
  }
}

TEST_F(Maintenance, BufferStopsOnFreeEndsOnlyOnce) {
  VsfRecord* track = b.Straight(P(0, 0), P(50, 0));
  track->value = 1234;
  VsfRecord* covered = b.Straight(P(0, 20), P(50, 20));
  VsfRecord* joined = b.Straight(P(0, 40), P(50, 40));
  VsfRecord* next = b.Straight(P(50, 40), P(90, 40));
  b.Join(joined, 1, next, 0);
  VsfRecord* t = b.Turnout(1, P(0, 60), 0, false);
  VsfRecord* behindSwitch = b.Straight(t->End2(), P(80, 60));
  // Linked by hand from the track's side only; the low bit names the second end of the switch. The
  // total expected below leaves no stop for this track, although its far end is free.
  behindSwitch->end1Link = store::IdOfRecord(t) | 1u;
  VsfRecord* road = b.Straight(P(0, 80), P(50, 80), 0x5001);
  VsfRecord* file = b.FileRecord(0x20A0, "kozioł"_cp);
  VsfRecord* pattern = b.store.Allocate(0xA0C0, 1, false);
  // The pattern stands on the far end of `covered`, so that end is already taken.
  pattern->Control1() = covered->End2();
  pattern->nameLink = store::IdOfRecord(covered);
  pattern->word84 = store::IdOfRecord(file);
  // This word and the one at 100 carry marked values, to show that a new stop copies them from the
  // pattern.
  pattern->SetU16At(80, 77);
  pattern->SetU32At(100, 0x12345678u);

  // Starts at a value no run can give, so the first check also shows that the count is written
  // when nothing is done.
  int added = -1;
  // Refused silently: no pattern, a pattern without a model, one standing on a road.
  EXPECT_FALSE(editor::AddBufferStops(s, nullptr, &added).Refused());
  EXPECT_EQ(added, 0);
  pattern->nameLink = store::IdOfRecord(road);
  editor::AddBufferStops(s, pattern, &added);
  EXPECT_EQ(added, 0);
  pattern->nameLink = store::IdOfRecord(covered);

  editor::ToolOutcome o = editor::AddBufferStops(s, pattern, &added);
  EXPECT_TRUE(o.repaint);
  EXPECT_EQ(added, 2) << "the free ends of `track` and `next`";
  std::vector<VsfRecord*> stops = Layer(s, 0xA0);
  ASSERT_EQ(stops.size(), 3u);
  VsfRecord* stop = stops[1];
  EXPECT_EQ(stop->kind, 0xA0C0);
  EXPECT_EQ(stop->nameLink.Get(), store::IdOfRecord(track));
  // The low bit says that the stop sits on the second end of the track. The starts of the tracks
  // are free too, but get no stop.
  EXPECT_EQ(stop->end1Link.Get(), store::IdOfRecord(track) | 1u);
  EXPECT_EQ(std::abs(stop->value.Get()), 1234) << "its side then follows the track";
  EXPECT_EQ(stop->U16At(80), 77);
  EXPECT_EQ(stop->U32At(100), 0x12345678u);
  EXPECT_EQ(store::GetObjectText(stop), NewText(stop));
  EXPECT_EQ(stops[2]->nameLink.Get(), store::IdOfRecord(next));
  editor::AddBufferStops(s, pattern, &added);
  EXPECT_EQ(added, 0) << "a second run adds nothing";
  (void)behindSwitch;
}

// A pattern whose link word is damaged (naming a slot without a record): the new stops take none
// of it, the pattern keeps it, and the result names it.
TEST_F(Maintenance, BufferStopsCopyNoDamagedWordOfThePattern) {
  b.Straight(P(0, 0), P(50, 0));
  VsfRecord* covered = b.Straight(P(0, 20), P(50, 20));
  VsfRecord* file = b.FileRecord(0x20A0, "kozioł"_cp);
  VsfRecord* pattern = b.store.Allocate(0xA0C0, 1, false);
  pattern->Control1() = covered->End2();
  pattern->nameLink = store::IdOfRecord(covered);
  pattern->word84 = store::IdOfRecord(file);
  // A well-formed id, a multiple of the slot size, that points 200 slots past the end of the
  // store, where no record is.
  const uint32_t nowhere = uint32_t(s.SlotCount() + 200) * store::kSlotBytes;
  pattern->word88 = nowhere;
  int added = -1;
  const editor::ToolOutcome o = editor::AddBufferStops(s, pattern, &added);
  ASSERT_FALSE(o.Refused());
  EXPECT_EQ(added, 1);
  std::vector<VsfRecord*> stops = Layer(s, 0xA0);
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[1]->word84.Get(), store::IdOfRecord(file));
  EXPECT_EQ(stops[1]->word88.Get(), 0u);
  EXPECT_EQ(pattern->word88.Get(), nowhere);
  // The damaged word is named by the pattern's slot number and the byte offset of the word, 88.
  EXPECT_NE(o.caption.find("nr " + std::to_string(store::SlotOf(pattern)) + " +88"), std::string::npos) << o.caption;
}

TEST_F(Maintenance, DriveClassesFromNamesAndCopiedDrives) {
  VsfRecord* eea = b.FileRecord(0x2441, "napedy/eea5_l");
  VsfRecord* plain = b.FileRecord(0x2441, "napedy/inny");
  // The name gives no class, so the numbers at 44 and 46 must survive, while the 500 at 48 is
  // raised to 2500. The 2000 of `kept` stays as it is.
  plain->SetU16At(44, 2), plain->SetU16At(46, 3), plain->SetU16At(48, 500);
  VsfRecord* kept = b.FileRecord(0x2441, "napedy/wzm-p");
  kept->SetU16At(48, 2000);
  VsfRecord* old = b.FileRecord(0x2404, "napedy/stary");
  VsfRecord* wrong = b.FileRecord(0x2080, "slup");
  VsfRecord* sel = b.Turnout(1, P(0, 0), 0, false);
  BranchOf(sel)->word100 = store::IdOfRecord(eea);
  VsfRecord* without = b.Turnout(1, P(0, 20), 0, false);
  VsfRecord* badKind = b.Turnout(1, P(0, 40), 0, false);
  BranchOf(badKind)->word100 = store::IdOfRecord(wrong);
  // Its type code differs from that of the selected switch, so it must get no drive although it
  // has none.
  VsfRecord* short8800 = b.Turnout(1, P(0, 60), 0, false);
  SetCode(short8800, -8800);
  VsfRecord* ownOld = b.Turnout(1, P(0, 80), 0, false);
  BranchOf(ownOld)->word100 = store::IdOfRecord(old);
  for (VsfRecord* t : {sel, without, badKind, ownOld}) SetCode(t, -27138);

  editor::ClassifyDrives(s);
  EXPECT_EQ(eea->I16At(44), 1);
  EXPECT_EQ(eea->I16At(46), 11);
  EXPECT_EQ(eea->I16At(48), 2500);
  EXPECT_EQ(plain->I16At(44), 2);
  EXPECT_EQ(plain->I16At(46), 3);
  EXPECT_EQ(plain->I16At(48), 2500);
  EXPECT_EQ(kept->I16At(44), 2);
  EXPECT_EQ(kept->I16At(46), 15);
  EXPECT_EQ(kept->I16At(48), 2000);
  // The low seven bits of the link carry the drive's class: the number at 44 in the lowest two
  // bits and the one at 46 above them. For 1 and 11 that is 1 + 44 = 45, which stays below 128 and
  // leaves the id whole.
  EXPECT_EQ(BranchOf(sel)->word100.Get(), store::IdOfRecord(eea) | 1u | 11u << 2);

  // Refusals, each leaving the store alone.
  const std::string before = SlotBytes(s);
  EXPECT_EQ(editor::CopyDrive(s, nullptr).refusal, "Zaznacz rozjazd z ustawionym napędem."_cp);
  EXPECT_EQ(editor::CopyDrive(s, eea).refusal, "Zaznacz rozjazd z ustawionym napędem."_cp);
  EXPECT_EQ(editor::CopyDrive(s, without).refusal, "Ten rozjazd nie ma ustawionego napędu!"_cp);
  EXPECT_EQ(editor::CopyDrive(s, badKind).refusal, "Ten rozjazd ma zły typ obiektu jako napęd!"_cp);
  EXPECT_EQ(SlotBytes(s), before);

  editor::ToolOutcome o = editor::CopyDrive(s, sel);
  EXPECT_EQ(o.caption, "Skopiowanych definicji napędów: 1, poprawionych: 1"_cp);
  EXPECT_EQ(BranchOf(without)->word100.Get(), store::IdOfRecord(eea) | 1u | 11u << 2);
  EXPECT_EQ(BranchOf(badKind)->word100.Get(), store::IdOfRecord(eea) | 1u | 11u << 2);
  EXPECT_EQ(BranchOf(short8800)->word100.Get(), 0u);
  // The mask removes the class bits, so only the named file is compared: a switch with a usable
  // drive of its own keeps it.
  EXPECT_EQ(BranchOf(ownOld)->word100.Get() & ~0x7Fu, store::IdOfRecord(old));
}

TEST_F(Maintenance, MicroCantBetweenMinusTwoAndTwoGoes) {
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, false);
  VsfRecord* track = b.Straight(P(0, 20), P(10, 20));
  // The four ends take values on both sides of each limit. -2 and 2 are cleared, so the limits
  // belong to the range, while -3 and 3 stay.
  t->end1Byte = -3, t->end2Byte = -2;
  BranchOf(t)->end1Byte = 2, BranchOf(t)->end2Byte = 3;
  track->end1Byte = 1;
  editor::RemoveMicroCant(s);
  EXPECT_EQ(t->end1Byte, -3);
  EXPECT_EQ(t->end2Byte, 0);
  EXPECT_EQ(BranchOf(t)->end1Byte, 0);
  EXPECT_EQ(BranchOf(t)->end2Byte, 3);
  EXPECT_EQ(track->end1Byte, 1) << "only switches";
}
