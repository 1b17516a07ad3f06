#include "editor/Propercore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

constexpr std::string_view kPostPrefix = "słup="_cp;
constexpr std::string_view kIdTooFar = "Kilometraż poza zakresem (do 2147 km)."_cp;
constexpr std::string_view kNotAKind = "Kod typu musi mieć postać 0x i cztery cyfry szesnastkowe."_cp;
constexpr std::string_view kKindZero = "Kod 0x0000 zwolniłby rekord, do którego prowadzą połączenia."_cp;
constexpr std::string_view kTurnoutOneSlot = "Rozjazd potrzebuje dwóch rekordów, a obiekt ma jeden."_cp;

// A record the walks may step onto: the first slot of a live record.
bool Walkable(const VsfRecord* r) { return r && r->count >= 1 && r->kind != store::kKindFree; }

// The link of `r` in the walking direction (flag set: end 2).
uint32_t LinkToward(const VsfRecord* r, uint8_t flag) { return flag ? r->end2Link : r->end1Link; }

// Whether the neighbour reached through `link` from `from` names `from` back at that end.
bool LinksBack(VsfRecord* from, VsfRecord* nb, uint32_t link) {
  const store::LeU32* back = store::BackLinkWord(nb, link & 0x7F);
  return back && (back->Get() & ~0x7Fu) == store::IdOfRecord(from);
}

bool IsJunctionRoad(const VsfRecord* r) { return store::IsRoad(r) && r->count >= 2; }

}  // namespace

VsfRecord* ProperEntryRecord(const ChainEntry& e) {
  VsfRecord* r = store::RecordById(e.id);
  if (!Walkable(r) || r->kind != e.kind) return nullptr;
  return r;
}

bool PassesSectionFilter(const VsfRecord* r, int filter) {
  switch (filter) {
    case 1:
      return r->kind & 0x40;
    case 2:
      return r->kind & 0x80;
    case 3:
      return r->kind & 3;
    default:
      return true;
  }
}

std::string EntryText(VsfRecord* r, bool crossSectionChain) {
  std::string text = store::DescribeObject(r);
  if (!crossSectionChain && (r->flags & 0x40)) text = "@" + text;
  return text;
}

std::vector<ChainEntry> BuildChainList(VsfRecord* shown, int sectionFilter) {
  std::vector<ChainEntry> list;
  if (!shown) return list;
  auto add = [&list](VsfRecord* r, std::string text) {
    list.push_back({std::move(text), r, store::IdOfRecord(r), r->kind});
  };
  const int group = shown->Group();
  if (group == 3 || group == 1) {
    add(shown, store::GetObjectText(shown));
    return list;
  }
  if (shown->Layer() == 0x70) {
    add(shown, store::DescribeObject(shown));
    return list;
  }
  // A neighbour the walks may enter from `cur` through `link`.
  auto acceptable = [shown](VsfRecord* cur, VsfRecord* nb, uint32_t link) {
    return Walkable(nb) && LinksBack(cur, nb, link) && store::LinksMatch(nb, shown) &&
           !(IsJunctionRoad(nb) && nb != shown);
  };

  // Backwards through end 1 to the chain's start. Records met before end the walk, so a lasso
  // read from a file cannot loop.
  VsfRecord* cur = shown;
  VsfRecord* left = nullptr;
  uint8_t flag = 0;
  VsfRecord* ringMarker = nullptr;
  std::unordered_set<const VsfRecord*> met{shown};
  for (int steps = 0; steps < store::kMaxChainSteps; ++steps) {
    const uint32_t link = LinkToward(cur, flag);
    if (link < 128 || (link & 0x7F) >= 2) break;
    uint8_t next = flag;
    VsfRecord* nb = store::NeighbourByDirection(cur, next);
    if (!acceptable(cur, nb, link) || nb == left) break;
    if (nb == shown) {
      cur = shown;
      flag = 0;
      ringMarker = shown;
      break;
    }
    if (!met.insert(nb).second) break;
    left = cur;
    cur = nb;
    flag = next;
  }

  // Forwards from there, in the other direction.
  const bool sections = shown->Layer() == 0x72;
  flag = !flag;
  std::unordered_set<const VsfRecord*> listed;
  auto list_one = [&](VsfRecord* r) {
    listed.insert(r);
    if (sections) {
      if (r == shown || PassesSectionFilter(r, sectionFilter)) add(r, EntryText(r, true));
    } else {
      add(r, EntryText(r, false));
    }
  };
  list_one(cur);
  for (int steps = 0; steps < store::kMaxChainSteps; ++steps) {
    const uint32_t link = LinkToward(cur, flag);
    if (link < 128 || (link & 0x7F) >= 2) break;
    uint8_t next = flag;
    VsfRecord* nb = store::NeighbourByDirection(cur, next);
    if (!acceptable(cur, nb, link) || listed.count(nb) || nb == ringMarker) break;
    list_one(nb);
    cur = nb;
    flag = next;
  }
  return list;
}

int EntryIndexOf(const std::vector<ChainEntry>& list, const VsfRecord* r) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].record == r) return int(i);
  return -1;
}

TabChoice ChooseTabs(const VsfRecord* r) {
  TabChoice c;
  if (!r) return c;
  const int group = r->Group(), layer = r->Layer();
  if (group == 2) {
    c.outer = OuterPage::File;
    return c;
  }
  if (group == 3) {
    c.inner = InnerPage::Points;
    c.fillPoints = true;
    return c;
  }
  if (group < 4 || group > 13) return c;
  c.outer = OuterPage::Line;
  c.wires = group == 8;
  if (r->kind >= 0x4000 && r->kind <= 0x6FFF)
    c.inner = InnerPage::RRR;
  else if (layer == 0x72)
    c.inner = InnerPage::Section;
  else if (layer == 0x79 || layer == 0x73)
    c.inner = InnerPage::Stitch;
  else if (layer == 0x74)
    c.inner = InnerPage::ArcInfo;
  else if (layer == 0x71)
    c.inner = InnerPage::Path;
  else if (group >= 8 && group <= 11)
    c.inner = InnerPage::Sign;
  else {
    c.inner = InnerPage::Points;
    c.fillPoints = layer == 0x70;
  }
  return c;
}

Refusal SetChainageId(VsfRecord* r, double metres) {
  if (!r) return {};
  const double mm = std::floor(metres * 1000 + 0.5);
  if (!(mm >= double(INT32_MIN) && mm <= double(INT32_MAX))) return std::string(kIdTooFar);
  r->value = int32_t(mm);
  return {};
}

void SetFix80(VsfRecord* r, bool on) {
  if (!r) return;
  if (on)
    r->kind |= 0x80;
  else
    r->kind &= uint16_t(~0x80);
}

void SetFix40(VsfRecord* r, bool on) {
  if (!r) return;
  if (on) {
    r->kind |= 0x40;
  } else {
    r->kind &= uint16_t(~0x40);
    if (store::HasCurveGeometry(r)) r->baseLink = 0;
  }
}

bool PostChainageOfName(std::string_view text, int32_t& mm) {
  if (text.substr(0, kPostPrefix.size()) != kPostPrefix) return false;
  size_t sign = text.find('+');
  if (sign == std::string_view::npos) sign = text.find('-');
  // The sign must stand behind the prefix and at least two characters of kilometres.
  if (sign == std::string_view::npos || sign < 7) return false;
  const double km = TextToFloat(text.substr(kPostPrefix.size(), sign - kPostPrefix.size()));
  const double m = TextToFloat(text.substr(sign));
  if (!(km > 0) || !(std::fabs(m) < 100)) return false;
  const double value = std::floor((km * 1000 + m) * 1000 + 0.5);
  if (value > double(INT32_MAX)) return false;
  mm = int32_t(value);
  return true;
}

bool StoreTypedName(VsfRecord* r, std::string_view typed) {
  if (!r) return false;
  std::string text(typed);
  text.erase(std::remove(text.begin(), text.end(), '^'), text.end());
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t lead = 0;
  while (lead < text.size() && blank(text[lead])) ++lead;
  text.erase(0, lead);
  store::SetObjectText(r, text);
  int32_t mm = 0;
  if (!store::IsCrossSection(r) || !PostChainageOfName(text, mm)) return false;
  r->value = mm;
  return true;
}

Refusal ApplyKindText(VsfRecord* r, std::string_view text) {
  if (!r) return {};
  if (text.size() != 6 || text.substr(0, 2) != "0x") return std::string(kNotAKind);
  unsigned kind = 0;
  for (char c : text.substr(2)) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                              : -1;
    if (d < 0) return std::string(kNotAKind);
    kind = kind * 16 + unsigned(d);
  }
  if (kind == 0) return std::string(kKindZero);
  if (store::KindIsTrackSwitch(uint16_t(kind)) && r->count < 2) return std::string(kTurnoutOneSlot);
  r->kind = uint16_t(kind);
  if (r->Layer() == 0x5F) {
    // Platform records keep their name where the new kind keeps it.
    const std::string name = store::GetObjectText(r);
    store::SetObjectText(r, name);
    r->word116 = 0;
    r->word120 = 0;
  }
  return {};
}

int CopyLayerOnwards(VsfRecord* shown) {
  if (!shown) return 0;
  uint8_t flag = 1;
  VsfRecord* cur = store::NeighbourByDirection(shown, flag);
  if (!Walkable(cur)) return 0;
  const uint8_t layer = cur->Layer();
  const uint8_t wanted = shown->Layer();
  int changed = 0;
  std::unordered_set<const VsfRecord*> met;
  while (Walkable(cur) && cur->Layer() == layer && cur != shown && met.insert(cur).second &&
         changed < store::kMaxChainSteps) {
    cur->kind = uint16_t((cur->kind & 0xFF) | wanted << 8);
    if (store::IsTrackSwitch(cur) && cur->count >= 2)
      if (VsfRecord* second = store::SecondSlot(cur))
        second->kind = uint16_t((second->kind & 0xFF) | wanted << 8);
    ++changed;
    cur = store::NeighbourByDirection(cur, flag);
  }
  return changed;
}

int ClearIdLocks(const std::vector<ChainEntry>& list) {
  int n = 0;
  for (const ChainEntry& e : list)
    if (VsfRecord* r = ProperEntryRecord(e); r && store::IsPathSegment(r) && (r->flags & 0x40)) {
      r->flags &= uint8_t(~0x40);
      ++n;
    }
  return n;
}

void DeleteShownRecord(VsfRecord* r) {
  if (r) store::DeleteRecord(r);
}

const std::vector<std::string>& ParameterSignatures() {
  static const std::vector<std::string> items = {"default",  "NXYZA",  "NXYZABC", "NXYZABCT", "NXYZABCHV",
                                                 "NXYZADRT", "NXYZAM", "NXYZAMP", "NXYZAMT",  "NXYZAT",
                                                 "NXYZATD",  "TXYZA",  "TXYZABC", "TXYZADR",  "TXYZAVHSK",
                                                 "XYZA",     "XYZAB",  "XYZAT",   "XYZATVHSK"};
  return items;
}

bool HasSignatureList(const VsfRecord* r) {
  return r && ((r->kind & 0xFFC0) == 0x2080 || (r->kind & 0xF1F0) == 0x2090);
}

bool SetParentNumber(VsfRecord* r, std::string_view text, int items) {
  if (!r) return false;
  long long n = 0;
  if (!plat::StrictToInt(text, n)) n = 0;
  n &= 0x7F;
  if (store::IsPlacedObject(r)) {
    r->nameLink = (r->nameLink & ~0x7Fu) | uint32_t(n);
    return true;
  }
  if (r->Layer() == 0x20 && items > 0 && n < items) {
    r->nameLink = uint32_t(n);
    return true;
  }
  return false;
}

std::string FileFilterOfCategory(int category) {
  switch (category) {
    case 1:
      return "Texture files|*.tga;*.bmp;*.tex;*.dds;*.jpg;*.png;*.gif";
    case 2:
      return "Include files (*.inc)|*.inc;*.t3d;*.e3d";
    case 3:
      return "Include files with mask (*.inc)|*.inc";
    case 4:
      return "Model files (*.t3d)|*.t3d;*.e3d";
    case 5:
      return "FIZ files (*.fiz)|*.fiz;*.chk";
    default:
      return {};
  }
}

std::string RelativeFileText(std::string_view chosen, int category, std::string_view root) {
  const char* folder = category == 1                    ? "\\TEXTURES\\"
                       : category == 2 || category == 3 ? "\\SCENERY\\"
                       : category == 4                  ? "\\MODELS\\"
                       : category == 5                  ? "\\DYNAMIC\\"
                                                        : nullptr;
  if (!folder) return {};
  auto canonical = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) {
      if (c == '/') c = '\\';
      c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
  };
  const std::string upper = canonical(chosen);
  std::string base = canonical(root);
  if (!base.empty() && base.back() == '\\') base.pop_back();
  base += folder;
  // Only a file inside the category's folder of this root is kept, and never one that climbs out.
  if (upper.compare(0, base.size(), base) != 0) return {};
  std::string rest(chosen.substr(base.size()));
  std::replace(rest.begin(), rest.end(), '\\', '/');
  if (rest.empty() || rest.find("../") != std::string::npos || rest.find("/..") != std::string::npos ||
      rest == "..")
    return {};
  return rest;
}

}  // namespace editor
