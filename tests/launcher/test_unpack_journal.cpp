// An unpacking stopped midway (its writer killed) is settled by the next unpacking into the same
// folder: rolled back from its journal before anything new is moved in, and told in one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Movejournal.h"
#include "platform/Owntemp.h"
#include "platform/Process.h"
#include "shell/Leftovers.h"
#include "shell/Unpack7z.h"
#include "support/SevenZipArchive.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace unpackjournal_test {

// The folder of an unpacking into `target` whose writer was killed holding it.
fs::path KilledUnpackFolder(const fs::path& target) { return testing_support::DeadOwnTempFolder(target, "unpack"); }

// The target as an unpacking of a.txt and b.txt left it, killed after a.txt was put aside and the
// new one moved in, before b.txt: `consistent` false puts the old a.txt back beside the aside copy,
// so that the journal cannot be settled without losing a file.
fs::path StoppedUnpacking(const fs::path& target, bool consistent = true) {
  WriteFile(target / "a.txt", "old a");
  WriteFile(target / "b.txt", "old b");
  const fs::path work = KilledUnpackFolder(target);
  fs::create_directory(work / plat::kAsideFolder);
  WriteFile(work / "a.txt", "stopped new a");
  WriteFile(work / "b.txt", "stopped new b");
  const int wfd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_TRUE(plat::WriteMoveJournal(wfd, target.string(), {{"a.txt", "a.txt", true}, {"b.txt", "b.txt", true}}));
  ::close(wfd);
  fs::rename(target / "a.txt", work / plat::kAsideFolder / "0");
  fs::rename(work / "a.txt", target / "a.txt");
  if (!consistent) {
    fs::rename(target / "a.txt", work / "a.txt");
    WriteFile(target / "a.txt", "someone's a");
  }
  return work;
}

size_t OwnEntries(const fs::path& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".varnolet-", 0) == 0) ++n;
  return n;
}

plat::ProcessResult JournalRun7z(const std::string& program, const std::vector<std::string>& args,
                          const std::string& output, const plat::WorkFolder& folder) {
  return plat::RunProgram(program, args, folder, 120000, output);
}

}  // namespace unpackjournal_test

using namespace unpackjournal_test;

TEST(UnpackJournal, TheNextUnpackingIntoTheFolderRollsTheStoppedOneBackAndSaysSo) {
  ScratchDir root;
  testing_support::WorkingDir cwd(root.path());
  WriteFile(root / "pack.7z", testing_support::SevenZipArchive({{"a.txt", "v2 a"}}));
  StoppedUnpacking(root / "target");
  plat::ScriptedAsker asker;
  plat::AskerScope scope(&asker);
  ASSERT_TRUE(UnpackWith7Zip("pack.7z", "target", ""));
  EXPECT_EQ(LastUnpackResult().note, "Przywrócono pliki sprzed przerwanego rozpakowania: 1"_cp.data());
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_EQ(asker.Questions()[0].text, LastUnpackResult().note);
  EXPECT_EQ(ReadFile(root / "target" / "a.txt"), "v2 a");
  EXPECT_EQ(ReadFile(root / "target" / "b.txt"), "old b") << "the stopped unpacking's b.txt never came in";
  EXPECT_EQ(OwnEntries(root / "target"), 0u);
  // A second unpacking has nothing to put back and says nothing of it.
  EXPECT_TRUE(UnpackArchive(Find7Zip(), root / "pack.7z", root / "target", "", JournalRun7z).note.empty());
}

// A journal that cannot be settled (a file stands where one put aside belongs) keeps its folder and
// every file in it; the new unpacking is refused, saying why.
TEST(UnpackJournal, AJournalThatCannotBeSettledKeepsEveryFileAndRefusesTheUnpacking) {
  ScratchDir root;
  testing_support::WorkingDir cwd(root.path());
  WriteFile(root / "pack.7z", testing_support::SevenZipArchive({{"a.txt", "v2 a"}}));
  const fs::path work = StoppedUnpacking(root / "target", false);
  const UnpackResult r = UnpackArchive(Find7Zip(), root / "pack.7z", root / "target", "", JournalRun7z);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Nie udało się przywrócić plików sprzed przerwanego rozpakowania w folderze "_cp, 0), 0u)
      << r.error;
  EXPECT_EQ(ReadFile(work / plat::kAsideFolder / "0"), "old a");
  EXPECT_EQ(ReadFile(root / "target" / "a.txt"), "someone's a");
  EXPECT_EQ(ReadFile(root / "target" / "b.txt"), "old b");
}

// An archive that brings a name of the program's own temporary form (with a journal in it, the next
// sweep would take it for a stopped unpacking of ours and settle it, moving the user's files) is
// refused whole: nothing reaches the target.
TEST(UnpackJournal, AnArchiveBringingANameOfTheProgramsOwnIsRefused) {
  ScratchDir root;
  testing_support::WorkingDir cwd(root.path());
  const std::string own = ".varnolet-unpack-1x0000abcd-ABCDEFGH";
  for (const std::string& entry : {"sub/" + own + "/" + plat::kJournalName, own + "-x.txt", "sub/" + own}) {
    SCOPED_TRACE(entry);
    fs::remove_all(root / "target");
    WriteFile(root / "target" / "sub" / "mine.txt", "mine");
    WriteFile(root / "pack.7z", testing_support::SevenZipArchive({{"a.txt", "v2 a"}, {entry, "x"}}));
    const UnpackResult r = UnpackArchive(Find7Zip(), root / "pack.7z", root / "target", "", JournalRun7z);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("zawiera niedozwolony wpis: "_cp.data()), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(root / "target" / "a.txt"));
    EXPECT_EQ(OwnEntries(root / "target"), 0u);
    EXPECT_EQ(ReadFile(root / "target" / "sub" / "mine.txt"), "mine");
  }
}

// The start that cannot settle a journal says so in its one line and names the folder where the
// files put aside stay; the folder and every file in it are kept for the next try.
TEST(UnpackJournal, TheStartTellsAJournalItCouldNotSettleAndWhereTheFilesStay) {
  ScratchDir root;
  const fs::path work = StoppedUnpacking(root / "target", false);
  const LeftoverRecovery r = RecoverLeftovers({root.path()});
  EXPECT_EQ(r.unsettled, 1u);
  EXPECT_EQ(r.line, "Nie udało się przywrócić plików sprzed przerwanego rozpakowania; pozostały w folderze "_cp.data() +
                        plat::ShownPathName(work));
  EXPECT_EQ(ReadFile(work / plat::kAsideFolder / "0"), "old a");
  EXPECT_EQ(ReadFile(root / "target" / "a.txt"), "someone's a");
}

// Stopped while 7-Zip writes an archive that holds the names of an unpacking's own journal and aside
// folder at its top: the start finds no journal of the archive's to settle (7-Zip writes in a folder
// of its own, beside which the journal lies), and removes all of it.
TEST(UnpackJournal, AStopWhile7ZipWritesLeavesNoJournalOfTheArchives) {
  ScratchDir root;
  testing_support::WorkingDir cwd(root.path());
  const std::string aside0 = std::string(plat::kAsideFolder) + "/0";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", "v2 a"}, {plat::kJournalName, "VARNOLET-JOURNAL 2\ndamaged"}, {aside0, "the archive's"}};
  WriteFile(root / "pack.7z", testing_support::SevenZipArchive(files));
  // The listing as 7-Zip gives it, taken once here (the unpacking itself refuses the names).
  std::string listing;
  EXPECT_FALSE(UnpackArchive(Find7Zip(), root / "pack.7z", root / "probe", "",
                             [&](const std::string& program, const std::vector<std::string>& args,
                                 const std::string& output, const plat::WorkFolder& folder) {
                               plat::ProcessResult p = plat::RunProgram(program, args, folder, 120000, output);
                               if (!output.empty()) listing = ReadFile(output);
                               return p;
                             })
                   .ok);
  ASSERT_FALSE(listing.empty());
  WriteFile(root / "target" / "mine.txt", "mine");
  const pid_t child = ::fork();
  if (child == 0) {
    UnpackArchive(Find7Zip(), root / "pack.7z", root / "target", "",
                  [&](const std::string&, const std::vector<std::string>&, const std::string& output,
                      const plat::WorkFolder& folder) {
                    plat::ProcessResult p;
                    p.started = p.finished = true;
                    p.exitCode = 0;
                    if (!output.empty()) {
                      WriteFile(output, listing);
                      return p;
                    }
                    for (const auto& [name, bytes] : files) WriteFile(folder.Path() / name, bytes);
                    ::raise(SIGKILL);  // the program stopped while 7-Zip writes
                    return p;
                  });
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const LeftoverRecovery r = RecoverLeftovers({root / "target"});
  EXPECT_EQ(r.unsettled, 0u);
  EXPECT_EQ(r.line, "");
  EXPECT_EQ(OwnEntries(root / "target"), 0u);
  EXPECT_EQ(ReadFile(root / "target" / "mine.txt"), "mine");
  EXPECT_FALSE(fs::exists(root / "target" / "a.txt"));
}
