// The property dialog's name tables: rows in order, keys built from kinds and layers, the signal
// files' shared parameters and the scaled slot values.
#include <gtest/gtest.h>

#include "editor/Propernames.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"

using editor::ParameterRow;

TEST(ProperNames, TablesHoldTheirRowsInOrder) {
  // The row counts are fixed on purpose. A row added to or dropped from a table must change its
  // number here as well.
  EXPECT_EQ(editor::ParameterTable().size(), 144u);
  EXPECT_EQ(editor::Fix80Table().size(), 13u);
  EXPECT_EQ(editor::Fix40Table().size(), 11u);
  EXPECT_EQ(editor::P6Table().size(), 18u);
  EXPECT_EQ(editor::P7Table().size(), 20u);
  EXPECT_EQ(editor::ParameterTable().front(), "4_sw1=Tekstura szyn toru 1-2");
  // Rows are compared byte for byte in code page 1250, so text with Polish letters or the degree
  // sign needs the _cp literal. Plain ASCII rows do not.
  EXPECT_EQ(editor::ParameterTable().back(), std::string("7100=Dodatkowy kąt obrotu [°]"_cp));
  EXPECT_EQ(editor::Fix80Table().back(), "B0=[nie uzywane] ");
  // The last row is a lone space without a key or an equals sign, yet it counts towards the 11
  // rows.
  EXPECT_EQ(editor::Fix40Table().back(), " ");
  // Looking up a key that finds no text gives an empty string rather than an error.
  EXPECT_EQ(editor::RowValue(editor::P7Table(), "b0"), "");
}

// Each key is upper-case hex text cut from the number, and every kind of key has its own rule for
// the digits that are kept.
TEST(ProperNames, KeysFollowKindAndLayer) {
  struct Case {
    uint16_t kind;
    const char* key;
  };
  // The key is normally the kind's first three hex digits, so 0x204C gives 204. When the third
  // digit is zero the fourth takes its place, which is how 0x2004 lands on 204 as well.
  for (const Case& c : {Case{0x2004, "204"}, Case{0x2040, "204"}, Case{0x204C, "204"}, Case{0x2140, "214"},
                        Case{0x2120, "212"}, Case{0x2A95, "2A9"}, Case{0x2F40, "2F4"}})
    EXPECT_EQ(editor::ParameterKey(c.kind), c.key) << std::hex << c.kind;
  struct LayerCase {
    uint8_t layer;
    const char* key;
  };
  // Layers of the 0x7_ group keep their low digit, so 0x72 stays 72. The others drop it (0x8A
  // gives 80), and 0x5F shares the row of the 0x4_ layers.
  for (const LayerCase& c : {LayerCase{0x45, "40"}, LayerCase{0x5F, "40"}, LayerCase{0x72, "72"},
                             LayerCase{0x8A, "80"}, LayerCase{0x31, "30"}, LayerCase{0x70, "70"}})
    EXPECT_EQ(editor::LayerKey(c.layer), c.key) << std::hex << int(c.layer);
  EXPECT_EQ(editor::PlacementKey(0xA205), "A2");
  // Here the second digit comes from the end of the kind, 0x9003 giving 93, whereas 0xA205 takes
  // A2 from its upper byte.
  EXPECT_EQ(editor::PlacementKey(0x9003), "93");
  EXPECT_EQ(editor::PlacementKey(0x8A01), "80");
}

TEST(ProperNames, CaptionsOfTheFlagBoxesAndPlacementParameters) {
  EXPECT_EQ(editor::Fix80Caption(0x45), std::string("Blokada długości"_cp));
  EXPECT_EQ(editor::Fix40Caption(0x45), "Samo-kierunkowy");
  EXPECT_EQ(editor::Fix80Caption(0x70), std::string("Blokada przesuwu końców"_cp));
  EXPECT_EQ(editor::Fix40Caption(0x70), std::string("Blokada kąra względem bazowej"_cp));
  EXPECT_EQ(editor::Fix80Caption(0x8A), std::string("Blokada odległości od trajektorii"_cp));
  EXPECT_EQ(editor::Fix40Caption(0x8A), std::string("Domyślna wysokość zawieszenia"_cp));
  EXPECT_EQ(editor::Fix80Caption(0xC0), std::string("Blokada główna"_cp));
  EXPECT_EQ(editor::Fix40Caption(0xC0), "Dodatkowy parametr");
  // A kind can have a sixth parameter without a seventh. The missing label is empty text.
  EXPECT_EQ(editor::P6Label(0xB001), std::string("Sprzęg + obsada"_cp));
  EXPECT_EQ(editor::P7Label(0xB001), "");
  EXPECT_EQ(editor::P6Label(0xA201), "");
  EXPECT_EQ(editor::P7Label(0xA201), "");
  EXPECT_EQ(editor::TextureLabel(0x45, false, 1), "Tekstura szyn");
  EXPECT_EQ(editor::TextureLabel(0x40, true, 2), "Tekstura podsypki (1)");
  // Layer 0x55 has a texture label of its own, although LayerKey would fold the 0x5_ layers into
  // 40.
  EXPECT_EQ(editor::TextureLabel(0x55, false, 2), "Tekstura pobocza");
  EXPECT_EQ(editor::TextureLabel(0x60, false, 1), "Tekstura wody");
}

TEST(ProperNames, ParametersOfNameRecords) {
  const std::vector<ParameterRow> rail = editor::ParametersOf(0x204C);
  ASSERT_EQ(rail.size(), 8u);
  EXPECT_EQ(editor::ParametersOf(0x2004).size(), 8u);
  // A parameter's name is the three-digit key, then the slot character, then the unit letter: 204,
  // 0 and m.
  EXPECT_EQ(rail[0].name, "2040m");
  EXPECT_EQ(rail[0].slot, '0');
  EXPECT_EQ(rail[0].unit, 'm');
  EXPECT_EQ(rail[7].label, "Rozstaw odbojnic [m]");
  // The hint is kept apart from the label, so the caption shown next to the field stays short.
  EXPECT_EQ(rail[7].hint, std::string("Dodatni: dwie na most, ujemny: jedna na łuku, zero: brak."_cp));
  EXPECT_EQ(editor::ParameterCaption(0x2140), "Plik tekstury podsypki");
  EXPECT_EQ(editor::ParametersOf(0x2140).size(), 6u);
  // Every signal file shares the main signal file's parameters, but keeps its own caption.
  EXPECT_EQ(editor::ParameterCaption(0x2A95), "Plik semafora");
  const std::vector<ParameterRow> signal = editor::ParametersOf(0x2A95);
  ASSERT_EQ(signal.size(), 7u);
  // The rows come from key 209, not 2A9, so the name starts with 209. The caption above is still
  // looked up under the record's own key.
  EXPECT_EQ(signal[0].name, "2091m");
  EXPECT_EQ(editor::ParameterCaption(0x2C90), "Plik tarczy");
  EXPECT_EQ(editor::ParametersOf(0x2C90).size(), 7u);
  EXPECT_TRUE(editor::ParametersOf(0x2B90).empty());  // a texture key is no signal file
  // A key without a row has neither caption nor parameters.
  EXPECT_EQ(editor::ParameterCaption(0x2D03), "");
  EXPECT_TRUE(editor::ParametersOf(0x2D03).empty());
}

TEST(ProperNames, SlotsAndUnits) {
  store::CurrentStoreScope scope;
  store::BinManager bin;
  store::CurrentStore = &bin;
  // The slots are read straight from the record's bytes, so the values are planted by offset
  // first.
  store::VsfRecord* r = bin.Allocate(0x2070, 1, false);
  r->SetU32At(20, uint32_t(-1500));
  r->SetU16At(24 + 0, 0);
  // 0xFFFF is also the upper half of -1500 (0xFFFFFA24), so this write overlaps the 32-bit value
  // at 20 without changing it.
  r->SetU16At(22, 0xFFFF);
  r->SetU16At(46, uint16_t(-250));
  // Only the low 12 bits belong to the angle. The four set bits above them must be gone when slot
  // r is read, leaving 455 tenths of a degree.
  r->SetU16At(50, 0xF000 | 455);
  int64_t v = 0;
  ASSERT_TRUE(editor::ReadSlot(r, '0', v));
  EXPECT_EQ(editor::ShowScaled(v, 'm'), "-1.5");
  ASSERT_TRUE(editor::ReadSlot(r, 'B', v));
  // B reads its word as unsigned and n, below, reads its word as signed, so 0xFFFF is 65535 here
  // and not -1.
  EXPECT_EQ(v, 0xFFFF);
  ASSERT_TRUE(editor::ReadSlot(r, 'n', v));
  EXPECT_EQ(v, -250);
  ASSERT_TRUE(editor::ReadSlot(r, 'r', v));
  EXPECT_EQ(editor::ShowScaled(v, 'd'), "45.5");
  // The unit letter picks the scaling: m divides by 1000, c by 100 and d by 10, k multiplies by
  // 1000, x prints hex and 0 leaves the number as it is.
  EXPECT_EQ(editor::ShowScaled(0x123456, 'x'), "0x123456");
  EXPECT_EQ(editor::ShowScaled(42, 0), "42");
  EXPECT_EQ(editor::ShowScaled(250, 'c'), "2.5");
  EXPECT_EQ(editor::ShowScaled(3, 'k'), "3000");
  int offset = 0, width = 0;
  EXPECT_TRUE(editor::SlotOffset('P', offset, width));
  EXPECT_EQ(offset, 50);
  EXPECT_TRUE(editor::SlotOffset('o', offset, width));
  EXPECT_EQ(offset, 48);
  // A character that names no slot is reported by the return value, so callers must check it
  // before they use the offset or the value.
  EXPECT_FALSE(editor::SlotOffset('#', offset, width));
  EXPECT_FALSE(editor::ReadSlot(r, '#', v));
}
