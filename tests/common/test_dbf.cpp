/*
 * Drives DBFile over tables in scratch folders and checks both the values it reads back and the
 * bytes it leaves on disk. Many tests start from a Table, which creates a file from a field list
 * and opens it for writing; they then append records, go to one, set its fields, and flush or
 * close before the file is read. Records count from 1 and fields from 0, and a change stays
 * pending in memory until it is written. The later tests damage files, cut them short or limit
 * their size, and expect an error with the sound records kept.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/Convert.h"
#include "common/Dbf.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

// An entry is a type letter, a length, decimals after a point if there are some, and a name. The
// lengths add up to 178, and the deletion flag makes a record of 179 bytes.
constexpr char kPacksFields[] = "C22CODE,D8DATE,N10LEN,C8CRC,N2DIR,C128PATH";

// Reads four bytes, lowest first. The casts to uint8_t keep a byte above 0x7F from being
// sign-extended into the higher ones.
uint32_t U32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t U16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

// A table in a scratch folder, created from a field list and opened for writing.
struct Table {
  // The order of the members matters: name is built from dir, and db, declared last, is destroyed
  // and so closed before the folder object goes.
  ScratchDir dir;
  std::string name;
  DBFile db;
  // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot stand in
  // a constructor.
  explicit Table(const char* fieldList, const char* file = "t.dbf") : name((dir / file).string()) {
    EXPECT_TRUE(db.Create(name, fieldList)) << db.LastError();
    EXPECT_TRUE(db.Open(name, dbReadWrite)) << db.LastError();
  }
  // Flushes first, so that a pending change is in the bytes returned. The table stays open.
  std::string Bytes() {
    db.Flush();
    return ReadFile(name);
  }
};

}  // namespace

TEST(DbfCreate, PacksLayoutIsByteExact) {
  ScratchDir dir;
  const std::string name = (dir / "PACKS.DBF").string();
  DBFile db;
  ASSERT_TRUE(db.Create(name, kPacksFields));
  EXPECT_FALSE(db.IsOpen());
  const std::string f = ReadFile(name);
  // 32 bytes of header, six descriptors of 32 and the 0x0D make the header length of 225; the end
  // byte 0x1A is the 226th.
  ASSERT_EQ(f.size(), 226u);
  EXPECT_EQ(f[0], 3);
  EXPECT_EQ(U32(f, 4), 0u);
  EXPECT_EQ(U16(f, 8), 225);
  EXPECT_EQ(U16(f, 10), 179);
  EXPECT_EQ(std::string(f.data() + 12, 20), std::string(20, '\0'));
  // A name takes 11 bytes, filled up with zeros. The explicit length is needed because the string
  // would otherwise end at its first zero.
  EXPECT_EQ(std::string(f.data() + 32, 11), std::string("CODE\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(f[32 + 11], 'C');
  EXPECT_EQ(U32(f, 32 + 12), 1u);      // offset of the first field
  EXPECT_EQ(U32(f, 64 + 12), 23u);     // DATE after 22 bytes of CODE
  EXPECT_EQ(uint8_t(f[96 + 16]), 10);  // N10: length byte, decimals byte
  EXPECT_EQ(uint8_t(f[96 + 17]), 0);
  EXPECT_EQ(U16(f, 192 + 16), 128);  // C128: 16-bit length
  EXPECT_EQ(f[224], 0x0D);
  EXPECT_EQ(f[225], 0x1A);
  ASSERT_TRUE(db.Open(name, dbReadWrite));
  EXPECT_EQ(db.RecordCount(), 0);
  EXPECT_EQ(db.FieldCount(), 6);
  EXPECT_EQ(db.RecordLength(), 179);
  // A table without records stands at its end as soon as it is opened.
  EXPECT_TRUE(db.Eof());
}

TEST(DbfCreate, FieldSpecificationRules) {
  // N3.3X shows a length being widened: three decimals, the point and one digit before it need 5
  // characters. LONGFIELDNAME is cut to ten characters, which leaves room for a closing zero in
  // the 11 bytes of a name.
  struct Row {
    const char* fieldList;
    int field;
    const char* name;
    char type;
    int length, decimals;
  } rows[] = {
      {"N3.3X", 0, "X", 'N', 5, 3},
      {"L1OK", 0, "OK", 'L', 1, 0},
      {"C300TXT", 0, "TXT", 'C', 300, 0},
      {"C", 0, "C0", 'C', 1, 0},         // no digits: length 1; empty name: type and position
      {"C5A,,N4 ", 1, "N1", 'N', 4, 0},  // ",," between entries is skipped
      {"D3WHEN", 0, "WHEN", 'D', 8, 0},  // fixed lengths win over the given one
      {"C4 LONGFIELDNAME ", 0, "LONGFIELDN", 'C', 4, 0},
      {"C12", 0, "2", 'C', 1, 0},  // the last character is never a length digit
      {"N8.3KMPOCZ", 0, "KMPOCZ", 'N', 8, 3},
      {"Y8.4PRICE", 0, "PRICE", 'Y', 8, 4},
  };
  for (const Row& r : rows) {
    Table t(r.fieldList);
    EXPECT_EQ(t.db.FieldName(r.field), r.name) << r.fieldList;
    EXPECT_EQ(t.db.FieldType(r.field), r.type) << r.fieldList;
    EXPECT_EQ(t.db.FieldLength(r.field), r.length) << r.fieldList;
    EXPECT_EQ(t.db.FieldDecimals(r.field), r.decimals) << r.fieldList;
  }
  Table big("C300TXT");
  const std::string f = big.Bytes();
  // 300 is 0x012C: the low byte goes where a number keeps its length, the high byte where it keeps
  // its decimals.
  EXPECT_EQ(uint8_t(f[32 + 16]), 0x2C);
  EXPECT_EQ(uint8_t(f[32 + 17]), 0x01);
}

TEST(DbfCreate, BadSpecificationsFailAndKeepTheOldFile) {
  ScratchDir dir;
  const std::string name = (dir / "keep.dbf").string();
  DBFile db;
  ASSERT_TRUE(db.Create(name, "C5A"));
  const std::string before = ReadFile(name);
  // A comma at the end is an error although an empty entry between two others is skipped. An
  // unknown type, an empty list, a number too long for its field and a type in lower case fail as
  // well.
  for (const char* fieldList : {"C5A,", "C5A,X3B", "", "N300BIG", "c5lower"}) {
    EXPECT_FALSE(db.Create(name, fieldList)) << fieldList;
    EXPECT_FALSE(db.LastError().empty()) << fieldList;
    // The list has to be checked before the old file is touched, or a bad one would cost the user
    // the table.
    EXPECT_EQ(ReadFile(name), before) << fieldList;
  }
}

TEST(DbfCreate, WriteFailureIsReported) {
  DBFile db;
  ScratchDir dir;
  // Create does not make missing folders.
  EXPECT_FALSE(db.Create((dir / "no" / "such" / "folder" / "t.dbf").string(), "C5A"));
  EXPECT_FALSE(db.LastError().empty());
}

TEST(DbfOpen, ZeroCountInHeaderIsTakenFromTheFileSize) {
  Table t("C3A");
  ASSERT_TRUE(t.db.Append(5));
  t.db.Close();
  std::string f = ReadFile(t.name);
  // Bytes 4 to 7 hold the record count. With a header of 65 bytes and records of 4, the file has
  // 65 + 5 * 4 + 1 = 86 bytes, from which the five records are found again.
  f[4] = f[5] = f[6] = f[7] = 0;
  WriteFile(t.name, f);
  ASSERT_TRUE(t.db.Open(t.name, dbReadShared));
  EXPECT_EQ(t.db.RecordCount(), 5);
}

TEST(DbfOpen, MissingFileUsesTemplateOrFails) {
  ScratchDir dir;
  const std::string templ = (dir / "templ.dbf").string(), name = (dir / "new.dbf").string();
  DBFile db;
  EXPECT_FALSE(db.Open(name, dbReadWrite, templ));  // neither exists
  EXPECT_FALSE(db.IsOpen());
  ASSERT_TRUE(db.Create(templ, "C10NAME,N5.1VAL"));
  ASSERT_TRUE(db.Open(templ, dbReadWrite));
  db.Append(2);
  db.Close();
  // The template gives the new table its fields but not its two records.
  ASSERT_TRUE(db.Open(name, dbReadWrite, templ));
  EXPECT_EQ(db.RecordCount(), 0);
  EXPECT_EQ(db.FieldCount(), 2);
  EXPECT_EQ(db.FieldIndex("VAL"), 1);
  EXPECT_EQ(db.FieldDecimals(1), 1);
}

TEST(DbfOpen, WriterHoldsTheTableExclusively) {
  Table t("C3A");
  DBFile other;
  // The table is held even against another DBFile of the same process, and against readers too.
  EXPECT_FALSE(other.Open(t.name, dbReadWrite));
  EXPECT_FALSE(other.Open(t.name, dbReadShared));
  EXPECT_FALSE(other.Create(t.name, "C9B"));  // not replaced under its holder
  EXPECT_EQ(t.db.FieldName(0), "A");
  ASSERT_TRUE(t.db.Append(1));
  t.db.Close();
  EXPECT_TRUE(other.Open(t.name, dbReadShared));
  EXPECT_EQ(other.RecordCount(), 1);
  other.Close();
  ASSERT_TRUE(t.db.Open(t.name, dbReadWrite));
  t.db.Close();
  DBFile r1, r2;
  EXPECT_TRUE(r1.Open(t.name, dbReadShared));
  EXPECT_TRUE(r2.Open(t.name, dbReadShared));
  // Two readers share the table, but while they hold it no writer gets in.
  EXPECT_FALSE(other.Open(t.name, dbReadWrite));
}

TEST(DbfNavigate, GoSkipAndEof) {
  Table t("N4NUM");
  ASSERT_TRUE(t.db.Append(4));
  for (int i = 1; i <= 4; ++i) {
    // Moving to the next record stores the change made to the one before, as the values read back
    // further down show.
    t.db.Go(i);
    t.db.SetInteger("NUM", i * 10);
  }
  // 0 is the place before the first record, which does not count as the end.
  EXPECT_EQ(t.db.Go(0), 0);
  EXPECT_FALSE(t.db.Eof());
  // A target past the table is brought back to one past the last record: 9 becomes 5 in a table of
  // four.
  EXPECT_EQ(t.db.Go(4 + 5), 5);
  EXPECT_TRUE(t.db.Eof());
  EXPECT_EQ(t.db.Skip(-1), 5);  // nothing happens past the end
  EXPECT_EQ(t.db.Go(2), 2);
  EXPECT_EQ(t.db.GetInteger("NUM"), 20);
  EXPECT_EQ(t.db.Skip(1), 3);
  EXPECT_EQ(t.db.GetInteger("NUM"), 30);
  // From record 3, going back by 10 stops at 0.
  EXPECT_EQ(t.db.Skip(-10), 0);
  // A change made while no record is current is dropped.
  t.db.SetInteger("NUM", 99);
  t.db.Go(1);
  EXPECT_EQ(t.db.GetInteger("NUM"), 10);
}

TEST(DbfFields, TextIntegerAndFloatForms) {
  Table t("C5S,N5I,N6.2F,N6.3G,N8.3H,L1B,C10T,Y8.2M");
  DBFile& db = t.db;
  ASSERT_TRUE(db.Append(1));
  struct Set {
    const char* field;
    // Setters without a result are wrapped to return true, so the loop can expect success from
    // each row.
    std::function<bool()> set;
    const char* raw;
  };
  // Text stands at the left and loses its end when too long, even when set to the right. Numbers
  // stand at the right: 2.346 is rounded to 2.35 at the field's own two decimals, while a count of
  // 0 truncates, so -2.9 gives -2. A value that rounds to zero loses its minus sign.
  std::vector<Set> rows = {
      {"S",
       [&] {
         db.SetString("S", "ABC");
         return true;
       },
       "ABC  "},
      {"S",
       [&] {
         db.SetString("S", "ABCDEFG");
         return true;
       },
       "ABCDE"},
      {"S",
       [&] {
         db.SetStringRight(0, "AB");
         return true;
       },
       "   AB"},
      {"S",
       [&] {
         db.SetStringRight(0, "ABCDEFG");
         return true;
       },
       "ABCDE"},
      {"I", [&] { return db.SetInteger("I", 42); }, "   42"},
      {"I", [&] { return db.SetInteger("I", -1234); }, "-1234"},
      {"F", [&] { return db.SetInteger("F", 12); }, " 12.00"},
      {"F", [&] { return db.SetFloat("F", 2.346); }, "  2.35"},
      {"F", [&] { return db.SetFloat("F", -2.35); }, " -2.35"},
      {"F", [&] { return db.SetFloat("F", -0.001); }, "  0.00"},
      {"I", [&] { return db.SetFloat("I", 2.5, 0); }, "    2"},
      {"I", [&] { return db.SetFloat("I", -2.9, 0); }, "   -2"},
      {"G", [&] { return db.SetFloat("G", 1.5, 1); }, "   1.5"},
      {"T",
       [&] {
         db.SetBool("T", true);
         return true;
       },
       "T         "},
  };
  for (const Set& r : rows) {
    EXPECT_TRUE(r.set()) << r.raw;
    EXPECT_EQ(db.GetRaw(db.FieldIndex(r.field)), r.raw);
  }
  // A number that does not fit its field is not cut into a different number.
  EXPECT_FALSE(db.SetInteger("I", 123456));
  EXPECT_EQ(db.GetRaw(1), "*****");
  EXPECT_FALSE(db.SetFloat("F", 1234.5));
  EXPECT_EQ(db.GetRaw(2), "******");
  EXPECT_FALSE(db.SetFloat("H", std::nan("")));
  EXPECT_EQ(db.GetRaw(4), "********");
  // Nor is a number no writer prints (past 1e21) left as a blank field.
  for (const char* field : {"I", "H"}) {
    // A valid 2 is stored first, so the asterisks can only come from the call that fails.
    ASSERT_TRUE(db.SetFloat(field, 2, 0));
    EXPECT_FALSE(db.SetFloat(field, -1e30, 0));
    EXPECT_EQ(db.GetRaw(db.FieldIndex(field)).find_first_not_of('*'), std::string::npos) << field;
  }
  // The binary currency field.
  EXPECT_TRUE(db.SetFloat("M", -12.3456));
  EXPECT_DOUBLE_EQ(db.GetFloat("M"), -12.34);  // truncated toward zero
  EXPECT_TRUE(db.SetFloat("M", 19.99));
  EXPECT_DOUBLE_EQ(db.GetFloat("M"), 19.99);
  EXPECT_TRUE(db.SetInteger("M", 7));
  EXPECT_DOUBLE_EQ(db.GetFloat("M"), 7.0);
  EXPECT_FALSE(db.SetFloat("M", 1e30));
  // A currency value out of range leaves the old one in place, unlike a text number, which is
  // overwritten with asterisks.
  EXPECT_DOUBLE_EQ(db.GetFloat("M"), 7.0);
  EXPECT_TRUE(db.SetFloat("M", 1.25, 0));  // the field's own scale, whatever count is asked
  EXPECT_DOUBLE_EQ(db.GetFloat("M"), 1.25);
  EXPECT_TRUE(db.SetFloat("M", 3.5, 4));
  EXPECT_DOUBLE_EQ(db.GetFloat("M"), 3.5);
}

TEST(DbfFields, ReadingNumbers) {
  Table t("N6.2F,N6.3G,N5I,C4S,L1B");
  DBFile& db = t.db;
  ASSERT_TRUE(db.Append(1));
  // GetInteger rounds halves away from zero, so 2.50 gives 3 and -0.50 gives -1, while GetFloat
  // keeps the fraction. Text that is no number reads as 0, and a character field holding digits
  // reads as their value.
  struct Row {
    int field;
    const char* raw;
    int64_t integer;
    double value;
  } rows[] = {
      {0, "  2.50", 3, 2.5},   {0, "  2.49", 2, 2.49}, {0, " -2.70", -3, -2.7}, {0, " -2.35", -2, -2.35},
      {0, " -0.50", -1, -0.5}, {0, "  0.00", 0, 0},    {1, "-3.700", -4, -3.7}, {1, " 0.500", 1, 0.5},
      {2, "   42", 42, 42},    {2, "  -7 ", -7, -7},   {2, "abc  ", 0, 0},      {2, "     ", 0, 0},
      {2, "*****", 0, 0},      {0, "******", 0, 0},    {3, "12  ", 12, 12},
  };
  for (const Row& r : rows) {
    // SetString puts the characters into a number field unchecked, which lets the test plant text
    // that SetInteger would not write.
    db.SetString(r.field, r.raw);
    EXPECT_EQ(db.GetInteger(r.field), r.integer) << r.raw;
    EXPECT_DOUBLE_EQ(db.GetFloat(r.field), r.value) << r.raw;
  }
  for (auto [raw, expect] : {std::pair{"y", true},
                             {"Y", true},
                             {"t", true},
                             {"T", true},
                             {"N", false},
                             {" ", false},
                             {"F", false}}) {
    db.SetString(4, raw);
    EXPECT_EQ(db.GetBool(4), expect) << raw;
  }
  // Out of range reads as empty and writes nothing.
  EXPECT_EQ(db.GetString("NOPE"), "");
  EXPECT_EQ(db.GetInteger(-1), 0);
  EXPECT_EQ(db.GetFloat(99), 0.0);
  EXPECT_FALSE(db.GetBool("NOPE"));
  EXPECT_EQ(db.FieldLengthByName("NOPE"), 0);
  // The five fields are 0 to 4, so 5 is the first index out of range.
  EXPECT_EQ(db.FieldName(5), "");
  db.SetString("NOPE", "x");
  EXPECT_FALSE(db.SetInteger(-1, 5));
}

TEST(DbfFields, Dates) {
  Table t("D8D,C2B,C3C");
  DBFile& db = t.db;
  ASSERT_TRUE(db.Append(1));
  auto at = [](int y, int m, int d) { return plat::EncodeDateTime(plat::CivilTime{y, m, d}); };
  // The half is noon: a D field keeps the day and drops the time.
  db.SetDate("D", at(2004, 3, 15) + 0.5);
  EXPECT_EQ(db.GetString("D"), "20040315");
  // Both limits themselves count as no date and leave the field blank. The first day that is
  // stored is 2 January 1800.
  for (double edge : {at(2199, 12, 31), at(1800, 1, 1), at(1700, 5, 5)}) {
    db.SetDate("D", edge);
    EXPECT_EQ(db.GetRaw(0), "        ");
  }
  db.SetDate("D", at(1800, 1, 2));
  EXPECT_EQ(db.GetString("D"), "18000102");
  db.SetDate("B", at(1975, 6, 9));
  // Short character fields take the date as binary bytes: the year byte (75 here, 24 for 2004
  // below), then the month, and in three bytes the day as well. Two bytes have no room for the
  // day.
  EXPECT_EQ(db.GetRaw(1), std::string("\x4B\x06", 2));
  db.SetDate("C", at(2004, 3, 15));
  EXPECT_EQ(db.GetRaw(2), std::string("\x18\x03\x0F", 3));
}

TEST(DbfRecords, ChangesPersistAndAppendMovesTheEndByte) {
  Table t("C10NAME,N6.2VAL");
  DBFile& db = t.db;
  ASSERT_TRUE(db.Append(10));
  for (int i = 1; i <= 10; ++i) {
    db.Go(i);
    db.SetString("NAME", "rec" + std::to_string(i));
    db.SetFloat("VAL", i * 1.25);
  }
  ASSERT_TRUE(db.Append(3));
  // Append makes the last of the new records current, here 10 + 3.
  EXPECT_EQ(db.RecNo(), 13);
  EXPECT_EQ(db.RecordCount(), 13);
  std::string f = t.Bytes();
  const size_t hl = db.HeaderLength(), rl = db.RecordLength();
  // The header is 32 + 2 * 32 + 1 = 97 bytes and a record 1 + 10 + 6 = 17, so 13 records and the
  // end byte make 319.
  ASSERT_EQ(f.size(), hl + 13 * rl + 1);
  EXPECT_EQ(f.back(), 0x1A);
  EXPECT_EQ(U32(f, 4), 13u);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // Header bytes 1 to 3 hold the date of the last write as year without century, month and day.
  EXPECT_EQ(uint8_t(f[1]), (tm.tm_year + 1900) % 100);
  EXPECT_EQ(uint8_t(f[2]), tm.tm_mon + 1);
  EXPECT_EQ(uint8_t(f[3]), tm.tm_mday);
  EXPECT_EQ(f.substr(hl + 12 * rl, rl), std::string(rl, ' '));  // blank record, blank deletion flag
  ASSERT_TRUE(db.Close());

  ASSERT_TRUE(db.Open(t.name, dbReadShared));
  db.Go(4);
  EXPECT_EQ(db.GetString("NAME"), "rec4");
  EXPECT_DOUBLE_EQ(db.GetFloat("VAL"), 5.0);
  // The field is ten wide; the blanks that fill it are not part of the text returned.
  EXPECT_EQ(db.GetString("NAME").size(), 4u);
}

TEST(DbfRecords, TruncateCutsTheFile) {
  Table t("C4A");
  ASSERT_TRUE(t.db.Append(6));
  t.db.Go(6);
  // Left pending on purpose: record 6 is cut off next, and writing it afterwards would make the
  // file longer again.
  t.db.SetString("A", "six");
  ASSERT_TRUE(t.db.Truncate(4));
  EXPECT_EQ(t.db.RecordCount(), 4);
  std::string f = t.Bytes();  // the pending change of record 6 is gone
  // A header of 65 bytes, four records of 5 and the end byte: 86.
  EXPECT_EQ(f.size(), t.db.HeaderLength() + 4u * t.db.RecordLength() + 1);
  EXPECT_TRUE(t.db.Truncate(9));  // not below the count: nothing
  EXPECT_EQ(t.db.RecordCount(), 4);
  ASSERT_TRUE(t.db.Truncate(0));
  f = t.Bytes();
  EXPECT_EQ(f.size(), t.db.HeaderLength() + 1u);
  EXPECT_EQ(f.back(), 0x1A);
  EXPECT_TRUE(t.db.Eof());
}

TEST(DbfRecords, FieldNamesAndStructureCopies) {
  Table t("C4A,N3B");
  ASSERT_TRUE(t.db.Append(2));
  // The last argument chooses between writing the descriptor to the file and renaming in memory
  // only. The result is the field's index, or -1 when there is no such field.
  EXPECT_EQ(t.db.SetFieldName(1, "COUNTER_LONGER", true), 1);
  EXPECT_EQ(t.db.SetFieldName(0, "", false), 0);
  EXPECT_EQ(t.db.FieldName(0), "C0");
  EXPECT_EQ(t.db.SetFieldName(2, "X", true), -1);
  const std::string copy = (t.dir / "copy.dbf").string();
  // The copy takes the names as they stand in memory, so it gets C0 although the file on disk
  // still says A.
  ASSERT_TRUE(t.db.CopyStructure(copy));
  t.db.Close();
  DBFile c;
  ASSERT_TRUE(c.Open(copy, dbReadShared));
  EXPECT_EQ(c.RecordCount(), 0);
  EXPECT_EQ(c.FieldName(1), "COUNTER_LO");
  EXPECT_EQ(c.FieldName(0), "C0");
  ASSERT_TRUE(c.Open(t.name, dbReadShared));
  EXPECT_EQ(c.FieldName(1), "COUNTER_LO");  // written to the file
  EXPECT_EQ(c.FieldName(0), "A");           // only changed in memory
}

TEST(DbfRecords, TranslatedTablesStoreTheOtherCodePage) {
  Table t("C6NAME");
  t.db.Close();
  DBFile db;
  // The first map is applied to text on its way to the file, the second on its way back.
  ASSERT_TRUE(db.OpenConverted(t.name, dbReadWrite, "", &ConvWinToMazovia, &ConvMazoviaToWin));
  db.Append(1);
  db.SetString("NAME", "łódź"_cp);
  ASSERT_TRUE(db.Close());
  const std::string f = ReadFile(t.name);
  // The last 8 bytes are one record of 7 (the flag, four letters, two blanks) and the end byte.
  EXPECT_EQ(f.substr(f.size() - 8, 7), std::string(" \x92\xA2\x64\xA6  ", 7));
  // A table opened for reading needs no map for writing.
  ASSERT_TRUE(db.OpenConverted(t.name, dbReadShared, "", nullptr, &ConvMazoviaToWin));
  EXPECT_EQ(db.GetString("NAME"), "łódź"_cp);
}

TEST(DbfFailures, ReadOnlyTableRefusesWrites) {
  Table t("C4A");
  t.db.Append(1);
  t.db.Close();
  DBFile db;
  ASSERT_TRUE(db.Open(t.name, dbReadShared));
  // The call itself has no result to refuse with; the refusal shows at the Flush that follows.
  db.SetString("A", "x");
  EXPECT_FALSE(db.Flush());
  EXPECT_FALSE(db.LastError().empty());
  EXPECT_FALSE(db.Append(1));
  EXPECT_FALSE(db.Truncate(0));
  EXPECT_EQ(db.SetFieldName(0, "B", true), -1);  // the descriptors cannot be rewritten
  EXPECT_EQ(db.SetFieldName(0, "C", false), 0);   // in memory only: nothing to write
  EXPECT_EQ(db.RecordCount(), 1);
  EXPECT_TRUE(db.Close());  // each refusal was told by its own call; closing loses nothing
  // 33 + 32 bytes of header with its terminator, one record of 5 and the end byte.
  EXPECT_EQ(ReadFile(t.name).size(), 33u + 32 + 5 + 1);  // the file is as it was
}

TEST(DbfFailures, FullDiskDuringAppendIsReportedAndTheTableStaysReadable) {
  Table t("C100A");
  ASSERT_TRUE(t.db.Append(2));
  t.db.Flush();
  const size_t before = ReadFile(t.name).size();
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // A write past the size limit raises SIGXFSZ, which would end the process; ignored, the write
  // fails with an error instead.
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // A record takes 101 bytes, so the append fails after part of it is written and has to be
  // undone.
  small.rlim_cur = before + 150;  // room for one record more, not for ten
  setrlimit(RLIMIT_FSIZE, &small);
  const bool appended = t.db.Append(10);
  const std::string error = t.db.LastError();
  // The limit and the signal are put back before the checks, so that nothing after this runs under
  // them.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(appended);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(t.db.RecordCount(), 2);
  EXPECT_TRUE(t.db.Close());  // Append told its failure and put the end of the table back
  DBFile again;
  ASSERT_TRUE(again.Open(t.name, dbReadShared)) << again.LastError();
  EXPECT_EQ(again.RecordCount(), 2);
}

TEST(DbfFailures, DamagedFilesAreRefused) {
  ScratchDir dir;
  const std::string good = (dir / "good.dbf").string();
  {
    DBFile db;
    ASSERT_TRUE(db.Create(good, "C10A,N5B"));
    ASSERT_TRUE(db.Open(good, dbReadWrite));
    db.Append(3);
  }
  const std::string f = ReadFile(good);
  // Overwrites bytes without changing the length, so a row differs from the good file in that one
  // place.
  auto with = [&](size_t at, std::string bytes) {
    std::string g = f;
    g.replace(at, bytes.size(), bytes);
    return g;
  };
  // The good record is 1 + 10 + 5 = 16 bytes long. The last row loses 20 bytes, the end byte,
  // record 3 and part of record 2, which is more damage than the single cut record that Open
  // accepts.
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"empty", ""},
      {"short header", f.substr(0, 20)},
      {"header only", f.substr(0, 40)},
      {"header length beyond the file", with(8, std::string("\xFF\x7F", 2))},
      {"header length too small", with(8, std::string("\x20\x00", 2))},
      {"record length disagrees", with(10, std::string("\x05\x00", 2))},
      {"field longer than the record", with(32 + 16, std::string("\xFF\x00", 2))},
      {"count beyond the file", with(4, std::string("\x09\x00\x00\x00", 4))},
      {"negative count", with(4, std::string("\x00\x00\x00\x80", 4))},
      {"no fields", with(32, "\x0D")},
      {"truncated records", f.substr(0, f.size() - 20)},
  };
  for (const Row& r : rows) {
    const std::string name = (dir / "bad.dbf").string();
    WriteFile(name, r.bytes);
    DBFile db;
    EXPECT_FALSE(db.Open(name, dbReadShared)) << r.what;
    EXPECT_FALSE(db.LastError().empty()) << r.what;
    EXPECT_FALSE(db.IsOpen()) << r.what;
  }
  DBFile db;
  EXPECT_FALSE(db.Open(dir.path().string(), dbReadShared));  // a folder
}

TEST(DbfFailures, RandomDamageNeverCrashes) {
  ScratchDir dir;
  const std::string good = (dir / "good.dbf").string();
  {
    DBFile db;
    ASSERT_TRUE(db.Create(good, "C10A,N5.2B,L1C,D8D,Y8.1E"));
    ASSERT_TRUE(db.Open(good, dbReadWrite));
    db.Append(4);
  }
  const std::string f = ReadFile(good);
  // The fixed seed makes a failing round come up again on the next run.
  std::mt19937 gen(1234);
  const std::string name = (dir / "fuzz.dbf").string();
  for (int round = 0; round < 400; ++round) {
    std::string g = f;
    const int flips = 1 + static_cast<int>(gen() % 6);
    for (int k = 0; k < flips; ++k) g[gen() % g.size()] = static_cast<char>(gen());
    // A third of the rounds also cut the file, to a length from nothing up to the whole.
    if (round % 3 == 0) g.resize(gen() % (g.size() + 1));
    WriteFile(name, g);
    DBFile db;
    // Being refused is a good outcome; only tables that still open are worked through.
    if (!db.Open(name, dbReadWrite)) continue;
    for (int r = 1; r <= db.RecordCount(); ++r) {
      db.Go(r);
      // The results are dropped, since the damaged values can be anything. Text is set in fields
      // of each type, and moving on makes the table write it back.
      for (int c = 0; c < db.FieldCount(); ++c) {
        db.GetString(c);
        db.GetFloat(c);
        db.GetInteger(c);
        db.SetString(c, "zz");
      }
    }
    db.Append(1);
    db.Close();
  }
}

TEST(DbfOpen, NamesOfTheSimulatorRootMatchWithoutCase) {
  ScratchDir dir;
  testing_support::WorkingDir cd(dir.path());
  std::filesystem::create_directories(dir / "Download");
  DBFile db;
  ASSERT_TRUE(db.Create("download\\PACKS.DBF", "C10CODE"));
  // The file goes into the folder that exists as Download instead of a second one named download,
  // even where the file system tells case apart.
  EXPECT_TRUE(std::filesystem::exists(dir / "Download" / "PACKS.DBF"));
  ASSERT_TRUE(db.Open("DOWNLOAD\\packs.dbf", dbReadWrite)) << db.LastError();
  db.Append(2);
  // Append left the second new record current, so this is the one LocateFirst has to find below.
  db.SetString("CODE", "b");
  ASSERT_TRUE(db.SetIndex(true, "CODE"));
  // The index takes its name from the name given to Open, in that spelling, and lies in the folder
  // of the table.
  EXPECT_TRUE(std::filesystem::exists(dir / "Download" / "packs.YDX"));
  EXPECT_TRUE(db.LocateFirst("CODE", "b"));
  EXPECT_EQ(db.RecNo(), 2);
}

TEST(DbfFields, CurrencyIsTruncatedAfterTheBinaryErrorIsCorrected) {
  Table t("Y8.2M,Y8.4P");
  ASSERT_TRUE(t.db.Append(1));
  // 19.99 * 100 is 1998.9999999999998 in binary, and plain truncation would store 1998. The error
  // is corrected first, but a real fraction is still cut: 2.999 gives 299, not 300.
  struct Row {
    const char* field;
    double value;
    int64_t stored;
  } rows[] = {
      {"M", 2.999, 299},     {"M", 19.99, 1999},  {"M", 0.29, 29},
      {"M", 1.005, 100},     {"M", -2.999, -299}, {"M", -19.99, -1999},
      {"M", 0.004, 0},       {"M", 0.0, 0},       {"M", 1e16, 1000000000000000000},
      {"P", 1.23456, 12345}, {"P", 0.00009, 0},   {"P", 123.0001, 1230001},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(t.db.SetFloat(r.field, r.value)) << r.value;
    int64_t raw;
    // The field is eight binary bytes at no promised alignment, so they are copied out instead of
    // read through a pointer.
    std::memcpy(&raw, t.db.GetRaw(t.db.FieldIndex(r.field)).data(), 8);
    EXPECT_EQ(raw, r.stored) << r.field << " " << r.value;
  }
  // 1e17 * 100 is 1e19, above the largest signed 64-bit value of about 9.22e18; 1e16 in the table
  // still fits.
  EXPECT_FALSE(t.db.SetFloat("M", 1e17));  // beyond 64 bits once scaled
}

// A loss of 2 to 17 bytes reaches from the last byte of record 3 back to its start. The header
// still counts three records, but Open must offer the two whole ones.
TEST(DbfOpen, CutLastRecordOpensWithTheWholeRecords) {
  ScratchDir dir;
  const std::string name = (dir / "cut.dbf").string();
  {
    DBFile db;
    ASSERT_TRUE(db.Create(name, "C10A,N5B"));
    ASSERT_TRUE(db.Open(name, dbReadWrite));
    ASSERT_TRUE(db.Append(3));
    for (int r = 1; r <= 3; ++r) {
      db.Go(r);
      db.SetString("A", "rec" + std::to_string(r));
    }
    ASSERT_TRUE(db.Close());
  }
  const std::string whole = ReadFile(name);
  // The end byte and part of record 3 (16 bytes long) are gone; a cut at the record's start too.
  for (size_t lost : {2u, 9u, 16u, 17u}) {
    WriteFile(name, whole.substr(0, whole.size() - lost));
    DBFile db;
    ASSERT_TRUE(db.Open(name, dbReadWrite)) << lost << ": " << db.LastError();
    EXPECT_EQ(db.RecordCount(), 2) << lost;
    EXPECT_TRUE(db.LastRecordCut()) << lost;
    // Open succeeds and still leaves a message, so a caller can tell the user that a record was
    // lost.
    EXPECT_NE(db.LastError().find("ostatni rekord jest niepełny"_cp), std::string::npos) << db.LastError();
    db.Go(2);
    EXPECT_EQ(db.GetString("A"), "rec2");
    // Writing the table puts its end right again.
    ASSERT_TRUE(db.Append(1));
    ASSERT_TRUE(db.Close());
    DBFile again;
    ASSERT_TRUE(again.Open(name, dbReadShared));
    EXPECT_FALSE(again.LastRecordCut());
    EXPECT_EQ(again.RecordCount(), 3);
    EXPECT_EQ(ReadFile(name).size(), whole.size());
  }
  DBFile whole3;
  WriteFile(name, whole);
  ASSERT_TRUE(whole3.Open(name, dbReadShared));
  EXPECT_FALSE(whole3.LastRecordCut());
  EXPECT_TRUE(whole3.LastError().empty());
}

TEST(DbfOpen, SixtyFourByteHeaderHoldsOneField) {
  // One descriptor and no terminator, as some writers leave it: header length 64.
  std::string f(64, '\0');
  f[0] = 3;
  f[4] = 2;   // two records
  f[8] = 64;  // header length
  f[10] = 6;  // record length: flag + 5
  std::memcpy(&f[32], "NAME", 4);
  f[32 + 11] = 'C';
  f[32 + 16] = 5;
  // The blank before each word is the deletion flag of its record, so these 12 bytes are two
  // records of 6.
  f += " hello world";
  f += '\x1A';
  ScratchDir dir;
  WriteFile(dir / "h.dbf", f);
  DBFile db;
  ASSERT_TRUE(db.Open((dir / "h.dbf").string(), dbReadShared)) << db.LastError();
  EXPECT_EQ(db.FieldCount(), 1);
  EXPECT_EQ(db.RecordCount(), 2);
  // Opening a table makes its first record current, without a call of Go.
  EXPECT_EQ(db.GetString("NAME"), "hello");
  db.Go(2);
  EXPECT_EQ(db.GetString("NAME"), "world");
}
