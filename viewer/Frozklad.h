#pragma once
// The timetable editor "Edytor rozkladów jazdy": lists the timetables under "scenery\", shows
// one as raw text and saves it, imports a timetable pasted from a HAFAS journey planner into
// station rows and writes those rows as a new boxed table. Works on files only. The rules live
// in viewer/Rozklad.
#include <QMainWindow>
#include <vector>

#include "viewer/Rozklad.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QTableWidget;

class TFRozklad : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFRozklad(QWidget* parent = nullptr);
  ~TFRozklad() override;

  void RefreshList();
  void BuOdswiezClick() { RefreshList(); }
  void TabShTorvidaShow();
  void LiBoTxtClick();
  void BuTorvidaZapiszClick();
  void BuTorvidaAnalizujClick() {}
  void MeHafasChange();
  void BuHafasAnalizujClick();
  void Button1Click();
  void RaGrCountryClick();

  // The station rows (capacity kTimetableRows) and how many the last import filled.
  std::vector<viewer::TRozPozycja> Rows;
  int RowCount = 0;
  // The file loaded into the raw view: the one a save writes back without a question.
  std::string ShownFile;

  QTabWidget* PageControl1;
  QWidget* TabShTorvida;
  QWidget* TaShHafas;
  QWidget* TaShTimegraph;
  QWidget* TaShEdit;
  QWidget* TaShTrasa;
  QWidget* TaShStacje;
  QListWidget* LiBoTxt;
  QPushButton* BuOdswiez;
  QPlainTextEdit* MeRozklad;
  QLineEdit* EdTorvidaPlik;
  QPushButton* BuTorvidaZapisz;
  QPushButton* BuTorvidaAnalizuj;
  QPlainTextEdit* MeHafas;
  QComboBox* ComboBox1;
  QPushButton* BuHafasAnalizuj;
  QListWidget* CheckListBox1;
  QLineEdit* EdTyp;
  QLineEdit* EdNumer;
  QGroupBox* RaGrZmienia;
  QLineEdit* EdRelacjaZ;
  QLineEdit* EdRelacjaDo;
  QLineEdit* EdRok;
  QLineEdit* EdObszar;
  QTableWidget* StGrRozklad;
  QPushButton* Button1;
  QScrollArea* ScrollTrasa;
  QLabel* ImCountry;
  QGroupBox* RaGrCountry;
  std::vector<QRadioButton*> CountryButtons;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The timetable editor, made on first use; it lives until the program ends.
TFRozklad* RozkladWindow();
extern TFRozklad* FRozklad;
