#pragma once
// The editor's windows read their number fields through the one reading every window shares
// (platform/Numberfield.h, shell/Numberedit.h); the names here keep the editor's code short.
#include "platform/Numberfield.h"
#include "shell/Numberedit.h"

namespace editor {

using plat::NumberField;
using plat::NumberFieldRefusal;
using plat::ReadNumberField;
using launcher::EditNumber;
using launcher::MarkRefused;
using launcher::TellRefusalOnLeave;

// The store holds coordinates in 1/8192 m in 32 bits: what lies outside cannot be stored.
inline constexpr double kCoordinateMin = -262144.0, kCoordinateMax = 262143.0;

}  // namespace editor
