// "Eksport scenerii do VSF v.3" on the debugger page: the loaded scenery made ready as the import
// needs it (every include loaded, the tracks joined), then handed to the import, which the program
// wires in (the launcher does not link the conversion units).
#include <QBoxLayout>
#include <QPushButton>

#include "launcher/Fmain.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"

std::function<std::string(SymScenery&)> TFMain::ImportStoreHook;

void TFMain::AddImportButton(QBoxLayout* layout) {
  BuBinSave3 = new QPushButton(plat::QStringFromCp1250("Eksport scenerii do VSF v.3"), TabShDebugger);
  BuBinSave3->setObjectName("BuBinSave3");
  BuBinSave3->setToolTip(
      plat::QStringFromCp1250("Zachowuje kolejność obiektów. Nie eksportuje trójkątów."_cp));
  layout->addWidget(BuBinSave3);
  connect(BuBinSave3, &QPushButton::clicked, this, [this] { BuBinSave3Click(); });
}

void TFMain::BuBinSave3Click() {
  if (!CurrentScenery || !ImportStoreHook) return;
  StartJob(1);  // "Wczytaj wszystkie include bez parametrów"
  StartJob(4);  // the tracks joined with the page's tolerance
  const std::string message = ImportStoreHook(*CurrentScenery);
  if (!message.empty()) plat::ShowMessage(message, "Varnolet", plat::AskIcon::Warning);
}
