#pragma once
// The editor window offscreen in a scratch root that is the working folder, for the tests that
// press the geometry tools as a user does: questions of OK/Cancel answered OK, others No. Puts
// back the option word and the current store.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string_view>

#include "editor/Feditor.h"
#include "platform/Asker.h"
#include "store/Binman.h"
#include "store/Storewide.h"
#include "support/TestSupport.h"

namespace editor_test {

class GeometryWindowFixture : public ::testing::Test {
 public:
  explicit GeometryWindowFixture(int width = 1000, int height = 700) : cwd(dir.path()), askerScope(&asker) {
    editor = std::make_unique<TFEditor>();
    editor->resize(width, height);
    editor->show();
    QApplication::processEvents();
    editor->AskOkCancel = [](std::string_view, std::string_view) { return true; };
  }
  ~GeometryWindowFixture() override {
    editor.reset();
    store::OptionWords[0] = options;
    store::CurrentStore = nullptr;
  }

  uint32_t options = store::OptionWords[0];
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd;
  plat::ScriptedAsker asker{plat::AskAnswer::No};
  plat::AskerScope askerScope;
  std::unique_ptr<TFEditor> editor;
};

}  // namespace editor_test
