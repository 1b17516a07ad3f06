#pragma once
// Include templates kept in the store: a record's text after "=" is wrapped into an include line
// and its placeholders are filled with the object's name, position and angles.
#include <cstdint>
#include <string>
#include <string_view>

namespace convert {

// Expands the placeholders of `text`: "*0".."*9" (a character of `name` counted from its end),
// "*A" (angle a, 0..360), "*B", "*C" (b, c), "*I" (the digits ending name's part before its first
// '.'), "*N" (name's length), "*T" (name), "*X", "*Y", "*Z" (x, y, z in store units, written in
// metres). A '*' before anything else, and every '?', come out as '*'. Replacements are searched
// again, so a '*' inside a name is expanded too; a name that keeps reproducing its own
// placeholder stops after a bounded number of replacements.
std::string ExpandIncludeTemplate(std::string_view text, std::string_view name, double x, double y, double z,
                                  double a, double b, double c);

}  // namespace convert
