#pragma once
// "Konfiguracja słupa": chooses the pole file and the number of wire holders of a new pole, which
// stands on the editor's selected line or continues the row after the pole the editor hands over.
#include <QDialog>
#include <cstdint>
#include <vector>

class QLabel;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QPlainTextEdit;
class QPushButton;

class TFPost : public QDialog {
  Q_OBJECT
 public:
  explicit TFPost(QWidget* parent = nullptr);
  ~TFPost() override;

  // Rebuilds the list from the editor's store and shows the window (not modal).
  void ShowForPole();
  void ListBoxClick();
  void Button1Click();

  QTabWidget* PageControl;
  QListWidget* ListBox;
  QLabel* Image;
  std::vector<QRadioButton*> RaGrUchwyty;  // "1 linia", "2 linie (np. kotwienie)"
  QPlainTextEdit* Memo1;
  QPushButton* Button1;
  // The file record of the line last clicked (its ID; 0 none), kept between showings.
  uint32_t ListTag = 0;
};

extern TFPost* FPost;
// The pole chooser, made on first use.
TFPost* PoleWindow();
