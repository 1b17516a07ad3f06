#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symfile.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "support/TestSupport.h"

namespace {

// A buffer over a text, ready to read from its start.
struct Reader {
  explicit Reader(std::string_view text) : buffer(nullptr, text) {
    buffer.StartReading();
    pos = buffer.TextBegin();
  }
  std::string Token() {
    std::string t;
    buffer.NextToken(pos, t);
    return t;
  }
  std::vector<std::string> AllTokens() {
    std::vector<std::string> all;
    for (std::string t = Token(); !t.empty(); t = Token()) all.push_back(t);
    return all;
  }
  SymBuffer buffer;
  SymPos pos;
};

using Tokens = std::vector<std::string>;

TEST(SymBuffer, Tokens) {
  struct Case {
    const char* text;
    Tokens tokens;
  };
  const Case cases[] = {
      {"node\r\n  1.5;2", {"node", "1.5", "2"}},
      {"abc//x", {"abc", "//x"}},
      {"a//b", {"a", "//b"}},
      {"////x", {"//", "//x"}},
      {"/*x */", {"/*x", "*/"}},
      {"a/*b c/d", {"a", "/*b", "c/d"}},
      {"  ;;\t\r\n", {}},
      {"", {}},
      {"ąć Łódż"_cp.data(),
       {std::string("ąć"_cp), std::string("Łódż"_cp)}},  // Windows-1250 letters are token bytes
  };
  for (const Case& c : cases) EXPECT_EQ(Reader(c.text).AllTokens(), c.tokens) << c.text;
}

// Tokens cut by a plain reading of the rules, byte by byte: separators are the bytes up to ' '
// and ';'; a token ends at a separator or where "//" or "/*" begins inside it.
Tokens TokensByBytes(std::string_view t) {
  auto separator = [](char c) { return static_cast<unsigned char>(c) <= 32 || c == ';'; };
  auto comment = [&t](size_t at) { return at + 1 < t.size() && t[at] == '/' && (t[at + 1] == '/' || t[at + 1] == '*'); };
  Tokens out;
  for (size_t i = 0;;) {
    while (i < t.size() && separator(t[i])) ++i;
    if (i >= t.size()) return out;
    size_t p = comment(i) ? i + 2 : i + 1;
    while (p < t.size() && !separator(t[p]) && !comment(p)) ++p;
    out.emplace_back(t.substr(i, p - i));
    i = p;
  }
}

// The tokeniser finds a token's end many bytes at a time where enough of the text is left, and
// byte by byte near its end: every byte that ends or continues a token, at every distance from
// the end of the text and from where the last block begins, cuts the tokens as the rules do.
TEST(SymBuffer, TokensAtEveryDistanceFromTheEnd) {
  const char bytes[] = {'a', 'Z', '0', '.', '/', '*', ';', ' ', '\t', '\r', '\n', '\0', '!', '\x7F',
                        '\x80', '\xA5', '\xB9', '\xFF', ' ' + 1, ' ' - 1};
  std::vector<std::string> texts;
  // A long token whose end, or a '/' inside it, stands at every place.
  for (size_t length = 1; length <= 40; ++length)
    for (const char* tail : {"", " ", ";", "/", "//", "/*", "/x", "\n", "\t", "\xA5"}) {
      texts.push_back(std::string(length, 'w') + tail);
      texts.push_back(std::string(length, 'w') + tail + "vv");
      texts.push_back(" " + std::string(length, 'w') + tail + std::string(17, 'u'));
    }
  // Short random texts of those bytes (a fixed sequence, the same every run).
  for (std::string& t : testing_support::RandomTexts(std::string_view(bytes, std::size(bytes)), 3000, 48, 12345u))
    texts.push_back(std::move(t));
  for (const std::string& text : texts) {
    const Tokens expected = TokensByBytes(text);
    Reader copies(text), views(text);
    EXPECT_EQ(copies.AllTokens(), expected) << testing::PrintToString(text);
    Tokens viewed;
    std::string_view token;
    while (views.buffer.NextTokenView(views.pos, token) > 0) {
      viewed.emplace_back(token);
      EXPECT_EQ(SymBuffer::PlainTokenEnd(token.data(), views.buffer.TextEnd()), token.data() + token.size());
    }
    EXPECT_EQ(viewed, expected) << testing::PrintToString(text);
    EXPECT_EQ(views.pos, views.buffer.TextEnd());
    EXPECT_EQ(views.buffer.line, 1 + std::count(text.begin(), text.end(), '\n'));
  }
}

TEST(SymBuffer, LineCounting) {
  struct Case {
    const char* text;
    int line;
  };
  for (const Case& c : {Case{"a\nb\nc", 3}, Case{"a\r\nb\r\nc", 3}, Case{"a\n\nb\nc", 4}, Case{"a\rb", 1}}) {
    Reader r(c.text);
    r.AllTokens();
    EXPECT_EQ(r.buffer.line, c.line) << c.text;
  }
  Reader r("node\r\n  1.5;2");
  r.AllTokens();
  EXPECT_EQ(r.buffer.line, 2);

  // A look-ahead that is taken back counts its line feeds once.
  const char* text = "a\n// c1\n// c2\nendx\nb\n";
  Reader plain(text), peeking(text);
  plain.AllTokens();
  peeking.Token();
  EXPECT_TRUE(peeking.buffer.PeekEnd(peeking.pos));
  EXPECT_TRUE(peeking.buffer.PeekEnd(peeking.pos));
  EXPECT_EQ(peeking.Token(), "endx");
  peeking.AllTokens();
  EXPECT_EQ(plain.buffer.line, 6);
  EXPECT_EQ(peeking.buffer.line, plain.buffer.line);
}

TEST(SymBuffer, LineStartFollowsCountedLineFeeds) {
  Reader r("ab\n  cd");
  r.Token();
  r.Token();
  EXPECT_EQ(r.buffer.LineStart(), r.buffer.TextBegin() + 3);
  EXPECT_EQ(r.buffer.TokenStart(), r.buffer.TextBegin() + 5);
}

TEST(SymBuffer, PeekEndConsumesCommentLinesOnly) {
  Reader r("1 2 // note\n//x y\n endline next");
  r.Token();
  r.Token();
  EXPECT_TRUE(r.buffer.PeekEnd(r.pos));
  EXPECT_EQ(r.Token(), "endline");
  EXPECT_FALSE(r.buffer.PeekEnd(r.pos));
  EXPECT_EQ(r.Token(), "next");
  EXPECT_FALSE(r.buffer.PeekEnd(r.pos));  // end of text
  Reader e("End");
  EXPECT_FALSE(e.buffer.PeekEnd(e.pos));  // case-sensitive
}

TEST(SymBuffer, Numbers) {
  struct Case {
    const char* text;
    int code;
    double value;
  };
  const Case doubles[] = {
      {"undefined", 0, 0}, {"-1.5e2", 0, -150}, {"1,5", 'D', 0},
      {"12", 0, 12},       {"1.5x", 'D', 0},    {"", 'D', 0},
      {"// c\n 5", 0, 5},  {"+0.25", 0, 0.25},  {"// c\n// d\n 7 8", 0, 7},
  };
  for (const Case& c : doubles) {
    Reader r(c.text);
    double v = 99;
    EXPECT_EQ(r.buffer.ReadDouble(r.pos, v), c.code) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  Reader u("undefined");
  double v = 99;
  EXPECT_EQ(u.buffer.ReadDoubleP(u.pos, v), 'P');
  EXPECT_EQ(v, 0);
  Reader comment("// only a comment");
  v = 99;
  EXPECT_EQ(comment.buffer.ReadDouble(comment.pos, v), 'D');
  EXPECT_EQ(v, 99);  // the text ends after a comment line: left as it was
}

// `count` decimal tokens of a fixed sequence from `seed`: up to as many digits as `below` has
// less one, a point at any place or none, a sign on about half of them.
void AddRandomDecimals(std::vector<std::string>& tokens, int count, uint64_t below, uint64_t seed) {
  uint64_t s = seed;
  for (int i = 0; i < count; ++i) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    std::string t = std::to_string(s % below);
    t.resize(1 + (s >> 56) % t.size());
    const size_t point = (s >> 40) % (t.size() + 1);
    if (point < t.size()) t.insert(point, ".");
    if (s & 1) t.insert(0, "-");
    tokens.push_back(t);
  }
}
// Every decimal as scenery texts write them reads as the very double the general conversion
// gives (same bits), across the lengths where the short way and the general one meet.
TEST(SymBuffer, DecimalsReadExactly) {
  std::vector<std::string> tokens = {"5.",
                                     ".5",
                                     "-0",
                                     "-0.0",
                                     "+7",
                                     "000000000000001.5",
                                     ".",
                                     "-",
                                     "1.2.3",
                                     "1e5",
                                     "999999999999999",
                                     "9999999999999999",
                                     "0.000000000000001",
                                     "123456789.123456",
                                     "-.0625"};
  AddRandomDecimals(tokens, 200000, 10000000000000000ull, 0x9E3779B97F4A7C15ull);
  for (const std::string& t : tokens) {
    double expected = 99, got = 99;
    const bool ok = plat::StrictToDouble(t, expected);
    Reader r(t);
    EXPECT_EQ(r.buffer.ReadDouble(r.pos, got) == 0, ok) << t;
    if (ok) {
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << t << " " << got << " " << expected;
    }
  }
  // The same numbers within one text, each followed by more bytes (a separator, a comment, a
  // letter that makes the token no number, bytes above 0xF9), so that the reader looks past them.
  static const char* const kAfter[] = {" ", "\r\n", ";", "//c\r\n", "x ", "\xFA\xFF ", "/2 ", "\t"};
  std::string text;
  std::vector<std::pair<std::string, size_t>> parts;  // token as read, after-text index
  for (size_t i = 0; i < 20000; ++i) {
    const std::string& t = tokens[i % tokens.size()];
    const size_t k = (i * 7) % std::size(kAfter);
    text += t;
    text += kAfter[k];
    parts.emplace_back(t, k);
  }
  Reader all(text);
  for (const auto& [t, k] : parts) {
    // A token glued to letters or '/' is one other word ("5x", "5/2"): no number.
    const bool glued = k == 4 || k == 5 || k == 6;
    double expected = 99, got = 99;
    const bool ok = !glued && plat::StrictToDouble(t, expected);
    if (t.empty()) continue;
    ASSERT_EQ(all.buffer.ReadDouble(all.pos, got) == 0, ok) << t << " + " << kAfter[k];
    if (ok) {
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << t;
    }
  }
}

// Numbers are scanned several bytes at a time where the text leaves room: a number at every
// distance from the end of the text, and glued to the bytes next to the digits, reads as the
// general conversion reads it.
TEST(SymBuffer, NumbersAtEveryDistanceFromTheEnd) {
  static const char* const kNumbers[] = {"7",         "-12",        "1234567",      "12345678",
                                         "123456789", "-1234.5678", "12345678.25",  "0.123456789",
                                         ".12345678", "99999999.9", "1234567890123", "4038.565",
                                         "-3129.604", "1.23456789012345", "123.4567890123", ".123456789012345",
                                         "1234567.8", "-.1234567", "2.5", "-0.5", "+9.9", "12", "1.", "3.25"};
  static const char* const kGlued[] = {"", "/", ":", "\xB5", "\x3A\x30", "@", "\xF9"};
  for (const char* number : kNumbers) {
    for (const char* glued : kGlued) {
      const std::string token = std::string(number) + glued;
      double expected = 0;
      const bool ok = plat::StrictToDouble(token, expected);
      for (size_t pad = 0; pad < 20; ++pad) {
        // Room before the number for the wide reads; the number ends the text or is followed by
        // a few bytes.
        for (const char* after : {"", " ", " 1", " 12345678"}) {
          const std::string text = std::string(pad, ' ') + "0 " + token + after;
          Reader r(text);
          double first = 99, got = 99;
          ASSERT_EQ(r.buffer.ReadDouble(r.pos, first), 0);
          ASSERT_EQ(r.buffer.ReadDouble(r.pos, got) == 0, ok) << text;
          if (ok) {
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
          }
        }
      }
    }
  }
}

// A vertex is read whole where its eight numbers are plain decimals; a vertex that is not (a
// number in another form, a comment or a line end inside it, the text ending in it) reads as it
// does number by number, with the same position, line and token start.
TEST(SymBuffer, VertexReadWholeOrNumberByNumber) {
  static const char* const kTexts[] = {
      "1 2 3 0 1 0 0.5 0.5 end",
      "1 2 3\r\n0 1 0\r\n0.5 0.5\r\nend",
      "1 2 3 0 1 0 0.5 1e1 end",
      "1 2 3 0 1 0 0.5 0.5x end",
      "1 2 3 0 1 0 0.5 // a comment\r\n0.5 end",
      "1 2 3 0 1 0 0.5",
      "1 2 3 0 1 0 0.5 0.5",
      "1;2;3;0;1;0;0.5;0.5;end",
      "1 2 3 0 1 0 0.5 0.5/* c */ end",
      "134217728 2 3 0 1 0 0.5 0.5 end",
      "1 2 3 0.00001 1 -0.00009 0.5 0.5 end",
  };
  for (const char* text : kTexts) {
    Reader one(text), list(text);
    SymVertex v;
    SymVertices vertices;
    const int code = one.buffer.ReadVertex8(one.pos, v);
    ASSERT_EQ(list.buffer.ReadVertex8(list.pos, vertices), code) << text;
    EXPECT_EQ(one.pos, one.buffer.TextBegin() + (list.pos - list.buffer.TextBegin())) << text;
    EXPECT_EQ(one.buffer.line, list.buffer.line) << text;
    EXPECT_EQ(one.buffer.TokenStart() - one.buffer.TextBegin(),
              list.buffer.TokenStart() - list.buffer.TextBegin())
        << text;
    EXPECT_EQ(one.buffer.LineStart() - one.buffer.TextBegin(),
              list.buffer.LineStart() - list.buffer.TextBegin())
        << text;
    if (code == 0) {
      ASSERT_EQ(vertices.size(), 1u) << text;
      const SymVertex w = vertices[0];
      EXPECT_EQ(std::memcmp(&v, &w, sizeof v), 0) << text;
    }
  }
}

// Reads `text` as one vertex and as an entry of a vertex list and expects both alike: the result,
// the place after the vertex, the line count, the starts of the last token and of the line, the
// vertex, and the token after it. Answers the result; `inText`, whether the list kept the vertex as
// its place in the text.
int ExpectVertexReadAlike(const std::string& text, const std::string& label, bool* inText = nullptr) {
  Reader one(text), list(text);
  SymVertex v;
  SymVertices vertices;
  const int code = one.buffer.ReadVertex8(one.pos, v);
  EXPECT_EQ(list.buffer.ReadVertex8(list.pos, vertices), code) << label;
  EXPECT_EQ(one.pos - one.buffer.TextBegin(), list.pos - list.buffer.TextBegin()) << label;
  EXPECT_EQ(one.buffer.line, list.buffer.line) << label;
  EXPECT_EQ(one.buffer.TokenStart() - one.buffer.TextBegin(), list.buffer.TokenStart() - list.buffer.TextBegin())
      << label;
  EXPECT_EQ(one.buffer.LineStart() - one.buffer.TextBegin(), list.buffer.LineStart() - list.buffer.TextBegin())
      << label;
  if (code != 0) return code;
  EXPECT_EQ(vertices.size(), 1u) << label;
  if (vertices.size() != 1) return -1;
  const SymVertex w = vertices[0];
  EXPECT_EQ(std::memcmp(&v, &w, sizeof v), 0) << label;
  // The next token is the one after the vertex either way.
  EXPECT_EQ(one.Token(), list.Token()) << label;
  if (inText) *inText = vertices.InText();
  return 0;
}

// A vertex with text enough after it is read from masks of its line's bytes: it reads as the
// numbers read one by one, with the same position, line, token start and line start after it,
// for every form the masks take and every form they leave to the number-by-number reading.
TEST(SymBuffer, VertexLinesReadAsNumberByNumber) {
  static const char* const kVertices[] = {
      "1 2 3 0 1 0 0.5 0.5",
      "\r\n\r\n-9235 246.83 5444.5 -0.081 0.939 0.185 30.8872 38.8052",
      "1 2 3\r\n0 1 0\r\n0.5 0.5",
      "1\t2\t3\t0\t1\t0\t0.5\t0.5",
      "1;2;3;0;1;0;0.5;0.5",
      "+3 -0 -0.0 0.00009 -0.00001 0.0001 5. -.5",
      "0 0 0 -0.000099999 0.00010 -0.0001 0 0",
      "12345678 -1234567.8 1.2345678 0.12345678 99999999 .9999999 -9999999. 0",
      "123456.789 -1234567.891 0.000000000000001 0.000000000000009 1 0 0 0",
      "134217727 13421.7727 0.134217727 -134217727 1 1 1 1",
      "134217728 0 0 0 1 0 0 0",
      "1 2 3 0.00000001342177 1 0 0 0",
      "123456789012345 0 0 0 1 0 0 0",
      "1234567890123456 0 0 0 1 0 0 0",
      "-1234567.1234567 -1234567.1234567 -1234567.1234567 0.123 0.456 0.789 1 1",
      "1 2 3 0 1 0 0.5 1e1",
      "1 2 3 0 1 0 0.5 0.5x",
      "1.2.3 0 0 0 1 0 0 0",
      "- 1 2 3 4 5 6 7 8",
      ". 1 2 3 4 5 6 7 8",
      "+-1 2 3 4 5 6 7 8",
      "1..2 0 0 0 1 0 0 0",
      "1 2 3 0 1 0 .5. 0",
      "1 2 3 0 1 0 0.5.0 0",
      "-. 1 2 3 4 5 6 7",
      "1 2 3 0 1 0 0.5 +",
      "1-2 0 0 0 1 0 0 0",
      "1 2 3 0 1 0 5.- 0",
      "--1 2 3 4 5 6 7 8",
      "123456789 1 2 3 4 5 6 7",
      "1 2 3 0 1 0 0 987654321",
      "1234.56789 1 2 3 4 5 6 7",
      "12345.6789 1 2 3 4 5 6 7",
      "1234.5678 -1.2345678 12345678. -.12345678 1 0 0 0",
      "0.000000001 1 2 3 4 5 6 7",
      "1 2 3 0 1 0 0.5 0.5//c",
      "1 2 3 0 1 0 0.5 // a comment\r\n0.5",
      "1 2 3 0 1 0 0.5/* c */ 0.5",
      "1 2 3 0 1 0 0.5",
  };
  const std::string rest = " end\r\n// " + std::string(100, 'x') + "\r\n";
  for (const char* vertex : kVertices) ExpectVertexReadAlike(std::string(vertex) + rest, vertex);
  // Lines of eight numbers of at most eight digits each stay places in the text; every other
  // vertex is read into its numbers' codes.
  static const std::pair<const char*, bool> kPlaces[] = {
      {"1 2 3 0 1 0 0.5 0.5", true},
      {"\r\n\r\n-9235 246.83 5444.5 -0.081 0.939 0.185 30.8872 38.8052", true},
      {"1;2;3;0;1;0;0.5;0.5", true},
      {"+3 -0 -0.0 0.00009 -0.00001 0.0001 5. -.5", true},
      {"1234.5678 -1.2345678 12345678. -.12345678 1 0 0 0", true},
      {"123456789 1 2 3 4 5 6 7", false},
      {"12345.6789 1 2 3 4 5 6 7", false},
      {"1 2 3 0 1 0 0.5 0.5//c", false},
      {"1 2 3 0 1 0 0.5 1e1", false},
      {"-1234567.1234567 -1234567.1234567 -1234567.1234567 0.123 0.456 0.789 1 1", false},
  };
  for (const auto& [vertex, place] : kPlaces) {
    Reader list(std::string(vertex) + rest);
    SymVertices vertices;
    ASSERT_EQ(list.buffer.ReadVertex8(list.pos, vertices), 0) << vertex;
    EXPECT_EQ(vertices.InText(), place) << vertex;
  }
}

// Vertex lines whose numbers stand apart in odd ways (tabs, ';', line ends inside, control bytes,
// runs of blanks, a sign or a point alone, seven or nine numbers) read as the number-by-number
// reader reads them: the same codes, the same place after the vertex, the same line count and the
// same start of the last token, whether the line is kept as a place in the text or not.
TEST(SymBuffer, VertexLinesWithOddSeparatorsReadAsNumberByNumber) {
  static const char* const kNumbers[] = {"0",     "1",        "-1",     "+2.5",     "-.5",       "5.",
                                         ".25",   "12345678", "-1234567.8", "0.00009", "-0",   "99999999",
                                         "123456789", "1.2.3", "-",     ".",        "+",         "1e1",
                                         "7-",    "1..2",     "-+1",    "0.5x"};
  static const char* const kSeparators[] = {" ",  "\t", ";",  "\r\n", "\n", "\r",     "   ",  " ; ",
                                            "\t;\t", "\x01", "\x1f", " \r\n\t ", ";;", "\r\n\r\n", "                "};
  const std::string rest = " end\r\n// " + std::string(100, 'x') + "\r\n";
  std::mt19937 random(20261217);
  auto pick = [&](auto& table) { return std::string(table[random() % std::size(table)]); };
  int places = 0, compared = 0;
  for (int n = 0; n < 6000; ++n) {
    // Mostly good numbers, so that many lines are whole vertices.
    const int count = n % 10 == 0 ? 7 : n % 10 == 1 ? 9 : 8;
    std::string vertex = random() % 3 == 0 ? pick(kSeparators) : std::string();
    for (int k = 0; k < count; ++k) {
      if (k) vertex += random() % 2 ? pick(kSeparators) : std::string(" ");
      vertex += random() % 8 == 0 ? pick(kNumbers) : std::string(kNumbers[random() % 13]);
    }
    bool inText = false;
    if (ExpectVertexReadAlike(vertex + rest, vertex, &inText) != 0) continue;
    places += inText;
    ++compared;
  }
  // Both ways of reading were met many times.
  EXPECT_GT(places, 500);
  EXPECT_GT(compared - places, 500);
}

// A buffer of a class of its own reads every number the general way (token by token).
struct GeneralBuffer : SymBuffer {
  explicit GeneralBuffer(std::string_view text) : SymBuffer(nullptr, text) { StartReading(); }
};

using testing_support::SameBits;

// The word, the byte and the integer a plain buffer reads from `text` are what `other`, holding
// the same text, reads: the same result and the same value.
void ExpectWholeNumbersAlike(const std::string& text, SymBuffer& other) {
  auto alike = [&](auto first, auto read) {
    Reader plain(text);
    SymPos at = other.TextBegin();
    decltype(first) a = first, b = static_cast<decltype(first)>(first + 1);
    EXPECT_EQ(read(plain.buffer, plain.pos, a), read(other, at, b)) << text;
    EXPECT_EQ(a, b) << text;
  };
  alike(int16_t{1}, [](SymBuffer& b, SymPos& p, int16_t& v) { return b.ReadWord(p, v); });
  alike(uint8_t{1}, [](SymBuffer& b, SymPos& p, uint8_t& v) { return b.ReadByte(p, v); });
  alike(int32_t{1}, [](SymBuffer& b, SymPos& p, int32_t& v) { return b.ReadInt(p, v); });
}

// A point is read at once where its three numbers are short decimals (at most 13 decimals, digits
// below 2^27); any other point (a number in another form or too long for the short code, a
// comment or a line end inside it, the text ending in it) is read number by number from its start
// again. Either way the numbers, their codes, the position, the line, the line start and the token
// start are those the general reader gives, and a lone number read the same way is too.
TEST(SymBuffer, PointReadWholeOrNumberByNumber) {
  static const char* const kTexts[] = {
      "1 2 3 end",
      "-827.37 182.323 1319.95\r\n0 0 0",
      "4038.565 56.774 -3129.604 0",
      "1\r\n2\r\n3\r\nend",
      "1 2 // a comment\r\n3 end",
      "1 2 3// a comment\r\n",
      "1 2 3/* c */ end",
      "1 2 3/2 end",
      "1;2;3;end",
      " \t\n\n 1 2 3",
      "1 2",
      "1 2 ",
      "1 2 x",
      "1 2 3x",
      "1 2 3e0",
      "1e1 2 3",
      "undefined 2 3",
      "1 undefined 3",
      "+1 -0 -0.0",
      ".5 5. -.5",
      "- 1 2",
      ". 1 2",
      "1 2 0.0000000000001",       // 13 decimals: the short code
      "1 2 0.00000000000001",      // 14 decimals: a code of another form
      "1 2 -0.000000000000003",    // 15 decimals and negative: a slot
      "1 2 0.000000000000003",     // 15 decimals
      "134217727 -134217727 13421.7727",
      "134217728 1 1",             // digits past 27 bits
      "999999999999999 1 1",       // the longest usual number
      "9999999999999999 1 1",      // past the usual form
      "0000000000000001 1 1",
      "12345678.25 123456789 0.123456789",
      "1 2 3\xFA",
      "1 2 \xB5",
      "1 2 3",
      "",
      "// only a comment",
      "1 (p2) 3 end",
      "(p3) 0 0\n",
      "0 0 0 (p1)",
      "1(p2) 2 3",
      "0\n0\n0\n",
  };
  const size_t slots = SymNumber::SlotsInUse();
  for (const char* text : kTexts) {
    Reader plain(text);
    GeneralBuffer general(text);
    SymPos at = general.TextBegin();
    SymNumberPoint a, b;
    const int code = plain.buffer.ReadPoint(plain.pos, a);
    ASSERT_EQ(general.ReadPoint(at, b), code) << text;
    EXPECT_EQ(plain.pos - plain.buffer.TextBegin(), at - general.TextBegin()) << text;
    EXPECT_EQ(plain.buffer.line, general.line) << text;
    EXPECT_EQ(plain.buffer.LineStart() - plain.buffer.TextBegin(), general.LineStart() - general.TextBegin())
        << text;
    EXPECT_EQ(plain.buffer.TokenStart() - plain.buffer.TextBegin(), general.TokenStart() - general.TextBegin())
        << text;
    for (auto [n, m] : {std::pair(&a.x, &b.x), std::pair(&a.y, &b.y), std::pair(&a.z, &b.z)}) {
      EXPECT_TRUE(SameBits(n->Value(), m->Value())) << text;
      EXPECT_EQ(n->Decimal(), m->Decimal()) << text;
    }
    // The numbers one by one: each as the general reader reads it.
    Reader single(text);
    GeneralBuffer other(text);
    SymPos from = other.TextBegin();
    for (int k = 0; k < 4; ++k) {
      SymNumber n, m;
      const int got = single.buffer.ReadDouble(single.pos, n);
      ASSERT_EQ(other.ReadDouble(from, m), got) << text << " " << k;
      EXPECT_EQ(single.pos - single.buffer.TextBegin(), from - other.TextBegin()) << text << " " << k;
      EXPECT_EQ(single.buffer.line, other.line) << text << " " << k;
      EXPECT_EQ(single.buffer.TokenStart() - single.buffer.TextBegin(), other.TokenStart() - other.TextBegin())
          << text << " " << k;
      EXPECT_TRUE(SameBits(n.Value(), m.Value())) << text << " " << k;
      EXPECT_EQ(n.Decimal(), m.Decimal()) << text << " " << k;
      if (got) break;
    }
    // An include file reads a point at once as well, and as its numbers one by one otherwise:
    // where it stops (past the byte that ends a token), the line, the token start and the numbers
    // are those of three numbers read alone.
    const std::string_view params[] = {"inc", "9", "-2.5"};
    auto include = [&](SymIncFile& f) {
      f.SetText(text);
      f.StartReading();
      f.SetParameters(params, 3);
    };
    SymIncFile whole(nullptr, "a.inc", true), byNumber(nullptr, "b.inc", true);
    include(whole);
    include(byNumber);
    SymPos w = whole.TextBegin(), o = byNumber.TextBegin();
    SymNumberPoint point;
    SymNumber numbers[3];
    const int pointCode = whole.ReadPoint(w, point);
    int numberCode = 0;
    for (SymNumber& n : numbers)
      if ((numberCode = byNumber.ReadDouble(o, n)) != 0) break;
    ASSERT_EQ(pointCode != 0, numberCode != 0) << text;
    EXPECT_EQ(w - whole.TextBegin(), o - byNumber.TextBegin()) << text;
    EXPECT_EQ(whole.line, byNumber.line) << text;
    EXPECT_EQ(whole.TokenStart() - whole.TextBegin(), byNumber.TokenStart() - byNumber.TextBegin()) << text;
    if (pointCode == 0) {
      EXPECT_TRUE(SameBits(point.x.Value(), numbers[0].Value())) << text;
      EXPECT_TRUE(SameBits(point.y.Value(), numbers[1].Value())) << text;
      EXPECT_TRUE(SameBits(point.z.Value(), numbers[2].Value())) << text;
      EXPECT_EQ(point.z.Decimal(), numbers[2].Decimal()) << text;
    }
  }
  EXPECT_EQ(SymNumber::SlotsInUse(), slots);
}

// Lone digits ("0", "7;", "1//c", "2/x", "3" at the end) and the other numbers of short texts of
// every kind read in a plain buffer as the general reader (token by token) reads them, with every
// reader of one number: the same answer, value, position, line and token start, read after read.
TEST(SymBuffer, NumbersReadAsTheGeneralReaderReadAfterRead) {
  std::vector<std::string> texts = {" 0", " 7;", " 1//c", " 2/x", " 3", " 4\n 5", " 6\r\n7", " -8 ", " 9.", " 0x",
                                    "\n1 2", " 12 3", " undefined 4", " 5;;6", "  7", " 8\t9", " 1/*c*/ 2", "0 1"};
  const char bytes[] = {'0', '1', '7', ' ', ' ', '\n', ';', '/', '-', '.', 'x', '\t', '*'};
  for (std::string& t : testing_support::RandomTexts(std::string_view(bytes, std::size(bytes)), 3000, 24, 8642u))
    texts.push_back(std::move(t));
  // Each reader gives its answer and the value read, as a double.
  using Read = int (*)(SymBuffer&, SymPos&, double&);
  const Read readers[] = {
      [](SymBuffer& b, SymPos& p, double& v) {
        SymNumber n = -1.0;
        const int r = b.ReadDouble(p, n);
        v = n;
        return r;
      },
      [](SymBuffer& b, SymPos& p, double& v) {
        SymNumber n = -1.0;
        const int r = b.ReadDoubleP(p, n);
        v = n;
        return r;
      },
      [](SymBuffer& b, SymPos& p, double& v) { return b.ReadDouble(p, v); },
      [](SymBuffer& b, SymPos& p, double& v) { return b.ReadDoubleP(p, v); },
      [](SymBuffer& b, SymPos& p, double& v) {
        int16_t w = -1;
        const int r = b.ReadWord(p, w);
        v = w;
        return r;
      },
      [](SymBuffer& b, SymPos& p, double& v) {
        int32_t i = -1;
        const int r = b.ReadInt(p, i);
        v = i;
        return r;
      },
  };
  for (const std::string& text : texts) {
    for (size_t r = 0; r < std::size(readers); ++r) {
      Reader plain(text);
      GeneralBuffer general(text);
      SymPos at = general.TextBegin();
      for (int k = 0; k < 6; ++k) {
        double a = -1, b = -1;
        const int got = readers[r](plain.buffer, plain.pos, a);
        const std::string where = testing::PrintToString(text) + " " + std::to_string(r) + " " + std::to_string(k);
        EXPECT_EQ(got, readers[r](general, at, b)) << where;
        EXPECT_TRUE(SameBits(a, b)) << where;
        EXPECT_EQ(plain.pos - plain.buffer.TextBegin(), at - general.TextBegin()) << where;
        EXPECT_EQ(plain.buffer.line, general.line) << where;
        EXPECT_EQ(plain.buffer.TokenStart() - plain.buffer.TextBegin(), general.TokenStart() - general.TextBegin())
            << where;
      }
    }
  }
}

// Words, bytes and integers of short decimals are cut from a whole number of 64 bits; they are
// those the general reader makes of the same tokens (halves, negatives, past 16 and 32 bits).
TEST(SymBuffer, WordsAndBytesOfDecimalsAsTheGeneralReader) {
  std::vector<std::string> tokens = {"0.5",          "-0.5",        "0.4999",       "2.5",
                                     "-2.5",         "-2.7",        "65535.5",      "-32768.5",
                                     "32767.5",      "255.9",       "-0.1",         "-255.5",
                                     "4294967296.5", "-4294967297.7", "99999999999999.5", "-99999999999999.5",
                                     "999999999999.999", "0.000000000000001"};
  AddRandomDecimals(tokens, 20000, 1000000000000000ull, 0x2545F4914F6CDD1Dull);
  for (const std::string& t : tokens) {
    GeneralBuffer general(t);
    ExpectWholeNumbersAlike(t, general);
  }
}

TEST(SymBuffer, Integers) {
  struct Case {
    const char* text;
    int code;
    int32_t value;
  };
  const Case ints[] = {
      {"-0.4", 0, 0},
      {"7.5", 0, 8},
      {"2.5", 0, 3},
      {"-2.7", 0, -2},
      {"-1", 0, -1},
      {"-2.0", 0, -2},
      {"-1.5", 0, -1},
      {"1e3", 0, 1000},
      {"abc", 'I', 0},
      {"", 'I', 0},
      {"2147483647", 0, 2147483647},
      // Beyond 32 bits a number is still a number: the field keeps the nearest value it holds.
      {"1e20", 0, 2147483647},
      {"2147483648", 0, 2147483647},
      {"-2147483649", 0, -2147483647 - 1},
      {"-1e300", 0, -2147483647 - 1},
  };
  for (const Case& c : ints) {
    Reader r(c.text);
    int32_t n = 99;
    EXPECT_EQ(r.buffer.ReadInt(r.pos, n), c.code) << c.text;
    EXPECT_EQ(n, c.value) << c.text;
  }
  Reader w("70000 -1 x");
  int16_t word = 1;
  EXPECT_EQ(w.buffer.ReadWord(w.pos, word), 0);
  EXPECT_EQ(word, 4464);  // the low 16 bits
  EXPECT_EQ(w.buffer.ReadWord(w.pos, word), 0);
  EXPECT_EQ(word, -1);
  EXPECT_EQ(w.buffer.ReadWord(w.pos, word), 'W');
  EXPECT_EQ(word, 0);
  // The low 16 bits of numbers beyond 32 bits too.
  Reader wide("4294967297 -4294967297 65536.6 1e20");
  for (int16_t expected : {1, -1, 1, 0}) {
    EXPECT_EQ(wide.buffer.ReadWord(wide.pos, word), 0);
    EXPECT_EQ(word, expected);
  }
  Reader b("300 255 -1 q");
  uint8_t byte = 1;
  EXPECT_EQ(b.buffer.ReadByte(b.pos, byte), 0);
  EXPECT_EQ(byte, 44);
  EXPECT_EQ(b.buffer.ReadByte(b.pos, byte), 0);
  EXPECT_EQ(byte, 255);
  EXPECT_EQ(b.buffer.ReadByte(b.pos, byte), 0);
  EXPECT_EQ(byte, 255);
  EXPECT_EQ(b.buffer.ReadByte(b.pos, byte), 'B');
}

// Bytes are truncated, never rounded, and keep their low 8 bits also past 32 bits.
TEST(SymBuffer, BytesAreTruncated) {
  struct Case {
    const char* text;
    int code;
    uint8_t value;
  };
  const Case cases[] = {
      {"2.7", 0, 2},           {"255.9", 0, 255},       {"-1.5", 0, 255}, {"-0.5", 0, 0},  {"300.6", 0, 44},
      {"4294967340.9", 0, 44}, {"-4294967041", 0, 255}, {"1e20", 0, 0},   {"abc", 'B', 0}, {"", 'B', 0},
  };
  for (const Case& c : cases) {
    Reader r(c.text);
    uint8_t byte = 99;
    EXPECT_EQ(r.buffer.ReadByte(r.pos, byte), c.code) << c.text;
    EXPECT_EQ(byte, c.value) << c.text;
  }
}

// Whole numbers, read straight from their digits where the text gives the usual decimal, come
// out of the integer readers as through their double; an include file's buffer (which reads
// every number as a token) is the yardstick.
TEST(SymBuffer, WholeNumbersReadAsTheirDouble) {
  struct Case {
    const char* text;
    int32_t integer;
    int16_t word;
    uint8_t byte;
  };
  const Case cases[] = {
      {"0", 0, 0, 0},
      {"-0", 0, 0, 0},
      {"+7", 7, 7, 7},
      {"007", 7, 7, 7},
      {"5.", 5, 5, 5},
      {".5", 1, 1, 0},
      {"65535", 65535, -1, 255},
      {"65536", 65536, 0, 0},
      {"-65536", -65536, 0, 0},
      {"-32769", -32769, 32767, 255},
      {"999999999999999", 2147483647, 32767, 255},
      {"-999999999999999", -2147483647 - 1, -32767, 1},
      {"1234567890123456", 2147483647, -17728, 192},  // 16 digits: the general reader
      {"1e5", 100000, -31072, 160},
  };
  for (const Case& c : cases) {
    for (const char* after : {"", " ", "\r\n", ";", "//x"}) {
      const std::string text = std::string(c.text) + after;
      Reader i(text), w(text), b(text);
      int32_t integer = 99;
      int16_t word = 99;
      uint8_t byte = 99;
      EXPECT_EQ(i.buffer.ReadInt(i.pos, integer), 0) << text;
      EXPECT_EQ(w.buffer.ReadWord(w.pos, word), 0) << text;
      EXPECT_EQ(b.buffer.ReadByte(b.pos, byte), 0) << text;
      EXPECT_EQ(integer, c.integer) << text;
      EXPECT_EQ(word, c.word) << text;
      EXPECT_EQ(byte, c.byte) << text;
      EXPECT_EQ(i.pos, i.buffer.TextBegin() + std::strlen(c.text)) << text;
      EXPECT_EQ(i.buffer.TokenStart(), i.buffer.TextBegin()) << text;
    }
  }
  // Odd forms read alike through both tokenisers, failures too.
  for (const char* text : {"0x10", "1,5", "-", "+", ".", "1e", "12a", "--1", "7.5", "-2.5", "4294967297",
                           "-4294967297", "99999999999999999999", " \n 42", "// c\n-3"}) {
    SymIncFile inc(nullptr, "x.inc", true);
    inc.SetText(text);
    inc.StartReading();
    ExpectWholeNumbersAlike(text, inc);
  }
}

// An include file's numbers are read as its tokeniser cuts them: where the reading stops, the
// line it counts and the token start are those of the token, and the value is the token's.
TEST(SymBuffer, IncludeFileNumbersAreItsTokens) {
  for (const char* text :
       {"12 x", "12\n7", "12\r\n7", "12;7", "12", "-3.25\n5", "12//c\n", "12/*c*/", "1(p1) 2", "(p1) 3",
        " \n\n 7\n", "0.000000000000001 ", "1234567890123456\n", "5.\n", ".5\t", "+0 ", "-0\n\n"}) {
    const std::string_view params[] = {"inc", "9"};
    auto make = [&](SymIncFile& f) {
      f.SetText(text);
      f.StartReading();
      f.SetParameters(params, 2);
    };
    SymIncFile byNumber(nullptr, "a.inc", true), byToken(nullptr, "b.inc", true);
    make(byNumber);
    make(byToken);
    SymPos a = byNumber.TextBegin(), b = byToken.TextBegin();
    SymNumber number;
    double value = -1;
    const int code = byNumber.ReadDouble(a, number);
    std::string token;
    byToken.NextToken(b, token);
    EXPECT_EQ(a - byNumber.TextBegin(), b - byToken.TextBegin()) << text;
    EXPECT_EQ(byNumber.line, byToken.line) << text;
    EXPECT_EQ(byNumber.TokenStart() - byNumber.TextBegin(), byToken.TokenStart() - byToken.TextBegin())
        << text;
    EXPECT_EQ(code == 0, plat::StrictToDouble(token, value)) << text;
    if (code == 0) {
      EXPECT_EQ(number.Value(), value) << text;
    }
    // The next read goes on alike.
    EXPECT_EQ(byNumber.NextToken(a, token), byToken.NextToken(b, token)) << text;
    EXPECT_EQ(byNumber.line, byToken.line) << text;
  }
}

TEST(SymBuffer, Enumerations) {
  struct Case {
    const char* text;
    const char* list;
    int word;
  };
  const Case cases[] = {
      {"Switch", ";normal;switch;turn;", 2},
      {"sw", ";normal;switch;turn;", 0},
      {"turn", ";normal;switch;turn;", 3},
      {"normal", ";normal;switch;turn;", 1},
      {"", ";normal;", 0},
      {"// c\nTURN", ";normal;switch;turn;", 3},
      {"ŁÓDŻ"_cp.data(), ";x;łódż;"_cp.data(), 2},  // Polish capitals fold too
      {"mal", ";normal;", 0},
      {"b", "a;b;c;", 1},  // words stand between two ';'
      {"c", ";a;b;c", 0},
      {"end", ";endtri;;end;", 3},
      {"x", "", 0},
  };
  for (const Case& c : cases) {
    Reader r(c.text);
    EXPECT_EQ(r.buffer.ReadEnum(r.pos, c.list), c.word) << c.text;
  }
  // A list is known by its words, not by where it lies: one changed in place reads anew.
  std::string list = ";one;two;";
  for (const auto& [text, word] : {std::pair{"two", 2}, std::pair{"one", 1}}) {
    Reader r(text);
    EXPECT_EQ(r.buffer.ReadEnum(r.pos, list), word);
  }
  list.replace(1, 3, "two");
  list.replace(5, 3, "one");
  Reader again("two one");
  EXPECT_EQ(again.buffer.ReadEnum(again.pos, list), 1);
  EXPECT_EQ(again.buffer.ReadEnum(again.pos, list), 2);
  Reader none("x");
  EXPECT_EQ(none.buffer.ReadEnum(none.pos, std::string_view()), 0);
  // A longer list changed in place in one byte of its middle, or cut shorter where it lies.
  std::string longer = ";alpha;bravo;charlie;delta;echo;";
  Reader first("delta echo");
  EXPECT_EQ(first.buffer.ReadEnum(first.pos, longer), 4);
  longer[24] = 'x';  // "delxa"
  EXPECT_EQ(first.buffer.ReadEnum(first.pos, longer), 5);
  Reader second("delta delxa echo");
  EXPECT_EQ(second.buffer.ReadEnum(second.pos, longer), 0);
  EXPECT_EQ(second.buffer.ReadEnum(second.pos, longer), 4);
  EXPECT_EQ(second.buffer.ReadEnum(second.pos, std::string_view(longer).substr(0, 27)), 0);
  // A list of every length changed in place in any one byte is read anew.
  for (size_t n = 3; n <= 100; ++n) {
    std::string word(n - 2, 'a'), list = ";" + word + ";";
    for (size_t at = 1; at + 1 < n; ++at) {
      Reader r(word + " " + word);
      EXPECT_EQ(r.buffer.ReadEnum(r.pos, list), 1) << n;
      list[at] = 'b';
      EXPECT_EQ(r.buffer.ReadEnum(r.pos, list), 0) << n << " " << at;
      list[at] = 'a';
    }
  }
  // Lists too large to keep their words are walked word by word, with the same answers: more
  // words than are kept, a word longer than 255 bytes, a list longer than 4096 bytes.
  std::string many = ";", longWord = ";a;" + std::string(300, 'w') + ";b;", huge = ";" + std::string(5000, 'h') + ";c;";
  for (int k = 1; k <= 40; ++k) many += "w" + std::to_string(k) + ";";
  const struct {
    const std::string& list;
    const char* text;
    int word;
  } large[] = {{many, "w1", 1},   {many, "W33", 33},     {many, "w40", 40},  {many, "w41", 0},
               {longWord, "B", 3}, {longWord, "a", 1},    {longWord, "w", 0}, {huge, "c", 2},
               {huge, "C", 2},     {huge, "hh", 0}};
  for (const auto& c : large) {
    Reader r(c.text);
    EXPECT_EQ(r.buffer.ReadEnum(r.pos, c.list), c.word) << c.text;
  }
  Reader longToken(std::string(300, 'W'));
  EXPECT_EQ(longToken.buffer.ReadEnum(longToken.pos, longWord), 2);
  // The first of two equal words; words that share their length and end bytes; a word with
  // capitals, which no token lowered can equal; a token longer than every word.
  const Case more[] = {
      {"A", ";b;a;c;a;", 2},   {"AXC", ";abc;axc;", 2}, {"abc", ";abc;axc;", 1}, {"abc", ";Abc;", 0},
      {"ABC", ";Abc;abc;", 2}, {"abcd", ";abc;", 0},    {"a;b", ";a;b;", 1},  // ';' ends a token
  };
  for (const Case& c : more) {
    Reader r(c.text);
    EXPECT_EQ(r.buffer.ReadEnum(r.pos, c.list), c.word) << c.text;
  }
}

// An include file's words are read as its tokeniser cuts them (placeholders put in place, comment
// lines passed, the byte that ends a token taken): the word found, where the reading stops, the
// line and the token start are those of its tokens, for every text near every end.
TEST(SymBuffer, IncludeFileWordsAreItsTokens) {
  const std::string_view params[] = {"inc", "b", ""};
  // The word's number in the list by a plain reading of the rules: the token lowered, compared
  // with each word between two ';'.
  auto wordIn = [](std::string_view list, const std::string& token) {
    const std::string lowered = plat::LowerCase1250(token);
    int n = 0;
    for (size_t at = list.find(';'); at != std::string_view::npos && list.find(';', at + 1) != std::string_view::npos;
         at = list.find(';', at + 1)) {
      ++n;
      if (list.substr(at + 1, list.find(';', at + 1) - at - 1) == lowered) return n;
    }
    return 0;
  };
  std::vector<std::string> texts;
  // Each token near the end of the text and with many bytes after it (read many at a time).
  for (const char* text : {"b", "B x", "(p1)", "a(p1) b", "(p2) b", "(p9) b", "x(p1", "// c\nb", "//(p1)\r\nab",
                           "a//b b", "ab;b", " \n\n ab\n", "a/*b*/", "\n", "", "bb\r\n", "aaaaaaaaaaaaaaa(p1) b"})
    for (const char* tail : {"", " ", "\n", ";;;;;;;;;;;;;;;;;;;", "                    aaaaaaaaaaaaaaaaaaaa"})
      texts.push_back(std::string(text) + tail);
  const char bytes[] = {'a', 'B', 'b', '(', 'p', '1', '2', ')', ' ', '\n', '\r', ';', '/', '\t', '*'};
  for (std::string& t : testing_support::RandomTexts(std::string_view(bytes, std::size(bytes)), 3000, 60, 2468u))
    texts.push_back(std::move(t));
  for (const std::string& text : texts) {
    for (std::string_view list : {std::string_view(";a;b;ab;aab;"), std::string_view(";;b;")}) {
      auto make = [&](SymIncFile& f) {
        f.SetText(text);
        f.StartReading();
        f.SetParameters(params, 3);
        f.PlainTokens();  // the tokeniser known from the first read on
      };
      SymIncFile byWord(nullptr, "a.inc", true), byToken(nullptr, "b.inc", true);
      make(byWord);
      make(byToken);
      SymPos a = byWord.TextBegin(), b = byToken.TextBegin();
      for (int k = 0; k < 3; ++k) {
        const int word = byWord.ReadEnum(a, list);
        std::string token;
        bool got = false;
        while (byToken.NextToken(b, token) > 0) {
          if (token.size() < 2 || token[0] != '/' || token[1] != '/') {
            got = true;
            break;
          }
          byToken.RestOfLine(b, token);
        }
        EXPECT_EQ(word, got ? wordIn(list, token) : 0) << testing::PrintToString(text) << " " << k;
        EXPECT_EQ(a - byWord.TextBegin(), b - byToken.TextBegin()) << testing::PrintToString(text) << " " << k;
        EXPECT_EQ(byWord.line, byToken.line) << testing::PrintToString(text) << " " << k;
        EXPECT_EQ(byWord.TokenStart() - byWord.TextBegin(), byToken.TokenStart() - byToken.TextBegin())
            << testing::PrintToString(text) << " " << k;
      }
    }
  }
}

// An include file read by the tokeniser of its class alone: a class of its own takes none of the
// readers' paths for the include files, so every value goes through NextToken.
struct IncFileByTokens : SymIncFile {
  using SymIncFile::SymIncFile;
};

std::string NumberText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Whatever an include file's readers read (numbers, integers, words, tokens, a list's word), a
// token that is one whole placeholder among them, gives what the include file's own tokeniser
// gives: the same value or failure, position, line, token start and highest placeholder number.
TEST(SymBuffer, IncludeFilePlaceholdersReadAsItsTokens) {
  // Entries of each kind: numbers, a word of the list, a comment, empty, "undefined", blanks.
  const std::string_view params[] = {"inc", "-2.5", "b", "//c", "", "7", "undefined", "1 2", "(p1)"};
  std::vector<std::string> texts;
  for (const char* text :
       {"(p1)", "(p2) (p5)", "(p0)\n(p3)\n7", "(p)", "(p12) 1", "(p4);(p6)", "(p8)", "(p7) (p9)", "(p1)x", "x(p1)",
        "((p1)", "(p1))", "(p1\n", "(p01) (p001)", "(p256) (p261)", "(p3)\r\n(p2)", "(p3) // c\n(p5)", "// (p1)\n(p2)",
        "(p1)/*c*/", "(p1)(p2)", "(P1)", "( p1)", " \n\n (p2)\n"})
    for (const char* tail : {"", " ", "\n", "                    (p5)(p5)(p5)(p5)"})
      texts.push_back(std::string(text) + tail);
  const char bytes[] = {'(', 'p', '0', '1', '2', '3', '5', '9', ')', ' ', '\n', '\r', ';', '/', 'b', '-', '.'};
  for (std::string& t : testing_support::RandomTexts(std::string_view(bytes, std::size(bytes)), 3000, 40, 97531u))
    texts.push_back(std::move(t));
  // Each reader, as a read on either file that answers the value it read (and its code) as text.
  using Read = std::string (*)(SymIncFile&, SymPos&);
  const Read reads[] = {
      [](SymIncFile& f, SymPos& p) {
        SymNumber v;
        const int code = f.ReadDouble(p, v);
        return std::to_string(code) + " " + NumberText(v.Value());
      },
      [](SymIncFile& f, SymPos& p) {
        SymNumber v;
        const int code = f.ReadDoubleP(p, v);
        return std::to_string(code) + " " + NumberText(v.Value());
      },
      [](SymIncFile& f, SymPos& p) {
        double v = -1;
        const int code = f.ReadDouble(p, v);
        return std::to_string(code) + " " + NumberText(v);
      },
      [](SymIncFile& f, SymPos& p) {
        int32_t v = -1;
        const int code = f.ReadInt(p, v);
        return std::to_string(code) + " " + std::to_string(v);
      },
      [](SymIncFile& f, SymPos& p) {
        int16_t v = -1;
        const int code = f.ReadWord(p, v);
        return std::to_string(code) + " " + std::to_string(v);
      },
      [](SymIncFile& f, SymPos& p) { return std::to_string(f.ReadEnum(p, ";a;b;7;;undefined;")); },
      [](SymIncFile& f, SymPos& p) {
        std::string_view token;
        const int n = f.NextTokenView(p, token);
        return std::to_string(n) + " " + std::string(token);
      },
      [](SymIncFile& f, SymPos& p) {
        SymNumberPoint point;
        const int code = f.ReadPoint(p, point);
        return std::to_string(code) + " " + NumberText(point.x.Value()) + " " +
               NumberText(point.y.Value()) + " " + NumberText(point.z.Value());
      },
  };
  for (const std::string& text : texts) {
    for (size_t r = 0; r < std::size(reads); ++r) {
      SymIncFile fast(nullptr, "a.inc", true);
      IncFileByTokens general(nullptr, "b.inc", true);
      for (SymIncFile* f : {&fast, static_cast<SymIncFile*>(&general)}) {
        f->SetText(text);
        f->StartReading();
        f->SetParameters(params, static_cast<int>(std::size(params)));
      }
      ASSERT_FALSE(general.PlainTokens());
      SymPos a = fast.TextBegin(), b = general.TextBegin();
      for (int k = 0; k < 4; ++k) {
        const std::string where = testing::PrintToString(text) + " reader " + std::to_string(r) + " read " +
                                  std::to_string(k);
        EXPECT_EQ(reads[r](fast, a), reads[r](general, b)) << where;
        EXPECT_EQ(a - fast.TextBegin(), b - general.TextBegin()) << where;
        EXPECT_EQ(fast.line, general.line) << where;
        EXPECT_EQ(fast.TokenStart() - fast.TextBegin(), general.TokenStart() - general.TextBegin()) << where;
        EXPECT_EQ(fast.HighestParameter(), general.HighestParameter()) << where;
      }
    }
  }
}

// Every word of the lists the statement heads and the track read is found, in any case, and a
// copy of such a list elsewhere reads alike.
TEST(SymBuffer, EnumerationsOfTheLanguage) {
  for (std::string_view list :
       {symwords::EventKinds, symwords::NodeKinds, symwords::TrackKinds, symwords::Occupancy}) {
    const std::string copy(list);
    int n = 0;
    for (size_t at = 1; at < list.size(); at = list.find(';', at) + 1) {
      ++n;
      std::string word(list.substr(at, list.find(';', at) - at));
      for (const std::string& text : {word, plat::UpperCase1250(word), word + "x", word.substr(1)}) {
        const int expected = text == word || text == plat::UpperCase1250(word) ? n : 0;
        Reader r(text), again(text);
        const int found = r.buffer.ReadEnum(r.pos, list);
        if (expected) {
          EXPECT_EQ(found, expected) << text;
        }
        EXPECT_EQ(again.buffer.ReadEnum(again.pos, copy), found) << text;
      }
    }
    EXPECT_GE(n, 6);
  }
}

TEST(SymBuffer, ColoursPointsAndVertices) {
  Reader r("1 0.5 0  255 128 0  1 2 x");
  uint32_t colour = 0;
  EXPECT_EQ(r.buffer.ReadColorReals(r.pos, colour), 0);
  EXPECT_EQ(colour, 33023u);
  EXPECT_EQ(r.buffer.ReadColorBytes(r.pos, colour), 0);
  EXPECT_EQ(colour, 255u + 128u * 256u);
  EXPECT_EQ(r.buffer.ReadColorBytes(r.pos, colour), '2');
  EXPECT_EQ(colour, 1u + 2u * 256u);  // what was read before the failure stays

  Reader p("1 2 3 4 5 6  1 2 3 0.00005 0.00005 -0.00005 0.00005 0.00005  1 2 q");
  SymPoint6 p6;
  EXPECT_EQ(p.buffer.ReadPoint6(p.pos, p6), 0);
  EXPECT_EQ(p6.p, SymPoint(1, 2, 3));
  EXPECT_EQ(p6.c, 6);
  SymVertex v;
  EXPECT_EQ(p.buffer.ReadVertex8(p.pos, v), 0);
  EXPECT_EQ(v.nx, 0);
  EXPECT_EQ(v.ny, 0);
  EXPECT_EQ(v.nz, 0);
  EXPECT_EQ(v.u, 0.00005);  // only the normal is cleaned
  SymPoint pt;
  EXPECT_EQ(p.buffer.ReadPoint(p.pos, pt), '3');
  EXPECT_EQ(pt.x, 1);
  EXPECT_EQ(pt.y, 2);

  Reader five("1 2 3 4 5");
  SymPoint5 p5;
  EXPECT_EQ(five.buffer.ReadPoint5(five.pos, p5), 0);
  EXPECT_EQ(p5.b, 5);
}

// A vertex kept in decimals gives back, bit for bit, the doubles the reader of one vertex gives,
// and the reading stops where that one stops; a vertex with a number that has no decimal of 32
// bits is kept in doubles.
TEST(SymBuffer, VertexDecimalsReadBackAsTheReadDoubles) {
  struct Case {
    const char* text;
    bool decimal;  // kept in decimals
  };
  const Case cases[] = {
      {"1 2 3 0 1 0 0.25 0.75", true},
      {"-1234.567 12.3 5678.901 0.0001 0.99999 -0.00009999 .5 -.5", true},
      {"-0 -0.0 +3 -0.00005 0.00005 -0 0.000000000000001 123456789.123456", false},
      {"134217727 13421.7727 0.134217727 -134217727 1 1 1e0 1", true},
      {"134217728 0 0 0 1 0 0 0", false},          // digits past 27 bits
      {"999999999999999 0 0 0 1 0 0 0", false},    // the longest usual number
      {"9999999999999999 0 0 0 1 0 0 0", false},   // past the usual form
      {"1e22 1e23 -1e-5 1e-4 1E-5 0 1 1", false},  // exponents
      {"undefined undefined 0 0 1 0 0 0", true},   // 0 for the position only
      {"1 2 3 0.000099999999999999 0.0001 0.00010000000000001 0 0", false},
      {"1 2 3 4 5 6 7 q", true},  // a failure: both say so
      {"1 2 3 undefined 5 6 7 8", true},
      {"1 2 // c\r\n 3 4 5 6 7 8 end", true},
      {"0.1 0.2 0.3 0.7 0.9 1.1 1.3 0.000000000000003", true},
      {"1 2 3 4 5 6 7", true},
  };
  for (const Case& c : cases) {
    Reader one(c.text), list(c.text);
    SymVertex v;
    SymVertices vertices;
    const int code = one.buffer.ReadVertex8(one.pos, v);
    ASSERT_EQ(list.buffer.ReadVertex8(list.pos, vertices), code) << c.text;
    EXPECT_EQ(one.pos - one.buffer.TextBegin(), list.pos - list.buffer.TextBegin()) << c.text;
    EXPECT_EQ(one.buffer.line, list.buffer.line) << c.text;
    if (code) continue;
    ASSERT_EQ(vertices.size(), 1u);
    const SymVertex w = vertices[0];
    EXPECT_EQ(std::memcmp(&v, &w, sizeof v), 0) << c.text;
    EXPECT_EQ(vertices.Decimal(), c.decimal) << c.text;
  }

  // Random vertices of the usual numbers (most short enough for a decimal, some not, a few in
  // other forms), read from a plain file and from a buffer of another class (which takes every
  // number the general way).
  struct OtherBuffer : SymBuffer {
    explicit OtherBuffer(std::string_view text) : SymBuffer(nullptr, text) {}
  };
  uint64_t s = 0x2545F4914F6CDD1Dull;
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    for (int k = 0; k < 8; ++k) {
      s ^= s << 13, s ^= s >> 7, s ^= s << 17;
      std::string t = std::to_string(s % 10000000000000000ull);
      t.resize(1 + (s >> 56) % ((s >> 8) % 8 ? std::min<size_t>(t.size(), 9) : t.size()));
      const size_t point = (s >> 40) % (t.size() + 1);
      if (point < t.size()) t.insert(point, ".");
      if (s & 1) t.insert(0, "-");
      if ((s >> 20) % 397 == 0) t += "e-3";
      text += t;
      text += k < 7 ? " " : " end\r\n";
    }
  }
  for (int kind = 0; kind < 2; ++kind) {
    Reader plain(text);
    OtherBuffer other(text);
    other.StartReading();
    SymBuffer& b = kind ? static_cast<SymBuffer&>(other) : plain.buffer;
    SymPos pos = b.TextBegin(), at = pos;
    SymVertices vertices;
    std::string end;
    int decimals = 0;
    for (int i = 0; i < 40000; ++i) {
      SymVertex v;
      vertices.clear();
      ASSERT_EQ(b.ReadVertex8(pos, v), 0);
      ASSERT_EQ(b.ReadVertex8(at, vertices), 0);
      ASSERT_EQ(pos, at);
      const SymVertex w = vertices[0];
      ASSERT_EQ(std::memcmp(&v, &w, sizeof v), 0) << i;
      decimals += vertices.Decimal();
      b.NextToken(pos, end);
      b.NextToken(at, end);
    }
    EXPECT_GT(decimals, 2000);
  }
}

TEST(SymBuffer, LineTexts) {
  Reader r("end  // note\r\nnode");
  r.Token();
  std::string text;
  r.buffer.TakeLineComment(r.pos, text);
  EXPECT_EQ(text, " // note");
  EXPECT_EQ(*r.pos, '\r');

  Reader n("end\r\nnode // x");
  n.Token();
  const SymPos before = n.pos;
  n.buffer.TakeLineComment(n.pos, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(n.pos, before);

  Reader w("end word // x");
  w.Token();
  w.buffer.TakeLineComment(w.pos, text);
  EXPECT_EQ(text, "");

  Reader rest("a \tsecond part\r\nb");
  rest.Token();
  rest.buffer.RestOfLine(rest.pos, text);
  EXPECT_EQ(text, "\tsecond part");  // one leading blank dropped
  EXPECT_EQ(rest.Token(), "b");
}

// The rest of a line ends at its first '\r' or '\n' (or the end of the text), from every place in
// texts long and short; a comment line skipped before a value ends there too.
TEST(SymBuffer, LineRestsAtEveryDistanceFromTheEnd) {
  const char bytes[] = {'a', ' ', '\r', '\n', '/', '\t', '\0', '\x85', '\x8D'};
  std::vector<std::string> texts;
  for (size_t length = 0; length <= 40; ++length)
    for (const char* tail : {"", "\n", "\r\n", "\r", " x\ny"}) texts.push_back(std::string(length, 'c') + tail);
  for (std::string& t : testing_support::RandomTexts(std::string_view(bytes, std::size(bytes)), 500, 70, 97531u))
    texts.push_back(std::move(t));
  for (const std::string& text : texts) {
    for (size_t from = 0; from <= text.size(); ++from) {
      Reader r(text);
      SymPos pos = r.buffer.TextBegin() + from;
      const std::string_view rest = r.buffer.RestOfLine(pos);
      size_t end = from, begin = from;
      while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
      if (end > begin && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
      EXPECT_EQ(pos - r.buffer.TextBegin(), static_cast<ptrdiff_t>(end)) << testing::PrintToString(text) << from;
      EXPECT_EQ(rest, std::string_view(text).substr(begin, end - begin)) << testing::PrintToString(text) << from;
    }
    // A value after a comment line of those bytes (line ends taken out): the word after it.
    std::string line = text;
    std::replace(line.begin(), line.end(), '\r', 'c');
    std::replace(line.begin(), line.end(), '\n', 'c');
    Reader words("//" + line + "\r\nb x");
    EXPECT_EQ(words.buffer.ReadEnum(words.pos, ";a;b;"), 2) << testing::PrintToString(line);
    EXPECT_EQ(words.pos, words.buffer.TextEnd() - 2) << testing::PrintToString(line);
    EXPECT_EQ(words.buffer.line, 2) << testing::PrintToString(line);
  }
}

TEST(SymBuffer, SkipTokenCountsLineFeeds) {
  Reader r("endsky\r\n\r\n\r\ntime x");
  r.Token();
  EXPECT_EQ(r.buffer.SkipToken(r.pos), 3);
  EXPECT_EQ(r.Token(), "time");
  EXPECT_EQ(r.buffer.SkipToken(r.pos), 0);
  EXPECT_EQ(r.Token(), "x");
  EXPECT_EQ(r.buffer.SkipToken(r.pos), 0);  // end of text
  EXPECT_EQ(r.pos, r.buffer.TextEnd());
}

// The text after a statement's closing word on its line: a comment there becomes the item's
// trailing text, a line without one clears what the item had, and the position stays put.
TEST(SymBuffer, TrailingCommentsSetAndClear) {
  const struct {
    const char* text;
    const char* before;
    const char* after;
  } cases[] = {
      {" // one\r\nx", "", "// one"}, {"\t//two", "// old", "//two"}, {"\r\n// next line", "// old", ""},
      {" x // later", "// old", ""},  {"", "// old", ""},             {" /", "", ""},
      {"  \n", "", ""},
  };
  for (const auto& c : cases) {
    Reader r(c.text);
    SymItem item(nullptr);
    if (*c.before) item.SetTrailing(c.before);
    const SymPos from = r.pos;
    r.buffer.TakeTrailing(r.pos, item);
    EXPECT_EQ(item.Trailing(), c.after) << c.text;
    if (!*c.after) {
      EXPECT_EQ(r.pos, from) << c.text;
    }
  }
}

TEST(SymBuffer, KeyValueLines) {
  Reader r("speed=120\r\nname = a;b\n");
  std::string t;
  Tokens got;
  for (int i = 0; i < 6; ++i) {
    r.buffer.NextKeyValue(r.pos, t);
    got.push_back(t);
  }
  EXPECT_EQ(got, (Tokens{"speed", "120", "", "name", "a;b", ""}));
  EXPECT_FALSE(r.buffer.TryNextKeyValue(r.pos, t));
  EXPECT_EQ(r.buffer.line, 3);
}

TEST(SymBuffer, Progress) {
  SymBuffer empty(nullptr);
  EXPECT_EQ(empty.Progress(0), 0);
  Reader r("ab c");
  EXPECT_EQ(r.buffer.Progress(0), 250);
  r.AllTokens();
  EXPECT_EQ(r.buffer.Progress(0), 1000);  // the last token starts at the last byte
}

TEST(SymBuffer, ProgressIsReadFromAnotherThread) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "word 1.5 2.5\r\n";
  Reader r(text);
  std::atomic<bool> done{false};
  bool ordered = true;
  std::thread watcher([&] {
    int last = 0;
    while (!done.load()) {
      const int p = r.buffer.Progress(0);
      if (p < last || p > 1000) ordered = false;
      last = p;
    }
  });
  r.AllTokens();
  done = true;
  watcher.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(r.buffer.Progress(0), static_cast<int>(1000 * (text.size() - 4) / text.size()));
}

TEST(SymBuffer, TexturesWithMaterial) {
  struct Case {
    const char* text;
    int code;
    uint32_t ambient, diffuse;
  };
  const Case cases[] = {
      {"rail", 0, 0xFFFFFF, 0xFFFFFF},
      {"material ambient: 255 0 0 other diffuse: 0 0 255 endmaterial rail", 0, 255, 0xFF0000},
      {"material ambient: 255 x 0 endmaterial rail", '2', 255, 0xFFFFFF},
      {"material ambient: 1 2 3", 'E', 1 + 2 * 256 + 3 * 65536, 0xFFFFFF},
      {"material endmaterial", 'T', 0xFFFFFF, 0xFFFFFF},
      {"", 'T', 0, 0},
  };
  for (const Case& c : cases) {
    Reader r(c.text);
    SymTexture t;
    t.ambient = t.diffuse = 0;
    EXPECT_EQ(r.buffer.ReadTexture(r.pos, t), c.code) << c.text;
    EXPECT_EQ(t.ambient, c.ambient) << c.text;
    EXPECT_EQ(t.diffuse, c.diffuse) << c.text;
    EXPECT_EQ(t.file, nullptr);  // no scenery to look files up in
    EXPECT_EQ(t.FileText(), "none");
  }
}

// A texture's file is looked up in the scenery by its name under the textures folder, made on the
// stack for the usual word and in a text of its own for a long one: both name the same file.
TEST(SymBuffer, TextureFilesByNameOfAnyLength) {
  SymScenery s(nullptr, "scenery\\t.scn");
  CurrentScenery = &s;
  for (size_t n : {1, 100, 246, 247, 248, 300}) {
    const std::string word(n, 'q');
    Reader r(word + " " + word);
    for (int k = 0; k < 2; ++k) {
      SymTexture t;
      ASSERT_EQ(r.buffer.ReadTexture(r.pos, t), 0) << n;
      ASSERT_NE(t.file, nullptr) << n;
      EXPECT_EQ(static_cast<SymFile*>(t.file)->fileName.substr(0, 9 + n), "textures\\" + word) << n;
    }
  }
  CurrentScenery = nullptr;
}

TEST(SymBuffer, SetTextKeepsACopy) {
  std::string source = "sky x";
  SymBuffer b(nullptr, source);
  source[0] = 'q';
  EXPECT_EQ(b.Content(), "sky x");
  b.SetText(nullptr, 0);
  EXPECT_FALSE(b.HasText());
  EXPECT_TRUE(b.Load());  // nothing to read is still a success
  SymBuffer bytes(nullptr, 3, "a\0b");
  EXPECT_EQ(bytes.TextSize(), 3u);
}

}  // namespace
