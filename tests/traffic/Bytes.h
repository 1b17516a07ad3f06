#pragma once
// Byte strings written as numbers, for frames whose bytes are no text.
#include <initializer_list>
#include <string>

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}
