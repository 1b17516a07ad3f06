#include "traffic/ServerCore.h"

#include <QObject>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numberfield.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Storelist.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Storeopen.h"
#include "store/Terrain.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"
#include "traffic/Names.h"
#include "traffic/Scktplus.h"
#include "traffic/Servermap.h"

using namespace plat::literals;
using store::VsfRecord;

const std::array<SignalAspect, 37> SignalAspects = {{
    {"s1  ", 1},  {"s2  ", 2},  {"s3  ", 10}, {"s4  ", 11}, {"s5  ", 3},  {"s6  ", 50}, {"s7  ", 58},
    {"s8  ", 59}, {"s9  ", 51}, {"s10 ", 18}, {"s11 ", 26}, {"s12 ", 27}, {"s13 ", 19}, {"s10a", 34},
    {"s11a", 42}, {"s12a", 43}, {"s13a", 35}, {"ms1 ", 4},  {"ms2 ", 5},  {"m40 ", 5},  {"sz1 ", 13},
    {"sv40", 50}, {"s4ol", 51}, {"wyg ", 0},  {"ciem", 0},  {"os1 ", 3},  {"os2 ", 2},  {"os3 ", 10},
    {"os4 ", 11}, {"sp1 ", 3},  {"sp2 ", 2},  {"sp3 ", 10}, {"sp4 ", 11}, {"sr1 ", 1},  {"sr2 ", 2},
    {"sr3 ", 18}, {"w24 ", 64},
}};

const SignalAspect* FindSignalAspect(std::string_view aspect) {
  if (aspect.empty()) return nullptr;
  std::string code(aspect.substr(0, 4));
  code.resize(4, ' ');
  for (const SignalAspect& a : SignalAspects)
    if (code == a.code) return &a;
  return nullptr;
}

// Makes the server's store current while a handler runs, whatever window made another one
// current meanwhile, and gives the other one back afterwards.
class StoreScope {
 public:
  explicit StoreScope(ServerCore& core) { store::CurrentStore = core.store_.get(); }

 private:
  store::CurrentStoreScope saved_;
};

namespace {

constexpr int kSwitchWordOffset = 112;  // in a switch's second slot: bit 0 thrown
constexpr int kAspectWordOffset = 100;
constexpr int kLightWordOffset = 104;

// "hh:mm:ss", formatted once a second: the clock's local time is dear, and every packet asks.
const std::string& Now() {
  static std::time_t shown = -1;
  static std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != shown) {
    shown = now;
    text = QTime::currentTime().toString("hh:mm:ss").toStdString();
  }
  return text;
}

// A text from a packet: up to its first NUL, control characters blanked, so that no name can
// carry bytes that a list, the memo or a look-up would take differently.
std::string PacketText(std::string_view raw) {
  std::string text(raw.substr(0, raw.find('\0')));
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return text;
}

bool IsSignal(const VsfRecord* r) { return r && (r->kind & 0xF004) == 0x9004; }
bool IsMainSignal(const VsfRecord* r) { return r && (r->kind & 0xF007) == 0x9005; }

// A switch's second slot, only when the record claims one and the slot behind it is one: a damaged
// switch without it has no position to read or throw.
VsfRecord* SwitchSlot(VsfRecord* r) {
  if (!store::IsTrackSwitch(r) || r->count < 2) return nullptr;
  VsfRecord* second = store::SecondSlot(r);
  return second && (second->kind & 0x18) == 0x18 ? second : nullptr;
}
int SwitchPosition(VsfRecord* r) {
  VsfRecord* second = SwitchSlot(r);
  return second ? static_cast<int>(second->U32At(kSwitchWordOffset) & 1) : -1;
}

// The 3-bit light codes of a signal's light word, from bit 0 up to the first all-zero rest.
std::vector<int> LightCodes(const VsfRecord* r) {
  std::vector<int> codes;
  for (uint32_t w = r->U32At(kLightWordOffset); w != 0; w >>= 3) codes.push_back(static_cast<int>(w & 7));
  return codes;
}
bool HasLight(const VsfRecord* r, int code) {
  const std::vector<int> codes = LightCodes(r);
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

std::string LampLetters(uint32_t lampWord) {
  std::string letters;
  int oranges = 0;
  bool started = false;
  for (int shift = 30; shift >= 0; shift -= 3) {
    const int digit = static_cast<int>((lampWord >> shift) & 7);
    if (!started && digit == 0) continue;
    started = true;
    switch (digit) {
      case 1:
        letters += 'c';
        break;
      case 2:
        letters += oranges > 0 ? '2' : 'z';
        break;
      case 3:
        letters += oranges == 0 ? 'p' : oranges == 1 ? '|' : '3';
        ++oranges;
        break;
      case 4:
        letters += 'n';
        break;
      case 5:
        letters += 'b';
        break;
      default:
        break;
    }
  }
  for (size_t at; (at = letters.find("pc|2b")) != std::string::npos;) letters.replace(at, 5, "zpc|b");
  return letters;
}

std::vector<std::string> AspectEntries(const std::string& letters) {
  auto has = [&](char c) { return letters.find(c) != std::string::npos; };
  std::vector<std::string> out;
  auto add = [&](std::initializer_list<const char*> entries) { out.insert(out.end(), entries.begin(), entries.end()); };
  if (has('n')) add({"Ms1 - n"});
  if (has('c')) add({"S1 - c"});
  if (has('z')) add({"S2 - z", "S3 - z*"});
  if (has('p')) add({"S4 - p*", "S5 - p"});
  if (has('b')) add({"Sz - b*", "Ms2 - b"});
  const bool bar = has('|');
  if (bar && has('2') && has('z')) add({"S6 - zp|z", "S7 - z*p|z"});
  if (bar && has('2') && has('p')) add({"S8 - p*p|z", "S9 - pp|z"});
  if (bar && has('3') && has('z')) add({"S10a - zp|p", "S11a - z*p|p"});
  if (bar && has('3') && has('p')) add({"S12a - p*p|p", "S13a - pp|p"});
  if (bar && has('z')) add({"S10 - zp", "S11 - z*p"});
  if (bar && has('p')) add({"S12 - p*p", "S13 - pp"});
  if (!bar && has('p') && has('z') && letters.find('p') > letters.find('z')) add({"S10 - zp", "S11 - z*p"});
  return out;
}

namespace {

// Every record of the store from slot 1, a record of several slots once.
template <class Visit>
void ForEachRecord(store::BinManager& s, Visit&& visit) {
  const int count = s.SlotCount();
  for (int i = 1; i < count;) {
    VsfRecord* r = s.SlotAt(i);
    if (!r) break;
    const int step = r->count > 0 ? r->count : 1;
    if (r->count > 0 && !visit(r)) return;
    i += step;
  }
}

std::string Lower(std::string_view text) { return plat::LowerCase1250(text); }

}  // namespace

// ---------------------------------------------------------------- construction

ServerCore::ServerCore() : context_(std::make_unique<QObject>()) {
  {
    store::CurrentStoreScope keep;  // the store is made current below, on purpose
    store_ = std::make_unique<store::BinManager>();
  }
  for (const char* folder : {"gisdata", "vsfdata"}) {
    if (auto path = plat::Root().Resolve(folder)) {
      std::error_code ec;
      plat::MakeFolders(*path, ec);
    }
  }
  store::CurrentStore = store_.get();

  storeFileName = IniText("VSFDATA", VsfDataName.c_str(), "");
  if (!storeFileName.empty() && !plat::Root().Exists(VsfDataFolder + storeFileName)) storeFileName.clear();
  suppressSwitchWrite_ = true;
  switchSyntax = static_cast<int>(std::clamp<long long>(IniInt("VARNOLET", "switches", 0), 0, 2));
  suppressSwitchWrite_ = false;
  taskColumns = {std::string("Urządzenie"_cp), "Stan"};
  startCaption = "Uruchom serwer";

  ListStores();
  LoadStore(storeFileName);
  if (std::find(stores.begin(), stores.end(), storeFileName) != stores.end()) selectedStore = storeFileName;
}

ServerCore::~ServerCore() {
  changed = nullptr;
  drawMap = nullptr;
  // Connections end without events; then nothing refers to the slots any more.
  socket_.reset();
  log_.Close();
  if (store::CurrentStore == store_.get()) store::CurrentStore = nullptr;
}

void ServerCore::Changed() {
  if (changed) changed();
}

void ServerCore::DrawMap(bool full) {
  ++drawCount;
  if (full) MapRebuildFlag = false;
  if (drawMap) drawMap(full);
}

void ServerCore::TellLogCut() {
  if (const std::string failure = log_.TakeCutFailure(); !failure.empty())
    Log("Plik server.log osiągnął "_cp.data() + std::to_string(log_.Limit() >> 20) +
        " MB i nie można go przenieść do server.log.old ("_cp.data() + failure +
        "); zapis zostaje, kolejne pakiety nie są już zapisywane"_cp.data());
  if (!log_.TakeCutNotice()) return;
  Log("Plik server.log przekroczył "_cp.data() + std::to_string(log_.Limit() >> 20) +
      " MB: poprzedni zapis przeniesiono do server.log.old, nowy zaczyna się od początku"_cp.data());
}

void ServerCore::Log(std::string line) {
  memo.push_back(std::move(line));
  if (memo.size() > kMemoCap)
    memo.erase(memo.begin(), memo.begin() + static_cast<long>(memo.size() - kMemoCap));
  Changed();
}

// ---------------------------------------------------------------- stores

int ServerCore::ZoomAfterLoad(int32_t zoomWord) {
  const int shift = zoomWord & 31;
  // The zoom list has shifts 6 to 17; a word below names no entry, which leaves the view at 18.
  if (shift >= 18) return 16;
  return shift >= 6 ? shift : 18;
}

void ServerCore::SetOrigin(const store::VsfHeader& header) {
  ServerMapView view;
  view.SetOriginFrom(header);
  OriginM[0] = view.originM[0];
  OriginM[1] = view.originM[1];
}

void ServerCore::UpdateExtent() {
  StoreScope scope(*this);
  StoreExtent[0] = StoreExtent[1] = 1000000;
  StoreExtent[2] = StoreExtent[3] = -1000000;
  if (store_->SlotCount() > 1) store::BoundsOfAllLines(StoreExtent);
}

void ServerCore::ListStores() {
  stores.clear();
  if (auto folder = plat::Root().Resolve("vsfdata"); folder && std::filesystem::is_directory(*folder)) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
      if (!entry.is_regular_file(ec)) continue;
      const std::string name = plat::PathTo1250(entry.path().filename());
      if (name.empty() || name[0] == '$' || name.size() < 4) continue;
      if (plat::CompareNoCase1250(name.substr(name.size() - 4), ".vsf") != 0) continue;
      stores.push_back(name);
    }
  }
  std::sort(stores.begin(), stores.end(), plat::NoCaseLess1250());
  if (storeFileName.empty() && !stores.empty()) storeFileName = stores.front();
  StoreListStale = false;
  Changed();
}

void ServerCore::LiBoTerenClick(const std::string& entry) {
  if (entry.empty()) return;
  selectedStore = entry;
  if (plat::CompareNoCase1250(entry, IniText("VSFDATA", VsfDataName.c_str(), storeFileName)) != 0)
    LoadStore(entry);
  Changed();
}

void ServerCore::LoadStore(const std::string& name) {
  StoreScope scope(*this);
  SelectedSegment = nullptr;
  SelectedSignal = nullptr;
  SelectedCurveRecord = SelectedOtherRecord = nullptr;
  trackName.clear();
  signalList.clear();
  chosenSignal = -1;
  ShowAspects();
  names_.reset();
  devices_.clear();
  devicesBuilt_ = false;
  // Tasks point into the store that is about to go.
  tasks.clear();
  if (ProgramIni) ProgramIni->WriteString("VSFDATA", VsfDataName, name);
  storeFileName = name;
  store_->Clear();
  storeNotice.clear();
  // A name that would leave the store folder loads nothing. What the opening tells (the damage of
  // the store, or why it was not taken) goes to the log and stays shown beside the map.
  if (!name.empty()) {
    if (!plat::NormalizeRelative(name) || name.find_first_of("\\/") != std::string::npos)
      storeNotice = "Nazwa pliku scenerii spoza folderu vsfdata: " + name;
    else if (auto file = plat::Root().Resolve(VsfDataFolder + name))
      storeNotice = store::OpenStoreFile(*store_, *file).notice;
    else
      storeNotice = std::string("Nie można otworzyć pliku "_cp) + VsfDataFolder + name;
    if (!storeNotice.empty()) Log("Sceneria " + name + ": " + storeNotice);
  }
  if (store_->SlotCount() != 0) {
    const store::VsfHeader* header = store_->Header();
    ViewCentre[0] = header->viewX;
    ViewCentre[1] = header->viewY;
    ZoomShift = ZoomAfterLoad(header->zoom);
    SetOrigin(*header);
    UpdateExtent();
    ForEachRecord(*store_, [](VsfRecord* r) {
      if (store::IsPathSegment(r)) store::SetRecordMark(r, 0);
      if (VsfRecord* second = SwitchSlot(r))
        second->SetU32At(kSwitchWordOffset, second->U32At(kSwitchWordOffset) & ~1u);
      return true;
    });
    ForEachRecord(*store_, [](VsfRecord* r) {
      if (store::IsVehicle(r)) {
        if (VsfRecord* linked = r->nameLink ? store::NameRecordOf(r) : nullptr)
          store::SetRecordMark(linked, 2);
      } else {
        switch (r->kind & 0xF007) {
          case 0x9005:
            r->SetU16At(kAspectWordOffset, 1);
            break;
          case 0x9006:
            r->SetU16At(kAspectWordOffset, 3);
            break;
          case 0x9007:
            r->SetU16At(kAspectWordOffset, 2);
            break;
          default:
            break;
        }
      }
      return true;
    });
    FillSignalList();
    DrawMap(true);
  }
  Changed();
}

// The signal list offers every main signal of the store, so a store without a usable map still
// has its signals at hand; a signal picked on the map is chosen in it (added if it were missing).
void ServerCore::FillSignalList() {
  signalList.clear();
  ForEachRecord(*store_, [this](VsfRecord* r) {
    if (IsMainSignal(r)) signalList.push_back({store::GetObjectText(r), r});
    return true;
  });
  std::stable_sort(signalList.begin(), signalList.end(), [](const SignalEntry& a, const SignalEntry& b) {
    return plat::CompareNoCase1250(a.text, b.text) < 0;
  });
}

// ---------------------------------------------------------------- tasks

int ServerCore::RowOf(std::string_view deviceName) const {
  for (size_t i = 0; i < tasks.size(); ++i)
    if (plat::CompareNoCase1250(tasks[i].task->deviceName, deviceName) == 0) return static_cast<int>(i);
  return -1;
}

int ServerCore::RowOf(const TServerTask* task) const {
  for (size_t i = 0; i < tasks.size(); ++i)
    if (tasks[i].task.get() == task) return static_cast<int>(i);
  return -1;
}

TServerTask* ServerCore::FindTask(std::string_view deviceName) const {
  const int row = RowOf(deviceName);
  return row < 0 ? nullptr : tasks[static_cast<size_t>(row)].task.get();
}

int ServerCore::InsertRow(std::unique_ptr<TServerTask> task) {
  const std::string& caption = task->deviceName;
  auto at =
      std::upper_bound(tasks.begin(), tasks.end(), caption, [](const std::string& c, const TaskRow& row) {
        return plat::CompareNoCase1250(c, row.task->deviceName) < 0;
      });
  TaskRow row;
  row.cells.push_back(task->wanted);
  while (static_cast<int>(row.cells.size()) < HighestSlot + 2) row.cells.push_back("x");
  row.task = std::move(task);
  const auto placed = tasks.insert(at, std::move(row));  // may move the rows: begin() after it
  return static_cast<int>(placed - tasks.begin());
}

void ServerCore::DeleteRow(int row) { tasks.erase(tasks.begin() + row); }

TServerTask* ServerCore::SubmitTask(std::unique_ptr<TServerTask> task, bool refresh) {
  if (!task) return nullptr;
  StoreScope scope(*this);
  const int row = RowOf(task->deviceName);
  if (task->record) store::SetRecordMarkBoth(task->record, 1);
  if (row >= 0) {
    TServerTask* existing = tasks[static_cast<size_t>(row)].task.get();
    if (task->dropWhenConfirmed && existing->sendMask == kAllUsers) {
      // Asked back before anybody was told: both cancel out.
      store::ClearRecordMark(existing->record);
      DeleteRow(row);
      Changed();
      return nullptr;
    }
    existing->sendMask = task->sendMask;
    existing->confirmedMask = task->confirmedMask;
    existing->wanted = task->wanted;
    existing->dropWhenConfirmed = task->dropWhenConfirmed;
    existing->followUp = std::move(task->followUp);
    tasks[static_cast<size_t>(row)].cells[0] = existing->wanted;
    task.reset();
    if (refresh) {
      RefreshTask(existing, row);
      existing = RowOf(existing) >= 0 ? existing : nullptr;
    }
    Changed();
    return existing;
  }
  task->confirmedMask = 0;
  TServerTask* added = task.get();
  const int newRow = InsertRow(std::move(task));
  if (refresh) {
    RefreshTask(added, newRow);
    if (RowOf(added) < 0) added = nullptr;  // complete at once and dropped
  }
  Changed();
  return added;
}

bool ServerCore::RefreshTask(TServerTask* task, int row) {
  if (row < 0 && task) row = RowOf(task);
  if (row < 0 || row >= static_cast<int>(tasks.size())) return false;
  TaskRow& r = tasks[static_cast<size_t>(row)];
  task = r.task.get();
  StoreScope scope(*this);
  if ((FreeSlotMask | task->confirmedMask) == kAllUsers) {
    store::ClearRecordMark(task->record);
    if (task->dropWhenConfirmed) {
      DeleteRow(row);
      Changed();
      return true;
    }
  } else if (task->record) {
    store::SetRecordMarkBoth(task->record, 1);
  }
  task->sendMask |= FreeSlotMask;
  task->confirmedMask &= ~FreeSlotMask;
  const uint32_t shown = FreeSlotMask | task->confirmedMask;
  if (static_cast<int>(r.cells.size()) < HighestSlot + 2)
    r.cells.resize(static_cast<size_t>(HighestSlot + 2), "x");
  for (int s = 0; s <= HighestSlot; ++s) r.cells[static_cast<size_t>(s + 1)] = (shown >> s) & 1 ? "v" : "x";
  Changed();
  if (!task->record) return false;
  return (store::RecordMark(task->record) & 1) == 0;
}

void ServerCore::RefreshAll() {
  std::vector<TServerTask*> all;
  for (const TaskRow& row : tasks) all.push_back(row.task.get());
  for (TServerTask* task : all)
    if (RowOf(task) >= 0) RefreshTask(task);
}

TServerTask* ServerCore::AddObjectTask(VsfRecord* record, const std::string& wanted,
                                       const std::string& followUp) {
  StoreScope scope(*this);
  auto task = std::make_unique<TServerTask>();
  task->record = record;
  task->deviceName = store::GetObjectText(record);
  task->wanted = wanted;
  task->dropWhenConfirmed = followUp.empty() ? 1 : 0;
  if (!followUp.empty()) {
    task->followUp = std::make_unique<TServerTask>();
    task->followUp->sendMask = 0;
    task->followUp->confirmedMask = 0;
    task->followUp->record = record;
    task->followUp->deviceName = task->deviceName;
    task->followUp->wanted = followUp;
  }
  return SubmitTask(std::move(task), true);
}

void ServerCore::Timer1Timer() {
  if (inTick_) return;
  inTick_ = true;
  StoreScope scope(*this);
  BlinkPhase ^= 1;
  bool rebuild = MapRebuildFlag;
  MapRebuildFlag = false;
  for (size_t i = 0; i < tasks.size(); ++i) {
    TServerTask* task = tasks[i].task.get();
    if (task->dropWhenConfirmed && (FreeSlotMask | task->confirmedMask) == kAllUsers) {
      rebuild |= RefreshTask(task, static_cast<int>(i));
    } else if ((task->sendMask & ~FreeSlotMask) != 0) {
      const bool colon = switchSyntax == 0 && store::IsTrackSwitch(task->record);
      const Frame frame = EventFrame(task->deviceName, task->wanted, colon);
      for (int s = 0; s <= HighestSlot; ++s) {
        TServerUser& user = userSlots[static_cast<size_t>(s)];
        // A connection that has not logged in yet (with a password set) is told nothing; its bit
        // stays set, so it hears the task once admitted.
        if (!user.connection || !user.admitted || !(task->sendMask & user.userBit)) continue;
        if (Send(s, frame)) {
          task->sendMask &= ~user.userBit;
          task->confirmedMask &= ~user.userBit;
        }
      }
    }
  }
  if (memo.size() > 50) memo.pop_front();
  DrawMap(rebuild);
  if (trace == Trace::On) {
    const int first = FirstConnectedSlot();
    if (first >= 0) Send(first, VehiclesFrame(FollowedVehicle));
  }
  if (TrackingPause > 0) {
    --TrackingPause;
    if (trace == Trace::On) trace = Trace::Paused;
  } else if (trace == Trace::Paused) {
    trace = Trace::On;
  }
  inTick_ = false;
  Changed();
}

int ServerCore::FirstConnectedSlot() const {
  for (int s = 0; s <= HighestSlot; ++s)
    if (userSlots[static_cast<size_t>(s)].connection && userSlots[static_cast<size_t>(s)].state == 1)
      return s;
  return -1;
}

bool ServerCore::Send(int slot, const Frame& frame) {
  TCustomWinSocketPlus* connection = userSlots[static_cast<size_t>(slot)].connection;
  if (!connection || !frame.Ok()) return false;
  const int count = static_cast<int>(frame.bytes.size());
  return connection->SendBuf(frame.bytes.data(), count) == count;
}

// ---------------------------------------------------------------- the server's life

bool ServerCore::Listening() const { return socket_ && socket_->Active(); }

int ServerCore::ListeningPort() const { return socket_ ? socket_->Socket()->GetLocalPort() : -1; }

void ServerCore::CreateServerSocket() {
  socket_ = std::make_unique<TServerSocketPlus>();
  socket_->OnListen = [this](TCustomWinSocketPlus*) { ServerListen(); };
  socket_->SetOnClientEvent(ciConnect, [this](TCustomWinSocketPlus* s) { ClientConnect(s); });
  socket_->SetOnClientEvent(ciDisconnect, [this](TCustomWinSocketPlus* s) { ClientDisconnect(s); });
  socket_->SetOnClientEvent(ciRead, [this](TCustomWinSocketPlus* s) { ClientRead(s); });
  socket_->SetOnClientEvent(ciWrite, [](TCustomWinSocketPlus*) {});
  socket_->SetOnClientError(
      [this](TCustomWinSocketPlus* s, TErrorEventPlus, int& code) { ClientError(s, code); });
  socket_->SetServerType(stNonBlocking);
  socket_->SetPort(kDefaultServerPort);
}

void ServerCore::BuStartClick() {
  if (!socket_) CreateServerSocket();
  if (socket_->Active()) {
    for (int s = 0; s <= HighestSlot; ++s) {
      TServerUser& user = userSlots[static_cast<size_t>(s)];
      if (user.connection) user.connection->Close();
      user.state = 3;
    }
    socket_->Close();
    storeGroupVisible = true;
    startCaption = "Uruchom serwer";
    Log(std::string("Serwer wyłączony"_cp));
    log_.Close();
    return;
  }
  if (selectedStore.empty()) return;
  // "Numer portu serwera": empty is the usual port, 0 any free one; another text that is no port
  // starts nothing and says why.
  static const plat::NumberField kPort{"Numer portu serwera", 0, 65535, false, {}, true};
  int port = kDefaultServerPort;
  if (portText.find_first_not_of(' ') != std::string::npos) {
    std::string refusal;
    const std::optional<double> value = plat::ReadNumberField(portText, kPort, &refusal);
    if (!value) {
      Log(refusal);
      return;
    }
    port = static_cast<int>(*value);
  }
  if (logTraffic) {
    std::string error;
    if (!log_.CreateInRoot(&error)) Log("server.log: " + error);
    log_.SetLimit(logLimit);
  }
  cellBox = cellNames;
  if (!names_) BuildNames();
  socket_->SetAddress(listenAddress);
  socket_->SetPort(port);
  socket_->Open();
  if (!socket_->Active()) log_.Close();  // the layer told the user why
  Changed();
}

void ServerCore::BuildNames() {
  StoreScope scope(*this);
  bool withCells = cellNames;
  if (withCells) {
    if (!store::CurrentCellFile) store::CurrentCellFile = new store::CellFile();
    if (!store::CurrentCellFile->Loaded()) {
      const std::string file = GisDataFolder + store::CoordinateSystemName() + ".DEF";
      if (!plat::Root().Exists(file) || !store::CurrentCellFile->LoadFromFile(file)) withCells = false;
    }
    if (!withCells) cellNames = cellBox = false;
  }
  size_t size = 65536;
  std::vector<std::pair<VsfRecord*, std::string>> segments;
  ForEachRecord(*store_, [&](VsfRecord* r) {
    if (store::IsPathSegment(r)) {
      std::string text = store::GetObjectText(r);
      size += TNames::CostOf(text.size() + (withCells ? 4 : 0));
      segments.emplace_back(r, std::move(text));
    }
    return true;
  });
  names_ = std::make_unique<TNames>();
  names_->Init((size | 65535) + 1);
  const store::VsfHeader* header = store_->Header();
  const double originEast = header ? header->OriginEastKm() * 1000.0 : 0.0;
  const double originNorth = header ? header->OriginNorthKm() * 1000.0 : 0.0;
  for (auto& [record, text] : segments) {
    if (text == "none") continue;
    if (withCells && text.find('_') == std::string::npos) {
      const int column = static_cast<int>(std::floor(originEast / 1000.0 + record->End1().x / 8192000.0));
      const int row = static_cast<int>(std::floor(originNorth / 1000.0 + record->End1().y / 8192000.0));
      text = store::CurrentCellFile->CodeAt(column, row) + "_" + text;
    }
    names_->Add(0, Lower(text), record);
  }
  names_->Rebalance(0);
}

void ServerCore::ServerListen() {
  storeGroupVisible = false;
  startCaption = "Zatrzymaj serwer";
  // The line names the store served, so that a user with several of them knows which one it is.
  Log("Serwer gotowy na porcie " + std::to_string(socket_->Socket()->GetLocalPort()) + ", sceneria: " +
      (storeFileName.empty() ? std::string("(brak)") : "vsfdata\\" + storeFileName));
}

UserRow* ServerCore::UserRowOf(int slot) {
  for (UserRow& row : users)
    if (row.slot == slot) return &row;
  return nullptr;
}

void ServerCore::SendGreeting(int slot) { Send(slot, GreetingFrame(selectedStore, false)); }

void ServerCore::ClientConnect(TCustomWinSocketPlus* socket) {
  Log(std::string("Podlączono: "_cp) + socket->GetRemoteAddress() + ":" +
      std::to_string(socket->GetRemotePort()));
  int slot = -1;
  for (int s = 0; s < kUserSlots; ++s)
    if (FreeSlotMask & (1u << s)) {
      slot = s;
      break;
    }
  if (slot < 0) {
    // No slot: the client is told why, then let go (its bytes would have nowhere to go).
    const Frame greeting = GreetingFrame(selectedStore, true);
    socket->SendBuf(greeting.bytes.data(), static_cast<int>(greeting.bytes.size()));
    const uint64_t serial = socket->Serial();
    QTimer::singleShot(0, context_.get(), [this, serial] {
      if (!socket_) return;
      TServerWinSocketPlus* server = socket_->Socket();
      for (int i = 0; i < server->GetActiveConnections(); ++i)
        if (TCustomWinSocketPlus* c = server->GetConnections(i); c && c->Serial() == serial && !c->Data) {
          c->Close();
          return;
        }
    });
    return;
  }
  TServerUser& user = userSlots[static_cast<size_t>(slot)];
  HighestSlot = std::max(HighestSlot, slot);
  user.userBit = 1u << slot;
  FreeSlotMask &= ~user.userBit;
  user.name = socket->GetRemoteAddress() + ":" + std::to_string(socket->GetRemotePort());
  user.connection = socket;
  user.state = 1;
  user.admitted = password.empty();
  user.frame.Reset();
  socket->Data = &user;

  UserRow* row = UserRowOf(slot);
  if (!row) {
    users.push_back(UserRow{});
    row = &users.back();
  }
  row->slot = slot;
  row->caption = user.name;
  row->cells = {std::to_string(slot), user.placeholderName, "?", Now(), "", ""};

  SendGreeting(slot);
  while (static_cast<int>(taskColumns.size()) < HighestSlot + 3)
    taskColumns.push_back("#" + std::to_string(taskColumns.size() - 2));
  RefreshAll();
  DrawMap(true);
  Changed();
}

void ServerCore::ClientDisconnect(TCustomWinSocketPlus* socket) {
  Log(std::string("Odlączono: "_cp) + socket->GetRemoteAddress());
  auto* user = static_cast<TServerUser*>(socket->Data);
  if (!user) return;
  socket->Data = nullptr;
  const int slot = static_cast<int>(user - userSlots.data());
  if (UserRow* row = UserRowOf(slot)) {
    row->cells[ucTyp] = "?";
    row->cells[ucPodlaczony].clear();
    row->cells[ucOstatnio].clear();
  }
  FreeSlotMask |= user->userBit;
  user->connection = nullptr;
  user->admitted = false;
  user->frame.Reset();
  RefreshAll();
  user->state = 0;
  DrawMap(true);
  Changed();
}

void ServerCore::ClientRead(TCustomWinSocketPlus* socket) {
  auto* user = static_cast<TServerUser*>(socket->Data);
  if (!user) {
    // A connection without a slot is on its way out: its bytes are dropped.
    char sink[4096];
    while (socket->ReceiveLength() > 0 && socket->ReceiveBuf(sink, sizeof sink) > 0) {
    }
    return;
  }
  const int slot = static_cast<int>(user - userSlots.data());
  user->frame.Read(*socket,
                   [this, slot](const uint8_t* payload, int length) { HandlePacket(payload, length, slot); });
}

void ServerCore::ClientError(TCustomWinSocketPlus* socket, int& code) {
  if (log_.IsOpen()) log_.WriteError(code);
  TellLogCut();
  auto* user = static_cast<TServerUser*>(socket->Data);
  switch (code) {
    case wsa::kConnectionAborted:
    case wsa::kConnectionReset:
      Log(std::string("Błąd połączenia: "_cp) + std::to_string(code) + ".");
      code = 0;
      break;
    case wsa::kNoBufferSpace:
    case wsa::kNotConnected:
    case wsa::kTimedOut:
      if (user) user->state = 2;
      socket->Close();
      if (user) user->state = 3;
      code = 0;
      break;
    default:
      Log(std::string("Błąd połączenia: "_cp) + std::to_string(code) + ".");
      break;
  }
}

void ServerCore::ButtonKickClick(int slot) {
  if (slot < 0 || slot >= kUserSlots) return;
  if (TCustomWinSocketPlus* c = userSlots[static_cast<size_t>(slot)].connection) c->Close();
}

// ---------------------------------------------------------------- packets

void ServerCore::HandlePacket(const uint8_t* payload, int length, int slot) {
  if (length < 1 || slot < 0 || slot >= kUserSlots) return;
  UserRow* row = UserRowOf(slot);
  if (!row) return;
  StoreScope scope(*this);
  row->cells[ucOstatnio] = Now();
  if (log_.IsOpen()) log_.WritePacket(payload, length);
  TellLogCut();
  const PacketView packet{payload, length};
  const int type = packet.Type();
  TServerUser& user = userSlots[static_cast<size_t>(slot)];
  // With a password set, nothing but the greeting and the login acts before a good login.
  if (!user.admitted && type != 0 && type != 1) {
    Log("Brak logowania: " + user.name);
    if (user.connection) user.connection->Close();
    return;
  }
  const std::string text = PacketText(packet.Text());
  switch (type) {
    case 0:
      if (text == "*") {
        SendGreeting(slot);
      } else {
        row->cells[ucTyp] = text;
        // The version the client reported: before its login its name is only the placeholder.
        Log("Wersja: " + text);
      }
      break;
    case 1: {
      const size_t comma = text.find(',');
      const std::string login = text.substr(0, comma);
      if (!password.empty()) {
        // The password is compared and forgotten; it reaches no list, memo or file.
        const std::string given = comma == std::string::npos ? std::string() : text.substr(comma + 1);
        unsigned diff = given.size() != password.size();
        for (size_t i = 0; i < given.size() && i < password.size(); ++i)
          diff |= unsigned(given[i] ^ password[i]);
        if (diff) {
          Log("Logowanie odrzucone: " + login);
          if (user.connection) user.connection->Close();
          return;
        }
        user.admitted = true;
      }
      Log("Logowanie: " + login);
      row->cells[ucNazwa] = login;
      user.name = login;
      const size_t column = static_cast<size_t>(slot) + 2;
      if (column < taskColumns.size()) taskColumns[column] = login + "#" + std::to_string(slot);
      break;
    }
    case 2:
      HandleEvent(text, slot);
      break;
    case 3:
      Log("Rozkaz: " + text);
      break;
    case 4:
    case 9:
      Occupancy(text, false);
      break;
    case 8:
      Occupancy(text, true);
      break;
    case 6:
      if (text != "none") {
        const bool listed = std::any_of(vehicles.begin(), vehicles.end(), [&](const std::string& v) {
          return plat::CompareNoCase1250(v, text) == 0;
        });
        if (!listed && vehicles.size() < kVehicleCap) vehicles.push_back(text);
      } else if (!vehicles.empty()) {
        selectedVehicle = 0;
      }
      Log("Pojazd: " + text);
      break;
    case 7: {
      float x = 0, y = 0;
      if (!packet.Position(x, y) || !std::isfinite(x) || !std::isfinite(y)) break;
      const double ux = std::floor(double(x) * 8192.0 + 0.5), uy = std::floor(double(y) * 8192.0 + 0.5);
      if (std::fabs(ux) > 2e9 || std::fabs(uy) > 2e9) break;  // off every store
      if (trace == Trace::On && TrackingPause == 0) {
        ViewCentre[0] = static_cast<int32_t>(ux);
        ViewCentre[1] = static_cast<int32_t>(uy);
        DrawMap(true);
      }
      break;
    }
    default:
      Log("Nieznany typ " + std::to_string(type) + std::string(", długość "_cp) + std::to_string(length));
      break;
  }
  Changed();
}

void ServerCore::Occupancy(std::string_view text, bool occupied) {
  if (busyDisplay == 1 || !names_) return;
  auto* record = static_cast<VsfRecord*>(names_->Find(0, Lower(text)));
  if (!record || !store::IsPathSegment(record)) return;
  if (occupied) {
    store::SetRecordMark(record, 2);
    ++OccupiedCount;
  } else {
    store::ClearRecordMark(record);
    OccupiedCount = std::max(0, OccupiedCount - 1);
  }
  busyLabel = "Zaj.: " + std::to_string(OccupiedCount);
  MapRebuildFlag = true;
}

// ---------------------------------------------------------------- event reports

std::string ServerCore::SwitchWanted(int position) const {
  const bool plusThrown = switchSyntax == 2;
  return (position == 1) != plusThrown ? "-" : "+";
}

void ServerCore::HandleEvent(std::string text, int slot) {
  text = Lower(text);
  if (const size_t comma = text.find(','); comma != std::string::npos) text.resize(comma);
  Log("Event: " + text);
  const size_t n = text.size();
  if (n >= 3) {
    const char last = text[n - 1], before = text[n - 2];
    if ((last == '0' || last == '1') && (before == '_' || (before >= 'a' && before <= 'd')))
      return SwitchReport(text, slot);
    if ((last == 'c' || last == 'd') && (before == 'a' || before == 'b')) return CrossOverReport(text, slot);
  }
  SignalReport(text, slot);
}

void ServerCore::SwitchReport(const std::string& text, int slot) {
  const uint32_t bit = 1u << slot;
  const size_t n = text.size();
  const int position = text[n - 1] == '1' ? 1 : 0;
  std::string name = text.substr(0, text[n - 2] == '_' ? n - 2 : n - 1);
  TServerTask* task = FindTask(name);
  if (!task && text[n - 3] == '_' && n - 3 < name.size()) {
    std::string alt = name;
    alt.erase(n - 3, 1);
    const auto& named = DevicesNamed(alt);
    if (std::any_of(named.begin(), named.end(), [](VsfRecord* r) { return store::IsTrackSwitch(r); })) {
      if (TServerTask* t = FindTask(alt)) {
        task = t;
        name = alt;
      }
    }
  }
  const std::string expected = SwitchWanted(position);
  if (task) {
    if (task->wanted == expected)
      task->confirmedMask |= bit;
    else
      task->confirmedMask &= ~bit;
    if (RefreshTask(task)) DrawMap(true);
    return;
  }
  for (VsfRecord* r : DevicesNamed(name)) {
    if (!store::IsTrackSwitch(r)) continue;
    VsfRecord* second = SwitchSlot(r);
    if (!second || SwitchPosition(r) == position) return;
    second->SetU32At(kSwitchWordOffset, second->U32At(kSwitchWordOffset) ^ 1u);
    if (instructorMode) {
      auto t = std::make_unique<TServerTask>();
      t->record = r;
      // Named as the dispatcher's switch tasks are, so both kinds meet in one row.
      t->deviceName = store::GetObjectText(r);
      t->wanted = expected;
      t->dropWhenConfirmed = position == 0 ? 1 : 0;
      t->sendMask = ~bit;
      // The reporting user has the state already: counted as confirmed once the row stands.
      if (TServerTask* listed = SubmitTask(std::move(t), false)) {
        listed->confirmedMask |= bit;
        listed->sendMask &= ~bit;
        RefreshTask(listed);
      }
    }
    DrawMap(true);
    return;
  }
}

void ServerCore::CrossOverReport(const std::string& text, int slot) {
  const uint32_t bit = 1u << slot;
  TServerTask* task = FindTask(std::string_view(text).substr(0, text.size() - 2));
  if (!task) return;
  if (task->wanted == text.substr(text.size() - 2))
    task->confirmedMask |= bit;
  else
    task->confirmedMask &= ~bit;
  if (RefreshTask(task)) DrawMap(true);
}

void ServerCore::SignalReport(const std::string& text, int slot) {
  const uint32_t bit = 1u << slot;
  const size_t cut = text.rfind('_');
  if (cut == std::string::npos) return;
  const std::string name = text.substr(0, cut), aspect = text.substr(cut + 1);
  const SignalAspect* entry = FindSignalAspect(aspect);
  if (!entry) return;
  const std::string wanted = "_" + aspect;
  if (TServerTask* task = FindTask(name)) {
    auto resend = [&](TServerTask* t) {
      t->sendMask |= bit;
      t->confirmedMask &= ~bit;
    };
    if (task->wanted == wanted) {
      task->confirmedMask |= bit;
    } else if (!(task->confirmedMask & ~task->sendMask & bit)) {
      resend(task);
    } else if (entry->value == 1 || entry->value == 4) {
      if (task->followUp && task->followUp->wanted == wanted) {
        task->followUp->confirmedMask |= bit;
        if ((task->confirmedMask | FreeSlotMask) == kAllUsers && (task->sendMask & ~FreeSlotMask) == 0) {
          std::unique_ptr<TServerTask> next = std::move(task->followUp);
          task = SubmitTask(std::move(next), false);
          if (!task) return;
        }
      } else {
        resend(task);
      }
    } else {
      resend(task);
    }
    VsfRecord* record = task->record;
    if (RefreshTask(task) && IsSignal(record)) {
      record->SetU16At(kAspectWordOffset, static_cast<uint16_t>(entry->value));
      DrawMap(true);
    }
    return;
  }
  if (!instructorMode) return;
  const std::vector<VsfRecord*> matches = DevicesNamed(name);
  for (VsfRecord* r : matches) {
    if (!IsSignal(r)) continue;
    r->SetU16At(kAspectWordOffset, static_cast<uint16_t>(entry->value));
    if (aspect != "s1" && aspect != "os1" && aspect != "ms1") {
      std::string closing = "_s1";
      if (aspect[0] == 'o')
        closing = "_os1";
      else if (((r->U32At(kLightWordOffset) >> 3) & 7) == 4)
        closing = "_ms1";
      if (TServerTask* t = AddObjectTask(r, wanted, closing)) {
        t->sendMask = 0;
        t->confirmedMask = kAllUsers;
      }
      store::ClearRecordMark(r);
    }
    DrawMap(true);
  }
  Changed();
}

const std::vector<VsfRecord*>& ServerCore::DevicesNamed(const std::string& lowerName) {
  if (!devicesBuilt_) {
    devicesBuilt_ = true;
    ForEachRecord(*store_, [this](VsfRecord* r) {
      if (store::IsTrackSwitch(r) || IsSignal(r)) devices_[Lower(store::GetObjectText(r))].push_back(r);
      return true;
    });
  }
  static const std::vector<VsfRecord*> none;
  const auto found = devices_.find(lowerName);
  return found == devices_.end() ? none : found->second;
}

// ---------------------------------------------------------------- the dispatcher's controls

bool ServerCore::SignalSelected() const { return IsMainSignal(SelectedSignal); }

void ServerCore::SignalTask(const std::string& wanted, const std::string& followUp) {
  AddObjectTask(SelectedSignal, wanted, followUp);
}

void ServerCore::CentreOn(VsfRecord* record) {
  if (!record) return;
  // Signals and poles stand at their first control point; their end 1 is only the mast's foot.
  ViewCentre[0] = record->Control1().x;
  ViewCentre[1] = record->Control1().y;
  if (ZoomShift > 11) ZoomShift = 11;  // the zoom list's "2px/m - 500mm"
  TrackingPause = 10;
  DrawMap(true);
}

void ServerCore::ZamknijClick() {
  if (!SignalSelected()) return;
  for (int code : LightCodes(SelectedSignal)) {
    if (code == 4) {
      SignalTask("_ms1", "");
      break;
    }
    if (code == 1) {
      SignalTask("_s1", "");
      break;
    }
  }
  CentreOn(SelectedSignal);
}

void ServerCore::ButtonMs2Click() {
  if (!SignalSelected()) return;
  if (HasLight(SelectedSignal, 5)) SignalTask("_ms2", HasLight(SelectedSignal, 1) ? "_s1" : "_ms1");
  CentreOn(SelectedSignal);
}

void ServerCore::ButtonSzClick() {
  if (!SignalSelected()) return;
  if (HasLight(SelectedSignal, 5)) SignalTask("_sz1", "_s1");
  CentreOn(SelectedSignal);
}

void ServerCore::Button10Click() {
  if (!SignalSelected()) return;
  if (w24) {
    w24 = false;
    SignalTask("_w24", "_w24off");
  }
  SignalTask("_s" + editS, editS == "1" ? "" : "_s1");
  CentreOn(SelectedSignal);
}

void ServerCore::LiBoLightsDblClick(const std::string& entry) {
  if (!SignalSelected() || entry.empty()) return;
  std::string aspect = entry.substr(0, entry.find(' '));
  if (aspect == "Sz") aspect = "sz1";
  if (w24) {
    w24 = false;
    SignalTask("_w24", "_w24off");
  }
  SignalTask("_" + Lower(aspect), aspect == "S1" ? "" : "_s1");
  CentreOn(SelectedSignal);
}

void ServerCore::ButtonJazdaClick() { CentreOn(SelectedSignal); }

void ServerCore::SelectListedSignal(int index, std::string_view shown, bool centre) {
  const auto named = [&](int i) {
    return i >= 0 && i < static_cast<int>(signalList.size()) &&
           (shown.empty() || signalList[static_cast<size_t>(i)].text == shown);
  };
  if (!named(index)) {
    if (shown.empty()) return;
    const auto found = std::find_if(signalList.begin(), signalList.end(),
                                    [&](const SignalEntry& e) { return e.text == shown; });
    if (found == signalList.end()) return;
    index = static_cast<int>(found - signalList.begin());
  }
  chosenSignal = index;
  SelectSignal(signalList[static_cast<size_t>(index)].record, centre);
}

void ServerCore::ShowAspects() {
  lights.clear();
  ms2Shown = szShown = false;
  std::fill(std::begin(SignalFrame), std::end(SignalFrame), 0);
  if (!SelectedSignal) return;
  const std::string letters = LampLetters(SelectedSignal->U32At(kLightWordOffset));
  lights = AspectEntries(letters);
  ms2Shown = letters.find('b') != std::string::npos;
  szShown = ms2Shown;
  const int64_t x = SelectedSignal->Control1().x, y = SelectedSignal->Control1().y;
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  SignalFrame[0] = clamp(x - 24000);
  SignalFrame[1] = clamp(y - 24000);
  SignalFrame[2] = clamp(x + 24000);
  SignalFrame[3] = clamp(y + 24000);
}

void ServerCore::LiBoSignalClick(int index, std::string_view shown) { SelectListedSignal(index, shown, false); }

void ServerCore::LiBoSignalDblClick(int index, std::string_view shown) {
  SelectListedSignal(index, shown, true);
  TrackingPause = 10;
}

void ServerCore::BuMinusClick() {
  if (SwitchPosition(SelectedSegment) == 0) BuSwitchClick();
}

void ServerCore::Button6Click() {
  if (SwitchPosition(SelectedSegment) == 1) BuSwitchClick();
}

void ServerCore::BuBusyRefreshClick() {
  StoreScope scope(*this);
  ForEachRecord(*store_, [](VsfRecord* r) {
    if (store::IsPathSegment(r)) store::ClearRecordMark(r);
    return true;
  });
  OccupiedCount = 0;
  DrawMap(true);
  if (socket_ && socket_->Socket()->GetActiveConnections() > 0) {
    const Frame query = OccupancyQueryFrame();
    socket_->Socket()->GetConnections(0)->SendBuf(query.bytes.data(), static_cast<int>(query.bytes.size()));
  }
  Changed();
}

void ServerCore::BuVehiclesClick() {
  vehicles.clear();
  selectedVehicle = -1;
  if (socket_ && socket_->Socket()->GetActiveConnections() > 0) {
    const Frame request = VehiclesFrame({});
    socket_->Socket()->GetConnections(0)->SendBuf(request.bytes.data(),
                                                  static_cast<int>(request.bytes.size()));
  }
  Changed();
}

void ServerCore::Button9Click() {
  if (selectedVehicle < 0 || selectedVehicle >= static_cast<int>(vehicles.size())) return;
  trace = Trace::On;
  ChBoTraceClick();
}

void ServerCore::ChBoTraceClick() {
  if (vehicles.empty()) {
    BuVehiclesClick();
    return;
  }
  if (selectedVehicle >= 0 && selectedVehicle < static_cast<int>(vehicles.size()))
    FollowedVehicle = vehicles[static_cast<size_t>(selectedVehicle)];
  Changed();
}

void ServerCore::RaGrSwitchCfgClick(int index) {
  switchSyntax = std::clamp(index, 0, 2);
  if (!suppressSwitchWrite_ && ProgramIni) ProgramIni->WriteInteger("VARNOLET", "switches", switchSyntax);
}
