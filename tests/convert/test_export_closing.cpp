// The export's closing statements read back: every vehicle of the store is in a train set of the
// written text, as the scenery reader reads it, or named in the export's result with its reason;
// every track comes back, each train set names a track that is there, and no two stored names
// come out as one word.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ConvertTestSupport.h"
#include "convert/Exporter.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtrainset.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using namespace convert;
using convert_test::Id;
using convert_test::Named;
using convert_test::StringSink;
using store::VsfRecord;
using testing_support::P;

namespace {

class ClosingReadBack : public ::testing::Test {
 public:
  ClosingReadBack() : build(bin), exporter(bin) {
    store::CurrentStore = &bin;
    fileRecord = bin.Allocate(store::kKindSceneryName, 1, false);
    for (int g = 0; g < 16; ++g) fileRecord->SetU16At(20 + 2 * g, 0xFFFF);
    exporter.date = "2026-12-14";
    exporter.randomBelow = [](int) { return 0; };
    exporter.options.firstInit = true;
  }
  // A straight track 100 m long, 20 m east of the last one.
  VsfRecord* Track(const std::string& name) {
    VsfRecord* t = build.Straight(P(x_, 0), P(x_, 100));
    x_ += 20;
    t->limit = 255;
    store::SetObjectText(t, name);
    ++tracksIn;
    return t;
  }
  // A vehicle `at` metres along `track` with a model and a skin (both optional).
  VsfRecord* Vehicle(VsfRecord* track, const std::string& name, const std::string& model = "pkp/en57.mmd",
                     const std::string& skin = "x/skin1") {
    VsfRecord* v = bin.Allocate(0xB000, 1, false);
    v->nameLink = track ? Id(track) : 0;
    const double x = track ? track->points[1].x / 8192.0 : 0;
    v->points[0] = P(x, 20), v->points[1] = P(x, 30);
    v->SetF32At(100, 1000);
    store::SetObjectText(v, name);
    if (!model.empty()) v->word84 = Id(Named(0x20B0, model));
    if (!skin.empty()) v->word88 = Id(Named(0x21B0, skin));
    ++vehiclesIn;
    return v;
  }
  static void Couple(VsfRecord* a, VsfRecord* b) {
    a->end2Link = Id(b);
    b->end1Link = Id(a);
  }

  store::CurrentStoreScope keep;
  store::BinManager bin;
  testing_support::StoreBuilder build;
  SceneryExporter exporter;
  VsfRecord* fileRecord = nullptr;
  int tracksIn = 0, vehiclesIn = 0;
  double x_ = 0;
};

struct ReadBack {
  int errors = 0, tracks = 0, trainSets = 0, vehicles = 0;
  std::multiset<std::string> trackNames;
  std::vector<std::string> setTracks;     // the track each train set names
  std::vector<std::string> vehicleNames;  // with folder, skin and model as read
};

ReadBack Read(const std::string& text) {
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd(scratch.path());
  plat::RootPath::ClearCache();
  testing_support::WriteFile(scratch.path() / "scenery" / "EXPORT.SCN", text);
  SymScenery scenery(nullptr, "scenery\\EXPORT.SCN");
  SymScenery* previous = CurrentScenery;
  CurrentScenery = &scenery;
  ReadBack r;
  EXPECT_TRUE(scenery.Load());
  for (SymItem* item = scenery.firstChild; item; item = item->Next()) {
    r.errors += item->TypeId() == symtype::Error;
    if (auto* t = dynamic_cast<SymTrack*>(item)) {
      ++r.tracks;
      r.trackNames.insert(t->Name());
    }
    if (auto* set = dynamic_cast<SymTrainSet*>(item)) {
      ++r.trainSets;
      r.setTracks.push_back(set->track);
      for (SymItem* v = set->firstChild; v; v = v->Next()) {
        r.errors += v->TypeId() == symtype::Error;
        if (auto* d = dynamic_cast<SymNodeDynamic*>(v)) {
          ++r.vehicles;
          r.vehicleNames.push_back(d->Name() + " " + d->files.Text());
        }
      }
    }
  }
  CurrentScenery = previous;
  plat::RootPath::ClearCache();
  return r;
}

// One row a store: what it holds, the train sets the text must have, and the vehicles the export
// must name as left out or written with the skin "none".
struct Row {
  const char* what;
  std::function<void(ClosingReadBack&)> fill;
  int trainSets;
  int leftOut;
  int withoutSkin;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }

class ClosingTable : public ClosingReadBack, public ::testing::WithParamInterface<Row> {};

TEST_P(ClosingTable, EveryVehicleIsWrittenOrNamed) {
  const Row& row = GetParam();
  row.fill(*this);
  StringSink sink;
  ASSERT_TRUE(exporter.ExportTo(sink, fileRecord, false));
  const ReadBack out = Read(sink.text);
  EXPECT_EQ(out.errors, 0) << sink.text;
  EXPECT_EQ(out.tracks, tracksIn) << sink.text;
  EXPECT_EQ(out.trainSets, row.trainSets) << sink.text;
  EXPECT_EQ(int(exporter.vehiclesLeftOut.size()), row.leftOut) << ExportWarnings(exporter);
  EXPECT_EQ(out.vehicles + int(exporter.vehiclesLeftOut.size()), vehiclesIn)
      << sink.text << ExportWarnings(exporter);
  EXPECT_EQ(int(exporter.vehiclesWithoutSkin.size()), row.withoutSkin);
  // A train set stands on a track of the text, which no other track shares a name with.
  for (const std::string& track : out.setTracks)
    EXPECT_EQ(out.trackNames.count(track), 1u) << track << sink.text;
  // Every vehicle reads back whole: a name and three file words.
  for (const std::string& v : out.vehicleNames) {
    int words = 1;
    for (char c : v) words += c == ' ';
    EXPECT_EQ(words, 4) << v;
  }
  // What was left out is told, each vehicle with its reason.
  const std::string warnings = ExportWarnings(exporter);
  for (const auto& [name, why] : exporter.vehiclesLeftOut)
    EXPECT_NE(warnings.find("\"" + name + "\": " + why), std::string::npos) << warnings;
  for (const std::string& name : exporter.vehiclesWithoutSkin)
    EXPECT_NE(warnings.find("\"" + name + "\""), std::string::npos) << warnings;
}

INSTANTIATE_TEST_SUITE_P(
    Stores, ClosingTable,
    ::testing::Values(Row{"a chain of two on a named track",
                          [](ClosingReadBack& s) {
                            VsfRecord* t = s.Track("tor1");
                            ClosingReadBack::Couple(s.Vehicle(t, "V1"), s.Vehicle(t, "V2"));
                          },
                          1, 0, 0},
                      Row{"on a track without a name, with a remark only, named none, on no track",
                          [](ClosingReadBack& s) {
                            s.Vehicle(s.Track("tor1"), "V1");
                            s.Vehicle(s.Track(""), "V2");
                            s.Vehicle(s.Track("//uwaga"), "V3");
                            VsfRecord* none = s.Track("none");
                            ClosingReadBack::Couple(s.Vehicle(none, "V4"), s.Vehicle(none, "V5"));
                            s.Vehicle(nullptr, "V6");
                          },
                          1, 5, 0},
                      Row{"without a model",
                          [](ClosingReadBack& s) {
                            VsfRecord* t = s.Track("tor1");
                            ClosingReadBack::Couple(s.Vehicle(t, "V1"), s.Vehicle(t, "V2", ""));
                            s.Vehicle(t, "V3", "bezfolderu");
                          },
                          1, 2, 0},
                      Row{"a skin text ending in a folder separator",
                          [](ClosingReadBack& s) {
                            VsfRecord* t = s.Track("tor1");
                            ClosingReadBack::Couple(s.Vehicle(t, "V1", "pkp/en57.mmd", "x/y/"),
                                                    s.Vehicle(t, "V2", "pkp/en57.mmd", "x\\"));
                          },
                          1, 0, 2},
                      Row{"a ring of vehicles and one whose first is gone",
                          [](ClosingReadBack& s) {
                            VsfRecord* t = s.Track("tor1");
                            s.Vehicle(t, "V");
                            VsfRecord* a = s.Vehicle(t, "A");
                            VsfRecord* b = s.Vehicle(t, "B");
                            ClosingReadBack::Couple(a, b);
                            ClosingReadBack::Couple(b, a);
                            s.Vehicle(t, "C")->end1Link = 0x7F000000;
                          },
                          1, 3, 0},
                      Row{"cell codes on the track names",
                          [](ClosingReadBack& s) {
                            s.exporter.options.cellCodes = true;
                            s.exporter.cellIdAt = [](int, int) { return 16 * 26 + 16; };
                            s.Vehicle(s.Track("tor1"), "V1");
                            s.Vehicle(s.Track("B_tor2"), "V2");
                          },
                          2, 0, 0},
                      Row{"two track names that mend to one word",
                          [](ClosingReadBack& s) {
                            s.Vehicle(s.Track("a;b"), "V1");
                            s.Vehicle(s.Track("a_b"), "V2");
                            s.Vehicle(s.Track("a b"), "V3");
                          },
                          3, 0, 0}),
    [](const ::testing::TestParamInfo<Row>& info) { return "Row" + std::to_string(info.index); });

// Two stored names that the mending rule turns into one word: the name that stands as it is keeps
// its word, the mended one gets a suffix, at its statement and at every reference to it (the
// train set on it), and the result names the change.
TEST_F(ClosingReadBack, NamesThatMendAlikeStayApartAtEveryUse) {
  for (const bool mendedFirst : {true, false}) {
    SCOPED_TRACE(mendedFirst);
    bin.Clear();
    fileRecord = bin.Allocate(store::kKindSceneryName, 1, false);
    for (int g = 0; g < 16; ++g) fileRecord->SetU16At(20 + 2 * g, 0xFFFF);
    x_ = 0;
    VsfRecord* first = Track(mendedFirst ? "a;b" : "a_b");
    VsfRecord* second = Track(mendedFirst ? "a_b" : "a;b");
    VsfRecord* mended = mendedFirst ? first : second;
    VsfRecord* plain = mendedFirst ? second : first;
    Vehicle(mended, "Vm");
    Vehicle(plain, "Vp");
    StringSink sink;
    ASSERT_TRUE(exporter.ExportTo(sink, fileRecord, false));
    const std::string& text = sink.text;
    EXPECT_NE(text.find("node -1 0 a_b track normal "), std::string::npos) << text;
    EXPECT_NE(text.find("node -1 0 a_b_2 track normal "), std::string::npos) << text;
    // Each train set names the track its vehicle stands on.
    const size_t setM = text.find("trainset none a_b_2 ");
    const size_t setP = text.find("trainset none a_b ");
    ASSERT_NE(setM, std::string::npos) << text;
    ASSERT_NE(setP, std::string::npos) << text;
    EXPECT_LT(text.find("node -1 0 Vm ", setM), text.find("endtrainset", setM));
    EXPECT_LT(text.find("node -1 0 Vp ", setP), text.find("endtrainset", setP));
    EXPECT_EQ(exporter.mendedNames, (std::vector<std::pair<std::string, std::string>>{{"a;b", "a_b_2"}}));
    EXPECT_NE(ExportWarnings(exporter).find("\"a;b\" -> \"a_b_2\""), std::string::npos);
  }
}

// Every kind of name the export writes as a word from the store, two stored names of the kind that
// the mending rule turns into one word: both come out, as two words, and the change is named.
TEST_F(ClosingReadBack, EveryKindOfWordKeepsTwoNamesApart) {
  struct Case {
    const char* kind;
    // Makes the two named items; the text must then hold `pattern` with each word.
    std::function<void(ClosingReadBack&, const std::string&, const std::string&)> make;
    std::string pattern;  // "%" stands for the word
  };
  const std::vector<Case> cases = {
      {"track",
       [](ClosingReadBack& s, const std::string& a, const std::string& b) { s.Track(a), s.Track(b); },
       "node -1 0 % track "},
      {"vehicle",
       [](ClosingReadBack& s, const std::string& a, const std::string& b) {
         VsfRecord* t = s.Track("tor1");
         s.Vehicle(t, a), s.Vehicle(t, b);
       },
       "node -1 0 % dynamic "},
      {"event",
       [](ClosingReadBack& s, const std::string& a, const std::string& b) {
         s.exporter.options.signs = true;
         s.Track("t1")->word100 = Id(Named(0x2E40, a)) | 2;
         s.Track("t2")->word100 = Id(Named(0x2E40, b)) | 2;
       },
       "event1 %\r\n"},
      {"isolated section",
       [](ClosingReadBack& s, const std::string& a, const std::string& b) {
         s.Track("t1")->word80 = Id(Named(0x2F40, a));
         s.Track("t2")->word80 = Id(Named(0x2F40, b));
       },
       "isolated %\r\n"},
  };
  for (const Case& c : cases) {
    for (const bool mendedFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.kind) + (mendedFirst ? ", mended first" : ", mended last"));
      bin.Clear();
      fileRecord = bin.Allocate(store::kKindSceneryName, 1, false);
      for (int g = 0; g < 16; ++g) fileRecord->SetU16At(20 + 2 * g, 0xFFFF);
      exporter.options = ExportOptions{};
      exporter.options.firstInit = true;
      x_ = 0;
      c.make(*this, mendedFirst ? "x;1" : "x_1", mendedFirst ? "x_1" : "x;1");
      StringSink sink;
      ASSERT_TRUE(exporter.ExportTo(sink, fileRecord, false));
      for (const std::string word : {"x_1", "x_1_2"}) {
        std::string want = c.pattern;
        want.replace(want.find('%'), 1, word);
        EXPECT_NE(sink.text.find(want), std::string::npos) << want << "\n" << sink.text;
      }
      EXPECT_NE(ExportWarnings(exporter).find("\"x;1\" -> \"x_1_2\""), std::string::npos)
          << ExportWarnings(exporter);
    }
  }
}

// Two nodes of one kind stored under one name (two vehicles, a vehicle without a name beside one
// named "none", two tracks): the simulator wants each node's name once, so the later one is written
// with a suffix that no stored name has, at its statement and at the train set standing on it, and
// the result names each such name.
TEST_F(ClosingReadBack, NodesOfOneNameAreWrittenApartAndNamed) {
  struct Case {
    const char* what;
    std::function<void(ClosingReadBack&)> make;
    std::vector<std::string> inText;    // each must stand in the text
    std::vector<std::string> inResult;  // each must stand in the warnings
  };
  const std::vector<Case> cases = {
      {"two vehicles of one name",
       [](ClosingReadBack& s) {
         VsfRecord* t = s.Track("tor1");
         ClosingReadBack::Couple(s.Vehicle(t, "V1"), s.Vehicle(t, "V1"));
       },
       {"node -1 0 V1 dynamic ", "node -1 0 V1_2 dynamic "},
       {"pojazd \"V1\" -> \"V1_2\""}},
      {"a vehicle without a name beside one named none",
       [](ClosingReadBack& s) {
         s.Vehicle(s.Track("tor1"), "");
         s.Vehicle(s.Track("tor2"), "none");
       },
       {"node -1 0 none dynamic ", "node -1 0 none_2 dynamic "},
       {"pojazd \"none\" -> \"none_2\""}},
      {"two tracks of one name, and a third stored with the suffix",
       [](ClosingReadBack& s) {
         s.Vehicle(s.Track("T1"), "A");
         s.Vehicle(s.Track("t1"), "B");
         s.Vehicle(s.Track("T1_2"), "C");
       },
       {"node -1 0 T1 track normal ", "node -1 0 t1_3 track normal ", "node -1 0 T1_2 track normal ",
        "trainset none T1 ", "trainset none t1_3 ", "trainset none T1_2 "},
       {"tor \"t1\" -> \"t1_3\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bin.Clear();
    fileRecord = bin.Allocate(store::kKindSceneryName, 1, false);
    for (int g = 0; g < 16; ++g) fileRecord->SetU16At(20 + 2 * g, 0xFFFF);
    x_ = 0;
    tracksIn = vehiclesIn = 0;
    c.make(*this);
    StringSink sink;
    ASSERT_TRUE(exporter.ExportTo(sink, fileRecord, false));
    for (const std::string& want : c.inText) EXPECT_NE(sink.text.find(want), std::string::npos) << want << sink.text;
    const std::string warnings = ExportWarnings(exporter);
    for (const std::string& want : c.inResult) EXPECT_NE(warnings.find(want), std::string::npos) << want << warnings;
    EXPECT_EQ(exporter.repeatedNames.size(), c.inResult.size()) << warnings;
    // As read back: no two tracks and no two vehicles share a name.
    const ReadBack out = Read(sink.text);
    EXPECT_EQ(out.vehicles, vehiclesIn);
    std::set<std::string> vehicles, tracks;
    for (const std::string& v : out.vehicleNames) EXPECT_TRUE(vehicles.insert(v.substr(0, v.find(' '))).second) << v;
    for (const std::string& t : out.trackNames) EXPECT_TRUE(tracks.insert(plat::LowerCase1250(t)).second) << t;
    for (const std::string& track : out.setTracks) EXPECT_EQ(out.trackNames.count(track), 1u) << track;
  }
}

}  // namespace
