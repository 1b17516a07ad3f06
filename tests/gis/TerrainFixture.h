#pragma once
// Small terrain stores built in the test: a flat ground of two triangles, loose points, and the
// editor's height source installed for the store's height lookup.
#include <gtest/gtest.h>

#include <vector>

#include "store/Binman.h"
#include "store/EditorState.h"
#include "support/StoreBuilder.h"

namespace gis_test {

using store::StorePoint;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

class TerrainStore : public ::testing::Test {
 public:
  TerrainStore() : build(bin), saved_(store::CurrentEditorState) { store::CurrentEditorState = &state; }
  ~TerrainStore() override {
    store::CurrentEditorState = saved_;
    store::CurrentStore = nullptr;
  }
  // Two counter-clockwise triangles over -1000..1000 m at height zm.
  std::vector<VsfRecord*> FlatGround(double zm, uint16_t kind = 0x3000) {
    return {build.Triangle(P(-1000, -1000, zm), P(1000, -1000, zm), P(1000, 1000, zm), kind),
            build.Triangle(P(-1000, -1000, zm), P(1000, 1000, zm), P(-1000, 1000, zm), kind)};
  }
  uint32_t Id(const VsfRecord* r) const { return store::IdOfRecord(r); }
  std::vector<VsfRecord*> Records(bool (*which)(const VsfRecord*)) const {
    std::vector<VsfRecord*> out;
    bin.EachCountedSlot([&](VsfRecord* r) {
      if (which(r)) out.push_back(r);
    });
    return out;
  }
  // Every link word of every triangle names 0 or the first slot of a record in use.
  void ExpectNoLinkToFreedSlots() const {
    bin.EachCountedSlot([&](VsfRecord* r) {
      if (!store::IsTriangle(r)) return;
      for (int off : {4, 12, 16, 68, 72, 76}) {
        const uint32_t link = r->U32At(off);
        if (link == 0) continue;
        const VsfRecord* named = bin.RecordAt(link);
        EXPECT_TRUE(named && named->count >= 1 && link / 128 < uint32_t(bin.SlotCount()))
            << "slot " << store::SlotOf(r) << " word " << off << " names " << link;
      }
    });
  }

  store::BinManager bin;
  testing_support::StoreBuilder build;
  store::EditorState state;

 private:
  store::EditorState* saved_;
};

}  // namespace gis_test
