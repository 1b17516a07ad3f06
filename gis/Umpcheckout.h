#pragma once
// One module of the mapping project checked out or updated by the system's cvs, beneath the
// simulator's root. cvs writes its files by name and follows links, so it never gets a folder
// that was not looked at first:
// - a module not yet in the map home is checked out into a staging folder of our own made in the
//   home, and the finished working copy is moved into place through the checked functions;
// - a module already there (an update) is walked first, folders and files to the last one: a link
//   anywhere in it (or on the way to it) that leads out of the root, a special file (a FIFO cvs
//   would wait on), or a file with other names (a hard link: cvs merges a changed file in place,
//   which would change it under those names too) refuses the update before cvs runs.
// cvs starts in the map home or the staging folder held open by a descriptor, which it enters
// (never by the folder's name, which could lead elsewhere by the time it starts).
// A map home outside the root is a place the user chose and is written as it stands.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gis/Umpfiles.h"
#include "platform/Process.h"

namespace gis {

// Runs the client with its arguments in the given working folder, a held one (the window's runner
// sets HOME to the map home, where cvs keeps its password file) and waits for it.
using CvsRunner = std::function<plat::ProcessResult(const std::string& program, const std::vector<std::string>& args,
                                                    const plat::WorkFolder& workFolder)>;

// Whether cvs may write in the working copy `folder`: false, with the reason (Windows-1250) in
// `error`, when the way to it, or a link anywhere inside it, leads out of the root, when it holds a
// special file (a FIFO, a socket, a device) or a file with other names (a hard link), or when a
// folder of it cannot be read.
bool WorkingCopyStaysInsideRoot(const std::filesystem::path& folder, std::string* error);

// Runs the client for a planned step (after PrepareCheckout) in the map home `home`. False, with
// the reason (Windows-1250) in `error`, when the step was refused, the client failed, or its
// working copy could not be moved into place; a failed first checkout leaves nothing behind.
bool RunCheckout(const std::string& cvs, const CheckoutStep& step, const std::filesystem::path& home,
                 const CvsRunner& run, std::string* error);

}  // namespace gis
