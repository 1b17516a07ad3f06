// Virtual Bus files from small stores: the named lamps, the 4 km square holding the selected
// point, the road nodes shared at a meeting point and the node cap (the export dialog's buttons:
// tests/app/test_vbus_dialog.cpp).
#include <gtest/gtest.h>

#include <QLabel>

#include <QPushButton>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>

#include "VBusFixture.h"
#include "convert/ExportTargets.h"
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

// The square holding the point, cut down to the 4 km grid: the format's example point (527 km,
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
