#pragma once
// The default lists the launcher hands to the vehicle library: for well-known vehicle folders the
// first texture line of a new description list and the folder's type line, and the type names of
// model names (or their prefixes). Lines are "name=value"; a name given twice counts with the
// first line in sorted order.
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Folder key -> "<model>,<type name>" pairs joined by '=', or "*" for folders whose texture
// lines follow from the file names.
extern const std::string_view DefaultModel[58];
// Folder key -> the folder's type line ("<letter>,<type names>").
extern const std::string_view DefaultType[62];
// Model name or model name prefix -> type name.
extern const std::string_view DefaultChange[44];

// A table as a text list.
std::vector<std::string> DefaultLines(std::span<const std::string_view> table);
