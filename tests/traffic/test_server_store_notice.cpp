// The traffic server tells what the opening of its store found, as every other face does: a store
// read with damage gives the load's notice (the same text the editor shows), a file it cannot take
// at all (empty, not a store, a name outside the store folder) gives the reason; both go to the
// log and stay shown beside the map. A sound store tells nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <string>

#include <sys/stat.h>

#include "ServerFixture.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "shell/Globals.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Storeopen.h"
#include "support/TestSupport.h"
#include "traffic/Fserver.h"

using namespace traffic_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// The notice another face (the editor's opening) gets of the file.
std::string NoticeOfFile(const std::filesystem::path& file) {
  store::CurrentStoreScope scope;
  store::BinManager other;
  return store::OpenStoreFile(other, file).notice;
}

// The test store's bytes with the end link of its first track made to name a slot past the store.
std::string WithALinkPastTheEnd(const std::string& bytes) {
  store::CurrentStoreScope scope;
  store::BinManager s;
  if (s.LoadFromBytes(bytes.data(), bytes.size()) != store::VsfLoad::Loaded) return {};
  for (int i = 1; i < s.SlotCount(); ++i)
    if (store::VsfRecord* r = s.SlotAt(i); r && r->count > 0 && store::IsPathSegment(r)) {
      r->end1Link = uint32_t(s.SlotCount() + 5000) << 7;
      return s.SaveToBytes();
    }
  return {};
}

}  // namespace

TEST_F(ServerTest, EveryOpeningOfAStoreTellsItsDamageOrWhyItWasNotTaken) {
  const std::filesystem::path folder = dir.path() / "vsfdata";
  const std::string sound = ReadFile(folder / "linia.vsf");
  ASSERT_FALSE(sound.empty());
  struct Case {
    const char* file;
    std::string bytes;
    bool loads;
  };
  const Case cases[] = {
      {"ciety.vsf", sound + std::string(37, '\x11'), true},
      {"lacze.vsf", WithALinkPastTheEnd(sound), true},
      {"pusty.vsf", "", false},
      {"obcy.vsf", std::string(1000, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(folder / c.file, c.bytes);
    const std::string expected = NoticeOfFile(folder / c.file);
    ASSERT_FALSE(expected.empty());
    server->LiBoTerenClick(c.file);
    EXPECT_EQ(server->storeNotice, expected);
    EXPECT_TRUE(MemoHas(std::string("Sceneria ") + c.file + ": " + expected));
    EXPECT_EQ(server->Store().SlotCount() > 1, c.loads);
  }
  // A name that would leave the store folder loads nothing and says so.
  server->LoadStore("../linia.vsf");
  EXPECT_NE(server->storeNotice.find("../linia.vsf"), std::string::npos);
  EXPECT_EQ(server->Store().SlotCount(), 0);
  // The sound store again: nothing to tell, nothing left shown.
  const size_t lines = server->memo.size();
  server->LiBoTerenClick("linia.vsf");
  EXPECT_EQ(server->storeNotice, "");
  EXPECT_EQ(server->memo.size(), lines);
  EXPECT_GT(server->Store().SlotCount(), 1);
}

// The window shows the reason beside the map, as long as that store is the one chosen.
TEST(ServerStoreNoticeWindow, AStoreNotTakenGivesItsReasonBesideTheMap) {
  testing_support::ScratchDir dir;
  WriteTestStore(dir.path());
  WriteFile(dir / "vsfdata/pusty.vsf", "");
  testing_support::WorkingDir cwd(dir.path());
  TFServer window;
  window.Core().LiBoTerenClick("pusty.vsf");
  window.Refresh();
  EXPECT_FALSE(window.LaStoreNotice->isHidden());
  EXPECT_EQ(plat::Cp1250FromQString(window.LaStoreNotice->text()), window.Core().storeNotice);
  EXPECT_NE(window.Core().storeNotice, "");
  window.Core().LiBoTerenClick("linia.vsf");
  window.Refresh();
  EXPECT_TRUE(window.LaStoreNotice->isHidden());
}

// The store the settings name is opened at the start: what stands under the name (an empty file, a
// folder, a FIFO, a damaged store) is told once in the log and shown beside the map, and the start
// never waits on it. The next start tells it again: each opening tells its own.
TEST_F(ServerTest, TheStoreOpenedAtTheStartIsToldOnce) {
  const std::filesystem::path folder = dir.path() / "vsfdata";
  WriteFile(folder / "pusty.vsf", "");
  WriteFile(folder / "lacze.vsf", WithALinkPastTheEnd(ReadFile(folder / "linia.vsf")));
  std::filesystem::create_directories(folder / "folder.vsf");
  ASSERT_EQ(::mkfifo((folder / "fifo.vsf").c_str(), 0600), 0);
  struct SettingsScope {
    std::unique_ptr<plat::IniFile> saved = std::move(ProgramIni);
    explicit SettingsScope(const std::filesystem::path& file) { ProgramIni = std::make_unique<plat::IniFile>(file); }
    ~SettingsScope() { ProgramIni = std::move(saved); }
  } settings(dir.path() / "VARNOLET.INI");
  for (const char* name : {"pusty.vsf", "lacze.vsf", "folder.vsf", "fifo.vsf"}) {
    SCOPED_TRACE(name);
    const std::string expected = NoticeOfFile(folder / name);
    ASSERT_FALSE(expected.empty());
    server->LiBoTerenClick(name);
    ASSERT_EQ(server->storeNotice, expected);
    ASSERT_EQ(IniText("VSFDATA", "VSFDATA", ""), name);
    for (int start = 0; start < 2; ++start) {
      server.reset();
      server = std::make_unique<ServerCore>();
      EXPECT_EQ(server->storeNotice, expected);
      EXPECT_EQ(std::count(server->memo.begin(), server->memo.end(), std::string("Sceneria ") + name + ": " + expected),
                1);
    }
  }
}
