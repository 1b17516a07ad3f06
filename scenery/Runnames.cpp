/*
 * Hands out names unique within a run through one set of lower-cased keys, filled by claims and
 * reservations alike; a reservation guards only against claims made after it.
 */
#include "scenery/Runnames.h"

#include "platform/Text1250.h"

std::string NameWithSuffix(std::string_view name, int n, RunNames::Suffix where) {
  const std::string suffix = "_" + std::to_string(n);
  size_t at = name.size();
  if (where == RunNames::Suffix::BeforeExtension) {
    const size_t start = name.find_last_of("\\/");
    const size_t nameStart = start == std::string_view::npos ? 0 : start + 1;
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > nameStart) at = dot;
  }
  std::string out(name.substr(0, at));
  out += suffix;
  out += name.substr(at);
  return out;
}

std::string RunNames::Claim(std::string_view wanted, Suffix where) {
  std::string name(wanted);
  // The insert both tests and takes the name. Each retry starts from `wanted`, giving tree,
  // tree_2, tree_3 and not tree_2_3.
  for (int n = 2; !taken_.insert(plat::LowerCase1250(name)).second; ++n)
    name = NameWithSuffix(wanted, n, where);
  if (name != wanted) ++renamed_;
  return name;
}

void RunNames::Reserve(std::string_view name) { taken_.insert(plat::LowerCase1250(name)); }

bool RunNames::Taken(std::string_view name) const { return taken_.count(plat::LowerCase1250(name)) != 0; }
