#pragma once
// TFSterow, "Generator skryptów CTR sterowania ruchem na stacji": the user picks a prepared
// station, searches the routes through its throats into the route table and writes the station's
// traffic-control script from it; a second tab analyses a post's signals. The editor opens it in
// store mode (0), the viewer and the launcher in scenery mode (1), through the face registry.
// Created on first use, it lives until the program ends; closing only hides it. SymTopologia
// (Topolog.h), the route table (Routetable.h) and the script writer (Ctrscript.h) do the work.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/Routetable.h"
#include "viewer/Topolog.h"

class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;
class QTreeWidget;
class SceneryWatch;
namespace store {
class StoreWatch;
}

class TFSterow : public QWidget {
  Q_OBJECT
 public:
  explicit TFSterow(QWidget* parent = nullptr);
  ~TFSterow() override;

  // The first tab, mode `mode` of "Pracuj z" chosen (and locked), the window shown.
  void Run(int mode);

  // Handlers, named after their controls and events.
  void RaGrPracujZClick();
  void BuStWyszukajClick();
  void LiBoStacjeClick();
  void BuPrzebiegiClick();
  void BuSkryptClick();
  void Button1Click(QObject* sender);
  void BuPosterunki2Click();
  void LiBoStacje2Click();
  void BuSemaforyClick();
  void LiBoSemClick();
  // One route walk of track line `track` and its rows, then the walks of its alternatives.
  void AddRoutes(int track, int32_t mask);

  // The selected item of "Pracuj z": 0 "Plikiem VSF", 1 "Scenerią SCN", -1 none.
  int PracujZIndex() const;
  // The route table as the script writer reads it.
  std::vector<RouteRow> RouteRows() const;
  // The store or scenery the lists were found in lost its contents (another file or scenery was
  // opened): every list, the route table and the signal's values go, and the searches start anew.
  void ContentsGone();

  SymTopologia* Topology;
  TopoRoute* Route;
  int32_t RouteBudget = 0;

  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QWidget* TabSheet3;
  QWidget* TabSheet4;
  QGroupBox* RaGrPracujZ;
  QRadioButton* RaGrPracujZItems[2];
  QPushButton* BuStWyszukaj;
  QListWidget* LiBoStacje;
  QListWidget* LiBoTory;
  QListWidget* LiBoGrupy;
  QPushButton* BuPrzebiegi;
  QPushButton* BuSkrypt;
  QPushButton* Button1;
  QPushButton* Button2;
  QTreeWidget* LiViPrzebieg;
  QPlainTextEdit* MeSkrypt;
  QPushButton* BuPosterunki2;
  QListWidget* LiBoStacje2;
  QPushButton* BuSemafory;
  QListWidget* LiBoSem;
  QTableWidget* StGrSemParam;
  QListWidget* LiBoSemParam;

 private:
  void BuildForm();
  void AddRow(const RouteRow& row);
  // SetMode with the chosen mode; the lists found from now on are of the store or scenery it
  // takes, which the window follows.
  bool TakeMode();
  std::unique_ptr<store::StoreWatch> storeWatch_;
  std::unique_ptr<SceneryWatch> sceneryWatch_;
  // The lists' lines with their objects; the list boxes show them in the same order.
  TopoList stations_, tracks_, groups_, posts_, signals_;
};

extern TFSterow* FSterow;

// The address of a description page: 0 traffic control, 1 preparing the isolated sections.
std::string SterowPageAddress(int page);
