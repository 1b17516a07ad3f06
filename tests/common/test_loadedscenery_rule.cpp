// The launcher's loaded scenery is one fact: TFMain::ListedScenery, read through LoadedScenery(),
// LoadedSceneryRow() and LoadedSceneryName(). The scenery list's current row is where the user's
// click stands, which a question answered "Anuluj" or the keyboard may leave on another row, and
// the list's Tag only says whether a click on a row loads it anew. So the program reads neither
// for the loaded scenery: this check reads the program's sources for every call that reads the
// list's rows or its Tag (currentItem, currentRow, selectedItems, item, property ...), every
// assignment of ListedScenery, and every hand-over of the list itself to code that could read it
// (an argument or a copy), and fails on each one outside kAllowed, which names the few places
// where they belong with the number of their statements and the reason.
//
// What a text check can see: uses by name. The list found by its object name (findChild) is not
// followed.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "SourceScan.h"

namespace loaded_scenery_check {
namespace {

using source_scan::Allowance;
using source_scan::Source;
using Finding = source_scan::Use;

const std::vector<Allowance> kAllowed = {
    {"launcher/Fmain.cpp", "ListBoxScClick", 4,
     "the click: the row the user chose, its scenery object and its name for the question, the Tag that "
     "says whether the click loads it anew, and the row's scenery made the loaded one"},
    {"launcher/Fmain.cpp", "ListBoxScMoved", 1,
     "a row the keys or a dragged press made current is chosen as a click chooses it"},
    {"launcher/Fmain.cpp", "LoadedSceneryRow", 1, "finds the row that carries the loaded scenery's object"},
    {"launcher/Fmain.cpp", "RefreshSceneryList", 1,
     "after a refill, finds by the loaded scenery's name the row to choose again"},
    {"launcher/Fmain.cpp", "AddSceneryRowsOfMode", 2,
     "a row that is there already is not added again, and the Tag moves with its row"},
    {"launcher/Fmain.cpp", "DestroySceneryChain", 1, "the chain and its loaded scenery go together"},
};

// Calls that read the list's rows, its choice or its Tag.
const std::regex kListRead(
    R"(\bListBoxSc\s*->\s*(currentItem|currentRow|currentIndex|selectedItems|selectedIndexes|item|itemAt|itemFromIndex|property|findItems|selectionModel|model)\s*\()");
// The loaded scenery set (not compared).
const std::regex kAssignment(R"((?:^|[^\w*&\s])\s*ListedScenery\s*=[^=])");
// The list handed over as a value: an argument, a copy, a return.
const std::regex kHandOver(R"((?:[(,=]|\breturn)\s*ListBoxSc\s*(?:[,)]|$))");
// Hand-overs that read nothing of the list: it is laid out, connected, kept quiet or filled.
const std::regex kHarmless(R"(\b(addWidget|connect|QSignalBlocker\s+\w+|AddSceneryEntry)\s*\()");

std::vector<Finding> FindListReads(const std::string& name, const Source& source) {
  std::vector<Finding> out;
  for (const source_scan::Statement& s : source.Statements()) {
    if (s.directive) continue;
    const std::string text = source.Spaced(s);
    if (text.find("ListBoxSc") == std::string::npos && text.find("ListedScenery") == std::string::npos) continue;
    auto add = [&](size_t at, const std::string& what) {
      out.push_back({name, source.FunctionAt(s.begin), s.begin, source.LineOf(s.begin + at), what, source.Flat(s)});
    };
    std::smatch m;
    if (std::regex_search(text, m, kListRead)) {
      add(size_t(m.position(0)), "reads the scenery list's " + m[1].str());
      continue;
    }
    if (std::regex_search(text, m, kAssignment)) {
      add(size_t(m.position(0)), "sets ListedScenery");
      continue;
    }
    if (std::regex_search(text, m, kHandOver) && !std::regex_search(text, kHarmless)) {
      add(size_t(m.position(0)), "hands the scenery list over");
      continue;
    }
  }
  return out;
}

std::vector<Finding> FindListReads(const std::string& text) { return FindListReads("planted.cpp", Source(text)); }

TEST(LoadedSceneryRule, NothingButTheOnePlaceReadsTheListForTheLoadedScenery) {
  std::vector<Finding> found;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    auto more = FindListReads(file.name, file.source);
    found.insert(found.end(), more.begin(), more.end());
  }
  for (const std::string& fault : source_scan::Unallowed(found, kAllowed)) ADD_FAILURE() << fault;
}

TEST(LoadedSceneryRule, TheCheckFindsEveryWayAround) {
  struct Row {
    const char* code;
    size_t found;
  };
  const std::vector<Row> rows = {
      // The start as it once read the scenery's name: from the list's current row.
      {"void F() { QListWidgetItem* sceneryRow = ListBoxSc->currentItem(); }", 1},
      {"void F() { std::string s = Text(FMain->ListBoxSc->currentItem()->text()); }", 1},
      {"void F() { const int i = ListBoxSc\n  ->currentRow(); }", 1},
      {"void F() { for (auto* r : ListBoxSc->selectedItems()) Use(r); }", 1},
      {"void F() { if (ListBoxSc->property(\"Tag\").toInt() == i) return; }", 1},
      {"void F() { auto* r = ListBoxSc->item(2); }", 1},
      {"void F() { ListedScenery = other; }", 1},
      {"void F() { FMain->ListedScenery = s; }", 1},
      {"void F() {\n  SceneryChain = ListedScenery = nullptr; }", 1},
      {"void F() { QListWidget* list = ListBoxSc; }", 1},
      {"void F() { NameOfChosen(ListBoxSc); }", 1},
      {"QListWidget* F() { return ListBoxSc; }", 1},
      // Writes, layout, connections, comparisons and comments are no reads.
      {"void F() { ListBoxSc->setProperty(\"Tag\", -1); }", 0},
      {"void F() { ListBoxSc->setCurrentRow(LoadedSceneryRow()); }", 0},
      {"void F() { layout->addWidget(ListBoxSc, 1); }", 0},
      {"void F() { connect(ListBoxSc, &QListWidget::itemClicked, this, [this] { ListBoxScClick(); }); }", 0},
      {"void F() { const QSignalBlocker quiet(ListBoxSc); }", 0},
      {"void F() { AddSceneryEntry(name, ListBoxSc); }", 0},
      {"void F() { if (set->Owner() == ListedScenery) return; }", 0},
      {"class A {\n  SymScenery* ListedScenery = nullptr;\n};", 0},
      {"void F() { Use(ListBoxSc2); }  // ListBoxSc->currentItem()", 0},
      {"void F() { Log(\"ListBoxSc->currentRow()\"); }", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(FindListReads(row.code).size(), row.found);
  }
}

}  // namespace
}  // namespace loaded_scenery_check
