#include "SourceScan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace source_scan {

bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

namespace {

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

Source::Source(std::string text) : text_(std::move(text)) {
  lineStarts_.push_back(0);
  for (size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == '\n') lineStarts_.push_back(i + 1);
  Lex();
  Split();
}

int Source::LineOf(size_t offset) const {
  return int(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) - lineStarts_.begin());
}

const Statement* Source::StatementAt(size_t offset) const {
  auto it = std::upper_bound(statements_.begin(), statements_.end(), offset,
                             [](size_t at, const Statement& s) { return at < s.begin; });
  if (it == statements_.begin()) return nullptr;
  --it;
  return offset < it->end ? &*it : nullptr;
}

std::vector<const Literal*> Source::LiteralsIn(size_t begin, size_t end) const {
  std::vector<const Literal*> in;
  auto it = std::lower_bound(literals_.begin(), literals_.end(), begin,
                             [](const Literal& l, size_t at) { return l.begin < at; });
  for (; it != literals_.end() && it->begin < end; ++it) in.push_back(&*it);
  return in;
}

std::string Source::Spaced(const Statement& s, bool literals) const {
  std::string out = (literals ? withLiterals_ : code_).substr(s.begin, s.end - s.begin);
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return out;
}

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
  code_ = text_;
  withLiterals_ = text_;
  const size_t n = text_.size();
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
    if (b > 0 && text_[b - 1] == '\r') --b;
    return !(b > 0 && text_[b - 1] == '\\');
  };
  bool lineStart = true, directive = false;
  std::vector<std::pair<size_t, size_t>> directives;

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
      const bool sound =
          paren != std::string::npos && delim.size() <= 16 &&
          std::none_of(delim.begin(), delim.end(), [](char c) { return Blank(c) || c == '\\' || c == ')'; });
      if (sound) {
        const size_t end = text_.find(")" + delim + "\"", paren + 1);
        if (end == std::string::npos) unclosed_ = std::min(unclosed_, begin);
        l.open = paren + 1;
        close = end == std::string::npos ? n : end;
        after = end == std::string::npos ? n : end + delim.size() + 2;
      } else {
        l.raw = false;  // not a raw string after all: read as a plain one
      }
    }
    if (!l.raw) {
      const char quoteChar = text_[quote];
      size_t k = quote + 1;
      while (k < n && text_[k] != quoteChar && text_[k] != '\n') k += text_[k] == '\\' ? 2 : 1;
      k = std::min(k, n);
      if (k == n || text_[k] != quoteChar) unclosed_ = std::min(unclosed_, begin);
      l.open = quote + 1;
      close = k;
      after = k < n && text_[k] == quoteChar ? k + 1 : k;
    }
    l.close = close;
    // The delimiters of a raw string are blanked too: the code shows R"   " only.
    const size_t closingQuote = l.raw ? (after == n ? n : after - 1) : close;
    for (size_t k = quote + 1; k < closingQuote && k < n; ++k) blankCode(k);
    l.body = text_.substr(l.open, close - l.open);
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
      if (directive && endsLine(i)) {
        directive = false;
        directives.back().second = i;
      }
      lineStart = true;
      ++i;
    } else if (Blank(c) || (c == '\\' && (next == '\n' || (next == '\r' && at(i + 2) == '\n')))) {
      ++i;
    } else if (c == '/' && next == '/') {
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
      directives.emplace_back(i, n);
      lineStart = false;
      ++i;
    } else if (IdentStart(c)) {
      size_t k = i;
      while (k < n && WordChar(text_[k])) ++k;
      const std::string word = text_.substr(i, k - i);
      static const std::set<std::string> stringPrefixes = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
      if (stringPrefixes.count(word) && (at(k) == '"' || (at(k) == '\'' && word.back() != 'R'))) {
        i = literal(i, word, k);
      } else {
        i = k;
      }
      lineStart = false;
    } else if (Digit(c) || (c == '.' && Digit(next))) {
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

void Source::Split() {
  const size_t n = code_.size();
  size_t start = 0, d = 0;
  int depth = 0;  // of parentheses: a lambda's body or a braced list inside a call stays in the call
  auto push = [&](size_t begin, size_t end, bool directive) {
    size_t b = begin, e = end;
    while (b < e && Blank(code_[b])) ++b;
    while (e > b && Blank(code_[e - 1])) --e;
    if (b < e) statements_.push_back({b, e, directive});
  };
  for (size_t i = 0; i < n; ++i) {
    if (d < directives_.size() && i == directives_[d].first) {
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

std::string Arguments(std::string_view code, size_t open) {
  int depth = 0;
  for (size_t i = open; i < code.size(); ++i) {
    if (code[i] == '(') ++depth;
    if (code[i] == ')' && --depth == 0) return std::string(code.substr(open + 1, i - open - 1));
  }
  return std::string(code.substr(open + 1 <= code.size() ? open + 1 : code.size()));
}

std::vector<std::string> SplitArguments(std::string_view arguments) {
  std::vector<std::string> out;
  int depth = 0;
  size_t from = 0;
  auto add = [&](size_t to) {
    std::string a(arguments.substr(from, to - from));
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
  if (!arguments.empty() && arguments.find_first_not_of(" \t\r\n") != std::string_view::npos)
    add(arguments.size());
  return out;
}

const std::vector<SourceFile>& ProgramSources() {
  static const std::vector<SourceFile> files = [] {
    static const std::set<std::string> notProgram = {"tests",  "bench",   "fuzz", "resources",
                                                     "sample", "scripts", "cmake"};
    const fs::path root = testing_support::SourceDir();
    std::vector<fs::path> paths;
    for (const auto& top : fs::directory_iterator(root)) {
      const std::string folder = top.path().filename().string();
      if (!top.is_directory() || folder.empty() || folder[0] == '.' || notProgram.count(folder) ||
          folder.rfind("build", 0) == 0)
        continue;
      for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) paths.push_back(entry.path());
      }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<SourceFile> out;
    out.reserve(paths.size());
    for (const fs::path& p : paths) {
      std::ifstream in(p, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      out.push_back({fs::relative(p, root).generic_string(), p, Source(text.str())});
    }
    return out;
  }();
  return files;
}

}  // namespace source_scan
