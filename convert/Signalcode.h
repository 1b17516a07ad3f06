#pragma once
// The light code of a signal record: which lights its head shows, first light in the most
// significant octal digit (1 red, 2 green, 3 orange, 4 blue, 5 white, 7 a separator). Kept at
// +104 of the signal so that the checks and the traffic server need not read the model files.
#include "store/Binclass.h"

namespace convert {

// Sets +104 of a signal from its file record (+84): the code set there by hand (+28, stored with
// bit 30 set), else the code its include file's name spells; 0 when neither says anything.
// Works on CurrentStore.
void DeriveSignalCode(store::VsfRecord* record);

}  // namespace convert
