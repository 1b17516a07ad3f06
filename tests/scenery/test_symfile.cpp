// Source files: names, whole-file reads with size, CRC-32 and date, files that cannot be read,
// and the include tokeniser that puts parameters in place of "(pN)".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Crc.h"
#include "common/Files.h"
#include "platform/DateTime.h"
#include "scenery/Symfile.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ScratchDir;
using testing_support::WorkingDir;
using testing_support::WriteFile;

TEST(SymFileTest, NamesOfAFile) {
  SymFile f(nullptr, "scenery\\a\\b.inc", true);
  EXPECT_EQ(f.ShortName(), "b.inc");
  EXPECT_EQ(f.Name(), "a\\b.inc");
  EXPECT_EQ(f.FileName(), "scenery/a/b.inc");
  EXPECT_EQ(f.TypeId(), symtype::File);
  EXPECT_TRUE(f.IsActive());
  EXPECT_EQ(f.size, -1);
  SymFile g(nullptr, "plain.txt", false);
  EXPECT_EQ(g.Name(), "plain.txt");
  EXPECT_FALSE(g.IsActive());
  EXPECT_EQ(g.size, 0);
  SymFile h(nullptr, "scenery\\" + std::string(150, 'x'), true);
  EXPECT_EQ(h.Name().size(), 100u);
}

TEST(SymFileTest, LoadReadsSizeCrcAndDate) {
  ScratchDir dir;
  const std::string text = "sky a endsky\r\n";
  WriteFile(dir / "scenery" / "A.inc", text);
  plat::CivilTime when{2011, 5, 6, 7, 8, 10};
  ASSERT_TRUE(SetFileDateTime(dir / "scenery" / "A.inc", plat::EncodeDateTime(when)));
  WorkingDir wd(dir.path());
  InstallStatementParser();

  SymFile never(nullptr, "scenery\\a.inc", true);  // measured on disk without being read
  EXPECT_EQ(
      never.InfoText(), "14," + [&] {
        char b[9];
        std::snprintf(b, sizeof b, "%08X", Crc32Update(text.data(), 14, 0xFFFFFFFFu));
        return std::string(b);
      }() + ",2011-05-06 07:08:10");

  SymFile f(nullptr, "scenery\\a.inc", true);  // found without case
  ASSERT_TRUE(f.Load(true));
  EXPECT_EQ(f.loadState, SymFile::LoadState::Loaded);
  EXPECT_EQ(f.size, 14);
  EXPECT_EQ(f.crc, Crc32Update(text.data(), 14, 0xFFFFFFFFu));
  EXPECT_EQ(plat::DateTimeFromDos(f.age), plat::EncodeDateTime(when));
  EXPECT_EQ(f.ChildCount(), 1);
  EXPECT_EQ(f.ManifestLine(), "scenery/a.inc," + f.InfoText() + "\r\n");

  // A second load parses the kept text again; the caller clears the old statements first.
  f.Clear();
  ASSERT_TRUE(f.Load(true));
  EXPECT_EQ(f.ChildCount(), 1);

  SymFile missing(nullptr, "scenery\\none.inc", true);
  EXPECT_FALSE(missing.Load(true));
  EXPECT_EQ(missing.loadState, SymFile::LoadState::Missing);
  EXPECT_EQ(missing.InfoText(), "*");
  SymFile empty(nullptr, "", true);
  EXPECT_FALSE(empty.Load(true));

  // Measured through one open file: a pipe or a folder of the name is no file, and nothing waits
  // on a pipe nobody writes to.
  ASSERT_EQ(::mkfifo((dir / "scenery" / "pipe.inc").c_str(), 0600), 0);
  std::filesystem::create_directories(dir / "scenery" / "folder.inc");
  for (const char* name : {"scenery\\pipe.inc", "scenery\\FOLDER.inc", "..\\scenery\\a.inc"}) {
    SymFile odd(nullptr, name, true);
    EXPECT_EQ(odd.InfoText(), "*") << name;
  }
}

// Texts of every size around the large-page boundary (held in memory of their own from 2 MiB on)
// come back whole, with their closing statement, their CRC and a NUL after the last byte; an empty
// file reads as no text.
TEST(SymFileTest, TextsOfEverySizeAreReadWhole) {
  ScratchDir dir;
  WorkingDir wd(dir.path());
  InstallStatementParser();
  const size_t mib = size_t{1} << 20;
  for (size_t n : {size_t{0}, size_t{13}, 2 * mib - 14, 2 * mib - 13, 2 * mib + 1, 5 * mib + 7}) {
    SCOPED_TRACE(n);
    std::string text(n, ' ');
    if (n >= 13) text.replace(n - 13, 13, "sky a endsky\n");
    WriteFile(dir / "scenery" / "big.inc", text);
    SymFile f(nullptr, "scenery\\big.inc", true);
    ASSERT_TRUE(f.Load(true));
    EXPECT_EQ(f.TextSize(), n);
    EXPECT_TRUE(f.Content() == text);
    EXPECT_EQ(*f.TextEnd(), '\0');
    EXPECT_EQ(f.size, static_cast<int32_t>(n));
    EXPECT_EQ(f.crc, Crc32Update(text.data(), static_cast<int64_t>(n), 0xFFFFFFFFu));
    if (n >= 13) {
      ASSERT_NE(f.LastChild(), nullptr);
      EXPECT_EQ(f.LastChild()->TypeId(), symtype::Sky);
    } else {
      EXPECT_EQ(f.ChildCount(), 0);
    }
    // Replaced by a copy of its own first half.
    f.Clear();
    f.SetText(f.Content().substr(0, n / 2));
    EXPECT_EQ(f.TextSize(), n / 2);
    EXPECT_TRUE(f.Content() == std::string_view(text).substr(0, n / 2));
  }
}

TEST(SymFileTest, NamesNeverLeaveTheRoot) {
  ScratchDir dir;
  WriteFile(dir / "secret.txt", "sky a endsky");
  WriteFile(dir / "root" / "scenery" / "x.inc", "");
  WorkingDir wd(dir / "root");
  for (const char* name : {"..\\secret.txt", "scenery\\..\\..\\secret.txt", "/etc/passwd", "C:\\x.inc"}) {
    SymFile f(nullptr, name, true);
    EXPECT_FALSE(f.Load(true)) << name;
    EXPECT_EQ(f.loadState, SymFile::LoadState::Missing) << name;
  }
}

TEST(SymFileTest, AFileHeldOpenForWritingIsRead) {
  ScratchDir dir;
  WriteFile(dir / "scenery" / "busy.inc", "sky a endsky\r\n");
  WorkingDir wd(dir.path());
  int fd = ::open((dir / "scenery" / "busy.inc").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  SymFile f(nullptr, "scenery\\busy.inc", true);
  EXPECT_TRUE(f.Load(false));
  EXPECT_EQ(f.size, 14);
  ::close(fd);
}

// A file that exists but cannot be read (here: too large to hold) is listed with the missing files
// and the load of the scenery goes on.
TEST(SymFileTest, AnUnreadableFileIsListedAndTheLoadGoesOn) {
  ScratchDir dir;
  WriteFile(dir / "scenery" / "s.scn", "sky a endsky\r\n");
  {
    int fd = ::open((dir / "scenery" / "huge.inc").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(SymFile::kMaxBytes) + 2), 0);  // sparse: no disk used
    ::close(fd);
  }
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\s.scn");
  CurrentScenery = &s;
  s.Load(true);
  SymFile* huge = SymScenery::FindOrLoadFile(&s, &s, symtype::IncludeFile, false, "scenery\\huge.inc");
  ASSERT_NE(huge, nullptr);
  EXPECT_TRUE(huge->IsActive());
  EXPECT_FALSE(huge->Load(true));
  EXPECT_EQ(huge->loadState, SymFile::LoadState::Unreadable);
  EXPECT_FALSE(huge->loadError.empty());
  EXPECT_GE(s.List(symtype::File)->IndexOf("scenery\\huge.inc"), 0);
  EXPECT_EQ(s.ChildCount(), 1);
  CurrentScenery = nullptr;
}

TEST(SymFileTest, SavingWritesTheItemsBackOrReportsWhyNot) {
  ScratchDir dir;
  const std::string text = "// c\n\nsky a endsky \r\n junk\r\n";
  WriteFile(dir / "scenery" / "a.inc", text);
  WriteFile(dir / "blocker", "x");
  WorkingDir wd(dir.path());
  InstallStatementParser();
  SymFile f(nullptr, "scenery\\a.inc", true);
  ASSERT_TRUE(f.Load(true));
  WriteFile(dir / "scenery" / "a.inc", "changed on disk");
  std::string error;
  ASSERT_TRUE(SaveFileItems(f, &error)) << error;
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "a.inc"), text);

  // Read without parsing, or with its statements handed over (to an include that expands it), the
  // file holds none: saving it would empty the file, so nothing is written.
  SymFile unparsed(nullptr, "scenery\\a.inc", true);
  ASSERT_TRUE(unparsed.Load(false));
  EXPECT_FALSE(SaveFileItems(unparsed, &error));
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "a.inc"), text);
  SymPack taker(nullptr);
  taker.TakeChildrenFrom(f);
  EXPECT_FALSE(SaveFileItems(f, &error));
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "a.inc"), text);

  SymFile g(nullptr, "blocker\\a.inc", true);  // its folder is a file
  EXPECT_FALSE(SaveFileItems(g, &error));
  EXPECT_FALSE(error.empty());
  SymFile h(nullptr, "..\\outside.inc", true);
  EXPECT_FALSE(SaveFileItems(h, &error));
}

TEST(SymIncFileTest, PlaceholdersTakeTheIncludesEntries) {
  const std::string_view entries[] = {"signal.inc", "S1", "12.5"};
  struct Row {
    const char* in;
    const char* out;
    int result;
  } rows[] = {
      {"(p1)", "S1", 1},
      {"x(p2)y", "x12.5y", 1},
      {"(p1)(p2)", "(p1)12.5", 1},
      {"(P1)", "(P1)", 1},
      {"(p)", "signal.inc", 1},
      {"(p0)", "signal.inc", 1},
      {"(p7)", "", 0},
      {"(p1", "(p1", 0},
      {"plain", "plain", 1},
      {"(q1)", "(q1)", 1},
      {"(p3)", "", 0},
      {"(p300)", "", 0},  // wraps to 44 as an 8-bit number: no such entry
      {"(p200)", "", 0},  // wraps negative: never an entry
  };
  for (const Row& r : rows) {
    std::string t = r.in;
    int highest = 0;
    EXPECT_EQ(SubstitutePlaceholder(t, entries, 3, highest), r.result) << r.in;
    EXPECT_EQ(t, r.out) << r.in;
    // The include file's tokeniser puts the same value in place, and notes the same number.
    SymIncFile f(nullptr, "scenery\\signal.inc", true);
    f.SetText(std::string(r.in) + "\n");
    f.SetParameters(entries, 3);
    f.StartReading();
    SymPos pos = f.TextBegin();
    std::string token = "x";
    const int bytes = f.NextToken(pos, token);
    EXPECT_GT(bytes, 0) << r.in;
    EXPECT_EQ(token, r.out) << r.in;
    EXPECT_EQ(f.HighestParameter(), highest) << r.in;
    // Read in place, the token is the same, and so are the bytes read and the number noted.
    SymIncFile g(nullptr, "scenery\\signal.inc", true);
    g.SetText(std::string(r.in) + "\n");
    g.SetParameters(entries, 3);
    g.StartReading();
    SymPos at = g.TextBegin();
    std::string_view view;
    EXPECT_EQ(g.NextTokenInPlace(at, view), bytes) << r.in;
    EXPECT_EQ(view, r.out) << r.in;
    EXPECT_EQ(at, g.TextEnd()) << r.in;
    EXPECT_EQ(g.HighestParameter(), highest) << r.in;
  }
  std::string t = "(p1)";
  int highest = 0;
  EXPECT_EQ(SubstitutePlaceholder(t, nullptr, 0, highest), 0);  // no parameters at all
  EXPECT_EQ(t, "");
}

TEST(SymIncFileTest, TokeniserOfIncludeFiles) {
  const std::string_view entries[] = {"signal.inc", "S1", "12.5"};
  SymIncFile f(nullptr, "scenery\\signal.inc", true);
  f.SetText("a//b (p4)\n(p2);x(p1)\nc");
  f.SetParameters(entries, 3);
  f.StartReading();
  SymPos pos = f.TextBegin();
  std::string t;
  EXPECT_GT(f.NextToken(pos, t), 0);
  EXPECT_EQ(t, "a//b");               // no comment inside a token of an include file
  EXPECT_GT(f.NextToken(pos, t), 0);  // a placeholder without an entry is an empty value
  EXPECT_EQ(t, "");
  EXPECT_EQ(f.HighestParameter(), 4);
  EXPECT_GT(f.NextToken(pos, t), 0);
  EXPECT_EQ(t, "12.5");
  EXPECT_EQ(f.HighestParameter(), 4);
  EXPECT_GT(f.NextToken(pos, t), 0);
  EXPECT_EQ(t, "xS1");
  EXPECT_GT(f.NextToken(pos, t), 0);
  EXPECT_EQ(t, "c");
  EXPECT_EQ(f.line, 3);  // bare line feeds, each counted once
  EXPECT_EQ(f.NextToken(pos, t), 0);
  EXPECT_EQ(f.line, 3);
}

// The include files' tokeniser looks for a token's end and its last '(' many bytes at a time where
// enough of the text is left, and byte by byte near its end: tokens of every length, with a
// placeholder at every place and at every distance from the end of the text, read as the rules
// give them (a token ends at a separator, which it takes with it, and its last "(pN)" is put in
// place as SubstitutePlaceholder does it).
TEST(SymIncFileTest, TokensAtEveryDistanceFromTheEnd) {
  const std::string_view entries[] = {"signal.inc", "S1", "12.5"};
  std::vector<std::string> texts;
  for (size_t before = 0; before <= 36; ++before)
    for (const char* placeholder : {"", "(p1)", "(p2)x", "((p1)", "(p1)(p", "(p9)", "(p1", "(", "p1)"})
      for (const char* tail : {"", " ", ";", "\n", "\r\n", "\xA5", "(", "\t;"}) {
        texts.push_back(std::string(before, 'w') + placeholder + tail);
        texts.push_back(std::string(before, 'w') + placeholder + tail + " y(p2)" + std::string(20, 'u'));
      }
  const char bytes[] = {'a', '(', 'p', '1', '2', ')', ';', ' ', '\n', '\r', '\0', '\xA5', '\xFF', '!', '/'};
  for (std::string& t : testing_support::RandomTexts(std::string_view(bytes, std::size(bytes)), 3000, 48, 777u))
    texts.push_back(std::move(t));
  auto separator = [](char c) { return static_cast<unsigned char>(c) <= 32 || c == ';'; };
  for (const std::string& text : texts) {
    // By the rules, byte by byte.
    std::vector<std::string> expected;
    std::vector<size_t> ends;
    int highest = 0;
    for (size_t i = 0;;) {
      while (i < text.size() && separator(text[i])) ++i;
      if (i >= text.size()) break;
      size_t p = i;
      while (p < text.size() && !separator(text[p])) ++p;
      std::string token = text.substr(i, p - i);
      SubstitutePlaceholder(token, entries, 3, highest);
      expected.push_back(token);
      i = p < text.size() ? p + 1 : p;
      ends.push_back(i);
    }
    SymIncFile f(nullptr, "scenery\\signal.inc", true);
    f.SetText(text);
    f.SetParameters(entries, 3);
    f.StartReading();
    SymPos pos = f.TextBegin();
    std::vector<std::string> got;
    std::string_view token;
    while (f.NextTokenInPlace(pos, token) > 0) {
      got.emplace_back(token);
      if (got.size() <= ends.size()) {
        EXPECT_EQ(pos, f.TextBegin() + ends[got.size() - 1]);
      }
    }
    EXPECT_EQ(got, expected) << testing::PrintToString(text);
    EXPECT_EQ(f.HighestParameter(), highest) << testing::PrintToString(text);
    EXPECT_EQ(f.line, 1 + std::count(text.begin(), text.end(), '\n'));
  }
}

}  // namespace
