// The tests' own timers: a timer started by a test with a delay and no object it belongs to goes
// off in whichever test runs when it is due. On a busy machine that is a later test, whose window
// it closes or clicks (a 5 s timer that closed "any visible client window" once ended another
// test's download in its first 100 ms). A test's timer belongs to an object of the test (a window,
// a guard object, testing_support::WhenReady), which ends the timer with the test.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "SourceScan.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string Trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

// The lines of `text` (C++) that start a timer with a delay and nothing it belongs to:
// QTimer::singleShot(delay, functor) or (delay, timer type, functor) with a delay other than 0.
std::vector<int> UnownedTimers(const std::string& text) {
  const source_scan::Source source(text);
  const std::string& code = source.Code();
  std::vector<int> lines;
  for (size_t at = code.find("singleShot"); at != std::string::npos; at = code.find("singleShot", at + 1)) {
    size_t open = at + 10;
    while (open < code.size() && std::isspace(static_cast<unsigned char>(code[open]))) ++open;
    if (open >= code.size() || code[open] != '(') continue;
    // The arguments at the call's own level.
    std::vector<std::string> args(1);
    int depth = 0;
    size_t i = open + 1;
    for (; i < code.size(); ++i) {
      const char c = code[i];
      if (c == '(' || c == '[' || c == '{') ++depth;
      if (c == ')' || c == ']' || c == '}') {
        if (depth == 0) break;
        --depth;
      }
      if (c == ',' && depth == 0)
        args.emplace_back();
      else
        args.back() += c;
    }
    if (i >= code.size()) continue;
    for (std::string& a : args) a = Trimmed(a);
    const bool typed = args.size() == 3 && args[1].rfind("Qt::", 0) == 0;
    if ((args.size() == 2 || typed) && args[0] != "0") lines.push_back(source.LineOf(at));
  }
  return lines;
}

TEST(TestTimers, EachTimerOfATestBelongsToAnObjectOfIt) {
  const fs::path tests = testing_support::SourceDir() / "tests";
  ASSERT_TRUE(fs::is_directory(tests)) << tests;
  std::string found;
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(tests)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    // (This file plants the forms it looks for.)
    if (e.path().filename() == "test_testtimers.cpp") continue;
    ++files;
    for (int line : UnownedTimers(testing_support::ReadFile(e.path())))
      found += fs::relative(e.path(), tests).string() + ":" + std::to_string(line) + "\n";
  }
  EXPECT_GT(files, 100);
  EXPECT_EQ(found, "") << "timers of a test with a delay and no object of the test they belong to "
                          "(give them one, or use testing_support::WhenReady)";
}

TEST(TestTimers, TheCheckFindsEveryUnownedForm) {
  struct Case {
    const char* code;
    bool unowned;
  };
  const Case cases[] = {
      {"QTimer::singleShot(5000, [] { FClient->reject(); });", true},
      {"QTimer::singleShot(50, [button] {\n  click(button);\n});", true},
      {"QTimer::singleShot( 300 ,\n [&] { shown = true; });", true},
      {"QTimer::singleShot(kMs, &Close);", true},
      {"QTimer::singleShot(std::chrono::seconds(5), [] { Close(); });", true},
      {"QTimer::singleShot(50, Qt::PreciseTimer, [] { Close(); });", true},
      {"using T = QTimer; T::singleShot(10, [] {});", true},
      {"QTimer::singleShot(0, [] { FExport->reject(); });", false},
      {"QTimer::singleShot(5000, &guard, [] { FClient->reject(); });", false},
      {"QTimer::singleShot(50, FProgress, [] { FProgress->reject(); });", false},
      {"QTimer::singleShot(10, &loop, &QEventLoop::quit);", false},
      {"QTimer::singleShot(50, Qt::PreciseTimer, &guard, [] { Close(); });", false},
      {"// QTimer::singleShot(5000, [] {});", false},
      {"const char* s = \"QTimer::singleShot(5000, [] {});\";", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!UnownedTimers(c.code).empty(), c.unowned) << c.code;
}

}  // namespace
