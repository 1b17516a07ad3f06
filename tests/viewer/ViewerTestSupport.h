#pragma once
// A small scenery written by the test into a scratch root, loaded as the current scenery, and a
// view over it set up as the window sets it up when shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "support/TestSupport.h"
#include "viewer/Terenpick.h"
#include "viewer/Terenview.h"

class SceneryFixture : public ::testing::Test {
 protected:
  void SetUp() override { InstallStatementParser(); }
  void TearDown() override {
    viewer::ViewerSelection.ClearAll();
    if (scenery) {
      CurrentScenery = scenery.get();
      scenery->Clear();
    }
    scenery.reset();
    CurrentScenery = nullptr;
    wd.reset();
    MapScale = 1000;
  }
  // Writes scenery\test.scn with the text (and any further files) and loads it.
  SymScenery& Load(const std::string& text) {
    testing_support::WriteFile(dir / "scenery" / "test.scn", text);
    wd = std::make_unique<testing_support::WorkingDir>(dir.path());
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\test.scn");
    CurrentScenery = scenery.get();
    scenery->Load(true);
    return *scenery;
  }
  // A view as FormShow leaves it: 1000px/km units, caches filled, shown, centred on (0, 0).
  void Show(viewer::TerenView& view, int zoomShift = 6) {
    view.SetFamily(viewer::kFamily1000px);
    view.PanStep256 = false;
    view.ZoomShift = zoomShift;
    view.UnitsPerPixel = 2 << zoomShift;
    view.UpdateExtents(scenery.get());
    view.UpdateGeoOrigin(*scenery);
    view.NotShownYet = false;
  }
  template <class T>
  T* First(int type) {
    const SymList* list = scenery->List(type);
    return list && list->Count() ? dynamic_cast<T*>(list->ObjectAt(0)) : nullptr;
  }
  testing_support::ScratchDir dir;
  std::unique_ptr<testing_support::WorkingDir> wd;
  std::unique_ptr<SymScenery> scenery;
};
