/*
 * Edits name records in place by byte offset and carries such changes over to the objects that
 * link to them. Typed text is checked against a range derived from the target word before anything
 * is written, so a refused text leaves the record as it was. The store-wide part turns the record
 * into its ID, walks the store and compares link words without their low flag bits; matching
 * objects are re-shaped after their words change. Wire holders and the map shift are kept in
 * millimetres, and the shift is converted to store units when applied.
 */
#include "editor/Propfiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Linkcopy.h"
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
  // A run of blanks and commas counts as one separator, so empty fields are dropped: "a,, b" gives
  // two fields, not three.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (uint8_t(line[i]) <= ' ' || line[i] == ',')) ++i;
    if (i >= line.size()) break;
    std::string f;
    if (line[i] == '"') {
      // A quote opens quoting only at the start of a field. One left open runs to the end of the
      // line, and text right behind the closing quote joins the same field.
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

namespace {

// The stored word of a slot: its range and the factor from the typed unit to it.
struct SlotWord {
  double lo, hi;
};

// The angle letters are tested first because the letter ranges contain them. With 'x' a digit slot
// reaches 4294967295, so a full 32-bit pattern can be typed, while negative decimals stay
// possible.
std::optional<SlotWord> WordOfSlot(char slot, char unit) {
  if (slot == 'r' || slot == 'R') return SlotWord{-36000, 36000};  // tenths of a degree, turned into one turn
  if (slot >= '0' && slot <= '9')
    return SlotWord{-2147483648.0, unit == 'x' ? 4294967295.0 : 2147483647.0};
  if (slot >= 'A' && slot <= 'Z') return SlotWord{0, 65535};
  if (slot >= 'a' && slot <= 'z') return SlotWord{-32768, 32767};
  return std::nullopt;
}

// Typed value times factor is the stored value: 1.5 with 'm' becomes 1500, 3000 with 'k' becomes
// 3.
double UnitFactor(char unit) {
  switch (unit) {
    case 'c': return 100;
    case 'd': return 10;
    case 'k': return 0.001;
    case 'm': return 1000;
    default: return 1;
  }
}

// "0x" and up to 8 hexadecimal digits.
std::optional<double> HexNumber(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.size() < 3 || t.size() > 10 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) return std::nullopt;
  double v = 0;
  for (char c : t.substr(2)) {
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

// The word's limits are divided by the factor to judge the text, and the accepted value is
// multiplied by it. Slot 'a' with 'm' thus accepts -32.768 to 32.767 and stores 1.65 as 1650.
// Digit n addresses the 32-bit word at 20 + 4n; letters count 16-bit words, 'A' and 'a' both at
// +20, so different slots can share bytes.
bool StoreParameterText(VsfRecord* r, char slot, char unit, std::string_view text, std::string_view caption,
                        std::string* refusal) {
  if (!r || !store::IsNameRecord(r) || slot < '0') return false;
  if (unit != 0 && std::string_view("cdkmx").find(unit) == std::string_view::npos) return false;
  const std::optional<SlotWord> word = WordOfSlot(slot, unit);
  if (!word) return false;
  // The range as typed: the word's ends in the unit.
  const double f = UnitFactor(unit);
  const NumberField field(caption.empty() ? std::string_view("Parametr") : caption, word->lo / f, word->hi / f,
                          false, {}, unit == 'x');
  std::optional<double> x = unit == 'x' ? HexNumber(text) : std::nullopt;
  // A hexadecimal value over the range goes on to ReadNumberField, so it is not silently clamped.
  // HexNumber yields no negative value, so the lower end needs no test.
  if (!x || *x > field.hi) x = ReadNumberField(text, field, refusal);
  if (!x) return false;
  const double v = std::clamp(std::floor(*x * f + 0.5), word->lo, word->hi);
  if (slot == 'r' || slot == 'R') {
    store::SetAngleTenths(r->Bytes() + 44, v * 0.1);
    return true;
  }
  // The casts pass through a signed integer because converting a negative double straight to an
  // unsigned type is undefined.
  if (slot >= '0' && slot <= '9')
    r->SetU32At(20 + 4 * (slot - '0'), uint32_t(int64_t(v)));
  else if (slot >= 'A' && slot <= 'Z')  // 'A' is written where it is read: the u16 at +20.
    r->SetU16At(2 * (slot - 55), uint16_t(int64_t(v)));
  else
    r->SetU16At(2 * (slot - 87), uint16_t(int16_t(int64_t(v))));
  return true;
}

const NumberField& WireHolderField(int i) {
  static const NumberField fields[6] = {
      {"H0", -32.768, 32.767}, {"V0", -32.768, 32.767}, {"T0", -32.768, 32.767},
      {"H1", -32.768, 32.767}, {"V1", -32.768, 32.767}, {"T1", -32.768, 32.767},
  };
  return fields[std::clamp(i, 0, 5)];
}

// Reads all six texts before writing any word, so one bad text leaves the record unchanged while
// `refused` still reports on all six. Halves round upwards; 1.65 becomes 1650.
bool StoreWireHolders(VsfRecord* r, const std::string_view (&texts)[6], std::string* refusal, bool (*refused)[6]) {
  if (!r || !IsPoleFile(r->kind)) return false;
  double mm[6];
  bool all = true;
  for (int i = 0; i < 6; ++i) {
    std::string why;
    const std::optional<double> v = ReadNumberField(texts[i], WireHolderField(i), &why);
    if (refused) (*refused)[i] = !v;
    if (!v && all && refusal) *refusal = why;
    all = all && v;
    mm[i] = v ? std::floor(*v * 1000 + 0.5) : 0;
  }
  if (!all) return false;
  const int offsets[6] = {28, 30, 32, 36, 38, 40};
  for (int i = 0; i < 6; ++i) r->SetU16At(offsets[i], uint16_t(int16_t(std::clamp(mm[i], -32768.0, 32767.0))));
  return true;
}

// The nibble packs two 2-bit codes: the upper pair is 1, 0, 3 across the columns, the lower pair
// 3, 0, 1 down the rows. Item 2, first row and last column, is binary 1111, hence 15. Item 4, the
// centre, is 0.
int AnchorNibbleOfItem(int item) {
  static const int kNibble[9] = {7, 3, 15, 4, 0, 12, 5, 1, 13};
  return item >= 0 && item < 9 ? kNibble[item] : 0;
}

int AnchorItemOfNibble(int nibble) {
  for (int i = 0; i < 9; ++i)
    if (AnchorNibbleOfItem(i) == nibble) return i;
  return 4;
}

// The range is checked here because AnchorNibbleOfItem answers 0 for an unknown item, and writing
// that would choose the centre.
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
// The mask ignores bits 0x0E00 and the low nibble: 0x2095 and 0x2290 match, 0x2190 does not.
bool IsSignalFile(uint16_t k) { return (k & 0xF1F0) == 0x2090; }

// The position is the number stored at +32, so the order must stay. Even entries are vis, the odd
// one after each its novis twin: 5 is canyon novis.
const std::string_view kEnvironments[16] = {
    "flat vis",     "flat novis",     "mountains vis", "mountains novis", "canyon vis", "canyon novis",
    "tunnel vis",   "tunnel novis",   "bridge vis",    "bridge novis",    "bank vis",   "bank novis",
    "hardened vis", "hardened novis", "covered vis",   "covered novis"};

void SetEnvironment(VsfRecord* r, int index) {
  if (r && IsEnvironmentKind(r->kind) && index >= 0 && index < 16) r->SetU16At(32, uint16_t(index));
}

// A nonzero word at +28 counts as set and stops the preset. The letter is compared in upper case:
// 'D' gives H0 and H1 -3 m, 'K' gives -2.4 m, and both put V1 at 1.65 m and the rest at 0.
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
  // Folds two kind layouts into one key. 0x2095 shifts to 0x209 directly; 0x2009 shifts to 0x200,
  // gets its low byte 0x09 merged in and ends as 0x209 too.
  const int key = (r->kind >> 4) | ((((r->kind >> 4) & 0xF0F) == 0x200) ? (r->kind & 0xFF) : 0);
  // The mask keeps only the lowest bit of the middle digit, so key 0x229 passes and 0x219 does
  // not.
  if ((key & 0xF1F) == 0x209 && r->I16At(46) < 0) return true;
  return (r->kind == 0x20A8 || r->kind == 0x20A9) && r->I16At(46) > 7000;
}

bool MapShiftShown(const VsfRecord* r) {
  return r && r->kind == 0x2120 && (r->I32At(20) != 0 || r->I32At(24) != 0);
}

// The record is written only once the path, the file and the marker line have all passed; any
// earlier result leaves it unchanged. On Read all six words are replaced.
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
  // The first line only, and no more of it than a marker line can sensibly hold.
  std::string line;
  if (!plat::ReadFilePrefix(*file, 65536, line)) return HoldersRead::Missing;
  line = line.substr(0, line.find_first_of("\r\n"));
  const std::vector<std::string> fields = CommaFields(line);
  if (fields.empty() || fields[0] != "//varnolet") return HoldersRead::NotMarked;
  static const char* const kNames[6] = {"h0", "v0", "t0", "h1", "v1", "t1"};
  const int offsets[6] = {28, 30, 32, 36, 38, 40};
  for (int i = 0; i < 6; ++i) {
    // A key absent from the line leaves 0, which overwrites the old value. The text before '='
    // must match in full, and the first match wins: "h0=-3" stores -3000.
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

// The sheet is 16 by 16 cells of 8 pixels, and positions outside it are pulled to the nearest
// edge. Kind 0x2091 at x 20, y 9 is row 1, column 2 and gives 0x9112.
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
  // The byte copy brings the original's count and links along, so these are reset before the new
  // record gets its text and joins the chain.
  std::memcpy(n, r, sizeof(VsfRecord));
  n->count = 1;
  store::DropDamagedLinksOfCopy(*store::CurrentStore, r, n, nullptr);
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
  // Entries past the returned count are not set and may be left from an earlier record, so callers
  // must loop by that count.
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

// Path segments are left out here although CountUsers counts them, so the list can be shorter than
// the count.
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
    // Turning negates the value. Zero has no negative, so -1 takes its place, and the unsigned
    // subtraction avoids overflow on the smallest integer.
    o->value = o->value == 0 ? -1 : int32_t(0u - uint32_t(o->value.Get()));
    store::ReshapeObject(o, 0);
    ++turned;
  });
  return turned;
}

// A pole without bit 0x40 is passed over and not counted. Poles and group 9 differ in the argument
// given to ReshapeObject.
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

// The value is read before the walk and cleared after it, even when no object took it. An object
// receives the word before it is re-shaped.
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
    // A millimetre is 8.192 store units, so 1000 becomes 8192. The clamp precedes the cast because
    // a shift beyond about 262 km does not fit 32 bits.
    return int32_t(std::clamp(std::trunc(mm * 8.192), -2147483648.0, 2147483647.0));
  };
  const int32_t dx = units(r->I32At(20)), dy = units(r->I32At(24));
  r->SetU32At(20, 0);
  r->SetU32At(24, 0);
  store::ShiftRecordsBy(1, dx, dy, false);
  store::RepaintNeeded = true;
}

}  // namespace editor
