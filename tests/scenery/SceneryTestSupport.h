#pragma once
// Helpers shared by the tests of source files and the loaded scenery.
#include <filesystem>
#include <string>
#include <vector>

#include "scenery/Symfile.h"
#include "scenery/Symscenery.h"
#include "support/TestSupport.h"

// Copies the fixture root of tests/scenery/fixtures/root (includes with parameters, a timetable,
// vehicle files whose case differs from the text) into `to`.
inline void CopyFixtureRoot(const std::filesystem::path& to) {
  std::filesystem::copy(testing_support::SourceDir() / "tests" / "scenery" / "fixtures" / "root", to,
                        std::filesystem::copy_options::recursive);
}

// The text a pack's children write back.
inline std::string Written(const SymPack& p) {
  SymStringStream s;
  p.WriteChildren(s);
  return s.text;
}

// A stand-in for the include statement (its own class comes later): "testinc <file> <params> end"
// finds its file through the scenery and expands it into its children.
class TestInclude : public SymPack {
 public:
  explicit TestInclude(SymPack* owner) : SymPack(owner) {}
  std::vector<std::string> entries;
  SymFile* file = nullptr;
  uint8_t TypeId() const override { return symtype::Include; }
  int Parse(SymBuffer* b, SymPos& pos, bool inComment) override {
    SetSource(b);
    if (!SpanBegin()) SetSpanBegin(b->TokenStart());
    SetActive(!inComment);
    std::string t;
    while (b->NextToken(pos, t) && t != "end") entries.push_back(t);
    if (t != "end" || entries.empty()) return '=';
    file = SymScenery::FindOrLoadFile(CurrentScenery, this, symtype::IncludeFile, entries.size() > 1,
                                      "scenery\\" + entries[0]);
    return 0;
  }
  // Written as read, expanded or not (the real include rebuilds its line from its entries).
  void WriteTo(SymStream& out) const override { out.Write(SourceSpan()); }
  int ExpandIncludes(uint8_t flag) override {
    if (!firstChild) Load(true);
    return 0;
  }
  bool Load(bool parse) override {
    if (firstChild || !file) return false;
    const std::vector<std::string_view> words(entries.begin(), entries.end());
    if (auto* inc = dynamic_cast<SymIncFile*>(file))
      inc->SetParameters(words.data(), static_cast<int>(words.size()));
    // A refused load (the file is being read further up) leaves the file's children alone.
    if (!file->Load(parse)) return false;
    TakeChildrenFrom(*file);
    return true;
  }
};

// Registered under "testinc" (test_scenery.cpp).
