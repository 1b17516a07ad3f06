#pragma once
// The sample root's faulty store, sample/vsfdata/bledy.vsf: a few tracks, gradelines, signals,
// fouling points and poles with one or two faults of each kind the error checker lists, so a
// new user can run the checker and jump to each fault. Made by the builder below.
#include "support/StoreBuilder.h"

namespace testing_support {

// Builds the store into b's (empty) store.
void BuildErrorSample(StoreBuilder& b);

}  // namespace testing_support
