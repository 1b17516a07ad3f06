#include "gis/Fgisdata.h"

#include "launcher/Language.h"
#include "platform/Cp1250Literal.h"

TFGisData* FGisData = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FGisData as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FGisData", [] { return MadeKeeping(FGisData); });
}  // namespace

TFGisData::TFGisData(QWidget* parent)
    : StandInWindow("FGisData", "Dodawanie danych zewnętrznych"_cp.data(), nullptr, parent) {
  FGisData = this;
}

void TFGisData::ShowFor(store::BinManager* store) {
  Store = store;
  show();
  raise();
}
