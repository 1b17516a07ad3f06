#pragma once
// The route files of a BVE installation: every "*.csv" below "Railway\Route" of the root, as
// the BVE face lists them, and the reading of one of them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace foreign {

// The folder the routes are looked for in.
inline constexpr const char* kBveRouteRoot = "Railway\\Route\\";
// How deep below it the search goes, and the largest route file read.
inline constexpr int kBveRouteDepth = 16;
inline constexpr std::uintmax_t kBveRouteFileLimit = 64u << 20;

// The entries "<folder>\<folder>\<file>.csv" below `routeRoot`, depth first: a folder's files
// before its sub-folders; folders whose names begin with "." are not searched, links are not
// followed, unreadable folders are passed over. ".csv" matches without regard to case.
std::vector<std::string> ListBveRoutes(const std::filesystem::path& routeRoot);

// The lines of the route file `entry` (as listed) below `routeRoot`; false with the reason when
// it cannot be read, lies outside the folder or is larger than the limit.
bool ReadBveRoute(const std::filesystem::path& routeRoot, const std::string& entry, std::vector<std::string>& lines,
                  std::string* error);

}  // namespace foreign
