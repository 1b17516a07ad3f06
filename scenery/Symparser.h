#pragma once
// The statement level of the scenery language: reads a sequence of statements from a buffer into
// a pack's children (every file, include, text buffer, origin block and train set body). It
// recognises the keywords, lets each statement read itself, keeps comments as remarks, turns
// statements that fail to read into error items and indexes new items in CurrentScenery. It
// never aborts on bad input and never drops text: what it does not read stays in a span.
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Symclass.h"

// The statement parser (SymPack::ParseBody). Reads until the text ends, or until a closing word
// of an enclosing block ("endorigin", "endtrainset", a further "trainset" inside a train set),
// leaving `pos` at that word. Blocks nest to any depth: their bodies are read on a list of open
// blocks, not by a call per level. Always true.
bool ParseStatements(SymPack& pack, SymBuffer& buffer, SymPos& pos, bool inComment);
// Readings nested inside one another deeper than this (a file read while a statement of another
// file is read) read nothing.
inline constexpr int kMaxNestedReadings = 200;

// Installs ParseStatements behind SymPack::ParseBody (done once; also at start-up).
void InstallStatementParser();

// The entries of an include statement (0 the included file's name, 1.. its parameters) and
// whether it is a pole include (kind 0xA9); the include statement's code installs the reader.
// Without it includes are not indexed. The first `room` entries go to `entries` as views of the
// statement's own words (no copy: every include of a loading scenery is indexed), valid while the
// words stand unchanged; the answer is how many entries there are, -1 when the item is no include.
using SymIncludeEntriesReader = int (*)(const SymItem& include, std::string_view* entries, int room,
                                        bool& poleInclude);
void SetIncludeEntriesReader(SymIncludeEntriesReader reader);
// The installed reader's answer; false without a reader.
bool ReadIncludeEntries(const SymItem& include, std::vector<std::string>& entries, bool& poleInclude);

// The key under which an include with three or more entries is indexed (signals, indicators,
// crossings, poles by their position).
std::string IncludeSignalKey(const std::vector<std::string>& entries, bool poleInclude);
// The key of an include as it stands (its entries read in place) into `key`; false, and `key` left
// alone, when the item is no include or has fewer than three entries.
bool IncludeSignalKey(const SymItem& include, std::string& key);
