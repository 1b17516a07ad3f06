#include "editor/Edfiles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/Dbf.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Storewide.h"
#include "store/Texts.h"

namespace fs = std::filesystem;

namespace editor {

namespace {

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

char Digit(int v) { return kDigits[std::clamp(v, 0, 35)]; }
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 0;
}

// The VSF folder on disk, when it is there.
std::optional<fs::path> VsfFolder() {
  auto folder = plat::Root().Resolve("vsfdata");
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return std::nullopt;
  return folder;
}

// Regular files of the VSF folder, never followed through a link, in directory order.
template <typename Visit>
void ForEachVsfFile(Visit visit) {
  auto folder = VsfFolder();
  if (!folder) return;
  std::error_code ec;
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sc;
    if (!fs::is_regular_file(it->symlink_status(sc))) continue;
    std::string name = plat::PathTo1250(it->path().filename());
    if (plat::EndsWithNoCase1250(name, ".VSF")) visit(name, it->path());
  }
}

double ModifiedAt(const fs::path& file) {
  std::error_code ec;
  auto t = fs::last_write_time(file, ec);
  if (ec) return 0;
  const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      t - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  return plat::DateTimeFromUnix(std::chrono::system_clock::to_time_t(sys));
}

// What a save writes into the store before its file (the view in the header; the statistics
// record, made or freed): every slot written is kept by a log on the store as it was, so that a
// save whose file did not reach the disk puts the store back byte for byte, the slot count too.
class SaveWrites {
 public:
  explicit SaveWrites(store::BinManager& store) : store_(store), slots_(store.SlotCount()) {
    std::memcpy(static_cast<void*>(&header_), store.Header(), sizeof header_);
    outer_ = store_.LogSlots(&log_);
  }
  ~SaveWrites() { EndLog(); }
  SaveWrites(const SaveWrites&) = delete;
  SaveWrites& operator=(const SaveWrites&) = delete;
  // The writes are over: a log around the save (an undo of its own) keeps what this one kept.
  void EndLog() {
    if (ended_) return;
    ended_ = true;
    store_.LogSlots(outer_);
    if (outer_)
      for (const store::SlotLog::Kept& k : log_.Entries()) outer_->KeepAs(k.slot, k.at, k.before);
  }
  void PutBack() {
    EndLog();
    store::SlotLog* const was = store_.LogSlots(nullptr);
    for (const store::SlotLog::Kept& k : log_.Entries())
      std::memcpy(static_cast<void*>(k.at), &k.before, store::kSlotBytes);
    std::memcpy(static_cast<void*>(store_.Header()), &header_, sizeof header_);
    store_.ResetHints();
    store_.TakeBackSlots(slots_);
    store_.LogSlots(was);
  }

 private:
  store::BinManager& store_;
  const int slots_;
  store::VsfRecord header_;
  store::SlotLog log_;
  store::SlotLog* outer_ = nullptr;
  bool ended_ = false;
};

}  // namespace

std::string WorkCopyDigits(const plat::CivilTime& t) {
  const int years = std::max(0, t.year - 1928);
  const int s = t.minute * 60 + t.second;
  std::string d(7, '0');
  d[0] = Digit(years / 36);
  d[1] = Digit(years % 36);
  d[2] = Digit(t.month);
  d[3] = Digit(t.day);
  d[4] = Digit(t.hour);
  d[5] = Digit(s / 100);
  d[6] = Digit((s % 100) / 3);
  return d;
}

std::string NextWorkCopyDigits(std::string digits) {
  if (digits.size() != 7) return digits;
  int v6 = DigitValue(digits[6]) + 1, v5 = DigitValue(digits[5]), v4 = DigitValue(digits[4]);
  if (v6 > 35) v6 = 0, ++v5;
  if (v5 > 35) v5 = 0, ++v4;
  digits[6] = Digit(v6), digits[5] = Digit(v5), digits[4] = Digit(v4);
  return digits;
}

std::optional<std::string> FreeWorkCopyName(const plat::CivilTime& t) {
  std::string digits = WorkCopyDigits(t);
  // 36 x 36 codes share one hour; past them the hour digit would leave the alphabet.
  for (int attempt = 0; attempt < 36 * 36; ++attempt) {
    std::string name = std::string(kVsfFolder) + "$" + digits + ".VSF";
    if (!plat::Root().Exists(name)) return name;
    digits = NextWorkCopyDigits(digits);
  }
  return std::nullopt;
}

std::string WorkTimeText(uint32_t seconds) {
  const uint32_t h = seconds / 3600, r = seconds % 3600;
  std::string text = h > 0 ? std::to_string(h) + "h" : std::string();
  return text + std::to_string(r / 60) + "m" + std::to_string(r % 60) + "s";
}

std::string NextVersionName(const std::string& fileName) {
  if (fileName.empty()) return "test_1.VSF";
  std::string path = NextFreeNumberedName(std::string(kVsfFolder) + fileName, nullptr);
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? "test_1.VSF" : name;
}

std::string FamilyBase(const std::string& fileName) {
  size_t cut = fileName.rfind('_');
  if (cut == std::string::npos) cut = fileName.rfind('.');
  return cut == std::string::npos ? std::string() : fileName.substr(0, cut);
}

std::string RenameLogName(const std::string& fileName) {
  return fileName.substr(0, fileName.size() < 3 ? 0 : fileName.size() - 3) + "TXT";
}

std::vector<std::string> SceneryFileList(std::string* first) {
  std::vector<std::string> names;
  ForEachVsfFile([&](const std::string& name, const fs::path&) {
    if (first && first->empty()) *first = name;
    if (name[0] != '$') names.push_back(name);
  });
  std::sort(names.begin(), names.end(), plat::NoCaseLess1250());
  // The list is sorted; equal names (without case) are shown once.
  names.erase(
      std::unique(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return plat::EqualNoCase1250(a, b); }),
      names.end());
  return names;
}

std::string NewerVersion(const std::string& fileName) {
  size_t p = fileName.find('_');
  if (p == std::string::npos) p = fileName.find('.');
  if (p == std::string::npos || p < 1) return {};
  const std::string prefix = fileName.substr(0, p + 1);
  auto open = plat::Root().Resolve(std::string(kVsfFolder) + fileName);
  if (!open) return {};
  const double d0 = ModifiedAt(*open);
  double best = d0;
  std::string candidate;
  ForEachVsfFile([&](const std::string& name, const fs::path& path) {
    if (plat::EqualNoCase1250(name, fileName) || !plat::StartsWithNoCase1250(name, prefix)) return;
    const double d = ModifiedAt(path);
    if (d > best) best = d, candidate = name;
  });
  return best > d0 ? candidate : std::string();
}

PurgeOutcome PurgeWorkCopies(const std::string& keepText, double now) {
  PurgeOutcome out;
  auto k = plat::IniTextToInteger(keepText);
  long long keep = k ? *k : 30;
  if (keep <= 1) {
    out.keepDays = 0;
    out.item = 4;
    return out;
  }
  keep = std::clamp<long long>(keep, 7, 100000);
  out.keepDays = int(keep);
  out.item = keep <= 14 ? 0 : keep <= 60 ? 1 : keep <= 180 ? 2 : 3;
  std::vector<std::pair<std::string, fs::path>> copies;
  ForEachVsfFile([&](const std::string& name, const fs::path& path) {
    if (name[0] == '$') copies.emplace_back(name, path);
  });
  std::sort(copies.begin(), copies.end());
  const double limit = std::floor(now) - double(keep);
  const size_t examined = copies.size() > 10 ? copies.size() - 10 : 0;
  for (size_t i = 0; i < examined; ++i) {
    if (ModifiedAt(copies[i].second) >= limit) continue;
    std::error_code ec;
    if (plat::RemovePath(copies[i].second, ec)) out.deleted.push_back(copies[i].first);
  }
  return out;
}

bool WorkTimeCounter::Tick(store::VsfHeader* header) {
  if (Tag <= 0) return false;
  --Tag;
  if (!header) return false;
  header->workTime = header->workTime.Get() + 1;
  return true;
}

SaveOutcome EditorFiles::SaveVersion(store::BinManager& store, const std::string& fileName,
                                     const std::string& parallelPath,
                                     std::optional<std::vector<store::RenamedObject>>* renames, int32_t viewX,
                                     int32_t viewY, int32_t zoom) {
  SaveOutcome out;
  store::VsfHeader* header = store.Header();
  if (!header) {
    out.error = "Brak danych do zapisania";
    return out;
  }
  store::CurrentStoreScope scope;
  store::CurrentStore = &store;
  const std::string name = NextVersionName(fileName);
  SaveWrites writes(store);
  header->viewX = viewX;
  header->viewY = viewY;
  header->zoom = zoom;
  {
    uint32_t counts[256];
    int32_t lengths[256];
    store::LayerStatistics(counts, lengths, 1770);
  }
  writes.EndLog();
  const fs::path target = plat::Root().ResolveUser(std::string(kVsfFolder) + name);
  std::string error;
  if (!store.SaveToFile(target, &error)) {
    // Nothing reached the disk: the store stays as it was before the save.
    writes.PutBack();
    out.error = error.empty() ? "zapis nieudany" : error;
    return out;
  }
  out.saved = true;
  out.fileName = name;
  auto warn = [&](const std::string& text) {
    if (!out.warnings.empty()) out.warnings += "\n";
    out.warnings += text;
  };
  if (std::string base = FamilyBase(name); !base.empty() && WriteTrackEnds)
    if (std::string failed = WriteTrackEnds(base); !failed.empty()) warn(failed);
  // Side files are named as every message names a file: inside the root by "vsfdata\..." (the
  // parallel copy comes from a file dialog as an absolute path), outside it by the path itself.
  if (!parallelPath.empty()) {
    const fs::path parallel = plat::Root().ResolveUser(parallelPath);
    if (!store.SaveToFile(parallel, &error)) warn(plat::ShownPathName(parallel) + ": " + error);
  }

  if (renames && *renames) {
    std::string log;
    for (const store::RenamedObject& r : **renames) {
      store::VsfRecord* slot = store.SlotAt(r.slot);
      if (r.slot <= 0 || r.slot >= store.SlotCount() || !slot || slot->count <= 0) continue;
      std::string now = store::GetObjectName(slot);
      if (now == r.oldText) continue;
      log += r.oldText + "=" + now + "\r\n";
      ++out.renamedLines;
    }
    if (!log.empty()) {
      const fs::path logFile = plat::Root().ResolveUser(std::string(kVsfFolder) + RenameLogName(name));
      if (!plat::WriteFileAtomic(logFile, log, &error)) warn(plat::ShownPathName(logFile) + ": " + error);
    }
    (*renames)->clear();
  }
  if (std::string why; !AppendSaveLog(name, store.SlotCount(), WorkTimeText(header->workTime.Get()), &why)) warn(why);
  return out;
}

std::optional<std::string> EditorFiles::WriteWorkCopy(store::BinManager& store) {
  if (!store.Header()) return std::nullopt;
  auto name = FreeWorkCopyName(plat::DecodeDateTime(Now()));
  if (!name) return std::nullopt;
  store::CurrentStoreScope scope;
  store::CurrentStore = &store;
  SaveWrites writes(store);
  uint32_t counts[256];
  int32_t lengths[256];
  store::LayerStatistics(counts, lengths, 1770);
  writes.EndLog();
  if (!store.SaveToFile(plat::Root().ResolveUser(*name))) {
    // No copy: the statistics record goes again, so that the store is as it was.
    writes.PutBack();
    return std::nullopt;
  }
  return name;
}

bool EditorFiles::AppendSaveLog(const std::string& fileName, int records, const std::string& workTime,
                                std::string* why) {
  const std::string table = std::string(kVsfFolder) + "vsfdata.dbf";
  DBFile log;
  // The table's own reason names the table ("vsfdata\vsfdata.dbf: ..."); `extra` says what
  // became of it.
  auto refuse = [&](std::string_view extra) {
    if (why) {
      *why = log.LastError().empty() ? table + ": " + std::string("zapis nieudany") : log.LastError();
      if (!extra.empty()) *why += std::string(extra);
    }
    return false;
  };
  if (!log.Open(table, dbReadWrite)) {
    // A table that exists but does not open keeps its records: it is not replaced.
    std::error_code ec;
    if (fs::exists(plat::Root().ResolveUser(table), ec))
      return refuse(" (tabela zostaje, jak była; zapisu w niej nie dopisano)"_cp);
    if (!log.Create(table, kSaveLogFields) || !log.Open(table, dbReadWrite)) return refuse("");
  }
  if (!log.Append(1)) return refuse("");
  log.SetString("PLIK", fileName);
  log.SetInteger("REKORDY", records);
  log.SetString("CZAS", workTime);
  log.SetInteger("WEROPISU", 0);
  if (!log.Close()) return refuse("");
  return true;
}

uint64_t StoreFingerprint(const store::BinManager& store) {
  // Eight bytes at a time, each word mixed in by a multiply: a pass over a large store costs about
  // as much as reading it once.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ uint64_t(store.SlotCount());
  auto mix = [&h](const unsigned char* p, size_t n) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      h = (h ^ w) * 0x100000001B3ull;
      h ^= h >> 29;
    }
  };
  if (const store::VsfHeader* header = store.Header()) {
    unsigned char copy[store::kSlotBytes];
    std::memcpy(copy, header, sizeof copy);
    std::memset(copy + offsetof(store::VsfHeader, workTime), 0, 4);
    std::memset(copy + offsetof(store::VsfHeader, viewX), 0, 12);  // view centre and zoom
    // The extent is the bounds of the lines, taken again when the view is fitted to them.
    std::memset(copy + offsetof(store::VsfHeader, extentMin), 0,
                offsetof(store::VsfHeader, coordinateSystem) - offsetof(store::VsfHeader, extentMin));
    mix(copy, sizeof copy);
  }
  store.EachSlotByBlock([&](int, const store::VsfRecord* r) {
    mix(reinterpret_cast<const unsigned char*>(r), store::kSlotBytes);
  });
  return h;
}

namespace {
constexpr const char* kDroppedKey = "$porzucone";
}

void NoteDroppedWork(plat::IniFile* ini, const std::string& copy, const std::string& fileName) {
  if (!ini || copy.empty()) return;
  // The newest copy first: the one a user who just left the program looks for.
  const std::string before = ini->ReadString("VSFDATA", kDroppedKey, "");
  ini->WriteString("VSFDATA", kDroppedKey, copy + " (" + fileName + ")" + (before.empty() ? "" : "; " + before));
}

std::string TakeDroppedWorkNotice(plat::IniFile* ini) {
  if (!ini) return {};
  const std::string noted = ini->ReadString("VSFDATA", kDroppedKey, "");
  if (noted.empty()) return {};
  ini->DeleteKey("VSFDATA", kDroppedKey);
  return std::string("Niezapisane zmiany zamkniętych plików zostały w kopiach roboczych (kopia, plik): "_cp) +
         noted + std::string(". Kopię otworzy edytor po zmianie jej nazwy na nazwę bez znaku $ na początku."_cp);
}

}  // namespace editor
