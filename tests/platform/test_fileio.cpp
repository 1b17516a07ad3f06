#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "support/TestSupport.h"

using namespace plat;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

TEST(FileIo, ReadsWholeFilesAndReportsFailures) {
  ScratchDir dir;
  WriteFile(dir / "a.txt", std::string("x\0y", 3));
  std::string out, err;
  ASSERT_TRUE(ReadWholeFile(dir / "a.txt", out, &err));
  EXPECT_EQ(out, std::string("x\0y", 3));
  EXPECT_FALSE(ReadWholeFile(dir / "missing", out, &err));
  EXPECT_NE(err.find("missing"), std::string::npos);
  EXPECT_FALSE(ReadWholeFile(dir.path(), out, &err));        // a folder
  EXPECT_FALSE(ReadWholeFile(dir / "a.txt", out, &err, 2));  // over the limit
}

// Only a plain file is read: a FIFO where a file is expected is refused at once with the reason
// (never waited on for a writer), and so is a device.
TEST(FileIo, AFifoOrADeviceInPlaceOfAFileIsRefusedNotWaitedOn) {
  ScratchDir dir;
  const std::filesystem::path fifo = dir / "pack.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::promise<std::pair<bool, std::string>> answer;
  std::future<std::pair<bool, std::string>> answered = answer.get_future();
  std::thread reader([&] {
    std::string out, err;
    const bool read = ReadWholeFile(fifo, out, &err);
    answer.set_value({read, err});
  });
  const bool inTime = answered.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!inTime) {  // let the reader go: a writer opens the FIFO and leaves it
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  reader.join();
  EXPECT_TRUE(inTime) << "the read waited on the FIFO";
  const auto [read, err] = answered.get();
  EXPECT_FALSE(read);
  EXPECT_NE(err.find("pack.txt"), std::string::npos) << err;
  EXPECT_NE(err.find("FIFO"), std::string::npos) << err;
  std::string out;
  EXPECT_FALSE(ReadWholeFile("/dev/null", out));
  EXPECT_FALSE(ReadWholeFile("/dev/zero", out, nullptr, 1 << 20));
}

TEST(FileIo, AtomicWriteReplacesAndKeepsNoTemporaryFiles) {
  ScratchDir dir;
  WriteFile(dir / "f.ini", "old");
  ::chmod((dir / "f.ini").c_str(), 0640);
  std::string err;
  ASSERT_TRUE(WriteFileAtomic(dir / "f.ini", "new contents", &err)) << err;
  EXPECT_EQ(ReadFile(dir / "f.ini"), "new contents");
  struct stat st;
  ASSERT_EQ(::stat((dir / "f.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 1);
}

TEST(FileIo, FailedWriteKeepsTheOldFile) {
  if (::geteuid() == 0) {
    // root writes into read-only folders; a missing folder still fails.
    ScratchDir dir;
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(dir / "nofolder" / "f.txt", "x", &err));
    EXPECT_FALSE(err.empty());
    return;
  }
  ScratchDir dir;
  WriteFile(dir / "f.txt", "old");
  ::chmod(dir.path().c_str(), 0555);
  std::string err;
  EXPECT_FALSE(WriteFileAtomic(dir / "f.txt", "new", &err));
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(ReadFile(dir / "f.txt"), "old");
}

TEST(FileIo, StreamingWriterAbortsUncommitted) {
  ScratchDir dir;
  WriteFile(dir / "big.bin", "old");
  {
    AtomicFileWriter w(dir / "big.bin");
    ASSERT_TRUE(w.IsOpen());
    std::string chunk(300000, 'z');
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.Write(chunk));
    // destroyed without Commit
  }
  EXPECT_EQ(ReadFile(dir / "big.bin"), "old");
  {
    AtomicFileWriter w(dir / "big.bin");
    std::string chunk(300000, 'z');
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.Write(chunk));
    ASSERT_TRUE(w.Commit()) << w.Error();
  }
  EXPECT_EQ(ReadFile(dir / "big.bin").size(), 3000000u);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 1);
}

namespace {

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

int CountEntries(const std::filesystem::path& dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
  return n;
}

// Runs `body` in a child process as an unprivileged user (when the tests run as root, which
// passes every permission check) and answers its exit code.
template <typename Body>
int AsUnprivilegedUser(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace

TEST(FileIo, ReadOnlyFileIsKeptAndTheWriteRefused) {
  ScratchDir dir;
  WriteFile(dir / "VARNOLET.INI", "[Torvida]\r\n");
  ::chmod((dir / "VARNOLET.INI").c_str(), 0444);
  std::string err;
  EXPECT_FALSE(WriteFileAtomic(dir / "VARNOLET.INI", "changed", &err));
  EXPECT_TRUE(Contains(err, "VARNOLET.INI")) << err;
  EXPECT_TRUE(Contains(err, "plik jest tylko do odczytu"_cp)) << err;
  AtomicFileWriter w(dir / "VARNOLET.INI");
  EXPECT_FALSE(w.Write("x") && w.Commit());
  EXPECT_EQ(ReadFile(dir / "VARNOLET.INI"), "[Torvida]\r\n");
  struct stat st;
  ASSERT_EQ(::stat((dir / "VARNOLET.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(CountEntries(dir.path()), 1);
}

TEST(FileIo, SymbolicLinksAreWrittenThroughToTheirTargets) {
  ScratchDir dir;
  WriteFile(dir / "real" / "a.ini", "old");
  std::filesystem::create_symlink("real/a.ini", dir / "relative.ini");
  std::filesystem::create_symlink(dir / "relative.ini", dir / "chain.ini");
  std::filesystem::create_symlink("real/new.ini", dir / "dangling.ini");
  struct Case {
    const char* link;
    const char* target;
  } cases[] = {{"relative.ini", "real/a.ini"}, {"chain.ini", "real/a.ini"}, {"dangling.ini", "real/new.ini"}};
  for (const Case& c : cases) {
    std::string err;
    ASSERT_TRUE(WriteFileAtomic(dir / c.link, c.link, &err)) << c.link << ": " << err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / c.link)) << c.link;
    EXPECT_EQ(ReadFile(dir / c.target), c.link);
  }
  EXPECT_EQ(CountEntries(dir / "real"), 2);
}

// A link is written through to a file only: a FIFO, a socket or a device at its end is refused and
// stays what it is (a link to /dev/zero once had the device replaced by a plain file).
TEST(FileIo, ALinkToAFifoOrADeviceIsNotWrittenThrough) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "pipe", dir / "to-pipe.ini");
  std::string err;
  EXPECT_FALSE(WriteFileAtomic(dir / "to-pipe.ini", "x", &err));
  EXPECT_NE(err.find("to-pipe.ini"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
  EXPECT_EQ(CountEntries(dir.path()), 2);
  // Named itself, the FIFO is an entry of the folder like a file's, and the new file takes it.
  ASSERT_TRUE(WriteFileAtomic(dir / "pipe", "x", &err)) << err;
  EXPECT_EQ(ReadFile(dir / "pipe"), "x");
}

// In the simulator's root a link that leads out carries no write: through a linked folder, over a
// linked file, or into a new folder behind a linked one. Links that stay inside still work.
TEST(FileIo, AWriteInTheRootNeverFollowsALinkOut) {
  ScratchDir root, outside;
  WriteFile(outside / "kept.ini", "outside");
  std::filesystem::create_directory_symlink(outside.path(), root / "linked");
  std::filesystem::create_symlink(outside / "kept.ini", root / "file.ini");
  WriteFile(root / "real" / "in.ini", "in");
  std::filesystem::create_symlink("real/in.ini", root / "inside.ini");
  testing_support::WorkingDir cwd(root.path());
  for (const char* name : {"linked/kept.ini", "linked/new.ini", "linked/sub/new.ini", "file.ini"}) {
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(name, "x", &err)) << name;
    EXPECT_NE(err.find("poza folder"), std::string::npos) << err;
    EXPECT_FALSE(WriteFileAtomic(root / name, "x")) << name;
  }
  EXPECT_EQ(ReadFile(outside / "kept.ini"), "outside");
  EXPECT_EQ(CountEntries(outside.path()), 1);
  EXPECT_TRUE(WriteFileAtomic("inside.ini", "new"));
  EXPECT_EQ(ReadFile(root / "real" / "in.ini"), "new");
  // A place outside the root is the user's own choice.
  EXPECT_TRUE(WriteFileAtomic(outside / "chosen.ini", "x"));
}

TEST(FileIo, OwnerAndGroupAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  ScratchDir dir;
  WriteFile(dir / "f.dat", "old");
  ASSERT_EQ(::chown((dir / "f.dat").c_str(), 4321, 4322), 0);
  ASSERT_TRUE(WriteFileAtomic(dir / "f.dat", "new"));
  struct stat st;
  ASSERT_EQ(::stat((dir / "f.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
}

TEST(FileIo, AFolderThatRefusesNewFilesIsNamed) {
  ScratchDir dir;
  const std::filesystem::path folder = dir / "locked";
  WriteFile(folder / "f.ini", "old");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((folder / "f.ini").c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  const int code = AsUnprivilegedUser([&] {
    if (::access(folder.c_str(), X_OK) != 0) return 3;  // the temporary folder is closed to others
    std::string err;
    if (WriteFileAtomic(folder / "f.ini", "new", &err)) return 1;
    return Contains(err, "folder " + PathTo1250(folder) + std::string(" nie pozwala na zapis"_cp)) ? 0 : 2;
  });
  ::chmod(folder.c_str(), 0755);
  if (code == 3) GTEST_SKIP() << "the unprivileged user cannot reach " << folder;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(folder / "f.ini"), "old");
}

TEST(FileIo, FailuresAreToldInPolish) {
  ScratchDir dir;
  std::string out, err;
  EXPECT_FALSE(ReadWholeFile(dir / "brak.txt", out, &err));
  EXPECT_EQ(err, std::string("Nie można otworzyć pliku "_cp) + PathTo1250(dir / "brak.txt") +
                     ": nie ma takiego pliku ani folderu");
  EXPECT_FALSE(WriteFileAtomic(dir / "brak" / "f.txt", "x", &err));
  EXPECT_EQ(err, std::string("Nie można zapisać pliku "_cp) + PathTo1250(dir / "brak" / "f.txt") +
                     ": nie ma takiego pliku ani folderu");
}

// Two writers of one file at once (two runs, two windows): each write is whole, the file ends as
// one of them wrote it, and no temporary file is left; appends of both all arrive.
TEST(FileIo, TwoWritersOfOneFileAtOnceLeaveOneWholeText) {
  namespace fs = std::filesystem;
  testing_support::ScratchDir root;
  testing_support::WorkingDir cwd(root.path());
  const fs::path file = root / "info.txt";
  std::vector<std::string> texts;
  for (char c : std::string("ab")) texts.push_back(std::string(300000, c));
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (const std::string& text : texts)
    writers.emplace_back([&, text] {
      for (int i = 0; i < 40; ++i) {
        if (!plat::WriteFileAtomic(file, text)) ++failed;
        std::error_code ec;
        if (!plat::AppendToFile(root / "log.txt", text.substr(0, 10) + "\n", ec)) ++failed;
      }
    });
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(failed, 0);
  const std::string got = testing_support::ReadFile(file);
  EXPECT_TRUE(got == texts[0] || got == texts[1]) << got.size();
  EXPECT_EQ(testing_support::ReadFile(root / "log.txt").size(), 2u * 40u * 11u);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "no temporary file left";
}
