/*
 * Puts signs on poles, sets boards before a signal, swaps W13 files, and manages the plates and
 * posts along a gradeline. The tools walk the current store through EachObject, change matching
 * records in place and answer with a SignalOutcome holding what to show, a caption or a refusal. A
 * sign names its file record in word84: FindFile looks for one by kind and text, and
 * MakeFileRecord makes one when none fits. New signs are linked and offset first and reshaped
 * last. The sign of a chainage tells the direction and its absolute value the place along the
 * gradeline.
 */
#include "editor/Signs.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Linkcopy.h"
#include "store/Objects.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

constexpr std::string_view kNothingSelected = "Nic nie wybrane."_cp;
constexpr std::string_view kNotOnGradeline = "Obiekt nie połączony z niweletą."_cp;
constexpr std::string_view kChooseTemplatePost = "Zaznacz poprzeczkę z wzorcowym słupkiem."_cp;
constexpr std::string_view kBoardsOffGradeline = "Nie dodano tablic: kilometraż poza niweletą"_cp;
constexpr std::string_view kW13Swapped = "Wymienionych W13 na W13-n: "_cp;
constexpr std::string_view kPostsRebased = "Przeliczonych słupków: "_cp;
constexpr std::string_view kPostsCopied = "Skopiowanych definicji słupków: "_cp;

constexpr int32_t kGlueReach = 32768;    // 4 m
constexpr double kGlueBehind = 1638.4;   // 0.2 m
constexpr int32_t kPlateReach = 409600;  // 50 m
constexpr int32_t kHectometre = 100000;  // mm
constexpr int kPostBase = -680;          // mm, the 2019 rule
// Clears the low seven bits of a link before it is compared with an ID.
constexpr uint32_t kIdMask = ~0x7Fu;

bool IsGantry(const VsfRecord* r) { return r && (r->Layer() == 0xA8 || r->Layer() == 0xA9); }
bool IsPoleOrGantry(const VsfRecord* r) { return store::IsPole(r) || IsGantry(r); }
// A heading that is not finite counts as 0, so the sine and cosine taken from it stay finite.
double HeadingOf(const VsfRecord* r) {
  const double a = r->angle;
  return std::isfinite(a) ? a : 0.0;
}
bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

template <typename Visit>
void EachObject(Visit visit) {
  if (store::CurrentStore) store::CurrentStore->EachCountedSlot(visit);
}

// The first (or last) name record of exactly `kind`, or with `mask` applied, whose text contains
// `needle` ignoring case and not `unwanted`.
VsfRecord* FindFile(uint16_t mask, uint16_t kind, std::string_view needle, std::string_view unwanted,
                    bool last) {
  // The first match is kept although the walk runs on; with `last` a later match replaces it. The
  // needle has to be lower case, as ContainsNoCase folds only the text.
  VsfRecord* found = nullptr;
  EachObject([&](VsfRecord* f) {
    if ((found && !last) || (f->kind & mask) != kind || !store::IsNameRecord(f)) return;
    const std::string_view text = NameTextOf(f);
    if (!ContainsNoCase(text, needle) || (!unwanted.empty() && ContainsNoCase(text, unwanted))) return;
    found = f;
  });
  return found;
}

// The sign takes the file's type along with its ID, so the two agree: a file of kind 0x2490
// carries type 2 and turns a sign 0x90C0 into 0x90C2.
void TakeFile(VsfRecord* sign, VsfRecord* file) {
  sign->word84 = store::IdOfRecord(file);
  sign->kind = uint16_t((sign->kind & ~7u) | uint16_t(FileRecordType(file)));
}

std::string Lower(std::string_view s) {
  std::string t(s);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return t;
}

// The heights of a cross section from its gradeline's profile at its chainage.
void SectionHeightsFromGradeline(VsfRecord* k) {
  if (store::IsCrossSectionMarked(k)) return;
  VsfRecord* g = store::NameRecordOf(k);
  if (!store::IsLevelLine(g)) return;
  store::StorePoint p = k->Control2();
  if (!store::CrossSectionAtChainage(g, k->value, p, nullptr, nullptr, 1)) return;
  // All points move by the same height, which keeps the section's shape. The sums are unsigned
  // because signed overflow would be undefined.
  const int32_t dz = int32_t(uint32_t(p.z) - uint32_t(k->Control2().z));
  for (auto& q : k->points) q.z = int32_t(uint32_t(q.z.Get()) + uint32_t(dz));
}

}  // namespace

VsfRecord* GlueSignToNearestPole(VsfRecord* sign) {
  // Kinds with top digit 9 and bit 2 clear pass, which means types 0 to 3.
  if (!sign || (sign->kind & 0xF004) != 0x9000) return nullptr;
  VsfRecord* best = nullptr;
  int32_t bestD = kGlueReach;
  EachObject([&](VsfRecord* r) {
    if (r == sign || !IsPoleOrGantry(r)) return;
    const int32_t d = store::PointDistance2D(r->Control1(), sign->Control1());
    if (d < bestD) bestD = d, best = r;
  });
  // With no pole or gantry nearer than 4 m the sign keeps both its place and its base link.
  if (!best) return nullptr;
  double d = kGlueBehind;
  // Chainages of opposite sign mean opposite directions, so the 0.2 m is laid off the other way:
  // at heading 0 the sign stands 0.2 m below the pole's x, or 0.2 m above it when reversed. A
  // chainage of 0 counts as the same direction. The product needs 64 bits.
  if (int64_t(sign->value) * int64_t(best->value) < 0) d = -d;
  const double a = HeadingOf(best);
  sign->Control1().x = store::ToInt32(double(best->Control1().x) - d * std::cos(a));
  sign->Control1().y = store::ToInt32(double(best->Control1().y) - d * std::sin(a));
  sign->baseLink = store::IdOfRecord(best);
  return best;
}

SignalOutcome AddSignToPole(VsfRecord* pole, int tag) {
  SignalOutcome o;
  std::string_view name, unwanted;
  uint16_t kind = 0x90C0;
  switch (tag) {
    case 6:
      name = "W6a", kind = 0x90C2;
      break;
    case 13:
      // The search is by substring, so "w13" would also hit a W13p file if that text were not
      // ruled out.
      name = "W13", unwanted = "w13p";
      break;
    case 113:
      name = "W13p";
      break;
    default:
      return o;
  }
  if (!IsPoleOrGantry(pole) || !store::CurrentStore) return o;
  const uint32_t poleId = store::IdOfRecord(pole);
  VsfRecord* sign = store::CreateRecord(kind, 1, true);
  if (!sign || poleId < 128) return o;
  store::SetObjectText(sign, "#" + std::string(name));
  sign->Control1() = pole->Control1();
  sign->nameLink = store::CopiedWord(pole, 4);
  sign->value = pole->value.Get();
  SetLateralOffset(sign, LateralOffset(pole));
  // Set before gluing, so the sign keeps this pole when the search finds none; a pole found there
  // replaces the link.
  sign->baseLink = poleId;
  store::UpdateClearanceFromTrack(sign);
  const std::string lower = Lower(name);
  // The mask drops the type bits 9..11, so a file of another type is accepted and TakeFile retypes
  // the sign. A file made here carries the sign's own type instead: for W6a 0x2000 + 2 * 0x200 +
  // 0x90 = 0x2490.
  if (VsfRecord* f = FindFile(0xF1FF, 0x2090, lower, unwanted, false)) {
    TakeFile(sign, f);
  } else if (VsfRecord* made =
                 MakeFileRecord(uint16_t(0x2000 + (kind & 7) * 0x200 + 0x90), "pkp/" + lower + ".inc")) {
    sign->word84 = store::IdOfRecord(made);
  }
  GlueSignToNearestPole(sign);
  store::ReshapeObject(sign, 0);
  o.point = sign;
  o.repaint = true;
  o.changed = true;
  return o;
}

SignalOutcome AddBoardsBeforeSignal(VsfRecord* signal, BoardSet set) {
  SignalOutcome o;
  if (!signal || (signal->kind & 0xF004) != 0x9004) return o;
  VsfRecord* track = store::NameRecordOf(signal);
  if (!track) return o;
  VsfRecord* g = track;
  // A path segment is one link away from its gradeline; any other record the signal hangs on is
  // taken as the gradeline itself.
  if (store::IsPathSegment(track)) g = store::NameRecordOf(track);
  if (!g) return o;
  const bool far = set == BoardSet::Resonator || set == BoardSet::W11pResonator;
  const int64_t distance = far ? 200000 : 100000;
  const int64_t facing = signal->value;
  // The boards stand ahead of the signal as seen in its direction: with 100 m, a chainage of
  // 1250000 gives 1150000 and -1250000 gives 1350000. The result is an absolute chainage, kept in
  // 64 bits until its range is checked.
  const int64_t c = facing > 0 ? std::llabs(facing) - distance : std::llabs(facing) + distance;
  store::StorePoint at{};
  double direction = 0;
  // A chainage beyond the gradeline has no point to stand on: nothing is added.
  if (c < INT32_MIN || c > INT32_MAX || !store::PointAtChainage(g, int32_t(c), at, direction)) {
    o.caption = std::string(kBoardsOffGradeline);
    return o;
  }
  std::vector<int> items;  // 0 the resonator, -1 W11p, k > 0 W11a number k
  switch (set) {
    case BoardSet::Resonator:
      items = {0};
      break;
    case BoardSet::W11pResonator:
      items = {0, -1};
      break;
    case BoardSet::ThreeW11a:
      items = {1, 0, 2, 3};
      break;
    case BoardSet::FourW11a:
      items = {1, 0, 2, 3, 4};
      break;
  }
  // The items all start from the same point `at`. The last board other than a resonator ends up in
  // `point`; a set with only the resonator leaves it empty.
  for (int item : items) {
    VsfRecord* r = store::CreateRecord(0x90C0, 1, true);
    if (!r) break;
    r->Control1() = at;
    r->nameLink = store::CopiedWord(signal, 4);
    r->value = signal->value.Get();
    VsfRecord* file = nullptr;
    std::string searched;
    if (item == 0) {
      r->kind |= 2;
      store::SetObjectText(r, "#rezonator");
      SetLateralOffset(r, 0);
      SetVerticalOffset(r, 0);
      store::ReshapeObject(r, 0);
      // The sets at 200 m take the last matching file, the others the first.
      file = FindFile(0xFFFF, 0x2490, "rezonator", {}, far);
      if (file) {
        TakeFile(r, file);
        // The file's word at +44 gives the lateral offset, turned round for the positive
        // direction: 1400 becomes -1400 for a positive chainage and stays 1400 for a negative one.
        // Without a file the offset remains 0.
        const int lateral = file->I16At(44);
        SetLateralOffset(r, r->value < 0 ? lateral : -lateral);
      }
    } else {
      store::SetObjectText(r, item < 0 ? std::string("#W11p_2") : "#W11a_" + std::to_string(item));
      SetLateralOffset(r, LateralOffset(signal));
      store::UpdateClearanceFromTrack(r);
      o.point = r;
      if (item < 0) {
        searched = "w11p_1";
        file = FindFile(0xFFFF, 0x2090, searched, {}, true);
      } else {
        // For item 3 the search goes from "w11a-300" to the last "w11-300"; failing both,
        // "pkp/w11a-300.inc" is made below.
        searched = "w11a-" + std::to_string(100 * item);
        file = FindFile(0xFFFF, 0x2090, searched, {}, false);
        if (!file) file = FindFile(0xFFFF, 0x2090, "w11-" + std::to_string(100 * item), {}, true);
      }
      if (file) TakeFile(r, file);
    }
    // A made file needs no TakeFile, since its kind already carries the sign's type: 2 for the
    // resonator, 0 for the boards.
    if (!file) {
      VsfRecord* made = item == 0 ? MakeFileRecord(0x2490, "rezonator.inc")
                                  : MakeFileRecord(0x2090, "pkp/" + searched + ".inc");
      if (made) r->word84 = store::IdOfRecord(made);
    }
    store::ReshapeObject(r, 0);
    o.changed = true;
  }
  if (!o.point) o.point = nullptr;
  o.repaint = o.changed;
  return o;
}

SignalOutcome SwapW13WherePlate() {
  SignalOutcome o;
  // The signs to swap first, by their IDs: the file records are made only when a sign needs
  // them, and making one must not move a record the walk holds.
  std::vector<std::pair<uint32_t, bool>> swaps;  // ID, double plate
  EachObject([&](VsfRecord* r) {
    if (!store::IsSignalOfType(r, 0)) return;
    VsfRecord* base = store::BaseRecordOf(r);
    if (!base || store::GetObjectName(base) == "none") return;
    const std::string_view file = FileNameOf(r);
    // The dot ends the name, so "w13." hits neither "w13p." nor "w13-n."; signs already swapped
    // are not taken again.
    if (ContainsNoCase(file, "w13."))
      swaps.emplace_back(store::IdOfRecord(r), false);
    else if (ContainsNoCase(file, "w13p."))
      swaps.emplace_back(store::IdOfRecord(r), true);
  });
  // One target for single and one for double plates, looked up at the first sign that needs it; 0
  // means there is none yet.
  uint32_t targets[2] = {0, 0};
  for (const auto& [id, twin] : swaps) {
    uint32_t& target = targets[twin ? 1 : 0];
    if (!target) {
      VsfRecord* f = FindFile(0xFFFF, 0x2090, twin ? "w13p-n." : "w13-n.", {}, false);
      if (!f) f = MakeFileRecord(0x2090, twin ? "PKP/W13p-n.inc" : "PKP/W13-n.inc");
      target = f ? store::IdOfRecord(f) : 0;
    }
    VsfRecord* r = store::RecordById(id);
    // Only the link changes, because the signs are of type 0 and so is a file of kind 0x2090.
    if (r && target) r->word84 = target;
  }
  const int count = int(swaps.size());
  o.caption = std::string(kW13Swapped) + std::to_string(count);
  o.changed = count > 0;
  return o;
}

SignalOutcome HectometrePlates(VsfRecord* selected) {
  SignalOutcome o;
  if (!selected) {
    o.refusal = std::string(kNothingSelected);
    return o;
  }
  // Read before the links are followed, as `g` may soon stand for another record with its own
  // chainage.
  int64_t c = selected->value;
  VsfRecord* g = selected;
  if (store::IsPlacedObject(g)) g = store::NameRecordOf(g), o.line = g;
  if (store::IsCrossSection(g) || store::IsPathSegment(g)) g = store::NameRecordOf(g), o.line = g;
  if (!store::IsLevelLine(g)) {
    o.refusal = std::string(kNotOnGradeline);
    // The refusal points at the record the links led to, or at none when no link was followed.
    o.offender = o.line;
    return o;
  }
  c = std::llabs(c);
  // Rounds up to the next full hectometre: 1234567 becomes 1300000, while 1300000 stays.
  c = (c + kHectometre - 1) / kHectometre * kHectometre;
  VsfRecord* from = g;
  // At most 50 hectometres (5 km) are done in one go. `c` has 64 bits, so a step past INT32_MAX
  // ends the loop instead of overflowing.
  for (int step = 0; step < 50 && c <= INT32_MAX; ++step, c += kHectometre) {
    store::StorePoint p{};
    double direction = 0;
    VsfRecord* on = store::PointAtChainage(from, int32_t(c), p, direction);
    if (!on) break;
    // The next hectometre is searched from the gradeline that held this one, not from the start
    // again.
    from = on;
    VsfRecord *forward = nullptr, *backward = nullptr;
    int32_t forwardD = kPlateReach, backwardD = kPlateReach;
    EachObject([&](VsfRecord* r) {
      // A pole with chainage 0 has no direction, so it could be neither the forward nor the
      // backward candidate.
      if (!store::IsPole(r) || r->Layer() == 0x8E || r->value == 0) return;
      const std::string_view file = FileNameOf(r);
      if (file.find("/-") != std::string_view::npos || file.find("zwis") != std::string_view::npos) return;
      const int32_t d = store::PointDistance2D(r->Control1(), p);
      if (r->value > 0 && d < forwardD) forwardD = d, forward = r;
      if (r->value < 0 && d < backwardD) backwardD = d, backward = r;
    });
    // Odd hectometres prefer the backward pole and even ones the forward: 1300000 is number 13 and
    // goes backward, 1400000 forward. If that side has no pole within 50 m, the other side's is
    // used.
    const bool odd = (c / kHectometre) % 2 == 1;
    VsfRecord* to = odd ? (backward ? backward : forward) : (forward ? forward : backward);
    if (to) store::SetPlateText(to, "#0"), o.changed = true;
  }
  o.repaint = true;
  return o;
}

SignalOutcome TogglePlateOrPost(VsfRecord* selected, VsfRecord* point) {
  SignalOutcome o;
  if (store::IsCrossSection(selected)) {
    const int flags = selected->kind & 3;
    // Repeated calls step the two post bits through 0, 3, 2 and back to 0; a value of 1 also goes
    // to 0.
    const int next = flags == 0 ? 3 : flags == 3 ? 2 : 0;
    selected->kind = uint16_t((selected->kind & ~3u) | uint16_t(next));
    // The post's own bits of the word go with it, except on a break point, where the word holds
    // the radius of the vertical arc.
    if (next == 0 && !store::IsCrossSectionMarked(selected))
      selected->SetU16At(72, uint16_t(selected->U16At(72) & 0xF000));
    SectionHeightsFromGradeline(selected);
    o.repaint = o.changed = true;
    return o;
  }
  if (!IsPoleOrGantry(point)) return o;
  const std::string name = store::GetObjectName(point);
  // An empty name and "none" both count as no plate, so the same command puts "#0" on and takes it
  // off again.
  store::SetObjectText(point, name.empty() || name == "none" ? "#0" : "");
  o.repaint = o.changed = true;
  return o;
}

SignalOutcome RemovePostsFromGradeline(VsfRecord* selected) {
  SignalOutcome o;
  if (store::IsCrossSection(selected)) selected = store::NameRecordOf(selected);
  if (!store::IsLevelLine(selected)) return o;
  const uint32_t id = store::IdOfRecord(selected);
  EachObject([&](VsfRecord* k) {
    // Only the two post bits are cleared; the sections, their heights and their post definition
    // links stay.
    if (!store::IsCrossSection(k) || (k->nameLink & kIdMask) != id || (k->kind & 3) == 0) return;
    k->kind &= uint16_t(~3u);
    o.changed = true;
  });
  o.repaint = true;
  return o;
}

SignalOutcome RebasePosts() {
  SignalOutcome o;
  int count = 0;
  EachObject([&](VsfRecord* f) {
    // Files already at -680 are passed over, so a second run finds nothing to move.
    if (f->kind != 0x2072 || !StartsWith(NameTextOf(f), "varnolet/slhm") || f->I16At(46) == kPostBase) return;
    const int d = f->I16At(46) - kPostBase;
    f->SetU16At(46, uint16_t(int16_t(kPostBase)));
    const uint32_t id = store::IdOfRecord(f);
    // The height moves against the base, so their sum stays the same up to rounding: from -980 to
    // -680 the base rises 300 mm, d is -300, and the sections using this file drop by about 2458
    // units.
    const int32_t dz = store::RoundToInt(d * 8.192);
    EachObject([&](VsfRecord* k) {
      if (!store::IsCrossSection(k) || (k->kind & 3) == 0 || (k->word80 & kIdMask) != id) return;
      k->Control1().z = int32_t(uint32_t(k->Control1().z.Get()) + uint32_t(dz));
      ++count;
    });
  });
  o.caption = std::string(kPostsRebased) + std::to_string(count);
  o.changed = count > 0;
  return o;
}

SignalOutcome CopyPostDefinition(VsfRecord* selected) {
  SignalOutcome o;
  VsfRecord* f = store::IsCrossSection(selected) && selected->word80 >= 128
                     ? store::RecordById(selected->word80)
                     : nullptr;
  if (!f || f->kind != 0x2072) {
    o.refusal = std::string(kChooseTemplatePost);
    o.offender = selected;
    return o;
  }
  // The height correction applies only to "varnolet/slhm" files whose base is not -680. It is
  // measured from -980: a base of -780 gives -(200 * 8.192), about -1638 units, and -980 gives 0.
  int32_t delta = 0;
  const int base = f->I16At(46);
  if (StartsWith(NameTextOf(f), "varnolet/slhm") && base != kPostBase)
    delta = -store::RoundToInt((base + 980) * 8.192);
  int count = 0;
  EachObject([&](VsfRecord* k) {
    if (!store::IsCrossSection(k) || (k->kind & 3) == 0) return;
    VsfRecord* own = k->word80 >= 128 ? store::RecordById(k->word80) : nullptr;
    // A section whose link leads to a record of nonzero kind keeps its definition, the template
    // itself included; only posts without one are filled in.
    if (own && own->kind != 0) return;
    k->word80 = store::CopiedWord(selected, 80);
    k->Control1().z = int32_t(uint32_t(k->Control1().z.Get()) + uint32_t(delta));
    ++count;
  });
  o.caption = std::string(kPostsCopied) + std::to_string(count);
  o.changed = count > 0;
  return o;
}

}  // namespace editor
