#pragma once
// The relay window "Multiplayer": joins a running simulator to a traffic server. The work is
// RelayCore's; the window holds the controls, forwards their events and shows the core's state.
#include <QComboBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class RelayCore;

// A combo box that tells when its list is about to drop down (the original's OnDropDown).
class TDropDownCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onDropDown;
  void showPopup() override {
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
  }
};

class TVK45SRK : public QWidget {
 public:
  explicit TVK45SRK(QWidget* parent = nullptr);
  ~TVK45SRK() override;

  RelayCore& Core() { return *core_; }

  // Handlers, named as the controls' events.
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click() {}  // "Ponów bufor" has no action
  void Button7Click();
  void Button8Click();
  void Button9Click();
  void BuLoginClick();
  void BuSaveClick();
  void CoBoConnectDropDown();
  void CoBoConnectChange();
  void CoBoRozkazChange();
  void CoBoTrainDropDown();
  void Edit2Change();
  void FormShow();
  void Timer1Timer();
  // Shows the core's state again.
  void Refresh();

  // "Wysyłanie eventu"
  TDropDownCombo* CoBoEvent;
  QPushButton* Button1;
  // "Wysłanie rozkazu"
  TDropDownCombo *CoBoTrain, *CoBoRozkaz;
  QLineEdit *EdParam1, *EdParam2;
  QLabel *LaParam1, *LaParam2;
  QPushButton *Button9, *Button2;
  QPlainTextEdit* Memo1;
  QCheckBox* CheckBox1;
  QLineEdit *EditVK45, *Edit1;
  QPushButton* Button7;
  QListWidget* LiBoParams;
  // "Logowanie do serwera ruchu"
  QLineEdit *EdAddress, *EdPort, *EdLogin, *EdPass;
  QCheckBox* ChBoRetry;
  QPushButton* BuLogin;
  TDropDownCombo* CoBoConnect;
  QPushButton* BuSave;
  QPushButton *Button3, *Button4, *Button5, *Button8, *Button6;
  QLineEdit* Edit2;
  QLabel* LabelBuf;
  QProgressBar* ProgressBar1;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ScheduleRefresh();
  void TakeFields();

  std::unique_ptr<RelayCore> core_;
  uint64_t shownMemo_ = ~0ull;
  std::string shownLoginCaption_;
  bool filling_ = false;
  bool refreshPending_ = false;
};

extern TVK45SRK* VK45SRK;
// The relay window, made on first use.
TVK45SRK* RelayWindow();
