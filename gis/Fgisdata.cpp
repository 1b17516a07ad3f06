#include "gis/Fgisdata.h"

#include "platform/Cp1250Literal.h"

TFGisData* FGisData = nullptr;

TFGisData::TFGisData(QWidget* parent)
    : StandInWindow("FGisData", "Dodawanie danych zewnętrznych"_cp.data(), nullptr, parent) {
  FGisData = this;
}

void TFGisData::ShowFor(store::BinManager* store) {
  Store = store;
  show();
  raise();
}
