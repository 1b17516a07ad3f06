/*
 * Finds a layer's colour record by scanning the store, and moves its name and two colours between
 * the record, the texts of the edits and the store's colour tables. Reading and saving both look
 * the record up through ColourRecordSlot, where slot 0 stands for none. The group lines and list
 * items read a LayerCounts that CountLayers must have filled first. Saving writes the record and
 * the tables together, so code that reads the tables sees the new colours at once.
 */
#include "editor/Layerconfig.h"

#include <cctype>
#include <cstdio>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Storewide.h"
#include "store/Texts.h"

namespace editor {

namespace {

constexpr uint16_t kColourKind = 0x0100;

// The layer is the low byte of the kind: layer 0x42 has kind 0x0142. A slot with a count below 1
// is refused even when its kind fits.
bool IsColourRecordOf(const store::VsfRecord* r, int layer) {
  return r && r->count >= 1 && r->kind.Get() == kColourKind + layer;
}

std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

}  // namespace

const std::array<std::string_view, 16>& LayerGroupItems() {
  static const std::array<std::string_view, 16> items = {
      "0x0 Pomocnicze",
      "0x1 Punkty",
      "0x2 Nazwy",
      "0x3 Trójkąty"_cp,
      "0x4 Tory",
      "0x5 Drogi",
      "0x6 Rzeki",
      "0x7 Pomocnicze",
      "0x8 Słupy"_cp,
      "0x9 Sygnały"_cp,
      "0xA Obiekty punktowe",
      "0xB Pojazdy",
      "0xC Pomocnicze",
      "0xD Dźwięki"_cp,
      "0xE Eventy",
      "0xF ...",
  };
  return items;
}

// The scan goes on after a hit, so the last matching record wins; a null slot ends it. It starts
// at slot 1, which leaves 0 free to mean no record.
int ColourRecordSlot(const store::BinManager& s, int layer) {
  if (layer < 0 || layer > 255) return 0;
  int found = 0;
  for (int n = 1; n < s.SlotCount(); ++n) {
    const store::VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    if (IsColourRecordOf(r, layer)) found = n;
  }
  return found;
}

store::VsfRecord* FindColourRecord(store::BinManager& s, int layer) {
  const int slot = ColourRecordSlot(s, layer);
  return slot ? s.SlotAt(slot) : nullptr;
}

void CountLayers(LayerCounts& out) {
  // Any statistics record will do: the window only shows the counts.
  store::LayerStatistics(out.counts, out.lengths, 0);
}

std::string GroupCountLine(const LayerCounts& c, int group) {
  if (group < 0 || group > 15) return {};
  // Sixteen 32-bit counts can exceed 32 bits together, so the sum has 64.
  uint64_t sum = 0;
  for (int i = 0; i < 16; ++i) sum += c.counts[group * 16 + i];
  return sum ? std::to_string(sum) : std::string();
}

std::string LayerListItem(store::BinManager& s, int layer, const LayerCounts& c) {
  layer &= 0xFF;
  std::string item = "0x" + Hex(uint32_t(layer), 2);
  store::VsfRecord* own = FindColourRecord(s, layer);
  const std::string name = own ? store::GetObjectText(own) : store::LayerNames[size_t(layer)];
  if (!name.empty()) item += " " + name;
  if (c.counts[layer]) item += "\t" + std::to_string(c.counts[layer]);
  if (c.lengths[layer]) item += " - " + plat::FormatFloat("0.00", c.lengths[layer] * 1e-6) + "km";
  return item;
}

std::string ColourText(int32_t colour) { return "0x" + Hex(uint32_t(colour), 8); }

// Trims blanks, then takes an optional sign, then the base prefix, so "-$10" gives -16. One
// character that is no digit of the base makes the whole text 0.
int32_t ParseColourText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    base = 16, text.remove_prefix(2);
  else if (text.size() > 1 && text[0] == '$')
    base = 16, text.remove_prefix(1);
  if (text.empty()) return 0;
  uint64_t v = 0;
  for (char ch : text) {
    const int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                  : base == 16 && std::isxdigit(static_cast<unsigned char>(ch))
                      ? std::toupper(static_cast<unsigned char>(ch)) - 'A' + 10
                      : -1;
    if (d < 0) return 0;
    // The range is tested after every digit, so v cannot overflow however long the text is.
    v = v * uint64_t(base) + uint64_t(d);
    // A hexadecimal colour fills all 32 bits; a decimal one must fit a signed word.
    if (v > (base == 16 ? 0xFFFFFFFFull : 0x80000000ull)) return 0;
  }
  // The loop lets 2147483648 through for the sake of -2147483648; without the minus it gives 0.
  if (base == 10 && !negative && v > 0x7FFFFFFFull) return 0;
  const int32_t word = int32_t(uint32_t(v));
  // Negating in unsigned arithmetic avoids signed overflow for the smallest value.
  return negative ? int32_t(0u - uint32_t(word)) : word;
}

LayerEdits EditsForLayer(store::BinManager& s, int layer) {
  LayerEdits e;
  layer &= 0xFF;
  e.slot = ColourRecordSlot(s, layer);
  if (const store::VsfRecord* r = e.slot ? s.SlotAt(e.slot) : nullptr) {
    e.name = store::ReadNameText(r);
    e.colour1 = ColourText(r->I32At(20));
    e.colour2 = ColourText(r->I32At(24));
  } else {
    e.colour1 = ColourText(store::LayerColours[0][layer]);
    e.colour2 = ColourText(store::LayerColours[1][layer]);
  }
  return e;
}

int SaveLayer(store::BinManager& s, int layer, int remembered, std::string_view name,
              std::string_view colour1, std::string_view colour2) {
  layer &= 0xFF;
  // A remembered slot is used only while it is in range and still holds this layer's record;
  // otherwise the store is searched again.
  int slot = remembered > 0 && remembered < s.SlotCount() && IsColourRecordOf(s.SlotAt(remembered), layer)
                 ? remembered
                 : ColourRecordSlot(s, layer);
  store::VsfRecord* r = slot ? s.SlotAt(slot) : nullptr;
  if (!r) {
    s.Allocate(uint16_t(kColourKind + layer), 1, false);
    slot = ColourRecordSlot(s, layer);  // the new record is the layer's only one
    r = slot ? s.SlotAt(slot) : nullptr;
    if (!r) return 0;
  }
  store::SetObjectText(r, name);
  // Text that is no number is saved as colour 0.
  const int32_t c1 = ParseColourText(colour1), c2 = ParseColourText(colour2);
  r->SetU32At(20, uint32_t(c1));
  r->SetU32At(24, uint32_t(c2));
  store::LayerColours[0][layer] = c1;
  store::LayerColours[1][layer] = c2;
  return slot;
}

}  // namespace editor
