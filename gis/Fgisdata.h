#pragma once
// The external-data window ("Dodawanie danych zewnętrznych"); its imports come with the terrain
// and GIS tools. The editor opens it for its store and closes it with itself.
#include "launcher/Standin.h"

namespace store {
class BinManager;
}

class TFGisData : public StandInWindow {
  Q_OBJECT
 public:
  explicit TFGisData(QWidget* parent = nullptr);
  // Shows the window for the given store.
  void ShowFor(store::BinManager* store);
  store::BinManager* Store = nullptr;
};

extern TFGisData* FGisData;
