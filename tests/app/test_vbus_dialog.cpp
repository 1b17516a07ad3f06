// The export dialog's Virtual Bus buttons (convert's dialog, foreign's exports): the files land in
// the root while the dialog stays open.
#include <gtest/gtest.h>

#include <QLabel>

#include <QPushButton>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>

#include "VBusFixture.h"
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
    // "Eksport UTR" has no line to write: no empty TEST.UTR appears, an older one keeps its
    // tracks, and the result line is its own, not the MS2 line before it.
    dialog.BuExportUTR->click();
    EXPECT_FALSE(fs::exists(scratch / "TEST.UTR"));
    EXPECT_EQ(dialog.LastResult.rfind("Nic do eksportu: ", 0), 0u) << dialog.LastResult;
    EXPECT_NE(dialog.LastResult.find("TEST.UTR"), std::string::npos) << dialog.LastResult;
    EXPECT_EQ(plat::Cp1250FromQString(dialog.LaResult->text()), dialog.LastResult);
    testing_support::WriteFile(scratch / "TEST.UTR", "tory\r\n");
    dialog.BuExportUTR->click();
    EXPECT_EQ(testing_support::ReadFile(scratch / "TEST.UTR"), "tory\r\n");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(asker.Questions().empty());
    int files = 0;
    for (const auto& e : fs::directory_iterator(scratch.path())) files += e.path().extension() == ".MS2";
    EXPECT_EQ(files, 1);
  }
  convert::ForeignExportHooks() = {};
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
