// The template sets and their variants as the templates page of the cross-section window lists,
// shows, saves and adds them.
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "common/Funkcje.h"
#include "editor/Crosstemplates.h"
#include "editor/Numberfield.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Texts.h"

namespace editor {

using store::VsfRecord;

namespace {

// The low seven bits of a link hold a code beside the ID. The variants made below store the set's
// ID + 6, so this mask must be applied before a link is compared with an ID.
constexpr uint32_t kIdBits = ~uint32_t(0x7F);
// Bits 8 to 13 of the set's word at byte 8; the low byte of that word holds something else and
// must survive a save.
constexpr uint32_t kOptionBits = 0x3F00;
constexpr std::string_view kRowTitles[6] = {
    "", "Poziom [m]", "Pochylenie", "Teren [0/1]", "Rów [0/1]"_cp, "Blokada [0/1]"};

template <typename F>
void EachRecord(F f) {
  // Without a current store nothing is visited, so the lists built on this come back empty.
  if (store::CurrentStore) store::CurrentStore->EachCountedSlot(f);
}

bool IsVariant(const VsfRecord* r) {
  return r && (r->kind == kKindVariantLeft || r->kind == kKindVariantRight || r->kind == kKindVariantBoth);
}
bool IsVariantOf(const VsfRecord* r, const VsfRecord* set) {
  return IsVariant(r) && (r->nameLink & kIdBits) == store::IdOfRecord(set);
}

// A template value in hundredths as the u16 of a variant holds it; kept inside the word.
uint16_t Hundredths(double v) { return uint16_t(std::clamp(store::RoundToInt(v * 100), 0, 0xFFFF)); }

// The set the chain from `set` continues with past its variants; none.
VsfRecord* ContinuationOf(VsfRecord* set) {
  // The records met are remembered because a damaged chain may lead back into itself; a repeat
  // ends the walk with no continuation.
  std::unordered_set<const VsfRecord*> met{set};
  for (VsfRecord* r = store::NeighbourAtEnd(set); r && met.insert(r).second; r = store::NeighbourAtEnd(r)) {
    if (r->kind == kKindTemplateSet) return r;
    if (!IsVariant(r)) return nullptr;
  }
  return nullptr;
}

// The last variant of the set's chain (the set itself without variants).
VsfRecord* LastOfChain(VsfRecord* set) {
  // Unlike ContinuationOf, this walk also stops at a variant that belongs to another set, so a
  // link written to the result stays within this set's chain.
  std::unordered_set<const VsfRecord*> met{set};
  VsfRecord* last = set;
  for (VsfRecord* r = store::NeighbourAtEnd(set); IsVariantOf(r, set) && met.insert(r).second;
       r = store::NeighbourAtEnd(r))
    last = r;
  return last;
}

// The value is the height limit in millimetres: 2500 is shown as 2.5 metres after the side mark.
std::string VariantLabel(const VsfRecord* v) {
  std::string_view side = v->kind == kKindVariantLeft    ? "(L) < "
                          : v->kind == kKindVariantRight ? "(P) < "
                                                         : "(L+P) < ";
  return std::string(side) + plat::FloatToStr(v->value * 0.001) + "m";
}

VsfRecord* NewSetRecord(const std::string& name) {
  VsfRecord* set = store::CreateRecord(kKindTemplateSet, 1, true);
  store::SetObjectText(set, name);
  // The 6 lies in the low byte, so a new set starts with its option bits clear.
  set->SetU32At(8, 6);
  set->end2Link = 0;
  return set;
}

}  // namespace

std::vector<RecordLine> TemplateSets() {
  std::vector<RecordLine> lines;
  EachRecord([&](VsfRecord* r) {
    if (r->kind == kKindTemplateSet) lines.push_back({store::GetObjectText(r), r});
  });
  return lines;
}

std::vector<RecordLine> SectionDefinitions() {
  std::vector<RecordLine> lines;
  EachRecord([&](VsfRecord* r) {
    if (r->kind == kKindTemplateSet || r->kind == kKindFillDefinition)
      lines.push_back({store::GetObjectText(r), r});
  });
  return lines;
}

// Besides filling the view this writes to the store: the end2Link chain of the set is rebuilt from
// the records whose nameLink points at it. That is how a variant made by AddVariant, which links
// nothing itself, gets into the chain. A null or foreign record gives a default view.
SetView ChooseSet(VsfRecord* set) {
  SetView view;
  if (!set || set->kind != kKindTemplateSet) return view;
  view.name = store::GetObjectText(set);
  view.next.push_back({"none", nullptr});
  EachRecord([&](VsfRecord* r) {
    if (r->kind == kKindTemplateSet && r != set) view.next.push_back({store::GetObjectText(r), r});
  });
  view.options = set->U32At(8) & kOptionBits;
  for (int i = 0; i < 2; ++i) {
    VsfRecord* g = store::RecordById(set->U32At(i ? 28 : 24));
    if (store::IsLevelLine(g)) (i ? view.other2 : view.other1).push_back({store::GetObjectText(g), g});
  }
  // The variants are chained again in slot order; the last one keeps the set continued with.
  VsfRecord* continuation = ContinuationOf(set);
  // The continuation had to be read before this point, since the loop overwrites the very links
  // that lead to it.
  VsfRecord* prev = set;
  EachRecord([&](VsfRecord* r) {
    if (r == set || r->Layer() < 0x2C || r->Layer() > 0x2F ||
        (r->nameLink & kIdBits) != store::IdOfRecord(set))
      return;
    prev->end2Link = store::IdOfRecord(r);
    // A record can be chained here without being listed, because the layer range tested above is
    // wider than the test for a variant.
    if (IsVariant(r)) view.variants.push_back({VariantLabel(r), r});
    prev = r;
  });
  // Without chained records the set's own link is left alone, as it may already lead straight to
  // the continuation.
  if (prev != set) prev->end2Link = continuation ? store::IdOfRecord(continuation) : 0;
  // Entry 0 is "none", so the search starts at 1, and the index keeps its default when there is no
  // continuation.
  for (size_t i = 1; i < view.next.size(); ++i)
    if (view.next[i].record == continuation) view.nextIndex = int(i);
  // Default variants are offered only for a set with neither chained records nor a continuation,
  // because AddDefaultVariants overwrites the set's end2Link.
  view.defaultDefinitionEnabled = prev == set && set->end2Link == 0;
  view.newVariantEnabled = view.variants.empty();
  return view;
}

// The row and column headings are filled in even without a variant, so an empty grid still has its
// titles.
VariantView ShowVariant(const VsfRecord* v) {
  VariantView view;
  for (int row = 0; row < 6; ++row) view.cells[size_t(row)][0] = std::string(kRowTitles[row]);
  for (int col = 1; col <= 6; ++col) view.cells[0][size_t(col)] = std::to_string(col);
  if (!IsVariant(v)) return view;
  for (int col = 1; col <= 6; ++col) {
    // Each column takes eight bytes from byte 32: column 1 starts at 32, column 6 at 72. The two
    // lengths are at +0 and +2, the flags at +6.
    const int at = 32 + 8 * (col - 1);
    const uint16_t flags = v->U16At(at + 6);
    view.cells[1][size_t(col)] = plat::FloatToStr(v->U16At(at) * 0.01);
    view.cells[2][size_t(col)] = plat::FloatToStr(v->U16At(at + 2) * 0.01);
    view.cells[3][size_t(col)] = (flags & 0x200) ? "1" : "0";
    view.cells[4][size_t(col)] = (flags & 0x400) ? "1" : "0";
    view.cells[5][size_t(col)] = (flags & 0x800) ? "1" : "0";
  }
  view.limit = plat::FloatToStr(v->value * 0.001);
  // Layers 0x2D, 0x2E and 0x2F have low bits 1, 2 and 3, giving sides 0, 1 and 2; SaveSet does the
  // reverse.
  view.side = (v->Layer() & 3) - 1;
  return view;
}

// All the variant's fields are checked before the first write, so a refused cell leaves both set
// and variant as they were. An empty result means refusal or a record that is not a set; otherwise
// the stored name is returned.
std::string SaveSet(VsfRecord* set, const SetEdit& edit, std::string* refusal) {
  if (!set || set->kind != kKindTemplateSet) return {};
  // A variant's cells are read before anything is stored: lengths in hundredths of a 16-bit word,
  // the marks whole numbers, the limit millimetres in 32 bits.
  double lengths[3][7] = {};
  bool marks[6][7] = {};
  double limit = 0;
  if (IsVariant(edit.variant)) {
    std::string why;
    for (int row = 1; row <= 5; ++row)
      for (int col = 1; col <= 6; ++col) {
        const std::string name = std::string(kRowTitles[row]) + " " + std::to_string(col);
        // 655.35 is the largest value whose hundredths, 65535, fit the 16-bit word.
        const NumberField field = row <= 2 ? NumberField(name, 0, 655.35) : NumberField(name, 0, 1, false, {}, true);
        const std::optional<double> v = ReadNumberField(edit.cells[size_t(row)][size_t(col)], field, &why);
        if (!v) {
          if (refusal) *refusal = why;
          return {};
        }
        if (row <= 2)
          lengths[row][col] = *v;
        else
          marks[row][col] = *v != 0;
      }
    // The limit is multiplied by 1000 on saving; 2147483 becomes 2147483000, still inside a signed
    // 32-bit value.
    static const NumberField kLimit{"Wysokość graniczna [m]"_cp, -2147483, 2147483};
    const std::optional<double> v = ReadNumberField(edit.limit, kLimit, &why);
    if (!v) {
      if (refusal) *refusal = why;
      return {};
    }
    limit = *v;
  }
  std::string name = edit.name;
  // The name "default" is not stored: a set in slot 40 becomes "sec40".
  if (name == "default") name = "sec" + std::to_string(store::SlotOf(set));
  store::SetObjectText(set, name);
  set->SetU32At(8, (set->U32At(8) & 0xFF) | (edit.options & kOptionBits));
  set->SetU32At(24, edit.other1);
  set->SetU32At(28, edit.other2);
  if (VsfRecord* v = edit.variant; IsVariant(v)) {
    for (int col = 1; col <= 6; ++col) {
      const int at = 32 + 8 * (col - 1);
      v->SetU16At(at, Hundredths(lengths[1][col]));
      v->SetU16At(at + 2, Hundredths(lengths[2][col]));
      // Only the three marks shown in the grid are cleared; other flags, such as the 0x100 given
      // to new variants, are kept.
      uint16_t flags = v->U16At(at + 6) & ~uint16_t(0xE00);
      if (marks[3][col]) flags |= 0x200;
      if (marks[4][col]) flags |= 0x400;
      if (marks[5][col]) flags |= 0x800;
      v->SetU16At(at + 6, flags);
    }
    v->value = store::ToInt32(limit * 1000);
    // The side is part of the kind, so saving may change a variant's kind: side 0 gives 0x2D72,
    // side 2 gives 0x2F72.
    v->kind = uint16_t((0x2D + std::clamp(edit.side, 0, 2)) << 8 | 0x72);
  }
  return store::GetObjectText(set);
}

VsfRecord* NewTemplateSet() {
  VsfRecord* set = NewSetRecord("new");
  // The slot number is known only once the record exists, so the set is named twice.
  store::SetObjectText(set, "new" + std::to_string(store::SlotOf(set)));
  return set;
}

// Returns a set only when it made one. Null therefore covers success on a set passed in as well as
// a refused name or record, and the caller cannot tell these apart from the result.
VsfRecord* AddDefaultVariants(VsfRecord* set, const std::string& name, bool ditches) {
  VsfRecord* created = nullptr;
  if (!set) {
    bool exists = false;
    EachRecord([&](VsfRecord* r) {
      if (r->kind == kKindTemplateSet && store::GetObjectName(r) == name) exists = true;
    });
    if (exists) return nullptr;
    set = created = NewSetRecord(name);
  } else if (set->kind != kKindTemplateSet) {
    return nullptr;
  }
  const uint32_t id = store::IdOfRecord(set);
  struct Step {
    int32_t limit;
    int which;
  };
  VsfRecord* prev = set;
  // The limits are in millimetres and ascend: -0.5 m, 0, 0.5 m and, for the last, 100 km, which
  // leaves it practically open.
  for (Step step :
       {Step{-500, kCut}, Step{0, kShallowCut}, Step{500, kLowEmbankment}, Step{100000000, kEmbankment}}) {
    VsfRecord* v = store::CreateRecord(kKindVariantBoth, 1, true);
    v->nameLink = id + 6;
    v->value = step.limit;
    const CrossTemplate& t = BuiltInCrossTemplate(step.which);
    for (int i = 0; i < 6; ++i) {
      const int at = 32 + 8 * i;
      // Adding 0.5 before the cut to an integer rounds to the nearest hundredth, for values that
      // are not negative.
      v->SetU16At(at, uint16_t(int(t.A(i) * 100 + 0.5)));
      v->SetU16At(at + 2, uint16_t(int(t.B(i) * 100 + 0.5)));
      v->SetU16At(at + 4, 0);
      uint16_t flags = 0x100;
      if (t.D(i) != 0) flags |= 0x200;
      if (ditches && t.C(i) != 0) flags |= 0x400;
      v->SetU16At(at + 6, flags);
    }
    // The first variant gets no link back to the set; later ones point back to the variant before
    // them.
    if (prev != set) v->end1Link = store::IdOfRecord(prev);
    prev->end2Link = store::IdOfRecord(v);
    prev = v;
  }
  return created;
}

// The new variant is tied to the set by nameLink only and joins the chain the next time ChooseSet
// runs. A side outside 0 to 2 is clamped.
VsfRecord* AddVariant(VsfRecord* set, int side) {
  if (!set || set->kind != kKindTemplateSet) return nullptr;
  VsfRecord* v = store::CreateRecord(uint16_t(kKindVariantLeft + 256 * std::clamp(side, 0, 2)), 1, true);
  v->nameLink = store::IdOfRecord(set) + 6;
  for (int i = 0; i < 6; ++i) v->SetU16At(32 + 8 * i + 6, 0x100);
  return v;
}

void SetContinuation(VsfRecord* set, VsfRecord* next) {
  if (!set || set->kind != kKindTemplateSet) return;
  // The link goes on the last variant, or on the set itself without variants. A null next, or one
  // that is not a set, ends the chain there.
  LastOfChain(set)->end2Link = next && next->kind == kKindTemplateSet ? store::IdOfRecord(next) : 0;
}

std::vector<RecordLine> OtherGradelines(VsfRecord* cs) {
  std::vector<RecordLine> lines;
  if (!store::IsCrossSection(cs)) return lines;
  const VsfRecord* own = store::NameRecordOf(cs);
  // This is 200 m at 8192 units to the metre, plus one unit, so with the >= below a section
  // exactly 200 m away still counts.
  const double reach = 1638401.0;
  std::unordered_set<const VsfRecord*> listed;
  EachRecord([&](VsfRecord* r) {
    if (r == cs || !store::IsCrossSection(r)) return;
    VsfRecord* g = store::NameRecordOf(r);
    if (!store::IsLevelLine(g) || g == own || listed.count(g)) return;
    if (store::PointDistanceSq2D(r->Control1(), cs->Control1()) >= reach * reach) return;
    // A line is noted only after the distance test, so a far section does not hide it from a
    // nearer section sharing the same line.
    listed.insert(g);
    lines.push_back({store::GetObjectText(g), g});
  });
  return lines;
}

}  // namespace editor
