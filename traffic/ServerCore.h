#pragma once
// The traffic server's work, apart from its window: the store it serves, 32 user slots, the task
// list of devices whose wanted state every user must confirm, the packets of the users, the name
// dictionary of the scenery's tracks and the dispatcher's controls. The window shows the lists
// kept here and forwards its controls' events; tests and benchmarks drive this class directly.
// Everything runs on the GUI thread; every handler works on the server's own store.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "traffic/Protocol.h"
#include "traffic/Serverlog.h"

class QObject;
class TNames;
class TServerSocketPlus;
class TCustomWinSocketPlus;
namespace store {
class BinManager;
struct VsfRecord;
struct VsfHeader;
}  // namespace store

constexpr int kUserSlots = 32;
constexpr uint32_t kAllUsers = 0xFFFFFFFFu;
constexpr int kDefaultServerPort = 42400;

// The lamp letters of a signal's lamp word: its octal digits from the highest non-zero one down,
// 1 "c", 2 "z" ("2" once an orange lamp was read), 3 "p" for the first orange lamp, "|" for the
// second, "3" for any further one, 4 "n", 5 "b"; then "pc|2b" reads "zpc|b".
std::string LampLetters(uint32_t lampWord);
// The aspects (name, " - ", the lamps it uses) that lamps of these letters can show, in the order
// of the aspect list; none when the letters meet no condition.
std::vector<std::string> AspectEntries(const std::string& letters);

// One user slot.
struct TServerUser {
  uint32_t userBit = 0;  // 1 << slot once a client took the slot
  std::string name = "unknown";
  std::string placeholderName = "unknown";
  TCustomWinSocketPlus* connection = nullptr;
  FrameReassembly frame;  // the frame under way on the connection
  int32_t state = 0;      // 0 none, 1 connected, 2 failing, 3 closed by the server
  bool admitted = false;  // logged in with the server's password (or none is set)
};

// One device with the state every user's simulator should show.
struct TServerTask {
  uint32_t sendMask = kAllUsers;  // bit set: still to be sent to that user
  uint32_t confirmedMask = 0;     // bit set: that user reported the wanted state
  store::VsfRecord* record = nullptr;
  std::string deviceName;
  std::string wanted;
  uint8_t dropWhenConfirmed = 1;
  std::unique_ptr<TServerTask> followUp;
};

// A row of the task list: the device, its "Stan" cell and one cell per slot ("v" or "x").
struct TaskRow {
  std::unique_ptr<TServerTask> task;
  std::vector<std::string> cells;  // cells[0] "Stan", cells[1 + slot]
};

// A row of the users list; rows are never removed, a reused slot reuses its row.
struct UserRow {
  int slot = 0;
  std::string caption;               // "Użytkownik"
  std::array<std::string, 6> cells;  // "Nr", "Nazwa", "Typ", "Podłączony", "Ostatnio", "Oczekiwane"
};
enum UserColumn { ucNr, ucNazwa, ucTyp, ucPodlaczony, ucOstatnio, ucOczekiwane };

// The signal aspects in the order they are searched: a 4-character code and the aspect's value.
struct SignalAspect {
  const char* code;
  int value;
};
extern const std::array<SignalAspect, 37> SignalAspects;
// The entry whose code equals the first four characters of the aspect padded with blanks; none
// for an empty aspect or one that is not listed.
const SignalAspect* FindSignalAspect(std::string_view aspect);

class ServerCore {
 public:
  // "Śledź pojazd": unchecked, checked, or greyed while following pauses after a view jump.
  enum class Trace { Off, On, Paused };

  // Builds the store and makes it current, creates "gisdata" and "vsfdata" in the root, reads the
  // last store and the switch-command choice from the settings, lists the stores and loads one.
  ServerCore();
  ~ServerCore();
  ServerCore(const ServerCore&) = delete;
  ServerCore& operator=(const ServerCore&) = delete;

  // --- the store ---
  store::BinManager& Store() { return *store_; }
  // Fills `stores` with the "*.VSF" files of "vsfdata\" (not those beginning with "$").
  void ListStores();
  // Loads "vsfdata\" + name into the server's store, resets marks, switches and signals.
  void LoadStore(const std::string& name);
  // The view's shift for a header's zoom word: the list's shifts 6 to 17 as they stand, 18 for a
  // word below the list (0: never viewed), 16 for one above it.
  static int ZoomAfterLoad(int32_t zoomWord);
  // Takes the origin of a "PUWG" or "VK45" header; any other system gets origin 0.
  void SetOrigin(const store::VsfHeader& header);
  // StoreExtent from the store's line records.
  void UpdateExtent();
  // A store-list entry chosen: loads it when it differs from the last store loaded.
  void LiBoTerenClick(const std::string& entry);

  // --- users and tasks ---
  TServerTask* FindTask(std::string_view deviceName) const;
  // The list owns `task` afterwards; answers the task that now stands for the device, or none
  // when the submission cancelled a pending one (or the task was complete at once and dropped).
  TServerTask* SubmitTask(std::unique_ptr<TServerTask> task, bool refresh);
  // True when the task is complete (its device's mark is off). Either argument may be none.
  bool RefreshTask(TServerTask* task, int row = -1);
  TServerTask* AddObjectTask(store::VsfRecord* record, const std::string& wanted,
                             const std::string& followUp);
  // The broadcast tick (every 500 ms); a tick that comes while one runs does nothing.
  void Timer1Timer();

  // --- the server's life ---
  // Starts (with a store chosen) or stops the server.
  void BuStartClick();
  bool Listening() const;
  int ListeningPort() const;
  // Closes the connection of the user in `slot`.
  void ButtonKickClick(int slot);
  // One payload of a whole frame from the user in `slot` (length >= 1).
  void HandlePacket(const uint8_t* payload, int length, int slot);

  // --- the dispatcher's controls ---
  void ZamknijClick();
  void ButtonMs2Click();
  void ButtonSzClick();
  void Button10Click();
  void LiBoLightsDblClick(const std::string& entry);
  void ButtonJazdaClick();
  // A row of the signal list chosen: `shown` is the row's text as the window showed it. A list
  // shown before the store changed may name another signal at that row: the signal is then
  // looked up by that name, and nothing is chosen when the store has none of it.
  void LiBoSignalClick(int index, std::string_view shown = {});
  void LiBoSignalDblClick(int index, std::string_view shown = {});
  void BuMinusClick();
  void Button6Click();
  void BuBusyRefreshClick();
  void BuVehiclesClick();
  void Button9Click();
  void ChBoTraceClick();
  void RaGrSwitchCfgClick(int index);

  // --- the dispatcher's map selection and switch throwing ---
  // A click (not the end of a drag) at pixel (x, y) of a map of half size halfW x halfH: the
  // nearest track (switches only with `onlySwitches`) or main signal within 500 m is selected.
  void PickAt(int x, int y, int halfW, int halfH);
  // The candidate nearest to the store point (x, y) by |dx| + |dy|, within 500 m; none at shift
  // 16 or coarser.
  store::VsfRecord* NearestPick(int64_t x, int64_t y) const;
  // Selects a segment (a multi-slot one by its first slot) and shows its name, length and
  // gradient; none selects nothing.
  void ShowSelection(store::VsfRecord* record);
  // Selects a signal (none: shows the selected one again), binds it to its track, frames it and
  // lists its aspects; with `centre` the view jumps to it.
  void SelectSignal(store::VsfRecord* signal, bool centre);
  // The view's centre on the record's first control point, at 2 px/m or finer.
  void CentreOn(store::VsfRecord* record);
  // "Przełóż zwr.": throws the selected switch and sends the tasks that throw it everywhere.
  void BuSwitchClick();
  // The record a link word names in the server's store: a slot in use, never slot 0 or one past
  // the end; none otherwise.
  store::VsfRecord* LinkedRecord(uint32_t link) const;

  // --- what the window shows and sets ---
  std::vector<std::string> stores;  // LiBoTeren, sorted
  std::string selectedStore;        // the chosen entry of LiBoTeren, empty for none
  std::string storeFileName;
  // What the last opening of a store told: its damage notice, or why the file was not taken; empty
  // for a sound store (or none chosen).
  std::string storeNotice;
  std::vector<TaskRow> tasks;            // LiViTask, sorted by device name
  std::vector<std::string> taskColumns;  // "Urządzenie", "Stan", then one per slot
  std::vector<UserRow> users;            // LiViUser
  std::deque<std::string> memo;          // Memo1
  std::vector<std::string> vehicles;     // ChLiBoVehicles
  int selectedVehicle = -1;
  struct SignalEntry {
    std::string text;
    store::VsfRecord* record;
  };
  std::vector<SignalEntry> signalList;  // LiBoSignal
  int chosenSignal = -1;                // its chosen entry, -1 for none
  std::vector<std::string> lights;      // LiBoLights: the selected signal's aspects
  bool ms2Shown = false, szShown = false;  // "Ms2", "Sz": the selected signal has a white lamp
  int32_t SignalFrame[4] = {0, 0, 0, 0};  // around the selected signal (left, top, right, bottom)
  std::array<TServerUser, kUserSlots> userSlots;
  uint32_t FreeSlotMask = kAllUsers;
  int HighestSlot = -1;
  int OccupiedCount = 0;
  std::string busyLabel = "Zaj.: 0";
  store::VsfRecord* SelectedSignal = nullptr;
  store::VsfRecord* SelectedSegment = nullptr;
  // The selection as the editor's kinds see it: a record with a curve, or any other record.
  store::VsfRecord* SelectedCurveRecord = nullptr;
  store::VsfRecord* SelectedOtherRecord = nullptr;
  bool onlySwitches = false;  // "Zaznaczać tylko zwrotnice"
  std::string trackName;      // EdTrackName
  // The window's caption as the last selection set it; empty while nothing was selected yet.
  std::string caption;
  // The preview tab a selection asks the window to show; the window resets it to None.
  enum class PreviewTab { None, Tracks, Signals };
  PreviewTab tabWanted = PreviewTab::None;
  std::string FollowedVehicle;
  int TrackingPause = 0;
  Trace trace = Trace::Off;
  int32_t ViewCentre[2] = {0, 0};
  int ZoomShift = 15;
  // The rectangle of the store's lines (min x, min y, max x, max y); empty (min above max) for none.
  int32_t StoreExtent[4] = {1000000, 1000000, -1000000, -1000000};
  // The store's plane origin (east, north) in metres, from a "PUWG" or "VK45" header.
  int64_t OriginM[2] = {0, 0};
  int BlinkPhase = 0;
  bool MapRebuildFlag = false;
  bool storeGroupVisible = true;
  std::string startCaption;  // "Uruchom serwer" / "Zatrzymaj serwer"

  // Configuration tab.
  std::string portText = "42400";  // EdPort
  // The address the server listens on (the tab's address field): only this machine by default.
  std::string listenAddress = "127.0.0.1";
  // The server's password (the tab's password field), kept in memory only; empty: none asked.
  std::string password;
  bool logTraffic = true;      // ChBoLog
  bool cellNames = false;      // ChBoKom
  bool cellBox = false;        // "Przydziały komórek" of the preview
  bool instructorMode = true;  // RaBuTryb1 (else RaBuTryb2, dispatcher)
  int switchSyntax = 0;        // RaGrSwitchCfg
  int busyDisplay = 0;         // RaGrBusyCfg: 0 tracks, 1 isolated sections only, 2 both
  std::string editS = "2";     // EditS
  bool w24 = false;            // ChBoW24

  // Memo lines kept at most, whatever the rate of packets (the tick also trims to 50).
  static constexpr size_t kMemoCap = 500;
  // Vehicles listed at most; names past this are logged but not listed.
  static constexpr size_t kVehicleCap = 1000;

  // Told after every change of what the window shows.
  std::function<void()> changed;
  // The map's redraw (full or partial), done by the window; counted for tests. Full drawings
  // clear MapRebuildFlag.
  std::function<void(bool full)> drawMap;
  int drawCount = 0;

  void Log(std::string line);
  // The size at which "server.log" is moved aside to "server.log.old" and started anew.
  uint64_t logLimit = ServerLog::kDefaultLimit;
  TNames* Names() const { return names_.get(); }
  // Whether a main signal is chosen: the aspect list acts on it.
  bool SignalSelected() const;
  TServerSocketPlus* ServerSocket() const { return socket_.get(); }
  // The lowest connected slot, -1 for none.
  int FirstConnectedSlot() const;

 private:
  friend class StoreScope;
  void CreateServerSocket();
  void ServerListen();
  void ClientConnect(TCustomWinSocketPlus* socket);
  void ClientDisconnect(TCustomWinSocketPlus* socket);
  void ClientRead(TCustomWinSocketPlus* socket);
  void ClientError(TCustomWinSocketPlus* socket, int& code);
  void BuildNames();
  void SendGreeting(int slot);
  bool Send(int slot, const Frame& frame);
  void RefreshAll();
  void DrawMap(bool full);
  void Changed();
  UserRow* UserRowOf(int slot);
  int RowOf(const TServerTask* task) const;
  int RowOf(std::string_view deviceName) const;
  int InsertRow(std::unique_ptr<TServerTask> task);
  void DeleteRow(int row);
  void HandleEvent(std::string text, int slot);
  void SwitchReport(const std::string& text, int slot);
  void CrossOverReport(const std::string& text, int slot);
  void SignalReport(const std::string& text, int slot);
  void Occupancy(std::string_view text, bool occupied);
  std::string SwitchWanted(int position) const;
  void SignalTask(const std::string& wanted, const std::string& followUp);
  void SelectListedSignal(int index, std::string_view shown, bool centre);
  // Binds a signal to its track's signal slots and puts a signal far off its track back beside it.
  void BindSignal(store::VsfRecord* signal, store::VsfRecord* track);
  // The selected signal's aspect list, its "Ms2" and "Sz" and its frame on the map.
  void ShowAspects();
  void FillSignalList();

  // The store's switches and signals by lower-case name, made on first need after a load: a
  // report looks its device up here instead of walking the whole store.
  const std::vector<store::VsfRecord*>& DevicesNamed(const std::string& lowerName);

  std::unique_ptr<store::BinManager> store_;
  std::unordered_map<std::string, std::vector<store::VsfRecord*>> devices_;
  bool devicesBuilt_ = false;
  std::unique_ptr<TNames> names_;
  std::unique_ptr<TServerSocketPlus> socket_;
  std::unique_ptr<QObject> context_;  // owns deferred calls; gone with the server
  ServerLog log_;
  void TellLogCut();
  bool suppressSwitchWrite_ = false;
  bool inTick_ = false;
};
