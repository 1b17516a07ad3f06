// One way to write: outside platform/ no source file changes the disk itself. Every creation,
// write, append, rename, copy and delete goes through the platform's checked functions
// (platform/Checkedfs.h, platform/FileIo.h), which open beneath a handle on the simulator's root.
// A raw writing call anywhere else fails this check unless the list below names its place and
// says why it may stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The program's own folders are checked; platform/ is the one place that writes, and the tests',
// benchmarks' and fuzzers' own code works in scratch folders of its own.
const std::set<std::string> kNotChecked = {"platform", "tests", "bench", "fuzz", "build", "resources",
                                           "sample", "scripts", "cmake"};

struct Allowed {
  const char* file;   // relative to the source tree
  const char* text;   // a piece of the line
  const char* reason;
};

// The only way past the check.
const std::vector<Allowed> kAllowed = {
    {"shell/Unpack7z.cpp", "QTemporaryFile file;",
     "7-Zip's listing goes to a private temporary file in the system's temporary folder, never into "
     "the root; it is read back and removed with the object"},
    {"shell/Fwait.cpp", "setStandardOutputFile(",
     "the running program's output goes to the caller's private temporary file (the 7-Zip listing) "
     "or to the null device"},
};

struct Pattern {
  const char* what;
  std::regex rx;
  bool withStrings;                // matched on the line with its string literals (fopen's mode)
  std::vector<const char*> words;  // the expression is tried only on a line holding one of these
};

const std::vector<Pattern>& Patterns() {
  static const std::vector<Pattern> patterns = {
      {"a picture saved to a path", std::regex(R"(\.save\s*\(\s*[^)&\s])"), false, {"save"}},
      {"a file opened for writing", std::regex(R"(\b(QIODevice|QFile)::(WriteOnly|Append|ReadWrite|Truncate|NewOnly)\b)"),
       false, {"Only", "Append", "ReadWrite", "Truncate"}},
      {"QSaveFile", std::regex(R"(\bQSaveFile\b)"), false, {"QSaveFile"}},
      {"a temporary file or folder", std::regex(R"(\b(QTemporaryFile|QTemporaryDir|mkstemp|mkdtemp|tmpfile)\b)"), false,
       {"Temporary", "mkstemp", "mkdtemp", "tmpfile"}},
      {"a stream that writes", std::regex(R"(\b(ofstream|fstream|wofstream|wfstream)\b)"), false, {"fstream"}},
      {"fopen for writing", std::regex(R"(\bf?open\s*\([^;]*,\s*"[^"]*[wa+])"), true, {"open"}},
      {"open for writing", std::regex(R"(\bopen(at2?)?\s*\([^;]*\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND)\b)"), false,
       {"O_"}},
      {"a program's output sent to a file",
       std::regex(R"(\bsetStandard(Output|Error)File\s*\((?!\s*QProcess::nullDevice\(\)\s*\)))"), false, {"setStandard"}},
      {"a rename, link or delete",
       std::regex(R"((^|[^\w.>])(std::|::)?(rename|remove|unlink|unlinkat|renameat2?|rmdir|mkdir|mkdirat|symlink|symlinkat|linkat|truncate)\s*\()"),
       false, {"rename", "remove", "unlink", "rmdir", "mkdir", "link", "truncate"}},
      {"std::filesystem creating, copying or removing",
       std::regex(R"(\b(create_directory|create_directories|create_symlink|create_directory_symlink|create_hard_link|copy_file|copy_symlink|remove_all|resize_file|(fs|filesystem)::(copy|rename|remove))\s*\()"),
       false, {"create_", "copy", "remove", "rename", "resize_file"}},
      {"QDir or QFile creating, renaming, copying or removing",
       std::regex(R"((\.(mkdir|mkpath|rmdir|rmpath|removeRecursively|moveToTrash)\s*\(|\bQFile::(remove|rename|copy|link|resize|moveToTrash)\s*\(|\bQDir\s*\([^;]*\)\s*\.(remove|rename)\s*\())"),
       false, {"mkdir", "mkpath", "rmdir", "rmpath", "removeRecursively", "moveToTrash", "QFile::", "QDir"}},
  };
  return patterns;
}

std::string TextOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Finding {
  std::string file;
  int line;
  std::string what, text;
};

// The raw writing calls of one source text.
std::vector<Finding> FindRawWrites(const std::string& name, const std::string& text) {
  static const std::regex stringLiteral(R"("(\\.|[^"\\])*")"), charLiteral(R"('(\\.|[^'\\])')");
  static const std::regex algorithmRemove(R"(std::remove(_if)?\s*\(\s*[\w.>\-]*begin\()");
  // QBuffer objects write to memory; QFile and QDir objects by name.
  static const std::regex bufferDecl(R"(\bQBuffer\s+(\w+))"), fileDecl(R"(\b(QFile|QDir)\s+(\w+)\s*[({;=])");
  std::vector<std::regex> bufferOpens, fileChanges;
  if (text.find("QBuffer") != std::string::npos)
    for (auto it = std::sregex_iterator(text.begin(), text.end(), bufferDecl); it != std::sregex_iterator(); ++it)
      bufferOpens.emplace_back("\\b" + (*it)[1].str() + R"(\s*(\.|->)\s*open\s*\()");
  if (text.find("QFile") != std::string::npos || text.find("QDir") != std::string::npos)
    for (auto it = std::sregex_iterator(text.begin(), text.end(), fileDecl); it != std::sregex_iterator(); ++it)
      fileChanges.emplace_back("\\b" + (*it)[2].str() + R"(\s*\.\s*(remove|rename|copy|link|resize)\s*\()");

  std::vector<Finding> out;
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  bool inComment = false;
  while (std::getline(lines, raw)) {
    ++number;
    std::string code = raw;
    if (inComment) {
      const size_t end = code.find("*/");
      if (end == std::string::npos) continue;
      code.erase(0, end + 2);
      inComment = false;
    }
    for (size_t open; (open = code.find("/*")) != std::string::npos;) {
      const size_t end = code.find("*/", open + 2);
      if (end == std::string::npos) {
        code.erase(open);
        inComment = true;
        break;
      }
      code.erase(open, end + 2 - open);
    }
    if (const size_t slash = code.find("//"); slash != std::string::npos) code.erase(slash);
    if (code.find("#include") != std::string::npos) continue;
    auto holds = [&](const std::vector<const char*>& words) {
      return std::any_of(words.begin(), words.end(), [&](const char* w) { return code.find(w) != std::string::npos; });
    };
    static const std::vector<const char*> fileWords = {"remove", "rename", "copy", "link", "resize"};
    const bool anyWord = holds(fileWords) || std::any_of(Patterns().begin(), Patterns().end(),
                                                         [&](const Pattern& p) { return holds(p.words); });
    if (!anyWord) continue;
    std::string bare = std::regex_replace(code, stringLiteral, "\"\"");
    bare = std::regex_replace(bare, charLiteral, "''");
    auto add = [&](const char* what) { out.push_back({name, number, what, raw}); };
    for (const Pattern& p : Patterns()) {
      if (!holds(p.words)) continue;
      const std::string& line = p.withStrings ? code : bare;
      if (!std::regex_search(line, p.rx)) continue;
      if (std::string(p.what) == "a rename, link or delete" && std::regex_search(line, algorithmRemove)) continue;
      if (std::string(p.what) == "a file opened for writing" &&
          std::any_of(bufferOpens.begin(), bufferOpens.end(), [&](const std::regex& b) { return std::regex_search(line, b); }))
        continue;
      add(p.what);
    }
    if (holds(fileWords))
      for (const std::regex& f : fileChanges)
        if (std::regex_search(bare, f)) add("QDir or QFile creating, renaming, copying or removing");
  }
  return out;
}

bool IsAllowed(const Finding& f) {
  return std::any_of(kAllowed.begin(), kAllowed.end(), [&](const Allowed& a) {
    return f.file == a.file && f.text.find(a.text) != std::string::npos;
  });
}

}  // namespace

TEST(Layout, OnlyThePlatformWritesTheDisk) {
  const fs::path root = testing_support::SourceDir();
  ASSERT_TRUE(fs::is_directory(root / "platform")) << root;
  std::vector<Finding> faults;
  std::set<std::string> allowedSeen;
  size_t scanned = 0;
  for (const auto& top : fs::directory_iterator(root)) {
    const std::string folder = top.path().filename().string();
    if (!top.is_directory() || folder.empty() || folder[0] == '.' || kNotChecked.count(folder) ||
        folder.rfind("build", 0) == 0)
      continue;
    for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++scanned;
      const std::string name = fs::relative(entry.path(), root).generic_string();
      for (const Finding& f : FindRawWrites(name, TextOf(entry.path()))) {
        if (IsAllowed(f)) allowedSeen.insert(f.file + ": " + f.text);
        else faults.push_back(f);
      }
    }
  }
  EXPECT_GT(scanned, 300u);
  std::string all;
  for (const Finding& f : faults) all += f.file + ":" + std::to_string(f.line) + " (" + f.what + "): " + f.text + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size()
                              << " raw writing calls outside platform/; write through platform/Checkedfs.h or "
                                 "platform/FileIo.h, or name the place in kAllowed with its reason:\n"
                              << all;
  // Every allowance still names a place that exists (a stale one would let a new call pass).
  for (const Allowed& a : kAllowed) {
    const bool seen = std::any_of(allowedSeen.begin(), allowedSeen.end(), [&](const std::string& s) {
      return s.rfind(std::string(a.file) + ": ", 0) == 0 && s.find(a.text) != std::string::npos;
    });
    EXPECT_TRUE(seen) << "an allowance names no raw call any more: " << a.file << " \"" << a.text << "\"";
  }
}

// The check itself finds each kind of raw write, and passes what is no write.
TEST(Layout, TheWriteCheckFindsEachRawCall) {
  struct Row {
    const char* code;
    bool found;
  };
  const std::vector<Row> rows = {
      {R"(picture.save(QString::fromStdString(p.string()), "BMP");)", true},
      {R"(picture.save(&buffer, "BMP");)", false},
      {R"(painter.save();)", false},
      {R"(QFile f(name); f.open(QIODevice::WriteOnly);)", true},
      {R"(f.open(QFile::Append);)", true},
      {R"(QBuffer buffer(&bytes); buffer.open(QIODevice::WriteOnly);)", false},
      {R"(QSaveFile out(name);)", true},
      {R"(std::ofstream out(path);)", true},
      {R"(std::fstream io(path, std::ios::in | std::ios::out);)", true},
      {R"(std::ifstream in(path);)", false},
      {R"(FILE* f = std::fopen(p.c_str(), "wb");)", true},
      {R"(FILE* f = std::fopen(p.c_str(), "rb");)", false},
      {R"(int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);)", true},
      {R"(int fd = ::open(p.c_str(), O_RDONLY);)", false},
      {R"(std::rename(a, b);)", true},
      {R"(::unlink(p.c_str());)", true},
      {R"(v.erase(std::remove(v.begin(), v.end(), x), v.end());)", false},
      {R"(name.remove(0, 3);)", false},
      {R"(fs::rename(a, b, ec);)", true},
      {R"(std::filesystem::remove(p, ec);)", true},
      {R"(fs::create_directories(p, ec);)", true},
      {R"(fs::copy_file(a, b, ec);)", true},
      {R"(fs::copy(a, b);)", true},
      {R"(std::filesystem::remove_all(p);)", true},
      {R"(QDir().mkpath(path);)", true},
      {R"(QDir(folder).removeRecursively();)", true},
      {R"(QFile::remove(name);)", true},
      {R"(QFile::copy(a, b);)", true},
      {R"(QFile f(name); f.rename(other);)", true},
      {R"(QTemporaryFile temp;)", true},
      {R"(p.setStandardOutputFile(name);)", true},
      {R"(p.setStandardErrorFile(QProcess::nullDevice());)", false},
      {R"(plat::MovePath(a, b, ec);)", false},
      {R"(// fs::remove(p, ec); in a comment)", false},
      {R"(/* std::ofstream out(p); */ int x = 0;)", false},
      {R"(log("fs::rename(a, b) failed");)", false},
  };
  for (const Row& r : rows) EXPECT_EQ(!FindRawWrites("x.cpp", r.code).empty(), r.found) << r.code;
}
