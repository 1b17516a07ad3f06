#pragma once
// TFOpisowe: the note files of places ("Pliki opisowe obiektów"). Pasted coordinate lists become
// notes, the notes of places inside the open store are listed with markers in the store, remarks
// are added as dated lines and notes move between the note folders. The work is done by
// editor/Notes; the window holds the controls.
#include <QWidget>
#include <functional>
#include <string_view>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

class TFOpisowe : public QWidget {
  Q_OBJECT
 public:
  explicit TFOpisowe(QWidget* parent = nullptr);
  ~TFOpisowe() override;

  QTabWidget* PageControl1;
  QWidget* TaShWklejka;
  QPlainTextEdit* MeWklejka;
  QPushButton* Button1;
  QWidget* TaShRezultat;
  QTableWidget* StringGrid1;
  QGroupBox* RadioGroup1;
  QWidget* TabSheet1;
  QComboBox* CoBoFiltr1;
  QPushButton* BuPliki;
  QListWidget* LiBoPliki;
  QPlainTextEdit* MePlik;
  QPushButton* Button3;
  QCheckBox* ChBoClose;
  QLineEdit* EdLinijka;
  QPushButton* BuLinijka;
  QPushButton* BuUsuniete;
  QPushButton* BuPrzesuniete;
  QPushButton* BuWymienione;
  QPushButton* BuDodane;
  QCheckBox* ChBoSzybko;
  QComboBox* CoBoPrzenies;
  QPushButton* BuPrzenies;

  // The time of a remark (a calendar value); the local time unless a test sets its own.
  std::function<double()> Clock;

  void Button1Click();
  void BuPlikiClick();
  void LiBoPlikiClick();
  void Button3Click();
  void BuLinijkaClick();
  void BuUsunieteClick();
  void BuPrzesunieteClick();
  void BuWymienioneClick();
  void BuDodaneClick();
  void BuPrzeniesClick();
  void CoBoFiltr1Change();

 private:
  void ActionWord(std::string_view word);
};

extern TFOpisowe* FOpisowe;
// The window, made on first use.
TFOpisowe* NotesWindow();
