/*
 * Computes the value a poll keeps and writes it to the settings file and the registry. Negative
 * values are final answers, the others day numbers, so ClosingAnswer can tell them apart by sign
 * alone.
 */
#include "addons/Survey.h"

#include <cmath>

#include "common/Files.h"
#include "platform/DateTime.h"
#include "platform/Ini.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"

int MultiChoiceAnswer(const std::vector<bool>& ticked) {
  const int n = static_cast<int>(ticked.size());
  int mask = 0;
  // 30 bits at most: the answer stays a negative whole number.
  for (int k = 0; k < n && k < 30; ++k)
    if (ticked[k]) mask |= k < n - 1 ? 1 << (k + 1) : 1;
  if (mask == 0) mask = 1;
  return -mask;
}

bool DeclinedByNo(int poll) { return poll == 3 || (poll >= 8 && poll <= 13) || (poll >= 15 && poll <= 18); }

bool FinishedOnClose(int poll) { return (poll >= 9 && poll <= 13) || (poll >= 15 && poll <= 18); }

int ClosingAnswer(int poll, int answer, int today, int delay) {
  // This test comes first, so such a poll keeps -4 even when an answer was given.
  if (FinishedOnClose(poll)) return -4;
  if (answer < 0) return answer;
  if (delay < 0) delay = 0;
  // A delay of 5 gives a day from today + 5 to today + 9; a delay of 0 gives today without a
  // random draw.
  return today + delay + (delay > 0 ? plat::RandomBelow(delay) : 0);
}

bool SimulatorBuildAnswersPoll(const plat::RootPath& root) {
  // A name that does not resolve gives -1, so "size >= 0" below tests for presence.
  auto size = [&](const char* name) -> int64_t {
    std::optional<std::filesystem::path> disk = root.Resolve(name);
    return disk ? GetFileSize(*disk) : -1;
  };
  return size("inpout32.dll") >= 0 && size("glut32.dll") >= 0 && size("vk45.ini") > 2500 &&
         size("vk45.exe") == 1'191'424;
}

bool StoreSurveyAnswer(int poll, int answer, int today) {
  const std::string key = "Q" + std::to_string(poll);
  bool ok = true;
  if (ProgramIni) {
    // "&=" does not short-circuit: the later writes are still tried after one has failed.
    ok &= ProgramIni->WriteInteger("SURVEY", key, answer);
    ok &= ProgramIni->WriteInteger("SURVEY", "NEXT", today + 1);
  }
  plat::Registry reg;
  if (reg.OpenKey("Software\\Varnolet\\Surveys", true)) {
    ok &= reg.WriteInteger(key, answer);
    ok &= reg.WriteInteger("NEXT", today + 1);
  } else {
    ok = false;
  }
  return ok;
}

int SurveyToday() {
  double now = plat::Now();
  return TruncToInt(now);
}
