#pragma once
// The add-on installer window. Checking and installing add-on scripts comes with the installer's
// own work; this window opens as the installer face and names the script it was given.
#include "launcher/Standin.h"

class TFInstall : public StandInWindow {
  Q_OBJECT
 public:
  explicit TFInstall(QWidget* parent = nullptr);
  ~TFInstall() override;
  // Opens the pending script, or a first command-line parameter that names an add-on script.
  void OpenPending();
  void OpenInstaller(const std::string& path, int mode);
  // The installation check of the listed add-ons.
  void BuVerifyClick();
  const std::string& OpenScript() const { return script_; }

 private:
  std::string script_;
};

extern TFInstall* FInstall;
TFInstall* InstallerWindow();
