#pragma once
// "Edytor scenerii": the scenery editor's main window. It owns the store being edited and the
// editor state the tools read, shows the store on a 2D map (view in Mapview, drawing in
// Mappainter) and serves the requests other windows leave for it.
#include <QImage>
#include <QMainWindow>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/Cellops.h"
#include "editor/Crosssections.h"
#include "editor/Edfiles.h"
#include "editor/Gradeline.h"
#include "editor/Groupmemory.h"
#include "editor/Mappainter.h"
#include "editor/Mapview.h"
#include "editor/Points.h"
#include "editor/Propercore.h"
#include "editor/Tiles.h"
#include "gis/Citygml.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Storewatch.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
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
  // Press, move and release with the shift state (editor::ShiftState bits).
  void Pressed(int x, int y, uint32_t shift);
  void Moved(int x, int y, uint32_t shift);
  void Released(int x, int y, uint32_t shift);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TFEditor : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFEditor(QWidget* parent = nullptr);
  ~TFEditor() override;

  // --- the editor state other windows and tools read ---
  store::BinManager Store;
  store::EditorState State;    // installed as store::CurrentEditorState while the window lives
  // Told when Store's contents go (another file opened): the window lets go of what it held.
  store::StoreWatch StoreContents{[this] { StoreContentsGone(); }};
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
  // While on, the key "b" steps through the error checker's result lines.
  bool ErrorWalk = false;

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
  QLabel* LaEditLayer = nullptr;  // "Warstwa: <the edit layer>" at the top of the left column
  QMenu* Widok;
  std::array<QAction*, 8> WarstwaItems{};
  std::array<QAction*, 11> WidokItems{};
  QAction* MmoBlokada;
  std::array<QAction*, 4> DangerousItems{};
  QTimer* TimerAutoSave;
  QTimer* TimerWorkTime;

  // --- files, tiles and the mouse ---
  editor::EditorFiles Files;
  editor::WorkTimeCounter WorkTime;
  editor::TileSetChoice TileSet;
  // The web-service client's tile orders (the client window unless a test puts its own).
  editor::MapTileClient* TileClient;
  int32_t PendingAction = 0;
  int32_t MarkingMode = 0;
  bool FileListStale = true;  // the file list must be filled again before it is shown
  store::VsfRecord* HeightHint = nullptr;
  QListWidget* LiBoTeren;
  QTabWidget* PageControl1;  // the side pages "Punkty" and "Grupy"
  QWidget* TabSheet1;
  QLineEdit *EditWspX, *EditWspY, *EditWspZ, *EdPUWG1992, *EditWspWGS;
  // "Punkty liczenia wsyokości": a click on the map draws yellow lines to the loose points the
  // height there is computed from.
  QCheckBox* ChBoWysTest = nullptr;
  QPushButton* BuPointSet;
  std::vector<QRadioButton*> RaGrPointSet;
  std::vector<QRadioButton*> RaGrMark;
  QLineEdit* MaEdCellId;
  int32_t CellIdTag = 0;  // the cell code painted by a Ctrl-click (value with flag bits clear)
  QLabel* LaRozmiar;
  QAction* mmBuforowanieMap;
  std::vector<QAction*> MapSourceItems;
  std::array<QAction*, 5> KeepItems{};
  std::array<QAction*, 3> GroupItems{};

  // --- handlers ---
  void FormShow();
  void FormActivate();
  void FormClose();
  // The launcher's colour scheme on the form and its left panel (first colour) and on the zoom
  // list and the new-object list (second colour).
  void ApplyColours();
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
  void Wyszukiwarkabdw1Click();
  // The editor's keys; false when the key is not the editor's.
  bool FormKeyPress(QChar key);
  // "Błędy" > "Lista notatek": the note files window, made on first use.
  void Notatki1Click();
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
  // The cell map follows the open file: while "Przydziały komórek" is ticked the map of the
  // file's coordinate system is loaded in place of the last one.
  void FollowCellMap();
  void RaGrSkalaClick();

  // Repaints the whole map at once.
  void DrawMap();
  // Opens a VSF file of "vsfdata\" (the view and origin come from its header); false when it
  // cannot be read (the editor then stays as it was).
  bool OpenScenery(const std::string& name);
  // The window shown on a store of "vsfdata\" that another window has just written. A store of
  // its own that was worked on since its last save is not replaced without a question. False when
  // the store is not shown.
  bool ShowStore(const std::string& name);
  // The result line of a command (what changed, how many, or why nothing), in a label of the
  // status bar (the menus' status tips show over it for a moment and leave it standing).
  void ShowResult(const std::string& line);
  std::string ResultLine() const;
  QLabel* LaResult = nullptr;
  // True when saving would write another store than the file holds: changes that no save or
  // opening has seen, and that StoreDiffersFromFile finds against the file.
  bool StoreChanged() const;
  // The store against its file ("vsfdata\" + FileName), slot by slot, without what every save
  // writes anew (the work time, the view, the extent and the statistics records): a command that
  // only wrote bookkeeping (the statistics) makes no unsaved work. A file that cannot be read
  // differs. The answer is kept for the store's fingerprint.
  bool StoreDiffersFromFile() const;
  // Asked before anything replaces the open store with `next`: a changed store is saved on "Tak",
  // or left in a work copy that the next start names on "Nie"; "Anuluj" (false) keeps it open.
  bool MayReplaceStore(const std::string& next);
  // Keeps the unsaved changes in a work copy and notes it for the next start; the copy's name.
  std::string KeepDroppedWork();
  // True while the store holds changes that neither a save nor a work copy of dropped work keeps.
  bool WorkUnkept() const;
  uint64_t KeptFingerprint = 0;
  // The fingerprint of the store as last opened or saved (editor::StoreFingerprint).
  uint64_t SavedFingerprint = 0;
  // The file the construction failed to open (and said why), until the first showing.
  std::string NotTakenAtStart;
  // The fingerprint StoreDiffersFromFile compared last, and its answer.
  mutable uint64_t comparedFingerprint_ = 0;
  mutable bool comparedDiffers_ = false;
  mutable std::string comparedFile_;

  // Files of the VSF folder.
  void FillFileList();
  // Makes `name` the list's current entry without acting on it.
  void SelectListedName(const std::string& name);
  void LiBoTerenClick();
  void CheckNewerVersion(bool ignored = false);
  // The file to open for `name`: a newer copy of its family when one exists and the user takes
  // it, `name` itself, or nothing when the user answers "Anuluj" (nothing was opened or written).
  std::optional<std::string> ChooseVersion(const std::string& name);
  // The file whose newer copy was offered (and declined) as it was opened: the showing that
  // follows does not ask again.
  std::string NewerOfferedFor;
  void BuSaveClick();
  void ZapisRownolegly1Click();
  void TimerAutoSaveTimer();
  void PurgeWorkCopies();
  void UsuwajKopieRoboczePoClick(int item);
  void TimerWorkTimeTimer();
  std::string WorkTimeText() const;
  void mmpCzasClick();
  void OsiejStareClick();
  // Writes the track-end file `base` + ".csv" of "vsfdata\" ("konce.csv" in the working folder
  // for an empty base); the reason when it could not be written.
  std::string WriteTrackEnds(const std::string& base);
  void Zapiszkonce1Click();
  void Kodyorto1Click();
  // The "Automaty" options and the header's configuration bits.
  QMenu* Automaty = nullptr;
  QAction* ZapiszdoVSF1 = nullptr;
  QAction* mmZaokraglajKilometraz = nullptr;
  QAction *mmBezNazwyOK = nullptr, *mmUnikalneWKomorce = nullptr, *mmPrzeliczWysPrzeedSCN = nullptr;
  void mmAutomat1bitClickClick(QAction* item);
  void mmAutomatWieleClick(QAction* item);
  void RefreshOptionsMenu();
  void ZapiszdoVSF1Click();
  void mmZaokraglajKilometrazClick();
  void ConfigBitInvertClick(QAction* item);
  // Ticks the header items from the open file's configuration bits.
  void ShowConfigBits();
  // Compare with another version and merge ".ADD" files.
  void mmPorownajClick();
  void mmPlikClick();
  void DodajPlikListaClick();
  void DodajPlikClick(QAction* item);
  // Chooses the file to compare with; a test puts its own in place of the dialog.
  std::function<std::string(const std::string& start)> ChooseCompareFile;
  QMenu* DodajPlikLista = nullptr;
  // A failure the user must hear of, under the caption "Nie wykonano".
  void ReportNotDone(const std::string& reason);

  // Map tiles.
  void InitMapSources();
  void SelectMapSource(int32_t tag);
  void pl4000pxClick(int32_t tag);
  void mmBuforowanieMapClick();
  void BuGeoportalClick(bool forced = false);

  // The mouse on the map.
  void Image1MouseDown(uint32_t shift, int x, int y);
  void Image1MouseMove(uint32_t shift, int x, int y);
  void Image1MouseUp(uint32_t shift, int x, int y);
  void FloodGroup(store::VsfRecord* r, int from, int to);
  void RaGrMarkClick();
  void BuNoGroupClick();
  void BuMarkLongClick(int which);
  void BuPointSetClick();
  void ShowSelection(store::VsfRecord* r);
  void ShowPointObject(store::VsfRecord* r);
  // Drops every record pointer and record-ID list item of the contents that went.
  void StoreContentsGone();
  void SetColourMode(int mode, bool repaint);
  // "Warstwa" > "Kolorowanie torów i dróg" and "Edycja własności" (the layer window).
  uint32_t SavedVisibleLayers = editor::kAllLayers;
  QMenu* Kolorowanie = nullptr;
  std::array<QAction*, 7> KoloryItems{};
  QAction* mmUkryjOproczTorow = nullptr;
  void KoloryClick(QAction* item);
  void mmEdycja1Click();
  // The marker lines of the height display (their own tool; nothing yet).
  void DrawMarkerLine(const store::StorePoint& a, const store::StorePoint& b, uint32_t colour);

  // The web page of this version's changes.
  static std::string ChangesPageAddress();
  // The one top menu "Mapy": the files' tile sets and the operations' map items share it.
  QMenu* MapsMenu();

  // The language code of the captions shown ("pl" as built).
  std::string LanguageCode = "pl";

  // --- the selection's panels, the points tab and the keys (Fselection.cpp) ---
  // Kept in the editor state, where other windows (the profile window) set it.
  store::VsfRecord*& SelectedCurve = State.SelectedCurve;
  QWidget* TabLinie = nullptr;  // "Linie"
  QWidget* TabInne = nullptr;   // "Inne"
  QLineEdit *EdTrackName = nullptr, *EditArch = nullptr, *EdSwitch = nullptr, *EdSearch = nullptr;
  QCheckBox *ChBoLock = nullptr, *ChBoLock1 = nullptr, *ChBoSignTrack = nullptr;
  QCheckBox* ChBoPrzesuwajPrzyklejone = nullptr;
  QLabel *LaSwitch = nullptr, *ImMini = nullptr;
  QPushButton *BuSwitch = nullptr, *BuSearch = nullptr, *BuProper = nullptr, *BuOtherProper = nullptr;
  QPushButton *Button9 = nullptr, *BuWireNew = nullptr, *BuKotwaSzukaj = nullptr, *BuVer = nullptr;
  QPushButton *BuMem = nullptr, *BuSet = nullptr;
  QComboBox* CoBoPaths = nullptr;
  QAction* mmProfilpionowy = nullptr;
  QRadioButton *RaBuP1 = nullptr, *RaBuP2 = nullptr, *RaBuP4 = nullptr;
  std::vector<QRadioButton*> RaGrObiektuPodgl;  // "Miniaturka z katalogu", "Pozycja względem toru"
  std::vector<QRadioButton*> RaGrPosPrecision;  // "blokada", "1cm", "10cm", "1mm"
  QListWidget* LiBoSignal = nullptr;            // items: "name=…" with the signal's ID as data
  QImage MiniPicture;
  editor::PointMemory Memory;
  bool WgsJumpFlag = true;
  int32_t KeyFlag = 0;
  // Answers "Rozłączyć?" and the like; a test puts its own in place of the message box.
  std::function<bool(std::string_view text, std::string_view caption)> AskOkCancel;
  void BuildSelectionPanels();
  void ShowObjectPreview();
  bool ShowCatalogueThumbnail();
  void DrawCrossSectionThumbnail();
  void ChBoLockClick(QCheckBox* sender);
  void CoBoPathsDropDown();
  void CoBoPathsChange(int index);
  void Button9Click();
  void BuWireNewClick();
  void BuKotwaSzukajClick();
  void Katalog1Click();
  void Edycjaprzesuni1Click();
  void BuProperClick(QObject* sender);
  void BuVerClick();
  void RaGrPointSetClick();
  void BuMemClick();
  void BuSetClick();
  void EditWspWGSChange();
  void EdTrackNameChange();
  void EdTrackNameExit();
  // The name being typed into EdTrackName: a refused one leaves the name the edit began with.
  editor::TypedNameEdit TrackNameEdit;
  void BuSearchClick();
  // The editor's keys other than "b"; false when the key is left to the focused control.
  bool PointKeyPress(QChar key);
  // Ctrl with the keypad's Add or Subtract; false for other keys.
  bool FormKeyUp(int key, Qt::KeyboardModifiers modifiers);
  // The "Punkt obiektu" item chosen (0 "Żaden").
  int PointSetItem() const;

  // --- turnouts rebuilt from their templates, compound switches, the template editor ---
  // Repairs the selected turnout; `sender` is this window when the repair repairs the partner of
  // a double switch (Feditorturnouts.cpp).
  void BuSwitchFixClick(QObject* sender = nullptr);
  void MmoSwitchFixAllClick();
  void MmoSwitchFixXClick();
  void BuSwitchClick();
  void Rozjazdkrzyowy1Click();
  void Rozjazdpodwjny190m1Click(int tag = 0);
  void Rozjazdjednostronny1Click(int tag);
  void RozjazdDosun41Click();
  void DosunPodwojny1Click();
  // Opens the turnout template editor on the selected turnout.
  void SzablonyRozjazdowClick();
  void BuildTurnoutTools();

  // --- adding objects: the "Dodaj" tab and its button (Feditoradd.cpp) ---
  QWidget* TabDodaj = nullptr;
  QListWidget* ListBoxNew = nullptr;
  QCheckBox* ChBoNewSwitch = nullptr;
  QLineEdit* EditId = nullptr;
  QPushButton* BuNewAdd = nullptr;
  void BuildAddPanel();
  void BuNewAddClick();
  void ListBoxNewClick();
  // Puts the cross sections back into chainage order after one was added (its own tool).
  void RelinkCrossSections();
  // --- arcs, segment editing, direction lines and verification markers (Fgeometry.cpp) ---
  QWidget* TabNapraw = nullptr;  // "Napraw"
  QPushButton *BuArch190 = nullptr, *BuArch300 = nullptr, *BuArchAny = nullptr, *BuTrackCVec = nullptr;
  QPushButton *BuKoszowy = nullptr, *BuKoszowy2 = nullptr;
  QPushButton *BuObjectFix = nullptr, *BuFreedom = nullptr, *BuSplit = nullptr, *BuSplit2 = nullptr;
  QPushButton *BuSwap = nullptr, *BuEqual = nullptr, *BuDel = nullptr;
  QPushButton *BuDirection = nullptr, *BuDistance = nullptr, *BuBaseDist = nullptr, *Button15 = nullptr;
  QPushButton *Button20 = nullptr, *Button22 = nullptr;
  QLineEdit* EditDist = nullptr;
  QCheckBox* ChBoVerticalArc = nullptr;
  QMenu *mmLinia = nullptr, *mmKrzywaPomocnicza = nullptr;
  QAction *mmLuk190m = nullptr, *mmLuk300m = nullptr, *mmZamianaprostyluk = nullptr, *Test1 = nullptr;
  QAction *mmNapraw = nullptr, *mmUwolnij = nullptr, *mmPodzielnadwa = nullptr, *mmPodzieldlugie = nullptr;
  QAction *mmOdwroc = nullptr, *Napewno1 = nullptr, *mmUstawjakokierunkowa = nullptr,
          *mmOdkierunkowej1 = nullptr;
  std::array<QAction*, 5> KrzywaPomocniczaItems{};
  // The first record of the run measured last and its walking direction.
  store::VsfRecord* DirectionPathRecord = nullptr;
  uint8_t DirectionPathFlag = 1;
  void BuildGeometryTools();
  // Sets the arc radius from the sender's tag (a tag of 0: the selection's own radius).
  void BuArchClick(QObject* sender);
  // The arc tool on `r` at `radius` (0: its own) for a command that calls it; its refusal, when
  // it refused, for that command to tell.
  std::optional<std::string> ArcRadiusTool(store::VsfRecord* r, int32_t radius);
  // The turnout repair of `r` for a tool that calls it: its result line shown; the reason when it
  // was put back for a joint it would have torn, for that tool to tell.
  std::optional<std::string> SwitchFixTool(store::VsfRecord* r);
  // The repair of the turnout and its result line; the reason when it was put back for a joint.
  std::optional<std::string> SwitchFix(store::VsfRecord* r, bool partnerCall);
  void BuArchAnyClick();
  void BuTrackCVecClick();
  void BuKoszowyClick();
  void BuKoszowy2Click();
  void Test1Click();
  void BuObjectFixClick();
  void BuFreedomClick();
  void BuSplitClick();
  void BuDivideClick();
  void BuSwapClick();
  void BuEqualClick();
  void BuDelClick();
  void BuDirectionClick();
  void BuDistanceClick();
  void BuBaseDistClick();
  void EditDistChange();
  void Button15Click();
  void mmLiniaClick();
  void mmKrzywaPomocniczaClick(QAction* item);
  void Button20Click();
  void Button22Click();
  // Transient marks over the finished picture (gone at the next repaint); north before east.
  void DrawMarkerDot(uint32_t colour, double y, double x);
  void DrawMarkerLine(uint32_t colour, double y1, double x1, double y2, double x2);
  // Tools of other parts of the editor, called from here (nothing yet).
  void BuPosTurnClick();
  void BuPosMirrorClick();
  // Tracks, or roads when the sender is "Nadaj unikalne nazwy drogom".
  void BuUniqueNamesClick(QAction* sender = nullptr);
  // "Yes" to a separate direction line: "Dodaj nowy obiekt" with its direction-line row.
  void AddDirectionLineFor(store::VsfRecord* track);

  // --- gradeline and cross-section tools, profile files (Fgradeline.cpp) ---
  QMenu* Niweleta = nullptr;
  QPushButton *BuPathCalc = nullptr, *Button18 = nullptr, *BuSortuj = nullptr;
  QAction *mmZapiszprofil1 = nullptr, *mmWysokosciTerenuCSV = nullptr, *Zapiszzalecane1 = nullptr;
  QAction *N2m1 = nullptr, *naniwelecie1 = nullptr, *N2m2 = nullptr, *ZapiszParametry1 = nullptr;
  QAction *Dwustronny1 = nullptr, *Dwustronny2 = nullptr, *mmImportujNMT3 = nullptr;
  // A failure the user must hear of; the record named, when given, is selected and shown first.
  void ReportNotDone(const std::string& reason, store::VsfRecord* r);
  void BuildGradelineTools();
  // Carries out what a plain tool asks of the window; false when it refused.
  bool ApplyOutcome(const editor::ToolOutcome& outcome);
  void BuPathSetClick();
  void BuPathCalcClick();
  void RecalcGradeline();
  void Naprawpoczeniepoprzeczekzniwelet1Click();
  void Button18Click();
  void Przeliczwysokosc1Click();
  void DoliczDoWysokosci1Click();
  void Odwrkierunekcaejniwelety1Click();
  void NiweletaKopiowanaClick();
  void Dwustronny1Click(QAction* sender);
  // False when the profile window did not open (nothing selected, no path chosen).
  bool BuProfileClick(QAction* sender = nullptr);
  void BuSortujClick();
  // RelinkCrossSections (declared with the add tool) is filled in Fgradeline.cpp.
  void MmoSectionsResetClick();
  void Poprzeczkipopraw1Click();
  void Dodajpoprzeczki1Click();
  void PrzeliczDoPoprzeczkiClick();
  void PodniesobiektyClick();
  void mmZapiszprofil1Click(QAction* sender);
  void Zapiszzalecane1Click();
  void ZapiszWspolrzdneWGS84Click(QAction* sender);
  void ZapiszParametry1Click();
  // The part of the map shown, in store units.
  editor::ScreenWindow ShownWindow() const;

  // --- catenary poles, gantries and wires (Fcatenary.cpp; BuPosTurnClick and BuPosMirrorClick
  // are declared with the geometry tools) ---
  QPushButton *BuPosTurn = nullptr, *BuPosMirror = nullptr, *BuPosAdd = nullptr, *BuSlupPodwojny = nullptr;
  QPushButton *BuGlue = nullptr, *BuWireDel = nullptr, *BuKotwienie = nullptr;
  QCheckBox *ChBoWire = nullptr, *ChBoPosPlace = nullptr;
  QAction *mmPosTurn = nullptr, *mmPosMirror = nullptr, *mmPosRotate = nullptr,
          *Zamienogibramkiobr1 = nullptr;
  QAction *mmGlue = nullptr, *ZmianaSB165naST165 = nullptr, *ZmianaST165naSK165 = nullptr,
          *ZmianaSK165naST165 = nullptr;
  QAction *PrzyklejkoziodoP2toru1 = nullptr, *Przyklejdobliszegotoru1 = nullptr,
          *Odwroclisteslupow1 = nullptr;
  QAction *Skorygujparametryzwisw1 = nullptr, *Przyklejzwisydobramek1 = nullptr, *Kopiujsiec1 = nullptr;
  QAction *Statystykasieci1 = nullptr, *Przsonaprania4supy1 = nullptr;
  void BuildCatenaryTools();
  // "Dodaj nowy obiekt" with nothing chosen: the next pole behind `after`, or none.
  store::VsfRecord* AddNextPole(store::VsfRecord* after);
  void mmPosRotateClick();
  void Zamienogibramkiobr1Click();
  void BuPosAddClick();
  void BuSlupPodwojnyClick();
  void BuGlueClick();
  // The three family items, told apart by the sender's Tag.
  void ZmianaSB165naST165Click(QAction* sender);
  void PrzyklejkoziodoP2toru1Click();
  void Przyklejdobliszegotoru1Click();
  void Odwroclisteslupow1Click();
  void BuWireDelClick();
  void DodajKotwienie3();
  void DodajKotwienie4();
  void Skorygujparametryzwisw1Click();
  void Przyklejzwisydobramek1Click();
  void Kopiujsiec1Click();
  void Statystykasieci1Click();
  // --- signal list and tools, signs and plates on poles, hectometre posts, provisional catenary
  // repairs (Fsignals.cpp) ---
  QWidget* TaShSignal = nullptr;  // "Sygnały"
  QCheckBox* ChBoSignN = nullptr;
  QPushButton *BuPosAssign = nullptr, *BuSignProp = nullptr, *Button5 = nullptr, *Button25 = nullptr;
  QPushButton *BuW13 = nullptr, *Button17 = nullptr, *Button26 = nullptr;
  QAction *mmPosAssign = nullptr, *DosupaW6a1 = nullptr, *DosupaW132 = nullptr, *DosupaW131 = nullptr;
  QAction *DodajSHP = nullptr, *DodajW11p = nullptr, *DodajW11_3 = nullptr, *DodajW11_4 = nullptr;
  QAction *mmnTabliczki = nullptr, *Ususupkihektometrowezodcinkaniwelety1 = nullptr, *WyminaW13 = nullptr;
  QAction *Slupki1 = nullptr, *Uzupelnijslupki1 = nullptr, *Sygnalizacjana225 = nullptr,
          *TOPdotypu4sygnaw1 = nullptr;
  QMenu* Prowizorycznepoprawkisieci1 = nullptr;
  void BuildSignalTools();
  void TaShSignalShow();
  void ChBoSignNClick();
  void LiBoSignalDblClick();
  // Makes the signal's line of the signal list the current one (the list filled first when empty).
  void ChooseInSignalList(store::VsfRecord* signal);
  void BuPosAssignClick();
  void Button5Click();
  void Button25Click();
  void Sygnalizacjana225Click();
  void TOPdotypu4sygnaw1Click();
  // The sign by the item's tag: 6 "W6a", 13 "W13", 113 "W13p".
  void DodajDoSlupa(int tag);
  void DodajW11pClick(QAction* sender);
  void DodajW11_3Click(QAction* sender);
  void WyminaW13Click();
  void mmnTabliczkiClick();
  void Button26Click();
  void Ususupkihektometrowezodcinkaniwelety1Click();
  void Slupki1Click();
  void Uzupelnijslupki1Click();
  void Informacja1Click();
  void Resetujsupy1Click();
  void Odwrocslupomflage1Click();
  void mmLatarniedo0x8FClick();
  void Bramkidowarstwy1Click();
  void Naprawwysignikikrzyzowe1Click();
  void Naprawkotwienianasupachpodwjnych1Click();
  void Powiazania1Click();
  void RozdzielPodwojne1Click();
  void Delikatnieprzyklej1Click();

  // --- the store-wide fault search, the quick checks of "Błędy", switch and track-end
  // maintenance (Fsearch.cpp) ---
  // The slot the last search stopped at (0: none) and the fault search's pass; kept across files.
  int32_t SearchPos = 0;
  int32_t SearchPass = 0;
  QPushButton* Button6 = nullptr;
  QAction *mmZnajdzbledny = nullptr, *mmBezPodsypki = nullptr, *Prdko10kmh1 = nullptr, *Rozjazdbez1 = nullptr;
  QAction *meGeometry = nullptr, *meGuideline = nullptr, *mePost = nullptr, *Wyszukajpodwjnydwustronny1 = nullptr;
  QAction *RozjazdBez2 = nullptr, *UkresyDoRozjazdow1 = nullptr, *UkresyDoRozjazdow2 = nullptr;
  QAction *Przypiszmodelepodsypekdozwrotnic1 = nullptr, *KozlyPowiel = nullptr, *Podgladnapdw1 = nullptr;
  QAction *Kopijnapedy1 = nullptr, *MmoSmallRollRemove = nullptr;
  void BuildSearchTools();
  void Button6Click();
  void mmBezPodsypkiClick();
  void Prdko10kmh1Click();
  void Rozjazdbez1Click();
  // "Nieprawidłowa geometria" and "Błąd długości niwelety" do nothing.
  void meGeometryClick();
  void meGuidelineClick();
  void mePostClick();
  void Wyszukajpodwjnydwustronny1Click();
  void RozjazdBez2Click();
  // Both fouling-point items; only UkresyDoRozjazdow1 adds markers.
  void UkresyDoRozjazdow1Click(QAction* sender);
  void Przypiszmodelepodsypekdozwrotnic1Click();
  void KozlyPowielClick();
  void Podgladnapdw1Click();
  void Kopijnapedy1Click();
  void MmoSmallRollRemoveClick();

  // --- the group memory and the small whole-store operations (Fstoreops.cpp) ---
  editor::GroupMemory GroupMemory;
  QAction* N14 = nullptr;  // its data: what the memory holds (GroupMemory::Kind)
  QAction *ObiectsRemember = nullptr, *ObiectsRememberedAdd = nullptr, *ZapamietajNiwelete = nullptr;
  QAction *DodajZapamietanaNiwelete = nullptr, *ZapamitajKierunkowe = nullptr, *DodajZapamitaneKierunkowe = nullptr;
  QAction *Zapiszpozycjebrzegu = nullptr, *Zerujprzechylki1 = nullptr, *OdwrcSciany1 = nullptr;
  QAction *Usunduplikaty1 = nullptr, *Kolorydlasemaforow1 = nullptr, *AktualizujW28 = nullptr;
  QAction *Kopiujteksture1 = nullptr, *ZapiszStat1 = nullptr;
  QAction* MmoHeightLock = nullptr;  // the third of DangerousItems
  QAction* WyszukajUwagi = nullptr;
  QPushButton* Button11 = nullptr;  // on the tab "Komórki"
  void BuildStoreOps();
  // The adding items enabled by what the memory holds ("Grupa" opening).
  void mmGrupaClick();
  void ObiectsRememberClick();
  void ObiectsRememberedAddClick();
  void ZapamietajNiweleteClick();
  void DodajZapamietanaNiweleteClick();
  void ZapamitajKierunkoweClick();
  void DodajZapamitaneKierunkoweClick();
  void ZapiszpozycjebrzeguClick();
  // Locks the heights of placed objects; sets the lock of dangerous operations first.
  void MmoHeightLockClick();
  // Note markers of the notes in "vsfnotes" inside the store's extent.
  void WyszukajUwagiClick();
  void Zerujprzechylki1Click();
  void OdwrcSciany1Click();
  void Usunduplikaty1Click();
  void Kolorydlasemaforow1Click();
  void AktualizujW28Click();
  void Kopiujteksture1Click();
  // Textures of point objects from "inctex.txt".
  void Button11Click();
  void ZapiszStat1Click();
  // --- isolated sections: switch isolations, repair, centres, fetch from SCN (Fisolations.cpp) ---
  QAction *mmoIzolowanezrob = nullptr, *Naprawwadliweizolacje1 = nullptr, *Policzwsprzdneizolacji1 = nullptr;
  QAction* IzolacjePobierz1 = nullptr;
  void BuildIsolationItems();
  void mmoIzolowanezrobClick();
  void Naprawwadliweizolacje1Click();
  void Policzwsprzdneizolacji1Click();
  // Does nothing without a loaded text scenery.
  void IzolacjePobierz1Click();
  // --- tracks compared with the loaded text scenery by name (Fexchange.cpp) ---
  QAction *Zaznacztorybezodpowiednika1 = nullptr, *Zaznaczniespjntopologi1 = nullptr;
  void BuildExchangeItems();
  // Both do nothing without a loaded text scenery; they mark tracks only on the tracks' layer.
  void Zaznacztorybezodpowiednika1Click();
  void Zaznaczniespjntopologi1Click();
  // Coordinates and names by the edit layer (tracks by name, a nameless one by the viewer's
  // pick); each does nothing without a loaded text scenery and writes no file.
  QAction *PobierztoryzSCN1 = nullptr, *UstalnazweSCN = nullptr, *PrzeclijwsprzdnetorudoSCN1 = nullptr;
  QAction *PrzeslijnazwedoSCN1 = nullptr, *PrzeslijOdcinki1 = nullptr;
  void PobierztoryzSCN1Click();
  void UstalnazweSCNClick();
  void PrzeclijwsprzdnetorudoSCN1Click();
  void PrzeslijnazwedoSCN1Click();
  void PrzeslijOdcinki1Click();
  // --- outside terrain data: NMT-100 points, OSM track ends, KML points (Fterrain.cpp) ---
  QMenu* NMT = nullptr;
  QAction *mmImportujNMT1 = nullptr, *mmImportujNMT2 = nullptr, *mmImportujNMT4 = nullptr;
  QAction* PoprawkocedanymiOSM1 = nullptr;
  QWidget* TaShNMT = nullptr;  // "NMT"
  QPushButton *ButtonNMT = nullptr, *BuAddKML = nullptr;
  // Chooses the point file to read, starting from `start`; empty when cancelled. A test puts its
  // own in place of the file dialog.
  std::function<std::string(const std::string& start)> OpenDialogNMT;
  // The dialog's last file name (the thinning and the KML points start from it).
  std::string NmtDialogFile;
  void BuildTerrainTools();
  // --- CityGML foundations (Fcitygml.cpp) ---
  QAction *ImportujCityGML1 = nullptr, *CityGMLtrojkaty1 = nullptr;
  // Chooses the CityGML file, starting from `start`; a test puts its own in place of the dialog.
  std::function<std::string(const std::string& start)> OpenDialogGML;
  gis::RingWork CityGmlWork{200};
  std::vector<uint32_t> CityGmlPoints;
  void BuildCityGmlTools();
  void ImportujCityGML1Click();
  void CityGMLtrojkaty1Click();
  // The four NMT-100 imports, told apart by the item chosen.
  void BuAddNMT100Click(QAction* sender);
  void ButtonNMTClick();
  void PoprawkocedanymiOSM1Click();
  void BuAddKMLClick();
  // --- SRTM heights and the terrain text of an NMT-100 grid (Fsrtm.cpp) ---
  QPushButton *BuSRTMload = nullptr, *BuTeren = nullptr, *BuSrtmGet = nullptr, *Button12 = nullptr;
  QPushButton* BuNmtTerrain = nullptr;
  QCheckBox* ChBoFloat = nullptr;
  void BuildSrtmTools();
  // Loads editor::CurrentSrtm around the map's south-east corner, or frees it when loaded.
  void BuSRTMloadClick();
  // Frees editor::CurrentSrtm and sets the buttons back.
  void FreeSrtm();
  void BuTerenClick();
  void BuSrtmGetClick();
  void Button12Click();
  void BuNmtTerrainClick();
  // --- terrain heights, layers and triangles (Fterrain.cpp) ---
  QAction *Trojkaty1 = nullptr, *Punktywarstw0x10i0x11 = nullptr;
  QAction *Przyklejdoterenu1 = nullptr, *Przyklejliniedoterenu1 = nullptr;
  std::array<QAction*, 6> TerrainRemoveItems{};  // Warstwy0x10i0x301 .. Warstwy0x15i0x35, Tag 0..5
  QAction *Wszystkietrjktyeksportowane1 = nullptr, *mmoFlipTri = nullptr, *mmNaprawTri = nullptr;
  QPushButton *BuTriNapraw = nullptr, *Button24 = nullptr;
  void BuildTerrainLayerTools();
  // Ticks the height source item of the current mode.
  void TickHeightSource();
  void Trojkaty1Click();
  void Punktywarstw0x10i0x11Click();
  // Both glue items; placed objects only from Przyklejdoterenu1.
  void Przyklejdoterenu1Click(QAction* sender);
  void MmoTerrainRemoveClick(QAction* sender);
  void MmoBezTerenuClick();
  void Wszystkietrjktyeksportowane1Click();
  void mmoFlipTriClick();
  // Repairs the selected triangle; repaints unless the sender is mmNaprawTri.
  void BuTriNaprawClick(QObject* sender);
  void mmNaprawTriClick();
  void Button24Click();
  // --- the tab "Komórki", the cell items of "Operacje" and the naming operations (Fcells.cpp) ---
  QWidget* TabKomorki = nullptr;
  QComboBox* CoBoCellName = nullptr;
  QCheckBox* ChBoDanger = nullptr;
  QPushButton *Button19 = nullptr, *BuCellCut = nullptr, *Button21 = nullptr, *BuMerge = nullptr;
  QAction *Przeliczrozmiary1 = nullptr, *EksportKomorek = nullptr, *ImportKomorek = nullptr;
  QAction *Dodajkodykomrekdonazw20181 = nullptr, *mmPodwojneKomorki = nullptr;
  QAction *mmUnikalnenazwy = nullptr, *Nadajunikalnenazwydrogom1 = nullptr, *mmPosUnique = nullptr;
  QAction *Zapiszprzypisanieikonekdoplikuikonytxt1 = nullptr, *PoprawnazwyW4zplikiemnazwytxt1 = nullptr;
  QAction *NazewnictwoPowtarzaczy = nullptr, *DodajnazwyLKzniweletydoTOP1 = nullptr;
  QAction *Dodajdonazwnieunikalnych1 = nullptr, *AktualizujNazewnictwo = nullptr;
  QListWidget* LiBoNieunikane = nullptr;  // hidden: the names signs may share
  void BuildCellTools();
  // The cell map as the operations see it (none unless loaded) with the store's origin.
  editor::CellContext CellGrid() const;
  void MaEdCellIdChange();
  void CoBoCellNameDropDown();
  void CoBoCellNameChange(int index);
  void Button19Click();
  void BuCellCutClick();
  void Button21Click();
  void BuMergeClick();
  void Przeliczrozmiary1Click();
  void EksportKomorekClick();
  void ImportKomorekClick();
  void MmoCellCodesClick();
  void mmPodwojneKomorkiClick();
  void mmPosUniqueClick();
  void Zapiszprzypisanieikonekdoplikuikonytxt1Click();
  void PoprawnazwyW4zplikiemnazwytxt1Click();
  void NazewnictwoPowtarzaczyClick();
  void DodajnazwyLKzniweletydoTOP1Click();
  void Dodajdonazwnieunikalnych1Click();
  void AktualizujNazewnictwoClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // The window sees its keys before its controls do (a list would take "2" for its own search).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Tile orders through the web-service client window.
  static std::unique_ptr<editor::MapTileClient> MakeClientTileOrders();
  std::unique_ptr<editor::MapTileClient> clientTileOrders_ = MakeClientTileOrders();

  void BuildMenus();
  void BuildOptionsMenus();
  void BuildPanels();
  void ApplyScrollBars();
  void BuildFileControls();
  void CellClick(int32_t x, int32_t y, bool paint);
  // With "Punkty liczenia wsyokości" ticked: a yellow line from the clicked world point to each
  // loose point its height is weighed from (at most 100).
  void ShowHeightPoints(int32_t x, int32_t y);
  void PlacePointObject(int32_t x, int32_t y);
};

extern TFEditor* FEditor;
// Leaving the program asks while the editor's store holds unkept changes, saying where they go;
// leaving anyway keeps them in a work copy that the next start names.
void AddEditorUnsavedWork();
// Creates the editor window on first use.
TFEditor* EditorWindow();
