// The relay between a scripted simulator and a scripted traffic server over loopback: log-in,
// keep-alive, a server that stops answering, reconnection, frames both ways, damaged input and
// floods, and the connection profiles.
#include <gtest/gtest.h>

#include <cstring>

#include "RelayFixture.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/Registry.h"
#include "shell/Globals.h"
#include "traffic/Scktplus.h"

using namespace relay_test;

namespace {

std::string Word(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Waits until the relay's connection holds bytes from the server.
bool Arrived(RelayCore& relay) {
  return loopback::WaitFor([&] { return relay.Client().Socket()->ReceiveLength() > 0; }, 30000);
}

}  // namespace

TEST_F(RelayTest, LogsInWithVersionAndLoginAndKeepsTheConnectionAlive) {
  relay->login = "a,b";
  relay->password = "tajne";
  LogIn();
  ASSERT_TRUE(server->WaitFrames(2));
  const auto frames = server->Frames();
  EXPECT_EQ(frames[0], std::string("\0@@", 3) + ExeName + "," + ProgramVersion);
  EXPECT_EQ(frames[1], "\x01@@a_b,tajne");
  EXPECT_EQ(relay->memo.front(), "Pod\xb3\xb9" "czony do serwera");
  EXPECT_EQ(relay->loginCaption, "Od\xb3\xb9" "cz od serwera");
  EXPECT_FALSE(relay->profilesEnabled);
  // The password is sent, never logged.
  for (const std::string& line : relay->memo) EXPECT_EQ(line.find("tajne"), std::string::npos) << line;

  // Each tick sends two empty frames; the server's answers reset the no-reply counter.
  Tick();
  ASSERT_TRUE(server->WaitFrames(4));
  EXPECT_EQ(server->Frames()[2], "");
  EXPECT_EQ(server->Frames()[3], "");
  ASSERT_TRUE(Arrived(*relay));
  EXPECT_EQ(relay->noReply, 1);
  Tick();
  EXPECT_EQ(relay->noReply, 1);

  // Logging out: the closing lines, no reconnection.
  relay->BuLoginClick();
  EXPECT_EQ(relay->connected, 0);
  EXPECT_EQ(relay->retryCountdown, -1);
  EXPECT_TRUE(MemoHas("Po\xb3\xb9" "czenie zosta\xb3o zamkni\xea" "te."));
  EXPECT_TRUE(MemoHas("ClosedGracefully: nie"));
  EXPECT_EQ(relay->loginCaption, "Zaloguj si\xea do serwera");
}

TEST_F(RelayTest, AServerThatNeverAnswersIsDroppedOnTheEleventhTick) {
  server->answerKeepAlive = false;
  LogIn();
  Tick(5);
  server->Send(std::string("\0", 1));  // one answer: the count starts again
  ASSERT_TRUE(Arrived(*relay));
  Tick();
  EXPECT_EQ(relay->noReply, 1);
  Tick(9);
  EXPECT_EQ(relay->connected, 1);
  EXPECT_EQ(relay->progress, 10);
  Tick();
  EXPECT_EQ(relay->connected, 0);
  EXPECT_EQ(relay->noReply, 0);
  EXPECT_TRUE(MemoHas("Po\xb3\xb9" "czenie zosta\xb3o zamkni\xea" "te."));
  EXPECT_EQ(relay->retryCountdown, -1);
  Tick(10);
  EXPECT_EQ(server->Accepted(), 1);  // "Ponawiaj" unticked: no attempt
}

// A server busy sending more than the ticks take: its answer waits behind the frames the relay
// left in the socket, so those ticks are no silence. Once everything is read, silence counts again.
TEST_F(RelayTest, AServerWhoseAnswerWaitsBehindUnreadFramesIsNotDroppedAsSilent) {
  server->answerKeepAlive = false;
  LogIn();
  std::string backlog;
  while (backlog.size() < 16 * 64 * 1024) backlog += std::string("\x07\x05@@Tor1", 8);  // type 5: no action
  server->Send(backlog + std::string("\0", 1));
  int ticks = 0;
  while (relay->connected == 1 && ticks < 40 &&
         loopback::WaitFor([&] { return relay->Client().Socket()->ReceiveLength() > 0; }, 500)) {
    relay->Timer1Timer();
    ++ticks;
  }
  EXPECT_EQ(relay->connected, 1);
  EXPECT_GE(ticks, 16);  // no tick read more than its 64 KB
  EXPECT_FALSE(MemoHas("Serwer nie odpowiada: roz\xb3\xb9" "czanie"));
  Tick(11);
  EXPECT_EQ(relay->connected, 0);
}

TEST_F(RelayTest, WithRetryALostConnectionIsTriedAgainOnTheSixthTick) {
  relay->retry = true;
  LogIn();
  EXPECT_EQ(relay->retryCountdown, 10);
  ASSERT_TRUE(server->WaitFrames(2));  // a server that closes with bytes unread resets instead
  server->Close();
  ASSERT_TRUE(Wait([&] { return relay->connected == 0; }));
  EXPECT_TRUE(MemoHas("ClosedGracefully: tak"));
  EXPECT_EQ(relay->retryCountdown, 5);
  for (int tick = 1; tick <= 5; ++tick) {
    Tick();
    EXPECT_EQ(server->Accepted(), 1) << tick;
  }
  Tick();
  ASSERT_TRUE(server->WaitConnection(2));
  EXPECT_EQ(relay->connected, 1);
}

TEST_F(RelayTest, AFailedConnectIsLoggedOnceAndTriedAgain) {
  const int port = server->Port();
  server.reset();  // nobody listens there now
  relay->port = std::to_string(port);
  relay->retry = true;
  relay->BuLoginClick();
  ASSERT_TRUE(Wait([&] { return !relay->ConnectPending(); }));
  EXPECT_EQ(relay->connected, 0);
  ASSERT_FALSE(relay->memo.empty());
  EXPECT_NE(relay->memo.back().find("127.0.0.1:" + std::to_string(port)), std::string::npos);
  const size_t lines = relay->memo.size();
  // The countdown of 10 runs out, then every tick tries; the failures are not logged again.
  Tick(14);
  EXPECT_EQ(relay->memo.size(), lines);
  EXPECT_EQ(relay->retryCountdown, 0);

  // An address that is no IP address is refused without a lookup.
  relay->address = "serwer.example";
  relay->retry = false;
  relay->BuLoginClick();
  EXPECT_FALSE(relay->ConnectPending());
  EXPECT_NE(relay->memo.back().find("serwer.example"), std::string::npos);
}

TEST_F(RelayTest, ServerFramesBecomeLogLinesAndSimulatorRecords) {
  server->answerKeepAlive = false;  // no answer may fall into the frame sent in pieces
  ScriptSimulator sim;
  LogIn();
  relay->Button7Click();
  ASSERT_TRUE(relay->Link().Connected());
  EXPECT_EQ(relay->handleText, std::to_string(::getpid()));  // the simulator here is this process
  std::string order = std::string("\x03@@", 3) + std::string(9, '\0') + "Jedz";
  // Frames split anywhere, several in one piece.
  const std::string bytes = std::string("\x09\x02@@zw12:-", 10) + std::string("\x07\x04@@Tor1", 8) +
                            std::string("\x03\x08@@", 4) + std::string("\x03\x07@@", 4) +
                            std::string("\x05\xc8@@xy", 6) + std::string(1, char(order.size())) + order +
                            std::string("\x07\x00\r\nVK45", 8) + std::string("\x05\x05@@ab", 6);
  server->Send(bytes.substr(0, 5));
  ASSERT_TRUE(Arrived(*relay));
  Tick();
  EXPECT_EQ(relay->frame.expected, 9);
  EXPECT_EQ(relay->bufferLabel, "9 4");
  server->Send(bytes.substr(5));
  ASSERT_TRUE(Arrived(*relay));
  Tick();
  EXPECT_TRUE(MemoHas("[Z SERWERA] Event: zw12:-"));
  EXPECT_TRUE(MemoHas("[Z SERWERA] Zapytanie o zaj\xea" "te tory"));
  EXPECT_TRUE(MemoHas("[Z SERWERA] Nieznany typ 7, d\xb3ugo\x9c\xe6 3"));
  EXPECT_TRUE(MemoHas("[Z SERWERA] Nieznany typ -56, d\xb3ugo\x9c\xe6 5"));
  EXPECT_TRUE(MemoHas("[Z SERWERA] Rozkaz AI: Jedz"));
  EXPECT_TRUE(MemoHas("[Z SERWERA] wersja: VK45"));
  ASSERT_TRUE(sim.WaitRecords(3));
  const auto records = sim.Records();
  EXPECT_EQ(RecordType(records[0]), 2);
  EXPECT_EQ(RecordText(records[0]), "zw12:-");
  EXPECT_EQ(RecordType(records[1]), 4);
  EXPECT_EQ(RecordText(records[1]), "tor1");
  EXPECT_EQ(RecordType(records[2]), 8);  // L = 3: an empty track-occupied record
  EXPECT_EQ(RecordText(records[2]), "");
  EXPECT_EQ(records.size(), 3u);  // nothing for types 3, 5, 7 and 200
}

TEST_F(RelayTest, SimulatorRecordsBecomePacketsAndListEntries) {
  ScriptSimulator sim;
  LogIn();
  relay->Button7Click();
  ASSERT_TRUE(server->WaitFrames(2));
  const size_t before = server->Frames().size();
  sim.Send(SimRecord(2, Text("zw12_1") + Text("EN57-1001")));
  sim.Send(SimRecord(1, Text("zw12_e1")));  // local: neither sent nor logged
  sim.Send(SimRecord(6, Text("none")));
  sim.Send(SimRecord(6, Text("ET22-001")));
  sim.Send(SimRecord(8, Text("tor2_pz")));
  sim.Send(SimRecord(9, Text("tor3")));
  sim.Send(SimRecord(0, Text("")));
  sim.Send(SimRecord(7, Word(3) + Word(11) + Word(22) + std::string(1, char(5)) + "ET22a"));
  for (int type : {-1, 3, 5, 10}) sim.Send(SimRecord(type, Text("x")));
  std::vector<std::string> sent;
  ASSERT_TRUE(Wait([&] {
    relay->Timer1Timer();
    loopback::Settle();
    const auto frames = server->Frames();
    sent.assign(frames.begin() + static_cast<long>(before), frames.end());
    sent.erase(std::remove(sent.begin(), sent.end(), std::string()), sent.end());  // keep-alives
    return sent.size() >= 7;
  }));
  loopback::Settle();
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[0], "\x02@@zw12_1,EN57-1001");
  EXPECT_EQ(sent[1], "\x06@@none");
  EXPECT_EQ(sent[2], "\x06@@ET22-001");
  EXPECT_EQ(sent[3], "\x08@@tor2_pz");
  EXPECT_EQ(sent[4], "\x09@@tor3");
  EXPECT_EQ(sent[5], std::string("\0@@", 3));
  ASSERT_EQ(sent[6].size(), 22u);
  EXPECT_EQ(sent[6].substr(0, 3), std::string("\x07\0\0", 3));
  // The vehicle "none" is forwarded, not listed; the event's vehicle and the other are.
  EXPECT_EQ(relay->trains, (std::vector<std::string>{"EN57-1001", "ET22-001"}));
  EXPECT_EQ(relay->trainIndex, 0);
  EXPECT_TRUE(MemoHas("zw12_1 by EN57-1001"));
  EXPECT_TRUE(relay->events.empty());

  // With local events shown, the local one is logged and offered in the event list.
  relay->showLocal = true;
  sim.Send(SimRecord(1, Text("zw12_e1")));
  ASSERT_TRUE(Wait([&] {
    relay->Timer1Timer();
    return MemoHas("zw12_e1 (lokalny)");
  }));
  EXPECT_EQ(relay->events, std::vector<std::string>{"zw12_e1"});
}

TEST_F(RelayTest, DamagedRecordsGiveALogLineAndNothingElse) {
  ScriptSimulator sim;
  LogIn();
  relay->Button7Click();
  ASSERT_TRUE(server->WaitFrames(2));
  const size_t memoBefore = relay->memo.size();
  sim.Send(SimRecord(2, "", 8), 0x12345678);                                // dwData is not VK45
  sim.Send(SimRecord(2, std::string(1, char(255)) + std::string(240, 'a')));  // a text of 255
  sim.Send(SimRecord(7, Word(0)));                                           // k = 0
  sim.Send(SimRecord(7, Word(1000)));                                        // k = 1000
  sim.Send(SimRecord(2, "", 4));                                             // too short for a type
  ASSERT_TRUE(Wait([&] {
    relay->Timer1Timer();
    return relay->memo.size() >= memoBefore + 5;
  }));
  EXPECT_EQ(relay->memo.size(), memoBefore + 5);
  for (const std::string& f : server->Frames()) EXPECT_TRUE(f.empty() || f[0] == 0 || f[0] == 1) << f;

  // A record that claims 257 bytes: the stream cannot be followed, the link is dropped.
  sim.SendRaw(Word(static_cast<int32_t>(kRelayMagic)) + Word(257) + std::string(257, 'x'));
  ASSERT_TRUE(Wait([&] {
    relay->Timer1Timer();
    return !relay->Link().Connected();
  }));
  EXPECT_NE(relay->memo.back().find("257"), std::string::npos);
  EXPECT_EQ(relay->handleText, "0");
}

TEST_F(RelayTest, AFloodWaitsInItsSocketAndIsTakenAFewHundredRecordsATick) {
  ScriptSimulator sim;
  LogIn();
  relay->Button7Click();
  std::string flood;
  const auto record = SimRecord(8, Text("tor1"));
  for (int i = 0; i < 1000; ++i) flood += EncodeLinkRecord(kRelayMagic, record.data(), 256);
  sim.SendRaw(flood);
  auto tracks = [&] {
    size_t n = 0;
    for (const std::string& f : server->Frames()) n += f == "\x08@@tor1";
    return n;
  };
  // Tick by tick, never more than 256 records at once.
  int taken = 0, ticks = 0;
  ASSERT_TRUE(Wait([&] {
    relay->Timer1Timer();
    ++ticks;
    EXPECT_LE(relay->lastTickRecords, 256);
    taken += relay->lastTickRecords;
    return taken == 1000;
  }));
  ASSERT_TRUE(Wait([&] { return tracks() == 1000; }));
  EXPECT_GE(ticks, 4);

  // A server flood: one tick takes at most 64 KB of it.
  std::string frames;
  while (frames.size() < 200 * 1024) frames += std::string("\x07\x04@@Tor1", 8);
  server->Send(frames);
  ASSERT_TRUE(Wait([&] { return relay->Client().Socket()->ReceiveLength() >= 60 * 1024; }));
  const size_t recordsBefore = sim.Records().size();
  relay->Timer1Timer();
  ASSERT_TRUE(sim.WaitRecords(recordsBefore + 1));
  loopback::Settle();
  EXPECT_LE(sim.Records().size() - recordsBefore, static_cast<size_t>(64 * 1024 / 8));
  EXPECT_EQ(relay->connected, 1);
}

TEST_F(RelayTest, ASplitFrameOfAClosedConnectionIsNotContinuedByTheNext) {
  server->answerKeepAlive = false;
  relay->retry = true;
  ScriptSimulator sim;
  LogIn();
  relay->Button7Click();
  server->Send(std::string("\x0b\x02@@zw", 5));  // a frame broken off
  ASSERT_TRUE(Arrived(*relay));
  Tick();
  EXPECT_EQ(relay->frame.expected, 11);
  server->Close();
  ASSERT_TRUE(Wait([&] { return relay->connected == 0; }));
  EXPECT_EQ(relay->frame.expected, 0);
  Tick(6);
  ASSERT_TRUE(server->WaitConnection(2));
  ASSERT_TRUE(Wait([&] { return relay->connected == 1; }));
  server->Send(std::string("\x07\x04@@Tor1", 8));
  ASSERT_TRUE(Arrived(*relay));
  Tick();
  ASSERT_TRUE(sim.WaitRecords(1));
  EXPECT_EQ(RecordType(sim.Records()[0]), 4);
}

TEST_F(RelayTest, OrdersGoToTheSimulatorClampedAndLogged) {
  ScriptSimulator sim;
  relay->Button7Click();
  ASSERT_TRUE(relay->Link().Connected());
  relay->trains = {"EN57-1001"};
  relay->trainIndex = 0;
  relay->Button2Click("Shunt", "3", "-1");
  EXPECT_EQ(relay->memo.back(), "[Z SERWERA] Rozkaz dla EN57-1001: Shunt 1 -1");
  relay->Button2Click("SetVelocity", "40,5", "x");
  EXPECT_EQ(relay->memo.back(), "[Z SERWERA] Rozkaz dla EN57-1001: SetVelocity 40.5 0");
  ASSERT_TRUE(sim.WaitRecords(2));
  const std::string r = sim.Records()[0];
  float p1;
  std::memcpy(&p1, r.data() + 8, 4);
  EXPECT_EQ(p1, 1.0f);
  EXPECT_EQ(r.substr(16, 7), std::string("\x05Shunt\0", 7));
  EXPECT_EQ(r.substr(23, 11), std::string("\x09" "en57-1001\0", 11));

  // Without a simulator the records go nowhere; nothing fails.
  relay->Link().Drop();
  relay->SendEventRecord("zw12:-", 2);
  relay->trains = {std::string(240, 'v')};
  relay->Button2Click("Shunt", "1", "1");  // too long for the record: refused, logged
  EXPECT_NE(relay->memo.back().find("236"), std::string::npos);
}

TEST_F(RelayTest, TheLinkTakesOnlyPlainClassNames) {
  for (const char* bad : {"", "../VK45", "a/b", "VK 45", "VK45\n"}) {
    SimulatorLink link;
    std::string error;
    EXPECT_FALSE(ValidWindowClass(bad)) << bad;
    EXPECT_FALSE(link.Find(bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(ValidWindowClass(std::string(65, 'a')));
  for (const char* good : {"VK45", "EditVK45", "sim_2-b"}) EXPECT_TRUE(ValidWindowClass(good)) << good;
  EXPECT_EQ(LinkSocketPath("VK45"), runtime.path().string() + "/varnolet-link-VK45");
  // No simulator: the handle field shows 0 and the search is logged once.
  relay->Button7Click();
  relay->Button7Click();
  EXPECT_EQ(relay->handleText, "0");
  EXPECT_EQ(relay->memo.size(), 1u);
  // The user's own press is answered every time, the same failure too.
  relay->Button7Click(true);
  ASSERT_EQ(relay->memo.size(), 2u);
  EXPECT_EQ(relay->memo.back(), relay->memo.front());
}

// ---- profiles

class RelayProfilesTest : public RelayTest {
 protected:
  RelayProfilesTest() : ini(root / "VARNOLET.INI") { relay->SetProfileFile(&ini); }
  plat::IniFile ini;
};

TEST_F(RelayProfilesTest, ANewProfileTakesTheFirstFreeNumberAndKeepsItsPasswordOutOfTheSettings) {
  ini.WriteString("connect0", "name", "Dom");
  ini.WriteString("connect1", "name", "Klub");
  ini.WriteString("connect1", "save", "0");
  relay->address = "10.0.0.5";
  relay->port = "42401";
  relay->login = "maszynista";
  relay->password = "sekret";
  relay->retry = true;
  relay->windowClass = "VK45b";
  ASSERT_TRUE(relay->BuSaveClick(-1, "Nowy"));
  EXPECT_EQ(ini.ReadString("connect2", "ip", ""), "10.0.0.5");
  EXPECT_EQ(ini.ReadString("connect2", "port", ""), "42401");
  EXPECT_EQ(ini.ReadString("connect2", "login", ""), "maszynista");
  EXPECT_EQ(ini.ReadString("connect2", "retry", ""), "1");
  EXPECT_EQ(ini.ReadString("connect2", "window", ""), "VK45b");
  EXPECT_EQ(ini.ReadString("connect2", "name", ""), "Nowy");
  EXPECT_FALSE(ini.ValueExists("connect2", "save"));
  EXPECT_FALSE(ini.ValueExists("connect2", "password"));
  EXPECT_EQ(testing_support::ReadFile(root / "VARNOLET.INI").find("sekret"), std::string::npos);

  const auto listed = relay->CoBoConnectDropDown();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2], std::make_pair(std::string("Nowy"), 2));

  // Loading it brings everything back, the password from the registry store; "save" reads as 1.
  relay->address = relay->login = relay->password = "";
  relay->CoBoConnectChange(2, "Nowy");
  EXPECT_EQ(relay->address, "10.0.0.5");
  EXPECT_EQ(relay->password, "sekret");
  EXPECT_TRUE(relay->retry);
  EXPECT_TRUE(relay->saveEnabled);
  relay->CoBoConnectChange(1, "Klub");
  EXPECT_FALSE(relay->saveEnabled);
  EXPECT_EQ(relay->login, "");  // nothing built in
  EXPECT_EQ(relay->password, "");
  EXPECT_EQ(relay->port, "42400");
  relay->CoBoConnectChange(-1, "");
  EXPECT_FALSE(relay->saveEnabled);
  relay->CoBoConnectChange(-1, "x");
  EXPECT_TRUE(relay->saveEnabled);
}

TEST_F(RelayProfilesTest, AGapIsFilledAndAnEleventhProfileIsRefused) {
  ini.WriteString("connect0", "name", "a");
  ini.WriteString("connect2", "name", "c");
  ASSERT_TRUE(relay->BuSaveClick(-1, "b"));
  EXPECT_EQ(ini.ReadString("connect1", "name", ""), "b");
  EXPECT_EQ(ini.ReadString("connect2", "name", ""), "c");  // not overwritten
  for (int n = 3; n <= 9; ++n) ASSERT_TRUE(relay->BuSaveClick(-1, "p" + std::to_string(n)));
  const std::string before = testing_support::ReadFile(root / "VARNOLET.INI");
  EXPECT_FALSE(relay->BuSaveClick(-1, "jedenasty"));
  EXPECT_NE(relay->memo.back().find("10"), std::string::npos);
  EXPECT_EQ(testing_support::ReadFile(root / "VARNOLET.INI"), before);
}

TEST_F(RelayProfilesTest, AnOlderProfilesPasswordIsReadAndLeavesTheSettingsOnSave) {
  ini.WriteString("connect0", "login", "kto");
  ini.WriteString("connect0", "password", "stare");
  relay->CoBoConnectChange(0, "1");
  EXPECT_EQ(relay->password, "stare");
  ASSERT_TRUE(relay->BuSaveClick(0, "1"));
  EXPECT_FALSE(ini.ValueExists("connect0", "password"));
  relay->password.clear();
  relay->CoBoConnectChange(0, "1");
  EXPECT_EQ(relay->password, "stare");
  // The password belongs to its server: the same login elsewhere does not get it.
  ini.WriteString("connect0", "ip", "10.1.1.1");
  relay->CoBoConnectChange(0, "1");
  EXPECT_EQ(relay->password, "");
}

TEST_F(RelayTest, NumberFieldsOutsideTheirRangeAreRefusedWithTheirRange) {
  auto logged = [&](const std::string& part) {
    for (const std::string& line : relay->memo)
      if (line.find(part) != std::string::npos) return true;
    return false;
  };
  for (const char* junk : {"70000", "x", "42400x", "0"}) {
    relay->memo.clear();
    relay->port = junk;
    relay->BuLoginClick();
    EXPECT_FALSE(relay->ConnectPending()) << junk;
    EXPECT_TRUE(logged(std::string("\"Numer portu serwera\" przyjmuje liczbę całkowitą od 1 do 65535"_cp))) << junk;
  }
  relay->port = "";  // an empty field: the default port
  relay->BuLoginClick();
  EXPECT_TRUE(relay->ConnectPending() || relay->connected == 1);

  relay->Edit2Change("20");
  EXPECT_EQ(relay->readWait, 20);
  for (const char* junk : {"5000", "abc", "", "2O"}) {
    relay->memo.clear();
    relay->Edit2Change(junk);
    EXPECT_EQ(relay->readWait, 20) << junk;
    EXPECT_TRUE(logged(std::string("\"Czas pracy taktu [ms]\" przyjmuje liczbę całkowitą od 1 do 1000"_cp))) << junk;
  }
}
