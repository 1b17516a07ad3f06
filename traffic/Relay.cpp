/*
 * Carries traffic both ways between a simulator link and a server socket, driven by Timer1Timer.
 * In a tick ReadServer feeds received bytes through the frame reassembly to HandleServerFrame,
 * which logs them or makes records for the link; the link's own records go to WMCopyData, which
 * turns them into packets. Packets made during the tick gather in tickFrames_ and leave in one
 * send at its end. The socket's callbacks move the state between connected and disconnected, and
 * the tick's countdown starts new attempts. The window reads the public fields after Changed() has
 * told it to.
 */
#include "traffic/Relay.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/Numberfield.h"
#include "platform/Numbers.h"
#include "platform/Registry.h"
#include "shell/Globals.h"
#include "traffic/Scktplus.h"

using namespace plat::literals;

namespace {

std::string S(std::string_view text) { return std::string(text); }

// The registry key of the relay's passwords; each value is named by login, address and port.
constexpr const char* kPasswordKey = "Software\\Varnolet\\Multiplayer";

std::string PasswordName(const RelayProfile& p) { return p.login + "@" + p.ip + ":" + p.port; }

// "Numer portu serwera" and the tick's time limit, read as every number field is.
const plat::NumberField kPortField{"Numer portu serwera"_cp, 1, 65535, false, {}, true};
const plat::NumberField kReadWaitField{"Czas pracy taktu [ms]", 1, 1000, false, {}, true};

// The port field as a number: 42400 when it is empty, 0 when it is no port.
int PortOf(const std::string& text) {
  // A field of nothing but spaces counts as empty and gives the default. Text the number field
  // refuses gives 0, which Connect turns into a logged refusal.
  if (text.find_first_not_of(' ') == std::string::npos) return 42400;
  const std::optional<double> port = plat::ReadNumberField(text, kPortField);
  return port ? static_cast<int>(*port) : 0;
}

// Appends at the end, so the list keeps the order of first appearance. An empty item, a duplicate
// or a full list leaves it unchanged, without a message.
template <class List>
void AddOnce(List& list, const std::string& item, size_t cap) {
  if (item.empty() || list.size() >= cap) return;
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

Frame RelayFrame(int type, std::string_view text) {
  Frame f;
  // The limit of type 0, 252 bytes, holds for every type here because the text starts at payload
  // byte 3 whatever the type, an order included.
  if (text.size() > static_cast<size_t>(MaxPacketText(0))) {
    f.error = S("Pakiet typu "_cp) + std::to_string(type) + S(" za długi ("_cp) + std::to_string(text.size()) +
              " > " + std::to_string(MaxPacketText(0)) + ")";
    return f;
  }
  f.bytes = "@@@@";
  f.bytes.append(text);
  // The first two "@" are placeholders for the length and the type. With "abc" the string has 7
  // bytes, so the length byte is 6: type, two fillers and three of text.
  f.bytes[0] = static_cast<char>(f.bytes.size() - 1);
  f.bytes[1] = static_cast<char>(type);
  return f;
}

std::string LoginText(std::string_view login, std::string_view password) {
  std::string text(login);
  // The first comma must be the one between login and password, so those inside the login are
  // replaced. Commas in the password stay: "a,b" and "c,d" give "a_b,c,d".
  std::replace(text.begin(), text.end(), ',', '_');
  text += ',';
  text.append(password);
  return text;
}

// ---------------------------------------------------------------- profiles

std::vector<std::pair<std::string, int>> RelayProfiles::List() const {
  std::vector<std::pair<std::string, int>> list;
  // Gaps in the numbering are allowed: with connect0 and connect3 present, the list holds the
  // numbers 0 and 3.
  for (int n = 0; n <= 9; ++n)
    if (ini_.SectionExists(Section(n))) list.emplace_back(ini_.ReadString(Section(n), "name", "1"), n);
  return list;
}

RelayProfile RelayProfiles::Load(int number) const {
  RelayProfile p;
  const std::string section = Section(number);
  p.number = number;
  p.ip = ini_.ReadString(section, "ip", "127.0.0.1");
  p.port = ini_.ReadString(section, "port", "42400");
  p.login = ini_.ReadString(section, "login", "");
  // Any text other than "0" switches retry on; a missing key leaves it off.
  p.retry = ini_.ReadString(section, "retry", "0") != "0";
  p.save = ini_.ReadInteger(section, "save", 1) != 0;
  p.window = ini_.ReadString(section, "window", "VK45");
  p.name = ini_.ReadString(section, "name", "1");
  // Login, address and port must be loaded by now, since PasswordName builds the value's name from
  // them.
  plat::Registry reg;
  if (reg.OpenKeyReadOnly(kPasswordKey) && reg.ValueExists(PasswordName(p)))
    p.password = reg.ReadString(PasswordName(p));
  else
    p.password = ini_.ReadString(section, "password", "");  // a profile written before
  return p;
}

std::optional<int> RelayProfiles::FreeNumber() const {
  for (int n = 0; n <= 9; ++n)
    if (!ini_.SectionExists(Section(n))) return n;
  return std::nullopt;
}

// Writes the settings first and the password last. A number outside 0..9 is replaced by a free one
// in the caller's own profile, so the caller learns which section was used.
bool RelayProfiles::Save(RelayProfile& p, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (p.number < 0 || p.number > 9) {
    const std::optional<int> free = FreeNumber();
    if (!free) return fail(S("Jest już 10 profili połączeń (connect0..connect9): nowy nie został zapisany"_cp));
    p.number = *free;
  }
  const std::string section = Section(p.number);
  // The chain stops at the first write that fails; LastError then speaks of that write.
  bool ok = ini_.WriteString(section, "ip", p.ip) && ini_.WriteString(section, "port", p.port) &&
            ini_.WriteString(section, "login", p.login) && ini_.WriteString(section, "name", p.name) &&
            ini_.WriteString(section, "retry", p.retry ? "1" : "0") &&
            ini_.WriteString(section, "window", p.window);
  if (!ok) return fail(S("Nie zapisano profilu: "_cp) + ini_.LastError());
  // The password of an older profile leaves the settings file.
  if (ini_.ValueExists(section, "password")) ini_.DeleteKey(section, "password");
  plat::Registry reg;
  if (!reg.OpenKey(kPasswordKey, true) || !reg.WriteString(PasswordName(p), p.password))
    return fail(S("Nie zapisano hasła profilu w rejestrze użytkownika"_cp));
  return true;
}

// ---------------------------------------------------------------- the relay

RelayCore::RelayCore()
    : loginCaption(S("Zaloguj się do serwera"_cp)),
      client_(std::make_unique<TClientSocketPlus>()),
      connectTimer_(std::make_unique<QTimer>()) {
  // One shot per attempt: Connect starts it, and Connected or a connect error stops it.
  connectTimer_->setSingleShot(true);
  connectTimer_->setInterval(kConnectTimeoutMs);
  QObject::connect(connectTimer_.get(), &QTimer::timeout, [this] { ConnectTimedOut(); });
  client_->OnConnect = [this](TCustomWinSocketPlus*) { Connected(); };
  client_->OnDisconnect = [this](TCustomWinSocketPlus*) { Disconnected(); };
  client_->OnError = [this](TCustomWinSocketPlus*, TErrorEventPlus kind, int& code) {
    // Errors are the log's, never a message box: a failed attempt is tried again.
    if (kind == eeConnect) {
      // The attempt is over, so the timer must not report it a second time as a timeout.
      connectPending_ = false;
      connectTimer_->stop();
      // Reconnection tries every tick: only the first failure in a row is logged.
      if (failedAttempts_++ == 0)
        Log(S("Nie można połączyć z serwerem "_cp) + targetAddress_ + ":" + std::to_string(targetPort_) +
          S(" (błąd "_cp) + std::to_string(code) + ")");
    } else {
      // An error on a standing connection is only remembered here; Disconnected uses it to tell a
      // broken connection from one the server closed in order.
      connectionError_ = true;
    }
    // Cleared last, because the log line above still needs the code.
    code = 0;
  };
  link_.closed = [this] {
    // The simulator went away: its process id no longer names anything.
    handleText = "0";
    Changed();
  };
}

RelayCore::~RelayCore() {
  // The callbacks hold this object's address. They are taken away before Close, so that closing
  // the socket cannot run Disconnected or reach the window while the object is being destroyed.
  changed = nullptr;
  client_->OnConnect = nullptr;
  client_->OnDisconnect = nullptr;
  client_->OnError = nullptr;
  if (client_->Socket()) client_->Socket()->Close();
  link_.closed = nullptr;
}

void RelayCore::Log(std::string line) {
  // The revision goes up with each line, so a reader can tell that memo changed even when it
  // stands at its cap and its size stays at 500.
  ++memoRevision;
  memo.push_back(std::move(line));
  if (memo.size() > kMemoCap) memo.erase(memo.begin(), memo.begin() + static_cast<long>(memo.size() - kMemoCap));
  Changed();
}

// May be null when no file was set and the program has none; the callers check for that.
plat::IniFile* RelayCore::ProfileIni() const { return profileFile_ ? profileFile_ : ProgramIni.get(); }

void RelayCore::SendFrame(std::string_view bytes) {
  // Bytes meant for a closed connection are dropped, not kept for the next one.
  if (connected != 1 || !client_->Socket()) return;
  if (inTick_) {
    // The frames of one tick leave together at its end: one send instead of hundreds.
    tickFrames_.append(bytes);
    return;
  }
  Put(bytes);
}

void RelayCore::FlushTickFrames() {
  // Cleared before anything else, so that later SendFrame calls write at once again. The buffer is
  // emptied even when the connection went down during the tick; otherwise its frames would reach
  // the next server.
  inTick_ = false;
  if (!tickFrames_.empty() && connected == 1) Put(tickFrames_);
  tickFrames_.clear();
}

// Expects a socket to exist: SendFrame checks for it, and FlushTickFrames relies on connected. A
// run of refused sends is logged once, and the first one accepted arms the message again.
void RelayCore::Put(std::string_view bytes) {
  if (client_->Socket()->SendBuf(bytes.data(), static_cast<int>(bytes.size())) < 0) {
    // The server takes nothing: what it has not taken stays capped, the rest is dropped.
    if (!writeOverflowLogged_) Log(S("Serwer nie odbiera danych: pakiety są pomijane"_cp));
    writeOverflowLogged_ = true;
    return;
  }
  writeOverflowLogged_ = false;
}

// Everything the relay sends as typed packets passes here; ready-made position frames and the
// keep-alive go to SendFrame directly.
void RelayCore::SendPacket(int type, std::string_view text) {
  const Frame f = RelayFrame(type, text);
  if (!f.Ok()) {
    Log(f.error);
    return;
  }
  SendFrame(f.bytes);
}

// ---- the connection

void RelayCore::Connect() {
  // An attempt under way or a standing connection makes this a no-op, so the tick may call it
  // repeatedly.
  if (connectPending_ || (client_->Socket() && client_->Socket()->Connected())) return;
  QHostAddress check;
  // Only a literal IPv4 address passes, and parsing it needs no name lookup that could hold up the
  // GUI thread; "localhost" is refused.
  if (!check.setAddress(QString::fromStdString(targetAddress_)) || check.protocol() != QAbstractSocket::IPv4Protocol) {
    Log(S("Adres serwera nie jest adresem IP: "_cp) + targetAddress_);
    return;
  }
  // PortOf gives 0 for text that is no port, and the log then gets the number field's own refusal.
  if (targetPort_ <= 0) {
    Log(S(plat::NumberFieldRefusal(kPortField)));
    return;
  }
  if (client_->Socket()->Connected()) return;
  client_->Socket()->Close();  // an attempt that is still under way gives way
  client_->SetAddress(targetAddress_);
  client_->SetPort(targetPort_);
  // Reset after the Close above, so that nothing from the old attempt colours how the end of the
  // new connection is reported.
  closingByUs_ = connectionError_ = false;
  connectPending_ = client_->Socket()->Open("", targetAddress_, targetPort_);
  if (connectPending_) connectTimer_->start();
}

void RelayCore::ConnectTimedOut() {
  // The attempt may have been settled already; then there is nothing left to time out.
  if (!connectPending_) return;
  connectPending_ = false;
  if (client_->Socket() && !client_->Socket()->Connected()) client_->Socket()->Close();
  // The counter is shared with the connect error handler, so a mixed run of timeouts and refusals
  // gives one log line. A successful connection or a new log-in sets it back to 0.
  if (failedAttempts_++ == 0)
    Log(S("Serwer "_cp) + targetAddress_ + ":" + std::to_string(targetPort_) +
      S(" nie odpowiedział w ciągu 1000 ms"_cp));
}

void RelayCore::Connected() {
  connectPending_ = false;
  failedAttempts_ = 0;
  connectTimer_->stop();
  // The log starts afresh with each connection. clear() does not touch memoRevision; the Log call
  // further down raises it.
  memo.clear();
  loginCaption = S("Odłącz od serwera"_cp);
  profilesEnabled = false;
  saveEnabled = false;
  // Must be set before the packets below: the button handlers return at once and SendFrame drops
  // its bytes unless this is 1.
  connected = 1;
  noReply = 0;
  // Leftovers of a broken frame would make the first bytes of this connection be read as its
  // continuation.
  frame.Reset();
  writeOverflowLogged_ = false;
  Log(S("Podłączony do serwera"_cp));
  // The version goes out first and the login after it.
  Button3Click(true);
  Button4Click();
}

void RelayCore::Disconnected() {
  // Graceful means that neither this side closed nor an error came before; a user's log-out and a
  // dropped silent server both count as closed by us.
  const bool graceful = !closingByUs_ && !connectionError_;
  const int waiting = client_->Socket() ? client_->Socket()->ReceiveLength() : 0;
  Log(S("ClosedGracefully: "_cp) + (graceful ? "tak" : "nie"));
  Log(S("Bufory: "_cp) + std::to_string(waiting) + "/1024");
  Log(S("Połączenie zostało zamknięte."_cp));
  loginCaption = S("Zaloguj się do serwera"_cp);
  profilesEnabled = true;
  saveEnabled = saveAllowed;
  connected = 0;
  frame.Reset();  // a frame broken off is never continued by the next connection
  // Five ticks bring the countdown from 5 to 0, and the sixth makes the attempt.
  if (retry) retryCountdown = 5;
  Changed();
}

// One button for both directions: it logs out while connected and logs in otherwise.
void RelayCore::BuLoginClick() {
  if (connected == 1) {
    closingByUs_ = true;
    client_->Socket()->Close();
    // Follows Close so that it overrides the 5 Disconnected sets during the close when retry is
    // on; -1 switches reconnection off after a log-out the user asked for.
    retryCountdown = -1;
    Changed();
    return;
  }
  // A log-in by hand starts a new run of failures, so its first failure is logged even if earlier
  // ones were silent.
  failedAttempts_ = 0;
  // The address and port of this log-in are the ones every reconnection goes to.
  targetAddress_ = address;
  targetPort_ = PortOf(port);
  Connect();
  Button7Click();
  // Ten ticks of 100 ms match the 1000 ms connection limit, so the timer does not try again while
  // this attempt may still succeed.
  retryCountdown = retry ? 10 : -1;
  Changed();
}

void RelayCore::Button3Click(bool automatic) {
  if (connected != 1) return;
  SendPacket(0, automatic ? ExeName + "," + ProgramVersion : std::string("*"));
}

void RelayCore::Button4Click() {
  if (connected != 1) return;
  SendPacket(1, LoginText(login, password));
}

void RelayCore::Button5Click(int type, const std::string& selected) {
  if (connected != 1) return;
  // Without a selection the event text stays as it was and is sent again.
  if (!selected.empty()) eventText = selected;
  SendPacket(type, eventText);
  Changed();
}

void RelayCore::Button7Click(bool pressed) {
  std::string error;
  // The link in use stays while it leads to the same simulator.
  if (!(link_.Connected() && link_.WindowClass() == windowClass)) {
    // A search that keeps failing the same way is logged once, not every five seconds.
    if (link_.Find(windowClass, &error))
      lastLinkError_.clear();
    else if (error != lastLinkError_ || pressed)
      Log(lastLinkError_ = error);
  }
  if (pressed && link_.Connected())
    Log("Zapamiętano okno symulatora "_cp.data() + windowClass + " (proces " + std::to_string(link_.PeerPid()) + ")");
  handleText = std::to_string(link_.PeerPid());
  // Restarts the count to the next periodic search, whoever asked for this one.
  windowRefresh = 0;
  // The list is emptied even when the link stayed; WMCopyData fills it again as records name their
  // trains.
  trains.clear();
  trainIndex = -1;
  Changed();
}

void RelayCore::Edit2Change(const std::string& text) {
  std::string refusal;
  // Refused text is logged and the previous limit stays in force.
  if (const std::optional<double> value = plat::ReadNumberField(text, kReadWaitField, &refusal))
    readWait = static_cast<int>(*value);
  else
    Log(S(refusal));
}

bool RelayCore::ReadServer() {
  TClientWinSocket* socket = client_->Socket();
  QElapsedTimer clock;
  clock.start();
  int budget = kBytesPerTick;
  // Small pieces: a piece of the smallest frames makes at most 512 records, which the link holds
  // beside what it may already hold while not busy.
  char chunk[1024];
  // The conditions are tested before each piece: the connection can end while a piece is handled,
  // and a busy link must not be given more records. Bytes left in the socket wait there for a
  // later tick.
  while (connected == 1 && budget > 0 && !link_.Busy() && socket->ReceiveLength() > 0) {
    const int n = socket->ReceiveBuf(chunk, std::min<int>(budget, sizeof chunk));
    if (n <= 0) break;
    budget -= n;
    frame.Feed(reinterpret_cast<const uint8_t*>(chunk), static_cast<size_t>(n), [&](const uint8_t* payload, int length) {
      // An empty frame is the server's answer to the keep-alive and is the one thing here that
      // resets the silence counter; other frames do not.
      if (length == 0)
        noReply = 0;
      else
        HandleServerFrame(payload, length);
      // Answering true makes Feed use up the whole piece. A frame cut off at its end stays in the
      // frame member and goes on with the next piece.
      return true;
    });
    // The tick works at most the read wait limit; what is left waits for the next one.
    if (clock.elapsed() >= readWait) break;
  }
  // Stopped by this tick's own limits: more may wait behind, the server's answer among it.
  return connected == 1 && (budget <= 0 || socket->MoreWaiting());
}

void RelayCore::Timer1Timer() {
  // 1. Reconnection.
  if (retry && retryCountdown >= 0) {
    // With retry on, the countdown runs even while connected, then rests at 0. Without a
    // connection, 0 means an attempt: Connect leaves the countdown alone, so the next tick either
    // finds the attempt pending and waits 10 more, or tries again if it has already failed.
    if (retryCountdown > 0) {
      --retryCountdown;
    } else if (connected == 0) {
      if (connectPending_)
        retryCountdown = 10;
      else
        Connect();
      Button7Click();
    }
  }
  // 2, 3. What the server sent, and what the simulator sent.
  inTick_ = true;
  // The socket is read before the link, so records the simulator sent are handled after this
  // tick's server frames.
  const bool leftUnread = connected == 1 && ReadServer();
  std::string linkError;
  lastTickRecords = link_.Take(
      kRecordsPerTick, [this](uint32_t dwData, const uint8_t* data, int size) { WMCopyData(dwData, data, size); },
      &linkError);
  if (!linkError.empty()) {
    Log(linkError);
    handleText = "0";
  }
  // 4.
  bufferLabel = std::to_string(frame.expected) + " " + std::to_string(frame.received);
  // 5. Keep-alive, and a server that stopped answering is dropped.
  if (connected == 1) {
    // Frames this tick left unread (its byte or time limit, or a simulator slow to take its
    // records) may hide the server's answer: a busy server is no silent one, such a tick does not
    // count.
    if (!leftUnread && ++noReply > 10) {
      // Reached when the counter passes 10. Answers arriving each tick hold it at 1, reset by the
      // read and raised again here; without them it reaches 11 on the eleventh counted tick, a
      // little over a second.
      noReply = 0;
      // Thrown away before Close, since the frames gathered for this server have nowhere to go.
      tickFrames_.clear();
      Log(S("Serwer nie odpowiada: rozłączanie"_cp));
      closingByUs_ = true;
      client_->Socket()->Close();
    } else if (connected == 1) {
      // Two zero bytes are two empty frames. The explicit length is needed because a view made
      // from the literal alone would be empty.
      SendFrame(std::string_view("\0\0", 2));
    }
  }
  // Must run on every path through the tick, also after a disconnection: while inTick_ is set,
  // SendFrame only gathers.
  FlushTickFrames();
  // 6.
  progress = std::clamp(noReply, 0, 20);
  // 7.
  if (++windowRefresh > 50) Button7Click();
  Changed();
}

// ---- the simulator side

void RelayCore::SendEventRecord(std::string_view text, int type) {
  const MadeRecord made = MakeEventRecord(text, type);
  if (!made.Ok()) {
    Log(made.error);
    return;
  }
  SendToSimulator(made.record);
}

void RelayCore::SendToSimulator(const RelayRecord& record) {
  // Without a link the record is dropped silently. A link that is up but takes nothing is logged
  // once, until a record gets through again.
  if (link_.Send(kRelayMagic, record.bytes.data(), record.size)) {
    simulatorFullLogged_ = false;
  } else if (link_.Connected() && !simulatorFullLogged_) {
    simulatorFullLogged_ = true;
    Log(S("Symulator nie odbiera rekordów: kolejne są pomijane"_cp));
  }
}

void RelayCore::SendOrderRecord(const std::string& vehicle, const std::string& command, double p1, double p2) {
  const MadeRecord made = MakeOrderRecord(vehicle, command, p1, p2);
  if (!made.Ok()) {
    Log(made.error);
    return;
  }
  SendToSimulator(made.record);
  Log(S("[Z SERWERA] Rozkaz dla "_cp) + vehicle + ": " + command + " " + plat::FloatToStr(p1) + " " +
      plat::FloatToStr(p2));
}

void RelayCore::Button2Click(const std::string& order, const std::string& param1, const std::string& param2) {
  if (order.empty()) return;
  // The index is checked against the list because the choice may point nowhere after Button7Click
  // emptied it; the order then goes out with an empty vehicle name.
  const std::string vehicle = trainIndex >= 0 && trainIndex < static_cast<int>(trains.size())
                                  ? trains[static_cast<size_t>(trainIndex)]
                                  : std::string();
  SendOrderRecord(vehicle, order, TextToFloat(param1), TextToFloat(param2));
}

void RelayCore::WMCopyData(uint32_t dwData, const uint8_t* data, int size) {
  // Records with another marker are refused before their bytes are read.
  if (dwData != kRelayMagic) {
    Log(S("Rekord symulatora bez znacznika VK45 odrzucony"_cp));
    return;
  }
  const RelayRead r = ReadRelayRecord(data, size);
  switch (r.kind) {
    case RelayRead::Damaged:
      Log(r.error);
      return;
    case RelayRead::Ignored:
      return;
    case RelayRead::Position:
      // ReadRelayRecord has already built this frame, so it skips SendPacket and its length check.
      SendFrame(r.frame);
      return;
    case RelayRead::Event: {
      const bool server = IsServerEvent(r.text);
      // Local events show up only when the user asked for them, and they never go to the server.
      // Server events are both logged and sent.
      if (showLocal || server) {
        Log(r.text + (server ? "" : " (lokalny)") + (r.who.empty() ? "" : " by " + r.who));
        while (memo.size() > 24) memo.pop_front();
        // Only local events enter the list. The search prevents duplicates, and inserting at the
        // upper bound keeps the list sorted without sorting it again.
        if (!server) {
          if (std::find(events.begin(), events.end(), r.text) == events.end() && events.size() < kListCap &&
              !r.text.empty())
            events.insert(std::upper_bound(events.begin(), events.end(), r.text), r.text);
        }
        AddOnce(trains, r.who, kListCap);
        // The first train to appear becomes the chosen one, so that an order has a target without
        // a click.
        if (trainIndex < 0 && !trains.empty()) trainIndex = 0;
        Changed();
      }
      // The sender's name follows a comma: "abc" from "xy" is sent as "abc,xy", and without a name
      // just "abc".
      if (server) SendPacket(2, r.who.empty() ? r.text : r.text + "," + r.who);
      return;
    }
    case RelayRead::Text:
      break;
  }
  switch (r.type) {
    case rtVersion:
      SendPacket(0, "");
      break;
    case rtVehicle:
      // "none" is no train and stays out of the list, but it is still passed on to the server
      // below.
      if (r.text != "none") {
        AddOnce(trains, r.text, kListCap);
        if (trainIndex < 0 && !trains.empty()) trainIndex = 0;
        Changed();
      }
      SendPacket(6, r.text);
      break;
    default:  // 4, 8, 9: tracks freed and occupied
      SendPacket(r.type, r.text);
      break;
  }
}

void RelayCore::HandleServerFrame(const uint8_t* payload, int length) {
  if (length < 1) return;
  // Read as a signed byte, so 200 appears as -56 and ends in the default branch.
  const int type = static_cast<int8_t>(payload[0]);
  const std::string text =
      length > 3 ? std::string(reinterpret_cast<const char*>(payload) + 3, static_cast<size_t>(length - 3))
                 : std::string();
  switch (type) {
    case 0:
      Log(S("[Z SERWERA] wersja: "_cp) + text);
      break;
    case 1:
      Log(S("[Z SERWERA] Zalgowanie: "_cp) + text);
      break;
    case 2:
      Log(S("[Z SERWERA] Event: "_cp) + text);
      SendEventRecord(text, 2);
      break;
    case 3:
      // An order's text starts at payload byte 12, not 3; a payload of 12 bytes or fewer is logged
      // with empty text.
      Log(S("[Z SERWERA] Rozkaz AI: "_cp) +
          (length > 12 ? std::string(reinterpret_cast<const char*>(payload) + 12, static_cast<size_t>(length - 12))
                       : std::string()));
      break;
    case 4:
      SendEventRecord(text, 4);
      break;
    // Accepted without a trace, so that it is not logged as an unknown type.
    case 5:
      break;
    case 6:
      SendEventRecord(text, 6);
      break;
    case 8:
      SendEventRecord(length < 4 ? std::string() : text, 8);
      Log(S("[Z SERWERA] Zapytanie o zajęte tory"_cp));
      break;
    default:
      Log(S("[Z SERWERA] Nieznany typ "_cp) + std::to_string(type) + S(", długość "_cp) + std::to_string(length));
      break;
  }
}

// ---- profiles

std::vector<std::pair<std::string, int>> RelayCore::CoBoConnectDropDown() {
  plat::IniFile* ini = ProfileIni();
  if (!ini) return {};
  return RelayProfiles(*ini).List();
}

void RelayCore::CoBoConnectChange(int number, const std::string& typed) {
  plat::IniFile* ini = ProfileIni();
  // A typed name keeps the fields as they are and allows saving as soon as it is not empty.
  if (number < 0 || !ini) {
    saveAllowed = !typed.empty();
  } else {
    // Fills the window's fields only. A connection under way keeps its target, which BuLoginClick
    // copies from the fields at log-in.
    const RelayProfile p = RelayProfiles(*ini).Load(number);
    address = p.ip;
    port = p.port;
    login = p.login;
    password = p.password;
    retry = p.retry;
    windowClass = p.window;
    saveAllowed = p.save;
  }
  saveEnabled = saveAllowed && connected == 0;
  Changed();
}

bool RelayCore::BuSaveClick(int number, const std::string& name) {
  plat::IniFile* ini = ProfileIni();
  if (!ini) return false;
  // The profile is gathered from the current fields, not from what was loaded, so edits made since
  // then are what gets saved.
  RelayProfile p;
  p.number = number;
  p.ip = address;
  p.port = port;
  p.login = login;
  p.password = password;
  p.retry = retry;
  p.window = windowClass;
  p.name = name;
  std::string error;
  if (!RelayProfiles(*ini).Save(p, &error)) {
    Log(error);
    return false;
  }
  return true;
}

// ---- orders

const std::vector<std::string>& RelayCore::OrderParams() {
  // Each entry reads "order=first label;second label" and is built once, at the first call.
  // Further "=" signs belong to the label; a missing half means that the order ignores that
  // parameter.
  static const std::vector<std::string> params = {
      S("Wait_for_orders=Czas oczekiwania"_cp),
      S("Prepare_engine=1=włącz, 0=wyłącz silnik"_cp),
      S("Change_direction=Kierunek: 0=przeciwny,-1,1"_cp),
      S("Obey_train=Pociąg do prowadzenia, -1=ten sam"_cp),
      S("Shunt=Ile wagonów;>0=sprzęg, 0=rozłącz, -1=nic"_cp),
      S("ShuntVelocity=Prędkość manewrowa"_cp),
      S("SetVelocity=Prędkość;Następna prędkość"_cp),
      S("SetProximityVelocity=Odległość zmiany;Nowa prędkość"_cp),
      S("Warning_signal=Długość;Syrena"_cp),
      S("CabSignal=Prędkość (-1=SHP);Następna prędkość (-1=SHP)"_cp),
      S("Jump_to_order=Numer rozkazu, -1=następny"_cp),
      S("SetDamage=DamageFlag (1..255);Włącz/wyłącz"_cp),
      S("Emergency_brake="_cp),
  };
  return params;
}

// The "=" is part of the comparison, so "Shunt" does not match "ShuntVelocity=". "SetVelocity"
// gives its two labels, "Wait_for_orders" one label and "Ignorowany", and an unknown order
// "Ignorowany" twice.
std::pair<std::string, std::string> RelayCore::ParamLabels(const std::string& order) {
  std::string line;
  for (const std::string& l : OrderParams())
    if (l.compare(0, order.size() + 1, order + "=") == 0) line = l.substr(order.size() + 1);
  const size_t semicolon = line.find(';');
  std::string first = line.substr(0, semicolon);
  // The second label is cut to 40 bytes; the first has no limit.
  std::string second = semicolon == std::string::npos ? std::string() : line.substr(semicolon + 1, 40);
  const std::string ignored = S("Ignorowany"_cp);
  return {first.empty() ? ignored : first, second.empty() ? ignored : second};
}
