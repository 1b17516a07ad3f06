// The launcher's tests run windows headless: one application object for the whole program, the
// program's own, so that a handler's exception reaches the user as it does in the program.
#include <gtest/gtest.h>

#include "shell/Varnoletapp.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  VarnoletApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
