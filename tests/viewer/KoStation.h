#pragma once
// Station "KO" built in memory, track by track, with the links a join would make:
//
//   LL -- HA -- KO_1 --straight-- KO_12 --straight-- It1a -- It1b -- KO_5a -- KO_5c -- RB -- LR
//                  \                  \ (branch free)                  |         \ (branch free)
//                   `-- It2 (right end free)                           `-- It3
//
// LL carries the line marker "++KO-XY" at its point 1, LR "++XY-KO" at its point 2. HA is the
// section in front of home signal KO_A (KO_ItA), RB in front of KO_B (KO_ItB). KO_1 and KO_12
// are the left throat (KO_Ig1 and the switch section KO_Iz12), KO_5a and KO_5c the right
// throat (KO_Ig2). Exit signals: KO_C at It1's left end, KO_E at its right end.
#include <memory>
#include <string>
#include <vector>

#include "scenery/Symtrack.h"

struct KoStation {
  std::vector<std::unique_ptr<SymTrack>> all;
  SymTrack *LL, *HA, *SW1, *SW12, *It1a, *It1b, *It2, *It3, *SW5a, *SW5c, *RB, *LR;

  SymTrack* Add(const std::string& name, const std::string& isolated, bool isSwitch = false) {
    all.push_back(std::make_unique<SymTrack>(nullptr));
    SymTrack* t = all.back().get();
    t->SetNodeName(name);
    t->SetIsolated(isolated);
    t->kind = isSwitch ? symtrack::Switch : symtrack::Normal;
    return t;
  }
  // Links end code `ea` of a with end code `eb` of b (codes 0..3: points 1..4), as a join does:
  // a partner either end had before lets go of it, so no track keeps a one-way link (a track's
  // destructor unlinks only partners that link back).
  static void Link(SymTrack* a, int ea, SymTrack* b, int eb) {
    Unlink(a, ea);
    Unlink(b, eb);
    a->SetLink(ea, {b, eb});
    b->SetLink(eb, {a, ea});
  }
  static void Unlink(SymTrack* t, int code) {
    const SymTrack::Link old = t->LinkByCode(code);
    if (old.track && old.track->LinkByCode(old.code).track == t) old.track->SetLink(old.code, {nullptr, old.code});
    t->SetLink(code, {nullptr, 0});
  }

  KoStation() {
    LL = Add("l1", "");
    HA = Add("ha", "KO_ItA");
    SW1 = Add("KO_1", "KO_Ig1", true);
    SW12 = Add("KO_12", "KO_Iz12", true);
    It1a = Add("t1a", "KO_It1");
    It1b = Add("t1b", "KO_It1");
    It2 = Add("t2", "KO_It2");
    It3 = Add("t3", "KO_It3");
    SW5a = Add("KO_5a", "KO_Ig2", true);
    SW5c = Add("KO_5c", "KO_Ig2", true);
    RB = Add("rb", "KO_ItB");
    LR = Add("l2", "");
    Link(LL, 1, HA, 0);
    Link(HA, 1, SW1, 0);
    Link(SW1, 1, SW12, 0);
    Link(SW1, 3, It2, 0);
    Link(SW12, 1, It1a, 0);
    Link(It1a, 1, It1b, 0);
    Link(It1b, 1, SW5a, 0);
    Link(SW5a, 1, SW5c, 0);
    Link(SW5a, 3, It3, 0);
    Link(SW5c, 1, RB, 0);
    Link(RB, 1, LR, 0);
    LL->SetEventAll(1, "++KO-XY");
    LR->SetEventAll(2, "++XY-KO");
    HA->SetEvent(2, "KO_A_sem_info");
    HA->chainage = -12500;
    RB->SetEvent(1, "KO_B_sem_info");
    It1a->SetEvent(1, "KO_C_sem_info");
    It1b->SetEvent(2, "KO_E_sem_info");
  }
};
