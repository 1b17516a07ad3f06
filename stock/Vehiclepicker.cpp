/*
 * Works out what can be picked for a vehicle from an index in ini form, asking the caller's
 * callback whether files exist. An index line splits into key and value, and a texture offer keeps
 * the position of its entry, so that the value behind a chosen offer can be found again. A value
 * may hold several alternatives joined by "=", each with comma-separated fields; the remaining
 * functions narrow it to one alternative and read its first or last field.
 */
#include "stock/Vehiclepicker.h"

#include <algorithm>

#include "platform/Ini.h"
#include "platform/Text1250.h"

namespace picker {

namespace {

std::string Trim(std::string s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

// The size is checked first, since the subtraction would wrap for a shorter text.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && plat::EqualNoCase1250(s.substr(s.size() - tail.size()), tail);
}

Entry SplitLine(const std::string& line) {
  // Only the first "=" separates, because the value may contain more: "a\NONE=m1,x=m2,y" keeps
  // "m1,x=m2,y" as its value.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return {line, std::string()};
  return {line.substr(0, eq), line.substr(eq + 1)};
}

}  // namespace

std::string TypeSection(char letter) {
  std::string s(1, letter);
  s += '*';
  // 'e' gives "e*" and 'E' gives "E**", which stay different even where case is ignored. The casts
  // keep characters above 127 from comparing as negative.
  if (static_cast<unsigned char>(letter) < static_cast<unsigned char>('a')) s += '*';
  return s;
}

bool IsPoweredType(char letter) {
  return std::string_view("esazrdtp").find(letter) != std::string_view::npos;
}

std::vector<Entry> SectionEntries(const plat::IniFile& index, const std::string& section, size_t limit) {
  std::vector<Entry> entries;
  for (const std::string& line : index.ReadSectionValues(section)) {
    if (entries.size() >= limit) break;
    entries.push_back(SplitLine(line));
  }
  return entries;
}

std::vector<TextureOffer> TextureOffers(const std::vector<Entry>& entries,
                                        const std::function<bool(const std::string& path)>& exists,
                                        size_t limit) {
  std::vector<TextureOffer> offers;
  for (size_t i = 0; i < entries.size() && offers.size() < limit; ++i) {
    const auto& [key, value] = entries[i];
    if (EndsWithNoCase(key, "\\NONE")) {
      // Each alternative offers its model; "=" ends the last one as well.
      std::string rest = value + "=";
      // "m1,x=m2,y=" gives "*m1", then "*m2", and ends with an empty rest. All these offers carry
      // the index of the same entry; an empty value still gives one offer, "*".
      while (!rest.empty() && offers.size() < limit) {
        const size_t end = rest.find_first_of(",=");
        offers.push_back({"*" + rest.substr(0, end), static_cast<int>(i)});
        const size_t eq = rest.find('=');
        rest = eq == std::string::npos ? std::string() : rest.substr(eq + 1);
      }
    } else if (exists && exists("dynamic\\" + key)) {
      const size_t slash = key.rfind('\\');
      offers.push_back({slash == std::string::npos ? key : key.substr(slash + 1), static_cast<int>(i)});
    }
  }
  return offers;
}

std::string SplitComment(std::string& value) {
  // The value is shortened in place: "m1,x // old" leaves "m1,x" and returns "old". Without a
  // comment it is not even trimmed.
  const size_t at = value.find("//");
  if (at == std::string::npos) return {};
  std::string comment = Trim(value.substr(at + 2));
  value = Trim(value.substr(0, at));
  return comment;
}

std::string ChosenAlternative(const std::string& value, const std::string& skin,
                              const std::string& chosenLine, const std::string& typeName) {
  if (value.find('=') == std::string::npos) return value;
  // The added "=" gives the first alternative the same left border as the others.
  std::string v = "=" + value;
  const std::string wanted =
      plat::EqualNoCase1250(skin, "NONE")
          ? "=" + (chosenLine.rfind('*', 0) == 0 ? chosenLine.substr(1) : chosenLine) + ","
          : "," + typeName;
  const size_t at = v.find(wanted);
  if (at != std::string::npos) {
    // For "=m1,a=m2,b" and the choice "*m2" the match "=m2," is at 5. Searching back from there
    // finds the same "=", so "m2,b" remains; a match on ",b" at 8 leads to the same border.
    const size_t eq = v.rfind('=', at);
    v = v.substr(eq + 1);
  }
  if (const size_t eq = v.find('='); eq != std::string::npos) v = v.substr(0, eq);
  return v;
}

std::string PoweredVehicleName(const std::string& value) {
  const size_t comma = value.rfind(',');
  std::string name = comma == std::string::npos ? value : value.substr(comma + 1);
  if (name.find('-') == std::string::npos) name += "-01";
  // The search resumes at the same place, so longer runs shrink too: "a---1" becomes "a--1" and
  // then "a-1".
  for (size_t at = name.find("--"); at != std::string::npos; at = name.find("--", at)) name.erase(at, 1);
  return name;
}

std::string ModelOfValue(const std::string& value) {
  const size_t comma = value.find(',');
  return comma == std::string::npos ? std::string() : value.substr(0, comma);
}

Variants FindVariants(const std::string& base, const std::string& model, const std::string& physicsExtension,
                      const std::function<bool(const std::string& path)>& exists) {
  Variants v;
  auto has = [&](const char* suffix) { return exists && exists(base + suffix + physicsExtension); };
  // Each later find overwrites the model, so the normal one wins over "dumb" and that over the
  // wreck, while the flags report everything found. The suffixes end in a dot, so the extension
  // comes without one.
  if ((v.wreck = has("wrak."))) v.model = model + "WRAK";
  if (has("_dumb.")) {
    v.dumb = true;
    v.model = model + "_DUMB";
  } else if (has("dumb.")) {
    v.dumb = true;
    v.model = model + "DUMB";
  }
  if ((v.normal = has("."))) v.model = model;
  return v;
}

std::vector<std::string> TextureChoicesFor(const plat::IniFile& index, const std::string& folder,
                                           const std::string& model, const std::string& skin) {
  constexpr size_t kLimit = 20000;
  std::vector<std::string> choices;
  // A model missing from the index gets "-,<model>", so its own name serves as the section.
  const std::string read = index.ReadString("MODELS", folder + "\\" + model, "-," + model);
  const std::string rest = read.size() > 2 ? read.substr(2) : std::string();
  const size_t lastComma = read.rfind(',');
  auto addSection = [&](const std::string& section) {
    for (const std::string& line : index.ReadSectionValues(section)) {
      // The limit counts the lines of all sections together.
      if (choices.size() >= kLimit) return;
      choices.push_back(line);
    }
  };
  // With a single type, as in "e,ab", its section is taken without asking whether it lists the
  // skin.
  if (lastComma == 1 || lastComma == 2) {
    addSection(rest);
    return choices;
  }
  // Keeps a type that is named twice from adding its lines twice.
  std::vector<std::string> seen;
  size_t start = 0;
  while (start <= rest.size() && choices.size() < kLimit) {
    const size_t comma = rest.find(',', start);
    const std::string type =
        Trim(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!type.empty() && std::find(seen.begin(), seen.end(), type) == seen.end()) {
      seen.push_back(type);
      // Among several types only those that list this folder and skin contribute, and they do so
      // with their whole section.
      if (index.ValueExists(type, folder + "\\" + skin)) addSection(type);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return choices;
}

}  // namespace picker
