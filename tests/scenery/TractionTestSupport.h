#pragma once
// Texts of catenary spans and pole includes for the tests of spans and of the pole passes.
#include <cstdio>
#include <memory>
#include <string>

#include "SceneryTestSupport.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Sympoint.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtraction.h"
#include "support/TestSupport.h"

namespace symtest {

inline std::string Num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

// A span from a to b with wire 2 one metre above wire 1, closed by `tail`.
inline std::string SpanText(const std::string& name, SymPoint a, SymPoint b,
                            const std::string& tail = "vis\r\nendtraction") {
  auto p = [](SymPoint q) { return Num(q.x) + " " + Num(q.y) + " " + Num(q.z) + "\r\n"; };
  return "node -1 0 " + name + " traction zasilanie 3000 1 0.5 cu 1 0\r\n" + p(a) + p(b) +
         p({a.x, a.y + 1, a.z}) + p({b.x, b.y + 1, b.z}) + "0.2 0.1 1 0.5 " + tail + "\r\n";
}

// A pole of a track include ("tr/" folder) standing at `at`.
inline std::string PoleText(SymPoint at, double angle = 0, const std::string& file = "tr/slup.inc") {
  return "include " + file + " " + Num(at.x) + " " + Num(at.y) + " " + Num(at.z) + " " + Num(angle) +
         " end\r\n";
}

// A scenery loaded in a scratch root, current while the object lives.
class LoadedScenery {
 public:
  LoadedScenery() { InstallStatementParser(); }
  explicit LoadedScenery(const std::string& text) : LoadedScenery() { Load(text); }
  ~LoadedScenery() {
    scenery.reset();
    CurrentScenery = nullptr;
  }
  // Writes `text` as scenery\t.scn (unless it is empty) and loads the scenery `name` of the root.
  SymScenery& Load(const std::string& text, const std::string& name = "scenery\\t.scn") {
    if (!text.empty()) testing_support::WriteFile(dir / "scenery" / "t.scn", text);
    wd = std::make_unique<testing_support::WorkingDir>(dir.path());
    scenery = std::make_unique<SymScenery>(nullptr, name);
    CurrentScenery = scenery.get();
    scenery->Load(true);
    return *scenery;
  }
  SymTraction* SpanAt(int i) const {
    return dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectAt(i));
  }
  SymTraction* Span(const std::string& name) const {
    return dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectOf(name));
  }
  SymInclude* PoleAt(int i) const {
    return dynamic_cast<SymInclude*>(scenery->List(symtype::Include)->ObjectAt(i));
  }
  std::string Text() const { return Written(*scenery); }

  testing_support::ScratchDir dir;
  std::unique_ptr<testing_support::WorkingDir> wd;
  std::unique_ptr<SymScenery> scenery;
};

}  // namespace symtest
