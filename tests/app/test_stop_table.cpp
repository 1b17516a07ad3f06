// The stop table: every command that replaces files, run in a process of its own and killed
// (SIGKILL) at points spread over its run (the n-th of its writes, renames and moves), then the
// program's start: every file whole, an add-on's files all old or all new, nothing of the program's
// own left behind, and one line that tells what was put back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "convert/Exporter.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Owntemp.h"
#include "scenery/Symscenery.h"
#include "shell/Fetchkind.h"
#include "shell/Globals.h"
#include "shell/Leftovers.h"
#include "shell/Unpack7z.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "support/SevenZipArchive.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace stoptable {

// A command of the table: what the folders hold before it (`prepare`, run once for every row) and
// the command itself (`run`, in the working folder `root`; `gis` is a folder outside the root).
struct Command {
  const char* name;
  std::function<void(const fs::path& root, const fs::path& gis)> prepare;
  std::function<void(const fs::path& root, const fs::path& gis)> run;
  bool unpacks = false;
};

std::string Numbered(const char* what, int i, size_t size) {
  std::string s = std::string(what) + " " + std::to_string(i) + "\n";
  while (s.size() < size) s += s;
  return s.substr(0, size);
}

// An add-on of files that replace the user's and add new ones (a new folder among them).
std::vector<std::pair<std::string, std::string>> AddonFiles(const char* what) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 6; ++i)
    files.push_back({"dynamic/pkp/f" + std::to_string(i) + ".txt", Numbered(what, i, 3000 + 100 * i)});
  files.push_back({"scenery/main.scn", Numbered(what, 9, 5000)});
  return files;
}

void PrepareAddon(const fs::path& into, const fs::path& archiveRoot) {
  for (const auto& [name, bytes] : AddonFiles("old")) WriteFile(into / name, bytes);
  WriteFile(into / "mine.txt", "the user's own");
  // One archive for every row (7-Zip writes the time of its making into it).
  static const std::string archive = [] {
    std::vector<std::pair<std::string, std::string>> files = AddonFiles("new");
    files.push_back({"dynamic/nowy/a.txt", "new a"});
    files.push_back({"dynamic/nowy/b.txt", "new b"});
    files.push_back({"readme.txt", "new readme"});
    return testing_support::SevenZipArchive(files);
  }();
  WriteFile(archiveRoot / "addon.7z", archive);
}

// An archive of 3 MB that does not pack smaller, as a download brings it.
const std::string& DownloadedArchive() {
  static const std::string archive = [] {
    std::mt19937 random(7);
    std::string bytes(3 << 20, '\0');
    for (char& c : bytes) c = char(random());
    return testing_support::SevenZipArchive({{"dane.bin", bytes}});
  }();
  return archive;
}

// A store of many straights; `seed` makes an old one and a new one differ.
void SaveStore(const fs::path& file, int seed) {
  store::BinManager* saved = store::CurrentStore;
  {
    store::BinManager bin;
    testing_support::StoreBuilder build(bin);
    for (int i = 0; i < 12000; ++i)
      build.Straight(testing_support::P(i, seed), testing_support::P(i + 1, seed + 1));
    std::string error;
    if (!bin.SaveToFile(file, &error)) ADD_FAILURE() << error;
  }
  store::CurrentStore = saved;
}

void Export(int tracks) {
  store::BinManager* saved = store::CurrentStore;
  {
    store::BinManager bin;
    testing_support::StoreBuilder build(bin);
    convert::SceneryExporter exporter(bin);
    store::VsfRecord* fileRecord = bin.Allocate(store::kKindSceneryName, 1, false);
    store::VsfHeader* h = bin.Header();
    std::memcpy(h->coordinateSystem, "PUWG1992", 8);
    h->SetOriginKm(500, 300);
    for (int g = 0; g < 16; ++g) fileRecord->SetU16At(20 + 2 * g, g == 4 || g == 8 || g == 9 ? 0x7FFF : 0xFFFF);
    store::SetRecordText(fileRecord, "scenery\\EXPORT.SCN");
    exporter.programVersion = "1.2";
    exporter.date = "2026-12-14";
    exporter.storeFileName = "vsfdata\\test.vsf";
    exporter.randomBelow = [](int) { return 0; };
    for (int i = 0; i < tracks; ++i) {
      store::VsfRecord* r = build.Straight(testing_support::P(i * 10, 0), testing_support::P(i * 10 + 10, 0));
      r->limit = 255;
      store::SetObjectText(r, ("t" + std::to_string(i)).c_str());
    }
    std::string error;
    if (!exporter.Export(fileRecord, "scenery\\EXPORT.SCN", "", &error)) ADD_FAILURE() << error;
  }
  store::CurrentStore = saved;
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"addon",
       [](const fs::path& root, const fs::path&) { PrepareAddon(root, root); },
       [](const fs::path&, const fs::path&) { UnpackWith7Zip("addon.7z", "", ""); }, true},
      {"gis",
       [](const fs::path& root, const fs::path& gis) { PrepareAddon(gis, root); },
       [](const fs::path&, const fs::path& gis) { UnpackWith7Zip("addon.7z", gis.string(), ""); }, true},
      {"download",
       [](const fs::path& root, const fs::path&) {
         WriteFile(root / "download" / "paczka.7z", Numbered("old download", 0, 3 << 20));
         WriteFile(root / "body.7z", DownloadedArchive());  // what the server sends
       },
       [](const fs::path& root, const fs::path&) {
         // The body as the network door takes it, piece by piece, proven and committed.
         const std::string body = ReadFile(root / "body.7z");
         BodyDoor door(root / "download" / "paczka.7z", FetchKind::Archive());
         for (size_t at = 0; at < body.size(); at += 64 << 10)
           door.Add(body.data() + at, std::min<size_t>(64 << 10, body.size() - at));
         if (door.Verdict().empty()) door.Commit();
       }},
      {"store",
       [](const fs::path& root, const fs::path&) {
         fs::create_directories(root / "vsfdata");
         SaveStore(root / "vsfdata" / "test.vsf", 1);
       },
       [](const fs::path& root, const fs::path&) { SaveStore(root / "vsfdata" / "test.vsf", 2); }},
      {"export",
       [](const fs::path& root, const fs::path&) {
         WriteFile(root / "scenery" / "EXPORT.SCN", Numbered("old export", 0, 200000));
       },
       [](const fs::path&, const fs::path&) { Export(3000); }},
      {"scenery",
       [](const fs::path& root, const fs::path&) {
         std::string text;
         for (int i = 0; i < 4000; ++i) text += "node -1 0 n" + std::to_string(i) + " sound 1 2 3 x.wav endsound\r\n";
         WriteFile(root / "scenery" / "r.scn", text);
         WriteFile(root / "scenery" / "$r.scn", "old $r");
       },
       [](const fs::path&, const fs::path&) {
         SymScenery s(nullptr, "scenery\\r.scn");
         SymScenery* saved = CurrentScenery;
         CurrentScenery = &s;
         s.Load(true);
         std::string error;
         s.WriteFiltered("scenery\\$r.scn", nullptr, 0, &error);
         CurrentScenery = saved;
       }},
  };
  return commands;
}

const Command& Find(const std::string& name) {
  for (const Command& c : Commands())
    if (name == c.name) return c;
  return Commands().front();
}

// Every entry below `dir` with its bytes; folders as "<name>/".
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(dir).string();
    if (it->is_directory() && !it->is_symlink()) out[rel + "/"] = "";
    else out[rel] = ReadFile(it->path());
  }
  return out;
}

std::map<std::string, std::string> State(const fs::path& root, const fs::path& gis) {
  std::map<std::string, std::string> out;
  for (auto& [k, v] : Tree(root)) out["root/" + k] = v;
  for (auto& [k, v] : Tree(gis)) out["gis/" + k] = v;
  return out;
}

// The files put aside by a stopped unpacking, still waiting in its folder.
uint64_t AsideFiles(const fs::path& dir) {
  uint64_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().parent_path().filename() == ".varnolet-aside") ++n;
  return n;
}

// Runs `command` in a process of this program's own, killed at its `stopAt`-th stop point; the
// signal that ended it (0 when it ended by itself).
int RunKilled(const std::string& command, const fs::path& root, const fs::path& gis, int stopAt) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("VARNOLET_STOP_CMD=" + command);
  env.push_back("VARNOLET_STOP_ROOT=" + root.string());
  env.push_back("VARNOLET_STOP_GIS=" + gis.string());
  env.push_back("VARNOLET_STOP_AT=" + std::to_string(stopAt));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // This very program, even when a build has put a new one at its name meanwhile.
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=StopTable.DISABLED_OneCommandInAProcessOfItsOwn";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace stoptable

using namespace stoptable;

// The child's side: the command named by the environment, killed at its n-th stop point.
TEST(StopTable, DISABLED_OneCommandInAProcessOfItsOwn) {
  const char* name = std::getenv("VARNOLET_STOP_CMD");
  if (!name) GTEST_SKIP();
  const fs::path root = std::getenv("VARNOLET_STOP_ROOT"), gis = std::getenv("VARNOLET_STOP_GIS");
  const int stopAt = std::atoi(std::getenv("VARNOLET_STOP_AT"));
  testing_support::WorkingDir cwd(root);
  plat::ScriptedAsker asker;
  plat::AskerScope scope(&asker);
  int points = 0;
  plat::SetStopHook([&] {
    if (++points == stopAt) ::raise(SIGKILL);
  });
  Find(name).run(root, gis);
  ::_exit(0);
}

TEST(StopTable, EveryCommandStoppedAnywhereLeavesEveryFileWholeAndTheStartPutsBackTheRest) {
  plat::ScriptedAsker asker;
  plat::AskerScope scope(&asker);
  for (const Command& command : Commands()) {
    SCOPED_TRACE(command.name);
    // The command run whole, counting its stop points: the state before and after.
    ScratchDir root, gis;
    command.prepare(root.path(), gis.path());
    const auto before = State(root.path(), gis.path());
    int points = 0;
    {
      testing_support::WorkingDir cwd(root.path());
      plat::SetStopHook([&] { ++points; });
      command.run(root.path(), gis.path());
      plat::SetStopHook({});
    }
    const auto after = State(root.path(), gis.path());
    ASSERT_TRUE(before != after) << "the command changed nothing";
    ASSERT_GE(points, 2);
    // Every point of the run.
    for (int stopAt = 1; stopAt <= points; ++stopAt) {
      SCOPED_TRACE("stopped at point " + std::to_string(stopAt) + " of " + std::to_string(points));
      ScratchDir r, g;
      command.prepare(r.path(), g.path());
      ASSERT_EQ(RunKilled(command.name, r.path(), g.path(), stopAt), SIGKILL);
      const uint64_t aside = AsideFiles(r.path()) + AsideFiles(g.path());
      // The program's start.
      LeftoverRecovery recovered;
      {
        testing_support::WorkingDir cwd(r.path());
        const std::string savedGis = GisDataFolder;
        GisDataFolder = g.path().string() + "\\";
        recovered = RecoverLeftoversAtStart();
        GisDataFolder = savedGis;
      }
      const auto now = State(r.path(), g.path());
      // Whole files, all old or all new (an add-on's together), nothing of ours left: the folders
      // hold exactly what they held before or after the whole command.
      EXPECT_TRUE(now == before || now == after) << [&] {
        std::string diff;
        for (const auto* other : {&before, &after}) {
          diff += other == &before ? "\nnot as before:" : "\nnot as after:";
          for (const auto& [k, v] : now)
            if (!other->count(k) || other->at(k) != v) diff += " " + k;
          for (const auto& [k, v] : *other)
            if (!now.count(k)) diff += " -" + k;
        }
        return diff;
      }();
      EXPECT_EQ(recovered.unsettled, 0u);
      EXPECT_EQ(recovered.line, now == after ? std::string() : RestoredFilesLine(aside));
      if (command.unpacks && now == before && aside) {
        EXPECT_EQ(recovered.line, "Przywrócono pliki sprzed przerwanego rozpakowania: "_cp.data() + std::to_string(aside));
      }
    }
  }
}
