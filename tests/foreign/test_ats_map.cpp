// The ATS 2009 map set: trams and stops, the export of a store (poles with their spans, trees,
// stops) and the loading of a whole map folder, whole or damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "TramSample.h"
#include "foreign/Ats2009.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using foreign::AtsMap;
using foreign::AtsPrzystanki;
using store::VsfRecord;
using testing_support::P;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace fs = std::filesystem;

namespace {

std::string Image(const store::BinManager& bin) {
  std::string out;
  for (int n = 0; n < bin.SlotCount(); ++n)
    if (const VsfRecord* r = bin.SlotAt(n)) out.append(reinterpret_cast<const char*>(r), sizeof(VsfRecord));
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// A catenary pole standing at (x, y) m, its direction in radians, named 's' and `type` (0: no
// name), with the sideways offset byte +97 in centimetres.
VsfRecord* Pole(store::BinManager& bin, double x, double y, float direction, int type = 0, int8_t offset = 0) {
  VsfRecord* r = bin.Allocate(0x8080, 1, false);
  r->Control1() = P(x, y);
  r->SetF32At(76, direction);
  if (type) r->word108 = uint32_t('s') | uint32_t(type) << 8;
  r->Bytes()[97] = uint8_t(offset);
  return r;
}

VsfRecord* Tree(store::BinManager& bin, double x, double y, float halfA, float halfB, int type) {
  VsfRecord* r = bin.Allocate(0xA601, 1, false);
  r->Control1() = P(x, y);
  r->SetF32At(104, halfA);
  r->SetF32At(100, halfB);
  r->word108 = uint32_t('d') | uint32_t(type) << 8;
  return r;
}

VsfRecord* StopMarker(store::BinManager& bin, const char* name, float direction) {
  VsfRecord* m = bin.Allocate(0x9001, 1, false);
  m->SetF32At(76, direction);
  store::CurrentStoreScope scope;
  store::CurrentStore = &bin;
  store::SetCurveText(m, name);
  return m;
}

// A map folder exported from the tram sample, with the trams a user would add.
struct ExportedFolder {
  ScratchDir scratch;
  fs::path folder = scratch / "probna";
  ExportedFolder() {
    fs::create_directories(folder);
    store::BinManager bin;
    foreign_test::BuildTramSample(bin);
    AtsMap map;
    std::string error;
    EXPECT_TRUE(map.ExportFromStore(bin, folder, &error)) << error;
  }
};

}  // namespace

TEST(AtsMap, TramCountAndStartAreCutIntoTheirRanges) {
  AtsMap map;
  map.SetTramCount(-120);
  EXPECT_EQ(map.TramCount(), 100);
  map.SetTramCount(5);
  map.SetStartTram(7);
  EXPECT_EQ(map.StartTram(), 5);
  map.SetStartTram(-3);
  EXPECT_EQ(map.StartTram(), 3);
}

// Stop numbers 1 and 3 alone: line 0 counts the lines, the unused number reads as "none", a
// damaged number far out asks for no lines.
TEST(AtsMap, StopFileHasALinePerNumber) {
  ScratchDir scratch;
  AtsPrzystanki stops;
  stops.Reset();
  stops.SetStop(3, 2, "q1003", 12.345, 20);
  stops.SetStop(1, 0, "p1001", -90, 20);
  stops.SetStop(5000000, 0, "far", 0, 20);
  stops.SetStop(0, 0, "zero", 0, 20);
  ASSERT_TRUE(stops.SaveToFolder(scratch.path()));
  EXPECT_EQ(Lines(ReadFile(scratch / "przystanki.txt")),
            (std::vector<std::string>{"4", "0 20 5 10 5 -90.0 20.0 p1001", "0 0 0 0 0 0 0 none",
                                      "2 20 5 10 5 12.3 20.0 q1003"}));
  AtsPrzystanki read;
  ASSERT_TRUE(read.LoadFromFolder(scratch.path()));
  EXPECT_EQ(read.lines, stops.lines);
}

// The pole pass: the direction turned a quarter and brought below pi by the format's constant, the
// type from an 's' name, the sideways move of unnamed poles only, spans with their flags by the
// type of the pole they start at; trees of layer 0xA6 (the first 100 written); stops, the later
// marker of a number winning. The store is left byte for byte as it was (rows kept aside).
TEST(AtsMap, ExportWritesPolesSpansTreesAndStopsAndLeavesTheStore) {
  ScratchDir scratch;
  store::BinManager bin;
  Pole(bin, 1, 2, float(3 * std::numbers::pi / 4));
  Pole(bin, 10, 20, 0.0f, 0, 50);
  Pole(bin, 30, 40, 0.0f, 12, 50);  // named: not moved
  Pole(bin, 50, 60, std::nanf(""));
  struct SpanCase {
    int type;
    int flag;
  };
  const SpanCase spans[] = {{10, 0}, {11, 1}, {15, 1}, {19, 1}, {20, 0}};
  for (const SpanCase& c : spans) {
    VsfRecord* a = Pole(bin, 100 + c.type, 0, 0.0f, c.type);
    VsfRecord* b = Pole(bin, 100 + c.type, 5, 0.0f);
    testing_support::StoreBuilder(bin).Wire(a, b);
  }
  for (int i = 0; i < 150; ++i) Tree(bin, i, -i, 1.5f, 2.5f, 3);
  StopMarker(bin, "p1003", 0.0f);
  StopMarker(bin, "p1001", float(std::numbers::pi / 2));
  StopMarker(bin, "q1003", 0.0f);
  for (int n = 1; n < bin.SlotCount(); ++n) bin.SlotAt(n)->offset = 0x5A5A5A5A;
  const std::string marked = Image(bin);

  AtsMap map;
  std::string error;
  ASSERT_TRUE(map.ExportFromStore(bin, scratch.path(), &error)) << error;
  EXPECT_EQ(Image(bin), marked);

  const foreign::AtsPoleSet::Image& p = map.poles.Data();
  ASSERT_EQ(map.poles.PoleCount(), 4 + 2 * 5);
  EXPECT_NEAR(p.angle[0], (3 * std::numbers::pi / 4 + std::numbers::pi / 2 - 6.28318530718) * 180 / std::numbers::pi,
              1e-3);
  EXPECT_NEAR(p.angle[0], -135.0, 1e-3);
  EXPECT_FLOAT_EQ(p.x[1], 10.5f);
  EXPECT_NEAR(p.y[1], 20.0f, 1e-5);
  EXPECT_FLOAT_EQ(p.x[2], 30.0f);
  EXPECT_EQ(p.type[2], 12);
  EXPECT_TRUE(std::isfinite(float(p.angle[3])) && std::isfinite(float(p.x[3])));
  ASSERT_EQ(map.poles.SpanCount(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(spans[i].type);
    EXPECT_EQ(p.from[i], 4 + 2 * i);
    EXPECT_EQ(p.to[i], 5 + 2 * i);
    EXPECT_EQ(p.flagA[i], spans[i].flag);
    EXPECT_EQ(p.flagB[i], spans[i].flag);
    EXPECT_EQ(p.flagC[i], spans[i].flag);
  }
  EXPECT_EQ(ReadFile(scratch / "slupy.dat").size(), foreign::AtsPoleSet::kFileBytes);

  const std::string trees = ReadFile(scratch / "drzewa.dat");
  ASSERT_EQ(trees.size(), foreign::AtsTreeTable::FileBytes(100));
  EXPECT_EQ(trees.substr(0, 4), std::string("\x64\0\0\0", 4));
  EXPECT_EQ(map.trees.Data().sizeA[7], 3.0f);
  EXPECT_EQ(map.trees.Data().sizeB[7], 5.0f);
  EXPECT_EQ(map.trees.Data().type[7], 3);

  EXPECT_EQ(Lines(ReadFile(scratch / "przystanki.txt")),
            (std::vector<std::string>{"4", "0 20 5 10 5 -180.0 20.0 p1001", "0 0 0 0 0 0 0 none",
                                      "2 20 5 10 5 -90.0 20.0 q1003"}));
  // Fewer than 11 road chains: no road set; a tram file without trams so that the folder loads.
  EXPECT_FALSE(fs::exists(scratch / "drogad.dat"));
  EXPECT_EQ(ReadFile(scratch / "tram.dat").size(), foreign::AtsTrams::kFileBytes);
  AtsMap back;
  ASSERT_TRUE(back.LoadFromFolder(scratch.path(), &error)) << error;
  EXPECT_EQ(back.poles.SpanCount(), 5);
  EXPECT_EQ(back.roads.PolylineCount(), 0);
  EXPECT_EQ(back.stops.lines.size(), 4u);
}

// 10 001 poles in a wired row and 10 001 trees: the tables stop at 10 000, the span to the refused
// pole is left out (no row -1 reaches the file) and the tree file holds its 100.
TEST(AtsMap, FullTablesRefuseQuietly) {
  ScratchDir scratch;
  store::BinManager bin;
  testing_support::StoreBuilder build(bin);
  VsfRecord* last = nullptr;
  for (int i = 0; i < 10001; ++i) {
    VsfRecord* r = Pole(bin, i, 0, 0.0f, 11);
    if (last) build.Wire(last, r);
    last = r;
  }
  for (int i = 0; i < 10001; ++i) Tree(bin, i, 0, 1, 1, 1);
  AtsMap map;
  ASSERT_TRUE(map.ExportFromStore(bin, scratch.path()));
  EXPECT_EQ(map.poles.PoleCount(), 10000);
  ASSERT_EQ(map.poles.SpanCount(), 9999);
  for (int i = 0; i < 9999; ++i) ASSERT_GE(int(map.poles.Data().to[i]), 0);
  EXPECT_EQ(ReadFile(scratch / "drzewa.dat").size(), foreign::AtsTreeTable::FileBytes(100));
}

// An export into a folder that does not exist fails with the reason and writes nothing.
TEST(AtsMap, ExportIntoAMissingFolderFails) {
  ScratchDir scratch;
  store::BinManager bin;
  foreign_test::BuildTramSample(bin);
  AtsMap map;
  std::string error;
  EXPECT_FALSE(map.ExportFromStore(bin, scratch / "none", &error));
  EXPECT_NE(error.find("linia"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(scratch / "none"));
}

// The tram sample's map set loads back whole: its tracks, stops 1 and 2, an empty road set.
TEST(AtsMap, ExportedSampleLoadsBack) {
  ExportedFolder f;
  AtsMap map;
  std::string error;
  ASSERT_TRUE(map.LoadFromFolder(f.folder, &error)) << error;
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(map.lines.PolylineCount(), 6);
  EXPECT_EQ(map.lines.SwitchCount(), 3);
  EXPECT_EQ(map.roads.PolylineCount(), 0);
  ASSERT_EQ(map.stops.lines.size(), 3u);
  EXPECT_EQ(map.stops.lines[0], "3");
  EXPECT_EQ(map.TramCount(), 0);
  ASSERT_NE(map.trams.Models(), nullptr);
  EXPECT_TRUE(map.trams.Models()->empty());

  // The switches alone and the text form.
  ASSERT_TRUE(map.SaveSwitches(f.scratch.path()));
  EXPECT_EQ(ReadFile(f.scratch / "liniar.dat"), ReadFile(f.folder / "liniar.dat"));
  ASSERT_TRUE(map.WriteTrackText(f.scratch / "linia.txt"));
  EXPECT_EQ(ReadFile(f.scratch / "linia.txt"),
            ReadFile(testing_support::SourceDir() / "tests/foreign/data/linia.txt"));

  // A track whose point is NaN refuses the whole text (the entries refer to each other by
  // number), naming it; the file written before stays.
  map.lines.polylines[2].vertices[0].y = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(map.WriteTrackText(f.scratch / "linia.txt", &error));
  EXPECT_NE(error.find("linia 2, punkt 0"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(f.scratch / "linia.txt"),
            ReadFile(testing_support::SourceDir() / "tests/foreign/data/linia.txt"));
}

// Each file a load needs, missing in turn: the load fails naming it and the map keeps what it
// held. "budynki.dat", "trams.txt" and the road set as a whole may be missing.
TEST(AtsMap, AMissingFileFailsAndLeavesTheMap) {
  ExportedFolder f;
  WriteFile(f.folder / "trams.txt", "data\\trams\\t1.txt\r\n");
  AtsMap map;
  ASSERT_TRUE(map.LoadFromFolder(f.folder));
  map.SetTramCount(2);
  const int polylines = map.lines.PolylineCount();
  for (const char* name : {"liniad.dat", "linia.dat", "liniar.dat", "slupy.dat", "tram.dat", "przystanki.txt"}) {
    SCOPED_TRACE(name);
    ScratchDir other;
    fs::copy(f.folder, other.path(), fs::copy_options::recursive);
    fs::remove(other / name);
    std::string error;
    EXPECT_FALSE(map.LoadFromFolder(other.path(), &error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_EQ(map.lines.PolylineCount(), polylines);
    EXPECT_EQ(map.TramCount(), 2);
    ASSERT_NE(map.trams.Models(), nullptr);
    EXPECT_EQ(map.trams.Models()->size(), 1u);
  }
  // A road set begun but not whole is no road set either.
  {
    ScratchDir other;
    fs::copy(f.folder, other.path(), fs::copy_options::recursive);
    fs::copy_file(other / "liniad.dat", other / "drogad.dat");
    std::string error;
    EXPECT_FALSE(map.LoadFromFolder(other.path(), &error));
    EXPECT_NE(error.find("droga.dat"), std::string::npos) << error;
  }
  fs::remove(f.folder / "trams.txt");
  std::string error;
  ASSERT_TRUE(map.LoadFromFolder(f.folder, &error)) << error;
  EXPECT_EQ(map.TramCount(), 0);
  ASSERT_NE(map.trams.Models(), nullptr);
  EXPECT_TRUE(map.trams.Models()->empty());
}

// Damaged trams and stops load as far as they go, with the damage told and counts cut.
TEST(AtsMap, DamagedTramsAndTextsLoadWithinBounds) {
  ExportedFolder f;
  std::string tram(foreign::AtsTrams::kFileBytes, '\0');
  tram.replace(0, 4, std::string("\x03\0\0\0", 4));
  tram.replace(4, 4, std::string("\x02\0\0\0", 4));
  tram.replace(8 + 576 + 105 * 4, 4, std::string("\x39\x05\0\0", 4));  // tram 1's side number
  struct Case {
    const char* name;
    std::string bytes;
    int count;
    int start;
    bool told;
  };
  const Case cases[] = {
      {"whole", tram, 3, 2, false},
      {"short", tram.substr(0, 100), 3, 2, true},
      {"long", tram + std::string(5000, 'x'), 3, 2, true},
      {"count 150", std::string("\x96\0\0\0\x07\0\0\0", 8) + tram.substr(8), 100, 7, true},
      {"count -3", std::string("\xfd\xff\xff\xff\x01\0\0\0", 8) + tram.substr(8), 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(f.folder / "tram.dat", c.bytes);
    AtsMap map;
    std::string error;
    ASSERT_TRUE(map.LoadFromFolder(f.folder, &error));
    EXPECT_EQ(!error.empty(), c.told) << error;
    if (c.told) {
      EXPECT_NE(error.find("tram.dat"), std::string::npos) << error;
    }
    EXPECT_EQ(map.TramCount(), c.count);
    EXPECT_EQ(map.StartTram(), c.start);
    if (c.bytes.size() > 700) {
      EXPECT_EQ(map.trams.Data().trams[1].words[105], 0x539);
    }
    ASSERT_TRUE(map.trams.SaveToFolder(f.scratch.path()));
    EXPECT_EQ(ReadFile(f.scratch / "tram.dat").size(), foreign::AtsTrams::kFileBytes);
  }
  // Megabyte lines in both text files.
  const std::string huge(1 << 21, 'a');
  WriteFile(f.folder / "tram.dat", tram);
  WriteFile(f.folder / "trams.txt", huge + "\r\ndata/trams/t2.txt\n");
  WriteFile(f.folder / "przystanki.txt", "2\r\n0 20 5 10 5 0.0 20.0 " + huge + "\r\n");
  AtsMap map;
  std::string error;
  ASSERT_TRUE(map.LoadFromFolder(f.folder, &error)) << error;
  ASSERT_NE(map.trams.Models(), nullptr);
  ASSERT_EQ(map.trams.Models()->size(), 2u);
  EXPECT_EQ(map.trams.Models()->at(0).size(), huge.size());
  EXPECT_EQ(map.trams.Models()->at(1), "data/trams/t2.txt");
  ASSERT_EQ(map.stops.lines.size(), 2u);
  EXPECT_EQ(map.stops.lines[1].size(), huge.size() + 21);
}

// sample/ats is an ATS root of ours: "ATS.exe" (an empty marker that opens the ATS face), the map
// set "data\maps\probna" as the export writes it from sample/vsfdata/tramwaj.vsf, and three trams
// with their model paths. VARNOLET_WRITE_SAMPLES=1 writes it anew.
TEST(AtsMap, SampleAtsRootIsTheExportOfTheTramSample) {
  const fs::path root = testing_support::SourceDir() / "sample/ats";
  const fs::path folder = root / "data/maps/probna";
  ScratchDir scratch;
  foreign_test::KeepStoreOrigin origin;
  store::BinManager bin;
  std::string error;
  ASSERT_EQ(bin.LoadFromFile(foreign_test::TramSampleFile(), &error), store::VsfLoad::Loaded) << error;
  AtsMap map;
  ASSERT_TRUE(map.ExportFromStore(bin, scratch.path(), &error)) << error;
  map.SetTramCount(3);
  for (int i = 0; i < 3; ++i) {
    foreign::AtsTram& t = map.trams.Data().trams[i];
    t.words[foreign::AtsTram::kSideNumber] = 1301 + i;
    t.words[foreign::AtsTram::kLine] = i;
    t.words[foreign::AtsTram::kPolyline] = 1, t.words[foreign::AtsTram::kPolyline + 1] = 1;
    // Both bogies on the first track, heading east.
    t.SetFloat(foreign::AtsTram::kBogieX, -30.0f + 12 * i), t.SetFloat(foreign::AtsTram::kBogieX + 1, -22.0f + 12 * i);
    t.SetFloat(foreign::AtsTram::kAngle, 90.0f), t.SetFloat(foreign::AtsTram::kAngle + 1, 90.0f);
    // One consist: tram 0 leads, 1 and 2 follow along the B links, each naming the one before by A.
    t.words[foreign::AtsTram::kLinkA] = i - 1, t.words[foreign::AtsTram::kLinkB] = i < 2 ? i + 1 : -1;
  }
  ASSERT_TRUE(map.trams.SaveToFolder(scratch.path()));
  const std::string models =
      "data\\trams\\Poland0000\\Gdansk0000\\y2006\\t1250.txt\r\n"
      "data\\trams\\Poland0000\\Gdansk0000\\y2006\\t1250.txt\r\n"
      "data/trams/Poland0000/Gdansk0000/y2006/t1251.txt\r\n";
  WriteFile(scratch / "trams.txt", models);
  const char* names[] = {"liniad.dat", "linia.dat", "liniar.dat", "slupy.dat", "drzewa.dat",
                         "przystanki.txt", "tram.dat", "trams.txt"};
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) {
    fs::create_directories(folder);
    for (const char* name : names) ASSERT_TRUE(plat::WriteFileAtomic(folder / name, ReadFile(scratch / name)));
    ASSERT_TRUE(plat::WriteFileAtomic(root / "ATS.exe", ""));
  }
  EXPECT_TRUE(fs::is_regular_file(root / "ATS.exe"));
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(folder / name), ReadFile(scratch / name));
  }
  AtsMap loaded;
  ASSERT_TRUE(loaded.LoadFromFolder(folder, &error)) << error;
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(loaded.TramCount(), 3);
  ASSERT_NE(loaded.trams.Models(), nullptr);
  EXPECT_EQ(loaded.trams.Models()->size(), 3u);
  EXPECT_EQ(loaded.poles.PoleCount(), 4);
  EXPECT_EQ(loaded.poles.SpanCount(), 3);
  EXPECT_EQ(loaded.poles.Data().flagA[0], 1);
  EXPECT_EQ(loaded.poles.Data().flagA[1], 0);
  EXPECT_EQ(loaded.stops.lines.size(), 3u);
  EXPECT_EQ(map.trees.Count(), 3);
}

// Damaged numbers never reach the tables as NaN or infinity: a huge direction turns into an
// infinite angle in degrees, a NaN half size into a NaN tree size. Such a pole or tree is left
// out and counted in the export's message; the good ones are all written.
TEST(AtsMap, PolesAndTreesWithDamagedNumbersAreSkippedAndCounted) {
  ScratchDir scratch;
  store::BinManager bin;
  Pole(bin, 1, 2, 0.0f);
  Pole(bin, 3, 4, 1e38f);
  Pole(bin, 5, 6, -3e38f);
  Pole(bin, 7, 8, 0.5f);
  Tree(bin, 1, 1, 1.5f, 2.5f, 3);
  Tree(bin, 2, 2, std::nanf(""), 1, 3);
  Tree(bin, 3, 3, 1, std::numeric_limits<float>::infinity(), 3);
  Tree(bin, 4, 4, 1e38f, 1, 3);
  AtsMap map;
  std::string message;
  ASSERT_TRUE(map.ExportFromStore(bin, scratch.path(), &message)) << message;
  EXPECT_EQ(map.poles.PoleCount(), 2);
  EXPECT_EQ(map.trees.Count(), 1);
  for (int i = 0; i < map.poles.PoleCount(); ++i) EXPECT_TRUE(std::isfinite(map.poles.Data().angle[i]));
  EXPECT_NE(message.find("Pominięto 2 słupów"_cp), std::string::npos) << message;
  EXPECT_NE(message.find("Pominięto 3 drzew"_cp), std::string::npos) << message;
  // The tables refuse such rows whoever adds them.
  EXPECT_EQ(map.poles.AddPole(std::nan(""), 0, 0, 0), -1);
  EXPECT_EQ(map.trees.Add(0, 0, 1, HUGE_VAL, 0), -1);
}
