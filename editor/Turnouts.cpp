#include "editor/Turnouts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Joints.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Texts.h"

using store::StorePoint;
using store::VsfRecord;

namespace editor {

namespace {

constexpr double kPi = std::numbers::pi;
// Template micrometres to store units.
constexpr double kUnitsPerMicron = 0.008192;
constexpr int32_t kRadius190 = 1556480;

// Built-in numbers (store::BuiltInTurnoutTemplates order).
enum : int {
  kRz500_12 = 1,
  kRz1200 = 2,
  kRz300Long = 3,
  kRz300 = 4,
  kRz190Long = 5,
  kRz190 = 6,
  kRpd = 8,
  kRz500_14 = 9,
  kRz760 = 10,
  kRz190_75 = 11,
  kRz190_66 = 12,
  kRls = 13,
  kRk = 14,
  kTram = 15,
  kNarrow = 16,
  kRpj1 = 17,
  kRpj2 = 18,
};

RepairTemplate BuiltIn(int number) {
  RepairTemplate t;
  t.d = store::BuiltInTurnoutTemplates()[number - 1];
  t.number = number;
  return t;
}

// The pre-blade length in micrometres (0 without pre-blade information).
int64_t PreBladeLength(const store::TurnoutTemplate& d) {
  return d.centreXStored == 0 ? 0 : int64_t(d.centreXStored) - d.centreX;
}

uint32_t EndCode(uint32_t link) { return link & 0x7F; }

bool IsArcKind(const VsfRecord* r) { return r && ((r->kind & 3) == 2 || (r->kind & 3) == 3); }

// The point of `q` that a link with end code `code` names (a switch's branch end for code 3).
StorePoint TouchingPoint(VsfRecord* q, uint32_t code) {
  if ((code & 2) && store::IsTrackSwitch(q))
    if (VsfRecord* b = store::BranchSlot(q)) return b->End2();
  return (code & 1) ? q->End2() : q->End1();
}

double Heading(const StorePoint& a, const StorePoint& b) {
  return std::atan2(store::Dy(b, a), store::Dx(b, a));
}

struct Placer {
  StorePoint origin;
  double c, s;
  int sign;  // -1 mirrors the template's y
  // Inlined into the repair, whose size would otherwise keep the compiler from it: a call for
  // each point adds some 3% to the repair of all switches.
  [[gnu::always_inline]] StorePoint At(double x, double y) const {
    y *= sign;
    StorePoint p = origin;
    p.x = store::ToInt32(double(origin.x) + store::RoundToInt((x * c - y * s) * kUnitsPerMicron));
    p.y = store::ToInt32(double(origin.y) + store::RoundToInt((x * s + y * c) * kUnitsPerMicron));
    return p;
  }
  // Moves x and y of `target` to the placed point; its height stays.
  [[gnu::always_inline]] void Put(StorePoint& target, double x, double y) const {
    StorePoint p = At(x, y);
    target.x = p.x.Get(), target.y = p.y.Get();
  }
};

void Offset(StorePoint& p, const StorePoint& from, double micron, double theta) {
  p.x = store::ToInt32(double(from.x) + store::RoundToInt(micron * std::cos(theta) * kUnitsPerMicron));
  p.y = store::ToInt32(double(from.y) + store::RoundToInt(micron * std::sin(theta) * kUnitsPerMicron));
}

// A record freed while the links of the others may still name it: those links go too.
void FreeWithLinks(VsfRecord* r) {
  if (!r) return;
  r->end1Link = 0, r->end2Link = 0;
  store::DeleteRecord(r);
}

bool IsWholeTurnout(const VsfRecord* r);

// The double-switch check of the 8.8 m codes: the partner N2 two records ahead, or none.
VsfRecord* DoubleSwitchPartner(VsfRecord* r) {
  if (r->end2Link < 128 || EndCode(r->end2Link) != 0) return nullptr;
  VsfRecord* n1 = store::RecordById(r->end2Link);
  if (!n1 || n1 == r || !store::LinksMatch(r, n1)) return nullptr;
  if (n1->end2Link < 128 || EndCode(n1->end2Link) != 0) return nullptr;
  VsfRecord* n2 = store::RecordById(n1->end2Link);
  if (!n2 || n2 == r || !store::LinksMatch(n1, n2) || !IsWholeTurnout(n2)) return nullptr;
  const int32_t len = n2->length;
  return len >= 211968 && len <= 212991 ? n2 : nullptr;
}

struct CodeRow {
  int32_t magnitude;
  int number;
  bool fixed;
  int splitTo;  // the template after splitting off a pre-blade piece (0 none)
};

const CodeRow kCodeRows[] = {
    {41594, kRz500_12, true, 0}, {41585, kRz500_12, true, 0},
    {39452, kRz500_12, true, 0}, {61497, kRz1200, true, 0},
    {64818, kRz1200, true, 0},   {34000, kRz300Long, false, kRz300},
    {31746, kRz300, false, 0},   {27138, kRz190Long, false, kRz190},
    {25890, kRz190, false, 0},   {9275, kRpd, true, 0},
    {6092, kRpd, true, 0},       {36413, kRpd, true, 0},
    {37661, kRpd, true, 0},      {42380, kRz500_14, true, 0},
    {40226, kRz500_14, true, 0}, {40238, kRz500_14, true, 0},
    {54216, kRz760, true, 0},    {53411, kRz760, true, 0},
    {25222, kRz190_75, true, 0}, {23974, kRz190_75, true, 0},
    {28624, kRz190_66, true, 0}, {22041, kRls, true, 0},
    {21109, kRls, true, 0},      {8800, kRk, true, 0},
    {5000, kTram, false, 0},     {11000, kNarrow, false, 0},
    {41566, kRpj1, false, 0},
};

// The line of a record at an end in normal form.
struct NormalLine {
  double phi;
  double offset;
};
NormalLine LineOf(VsfRecord* r, uint32_t end) {
  return {store::LineNormalAngle(r, end), double(store::LineNormalDistance(r, end))};
}

bool Intersect(StorePoint& out, VsfRecord* a, uint32_t ea, VsfRecord* b, uint32_t eb) {
  NormalLine la = LineOf(a, ea), lb = LineOf(b, eb);
  return store::IntersectNormalFormLines(out, la.phi, la.offset, lb.phi, lb.offset);
}

void SetName(VsfRecord* r, const std::string& name) {
  if (r) store::SetObjectText(r, name);
}

// Names the four halves of a crossing switch from the switch's own letter and side.
void NameCrossingHalves(VsfRecord* r, int side, VsfRecord* c, VsfRecord* w) {
  std::string text = store::GetObjectText(r);
  if (text.empty()) return;
  std::string stem = text.substr(0, text.size() - 1);
  char letter = text.back();
  char changed = letter;
  if (letter == 'a' && side == 1) changed = 'b';
  if (letter == 'b' && side == 0) changed = 'a';
  if (letter == 'c' && side == 1) changed = 'd';
  if (letter == 'd' && side == 0) changed = 'c';
  if (changed != letter) SetName(r, stem + changed);
  const char* others = changed == 'a'   ? "dc"
                       : changed == 'b' ? "cd"
                       : changed == 'c' ? "ba"
                       : changed == 'd' ? "ab"
                                        : nullptr;
  if (!others) return;
  SetName(c, stem + others[0]);
  SetName(w, stem + others[1]);
  if (changed == 'b')
    if (VsfRecord* second = store::BranchSlot(r)) second->word96 = 0, second->word100 = 0;
}

// What makes a record no whole turnout, found before the repair writes anything.
enum class Flaw : uint8_t {
  None,
  OutsideStore,    // the record lies in no slot of the store
  SlotCount,       // its first slot does not count two slots
  NoSlotBehind,    // the slot behind it lies past the store or in another block
  BehindFree,      // the slot behind it is free
  BehindIsRecord,  // the slot behind it starts a record of its own
  BehindNoBranch,  // the slot behind it is no track turnout's branch
  LinkToNothing,   // a link the repair follows names a slot that holds no record
};

struct WholeCheck {
  Flaw flaw = Flaw::None;
  int slot = 0;           // the record's slot
  int detail = 0;         // the slot count, the slot behind, or the slot a link names
  std::string_view link;  // which link names no record
};

// A link word names nothing (below 128) or the first slot of a live record of the store.
// `block0`: the store's first block when known, where a loaded store keeps all its slots.
bool NamesRecordOrNothing(const store::BinManager& bin, const VsfRecord* block0, uint32_t link) {
  if (link < 128) return true;
  const int64_t n = link / store::kSlotBytes;
  if (n >= bin.SlotCount()) return false;
  const VsfRecord* t = block0 && n < bin.FirstBlockSlots() ? block0 + n : bin.ReadSlotAt(n);
  return t && t->count >= 1 && t->kind != store::kKindFree;
}

// Whether the track switch `r` in slot `slot` of `bin` is a whole turnout: two slots by its count
// (the link table takes the slot behind as part of the record only so), the slot behind it in the
// same block a track turnout's branch that starts no record of its own, and the links the repair
// follows and writes through (both ends, the branch end, the base) naming records. Reads only, so
// that a guard around the repair keeps nothing for it.
WholeCheck CheckWhole(const store::BinManager& bin, int slot, const VsfRecord* r) {
  if (slot < 1 || slot >= bin.SlotCount()) return {Flaw::OutsideStore, slot, 0, {}};
  if (r->count != 2) return {Flaw::SlotCount, slot, r->count, {}};
  // Slots lie contiguous in their block: the slot behind is r + 1 unless r ends its block.
  int block = 0, index = 0;
  if (slot + 1 >= bin.SlotCount() || !bin.Locate(slot, block, index) ||
      index + 1 >= (block == 0 ? bin.FirstBlockSlots() : store::BinManager::kBlockSlots))
    return {Flaw::NoSlotBehind, slot, 0, {}};
  const VsfRecord* second = r + 1;
  if (second->kind == store::kKindFree) return {Flaw::BehindFree, slot, slot + 1, {}};
  if (second->count != 0) return {Flaw::BehindIsRecord, slot, slot + 1, {}};
  if ((second->kind & 0xF018) != 0x4018) return {Flaw::BehindNoBranch, slot, slot + 1, {}};
  const struct {
    uint32_t link;
    std::string_view name;
  } links[] = {{r->end1Link, "na końcu 1"_cp},
               {r->end2Link, "na końcu 2"_cp},
               {second->end2Link, "na końcu odgałęzienia"_cp},
               {r->baseLink, "do podstawy"_cp}};
  const VsfRecord* block0 = block == 0 ? r - slot : nullptr;
  for (const auto& l : links)
    if (!NamesRecordOrNothing(bin, block0, l.link))
      return {Flaw::LinkToNothing, slot, int(l.link / store::kSlotBytes), l.name};
  return {};
}

std::string Text(std::string_view cp1250) { return std::string(cp1250); }

// A record's name for a message: its text up to a comment, "bez nazwy" without one.
std::string NameOf(VsfRecord* r) {
  std::string name = r ? store::GetObjectNameAsIs(r) : std::string();
  return name.empty() || name == "none" ? Text("bez nazwy"_cp) : name;
}

std::string TurnoutLabel(VsfRecord* r, int slot) {
  return "rozjazd " + NameOf(r) + " (nr " + std::to_string(slot) + ")";
}

std::string FlawText(const store::BinManager& bin, const WholeCheck& c) {
  const std::string n = std::to_string(c.detail);
  switch (c.flaw) {
    case Flaw::None:
      return {};
    case Flaw::OutsideStore:
      return Text("rekord nie leży w magazynie"_cp);
    case Flaw::SlotCount: {
      std::string text = Text("rekord zajmuje slotów: "_cp) + n + ", a rozjazd zajmuje 2";
      // What the slot behind holds, which a repair taking it as the branch would have swallowed.
      if (c.detail == 1 && c.slot + 1 < bin.SlotCount())
        if (VsfRecord* next = const_cast<VsfRecord*>(bin.ReadSlotAt(c.slot + 1))) {
          const std::string behind = " (slot nr " + std::to_string(c.slot + 1) + " za nim ";
          if (next->kind == store::kKindFree)
            text += behind + "jest wolny)";
          else if (next->count >= 1)
            text += behind + "to osobny rekord " + NameOf(next) + ")";
        }
      return text;
    }
    case Flaw::NoSlotBehind:
      return Text("za rekordem nie ma w magazynie slotu na odgałęzienie"_cp);
    case Flaw::BehindFree:
      return Text("slot odgałęzienia (nr "_cp) + n + Text(") jest wolny"_cp);
    case Flaw::BehindIsRecord:
      return Text("slot odgałęzienia (nr "_cp) + n + Text(") to osobny rekord "_cp) +
             NameOf(const_cast<VsfRecord*>(bin.ReadSlotAt(c.detail)));
    case Flaw::BehindNoBranch:
      return Text("slot odgałęzienia (nr "_cp) + n + Text(") nie jest odgałęzieniem rozjazdu"_cp);
    case Flaw::LinkToNothing:
      return Text("łącze "_cp) + std::string(c.link) + " wskazuje slot nr " + n +
             Text(", w którym nie ma rekordu"_cp);
  }
  return {};
}

// Why the repair leaves the whole turnout `r` in slot `slot` as it is: the second half of
// "Rpj 190-1:9", or a template ID naming no usable template.
std::optional<std::string> CodeRefusal(VsfRecord* r, int slot) {
  const uint32_t word = r[1].word108;
  if ((word >> 24) == 0xFF) {
    if ((word & 0x800000u ? -int64_t(int32_t(word)) : int64_t(word & 0xFFFFFFu)) == 42009)
      return TurnoutLabel(r, slot) +
             Text(": druga połowa rozjazdu Rpj 190-1:9, ustawia ją naprawa pierwszej"_cp);
  } else if (!TemplateFromRecord(store::ReadRecordById(word))) {
    return TurnoutLabel(r, slot) + Text(": szablonu rozjazdu nr "_cp) +
           std::to_string(word / store::kSlotBytes) + Text(" nie ma w magazynie albo jest niepełny"_cp);
  }
  return std::nullopt;
}

// Why the repair leaves `r` as it is, or none when it may write: a whole turnout of the current
// store whose template is found.
std::optional<std::string> RefusalOf(VsfRecord* r) {
  if (!r) return Text("nie zaznaczono rozjazdu"_cp);
  store::BinManager* bin = store::CurrentStore;
  const int slot = bin ? int(bin->IdOfAddress(r) / store::kSlotBytes) : 0;
  if (!store::IsTrackSwitch(r)) return "rekord nr " + std::to_string(slot) + " nie jest rozjazdem";
  if (!bin) return Text("rekord nie leży w magazynie"_cp);
  const WholeCheck c = CheckWhole(*bin, slot, r);
  if (c.flaw != Flaw::None) return TurnoutLabel(r, slot) + ": " + FlawText(*bin, c);
  return CodeRefusal(r, slot);
}

void RepairWholeTurnout(VsfRecord* r, bool partnerCall, const TurnoutRepairHooks& hooks,
                        std::vector<std::string>* notes);

// The hooks of one guarded repair, its radius tool watched: the first refusal of the tool (its
// own guard put back what it wrote) is kept in `refused`, and the repair is then put back whole.
TurnoutRepairHooks Watched(const TurnoutRepairHooks& hooks, std::optional<std::string>& refused) {
  TurnoutRepairHooks h = hooks;
  if (hooks.radiusTool)
    h.radiusTool = [&hooks, &refused](VsfRecord* r, int32_t radius) {
      std::optional<std::string> why = hooks.radiusTool(r, radius);
      if (why && !refused) refused = why;
      return why;
    };
  return h;
}

// A link word the repair copies from the turnout `from` into a slot it fills (`into`: the branch
// slot, a new piece): a link that names no record is not copied, the slot gets none there, and
// `notes` names it.
uint32_t CopiedLink(uint32_t link, VsfRecord* from, std::string_view what, std::string_view into,
                    std::vector<std::string>* notes, store::LinkRole role = store::LinkRole::Attached) {
  store::BinManager* bin = store::CurrentStore;
  if (!bin || link == 0) return link;
  const int slot = int(bin->IdOfAddress(from) / store::kSlotBytes);
  // A link to the turnout itself or to the header slot is damage as much as one to no record:
  // copied, it would name what it never meant.
  if (store::LinkCopiable(*bin, slot, link, role)) return link;
  const int64_t target = link / store::kSlotBytes;
  const std::string where =
      target == slot ? Text(" wskazuje sam rozjazd"_cp)
      : target == 0  ? Text(" wskazuje nagłówek magazynu"_cp)
                     : " wskazuje slot nr " + std::to_string(target) + Text(", w którym nie ma rekordu"_cp);
  if (notes)
    notes->push_back(TurnoutLabel(from, slot) + Text(": łącze "_cp) + std::string(what) + where +
                     Text("; nie skopiowano go "_cp) + std::string(into));
  return 0;
}

// A record other than a turnout in a message: "odcinek <name> (nr N)".
std::string SegmentLabel(VsfRecord* r, int slot) {
  return "odcinek " + NameOf(r) + " (nr " + std::to_string(slot) + ")";
}

// A turnout the repair writes besides the one it repairs (a partner of a double switch): a whole
// one only.
bool IsWholeTurnout(const VsfRecord* r) {
  store::BinManager* bin = store::CurrentStore;
  if (!store::IsTrackSwitch(r) || !bin) return false;
  return CheckWhole(*bin, int(bin->IdOfAddress(r) / store::kSlotBytes), r).flaw == Flaw::None;
}

}  // namespace

int BuiltInNumberOf(std::string_view designation) {
  const auto& all = store::BuiltInTurnoutTemplates();
  for (int i = 0; i < store::kTurnoutTemplateCount; ++i)
    if (all[i].designation && designation == all[i].designation) return i + 1;
  return 0;
}

std::optional<RepairTemplate> TemplateFromRecord(const VsfRecord* r) {
  if (!r || r->Layer() != 0x77 || r->count < 2) return std::nullopt;
  const VsfRecord* b = store::BranchSlot(r);
  if (!b) return std::nullopt;
  const double scale = 1e6 / (r->value == 0 ? 1.0 : double(r->value.Get()));
  const double x0 = double(r->points[0].x) * scale;
  RepairTemplate t;
  store::TurnoutTemplate& d = t.d;
  double pts[8][2];
  for (int i = 0; i < 4; ++i) {
    pts[i][0] = double(r->points[i].x) * scale - x0, pts[i][1] = double(r->points[i].y) * scale;
    pts[i + 4][0] = double(b->points[i].x) * scale - x0, pts[i + 4][1] = double(b->points[i].y) * scale;
  }
  for (auto& p : pts)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || std::fabs(p[0]) > 2e9 || std::fabs(p[1]) > 2e9)
      return std::nullopt;
  for (int i = 0; i < 8; ++i) d.points[i] = {store::RoundToInt(pts[i][0]), store::RoundToInt(pts[i][1])};
  d.absRadius = std::fabs(double(b->offset.Get())) / store::kUnitsPerMetre;
  d.radius = (r->kind & 7) != 1 ? -std::fabs(double(r->offset.Get())) / store::kUnitsPerMetre : 0;
  d.radiusMetres = int32_t(d.absRadius);
  d.mainLengthMm = store::ToInt32(std::floor((pts[3][0] - pts[0][0]) * 0.001 + 0.5));
  const double centre = double(r->word96.Get()) * scale;
  d.centreX = store::ToInt32(centre - x0);
  d.centreXStored = x0 != 0 ? store::ToInt32(centre) : 0;
  d.extraX = store::ToInt32(double(r->word100.Get()) * scale);
  d.typeCode = -d.mainLengthMm;
  d.speed = store::ReadCompactLimit(b);
  d.branchAngle = std::atan2(pts[7][1] - pts[6][1], pts[7][0] - pts[6][0]);
  return t;
}

TurnoutRepairOutcome RepairTurnoutGuarded(VsfRecord* r, bool partnerCall, const TurnoutRepairHooks& hooks) {
  TurnoutRepairOutcome out;
  // 1. A whole track switch whose template is found: nothing is written otherwise.
  if (std::optional<std::string> refused = RefusalOf(r)) {
    out.why = std::move(*refused);
    return out;
  }
  store::BinManager& bin = *store::CurrentStore;  // RefusalOf found the turnout in it
  const int slot = int(bin.IdOfAddress(r) / store::kSlotBytes);
  const std::string label = TurnoutLabel(r, slot);
  {
    store::LocalJointGuard joints(bin);
    std::optional<std::string> refused;
    // Taken from the store under the guard, which keeps each slot before it is written.
    RepairWholeTurnout(bin.SlotAt(slot), partnerCall, Watched(hooks, refused), &out.notes);
    if (refused) {
      joints.Restore();
      out.end = TurnoutRepairEnd::Torn;
      out.why = label + ": " + *refused;
      out.notes.clear();
      return out;
    }
    if (std::optional<std::string> torn = joints.RefuseTorn()) {
      out.end = TurnoutRepairEnd::Torn;
      out.why = label + Text(": naprawa rozerwałaby złącze "_cp) + *torn + Text(", nic nie zapisano"_cp);
      out.notes.clear();  // put back with the rest
      return out;
    }
  }
  out.end = TurnoutRepairEnd::Repaired;
  return out;
}

bool RepairTurnout(VsfRecord* r, bool partnerCall, const TurnoutRepairHooks& hooks, std::string* refusal,
                   std::vector<std::string>* notes) {
  TurnoutRepairOutcome out = RepairTurnoutGuarded(r, partnerCall, hooks);
  if (refusal) *refusal = out.why;
  if (notes) notes->insert(notes->end(), out.notes.begin(), out.notes.end());
  return out.end == TurnoutRepairEnd::Repaired;
}

namespace {

// The partner of a double switch, repaired under the guard of the repair that found it.
void RepairPartner(VsfRecord* r, const TurnoutRepairHooks& hooks, std::vector<std::string>* notes) {
  if (!RefusalOf(r)) RepairWholeTurnout(r, true, hooks, notes);
}

void RepairWholeTurnout(VsfRecord* r, bool partnerCall, const TurnoutRepairHooks& hooks,
                        std::vector<std::string>* notes) {
  VsfRecord* second = store::SecondSlot(r);

  // 2. The record normalised.
  r->count = 2, second->count = 0;
  second->end1Link =
      CopiedLink(r->end1Link, r, "końca 1"_cp, "do odgałęzienia"_cp, notes, store::LinkRole::End);
  second->nameLink = CopiedLink(r->nameLink, r, "nazwy", "do odgałęzienia"_cp, notes, store::LinkRole::Name);
  // The branch's rail profile, judged now: a piece split off below takes a slot, and a link past
  // the store's end could come to name it.
  const uint32_t branchRail =
      second->word84 == 0 ? CopiedLink(r->word84, r, "profilu szyny", "do odgałęzienia"_cp, notes) : 0;
  second->value = r->value.Get();
  second->flags = r->flags;
  second->kind = uint16_t((second->kind & 0x00FF) | (r->kind & 0xFF00));
  second->end1Byte = r->end1Byte, second->end2Byte = r->end2Byte;
  if (r->width1 == 0) r->width1 = uint16_t(store::GaugeOfLayer(r->Layer()));
  if (second->width1 == 0) second->width1 = r->width1.Get();
  if (r->width2 == 0) r->width2 = r->width1.Get();
  if (second->width2 == 0) second->width2 = second->width1.Get();
  // (The true length of step 2.3 is not measured: the repair no longer stops before the template
  // sets the length.)
  const int side = second->kind & 1;

  // 3. The template.
  std::optional<RepairTemplate> tpl;
  int split = 0;  // the template left after a pre-blade piece was split off
  const uint32_t word = second->word108;
  const VsfRecord* templateRecord = nullptr;
  VsfRecord* partner = nullptr;  // the second switch of a double switch
  if ((word >> 24) == 0xFF) {
    int builtIn = 0;  // the built-in chosen, copied once it is final
    int64_t magnitude;
    if (word & 0x800000u) {
      magnitude = -int64_t(int32_t(word));
    } else {
      magnitude = word & 0xFFFFFFu;
      second->word108 = uint32_t(-int32_t(magnitude));
    }
    if (magnitude >= 32500 && magnitude <= 34500) magnitude = 34000;
    if (magnitude >= 8000 && magnitude <= 9500) magnitude = 8800;
    for (const CodeRow& row : kCodeRows) {
      if (row.magnitude != magnitude) continue;
      builtIn = row.number;
      split = row.splitTo;
      if (row.fixed) r->kind |= 0x80;
      break;
    }
    if (magnitude == 8800 && (partner = DoubleSwitchPartner(r)) != nullptr) builtIn = kRpd;
    // A guess by length, for switches drawn by hand.
    if (!split && !(r->kind & 0x80)) {
      const int32_t lengthMm = int32_t(store::PointDistance2D(r->End1(), r->End2()) / 8.192);
      const int cls = lengthMm / 6100;
      if (r->width1 < 901) {
        builtIn = kNarrow;
      } else if (cls == 0) {
        builtIn = kTram;
      } else if (cls <= 2) {
        partner = DoubleSwitchPartner(r);
        builtIn = partner ? kRpd : kRk;
      } else if (cls <= 4) {
        builtIn = kRz190;
      } else if (cls == 5) {
        builtIn = kRz300;
      } else if (cls == 6) {
        builtIn = kRz500_12;
      } else if (cls <= 10) {
        builtIn = kRz1200;
      }
    }
    // Filled in place: a descriptor made aside is copied back while its number is still being
    // stored.
    RepairTemplate& chosen = tpl.emplace();
    chosen.number = builtIn ? builtIn : kRz300;
    chosen.d = store::BuiltInTurnoutTemplates()[size_t(chosen.number - 1)];
  } else {
    // Found by RefusalOf before anything was written.
    templateRecord = store::RecordById(word);
    tpl = TemplateFromRecord(templateRecord);
  }

  // The pre-blade piece split off in front of the switch, in a slot the store's allocator hands
  // out. When it hands out none the switch keeps the template with the pre-blade part.
  // The links it takes from the switch are judged before it takes its slot: a link that names a
  // slot past the store's end could otherwise come to name the piece.
  std::vector<std::string> pieceNotes;
  uint32_t pieceName = 0, piece80 = 0, piece84 = 0, pieceBase = 0, pieceEnd = 0;
  if (split) {
    pieceName = CopiedLink(r->nameLink, r, "nazwy", "", &pieceNotes, store::LinkRole::Name);
    pieceBase = CopiedLink(r->baseLink, r, "podstawy", "", &pieceNotes, store::LinkRole::Base);
    // The piece takes the switch's place at end 1: the neighbour there, unless the link is damaged.
    pieceEnd = CopiedLink(r->end1Link, r, "końca 1"_cp, "", &pieceNotes, store::LinkRole::End);
    piece80 = CopiedLink(r->word80, r, "odcinka izolowanego", "", &pieceNotes);
    piece84 = CopiedLink(r->word84, r, "profilu szyny", "", &pieceNotes);
  }
  VsfRecord* piece = split ? store::CreateRecord(uint16_t(r->kind & 0xFF01), 1, false) : nullptr;
  if (split && !piece) {
    if (notes)
      notes->push_back(TurnoutLabel(r, int(store::IdOfRecord(r) / store::kSlotBytes)) +
                       Text(": magazyn nie dał slotu na odcinek przed iglicami, nie wydzielono go"_cp));
    split = 0;
  }
  if (split) {
    const RepairTemplate second2 = BuiltIn(split);
    const int64_t lp = PreBladeLength(second2.d);
    // Allocation may not move r: slots live in blocks that never move.
    const double theta = Heading(r->End1(), r->End2());
    piece->End2() = r->End1();
    Offset(piece->End1(), r->End1(), double(lp), theta);
    piece->End1().z = r->End1().z.Get();
    if (notes)
      for (std::string& note : pieceNotes)
        notes->push_back(note + Text("do odcinka przed iglicami (nr "_cp) +
                         std::to_string(store::IdOfRecord(piece) / store::kSlotBytes) + ")");
    piece->nameLink = pieceName;
    piece->baseLink = pieceBase;
    piece->offset = r->offset.Get();
    piece->word80 = piece80;
    piece->word84 = piece84;
    piece->limit = r->limit;
    piece->width1 = r->width1.Get(), piece->width2 = r->width1.Get();
    piece->word88 = 1;
    piece->length = store::RoundToInt(double(lp) * kUnitsPerMicron);
    store::ConnectEndById(piece, 1, pieceEnd);
    store::ConnectEnd(piece, 0, r, store::IdOfRecord(r));
    second->end1Link = store::CopiedWord(r, 12);
    r->End1().x = piece->End1().x.Get(), r->End1().y = piece->End1().y.Get();
    store::RecomputeSegment(piece);
    tpl = second2;
  }
  const store::TurnoutTemplate& t = tpl->d;
  const int64_t lp = PreBladeLength(t);
  const bool mainCurvedTpl = t.points[3].y != 0;

  // 4. The direction.
  double theta = Heading(r->End1(), r->End2());
  if (!mainCurvedTpl) r->kind = uint16_t((r->kind & ~7u) | 1u);
  VsfRecord* base = store::BaseRecordOf(r);
  if (base == r) base = nullptr;
  if (!base) {
    if (IsArcKind(r)) {
      if (hooks.radiusTool) hooks.radiusTool(r, 0);
      theta = Heading(r->End1(), r->End2());
      if (templateRecord) {
        theta += (side ? 1 : -1) * Heading(templateRecord->points[0], templateRecord->points[3]);
        r->offset = templateRecord->offset.Get();
        second->word116 = uint32_t(templateRecord->offset.Get());
      }
    }
  } else if (!store::IsCurveParams(base)) {
    if ((r->kind & 7) == 1) {
      store::RecomputeSegment(r);
      theta = Heading(r->End1(), r->End2());
    } else {
      theta = store::LineNormalAngle(base, EndCode(r->baseLink)) - kPi / 2;
      const double ahead = store::Dx(r->Control1(), r->End1()) * std::cos(theta) +
                           store::Dy(r->Control1(), r->End1()) * std::sin(theta);
      if (ahead < 0) theta += theta >= 0 ? -kPi : kPi;
    }
  }

  // 5. The branch's kind.
  second->kind = uint16_t((r->kind & 0xFF70) | 0x0A | side);

  // 6. A crossing half drawn as three pieces becomes one 27.138 m turnout.
  if (tpl->number == kRk) {
    VsfRecord* b1 = store::RecordById(second->end2Link);
    VsfRecord* m1 = store::NeighbourAtEnd(r);
    if (b1 && m1 && b1 != r && m1 != r && EndCode(second->end2Link) == 0 && EndCode(r->end2Link) == 0 &&
        EndCode(b1->end2Link) == 0) {
      VsfRecord* b2 = store::NeighbourAtEnd(b1);
      auto chord = [](VsfRecord* x, int lo, int hi) {
        const int32_t c = store::PointDistance2D(x->End1(), x->End2());
        return c >= lo && c <= hi;
      };
      if (b2 && b2 != r && b2 != b1 && b2 != m1 && b1 != m1 && chord(b1, 100201, 100399) &&
          chord(b2, 49801, 49999) && chord(m1, 150133, 150331)) {
        const uint32_t mFar = m1->end2Link, bFar = b2->end2Link;
        r->End2() = m1->End2();
        second->End2() = b2->End2();
        tpl = BuiltIn(kRz190Long);
        r->kind |= 0x80;
        r->end2Link = 0, second->end2Link = 0;
        m1->end1Link = 0, b1->end1Link = 0;
        FreeWithLinks(m1), FreeWithLinks(b1), FreeWithLinks(b2);
        if (store::RecordById(mFar) && mFar / 128 != store::IdOfRecord(r) / 128)
          store::ConnectLineEnd(r, 1, mFar);
        if (store::RecordById(bFar) && bFar / 128 != store::IdOfRecord(r) / 128)
          store::ConnectLineEnd(r, 3, bFar);
      }
    }
  }
  const store::TurnoutTemplate& tt = tpl->d;

  // 7. Placement.
  bool placed = false;
  base = store::BaseRecordOf(r);
  if (base == r) base = nullptr;
  VsfRecord* branchNext = store::RecordById(second->end2Link);
  if (branchNext == r) branchNext = nullptr;
  if (IsArcKind(r) && base && store::IsCurveParams(base) && r->end1Link >= 128 && EndCode(r->end1Link) == 0) {
    // 7.1 On a curve's parameters: the piece in front is bent first, the switch follows it.
    VsfRecord* p = store::NeighbourAtStart(r);
    if (p && p != r && store::IsPathSegment(p) && !store::IsTrackSwitch(p)) {
      p->End1().x = r->End1().x.Get(), p->End1().y = r->End1().y.Get();
      Offset(p->End2(), r->End1(), -double(lp), theta);
      p->length = store::RoundToInt(double(lp) * kUnitsPerMicron);
      if (hooks.radiusTool) hooks.radiusTool(p, std::abs(p->offset.Get()));
      const double dx = store::Dx(p->End1(), p->Control1()), dy = store::Dy(p->End1(), p->Control1());
      if (dx != 0 || dy != 0) theta = std::atan2(dy, dx);
      if (tt.points[0].y == 0) {
        Offset(p->End2(), p->End1(), -double(lp), theta);
        for (int i = 1; i <= 2; ++i) {
          p->points[i].x = store::RoundToInt(p->End1().x + store::Dx(p->End2(), p->End1()) * i / 3.0);
          p->points[i].y = store::RoundToInt(p->End1().y + store::Dy(p->End2(), p->End1()) * i / 3.0);
        }
      }
      r->End1().x = p->End1().x.Get(), r->End1().y = p->End1().y.Get();
      second->offset = int32_t(tt.absRadius * store::kUnitsPerMetre);
      second->word116 = uint32_t(int32_t(tt.radius * store::kUnitsPerMetre));
      placed = true;
    }
  } else if (tpl->number == kRk && base && branchNext && store::HasCurveGeometry(branchNext)) {
    // 7.2 A crossing half: placed from the crossing of the two tracks' axes.
    VsfRecord* bRec = branchNext;
    const uint32_t bLink = second->end2Link;
    uint32_t farLink = (bLink & 1) ? bRec->end1Link : bRec->end2Link;
    VsfRecord* c = store::RecordById(farLink);
    uint32_t branchBit = bLink & 1;
    if (c == r) {
      c = store::NeighbourAtEnd(bRec);
      second->end2Link |= 1u;
      branchBit = 1;
    }
    VsfRecord* cBase = store::BaseRecordOf(c);
    StorePoint x{};
    if (c && c != r && store::IsTrackSwitch(c) && cBase && cBase != base && cBase != r &&
        Intersect(x, r, 0, c, 0)) {
      Offset(r->End1(), x, -double(tt.extraX), theta);
      store::LowerCompactLimit(r, 100);
      bRec->word88 = 0;
      bRec->kind = uint16_t((bRec->kind & ~7u) | (uint32_t(side) == branchBit ? 2u : 3u));
      store::SetParallelToBase(bRec, nullptr, 0, uint32_t(-1));
      bRec->baseLink = 0;
      bRec->offset = kRadius190;
      store::ReshapeSegment(bRec, kRadius190);
      store::LowerCompactLimit(bRec, 40);
      uint8_t flag = 1;
      VsfRecord* w1 = store::NeighbourByDirection(r, flag);
      VsfRecord* w = w1 && w1 != r ? store::NeighbourByDirection(w1, flag) : nullptr;
      if (w1 && w1 != r) w1->word88 = 0, store::LowerCompactLimit(w1, 100);
      if (w && w != r) store::LowerCompactLimit(w, 100);
      NameCrossingHalves(r, side, c, w && w != r ? w : nullptr);
      r->kind |= 0x80;
      if (r->end1Link >= 128 && EndCode(r->end1Link) == 0) {
        VsfRecord* p = store::NeighbourAtStart(r);
        VsfRecord* beyond = p && p != r ? store::NeighbourAtEnd(p) : nullptr;
        if (p && p != r && store::IsStraightSegment(p) && beyond && beyond != r &&
            store::IsStraightSegment(beyond)) {
          store::ReshapeSegment(p, 0);
          p->word88 = 0;
          Offset(p->End2(), x, -16615000.0, theta);
          store::ReshapeSegment(beyond, 0);
          store::RecomputeSegment(p);
          store::LowerCompactLimit(p, 100);
        }
      }
      placed = true;
    }
  } else if (base && branchNext && store::IsStraightSegment(branchNext)) {
    // 7.3 Placed from the crossing of the main axis with the branch's straight.
    VsfRecord* bBase = store::BaseRecordOf(branchNext);
    StorePoint x{};
    if (bBase && bBase != base && (split || bBase != r) && Intersect(x, r, 0, branchNext, 127)) {
      Offset(r->End1(), x, -double(tt.centreX), theta);
      placed = true;
    }
  }

  // 8. Fitting to the neighbours.
  if (tt.centreXStored != 0) {
    VsfRecord* a = store::NeighbourAtEnd(r);
    if (!placed && a && a != r && IsArcKind(a) && (r->kind & 7) == 1) {
      Offset(r->End1(), TouchingPoint(a, r->end2Link), -double(tt.points[3].x), theta);
      placed = true;
    }
    VsfRecord* p = r->end1Link >= 128 && EndCode(r->end1Link) == 0 ? store::NeighbourAtStart(r) : nullptr;
    if (p == r) p = nullptr;
    VsfRecord* q = p ? store::RecordById(p->end2Link) : nullptr;
    if (q == p || q == r) q = nullptr;
    const bool shortP = p && double(p->length.Get()) < double(lp) * 0.024;
    if (p && store::IsPathSegment(p) && !store::IsTrackSwitch(p)) {
      if ((p->kind & 7) != 1) {
        if (tt.radius < 0 && shortP && q && IsArcKind(q)) {
          p->word88 = 0;
          p->offset = int32_t(second->word116.Get());
          StorePoint e{};
          Offset(e, r->End1(), -double(lp), theta);
          store::MoveSegmentPoint(p, 3, e.x, e.y);
          p->length = store::RoundToInt(double(lp) * kUnitsPerMicron);
          p->kind |= 0x80;
          store::ReshapeSegment(q, 0);
        }
      } else if (q) {
        if (!placed && (q->word88 < 128 || store::IsTrackSwitch(q) || IsArcKind(q)) && shortP) {
          Offset(r->End1(), TouchingPoint(q, p->end2Link), double(lp), theta);
          placed = true;
        }
        if (IsArcKind(q) && !store::IsTrackSwitch(q) && shortP) {
          p->kind &= uint16_t(~0x80u);
          store::ReshapeSegment(p, 0);
          p->word88 = 0;
          Offset(p->End2(), r->End1(), -double(lp), theta);
          // The turnout's base, unless its link is damaged.
          if (p->baseLink != r->baseLink)
            if (const uint32_t base = store::CopiedWord(r, 68); base || r->baseLink == 0)
              p->baseLink = base, p->offset = r->offset.Get();
          store::ReshapeSegment(q, 0);
          store::RecomputeSegment(p);
          p->kind |= 0x80;
        }
      }
    }
  }

  // 9. Points and fields from the template.
  const Placer place{r->End1(), std::cos(theta), std::sin(theta), side ? -1 : 1};
  const int32_t mainRadius = store::RoundToInt(tt.radius * store::kUnitsPerMetre);
  const int32_t branchRadius = store::RoundToInt(tt.absRadius * store::kUnitsPerMetre);
  if (tt.points[3].y != 0) {
    for (int i = 1; i <= 3; ++i) place.Put(r->points[i], tt.points[i].x, tt.points[i].y);
    r->kind = uint16_t((r->kind & ~7u) | uint32_t(2 + (side ^ (tt.points[3].y < 0 ? 1 : 0))));
    second->word116 = uint32_t(mainRadius);
  } else {
    place.Put(r->End2(), tt.points[3].x, 0);
    for (int i = 1; i <= 2; ++i) place.Put(r->points[i], tt.points[3].x * i / 3.0, 0);
    second->word116 = 0;
  }
  r->length = store::RoundToInt(tt.mainLengthMm * 8.192);
  if (VsfRecord* n = store::NeighbourAtStart(r); n && n != r) store::ReshapeSegment(n, 0);
  if (VsfRecord* n = store::NeighbourAtEnd(r); n && n != r) store::ReshapeSegment(n, 0);
  second->End1() = r->End1();
  place.Put(second->Control1(), tt.points[5].x, 0);
  place.Put(second->Control2(), tt.points[6].x, tt.points[6].y);
  place.Put(second->End2(), tt.points[7].x, tt.points[7].y);
  second->angle = float(side ? -tt.branchAngle : tt.branchAngle);
  second->offset = branchRadius;
  if (VsfRecord* n = store::RecordById(second->end2Link); n && n != r) store::ReshapeSegment(n, 0);
  if (second->word84 == 0) second->word84 = branchRail;
  // Codes of the pre-blade split name the template left after it, so the next repair splits
  // nothing again.
  if (split) second->word108 = uint32_t(tt.typeCode);

  // 10. Partners of double switches.
  const double cosT = std::cos(theta), sinT = std::sin(theta);
  if (tpl->number == kRpd && partner && partner != r) {
    VsfRecord* n2 = partner;
    Offset(n2->End1(), r->End1(), 10523000.0, theta);
    if (VsfRecord* n2s = store::BranchSlot(n2)) n2s->word108 = uint32_t(-9275);
    if (!partnerCall) {
      if (VsfRecord* m = store::NeighbourAtEnd(r); m && m != r) m->word88 = 1;
      n2->kind |= 0x80;
      if (hooks.showSelection) hooks.showSelection(n2);
      RepairPartner(n2, hooks, notes);
      if (hooks.showSelection) hooks.showSelection(r);
    }
  } else if (tpl->number == kRz190 && r->end1Link >= 128 && EndCode(r->end1Link) == 1) {
    VsfRecord* p1 = store::NeighbourAtStart(r);
    if (p1 && p1 != r && store::LinksMatch(r, p1) && p1->end1Link >= 128 && EndCode(p1->end1Link) == 1) {
      // The record behind the straight is only read unless it is the partner: it is taken for
      // writing then.
      const VsfRecord* behind = store::ReadRecordById(p1->end1Link);
      if (behind && behind != r && behind != p1 && store::LinksMatch(p1, behind) &&
          store::IsTrackSwitch(behind) && behind->length < 78848 &&
          !RefusalOf(const_cast<VsfRecord*>(behind))) {
        VsfRecord* p2 = store::NeighbourAtStart(p1);
        p1->word88 = 1;
        Offset(p2->End1(), r->End1(), -10523000.0, theta);
        if (!partnerCall) {
          p2->kind |= 0x80;
          if (hooks.showSelection) hooks.showSelection(p2);
          RepairPartner(p2, hooks, notes);
          if (hooks.showSelection) hooks.showSelection(r);
        }
      }
    }
  } else if (tpl->number == kRpj1) {
    VsfRecord* b = store::RecordById(second->end2Link);
    if (b && b != r && store::IsPathSegment(b) && !store::IsTrackSwitch(b)) {
      second->angle = float(side ? -tt.branchAngle : tt.branchAngle);
      b->offset = kRadius190;
      b->kind = uint16_t((b->kind & ~7u) | (side ? 3u : 2u));
      VsfRecord* s = store::NeighbourAtEnd(b);
      VsfRecord* ss = IsWholeTurnout(s) ? store::BranchSlot(s) : nullptr;
      if (s && s != r && s != b && ss) {
        const RepairTemplate h = BuiltIn(kRpj2);
        store::SetLineParallelToBase(s, r, 0, 3);
        const Placer at{r->End1(), cosT, sinT, side ? -1 : 1};
        const double shift = double(h.d.centreXStored);
        for (int i = 0; i < 4; ++i) {
          at.Put(s->points[i], h.d.points[i].x + shift, h.d.points[i].y);
          at.Put(ss->points[i], h.d.points[i + 4].x + shift, h.d.points[i + 4].y);
        }
        const uint32_t type = uint32_t(2 + (side ^ (h.d.points[3].y < 0 ? 1 : 0)));
        s->kind = uint16_t((s->kind & ~7u) | type);
        ss->kind = uint16_t((ss->kind & ~7u) | type);
        ss->word108 = uint32_t(h.d.typeCode);
        ss->angle = float(side ? -h.d.branchAngle : h.d.branchAngle);
        ss->word116 = 5009589u;
        ss->offset = kRadius190;
        b->baseLink = 0;
      }
      store::ReshapeSegment(b, kRadius190);
    }
  }
  store::RepaintNeeded = true;
}

}  // namespace

// Lines re-fitted by the repair of all that its result line names; the rest are counted.
constexpr size_t kNamedFitted = 5;

RepairAllResult RepairAllTurnouts(store::BinManager& bin, const TurnoutRepairHooks& hooks,
                                  const std::function<void(int, int, int)>& progress,
                                  const std::function<void()>& passEnded,
                                  const std::function<void()>& starting) {
  RepairAllResult result;
  // The turnout records that are not whole, in slot order, each named once in `leftOut`. A repair
  // changes no other turnout's wholeness (it writes no other record's count, and a link to a record
  // it frees becomes 0), so that the marking pass finds them all for the passes after it.
  std::vector<int> notWholeSlots;
  auto notWhole = [&](int s, VsfRecord* r) {
    const WholeCheck c = CheckWhole(bin, s, r);
    if (c.flaw == Flaw::None) return false;
    notWholeSlots.push_back(s);
    result.leftOut.push_back(TurnoutLabel(r, s) + ": " + FlawText(bin, c));
    return true;
  };
  // A store without a whole turnout is left as it is, marks and all: up to the first whole one the
  // records are only read.
  bool anyWhole = false;
  for (int s = 1; s < bin.SlotCount() && !anyWhole;) {
    VsfRecord* r = bin.SlotAt(s);
    if (!r) break;
    if (store::IsTrackSwitch(r) && !notWhole(s, r)) anyWhole = true;
    s += r->count > 1 ? r->count : 1;
  }
  if (!anyWhole) return result;
  // The marking pass below names them again, each in its place.
  notWholeSlots.clear(), result.leftOut.clear();
  if (starting) starting();
  store::SlotLog kept;  // the guards' copies, one allocation for the whole pass
  // The guards find the ends linking to what they moved in one index for the whole command.
  store::SharedEndLinks endLinks(bin);
  auto each = [&bin](auto&& visit) {
    for (int s = 1; s < bin.SlotCount();) {
      VsfRecord* r = bin.SlotAt(s);
      if (!r) break;
      // The marking pass reads little of each record and would wait on memory for every next
      // one: the slots sixteen ahead are asked for now. (Slots lie contiguous in their block; an
      // address past it is only a hint, taken as a number.)
      __builtin_prefetch(
          reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(r) + 16 * sizeof(VsfRecord)));
      const int step = r->count > 1 ? r->count : 1;
      if (r->kind != store::kKindFree) visit(s, r);
      s += step;
    }
  };
  // store::ClearRecordMark, the second slot found from the slot number.
  auto clearMark = [&bin](int s, VsfRecord* r) {
    r->flags &= 0xC0;
    if (r->kind & 0x10)
      if (VsfRecord* second = bin.SecondSlotOfId(uint32_t(s) * store::kSlotBytes)) second->flags = r->flags;
  };
  // The marks of the turnouts as they were before the marking pass, in slot order as the pass
  // meets them: a turnout left as it was gets its mark back. (The pass marks the first slot alone;
  // the branch slot keeps its own until the turnout's mark is cleared.)
  struct MarksBefore {
    int slot;
    uint8_t flags;
  };
  std::vector<MarksBefore> marksBefore;
  std::vector<int> leftAsTheyWere;  // turnouts given their marks back: not deferred, whatever the marks
  auto leaveAsItWas = [&](int s, VsfRecord* r) {
    leftAsTheyWere.push_back(s);
    auto it = std::lower_bound(marksBefore.begin(), marksBefore.end(), s,
                               [](const MarksBefore& m, int slot) { return m.slot < slot; });
    if (it == marksBefore.end() || it->slot != s) return clearMark(s, r);
    r->flags = it->flags;
  };
  // The records other than turnouts that held a mark before the marking pass: one the passes
  // clear without counting it (a fit that moved nothing, a mark cleared through the record
  // before it) gets it back, so that the result line tells every change.
  std::vector<MarksBefore> otherMarksBefore;
  std::vector<int> counted;  // records the result counts as changed (a fit that moved, a base)
  each([&](int s, VsfRecord* r) {
    // (Any record: clearing a mark of a record whose kind reads as two slots writes the slot behind.)
    if (!store::IsTrackSwitch(r) && store::RecordMark(r) != 0) otherMarksBefore.push_back({s, uint8_t(r->flags)});
    if (!store::HasCurveGeometry(r)) return;
    // A turnout record that is not whole stays as it is: unmarked, it is no work of the passes.
    if (store::IsTrackSwitch(r) && notWhole(s, r)) return;
    if (store::IsTrackSwitch(r)) marksBefore.push_back({s, uint8_t(r->flags)});
    store::SetRecordMark(r, store::IsPathSegment(r) || store::IsLevelLine(r) ? 2 : 0);
    if (store::IsStraightSegment(r) && store::IsLevelLine(r) && EndCode(r->baseLink) != 3 &&
        store::IsTrackSwitch(store::BaseRecordOf(r))) {
      r->baseLink = (r->baseLink & ~0x7Fu) | 3u;
      counted.push_back(s);
      if (result.branchBases++ < int(kNamedFitted)) result.branchBaseSlots.push_back(s);
    }
  });
  for (;;) {
    int deferred = 0, repairedInPass = 0;
    ++result.passes;
    each([&](int s, VsfRecord* r) {
      if (progress && s % 10 == 0) progress(s, bin.SlotCount(), deferred);
      if (!store::HasCurveGeometry(r) || !(store::RecordMark(r) & 2)) return;
      VsfRecord* base = store::BaseRecordOf(r);
      if (!base || base == r) {
        // A turnout keeps its mark until it is repaired: a deferred one must stay on the list.
        if (!store::IsTrackSwitch(r)) {
          store::ClearRecordMark(r);
          return;
        }
      } else if (store::RecordMark(base) & 2) {
        return;
      }
      if (!store::IsTrackSwitch(r)) {
        {
          // Re-fitted under the guard like a turnout: a fit that would open a closed joint (a base
          // link that names the wrong record moves the track far off) is put back and named.
          store::LocalJointGuard joints(bin, &kept);
          store::ReshapeSegment(bin.SlotAt(s), 0);
          if (std::optional<std::string> torn = joints.RefuseTorn()) {
            if (result.tracksRefused++ == 0) result.firstTrackRefusal = SegmentLabel(r, s) + ": " + *torn;
          } else {
            // Counted when the fit moved anything (the record or a neighbour it joined).
            for (const store::SlotLog::Kept& k : joints.Kept().Entries())
              if (std::memcmp(&k.before, k.at, store::kSlotBytes) != 0) {
                counted.push_back(s);
                if (result.tracksFitted++ < int(kNamedFitted)) result.fittedSlots.push_back(s);
                break;
              }
          }
        }
        store::ClearRecordMark(r);
        return;
      }
      // The second slot from the slot number: the pass knows where the record lies.
      const VsfRecord* second = r->count >= 2 ? bin.SecondSlotOfId(uint32_t(s) * store::kSlotBytes) : nullptr;
      VsfRecord* b = second ? store::RecordById(second->end2Link) : nullptr;
      // A repair that would open a joint its neighbours closed is undone for this turnout alone,
      // with everything it wrote: the turnout is taken from the store under the guard, so the
      // store keeps each record the repair reaches before it writes it.
      auto repair = [&] {
        // Read before the guard. A record that is not whole (marked before this command, not by
        // the marking pass) is not written at all; a whole turnout refused for its code or
        // template leaves the work list, named once.
        if (std::binary_search(notWholeSlots.begin(), notWholeSlots.end(), s)) return false;
        if (std::optional<std::string> why = CodeRefusal(r, s)) {
          result.leftOut.push_back(std::move(*why));
          leaveAsItWas(s, r);
          return false;
        }
        std::vector<std::string> notes;
        store::LocalJointGuard joints(bin, &kept);
        std::optional<std::string> refused;
        RepairWholeTurnout(bin.SlotAt(s), false, Watched(hooks, refused), &notes);
        if (refused) joints.Restore();
        if (std::optional<std::string> torn = refused ? refused : joints.RefuseTorn()) {
          if (result.refused++ == 0) result.firstRefusal = TurnoutLabel(r, s) + ": " + *torn;
          leaveAsItWas(s, r);
          return false;
        }
        result.linksNotCopied.insert(result.linksNotCopied.end(), notes.begin(), notes.end());
        clearMark(s, r);
        ++repairedInPass;
        return true;
      };
      if (!b || !store::IsStraightSegment(b)) {
        repair();
        return;
      }
      VsfRecord* bBase = store::BaseRecordOf(b);
      if (!bBase || bBase == r || !(store::RecordMark(bBase) & 2)) {
        if (repair() && bBase == r) store::StoreOffsetAndAngle(r);
      } else {
        ++deferred;
      }
    });
    result.repaired += repairedInPass;
    result.deferred = deferred;
    if (passEnded) passEnded();
    // A cycle of bases defers the same switches for ever: a pass that repairs nothing ends it.
    if (deferred == 0 || repairedInPass == 0) break;
  }
  // Lines whose base stayed marked (a base later in the store, a cycle of bases, a base link
  // damaged into a ring) were never fitted: they keep their mark, as deferred work does, and are
  // counted and named.
  // Turnouts still marked are the deferred ones, whether the last pass counted them (the straight
  // after them on a marked base) or passed them over (their own base marked): each is counted.
  int stillMarked = 0;
  std::sort(leftAsTheyWere.begin(), leftAsTheyWere.end());
  each([&](int s, VsfRecord* r) {
    if (!store::HasCurveGeometry(r) || !(store::RecordMark(r) & 2)) return;
    if (std::binary_search(notWholeSlots.begin(), notWholeSlots.end(), s)) return;
    if (store::IsTrackSwitch(r)) {
      if (!std::binary_search(leftAsTheyWere.begin(), leftAsTheyWere.end(), s)) ++stillMarked;
      return;
    }
    if (result.tracksDeferred++ < int(kNamedFitted)) result.deferredSlots.push_back(s);
  });
  result.deferred = std::max(result.deferred, stillMarked);
  // A mark cleared from a record the result does not count: put back.
  std::sort(counted.begin(), counted.end());
  for (const MarksBefore& m : otherMarksBefore) {
    VsfRecord* r = bin.SlotAt(m.slot);
    if (!r || store::RecordMark(r) != 0 || std::binary_search(counted.begin(), counted.end(), m.slot)) continue;
    r->flags = m.flags;
  }
  return result;
}

CrossingNamesResult FixCrossingNames(store::BinManager& bin, const TurnoutRepairHooks& hooks) {
  CrossingNamesResult result;
  store::SharedEndLinks endLinks(bin);  // one index of end links for the guard of every repair
  store::SlotLog kept;                  // the copies of the guard around each turnout's work
  for (int s = 1; s < bin.SlotCount();) {
    VsfRecord* r = bin.SlotAt(s);
    if (!r) break;
    const int slot = s;
    s += r->count > 1 ? r->count : 1;
    if (!store::IsTrackSwitch(r)) continue;
    ++result.turnouts;
    if (const WholeCheck c = CheckWhole(bin, slot, r); c.flaw != Flaw::None) {
      result.leftOut.push_back(TurnoutLabel(r, slot) + ": " + FlawText(bin, c));
      continue;
    }
    if (!store::BranchSlot(r)) {
      result.leftOut.push_back(TurnoutLabel(r, slot) + Text(": nie znaleziono slotu odgałęzienia"_cp));
      continue;
    }
    // The name and the repair go together: a turnout its repair leaves as it is keeps its name and
    // code too, so that the line counts what changed. Taken again under the guard, which keeps
    // each slot before it is written.
    store::LocalJointGuard whole(bin, &kept);
    r = bin.SlotAt(slot);
    VsfRecord* second = store::BranchSlot(r);
    bool renamed = false;
    if (second->word108 == 0xFF002260u) second->word108 = uint32_t(-8800);
    if (second->I32At(108) == -8800) {
      r->kind |= 0x80;
      std::string text = store::GetObjectText(r);
      if (!text.empty() && text.back() >= 'A' && text.back() <= 'Z') {
        text.back() = char(text.back() - 'A' + 'a');
        store::SetObjectText(r, text);
      }
      if (text.empty() || text.back() < 'a' || text.back() > 'd') {
        uint8_t flag = 1;
        VsfRecord* first = store::NeighbourByDirection(r, flag);
        VsfRecord* other = first && first != r ? store::NeighbourByDirection(first, flag) : nullptr;
        VsfRecord* otherSecond = other ? store::BranchSlot(other) : nullptr;
        if (other && other != r && flag == 0 && store::IsTrackSwitch(other) && otherSecond &&
            otherSecond->I32At(108) == -8800) {
          const bool lower = std::llabs(int64_t(r->value.Get())) < std::llabs(int64_t(other->value.Get()));
          store::SetObjectText(r, text + (lower ? "a" : "d"));
          renamed = true;
        }
      }
    }
    // The repair as the repair of all runs it: under the joint guard, put back when it would open
    // a closed joint.
    TurnoutRepairOutcome o = RepairTurnoutGuarded(r, false, hooks);
    if (o.end == TurnoutRepairEnd::Repaired) {
      ++result.repaired;
      result.namesFixed += renamed ? 1 : 0;
      result.linksNotCopied.insert(result.linksNotCopied.end(), o.notes.begin(), o.notes.end());
      continue;
    }
    whole.Restore();
    if (o.end == TurnoutRepairEnd::Torn && result.refused++ == 0) result.firstRefusal = o.why;
    result.leftOut.push_back(std::move(o.why));
  }
  return result;
}

std::optional<std::string> TurnoutNameWithNumber(VsfRecord* r, std::string_view typed) {
  if (!store::IsTrackSwitch(r) || typed.empty() || !std::isdigit(static_cast<unsigned char>(typed[0])))
    return std::nullopt;
  VsfRecord* second = store::BranchSlot(r);
  const bool crossing = second && second->I32At(108) == -8800;
  std::string name = store::GetObjectName(r);
  char letter = 0;
  auto isLetter = [](char c) { return c >= 'a' && c <= 'd'; };
  if (crossing && !name.empty() && isLetter(name.back())) letter = name.back();
  const size_t underscore = name.find('_');
  if (underscore != std::string::npos)
    name.resize(underscore + 1);
  else
    name += '_';
  name += typed;
  if (crossing && !isLetter(typed.back()) && letter) name += letter;
  const size_t at = name.find('_');
  if (at < 2 || at + 1 >= name.size() || !std::isdigit(static_cast<unsigned char>(name[at + 1])))
    return std::nullopt;
  long number = 0;
  for (char c : typed) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    number = number * 10 + (c - '0');
    if (number >= 1000) return std::nullopt;
  }
  return name;
}

// ---- compound switches ----

namespace {

const VsfRecord* TemplateNamed(std::string_view designation) {
  const int n = BuiltInNumberOf(designation);
  return n ? store::TurnoutTemplateRecord(n) : nullptr;
}

std::string SlotName(VsfRecord* r) { return "z" + std::to_string(store::IdOfRecord(r) / 128); }

bool CanBuildOn(VsfRecord* s) {
  return store::IsTrack(s) && store::IsStraightSegment(s) && s->baseLink != 0 && !store::IsTrackSwitch(s);
}

void MakeArc190(VsfRecord* r) {
  if (!r) return;
  r->kind = uint16_t(r->kind | 2u);
  r->offset = kRadius190;
}

}  // namespace

VsfRecord* BuildCrossingSwitch(VsfRecord* sel, std::vector<store::LinkLeft>* left) {
  if (!CanBuildOn(sel)) return nullptr;
  const VsfRecord* rk = TemplateNamed("Rk 190-1:9");
  const double len = std::hypot(store::Dx(sel->End2(), sel->End1()), store::Dy(sel->End2(), sel->End1()));
  if (!rk || len == 0) return nullptr;
  const double ex = store::Dx(sel->End2(), sel->End1()) / len, ey = store::Dy(sel->End2(), sel->End1()) / len;
  const double nx = ey, ny = -ex;
  const StorePoint e2 = sel->End2();
  VsfRecord* s1 = store::ExtendAtEnd(sel, 1, nullptr, 0, -6.092, left);
  if (!s1) return nullptr;
  const std::string stem = SlotName(s1);
  VsfRecord* hb = store::ExtendAtEnd(s1, 0, rk, 1, 8.8, left);
  if (!hb) return nullptr;
  SetName(hb, stem + "b");
  VsfRecord* u = store::ExtendAtEnd(hb, 1, nullptr, 0, 3.445, left);
  VsfRecord* q = store::ExtendAtEnd(hb, 3, nullptr, 0, 3.426, left);
  if (!u || !q) return nullptr;
  VsfRecord* hd = store::ExtendAtEnd(u, 1, rk, 1, -8.8, left);
  if (!hd) return nullptr;
  SetName(hd, stem + "d");
  if (!store::ExtendAtEnd(hd, 0, nullptr, 0, 6.092, left)) return nullptr;
  VsfRecord* rr = store::CreateRecord(sel->kind, 1, false);
  std::memcpy(static_cast<void*>(rr), sel, store::kSlotBytes);
  store::DropDamagedLinksOfCopy(*store::CurrentStore, sel, rr, nullptr);
  rr->baseLink = 0, rr->end1Link = 0, rr->end2Link = 0;
  auto at = [&](double alongMm, double acrossMm, StorePoint& p) {
    p.x = store::ToInt32(double(e2.x) + store::RoundToInt((alongMm * ex + acrossMm * nx) * 8.192));
    p.y = store::ToInt32(double(e2.y) + store::RoundToInt((alongMm * ey + acrossMm * ny) * 8.192));
  };
  at(27073.63854, 1162.071, rr->End1());
  at(33128.378, 1834.82, rr->End2());
  store::RecomputeSegment(rr);
  VsfRecord* hc = store::ExtendAtEnd(rr, 0, rk, 0, 8.8, left);
  if (!hc) return nullptr;
  SetName(hc, stem + "c");
  store::ConnectEnd(hc, 3, q, store::IdOfRecord(q) | 1u);
  MakeArc190(q);
  store::ReshapeSegment(q, kRadius190);
  VsfRecord* c = store::ExtendAtEnd(hc, 1, nullptr, 0, 3.445, left);
  if (!c) return nullptr;
  VsfRecord* ha = store::ExtendAtEnd(c, 1, rk, 0, -8.8, left);
  if (!ha) return nullptr;
  SetName(ha, stem + "a");
  if (!store::ExtendAtEnd(ha, 0, nullptr, 0, 6.092, left)) return nullptr;
  VsfRecord* s = store::ExtendAtEnd(ha, 3, nullptr, 0, 3.426, left);
  if (!s) return nullptr;
  MakeArc190(s);
  store::ConnectEnd(hd, 3, s, store::IdOfRecord(s) | 1u);
  store::ReshapeSegment(s, kRadius190);
  store::ReshapeSegment(q, kRadius190);
  store::RepaintNeeded = true;
  return hb;
}

VsfRecord* BuildDoubleSwitch(VsfRecord* sel, int side, std::vector<store::LinkLeft>* left) {
  if (!CanBuildOn(sel)) return nullptr;
  side &= 1;
  VsfRecord* p = store::ExtendAtEnd(sel, 1, nullptr, 0, -1.248, left);
  VsfRecord* f = p ? store::ExtendAtEnd(p, 0, TemplateNamed("Rpd 190-1:9(1)"), side, 8.027, left) : nullptr;
  if (!f) return nullptr;
  SetName(f, SlotName(f));
  VsfRecord* s = store::ExtendAtEnd(f, 1, nullptr, 0, 1.248, left);
  VsfRecord* g = s ? store::ExtendAtEnd(s, 1, TemplateNamed("Rz 190-1:9"), 1 - side, 25.89, left) : nullptr;
  if (!g) return nullptr;
  SetName(g, SlotName(g));
  store::RepaintNeeded = true;
  return f;
}

VsfRecord* BuildOneSidedDoubleSwitch(VsfRecord* sel, int side, std::vector<store::LinkLeft>* left) {
  if (!CanBuildOn(sel)) return nullptr;
  side &= 1;
  VsfRecord* p = store::ExtendAtEnd(sel, 1, nullptr, 0, -1.248, left);
  VsfRecord* f = p ? store::ExtendAtEnd(p, 0, TemplateNamed("Rpj 190-1:9(1)"), side, 8.027, left) : nullptr;
  VsfRecord* fs = f ? store::BranchSlot(f) : nullptr;
  if (!fs) return nullptr;
  fs->word108 = uint32_t(-41566);
  SetName(f, SlotName(f));
  // The connector leaves from the branch end of the first switch.
  VsfRecord* c = store::ExtendAtEnd(f, 3, nullptr, 0, 1.248, left);
  if (!c) return nullptr;
  c->end1Link = store::IdOfRecord(f) | 3u;
  VsfRecord* g = store::ExtendAtEnd(c, 1, TemplateNamed("Rpj 190-1:9(2)"), side, 25.89, left);
  VsfRecord* gs = g ? store::BranchSlot(g) : nullptr;
  if (!gs) return f;
  SetName(g, SlotName(g));
  gs->word108 = uint32_t(-42009);
  g->baseLink = 0;
  store::RepaintNeeded = true;
  return f;
}

bool PushTurnoutToBranchNeighbour(VsfRecord* r) {
  if (!IsWholeTurnout(r)) return false;
  VsfRecord* second = store::BranchSlot(r);
  VsfRecord* b = second ? store::RecordById(second->end2Link) : nullptr;
  if (!b || b == r) return false;
  const StorePoint touch = (second->end2Link & 1) ? b->End2() : b->End1();
  const int64_t dx = int64_t(touch.x.Get()) - second->End2().x.Get();
  const int64_t dy = int64_t(touch.y.Get()) - second->End2().y.Get();
  if (dx != 0 || dy != 0) {
    for (VsfRecord* slot : {r, second})
      for (StorePoint& p : slot->points)
        p.x = store::ToInt32(double(p.x.Get()) + double(dx)),
        p.y = store::ToInt32(double(p.y.Get()) + double(dy));
  }
  if (VsfRecord* k = store::BaseRecordOf(r); k && k != r) {
    const uint32_t end = EndCode(r->baseLink);
    const double phi = store::LineNormalAngle(k, end);
    const double o = store::LineNormalDistance(k, end);
    r->offset = store::RoundToInt(r->End1().x * std::cos(phi) + r->End1().y * std::sin(phi) - o);
    for (VsfRecord* n : {store::NeighbourAtStart(r), store::NeighbourAtEnd(r)})
      if (n && n != r && n->baseLink == r->baseLink) n->offset = r->offset.Get();
  }
  store::RepaintNeeded = true;
  return true;
}

VsfRecord* FitOneSidedDoubleSwitch(VsfRecord* r) {
  if (!IsWholeTurnout(r)) return nullptr;
  VsfRecord* rs = store::BranchSlot(r);
  if (!rs) return nullptr;
  VsfRecord *f = nullptr, *h = nullptr;
  if (rs->I32At(108) == -41566) {
    f = r;
    VsfRecord* b = store::RecordById(rs->end2Link);
    h = b && b != r ? store::NeighbourAtEnd(b) : nullptr;
  } else if (rs->I32At(108) == -42009) {
    h = r;
    VsfRecord* b = store::NeighbourAtStart(r);
    f = b && b != r ? store::NeighbourAtStart(b) : nullptr;
  } else {
    return nullptr;
  }
  VsfRecord* fs = IsWholeTurnout(f) ? store::BranchSlot(f) : nullptr;
  VsfRecord* hs = IsWholeTurnout(h) ? store::BranchSlot(h) : nullptr;
  if (!fs || !hs || fs->I32At(108) != -41566 || hs->I32At(108) != -42009) return nullptr;
  VsfRecord* t = store::RecordById(hs->end2Link);
  VsfRecord* fb = store::BaseRecordOf(f);
  VsfRecord* tb = store::BaseRecordOf(t);
  if (!t || !fb || !tb || fb == tb || tb == h) return nullptr;
  StorePoint x{};
  if (!Intersect(x, f, 0, t, 127)) return nullptr;
  const double w = (10.523 / std::cos(std::atan(1.0 / 9.0)) - 1.248 + 10.523) * store::kUnitsPerMetre;
  const double phi = store::LineNormalAngle(f, 0);
  f->End1().x = store::RoundToInt(x.x - w * std::sin(phi));
  f->End1().y = store::RoundToInt(x.y + w * std::cos(phi));
  return r;
}

std::string TurnoutLabel(VsfRecord* r) {
  return TurnoutLabel(r,
                      store::CurrentStore ? int(store::CurrentStore->IdOfAddress(r) / store::kSlotBytes) : 0);
}

namespace {

constexpr size_t kNamed = 5;  // records left out named in a result line; the rest counted

// "; <heading>: N (first; second; ...; i M innych)", nothing for an empty list.
std::string NamedList(std::string_view heading, const std::vector<std::string>& items) {
  if (items.empty()) return {};
  std::string line = "; " + std::string(heading) + ": " + std::to_string(items.size()) + " (";
  for (size_t i = 0; i < items.size() && i < kNamed; ++i) line += (i ? "; " : "") + items[i];
  if (items.size() > kNamed) line += "; i " + std::to_string(items.size() - kNamed) + " innych";
  return line + ")";
}

}  // namespace

std::string CrossingNamesResultLine(const CrossingNamesResult& result) {
  if (result.turnouts == 0) return Text("Napraw tylko nazwy krzyżowych: w magazynie nie ma rozjazdów"_cp);
  std::string line = Text("Napraw tylko nazwy krzyżowych: poprawionych nazw: "_cp) +
                     std::to_string(result.namesFixed) + Text("; naprawione rozjazdy: "_cp) +
                     std::to_string(result.repaired);
  if (result.refused > 0)
    line += Text("; pozostawione bez naprawy (naprawa rozerwałaby złącze): "_cp) + std::to_string(result.refused);
  line += NamedList(Text("pominięte"_cp), result.leftOut);
  line += NamedList(Text("niepoprawne łącza nieskopiowane"_cp), result.linksNotCopied);
  return line;
}

std::string RepairAllResultLine(const RepairAllResult& result) {
  std::string line;
  if (result.passes == 0) {
    line = Text("Napraw wszystkie rozjazdy: w magazynie nie ma rozjazdów"_cp);
    if (result.leftOut.empty()) return line;
    line += Text(" do naprawy, niczego nie zmieniono"_cp);
  } else {
    line = Text("Naprawione rozjazdy: "_cp) + std::to_string(result.repaired);
    if (result.deferred > 0)
      line += Text("; odłożone (podstawy torów w pętli): "_cp) + std::to_string(result.deferred);
    if (result.refused > 0)
      line += Text("; pozostawione bez naprawy (naprawa rozerwałaby złącze): "_cp) +
              std::to_string(result.refused) + " (" + result.firstRefusal +
              (result.refused > 1 ? "; i " + std::to_string(result.refused - 1) + " innych" : "") + ")";
  }
  if (result.tracksFitted > 0) {
    line += Text("; dopasowane do podstaw odcinki torów, dróg, rzek i niwelet: "_cp) +
            std::to_string(result.tracksFitted) + " (";
    for (size_t i = 0; i < result.fittedSlots.size(); ++i)
      line += (i ? ", nr " : "nr ") + std::to_string(result.fittedSlots[i]);
    if (result.tracksFitted > int(result.fittedSlots.size()))
      line += "; i " + std::to_string(result.tracksFitted - int(result.fittedSlots.size())) + " innych";
    line += ")";
  }
  auto listed = [](int count, const std::vector<int>& named) {
    std::string t = std::to_string(count) + " (";
    for (size_t i = 0; i < named.size(); ++i) t += (i ? ", nr " : "nr ") + std::to_string(named[i]);
    if (count > int(named.size())) t += "; i " + std::to_string(count - int(named.size())) + " innych";
    return t + ")";
  };
  if (result.branchBases > 0)
    line += Text("; niwelety oparte na odgałęzieniu rozjazdu: "_cp) +
            listed(result.branchBases, result.branchBaseSlots);
  if (result.tracksDeferred > 0)
    line += Text("; odcinki czekające na dopasowanie podstawy (zostają zaznaczone): "_cp) +
            listed(result.tracksDeferred, result.deferredSlots);
  if (result.tracksRefused > 0)
    line += Text("; odcinki niedopasowane (dopasowanie rozerwałoby złącze): "_cp) +
            std::to_string(result.tracksRefused) + " (" + result.firstTrackRefusal +
            (result.tracksRefused > 1 ? "; i " + std::to_string(result.tracksRefused - 1) + " innych" : "") + ")";
  line += NamedList(Text("pominięte"_cp), result.leftOut);
  line += NamedList(Text("niepoprawne łącza nieskopiowane"_cp), result.linksNotCopied);
  return line;
}

}  // namespace editor
