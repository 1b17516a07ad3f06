#pragma once
// Windows open inside the screen the user has: a window's wished size is shrunk to the space the
// desktop leaves free (panels and task bars taken off), with room for its frame, and centred there.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The client geometry for a window that would like `wanted`, on a screen whose free area is
// `available`, with a frame of `frame` around the client area (title bar on top).
QRect FittedGeometry(const QSize& wanted, const QRect& available, const QMargins& frame);

// Resizes and places a window by FittedGeometry on its screen; it stays resizable.
void FitWindowToScreen(QWidget* window, const QSize& wanted);

// The body of a window that scrolls on a screen lower or narrower than its controls need: a
// scroll area without a frame fills the window (a main window's central widget, else the
// window's own layout, which must not exist yet); the window's controls are laid out on the
// returned widget.
QWidget* ScrollingBody(QWidget* window);
