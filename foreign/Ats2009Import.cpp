// An ATS 2009 map set turned into a VSF file for the editor: the tangent polygons of both sets
// become straights and arcs between tangent points, the switches two-slot turnouts, the trams
// three-slot vehicles. Everything is built in a store of the import's own.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "foreign/Ats2009.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Terrain.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"

namespace foreign {

namespace fs = std::filesystem;
using store::StorePoint;
using store::VsfRecord;

namespace {

struct Vec {
  double x = 0, y = 0;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double Length(Vec a) { return std::hypot(a.x, a.y); }

// A point in metres as store units; numbers beyond the store's range are cut into it.
StorePoint ImportPoint(Vec p) {
  return store::MakePoint(store::RoundToInt(p.x * store::kUnitsPerMetre), store::RoundToInt(p.y * store::kUnitsPerMetre));
}

bool SamePlace(const StorePoint& a, const StorePoint& b) { return a.x.Get() == b.x.Get() && a.y.Get() == b.y.Get(); }

// What every segment and turnout slot of a set carries: the two name links and the gauge.
struct SetWords {
  uint32_t railId, bedId;
  uint16_t gauge;
  void Apply(VsfRecord* r) const {
    r->word84 = railId, r->word88 = bedId;
    r->width1 = gauge, r->width2 = gauge;
  }
};

// The end of a turnout that a switch leg stands for: end 1, end 2 or the diverging end.
constexpr int kLegEnd[3] = {0, 1, 3};

}  // namespace

void AtsKomplet::ImportToStore(bool trackSet, store::BinManager& bin, uint32_t railId, uint32_t bedId, uint16_t base) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &bin;
  const SetWords words{railId, bedId, uint16_t((base & 0x1000) ? 6000 : 1435)};

  // Turnouts by switch number; IDs, as deleting a record reuses nothing here but reads better.
  std::vector<uint32_t> turnouts(switches.size(), 0);
  for (size_t s = 1; s < switches.size(); ++s) {
    const AtsSwitch& sw = switches[s];
    VsfRecord* t = store::CreateRecord(uint16_t(base + 0x11), 2, false);
    VsfRecord* second = store::SecondSlot(t);
    const StorePoint at = ImportPoint({sw.x.Get(), sw.y.Get()});
    for (VsfRecord* slot : {t, second}) {
      if (!slot) continue;
      for (StorePoint& p : slot->points) p = at;
      words.Apply(slot);
    }
    if (second) {
      second->kind = uint16_t(base + 0x1A);
      second->SetU32At(108, uint32_t(-5000));
    }
    const long long m = static_cast<long long>(s) + 2000 - 1000LL * sw.springDirection.Get();
    store::SetCurveText(t, (sw.operation.Get() == 1 ? "a" : "z") + std::to_string(m));
    turnouts[s] = store::IdOfRecord(t);
  }
  auto turnout = [&](int32_t h) -> VsfRecord* {
    return h > 0 && size_t(h) < turnouts.size() ? bin.RecordAt(turnouts[size_t(h)]) : nullptr;
  };

  auto segment = [&](uint16_t kind, const StorePoint& a, const StorePoint& b) {
    VsfRecord* r = store::CreateRecord(kind, 1, false);
    r->End1() = a, r->End2() = b;
    return r;
  };

  for (size_t p = trackSet ? 1 : 0; p < polylines.size(); ++p) {
    AtsPolyline& line = polylines[p];
    const int n = std::clamp<int32_t>(line.vertexCount, 0, kAtsMaxVertices);
    if (n < 2) continue;
    const std::string stem = "t" + std::to_string(p);
    auto at = [&](int k) { return Vec{line.vertices[k].x.Get(), line.vertices[k].y.Get()}; };
    Vec start = at(0), previous = at(0);
    VsfRecord* first = nullptr;  // the polyline's first record
    VsfRecord* pending = nullptr;  // an arc (or a straight passed through) awaiting the next straight
    VsfRecord* lastStraight = nullptr;

    for (int k = 1; k <= n - 2; ++k) {
      const Vec v = at(k);
      const Vec a = previous - v, b = at(k + 1) - v;
      const double la = Length(a), lb = Length(b), l = Length(start - v);
      // A leg of no length (or of numbers that are none) gives the vertex no direction.
      if (!(la > 0 && lb > 0 && std::isfinite(la) && std::isfinite(lb))) continue;

      double radius = std::fabs(double(line.vertices[k].value.Get()));
      radius = std::isfinite(radius) ? std::round(radius * 1000.0) / 1000.0 : 0.0;
      const double half = std::acos(std::clamp((a.x * b.x + a.y * b.y) / (la * lb), -1.0, 1.0)) / 2;
      auto tangent = [&] { return half > 0 ? std::fabs(radius / std::tan(half)) : 0.0; };
      double t = tangent();
      // A radius too large for its legs is cut to whole metres that fit.
      for (double leg : {la, lb, l})
        if (t > leg) {
          radius = std::floor(std::fabs(std::tan(half) * leg));
          t = tangent();
        }
      line.vertices[k].value = float(radius);

      const Vec tangentA = v + (t / la) * a, tangentB = v + (t / lb) * b;
      const StorePoint pa = ImportPoint(tangentA), pb = ImportPoint(tangentB);

      VsfRecord* s = segment(uint16_t(base + 1), ImportPoint(start), pa);
      if (!first) first = s;
      lastStraight = s;
      if (!SamePlace(s->End1(), s->End2())) {
        store::SetCurveText(s, stem + "_p" + std::to_string(k));
        store::RecomputeSegment(s);
        words.Apply(s);
        if (pending) store::ConnectEnd(pending, 1, s, 0);
        pending = nullptr;
      } else {
        // The arc before it meets the next one directly.
        if (first == s) first = nullptr;
        store::DeleteRecord(s);
        lastStraight = pending;
      }
      start = tangentB;

      // An arc whose ends fall together (no radius, or legs in line) is no arc: the chain goes
      // straight through the vertex, and the next straight starts where the last one ended.
      if (half < 1.57078 && !SamePlace(pa, pb)) {
        VsfRecord* arc = segment(uint16_t(base + 2), pa, pb);
        if (!first) first = arc;
        const double deflection = std::fabs(std::numbers::pi - 2 * half);
        arc->length = store::ToInt32(deflection * radius * store::kUnitsPerMetre);
        arc->offset = store::ToInt32(store::kUnitsPerMetre * radius);
        double h = t > 0 ? std::fabs(std::tan(deflection / 4) * radius * 4 / 3) / t : 1.0;
        if (!(h <= 1)) h = 1;
        arc->Control1() = ImportPoint((1 - h) * tangentA + h * v);
        arc->Control2() = ImportPoint((1 - h) * tangentB + h * v);
        words.Apply(arc);
        store::SetCurveText(arc, stem + "_r" + std::to_string(k));
        if (lastStraight) store::ConnectEnd(lastStraight, 1, arc, 0);
        pending = arc;
      } else {
        pending = lastStraight;
        start = tangentA;
      }
      previous = v;
    }

    // The last straight, to the polyline's end; one of no length is left out like any other.
    VsfRecord* last = segment(uint16_t(base + 1), ImportPoint(start), ImportPoint(at(n - 1)));
    if (SamePlace(last->End1(), last->End2())) {
      if (first == last) first = nullptr;
      store::DeleteRecord(last);
      last = pending;
      pending = nullptr;
    } else {
      store::SetCurveText(last, stem + "_p" + std::to_string(n - 1));
      words.Apply(last);
      store::RecomputeSegment(last);
      if (!first) first = last;
    }

    // The switches at both ends, by the leg that names this polyline.
    const int32_t number = int32_t(p);
    if (VsfRecord* t = turnout(line.startSwitch); t && first) {
      const AtsSwitch& sw = switches[size_t(line.startSwitch.Get())];
      for (int leg = 0; leg < 3; ++leg)
        if (sw.legs[leg].Get() == number) {
          store::ConnectEnd(t, kLegEnd[leg], first, 0);
          break;
        }
    }
    if (VsfRecord* t = turnout(line.endSwitch); t && last) {
      const AtsSwitch& sw = switches[size_t(line.endSwitch.Get())];
      for (int leg = 0; leg < 3; ++leg)
        if (sw.legs[leg].Get() == -number) {
          store::ConnectEnd(t, kLegEnd[leg], last, 1);
          break;
        }
    }
    if (pending && last && pending != last) store::ConnectEnd(pending, 1, last, 0);
  }

  for (size_t s = 1; s < turnouts.size(); ++s) {
    VsfRecord* t = bin.RecordAt(turnouts[s]);
    const VsfRecord* second = store::BranchSlot(t);
    if (t->end1Link.Get() == 0 && t->end2Link.Get() == 0 && (!second || second->end2Link.Get() == 0))
      store::DeleteRecord(t);
  }
}

namespace {

constexpr const char* kDefaultTramModel = "data//trams//poland0000//gop0000000//y2002//n____.txt";

// A name of at most 19 characters as a length byte and its characters at +108.
void InlineName(VsfRecord* r, const std::string& name) {
  const size_t n = std::min<size_t>(name.size(), 19);
  std::memset(r->Bytes() + 108, 0, 20);
  r->Bytes()[108] = uint8_t(n);
  std::memcpy(r->Bytes() + 109, name.data(), n);
}

}  // namespace

int AtsTrams::ImportToStore(store::BinManager& bin) const {
  store::CurrentStoreScope scope;
  store::CurrentStore = &bin;
  int leftOut = 0;
  const int count = std::clamp<int32_t>(image_->count, 0, kAtsMaxTrams);
  for (int n = 1; n < count; ++n) {
    const AtsTram& tram = image_->trams[n];
    const double x1 = tram.Float(AtsTram::kBogieX), x2 = tram.Float(AtsTram::kBogieX + 1);
    const double y1 = tram.Float(AtsTram::kBogieY), y2 = tram.Float(AtsTram::kBogieY + 1);
    const double a1 = tram.Float(AtsTram::kAngle), a2 = tram.Float(AtsTram::kAngle + 1);
    bool finite = true;
    for (double v : {x1, x2, y1, y2, a1, a2}) finite = finite && std::isfinite(v);
    if (!finite) {
      ++leftOut;
      continue;
    }
    const std::string model =
        models_ && size_t(n) < models_->size() ? (*models_)[size_t(n)] : std::string(kDefaultTramModel);
    VsfRecord* body = store::CreateRecord(0x20B0, 1, false);
    store::SetObjectText(body, model);
    body->End1() = store::MakePoint(8000, 2500);
    VsfRecord* bogie = store::CreateRecord(0x20B0, 1, false);
    store::SetObjectText(bogie, model);
    bogie->End1() = store::MakePoint(2000, 2000);
    const uint32_t bodyId = store::IdOfRecord(body), bogieId = store::IdOfRecord(bogie);

    VsfRecord* vehicle = store::CreateRecord(0xB000, 3, false);
    VsfRecord* part[3] = {vehicle, nullptr, nullptr};
    for (int i = 1; i < 3; ++i) part[i] = bin.SlotAt(int64_t(store::SlotOf(vehicle)) + i);
    const std::string stem = "tram" + std::to_string(n);
    struct Place {
      double x, y, angle;
      uint32_t model;
      std::string name;
    } places[3] = {
        {(x1 + x2) / 2, (y1 + y2) / 2, (a1 + a2) * std::numbers::pi / 360 - std::numbers::pi / 2, bodyId,
         stem + "_" + std::to_string(tram.words[AtsTram::kSideNumber].Get())},
        {x1, y1, a1 * std::numbers::pi / 180 - std::numbers::pi / 2, bogieId, stem + "_w0"},
        {x2, y2, a2 * std::numbers::pi / 180 - std::numbers::pi / 2, bogieId, stem + "_w1"}};
    for (int i = 0; i < 3; ++i) {
      VsfRecord* r = part[i];
      if (!r) continue;
      r->kind = uint16_t(0xB000);
      r->Control1() = ImportPoint({places[i].x, places[i].y});
      r->angle = float(places[i].angle);
      r->word84 = places[i].model;
      store::ReshapeObject(r, 0);
      if (i == 0) {
        store::SetObjectText(r, places[i].name);
      } else {
        // The store names only a record's first slot; a bogie's short name goes straight into
        // its slot's name field, as the first slot keeps one.
        InlineName(r, places[i].name);
      }
    }
  }
  return leftOut;
}

bool AtsMap::ImportToStore(const fs::path& path, std::string* error, int* leftOutTrams) {
  store::CurrentStoreScope scope;
  store::BinManager bin;  // current while it lives
  struct Release {
    AtsMap& map;
    ~Release() { map.store = nullptr; }
  } release{*this};
  store = &bin;

  VsfRecord* rail = bin.Allocate(0x2004, 1, false);
  store::SetRecordText(rail, "Rail_screw_used1");
  VsfRecord* bed = bin.Allocate(0x2104, 1, false);
  store::SetRecordText(bed, "TpBpS-new2");
  const uint32_t railId = store::IdOfRecord(rail), bedId = store::IdOfRecord(bed);

  lines.ImportToStore(true, bin, railId, bedId, 0x4000);
  roads.ImportToStore(false, bin, railId, bedId, 0x5000);
  const int leftOut = trams.ImportToStore(bin);
  if (leftOutTrams) *leftOutTrams = leftOut;

  store::CurrentStore = &bin;
  store::BoundsOfAllLines();
  if (path.generic_string().find("elblag0") != std::string::npos) {
    store::VsfHeader* header = bin.Header();
    std::memcpy(header->coordinateSystem, "PUWG1992", 8);
    header->SetOriginKm(526, 699);
  }
  return bin.SaveToFile(path, error);
}

}  // namespace foreign
