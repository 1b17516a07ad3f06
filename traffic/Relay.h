#pragma once
// The relay's work without its window: it joins a running simulator (through SimulatorLink) to a
// traffic server (through TClientSocketPlus), turns the simulator's records into server packets
// and the server's packets into records, keeps the connection alive with empty frames, drops a
// server that stops answering, reconnects, and keeps the connection profiles. Everything runs on
// the GUI thread and nothing waits: a connection is made in the background with a 1000 ms limit,
// and each 100 ms tick takes what has arrived, at most 256 records and 64 KB of frames.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "traffic/Protocol.h"
#include "traffic/Relayrecord.h"
#include "traffic/Simlink.h"

class QTimer;
class TClientSocketPlus;
namespace plat {
class IniFile;
}

// A packet of the relay: "@@@@" and the text, with byte 0 the length and byte 1 the type, so the
// filler is "@@". Refused when the text passes 252 bytes.
Frame RelayFrame(int type, std::string_view text);
// The login packet's text: the login with every "," made "_", then "," and the password.
std::string LoginText(std::string_view login, std::string_view password);

// One connection profile: INI section "connect" + number, its password in the registry.
struct RelayProfile {
  int number = -1;
  std::string ip = "127.0.0.1", port = "42400", login, password, window = "VK45", name = "1";
  bool retry = false;
  bool save = true;
};

// The profiles "connect0".."connect9" of a settings file. A password never goes to the settings
// file: it is kept in the user's registry store under the server's address and the login, so it
// is only ever sent to the server it was saved for.
class RelayProfiles {
 public:
  explicit RelayProfiles(plat::IniFile& ini) : ini_(ini) {}
  // The listed profiles: their "name" (default "1") and number, by number.
  std::vector<std::pair<std::string, int>> List() const;
  RelayProfile Load(int number) const;
  // The first number 0..9 without a section; none when all ten exist.
  std::optional<int> FreeNumber() const;
  // Writes the profile (number -1: a new one, which takes the first free number). False with the
  // reason when there is no free number or a file could not be written.
  bool Save(RelayProfile& profile, std::string* error);

  static std::string Section(int number) { return "connect" + std::to_string(number); }

 private:
  plat::IniFile& ini_;
};

class RelayCore {
 public:
  RelayCore();
  ~RelayCore();
  RelayCore(const RelayCore&) = delete;
  RelayCore& operator=(const RelayCore&) = delete;

  // --- what the window shows and sets ---
  std::string address = "127.0.0.1";  // EdAddress
  std::string port = "42400";         // EdPort
  std::string login, password;        // EdLogin, EdPass: nothing built in
  bool retry = false;                 // ChBoRetry, "Ponawiaj"
  std::string windowClass = "VK45";   // EditVK45
  bool showLocal = false;             // CheckBox1
  std::string eventText;              // CoBoEvent's text
  std::vector<std::string> events;    // CoBoEvent's list, sorted
  std::vector<std::string> trains;    // CoBoTrain's list
  int trainIndex = -1;                // CoBoTrain's chosen entry
  std::deque<std::string> memo;       // Memo1
  uint64_t memoRevision = 0;          // counts the changes of memo
  std::string handleText = "0";       // Edit1: the simulator's process id, 0 when none
  std::string loginCaption;           // BuLogin
  std::string bufferLabel = "Bufor";  // LabelBuf
  bool profilesEnabled = true;        // CoBoConnect
  bool saveAllowed = false;           // the profile's "save"
  bool saveEnabled = false;           // BuSave
  int progress = 0;                   // ProgressBar1, 0..20
  int readWait = 50;                  // Edit2: the tick's working limit in ms

  // --- state ---
  int32_t connected = 0;
  int32_t retryCountdown = -1;
  int32_t noReply = 0;
  int32_t windowRefresh = 0;
  int lastTickRecords = 0;  // simulator records the last tick took
  FrameReassembly frame;  // expected length, received, frame buffer

  static constexpr size_t kMemoCap = 500;        // log lines kept at most
  static constexpr size_t kListCap = 1000;       // entries of CoBoEvent and CoBoTrain at most
  static constexpr int kRecordsPerTick = 256;    // simulator records one tick takes
  static constexpr int kBytesPerTick = 64 * 1024;  // server bytes one tick takes
  static constexpr int kConnectTimeoutMs = 1000;

  // Told after every change of what the window shows.
  std::function<void()> changed;

  // --- handlers ---
  void BuLoginClick();
  // "Wersja": "*"; automatic (on connection): the program's name and version.
  void Button3Click(bool automatic = false);
  void Button4Click();
  // "Event" (type 2) and "Tor wolny" (type 4); a selection of the log becomes the event's text.
  void Button5Click(int type, const std::string& selected);
  // "Zapamiętaj okno"; `pressed` (the user's press, not the timer's search) always logs how it
  // ended, a repeated failure too.
  void Button7Click(bool pressed = false);
  void Edit2Change(const std::string& text);
  // One tick of Timer1 (the window stops its timer around it).
  void Timer1Timer();
  // "Wyślij rozkaz do symulatora" with the order chosen and the parameter fields' texts.
  void Button2Click(const std::string& order, const std::string& param1, const std::string& param2);

  // Profiles: the listed entries, a chosen one (number) or a typed name (-1).
  std::vector<std::pair<std::string, int>> CoBoConnectDropDown();
  void CoBoConnectChange(int number, const std::string& typed);
  // "Zapisz": the chosen entry's number, or -1 for the typed name. False when not saved (logged).
  bool BuSaveClick(int number, const std::string& name);
  // Sets the settings file the profiles live in (the program's by default).
  void SetProfileFile(plat::IniFile* ini) { profileFile_ = ini; }

  // --- the simulator side ---
  void SendEventRecord(std::string_view text, int type);
  void SendOrderRecord(const std::string& vehicle, const std::string& command, double p1, double p2);
  // SendMessage to the simulator: the record goes over the link, or nowhere when there is none.
  void SendToSimulator(const RelayRecord& record);
  // One record from the simulator (its dwData and cbData bytes).
  void WMCopyData(uint32_t dwData, const uint8_t* data, int size);
  // A complete frame from the server (payload of length L >= 1).
  void HandleServerFrame(const uint8_t* payload, int length);
  // Writes to the server while connected; drops the bytes otherwise.
  void SendFrame(std::string_view bytes);
  // A packet of the type with the text; refused (logged) when it does not fit a frame.
  void SendPacket(int type, std::string_view text);

  SimulatorLink& Link() { return link_; }
  TClientSocketPlus& Client() { return *client_; }
  bool ConnectPending() const { return connectPending_; }
  void Log(std::string line);

  // The order descriptions (LiBoParams) and the labels of an order's parameters.
  static const std::vector<std::string>& OrderParams();
  static std::pair<std::string, std::string> ParamLabels(const std::string& order);

 private:
  void Connect();
  void ConnectTimedOut();
  void Connected();
  void Disconnected();
  // True when the tick's limits left server bytes unread.
  bool ReadServer();
  void Put(std::string_view bytes);
  void FlushTickFrames();
  void Changed() {
    if (changed) changed();
  }
  plat::IniFile* ProfileIni() const;

  std::unique_ptr<TClientSocketPlus> client_;
  std::unique_ptr<QTimer> connectTimer_;
  SimulatorLink link_;
  plat::IniFile* profileFile_ = nullptr;
  std::string targetAddress_;
  int targetPort_ = 0;
  bool connectPending_ = false;
  bool closingByUs_ = false;
  bool connectionError_ = false;
  bool writeOverflowLogged_ = false;
  bool simulatorFullLogged_ = false;
  bool inTick_ = false;
  std::string tickFrames_;
  int failedAttempts_ = 0;
  std::string lastLinkError_;
};
