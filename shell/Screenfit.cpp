/*
 * Places windows inside the free area of their screen and gives them a scrolling body for when
 * that area is too small.
 */
#include "shell/Screenfit.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

QRect FittedGeometry(const QSize& wanted, const QRect& available, const QMargins& frame) {
  // At least 1, since std::clamp needs an upper bound not below its lower one.
  const int roomW = std::max(1, available.width() - frame.left() - frame.right());
  const int roomH = std::max(1, available.height() - frame.top() - frame.bottom());
  const int w = std::clamp(wanted.width(), 1, roomW);
  const int h = std::clamp(wanted.height(), 1, roomH);
  // With 1920 x 1040 free at 0,0 and margins 4, 30, 4, 4 the room is 1912 x 1006; a window of 800
  // x 600 lands at 560,233.
  const int x = available.left() + frame.left() + (roomW - w) / 2;
  const int y = available.top() + frame.top() + (roomH - h) / 2;
  return QRect(x, y, w, h);
}

QWidget* ScrollingBody(QWidget* window) {
  auto* scroll = new QScrollArea(window);
  scroll->setObjectName("ScrollBody");
  scroll->setFrameShape(QFrame::NoFrame);
  // The body grows with the window; bars appear only below its minimum size.
  scroll->setWidgetResizable(true);
  auto* body = new QWidget(scroll);
  body->setObjectName("Body");
  scroll->setWidget(body);
  if (auto* main = qobject_cast<QMainWindow*>(window)) {
    main->setCentralWidget(scroll);
  } else {
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
  }
  return body;
}

void FitWindowToScreen(QWidget* window, const QSize& wanted) {
  if (!window) return;
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    window->resize(wanted);
    return;
  }
  // Before the window is shown its frame is unknown; a usual title bar and border are assumed.
  QMargins frame(4, 30, 4, 4);
  if (window->isVisible()) {
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    // QRect's right and bottom lie one pixel inside the edge, which cancels out in these
    // differences.
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  window->setGeometry(FittedGeometry(wanted, screen->availableGeometry(), frame));
}
