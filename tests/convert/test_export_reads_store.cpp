// The scenery export reads the store and writes nothing into it: over every sample store and each
// of its targets (and none), with every option on, the store is byte for byte as loaded after the
// export, and a second export writes the same text as the first (what the export fills in for
// itself - a track's gauge, texture or bed, a signal's type - holds for its run alone).
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <regex>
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

// The same over the sources: no file of the export writes into a record (a setter, a text, an
// allocation or deletion, an assignment through a record pointer). The allowed lines write the
// export's own state, named with the reason.
TEST(ExportReadsStore, NoFileOfTheExportWritesARecord) {
  const std::vector<std::string> files = {"convert/Exporter.cpp",    "convert/Exporter.h",
                                          "convert/ExportObjects.cpp", "convert/ExportTerrain.cpp",
                                          "convert/ExportClosing.cpp", "convert/Eventtext.cpp"};
  const std::vector<std::pair<std::string, std::string>> allowed = {
      // The table of includes found on disk, a map entry.
      {"convert/Exporter.cpp", "it->second = path && std::filesystem::is_regular_file(*path, ec);"},
      // The run's table of the types signals take from their include files.
      {"convert/Eventtext.cpp", "if (signalTypes && type != 0) signalTypes->types[signal] = type;"},
  };
  const std::regex write(
      R"((->|\.)Set[A-Za-z0-9]*At\(|\b(SetObjectText|SetRecordText|SetCurveText|SetPlateText|DeleteRecord|CreateRecord)\(|)"
      R"(\.Allocate\(|TakeSlotBehind\(|\w+->[\w.\[\]()]+\s*(=|\+=|-=|\|=|&=|\^=)[^=]|Bytes\(\)\[[^\]]*\]\s*=[^=]|)"
      R"((End1|End2|Control1|Control2)\(\)\s*=[^=])");
  std::string found;
  for (const std::string& rel : files) {
    const std::string text = testing_support::ReadFile(testing_support::SourceDir() / rel);
    ASSERT_FALSE(text.empty()) << rel;
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string l = text.substr(start, end - start);
      start = end + 1;
      const size_t first = l.find_first_not_of(" \t");
      if (first == std::string::npos || l.compare(first, 2, "//") == 0) continue;
      l.erase(0, first);
      if (!std::regex_search(l, write)) continue;
      if (std::find(allowed.begin(), allowed.end(), std::pair{rel, l}) != allowed.end()) continue;
      found += rel + ":" + std::to_string(line) + ": " + l + "\n";
    }
  }
  EXPECT_EQ(found, "");
}
