#pragma once
// "Wyszukiwarka błędów w VSF": the error checker's window. The user ticks fault categories and
// runs the search over the editor's store; every fault is a line of the result list carrying its
// record, which "Pokaż obiekt" (or the editor's key "b") hands back to the editor. The work
// itself is editor::ErrorChecker.
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/Errorcheck.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class TFErrors : public QWidget {
  Q_OBJECT
 public:
  explicit TFErrors(QWidget* parent = nullptr);
  ~TFErrors() override;

  QLabel* Label1;
  QListWidget* CheckListBox1;
  QPushButton* Button4;
  QPushButton* Button1;
  QLabel* Label2;
  QListWidget* ListBox1;
  QPushButton* Button2;
  QLabel* Label3;
  QListWidget* ListBox2;
  QCheckBox* CheckBox1;
  QCheckBox* ChBoZerowe;
  QCheckBox* ChBoZatrzymaj;
  QLabel* Label4;
  QComboBox* ComboBox1;
  QPushButton* Button3;

  bool FirstShow = true;
  std::vector<int32_t> FirstLineOfCategory;
  editor::ErrorChecker Checker;

  void FormShow();
  void Button4Click();
  void Button1Click();
  void CheckListBox1Click();
  void Button2Click();
  // "Eksportuj": the listed lines into a text file the user chooses.
  void Button3Click();
  // The file chooser of "Eksportuj" (the path the user picked, empty when cancelled); a save
  // dialog when not set.
  std::function<std::filesystem::path()> ChooseExportFile;
  // Steps to the next line that carries a record, hands it to the editor and gives its text;
  // false past the last line.
  bool NextErrorObject(std::string& text);
  // The stop limit of the laborious checks as the two controls set it; nothing (with `refusal`)
  // when the limit typed is no whole number of its range.
  std::optional<int32_t> StopLimit(std::string* refusal = nullptr) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Asks the editor to select and show the record of result line `row`; false when the line
  // carries none that is still valid.
  bool HandOver(int row);
};

extern TFErrors* FErrors;
// Creates the window on first use.
TFErrors* ErrorsWindow();
