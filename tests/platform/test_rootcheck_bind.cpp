// The root check before a write tells what the write itself does when the root is reached through
// a bind mount of it (a name of the root that no link leads to).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/RootPath.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

// Runs `act` in a child process; the text it returns comes back through a pipe.
std::string RunForked(const std::function<std::string()>& act) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    const std::string text = act();
    (void)!::write(pipefd[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) out += " (the child ended abnormally)";
  return out;
}

class RootCheckBind : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<ScratchDir>();
    outside_ = std::make_unique<ScratchDir>();
    cwd_ = std::make_unique<testing_support::WorkingDir>(root_->path());
  }
  void TearDown() override { cwd_.reset(); }
  const fs::path& R() const { return root_->path(); }
  const fs::path& O() const { return outside_->path(); }
  std::unique_ptr<ScratchDir> root_, outside_;
  std::unique_ptr<testing_support::WorkingDir> cwd_;
};

}  // namespace

// The pre-flight check of a write tells what the write itself does: through a bind mount of the
// root (a name of the root no link leads to), a link leading out is refused and a place inside is
// the root's.
TEST_F(RootCheckBind, TheRootCheckKnowsTheRootThroughABindMount) {
  ScratchDir elsewhere;
  fs::create_directories(elsewhere / "sim");
  fs::create_directories(R() / "scenery");
  WriteFile(O() / "kept.txt", "outside");
  fs::create_directory_symlink(O(), R() / "out");
  fs::create_symlink(O() / "kept.txt", R() / "out.txt");
  fs::create_directory_symlink(O(), R() / "scenery" / "away");
  fs::create_symlink("../../" + O().lexically_relative("/").string(), R() / "scenery" / "up");
  const fs::path sim = elsewhere / "sim";
  const std::string text = RunForked([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: no mount namespace: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(R().c_str(), sim.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("skip: no bind mount: ") + std::strerror(errno);
    std::string wrong;
    struct Row {
      fs::path path;
      bool inside;
    };
    const Row rows[] = {
        {sim / "out" / "kept.txt", false},
        {sim / "out.txt", false},
        {sim / "out" / "new.txt", false},
        {sim / "scenery" / "away" / "kept.txt", false},
        {sim / "scenery" / "up" / "x.txt", false},
        {sim / "a.txt", true},
        {sim / "scenery" / "b.txt", true},
        {sim / "scenery" / "new" / "c.txt", true},
        {elsewhere / "d.txt", true},  // beside the root: a place the user chose
    };
    for (const Row& row : rows) {
      std::string refused;
      const bool stays = plat::WriteStaysInsideRoot(row.path, &refused);
      if (stays != row.inside)
        wrong += row.path.string() + (stays ? " passed\n" : " refused: " + refused + "\n");
    }
    return wrong.empty() ? "ok" : wrong;
  });
  if (text.rfind("skip:", 0) == 0) GTEST_SKIP() << text << " (a bind mount needs root or a user namespace)";
  EXPECT_EQ(text, "ok");
  EXPECT_EQ(ReadFile(O() / "kept.txt"), "outside");
}
