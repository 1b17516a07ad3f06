#pragma once
// The start information dialog: how to drive the chosen vehicle, from the start file of the
// shown language, and the state of the simulator's options; the user starts, changes the options
// or cancels.
#include <QDialog>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QWidget;

class TFStart : public QDialog {
  Q_OBJECT
 public:
  explicit TFStart(QWidget* parent = nullptr);

  void FormShow();
  void AddSection(const std::string& sectionName);
  void Button1Click() { done(QDialog::Rejected + 3); }  // "Zmień opcje": abort
  void Button2Click() { accept(); }
  void BuCancelClick() { reject(); }
  static constexpr int Abort = QDialog::Rejected + 3;

  std::string LanguageCode = "pl";
  std::string VehicleName;
  std::string OptionSignature;

  QTextEdit* RichEdit;
  QPlainTextEdit* Memo;
  QWidget* Panel2;
  QWidget* Panel1;
  QPushButton* BitBtn[10] = {};  // BitBtn1 .. BitBtn9 at their numbers
  QPushButton* Button2;
  QPushButton* Button1;
  QPushButton* BuCancel;
  QPushButton* Button3;

 protected:
  void showEvent(QShowEvent* event) override;
};
