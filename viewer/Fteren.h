#pragma once
// TFTeren, "Podgląd terenu": the 2D map window over the text scenery the launcher has loaded
// (CurrentScenery). It holds its controls and turns their events into calls of its TerenView
// (Terenview.h), which keeps the state and does the drawing. Created once by the launcher's
// "Podgląd terenu (edytor SCM)" and shown modeless; closing only hides it.
#include <QImage>
#include <QMainWindow>
#include <string>

#include "viewer/Terenview.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QWidget;

namespace viewer {
class TerenImage;
}

class TFTeren : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFTeren(QWidget* parent = nullptr);
  ~TFTeren() override;

  // Handlers, named after their controls and events.
  void FormShow();
  virtual void UpdateExtents();
  void DrawView(bool scroll);
  void RedrawClick();
  void ChBoTracksClick();
  void ChBoPoziomoClick();
  void ChBoNullClick();
  void ChBoMapClick(QObject* sender);
  void ChBoArchBlueClick(QObject* sender);
  void mmWarstwaClick(int tag);
  void mmZapiszClick();
  void ChBoTrianglesClick(QObject* sender);
  void ChBoDrutyClick(QObject* sender);
  void BuSWBDClick();
  void BuSRTMloadClick();
  void Bu1000pxClick();
  void LiBoZoomClick();
  void Panel1Resize();
  // The pan buttons: "W górę", "<", ">", "W dół".
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

  // The view: its units, state and drawing.
  viewer::TerenView View;

  QTabWidget* PageControl1;
  QWidget* TabSheet3;
  QCheckBox* ChBoMap;
  QCheckBox* ChBoTracks;
  QCheckBox* ChBoArchBlue;
  QCheckBox* ChBoTrapez;
  QCheckBox* ChBoEnds;
  QCheckBox* ChBoNull;
  QCheckBox* ChBoSign;
  QCheckBox* ChBoSWBD;
  QCheckBox* ChBoTri;
  QCheckBox* ChBoTriBad;
  QCheckBox* ChBoWires;
  QCheckBox* ChBoTriNorm;
  QCheckBox* ChBoCells;
  QCheckBox* ChBoPrint;
  QCheckBox* ChBoPoziomo;
  QCheckBox* ChBoSkalowanie;
  QCheckBox* ChBoAreas;
  QCheckBox* ChBoTriangles;
  QCheckBox* ChBoDruty;
  QCheckBox* ChBoAngle;
  QPushButton* Bu1000px;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QListWidget* LiBoZoom;
  QPushButton* BuSWBD;
  QPushButton* BuSRTMload;
  QPushButton* Button13;
  QLineEdit* EditX;
  QLineEdit* EditY;
  QWidget* Panel1;
  viewer::TerenImage* Image1;
  QScrollBar* ScrollBarV;
  QMenu* mmPliki;
  QAction* mmZapisz;
  QAction* mmWczytajInclude;
  QMenu* mmWarstwa;
  QAction* mmLayers[6];
  QAction* mmGodla;

  // The language code of the captions shown ("pl" as built).
  std::string LanguageCode = "pl";

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildForm();
  // The check boxes' states into the view's options.
  void ReadOptions();
  // Controls whose drawing comes through a hook of the view are live only while it is set.
  void EnableHookedControls();
  // Sets a box as the program does: a change runs the box's own click handler.
  void SetBox(QCheckBox* box, bool on);
  // The plane coordinates of the view centre, shown with "Współrzędna X/Y środka".
  void ShowCentre();
  // Moves the view centre by whole pan steps (east, south: -1, 0 or 1) and redraws.
  void Pan(int east, int south);
};

// The one viewer window; null until the launcher first opens it.
extern TFTeren* FTeren;
// Creates the window on first use.
TFTeren* TerenWindow();
