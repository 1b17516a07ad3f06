#pragma once
// "Pobieranie danych z Internetu": the editor's window for data fetched from outside. Its first
// tab makes new empty VSF files over a point chosen on the country overview or typed in, and
// fetches the cell division; the mapping project's tab comes with its import; the third lists
// the orthophoto folders. The editor opens it for its store and closes it with itself.
#include <QDialog>
#include <QImage>
#include <cstdint>
#include <string>

#include "store/Storewatch.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QWidget;

namespace store {
class BinManager;
}

// The overview picture: hands its clicks to the window.
class TGisImage : public QWidget {
  Q_OBJECT
 public:
  explicit TGisImage(QWidget* parent = nullptr);
  QImage Picture;
  void SetPicture(const QImage& picture);

 signals:
  void Pressed(int x, int y);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
};

class TFGisData : public QDialog {
  Q_OBJECT
 public:
  explicit TFGisData(QWidget* parent = nullptr);
  ~TFGisData() override;
  // Remembers the store and shows the window (not modal).
  void ShowFor(store::BinManager* store);
  // The editor's store; none until ShowFor, and none again once that store has ended.
  store::BinManager* Store() const { return storeWatch_.Store(); }

  // --- controls named as the window's texts name them ---
  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2, *TabSheet3;
  QGroupBox* GroupBox1;
  QLineEdit *EditX, *EditY, *EditName;
  QLabel* Label7;
  QPushButton* BuNew;
  QGroupBox* RaGrCountry;
  std::vector<QRadioButton*> RaGrCountryItems;
  QPushButton* BuMapDownload;
  QScrollArea* ScrollBox1;
  TGisImage* ImCountry;
  QPushButton* BuCells;
  QListWidget* ListBox1;

  // The validated easting and northing (the edits' Tag) and the new file's base name.
  int32_t EditXTag = 0, EditYTag = 0;
  std::string NewFileName;
  // The overview's lower left corner in km; -1 while no picture is shown.
  int MapOriginEast = -1, MapOriginNorth = -1;

  // --- the mapping project's tab "UMP_pcPL" ---
  QLineEdit *EdCvsPath, *EdiUmpHome, *EdCVS;
  QPushButton *BuCvsDownload, *BuUmpCheckout, *BuUmpIniGet, *Button2;
  QListWidget* CheckListBox;  // the modules, checkable
  QCheckBox *ChBoWypisz, *ChBoWszystko;
  QListWidget* LiBoFiles;
  QLineEdit *MaEdCellId, *EdRaiShift;
  QComboBox* ComboBox1;
  // The cell id of MaEdCellId (its Tag); the path edits store nothing while the window fills them.
  int MaEdCellIdTag = 0;
  bool Loading = false, FoldersMoved = false;
  // The chosen module's "src\" folder as the settings write paths; empty until a module is chosen.
  std::string SourceFolder;

  void EdCvsPathChange();
  void EdiUmpHomeChange();
  void BuCvsDownloadClick();
  void BuUmpCheckoutClick();
  void CheckListBoxClick();
  void BuUmpIniGetClick();
  void MaEdCellIdChange();
  void Button2Click();

  void FormShow();
  void EditXYNChange();
  void BuNewClick();
  void RaGrCountryClick();
  void ImCountryMouseDown(int x, int y);
  void BuMapDownloadClick();
  void BuCellsClick();
  // The country item chosen (0 "Polska").
  int CountryIndex() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildUmpTab();
  // The tab's part of FormShow: paths from the settings, the one-time move, the cvs buttons.
  void ShowUmpTab(bool moveOldFolders);
  void SetCvsButtons();
  // The editor's store may end before this window does (the editor is closed and freed).
  store::StoreWatch storeWatch_{[] {}};
};

extern TFGisData* FGisData;
