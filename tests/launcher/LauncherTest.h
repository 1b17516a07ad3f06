#pragma once
// A scratch simulator root for the launcher's tests: the working folder, the user's registry
// store and the process-wide values all start fresh, and questions get scripted answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/Registry.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "support/TestSupport.h"

// Sets an environment variable back to what it was (or removes it) when the scope ends.
class EnvRestore {
 public:
  explicit EnvRestore(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v, had_ = true;
  }
  ~EnvRestore() {
    if (had_)
      ::setenv(name_, value_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  EnvRestore(const EnvRestore&) = delete;
  EnvRestore& operator=(const EnvRestore&) = delete;

 private:
  const char* name_;
  std::string value_;
  bool had_ = false;
};

class RootTest : public ::testing::Test {
 protected:
  RootTest()
      : root_(), config_(), cwd_(root_.path()), scope_(&asker_) {
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    plat::RootPath::ClearCache();
    ProgramIni.reset();
    UserMode = 0;
    StandaloneStart = 0;
    Purpose = "none";
    FileToRun.clear();
    GisDataFolder = "gisdata\\";
    ServerDomain = "varnolet.example";  // the program's own default; a test may have named another
    ServerHost = ServerDomain;
    CheckProgramVersionHook = nullptr;
    Faces() = FaceWindows();
  }
  ~RootTest() override {
    ProgramIni.reset();
    Faces() = FaceWindows();
    CheckProgramVersionHook = nullptr;
  }

  std::filesystem::path operator/(const std::string& name) const { return root_ / name; }
  void Write(const std::string& name, const std::string& bytes) { testing_support::WriteFile(root_ / name, bytes); }
  std::string Read(const std::string& name) const { return testing_support::ReadFile(root_ / name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(root_ / name); }
  void MakeDir(const std::string& name) { std::filesystem::create_directories(root_ / name); }
  plat::IniFile& OpenIni() {
    ProgramIni = std::make_unique<plat::IniFile>(root_ / "VARNOLET.INI");
    return *ProgramIni;
  }

  // The process's environment as the test found it: a test may hide programs through PATH.
  EnvRestore path_{"PATH"};
  EnvRestore configHome_{"XDG_CONFIG_HOME"};
  testing_support::ScratchDir root_;
  testing_support::ScratchDir config_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_;
  plat::AskerScope scope_;
};
