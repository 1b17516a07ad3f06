/*
 * Reads C++ source as text, without compiling it, so that tests can find where the program uses
 * something and compare that with a list of allowances. A source is lexed once into views of equal
 * length, with comments blanked in both and literal contents blanked in one, then cut into
 * statements and into function ranges. All three share offsets into the original text, which is
 * how a hit is traced to its line, statement and function. A second layer gathers aliases,
 * using-declarations and macros from a file and the headers it includes, and rewrites the code
 * with full names while keeping a map back to the original offsets. Program files, their visible
 * declarations and their rewritten forms are built on first request and then kept in statics,
 * keyed by name or address.
 */
#include "SourceScan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace source_scan {

// The cast matters: the ctype functions are undefined for a negative char, and bytes of UTF-8 text
// are negative where char is signed.
bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

namespace {

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

// The order is fixed. The line starts must exist before Lex, which asks LineOf for each literal's
// line, and both Split and FindFunctions read the blanked code and the directive ranges that Lex
// leaves behind.
Source::Source(std::string text) : text_(std::move(text)) {
  lineStarts_.push_back(0);
  for (size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == '\n') lineStarts_.push_back(i + 1);
  Lex();
  Split();
  FindFunctions();
}

// Finds the last range that begins at or before the offset, then checks that the offset is inside
// it. The search needs ranges that are sorted and disjoint; FindFunctions gives that, because a
// body inside another body is never recorded on its own. Between definitions the result is empty.
std::string Source::FunctionAt(size_t offset) const {
  auto it = std::upper_bound(functions_.begin(), functions_.end(), offset,
                             [](size_t at, const Function& f) { return at < f.begin; });
  if (it == functions_.begin()) return {};
  --it;
  return offset < it->end ? it->name : std::string();
}

namespace {

// Backslashes count as blanks here, so the line continuations of a macro's body do not stay at its
// ends.
std::string Trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n\\");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n\\");
  return std::string(s.substr(b, e - b + 1));
}

// A text's runs of blanks made one space.
std::string OneLine(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (Blank(c) || c == '\\') {
      // A space is only remembered here and written before the next visible character, so blanks
      // at the front and the end vanish: "  a \t b " gives "a b".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// The name a definition's head gives ("int Foo::Bar(int x) const" -> "Foo::Bar"), or "" for a head
// that is no function's. `initializer` tells a head that ends in a ctor's member list.
std::string DefinedName(const std::string& head) {
  // Its top-level parenthesised groups, and a single ':' after the first of them (a ctor's list).
  std::vector<std::pair<size_t, size_t>> groups;
  // Where the part of the head that can hold the parameter list ends: the whole head, unless a
  // constructor's member list starts earlier.
  size_t cut = head.size();
  int depth = 0;
  for (size_t i = 0; i < head.size(); ++i) {
    const char c = head[i];
    if (c == '(') {
      // A group still open at the end of the head keeps the head's size as its end.
      if (depth++ == 0) groups.push_back({i, head.size()});
    } else if (c == ')') {
      if (depth > 0 && --depth == 0) groups.back().second = i;
    } else if (c == ':' && depth == 0 && !groups.empty() && (i + 1 >= head.size() || head[i + 1] != ':') &&
               (i == 0 || head[i - 1] != ':')) {
      // In "A::A(int x) : b_(x)" the scan stops at the colon, so "(x)" is never collected and "b_"
      // cannot be taken for the function's name. A "::" is passed over by looking at both
      // neighbours.
      cut = i;
      break;
    }
  }
  static const std::set<std::string> notParameters = {"noexcept", "decltype", "throw", "requires",
                                                      "alignas", "__attribute__", "sizeof"};
  // Goes from the last group back, since the parameter list comes after any parentheses in the
  // return type. For "void f(int x) noexcept(true)" the last group belongs to "noexcept" and is
  // skipped, and the next one gives "f".
  for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
    if (g->first >= cut) continue;
    size_t e = g->first;
    while (e > 0 && Blank(head[e - 1])) --e;
    size_t b = e;
    while (b > 0 && (WordChar(head[b - 1]) || head[b - 1] == ':' || head[b - 1] == '~')) --b;
    std::string name = head.substr(b, e - b);
    if (name.empty()) {
      // An operator: "operator==", "operator<=>", "operator[]".
      size_t o = e;
      while (o > 0 && std::string_view("=<>!+-*/%^&|~[] ,").find(head[o - 1]) != std::string_view::npos) --o;
      // For "bool operator==(const X& a)" no word stands right before the parenthesis, so the
      // symbols are stepped over first, and the eight characters before them must spell
      // "operator".
      if (o < e && o >= 8 && head.compare(o - 8, 8, "operator") == 0) {
        std::string symbols;
        for (size_t k = o; k < e; ++k)
          if (head[k] != ' ') symbols += head[k];
        return "operator" + symbols;
      }
      // In "int operator()(int x)" the parameter list is the second group, and what stands before
      // it ends in the operator's own "()".
      if (e > 1 && head.compare(e - 2, 2, "()") == 0) {
        size_t o = e - 2;
        while (o > 0 && Blank(head[o - 1])) --o;
        if (o >= 8 && head.compare(o - 8, 8, "operator") == 0) return "operator()";
      }
      return {};
    }
    const size_t last = name.rfind("::");
    // Only the part after the last "::" is compared, so a qualified spelling of such a word is
    // skipped as well.
    if (notParameters.count(last == std::string::npos ? name : name.substr(last + 2))) continue;
    return name;
  }
  return {};
}

}  // namespace

// Definitions are found at namespace and class level: a '{' there opens a namespace, a class, a
// function's body, a ctor's braced member, or a variable's initializer, told by the text before it.
void Source::FindFunctions() {
  // A scope is looked into for further definitions. A body is recorded as one range when it
  // closes. A member is any other brace, kept on the stack only so that its closing brace is
  // matched to it.
  enum Kind { kScope, kBody, kMember };
  struct Open {
    Kind kind;
    size_t head;
    std::string name;
  };
  std::vector<Open> stack;
  // `head` is where the text of the definition now being read starts. It moves on after each
  // finished declaration, opened scope or closed body, and all naming below works on the text from
  // it to the brace.
  size_t head = 0, d = 0;
  int paren = 0;
  // The whole stack is searched, as the top may be a member brace nested inside a body.
  auto inBody = [&] {
    return std::any_of(stack.begin(), stack.end(), [](const Open& o) { return o.kind == kBody; });
  };
  static const std::set<std::string> scopeWords = {"namespace", "class", "struct", "union", "enum", "extern"};
  const size_t n = code_.size();
  for (size_t i = 0; i < n; ++i) {
    if (d < directives_.size() && i == directives_[d].first) {
      // Jumps to the line break that ends the directive; the loop's own step then passes it.
      i = directives_[d].second;
      // Keeps an #include or #define out of the text of the next definition. Within a body, a
      // parameter list or a member brace the head must stay where it is, for the definition it
      // belongs to is not finished.
      if (!inBody() && paren == 0 && (stack.empty() || stack.back().kind == kScope)) head = i;
      ++d;
      continue;
    }
    const char c = code_[i];
    if (c == '(') {
      ++paren;
      continue;
    }
    if (c == ')') {
      // Held at zero, so a stray ')' cannot make the count negative and upset the tests for a
      // top-level position.
      paren = std::max(0, paren - 1);
      continue;
    }
    const bool body = inBody();
    if (c == '{') {
      // Braces in a body, in parentheses (a default argument such as "X x = {}") or in another
      // member open nothing that needs a name.
      if (body || paren > 0 || (!stack.empty() && stack.back().kind == kMember)) {
        stack.push_back({kMember, i, {}});
        continue;
      }
      const std::string text = OneLine(std::string_view(code_).substr(head, i - head));
      // Its first word, past a template's parameters and attributes.
      std::string first;
      {
        size_t k = 0;
        for (;;) {
          while (k < text.size() && text[k] == ' ') ++k;
          // Counts angle brackets to find the end of the parameters, so "template <class T> struct
          // X" yields "struct" as its first word and is seen as a scope. The loop goes round again
          // for repeated template heads and attributes.
          if (text.compare(k, 8, "template") == 0 && text.find('<', k) != std::string::npos) {
            int angle = 0;
            size_t a = text.find('<', k);
            for (; a < text.size(); ++a) {
              if (text[a] == '<') ++angle;
              if (text[a] == '>' && --angle == 0) break;
            }
            k = a + 1;
            continue;
          }
          if (text.compare(k, 2, "[[") == 0 && text.find("]]", k) != std::string::npos) {
            k = text.find("]]", k) + 2;
            continue;
          }
          break;
        }
        size_t e = k;
        while (e < text.size() && WordChar(text[e])) ++e;
        first = text.substr(k, e - k);
        // An access label before it in a class ("public: void f()") is no part of it.
        if ((first == "public" || first == "private" || first == "protected") && text.find(':', e) != std::string::npos) {
          size_t f = text.find(':', e) + 1;
          while (f < text.size() && text[f] == ' ') ++f;
          size_t g = f;
          while (g < text.size() && WordChar(text[g])) ++g;
          first = text.substr(f, g - f);
        }
      }
      // '=' at the top level: an initializer ("const std::vector<X> k = {").
      size_t equals = std::string::npos;
      {
        int depth = 0;
        for (size_t k = 0; k < text.size(); ++k) {
          if (text[k] == '(' || text[k] == '[') ++depth;
          if (text[k] == ')' || text[k] == ']') --depth;
          // Default arguments lie inside parentheses and are not seen at depth 0. The neighbours
          // are checked so that "==", "!=", "<=" and ">=" do not count as an assignment.
          if (depth == 0 && text[k] == '=' && (k + 1 >= text.size() || text[k + 1] != '=') &&
              (k == 0 || std::string_view("=!<>").find(text[k - 1]) == std::string_view::npos)) {
            equals = k;
            break;
          }
        }
      }
      const bool operatorHead = text.find("operator") != std::string::npos;
      // With an '=' in its head, "struct Point origin = {" is a variable and goes on to the
      // initializer case instead of opening a scope.
      if (scopeWords.count(first) && (equals == std::string::npos || first == "namespace")) {
        stack.push_back({kScope, i, {}});
        head = i + 1;
        continue;
      }
      if (equals != std::string::npos && !operatorHead) {
        size_t e = equals;
        while (e > 0 && text[e - 1] == ' ') --e;
        // Steps back over each pair of brackets, so "int kGrid[2][3] = {" goes from "kGrid[2][3]"
        // to "kGrid[2]" to "kGrid".
        while (e > 0 && text[e - 1] == ']') {  // an array: "kRows[] = {"
          const size_t open = text.rfind('[', e - 1);
          if (open == std::string::npos) break;
          e = open;
          while (e > 0 && text[e - 1] == ' ') --e;
        }
        size_t b = e;
        while (b > 0 && WordChar(text[b - 1])) --b;
        // An initializer is recorded like a function's body, under the variable's name, so that a
        // use inside a table at file level can be attributed to that table.
        stack.push_back({kBody, head, text.substr(b, e - b)});
        continue;
      }
      // A ctor's member given a braced value ("A::A(int x) : b_(x), c_{x} {") belongs to its head.
      std::string trimmed = Trimmed(text);
      // True when a closed parameter list is followed by a single ':', the mark of a constructor's
      // member list.
      const bool initList = [&] {
        int depth = 0;
        bool closed = false;
        for (size_t k = 0; k < trimmed.size(); ++k) {
          if (trimmed[k] == '(') ++depth;
          if (trimmed[k] == ')' && --depth == 0) closed = true;
          if (closed && depth == 0 && trimmed[k] == ':' && (k + 1 >= trimmed.size() || trimmed[k + 1] != ':') &&
              (k == 0 || trimmed[k - 1] != ':'))
            return true;
        }
        return false;
      }();
      // Tells a member's brace from the body's by the character before it. In "A::A(int x) :
      // b_(x), c_{x} {" the first brace follows "c_" and is a member; the second follows '}' and
      // falls through to the naming below, where the head, still whole, gives "A::A".
      if (initList && !trimmed.empty() && (WordChar(trimmed.back()) || trimmed.back() == '>')) {
        stack.push_back({kMember, i, {}});
        continue;
      }
      const std::string name = DefinedName(text);
      if (!name.empty()) {
        stack.push_back({kBody, head, name});
        continue;
      }
      // A variable given a braced value ("Foo f{1, 2}"), named by its last word.
      size_t e = trimmed.size();
      size_t b = e;
      while (b > 0 && WordChar(trimmed[b - 1])) --b;
      // For "Foo f{1, 2}" this gives "f". The name may also be empty, when the text before the
      // brace does not end in a word; the range is recorded all the same.
      stack.push_back({kBody, head, trimmed.substr(b, e - b)});
      continue;
    }
    if (c == '}') {
      // A closing brace with no partner does not stop the scan; the next definition is simply read
      // from after it.
      if (stack.empty()) {
        head = i + 1;
        continue;
      }
      const Open open = stack.back();
      stack.pop_back();
      if (open.kind == kBody) {
        // The range starts at the first visible character of the head, so the blanks left by
        // comments above a definition are not part of it, while its return type and parameters
        // are.
        size_t begin = open.head;
        while (begin < i && Blank(code_[begin])) ++begin;
        functions_.push_back({begin, i + 1, open.name});
        head = i + 1;
      } else if (open.kind == kScope) {
        // A closing member brace leaves the head alone, since the definition around it goes on.
        head = i + 1;
      }
      continue;
    }
    // Ends a declaration without a body, or the tail of a class after its '}'. A ';' inside
    // parentheses or a body ends no declaration at this level.
    if (c == ';' && paren == 0 && !body && (stack.empty() || stack.back().kind == kScope)) head = i + 1;
  }
}

int Source::LineOf(size_t offset) const {
  return int(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) - lineStarts_.begin());
}

// Gives null for an offset between statements, such as one on a ';', a brace or the blanks around
// them. The pointer leads into this source's own list and must not outlive it.
const Statement* Source::StatementAt(size_t offset) const {
  auto it = std::upper_bound(statements_.begin(), statements_.end(), offset,
                             [](size_t at, const Statement& s) { return at < s.begin; });
  if (it == statements_.begin()) return nullptr;
  --it;
  return offset < it->end ? &*it : nullptr;
}

// Takes the literals that begin in [begin, end), in order of place. One that begins earlier and
// reaches into the range is left out. The pointers belong to this source.
std::vector<const Literal*> Source::LiteralsIn(size_t begin, size_t end) const {
  std::vector<const Literal*> in;
  auto it = std::lower_bound(literals_.begin(), literals_.end(), begin,
                             [](const Literal& l, size_t at) { return l.begin < at; });
  for (; it != literals_.end() && it->begin < end; ++it) in.push_back(&*it);
  return in;
}

// Replaces line breaks and tabs one for one, so position k of the result is still offset s.begin +
// k of the source. Use this form where a match must be traced back, and Flat where only the
// wording counts.
std::string Source::Spaced(const Statement& s, bool literals) const {
  std::string out = (literals ? withLiterals_ : code_).substr(s.begin, s.end - s.begin);
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return out;
}

// Shrinks every run of blanks to one space, so offsets into the result do not match the source.
// Without literals, the blanked contents shrink too: f("abc") becomes f(" ").
std::string Source::Flat(const Statement& s, bool literals) const {
  const std::string& from = literals ? withLiterals_ : code_;
  std::string out;
  bool space = false;
  for (size_t i = s.begin; i < s.end; ++i) {
    if (Blank(from[i])) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += from[i];
  }
  return out;
}

// One pass over the text: comments, literals (with their prefixes, raw delimiters, escapes and
// suffixes), numbers (whose digit separators are no character literals) and preprocessor lines.
void Source::Lex() {
  // Both views start as full copies and are only ever overwritten in place, character for
  // character. That keeps every offset valid in all three texts, and because line breaks are
  // spared, line numbers stay the same too.
  code_ = text_;
  withLiterals_ = text_;
  const size_t n = text_.size();
  // Looking past the end gives a null character, so the tests on the next characters need no
  // bounds checks of their own.
  auto at = [&](size_t k) { return k < n ? text_[k] : '\0'; };
  auto blankCode = [&](size_t k) {
    if (text_[k] != '\n') code_[k] = ' ';
  };
  auto blankBoth = [&](size_t k) {
    if (text_[k] != '\n') code_[k] = withLiterals_[k] = ' ';
  };
  // A line break that a backslash before it does not continue.
  auto endsLine = [&](size_t k) {
    if (text_[k] != '\n') return false;
    size_t b = k;
    // With "\r\n" line ends the backslash stands before the '\r', so that is stepped over first.
    if (b > 0 && text_[b - 1] == '\r') --b;
    return !(b > 0 && text_[b - 1] == '\\');
  };
  bool lineStart = true, directive = false;
  std::vector<std::pair<size_t, size_t>> directives;

  // Records the literal whose opening quote is at `quote` and returns the offset after its suffix,
  // where the main loop goes on. `begin` is the start of the prefix, or the quote itself when
  // there is none.
  auto literal = [&](size_t begin, std::string prefix, size_t quote) -> size_t {
    Literal l;
    l.begin = begin;
    l.prefix = std::move(prefix);
    l.character = text_[quote] == '\'';
    l.raw = !l.character && !l.prefix.empty() && l.prefix.back() == 'R';
    l.directive = directive;
    size_t close = std::string::npos, after = std::string::npos;
    if (l.raw) {
      const size_t paren = text_.find('(', quote + 1);
      const std::string delim =
          paren == std::string::npos ? std::string() : text_.substr(quote + 1, paren - quote - 1);
      // The limits are the language's own for a raw string's delimiter: at most 16 characters,
      // with no blanks, backslashes or parentheses.
      const bool sound =
          paren != std::string::npos && delim.size() <= 16 &&
          std::none_of(delim.begin(), delim.end(), [](char c) { return Blank(c) || c == '\\' || c == ')'; });
      if (sound) {
        const size_t end = text_.find(")" + delim + "\"", paren + 1);
        // Keeps the earliest offset at which a literal or comment is left open, whatever the order
        // in which they are met.
        if (end == std::string::npos) unclosed_ = std::min(unclosed_, begin);
        l.open = paren + 1;
        close = end == std::string::npos ? n : end;
        // The closing sequence is ')', the delimiter and a quote, hence the 2: for R"x(ab)x" the
        // delimiter is one long, and the literal ends three past the ')'.
        after = end == std::string::npos ? n : end + delim.size() + 2;
      } else {
        l.raw = false;  // not a raw string after all: read as a plain one
      }
    }
    if (!l.raw) {
      const char quoteChar = text_[quote];
      // A backslash takes the next character with it, so \" does not close the string and a
      // continued line does not end it. That jump can land one past the end of the text, which the
      // clamp after the loop corrects.
      size_t k = quote + 1;
      while (k < n && text_[k] != quoteChar && text_[k] != '\n') k += text_[k] == '\\' ? 2 : 1;
      k = std::min(k, n);
      if (k == n || text_[k] != quoteChar) unclosed_ = std::min(unclosed_, begin);
      l.open = quote + 1;
      close = k;
      // Without a closing quote the literal stops at the line break, so a stray quote costs at
      // most its line and not the rest of the file.
      after = k < n && text_[k] == quoteChar ? k + 1 : k;
    }
    l.close = close;
    // The delimiters of a raw string are blanked too: the code shows R"   " only.
    const size_t closingQuote = l.raw ? (after == n ? n : after - 1) : close;
    // Both quotes stay in the code view, so a statement still shows that a literal stands there,
    // though not what it says.
    for (size_t k = quote + 1; k < closingQuote && k < n; ++k) blankCode(k);
    l.body = text_.substr(l.open, close - l.open);
    // Takes in a suffix such as the "sv" of "abc"sv, so that it is not read as a separate
    // identifier by the main loop.
    size_t end = after;
    while (end < n && WordChar(text_[end])) ++end;
    l.suffix = text_.substr(after, end - after);
    l.end = end;
    l.line = LineOf(begin);
    literals_.push_back(std::move(l));
    return end;
  };

  size_t i = 0;
  while (i < n) {
    const char c = text_[i], next = at(i + 1);
    if (c == '\n') {
      // The directive's end is the offset of its line break. A break continued by a backslash
      // leaves the directive open, so a macro over several lines is one range.
      if (directive && endsLine(i)) {
        directive = false;
        directives.back().second = i;
      }
      lineStart = true;
      ++i;
    } else if (Blank(c) || (c == '\\' && (next == '\n' || (next == '\r' && at(i + 2) == '\n')))) {
      ++i;
    } else if (c == '/' && next == '/') {
      // Stops on the line break without consuming it, so that the main loop still sees it and can
      // end a directive there. A backslash at the end of the line carries the comment on to the
      // next.
      size_t k = i;
      while (k < n && !endsLine(k)) blankBoth(k++);
      i = k;
    } else if (c == '/' && next == '*') {
      size_t k = i + 2;
      while (k < n && !(text_[k] == '*' && at(k + 1) == '/')) ++k;
      if (k >= n) unclosed_ = std::min(unclosed_, i);
      k = std::min(n, k + 2);
      for (size_t b = i; b < k; ++b) blankBoth(b);
      i = k;
    } else if (c == '#' && lineStart) {
      directive = true;
      // The end is set to the text's end for now and corrected at the line break; a directive on a
      // last line without a break keeps it.
      directives.emplace_back(i, n);
      lineStart = false;
      ++i;
    } else if (IdentStart(c)) {
      // Identifiers are taken whole, so the R at the end of a longer name is never mistaken for a
      // raw string's prefix.
      size_t k = i;
      while (k < n && WordChar(text_[k])) ++k;
      const std::string word = text_.substr(i, k - i);
      static const std::set<std::string> stringPrefixes = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
      // A character literal can have a prefix but no raw form, so a word ending in R before a
      // single quote is an ordinary identifier.
      if (stringPrefixes.count(word) && (at(k) == '"' || (at(k) == '\'' && word.back() != 'R'))) {
        i = literal(i, word, k);
      } else {
        i = k;
      }
      lineStart = false;
    } else if (Digit(c) || (c == '.' && Digit(next))) {
      // Reads a number as the preprocessor does. In 1'000 the quote must not open a character
      // literal, which would blank the code after it, and the sign in 1e+5 or 0x1p-3 belongs to
      // the number.
      size_t k = i + 1;
      while (k < n) {
        const char d = text_[k];
        if (WordChar(d) || d == '.')
          ++k;
        else if (d == '\'' && WordChar(at(k + 1)))
          k += 2;  // a digit separator
        else if ((d == '+' || d == '-') &&
                 std::string_view("eEpP").find(text_[k - 1]) != std::string_view::npos)
          ++k;
        else
          break;
      }
      i = k;
      lineStart = false;
    } else if (c == '"' || c == '\'') {
      i = literal(i, "", i);
      lineStart = false;
    } else {
      ++i;
      lineStart = false;
    }
  }
  directives_ = std::move(directives);
}

// Cuts the code at ';', '{' and '}' outside parentheses, and drops these marks. "for (int i = 0; i
// < 3; ++i) {" is therefore one statement, ending at the ')'. The list comes out sorted and
// without overlaps, as StatementAt needs for its search.
void Source::Split() {
  const size_t n = code_.size();
  size_t start = 0, d = 0;
  int depth = 0;  // of parentheses: a lambda's body or a braced list inside a call stays in the call
  auto push = [&](size_t begin, size_t end, bool directive) {
    // Narrows the range to its visible characters and drops it if there are none, so every
    // statement has at least one character, and its first is never blank.
    size_t b = begin, e = end;
    while (b < e && Blank(code_[b])) ++b;
    while (e > b && Blank(code_[e - 1])) --e;
    if (b < e) statements_.push_back({b, e, directive});
  };
  for (size_t i = 0; i < n; ++i) {
    if (d < directives_.size() && i == directives_[d].first) {
      // Code before a directive is closed off as a statement of its own, even if no ';' has been
      // met, and the parenthesis count starts afresh after it.
      push(start, i, false);
      push(i, directives_[d].second, true);
      i = directives_[d].second;
      start = i;
      ++d;
      depth = 0;
      continue;
    }
    const char c = code_[i];
    if (c == '(')
      ++depth;
    else if (c == ')')
      depth = std::max(0, depth - 1);
    else if (depth == 0 && (c == ';' || c == '{' || c == '}')) {
      push(start, i, false);
      start = i + 1;
    }
  }
  push(start, n, false);
}

// `open` is the offset of the '(' itself: for "f(a, g(b))" and 1 the result is "a, g(b)". If the
// parenthesis never closes, the rest of the code is returned.
std::string Arguments(std::string_view code, size_t open) {
  int depth = 0;
  for (size_t i = open; i < code.size(); ++i) {
    if (code[i] == '(') ++depth;
    if (code[i] == ')' && --depth == 0) return std::string(code.substr(open + 1, i - open - 1));
  }
  // The start is clamped because substr throws when it lies beyond the end.
  return std::string(code.substr(open + 1 <= code.size() ? open + 1 : code.size()));
}

// Splits at commas outside all brackets: "a, f(b, c), std::map<int, int>()" gives three arguments.
// A '<' counts as a template's only when it follows a word directly and no parenthesis comes
// before the next '>', so "a < b" with spaces is left as a comparison.
std::vector<std::string> SplitArguments(std::string_view arguments) {
  std::vector<std::string> out;
  int depth = 0;
  size_t from = 0;
  auto add = [&](size_t to) {
    std::string a(arguments.substr(from, to - from));
    // For an argument of blanks alone, this erases everything and the next line has nothing left
    // to do. So "a,,b" gives "a", "" and "b", and positions are kept.
    a.erase(0, a.find_first_not_of(" \t\r\n"));
    a.erase(a.find_last_not_of(" \t\r\n") + 1);
    out.push_back(a);
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const char c = arguments[i];
    if (c == '(' || c == '[' || c == '{')
      ++depth;
    else if (c == ')' || c == ']' || c == '}')
      --depth;
    else if (c == '<' && i > 0 && WordChar(arguments[i - 1]) &&
             arguments.find('>', i) != std::string_view::npos &&
             arguments.substr(i, arguments.find('>', i) - i).find_first_of("()") == std::string_view::npos)
      i = arguments.find('>', i);  // a template's arguments: static_cast<int>, std::vector<std::string>
    else if (c == ',' && depth == 0) {
      add(i);
      from = i + 1;
    }
  }
  // An empty or blank list has no arguments, rather than one empty argument.
  if (!arguments.empty() && arguments.find_first_not_of(" \t\r\n") != std::string_view::npos)
    add(arguments.size());
  return out;
}

// Reads the .cpp and .h files below the root's folders once per run; files lying in the root
// itself are not taken. The vector is never changed afterwards, so pointers to its elements remain
// valid, and the caches further down rely on that.
const std::vector<SourceFile>& ProgramSources() {
  static const std::vector<SourceFile> files = [] {
    static const std::set<std::string> notProgram = {"tests",  "bench",   "fuzz", "resources",
                                                     "sample", "scripts", "cmake"};
    const fs::path root = testing_support::SourceDir();
    std::vector<fs::path> paths;
    for (const auto& top : fs::directory_iterator(root)) {
      const std::string folder = top.path().filename().string();
      // Hidden folders and any folder whose name starts with "build", such as "build-debug", are
      // passed over as well.
      if (!top.is_directory() || folder.empty() || folder[0] == '.' || notProgram.count(folder) ||
          folder.rfind("build", 0) == 0)
        continue;
      for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) paths.push_back(entry.path());
      }
    }
    // Directory iteration has no specified order; sorting makes the results the same on every
    // machine and run.
    std::sort(paths.begin(), paths.end());
    std::vector<SourceFile> out;
    out.reserve(paths.size());
    for (const fs::path& p : paths) {
      // Opened as binary so that the text is the file's exact bytes, with no conversion of line
      // ends.
      std::ifstream in(p, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      out.push_back({fs::relative(p, root).generic_string(), p, Source(text.str())});
    }
    return out;
  }();
  return files;
}

// Inserting into a map keeps an entry that is already there, so for a name declared twice the one
// merged first wins. VisibleDeclarations merges a file before its headers, which lets the file's
// own declarations prevail.
void Declarations::Merge(const Declarations& more) {
  namespaces.insert(more.namespaces.begin(), more.namespaces.end());
  usingNamespaces.insert(more.usingNamespaces.begin(), more.usingNamespaces.end());
  usingNames.insert(more.usingNames.begin(), more.usingNames.end());
  types.insert(more.types.begin(), more.types.end());
  macros.insert(more.macros.begin(), more.macros.end());
}

namespace {

// "  :: std :: filesystem " -> "std::filesystem".
std::string QualifiedName(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!Blank(c)) out += c;
  if (out.rfind("::", 0) == 0) out.erase(0, 2);
  return out;
}

// A namespace named through the aliases known so far.
std::string ResolvedNamespace(std::string name, const Declarations& d) {
  // Follows an alias of an alias, one step a round: with "fs" known as "std::filesystem",
  // "fs::path" becomes "std::filesystem::path". The limit of four rounds ends the loop even if two
  // aliases name each other.
  for (int k = 0; k < 4; ++k) {
    const size_t sep = name.find("::");
    const std::string first = name.substr(0, sep);
    auto it = d.namespaces.find(first);
    if (it == d.namespaces.end() || it->second == name) break;
    name = it->second + (sep == std::string::npos ? std::string() : name.substr(sep));
  }
  return name;
}

// The functions of std::filesystem that change the disk: an unqualified call of one of them in a
// source that uses the namespace is a call of it.
const std::set<std::string>& FilesystemWriters() {
  static const std::set<std::string> names = {
      "copy",        "copy_file",          "copy_symlink", "create_directory", "create_directories",
      "create_hard_link", "create_symlink", "create_directory_symlink", "remove", "remove_all",
      "rename",      "resize_file",        "permissions",  "last_write_time"};
  return names;
}

}  // namespace

// Matches each statement, flattened to single spaces, against a few patterns. Statements are taken
// in order, and a namespace alias or using-declaration is resolved through the aliases found
// before it in the same source.
Declarations DeclarationsOf(const Source& source) {
  Declarations d;
  const std::string& code = source.Code();
  auto words = {"namespace", "using", "typedef", "define"};
  // Most of the cost is in the regular expressions, so a source with none of these words is left
  // early.
  if (std::none_of(words.begin(), words.end(), [&](const char* w) { return code.find(w) != std::string::npos; }))
    return d;
  static const std::regex alias(R"(^namespace\s+(\w+)\s*=\s*([\w:\s]+)$)");
  static const std::regex directive(R"(^using\s+namespace\s+([\w:\s]+)$)");
  static const std::regex declaration(R"(^using\s+((?:::\s*)?\w+(?:\s*::\s*\w+)*\s*::\s*(\w+))$)");
  static const std::regex typeAlias(R"(^(?:template\s*<[^;]*>\s*)?using\s+(\w+)\s*=\s*(?:typename\s+)?(.+)$)");
  static const std::regex typeDef(R"(^typedef\s+(.+?)\s*\b(\w+)$)");
  // A parameter list counts only when it touches the macro's name, as the language has it. The
  // list is matched to keep it out of the body, the third group, and is not stored.
  static const std::regex define(R"(^#\s*define\s+(\w+)(\([^)]*\))?(.*)$)");
  // A type: a qualified name with perhaps template arguments, const and pointers or references.
  static const std::regex plainType(R"(^(?:const\s+)?((?:::)?\w+(?:\s*::\s*\w+)*(?:\s*<[^()]*>)?)(?:\s*const)?\s*[*&]*$)");
  for (const Statement& st : source.Statements()) {
    // Only a statement that starts with one of the words can declare.
    const char first = code[st.begin];
    if (first != 'n' && first != 'u' && first != 't' && first != '#') continue;
    const std::string flat = source.Flat(st);
    std::smatch m;
    if (st.directive) {
      if (flat.find("define") == std::string::npos || !std::regex_match(flat, m, define)) continue;
      Declarations::Macro macro;
      macro.code = Trimmed(m[3].str());
      // The directive is matched a second time with its literals in place, so that a macro has
      // both forms of its body: one for finding names and one that still shows the strings.
      const std::string literal = source.Flat(st, true);
      std::smatch ml;
      if (std::regex_match(literal, ml, define)) macro.text = Trimmed(ml[3].str());
      // A macro with an empty body, such as an include guard, is not recorded.
      if (!macro.code.empty()) d.macros[m[1]] = macro;
      continue;
    }
    if (flat.rfind("namespace", 0) == 0 && std::regex_match(flat, m, alias)) {
      d.namespaces[m[1]] = ResolvedNamespace(QualifiedName(m[2].str()), d);
    } else if (flat.rfind("using", 0) == 0 || flat.rfind("template", 0) == 0) {
      if (std::regex_match(flat, m, directive)) {
        d.usingNamespaces.insert(ResolvedNamespace(QualifiedName(m[1].str()), d));
      } else if (std::regex_match(flat, m, declaration)) {
        // With "fs" an alias of "std::filesystem", "using fs::remove;" maps "remove" to
        // "std::filesystem::remove".
        const std::string qualified = ResolvedNamespace(QualifiedName(m[1].str()), d);
        const std::string name = m[2];
        const size_t sep = qualified.rfind("::");
        const std::string owner = sep == std::string::npos ? "" : qualified.substr(0, sep);
        const size_t ownerSep = owner.rfind("::");
        // "using Base::Base;" names a class's own constructors, no function of another.
        if (owner.substr(ownerSep == std::string::npos ? 0 : ownerSep + 2) != name) d.usingNames[name] = qualified;
      } else if (std::regex_match(flat, m, typeAlias)) {
        std::smatch t;
        const std::string target = m[2];
        if (std::regex_match(target, t, plainType)) d.types[m[1]] = t[1];
      }
    } else if (flat.rfind("typedef", 0) == 0 && std::regex_match(flat, m, typeDef)) {
      std::smatch t;
      const std::string target = m[1];
      if (std::regex_match(target, t, plainType)) d.types[m[2]] = t[1];
    }
  }
  return d;
}

namespace {

// One word of the source, [from, to), and what takes its place in the view without literals and in
// the view with them.
struct Replacement {
  size_t from, to;
  std::string code, text;
};

// The replacements that resolve `code` (literals blanked) against `d`; macros expand `depth` deep.
std::vector<Replacement> Replacements(const std::string& code, const Declarations& d,
                                      const std::vector<std::pair<size_t, size_t>>& directives, int depth);

std::pair<std::string, std::string> ResolveText(const std::string& code, const std::string& text,
                                                const Declarations& d, int depth) {
  // A macro's body may name further macros, and one that names itself would expand for ever. Each
  // level adds one to the depth, so four levels are expanded and the fifth is returned as it
  // stands.
  if (depth > 4) return {code, text};
  // The edits are found in the blanked form, where words inside strings cannot match, and are then
  // applied to both forms.
  const std::vector<Replacement> edits = Replacements(code, d, {}, depth);
  std::string c, t;
  size_t at = 0;
  for (const Replacement& r : edits) {
    c += code.substr(at, r.from - at) + r.code;
    t += text.substr(at, r.from - at) + r.text;
    at = r.to;
  }
  c += code.substr(at);
  t += text.substr(at);
  return {c, t};
}

// Walks the identifiers from left to right and returns at most one edit for each. The edits are
// therefore sorted and never overlap, and the callers depend on this when they copy the stretches
// between them.
std::vector<Replacement> Replacements(const std::string& code, const Declarations& d,
                                      const std::vector<std::pair<size_t, size_t>>& directives, int depth) {
  std::vector<Replacement> out;
  if (d.namespaces.empty() && d.usingNamespaces.empty() && d.usingNames.empty() && d.types.empty() &&
      d.macros.empty())
    return out;
  const bool filesystemUsed = d.usingNamespaces.count("std::filesystem") ||
                              d.usingNamespaces.count("std::experimental::filesystem");
  const size_t n = code.size();
  size_t dir = 0;
  for (size_t i = 0; i < n;) {
    // A letter straight after a digit, as in 10ul or 0x1f, is part of a number and starts no name.
    if (!IdentStart(code[i]) || (i > 0 && (WordChar(code[i - 1]) || Digit(code[i - 1])))) {
      ++i;
      continue;
    }
    size_t e = i;
    while (e < n && WordChar(code[e])) ++e;
    const std::string word = code.substr(i, e - i);
    while (dir < directives.size() && directives[dir].second < i) ++dir;
    // Macros are not expanded inside directives; otherwise the name in a #define would be replaced
    // by its own body.
    const bool inDirective = dir < directives.size() && directives[dir].first <= i;
    size_t b = i;
    while (b > 0 && Blank(code[b - 1])) --b;
    // After '.' or '->' the name belongs to an object, so neither an alias nor a using-declaration
    // applies to it.
    const bool member = (b > 0 && code[b - 1] == '.') || (b > 1 && code[b - 1] == '>' && code[b - 2] == '-');
    const bool qualified = b > 1 && code[b - 1] == ':' && code[b - 2] == ':';
    size_t a = e;
    while (a < n && Blank(code[a])) ++a;
    const bool scoped = a + 1 < n && code[a] == ':' && code[a + 1] == ':';
    std::string replaced;
    bool found = false;
    std::string replacedText;
    if (!member && !inDirective) {
      // Macros are looked up first and even after a "::", since the preprocessor replaces them
      // before scopes have any meaning.
      auto m = d.macros.find(word);
      if (m != d.macros.end()) {
        std::tie(replaced, replacedText) = ResolveText(m->second.code, m->second.text, d, depth + 1);
        found = true;
      }
    }
    if (!found && !member && !qualified) {
      if (scoped) {
        // A namespace alias counts only when "::" follows, so a variable that shares its name is
        // left alone.
        if (auto it = d.namespaces.find(word); it != d.namespaces.end()) replaced = it->second, found = true;
      }
      if (!found) {
        if (auto it = d.types.find(word); it != d.types.end() && it->second != word)
          replaced = it->second, found = true;
      }
      // A name brought in by a using-declaration is replaced only where it stands alone, not where
      // it is itself the scope of another name.
      if (!found && !scoped) {
        if (auto it = d.usingNames.find(word); it != d.usingNames.end()) replaced = it->second, found = true;
      }
      if (!found && !scoped && filesystemUsed && FilesystemWriters().count(word) &&
          !(b > 0 && (WordChar(code[b - 1]) || code[b - 1] == '~')) ) {
        replaced = "std::filesystem::" + word;
        found = true;
      }
      if (found && replacedText.empty()) replacedText = replaced;
    }
    if (found) out.push_back({i, e, replaced, replacedText});
    // Goes on after the original word; text that has been put in is not searched again here.
    i = e;
  }
  return out;
}

}  // namespace

// Copies the code and the literal view side by side, putting in each replacement, and notes for
// each where it stood and where it stands now. Those notes are what Original and Forward use to
// convert offsets.
Resolved::Resolved(const Source& source, const Declarations& declarations) {
  std::vector<std::pair<size_t, size_t>> directives;
  for (const Statement& s : source.Statements())
    if (s.directive) directives.emplace_back(s.begin, s.end);
  const std::vector<Replacement> edits =
      Replacements(source.Code(), declarations, directives, 0);
  const std::string& code = source.Code();
  const std::string& text = source.CodeWithLiterals();
  size_t at = 0;
  code_.reserve(code.size());
  withLiterals_.reserve(text.size());
  for (const Replacement& r : edits) {
    code_.append(code, at, r.from - at);
    withLiterals_.append(text, at, r.from - at);
    std::string c = r.code, t = r.text;
    if (t.size() != c.size()) t = c;  // the two stand at the same offsets
    for (char& ch : c)
      if (ch == '\n') ch = ' ';
    for (char& ch : t)
      if (ch == '\n') ch = ' ';
    edits_.push_back({r.from, r.to, code_.size(), c.size()});
    code_ += c;
    withLiterals_ += t;
    at = r.to;
  }
  code_.append(code, at, std::string::npos);
  withLiterals_.append(text, at, std::string::npos);
}

// An offset inside a replacement maps to the start of the word it replaced; one after it is
// shifted by the change in length. With "fs" replaced by the 15 characters of "std::filesystem" in
// "fs::remove(p)", offset 17 gives 2 + (17 - 0 - 15) = 4, the 'r' of "remove".
size_t Resolved::Original(size_t at) const {
  auto it = std::upper_bound(edits_.begin(), edits_.end(), at, [](size_t x, const Edit& e) { return x < e.at; });
  if (it == edits_.begin()) return at;
  --it;
  if (at < it->at + it->length) return it->from;
  return it->to + (at - it->at - it->length);
}

// The reverse of Original: in the same example offset 4 gives 0 + 15 + (4 - 2) = 17. An offset
// inside a replaced word maps to the start of its replacement.
size_t Resolved::Forward(size_t at) const {
  auto it = std::upper_bound(edits_.begin(), edits_.end(), at, [](size_t x, const Edit& e) { return x < e.from; });
  if (it == edits_.begin()) return at;
  --it;
  if (at < it->to) return it->at;
  return it->at + it->length + (at - it->to);
}

// Appends the headers the file names directly, not those they include in turn. The file's own code
// comes first, so offsets below its length are still offsets into the file.
std::string CodeWithIncludedHeaders(const SourceFile& file) {
  static const std::map<std::string, const SourceFile*> byName = [] {
    std::map<std::string, const SourceFile*> names;
    for (const SourceFile& f : ProgramSources()) names[f.name] = &f;
    return names;
  }();
  std::string code = file.source.Code();
  for (const Literal& l : file.source.Literals()) {
    // Only a literal on a preprocessor line can name a header. The lookup drops those that match
    // no program file by its path from the root.
    if (!l.directive) continue;
    if (auto it = byName.find(l.body); it != byName.end()) code += "\n" + it->second->source.Code();
  }
  return code;
}

// Follows the includes breadth first and keeps the result under the file's address, so the
// argument must stay alive and in place, as the elements of ProgramSources do.
const Declarations& VisibleDeclarations(const SourceFile& file) {
  static std::map<const SourceFile*, Declarations> made;
  static std::map<std::string, const SourceFile*> byName;
  if (byName.empty())
    for (const SourceFile& f : ProgramSources()) byName[f.name] = &f;
  if (auto it = made.find(&file); it != made.end()) return it->second;
  // The headers it includes, and theirs, each once.
  std::vector<const SourceFile*> todo = {&file};
  // Ensures that headers which include each other, or one reached by two paths, are read only
  // once.
  std::set<const SourceFile*> seen = {&file};
  Declarations all;
  static const std::regex include(R"re(^#\s*include\s*"([^"]+)")re");
  // The list grows while it is walked, hence the index: an iterator would not survive the
  // push_back.
  for (size_t k = 0; k < todo.size(); ++k) {
    const SourceFile* f = todo[k];
    all.Merge(DeclarationsOf(f->source));
    // Keeps the slash: "canvas/a.h" gives "canvas/". For a name without one, npos + 1 wraps to 0
    // and the folder is empty.
    const std::string folder = f->name.substr(0, f->name.rfind('/') + 1);
    for (const Literal& l : f->source.Literals()) {
      if (!l.directive) continue;
      // An include may be written from the root or relative to the including file's folder, so
      // both spellings are tried.
      for (const std::string& name : {l.body, folder + l.body}) {
        auto it = byName.find(name);
        if (it != byName.end() && seen.insert(it->second).second) todo.push_back(it->second);
      }
    }
  }
  // References into a std::map stay valid when more entries are added, so callers may hold on to
  // the result.
  return made.emplace(&file, std::move(all)).first->second;
}

// The rewritten source is made on the first request for a file and kept; the pointer in the map
// leaves the object in place for as long as the program runs.
const Resolved& ResolvedSource(const SourceFile& file) {
  static std::map<const SourceFile*, std::unique_ptr<Resolved>> made;
  auto& r = made[&file];
  if (!r) r = std::make_unique<Resolved>(file.source, VisibleDeclarations(file));
  return *r;
}

// An allowance may leave out leading scopes, but only whole ones: "Bar" and "Foo::Bar" both match
// "ns::Foo::Bar", while "Bar" does not match "FooBar".
bool FunctionMatches(const std::string& function, const std::string& allowed) {
  if (function == allowed) return true;
  return function.size() > allowed.size() + 2 &&
         function.compare(function.size() - allowed.size(), allowed.size(), allowed) == 0 &&
         function.compare(function.size() - allowed.size() - 2, 2, "::") == 0;
}

// Works in two passes: every use is first given to an allowance or reported, then each allowance's
// count is compared with what it received. Both too many and too few are faults, so the list must
// match the code exactly. An empty result means it does.
std::vector<std::string> Unallowed(const std::vector<Use>& uses, const std::vector<Allowance>& allowances) {
  std::vector<std::string> faults;
  // The statements each allowance covers.
  std::vector<std::set<std::pair<std::string, size_t>>> covered(allowances.size());
  std::vector<std::vector<const Use*>> held(allowances.size());
  auto told = [](const Use& u) {
    std::string text = u.text.size() > 200 ? u.text.substr(0, 200) + "…" : u.text;
    return u.file + ":" + std::to_string(u.line) + " in " + (u.function.empty() ? "(file level)" : u.function) +
           " (" + u.what + "): " + text;
  };
  for (const Use& u : uses) {
    bool allowed = false;
    // The first matching allowance takes the use. When two could match, their order decides which
    // one's count it goes towards.
    for (size_t k = 0; k < allowances.size() && !allowed; ++k) {
      if (u.file != allowances[k].file || !FunctionMatches(u.function, allowances[k].function)) continue;
      allowed = true;
      // The set counts statements, not uses, so two uses in one statement take up only one of the
      // allowance's count.
      covered[k].insert({u.file, u.statement});
      held[k].push_back(&u);
    }
    if (!allowed) faults.push_back(told(u));
  }
  for (size_t k = 0; k < allowances.size(); ++k) {
    const Allowance& a = allowances[k];
    const size_t found = covered[k].size();
    if (found > size_t(a.count)) {
      faults.push_back(std::string(a.file) + " " + a.function + ": " + std::to_string(found) +
                       " uses, the allowance names " + std::to_string(a.count) + ":");
      // The whole group is listed, since nothing tells which of the uses is the additional one.
      for (const Use* u : held[k]) faults.push_back("  " + told(*u));
    } else if (found < size_t(a.count)) {
      faults.push_back(std::string(a.file) + " " + a.function + ": the allowance names " + std::to_string(a.count) +
                       " uses, there are " + std::to_string(found) + " (a stale allowance would let a new use pass)");
    }
  }
  return faults;
}

}  // namespace source_scan
