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

using source_scan::Allowance;

// The only way past the check: a function and how many of its statements write, each with a
// reason true of every caller. A further raw write in the function fails, as does one elsewhere.
const std::vector<Allowance> kAllowed = {
    {"common/Dbf.cpp", "DBFile::CutAt", 1,
     "cuts the table's own descriptor, opened through the check (plat::OpenForWriting): the check and the "
     "change act on one descriptor"},
    {"store/Cell.cpp", "CellFile::SaveCell", 1,
     "cuts the cell file's descriptor, opened through the check (plat::OpenForWriting) just before: the "
     "check and the change act on one descriptor"},
    {"shell/Unpack7z.cpp", "ListArchive", 1,
     "7-Zip's listing goes to a private temporary file in the system's temporary folder, never into "
     "the root; it is read back and removed with the object"},
    {"viewer/Printfile.cpp", "PrintFile::Begin", 1,
     "Qt's print engine writes into the print's own private folder (plat::PrivateFolder), outside the root; "
     "the file reaches the root only through plat::CopyFileTo"},
};

// The programs we run that write, with where they write and why that place is checked. Every use
// of plat::RunProgram, plat::StartProgram or RunAndWaitCommand outside platform/ (a call, or the
// function named as a value) is named here by its function and how many statements there use one.
struct ProgramWrite {
  const char* file;     // the place that runs it
  const char* function;
  int count;
  const char* program;  // what runs
  const char* writes;   // where it writes (nothing, for a program that only reads)
  const char* checked;  // why that place is beneath the root, or why it needs no check
};

const std::vector<ProgramWrite> kProgramsThatWrite = {
    {"shell/Unpack7z.cpp", "RunUnderWaitWindow", 2, "7-Zip (x, l), with the wait window or without windows",
     "the unpacking's folder; its listing to the caller's output file",
     "unpacks into a staging folder whose result is moved with the checked functions; the listing comes "
     "through the pipe into the checked writer (plat::ProgramOutput)"},
    {"addons/Fclient.cpp", "TFClient::OfferNewVersion", 1, "7-Zip (t)",
     "nothing but its listing, to the caller's output file",
     "the listing comes through the pipe into the checked writer (plat::ProgramOutput)"},
    {"addons/Fclient.cpp", "StagedArchiveFault", 1, "7-Zip (l, t) over a downloaded archive",
     "nothing but its listing, to the caller's output file",
     "the listing comes through the pipe into the checked writer (plat::ProgramOutput); the test itself "
     "writes nothing"},
    {"addons/Finstall.cpp", "RegisterScriptType", 2, "update-mime-database and update-desktop-database",
     "the user's data folder (XDG), outside the root", "the desktop's own database, not the simulator's files"},
    {"launcher/Fmaintextures.cpp", "DefaultRunPacker", 1, "7-Zip (a textures.7z)", "textures.7z in the root",
     "7-Zip writes into a staging folder of our own (plat::StagingFolder); the archive is moved over "
     "textures.7z with plat::MovePath"},
    {"launcher/Fmainpacks.cpp", "TFMain::LiBoPackClick", 1, "7-Zip (l -slt)", "download\\info.txt in the root",
     "the listing comes through the pipe into the checked writer (plat::ProgramOutput), opened and checked "
     "before 7-Zip runs"},
    {"gis/Fgisump.cpp", "TFGisData::BuUmpCheckoutClick", 1, "cvs checkout and update", "gisdata\\UMP in the root",
     "a first checkout goes through a staging folder; an update runs only in a working copy with no link "
     "leading out of the root (gis/Umpcheckout.h)"},
    {"launcher/Simstart.cpp", "StartSimulator", 2, "the simulator, by itself or under its runner",
     "its own files in the root", "the simulator is the program whose root this is"},
};

using Finding = source_scan::Use;

// The names a source gives QFile, QDir and QSaveFile objects: variables, members, parameters,
// pointers and references; and those of std::filebuf and QSvgGenerator objects. QBuffer names
// apart: they write to memory.
struct Names {
  std::set<std::string> files, buffers, filebufs, generators;
  std::set<std::string> own;  // lambdas the source defines: an unqualified call names them
};

Names NamesOf(const std::string& code) {
  static const std::regex fileDecl(
      R"(\b(?:QFile|QDir|QSaveFile|QFileDevice)\b\s*(?:const\s+)?[*&]*\s*(?:const\s+)?([A-Za-z_]\w*)\s*[({;=,)\[])");
  static const std::regex fileMade(
      R"(\b([A-Za-z_]\w*)\s*=\s*(?:new\s+|std::make_unique<\s*|std::make_shared<\s*)(?:QFile|QDir|QSaveFile)\b)");
  static const std::regex fileHeld(R"(<\s*(?:QFile|QDir|QSaveFile)\s*>\s*([A-Za-z_]\w*)\s*[({;=,)])");
  static const std::regex bufferDecl(R"(\bQBuffer\b\s*[*&]*\s*([A-Za-z_]\w*))");
  static const std::regex filebufDecl(
      R"(\b(?:basic_filebuf\s*<[^>]*>|wfilebuf|filebuf)\s*(?:const\s+)?[*&]*\s*([A-Za-z_]\w*)\s*[({;=,)\[])");
  static const std::regex generatorDecl(
      R"(\bQSvgGenerator\b\s*(?:>\s*)?[*&]*\s*([A-Za-z_]\w*)\s*[({;=,)\[])");
  static const std::regex generatorMade(R"(\b([A-Za-z_]\w*)\s*=\s*(?:new\s+|std::make_unique<\s*)QSvgGenerator\b)");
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
  // "auto name = [": found from each "= [" back to its name.
  for (size_t at = code.find('['); at != std::string::npos; at = code.find('[', at + 1)) {
    size_t k = at;
    while (k > 0 && code[k - 1] == ' ') --k;
    if (k == 0 || code[k - 1] != '=' || (k > 1 && std::string_view("=!<>").find(code[k - 2]) != std::string_view::npos))
      continue;
    --k;
    while (k > 0 && code[k - 1] == ' ') --k;
    const size_t e = k;
    while (k > 0 && source_scan::WordChar(code[k - 1])) --k;
    size_t b = k;
    while (b > 0 && (code[b - 1] == ' ' || code[b - 1] == '&')) --b;
    if (e > k && b >= 4 && code.compare(b - 4, 4, "auto") == 0) names.own.insert(code.substr(k, e - k));
  }
  if (code.find("filebuf") != std::string::npos) collect(filebufDecl, names.filebufs);
  if (code.find("QSvgGenerator") != std::string::npos) {
    collect(generatorDecl, names.generators);
    collect(generatorMade, names.generators);
  }
  for (const char* notName : {"const", "operator", "override", "final"}) {
    names.files.erase(notName);
    names.filebufs.erase(notName);
    names.generators.erase(notName);
  }
  return names;
}

struct Pattern {
  const char* what;
  std::regex rx;
  std::vector<const char*> words;  // the expression is tried only on a statement holding one of these
};

// The C library's and the system's calls that change the disk. Each is found called, or named as
// a value (a function pointer, std::invoke, a callback): what is named may be called.
#define WRITING_C_CALLS "rename|remove|link|truncate|" WRITING_C_CALLS_RARE
// Names that are also common words of the code ("link", "open", "remove") are taken for a function
// named as a value only with '&' or a qualification before them ("&::link", "std::remove").
#define WRITING_C_CALLS_RARE                                                                             \
  "creat|creat64|renameat|renameat2|unlink|unlinkat|rmdir|mkdir|mkdirat|mkfifo|mkfifoat|"             \
  "mknod|mknodat|linkat|symlink|symlinkat|truncate64|ftruncate|ftruncate64|fallocate|"    \
  "posix_fallocate|setxattr|lsetxattr|fsetxattr|removexattr|lremovexattr|fremovexattr|utime|utimes|"   \
  "utimensat|futimens|futimes|lutimes|futimesat|chmod|fchmod|fchmodat|lchmod|chown|fchown|lchown|"      \
  "fchownat"

const std::vector<Pattern>& Patterns() {
  static const std::vector<Pattern> patterns = {
      {"a picture saved to a path",
       std::regex(R"((\.|->)\s*save\s*\(\s*[^)&\s]|\bQ(Image|Pixmap|Picture)\s*::\s*save\b)"),
       {"save"}},
      {"a picture, PDF, document or lock file written",
       std::regex(R"(\bQ(ImageWriter|PdfWriter|LockFile|TextDocumentWriter)\b)"),
       {"QImageWriter", "QPdfWriter", "QLockFile", "QTextDocumentWriter"}},
      {"a file opened for a program", std::regex(R"(\bposix_spawn_file_actions_add(open|fchdir|chdir_np)\b)"),
       {"posix_spawn_file_actions_add"}},
      {"a picture saved by a library", std::regex(R"(\b(SOIL_save_\w+|stbi_write_\w+)\b)"), {"SOIL_save", "stbi_write"}},
      {"an SVG drawing written to a file", std::regex(R"(\bQSvgGenerator\s*::\s*setFileName\b)"), {"QSvgGenerator"}},
      {"a printer printing to a file",
       std::regex(R"((\.|->|::)\s*setOutputFileName\b)"),
       {"setOutputFileName"}},
      {"a file opened for writing",
       std::regex(
           R"(\b(QIODevice|QIODeviceBase|QFile|QFileDevice|QSaveFile)\s*::\s*(OpenModeFlag\s*::\s*)?(WriteOnly|Append|ReadWrite|Truncate|NewOnly)\b)"),
       {"WriteOnly", "Append", "ReadWrite", "Truncate", "NewOnly"}},
      {"QSaveFile", std::regex(R"(\bQSaveFile\b)"), {"QSaveFile"}},
      {"settings kept by QSettings (settings go through the INI class)", std::regex(R"(\bQSettings\b)"),
       {"QSettings"}},
      {"a database file", std::regex(R"(\bQSqlDatabase\b|\bQSqlDriver\b)"), {"QSql"}},
      {"a temporary file or folder",
       std::regex(R"(\b(QTemporaryFile|QTemporaryDir|mkstemp|mkstemps|mkostemp|mkostemps|mkdtemp|tmpfile)\b)"),
       {"Temporary", "mkstemp", "mkostemp", "mkdtemp", "tmpfile"}},
      {"a stream that writes",
       std::regex(R"(\b(ofstream|fstream|wofstream|wfstream|basic_ofstream|basic_fstream)\b)"),
       {"fstream"}},
      {"a file buffer opened", std::regex(R"(\b(basic_filebuf|wfilebuf|filebuf)\s*(<[^>]*>\s*)?::\s*open\b)"),
       {"filebuf"}},
      {"a program's output sent to a file",
       std::regex(
           R"(\bsetStandard(Output|Error)File\s*\((?!\s*QProcess\s*::\s*nullDevice\s*\(\s*\)\s*[,)]))"),
       {"setStandard"}},
      {"a file created, renamed, linked or deleted",
       std::regex(R"((^|[^\w.>:~])(std\s*::\s*|::\s*)?()" WRITING_C_CALLS R"()\s*\()"),
       {"creat", "rename", "remove", "unlink", "rmdir", "mkdir", "mkfifo", "mknod", "link", "truncate",
        "fallocate", "xattr", "utime", "chmod", "chown"}},
      {"a writing call named as a value",
       std::regex(R"((?:[=,({&]|\breturn)\s*&?\s*(?:std\s*::\s*|::\s*)?()" WRITING_C_CALLS_RARE
                  R"(|fopen|fopen64|freopen|fdopen|popen|openat|openat64|gzopen|gzopen64|syscall|mmap|mmap64)\s*([,;)}]|$)|)"
                  R"((?:[=,({]|\breturn)\s*(?:&\s*(?:std\s*::\s*|::\s*)?|std\s*::\s*|::\s*)()" WRITING_C_CALLS
                  R"(|open|open64)\s*([,;)}]|$))"),
       {"creat", "rename", "remove", "unlink", "rmdir", "mkdir", "mkfifo", "mknod", "link", "truncate",
        "fallocate", "xattr", "utime", "chmod", "chown", "open", "syscall", "mmap"}},
      {"std::filesystem creating, copying, removing or changing a mode",
       std::regex(
           R"(\b(create_directory|create_directories|create_symlink|create_directory_symlink|create_hard_link|copy_file|copy_symlink|remove_all|resize_file)\b|\b(fs|filesystem)\s*::\s*(copy|rename|remove|permissions)\b(?!\s*::))"),
       {"create_", "copy", "remove", "rename", "resize_file", "permissions"}},
      {"QDir or QFile creating, renaming, copying, removing or changing a mode or time",
       std::regex(
           R"((\.|->)\s*(mkdir|mkpath|rmdir|rmpath|removeRecursively|moveToTrash|setPermissions|setFileTime)\s*\(|\bQ(File|FileDevice|Dir|SaveFile)\s*::\s*(remove|rename|copy|link|resize|moveToTrash|setPermissions|setFileTime|mkdir|mkpath|rmdir|rmpath|removeRecursively)\b|\bQ(File|Dir)\s*[({][^;]*[)}]\s*\.\s*(remove|rename|copy|link|resize|open)\s*\(|\bQDir\s*::\s*(current|home|root|temp)\s*\(\s*\)\s*(\.|->)\s*(remove|rename)\s*\()"),
       {"mkdir", "mkpath", "rmdir", "rmpath", "removeRecursively", "moveToTrash", "setPermissions",
        "setFileTime", "QFile", "QDir", "QSaveFile"}},
  };
  return patterns;
}
#undef WRITING_C_CALLS
#undef WRITING_C_CALLS_RARE

// The open modes that read only.
bool ReadsOnly(const std::string& mode) {
  static const std::regex readFlag(
      R"(\b(QIODevice|QIODeviceBase|QFile|QFileDevice)\s*::\s*(OpenModeFlag\s*::\s*)?(ReadOnly|Text|Unbuffered|ExistingOnly)\b|[|()\s])");
  return std::regex_replace(mode, readFlag, "").empty();
}

// A std::ios open mode that reads only.
bool StreamReadsOnly(const std::string& mode) {
  static const std::regex readFlag(R"(\b(std\s*::\s*)?(ios|ios_base)\s*::\s*(in|binary)\b|[|()\s])");
  return std::regex_replace(mode, readFlag, "").empty();
}

// The system calls that change the disk, by number.
bool WritingSyscall(const std::string& number) {
  static const std::regex writing(
      R"(^(SYS_|__NR_)(open|openat|openat2|creat|rename|renameat|renameat2|unlink|unlinkat|rmdir|mkdir|mkdirat|link|linkat|symlink|symlinkat|truncate|ftruncate|fallocate|mknod|mknodat|chmod|fchmod|fchmodat|fchmodat2|chown|fchown|lchown|fchownat|utime|utimes|utimensat|futimesat|setxattr|lsetxattr|fsetxattr|removexattr|lremovexattr|fremovexattr|open_by_handle_at|name_to_handle_at|copy_file_range|sendfile|splice|pwrite64|pwritev|pwritev2|write|writev|io_uring_setup|io_uring_enter|mmap)$)");
  static const std::regex named(R"(^(SYS_|__NR_)\w+$)");
  return std::regex_search(number, writing) || !std::regex_search(number, named);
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
    if (std::string(p.what) == "a file created, renamed, linked or deleted") {
      if (std::regex_search(code, algorithmRemove)) continue;
      // An unqualified call of a lambda of the source's own ("auto link = [&](…)") is no C call.
      bool any = false;
      for (std::sregex_iterator it(code.begin(), code.end(), p.rx), end; it != end && !any; ++it)
        if ((*it)[2].length() > 0 || !names.own.count((*it)[3])) {
          add(size_t(it->position(0)), p.what);
          any = true;
        }
      continue;
    }
    if (std::string(p.what) == "a file opened for writing" &&
        std::any_of(names.buffers.begin(), names.buffers.end(), [&](const std::string& b) {
          return std::regex_search(code, std::regex("\\b" + b + R"(\s*(\.|->)\s*open\s*\()"));
        }))
      continue;
    add(size_t(m.position(0)), p.what);
  }

  // fopen and its kin (gzopen too): only a literal mode that reads passes.
  if (code.find("open") != std::string::npos) {
    static const std::regex fopenCall(
        R"((^|[^\w.>:])(std\s*::\s*|::\s*)?(fopen|fopen64|freopen|_wfopen|fdopen|popen|gzopen|gzopen64|gzdopen|BZ2_bzopen)\s*\()");
    static const std::regex readMode(R"re(^(u8|L)?"[rbte]*"$)re");
    for (std::sregex_iterator it(code.begin(), code.end(), fopenCall), end; it != end; ++it) {
      const size_t at = size_t(it->position(0) + it->length(0)) - 1;
      const auto args = source_scan::SplitArguments(source_scan::Arguments(literal, at));
      if (args.size() < 2) continue;
      if (!std::regex_search(args[1], readMode))
        add(size_t(it->position(3)),
            args[1].find('"') == 0 ? "fopen for writing" : "fopen with its mode in a variable");
    }
    // POSIX open: its flags are read; flags in a variable or as a number cannot be, and fail.
    static const std::regex openCall(
        R"((^|[^\w.>:])(::\s*)?(open|open64|openat|openat64|openat2|open_by_handle_at)\s*\()");
    static const std::regex writeFlag(R"(\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b)");
    static const std::regex flagsOnly(R"(^(\s|\||\(|\)|O_[A-Z0-9_]+|0)*$)");
    static const std::regex numbered(R"((^|[^\w])(0[xX][0-9a-fA-F]*[1-9a-fA-F][0-9a-fA-F]*|0*[1-9]\d*)[uUlL]*\b)");
    static const std::regex oneExpression(R"(^[A-Za-z_][\w.\->:\[\]&*]*$)");
    for (std::sregex_iterator it(code.begin(), code.end(), openCall), end; it != end; ++it) {
      const std::string name = (*it)[3];
      const size_t at = size_t(it->position(0) + it->length(0)) - 1;
      const auto args = source_scan::SplitArguments(source_scan::Arguments(code, at));
      const size_t flagsAt = name.rfind("openat", 0) == 0 || name == "open_by_handle_at" ? 2 : 1;
      if (name == "openat2" && args.size() >= 3) {
        add(size_t(it->position(3)), "openat2");
        continue;
      }
      // POSIX open takes a path, flags and perhaps a mode; openat a folder before them.
      if (args.size() <= flagsAt || args.size() > flagsAt + 2) continue;
      const std::string& flags = args[flagsAt];
      if (std::regex_search(flags, writeFlag))
        add(size_t(it->position(3)), "open for writing");
      else if (std::regex_search(flags, numbered))
        add(size_t(it->position(3)), "open with its flags as a number");
      else if (!std::regex_search(flags, flagsOnly) && std::regex_search(flags, oneExpression))
        add(size_t(it->position(3)), "open with its flags in a variable");
    }
  }

  // A shared writable mapping writes the file it maps.
  if (code.find("mmap") != std::string::npos) {
    static const std::regex mmapCall(R"((^|[^\w.>:])(::\s*)?(mmap|mmap64)\s*\()");
    static const std::regex constants(R"(^(\s|\||\(|\)|(PROT|MAP)_[A-Z0-9_]+|0)*$)");
    for (std::sregex_iterator it(code.begin(), code.end(), mmapCall), end; it != end; ++it) {
      const auto args = source_scan::SplitArguments(
          source_scan::Arguments(code, size_t(it->position(0) + it->length(0)) - 1));
      if (args.size() < 4) continue;
      if (!std::regex_search(args[2], constants) || !std::regex_search(args[3], constants))
        add(size_t(it->position(3)), "a mapping whose protection or sharing the check cannot read");
      else if (args[2].find("PROT_WRITE") != std::string::npos && args[3].find("MAP_SHARED") != std::string::npos)
        add(size_t(it->position(3)), "a file mapped shared and writable");
    }
  }

  // A system call by its number.
  if (code.find("syscall") != std::string::npos) {
    static const std::regex syscallCall(R"((^|[^\w.>:])(::\s*)?syscall\s*\()");
    for (std::sregex_iterator it(code.begin(), code.end(), syscallCall), end; it != end; ++it) {
      const auto args = source_scan::SplitArguments(
          source_scan::Arguments(code, size_t(it->position(0) + it->length(0)) - 1));
      if (args.empty() || WritingSyscall(args[0])) add(size_t(it->position(0)), "a writing system call by its number");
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
  // A std::filebuf opened other than for reading.
  for (const std::string& name : names.filebufs) {
    if (code.find(name) == std::string::npos) continue;
    const std::regex use("\\b" + name + R"(\s*(\.|->)\s*open\s*\()");
    for (std::sregex_iterator it(code.begin(), code.end(), use), end; it != end; ++it) {
      const auto args = source_scan::SplitArguments(
          source_scan::Arguments(code, size_t(it->position(0) + it->length(0)) - 1));
      if (args.size() < 2 || !StreamReadsOnly(args[1])) add(size_t(it->position(0)), "a file buffer opened for writing");
    }
  }
  // An SVG drawing given a file.
  for (const std::string& name : names.generators) {
    if (code.find(name) == std::string::npos) continue;
    std::smatch m;
    if (std::regex_search(code, m, std::regex("\\b" + name + R"(\s*(\.|->)\s*setFileName\s*\()")))
      add(size_t(m.position(0)), "an SVG drawing written to a file");
  }
}

// The raw writing calls of one source text, read with its aliases, usings and macros resolved.
// `header` is the header beside a .cpp (members declared there are used here).
std::vector<Finding> FindRawWrites(const std::string& name, const Source& source,
                                   const source_scan::Resolved& resolved,
                                   const source_scan::Resolved* header = nullptr) {
  Names names = NamesOf(resolved.Code());
  if (header) {
    const Names more = NamesOf(header->Code());
    names.files.insert(more.files.begin(), more.files.end());
    names.buffers.insert(more.buffers.begin(), more.buffers.end());
    names.filebufs.insert(more.filebufs.begin(), more.filebufs.end());
    names.generators.insert(more.generators.begin(), more.generators.end());
  }
  std::vector<Finding> out;
  auto spaced = [](std::string text) {
    for (char& c : text)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
  };
  for (const source_scan::Statement& s : source.Statements()) {
    const size_t begin = resolved.Forward(s.begin), end = resolved.Forward(s.end);
    const std::string code = spaced(resolved.Code().substr(begin, end - begin));
    static const std::regex include(R"(^#\s*include\b)");
    if (s.directive && code.find("include") != std::string::npos && std::regex_search(code, include)) continue;
    const std::string literal = spaced(resolved.CodeWithLiterals().substr(begin, end - begin));
    std::set<std::string> seen;
    FindInStatement(code, literal, names, [&](size_t at, const char* what) {
      if (!seen.insert(what).second) return;
      out.push_back({name, source.FunctionAt(s.begin), s.begin, source.LineOf(resolved.Original(begin + at)), what,
                     source.Flat(s, true)});
    });
  }
  return out;
}

std::vector<Finding> FindRawWrites(const std::string& name, const std::string& text) {
  const Source source(text);
  return FindRawWrites(name, source, source_scan::Resolved(source, source_scan::DeclarationsOf(source)));
}

const source_scan::SourceFile* HeaderBeside(const std::string& name) {
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cpp") != 0) return nullptr;
  const std::string header = name.substr(0, name.size() - 4) + ".h";
  for (const source_scan::SourceFile& f : source_scan::ProgramSources())
    if (f.name == header) return &f;
  return nullptr;
}

// The uses of the program runners outside platform/ (a call, or the function named as a value),
// declarations left out.
std::vector<Finding> ProgramRuns(const std::string& name, const Source& source, const source_scan::Resolved& resolved) {
  std::vector<Finding> out;
  const std::string& code = resolved.Code();
  if (code.find("RunProgram") == std::string::npos && code.find("StartProgram") == std::string::npos &&
      code.find("RunAndWaitCommand") == std::string::npos)
    return out;
  static const std::regex run(R"((^|[^\w.>])(RunProgram|StartProgram|RunAndWaitCommand)\b)");
  // A declaration or a definition runs nothing.
  static const std::regex declared(
      R"(^(static\s+)?(plat::)?(ProcessResult|bool|UnpackResult)\s+\w+\s*\()");
  for (const source_scan::Statement& s : source.Statements()) {
    if (s.directive) continue;
    const size_t begin = resolved.Forward(s.begin), end = resolved.Forward(s.end);
    std::string flat = code.substr(begin, end - begin);
    for (char& c : flat)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    std::smatch m;
    if (!std::regex_search(flat, m, run) || std::regex_search(flat, declared)) continue;
    out.push_back({name, source.FunctionAt(s.begin), s.begin, source.LineOf(resolved.Original(begin + size_t(m.position(2)))),
                   "a program run", source.Flat(s, true)});
  }
  return out;
}

}  // namespace

std::vector<Finding> ProgramRunsOf(const Source& source) {
  return ProgramRuns("x.cpp", source, source_scan::Resolved(source, source_scan::DeclarationsOf(source)));
}

TEST(Layout, OnlyThePlatformWritesTheDisk) {
  std::vector<Finding> found;
  size_t scanned = 0, lines = 0;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    // platform/ is the one place that writes.
    if (file.name.rfind("platform/", 0) == 0) continue;
    ++scanned;
    lines += size_t(std::count(file.source.Text().begin(), file.source.Text().end(), '\n'));
    const source_scan::SourceFile* header = HeaderBeside(file.name);
    const auto more = FindRawWrites(file.name, file.source, source_scan::ResolvedSource(file),
                                    header ? &source_scan::ResolvedSource(*header) : nullptr);
    found.insert(found.end(), more.begin(), more.end());
  }
  EXPECT_GT(scanned, 300u);
  EXPECT_GT(lines, 100000u);
  std::string all;
  for (const std::string& f : source_scan::Unallowed(found, kAllowed)) all += f + "\n";
  EXPECT_TRUE(all.empty())
      << "raw writing calls outside platform/; write through platform/Checkedfs.h or platform/FileIo.h, or "
         "name the function in kAllowed with its count and reason:\n"
      << all;

  // Every program we run is named with where it writes and why that place is checked.
  std::vector<Finding> runs;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    if (file.name.rfind("platform/", 0) == 0 || file.name.rfind("shell/Fwait.", 0) == 0) continue;
    const auto more = ProgramRuns(file.name, file.source, source_scan::ResolvedSource(file));
    runs.insert(runs.end(), more.begin(), more.end());
  }
  std::vector<source_scan::Allowance> named;
  for (const ProgramWrite& p : kProgramsThatWrite) {
    named.push_back({p.file, p.function, p.count, p.checked});
    EXPECT_TRUE(*p.program && *p.writes && *p.checked) << p.file << " " << p.function;
  }
  std::string unnamed;
  for (const std::string& f : source_scan::Unallowed(runs, named)) unnamed += f + "\n";
  EXPECT_TRUE(unnamed.empty()) << "programs run where kProgramsThatWrite does not name them (what it writes, "
                                  "where, and why that place is checked), by function and count:\n"
                               << unnamed;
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
      // Names that are called through an alias, a using, a type alias or a macro.
      {"namespace stdfs = std::filesystem;\nvoid F() { stdfs::remove(p); }", true},
      {"namespace disk = std::filesystem;\nvoid F() { disk::copy(a, b); }", true},
      {"using namespace std::filesystem;\nvoid F() { copy(a, b); }", true},
      {"using namespace std::filesystem;\nvoid F() { permissions(p, perms::owner_all); }", true},
      {"using std::filesystem::copy;\nvoid F() { copy(a, b); }", true},
      {"using Out = QFile;\nvoid F() { Out o(name); o.remove(); }", true},
      {"typedef QFile Plik;\nvoid F(Plik& f) { f.open(mode); }", true},
      {"using Keeper = QSaveFile;\nKeeper k(name);", true},
      {"#define DROP ::unlink\nvoid F() { DROP(p); }", true},
      {"#define KEEP(a, b) rename(a, b)\nvoid F() { KEEP(x, y); }", true},
      {"#define OUT std::ofstream\nvoid F() { OUT o(p); }", true},
      // Function pointers and std::invoke naming a writer.
      {R"(int (*drop)(const char*) = ::unlink; drop(p);)", true},
      {R"(auto drop = &::unlink;)", true},
      {R"(auto go = &std::filesystem::remove;)", true},
      {R"(std::invoke(::rename, a, b);)", true},
      {R"(std::invoke(&::link, a, b);)", true},
      {R"(std::invoke(fs::remove, p);)", true},
      {R"(std::invoke(&QFile::remove, file);)", true},
      {R"(callbacks.push_back(&::truncate);)", true},
      {R"(auto f = std::fopen;)", true},
      // System calls and library writers.
      {R"(QDir::current().remove(name);)", true},
      {R"(QDir::home().rename(a, b);)", true},
      {R"(::link(a.c_str(), b.c_str());)", true},
      {R"(ftruncate(fd, 0);)", true},
      {R"(::mkfifoat(dir, "p", 0600);)", true},
      {R"(mknodat(dir, "n", S_IFREG | 0600, 0);)", true},
      {R"(void* m = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);)", true},
      {R"(void* m = ::mmap(nullptr, n, prot, MAP_SHARED, fd, 0);)", true},
      {R"(void* m = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);)", false},
      {R"(std::filebuf fb; fb.open(name, std::ios::out);)", true},
      {R"(std::filebuf fb; fb.open(name, mode);)", true},
      {R"(std::filebuf fb; fb.open(name, std::ios::in | std::ios::binary);)", false},
      {R"(auto opened = &std::filebuf::open;)", true},
      {R"(int fd = ::open(p.c_str(), 01101, 0644);)", true},
      {R"(int fd = ::open(p.c_str(), 0x241);)", true},
      {R"(int fd = ::open(p.c_str(), 0);)", false},
      {R"(int fd = open_by_handle_at(mount, handle, O_RDWR);)", true},
      {R"(long fd = syscall(SYS_openat, AT_FDCWD, p, O_WRONLY | O_CREAT, 0644);)", true},
      {R"(syscall(__NR_unlink, p);)", true},
      {R"(syscall(number, p);)", true},
      {R"(const long tid = syscall(SYS_gettid);)", false},
      {R"(fallocate(fd, 0, 0, n);)", true},
      {R"(posix_fallocate(fd, 0, n);)", true},
      {R"(setxattr(p, "user.x", v, n, 0);)", true},
      {R"(::fsetxattr(fd, "user.x", v, n, 0);)", true},
      {R"(QTextDocumentWriter writer(name);)", true},
      {R"(QSvgGenerator svg; svg.setFileName(name);)", true},
      {"void Draw(QSvgGenerator* out) {\n  out->setFileName(name);\n}", true},
      {R"(std::invoke(&QSvgGenerator::setFileName, svg, name);)", true},
      {R"(QSvgGenerator svg; svg.setOutputDevice(&buffer);)", false},
      {R"(QSettings settings("Varnolet", "Edytor");)", true},
      {R"(QSettings settings;)", true},
      {R"(auto* s = new QSettings(QSettings::UserScope, "Varnolet", "Edytor", this);)", true},
      {R"(QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE");)", true},
      {R"(gzFile z = gzopen(p.c_str(), "wb9");)", true},
      {R"(gzFile z = gzopen(p.c_str(), "rb");)", false},
      {R"(SOIL_save_image(p.c_str(), SOIL_SAVE_TYPE_BMP, w, h, 3, data);)", true},
      {R"(stbi_write_png(p.c_str(), w, h, 4, data, w * 4);)", true},
      {R"(posix_spawn_file_actions_addopen(&actions, 1, p.c_str(), O_WRONLY | O_CREAT, 0644);)", true},
      // The same words where they are no writer.
      {R"(auto link = [&](int a, int b) { Join(a, b); }; link(1, 2);)", false},
      {R"(VsfRecord* r = store::RecordById(link);)", false},
      {R"(item(remove, "Usuń", [this] { Drop(); });)", false},
      {R"(track.link(other); node->remove(x); auto c = shape.clone();)", false},
      {R"(unsigned char* px = SOIL_load_image(p.c_str(), &w, &h, &n, SOIL_LOAD_RGBA);)", false},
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
// anywhere else could write where no check looks. A document or web page opens through the
// desktop only in DocumentOpenerRef (shell/Globals.cpp), which refuses a program. The forms that
// start one, each planted, found called or named as a value, through aliases and macros too.
namespace start_check {
namespace {

struct Start {
  const char* what;
  std::regex rx;
  std::vector<const char*> words;
};

const std::vector<Start>& Starts() {
  // The C library's and the system's calls that start a program. "system" and "clone" are common
  // words of the code too: named as a value, they count with '&' or a qualification before them.
#define STARTING_C_CALLS_RARE                                                                  \
  "fork|vfork|clone3|execl|execlp|execle|execv|execvp|execvpe|execve|execveat|fexecve|popen|" \
  "posix_spawn|posix_spawnp|wordexp|dup2"
#define STARTING_C_CALLS "system|clone|" STARTING_C_CALLS_RARE
  static const std::vector<Start> starts = {
      // A QProcess made, or started by its own static calls; a pointer or a forward declaration
      // starts nothing.
      {"QProcess",
       std::regex(R"(\bQProcess\s+[A-Za-z_]\w*\s*([;({=,)]|$)|\bnew\s+QProcess\b|<\s*QProcess\s*>|)"
                  R"(\bQProcess\s*[({]|\bQProcess\s*::\s*(startDetached|execute|start|startCommand|open)\b|)"
                  R"(\bsetChildProcessModifier\b)"),
       {"QProcess", "setChildProcessModifier"}},
      {"a program started by the C library or the system",
       std::regex(R"((^|[^\w.>:~])(std\s*::\s*|::\s*)?()" STARTING_C_CALLS R"()\s*\()"),
       {"fork", "clone", "exec", "system", "popen", "spawn", "wordexp", "dup2"}},
      {"a starting call named as a value",
       std::regex(R"((?:[=,({&]|\breturn)\s*&?\s*(?:std\s*::\s*|::\s*)?()" STARTING_C_CALLS_RARE
                  R"()\s*([,;)}]|$)|(?:[=,({]|\breturn)\s*(?:&\s*(?:std\s*::\s*|::\s*)?|std\s*::\s*|::\s*)()"
                  STARTING_C_CALLS R"()\s*([,;)}]|$))"),
       {"fork", "clone", "exec", "system", "popen", "spawn", "wordexp", "dup2"}},
      {"a program started by another library",
       std::regex(R"(\b(g_spawn_\w+|_popen|_wpopen|_wsystem|_spawn\w*|_exec\w+|ShellExecute\w*|CreateProcess\w*|WinExec)\s*\()"),
       {"g_spawn_", "popen", "_wsystem", "_spawn", "_exec", "ShellExecute", "CreateProcess", "WinExec"}},
      {"a program started by a system call's number",
       std::regex(R"((^|[^\w.>:])(::\s*)?syscall\s*\(\s*(SYS_|__NR_)(fork|vfork|clone|clone3|execve|execveat)\b)"),
       {"syscall"}},
      {"a document opened by the desktop", std::regex(R"(\bQDesktopServices\s*::\s*(openUrl|setUrlHandler)\b)"),
       {"QDesktopServices"}},
  };
#undef STARTING_C_CALLS_RARE
#undef STARTING_C_CALLS
  return starts;
}

using source_scan::Allowance;

// The places that may start a program or open a document, by function and count. platform/Process.*
// is the one place that runs programs and is not listed.
const std::vector<Allowance> kStartsAllowed = {
    {"shell/Fwait.cpp", "TFWait::RunAndWait", 1,
     "the wait window runs the program RunAndWaitCommand names: an argument vector, its output through the "
     "checked writer (plat::ProgramOutput), errors to the null device"},
    {"shell/Globals.cpp", "DocumentOpenerRef", 1,
     "the one opener of documents and web pages; it refuses a program (RefusedDocument)"},
};

// The starts of one source, read with its aliases, usings and macros resolved.
std::vector<source_scan::Use> ProgramStarts(const std::string& name, const source_scan::Source& source,
                                            const source_scan::Resolved& resolved) {
  std::vector<source_scan::Use> out;
  const std::string& all = resolved.Code();
  std::vector<const Start*> candidates;
  for (const Start& start : Starts())
    if (std::any_of(start.words.begin(), start.words.end(),
                    [&](const char* w) { return all.find(w) != std::string::npos; }))
      candidates.push_back(&start);
  if (candidates.empty()) return out;
  for (const source_scan::Statement& s : source.Statements()) {
    const size_t begin = resolved.Forward(s.begin), end = resolved.Forward(s.end);
    std::string code = all.substr(begin, end - begin);
    if (s.directive && code.find("include") != std::string::npos) continue;
    for (char& c : code)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    for (const Start* start : candidates) {
      if (std::none_of(start->words.begin(), start->words.end(),
                       [&](const char* w) { return code.find(w) != std::string::npos; }))
        continue;
      std::smatch m;
      if (!std::regex_search(code, m, start->rx)) continue;
      out.push_back({name, source.FunctionAt(s.begin), s.begin,
                     source.LineOf(resolved.Original(begin + size_t(m.position(0)))), start->what,
                     source.Flat(s, true)});
      break;
    }
  }
  return out;
}

bool StartsAProgram(const std::string& code) {
  const source_scan::Source source(code);
  return !ProgramStarts("x.cpp", source, source_scan::Resolved(source, source_scan::DeclarationsOf(source))).empty();
}

}  // namespace

TEST(Layout, TheStartCheckFindsEachWayOfStartingAProgram) {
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
      // Documents, other calls, and the same through a pointer, std::invoke, a using or a macro.
      {"QDesktopServices::openUrl(QUrl::fromLocalFile(path));", true},
      {"auto open = &QDesktopServices::openUrl;", true},
      {"pid_t pid = vfork();", true},
      {"::execveat(dir, name, argv, envp, 0);", true},
      {"fexecve(fd, argv, envp);", true},
      {"execvpe(file, argv, envp);", true},
      {"int pid = clone(child, stack + size, SIGCHLD, nullptr);", true},
      {"long pid = syscall(SYS_clone3, &args, sizeof args);", true},
      {"wordexp(line.c_str(), &words, 0);", true},
      {"syscall(SYS_execve, path, argv, envp);", true},
      {"syscall(__NR_fork);", true},
      {"g_spawn_command_line_async(line, nullptr);", true},
      {"ShellExecuteW(nullptr, L\"open\", file, nullptr, nullptr, SW_SHOW);", true},
      {"auto run = &::execv;", true},
      {"pid_t (*make)() = fork;", true},
      {"std::invoke(std::system, command);", true},
      {"#define RUN std::system\nvoid F() { RUN(x); }", true},
      {"using Runner = QProcess;\nvoid F() { Runner r; }", true},
      {"std::optional<QProcess> p;", true},
      {"auto start = &QProcess::startDetached;", true},
      {"class QProcess; QProcess* process_ = nullptr;", false},
      {"using ::execv;\nvoid F() { execv(a, b); }", true},
      // What starts nothing.
      {"// QProcess p; p.start(x);\nint a = 1;", false},
      {"const char* s = \"QProcess fork() system(x)\";", false},
      {"plat::RunProgram(program, args, folder);", false},
      {"int forked = 0; systemName(x); executable(y);", false},
      {"auto copy = shape.clone(); auto other = shape->clone();", false},
      {"const std::string name = TrimmedSystem(system); AppendLine(out, 'T', system, n);", false},
      {"const long tid = syscall(SYS_gettid);", false},
      {"if (const DocumentOpener& open = DocumentOpenerRef()) open(url);", false},
  };
  for (const Row& row : rows) EXPECT_EQ(StartsAProgram(row.code), row.found) << row.code;
}

// The program runners named as values hide no run from kProgramsThatWrite.
TEST(Layout, TheRunListFindsEachUseOfARunner) {
  struct Row {
    const char* code;
    bool found;
  };
  const Row rows[] = {
      {"plat::RunProgram(program, args, folder);", true},
      {"return RunAndWaitCommand(program, args, output);", true},
      {"auto run = &plat::RunProgram;", true},
      {"std::invoke(plat::StartProgram, program, args, root, &why);", true},
      {"using plat::RunProgram;\nvoid F() { RunProgram(p, a, f); }", true},
      {"#define GO plat::RunProgram\nvoid F() { GO(p, a, f); }", true},
      {"plat::ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args);", false},
      {"// plat::RunProgram(p, a, f);", false},
  };
  for (const Row& row : rows) {
    const source_scan::Source source(row.code);
    EXPECT_EQ(!write_check::ProgramRunsOf(source).empty(), row.found) << row.code;
  }
}

TEST(Layout, OnlyThePlatformStartsPrograms) {
  std::vector<source_scan::Use> found;
  size_t scanned = 0;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    ++scanned;
    if (file.name.rfind("platform/Process.", 0) == 0) continue;
    const auto more = ProgramStarts(file.name, file.source, source_scan::ResolvedSource(file));
    found.insert(found.end(), more.begin(), more.end());
  }
  EXPECT_GT(scanned, 300u);
  std::string faults;
  for (const std::string& f : source_scan::Unallowed(found, kStartsAllowed)) faults += f + "\n";
  EXPECT_TRUE(faults.empty()) << "programs are started only through platform/Process.h (RunProgram, StartProgram, "
                                 "ProgramOutput) or the wait window, and documents open only through "
                                 "DocumentOpenerRef; started here (or an allowance by function and count is "
                                 "wrong):\n"
                              << faults;
}

// The one opener of documents refuses a program before the desktop sees it: its body calls the
// refusal before it opens.
TEST(Layout, TheDocumentOpenerRefusesPrograms) {
  const source_scan::SourceFile* globals = nullptr;
  for (const source_scan::SourceFile& f : source_scan::ProgramSources())
    if (f.name == "shell/Globals.cpp") globals = &f;
  ASSERT_NE(globals, nullptr);
  const source_scan::Function* opener = nullptr;
  for (const source_scan::Function& f : globals->source.Functions())
    if (f.name == "DocumentOpenerRef") opener = &f;
  ASSERT_NE(opener, nullptr);
  const std::string body = globals->source.Code().substr(opener->begin, opener->end - opener->begin);
  const size_t refused = body.find("RefusedDocument(");
  const size_t opened = body.find("openUrl");
  EXPECT_NE(refused, std::string::npos) << "DocumentOpenerRef does not ask RefusedDocument first:\n" << body;
  EXPECT_LT(refused, opened) << body;
}

}  // namespace start_check
