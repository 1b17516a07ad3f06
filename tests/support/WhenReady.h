#pragma once
// Answers a window a test is waiting on: `act` runs once, as soon as `ready` holds, checked every
// few milliseconds while the event loop runs (the modal loop of the window the test opened among
// them). However busy the machine, the answer waits for the window instead of a fixed time; and
// the checks end with the object, so nothing of one test acts in a later one.
#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

namespace testing_support {

class WhenReady {
 public:
  WhenReady(std::function<bool()> ready, std::function<void()> act) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, ready = std::move(ready), act = std::move(act)] {
      if (!ready()) return;
      timer_.stop();
      act();
    });
    timer_.start();
  }
  WhenReady(const WhenReady&) = delete;
  WhenReady& operator=(const WhenReady&) = delete;
  // Whether the answer was given.
  bool Done() const { return !timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace testing_support
