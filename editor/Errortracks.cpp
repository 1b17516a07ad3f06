// The error checker's track and turnout checks.
#include <cmath>
#include <cstdint>
#include <string>

#include "editor/Errorcheck.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Switches.h"
#include "store/Segments.h"

namespace editor {

using store::StorePoint;
using store::VsfRecord;
using namespace plat::literals;

namespace {

// Turnouts with this type word are left out of both drive checks and are the only ones
// CheckCrossingNames looks at.
constexpr int32_t kCrossingType = -8800;

// The point of N that a link word of r names: N's end 2 when bit 0 is set, else its end 1, in
// the turnout's second slot when bit 1 is set. None when that slot is missing.
const StorePoint* JoinedPoint(VsfRecord* n, uint32_t link) {
  // Bit 1 counts only when the neighbour is a turnout; for any other record the point is taken
  // from the record itself. Code 3 on a turnout gives end 2 of its second slot.
  VsfRecord* part = (link & 2) && store::IsTrackSwitch(n) ? store::BranchSlot(n) : n;
  if (!part) return nullptr;
  return &part->points[(link & 1) ? store::kEnd2 : store::kEnd1];
}

// Height is ignored, so two points one above the other count as the same.
bool SameXY(const StorePoint& a, const StorePoint& b) { return a.x == b.x && a.y == b.y; }

std::string Metres(double units) { return plat::FormatFloat("0.0###m", units / store::kUnitsPerMetre); }

// A missing record gives false, so callers test for a neighbour separately. The joint and link
// checks use this to pass over tracks that end at such a record.
bool IsTurntable(VsfRecord* r) { return r && r->Layer() == 0xA4; }

// A turnout's type word: a negative coded type or the ID of a template record.
int32_t TurnoutType(VsfRecord* second) { return second->I32At(108); }

// The record an ID names while it is in use: a link to a free or deleted slot names nothing.
VsfRecord* LiveRecord(uint32_t id) {
  VsfRecord* r = store::RecordById(id);
  return r && r->count >= 1 ? r : nullptr;
}

// Accepts kind 0x2404 and the range 0x2440 to 0x244F. No record gives false, so callers can use
// the drive after a true result.
bool AcceptedDrive(VsfRecord* d) {
  return d && (d->kind == 0x2404 || (d->kind >= 0x2440 && d->kind <= 0x244F));
}

}  // namespace

int ErrorChecker::CheckZeroSegments(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (store::HasCurveGeometry(r) && SameXY(r->End1(), r->End2())) {
      Add(NameOf(r), r);
      ++count;
    }
  });
  return Finish(count, "Zerowe odcinki: ");
}

int ErrorChecker::CheckTrackJoints(const CheckArgs&) {
  int count = 0;
  // A joint of r's point `own` with the neighbour n at link word `link`; the line carries `carrier`.
  auto joint = [&](VsfRecord* r, VsfRecord* n, uint32_t link, const StorePoint& own, const char* point,
                   VsfRecord* carrier) {
    const StorePoint* q = JoinedPoint(n, link);
    // Equal points are the usual case and leave before any distance is worked out. A neighbour
    // that already carries a line silences the joint.
    if (!q || *q == own || Listed(n)) return;
    const int32_t d = store::PointDistance3D(own, *q);
    // d holds whole store units, so a gap of 1 is tolerated and a gap of 2 is listed.
    if (d <= 1.5) return;
    // The text says whether only the plan position differs or the height as well.
    const std::string how = q->z == own.z ? " niezgodny w XY od "_cp.data() : " niezgodny od "_cp.data();
    Add(NameOf(r) + how + point + " z " + NameOf(n) + " o " + Metres(d), carrier);
    ++count;
  };
  Scan([&](VsfRecord* r) {
    if (!store::IsTrack(r)) return;
    if (VsfRecord* n = store::NeighbourAtStart(r); n && !IsTurntable(n))
      joint(r, n, r->end1Link, r->End1(), "P1", r);
    if (VsfRecord* n = store::NeighbourAtEnd(r); n && !IsTurntable(n))
      joint(r, n, r->end2Link, r->End2(), "P2", r);
    if (store::IsTrackSwitch(r)) {
      VsfRecord* branch = store::BranchSlot(r);
      if (!branch) return;
      // The branch end of a turnout is read from the second slot. Its line carries the neighbour
      // instead of the turnout, unlike the lines for P1 and P2.
      if (VsfRecord* n = store::NeighbourAtEnd(branch))
        joint(r, n, branch->end2Link, branch->End2(), "P4", n);
    }
  });
  return Finish(count, "Brak styku: ");
}

// Follows each link to the neighbour and then back through the end its joint code names; the way
// back must lead to r. This check can also change the store, because it clears a link from a
// record to itself.
int ErrorChecker::CheckTrackLinks(const CheckArgs& a) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if ((r->Layer() & a.mask) != a.value) return;
    for (int end = 0; end < 2; ++end) {
      // A reference is needed here: the assignment below has to reach the record's own link word.
      store::LeU32& link = end == 0 ? r->end1Link : r->end2Link;
      VsfRecord* n = end == 0 ? store::NeighbourAtStart(r) : store::NeighbourAtEnd(r);
      if (n == r) {
        link = 0;  // a record joined to itself: the link goes, silently
        n = nullptr;
      }
      if (!n || IsTurntable(n)) continue;
      // A pair of unlike types gets this line only; asking whether the link leads back would add
      // nothing.
      if (!store::LinksMatch(n, r)) {
        Add(NameOf(r) + " nie jest tego samego typu co "_cp.data() + NameOf(n), r);
        ++count;
        continue;
      }
      const uint32_t c = link & 0x7F;
      VsfRecord* back = nullptr;
      // Codes 0 and 1 stand for the neighbour's ends 1 and 2, codes 2 and 3 for the same ends of
      // its second slot. A higher code, or a missing second slot, leaves `back` empty and so
      // counts as a bad link.
      if (c <= 1) {
        back = c == 0 ? store::NeighbourAtStart(n) : store::NeighbourAtEnd(n);
      } else if (c <= 3) {
        VsfRecord* second = store::BranchSlot(n);
        back = !second ? nullptr : c == 2 ? store::NeighbourAtStart(second) : store::NeighbourAtEnd(second);
      }
      // The fault shows from both sides, so it is dropped when the neighbour already carries a
      // line.
      if (back != r && !Listed(n)) {
        Add(NameOf(r) + " nieprawidłowo połączony z "_cp.data() + NameOf(n), r);
        ++count;
      }
    }
  });
  return Finish(count, "Źle połączone "_cp.data() + std::string(a.word) + ": ");
}

// At each end, compares the direction from the joint to r's control point with the direction to
// the neighbour's. On a smooth joint the two point in opposite directions.
int ErrorChecker::CheckTangency(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!store::IsTrack(r) || r->Layer() != 0x40) return;
    // A segment whose ends coincide gets its own line and no tangency test.
    if (SameXY(r->End1(), r->End2())) {
      Add("Zerowa długość :"_cp.data() + NameOf(r), r);
      ++count;
      return;
    }
    for (int end = 0; end < 2; ++end) {
      VsfRecord* n = end == 0 ? store::NeighbourAtStart(r) : store::NeighbourAtEnd(r);
      if (!n) continue;
      const uint32_t code = (end == 0 ? r->end1Link : r->end2Link) & 3;
      VsfRecord* part = code == 3 ? store::BranchSlot(n) : n;
      if (!part) continue;
      // Picks the neighbour's control point that belongs to the joined end: control point 2 for an
      // end 2, otherwise control point 1. Only code 3 reads it from the second slot.
      const StorePoint& v = part->points[code == 1 || code == 3 ? store::kControl2 : store::kControl1];
      const StorePoint& joint = end == 0 ? r->End1() : r->End2();
      const StorePoint& control = end == 0 ? r->Control1() : r->Control2();
      const double tx = store::Dx(control, joint), ty = store::Dy(control, joint);
      const double ux = store::Dx(v, joint), uy = store::Dy(v, joint);
      const char* point = end == 0 ? "P1" : "P2";
      // A positive dot product means both tracks leave the joint towards the same side and so
      // overlap. It has to be tested first, since the sine below is close to zero for a folded
      // joint too.
      if (tx * ux + ty * uy > 0) {
        if (!Listed(n)) {
          Add(NameOf(r) + " ma od " + point + " zakładkę z "_cp.data() + NameOf(n), r);
          ++count;
        }
        continue;
      }
      const double t = std::hypot(tx, ty), u = std::hypot(ux, uy);
      if (t == 0 || u == 0) continue;
      // This is the sine of the angle between the tangents, and 0.01 is a little over half a
      // degree. Tangents (-1000, 0) and (1000, 5) give 0.005 and pass; (1000, 20) gives 0.02 and
      // is listed.
      const double s = std::fabs(tx * uy - ty * ux) / t / u;
      if (s > 0.01 && !Listed(n)) {
        Add(NameOf(r) + " nie jest styczny od " + point + " z " + NameOf(n), r);
        ++count;
      }
    }
  });
  return Finish(count, "Brak styczności: "_cp);
}

// Takes the steepest of three slopes: along the chord and along the tangent at each end. A segment
// that is level from end to end can therefore still be listed for a steep start or finish.
int ErrorChecker::CheckGradient(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!store::IsTrack(r)) return;
    const int32_t l = store::PointDistance2D(r->End1(), r->End2());
    const int32_t l1 = store::PointDistance2D(r->End1(), r->Control1());
    const int32_t l2 = store::PointDistance2D(r->Control2(), r->End2());
    double g = 0;
    // A stretch of no horizontal length is left out instead of being divided by.
    if (l > 0) g = std::max(g, std::fabs(store::Dz(r->End2(), r->End1()) / l));
    if (l1 > 0) g = std::max(g, std::fabs(store::Dz(r->Control1(), r->End1()) / l1));
    if (l2 > 0) g = std::max(g, std::fabs(store::Dz(r->End2(), r->Control2()) / l2));
    // The limit is 30 per mille. A rise of 40 units over 1000 gives 0.04 and is printed as 40.0.
    if (g <= 0.03) return;
    // A short ramp with a walking-pace limit is allowed to be steep.
    if (r->limit <= 1 && l <= 12288) return;
    Add("Pochylenie na: " + NameOf(r) + ": " + plat::FormatFloat("0.0", g * 1000) + " promil", r);
    ++count;
  });
  return Finish(count, "Błędne pochylenie: "_cp);
}

// Each joint is judged from r's side: the byte at r's end must equal the neighbour's byte at the
// joined end, with its sign turned where the two tracks run in opposite directions.
int ErrorChecker::CheckCantJoints(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!store::IsPathSegment(r)) return;
    for (int end = 0; end < 2; ++end) {
      VsfRecord* n = end == 0 ? store::NeighbourAtStart(r) : store::NeighbourAtEnd(r);
      if (!n) continue;
      const uint32_t link = end == 0 ? r->end1Link : r->end2Link;
      VsfRecord* part = (link & 2) && store::IsTrackSwitch(n) ? store::BranchSlot(n) : n;
      if (!part) continue;
      const int b = end == 0 ? r->end1Byte : r->end2Byte;
      int c;
      // When end 1 meets an end 2 the direction carries on and the signs agree. When two ends 1 or
      // two ends 2 meet, left and right change places, so a 5 on one side must face a -5 on the
      // other.
      if (end == 0)
        c = (link & 1) ? part->end2Byte : -part->end1Byte;
      else
        c = (link & 1) ? -part->end2Byte : part->end1Byte;
      if (b != c && !Listed(part)) {
        Add(NameOf(r) + " ma niezgodną przechyłkę od "_cp.data() + (end == 0 ? "P1" : "P2") + " z " +
                NameOf(part),
            r);
        ++count;
      }
    }
  });
  return Finish(count, "Niezgodne przechyłki: "_cp.data());
}

// Lists a track whose slope changes along its length while its radius code decodes to zero.
int ErrorChecker::CheckVerticalCurves(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!store::IsTrack(r)) return;
    const int32_t l = store::PointDistance2D(r->End1(), r->End2());
    // A segment without a chord has no gradient to change; the zero-segment check lists it.
    if (l <= 0) return;
    const double a = store::Dz(r->Control1(), r->End1()), b = store::Dz(r->End2(), r->Control2());
    // The rises of the two end tangents are compared in relation to the chord. Rises of 2 and 8
    // over 10000 units give 0.0006, just above the limit.
    if (std::fabs(a - b) / l > 0.0005 && store::DecodeDecadeSize(r->radiusCode) == 0) {
      Add("Ustaw łuk pionowy na: "_cp.data() + NameOf(r), r);
      ++count;
    }
  });
  return Finish(count, "Nieustwione łuki pionowe: "_cp);
}

namespace {

// Whether r's main track (from its own end 1) has the length of a built-in template whose
// turnouts carry r's type word: a turnout the store placed from its template is sound whatever
// the old reference of its code says. Template points are in micrometres.
bool FitsABuiltInTemplate(VsfRecord* r, int32_t w) {
  const double laid = double(store::PointDistance3D(r->End1(), r->End2())) / store::kUnitsPerMetre;
  for (int n = 1; n <= store::kTurnoutTemplateCount; ++n) {
    const VsfRecord* t = store::TurnoutTemplateRecord(n);
    // A template fills two neighbouring slots, and the type word sits in the second, hence t[1].
    if (!t || t[1].word108 != uint32_t(w)) continue;
    const double length = double(store::PointDistance3D(t->points[0], t->points[3])) / 1e6;
    // A tenth of a per cent is allowed either way, so a 27 m template accepts 26.973 to 27.027 m.
    // The test for a positive length keeps the division sound.
    if (length > 0 && std::fabs(laid / length - 1) <= 0.001) return true;
  }
  return false;
}

}  // namespace

// Finds a reference length in metres from the turnout's type word and compares the laid length
// with it. The word is either a code, looked up in the switch, or the ID of a template record
// whose own length is used.
int ErrorChecker::CheckTurnoutTemplates(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!store::IsTrackSwitch(r)) return;
    VsfRecord* second = store::BranchSlot(r);
    if (!second) return;  // cut at the end of a block: nothing to measure
    const int32_t w = TurnoutType(second);
    // A set top byte marks a coded type: -8800 is 0xFFFFDDA0 as an unsigned word. Matching a
    // built-in template settles the matter before any reference is worked out.
    if ((uint32_t(w) >> 24) && FitsABuiltInTemplate(r, w)) return;
    double reference = 0;
    const StorePoint* start = &r->End1();
    if (uint32_t(w) >> 24) {
      // The value is widened before the sign is turned, because the lowest 32-bit number has no
      // positive counterpart.
      const int64_t n = -int64_t(w);
      switch (n) {
        case 5000:
        case 8800:
        case 9275:
        case 11000:
        case 25890:
        case 31746:
          // These codes are the length in millimetres, so 8800 gives 8.8 m.
          reference = n / 1000.0;
          break;
        case 21109:
          // The two numbers are the offsets along and across, and their hypotenuse, about 21.139
          // m, is the straight distance that is measured.
          reference = std::hypot(21.108779, 1.132823);
          break;
        case 41566:
          reference = 31.982;
          break;
        case 42009:
          reference = std::hypot(30.500774, 2.472742);
          break;
        default:
          reference = n / 1000.0;
          // From the end of the record before it that r is joined to: a neighbour joined by its
          // end 1 (or a turnout's branch) has its end 2 far away.
          if (VsfRecord* before = store::NeighbourAtStart(r)) {
            VsfRecord* slot = (r->end1Link & 2) ? store::BranchSlot(before) : before;
            if (slot) start = (r->end1Link & 1) ? &slot->End2() : &slot->End1();
          }
          break;
      }
    } else if (VsfRecord* t = LiveRecord(uint32_t(w)); t && t->value != 0) {
      reference = double(store::PointDistance3D(t->End1(), t->End2())) / t->value;
    }
    // A template that gives no length (none, or damaged) is no template.
    if (!(reference > 0) || !std::isfinite(reference)) {
      Add("Rozjazd " + NameOf(r) + " nie ma szablonu", r);
      ++count;
      return;
    }
    // `start` is the turnout's own end 1 unless the default branch moved it to the neighbour's
    // point.
    const double ratio = store::PointDistance3D(*start, r->End2()) / store::kUnitsPerMetre / reference;
    if (std::fabs(ratio - 1) <= 0.001) return;
    const double angle = second->F32At(76);
    const std::string percent = plat::FormatFloat("0.0", ratio * 100) + "%";
    // The text shows the angle as a ratio, 0.1107 radians becoming 1:9. A zero angle would mean
    // dividing by zero, so the ratio is then left out.
    if (angle != 0 && std::isfinite(angle))
      Add("Rozjazd " + NameOf(r) + " (1:" + plat::FormatFloat("0.#", 1 / std::tan(std::fabs(angle))) +
              ") ma długość niezgodną z szablonem: "_cp.data() + percent,
          r);
    else
      Add("Rozjazd " + NameOf(r) + " ma długość niezgodną z szablonem: "_cp.data() + percent, r);
    ++count;
  });
  return Finish(count, "Rozjazdy niezgodne z szablonami: ");
}

// The second slot holds the drive's ID at byte 100. A link to a deleted record is treated like no
// link, and a live record of the wrong kind gets a different text.
int ErrorChecker::CheckTurnoutDrives(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!store::IsTrackSwitch(r)) return;
    VsfRecord* second = store::BranchSlot(r);
    if (!second || TurnoutType(second) == kCrossingType) return;
    VsfRecord* drive = LiveRecord(second->U32At(100));
    if (!drive) {
      Add("Rozjazd " + NameOf(r) + " nie ma podanego napędu"_cp.data(), r);
      ++count;
    } else if (!AcceptedDrive(drive)) {
      Add("Rozjazd " + NameOf(r) + " ma błędny obiekt jako napęd"_cp.data(), r);
      ++count;
    }
  });
  return Finish(count, "Błędne ustawienie napędu rozjazdu: "_cp);
}

// Works out where each turnout's drive stands, to the side of end 1, and looks for tracks within
// 0.9 m of that place. It can change the store, since an offset out of range is rewritten in the
// drive's record.
int ErrorChecker::CheckDriveClearance(const CheckArgs&) {
  int count = 0;
  const int32_t limit = stopLimit;
  const std::vector<VsfRecord*> tracks = Tracks();
  bool stopped = false;
  Scan([&](VsfRecord* r) {
    // Scan cannot be broken off, so once the limit is passed the remaining calls return here.
    if (stopped || !store::IsTrackSwitch(r)) return;
    VsfRecord* second = store::BranchSlot(r);
    if (!second || TurnoutType(second) == kCrossingType) return;
    VsfRecord* drive = LiveRecord(second->U32At(100));
    if (!AcceptedDrive(drive)) return;
    // The turnout's own lead-in: up to three segments behind its end 1.
    int32_t e0 = 0, e1 = 0, e2 = 0;
    uint8_t flag = 0;
    if (VsfRecord* n1 = store::NeighbourByDirection(r, flag)) {
      // A link word shifted right by seven is the neighbour's slot number. Zero stands for no
      // segment and matches nothing, since tracks are scanned from slot 1.
      e0 = int32_t(r->end1Link >> 7);
      if (VsfRecord* n2 = store::NeighbourByDirection(n1, flag)) {
        e1 = store::SlotOf(n2);
        // The third segment is exempt only when the second is short; behind a longer one it is
        // checked like any other track.
        if (n2->length < 16384)
          if (VsfRecord* n3 = store::NeighbourByDirection(n2, flag)) e2 = store::SlotOf(n3);
      }
    }
    double off = drive->I16At(48) / 1000.0;
    if (r->Layer() < 0x48 && (off < 1.2 || off > 3.5)) {
      // A railway drive stands 1.2 to 3.5 m off the track; a value outside is set to the usual
      // 2.5 m for every turnout using that drive.
      drive->SetU16At(48, 2500);
      off = 2.5;
    }
    // Without an offset, or with end 1 and control point 1 in the same place, there is no sideways
    // position to compute.
    if (off == 0 || SameXY(r->End1(), r->Control1())) return;
    const double a = std::atan2(store::Dy(r->Control1(), r->End1()), store::Dx(r->Control1(), r->End1()));
    StorePoint x = r->End1();
    // dx and dy make up a step of `off` metres at right angles to the track. With a = 0 the step
    // is purely in y: side bit 0 adds it and side bit 1 takes it away.
    const int32_t dx = store::RoundToInt(std::sin(a) * store::kUnitsPerMetre * off);
    const int32_t dy = store::RoundToInt(std::cos(a) * store::kUnitsPerMetre * off);
    const uint8_t side = drive->Bytes()[44];
    if (side & 1) {
      x.x -= dx, x.y += dy;
    } else if (side & 2) {
      x.x += dx, x.y -= dy;
    }
    const int32_t own = store::SlotOf(r);
    for (VsfRecord* t : tracks) {
      if (store::PointDistanceSq2D(t->Control1(), r->End1()) > 3276800.0 * 3276800.0) continue;
      if (!MayPassWithin(t, x, 0.9 * store::kUnitsPerMetre)) continue;
      const int32_t k = store::SlotOf(t);
      if (k == own || k == e0 || k == e1 || k == e2) continue;
      // DropOntoTrack moves its point, and x is needed again for the next track.
      StorePoint y = x;
      if (!DropOntoTrack(t, y)) continue;
      // As in CheckPostCollisions, a positive sum means the foot lies beyond the track's ends.
      if (store::Dx(t->End1(), y) * store::Dx(t->End2(), y) +
              store::Dy(t->End1(), y) * store::Dy(t->End2(), y) >
          0)
        continue;
      // The dropped point keeps its height, so this passes over tracks whose two ends are both far
      // above or below the drive.
      if (std::fabs(store::Dz(t->End1(), y)) > 32000 && std::fabs(store::Dz(t->End2(), y)) > 32000) continue;
      const double d = store::PointDistance2D(y, x) / store::kUnitsPerMetre;
      if (d > 0.9) continue;
      Add("Napęd rozjazdu "_cp.data() + NameOf(r) + " koliduje z torem " + NameOf(t) + ": " +
              plat::FormatFloat("0.00", d),
          r);
      // With a limit of 50, the 51st collision is still listed and is then followed by the ">50"
      // line. That line takes the place of the summary, so Finish is not called.
      if (++count > limit) {
        Add("Kolidujące napędy rozjazdów: >"_cp.data() + std::to_string(limit), nullptr);
        stopped = true;
        return;
      }
    }
  });
  if (stopped) return count;
  return Finish(count, "Kolidujące napędy rozjazdów: "_cp);
}

// The name must end in a letter from a to d, and the turnouts two steps on must share the rest of
// it. The tests run in this order because the stem is only meaningful once the last letter is
// known to be valid.
int ErrorChecker::CheckCrossingNames(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!store::IsTrackSwitch(r)) return;
    VsfRecord* second = store::BranchSlot(r);
    if (!second || TurnoutType(second) != kCrossingType) return;
    const std::string n = NameOf(r);
    // NameOf turns an empty name into "none", so both forms are tested.
    if (n.empty() || n == "none") {
      Add("Krzyżowy "_cp.data() + n + " ma pustą nazwę"_cp.data(), r);
      ++count;
      return;
    }
    if (n.back() < 'a' || n.back() > 'd') {
      Add("Krzyżowy "_cp.data() + n + " ma nazwę bez litery a..d"_cp.data(), r);
      ++count;
      return;
    }
    const std::string stem = n.substr(0, n.size() - 1);
    auto twoSteps = [](VsfRecord* from) -> VsfRecord* {
      // The flag starts at 1 to leave through end 2, where CheckDriveClearance starts at 0 to
      // leave through end 1.
      uint8_t flag = 1;
      VsfRecord* q = store::NeighbourByDirection(from, flag);
      return q ? store::NeighbourByDirection(q, flag) : nullptr;
    };
    auto differs = [&](VsfRecord* s) {
      const std::string other = NameOf(s);
      // Only the last character is dropped: "12a" and "12b" share the stem "12", while "13b"
      // differs. If either turnout already carries a line the pair is not reported again.
      return other.substr(0, other.empty() ? 0 : other.size() - 1) != stem && !Listed(r) && !Listed(s);
    };
    VsfRecord* s = twoSteps(r);
    if (s && store::IsTrackSwitch(s) && differs(s)) {
      Add("Krzyżowy "_cp.data() + n + " ma niezgodne nazwy zwrotnic", r);
      ++count;
    }
    // The same walk from the second slot covers the branch. When the main track was already
    // reported, r is listed and no second line follows.
    s = twoSteps(second);
    if (s && differs(s)) {
      Add("Krzyżowy "_cp.data() + n + " ma niezgodne nazwy zwrotnic", r);
      ++count;
    }
  });
  return Finish(count, "Nieprawidłowe nazwy w krzyżowych: "_cp);
}

int ErrorChecker::CheckSpeedInComment(const CheckArgs&) {
  int count = 0;
  // First slots only: a turnout's second slot repeats its kind but is no turnout of its own.
  Scan([&](VsfRecord* r) {
    if (!store::IsTrackSwitch(r)) return;
    // The full text is needed, because NameOf cuts off everything from "//" onwards.
    const std::string t = TextOf(r);
    const size_t at = t.find("//");
    if (at == std::string::npos || at + 4 >= t.size()) return;  // at least three characters after "//"
    const char next = t[at + 2];
    // A digit or a minus directly after "//" looks like a speed: "R1//40x" is listed, "R1//x40" is
    // not.
    if (next == '-' || (next >= '0' && next <= '9')) {
      Add("Rozjazd " + NameOf(r) + " może mieć źle podaną prędkość"_cp.data(), r);
      ++count;
    }
  });
  return Finish(count, "Możliwa prędkość w komentarzu: "_cp);
}

}  // namespace editor
