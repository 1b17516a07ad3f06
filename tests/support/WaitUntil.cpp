// Waiting in tests with Qt's event loop running (apart from TestSupport.cpp, which the fuzz
// targets build without Qt).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>

#include "support/TestSupport.h"

namespace testing_support {

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    // The loop waits for the next event; a short timer wakes it to ask again, so that a condition
    // met on another thread (a server's) is seen soon without spinning the processor.
    QTimer tick;
    tick.start(5);
    while (!done() && clock.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  } else {
    while (!done() && clock.elapsed() < ms) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace testing_support
