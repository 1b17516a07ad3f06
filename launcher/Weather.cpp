/*
 * Turns the weathers of the "METEO.TXT" section into parsed snippets and back into one-line
 * values. ParseWeather is the lenient way and fills missing kinds with defaults; SafeWeatherValue
 * is the strict one, through which MergeDownloadedWeather passes each line before storing it. Both
 * rely on Parse, which takes the global CurrentScenery away while it works, as the freeing of a
 * snippet does. WeatherList keeps names and snippets in two vectors that share one index. The
 * remaining functions choose the starting row and flags and find sky models, their textures and
 * preview pictures.
 */
#include "launcher/Weather.h"

#include <filesystem>
#include <system_error>

#include "common/Files.h"
#include "launcher/Simsettings.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symstatements.h"
#include "stock/Symmodel.h"

namespace fs = std::filesystem;

namespace {

// Snippets are read and freed outside every scenery: their statements would otherwise be counted
// in (and indexed by) whichever scenery is chosen.
class NoScenery {
 public:
  // Guards may nest: an inner one saves null and puts null back, and the outermost restores the
  // scenery, also when an exception passes through.
  NoScenery() : saved_(CurrentScenery) { CurrentScenery = nullptr; }
  ~NoScenery() { CurrentScenery = saved_; }
  NoScenery(const NoScenery&) = delete;
  NoScenery& operator=(const NoScenery&) = delete;

 private:
  SymScenery* saved_;
};

const char kDefaultLight[] = "light 100 300 100 0.5 0.5 0.5 0.9 0.9 0.9 0.3 0.3 0.3 endlight\r\n";
const char kDefaultAtmo[] = "atmo 0.6 0.7 0.8 1000 2000 0.6 0.7 0.8 endatmo\r\n";
const char kDefaultSky[] = "sky skaj.t3d endsky\r\n";

// A statement that parsed whole: a damaged one is neither shown nor taken for the start.
bool Sound(const SymItem* c) { return c->IsActive() && c->ErrorCode() == 0; }

template <class T>
T* FindFirst(const SymBuffer& snippet, uint8_t type) {
  // The cast below relies on the caller pairing T with the matching type constant, as the three
  // Find functions do. The result belongs to the snippet and dies with it.
  for (SymItem* c = snippet.FirstChild(); c; c = c->Next())
    if (Sound(c) && c->TypeId() == type) return static_cast<T*>(c);
  return nullptr;
}

Snippet Parse(const std::string& text) {
  NoScenery quiet;
  Snippet s(new SymBuffer(nullptr, text));
  s->Load();
  return s;
}

std::string OneLine(std::string text) {
  std::string out;
  // A line end of CR LF becomes one blank, so "a\r\nb" turns into "a b".
  for (char c : text)
    if (c == '\n')
      out += ' ';
    else if (c != '\r')
      out += c;
  return out;
}

std::string Trim(const std::string& s) {
  // The comparison goes through unsigned char because CP1250 letters above 127 can be negative as
  // char and would be trimmed like blanks.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool PlainModelName(const std::string& name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
}

}  // namespace

void SnippetDeleter::operator()(SymBuffer* snippet) const {
  // A snippet may be dropped long after it was parsed, when a scenery is chosen again, so freeing
  // needs its own guard.
  NoScenery quiet;
  delete snippet;
}

SymSky* FindSky(const SymBuffer& s) { return FindFirst<SymSky>(s, symtype::Sky); }
SymAtmo* FindAtmo(const SymBuffer& s) { return FindFirst<SymAtmo>(s, symtype::Atmo); }
SymLight* FindLight(const SymBuffer& s) { return FindFirst<SymLight>(s, symtype::Light); }

Snippet ParseWeather(const std::string& value) {
  Snippet first = Parse(value + "\r\n");
  const bool light = FindLight(*first), atmo = FindAtmo(*first), sky = FindSky(*first);
  // A complete weather keeps its first parse, with whatever other statements it holds; the rebuilt
  // one below carries just these three kinds.
  if (light && atmo && sky) return first;
  // The sound statements as they were read, then the defaults of the missing kinds: a damaged
  // statement could swallow what followed it.
  std::string text;
  for (SymItem* c = first->FirstChild(); c; c = c->Next()) {
    const uint8_t t = c->TypeId();
    if (Sound(c) && (t == symtype::Sky || t == symtype::Atmo || t == symtype::Light))
      text += std::string(c->SourceSpan()) + "\r\n";
  }
  // A value with nothing but a good atmo becomes atmo, light, sky, in that order.
  if (!light) text += kDefaultLight;
  if (!atmo) text += kDefaultAtmo;
  if (!sky) text += kDefaultSky;
  first.reset();
  return Parse(text);
}

std::string WeatherValueText(const SymSky* sky, const SymAtmo* atmo, const SymLight* light) {
  std::string text;
  if (sky) text += sky->ToText();
  if (atmo) text += atmo->ToText();
  if (light) text += light->ToText();
  return OneLine(text);
}

WeatherChoice ParseSetMeteo(const std::string& text) {
  WeatherChoice c;
  // The digit's two low bits are the policy, so '3' gives 3 and '6' gives 2. Another first
  // character leaves the policy at its default but is still cut off the name: "2Mgla" is policy 2
  // and "Mgla".
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') c.policy = (text[0] - '0') & 3;
  c.name = text.size() > 1 ? text.substr(1) : std::string();
  return c;
}

void WeatherList::Load(const plat::IniFile& ini) {
  names = ini.ReadSection("METEO.TXT");
  snippets.clear();
  for (const std::string& name : names)
    snippets.push_back(ParseWeather(ini.ReadString("METEO.TXT", name, "")));
}

int WeatherList::Find(const std::string& name) const {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

int WeatherList::Add(const std::string& name, const std::string& value) {
  names.push_back(name);
  snippets.push_back(ParseWeather(value));
  return static_cast<int>(names.size()) - 1;
}

void WeatherList::Remove(int index) {
  if (index < 0 || index >= static_cast<int>(names.size())) return;
  // Both vectors lose the same position, or each later name would show its neighbour's weather.
  names.erase(names.begin() + index);
  snippets.erase(snippets.begin() + index);
}

std::string ProposeWeatherName(const std::string& name,
                               const std::function<bool(const std::string&)>& taken) {
  const std::string trimmed = Trim(name);
  if (!taken(trimmed)) return trimmed;
  std::string base = trimmed;
  long long n = 0;
  const size_t blank = trimmed.rfind(' ');
  if (blank != std::string::npos && blank + 1 < trimmed.size()) {
    const std::string digits = trimmed.substr(blank + 1);
    // Fewer than nine digits keep the number well within range. A longer run is treated as part of
    // the name and gets a new number behind it.
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 9) {
      n = std::stoll(digits);
      base = trimmed.substr(0, blank);
    }
  }
  std::string proposal;
  // Counting goes on from the number found: a taken "Mgla 2" tries "Mgla 3" next, and a taken
  // "Mgla" starts with "Mgla 1".
  do proposal = base + " " + std::to_string(++n);
  while (taken(proposal));
  return proposal;
}

std::string SafeWeatherValue(const std::string& value, std::string* skyModel) {
  Snippet s = Parse(value + "\r\n");
  std::string text;
  if (skyModel) skyModel->clear();
  for (SymItem* c = s->FirstChild(); c; c = c->Next()) {
    if (!Sound(c)) continue;
    const uint8_t t = c->TypeId();
    if (t == symtype::Sky) {
      const std::string model = static_cast<SymSky*>(c)->model;
      // A sky model given with a path drops the whole value, not just the sky, and the caller then
      // skips the line.
      if (!PlainModelName(model)) return {};
      if (skyModel) *skyModel = model;
    } else if (t != symtype::Atmo && t != symtype::Light) {
      continue;
    }
    std::string span(c->SourceSpan());
    text += (text.empty() ? "" : " ") + OneLine(span.empty() ? c->ToText() : span);
  }
  return Trim(text);
}

int MergeDownloadedWeather(plat::IniFile& ini, const std::string& file) {
  auto path = plat::Root().Resolve(file);
  std::string bytes;
  if (!path || !plat::ReadWholeFile(*path, bytes, nullptr, 4u << 20)) return 0;
  int merged = 0;
  for (const std::string& line : plat::IniFile::SplitLines(bytes)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string name = Trim(line.substr(0, eq));
    // A weather the user already has is never overwritten. Names starting with '[' or ';' are
    // passed over because an ini file would read them as a section or a comment.
    if (name.empty() || name[0] == '[' || name[0] == ';' || ini.ValueExists("METEO.TXT", name)) continue;
    std::string sky;
    const std::string value = SafeWeatherValue(line.substr(eq + 1), &sky);
    if (value.empty()) continue;
    if (!sky.empty()) {
      // "skaj.t3d" is also looked for as "skaj.e3d", so a weather is taken when either form of its
      // sky is present.
      const std::string e3d = sky.size() > 4 ? sky.substr(0, sky.size() - 4) + ".e3d" : sky;
      if (!plat::Root().Exists("models\\" + sky) && !plat::Root().Exists("models\\" + e3d)) continue;
    }
    if (ini.WriteString("METEO.TXT", name, value)) ++merged;
  }
  return merged;
}

bool WeatherDownloadDue(const std::string& file) {
  auto path = plat::Root().Resolve(file);
  std::error_code ec;
  // A refused path or a missing file counts as due.
  if (!path || !fs::is_regular_file(*path, ec)) return true;
  return GetFileDateTime(*path) < plat::Now() - 7;
}

int StartWeatherRow(int policy, int selected, int count, const std::function<int(int)>& random) {
  if (policy == 0) return -1;
  // Policy 3 draws a row. An empty list, no generator or a number out of range falls through to
  // the selected row, as the other policies do.
  if (policy == 3 && count > 0 && random) {
    const int r = random(count);
    if (r >= 0 && r < count) return r;
  }
  return selected >= 0 && selected < count ? selected : -1;
}

int StartWeatherFlags(int policy, bool timeOn, bool skyOn) {
  // The time and sky bits are set when the option is off: policy 3 with time on and sky off gives
  // 1 + 0 + 8 = 9.
  return ((policy & 1) ? 1 : 0) | (timeOn ? 0 : 2) | (skyOn ? 0 : 8);
}

std::vector<std::string> SkyModelFiles() {
  std::vector<std::string> out;
  auto folder = plat::Root().Resolve("models");
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return out;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(*folder, ec)) {
    std::error_code fec;
    if (entry.is_regular_file(fec)) names.push_back(entry.path().filename().string());
  }
  // One pass per mask sets the order: "skj_" models, then "cgskj_", then "skaj.t3d" at the end.
  for (const char* mask : {"skj_*.?3d", "cgskj_*.?3d"})
    for (const std::string& n : names)
      if (MatchesMask(n, mask)) out.push_back(n);
  for (const std::string& n : names)
    if (plat::EqualNoCase1250(n, "skaj.t3d")) out.push_back(n);
  return out;
}

std::string ModelTextureAt(const std::string& modelFile, int n) {
  auto path = plat::Root().Resolve(modelFile);
  std::string bytes;
  if (n < 0 || !path || !plat::ReadWholeFile(*path, bytes, nullptr, 64u << 20)) return {};
  // A text model holds no zero bytes; a binary one (E3D) is no text the reader knows.
  if (bytes.find('\0') != std::string::npos) return {};
  // The model is read by the model reader, outside every scenery, and freed at once.
  NoScenery outside;
  // Declared after the guard and so destroyed before it, which means the model is freed while no
  // scenery is chosen.
  SymModel model(nullptr, plat::PathTo1250(*path), true);
  model.SetText(bytes);
  model.StartReading();
  SymPos pos = model.TextBegin();
  model.Parse(&model, pos, false);
  const SymMesh* mesh = ::ModelTextureAt(&model, n);
  return mesh ? mesh->texture : std::string();
}

std::string SkyMiniFile(const std::string& model) {
  const size_t dot = model.rfind('.');
  // "skaj.t3d" gives "textures\mini\skaj.bmp"; a name without a dot gets one first.
  return "textures\\mini\\" + (dot == std::string::npos ? model + "." : model.substr(0, dot + 1)) + "bmp";
}
