/*
 * Serves the property pages of cross sections, level-line stitches and forest walls. The fill
 * functions turn a record into view data; they may add default textures or post masks to the
 * store, but do not alter the record shown. The other functions write a choice back after checking
 * the record's type, and in many cases raise store::RepaintNeeded. Lists come from a walk over
 * CurrentStore, while chains of sections are followed through end2Link. Coordinates are integers
 * of 8192 to the metre and chainage is in millimetres.
 */
#include "editor/Propobjects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Terrain.h"
#include "store/Texts.h"

namespace editor::proper {

using store::VsfRecord;

namespace {

constexpr std::string_view kMaskRight = "varnolet/slhm*N-f6.inc slhm *X *Y *Z *A *8 *7 *6 *5";
constexpr std::string_view kMaskLeft = "varnolet/slhm*N-f6.inc slhms *X *Y *Z *A *8 *7 *6 *5";
constexpr int32_t kNoTerrain = -81920000;  // the terrain lookup's answer where there is none

int StoreSlots() { return store::CurrentStore ? store::CurrentStore->SlotCount() : 0; }

// Every live first slot of the store, in store order.
template <typename F>
void ForEachRecord(F&& f) {
  if (store::CurrentStore)
    store::CurrentStore->EachCountedSlot([&](VsfRecord* y) {
      if (y->kind != 0) f(y);
    });
}

std::string Metres(double v) { return plat::FormatFloat("0.###", v); }

// The next cross section along +16, none at the chain's end or where it closes on itself.
VsfRecord* NextSection(VsfRecord* r, std::unordered_set<const VsfRecord*>& seen) {
  // Adding to `seen` is part of the step, so the caller must put its start record in first, or a
  // closed chain would return to it.
  VsfRecord* n = LiveRecord(r->end2Link);
  if (!store::IsCrossSection(n) || !seen.insert(n).second) return nullptr;
  return n;
}

// The item of the link at `offset` (low 7 bits cleared) in the list; item 0 when the link names
// none of it. Filling chooses only: the link is written when the user chooses an item, so that
// opening a record never changes it (a link with flags in its low bits, or to a record of
// another kind, stays as it is).
int ChooseOrStore(VsfRecord* r, int offset, const std::vector<ListItem>& items) {
  // A stored 0x1285 is compared as 0x1280. The answer -1 means an empty list, unlike 0 for a link
  // without a match.
  const uint32_t want = r->U32At(offset) & ~0x7Fu;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id == want) return int(i);
  return items.empty() ? -1 : 0;
}

std::vector<ListItem> RecordsOfKinds(uint16_t a, uint16_t b) {
  std::vector<ListItem> out;
  ForEachRecord([&](VsfRecord* y) {
    if (y->kind == a || y->kind == b) out.push_back({store::GetObjectText(y), store::IdOfRecord(y)});
  });
  return out;
}

}  // namespace

// A value below 128 consists of the low 7 flag bits alone and names no record. A count below 1 or
// a kind of 0 also rules a slot out.
VsfRecord* LiveRecord(uint32_t id) {
  if (id < 128 || !store::CurrentStore) return nullptr;
  VsfRecord* r = store::RecordById(id);
  return r && r->count >= 1 && r->kind != 0 ? r : nullptr;
}

VsfRecord* CreateDefaultNamed(uint16_t kind, std::string_view text) {
  if (!store::CurrentStore) return nullptr;
  VsfRecord* r = store::CreateRecord(kind, 1, false);
  if (!r) return nullptr;
  store::SetRecordText(r, text);
  store::LinkIntoChain(r, r);
  return r;
}

// Counts masks without asking which they are: with one present both defaults are still added,
// making three. If the second cannot be created the result is 1.
int EnsureDefaultPostMasks() {
  int masks = 0;
  ForEachRecord([&](VsfRecord* y) { masks += y->kind == kPostMaskKind; });
  if (masks >= 2 || !store::CurrentStore) return 0;
  int made = 0;
  for (auto [text, out] : {std::pair{kMaskRight, 2550}, {kMaskLeft, 2900}}) {
    VsfRecord* m = CreateDefaultNamed(kPostMaskKind, text);
    if (!m) break;
    m->SetU16At(44, uint16_t(int16_t(out)));
    m->SetU16At(46, uint16_t(int16_t(-680)));
    ++made;
  }
  return made;
}

// Brings the section to the level line's height at its own chainage. The difference between the
// looked-up z and that of Control2 is added to all points, so their heights relative to each other
// stay. Unsigned arithmetic wraps where signed overflow would be undefined.
void CurveProfile(VsfRecord* s) {
  if (!store::IsCrossSection(s) || store::IsCrossSectionMarked(s)) return;
  VsfRecord* g = LiveRecord(s->nameLink);
  if (!store::IsLevelLine(g)) return;
  store::StorePoint p = s->Control2();
  if (!store::CrossSectionAtChainage(g, s->value, p, nullptr, nullptr, 1)) return;
  const uint32_t dz = uint32_t(p.z) - uint32_t(s->Control2().z);
  for (auto& q : s->points) q.z = int32_t(uint32_t(q.z) + dz);
}

// The kind word drives the view: its lowest two bits are the post mode, 4 and 0x20 form the type,
// and 0x80 makes +72 a radius instead of a rotation. Other records get the default view.
SectionView FillSection(VsfRecord* s) {
  SectionView v;
  if (!store::IsCrossSection(s)) return v;
  const uint16_t kind = s->kind;
  v.z = Metres(s->Control2().z / 8192.0);
  v.post = PostHeightText(s);
  v.postMode = kind & 3;
  // 4 alone is item 1, 0x20 alone item 2, both item 3; SetSectionType reverses this coding.
  v.type = (kind & 0x20 ? 2 : 0) + (kind & 4 ? 1 : 0);
  v.poprzekEnabled = store::IsCrossSectionFree(s);
  v.angleEnabled = v.postMode == 0 || (kind & 0x80);
  v.radiusCaption = kind & 0x80;
  const int16_t a = s->I16At(72);
  if (kind & 0x80) {
    v.angle = Metres(a * 10.0);
  } else {
    // The rotation keeps to the low 12 bits; the top four are not part of it.
    int tenths = s->U16At(72) & 0xFFF;
    // Angles over half a turn are shown as negative: 3500 becomes -100 and reads -10, while 1800
    // stays 180.
    if (tenths > 1800) tenths -= 3600;
    v.angle = Metres(tenths * 0.1);
  }
  // word80 has two uses. With any of its low three bits set it links a related section and those
  // bits are the type; with them clear it can name a post mask.
  v.relation = int(s->word80 & 7);
  if (v.relation > 0) {
    VsfRecord* to = LiveRecord(s->word80);
    if (to && to != s) {
      v.to.push_back({store::GetObjectText(to), store::IdOfRecord(to)});
      v.toIndex = 0;
    }
  }
  // Item 0 stands for no mask, so the search below starts at 1. It compares the whole word, so a
  // link with relation bits selects no mask.
  v.posts.push_back({"none", 0});
  for (auto& item : RecordsOfKinds(kPostMaskKind, kPostMaskKind)) v.posts.push_back(item);
  if (v.posts.size() < 3) EnsureDefaultPostMasks();
  v.postIndex = 0;
  for (size_t i = 1; i < v.posts.size(); ++i)
    if (v.posts[i].id == s->word80) v.postIndex = int(i);
  v.fills = RecordsOfKinds(kSubgradeKind, kTemplateKind);
  if (v.fills.empty())
    if (VsfRecord* grass = CreateDefaultNamed(kSubgradeKind, "grass")) {
      // The sizes a sub-grade texture is given when a file is read, so that it saves and reads
      // back as it was made.
      grass->SetU32At(20, 5000);
      grass->SetU32At(24, 5000);
      v.fills.push_back({store::GetObjectText(grass), store::IdOfRecord(grass)});
    }
  v.fillIndex = ChooseOrStore(s, 84, v.fills);
  return v;
}

const NumberField& SectionHeightField() {
  static const NumberField field{"Wysokość poprzeczki [m]"_cp, kCoordinateMin, kCoordinateMax};
  return field;
}

const NumberField& SectionAngleField(bool radius) {
  // The radius is a signed 16-bit word of tens of metres; the rotation is brought into one turn
  // whatever the number of turns typed.
  static const NumberField fields[2] = {{"Dodatkowy kąt obrotu [°]"_cp, -3600, 3600},
                                        {"Promień łuku pionowego [m]"_cp, -327680, 327670}};
  return fields[radius ? 1 : 0];
}

HeightChange StoreSectionHeight(VsfRecord* s, std::string_view zText, std::string_view aText, bool fromZ) {
  HeightChange out;
  if (!store::IsCrossSection(s)) return out;
  if (fromZ) {
    const std::optional<double> metres = ReadNumberField(zText, SectionHeightField(), &out.refusal);
    if (!metres) return out;
    const int32_t z = store::RoundToInt(*metres * 8192);
    // Heights are compared in store units, 2.5 m being 20480, so entering the same height does not
    // set 0x80.
    if (!(s->kind & 0x80) && s->Control2().z != z) {
      s->kind |= 0x80;
      out.lockedNow = true;
      // Once 0x80 is set +72 is read as a radius, so the old angle must be replaced; 1000 stands
      // for 10000 m.
      s->SetU16At(72, 1000);
      if ((s->kind & 0x24) == 0x20) s->SetU32At(104, 0);
    }
    s->Control2().z = z;
    out.relabel = true;
    store::RepaintNeeded = true;
    return out;
  }
  const bool radius = s->kind & 0x80;
  const std::optional<double> typed = ReadNumberField(aText, SectionAngleField(radius), &out.refusal);
  if (!typed) return out;
  if (radius) {
    int32_t r = store::RoundToInt(*typed * 0.1);
    // A radius of 0 is not stored: 4 m rounds to 0 tens and becomes 1, that is 10 m.
    if (r == 0) r = 1;
    s->SetU16At(72, uint16_t(int16_t(r)));
    if ((s->kind & 0x24) == 0x20) s->SetU32At(104, 0);
  } else {
    long long a = store::RoundToInt(*typed * 10);
    // A remainder of a negative number is negative, hence the added turn: -90 degrees is -900 and
    // becomes 2700. Exactly 3600 is kept and still fits the 12 bits.
    if (a < 0 || a > 3600) a = ((a % 3600) + 3600) % 3600;
    s->SetU16At(72, uint16_t(a & 0xFFF));
  }
  store::RepaintNeeded = true;
  return out;
}

// Returns the mode really set. With 0x40 in the kind only bit 0 survives, so 2 becomes 0 and 3
// becomes 1.
int SetPostMode(VsfRecord* s, int mode, bool fix80Ticked, bool& angleCleared) {
  angleCleared = false;
  mode &= 3;
  if (!store::IsCrossSection(s)) return mode;
  if (s->kind & 0x40) mode &= 1;
  const int old = s->kind & 3;
  // Going from a post to none clears the 12 angle bits and keeps the four above them.
  if (!fix80Ticked && old != 0 && mode == 0) {
    s->SetU16At(72, s->U16At(72) & 0xF000);
    angleCleared = true;
  }
  s->kind = uint16_t((s->kind & ~3u) | unsigned(mode));
  store::RepaintNeeded = true;
  return mode;
}

int CopyAutomaticPosts(VsfRecord* s, bool alternate) {
  if (!store::IsCrossSection(s)) return 0;
  // Mode bit and mask are taken before the loop, which rewrites the start section's own mode too.
  int a = s->kind & 1;
  const uint32_t mask = s->word80;
  std::unordered_set<const VsfRecord*> seen{s};
  int visited = 0;
  for (VsfRecord* x = s; x && visited < StoreSlots(); x = NextSection(x, seen)) {
    ++visited;
    x->word80 = mask;
    if (x->kind & 0x40) continue;
    x->kind &= uint16_t(~3u);
    const int32_t c = x->value;
    if (alternate) a = int((c / 100000) & 1);
    // Posts go to multiples of 100 m. Dropping the low three bits lets 100000 to 100007 mm count
    // as 100 m. With `alternate`, 200000 gives mode 2 and 300000 gives mode 3; otherwise the start
    // section's lowest bit decides.
    if ((c & ~7) % 100000 == 0) {
      x->kind |= uint16_t(2 + a);
      CurveProfile(x);
    }
  }
  store::RepaintNeeded = true;
  return visited;
}

// True only when type item 2, which is 0x20 without 4, would be left for another one.
bool TypeChangeAsks(const VsfRecord* s, int item) {
  if (!store::IsCrossSection(s)) return false;
  const unsigned bits = (item & 2 ? 0x20u : 0) | (item & 1 ? 4u : 0);
  return (s->kind & 0x24) == 0x20 && (s->kind & 0x24) != bits;
}

void SetSectionType(VsfRecord* s, int item, bool clearName) {
  if (!store::IsCrossSection(s)) return;
  const unsigned bits = (item & 2 ? 0x20u : 0) | (item & 1 ? 4u : 0);
  // The 40 bytes from +88 include the word at +104, which other functions here zero separately.
  if (clearName) std::memset(s->Bytes() + 88, 0, 40);
  s->kind = uint16_t((s->kind & ~0x24u) | bits);
  store::RepaintNeeded = true;
}

void RepairSection(VsfRecord* s) {
  if (!store::IsCrossSection(s)) return;
  if ((s->kind & 0xA4) == 0xA0) s->SetU32At(104, 0);
  CurveProfile(s);
  store::RepaintNeeded = true;
}

// Puts Control2 4342 units, about 0.53 m, above the terrain and leaves the other points alone.
// Without terrain the section is unchanged.
std::optional<std::string> SectionOnTerrain(VsfRecord* s) {
  if (!store::IsCrossSection(s)) return std::nullopt;
  const double h = std::trunc(store::TerrainHeightAt(s->Control2(), nullptr, false));
  if (!(h > kNoTerrain)) return std::nullopt;
  s->Control2().z = int32_t(std::min(h + 4342, 2147483647.0));
  return Metres(s->Control2().z / 8192.0);
}

std::vector<ListItem> SectionsNear(VsfRecord* s) {
  std::vector<ListItem> out;
  if (!store::IsCrossSection(s)) return out;
  // This is 200 m, measured in plan. Doubles are used because the squares would overflow 32-bit
  // integers.
  const double limit = 1638400.0;
  ForEachRecord([&](VsfRecord* y) {
    if (y == s || !store::IsCrossSection(y) || y->nameLink == s->nameLink) return;
    const double dx = double(y->Control1().x) - double(s->Control1().x);
    const double dy = double(y->Control1().y) - double(s->Control1().y);
    if (dx * dx + dy * dy < limit * limit) out.push_back({store::GetObjectText(y), store::IdOfRecord(y)});
  });
  return out;
}

// An id of 0 clears the whole word, type included. Otherwise 0x1280 with type 2 becomes 0x1282.
void SetRelatedSection(VsfRecord* s, uint32_t id, int type) {
  if (!store::IsCrossSection(s)) return;
  s->word80 = id ? (id & ~0x7Fu) | uint32_t(type & 0x7F) : 0;
}

// The type changes first and keeps the old link; a chosen section then replaces the link too,
// except for type 0, where it is ignored.
void SetRelationType(VsfRecord* s, int type, uint32_t chosenId) {
  if (!store::IsCrossSection(s)) return;
  s->word80 = (s->word80 & ~0x7Fu) | uint32_t(type & 0x7F);
  if (chosenId && type >= 1) s->word80 = (chosenId & ~0x7Fu) | uint32_t(type & 0x7F);
}

std::string PostHeightText(const VsfRecord* s) {
  return Metres((double(s->points[1].z) - double(s->points[2].z)) / 8192.0);
}

const NumberField& PostHeightField() {
  static const NumberField field{"Słupek nad poprzeczką [m]"_cp, -0.2, 0.8};
  return field;
}

bool SetPostHeight(VsfRecord* s, std::string_view text, std::string* refusal) {
  if (!store::IsCrossSection(s)) return false;
  const std::optional<double> metres = ReadNumberField(text, PostHeightField(), refusal);
  if (!metres) return false;
  // Cuts to tenths of a millimetre, each 0.8192 units: 0.5 m is 5000 and becomes 4096.
  const double v = std::trunc(*metres * 10000);
  s->Control1().z = int32_t(uint32_t(s->Control2().z) + uint32_t(int32_t(std::trunc(v * 0.8192 + 0.5))));
  store::RepaintNeeded = true;
  return true;
}

std::string SetPostAbove(VsfRecord* s, int tagMm) {
  if (!store::IsCrossSection(s)) return {};
  s->Control1().z = int32_t(uint32_t(s->Control2().z) + uint32_t(store::RoundToInt(tagMm * 8.192)));
  store::RepaintNeeded = true;
  return PostHeightText(s);
}

void MakeLevelCrossing(VsfRecord* s) {
  if (!store::IsCrossSection(s)) return;
  s->kind = uint16_t((s->kind & ~4u) | 0x20u);
  store::SetCurveText(s, "przejazd;Z=" + Metres(s->Control2().z / 8192.0));
  store::RepaintNeeded = true;
}

const NumberField& RenumberField() {
  static const NumberField field{"Dodaj do kilometrażu [m]"_cp, -1000000, 1000000};
  return field;
}

// Truncates as RenumberSections does, so a step it would ignore is not offered: 0.0004 m comes to
// 0 mm.
bool RenumberEnabled(std::string_view text) {
  const std::optional<double> metres = ReadNumberField(text, RenumberField());
  return metres && std::trunc(*metres * 1000) != 0;
}

// Shifts s and the sections reached after it; the result counts those moved, not those visited.
int RenumberSections(VsfRecord* s, std::string_view text, std::string* refusal) {
  const std::optional<double> metres = ReadNumberField(text, RenumberField(), refusal);
  if (!metres) return 0;
  const double d = std::trunc(*metres * 1000);
  if (d == 0 || !store::IsCrossSection(s)) return 0;
  const int32_t step = store::RoundToInt(d);
  std::unordered_set<const VsfRecord*> seen{s};
  int moved = 0, visited = 0;
  for (VsfRecord* x = s; x && visited < StoreSlots(); x = NextSection(x, seen), ++visited) {
    const std::string name = store::GetObjectText(x);
    // A name with '=' is passed over unless it also contains "Z=", yet the walk continues behind
    // it.
    if (name.find('=') == std::string::npos || name.find("Z=") != std::string::npos) {
      x->value += step;
      ++moved;
    }
  }
  store::RepaintNeeded = true;
  return moved;
}

// A wall keeps its count in 16 bits, a stitch in 32. If no texture of the fitting kind exists one
// is created, so the list stays empty only when that fails.
StitchView FillStitch(VsfRecord* r) {
  StitchView v;
  if (!store::IsForestWall(r) && !store::IsLevelLineStitch(r)) return v;
  v.wall = store::IsForestWall(r);
  const uint16_t kind = v.wall ? kWallTextureKind : kStitchTextureKind;
  if (v.wall) {
    v.count = r->I16At(80);
  } else {
    v.count = r->I32At(80);
    v.fan = r->kind & 0x20;
  }
  v.textures = RecordsOfKinds(kind, kind);
  if (v.textures.empty()) {
    VsfRecord* t = CreateDefaultNamed(kind, v.wall ? "forest01" : "grass");
    if (t && v.wall) {
      t->SetU32At(20, 36000);
      t->SetU32At(24, 18000);
    }
    if (t) v.textures.push_back({store::GetObjectText(t), store::IdOfRecord(t)});
  }
  v.textureIndex = ChooseOrStore(r, 84, v.textures);
  return v;
}

// Fan bit and count are written before FitLevelLineStitch is called on the record. A stitch's
// count is held to 0 to 10, and a wall ignores `fan`.
void ApplyStitch(VsfRecord* r, bool fan, int count) {
  if (store::IsLevelLineStitch(r)) {
    r->kind = uint16_t(fan ? r->kind | 0x20u : r->kind & ~0x20u);
    r->SetU32At(80, uint32_t(std::clamp(count, 0, 10)));
    store::FitLevelLineStitch(r);
  } else if (store::IsForestWall(r)) {
    r->SetU16At(80, uint16_t(int16_t(std::clamp(count, -32768, 32767))));
  } else {
    return;
  }
  store::RepaintNeeded = true;
}

}  // namespace editor::proper
