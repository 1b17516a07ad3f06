// The number rule of the source tree: every number a writer puts into text goes through the
// formatters of platform/Numbers (FormatFloat, AppendFloat, FloatToStr, AppendWritable and those
// built on them), which refuse a value that is no number or 1e21 and more and tell the NumberSink.
// A number formatted another way (std::to_chars, a printf-style %f/%e/%g/%a, QString::number or
// arg with a format letter, a stream's float manipulators or a floating literal streamed,
// std::to_string of a floating value) stands in the list below with the reason it may, or the
// check fails and names it. A listed place that is gone fails too, so the list stays true.
//
// What a text check can see: a call's words, not its types. std::to_chars is listed even for
// whole numbers; std::to_string and QString::number are caught where their argument is plainly
// floating (a floating literal, "double", "float") or a format letter is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The folders of the program's own sources (tests, benchmarks and fuzz targets write no files of
// the simulator's).
const std::vector<std::string> kNumberRuleFolders = {"common",  "platform", "scenery", "store",   "launcher", "stock",
                                                 "convert", "editor",   "viewer",  "gis",     "addons",   "traffic",
                                                 "foreign", "shell",    "canvas",  "app"};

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
    {"gis/Nmtterrain.cpp", "std::to_chars(digits, digits + sizeof digits, v)", "a whole number (AppendInt, int64_t)"},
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

std::string NumberRuleSource(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text with its comments blanked, line for line; with `strings` false the insides of string
// and character literals are blanked too (where calls are looked for), else they stay (where a
// call's format is read).
std::string CodeOf(const std::string& text, bool strings) {
  std::string code = text;
  enum { Plain, Line, Block, String, Char, Raw } state = Plain;
  std::string rawEnd;
  auto blank = [&](size_t i) {
    if (!strings && code[i] != '\n') code[i] = ' ';
  };
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i], next = i + 1 < code.size() ? code[i + 1] : '\0';
    switch (state) {
      case Plain:
        if (c == '/' && next == '/') {
          state = Line, code[i] = ' ';
        } else if (c == '/' && next == '*') {
          state = Block, code[i] = ' ';
        } else if (c == 'R' && next == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(code[i - 1])))) {
          const size_t open = code.find('(', i + 2);
          if (open == std::string::npos) break;
          rawEnd = ")" + code.substr(i + 2, open - i - 2) + "\"";
          state = Raw, i = open;
        } else if (c == '"') {
          state = String;
        } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(code[i - 1])))) {
          state = Char;  // not a digit separator (1'000)
        }
        break;
      case Line:
        if (c == '\n') state = Plain;
        else code[i] = ' ';
        break;
      case Block:
        if (c == '*' && next == '/') code[i] = code[i + 1] = ' ', ++i, state = Plain;
        else if (c != '\n') code[i] = ' ';
        break;
      case String:
      case Char:
        if (c == '\\') {
          blank(i);
          if (i + 1 < code.size()) blank(++i);
        } else if ((state == String && c == '"') || (state == Char && c == '\'') || c == '\n') {
          state = Plain;
        } else {
          blank(i);
        }
        break;
      case Raw:
        if (code.compare(i, rawEnd.size(), rawEnd) == 0) i += rawEnd.size() - 1, state = Plain;
        else blank(i);
        break;
    }
  }
  return code;
}

// The text from an opening parenthesis at `open` to its closing one (both left out), over lines.
std::string Arguments(const std::string& code, size_t open) {
  int depth = 0;
  for (size_t i = open; i < code.size(); ++i) {
    if (code[i] == '(') ++depth;
    if (code[i] == ')' && --depth == 0) return code.substr(open + 1, i - open - 1);
  }
  return code.substr(open + 1);
}

bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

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
      return std::regex_search(Arguments(code, open), floating) ? std::string("a printf-style floating conversion")
                                                                : std::string();
    });

  static const std::regex letter(R"('[fFeEgG]')");
  for (const char* name : {"QString::number", "setNum", "arg"})
    each(name, true, [&](size_t at, size_t open) {
      if (std::string_view(name) != "QString::number" && (at == 0 || skeleton[at - 1] != '.')) return std::string();
      return std::regex_search(Arguments(code, open), letter) ? std::string(name) + " with a format letter"
                                                              : std::string();
    });

  for (const char* name : {"std::fixed", "std::scientific", "std::hexfloat", "std::defaultfloat", "std::setprecision"})
    each(name, false, [&](size_t, size_t) { return "the stream manipulator " + std::string(name); });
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
    if (std::regex_search(args, wholeFirst) || !std::regex_search(args, plainlyFloating)) return std::string();
    return std::string("std::to_string of a floating value");
  });
  return found;
}

std::vector<std::pair<size_t, std::string>> Findings(const std::string& text) {
  return Findings(CodeOf(text, true), CodeOf(text, false));
}

std::string LineAt(const std::string& text, size_t at) {
  const size_t from = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  const size_t to = text.find('\n', at);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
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
  };
  for (const auto& c : cases) EXPECT_EQ(Findings(c.code).size(), c.found) << c.code;
}

TEST(NumberRule, WritersFormatNumbersOnlyThroughTheRule) {
  const fs::path root = testing_support::SourceDir();
  ASSERT_TRUE(fs::is_directory(root / "platform")) << root;
  std::vector<std::string> faults;
  std::set<size_t> used;
  size_t scanned = 0;
  for (const std::string& folder : kNumberRuleFolders) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++scanned;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      const std::string text = NumberRuleSource(entry.path());
      const std::string code = CodeOf(text, true);
      for (const auto& [at, what] : Findings(code, CodeOf(text, false))) {
        const std::string line = LineAt(code, at);
        bool allowed = false;
        for (size_t k = 0; k < std::size(kNumberAllowances) && !allowed; ++k) {
          if (file != kNumberAllowances[k].file) continue;
          if (*kNumberAllowances[k].snippet && line.find(kNumberAllowances[k].snippet) == std::string::npos) continue;
          allowed = true;
          used.insert(k);
        }
        if (!allowed) {
          const size_t number = size_t(std::count(code.begin(), code.begin() + long(at), '\n')) + 1;
          faults.push_back(file + ":" + std::to_string(number) + ": " + what + ": " + line);
        }
      }
    }
  }
  EXPECT_GT(scanned, 300u);
  for (size_t k = 0; k < std::size(kNumberAllowances); ++k)
    if (!used.count(k))
      faults.push_back(std::string("listed but not found: ") + kNumberAllowances[k].file + ": " + kNumberAllowances[k].snippet);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all = "Numbers formatted outside platform/Numbers (use its formatters, or list the place with "
                      "its reason in tests/common/test_numberrule.cpp):\n";
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}
