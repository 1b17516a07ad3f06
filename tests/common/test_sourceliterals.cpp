// Every text the system keeps and shows is Windows-1250; Polish texts stand in the source as UTF-8
// and become Windows-1250 through the one conversion, the literal operator _cp
// (platform/Cp1250Literal.h). A literal with a character outside ASCII that does not end in _cp
// reaches a window or a file as UTF-8 bytes read as Windows-1250 ("torĂłw" for "torów"): this
// check fails on each, naming its place. Bytes written as escapes ("tor\xF3w") are the code page's
// own and pass.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "SourceScan.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"

namespace literal_check {
namespace {

using source_scan::Literal;
using source_scan::Source;

// The functions whose literals outside ASCII may stand without the conversion, and how many
// statements there hold one.
const std::vector<source_scan::Allowance> kAllowedLiterals = {
    {"addons/Finstall.cpp", "RegisterScriptType", 2,
     "the desktop's MIME type file is XML in UTF-8 by its format, and so is the desktop entry file: both are "
     "written as they stand"},
};

bool OutsideAscii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The literals of a source that hold a character outside ASCII and are not converted. Adjacent
// literals are one literal: "ab" "ó"_cp is converted whole.
std::vector<const Literal*> Unconverted(const Source& source) {
  const std::vector<Literal>& all = source.Literals();
  auto joined = [&](size_t a, size_t b) {  // nothing but blanks between the two literals
    return all[b].begin >= all[a].end && !all[a].character && !all[b].character &&
           source.Code().find_first_not_of(" \t\r\n", all[a].end) >= all[b].begin;
  };
  std::vector<const Literal*> out;
  for (size_t i = 0; i < all.size();) {
    size_t j = i;
    while (j + 1 < all.size() && joined(j, j + 1)) ++j;
    bool converted = false, outside = false;
    for (size_t k = i; k <= j; ++k) {
      converted = converted || all[k].suffix == "_cp";
      outside = outside || OutsideAscii(all[k].body);
    }
    if (outside && !converted)
      for (size_t k = i; k <= j; ++k)
        if (OutsideAscii(all[k].body) && !all[k].directive) out.push_back(&all[k]);
    i = j + 1;
  }
  return out;
}

}  // namespace

TEST(SourceLiterals, TheCheckFindsEachUnconvertedLiteral) {
  const struct {
    const char* source;
    size_t found;
  } cases[] = {
      {R"src(ShowResult("Zapisano plik "_cp.data() + shown + " (torów: " + n);)src", 1},
      {R"src(ShowResult("Zapisano plik "_cp.data() + shown + " (torów: "_cp.data() + n);)src", 0},
      {R"src(auto s = u8"żółw";)src", 1},
      {R"src(auto s = QString::fromUtf8("Błąd");)src", 1},
      {R"src(auto s = u"Błąd"_s;)src", 1},
      {R"src(auto s = R"(torów)";)src", 1},
      {R"src(auto s = R"x(torów)x"_cp;)src", 0},
      {R"src(char c = 'ó';)src", 1},
      {"auto s = \"Wczytano \"\n         \"plików: \"_cp;", 0},
      {"auto s = \"plików: \"\n         \"%d\";", 1},
      {R"src(auto s = "tor\xF3w";)src", 0},
      {R"src(// "torów" in a comment)src", 0},
      {R"src(/* "torów" */ auto s = "tory";)src", 0},
      {"#error \"brak pliku\"\n#include \"Fóo.h\"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Unconverted(Source(c.source)).size(), c.found) << c.source;
}

// What the window showed, and what it shows through the conversion.
TEST(SourceLiterals, APolishLiteralReadsAsWrittenOnlyThroughTheConversion) {
  const std::string converted(" (torów: "_cp);
  EXPECT_EQ(converted, " (tor\xF3w: ");
  EXPECT_EQ(plat::QStringFromCp1250(converted), QString::fromUtf8(" (torów: "));
  // The UTF-8 bytes of the bare literal, read as Windows-1250.
  EXPECT_EQ(plat::QStringFromCp1250(" (torów: "), QString::fromUtf8(" (torĂłw: "));
}

TEST(SourceLiterals, EveryLiteralOutsideAsciiGoesThroughTheConversion) {
  std::vector<source_scan::Use> uses;
  for (const source_scan::SourceFile& f : source_scan::ProgramSources())
    for (const Literal* l : Unconverted(f.source)) {
      const source_scan::Statement* s = f.source.StatementAt(l->begin);
      uses.push_back({f.name, f.source.FunctionAt(l->begin), s ? s->begin : l->begin, l->line,
                      "a literal outside ASCII", "\"" + l->body + "\""});
    }
  const std::vector<std::string> faults = source_scan::Unallowed(uses, kAllowedLiterals);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all =
        "Literals with characters outside ASCII that do not go through _cp "
        "(platform/Cp1250Literal.h), so they reach the screen garbled:\n";
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

}  // namespace literal_check
