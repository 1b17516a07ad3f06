// "KIERUNK.CSV" texts (the direction lines and cells neighbouring areas exchange): any bytes read
// into a store and a cell map without a crash, a hang or an unbounded allocation; every line is
// counted once at most, and the lines taken can be listed and written out again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "convert/DirectionLines.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Storewide.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  store::CurrentStoreScope keep;
  store::BinManager bin;
  store::CurrentStore = &bin;
  store::CellFile cells;
  const convert::DirectionReadResult r =
      convert::ReadDirectionLines(bin, text, &cells, {}, 500000, 300000, "PUWG1992");
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  FUZZ_CHECK(r.added >= 0 && r.duplicates >= 0 && r.outside >= 0 && r.otherSystem >= 0 && r.rejected >= 0);
  FUZZ_CHECK(size_t(r.added + r.duplicates + r.outside + r.otherSystem + r.rejected + r.cellLines) <=
             lines + 1);
  const std::vector<convert::GuideLine> found = convert::FindDirectionLines(bin, 500, 300, true);
  convert::DirectionLinesText(bin, found, "PUWG1992");
  for (const convert::GuideLine& line : found) convert::GuideItemText(line);
  return 0;
}
