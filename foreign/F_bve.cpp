#include "foreign/F_bve.h"

#include "launcher/Fsplash.h"

TF_BVE* F_BVE = nullptr;

TF_BVE::TF_BVE(QWidget* parent)
    : StandInWindow("F_BVE", "Varnolet :: BVE", [] {
        if (FSplash) FSplash->close();
      }, parent) {
  F_BVE = this;
}

TF_BVE::~TF_BVE() {
  if (F_BVE == this) F_BVE = nullptr;
}

TF_BVE* BveWindow() { return F_BVE ? F_BVE : new TF_BVE(); }
