#pragma once
// The sample root's store for the quick searches and switch maintenance,
// sample/vsfdata/szukaj.vsf: a zero segment, a track climbing 3.1 %, a track of 5 km/h, switches
// without a pre-blade track and of a double double-sided code, a pole standing on nothing, a
// switch of the group with a fouling-point pattern, buffer-stop and ballast patterns and a
// classified drive. Made by the builder below.
#include "support/StoreBuilder.h"

namespace testing_support {

// The records a test looks for in the sample, by what they show.
struct SearchSampleRecords {
  store::VsfRecord* zero;       // fault 2
  store::VsfRecord* steep;      // fault 10
  store::VsfRecord* controls;   // fault 101
  store::VsfRecord* pole;       // fault 5, "Nieprzypisany słup"
  store::VsfRecord* slow;       // "Prędkość <10km/h"
  store::VsfRecord* bare;       // "Rozjazd bez przediglicowego": nothing before it
  store::VsfRecord* doubled;    // "Rozjazd podwójny dwustronny"
  store::VsfRecord* grouped;    // the switch that gets a fouling-point marker
  store::VsfRecord* fouling;    // the fouling-point pattern
  store::VsfRecord* bufferStop; // the buffer-stop pattern
  store::VsfRecord* drive;      // the classified drive "napedy/eea5_l"
};

// Builds the store into b's (empty) store.
SearchSampleRecords BuildSearchSample(StoreBuilder& b);

}  // namespace testing_support
