#pragma once
// Store files of nonsense records for the damaged-input tests of the store and the editor.
#include <cstdint>
#include <string>

namespace testing_support {

// A header and `slots` records of pseudo-random bytes whose kinds, counts and links are drawn
// from values that real records use, so that the operations take their interesting branches.
std::string NonsenseStore(uint32_t seed, int slots);

}  // namespace testing_support
