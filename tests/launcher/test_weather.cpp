// Weathers and skies: the stored list, the policy, the merge of the downloaded list, the name
// proposal and what a start passes.
#include <chrono>
#include <filesystem>
#include <set>

#include "LauncherTest.h"
#include "launcher/Weather.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symstatements.h"

namespace fs = std::filesystem;

namespace {

using WeatherTest = RootTest;

// The text is one policy character followed by the name. The first character is dropped from the
// name even when it is no digit, so "xRano" keeps the name Rano but gets the default policy 2, as
// the empty text does. A digit above the range is brought down to 3, as "7Noc" shows.
TEST(WeatherPolicy, SetMeteoGivesPolicyAndName) {
  const struct {
    const char* text;
    int policy;
    const char* name;
  } cases[] = {{"3Rano", 3, "Rano"}, {"1", 1, ""}, {"", 2, ""}, {"xRano", 2, "Rano"}, {"7Noc", 3, "Noc"}};
  for (const auto& c : cases) {
    WeatherChoice w = ParseSetMeteo(c.text);
    EXPECT_EQ(w.policy, c.policy) << c.text;
    EXPECT_EQ(w.name, c.name) << c.text;
  }
}

TEST(WeatherSnippet, MissingStatementsGetDefaultsAndGarbageStillGivesThree) {
  for (const char* value :
       {"atmo 0.1 0.2 0.3 100 200 0.3 0.2 0.1 endatmo", "", "\x01\x02 endsky sky", "light 1 2"}) {
    // ParseWeather hands back a sky, an atmosphere and a light for every input here, so callers
    // may dereference what the Find functions return without testing it first.
    Snippet s = ParseWeather(value);
    ASSERT_TRUE(s);
    EXPECT_TRUE(FindSky(*s)) << value;
    EXPECT_TRUE(FindAtmo(*s)) << value;
    EXPECT_TRUE(FindLight(*s)) << value;
  }
  Snippet s = ParseWeather("atmo 0.1 0.2 0.3 100 200 0.3 0.2 0.1 endatmo");
  // The given statement survives beside the filled-in ones: distance1 is its fourth number, 100,
  // while the sky, absent from the text, gets the default model.
  EXPECT_EQ(FindAtmo(*s)->distance1, 100);
  EXPECT_EQ(FindSky(*s)->model, "skaj.t3d");
}

TEST(WeatherName, ProposalCountsUp) {
  std::set<std::string> rows{"Rano", "Rano 1"};
  // Captures `rows` by reference, so the names inserted or replaced below count as taken in the
  // later calls.
  auto taken = [&](const std::string& n) { return rows.count(n) > 0; };
  EXPECT_EQ(ProposeWeatherName("Rano", taken), "Rano 2");
  // A trailing number is counted up rather than extended: "Rano 1" becomes "Rano 2", not "Rano 1
  // 1".
  EXPECT_EQ(ProposeWeatherName("Rano 1", taken), "Rano 2");
  rows.insert("Rano 2");
  EXPECT_EQ(ProposeWeatherName("Rano 1", taken), "Rano 3");
  EXPECT_EQ(ProposeWeatherName("Noc", taken), "Noc");
  rows = {"Rano"};
  // Outer spaces are trimmed before the name is compared, so " Rano " collides with "Rano" and
  // moves on to "Rano 1".
  EXPECT_EQ(ProposeWeatherName(" Rano ", taken), "Rano 1");
}

TEST(WeatherStart, RowAndFlags) {
  auto third = [](int) { return 2; };
  // A result of -1 stands for no row. Policy 1 returns the selected row, and policy 3 asks the
  // picker, fixed here to answer 2.
  EXPECT_EQ(StartWeatherRow(0, 1, 4, third), -1);
  EXPECT_EQ(StartWeatherRow(1, 1, 4, third), 1);
  EXPECT_EQ(StartWeatherRow(3, 1, 4, third), 2);
  EXPECT_EQ(StartWeatherRow(3, -1, 0, third), -1);  // an empty list falls back to the selection
  EXPECT_EQ(StartWeatherRow(2, 7, 4, third), -1);
  // In these four cases bit 1 goes with policy 1 or 3, bit 2 with a false second argument and bit
  // 8 with a false third one, so (3, false, false) sums to 11.
  EXPECT_EQ(StartWeatherFlags(1, true, true), 1);
  EXPECT_EQ(StartWeatherFlags(3, false, false), 1 | 2 | 8);
  EXPECT_EQ(StartWeatherFlags(2, true, false), 8);
  EXPECT_EQ(StartWeatherFlags(0, false, true), 2);
}

TEST_F(WeatherTest, ListReadsTheSectionInOrderAndSavesOneLine) {
  auto& ini = OpenIni();
  ini.WriteString("METEO.TXT", "Rano",
                  "sky skj_rano.t3d endsky atmo 0.5 0.6 0.7 300 900 0.5 0.6 0.7 endatmo");
  // An unreadable value still keeps its row, with default statements, so names and snippets stay
  // matched by index.
  ini.WriteString("METEO.TXT", "Rano 1", "garbage that parses to nothing");
  WeatherList list;
  list.Load(ini);
  ASSERT_EQ(list.names, (std::vector<std::string>{"Rano", "Rano 1"}));
  EXPECT_EQ(FindSky(*list.snippets[0])->model, "skj_rano.t3d");
  ASSERT_TRUE(FindLight(*list.snippets[1]));
  // What "Dopisz" stores: the three statements on one line.
  const std::string text =
      WeatherValueText(FindSky(*list.snippets[0]), FindAtmo(*list.snippets[0]), FindLight(*list.snippets[0]));
  // An INI value ends at the line break, so a break inside the text would cut the stored weather
  // short.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("sky skj_rano.t3d endsky"), std::string::npos) << text;
  Snippet again = ParseWeather(text);
  EXPECT_EQ(FindAtmo(*again)->distance2, 900);
  EXPECT_EQ(list.Find("Rano 1"), 1);
  // Removing a row shifts the later ones down, so an index taken before Remove() no longer fits.
  list.Remove(0);
  EXPECT_EQ(list.Find("Rano 1"), 0);
}

TEST_F(WeatherTest, MergeTakesOnlyNewSafeWeathersWithTheirSky) {
  MakeDir("models");
  MakeDir("download");
  Write("models/skj_jasne.t3d", "");
  // The list below names this model as skj_noc.t3d. Having only the .e3d on disk is enough for
  // "Noc" to be accepted.
  Write("models/skj_noc.e3d", "");
  Write("download/pogoda.txt",
        "Jasne=sky skj_jasne.t3d endsky atmo 0.5 0.6 0.7 300 900 0.5 0.6 0.7 endatmo\r\n"
        "Noc=sky skj_noc.t3d endsky\r\n"
        "Brak=sky skj_brak.t3d endsky\r\n"
        "Rano=atmo 0.1 0.1 0.1 1 2 0.1 0.1 0.1 endatmo\r\n"
        "Zle=sky ..\\..\\etc endsky\r\n"
        "Obce=node 1 0 a.b model 0 0 0 0 x.t3d none endmodel include evil.inc end\r\n"
        "Bez=atmo 0.2 0.2 0.2 5 6 0.2 0.2 0.2 endatmo trainset a b 0 0 endtrainset\r\n"
        "\x01\x02\x03\r\n=\r\n");
  auto& ini = OpenIni();
  ini.WriteString("METEO.TXT", "Rano", "mine");
  // The three are Jasne, Noc and Bez, which names no sky and so needs no model. Brak lacks its
  // model file, Rano is already stored, Zle climbs out of the folder, and Obce holds none of the
  // three statements.
  EXPECT_EQ(MergeDownloadedWeather(ini), 3);
  EXPECT_EQ(ini.ReadSection("METEO.TXT"), (std::vector<std::string>{"Rano", "Jasne", "Noc", "Bez"}));
  EXPECT_EQ(ini.ReadString("METEO.TXT", "Rano", ""), "mine");
  // Only the sky, atmosphere and light statements reach the settings.
  EXPECT_EQ(ini.ReadString("METEO.TXT", "Bez", ""), "atmo 0.2 0.2 0.2 5 6 0.2 0.2 0.2 endatmo");
  // A binary file merges nothing and does not fail.
  std::string binary(4096, '\0');
  // As 37 is odd, the low byte runs through all 256 values, 16 times over, so line breaks and "="
  // turn up among the garbage too.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37);
  Write("download/pogoda.txt", binary);
  EXPECT_EQ(MergeDownloadedWeather(ini), 0);
}

TEST_F(WeatherTest, DownloadIsDueOnceInSevenDays) {
  EXPECT_TRUE(WeatherDownloadDue());
  MakeDir("download");
  Write("download/pogoda.txt", "x=y\r\n");
  EXPECT_FALSE(WeatherDownloadDue());
  // Only the file's write time changes here, so that alone decides: 8 days is past the limit of
  // seven.
  fs::last_write_time(root_ / "download/pogoda.txt",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  EXPECT_TRUE(WeatherDownloadDue());
}

TEST_F(WeatherTest, SkyModelsAndTheirTextures) {
  MakeDir("models");
  Write("models/skj_b.t3d",
        "// sky\r\nParent: none\r\nType: Mesh\r\nName: a\r\nMap: chmury.dds\r\nNumVerts: 0\r\n"
        "\r\nParent: none\r\nType: Mesh\r\nName: b\r\nMap: drugie\r\nNumVerts: 0\r\n");
  // The length 11 is needed because the text holds zero bytes: without it the string would end
  // after "E3D" and the "Map:" that must be ignored would never be written.
  Write("models/cgskj_a.e3d", std::string("E3D\0\0Map: x", 11));
  Write("models/skaj.t3d", "");
  Write("models/tree.t3d", "Map: tree");
  Write("models/skj_c.txt", "");
  // The order is by kind of name, not alphabetical, which would put cgskj_a first. tree.t3d fails
  // by its name and skj_c.txt by its extension.
  EXPECT_EQ(SkyModelFiles(), (std::vector<std::string>{"skj_b.t3d", "cgskj_a.e3d", "skaj.t3d"}));
  EXPECT_EQ(ModelTextureAt("models\\skj_b.t3d", 0), "chmury.dds");
  EXPECT_EQ(ModelTextureAt("models\\skj_b.t3d", 1), "drugie");
  // An index past the last "Map:" line answers with an empty string, as do a binary model and a
  // missing file below.
  EXPECT_EQ(ModelTextureAt("models\\skj_b.t3d", 2), "");
  EXPECT_EQ(ModelTextureAt("models\\cgskj_a.e3d", 0), "");  // binary
  EXPECT_EQ(ModelTextureAt("models\\none.t3d", 0), "");
  EXPECT_EQ(SkyMiniFile("skj_b.t3d"), "textures\\mini\\skj_b.bmp");
}

}  // namespace
