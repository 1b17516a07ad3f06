// The transport's tests run Qt's event loop on the test's own thread, as the server runs it on
// the GUI thread; no window is made.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
