// A store that lives to the program's end (a static one, as a benchmark or a tool keeps) is
// destroyed after everything made later; its destructor clears it and tells its watches, so the
// table of watches must still be there then. Run in a fresh process (this program again, with only
// the part below), where the table is made after the store and so would go first, with freed
// memory filled so that a use of it after its end fails at once.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "store/Binman.h"
#include "store/Storewatch.h"

extern char** environ;

namespace {

const char* const kChildVariable = "VARNOLET_STOREWATCH_EXIT_CHILD";

// The part the fresh process runs: a static store made before the table of watches, watched, and
// left for the exit to destroy.
TEST(StoreWatchAtExit, StaticStorePart) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by StaticStoreOutlivesTheTable in a process of its own";
  static store::BinManager lasting;
  store::StoreWatch watch([] {});
  watch.Follow(&lasting);
  lasting.Clear();
  EXPECT_EQ(store::StoreGeneration(&lasting), 1u);
  static store::StoreWatch lastingWatch([] {});
  lastingWatch.Follow(&lasting);
}

TEST(StoreWatchAtExit, StaticStoreOutlivesTheTable) {
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=StoreWatchAtExit.StaticStorePart"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("GLIBC_TUNABLES=", 0) != 0 && s.rfind("GTEST_", 0) != 0) env.push_back(s);
  }
  env.push_back(std::string(kChildVariable) + "=1");
  // No thread cache, no fast bins: every free goes where the filling of freed memory reaches.
  env.push_back("GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.mxfast=0:glibc.malloc.perturb=165");
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "the process ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

}  // namespace
