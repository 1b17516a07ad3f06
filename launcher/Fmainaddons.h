#pragma once
// The launcher's "Dodatki" tab: the built-in add-on list with installation ticks, the chosen
// add-on's link, title and picture, its installation, and the featured scenery panel.
#include <QObject>
#include <string>
#include <vector>

#include "launcher/Addonlist.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class AddonsTab : public QObject {
  Q_OBJECT
 public:
  explicit AddonsTab(QWidget* page);

  QListWidget* ChLiBoAddons;
  QPushButton *BuAddonsRefresh, *BuAddonImg, *BuAddonOpis, *BuAddonStrart;
  QGroupBox *GrBoAddon, *GroupBox18;
  QPlainTextEdit *MeAddonLink, *MeAddonOpis, *MemoFeatured;
  QLabel *LaAddonLink, *ImAddon, *Label34, *LaAddonList, *Label56, *Label57;
  QPushButton *Button8, *Button20, *BuFeaturedWork, *BuFeaturedStable;

  void TabShAddShow();
  void BuAddonsRefreshClick();
  void ChLiBoAddonsClick();
  void ChLiBoAddonsClickCheck() {}
  void BuAddonOpisClick();
  void BuAddonImgClick();
  void BuAddonStrartClick();
  void Button8Click();
  void Button20Click();
  void BuFeaturedWorkClick();
  void BuFeaturedStableClick();
  void FillFeaturedPanel();

  const std::vector<AddonEntry>& Entries() const { return entries_; }
  // Pages opened (tests read them instead of a browser).
  std::vector<std::string> openedPages;

 private:
  void OpenPage(const std::string& url);
  void InstallScript(const std::string& url, const std::string& name);
  // Says that an add-on did not arrive, instead of a button that only greys out.
  // The download of an add-on failed: the address and the cause (DownloadFile's).
  void DownloadFailed(const std::string& url, const std::string& why);
  // The preview button: enabled for the picture at `url`, else grey with `why` as its tool tip.
  void ShowPreviewButton(const std::string& url, const std::string& why);
  std::string previewUrl_;
  std::vector<std::string> AddonList;
  std::vector<AddonEntry> entries_;
};
