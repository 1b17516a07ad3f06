// The layer configuration (names and colours kept in colour records), the colour modes of the
// map, and the questions before a direction line's end is moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "editor/Layerconfig.h"
#include "editor/Layers.h"
#include "editor/Picking.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using namespace editor;
using testing_support::P;

namespace {

// Keeps the process-wide colour tables and layer names as they were.
class ColourTablesKept {
 public:
  ColourTablesKept() {
    std::memcpy(colours_, store::LayerColours, sizeof colours_);
    names_ = store::LayerNames;
  }
  ~ColourTablesKept() {
    std::memcpy(store::LayerColours, colours_, sizeof colours_);
    store::LayerNames = names_;
    // A store read takes its origin and options.
    store::StoreOriginX = x_, store::StoreOriginY = y_;
    std::memcpy(store::OptionWords, options_, sizeof options_);
  }

 private:
  int32_t colours_[2][256];
  double x_ = store::StoreOriginX, y_ = store::StoreOriginY;
  uint32_t options_[4] = {store::OptionWords[0], store::OptionWords[1], store::OptionWords[2],
                          store::OptionWords[3]};
  std::array<std::string, 256> names_;
};

class LayerConfig : public ::testing::Test {
 protected:
  LayerConfig() : build(bin) {
    store::ClearSlot(bin.Allocate(0x2000, 1, false));  // the header comes with the first slot
    store::BuildLayerNames();
    store::ResetLayerColours();
  }
  int ColourRecords(int layer) {
    int n = 0;
    for (int s = 1; s < bin.SlotCount(); ++s)
      n += bin.SlotAt(s)->count >= 1 && bin.SlotAt(s)->kind.Get() == 0x0100 + layer;
    return n;
  }

  ColourTablesKept kept;
  store::CurrentStoreScope scope;
  store::BinManager bin;
  testing_support::StoreBuilder build;
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd{dir.path()};  // renames are logged in the working folder
};

}  // namespace

TEST(ColourMode, StarModesShowTracksAloneAndGiveTheViewBack) {
  uint32_t visible = 0x7FF, saved = 0xFFFFFFFFu;
  EXPECT_EQ(ChangeColourMode(4, false, true, visible, saved), 4);  // "Kolory wg prędkości (*)"
  EXPECT_EQ(visible, 2u);
  EXPECT_EQ(saved, 0x7FFu);
  // A second (*) mode keeps the remembered view, not the tracks-only one.
  EXPECT_EQ(ChangeColourMode(6, false, true, visible, saved), 6);
  EXPECT_EQ(saved, 0x7FFu);
  EXPECT_EQ(ChangeColourMode(2, false, true, visible, saved), 2);  // "Kolory grup"
  EXPECT_EQ(visible, 0x7FFu);
  // A plain mode leaves a view the user chose alone.
  visible = 0x13;
  EXPECT_EQ(ChangeColourMode(0, false, true, visible, saved), 0);
  EXPECT_EQ(visible, 0x13u);
}

TEST(ColourMode, AutomaticFollowsTheMapBackgroundAndStrangeModesArePlain) {
  struct Case {
    int asked;
    bool map;
    int expected;
  } cases[] = {{-1, true, 1}, {-1, false, 0}, {7, false, 0}, {3, true, 3}};
  for (const Case& c : cases) {
    uint32_t visible = 0xFF, saved = 0xFFFFFFFFu;
    EXPECT_EQ(ChangeColourMode(c.asked, c.map, true, visible, saved), c.expected) << c.asked;
  }
  // Without "Dla (*) ukryj wszystko oprócz torów" the view stays, but is still remembered.
  uint32_t visible = 0x1F, saved = 0;
  EXPECT_EQ(ChangeColourMode(5, false, false, visible, saved), 5);
  EXPECT_EQ(visible, 0x1Fu);
  EXPECT_EQ(saved, 0x1Fu);
}

TEST(LayerColourText, ReadsWhatTheUserTypes) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0x000000FF", 255},
      {"0X00ff00", 0xFF00},
      {"$FF0000", 0xFF0000},
      {"255", 255},
      {" 12 ", 12},
      {"-1", -1},
      {"0xFFFFFFFF", -1},
      {"", 0},
      {"0x", 0},
      {"czerwony", 0},
      {"12a", 0},
      {"0x1FFFFFFFF", 0},
      {"4294967295", 0},
      {"2147483647", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseColourText(c.text), c.value) << c.text;
  EXPECT_EQ(ColourText(255), "0x000000FF");
  EXPECT_EQ(ColourText(-1), "0xFFFFFFFF");
}

TEST_F(LayerConfig, ListItemsShowNamesCountsAndLengths) {
  build.Straight(P(0, 0), P(100, 0));
  build.Straight(P(100, 0), P(300, 0));
  LayerCounts c;
  CountLayers(c);
  EXPECT_EQ(c.counts[0x40], 2u);
  const std::string tracks = LayerListItem(bin, 0x40, c);
  EXPECT_EQ(tracks.rfind("0x40 " + store::LayerNames[0x40] + "\t2 - 0.30km", 0), 0u) << tracks;
  EXPECT_EQ(LayerListItem(bin, 0x4F, c), "0x4F " + store::LayerNames[0x4F]);
  EXPECT_EQ(GroupCountLine(c, 4), "2");
  EXPECT_EQ(GroupCountLine(c, 9), "");

  // A layer's own name comes from its colour record; an empty one leaves the number alone.
  SaveLayer(bin, 0x41, 0, "Boczne", "0xFF", "0");
  EXPECT_EQ(LayerListItem(bin, 0x41, c), "0x41 Boczne");
  SaveLayer(bin, 0x41, 0, "", "0xFF", "0");
  EXPECT_EQ(LayerListItem(bin, 0x41, c), "0x41");
}

TEST_F(LayerConfig, SavingALayerMakesOneColourRecordAndColoursAtOnce) {
  const LayerEdits fresh = EditsForLayer(bin, 0x43);
  EXPECT_EQ(fresh.slot, 0);
  EXPECT_EQ(fresh.name, "");
  EXPECT_EQ(fresh.colour1, ColourText(store::LayerColours[0][0x43]));
  EXPECT_EQ(fresh.colour2, ColourText(store::LayerColours[1][0x43]));

  const int slot = SaveLayer(bin, 0x43, fresh.slot, "Główne"_cp, "0x0000FF", "zielony");
  ASSERT_GT(slot, 0);
  EXPECT_EQ(store::LayerColours[0][0x43], 0xFF);
  EXPECT_EQ(store::LayerColours[1][0x43], 0) << "a colour that is no number is black";
  EXPECT_EQ(ColourRecords(0x43), 1);
  // Saved again, by its slot or found again after a slip of the remembered one.
  EXPECT_EQ(SaveLayer(bin, 0x43, slot, "Główne"_cp, "0x00FF00", "1"), slot);
  store::VsfRecord* other = bin.Allocate(0x0144, 1, false);
  store::VsfRecord* otherSlot = other;
  int otherIndex = 0;
  for (int s = 1; s < bin.SlotCount(); ++s)
    if (bin.SlotAt(s) == otherSlot) otherIndex = s;
  EXPECT_EQ(SaveLayer(bin, 0x43, otherIndex, "Główne"_cp, "0x00FF00", "1"), slot);
  EXPECT_EQ(ColourRecords(0x43), 1);
  EXPECT_EQ(int(other->kind.Get()), 0x0144) << "the other layer's record is left alone";

  const LayerEdits shown = EditsForLayer(bin, 0x43);
  EXPECT_EQ(shown.slot, slot);
  EXPECT_EQ(shown.name, "Główne"_cp);
  EXPECT_EQ(shown.colour1, "0x0000FF00");
  EXPECT_EQ(shown.colour2, "0x00000001");
  // The file keeps what the tables show.
  ASSERT_TRUE(bin.SaveToFile(dir.path() / "kolory.vsf"));
  store::BinManager loaded;
  ASSERT_EQ(loaded.LoadFromFile(dir.path() / "kolory.vsf"), store::VsfLoad::Loaded);
  store::ResetLayerColours();
  store::CurrentStore = &loaded;
  store::LoadLayerColours();
  EXPECT_EQ(store::LayerColours[0][0x43], 0xFF00);
  EXPECT_EQ(store::LayerColours[1][0x43], 1);
}

TEST(LayerConfigDamaged, NonsenseStoresListAndSave) {
  ColourTablesKept kept;
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd(dir.path());
  store::CurrentStoreScope scope;
  store::BuildLayerNames();
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const std::string bytes = testing_support::NonsenseStore(seed, 300);
    store::BinManager s;
    std::string error;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size(), &error), store::VsfLoad::Loaded) << error;
    store::CurrentStore = &s;
    LayerCounts c;
    CountLayers(c);
    for (int layer = 0; layer < 256; ++layer) {
      EXPECT_EQ(LayerListItem(s, layer, c).rfind("0x", 0), 0u);
      EditsForLayer(s, layer);
    }
    for (int g = 0; g < 16; ++g) GroupCountLine(c, g);
    const int slot = SaveLayer(s, seed, int(seed * 7), "x", "1", "2");
    ASSERT_GT(slot, 0);
    EXPECT_EQ(int(s.SlotAt(slot)->kind.Get()), int(0x0100 + seed));
    ASSERT_TRUE(s.SaveToFile(dir.path() / "again.vsf", &error)) << error;
  }
}

TEST_F(LayerConfig, DirectionLineMovesThatAskFirst) {
  store::VsfRecord* line = build.DirectionLine(P(0, 0), P(100, 0));
  struct Case {
    int action;
    double x, y;
    int expected;
  } cases[] = {
      {4, 150, 0, dlwNone},                  // longer
      {4, 80, 10, dlwNone},                  // 80 % of the length
      {4, 60, 0, dlwShorten},                // below 70 %
      {4, -80, 0, dlwReverse},               // behind end 1: turned round
      {4, -10, 0, dlwReverse | dlwShorten},  // turned round and short
      {1, 150, 0, dlwReverse | dlwShorten},  // end 1 past end 2
      {1, -30, 0, dlwNone},                  // end 1 further back
      {2, -50, 0, dlwNone},                  // a control point asks nothing
      {3, -50, 0, dlwNone},
  };
  for (const Case& c : cases) {
    const store::StorePoint to = P(c.x, c.y);
    EXPECT_EQ(DirectionLineWarnings(line, c.action, to.x, to.y), c.expected) << c.action << " " << c.x;
  }
  line->baseLink = 128u * 1;  // a line on a base follows its base: nothing to ask
  EXPECT_EQ(DirectionLineWarnings(line, 4, P(-50, 0).x, 0), dlwNone);
  EXPECT_EQ(DirectionLineWarnings(nullptr, 4, 0, 0), dlwNone);
}
