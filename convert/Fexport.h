#pragma once
// "Parametry eksportowania scenerii": the dialog that exports the editor's store as scenery text.
// It holds the option boxes (their codes as tags), the list of the store's export-file records
// and the target; the export itself is convert::SceneryExporter.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace store {
class BinManager;
struct VsfRecord;
}  // namespace store

class TFExport : public QDialog {
  Q_OBJECT
 public:
  explicit TFExport(QWidget* parent = nullptr);

  // Set by the editor before showing the dialog.
  store::BinManager* Store = nullptr;
  std::string StoreFileName;
  int StoreOriginMetres[2] = {0, 0};      // east, north
  std::function<int(int, int)> CellIdAt;  // the loaded cell map, if any
  std::string ExportDate;                 // "yyyy-mm-dd"; today when empty
  std::function<int(int)> RandomBelow;    // the bed jitter source; a random one when empty

  // The record whose text names the output file; none until one is listed and chosen.
  store::VsfRecord* ExportFileRecord = nullptr;

  QListWidget* ChLiBoFiles;
  QLineEdit* EdExportTo;
  QLineEdit* EdExportAdd;
  QLineEdit* EdDX;
  QLineEdit* EdDY;
  QCheckBox* ChBoPopr;
  QCheckBox* ChBoKmRound;
  QCheckBox* ChBoGroup;
  QPushButton* BuExportSCN;
  QPushButton* BuExportSCNv2;
  std::vector<QCheckBox*> OptionBoxes;  // every box carrying a code in its "Tag" property

  void FormShow();
  void ChLiBoFilesClick();
  void MChBo(QCheckBox* sender);
  void EdExportToChange();
  void BuExportSCNClick();
  void BuExportSCNv2Click();

  // What the last export left: empty on success, else the message shown.
  std::string LastError;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCheckBox* AddOption(class QGridLayout* grid, int code, const char* name, std::string_view caption, int row,
                       int column);
  void ShowRecord(store::VsfRecord* r);
  bool updating_ = false;
};

extern TFExport* FExport;
