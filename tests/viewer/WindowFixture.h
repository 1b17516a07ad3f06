#pragma once
// The viewer window over a scenery fixture, shown offscreen, with the globals a window leaves
// behind (the map list, the cell file) freed after each test.
#include <QApplication>
#include <QListWidget>
#include <memory>

#include "ViewerTestSupport.h"
#include "common/Mapy.h"
#include "platform/Asker.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"

template <class Window = TFTeren>
class TerenWindowFixture : public SceneryFixture {
 protected:
  TerenWindowFixture() : scope(&asker) {}
  void SetUp() override {
    SceneryFixture::SetUp();
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
  }
  void TearDown() override {
    window.reset();
    delete CurrentMapy;
    CurrentMapy = nullptr;
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
    SceneryFixture::TearDown();
  }
  // The window made and shown at 900 x 560.
  Window& Show() {
    window = std::make_unique<Window>();
    window->resize(900, 560);
    window->show();
    QApplication::processEvents();
    return *window;
  }
  // Shown at zoom row 6 (8 pixels a metre), centred on the scene point (x, z).
  Window& ShowAt(double x, double z) {
    Show();
    window->LiBoZoom->setCurrentRow(6);
    window->LiBoZoomClick();
    const auto [u, v] = window->View.R(x, z);
    window->View.ViewCentreX = u;
    window->View.ViewCentreY = v;
    window->DrawView(true);
    return *window;
  }
  plat::ScriptedAsker asker;
  plat::AskerScope scope;
  std::unique_ptr<Window> window;
};
