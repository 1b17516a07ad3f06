#include "editor/Propfiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Storewide.h"
#include "store/Texts.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace editor {

namespace {

const std::string kCentreCaption(std::string_view("Środek"_cp));
const std::string kCopySuffix = "//kopia";

// The link word names the record: its ID with the low 7 bits cleared.
inline bool Names(uint32_t word, uint32_t id) { return (word & ~0x7Fu) == id && id != 0; }

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// Splits a line as a comma text: fields end at commas or blanks, "..." keeps them ("" a quote).
std::vector<std::string> CommaFields(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (uint8_t(line[i]) <= ' ' || line[i] == ',')) ++i;
    if (i >= line.size()) break;
    std::string f;
    if (line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            f += '"', ++i;
            continue;
          }
          ++i;
          break;
        }
        f += line[i];
      }
    }
    while (i < line.size() && uint8_t(line[i]) > ' ' && line[i] != ',') f += line[i++];
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

bool StoreParameterText(VsfRecord* r, char slot, char unit, std::string_view text) {
  if (!r || !store::IsNameRecord(r) || slot < '0') return false;
  double v = 0;
  const double x = TextToFloat(text);
  switch (unit) {
    case 0:
      v = std::floor(x + 0.5);
      break;
    case 'c':
      v = std::floor(100 * x + 0.5);
      break;
    case 'd':
      v = std::floor(10 * x + 0.5);
      break;
    case 'k':
      v = std::floor(x / 1000 + 0.5);
      break;
    case 'm':
      v = std::floor(1000 * x + 0.5);
      break;
    case 'x': {
      std::string t(text);
      t.erase(0, t.find_first_not_of(' '));
      t.erase(t.find_last_not_of(' ') + 1);
      long long n = 0;
      if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        char* end = nullptr;
        const unsigned long long h = std::strtoull(t.c_str() + 2, &end, 16);
        n = end && *end == 0 && t.size() <= 18 ? (long long)(h & 0xFFFFFFFFull) : 0;
      } else if (!plat::StrictToInt(t, n)) {
        n = 0;
      }
      v = double(n);
      break;
    }
    default:
      return false;
  }
  if (slot == 'r' || slot == 'R') {
    store::SetAngleTenths(r->Bytes() + 44, v * 0.1);
    return true;
  }
  auto fit = [&](double lo, double hi) { return std::clamp(v, lo, hi); };
  if (slot >= '0' && slot <= '9') {
    const double w =
        unit == 'x' ? std::clamp(v, -2147483648.0, 4294967295.0) : fit(-2147483648.0, 2147483647.0);
    r->SetU32At(20 + 4 * (slot - '0'), uint32_t(int64_t(w)));
  } else if (slot >= 'A' && slot <= 'Z') {
    // 'A' is written where it is read: the u16 at +20.
    r->SetU16At(2 * (slot - 55), uint16_t(int64_t(fit(0, 65535))));
  } else if (slot >= 'a' && slot <= 'z') {
    r->SetU16At(2 * (slot - 87), uint16_t(int16_t(int64_t(fit(-32768, 32767)))));
  } else {
    return false;
  }
  return true;
}

int AnchorNibbleOfItem(int item) {
  static const int kNibble[9] = {7, 3, 15, 4, 0, 12, 5, 1, 13};
  return item >= 0 && item < 9 ? kNibble[item] : 0;
}

int AnchorItemOfNibble(int nibble) {
  for (int i = 0; i < 9; ++i)
    if (AnchorNibbleOfItem(i) == nibble) return i;
  return 4;
}

void SetAnchorItem(VsfRecord* r, int item) {
  if (r && item >= 0 && item < 9) store::SetWordHighNibble(r->Bytes() + 44, AnchorNibbleOfItem(item));
}

std::string AnchorCaption(VsfRecord* r) {
  if (!r || !IsPoleFile(r->kind)) return kCentreCaption;
  const std::string name = store::GetObjectName(r);
  return name.find("/-") != std::string::npos && name.find("zwis") == std::string::npos ? "Wewn.-zewn."
                                                                                        : kCentreCaption;
}

bool IsEnvironmentKind(uint16_t k) { return (k >= 0x2004 && k <= 0x2006) || (k >= 0x2040 && k <= 0x206F); }
bool IsPoleFile(uint16_t k) { return (k & 0xFFF0) == 0x2080; }
bool IsSignalFile(uint16_t k) { return (k & 0xF1F0) == 0x2090; }

const std::string_view kEnvironments[16] = {
    "flat vis",     "flat novis",     "mountains vis", "mountains novis", "canyon vis", "canyon novis",
    "tunnel vis",   "tunnel novis",   "bridge vis",    "bridge novis",    "bank vis",   "bank novis",
    "hardened vis", "hardened novis", "covered vis",   "covered novis"};

void SetEnvironment(VsfRecord* r, int index) {
  if (r && IsEnvironmentKind(r->kind) && index >= 0 && index < 16) r->SetU16At(32, uint16_t(index));
}

bool PresetWireHolders(VsfRecord* r) {
  if (!r || !IsPoleFile(r->kind) || r->I16At(28) != 0) return false;
  const std::string name = Upper(store::GetObjectText(r));
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const char c = name[dot - 1];
  if (c != 'D' && c != 'K') return false;
  const int16_t h = c == 'D' ? -3000 : -2400;
  const int16_t values[6] = {h, 0, 0, h, 1650, 0};
  const int offsets[6] = {28, 30, 32, 36, 38, 40};
  for (int i = 0; i < 6; ++i) r->SetU16At(offsets[i], uint16_t(values[i]));
  return true;
}

bool LoweringShown(const VsfRecord* r) {
  if (!r) return false;
  const int key = (r->kind >> 4) | ((((r->kind >> 4) & 0xF0F) == 0x200) ? (r->kind & 0xFF) : 0);
  if ((key & 0xF1F) == 0x209 && r->I16At(46) < 0) return true;
  return (r->kind == 0x20A8 || r->kind == 0x20A9) && r->I16At(46) > 7000;
}

bool MapShiftShown(const VsfRecord* r) {
  return r && r->kind == 0x2120 && (r->I32At(20) != 0 || r->I32At(24) != 0);
}

HoldersRead ReadWireHolders(VsfRecord* r, std::string_view name, const plat::RootPath& root) {
  if (!r) return HoldersRead::Missing;
  // The name stays below "scenery\": no absolute path, drive or ".." element.
  if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string_view::npos)
    return HoldersRead::Refused;
  for (size_t b = 0; b <= name.size();) {
    const size_t e = std::min(name.find_first_of("\\/", b), name.size());
    if (name.substr(b, e - b) == "..") return HoldersRead::Refused;
    b = e + 1;
  }
  auto file = root.Resolve("scenery\\" + std::string(name));
  if (!file) return HoldersRead::Refused;
  std::error_code ec;
  if (!fs::is_regular_file(*file, ec) || !root.LiesInside(*file, true)) return HoldersRead::Missing;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return HoldersRead::Missing;
  // The first line only, and no more of it than a marker line can sensibly hold.
  std::string line(65536, '\0');
  in.read(line.data(), std::streamsize(line.size()));
  line.resize(size_t(in.gcount()));
  line = line.substr(0, line.find_first_of("\r\n"));
  const std::vector<std::string> fields = CommaFields(line);
  if (fields.empty() || fields[0] != "//varnolet") return HoldersRead::NotMarked;
  static const char* const kNames[6] = {"h0", "v0", "t0", "h1", "v1", "t1"};
  const int offsets[6] = {28, 30, 32, 36, 38, 40};
  for (int i = 0; i < 6; ++i) {
    double v = 0;
    for (size_t f = 1; f < fields.size(); ++f) {
      const size_t eq = fields[f].find('=');
      if (eq != std::string::npos && fields[f].compare(0, eq, kNames[i]) == 0) {
        v = TextToFloat(std::string_view(fields[f]).substr(eq + 1));
        break;
      }
    }
    const double mm = std::clamp(std::floor(v * 1000 + 0.5), -32768.0, 32767.0);
    r->SetU16At(offsets[i], uint16_t(int16_t(mm)));
  }
  return HoldersRead::Read;
}

uint16_t SetIconAt(VsfRecord* r, int x, int y) {
  if (!r) return 0;
  x = std::clamp(x, 0, 127), y = std::clamp(y, 0, 127);
  const uint16_t code = uint16_t((r->kind & 0xFF) * 256 + (y / 8) * 16 + x / 8);
  r->SetU16At(28, code);
  return code;
}

VsfRecord* CopyNameRecord(VsfRecord* r) {
  if (!r || !store::IsNameRecord(r) || !store::CurrentStore) return nullptr;
  const std::string name = store::GetObjectName(r);
  VsfRecord* n = store::CreateRecord(r->kind, 1, false);
  if (!n) return nullptr;
  std::memcpy(n, r, sizeof(VsfRecord));
  n->count = 1;
  n->nameLink = 0, n->end1Link = 0, n->end2Link = 0;
  store::SetRecordText(n, name + kCopySuffix);
  store::InsertAfter(r, n);
  return n;
}

namespace {

// The link words by which a record names name records, by its kind: path segments (0x4000 to
// 0x6FFF), placed objects (groups 0x8 to 0xB, poles of group 0x8 three more), cross sections
// (layer 0x72) and grade-line stitches (layer 0x73). Read from the kind word alone: this runs
// once for every slot of the store.
inline int UserWords(const VsfRecord* o, int words[6]) {
  const unsigned kind = o->kind.Get();
  const unsigned group = kind >> 12;
  if (group >= 4 && group <= 6) {
    words[0] = 84, words[1] = 88, words[2] = 80;
    return 3;
  }
  if (group >= 8 && group <= 11) {
    words[0] = 84, words[1] = 88;
    if (group != 8) return 2;
    words[2] = 92, words[3] = 100, words[4] = 104;
    return 5;
  }
  if ((kind >> 8) == 0x72) {
    words[0] = 80, words[1] = 84;
    return 2;
  }
  if ((kind >> 8) == 0x73) {
    words[0] = 84;
    return 1;
  }
  return 0;
}

}  // namespace

std::vector<int> CountUsers(const store::BinManager& st, const std::vector<uint32_t>& ids) {
  std::vector<int> counts(ids.size(), 0);
  // A slot-indexed table: each link word is looked up once, whatever the list's length.
  const int slotCount = st.SlotCount();
  std::vector<int32_t> index(size_t(std::max(slotCount, 1)), -1);
  for (size_t i = 0; i < ids.size(); ++i) {
    const uint32_t slot = ids[i] / store::kSlotBytes;
    if (slot > 0 && slot < uint32_t(slotCount) && index[slot] < 0) index[slot] = int32_t(i);
  }
  int words[6];
  for (int n = 1; n < slotCount; ++n) {
    const VsfRecord* o = st.SlotAt(n);
    if (!o) break;
    // Free slots and name records (group 0x2) name no users.
    const int w = UserWords(o, words);
    for (int k = 0; k < w; ++k) {
      const uint32_t slot = o->U32At(words[k]) / store::kSlotBytes;
      if (slot > 0 && slot < uint32_t(slotCount) && index[slot] >= 0) {
        // Duplicated list lines share one counter; each gets the count.
        ++counts[size_t(index[slot])];
      }
    }
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    const uint32_t slot = ids[i] / store::kSlotBytes;
    if (slot > 0 && slot < uint32_t(slotCount)) counts[i] = counts[size_t(index[slot])];
  }
  return counts;
}

std::vector<VsfRecord*> ListUsers(const store::BinManager& st, const VsfRecord* r) {
  std::vector<VsfRecord*> out;
  const uint32_t id = store::IdOfRecord(r);
  if (!id) return out;
  int words[6];
  st.EachCountedSlot([&](VsfRecord* o) {
    if (store::IsNameRecord(o) || store::IsPathSegment(o)) return;
    const int w = UserWords(o, words);
    for (int k = 0; k < w; ++k)
      if (Names(o->U32At(words[k]), id)) out.push_back(o);
  });
  return out;
}

int RotateUsers(store::BinManager& st, const VsfRecord* r) {
  const uint32_t id = store::IdOfRecord(r);
  int turned = 0;
  st.EachCountedSlot([&](VsfRecord* o) {
    if (!store::IsPlacedObject(o) || !Names(o->word84, id)) return;
    o->value = o->value == 0 ? -1 : int32_t(0u - uint32_t(o->value.Get()));
    store::ReshapeObject(o, 0);
    ++turned;
  });
  return turned;
}

int UpdatePoleUsers(store::BinManager& st, const VsfRecord* r) {
  const uint32_t id = store::IdOfRecord(r);
  int done = 0;
  st.EachCountedSlot([&](VsfRecord* o) {
    if (!Names(o->word84, id)) return;
    if (store::IsPole(o) && (o->kind & 0x40)) {
      store::ReshapeObject(o, 2);
      ++done;
    } else if (o->Group() == 9) {
      store::ReshapeObject(o, 0);
      ++done;
    }
  });
  return done;
}

int MoveLoweringToUsers(store::BinManager& st, VsfRecord* r) {
  if (!r) return 0;
  const uint32_t id = store::IdOfRecord(r);
  const uint16_t lowering = r->U16At(46);
  int moved = 0;
  st.EachCountedSlot([&](VsfRecord* o) {
    if (!store::IsPlacedObject(o) || !Names(o->word84, id)) return;
    o->SetU16At(82, lowering);
    store::ReshapeObject(o, 0);
    ++moved;
  });
  r->SetU16At(46, 0);
  return moved;
}

void ShiftToMap(VsfRecord* r) {
  if (!r || r->kind != 0x2120) return;
  auto units = [](int32_t mm) {
    return int32_t(std::clamp(std::trunc(mm * 8.192), -2147483648.0, 2147483647.0));
  };
  const int32_t dx = units(r->I32At(20)), dy = units(r->I32At(24));
  r->SetU32At(20, 0);
  r->SetU32At(24, 0);
  store::ShiftRecordsBy(1, dx, dy, false);
  store::RepaintNeeded = true;
}

}  // namespace editor
