#pragma once
// The editor window on a copy of the sample store, in a scratch root that is the working folder:
// what a user gets who opens the editor on sample/. The fixture puts back the process-wide state
// the window changes (settings file, cell file, option words, property dialog).
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>

#include "editor/Feditor.h"
#include "editor/Fproper.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "store/Storewide.h"
#include "support/TestSupport.h"

namespace editor_test {

class EditorSampleTest : public ::testing::Test {
 protected:
  // Questions nobody scripted get `answer`.
  explicit EditorSampleTest(plat::AskAnswer answer = plat::AskAnswer::Cancel)
      : cwd_(root_.path()), asker_(answer), scope_(&asker_) {
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    std::filesystem::create_directories(root_.path() / "vsfdata");
    std::filesystem::copy_file(testing_support::SourceDir() / "sample/vsfdata/przyklad.vsf",
                               root_.path() / "vsfdata/przyklad.vsf");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
  }
  ~EditorSampleTest() override {
    delete FProper;
    FProper = nullptr;
    window_.reset();
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
    ProgramIni.reset();
    std::copy(std::begin(options_), std::end(options_), std::begin(store::OptionWords));
  }
  TFEditor& Open() {
    window_ = std::make_unique<TFEditor>();
    window_->resize(900, 700);
    window_->show();
    QApplication::processEvents();
    return *window_;
  }

  uint32_t options_[4] = {store::OptionWords[0], store::OptionWords[1], store::OptionWords[2],
                          store::OptionWords[3]};
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_;
  plat::AskerScope scope_;
  std::unique_ptr<TFEditor> window_;
};

}  // namespace editor_test
