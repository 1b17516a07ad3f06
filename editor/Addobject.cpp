/*
 * Builds a new store record from the chosen row, the selected line and, if there is one, a
 * selected point object used as template. Add runs AddRecord under a slot log and reports the new
 * record with the other slots it changed. AddRecord checks the row and the typed chainage,
 * allocates, copies the selection where both are lines, then branches by the selection's group and
 * the new record's group to the method that places and links it. That method or Finish selects the
 * new record, and members such as side and editId are left ready for the next press.
 */
#include "editor/Addobject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Gradelines.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "store/Objects.h"
#include "store/Poles.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Storewide.h"
#include "store/Terrain.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

// Store coordinates are 32-bit words that wrap, as the file format has them; the sums are made on
// unsigned words so a damaged store's far points wrap the same way without overflowing an int.
int32_t Wrapped(int32_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(uint64_t(b))); }

constexpr std::string_view kRadiusCaption = "Operacja może być bez sensu!"_cp;
constexpr std::string_view kRadiusText =
    "Dla promienia od 4km nie stosuje się\r\nprzechyłki ani krzywych przejściowych.\r\n\r\n"
    "Mimo to dodać parametry łuku?"_cp;
constexpr std::string_view kPostPrefix = "słup="_cp;

// The row number is used as an index elsewhere: Allowed has it in its case labels and AddRecord
// tests for 19 and 20, so a row inserted in the middle shifts their meaning.
const NewObjectRow kRows[kNewObjectRows] = {
    {"Tor kolejowy (odcinek)"_cp, 0x4000},
    {"Drogę (odcinek)"_cp, 0x5000},
    {"Rzekę (odcinek)"_cp, 0x6000},
    {"Linię kierunkową"_cp, 0x7000},
    {"Niweletę (odcinek)"_cp, 0x7102},
    {"Poprzeczkę (przekrój)"_cp, 0x7200},
    {"Sygnał (semafor, znak)"_cp, 0x9000},
    {"Słup trakcyjny albo latarnię"_cp, 0},
    {"Obiekt z obrysem"_cp, 0xA000},
    {"Obiekt z obrysem (zmienny rozmiar)"_cp, 0xA100},
    {"Drzewo / studnię (zmienny rozmiar)"_cp, 0xA600},
    {"Pojazd"_cp, 0xB000},
    {"Szycie poprzecznych"_cp, 0x7300},
    {"Parametry łuku"_cp, 0x7403},
    {"Obrotnicę"_cp, 0xA400},
    {"Ścianę lasu"_cp, 0x7901},
    {"Ukres"_cp, 0xA500},
    {"Bramkę trakcyjną/sygnałową stałą"_cp, 0xA800},
    {"Bramkę - proceduralny rozmiar"_cp, 0xA900},
    {"Trójkąt luzem 0x30"_cp, 0x3000},
    {"Trójkąt NMT-100 0x31"_cp, 0x3100},
    {"Trójkąt szycia 0x37"_cp, 0x3780},
};

constexpr int32_t kOptionPostText = store::OptionCode(1, 0, 1);
constexpr int32_t kOptionSortCrossSections = store::OptionCode(1, 0, 2);
constexpr int32_t kOptionPoleArms = store::OptionCode(1, 0, 9);
constexpr int32_t kOptionSpacing = store::OptionCode(3, 0, 16);

uint32_t Id(const VsfRecord* r) { return store::IdOfRecord(r); }
// A link is a slot number times 128 with an end number in the low bits: slot 3 is 384, its second
// end 385. A value smaller than one slot names no record.
bool Linked(uint32_t link) { return link >= uint32_t(store::kSlotBytes); }

// Truncation as the store's integer points take it: toward zero, within 32 bits.
int32_t Trunc(double v) { return store::ToInt32(v); }

void SetXY(store::StorePoint& p, double x, double y) {
  p.x = Trunc(x);
  p.y = Trunc(y);
}

// The first record of a kind among the slots; 0 when none (or for a key whose low byte is 0).
uint32_t FirstOfKind(uint16_t key) {
  if ((key & 0xFF) == 0 || !store::CurrentStore) return 0;
  const int n = store::CurrentStore->SlotCount();
  for (int i = 1; i < n; ++i)
    if (VsfRecord* r = store::CurrentStore->SlotAt(i); r && r->kind == key) return uint32_t(i) * 128u;
  return 0;
}

// The selection's control point on the chosen side.
const store::StorePoint& SidePoint(const VsfRecord* sel, AddSide side) {
  return sel->points[side == AddSide::P1 ? 1 : 2];
}

}  // namespace

const NewObjectRow& NewObjectRowAt(int row) { return kRows[row < 0 || row >= kNewObjectRows ? 0 : row]; }

int32_t AddObjectTool::CrossSectionSpacing() {
  // Millimetres. An option of 2 gives 5 m; one outside 0..7 falls back to entry 0, which is 20 m.
  static constexpr int32_t kSpacing[8] = {20000, 2000, 5000, 10000, 20000, 25000, 50000, 100000};
  const int32_t v = store::OptionValue(kOptionSpacing, 0);
  return kSpacing[v >= 0 && v < 8 ? v : 0];
}

// Kilometres with one decimal, a plus, then the metres past the last full hundred. 1234567 mm is
// 12 hundreds and 34567 mm, written as 1.2 and 34.5; the integer divisions cut off what is below
// 0.1 m.
std::string AddObjectTool::PostText(int32_t chainage) {
  return std::string(kPostPrefix) + plat::FormatFloat("0.0", (chainage / 100000) * 0.1) + "+" +
         plat::FormatFloat("0.0", ((chainage % 100000) / 100) * 0.1);
}

void AddObjectTool::Repaint() {
  if (hooks.repaint) hooks.repaint();
}

// Tells whether the row can be added with the present selection. A negative row stands for the
// selected point object, whose layer is kept and low byte cleared. For a row of the table `kind`
// is set even when the answer is false, so the result must be tested before `kind` is used.
bool AddObjectTool::Allowed(int r, uint16_t& kind) {
  VsfRecord* sel = selected;
  if (r < 0) {
    if (!selectedPoint) return false;
    kind = uint16_t(selectedPoint->kind & 0xFF00);
    return true;
  }
  if (r >= kNewObjectRows) return false;
  kind = kRows[r].kind;
  switch (r) {
    // A cross section goes on layers 0x40 to 0x72, except the direction lines of 0x70, and on
    // layer 0x79.
    case 5:
      return sel && sel->kind >= 0x4000 && sel->Layer() != 0x70 &&
             (sel->kind <= 0x72FF || sel->Layer() == 0x79);
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 17:
    case 18:
      return store::IsPathSegment(sel);
    case 12:
      return store::IsCrossSection(sel);
    case 13:
      return store::HasCurveGeometry(sel);
    case 14:
    case 16:
      return store::IsTrack(sel);
    default:
      return true;
  }
}

// The bounds keep metres times 1000 within int32_t: 2147483 gives 2147483000, just under
// 2147483647.
const NumberField& AddObjectTool::ChainageField() {
  // Millimetres in 32 bits.
  static const NumberField field{"Odległość (Id) [m]"_cp, -2147483, 2147483};
  return field;
}

namespace {

// A new record names no slot without a record: links copied from the selection or a template of a
// damaged store are left out of it.
VsfRecord* WithoutLinksToNothing(VsfRecord* obj) {
  if (obj && store::CurrentStore) store::ClearLinksToNothing(*store::CurrentStore, obj);
  return obj;
}

// The slots a press writes, kept as they were (the store's slot log; handed on to a log around it),
// so that its result names every record it changed besides the new one.
class PressLog {
 public:
  explicit PressLog(store::BinManager& s) : store_(s) { outer_ = s.LogSlots(&log_); }
  ~PressLog() {
    // The outer log is put back first and then receives the kept slots, so it too holds their
    // state from before this press.
    store_.LogSlots(outer_);
    if (outer_)
      for (const store::SlotLog::Kept& k : log_.Entries()) outer_->KeepAs(k.slot, k.at, k.before);
  }
  PressLog(const PressLog&) = delete;
  PressLog& operator=(const PressLog&) = delete;
  // Kept slots whose bytes differ now, in slot order.
  std::vector<int> Changed() const {
    std::vector<int> out;
    // A slot that was written but ended with its old bytes is not reported.
    for (const store::SlotLog::Kept& k : log_.Entries())
      if (std::memcmp(k.at, &k.before, sizeof(VsfRecord)) != 0) out.push_back(k.slot);
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  store::BinManager& store_;
  store::SlotLog log_;
  store::SlotLog* outer_ = nullptr;
};

}  // namespace

// Copies one word of another record; what CopiedWord leaves out is gathered in left_, which Add
// turns into the end of its message.
uint32_t AddObjectTool::Taken(const VsfRecord* from, int at) {
  if (!store::CurrentStore) return 0;
  return store::CopiedWord(*store::CurrentStore, from, at, &left_);
}

VsfRecord* AddObjectTool::Add() {
  result.clear();
  left_.clear();
  if (!store::CurrentStore) return nullptr;
  store::BinManager& s = *store::CurrentStore;
  std::vector<int> changed;
  VsfRecord* obj = nullptr;
  {
    PressLog log(s);
    obj = AddRecord();
    changed = log.Changed();
  }
  if (!obj) return nullptr;
  // The new record's own slots, two for a switch, are not listed as changed. Slot 12 with changes
  // in 5 and 7 reads "nr 12; zmienione też: nr 5, nr 7".
  const int first = store::SlotOf(obj), size = std::max<int>(1, obj->count);
  std::string also;
  for (int n : changed)
    if (n < first || n >= first + size) also += (also.empty() ? "nr " : ", nr ") + std::to_string(n);
  result = std::string("Dodany obiekt: nr ") + std::to_string(first) +
           (also.empty() ? std::string() : std::string("; zmienione też: "_cp) + also) + store::LinksLeftText(left_);
  return obj;
}

VsfRecord* AddObjectTool::AddRecord() {
  uint16_t kind = 0;
  if (!Allowed(row, kind)) return nullptr;
  refusal.clear();
  // A chainage typed for a cross section must read before anything is made.
  chainage_.reset();
  if ((kind >> 8) == 0x72 && editId.find_first_not_of(" \t") != std::string::npos) {
    chainage_ = ReadNumberField(editId, ChainageField(), &refusal);
    if (!chainage_) return nullptr;
  }
  treatAsTrack_ = false;
  if (row == kRowPole) {
    if (hooks.openPoleChooser) hooks.openPoleChooser();
    if (hooks.chooseTractionLayer) hooks.chooseTractionLayer();
    return nullptr;
  }
  if (row == kRowCurveParams) {
    // The word at 72 is compared with 4 km in store units: 4000 * 8192 = 32768000. Without the
    // askOkCancel hook the parameters are added with no question.
    if (selected->I32At(72) >= 32768000 && hooks.askOkCancel &&
        !hooks.askOkCancel(kRadiusText, kRadiusCaption))
      return nullptr;
    // Makes the group switch below act as for a track, so that a selection of another group still
    // reaches CurveParams.
    treatAsTrack_ = true;
  }
  if (row == 19 || row == 20) selected = nullptr;

  if (kind >= 0x7000) newSwitch = false;
  // The returns above need no cleanup, as no slot is taken yet. From here on a path that gives up
  // must free the slot first, as CrossSectionOnChain and CurveParams do. A switch takes two slots
  // in a row.
  VsfRecord* obj = store::CurrentStore->Allocate(kind, newSwitch ? 2 : 1, false);
  if (!obj) return nullptr;

  // A template that does not match the new record is dropped from the selection too, so the
  // placing methods see tpl_ as null.
  if (selectedPoint && !store::LinksMatch(selectedPoint, obj)) selectedPoint = nullptr;
  tpl_ = selectedPoint;
  VsfRecord* sel = selected;
  bool relink = false;

  if (!sel) {
    if (!store::HasCurveGeometry(obj) && obj->Layer() != 0x70) {
      if (tpl_ && (tpl_->Layer() == 0xA6 || tpl_->Layer() == 0xA4)) {
        // The copy stops short of word108, which is 0 in a record without text of its own, so the
        // template's text is not shared. The end links are cleared because those neighbours belong
        // to the template. 40960 units move the copy 5 m on both axes.
        std::memcpy(obj, tpl_, 108);
        store::DropDamagedLinksOfCopy(*store::CurrentStore, tpl_, obj, &left_);
        obj->end1Link = 0;
        obj->end2Link = 0;
        obj->points[1].x += 40960;
        obj->points[1].y -= 40960;
        store::ReshapeObject(obj, 0);
        pendingAction = 6;
        selectedPoint = obj;
        if (hooks.showPointObject) hooks.showPointObject(obj);
        Repaint();
        return WithoutLinksToNothing(obj);
      }
    } else {
      // With nothing selected, a line starts at the view centre and runs 100 m along x (819200 /
      // 8192). The widths below are millimetres.
      obj->points[0] = store::MakePoint(viewCentreX, viewCentreY);
      obj->points[3] = store::MakePoint(viewCentreX + 819200, viewCentreY);
      if (kind < 0x7000) {
        const uint16_t w = store::IsTrack(obj) ? 1435 : 6500;
        obj->width1 = w;
        obj->width2 = w;
      }
      if ((obj->kind & 3) == 0) store::RecomputeSegment(obj);
    }
    Finish(obj, false);
    return WithoutLinksToNothing(obj);
  }

  // A copy of the selected line is the start of a new one of groups 4 to 7.
  if ((sel->kind & 0xC000) == 0x4000 && (kind & 0xC000) == 0x4000) {
    // The whole record is copied, then what belongs to the selection alone is cleared: its flags,
    // neighbours, text and slot count.
    std::memcpy(obj, sel, 128);
    obj->flags = 0;
    obj->end1Link = 0;
    obj->end2Link = 0;
    obj->word108 = 0;
    obj->word96 = 0;
    obj->word100 = 0;
    obj->count = 1;
    uint16_t newKind = kind;
    // Within one group the selection's layer is kept: layer 0x41 with row kind 0x4000 gives
    // 0x4100.
    if (store::IsPathSegment(sel) && sel->Group() == (kind >> 12))
      newKind = uint16_t(sel->Layer() << 8 | (kind & 0xFF));
    obj->kind = newKind;
    if (newSwitch) {
      obj->count = 2;
      VsfRecord* second = obj->Next();
      std::memcpy(second, sel, 128);
      second->count = 0;
      second->end1Link = 0;
      second->end2Link = 0;
      second->word96 = 0;
      second->word100 = 0;
      second->kind = newKind;
    }
    // Every word of the copy came from the selection: a damaged one stays there.
    store::DropDamagedLinksOfCopy(*store::CurrentStore, sel, obj, &left_);
    // The selection's end-to-end vector, which Lines reuses to give the new line the same length
    // and direction. It is taken here because TurnoutRule may move the ends.
    dx_ = Wrapped(obj->points[3].x, -int64_t(obj->points[0].x));
    dy_ = Wrapped(obj->points[3].y, -int64_t(obj->points[0].y));
  } else {
    dx_ = dy_ = 0;
  }

  const int group = treatAsTrack_ ? 4 : sel->Group();
  // Set when the new record must still be placed according to its own group; where it stays false,
  // only Finish remains.
  bool next = false;
  switch (group) {
    case 4:
    case 5:
      TurnoutRule(obj);
      next = true;
      break;
    case 6:
      next = true;
      break;
    case 7: {
      if (!GroupSeven(obj, relink)) {
        Repaint();
        return nullptr;
      }
      if (sel->Layer() == 0x79) {
        TurnoutRule(obj);
        next = true;
      }
      break;
    }
    default:
      break;
  }

  if (next) {
    switch (obj->Group()) {
      case 8:
        Poles(obj);
        return WithoutLinksToNothing(obj);
      case 9:
        Signal(obj);
        return WithoutLinksToNothing(obj);
      case 10:
        PointObject(obj, false);
        return WithoutLinksToNothing(obj);
      case 11:
        PointObject(obj, true);
        return WithoutLinksToNothing(obj);
      default:
        break;
    }
    if (obj->Layer() == 0x74) {
      if (!CurveParams(obj)) {
        Repaint();
        return nullptr;
      }
    } else {
      Lines(obj);
    }
  }
  Finish(obj, relink);
  return WithoutLinksToNothing(obj);
}

// Gives the slots of a new switch their kinds and sizes; other records pass untouched. A track of
// kind 0x4000 becomes 0x4011 in the first slot and 0x401A in the second, which holds the branch.
void AddObjectTool::TurnoutRule(VsfRecord* obj) {
  if (!newSwitch || obj->count != 2) return;
  VsfRecord* sel = selected;
  VsfRecord* second = obj->Next();
  const uint16_t kind = uint16_t((obj->kind & 0x3F00) | 0x4011);
  obj->kind = kind;
  obj->width2 = obj->width1.Get();
  second->offset = 0;
  second->baseLink = 0;
  second->width1 = obj->width1.Get();
  second->width2 = obj->width2.Get();
  second->fixedAngle = 0.0f;
  if (store::IsTrack(obj)) {
    // Each length is paired with the same distance in negated millimetres: 222314 / 8192 is 27.138
    // m and goes with -27138, 272220 is 33.230 m and goes with -33230. Change them together.
    if (obj->length <= 28000) {
      obj->length = 222314;
      second->word108 = uint32_t(-27138);
    } else {
      obj->length = 272220;
      second->word108 = uint32_t(-33230);
    }
    second->kind = uint16_t((kind & 0x3F00) | 0x401A);
    second->points[3].z = obj->points[3].z.Get();
  } else if (store::IsRoad(obj)) {
    const double a = store::LineNormalAngle(sel, side == AddSide::P1 ? 0 : 1);
    const double s = std::sin(a), c = std::cos(a);
    const store::StorePoint p0 = obj->points[0];
    SetXY(obj->points[3], p0.x + 163840.0 * s, p0.y + 163840.0 * c);
    store::RecomputeSegment(obj);
    SetXY(second->points[0], p0.x + 81920.0 * (s + c), p0.y + 81920.0 * (c + s));
    SetXY(second->points[3], p0.x + 81920.0 * (s - c), p0.y + 81920.0 * (c - s));
    second->end1Link = 0;
    second->end2Link = 0;
    store::RecomputeSegment(second);
  }
}

// Prepares the new record for a selection of group 7. A level line (0x71) is itself the chain for
// a cross section, while a cross section (0x72) passes on the line its name link leads to. False
// means that the new slot has already been given back.
bool AddObjectTool::GroupSeven(VsfRecord* obj, bool& relink) {
  VsfRecord* sel = selected;
  switch (sel->Layer()) {
    case 0x70:
      store::SetParallelToBase(obj, nullptr, 0, 0);
      obj->nameLink = 0;
      obj->end1Link = 0;
      obj->end2Link = 0;
      obj->value = 0;
      if (obj->kind == 0x7000) {
        obj->kind |= 0x40;
        obj->baseLink = Id(sel);
        // A slope of 1 in 9, about 0.1107 rad.
        obj->SetF32At(80, float(std::atan2(1.0, 9.0)));
        store::RecomputeSegment(obj);
      }
      return true;
    case 0x71:
      obj->baseLink = 0;
      obj->SetU16At(72, 0);
      return CrossSectionOnChain(obj, sel, relink);
    case 0x72:
      return CrossSectionOnChain(obj, store::NameRecordOf(sel), relink);
    default:
      return true;
  }
}

// Places a cross section (0x72), a stitch (0x73) or a stitching triangle (0x37); other kinds pass
// through unchanged. `chain` is the line along which chainage is measured, and `relink` makes
// Finish call the relinking hook.
bool AddObjectTool::CrossSectionOnChain(VsfRecord* obj, VsfRecord* chain, bool& relink) {
  VsfRecord* sel = selected;
  const bool chainIsGradeline = store::IsLevelLine(chain);
  const uint8_t layer = obj->Layer();
  if (layer == 0x72) {
    obj->flags |= 0x40;
    if (chainIsGradeline) obj->nameLink = Id(chain);
    int32_t chainage;
    if (store::IsLevelLine(sel) && !chainage_) {
      chainage = sel->value;
      // Store units to millimetres: a length of 819200 gives 100000. The product is made in 64
      // bits, since 32 would overflow from about 262 m.
      if (side != AddSide::P1) chainage += int32_t(int64_t(sel->length.Get()) * 1000 / 8192);
    } else {
      chainage = store::RoundToInt(chainage_.value_or(0) * 1000.0);
    }
    obj->value = chainage;
    obj->word84 &= ~1u;
    const int32_t s = CrossSectionSpacing();
    if (chainage > 0) {
      // Full hundreds of metres get 2 and 3 in the low bits by turns: 200000 gives 2, 300000 gives
      // 3. As 100000 is divisible by 8, the mask lets a chainage up to 7 mm above still count.
      if ((chainage & ~7) % 100000 == 0)
        obj->kind = uint16_t((obj->kind & ~3) | (2 + (chainage / 100000) % 2));
      if (chainage % s != 0) {
        obj->kind |= 0x20;
        if (store::OptionValue(kOptionPostText, 0)) store::SetObjectText(obj, PostText(chainage));
      }
    }
    if ((obj->kind & 3) == 0) obj->SetU16At(72, uint16_t(obj->U16At(72) & 0xF000));

    VsfRecord* seg = nullptr;
    double a = 0;
    store::StorePoint at = obj->points[2];
    if (chainage > 0 && chainIsGradeline) seg = store::PointAtChainage(chain, chainage, at, a);
    // With a chainage of 0 or less, or no point found for it, the section stands at the end of the
    // chain line on the chosen side.
    if (!seg && chainIsGradeline) {
      seg = chain;
      at = chain->points[side == AddSide::P1 ? 0 : 3];
      a = store::LineNormalAngle(obj, 127) - std::numbers::pi / 2;
    }
    // Still null here only when `chain` is no level line, since a level line would have become
    // `seg` itself.
    if (!seg) {
      // Nowhere to stand: the slot is given back and the selection stays as it was.
      store::ClearSlot(obj);
      return false;
    }
    obj->points[2] = at;
    obj->nameLink = Id(seg);
    const double sa = std::sin(a), ca = std::cos(a);
    // The points first take the whole centre point for its height, because SetXY leaves z alone.
    // Then points 0 and 3 go 20 m to either side, and point 1 half way towards point 0.
    obj->points[0] = at;
    obj->points[1] = at;
    obj->points[3] = at;
    SetXY(obj->points[0], at.x + 163840.0 * -sa, at.y + 163840.0 * ca);
    SetXY(obj->points[3], at.x + 163840.0 * sa, at.y + 163840.0 * -ca);
    SetXY(obj->points[1], at.x + 81920.0 * -sa, at.y + 81920.0 * ca);
    // Fills the chainage field for the next press. On a straight the walk stops at the first step
    // that leaves it or at the next full 100 m: from 120000 with a 20 m spacing it can run to
    // 200000, written as 200.
    if (chainage > 0 && chainage % s == 0) {
      if (store::IsCurveKind(seg)) {
        editId = plat::FloatToStr(chainage_.value_or(0) + s / 1000.0);
      } else {
        int64_t c = chainage;
        // A damaged chain could hold straights without end: the walk stops at the 32-bit range.
        while (c + s <= INT32_MAX) {
          c += s;
          store::StorePoint p;
          double d = 0;
          VsfRecord* there = store::PointAtChainage(seg, int32_t(c), p, d);
          if (!there || !store::IsStraightSegment(there) || c % 100000 == 0) break;
        }
        editId = plat::FloatToStr(double(c) * 0.001);
      }
    }
    store::PlaceCrossSection(obj);
    if (store::OptionValue(kOptionSortCrossSections, 0)) relink = true;
  } else if (layer == 0x73) {
    obj->nameLink = Id(sel);
    obj->baseLink = 0;
    obj->word80 = 0;
    store::FitLevelLineStitch(obj);
  } else if (obj->kind >> 8 == 0x37 && store::IsCrossSection(sel)) {
    // Builds a nearly equilateral triangle outward from the chosen end i; 0.866 is half the root
    // of 3. With the other end at (0, 0) and the chosen one at (100, 0), p1 is (100, 0), p2 (200,
    // 0) and p3 (150, 87).
    const int i = side == AddSide::P1 ? 0 : 3, j = 3 - i;
    obj->points[1] = sel->points[i];
    obj->points[2] = sel->points[i];
    obj->points[2].x = Wrapped(obj->points[2].x, int64_t(sel->points[i].x) - sel->points[j].x);
    obj->points[2].y = Wrapped(obj->points[2].y, int64_t(sel->points[i].y) - sel->points[j].y);
    store::StorePoint& p1 = obj->points[1];
    store::StorePoint& p2 = obj->points[2];
    store::StorePoint& p3 = obj->points[3];
    p3.x = store::RoundToInt((double(p1.x) + p2.x) / 2);
    p3.y = store::RoundToInt((double(p1.y) + p2.y) / 2);
    p3.z = store::RoundToInt((double(p1.z) + p2.z) / 2);
    p3.x = Wrapped(p3.x, -int64_t(store::RoundToInt((double(p2.y) - p1.y) * 0.866)));
    p3.y = Wrapped(p3.y, store::RoundToInt((double(p2.x) - p1.x) * 0.866));
    obj->baseLink = Id(sel) | uint32_t(i);
    store::UpdateTriangleCentre(obj);
  }
  return true;
}

// Continues a row of poles from the template, or stands a first pole by the selected line when
// there is none. Links between poles are written on both sides, and their low bit names the end
// met: 0 the first, 1 the second.
void AddObjectTool::Poles(VsfRecord* obj) {
  VsfRecord* sel = selected;
  VsfRecord* t = tpl_;
  bool positioned = false;
  if (t) {
    auto follow = [&](VsfRecord* n) {
      // Mirrors the neighbour through the template, so the row keeps its step: n at 100 and t at
      // 500 give 900. The unsigned sums wrap for far points instead of overflowing.
      obj->points[1].x = int32_t(2u * uint32_t(t->points[1].x.Get()) - uint32_t(n->points[1].x.Get()));
      obj->points[1].y = int32_t(2u * uint32_t(t->points[1].y.Get()) - uint32_t(n->points[1].y.Get()));
      obj->kind |= 0x80;
      obj->word84 = Taken(n, 84);
      obj->word88 = Taken(n, 88);
      positioned = true;
    };
    if (VsfRecord* n = store::NeighbourAtStart(t)) {
      if (store::LinksMatch(n, t)) follow(n);
    } else if (VsfRecord* e = store::NeighbourAtEnd(t); e && store::LinksMatch(e, t)) {
      follow(e);
      // The template has a neighbour at its end and none at its start, so the new pole goes in
      // front of it.
      obj->end2Link = Id(t);
      t->end1Link = Id(obj) | 1;
    }
    obj->kind |= uint16_t(0x80 | (t->kind & 0xC0));
    obj->value = t->value.Get();
    obj->nameLink = Taken(t, 4);
    obj->word80 = Taken(t, 80);
    // The template's second end is free, so the new pole follows it there.
    if (!Linked(t->end2Link)) {
      obj->end1Link = Id(t) + 1;
      t->end2Link = Id(obj);
    }
  } else {
    obj->nameLink = Id(sel);
  }
  if (!positioned) {
    obj->points[1] = SidePoint(sel, side);
    obj->points[1].x += 24000;
  }
  store::ReshapeObject(obj, 0);
  if (store::OptionValue(kOptionPoleArms, 0) && obj->end1Link != 0) store::OrientPoleType(obj);
  // The template's links may have changed above, so it is shaped again as well.
  if (t) store::ReshapeObject(t, 0);
  // The new pole becomes the template of the next press, which lets repeated presses extend the
  // row.
  selectedPoint = obj;
  if (hooks.showPointObject) hooks.showPointObject(obj);
  Repaint();
}

void AddObjectTool::Signal(VsfRecord* obj) {
  VsfRecord* sel = selected;
  VsfRecord* t = tpl_;
  obj->points[1] = SidePoint(sel, side);
  obj->nameLink = Id(sel);
  obj->SetU16At(80, 2250);
  obj->flags &= uint8_t(~0x40);
  obj->kind |= 0xC0;
  if (store::IsRoad(sel)) {
    obj->kind = uint16_t(0x9500 | (obj->kind & 0xFF));
    // Half the road's width plus 1 m, in millimetres: a width of 6500 gives 4250.
    obj->SetU16At(80, uint16_t((sel->width1 >> 1) + 1000));
  }
  // A record that holds no text of its own shows "none"; that is no name to build on.
  const std::string current = obj->word108 == 0 ? std::string() : store::GetObjectText(obj);
  // The fallback name, "s57" for a record without text in slot 57. It stays unless the template's
  // text holds a '#' and leads to another one below.
  std::string text = "s";
  text += current.empty() ? std::to_string(store::SlotOf(obj)) : current;
  if (store::IsSignalOfType(t, -1)) {
    obj->kind = uint16_t((obj->kind & ~7) | (t->kind & 7));
    obj->SetU16At(80, t->U16At(80));
    obj->word84 = Taken(t, 84);
    obj->word88 = Taken(t, 88);
    obj->word100 = Taken(t, 100);
    obj->SetU32At(104, Taken(t, 104));
    const std::string tt = store::GetObjectText(t);
    if (!tt.empty() && tt[0] == '#') {
      text = tt;
    } else if (tt.find('#') != std::string::npos) {
      // A naming area (layer 0xA7) around the new signal gives the station part of its name.
      const int n = store::CurrentStore->SlotCount();
      for (int i = 1; i < n; ++i) {
        VsfRecord* r = store::CurrentStore->SlotAt(i);
        if (!r || r->Layer() != 0xA7) continue;
        // The float at 100 is half the side of the area's square, in metres. The test below is a
        // negated "inside", so a NaN size skips the area. The lowest slot that fits and has '=' in
        // its name wins.
        const double half = 8192.0 * r->F32At(100);
        if (!(std::fabs(double(obj->points[1].x) - r->points[1].x) <= half &&
              std::fabs(double(obj->points[1].y) - r->points[1].y) <= half))
          continue;
        const std::string name = store::GetObjectName(r);
        const size_t eq = name.find('=');
        if (eq == std::string::npos) continue;
        text = name.substr(eq + 1) + "#";
        break;
      }
    }
  }
  if (hooks.clearSignalList) hooks.clearSignalList();
  store::SetObjectText(obj, text);
  store::ReshapeObject(obj, 0);
  selected = obj;
  if (hooks.showSelection) hooks.showSelection(obj);
  // The properties open while the signal is the selection and no point object is selected; it
  // becomes the selected point afterwards.
  selectedPoint = nullptr;
  if (hooks.openProperties) hooks.openProperties();
  selectedPoint = obj;
  if (hooks.showPointObject) hooks.showPointObject(obj);
  Repaint();
}

// Places an object or vehicle at the selection's control point, with sizes and links from the
// template if there is one. Vehicles skip the 0xC0 bits and the fouling point rule.
void AddObjectTool::PointObject(VsfRecord* obj, bool vehicle) {
  VsfRecord* sel = selected;
  VsfRecord* t = tpl_;
  bool atTurnout = false;
  obj->points[1] = SidePoint(sel, side);
  obj->nameLink = Id(sel);
  obj->SetU16At(80, t ? t->U16At(80) : 0);
  if (!vehicle) obj->kind |= 0xC0;
  if (t) {
    obj->SetU16At(82, t->U16At(82));
    obj->word84 = Taken(t, 84);
    obj->word88 = Taken(t, 88);
    obj->word100 = Taken(t, 100);
    obj->SetU32At(104, Taken(t, 104));
  }
  if (!vehicle && obj->Layer() == 0xA5) {
    // A fouling point: the spacing of the tracks in metres decides where it stands.
    float spacing = obj->F32At(104);
    // The negated test catches NaN as well as 0 and other values under 3.5.
    if (!(spacing >= 3.5f)) {
      spacing = 3.75f;
      obj->SetF32At(104, spacing);
    }
    obj->SetU16At(80, 0);
    if (store::IsTrackSwitch(sel)) {
      if (VsfRecord* b = store::BranchSlot(sel)) {
        // A spacing of 3.75 gives k = 0.83375. The vectors from the turnout's start to the ends of
        // its two routes are added and scaled by k, which puts the point between the routes.
        const double k = 0.175 * spacing + 0.1775;
        const store::StorePoint& s0 = sel->points[0];
        SetXY(obj->points[1],
              s0.x + k * ((double(sel->points[3].x) - s0.x) + (double(b->points[3].x) - s0.x)),
              s0.y + k * ((double(sel->points[3].y) - s0.y) + (double(b->points[3].y) - s0.y)));
        obj->nameLink = Taken(sel, 16);
        obj->baseLink = Taken(sel, store::kSlotBytes + 16);
        atTurnout = true;
        store::ReshapeObject(obj, 0);
        obj->kind |= 0xC0;
      }
    }
  }
  std::string text = "o";
  text += std::to_string(store::SlotOf(obj));
  store::SetObjectText(obj, text);
  store::ReshapeObject(obj, 0);
  // The mark of a fouling point placed from a turnout's two routes; the re-shaping derives the
  // point's other words from its track, so the mark is set after it.
  if (atTurnout) obj->SetU32At(28, 1);
  selectedPoint = obj;
  if (hooks.showPointObject) hooks.showPointObject(obj);
  Repaint();
}

// Ties a parameter record and the selected line to each other and fills in defaults. The line's
// baseLink is overwritten with the new id, whatever it held.
bool AddObjectTool::CurveParams(VsfRecord* obj) {
  VsfRecord* sel = selected;
  if (!store::HasCurveGeometry(sel)) {
    store::DeleteRecord(obj);
    return false;
  }
  obj->kind |= 3;
  sel->baseLink = Id(obj);
  obj->nameLink = Id(sel);
  int v = store::IsLevelLine(sel) ? 80 : store::ReadCompactLimit(sel);
  if (v <= 0) v = 120;
  obj->word116 = store::IsTrack(sel) ? 1500u : 1000u;
  unsigned char* b = obj->Bytes();
  b[104] = b[105] = store::EncodeCompactValue(v);
  b[106] = b[107] = 40;
  // This pair is held at 70 once v exceeds 80: a limit of 100 gives 100 above and 70 here, a limit
  // of 60 gives 60 in both.
  b[108] = b[109] = store::EncodeCompactValue(v > 80 ? 70 : v);
  b[110] = b[111] = 60;
  store::FitCurveParameters(obj);
  return true;
}

// Joins a new line to the selection at the end chosen by `side`, or leaves it beside the selection
// when that end is taken. Direction lines and cross sections have rules of their own and return
// early.
void AddObjectTool::Lines(VsfRecord* obj) {
  VsfRecord* sel = selected;
  const bool curve = store::HasCurveGeometry(obj);
  if (curve && store::IsPathSegment(obj)) {
    // The width at the end being joined is used for the whole new segment.
    if (side == AddSide::P1) obj->width2 = obj->width1.Get();
    if (side == AddSide::P2) obj->width1 = obj->width2.Get();
  }
  if (curve && !(newSwitch && store::IsRoad(obj))) {
    if (Linked(obj->baseLink) && side == AddSide::P4) {
      // Moves the copy 4.5 m (36864 / 8192) further from its base line, on the side where it
      // already lies.
      obj->offset += obj->offset >= 0 ? 36864 : -36864;
    } else {
      for (int i : {0, 3}) {
        // Keeps the copy 5 m off its original on both axes; joining the selection below overwrites
        // these points.
        obj->points[i].x += 40960;
        obj->points[i].y += 40960;
      }
    }
  }
  if (obj->kind == 0x7000) {
    store::DetachLineEnds(obj);
    if (store::IsStraightSegment(sel) && (!Linked(sel->baseLink) || (sel->baseLink & ~127u) == Id(sel))) {
      store::FitDirectionLineToTrack(obj, sel);
      directionLine = obj;
      directionLineEnd = Id(obj);
      obj->nameLink = uint32_t(orthoCode);
    }
    return;
  }
  if (obj->kind == 0x7200) {
    obj->flags |= 0x40;
    store::AttachToBaseLine(obj, sel);
    return;
  }
  if (!curve) return;
  const bool newTurnout = obj->count == 2;
  const uint32_t id = Id(obj);
  // Starts at the joined end and repeats the selection's vector. For a selection from (0, 0) to
  // (1000, 0), side P2 gives (1000, 0) to (2000, 0), and P1 with sign -1 gives (0, 0) to (-1000,
  // 0).
  auto place = [&](const store::StorePoint& start, int sign) {
    obj->points[0] = start;
    obj->points[3] = start;
    obj->points[3].x = Wrapped(obj->points[3].x, int64_t(sign) * dx_);
    obj->points[3].y = Wrapped(obj->points[3].y, int64_t(sign) * dy_);
  };
  switch (side) {
    case AddSide::P1: {
      // Read before ConnectLineEnd puts the new id there: a turnout inserted between two joined
      // lines needs the old neighbour for its own far end.
      const uint32_t c = sel->end1Link;
      if (obj->Layer() == 0x71 || store::IsForestWall(obj)) {
        if (store::IsForestWall(sel) && (sel->kind & 0x40)) obj->kind |= 0x40;
        if (store::LinksMatch(sel, obj) && !Linked(c)) {
          // Level lines and forest walls keep the selection's direction, so the new one ends where
          // the selection starts. Other lines start at that point and run away from it.
          obj->points[3] = sel->points[0];
          obj->points[0] = sel->points[0];
          obj->points[0].x = Wrapped(obj->points[0].x, -int64_t(dx_));
          obj->points[0].y = Wrapped(obj->points[0].y, -int64_t(dy_));
          store::ConnectLineEnd(sel, 0, id | 1);
        }
      } else {
        // The new line runs away from the selection, so the next press goes on from its second
        // end.
        side = AddSide::P2;
        if (store::LinksMatch(sel, obj) && (!Linked(c) || newTurnout)) {
          place(sel->points[0], -1);
          store::ConnectLineEnd(sel, 0, id);
          if (Linked(c)) {
            store::ConnectLineEnd(obj, 1, c);
            side = AddSide::P4;
          }
        }
      }
      break;
    }
    case AddSide::P2: {
      const uint32_t c = sel->end2Link;
      if (store::IsForestWall(obj) && store::IsForestWall(sel) && (sel->kind & 0x40)) obj->kind |= 0x40;
      if (store::LinksMatch(sel, obj) && (!Linked(c) || newTurnout)) {
        place(sel->points[3], 1);
        store::ConnectLineEnd(sel, 1, id);
        if (Linked(c)) {
          store::ConnectLineEnd(obj, 1, c);
          // The old neighbour now holds the turnout's far end, so the next line is added at the
          // branch.
          side = AddSide::P4;
        }
        if (store::IsTrackSwitch(sel) && (sel->kind & 3) != 1 && Linked(sel->baseLink)) {
          store::StoreOffsetAndAngle(sel);
          store::SetParallelToBase(obj, sel, 0, 1);
        }
      }
      break;
    }
    case AddSide::P4: {
      VsfRecord* b = store::IsTrackSwitch(sel) ? store::BranchSlot(sel) : nullptr;
      if (b && (!Linked(b->end2Link) || newTurnout)) {
        obj->points[0] = b->points[3];
        obj->points[3] = b->points[3];
        // The branch's old neighbour must be moved to the new turnout before the next connection
        // replaces the branch's end link.
        if (newTurnout)
          if (VsfRecord* n = store::NeighbourAtEnd(b)) store::ConnectEnd(obj, 1, n, b->end2Link & 1);
        store::ConnectEnd(sel, 3, obj, 0);
        if (Linked(sel->baseLink)) store::StoreOffsetAndAngle(sel);
        // Continues the branch's final direction for three times the distance from its last
        // control point to its end: control at 900 and end at 1000 give a line from 1000 to 1300.
        obj->points[3].x = Wrapped(obj->points[3].x, 3 * (int64_t(b->points[3].x) - b->points[2].x));
        obj->points[3].y = Wrapped(obj->points[3].y, 3 * (int64_t(b->points[3].y) - b->points[2].y));
        if (Linked(sel->baseLink)) store::SetParallelToBase(obj, sel, 0, 3);
        side = AddSide::P2;
      }
      break;
    }
  }
  store::RecomputeSegment(obj);
  if (obj->Layer() == 0x71 && !store::IsCrossSection(sel)) {
    obj->nameLink = 0;
    obj->kind &= uint16_t(~0x80);
    if (store::IsStraightOrTurnout(sel) && Linked(sel->baseLink))
      store::SetParallelToBase(obj, sel, sel->offset + 16384, sel->baseLink);
  }
}

// Completes records that need no placing method of their own: fills missing texture links and
// level line defaults, then selects the record and calls the hooks.
void AddObjectTool::Finish(VsfRecord* obj, bool relink) {
  VsfRecord* sel = selected;
  if (store::IsPathSegment(obj) && (obj->word84 == 0 || obj->word88 == 0)) {
    const uint16_t layer = obj->Layer(), group = uint16_t(layer >> 4);
    // The exact layer is tried before the group: layer 0x41 looks for 0x2041, then for 0x2004. The
    // link stays 0 when neither exists.
    if (obj->word84 == 0) obj->word84 = FirstOfKind(uint16_t(0x2000 + layer));
    if (obj->word88 == 0) obj->word88 = FirstOfKind(uint16_t(0x2100 + layer));
    if (obj->word84 == 0) obj->word84 = FirstOfKind(uint16_t(0x2000 + group));
    if (obj->word88 == 0) obj->word88 = FirstOfKind(uint16_t(0x2100 + group));
    if (obj->limit == 0) store::WriteCompactLimit(obj, -1);
  }
  if (obj->Layer() == 0x71 && !store::IsLevelLine(sel)) {
    obj->SetU16At(80, 780);
    unsigned char* b = obj->Bytes();
    // If the two values add up to less than 40, both are replaced by 26.
    if (store::DecodeCompactValue(b[82]) + store::DecodeCompactValue(b[83]) < 40)
      b[82] = b[83] = store::EncodeCompactValue(26);
    if (store::IsPathSegment(sel) && sel->nameLink == 0) sel->nameLink = Id(obj);
  }
  // Set before the hooks are called, so that they find the new record selected.
  selected = obj;
  if (hooks.showSelection) hooks.showSelection(obj);
  if (obj->count == 2 && store::IsPathSegment(obj) && hooks.switchFix) hooks.switchFix();
  if (relink && hooks.relinkCrossSections) hooks.relinkCrossSections();
  Repaint();
  newSwitch = false;
}

}  // namespace editor
