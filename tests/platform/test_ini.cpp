// The INI class: Windows INI semantics over bytes kept as they stand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "support/TestSupport.h"

using plat::IniFile;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

constexpr std::string_view kSample =
    "; comment line\r\n"
    "[VARNOLET]\r\n"
    "usermode = 2 \r\n"
    "Lang=pl\r\n"
    "lang=de\r\n"
    "quoted=\"  a b  \"\r\n"
    "color2=0x80000018\r\n"
    "\r\n"
    "[torvida]\r\n"
    "autoclose=1\r\n"
    "bare line\r\n"
    "Łódź=ąę\r\n"  // Windows-1250 key and value
    "[VARNOLET]\r\n"
    "usermode=3\r\n"_cp;

}  // namespace

TEST(IniFile, ReadsWithWindowsRules) {
  ScratchDir dir;
  WriteFile(dir / "a.ini", kSample);
  IniFile ini(dir / "a.ini");
  struct Row {
    const char *section, *key, *expected;
  } rows[] = {
      {"VARNOLET", "usermode", "2"},      // blanks trimmed, first of equal sections wins
      {"varnolet", "LANG", "pl"},         // names without case, first of equal keys wins
      {"VARNOLET", "quoted", "  a b  "},  // one pair of quotes dropped, inner blanks kept
      {"TORVIDA", "autoclose", "1"},
      {"TORVIDA", "łódź"_cp.data(), "ąę"_cp.data()},  // Polish letters fold: Ł vs ł
      {"TORVIDA", "bare line", "def"},                // a line without "=" holds no value
      {"TORVIDA", "usermode", "def"},
      {"MISSING", "x", "def"},
  };
  for (const Row& r : rows) EXPECT_EQ(ini.ReadString(r.section, r.key, "def"), r.expected) << r.key;
  EXPECT_EQ(ini.ReadInteger("VARNOLET", "usermode", 0), 2);
  EXPECT_EQ(ini.ReadInteger("VARNOLET", "color2", 0), 0x80000018LL);
  EXPECT_EQ(ini.ReadInteger("VARNOLET", "lang", 7), 7);
  EXPECT_TRUE(ini.SectionExists("Torvida"));
  EXPECT_FALSE(ini.SectionExists("comment line"));
  EXPECT_TRUE(ini.ValueExists("VARNOLET", "LANG"));
  EXPECT_EQ(ini.ReadSection("TORVIDA"),
            (std::vector<std::string>{"autoclose", "bare line", std::string("Łódź"_cp)}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"VARNOLET", "torvida"}));
  EXPECT_EQ(ini.ReadSectionValues("TORVIDA")[0], "autoclose=1");
}

TEST(IniFile, IntegerRule) {
  struct Row {
    const char* text;
    long long expected;
  } rows[] = {{"12", 12},   {" -3 ", -3},        {"+4", 4},      {"0x1F", 31}, {"$ff", 255},
              {"0xB4B799", 11843481}, {"", 99}, {"12a", 99}, {"0x", 99},   {"1.5", 99},
              {"-", 99},    {"99999999999999999999", 99}};
  for (const Row& r : rows) {
    auto v = plat::IniTextToInteger(r.text);
    EXPECT_EQ(v.value_or(99), r.expected) << r.text;
  }
}

TEST(IniFile, WritesKeepTheRestOfTheFileByteForByte) {
  ScratchDir dir;
  WriteFile(dir / "a.ini", kSample);
  IniFile ini(dir / "a.ini");
  ASSERT_TRUE(ini.WriteString("varnolet", "LANG", "en"));       // first key replaced in place
  ASSERT_TRUE(ini.WriteString("TORVIDA", "mini", "1"));         // new key after the section's last line
  ASSERT_TRUE(ini.WriteString("SKY", "clear", "sky.t3d"));      // new section at the end
  ASSERT_TRUE(ini.WriteString("VARNOLET", "gisdata", "a\r\nb"));  // a line break cannot add a setting
  std::string expected(
      "; comment line\r\n"
      "[VARNOLET]\r\n"
      "usermode = 2 \r\n"
      "Lang=en\r\n"
      "lang=de\r\n"
      "quoted=\"  a b  \"\r\n"
      "color2=0x80000018\r\n"
      "gisdata=a  b\r\n"
      "\r\n"
      "[torvida]\r\n"
      "autoclose=1\r\n"
      "bare line\r\n"
      "Łódź=ąę\r\n"
      "mini=1\r\n"
      "[VARNOLET]\r\n"
      "usermode=3\r\n"
      "[SKY]\r\n"
      "clear=sky.t3d\r\n"_cp);
  EXPECT_EQ(ReadFile(dir / "a.ini"), expected);
}

TEST(IniFile, DeletesKeysAndSections) {
  ScratchDir dir;
  WriteFile(dir / "a.ini", kSample);
  IniFile ini(dir / "a.ini");
  ASSERT_TRUE(ini.DeleteKey("VARNOLET", "lang"));
  EXPECT_EQ(ini.ReadString("VARNOLET", "lang", ""), "de");  // the second of the equal keys shows now
  ASSERT_TRUE(ini.EraseSection("varnolet"));                 // every section of the name goes
  EXPECT_FALSE(ini.SectionExists("VARNOLET"));
  EXPECT_EQ(ReadFile(dir / "a.ini"),
            "; comment line\r\n[torvida]\r\nautoclose=1\r\nbare line\r\nŁódź=ąę\r\n"_cp);
  EXPECT_TRUE(ini.DeleteKey("NONE", "x"));  // nothing to delete is no failure
}

TEST(IniFile, MissingFileIsEmptyAndCreatedByTheFirstWrite) {
  ScratchDir dir;
  IniFile ini(dir / "new.ini");
  EXPECT_EQ(ini.ReadString("A", "b", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("A"));
  ASSERT_TRUE(ini.WriteInteger("A", "b", -5));
  ASSERT_TRUE(ini.WriteString("A", "", "empty name"));  // the empty key name is a key of its own
  EXPECT_EQ(ReadFile(dir / "new.ini"), "[A]\r\nb=-5\r\n=empty name\r\n");
  EXPECT_EQ(ini.ReadString("A", "", ""), "empty name");
}

TEST(IniFile, KeepsUnixLineEndsAndAFinalLineWithoutEnd) {
  ScratchDir dir;
  WriteFile(dir / "u.ini", "[A]\nx=1");
  IniFile ini(dir / "u.ini");
  ASSERT_TRUE(ini.WriteString("A", "y", "2"));
  EXPECT_EQ(ReadFile(dir / "u.ini"), "[A]\nx=1\ny=2\n");
}

TEST(IniFile, SeesChangesMadeByOthers) {
  ScratchDir dir;
  WriteFile(dir / "a.ini", "[A]\nx=1\n");
  IniFile ini(dir / "a.ini");
  EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
  IniFile other(dir / "a.ini");
  ASSERT_TRUE(other.WriteString("A", "x", "22"));
  EXPECT_EQ(ini.ReadString("A", "x", ""), "22");
  // Writes of the same size follow each other within one tick of the file system's clock: each
  // one must still be seen (the registry opens one object per use over one file).
  for (int i = 0; i < 50; ++i) {
    std::string v = std::to_string(10 + i % 90);
    ASSERT_TRUE(other.WriteString("A", "x", v));
    ASSERT_EQ(ini.ReadString("A", "x", ""), v) << i;
    ASSERT_TRUE(ini.WriteString("A", "y", v));
    ASSERT_EQ(other.ReadString("A", "y", ""), v) << i;
  }
}

TEST(IniFile, RefusesNamesThatWouldBreakTheFile) {
  ScratchDir dir;
  IniFile ini(dir / "a.ini");
  EXPECT_FALSE(ini.WriteString("A]", "x", "1"));
  EXPECT_FALSE(ini.WriteString("A", "x=y", "1"));
  EXPECT_FALSE(ini.WriteString("A", "x\ny", "1"));
  EXPECT_FALSE(ini.WriteString("", "x", "1"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.ini"));
}

TEST(IniFile, FailedWriteIsReportedAndForgotten) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  IniFile ini(dir / "file" / "a.ini");  // a folder that cannot exist: every write fails
  EXPECT_FALSE(ini.WriteString("A", "x", "2"));
  EXPECT_EQ(ini.LastError().rfind("Nie można zapisać pliku "_cp, 0), 0u) << ini.LastError();
  EXPECT_EQ(ini.ReadString("A", "x", "none"), "none");  // nothing pretends to be saved
}

TEST(IniFile, ReadOnlyFileKeepsItsValues) {
  ScratchDir dir;
  WriteFile(dir / "VARNOLET.INI", "[Torvida]\r\nautoclose=0\r\n");
  ::chmod((dir / "VARNOLET.INI").c_str(), 0444);
  IniFile ini(dir / "VARNOLET.INI");
  EXPECT_FALSE(ini.WriteString("Torvida", "autoclose", "1"));
  EXPECT_NE(ini.LastError().find("tylko do odczytu"), std::string::npos) << ini.LastError();
  EXPECT_EQ(ini.ReadString("Torvida", "autoclose", ""), "0");
  EXPECT_EQ(ReadFile(dir / "VARNOLET.INI"), "[Torvida]\r\nautoclose=0\r\n");
}

TEST(IniFile, UnreadableFileIsNeverReplacedByAWrite) {
  // A file that exists but cannot be read (here: a link to memory that refuses reads, as an
  // I/O error would) must not be replaced by one holding only the keys written now.
  ScratchDir dir;
  std::filesystem::create_symlink("/proc/self/mem", dir / "a.ini");
  IniFile ini(dir / "a.ini");
  EXPECT_EQ(ini.ReadString("A", "x", "def"), "def");
  EXPECT_FALSE(ini.WriteString("A", "x", "1"));
  EXPECT_FALSE(ini.LastError().empty());
  EXPECT_FALSE(ini.DeleteKey("A", "x"));
  EXPECT_FALSE(ini.EraseSection("A"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "a.ini"));
}

TEST(IniFile, WriteSectionReplacesEverySectionOfTheNameInOneRewrite) {
  ScratchDir dir;
  WriteFile(dir / "a.ini", kSample);
  IniFile ini(dir / "a.ini");
  ASSERT_TRUE(ini.WriteSection("varnolet", {{"000", "a.t3d"}, {"001", "b\r\nc=d"}}));
  EXPECT_EQ(ReadFile(dir / "a.ini"),
            "; comment line\r\n[varnolet]\r\n000=a.t3d\r\n001=b  c=d\r\n[torvida]\r\nautoclose=1\r\n"
            "bare line\r\nŁódź=ąę\r\n"_cp);
  ASSERT_TRUE(ini.WriteSection("NEW", {{"k", "v"}}));  // a new section goes at the end
  EXPECT_EQ(ini.ReadSectionValues("new"), (std::vector<std::string>{"k=v"}));
  ASSERT_TRUE(ini.WriteSection("VARNOLET", {}));  // no values: no section
  EXPECT_FALSE(ini.SectionExists("VARNOLET"));
  const std::string before = ReadFile(dir / "a.ini");
  EXPECT_FALSE(ini.WriteSection("A", {{"x=y", "1"}}));  // a key that would read back as another
  EXPECT_FALSE(ini.WriteSection("A]", {{"x", "1"}}));
  EXPECT_EQ(ReadFile(dir / "a.ini"), before);
}
