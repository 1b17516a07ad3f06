#include "ErrorSample.h"

#include <cstring>

#include "platform/Cp1250Literal.h"
#include "store/Objects.h"
#include "store/Storewide.h"
#include "store/Texts.h"

using namespace store;
using namespace plat::literals;

namespace testing_support {

namespace {

VsfRecord* Named(VsfRecord* r, std::string_view name) {
  SetCurveText(r, name);
  return r;
}

VsfRecord* FileRecord(StoreBuilder& b, uint16_t kind, std::string_view text) {
  VsfRecord* f = b.store.Allocate(kind, 1, false);
  SetRecordText(f, text);
  return f;
}

VsfRecord* Placed(StoreBuilder& b, uint16_t kind, const StorePoint& at, VsfRecord* parent, int32_t side) {
  VsfRecord* r = b.store.Allocate(kind, 1, false);
  r->Control1() = at;
  if (parent) r->nameLink = IdOfRecord(parent);
  r->value = side;
  return r;
}

}  // namespace

void BuildErrorSample(StoreBuilder& b) {
  b.store.Allocate(kKindText, 1, false);  // brings the header
  SetRecordText(b.store.SlotAt(1), "Sceneria z błędami do wyszukiwarki"_cp);
  VsfHeader* h = b.store.Header();
  std::memcpy(h->coordinateSystem, "PUWG1992", 8);
  h->SetOriginKm(637, 487);
  StoreOriginX = 637000, StoreOriginY = 487000;

  // A line of two straights and a free Bezier curve that should have been an arc.
  VsfRecord* t1 = Named(b.Straight(P(0, 0, 100), P(100, 0, 100)), "tor1");
  VsfRecord* t2 = Named(b.Straight(P(100, 0, 100), P(200, 0, 100)), "tor2");
  VsfRecord* bezier = Named(b.Straight(P(200, 0, 100), P(260, 10, 100), 0x4000), "krzywa");
  b.Chain({t1, t2, bezier});
  // A direction line with a sound parallel and one whose end was dragged off it.
  VsfRecord* direction = b.DirectionLine(P(0, -60), P(300, -60));
  Named(b.Parallel(direction, 8192 * 4, P(0, 0, 100), P(300, 0, 100)), "rownolegly");
  VsfRecord* dragged = Named(b.Parallel(direction, 8192 * 8, P(0, 0, 100), P(300, 0, 100)), "przesuniety");
  dragged->End2().y += 8192 / 2;

  // Two gradelines, the second joined back to a cross section at its end 2.
  auto grade = b.GradeLine({P(0, 20, 100), P(100, 20, 100), P(200, 20, 100)});
  Named(grade[0], "niweleta1");
  Named(grade[1], "niweleta2");
  VsfRecord* section = b.store.Allocate(0x7280, 1, false);
  section->Control2() = P(200, 20, 100);
  section->nameLink = IdOfRecord(grade[0]);
  section->SetU16At(72, 1000);  // the radius the loader gives a marked section without one
  grade[1]->end2Link = IdOfRecord(section);
  // Clearances: 3 m + 3 m over the second, too little (2 m + 2 m) over the first.
  grade[0]->Bytes()[82] = grade[0]->Bytes()[83] = 20;
  grade[1]->Bytes()[82] = grade[1]->Bytes()[83] = 30;

  // A turnout at the end of the second line, given no point-machine drive.
  VsfRecord* turnout = Named(b.Turnout(4, P(0, -30, 100), 0, false), "Rz1");
  (void)turnout;

  // Signals: a sound one, one with a file of another type, one without a file, one without a
  // track, and one bound to the first straight while it stands by the second.
  VsfRecord* semFile = FileRecord(b, 0x2090, "sem_s1");
  VsfRecord* wrongFile = FileRecord(b, 0x2490, "sem_s2");
  VsfRecord* s1 = Named(Placed(b, 0x9000, P(20, -3), t1, 1), "S1");
  s1->word84 = IdOfRecord(semFile);
  VsfRecord* s2 = Named(Placed(b, 0x9000, P(40, -3), t1, 1), "S2");
  s2->word84 = IdOfRecord(wrongFile);
  Named(Placed(b, 0x9000, P(60, -3), t1, 1), "S3");
  VsfRecord* s4 = Named(Placed(b, 0x9000, P(80, -3), nullptr, 1), "S4");
  s4->word84 = IdOfRecord(semFile);
  VsfRecord* s5 = Named(Placed(b, 0x9000, P(150, -3), t1, 1), "S5");
  s5->word84 = IdOfRecord(semFile);
  // A block signal that no other signal controls.
  VsfRecord* s6 = Named(Placed(b, 0x9006, P(180, -3), t2, 1), "S6");
  s6->word84 = IdOfRecord(FileRecord(b, 0x2C90, "sbl"));

  // A fouling point without its file (and without the segment it is measured from).
  Named(Placed(b, 0xA500, P(90, 2), t1, 1), "ukres1");

  // Poles: two joined end 1 to end 1, and one standing on a gradeline.
  VsfRecord* poleFile = FileRecord(b, 0x2080, "slup_kratowy");
  // Their wire points hang 5.6 m over the track; the third's only 4.5 m.
  VsfRecord* p1 = Placed(b, 0x8000, P(30, 3.5, 105.6), t1, -1);
  VsfRecord* p2 = Placed(b, 0x8000, P(80, 3.5, 105.6), t1, -1);
  VsfRecord* p3 = Placed(b, 0x8000, P(50, 23.5, 104.5), grade[0], -1);
  for (VsfRecord* p : {p1, p2, p3}) p->word84 = IdOfRecord(poleFile);
  SetPlateText(p1, "K1");
  SetPlateText(p2, "K2");
  SetPlateText(p3, "K3");
  p1->end1Link = IdOfRecord(p2);
  p2->end1Link = IdOfRecord(p1);

  // The settings record with the default options, stamped once for all.
  OptionWords[0] = kDefaultOptionWord0;
  SaveOptionsRecord(0);
  SetRecordText(CurrentSettingsRecord, "2026-12-14T09:00:00Z");
}

}  // namespace testing_support
