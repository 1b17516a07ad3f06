#pragma once
// The launcher window: opened when the program runs in a simulator folder. The tabs' own work
// lives in their units; this window sets them up from the settings, makes the one-time repairs,
// runs the background jobs through the progress window and saves what the user changed.
#include <QMainWindow>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "scenery/Tritoolrequest.h"
#include "shell/Progress.h"

class SymBuffer;
class SymItem;
class SymScenery;
class SymTrainSet;
class TFStart;
class QMenu;
class QAction;
class QScrollArea;
class QTreeWidgetItem;
class QCheckBox;
class QBoxLayout;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QWidget;
class QColor;
class QSlider;
class QGridLayout;
class SymSky;
class SymAtmo;
namespace launcher {
class StructureTree;
struct ChangedFile;
}  // namespace launcher
class SymLight;
struct WeatherList;

class TFMain : public QMainWindow, public JobHost {
  Q_OBJECT
 public:
  explicit TFMain(QWidget* parent = nullptr);
  ~TFMain() override;

  // Handlers, named after their controls and events.
  void FormShow();
  void FormActivate();
  // The scenery list read again (an export or an installation changed the folder), the chosen
  // scenery chosen again by name and shown anew.
  void RefreshSceneryList();
  void FormClose();
  void SaveCatalogueDirs();
  void ButtonQuitClick();
  void BuEditorClick();
  void BuFServerClick();
  void BuMultiClick();
  // "Podgląd terenu (edytor SCM)" on the debugger page: the map window of the loaded scenery.
  void Button3Click();
  void CoBoColorsChange();
  void ApplyColours();
  // The scenery list: the pattern buttons (tag 0 "SCN", 1 "SCM", 2 "INC", 3 "CTR"), the refill,
  // one row, and the choice of a row, which loads its scenery.
  // False when the loaded scenery stays (its unsaved work was not let go).
  bool ButtonFTClick(int tag);
  void FillSceneryList();
  void AddSceneryEntry(const std::string& name, QListWidget* list);
  // Adds the rows a higher user mode shows to the list in their places, the chosen scenery kept.
  void AddSceneryRowsOfMode();
  void ListBoxScClick();
  void EnableSceneryButtons(bool keepTimetable, bool enable);
  void ShowResourcePicture(int number);
  void BuFileClick(QPushButton* button);
  // "Informacje i pomoc": hides itself and opens the root's "readme.html".
  void BuHelpClick();
  // User mode: the selector's handler (writes [VARNOLET] "usermode", shows and hides by it).
  void ComboBoxTrybChange();
  // Language: the selector's handler and "Zapis pliku językowego".
  void CoBoLangChange();
  void Button12Click();
  // Whether "download\lang-<code>.ini" gives every caption the window and its lists show and
  // every message text.
  bool LanguageCoversLauncher(const std::string& code);
  // The list controls whose items the language files carry (each under its own section).
  std::vector<QWidget*> LanguageLists() const;
  // The text of a message key of LiBoFMain in the shown language.
  std::string MessageText(const std::string& key) const;
  // Shows, hides and enables tabs and commands by the user mode and whether a scenery is loaded.
  void ApplyUserMode(bool loaded);
  // 0 no cab, 1 a cab, 2 a cab with an interior (from the vehicle library).
  int CabKindOf(const std::string& name) const;

  // Train sets: the start list, the two list views and their menus, the choice of a set, the
  // vehicle commands and the store of sets in VARNOLET.INI.
  std::string DrivableVehicles(SymTrainSet* set, int mode);
  void FillTrainSetItem(QTreeWidgetItem* row, SymTrainSet* set, bool markChanged);
  void FillTrainSetList(QTreeWidget* list);
  void ShowTrainSets(bool sceneryPage, bool force);
  void FillTrainSetStoreMenu();
  void StoreTrainSet(SymTrainSet* set, const std::string& description);
  void ResetTrainSetChoice(int code);
  void ForceTempFile(bool on);
  void ListBoxSkClick();
  void TimeTableShow();
  void TimeTableHide();
  void TabShWczytaShow();
  void TabShTrainsEnter();
  void TabShSkScnShow();
  void BuTrainSetClick(int tag);
  void BuTexRndClick();
  void MenuSkClick(QObject* item);
  void MenuSkAClick();
  void MenuSkMaAddClick();
  void MenuSkMaDelClick();
  void MenuSkEdCopyClick(int tag);
  void PopupMenuSkEdPopup();
  // "Zapisz plik czasu" of the train-set tab (`BuTimeSave`, time from `MaEdTime`) and of the
  // weather group (`BuTimeSave2`, time from `MaEdTime2`).
  void BuTimeSaveClick(QObject* sender);
  void ChBoMiniClick();
  void BuCorrectBMPClick();
  // Selects the row of a set again after a command refilled the list, and shows the set with
  // the message of `noteKey` on top of its mission text.
  void ChooseTrainSetAgain(SymTrainSet* set, const std::string& noteKey);
  // The set of a start-list row; null without one.
  SymTrainSet* ChosenTrainSet() const;
  // Replaces the vehicles of a scenery, or matches its skins with the library at random; the
  // scenery model offers these through the hooks (null: the command changes nothing yet).
  static std::function<void(SymScenery&)> ReplaceVehiclesHook;
  static std::function<void(SymScenery&)> MatchVehiclesHook;
  // Shows the replacement dialog modally (tests answer it).
  static std::function<void(class TFReplace&)> ShowReplaceDialog;

  // The start: "Uruchom symulator".
  void ButtonStartClick();
  // The clipboard's text as Windows-1250 bytes (tests replace the system's clipboard).
  static std::function<std::string()> ReadClipboard;
  static std::function<void(const std::string&)> WriteClipboard;
  TFStart* FStart = nullptr;
  SymTrainSet* EditedTrainSet = nullptr;

  // Background jobs (see TFProgress).
  void RunJob() override;
  void ReadJobProgress(int32_t counters[8]) override;
  int32_t JobCode = -1;
  // Resets the counters and runs a job through the progress window (directly without one); what
  // the job had to say is shown afterwards.
  void StartJob(int32_t code);
  std::string JobNote;  // written by the job, shown by StartJob

  // A second scenery object over "scenery\" for the tools that need one beside the chosen scenery.
  SymScenery* HelperScenery = nullptr;

  std::string LanguageCode = "pl";
  bool ControlsUpdating = true;
  bool LoginChanged = false;
  bool SceneryLoaded = false;
  std::string ListFolder;
  std::string ListPattern = "*.scn";
  bool SceneryMode = true;
  // The scenery objects of the list's rows, chained from the first; the chain owns them.
  SymScenery* SceneryChain = nullptr;
  SymScenery* SceneryChainTail = nullptr;
  SymScenery* ListedScenery = nullptr;
  // The loaded scenery is one fact: ListedScenery, the object of the row last chosen. The start,
  // its temporary file, the title, the editor's store and the exports take it from here, never
  // from the list's current row, which a click answered "Anuluj" or the keyboard may have moved.
  SymScenery* LoadedScenery() const { return ListedScenery; }
  // The list's row that carries the loaded scenery's object (-1 when none is loaded), whatever
  // a command did to the list's Tag (which only says whether a click on a row loads it anew).
  int LoadedSceneryRow() const;
  // The loaded scenery's name as its row shows it (its file below "scenery\" without ".scn"; ""
  // when none is loaded): the scenery argument of the start and the name of its temporary file.
  std::string LoadedSceneryName() const;
  // The list drawn from the loaded scenery again: its row current and selected, or no row
  // selected while none is loaded. Every question that keeps the scenery ends here.
  void ShowLoadedSceneryRow();
  // After the user's key or mouse button on the scenery list: a row made current without a click
  // (an arrow key, Home, End, a typed letter, a press dragged to another row) is chosen as a
  // click chooses it, so the row the list shows is always the loaded one or being asked about.
  void ListBoxScMoved();
  std::string SceneryDataFolder;
  // Scenery tools enabled by EnableSceneryButtons ("Połącz tory" apart) and the timetable memo;
  // their tabs register them.
  std::vector<QWidget*> SceneryToolButtons;
  QWidget* ConnectTracksButton = nullptr;
  QWidget* TimetableMemo = nullptr;
  // Called after a chosen scenery has loaded and shown (train sets, time files, executable).
  std::function<void()> AfterSceneryLoaded;
  // Message texts as "key=text" rows, translated with the window.
  std::vector<std::string> LiBoFMain;
  // "<window>.<control>" entries whose captions the language file never gets.
  std::vector<std::string> LiBoLangSkip;

  // Job state: written by the job on the worker thread, read by the progress window.
  std::atomic<int32_t> NodesAdded{0};
  std::atomic<uint8_t> TreeBuilt{0};
  std::atomic<int32_t> JoinOuter{0};
  std::atomic<int32_t> JoinInner{0};
  // "Połącz tory" on the debugger page: the button reads the tolerance and the cant check on the
  // GUI thread, and job 4 joins the loaded scenery's tracks with them (ConnectAllTracks).
  void BuSPT1Click();
  // Before a command that works better on joined tracks (the map's track tools, the VSF
  // exports): unless the chosen scenery's tracks were joined or the user was asked already, asks
  // whether to join them now (`why` says what for) and joins on yes. Answers whether they are.
  bool OfferTrackJoin(std::string_view why);
  bool TracksJoined = false;  // "Połącz tory" ran since the scenery was chosen
  bool JoinOffered = false;   // OfferTrackJoin asked since the scenery was chosen
  // The join itself with a tolerance in metres, for the button and the viewer's repair tab (through
  // Faces().joinTracks); the cant check is this page's.
  void JoinTracks(double tolerance);
  // Sets the launcher's entries of Faces() (joinTracks, the login, packInfo, ...).
  void RegisterFace();
  void ConnectAllTracks();
  // Entering the debugger page: "Połącz tory" is enabled exactly when a scenery is loaded.
  void TabShDebugEnter();
  double JoinTolerance = 0.0015;
  bool JoinCheckCant = true;
  QLineEdit* EdiDebugTol = nullptr;
  QCheckBox* ChBoRollBad = nullptr;
  QPushButton* BuSPT1 = nullptr;
  // The debugger page's track repairs and signal bindings, on its page "Tory" (Fmaintracks.cpp;
  // the work in Tracktools.h). `SceneryFolder` is "scenery\" + the chosen scenery's short name, where its
  // "SEMAFORY.TXT" lives.
  void SetupTrackTools();
  QWidget* TabShTory = nullptr;
  void EdiDebugTolChange();
  void Button4Click();
  void BuSPT4Click();
  // "Generuj plik nullstop" grey, saying why: it waits for a join, or (`used`) was used since the last one.
  void GreyNullstopButton(bool used);
  void BuSPT5Click();
  void BuSaveClick();
  void BuItemsSortClick();
  void Button22Click();
  void Button29Click();
  void BuSzablony34mClick();
  void BuSignalSearchClick();
  void BuSignalSaveClick();
  void BuSignalLoadClick();
  std::string SceneryFolder;
  bool TriangleLayerChosen = false;
  // Tab "TD2" (Fmaintd2.cpp; the work in scenery/Td2export.h): the station export, the signal
  // conversion table "incnatd2.txt" (the program's own in resources/) and the template fitting.
  void SetupTd2Tab();
  void BuExportTD2Click();
  void BuSemaforyTD2Click();
  void BuPoprawTD2Click();
  static std::string Td2BuiltInTable();
  QLineEdit* EdFirstTD2 = nullptr;
  QCheckBox *ChBoAffectTerrain = nullptr, *ChBoTd2Sygn = nullptr;
  QPushButton *BuExportTD2 = nullptr, *BuSemaforyTD2 = nullptr, *BuPoprawTD2 = nullptr;
  // Its group "Narzędzia": the tracks as exchange files in the root, and the dump of "linia.dat".
  void BuExportXMLClick();
  void BuExportUtrClick();
  void BuExportSptClick();
  void BuLiniaClick();
  // Writes a file of the root in one replace; false (and the user told) when it cannot.
  bool WriteRootFile(const std::string& name, std::string_view text);
  // The result line of a command (what changed, how many, which files), in the status bar. A
  // title that showed a result before gives way to the window's own title.
  void ShowResult(const std::string& line);
  std::string ResultLine() const;
  // A result shown in the title as well (`line`, "" for `title`), until the next command's result
  // or until the scenery goes.
  void ShowResultTitle(const std::string& title, const std::string& line = {});
  // The result line and a result's title belong to the loaded scenery: they go when it goes.
  std::unique_ptr<class SceneryWatch> ResultWatch;
  QString OwnTitle;  // the title while no result is shown in it
  bool ResultInTitle = false;
  void ForgetSceneryResult();
  QPushButton *BuExportXML = nullptr, *BuExportUtr = nullptr, *BuExportSpt = nullptr, *BuLinia = nullptr;
  QPushButton *Button4 = nullptr, *BuSPT4 = nullptr, *BuSPT5 = nullptr, *BuSave = nullptr, *BuItemsSort = nullptr,
              *Button22 = nullptr, *Button29 = nullptr, *BuSzablony34m = nullptr, *BuSignalSearch = nullptr,
              *BuSignalSave = nullptr, *BuSignalLoad = nullptr;
  // "Eksport scenerii do VSF v.3" (Fmainimport.cpp): the hook imports the prepared scenery into a
  // new store and answers what the user must be told, and the store's file name ("" when none
  // was saved). The store written for the scenery in the list is what "Edytor scenerii" opens.
  void AddImportButton(QBoxLayout* layout);
  void BuBinSave3Click();
  static std::function<std::string(SymScenery&, std::string&)> ImportStoreHook;
  QPushButton* BuBinSave3 = nullptr;
  std::string ExportedStore;
  // The scenery ExportedStore was written from: when it goes (another chosen, the list refilled,
  // the same loaded anew) the store goes with it, and the editor opens as with no scenery.
  std::unique_ptr<class SceneryWatch> ExportWatch;
  // Scenery manifests and the differential 7-Zip package on the debugger page (Fmainmanifest.cpp).
  // `OpenDialogPack` asks for the base archive ("" when cancelled), 7-Zip archives shown first.
  void AddManifestButtons(QBoxLayout* layout);
  void BuManifestIniClick();
  void BuManifestCsvClick();
  void BuManifest7zClick();
  std::function<std::string()> OpenDialogPack;
  QPushButton* BuManifestIni = nullptr;
  QPushButton* BuManifestCsv = nullptr;
  QPushButton* BuManifest7z = nullptr;
  // Grouped import v.2 with its traffic-control variant, and triangles turned into wall, road and
  // outline stores on "Pliki wg typu" (Fmainimport.cpp). The hooks answer what the user must be
  // told ("" when all went well); the v.2 hook also whether the store was saved.
  void BuBinSave2Click(QObject* Sender);
  void BuWallVSFClick();
  void BuWallVSFv2Click();
  void BuRoadVSFClick();
  void ButtonA1Click();
  void TriangleStore(int what);
  static std::function<std::string(SymScenery&, bool trafficControl, int layer, bool& saved)> ImportV2Hook;
  static std::function<std::string(SymScenery&, int what)> TriangleStoreHook;
  QPushButton* BuBinSave2 = nullptr;
  QPushButton* BuBinMulti = nullptr;
  QComboBox* CoBoTriTo = nullptr;
  QPushButton* BuWallVSF = nullptr;
  QPushButton* BuWallVSFv2 = nullptr;
  QPushButton* BuRoadVSF = nullptr;
  QPushButton* ButtonA1 = nullptr;

  // The debugger page's other tools (Fmaindebug.cpp): the line-block generator on the page
  // "Blokady", the timetable editor and the entry form of a named entry of the loaded scenery.
  void SetupDebuggerTools(class QVBoxLayout* debugLayout);
  void BuBloLinGenerujClick();
  void EdBloLinToryChange();
  void Button27Click() {}
  void Button32Click();
  // "Generator skryptów sterujących": the traffic-control generator over the loaded scenery.
  void Button26Click();
  // The entry form of the named entry; from the page "Struktura" (`selectedNode`), of the entry
  // of the tree's selected node.
  void BuEditItemClick(bool selectedNode = false);
  // The entry of the loaded scenery with the name (a track first, then any named entry); null
  // when none has it.
  class SymItem* FindNamedEntry(const std::string& name) const;
  QTabWidget* PageControl3 = nullptr;
  QWidget* TabShNarzedzia = nullptr;
  QWidget* TabShBlokady = nullptr;
  QLineEdit* EdBloLinOd = nullptr;
  QLineEdit* EdBloLinDo = nullptr;
  QLineEdit* EdBloLinTory = nullptr;
  QCheckBox* ChBoBloLinKoment = nullptr;
  QCheckBox* ChBoBloLinSBL = nullptr;
  QCheckBox* ChBoSpacje = nullptr;
  QCheckBox* ChBoBloLinKierunek = nullptr;
  QPlainTextEdit* MeBloLinText = nullptr;
  QPushButton* BuBloLinGeneruj = nullptr;
  QPushButton* Button27 = nullptr;
  QPushButton* Button32 = nullptr;
  QPushButton* Button26 = nullptr;
  QLineEdit* EdEntryName = nullptr;
  QPushButton* BuEditItem = nullptr;

  // The simulator's log tools on "Pliki wg typu", files dropped on the window, and the debugger
  // page's scenery chores: pole exchange, cell codes, clone files, posts and the recalculation
  // page (Fmainchores.cpp). Settings in [VARNOLET]: "klonyfolder" (where "klony.scm" goes),
  // "klonya" and "klonyb" (the files of the track sorting), "slupkim" (the posts' mirror number).
  void BuildLogTools();
  void SetupChoresPages();
  void BuFixWAVClick();
  void BuListFileClick();
  void DropFiles(const std::vector<std::string>& paths);
  // A dropped archive: its entries shown and confirmed, then unpacked into the root.
  void OpenArchive(const std::string& path);
  // Drag and drop on the window: true when the event was one.
  bool DropEvent(QEvent* event);
  void BuTraExchangeClick();
  void RaGrCellFileClick(int item);
  void EdCellCodeChange();
  void EdCellNameChange();
  void EdCellHexChange();
  void BuKlonyOdczytClick();
  void Button28Click();
  void Button15Click();
  void Button16Click();
  void Button17Click();
  void Button30Click();
  void Button25Click();
  // The clone lines' file names ("scenery\" + the value after "=").
  std::vector<std::string> CloneFileNames() const;
  // One guard for the cell fields and the radio group: while one handler runs the others return.
  bool CellFieldsBusy = false;
  class QGroupBox* GroupBoxErrors = nullptr;
  QPushButton *BuFixWAV = nullptr, *BuListFile = nullptr;
  QWidget *TabShSlupy = nullptr, *TabShKomorki = nullptr, *TabShKlony = nullptr, *TabShPrzeliczenie = nullptr;
  QPlainTextEdit* MeTra = nullptr;
  QCheckBox* ChBoTraArea = nullptr;
  QPushButton *BuTraExchange = nullptr, *Button30 = nullptr;
  class QGroupBox* RaGrCellFile = nullptr;
  class QRadioButton* RaGrCellFileItem[2] = {};
  QLineEdit *EdCellCode = nullptr, *EdCellName = nullptr, *EdCellHex = nullptr;
  QListWidget* ListBoxKlony = nullptr;
  QPushButton *BuKlonyOdczyt = nullptr, *Button28 = nullptr, *Button15 = nullptr, *Button16 = nullptr,
              *Button17 = nullptr, *Button25 = nullptr;
  QLineEdit* EdSource = nullptr;

  QTabWidget* PageControl1;
  QWidget* TabShWczyta;
  QWidget* TabShTrains;
  QWidget* TabShStru;
  QWidget* TabShDebugger;
  QPushButton* Button3;
  QWidget* TabShLFil;
  QWidget* TabShTD2;
  QWidget* TabShDyn;
  QWidget* TabShDD;
  QWidget* TabShModels;
  // The model page "Modele" (Fmainmodels.cpp); files opened by their kind (also when dropped,
  // Fmainchores.cpp): archives into the root, pictures in the preview, ".T3D" models on that
  // page, ".V_I" scripts in the installer.
  class ModelPage* Models = nullptr;
  void LoadModel(const std::string& fileName);
  void OpenFile(const std::string& fileName);
  QWidget* TabShPacks;
  // The tab "Paczki" (Fmainpacks.cpp): the package folders, the archives of the chosen one, their
  // listing by 7-Zip turned into "download\pack.txt", and its sending to the web service.
  void BuildPacksTab();
  void BuCatAddClick();
  void BuCatDelClick();
  void MeCatExit();
  void LiBoCatClick();
  void LiBoPackClick();
  void Button9Click();
  void Button10Click();
  void BuPackSendClick();
  void BuPaczkiPomocClick();
  void TabShPacksEnter();
  // Description view (true: wrapped rich text, sending off) or listing view (plain lines).
  void SetFilesView(bool description);
  void AddPackLine(const std::string& path, int64_t size, std::optional<uint32_t> crc, const std::string& modified);
  // The web service's answer to "packinfo" replaces the memo's text.
  void AddFilesText(const std::string& text);
  // The file chooser of "Dodaj" (any file in another simulator's folder); tests replace it.
  std::function<std::string()> OpenDialogCat;
  class QGroupBox* GroupBoxPacks = nullptr;
  QListWidget* LiBoPack = nullptr;
  class QTextEdit* MeFiles = nullptr;
  QPushButton *BuCatAdd = nullptr, *BuCatDel = nullptr, *Button9 = nullptr, *Button10 = nullptr,
              *BuPackSend = nullptr, *BuPaczkiPomoc = nullptr;
  QCheckBox* ChBoDate = nullptr;
  // Owned stock: the tab "Tabor posiadany" with its sub-tabs (Fmaintabor.cpp), the description
  // lists of vehicle folders on those sub-tabs (Fmaintextures.cpp) and the vehicle data tab
  // "Dynamic.dat" (Fmaindd.cpp).
  void BuildStockTabs();
  void BuildTextureTabs();
  void BuildVehicleDataTab();
  void TabShDynShow();
  // Refills the owned-stock list from the library index; a full scan runs first when the sender
  // is the button itself.
  void ButtonTaborClick(QObject* sender);
  void ListViewColumnClick(class QTreeWidget* view, int column);
  // Sorts a list view by its sort state (its "Tag": 0 stored order, k column k, -k descending).
  void ListViewCompare(class QTreeWidget* view);
  void ListViewTaborSelectItem(class QTreeWidget* view);
  void TabShChkShow();
  void TabCoChkChange();
  std::string CurrentVehicleFolder;
  std::string CurrentVehicleModel;
  class SymChkFile* ShownPhysicsFile = nullptr;  // owned by HelperScenery
  QPushButton* ButtonTabor = nullptr;
  QCheckBox *ChBoDumb = nullptr, *ChBoWrak = nullptr;
  class QTreeWidget* ListViewTabor = nullptr;
  QLabel* ImageTabor = nullptr;
  QTabWidget* PaCoTabor = nullptr;
  QWidget *TabShChk = nullptr, *TabShMmd = nullptr, *TabShTex = nullptr, *TabShConn = nullptr,
          *TabShTools = nullptr, *TabShTxt = nullptr;
  class QTabBar* TabCoChk = nullptr;
  class QTableWidget* StGridChk = nullptr;
  QPushButton *BuZNTK = nullptr, *BuPopraw = nullptr;
  void BuTexCheckClick();
  void MeTexturesChange();
  void BuTexSaveClick();
  void TabSheTexShow();
  void LiBoTexClick();
  void BuTexShowClick();
  void BuTexCRCClick();
  void TabShToolsShow();
  void BuTexPutClick();
  void BuTexGetClick();
  // Merges downloaded description lines into a folder's list, shows it and saves it.
  // A reply to the descriptions asked for `folder`: merged into its list and saved there; shown only
  // while that folder is the one shown.
  void MergeTextureDescriptions(const std::string& folder, std::vector<std::string>& list,
                                const std::vector<std::string>& downloaded);
  void Button6Click();
  void BuTexSpakujClick();
  // The 7-Zip run of the packing buttons (tests replace it): the program, its arguments and the
  // folder to run in (a held one, perhaps with a folder handed to 7-Zip); the run's error text, or
  // "" when it succeeded.
  static std::function<std::string(const std::string&, const std::vector<std::string>&, const plat::WorkFolder&)>
      RunPacker;
  QPlainTextEdit* MeTextures = nullptr;
  QLineEdit* EdTexMin = nullptr;
  QPushButton *BuTexCheck = nullptr, *BuTexSave = nullptr, *BuTexShow = nullptr, *BuTexCRC = nullptr;
  QListWidget* LiBoTex = nullptr;
  QLabel* PaTexName = nullptr;
  QPlainTextEdit* MeTexRem = nullptr;
  QCheckBox* ChBoModel[11] = {};
  QLineEdit* EdModel[11] = {};
  QCheckBox *ChBoTexOver = nullptr, *ChBoTexAll = nullptr;
  QPushButton *BuTexGet = nullptr, *BuTexPut = nullptr, *Button6 = nullptr, *BuTexSpakuj = nullptr;
  void TabShDDShow();
  void ListViewDDClick();
  void EdDD1Change();
  void BuDDAddClick();
  void BuDDSavClick();
  void BuDDDelClick();
  void BuDdUpClick();
  void BuDdDownClick();
  void BuDD1Click();
  void BuDdUpperClick();
  void BuDDOKClick();
  void UpdateDDButtons();
  // The lines of "dynamic\pkp\dynamic.dat", made by the first show when the file exists.
  std::unique_ptr<std::vector<std::string>> VehicleDataList;
  int VehicleDataCount = 0;
  bool VehicleDataRead = false;  // the file was read into VehicleDataList
  // The rows of the vehicle data list as code and kind text (the cab kinds without a library).
  std::vector<std::pair<std::string, std::string>> VehicleDataRows() const;
  class QTreeWidget* ListViewDD = nullptr;
  QLabel *LaDDCount = nullptr, *ImDynamic = nullptr;
  QPushButton *BuDD1 = nullptr, *BuDDOK = nullptr, *BuDDAdd = nullptr, *BuDDDel = nullptr, *BuDDSav = nullptr,
              *BuDdUp = nullptr, *BuDdDown = nullptr, *BuDdUpper = nullptr;
  QLineEdit *EdDD1 = nullptr, *EdDD2 = nullptr;
  QComboBox* ComboBoxDD = nullptr;
  // The owned-stock and vehicle data lists whose texts the language files carry.
  std::vector<QWidget*> StockLanguageLists() const;
  // The add-ons tab "Dodatki" and the packages tab's script generator button (Fmainaddons.cpp).
  QWidget* TabShAdd = nullptr;
  QPushButton* BuScript = nullptr;
  class AddonsTab* Addons = nullptr;
  void BuildAddonsTab();
  void BuScriptClick();
  QWidget* TabShSet;
  // The settings tab's simulator settings, executables and weathers, and the smaller commands
  // (Fmainsettings.cpp).
  void BuildSettingsForm(class QGridLayout* setLayout);
  void ShowSettingsForm();
  int FillExeList(QWidget* target, bool listBoxFormat);
  void CBoxWybierzExeChange();
  void ListBoxEXEClick();
  void ChBoClick(QCheckBox* box);
  void ChBoGlobalsClick();
  void ChBoHideClick();
  void ChLiBoLogClickCheck();
  void CoBoFeedbackChange();
  void TrBaMultiasamplingChange();
  void LoadSettingsToControls(const std::string& section);
  void LoadCheckBox(const std::string& section, QCheckBox* box, bool perExe);
  void FillResolutions();
  void ListBoxResClick();
  void ComboBoxExtChange();
  void ComboBoxFizChange();
  void ChBoExeScnClick();
  void SelectSceneryExe();
  std::string ChosenExecutable() const;
  bool PerExeMode() const;
  void LoadWeatherList();
  void FillSkyList();
  void SkyThumbnail(int row, bool rebuild);
  void ShowWeather(class SymBuffer* snippet, const std::string& name);
  void ShowSky(class SymSky* sky);
  void LiBoMeteoClick();
  void CoBoSetMeteoChange();
  void CoBoSkyChange();
  // A whole number typed into a weather field goes into its statement; other text leaves the
  // statement's value, which leaving the field puts back with a word why.
  void EdMeteoChange(QLineEdit* edit);
  void EdMeteoExit(QLineEdit* edit);
  // The value of the shown statement that a weather field edits (null when none is shown).
  double* MeteoValueOf(QLineEdit* edit) const;
  // The number a weather field's text gives (empty: 300 for y, else 0); none for other text.
  std::optional<long long> MeteoFieldValue(QLineEdit* edit) const;
  void PaColorClick(QPushButton* panel);
  void EditMeteoNameChange();
  void ProposeMeteoName();
  void BuMeteoSaveClick();
  void BuMeteoDelClick();
  void BuMeteoGetClick();
  void BuSkyPreClick();
  void TabShSetShow();
  class SymBuffer* StartWeather(int& flags);
  void BuRaportClick();
  std::string FillTimeList(bool on);
  void BuTimeMergeClick();
  void MenuSkEClick();
  void TabShLicTorvidaShow();
  // The random choice of the start (weather "ustaw losowo", logo): a number below n.
  static std::function<int(int)> StartRandom;
  // The colour dialog of the weather panels (tests answer it); an invalid colour cancels.
  static std::function<QColor(const QColor&)> PickColour;
  std::string SettingsSection;
  int DefaultExeIndex = -1;
  class SymSky* CurrentSky = nullptr;
  class SymAtmo* CurrentAtmo = nullptr;
  class SymLight* CurrentLight = nullptr;
  // The scenery whose statements CurrentSky, CurrentAtmo and CurrentLight are (none while they
  // are a stored weather's): its clearing takes them from the editor.
  std::unique_ptr<class SceneryWatch> WeatherWatch;
  // Lets go of the scenery's weather statements: the editor shows none of them any more.
  void ForgetSceneryWeather();
  std::unique_ptr<struct WeatherList> Weathers;
  QGroupBox* GroupBoxIni = nullptr;
  QGroupBox* GroupBoxExe = nullptr;
  QGroupBox* GroupBoxExeRun = nullptr;
  QListWidget* ListBoxEXE = nullptr;
  QCheckBox* ChBoExeScn = nullptr;
  QComboBox* CBoxWybierzExe = nullptr;
  QCheckBox *ChBoTime = nullptr, *ChBoSky = nullptr, *ChBoGhost = nullptr, *ChBoGlobals = nullptr,
            *ChBoHide = nullptr;
  QCheckBox *ChBoSetFull = nullptr, *ChBoFree = nullptr, *ChBoDebug = nullptr, *ChBoSound = nullptr,
            *ChBoHalser = nullptr, *ChBoLog = nullptr, *ChBoFreq = nullptr, *ChBoTraction = nullptr,
            *ChBoSetTra = nullptr, *ChBoPhTr = nullptr, *ChBoInactivePause = nullptr, *ChBoSmooth = nullptr,
            *ChBoPause = nullptr, *ChBoFeedback = nullptr, *ChBoVBO = nullptr, *ChBoGlutFont = nullptr;
  QComboBox* CoBoFeedback = nullptr;
  class QSlider* TrBaMultiasampling = nullptr;
  QLabel* LaMultisamplingIle = nullptr;
  QListWidget* ChLiBoLog = nullptr;
  QLabel* LaSetRes = nullptr;
  QListWidget* ListBoxRes = nullptr;
  QLabel *LabelExt = nullptr, *LabelFiz = nullptr;
  QComboBox *ComboBoxExt = nullptr, *ComboBoxFiz = nullptr;
  QComboBox* CoBoSetMeteo = nullptr;
  QListWidget* LiBoMeteo = nullptr;
  QLineEdit* EditMeteoName = nullptr;
  QPushButton *BuMeteoSave = nullptr, *BuMeteoDel = nullptr, *BuMeteoGet = nullptr, *BuSkyPre = nullptr;
  QLabel* ImSky = nullptr;
  QPushButton *PaAmbient = nullptr, *PaDiffuse = nullptr, *PaSpecular = nullptr, *PaBack = nullptr,
              *PaFog = nullptr;
  QLineEdit *EdX = nullptr, *EdY = nullptr, *EdZ = nullptr, *EdStart = nullptr, *EdEnd = nullptr;
  QPushButton* BuRaport = nullptr;
  QListWidget* ListBoxTime = nullptr;
  QPushButton* BuTimeMerge = nullptr;
  // Commands of the information tab: openers, the update check, missing files, web pages.
  void BuildCommandsRow();
  void BuInstallClick();
  void BuKatalogClick();
  void BuVarnoletClick();
  void BuPobierzClick();
  void BuWebClick(const std::string& path);
  // The address of the product's and the community's pages: the web service's own site.
  static std::string WebPage(const std::string& path);
  // The page of the controller project, on the web service's own site.
  void Button24Click();
  // The simulator's licence page and forum on the community's site; the product's news page and
  // feed, after which both news buttons hide.
  void BuLicWWWClick();
  void BuForumClick();
  void BuFollowClick();
  void BitBtnAtomClick();
  // A time file is only shown: "Dołącz plik time*" always takes the one nearest to the clock.
  void ListBoxTimeClick();
  // The server user or key edited: the close handler stores them (not while the program fills them).
  void EUserChange();
  QPushButton *BuInstall = nullptr, *BuKatalog = nullptr, *BuVarnolet = nullptr, *BuPobierz = nullptr,
              *BuLicWWW = nullptr, *BuForum = nullptr, *BitBtnFollow = nullptr, *BitBtnAtom = nullptr,
              *Button23 = nullptr, *Button24 = nullptr;
  // The second buttons of the editor ("Edytor scenerii VSF") and of the web-service client
  // ("Połączenie"), run by the same handlers as "Edytor scenerii" and "Pobierz brakujące pliki".
  QPushButton *BuEditor2 = nullptr, *BuPobierz2 = nullptr;
  // The message panel: a blinking notice that a poll or a message waits, and afterwards the way
  // to write to the author; both open the poll window.
  void BuildMessagePanel(class QBoxLayout* column);
  void Timer1Timer();
  void PaMsgClick();
  void PaMsgSendClick();
  class QFrame *PaMsg = nullptr, *PaMsgSend = nullptr;
  QLabel *ImMsg = nullptr, *ImMsgSend = nullptr;
  class QTimer* Timer1 = nullptr;
  QWidget* TabShInfo;
  QTabWidget* PageControl2;
  QWidget* TabShLicTorvida;

  QGroupBox* GroupBoxSc;
  QPushButton* ButtonSCN;
  QPushButton* ButtonSCM;
  QPushButton* ButtonINC;
  QPushButton* ButtonCTR;
  QListWidget* ListBoxSc;
  QLabel* ImageScn;
  QTextEdit* RichEDescr;
  QGroupBox* GroupBoxSk;
  QListWidget* ListBoxSk = nullptr;
  QPushButton* ButtonStart;
  QPushButton* BuTrainSet;
  QPushButton* ButtonQuit;
  QPushButton* BuEditor;
  QPushButton* BuFServer;
  QPushButton* BuMulti;
  QPushButton* BuHelp;
  QPushButton* BuFile1;
  QPushButton* BuFile2;
  QPushButton* BuFile3;
  QTreeWidget* TreeViewF;
  // Loads the include chosen in the structure tree; a change of selection in that tree or in the
  // model tree leaves it disabled until the include tools enable it again.
  QPushButton* ButtonIncLoad;
  void TreeViewFChange();
  // The pages "Struktura" and "Pliki wg typu" (Fmainstructure.cpp): the loaded scenery's entries
  // as a tree (job 3 builds the tree's data on the worker, the page shows it), the missing files
  // and faulty entries, one entry as text, its text edit, the changed files and their saving,
  // and the scenery's files by kind. The page holds entries of the loaded scenery only while it
  // stays loaded: its clearing empties the page (StructureWatch).
  void BuildStructurePage();
  void BuildFilesPage();
  void TabShStruEnter();
  void TabShStruShow();
  void FillStructureTree(int32_t node, SymItem* first, int mode);
  // Job 3 and the tree shown from its data.
  void RunTreeJob();
  // Makes the tree's items for the nodes of the data from `from` on.
  void ShowStructureNodes(size_t from);
  void ShowTreeItem(SymItem* entry);
  void TreeViewFClick();
  void ChBoTreeClick();
  void ButtonIncLoadClick();
  void Button1Click();
  void Button2Click();
  void ShowMissingAndErrors();
  void FillErrorList(QListWidget* list);
  void ListBox2Click();
  void RaBStrTxtClick();
  void RaBStrEditClick();
  void BuEditTextClick();
  void RichETextExit();
  void BuSaveRefreshClick();
  void BuSaveOneClick();
  void TabShLFilEnter();
  void LiBoFileTClick();
  void ListBoxFClick();
  void BuFilePreviewClick();
  // Lets go of every entry of the scenery that the pages show.
  void ForgetStructure();
  // The entry of a node of the tree; null for none.
  SymItem* EntryOfNode(const QTreeWidgetItem* node) const;
  SymItem* ShownItem = nullptr;
  std::unique_ptr<launcher::StructureTree> Structure;
  std::vector<QTreeWidgetItem*> StructureItems;  // the tree's item of each node of Structure
  std::unique_ptr<class SceneryWatch> StructureWatch;
  std::vector<launcher::ChangedFile> ChangedFileRows;
  QTabWidget* PageControlStru = nullptr;
  QWidget *TabShDrzewo = nullptr, *TabShZapis = nullptr;
  QCheckBox* ChBoTree = nullptr;
  QLabel *LabelTree = nullptr, *LStruPlik = nullptr, *LStruLinia = nullptr;
  QTextEdit *RichEditE = nullptr, *RichEText = nullptr;
  QListWidget *ListBox2 = nullptr, *ChLiBoFiles = nullptr;
  // A long list of missing files shows here in place of RichEditE, the count beside its label.
  QListWidget* ListMissing = nullptr;
  QLabel* LaMissingCount = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *BuEditText = nullptr, *BuEditForm = nullptr,
              *BuSaveRefresh = nullptr, *BuSaveOne = nullptr;
  class QRadioButton *RaBStrTxt = nullptr, *RaBStrEdit = nullptr;
  QListWidget *LiBoFileT = nullptr, *ListBoxF = nullptr;
  QPushButton* BuFilePreview = nullptr;
  // The triangle tools of "Pliki wg typu" that work on a texture, once the page has them.
  QPushButton *BuTriTex = nullptr, *BuTriTexN = nullptr, *BuRemap = nullptr;
  // The terrain triangle tools of "Pliki wg typu" and "Lista tekstur dla include" of "Debugger"
  // (Fmaintritools.cpp), done by the hook the program sets; it answers what the user must be
  // told ("" when all went well).
  void BuildTriangleTools();
  void BuTriTexClick(QObject* Sender);
  void BuTriCellClick();
  void BuRemapClick();
  void BuMultHightClick();
  void BuTriNormalsClick();
  void Button19Click();
  void BuIncTexClick();
  static std::function<launcher::TriangleToolOutcome(SymScenery&, const launcher::TriangleToolRequest&)>
      TriangleToolHook;
  QLineEdit *EdFCell = nullptr, *EdRemap = nullptr, *EdRemapMod = nullptr, *EdMultHight = nullptr;
  QCheckBox* ChBoFilesGroup = nullptr;
  QPushButton *BuTriCell = nullptr, *BuMultHight = nullptr, *BuTriNormals = nullptr, *Button19 = nullptr,
              *BuIncTex = nullptr;
  // "Ustawienia": the longest entry text the entry pane shows ([VARNOLET] "maxshow").
  QLineEdit* ESetMaxShow = nullptr;
  QTextEdit* RichEditMisja = nullptr;
  QPlainTextEdit* MeRozklad;
  QScrollArea* ScrollBoxSk = nullptr;  // the strip of the train-set editor
  QLabel* ImageTrain;
  QCheckBox* ChBoPassenger;
  QPushButton* BuTexRnd;
  QMenu* PopupMenuSk;
  QTabWidget* PageControlSk;
  QWidget* TabShSkScn;
  QWidget* TabShSkMag;
  QTreeWidget* ListViewT = nullptr;
  QTreeWidget* ListViewM;
  QMenu* PopupMenuSkEd;
  QLineEdit* MaEdTime;
  QPushButton* BuTimeSave;
  QLineEdit* MaEdTime2 = nullptr;
  QPushButton* BuTimeSave2 = nullptr;
  QPushButton* BuCorrectBMP;
  QWidget* PaCorrectBMP;

  QComboBox* ComboBoxTryb;
  QCheckBox* ChBoOpis;
  QLabel* LabelLang;
  QComboBox* CoBoLang;
  QPushButton* Button12;
  QLabel* LabelColors;
  QComboBox* CoBoColors;
  QCheckBox* ChBoClose;
  QCheckBox* ChBoMini;
  QCheckBox* CheckBoxTemp;
  QCheckBox* ChBoE3dAlways;
  QComboBox* CoBoServer;
  QLineEdit* EUser;
  QLineEdit* EPass;
  QListWidget* LiBoCat;
  QComboBox* CoBoSky;
  QGroupBox* GroupBoxServer;
  QGroupBox* GroupBoxCat;
  QGroupBox* GroupBoxWeather;
  QPlainTextEdit* MeDelE3d;
  QTextEdit* RichEditLic;

  // The train-set editor of "Składy" (Fmainsetedit.cpp): the strip of the edited set, the
  // information grid, the vehicle panel and the vehicle picker, and the replacement of missing
  // vehicles from the settings tab.
  void BuildTrainSetEditor();
  void ListViewTSelectItem(QTreeWidget* view);
  void ClearTrainSetEditor();
  int LoadTrainSetIntoEditor(SymTrainSet* set, int index);
  QLabel* MakeVehicleImage(class SymNodeDynamic* vehicle, int left);
  void NewTemplateVehicle();
  void ShowVehicleSettings(class SymNodeDynamic* vehicle);
  void UpdateTrainSetInfo();
  void ImageClick(QLabel* picture);
  bool ImageDragOver(QObject* target, QObject* source);
  void ImageDragDrop(QObject* target, QObject* source);
  void ImagePojDblClick();
  void BuSkNaKoniecClick();
  void BuSkDelClick();
  void MenuSkEdDelClick();
  void CoBoPojTeChange();
  void CoBoPojDiChange() {}
  void CoBoPojMoChange() {}
  void Button11Click();
  void ChLiBoPojClickCheck();
  void ChLiBoPojClick();
  void BuPojNClick(int tag);
  void BuPojClick();
  void RaGrHamulecClick();
  void LoadChange();
  void ChBoReverseClick();
  void BuLoadCopyClick();
  void TabShTrainsShow();
  void ImageTrainMouseDown(int x);
  void ImageTrainMouseMove(int x);
  void ImageTrainDblClick();
  void LiBoSkTypeClick();
  void LiBoSkMiniClick();
  void LiBoSkTexClick();
  void BuSkTexShowClick();
  void BuSkEditClick();
  void RaBuPoj1Click() {}
  // The vehicle of a strip picture; null for none.
  class SymNodeDynamic* VehicleOf(const QObject* picture) const;
  // The strip's pictures in order.
  std::vector<QLabel*> StripPictures() const;
  QTreeWidgetItem* EditedTrainSetItem = nullptr;
  QLabel* SelectedVehicleImage = nullptr;
  class SymNodeDynamic* TemplateVehicle = nullptr;
  // The scenery that owns the file objects of TemplateVehicle; its clearing takes them from it.
  std::unique_ptr<class SceneryWatch> TemplateWatch;
  bool TemplateFilesLost = false;  // let go of by ForgetTemplateFiles, not yet found again
  // Lets go of the template's file objects (it keeps their names); they are found again in the
  // scenery of the set the template goes into.
  void ForgetTemplateFiles();
  std::vector<std::string> TextureChoices;
  std::vector<std::string> TypeNameEntries;
  std::string TypeSection;
  QScrollArea* ScrollBox1 = nullptr;  // the train picture of the first tab
  QWidget* StripSk = nullptr;         // the strip's pictures stand on it
  class QGroupBox* GroupBox8 = nullptr;
  class QTableWidget* StringGridSk = nullptr;
  QListWidget* LiBoSkInfo = nullptr;
  QTabWidget* PaCoPoj = nullptr;
  QWidget *TaShPoj1 = nullptr, *TaShPoj2 = nullptr, *TaShPoj3 = nullptr, *TaShPoj4 = nullptr;
  QComboBox *CoBoPojDi = nullptr, *CoBoPojMo = nullptr, *CoBoPojTe = nullptr, *CoBoDriveAs = nullptr,
            *CoBoLoadType = nullptr, *CoBoOptions = nullptr;
  QPushButton *Button11 = nullptr, *BuLoadCopy = nullptr, *BuSkDel = nullptr, *BuPoj = nullptr,
              *BuPoj3 = nullptr, *BuPoj55 = nullptr, *BuSkNaKoniec = nullptr;
  QLineEdit* EditLoad = nullptr;
  QLabel *LaLoadUnit = nullptr, *ImageSk = nullptr, *LaConnection1 = nullptr, *LaConnection2 = nullptr;
  QCheckBox *ChBoReverse = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr;
  QListWidget* ChLiBoPoj = nullptr;
  QListWidget* LiBoPojOpis = nullptr;
  QPlainTextEdit *MePoj = nullptr, *MeHamulec = nullptr;
  QListWidget* RaGrHamulec = nullptr;
  QWidget* TabShSkPoj = nullptr;
  QListWidget *LiBoSkType = nullptr, *LiBoSkMini = nullptr, *LiBoSkTex = nullptr;
  QPushButton *BuSkTexShow = nullptr, *BuSkEdit = nullptr, *BuReplace = nullptr;
  QLabel* ImagePoj = nullptr;
  QLineEdit *EdSkMod = nullptr, *EdiSkOpis = nullptr;
  class QRadioButton *RaBuPoj1 = nullptr, *RaBuPojD = nullptr, *RaBuPojW = nullptr;
  QAction* MenuSkEdDel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildForm();
  // The designed title and welcome text, shown while no scenery is chosen.
  void ShowWelcome();
  // The title while no scenery is chosen, in the current language.
  QString WelcomeTitle() const;
  void ApplyStartColourScheme();
  void StoreTorvidaFlag(QCheckBox* box, const char* key, bool on);
  void DestroySceneryChain();
  // The one way the loaded scenery goes (another row chosen, the list refilled): the question about
  // its unsaved work first, then its statements go and every window that follows it is told. False
  // when it stays. `next` is the scenery that takes its place ("" for none).
  bool LetLoadedSceneryGo(const std::string& next);
  void BuildTrainsForm();
  // The train sets once the chosen scenery has loaded.
  void ShowLoadedTrainSets();
  // Frees the stored sets parsed into HelperScenery.
  void FreeStoredSets();
  bool popupSkAuto_ = false;
  std::vector<SymTrainSet*> storedSets_;  // parsed into HelperScenery
  std::vector<std::unique_ptr<SymBuffer>> replacementTexts_;
  class MiniPictures* minis_ = nullptr;
  const void* minisLibrary_ = nullptr;

  bool shown_ = false;
  std::vector<std::string> customColourTexts_;
};

extern TFMain* FMain;
