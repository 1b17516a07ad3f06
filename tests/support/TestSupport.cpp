/*
 * Backs the tests with temporary folders, plain file access, child processes, seeded texts and a
 * memory measure. The two folder classes undo their work in destructors that use error-code calls,
 * so a failure there does not throw. Programs run through one spawn-and-read routine, with the
 * exit-code check laid over it. Under the address sanitizer, allocator hooks feed process-wide
 * atomic counters that PeakMemoryGrowthKb resets and reads around the work, so only one
 * measurement may run at a time.
 */
#include "support/TestSupport.h"

#include "platform/Owntemp.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

extern char** environ;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTSUPPORT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESTSUPPORT_ASAN 1
#endif
#ifdef TESTSUPPORT_ASAN
#include <sanitizer/allocator_interface.h>

namespace {

// The heap's live bytes counted from the hooks while `counting`, and their peak.
std::atomic<bool> counting{false};
// Signed, because freeing a block made before counting began is subtracted too and can take the
// sum below zero.
std::atomic<long long> liveBytes{0}, peakBytes{0};

void CountMalloc(const volatile void*, size_t size) {
  if (!counting) return;
  const long long now = liveBytes += static_cast<long long>(size);
  long long peak = peakBytes.load();
  // A failed exchange reloads `peak`, so the loop ends once this thread's value is stored or
  // another thread has put a higher one.
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

void CountFree(const volatile void* ptr) {
  if (!counting || !ptr) return;
  liveBytes -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(ptr)));
}

}  // namespace
#endif

namespace testing_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::random_device rd;
  std::mt19937_64 gen(rd());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("varnolet-test-" + std::to_string(gen()));
    std::error_code ec;
    // False without an error when the name is already taken, so a folder made by someone else is
    // never adopted; the next number is tried.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // A test may have made the folder read-only, which would keep its entries from being removed.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

WorkingDir::WorkingDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
WorkingDir::~WorkingDir() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

void WriteFile(const fs::path& file, std::string_view bytes) {
  // A bare file name has an empty parent, for which there is nothing to create.
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path SourceDir() {
  if (const char* env = std::getenv("VARNOLET_SOURCE_DIR")) return env;
#ifdef VARNOLET_SOURCE_ROOT
  return VARNOLET_SOURCE_ROOT;
#else
  // Three steps up: tests/support/TestSupport.cpp, tests/support, tests, then the root.
  return fs::path(__FILE__).parent_path().parent_path().parent_path();
#endif
}

bool StartAndCapture(std::vector<std::string> args, std::string& out, int& status) {
  if (args.empty()) return false;
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go before the read loop, or the loop would never see the end of
  // the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(fds[0]);
  // Waited for only after the output is drained: a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  return true;
}

bool RunAndCapture(std::vector<std::string> args, std::string& out) {
  int status = 0;
  return StartAndCapture(std::move(args), out, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> RandomTexts(std::string_view bytes, int count, size_t longest, uint32_t seed) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    // Unsigned wraparound keeps the sequence the same everywhere. Seed 1 becomes 1103527590, whose
    // upper half is 16838, so with `longest` 10 the first text has 8 bytes. Both `longest` and
    // `bytes` are divisors and must not be zero or empty.
    seed = seed * 1103515245u + 12345u;
    std::string t((seed >> 16) % longest, ' ');
    for (char& c : t) {
      seed = seed * 1103515245u + 12345u;
      c = bytes[(seed >> 16) % bytes.size()];
    }
    texts.push_back(std::move(t));
  }
  return texts;
}

namespace {

bool HeapHooked() {
#ifdef TESTSUPPORT_ASAN
  // Installed once and left in place; `counting` decides whether the hooks do anything.
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) != 0;
  return hooked;
#else
  return false;
#endif
}

}  // namespace

bool MemoryCountedOnTheHeap() { return HeapHooked(); }

long PeakMemoryGrowthKb(const std::function<void()>& work) {
#ifdef TESTSUPPORT_ASAN
  if (HeapHooked()) {
    liveBytes = 0;
    peakBytes = 0;
    counting = true;
    work();
    counting = false;
    return static_cast<long>(peakBytes / 1024);
  }
#endif
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  work();
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is a high-water mark, so work that stays below an earlier peak gives 0.
  return after.ru_maxrss - before.ru_maxrss;
}

fs::path DeadOwnTempFolder(const fs::path& target, std::string_view kind) {
  const int tfd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int pipefd[2];
  if (tfd < 0 || ::pipe(pipefd) != 0) {
    if (tfd >= 0) ::close(tfd);
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    std::string name;
    plat::MakeOwnTempFolder(tfd, kind, name);
    (void)!::write(pipefd[1], name.data(), name.size());
    ::raise(SIGKILL);
  }
  ::close(pipefd[1]);
  char buf[300];
  // Blocks until the child has written the name, or gives 0 if it ended without writing one.
  const ssize_t n = child > 0 ? ::read(pipefd[0], buf, sizeof buf) : -1;
  ::close(pipefd[0]);
  // Reaped before returning, so the caller finds the writer already dead.
  if (child > 0) ::waitpid(child, nullptr, 0);
  ::close(tfd);
  return n > 0 ? target / std::string(buf, size_t(n)) : fs::path();
}

}  // namespace testing_support
