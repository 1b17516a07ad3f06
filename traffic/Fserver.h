#pragma once
// The traffic server's window ("Server ruchu"): configuration, users, the task list and the
// scenery preview with the dispatcher's controls. The work is ServerCore's; the window shows its
// lists and forwards its controls.
#include <QMainWindow>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class ServerCore;

class TFServer : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFServer(QWidget* parent = nullptr);
  ~TFServer() override;

  ServerCore& Core() { return *core_; }

  void BuStartClick();
  void ButtonKickClick();
  void Timer1Timer();
  // Shows the core's lists again (coalesced: many changes, one refresh).
  void Refresh();

  QTabWidget* PageControlMain;
  // Configuration tab.
  QLineEdit *EdAddress, *EdLogin, *EdPassword, *EdPort;
  QCheckBox *ChBoLog, *ChBoKom, *ChBoPause;
  QRadioButton *RaBuTryb1, *RaBuTryb2;
  QPushButton *BuStart, *BuRegister, *BuBack;
  QListWidget* ListBox1;
  QPlainTextEdit* Memo1;
  QGroupBox *GrBoTeren, *RaGrSwitchCfg, *RaGrBusyCfg;
  QListWidget* LiBoTeren;
  QButtonGroup *switchGroup, *busyGroup;
  // Users and tasks.
  QTreeWidget *LiViUser, *LiViTask;
  QPushButton* ButtonKick;
  // Preview.
  QLabel* Image1;
  QComboBox* CoBoZoom;
  QTabWidget* PageControl1;
  QLabel* LaZaj;
  QPushButton *BuBusyRefresh, *BuMinus, *Button6, *BuSwitch, *Button5;
  QCheckBox *ChBoMap, *ChBoTracks, *ChBoEnds, *ChBoNull, *ChBoTraction, *ChBoCell;
  QListWidget *LiBoSignal, *LiBoLights;
  QPushButton *Zamknij, *ButtonMs2, *ButtonSz, *Button10, *ButtonJazda;
  QLineEdit* EditS;
  QCheckBox* ChBoW24;
  QListWidget* ChLiBoVehicles;
  QPushButton *BuVehicles, *Button9;
  QCheckBox* ChBoTrace;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildConfiguration(QWidget* page);
  void BuildPreview(QWidget* page);
  void ScheduleRefresh();
  // The controls that act on the map or on the chosen signal stay off, with a word why, until
  // there is a map or a signal to act on.
  void UpdateMapControls();
  // Copies the controls the core reads into it.
  void TakeSettings();

  std::unique_ptr<ServerCore> core_;
  bool refreshPending_ = false;
  bool filling_ = false;
};

extern TFServer* FServer;
TFServer* ServerWindow();
