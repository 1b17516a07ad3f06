/*
 * Gives each test a scratch root as working folder, with a settings file that names A.VSF as the
 * store to open. Tests open the window, choose a store in its list and can count the work copies
 * left in vsfdata. Unscripted questions are answered with Cancel, so no dialog waits for a user.
 */
#pragma once
// The editor on a root of two small stores (A.VSF at zoom 12, B.VSF at zoom 9), as a user works in it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/Feditor.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Vsfheader.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

class EditorAtWork : public ::testing::Test {
 protected:
  EditorAtWork() : cwd_(root_.path()), scope_(&asker_) {
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    WriteStore("A.VSF", 12);
    WriteStore("B.VSF", 9);
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "A.VSF");
  }
  ~EditorAtWork() override {
    // The window goes first, while the settings file and the cell file it may use still exist.
    // Both are process-wide, so they are cleared for the next test.
    window_.reset();
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
    ProgramIni.reset();
  }

  // A store of one track in PUWG 1992 with its origin at 500 km east, 300 km north.
  void WriteStore(const std::string& name, int zoom) {
    store::BinManager bin;
    testing_support::StoreBuilder build(bin);
    build.Straight(testing_support::P(0, 0), testing_support::P(100, 0));
    store::VsfHeader* h = bin.Header();
    h->zoom = uint32_t(zoom);
    std::copy_n("PUWG1992", 8, h->coordinateSystem);
    h->SetOriginKm(500, 300);
    std::filesystem::create_directories(root_.path() / "vsfdata");
    // A failed assertion leaves only this function; the constructor carries on.
    ASSERT_TRUE(bin.SaveToFile(root_.path() / "vsfdata" / name));
  }
  TFEditor& Open(bool show = true) {
    window_ = std::make_unique<TFEditor>();
    if (show) {
      window_->resize(900, 700);
      window_->show();
      // Lets Qt deliver the pending show and resize events before the test goes on.
      QApplication::processEvents();
    }
    return *window_;
  }
  void Choose(TFEditor& w, const char* name) {
    // MatchFixedString ignores case, so "a.vsf" finds A.VSF too. The click handler is called
    // directly after the item is selected.
    auto found = w.LiBoTeren->findItems(name, Qt::MatchFixedString);
    ASSERT_EQ(found.size(), 1) << name;
    w.LiBoTeren->setCurrentItem(found.front());
    w.LiBoTerenClick();
  }
  // Counts the files whose name starts with '$'.
  int WorkCopies() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_.path() / "vsfdata"))
      n += e.path().filename().string().front() == '$';
    return n;
  }
  void CopySampleCellMap() {
    std::filesystem::create_directories(root_.path() / "gisdata");
    std::filesystem::copy_file(testing_support::SourceDir() / "sample/gisdata/PUWG1992.DEF",
                  root_.path() / "gisdata/PUWG1992.DEF");
  }

  // Declared first and so destroyed last, after cwd_ and the window.
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Cancel};
  plat::AskerScope scope_;
  std::unique_ptr<TFEditor> window_;
};
