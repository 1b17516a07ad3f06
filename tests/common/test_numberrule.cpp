// The number rule of the source tree: every number a writer puts into text goes through the
// formatters of platform/Numbers (FormatFloat, AppendFloat, FloatToStr, AppendWritable and those
// built on them), which refuse a value that is no number or 1e21 and more and tell the NumberSink.
// A number formatted another way (std::to_chars, a printf-style %f/%e/%g/%a, QString::number,
// QByteArray::number or arg with a format letter, a QLocale's toString, std::format, a stream's
// float manipulators, precision or flags (QTextStream's too) or a floating literal streamed,
// std::to_string of a floating value) stands in the list below with the reason it may, or the
// check fails and names it. A listed place that is gone fails too, so the list stays true.
// The sources are read through the shared lexer (SourceScan.h).
//
// What a text check can see: a call's words, not its types. std::to_chars is listed even for
// whole numbers; std::to_string and QString::number are caught where their argument is plainly
// floating (a floating literal, "double", "float") or a format letter is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "SourceScan.h"

namespace number_check {
namespace {

struct NumberAllowance {
  const char* file;     // below the source root, '/' between folders
  const char* snippet;  // a piece of the line (empty: the whole file)
  const char* reason;
};

// Every place that formats a number outside the rule's formatters, and why it may.
const NumberAllowance kNumberAllowances[] = {
    {"platform/Numbers.cpp", "", "the number rule's own formatters"},
    {"common/Dbf.cpp", "std::to_chars(text, text + sizeof text, value, std::chars_format::scientific)",
     "reads the digits of a finite value to scale it into a whole number; nothing is written"},
    {"scenery/Td2export.cpp", "std::to_chars(buf, buf + sizeof buf, n)", "a whole number (int64_t)"},
    {"store/Texts.cpp", "std::to_chars(room->bytes + 1", "a whole number (a word of the store)"},
    {"editor/Storeops.cpp", "std::to_chars(buf, buf + 24, -int64_t(x) / 8192)", "a whole number (int64_t)"},
    {"editor/Storeops.cpp", "std::to_chars(at, buf + 48, int64_t(y) / 8192)", "a whole number (int64_t)"},
    {"gis/Nmtterrain.cpp", "std::to_chars(digits, digits + sizeof digits, v)",
     "a whole number (AppendInt, int64_t)"},
    {"editor/Gradeline.cpp", "std::to_chars(buf, buf + sizeof buf, v)",
     "ShortestReal: the shortest digits of a value it has checked against the rule first (no number and 1e21 "
     "and more are told to the NumberSink)"},
    {"viewer/Switchtools.cpp", "std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed)",
     "ShortestText: plain digits of a value it has checked against the rule first (no number and 1e21 and "
     "more are told to the NumberSink)"},
    {"launcher/Fmainsettings.cpp", "std::snprintf(buf, sizeof buf, \"%g\", v)",
     "the text of an edit box on the settings page, read back by the rule's reader; no file"},
    {"editor/Fgeometry.cpp", "setWindowTitle(QString::number(h, 'f', 3))", "a window title; no file"},
};

using source_scan::Arguments;
using source_scan::WordChar;

// Where a number is formatted outside the rule's formatters: (offset, what). Calls are looked for
// in `skeleton` (comments and literals blanked), their arguments read from `code` (literals kept);
// both have the same offsets. Each anchor is found as plain text and only its surroundings are
// matched further, so the whole tree is read in a moment.
std::vector<std::pair<size_t, std::string>> Findings(const std::string& code, const std::string& skeleton) {
  std::vector<std::pair<size_t, std::string>> found;
  // Each occurrence of `word` as a whole word, followed by "(" when `call`.
  auto each = [&](std::string_view word, bool call, auto judge) {
    for (size_t at = skeleton.find(word); at != std::string::npos; at = skeleton.find(word, at + 1)) {
      if (at > 0 && WordChar(word[0]) && WordChar(skeleton[at - 1])) continue;
      size_t after = at + word.size();
      if (WordChar(word.back()) && after < skeleton.size() && WordChar(skeleton[after])) continue;
      if (call) {
        while (after < skeleton.size() && std::isspace(static_cast<unsigned char>(skeleton[after]))) ++after;
        if (after >= skeleton.size() || skeleton[after] != '(') continue;
      }
      if (std::string what = judge(at, after); !what.empty()) found.emplace_back(at, what);
    }
  };
  each("to_chars", true, [](size_t, size_t) { return std::string("std::to_chars"); });

  static const std::regex floating(R"(%[-+ #0]*(\d+|\*)?(\.(\d+|\*))?[lL]?[fFeEgGaA])");
  for (const char* name : {"printf", "sprintf", "snprintf", "fprintf", "vprintf", "vsprintf", "vsnprintf",
                           "vfprintf", "asprintf", "vasprintf"})
    each(name, true, [&](size_t, size_t open) {
      return std::regex_search(Arguments(code, open), floating)
                 ? std::string("a printf-style floating conversion")
                 : std::string();
    });

  static const std::regex letter(R"('[fFeEgG]')");
  // A member call: `.name(` or `->name(`.
  auto member = [&](size_t at) {
    return at > 0 &&
           (skeleton[at - 1] == '.' || (at > 1 && skeleton[at - 1] == '>' && skeleton[at - 2] == '-'));
  };
  for (const char* name : {"QString::number", "QByteArray::number", "setNum", "arg"})
    each(name, true, [&](size_t at, size_t open) {
      if (std::string_view(name).find("::") == std::string_view::npos && !member(at)) return std::string();
      return std::regex_search(Arguments(code, open), letter) ? std::string(name) + " with a format letter"
                                                              : std::string();
    });
  // A locale's digits: QLocale().toString(x), locale.toString(x, 'f', 2) (a decimal comma, group
  // separators); any toString given a format letter.
  each("toString", true, [&](size_t at, size_t open) {
    if (!member(at)) return std::string();
    size_t from = at;
    while (from > 0 && skeleton[from - 1] != ';' && skeleton[from - 1] != '{' && skeleton[from - 1] != '}' &&
           skeleton[from - 1] != ',' && skeleton[from - 1] != '=' && at - from < 200)
      --from;
    const std::string receiver = skeleton.substr(from, at - from);
    if (receiver.find("ocale") != std::string::npos) return std::string("a QLocale's toString");
    return std::regex_search(Arguments(code, open), letter) ? std::string("toString with a format letter")
                                                            : std::string();
  });
  for (const char* name : {"std::format", "std::format_to", "std::format_to_n", "std::vformat",
                           "std::vformat_to", "std::print", "std::println", "fmt::format", "fmt::print"})
    each(name, true, [&](size_t, size_t) { return std::string(name); });

  for (const char* name : {"std::fixed",
                           "std::scientific",
                           "std::hexfloat",
                           "std::defaultfloat",
                           "std::setprecision",
                           "std::showpoint",
                           "ios::fixed",
                           "ios::scientific",
                           "ios::floatfield",
                           "ios_base::fixed",
                           "ios_base::scientific",
                           "ios_base::floatfield",
                           "Qt::fixed",
                           "Qt::scientific",
                           "Qt::forcepoint",
                           "qSetRealNumberPrecision",
                           "QTextStream::FixedNotation",
                           "QTextStream::ScientificNotation",
                           "QTextStream::SmartNotation",
                           "QTextStream::ForcePoint"})
    each(name, false, [&](size_t, size_t) { return "the stream manipulator " + std::string(name); });
  // A stream's (or QTextStream's) precision, notation and flags set by its members.
  for (const char* name :
       {"precision", "setRealNumberPrecision", "setRealNumberNotation", "setf", "setNumberFlags"})
    each(name, true, [&](size_t at, size_t open) {
      if (!member(at)) return std::string();
      if (std::string_view(name) == "precision" &&
          Arguments(skeleton, open).find_first_not_of(" \t\r\n") == std::string::npos)
        return std::string();  // only read
      return "a stream's " + std::string(name);
    });
  static const std::regex streamed(R"(^<<\s*[-+]?(\d+\.\d*|\.\d+))");
  each("<<", false, [&](size_t at, size_t) {
    const std::string near = code.substr(at, 40);
    return std::regex_search(near, streamed) ? std::string("a floating literal streamed") : std::string();
  });

  static const std::regex plainlyFloating(R"(\bdouble\b|\bfloat\b|\b\d+\.\d*|\.\d+\b)");
  static const std::regex wholeFirst(
      R"(^\s*((int|int8_t|int16_t|int32_t|int64_t|uint8_t|uint16_t|uint32_t|uint64_t|long|unsigned|size_t|std::l?lround|std::l?lrint)\s*\(|static_cast<\s*(?!double\b|float\b|long double\b)[\w: ]+>\s*\())");
  each("to_string", true, [&](size_t, size_t open) {
    const std::string args = Arguments(code, open);
    if (std::regex_search(args, wholeFirst) || !std::regex_search(args, plainlyFloating))
      return std::string();
    return std::string("std::to_string of a floating value");
  });
  return found;
}

std::vector<std::pair<size_t, std::string>> Findings(const source_scan::Source& source) {
  return Findings(source.CodeWithLiterals(), source.Code());
}

std::vector<std::pair<size_t, std::string>> Findings(const std::string& text) {
  return Findings(source_scan::Source(text));
}

}  // namespace

TEST(NumberRule, TheCheckSeesEachWayOfFormattingANumber) {
  const struct {
    const char* code;
    size_t found;
  } cases[] = {
      {"auto r = std::to_chars(b, b + 64, v);", 1},
      {"std::snprintf(buf, sizeof buf, \"%.3f\", v);", 1},
      {"std::sprintf(buf, \"x=%8.2lf y=%g\\n\", x, y);", 1},
      {"std::snprintf(buf, sizeof buf,\n    \"%e\", v);", 1},
      {"std::snprintf(buf, sizeof buf, \"%d%%\", n);", 0},
      {"QString::number(h, 'f', 3)", 1},
      {"QString(\"%1\").arg(v, 0, 'g', 6)", 1},
      {"QString::number(count)", 0},
      {"out << std::setprecision(17) << v;", 1},
      {"out << 1.5;", 1},
      {"out << 15;", 0},
      {"std::to_string(double(x) / 8192)", 1},
      {"std::to_string(x * 0.001)", 1},
      {"std::to_string(int64_t(std::floor(R2 / 8192 + 0.5)))", 0},
      {"std::to_string(count)", 0},
      {"// std::to_chars(b, e, v) in a comment\n/* printf(\"%f\", v) */", 0},
      {"const char* s = \"// not a comment\"; auto r = std::to_chars(b, e, v);", 1},
      {"const char* s = R\"(printf(\"%f\"))\";", 0},
      {"const char* s = \"std::to_chars(b, e, v)\";", 0},
      {"std::to_string(static_cast<long long>(t * 86400000.0))", 0},
      {"std::to_string(static_cast<double>(n))", 1},
      // Qt's byte arrays and locales.
      {"QByteArray::number(x, 'f', 3)", 1},
      {"QByteArray::number(\n    x,\n    'g', 17)", 1},
      {"QByteArray::number(count)", 0},
      {"n.setNum(x, 'f', 2);", 1},
      {"QLocale().toString(x, 'f', 2)", 1},
      {"QLocale::system().toString(x)", 1},
      {"const QLocale locale; s = locale.toString(count);", 1},
      {"s = value.toString('f', 3);", 1},
      {"s = date.toString(\"yyyy-MM-dd\");", 0},
      {"s = name.toString();", 0},
      // QTextStream.
      {"stream << Qt::fixed << v;", 1},
      {"stream << qSetRealNumberPrecision(3) << v;", 1},
      {"stream.setRealNumberPrecision(3);", 1},
      {"stream.setRealNumberNotation(QTextStream::FixedNotation);", 2},
      {"stream.setNumberFlags(QTextStream::ForcePoint);", 2},
      // std::format and the streams' own members.
      {"auto s = std::format(\"{:.3f}\", v);", 1},
      {"std::format_to(std::back_inserter(s), \"{}\", v);", 1},
      {"out.precision(17);", 1},
      {"out->precision(3);", 1},
      {"const auto p = out.precision();", 0},
      {"out.setf(std::ios::fixed, std::ios::floatfield);", 3},
      {"out << std::showpoint << v;", 1},
      {"double precision(int n);", 0},
      {"// out.precision(3) in a comment", 0},
      {"const char* s = \"std::format(x)\";", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Findings(c.code).size(), c.found) << c.code;
}

TEST(NumberRule, WritersFormatNumbersOnlyThroughTheRule) {
  std::vector<std::string> faults;
  std::set<size_t> used;
  size_t scanned = 0;
  for (const source_scan::SourceFile& f : source_scan::ProgramSources()) {
    ++scanned;
    const source_scan::Source& source = f.source;
    for (const auto& [at, what] : Findings(source)) {
      const source_scan::Statement* s = source.StatementAt(at);
      const std::string statement = s ? source.Flat(*s, true) : std::string();
      bool allowed = false;
      for (size_t k = 0; k < std::size(kNumberAllowances) && !allowed; ++k) {
        if (f.name != kNumberAllowances[k].file) continue;
        if (*kNumberAllowances[k].snippet &&
            statement.find(kNumberAllowances[k].snippet) == std::string::npos)
          continue;
        allowed = true;
        used.insert(k);
      }
      if (!allowed)
        faults.push_back(f.name + ":" + std::to_string(source.LineOf(at)) + ": " + what + ": " + statement);
    }
  }
  EXPECT_GT(scanned, 300u);
  for (size_t k = 0; k < std::size(kNumberAllowances); ++k)
    if (!used.count(k))
      faults.push_back(std::string("listed but not found: ") + kNumberAllowances[k].file + ": " +
                       kNumberAllowances[k].snippet);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all =
        "Numbers formatted outside platform/Numbers (use its formatters, or list the place with "
        "its reason in tests/common/test_numberrule.cpp):\n";
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

}  // namespace number_check
