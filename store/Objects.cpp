/*
 * Keeps placed objects consistent with the line they stand on. ReshapeObject follows the name link
 * to a segment, projects the object onto it, then derives chainage, angle, lateral offset or
 * position, and height, before the object's group decides which further points are built. Moving
 * an object and reshaping all objects of a line go through it, and point objects end in
 * PlaceObjectOutline. Links carry a record ID with an end code in the low 7 bits, so comparisons
 * mask those bits and re-pointing keeps them. Records are looked up in CurrentStore, which must be
 * the store that holds the object.
 */
#include "store/Objects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "store/EditorState.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Editing.h"
#include "store/Gradelines.h"
#include "store/Poles.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Storewide.h"
#include "store/Texts.h"

namespace store {

namespace {


int32_t WithSign(int32_t magnitude, bool negative) {
  return negative ? -std::abs(magnitude) : std::abs(magnitude);
}
int16_t ClampToI16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The lateral offset of the object from p across the direction (u, v) per millimetre.
int32_t OffsetFrom(const VsfRecord* obj, const StorePoint& p, double u, double v) {
  // Inverts position = p + offset * (v, u). Dividing by the larger component keeps the divisor
  // away from zero on lines that run nearly along an axis; u is 0 here only if v is 0 too.
  const StorePoint& o = obj->points[kControl1];
  if (std::fabs(u) >= std::fabs(v)) return u == 0 ? 0 : RoundToInt(Dy(o, p) / u);
  return RoundToInt(Dx(o, p) / v);
}

// A line with one even grade: both end slopes within 0.001 of the slope end to end.
bool HasEvenGrade(const VsfRecord* t, double& slope) {
  auto grade = [](const StorePoint& a, const StorePoint& b) {
    return std::atan2(Dz(b, a), std::hypot(Dx(b, a), Dy(b, a)));
  };
  // The slope is an angle in radians and is written even when the answer is false, so callers may
  // use it only after true.
  slope = grade(t->points[kEnd1], t->points[kEnd2]);
  return std::fabs(grade(t->points[kEnd1], t->points[kControl1]) - slope) <= 0.001 &&
         std::fabs(grade(t->points[kControl2], t->points[kEnd2]) - slope) <= 0.001;
}

// A fouling-point marker stands where its two tracks are the given distance apart.
void PlaceFoulingPoint(VsfRecord* obj, VsfRecord* t, VsfRecord* line, StorePoint& p, double& u, double& v,
                       double s) {
  // A marker whose base link names its own track has no second track: the link is dropped and the
  // marker starts again from that track's control point.
  VsfRecord* b = RecordById(obj->baseLink);
  if (b == t) {
    obj->baseLink = 0;
    b = nullptr;
    obj->Control1() = t->Control1();
  }
  // The distance is in metres and the offset in millimetres, half to each track: 3.5 gives 1750.
  // Without a second track the sign of the stored offset picks the side.
  const double half = std::fabs(double(obj->F32At(104))) * 500;
  const double side = b ? SideOfChord(t, b->Control1()) * -s : double(obj->I16At(80));
  const int32_t offset = side >= 0 ? RoundToInt(half) : RoundToInt(-half);
  obj->SetU16At(80, uint16_t(ClampToI16(offset)));
  obj->Control1().x = RoundToInt(double(p.x) + offset * v);
  obj->Control1().y = RoundToInt(double(p.y) + offset * u);
  if (CurrentEditorState && CurrentEditorState->markerPoints[0].x == 0) {
    CurrentEditorState->markerPoints[0] = p;
    CurrentEditorState->markerPoints[1] = obj->Control1();
  }
  if (IsTrack(b)) {
    const StorePoint o = obj->Control1();
    // The marker must lie on the parallel to the first track through this point; dA is that
    // parallel's constant along the normal (v, u).
    const double dA = double(o.x) * v + double(o.y) * u;
    // The nearest segment may be another than the one linked, so the base link is re-pointed with
    // its end code kept.
    b = NearestOnSegment(b, o, nullptr, true);
    if (b) {
      obj->baseLink = IdOfRecord(b) | (obj->baseLink & 0x7F);
      StorePoint q = o;
      double bd = 0;
      ProjectOntoSegment(b, q, &bd, true, nullptr);
      bd -= std::numbers::pi / 2;
      double u2 = std::sin(bd) * kUnitsPerMm, v2 = std::cos(bd) * kUnitsPerMm;
      // The second track's normal may point away from the marker. If the offset measured along it
      // has the other sign, the normal is reversed, so that the same offset leads from the second
      // track towards the marker.
      const int32_t w = OffsetFrom(obj, q, u2, v2);
      if (double(offset) * w < 0) u2 = -u2, v2 = -v2;
      const double qx = RoundToInt(double(q.x) + offset * v2), qy = RoundToInt(double(q.y) + offset * u2);
      const double dB = qx * v2 + qy * u2;
      // The meeting point of p.(v, u) = dA and p.(v2, u2) = dB.
      if (std::fabs(v) >= std::fabs(v2)) {
        // Puts x = (dA - u * y) / v into the second equation and solves for y; the other branch
        // swaps the roles, so the division is by the larger of v and v2. Parallel tracks give yc =
        // 0, and the marker keeps its place beside the first track.
        const double yc = u2 - v2 * u / v;
        if (v != 0 && yc != 0) {
          const int32_t y = RoundToInt((dB - v2 * dA / v) / yc);
          obj->Control1().y = y;
          obj->Control1().x = RoundToInt((dA - u * y) / v);
        }
      } else {
        const double yc = u - v * u2 / v2;
        if (v2 != 0 && yc != 0) {
          const int32_t y = RoundToInt((dA - v * dB / v2) / yc);
          obj->Control1().y = y;
          obj->Control1().x = RoundToInt((dB - u2 * y) / v2);
        }
      }
    }
  }
  // The caller's p moves to the marker, because the height it goes on to use must be that of the
  // line at the marker, not at the earlier projection.
  p = obj->Control1();
  if (line) {
    int32_t c = ChainageAtPoint(line, p);
    if (c >= 0) CrossSectionAtChainage(line, c, p, nullptr, nullptr, 1);
  } else {
    p.z = t->Control1().z.Get();
  }
}

}  // namespace

// The factor is pi / 1800: a word whose low bits hold 900 gives 1.5708, a right angle.
double AngleOf12Bits(uint16_t word) { return (word & 0xFFF) * 0.001745329252; }
int PlacementFlags(uint16_t word) { return word >> 12; }

void SetWordHighNibble(unsigned char* block, int value) {
  if (!block) return;
  // The word is put together byte by byte, low byte first, so the block needs no alignment. A
  // value of 17 shifts to 0x11000, and the cut to 16 bits leaves 1 in the top four.
  const uint16_t word = uint16_t(block[6] | block[7] << 8);
  const uint16_t set = uint16_t((unsigned(value) << 12) + (word & 0x0FFF));
  block[6] = uint8_t(set), block[7] = uint8_t(set >> 8);
}

void SetAngleTenths(unsigned char* block, double degrees) {
  if (!block) return;
  // Adds a full turn and a half tenth before rounding down: -90 gives 2700. Angles below a
  // negative full turn stay negative after fmod and get another 3600, so -400 ends as 3200. An
  // angle that is not finite is stored as 0.
  double t = std::floor(degrees * 10 + 3600.5);
  if (!std::isfinite(t)) t = 0;
  int tenths = int(std::fmod(t, 3600.0));
  if (tenths < 0) tenths += 3600;
  const uint16_t word = uint16_t(block[6] | block[7] << 8);
  const uint16_t set = uint16_t((word & 0xF000) | tenths);
  block[6] = uint8_t(set), block[7] = uint8_t(set >> 8);
}

// The steps depend on each other: settle the segment, find the point p on it, fix chainage and
// angle, then offset or position, then height, and last the points of the group. An object on no
// path segment skips straight to the group's points, using its own position and angle.
bool ReshapeObject(VsfRecord* obj, int flags) {
  if (!obj) return false;
  StorePoint p = obj->Control1();
  if ((OptionWords[0] & (1u << 15)) && IsPole(obj)) {
    if (const VsfRecord* g = RecordById(obj->baseLink)) {
      StorePoint q = p;
      double ga = g->angle;
      if (IntersectNormalLines(q, g->points[kControl1], obj->Control1(), ga, ga + std::numbers::pi / 2)) {
        // The pole is shifted onto the intersection only for a distance of 3 to 1638; a smaller
        // one is left as it is, and a larger one is not taken for a correction.
        int32_t d = PointDistance2D(q, obj->Control1());
        if (d >= 3 && d <= 1638) obj->Control1().x = q.x.Get(), obj->Control1().y = q.y.Get();
      }
    }
  }
  double a = double(obj->angle) - std::numbers::pi / 2;
  if (!std::isfinite(a)) a = -std::numbers::pi / 2;  // a damaged angle must not turn into wild coordinates
  // With a a quarter turn behind the direction of the line, (v, u) points across it and (-u, v)
  // along it, both scaled to one millimetre.
  double u = std::sin(a) * kUnitsPerMm, v = std::cos(a) * kUnitsPerMm;
  int q = 1;
  VsfRecord* line = nullptr;
  const int layer = obj->Layer();
  VsfRecord* t = obj->nameLink >= 128 ? RecordById(obj->nameLink) : nullptr;
  if (t && t->count < 1 && CurrentStore) {
    // The second slot of a turnout stands for the turnout's branch.
    VsfRecord* before = CurrentStore->SlotAt(int64_t(SlotOf(t)) - 1);
    if (before && before->count == 2 && IsTrackSwitch(before) && BranchSlot(before) == t) {
      obj->nameLink = IdOfRecord(before) | 2;
      t = before;
    }
  }
  VsfRecord* placed = t;  // the slot the object is placed on
  if (t && (obj->nameLink & 0x7E) != 0) {
    // Each slot has two ends, so codes 2 and 3 need a record of two slots. With a count of 1 the
    // test is 2 <= 2 and the code falls back to 0 or 1; with a count of 2 it stands.
    if (2 * t->count <= int(obj->nameLink & 0x7F))
      obj->nameLink &= ~0x7Eu;
    else if (IsTrackSwitch(t) && IsPole(obj) && BranchSlot(t))
      placed = BranchSlot(t);
  }
  const VsfRecord* n = RecordById(obj->word84);
  if (t && IsPathSegment(placed)) {
    // The first end link and the name link agree but for the end bit: the object sits on an end of
    // its segment, takes that end as its point and the segment's sign for its value.
    if (((obj->end1Link ^ obj->nameLink) & ~1u) == 0) {
      p = (obj->end1Link & 1) ? placed->End2() : placed->End1();
      obj->value = WithSign(obj->value, placed->value < 0);
    }
    // Objects that pass this test may change to a neighbouring segment nearer to them, but not
    // close to the far end of a turnout or of its branch, where they stay on the segment they
    // have.
    if ((!IsSignalOfType(obj, -1) || (obj->kind & 7) == 0) && layer != 0xA4) {
      bool nearTurnoutEnd = false;
      if (IsTrackSwitch(placed)) {
        nearTurnoutEnd = PointDistanceSq3D(placed->End2(), p) < 40960.0 * 40960.0;
        if (const VsfRecord* br = BranchSlot(placed))
          nearTurnoutEnd = nearTurnoutEnd || PointDistanceSq3D(br->points[kEnd2], p) < 40960.0 * 40960.0;
      }
      if (!nearTurnoutEnd) {
        VsfRecord* found = NearestOnSegment(placed, p, nullptr, layer == 0xA5);
        if (found && found != placed) {
          obj->nameLink = IdOfRecord(found) | (obj->nameLink & 0x7F);
          placed = found;
        }
      }
    }
    VsfRecord* named = RecordById(placed->nameLink);
    // Chainage and height come from the level line, which is the segment itself or the record it
    // names. Without one, the height is that of the segment's control point and the value's
    // magnitude stays.
    line = IsLevelLine(placed) ? placed : IsLevelLine(named) ? named : nullptr;
    // With flag 0x40 the chainage is the master and gives the point; otherwise the point gives the
    // chainage further down.
    if ((obj->flags & 0x40) && obj->value != 0 && line)
      PointAtChainage(line, std::abs(obj->value.Get()), p, a);
    ProjectOntoSegment(placed, p, &a, layer == 0xA5, nullptr);
    a -= std::numbers::pi / 2;
    if (a <= -std::numbers::pi) a += 6.28318530718;
    double s = 1;
    if (line) {
      // The angle is to follow the level line, so a segment running against it is turned by half a
      // turn; s hands that reversal on to the fouling point.
      if (!SameChordDirection(line, placed)) {
        a += a > 0 ? -std::numbers::pi : std::numbers::pi;
        s = -1;
      }
      int32_t c = (obj->flags & 0x40) ? obj->value.Get() : ChainageAtPoint(line, p);
      // The magnitude of the value is the chainage and its sign the way the object faces: -500 at
      // a new chainage of 620 becomes -620.
      obj->value = WithSign(c, obj->value < 0);
      CrossSectionAtChainage(line, std::abs(c), p, nullptr, nullptr, 1);
    } else {
      p.z = placed->Control1().z.Get();
      if (placed->value < 0) {
        a += a > 0 ? -std::numbers::pi : std::numbers::pi;
        s = -1;
      }
    }
    if (IsPole(obj) && obj->baseLink != 0) {
      VsfRecord* base = RecordById(obj->baseLink);
      if (!base) {
        // A pole whose base record is gone keeps its angle and the end code of the link. One whose
        // base is of a layer below 0x80 loses the whole link, but its angle also stays for this
        // call.
        obj->baseLink &= 0x7Fu;
      } else if (base->Layer() < 0x80) {
        obj->baseLink = 0;
      } else {
        obj->angle = float(LineNormalAngle(base, 127) + ((obj->baseLink & 1) ? 0 : std::numbers::pi));
        if (line) {
          double cross = CrossProduct2D(obj->Control1(), obj->End1(), line->End1(), line->End2());
          obj->value = WithSign(obj->value, cross > 0);
        }
      }
    } else {
      // An object of these layers with end links to something other than its line keeps its own
      // angle.
      const bool outlineOnEnds = ((layer >= 0xA0 && layer <= 0xA3) || (layer >= 0xA8 && layer <= 0xAB)) &&
                                 (obj->end1Link != 0 || obj->end2Link != 0) &&
                                 ((obj->end1Link ^ obj->nameLink) & ~0x7Fu) != 0;
      if (!outlineOnEnds) {
        double angle = a + std::numbers::pi / 2;
        if (!IsPole(obj) && n) angle += AngleOf12Bits(n->U16At(50));
        if (obj->value < 0) angle += std::numbers::pi;
        obj->angle = float(angle);
      }
    }
    u = std::sin(a) * kUnitsPerMm, v = std::cos(a) * kUnitsPerMm;
    q = obj->value < 0 ? -1 : 1;
    const int32_t offset = obj->I16At(80);
    // Kind bit 0x80 says which of the two is the master. When it is clear and the object has a
    // height, the position stays and the offset is measured from it; otherwise the position is
    // built from the offset, and the bit is set so that later calls do the same.
    if (!(obj->kind & 0x80) && obj->Control1().z != 0) {
      obj->SetU16At(80, uint16_t(ClampToI16(OffsetFrom(obj, p, u, v))));
    } else {
      obj->kind |= 0x80;
      if (layer == 0xA5) {
        PlaceFoulingPoint(obj, placed, line, p, u, v, s);
      } else {
        obj->Control1().x = RoundToInt(double(p.x) + offset * v);
        obj->Control1().y = RoundToInt(double(p.y) + offset * u);
      }
    }
    if ((obj->kind & 0x40) || IsPole(obj)) {
      const double heightOffset = obj->I16At(82) * kUnitsPerMm;
      obj->Control1().z = RoundToInt(double(p.z) + heightOffset);
      double slope;
      // On a straight of even grade the height is worked out from the first end instead, distance
      // times the tangent of the slope, replacing the one set just above.
      if (IsStraightSegment(placed) && HasEvenGrade(placed, slope)) {
        const double along = std::hypot(Dx(p, placed->End1()), Dy(p, placed->End1()));
        obj->Control1().z =
            ToInt32(double(RoundToInt(along * std::tan(slope) + heightOffset)) + placed->End1().z);
      }
    }
  }
  const int group = obj->Group();
  // Read again, since the steps above may have stored a new offset.
  const double offset = obj->I16At(80);
  if (group == 8) {
    UpdatePoleGeometry(obj, &p, (flags & 2) != 0);
    obj->End1().z = ToInt32(double(p.z) - (line ? RoundToInt(kUnitsPerMm * line->U16At(80)) : 0));
    return true;
  }
  if (group == 9) {
    double f = q;
    if (n && (obj->kind & 7) >= 4 && GetObjectName(const_cast<VsfRecord*>(n)).find('k') != std::string::npos)
      f = 0;
    // The point lies at the lateral offset and 4000 mm along the line, ahead or behind by the
    // facing in f; with f = 0 it stays beside p.
    obj->End1().x = ToInt32(std::floor(double(p.x) + offset * v - 4000 * f * u + 0.5));
    obj->End1().y = ToInt32(std::floor(double(p.y) + offset * u + 4000 * f * v + 0.5));
    obj->End1().z = ToInt32(double(obj->Control1().z) + 32768);
    return true;
  }
  if (group == 10 || group == 11) return PlaceObjectOutline(obj, obj->Control1(), obj->angle);
  return false;
}

void ReshapeObjectsOn(const VsfRecord* line) {
  BinManager* s = CurrentStore;
  if (!line || !s) return;
  const uint32_t id = IdOfRecord(line);
  if (id == 0) return;
  // No index leads from a line to its objects, so each call walks the whole store. Slots without a
  // count are passed over because they begin no record.
  for (int n = 1; n < s->SlotCount(); ++n) {
    VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->count >= 1 && IsPlacedObject(r) && (r->nameLink & ~0x7Fu) == id) ReshapeObject(r, 0);
  }
}

bool MoveObjectTo(VsfRecord* obj, int32_t x, int32_t y) {
  if (!obj) return false;
  // On a path segment with kind bit 0x80 set, the reshape applies the stored offset again, so only
  // the part of the move along the line lasts.
  obj->Control1().x = x, obj->Control1().y = y;
  return ReshapeObject(obj, 0);
}

void UpdateClearanceFromTrack(VsfRecord* obj) {
  if (!obj) return;
  // Cleared first, so an object whose track is gone ends with a height offset of 0.
  obj->SetU16At(82, 0);
  VsfRecord* t = RecordById(obj->nameLink);
  if (!t) return;
  int32_t h = 0;
  if (IsTrack(t)) {
    if (VsfRecord* profile = RecordById(t->word84); IsNameRecord(profile)) {
      // This writes the default into the shared profile record, so it changes for every track that
      // names it. With a surface value of 20 the object's offset becomes -200.
      if (profile->U16At(36) == 0) profile->SetU16At(36, 180);
      h -= profile->I16At(36);
    }
  }
  if (IsPathSegment(t)) {
    if (VsfRecord* surface = RecordById(t->word88); IsNameRecord(surface)) h -= surface->I16At(30);
  }
  obj->SetU16At(82, uint16_t(ClampToI16(h)));
}

bool FlipObjectSide(VsfRecord* obj) {
  if (!obj) return true;
  // Negating through unsigned arithmetic avoids overflow for the smallest 32-bit value.
  auto negate = [](VsfRecord* r) { r->value = int32_t(0u - uint32_t(r->value.Get())); };
  if (IsPole(obj)) {
    negate(obj);
    // Bit 0 of the base link decides whether ReshapeObject adds half a turn to the base's normal.
    // The pole is not reshaped here, so its derived points wait for the next reshape.
    if (obj->baseLink >= 128) obj->baseLink ^= 1u;
    return true;
  }
  if (obj->Layer() == 0xA9) {
    if (obj->end1Link != 0 || obj->end2Link != 0) return false;
    // Zero cannot carry a sign, so a value of 0 becomes -1000 to record the turned side.
    if (obj->value == 0)
      obj->value = -1000;
    else
      negate(obj);
    ReshapeObject(obj, 0);
    const uint32_t id = IdOfRecord(obj);
    BinManager* s = CurrentStore;
    for (int n = 1; s && id != 0 && n < s->SlotCount(); ++n) {
      VsfRecord* r = s->SlotAt(n);
      if (!r) break;
      // Poles based on this object take their angle from it, so they are toggled and reshaped only
      // after it has its new angle.
      if (r->count >= 1 && IsPole(r) && (r->baseLink & ~0x7Fu) == id) {
        r->baseLink ^= 1u;
        ReshapeObject(r, 0);
      }
    }
  }
  return true;
}

bool PlaceObjectOutline(VsfRecord* obj, const StorePoint& p, double theta) {
  if (!obj) return true;
  const VsfRecord* n = RecordById(obj->word84);
  if (!IsNameRecord(n)) n = nullptr;
  double hx = 0, hy = 0, ox = 0, oy = 0;
  if (n) {
    // hx is the half size along theta and hy the one across it, in millimetres; oy and ox shift
    // the middle in the same two directions.
    hx = n->I32At(20) / 2, hy = n->I32At(24) / 2;
    ox = n->I16At(44), oy = n->I16At(48);
  }
  double a = obj->F32At(100), b = obj->F32At(104);
  if (!std::isfinite(a)) a = 0;
  if (!std::isfinite(b)) b = 0;
  switch (obj->Layer()) {
    case 0xA1:
    case 0xAB:
      // The object's own sizes are in metres and add to those of the name record, half to each
      // side: 2.5 adds 1250.
      hy += 500 * a, hx += 500 * b;
      break;
    case 0xA3:
      hy += 1000 * a, hx += 1000 * b;
      break;
    case 0xA4:
      hy = hx;
      if (hx == 0) hx = 1000 * a;
      a = hx * 0.001;
      break;
    case 0xA5:
      hx = hy = 500 * b;
      break;
    case 0xA6:
      hx = hy = 1000 * b;
      break;
    case 0xA7:
      hx = hy = 1000 * a;
      break;
    case 0xA9:
      hy = 500 * a, hx += 500 * b;
      break;
    default:
      break;
  }
  if (n) {
    // The flags move the outline by half its size so that p lies on an edge: with hy = 1250 and
    // low bits 1, the outline reaches from 0 to 2500 across, before any ox.
    const int t = PlacementFlags(n->U16At(50));
    if ((t & 3) == 1) ox += hy;
    if ((t & 3) == 3) ox -= hy;
    if ((t & 12) == 4) oy -= hx;
    if ((t & 12) == 12) oy += hx;
  }
  if (!std::isfinite(theta)) theta = 0;
  double u = std::sin(theta) * kUnitsPerMm, v = std::cos(theta) * kUnitsPerMm;
  auto corner = [&](double along, double across) {
    return MakePoint(RoundToInt(double(p.x) + along * v - across * u),
                     RoundToInt(double(p.y) + along * u + across * v), p.z);
  };
  obj->End1() = corner(oy - hx, ox + hy);
  if ((obj->Layer() & 0x0C) == 0x04) u = 0, v = kUnitsPerMm;  // these layers lie square to the map
  const StorePoint second = corner(oy - hx, ox - hy);
  // This corner is kept as two plain words, x and y, with no height.
  obj->SetU32At(92, uint32_t(second.x.Get())), obj->SetU32At(96, uint32_t(second.y.Get()));
  obj->Control2() = corner(oy + hx, ox - hy);
  obj->End2() = corner(oy + hx, ox + hy);
  // For this layer u and v were just reset, so the linked track is laid along the map's x axis, hx
  // to each side of p. Both ends must be set before the segment is recomputed.
  if (obj->Layer() == 0xA4 && hx > 1000) {
    if (VsfRecord* track = RecordById(obj->nameLink); IsTrack(track)) {
      track->End1().x = RoundToInt(double(p.x) + hx * v), track->End1().y = RoundToInt(double(p.y) + hx * u);
      track->End2().x = RoundToInt(double(p.x) - hx * v), track->End2().y = RoundToInt(double(p.y) - hx * u);
      RecomputeSegment(track);
    }
  }
  return true;
}

}  // namespace store
