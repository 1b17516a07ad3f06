#pragma once
// The one reading of C++ sources that the source checks share. A source is lexed once: comments
// and the insides of string and character literals are blanked (line breaks kept, so offsets and
// line numbers stay those of the file), and each literal is kept with its prefix, suffix and text.
// Checks match per statement (up to a ';', '{' or '}' outside parentheses, a preprocessor line on
// its own), so a call whose arguments go on over several lines, or hold a braced list or a
// lambda, is one piece of text.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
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

// A function's definition (or a variable's initializer at namespace or class level, a lambda in it
// included): [begin, end) from its head to its closing brace, and its name as written there
// ("Unpack7z::List", "DocumentOpenerRef", "kAllowed").
struct Function {
  size_t begin = 0, end = 0;
  std::string name;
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
  // The definitions of the source, in order; none nests in another.
  const std::vector<Function>& Functions() const { return functions_; }
  // The name of the definition that holds `offset` ("" at file level).
  std::string FunctionAt(size_t offset) const;

 private:
  void Lex();
  void Split();
  void FindFunctions();

  std::string text_, code_, withLiterals_;
  std::vector<Literal> literals_;
  std::vector<Statement> statements_;
  std::vector<Function> functions_;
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
// The code of a program source followed by the code of each program header it includes (by the
// name it is included under, one level): where a check looks for the names the source declares.
std::string CodeWithIncludedHeaders(const SourceFile& file);

// The text from the parenthesis at `open` to its closing one, both left out (to the end of `code`
// when it is not closed).
std::string Arguments(std::string_view code, size_t open);
// The arguments of a call split at the commas of their own level, each trimmed.
std::vector<std::string> SplitArguments(std::string_view arguments);

bool WordChar(char c);

// What a source declares that changes the name a call goes by: namespace aliases
// (`namespace stdfs = std::filesystem;`), using-directives and using-declarations, type aliases
// (`using Out = QFile;`, `typedef`) and macros. The checks key on the name that is called, so a
// source is read with these resolved (Resolve below).
struct Declarations {
  std::map<std::string, std::string> namespaces;  // alias -> what it names ("std::filesystem")
  std::set<std::string> usingNamespaces;          // resolved ("std::filesystem")
  std::map<std::string, std::string> usingNames;  // name -> its qualified name ("std::filesystem::copy")
  std::map<std::string, std::string> types;       // alias -> the type it names
  struct Macro {
    std::string code, text;  // its body: literals blanked, and as written
  };
  std::map<std::string, Macro> macros;
  void Merge(const Declarations& more);
};
Declarations DeclarationsOf(const Source& source);

// A source's text with every alias, using, type alias and macro replaced by what it names
// (`stdfs::remove` read as `std::filesystem::remove`, `DROP(p)` as `::unlink(p)`). Original() maps
// an offset of the resolved text back to the source's own, so findings name the source's lines.
class Resolved {
 public:
  Resolved(const Source& source, const Declarations& declarations);
  const std::string& Code() const { return code_; }
  const std::string& CodeWithLiterals() const { return withLiterals_; }
  size_t Original(size_t at) const;  // resolved -> source
  size_t Forward(size_t at) const;   // source -> resolved
 private:
  struct Edit {
    size_t from, to;     // [from, to) of the source replaced
    size_t at, length;   // by [at, at + length) of the resolved text
  };
  std::string code_, withLiterals_;
  std::vector<Edit> edits_;
};

// The declarations a program source sees: its own and those of the program's headers it includes
// (and they include).
const Declarations& VisibleDeclarations(const SourceFile& file);
// A program source resolved with what it sees (made once per run).
const Resolved& ResolvedSource(const SourceFile& file);

// An allowance of a check: a function of a file (its name as Functions() gives it, or its last
// parts: "List" for "Unpack7z::List") where the check's calls may stand, how many statements hold
// them, and why. A further use in that function, or one anywhere else, fails the check; so does an
// allowance that names more uses than there are.
struct Allowance {
  const char* file;
  const char* function;
  int count;
  const char* reason;
};

// One finding of a check: where it stands and what it is.
struct Use {
  std::string file, function;
  size_t statement = 0;  // offset of its statement in the source (uses in one statement are one)
  int line = 0;
  std::string what, text;
};

bool FunctionMatches(const std::string& function, const std::string& allowed);
// The faults of a check's findings against its allowances, one line each ("file:line (what): text",
// or what is wrong with an allowance).
std::vector<std::string> Unallowed(const std::vector<Use>& uses, const std::vector<Allowance>& allowances);

}  // namespace source_scan
