#pragma once
// The names of the XML reader's tags as namespaces see them, for the GIS files read by namespace
// (CityGML, KML): "prefix:local" split, and what a tag itself declares ("xmlns", "xmlns:p").
#include <optional>
#include <string_view>

class XMLTag;

namespace gis {

// The prefix of a name ("gml" of "gml:pos"), empty without one.
std::string_view XmlPrefix(std::string_view name);
// The name without its prefix ("pos" of "gml:pos").
std::string_view XmlLocalName(std::string_view name);
// Whether the tag declares any prefix or the default namespace.
bool DeclaresNamespaces(const XMLTag* tag);
// The namespace the tag itself declares for the prefix (the default one for an empty prefix);
// none when it declares none for it.
std::optional<std::string_view> DeclaredNamespace(const XMLTag* tag, std::string_view prefix);

}  // namespace gis
