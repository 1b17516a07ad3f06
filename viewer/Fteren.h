#pragma once
// TFTeren, "Podgląd terenu": the 2D map window over the text scenery the launcher has loaded
// (CurrentScenery). It holds its controls and turns their events into calls of its TerenView
// (Terenview.h), which keeps the state and does the drawing. Created once by the launcher's
// "Podgląd terenu (edytor SCM)" and shown modeless; closing only hides it.
#include <QChar>
#include <QImage>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gis/Citygml.h"
#include "viewer/Terenview.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPrinter;
class QRadioButton;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QWidget;

namespace viewer {
class TerenImage;
struct TileView;
}

class SymInclude;
class SymTriangles;
class SceneryWatch;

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
  // "Końce" and "Trapezy na łukach".
  void ChBoEndsClick();
  void ChBoPolygonClick();
  void ChBoTracksClick();
  void ChBoPoziomoClick();
  void ChBoNullClick();
  void ChBoMapClick(QObject* sender);
  void ChBoArchBlueClick(QObject* sender);
  void mmWarstwaClick(int tag);
  void mmZapiszClick();
  // The result line of a command, in the window's status bar.
  void ShowResult(const std::string& line);
  // The result line speaks of the scenery shown: it goes when that scenery goes.
  SceneryWatch ResultWatch{[this] { SceneryResultGone(); }};
  void SceneryResultGone();
  // A result of the menu "Sieć": in the caption, as it always was, and in the status bar.
  void ShowNetResult(const QString& line);
  void ChBoTrianglesClick(QObject* sender);
  void ChBoDrutyClick(QObject* sender);
  void BuSWBDClick();
  void BuSRTMloadClick();
  // The three zoom families: "1000px/km", "1024px/km" and, in "Mapy", the 1996 orthophoto.
  void Bu1000pxClick();
  void Bu1024pxClick();
  void Orto1996Click();
  void LiBoZoomClick();
  // "Mapy" > "Orto 4000px/km": the tile set of a menu item's tag, and the choice read at start.
  void pl4000pxClick(int tag);
  void mmBuforowanieMapClick();
  void LoadMapSetChoice();
  // The tile under the view centre from the web service ("g" and "G" set ForceTileDownload).
  void BuGeoportalClick();
  // Tab "Drukuj".
  void RaGrSkalaClick();
  void BuDrukClick();
  void Panel1Resize();
  // The pan buttons: "W górę", "<", ">", "W dół".
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

  // The mouse on the map (Terenpick.h does the work): a press and a drag pan, a release that ends
  // no drag is a click, which applies the action armed before it or picks on the active layer.
  void Image1MouseDown(int x, int y);
  void Image1MouseMove(bool leftHeld, int x, int y);
  void Image1MouseUp(int x, int y);
  // "Ustaw punkt": the next click sets the handle of "Uchwyt toru" (needs a selection).
  void BuPointSetClick();
  // The other armed clicks: the region rectangle's edge pairs (100..103) and the move of the
  // selected include (200), armed by their tools' buttons.
  void ArmPointSet(int32_t mode);
  // The picture of SelectedItem in "ImMini".
  void ShowModelThumbnail();
  // The origin entry: "Współrzędna X/Y środka" typed in, and the origin normalised and published
  // (from the scenery when `sender` is the window itself).
  void EditXYChange(QObject* sender);
  void ApplyGeoOrigin(QObject* sender);

  // What later tools do at their places in a click. The window's own do nothing yet.
  // The switch repair after a handle of a switch moved.
  virtual void Bu27138Click();
  // The rotated region rectangle from RegionCorners.
  virtual void UpdateRegionRect();
  // A picked span's handles and height readouts (button -1: none pressed).
  virtual void EditWireHandle(int button);
  // A span end moved on the wire layer glues its pole (the end: RaGrPointSet's row).
  virtual void BuDrutPrzyklejClick();
  // The marking mode applied to SelectedTrack after a pick.
  virtual void ApplyMarking();
  // The signal list's selected include (null without one) and its row selected by an include.
  virtual SymInclude* SignalRowInclude();
  virtual void SelectSignalRow(SymInclude* include);

  // ---- isolated sections, group marking, the memory point, keys and wheel (Fterenisol.cpp) ----
  // Tab "Izolow.": "Wyszukaj" lists the sections in view; a tick colours one section.
  void BuIsolFindClick();
  void ChLiBoIsolClick();
  // Menu "Operacje" > "Zrób odcinki izolowane przy rozjazdach".
  void RozjazdowIzolacja1Click();
  // Tab "Grupy": "Rodzaj zaznaczania" and "Skasuj informacje o grupach" (also menu "Grupa").
  void RaGrMarkClick();
  void BuNoGroupClick();
  // "M:=P" and "P:=M" of the tab "Punkty".
  void BuMemClick();
  void BuSetClick();
  // A key the window sees before its controls; true when it was consumed.
  bool FormKeyPress(QChar key);
  // The wheel over the map at pixel (x, y): pans with Ctrl or Shift (or a button held), else zooms
  // about the pointer.
  void FormMouseWheel(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int wheelDelta, int x, int y);
  void ScrollBarVChange(int position);
  // The two ends of the straight run marked last.
  SymPoint RunEndA, RunEndB;
  QWidget* TaShIzol = nullptr;
  QListWidget* ChLiBoIsol = nullptr;
  QPushButton* BuIsolFind = nullptr;
  QLineEdit* EdIzolName = nullptr;
  QWidget* TaShGrupy = nullptr;
  QGroupBox* RaGrMark = nullptr;
  std::vector<QRadioButton*> RaGrMarkItems;
  QPushButton* BuNoGroup = nullptr;
  QPushButton* BuMem = nullptr;
  QPushButton* BuSet = nullptr;
  // "Automatyczne szycie trójkątów": a picked triangle's corner nearest to the remembered point
  // takes that point (through BuSetClick).
  QCheckBox* ChBoAutoSzycie = nullptr;
  QMenu* mmOperacje = nullptr;
  QAction* RozjazdowIzolacja1 = nullptr;
  QMenu* mmGrupa = nullptr;
  QAction* mmgSkasuj = nullptr;

  // ---- switch, crossing and buffer-stop tools (Fterenswitch.cpp) ----
  // "Operacje": "Przelicz podsypki rozjazdów", "Przelicz tory pod kozłami", "Stukot dla roz.
  // krzyżowych", "Odśwież rozjazdy 34m"; its improvements submenu: "W rozjazdach pierwszy
  // prosty", "Odwróć przediglicowe przy krzyżowych"; "Grupa": "Zmień napędy na EEA5".
  void Button24Click();
  void Button23Click();
  void mmStukotDlaKrzyzowych1Click();
  void BuSzablony34mClick();
  void Wrozjazdachpierwszyprosty1Click();
  void Odwracenieprzediglicowych1Click();
  // Improvements: "Aktualizuj szablony rozjazdów (łączenie)"; writes "szablony.csv" into the root.
  void AktualizujSzablony1Click();
  void mmZmienapdynaEEA5Click();
  // "Trójkąty" > "Podsypka krzyżowego na INC".
  void BuPodsypkaXClick();
  QMenu* mmTrojkaty = nullptr;
  QAction* BuPodsypkaX = nullptr;
  QMenu* mmUlepszenia = nullptr;
  QAction* Button24 = nullptr;
  QAction* Button23 = nullptr;
  QAction* mmStukotDlaKrzyzowych1 = nullptr;
  QAction* BuSzablony34m = nullptr;
  QAction* Wrozjazdachpierwszyprosty1 = nullptr;
  QAction* Odwracenieprzediglicowych1 = nullptr;
  QAction* AktualizujSzablony1 = nullptr;
  QAction* mmZmienapdynaEEA5 = nullptr;
  // ---- height profile, region rectangle, scaling and the cut-out (Fterenheights.cpp) ----
  // "Przelicz wysokości" (once per run) and the profile it reads.
  void BuVerticalClick();
  double InterpolateProfile(const SymPoint& q) const;
  double ProfileHeightAt(const SymPoint& q) const;
  // The corner buttons "L-D", "P-D", "P-G", "L-G" arm the next click (modes 100..103).
  void BuLDClick();
  void BuPDClick();
  void BuPGClick();
  void BuLGClick();
  // The angle typed while "Blokada" is checked turns the rectangle.
  void EdSetAngleChange();
  void ChBoAngleClick();
  bool InsideRegion(const SymPoint& q) const;
  bool InsideSavedRegion(const SymPoint& q) const;
  // "Dodaj do grupy", "Usuń obiekty spoza grupy", "Usuń" (tab "Linie") and "Skalowanie".
  void BuDodajGrClick();
  void BuUsunSpozaClick();
  void Button6Click();
  bool BuSkalTestClick();
  void BuSkalowanieClick();
  bool ScalePointInRegion(SymPoint& q) const;
  void ScaleRegionObjects();
  QWidget* TabSheet4 = nullptr;
  QPushButton* BuVertical = nullptr;
  QCheckBox* ChBoNMT = nullptr;
  QPushButton* BuLD = nullptr;
  QPushButton* BuPD = nullptr;
  QPushButton* BuPG = nullptr;
  QPushButton* BuLG = nullptr;
  QPushButton* BuDodajGr = nullptr;
  QPushButton* BuUsunSpoza = nullptr;
  QPushButton* BuSkalowanie = nullptr;
  QPushButton* Button6 = nullptr;

  // ---- one-click repairs of the picked entry, crossings from two roads (Fterenrepair.cpp) ----
  // Tab "Napraw"; on "Linie" "Skróć 1/2", "Zapamiętaj kąt", "Szukaj", "Generuj połączenia torów";
  // on "Druty" "Zmień INC"; "Kopiuj/Wklej współrzędne" above; menu "Linia": the ballast removed
  // and the two crossings. Bu27138Click (the switch rebuilt) is declared with the hooks above.
  void BuTrackFixClick();
  void BuTrackCVecClick();
  void BuFreedomClick();
  void BuRedukcjaClick();
  void BuSplitClick();
  void BuPoprawLukClick();
  void BuRZnakClick();
  void BuRLepszeClick();
  void BuEditItemClick();
  void BuEditTextClick();
  void BuLineShort1Click();
  void BuLineShort2Click();
  void BuAngleSetClick();
  void BuSearchClick();
  void BuSPT1Click();
  void ButtonCopyClick();
  void ButtonPasteClick();
  void Button22Click();
  void BuIncSelClick();
  void Button25Click();
  void Skrzyzowanie3Click();
  void Skrzyzowanie4Click();
  QWidget* TaShNapraw = nullptr;
  QPushButton *BuTrackFix = nullptr, *Bu27138 = nullptr, *BuTrackCVec = nullptr, *BuFreedom = nullptr,
              *BuRedukcja = nullptr, *BuSplit = nullptr, *BuPoprawLuk = nullptr, *BuRZnak = nullptr,
              *BuRLepsze = nullptr, *BuEditItem = nullptr, *BuEditText = nullptr;
  QGroupBox* GrBoEdycja = nullptr;
  QPushButton *BuLineShort1 = nullptr, *BuLineShort2 = nullptr, *BuAngleSet = nullptr, *BuSearch = nullptr,
              *BuSPT1 = nullptr, *BuIncSel = nullptr;
  QLineEdit *EdSearch = nullptr, *EdiDebugTol = nullptr;
  QAction *Button25 = nullptr, *Skrzyzowanie3 = nullptr, *Skrzyzowanie4 = nullptr;

  // The next click's action (Terenpick.h, viewer::pointset); 0 when none. Each arming serves one.
  int32_t PointSetMode = 0;
  // The direction of the track picked last, radians in [0, pi].
  double DirectionAngle = 0;
  // The press, the pointer's last place and whether the view was dragged since the press.
  int32_t DownX = 0, DownY = 0, DownCentreX = 0, DownCentreY = 0, LastX = 0, LastY = 0;
  bool Dragged = false;
  int32_t MouseX = 0, MouseY = 0;
  // Set while the program writes the origin edits, or the WGS84 readout.
  bool OriginEditGuard = false;
  bool WgsEditGuard = false;
  // The tile code of the origin, and its longitude and latitude in whole degrees.
  int32_t OriginTileBase = 0;
  double OriginDegrees[2] = {0, 0};

  // The view: its units, state and drawing.
  viewer::TerenView View;
  // A tile already in the GIS folder is fetched again.
  bool ForceTileDownload = false;
  // Printing: the scale factor of "Skala wydruku", the last page and its dots per view unit.
  int32_t PrintScale = 40;
  int32_t PrintPageWidth = 0, PrintPageHeight = 0;
  double DotsPerKmX = 0, DotsPerKmY = 0;
  // The print dialog on the printer: true when the user chose to print. Tests answer it.
  std::function<bool(QPrinter&)> PrintDialogExec;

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
  QCheckBox* ChBoDrukOb;
  QCheckBox* ChBoPoziomo;
  QCheckBox* ChBoKolor;
  QWidget* TaShWydruk;
  QGroupBox* RaGrSkala;
  std::vector<QRadioButton*> RaGrSkalaItems;
  QPushButton* BuDruk;
  QCheckBox* ChBoSkalowanie;
  QCheckBox* ChBoAreas;
  QCheckBox* ChBoTriangles;
  QCheckBox* ChBoDruty;
  QCheckBox* ChBoAngle;
  QPushButton* Bu1000px;
  QPushButton* Bu1024px;
  QPushButton* BuGeoportal;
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
  // Where the middle of the map is now, in the scenery's plane metres.
  QLineEdit* EdCentreX;
  QLineEdit* EdCentreY;
  // Tab "Punkty": the pointer's readouts, the handle rows and the selection's panels.
  QWidget* TabSheetPunkty;
  QLineEdit* EditWspX;
  QLineEdit* EditWspZ;
  QLineEdit* EditWspY;
  QLineEdit* EdPUWG1992;
  QLineEdit* EdWGS84;
  QGroupBox* RaGrPointSet;
  std::vector<QRadioButton*> RaGrPointSetItems;
  QPushButton* BuPointSet;
  QCheckBox* ChBoDrutAuto;
  QLineEdit* EdSetAngle;
  QPushButton* ButtonCopy;
  QPushButton* ButtonPaste;
  QLabel* ImMini;
  QMenu* mmLinia;
  QAction* PsucieProstych;
  QWidget* Panel1;
  viewer::TerenImage* Image1;
  QScrollBar* ScrollBarV;
  QMenu* mmPliki;
  QAction* mmZapisz;
  QAction* mmWczytajInclude;
  QMenu* mmWarstwa;
  QAction* mmLayers[6];
  QAction* mmGodla;
  QAction* Orto1996;
  QMenu* mmOrto4000;
  std::vector<QAction*> mmMapSets;  // "pl4000px", "pl4k'03" ... "pl4k'21", by their tags
  QAction* mmBuforowanieMap;

  // ---- tab "Druty" and the power faults of the log (Fterenwires.cpp) ----
  void BuildWiresTab();
  // The power list, filled once for a scenery.
  void TaShWiresShow();
  void ChLiBoPowerClick(int row);
  void EdWireUpChange();
  void BuDrutWysClick();
  void BuWireAddClick();
  void Button20Click();
  void BuWireDelClick();
  void Button26Click();
  void BuOverHeadErrClick();
  QWidget* TaShWires;
  QListWidget* ChLiBoPower;
  QLineEdit* EdWireWys1;
  QLineEdit* EdWireWys2;
  QLineEdit* EdWireUp;
  QCheckBox* ChBoWireV;
  QPushButton* BuDrutWys;
  QPushButton* BuDrutPrzyklej;
  QPushButton* BuWireAdd;
  QPushButton* Button20;
  QPushButton* BuWireDel;
  QPushButton* Button26;
  QPushButton* BuOverHeadErr;
  // EdWireUp's text set by the program (its Tag): "Ustaw" stays as it is.
  bool WireUpByProgram = false;
  // BuOverHeadErr's Tag: -1 before the log is read, then where the next marker search starts.
  int32_t OverHeadErrTag = -1;
  // The power list names the sources of this scenery's spans; it empties when the scenery goes.
  std::unique_ptr<SceneryWatch> PowerListWatch;

  // ---- the clean-up before the VSF export, names, file references, chainage (Fterenexport.cpp;
  // the work in Exportprep.h): items of "Operacje" and its improvements, of "Linia", "Do VSF" ----
  void BuildExportMenus();
  void ZerujWektory1Click();
  void ZaokraglijKilometraz1Click();
  void ZaokragleniaVSF1Click();
  void Korygujznakpromienia1Click();
  void Zaokraglijpromienie1Click();
  void Wstawproste1mClick();
  void ParametryLukow1Click();
  void Dodajsrodek1Click();
  void BuDoVSFClick();
  void UnikalNenazwyClick();
  void WymienplikiwgClick();
  void NaliczkilometrazClick();
  void Normalizuj1Click();
  void Co1001Click();
  QAction *ZerujWektory1 = nullptr, *ZaokraglijKilometraz1 = nullptr, *ZaokragleniaVSF1 = nullptr,
          *Korygujznakpromienia1 = nullptr, *Zaokraglijpromienie1 = nullptr, *Wstawproste1m = nullptr,
          *ParametryLukow1 = nullptr, *Dodajsrodek1 = nullptr, *UnikalNenazwy = nullptr, *Wymienplikiwg = nullptr,
          *Naliczkilometraz = nullptr, *Normalizuj1 = nullptr, *Co1001 = nullptr;
  QPushButton* BuDoVSF = nullptr;

  // ---- menu "Sieć": catenary checks and repairs (Fterencatenary.cpp) ----
  void BuildCatenaryMenu();
  // Its two items "Znajdź ..." and "Policz nieprawidłowe wysięgniki", told apart by the sender.
  void NieprawidlowyWysiegnik1Click(QObject* sender);
  void Znajdzsekcje1Click();
  void Odwrocprzeslo1Click();
  void Uporzadkujsekcje1Click();
  void Przylejsekcje1Click();
  void PrzsloBezMocowanClick();
  void KorygujWysokoscLinyNosnejClick();
  void Przeliczizolatory1Click();
  void PrzeslaPolaczClick();
  void PrzeslaSsotujClick();
  void Zerujparametryregulacji1Click();
  QMenu* mmSiec;
  QAction* mmZnajdzWysiegnik;
  QAction* mmPoliczWysiegniki;
  // The map's image as the last redraw left it, for marks painted over it, and its repaint.
  QImage& MapImage();
  void UpdateMapImage();
  // Where the next search for an unordered or unfastened span starts; both share it.
  int32_t WireSearchIndex = 0;
  // Tabs "Sygnały" and "Linie" and the signal items of menu "Linia" (Fterensignals.cpp; the work
  // in Terensignals.h). The list's rows stand for includes of the scenery it was filled from and
  // go when that scenery is cleared.
  void BuildSignalTabs();
  void TaShSignalShow();
  void Button9Click();
  void Button10Click();
  void LiBoSignalDblClick();
  void Button11Click();
  void BuPrzestawClick();
  void SygnalizatoryEvent21Click();
  void BuBlokadaLinClick();
  void Button28Click();
  void BuTrackLongClick();
  void BuTrack15Click();
  void PsucieProstychClick();
  int32_t TrackSearchPosition = 0;
  QWidget* TaShSignal = nullptr;
  QListWidget* LiBoSignal = nullptr;
  QPushButton *Button9 = nullptr, *Button10 = nullptr, *Button11 = nullptr, *BuPrzestaw = nullptr,
              *BuTrackLong = nullptr, *BuTrack15 = nullptr;
  QWidget* TaShLinie = nullptr;
  QPushButton *BuBlokadaLin = nullptr, *Button28 = nullptr;
  QLineEdit* EdBlokadaLin = nullptr;
  QAction *mmBlokadaLin = nullptr, *SygnalizatoryEvent21 = nullptr;
  QMenu* mmPorzadki = nullptr;
  SceneryWatch SignalWatch{[this] { SignalListCleared(); }};
  void SignalListCleared();

  // ---- groups by track properties, batch edits and the transform tool (Fterengroups.cpp; the
  // work in Groupedit.h and Transformareas.h) ----
  // Tab "Grupy": "Wyłącz" and "Dołącz" of "Przesuwane", "<2m", "Kilometraż", "Ustaw prędkość dla
  // grupy"; menu "Grupa": "Dodaj do grupy tory > 500m", "Zaznacz tory redukowalne", "Usuń stukot z
  // zaznaczonych torów", "Podnieś podsypkę na 0.6m"; tab "Izolow.": "Ustaw grupie".
  void BuMovedDelClick();
  void BuMovedAddClick();
  void BuMarkShortClick();
  void Button19Click();
  void BuMarkLongClick();
  void Zaznaczredukowalne1Click();
  void BuVelSetClick();
  void Button12Click();
  void Podniespodsypena06mClick();
  void Button27Click();
  // Tab "Linie": "Podziel dłuższe tory", "Spłaszcz tory (Y=0.2m)"; menu "Operacje": "Zrób profil
  // 2-5-13 w torach".
  void BuDivideClick();
  void BuFlatClick();
  void PoszerzNa13Click();
  // "Transformuj" (tab "Punkty") and "Przelicz obszary" (Button13, tab "Komórki"): the sender
  // tells them apart.
  void BuSptTransClick(QObject* sender);
  QPushButton *BuMovedDel = nullptr, *BuMovedAdd = nullptr, *BuMarkShort = nullptr, *Button19 = nullptr,
              *BuVelSet = nullptr, *Button27 = nullptr, *BuDivide = nullptr, *BuFlat = nullptr,
              *BuSptTrans = nullptr;
  QLineEdit *EdVel = nullptr, *Edit1 = nullptr, *EdDx = nullptr, *EdDy = nullptr, *EdDz = nullptr,
            *EdAngle = nullptr;
  QCheckBox* ChBoTrAll = nullptr;
  QAction *BuMarkLong = nullptr, *Zaznaczredukowalne1 = nullptr, *Button12 = nullptr,
          *Podniespodsypena06m = nullptr, *PoszerzNa13 = nullptr;
  // ---- cell map, per-cell save, cell codes and naming ranges (Fterencells.cpp) ----
  // "Przydziały komórek" loads the cell map when needed; "Pobierz plik z przypisaniem komórek"
  // fetches the system's package; "Zapis grupy torów" (hidden) writes the group into the cell's
  // folder; the three "Operacje" items put cell codes and range prefixes into names.
  void ChBoCellClick();
  void Button7Click();
  void BuCellSaveClick();
  void KodKomorki1Click();
  void WczytajZasiegiNazw1Click();
  void PoprawNazwy1Click();
  int FindNamingRange(double x, double z) const;
  QLineEdit* MaEdCellId = nullptr;
  QPushButton* BuCellSave = nullptr;
  QPushButton* Button7 = nullptr;
  QAction* KodKomorki1 = nullptr;
  QAction* WczytajZasiegiNazw1 = nullptr;
  QAction* PoprawNazwy1 = nullptr;
  // The ranges were converted with the origin of the scenery they were read for; they go with it.
  SceneryWatch RangeWatch{[this] { View.NamingRanges.clear(); }};
  // ---- terrain triangle tools and the CityGML conversion (Fterentri.cpp; work in Terentools.h
  // and gis/Citygmltext.h) ----
  void BuildTrianglesTab();
  void Button8Click();
  void BuYSetClick();
  void BuGradientClick();
  void ButtonSkalujClick();
  void Button21Click();
  void BuUklepTriClick();
  void Button5Click();
  void Button18Click();
  void BuObetnij12Click();
  void BuObetnij34Click();
  void Podzielnadwa1Click();
  // Both conversion items, told apart by the sender (foundations for KonwertujFundamentyCityGML).
  void KonwertujFundamentyCityGMLClick(QObject* sender);
  // The per-building marks: the three items of "Konfiguracja wybranej błyły" and BuCityGMLblisko.
  void Importujnormalnie1Click(QObject* sender);
  void GodlaArkuszymapdlaCityGML1Click();
  QWidget* TaShTrojkaty = nullptr;
  QPushButton *Button8 = nullptr, *BuYSet = nullptr, *BuGradient = nullptr, *ButtonSkaluj = nullptr,
              *Button21 = nullptr, *BuUklepTri = nullptr, *Button5 = nullptr, *BuCityGMLblisko = nullptr;
  QLineEdit *EdWys = nullptr, *EdWysMin = nullptr, *EdWysMax = nullptr;
  QAction *Oznaczodwrocone1 = nullptr, *mmtObetnij12 = nullptr, *mmtObetnij34 = nullptr, *Podzielnadwa1 = nullptr;
  QMenu* mmCityGML = nullptr;
  QAction *KonwertujBrylyCityGML1 = nullptr, *KonwertujFundamentyCityGML = nullptr, *WczytajZero1 = nullptr,
          *RozdzielNaOsobneBryly1 = nullptr, *CityGmlBliskoIgnoruj = nullptr, *CityGmlMinusIgnoruj = nullptr,
          *ZapiszJakoOBJ = nullptr, *Importujnormalnie1 = nullptr, *pomiprzyimportowaniu1 = nullptr,
          *zapiszwosobnympliku1 = nullptr;
  // Chooses the CityGML file, starting from `start` (Windows-1250); a test puts its own in place of
  // the dialog. Empty: cancelled.
  std::function<std::string(const std::string& start)> OpenDialogGML;
  // The rings' work arrays, kept with their grown capacity for later conversions.
  std::unique_ptr<gis::RingWork> CityGmlWork;

  // The language code of the captions shown ("pl" as built).
  std::string LanguageCode = "pl";

  // The mesh tools and the triangle exports (Fterenmesh.cpp).
  void BuildMeshTools();
  void Przeliczwektorynormalnezkantami1Click();
  void MapujDalmo11Click();
  void TrojkatPrzeliczClick();
  void Zaokrglijwsprzdnedo1mm1Click();
  void Zaokrglijwsprzdnedo1mm2Click();
  void Normalizujwektorynormalne1Click();
  void Button17Click();
  void BuTriSortClick();
  // The selected triangle node's wall vertices sorted (Meshtools.h); false without one.
  bool SortTextureVertices();
  void Sortujwierzchokizteksturzaznaczonego1Click();
  void UsunzTeksturaClick();
  void Zmieznakwsprzdnejpionowej1Click();
  void ZapiszOBJ1Click();
  void EksportujPoziomeClick();
  // The exports' save dialog: the proposed name in, the chosen file out ("" when cancelled).
  std::function<std::string(const std::string&)> SaveDialogOBJ;
  QAction *Przeliczwektorynormalnezkantami1 = nullptr, *MapujDalmo11 = nullptr, *TrojkatPrzelicz = nullptr,
          *Zaokrglijwsprzdnedo1mm1 = nullptr, *Zaokrglijwsprzdnedo1mm2 = nullptr,
          *Normalizujwektorynormalne1 = nullptr, *Sortujwierzchokizteksturzaznaczonego1 = nullptr,
          *UsunzTekstura = nullptr, *Zmieznakwsprzdnejpionowej1 = nullptr, *ZapiszOBJ1 = nullptr,
          *EksportujPoziome = nullptr;
  // "Przelicz wys. do profilu" on the triangles tab. The triangles' tools call it Button12, a name
  // the group tools' "Usuń stukot z zaznaczonych torów" already has in this window.
  QPushButton *Button12Tri = nullptr, *Button17 = nullptr, *BuTriSort = nullptr;

  // The hidden clone synchronisation buttons "Synchr." and "Syn. OI" on tab "Komórki"
  // (Fterenpresets.cpp).
  void BuildPresets();
  void Button14Click();
  void Button15Click();
  QPushButton *Button14 = nullptr, *Button15 = nullptr;
  // The presets of particular sceneries (Presets.h): the area presets in "Poprawki konkretnych
  // scenerii" (and a button that first centres the view), the cut presets on tab "Komórki", and
  // "Przelicz auto." beside "Przelicz obszary". The index is the preset's in the shipped table.
  void AreaPresetClick(int index);
  void AreaPresetViewClick(int index);
  void CutPresetClick(int index);
  // "Pokaż obsz." and "Przelicz auto.": a redraw.
  void ChBoTransfClick();
  // Puts "Przelicz auto." beside "Przelicz obszary" once the group tools placed that button.
  void PlacePresetControls();
  QMenu* mmPoprawki = nullptr;
  std::vector<QAction*> AreaPresetItems;
  std::vector<QPushButton*> AreaPresetViewButtons, CutPresetButtons;
  QCheckBox* ChBoObszaryPrzelicz = nullptr;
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
  // The plane coordinates of the view centre, shown under "Środek widoku".
  void ShowCentre();
  // Moves the view centre by whole pan steps (east, south: -1, 0 or 1) and redraws.
  void Pan(int east, int south);
  // The family switch the three family handlers share.
  void SwitchFamily(const viewer::ZoomFamily& family);
  // The view as the tile rules read it, for the image as it is now.
  viewer::TileView TilesOfView() const;
  // The index of the checked item of "Skala wydruku", -1 when none is.
  int PrintScaleIndex() const;
  // The tab "Punkty" and the menu "Linia".
  void BuildPointsTab();
  // The row of "Uchwyt toru" (0..7), -1 when none is checked.
  int PointSetRow() const;
  // A click's armed action (m, the mode just taken) and the pick that follows it.
  void ArmedClick(int32_t mode, int x, int y);
  void PickClick(int x, int y);
  // Tells the user why an armed edit stored nothing.
  void Refused(const std::string& why);
  // The tabs "Izolow." and "Grupy", "M:=P" and "P:=M", the menus "Operacje" and "Grupa", the key
  // preview, the wheel and the scroll bar (Fterenisol.cpp).
  void BuildIsolTab();
  bool IsolListFilling = false;
  // The switch tools' menu items (Fterenswitch.cpp).
  void BuildSwitchMenus();
  // Tab "Komórki" and "Usuń" on tab "Linie" (Fterenheights.cpp).
  void BuildHeightsTab();
  // The repairs' tab and controls (Fterenrepair.cpp).
  void BuildRepairTab();
  void ShortenClick(int end);
  // The group tools' controls on "Grupy", "Izolow.", "Linie", "Punkty", "Komórki" and in the
  // menus "Grupa" and "Operacje" (Fterengroups.cpp).
  void BuildGroupsTab();
  // The cell tools on tab "Komórki" and in "Operacje" (Fterencells.cpp).
  void BuildCellsTools();
  // The triangle node selected on the triangles layer, or null.
  SymTriangles* SelectedTriangles() const;
  void ExportTriangles(bool foundations);
};

// The one viewer window; null until the launcher first opens it.
extern TFTeren* FTeren;
// Creates the window on first use.
TFTeren* TerenWindow();

// The menu of the window's bar, or the submenu of `menu`, whose action is named `name`; made with
// the caption (Windows-1250) when no tool made it yet, so the tools that share a menu find one.
QMenu* SharedMenu(QMenuBar* bar, const char* name, std::string_view caption);
QMenu* SharedMenu(QMenu* menu, const char* name, std::string_view caption);
