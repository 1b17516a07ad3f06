#pragma once
// The settings' colour values (0x00BBGGRR, or 0x80000000 + a system colour number) as Qt colours.
#include <QColor>
#include <cstdint>

class QWidget;

QColor ToQColor(uint32_t colour);
// Paints a widget's background (and only its own, not its children's text).
void SetBackground(QWidget* widget, uint32_t colour);
