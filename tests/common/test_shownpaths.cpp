// Messages name the root's files as every other line does: relative to the root, with the
// simulator's separator ("vsfdata\a.vsf", "eksport\ats"), through plat::ShownPathName. A statement
// that builds a message (it holds a text literal with a space) and turns a disk path into text in
// another way (PathTo1250, string(), generic_string()) is a fault, unless the path is a name within
// something (filename(), lexically_relative(), extension()), which is no place on the disk.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SourceScan.h"

namespace {

using source_scan::Source;
using source_scan::Statement;

// The places that turn a path into text for what is no message to the user.
const std::set<std::string> kAllowed = {
    "platform/RootPath.cpp",  // the helper itself, and the name forms it converts between
};
// Paths a message names in full on purpose: the function, and how many statements there do.
const std::vector<source_scan::Allowance> kInFull = {
    {"platform/FileIo.cpp", "AtomicFileWriter::AtomicFileWriter", 1,
     "the folder that refuses a new file, the root itself too, where a user must change its rights"},
};

bool NameWithin(const std::string& argument) {
  for (const char* part : {"filename()", "lexically_relative", "extension()", "stem()"})
    if (argument.find(part) != std::string::npos) return true;
  return false;
}

// The paths the statement turns into text other than through ShownPathName.
std::vector<std::string> RawPaths(const std::string& code) {
  std::vector<std::string> found;
  for (size_t at = code.find("PathTo1250("); at != std::string::npos; at = code.find("PathTo1250(", at + 1)) {
    const std::string argument = source_scan::Arguments(code, at + std::string("PathTo1250").size());
    if (!NameWithin(argument)) found.push_back("PathTo1250(" + argument + ")");
  }
  // A path's own text joined into a message: "... + file.string()" or "file.string() + ...".
  static const std::regex joined(R"((\+\s*[\w.>\-\[\]()*]+\.(generic_)?string\(\))|([\w.>\-\[\]()*]+\.(generic_)?string\(\)\s*\+))");
  for (std::sregex_iterator it(code.begin(), code.end(), joined), end; it != end; ++it) {
    const std::string piece = it->str();
    if (!NameWithin(piece) && piece.find("QString") == std::string::npos) found.push_back(piece);
  }
  return found;
}

TEST(ShownPaths, MessagesNameTheRootsFilesThroughShownPathName) {
  std::vector<source_scan::Use> uses;
  for (const source_scan::SourceFile& f : source_scan::ProgramSources()) {
    if (kAllowed.count(f.name)) continue;
    const Source& s = f.source;
    for (const Statement& st : s.Statements()) {
      if (st.directive) continue;
      bool message = false;
      for (const source_scan::Literal* l : s.LiteralsIn(st.begin, st.end))
        if (!l->character && !l->directive && l->body.find(' ') != std::string::npos) message = true;
      if (!message) continue;
      const std::string code = s.Flat(st);
      for (const std::string& raw : RawPaths(code))
        uses.push_back({f.name, s.FunctionAt(st.begin), st.begin, s.LineOf(st.begin), "a path in full", raw});
    }
  }
  std::string list;
  for (const std::string& f : source_scan::Unallowed(uses, kInFull)) list += f + "\n";
  EXPECT_TRUE(list.empty()) << "paths in messages not named through plat::ShownPathName:\n" << list;
}

// The check finds what it is for, and passes names within something.
TEST(ShownPaths, TheCheckTellsARawPathFromANameWithin) {
  EXPECT_EQ(RawPaths("error = \"Nie zapisano \" + plat::PathTo1250(file)").size(), 1u);
  EXPECT_EQ(RawPaths("error = \"Nie zapisano \" + target.string() + \": \"").size(), 1u);
  EXPECT_TRUE(RawPaths("error = \"Nie zapisano \" + plat::ShownPathName(file)").empty());
  EXPECT_TRUE(RawPaths("names.push_back(\"a b\" + plat::PathTo1250(entry.path().filename()))").empty());
  EXPECT_TRUE(RawPaths("x = \"w \" + plat::PathTo1250(p.lexically_relative(staging))").empty());
}

}  // namespace
