// The test program's own folders: HOME and the XDG folders lie in a scratch folder of the program,
// and the window exerciser fails a step that writes there, but for the program's own settings
// and the file type the installer registers.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "addons/Finstall.h"
#include "support/TestSupport.h"
#include "support/WindowExerciser.h"

namespace fs = std::filesystem;

namespace {

bool Below(const fs::path& inner, const fs::path& outer) {
  const std::string rel = fs::weakly_canonical(inner).lexically_relative(fs::weakly_canonical(outer)).string();
  return !rel.empty() && rel.rfind("..", 0) != 0;
}

testing_support::ExerciseResult PressAway(std::function<void()> press) {
  testing_support::WindowExerciser::Options options;
  options.steps = 3;
  testing_support::WindowExerciser exerciser("homes", options);
  return exerciser.Run([press] { return std::make_unique<testing_support::ButtonWorld>(press); }, 1);
}

fs::path Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? fs::path(v) : fs::path();
}

}  // namespace

TEST(TestHome, TheUsersFoldersAndTheTemporaryFolderLieInTheProgramsOwn) {
  const fs::path home = testing_support::TestHome();
  ASSERT_FALSE(home.empty());
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Env(name) == home || Below(Env(name), home)) << Env(name);
  }
  testing_support::ScratchDir scratch;
  EXPECT_TRUE(Below(scratch.path(), home)) << scratch.path();
}

TEST(TestHome, TheExerciserFailsAStepThatWritesInTheUsersFolders) {
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
    SCOPED_TRACE(name);
    const fs::path file = Env(name) / "notatka.txt";
    const testing_support::ExerciseResult r = PressAway([file] { testing_support::WriteFile(file, "x"); });
    EXPECT_TRUE(r.failed);
    EXPECT_NE(r.what.find(std::string("$") + name + "/notatka.txt"), std::string::npos) << r.what;
    fs::remove(file);
  }
}

TEST(TestHome, TheInstallersFileTypeAndTheSettingsAreTheProgramsOwn) {
  const testing_support::ExerciseResult r = PressAway([] {
    std::string error;
    EXPECT_TRUE(RegisterScriptType("/opt/varnolet/varnolet", error)) << error;
    testing_support::WriteFile(Env("XDG_CONFIG_HOME") / "varnolet" / "registry.ini", "[x]\n");
  });
  EXPECT_FALSE(r.failed) << r.what;
  // It went to the program's own folder, not to the home of whoever runs the tests.
  EXPECT_TRUE(fs::exists(Env("XDG_DATA_HOME") / "applications" / "varnolet-addon.desktop"));
  EXPECT_TRUE(Below(Env("XDG_DATA_HOME"), testing_support::TestHome()));
}
