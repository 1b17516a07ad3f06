#pragma once
// The replacement of missing vehicles, "FReplace": the user maps each vehicle a scenery names but
// the stock lacks to an owned one. The table lives in [DYNAMIC] of VARNOLET.INI; the launcher
// reads it into the vehicle library and applies it to the loaded scenery.
#include <QDialog>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class MiniPictures;

class TFReplace : public QDialog {
  Q_OBJECT
 public:
  explicit TFReplace(QWidget* parent = nullptr);
  ~TFReplace() override;

  // Catalogue mode: every name of the "name=value" list, ticked. Scenery mode: the vehicles of a
  // scenery's missing files (see replace::MissingVehicles), ticked when the table maps them.
  // Nothing happens without a list.
  void FillChoices(bool catalogue, const std::vector<std::string>* list);
  void FormShow();
  void ListBox1Click();
  void CheckListBox1ClickCheck(QListWidgetItem* item);
  void ListBox2Click();
  void Button1Click();
  // Cleans the table once a run (chains shortened, self-maps and invalid targets dropped).
  void CleanReplacements();
  void ApplyColours();

  QLabel* Label1;
  QListWidget* CheckListBox1;
  QLabel* Label2;
  QListWidget* ListBox2;
  QLabel* ImMini;
  QPushButton* Button1;
  std::string LanguageCode = "pl";
  bool Cleaned = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::string TableValue(const std::string& key) const;
  void DrawReplacement(const std::string& value);
  std::unique_ptr<MiniPictures> minis_;
  bool filling_ = false;
};

extern TFReplace* FReplace;
