// The vehicle library: the scan of "dynamic\" into its index, and the queries answered from it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symfile.h"
#include "stock/Defaultlists.h"
#include "stock/Dynamics.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// Two groups, four vehicle folders and a few things a scan must pass over.
void WriteTree(const fs::path& root) {
  const fs::path d = root / "dynamic";
  // Locomotive with a cab; a wreck of the same model; description list with a name lacking its
  // extension, an excluded texture, a missing one and a NONE line.
  WriteFile(d / "pkp" / "et22" / "201e.fiz", "Param. M=120000\r\n");
  WriteFile(d / "pkp" / "et22" / "201e.mmd", "models: 201e.t3d\r\ncab1model: kabina-et22.t3d // kabina\r\n");
  WriteFile(d / "pkp" / "et22" / "kabina-et22.t3d", "x");
  WriteFile(d / "pkp" / "et22" / "201eWRAK.fiz", "");
  WriteFile(d / "pkp" / "et22" / "201eWRAK.mmd", "cab1model: none\r\n");
  for (const char* t : {"et22-001.dds", "ET22-002.TGA", "et22-003.bmp", "et22-004.tga", "stara.tga"})
    WriteFile(d / "pkp" / "et22" / t, "t");
  WriteFile(d / "pkp" / "et22" / "textures.txt",
            "!=e,ET22\r\n*201E=?\r\n\r\nET22-001.dds=201E,ET22\r\net22-002=201E,ET22 // bez rozszerzenia\r\n"
            "et22-003.bmp=201e,ET41\r\net22-004.tga=201E,ET2\r\nstara.tga=-\r\nbrak.tga=201E,ET22\r\n"
            "NONE=201E,ET22\r\nbez znaku\r\n");
  // A two-car unit with a joining rule, an interior cab found as .e3d, and a dumb car.
  for (const char* m : {"6bs", "6bb", "6bsDUMB"}) {
    WriteFile(d / "pkp" / "en57" / (std::string(m) + ".fiz"), "");
    WriteFile(d / "pkp" / "en57" / (std::string(m) + ".mmd"), "");
  }
  WriteFile(d / "pkp" / "en57" / "6bs.mmd", "cab1model: kab-interior.t3d\r\n");
  WriteFile(d / "pkp" / "en57" / "kab-interior.e3d", "x");
  for (const char* t : {"x123s.tga", "x123r.tga", "x200s.tga"}) WriteFile(d / "pkp" / "en57" / t, "t");
  WriteFile(d / "pkp" / "en57" / "textures.txt",
            "!=z,EN57-ra,EN57-s,EN57-rb\r\n**6BB=6bs,S-R,SB-R,SB-RB\r\n*6BS=?\r\n*6BB=?\r\n@6BS=2\r\n"
            "X123S.TGA=6BS,EN57-s\r\nX123R.TGA=6BB,EN57-rb\r\nX200S.TGA=6BS,EN57-s\r\n");
  // Road vehicles: one folder with a list, one new folder, one without model definitions.
  WriteFile(d / "road" / "fiat" / "126p.fiz", "");
  WriteFile(d / "road" / "fiat" / "126p.mmd", "");
  WriteFile(d / "road" / "fiat" / "czerwony.tga", "t");
  WriteFile(d / "road" / "fiat" / "textures.txt",
            "!=o,Fiat126p\r\n*126P=?\r\nczerwony.tga=126P,Fiat126p\r\n");
  WriteFile(d / "road" / "nowy" / "a.fiz", "");
  WriteFile(d / "road" / "nowy" / "a.mmd", "cab1model: k.t3d\n");
  WriteFile(d / "road" / "nowy" / "k.t3d", "x");
  WriteFile(d / "road" / "jelcz" / "315.fiz", "");
  WriteFile(d / ".svn" / "x" / "b.fiz", "");
  WriteFile(d / ".svn" / "x" / "b.mmd", "");
  WriteFile(d / "readme.txt", "");
  WriteFile(d / "pkp" / "notes.txt", "");
}

std::string IndexValue(const fs::path& root, const char* section, const char* key) {
  return plat::IniFile(root / "dynamic" / "textures.ini").ReadString(section, key, "(none)");
}

class DynamicInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteTree(dir.path()); }
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd{dir.path()};
};

TEST_F(DynamicInfoTest, RescanBuildsTheIndex) {
  DynamicInfo lib;
  EXPECT_FALSE(lib.IsScanned());
  EXPECT_TRUE(lib.Models().empty());
  ASSERT_TRUE(lib.Rescan()) << (lib.ScanErrors().empty() ? "" : lib.ScanErrors()[0]);
  EXPECT_TRUE(lib.IsScanned());
  const fs::path r = dir.path();
  struct Row {
    const char *section, *key, *value;
  } rows[] = {
      // The type names of a model, each once; "ET2" is its own type beside "ET22".
      {"MODELS", "PKP\\ET22\\201E", "e,ET22,ET41,ET2"},
      {"MODELS", "pkp\\en57\\6bs", "z,EN57-s"},
      {"MODELS", "PKP\\EN57\\6BB", "z,EN57-rb"},
      {"MODELS", "ROAD\\FIAT\\126P", "o,Fiat126p"},
      {"MODELS", "ROAD\\NOWY\\A", "(none)"},  // no texture line names it yet
      {"e*", "ET22", "0"},
      {"e*", "ET41", "0"},
      {"z*", "EN57-s", "0"},
      {"o*", "Fiat126p", "0"},
      {"ET22", "PKP\\ET22\\ET22-001.DDS", "201E,ET22"},
      {"ET22", "PKP\\ET22\\ET22-002.TGA", "201E,ET22 // bez rozszerzenia"},
      {"ET22", "PKP\\ET22\\NONE", "201E,ET22"},
      {"ET22", "PKP\\ET22\\BRAK.TGA", "(none)"},
      {"ET41", "PKP\\ET22\\ET22-003.BMP", "201e,ET41"},
      {"EN57-s", "PKP\\EN57\\X123S.TGA", "6BS,EN57-s"},
      {"JOINS", "**6BB", "6BS,S-R,SB-R,SB-RB"},
      {"JOINS", "*6BS", "(none)"},
      {"CAB", "PKP\\EN57\\6BS", "2"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(IndexValue(r, row.section, row.key), row.value) << row.section << " " << row.key;

  // Repaired and new description lists; the others are left as they were.
  EXPECT_EQ(ReadFile(r / "dynamic" / "pkp" / "et22" / "textures.txt"),
            "!=e,ET22\r\n*201E=?\r\nET22-001.dds=201E,ET22\r\nET22-002.TGA=201E,ET22 // bez rozszerzenia\r\n"
            "et22-003.bmp=201e,ET41\r\net22-004.tga=201E,ET2\r\nstara.tga=-\r\nbrak.tga=201E,ET22\r\n"
            "NONE=201E,ET22\r\nbez znaku\r\n@201E=1\r\n");
  EXPECT_EQ(ReadFile(r / "dynamic" / "road" / "nowy" / "textures.txt"), "*A=?\r\n@A=1\r\n");
  EXPECT_FALSE(fs::exists(r / "dynamic" / "road" / "jelcz" / "textures.txt"));
  EXPECT_EQ(ReadFile(r / "dynamic" / "tabor.txt"),
            "dynamic\\pkp\\en57\\textures.txt\r\ndynamic\\pkp\\et22\\textures."
            "txt\r\ndynamic\\road\\fiat\\textures.txt\r\n");

  TextLines counts;
  lib.FolderCounts(counts);
  EXPECT_EQ(counts, (TextLines{"PKP\\EN57=3", "PKP\\ET22=2", "ROAD\\FIAT=1", "ROAD\\NOWY=1"}));
  EXPECT_EQ(lib.Models().size(), 5u);
  EXPECT_EQ(lib.CabKind("PKP\\ET22\\201E"), 1);
  EXPECT_EQ(lib.CabKind("pkp\\en57\\6bs"), 2);
  EXPECT_EQ(lib.CabKind("PKP\\EN57\\6BB"), 0);
  TextLines models;
  lib.ReloadModels(models);
  EXPECT_EQ(models.size(), 4u);

  // A second scan finds everything in place and writes the same index.
  const std::string first = ReadFile(r / "dynamic" / "textures.ini");
  const std::string list = ReadFile(r / "dynamic" / "pkp" / "et22" / "textures.txt");
  ASSERT_TRUE(lib.Rescan());
  EXPECT_EQ(ReadFile(r / "dynamic" / "textures.ini"), first);
  EXPECT_EQ(ReadFile(r / "dynamic" / "pkp" / "et22" / "textures.txt"), list);

  // A new library reads its models and folder counts from the index.
  DynamicInfo again;
  EXPECT_EQ(again.Models().size(), 4u);
  again.FolderCounts(counts);
  EXPECT_EQ(counts, (TextLines{"PKP\\EN57=2", "PKP\\ET22=1", "ROAD\\FIAT=1"}));
}

TEST_F(DynamicInfoTest, ScanFolderExtendsTheIndex) {
  DynamicInfo lib;
  ASSERT_TRUE(lib.Rescan());
  const fs::path f = dir.path() / "dynamic" / "road" / "fiat";
  WriteFile(f / "niebieski.tga", "t");
  WriteFile(f / "textures.txt",
            "!=o,Fiat126p\r\n*126P=?\r\nczerwony.tga=126P,Fiat126p\r\nniebieski=126P,Fiat126pN\r\n");
  TextLines list;
  ASSERT_TRUE(lib.ScanFolder(list, "Road\\Fiat", true));
  EXPECT_EQ(list.back(), "NIEBIESKI.TGA=126P,Fiat126pN");
  EXPECT_EQ(IndexValue(dir.path(), "MODELS", "ROAD\\FIAT\\126P"), "o,Fiat126p,Fiat126pN");
  EXPECT_EQ(IndexValue(dir.path(), "Fiat126pN", "ROAD\\FIAT\\NIEBIESKI.TGA"), "126P,Fiat126pN");
  EXPECT_EQ(IndexValue(dir.path(), "MODELS", "PKP\\ET22\\201E"), "e,ET22,ET41,ET2");  // the rest stays
  TextLines counts;
  lib.FolderCounts(counts);
  EXPECT_EQ(counts[2], "ROAD\\FIAT=1");

  // Without refresh the folder's list is still read first, never replaced by what the scan adds.
  ASSERT_TRUE(lib.ScanFolder(list, "ROAD\\FIAT", false));
  EXPECT_NE(ReadFile(f / "textures.txt").find("czerwony.tga=126P,Fiat126p"), std::string::npos);
}

TEST_F(DynamicInfoTest, TypeLetterSections) {
  const fs::path f = dir.path() / "dynamic" / "pkp" / "mix";
  WriteFile(f / "111a.fiz", "");
  WriteFile(f / "111a.mmd", "");
  for (const char* t : {"a.tga", "b.tga", "c.tga"}) WriteFile(f / t, "t");
  WriteFile(
      f / "textures.txt",
      "*111A=?\r\na.tga=111A,Adu\r\n!=E,Es\r\nb.tga=111A,Es\r\n!=*,Adu,BD\r\nc.tga=111A,BD=111A,Adu\r\n");
  DynamicInfo lib;
  ASSERT_TRUE(lib.Rescan());
  EXPECT_EQ(IndexValue(dir.path(), "MODELS", "PKP\\MIX\\111A"), "*,Adu,BD");
  EXPECT_EQ(IndexValue(dir.path(), "E**", "Es"), "0");
  EXPECT_EQ(IndexValue(dir.path(), "B**", "BD"), "0");
  EXPECT_EQ(IndexValue(dir.path(), "A**", "Adu"), "0");
  EXPECT_EQ(IndexValue(dir.path(), "Adu", "PKP\\MIX\\A.TGA"), "111A,Adu");  // before any type line
}

TEST_F(DynamicInfoTest, VehicleTypesAndEntries) {
  DynamicInfo lib;
  PrepareLibrary(lib);  // fewer than 5 models: scans
  EXPECT_TRUE(lib.IsScanned());
  struct TypeRow {
    const char *name, *type;
  } types[] = {{"303E", "VK45"},    {"303EXYZ", "VK45"}, {"6BSB", "EN57-s"}, {"ET22", "ET22"},
               {"112AWRAK", "Adu"}, {"xyz", "xyz"},      {"wars", "WR "},    {"6bs_DUMB", "6bs_DUMB"},
               {"DUMB", "DUMB"},    {"3E", "ET21"}};
  for (const TypeRow& t : types) EXPECT_EQ(lib.VehicleTypeOf(t.name), t.type) << t.name;
  // A name given twice counts with its first line in sorted order.
  const TextLines changes{"ZZ=second", "ZZ=first"};
  lib.SetDefaultLists(nullptr, nullptr, &changes);
  EXPECT_EQ(lib.VehicleTypeOf("ZZ"), "first");
  EXPECT_EQ(lib.DefaultModels(), nullptr);

  struct EntryRow {
    VehicleRef v;
    const char* entry;
  } entries[] = {
      {{"PKP\\ET22", "201E", "ET22-001.DDS"}, "ET22"},
      {{"PKP\\ET22", "201eWRAK", "et22-003.bmp"}, "ET41"},
      {{"PKP\\ET22", "201E", ""}, "ET22"},          // the NONE line
      {{"PKP\\ET22", "201E", "none.tga"}, "ET22"},  // a skin called NONE
      {{"PKP\\ET22", "201E", "obca.tga"}, ""},      // a skin no type offers
      {{"PKP\\SM42", "6D", "x.tga"}, "6D"},         // no [MODELS] entry: the model itself
      {{"PKP\\EN57", "6BS", ""}, "EN57-s"},         // no NONE line: every type of the model
  };
  for (const EntryRow& e : entries)
    EXPECT_EQ(lib.VehicleEntry(&e.v), e.entry) << e.v.model << " " << e.v.skin;
  EXPECT_EQ(lib.VehicleEntry(static_cast<const VehicleRef*>(nullptr)), "");

  // A type with its own description after the model's type name.
  WriteFile(dir.path() / "dynamic" / "pkp" / "et22" / "textures.txt",
            "!=e,ET22\r\nET22-001.dds=201e,ET22,niebieska=303E,VK45 // opis\r\n");
  TextLines list;
  lib.ScanFolder(list, "PKP\\ET22", true);
  const VehicleRef blue{"PKP\\ET22", "201E", "ET22-001.dds"};
  EXPECT_EQ(lib.VehicleEntry(&blue), "ET22,niebieska");
  EXPECT_EQ(lib.VehicleEntryName(&blue), "ET22");
  const VehicleRef second{"PKP\\ET22", "303E", "ET22-001.DDS"};
  EXPECT_EQ(lib.VehicleEntry(&second), "VK45");
}

// A source that answers a fixed sequence of draws.
struct Draws {
  std::vector<uint32_t> seq;
  size_t at = 0;
  uint32_t operator()(uint32_t n) { return seq[at++ % seq.size()] % n; }
};

TEST_F(DynamicInfoTest, MatchingSkins) {
  DynamicInfo lib;
  PrepareLibrary(lib);
  Draws draws{{0, 0, 0, 0, 1}};
  lib.SetRandomSource(std::ref(draws));
  lib.ClearUsage();
  // Unique vehicles (letter 'z'): the second one gets the other skin when a draw hits it.
  const VehicleRef a{"PKP\\EN57", "6BS", ""}, b{"pkp\\en57", "6bs", ""};
  EXPECT_EQ(lib.MatchVehicle(a, nullptr), "X123S.TGA");
  EXPECT_TRUE(lib.IsUsed("PKP\\EN57\\X123S.TGA"));
  EXPECT_EQ(lib.MatchVehicle(b, nullptr), "X200S.TGA");  // draws 0, 0, 0, then 1
  // With every skin used the last draw stands.
  draws = Draws{{0}};
  EXPECT_EQ(lib.MatchVehicle(a, nullptr), "X123S.TGA");
  lib.ClearUsage();
  EXPECT_FALSE(lib.IsUsed("PKP\\EN57\\X123S.TGA"));

  // The joined car follows the skin of the car before it.
  const VehicleRef rb{"PKP\\EN57", "6BB", ""};
  const VehicleRef s123{"PKP\\EN57", "6BS", "x123s.tga"}, s200{"PKP\\EN57", "6BS", "X200S.TGA"};
  EXPECT_EQ(lib.MatchVehicle(rb, &s123), "x123R.tga");
  EXPECT_EQ(lib.MatchVehicle(rb, &s200), "X200S.TGA");  // no X200R: the same skin
  EXPECT_FALSE(lib.IsUsed("PKP\\EN57\\X200S.TGA"));
  // Without a skin before it, or after another folder's car, the skin is drawn.
  const VehicleRef bare{"PKP\\EN57", "6BS", ""}, other{"PKP\\ET22", "6BS", "x123s.tga"};
  EXPECT_EQ(lib.MatchVehicle(rb, &bare), "X123R.TGA");
  EXPECT_EQ(lib.MatchVehicle(rb, &other), "X123R.TGA");

  // A non-unique vehicle ('o') takes the first draw and records nothing.
  draws = Draws{{0}};
  const VehicleRef fiat{"ROAD\\FIAT", "126P", ""};
  EXPECT_EQ(lib.MatchVehicle(fiat, nullptr), "CZERWONY.TGA");
  EXPECT_EQ(lib.MatchVehicle(fiat, nullptr), "CZERWONY.TGA");
  EXPECT_FALSE(lib.IsUsed("ROAD\\FIAT\\CZERWONY.TGA"));

  // Nothing to offer.
  EXPECT_EQ(lib.MatchVehicle(VehicleRef{"PKP\\SM42", "6D", ""}, nullptr), "");
  EXPECT_EQ(lib.MatchVehicle(VehicleRef{"ROAD\\NOWY", "A", ""}, nullptr), "");
}

TEST_F(DynamicInfoTest, SceneryVehicleReferences) {
  DynamicInfo lib;
  PrepareLibrary(lib);
  SymFile frontSkin(nullptr, "dynamic\\PKP\\EN57\\x123s.tga", true);
  SymDynamic front, rear, engine;
  front.folder = rear.folder = "PKP\\EN57";
  front.model = "6bs";
  front.skinFile = &frontSkin;
  rear.model = "6bb";
  engine.folder = "PKP\\ET22";
  engine.model = "201E";
  SymVehicleLibrary* scenerySide = &lib;
  EXPECT_EQ(scenerySide->MatchVehicle(&rear, &front), "x123R.tga");
  EXPECT_EQ(scenerySide->MatchVehicle(nullptr, &front), "");
  EXPECT_EQ(lib.VehicleEntry(&engine), "ET22");  // no skin file: the NONE line
  EXPECT_EQ(lib.VehicleEntryName(&front), "EN57-s");
  EXPECT_EQ(VehicleRefOf(front).skin, "x123s.tga");
}

TEST_F(DynamicInfoTest, NamesFromFilesStayInsideTheRoot) {
  WriteFile(dir.path() / "secret.tga", "s");
  WriteFile(dir.path() / "dynamic" / "pkp" / "en57" / "textures.txt",
            "!=z,EN57-ra,EN57-s,EN57-rb\r\n**6BB=6BS,S-\\..\\..\\..\\..\\..\\..\\secret,-/../../../../../../"
            "secret\r\n"
            "X123R.TGA=6BB,EN57-rb\r\n..\\..\\..\\..\\..\\secret.tga=6BS,EN57-s\r\n../../../../../"
            "secret=6BS,EN57-s\r\n"
            "..\\en57\\x200s.tga=6BS,EN57-s\r\n");
  DynamicInfo lib;
  ASSERT_TRUE(lib.Rescan());
  // Texture names: outside the root they are missing; inside it they are found.
  const TextLines skins = plat::IniFile(dir.path() / "dynamic" / "textures.ini").ReadSection("EN57-s");
  EXPECT_EQ(skins, (TextLines{"PKP\\EN57\\..\\EN57\\X200S.TGA"}));
  // Joining rules: a skin outside the root does not exist, so the car keeps the skin before it.
  const VehicleRef rb{"PKP\\EN57", "6BB", ""}, prev{"PKP\\EN57", "6BS", "x123s.tga"};
  EXPECT_EQ(lib.MatchVehicle(rb, &prev), "x123s.tga");
  // Cab lines: a cab model outside the root is no cab.
  WriteFile(dir.path() / "dynamic" / "pkp" / "out" / "x.fiz", "");
  WriteFile(dir.path() / "dynamic" / "pkp" / "out" / "x.mmd", "cab1model: ../../../../secret.tga\r\n");
  WriteFile(dir.path() / "dynamic" / "pkp" / "out" / "y.fiz", "");
  WriteFile(dir.path() / "dynamic" / "pkp" / "out" / "y.mmd", "cab1model: ..\\en57\\x123s.tga\r\n");
  ASSERT_TRUE(lib.Rescan());
  EXPECT_EQ(ReadFile(dir.path() / "dynamic" / "pkp" / "out" / "textures.txt"), "*X=?\r\n*Y=?\r\n@Y=1\r\n");
}

// Writes above `bytes` fail while it lives (as a full disk would make them).
struct FileSizeLimit {
  rlimit old{};
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

TEST_F(DynamicInfoTest, FilesThatCannotBeWrittenKeepTheirOldText) {
  const fs::path ini = dir.path() / "dynamic" / "textures.ini";
  WriteFile(ini, "[MODELS]\r\nOLD\\A\\B=e,X\r\n");
  DynamicInfo lib;
  EXPECT_EQ(lib.Models().size(), 1u);
  {
    FileSizeLimit limit(200);  // the new index and the ET22 list are larger
    EXPECT_FALSE(lib.Rescan());
  }
  EXPECT_EQ(ReadFile(ini), "[MODELS]\r\nOLD\\A\\B=e,X\r\n");
  EXPECT_NE(ReadFile(dir.path() / "dynamic" / "pkp" / "et22" / "textures.txt").find("et22-002=201E"),
            std::string::npos);
  ASSERT_FALSE(lib.ScanErrors().empty());
  bool indexReported = false, listReported = false;
  for (const std::string& e : lib.ScanErrors()) {
    indexReported = indexReported || e.find("textures.ini") != std::string::npos;
    listReported = listReported || e.find("PKP\\ET22\\textures.txt") != std::string::npos;
  }
  EXPECT_TRUE(indexReported);
  EXPECT_TRUE(listReported);
  const VehicleRef old{"OLD\\A", "B", ""};
  EXPECT_EQ(lib.VehicleEntry(&old), "X");  // the old index answers
  EXPECT_TRUE(lib.Rescan());
}

TEST_F(DynamicInfoTest, AListThatCannotBeReadIsNeverWrittenOver) {
  const fs::path list = dir.path() / "dynamic" / "pkp" / "et22" / "textures.txt";
  fs::resize_file(list, 65u << 20);  // beyond what a description list may be
  DynamicInfo lib;
  EXPECT_FALSE(lib.Rescan());
  EXPECT_EQ(fs::file_size(list), 65u << 20);
  ASSERT_EQ(lib.ScanErrors().size(), 1u);
  EXPECT_NE(lib.ScanErrors()[0].find("PKP\\ET22\\textures.txt"), std::string::npos);
  EXPECT_EQ(lib.CabKind("PKP\\EN57\\6BS"), 2);  // the other folders are indexed
}

TEST(DynamicInfoDamaged, NoDynamicFolder) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd(dir.path());
  WriteFile(dir / "dynamic", "a file, not a folder");
  DynamicInfo lib;
  EXPECT_TRUE(lib.Rescan());
  EXPECT_EQ(lib.VehicleTypeOf("x"), "x");
  const VehicleRef y{"PKP\\X", "Y", ""};
  EXPECT_EQ(lib.VehicleEntry(&y), "Y");
  EXPECT_EQ(lib.MatchVehicle(VehicleRef{"PKP\\X", "Y", ""}, nullptr), "");
  EXPECT_EQ(ReadFile(dir / "dynamic"), "a file, not a folder");
  TextLines list;
  lib.ScanFolder(list, "PKP\\X", true);
  EXPECT_TRUE(list.empty());
}

TEST(DynamicInfoDamaged, BrokenFiles) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd(dir.path());
  std::string binary;
  for (int i = 0; i < 50000; ++i) binary += static_cast<char>((i * 131 + (i >> 5)) & 0xFF);
  const fs::path f = dir / "dynamic" / "pkp" / "x";
  WriteFile(dir / "dynamic" / "textures.ini", binary + "\r\n[MODELS\r\n=\r\n[]\r\n");
  WriteFile(f / "a.fiz", binary);
  WriteFile(f / "a.mmd", binary + "\ncab1model: " + binary);
  WriteFile(f / "t.tga", "t");
  std::string list =
      "no equals sign\r\n=value only\r\n!=\r\n@=\r\n*=\r\nt=\r\nt=,\r\nt=A,\r\nt=,B\r\nt=-A,B\r\n";
  std::string pairs = "t.tga=";
  for (int i = 0; i < 3000; ++i) pairs += "A,T" + std::to_string(i % 100) + "=";
  list += pairs + "\r\n" + binary.substr(0, 2000) + "\r\n";
  WriteFile(f / "textures.txt", list);
  DynamicInfo lib;
  lib.Rescan();
  EXPECT_EQ(IndexValue(dir.path(), "T99", "PKP\\X\\T.TGA").substr(0, 10), "A,T0=A,T1=");
  const std::string models = IndexValue(dir.path(), "MODELS", "PKP\\X\\A");
  EXPECT_EQ(models.substr(0, 12), ",T0,T1,T2,T3");  // no type line: no letter
  for (const std::string& section : plat::IniFile(dir / "dynamic" / "textures.ini").ReadSections())
    EXPECT_FALSE(section.empty() || section == "*" || section == "**");  // and no type-letter section
  EXPECT_EQ(std::count(models.begin(), models.end(), ','), 100);
  lib.MatchVehicle(VehicleRef{"PKP\\X", "A", "t.tga"}, nullptr);
  TextLines scanned;
  lib.ScanFolder(scanned, "PKP\\X", true);
}

TEST(DynamicInfoDamaged, CabKindWithoutALibrary) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"SM42", std::string("1 - z kabiną"_cp)}, {"EN57", std::string("2 - z wnętrzem"_cp)}, {"X", ""}};
  struct Row {
    const char* name;
    int kind;
  } cases[] = {{"sm42", 1}, {"EN57", 2}, {"x", 0}, {"ET22", 0}};
  for (const Row& c : cases) EXPECT_EQ(CabKindOf(nullptr, c.name, &rows), c.kind) << c.name;
  EXPECT_EQ(CabKindOf(nullptr, "SM42", nullptr), 0);
}

TEST(DefaultListsTest, TablesAsListed) {
  EXPECT_EQ(std::size(DefaultModel), 58u);
  EXPECT_EQ(std::size(DefaultType), 62u);
  EXPECT_EQ(std::size(DefaultChange), 44u);
  EXPECT_EQ(DefaultModel[8], "PKP\\BIPA=BIPA-A,BHP-A=BIPA-B,BHP-B=BIPA-CD,BHP-CD");
  EXPECT_EQ(DefaultType[2], "PKP\\1XXA=*,Adu,BD,Ds,Syp,WLAB,WR,WRBD");
  EXPECT_EQ(DefaultChange[43], "WARS=WR ");
  EXPECT_EQ(DefaultLines(DefaultChange).front(), "101A=Bh");
}

}  // namespace
