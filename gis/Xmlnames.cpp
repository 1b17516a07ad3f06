#include "gis/Xmlnames.h"

#include "common/Xml.h"

namespace gis {

std::string_view XmlPrefix(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string_view XmlLocalName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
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
    if (prefix.empty() ? name.size() == 5 : name.size() == 6 + prefix.size() && name[5] == ':' && name.substr(6) == prefix)
      return a->Text();
  }
  return std::nullopt;
}

}  // namespace gis
