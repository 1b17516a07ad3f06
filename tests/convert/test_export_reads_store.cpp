// The scenery export reads the store and writes nothing into it: over every sample store and each
// of its targets (and none), with every option on, the store is byte for byte as loaded after the
// export, and a second export writes the same text as the first (what the export fills in for
// itself - a track's gauge, texture or bed, a signal's type - holds for its run alone).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ConvertTestSupport.h"
#include "convert/Exporter.h"
#include "convert/ExportTargets.h"
#include "store/Texts.h"
#include "store/Binman.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string StoreImage(const store::BinManager& bin) {
  std::string out;
  for (int n = 0; n < bin.SlotCount(); ++n)
    if (const store::VsfRecord* r = bin.ReadSlotAt(n)) out.append(reinterpret_cast<const char*>(r), store::kSlotBytes);
  return out;
}

std::string Differences(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return "slot counts differ";
  std::string out;
  for (size_t i = 0; i < a.size() && out.size() < 400; ++i)
    if (a[i] != b[i]) out += " slot " + std::to_string(i / 128) + " byte " + std::to_string(i % 128);
  return out;
}

std::string ExportText(store::BinManager& bin, store::VsfRecord* target, bool fixTextures) {
  convert::SceneryExporter exporter(bin);
  for (const convert::ExportOptionCode& option : convert::kExportOptionCodes) exporter.options.*option.flag = true;
  exporter.options.fixTextures = fixTextures;
  exporter.options.groupOnly = false;
  exporter.programVersion = "1.0";
  exporter.date = "2026-12-18";
  exporter.storeFileName = "vsfdata\\sample.vsf";
  exporter.randomBelow = [](int) { return 0; };
  convert_test::StringSink sink;
  EXPECT_TRUE(exporter.ExportTo(sink, target, true));
  return sink.text;
}

}  // namespace

TEST(ExportReadsStore, EverySampleStoreStaysAsLoaded) {
  const fs::path folder = testing_support::SourceDir() / "sample" / "vsfdata";
  int stores = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".vsf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    store::BinManager bin;
    std::string error;
    if (bin.LoadFromFile(entry.path(), &error) != store::VsfLoad::Loaded) continue;
    ++stores;
    const std::string loaded = StoreImage(bin);
    std::vector<store::VsfRecord*> targets = convert::ExportTargets(bin);
    targets.push_back(nullptr);
    for (store::VsfRecord* target : targets) {
      for (bool fix : {true, false}) {
        const std::string first = ExportText(bin, target, fix);
        const std::string now = StoreImage(bin);
        EXPECT_TRUE(now == loaded) << Differences(now, loaded);
        EXPECT_EQ(ExportText(bin, target, fix), first);
        if (const char* dump = std::getenv("VARNOLET_EXPORT_DUMP"); dump && target && fix)
          testing_support::WriteFile(fs::path(dump) / (entry.path().stem().string() + "-" +
                                                       std::to_string(store::IdOfRecord(target)) + ".scn"),
                                     first);
      }
    }
  }
  EXPECT_GE(stores, 5);
}
