// The temporary-name rule: every temporary file or folder the program makes carries a name of the
// program's own and is held while in use (platform/Owntemp.h), so that the next start removes what
// a stopped run left, and nothing else. The check reads the program's sources for the ways around
// it: a temporary name made by hand (a literal that begins ".varnolet-" or holds ".tmp"), or a
// temporary made by the C library or Qt (mkstemp, mkdtemp, tmpfile, QTemporaryFile, QSaveFile…).
// Each place that may do so stands in kAllowed with its reason and number of statements.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "SourceScan.h"

namespace owntemp_rule {
namespace {

using source_scan::Allowance;
using source_scan::Source;
using source_scan::Use;

const std::vector<Allowance> kAllowed = {
    {"platform/Owntemp.h", "", 1, "the prefix itself"},
    {"platform/Movejournal.h", "", 2, "a name inside an unpacking's own folder, never in the target"},
    {"platform/Staging.cpp", "PrivateFolder", 1,
     "a folder of the system's temporary folder that only this user may enter, never in the root"},
    {"shell/Unpack7z.cpp", "ListArchive", 1, "7-Zip's listing, in the system's temporary folder, never in the root"},
    {"foreign/Export.cpp", "WriteExportFiles", 1, "the kind of a plat::StagingFolder, which makes the name its own"},
    {"gis/Umpcheckout.cpp", "RunCheckout", 1, "the kind of a plat::StagingFolder, which makes the name its own"},
    {"launcher/Fmainmanifest.cpp", "PackDifferential", 1,
     "the kind of a plat::StagingFolder, which makes the name its own"},
    {"launcher/Fmaintextures.cpp", "PackLists", 1, "the kind of a plat::StagingFolder, which makes the name its own"},
};

const std::regex kMakers(
    R"(\b(mkstemp|mkstemps|mkostemp|mkostemps|mkdtemp|tmpfile|tmpfile64|tmpnam|tmpnam_r|tempnam)\s*\(|\b(QTemporaryFile|QTemporaryDir|QSaveFile)\b)");

std::vector<Use> Find(const std::string& name, const Source& source) {
  std::vector<Use> uses;
  auto add = [&](size_t at, const std::string& what) {
    const source_scan::Statement* st = source.StatementAt(at);
    if (st && st->directive) return;  // an #include names a header, makes nothing
    Use u;
    u.file = name;
    u.function = source.FunctionAt(at);
    u.statement = st ? st->begin : at;
    u.line = source.LineOf(at);
    u.what = what;
    u.text = st ? source.Flat(*st, true) : std::string();
    uses.push_back(u);
  };
  for (const source_scan::Literal& l : source.Literals()) {
    if (l.directive || l.character) continue;
    if (l.body.rfind(".varnolet-", 0) == 0 || l.body.find(".tmp") != std::string::npos)
      add(l.begin, "a temporary name made by hand");
  }
  const std::string& code = source.Code();
  for (auto it = std::sregex_iterator(code.begin(), code.end(), kMakers); it != std::sregex_iterator(); ++it)
    add(size_t(it->position()), "a temporary made around the program's own names");
  return uses;
}

TEST(OwnTempRule, EveryTemporaryNameIsTheProgramsOwn) {
  std::vector<Use> uses;
  for (const source_scan::SourceFile& f : source_scan::ProgramSources()) {
    if (f.name.rfind("platform/Owntemp.", 0) == 0 && f.name != "platform/Owntemp.h") continue;
    for (Use& u : Find(f.name, f.source)) uses.push_back(std::move(u));
  }
  const std::vector<std::string> faults = source_scan::Unallowed(uses, kAllowed);
  EXPECT_TRUE(faults.empty()) << "make temporary files and folders through platform/Owntemp.h "
                                 "(or plat::StagingFolder, plat::AtomicFileWriter):\n"
                              << [&] {
                                   std::string all;
                                   for (const std::string& f : faults) all += f + "\n";
                                   return all;
                                 }();
}

// The check finds what it is for, and only that.
TEST(OwnTempRule, PlantedCasesAreFound) {
  const struct {
    const char* code;
    size_t found;
  } cases[] = {
      {"void Save() { std::string t = \".\" + name + \".tmp-\"; }", 1},
      {"void Save() { fs::path p = dir / \".varnolet-mine-1\"; }", 1},
      {"void Save() { char n[] = \"/tmp/xXXXXXX\"; int fd = mkstemp(n); }", 1},
      {"void Save() { QTemporaryFile f; f.open(); }", 1},
      {"void Save() { QSaveFile f(name); }", 1},
      {"#include <QTemporaryFile>\nvoid Save() {}", 0},
      {"void Save() { plat::AtomicFileWriter w(file); }", 0},
      {"void Save() { ShowMessage(\"tmp\"); } // \".tmp-\" in a comment", 0},
      {"void Save() { auto s = \"varnolet-addon.xml\"; }", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Find("planted.cpp", Source(c.code)).size(), c.found);
  }
}

}  // namespace
}  // namespace owntemp_rule
