/*
 * Turns stored colour numbers into Qt colours and fills widget backgrounds with them; system
 * colours are looked up in the application's palette at each call.
 */
#include "shell/QtColours.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "shell/Globals.h"

QColor ToQColor(uint32_t colour) {
  if (colour & kSysColour) {
    QPalette p = QApplication::palette();
    switch (colour & 0xFF) {
      case 0x05: return p.color(QPalette::Base);         // window background
      case 0x18: return p.color(QPalette::ToolTipBase);  // tool-tip background
      case 0x08: return p.color(QPalette::Text);
      default: return p.color(QPalette::Button);         // button face and the rest
    }
  }
  // Red is the lowest byte: 0x0000FF gives pure red.
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void SetBackground(QWidget* widget, uint32_t colour) {
  if (!widget) return;
  QPalette p = widget->palette();
  QColor c = ToQColor(colour);
  p.setColor(QPalette::Window, c);
  // Entry fields and lists paint with Base rather than Window.
  p.setColor(QPalette::Base, c);
  widget->setPalette(p);
  widget->setAutoFillBackground(true);
}
