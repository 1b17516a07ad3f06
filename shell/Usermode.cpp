/*
 * Keeps the user's own mode aside while at least one holder has `UserMode` raised to 3, and
 * restores it when the last holder releases.
 */
#include "shell/Usermode.h"

#include <algorithm>
#include <vector>

#include "shell/Globals.h"

namespace {

struct Hold {
  // Addresses serve only as identities and are never dereferenced.
  std::vector<const void*> holders;
  int8_t chosen = 0;  // the user's mode while a window holds the expert mode
};

Hold& TheHold() {
  static Hold hold;
  return hold;
}

}  // namespace

int8_t ChosenUserMode() {
  const Hold& h = TheHold();
  return h.holders.empty() ? UserMode : h.chosen;
}

void SetChosenUserMode(int8_t mode) {
  Hold& h = TheHold();
  if (h.holders.empty())
    UserMode = mode;
  else
    h.chosen = mode;
}

void HoldExpertMode(const void* holder) {
  Hold& h = TheHold();
  if (!holder || std::find(h.holders.begin(), h.holders.end(), holder) != h.holders.end()) return;
  // Only the first holder stores the mode; a second would store the raised 3. From mode 1, A and B
  // hold, A releases: still 3; B releases: 1.
  if (h.holders.empty()) h.chosen = UserMode;
  h.holders.push_back(holder);
  UserMode = 3;
}

void ReleaseExpertMode(const void* holder) {
  Hold& h = TheHold();
  const auto at = std::find(h.holders.begin(), h.holders.end(), holder);
  if (at == h.holders.end()) return;
  h.holders.erase(at);
  if (h.holders.empty()) UserMode = h.chosen;
}

bool ExpertModeHeld() { return !TheHold().holders.empty(); }
