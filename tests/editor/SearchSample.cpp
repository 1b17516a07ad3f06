#include "SearchSample.h"

#include <cstring>

#include "platform/Cp1250Literal.h"
#include "store/Binpoint.h"
#include "store/Storewide.h"
#include "store/Texts.h"

using namespace store;
using namespace plat::literals;

namespace testing_support {

namespace {

// A track of 100 km/h.
VsfRecord* Track(StoreBuilder& b, const StorePoint& a, const StorePoint& e) {
  VsfRecord* r = b.Straight(a, e);
  r->limit = 100;
  return r;
}

VsfRecord* Switch(StoreBuilder& b, int number, const StorePoint& at, int32_t code, const char* name) {
  VsfRecord* t = b.Turnout(number, at, 0, false);
  t->limit = 100;
  (t + 1)->SetU32At(108, uint32_t(code));
  SetObjectText(t, name);
  VsfRecord* main = Track(b, t->End2(), P(80, double(at.y) / 8192.0));
  VsfRecord* side = Track(b, (t + 1)->End2(), P(80, double(at.y) / 8192.0 + 8));
  b.Join(t, 1, main, 0);
  b.Join(t, 3, side, 0);
  return t;
}

VsfRecord* Placed(StoreBuilder& b, uint16_t kind, const StorePoint& at, VsfRecord* parent, VsfRecord* file) {
  VsfRecord* r = b.store.Allocate(kind, 1, false);
  r->Control1() = at;
  r->End1() = at;
  if (parent) r->nameLink = IdOfRecord(parent);
  if (file) r->word84 = IdOfRecord(file);
  r->value = 1;
  return r;
}

}  // namespace

SearchSampleRecords BuildSearchSample(StoreBuilder& b) {
  SearchSampleRecords s{};
  b.store.Allocate(kKindText, 1, false);  // brings the header
  SetRecordText(b.store.SlotAt(1), "Sceneria do szybkich wyszukiwań i porządków przy rozjazdach"_cp);
  if (VsfHeader* h = b.store.Header()) {
    std::memcpy(h->coordinateSystem, "PUWG1992", 8);
    h->SetOriginKm(637, 487);
  }
  StoreOriginX = 637000, StoreOriginY = 487000;

  VsfRecord* t1 = Track(b, P(0, 0), P(100, 0));
  SetCurveText(t1, "tor1");
  // A segment of 5 mm.
  s.zero = Track(b, P(100, -10), P(100.005, -10));
  SetCurveText(s.zero, "zerowy");
  // 3.1 m up over 100 m.
  s.steep = Track(b, P(0, 20, 0), P(100, 20, 3.1));
  s.steep->length = PointDistance2D(s.steep->End1(), s.steep->End2());
  SetCurveText(s.steep, "stromy");
  // A control point behind the segment's start.
  s.controls = Track(b, P(0, 40), P(50, 40));
  s.controls->Control2() = P(-60, 40);
  SetCurveText(s.controls, "kontrolne");
  s.slow = Track(b, P(0, 60), P(50, 60));
  s.slow->limit = 5;
  SetCurveText(s.slow, "wolny");

  // A switch with nothing before it; one of the double double-sided code with a 1 m pre-blade
  // track; a switch of the group with its pre-blade track, a drive and a little cant.
  s.bare = Switch(b, 1, P(0, 100), -8800, "Zw1a");
  s.doubled = Switch(b, 1, P(0, 150), -9275, "Zw2");
  VsfRecord* pre = Track(b, P(0, 150), P(-1, 150));
  b.Join(pre, 0, s.doubled, 0);
  s.grouped = Switch(b, 6, P(0, 250), -27138, "Zw3");
  VsfRecord* pre3 = Track(b, P(0, 250), P(-1, 250));
  b.Join(pre3, 0, s.grouped, 0);
  SetRecordMark(s.grouped, 2);
  s.grouped->end2Byte = 1;
  s.drive = b.FileRecord(0x2441, "napedy/eea5_l");
  (s.grouped + 1)->word100 = IdOfRecord(s.drive);
  b.FileRecord(0x2340, "podsypka=rozjazdy/x32230.t3d");

  // A pole standing on nothing; the fouling-point pattern (4.5 m between the tracks) and the
  // buffer-stop pattern at the end of the first track.
  s.pole = Placed(b, 0x8000, P(10, -5), nullptr, b.FileRecord(0x2080, "slup"));
  s.fouling = Placed(b, 0xA5C0, P(50, -4), t1, b.FileRecord(0x20A5, "ukres"));
  s.fouling->SetF32At(104, 4.5f);
  SetObjectText(s.fouling, "ukres_wzor");
  s.bufferStop = Placed(b, 0xA0C0, P(100, 0), t1, b.FileRecord(0x20A0, "kozioł"_cp));
  SetObjectText(s.bufferStop, "koziol_wzor");

  OptionWords[0] = kDefaultOptionWord0;
  SaveOptionsRecord(0);
  SetRecordText(CurrentSettingsRecord, "2026-12-16T04:00:00Z");
  return s;
}

}  // namespace testing_support
