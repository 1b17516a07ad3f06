// The map canvas sits below both map faces: the viewer includes nothing of the editor, the editor
// nothing of the viewer (it opens the viewer's windows through the face registry), and the canvas
// neither of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

TEST(Layout, MapFacesShareTheCanvasAndIncludeNothingOfEachOther) {
  const struct {
    const char* folder;
    const char* forbidden;
  } rules[] = {{"viewer", "editor/"}, {"editor", "viewer/"}, {"canvas", "editor/"}, {"canvas", "viewer/"}};
  for (const auto& rule : rules) {
    const fs::path folder = testing_support::SourceDir() / rule.folder;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      const std::string text = testing_support::ReadFile(entry.path());
      EXPECT_EQ(text.find(std::string("#include \"") + rule.forbidden), std::string::npos)
          << entry.path().filename() << " includes " << rule.forbidden;
    }
  }
  EXPECT_TRUE(fs::exists(testing_support::SourceDir() / "canvas/Mapcanvas.h"));
}
