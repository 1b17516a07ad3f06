#pragma once
// Small records of the kinds the export reads, on the current store, and a sink for its text.
#include <string>
#include <string_view>

#include "convert/Exporter.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace convert_test {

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

}  // namespace convert_test
