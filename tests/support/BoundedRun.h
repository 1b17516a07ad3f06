#pragma once
// Runs a piece of work in a child process and waits for its answer a bounded time: work that
// would wait for ever (a read of a FIFO with no writer, of a device without end) fails the test
// at the bound instead of hanging the run. The child is killed when it does not answer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>

namespace testing_support {

// The child's answer (0..255), or nothing when it gave none within `boundMs`.
inline std::optional<int> RunBounded(const std::function<int()>& work, int boundMs) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    const unsigned char answer = static_cast<unsigned char>(work());
    (void)!::write(p[1], &answer, 1);
    ::_exit(0);
  }
  ::close(p[1]);
  std::optional<int> answer;
  pollfd pf{p[0], POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (pid > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const int n = ::poll(&pf, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    unsigned char c;
    if (n > 0 && ::read(p[0], &c, 1) == 1) answer = c;
    break;
  }
  if (pid > 0) {
    if (!answer) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(p[0]);
  return answer;
}

}  // namespace testing_support
