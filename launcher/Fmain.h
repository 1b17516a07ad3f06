#pragma once
// The launcher window: opened when the program runs in a simulator folder. The tabs' own work
// lives in their units; this window sets them up from the settings, makes the one-time repairs,
// runs the background jobs through the progress window and saves what the user changed.
#include <QMainWindow>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/Progress.h"

class SymScenery;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QWidget;

class TFMain : public QMainWindow, public JobHost {
  Q_OBJECT
 public:
  explicit TFMain(QWidget* parent = nullptr);
  ~TFMain() override;

  // Handlers, named after their controls and events.
  void FormShow();
  void FormActivate();
  void FormClose();
  void SaveCatalogueDirs();
  void ButtonQuitClick();
  void BuEditorClick();
  void BuFServerClick();
  void CoBoColorsChange();
  void ApplyColours();
  void ListBoxScFill();
  // Shows, hides and enables tabs and commands by the user mode and whether a scenery is loaded.
  void ApplyUserMode(bool loaded);
  // 0 no cab, 1 a cab, 2 a cab with an interior (from the vehicle library).
  int CabKindOf(const std::string& name) const;

  // Background jobs (see TFProgress).
  void RunJob() override;
  void ReadJobProgress(int32_t counters[8]) override;
  int32_t JobCode = -1;

  // A second scenery object over "scenery\" for the tools that need one beside the chosen scenery.
  SymScenery* HelperScenery = nullptr;

  std::string LanguageCode = "pl";
  bool ControlsUpdating = true;
  bool LoginChanged = false;
  bool SceneryLoaded = false;
  std::string ListFolder;
  std::string ListPattern = "*.scn";
  bool SceneryMode = true;

  // Job state: written by the job on the worker thread, read by the progress window.
  std::atomic<int32_t> NodesAdded{0};
  std::atomic<uint8_t> TreeBuilt{0};
  std::atomic<int32_t> JoinOuter{0};
  std::atomic<int32_t> JoinInner{0};

  QTabWidget* PageControl1;
  QWidget* TabShWczyta;
  QWidget* TabShTrains;
  QWidget* TabShStru;
  QWidget* TabShDebugger;
  QWidget* TabShLFil;
  QWidget* TabShTD2;
  QWidget* TabShDyn;
  QWidget* TabShDD;
  QWidget* TabShModels;
  QWidget* TabShPacks;
  QWidget* TabShSet;
  QWidget* TabShInfo;
  QTabWidget* PageControl2;
  QWidget* TabShLicTorvida;

  QGroupBox* GroupBoxSc;
  QListWidget* ListBoxSc;
  QTextEdit* RichEDescr;
  QGroupBox* GroupBoxSk;
  QListWidget* ListBoxSk;
  QPushButton* ButtonStart;
  QPushButton* BuTrainSet;
  QPushButton* ButtonQuit;
  QPushButton* BuEditor;
  QPushButton* BuFServer;
  QPushButton* BuMulti;
  QPushButton* BuHelp;
  QPushButton* BuFile1;
  QTreeWidget* TreeViewF;

  QComboBox* ComboBoxTryb;
  QCheckBox* ChBoOpis;
  QLabel* LabelLang;
  QComboBox* CoBoLang;
  QLabel* LabelColors;
  QComboBox* CoBoColors;
  QCheckBox* ChBoClose;
  QCheckBox* ChBoMini;
  QCheckBox* CheckBoxTemp;
  QCheckBox* ChBoE3dAlways;
  QComboBox* CoBoServer;
  QLineEdit* EUser;
  QLineEdit* EPass;
  QListWidget* LiBoCat;
  QComboBox* CoBoSky;
  QGroupBox* GroupBoxServer;
  QGroupBox* GroupBoxCat;
  QGroupBox* GroupBoxWeather;
  QPlainTextEdit* MeDelE3d;
  QTextEdit* RichEditLic;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildForm();
  void ApplyStartColourScheme();
  void StoreTorvidaFlag(const char* key, bool on);

  bool shown_ = false;
  std::vector<std::string> customColourTexts_;
};

extern TFMain* FMain;
