#include "foreign/F_bve.h"

#include "launcher/Fsplash.h"
#include "launcher/Language.h"

TF_BVE* F_BVE = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves F_BVE as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("F_BVE", [] { return MadeKeeping(F_BVE); });
}  // namespace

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
