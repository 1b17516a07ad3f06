/*
 * Supplies the property page for track, road and river segments with its choices and writes the
 * user's answers back into the segment's record. BuildRrrLists scans the current store and turns
 * matching name records into items that carry a link word; IndexOfObject finds the row for a
 * stored word, and StoreFileChoice and StoreTemplateChoice put a chosen word back. A turnout keeps
 * its extra files and its template in a second slot, reached through TurnoutSecond. Numbers pass
 * through StoreRrrNumbers, which checks before it writes and then hands the cants to the
 * neighbours. The signal functions share two words that pack a record's id above a 7-bit mode.
 */
#include "editor/Properrrr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>

#include "editor/Arcs.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

constexpr std::string_view kWidthTooLarge = "Szerokość może wynosić najwyżej 65.535 m."_cp;
constexpr std::string_view kCantTooLarge = "Przechyłka może wynosić od -12.7° do 12.7°."_cp;
// SpreadIsolatedSection looks for "_It" in a section's name, so a section named with this suffix
// can be spread; change the two together.
constexpr std::string_view kIsolatedSuffix = "_It1";

// Links may lead to no record or to a freed one, so the results of RecordById pass through here
// before their fields are used.
bool Live(const VsfRecord* r) { return r && r->count >= 1 && r->kind != store::kKindFree; }

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because Windows-1250 letters above 0x7F are negative in a
  // signed char, and tolower is undefined for such values.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

double Distance2D(const store::StorePoint& a, const store::StorePoint& b) {
  return std::hypot(double(a.x) - double(b.x), double(a.y) - double(b.y));
}

}  // namespace

// The mask 0xF018 asks for top digit 4, bit 0x10 set and bit 0x08 clear, so 0x4012 passes while
// 0x4018 and 0x5010 do not. A matching kind without a second slot is still no turnout.
bool IsRrrTurnout(const VsfRecord* r) {
  return r && (r->kind & 0xF018) == 0x4010 && store::BranchSlot(r) != nullptr;
}

VsfRecord* TurnoutSecond(VsfRecord* r) { return IsRrrTurnout(r) ? store::BranchSlot(r) : nullptr; }

// The negative codes are held as unsigned words so that they fit LinkItem::object;
// StoreTemplateChoice casts the code the same way, so IndexOfObject can find a stored one again.
// The list is built once and the reference stays valid.
const std::vector<LinkItem>& BuiltInTemplateItems() {
  static const std::vector<LinkItem> items = {
      {"Rk 190-1:9", uint32_t(-8800)},
      {"Rz 190-1:6.6", uint32_t(-28624)},
      {"Rz 190-1:7.5", uint32_t(-25222)},
      {"Rz 190-1:9", uint32_t(-25890)},
      {"Rz 300-1:9", uint32_t(-31746)},
      {"Rz 500-1:12", uint32_t(-41594)},
      {"Rz 500-1:14", uint32_t(-42380)},
      {"Rz 760-1:14", uint32_t(-54216)},
      {"Rz 1200-1:18.5", uint32_t(-64818)},
      {std::string("Rłs 218-1:4.8"_cp), uint32_t(-21109)},
      {"Rpj 190-1:9(1)", uint32_t(-41566)},
      {"Rpj 190-1:9(2)", uint32_t(-42009)},
      {"Rpd 190-1:9(1)", uint32_t(-9275)},
      {"Tramwajowy 5m", uint32_t(-5000)},
      {std::string("Wąskotorowy 11m"_cp), uint32_t(-11000)},
  };
  return items;
}

int32_t CurrentTemplateCode(int32_t code) {
  // The switch works on the unsigned word because the case values lie above the int32_t range. For
  // example 0xFF001388 holds 0x1388 = 5000 and becomes -5000. Some templates have two old codes:
  // 0xFF009A1C (39452) and 0xFF00A27A (41594) both become -41594. Each result is a code of
  // BuiltInTemplateItems, so the list can show it.
  switch (uint32_t(code)) {
    case 0xFF001388:
      return -5000;
    case 0xFF002AF8:
      return -11000;
    case 0xFF005275:
      return -21109;
    case 0xFF006522:
      return -25890;
    case 0xFF007C02:
      return -31746;
    case 0xFF009A1C:
    case 0xFF00A27A:
      return -41594;
    case 0xFF009D2E:
    case 0xFF00A58C:
      return -42380;
    case 0xFF00F039:
    case 0xFF00FD32:
      return -64818;
    default:
      return code;
  }
}

bool IsolatedSectionNear(VsfRecord* section, const VsfRecord* segment) {
  const int32_t x = section->I32At(20), y = section->I32At(24);
  // A centre of 0, 0 means that none is set, and such a section is offered everywhere.
  if (x == 0 && y == 0) return true;
  // The section's centre is in millimetres and control points have 8192 units to the metre, hence
  // the factor 8.192. A centre of 1000 becomes 8192, and the limit of 8192000 is 1000 m.
  const double dx = double(x) * 8.192 - double(segment->points[store::kControl1].x);
  const double dy = double(y) * 8.192 - double(segment->points[store::kControl1].y);
  const double reach = store::GetObjectText(section).find('@') != std::string::npos ? 40960000.0 : 8192000.0;
  return std::hypot(dx, dy) < reach;
}

// Without a segment or a store the lists come back quite empty, without even their "none" rows.
// Otherwise row 0 of each list stands for link word 0, so IndexOfObject gives 0 for an unset link.
RrrLists BuildRrrLists(VsfRecord* segment) {
  RrrLists lists;
  if (!segment || !store::CurrentStore) return lists;
  for (int i = 0; i < 4; ++i) lists.file[i].push_back({"none", 0});
  lists.file[4].push_back({"default", 0});
  lists.file[5].push_back({"default", 0});
  lists.templates.push_back({"none", 0});
  lists.isolated.push_back({"none", 0});
  lists.templates.insert(lists.templates.end(), BuiltInTemplateItems().begin(), BuiltInTemplateItems().end());
  const bool turnout = IsRrrTurnout(segment);
  const unsigned layer = segment->Layer(), group = layer >> 4;
  // A name record fits either the exact layer or the whole group: for layer 0x40 and base 0x2000
  // both 0x2040 and 0x2004 match. Isolated sections must match the exact layer.
  auto either = [&](unsigned kind, unsigned base) { return kind == base + layer || kind == base + group; };
  store::BinManager& bin = *store::CurrentStore;
  for (int n = 1; n < bin.SlotCount(); ++n) {
    VsfRecord* r = bin.SlotAt(n);
    // The first empty slot ends the scan, while a record with count 0 is merely stepped over.
    if (!r) break;
    if (r->count == 0) continue;
    const unsigned kind = r->kind;
    const bool rail = either(kind, 0x2000), ballast = either(kind, 0x2100);
    const bool isolated = kind == 0x2F00 + layer;
    const bool model = turnout && either(kind, 0x2300), drive = turnout && either(kind, 0x2400);
    const bool templ = turnout && r->Layer() == 0x77;
    if (!(rail || ballast || isolated || model || drive || templ)) continue;
    const uint32_t id = store::IdOfRecord(r);
    const LinkItem item{store::GetObjectText(r), id};
    if (rail) {
      lists.file[0].push_back(item);
      // A turnout's second slot has its own rail and ballast choice, so the same items also fill
      // lists 2 and 3.
      if (turnout) lists.file[2].push_back(item);
    }
    if (ballast) {
      lists.file[1].push_back(item);
      if (turnout) lists.file[3].push_back(item);
    }
    // A section already linked to the segment is listed however far away it lies, as otherwise the
    // current choice would be missing from its own list. The link is compared with and without its
    // low 7 bits.
    if (isolated &&
        (IsolatedSectionNear(r, segment) || (segment->word80 & ~0x7Fu) == id || segment->word80 == id))
      lists.isolated.push_back(item);
    if (model) lists.file[4].push_back(item);
    if (drive) lists.file[5].push_back(item);
    if (templ) lists.templates.push_back(item);
  }
  return lists;
}

// With duplicate link words the first row wins.
int IndexOfObject(const std::vector<LinkItem>& items, uint32_t object) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].object == object) return int(i);
  return -1;
}

// Side and length pick the name: a positive side with length 200000 gives
// "varnolet\zp27r190m.inc", and any other side with length 300000 gives "varnolet\zl33r300m.inc".
std::string DefaultBallastName(const VsfRecord* turnout) {
  std::string name = "varnolet\\z";
  name += store::TurnoutSideOf(turnout) > 0 ? "p" : "l";
  name += turnout->length <= 245760 ? "27r190m.inc" : "33r300m.inc";
  return name;
}

int ApplyDefaultBallast(VsfRecord* segment, const std::vector<LinkItem>& ballast, int chosen) {
  if (!IsRrrTurnout(segment)) return chosen;
  // Clearing comes first so that the next test sees an empty link and may fill in the default. On
  // layer 0x40 with seven rows or fewer the stored link survives, even though no row stands for
  // it.
  if ((ballast.size() > 7 || segment->Layer() != 0x40) && chosen < 0) segment->word88 = 0;
  if (segment->word88 != 0 || segment->length <= 80000) return chosen;
  // Both names are lowered, so a list entry matches whatever its letter case. When the list lacks
  // the name, the segment is left without a default and the caller's index is returned.
  const std::string wanted = Lower(DefaultBallastName(segment));
  for (size_t i = 0; i < ballast.size(); ++i)
    if (Lower(ballast[i].text) == wanted) {
      segment->word88 = ballast[i].object;
      return int(i);
    }
  return chosen;
}

const NumberField& RrrField(int which) {
  // The record holds widths in mm in 16 bits, cants in tenths of a degree in a signed byte, the
  // speed in the compact byte (255 "none", so 630 km/h is the last value) and the vertical arc
  // in the decade code (100 m .. 100 km, or 0 for none).
  static const NumberField fields[6] = {
      {"Szerokość w punkcie 1 [m]"_cp, 0, 65.535},
      {"Szerokość w punkcie 2 [m]"_cp, 0, 65.535},
      {"Przechyłka w punkcie 1"_cp, -12.7, 12.7, false, "°"_cp},
      {"Przechyłka w punkcie 2"_cp, -12.7, 12.7, false, "°"_cp},
      {"V.max [km/h] (-1: bez ograniczenia)"_cp, -1, 630},
      {"Łuk pionowy [m]"_cp, 100, 100000, true},
  };
  // An index outside 0..5 is clamped, so 9 gives the vertical arc's field.
  return fields[std::clamp(which, 0, 5)];
}

Refusal StoreRrrNumbers(VsfRecord* segment, const RrrNumbers& n, bool& width2Follows) {
  width2Follows = false;
  if (!segment) return {};
  // True when all numbers are to be stored (changed is negative) or when the edited one is a or b;
  // edited(2, 2) asks about a single field.
  auto edited = [&n](int a, int b) { return n.changed < 0 || n.changed == a || n.changed == b; };
  // Widths become whole millimetres with the sign dropped: 1.435 and -1.435 both give 1435.
  const double w1 = std::floor(std::fabs(n.width1) * 1000 + 0.5),
               w2 = std::floor(std::fabs(n.width2) * 1000 + 0.5);
  // The tests are written as negated ranges so that NaN, which fails every comparison, is refused
  // too. Both checks come before the first write, so a refusal leaves the record untouched.
  // Editing one of a pair checks both values of that pair.
  if (edited(0, 1) && (!(w1 <= 65535) || !(w2 <= 65535))) return std::string(kWidthTooLarge);
  const double c1 = std::floor(n.roll1 * 10 + 0.5), c2 = std::floor(n.roll2 * 10 + 0.5);
  if (edited(2, 3) && (!(c1 >= -127 && c1 <= 127) || !(c2 >= -127 && c2 <= 127))) return std::string(kCantTooLarge);
  if (edited(0, 1)) {
    const uint16_t old1 = segment->width1, old2 = segment->width2;
    if (edited(0, 0)) segment->width1 = uint16_t(w1);
    if (edited(1, 1)) segment->width2 = uint16_t(w2);
    // Equal widths stay equal: with 1435 at both ends, typing 1.5 for width 1 stores 1500 twice.
    // With 1435 and 1400, width 2 keeps its 1400.
    if (segment->width1 != old1 && old1 == old2) {
      segment->width2 = segment->width1.Get();
      width2Follows = true;
    }
  }
  if (edited(2, 2)) segment->end1Byte = int8_t(c1);
  if (edited(3, 3)) segment->end2Byte = int8_t(c2);
  if (edited(4, 4)) {
    const double speed = std::floor(n.speed + 0.5);
    // The value is bounded before the conversion to int, which is undefined for a double out of
    // range. Anything below -1 counts as -1, no limit.
    store::WriteCompactLimit(segment, speed > 1e6 ? 1000000 : int(std::max(speed, -1.0)));
  }
  if (edited(5, 5)) {
    const double radius = std::floor(n.vradius + 0.5);
    // The encoder gets a copy that starts from the stored code, so the byte changes only if the
    // encoder changes it.
    uint8_t code = segment->radiusCode;
    store::EncodeDecadeSize(code, radius);
    segment->radiusCode = code;
  }
  // This must follow the writes above, because it reads the new cants from the record.
  CopyCantsToNeighbours(segment);
  store::RepaintNeeded = true;
  return {};
}

// A cant's sign depends on the direction in which a segment runs. Where end 1 meets end 1, or end
// 2 meets end 2, the two run against each other and the sign flips: 5.0° here becomes -5.0° there.
// End 1 against end 2 keeps it.
void CopyCantsToNeighbours(VsfRecord* segment) {
  auto hand = [segment](uint32_t link, int8_t own, bool atEnd1) {
    VsfRecord* nb = store::RecordById(link);
    if (!Live(nb) || nb == segment) return;
    // The low two bits of a link name the neighbour's end: 0 its end 1, 1 its end 2, 3 end 2 of
    // its second slot.
    switch (link & 3) {
      case 0:
        nb->end1Byte = atEnd1 ? int8_t(-own) : own;
        break;
      case 1:
        nb->end2Byte = atEnd1 ? own : int8_t(-own);
        break;
      case 3:
        if (VsfRecord* second = store::BranchSlot(nb)) second->end2Byte = own;
        break;
      default:
        break;
    }
  };
  hand(segment->end1Link, segment->end1Byte, true);
  hand(segment->end2Link, segment->end2Byte, false);
}

// With 80 shown and 60, 60, 80, 50 after it, the two 60s become 80 and the walk stops at the next
// 80, so the 50 stays. Entries without a record are skipped and do not end the walk. Returns how
// many records changed.
int CopySpeedOnwards(const std::vector<ChainEntry>& list, int from) {
  if (from < 0 || from >= int(list.size())) return 0;
  VsfRecord* shown = ProperEntryRecord(list[size_t(from)]);
  if (!shown) return 0;
  int n = 0;
  for (size_t i = size_t(from) + 1; i < list.size(); ++i) {
    VsfRecord* r = ProperEntryRecord(list[i]);
    if (!r) continue;
    if (r->limit == shown->limit) break;
    r->limit = shown->limit;
    ++n;
  }
  return n;
}

// Any direction other than 0 means the word at +100.
int SignalOffset(int direction) { return direction == 0 ? 96 : 100; }

std::vector<LinkItem> NearbySignals(VsfRecord* segment) {
  std::vector<LinkItem> out;
  if (!segment || !store::CurrentStore) return out;
  store::BinManager& bin = *store::CurrentStore;
  for (int n = 1; n < bin.SlotCount(); ++n) {
    VsfRecord* r = bin.SlotAt(n);
    if (!r) break;
    if (r == segment || r->count < 1 || r->Group() != 9) continue;
    // 4096000 units are 500 m; the extra 1 lets a signal at exactly that distance through the
    // strict comparison.
    if (Distance2D(r->Control1(), segment->Control1()) < 4096001.0)
      out.push_back({store::GetObjectText(r), store::IdOfRecord(r)});
  }
  return out;
}

// A negative mode, such as the index of an empty selection, changes nothing. The link above the
// low 7 bits is kept.
void SetSignalMode(VsfRecord* segment, int direction, int mode) {
  if (!segment || mode < 0) return;
  const int off = SignalOffset(direction);
  segment->SetU32At(off, (segment->U32At(off) & ~0x7Fu) | uint32_t(mode & 0x7F));
}

void SetSignalLink(VsfRecord* segment, int direction, uint32_t object) {
  if (!segment) return;
  const int off = SignalOffset(direction);
  segment->SetU32At(off, (segment->U32At(off) & 0x7F) | (object & ~0x7Fu));
}

void SetSignalText(VsfRecord* segment, int direction, std::string_view text) {
  if (!segment) return;
  const int off = SignalOffset(direction);
  VsfRecord* holder = store::RecordById(segment->U32At(off));
  // A word that leads to a signal or to nothing gets a new text record in place of the old link,
  // with the mode bits carried over. An existing text record is reused, so repeated edits do not
  // create more.
  if (!Live(holder) || holder->Layer() != 0x2E) {
    holder = store::CreateRecord(0x2E40, 1, false);
    if (!holder) return;
    segment->SetU32At(off, store::IdOfRecord(holder) | (segment->U32At(off) & 0x7F));
  }
  store::SetRecordText(holder, text);
}

void ClearSignal(VsfRecord* segment, int direction) {
  if (!segment) return;
  const int off = SignalOffset(direction);
  VsfRecord* s = store::RecordById(segment->U32At(off));
  // The signal's back link is cleared only if it names this very segment; a signal that belongs to
  // another one keeps its parent.
  if (Live(s) && s->Group() == 9 && (s->kind & 7) != 0 &&
      (s->nameLink & ~0x7Fu) == store::IdOfRecord(segment))
    s->nameLink = 0;
  // This clears the mode together with the link.
  segment->SetU32At(off, 0);
}

// The segment must not be null here, unlike in the other signal functions. A record of kind 0x2E90
// becomes 0x2E40, the kind that SetSignalText creates.
void RenewSignalTextKind(VsfRecord* segment, int direction) {
  VsfRecord* holder = store::RecordById(segment->U32At(SignalOffset(direction)));
  if (Live(holder) && holder->Layer() == 0x2E && holder->LowKind() == 0x90)
    holder->kind = uint16_t((holder->kind & 0xFF00) | 0x40);
}

// Returns no text on success and also when the segment is missing or is not of layer 0x5F, so only
// a returned text means refusal.
std::optional<std::string> StorePlatformHeights(VsfRecord* segment, const double metres[4], int mode) {
  if (!segment || segment->Layer() != 0x5F) return std::nullopt;
  int32_t z[4];
  for (int i = 0; i < 4; ++i) z[i] = store::RoundToInt(metres[i] * 1000);
  switch (mode) {
    case 1: {
      // The two inner heights are set at thirds: 300 and 600 mm give d = 100, so 400 and 500 lie
      // between them. Subtracting as doubles avoids integer overflow.
      const double d = (double(z[3]) - z[0]) / 3;
      z[1] = store::RoundToInt(z[0] + d);
      z[2] = store::RoundToInt(z[3] - d);
      break;
    }
    case 2:
      z[1] = z[2] = z[3] = z[0];
      break;
    case 3:
      z[0] = z[1] = z[2] = z[3];
      break;
    default:
      break;
  }
  // Heights are asked for: the segment fitted anew must still meet what it met, or nothing is
  // stored and the refusal names the joint.
  std::optional<store::LocalJointGuard> joints;
  // The guard has to be taken before the heights are written, while the joints are still as they
  // were.
  GuardJoints(joints, segment);
  // Heights are signed 16-bit millimetres, so values beyond about 32.7 m up or down are held at
  // the limit instead of wrapping round.
  for (int i = 0; i < 4; ++i)
    segment->SetU16At(116 + 2 * i, uint16_t(int16_t(std::clamp<int32_t>(z[i], INT16_MIN, INT16_MAX))));
  store::ReshapeSegment(segment, 0);
  if (std::optional<std::string> torn = RefuseTornJoint(joints)) return torn;
  store::RecomputeSegmentHeights(segment);
  return std::nullopt;
}

VsfRecord* IsolatedSectionOf(VsfRecord* segment) {
  if (!segment) return nullptr;
  VsfRecord* linked = store::RecordById(segment->word80);
  if (Live(linked) && store::IsNameRecord(linked)) return linked;
  // The kind is 0x2F00 plus the segment's layer, which is the one BuildRrrLists accepts as an
  // isolated section, so the new record shows up in the segment's list.
  VsfRecord* section = store::CreateRecord(uint16_t(0x2F00 + segment->Layer()), 1, false);
  if (!section) return nullptr;
  segment->word80 = store::IdOfRecord(section);
  store::SetObjectText(section, store::GetObjectName(segment) + std::string(kIsolatedSuffix));
  store::LinkIntoChain(section, nullptr);
  return section;
}

// Works only for plain track of group 4, not for turnouts, and only if the section's name contains
// "_It" or "@"; otherwise it returns 0.
int SpreadIsolatedSection(VsfRecord* segment) {
  if (!segment || segment->Group() != 4 || (segment->kind & 0xF018) == 0x4010) return 0;
  VsfRecord* section = store::RecordById(segment->word80);
  if (!Live(section) || !store::IsNameRecord(section)) return 0;
  const std::string name = store::GetObjectName(section);
  if (name.find("_It") == std::string::npos && name.find('@') == std::string::npos) return 0;
  const uint32_t id = store::IdOfRecord(section);
  int count = 0;
  std::unordered_set<const VsfRecord*> met{segment};
  // Walks away from the segment twice, once through each end. A walk stops at a missing neighbour,
  // links that do not match, a turnout, a segment that already has a section, or one met before;
  // the last two also end a closed loop.
  for (uint8_t start : {uint8_t(0), uint8_t(1)}) {
    VsfRecord* cur = segment;
    uint8_t flag = start;
    for (int steps = 0; steps < store::kMaxChainSteps; ++steps) {
      VsfRecord* nb = store::NeighbourByDirection(cur, flag);
      if (!Live(nb) || !store::LinksMatch(nb, segment) || (nb->kind & 0xF018) == 0x4010 || nb->word80 != 0 ||
          !met.insert(nb).second)
        break;
      nb->word80 = id;
      store::SetRecordMark(nb, 2);
      ++count;
      // The walk goes on through the neighbour's end named by the flag: a stop signal guarding
      // that side ends the section there.
      VsfRecord* guard = store::RecordById(flag ? nb->word96 : nb->word100);
      // A guard counts as a stop signal when bits 0 and 2 of its kind are both set. The neighbour
      // it guards has already taken the section and been counted.
      if (Live(guard) && guard->Group() == 9 && (guard->kind & 5) == 5) break;
      cur = nb;
    }
  }
  if (count > 0) store::SetRecordMark(segment, 2);
  return count;
}

uint32_t EditButtonLink(VsfRecord* segment, int which) {
  if (!segment) return 0;
  if (which == 0) return segment->word84;
  if (which == 1) return segment->word88;
  VsfRecord* second = TurnoutSecond(segment);
  if (!second) return 0;
  switch (which) {
    case 2:
      return second->word84;
    case 3:
      return second->word88;
    case 4:
      return second->word96;
    case 5:
      // The low bits of this word hold the drive's settings, which StoreFileChoice adds, so they
      // are masked off to leave the bare link.
      return second->word100 & ~0x7Fu;
    default:
      return 0;
  }
}

uint16_t EditButtonNewKind(const VsfRecord* segment, int which) {
  static const uint16_t bases[6] = {0x2000, 0x2100, 0x2000, 0x2200, 0x2300, 0x2400};
  // The layer fills the low byte: button 4 on layer 0x40 gives 0x2340, a kind BuildRrrLists offers
  // for turnouts of that layer.
  return uint16_t(bases[std::clamp(which, 0, 5)] + segment->Layer());
}

void StoreFileChoice(VsfRecord* segment, int which, uint32_t object) {
  if (!segment) return;
  if (which == 0) {
    segment->word84 = object;
    return;
  }
  if (which == 1) {
    segment->word88 = object;
    return;
  }
  VsfRecord* second = TurnoutSecond(segment);
  if (!second) return;
  switch (which) {
    case 2:
      second->word84 = object;
      break;
    case 3:
      second->word88 = object;
      break;
    case 4:
      second->word96 = object;
      break;
    case 5: {
      uint32_t word = object;
      VsfRecord* drive = store::RecordById(object);
      // The drive's two settings are packed under its link: the value at +44 in bits 0..1 and the
      // one at +46 in bits 2..5. With 1 at +44 and 2 at +46 the low bits become 8 + 1 = 9. Choice
      // 0 stores a bare 0.
      if (object && Live(drive)) word |= ((uint32_t(drive->U16At(46)) << 2) & 0x3F) | (drive->U16At(44) & 3);
      second->word100 = word;
      break;
    }
    default:
      break;
  }
}

void StoreTemplateChoice(VsfRecord* segment, int32_t code) {
  VsfRecord* second = TurnoutSecond(segment);
  if (!second) return;
  second->word108 = uint32_t(code);
  // The lock bit goes on the segment itself although the code lies in the second slot; a segment
  // that is no turnout has returned above unchanged.
  segment->kind |= 0x80;
}

}  // namespace editor
