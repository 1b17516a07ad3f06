#pragma once
// Small records of the kinds the export reads, on the current store.
#include <string>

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

}  // namespace convert_test
