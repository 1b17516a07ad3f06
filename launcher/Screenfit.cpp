#include "launcher/Screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QRect FittedGeometry(const QSize& wanted, const QRect& available, const QMargins& frame) {
  const int roomW = std::max(1, available.width() - frame.left() - frame.right());
  const int roomH = std::max(1, available.height() - frame.top() - frame.bottom());
  const int w = std::clamp(wanted.width(), 1, roomW);
  const int h = std::clamp(wanted.height(), 1, roomH);
  const int x = available.left() + frame.left() + (roomW - w) / 2;
  const int y = available.top() + frame.top() + (roomH - h) / 2;
  return QRect(x, y, w, h);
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
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  window->setGeometry(FittedGeometry(wanted, screen->availableGeometry(), frame));
}
