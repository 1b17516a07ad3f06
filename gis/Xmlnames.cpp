/*
 * Splits qualified XML names at their first colon and looks through a tag's own attributes for
 * namespace declarations; parent tags are not searched, and a null tag declares nothing.
 */
#include "gis/Xmlnames.h"

#include "common/Xml.h"

namespace gis {

namespace {
// The first colon of a name, its size without one. Names are short: a plain look beats a call.
size_t ColonOf(std::string_view name) {
  size_t k = 0;
  while (k < name.size() && name[k] != ':') ++k;
  return k;
}
}  // namespace

std::string_view XmlPrefix(std::string_view name) {
  const size_t colon = ColonOf(name);
  return colon == name.size() ? std::string_view() : name.substr(0, colon);
}

std::string_view XmlLocalName(std::string_view name) {
  const size_t colon = ColonOf(name);
  return colon == name.size() ? name : name.substr(colon + 1);
}

bool DeclaresNamespaces(const XMLTag* tag) {
  for (const XMLTag* a = tag ? tag->FirstAttribute() : nullptr; a; a = a->NextSibling())
    if (a->Name().substr(0, 5) == "xmlns" && (a->Name().size() == 5 || a->Name()[5] == ':')) return true;
  return false;
}

std::optional<std::string_view> DeclaredNamespace(const XMLTag* tag, std::string_view prefix) {
  for (const XMLTag* a = tag ? tag->FirstAttribute() : nullptr; a; a = a->NextSibling()) {
    const std::string_view name = a->Name();
    if (name.substr(0, 5) != "xmlns") continue;
    // "xmlns:" is 6 characters, so the prefix "gml" needs a name of 6 + 3 = 9; testing the size
    // first keeps name[5] and substr(6) within the name.
    if (prefix.empty() ? name.size() == 5 : name.size() == 6 + prefix.size() && name[5] == ':' && name.substr(6) == prefix)
      return a->Text();
  }
  // Not the same as a declaration with empty text, which comes back as a value.
  return std::nullopt;
}

}  // namespace gis
