// The whole program's walks run its windows headless: one application object for the whole
// program, the program's own, so that a handler's exception reaches the user as it does in the program.
#include <gtest/gtest.h>

#include "app/Faces.h"
#include "shell/Varnoletapp.h"

namespace {

// The editor opens its export and GIS-data dialogs through the face registry: every walk starts
// with them wired as the program wires them (a launcher fixture empties the registry as it ends).
class EditorDialogsWired : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { WireEditorDialogs(); }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  VarnoletApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new EditorDialogsWired);
  return RUN_ALL_TESTS();
}
