#include "viewer/Fsterow.h"

#include "platform/Cp1250Literal.h"

TFSterow* FSterow = nullptr;

TFSterow::TFSterow(QWidget* parent)
    : StandInWindow("FSterow", "Generator sterowania"_cp.data(), nullptr, parent) {
  FSterow = this;
}

void TFSterow::Run(int mode) {
  Mode = mode;
  show();
  raise();
}
