#pragma once
// "Przekrój poprzeczny": the transverse shape of one cross section of a gradeline, drawn to scale
// and listed in a grid, typed in, set by presets or computed from the terrain and a template;
// its second page edits the template sets. The work is done by editor/Crosstemplates; the window
// holds the controls and the cross section it shows.
#include <QDialog>
#include <QImage>
#include <functional>
#include <string>

#include "editor/Crosstemplates.h"
#include "store/Storewatch.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace store {
class BinManager;
}  // namespace store

class TFPoprzek : public QDialog {
  Q_OBJECT
 public:
  explicit TFPoprzek(QWidget* parent = nullptr);
  ~TFPoprzek() override;

  // The cross section handed over in the editor's LocateTarget, shown with the grid filled.
  void LoadTemplates();
  void ShowCrossSection(bool refillGrid);

  // "Edycja profilu poprzecznego"
  void BuPrevClick();
  void BuNextClick();
  void StringGridSetEditText(int row, int column, const std::string& text);
  void ChBoLockClick();
  void Button25Click();  // "Przekrój z rowami wg terenu"
  void BuBankClick();    // "Przyczółek (spłaszczenie dolne)"
  void BuFlatClick();
  void BuZeroClick(bool left);
  void CoBoDefChange();
  void BuDefSetClick();  // "Przelicz"
  void ChBoTerenClick();
  void Button1Click();  // the terrain line

  // "Szablony profili poprzecznych"
  void TabSheet2Show();
  void LiBoZestawClick();
  void LiBoWariantClick();
  void BuSaveClick();
  void BuNewAddClick();
  void BuDefaultAddClick();
  void BuDefDefAddClick();
  void BuDefAddClick();
  void CoBoNextChange();
  void CoBoPath1DropDown(QComboBox* box);

  QTabWidget* PageControl;
  QWidget *TabSheet1, *TabSheet2;
  QLineEdit* EdId;
  QComboBox* CoBoDef;
  QPushButton *BuPrev, *BuNext, *BuBank, *BuBridgehead, *BuFlat, *BuZeroL, *BuZeroP, *BuDefSet;
  QCheckBox *ChBoLock, *ChBo25, *ChBoTeren;
  QTableWidget* StringGrid;
  QLabel* Image;

  QLabel* LaUwaga;
  QListWidget *LiBoZestaw, *LiBoWariant;
  QLineEdit *EdName, *EdHMax;
  QCheckBox *ChBoLewaWys, *ChBoPrawaWys, *ChBoLewyKoniec, *ChBoPrawyKoniec, *ChBoLewaInna, *ChBoPrawaInna;
  QComboBox *CoBoPath1, *CoBoPath2, *CoBoNext, *CoBoProfilDla;
  QTableWidget* StGrProfil;
  QPushButton *BuSave, *BuNewAdd, *BuDefaultAdd, *BuDefDefAdd, *BuDefAdd;

  // The cross section shown.
  store::VsfRecord* Current = nullptr;
  // Terrain heights with the triangle found last.
  editor::TerrainProbe Probe;
  // A refusal's reason (Windows-1250); a message box unless a test puts its own here.
  std::function<void(const std::string&)> Report;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  store::BinManager* Bin() const;
  // Whether the cross section shown is still one of the store's.
  bool Holds();
  void Run(const std::function<editor::ShapeOutcome(store::VsfRecord*)>& op);
  void Redraw();
  store::VsfRecord* ChosenSet() const;
  store::VsfRecord* ChosenVariant() const;
  bool filling_ = false;
  QImage picture_;
  // The editor's store: another file opened there takes the cross section and the sets from the
  // window, which closes.
  store::StoreWatch storeWatch_{[this] { StoreContentsGone(); }};
  void StoreContentsGone();
};

extern TFPoprzek* FPoprzek;
// The window, made on first use.
TFPoprzek* CrossSectionWindow();
// Shows the cross section of the editor's LocateTarget in the window (made on first use).
void LoadTemplates();
