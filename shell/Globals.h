#pragma once
// What every face of the program shares for the whole run: the settings object over
// VARNOLET.INI, the process-wide values, the window openers and small string helpers.
// Texts are Windows-1250.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Ini.h"

class QWidget;
class SymItem;
namespace store {
class BinManager;
class CellFile;
struct VsfRecord;
}  // namespace store

// The one settings file of all faces; every read and write goes straight to the file.
extern std::unique_ptr<plat::IniFile> ProgramIni;

extern const std::string ProgramVersion;     // "22.3.157.17266"
extern const std::string InstallBatchName;   // "INSTALL.BAT", left by old installers
extern std::string ServerDomain;             // base host of the web service
extern std::string ServerHost;               // host of the current server site
extern std::string Purpose;                  // the chosen face: "none", "ats", "bve", "vk45"
extern std::string GisDataFolder;            // always ends in "\"
extern const std::string MapTileFolder;      // "pl4000px"
extern std::string OrthoSetFolder;           // the chosen 100 m tile set below GisDataFolder
extern const std::string ProgramDataFolder;  // "varnolet\"
extern const std::string VsfDataFolder;      // "vsfdata\"
extern const std::string VsfDataName;        // "VSFDATA"
extern std::string SurveyId;
extern std::string PendingInstallerScript;
extern int8_t UserMode;                // 0..3; negative: the station modes
extern uint32_t ProgramColours[4];     // 0x00BBGGRR, or 0x80000000 + a system colour number
extern std::string TextureExtension;   // "TGA" until the launcher reads the settings
extern std::string& PhysicsExtension;  // "FIZ"; the scenery model's own value
extern int32_t StandaloneStart;        // 1: started straight into the installer or the editor
extern std::string ExeName;            // upper-case file name of the running executable
extern std::string FileToRun;          // started when the message loop ends
extern bool StockRescanPending;
extern bool SceneryListStale;

// System colour numbers as the settings store them.
constexpr uint32_t kSysColour = 0x80000000u;
constexpr uint32_t clBtnFace = kSysColour + 0x0F;
constexpr uint32_t clWindow = kSysColour + 0x05;
constexpr uint32_t clInfoBk = kSysColour + 0x18;

// A [section] key of ProgramIni read as an integer; `def` when the text is no integer or when
// no settings file is open.
long long IniInt(const char* section, const char* key, long long def);
std::string IniText(const char* section, const char* key, const std::string& def);

// Opens a URL ("file:///..." or "http://...") through the desktop; replaceable for tests.
using DocumentOpener = std::function<bool(const std::string& url)>;
DocumentOpener& DocumentOpenerRef();

// What the editor hands its export dialog: the open store and where it lies.
struct StoreExport {
  store::BinManager* store = nullptr;
  std::string vsfName;                    // the open VSF file's name ("a_1.vsf")
  store::VsfRecord* selection = nullptr;  // the editor's selected line object
  int originEastM = 0, originNorthM = 0;
  store::CellFile* cellMap = nullptr;  // the loaded cell map; none without one
};

// The faces' windows, created on first use by whoever registers them (the program entry wires
// the editor, the installer and the other simulators' windows, so this library depends on none
// of them). A missing entry is a face this build does not have.
struct FaceWindows {
  std::function<QWidget*()> editor;            // TFEditor, shown by OpenEditor and the start-up
  // TFEditor::ShowStore: the editor shown on a store of "vsfdata\"; false when it did not open.
  std::function<bool(const std::string&)> editorOpenStore;
  std::function<QWidget*()> installer;         // TFInstall
  std::function<void()> installerOpenPending;  // TFInstall::OpenPending
  std::function<void()> installerVerify;       // TFInstall::BuVerifyClick
  std::function<void(const std::string&, int)> installerOpen;  // TFInstall::OpenInstaller
  std::function<void()> scriptGenerator;  // TFScript on "download\pack.txt"
  // An add-on archive unpacked into the root through the installer's checks; false on failure.
  std::function<bool(const std::string&)> unpackAddon;
  std::function<QWidget*()> ats;        // TF_ATS
  std::function<QWidget*()> bve;        // TF_BVE
  std::function<QWidget*()> server;     // TFServer
  std::function<QWidget*()> relay;      // TVK45SRK, the "Multiplayer" relay
  std::function<QWidget*()> catalogue;  // TFKatalog, the object catalogue
  std::function<QWidget*()> viewer;     // TFTeren, the map of the loaded text scenery
  // The entry last picked in the viewer while it belongs to the loaded scenery, else null.
  std::function<SymItem*()> viewerSelection;
  std::function<void(int)> trafficGenerator;  // TFSterow::Run in file (0) or scenery (1) mode
  std::function<QWidget*()> timetable;        // TFRozklad, the timetable editor
  // TFWpisy::EditEntry on an entry of the loaded scenery, then shown modally.
  std::function<void(SymItem*)> editEntry;
  // TFMain::ShowTreeItem: an entry of the loaded scenery shown on the launcher's page "Struktura".
  std::function<void(SymItem*)> showTreeItem;
  // TFKatalog::SelectObject on an include file name, shown modally: the chosen name, or "".
  std::function<std::string(const std::string&)> chooseCatalogueObject;
  std::function<QWidget*()> survey;    // TFSurvey, the poll and message window
  std::function<bool()> chooseSurvey;  // TFSurvey::ChooseSurvey: true when the panel shows
  // TFPost, the pole-configuration window, made when it is not there yet and not shown.
  std::function<QWidget*()> poleConfig;
  // TFGisData::ShowFor, the outside-data imports shown on the editor's store, and its closing.
  std::function<void(store::BinManager*)> gisData;
  std::function<void()> closeGisData;
  // TFExport, the export dialog, made as a child of `parent` on first use and shown modally; the
  // result line of the last command run in it while it was open, empty when none ran.
  std::function<std::string(QWidget* parent, const StoreExport&)> exportStore;

  // The launcher's own entries, set by TFMain while it is there (empty without it).
  // TFMain::JoinTracks: the loaded scenery's tracks joined within a tolerance in metres.
  std::function<void(double)> joinTracks;
  // The launcher's message text of a key in its language (TFMain::MessageText); LauncherText.
  std::function<std::string(const std::string&)> launcherText;
  // The login the launcher holds (user, key), for the web service's posts.
  std::function<std::pair<std::string, std::string>()> launcherLogin;
  // A new key from the web service: into the launcher's key field, stored when the launcher closes.
  std::function<void(const std::string&)> newLoginKey;
  // The web service's answer to "packinfo", shown on the launcher's tab "Paczki".
  std::function<void(const std::string&)> packInfo;
  // TFMain::MergeTextureDescriptions: downloaded texture descriptions merged into a vehicle
  // folder's list, shown and saved.
  std::function<void(const std::string&, std::vector<std::string>&, const std::vector<std::string>&)>
      mergeTextureDescriptions;
  // Closes the splash window (and so ends the program when nothing else is open); set by TFSplash.
  std::function<void()> closeSplash;
  // The launcher window while it lives (closing it ends the program); set by TFMain.
  std::function<QWidget*()> launcherWindow;
};
FaceWindows& Faces();

// Window openers: create the window when needed and show it.
void OpenEditor();
void OpenInstaller(const std::string& scriptPath, int mode);
void OpenInstallerForSite(const std::string& site);
void OpenServerWindow();
void OpenRelayWindow();
// Closes the splash window, and so ends the program, when the program was started straight into
// the installer or the editor.
void QuitIfStandalone();

// Web-service site: `ServerHost` becomes the domain for ".", the site + "." + domain otherwise.
// The client window and the login belong to the web-service client; until it exists this only
// sets the host, and the login is never complete.
bool SetServerSite(bool createClient, const std::string& site);
// The periodic version check, kept in [VARNOLET] "checktime"/"checkdelay". True when a new
// version waits in FileToRun and the program must close.
bool CheckForUpdates(int forcedTime);
// Asks the web service for the current version; set by the web-service client when present.
extern std::function<void()> CheckProgramVersionHook;

// String helpers.
bool ReplaceInText(std::string& text, const std::string& search, const std::string& replacement);
void BlankControlChars(std::string& text);
// Reads the next comma-separated field from `text` at `cursor` and moves the cursor past it.
void NextCsvField(const std::string& text, size_t& cursor, std::string& field);
// The next numbered name ("model_4.t3d") of which no file exists; names are resolved in the root.
std::string NextFreeNumberedName(const std::string& name, int* counter);
// The next edit copy name of a file, the number remembered in [EDITS].
std::string NextEditName(const std::string& name);

// Splits a line like comma text: commas and blanks separate, double quotes group.
std::vector<std::string> SplitCommaText(const std::string& line);

// The splash window's texts by key ("7zip", "check", "no7", "ver", "fix"); empty for other keys.
std::string SplashText(const std::string& key);
// The system's 7-Zip ([VARNOLET] "7zip" when set, else from PATH); empty when there is none.
std::string Find7Zip();
// True when the launcher window exists and holds a complete web-service login.
bool LauncherLoginComplete();
