// One way to read: every file the program reads is opened through plat::OpenPlainFileForReading
// (platform/ReadFile.h), or a reader built on it (plat::ReadWholeFile, plat::ReadFilePrefix). That
// open never blocks and never takes a terminal, and refuses a folder, a FIFO, a socket or a device
// in the file's place. A raw opening for reading anywhere else fails this check unless the list
// below names its function and says why it may stand: a POSIX open or openat without a writing
// flag, fopen with a reading mode, an input file stream, a QFile opened to read, a picture loaded
// or read from a path (QImage, QPixmap, QIcon, QImageReader, SOIL), a mapping of a file, QSettings.
//
// The sources are read through the shared lexer (SourceScan.h): comments and literals never hide
// code, aliases and macros are resolved, and a call is matched over its whole statement.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "SourceScan.h"

namespace read_check {
namespace {

using source_scan::Allowance;
using source_scan::Source;
using Finding = source_scan::Use;

const std::vector<Allowance> kAllowed = {
    {"platform/ReadFile.cpp", "OpenPlainFileForReading", 1,
     "the one opening for reading: not blocking, no terminal, the descriptor judged (plain files only)"},
    {"platform/Checkedfs.cpp", "CopyFileTo", 1,
     "the checked copy opens its source not blocking and refuses all but a plain file by fstat of that "
     "descriptor, before a byte is read"},
    {"shell/Language.cpp", "ApplyLanguageToQt", 1,
     "Qt's own translations, from the folder Qt was installed with (QLibraryInfo::TranslationsPath), "
     "not a file of the simulator's"},
    {"launcher/Fmaintd2.cpp", "TFMain::Td2BuiltInTable", 1,
     "reads a resource compiled into the program (\":/\"), not a file on the disk"},
    {"launcher/Addonlist.cpp", "AddonListSource", 1,
     "reads a resource compiled into the program (\":/\"), not a file on the disk"},
    {"shell/Fetchkind.cpp", "DecodeVerdict", 1,
     "decodes a staged download through the descriptor plat::OpenPlainFileForReading opened and judged"},
};

std::string Spaced(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

// The raw readings in one statement: `code` with literals blanked, `literal` with them kept (both
// at the same offsets). `found(at, what)` for each.
template <class Found>
void FindInStatement(const std::string& code, const std::string& literal, bool readerInSource, Found found) {
  std::smatch m;
  // POSIX opens: a reading one has no writing flag, and opens no folder (O_DIRECTORY, O_PATH).
  static const std::regex posixOpen(R"((^|[^\w.>])(?:::\s*)?(open|open64|openat|openat2|__open_2)\s*\()");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), posixOpen); it != std::sregex_iterator(); ++it) {
    const size_t open = size_t(it->position(0) + it->length(0) - 1);
    const std::string args = source_scan::Arguments(code, open);
    const bool flags = args.find("O_") != std::string::npos;
    if (!flags) continue;  // a lambda or member of that name: no file flags
    if (args.find("O_WRONLY") != std::string::npos || args.find("O_RDWR") != std::string::npos ||
        args.find("O_DIRECTORY") != std::string::npos || args.find("O_PATH") != std::string::npos ||
        args.find("O_CREAT") != std::string::npos)
      continue;
    found(size_t(it->position(2)), "an open for reading");
  }
  // fopen and its kin with a mode that reads ("r", "rb", "r+", or one not written out).
  static const std::regex cOpen(R"((^|[^\w.>])(?:std\s*::\s*|::\s*)?(fopen|fopen64|freopen)\s*\()");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), cOpen); it != std::sregex_iterator(); ++it) {
    const size_t open = size_t(it->position(0) + it->length(0) - 1);
    const auto args = source_scan::SplitArguments(source_scan::Arguments(literal, open));
    const std::string mode = args.size() >= 2 ? args[1] : "";
    static const std::regex writes(R"re(^"[wa][^"]*"$)re");
    if (std::regex_match(mode, writes)) continue;  // the write check's
    found(size_t(it->position(2)), "fopen for reading");
  }
  // Input streams on a file.
  static const std::regex inStream(R"(\b(?:std\s*::\s*)?(basic_ifstream|wifstream|ifstream)\b)");
  if (std::regex_search(code, m, inStream)) found(size_t(m.position(1)), "an input file stream");
  // A QFile (or any device) opened to read. Qt's own buffers in memory apart.
  static const std::regex qtOpen(R"((\w+)\s*(?:\.|->)\s*open\s*\(([^;]*\bReadOnly\b[^;]*)\))");
  if (std::regex_search(code, m, qtOpen) && m[1].str().find("buffer") == std::string::npos &&
      m[1].str().find("Buffer") == std::string::npos)
    found(size_t(m.position(0)), "a QFile opened for reading");
  // Pictures from a path: load(path), a constructor given a path, a reader on a path, SOIL.
  static const std::regex load(R"((?:\.|->|::)\s*load\s*\(\s*([^)\s][^;]*))");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), load); it != std::sregex_iterator(); ++it) {
    const std::string arg = (*it)[1].str();
    if (arg.rfind("std::memory_order", 0) == 0 || arg.rfind("&", 0) == 0 || arg.rfind("memory_order", 0) == 0)
      continue;  // an atomic's load, or a picture from a device in memory
    found(size_t(it->position(0)), "a picture loaded from a path");
  }
  static const std::regex madeFromPath(
      R"(\b(QImage|QPixmap|QIcon|QBitmap|QMovie)\b\s*\w*\s*[({]\s*(QString|QStringLiteral|QLatin1String|u?")[^,)]*[,)])");
  if (std::regex_search(literal, m, madeFromPath)) found(size_t(m.position(1)), "a picture made from a path");
  static const std::regex reader(R"(\bQImageReader\b\s*\w*\s*[({]\s*([^&)}\s][^;]*))");
  if (std::regex_search(code, m, reader)) found(size_t(m.position(0)), "a picture reader on a path");
  static const std::regex setName(R"((?:\.|->)\s*setFileName\s*\()");
  if (readerInSource && std::regex_search(code, m, setName))
    found(size_t(m.position(0)), "a picture reader on a path");
  static const std::regex soil(R"(\b(SOIL_load_image|SOIL_load_OGL_texture|stbi_load|stbi_load_from_file)\s*\()");
  if (std::regex_search(code, m, soil)) found(size_t(m.position(1)), "a picture decoded from a path");
  // A mapping of a file (an anonymous one holds memory only).
  static const std::regex map(R"((^|[^\w.>])(?:::\s*)?(mmap|mmap64)\s*\()");
  if (std::regex_search(code, m, map) && code.find("MAP_ANONYMOUS") == std::string::npos &&
      code.find("MAP_ANON") == std::string::npos)
    found(size_t(m.position(2)), "a file mapped");
  static const std::regex settings(R"(\bQSettings\b\s*[*&]?\s*\w*\s*[({]\s*[^)}\s])");
  if (std::regex_search(code, m, settings)) found(size_t(m.position(0)), "settings read from a file");
}

std::vector<Finding> FindRawReads(const std::string& name, const Source& source,
                                  const source_scan::Resolved& resolved) {
  std::vector<Finding> out;
  const bool readerInSource = resolved.Code().find("QImageReader") != std::string::npos;
  for (const source_scan::Statement& s : source.Statements()) {
    if (s.directive) continue;
    const size_t begin = resolved.Forward(s.begin), end = resolved.Forward(s.end);
    const std::string code = Spaced(resolved.Code().substr(begin, end - begin));
    const std::string literal = Spaced(resolved.CodeWithLiterals().substr(begin, end - begin));
    std::set<std::string> seen;
    FindInStatement(code, literal, readerInSource, [&](size_t at, const char* what) {
      if (!seen.insert(what).second) return;
      out.push_back({name, source.FunctionAt(s.begin), s.begin, source.LineOf(resolved.Original(begin + at)), what,
                     source.Flat(s, true)});
    });
  }
  return out;
}

std::vector<Finding> FindRawReads(const std::string& text) {
  const Source source(text);
  return FindRawReads("planted.cpp", source, source_scan::Resolved(source, source_scan::DeclarationsOf(source)));
}

TEST(SourceReads, EveryFileIsOpenedForReadingThroughThePlatform) {
  std::vector<Finding> found;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    const auto more = FindRawReads(file.name, file.source, source_scan::ResolvedSource(file));
    found.insert(found.end(), more.begin(), more.end());
  }
  std::string faults;
  for (const std::string& f : source_scan::Unallowed(found, kAllowed)) faults += f + "\n";
  EXPECT_TRUE(faults.empty()) << "files opened for reading other than through plat::OpenPlainFileForReading "
                                 "(platform/ReadFile.h):\n"
                              << faults;
}

TEST(SourceReads, TheReadCheckFindsEachRawReading) {
  struct Row {
    const char* code;
    bool found;
  };
  const std::vector<Row> rows = {
      // POSIX opens.
      {R"(int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);)", true},
      {R"(int fd = open(p, O_RDONLY);)", true},
      {"const int fd =\n  ::open(p.c_str(),\n         O_CLOEXEC);", true},
      {R"(int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW);)", true},
      {R"(int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);)", true},
      {"#define READ_IT(p) ::open(p, O_RDONLY)\nvoid F() { int fd = READ_IT(x); }", true},
      {R"(int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);)", false},
      {R"(int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);)", false},
      {R"(int fd = ::openat(base, name, O_PATH | O_NOFOLLOW);)", false},
      {R"(if (open(url)) Go();)", false},
      {R"(// int fd = ::open(p, O_RDONLY);)", false},
      {R"x(const char* s = "::open(p, O_RDONLY)";)x", false},
      // C files.
      {R"(std::FILE* f = std::fopen(file.c_str(), "rb");)", true},
      {R"(FILE* f = fopen(name, "r");)", true},
      {R"(FILE* f = fopen(name, mode);)", true},
      {R"(FILE* f = fopen(name, "wb");)", false},
      // Streams.
      {R"(std::ifstream in(path, std::ios::binary);)", true},
      {"namespace io = std;\nvoid F() { io::ifstream in(path); }", true},
      {R"(std::ofstream out(path);)", false},
      // Qt files.
      {R"(QFile f(name); f.open(QIODevice::ReadOnly);)", true},
      {R"(file->open(QIODevice::ReadOnly | QIODevice::Text);)", true},
      {R"(buffer.open(QIODevice::ReadOnly);)", false},
      {R"(QSettings s(path, QSettings::IniFormat);)", true},
      // Pictures.
      {R"(picture.load(QString::fromStdString(file.string()), "JPG");)", true},
      {R"(if (!jpeg.load(name)) return;)", true},
      {R"(image->load(path);)", true},
      {R"(QImage image(QString::fromStdString(p.string()));)", true},
      {R"(QPixmap pixmap("plik.bmp");)", true},
      {R"(QImageReader reader(QString::fromStdString(file.string()), "jpg");)", true},
      {R"(QImageReader reader; reader.setFileName(name);)", true},
      {R"(unsigned char* p = SOIL_load_image(file.c_str(), &w, &h, &c, SOIL_LOAD_RGBA);)", true},
      {R"(QImageReader reader(&buffer, "jpg");)", false},
      {R"(image.loadFromData(bytes);)", false},
      {R"(unsigned char* p = SOIL_load_image_from_memory(data, size, &w, &h, &c, 4);)", false},
      {R"(const char* b = base.load(std::memory_order_relaxed);)", false},
      {R"(int k = counter.load();)", false},
      {R"(QImage image(w, h, QImage::Format_RGB32);)", false},
      {R"(QIcon icon(QPixmap::fromImage(picture));)", false},
      // Mappings.
      {R"(void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);)", true},
      {R"(void* m = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);)", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const std::string text = std::string("void Planted() {\n") + r.code + "\n}\n";
    const std::string defined = std::string(r.code).rfind("#define", 0) == 0 || std::string(r.code).rfind("namespace", 0) == 0
                                    ? std::string(r.code) + "\n"
                                    : text;
    EXPECT_EQ(!FindRawReads(defined).empty(), r.found);
  }
}

TEST(SourceReads, TheReadCheckNamesTheFunctionAndLine) {
  const auto found = FindRawReads("namespace {\n\nbool Peek(const char* p) {\n  int fd =\n      ::open(p, O_RDONLY);\n"
                                  "  return fd >= 0;\n}\n\n}  // namespace\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].function, "Peek");
  EXPECT_EQ(found[0].line, 5);
  EXPECT_EQ(found[0].what, "an open for reading");
  // An allowance names one function and how many of its statements read: one more fails.
  EXPECT_TRUE(source_scan::Unallowed(found, {{"planted.cpp", "Peek", 1, "a reason"}}).empty());
  EXPECT_FALSE(source_scan::Unallowed(found, {{"planted.cpp", "Other", 1, "a reason"}}).empty());
}

}  // namespace
}  // namespace read_check
