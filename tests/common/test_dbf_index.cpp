#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/Dbf.h"
#include "common/DbfIndex.h"
#include "platform/Cp1250Literal.h"
#include "support/TestSupport.h"

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

// A table "T.DBF" with one text field NAME (and a number field N), filled with the given values.
struct Indexed {
  ScratchDir dir;
  std::string name;
  DBFile db;
  explicit Indexed(const std::vector<std::string>& values, int width = 8) : name((dir / "T.DBF").string()) {
    EXPECT_TRUE(db.Create(name, "C" + std::to_string(width) + "NAME,N6N"));
    EXPECT_TRUE(db.Open(name, dbReadWrite));
    if (!values.empty()) db.Append(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
      db.Go(static_cast<int32_t>(i + 1));
      db.SetString("NAME", values[i]);
      db.SetInteger("N", static_cast<int64_t>(i + 1));
    }
    db.Flush();
  }
  // The record numbers of the NAME column, read straight from the index file.
  std::vector<int32_t> Column() {
    db.IndexTable()->Flush();
    std::string f = ReadFile(dir / "T.YDX");
    std::vector<int32_t> out;
    const size_t hl = uint8_t(f[8]) | uint8_t(f[9]) << 8, rl = uint8_t(f[10]) | uint8_t(f[11]) << 8;
    for (size_t at = hl; at + rl <= f.size(); at += rl) {
      int32_t v;
      std::memcpy(&v, f.data() + at + 1, 4);
      out.push_back(v);
    }
    return out;
  }
};

}  // namespace

TEST(DbfCollation, PolishOrderIgnoringCase) {
  // Each row sorts strictly before the next; rows in one brace pair are equal.
  const std::vector<std::vector<std::string>> order = {
      {""},
      {" x"},
      {"!"},
      {"0"},
      {"9z"},
      {"a", "A"},
      {"ab", "AB", "aB"},
      {"Ą"_cp.data(), "ą"_cp.data()},
      {"á"_cp.data()},  // after the Polish Ą
      {"b"},
      {"c"},
      {"Ć"_cp.data(), "ć"_cp.data()},
      {"l"},
      {"Łódź"_cp.data(), "łÓDŹ"_cp.data()},
      {"m"},
      {"s"},
      {"Ś"_cp.data(), "ś"_cp.data()},
      {"z"},
      {"Ź"_cp.data()},
      {"Ż"_cp.data(), "ż"_cp.data()},
  };
  for (size_t i = 0; i < order.size(); ++i) {
    for (const std::string& a : order[i]) {
      for (const std::string& b : order[i]) EXPECT_EQ(CollateNoCase1250(a, b), 0) << i;
      for (size_t j = i + 1; j < order.size(); ++j)
        for (const std::string& b : order[j]) {
          EXPECT_LT(CollateNoCase1250(a, b), 0) << i << " " << j;
          EXPECT_GT(CollateNoCase1250(b, a), 0) << i << " " << j;
        }
    }
  }
  // Distinct texts that differ only in case compare equal; any other difference does not.
  const auto& w = CollationWeights1250();
  EXPECT_EQ(w[' '], 0);
  for (int c = 0; c < 256; ++c)
    for (int d = c + 1; d < 256; ++d)
      if (w[c] == w[d]) {
        EXPECT_TRUE(std::toupper(c) == std::toupper(d) || c >= 0x80) << c << " " << d;
      }
}

TEST(DbfIndex, FileNameFollowsTheMainName) {
  ScratchDir dir;
  struct Row {
    const char* main;
    const char* index;
  } rows[] = {
      {"INCE1.DBF", "INCE1.YDX"}, {"PACKS", "YDX"}, {"a.b.dbf", "a.b.YDX"}, {"dir.d/PACKS", "dir.d/YDX"}};
  for (const Row& r : rows) {
    const std::string full = (dir / r.main).string();
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    DBFile db;
    ASSERT_TRUE(db.Create(full, "C4A"));
    ASSERT_TRUE(db.Open(full, dbReadShared));
    EXPECT_EQ(db.IndexFileName(), (dir / r.index).string()) << r.main;
  }
}

TEST(DbfIndex, SortIgnoresCaseAndKeepsRecordOrderOfTies) {
  Indexed t({"b", "A", "a"});
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  EXPECT_EQ(t.Column(), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_TRUE(t.db.IndexReady());
  EXPECT_TRUE(t.db.IndexHasField("NAME"));
  EXPECT_FALSE(t.db.IndexHasField("N"));
  EXPECT_EQ(t.db.RecNo(), 1);
}

TEST(DbfIndex, LocateAndLocateFirst) {
  Indexed t({"AB", "AB", "CD"});
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  EXPECT_EQ(t.Column(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(t.db.LocateFirst("NAME", "AB"));
  EXPECT_EQ(t.db.RecNo(), 1);
  EXPECT_TRUE(t.db.Locate("NAME", "AB"));
  EXPECT_EQ(t.db.RecNo(), 2);                         // its first probe
  EXPECT_TRUE(t.db.LocateFirst("NAME", "CD      "));  // the search text is trimmed
  EXPECT_EQ(t.db.RecNo(), 3);
  EXPECT_FALSE(t.db.LocateFirst("NAME", "ZZ"));  // above every key
  EXPECT_FALSE(t.db.LocateFirst("NAME", "B"));
  EXPECT_EQ(t.db.RecNo(), 3);  // the first record not below "B"
  EXPECT_FALSE(t.db.Locate("NAME", "A"));
  EXPECT_FALSE(t.db.Locate("N", "1"));  // a field without a column
  EXPECT_FALSE(t.db.Locate("NOPE", "AB"));
}

TEST(DbfIndex, OnlyTheFieldLengthOfTheValueCounts) {
  Indexed t({"ABCD", "ABCE", "AB"}, 4);
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  EXPECT_TRUE(t.db.LocateFirst("NAME", "ABCEXYZ"));
  EXPECT_EQ(t.db.RecNo(), 2);
  EXPECT_TRUE(t.db.LocateFirst("NAME", "  AB  "));
  EXPECT_EQ(t.db.RecNo(), 3);
}

TEST(DbfIndex, CaseVariantsAreFoundWhateverTheirRecordOrder) {
  Indexed t({"kot", "KOT", "Kot", "pies"});
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  for (auto [value, rec] : {std::pair{"KOT", 2}, {"Kot", 3}, {"kot", 1}, {"pies", 4}}) {
    EXPECT_TRUE(t.db.LocateFirst("NAME", value)) << value;
    EXPECT_EQ(t.db.RecNo(), rec) << value;
    EXPECT_TRUE(t.db.Locate("NAME", value)) << value;
    EXPECT_EQ(t.db.RecNo(), rec) << value;
  }
  EXPECT_FALSE(t.db.Locate("NAME", "kOT"));
  EXPECT_EQ(t.db.RecNo(), 1);  // left on the first of the run
}

TEST(DbfIndex, AppendMakesTheIndexStaleUntilReindex) {
  Indexed t({"x", "y"});
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  ASSERT_TRUE(t.db.Append(1));
  t.db.SetString("NAME", "a");
  EXPECT_FALSE(t.db.IndexReady());
  EXPECT_FALSE(t.db.LocateFirst("NAME", "x"));
  EXPECT_EQ(t.db.IndexTable()->RecordCount(), 3);
  ASSERT_TRUE(t.db.Reindex());
  EXPECT_EQ(t.Column(), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_TRUE(t.db.LocateFirst("NAME", "a"));
  EXPECT_EQ(t.db.RecNo(), 3);
}

TEST(DbfIndex, ExistingIndexIsReopenedAndResynchronised) {
  Indexed t({"m", "k", "z"});
  EXPECT_FALSE(t.db.UseIndex(true));  // no index file yet
  EXPECT_EQ(t.db.CreateIndex("NAME,N"), 0);
  EXPECT_FALSE(t.db.IndexTable()->IsOpen());  // created, filled and closed
  t.db.Close();

  ASSERT_TRUE(t.db.Open(t.name, dbReadWrite));
  ASSERT_TRUE(t.db.UseIndex(true));
  EXPECT_TRUE(t.db.IndexHasField("N"));
  EXPECT_TRUE(t.db.LocateFirst("NAME", "k"));
  EXPECT_EQ(t.db.RecNo(), 2);
  // Records added while the index was closed: the row counts differ and it is rebuilt.
  t.db.UseIndex(false);
  t.db.Append(1);
  t.db.SetString("NAME", "a");
  t.db.Flush();
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  EXPECT_EQ(t.Column(), (std::vector<int32_t>{4, 2, 1, 3}));
  t.db.IndexTable()->Go(1);
  EXPECT_EQ(t.db.GetIndexNumber(0), 4);
  EXPECT_EQ(t.db.GetIndexNumber(7), 538976288);
  // A field missing from the index makes SetIndex build a new one with the fields asked.
  t.db.CreateIndex("N");
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  EXPECT_TRUE(t.db.IndexHasField("NAME"));
  EXPECT_FALSE(t.db.IndexHasField("N"));
}

TEST(DbfIndex, RecreatedTableDoesNotTrustTheOldIndex) {
  Indexed t({"b", "a"});
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  t.db.Close();
  // The same name, new contents, the same record count as the old index has rows.
  ASSERT_TRUE(t.db.Create(t.name, "C8NAME,N6N"));
  ASSERT_TRUE(t.db.Open(t.name, dbReadWrite));
  t.db.Append(2);
  t.db.Go(1);
  t.db.SetString("NAME", "x");
  t.db.Go(2);
  t.db.SetString("NAME", "y");
  t.db.Flush();
  // The old index ordered the rows 2, 1; the new contents need 1, 2.
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  EXPECT_EQ(t.Column(), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(t.db.LocateFirst("NAME", "x"));
  EXPECT_EQ(t.db.RecNo(), 1);
  EXPECT_TRUE(t.db.LocateFirst("NAME", "y"));
  EXPECT_EQ(t.db.RecNo(), 2);
}

TEST(DbfIndex, OneRecordAndEmptyTables) {
  Indexed one({"solo"});
  ASSERT_TRUE(one.db.SetIndex(true, "NAME"));
  // The index file is not consulted: clobber its only cell and the lookup still works.
  one.db.IndexTable()->Go(1);
  one.db.SetIndexNumber(0, 99);
  EXPECT_TRUE(one.db.LocateFirst("NAME", "solo"));
  EXPECT_FALSE(one.db.Locate("NAME", "sol"));

  Indexed none({});
  ASSERT_TRUE(none.db.SetIndex(true, "NAME"));
  EXPECT_FALSE(none.db.LocateFirst("NAME", "x"));
}

TEST(DbfIndex, AgreesWithAScanOnRandomTexts) {
  std::mt19937 gen(99);
  const std::string letters("aAbBcCąĄłŁzZżŻ 0"_cp);
  std::vector<std::string> values;
  for (int i = 0; i < 1500; ++i) {
    std::string v;
    const int len = 1 + static_cast<int>(gen() % 4);
    for (int k = 0; k < len; ++k) v += letters[gen() % letters.size()];
    while (!v.empty() && (v.back() == ' ' || v.front() == ' ')) v.pop_back();
    if (v.empty()) v = "a";
    values.push_back(v);
  }
  Indexed t(values, 4);
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  // Every index row's text is not below the one before.
  std::vector<int32_t> col = t.Column();
  for (size_t i = 1; i < col.size(); ++i)
    ASSERT_LE(CollateNoCase1250(values[col[i - 1] - 1], values[col[i] - 1]), 0) << i;
  for (int probe = 0; probe < 400; ++probe) {
    std::string v;
    const int len = 1 + static_cast<int>(gen() % 3);
    for (int k = 0; k < len; ++k) v += letters[gen() % (letters.size() - 2)];
    const auto it = std::find(values.begin(), values.end(), v);
    const bool found = t.db.LocateFirst("NAME", v);
    ASSERT_EQ(found, it != values.end()) << v;
    if (found) {
      EXPECT_EQ(t.db.GetString("NAME"), v);
      EXPECT_TRUE(t.db.Locate("NAME", v));
      EXPECT_EQ(t.db.GetString("NAME"), v);
    }
  }
}

TEST(DbfIndex, DamagedIndexFilesGiveFalseNotACrash) {
  Indexed t({"c", "a", "b", "d"});
  ASSERT_EQ(t.db.CreateIndex("NAME"), 0);
  t.db.UseIndex(false);
  const std::string ydx = (t.dir / "T.YDX").string();
  const std::string good = ReadFile(ydx);

  // Cells naming no record: lookups answer false.
  std::string wild = good;
  const size_t hl = 65, rl = 5;
  for (size_t at = hl + 1; at + 4 <= wild.size(); at += rl)
    wild.replace(at, 4, std::string("\xFF\xFF\x00\x10", 4));
  WriteFile(ydx, wild);
  ASSERT_TRUE(t.db.UseIndex(true));
  EXPECT_FALSE(t.db.LocateFirst("NAME", "b"));
  EXPECT_FALSE(t.db.Locate("NAME", "b"));
  t.db.UseIndex(false);

  // Too narrow a column, a truncated file, nonsense.
  DBFile narrow;
  ASSERT_TRUE(narrow.Create(ydx, "C2NAME"));
  EXPECT_FALSE(t.db.UseIndex(true));
  EXPECT_FALSE(t.db.IndexReady());
  for (const std::string& bad :
       {good.substr(0, 50), good.substr(0, good.size() - 7), std::string(300, '\x07')}) {
    WriteFile(ydx, bad);
    t.db.UseIndex(false);
    EXPECT_FALSE(t.db.UseIndex(true));
    EXPECT_FALSE(t.db.LocateFirst("NAME", "a"));
  }
  // SetIndex with a field list replaces the damaged file.
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  EXPECT_TRUE(t.db.LocateFirst("NAME", "b"));
  EXPECT_EQ(t.db.RecNo(), 3);
}

TEST(DbfIndex, RepeatedLookupsFollowChangesOfTheTable) {
  Indexed t({"d", "b", "a", "c", "e"});
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  for (int round = 0; round < 3; ++round) {  // the later rounds answer from memory
    for (auto [value, rec] : {std::pair{"a", 3}, {"c", 4}, {"e", 5}}) {
      ASSERT_TRUE(t.db.LocateFirst("NAME", value)) << value;
      EXPECT_EQ(t.db.RecNo(), rec);
      EXPECT_EQ(t.db.GetInteger("N"), rec);  // the record itself is read, not only its key
    }
    EXPECT_FALSE(t.db.LocateFirst("NAME", "bb"));
    EXPECT_EQ(t.db.RecNo(), 4);  // on "c", the first not below
  }
  t.db.Go(2);
  t.db.SetString("NAME", "zz");  // a pending change, then a rebuild
  ASSERT_TRUE(t.db.Reindex());
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(t.db.LocateFirst("NAME", "zz"));
    EXPECT_EQ(t.db.RecNo(), 2);
    EXPECT_FALSE(t.db.LocateFirst("NAME", "b"));
  }
  // Another table's contents under the same object after a close and an open.
  t.db.Close();
  Indexed other({"q", "r", "s"});
  other.db.Close();
  ASSERT_TRUE(t.db.Open(other.name, dbReadWrite));
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  EXPECT_TRUE(t.db.LocateFirst("NAME", "r"));
  EXPECT_EQ(t.db.RecNo(), 2);
  EXPECT_FALSE(t.db.LocateFirst("NAME", "zz"));
}

TEST(DbfIndex, ARefusedCallSpoilsNothingAfterIt) {
  Indexed t({"c", "a", "b"});
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  const std::function<bool(DBFile&)> refused[] = {
      [&](DBFile& db) { return db.CopyStructure((t.dir / "none" / "x.dbf").string()); },
      [&](DBFile& db) { return db.CopyStructure(t.name); },  // the table itself, held open
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_FALSE(refused[i](t.db)) << i;
    ASSERT_TRUE(t.db.IsOpen()) << i;
    EXPECT_TRUE(t.db.Reindex()) << i << ": " << t.db.LastError();
    EXPECT_TRUE(t.db.IndexReady()) << i;
    EXPECT_TRUE(t.db.Locate("NAME", "b")) << i;
    EXPECT_EQ(t.db.RecNo(), 3) << i;
    EXPECT_TRUE(t.db.LocateFirst("NAME", "c")) << i;
    EXPECT_EQ(t.db.RecNo(), 1) << i;
    EXPECT_EQ(t.db.CreateIndex("NAME"), 0) << i;
    EXPECT_TRUE(t.db.SetIndex(true, "NAME")) << i;
  }
  EXPECT_TRUE(t.db.Close()) << t.db.LastError();
}

TEST(DbfIndex, ReadOnlyRefusalsLeaveLookupsAndCloseWorking) {
  Indexed t({"c", "a", "b"});
  ASSERT_EQ(t.db.CreateIndex("NAME"), 0);
  ASSERT_TRUE(t.db.Close());
  DBFile db;
  ASSERT_TRUE(db.Open(t.name, dbReadShared));
  ASSERT_TRUE(db.UseIndex(true));
  EXPECT_FALSE(db.Append(1));
  EXPECT_FALSE(db.Truncate(0));
  EXPECT_TRUE(db.LocateFirst("NAME", "a"));
  EXPECT_EQ(db.RecNo(), 2);
  EXPECT_TRUE(db.Reindex());
  EXPECT_TRUE(db.Close());
}

TEST(DbfIndex, ReindexAfterTruncateRebuildsTheIndex) {
  Indexed t({"c", "a", "b", "d"});
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  ASSERT_TRUE(t.db.Truncate(2));
  EXPECT_FALSE(t.db.LocateFirst("NAME", "a"));  // stale until rebuilt
  ASSERT_TRUE(t.db.Reindex()) << t.db.LastError();
  EXPECT_EQ(t.db.IndexTable()->RecordCount(), 2);
  EXPECT_EQ(t.Column(), (std::vector<int32_t>{2, 1}));
  EXPECT_TRUE(t.db.LocateFirst("NAME", "c"));
  EXPECT_EQ(t.db.RecNo(), 1);
  EXPECT_FALSE(t.db.LocateFirst("NAME", "b"));
  ASSERT_TRUE(t.db.Truncate(0));
  EXPECT_TRUE(t.db.Reindex());
  EXPECT_EQ(t.db.IndexTable()->RecordCount(), 0);
}

TEST(DbfIndex, CreateIndexOnAClosedTableAnswersMinusOne) {
  DBFile db;
  EXPECT_EQ(db.CreateIndex("NAME"), -1);
}

TEST(DbfIndex, FieldNamesThatLookLikeLengthsAreIndexed) {
  for (const char* name : {"1NAZWA", ".5X", "22"}) {
    Indexed t({"c", "a", "b"});
    ASSERT_EQ(t.db.SetFieldName(0, name, true), 0);
    ASSERT_EQ(t.db.CreateIndex(name), 0) << name;
    ASSERT_TRUE(t.db.SetIndex(true, name)) << name;
    EXPECT_EQ(t.db.IndexTable()->FieldName(0), name);
    EXPECT_EQ(t.db.IndexTable()->FieldLength(0), 4);
    EXPECT_TRUE(t.db.LocateFirst(name, "b")) << name;
    EXPECT_EQ(t.db.RecNo(), 3) << name;
  }
}

// Lookups answered from memory still see what another program writes into the table or its
// index afterwards, and what the table itself writes.
TEST(DbfIndex, LaterLookupsSeeChangesMadeByAnotherProgram) {
  Indexed t({"d", "b", "a", "c", "e"});
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  auto lookups = [&] {  // enough for the tables to be taken into memory
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(t.db.LocateFirst("NAME", "a"));
  };
  // Another program: some time later, through a descriptor of its own and without a lock.
  auto poke = [](const std::filesystem::path& file, std::vector<std::pair<size_t, std::string>> writes) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const auto& [at, bytes] : writes)
      ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
                static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  // T.DBF: 97-byte header, records of 15 bytes (NAME at 1, N at 9); T.YDX: 65 and 5 (cell at 1).
  auto record = [](int n) { return size_t(97 + (n - 1) * 15); };
  auto row = [](int n) { return size_t(65 + (n - 1) * 5); };

  lookups();
  // Record 4 ("c") becomes "cc" with N 42, in the table alone: the order still holds.
  poke(t.dir / "T.DBF", {{record(4) + 1, "cc      "}, {record(4) + 9, "    42"}});
  EXPECT_FALSE(t.db.LocateFirst("NAME", "c"));
  EXPECT_EQ(t.db.RecNo(), 4);  // on "cc", the first not below
  ASSERT_TRUE(t.db.LocateFirst("NAME", "cc"));
  EXPECT_EQ(t.db.GetInteger("N"), 42);

  lookups();
  // Records 1 and 5 trade names ("d" and "e"), and index rows 4 and 5 their record numbers.
  poke(t.dir / "T.DBF", {{record(1) + 1, "e       "}, {record(5) + 1, "d       "}});
  poke(t.dir / "T.YDX",
       {{row(4) + 1, std::string("\x05\0\0\0", 4)}, {row(5) + 1, std::string("\x01\0\0\0", 4)}});
  ASSERT_TRUE(t.db.LocateFirst("NAME", "e"));
  EXPECT_EQ(t.db.RecNo(), 1);
  ASSERT_TRUE(t.db.Locate("NAME", "d"));
  EXPECT_EQ(t.db.RecNo(), 5);

  lookups();
  // A write through the table itself is seen at once.
  t.db.Go(2);
  t.db.SetString("NAME", "bb");
  t.db.Flush();
  ASSERT_TRUE(t.db.LocateFirst("NAME", "bb"));
  EXPECT_EQ(t.db.RecNo(), 2);
  EXPECT_FALSE(t.db.LocateFirst("NAME", "b"));
  EXPECT_EQ(t.Column(), (std::vector<int32_t>{3, 2, 4, 5, 1}));
}

// Lookups over a larger table full of ties and case variants, held in memory or not, land where
// the plain binary search over the index column lands: the same answer on the same record.
TEST(DbfIndex, LookupsLandWhereThePlainSearchLands) {
  std::mt19937 gen(2024);
  const std::string letters("aAbB"_cp);
  auto word = [&](int most) {
    std::string v;
    const int len = 1 + static_cast<int>(gen() % most);
    for (int k = 0; k < len; ++k) v += letters[gen() % letters.size()];
    return v;
  };
  std::vector<std::string> values;
  for (int i = 0; i < 3000; ++i) values.push_back(word(3));
  Indexed t(values, 3);
  ASSERT_TRUE(t.db.SetIndex(true, "NAME"));
  const std::vector<int32_t> col = t.Column();
  const int32_t n = static_cast<int32_t>(values.size());
  auto text = [&](int32_t row) { return values[col[row - 1] - 1]; };
  // The search as the index's own description gives it, with the walk along a run of keys
  // that differ only in case.
  std::function<std::pair<bool, int32_t>(const std::string&, bool)> plain = [&](const std::string& search,
                                                                                bool first) {
    int32_t lo = 0, hi = n + 1, row = 0;
    while (hi > lo + 1) {
      const int32_t mid = (lo + hi) / 2;
      row = mid;
      const int c = CollateNoCase1250(search, text(mid));
      if (c > 0)
        lo = mid;
      else if (first || c < 0)
        hi = mid;
      else
        lo = hi = mid;
    }
    if (row < hi && hi <= n) row = hi;
    const bool exact = text(row) == search;
    if (exact || CollateNoCase1250(search, text(row)) != 0) return std::pair{exact, col[row - 1]};
    if (!first) return plain(search, true);
    for (int32_t r = row + 1; r <= n && CollateNoCase1250(search, text(r)) == 0; ++r)
      if (text(r) == search) return std::pair{true, col[r - 1]};
    return std::pair{false, col[row - 1]};
  };
  auto check = [&] {
    for (int q = 0; q < 300; ++q) {
      const std::string v = q % 50 == 0 ? std::string("bbbb") : word(3);
      for (bool first : {true, false}) {
        const auto [found, record] = plain(v.substr(0, 3), first);
        ASSERT_EQ(first ? t.db.LocateFirst("NAME", v) : t.db.Locate("NAME", v), found) << v << " " << first;
        ASSERT_EQ(t.db.RecNo(), record) << v << " " << first;
      }
    }
  };
  check();  // from memory, the keys in index order
  t.db.Go(1);
  t.db.SetInteger("N", 7);  // a change: the records in memory, then the keys gathered anew
  t.db.Flush();
  check();
  check();
}
