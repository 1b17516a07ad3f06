#pragma once
// "Parametry eksportowania scenerii": the dialog through which the editor exports its store. It
// keeps the export targets in the store (name records of kind 0x2000 with their layer ranges,
// option bits, cells and shift), runs the scenery export, the exports to other simulators, and
// exchanges direction lines and cells through "KIERUNK.CSV". The work is done by
// convert::SceneryExporter, convert/ExportTargets and convert/DirectionLines.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace store {
class BinManager;
class CellFile;
struct VsfRecord;
}  // namespace store

class TFExport : public QDialog {
  Q_OBJECT
 public:
  explicit TFExport(QWidget* parent = nullptr);

  // Set by the editor before showing the dialog.
  store::BinManager* ExportStore = nullptr;
  std::string ExportVsfName;                    // the open VSF file's name ("a_1.vsf")
  store::VsfRecord* ExportSelection = nullptr;  // the editor's selected line object
  int ExportOriginEastM = 0, ExportOriginNorthM = 0;
  double ExportUnitsPerMetre = 8192.0;
  store::CellFile* CellMap = nullptr;   // the loaded cell map; none without one
  std::string ExportDate;               // "yyyy-mm-dd"; today when empty
  std::function<int(int)> RandomBelow;  // the bed jitter source; a random one when empty
  // Picks a file in a folder for the ATS and MM2 export folders; a file dialog when empty.
  std::function<std::string(const std::string& folder)> ChooseFile;
  // Whether the web-service login is complete; the launcher's answer when empty.
  std::function<bool()> LoginComplete;

  // The export target chosen in the file list; none until one is listed and chosen.
  store::VsfRecord* CurrentExportRecord = nullptr;
  bool ExportFilling = false;

  QTabWidget* PageControl1;
  QWidget *TaShVK45, *TaShATS, *TaShMM2, *TaShVBus, *TaShBVE, *TaShServer, *TabSheet1;

  // The scenery export tab.
  QListWidget* ChLiBoFiles;
  QComboBox* CoBoPliki;
  QPushButton* BuAdd;
  QLineEdit* EdExportTo;
  QLineEdit* EdExportAdd;
  QLineEdit* EdDX;
  QLineEdit* EdDY;
  QCheckBox* ChBoPopr;
  QCheckBox* ChBoKmRound;
  QCheckBox* ChBoGroup;
  QCheckBox* ChBoOnly;
  QListWidget* ChLiBoZakres1;
  QListWidget* ChLiBoZakres2;
  QListWidget* ChLiBoCells;
  QLineEdit* MaEdCellId;
  QLabel* LaCells;
  QPushButton* BuExportSCN;
  QPushButton* BuExportSCNv2;
  QPushButton* Button20;
  std::vector<QCheckBox*> OptionBoxes;  // every box carrying a code in its "Tag" property

  // The TD2 tab: the same targets and output name as the scenery export tab, so a target chosen,
  // ticked or renamed on either tab is the same target on both.
  QListView* CheckListBox2;
  QLineEdit* Edit2;

  // The ATS and MM2 tabs.
  QLineEdit* AEdPath;
  QPushButton *Button1, *BuATS, *BuATSNG;
  QLineEdit* MM2EdPath;
  QPushButton *Button8, *Button7;
  QPushButton *BuMS1 = nullptr, *BuMS2 = nullptr, *BuExportUTR = nullptr;  // "Virtual Bus"

  // The direction-line tab.
  QListWidget* LiBoGuide;
  QPushButton *Button2, *Button3, *Button4, *Button5, *Button6, *Button9;
  QCheckBox* ChBoAll;
  QLineEdit* RaEdCell;
  QPushButton* RaBuCellSave;
  QPlainTextEdit* Memo1;

  void FormShow();
  void FormClose();
  void ChLiBoFilesClick();
  void EdExportToChange();
  void MChBo(QCheckBox* sender);
  void MaEdCellIdChange();
  void ChLiBoCellsClickCheck();
  void ChLiBoZakres1Click();
  void ChLiBoZakres2ClickCheck();
  void BuAddClick();
  void CoBoPlikiChange();
  void BuExportSCNClick();
  void BuExportSCNv2Click();

  void TaShATSShow();
  void TaShMM2Show();
  void Button1Click(QPushButton* sender);
  void BuATSClick();
  void BuATSNGClick();
  void Button7Click();
  // Virtual Bus: the dialog stays open after each.
  void BuMS1Click();
  void BuMS2Click();
  void BuExportUTRClick();

  void Button2Click();
  void Button3Click();
  void RaEdCellChange();
  void RaBuCellSaveClick();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button9Click();
  void Button20Click();

  // What the last command left: empty on success, else the message shown.
  std::string LastError;
  // The result line of the last command that wrote files (the folder and every file), also shown
  // in LaResult.
  std::string LastResult;
  QLabel* LaResult = nullptr;
  void ShowResult(const std::string& line);
  // The counts of the last reading or fetching of "KIERUNK.CSV", as shown in the result line.
  std::string LastReport;
  // Whether `text` may replace KIERUNK.CSV: a text without lines empties a file that has some
  // only when the user says so.
  bool MayReplaceExchange(const std::string& text);
  // Writes KIERUNK.CSV with the user's consent to empty it, saying how it ended.
  void WriteExchange(const std::string& text);
  // The buttons of the other simulators' exports: live only when that export is built in,
  // otherwise disabled with a tool tip saying so.
  void ShowForeignExports();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QCheckBox* AddOption(class QGridLayout* grid, int code, const char* name, std::string_view caption, int row,
                       int column);
  uint32_t TargetTag() const;
  void SetTargetTag(uint32_t id);
  store::VsfRecord* TagTarget() const;
  store::VsfRecord* CreateTarget(bool ticked);
  store::VsfRecord* EnsureTarget();
  QListWidgetItem* AddFileItem(store::VsfRecord* r);
  void ApplyBoxesTo(store::VsfRecord* r);
  void ShowGroupStates(bool loading);
  void ShowGroupBits();
  void ShowCells();
  void ApplyShift(QLineEdit* edit, int offset);
  void Fail(std::string_view message);
  bool ForeignExport(const char* what);
  std::string SystemName() const;
};

extern TFExport* FExport;
