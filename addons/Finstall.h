#pragma once
// The add-on installer window "Instalator dodatków": a package is picked from the web service's
// index by category, type, version and name, its script is fetched and opened, its description
// and previews are shown; the buttons download the missing archives, verify and install. The
// work itself is done by AddonSession (addons/Installer.h).
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "addons/Installer.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QDateEdit;

class TFInstall : public QWidget {
  Q_OBJECT
 public:
  explicit TFInstall(QWidget* parent = nullptr);
  ~TFInstall() override;

  QTabBar* TaCoCat;
  QTabWidget* PageControl;
  QWidget *TaShSelect, *TaShReport, *TaShDelete;
  QListWidget *LiBoType, *LiBoVer, *LiBoPacks;
  QPlainTextEdit *MeVer, *MeDescr;
  QLabel *Image1, *Image2, *LaSize, *LaDate, *Label6, *Label7;
  QPushButton *BuInstFile, *BuVerify, *BuDownload, *BuInstall, *BuRemove, *BuTypesGet, *BuPacksGet, *Button1;
  QDateEdit* DateTimePicker1;
  QListWidget* LiBoFInstall;
  QListWidget* LiBoPaczki;
  QTableWidget* StringGrid;
  QPlainTextEdit* MeNotes;
  QTreeWidget* LiViDelete;
  QPushButton *Button2, *Button3;

  // The text of a key of the hidden text table.
  std::string T(const std::string& key) const;

  void OpenInstaller(const std::string& path, int showReport);
  void OpenPending();
  void ResetView(int level);
  void LoadScript();

  void TaCoCatChange();
  void LiBoTypeClick();
  void LiBoVerClick();
  void LiBoPacksClick();
  void BuTypesGetClick();
  void BuInstFileClick();
  void ImageClick(int which);
  void BuRemoveClick();
  void BuPacksGetClick() {}
  void BuDownloadClick();
  void BuVerifyClick();
  // The start-up check: a script that its opening already checked is not checked (and its
  // score not shown) a second time.
  void VerifyOnce();
  void BuInstallClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void StringGridSelectCell(int row);
  void ShowReport(bool showAll);

  AddonSession& Session() { return session_; }
  const std::string& ScriptPath() const { return session_.scriptPath; }
  bool ShowReportFlag() const { return showReport_; }
  // Previews shown, by their [PREVIEW] names.
  const std::vector<std::string>& PreviewNames() const { return previewNames_; }
  // The picture of the last full preview (for tests), and the window that shows it.
  std::string lastFullPreview;
  int lastScore = -1;

 protected:
  void closeEvent(class QCloseEvent* event) override;
  bool eventFilter(QObject* watched, class QEvent* event) override;

 private:
  void FormClose();
  void ShowNotes();
  void ShowInstallNotes();
  bool IndexOpen() const { return index_ != nullptr; }

  AddonSession session_;
  std::unique_ptr<plat::IniFile> index_;
  std::vector<std::string> categoryEntries_, versionEntries_;
  std::vector<std::string> previewNames_;
  std::vector<std::string> installNotes_;  // what the last installation reported
  int catTag_ = -1;
  bool showReport_ = true;
};

extern TFInstall* FInstall;
TFInstall* InstallerWindow();

// Registers the ".v_i" type for the user's desktop: a shared-mime-info type and a desktop entry
// in the user's XDG data folder that open such files with the program. False with a reason.
bool RegisterScriptType(const std::string& program, std::string& error);
