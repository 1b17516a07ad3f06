#pragma once
// "Edytor scenerii": the scenery editor's main window. It owns the store being edited and the
// editor state the tools read, shows the store on a 2D map (view in Mapview, drawing in
// Mappainter) and serves the requests other windows leave for it.
#include <QImage>
#include <QMainWindow>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "editor/EditorState.h"
#include "editor/Mappainter.h"
#include "editor/Mapview.h"
#include "store/Binman.h"

class QAction;
class QCheckBox;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QTimer;
class QWheelEvent;

// The map image: shows the picture the painter drew and hands mouse events to the editor.
class TMapImage : public QWidget {
  Q_OBJECT
 public:
  explicit TMapImage(QWidget* parent = nullptr);
  QImage Picture;

 signals:
  void Resized();
  void Wheel(QWheelEvent* event);
  void MouseMoved(int x, int y);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

class TFEditor : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFEditor(QWidget* parent = nullptr);
  ~TFEditor() override;

  // --- the editor state other windows and tools read ---
  store::BinManager Store;
  editor::EditorState State;   // installed as store::CurrentEditorState while the window lives
  editor::MapView View;        // view centre, tile shift, zoom, screen centre, model box
  editor::PaintState Paint;    // selection, layers, colours and the rest the painter reads
  editor::MapDisplay Display;  // the display check boxes
  int32_t PressX = 0, PressY = 0, DragX = 0, DragY = 0, DragState = -1;
  int32_t MouseX = 0, MouseY = 0;
  int32_t OriginEastM = 0, OriginNorthM = 0;
  int64_t OriginEastMm = 0, OriginNorthMm = 0;  // a far origin in millimetres passes 32 bits
  bool ScrollUpdating = false;
  std::string FileName, ParallelFileName;
  int32_t SearchIndex = 0, SearchKind = 0;
  int32_t OrthoCode = 0;
  std::vector<std::string> RenameList;
  std::vector<store::VsfRecord*> RememberedObjects;
  double ArcParams = 0;
  uint8_t FileListFlag = 0;
  int32_t SwitchCheckOn = 1;
  bool DangerousLocked = false;

  // --- controls named as the window's texts name them ---
  QListWidget* LiBoZoom;
  TMapImage* Image1;
  QWidget* Panel1;
  QScrollBar* ScrollBarV;
  QScrollBar* ScrollBarH;
  QTabWidget* PageControl;
  QCheckBox* ChBoMap;
  QCheckBox* ChBoArchBlue;
  QCheckBox* ChBoTracks;
  QCheckBox* ChBoEnds;
  QCheckBox* ChBoNull;
  QCheckBox* ChBoPolygon;
  QCheckBox* ChBoCell;
  QCheckBox* ChBoRolka;
  QCheckBox* ChBoDrukOb;
  QCheckBox* ChBoPoziomo;
  QCheckBox* ChBoKolor;
  std::vector<QRadioButton*> RaGrSkala;
  QPushButton* BuDruk;
  QPushButton* Buttons[9];  // pan buttons by their number (1..4, 7, 8, 13, 14)
  QMenu* Warstwa;
  QMenu* Widok;
  std::array<QAction*, 8> WarstwaItems{};
  std::array<QAction*, 11> WidokItems{};
  QAction* MmoBlokada;
  std::array<QAction*, 4> DangerousItems{};
  QTimer* TimerAutoSave;

  // --- handlers ---
  void FormShow();
  void FormActivate();
  void FormClose();
  void WarstwaClick(int tag);
  void mmViewClick(uint32_t bit);
  void mmWidokClick();
  void mmwWszystkieClick();
  void MmoBlokadaClick();
  void mmZamknijedytorClick();
  void mmMessageClick();
  void mmGeneratorSterowaniaClick();
  void wwwZmianywostatniejwersji1Click();
  void Powiksz1Click();
  void ResetpunktowClick();
  void ErrorsClick();
  void GisDataClick();
  // Opens the scenery export for the open store.
  void Button16Click();

  void Bu1000pxClick();
  void SetZoom(int z);
  void LiBoZoomClick();
  void UpdateExtent();
  void Panel1Resize();
  void Pan(int east, int north);
  void FormMouseWheel(int delta, bool ctrlOrLeft, bool shiftOrMiddle);

  void ChBoMapClick(bool clicked);
  void ChBoArchBlueClick();
  void ChBoCellClick();
  void RaGrSkalaClick();

  // Repaints the whole map at once.
  void DrawMap();
  // Opens a VSF file of "vsfdata\" (the view and origin come from its header); false when it
  // cannot be read (the editor then stays as it was).
  bool OpenScenery(const std::string& name);

  // The web page of this version's changes.
  static std::string ChangesPageAddress();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildMenus();
  void BuildPanels();
  void ApplyScrollBars();
  bool shownOnce_ = false;
};

extern TFEditor* FEditor;
// Creates the editor window on first use.
TFEditor* EditorWindow();
