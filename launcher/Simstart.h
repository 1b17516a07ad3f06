#pragma once
// The start of the simulator without the window: the layered settings read, the rewrite of
// VK45.INI from the launcher's settings, the clean-up of outdated models, the start texts of the
// start dialog, and the run of the simulator's executable (directly when it is a program of this
// system, else through the user's runner), never through a shell.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ini.h"

// Starting from `def`, each named section that holds the key overrides the value so far.
std::string ReadLayeredSetting(const plat::IniFile& ini, const std::string& key, const std::string& def,
                               const std::string& first, const std::string& second, const std::string& third);

// The simulator's settings file brought in line with the launcher's settings.
struct SimulatorIniRewrite {
  std::string bytes;      // the file as it is to be written; unchanged lines keep their bytes
  std::string signature;  // one letter per parameter row: the first letter of each new value
  int changedLines = 0;
};
// `exe` names the settings section of the executable ([TORVIDA] counts alone while its "globals"
// is non-zero). Lines end at CR LF, LF or CR; a line's value is replaced where its second word
// stands, and keys missing from the file are never added.
SimulatorIniRewrite RewriteSimulatorIni(std::string_view bytes, const plat::IniFile& settings,
                                        const std::string& exe);
// Reads "vk45.ini" of the root, rewrites it and saves it only when a line changed. False with the
// reason when it cannot be read or saved.
bool UpdateSimulatorIni(const plat::IniFile& settings, const std::string& exe, std::string& signature,
                        std::string* error);

// Deletes each E3D model of the tracked lines ("A=B", or one ".t3d"/".e3d" name) that is older
// than its T3D model. Only ".e3d" files inside the root are deleted. Returns how many were.
int DeleteOutdatedE3d(const std::vector<std::string>& lines);
// Deletes the ".sbt" files of "scenery\" whose names begin with "!" or "$!". Returns how many.
int DeleteOldSbt();

// The executable of the start: the chosen row upper-cased and cut after its first ".EXE", or
// "VK45.EXE" for an empty row or one that names no plain file ("..", folders, drives).
std::string ExecutableName(const std::string& row);
// The temporary scenery: "scenery\$<base>.scn" (the base empty when [TORVIDA] "$sceneryfile" is 0).
std::string TemporarySceneryFile(const std::string& base);

// The arguments of a start: "-s", the scenery + ".scn", "-v", the vehicle.
std::vector<std::string> SimulatorArguments(const std::string& scenery, const std::string& vehicle);
// Starts the executable (a plain file name in the root) in the root with the arguments: directly
// when it is a program of this system, else through `runner` (the user's own program, e.g. a
// compatibility layer, given the executable's path first). False with the reason for the user.
bool StartSimulator(const std::string& exe, const std::vector<std::string>& args, const std::string& runner,
                    std::string* error);

// The description lines of the start dialog for a vehicle's catalogue name from the start file
// ([start] maps the vehicle type to a section; "*" an empty line, "^section" the section's lines,
// "^key@section" one value). Each section is shown once; references are followed without recursion.
std::vector<std::string> StartDescription(const plat::IniFile& startFile, const std::string& vehicleName);
// The lines of one section of the start file and of the sections it refers to.
std::vector<std::string> StartSectionLines(const plat::IniFile& startFile, const std::string& section);
