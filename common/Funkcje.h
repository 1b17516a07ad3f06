#pragma once
// The one tolerant text-to-number rule of the program.
#include <string_view>

// Reads a number from text typed by a user or read from the system's own files: ',' and '.' both
// serve as the decimal point (only the last one counts), every character other than
// "-0123456789.eE" is dropped, and the rest must form a number; anything else gives 0. Never fails.
double TextToFloat(std::string_view text);
