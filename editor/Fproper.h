#pragma once
// TFProper, "Edycja własności obiektu": the property dialog of one record of the editor's store
// and of the records chained to it. There is no OK or Cancel: every control writes into the shown
// record at once, and a change that the map must show sets store::RepaintNeeded. The dialog is
// modeless and made on first use (PropertyWindow()). Pages are chosen by the record's kind; each
// tab builds and fills its page in its own file. The plain rules live in editor/Propercore and
// editor/Propernames.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/Binclass.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class TFProper : public QDialog {
  Q_OBJECT
 public:
  explicit TFProper(QWidget* parent = nullptr);
  ~TFProper() override;

  // Shows the dialog on a record. With no record and a kind other than 0 the new-file step makes
  // one of that kind first; with neither, the shown record is shown again (how a tab refreshes).
  void ShowRecord(store::VsfRecord* r, int kind = 0);
  // The new-file step: a one-slot record of the kind; a name record gets its file from the file
  // chooser. None when the user deleted it again.
  store::VsfRecord* NewRecordOfKind(int kind);
  // Fills every control for the chosen entry of the chain list.
  void LiBoListClick();
  // Empties the file lists of the tabs so that they are filled again at the next filling.
  void ClearLists();
  // The record of a chain-list entry; none when its slot was freed or its kind changed meanwhile.
  store::VsfRecord* EntryRecord(int row) const;

  // The file chooser of the new-file step: (caption, filter) → the chosen path, empty when
  // cancelled. Tests and scripted runs replace it; the default opens a file dialog.
  std::function<std::string(const std::string& caption, const std::string& filter)> ChooseFile;
  // The simulator's root folder the chosen files must lie under (empty: the current root).
  std::string RootFolder;

  // Dialog state.
  store::VsfRecord* ShownRecord = nullptr;
  bool FillingFlag = false;
  bool ModifiedFlag = false;
  bool TypeChangeConfirmed = false;
  std::string CopiedText;  // Windows-1250
  int32_t CopiedIndex = 0;
  int ListsLayer = -1;  // layer byte | 0x100 for a turnout, for which the texture lists were filled
  int32_t MapOriginX = 0, MapOriginY = 0;
  bool PointsTabShown = false;
  int SectionFilter = 0;  // "Pokazuj" of the cross-section page: 0 all, 1 XY locked, 2 Z locked, 3 posts

  // Outer pages.
  QTabWidget* PaCoObject;
  QWidget *TaShFile, *TaShLine, *TaShWires;
  // Inner pages of the line tab.
  QTabWidget* PaCoTypes;
  QWidget *TaShMaps, *TaShPoints, *TaShRRR, *TaShPath, *TaShSection, *TaShStitch, *TaShSign, *TaShArcInfo;

  // Form-level controls.
  QListWidget* LiBoList;
  QLabel *LaList, *LaRekordy, *LaType, *LaId, *LaPath, *LaPrev, *LaNext;
  QLineEdit* EdType;
  QPushButton* BuTypeCopy;
  QLineEdit* EdId;
  QCheckBox* ChBoIdValid;
  QComboBox* CoBoPath;
  QLineEdit* EdPathPlus;
  QPushButton* BuPathDel;
  QLineEdit* EdPrev;
  QPushButton* BuPrevDel;
  QLineEdit* EdNext;
  QPushButton* BuNextDel;
  QPushButton* BuDel;
  QPushButton* Button6;
  // On the line tab.
  QLabel *LaName, *LaBaseLine;
  QLineEdit* EdName;
  QPushButton* Button22;
  QLineEdit* EdBaseLine;
  QPushButton* Button1;
  QCheckBox *ChBoFix80, *ChBoFix40;

  // Handlers of the common fields.
  void EdIdChange();
  void ChBoIdValidClick();
  void ChBoFix80Click();
  void ChBoFix40Click();
  void EdNameChange();
  void Button22Click();
  void Button1Click();
  void BuPathDelClick();
  void EdPathPlusChange();
  void CoBoPathChange();
  void BuPrevDelClick();
  void BuNextDelClick();
  void EdTypeChange();
  void BuTypeCopyClick();
  void Button6Click();
  void BuDelClick();
  void LiBoListDblClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The inner page chosen for the shown record (none when the inner pages stay as they are).
  void FillChosenTabs(store::VsfRecord* r);
  void FillCommonFields(store::VsfRecord* r);
  void RenewEntryText();
  bool MoveInList(int step, bool copy);
  void FormClose();

  // The chain list's records: ID and kind when listed (see EntryRecord).
  struct Entry {
    uint32_t id = 0;
    uint16_t kind = 0;
  };
  std::vector<Entry> entries_;

 public:
  // Track, road and river tab (editor/Fproperrrr.cpp).
  void BuildRRRTab();
  void ConnectRRRTab();
  void FillRRRTab(store::VsfRecord* r);
  void FillRRRLists(store::VsfRecord* r);
  QLabel *LaFile0, *LaFile1, *LaFile2, *LaFile3, *LaFile4, *LaFile5, *LaSzablon, *LaRIsol;
  QComboBox *CoBoFile0, *CoBoFile1, *CoBoFile2, *CoBoFile3, *CoBoFile4, *CoBoFile5, *CoBoSzablon, *CoBoRIsol;
  QPushButton *RBuEdit0, *RBuEdit1, *RBuEdit2, *RBuEdit3, *RBuEdit4, *RBuEdit5, *BuSzablon;
  QLabel *LaWidth, *LaRoll, *LaMaxSpeed, *LaVRadius, *LaSign1, *LaSign2, *LaSignMode, *LaZ;
  QLineEdit *EdWidth1, *EdWidth2, *EdRoll1, *EdRoll2, *EdMaxSpeed, *EdVRadius;
  QPushButton* BuSpeedCopy;
  QComboBox *CoBoSign1, *CoBoSign1Type, *CoBoSign2, *CoBoSign2Type;
  QPushButton *Button11, *Button21;
  QLineEdit *EdZ0, *EdZ1, *EdZ2, *EdZ3;
  QComboBox* ComboBox1;
  QPushButton *BuRIsolated, *Button20, *BuArcInfo;
  void CoBoTexChange(int which);
  void CoBoFileSecondChange(int which);
  void CoBoSzablonChange();
  void CoBoRIsolChange();
  void RBuEditClick(int which);
  void RBuSzablonClick();
  void EdWidthChange();
  void BuSpeedCopyClick();
  void CoBoSignTypeChange(int which);
  void CoBoSignDropDown(int which);
  void CoBoSignChange(int which);
  void ButtonSignClearClick(int which);
  void EdiZChange();
  void ComboBox1Change();
  void BuRIsolatedClick();
  void Button20Click();
  void BuArcInfoClick();

  // tabs built in their own files add their blocks below
};

extern TFProper* FProper;
// The property window, made on first use.
TFProper* PropertyWindow();
