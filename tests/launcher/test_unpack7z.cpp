// Checked unpacking with the real 7-Zip: normal archives land in place, hostile and damaged ones
// are refused whole, leaving the target as it was and no staging folder behind.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/Crc.h"
#include "launcher/LauncherTest.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Owntemp.h"
#include "shell/Fwait.h"
#include "shell/Unpack7z.h"
#include "support/WhenReady.h"

namespace fs = std::filesystem;

namespace {

struct ZipEntry {
  std::string name, data;
  bool symlink = false;
  uint32_t mode = 0;  // the Unix mode written; 0: a plain file's (or a link's)
};

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A stored (uncompressed) ZIP made by hand, so that names and attributes can be anything.
std::string MakeZip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  for (const ZipEntry& e : entries) {
    uint32_t crc = Crc32Update(e.data.data(), static_cast<int64_t>(e.data.size()), 0xFFFFFFFFu);
    uint32_t offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034b50);
    for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u}) Put16(out, v);
    Put32(out, crc);
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    out += e.name + e.data;
    Put32(central, 0x02014b50);
    Put16(central, 0x031E);  // made on Unix, so the mode in the external attributes counts
    for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u}) Put16(central, v);
    Put32(central, crc);
    Put32(central, static_cast<uint32_t>(e.data.size()));
    Put32(central, static_cast<uint32_t>(e.data.size()));
    Put16(central, static_cast<uint32_t>(e.name.size()));
    for (int i = 0; i < 4; ++i) Put16(central, 0);
    Put32(central, (e.mode ? e.mode : e.symlink ? 0120777u : 0100644u) << 16);
    Put32(central, offset);
    central += e.name;
  }
  uint32_t centralAt = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, centralAt);
  Put16(out, 0);
  return out;
}

class Unpack : public RootTest {
 protected:
  // Every path under the root (folders end in '/'), sorted.
  std::string Tree() const {
    std::vector<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(root_.path()))
      names.push_back(e.path().lexically_relative(root_.path()).generic_string() +
                      (e.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    std::string s;
    for (auto& n : names) s += n + " ";
    return s;
  }
  // A .7z made by 7-Zip from files written under a scratch folder.
  void Make7z(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files) {
    testing_support::ScratchDir dir;
    QStringList args{"a", "-bd", QString::fromStdString((root_ / archive).string())};
    for (const auto& [name, bytes] : files) {
      testing_support::WriteFile(dir / name, bytes);
      args << QString::fromStdString(name);
    }
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    p.start(QString::fromStdString(Find7Zip()), args);
    ASSERT_TRUE(p.waitForFinished());
    ASSERT_EQ(p.exitCode(), 0);
  }
  UnpackResult Run(const std::string& archive, const std::string& target, const std::string& mask = "") {
    return UnpackArchive(
        Find7Zip(), root_ / archive, root_ / target, mask,
        [](const std::string& program, const std::vector<std::string>& args, const std::string& output,
           const plat::WorkFolder& folder) { return plat::RunProgram(program, args, folder, 60000, output); });
  }
};

}  // namespace

TEST(SevenZipListing, EntriesWithTheirKinds) {
  const std::string listing =
      "Path = d\nFolder = +\nSize = 0\nAttributes = D drwxr-xr-x\n\n"
      "Path = d/a.txt\nFolder = -\nAttributes = A -rw-r--r--\n\n"
      "Path = d/lnk\nAttributes = A lrwxrwxrwx\n\n"
      "Path = win\\b.txt\r\nAttributes = A\r\n\r\n"
      "Path = fifo\nAttributes =  prw-r--r--\n\n"
      "Path = hard\nHard Link = d/a.txt\n\n";
  std::vector<ArchiveEntry> e = ParseSevenZipListing(listing);
  ASSERT_EQ(e.size(), 6u);
  EXPECT_TRUE(e[0].folder);
  EXPECT_EQ(e[1].path, "d/a.txt");
  EXPECT_FALSE(e[1].folder || e[1].link || e[1].special);
  EXPECT_TRUE(e[2].link);
  EXPECT_EQ(e[3].path, "win\\b.txt");
  EXPECT_FALSE(e[3].folder || e[3].link);
  EXPECT_TRUE(e[4].special);
  EXPECT_TRUE(e[5].link);
}

// The Unix mode as 7-Zip writes it, after the Windows letters and, where those are no Windows
// attributes, their hex: a mode with no kind at all (Python's zipfile writes 0644 so) is a plain
// file; a device, a FIFO, a socket or a kind unknown is special; tar's "Mode" line says the same.
TEST(SevenZipListing, TheKindComesFromTheModeWhereverItStands) {
  struct Row {
    const char* line;
    bool folder, link, special;
  };
  const std::vector<Row> rows = {
      {"Attributes = V 01A40000 0rw-r--r--", false, false, false},
      {"Attributes = VvPM 01ED0000 0rwxr-xr-x", false, false, false},
      {"Attributes =  -rw-r--r--", false, false, false},
      {"Attributes = A -rwxr-xr-x", false, false, false},
      {"Attributes = DVvPM 01A40000 0rwxr-xr-x", true, false, false},
      {"Attributes = D drwxr-xr-x", true, false, false},
      {"Attributes = A lrwxrwxrwx", false, true, false},
      {"Attributes =  prw-r--r--", false, false, true},
      {"Attributes = A crw-rw-rw-", false, false, true},
      {"Attributes = A brw-rw----", false, false, true},
      {"Attributes = A srwxr-xr-x", false, false, true},
      {"Attributes = V 01A40000 3rw-r--r--", false, false, true},
      {"Attributes = A 00000020", false, false, false},
      {"Mode = -rw-r--r--", false, false, false},
      {"Mode = prw-r--r--", false, false, true},
      {"Mode = drwxr-xr-x", true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::vector<ArchiveEntry> e = ParseSevenZipListing(std::string("Path = x\n") + row.line + "\n");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].folder, row.folder);
    EXPECT_EQ(e[0].link, row.link);
    EXPECT_EQ(e[0].special, row.special);
  }
}

TEST(SevenZipListing, EntryNamesThatMayNotBeUnpacked) {
  struct Row {
    std::string path;
    bool link, refused;
  };
  const std::vector<Row> rows = {
      {"scenery/a.scn", false, false},
      {"a/./b", false, false},
      {"..a/b..", false, false},
      {"../x", false, true},
      {"/abs", false, true},
      {"C:\\x", false, true},
      {"c:x", false, true},
      {"a\\..\\..\\x", false, true},
      {"a/../b", false, true},
      {"..", false, true},
      {"\\x", false, true},
      {"", false, true},
      {"link", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    ArchiveEntry e{row.path};
    e.link = row.link;
    EXPECT_EQ(!RefusedEntryReason(e).empty(), row.refused);
  }
}

TEST_F(Unpack, WholeArchiveKeepsFoldersReusesTheirCaseAndOverwrites) {
  ASSERT_FALSE(Find7Zip().empty());
  Make7z("pack.7z", {{"scenery/nowa.scn", "new scn"}, {"scenery/obj/a.inc", "inc"}, {"readme.txt", "r"}});
  Write("Scenery/nowa.scn", "old");
  UnpackResult r = Run("pack.7z", "");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.files, 3);
  EXPECT_EQ(Read("Scenery/nowa.scn"), "new scn");
  EXPECT_EQ(Read("Scenery/obj/a.inc"), "inc");
  EXPECT_EQ(Tree(), "Scenery/ Scenery/nowa.scn Scenery/obj/ Scenery/obj/a.inc pack.7z readme.txt ");
}

TEST_F(Unpack, MaskTakesMatchingFilesWithoutTheirFolders) {
  Make7z("pack.7z", {{"scenery/obj/a.inc", "inc"}, {"scenery/b.scn", "scn"}});
  UnpackResult r = Run("pack.7z", "out", "scenery\\obj\\a.inc");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Tree(), "out/ out/a.inc pack.7z ");
  for (const char* mask : {"-ao", "@list.txt"}) {
    SCOPED_TRACE(mask);
    EXPECT_FALSE(Run("pack.7z", "out2", mask).ok);
  }
}

TEST_F(Unpack, HostileArchivesAreRefusedWhole) {
  struct Row {
    const char* what;
    std::vector<ZipEntry> entries;
  };
  const std::vector<Row> rows = {
      {"climbs out", {{"good.txt", "g"}, {"../varnolet-escape", "evil"}}},
      {"absolute", {{"good.txt", "g"}, {"/tmp/varnolet-abs-x", "evil"}}},
      {"drive", {{"good.txt", "g"}, {"C:\\x", "evil"}}},
      {"backslashes climb out", {{"good.txt", "g"}, {"a\\..\\..\\varnolet-escape", "evil"}}},
      {"symbolic link", {{"good.txt", "g"}, {"lnk", "/etc/passwd", true}}},
      {"link then a file through it", {{"d", "..", true}, {"d/x", "evil"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Write("target/mine.txt", "mine");
    std::string before = Tree();
    Write("hostile.zip", MakeZip(row.entries));
    before = Tree();
    UnpackResult r = Run("hostile.zip", "target");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("hostile.zip"), std::string::npos) << r.error;  // the archive and the entry
    EXPECT_EQ(Tree(), before);
    EXPECT_FALSE(fs::exists(root_.path().parent_path() / "varnolet-escape"));
  }
  EXPECT_FALSE(fs::exists("/tmp/varnolet-abs-x"));
}

TEST_F(Unpack, DamagedAndEmptyArchivesFailWithoutLeavingFiles) {
  Make7z("good.7z", {{"a.txt", std::string(200000, 'a')}, {"b.txt", "b"}});
  std::string good = Read("good.7z");
  std::string zip = MakeZip({{"a.txt", std::string(5000, 'z')}, {"b.txt", "b"}});
  std::string badCrc = zip;
  badCrc[40] ^= 0x55;  // a byte of a.txt's data
  struct Row {
    const char* what;
    std::string bytes;
    bool sevenZipSaysWhy;  // on its error output
  };
  const std::vector<Row> rows = {
      {"cut 7z", good.substr(0, good.size() / 2), true},
      {"cut zip", zip.substr(0, zip.size() - 30), false},
      {"data that fails its CRC", badCrc, true},
      {"junk", std::string(10000, 'J'), true},
      {"empty file", "", true},
      {"empty zip", MakeZip({}), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Write("bad.bin", row.bytes);
    Write("target/mine.txt", "mine");
    std::string before = Tree();
    UnpackResult r = Run("bad.bin", "target");
    EXPECT_FALSE(r.ok);
    // 7-Zip's own words come with its exit code, not the code alone.
    if (row.sevenZipSaysWhy) {
      EXPECT_NE(r.error.find("kodem 2: "), std::string::npos) << r.error;
    }
    EXPECT_EQ(Tree(), before);
  }
  EXPECT_FALSE(Run("missing.7z", "target").ok);
}

TEST_F(Unpack, AStopped7ZipDropsTheStagingFolder) {
  Make7z("pack.7z", {{"a.txt", "a"}});
  Write("target/mine.txt", "mine");
  std::string before = Tree();
  // What the wait window's OK button leaves after the time-out: 7-Zip killed mid-way.
  UnpackResult r = UnpackArchive(
      Find7Zip(), root_ / "pack.7z", root_ / "target", "",
      [](const std::string& program, const std::vector<std::string>& args, const std::string& output,
         const plat::WorkFolder& folder) {
        if (!output.empty()) return plat::RunProgram(program, args, folder, 60000, output);
        plat::ProcessResult p;
        p.started = true;
        testing_support::WriteFile(folder.Path() / "a.txt", "half");
        p.error = "Przerwano";
        return p;
      });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Przerwano");
  EXPECT_EQ(Tree(), before);
}

TEST_F(Unpack, LauncherUnpackingResolvesItsNamesAndReportsFailures) {
  EXPECT_TRUE(UnpackWith7Zip("", "x", ""));
  EXPECT_TRUE(asker_.Questions().empty());
  Make7z("download/pack.7z", {{"a.txt", "a"}});
  EXPECT_TRUE(UnpackWith7Zip("download\\pack.7z", "Gis\\", ""));
  EXPECT_EQ(Read("Gis/a.txt"), "a");
  Write("download/bad.7z", "junk");
  EXPECT_FALSE(UnpackWith7Zip("download\\bad.7z", "Gis\\", ""));
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(asker_.Questions()[0].text, LastUnpackResult().error);
}

TEST_F(Unpack, AFolderOfTheArchiveNeverReplacesAFile) {
  Make7z("pack.7z", {{"scenery/a.inc", "a"}});
  Write("target/SCENERY", "a file of the user");
  std::string before = Tree();
  UnpackResult r = Run("pack.7z", "target");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(Read("target/SCENERY"), "a file of the user");
}

// A conflict found deep in the archive, after entries that could have moved already, leaves the
// target as it was: every file as before, the replaced ones with their old contents.
TEST_F(Unpack, ALateConflictLeavesTheTargetAsItWas) {
  std::vector<std::pair<std::string, std::string>> files;
  for (char c = 'a'; c <= 'h'; ++c) files.push_back({std::string(1, c) + ".txt", "new"});
  files.push_back({"m/deep/er/x/plik.txt", "new"});
  Make7z("pack.7z", files);
  for (char c = 'a'; c <= 'd'; ++c) Write("target/" + std::string(1, c) + ".txt", "old");
  Write("target/M/deep/er/x", "a file where the archive has a folder");
  const std::string before = Tree();
  UnpackResult r = Run("pack.7z", "target");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("x"), std::string::npos) << r.error;
  EXPECT_EQ(Tree(), before);
  for (char c = 'a'; c <= 'd'; ++c) EXPECT_EQ(Read("target/" + std::string(1, c) + ".txt"), "old");
  EXPECT_EQ(Read("target/M/deep/er/x"), "a file where the archive has a folder");
}

// Names written with '\' by Windows tools are folders, in .zip and .7z alike; existing folders
// are reused whatever their case, and a mask takes the file alone.
TEST_F(Unpack, BackslashesInEntryNamesSeparateFolders) {
  Write("hand.zip", MakeZip({{"scenery\\bs\\plik.scn", "zip"}}));
  {
    testing_support::ScratchDir dir;
    testing_support::WriteFile(dir / "scenery\\bs\\inny.scn", "7z");
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    p.start(QString::fromStdString(Find7Zip()),
            {"a", "-bd", QString::fromStdString((root_ / "win.7z").string()), "scenery\\bs\\inny.scn"});
    ASSERT_TRUE(p.waitForFinished());
    ASSERT_EQ(p.exitCode(), 0);
  }
  Write("target/Scenery/stary.scn", "old");
  UnpackResult r = Run("hand.zip", "target");
  ASSERT_TRUE(r.ok) << r.error;
  r = Run("win.7z", "target");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Read("target/Scenery/bs/plik.scn"), "zip");
  EXPECT_EQ(Read("target/Scenery/bs/inny.scn"), "7z");
  EXPECT_EQ(Tree(),
            "hand.zip target/ target/Scenery/ target/Scenery/bs/ target/Scenery/bs/inny.scn "
            "target/Scenery/bs/plik.scn target/Scenery/stary.scn win.7z ");
  r = Run("win.7z", "out", "scenery\\bs\\inny.scn");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Read("out/inny.scn"), "7z");
}

// The listing runs under the wait window as well: the window stands from the start, and once its
// button opens it stops a 7-Zip that never ends.
TEST_F(Unpack, ListingRunsUnderTheWaitWindow) {
  Write("slow7z", "#!/bin/sh\nsleep 20\n");
  fs::permissions(root_ / "slow7z", fs::perms::owner_all);
  OpenIni().WriteString("VARNOLET", "7zip", (root_ / "slow7z").string());
  Write("pack.7z", "whatever");
  bool shown = false;
  testing_support::WhenReady stop([] { return FWait && FWait->isVisible(); }, [&] {
    shown = true;
    for (int i = 0; i < 61; ++i) FWait->TimerTimer();
    FWait->Button->click();
  });
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(UnpackWith7Zip("pack.7z", "target", ""));
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_TRUE(shown);
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("Przerwano"), std::string::npos) << asker_.Questions()[0].text;
  EXPECT_FALSE(Exists("target"));
  delete FWait;
  FWait = nullptr;
}

// An archive whose entries carry a mode with no kind (as Python's zipfile writes 0644) unpacks as
// plain files with the real 7-Zip; a FIFO's entry is still refused.
TEST_F(Unpack, AModeWithoutAKindIsAPlainFile) {
  Write("python.zip", MakeZip({{"scenery/a.scn", "a", false, 0644}, {"b.txt", "b", false, 0755}}));
  UnpackResult r = Run("python.zip", "target");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Read("target/scenery/a.scn"), "a");
  EXPECT_EQ(Read("target/b.txt"), "b");
  Write("fifo.zip", MakeZip({{"a.txt", "a"}, {"kolejka", "", false, 010644}}));
  r = Run("fifo.zip", "target2");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("plik specjalny"_cp), std::string::npos) << r.error;
}

// Nothing unpacked may be run: a file that came with execute bits loses them, by the checked
// unpacking and the launcher's alike (a dropped archive, a GIS package).
TEST_F(Unpack, UnpackedFilesLoseTheirRunBits) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "bin" / "run.sh", "#!/bin/sh\necho run\n");
  testing_support::WriteFile(dir / "bin" / "plain.txt", "plain");
  fs::permissions(dir / "bin" / "run.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
  ASSERT_TRUE(plat::RunProgram(Find7Zip(), {"a", "-bd", (root_ / "download" / "run.7z").string(), "bin"}, dir.path(),
                               60000)
                  .Ok());
  auto mode = [this](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat((root_ / name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  };
  UnpackResult r = Run("download/run.7z", "target");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(mode("target/bin/run.sh"), 0644u);
  EXPECT_EQ(mode("target/bin/plain.txt") & 0111, 0u);
  ASSERT_TRUE(UnpackWith7Zip("download\\run.7z", "Gis\\", ""));
  EXPECT_EQ(mode("Gis/bin/run.sh"), 0644u);
  EXPECT_EQ(Read("Gis/bin/run.sh"), "#!/bin/sh\necho run\n");
}

// 7-Zip enters the staging folder by its descriptor and writes to ".": a second program that
// renames the staging folder and puts a link out of the root in its place right before 7-Zip
// starts gets nothing written outside; the unpacking is refused, saying so, and what 7-Zip wrote
// is removed. The swap made by a runner just before the start, then the same race run by a second
// thread over several unpackings.
TEST_F(Unpack, AStagingFolderSwappedForALinkOutGetsNothingWrittenOutside) {
  Make7z("pack.7z", {{"scenery/a.scn", "a"}, {"b.txt", "b"}});
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "kept.txt", "outside");
  auto outsideUntouched = [&outside] {
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "only kept.txt stays outside";
    EXPECT_EQ(testing_support::ReadFile(outside / "kept.txt"), "outside");
  };
  const fs::path target = root_ / "target";
  // The folder 7-Zip writes in: "archive" in the unpacking's own folder.
  auto stagingIn = [&target] {
    std::error_code ec;
    // Never throwing: the folder changes under the walk while the other thread swaps.
    for (fs::directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().rfind(".varnolet-unpack-", 0) == 0 && !fs::is_symlink(it->symlink_status(ec)) &&
          !ec) {
        const fs::path archive = it->path() / "archive";
        if (fs::is_directory(fs::symlink_status(archive, ec)) && !ec) return archive;
      }
    return fs::path();
  };
  int swapped = 0;
  UnpackResult r = UnpackArchive(
      Find7Zip(), root_ / "pack.7z", target, "",
      [&](const std::string& program, const std::vector<std::string>& args, const std::string& output,
          const plat::WorkFolder& folder) {
        if (output.empty()) {
          const fs::path staging = stagingIn();
          EXPECT_FALSE(staging.empty());
          fs::rename(staging, target / "przeniesiony");
          fs::create_directory_symlink(outside.path(), staging);
          ++swapped;
        }
        return plat::RunProgram(program, args, folder, 60000, output);
      });
  EXPECT_EQ(swapped, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("podmieniony"), std::string::npos) << r.error;
  outsideUntouched();
  EXPECT_TRUE(fs::is_empty(target / "przeniesiony")) << "what 7-Zip wrote is removed";
  EXPECT_FALSE(Exists("target/b.txt"));
  fs::remove_all(target);

  // The same race with a second thread, bounded in rounds and time.
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread racer([&] {
    int n = 0;
    while (!stop) {
      const fs::path staging = stagingIn();
      std::error_code ec;
      if (staging.empty() || !fs::is_empty(staging, ec)) {
        std::this_thread::yield();
        continue;
      }
      fs::rename(staging, target / ("aside-" + std::to_string(n++)), ec);
      if (!ec) fs::create_directory_symlink(outside.path(), staging, ec);
      if (!ec) ++swaps;
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 20 && swaps < 3 && std::chrono::steady_clock::now() < until; ++round) {
    Run("pack.7z", "target");
    outsideUntouched();
  }
  stop = true;
  racer.join();
  outsideUntouched();
}

// The listing's sizes are read, so that what an archive writes is known before it is unpacked.
TEST(SevenZipListing, EntrySizesAreRead) {
  const std::vector<ArchiveEntry> entries = ParseSevenZipListing(
      "Path = d\nFolder = +\nSize = 0\n\n"
      "Path = d/zero.bin\nSize = 20000000\nPacked Size = 5900\n\n"
      "Path = big.bin\nSize = 6000000000\n\n"
      "Path = odd.bin\nSize = x\n\n"
      "Path = huge.bin\nSize = 99999999999999999999999\n\n"
      "Type = 7z\nPhysical Size = 6062\n");
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].size, 0u);
  EXPECT_EQ(entries[1].size, 20000000u);
  EXPECT_EQ(entries[2].size, 6000000000u);
  EXPECT_EQ(entries[3].size, 0u) << "a size that is no number counts nothing";
  EXPECT_EQ(entries[4].size, UINT64_MAX) << "a size past the range is the most there is, never nothing";
  EXPECT_EQ(ShownByteSize(512), "512 B");
  EXPECT_EQ(ShownByteSize(1536), "1.5 kB");
  EXPECT_EQ(ShownByteSize(16ull << 20), "16 MB");
  EXPECT_EQ(ShownByteSize(32ull << 30), "32 GB");
}

namespace {

// A small archive of large zero files, and a disk whose free space the test tells.
class UnpackRoomTest : public Unpack {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Find7Zip().empty());
    Make7z("zeros.7z", {{"z1.bin", std::string(6 << 20, '\0')}, {"z2.bin", std::string(2 << 20, '\0')}});
    ASSERT_LT(fs::file_size(root_ / "zeros.7z"), 100000u);
    Write("target/mine.txt", "mine");
  }
  // Runs the real 7-Zip, counting the extractions it was asked for.
  UnpackResult Run(const std::string& target, const UnpackRoom& room, const std::string& mask = "") {
    return UnpackArchive(
        Find7Zip(), root_ / "zeros.7z", root_ / target, mask,
        [this](const std::string& program, const std::vector<std::string>& args, const std::string& output,
               const plat::WorkFolder& folder) {
          if (output.empty()) ++extractions;
          return plat::RunProgram(program, args, folder, 60000, output);
        },
        room);
  }
  int extractions = 0;
};

// The device and inode of what a descriptor, or a name, leads to.
std::pair<dev_t, ino_t> IdOf(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return {st.st_dev, st.st_ino};
}
std::pair<dev_t, ino_t> IdOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return {st.st_dev, st.st_ino};
}

}  // namespace

// Before 7-Zip writes anything, the entries' sizes are held against the limit and the disk's free
// space: too much, and nothing is unpacked, nothing is left, and the cause is named.
TEST_F(UnpackRoomTest, TooLittleRoomOrTooMuchToUnpackIsRefusedBeforeAnythingIsWritten) {
  constexpr uint64_t kNeeded = 8ull << 20;
  struct Row {
    const char* what;
    const char* target;
    uint64_t limit, free;
    const char* mask;
    std::string error;  // empty: unpacked
  } rows[] = {
      {"a disk far too small", "target", kMaxUnpackedBytes, 1 << 20, "",
       "Za mało miejsca na dysku: potrzeba 8 MB, wolne 1 MB; nic nie rozpakowano z archiwum zeros.7z"_cp
           .data()},
      {"one byte short", "target", kMaxUnpackedBytes, kNeeded - 1, "",
       "Za mało miejsca na dysku: potrzeba 8 MB, wolne 8 MB; nic nie rozpakowano z archiwum zeros.7z"_cp
           .data()},
      {"a folder still to be made stays unmade", "new/deep", kMaxUnpackedBytes, 4096, "",
       "Za mało miejsca na dysku: potrzeba 8 MB, wolne 4 kB; nic nie rozpakowano z archiwum zeros.7z"_cp
           .data()},
      {"over the limit of one unpacking", "target", 5 << 20, kNeeded * 100, "",
       "Archiwum rozpakowałoby się do 8 MB, więcej niż dopuszczalne 5 MB; nic nie rozpakowano z archiwum "
       "zeros.7z"_cp.data()},
      {"a mask counts the file it names", "target", kMaxUnpackedBytes, 3 << 20, "z2.bin", ""},
      {"a mask over a file too big", "target", kMaxUnpackedBytes, 3 << 20, "Z1.BIN",
       "Za mało miejsca na dysku: potrzeba 6 MB, wolne 3 MB; nic nie rozpakowano z archiwum zeros.7z"_cp
           .data()},
      {"exactly the room there is", "target", kNeeded, kNeeded, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(root_ / "target");
    Write("target/mine.txt", "mine");
    const std::string before = Tree();
    extractions = 0;
    std::vector<std::pair<dev_t, ino_t>> asked;
    UnpackRoom room;
    room.limit = row.limit;
    room.freeSpace = [&](int fd) -> std::optional<uint64_t> {
      asked.push_back(IdOf(fd));
      return row.free;
    };
    const UnpackResult r = Run(row.target, room, row.mask);
    // The disk is asked (unless the limit refused already): of the target, or of the folder nearest
    // above it that exists, never of a folder made for it.
    if (row.limit < kNeeded) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked.front(), IdOf(fs::exists(root_ / row.target) ? root_ / row.target : root_.path()));
    }
    if (row.error.empty()) {
      EXPECT_TRUE(r.ok) << r.error;
      EXPECT_EQ(extractions, 1);
      continue;
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, row.error);
    EXPECT_EQ(extractions, 0) << "7-Zip never asked to unpack";
    EXPECT_EQ(Tree(), before);
  }
}

// A disk that fills while 7-Zip writes (7-Zip's exit code 2) is named as the cause, the listing's
// size told as what the listing said; nothing of what was written stays. A failure of another kind keeps 7-Zip's own words.
TEST_F(UnpackRoomTest, ADiskThatFillsMidWayIsNamedAsTheCause) {
  const std::string enospc(
      "7z zakończył pracę z kodem 2: System ERROR: / errno=28 : No space left on device"_cp);
  const std::string other("7z zakończył pracę z kodem 2: ERROR: Data Error : z1.bin"_cp);
  struct Row {
    const char* what;
    std::string said;
    uint64_t freeAfter;
    bool diskNamed;
  } rows[] = {
      {"7-Zip tells ENOSPC", enospc, 1 << 20, true},
      {"7-Zip says nothing, the disk is full", "", 0, true},
      {"7-Zip says another error, the disk is full", other, 100, true},
      {"7-Zip says another error, the disk has room", other, 100 << 20, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string before = Tree();
    int calls = 0;
    UnpackRoom room;
    room.freeSpace = [&](int) -> std::optional<uint64_t> {
      return ++calls == 1 ? uint64_t(10) << 20 : row.freeAfter;
    };
    const UnpackResult r = UnpackArchive(
        Find7Zip(), root_ / "zeros.7z", root_ / "target", "",
        [&](const std::string& program, const std::vector<std::string>& args, const std::string& output,
            const plat::WorkFolder& folder) {
          if (!output.empty()) return plat::RunProgram(program, args, folder, 60000, output);
          // What 7-Zip left when the disk filled: a part of the first file.
          testing_support::WriteFile(folder.Path() / "z1.bin", std::string(4096, '\0'));
          plat::ProcessResult p;
          p.started = p.finished = true;
          p.exitCode = 2;
          p.error = row.said;
          return p;
        },
        room);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Tree(), before);
    if (row.diskNamed) {
      // What the listing said is told as such, never as what the unpacking needed.
      EXPECT_EQ(r.error.rfind(
                    "Za mało miejsca na dysku: dysk zapełnił się w czasie rozpakowania (spis archiwum podaje 8 MB); "
                    "nic nie rozpakowano z archiwum zeros.7z"_cp,
                    0),
                0u)
          << r.error;
      if (!row.said.empty()) {
        EXPECT_NE(r.error.find(row.said), std::string::npos) << r.error;
      }
    } else {
      EXPECT_EQ(r.error, other);
    }
  }
}

// A bare name is the file at the archive's top (7-Zip matches it nowhere else): a large file of
// its name in a folder is neither counted nor written. A listed size past the range (or sizes that
// overflow when summed) is too much for any disk.
TEST_F(UnpackRoomTest, ABareNameCountsTheTopFileAndHugeSizesAreTooMuch) {
  Make7z("nested.7z", {{"deep/z1.bin", std::string(6 << 20, '\0')}, {"z1.bin", "small"}});
  fs::remove_all(root_ / "target");
  Write("target/mine.txt", "mine");
  const std::string before = Tree();
  {
    UnpackRoom room;
    room.freeSpace = [](int) -> std::optional<uint64_t> { return uint64_t(3) << 20; };
    const UnpackResult r = UnpackArchive(
        Find7Zip(), root_ / "nested.7z", root_ / "target", "z1.bin",
        [](const std::string& program, const std::vector<std::string>& args, const std::string& output,
           const plat::WorkFolder& folder) { return plat::RunProgram(program, args, folder, 60000, output); },
        room);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Read("target/z1.bin"), "small");
    EXPECT_FALSE(fs::exists(root_ / "target/deep"));
    fs::remove(root_ / "target/z1.bin");
  }
  // A listing whose sizes lie beyond any disk: refused by the limit, 7-Zip never asked to unpack.
  for (const char* listing : {"Path = a.bin\nSize = 99999999999999999999999\n\n",
                              "Path = a.bin\nSize = 18446744073709551615\n\nPath = b.bin\nSize = 2\n\n"}) {
    SCOPED_TRACE(listing);
    int extractions = 0;
    const UnpackResult r = UnpackArchive(
        Find7Zip(), root_ / "nested.7z", root_ / "target", "",
        [&](const std::string&, const std::vector<std::string>&, const std::string& output,
            const plat::WorkFolder&) {
          plat::ProcessResult p;
          p.started = p.finished = true;
          p.exitCode = 0;
          if (output.empty()) ++extractions;
          else testing_support::WriteFile(output, std::string("----------\n") + listing);
          return p;
        },
        UnpackRoom{});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("więcej niż dopuszczalne"_cp), std::string::npos) << r.error;
    EXPECT_EQ(extractions, 0);
    EXPECT_EQ(Tree(), before);
  }
}

// Without a hook the free space is the disk's own: an archive that fits unpacks.
TEST_F(UnpackRoomTest, TheDisksOwnFreeSpaceLetsAnArchiveThatFitsThrough) {
  const UnpackResult r = Run("target", UnpackRoom{});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(fs::file_size(root_ / "target/z1.bin"), 6u << 20);
  EXPECT_EQ(Read("target/mine.txt"), "mine");
}

// Two entries whose names differ only in case would be one file on the simulator's disk: the
// refusal names both as the archive holds them, never the folder the unpacking works in.
TEST_F(Unpack, EntriesDifferingOnlyInCaseAreNamedAsTheArchiveHoldsThem) {
  Make7z("clash.7z", {{"Scenery/a.scn", "a"}, {"scenery/b.scn", "b"}, {"readme.txt", "r"}});
  Make7z("clash2.7z", {{"dir/Plik.txt", "1"}, {"dir/plik.txt", "2"}});
  Write("dir/keep.txt", "keep");  // the folder exists: its entries are merged one by one
  const std::string before = Tree();
  UnpackResult r = Run("clash.7z", "");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(
      r.error,
      "Archiwum clash.7z zawiera dwa wpisy o nazwach różniących się tylko wielkością liter: Scenery i scenery"_cp);
  r = Run("clash2.7z", "");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(
      r.error,
      "Archiwum clash2.7z zawiera dwa wpisy o nazwach różniących się tylko wielkością liter: dir\\Plik.txt i "
      "dir\\plik.txt"_cp);
  EXPECT_EQ(Tree(), before);
}

namespace {

// Marks a file that not even its owner may rename or remove (the file system's immutable flag);
// false where the file system or the user cannot.
bool SetImmutable(const fs::path& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

// A file of the target that cannot be replaced, or a new file that cannot be moved in: the
// unpacking names the file and the cause in the system's words, and the target is as it was.
TEST_F(Unpack, AMoveIntoTheTargetThatFailsIsNamedInTheSystemsWords) {
  Make7z("pack.7z", {{"a.txt", "new a"}, {"b.txt", "new b"}});
  Write("out/a.txt", "old a");
  Write("out/b.txt", "old b");
  if (!SetImmutable(root_ / "out/b.txt", true)) GTEST_SKIP() << "no immutable files here";
  UnpackResult r = Run("pack.7z", "out");
  SetImmutable(root_ / "out/b.txt", false);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("b.txt: brak uprawnień"_cp), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find("not permitted"), std::string::npos) << r.error;
  EXPECT_EQ(Read("out/a.txt"), "old a");
  EXPECT_EQ(Read("out/b.txt"), "old b");

  // The new file cannot leave the work folder.
  fs::path held;
  r = UnpackArchive(Find7Zip(), root_ / "pack.7z", root_ / "out", "",
                    [&](const std::string& program, const std::vector<std::string>& args, const std::string& output,
                        const plat::WorkFolder& folder) {
                      plat::ProcessResult p = plat::RunProgram(program, args, folder, 60000, output);
                      if (output.empty()) {
                        held = folder.Path() / "b.txt";
                        SetImmutable(held, true);
                      }
                      return p;
                    });
  SetImmutable(held, false);
  std::error_code ec;
  fs::remove_all(held.parent_path(), ec);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("b.txt: brak uprawnień"_cp), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find("not permitted"), std::string::npos) << r.error;
  EXPECT_EQ(Read("out/a.txt"), "old a");
  EXPECT_EQ(Read("out/b.txt"), "old b");
}

namespace {

// A move that fails, and a replaced file that then cannot be put back: the files put aside are
// never deleted with their folder; the cause names the folder that keeps them.
TEST(UnpackMoves, AReplacedFileThatCannotComeBackKeepsItsFolder) {
  testing_support::ScratchDir dir;
  const fs::path staging = dir.path() / "staging", target = dir.path() / "target", aside = dir.path() / "aside";
  for (const fs::path& f : {staging, target, aside}) fs::create_directories(f);
  testing_support::WriteFile(staging / "a.txt", "new a");
  testing_support::WriteFile(staging / "b.txt", "new b");
  testing_support::WriteFile(target / "a.txt", "old a");
  const std::vector<unpack_detail::PlannedMove> moves = {{staging / "a.txt", target / "a.txt", true},
                                                         {staging / "b.txt", target / "b.txt", false}};
  struct Row {
    const char* name;
    std::function<bool(const fs::path&, const fs::path&)> fails;  // which move fails
    bool kept;                                                   // the old file stays aside
  };
  const std::vector<Row> rows = {
      {"the second file cannot be written; all goes back",
       [&](const fs::path& from, const fs::path&) { return from == staging / "b.txt"; }, false},
      {"then the old file cannot come back",
       [&](const fs::path& from, const fs::path& to) {
         return from == staging / "b.txt" || (from.parent_path() == aside && to == target / "a.txt");
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    bool kept = false;
    const bool done = unpack_detail::CarryOut(moves, aside, error, kept,
                                              [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
                                                if (row.fails(from, to)) {
                                                  ec = std::make_error_code(std::errc::io_error);
                                                  return false;
                                                }
                                                return plat::MovePath(from, to, ec);
                                              });
    EXPECT_FALSE(done);
    EXPECT_EQ(kept, row.kept) << error;
    if (row.kept) {
      EXPECT_NE(error.find("pozostały w folderze"_cp), std::string::npos) << error;
      EXPECT_EQ(testing_support::ReadFile(aside / "0"), "old a");
      fs::rename(aside / "0", target / "a.txt");
    } else {
      EXPECT_EQ(testing_support::ReadFile(target / "a.txt"), "old a");
    }
    EXPECT_EQ(testing_support::ReadFile(staging / "a.txt"), "new a");
    EXPECT_FALSE(fs::exists(target / "b.txt"));
  }
}

// A file that appears at a place while the moves run (another program, another unpacking into the
// same folder) is never replaced: the move fails, everything goes back, and that file stays.
TEST(UnpackMoves, AFileThatAppearsAtAPlaceMeanwhileIsNeverReplaced) {
  testing_support::ScratchDir dir;
  const fs::path staging = dir.path() / "staging", target = dir.path() / "target", aside = dir.path() / "aside";
  for (const fs::path& f : {staging, target, aside}) fs::create_directories(f);
  testing_support::WriteFile(staging / "a.txt", "new a");
  testing_support::WriteFile(staging / "b.txt", "new b");
  testing_support::WriteFile(target / "a.txt", "old a");
  const std::vector<unpack_detail::PlannedMove> moves = {{staging / "a.txt", target / "a.txt", true},
                                                         {staging / "b.txt", target / "b.txt", false}};
  int points = 0;
  plat::SetStopHook([&] {
    if (++points == 3) testing_support::WriteFile(target / "b.txt", "someone's b");
  });
  std::string error;
  bool kept = false;
  const bool done = unpack_detail::CarryOut(moves, aside, error, kept);
  plat::SetStopHook({});
  EXPECT_FALSE(done);
  EXPECT_FALSE(kept) << error;
  EXPECT_EQ(testing_support::ReadFile(target / "b.txt"), "someone's b");
  EXPECT_EQ(testing_support::ReadFile(target / "a.txt"), "old a");
  EXPECT_EQ(testing_support::ReadFile(staging / "b.txt"), "new b");
}

// A file of ours at its place replaced by another's before the moves failed: the undo leaves that
// file where it stands rather than taking it into the staging folder that goes.
TEST(UnpackMoves, TheUndoTakesBackOnlyTheFilesItMovedIn) {
  testing_support::ScratchDir dir;
  const fs::path staging = dir.path() / "staging", target = dir.path() / "target", aside = dir.path() / "aside";
  for (const fs::path& f : {staging, target, aside}) fs::create_directories(f);
  testing_support::WriteFile(staging / "a.txt", "new a");
  testing_support::WriteFile(staging / "b.txt", "new b");
  testing_support::WriteFile(staging / "c.txt", "new c");
  testing_support::WriteFile(target / "a.txt", "old a");
  const std::vector<unpack_detail::PlannedMove> moves = {{staging / "a.txt", target / "a.txt", true},
                                                         {staging / "b.txt", target / "b.txt", false},
                                                         {staging / "c.txt", target / "c.txt", false}};
  int points = 0;
  plat::SetStopHook([&] {
    if (++points != 4) return;  // before c.txt moves: b.txt replaced by another's, c.txt taken
    testing_support::WriteFile(dir.path() / "theirs", "someone's b");
    fs::rename(dir.path() / "theirs", target / "b.txt");
    testing_support::WriteFile(target / "c.txt", "someone's c");
  });
  std::string error;
  bool kept = false;
  const bool done = unpack_detail::CarryOut(moves, aside, error, kept);
  plat::SetStopHook({});
  EXPECT_FALSE(done);
  EXPECT_EQ(testing_support::ReadFile(target / "b.txt"), "someone's b");
  EXPECT_EQ(testing_support::ReadFile(target / "c.txt"), "someone's c");
  EXPECT_EQ(testing_support::ReadFile(target / "a.txt"), "old a");
  EXPECT_FALSE(fs::exists(staging / "b.txt")) << "the new b.txt was replaced by theirs";
}

}  // namespace
