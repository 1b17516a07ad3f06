#pragma once
// The traffic server's window ("Server ruchu"): configuration, users, the task list and the
// scenery preview with the dispatcher's controls. The work is ServerCore's; the window shows its
// lists and forwards its controls.
#include <QImage>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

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
class QScrollBar;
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

  // --- the map on "Podgląd scenerii" ---
  // Repaints Image1: full, the whole picture; else only what blinks over the picture.
  void DrawMap(bool full);
  void Bu1000pxClick();
  // 0 takes the shift of the zoom list; any other value chooses that shift and its entry.
  void SetZoom(int shift);
  // StoreExtent from the server's store.
  void Update();
  void CoBoZoomChange();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button7Click();
  void Button8Click();
  void Button13Click();
  void Button14Click();
  void Image1MouseDown(int x, int y);
  void Image1MouseMove(int x, int y, bool leftHeld);
  void Image1MouseUp(int x, int y);
  void FormMouseWheel(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, int delta);
  void Panel1Resize();
  void ChBoMapClick(bool fromBox);
  void RedrawClick();
  // Told of a click on the map (a release that was no drag, after picking), in image pixels.
  std::function<void(int x, int y)> mapClick;

  int32_t HalfSize[2] = {200, 200};
  int64_t PixelSize = int64_t(2) << 15;
  // Full drawings done (peers' packets are coalesced into at most one per event-loop turn).
  int fullDrawings = 0;
  const QImage& MapImage() const { return image_; }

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
  QWidget* Panel1;
  QLabel* Image1;
  QScrollBar *ScrollBarH, *ScrollBarV;
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button7, *Button8, *Button13, *Button14;
  QComboBox* CoBoZoom;
  QTabWidget* PageControl1;
  QLabel* LaZaj;
  QLabel* LaStoreNotice;
  QPushButton *BuBusyRefresh, *BuMinus, *Button6, *BuSwitch, *Button5;
  QLineEdit* EdTrackName;
  QCheckBox* ChBoOnlySwitches;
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
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildConfiguration(QWidget* page);
  void BuildPreview(QWidget* page);
  void ScheduleRefresh();
  // The controls that act on the map or on the chosen signal stay off, with a word why, until
  // there is a map or a signal to act on.
  void UpdateMapControls();
  // Copies the controls the core reads into it.
  void TakeSettings();

  // The core's drawings, coalesced to one per event-loop turn.
  void ScheduleDraw(bool full);
  void Pan(int64_t dx, int64_t dy);

  std::unique_ptr<ServerCore> core_;
  QImage image_;
  bool drawPending_ = false, drawPendingFull_ = false;
  int pressX_ = 0, pressY_ = 0, lastX_ = 0, lastY_ = 0, mouseX_ = 0, mouseY_ = 0;
  bool dragged_ = false;
  bool refreshPending_ = false;
  bool filling_ = false;
  std::string shownCaption_;
  QWidget *tracksTab_ = nullptr, *signalsTab_ = nullptr;
};

extern TFServer* FServer;
TFServer* ServerWindow();
