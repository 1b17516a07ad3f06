// The joint rule of the editor: a geometry edit leaves every closed joint closed, or is put back
// and refused. Every use of a geometry writer in the editor's sources (the store's functions that
// move a record's points or refit it, store::ReshapeSegment, RecomputeSegment, MoveSegmentPoint and
// the others in kGeometryWriters, and the editor's own turnout writers that move points in place)
// runs under a joint guard (store::JointGuard or store::LocalJointGuard): named earlier in the same
// block or a block around it, or in every function that leads to it. A function without a guard of
// its own that uses a writer is followed to its callers in the program's sources: each use of its
// name must be guarded the same way, and a function nobody calls is no guarded one. Anything else
// stands in kGuardAllowances with the reason it may and the number of its statements, or the
// check fails and names it with the way up to the unguarded call; a listed place that is gone or
// has fewer uses fails too, so the list stays true. The sources are read through the shared
// lexer (SourceScan.h), definitions as it finds them.
//
// What a text check can see: uses by name, not types; not function objects handed around (a hook
// called by a repair is listed with its reason), nor whether the guard is asked afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "SourceScan.h"

namespace joint_check {
namespace {

using source_scan::WordChar;

// The store's functions that move record geometry (points, ends, control points, a refit on the
// neighbours or the base).
const char* const kGeometryWriters[] = {
    "ReshapeSegment",
    "RecomputeSegment",
    "MoveSegmentPoint",
    "MoveSegmentPointAlong",
    "DragSegmentPoint",
    "MoveObjectPoint",
    "SetParallelToBase",
    "SetLineParallelToBase",
    "FitControlPoints",
    "SnapEndsToPoints",
    "AttachToBaseLine",
    "FitCurveParameters",
    "SplitSegmentInTwo",
    "PlaceTurnoutFromTemplate",
    "PlaceTemplatePoints",
    "FitDirectionLineToTrack",
    "SyncBranchStart",
    // The editor's own writers that move points in place (and so name no store writer): the turnout
    // repair, the compound switches and the sliding of a switch.
    "RepairWholeTurnout",
    "BuildCrossingSwitch",
    "BuildDoubleSwitch",
    "BuildOneSidedDoubleSwitch",
    "PushTurnoutToBranchNeighbour",
    "FitOneSidedDoubleSwitch",
};

// The folders whose calls are checked: the editor's tools.
const char* const kCheckedFolders[] = {"editor/"};

using source_scan::Allowance;

// Every function of the checked folders that calls a writer with no guard before it: how many
// statements, and why it may.
const Allowance kGuardAllowances[] = {
    {"editor/Feditorturnouts.cpp", "RepairHooks", 1,
     "the radius hook of the turnout repair (the window's arc tool when it has none): called only by the "
     "repair, inside RepairTurnoutGuarded's or the repair of all's guard"},
    {"editor/Addobject.cpp", "AddRecord", 1,
     "a record this command made, its end links cleared (a copy of the selection or a new one): it joins "
     "nothing yet"},
    {"editor/Addobject.cpp", "TurnoutRule", 2,
     "the new turnout of \"Dodaj nowy obiekt\" and its second slot, both made by this command with their end "
     "links cleared: they join nothing yet"},
    {"editor/Addobject.cpp", "GroupSeven", 2,
     "the new direction line or cross section made by this command, its end links cleared: it joins nothing "
     "yet"},
    {"editor/Addobject.cpp", "CurveParams", 1,
     "the new curve-parameters record made by this command: the fit writes its own points (and claims a base "
     "link), no line's"},
    {"editor/Addobject.cpp", "Lines", 6,
     "writes only the record this command made (laid at the selection's end, parallel or on its base): its "
     "joints are the ones this command makes, none was closed before it"},
    {"editor/Feditorfiles.cpp", "Image1MouseUp", 1,
     "a point of a direction line dragged with the mouse: moving that point is the drag's purpose, a "
     "direction line joins nothing (its ends are detached when made and by the repair), and the lines built "
     "on it go along as the option asks"},
    {"editor/Picking.cpp", "MoveSelectedPoint", 6,
     "the chosen point placed with the mouse: moving it is the tool's purpose (the neighbour's joined end "
     "goes along with an end)"},
    {"editor/Points.cpp", "SetFromMemory", 5,
     "the point set from the memory: the chosen end goes to the remembered point and joins it there, which "
     "is what the command asks"},
    {"editor/Proptabs.cpp", "SetRelativeAngle", 1,
     "lays a direction line (layer 0x70) out at its new relative angle: a direction line joins nothing (its "
     "ends are detached when made and by the repair)"},
    {"editor/Sceneryexchange.cpp", "FetchTrackByName", 1,
     "the track takes the geometry of the scenery's track of its name: its ends go where the scenery has "
     "them, which is what the fetch asks"},
};

// A function's own name, without its class or namespace ("BuSwitchFixClick" for
// "TFEditor::BuSwitchFixClick").
std::string ShortName(const std::string& name) {
  const size_t at = name.rfind("::");
  return at == std::string::npos ? name : name.substr(at + 2);
}

// Uses of a name as a word: (offset, whether a call follows). Member accesses (`.name`, `->name`)
// are no uses of a free function.
std::vector<std::pair<size_t, bool>> Uses(const std::string& code, std::string_view name) {
  std::vector<std::pair<size_t, bool>> uses;
  if (name.empty()) return uses;
  for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
    const size_t after = at + name.size();
    if ((at > 0 && WordChar(code[at - 1])) || (after < code.size() && WordChar(code[after]))) continue;
    if (at > 0 && (code[at - 1] == '.' || (at > 1 && code[at - 1] == '>' && code[at - 2] == '-'))) continue;
    size_t next = after;
    while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next]))) ++next;
    uses.emplace_back(at, next < code.size() && code[next] == '(');
  }
  return uses;
}

// One source as the check reads it: the shared lexer's definitions, and where a guard is named.
struct Unit {
  std::string name;
  const source_scan::Source* source;
  std::vector<size_t> guards;
};

Unit Read(std::string name, const source_scan::Source& source) {
  Unit u{std::move(name), &source, {}};
  for (std::string_view guard : {"JointGuard", "LocalJointGuard"})
    for (const auto& [at, call] : Uses(source.Code(), guard)) u.guards.push_back(at);
  return u;
}

// The definition holding `at`, none at file level or in a definition's head before its body.
const source_scan::Function* BodyAt(const Unit& u, size_t at) {
  const std::vector<source_scan::Function>& all = u.source->Functions();
  auto it = std::upper_bound(all.begin(), all.end(), at,
                             [](size_t a, const source_scan::Function& f) { return a < f.begin; });
  if (it == all.begin()) return nullptr;
  --it;
  if (at >= it->end) return nullptr;
  const size_t open = u.source->Code().find('{', it->begin);
  return open != std::string::npos && at > open ? &*it : nullptr;
}

// Whether a guard named before `at` in the same definition still lives there: its block (the
// innermost braces around it) holds `at` too.
bool GuardedInPlace(const Unit& u, const source_scan::Function& f, size_t at) {
  const std::string& code = u.source->Code();
  for (size_t g : u.guards) {
    if (g <= f.begin || g >= at) continue;
    int depth = 0;
    size_t open = std::string::npos;
    for (size_t i = g; i > f.begin; --i) {
      if (code[i - 1] == '}') ++depth;
      if (code[i - 1] == '{' && depth-- == 0) {
        open = i - 1;
        break;
      }
    }
    if (open == std::string::npos) continue;  // in the head: no guard of the body
    depth = 0;
    size_t close = f.end;
    for (size_t i = open; i < f.end; ++i) {
      if (code[i] == '{') ++depth;
      if (code[i] == '}' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (at < close) return true;
  }
  return false;
}

class Checker {
 public:
  explicit Checker(std::vector<Unit> units) : units_(std::move(units)) {}

  // Each use of a writer in the checked files that runs outside a guard.
  std::vector<source_scan::Use> Check(const std::vector<std::string>& checkedFiles) {
    std::vector<source_scan::Use> found;
    for (const Unit& u : units_) {
      if (std::find(checkedFiles.begin(), checkedFiles.end(), u.name) == checkedFiles.end()) continue;
      for (const char* writer : kGeometryWriters)
        for (const auto& [at, call] : Uses(u.source->Code(), writer)) {
          const source_scan::Function* body = BodyAt(u, at);
          if (!body) continue;  // a declaration
          std::string why;
          if (GuardedInPlace(u, *body, at)) continue;
          std::set<std::string> seen;
          if (CallersGuarded(ShortName(body->name), seen, &why)) continue;
          const source_scan::Statement* st = u.source->StatementAt(at);
          found.push_back({u.name, body->name, st ? st->begin : at, u.source->LineOf(at),
                           std::string(writer) + " without a guard " + why,
                           st ? u.source->Flat(*st) : std::string(writer)});
        }
    }
    return found;
  }

 private:
  // Whether every use of `function` in the sources runs under a guard, in place or through its
  // own callers. A function met again on the way is taken as guarded there (its other uses decide).
  // `why` gets the way up to the first use that runs without one.
  bool CallersGuarded(const std::string& function, std::set<std::string>& seen, std::string* why) {
    if (function.empty()) {
      *why = "(a definition without a name to follow)";
      return false;
    }
    if (!seen.insert(function).second) return true;
    bool any = false;
    for (const Unit& u : units_)
      for (const auto& [at, call] : Uses(u.source->Code(), function)) {
        const source_scan::Function* body = BodyAt(u, at);
        if (!body) continue;  // a declaration or a definition's head
        const std::string caller = ShortName(body->name);
        if (caller == function && !call) continue;  // its own name inside itself
        any = true;
        if (GuardedInPlace(u, *body, at)) continue;
        if (caller == function) continue;  // a call of itself: under the guard of the first
        std::string above;
        if (!CallersGuarded(caller, seen, &above)) {
          // Three steps up tell where the guard is missing; the rest is cut.
          const bool far = std::count(above.begin(), above.end(), '<') >= 2;
          *why = "<- " + caller + " (" + u.name + ":" + std::to_string(u.source->LineOf(at)) + ") " +
                 (far ? above.substr(0, above.find('<', above.find('<') + 1)) + "..." : above);
          return false;
        }
      }
    if (!any) *why = "(" + function + " is called nowhere under a guard)";
    return any;
  }

  std::vector<Unit> units_;
};

std::vector<source_scan::Use> FindingsIn(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<source_scan::Source> sources;
  sources.reserve(files.size());
  for (const auto& f : files) sources.emplace_back(f.second);
  std::vector<Unit> units;
  std::vector<std::string> names;
  for (size_t i = 0; i < files.size(); ++i) {
    units.push_back(Read(files[i].first, sources[i]));
    names.push_back(files[i].first);
  }
  return Checker(std::move(units)).Check(names);
}

}  // namespace

// Planted writers: each form that runs outside a guard is found, each guarded one passes.
TEST(JointRule, TheCheckSeesAWriterOutsideAGuard) {
  const struct {
    const char* what;
    const char* code;
    size_t found;
  } cases[] = {
      {"a bare call", "void Tool(VsfRecord* r) { store::ReshapeSegment(r, 0); }", 1},
      {"a call without the namespace", "void Tool(VsfRecord* r) {\n  RecomputeSegment(r);\n}", 1},
      {"arguments over lines",
       "void Tool(VsfRecord* r) {\n  store::MoveSegmentPoint(\n    r, 3,\n    x, y);\n}", 1},
      {"each of two writers",
       "void Tool(VsfRecord* r) { store::SetParallelToBase(r, b, 0, 0); FitControlPoints(r); }", 2},
      {"a guard declared after the call",
       "void Tool(BinManager& s, VsfRecord* r) { store::ReshapeSegment(r, 0); store::JointGuard g(s); }", 1},
      {"a guard whose block ended before the call",
       "void Tool(BinManager& s, VsfRecord* r) { if (a) { store::JointGuard g(s); } store::ReshapeSegment(r, "
       "0); }",
       1},
      {"a guard in another function",
       "void Other(BinManager& s) { store::JointGuard g(s); }\nvoid Tool(VsfRecord* r) { ReshapeSegment(r, "
       "0); }",
       1},
      {"a helper called once under a guard and once without",
       "void Helper(VsfRecord* r) { store::ReshapeSegment(r, 0); }\n"
       "void A(BinManager& s, VsfRecord* r) { store::JointGuard g(s); Helper(r); }\n"
       "void B(VsfRecord* r) { Helper(r); }",
       1},
      {"a helper handed on as a function",
       "void Helper(VsfRecord* r) { store::ReshapeSegment(r, 0); }\n"
       "void A(BinManager& s) { store::JointGuard g(s); Each(s, Helper); }",
       0},
      {"a helper handed on outside a guard",
       "void Helper(VsfRecord* r) { store::ReshapeSegment(r, 0); }\n"
       "void A(BinManager& s) { Each(s, Helper); }",
       1},
      {"a helper nobody calls", "void Helper(VsfRecord* r) { store::ReshapeSegment(r, 0); }", 1},
      {"a lambda in a function without a guard",
       "void Tool(VsfRecord* r) { auto fit = [&](VsfRecord* x) { store::ReshapeSegment(x, 0); }; fit(r); }",
       1},
      {"a member function of a class in the source",
       "struct Fitter {\n  void Fit(VsfRecord* r) { store::RecomputeSegment(r); }\n};", 1},
      {"a method of the window",
       "void TFEditor::ToolClick() {\n  store::ReshapeSegment(State.Selected, 0);\n}", 1},
      {"an editor writer from a menu item",
       "void TFEditor::SlideClick() {\n  if (!editor::PushTurnoutToBranchNeighbour(State.Selected)) "
       "return;\n  DrawMap();\n}",
       1},
      {"a writer named in a template function",
       "template <typename T>\nvoid Fit(T* r) {\n  store::ReshapeSegment(r, 0);\n}", 1},
      // Guarded forms.
      {"a guard before the call",
       "void Tool(BinManager& s, VsfRecord* r) {\n  store::JointGuard g(s);\n"
       "  store::ReshapeSegment(r, 0);\n  g.RefuseTorn();\n}",
       0},
      {"a local guard in a loop",
       "void Tool(BinManager& s) { for (int i = 1; i < n; ++i) { store::LocalJointGuard g(s, &kept); "
       "store::RecomputeSegment(s.SlotAt(i)); } }",
       0},
      {"an optional guard",
       "void Tool(BinManager& s, VsfRecord* r) { std::optional<store::JointGuard> g; if (a) g.emplace(s); "
       "store::MoveSegmentPoint(r, 0, x, y); }",
       0},
      {"a helper called only under guards",
       "void Helper(VsfRecord* r) { store::ReshapeSegment(r, 0); }\n"
       "void A(BinManager& s, VsfRecord* r) { store::JointGuard g(s); Helper(r); }\n"
       "void B(BinManager& s, VsfRecord* r) { store::LocalJointGuard g(s); Helper(r); }",
       0},
      {"a helper two calls below the guard, calling itself",
       "void Inner(VsfRecord* r) { store::ReshapeSegment(r, 0); Inner(r + 1); }\n"
       "void Outer(VsfRecord* r) { Inner(r); }\n"
       "void A(BinManager& s, VsfRecord* r) { store::JointGuard g(s); Outer(r); }",
       0},
      {"an editor writer under the window's guard",
       "void TFEditor::SlideClick() {\n  store::JointGuard joints(Store);\n"
       "  if (!editor::PushTurnoutToBranchNeighbour(State.Selected)) return;\n  joints.RefuseTorn();\n}",
       0},
      {"a member call of another thing",
       "void Tool(VsfRecord* r) { shape.ReshapeSegment(r); p->RecomputeSegment(); }", 0},
      {"a comment and a text",
       "void Tool() {\n  // store::ReshapeSegment(r, 0)\n  Log(\"ReshapeSegment(r)\");\n}", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindingsIn({{"editor/Planted.cpp", c.code}}).size(), c.found) << c.what << "\n" << c.code;
}

TEST(JointRule, EditorGeometryWritersRunUnderAJointGuard) {
  std::vector<Unit> units;
  std::vector<std::string> checked;
  size_t scanned = 0;
  for (const source_scan::SourceFile& f : source_scan::ProgramSources()) {
    ++scanned;
    units.push_back(Read(f.name, f.source));
    for (const char* folder : kCheckedFolders)
      if (f.name.rfind(folder, 0) == 0) checked.push_back(f.name);
  }
  EXPECT_GT(scanned, 300u);
  EXPECT_GT(checked.size(), 50u);
  std::vector<Allowance> allowances(std::begin(kGuardAllowances), std::end(kGuardAllowances));
  const std::vector<std::string> faults =
      source_scan::Unallowed(Checker(std::move(units)).Check(checked), allowances);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all =
        "Geometry writers of the editor outside a joint guard (guard the edit with store::JointGuard or "
        "store::LocalJointGuard and refuse a torn joint, or list the place with its reason in "
        "tests/common/test_jointguard_rule.cpp):\n";
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

}  // namespace joint_check
