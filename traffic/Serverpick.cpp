// The dispatcher's selection on the server's map: picking tracks, switches and signals, showing a
// segment's length and gradient, binding a chosen signal to its track, and throwing a switch by
// tasks. Every record reached through a link word is looked up in the server's own store first.
#include <QObject>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Texts.h"
#include "traffic/ServerCore.h"

using namespace plat::literals;
using store::VsfRecord;

namespace {

constexpr int kThrowWordOffset = 112;   // in a switch's second slot: bit 0 thrown
constexpr int kTypeCodeOffset = 108;    // in a switch's second slot: the turnout's type code
constexpr int kTrackSignalA = 96;       // a track's signal for its own direction
constexpr int kTrackSignalB = 100;      // and for the opposite one
constexpr int kSignalLateral = 72;
constexpr int64_t kPickReach = 4096000;  // 500 m in store units

// A switch of a double crossover: the type of one, or a length of 7 to 10 whole metres.
constexpr int32_t kCompoundType = -8800;

int32_t ClampToI32(double v) {
  if (!(v > double(INT32_MIN))) return v != v ? 0 : INT32_MIN;  // NaN lands on 0
  if (v >= double(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

VsfRecord* ServerCore::LinkedRecord(uint32_t link) const {
  if (link < store::kSlotBytes) return nullptr;
  const int64_t slot = link / store::kSlotBytes;
  if (slot >= store_->SlotCount()) return nullptr;
  VsfRecord* r = store_->SlotAt(slot);
  // A free slot (count 0 and no following-slot bit) holds nothing to follow.
  if (!r || (r->count < 1 && !(r->kind & 0x08))) return nullptr;
  return r;
}

// ---------------------------------------------------------------- picking

VsfRecord* ServerCore::NearestPick(int64_t x, int64_t y) const {
  if (ZoomShift >= 16) return nullptr;
  VsfRecord* best = nullptr;
  int64_t bestDistance = kPickReach;
  auto consider = [&](VsfRecord* r, const store::StorePoint& p) {
    const int64_t d = std::abs(int64_t(p.x) - x) + std::abs(int64_t(p.y) - y);
    if (d < bestDistance) {
      bestDistance = d;
      best = r;
    }
  };
  const int count = store_->SlotCount();
  // Block by block: the slots of one block lie side by side.
  for (int n = 1; n < count;) {
    int block = 0, index = 0;
    VsfRecord* r = store_->SlotAt(n);
    if (!r || !store_->Locate(n, block, index)) break;
    const int blockSlots = block == 0 ? store_->FirstBlockSlots() : store::BinManager::kBlockSlots;
    const int run = std::min(count - n, blockSlots - index);
    for (VsfRecord* end = r + run; r != end; ++r) {
      const uint16_t kind = r->kind.Get();
      if ((kind & 0xF000) == 0x4000 && !(kind & 0x08) && r->count >= 1) {
        if (onlySwitches && !store::KindIsTrackSwitch(kind)) continue;
        consider(r, r->points[store::kControl2]);
        consider(r, r->points[store::kControl1]);
      } else if ((kind & 0xF007) == 0x9005 && r->count >= 1) {
        consider(r, r->points[store::kControl1]);
      }
    }
    n += run;
  }
  return best;
}

void ServerCore::PickAt(int x, int y, int halfW, int halfH) {
  store::CurrentStoreScope saved;  // the look-ups below work on the server's store
  store::CurrentStore = store_.get();
  const int64_t pixel = int64_t(2) << std::clamp(ZoomShift, 0, 30);
  const int64_t wx = ViewCentre[0] + (int64_t(x) - halfW) * pixel;
  const int64_t wy = ViewCentre[1] - (int64_t(y) - halfH) * pixel;
  ShowSelection(nullptr);
  if (VsfRecord* winner = NearestPick(wx, wy)) {
    if (store::IsSignalOfType(winner, -1)) {
      SelectedSignal = winner;
      tabWanted = PreviewTab::Signals;
      auto listed = std::find_if(signalList.begin(), signalList.end(),
                                 [&](const SignalEntry& e) { return e.record == winner; });
      if (listed == signalList.end()) {
        SignalEntry entry{store::GetObjectText(winner), winner};
        listed = std::upper_bound(signalList.begin(), signalList.end(), entry,
                                  [](const SignalEntry& a, const SignalEntry& b) {
                                    return plat::CompareNoCase1250(a.text, b.text) < 0;
                                  });
        listed = signalList.insert(listed, std::move(entry));
      }
      chosenSignal = static_cast<int>(listed - signalList.begin());
      SelectSignal(winner, true);
    } else {
      ShowSelection(winner);
      tabWanted = PreviewTab::Tracks;
    }
  }
  DrawMap(true);
  Changed();
}

// ---------------------------------------------------------------- the selected segment

void ServerCore::ShowSelection(VsfRecord* record) {
  store::CurrentStoreScope saved;  // the look-ups below work on the server's store
  store::CurrentStore = store_.get();
  if (record && !store_->IdOfAddress(record)) record = nullptr;  // not a record of this store
  SelectedSegment = record;
  SelectedCurveRecord = SelectedOtherRecord = nullptr;
  if (!record) {
    caption = "Nie wybrano toru";
    trackName.clear();
    Changed();
    return;
  }
  const bool path = store::IsPathSegment(record);
  if (path) {
    // A following slot stands for its record: back to the first slot, never before slot 1.
    int slot = store::SlotOf(record);
    for (int steps = 0; (record->kind & 0x08) && slot > 1 && steps < store::BinManager::kMaxRecordSlots; ++steps) {
      VsfRecord* before = store_->SlotAt(--slot);
      if (!before) break;
      record = before;
    }
    SelectedSegment = record;
  }
  const std::string name = store::GetObjectText(record);
  trackName = name;
  std::string text = "Wybrany odcinek: " + name;
  if (path) {
    const int32_t length = record->length.Get();
    text += std::string(", długość: "_cp) + plat::FormatFloat("0.###", length * (1.0 / 8192)) + "m";
    // A segment of no length has no gradient to show.
    if (length != 0) {
      const double rise = double(record->End2().z) - double(record->End1().z);
      text += ", pochylenie: " + plat::FormatFloat("0.##", rise * 1000.0 / length) + std::string("‰"_cp);
    }
  }
  caption = text;
  if (store::HasCurveGeometry(record))
    SelectedCurveRecord = record;
  else
    SelectedOtherRecord = record;
  Changed();
}

// ---------------------------------------------------------------- the selected signal

void ServerCore::BindSignal(VsfRecord* signal, VsfRecord* track) {
  if (store::IsSignalOfType(signal, -1) && (signal->kind & 7) != 6) {
    const bool trackForward = track->nameLink == 0 || track->value >= 0;
    const bool signalForward = signal->value >= 0;
    const uint32_t id = store_->IdOfAddress(signal);
    auto assign = [&] {
      if (trackForward == signalForward) {
        track->SetU32At(kTrackSignalA, id);
        if (track->U32At(kTrackSignalB) == id) track->SetU32At(kTrackSignalB, 0);
      } else {
        track->SetU32At(kTrackSignalB, id);
        if (track->U32At(kTrackSignalA) == id) track->SetU32At(kTrackSignalA, 0);
      }
    };
    if (id != 0) {
      if (track->U32At(kTrackSignalA) == 0) assign();
      if (track->U32At(kTrackSignalB) == 0) assign();
    }
  }
  if (signal->I32At(kSignalLateral) == 0)
    signal->SetU32At(kSignalLateral, uint32_t(store::PointDistance2D(track->End1(), track->Control1())));
  if (store::PointDistance2D(signal->Control1(), track->Control1()) > kPickReach) {
    // Too far from its track to be where the simulator shows it: beside the track's first
    // control point, at its side and height offsets. Only the store in memory changes.
    const store::StorePoint& c = track->Control1();
    const double angle = std::atan2(double(track->End2().y) - track->End1().y,
                                    double(track->End2().x) - track->End1().x) -
                         std::numbers::pi / 2;
    const double side = signal->I16At(80), height = signal->I16At(82);
    const store::StorePoint old = signal->Control1();
    const int32_t x = ClampToI32(std::floor(double(c.x) - std::cos(angle) * side * 8.192 + 0.5));
    const int32_t y = ClampToI32(std::floor(double(c.y) - std::sin(angle) * side * 8.192 + 0.5));
    const int32_t z = ClampToI32(std::floor(double(c.z) + height * 8.192 + 0.5));
    signal->angle = static_cast<float>(angle);
    signal->Control1().x = x;
    signal->Control1().y = y;
    signal->Control1().z = z;
    // The mast's foot goes along, so the map draws the mast where the signal now stands.
    store::StorePoint& foot = signal->End1();
    foot.x = ClampToI32(double(foot.x) + (double(x) - old.x));
    foot.y = ClampToI32(double(foot.y) + (double(y) - old.y));
    foot.z = ClampToI32(double(foot.z) + (double(z) - old.z));
  }
}

void ServerCore::SelectSignal(VsfRecord* signal, bool centre) {
  store::CurrentStoreScope saved;  // the look-ups below work on the server's store
  store::CurrentStore = store_.get();
  if (signal && !store_->IdOfAddress(signal)) signal = nullptr;  // not a record of this store
  if (signal)
    SelectedSignal = signal;
  else
    signal = SelectedSignal;
  if (!signal) {
    SelectedSegment = nullptr;
    Changed();
    return;
  }
  ShowSelection(LinkedRecord(signal->nameLink));
  if (store::IsPathSegment(SelectedSegment)) {
    BindSignal(signal, SelectedSegment);
    if (centre) CentreOn(signal);
  } else {
    ViewCentre[0] = signal->Control1().x;
    ViewCentre[1] = signal->Control1().y;
  }
  ShowAspects();
  DrawMap(true);
  Changed();
}

// ---------------------------------------------------------------- throwing a switch

void ServerCore::BuSwitchClick() {
  store::CurrentStoreScope saved;  // the look-ups below work on the server's store
  store::CurrentStore = store_.get();
  VsfRecord* sw = SelectedSegment;
  if (!store::IsTrackSwitch(sw) || !store_->IdOfAddress(sw)) return;
  auto secondOf = [this](VsfRecord* r) -> VsfRecord* {
    if (!store::IsTrackSwitch(r) || r->count < 2) return nullptr;
    VsfRecord* next = LinkedRecord(store_->IdOfAddress(r) + store::kSlotBytes);
    return next && next == store_->SecondSlotOf(r) && (next->kind & 0x18) == 0x18 ? next : nullptr;
  };
  VsfRecord* second = secondOf(sw);
  if (!second) return;  // a switch without its second slot has no position to throw
  second->SetU32At(kThrowWordOffset, second->U32At(kThrowWordOffset) ^ 1u);
  const int p = static_cast<int>(second->U32At(kThrowWordOffset) & 1);
  const bool third = switchSyntax == 2;

  auto task = std::make_unique<TServerTask>();
  task->deviceName = store::GetObjectText(sw);
  const bool compound = second->I32At(kTypeCodeOffset) == kCompoundType ||
                        ((sw->length.Get() >> 13) >= 7 && (sw->length.Get() >> 13) <= 10);
  if (!compound) {
    task->wanted = (p == 1) != third ? "-" : "+";
    task->record = sw;
    if (p == 1) task->dropWhenConfirmed = 0;
  } else {
    task->record = nullptr;
    const char last = task->deviceName.empty() ? '\0' : task->deviceName.back();
    auto half = std::make_unique<TServerTask>();
    half->deviceName = task->deviceName;
    half->record = sw;
    half->sendMask = 0;
    auto other = std::make_unique<TServerTask>();
    other->sendMask = 0;
    // Two links along the route just set: the half of the crossover that the route leads into.
    VsfRecord* from = p == 1 ? second : sw;
    VsfRecord* n = LinkedRecord(from->end2Link);
    if (n) n = (from->end2Link & 1) ? LinkedRecord(n->end1Link) : LinkedRecord(n->end2Link);
    other->record = n;
    if (VsfRecord* otherSecond = secondOf(n)) {
      const uint32_t word = otherSecond->U32At(kThrowWordOffset);
      otherSecond->SetU32At(kThrowWordOffset, p == 1 ? word | 1u : word & ~1u);
    }
    half->wanted = (p == 1) != third ? "-" : "+";
    other->wanted = half->wanted;
    if (p == 1) half->dropWhenConfirmed = other->dropWhenConfirmed = 0;
    if (other->record) other->deviceName = store::GetObjectText(other->record);
    if (!task->deviceName.empty()) task->deviceName.pop_back();
    if (!task->deviceName.empty() && task->deviceName.back() == '_') task->deviceName.pop_back();
    switch (last) {
      case 'a':
        task->wanted = p == 1 ? "ad" : "ac";
        break;
      case 'b':
        task->wanted = p == 1 ? "bc" : "bd";
        break;
      case 'c':
        task->wanted = p == 1 ? "bc" : "ac";
        break;
      case 'd':
        task->wanted = p == 1 ? "ad" : "bd";
        break;
      default:
        task->wanted.clear();
        break;
    }
    if (task->wanted != "ac") task->dropWhenConfirmed = 0;
    SubmitTask(std::move(half), true);
    if (other->record) SubmitTask(std::move(other), true);
  }
  SubmitTask(std::move(task), true);
  DrawMap(true);
}
