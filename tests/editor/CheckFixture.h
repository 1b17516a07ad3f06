#pragma once
// The error checker's tests share this fixture: a small store made current by the builder, and
// helpers to place objects and run one check alone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "editor/Errorcheck.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

namespace error_tests {

using namespace store;
using editor::ErrorCategories;
using editor::ErrorChecker;
using editor::NameOf;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

inline size_t IndexOf(int code) {
  const auto& t = ErrorCategories();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].code == code) return i;
  ADD_FAILURE() << "no category " << code;
  return 0;
}

inline std::vector<bool> Ticked(std::initializer_list<int> codes) {
  std::vector<bool> ticked(ErrorCategories().size(), false);
  for (int c : codes) ticked[IndexOf(c)] = true;
  return ticked;
}

inline std::vector<std::string> Texts(const ErrorChecker& c) {
  std::vector<std::string> out;
  for (const auto& l : c.lines) out.push_back(l.text);
  return out;
}

// A store with its header and one text record, made current by the builder.
struct ErrorChecks : ::testing::Test {
  BinManager store;
  StoreBuilder b{store};
  ErrorChecker checker;
  ErrorChecks() { store.Allocate(kKindText, 1, false); }
  ~ErrorChecks() override { CurrentStore = nullptr; }

  VsfRecord* Named(VsfRecord* r, std::string_view name) {
    SetCurveText(r, name);
    return r;
  }
  VsfRecord* Placed(uint16_t kind, const StorePoint& at, VsfRecord* parent) {
    VsfRecord* r = store.Allocate(kind, 1, false);
    r->Control1() = at;
    if (parent) r->nameLink = IdOfRecord(parent);
    return r;
  }
  VsfRecord* File(uint16_t kind, std::string_view text) {
    VsfRecord* f = store.Allocate(kind, 1, false);
    SetRecordText(f, text);
    return f;
  }
  // One check alone, on a checker with no lines yet.
  int Run(int code) {
    checker = ErrorChecker();
    return checker.RunCode(code);
  }
};

}  // namespace error_tests
