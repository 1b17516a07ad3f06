/*
 * Builds an index of vehicles, their types and skins from the folders under "dynamic\" and answers
 * queries from it. A scan lists a folder, reads its textures.txt, adds lines for models it finds,
 * and turns the lines into sections of an IndexImage; WriteIndex then writes that image and
 * reopens index_, which the queries read. Between BeginFolderScans and EndFolderScans the scans
 * share the image in batch_, so queries on index_ see the new lines only after the end. Write
 * failures and unreadable description lists are gathered in errors_ and do not stop a scan.
 */
#include "stock/Dynamics.h"

#include <algorithm>
#include <random>

#include "common/Files.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symstatements.h"
#include "stock/Defaultlists.h"
#include "stock/Stocktext.h"
#include "stock/Symdynam.h"

namespace fs = std::filesystem;

namespace {

using plat::UpperCase1250;

// Description lists and model definitions are small; a larger file is damaged and is not read
// whole into memory.
constexpr uint64_t kMaxListBytes = 64u << 20;
constexpr uint64_t kMaxModelBytes = 16u << 20;

using stocktext::SplitLines;
using stocktext::Trim;

// The name part of a "name=value" line ("" for a line without '='), and its value.
std::string_view NameOf(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}
std::string_view ValueOf(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

// The first match wins. A line without '=' has an empty name, so a search for an empty name would
// find it.
int IndexOfName(const TextLines& lines, std::string_view name) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (plat::EqualNoCase1250(NameOf(lines[i]), name)) return static_cast<int>(i);
  return -1;
}

std::string JoinLines(const TextLines& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

// Whether a [MODELS] value ("<letter>,<type>,<type>...") offers the type as a whole item.
bool HasTypeItem(std::string_view value, std::string_view type) {
  // Starting at the first comma skips the letter. In "e,AB1,AB12" the type "AB1" is found as an
  // item, while "AB" is not; case counts.
  size_t i = value.find(',');
  while (i != std::string_view::npos) {
    const size_t j = value.find(',', i + 1);
    const std::string_view item =
        value.substr(i + 1, j == std::string_view::npos ? std::string_view::npos : j - i - 1);
    if (item == type) return true;
    i = j;
  }
  return false;
}

// The text before the last '\' and after it.
std::string_view FolderPart(std::string_view key) {
  const size_t s = key.rfind('\\');
  return s == std::string_view::npos ? std::string_view() : key.substr(0, s);
}
// A key without '\' is all last part and has an empty folder part: "G\F\X" splits into "G\F" and
// "X", "X" into "" and "X".
std::string_view LastPart(std::string_view key) {
  const size_t s = key.rfind('\\');
  return s == std::string_view::npos ? key : key.substr(s + 1);
}

// A name is plain when it cannot leave its folder: no separator, no drive, no "." or "..".
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos;
}

}  // namespace

// An INI text in memory: the index is built here and written in one replace, since a replace
// per key would make a scan quadratic. Reads follow the rules of the settings files (names
// without case, the first of equal names wins, values trimmed of blanks); lines of an existing
// file that are not touched are written back as they were.
class DynamicInfo::IndexImage {
 public:
  // Blank lines are held in the trailer until a further line of the same section follows. Those
  // still there at its end close the section, and Set can add new keys before them.
  void Parse(std::string_view text) {
    Section* current = &preamble_;
    for (std::string& raw : SplitLines(text)) {
      const std::string_view t = Trim(raw);
      if (t.empty()) {
        current->trailer.push_back(std::move(raw));
        continue;
      }
      if (t.front() == '[') {
        // A header without ']' takes the rest of the line as its name.
        const size_t close = t.find(']');
        const std::string name(
            t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        sections_.push_back(Section{name, raw, {}, {}, {}});
        // With two sections of one name the first is the one Get and Set use; the later one is
        // kept and written back as it was.
        byName_.try_emplace(name, sections_.size() - 1);
        // push_back may move the sections in memory, so the pointer is taken anew.
        current = &sections_.back();
        continue;
      }
      // Blank lines inside a section stay where they were.
      for (std::string& blank : current->trailer)
        current->lines.push_back(Line{{}, {}, std::move(blank), false});
      current->trailer.clear();
      Line line;
      const size_t eq = raw.find('=');
      // Comments and lines without '=' stay non-key lines: they are kept as raw text and cannot be
      // found by Get.
      if (eq != std::string::npos && t.front() != ';') {
        line.key = std::string(Trim(std::string_view(raw).substr(0, eq)));
        line.value = std::string(Trim(std::string_view(raw).substr(eq + 1)));
        line.isKey = !line.key.empty();
      }
      line.raw = std::move(raw);
      // The size before the push is the index this line is about to get; try_emplace leaves the
      // first of equal keys in place.
      if (line.isKey) current->keys.try_emplace(line.key, current->lines.size());
      current->lines.push_back(std::move(line));
    }
  }

  // The value of a key ("" when absent).
  std::string Get(std::string_view section, std::string_view key) const {
    const auto s = byName_.find(section);
    if (s == byName_.end()) return {};
    const Section& sec = sections_[s->second];
    const auto k = sec.keys.find(key);
    return k == sec.keys.end() ? std::string() : sec.lines[k->second].value;
  }

  // Writes a trimmed value into the image. An equal value leaves changed_ alone, which lets
  // ScanFolder and EndFolderScans skip the write when a scan found nothing new.
  void Set(std::string_view section, std::string_view key, std::string_view value) {
    auto s = byName_.find(section);
    if (s == byName_.end()) {
      Section& last = sections_.empty() ? preamble_ : sections_.back();
      // No blank line is added when the previous section already ends in one or when the text is
      // still empty.
      if (last.trailer.empty() && (!sections_.empty() || !last.lines.empty()))
        last.trailer.emplace_back();  // a blank line between sections
      sections_.push_back(Section{std::string(section), "[" + std::string(section) + "]", {}, {}, {}});
      s = byName_.try_emplace(std::string(section), sections_.size() - 1).first;
    }
    Section& sec = sections_[s->second];
    const std::string v(Trim(value));
    if (auto k = sec.keys.find(key); k != sec.keys.end()) {
      Line& line = sec.lines[k->second];
      if (line.value == v) return;
      line.value = v;
      // An empty raw text makes Text() build the line from key and value, so the spacing around
      // '=' of the old line is lost.
      line.raw.clear();
      changed_ = true;
      return;
    }
    // After the section's last line, before the blank lines that close it.
    sec.keys.try_emplace(std::string(key), sec.lines.size());
    sec.lines.push_back(Line{std::string(key), v, {}, true});
    changed_ = true;
  }

  bool Changed() const { return changed_; }

  // Writes in the order of reading: the lines before the first header, then each section with its
  // lines and its closing blanks. Every line ends in CRLF, also when the file read had other line
  // ends.
  std::string Text() const {
    std::string out;
    auto write = [&out](const Section& sec) {
      for (const Line& l : sec.lines) {
        if (l.isKey && l.raw.empty()) {
          out += l.key;
          out += '=';
          out += l.value;
        } else {
          out += l.raw;
        }
        out += "\r\n";
      }
      for (const std::string& blank : sec.trailer) {
        out += blank;
        out += "\r\n";
      }
    };
    write(preamble_);
    for (const Section& sec : sections_) {
      out += sec.header;
      out += "\r\n";
      write(sec);
    }
    return out;
  }

 private:
  struct Line {
    std::string key, value;
    std::string raw;  // the line as read; empty once the value changed (or for a new key)
    bool isKey = false;
  };
  // The maps here and in byName_ hold indexes and not pointers, because the vectors grow. The
  // indexes stay valid since lines and sections are only appended, never removed or reordered.
  struct Section {
    std::string name, header;
    std::vector<Line> lines;
    std::unordered_map<std::string, size_t, plat::NoCaseHash1250, plat::NoCaseEqual1250> keys;
    std::vector<std::string> trailer;  // blank lines after the last line
  };
  Section preamble_;
  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t, plat::NoCaseHash1250, plat::NoCaseEqual1250> byName_;
  bool changed_ = false;
};

// One folder of "dynamic\" listed once. Plain names are answered from the listing (without
// case); any other name goes through the root resolver, so it is missing when it leaves the root.
class DynamicInfo::FolderView {
 public:
  struct Entry {
    std::string name;  // Windows-1250
    fs::path disk;
    bool isFolder = false;
  };

  // The listing is a snapshot: a file made after this is not seen by Has or PathOf for plain
  // names.
  FolderView(fs::path disk, std::string rootName) : disk_(std::move(disk)), rootName_(std::move(rootName)) {
    std::error_code ec;
    // An error while listing ends the loop quietly; the entries read so far are kept.
    for (fs::directory_iterator d(disk_, ec), end; !ec && d != end; d.increment(ec)) {
      std::error_code e2;
      // When the kind of an entry cannot be told, it counts as a file.
      const bool folder = d->is_directory(e2);
      entries_.push_back(Entry{plat::PathTo1250(d->path().filename()), d->path(), folder});
    }
    // The order of a directory listing differs between systems; sorting makes scans repeatable.
    // Names that differ only in case are ordered by bytes, and the first of them is the one found
    // by name.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      const int c = plat::CompareNoCase1250(a.name, b.name);
      return c != 0 ? c < 0 : a.name < b.name;
    });
    // Filled after the sort, since it stores positions in the sorted list.
    for (size_t i = 0; i < entries_.size(); ++i) byName_.try_emplace(entries_[i].name, i);
  }

  const std::vector<Entry>& Entries() const { return entries_; }
  const fs::path& Disk() const { return disk_; }

  bool Has(std::string_view name) const {
    if (IsPlainName(name)) return byName_.count(name) > 0;
    return !name.empty() && plat::Root().Exists(rootName_ + "\\" + std::string(name));
  }
  // The file on disk for a name of the folder; nullopt when it is missing.
  std::optional<fs::path> PathOf(std::string_view name) const {
    if (IsPlainName(name)) {
      const auto it = byName_.find(name);
      if (it == byName_.end()) return std::nullopt;
      return entries_[it->second].disk;
    }
    // A name with a path in it is first checked against the root, then resolved there.
    if (!Has(name)) return std::nullopt;
    return plat::Root().Resolve(rootName_ + "\\" + std::string(name));
  }

 private:
  fs::path disk_;
  std::string rootName_;  // "dynamic\<folder key>"
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t, plat::NoCaseHash1250, plat::NoCaseEqual1250> byName_;
};

// Takes the models and folder counts from the index already on disk, so the library can answer
// before any scan. A MODELS line without '=' counts with its whole text as the name.
DynamicInfo::DynamicInfo() {
  if (auto p = plat::Root().Resolve("dynamic\\textures.ini")) ForceDirs(*p, false);
  OpenIndex();
  for (const std::string& line : index_->ReadSectionValues("MODELS")) {
    AddModel(line);
    const std::string_view name = line.find('=') == std::string::npos ? std::string_view(line) : NameOf(line);
    ++folderCounts_[std::string(FolderPart(name))];
  }
}

// Defined here, where IndexImage is a complete type, as the unique_ptr member needs it for
// deletion.
DynamicInfo::~DynamicInfo() = default;

// A new IniFile object replaces the old one, so that queries after a write do not answer from the
// former index.
void DynamicInfo::OpenIndex() {
  index_ = std::make_unique<plat::IniFile>(
      plat::Root().Resolve("dynamic\\textures.ini").value_or(fs::path("dynamic") / "textures.ini"));
}

void DynamicInfo::AddModel(std::string line) {
  const std::string_view name = line.find('=') == std::string::npos ? std::string_view(line) : NameOf(line);
  // `name` is a view into `line`: it is copied into the set before the line is moved away. A
  // repeated name is dropped.
  if (modelNames_.insert(std::string(name)).second) models_.push_back(std::move(line));
}

// A null pointer removes the list concerned. Of the changes, the first line in sorted order wins
// for a name: "AB=X" and "AB=Y" give "X" whichever came first.
void DynamicInfo::SetDefaultLists(const TextLines* models, const TextLines* types, const TextLines* changes) {
  defaultModels_ = models ? std::optional<TextLines>(*models) : std::nullopt;
  defaultTypes_ = types ? std::optional<TextLines>(*types) : std::nullopt;
  defaultChanges_ = changes ? std::optional<TextLines>(*changes) : std::nullopt;
  changes_.clear();
  if (changes) {
    TextLines sorted = *changes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return plat::CompareNoCase1250(a, b) < 0;
    });
    for (const std::string& line : sorted)
      if (line.find('=') != std::string::npos) changes_.try_emplace(std::string(NameOf(line)), ValueOf(line));
  }
}

void DynamicInfo::ReloadModels(TextLines& list) const { list = index_->ReadSectionValues("MODELS"); }

void DynamicInfo::FolderCounts(TextLines& list) const {
  list.clear();
  for (const auto& [folder, count] : folderCounts_) list.push_back(folder + "=" + std::to_string(count));
}

int DynamicInfo::CabKind(std::string_view modelKey) const {
  const long long v = index_->ReadInteger("CAB", modelKey, 0);
  // A stored number that does not fit an int reads as 0, the same as a missing one.
  return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int>(v);
}

// Looks for the longest known beginning of the name, down to four characters: "303e_dumb" loses
// its ending, then "303E_" and "303E" are tried. When nothing matches, the name comes back as it
// was given.
std::string DynamicInfo::VehicleTypeOf(std::string_view name) const {
  std::string u = UpperCase1250(name);
  if (u.size() > 4 && (u.compare(u.size() - 4, 4, "DUMB") == 0 || u.compare(u.size() - 4, 4, "WRAK") == 0))
    u.resize(u.size() - 4);
  for (;;) {
    if (auto it = changes_.find(u); it != changes_.end()) return it->second;
    if (u.size() <= 4) break;
    u.pop_back();
  }
  return std::string(name);
}

// Finds the type under which a skin is listed for its model. The model's types come from MODELS,
// and each type has its own section with "folder\skin" keys. A model missing from MODELS gives its
// own name; a skin found under no type gives "".
std::string DynamicInfo::VehicleEntry(const VehicleRef* vehicle) const {
  if (!vehicle) return {};
  const std::string model = NormalizedModelName(vehicle->model, "");
  std::string skinKey =
      vehicle->folder + "\\" + (vehicle->skin.empty() ? std::string("NONE") : vehicle->skin);
  const std::string r = index_->ReadString("MODELS", vehicle->folder + "\\" + model, "");
  if (r.empty()) return model;
  // A skin called NONE with an extension stands for no skin.
  if (skinKey.size() >= 9) {
    // The last nine characters of "\NONE.BMP" are exactly that text, with the dot at position 5;
    // cutting four leaves "\NONE".
    const std::string_view tail = std::string_view(skinKey).substr(skinKey.size() - 9);
    if (tail[5] == '.' && plat::StartsWithNoCase1250(tail, "\\NONE")) skinKey.resize(skinKey.size() - 4);
  }
  // The value starts with a letter and a comma: "e,T1,T2" leaves "T1,T2".
  const std::string types = r.size() > 2 ? r.substr(2) : std::string();
  size_t i = 0;
  while (i <= types.size()) {
    size_t j = types.find(',', i);
    if (j == std::string::npos) j = types.size();
    const std::string t(Trim(std::string_view(types).substr(i, j - i)));
    i = j + 1;
    // The first type whose section knows the skin decides; the types after it are not looked at.
    if (t.empty() || !index_->ValueExists(t, skinKey)) continue;
    std::string v = index_->ReadString(t, skinKey, "");
    v = std::string(Trim(std::string_view(v).substr(0, v.find("//"))));
    if (const size_t comma = v.find(','); comma != std::string::npos)
      v = UpperCase1250(std::string_view(v).substr(0, comma + 1)) + v.substr(comma + 1);
    // With '=' added the last pair ends like the others, so one search serves all pairs and the
    // search for the closing '=' below succeeds.
    v += '=';
    if (v.find(model + "," + t + "=") != std::string::npos) return t;
    if (const size_t at = v.find(model + "," + t + ","); at != std::string::npos) {
      const size_t from = at + model.size() + 1;
      // Returns the type with what follows it in the pair: for model "M" and type "T1", the value
      // "M,T1,x=" gives "T1,x".
      return v.substr(from, v.find('=', from) - from);
    }
    // The skin is listed under this type, but not for this model; the type still stands.
    return t;
  }
  // A vehicle without a skin that no section lists gets all its model's types; VehicleEntryName
  // then keeps the first.
  if (plat::EndsWithNoCase1250(skinKey, "\\NONE")) return types;
  return {};
}

std::string DynamicInfo::VehicleEntryName(const VehicleRef* vehicle) const {
  std::string entry = VehicleEntry(vehicle);
  if (const size_t comma = entry.find(','); comma != std::string::npos) entry.resize(comma);
  return entry;
}

// Gives a number from 0 to n - 1, and 0 for n = 0. The remainder keeps a supplied random_ within
// the range whatever it returns.
uint32_t DynamicInfo::Draw(uint32_t n) {
  if (n == 0) return 0;
  if (random_) return random_(n) % n;
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(generator);
}

// Picks a skin file name for a vehicle. When the previous car is of the same folder and has a
// skin, the joining rule of this model is tried first; otherwise the skin is drawn from those
// listed for this folder, model and type. Returns "" when the vehicle has no type or no skin fits.
std::string DynamicInfo::MatchVehicle(const VehicleRef& vehicle, const VehicleRef* previous) {
  const std::string f = UpperCase1250(vehicle.folder);
  const std::string m = UpperCase1250(NormalizedModelName(vehicle.model, ""));
  std::string p;
  if (previous && UpperCase1250(previous->folder) == f)
    p = UpperCase1250(NormalizedModelName(previous->model, ""));

  const std::string t = VehicleEntryName(&vehicle);
  if (t.empty()) return {};
  const TextLines candidates = index_->ReadSectionValues(t);
  if (candidates.empty()) return {};
  const std::string models = index_->ReadString("MODELS", f + "\\" + m, "");
  // The first letter of the MODELS value decides whether skins should not repeat; a model without
  // a value has no such limit.
  const bool unique = !models.empty() && std::string_view("aepstz").find(models[0]) != std::string_view::npos;

  // A unit's next car follows the skin of the car before it by the model's joining rule. Without
  // a skin before it there is nothing to follow, and the skin is drawn as for any other car.
  if (!p.empty() && !previous->skin.empty()) {
    // The '=' on both sides let "=P," match a whole model name, also in the first entry, and give
    // the last rule an end. In "=P,A-B=Q,C-D=" the rule for P is "A-B".
    const std::string joins = "=" + index_->ReadString("JOINS", "**" + m, "") + "=";
    if (const size_t at = joins.find("=" + p + ","); at != std::string::npos) {
      const size_t from = at + p.size() + 2;
      const std::string rule = joins.substr(from, joins.find('=', from) - from);
      std::string s = previous->skin;
      // The four characters at the end are split off as the extension below, so a skin named
      // without one gets it first.
      if (s.find('.') == std::string::npos) s += ".BMP";
      const std::string ext = s.size() >= 4 ? s.substr(s.size() - 4) : s;
      const std::string stem = s.substr(0, s.size() - ext.size());
      size_t i = 0;
      while (i <= rule.size()) {
        size_t j = rule.find(',', i);
        if (j == std::string::npos) j = rule.size();
        const std::string_view item = std::string_view(rule).substr(i, j - i);
        i = j + 1;
        const size_t dash = item.find('-');
        // An item reads "old-new", with endings of the skin's name; one without '-' is passed
        // over.
        if (dash == std::string_view::npos) continue;
        const std::string_view a = item.substr(0, dash), x = item.substr(dash + 1);
        if (!a.empty() && !(stem.size() >= a.size() &&
                            plat::EqualNoCase1250(std::string_view(stem).substr(stem.size() - a.size()), a)))
          continue;
        // With item "A-B" the previous skin "car-a.bmp" gives "car-B.bmp". An empty left side
        // matches any name and just appends the right side.
        const std::string result = stem.substr(0, stem.size() - a.size()) + std::string(x) + ext;
        // A result counts only when its file exists; otherwise the next item is tried.
        if (plat::Root().Exists("dynamic\\" + f + "\\" + result)) return result;
      }
      // With a rule for this pair of models but no file that fits, the car takes the skin of the
      // one before it.
      return s;
    }
  }

  // The section of a type holds skins from several folders and models, so the pair and the folder
  // are both checked.
  const std::string wanted = m + "," + t;
  TextLines keys;
  for (const std::string& line : candidates) {
    const std::string_view key = NameOf(line);
    if (ValueOf(line).find(wanted) != std::string_view::npos && plat::EqualNoCase1250(FolderPart(key), f))
      keys.emplace_back(key);
  }
  if (keys.empty()) return {};
  const uint32_t n = static_cast<uint32_t>(keys.size());
  const std::string* chosen = nullptr;
  // Up to twice as many draws as skins, 6 for 3 skins, look for an unused one. After that the last
  // draw stands even if used, so the loop ends when all skins are taken.
  for (uint32_t draw = 0; draw < 2 * n; ++draw) {
    chosen = &keys[Draw(n)];
    if (!unique || !used_.count(*chosen)) break;
  }
  if (unique) used_.insert(*chosen);
  // The keys hold "folder\skin"; callers get the skin alone.
  return std::string(LastPart(*chosen));
}

// A vehicle without a skin file gets an empty skin, which VehicleEntry looks up as NONE.
VehicleRef VehicleRefOf(const SymDynamic& vehicle) {
  return VehicleRef{vehicle.folder, vehicle.model,
                    vehicle.skinFile ? vehicle.skinFile->ShortName() : std::string()};
}

std::string DynamicInfo::MatchVehicle(const SymDynamic* vehicle, const SymDynamic* previous) {
  if (!vehicle) return {};
  // Kept in a local because the call below takes a pointer to it; a null `previous` must stay null
  // there.
  const VehicleRef before = previous ? VehicleRefOf(*previous) : VehicleRef{};
  return MatchVehicle(VehicleRefOf(*vehicle), previous ? &before : nullptr);
}

std::string DynamicInfo::VehicleEntry(const SymDynamic* vehicle) const {
  if (!vehicle) return {};
  const VehicleRef v = VehicleRefOf(*vehicle);
  return VehicleEntry(&v);
}

std::string DynamicInfo::VehicleEntryName(const SymDynamic* vehicle) const {
  if (!vehicle) return {};
  const VehicleRef v = VehicleRefOf(*vehicle);
  return VehicleEntryName(&v);
}

// Scans the whole tree, two levels deep as group and folder, and replaces the index. The image
// starts empty, so folders that are gone drop out of it, while ScanFolder adds to what the file
// holds. True when no error was recorded.
bool DynamicInfo::Rescan() {
  errors_.clear();
  const std::optional<fs::path> dynamic = plat::Root().Resolve("dynamic");
  std::error_code ec;
  if (!dynamic || !fs::is_directory(*dynamic, ec)) {
    // No vehicles: no index. The library stays usable and answers nothing.
    if (auto old = plat::Root().Resolve("dynamic\\textures.ini"); old && fs::is_regular_file(*old, ec))
      plat::RemoveInsideRoot(*old, ec);
    OpenIndex();
    return true;
  }
  IndexImage image;
  std::string tabor;
  models_.clear();
  // Must be emptied before the scan: ScanVehicle skips the cab search for models it finds in this
  // set.
  modelNames_.clear();
  folderCounts_.clear();
  const FolderView groups(*dynamic, "dynamic");
  for (const FolderView::Entry& group : groups.Entries()) {
    // Plain files and names starting with a dot are passed over, here and one level below.
    if (group.name.empty() || group.name[0] == '.' || !group.isFolder) continue;
    const FolderView folders(group.disk, "dynamic\\" + group.name);
    for (const FolderView::Entry& folder : folders.Entries()) {
      if (folder.name.empty() || folder.name[0] == '.' || !folder.isFolder) continue;
      const std::string key = group.name + "\\" + folder.name;
      FolderView view(folder.disk, "dynamic\\" + UpperCase1250(key));
      if (view.Has("textures.txt")) tabor += "dynamic\\" + key + "\\textures.txt\r\n";
      // The list itself is not used afterwards; the scan is run for the image and for the folder's
      // own saved file.
      TextLines list;
      ScanFolderInto(image, list, key, false, &view);
    }
  }
  scanned_ = true;
  std::string error;
  const fs::path taborFile = plat::Root().Resolve("dynamic\\tabor.txt").value_or(*dynamic / "tabor.txt");
  if (!plat::WriteFileAtomic(taborFile, tabor, &error)) errors_.push_back("dynamic\\tabor.txt: " + error);
  // Written once after all folders, and also when tabor.txt could not be written.
  WriteIndex(image);
  return errors_.empty();
}

// Loads the index into one shared image, so that a series of ScanFolder calls costs a single write
// at the end. A missing file starts an empty image. An unreadable one gives false and leaves no
// batch, and ScanFolder then handles the file by itself.
bool DynamicInfo::BeginFolderScans() {
  batch_ = std::make_unique<IndexImage>();
  if (auto file = plat::Root().Resolve("dynamic\\textures.ini")) {
    std::error_code ec;
    std::string text;
    if (fs::exists(*file, ec)) {
      if (!plat::ReadWholeFile(*file, text, nullptr, kMaxListBytes)) {
        batch_.reset();
        return false;
      }
      batch_->Parse(text);
    }
  }
  return true;
}

bool DynamicInfo::EndFolderScans() {
  if (!batch_) return false;
  // Moved out first, so the batch is over even when the write fails.
  const std::unique_ptr<IndexImage> image = std::move(batch_);
  // An unchanged image needs no write and counts as success.
  return !image->Changed() || WriteIndex(*image);
}

// Scans one folder and leaves its description lines in `list`. With a batch open the results go
// into the shared image and the index file is not touched; otherwise the file is read, extended
// and written back when something changed.
bool DynamicInfo::ScanFolder(TextLines& list, std::string_view folderKey, bool refresh) {
  errors_.clear();
  if (batch_) {
    ScanFolderInto(*batch_, list, folderKey, refresh);
    return errors_.empty();
  }
  IndexImage image;
  if (auto file = plat::Root().Resolve("dynamic\\textures.ini")) {
    std::error_code ec;
    if (fs::exists(*file, ec)) {
      std::string text, error;
      if (!plat::ReadWholeFile(*file, text, &error, kMaxListBytes)) {
        // An index that cannot be read is not replaced by the little one folder adds.
        errors_.push_back("dynamic\\textures.ini: " + error);
        // The scan still runs, for the caller's list and the counts in memory; its index lines go
        // into an image that is thrown away.
        IndexImage scratch;
        ScanFolderInto(scratch, list, folderKey, refresh);
        return false;
      }
      image.Parse(text);
    }
  }
  ScanFolderInto(image, list, folderKey, refresh);
  if (image.Changed()) WriteIndex(image);
  return errors_.empty();
}

bool DynamicInfo::WriteIndex(const IndexImage& image) {
  std::string error;
  const fs::path file =
      plat::Root().Resolve("dynamic\\textures.ini").value_or(fs::path("dynamic") / "textures.ini");
  const bool ok = plat::WriteFileAtomic(file, image.Text(), &error);
  if (!ok) errors_.push_back("dynamic\\textures.ini: " + error);
  // Done after a failed write as well: index_ then answers from whatever file is on disk.
  OpenIndex();
  return ok;
}

// Goes through one folder: each vehicle adds its missing lines to the list, then the whole list is
// indexed and, if changed, saved. Rescan passes the listing it has already made; without one the
// folder is listed here.
void DynamicInfo::ScanFolderInto(IndexImage& image, TextLines& list, std::string_view folderKey, bool refresh,
                                 FolderView* listed) {
  const std::string f = UpperCase1250(folderKey);
  // ScanVehicle counts the vehicles up from the present number: a folder of 5 scanned again
  // without this would count 10.
  if (refresh) folderCounts_.erase(f);
  list.clear();
  const std::string rootName = "dynamic\\" + f;
  std::optional<FolderView> own;
  if (!listed) {
    std::error_code ec;
    const std::optional<fs::path> disk = plat::Root().Resolve(rootName);
    // A missing folder leaves the list empty and the image as it was.
    if (!disk || !fs::is_directory(*disk, ec)) return;
    own.emplace(*disk, rootName);
    listed = &*own;
  }
  FolderView& view = *listed;
  const std::string ext = "." + DefaultPhysicsExt;
  bool changed = false, keep = false, first = true;
  for (const FolderView::Entry& e : view.Entries()) {
    // The name must be longer than the extension, so that something is left as the vehicle's name.
    if (e.isFolder || e.name.size() <= ext.size() || !plat::EndsWithNoCase1250(e.name, ext)) continue;
    const std::string name = UpperCase1250(std::string_view(e.name).substr(0, e.name.size() - ext.size()));
    // The folder's description list is read with its first vehicle. (Read whatever the folder's
    // count says: a list built without it would be saved over the user's own.)
    if (first && view.Has(name + ".mmd")) {
      first = false;
      if (auto file = view.PathOf("textures.txt")) {
        std::string text, error;
        if (plat::ReadWholeFile(*file, text, &error, kMaxListBytes)) {
          list = SplitLines(text);
          const size_t before = list.size();
          // Dropping empty lines counts as a change, so the file is saved without them.
          list.erase(std::remove(list.begin(), list.end(), std::string()), list.end());
          changed = list.size() != before;
        } else {
          // Never written over: the user's list is worth more than what the scan would add.
          errors_.push_back(rootName + "\\textures.txt: " + error);
          keep = true;
        }
      }
    }
    ScanVehicle(name, f, list, view, changed);
  }
  // Comes after the loop because the "@" lines that ScanVehicle adds are indexed here too.
  if (!list.empty() && IndexTextureList(list, f, image, view)) changed = true;
  if (changed && !keep) SaveList(list, view, f);
}

// Counts a vehicle that has a ".mmd" file and makes sure the list has a "*" line for its model
// and, when cab models exist on disk, an "@" line with the cab kind.
void DynamicInfo::ScanVehicle(const std::string& name, const std::string& folder, TextLines& list,
                              FolderView& view, bool& changed) {
  if (!view.Has(name + ".mmd")) return;
  ++folderCounts_[folder];
  const std::string model = StripVehicleSuffix(name);
  if (IndexOfName(list, "*" + model) < 0) {
    // The "?" is a placeholder for a joining rule; IndexTextureList passes it over.
    list.push_back("*" + model + "=?");
    changed = true;
  }
  const std::string modelKey = folder + "\\" + model;
  // A model already known, from the index or from an earlier vehicle of the folder, keeps the cab
  // line it has.
  if (modelNames_.count(modelKey)) return;
  AddModel(modelKey);
  std::string text;
  // A failed read is not reported: the text stays as it is and the cab search goes on with it.
  if (auto file = view.PathOf(name + ".mmd")) plat::ReadWholeFile(*file, text, nullptr, kMaxModelBytes);
  int cabs = 0;
  bool interior = false;
  for (const std::string& cab : CabModels(text)) {
    std::string found;
    if (view.Has(cab)) {
      found = cab;
    } else if (cab.size() >= 3) {
      std::string e3d = cab;
      e3d[e3d.size() - 3] = 'e';  // "x.t3d" -> "x.e3d"
      if (view.Has(e3d)) found = e3d;
    }
    if (found.empty()) continue;
    ++cabs;
    // One cab file with "interior" in its name is enough for kind 2; the search minds case.
    interior = interior || found.find("interior") != std::string::npos;
  }
  // With no cab found, an "@" line already in the list stays unchanged.
  if (cabs == 0) return;
  const std::string kind = interior ? "2" : "1";
  const int at = IndexOfName(list, "@" + model);
  if (at < 0) {
    list.push_back("@" + model + "=" + kind);
    changed = true;
  } else if (ValueOf(list[at]) != kind) {
    list[at] = std::string(NameOf(list[at])) + "=" + kind;
    changed = true;
  }
}

// Turns description lines into index entries by their first character: '!' sets the type line for
// the skins after it, '*' is a joining rule, '@' a cab kind, and other lines are
// "skin=model,type=model,type". The order of lines therefore matters. Returns true when a skin's
// name was corrected in the list, which tells the caller to save it.
bool DynamicInfo::IndexTextureList(TextLines& list, const std::string& folder, IndexImage& image,
                                   FolderView& view) {
  bool changed = false;
  std::string typeLine, typeSection, letter;
  for (std::string& line : list) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string name = UpperCase1250(std::string_view(line).substr(0, eq));
    const std::string value = line.substr(eq + 1);
    if (name[0] == '!') {
      typeLine = value;
      letter = value.substr(0, 1);
      typeSection.clear();
      // A letter from 'a' upwards gets one star, a character below it two: "e" gives the section
      // "e*", "E" gives "E**".
      if (!letter.empty()) typeSection = letter + (static_cast<unsigned char>(letter[0]) < 'a' ? "**" : "*");
      continue;
    }
    if (name[0] == '*') {
      if (!value.empty() && value[0] != '?') image.Set("JOINS", name, UpperCase1250(value));
      continue;
    }
    if (name[0] == '@') {
      image.Set("CAB", folder + "\\" + name.substr(1), value);
      continue;
    }
    // Skins named NONE stand for no texture, so they are indexed without a file.
    const bool none = std::string_view(name).starts_with("NONE");
    bool exists = view.Has(name);
    if (!none && value != "-" && !exists) {
      // A texture named without its extension, or with another one: the first that exists.
      std::string base = name.substr(0, name.rfind('.'));
      for (const char* ext : {".MAT", ".TGA", ".DDS", ".BMP", ".TEX"})
        if (view.Has(base + ext)) {
          name = base + ext;
          exists = true;
          break;
        }
      // A skin with no file is left out of the index, but its line stays in the list.
      if (!exists) continue;
      line = name + "=" + value;
      changed = true;
    }
    if (!exists && !none) continue;
    // Walks the pairs between '=' signs: "M1,T1,x=M2,T2" gives model M1 with type T1, then M2 with
    // T2. A '=' at the very end leaves an empty pair, which has no comma and adds nothing.
    for (size_t p = 0;;) {
      const size_t pairEnd = std::min(value.find('=', p), value.size());
      const std::string_view pair = std::string_view(value).substr(p, pairEnd - p);
      const size_t comma = pair.find(',');
      if (comma != std::string_view::npos) {
        const std::string model = UpperCase1250(pair.substr(0, comma));
        const std::string_view rest = pair.substr(comma + 1);
        // The type ends at the first of these characters, so further fields and a "//" remark do
        // not get into its name.
        const std::string type(Trim(rest.substr(0, rest.find_first_of("*,=/"))));
        if (!model.empty() && !type.empty() && model[0] != '-') {
          const std::string modelKey = folder + "\\" + model;
          std::string section = typeSection;
          if (letter == "*") {
            // With '*' the section follows from the type: "AB1" goes under "A**". The whole type
            // line is stored for the model and replaces a list gathered earlier.
            section = type.substr(0, 1) + "**";
            image.Set("MODELS", modelKey, typeLine);
          } else {
            // The model's types gather over the lines: first "e,T1", then "e,T1,T2". The letter of
            // the first entry stays, and a type already listed is not added again.
            const std::string old = image.Get("MODELS", modelKey);
            if (old.empty()) {
              image.Set("MODELS", modelKey, letter + "," + type);
            } else if (!HasTypeItem(old, type)) {
              image.Set("MODELS", modelKey, old + "," + type);
            }
          }
          if (!section.empty()) image.Set(section, type, "0");
          // The section named after the type keeps the skin's full value; VehicleEntry and
          // MatchVehicle search it. A skin with pairs of several types is stored under each of
          // them.
          image.Set(type, folder + "\\" + name, value);
        }
      }
      if (pairEnd >= value.size()) break;
      p = pairEnd + 1;
    }
  }
  return changed;
}

bool DynamicInfo::SaveList(const TextLines& list, FolderView& view, const std::string& folder) {
  // An existing file is replaced under its own spelling, so a disk that minds case does not end up
  // with two lists.
  const fs::path file = view.PathOf("textures.txt").value_or(view.Disk() / "textures.txt");
  std::string error;
  if (plat::WriteFileAtomic(file, JoinLines(list), &error)) return true;
  errors_.push_back("dynamic\\" + folder + "\\textures.txt: " + error);
  return false;
}

// Cuts the ending of a dummy or wreck model. A given `name` is taken as it stands and must be in
// upper case for the ending to be seen; otherwise the set's model name is used in upper case.
std::string NormalizedModelName(std::string_view setModelName, std::string_view name) {
  std::string s = name.empty() ? UpperCase1250(setModelName) : std::string(name);
  auto ends = [&](std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  // Tested before the shorter "DUMB", so that the underscore goes as well: "AB12_DUMB" and
  // "AB12DUMB" both give "AB12".
  if (ends("_DUMB")) {
    s.resize(s.size() - 5);
  } else if (ends("DUMB") || ends("WRAK")) {
    s.resize(s.size() - 4);
  }
  return s;
}

// Asks the library when there is one and otherwise the given rows, whose codes must be in upper
// case to match. The first matching row decides by its first character: "2x" gives 2, and an empty
// or non-digit text gives 0.
int CabKindOf(const DynamicInfo* library, std::string_view name,
              const std::vector<std::pair<std::string, std::string>>* vehicleDataRows) {
  if (library) return library->CabKind(name);
  if (!vehicleDataRows) return 0;
  const std::string code = UpperCase1250(name);
  for (const auto& [rowCode, kind] : *vehicleDataRows)
    if (rowCode == code) return !kind.empty() && kind[0] >= '0' && kind[0] <= '9' ? kind[0] - '0' : 0;
  return 0;
}

bool PrepareLibrary(DynamicInfo& library) {
  const TextLines models = DefaultLines(DefaultModel), types = DefaultLines(DefaultType),
                  changes = DefaultLines(DefaultChange);
  library.SetDefaultLists(&models, &types, &changes);
  // An index with fewer than five models is taken as not built yet and leads to a full scan.
  if (library.Models().size() >= 5) return false;
  library.Rescan();
  // True says that a scan was run, not that it succeeded.
  return true;
}
