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
#include <functional>
#include <map>
#include <cctype>
#include <regex>
#include <set>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "SourceScan.h"

namespace number_check {
namespace {

using source_scan::Allowance;

// The rule's own formatters: the one place that formats numbers its own way.
const char* const kRuleItself = "platform/Numbers.cpp";

// Every other place that formats a number outside the rule's formatters: its function, how many
// statements there do, and why they may.
const std::vector<Allowance> kNumberAllowances = {
    {"common/Dbf.cpp", "ScaleTruncated", 1,
     "reads the digits of a finite value to scale it into a whole number; nothing is written"},
    {"scenery/Td2export.cpp", "Td2Part", 1, "a whole number (int64_t)"},
    {"store/Texts.cpp", "CurveTextInPlace", 1, "a whole number (a word of the store)"},
    {"editor/Storeops.cpp", "TextureKeyInto", 2, "whole numbers (int64_t)"},
    {"gis/Nmtterrain.cpp", "AppendInt", 1, "a whole number (AppendInt, int64_t)"},
    {"editor/Gradeline.cpp", "ShortestReal", 1,
     "ShortestReal: the shortest digits of a value it has checked against the rule first (no number and 1e21 "
     "and more are told to the NumberSink)"},
    {"viewer/Switchtools.cpp", "ShortestText", 1,
     "ShortestText: plain digits of a value it has checked against the rule first (no number and 1e21 and "
     "more are told to the NumberSink)"},
    {"launcher/Fmainsettings.cpp", "Number", 1,
     "the text of an edit box on the settings page, read back by the rule's reader; no file"},
    {"editor/Fgeometry.cpp", "TFEditor::Button22Click", 1, "a window title; no file"},
};

using source_scan::Arguments;
using source_scan::WordChar;

// Where a number is formatted outside the rule's formatters: (offset, what). Calls are looked for
// in `skeleton` (comments and literals blanked), their arguments read from `code` (literals kept);
// both have the same offsets. Each anchor is found as plain text and only its surroundings are
// matched further, so the whole tree is read in a moment.
// `scopeOf` tells the definition (a function) that holds an offset, -1 at file or class level: a
// name declared floating counts within its own function, or everywhere when declared outside any.
std::vector<std::pair<size_t, std::string>> Findings(const std::string& code, const std::string& skeleton,
                                                     const std::function<int(size_t)>& scopeOf) {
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
  // Each printf's format: which argument it is.
  static const std::pair<const char*, size_t> printfs[] = {
      {"printf", 0},  {"sprintf", 1},  {"snprintf", 2},  {"fprintf", 1},  {"vprintf", 0},
      {"vsprintf", 1}, {"vsnprintf", 2}, {"vfprintf", 1}, {"asprintf", 1}, {"vasprintf", 1},
      {"wprintf", 0},  {"swprintf", 2},  {"fwprintf", 1},  {"vswprintf", 2}, {"dprintf", 1}};
  // The C library's own conversions of a floating value.
  for (const char* name : {"strfromd", "strfromf", "strfroml", "gcvt", "ecvt", "fcvt", "qfcvt", "qecvt", "qgcvt"})
    each(name, true, [name](size_t, size_t) { return std::string("the C library's ") + name; });
  static const std::regex literalFormat(R"re(^((u8|L|u|U)?"[^"]*"\s*)+$)re");
  for (const auto& [name, formatAt] : printfs)
    each(name, true, [&, formatAt = formatAt](size_t, size_t open) {
      const std::string args = Arguments(code, open);
      if (std::regex_search(args, floating)) return std::string("a printf-style floating conversion");
      // Split where the literals are blank, so a comma in the format parts nothing.
      const auto list = source_scan::SplitArguments(Arguments(skeleton, open));
      if (list.size() > formatAt + 1 && !std::regex_search(list[formatAt], literalFormat))
        return std::string("a printf format in a variable");
      return std::string();
    });

  static const std::regex letter(R"('[fFeEgG]')");
  // A member call: `.name(` or `->name(`.
  auto member = [&](size_t at) {
    return at > 0 &&
           (skeleton[at - 1] == '.' || (at > 1 && skeleton[at - 1] == '>' && skeleton[at - 2] == '-'));
  };
  // A format given as a literal: a letter, or a number (a base or a width).
  static const std::regex givenFormat(R"(^('[^']*'|\d+|)$)");
  for (const char* name : {"QString::number", "QByteArray::number", "setNum", "arg"})
    each(name, true, [&](size_t at, size_t open) {
      if (std::string_view(name).find("::") == std::string_view::npos && !member(at)) return std::string();
      const std::string args = Arguments(code, open);
      if (std::regex_search(args, letter)) return std::string(name) + " with a format letter";
      // The format's place: number(x, format), setNum(x, format), arg(x, width, format).
      const auto list = source_scan::SplitArguments(args);
      const size_t formatAt = std::string_view(name) == "arg" ? 2 : 1;
      if (list.size() > formatAt && !std::regex_search(list[formatAt], givenFormat))
        return std::string(name) + " with its format in a variable";
      return std::string();
    });
  // A localised argument ("%L1"): the locale's digits and separators.
  static const std::regex localised(R"(%L\d)");
  for (size_t at = code.find("%L"); at != std::string::npos; at = code.find("%L", at + 1))
    if (skeleton[at] == ' ' && at + 2 < code.size() && std::isdigit(static_cast<unsigned char>(code[at + 2])))
      found.emplace_back(at, "a localised argument (%L)");
  // A QVariant's text of a number: QVariant(x).toString(), QVariant::fromValue(x).toString(), or a
  // QVariant variable's toString.
  static const std::regex variantText(R"(^QVariant\s*(::\s*fromValue\s*(<[^>]*>)?\s*)?\()");
  each("QVariant", false, [&](size_t at, size_t) {
    std::smatch m;
    const std::string near = skeleton.substr(at, 80);
    if (!std::regex_search(near, m, variantText)) return std::string();
    const size_t open = at + size_t(m.length(0)) - 1;
    size_t after = open + Arguments(skeleton, open).size() + 2;
    while (after < skeleton.size() && std::isspace(static_cast<unsigned char>(skeleton[after]))) ++after;
    if (skeleton.compare(after, 1, ".") != 0) return std::string();
    size_t word = after + 1;
    while (word < skeleton.size() && std::isspace(static_cast<unsigned char>(skeleton[word]))) ++word;
    return skeleton.compare(word, 8, "toString") == 0 || skeleton.compare(word, 11, "toByteArray") == 0
               ? std::string("a QVariant's text")
               : std::string();
  });
  // A stream given a locale: its numbers take the locale's separators.
  each("imbue", true, [&](size_t at, size_t) { return member(at) ? std::string("a stream imbued with a locale") : std::string(); });
  each("std::locale::global", true, [](size_t, size_t) { return std::string("the global locale set"); });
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

  // A floating value streamed: a name the source declares double or float (a variable, a member,
  // a parameter), or a cast to one. QTextStream and std::ostream alike print such a value their own
  // way.
  std::map<std::string, std::set<int>> floatingNames;
  {
    static const std::regex declared(R"(^\s+(?:const\s+)?[&*]?\s*([A-Za-z_]\w*)\s*(?=[=;,){\[]|$))");
    for (const char* type : {"double", "float", "qreal"})
      each(type, false, [&](size_t, size_t after) {
        std::smatch m;
        const std::string near = skeleton.substr(after, 80);
        if (std::regex_search(near, m, declared)) floatingNames[m[1].str()].insert(scopeOf(after));
        return std::string();
      });
  }
  // Whether an operand (what follows "<<" or a JSON value) is plainly floating.
  static const std::regex castToFloating(
      R"(^\s*(static_cast\s*<\s*(double|float|qreal|long double)\s*>|double|float|qreal)\s*\()");
  static const std::regex floatingLiteral(R"(^\s*[-+]?(\d+\.\d*|\.\d+)([eE][-+]?\d+)?[fFlL]?\b)");
  auto floatingOperand = [&](size_t from) {
    size_t first = from;
    while (first < skeleton.size() && std::isspace(static_cast<unsigned char>(skeleton[first]))) ++first;
    if (first >= skeleton.size()) return false;
    const char c = skeleton[first];
    if (!WordChar(c) && c != '.' && c != '-' && c != '+') return false;
    const std::string near = skeleton.substr(from, 80);
    if (std::regex_search(near, castToFloating) || std::regex_search(code.substr(from, 40), floatingLiteral))
      return true;
    // A name, or a member reached through one ("p.x", "q->v"): the last name counts.
    size_t b = first, e = first;
    for (;;) {
      while (e < skeleton.size() && WordChar(skeleton[e])) ++e;
      if (e == b) return false;
      if (skeleton.compare(e, 1, ".") == 0 && e + 1 < skeleton.size() && WordChar(skeleton[e + 1])) {
        b = e = e + 1;
        continue;
      }
      if (skeleton.compare(e, 2, "->") == 0 && e + 2 < skeleton.size() && WordChar(skeleton[e + 2])) {
        b = e = e + 2;
        continue;
      }
      break;
    }
    const auto scopes = floatingNames.find(skeleton.substr(b, e - b));
    if (scopes == floatingNames.end() || (!scopes->second.count(-1) && !scopes->second.count(scopeOf(b))))
      return false;
    while (e < skeleton.size() && std::isspace(static_cast<unsigned char>(skeleton[e]))) ++e;
    // The name itself, not a call or a member of it.
    return e >= skeleton.size() || std::string_view(";,)<}").find(skeleton[e]) != std::string_view::npos;
  };
  // A QVariant given a floating value, then asked for its text.
  if (skeleton.find("QVariant") != std::string::npos) {
    static const std::regex variantName(R"(\bQVariant\s+([A-Za-z_]\w*)\s*[=({])");
    for (std::sregex_iterator it(skeleton.begin(), skeleton.end(), variantName), end; it != end; ++it) {
      if (!floatingOperand(size_t(it->position(0) + it->length(0)))) continue;
      const std::regex use("\\b" + (*it)[1].str() + R"(\s*\.\s*(toString|toByteArray)\s*\()");
      std::smatch m;
      const std::string rest = skeleton.substr(size_t(it->position(0)));
      if (std::regex_search(rest, m, use))
        found.emplace_back(size_t(it->position(0)) + size_t(m.position(0)), "a QVariant's text");
    }
  }
  each("<<", false, [&](size_t at, size_t) {
    if (at + 2 < skeleton.size() && skeleton[at + 2] == '<') return std::string();
    if (at > 0 && skeleton[at - 1] == '<') return std::string();
    return floatingOperand(at + 2) && !std::regex_search(code.substr(at, 40), streamed)
               ? std::string("a floating value streamed")
               : std::string();
  });
  // A number put into JSON: Qt writes it in its own form (and a value that is no number as null).
  if (skeleton.find("QJson") != std::string::npos) {
    static const std::regex jsonValue(R"(\bQJson(Value|Object|Array|Document)\b)");
    if (std::regex_search(skeleton, jsonValue)) {
      static const std::regex into(R"((\bQJsonValue\s*[({]|\.\s*(insert|append|push_back|prepend)\s*\(|\]\s*=(?!=)|\{\s*"[^"]*"\s*,))");
      for (std::sregex_iterator it(code.begin(), code.end(), into), end; it != end; ++it) {
        size_t from = size_t(it->position(0) + it->length(0));
        // insert(key, value): the value after the key.
        if (it->str().find("insert") != std::string::npos) {
          const auto args = source_scan::SplitArguments(Arguments(skeleton, from - 1));
          if (args.size() < 2) continue;
          from = skeleton.find(',', from) + 1;
        }
        if (floatingOperand(from)) found.emplace_back(size_t(it->position(0)), "a floating value put into JSON");
      }
    }
  }

  static const std::regex plainlyFloating(R"(\bdouble\b|\bfloat\b|\b\d+\.\d*|\.\d+\b)");
  static const std::regex wholeFirst(
      R"(^\s*((int|int8_t|int16_t|int32_t|int64_t|uint8_t|uint16_t|uint32_t|uint64_t|long|unsigned|size_t|std::l?lround|std::l?lrint)\s*\(|static_cast<\s*(?!double\b|float\b|long double\b)[\w: ]+>\s*\())");
  each("to_string", true, [&](size_t, size_t open) {
    const std::string args = Arguments(code, open);
    if (std::regex_search(args, wholeFirst) ||
        (!std::regex_search(args, plainlyFloating) && !floatingOperand(open + 1)))
      return std::string();
    return std::string("std::to_string of a floating value");
  });
  // Qt's own digits of a floating value, with no format letter given ("QString::number(v)",
  // "arg(v)"): six significant digits, not the rule's patterns.
  std::set<size_t> told;
  for (const auto& f : found) told.insert(f.first);
  for (const char* name : {"QString::number", "QByteArray::number", "setNum", "arg"})
    each(name, true, [&](size_t at, size_t open) {
      if (told.count(at)) return std::string();
      if (std::string_view(name).find("::") == std::string_view::npos && !member(at)) return std::string();
      return floatingOperand(open + 1) ? std::string(name) + " of a floating value" : std::string();
    });
  return found;
}

// The findings of a source read with its aliases, usings and macros resolved, at the source's own
// offsets.
std::vector<std::pair<size_t, std::string>> Findings(const source_scan::Source& source,
                                                     const source_scan::Resolved& resolved) {
  const std::vector<source_scan::Function>& functions = source.Functions();
  auto scopeOf = [&](size_t at) {
    const size_t original = resolved.Original(at);
    auto it = std::upper_bound(functions.begin(), functions.end(), original,
                               [](size_t x, const source_scan::Function& f) { return x < f.begin; });
    if (it == functions.begin()) return -1;
    --it;
    return original < it->end ? int(it - functions.begin()) : -1;
  };
  auto found = Findings(resolved.CodeWithLiterals(), resolved.Code(), scopeOf);
  for (auto& f : found) f.first = resolved.Original(f.first);
  return found;
}

std::vector<std::pair<size_t, std::string>> Findings(const std::string& text) {
  const source_scan::Source source(text);
  return Findings(source, source_scan::Resolved(source, source_scan::DeclarationsOf(source)));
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
      // A locale's digits, a format the check cannot read, and values no format letter shows.
      {"s = QString(\"%L1 km\").arg(length);", 1},
      {"s = QVariant(x).toString();", 1},
      {"s = QVariant::fromValue(x).toString();", 1},
      {"double x = 1.5; QVariant v = x; s = v.toString();", 1},
      {"QVariant own = o->property(\"caption\"); s = own.toString();", 0},
      {"s = QString::number(v, format, 3);", 1},
      {"s = QString(\"%1\").arg(v, 0, letter, 2);", 1},
      {"n.setNum(x, fmt);", 1},
      {"s = QString::number(n, 16);", 0},
      {"std::snprintf(buf, sizeof buf, format, v);", 1},
      {"strfromd(buf, sizeof buf, \"%.3f\", v);", 1},
      {"char* s = gcvt(v, 6, buf);", 1},
      {"std::swprintf(buf, 32, L\"%f\", v);", 1},
      {"std::snprintf(buf, sizeof buf, \"%d,%08X\\r\\n\", n, crc);", 0},
      {"out.imbue(std::locale(\"pl_PL.UTF-8\"));", 1},
      {"stream->imbue(locale);", 1},
      {"std::locale::global(std::locale(\"\"));", 1},
      {"void Put(QTextStream& out, double v) { out << v; }", 1},
      {"struct P { double x; }; void Put(std::ostream& out, const P& p) { out << p.x << ';'; }", 1},
      {"out << static_cast<double>(n);", 1},
      {"double v = 2; QTextStream(&s) << \"v=\" << v;", 1},
      {"int n = 2; out << n << std::string(\"x\");", 0},
      {"double v = 1; out << Format(v);", 0},
      {"unsigned bits = 1u << shift;", 0},
      {"double v = 2.5; QJsonObject o; o[\"v\"] = v;", 1},
      {"double v = 2.5; QJsonObject o; o.insert(\"v\", v);", 1},
      {"QJsonArray a; a.append(1.5);", 1},
      {"auto j = QJsonValue(0.25);", 1},
      {"QJsonObject o; o.insert(\"name\", QString(\"a\"));", 0},
      {"double v = 1; s = QString::number(v);", 1},
      {"double v = 1; s = QString(\"%1 m\").arg(v);", 1},
      {"double v = 1; t = std::to_string(v);", 1},
      {"void A(double value) { Keep(value); }\nvoid B(int64_t value) { t = std::to_string(value); }", 0},
      {"struct S { double w; };\nvoid B(const S& s) { t = std::to_string(s.w); }", 1},
      {"int n = 1; s = QString::number(n); t = std::to_string(n); u = QString(\"%1\").arg(n);", 0},
      // Through a macro or a using.
      {"#define FMT(v) std::format(\"{}\", v)\nvoid F() { s = FMT(x); }", 2},
      {"using std::to_chars;\nvoid F() { to_chars(b, e, v); }", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Findings(c.code).size(), c.found) << c.code;
}

TEST(NumberRule, WritersFormatNumbersOnlyThroughTheRule) {
  std::vector<source_scan::Use> uses;
  size_t scanned = 0;
  for (const source_scan::SourceFile& f : source_scan::ProgramSources()) {
    ++scanned;
    if (f.name == kRuleItself) continue;
    const source_scan::Source& source = f.source;
    for (const auto& [at, what] : Findings(source, source_scan::ResolvedSource(f))) {
      const source_scan::Statement* s = source.StatementAt(at);
      uses.push_back({f.name, source.FunctionAt(at), s ? s->begin : at, source.LineOf(at), what,
                      s ? source.Flat(*s, true) : std::string()});
    }
  }
  EXPECT_GT(scanned, 300u);
  const std::vector<std::string> faults = source_scan::Unallowed(uses, kNumberAllowances);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all =
        "Numbers formatted outside platform/Numbers (use its formatters, or list the function with its count "
        "and reason in tests/common/test_numberrule.cpp):\n";
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

}  // namespace number_check
