// The clone synchronisation buttons of tab "Komórki": "Synchr." and "Syn. OI". Both are made
// hidden, as tools for the reworking of a scenery that nothing in the window offers.
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <string_view>

#include "launcher/Language.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
#include "viewer/Fteren.h"
#include "viewer/Presets.h"

void TFTeren::BuildPresets() {
  auto make = [&](const char* name, std::string_view caption) {
    auto* b = new QPushButton(plat::QStringFromCp1250(caption), TabSheet4);
    b->setObjectName(name);
    b->setVisible(false);
    if (TabSheet4->layout()) TabSheet4->layout()->addWidget(b);
    return b;
  };
  Button14 = make("Button14", "Synchr.");
  Button15 = make("Button15", "Syn. OI");
  SetHint(Button15, "Synchronizacja odcinków izolowanych w klonach."_cp);
  connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
  connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
}

void TFTeren::Button14Click() {
  if (EdiDebugTol) EdiDebugTol->setText("1.5");
  if (CurrentScenery) viewer::SyncClones(*CurrentScenery);
}

void TFTeren::Button15Click() {
  if (EdiDebugTol) EdiDebugTol->setText("1.5");
  if (CurrentScenery) viewer::SyncCloneIsolations(*CurrentScenery);
}
