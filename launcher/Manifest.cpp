#include "launcher/Manifest.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "launcher/Modelfiles.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/HeldListings.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symclass.h"
#include "scenery/Symfile.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"

namespace fs = std::filesystem;

namespace launcher {

namespace {

// Vehicle files are the user's own stock, never part of a scenery's package.
bool IsVehicleFile(std::string_view name) { return plat::StartsWithNoCase1250(name, "dynamic"); }

std::string Turned(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// The output's place in the root; an error when the name leaves it.
bool WriteRootFile(const std::string& name, std::string_view bytes, ManifestOutcome& outcome) {
  outcome.fileName = name;
  const auto path = plat::Root().Resolve(name);
  if (!path) {
    outcome.error = name + ": nazwa poza folderem symulatora";
    return false;
  }
  // The name may meet any file of the root, without case (a scenery vk45.scn and the simulator's
  // VK45.INI): one that is there is replaced only when the user says so.
  std::error_code ec;
  if (fs::exists(*path, ec) &&
      plat::Ask(plat::PathTo1250(path->filename()) + " już istnieje. Zastąpić?"_cp.data(), "Varnolet",
                plat::AskButtons::YesNo) != plat::AskAnswer::Yes) {
    outcome.error = plat::PathTo1250(path->filename()) + ": nie zapisano, plik już istnieje"_cp.data();
    return false;
  }
  std::string error;
  if (!plat::WriteFileAtomic(*path, bytes, &error)) {
    outcome.error = name + ": " + error;
    return false;
  }
  return true;
}

// The name a file has on disk: a model is entered without the extension its probe found
// ("models\a", key "models\a=.E3D").
std::string DiskName(const ManifestEntry& entry) {
  std::string name = entry.file->fileName;
  const size_t eq = entry.key.rfind('=');
  if (eq == std::string::npos) return name;
  const std::string_view ext = std::string_view(entry.key).substr(eq + 1);
  if (ext.size() >= 2 && ext[0] == '.' && !plat::EndsWithNoCase1250(name, ext)) name += ext;
  return name;
}

// An INI text built in memory, each section and each key once (the first place wins, the last
// value), as the settings interface would leave it, but without its rewrite per key.
class IniText {
 public:
  void Write(const std::string& section, const std::string& key, const std::string& value) {
    auto [at, added] = sections_.try_emplace(section, order_.size());
    if (added) order_.push_back({section, {}, {}});
    Section& s = order_[at->second];
    auto [k, fresh] = s.index.try_emplace(key, s.lines.size());
    if (fresh)
      s.lines.push_back({key, value});
    else
      s.lines[k->second].second = value;
  }
  std::string Text() const {
    std::string out;
    for (const Section& s : order_) {
      out += "[" + s.name + "]\r\n";
      for (const auto& [key, value] : s.lines) out += key + "=" + value + "\r\n";
      out += "\r\n";
    }
    return out;
  }

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> lines;
    std::unordered_map<std::string, size_t, plat::NoCaseHash1250, plat::NoCaseEqual1250> index;
  };
  std::vector<Section> order_;
  std::unordered_map<std::string, size_t, plat::NoCaseHash1250, plat::NoCaseEqual1250> sections_;
};

// The cores this process may run on: a launcher confined to fewer cores than the machine has
// (by the user or a job system) gains nothing from more threads than those, each reading files.
size_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return size_t(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Measures the files never read (their size, CRC and date) on several threads before the texts
// are made: each file is read whole for its CRC, and a manifest of thousands of files would
// otherwise wait on them one by one. Every file object is measured by one thread only.
void MeasureFiles(const std::vector<ManifestEntry>& files) {
  std::vector<SymFile*> unread;
  for (size_t i = 1; i < files.size(); ++i)
    if (files[i].file->size == -1) unread.push_back(files[i].file);
  constexpr size_t kPerThread = 64;
  const size_t threads = std::min<size_t>({UsableCores(), 8, (unread.size() + kPerThread - 1) / kPerThread});
  if (threads < 2) return;
  std::atomic<size_t> next{0};
  auto work = [&unread, &next] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < unread.size();) unread[i]->InfoText();
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

// Why a file described by "*" could not be read when something is there under its name; empty
// when nothing is (a missing file, or a name that leaves the root, which behaves as one).
std::string WhyUnreadable(const std::string& name) {
  const auto path = plat::Root().Resolve(name);
  if (!path) return {};
  std::error_code ec;
  const fs::file_status status = fs::status(*path, ec);
  if (ec || !fs::exists(status)) return {};
  if (!fs::is_regular_file(status)) return "to nie jest zwykły plik"_cp.data();
  const uintmax_t size = fs::file_size(*path, ec);
  if (!ec && size > SymFile::kMaxBytes) return "plik większy niż 2 GiB"_cp.data();
  return "brak dostępu do pliku"_cp.data();
}

// The files of the set (the main one too) that a manifest describes by "*" although they are there.
void NoteUnreadable(SymFile& file, const std::string& info, std::vector<std::string>* unreadable) {
  if (!unreadable || info != "*") return;
  if (std::string why = WhyUnreadable(file.fileName); !why.empty())
    unreadable->push_back(file.fileName + ": " + why);
}

}  // namespace

std::vector<ManifestEntry> ManifestFiles(SymScenery& scenery) {
  EnterModelFiles(scenery);  // the models and their textures are files of the set too
  std::vector<ManifestEntry> out{{&scenery, {}}};
  for (int id = symtype::IncludeFile; id <= symtype::SoundFile; ++id) {
    const SymList* list = scenery.List(id);
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i) {
      auto* file = dynamic_cast<SymFile*>(list->ObjectAt(i));
      if (!file || IsVehicleFile(file->fileName)) continue;
      out.push_back({file, list->TextAt(i)});
    }
  }
  return out;
}

std::string ManifestBase(const SymScenery& scenery) {
  const std::string name = scenery.Name();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name + "." : name.substr(0, dot + 1);
}

std::string IniManifestText(SymScenery& scenery, int& count, std::vector<std::string>* unreadable) {
  const plat::HeldListings held;  // thousands of files in a few folders, none of them changed here
  IniText ini;
  const std::vector<ManifestEntry> files = ManifestFiles(scenery);
  MeasureFiles(files);
  count = 0;
  for (const ManifestEntry& entry : files) {
    SymFile& f = *entry.file;
    const std::string info = f.InfoText();
    NoteUnreadable(f, info, unreadable);
    if (count == 0)
      ini.Write("SCENERY", scenery.FileName(), info);
    else
      ini.Write(f.OwnerName(), Turned(f.FileName(), '/', '\\'), info);
    ++count;
  }
  ini.Write("SCENERY", "files", std::to_string(count));
  return ini.Text();
}

std::string CsvManifestText(SymScenery& scenery, int& count, std::vector<std::string>* unreadable) {
  const plat::HeldListings held;  // thousands of files in a few folders, none of them changed here
  const std::vector<ManifestEntry> files = ManifestFiles(scenery);
  MeasureFiles(files);
  std::string out = "SCENERY:";
  count = 0;
  for (const ManifestEntry& entry : files) {
    SymFile& f = *entry.file;
    const std::string line = f.ManifestLine();
    NoteUnreadable(f, line.ends_with(",*\r\n") ? "*" : "", unreadable);
    out += count == 0 ? line : Turned(line, '\\', '/');
    ++count;
  }
  out += "//files=" + std::to_string(count);
  return out;
}

ManifestOutcome WriteIniManifest(SymScenery& scenery) {
  ManifestOutcome outcome;
  const std::string text = IniManifestText(scenery, outcome.files, &outcome.unreadable);
  WriteRootFile(".\\" + ManifestBase(scenery) + "ini", text, outcome);
  return outcome;
}

ManifestOutcome WriteCsvManifest(SymScenery& scenery) {
  ManifestOutcome outcome;
  const std::string text = CsvManifestText(scenery, outcome.files, &outcome.unreadable);
  WriteRootFile(ManifestBase(scenery) + "csv", text, outcome);
  return outcome;
}

std::vector<std::string> PackListNames(SymScenery& scenery, std::vector<std::string>* leftOut) {
  const plat::RootPath& root = plat::Root();
  std::vector<std::string> names;
  std::unordered_set<std::string> listed;
  auto leave = [&](const std::string& name, std::string_view why) {
    if (leftOut) leftOut->push_back(name + ": " + std::string(why));
  };
  for (const ManifestEntry& entry : ManifestFiles(scenery)) {
    const std::string name = DiskName(entry);
    const auto path = root.Resolve(name);
    if (!path) {
      leave(name, "poza folderem symulatora");
      continue;
    }
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec)) {
      leave(name, "brak pliku");
      continue;
    }
    if (!root.LiesInside(*path, true)) {
      leave(name, "odnośnik poza folder symulatora"_cp);
      continue;
    }
    const fs::path relative = root.Root().empty() ? path->lexically_normal() : path->lexically_relative(root.Root());
    std::string onDisk = relative.generic_string();
    if (onDisk.empty() || onDisk.front() == '/' || onDisk.starts_with("../")) {
      leave(name, "poza folderem symulatora");
      continue;
    }
    // 7-Zip reads the names of a list as patterns.
    if (onDisk.find_first_of("*?") != std::string::npos) {
      leave(name, "znaki * lub ? w nazwie");
      continue;
    }
    if (listed.insert(onDisk).second) names.push_back(std::move(onDisk));
  }
  return names;
}

ManifestOutcome WritePackList(SymScenery& scenery) {
  ManifestOutcome outcome;
  const std::vector<std::string> names = PackListNames(scenery, &outcome.leftOut);
  std::string text;
  for (const std::string& n : names) text += n + "\r\n";
  outcome.files = static_cast<int>(names.size());
  WriteRootFile(ManifestBase(scenery) + "txt", text, outcome);
  return outcome;
}

std::vector<std::string> DifferentialPackArguments(const std::string& baseArchive, const std::string& listFile,
                                                   const std::string& package) {
  std::error_code ec;
  fs::path base = fs::absolute(fs::path(baseArchive), ec);
  if (ec) base = fs::path(baseArchive);
  return {"u", "-u-", "-up0q0x2z0!" + package, "-scsUTF-8", base.string(),
          "@" + Turned(listFile, '\\', '/')};
}

}  // namespace launcher
