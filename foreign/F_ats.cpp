#include "foreign/F_ats.h"

#include "launcher/Fsplash.h"
#include "launcher/Language.h"

TF_ATS* F_ATS = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves F_ATS as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("F_ATS", [] { return MadeKeeping(F_ATS); });
}  // namespace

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
