/*
 * Holds the operations that run over a whole store, and the option words and layer colours that go
 * with it. Options live in memory as bit fields; only the first word is exchanged with a settings
 * record, by LoadOptionsRecord and SaveOptionsRecord. The remaining functions scan CurrentStore in
 * slot order, stopping at the first slot that gives no record, to count layers, read colours,
 * spread pole names or shift coordinates. The shift depends on its order: points move first, then
 * normal forms are stored again from base to dependent line.
 */
#include "store/Storewide.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "store/EditorState.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorOptionsText.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Texts.h"

namespace store {

// Four words of 32 option bits; words 1 to 3 are not touched by loading or saving a settings
// record.
uint32_t OptionWords[4] = {kDefaultOptionWord0, 0, 0, 0};
VsfRecord* CurrentSettingsRecord = nullptr;
int32_t LayerColours[2][256];

namespace {
// The colour tables hold their defaults from the start, before any store is opened.
const bool kColoursReset = (ResetLayerColours(), true);

// An option code packs the first bit in bits 0-4, the word in bits 5-6 and the width from bit 8
// up; bit 7 set means no word. Code 0x0223 is two bits wide, in word 1, from bit 3.
uint32_t* OptionWordOf(int32_t code) { return code & 0x80 ? nullptr : &OptionWords[(code >> 5) & 3]; }
// A field of `width` bits; codes from damaged input may give any width.
uint32_t FieldMask(int width) { return width <= 0 ? 0 : width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }
}  // namespace

int32_t OptionValue(int32_t code, int32_t fallback) {
  const uint32_t* word = OptionWordOf(code);
  if (!word) return fallback;
  int first = code & 31, width = code >> 8;
  // A one-bit option comes back in place, not as 0 or 1: bit 5 gives 32, and bit 31 a negative
  // number. Test it against zero.
  if (width == 1) return int32_t(*word & (1u << first));
  // Wider fields come shifted down: word 0xB0, first bit 4, width 3 gives 3.
  return int32_t((*word >> first) & FieldMask(width));
}

// Changes the word in memory only and returns the value as passed, even when the field keeps fewer
// bits; -1 when the code has no word. A one-bit option looks at bit 0 alone, so pass 0 or 1, not
// the in-place bit from OptionValue.
int32_t SetOptionValue(int32_t code, int32_t value) {
  uint32_t* word = OptionWordOf(code);
  if (!word) return -1;
  int first = code & 31, width = code >> 8;
  if (width == 1) {
    if (value & 1)
      *word |= 1u << first;
    else
      *word &= ~(1u << first);
  } else {
    // The value is cut to the field so that it cannot spill into neighbouring options: 5 in a
    // two-bit field is stored as 1.
    uint32_t mask = FieldMask(width);
    *word = (*word & ~(mask << first)) | ((uint32_t(value) & mask) << first);
  }
  return value;
}

std::string_view EditorOptionsText() { return {kEditorOptionsText, sizeof kEditorOptionsText}; }

// Reads lines of the form key=caption. A key of four hex digits is bit and width, and starts an
// option; two more digits name one value of it. So 0302=A makes a two-bit option at bit 3, and
// 030201=B after it names its value 1. Lines that do not fit are skipped.
std::vector<EditorOption> ParseEditorOptions(std::string_view text) {
  std::vector<EditorOption> options;
  auto hexByte = [](std::string_view k, size_t at) {
    unsigned v = 0;
    for (size_t i = at; i < at + 2; ++i) {
      char c = k[i];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                     : -1;
      if (d < 0) return -1;
      v = v * 16 + unsigned(d);
    }
    return int(v);
  };
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line break; taking all that is left then ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), caption = line.substr(eq + 1);
    if (key.size() != 4 && key.size() != 6) continue;
    int bit = hexByte(key, 0), width = hexByte(key, 2);
    if (bit < 0 || width < 0 || bit >= 0x20) continue;
    int32_t code = OptionCode(width, 0, bit);
    if (key.size() == 4) {
      options.push_back({code, std::string(caption), {}});
    } else {
      int value = hexByte(key, 4);
      // A value line follows the line of its wider option.
      if (value >= 0 && !options.empty() && options.back().code == code && width > 1)
        options.back().values.emplace_back(value, std::string(caption));
    }
  }
  return options;
}

const std::vector<EditorOption>& EditorOptions() {
  static const std::vector<EditorOption> options = ParseEditorOptions(EditorOptionsText());
  return options;
}

// A key of 0 or more wants the first settings record with that value; a negative key takes the one
// with the highest value that is not negative. With no match the option word keeps its bits and
// CurrentSettingsRecord becomes null, while the editor's selection and pending requests are
// dropped either way.
void LoadOptionsRecord(int32_t key) {
  VsfRecord* found = nullptr;
  if (CurrentStore) {
    for (int n = 1; n < CurrentStore->SlotCount(); ++n) {
      VsfRecord* r = CurrentStore->SlotAt(n);
      if (!r) break;
      if (r->count < 1 || r->kind != kKindSettings) continue;
      if (key >= 0) {
        if (r->value == key) {
          found = r;
          break;
        }
      } else if (r->value > -1 && (!found || r->value > found->value)) {
        found = r;
      }
    }
  }
  CurrentSettingsRecord = found;
  if (found) OptionWords[0] = found->U32At(20);
  if (CurrentEditorState) {
    CurrentEditorState->Selected = nullptr;
    CurrentEditorState->LocateTarget = nullptr;
    CurrentEditorState->LocatePending = false;
    CurrentEditorState->SelectPending = false;
  }
  RepaintNeeded = true;
}

// Reuses the first settings record with this key, so repeated saves do not add records; the text
// is set only when a new one is made.
void SaveOptionsRecord(int32_t key) {
  if (!CurrentStore) return;
  VsfRecord* found = nullptr;
  for (int n = 1; n < CurrentStore->SlotCount() && !found; ++n) {
    VsfRecord* r = CurrentStore->SlotAt(n);
    if (!r) break;
    if (r->count >= 1 && r->kind == kKindSettings && r->value == key) found = r;
  }
  if (!found) {
    found = CurrentStore->Allocate(kKindSettings, 1, false);
    found->value = key;
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    SetObjectText(found, stamp);
  }
  CurrentSettingsRecord = found;
  found->SetU32At(20, OptionWords[0]);
}

namespace {

// Layers whose entry in a statistics record takes a second word, for the length.
bool IsLineLayer(int layer) { return (layer >= 0x40 && layer <= 0x6F) || layer == 0x71 || layer == 0x79; }
int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Counts slots and sums lengths per layer, then returns a recent statistics record or writes a new
// one. The arrays are cleared before the header check, so they hold zeros even when there is no
// store to count.
VsfRecord* LayerStatistics(uint32_t counts[256], int32_t lengths[256], int32_t minAge, int64_t* fullLengths) {
  std::fill(counts, counts + 256, 0u);
  std::fill(lengths, lengths + 256, 0);
  if (fullLengths) std::fill(fullLengths, fullLengths + 256, int64_t(0));
  VsfHeader* h = CurrentHeader();
  if (!h) return nullptr;
  const uint32_t workTime = h->workTime;
  // Sums in 64 bits: a big store's lengths overflow 32; the stored word saturates.
  int64_t sums[256] = {};
  // The pass reads; it takes a slot to write (SlotAt, kept by a log set on the store) only where
  // it writes, so that a save that must put back what it wrote keeps those slots alone.
  const VsfRecord* newest = nullptr;
  int newestSlot = 0;
  int secondSlotsLeft = 0;
  for (int n = 1; n < CurrentStore->SlotCount(); ++n) {
    const VsfRecord* r = CurrentStore->ReadSlotAt(n);
    if (!r) break;
    // A record with count 2 claims the next slot as its second one. That slot is counted in its
    // layer but adds no length.
    bool second = secondSlotsLeft > 0;
    if (second) --secondSlotsLeft;
    if (r->count < 0) continue;
    if (r->count > 1) secondSlotsLeft = r->count - 1;
    if (r->kind == kKindStatistics) {
      // A statistics record stamped later than the header's work time is freed; the latest of the
      // others may serve as the answer.
      if (r->U32At(8) > workTime)
        CurrentStore->SlotAt(n)->kind = kKindFree;
      else if (!newest || r->U32At(8) > newest->U32At(8))
        newest = r, newestSlot = n;
    }
    int layer = r->Layer();
    ++counts[layer];
    // A second slot keeps no length of its own (a turnout's holds its branch angle as a float).
    if (second) continue;
    if (HasCurveGeometry(r)) {
      if (r->length < 4096000) {
        int64_t mm = RoundToInt(double(r->length.Get()) * kMmPerUnit);
        // A turnout counts double, once for the main line and once for the branch.
        sums[layer] += IsTrackSwitch(r) ? 2 * mm : mm;
      }
    } else if (IsPole(r)) {
      sums[layer] += RoundToInt(std::sqrt(PointDistanceSq2D(r->points[kControl2], r->points[kEnd2])) * kMmPerUnit);
    }
  }
  for (int l = 0; l < 256; ++l) lengths[l] = Saturate(sums[l]);
  if (fullLengths) std::copy(sums, sums + 256, fullLengths);
  if (newest) {
    // A minAge of 0 accepts the newest record whatever its age. Any other value below 300 works as
    // 300, so calls close together share one record.
    if (minAge == 0) return CurrentStore->SlotAt(newestSlot);
    int64_t age = int64_t(workTime) - int64_t(newest->U32At(8));
    if (age < std::max(minAge, 300)) return CurrentStore->SlotAt(newestSlot);
  }
  // Picks the layers that fit the record: bytes 24 to 124 hold 26 words, and a line layer needs
  // two. While the choice is too big the threshold rises past the smallest count: if that is 3, t
  // becomes 4 and only layers with 5 or more stay. Each round drops at least one layer, so the
  // loop ends.
  uint32_t t = 0;
  std::vector<int> chosen;
  for (;;) {
    chosen.clear();
    int weight = 0;
    uint32_t smallest = UINT32_MAX;
    for (int l = 0; l < 256; ++l) {
      if (counts[l] <= t) continue;
      chosen.push_back(l);
      weight += IsLineLayer(l) ? 2 : 1;
      smallest = std::min(smallest, counts[l]);
    }
    if (weight <= 26) break;
    t = smallest + 1;
  }
  if (chosen.empty()) return newest ? CurrentStore->SlotAt(newestSlot) : nullptr;
  VsfRecord* rec = CurrentStore->Allocate(kKindStatistics, 1, false);
  rec->SetU32At(8, workTime);
  int offset = 24;
  for (int l : chosen) {
    if (offset > 124) break;
    // Layer in the top byte, count in the low 24 bits: layer 0x41 with 5 slots is 0x41000005.
    rec->SetU32At(offset, uint32_t(l) << 24 | (counts[l] & 0xFFFFFF));
    offset += 4;
    if (IsLineLayer(l) && offset <= 124) {
      rec->SetU32At(offset, uint32_t(lengths[l]));
      offset += 4;
    }
  }
  return rec;
}

void ResetLayerColours() {
  static const int32_t kByGroup[16] = {-1,       0xFF00FF, -1,       0xC0C0C0, 0x000000, 0xFFFFFF,
                                       0x800000, 0x008000, 0x008000, 0x000000, 0xFF00FF, 0xFF00FF,
                                       -1,       -1,       -1,       -1};
  // The upper four bits of the layer pick the colour, so 0x35 takes entry 3. The single layers
  // below must come after this loop, and the copy to the second table after them.
  for (int l = 0; l < 256; ++l) LayerColours[0][l] = kByGroup[l >> 4];
  LayerColours[0][0x70] = 0xFF0000;
  LayerColours[0][0x74] = LayerColours[0][0x79] = 0xFF00FF;
  LayerColours[0][0xA6] = 0x008000;
  std::copy(LayerColours[0], LayerColours[0] + 256, LayerColours[1]);
}

// Starts from the defaults so that no colour of an earlier store stays. A record of layer 0x01
// names its target layer in its low kind and holds one colour for each table; a later record for
// the same layer wins.
void LoadLayerColours() {
  ResetLayerColours();
  if (!CurrentStore) return;
  for (int n = 1; n < CurrentStore->SlotCount(); ++n) {
    const VsfRecord* r = CurrentStore->SlotAt(n);
    if (!r) break;
    if (r->count < 1 || r->Layer() != 0x01) continue;
    LayerColours[0][r->LowKind()] = r->I32At(20);
    LayerColours[1][r->LowKind()] = r->I32At(24);
  }
}

// Gives poles without a named link (below 128) the name of a neighbour, and returns how many
// changed. Names are written during the scan, so a name can run along many poles in one call when
// the slots follow the line, but moves slower against slot order.
int PropagateNames() {
  if (!CurrentStore) return 0;
  int changed = 0;
  for (int n = 1; n < CurrentStore->SlotCount(); ++n) {
    VsfRecord* r = CurrentStore->SlotAt(n);
    if (!r) break;
    if (r->count < 0 || !IsPole(r) || r->nameLink > 127) continue;
    auto take = [r](uint32_t link, VsfRecord* nb) {
      if (link == 0 || !nb || !LinksMatch(nb, r) || nb->nameLink < 128) return false;
      // The neighbour's name, unless its link is damaged.
      const uint32_t name = CopiedWord(nb, 4);
      if (!name) return false;
      r->nameLink = name;
      return true;
    };
    bool took = take(r->end1Link, NeighbourAtStart(r));
    // The far neighbour is asked only when the link is exactly 0; values from 1 to 127 can be
    // replaced from the start side alone.
    if (!took && r->nameLink == 0) took = take(r->end2Link, NeighbourAtEnd(r));
    if (took) ++changed;
  }
  return changed;
}

namespace {

// Coordinates wrap rather than overflow when a damaged file asks for an absurd shift.
inline void AddWrapped(LeI32& v, int32_t d) { v = int32_t(uint32_t(v.Get()) + uint32_t(d)); }
inline void AddWrappedAt(VsfRecord* r, int offset, int32_t d) {
  r->SetU32At(offset, r->U32At(offset) + uint32_t(d));
}

void MovePoints(VsfRecord* r, int32_t dx, int32_t dy) {
  for (StorePoint& p : r->points) AddWrapped(p.x, dx), AddWrapped(p.y, dy);
}

}  // namespace

// Moves the records from slot s0 on by (dx, dy) in passes: points, then marks on the bases whose
// normal form must be renewed, then the renewal itself. Distances from the origin change with a
// shift, so moving points alone would leave stored offsets stale.
void ShiftRecordsBy(int32_t s0, int32_t dx, int32_t dy, bool pointsAndTriangles) {
  BinManager* s = CurrentStore;
  if (!s) return;
  if (s0 < 1) s0 = 1;
  int e = s->SlotCount();
  if (pointsAndTriangles) {
    for (int n = s0; n < e; ++n) {
      VsfRecord* r = s->SlotAt(n);
      if (!r) break;
      if (r->count < 1) continue;
      if (r->kind == kKindBoundary) {
        // The boundary record ends this pass and, through e, the later ones too.
        e = n;
        break;
      }
      int g = r->Group();
      if (g == 1 || g == 3) MovePoints(r, dx, dy);
    }
  }
  for (int n = s0; n < e; ++n) {
    VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->Layer() < 0x40 || r->Layer() > 0xBF) continue;
    SetRecordMark(r, 0);
    // Done before the count check, so the points of second slots move as well; the extra
    // coordinate words below are touched in first slots only, as a second slot keeps other data
    // there.
    MovePoints(r, dx, dy);
    if (r->count < 1) continue;
    if (r->Layer() == 0x70) {
      // A direction line's distance is measured from the origin: a line along y = 500 shifted by
      // dy = 100 must store 600.
      StoreOffsetAndAngle(r);
    } else if (IsPointObject(r)) {
      AddWrappedAt(r, 92, dx), AddWrappedAt(r, 96, dy);
    } else if (IsLevelLine(r) && !IsStraightLevelLineOrWall(r)) {
      AddWrappedAt(r, 84, dx), AddWrappedAt(r, 88, dy);
    } else if (IsCurveParams(r)) {
      AddWrappedAt(r, 80, dx), AddWrappedAt(r, 84, dy);
      AddWrappedAt(r, 92, dx), AddWrappedAt(r, 96, dy);
    }
  }
  for (int n = s0; n < e; ++n) {
    VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->count < 1 || !IsStraightOrTurnout(r) || r->baseLink < 128) continue;
    VsfRecord* base = RecordById(r->baseLink);
    // Mark 2 means that other lines hang on this record and its normal form is still to be stored.
    // Direction lines were done in the pass above.
    if (base && base->Layer() != 0x70) SetRecordMark(base, 2);
  }
  // A record is stored only once its own base is settled, since its offset is relative to that
  // base. If B hangs on A and A has the higher slot, B waits one round. Bases that form a loop
  // would wait for each other forever, hence the limit of 100 rounds.
  for (int round = 0; round < 100; ++round) {
    int waiting = 0;
    for (int n = s0; n < e; ++n) {
      VsfRecord* r = s->SlotAt(n);
      if (!r) break;
      if (r->count < 1 || !HasCurveGeometry(r) || RecordMark(r) != 2) continue;
      VsfRecord* base = RecordById(r->baseLink);
      if (!base) {
        SetRecordMark(r, 0);
      } else if (RecordMark(base) == 0 || base == r) {
        StoreOffsetAndAngle(r);
        SetRecordMark(r, 0);
      } else {
        ++waiting;
      }
    }
    if (waiting == 0) break;
  }
  RepaintNeeded = true;
}

}  // namespace store
