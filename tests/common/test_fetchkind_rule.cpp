// The download rule: every fetch names the kind its body must be (FetchKind, shell/Fetchkind.h),
// and the body replaces its file only when it reads whole as that kind. The compiler already
// wants a kind in every call of DownloadFile, QueueDownload and RequestDownload; this check reads
// the program's sources for calls whose kind proves little: a file the service names by itself
// (FetchKind::ServiceFile, only "no web page"), a kind chosen by the file's name (FetchKindOfName,
// which gives that for an unknown name), or a kind handed on from elsewhere. Each such place stands
// in kAllowed with its reason and number of statements, or the check fails and names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourceScan.h"

namespace fetch_kind_check {
namespace {

using source_scan::Allowance;
using source_scan::Source;
using Finding = source_scan::Use;

// The calls that start a download; the kind is their third argument.
const char* const kFetches[] = {"DownloadFile", "QueueDownload", "RequestDownload"};

const std::vector<Allowance> kAllowed = {
    {"shell/Webservice.cpp", "RequestDownload", 1, "hands its caller's kind on to the client window"},
    {"shell/Webservice.cpp", "DownloadFile", 1, "hands its caller's kind on to RequestDownload"},
    {"launcher/Fmainsettings.cpp", "BuPobierzClick", 1,
     "the missing files of a scenery are any of its files: texts, pictures and archives are proven as "
     "their names say, other names (textures, models) are files of the service, only no web page"},
    {"addons/Installer.cpp", "AddonSession", 1,
     "the session's script, index files and archives, each proven as its name says (.v_i a script with "
     "its header, .7z/.zip/.rar an archive 7-Zip tests)"},
    {"editor/Fkatalog.cpp", "TFKatalog", 1,
     "the window's hook fetches its two tables (.dbf) and its picture package (.v_i): each name gives "
     "its kind"},
};

// Calls of a fetch in the source whose kind is no named kind of its own.
std::vector<Finding> FindLooseFetches(const std::string& name, const Source& source) {
  std::vector<Finding> out;
  const std::string& code = source.Code();
  for (const source_scan::Statement& s : source.Statements()) {
    if (s.directive) continue;
    const std::string text = code.substr(s.begin, s.end - s.begin);
    for (const char* fetch : kFetches) {
      const std::string word = fetch;
      for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        if (at > 0 && source_scan::WordChar(text[at - 1])) continue;
        size_t open = at + word.size();
        while (open < text.size() && text[open] == ' ') ++open;
        if (open >= text.size() || text[open] != '(') continue;
        const std::vector<std::string> args = source_scan::SplitArguments(source_scan::Arguments(text, open));
        // A declaration or definition: its parameters have types.
        bool declared = false;
        for (const std::string& a : args)
          declared = declared || a.find("std::string&") != std::string::npos || a.rfind("const ", 0) == 0;
        if (declared) continue;
        const std::string kind = args.size() >= 3 ? args[2] : std::string();
        // FetchKind::Of takes any kind, the file of the service too: it names none of its own.
        const bool named = kind.rfind("FetchKind::", 0) == 0 &&
                           kind.rfind("FetchKind::ServiceFile", 0) != 0 &&
                           kind.rfind("FetchKind::Of", 0) != 0;
        if (named) continue;
        out.push_back(
            {name, source.FunctionAt(s.begin), s.begin, source.LineOf(s.begin + at),
             kind.empty() ? std::string("a fetch that names no kind") : "a fetch of the kind " + kind,
             source.Flat(s)});
      }
    }
  }
  return out;
}

std::vector<Finding> FindLooseFetches(const std::string& text) {
  return FindLooseFetches("planted.cpp", Source(text));
}

TEST(FetchKindRule, EveryFetchNamesTheKindOfItsBody) {
  std::vector<Finding> found;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    auto more = FindLooseFetches(file.name, file.source);
    found.insert(found.end(), more.begin(), more.end());
  }
  for (const std::string& fault : source_scan::Unallowed(found, kAllowed)) ADD_FAILURE() << fault;
}

TEST(FetchKindRule, TheCheckFindsAFetchWithoutAKindOfItsOwn) {
  struct Row {
    const char* code;
    size_t found;
  };
  const std::vector<Row> rows = {
      {"void F() { DownloadFile(url, \"download\\\\a.jpg\", FetchKind::Jpeg(), &why); }", 0},
      {"void F() { client->QueueDownload(url,\n  name, FetchKind::Ini({\"A\", \"B\"})); }", 0},
      {"void F() { DownloadFile(url, target, &why); }", 1},
      {"void F() { RequestDownload(\"/x.php\", \"download\\\\x.txt\"); }", 1},
      {"void F() { DownloadFile(url, f, FetchKind::ServiceFile(), &why); }", 1},
      {"void F() { DownloadFile(url, f, FetchKind::Of(BodyKind::ServiceFile), &why); }", 1},
      {"void F() { client->QueueDownload(n, n, FetchKindOfName(n)); }", 1},
      {"void F(const FetchKind& k) { if (DownloadFile(u, t, k) != mrOk) return; }", 1},
      // Declarations, comments and longer names are no fetches.
      {"int DownloadFile(const std::string& url, const std::string& targetFile, const FetchKind& kind);", 0},
      {"void F() { RunDownloadFile(a, b); }  // DownloadFile(a, b)", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(FindLooseFetches(row.code).size(), row.found);
  }
}

}  // namespace
}  // namespace fetch_kind_check
