#include "foreign/F_ats.h"

#include "launcher/Fsplash.h"

TF_ATS* F_ATS = nullptr;

TF_ATS::TF_ATS(QWidget* parent)
    : StandInWindow("F_ATS", "Varnolet :: ATS", [] {
        if (FSplash) FSplash->close();
      }, parent) {
  F_ATS = this;
}

TF_ATS::~TF_ATS() {
  if (F_ATS == this) F_ATS = nullptr;
}

TF_ATS* AtsWindow() { return F_ATS ? F_ATS : new TF_ATS(); }
