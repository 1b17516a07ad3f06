#pragma once
// The rules of the train-set editor's vehicle picker that need no window: the index sections of
// a type letter, the textures a type name offers, the alternative and model a texture line gives,
// the names of powered vehicles, the physics variant of a model, and the textures the vehicle
// panel offers for a vehicle of a set.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plat {
class IniFile;
}

namespace picker {

using Entry = std::pair<std::string, std::string>;  // key, value of an index line

// The index section of a type letter: the letter and "*", and a second "*" for the letters that
// sort before "a" (the upper-case ones).
std::string TypeSection(char letter);
// e, s, a, z, r, d, t, p: the types that drive themselves.
bool IsPoweredType(char letter);
// The lines of an index section as key and value (a line without "=" has an empty value); at
// most `limit` lines.
std::vector<Entry> SectionEntries(const plat::IniFile& index, const std::string& section,
                                  size_t limit = 20000);

// One line of the texture list: its text and the index of its source entry.
struct TextureOffer {
  std::string text;
  int entry = 0;
};
// The textures of a type name's entries: for a key ending in "\NONE", "*" and the model of every
// alternative of its value; otherwise the key's file name when `exists` says "dynamic\" + key is
// there. At most `limit` offers.
std::vector<TextureOffer> TextureOffers(const std::vector<Entry>& entries,
                                        const std::function<bool(const std::string& path)>& exists,
                                        size_t limit = 20000);

// Splits "value // comment": the comment (trimmed) is returned, `value` keeps the trimmed text
// before "//". Without "//" both stay and the comment is empty.
std::string SplitComment(std::string& value);
// The alternative of a texture line the choice names: for skin "NONE" the one whose model is the
// chosen line without its "*"; for a texture file the one whose fields name the type name. A line
// without "=" is returned whole; an alternative not found gives "".
std::string ChosenAlternative(const std::string& value, const std::string& skin,
                              const std::string& chosenLine, const std::string& typeName);
// A powered vehicle's name: the value's last comma field, "-01" appended without any "-", every
// "--" reduced to "-".
std::string PoweredVehicleName(const std::string& value);
// The model of a texture line: the text before its first comma ("" without one).
std::string ModelOfValue(const std::string& value);

// The physics variants of a model: which exist, and the model the template takes (the normal one
// before the dumb one before the wreck); `model` stays empty when none exists.
struct Variants {
  bool normal = false, dumb = false, wreck = false;
  std::string model;
};
// `base` is "dynamic\<folder>\<model>"; `exists` answers for a path.
Variants FindVariants(const std::string& base, const std::string& model, const std::string& physicsExtension,
                      const std::function<bool(const std::string& path)>& exists);

// The texture lines the vehicle panel offers for a vehicle of a set ("key=value" lines): from the
// index's [MODELS] value of folder + "\" + model (default "-," + model), either the whole section
// of its single type name, or, for several type names, the lines keyed folder + "\" + skin of
// each of their sections.
std::vector<std::string> TextureChoicesFor(const plat::IniFile& index, const std::string& folder,
                                           const std::string& model, const std::string& skin);

}  // namespace picker
