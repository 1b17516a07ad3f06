// Opening a store: every face that reads a store file into a store (the editor, the traffic server,
// and any window or tool to come) goes through store::OpenStoreFile, which hands back what the face
// tells (the load's damage notice, or why the file was not taken), so that no face opens a damaged
// store without a word. The program's sources are read for calls of the store's own loads
// (LoadFromFile, LoadFromBytes) on a store: a receiver declared as a BinManager (a variable, member,
// parameter or pointer, in the source or in a program header it includes, `CurrentStore`, or a
// function that gives a store) anywhere but in the one door.
//
// What a text check can see: names as declared, not types carried through `auto` or a function's
// result of another name; a store handed on under a new name is seen where that name is declared.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "SourceScan.h"

namespace storeopen_rule {
namespace {

const std::vector<source_scan::Allowance> kAllowed = {
    {"store/Storeopen.cpp", "OpenStoreFile", 1, "the one door: loads the file and gives the face what it tells"},
};

// The names a text declares as a store: `BinManager x`, `BinManager& x`, `BinManager* x`,
// `unique_ptr<BinManager> x`, and functions giving one (`BinManager& Store()`).
std::set<std::string> StoreNames(const std::string& code) {
  std::set<std::string> names = {"CurrentStore"};
  static const std::regex declared(R"(^BinManager\s*>?\s*(?:const\s*)?[&*]*\s*(?:const\s*)?([A-Za-z_]\w*)\s*[;,=)({\[])");
  for (size_t at = code.find("BinManager"); at != std::string::npos; at = code.find("BinManager", at + 1)) {
    if (at > 0 && source_scan::WordChar(code[at - 1])) continue;
    const std::string window = code.substr(at, 120);
    std::smatch m;
    if (!std::regex_search(window, m, declared)) continue;
    if (m[1] != "const" && m[1] != "operator") names.insert(m[1]);
  }
  return names;
}

// Calls of the store's loads in `source` whose receiver is one of the names `stores` gives (asked
// only for a source that calls a load at all).
std::vector<source_scan::Use> Findings(const std::string& name, const source_scan::Source& source,
                                       const std::function<std::set<std::string>()>& stores) {
  std::vector<source_scan::Use> uses;
  const std::string& code = source.Code();
  std::optional<std::set<std::string>> names;
  static const std::regex call(R"(([A-Za-z_]\w*)\s*(\(\s*\))?\s*(\.|->)\s*$)");
  for (size_t at = code.find("LoadFrom"); at != std::string::npos; at = code.find("LoadFrom", at + 1)) {
    size_t end = at + 8;
    std::string what;
    for (const char* word : {"File", "Bytes"})
      if (code.compare(end, std::strlen(word), word) == 0) what = std::string("LoadFrom") + word;
    if (what.empty()) continue;
    end = at + what.size();
    if (end < code.size() && source_scan::WordChar(code[end])) continue;
    while (end < code.size() && std::isspace(static_cast<unsigned char>(code[end]))) ++end;
    if (end >= code.size() || code[end] != '(') continue;
    const size_t from = at > 160 ? at - 160 : 0;
    const std::string before = code.substr(from, at - from);
    std::smatch m;
    if (!std::regex_search(before, m, call)) continue;
    if (!names) names = stores();
    if (!names->count(m[1])) continue;
    const source_scan::Statement* s = source.StatementAt(at);
    uses.push_back({name, source.FunctionAt(at), s ? s->begin : at, source.LineOf(at), what + " on a store",
                    s ? source.Flat(*s) : std::string()});
  }
  return uses;
}

std::vector<source_scan::Use> Planted(const std::string& text) {
  const source_scan::Source source(text);
  return Findings("planted.cpp", source, [&] { return StoreNames(source.Code()); });
}

TEST(StoreOpenRule, TheFinderSeesEachOpeningAroundTheDoor) {
  struct Case {
    const char* text;
    size_t found;
  };
  const Case cases[] = {
      {"void F(const fs::path& f) { store::BinManager s; s.LoadFromFile(f); }", 1},
      {"void F(store::BinManager& store, const std::string& b) { store.LoadFromBytes(b.data(), b.size()); }", 1},
      {"std::unique_ptr<store::BinManager> store_;\nvoid C::F() { if (auto f = R()) store_->LoadFromFile(*f, &e); }", 1},
      {"void F() { store::CurrentStore->LoadFromFile(f); }", 1},
      {"store::BinManager& Store();\nvoid F() { Store().LoadFromFile(f); }", 1},
      {"void F(store::BinManager* bin) {\n  bin\n    ->LoadFromFile(\n f);\n}", 1},
      // Other kinds of file, the door itself, and text that only names the call.
      {"void F() { store::CellFile cells; cells.LoadFromFile(n); }", 0},
      {"void F(store::BinManager& s) { store::CellFile second; second.LoadFromFile(n, &why); }", 0},
      {"void F(store::BinManager& s) { const auto o = store::OpenStoreFile(s, f); }", 0},
      {"// s.LoadFromFile(f)\nvoid F(store::BinManager& s) { Say(\"s.LoadFromFile(f)\"); }", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Planted(c.text).size(), c.found) << c.text;
}

TEST(StoreOpenRule, EveryFaceOpensAStoreThroughTheOneDoor) {
  const std::vector<source_scan::SourceFile>& sources = source_scan::ProgramSources();
  std::vector<source_scan::Use> uses;
  for (const source_scan::SourceFile& f : sources) {
    // The store's own definitions of its loads.
    if (f.name == "store/Binman.cpp" || f.name == "store/Binman.h") continue;
    // The names this source and the program headers it includes declare as stores.
    auto stores = [&] { return StoreNames(source_scan::CodeWithIncludedHeaders(f)); };
    for (source_scan::Use& u : Findings(f.name, f.source, stores)) uses.push_back(std::move(u));
  }
  EXPECT_GT(sources.size(), 300u);
  const std::vector<std::string> faults = source_scan::Unallowed(uses, kAllowed);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all =
        "A store file loaded around store::OpenStoreFile (open it there, and tell its notice; or list the "
        "function with its count and reason in tests/common/test_storeopen_rule.cpp):\n";
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

}  // namespace
}  // namespace storeopen_rule
