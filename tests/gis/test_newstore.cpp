// New empty VSF files: what the generator's edits accept, the file it writes and how the editor
// reads it back, and the overview picture's grid.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "gis/Newstore.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

TEST(NewStoreInput, CoordinatesAndNamesAreCheckedAsTyped) {
  const struct {
    const char* text;
    int32_t value;
  } numbers[] = {{"-500000", 500000}, {"640123", 640123}, {"", 0}, {"abc", 0}, {"12.5", 0}, {"1e6", 0},
                 {"99999999999", 0}};
  for (const auto& n : numbers) EXPECT_EQ(gis::CoordinateOfText(n.text), n.value) << n.text;

  EXPECT_TRUE(gis::NewStoreAllowed(150000, 850000, "a"));
  EXPECT_TRUE(gis::NewStoreAllowed(850000, 150000, "a"));
  EXPECT_FALSE(gis::NewStoreAllowed(149999, 500000, "a"));
  EXPECT_FALSE(gis::NewStoreAllowed(500000, 850001, "a"));
  EXPECT_FALSE(gis::NewStoreAllowed(500000, 500000, ""));

  const struct {
    const char* typed;
    const char* name;
  } names[] = {{"C:\\x\\abc def", "abc_def"}, {"nowy", "nowy"},   {"..\\..\\etc", "etc"}, {"a/../b", "a_.._b"},
               {"x:y", "y"},                  {"a\"b|c?*", "a_b_c__"}, {"tab\there", "tab_here"}, {"dir\\", ""}};
  for (const auto& n : names) EXPECT_EQ(gis::NewStoreName(n.typed), n.name) << n.typed;
}

TEST(NewStoreInput, HeaderOriginIsRoundedDownToEightKilometres) {
  const gis::NewStoreHeader h = gis::HeaderFor(503456, 487456);
  EXPECT_EQ(h.eastKm, 496);
  EXPECT_EQ(h.viewX, 61079552);
  EXPECT_EQ(h.northKm, 480);
  EXPECT_EQ(h.viewY, (487456 - 480000) * 8192);
  // The far corner of the range still fits the view words.
  const gis::NewStoreHeader far = gis::HeaderFor(850000, 850000);
  EXPECT_EQ(far.eastKm, 848);
  EXPECT_EQ(far.viewX, 2000 * 8192);
}

TEST(NewStoreInput, OverviewClickGivesTheGridPoint) {
  // 10 pixels right of the left edge, 20 above the bottom edge of a picture 654 pixels high.
  EXPECT_EQ(gis::OverviewPoint(10, 654 - 20, 654), std::make_pair(181000, 153000));
}

TEST(NewStoreFile, HoldsHeaderAndTexturesAndOpensUpgraded) {
  testing_support::ScratchDir dir;
  store::BinManager editorStore;
  store::CurrentStore = &editorStore;
  std::string error;
  ASSERT_TRUE(gis::WriteEmptyStore(dir / "abc_def.VSF", 503456, 487456, &error)) << error;
  EXPECT_EQ(store::CurrentStore, &editorStore);

  const std::string bytes = testing_support::ReadFile(dir / "abc_def.VSF");
  ASSERT_EQ(bytes.size(), 3u * 128);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  auto u16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
  };
  EXPECT_EQ(u32(8), 3u);
  EXPECT_EQ(bytes.substr(56, 8), "PUWG1992");
  EXPECT_EQ(u32(64), (480u << 16) | 496u);
  EXPECT_EQ(u32(20), 61079552u);
  EXPECT_EQ(u32(24), uint32_t(7456 * 8192));
  EXPECT_EQ(u32(28), 12u);
  // The rail texture, then the ballast texture.
  EXPECT_EQ(u16(128 + 2), 0x2004);
  EXPECT_EQ(bytes.substr(128 + 52, 17), std::string("\x10Rail_screw_used1"));
  EXPECT_EQ(u32(128 + 20), 6000u);
  EXPECT_EQ(u16(128 + 28), 21);
  EXPECT_EQ(u16(128 + 30), 0);
  EXPECT_EQ(u16(128 + 32), 0);
  EXPECT_EQ(u16(128 + 34), 150);
  EXPECT_EQ(u16(128 + 36), 180);
  EXPECT_EQ(u16(256 + 2), 0x2104);
  EXPECT_EQ(bytes.substr(256 + 52, 18), std::string("\x11" "1435mm/TpBpS-new2"));
  EXPECT_EQ(u32(256 + 20), 6000u);
  EXPECT_EQ(u32(256 + 24), 1000u);
  for (int at : {28, 30, 32, 34, 36, 38}) EXPECT_EQ(u16(256 + at), at == 28 ? 0 : at == 30 ? 600 : 900) << at;

  // The editor's loading brings version 3 up to date and keeps the view on the typed point.
  store::BinManager opened;
  ASSERT_EQ(opened.LoadFromFile(dir / "abc_def.VSF", &error), store::VsfLoad::Loaded) << error;
  ASSERT_NE(opened.Header(), nullptr);
  EXPECT_GT(opened.Header()->version.Get(), 3);
  EXPECT_EQ(opened.Header()->OriginEastKm(), 496);
  EXPECT_EQ(opened.Header()->OriginNorthKm(), 480);
  EXPECT_EQ(opened.Header()->viewX.Get(), 61079552);
  store::CurrentStore = nullptr;
}

// A file that cannot be written gives the reason; the store given back is the one that was
// current, and an existing file of that name stays as it was.
TEST(NewStoreFile, UnwritableFileGivesAReasonAndKeepsTheCurrentStore) {
  testing_support::ScratchDir dir;
  store::BinManager editorStore;
  store::CurrentStore = &editorStore;
  fs::create_directories(dir / "taken.VSF");
  std::string error;
  EXPECT_FALSE(gis::WriteEmptyStore(dir / "taken.VSF", 500000, 500000, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(store::CurrentStore, &editorStore);
  EXPECT_FALSE(gis::WriteEmptyStore(dir / "missing" / "x.VSF", 500000, 500000, &error));
  EXPECT_EQ(store::CurrentStore, &editorStore);
  store::CurrentStore = nullptr;
}
