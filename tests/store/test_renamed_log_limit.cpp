// The log of renames ("renamed.txt") is appended to whole lines at a time: an append that fails
// half-way (here at the process's file-size limit, as at a full disk) leaves the log as it was,
// for a single rename and for the renames held under an edit alike.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "store/Binman.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

using namespace store;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WorkingDir;
using testing_support::WriteFile;

namespace {

// Runs `act` in a child process under a file-size limit of `limit` bytes; the text it returns
// comes back through a pipe.
std::string UnderSizeLimit(rlim_t limit, const std::function<std::string()>& act) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    const struct rlimit rl = {limit, limit};
    std::string text = ::setrlimit(RLIMIT_FSIZE, &rl) == 0 ? act() : "no limit";
    (void)!::write(pipefd[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) out += " (the child ended abnormally)";
  return out;
}

}  // namespace

TEST(RenamedLogLimit, AFailedAppendLeavesTheLogAsItWas) {
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  const std::string before = "Stary=Nowy\r\n";
  WriteFile(dir / "renamed.txt", before);
  // Room for three bytes more: each rename's line is longer.
  const std::string single = UnderSizeLimit(before.size() + 3, [] {
    BinManager store;
    VsfRecord* track = store.Allocate(0x4001, 1, false);
    SetObjectText(track, "Nowy");
    const bool logged = SetObjectText(track, "Inny");
    return std::string(logged ? "logged" : "refused") + (GetObjectText(track) == "Inny" ? "" : " without the name");
  });
  EXPECT_EQ(single, "refused");
  EXPECT_EQ(ReadFile(dir / "renamed.txt"), before);
  const std::string held = UnderSizeLimit(before.size() + 3, [] {
    BinManager store;
    VsfRecord* a = store.Allocate(0x4001, 1, false);
    VsfRecord* b = store.Allocate(0x4001, 1, false);
    SetObjectText(a, "Pierwszy");
    SetObjectText(b, "Drugi");
    bool flushed = true;
    {
      RenameLogHold hold;
      SetObjectText(a, "Trzeci");
      SetObjectText(b, "Czwarty");
      flushed = FlushHeldRenames();
    }
    return std::string(flushed ? "logged" : "refused");
  });
  EXPECT_EQ(held, "refused");
  EXPECT_EQ(ReadFile(dir / "renamed.txt"), before);
}
