#pragma once
// Names made from data within one run (the include files of one conversion, the words of one
// export): each name claimed is unique in the run, so that no file of the run replaces another
// and no word names two things. Names are compared without case, as the root's files are found.
#include <string>
#include <string_view>
#include <unordered_set>

class RunNames {
 public:
  // Where a suffix goes: at the end of a word, or before a file name's extension.
  enum class Suffix { AtEnd, BeforeExtension };
  // `wanted` when the run has no such name yet, else `wanted` with "_2", "_3"... (the first
  // free one); the name returned is taken from then on.
  std::string Claim(std::string_view wanted, Suffix where = Suffix::AtEnd);
  // Takes a name that stays as it is (a name the run writes unchanged), so no claim gets it.
  void Reserve(std::string_view name);
  bool Taken(std::string_view name) const;
  // The claims that got a suffix.
  int Renamed() const { return renamed_; }

 private:
  std::unordered_set<std::string> taken_;  // lower case
  int renamed_ = 0;
};

// `name` with "_<n>" added at `where` (before the extension of a file name: its last '.' after
// the last folder separator, not leading the name).
std::string NameWithSuffix(std::string_view name, int n, RunNames::Suffix where);
