#pragma once
// The one reading of C++ sources that the source checks share. A source is lexed once: comments
// and the insides of string and character literals are blanked (line breaks kept, so offsets and
// line numbers stay those of the file), and each literal is kept with its prefix, suffix and text.
// Checks match per statement (up to a ';', '{' or '}' outside parentheses, a preprocessor line on
// its own), so a call whose arguments go on over several lines, or hold a braced list or a
// lambda, is one piece of text.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace source_scan {

struct Literal {
  size_t begin = 0, end = 0;   // the whole token, prefix and suffix included
  size_t open = 0, close = 0;  // its text: [open, close) holds what stands between the delimiters
  std::string prefix;          // "", "u8", "u", "U" or "L", with "R" for a raw string
  std::string suffix;          // a literal operator's name ("_cp", "_s", "sv"), or empty
  std::string body;            // the text as written (escapes unresolved)
  bool character = false;      // '…' rather than "…"
  bool raw = false;
  bool directive = false;  // in a preprocessor line (#include "…")
  int line = 0;            // of its first character, from 1
};

struct Statement {
  size_t begin = 0, end = 0;  // [begin, end) of the text; the closing ';', '{' or '}' left out
  bool directive = false;     // a preprocessor line
};

class Source {
 public:
  explicit Source(std::string text);

  const std::string& Text() const { return text_; }
  // Comments and literals' insides blanked with spaces, line breaks kept, offsets as in Text().
  const std::string& Code() const { return code_; }
  // Comments blanked, literals as they stand.
  const std::string& CodeWithLiterals() const { return withLiterals_; }
  const std::vector<Literal>& Literals() const { return literals_; }
  const std::vector<Statement>& Statements() const { return statements_; }

  int LineOf(size_t offset) const;
  // Where a comment or literal opens that the text never closes (npos when all are closed).
  size_t Unclosed() const { return unclosed_; }
  // The statement that holds `offset` (nullptr between statements).
  const Statement* StatementAt(size_t offset) const;
  // The literals whose token starts in [begin, end).
  std::vector<const Literal*> LiteralsIn(size_t begin, size_t end) const;
  // A statement's text on one line: line breaks and runs of blanks made one space, ends trimmed.
  // `literals` keeps the literals as written, else their insides are blank.
  std::string Flat(const Statement& s, bool literals = false) const;
  // The same text where every character stands at its own offset (line breaks made spaces).
  std::string Spaced(const Statement& s, bool literals = false) const;

 private:
  void Lex();
  void Split();

  std::string text_, code_, withLiterals_;
  std::vector<Literal> literals_;
  std::vector<Statement> statements_;
  std::vector<size_t> lineStarts_;
  std::vector<std::pair<size_t, size_t>> directives_;
  size_t unclosed_ = std::string::npos;  // [begin, end) of each preprocessor line
};

// A source file of the program, named below the source root with '/' between folders.
struct SourceFile {
  std::string name;
  std::filesystem::path path;
  Source source;
};

// Every .cpp and .h of the program's own folders (tests, benchmarks, fuzz targets, the build,
// resources, sample data, scripts and CMake helpers left out), read and lexed once per run.
const std::vector<SourceFile>& ProgramSources();

// The text from the parenthesis at `open` to its closing one, both left out (to the end of `code`
// when it is not closed).
std::string Arguments(std::string_view code, size_t open);
// The arguments of a call split at the commas of their own level, each trimmed.
std::vector<std::string> SplitArguments(std::string_view arguments);

bool WordChar(char c);

}  // namespace source_scan
