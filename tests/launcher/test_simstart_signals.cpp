// The simulator is started on its own, by itself or under its runner; it gets the signals the
// launcher ignores for itself (SIGXFSZ: a file-size limit is an error in the launcher, not its
// end) back at their default, as a shell would start it: an ignored signal stays ignored across
// the start unless the start gives it back.
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "LauncherTest.h"
#include "launcher/Simstart.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

class SimStartSignals : public RootTest {
 protected:
  SimStartSignals() {
    for (size_t i = 0; i < std::size(plat::kSignalsIgnoredHere); ++i) {
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      ::sigemptyset(&ignore.sa_mask);
      ::sigaction(plat::kSignalsIgnoredHere[i], &ignore, &kept_[i]);
    }
  }
  ~SimStartSignals() override {
    for (size_t i = 0; i < std::size(plat::kSignalsIgnoredHere); ++i)
      ::sigaction(plat::kSignalsIgnoredHere[i], &kept_[i], nullptr);
  }
  // A script of this system that writes its own mask of ignored signals into `file` of the root.
  void WriteMaskScript(const std::string& name, const std::string& file) {
    Write(name, "#!/bin/sh\nwhile read k v; do [ \"$k\" = SigIgn: ] && echo \"$v\" > " + file +
                    ".part; done < /proc/$$/status\nmv " + file + ".part " + file + "\n");
    fs::permissions(root_ / name, fs::perms::owner_all);
  }
  // The signals of ours still ignored in the mask the started program wrote, waited for with the
  // event loop running, within a bound far above what it needs.
  std::string StillIgnored(const std::string& file) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Exists(file) && std::chrono::steady_clock::now() < until) {
      QEventLoop loop;
      QTimer::singleShot(10, &loop, &QEventLoop::quit);
      loop.exec();
    }
    if (!Exists(file)) return "(no mask written)";
    const unsigned long long mask = std::stoull(Read(file), nullptr, 16);
    std::string ignored;
    for (const int signal : plat::kSignalsIgnoredHere)
      if (mask & (1ull << (signal - 1))) ignored += std::to_string(signal) + " ";
    return ignored;
  }

  struct sigaction kept_[std::size(plat::kSignalsIgnoredHere)] = {};
};

}  // namespace

TEST_F(SimStartSignals, TheSimulatorAndItsRunnerGetTheSignalsIgnoredHereAtTheirDefault) {
  std::string error;
  WriteMaskScript("VK45.EXE", "direct.txt");
  ASSERT_TRUE(StartSimulator("VK45.EXE", SimulatorArguments("a", ""), "", &error)) << error;
  EXPECT_EQ(StillIgnored("direct.txt"), "");

  Write("SIM.EXE", "MZ");
  WriteMaskScript("runner.sh", "runner.txt");
  ASSERT_TRUE(StartSimulator("SIM.EXE", SimulatorArguments("a", ""), (root_ / "runner.sh").string(), &error))
      << error;
  EXPECT_EQ(StillIgnored("runner.txt"), "");
}
