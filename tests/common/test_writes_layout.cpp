// One way to write: outside platform/ no source file changes the disk itself. Every creation,
// write, append, rename, copy, delete, change of a time or a mode goes through the platform's
// checked functions (platform/Checkedfs.h, platform/FileIo.h), which open beneath a handle on the
// simulator's root. A raw writing call anywhere else fails this check unless the list below names
// its place and says why it may stand. Programs we run that write are named in their own list with
// where they write and why that place is checked.
//
// The sources are read through the shared lexer (SourceScan.h): comments and literals never hide
// code, and a call is matched over its whole statement, however many lines it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "SourceScan.h"

namespace write_check {
namespace {

using source_scan::Source;
using source_scan::Statement;

struct Allowed {
  const char* file;  // relative to the source tree
  const char* text;  // a piece of the statement, as written (blanks made one space)
  const char* reason;
};

// The only way past the check: one exact place each, with a reason true of every caller.
const std::vector<Allowed> kAllowed = {
    {"shell/Unpack7z.cpp", "QTemporaryFile file",
     "7-Zip's listing goes to a private temporary file in the system's temporary folder, never into "
     "the root; it is read back and removed with the object"},
    {"viewer/Printfile.cpp", "printer.setOutputFileName(QString::fromLocal8Bit(written_.c_str()))",
     "Qt's print engine writes into the print's own private folder (plat::PrivateFolder), outside the root; "
     "the file reaches the root only through plat::CopyFileTo"},
};

// The programs we run that write, with where they write and why that place is checked. Every call
// of plat::RunProgram, plat::StartProgram or RunAndWaitCommand outside platform/ is named here by
// its file and a piece of its statement.
struct ProgramWrite {
  const char* file;     // the place that runs it
  const char* call;     // a piece of the statement that runs it
  const char* program;  // what runs
  const char* writes;   // where it writes (nothing, for a program that only reads)
  const char* checked;  // why that place is beneath the root, or why it needs no check
};

const std::vector<ProgramWrite> kProgramsThatWrite = {
    {"shell/Unpack7z.cpp", "RunAndWaitCommand(program, args, output)", "7-Zip (x, l)",
     "the unpacking's folder; its listing to the caller's output file",
     "unpacks into a staging folder whose result is moved with the checked functions; the listing comes "
     "through the pipe into the checked writer (plat::ProgramOutput)"},
    {"shell/Unpack7z.cpp", "plat::RunProgram(program, args, {}, output.empty()",
     "7-Zip (x, l) without windows", "as above", "as above"},
    {"addons/Fclient.cpp", "plat::RunProgram(program, args, {}, kArchiveTestMs, output)", "7-Zip (t)",
     "nothing but its listing, to the caller's output file",
     "the listing comes through the pipe into the checked writer (plat::ProgramOutput)"},
    {"addons/Finstall.cpp", "plat::RunProgram(tool, {(data / \"mime\").string()}", "update-mime-database",
     "the user's data folder (XDG), outside the root",
     "the desktop's own database, not the simulator's files"},
    {"addons/Finstall.cpp", "plat::RunProgram(tool, {(data / \"applications\").string()}",
     "update-desktop-database", "the user's data folder (XDG), outside the root",
     "the desktop's own database, not the simulator's files"},
    {"launcher/Fmaintextures.cpp", "plat::RunProgram(program, args, folder)", "7-Zip (a textures.7z)",
     "textures.7z in the root",
     "7-Zip writes into a staging folder of our own (plat::StagingFolder); the archive is moved over "
     "textures.7z with plat::MovePath"},
    {"launcher/Fmainpacks.cpp", "RunAndWaitCommand(sevenZip,", "7-Zip (l -slt)",
     "download\\info.txt in the root",
     "the listing comes through the pipe into the checked writer (plat::ProgramOutput), opened and checked "
     "before 7-Zip runs"},
    {"gis/Fgisump.cpp", "RunAndWaitCommand(program, args, {}, workFolder", "cvs checkout and update",
     "gisdata\\UMP in the root",
     "a first checkout goes through a staging folder; an update runs only in a working copy with no link "
     "leading out of the root (gis/Umpcheckout.h)"},
    {"launcher/Simstart.cpp", "plat::StartProgram(program.string(), args, root, &why)", "the simulator",
     "its own files in the root", "the simulator is the program whose root this is"},
    {"launcher/Simstart.cpp", "plat::StartProgram(runnerPath, all, root, &why)",
     "the simulator under its runner", "its own files in the root",
     "the simulator is the program whose root this is"},
};

struct Finding {
  std::string file;
  int line;
  std::string what, text;
};

// The names a source gives QFile, QDir and QSaveFile objects: variables, members, parameters,
// pointers and references. QBuffer names apart: they write to memory.
struct Names {
  std::set<std::string> files, buffers;
};

Names NamesOf(const std::string& code) {
  static const std::regex fileDecl(
      R"(\b(?:QFile|QDir|QSaveFile|QFileDevice)\b\s*(?:const\s+)?[*&]*\s*(?:const\s+)?([A-Za-z_]\w*)\s*[({;=,)\[])");
  static const std::regex fileMade(
      R"(\b([A-Za-z_]\w*)\s*=\s*(?:new\s+|std::make_unique<\s*|std::make_shared<\s*)(?:QFile|QDir|QSaveFile)\b)");
  static const std::regex fileHeld(R"(<\s*(?:QFile|QDir|QSaveFile)\s*>\s*([A-Za-z_]\w*)\s*[({;=,)])");
  static const std::regex bufferDecl(R"(\bQBuffer\b\s*[*&]*\s*([A-Za-z_]\w*))");
  Names names;
  auto collect = [&](const std::regex& rx, std::set<std::string>& into) {
    for (std::sregex_iterator it(code.begin(), code.end(), rx), end; it != end; ++it)
      into.insert((*it)[1].str());
  };
  if (code.find("QFile") != std::string::npos || code.find("QDir") != std::string::npos ||
      code.find("QSaveFile") != std::string::npos) {
    collect(fileDecl, names.files);
    collect(fileMade, names.files);
    collect(fileHeld, names.files);
  }
  if (code.find("QBuffer") != std::string::npos) collect(bufferDecl, names.buffers);
  for (const char* notName : {"const", "operator", "override", "final"}) names.files.erase(notName);
  return names;
}

struct Pattern {
  const char* what;
  std::regex rx;
  std::vector<const char*> words;  // the expression is tried only on a statement holding one of these
};

const std::vector<Pattern>& Patterns() {
  static const std::vector<Pattern> patterns = {
      {"a picture saved to a path",
       std::regex(R"((\.|->)\s*save\s*\(\s*[^)&\s]|\bQ(Image|Pixmap|Picture)\s*::\s*save\b)"),
       {"save"}},
      {"a picture, PDF or lock file written",
       std::regex(R"(\bQ(ImageWriter|PdfWriter|LockFile)\b)"),
       {"QImageWriter", "QPdfWriter", "QLockFile"}},
      {"a printer printing to a file",
       std::regex(R"((\.|->|::)\s*setOutputFileName\b)"),
       {"setOutputFileName"}},
      {"a file opened for writing",
       std::regex(
           R"(\b(QIODevice|QIODeviceBase|QFile|QFileDevice|QSaveFile)\s*::\s*(OpenModeFlag\s*::\s*)?(WriteOnly|Append|ReadWrite|Truncate|NewOnly)\b)"),
       {"WriteOnly", "Append", "ReadWrite", "Truncate", "NewOnly"}},
      {"QSaveFile", std::regex(R"(\bQSaveFile\b)"), {"QSaveFile"}},
      {"settings kept in a file",
       std::regex(R"(\bQSettings\b[^;]*\bQSettings\s*::\s*\w*Format\b)"),
       {"QSettings"}},
      {"a temporary file or folder",
       std::regex(R"(\b(QTemporaryFile|QTemporaryDir|mkstemp|mkstemps|mkdtemp|tmpfile)\b)"),
       {"Temporary", "mkstemp", "mkdtemp", "tmpfile"}},
      {"a stream that writes",
       std::regex(R"(\b(ofstream|fstream|wofstream|wfstream|basic_ofstream|basic_fstream)\b)"),
       {"fstream"}},
      {"a program's output sent to a file",
       std::regex(
           R"(\bsetStandard(Output|Error)File\s*\((?!\s*QProcess\s*::\s*nullDevice\s*\(\s*\)\s*[,)]))"),
       {"setStandard"}},
      {"a file created, renamed, linked or deleted",
       std::regex(
           R"((^|[^\w.>:])(std\s*::\s*|::\s*)?(creat|rename|renameat|renameat2|remove|unlink|unlinkat|rmdir|mkdir|mkdirat|mkfifo|mknod|symlink|symlinkat|linkat|truncate)\s*\()"),
       {"creat", "rename", "remove", "unlink", "rmdir", "mkdir", "mkfifo", "mknod", "link", "truncate"}},
      {"a file's time or mode changed",
       std::regex(
           R"((^|[^\w.>:])(std\s*::\s*|::\s*)?(utime|utimes|utimensat|futimens|futimes|lutimes|futimesat|chmod|fchmod|fchmodat|lchmod|chown|fchown|lchown|fchownat)\s*\()"),
       {"utime", "futime", "chmod", "chown"}},
      {"std::filesystem creating, copying, removing or changing a mode",
       std::regex(
           R"(\b(create_directory|create_directories|create_symlink|create_directory_symlink|create_hard_link|copy_file|copy_symlink|remove_all|resize_file|(fs|filesystem)\s*::\s*(copy|rename|remove|permissions))\s*\()"),
       {"create_", "copy", "remove", "rename", "resize_file", "permissions"}},
      {"QDir or QFile creating, renaming, copying, removing or changing a mode or time",
       std::regex(
           R"((\.|->)\s*(mkdir|mkpath|rmdir|rmpath|removeRecursively|moveToTrash|setPermissions|setFileTime)\s*\(|\bQ(File|FileDevice|Dir|SaveFile)\s*::\s*(remove|rename|copy|link|resize|moveToTrash|setPermissions|setFileTime|mkdir|mkpath|rmdir|rmpath|removeRecursively)\b|\bQ(File|Dir)\s*[({][^;]*[)}]\s*\.\s*(remove|rename|copy|link|resize|open)\s*\()"),
       {"mkdir", "mkpath", "rmdir", "rmpath", "removeRecursively", "moveToTrash", "setPermissions",
        "setFileTime", "QFile", "QDir", "QSaveFile"}},
  };
  return patterns;
}

// The open modes that read only.
bool ReadsOnly(const std::string& mode) {
  static const std::regex readFlag(
      R"(\b(QIODevice|QIODeviceBase|QFile|QFileDevice)\s*::\s*(OpenModeFlag\s*::\s*)?(ReadOnly|Text|Unbuffered|ExistingOnly)\b|[|()\s])");
  return std::regex_replace(mode, readFlag, "").empty();
}

// The raw writing calls of one statement. `code` has literals blanked, `literal` keeps them; both
// have the statement's offsets, so a match's offset names its line.
void FindInStatement(const std::string& code, const std::string& literal, const Names& names,
                     const std::function<void(size_t, const char*)>& add) {
  auto holds = [&](const std::vector<const char*>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return code.find(w) != std::string::npos; });
  };
  static const std::regex algorithmRemove(R"(\bstd\s*::\s*remove(_if)?\s*\(\s*[\w.>\-]*begin\s*\()");
  for (const Pattern& p : Patterns()) {
    if (!holds(p.words)) continue;
    std::smatch m;
    if (!std::regex_search(code, m, p.rx)) continue;
    if (std::string(p.what) == "a file created, renamed, linked or deleted" &&
        std::regex_search(code, algorithmRemove))
      continue;
    if (std::string(p.what) == "a file opened for writing" &&
        std::any_of(names.buffers.begin(), names.buffers.end(), [&](const std::string& b) {
          return std::regex_search(code, std::regex("\\b" + b + R"(\s*(\.|->)\s*open\s*\()"));
        }))
      continue;
    add(size_t(m.position(0)), p.what);
  }

  // fopen and its kin: only a literal mode that reads passes.
  if (code.find("open") != std::string::npos) {
    static const std::regex fopenCall(
        R"((^|[^\w.>:])(std\s*::\s*|::\s*)?(fopen|fopen64|freopen|_wfopen|fdopen|popen)\s*\()");
    static const std::regex readMode(R"re(^(u8|L)?"[rbte]*"$)re");
    for (std::sregex_iterator it(code.begin(), code.end(), fopenCall), end; it != end; ++it) {
      const size_t at = size_t(it->position(0) + it->length(0)) - 1;
      const auto args = source_scan::SplitArguments(source_scan::Arguments(literal, at));
      if (args.size() < 2) continue;
      if (!std::regex_search(args[1], readMode))
        add(size_t(it->position(3)),
            args[1].find('"') == 0 ? "fopen for writing" : "fopen with its mode in a variable");
    }
    // POSIX open: its flags are read; flags in a variable cannot be, and fail.
    static const std::regex openCall(R"((^|[^\w.>:])(::\s*)?(open|open64|openat|openat64|openat2)\s*\()");
    static const std::regex writeFlag(R"(\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b)");
    static const std::regex flagsOnly(R"(^(\s|\||\(|\)|O_[A-Z0-9_]+|\d+)*$)");
    static const std::regex oneExpression(R"(^[A-Za-z_][\w.\->:\[\]&*]*$)");
    for (std::sregex_iterator it(code.begin(), code.end(), openCall), end; it != end; ++it) {
      const std::string name = (*it)[3];
      const size_t at = size_t(it->position(0) + it->length(0)) - 1;
      const auto args = source_scan::SplitArguments(source_scan::Arguments(code, at));
      const size_t flagsAt = name.rfind("openat", 0) == 0 ? 2 : 1;
      if (name == "openat2" && args.size() >= 3) {
        add(size_t(it->position(3)), "openat2");
        continue;
      }
      // POSIX open takes a path, flags and perhaps a mode; openat a folder before them.
      if (args.size() <= flagsAt || args.size() > flagsAt + 2) continue;
      const std::string& flags = args[flagsAt];
      if (std::regex_search(flags, writeFlag))
        add(size_t(it->position(3)), "open for writing");
      else if (!std::regex_search(flags, flagsOnly) && std::regex_search(flags, oneExpression))
        add(size_t(it->position(3)), "open with its flags in a variable");
    }
  }

  // A time set through std::filesystem: last_write_time with a time (not an error code) given.
  if (code.find("last_write_time") != std::string::npos) {
    static const std::regex setTime(R"(\blast_write_time\s*\()");
    static const std::regex errorCode(R"(^\w*(ec|err|error|code)\d*$)", std::regex::icase);
    for (std::sregex_iterator it(code.begin(), code.end(), setTime), end; it != end; ++it) {
      const auto args = source_scan::SplitArguments(
          source_scan::Arguments(code, size_t(it->position(0) + it->length(0)) - 1));
      if (args.size() >= 3 || (args.size() == 2 && !std::regex_search(args[1], errorCode)))
        add(size_t(it->position(0)), "a file's time changed");
    }
  }

  // What is done through a QFile's or QDir's name: a rename, copy, removal, or an open whose mode
  // the check cannot read.
  for (const std::string& name : names.files) {
    if (code.find(name) == std::string::npos) continue;
    const std::regex use("\\b" + name + R"(\s*(\.|->)\s*(remove|rename|copy|link|resize|open)\s*\()");
    for (std::sregex_iterator it(code.begin(), code.end(), use), end; it != end; ++it) {
      const std::string what = (*it)[2];
      if (what != "open") {
        add(size_t(it->position(0)),
            "QDir or QFile creating, renaming, copying, removing or changing a mode or time");
        continue;
      }
      const std::string mode = source_scan::Arguments(code, size_t(it->position(0) + it->length(0)) - 1);
      static const std::regex written(R"(\b(WriteOnly|Append|ReadWrite|Truncate|NewOnly)\b)");
      if (!std::regex_search(mode, written) && !ReadsOnly(mode))
        add(size_t(it->position(0)), "a file opened with a mode the check cannot read");
    }
  }
}

// The raw writing calls of one source text. `header` is the text of the header beside a .cpp
// (members declared there are used here).
std::vector<Finding> FindRawWrites(const std::string& name, const Source& source,
                                   const Source* header = nullptr) {
  Names names = NamesOf(source.Code());
  if (header) {
    const Names more = NamesOf(header->Code());
    names.files.insert(more.files.begin(), more.files.end());
    names.buffers.insert(more.buffers.begin(), more.buffers.end());
  }
  std::vector<Finding> out;
  for (const source_scan::Statement& s : source.Statements()) {
    const std::string code = source.Spaced(s);
    if (s.directive && code.find("include") != std::string::npos &&
        std::regex_search(code, std::regex(R"(^#\s*include\b)")))
      continue;
    const std::string literal = source.Spaced(s, true);
    std::set<std::string> seen;
    FindInStatement(code, literal, names, [&](size_t at, const char* what) {
      if (!seen.insert(what).second) return;
      std::string text = source.Flat(s, true);
      if (text.size() > 200) text = text.substr(0, 200) + "…";
      out.push_back({name, source.LineOf(s.begin + at), what, text});
    });
  }
  return out;
}

std::vector<Finding> FindRawWrites(const std::string& name, const std::string& text) {
  return FindRawWrites(name, Source(text));
}

const Source* HeaderBeside(const std::string& name) {
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cpp") != 0) return nullptr;
  const std::string header = name.substr(0, name.size() - 4) + ".h";
  for (const source_scan::SourceFile& f : source_scan::ProgramSources())
    if (f.name == header) return &f.source;
  return nullptr;
}

}  // namespace

TEST(Layout, OnlyThePlatformWritesTheDisk) {
  std::vector<Finding> faults;
  std::set<size_t> allowedSeen;
  size_t scanned = 0, lines = 0;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    // platform/ is the one place that writes.
    if (file.name.rfind("platform/", 0) == 0) continue;
    ++scanned;
    lines += size_t(std::count(file.source.Text().begin(), file.source.Text().end(), '\n'));
    for (const Finding& f : FindRawWrites(file.name, file.source, HeaderBeside(file.name))) {
      bool allowed = false;
      for (size_t k = 0; k < kAllowed.size(); ++k)
        if (f.file == kAllowed[k].file && f.text.find(kAllowed[k].text) != std::string::npos)
          allowed = true, allowedSeen.insert(k);
      if (!allowed) faults.push_back(f);
    }
  }
  EXPECT_GT(scanned, 300u);
  EXPECT_GT(lines, 100000u);
  std::string all;
  for (const Finding& f : faults)
    all += f.file + ":" + std::to_string(f.line) + " (" + f.what + "): " + f.text + "\n";
  EXPECT_TRUE(faults.empty())
      << faults.size()
      << " raw writing calls outside platform/; write through platform/Checkedfs.h or "
         "platform/FileIo.h, or name the place in kAllowed with its reason:\n"
      << all;
  // Every allowance still names a place that exists (a stale one would let a new call pass).
  for (size_t k = 0; k < kAllowed.size(); ++k)
    EXPECT_TRUE(allowedSeen.count(k)) << "an allowance names no raw call any more: " << kAllowed[k].file
                                      << " \"" << kAllowed[k].text << "\"";

  // Every program we run is named with where it writes and why that place is checked.
  static const std::regex run(R"(\b(RunProgram|StartProgram|RunAndWaitCommand)\s*\()");
  std::set<size_t> named;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    if (file.name.rfind("platform/", 0) == 0 || file.name.rfind("shell/Fwait.", 0) == 0) continue;
    const std::string& code = file.source.Code();
    if (code.find("RunProgram") == std::string::npos && code.find("StartProgram") == std::string::npos &&
        code.find("RunAndWaitCommand") == std::string::npos)
      continue;
    for (const Statement& s : file.source.Statements()) {
      const std::string flat = file.source.Flat(s);
      if (s.directive || !std::regex_search(flat, run)) continue;
      const std::string text = file.source.Flat(s, true);
      bool found = false;
      for (size_t k = 0; k < kProgramsThatWrite.size(); ++k)
        if (file.name == kProgramsThatWrite[k].file &&
            text.find(kProgramsThatWrite[k].call) != std::string::npos)
          found = true, named.insert(k);
      // A declaration or a definition runs nothing.
      static const std::regex declared(
          R"(^(static\s+)?(plat::)?(ProcessResult|bool|UnpackResult)\s+\w+\s*\()");
      if (!found && !std::regex_search(flat, declared))
        ADD_FAILURE()
            << file.name << ":" << file.source.LineOf(s.begin)
            << ": a program is run here that kProgramsThatWrite does not name (what it writes, where, and "
               "why that place is checked): "
            << text;
    }
  }
  for (size_t k = 0; k < kProgramsThatWrite.size(); ++k) {
    const ProgramWrite& p = kProgramsThatWrite[k];
    EXPECT_TRUE(named.count(k)) << "kProgramsThatWrite names a call that is gone: " << p.file << " \""
                                << p.call << "\"";
    EXPECT_TRUE(*p.program && *p.writes && *p.checked) << p.file << " \"" << p.call << "\"";
  }
}

// The check itself finds each kind of raw write, and passes what is no write.
TEST(Layout, TheWriteCheckFindsEachRawCall) {
  struct Row {
    const char* code;
    bool found;
  };
  const std::vector<Row> rows = {
      // Pictures.
      {R"(picture.save(QString::fromStdString(p.string()), "BMP");)", true},
      {R"(image->save(p);)", true},
      {R"(QImage(w, h, QImage::Format_RGB32).save(name);)", true},
      {R"(std::invoke(&QImage::save, image, name, nullptr, -1);)", true},
      {R"(auto ok = QPixmap::save;)", true},
      {R"(QImageWriter writer(name);)", true},
      {R"(picture.save(&buffer, "BMP");)", false},
      {R"(painter.save();)", false},
      {R"(painter->save();)", false},
      // Files opened for writing.
      {R"(QFile f(name); f.open(QIODevice::WriteOnly);)", true},
      {R"(f.open(QIODeviceBase::WriteOnly);)", true},
      {R"(f.open(QIODevice::OpenModeFlag::ReadWrite);)", true},
      {R"(f.open(QFile::Append);)", true},
      {R"(f.open(QIODevice::ReadOnly | QIODevice::Truncate);)", true},
      {"f.open(QIODevice::ReadOnly |\n       QIODevice::Append);", true},
      {R"(void Keep(QFile& out) { out.open(mode); })", true},
      {R"(QFile in(name); in.open(QIODevice::ReadOnly | QIODevice::Text);)", false},
      {R"(QBuffer buffer(&bytes); buffer.open(QIODevice::WriteOnly);)", false},
      {R"(QSaveFile out(name);)", true},
      {R"(std::ofstream out(path);)", true},
      {R"(std::fstream io(path, std::ios::in | std::ios::out);)", true},
      {R"(std::ifstream in(path);)", false},
      {R"(FILE* f = std::fopen(p.c_str(), "wb");)", true},
      {"FILE* f = std::fopen(p.c_str(),\n                      \"a\");", true},
      {R"(FILE* f = fopen(p.c_str(), mode);)", true},
      {R"(FILE* f = std::fopen(p.c_str(), "r+");)", true},
      {R"(FILE* f = std::fopen(p.c_str(), "rb");)", false},
      {R"(int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);)", true},
      {"int fd = ::open(p.c_str(),\n    O_RDWR);", true},
      {R"(int fd = ::open(p.c_str(), flags, 0644);)", true},
      {R"(int fd = openat(dir, name, O_CREAT | O_EXCL | O_WRONLY, 0600);)", true},
      {R"(int fd = ::creat(p.c_str(), 0644);)", true},
      {R"(int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);)", false},
      {R"(bool open(const std::string& path, int flags);)", false},
      {R"(QSettings s(path, QSettings::IniFormat);)", true},
      {R"(auto* s = new QSettings(name, QSettings::NativeFormat, this);)", true},
      {R"(QPdfWriter pdf(name);)", true},
      {R"(printer.setOutputFileName(name);)", true},
      {R"(printer->setOutputFileName(name);)", true},
      {R"(std::invoke(&QPrinter::setOutputFileName, printer, name);)", true},
      {R"(QLockFile lock(name + ".lock");)", true},
      // Renames, copies and deletions.
      {R"(std::rename(a, b);)", true},
      {R"(::unlink(p.c_str());)", true},
      {R"(v.erase(std::remove(v.begin(), v.end(), x), v.end());)", false},
      {R"(name.remove(0, 3);)", false},
      {R"(fs::rename(a, b, ec);)", true},
      {R"(std::filesystem::remove(p, ec);)", true},
      {"std::filesystem::remove(\n    p, ec);", true},
      {R"(fs::create_directories(p, ec);)", true},
      {R"(fs::copy_file(a, b, ec);)", true},
      {R"(fs::copy(a, b);)", true},
      {R"(std::filesystem::remove_all(p);)", true},
      {R"(QDir().mkpath(path);)", true},
      {R"(QDir(folder).removeRecursively();)", true},
      {R"(void Clean(QDir* dir) { dir->removeRecursively(); })", true},
      {R"(void Make(const QDir& at) { at.mkpath("x"); })", true},
      {R"(void Drop(QFile* f) { f->remove(); })", true},
      {R"(void Drop(QDir& d) { d.remove(name); })", true},
      {R"(auto* f = new QFile(name); f->rename(other);)", true},
      {R"(QFile::remove(name);)", true},
      {R"(QFile::copy(a, b);)", true},
      {R"(QFile::rename(a, b);)", true},
      {R"(QFile(p).remove();)", true},
      {R"(QFile(p).rename(q);)", true},
      {R"(QFile(p).copy(q);)", true},
      {R"(QFile f(name); f.rename(other);)", true},
      {R"(QString f(name); f.remove(0, 1);)", false},
      // Times and modes.
      {R"(fs::permissions(p, fs::perms::owner_exec, fs::perm_options::add, ec);)", true},
      {R"(std::filesystem::permissions(p, fs::perms::owner_all);)", true},
      {R"(fs::last_write_time(p, when, ec);)", true},
      {R"(fs::last_write_time(p, when);)", true},
      {R"(const auto t = fs::last_write_time(p, ec);)", false},
      {R"(const auto perms = fs::status(p, ec).permissions();)", false},
      {R"(::utimensat(AT_FDCWD, p.c_str(), times, 0);)", true},
      {R"(futimens(fd, times);)", true},
      {R"(utime(p.c_str(), &t);)", true},
      {R"(::utimes(p.c_str(), tv);)", true},
      {R"(::chmod(p.c_str(), 0755);)", true},
      {R"(fchmod(fd, 0644);)", true},
      {R"(file.setPermissions(QFileDevice::ExeOwner);)", true},
      {R"(file.setFileTime(when, QFileDevice::FileModificationTime);)", true},
      // Temporary files and programs' output.
      {R"(QTemporaryFile temp;)", true},
      {R"(p.setStandardOutputFile(name);)", true},
      {R"(process.setStandardOutputFile(QProcess::nullDevice());)", false},
      {R"(p.setStandardErrorFile(QProcess::nullDevice());)", false},
      {R"(p.setStandardOutputFile(QProcess::nullDevice() + name);)", true},
      {"p.setStandardErrorFile(\n    out);", true},
      // What hides no code.
      {R"(plat::MovePath(a, b, ec);)", false},
      {R"(plat::Root().Remove(p, ec);)", false},
      {R"(// fs::remove(p, ec); in a comment)", false},
      {R"(/* std::ofstream out(p); */ int x = 0;)", false},
      {R"(log("fs::rename(a, b) failed");)", false},
      {R"--(const char* s = R"x(std::ofstream o(p); )" )x"; )--", false},
      {R"(#include <fstream>)", false},
      // Literals and comments never hide what follows them.
      {"const char* open = \"/*\";\nstd::ofstream out(p);\nconst char* close = \"*/\";", true},
      {"const char* url = \"http://x\"; std::ofstream out(p);", true},
      {"const char c = '\"'; std::ofstream out(p); const char d = '\"';", true},
      {"const char* s = R\"(\"/*)\"; std::ofstream out(p); // */", true},
      {"auto n = 1'000'000; std::ofstream out(p); auto m = 2'0;", true},
      {"auto s = u8\"/*\"; auto t = U\"*/\"; std::ofstream out(p);", true},
      {"auto s = \"\\\"/*\"; std::ofstream out(p);", true},
      {"auto s = \"x\"_cp; /* a */ std::ofstream out(p);", true},
      {"#define ASCII \"/*\"\nstd::ofstream out(p);", true},
  };
  for (const Row& r : rows) EXPECT_EQ(!FindRawWrites("x.cpp", r.code).empty(), r.found) << r.code;
}

// A finding names the line where the call stands, also after literals and comments over lines.
TEST(Layout, TheWriteCheckNamesTheLineOfTheCall) {
  const std::string text =
      "const char* a = \"/*\";\n"         // 1
      "/* a comment\n"                    // 2
      "   over lines */\n"                // 3
      "const char* b = R\"(\n"            // 4
      "  raw // */ text\n"                // 5
      ")\";\n"                            // 6
      "void F(const std::string& p) {\n"  // 7
      "  std::rename(p.c_str(),\n"        // 8
      "              \"x\");\n"           // 9
      "}\n";
  const std::vector<Finding> found = FindRawWrites("x.cpp", text);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 8);
  EXPECT_EQ(found[0].text, "std::rename(p.c_str(), \"x\")");
}

// Every source whose literals hold a comment's mark ("/*", "*/", "//": the ones a reading that
// knew no literals lost from there on, scenery/Symbuffer.cpp, scenery/Syminclude.cpp and
// viewer/Celltools.cpp among them) is read to its end: a write planted after its last line is found.
TEST(Layout, TheWriteCheckReadsSourcesWithCommentMarksInLiteralsToTheirEnd) {
  size_t planted = 0;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    const auto& literals = file.source.Literals();
    if (std::none_of(literals.begin(), literals.end(), [](const source_scan::Literal& l) {
          return l.body.find("/*") != std::string::npos || l.body.find("*/") != std::string::npos ||
                 l.body.find("//") != std::string::npos;
        }))
      continue;
    ++planted;
    const std::string text = file.source.Text() + "\nvoid Planted() { std::ofstream out(\"x\"); }\n";
    const int last = int(std::count(text.begin(), text.end(), '\n'));  // the planted line
    const std::vector<Finding> found = FindRawWrites(file.name, text);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Finding& f) { return f.line == last; }))
        << file.name << ": a write planted at line " << last << " is not found";
  }
  EXPECT_GE(planted, 10u);
}

}  // namespace write_check

// A program is started only by platform/Process.cpp and the wait window (shell/Fwait.cpp), which
// hand it no file by name and send its output through the checked writer: a process started
// anywhere else could write where no check looks. The forms that start one, each planted.
namespace {

const std::regex& ProcessStart() {
  static const std::regex start(
      R"(\bQProcess\b|\bposix_spawnp?\s*\(|\b(?:::)?fork\s*\(\s*\)|\b(?:::)?exec(?:l|lp|le|v|vp|vpe|ve)\s*\(|)"
      R"(\b(?:std\s*::\s*|::)?(?:system|popen)\s*\(|\bdup2\s*\(|\bsetChildProcessModifier\b)");
  return start;
}

bool StartsAProgram(const std::string& code) {
  source_scan::Source source(code);
  for (const source_scan::Statement& s : source.Statements())
    if (std::regex_search(source.Flat(s), ProcessStart())) return true;
  return false;
}

}  // namespace

TEST(Layout, OnlyThePlatformStartsPrograms) {
  struct Row {
    const char* code;
    bool found;
  };
  const Row rows[] = {
      {"QProcess p; p.start(program, args);", true},
      {"QProcess::startDetached(program, args);", true},
      {"int rc = QProcess::execute(\"7z\", args);", true},
      {"auto* p = new QProcess(this);", true},
      {"posix_spawnp(&pid, file, nullptr, nullptr, argv, environ);", true},
      {"pid_t pid = fork();", true},
      {"execvp(argv[0], argv);", true},
      {"std::system(command.c_str());", true},
      {"FILE* f = popen(cmd,\n \"r\");", true},
      {"::dup2(fd, 1);", true},
      {"// QProcess p; p.start(x);\nint a = 1;", false},
      {"const char* s = \"QProcess fork() system(x)\";", false},
      {"plat::RunProgram(program, args, folder);", false},
      {"int forked = 0; systemName(x); executable(y);", false},
  };
  for (const Row& row : rows) EXPECT_EQ(StartsAProgram(row.code), row.found) << row.code;

  std::string faults;
  size_t scanned = 0;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    ++scanned;
    if (file.name.rfind("platform/Process.", 0) == 0 || file.name.rfind("shell/Fwait.", 0) == 0) continue;
    for (const source_scan::Statement& s : file.source.Statements())
      if (!s.directive && std::regex_search(file.source.Flat(s), ProcessStart()))
        faults += file.name + ":" + std::to_string(file.source.LineOf(s.begin)) + ": " + file.source.Flat(s, true) + "\n";
  }
  EXPECT_GT(scanned, 300u);
  EXPECT_TRUE(faults.empty()) << "programs are started only through platform/Process.h (RunProgram, StartProgram, "
                                 "ProgramOutput) or the wait window; started here:\n"
                              << faults;
}
