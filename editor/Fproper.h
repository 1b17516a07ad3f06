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

#include "editor/Propercore.h"
#include "store/Binclass.h"
#include "store/Storewatch.h"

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
  // The store's contents went (another file opened): the dialog lets go of its records and closes.
  void StoreContentsGone();

  // The file chooser of the new-file step: (caption, filter) → the chosen path, empty when
  // cancelled. Tests and scripted runs replace it; the default opens a file dialog.
  std::function<std::string(const std::string& caption, const std::string& filter)> ChooseFile;
  // The simulator's root folder the chosen files must lie under (empty: the current root).
  std::string RootFolder;

  // Dialog state.
  store::VsfRecord* ShownRecord = nullptr;
  // The name being typed into "Nazwa": a refused one leaves the name the edit began with.
  editor::TypedNameEdit NameEdit;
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
  void EdNameExit();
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
  bool MoveInList(int step, bool copy, QWidget* focused);
  void FormClose();

  // The chain list as listed (records with their ID and kind, see EntryRecord); kept between
  // fillings so that listing again reuses its storage.
  std::vector<editor::ChainEntry> entries_;
  // The store the shown records lie in.
  store::StoreWatch storeWatch_{[this] { StoreContentsGone(); }};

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
  void EdWidthChange(int which);
  // Shows the stored numbers of the page again (after a refused field).
  void RefillShownNumbers();
  bool PlatformHeightsTyped(double (&z)[4]);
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

  // Coordinates, arc, maps, gradeline and files tabs (editor/Fpropertabs.cpp).
  void BuildPropTabs();
  void ResetPropTabs();
  void AfterListPropTabs();
  void ClearPropLists();
  void ShowPropTabs();
  void FillPropTabs(store::VsfRecord* r);
  static QString CentreText();
  // "Współrzędne"
  // Qt classes the dialog's own header does not name yet.
  class QTableWidget* StGrP;
  QLabel *LabelSet, *LaRecord, *LaAngle, *LaAnglePlus, *LaAnglePlusSkos;
  class QScrollBar* ScrollBarSet;
  QLineEdit *EdRecord, *EdAngle, *EdAnglePlus, *EdAnglePlusSkos, *EdPrev2, *EdNext2;
  QPushButton *Button23, *Button24, *BuFlat0, *BuFlat3, *WysZPop;
  void TaShPointsShow();
  void ScrollBarSetChange();
  void StGrPSetEditText(int row, int column);
  void BuFlat0Click(bool atEnd2);
  void WysZPopClick();
  void Button23Click();
  void Button24Click();
  void EdAnglePlusChange(bool skew);
  // "Łuk"
  QLineEdit *EdVmax0, *EdVmax1, *EdAdop0, *EdAdop1, *EdVmin0, *EdVmin1, *EdAt0, *EdAt1;
  QLineEdit *EdRampL0, *EdRampL1, *EdRampH0, *EdRampH1, *EdRampBase;
  class QSlider *TrBaRampH0, *TrBaRampH1;
  QCheckBox *ChBoPrz0, *ChBoPrz1, *ChBoPrz0zero, *ChBoPrz1zero, *ChBoPrzReczna;
  QComboBox* ACoBoType0;
  QLabel *LaRampBase, *LaArcRadius;
  QPushButton *Button10, *ABuUseEntered, *Button7;
  void FillArcTab(store::VsfRecord* r);
  void Button10Click();
  void ABuUseEnteredClick();
  void ChBoPrzClick();
  void ChBoPrzRecznaClick();
  void Button7Click();
  // "Mapy"
  QComboBox *CoBoMaps, *MCoBoWidth;
  QCheckBox* ChBoGroup;
  QPushButton *BuMapList, *BuMapsGet;
  QLabel* LaMapSource;
  void CoBoMapsChange();
  void BuMapListClick();
  void BuMapsGetClick();
  // "Niweleta"
  QLineEdit *EdPathGround, *EdPathPostL, *EdPathPostR, *EdPathIdEnd;
  QLineEdit *EdTorow, *EdSkrania, *EdRozstaw, *EdAsymetria, *EdLewa, *EdPrawa;
  QSlider *TrBaTorow, *TrBaSkrajnia, *TrBaRozstaw, *TrBaAsymetria;
  QPushButton *Button18, *Button19, *BuUstaw;
  void FillPathTab(store::VsfRecord* r);
  void EdPathPostLChange();
  void Button18Click();
  void Button19Click();
  void EdSkrajniaChange(QObject* sender);
  void BuUstawClick();
  // "Pliki i tekstury"
  QLineEdit* XEdits[10]{};
  QLabel* XLabels[10]{};
  QLineEdit* XEdName;
  QLabel *XLaName, *ImIcons, *ImIcon;
  class QGroupBox *XGrBoWires, *XRaGrMiddle;
  class QRadioButton* XRaGrMiddleItems[9]{};
  QLineEdit *XEdH0, *XEdV0, *XEdT0, *XEdH1, *XEdV1, *XEdT1;
  QPushButton* XBuRead;
  QComboBox* CoBoEnviron;
  QPushButton *FBuNew, *BuNewCopy, *Button2, *FBuSort, *BuSortListaV, *BuSortListaP, *BuListaNowa, *Button17;
  QPushButton *BuPolicz, *BuEgzemp, *BuRotate, *Button9, *BuObniz, *BuMapaPrzelicz, *BuNoExt;
  void FillFileTab(store::VsfRecord* r);
  void ShowIcon(uint16_t code);
  void XEditChange(int i);
  void XEdNameChange();
  void XRaGrMiddleClick(int item);
  void CoBoEnvironChange();
  void XEdHolderChange();
  void XBuReadClick();
  void FBuNewClick();
  void BuNewCopyClick();
  void FBuSortClick();
  void BuSortListaVClick();
  void BuSortListaPClick();
  void BuListaNowaClick();
  void Button17Click();
  void BuPoliczClick();
  void BuEgzempClick();
  void BuRotateClick();
  void Button9Click();
  void BuObnizClick();
  void BuMapaPrzeliczClick();
  void BuNoExtClick();
  void ImIconsMouseDown(int x, int y);
  // Cross-section, triangle, point-object and wire-holder pages (editor/Fproperobjects.cpp).
  void BuildObjectTabs();
  void FillObjectTabs(store::VsfRecord* r);
  void ObjectTabsFix80();
  void ClearObjectTabLists();
  class TProperObjectTabs* ObjectTabs = nullptr;
};

extern TFProper* FProper;
// The property window, made on first use.
TFProper* PropertyWindow();
