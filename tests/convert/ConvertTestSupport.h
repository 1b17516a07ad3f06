#pragma once
// Small records of the kinds the export reads, on the current store, a sink for its text, and the
// fixture of the tests that turn a text scenery into a store and read the saved store back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/Exporter.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace convert_test {

// "node -1 0 <name> track <kind> 0 1.435 ..." with the given points (x y z each) and, for two-way
// tracks, the branch; `tail` goes before "endtrack".
inline std::string TrackText(const std::string& name, const std::string& kind, const std::string& p1,
                             const std::string& p2, const std::string& branch = "", const std::string& tail = "",
                             const std::string& texture = "rail") {
  std::string s = "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat vis " + texture +
                  " 4 grass 1 0.2 1.5 " + p1 + " 0 0 0 0 0 0 0 " + p2 + " 0 0";
  if (!branch.empty()) s += " " + branch;
  if (!tail.empty()) s += " " + tail;
  return s + " endtrack\r\n";
}

// A name record of `kind` holding `text`.
inline store::VsfRecord* Named(uint16_t kind, const std::string& text) {
  store::VsfRecord* r = store::CurrentStore->Allocate(kind, 1, false);
  store::SetRecordText(r, text);
  return r;
}

inline uint32_t Id(const store::VsfRecord* r) { return store::IdOfRecord(r); }

// An export sink that keeps the whole text.
struct StringSink : convert::ExportSink {
  std::string text;
  bool Put(std::string_view t) override {
    text += t;
    return true;
  }
};

// A scratch root as the working folder, scenery\t.scn written there and loaded as the current
// scenery, and the store a conversion saved in vsfdata, read back into bin_. The current scenery,
// store and store origin are restored after each test.
class SceneryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStatementParser();
    previous_ = CurrentScenery;
    wd_ = std::make_unique<testing_support::WorkingDir>(dir_.path());
  }
  void TearDown() override {
    scenery_.reset();
    CurrentScenery = previous_;
    wd_.reset();
    store::StoreOriginX = originX_, store::StoreOriginY = originY_;
  }
  // Loads the text as scenery\t.scn; with `joined` its includes are expanded and its tracks joined,
  // as the launcher does before an import.
  SymScenery& Load(const std::string& text, bool joined = true) {
    testing_support::WriteFile(dir_ / "scenery" / "t.scn", text);
    scenery_.reset();
    scenery_ = std::make_unique<SymScenery>(nullptr, "scenery\\t.scn");
    CurrentScenery = scenery_.get();
    scenery_->Load(true);
    if (!joined) return *scenery_;
    scenery_->ExpandIncludes(0);
    SymList* tracks = scenery_->List(symtype::Track);
    for (int i = 0; tracks && i < tracks->Count(); ++i)
      for (int j = i + 1; j < tracks->Count(); ++j)
        static_cast<SymTrack*>(tracks->ObjectAt(i))
            ->ConnectIfNear3D(*static_cast<SymTrack*>(tracks->ObjectAt(j)), false, 0.01);
    return *scenery_;
  }
  // Reads the saved store "vsfdata\<name>" into bin_.
  void ReadSaved(const std::string& fileName) {
    std::string error;
    EXPECT_EQ(bin_.LoadFromFile(dir_ / "vsfdata" / fileName.substr(8), &error), store::VsfLoad::Loaded)
        << error;
  }
  std::vector<store::VsfRecord*> OfKind(uint16_t kind) {
    std::vector<store::VsfRecord*> out;
    for (int i = 1; i < bin_.SlotCount(); ++i)
      if (store::VsfRecord* r = bin_.SlotAt(i); r && r->count >= 1 && r->kind == kind) out.push_back(r);
    return out;
  }
  std::string Text(store::VsfRecord* r) {
    store::CurrentStoreScope keep;
    store::CurrentStore = &bin_;
    return store::GetObjectText(r);
  }
  std::string NameText(store::VsfRecord* r) {
    store::CurrentStoreScope keep;
    store::CurrentStore = &bin_;
    return store::ReadNameText(r);
  }
  // The first record of the group whose text is `name`.
  store::VsfRecord* Named(uint16_t group, const std::string& name) {
    for (int i = 1; i < bin_.SlotCount(); ++i)
      if (store::VsfRecord* r = bin_.SlotAt(i); r && r->count >= 1 && r->Group() == group && Text(r) == name)
        return r;
    return nullptr;
  }

  testing_support::ScratchDir dir_;
  std::unique_ptr<testing_support::WorkingDir> wd_;
  std::unique_ptr<SymScenery> scenery_;
  SymScenery* previous_ = nullptr;
  store::CurrentStoreScope keepStore_;
  const double originX_ = store::StoreOriginX, originY_ = store::StoreOriginY;
  store::BinManager bin_{0};
};

}  // namespace convert_test
