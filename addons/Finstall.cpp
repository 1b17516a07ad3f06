#include "addons/Finstall.h"

#include <QCoreApplication>

#include "launcher/Globals.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"

TFInstall* FInstall = nullptr;

TFInstall::TFInstall(QWidget* parent)
    : StandInWindow("FInstall", "Varnolet :: Instalator dodatków"_cp.data(), [] { QuitIfStandalone(); }, parent) {
  FInstall = this;
}

TFInstall::~TFInstall() {
  if (FInstall == this) FInstall = nullptr;
}

void TFInstall::OpenPending() {
  std::string script = PendingInstallerScript;
  PendingInstallerScript.clear();
  if (script.empty()) {
    QStringList args = QCoreApplication::arguments();
    if (args.size() > 1) {
      std::string first = plat::Cp1250FromQString(args[1]);
      if (plat::EndsWithNoCase1250(first, ".v_i")) script = first;
    }
  }
  if (script.empty()) return;
  script_ = script;
  SetNote(plat::QStringFromCp1250("Skrypt dodatku: " + script +
                                  std::string("\n\nInstalacja dodatków nie jest jeszcze dostępna w tej wersji."_cp)));
  show();
}

void TFInstall::OpenInstaller(const std::string& path, int) {
  PendingInstallerScript = path;
  OpenPending();
}

void TFInstall::BuVerifyClick() { show(); }

TFInstall* InstallerWindow() { return FInstall ? FInstall : new TFInstall(); }
