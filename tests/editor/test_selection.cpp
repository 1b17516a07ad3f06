/*
 * Calls the editor's selection helpers without a window, on small stores built record by record,
 * and checks what they return and which links and points they change. The fixture gives a test a
 * new store and a builder; the test wires records together through ids, which are the slot number
 * times 128, and then calls the helper. Coordinates are held in units of 1/8192 m. Drawing is
 * checked as text lines in a RecordingCanvas. The last test runs the helpers in turn over stores
 * of nonsense bytes, where the edits of one call feed the next.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <numbers>

#include "canvas/RecordingCanvas.h"
#include "editor/Points.h"
#include "editor/Selection.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

class Selection : public ::testing::Test {
 protected:
  // Declared before bin and therefore destroyed after it, so the scope outlasts the store that the
  // test works on.
  store::CurrentStoreScope scope;
  store::BinManager bin;
  testing_support::StoreBuilder build{bin};

  // A placed object of `kind` at p named after `parent`.
  VsfRecord* Object(uint16_t kind, const store::StorePoint& p, VsfRecord* parent = nullptr) {
    // The record takes one slot and belongs to bin, so callers must not free it. With its points
    // set to one place, a test has to move just those it cares about.
    VsfRecord* o = bin.Allocate(kind, 1, false);
    for (auto& q : o->points) q = p;
    if (parent) o->nameLink = store::IdOfRecord(parent);
    return o;
  }
  VsfRecord* Name(uint16_t kind, std::string_view text) {
    VsfRecord* n = bin.Allocate(kind, 1, false);
    store::SetRecordText(n, text);
    return n;
  }
};

TEST_F(Selection, CaptionOfAStraightNamesItsPartsInOrder) {
  // The caption measures the angle from the +y axis, the code here from +x, hence the added 90: a
  // direction of 127.1234° must read as 37.1234°.
  const double h = (37.1234 + 90) * std::numbers::pi / 180;
  VsfRecord* line = build.DirectionLine(P(-20, -20), P(-20, 200));
  // The rise is 10.3135 - 10 = 0.3135 m over 125.4 m, which is 0.0025 and must read as 2.5‰.
  VsfRecord* t = build.Straight(P(0, 0, 10), P(125.4 * std::cos(h), 125.4 * std::sin(h), 10.3135));
  t->length = M(125.4);
  t->baseLink = store::IdOfRecord(line);
  t->offset = M(4.5);
  const editor::SelectionView v = editor::DescribeSelection(t);
  EXPECT_EQ(v.caption, "Wybrany odcinek: " + store::GetObjectText(t) +
                           std::string(", długość: 125.4m, pochylenie: 2.5‰, kąt odcinka: 37.1234°, "
                                       "od kierunkowej: 4.5m"_cp));
  EXPECT_TRUE(v.curve);
  EXPECT_FALSE(v.arch);
  EXPECT_EQ(editor::DescribeSelection(nullptr).caption, "Nie wybrano toru");
}

TEST_F(Selection, CaptionsOfOtherKinds) {
  // A curved track of length 0: the length part and no gradient.
  VsfRecord* arc = build.Arc(P(0, 0), P(50, 20), M(300), true);
  // A gradient is rise over length, so a length of 0 leaves nothing to divide by; the caption must
  // drop that part and still show the length.
  arc->length = 0;
  editor::SelectionView v = editor::DescribeSelection(arc);
  EXPECT_NE(v.caption.find(", długość: 0m"_cp), std::string::npos) << v.caption;
  EXPECT_EQ(v.caption.find("pochylenie"), std::string::npos);
  // The field holds the radius as text for a curved track and is empty for a straight one, as the
  // test above checks.
  EXPECT_EQ(v.arch, "300");

  auto grade = build.GradeLine({P(0, 0, 1), P(100, 0, 2)}, 1500);
  // The stored 0.01 agrees with the points, which rise 1 m over 100 m, and reads as 1.000%. The
  // 1500 passed to the builder reads as Id=1.5, since ids are shown in thousandths.
  grade[0]->SetF32At(100, 0.01f);
  v = editor::DescribeSelection(grade[0]);
  EXPECT_NE(v.caption.find(", Id=1.5, delta XY: 1.000% (1m)"), std::string::npos) << v.caption;
  EXPECT_EQ(v.gradeline, grade[0]);

  VsfRecord* section = Object(0x7280, P(10, 0));
  section->value = 12345;
  section->SetU32At(52, uint32_t(M(2.25)));
  // The name link is what leads from the section to its grade line; the view must hand back that
  // same record.
  section->nameLink = store::IdOfRecord(grade[0]);
  v = editor::DescribeSelection(section);
  EXPECT_NE(v.caption.find(std::string(", Id=12.345, wysokość: 2.25m zabkokowana"_cp)), std::string::npos)
      << v.caption;
  EXPECT_TRUE(v.crossSection);
  EXPECT_EQ(v.gradeline, grade[0]);

  VsfRecord* line = build.DirectionLine(P(0, 0), P(0, 100));
  line->angle = float(std::numbers::pi / 4);
  // The length shown comes from this field and not from the points, which lie 100 m apart. 12.25
  // is an exact tie at one decimal: it must round up to 12.3, where rounding half to even would
  // give 12.2.
  line->offset = M(12.25);
  v = editor::DescribeSelection(line);
  EXPECT_NE(v.caption.find(std::string(", kąt wektora: 45.0000°, długość: 12.3"_cp)), std::string::npos)
      << v.caption;
}

TEST_F(Selection, TurnoutNumberControls) {
  // Renaming a record logs the change to "renamed.txt" in the working folder.
  testing_support::ScratchDir dir;
  // Declared after dir, so it is destroyed first, before the scratch folder it was built from.
  testing_support::WorkingDir cwd(dir.path());
  // The cases fit one rule: the controls are hidden when a number from the low range up to 1000
  // directly follows the first underscore. Rz_1000 hides them and Rz_1001 does not; Rz_12a is read
  // as 12; in a_b_7 the text after the first underscore starts with a letter, so they stay.
  struct Case {
    const char* text;
    bool shown;
  } cases[] = {{"Rz_1234", true},  {"Rz_12", false},  {"Rz", true},      {"Rz_x1", true}, {"Rz_", true},
               {"Rz_1000", false}, {"Rz_1001", true}, {"Rz_12a", false}, {"a_b_7", true}};
  for (const Case& c : cases) EXPECT_EQ(editor::TurnoutNumberControlsShown(c.text), c.shown) << c.text;
  VsfRecord* t = build.Turnout(1, P(0, 0), 0, true);
  store::SetObjectText(t, "Rz_12");
  ASSERT_EQ(store::GetObjectText(t), "Rz_12");
  EXPECT_FALSE(editor::DescribeSelection(t).switchControls);
  store::SetObjectText(t, "Rz_1234");
  EXPECT_TRUE(editor::DescribeSelection(t).switchControls);
  EXPECT_FALSE(editor::DescribeSelection(build.Straight(P(0, 0), P(9, 0))).switchControls);
}

TEST_F(Selection, NormalisingMovesOffContinuationsAndTypelessSignals) {
  VsfRecord* t = build.Turnout(1, P(0, 0), 0, true);
  VsfRecord* second = store::BranchSlot(t);
  // Bit 0x08 of the kind marks a continuation slot. Such a slot is not a record of its own, so
  // picking it must select the turnout's first slot.
  ASSERT_TRUE(second && (second->kind & 0x08));
  EXPECT_EQ(editor::NormaliseSelection(bin, second), t);
  VsfRecord* s = build.Straight(P(0, 50), P(100, 50));
  // The low byte of the kind is the signal's type, and 0 means that it has none. Normalising the
  // track clears its link to such a signal and leaves the link to the typed one.
  VsfRecord* typeless = Object(0x9100, P(10, 50));
  VsfRecord* typed = Object(0x9101, P(20, 50));
  s->word96 = store::IdOfRecord(typeless);
  s->word100 = store::IdOfRecord(typed);
  EXPECT_EQ(editor::NormaliseSelection(bin, s), s);
  EXPECT_EQ(s->word96, 0u);
  EXPECT_EQ(s->word100, store::IdOfRecord(typed));
}

TEST_F(Selection, SignalLinksByFacingAndPutBack) {
  VsfRecord* t = build.Straight(P(0, 0), P(100, 0));
  VsfRecord* a = Object(0x9101, P(50, 3), t);
  VsfRecord* b = Object(0x9101, P(50, -3), t);
  // The sign of value picks the side: the positive one goes to word96, the negative one to
  // word100. The two calls must not overwrite each other's link.
  a->value = 5, b->value = -5;
  editor::EnterSignalLinks(t, a);
  editor::EnterSignalLinks(t, b);
  EXPECT_EQ(t->word96, store::IdOfRecord(a));
  EXPECT_EQ(t->word100, store::IdOfRecord(b));
  // A typeless signal is never entered.
  t->word96 = 0;
  editor::EnterSignalLinks(t, Object(0x9100, P(1, 1), t));
  EXPECT_EQ(t->word96, 0u);

  // More than 500 m away: back beside the track's P[1] at the lateral distance (2 m).
  VsfRecord* far = Object(0xA101, P(700, 0, 3), t);
  // Bytes 80 and 82 hold the lateral distance and the height in millimetres: 2000 mm is 2 × 8192 =
  // 16384 units, and -500 mm is -4096. The second is signed, hence the cast through int16_t.
  far->SetU16At(80, 2000);
  far->SetU16At(82, uint16_t(int16_t(-500)));
  EXPECT_TRUE(editor::PutBackBeside(t, far));
  EXPECT_NEAR(far->angle, 0, 1e-6);
  EXPECT_EQ(far->points[1].x, t->points[1].x - 16384);
  EXPECT_EQ(far->points[1].y, t->points[1].y);
  EXPECT_EQ(far->points[1].z, t->points[1].z - 4096);
  // Exactly 500 m stays.
  VsfRecord* edge = Object(0xA101, P(0, 0), t);
  // 500 × 8192 is 4096000. The offset lies along x alone, so the distance is exact and tests that
  // the limit itself still counts as near.
  edge->points[1].x = t->points[1].x + 4096000;
  edge->points[1].y = t->points[1].y;
  EXPECT_FALSE(editor::PutBackBeside(t, edge));
}

TEST_F(Selection, RepeatersFindTheirMainSignal) {
  // For files whose own name starts with SS5 or SS6, "To" goes in after the underscore and the
  // part from the hyphen is cut: A_1-2 gives A_To1. For names ending in _To or +TS just the hyphen
  // part goes, so C-1 gives C. The folder is ignored with either slash, and aSS5 does not match,
  // as the prefix must open the file name.
  struct Case {
    const char* file;
    const char* own;
    std::optional<std::string> main;
  } cases[] = {{"sem/SS5xx.inc", "A_1-2", "A_To1"}, {"SS6.inc", "B_3", "B_To3"},
               {"sem\\x_To.inc", "C-1", "C"},       {"sem/x+TS.inc", "D", "D"},
               {"s2.inc", "A_1-2", std::nullopt},   {"sem/aSS5.inc", "A_1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(editor::RepeaterMainName(c.file, c.own), c.main) << c.file;

  VsfRecord* file = Name(0x2090, "sem/SS5a.inc");
  VsfRecord* rep = Object(0x9101, P(0, 0));
  rep->word84 = store::IdOfRecord(file);
  store::SetObjectText(rep, "A_1-2");
  ASSERT_EQ(store::GetObjectText(rep), "A_1-2");
  // The main signal's name is A_To1, so the entry for A_To2 must not match, and a failed search
  // leaves word96 as it was.
  EXPECT_FALSE(editor::LinkRepeater(rep, {{"A_To2=x", 0x1000}}));
  EXPECT_EQ(rep->word96, 0u);
  // The part before "=" is compared with the wanted name, and the id paired with the matching
  // entry is stored. The match comes second here, so the search has to go past the first entry.
  EXPECT_TRUE(editor::LinkRepeater(rep, {{"B=1", 0x900}, {"A_To1=main", 0x1000}}));
  EXPECT_EQ(rep->word96, 0x1000u);
}

TEST_F(Selection, PoleSpansAreCheckedBothWays) {
  VsfRecord* a = Object(0x8101, P(0, 0));
  VsfRecord* b = Object(0x8101, P(50, 0));
  const uint32_t ia = store::IdOfRecord(a), ib = store::IdOfRecord(b);
  std::vector<std::string> asked;
  bool answer = false;
  // Stands in for the question box: it logs text and caption joined by "|" and gives the current
  // value of answer, which is captured by reference so that the test can change it between calls.
  auto ask = [&](std::string_view text, std::string_view caption) {
    asked.push_back(std::string(text) + "|" + std::string(caption));
    return answer;
  };
  // Well linked both ways: nothing to do.
  a->end2Link = ib, b->end1Link = ia | 1;
  EXPECT_EQ(editor::CheckPoleLinks(bin, a, ask), 0);
  EXPECT_TRUE(asked.empty());
  // A code naming slot 1 of a one-slot pole (c = 2 x slot count) is cleared without reading it.
  a->end2Link = ib | 2;
  EXPECT_EQ(editor::CheckPoleLinks(bin, a, ask), 1);
  EXPECT_EQ(a->end2Link, 0u);
  // No link back: asked; Cancel keeps, OK cuts both.
  a->end1Link = ib | 1;
  b->end2Link = 0;
  EXPECT_EQ(editor::CheckPoleLinks(bin, a, ask), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::string("Rozłączyć?|Nieprawidłowo połączone poprzednie przęsło!"_cp));
  answer = true;
  // Now b's end 2 leads to a third pole, which is still no link back to a. Agreeing clears both
  // fields, yet the result is 1: it counts mended spans and not fields.
  b->end2Link = store::IdOfRecord(Object(0x8101, P(9, 9)));
  EXPECT_EQ(editor::CheckPoleLinks(bin, a, ask), 1);
  EXPECT_EQ(a->end1Link, 0u);
  EXPECT_EQ(b->end2Link, 0u);
  // End 2 with code 0 to a pole whose end 1 is free: joined without a question.
  asked.clear();
  a->end2Link = ib;
  b->end1Link = 0;
  EXPECT_EQ(editor::CheckPoleLinks(bin, a, ask), 1);
  EXPECT_EQ(b->end1Link, ia | 1);
  EXPECT_TRUE(asked.empty());
  // A link to a record of another kind, or past the store, is cleared.
  a->end2Link = store::IdOfRecord(build.Straight(P(0, 0), P(1, 1)));
  // Shifting by 7 makes an id out of a slot number, here one that lies 1000 slots past the end.
  // Together with the link to a track this gives two repairs, and neither asks a question.
  a->end1Link = uint32_t(bin.SlotCount() + 1000) << 7;
  EXPECT_EQ(editor::CheckPoleLinks(bin, a, ask), 2);
  EXPECT_EQ(a->end1Link | a->end2Link, 0u);
}

TEST_F(Selection, PositionPreviewDrawsNearTracksAndPoles) {
  VsfRecord* t = build.Straight(P(-50, 0, 0), P(50, 0, 0));
  build.Straight(P(-50, 600), P(50, 600));  // beyond 400 m
  VsfRecord* pole = Object(0x8101, P(0, -3, 0), t);
  // The pole stands at y = -3 and the track runs along y = 0, so with this angle the track appears
  // to the right of the pole.
  pole->angle = float(std::numbers::pi / 2);  // the track lies on the positive side
  // The preview draws 20 px to the metre from the point (100,112). The pair 1500 and 6000 is in
  // millimetres and gives x = 100 + 30 and y = 112 - 120, the corner 130,-8 expected below.
  pole->SetU16At(112, 2000), pole->SetU16At(114, 5000), pole->SetU16At(120, 1500), pole->SetU16At(122, 6000);
  RecordingCanvas c(200, 150);
  editor::DrawPositionPreview(c, bin, pole);
  EXPECT_EQ(c.ops.front(), "fill FFFFFF");
  // One ballast outline, green, 3 m to the right (60 px) at rail level (cy = 112).
  ASSERT_EQ(c.Count("polyline"), 2) << c.ops.size();
  EXPECT_TRUE(c.Has("polyline 112,128 128,116 192,116 208,128 112,128 00FF00"));
  EXPECT_TRUE(c.Has("line 146,112 146,116 00FF00"));
  EXPECT_TRUE(c.Has("line 174,112 174,116 00FF00"));
  EXPECT_TRUE(c.Has("polyline 100,-8 130,-8 100,8 134,8 00B0FF"));
  EXPECT_TRUE(c.Has("line 97,112 104,112 000000"));
  EXPECT_TRUE(c.Has("line 100,109 100,116 000000"));
  // Past the track's end along its chord: not drawn.
  VsfRecord* beyond = Object(0xA101, P(80, -3), t);
  RecordingCanvas d(200, 150);
  editor::DrawPositionPreview(d, bin, beyond);
  EXPECT_EQ(d.Count("polyline"), 0);
}

TEST_F(Selection, CrossSectionPreviewMarksItsReferencePoint) {
  VsfRecord* s = Object(0x7201, P(0, 0));
  // P[0] and P[3] set the section's sideways direction, and P[2] is the origin from which the
  // reference point P[1] is measured.
  s->points[0] = P(0, -5, -1), s->points[3] = P(0, 5, -1), s->points[2] = P(0, 0),
  s->points[1] = P(0, 2, 0.5);
  RecordingCanvas c(200, 150);
  ASSERT_TRUE(editor::DrawCrossSectionPreview(c, s));
  // At 10 px to the metre around the centre (100,75), the reference point falls at x = 100 + 20
  // and y = 75 - 5. The marker is 6 px wide around x = 120 with its top at y = 70.
  EXPECT_EQ(c.Count("polyline"), 2);
  // (P[1] - P[2]) points along P[3] - P[0]: 2 m to the right, 0.5 m up.
  EXPECT_TRUE(c.Has("polyline 117,85 117,70 123,70 123,85 000000"));
  EXPECT_FALSE(editor::DrawCrossSectionPreview(c, nullptr));
}

TEST_F(Selection, CatalogueThumbnails) {
  // An .inc file leads to a picture below scenery: the extension gives way to "_.jpg", and a
  // parameter replaces the file's base name. Without a folder the base name becomes the folder, so
  // grass.inc with meadow gives grass\meadow_.jpg. Model files keep their own name, and slashes
  // turn into backslashes.
  struct Case {
    const char* file;
    const char* parameter;
    const char* name;
  } cases[] = {{"tree/oak.inc", "oak3", "o-vk45\\scenery\\tree\\oak3_.jpg"},
               {"grass.inc", "meadow", "o-vk45\\scenery\\grass\\meadow_.jpg"},
               {"obj/house.inc", "", "o-vk45\\scenery\\obj\\house_.jpg"},
               {"cars/car.t3d", "", "o-vk45\\models\\cars\\car.t3d"},
               {"x.e3d", "", "o-vk45\\x.e3d"}};
  for (const Case& c : cases)
    EXPECT_EQ(editor::CatalogueThumbnailName(c.file, c.parameter), c.name) << c.file;

  testing_support::ScratchDir dir;
  // The catalogue path is relative, so the picture has to be made below the folder that is current
  // during the lookup.
  testing_support::WorkingDir cwd(dir.path());
  std::filesystem::create_directories(dir.path() / "o-vk45/scenery/obj");
  QImage picture(16, 12, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(
      picture.save(QString::fromStdString((dir.path() / "o-vk45/scenery/obj/house_.jpg").string()), "JPG"));
  VsfRecord* o = Object(0xA101, P(0, 0));
  EXPECT_FALSE(editor::CatalogueThumbnailFile(o));
  // Just the first name has a picture on disk. Names that climb with "..", start at the root or
  // carry a drive letter must give nothing, and so must a plain name without a picture.
  for (const char* file :
       {"obj/house.inc", "../../etc/passwd", "/etc/passwd.inc", "C:\\x.inc", "obj/none.inc"}) {
    o->word84 = store::IdOfRecord(Name(0x20A0, file));
    EXPECT_EQ(bool(editor::CatalogueThumbnailFile(o)), file == std::string("obj/house.inc")) << file;
  }
}

TEST_F(Selection, GradelineChooserListsChainStarts) {
  auto one = build.GradeLine({P(0, 0), P(10, 0), P(20, 0)});
  auto two = build.GradeLine({P(0, 50), P(10, 50)});
  build.Chain(one);
  const auto entries = editor::GradelineChooserEntries(bin);
  // The first line has two segments and the second has one; the chooser gets one entry for a
  // chain, hence two and not three.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(editor::GradelineChainStart(one[1]), one[0]);
  // A ring ends at a repeat.
  build.Join(one[1], 1, one[0], 0);
  // With the ring closed there is no true first segment, so the test asks just that the walk stops
  // and returns some record.
  EXPECT_NE(editor::GradelineChainStart(one[1]), nullptr);
  (void)two;
}

// ---- the points tab ----

TEST_F(Selection, MemoryJoinsOnceThenIsUsedUp) {
  VsfRecord* m = build.Straight(P(0, 0), P(100, 0));
  VsfRecord* s = build.Straight(P(110, 5), P(200, 5));
  editor::PointMemory mem;
  // Points that the record does not have are refused: a straight offers its ends but no control
  // point and no branch.
  EXPECT_FALSE(editor::RememberPoint(m, nullptr, editor::kPointControl1, mem));
  EXPECT_FALSE(editor::RememberPoint(m, nullptr, editor::kPointBranch, mem));  // not a turnout
  ASSERT_TRUE(editor::RememberPoint(m, nullptr, editor::kPointEnd2, mem));
  EXPECT_EQ(editor::MemoryHint(mem), "x=100, y=0, z=0");
  EXPECT_EQ(editor::SetFromMemory(bin, s, mem, editor::kPointEnd1, 2, nullptr),
            editor::SetFromMemoryResult::Joined);
  // Joining moves the start of s from (110,5) to the remembered (100,0) and links the two tracks
  // in both directions. It also empties the memory, so repeating the call does nothing.
  EXPECT_EQ(s->points[0].x, M(100));
  EXPECT_EQ(s->points[0].y, 0);
  EXPECT_EQ(store::NeighbourAtStart(s), m);
  EXPECT_EQ(store::NeighbourAtEnd(m), s);
  EXPECT_EQ(mem.object, nullptr);
  EXPECT_EQ(editor::SetFromMemory(bin, s, mem, editor::kPointEnd1, 2, nullptr),
            editor::SetFromMemoryResult::Nothing);
  // The same object, or item "Żaden", does nothing.
  ASSERT_TRUE(editor::RememberPoint(m, nullptr, editor::kPointEnd1, mem));
  EXPECT_EQ(editor::SetFromMemory(bin, m, mem, editor::kPointEnd1, 2, nullptr),
            editor::SetFromMemoryResult::Nothing);
  EXPECT_EQ(editor::SetFromMemory(bin, s, mem, editor::kPointNone, 2, nullptr),
            editor::SetFromMemoryResult::Nothing);
  // Refused calls leave the memory filled, so the remembered point can still be used on another
  // target.
  EXPECT_NE(mem.object, nullptr);
}

TEST_F(Selection, MemoryRulesForLinksAndTriangles) {
  VsfRecord* track = build.Straight(P(0, 0), P(100, 0));
  VsfRecord* section = Object(0x7201, P(50, 0));
  editor::PointMemory mem;
  ASSERT_TRUE(editor::RememberPoint(track, nullptr, editor::kPointEnd1, mem));
  // 1. a cross section hangs on the remembered track.
  EXPECT_EQ(editor::SetFromMemory(bin, section, mem, editor::kPointEnd1, 4, nullptr),
            editor::SetFromMemoryResult::Linked);
  EXPECT_EQ(section->baseLink, store::IdOfRecord(track));
  // 6. a pole takes the remembered track as its name, then as its base.
  VsfRecord* pole = Object(0x8101, P(50, 3));
  // The memory was not filled again after the cross section: a link, unlike a join, does not use
  // it up. The pole arrives as the last argument and receives the link; the new straight is the
  // selected track.
  EXPECT_EQ(editor::SetFromMemory(bin, build.Straight(P(0, 9), P(9, 9)), mem, 0, 16, pole),
            editor::SetFromMemoryResult::Linked);
  EXPECT_EQ(pole->nameLink, store::IdOfRecord(track));
  // 4. a triangle's vertex 2 on the remembered end; a loose point of the wrong layer is refused.
  VsfRecord* tri = Object(0x3201, P(0, 0));
  EXPECT_EQ(editor::SetFromMemory(bin, tri, mem, editor::kPointEnd2, 4, nullptr),
            editor::SetFromMemoryResult::Linked);
  EXPECT_EQ(tri->points[2].x, track->points[0].x);
  VsfRecord* loose = Object(0x1101, P(1, 1));
  // The object is put straight into the memory, without RememberPoint, so that the check in
  // SetFromMemory itself has to refuse it.
  mem.object = loose;
  EXPECT_EQ(editor::SetFromMemory(bin, tri, mem, editor::kPointEnd1, 4, nullptr),
            editor::SetFromMemoryResult::Nothing);
}

TEST(SelectionWgs, JumpTexts) {
  // Warsaw in the plane grid lies about 637 km east, 486 km north: the origin of a file there.
  constexpr int32_t kEast = 637000, kNorth = 486000;
  // The result is the offset from the origin in 1/8192 m, held in 32 bits, and so reaches 262144 m
  // either way. Seen from the origin 0,0, the 637 km to the east do not fit.
  const auto base = editor::ParseWgsJump("52.23456,21.01234", kEast, kNorth);
  ASSERT_TRUE(base);
  EXPECT_NEAR(base->x / 8192.0, 0, 3000);
  EXPECT_NEAR(base->y / 8192.0, 0, 3000);
  // The readout's own format, and the same without the degree signs or with a blank moved.
  for (std::string_view t : {"52.23456\xB0, 21.01234\xB0", "52.23456, 21.01234", "52.23456 ,21.01234"}) {
    auto c = editor::ParseWgsJump(t, kEast, kNorth);
    ASSERT_TRUE(c) << t;
    EXPECT_EQ(c->x, base->x) << t;
    EXPECT_EQ(c->y, base->y) << t;
  }
  // Moving the origin 1000 m west puts the same place 1000 m further east of it, so x grows by
  // 1000 × 8192.
  EXPECT_EQ(editor::ParseWgsJump("52.23456, 21.01234", kEast - 1000, kNorth)->x, base->x + 1000 * 8192);
  for (std::string_view t : {"52.2, 0", "52.2", "", "\xB0\xB0", ",,", "1e308", "1e308, 1e308", "52, 1e308",
                             "-89, 170", "abc, def"})
    EXPECT_FALSE(editor::ParseWgsJump(t, kEast, kNorth)) << t;
  // A point further from the origin than the view's 32 bits reach leaves the view alone.
  EXPECT_FALSE(editor::ParseWgsJump("52.23456, 21.01234", 0, 0));
}

TEST_F(Selection, SearchBySlotAndName) {
  std::vector<VsfRecord*> tracks;
  // The pointers are kept while further records are allocated, so the test relies on records
  // staying in place. 200 tracks also make sure that slot 150 is in use.
  for (int i = 0; i < 200; ++i) tracks.push_back(build.Straight(P(i, 0), P(i + 1, 0)));
  VsfRecord* r150 = bin.SlotAt(150);
  ASSERT_TRUE(r150 && r150->Layer() >= 0x30);
  EXPECT_EQ(editor::SlotSearch(bin, ">150"), 150);
  // After "<" the number is an id and not a slot: 19200 / 128 = 150.
  EXPECT_EQ(editor::SlotSearch(bin, "<19200"), 150);
  EXPECT_FALSE(editor::SlotSearch(bin, ">0"));
  EXPECT_FALSE(editor::SlotSearch(bin, ">x"));
  EXPECT_FALSE(editor::SlotSearch(bin, ">99999"));
  EXPECT_FALSE(editor::SlotSearch(bin, "150"));
  store::SetObjectText(tracks[10], "Szlak");
  store::SetObjectText(tracks[100], "Szlak");
  const std::string name = store::GetObjectText(tracks[10]);
  const int first = editor::SearchByName(bin, 0, name, 2);
  ASSERT_EQ(first, store::SlotOf(tracks[10]));
  // The search begins after the given slot, so passing the last hit finds the next one. It does
  // not wrap round: from the end of the store it gives 0, which means no match.
  const int second = editor::SearchByName(bin, first, name, 2);
  // Naming a second record alike may leave it with a different text, so the second hit is checked
  // just when both texts agree.
  if (store::GetObjectText(tracks[100]) == name) {
    EXPECT_EQ(second, store::SlotOf(tracks[100]));
  }
  EXPECT_EQ(editor::SearchByName(bin, bin.SlotCount(), name, 2), 0);
  EXPECT_EQ(editor::SearchByName(bin, 0, "nic takiego", 2), 0);
}

TEST(SelectionDamaged, NonsenseStoresPickedShownPreviewedAndJoined) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd(dir.path());
  store::CurrentStoreScope scope;
  // Fixed seeds make a failure repeatable. The results of the helpers are not compared with
  // anything; what counts is that they return on links and kinds that make no sense.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const std::string bytes = testing_support::NonsenseStore(seed, 200);
    store::BinManager s;
    std::string error;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size(), &error), store::VsfLoad::Loaded) << error;
    store::CurrentStore = &s;
    RecordingCanvas canvas(200, 150);
    editor::PointMemory mem;
    // Slot 0 is left out, since a link of 0 means no record.
    for (int i = 1; i < s.SlotCount(); ++i) {
      VsfRecord* r = s.SlotAt(i);
      if (!r || r->count < 1) continue;
      VsfRecord* sel = editor::NormaliseSelection(s, r);
      editor::DescribeSelection(sel);
      editor::GradelineChainStart(sel);
      VsfRecord* t = store::NameRecordOf(r);
      if (store::IsPathSegment(t)) {
        editor::EnterSignalLinks(t, r);
        editor::PutBackBeside(t, r);
      }
      editor::LinkRepeater(r, {{"A_To1=x", 128}});
      // The answer changes with the parity of the slot, so both keeping and cutting a span are
      // exercised.
      editor::CheckPoleLinks(s, r, [i](std::string_view, std::string_view) { return i % 2 == 0; });
      if (i % 7 == 0) editor::DrawPositionPreview(canvas, s, r);
      editor::DrawCrossSectionPreview(canvas, r);
      editor::CatalogueThumbnailFile(r);
      // The memory outlives one turn of the loop, so a point remembered from one record is later
      // applied to quite different ones, with point codes from 0 to 5 and layer bits from 1 to
      // 128.
      if (i % 3 == 0) editor::RememberPoint(r, r, 1 + i % 5, mem);
      editor::SetFromMemory(s, sel, mem, i % 6, 1u << (i % 8), r);
    }
    editor::GradelineChooserEntries(s);
    editor::SearchByName(s, 0, "none", 2);
    editor::SearchByName(s, 0, "none", 32);
    for (const char* t : {">1", ">199", "<128", ">131071"}) editor::SlotSearch(s, t);
    // The store has been changed by the calls above, and it must still be in a state that can be
    // written out.
    ASSERT_TRUE(s.SaveToFile(dir.path() / "again.vsf", &error)) << error;
  }
}

}  // namespace
