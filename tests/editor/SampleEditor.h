/*
 * Gives a test its own scratch copy of the sample folder as the working folder. The path cache is
 * cleared once the copy is in place, and the program ini is opened in that copy, so what a test
 * writes stays out of the source tree.
 */
#pragma once
// The editor on a copy of the sample root, its store list "przyklad.vsf".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "support/TestSupport.h"

class SampleEditor : public ::testing::Test {
 protected:
  SampleEditor() : cwd_(root_.path()), scope_(&asker_) {
    std::filesystem::copy(sample_, root_.path(), std::filesystem::copy_options::recursive);
    for (const char* stray : {"vsfdata/vsfdata.dbf"}) std::filesystem::remove(root_.path() / stray);
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
  }
  ~SampleEditor() override { ProgramIni.reset(); }

  // Made absolute and declared ahead of cwd_, so it still names the source after the working
  // folder changes.
  std::filesystem::path sample_ = std::filesystem::absolute(testing_support::SourceDir() / "sample");
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Cancel};
  plat::AskerScope scope_;
};
