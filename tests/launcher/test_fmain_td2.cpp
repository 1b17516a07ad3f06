// The launcher's tab "TD2" on the sample root, in user mode 2 with td2.scn loaded: the export
// writes station.sc, the conversion table is written once, and the template fitting reshapes the
// 27.1 m switch.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <string>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "launcher/Tracktools.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "support/WindowText.h"

namespace {

using testing_support::S;

class Td2Tab : public RootTest {
 protected:
  void SetUp() override {
    std::filesystem::copy(testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
                          std::filesystem::copy_options::recursive);
    Write("vk45.ini", "");
    OpenIni();
    UserMode = 2;
    new TFMain();
    FMain->show();
    auto rows = FMain->ListBoxSc->findItems("td2", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    FMain->ListBoxSc->setCurrentItem(rows.front());
    FMain->ListBoxScClick();
    ASSERT_NE(CurrentScenery, nullptr);
  }
  void TearDown() override { delete FMain; }
  SymTrack* Track(const char* name) {
    return dynamic_cast<SymTrack*>(CurrentScenery->List(symtype::Track)->ObjectOf(name));
  }
};

TEST_F(Td2Tab, ExportTableAndFittingOnTheSample) {
  FMain->ChBoTd2Sygn->setChecked(true);
  FMain->BuExportTD2->click();
  const std::string station = Read("station.sc");
  ASSERT_EQ(station.rfind("scv001;Varnolet;4\r\n", 0), 0u) << station;
  // The 27.1 m switch is numbered after p0 (301): 302 .. 309, its seven sub-tracks listed.
  EXPECT_NE(station.find("TrackStructure;309;Rz 60E1-190-1_9 R,jea29_r-none;"), std::string::npos) << station;
  EXPECT_NE(station.find(",304::,305::,"), std::string::npos);
  EXPECT_NE(station.find("Rz 60E1-300-1_9 L"), std::string::npos);   // 33.2 m, left
  EXPECT_NE(station.find("Rz 60E1-300-old R"), std::string::npos);   // 34.0 m
  EXPECT_NE(station.find("Rz 60E1-500-1_12 L"), std::string::npos);  // 41.6 m
  EXPECT_EQ(station.find("k10"), std::string::npos);                 // the curve TD2 cannot take
  EXPECT_NE(station.find(";95;TD_A;Untagged;0;"), std::string::npos);
  EXPECT_EQ(S(FMain->EdiDebugTol->text()), "1.5");
  // Each command ends with a result line naming what it wrote.
  EXPECT_EQ(FMain->ResultLine(), "Zapisano plik station.sc");

  ASSERT_FALSE(Exists("incnatd2.txt"));
  FMain->BuSemaforyTD2->click();
  const std::string table = Read("incnatd2.txt");
  EXPECT_EQ(table.rfind("ss5zpcpbi.inc=dynamic_rs,", 0), 0u);
  EXPECT_NE(table.find("\r\npkp/w4unvis.inc=sign_w4v2\r\n"), std::string::npos);
  EXPECT_FALSE(FMain->BuSemaforyTD2->isEnabled());
  EXPECT_EQ(FMain->ResultLine(), "Zapisano plik incnatd2.txt");

  SymTrack* zw = Track("zw27");
  ASSERT_NE(zw, nullptr);
  FMain->BuPoprawTD2->click();
  EXPECT_NEAR(zw->point2.x, 27.11936, 1e-6);
  EXPECT_TRUE(zw->IsModified());
  EXPECT_FALSE(FMain->BuPoprawTD2->isEnabled());
  EXPECT_EQ(FMain->ResultLine().rfind("Dopasowano", 0), 0u) << FMain->ResultLine();

  // The exchange files of "Narzędzia", each written whole in the root.
  FMain->BuExportXML->click();
  EXPECT_EQ(Read("TEST.XML").rfind("<scenery>\n <tracks>\n", 0), 0u);
  EXPECT_EQ(FMain->ResultLine(), "Zapisano plik TEST.XML");
  FMain->BuExportUtr->click();
  EXPECT_TRUE(Exists("TEST.UTR"));
  EXPECT_NE(Read("INCLUDE.TXT").find("TD_A"), std::string::npos);
  EXPECT_EQ(FMain->ResultLine(), "Zapisano pliki INCLUDE.TXT, TEST.UTR");
  FMain->BuExportSpt->click();
  EXPECT_TRUE(Exists("TEST.TXT"));
  EXPECT_EQ(FMain->ResultLine(), "Zapisano plik TEST.TXT");
  FMain->BuLinia->click();  // no linia.dat: nothing, and it says why
  EXPECT_FALSE(Exists("test"));
  EXPECT_NE(FMain->ResultLine().find("Brak pliku linia.dat"), std::string::npos);
  Write("linia.dat", std::string(8, '\0'));
  FMain->BuLinia->click();
  EXPECT_EQ(Read("test"), "0\r\n0\r\n");
  EXPECT_NE(FMain->ResultLine().find("Zapisano plik test"), std::string::npos);
}

// "Linia.dat" on the sample's own polyline file: "test" holds its whole dump.
TEST_F(Td2Tab, LiniaDumpOfTheSampleFile) {
  const std::string bytes = testing_support::ReadFile(testing_support::SourceDir() / "sample" / "linia.dat");
  ASSERT_FALSE(bytes.empty());
  Write("linia.dat", bytes);
  FMain->BuLinia->click();
  EXPECT_EQ(Read("test"), launcher::LiniaDumpText(bytes));
  EXPECT_EQ(Read("test").rfind("2\r\n", 0), 0u);
}

// Damaged files in the root: a conversion table of junk, control bytes and a megabyte line adds
// no line to station.sc; a linia.dat too short for a record keeps the earlier dump and says so;
// ten megabytes of junk dump whole lines.
TEST_F(Td2Tab, DamagedRootFilesGiveWholeOutputOrAMessage) {
  FMain->ChBoTd2Sygn->setChecked(true);
  FMain->BuExportTD2->click();
  const std::string plain = Read("station.sc");
  Write("incnatd2.txt", "\x01\x02\xFF junk\r\nss5zpcpbi.inc=a\rTrack;1;wstawka\r\n" + std::string(1 << 20, 'y') +
                            "=\r\n=bez nazwy\r\n");
  FMain->BuExportTD2->click();
  const std::string junk = Read("station.sc");
  EXPECT_EQ(std::count(junk.begin(), junk.end(), '\n'), std::count(plain.begin(), plain.end(), '\n'));
  EXPECT_EQ(junk.find("wstawka"), std::string::npos);
  EXPECT_EQ(junk.find("yyyy"), std::string::npos);

  Write("linia.dat", std::string(8, '\0'));
  FMain->BuLinia->click();
  const size_t asked = asker_.Questions().size();
  for (size_t size : {0, 7}) {
    Write("linia.dat", std::string(size, '\x7F'));
    FMain->BuLinia->click();
    EXPECT_EQ(Read("test"), "0\r\n0\r\n") << size;
  }
  ASSERT_EQ(asker_.Questions().size(), asked + 2);
  EXPECT_NE(asker_.Questions().back().text.find("linia.dat"), std::string::npos);
  Write("linia.dat", std::string(10 << 20, '\x7F'));
  FMain->BuLinia->click();
  const std::string dump = Read("test");
  ASSERT_GT(dump.size(), size_t(10 << 20));
  EXPECT_EQ(dump.substr(dump.size() - 2), "\r\n");
  EXPECT_EQ(asker_.Questions().size(), asked + 2);
}

}  // namespace
