#pragma once
// The error checker's work, apart from its window: the category table, the run over the ticked
// categories and the checks themselves. Each check scans the current store from slot 1 upwards
// and adds one line per fault (a Windows-1250 text and the faulty record, or none for summary
// lines). The window shows the lines and hands their records back to the editor.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/Binclass.h"
#include "store/Binman.h"

namespace editor {

// The bit of BinManager::changeWord the checker owns: set again by every load, so a line made
// before the store was read anew never names a record of the new contents.
inline constexpr uint32_t kErrorCheckerChangeBit = 1u << 10;

// The filter a kind-filtered check gets from its category: (layer & mask) == value, and the word
// its summary names.
struct CheckArgs {
  uint16_t mask = 0;
  uint16_t value = 0;
  std::string_view word;
};

class ErrorChecker;
using CheckRoutine = int (ErrorChecker::*)(const CheckArgs&);

struct ErrorCategory {
  int code;
  std::string_view item;  // "code=group: text", Windows-1250
  CheckRoutine routine;   // none: a category without a check yet
  CheckArgs args;
};

// The 55 categories in the order of the window's list.
const std::vector<ErrorCategory>& ErrorCategories();
// The code before the first "=" of an item; -1 when that is not a decimal number; -2 when the
// item has no "=".
int CategoryCode(std::string_view item);

struct ErrorLine {
  std::string text;   // Windows-1250
  uint32_t id = 0;    // the record's ID in the store searched; 0 for summary and total lines
  uint8_t layer = 0;  // the record's layer when it was listed
};

class ErrorChecker {
 public:
  // Options of the window.
  bool showZeroSummaries = false;  // "Pokazuj zerowe podsumowania"
  bool countOnly = false;          // "Jedynie policz błędy": the summaries and the total only
  int32_t stopLimit = 50;          // the laborious checks stop once their count exceeds it

  std::vector<ErrorLine> lines;
  // Per category: the line a click on it selects, or -1.
  std::vector<int32_t> firstLine;

  ErrorChecker();

  // Whether the category at `index` of the table has a check to run (a heading or a category
  // whose check this version lacks has none).
  static bool CategoryHasCheck(size_t index);
  // Runs the ticked categories over CurrentStore in list order and appends the total line.
  // `ticked` has one entry per category; categories without a check are unticked. The total.
  int Run(std::vector<bool>& ticked);
  // The lines as a text file: one line each, "\r\n" after every one (Windows-1250).
  std::string LinesText() const;
  // Runs one category's check alone, lines appended; the count (0 for codes without a check).
  int RunCode(int code);

  // The record a line carries, while it is still the one listed: none for summary lines, when
  // the store searched is no longer current or was read anew, or when the slot no longer starts
  // an object of the listed layer.
  store::VsfRecord* RecordOfLine(size_t line) const;

  // The kind-filtered checks.
  int CheckChainLinks(const CheckArgs& a);
  int CheckGeometry(const CheckArgs& a);
  int CheckFileKind(const CheckArgs& a);
  int CheckFileSet(const CheckArgs& a);
  int CheckParent(const CheckArgs& a);
  int CheckNearestTrack(const CheckArgs& a);

  // Track checks.
  int CheckZeroSegments(const CheckArgs&);
  int CheckTrackJoints(const CheckArgs&);
  int CheckTrackLinks(const CheckArgs& a);
  int CheckTangency(const CheckArgs&);
  int CheckGradient(const CheckArgs&);
  int CheckCantJoints(const CheckArgs&);
  int CheckVerticalCurves(const CheckArgs&);
  // Turnout checks.
  int CheckTurnoutTemplates(const CheckArgs&);
  int CheckTurnoutDrives(const CheckArgs&);
  int CheckDriveClearance(const CheckArgs&);
  int CheckCrossingNames(const CheckArgs&);
  int CheckSpeedInComment(const CheckArgs&);
  // Gradeline and cross-section checks.
  int CheckGradelineTopology(const CheckArgs&);
  int CheckGradelineSections(const CheckArgs&);
  int CheckSectionGradelines(const CheckArgs&);
  int CheckMasterSections(const CheckArgs&);
  int CheckClearance(const CheckArgs&);
  int CheckSectionHeights(const CheckArgs&);
  int CheckHeightSync(const CheckArgs&);
  int CheckPostDefinitions(const CheckArgs&);
  int CheckPostCollisions(const CheckArgs& a);
  // Signal and fouling-point checks.
  int CheckSignalControl(const CheckArgs&);
  int CheckDependentSignals(const CheckArgs&);
  int CheckGantrySignals(const CheckArgs&);
  int CheckShuntingPlates(const CheckArgs&);
  int CheckSignalIndices(const CheckArgs&);
  int CheckBlockSignalNames(const CheckArgs&);
  int CheckAxisOffset(const CheckArgs& a);
  int CheckParentAndBase(const CheckArgs& a);
  int CheckDistanceFromParent(const CheckArgs& a);
  // Pole and wire checks.
  int CheckWireDirection(const CheckArgs&);
  int CheckGantryPoles(const CheckArgs& a);
  int CheckWireHeight(const CheckArgs& a);
  int CheckDoublePoles(const CheckArgs&);
  int CheckVoidPoles(const CheckArgs&);

 private:
  // Adds a fault line carrying r (or a line without a record when r is none).
  void Add(std::string text, const store::VsfRecord* r);
  // Whether a line already carries r (pairs are reported once).
  bool Listed(const store::VsfRecord* r) const;
  // The summary: none when nothing was found and zero summaries are off. Returns count.
  int Finish(int count, std::string_view summary);
  // Calls each(r) for every slot 1 .. RecordCount() - 1 that starts an object in use.
  template <typename F>
  void Scan(F&& each) {
    store::BinManager* s = store::CurrentStore;
    if (!s) return;
    const int n = s->SlotCount();
    for (int j = 1; j < n; ++j) {
      store::VsfRecord* r = s->SlotAt(j);
      if (r && r->count >= 1) each(r);
    }
  }
  // The tracks in use, in slot order, for the checks that compare objects with every track.
  std::vector<store::VsfRecord*> Tracks() const;

  std::unordered_set<uint32_t> listed_;
  const store::BinManager* searched_ = nullptr;
};

// Record names as the checks print them (GetObjectName: the text before "//", "none"; "none"
// for no record too), and full texts (GetObjectText).
std::string NameOf(const store::VsfRecord* r);
std::string TextOf(const store::VsfRecord* r);
// Drops p onto the chain of `track` (a turnout by the side p lies on) without touching the
// editor's markers; p keeps its height. False when no segment was found (p unchanged).
bool DropOntoTrack(store::VsfRecord* track, store::StorePoint& p);
// Whether a point within `reach` units of p can lie within the track's span (the circle on its
// chord): the quick test that spares dropping p onto tracks that cannot pass it.
bool MayPassWithin(const store::VsfRecord* track, const store::StorePoint& p, double reach);

}  // namespace editor
