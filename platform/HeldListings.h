#pragma once
// A hold on the folder listings of the root resolver (RootPath.h).

namespace plat {

// While one lives (on any thread), the folders met in resolving names have their modification
// time compared once, not at every name, and the folder part of a name is matched once for all
// the names in that folder: for a batch that resolves thousands of names in a few folders and
// changes none of them (a manifest measuring its files). A folder changed during the hold may be
// seen as it was when first met.
class HeldListings {
 public:
  HeldListings();
  ~HeldListings();
  HeldListings(const HeldListings&) = delete;
  HeldListings& operator=(const HeldListings&) = delete;
};

}  // namespace plat
