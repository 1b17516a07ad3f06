// "Eksport scenerii do VSF v.3" and "v.2" on the debugger page: the loaded scenery made ready as
// the import needs it (every include loaded, the tracks joined), then handed to the import, which
// the program wires in (the launcher does not link the conversion units). The page "Pliki wg typu"
// turns the scenery's triangles into wall, road and outline stores the same way.
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "launcher/Fmain.h"
#include "launcher/Tracktools.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
#include "shell/Formbuild.h"
#include "shell/Language.h"

std::function<std::string(SymScenery&, std::string&)> TFMain::ImportStoreHook;
std::function<std::string(SymScenery&, bool, int, bool&)> TFMain::ImportV2Hook;
std::function<std::string(SymScenery&, int)> TFMain::TriangleStoreHook;

void TFMain::AddImportButton(QBoxLayout* layout) {
  BuBinSave3 = new QPushButton(plat::QStringFromCp1250("Eksport scenerii do VSF v.3"), TabShDebugger);
  BuBinSave3->setObjectName("BuBinSave3");
  BuBinSave3->setToolTip(
      plat::QStringFromCp1250("Zachowuje kolejność obiektów. Nie eksportuje trójkątów."_cp));
  layout->addWidget(BuBinSave3);
  connect(BuBinSave3, &QPushButton::clicked, this, [this] { BuBinSave3Click(); });

  using launcher_form::Named;
  using launcher_form::T;
  BuBinSave2 = Named(new QPushButton(T("Eksport scenerii do VSF v.2"), TabShDebugger), "BuBinSave2");
  BuBinSave2->setToolTip(
      T("Grupuje obiekty wg typu. Zostawiony na wszelki wypadek, nie będzie rozwijany."_cp));
  BuBinMulti = Named(new QPushButton(T("Twórz VSF do sterowania ruchem"_cp), TabShDebugger), "BuBinMulti");
  BuBinMulti->setToolTip(T("Specjalny eksport, pomija zbędne obiekty."_cp));
  CoBoTriTo = Named(new QComboBox(TabShDebugger), "CoBoTriTo");
  // Layers 0x30 to 0x36 by their store names; entering the page first chooses the fifth.
  for (const std::string& item : launcher::TriangleLayerItems()) CoBoTriTo->addItem(T(item));
  CoBoTriTo->setCurrentIndex(0);
  // One row, so that the page still fits a small screen.
  auto* grouped = new QHBoxLayout();
  grouped->addWidget(BuBinSave2, 1);
  grouped->addWidget(BuBinMulti, 1);
  grouped->addWidget(Named(new QLabel(T("Trójkąty do warstwy:"_cp), TabShDebugger), "LabelTriTo"));
  grouped->addWidget(CoBoTriTo);
  layout->addLayout(grouped);
  connect(BuBinSave2, &QPushButton::clicked, this, [this] { BuBinSave2Click(BuBinSave2); });
  connect(BuBinMulti, &QPushButton::clicked, this, [this] { BuBinSave2Click(BuBinMulti); });

  // "Pliki wg typu": the triangle stores.
  auto* files = new QVBoxLayout(TabShLFil);
  BuWallVSF = Named(new QPushButton(T("Zapisz pionowe trójkąty do VSF"_cp), TabShLFil), "BuWallVSF");
  BuWallVSFv2 = Named(new QPushButton("v.2", TabShLFil), "BuWallVSFv2");
  auto* wallRow = new QHBoxLayout();
  wallRow->addWidget(BuWallVSF, 1);
  wallRow->addWidget(BuWallVSFv2);
  files->addLayout(wallRow);
  BuRoadVSF = Named(new QPushButton(T("Zapisz poziome trójkąty jako drogi"_cp), TabShLFil), "BuRoadVSF");
  files->addWidget(BuRoadVSF);
  ButtonA1 =
      Named(new QPushButton(T("Zapisz poziome trójkąty jako obiekty z obrysem"_cp), TabShLFil), "ButtonA1");
  files->addWidget(ButtonA1);
  files->addStretch(1);
  connect(BuWallVSF, &QPushButton::clicked, this, [this] { BuWallVSFClick(); });
  connect(BuWallVSFv2, &QPushButton::clicked, this, [this] { BuWallVSFv2Click(); });
  connect(BuRoadVSF, &QPushButton::clicked, this, [this] { BuRoadVSFClick(); });
  connect(ButtonA1, &QPushButton::clicked, this, [this] { ButtonA1Click(); });
}

void TFMain::BuBinSave3Click() {
  SymScenery* const scenery = LoadedScenery();
  if (!scenery || !scenery->HasLists() || !ImportStoreHook) return;
  StartJob(1);  // "Wczytaj wszystkie include bez parametrów"
  // The store links the tracks that are joined: joining is offered, not done behind the user.
  OfferTrackJoin("Eksport zapisuje połączenia torów tak, jak są w scenerii."_cp);
  std::string store;
  const std::string message = ImportStoreHook(*scenery, store);
  if (!store.empty()) {
    // The editor opens on what was just written: the button greyed by the choice of the scenery
    // comes back for it.
    ExportedStore = store;
    ExportWatch->Follow(scenery);
    BuEditor->setEnabled(true);
    SetHint(BuEditor, "Otwiera w edytorze plik vsfdata\\" + store);
  }
  if (!message.empty())
    plat::ShowMessage(message, "Varnolet", store.empty() ? plat::AskIcon::Warning : plat::AskIcon::Information);
}

void TFMain::BuBinSave2Click(QObject* Sender) {
  SymScenery* const scenery = LoadedScenery();
  if (!scenery || !scenery->HasLists() || !ImportV2Hook) return;
  const bool trafficControl = Sender && Sender == BuBinMulti;
  StartJob(1);  // "Wczytaj wszystkie include bez parametrów"
  OfferTrackJoin("Eksport zapisuje połączenia torów tak, jak są w scenerii."_cp);
  bool saved = false;
  const std::string message = ImportV2Hook(*scenery, trafficControl,
                                           CoBoTriTo ? std::max(0, CoBoTriTo->currentIndex()) : 0, saved);
  if (!message.empty())
    plat::ShowMessage(message, "Varnolet", saved ? plat::AskIcon::Information : plat::AskIcon::Warning);
  if (trafficControl && saved) BuFServerClick();
}

void TFMain::TriangleStore(int what) {
  SymScenery* const scenery = LoadedScenery();
  if (!scenery || !scenery->HasLists() || !TriangleStoreHook) return;
  const std::string message = TriangleStoreHook(*scenery, what);
  // What was written, or why not.
  if (!message.empty())
    plat::ShowMessage(message, "Varnolet",
                      message.find("Nie ") == std::string::npos ? plat::AskIcon::Information : plat::AskIcon::Warning);
}

void TFMain::BuWallVSFClick() { TriangleStore(0); }
void TFMain::BuWallVSFv2Click() { TriangleStore(1); }
void TFMain::BuRoadVSFClick() { TriangleStore(2); }
void TFMain::ButtonA1Click() { TriangleStore(3); }
