// Virtual Bus files from small stores: the named lamps, the 4 km square holding the selected
// point, the road nodes shared at a meeting point and the node cap, and the dialog's buttons
// writing into the root while the dialog stays open.
#include <gtest/gtest.h>

#include <QLabel>

#include <QPushButton>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>

#include "convert/ExportTargets.h"
#include "convert/Fexport.h"
#include "foreign/Vbus.h"
#include "platform/Cp1250Literal.h"
#include "platform/Asker.h"
#include "platform/QtText.h"
#include "store/Binclass.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::P;

namespace {

class VBusStore : public ::testing::Test {
 protected:
  VBusStore() : build(bin) { store::CurrentStore = &bin; }
  ~VBusStore() override { store::CurrentStore = nullptr; }
  store::VsfRecord* NamedPole(const store::StorePoint& at, float heading, std::string_view name) {
    store::VsfRecord* p = build.Pole(at, nullptr, nullptr, 1, heading);
    if (!name.empty()) store::SetObjectText(p, name);
    return p;
  }
  store::VsfRecord* Road(double x1, double y1, double x2, double y2) {
    return build.Straight(P(x1, y1), P(x2, y2), 0x5001);
  }
  store::BinManager bin;
  testing_support::StoreBuilder build;
};

}  // namespace

// Named poles only, "s0" and unnamed ones left out; an angle of 0 gives -90.
TEST_F(VBusStore, LampsOfNamedPoles) {
  NamedPole(P(10.5, 20.25), 0, "L12");
  NamedPole(P(1, 2), 0, "s0");
  NamedPole(P(3, 4), 0, "");
  NamedPole(P(-7.0004, 8), float(std::numbers::pi / 2), "L13");
  ASSERT_TRUE(store::IsPole(bin.SlotAt(bin.SlotCount() - 1)));
  EXPECT_EQ(foreign::VBusLampsText(bin), "L1 10.5,20.25,-90\r\nL1 -7,8,0\r\n");
}

// latarnie.ms1 never holds NAN, INF or an angle of 32 digits: a pole with such a direction is
// left out and counted; the export says how many.
TEST_F(VBusStore, LampsWithDamagedDirectionsAreSkippedAndCounted) {
  NamedPole(P(1, 2), 0, "L1");
  NamedPole(P(3, 4), std::nanf(""), "L2");
  NamedPole(P(5, 6), std::numeric_limits<float>::infinity(), "L3");
  NamedPole(P(7, 8), -1e30f, "L4");
  NamedPole(P(9, 10), 0, "L5");
  int skipped = -1;
  EXPECT_EQ(foreign::VBusLampsText(bin, &skipped), "L1 1,2,-90\r\nL1 9,10,-90\r\n");
  EXPECT_EQ(skipped, 3);
  testing_support::ScratchDir dir;
  testing_support::WorkingDir root(dir.path());
  std::string message;
  ASSERT_TRUE(foreign::ExportVBusLamps(bin, &message));
  EXPECT_EQ(testing_support::ReadFile(dir / "latarnie.ms1"), "L1 1,2,-90\r\nL1 9,10,-90\r\n");
  EXPECT_NE(message.find("Pominięto 3 latarni"_cp), std::string::npos) << message;
}

// The square holding the point, cut down to the 4 km grid: the Part's example point (527 km,
// 700 km) lies in the square 524 km / 700 km, named 52407000.MS2.
TEST_F(VBusStore, SquareHoldsTheSelectedPoint) {
  store::VsfRecord* road = build.Straight(P(1000, 1000), P(1010, 1000), 0x5001);
  road->Control1() = P(1000, 1000);
  std::optional<foreign::VBusSquareEdges> q = foreign::VBusSquare(road, 526000, 699000, 8192);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->west, 524000);
  EXPECT_EQ(q->south, 700000);
  EXPECT_DOUBLE_EQ(q->localWest, -2000);
  EXPECT_DOUBLE_EQ(q->localSouth, 1000);
  EXPECT_EQ(foreign::VBusFileName(*q), "52407000.MS2");
  // No selection, or one that is no line: nothing.
  EXPECT_FALSE(foreign::VBusSquare(nullptr, 526000, 699000, 8192));
  EXPECT_FALSE(foreign::VBusSquare(NamedPole(P(0, 0), 0, "L1"), 526000, 699000, 8192));
}

// Two roads meeting share a node; each gives a connection. A road starting on the west edge is
// not taken, and one leaving the square keeps its far end.
TEST_F(VBusStore, RoadsShareNodesAndStayInTheSquare) {
  Road(100, 200, 300, 200);
  Road(300, 200, 300, 900.5);
  Road(0, 500, 100, 500);       // end 1 on the west edge
  Road(3900, 100, 4200, 100);   // leaves the square to the east
  const foreign::VBusSquareEdges q{0, 0, 0, 0};
  EXPECT_EQ(foreign::VBusRoadsText(bin, q, 8192),
            "NON 5\r\n"
            "1100,4800,0.00\r\n"
            "1300,4800,0.00\r\n"
            "1300,4099.5,0.00\r\n"
            "4900,4900,0.00\r\n"
            "5200,4900,0.00\r\n"
            "NOC 3\r\n"
            "1,2,0\r\n"
            "2,3,0\r\n"
            "4,5,0\r\n"
            "NOZ 0\r\n");
}

// 100 000 roads: the node list closes at 2047 or 2048 and the connections need both ends listed.
TEST_F(VBusStore, NodeListIsCapped) {
  store::BinManager big(100010);
  testing_support::StoreBuilder b(big);
  store::CurrentStore = &big;
  for (int k = 0; k < 100000; ++k) {
    const double x = 10 + (k % 300) * 10, y = 10 + (k / 300) * 10;
    b.Straight(P(x, y), P(x + 5, y + 5), 0x5001);
  }
  const std::string text = foreign::VBusRoadsText(big, {0, 0, 0, 0}, 8192);
  EXPECT_EQ(text.rfind("NON 2048\r\n", 0), 0u);
  EXPECT_NE(text.find("NOC 1024\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("2047,2048,0\r\nNOZ 0\r\n"));
}

// The dialog's tab: the files land in the root, a missing selection writes nothing, the dialog
// stays open.
TEST_F(VBusStore, DialogButtonsWriteIntoTheRoot) {
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  plat::ScriptedAsker asker;
  plat::AskerScope askerScope{&asker};
  convert::ForeignExportHooks().vbusLamps = foreign::ExportVBusLamps;
  convert::ForeignExportHooks().vbusRoads = foreign::ExportVBusRoads;
  convert::ForeignExportHooks().utr = foreign::ExportEmptyUtr;
  NamedPole(P(10.5, 20.25), 0, "L12");
  store::VsfRecord* road = Road(100, 200, 300, 200);
  {
    TFExport dialog;
    dialog.ExportStore = &bin;
    dialog.ExportOriginEastM = 526000;
    dialog.ExportOriginNorthM = 699000;
    dialog.show();
    ASSERT_TRUE(dialog.BuMS1->isEnabled());
    EXPECT_FALSE(dialog.BuMS2->toolTip().isEmpty());
    dialog.BuMS1->click();
    EXPECT_EQ(testing_support::ReadFile(scratch / "latarnie.ms1"), "L1 10.5,20.25,-90\r\n");
    EXPECT_EQ(dialog.LastResult, "Zapisano plik latarnie.ms1 (latarni: 1)");
    dialog.BuMS2->click();  // nothing selected: nothing written, and the result says why
    EXPECT_EQ(dialog.LastResult.rfind("Nic do eksportu: zaznacz", 0), 0u) << dialog.LastResult;
    EXPECT_EQ(plat::Cp1250FromQString(dialog.LaResult->text()), dialog.LastResult);
    dialog.ExportSelection = road;
    dialog.BuMS2->click();
    const std::string name = foreign::VBusFileName(*foreign::VBusSquare(road, 526000, 699000, 8192));
    EXPECT_EQ(name, "52406960.MS2");  // the first control point lies at (526 166.7 m, 699 200 m)
    EXPECT_TRUE(fs::exists(scratch / name));
    EXPECT_EQ(dialog.LastResult, "Zapisano plik " + name);
    dialog.BuExportUTR->click();
    EXPECT_TRUE(fs::exists(scratch / "TEST.UTR"));
    EXPECT_EQ(fs::file_size(scratch / "TEST.UTR"), 0u);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(asker.Questions().empty());
    int files = 0;
    for (const auto& e : fs::directory_iterator(scratch.path())) files += e.path().extension() == ".MS2";
    EXPECT_EQ(files, 1);
  }
  convert::ForeignExportHooks() = {};
}

// Nothing to export: no named pole, or no road in the square of the selected line. No file is
// written (not even an empty one), and the result says so.
TEST_F(VBusStore, NothingToExportWritesNothingAndSaysSo) {
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  Road(100, 200, 300, 200);
  store::VsfRecord* track = build.Straight(P(100000, 100000), P(100100, 100000));  // 100 km away
  std::string message;
  EXPECT_FALSE(foreign::ExportVBusLamps(bin, &message));
  EXPECT_TRUE(convert::NothingToExport(message)) << message;
  EXPECT_FALSE(fs::exists(scratch / "latarnie.ms1"));
  EXPECT_FALSE(foreign::ExportVBusRoads(bin, track, 526000, 699000, 8192, &message));
  EXPECT_TRUE(convert::NothingToExport(message)) << message;
  int files = 0;
  for (const auto& e : fs::directory_iterator(scratch.path())) files += !e.is_directory();
  EXPECT_EQ(files, 0);
}

// The walk on the sample's tram store: its first road selected, the dialog writes the road
// network of the square holding it and the lamp file its one named pole.
TEST(VBusSample, TramStoreRoadsAndLamps) {
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  plat::ScriptedAsker asker;
  plat::AskerScope askerScope{&asker};
  store::BinManager bin;
  std::string error;
  ASSERT_EQ(bin.LoadFromFile(testing_support::SourceDir() / "sample/vsfdata/tramwaj.vsf", &error),
            store::VsfLoad::Loaded)
      << error;
  store::VsfRecord* road = nullptr;
  for (int n = 1; n < bin.SlotCount() && !road; ++n)
    if (store::VsfRecord* r = bin.SlotAt(n); r && r->count >= 1 && store::IsRoad(r)) road = r;
  ASSERT_NE(road, nullptr);
  convert::ForeignExportHooks().vbusLamps = foreign::ExportVBusLamps;
  convert::ForeignExportHooks().vbusRoads = foreign::ExportVBusRoads;
  {
    TFExport dialog;
    dialog.ExportStore = &bin;
    dialog.ExportOriginEastM = 500000;
    dialog.ExportOriginNorthM = 300000;
    dialog.ExportSelection = road;
    dialog.show();
    dialog.BuMS1->click();
    dialog.BuMS2->click();
    EXPECT_TRUE(asker.Questions().empty());
  }
  convert::ForeignExportHooks() = {};
  store::CurrentStore = &bin;
  const std::string name = foreign::VBusFileName(*foreign::VBusSquare(road, 500000, 300000, 8192));
  store::CurrentStore = nullptr;
  const std::string roads = testing_support::ReadFile(scratch / name);
  EXPECT_EQ(roads.rfind("NON ", 0), 0u);
  EXPECT_NE(roads.find("\r\nNOC "), std::string::npos);
  EXPECT_TRUE(roads.ends_with("NOZ 0\r\n"));
  EXPECT_EQ(roads.find("NON 0\r\n"), std::string::npos) << "the selected road starts inside its square";
  EXPECT_EQ(testing_support::ReadFile(scratch / "latarnie.ms1"), "L1 39.452,3,-90\r\n");
}
