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

// The definition that holds a place: functions, members defined in and out of their class, ctors
// with braced members, operators, and variables' initializers (a lambda in one included).
TEST(SourceScan, NamesTheDefinitionThatHoldsAPlace) {
  const std::string text =
      "#include <x>\n"
      "namespace a {\n"
      "const std::vector<Row> kRows = {{1, 2}, {3, [] { return 4; }()}};\n"
      "int Free(int x) { if (x) { return HERE1; } return 0; }\n"
      "class C : public B {\n"
      " public:\n"
      "  C(int x) : b_(x), c_{x} { HERE2; }\n"
      "  void Inline() const noexcept { HERE3; }\n"
      "  bool operator()(int) const { return HERE4; }\n"
      "  int b_, c_;\n"
      "};\n"
      "}  // namespace a\n"
      "std::map<int, int> a::C::Out(std::string s) const\n{\n  auto f = [&](int) { HERE5; };\n}\n"
      "static Foo kFoo{HERE6};\n"
      "int atFileLevel = 1;\n";
  const Source s(text);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"HERE1", "Free"}, {"HERE2", "C"},        {"HERE3", "Inline"}, {"HERE4", "operator()"},
      {"HERE5", "a::C::Out"}, {"HERE6", "kFoo"}, {"return 4", "kRows"}, {"atFileLevel", ""}};
  for (const auto& [mark, name] : expected) EXPECT_EQ(s.FunctionAt(text.find(mark)), name) << mark;
}

// Aliases, usings, type aliases and macros are read as what they name.
TEST(SourceScan, ResolvesAliasesUsingsAndMacros) {
  const struct {
    const char* text;
    const char* resolved;  // a piece of the resolved text
  } cases[] = {
      {"namespace stdfs = std::filesystem;\nvoid F() { stdfs::remove(p); }", "std::filesystem::remove(p)"},
      {"namespace a = std::filesystem; namespace b = a;\nvoid F() { b::copy(x, y); }", "std::filesystem::copy(x, y)"},
      {"using namespace std::filesystem;\nvoid F() { copy(x, y); }", "{ std::filesystem::copy(x, y); }"},
      {"namespace fs = std::filesystem; using namespace fs;\nvoid F() { remove(x); }", "std::filesystem::remove(x)"},
      {"using std::filesystem::rename;\nvoid F() { rename(x, y); }", "{ std::filesystem::rename(x, y); }"},
      {"using Out = QFile;\nvoid F() { Out o(name); }", "{ QFile o(name); }"},
      {"typedef QSaveFile Saver;\nSaver s(name);", "QSaveFile s(name)"},
      {"#define DROP ::unlink\nvoid F() { DROP(p); }", "{ ::unlink(p); }"},
      {"#define MK(p) mkdir(p, 0700)\nvoid F() { MK(x); }", "{ mkdir(p, 0700)(x); }"},
      {"#define A B\n#define B std::system\nvoid F() { A(x); }", "{ std::system(x); }"},
  };
  for (const auto& c : cases) {
    const Source s(c.text);
    const Resolved r(s, DeclarationsOf(s));
    EXPECT_NE(r.Code().find(c.resolved), std::string::npos) << c.text << "\n-> " << r.Code();
    // An offset after the replacements maps back to the source's own.
    const size_t end = r.Code().size();
    EXPECT_EQ(r.Original(end), s.Text().size()) << c.text;
    EXPECT_EQ(r.Forward(s.Text().size()), end) << c.text;
  }
  // A member or a qualified name of the same spelling is left as it stands.
  const Source s("namespace fs = std::filesystem; using Out = QFile;\nx.Out(); y->fs::z; n::Out w;");
  const Resolved r(s, DeclarationsOf(s));
  EXPECT_NE(r.Code().find("x.Out(); y->fs::z; n::Out w;"), std::string::npos) << r.Code();
}

// An allowance names a function and how many statements in it may hold the check's calls.
TEST(SourceScan, AnAllowanceCoversItsFunctionAndCountOnly) {
  const std::vector<Allowance> allowed = {{"a.cpp", "List", 1, "why"}};
  auto use = [](const char* file, const char* function, size_t statement) {
    return Use{file, function, statement, 1, "w", "t"};
  };
  EXPECT_TRUE(Unallowed({use("a.cpp", "Unpack::List", 10)}, allowed).empty());
  // Two calls in one statement are one use.
  EXPECT_TRUE(Unallowed({use("a.cpp", "List", 10), use("a.cpp", "List", 10)}, allowed).empty());
  EXPECT_FALSE(Unallowed({use("a.cpp", "List", 10), use("a.cpp", "List", 20)}, allowed).empty());
  EXPECT_FALSE(Unallowed({use("a.cpp", "Other", 10)}, allowed).empty());
  EXPECT_FALSE(Unallowed({use("a.cpp", "MyList", 10)}, allowed).empty());
  EXPECT_FALSE(Unallowed({use("b.cpp", "List", 10)}, allowed).empty());
  EXPECT_FALSE(Unallowed({}, allowed).empty());  // stale
}

}  // namespace source_scan
