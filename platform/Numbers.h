#pragma once
// Locale-free number text. The decimal point is always '.', whatever the user's locale.
#include <string>
#include <string_view>

namespace plat {

// Formats `value` by a pattern of the original's kind: "0.###", "0.#", "0.000", "0", "0.00 "
// (literal text before and after the digits is kept, so a trailing blank stays). '0' places are
// always written, '#' places only when not zero; the value is rounded half away from zero at the
// last place. A result that rounds to zero carries no sign.
// No formatter prints a non-finite number: NaN, an infinity and (here) a value of kLargestFormatted
// or more give no text at all and are reported to the NumberSink open on the thread, which the
// writer asks whether its entry or file is whole.
std::string FormatFloat(std::string_view pattern, double value);
// The same text appended to `out`, for writers that build long texts.
void AppendFloat(std::string& out, std::string_view pattern, double value);

// A pattern read once, for the writers that format millions of numbers by a few patterns: kept as
// a constant (`static constexpr FloatPattern kMetres{"0.#### "}`), it gives the same text as its
// pattern read at every call. Its parts: literal text before and after the digits, the '0'
// places before the point (always written) and the places after it ('0' forced, '#' when not
// zero). The pattern's text must outlive it (a literal does).
struct FloatPattern {
  constexpr explicit FloatPattern(std::string_view pattern) {
    // The digit section runs from the first '0', '#' or '.' to the last '0' or '#'.
    constexpr size_t kNone = std::string_view::npos;
    size_t first = kNone, last = kNone;
    for (size_t i = 0; i < pattern.size(); ++i) {
      const char c = pattern[i];
      if (first == kNone && (c == '0' || c == '#' || c == '.')) first = i;
      if (c == '0' || c == '#') last = i;
    }
    if (first == kNone || last == kNone || last < first) first = last = kNone;
    digits = first != kNone;
    prefix = first == kNone ? pattern : pattern.substr(0, first);
    suffix = last == kNone ? std::string_view() : pattern.substr(last + 1);
    const std::string_view body = first == kNone ? std::string_view() : pattern.substr(first, last - first + 1);
    const size_t dot = body.find('.');
    for (char c : body.substr(0, dot))
      if (c == '0') ++intMin;
    if (dot != kNone) {
      for (char c : body.substr(dot + 1)) {
        // A '0' after a '#' in the fraction still forces every place up to it.
        if (c == '0') fracMin = ++fracMax;
        if (c == '#') ++fracMax;
      }
    }
  }
  std::string_view prefix, suffix;
  int intMin = 0, fracMin = 0, fracMax = 0;
  bool digits = false;  // the pattern has a digit section at all
};
void AppendFloat(std::string& out, const FloatPattern& pattern, double value);
inline constexpr double kLargestFormatted = 1e21;
// The same text worked out from the value's 15 significant decimal digits in every case, which
// AppendFloat takes only where its shorter way could differ (kept apart for the tests that
// compare the two).
void AppendFloatByDigits(std::string& out, std::string_view pattern, double value);

// The numbers the formatters refused while it is open, on its own thread. A writer of a file opens
// one around its writing; the innermost one open takes the reports. Entries: Mark() before one,
// EntrySpoiled() after it tells whether any of its numbers was refused, so the writer leaves the
// entry out and counts it, or (where entries cannot be left out) refuses the whole file.
class NumberSink {
 public:
  NumberSink();
  ~NumberSink();
  NumberSink(const NumberSink&) = delete;
  NumberSink& operator=(const NumberSink&) = delete;
  int Refused() const { return refused_; }
  void Mark() { mark_ = refused_; }
  bool EntrySpoiled() const { return refused_ != mark_; }
  // The formatters' report; with no sink open the value is dropped all the same.
  static void Report();

 private:
  NumberSink* outer_;
  int refused_ = 0;
  int mark_ = 0;
};

// Writers of files: a number is written only when it is finite and no larger than
// kLargestWritten. Past that it is damage (a position of 1e308 m, an angle of 1e30 degrees) whose
// text would be "NAN" or hundreds of digits that no reader takes; the writer skips the entry that
// holds it and counts it in its message.
inline constexpr double kLargestWritten = 1e15;
bool IsWritableNumber(double value);
// AppendFloat for writers: false, and nothing appended, when the value is not writable.
bool AppendWritable(std::string& out, std::string_view pattern, double value);
// One entry of a writer: its numbers appended through Add; one that is not writable spoils the
// entry (Ok() false), which the writer then leaves out and counts.
class WrittenEntry {
 public:
  WrittenEntry& Add(std::string_view pattern, double value) {
    ok_ = AppendWritable(text, pattern, value) && ok_;
    return *this;
  }
  WrittenEntry& Text(std::string_view t) {
    text += t;
    return *this;
  }
  bool Ok() const { return ok_; }
  std::string text;

 private:
  bool ok_ = true;
};

// The writer's note on what it left out: "Pominięto <count> <what>: liczby nieokreślone lub zbyt
// duże" (Windows-1250).
std::string SkippedNumbersText(int count, std::string_view what);

// The general form: up to 15 significant digits, no trailing zeros, plain notation for
// 1e-4 <= |value| < 1e15, otherwise "1.5E-7" / "1E20". NaN and infinities give no text (reported
// to the NumberSink as above).
std::string FloatToStr(double value);

// Strict reading: the whole text must be an optional sign, digits with at most one '.', and an
// optional exponent ('e'/'E', optional sign, digits). At least one mantissa digit. Nothing else,
// no blanks, no ','. Returns false (and leaves `out` alone) otherwise.
bool StrictToDouble(std::string_view text, double& out);
// The same rule for whole numbers (optional sign, digits), range of a 64-bit integer.
bool StrictToInt(std::string_view text, long long& out);

}  // namespace plat
