#pragma once
// Weathers and skies of the launcher without the window: the named weathers of [METEO.TXT], each a
// scenery text snippet with one sky, one atmosphere and one light statement; the policy of
// [TORVIDA] "setmeteo"; the merge of the downloaded list; the sky models of "models\"; and what a
// start passes to the temporary scenery.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Ini.h"

class SymBuffer;
class SymSky;
class SymAtmo;
class SymLight;

// Frees a snippet outside every scenery: its statements never count in the chosen scenery.
struct SnippetDeleter {
  void operator()(SymBuffer* snippet) const;
};
using Snippet = std::unique_ptr<SymBuffer, SnippetDeleter>;

// Parses a weather value (plus CR LF) as a snippet; a missing light, atmosphere or sky statement is
// appended with default values, in that order. Never fails: text that does not parse still gives
// the three statements.
Snippet ParseWeather(const std::string& value);
// The first active statement of each kind in a pack's children; null when none.
SymSky* FindSky(const SymBuffer& snippet);
SymAtmo* FindAtmo(const SymBuffer& snippet);
SymLight* FindLight(const SymBuffer& snippet);
// The value stored in [METEO.TXT]: the sky (when given), atmosphere and light statements written
// one after another, line feeds as blanks and carriage returns removed.
std::string WeatherValueText(const SymSky* sky, const SymAtmo* atmo, const SymLight* light);

struct WeatherChoice {
  int policy = 2;  // 0 never, 1 always, 2 when the scenery has none, 3 at random
  std::string name;
};
// [TORVIDA] "setmeteo": a digit (2 when it is none), kept to its two low bits, then the name.
WeatherChoice ParseSetMeteo(const std::string& text);

// The weathers of [METEO.TXT] in file order, each with its snippet.
struct WeatherList {
  std::vector<std::string> names;
  std::vector<Snippet> snippets;
  void Load(const plat::IniFile& ini);
  int Find(const std::string& name) const;  // exact, -1 when none
  int Add(const std::string& name, const std::string& value);
  void Remove(int index);
};

// A name for a changed weather: the name itself when no weather has it, else the name (without a
// trailing blank and number) followed by the next free number ("Rano" → "Rano 1").
std::string ProposeWeatherName(const std::string& name, const std::function<bool(const std::string&)>& taken);

// A downloaded weather value reduced to its sky, atmosphere and light statements (each as read);
// the sky must be a plain file name of "models\". Empty when nothing is left.
std::string SafeWeatherValue(const std::string& value, std::string* skyModel);
// Copies the weathers of "download\pogoda.txt" that [METEO.TXT] lacks and whose sky model exists
// under "models\" (or as its ".e3d"); returns how many were copied.
int MergeDownloadedWeather(plat::IniFile& ini, const std::string& file = "download\\pogoda.txt");
// Whether the weather list is to be fetched again: no file, or one older than 7 days.
bool WeatherDownloadDue(const std::string& file = "download\\pogoda.txt");

// The row a start takes: none for policy 0, a random one for policy 3 when there are rows, else the
// selected one (-1 for none). `random(n)` gives a number below n.
int StartWeatherRow(int policy, int selected, int count, const std::function<int(int)>& random);
// The flags of the temporary scenery's write: 1 for policies 1 and 3, 2 without "time", 8 without "sky".
int StartWeatherFlags(int policy, bool timeOn, bool skyOn);

// The sky models of "models\": "skj_*.?3d", then "cgskj_*.?3d", then "skaj.t3d" when it exists.
std::vector<std::string> SkyModelFiles();
// The texture of the n-th submodel, in reading order, of a text model of the root, as the model
// reader reads it; empty when the file is missing, binary or has fewer submodels.
std::string ModelTextureAt(const std::string& modelFile, int n);
// The mini file of a sky model: "textures\mini\" + the name up to its last "." + "bmp".
std::string SkyMiniFile(const std::string& model);
