#pragma once
// The program's own temporary files and folders. Every one of them is named
//   ".varnolet-<kind>-<writer>-<unique>[-<for>]"
// (<writer> is the process id and a token drawn once per process, <for> the name of the file it
// is about to replace) and is held, while its writer uses it, by a shared lock (flock) on a
// descriptor of its own. A program stopped at any moment leaves such names behind; the sweep
// removes those whose lock it can take, and never a name without the prefix, a link, or an entry
// of a writer that still runs. A process id alone proves nothing (a new process may have it), so
// the lock decides; the id only keeps a file made a moment ago, before its lock, out of reach.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

inline constexpr std::string_view kOwnPrefix = ".varnolet-";

// A fresh name of the program's own (nothing is made). `kind` is one word without '-'; `forName`
// names the file the temporary one is for (cut to keep the whole name within a folder's limit).
std::string OwnTempName(std::string_view kind, std::string_view forName = {});

// Whether `name` has the program's prefix and the form above.
bool IsOwnTempName(std::string_view name);
// The kind and the file a name of ours is for ("" when it is not ours or names none).
std::string OwnTempKind(std::string_view name);
std::string OwnTempFor(std::string_view name);

// Makes a new file of the program's own in the folder `dirfd` (exclusively, never through a link,
// mode 0600) and holds it: the descriptor returned carries the writer's lock for as long as it (or
// a duplicate of it) stays open. -1 with errno set when the folder refuses it.
int MakeOwnTempFile(int dirfd, std::string_view kind, std::string_view forName, std::string& name);
// The same for a folder (mode 0700); the descriptor returned is the folder, opened and held.
int MakeOwnTempFolder(int dirfd, std::string_view kind, std::string& name);

// What the sweep found and did.
struct SweepCount {
  uint64_t removed = 0;   // entries of ours removed (a folder counts once)
  uint64_t kept = 0;      // entries of ours whose writer still runs
  uint64_t failed = 0;    // entries of ours that could not be removed
};

// Called for a folder of ours whose writer is gone, before it is removed, with the folder it lies
// in, the folder itself (both held) and its name; a transaction left in it is finished or undone
// here. False keeps the folder (a journal it could not settle stays for the next try).
using LeftFolderHandler = std::function<bool(int parentfd, int folderfd, const std::string& name)>;

// Removes the leftovers of gone writers among the entries of the folder `dirfd` (not below it).
// `onlyFor`, when not empty, limits it to the temporary files for that one file name.
SweepCount SweepFolder(int dirfd, std::string_view onlyFor = {}, const LeftFolderHandler& onFolder = {});

// Walks the whole tree beneath `rootfd` (no link followed, nothing of ours entered) and sweeps
// every folder of it.
SweepCount SweepTree(int rootfd, const LeftFolderHandler& onFolder = {});

// The points where a command that replaces files may be stopped (a write of the atomic writer, its
// rename, a move of an unpacking): each calls StopPoint(). Tests set a hook that counts them and
// ends the process at the n-th, to prove that a stop anywhere leaves every file whole.
void StopPoint();
void SetStopHook(std::function<void()> hook);

// The same for the folder named `folder` (itself opened as it is named); nothing when it cannot
// be opened.
SweepCount SweepTreeAt(const std::filesystem::path& folder, const LeftFolderHandler& onFolder = {});

// Test hook: the age below which an entry of a live process id is kept though its lock is free
// (it may have been made a moment ago, its lock not yet taken). 60 s unless set.
void SetFreshEntryAge(int seconds);

}  // namespace plat
