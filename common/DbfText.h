#pragma once
// Field texts of DBF tables are padded with blanks; these cut the padding off.
#include <string_view>

namespace dbftext {

inline std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

inline std::string_view Trim(std::string_view s) {
  s = TrimRight(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

}  // namespace dbftext
