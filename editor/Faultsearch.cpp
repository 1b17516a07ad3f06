#include "editor/Faultsearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "editor/Mappainter.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"

using store::VsfRecord;

namespace editor {

namespace {

// Slots of the store one past the last; scans run from a start to here.
int64_t EndSlot(const store::BinManager& s) { return s.SlotCount(); }

// A record in use, or none: a link may name a free slot, a following slot or a slot past the
// store in a damaged file.
VsfRecord* Live(VsfRecord* r) { return r && r->count >= 1 ? r : nullptr; }

VsfRecord* Linked(uint32_t link) { return link >= 128 ? Live(store::RecordById(link)) : nullptr; }

// The turnout type code kept in a turnout's second slot; false without one.
bool TypeCode(const VsfRecord* t, int32_t& code) {
  VsfRecord* b = store::BranchSlot(t);
  if (!b) return false;
  code = b->I32At(108);
  return true;
}
void SetTypeCode(VsfRecord* t, int32_t code) {
  if (VsfRecord* b = store::BranchSlot(t)) b->SetU32At(108, uint32_t(code));
}

// A two-slot turnout whose second slot lies in its block.
bool IsTurnout(const VsfRecord* r) { return store::IsTrackSwitch(r) && store::BranchSlot(r); }

// Rounded distances compared with a limit without the square root: the rounded distance is above
// `limit` exactly when the square reaches (limit + 0.5)^2, and below it when the square stays
// under (limit - 0.5)^2.
bool FartherThan(const store::StorePoint& a, const store::StorePoint& b, double limit) {
  const double edge = limit + 0.5;
  return store::PointDistanceSq2D(a, b) >= edge * edge;
}
bool FartherThan3D(const store::StorePoint& a, const store::StorePoint& b, double limit) {
  const double edge = limit + 0.5;
  return store::PointDistanceSq3D(a, b) >= edge * edge;
}
bool NearerThan3D(const store::StorePoint& a, const store::StorePoint& b, double limit) {
  const double edge = limit - 0.5;
  return store::PointDistanceSq3D(a, b) < edge * edge;
}
// The chord of a record rounded as PointDistance2D rounds it, by a plain square root.
int32_t Chord(const VsfRecord* r) {
  const double d = std::floor(std::sqrt(store::PointDistanceSq2D(r->points[0], r->points[3])) + 0.5);
  return d > 2147483647.0 ? INT32_MAX : int32_t(d);
}

// Visits the slots from `from` to the end of the store, a block at a time (a record never
// straddles two blocks, so the slots of one block lie side by side), until `visit` answers true.
template <typename Visit>
void Walk(const store::BinManager& s, int64_t from, Visit visit) {
  const int64_t end = s.SlotCount();
  for (int64_t n = std::max<int64_t>(from, 1); n < end;) {
    VsfRecord* first = s.SlotAt(n);
    int block = 0, index = 0;
    if (!first || !s.Locate(n, block, index)) return;
    const int64_t inBlock = (block == 0 ? s.FirstBlockSlots() : store::BinManager::kBlockSlots) - index;
    const int64_t stop = std::min(end, n + std::max<int64_t>(inBlock, 1));
    for (VsfRecord* r = first; n < stop; ++n, ++r)
      if (visit(r, n)) return;
  }
}

SearchOutcome Show(VsfRecord* r, SearchState* state, bool placed) {
  SearchOutcome o;
  o.found = r;
  o.placed = placed;
  o.centre = r->End1();
  o.outcome.repaint = true;
  if (state) state->SearchPos = store::SlotOf(r);
  return o;
}

int64_t StartAfter(int32_t pos) { return std::max<int64_t>(int64_t(pos) + 1, 1); }

// Pass 0 on one record: the fault code, 0 when none. Repairs a turnout's length stored a
// thousand times too large and the links of a turnout's second slot seen as a record of its own.
int PassZero(store::BinManager& s, VsfRecord* r, int32_t d) {
  const bool track = store::IsTrack(r);
  const bool path = store::IsPathSegment(r);
  const bool grade = store::IsLevelLine(r);
  if (!path && !grade && r->Layer() != 0x70) return 0;
  if (grade || track) {
    if ((r->kind & 7) == 0 && r->value != 0) return 1;
    if (!(r->kind & 0x08) && r->length < 100) return 2;
  }
  if (d < 100) return 3;
  if (r->Layer() < 0x70 && d > 40960000) return 4;
  if (path && store::IsStraightSegment(r)) {
    // In 64 bits: a chord of more than 2.2 km times 980 passes 32 bits.
    if (store::IsTrackSwitch(r) && int64_t(d) * 980 < int64_t(r->length))
      r->length = store::RoundToInt(double(r->length) * 0.001);
    if (std::fabs(double(d) - double(r->length)) > 0.2 * double(d)) return 8;
  }
  if (track) {
    // A turnout's second slot visited as a record of its own takes the first slot's end-1 link.
    const bool branchAlone = (r->kind & 0xF01E) == 0x401A;
    const int slot = store::SlotOf(r);
    if (VsfRecord* q = Linked(r->end1Link); q && store::LinksMatch(q, r) && !store::IsTrackSwitch(q)) {
      const store::StorePoint& p = (r->end1Link & 1) ? q->End2() : q->End1();
      if (FartherThan3D(p, r->End1(), 4)) return 31;
    }
    if (branchAlone && slot > 1)
      if (VsfRecord* before = s.SlotAt(slot - 1)) r->end1Link = before->end1Link.Get();
    if (VsfRecord* q = Linked(r->end2Link)) {
      // Mended before the test: the link naming the wrong end of the neighbour would always be
      // reported first and never reach its repair.
      if (branchAlone) {
        const store::StorePoint& other = (r->end2Link & 1) ? q->End1() : q->End2();
        if (NearerThan3D(other, r->End2(), 4)) r->end2Link ^= 1u;
      }
      if (store::LinksMatch(q, r) && !store::IsTrackSwitch(q)) {
        const store::StorePoint& p = (r->end2Link & 1) ? q->End2() : q->End1();
        if (FartherThan3D(p, r->End2(), 4)) return 32;
      }
    }
  }
  if (path) {
    const double slope = std::fabs(store::Dz(r->End2(), r->End1())) / double(d);
    if (track ? slope > 0.03 : slope > 1.0) return track ? 10 : 11;
  } else if (store::IsLevelLineMarked(r)) {
    // A NaN error compares false: not a fault.
    if (std::fabs(r->F32At(100)) > 0.001f) return 9;
  }
  return 0;
}

bool PassOne(const VsfRecord* r, int32_t chord) {
  if (!store::IsPathSegment(r) && !store::IsLevelLine(r)) return false;
  const double c = chord;
  return FartherThan(r->points[1], r->points[2], c) || FartherThan(r->points[0], r->points[2], c) ||
         FartherThan(r->points[3], r->points[1], c);
}

// A placed object (or pole) not standing on a curve-carrying line, or beyond 500 m of its ends.
int PlacedFault(const VsfRecord* r) {
  VsfRecord* parent = Linked(r->nameLink);
  if (!parent || !store::HasCurveGeometry(parent)) return 5;
  if (FartherThan(parent->End1(), r->points[1], 4096000) || FartherThan(parent->End2(), r->points[1], 4096000))
    return 6;
  return 0;
}

int PassTwo(const VsfRecord* r) {
  if (store::IsPlacedObject(r)) return PlacedFault(r);
  if (store::IsLevelLineStitch(r)) {
    VsfRecord* a = Live(store::NameRecordOf(r));
    VsfRecord* b = Live(store::BaseRecordOf(r));
    if (!store::IsCrossSection(a) || !store::IsCrossSection(b)) return 7;
  }
  return 0;
}

}  // namespace

std::string_view FaultMessage(int code) {
  switch (code) {
    case 1: return "Nieprawidłowa geometria odcinka!"_cp;
    case 2: return "Długość wyliczona mniejsza niż 12mm!"_cp;
    case 3: return "Odcinek krótszy niż 12mm!"_cp;
    case 4: return "Odcinek dłuższy niż 5km!"_cp;
    case 5: return "Obiekt wstawiany nie połączony z trajektorią!"_cp;
    case 6: return "Obiekt wstawiany jest zbyt daleko od odcinka trajektorii!"_cp;
    case 7: return "Szycie niwelet nie połączone z poprzecznymi!"_cp;
    case 8: return "Zbyt duża różnica między rzeczywistą a wyliczoną długością!"_cp;
    case 9: return "Niweleta ma błąd długości większy niż 0.1%!"_cp;
    case 10: return "Pochylenie toru większe niż 3%!"_cp;
    case 11: return "Pochylenie drogi większe niż 45°!"_cp;
    case 31: return "Końce w punkcie 1 się nie stykają!"_cp;
    case 32: return "Końce w punkcie 2 się nie stykają!"_cp;
    case 101: return "Nieprawidłowe punkty kontrolne!"_cp;
    default: return {};
  }
}

SearchOutcome FaultSearch(store::BinManager& s, SearchState& st, uint32_t editLayer) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  // The three passes in one walk: each looks at the slots of its own range, and a fault of an
  // earlier pass wins over any of a later one. Pass 0 stops the walk at its first fault, so its
  // repairs reach the same records as a pass of its own would; passes 1 and 2 only read points and
  // links that pass 0 does not change.
  const bool zero = editLayer == kLayerTracks;
  int64_t start[3];
  for (int p = 0; p < 3; ++p) start[p] = st.SearchPass == p ? StartAfter(st.SearchPos) : 1;
  VsfRecord* first[3] = {};
  int codes[3] = {};
  const int64_t from = std::min({zero ? start[0] : INT64_MAX, start[1], start[2]});
  Walk(s, from, [&](VsfRecord* r, int64_t n) {
    if (r->count < 1) return false;
    // The chord serves passes 0 and 1; only the records they look at need it.
    const bool lined = store::IsPathSegment(r) || store::IsLevelLine(r) || r->Layer() == 0x70;
    const int32_t chord = lined ? Chord(r) : 0;
    if (zero && n >= start[0])
      if (int c = PassZero(s, r, chord)) {
        first[0] = r, codes[0] = c;
        return true;
      }
    if (!first[1] && n >= start[1] && PassOne(r, chord)) first[1] = r, codes[1] = 101;
    if (!first[2] && n >= start[2])
      if (int c = PassTwo(r)) first[2] = r, codes[2] = c;
    return !zero && first[1] != nullptr;
  });
  VsfRecord* found = nullptr;
  int code = 0;
  if (first[0]) {
    found = first[0], code = codes[0];
    st.SearchPass = 0;
  } else {
    if (first[1]) found = first[1], code = codes[1];
    if (st.SearchPass == 0 || found) st.SearchPass = 1;
    if (!found) {
      found = first[2], code = codes[2];
      if (st.SearchPass == 1) st.SearchPass = 2;
    }
  }
  if (!found) {
    st.SearchPos = 0;
    return {};
  }
  if (store::IsPathSegment(found)) found->kind &= uint16_t(~0x80u);
  SearchOutcome o = Show(found, &st, store::IsPlacedObject(found));
  o.code = code;
  o.outcome.caption = std::string("!!! B Ł Ą D !!! : "_cp) + std::string(FaultMessage(code));
  return o;
}

SearchOutcome UnassignedPoles(store::BinManager& s, uint32_t editLayer) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  SearchOutcome o;
  o.clearSelection = true;
  int n = 0;
  for (int64_t i = 1; i < EndSlot(s); ++i) {
    VsfRecord* r = s.SlotAt(i);
    if (!r) break;
    if (r->count < 1 || !store::IsPole(r) || r->Layer() == 0x8E || !PlacedFault(r)) continue;
    if (n++ == 0) {
      o.found = r;
      o.placed = true;
      o.toCatenary = editLayer != kLayerTraction;
      o.centre = r->points[1];
    }
  }
  o.outcome.repaint = n > 0;
  o.outcome.caption = std::string("Znaleziono nieprawidłowych słupów: "_cp) + std::to_string(n);
  return o;
}

SearchOutcome LowSpeed(store::BinManager& s, SearchState& st, uint32_t editLayer) {
  if (editLayer != kLayerTracks) return {};
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  const int64_t start = st.SearchPass == 0 ? StartAfter(st.SearchPos) : 1;
  auto first = [&](auto test) -> VsfRecord* {
    for (int64_t n = start; n < EndSlot(s); ++n) {
      VsfRecord* r = s.SlotAt(n);
      if (!r) break;
      if (r->count >= 1 && r->limit < 10 && test(r)) return r;
    }
    return nullptr;
  };
  VsfRecord* r = first([](VsfRecord* t) { return store::IsTrack(t) && (t->length > 15 || t->end2Link >= 128); });
  if (!r) r = first([](VsfRecord* t) { return store::IsRoad(t); });
  if (!r) {
    st.SearchPos = 0;
    return {};
  }
  return Show(r, &st, false);
}

SearchOutcome PreBladeTracks(store::BinManager& s, SearchState& st, uint32_t editLayer) {
  if (editLayer != kLayerTracks) return {};
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  for (int64_t n = StartAfter(st.SearchPos); n < EndSlot(s); ++n) {
    VsfRecord* t = s.SlotAt(n);
    if (!t) break;
    int32_t c = 0;
    if (t->count < 1 || !IsTurnout(t) || !TypeCode(t, c)) continue;
    if ((uint32_t(c) & 0xFFFE0000u) == 0xFF000000u) {
      c = -int32_t(uint32_t(c) & 0x1FFFFu);
      SetTypeCode(t, c);
    }
    VsfRecord* q = Linked(t->end1Link);
    const bool joinedAtEnd2 = (t->end1Link & 1) != 0;
    double limit = 0.06 * double(t->length);
    uint32_t e = 0;
    switch (c) {
      case -8800: limit = 50790.4; break;
      case -5000: limit = 9011.2; break;
      case -9275: limit = 10649.6; break;
      case -42009: limit = 10649.6, e = 1; break;
      case -25890: {
        VsfRecord* before = q ? Linked(q->end1Link) : nullptr;
        int32_t code = 0;
        e = joinedAtEnd2 && IsTurnout(before) && TypeCode(before, code) && code == -9275 ? 1 : 0;
        break;
      }
      default: break;
    }
    // Without a track before it the switch has no pre-blade track at all: a fault.
    if (!q || (t->end1Link & 1u) != e || double(q->length) > limit) return Show(t, &st, false);
  }
  st.SearchPos = 0;
  return {};
}

SearchOutcome DoubleDoubleSided(store::BinManager& s, SearchState& st, uint32_t editLayer) {
  if (editLayer != kLayerTracks) return {};
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  for (int64_t n = StartAfter(st.SearchPos); n < EndSlot(s); ++n) {
    VsfRecord* t = s.SlotAt(n);
    if (!t) break;
    int32_t c = 0;
    if (t->count >= 1 && IsTurnout(t) && TypeCode(t, c) && (c == -9275 || c == -8027)) return Show(t, &st, false);
  }
  st.SearchPos = 0;
  return {};
}

bool ChordFitsCode(int32_t code, int64_t k) {
  switch (code) {
    case -64818: return k == 6150;
    case -42380: return k == 4238;
    case -42009: return k >= 3060 && k <= 3062;
    case -41594: return k == 3945;
    case -41566: return k == 3198;
    case -31746: return k >= 3174 && k <= 3177;
    case -25890: return k >= 2588 && k <= 3191;
    case -21109: return k >= 2109 && k <= 2114;
    case -11000: return k == 1100;
    case -9275: return k == 927 || k == 928;
    case -8800: return k == 880;
    case -5000: return k == 500;
    default: return false;
  }
}

SearchOutcome TurnoutTemplates(store::BinManager& s, SearchState& st) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  const int64_t end = EndSlot(s);
  VsfRecord* templates[2] = {};
  for (int64_t n = 1, k = 0; n < end && k < 2; ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    if (r->count >= 1 && r->Layer() == 0x77 && r->value != 0) templates[k++] = r;
  }
  int missing = 0;
  VsfRecord* shown = nullptr;
  std::string caption;
  for (int64_t n = 1; n < end; ++n) {
    VsfRecord* t = s.SlotAt(n);
    if (!t) break;
    int32_t c = 0;
    if (t->count < 1 || !IsTurnout(t) || !TypeCode(t, c)) continue;
    if (c == 0) {
      ++missing;
      for (VsfRecord* tpl : templates) {
        if (!tpl) continue;
        const double span = store::Dx(tpl->End2(), tpl->End1()) / double(tpl->value);
        if (std::fabs(double(t->length) / 8192.0 - span) < 0.01) SetTypeCode(t, int32_t(store::IdOfRecord(tpl)));
      }
      if (n > st.SearchPos && !shown) shown = t;
    } else if (c < 0) {
      // In 64 bits: a chord beyond 2.6 km times 100 passes 32 bits.
      const int64_t k = int64_t(std::floor(double(store::PointDistance2D(t->End1(), t->End2())) * 100.0 / 8192.0 + 0.5));
      if (c < -100000) {
        c = -int32_t(uint32_t(c) & 0x7FFFFFu);
        SetTypeCode(t, c);
      }
      if (!ChordFitsCode(c, k) && !shown) {
        shown = t;
        caption = std::string("Długość rozjazdu [m]: "_cp) + plat::FloatToStr(double(k) * 0.01);
      }
    }
  }
  SearchOutcome o;
  if (shown) o = Show(shown, &st, false);
  else st.SearchPos = 0;
  if (missing > 0 || !shown) caption = std::string("Rozjazdów bez szablonu: "_cp) + std::to_string(missing);
  o.outcome.caption = caption;
  return o;
}

ToolOutcome MarkWithoutBallast(store::BinManager& s) {
  s.EachCountedSlot([](VsfRecord* r) {
    if (store::IsPathSegment(r)) store::SetRecordMark(r, r->word88 == 0 ? 2 : 0);
  });
  ToolOutcome o;
  o.groupColours = true;
  o.repaint = true;
  return o;
}

}  // namespace editor
