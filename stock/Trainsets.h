#pragma once
// Train sets as the launcher moves them between the scenery, its store in VARNOLET.INI and the
// clipboard: the texts built for each, the store's sections [TRAINSET] and [TRAINSET<N>], and the
// words the train-set lists show.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ini.h"

class SymTrainSet;
class SymNodeDynamic;

// "trainset none none 0 0", the text of every vehicle (disabled ones behind "//"), "endtrainset".
std::string TrainSetClipboardText(const SymTrainSet& set);
// The vehicle lines of a set, each trimmed of blanks and line breaks, as the store keeps them.
std::vector<std::string> StoredVehicleLines(const SymTrainSet& set);

// The store key of a vehicle line: the index with at least two digits ("00", "09", "10", "100").
std::string StoreKey(int index);
// A description longer than 80 characters: its first 77 and "...".
std::string ShortenedDescription(const std::string& description);
// The lines of [TRAINSET<N>] from "00" up to the first missing key.
std::vector<std::string> ReadStoredSet(const plat::IniFile& ini, const std::string& section);
// Stores the lines in the first free [TRAINSET<N>] and the description under "TRAINSET<N>" of
// [TRAINSET]; the section's name, or "" (with the settings' error) when it cannot be written.
std::string StoreVehicleLines(plat::IniFile& ini, const std::vector<std::string>& lines,
                              const std::string& description);
// The sections of the stored sets: the values of [TRAINSET] without duplicates, sorted, whose
// section exists, as (section, description).
std::vector<std::pair<std::string, std::string>> StoredSets(const plat::IniFile& ini);
// The text a stored set is listed from (its track holds the section's name in lower case), and
// the text whose vehicles replace those of a scenery set.
std::string StoredSetListText(const std::string& section, const std::vector<std::string>& lines);
std::string StoredSetReplaceText(const std::vector<std::string>& lines);

// The timetable name of a set: the found timetable file's name without folder and extension, else
// the first word of its head line.
std::string TimetableName(const SymTrainSet& set);
// The caption of a set in the lists: its name without a leading "scenery\" and a trailing ".TXT".
std::string TrainSetCaption(const std::string& name);
// The start list's prefix: the timetable name after its last '\' or '/', and ": "; nothing for
// "none" and "rozklad".
std::string StartListPrefix(const std::string& timetableName);
// The "Jazda" word of a set's lead vehicle: "head", "rear", "pass", "cond", "no", or "dumb" and
// "wrak" for models so named.
std::string LeadVehicleWord(const SymNodeDynamic* lead);
