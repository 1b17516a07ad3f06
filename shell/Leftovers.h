#pragma once
// What a program stopped at any moment left behind, settled once at the start: the simulator's
// folder and the program's own settings folder are swept of the temporary files and folders of
// writers that are gone (platform/Owntemp.h), and an unpacking stopped midway is finished or
// rolled back from its journal (platform/Movejournal.h) before its folder goes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct LeftoverRecovery {
  uint64_t removed = 0;    // temporary files and folders removed
  uint64_t restored = 0;   // files of the user's put back at their places
  uint64_t unsettled = 0;  // journals that could not be settled (kept for the next start)
  // The one line for the user ("Przywrócono pliki sprzed przerwanego rozpakowania: N", and the work
  // folders whose journal could not be settled, where the files put aside stay); empty when nothing
  // was put back or kept.
  std::string line;
};

// Sweeps every folder below each of `folders`.
LeftoverRecovery RecoverLeftovers(const std::vector<std::filesystem::path>& folders);

// The start's sweep: the root (the working folder), the folder of the registry's store and the GIS
// data folder.
LeftoverRecovery RecoverLeftoversAtStart();
