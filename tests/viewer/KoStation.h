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
// throat (KO_Ig2). Exit boards: KO_C at It1's left end, KO_E at its right end.
#include <memory>
#include <string>
#include <vector>

#include "scenery/Syminclude.h"
#include "scenery/Symtrack.h"

struct KoStation {
  std::vector<std::unique_ptr<SymTrack>> all;
  SymTrack *LL, *HA, *SW1, *SW12, *It1a, *It1b, *It2, *It3, *SW5a, *SW5c, *RB, *LR;
  // The throat GrowSwitchHead adds (apart from the station above):
  //
  //   s7 ==| KO_7 -- c1 -- c2 -- c3        (s7 ends at home signal KO_S; the chain c1..c3 stands
  //          \-- k49 (4.9 m)                in the index against its order: c3, c2, c1)
  //   e8 -- KO_8 -- k51 (5.1 m)
  //   KO_12a -- KO_12b                     KO_07 (no links)
  //
  // s7, KO_7 and c1..c3 carry KO_Ig1, KO_12a/b KO_Ig3, k49 and k51 another switch's KO_Iz12;
  // e8, KO_8 none.
  SymTrack *S7 = nullptr, *SW7 = nullptr, *C1 = nullptr, *C2 = nullptr, *C3 = nullptr, *K49 = nullptr,
           *SW8 = nullptr, *E8 = nullptr, *K51 = nullptr, *SW12a = nullptr, *SW12b = nullptr, *SW07 = nullptr;
  std::vector<std::unique_ptr<SymInclude>> boards;  // after `all`: they let go of their tracks first

  // A signal of `kind` hung on the end of `t` (slot 1 point 1's end, slot 0 point 2's).
  SymInclude* Hang(SymTrack* t, int slot, uint8_t kind) {
    boards.push_back(std::make_unique<SymInclude>(nullptr));
    SymInclude* s = boards.back().get();
    s->kind = kind;
    s->SetTrack(t);
    s->SetNumber(slot);
    t->SetAttached(slot, s);
    return s;
  }
  void GrowSwitchHead() {
    S7 = Add("s7", "KO_Ig1");
    SW7 = Add("KO_7", "KO_Ig1", true);
    C3 = Add("c3", "KO_Ig1");
    C2 = Add("c2", "KO_Ig1");
    C1 = Add("c1", "KO_Ig1");
    K49 = Add("k49", "KO_Iz12");
    K49->SetLength(4.9);
    SW8 = Add("KO_8", "", true);
    E8 = Add("e8", "");
    K51 = Add("k51", "KO_Iz12");
    K51->SetLength(5.1);
    SW12a = Add("KO_12a", "KO_Ig3", true);
    SW12b = Add("KO_12b", "KO_Ig3", true);
    SW07 = Add("KO_07", "KO_Ig1", true);
    Link(S7, 1, SW7, 0);
    Link(SW7, 1, C1, 0);
    Link(C1, 1, C2, 0);
    Link(C2, 1, C3, 0);
    Link(SW7, 3, K49, 0);
    Link(E8, 1, SW8, 0);
    Link(SW8, 1, K51, 0);
    Link(SW12a, 1, SW12b, 0);
    Hang(S7, 0, symkind::Signal);
  }
  std::vector<SymTrack*> Index() const {
    std::vector<SymTrack*> tracks;
    for (const auto& t : all) tracks.push_back(t.get());
    return tracks;
  }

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
