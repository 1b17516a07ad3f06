/*
 * Holds the layer name and attribute tables and answers questions about a record from its kind
 * code. The high byte of a kind is the layer and its top four bits the group, so styles,
 * categories and predicates come down to masks on that one 16-bit value. The name tables are
 * filled during static initialisation and can be rebuilt; the attributes are constant. Marks are
 * written to the first slot and, where the kind has bit 0x10, copied to the second. The byte
 * codecs trade precision for range, so a value read back may differ from the one written.
 */
#include "store/Binclass.h"

#include <cmath>
#include <cstdio>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"

namespace store {

// Both name arrays must stay defined above kLayerNamesBuilt: objects of one source file are
// initialised in order of definition, and BuildLayerNames assigns to these strings.
std::array<std::string, 256> LayerNames;
std::array<std::string, 16> GroupNames;

namespace {
// The tables hold their built-in texts from the start, before any caller asks.
const bool kLayerNamesBuilt = (BuildLayerNames(), true);
}  // namespace

// Works in two passes: every layer first gets its group's name and its number, then the layers
// listed in kNamed are overwritten. Layer 0x47 stays "Tory 0x47", while 0x40 becomes "Kolej
// 1435mm". Since every element of both tables is assigned, a second call discards changed texts.
void BuildLayerNames() {
  static constexpr std::string_view kGroups[16] = {
      "Pomocnicze", "Punkty",   "Nazwy",      "Trójkąty"_cp,      "Tory",    "Drogi",      "Rzeki",
      "Pomocnicze", "Słupy"_cp, "Sygnały"_cp, "Obiekty punktowe", "Pojazdy", "Pomocnicze", "Dźwięki"_cp,
      "Eventy",     "..."};
  for (int g = 0; g < 16; ++g) GroupNames[g] = kGroups[g];
  for (int layer = 0; layer < 256; ++layer) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02X", layer);
    LayerNames[layer] = GroupNames[layer >> 4] + hex;
  }
  static const struct {
    int layer;
    std::string_view name;
  } kNamed[] = {
      {0x10, "Punkty luzem"},
      {0x11, "Punkty NMT-100"},
      {0x12, "Punkty fund. CityGML"},
      {0x13, "Punkty trójkątów NMT"_cp},
      {0x14, "Punkty scenerii SCM"},
      {0x15, "Punkty z pliku OBJ"},
      {0x18, "Pkt. kominów na dach."_cp},
      {0x1A, "Pkt. dachów CityGML"_cp},
      {0x1B, "Pkt. poprawek dachów"_cp},
      {0x30, "Trójkąty luzem"_cp},
      {0x31, "Trójkąty NMT-100"_cp},
      {0x32, "Fundamenty CityGML"},
      {0x33, "Trójkąty NMT (ASC)"_cp},
      {0x34, "Trójkąty ze scenerii"_cp},
      {0x35, "Trójkąty z pliku OBJ"_cp},
      {0x37, "Trójkąty szyjące"_cp},
      {0x38, "Kominy na dachach"},
      {0x39, "Ściany CityGML"_cp},
      {0x3A, "Dachy CityGML"},
      {0x3B, "Dachy skorygowane"},
      {0x40, "Kolej 1435mm"},
      {0x41, "Kolej 1520mm"},
      {0x42, "Kolej 1000mm"},
      {0x43, "Kolej 900mm"},
      {0x44, "Kolej 785mm"},
      {0x45, "Kolej 750mm"},
      {0x46, "Kolej 600mm"},
      {0x48, "Tramwaj 1435mm"},
      {0x4A, "Tramwaj 1000mm"},
      {0x4F, "Tory rozebrane"},
      {0x50, "Drogi"},
      {0x5F, "Perony (niweleta+)"},
      {0x70, "Linie kierunkowe"},
      {0x71, "Niwelety"},
      {0x72, "Poprzeczki"},
      {0x73, "Szycie niwelet (->)"},
      {0x74, "Parametry łuku (->)"_cp},
      {0x75, "Szablony skrzyżowań"_cp},
      {0x76, "Szablony rzek"},
      {0x77, "Szablony rozjazdów"_cp},
      {0x78, "Krzywe pomocnicze"},
      {0x79, "Ściany (lasu)"_cp},
      {0x7A, "Poprzeczki #2 (?)"},
      {0x7C, "(-> Parametry łuku)"_cp},
      {0x7D, "Zasilanie sieci tr."},
      {0x80, "Sieć trakcyjna"_cp},
      {0x8E, "Latarnie"},
      {0x8F, "Słupy rozebrane"_cp},
      {0x90, "Sygnalizacja PKP"},
      {0x95, "Znaki drogowe PL"},
      {0x9F, "Sygnały usunięte"_cp},
      {0xA0, "Stały obrys"_cp},
      {0xA1, "Zmienny obrys"},
      {0xA2, "Przejazdy X×Y"_cp},
      {0xA3, "Przejazdy zrób sam"_cp},
      {0xA4, "Obrotnice"},
      {0xA5, "Ukresy"},
      {0xA6, "Drzewa"},
      {0xA7, "Studnie"},
      {0xA8, "Bramki stałych rozm."_cp},
      {0xA9, "Bramki proceduralne"},
      {0xAA, "Mosty stałych rozm."_cp},
      {0xAB, "Mosty proceduralne"},
      {0xB0, "Kolej 1435mm"},
      {0xB5, "Drogowe"},
      {0xB6, "Wodne"},
  };
  for (const auto& n : kNamed) LayerNames[n.layer] = n.name;
}

namespace {

// The shift binds tighter than the OR, so the category lands in bits 28-31: Attr(0x1F, 1) is
// 0x1000001F.
constexpr uint32_t Attr(uint32_t style, uint32_t category) { return style | category << 28; }

// The first matching range wins, so a narrow range has to stand before the wider one around it, as
// 0xA4-0xA7 does before 0xA0-0xAF. The result is a constant expression, so LayerAttributes is
// ready before any dynamic initialiser runs.
constexpr std::array<uint32_t, 256> MakeLayerAttributes() {
  std::array<uint32_t, 256> a{};
  for (int l = 0; l < 256; ++l) {
    uint32_t v = 0;
    if (l <= 0x0F || (l >= 0x20 && l <= 0x2F))
      v = 0;
    else if (l <= 0x1F)
      v = Attr(0x14, 0);
    else if (l >= 0x30 && l <= 0x3F)
      v = Attr(0x13, 0);
    else if (l >= 0x40 && l <= 0x7F) {
      switch (l) {
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x50:
        case 0x51:
        case 0x60:
        case 0x61:
        case 0x71:
          // 0x1F is not a final style: its low bits, all ones, make LayerStyleOf choose by the
          // shape of the record, and HasLineStyle recognise the layer. No other style in this
          // table ends in three set bits.
          v = Attr(0x1F, 1);
          break;
        case 0x43:
        case 0x44:
          v = Attr(0x1F, 2);
          break;
        case 0x70:
          v = Attr(0x11, 3);
          break;
        case 0x72:
          v = Attr(0x11, 1);
          break;
        case 0x76:
        case 0x7A:
        case 0x7B:
        case 0x7E:
        case 0x7F:
          v = Attr(0x11, 0);
          break;
        case 0x73:
          v = Attr(0x1E, 0);
          break;
        case 0x74:
        case 0x7C:
        case 0x7D:
          v = Attr(0x1C, 0);
          break;
        case 0x77:
          v = 0;
          break;
        default:
          v = Attr(0x1F, 0);
          break;  // 0x45-0x4F, 0x52-0x5F, 0x62-0x6F, 0x75, 0x78, 0x79
      }
    } else if (l >= 0x80 && l <= 0x8F)
      v = Attr(0x18, (l & 1) ? 1 : (l == 0x82 ? 0 : 2));
    else if (l >= 0x90 && l <= 0x9F)
      v = Attr(0x19, (l & 1) ? 1 : 2);
    else if (l >= 0xA4 && l <= 0xA7)
      v = Attr(0x1D, (l & 1) ? 1 : 2);
    else if (l >= 0xA0 && l <= 0xAF)
      v = Attr(0x1C, (l & 1) ? 1 : 2);
    else if (l == 0xB0 || l == 0xD0)
      v = Attr(0x1C, 5);
    else if (l == 0xB1 || l == 0xD1)
      v = Attr(0x1C, 1);
    else if ((l >= 0xB2 && l <= 0xBF) || (l >= 0xD2 && l <= 0xDF))
      v = Attr(0x1C, 0);
    else
      v = Attr(0x1E, 0);  // 0xC0-0xCF, 0xE0-0xFF
    a[l] = v;
  }
  return a;
}

}  // namespace

const std::array<uint32_t, 256> LayerAttributes = MakeLayerAttributes();

// Only the low three bits count, so 0x48 gives 1435 like 0x40, and 0x4A gives 1000 like 0x42. The
// layer's group is not checked; the caller has to know that it holds track.
int GaugeOfLayer(int layer) {
  static const int kGauges[8] = {1435, 1520, 1000, 900, 785, 750, 600, 1668};
  return kGauges[layer & 7];
}

int LayerStyleOf(const VsfRecord* r) {
  if (!r) return 0;
  uint32_t a = LayerAttributes[r->Layer()];
  // Kind 0x4001 has low bits 1 and gives 0x11; 0x4002 on the same layer gives 0x12.
  if ((a & 0x0F) == 0x0F) return (r->kind & 7) == 1 ? 0x11 : 0x12;
  return int(a & 0x3F);
}

bool HasLineStyle(const VsfRecord* r) { return r && (LayerAttributes[r->Layer()] & 7) == 7; }

int LayerCategoryOf(const VsfRecord* r, int subLayer) {
  if (!r) return 0;
  int layer = r->Layer();
  int looked;
  if (layer >= 0x20 && layer <= 0x2F) {
    int low = r->LowKind();
    // A record of group 2 takes the group to look up from its low kind byte, given either as a
    // small number or in the high nibble. Kind 0x2304 looks up 0x43, and 0x2152 looks up 0x51.
    // subLayer plays no part here.
    looked = (low < 0x10 ? low << 4 : (low & 0xF0)) + (layer & 0x0F);
  } else {
    // The record's own low nibble is replaced by that of subLayer: a record of layer 0x40 asked
    // with subLayer 3 gets the category of 0x43.
    looked = (layer & 0xF0) + (subLayer & 0x0F);
  }
  return int(LayerAttributes[looked & 0xFF] >> 28);
}

// Counts calls with a nonzero mark, not changes: a record that already carried the mark is counted
// again.
void SetRecordMarkCounted(VsfRecord* r, int mark, int* counter) {
  SetRecordMark(r, mark);
  if (r && mark != 0 && counter) ++*counter;
}

void SetRecordMarkBoth(VsfRecord* r, int mark) {
  if (!r) return;
  SetRecordMark(r, mark);
  if (r->kind & 0x10) {
    // The whole flags byte is copied, so bits 6 and 7 of the second slot follow the first as well.
    // SecondSlot gives null for a record that counts fewer than two slots, whatever its kind says.
    if (VsfRecord* second = SecondSlot(r)) second->flags = r->flags;
  }
}

void ClearRecordMark(VsfRecord* r) {
  if (!r) return;
  // Bits 6 and 7 are not part of the mark and survive.
  r->flags &= 0xC0;
  if (r->kind & 0x10) {
    if (VsfRecord* second = SecondSlot(r)) second->flags = r->flags;
  }
}

// Codes up to 160 stand for themselves; above that each step is worth 5, so 161 is 165 and 254 is
// 630.
int DecodeCompactValue(uint8_t code) { return code <= 160 ? code : 5 * code - 640; }

// Above 160 a remainder of 2 or more goes up to the next multiple of 5: 166 becomes code 161
// (165), 167 becomes 162 (170). Values from 632 up give 255, which ReadCompactLimit reports as no
// limit.
uint8_t EncodeCompactValue(int value) {
  if (value <= 160) return uint8_t(value < 0 ? 0 : value);
  if (value >= 635) return 255;
  return uint8_t((value + 3) / 5 + 128);
}

int ReadCompactLimit(const VsfRecord* r) {
  if (!r) return -1;
  return r->limit == 255 ? -1 : DecodeCompactValue(r->limit);
}

void WriteCompactLimit(VsfRecord* r, int value) {
  if (r) r->limit = value < 0 ? 255 : EncodeCompactValue(value);
}

void LowerCompactLimit(VsfRecord* r, int value) {
  // The raw code is decoded here, not ReadCompactLimit's answer: 255 then counts as 635, so a
  // record without a limit takes any value below that, where -1 would block it.
  if (r && value < DecodeCompactValue(r->limit)) r->limit = EncodeCompactValue(value);
}

// The tens of the code select a band with its own step, and each band starts where the previous
// one ends: 119 is 290, 120 is 300, 129 is 480, 130 is 500. Codes below 100 and above 229 give 0.
int DecodeDecadeSize(int code) {
  switch (code / 10) {
    case 10:
    case 11:
      return (code - 90) * 10;
    case 12:
      return (code - 105) * 20;
    case 13:
      return (code - 120) * 50;
    case 14:
    case 15:
      return (code - 130) * 100;
    case 16:
      return (code - 145) * 200;
    case 17:
      return (code - 160) * 500;
    case 18:
    case 19:
      return (code - 170) * 1000;
    case 20:
      return (code - 185) * 2000;
    case 21:
      return (code - 200) * 5000;
    case 22:
      return 100000;
    default:
      return 0;
  }
}

// Inverse of DecodeDecadeSize, rounding to the step of the band: 1234 becomes 12 + 130 = 142, read
// back as 1200. The sign is dropped. Sizes from 1 to just under 100, or above 100000, leave the
// code as it was, so the caller's byte must already hold something meaningful.
void EncodeDecadeSize(uint8_t& code, double size) {
  auto R = [](double x) { return int(std::floor(x + 0.5)); };
  size = std::fabs(size);
  int c;
  if (size < 1)
    c = 0;
  else if (size == 100)
    c = 100;
  else if (size < 100 || !(size <= 100000))  // a size that is no number leaves the byte too
    return;
  else if (size <= 300)
    c = R(size * 0.1) + 90;
  else if (size <= 500)
    c = R(size * 0.05) + 105;
  else if (size <= 1000)
    c = R(size * 0.02) + 120;
  else if (size <= 3000)
    c = R(size * 0.01) + 130;
  else if (size < 5000)
    c = R(size * 0.005) + 145;
  else if (size <= 10000)
    c = R(size * 0.002) + 160;
  else if (size <= 30000)
    c = R(size * 0.001) + 170;
  else if (size <= 50000)
    c = R(size * 0.0005) + 185;
  else
    c = R(size * 0.0002) + 200;
  code = uint8_t(c);
}

void ZeroTriple(StorePoint& p) { p.x = 0, p.y = 0, p.z = 0; }

// Predicates on the bare kind code.
namespace {
inline int Group(uint16_t k) { return k >> 12; }
inline int Layer(uint16_t k) { return k >> 8; }
}  // namespace

// Declares a local k, so it fits once per scope and only after r is known not to be null.
#define KIND(r) uint16_t k = (r)->kind.Get()

bool IsInLayer(const VsfRecord* r, int layer) { return r && r->Layer() == layer; }
bool IsTriangle(const VsfRecord* r) { return r && r->Group() == 3; }
bool IsLineKind(const VsfRecord* r) { return r && r->Group() >= 4 && r->Group() <= 7; }
bool IsTrack(const VsfRecord* r) { return r && r->Group() == 4; }
bool IsRoad(const VsfRecord* r) { return r && r->Group() == 5; }
bool IsSceneryObject(const VsfRecord* r) {
  if (!r) return false;
  int g = r->Group();
  return (g >= 4 && g <= 11) || ((g == 12 || g == 13) && r->Layer() < 0xE0);
}
// Stricter than IsStraightSegment: in groups 4 to 6 bit 5 must be clear, and layer 0x78 is left
// out. Kind 0x4021 passes there but not here. Bits 3 and 4 are ignored for group 4 alone, so
// 0x4011 passes and 0x5011 does not.
bool IsPlainStraight(const VsfRecord* r) {
  if (!IsLineKind(r)) return false;
  KIND(r);
  if (k < 0x7000 && ((k & 0xF027) == 0x4001 || (k & 0xC03F) == 0x4001)) return true;
  return (k & 0xFE1F) == 0x7001 || (k & 0xFF1F) == 0x7901;
}
bool IsCurveKind(const VsfRecord* r) {
  if (!r) return false;
  KIND(r);
  int l = Layer(k);
  return k >= 0x4000 && (l < 0x72 || l == 0x78 || l == 0x79) && (k & 7) != 1;
}
bool IsStraightOrTurnout(const VsfRecord* r) {
  if (!r) return false;
  KIND(r);
  int l = Layer(k);
  if (!(k < 0x7000 || l == 0x71 || l == 0x78 || l == 0x79)) return false;
  // The first mask takes low nibble 1 in any group the line above let through from 4 up; the
  // second takes bits 3-4 equal to 0x10 in groups 4 and 5 only, so 0x4012 passes and 0x6012 fails.
  return (k & 0xC00F) == 0x4001 || (k & 0xE018) == 0x4010;
}
bool IsLevelLineOrWall(const VsfRecord* r) { return r && (r->Layer() == 0x71 || r->Layer() == 0x79); }
bool IsForestWall(const VsfRecord* r) { return r && r->Layer() == 0x79; }
// The mask drops bit 11, the one bit in which layers 0x71 and 0x79 differ, so one comparison
// covers both.
bool IsStraightLevelLineOrWall(const VsfRecord* r) { return r && (r->kind & 0xF707) == 0x7101; }
bool IsLevelLineMarked(const VsfRecord* r) { return r && (r->kind & 0xFF87) == 0x7181; }
bool IsCrossSection(const VsfRecord* r) { return r && r->Layer() == 0x72; }
bool IsCrossSectionMarked(const VsfRecord* r) { return r && (r->kind & 0xFF80) == 0x7280; }
bool IsCrossSectionFixed(const VsfRecord* r) { return r && (r->kind & 0xFF40) == 0x7240; }
bool IsCrossSectionHalf(const VsfRecord* r) { return r && (r->kind & 0xFF24) == 0x7220; }
// The layer is not tested: a track of kind 0x4001 answers true as well, so ask this only of a
// record known to be a cross-section.
bool IsCrossSectionFree(const VsfRecord* r) { return r && !(r->kind & 0x80) && (r->kind & 0xFF24) != 0x7220; }
bool IsLevelLineStitch(const VsfRecord* r) { return r && r->Layer() == 0x73; }
bool IsCurveParams(const VsfRecord* r) { return r && r->Layer() == 0x74; }
bool IsPlacedObject(const VsfRecord* r) { return r && r->Group() >= 8 && r->Group() <= 11; }
bool IsPole(const VsfRecord* r) { return r && r->Group() == 8; }

// How closely kinds must agree depends on the record's group: 0x4001 matches 0x4012 by layer,
// 0x5001 matches 0x5F02 by group alone, and 0x3001 does not match 0x3002, because the remaining
// groups need equal codes.
bool KindsMatch(const VsfRecord* r, uint16_t kind) {
  if (!r) return false;
  KIND(r);
  switch (Group(k)) {
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
      return Layer(k) == Layer(kind);
    case 5:
    case 6:
      return Group(k) == Group(kind);
    default:
      return k == kind;
  }
}

// Compares the two kinds only and reads no link word; swapping a and b gives the same answer.
bool LinksMatch(const VsfRecord* a, const VsfRecord* b) { return a && b && KindsMatch(a, b->kind); }

#undef KIND

}  // namespace store
