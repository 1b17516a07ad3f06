#pragma once
// The window "Wiadomość do autora": a short message to the program's author, or one of the
// numbered polls (CurrentSurvey, shell/Webservice.h; 0 is the message). Answers go to the web
// service (TFClient::SendSurveyAnswer) and are kept when the window closes (addons/Survey.h), so
// that a poll is not asked again, or not before its day.
#include <QWidget>
#include <string>
#include <vector>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;

class TFSurvey : public QWidget {
  Q_OBJECT
 public:
  explicit TFSurvey(QWidget* parent = nullptr);
  ~TFSurvey() override;

  // Loads the stored answers and decides whether a poll waits for the user. The simulator build
  // that answers poll 6 by itself gets its answer stored here. This build asks no poll of its
  // own, so past the day gate the answer is false as well.
  bool ChooseSurvey();

  void FormShow();
  void FormClose();
  void BuYesClick(QPushButton* sender);  // BuYes, BuRadio, BuMulti
  void BuLaterClick();                   // BuLater, Button1, Button2
  void BuNoClick();
  void RadioGroupClick();
  void ChLiBoMultiClick(QListWidgetItem* item);
  void PaYesNoClick();
  void RichEditSelectionChange();

  QTextEdit* RichEdit;
  QTabWidget* PageControl;
  QWidget *TaShYesNo, *TaShRadio, *TaShMulti;
  QLabel* LaText;
  QPlainTextEdit* Memo1;
  QPushButton *BuYes, *BuLater, *BuNo;
  // Hidden; a poll that offers pages sets its "Tag" and its "Pages" (addresses under the web
  // service's own address; any other is not opened).
  QFrame* PaYesNo;
  QLabel *LaOtworz, *LaPobierania;
  QGroupBox* RadioGroup;
  QButtonGroup* RadioButtons;
  QLabel* Label2;
  QPlainTextEdit* MeRadio;
  QPushButton *BuRadio, *Button2;
  QLabel* Label4;
  QListWidget* ChLiBoMulti;
  QLabel* LaMultiText;
  QPlainTextEdit* MeMulti;
  QPushButton *Button1, *BuMulti;

  // Days a poll put off waits: 1 after creation, 90 after "Zamknij" on the message page.
  int Delay = 1;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(class QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TFSurvey* FSurvey;
// The poll window, created on first use (the message to the author shown, poll 0 asked at once).
TFSurvey* SurveyWindow();
