/*
 * Sets up a store in memory with one track and ten pole files, from which tests fetch a file by
 * name and string poles along the track. The store that was current before comes back when the
 * fixture goes.
 */
#pragma once
// The catenary tests' store: a 200 m straight and a chain of pole types of one family, with the
// helpers that build rows of wired poles on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

namespace catenary_test {

using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

class CatenaryFixture : public ::testing::Test {
 protected:
  CatenaryFixture() : build_(store_) {
    track_ = build_.Straight(P(0, 0, 100), P(200, 0, 100));
    files_ = build_.PoleFiles({"SB165-3k", "ST165-3k", "SK165-3k", "SB165-3krs", "SB165-kotwak",
                               "SB165-kotwap", "SB165-zwis1d", "SB165/-", "SB165/s", "SB165-3k-kotwa"});
  }
  ~CatenaryFixture() override { store::CurrentStore = saved_; }
  uint32_t Id(const VsfRecord* r) const { return store::IdOfRecord(r); }
  VsfRecord* File(const char* name) {
    for (VsfRecord* f : files_)
      if (store::ReadNameText(f) == name) return f;
    // An unknown name gives null, which Row hands on to PoleRow unchecked.
    return nullptr;
  }
  std::string FileName(const VsfRecord* pole) { return store::ReadNameText(store::RecordById(pole->word84)); }
  // Poles stand at 20, 70, 120 and 170 m, so more than four run past the end of the 200 m track.
  std::vector<VsfRecord*> Row(int n, const char* file = "SB165-3k", double y = -3) {
    std::vector<store::StorePoint> at;
    for (int i = 0; i < n; ++i) at.push_back(P(20 + 50.0 * i, y, 0));
    return build_.PoleRow(track_, at, File(file));
  }

  // Must stay declared before build_, so that the old pointer is taken before the builder is
  // constructed.
  store::BinManager* saved_ = store::CurrentStore;
  store::BinManager store_;
  StoreBuilder build_;
  VsfRecord* track_ = nullptr;
  std::vector<VsfRecord*> files_;
};

}  // namespace catenary_test
