#pragma once
// Helpers of the launcher's pages built in code: captions from Windows-1250 text and controls
// named as the language files and the tests know them.
#include <QEvent>
#include <QObject>
#include <QPushButton>
#include <QWidget>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/QtText.h"

namespace launcher_form {

inline QString T(std::string_view text1250) { return plat::QStringFromCp1250(text1250); }
inline std::string S(const QString& text) { return plat::Cp1250FromQString(text); }

template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

// A dialog shows its first button as the default one and presses it on Enter in any of its
// fields, where the user only meant to end the value (and the button stores, saves or sends):
// none of the window's buttons is pressed by Enter then.
inline void NoButtonOnEnter(QWidget* window) {
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
}

// Runs `run` when the watched control gets one of the events (a control's enter or click
// handler where the control has no signal for it); the event goes on to the control.
class EventHook : public QObject {
 public:
  EventHook(QObject* watched, std::initializer_list<QEvent::Type> types, std::function<void()> run)
      : QObject(watched), types_(types), run_(std::move(run)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    for (QEvent::Type t : types_)
      if (event->type() == t) {
        run_();
        break;
      }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::vector<QEvent::Type> types_;
  std::function<void()> run_;
};

}  // namespace launcher_form
