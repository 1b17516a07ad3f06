#pragma once
// Signs and hectometre posts without the window: signs added on a pole or gantry and glued
// behind it, the resonator and distance boards in front of a signal, W13 signs switched to their
// plate variant, hectometre plates on the poles along a gradeline, and the hectometre posts the
// cross sections carry. All on store::CurrentStore.
#include <cstdint>

#include "editor/Signals.h"
#include "store/Binclass.h"

namespace editor {

// Glues a sign (signal type 0..3) to the nearest pole or gantry closer than 4 m: it moves 0.2 m
// behind the pole along the pole's heading (in front when the two facings differ in sign) and its
// base link names the pole. No re-shape. The pole, or none when the record is no sign or no pole
// is near enough (the sign is then left as it was).
store::VsfRecord* GlueSignToNearestPole(store::VsfRecord* sign);

// "Do słupa: W6a / W13 / W13p" by the item's tag (6, 13, 113) on the selected pole or gantry.
SignalOutcome AddSignToPole(store::VsfRecord* pole, int tag);

// The boards in front of a signal.
enum class BoardSet {
  Resonator,      // "Do sygnalizatora: rezonator 200m wcześniej"
  W11pResonator,  // "Do TOP:  W11p + rezonator"
  ThreeW11a,      // "Do sygnalizatora: 3 × W11a + rezonator"
  FourW11a,       // "Do sygnalizatora: 4 × W11a + rezonator"
};
SignalOutcome AddBoardsBeforeSignal(store::VsfRecord* signal, BoardSet set);

// "Wymina W13 na W13-n gdy hm".
SignalOutcome SwapW13WherePlate();
// "Dodaj tabliczki hektometrowe na słupach" from the selection's chainage on.
SignalOutcome HectometrePlates(store::VsfRecord* selected);
// "hm": the post flags of a selected cross section cycle 0, 3, 2, 0; else a selected pole's
// plate comes or goes.
SignalOutcome TogglePlateOrPost(store::VsfRecord* selected, store::VsfRecord* point);
// "Usuń słupki hektometrowe z odcinka niwelety".
SignalOutcome RemovePostsFromGradeline(store::VsfRecord* selected);
// "Przelicz słupki hm na -0.68m (wytyczne 2019)".
SignalOutcome RebasePosts();
// "Kopiuj wpis słupka, gdzie ich brakuje".
SignalOutcome CopyPostDefinition(store::VsfRecord* selected);

}  // namespace editor
