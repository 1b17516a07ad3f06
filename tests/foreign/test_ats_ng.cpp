// ATS NG route tiles: element records and links, tiles built from stores (open ends, switches,
// arcs either way round), damaged tiles, the import into a VSF file and the NG export.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "TramSample.h"
#include "foreign/AtsNg.h"
#include "foreign/Export.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Segments.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using foreign::AtsElement;
using foreign::AtsSector;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::StoreBuilder;
using testing_support::WriteFile;

namespace {

// A tile file from words: the header ("ATSr", version, count) and the words as they stand.
std::string TileBytes(int32_t count, const std::vector<int32_t>& words, const char* magic = "ATSr") {
  std::string out(magic, 4);
  auto put = [&](int32_t w) {
    const uint32_t u = uint32_t(w);
    for (int i = 0; i < 4; ++i) out.push_back(char(u >> (8 * i)));
  };
  put(1);
  put(count);
  for (int32_t w : words) put(w);
  return out;
}

int32_t F(float v) { return std::bit_cast<int32_t>(v); }

// The element as a text line: kind, links, and the words of its record.
std::string Dump(const AtsSector& tile) {
  std::string out;
  for (int i = 0; i < tile.Count(); ++i) {
    const AtsElement e = *tile.ElementAt(i);
    out += std::to_string(i) + " " + foreign::AtsKindWord(e.Kind()) + " start " + std::to_string(e.StartLink()) +
           " end " + std::to_string(e.EndLink(false)) + " branch " + std::to_string(e.EndLink(true)) + " |";
    for (int w = 1; w < e.RecordWords(); ++w) out += " " + std::to_string(e.words[w].Get());
    out += "\n";
  }
  return out;
}

VsfRecord* Gauged(VsfRecord* r, uint16_t mm = 1435) {
  r->width1 = mm, r->width2 = mm;
  return r;
}

}  // namespace

// Record lengths follow from the kind alone; a kind of 7 or more (or a negative one) is one word,
// read and written.
TEST(AtsNgElement, RecordWordsFollowTheKind) {
  const struct {
    int32_t kind;
    int words;
  } cases[] = {{0, 1},  {1, 3},    {2, 15},        {3, 14}, {4, 11}, {5, 12}, {6, 10},
               {7, 1},  {1000, 1}, {INT32_MAX, 1}, {-1, 1}, {INT32_MIN, 1}};
  for (const auto& c : cases) EXPECT_EQ(AtsElement::RecordWords(c.kind), c.words) << c.kind;

  ScratchDir scratch;
  const std::string bytes = TileBytes(3, {7, 3, 0, 1, -1, F(1), F(2), F(0), 0, F(3), F(4), F(0), 0, 0, 0, 1 << 30});
  WriteFile(scratch / foreign::kAtsTileName, bytes);
  AtsSector tile;
  std::string error;
  ASSERT_TRUE(tile.LoadFromFile(scratch / foreign::kAtsTileName, &error)) << error;
  ASSERT_EQ(tile.Count(), 3);
  EXPECT_EQ(tile.KindAt(0), 7);
  EXPECT_EQ(tile.KindAt(1), 3);
  EXPECT_EQ(tile.KindAt(2), 1 << 30);
  EXPECT_EQ(tile.ElementAt(1)->StartLink(), 2);  // index 1, flag clear
  EXPECT_EQ(tile.ElementAt(1)->EndLink(), 0);    // index -1: none
  EXPECT_FALSE(tile.ElementAt(3));
  EXPECT_FALSE(tile.ElementAt(-1));
  EXPECT_EQ(tile.Bytes(), bytes);
}

// Signed links: the index and the flag bit of the end, per kind; a switch point's end and branch
// go together; an open end is index -1 with its flag clear.
TEST(AtsNgElement, LinksKeepIndexAndSide) {
  const struct {
    int32_t kind;
    int startWord, endWord, flagsWord;
  } kinds[] = {{1, 1, 0, 2}, {2, 2, 3, 13}, {3, 2, 3, 12}, {4, 2, 3, 8}, {5, 2, 3, 8}, {6, 2, 0, 7}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    AtsElement e{};
    e.Init(k.kind);
    e.SetStartLink(-5);
    EXPECT_EQ(e.words[k.startWord], 4);
    EXPECT_EQ(e.words[k.flagsWord] & 1, 1);
    EXPECT_EQ(e.StartLink(), -5);
    e.SetStartLink(7);
    EXPECT_EQ(e.StartLink(), 7);
    EXPECT_EQ(e.words[k.flagsWord] & 1, 0);
    e.SetEndLink(-3);
    EXPECT_EQ(e.EndLink(), k.endWord ? -3 : 0);
    e.SetStartLink(0);
    EXPECT_EQ(e.words[k.startWord], -1);
    EXPECT_EQ(e.words[k.flagsWord] & 1, 0);
    EXPECT_EQ(e.StartLink(), 0);
  }
  AtsElement point{};
  point.Init(foreign::kAtsSwitchPoint);
  point.SetEndLink(5);
  EXPECT_EQ(point.words[3], 4);
  EXPECT_EQ(point.words[4], 5);
  EXPECT_EQ(point.EndLink(false), 5);
  EXPECT_EQ(point.EndLink(true), 6);
  point.SetEndLink(-5);
  EXPECT_EQ(point.words[8] & 6, 6);
  EXPECT_EQ(point.EndLink(true), -6);
  // Any negative index reads as none; an index past every tile still reads as a number.
  point.words[2] = -7;
  EXPECT_EQ(point.StartLink(), 0);
  point.words[2] = INT32_MAX;
  EXPECT_EQ(point.StartLink(), int64_t(INT32_MAX) + 1);
}

// A store of one straight whose ends are open: one straight element, both links open (-1) and
// its flags clear, the ends in metres, the gauge by the table.
TEST(AtsNgBuild, AnOpenStraight) {
  store::BinManager bin;
  StoreBuilder b(bin);
  Gauged(b.Straight(P(10, 20, 1), P(40, 60, 2)), 1000);
  AtsSector tile;
  tile.BuildFromScene(bin);
  ASSERT_EQ(tile.Count(), 1);
  const AtsElement e = *tile.ElementAt(0);
  EXPECT_EQ(e.Kind(), foreign::kAtsStraight);
  EXPECT_EQ(e.words[1], 1);  // 1000 mm
  EXPECT_EQ(e.words[2], -1);
  EXPECT_EQ(e.words[3], -1);
  EXPECT_EQ(e.words[12], 0);
  EXPECT_EQ(e.StartLink(), 0);
  EXPECT_EQ(e.EndLink(), 0);
  EXPECT_FLOAT_EQ(e.Float(4), 10);
  EXPECT_FLOAT_EQ(e.Float(5), 20);
  EXPECT_FLOAT_EQ(e.Float(6), 1);
  EXPECT_FLOAT_EQ(e.Float(8), 40);
  EXPECT_FLOAT_EQ(e.Float(9), 60);
  EXPECT_FLOAT_EQ(e.Float(10), 2);
  EXPECT_EQ(e.words[7], 0);
  EXPECT_EQ(e.words[11], 0);
  EXPECT_EQ(tile.Bytes().size(), 12u + 14 * 4);
}

// A switch takes three elements (point, straight route, branch arc); a track on its branch starts
// at the arc's end: -(s + 3). A store without tracks gives a tile without elements.
TEST(AtsNgBuild, ASwitchWithATrackOnItsBranch) {
  store::BinManager bin;
  StoreBuilder b(bin);
  Gauged(b.Straight(P(-30, 0), P(-20, 0)), 900);  // s = 1: an element before the switch
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, false);
  Gauged(t), Gauged(t->Next());
  VsfRecord* branch = t->Next();
  VsfRecord* onBranch = Gauged(b.Straight(branch->End2(), P(60, 10)));
  b.Join(t, 3, onBranch, 0);
  AtsSector tile;
  tile.BuildFromScene(bin);
  ASSERT_EQ(tile.Count(), 5);
  const int s = 1;
  EXPECT_EQ(tile.ElementAt(0)->words[1], 2);  // 900 mm
  const AtsElement point = *tile.ElementAt(s), straight = *tile.ElementAt(s + 1), arc = *tile.ElementAt(s + 2);
  EXPECT_EQ(point.Kind(), foreign::kAtsSwitchPoint);
  EXPECT_EQ(straight.Kind(), foreign::kAtsStraight);
  EXPECT_EQ(arc.Kind(), foreign::kAtsArc);
  EXPECT_EQ(point.StartLink(), 0);
  EXPECT_EQ(point.EndLink(false), s + 2);
  EXPECT_EQ(point.EndLink(true), s + 3);
  EXPECT_EQ(straight.StartLink(), -(s + 1));
  EXPECT_EQ(arc.StartLink(), -(s + 1));
  EXPECT_EQ(straight.EndLink(), 0);
  EXPECT_EQ(arc.EndLink(), s + 4);  // the track's start
  EXPECT_EQ(tile.ElementAt(s + 3)->StartLink(), -(s + 3));
  EXPECT_FLOAT_EQ(point.Float(5), 0);
  EXPECT_FLOAT_EQ(point.Float(6), 0);
  EXPECT_NEAR(straight.Float(8), double(t->End2().x) / 8192, 1e-4);

  store::BinManager empty;
  AtsSector none;
  none.BuildFromScene(empty);
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(none.Bytes(), TileBytes(0, {}));
}

// Arc angles: bearings of the ends from the centre; a right-hand arc whose end bearing comes out
// smaller than its start bearing gets 360 added, a left-hand one whose end bearing is larger gets
// 360 taken off. The radius is kept in metres, so the import finds the same circle again.
TEST(AtsNgBuild, ArcBearingsGoRoundTheRightWay) {
  const double r = 25;
  auto at = [&](double deg) {
    const double a = deg * std::numbers::pi / 180;
    return P(r * std::sin(a), r * std::cos(a));
  };
  const struct {
    const char* name;
    double from, to;
    bool left;
    double w11, w12;
  } cases[] = {
      {"right across south", 170, -170, false, 170, 190},
      {"left across south", -170, 170, true, -170, -190},
      {"right, no wrap", 10, 80, false, 10, 80},
      {"left, no wrap", 80, 10, true, 80, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store::BinManager bin;
    StoreBuilder b(bin);
    VsfRecord* arc = b.Arc(at(c.from), at(c.to), M(r), c.left);
    EXPECT_EQ(store::ArcOfSegment(arc) > 0, c.left);
    AtsSector tile;
    tile.BuildFromScene(bin);
    ASSERT_EQ(tile.Count(), 1);
    const AtsElement e = *tile.ElementAt(0);
    EXPECT_EQ(e.Kind(), foreign::kAtsArc);
    EXPECT_NEAR(e.Float(4), r, 1e-3);
    EXPECT_NEAR(e.Float(5), 0, 0.05);
    EXPECT_NEAR(e.Float(6), 0, 0.05);
    EXPECT_NEAR(e.Float(11), c.w11, 0.05);
    EXPECT_NEAR(e.Float(12), c.w12, 0.05);
  }
}

// Damaged tiles give a defined tile and a message: short headers, counts past the data (or
// negative), a cut last element; the table never grows beyond the data.
TEST(AtsNgTile, DamagedFilesGiveWhatTheyHold) {
  ScratchDir scratch;
  const fs::path file = scratch / foreign::kAtsTileName;
  AtsSector tile;
  std::string error;
  ASSERT_TRUE(tile.LoadFromFile(scratch / "missing.rtm", &error));
  EXPECT_EQ(tile.Count(), 0);
  for (size_t n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    WriteFile(file, TileBytes(5, {}).substr(0, n));
    foreign::AtsTileDamage damage;
    EXPECT_FALSE(tile.LoadFromFile(file, &error, &damage));
    EXPECT_TRUE(damage.shortHeader);
    EXPECT_NE(error.find("uszkodzony"), std::string::npos);
    EXPECT_EQ(tile.Count(), 0);
  }
  const struct {
    const char* name;
    int32_t count;
    std::vector<int32_t> words;
    int loaded;
  } cases[] = {
      {"count past the words", INT32_MAX, {0, 0, 7}, 3},
      {"negative count", -4, {0, 0}, 0},
      {"a cut last element", 2, {0, 3, 0, 0}, 1},
      {"a cut only element", 1, {2, 1, 2}, 0},
      {"a word left behind", 1, {0, 5}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = TileBytes(c.count, c.words);
    WriteFile(file, bytes);
    foreign::AtsTileDamage damage;
    const bool whole = tile.LoadFromFile(file, &error, &damage);
    EXPECT_EQ(tile.Count(), c.loaded);
    EXPECT_EQ(whole, c.count == c.loaded) << error;
    EXPECT_EQ(whole, error.empty()) << error;
    for (int i = 0; i < tile.Count(); ++i) EXPECT_TRUE(tile.ElementAt(i));
    EXPECT_FALSE(tile.ElementAt(c.loaded));
    // A tile that was read writes the elements it holds under their own count.
    const std::string again = tile.Bytes();
    EXPECT_EQ(again.size() >= 12, true);
  }
}

// The import: arcs and straights become tracks "t<i>" linked as the tile links them; switch
// points (no record) drop their links; elements whose numbers give no track are left out and
// counted. The caller's store stays current, after a failed save too.
TEST(AtsNgImport, PlainTracksImportBackLinked) {
  foreign_test::KeepStoreOrigin origin;
  ScratchDir scratch;
  store::BinManager bin;
  StoreBuilder b(bin);
  VsfRecord* s1 = Gauged(b.Straight(P(0, 0, 1), P(30, 0, 1)), 1000);
  VsfRecord* arc = Gauged(b.Arc(P(30, 0, 1), P(55, 25, 2), M(25), true), 1000);
  VsfRecord* s2 = Gauged(b.Straight(P(55, 25, 2), P(55, 60, 2)), 1000);
  b.Chain({s1, arc, s2});
  AtsSector tile;
  tile.BuildFromScene(bin);
  ASSERT_EQ(tile.Count(), 3);
  ASSERT_TRUE(tile.SaveToFolder(scratch.path()));
  AtsSector read;
  ASSERT_TRUE(read.LoadFromFile(scratch / foreign::kAtsTileName));
  EXPECT_EQ(read.Bytes(), tile.Bytes());

  store::BinManager caller;
  ASSERT_EQ(store::CurrentStore, &caller);
  foreign::AtsImportReport report;
  std::string error;
  ASSERT_TRUE(foreign::AtsImportToScene(read, scratch / "route.vsf", &error, &report)) << error;
  EXPECT_EQ(store::CurrentStore, &caller);
  EXPECT_EQ(report.records, 3);
  EXPECT_EQ(report.skipped, 0);

  store::BinManager back;
  ASSERT_EQ(back.LoadFromFile(scratch / "route.vsf", &error), store::VsfLoad::Loaded) << error;
  std::vector<VsfRecord*> tracks;
  back.EachCountedSlot([&](VsfRecord* r) {
    if (store::IsTrack(r)) tracks.push_back(r);
  });
  ASSERT_EQ(tracks.size(), 3u);
  const VsfRecord* original[] = {s1, arc, s2};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    VsfRecord* r = tracks[size_t(i)];
    EXPECT_EQ(store::GetCurveText(r), "t" + std::to_string(i));
    EXPECT_EQ(r->width1, 1000);
    EXPECT_EQ(r->kind, i == 1 ? 0x4002 : 0x4001);
    for (int end : {store::kEnd1, store::kEnd2}) {
      EXPECT_NEAR(r->points[end].x, original[i]->points[end].x, 2);
      EXPECT_NEAR(r->points[end].y, original[i]->points[end].y, 2);
      EXPECT_NEAR(r->points[end].z, original[i]->points[end].z, 2);
    }
    EXPECT_GT(r->length, 0);
    EXPECT_NE(r->word84, 0u);
    EXPECT_NE(r->word88, 0u);
  }
  EXPECT_EQ(tracks[0]->end1Link, 0u);
  EXPECT_EQ(tracks[0]->end2Link, store::IdOfRecord(tracks[1]) + 0);
  EXPECT_EQ(tracks[1]->end1Link, store::IdOfRecord(tracks[0]) + 1);
  EXPECT_EQ(tracks[1]->end2Link, store::IdOfRecord(tracks[2]) + 0);
  EXPECT_EQ(tracks[2]->end1Link, store::IdOfRecord(tracks[1]) + 1);
  EXPECT_EQ(tracks[2]->end2Link, 0u);
  EXPECT_NEAR(tracks[1]->offset, M(25), 1);
  store::CurrentStore = &caller;

  // A folder that does not exist: the save fails with its reason; the caller's store is current.
  EXPECT_FALSE(foreign::AtsImportToScene(read, scratch / "no" / "route.vsf", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(store::CurrentStore, &caller);
}

TEST(AtsNgImport, DamagedElementsAreLeftOut) {
  ScratchDir scratch;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 0: a straight of NaN, 1: an arc of radius 0, 2: a straight linked to 40 and to -3 (a
  // negative index), 3: an arc of 1e30 m, 4: a straight linked to itself at both ends, 5: a
  // straight with gauge code 9, linked from its start to the end of 2.
  std::vector<int32_t> words = {
      3, 0, -1, -1, F(nan), F(0), F(0), 0, F(1), F(1), F(0), 0, 0, 0,
      2, 0, -1, -1, F(0), F(0), F(0), F(0), 0, F(0), 0, F(0), F(90), 0, 0,
      3, 0, 40, -3, F(0), F(0), F(0), 0, F(10), F(0), F(0), 0, 0, 0,
      2, 0, -1, -1, F(1e30f), F(0), F(0), F(0), 0, F(0), 0, F(0), F(90), 0, 0,
      3, 0, 4, 4, F(0), F(5), F(0), 0, F(10), F(5), F(0), 0, 1, 0,
      3, 9, 2, -1, F(10), F(0), F(0), 0, F(20), F(0), F(0), 0, 1, 0,
  };
  WriteFile(scratch / foreign::kAtsTileName, TileBytes(6, words));
  AtsSector tile;
  std::string error;
  ASSERT_TRUE(tile.LoadFromFile(scratch / foreign::kAtsTileName, &error)) << error;
  ASSERT_EQ(tile.Count(), 6);
  foreign::AtsImportReport report;
  ASSERT_TRUE(foreign::AtsImportToScene(tile, scratch / "d.vsf", &error, &report)) << error;
  EXPECT_EQ(report.records, 3);
  EXPECT_EQ(report.skipped, 3);
  store::BinManager back;
  ASSERT_EQ(back.LoadFromFile(scratch / "d.vsf", &error), store::VsfLoad::Loaded) << error;
  std::vector<VsfRecord*> tracks;
  back.EachCountedSlot([&](VsfRecord* r) {
    if (store::IsTrack(r)) tracks.push_back(r);
  });
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(store::GetCurveText(tracks[0]), "t2");
  EXPECT_EQ(tracks[0]->end1Link, 0u);
  EXPECT_EQ(tracks[0]->end2Link, store::IdOfRecord(tracks[2]) + 0);
  EXPECT_EQ(tracks[2]->width1, 1435);
  EXPECT_EQ(tracks[1]->end1Link, 0u);
  EXPECT_EQ(tracks[1]->end2Link, 0u);
}

// The tile of sample/vsfdata/tramwaj.vsf written and read back; "00000000-00000000.rtm" goes
// where [ATS] "export" says, into the folder "eksport\ats" without it, and a second export replaces
// the first.
TEST(AtsNgExport, TheTileGoesWhereTheSettingsSay) {
  ScratchDir scratch;
  testing_support::WorkingDir cwd(scratch.path());
  foreign_test::KeepStoreOrigin origin;
  auto savedIni = std::move(ProgramIni);
  ProgramIni = std::make_unique<plat::IniFile>(scratch / "VARNOLET.INI");
  store::BinManager bin;
  std::string error;
  ASSERT_EQ(bin.LoadFromFile(foreign_test::TramSampleFile(), &error), store::VsfLoad::Loaded) << error;
  // Unset, the export's own folder "eksport\ats", never the root: a tile in the root stays.
  WriteFile(scratch / foreign::kAtsTileName, "old");
  ASSERT_TRUE(foreign::ExportAtsRtm(bin, &error)) << error;
  EXPECT_NE(error.find(foreign::kAtsTileName), std::string::npos) << error;
  EXPECT_EQ(ReadFile(scratch / foreign::kAtsTileName), "old");
  // A second export replaces the first without a question: the export wrote it.
  ASSERT_TRUE(foreign::ExportAtsRtm(bin, &error)) << error;
  AtsSector tile;
  ASSERT_TRUE(tile.LoadFromFile(scratch / "eksport" / "ats" / foreign::kAtsTileName, &error)) << error;
  EXPECT_EQ(tile.Count(), 13);  // 2 switches of 3 elements and 7 plain tracks

  fs::create_directories(scratch / "data/maps/miasto/trasa");
  ProgramIni->WriteString("ATS", "export", "data\\maps\\miasto\\trasa");
  ASSERT_TRUE(foreign::ExportAtsRtm(bin, &error)) << error;
  EXPECT_EQ(ReadFile(scratch / "data/maps/miasto/trasa" / foreign::kAtsTileName),
            ReadFile(scratch / "eksport" / "ats" / foreign::kAtsTileName));
  ProgramIni->WriteString("ATS", "export", "data\\missing");
  EXPECT_FALSE(foreign::ExportAtsRtm(bin, &error));
  EXPECT_FALSE(error.empty());
  ProgramIni = std::move(savedIni);
}

// The settings name the export's own folder relative to the root: the root moved elsewhere still
// knows the files its export wrote and replaces them without a question. An older record with the
// folder's absolute path is read as the same folder.
TEST(AtsNgExport, AMovedRootKnowsItsOwnExport) {
  ScratchDir first, second;
  foreign_test::KeepStoreOrigin origin;
  auto savedIni = std::move(ProgramIni);
  plat::ScriptedAsker asker(plat::AskAnswer::No);
  plat::AskerScope scope(&asker);
  store::BinManager bin;
  std::string error;
  ASSERT_EQ(bin.LoadFromFile(foreign_test::TramSampleFile(), &error), store::VsfLoad::Loaded) << error;
  {
    testing_support::WorkingDir cwd(first.path());
    ProgramIni = std::make_unique<plat::IniFile>(first / "VARNOLET.INI");
    ASSERT_TRUE(foreign::ExportAtsRtm(bin, &error)) << error;
    EXPECT_EQ(ProgramIni->ReadString("ATS", "written", ""),
              std::string("eksport\\ats,") + foreign::kAtsTileName);
    ProgramIni.reset();
  }
  // The whole root elsewhere.
  fs::copy(first.path(), second.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  {
    testing_support::WorkingDir cwd(second.path());
    plat::RootPath::ClearCache();
    ProgramIni = std::make_unique<plat::IniFile>(second / "VARNOLET.INI");
    ASSERT_TRUE(foreign::ExportAtsRtm(bin, &error)) << error;
    EXPECT_TRUE(asker.Questions().empty());
    // A record that names the folder by its absolute path (older settings) is the same folder,
    // and is kept by its relative name from now on.
    const std::string absolute = plat::PathTo1250(fs::canonical(second / "eksport" / "ats"));
    ProgramIni->WriteString("ATS", "written", absolute + "," + foreign::kAtsTileName);
    ASSERT_TRUE(foreign::ExportAtsRtm(bin, &error)) << error;
    EXPECT_TRUE(asker.Questions().empty());
    EXPECT_EQ(ProgramIni->ReadString("ATS", "written", ""),
              std::string("eksport\\ats,") + foreign::kAtsTileName);
    // A file the export did not write is still asked about.
    ProgramIni->WriteString("ATS", "written", "eksport\\ats");
    EXPECT_FALSE(foreign::ExportAtsRtm(bin, &error));
    EXPECT_EQ(asker.Questions().size(), 1u);
    ProgramIni.reset();
  }
  ProgramIni = std::move(savedIni);
}

// tests/foreign/data/every-kind.rtm: a tile written from the element table by hand, one element
// of each kind and one unknown, beside its dump. VARNOLET_WRITE_SAMPLES=1 writes both anew.
TEST(AtsNgTile, TheHandWrittenTileReadsAsItsDump) {
  const fs::path data = testing_support::SourceDir() / "tests/foreign/data";
  const std::vector<int32_t> words = {
      0,                                                                                       // 0 empty
      1, 2, 1,                                                                                 // 1 end: to the end of 2
      2, 1, 3, 4, F(20), F(100), F(50), F(1.5f), 0, F(1.5f), 0, F(-90), F(0), 2, 0,             // 2 arc
      3, 0, 0, 3, F(80), F(50), F(1.5f), 0, F(100), F(50), F(1.5f), 0, 0, 0,                    // 3 straight
      4, 4, 5, 6, 7, F(100), F(50), F(1.5f), 0, 0, 0,                                           // 4 switch point
      5, 0, 4, 8, 0, 0, 0, 0, 2, 0, 0, 0,                                                       // 5 event
      6, 0, 5, 0, 0, 0, 0, 1, 0, 0,                                                             // 6 portal
      12,                                                                                      // 7 unknown
  };
  const std::string bytes = TileBytes(8, words);
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) {
    WriteFile(data / "every-kind.rtm", bytes);
    AtsSector tile;
    ASSERT_TRUE(tile.LoadFromFile(data / "every-kind.rtm"));
    WriteFile(data / "every-kind.txt", Dump(tile));
  }
  EXPECT_EQ(ReadFile(data / "every-kind.rtm"), bytes);
  AtsSector tile;
  std::string error;
  ASSERT_TRUE(tile.LoadFromFile(data / "every-kind.rtm", &error)) << error;
  EXPECT_EQ(Dump(tile), ReadFile(data / "every-kind.txt"));
  EXPECT_EQ(tile.Bytes(), bytes);
}
