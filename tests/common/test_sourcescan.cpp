// The lexer the source checks share: what it blanks, what it keeps, and that it reads every
// program source to its end (a literal taken for a comment once hid two thousand lines).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourceScan.h"

namespace source_scan {

TEST(SourceScan, BlanksCommentsAndLiteralsKeepingLinesAndOffsets) {
  const struct {
    const char* text;
    const char* code;  // Code(): literals' insides and comments blanked
  } cases[] = {
      {"a = \"x;y\"; // c", "a = \"   \";     "},
      {"a = \"/*\"; b(); /* \"*/ c();", "a = \"  \"; b();        c();"},
      {"a = '\"'; b();", "a = ' '; b();"},
      {"a = '\\''; b();", "a = '  '; b();"},
      {"a = \"\\\"//\"; b();", "a = \"    \"; b();"},
      {"n = 1'000'000; c = 'x';", "n = 1'000'000; c = ' ';"},
      {"n = 0x1'ffULL; f = 1.5e-3'0;", "n = 0x1'ffULL; f = 1.5e-3'0;"},
      {"s = R\"x(a\"b)\"c)x\"; t();", "s = R\"          \"; t();"},
      {"s = u8R\"(//)\"; t();", "s = u8R\"    \"; t();"},
      {"s = u\"a\" U\"b\" L\"c\" u8\"d\";", "s = u\" \" U\" \" L\" \" u8\" \";"},
      {"s = \"ab\"_cp; t = u\"cd\"_s;", "s = \"  \"_cp; t = u\"  \"_s;"},
      {"a(); /* one\ntwo */ b();", "a();       \n       b();"},
      {"s = R\"(one\ntwo)\"; b();", "s = R\"    \n    \"; b();"},
      {"Ru = 1; LR = 2; u8 = 3;", "Ru = 1; LR = 2; u8 = 3;"},
      {"a(); // a line \\\n still the comment\nb();", "a();            \n                  \nb();"},
  };
  for (const auto& c : cases) {
    const Source s(c.text);
    EXPECT_EQ(s.Code(), c.code) << c.text;
    EXPECT_EQ(s.Code().size(), std::string(c.text).size()) << c.text;
    EXPECT_EQ(s.Unclosed(), std::string::npos) << c.text;
  }
}

TEST(SourceScan, KeepsEachLiteralWithItsPrefixSuffixAndLine) {
  const Source s("a(\"one\");\nb(u8R\"x(t)w\"o)x\"_cp,\n  'c', L\"\\\"\");\n#include \"head.h\"\n");
  const auto& l = s.Literals();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0].body, "one");
  EXPECT_EQ(l[0].line, 1);
  EXPECT_EQ(l[1].prefix, "u8R");
  EXPECT_TRUE(l[1].raw);
  EXPECT_EQ(l[1].body, "t)w\"o");
  EXPECT_EQ(l[1].suffix, "_cp");
  EXPECT_EQ(l[1].line, 2);
  EXPECT_TRUE(l[2].character);
  EXPECT_EQ(l[2].body, "c");
  EXPECT_EQ(l[2].line, 3);
  EXPECT_EQ(l[3].prefix, "L");
  EXPECT_EQ(l[3].body, "\\\"");
  EXPECT_FALSE(l[3].directive);
  EXPECT_TRUE(l[4].directive);
  EXPECT_EQ(s.Text().substr(l[1].begin, l[1].end - l[1].begin), "u8R\"x(t)w\"o)x\"_cp");
}

TEST(SourceScan, SplitsStatementsAtSemicolonsBracesAndPreprocessorLines) {
  const Source s(
      "#include <a>\nint f(int x,\n      int y) {\n  g(\"{;}\",\n    x);\n}\n#define N 1\nint z;\n"
      "h(a, {1, 2}, [] { return 3; });\nfor (int i = 0; i < 2; ++i) k(i);");
  std::vector<std::string> flat;
  for (const auto& st : s.Statements()) flat.push_back(s.Flat(st, true));
  const std::vector<std::string> expected = {"#include <a>",
                                             "int f(int x, int y)",
                                             "g(\"{;}\", x)",
                                             "#define N 1",
                                             "int z",
                                             "h(a, {1, 2}, [] { return 3; })",
                                             "for (int i = 0; i < 2; ++i) k(i)"};
  EXPECT_EQ(flat, expected);
  EXPECT_EQ(s.LineOf(s.Statements()[2].begin), 4);
  EXPECT_TRUE(s.Statements()[0].directive);
  EXPECT_FALSE(s.Statements()[1].directive);
}

TEST(SourceScan, TellsAnUnclosedCommentOrLiteral) {
  for (const char* text : {"a(); /* never closed", "s = \"open\nb();", "s = R\"x(never)\";", "c = 'x"})
    EXPECT_NE(Source(text).Unclosed(), std::string::npos) << text;
}

TEST(SourceScan, ArgumentsAreSplitAtTheirOwnCommas) {
  const std::string code = "f(a, g(b, c), std::map<int, int>{}, \"x\")";
  const auto args = SplitArguments(Arguments(code, 1));
  const std::vector<std::string> expected = {"a", "g(b, c)", "std::map<int, int>{}", "\"x\""};
  EXPECT_EQ(args, expected);
}

// Every program source is read to its end: no comment or literal the lexer takes for open runs on
// over the code after it.
TEST(SourceScan, EveryProgramSourceIsReadToItsEnd) {
  const auto& files = ProgramSources();
  EXPECT_GT(files.size(), 300u);
  for (const auto& f : files)
    EXPECT_EQ(f.source.Unclosed(), std::string::npos) << f.name << ":" << f.source.LineOf(f.source.Unclosed())
                                                      << " opens a comment or literal that never closes";
}

}  // namespace source_scan
