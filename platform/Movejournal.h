#pragma once
// The journal of a change of many files. A command that moves many files into a folder (an
// archive unpacked into the simulator's folder) stages them in a folder of its own inside the target
// (platform/Owntemp.h), and before its first move writes there, whole and on the disk, the file
// ".varnolet-journal": the target, the aside folder and every move, each a file staged in the work
// folder that takes a place of the target, the file it replaces put aside first as
// ".varnolet-aside/<n>" in the work folder.
//
// A stop at any moment leaves the target with some moves made and some not; what each move has
// reached is read off the disk (a rename is whole: the staged file is gone from the work folder
// once it stands at its place). SettleMoveJournal, called by the start and by the next change of
// that folder for a work folder whose writer is gone, finishes what was left (every move made: the
// files put aside go) or rolls it back (the new files leave their places, every file put aside
// comes back to its own), so that the target is all old or all new.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Owntemp.h"

namespace plat {

struct JournalMove {
  std::string from;  // relative to the work folder ("scenery/a.scn")
  std::string to;    // relative to the target, the folder that holds the work folder
  bool replaces = false;
  uint64_t staged = 0;  // the staged entry's inode, read by WriteMoveJournal (0: none)
};

inline constexpr const char* kJournalName = ".varnolet-journal";
inline constexpr const char* kAsideFolder = ".varnolet-aside";

// Writes the journal into the work folder `workfd` (through a temporary name, then renamed, the
// file and the folder flushed to the disk). `target` is told for the reader only. False with errno.
bool WriteMoveJournal(int workfd, const std::string& target, const std::vector<JournalMove>& moves);

// Removes the journal of the work folder `workfd` (flushed to the disk), before the folder itself
// goes: a stop while the folder is removed then leaves no journal that would read the files
// already removed from it as moves made.
void DropMoveJournal(int workfd);

struct SettledJournal {
  bool found = false;       // the folder held a journal
  bool settled = false;     // the target is all old or all new again
  bool rolledBack = false;  // it was rolled back (else finished)
  uint64_t restored = 0;    // files put back at their places
  std::string target;       // as the journal names it
};

// Reads the journal of the work folder `workfd` lying in the target `targetfd`, and finishes or
// rolls back its moves; a settled journal is removed. A rollback moves back only the very entry each
// move staged (its inode, recorded in the journal), never a file it did not bring. No journal (a stop
// while it was written: no move was made yet) counts as none; one that cannot be read beside files
// put aside is found and not settled, so that its folder and the files in it stay.
SettledJournal SettleMoveJournal(int targetfd, int workfd);

// The sweep's handler for work folders of ours (platform/Owntemp.h): a journal left in an unpacking's
// folder is settled before the folder goes; one that cannot be settled keeps its folder. Adds the
// files put back to `restored`, and the journals left unsettled to `unsettled`.
LeftFolderHandler JournalSettler(uint64_t* restored, uint64_t* unsettled = nullptr);

}  // namespace plat
