// Add-on script file lists: the comma-text rule, the fields and state bits of each line, the
// repairs of spoilt texture names, damaged lines, and the generator's layout.
#include <gtest/gtest.h>

#include "addons/Addonscript.h"
#include "launcher/LauncherTest.h"
#include "platform/DateTime.h"

namespace {

double Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  plat::CivilTime t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
  return plat::EncodeDateTime(t);
}

class Script : public RootTest {};

}  // namespace

TEST(AddonScript, CommaTextFields) {
  using V = std::vector<std::string>;
  // A blank parts fields just as a comma does, and blanks around a comma belong to that one
  // separator, so "a , b" has two fields while "a,,b" keeps an empty middle one.
  EXPECT_EQ(SplitCommaFields("a,b c"), (V{"a", "b", "c"}));
  EXPECT_EQ(SplitCommaFields("a , b"), (V{"a", "b"}));
  EXPECT_EQ(SplitCommaFields("a,,b"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitCommaFields("\"x, y\",\"q\"\"\""), (V{"x, y", "q\""}));
  // An unclosed quote runs to the end of the text, commas included; a text of blanks alone gives
  // no field, not one empty field.
  EXPECT_EQ(SplitCommaFields("\"open"), (V{"open"}));
  EXPECT_EQ(SplitCommaFields("  "), V{});
}

TEST(AddonScript, FileLineFieldsAndStateBits) {
  struct Row {
    const char* value;
    // The rows show the bits: 0x01 for a first field that is neither empty nor "+", 0x02 for a
    // length, 0x04 for a CRC, 0x08 for a readable date. So "-1" with a CRC and a date is 0x01 +
    // 0x04 + 0x08 = 0x0D.
    uint32_t state;
    // -1 means no length was given; an unreadable one such as "abc" gives 0 and still sets its
    // bit.
    int64_t length;
    // A "*" here also stops the date from counting, as in "10,*,2010-05-01". Unreadable digits, or
    // nine of them, leave 0 with the bit set.
    uint32_t crc;
    double date;
    // The fifth field, because the blank between date and time parts them too. After a lone date
    // "a.7z" stands in the time's place and is lost, and "moved:new name.txt" keeps only
    // "moved:new".
    const char* extra;
  };
  const Row rows[] = {
      {"+,1A2B3C4D", 0, -1, 0, 0, ""},
      {"", 0, -1, 0, 0, ""},
      {"*,1A2B3C4D", 0x01, -1, 0, 0, ""},
      {"-1,1A2B3C4D,2010-05-01 12:00:00", 0x0D, -1, 0x1A2B3C4D, Date(2010, 5, 1, 12), ""},
      {"10,*,2010-05-01", 0x03, 10, 0, 0, ""},
      {"10,1A2B3C4D,2010-05-01,12:30:15,pack.7z", 0x0F, 10, 0x1A2B3C4D, Date(2010, 5, 1, 12, 30, 15),
       "pack.7z"},
      {"10,1A2B3C4D,2010-05-01 12:00:00,pack.7z", 0x0F, 10, 0x1A2B3C4D, Date(2010, 5, 1, 12), "pack.7z"},
      {"10,1A2B3C4D,2010-05-01", 0x0F, 10, 0x1A2B3C4D, Date(2010, 5, 1), ""},
      {"10,1A2B3C4D,*,*,moved:b.txt", 0x07, 10, 0x1A2B3C4D, 0, "moved:b.txt"},
      {"10,1A2B3C4D,*,*,moved:new name.txt", 0x07, 10, 0x1A2B3C4D, 0, "moved:new"},
      {"abc,zz", 0x07, 0, 0, 0, ""},
      // Unreadable dates are no dates; the rest of the line is still read.
      {"5,00000001,0,*,a.7z", 0x07, 5, 1, 0, "a.7z"},
      {"5,00000001,2010-13-40,a.7z", 0x07, 5, 1, 0, ""},
      {"5,00000001,0000-01-01", 0x07, 5, 1, 0, ""},
      {"5,123456789,2010-05-01", 0x0F, 5, 0, Date(2010, 5, 1), ""},
      {"5,1,\"2010-05-01 10:00:00,x", 0x0F, 5, 1, Date(2010, 5, 1, 10), ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    TFileInfo f = ParseFileInfo(r.value);
    EXPECT_EQ(f.state, r.state);
    EXPECT_EQ(f.length, r.length);
    EXPECT_EQ(f.crc, r.crc);
    EXPECT_NEAR(f.date, r.date, 1e-6);
    EXPECT_EQ(f.extra, r.extra);
  }
}

TEST(AddonScript, DdsRepairs) {
  EXPECT_EQ(RepairDdsLine("tex=dds,10"), "tex.dds=10");
  // The first "=" and the first comma trade places, since the name itself held a comma that was
  // written as "=".
  EXPECT_EQ(RepairDdsLine("a=b.dds,10"), "a,b.dds=10");
  EXPECT_EQ(RepairDdsLine("a.dds=10,1"), "a.dds=10,1");
}

TEST_F(Script, ListsDropInfoTxtRepairNamesAndAreReadOnce) {
  Write("s.v_i", "[VERIFY]\r\nINFO.TXT=+\r\nx=dds,5,0,*\r\na.txt=10,1A2B3C4D,2010-05-01\r\n[Empty]\r\n");
  plat::IniFile ini(root_ / "s.v_i");
  FileList list;
  LoadFileList(&ini, "verify", list);
  ASSERT_EQ(list.size(), 2u);
  // "x=dds,5,0,*" is repaired to "x.dds=5,0,*" before its fields are read, hence the length 5.
  EXPECT_EQ(list[0].path, "x.dds");
  EXPECT_EQ(list[0].info.length, 5);
  EXPECT_EQ(list[1].path, "a.txt");
  EXPECT_EQ(list[1].Line(), "a.txt=10,1A2B3C4D,2010-05-01");

  Write("s.v_i", "[VERIFY]\r\nb=1\r\n");
  LoadFileList(&ini, "VERIFY", list);
  EXPECT_EQ(list.size(), 2u) << "a list with entries is not read again";
  FileList none;
  LoadFileList(&ini, "MISSING", none);
  LoadFileList(nullptr, "VERIFY", none);
  EXPECT_TRUE(none.empty());
}

TEST_F(Script, DamagedScriptsAreReadWithoutFailing) {
  std::string big = "[VERIFY]\r\n";
  for (int i = 0; i < 100000; ++i) big += "f" + std::to_string(i) + "=1,2,2010-13-40\r\n";
  big += "long=" + std::string(1 << 20, 'x') + "\r\nq=\"open,2,3\r\nnosection\r\n";
  Write("big.v_i", big);
  plat::IniFile ini(root_ / "big.v_i");
  FileList list;
  LoadFileList(&ini, "VERIFY", list);
  ASSERT_EQ(list.size(), 100003u);
  EXPECT_EQ(list[5].info.state, 0x07u);
  // Index 100000 is the "long" entry: its megabyte of "x" is no number, so the length is 0.
  EXPECT_EQ(list[100000].info.length, 0);

  Write("plain.v_i", "no sections at all\r\n=\r\n");
  plat::IniFile plain(root_ / "plain.v_i");
  FileList empty;
  LoadFileList(&plain, "VERIFY", empty);
  EXPECT_TRUE(empty.empty());
}

TEST(AddonScript, VersionsCompareAsNumbers) {
  // As plain text "9.0" would sort after "22.3"; the parts must compare as numbers.
  EXPECT_LT(CompareVersions("9.0", "22.3.157.17266"), 0);
  EXPECT_GT(CompareVersions("22.4", "22.3.157.17266"), 0);
  EXPECT_EQ(CompareVersions("22.3.157.17266", "22.3.157.17266"), 0);
  // Missing parts count as zero, and a letter after equal digits makes a version later.
  EXPECT_EQ(CompareVersions("22.3", "22.3.0"), 0);
  EXPECT_GT(CompareVersions("22.3.157.17266b", "22.3.157.17266"), 0);
}

TEST(AddonScript, PlainFileNames) {
  for (const char* ok : {"a.v_i", "pack.part1.7z", "zażółć.jpg"}) EXPECT_TRUE(IsPlainFileName(ok)) << ok;
  // Two dots together are refused even inside a name, as are separators, a colon and a control
  // character.
  for (const char* bad : {"", "..", "../x", "a\\b", "a/b", "C:x", "a\tb", "x..y"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST(AddonScript, GeneratorLayoutIsByteExact) {
  ScriptText s;
  s.purpose = "vk45";
  s.pl = "Opis";
  s.longPl = {"linia 1", "linia 2"};
  s.verify = {"a.txt=10,1A2B3C4D,2010-05-01 12:00:00,p.7z"};
  s.archives = {"p.7z=100,0000ABCD,2010-05-01 12:00:00"};
  // Each archive also gets a closing section of its own with "*=raw".
  EXPECT_EQ(WriteScriptText(s),
            "[INFO]\r\npurpose=vk45\r\npl=Opis\r\n\r\n[PL]\r\nlinia 1\r\nlinia 2\r\n\r\n[VERIFY]\r\n"
            "a.txt=10,1A2B3C4D,2010-05-01 12:00:00,p.7z\r\n\r\n[ARCHIVES]\r\np.7z=100,0000ABCD,2010-05-01 "
            "12:00:00\r\n\r\n[DOWNLOAD]\r\n\r\n[p.7z]\r\n*=raw\r\n");
  // Empty texts drop their "pl=" line and the [PL] section, but [VERIFY], [ARCHIVES] and
  // [DOWNLOAD] are written even with no entries.
  EXPECT_EQ(WriteScriptText(ScriptText{"none", "", "en", {}, {}, {}, {}}),
            "[INFO]\r\npurpose=none\r\nen=en\r\n\r\n[VERIFY]\r\n\r\n[ARCHIVES]\r\n\r\n[DOWNLOAD]\r\n");
}
