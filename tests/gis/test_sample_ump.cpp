// The sample root's mapping-project files: sample/gisdata/UMP.INI (a railway, an express road and
// a river configured) and sample/gisdata/UMP/UMP-PL-Warszawa/src/probna.txt (our own polylines
// around sample/vsfdata/przyklad.vsf, with a street type UMP.INI does not know yet) are made by
// the code below; the test makes them again and compares. With VARNOLET_WRITE_SAMPLE set, it
// writes them instead. UMP.INI also reads and writes back byte for byte through the INI class.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "support/TestSupport.h"
#include "UmpTestSupport.h"

namespace fs = std::filesystem;

namespace {

const fs::path& UmpSampleFolder() {
  static const fs::path folder = testing_support::SourceDir() / "sample" / "gisdata";
  return folder;
}

std::string SampleUmpIni() {
  return "; Typy obiektow map UMP i ich odcinki w pliku VSF\r\n"
         "[POLYLINE.Type=0x14]\r\nopis=Tory kolejowe\r\ntracktype=rail\r\ntrackcode=0x40\r\nwidth=1.435\r\n"
         "side=0.9\r\nslope=0.9\r\nheight=0.6\r\ntex1=Rail_screw_used1\r\ntex2=1435mm/TpBpS-new2\r\n"
         "velocity=100\r\n\r\n"
         "[POLYLINE.Type=0x1]\r\nopis=Drogi ekspresowe\r\ntracktype=road\r\ntrackcode=0x50\r\nwidth=7\r\n"
         "side=1.5\r\nslope=2\r\nheight=0.5\r\ntex1=asfalt\r\ntex2=pobocze\r\nvelocity=120\r\n\r\n"
         "[POLYLINE.Type=0x1f]\r\nopis=Rzeki\r\ntracktype=river\r\ntrackcode=0x60\r\nwidth=12\r\n"
         "side=0\r\nslope=3\r\nheight=1\r\ntex1=woda\r\ntex2=brzeg\r\nvelocity=0\r\n";
}

// Beside the sample store's tracks (origin 637 km east, 486 km north).
std::string SampleMapText() {
  using ump_test::Object;
  return "[IMG ID]\r\nID=99999999\r\nName=UMP-PL-Warszawa probna\r\n[END-IMG ID]\r\n\r\n" +
         Object("0x14", "Linia probna",
                {{637100, 486150}, {637200, 486152}, {637300, 486160}, {637310, 486161}, {637400, 486180}}) +
         Object("0x1", "Droga ekspresowa S7 Warszawa - Gdansk",
                {{637000, 486300}, {637150, 486320}, {637300, 486330}}) +
         Object("0x1f", "~[0x1f] Rzeka Probna", {{636950, 486400}, {637100, 486420}, {637250, 486400}}) +
         Object("0x6", "Ulica Testowa", {{637050, 486250}, {637120, 486250}}) +
         Object("0x14", "", {{637100, 486500}}, "[POLYGON]");
}

void CheckOrWrite(const fs::path& file, const std::string& bytes) {
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    testing_support::WriteFile(file, bytes);
    return;
  }
  EXPECT_EQ(testing_support::ReadFile(file), bytes) << file;
}

}  // namespace

TEST(SampleUmp, FilesAreWhatTheCodeMakes) {
  CheckOrWrite(UmpSampleFolder() / "UMP.INI", SampleUmpIni());
  CheckOrWrite(UmpSampleFolder() / "UMP" / "UMP-PL-Warszawa" / "src" / "probna.txt", SampleMapText());
}

TEST(SampleUmp, SettingsWriteBackByteForByte) {
  testing_support::ScratchDir dir;
  fs::copy_file(UmpSampleFolder() / "UMP.INI", dir / "UMP.INI");
  plat::IniFile ini(dir / "UMP.INI");
  for (const std::string& section : ini.ReadSections())
    for (const std::string& key : ini.ReadSection(section))
      ASSERT_TRUE(ini.WriteString(section, key, ini.ReadString(section, key, "")));
  EXPECT_EQ(testing_support::ReadFile(dir / "UMP.INI"), testing_support::ReadFile(UmpSampleFolder() / "UMP.INI"));
}
