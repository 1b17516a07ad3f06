#pragma once
// Builds small editor stores for tests: straights, arcs, transitions with their curve
// parameters, turnouts from templates, direction lines with lines hanging on them, and
// grade-line chains. Coordinates are store units (8192 a metre); M() turns metres into units.
#include <cstdint>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "store/Binclass.h"
#include "store/Binman.h"

namespace testing_support {

inline constexpr double kPi = std::numbers::pi;

// Every slot of the store, byte for byte: what a save would write after the header.
inline std::string Bytes(const store::BinManager& s) {
  std::string out;
  for (int n = 0; n < s.SlotCount(); ++n) out.append(reinterpret_cast<const char*>(s.SlotAt(n)), store::kSlotBytes);
  return out;
}

inline int32_t M(double metres) { return int32_t(metres * 8192.0 + (metres < 0 ? -0.5 : 0.5)); }
inline store::StorePoint P(double xm, double ym, double zm = 0) {
  return store::MakePoint(M(xm), M(ym), M(zm));
}

class StoreBuilder {
 public:
  // Works on `store` and makes it current.
  explicit StoreBuilder(store::BinManager& store);

  // A straight (curve type 1) with control points at the chord's thirds and its true length.
  store::VsfRecord* Straight(const store::StorePoint& a, const store::StorePoint& b, uint16_t kind = 0x4001);
  // A circular arc (curve type 2) from a to b of the given radius in units, turning left or right,
  // with Bezier handles; the offset word keeps the radius.
  store::VsfRecord* Arc(const store::StorePoint& a, const store::StorePoint& b, int32_t radius, bool left,
                        uint16_t kind = 0x4002);
  // A curve-parameters record (layer 0x74): outer ends s1 and s2, tangent meeting point, arc
  // centre, inner ends i1 and i2 with the transition lengths l1 and l2 in units, and its kind
  // bits (bit 1: a transition at the end-1 side, bit 0 at the end-2 side).
  store::VsfRecord* CurveParams(const store::StorePoint& s1, const store::StorePoint& meet,
                                const store::StorePoint& centre, const store::StorePoint& s2,
                                const store::StorePoint& i1, int32_t l1, const store::StorePoint& i2,
                                int32_t l2, uint16_t kindBits = 3);
  // A transition (curve type 6) from a to b hanging on `params` at its end 1 or end 2 side.
  store::VsfRecord* Transition(const store::StorePoint& a, const store::StorePoint& b, int32_t radius,
                               store::VsfRecord* params, bool atEnd2);
  // A track turnout placed from built-in template `number` (1..18): its main track starts at `at`
  // heading `heading` (radians); the branch goes to the right when `right`.
  store::VsfRecord* Turnout(int number, const store::StorePoint& at, double heading, bool right,
                            uint16_t layer = 0x40);
  // A direction line (layer 0x70) from a to b with its normal form stored.
  store::VsfRecord* DirectionLine(const store::StorePoint& a, const store::StorePoint& b);
  // A straight hanging on `base` at a lateral offset (units, to the left of the base's normal
  // side), running from the foot of a to the foot of b on that parallel.
  store::VsfRecord* Parallel(store::VsfRecord* base, int32_t offset, const store::StorePoint& a,
                             const store::StorePoint& b, uint16_t kind = 0x4001);
  // Grade-line straights (layer 0x71) through the points, chained, value words holding the
  // chainage in millimetres at each record's end 1 from `startMm`.
  std::vector<store::VsfRecord*> GradeLine(const std::vector<store::StorePoint>& points, int32_t startMm = 0);
  // Links each record's end 2 to the next one's end 1.
  void Chain(const std::vector<store::VsfRecord*>& records);
  // Links a's end (0 or 1, 3 a turnout's branch) to b's end.
  void Join(store::VsfRecord* a, int endA, store::VsfRecord* b, int endB);

  // --- catenary: pole types, wired poles, gantries, signals ---
  // Name records of kind 0x2080 (or `kind`) with these texts, chained through +12/+16 in order.
  std::vector<store::VsfRecord*> PoleFiles(const std::vector<const char*>& names, uint16_t kind = 0x2080);
  // A pole of `kind` standing at p beside `track`, facing 1, of file `file` (none: 0), with the
  // wire height `heightMm` above the track; re-shaped.
  store::VsfRecord* Pole(store::VsfRecord* track, const store::StorePoint& p, store::VsfRecord* file,
                         uint16_t kind = 0x8080, int16_t heightMm = 5600);
  // Poles at the points, each wired to the next (+16 the next, its +12 back with end bit 1).
  std::vector<store::VsfRecord*> PoleRow(store::VsfRecord* track, const std::vector<store::StorePoint>& at,
                                         store::VsfRecord* file, uint16_t kind = 0x8080);
  // Wires a (a record or a second slot) to b: a's +16 names b (or b's slot `slotB`), b's (slot's)
  // +12 names a with end bit 1.
  void Wire(store::VsfRecord* a, store::VsfRecord* b, int slotB = 0);
  // A gantry of layer 0xA8 or 0xA9 at p, heading `heading` radians, span in metres.
  store::VsfRecord* Gantry(const store::StorePoint& p, double heading, float spanMetres,
                           store::VsfRecord* file, uint16_t kind = 0xA900);
  // A signal of type 0..7 (low 3 bits of the kind) at p beside `track`.
  store::VsfRecord* Signal(int type, store::VsfRecord* track, const store::StorePoint& p,
                           store::VsfRecord* file);
  // --- signals, signs, poles and hectometre posts ---
  // A name record (group 2) of `kind` holding `text`, chained with its kind's records.
  store::VsfRecord* FileRecord(uint16_t kind, std::string_view text);
  // A signal of layer 0x90 and `type` (0..7) at `at`, tied to `track` (none: loose), with its
  // file record, facing (+8) and lateral offset (+80, mm); kind bits 0xC0 set.
  store::VsfRecord* Signal(int type, const store::StorePoint& at, store::VsfRecord* track, store::VsfRecord* file,
                           int32_t facing = 1, int16_t lateral = 2500);
  // A pole of `layer` (0x80 catenary, 0xA8/0xA9 gantries) with `slots` slots (2: a double pole,
  // its second slot of the same layer) at `at`, heading `heading` (radians), with its file record.
  store::VsfRecord* Pole(const store::StorePoint& at, store::VsfRecord* track, store::VsfRecord* file,
                         int32_t facing = 1, float heading = 0, int slots = 1, uint16_t layer = 0x80);
  // A post file record "varnolet/slhm..." (kind 0x2072) whose base height (+46) is `baseMm`.
  store::VsfRecord* PostFile(std::string_view text, int16_t baseMm);

  // Property dialog fixtures.
  // `n` straights of 20 m running east from `origin`, each end 2 joined to the next one's end 1;
  // with `ring` the last one's end 2 is joined back to the first one's end 1.
  std::vector<store::VsfRecord*> Run(int n, const store::StorePoint& origin, uint16_t kind = 0x4001,
                                     bool ring = false);
  // A name record of `kind` holding `text`, chained with the others of its kind.
  store::VsfRecord* NameRecord(uint16_t kind, std::string_view text);
  // A two-slot road record (a road junction) from a to b.
  store::VsfRecord* RoadJunction(const store::StorePoint& a, const store::StorePoint& b);
  // A one-way link: a's end (0 or 1) names b's end, b does not link back.
  void OneWay(store::VsfRecord* a, int endA, store::VsfRecord* b, int endB);

  // --- terrain: loose points and triangles ---
  // A loose point of `kind` (layer 0x10 by default; 0x1100 an NMT-100 point) standing at p (its P[1]).
  store::VsfRecord* LoosePoint(const store::StorePoint& p, uint16_t kind = 0x1000);
  // A triangle of `kind` with the vertices a, b, c, bound to nothing, its centre and extent set.
  store::VsfRecord* Triangle(const store::StorePoint& a, const store::StorePoint& b, const store::StorePoint& c,
                             uint16_t kind = 0x3000);
  // A triangle whose vertices stand on and are bound to the three loose points.
  store::VsfRecord* TriangleOn(store::VsfRecord* a, store::VsfRecord* b, store::VsfRecord* c,
                               uint16_t kind = 0x3000);

  store::BinManager& store;
};

}  // namespace testing_support
