/*
 * Each test gets its own store and a builder that fills it, with helpers that add poles and
 * straight roads of kind 0x5001.
 */
#pragma once
// A small store for the Virtual Bus exports: named poles and roads, the store current meanwhile.
#include <gtest/gtest.h>

#include <string_view>

#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

class VBusStore : public ::testing::Test {
 protected:
  VBusStore() : build(bin) { store::CurrentStore = &bin; }
  // Runs before bin is destroyed, so the global never points at a dead store; an earlier current
  // store is not restored.
  ~VBusStore() override { store::CurrentStore = nullptr; }
  // An empty name skips SetObjectText.
  store::VsfRecord* NamedPole(const store::StorePoint& at, float heading, std::string_view name) {
    store::VsfRecord* p = build.Pole(at, nullptr, nullptr, 1, heading);
    if (!name.empty()) store::SetObjectText(p, name);
    return p;
  }
  store::VsfRecord* Road(double x1, double y1, double x2, double y2) {
    return build.Straight(testing_support::P(x1, y1), testing_support::P(x2, y2), 0x5001);
  }
  // Must stay declared before build, which is constructed from it.
  store::BinManager bin;
  testing_support::StoreBuilder build;
};

