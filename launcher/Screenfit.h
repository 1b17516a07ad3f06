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
