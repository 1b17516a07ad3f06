// The traffic server over loopback: slots and greetings, logins, the task list and its
// broadcast, switch, cross-over and signal reports in both modes, occupancy, vehicles and
// positions, and the dispatcher's signal and occupancy controls.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

#include "Bytes.h"
#include "ServerFixture.h"
#include "platform/Cp1250Literal.h"
#include "shell/Globals.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "support/TestSupport.h"
#include "traffic/Names.h"

using namespace traffic_test;
using store::VsfRecord;

namespace {

// The greeting is three fields joined by commas: program, version and store file. A client for
// whom no slot is left gets "Too many connections" in the third field instead.
std::string Greeting(const std::string& store) { return ExeName + "," + ProgramVersion + "," + store; }

// A position packet: bytes 1..10 unread, f32 x at 11 and y at 15.
std::string PositionText(float x, float y) {
  // The text of a packet begins at offset 3, after the type and two filler bytes, so eight fillers
  // put x at 3 + 8 = 11 and y at 15. The whole text is 16 bytes.
  std::string bytes(8, '@');
  bytes.append(reinterpret_cast<const char*>(&x), 4).append(reinterpret_cast<const char*>(&y), 4);
  return bytes;
}

}  // namespace

TEST_F(ServerTest, TwoClientsTakeSlotsAndRowsAndASlotIsReusedAfterADisconnection) {
  Start();
  // The line names the store served.
  EXPECT_TRUE(MemoHas("Serwer gotowy na porcie " + std::to_string(server->ListeningPort()) +
                      ", sceneria: vsfdata\\linia.vsf"));
  EXPECT_FALSE(server->storeGroupVisible);
  EXPECT_EQ(server->startCaption, "Zatrzymaj serwer");
  auto a = Connect(), b = Connect();
  EXPECT_EQ(a->Texts(0), std::vector<std::string>{Greeting("linia.vsf")});
  EXPECT_EQ(b->Texts(0), std::vector<std::string>{Greeting("linia.vsf")});
  ASSERT_EQ(server->users.size(), 2u);
  EXPECT_EQ(server->users[1].cells[ucNr], "1");
  EXPECT_EQ(server->users[1].cells[ucNazwa], "unknown");
  EXPECT_EQ(server->users[1].cells[ucTyp], "?");
  // Two fixed columns come first, then one for each user row, so user n has column n + 2. A user
  // without a login is shown by number alone.
  EXPECT_EQ(server->taskColumns, (std::vector<std::string>{"Urz\xB9"
                                                           "dzenie",
                                                           "Stan", "#0", "#1"}));
  EXPECT_EQ(server->HighestSlot, 1);

  a->raw.Close();
  // Bit n of FreeSlotMask is set while slot n is free, so bit 0 tells that the first client's
  // departure has been handled.
  ASSERT_TRUE(Wait([&] { return server->FreeSlotMask & 1; }));
  EXPECT_EQ(server->users[0].cells[ucTyp], "?");
  EXPECT_EQ(server->users[0].cells[ucPodlaczony], "");
  auto c = Connect();
  EXPECT_EQ(server->userSlots[0].state, 1);
  // The row of a departed user stays and is filled again by the next client in that slot, which is
  // why a third connection still leaves two rows.
  EXPECT_EQ(server->users.size(), 2u);
  EXPECT_NE(server->users[0].cells[ucPodlaczony], "");

  // A type-0 "*" asks for the greeting again; another text is the client's version.
  ASSERT_TRUE(c->Send(0, "*"));
  // The greeting sent on connecting is frame 1; the answer to "*" is frame 2.
  ASSERT_TRUE(c->WaitFrames(2));
  ASSERT_TRUE(c->Send(0, "VK45 22.3"));
  ASSERT_TRUE(Wait([&] { return server->users[0].cells[ucTyp] == "VK45 22.3"; }));
  EXPECT_TRUE(MemoHas("Wersja: VK45 22.3"));
  EXPECT_FALSE(MemoHas("Wersja: unknown"));

  // The same button starts and stops: on a running server the click stops it.
  server->BuStartClick();
  EXPECT_FALSE(server->Listening());
  EXPECT_EQ(server->memo.back(),
            "Serwer wy\xB3\xB9"
            "czony");
  // Three departures are listed: the first client left by itself, and the two still connected are
  // cut off by the stop.
  EXPECT_EQ(std::count_if(server->memo.begin(), server->memo.end(),
                          [](const std::string& l) {
                            return l.rfind(
                                       "Odl\xB9"
                                       "czono: ",
                                       0) == 0;
                          }),
            3);
  EXPECT_TRUE(b->WaitClosed());
  EXPECT_EQ(server->userSlots[1].state, 3);
  EXPECT_TRUE(server->storeGroupVisible);
}

TEST_F(ServerTest, StartNeedsAChosenStoreAndASecondStartKeepsTheDictionary) {
  server->selectedStore.clear();
  server->BuStartClick();
  EXPECT_FALSE(server->Listening());
  // A port that is no whole number from 0 to 65535 starts nothing and names the field, instead of
  // listening on the usual port.
  server->LiBoTerenClick("linia.vsf");
  // The list covers what a lenient number parser might let through: "1e999" overflows, "nan" is a
  // valid floating-point text, "6O" ends in a letter, 65536 and -1 lie just outside the range, and
  // "4240.5" is no whole number.
  for (const char* junk : {"abc", "1e999", "nan", "6O", "65536", "-1", "4240.5"}) {
    server->portText = junk;
    server->BuStartClick();
    EXPECT_FALSE(server->Listening()) << junk;
    ASSERT_FALSE(server->memo.empty()) << junk;
    // The message list holds Windows-1250 bytes, so the literal goes through _cp before it is
    // searched for; its UTF-8 form would not match the Polish letters.
    EXPECT_NE(server->memo.back().find("Pole \"Numer portu serwera\" przyjmuje liczbę całkowitą od 0 do 65535"_cp),
              std::string::npos)
        << server->memo.back();
  }
  Start();
  TNames* names = server->Names();
  ASSERT_NE(names, nullptr);
  EXPECT_NE(names->Find(0, "tor1"), nullptr);
  EXPECT_NE(names->Find(0, "tor2_pz"), nullptr);
  EXPECT_EQ(names->Find(0, "none"), nullptr);
  // One click stops the server and the next starts it. The pointer must be the same afterwards,
  // which means the dictionary was not built again.
  server->BuStartClick();
  server->BuStartClick();
  EXPECT_EQ(server->Names(), names);
  server->BuStartClick();
  // Loading a store drops the dictionary, even when the file is the same, so no name can lead to a
  // record of the previous load.
  server->LoadStore("linia.vsf");
  EXPECT_EQ(server->Names(), nullptr);
}

TEST_F(ServerTest, LoginShowsTheNameOnlyAndTheLogMasksThePassword) {
  Start();
  auto a = Connect();
  ASSERT_TRUE(a->Login("anna,tajne"));
  ASSERT_TRUE(Wait([&] { return server->users[0].cells[ucNazwa] == "anna"; }));
  // Index 2 is the column of slot 0. The login puts the name before the number and keeps the
  // number, so two users with one name stay distinguishable.
  EXPECT_EQ(server->taskColumns[2], "anna#0");
  EXPECT_EQ(server->userSlots[0].name, "anna");
  EXPECT_TRUE(MemoHas("Logowanie: anna"));
  for (const std::string& line : server->memo) EXPECT_EQ(line.find("tajne"), std::string::npos) << line;
  server->BuStartClick();
  const std::string log = testing_support::ReadFile(dir / "server.log");
  EXPECT_EQ(log.find("tajne"), std::string::npos);
  // An empty log would also lack the password. The "VK45" mark shows that records were written,
  // which gives the check before it its meaning.
  EXPECT_NE(log.find("VK45"), std::string::npos);
}

// One peer sending junk without end: the log stops at its limit, the full one is kept beside
// it as "server.log.old", and the message list says so.
TEST_F(ServerTest, TheCommunicationLogIsCutAtItsLimit) {
  server->logLimit = 4096;
  Start();
  auto a = Connect();
  // 100 texts of 60 bytes are 6000 bytes before any header, enough to pass the limit of 4096. They
  // name no known section, so the occupancy is not involved.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(a->Send(8, std::string(60, 'j')));
  ASSERT_TRUE(Wait([&] {
    return std::any_of(server->memo.begin(), server->memo.end(),
                       [](const std::string& line) { return line.find("server.log.old") != std::string::npos; });
  }));
  server->BuStartClick();
  const auto size = std::filesystem::file_size(dir / "server.log");
  EXPECT_LE(size, 4096u);
  EXPECT_GT(size, 0u);
  EXPECT_LE(std::filesystem::file_size(dir / "server.log.old"), 4096u);
  // More than 4000 of 4096 bytes were used, so the cut came when the next record no longer fitted
  // and not earlier.
  EXPECT_GT(std::filesystem::file_size(dir / "server.log.old"), 4000u);
  EXPECT_EQ(testing_support::ReadFile(dir / "server.log").substr(0, 4), "VK45");  // whole records
}

// The full log cannot move aside (a folder holds its older name): the message list says the cut
// failed, never that the log was moved, and the log keeps what it held.
TEST_F(ServerTest, AFailedCutOfTheLogIsToldAsFailed) {
  // A file cannot be renamed onto a directory, so this folder makes the move of the full log fail
  // without changing any permissions.
  std::filesystem::create_directory(dir / "server.log.old");
  server->logLimit = 4096;
  Start();
  auto a = Connect();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(a->Send(8, std::string(60, 'j')));
  ASSERT_TRUE(Wait([&] {
    return std::any_of(server->memo.begin(), server->memo.end(), [](const std::string& line) {
      return line.find("nie można go przenieść"_cp.data()) != std::string::npos;
    });
  }));
  EXPECT_EQ(std::count_if(server->memo.begin(), server->memo.end(),
                          [](const std::string& line) { return line.find("przeniesiono"_cp.data()) != std::string::npos; }),
            0);
  server->BuStartClick();
  const auto size = std::filesystem::file_size(dir / "server.log");
  // The size stays within the limit although packets kept coming: after the failed move the log
  // holds what it had and takes no more than fits.
  EXPECT_LE(size, 4096u);
  EXPECT_GT(size, 4000u);  // the full log, not emptied
  EXPECT_TRUE(std::filesystem::is_directory(dir / "server.log.old"));
}

TEST_F(ServerTest, WithAPasswordOnlyAGoodLoginLetsPacketsAct) {
  server->password = "sekret";
  Start();
  auto early = Connect();
  // With a password set, a packet before the login ends the connection and has no effect; the
  // occupied count stays 0.
  ASSERT_TRUE(early->Send(8, "tor1"));  // before any login
  EXPECT_TRUE(early->WaitClosed());
  EXPECT_EQ(server->OccupiedCount, 0);

  auto wrong = Connect();
  ASSERT_TRUE(wrong->Login("jan,zle"));
  EXPECT_TRUE(wrong->WaitClosed());

  auto good = Connect();
  ASSERT_TRUE(good->Login("ola,sekret"));
  // Sent without waiting for an answer to the login. Packets of one connection are handled in the
  // order they were sent, so the login already counts when this one is read.
  ASSERT_TRUE(good->Send(8, "tor1"));
  ASSERT_TRUE(Wait([&] { return server->OccupiedCount == 1; }));
  for (const std::string& line : server->memo) EXPECT_EQ(line.find("sekret"), std::string::npos) << line;
}

TEST_F(ServerTest, TasksWithoutClientsCompleteAtOnceAndDroppableRepeatsCancel) {
  Start();
  VsfRecord* s1 = Record("S1");
  ASSERT_NE(s1, nullptr);
  ASSERT_TRUE(server->tasks.empty());
  // The arguments are the device, the wanted state and the follow-up state. A null result means
  // that the task did not stay in the list, so the caller has no pointer to keep.
  EXPECT_EQ(server->AddObjectTask(s1, "_s1", ""), nullptr);  // nobody to tell: done and gone
  EXPECT_TRUE(server->tasks.empty());
  EXPECT_NE(server->AddObjectTask(s1, "_s2", "_s1"), nullptr);  // no drop flag: stays
  ASSERT_EQ(server->tasks.size(), 1u);
  // For a device with a task, bit 0 of the mark says that some user has yet to confirm it. Without
  // clients the bit stays clear even though the task is listed.
  EXPECT_EQ(store::RecordMark(s1) & 1, 0);

  server->tasks.clear();
  auto a = Connect();
  EXPECT_NE(server->AddObjectTask(s1, "_s1", ""), nullptr);
  EXPECT_EQ(store::RecordMark(s1), 1);
  // The first request has not gone out yet, so the repeat takes it back: the task is removed, null
  // is returned and the mark is cleared.
  EXPECT_EQ(server->AddObjectTask(s1, "_s1", ""), nullptr);  // asked back before it was sent
  EXPECT_TRUE(server->tasks.empty());
  EXPECT_EQ(store::RecordMark(s1), 0);
}

TEST_F(ServerTest, TheTickSendsSwitchesInColonFormAndSignalsDirectlyToEveryConnectedUser) {
  Start();
  auto a = Connect();
  server->AddObjectTask(Record("zw12"), "-", "");
  server->AddObjectTask(Record("S1"), "_s2", "_s1");
  ASSERT_EQ(server->tasks.size(), 2u);
  EXPECT_EQ(server->tasks[0].task->deviceName, "S1");  // sorted by device name
  // The first cell is the wanted state, followed by one cell for each user: "x" while unconfirmed,
  // "v" once confirmed. User n therefore has cell n + 1.
  EXPECT_EQ(server->tasks[0].cells, (std::vector<std::string>{"_s2", "x"}));
  server->Timer1Timer();
  // Three frames are the greeting and the two tasks. The switch goes out with a colon, "zw12:-",
  // the signal as name and state run together, "S1_s2".
  ASSERT_TRUE(a->WaitFrames(3));
  EXPECT_EQ(a->Texts(2), (std::vector<std::string>{"S1_s2", "zw12:-"}));

  // A user that connects later gets its own cell and the tasks on the next tick.
  auto b = Connect();
  // Tasks already listed grow a cell for the newcomer. It starts at "x", so the next tick sends
  // them to this user and not again to the first.
  EXPECT_EQ(server->tasks[0].cells, (std::vector<std::string>{"_s2", "x", "x"}));
  server->Timer1Timer();
  ASSERT_TRUE(b->WaitFrames(3));
  EXPECT_EQ(b->Texts(2), (std::vector<std::string>{"S1_s2", "zw12:-"}));
  server->Timer1Timer();
  loopback::Settle();
  EXPECT_EQ(a->Texts(2).size(), 2u);  // nothing twice

  // Choice 1 drops the colon from switch commands: "zw13a+" instead of "zw13a:+".
  server->RaGrSwitchCfgClick(1);
  server->AddObjectTask(Record("zw13a"), "+", "");
  server->Timer1Timer();
  ASSERT_TRUE(a->WaitFrames(4));
  EXPECT_EQ(a->Texts(2).back(), "zw13a+");

  // A user that leaves counts as having confirmed.
  b->raw.Close();
  ASSERT_TRUE(Wait([&] { return server->FreeSlotMask & 2; }));
  // Cell 2 belongs to slot 1. Without this step a departed user would hold the task open for ever.
  EXPECT_EQ(server->tasks[0].cells[2], "v");
}

TEST_F(ServerTest, ASwitchThrownByOneUserReachesTheOtherWhoConfirmsIt) {
  Start();
  auto a = Connect(), b = Connect();
  ASSERT_TRUE(a->Report("ZW12_1"));
  ASSERT_TRUE(Wait([&] { return Row("zw12") != nullptr; }));
  EXPECT_TRUE(MemoHas("Event: zw12_1"));
  EXPECT_EQ(SwitchPosition("zw12"), 1);
  // Position 1 is the wanted state "-". The user who reported it counts as confirmed at once, and
  // the other still has to be told.
  EXPECT_EQ(Row("zw12")->cells, (std::vector<std::string>{"-", "v", "x"}));

  server->Timer1Timer();
  ASSERT_TRUE(b->WaitFrames(2));
  EXPECT_EQ(b->Texts(2), std::vector<std::string>{"zw12:-"});
  // That nothing was sent cannot be waited for as a condition, so Settle gives a wrong frame time
  // to arrive before the list is checked.
  loopback::Settle();
  EXPECT_TRUE(a->Texts(2).empty());

  ASSERT_TRUE(b->Report("zw12_0"));  // the wrong position: still "x"
  ASSERT_TRUE(Wait([&] { return MemoHas("Event: zw12_0"); }));
  EXPECT_EQ(Row("zw12")->cells[2], "x");
  ASSERT_TRUE(b->Report("zw12_1"));
  ASSERT_TRUE(Wait([&] { return Row("zw12")->cells[2] == "v"; }));
  // Both users have confirmed, yet the row stays because the switch is away from its straight
  // position. Bit 0 of the mark is clear, since nobody is left to be told.
  ASSERT_NE(Row("zw12"), nullptr);  // a thrown switch stays listed
  EXPECT_EQ(store::RecordMark(Record("zw12")) & 1, 0);

  // Thrown back by the other user: the state goes to the first, and once confirmed the row goes.
  // While the switch is listed, a report only confirms or denies: no store change, no new task.
  ASSERT_TRUE(b->Report("zw12_0"));
  ASSERT_TRUE(Wait([&] { return Row("zw12")->cells[2] == "x"; }));
  EXPECT_EQ(Row("zw12")->task->wanted, "-");
  EXPECT_EQ(SwitchPosition("zw12"), 1);
}

TEST_F(ServerTest, SwitchReportsWithoutTasksFollowTheStoreAndOnlyTheInstructorMakesTasks) {
  Start();
  auto a = Connect(), b = Connect();
  ASSERT_TRUE(a->Report("zw12_0"));  // the position the store has: nothing
  // The report changes nothing, so its line in the message list is the sign that it has been
  // handled; the checks after it would otherwise run too early.
  ASSERT_TRUE(Wait([&] { return MemoHas("Event: zw12_0"); }));
  EXPECT_TRUE(server->tasks.empty());

  // Outside instructor mode a report still moves the switch in the store, but makes no task for
  // the other users.
  server->instructorMode = false;
  ASSERT_TRUE(a->Report("zw13b1"));
  ASSERT_TRUE(Wait([&] { return SwitchPosition("zw13b") == 1; }));
  EXPECT_TRUE(server->tasks.empty());

  // A compound half reported as "zw13_c1" is found under "zw13c" when that has a task.
  server->instructorMode = true;
  server->AddObjectTask(Record("zw13c"), "-", "");
  ASSERT_TRUE(a->Report("zw13_c1"));
  ASSERT_TRUE(Wait([&] { return Row("zw13c") && Row("zw13c")->cells[1] == "v"; }));

  // Cross-overs confirm a task by their two letters, deny it otherwise.
  server->AddObjectTask(Record("zw13d"), "ac", "");
  // The task was added as "zw13d" and is found as "ZW13D": case does not count in the search.
  auto* task = server->FindTask("ZW13D");
  ASSERT_NE(task, nullptr);
  ASSERT_TRUE(a->Report("zw13dac"));
  ASSERT_TRUE(Wait([&] { return task->confirmedMask & 1; }));
  // "bd" is not the wanted "ac", so bit 1, the second user's, stays clear. Once that user reports
  // "ac" too, both bits are set and the row goes.
  ASSERT_TRUE(b->Report("zw13dbd"));
  ASSERT_TRUE(Wait([&] { return MemoHas("Event: zw13dbd"); }));
  EXPECT_EQ(task->confirmedMask & 2, 0u);
  ASSERT_TRUE(b->Report("zw13dac"));
  ASSERT_TRUE(Wait([&] { return Row("zw13d") == nullptr; }));
}

TEST_F(ServerTest, ASignalSetByASimulatorIsListedUntilEveryUserReportsItClosed) {
  Start();
  auto a = Connect(), b = Connect();
  ASSERT_TRUE(a->Report("s1_s2"));
  ASSERT_TRUE(Wait([&] { return Row("S1") != nullptr; }));
  // The aspect is kept as a 16-bit number at offset 100: 2 after "s1_s2", and 1 when the signal is
  // at stop.
  EXPECT_EQ(Record("S1")->U16At(100), 2);
  EXPECT_EQ(Row("S1")->task->wanted, "_s2");
  ASSERT_NE(Row("S1")->task->followUp, nullptr);
  EXPECT_EQ(Row("S1")->task->followUp->wanted, "_s1");
  server->Timer1Timer();
  loopback::Settle();
  EXPECT_TRUE(b->Texts(2).empty());  // nobody needs to be told

  ASSERT_TRUE(a->Report("s1_s1"));
  // The stop report turns the follow-up "_s1" into the task itself, confirmed by the reporting
  // user. The row waits for the other one and goes when that report comes.
  ASSERT_TRUE(Wait([&] { return Row("S1") && Row("S1")->task->wanted == "_s1"; }));
  ASSERT_TRUE(b->Report("s1_s1"));
  ASSERT_TRUE(Wait([&] { return Row("S1") == nullptr; }));

  // Ignored: no aspect, no "_", an aspect outside the table, dispatcher mode.
  server->instructorMode = false;
  for (const char* report : {"s1_", "s1", "s1_zz", "s2_s2"}) ASSERT_TRUE(a->Report(report));
  // One connection's reports are handled in order, so when the last is listed the three before it
  // have been dealt with as well.
  ASSERT_TRUE(Wait([&] { return MemoHas("Event: s2_s2"); }));
  EXPECT_TRUE(server->tasks.empty());
}

TEST_F(ServerTest, AStopReportWhileAProceedTaskWaitsResendsOrConfirmsTheFollowUp) {
  Start();
  auto a = Connect();
  server->SelectedSignal = Record("S1");
  // The number becomes the wanted state "_s2", with "_s1" as the follow-up.
  server->editS = "2";
  server->Button10Click();
  TServerTask* task = server->FindTask("S1");
  ASSERT_NE(task, nullptr);
  server->Timer1Timer();
  ASSERT_TRUE(a->WaitFrames(2));
  ASSERT_TRUE(a->Report("s1_s2"));
  ASSERT_TRUE(Wait([&] { return task->confirmedMask & 1; }));
  ASSERT_TRUE(a->Report("s1_s1"));  // the signal fell back: the follow-up replaces the task
  // The single connected user has confirmed the follow-up by reporting it, so nothing is left to
  // wait for and the row is removed at once.
  ASSERT_TRUE(Wait([&] { return Row("S1") == nullptr; }));
  EXPECT_EQ(Record("S1")->U16At(100), 1);

  server->Button10Click();
  task = server->FindTask("S1");
  server->Timer1Timer();
  ASSERT_TRUE(a->WaitFrames(3));
  ASSERT_TRUE(a->Report("s1_s3"));  // not what was sent: sent again
  ASSERT_TRUE(Wait([&] { return MemoHas("Event: s1_s3"); }));
  // Bit n of sendMask means that user n is still to be sent the task. "_s3" differs from the
  // wanted "_s2", so the bit is set again for the next tick.
  EXPECT_EQ(task->sendMask & 1, 1u);
}

// A chosen signal lists the aspects its lamps can show, shows "Ms2" and "Sz" only with a white
// lamp and is framed on the map; a new store chooses none.
TEST_F(ServerTest, AChosenSignalListsItsAspectsAndIsFramed) {
  Start();
  server->LiBoSignalClick(0);  // S1: red, green, white
  ASSERT_EQ(server->SelectedSignal, Record("S1"));
  EXPECT_EQ(server->lights, (std::vector<std::string>{"S1 - c", "S2 - z", "S3 - z*", "Sz - b*", "Ms2 - b"}));
  EXPECT_TRUE(server->ms2Shown);
  EXPECT_TRUE(server->szShown);
  const int32_t x = Record("S1")->Control1().x, y = Record("S1")->Control1().y;
  // The frame reaches 24000 map units from the point of the signal's control, to the lower side in
  // x and to the upper side in y.
  EXPECT_EQ(server->SignalFrame[0], x - 24000);
  EXPECT_EQ(server->SignalFrame[3], y + 24000);
  server->LiBoSignalClick(2);  // S3: green and red, no white lamp
  ASSERT_EQ(server->SelectedSignal, Record("S3"));
  EXPECT_EQ(server->lights, (std::vector<std::string>{"S1 - c", "S2 - z", "S3 - z*"}));
  EXPECT_FALSE(server->ms2Shown);
  server->LoadStore("linia.vsf");
  EXPECT_TRUE(server->lights.empty());
  EXPECT_EQ(server->SignalFrame[2], 0);
}

TEST_F(ServerTest, TheSignalButtonsMakeTheirTasksAndAlwaysCentre) {
  Start();
  VsfRecord* s1 = Record("S1");
  server->editS = "2";
  server->Button10Click();  // no signal chosen: nothing
  EXPECT_TRUE(server->tasks.empty());

  server->LiBoSignalClick(0);
  ASSERT_EQ(server->SelectedSignal, Record("S1"));
  ASSERT_EQ(server->signalList.size(), 3u);  // the main signals

  auto a = Connect();  // a listener keeps droppable tasks listed
  struct Case {
    const char* name;
    std::function<void()> click;
    std::string wanted, followUp;
  };
  // The stop state depends on the signal: S1 falls back to "_s1", S2 to "_ms1". Proceed states
  // carry it as their follow-up, and a stop has none. A double click in the lamp list takes the
  // state from the start of the line.
  const std::vector<Case> cases = {
      {"S1", [&] { server->Button10Click(); }, "_s2", "_s1"},
      {"S1", [&] { server->ButtonMs2Click(); }, "_ms2", "_s1"},
      {"S1", [&] { server->ButtonSzClick(); }, "_sz1", "_s1"},
      {"S1", [&] { server->ZamknijClick(); }, "_s1", ""},
      {"S2", [&] { server->ButtonMs2Click(); }, "_ms2", "_ms1"},
      {"S2", [&] { server->ZamknijClick(); }, "_ms1", ""},
      {"S1", [&] { server->LiBoLightsDblClick("Sz sygna\xB3 zast\xEApczy"); }, "_sz1", "_s1"},
      {"S1", [&] { server->LiBoLightsDblClick("S1 stop"); }, "_s1", ""},
  };
  for (const Case& c : cases) {
    // A device has one row, so a task left from the previous case would mix with the new one.
    server->tasks.clear();
    server->SelectedSignal = Record(c.name);
    // Zeroed before each click, so the centre found afterwards must have been set by this click.
    server->ViewCentre[0] = 0;
    c.click();
    ASSERT_EQ(server->tasks.size(), 1u) << c.name << c.wanted;
    const TServerTask& t = *server->tasks[0].task;
    EXPECT_EQ(t.wanted, c.wanted);
    EXPECT_EQ(t.followUp ? t.followUp->wanted : "", c.followUp) << c.wanted;
    EXPECT_EQ(server->ViewCentre[0], server->SelectedSignal->Control1().x);
    // Each click also holds up the following of a vehicle for a number of ticks, so that the next
    // position does not pull the view away from the signal.
    EXPECT_EQ(server->TrackingPause, 10);
  }

  server->tasks.clear();
  server->editS = "1";
  server->SelectedSignal = s1;
  server->Button10Click();
  ASSERT_EQ(server->tasks.size(), 1u);
  EXPECT_EQ(server->tasks[0].task->wanted, "_s1");
  EXPECT_EQ(server->tasks[0].task->followUp, nullptr);

  server->tasks.clear();
  server->editS = "2";
  // The flag holds for one click, which clears it.
  server->w24 = true;
  server->Button10Click();
  EXPECT_FALSE(server->w24);
  ASSERT_EQ(server->tasks.size(), 1u);  // one device, one row: "_w24" gave way to "_s2"
  EXPECT_EQ(server->tasks[0].task->wanted, "_s2");

  server->tasks.clear();
  server->SelectedSignal = Record("S3");  // no white light
  server->ViewCentre[0] = 0;
  server->ButtonMs2Click();
  server->ButtonSzClick();
  EXPECT_TRUE(server->tasks.empty());
  // No task is made without a white lamp, but the view still moves to the signal.
  EXPECT_EQ(server->ViewCentre[0], Record("S3")->Control1().x);
}

TEST_F(ServerTest, OccupancyCountsReportsFindsNamesWithoutCaseAndNeverGoesBelowZero) {
  Start();
  auto a = Connect();
  ASSERT_TRUE(a->Send(8, "TOR1"));
  ASSERT_TRUE(a->Send(8, "tor1"));
  // The total counts reports, so two for the same section make 2, whichever case the name is
  // written in.
  ASSERT_TRUE(Wait([&] { return server->OccupiedCount == 2; }));
  EXPECT_EQ(server->busyLabel, "Zaj.: 2");
  // 2 is the occupied bit of the mark and not a count: the single type-4 report that follows
  // brings it back to 0 after two type-8 reports.
  EXPECT_EQ(store::RecordMark(Record("Tor1")), 2);
  ASSERT_TRUE(a->Send(4, "tor1"));
  ASSERT_TRUE(a->Send(9, "tor2_pz"));
  ASSERT_TRUE(a->Send(9, "tor2_pz"));
  ASSERT_TRUE(a->Send(9, "tor2_pz"));
  // A type-0 text ends up in the user's type cell, so it serves as a marker: once it shows, the
  // packets sent before it are done. The total went from 2 to 1 and then to 0, where the last two
  // releases left it.
  ASSERT_TRUE(a->Send(0, "sync"));
  ASSERT_TRUE(Wait([&] { return server->users[0].cells[ucTyp] == "sync"; }));
  EXPECT_EQ(server->OccupiedCount, 0);
  EXPECT_EQ(store::RecordMark(Record("Tor1")), 0);
  EXPECT_TRUE(server->MapRebuildFlag);

  // In this display an ordinary section like tor1 is not counted, and a name missing from the
  // store changes nothing in the total.
  server->busyDisplay = 1;  // isolated sections only
  ASSERT_TRUE(a->Send(8, "tor1"));
  ASSERT_TRUE(a->Send(8, "nieznany"));
  ASSERT_TRUE(a->Send(0, "sync2"));
  ASSERT_TRUE(Wait([&] { return server->users[0].cells[ucTyp] == "sync2"; }));
  EXPECT_EQ(server->OccupiedCount, 0);

  server->busyDisplay = 0;
  ASSERT_TRUE(a->Send(8, "tor1"));
  ASSERT_TRUE(Wait([&] { return server->OccupiedCount == 1; }));
  server->BuBusyRefreshClick();
  EXPECT_EQ(server->OccupiedCount, 0);
  EXPECT_EQ(store::RecordMark(Record("Tor1")), 0);
  EXPECT_EQ(server->busyLabel, "Zaj.: 1");  // the label waits for the next packet
  ASSERT_TRUE(a->WaitFrames(2));
  // The request is a type-8 packet without text: the type byte and the two fillers. Clients are
  // asked to report anew because the refresh has just dropped all counts and marks.
  EXPECT_EQ(a->Frames().back(), Bytes({8}) + "@@");
}

TEST_F(ServerTest, RefreshWithoutClientsSendsNothingAndClearsMarks) {
  Start();
  // The mark is set by hand, as there is no client whose report could set it.
  store::SetRecordMark(Record("Tor1"), 2);
  server->BuBusyRefreshClick();
  EXPECT_EQ(store::RecordMark(Record("Tor1")), 0);
  server->ChBoTraceClick();  // empty list, nobody to ask
  EXPECT_TRUE(server->vehicles.empty());
}

TEST_F(ServerTest, OrdersVehiclesPositionsAndUnknownTypesAsThePacketsSay) {
  Start();
  auto a = Connect();
  // The order's words begin after nine characters of the text. "krotki" has six, so it gives an
  // empty order instead of reading past its end.
  ASSERT_TRUE(a->Send(3, "@@@@@@@@@Jedz dalej"));
  ASSERT_TRUE(a->Send(3, "krotki"));
  // Sent raw to get types and lengths as written here. The type is shown as a signed byte, so 200
  // appears as 200 - 256 = -56. The second packet has length 1, a type without fillers.
  ASSERT_TRUE(a->raw.Send(Bytes({3, 200, '@', '@'})));
  ASSERT_TRUE(a->raw.Send(Bytes({1, 5})));
  ASSERT_TRUE(a->Send(6, "ET41-001"));
  ASSERT_TRUE(a->Send(6, "et41-001"));
  ASSERT_TRUE(a->Send(6, "none"));
  ASSERT_TRUE(a->Send(1, ""));
  // The empty login was sent last, so its line shows that the packets before it have been handled.
  ASSERT_TRUE(Wait([&] { return MemoHas("Logowanie: "); }));
  EXPECT_TRUE(MemoHas("Rozkaz: Jedz dalej"));
  EXPECT_TRUE(MemoHas("Rozkaz: "));
  EXPECT_TRUE(MemoHas("Nieznany typ -56, d\xB3ugo\x9C\xE6 3"));
  EXPECT_TRUE(MemoHas("Nieznany typ 5, d\xB3ugo\x9C\xE6 1"));
  // The second spelling differs in case alone and adds no entry. "none" is written to the message
  // list but is no vehicle.
  EXPECT_EQ(server->vehicles, std::vector<std::string>{"ET41-001"});
  EXPECT_EQ(server->selectedVehicle, 0);
  EXPECT_TRUE(MemoHas("Pojazd: none"));

  // Following: the tick sends the vehicle's name to the first user; positions move the view.
  ASSERT_TRUE(a->Send(7, PositionText(10, 20)));
  ASSERT_TRUE(a->Send(0, "sync0"));
  ASSERT_TRUE(Wait([&] { return server->users[0].cells[ucTyp] == "sync0"; }));
  server->Button9Click();
  EXPECT_EQ(server->FollowedVehicle, "ET41-001");
  EXPECT_EQ(server->trace, ServerCore::Trace::On);
  ASSERT_TRUE(a->Send(0, "sync"));
  ASSERT_TRUE(Wait([&] { return server->users[0].cells[ucTyp] == "sync"; }));
  EXPECT_EQ(server->ViewCentre[0], 0);  // came before following began
  server->Timer1Timer();
  ASSERT_TRUE(Wait([&] { return !a->Texts(6).empty(); }));
  EXPECT_EQ(a->Texts(6).back(), "ET41-001");
  ASSERT_TRUE(a->Send(7, PositionText(10, -20.5f)));
  // Positions are scaled by 8192 map units: 10 gives 81920, and -20.5 gives -167936.
  ASSERT_TRUE(Wait([&] { return server->ViewCentre[0] == 81920; }));
  EXPECT_EQ(server->ViewCentre[1], -167936);
  // 15 bytes end one short of the last byte of y, so the packet is dropped whole, x included.
  ASSERT_TRUE(a->Send(7, PositionText(99, 99).substr(0, 15)));  // too short: nothing moves
  // The pause is counted in ticks. Set to 2, it shows Paused after the first tick and On again
  // after the third; positions that arrive in between do not move the view.
  server->TrackingPause = 2;
  server->Timer1Timer();
  EXPECT_EQ(server->trace, ServerCore::Trace::Paused);
  ASSERT_TRUE(a->Send(7, PositionText(50, 50)));
  ASSERT_TRUE(a->Send(0, "sync3"));
  ASSERT_TRUE(Wait([&] { return server->users[0].cells[ucTyp] == "sync3"; }));
  EXPECT_EQ(server->ViewCentre[0], 81920);
  server->Timer1Timer();
  server->Timer1Timer();
  EXPECT_EQ(server->trace, ServerCore::Trace::On);
}

TEST_F(ServerTest, TheThirtyThirdClientIsToldAndLetGo) {
  Start();
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < kUserSlots; ++i) peers.push_back(Connect());
  // All 32 slots are taken, one bit each, so no bit is left for another client.
  EXPECT_EQ(server->FreeSlotMask, 0u);
  Peer extra(server->ListeningPort());
  ASSERT_TRUE(extra.WaitFrames(1));
  EXPECT_EQ(extra.Texts(0),
            std::vector<std::string>{ExeName + "," + ProgramVersion + ",Too many connections"});
  EXPECT_TRUE(extra.WaitClosed());
  // The refused client gets no row. The packet that follows comes from slot 31, the highest bit of
  // the mask.
  EXPECT_EQ(server->users.size(), 32u);
  // The others are served as before.
  ASSERT_TRUE(peers[31]->Send(8, "tor1"));
  ASSERT_TRUE(Wait([&] { return server->OccupiedCount == 1; }));
}

TEST_F(ServerTest, LoggingOffWritesNoLogAndAKickedUserIsGone) {
  server->logTraffic = false;
  Start();
  auto a = Connect(), b = Connect();
  server->ButtonKickClick(0);
  EXPECT_TRUE(a->WaitClosed());
  EXPECT_EQ(server->userSlots[0].connection, nullptr);
  // The slot is already empty, and 40 lies beyond the last slot; both clicks must leave the
  // remaining client connected, as its report shows.
  server->ButtonKickClick(0);  // nobody there: nothing
  server->ButtonKickClick(40);
  ASSERT_TRUE(b->Send(8, "tor1"));
  ASSERT_TRUE(Wait([&] { return server->OccupiedCount == 1; }));
  EXPECT_FALSE(std::filesystem::exists(dir / "server.log"));
}

TEST_F(ServerTest, TheSwitchChoiceIsWrittenToTheSettings) {
  // ProgramIni is shared by the whole program, so it is set aside here and put back at the end;
  // the test writes to a file in its own folder.
  auto saved = std::move(ProgramIni);
  ProgramIni = std::make_unique<plat::IniFile>(dir / "VARNOLET.INI");
  server->RaGrSwitchCfgClick(2);
  EXPECT_EQ(IniInt("VARNOLET", "switches", -1), 2);
  // A new server core reads its settings when constructed, which shows that the choice reached the
  // file and not just the first object.
  auto second = std::make_unique<ServerCore>();
  EXPECT_EQ(second->switchSyntax, 2);
  EXPECT_EQ(IniText("VSFDATA", "VSFDATA", ""), "linia.vsf");
  second.reset();
  ProgramIni = std::move(saved);
}

TEST_F(ServerTest, HandlersWorkOnTheServersStoreWhateverIsCurrent) {
  Start();
  auto a = Connect();
  store::BinManager other;  // another window's store made current
  // Constructing a BinManager makes it the current store, so this line confirms the situation the
  // test needs.
  ASSERT_EQ(store::CurrentStore, &other);
  ASSERT_TRUE(a->Report("zw12_1"));
  ASSERT_TRUE(Wait([&] { return Row("zw12") != nullptr; }));
  EXPECT_EQ(SwitchPosition("zw12"), 1);
  // The report changed the server's store, yet the other one is still current afterwards, so work
  // in that other window is not redirected.
  EXPECT_EQ(store::CurrentStore, &other);
  store::CurrentStore = &server->Store();
}

TEST_F(ServerTest, ALoadedStoreStartsWithSignalsAtStopAndSwitchesStraight) {
  VsfRecord* zw = Record("zw12");
  // The switch is thrown in memory, in the record that follows it, so the reload has a position to
  // reset.
  zw->Next()->SetU32At(112, 1);
  server->LoadStore("linia.vsf");
  EXPECT_EQ(SwitchPosition("zw12"), 0);
  EXPECT_EQ(Record("S1")->U16At(100), 1);
  // Stop is a different number for each kind of signal: 1 for S1, 3 for D1 and 2 for M1.
  EXPECT_EQ(Record("D1")->U16At(100), 3);
  EXPECT_EQ(Record("M1")->U16At(100), 2);
  EXPECT_EQ(server->storeFileName, "linia.vsf");

  server->LoadStore("..\\linia.vsf");  // outside the store folder: nothing is read
  // The refused path leaves an empty store, not the one loaded before, so its signals disappear
  // from the list too.
  EXPECT_EQ(server->Store().SlotCount(), 0);
  EXPECT_TRUE(server->signalList.empty());
}

TEST_F(ServerTest, AResetConnectionIsLoggedInTheMemoAndTheLog) {
  Start();
  auto a = Connect(), b = Connect();
  ASSERT_TRUE(a->Send(8, "tor1"));
  // The packet is handled before the reset, since a reset may discard bytes that the other side
  // has not read yet.
  ASSERT_TRUE(Wait([&] { return server->OccupiedCount == 1; }));
  a->raw.Reset();
  ASSERT_TRUE(Wait([&] { return server->FreeSlotMask & 1; }));
  EXPECT_TRUE(MemoHas("B\xB3\xB9" "d po\xB3\xB9" "czenia: 10054."));
  server->BuStartClick();
  const std::string log = testing_support::ReadFile(dir / "server.log");
  EXPECT_EQ(log.substr(0, 4), "VK45");
  // The log entry is the tag "ERRR" and the code as four bytes, lowest first: 0x46, 0x27 is
  // 0x2746, which is 10054.
  EXPECT_NE(log.find(std::string("ERRR") + Bytes({0x46, 0x27, 0, 0})), std::string::npos);
}
