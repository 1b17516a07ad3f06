// VSF stores: any bytes load or are refused without a crash, a hang or an unbounded allocation;
// the read-only walks (texts, descriptions, base, name and second-slot links, neighbours) stay
// inside the store over every record; beyond that a loaded store saves, the saved file loads
// again, and saving that gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Texts.h"

using namespace store;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CurrentStoreScope keep;
  BinManager s;
  if (s.LoadFromBytes(data, size) != VsfLoad::Loaded) return 0;
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) continue;
    GetObjectText(r);
    DescribeObject(r);
    GetObjectTextWithKind(r, 0x40);
    GetPlateKilometreText(r);
    OtherLinkedObjectText(r);
    BaseRecordOf(r);
    NameRecordOf(r);
    SecondSlot(r);
    uint8_t flag = static_cast<uint8_t>(n & 1);
    const VsfRecord* w = r;
    for (int i = 0; w && i < 20; ++i) w = NeighbourByDirection(w, flag);
  }
  const auto first = fuzz::Root() / "first.vsf";
  const auto second = fuzz::Root() / "second.vsf";
  std::string error;
  FUZZ_CHECK(s.SaveToFile(first, &error));
  BinManager t;
  FUZZ_CHECK(t.LoadFromFile(first, &error) == VsfLoad::Loaded);
  FUZZ_CHECK(t.SaveToFile(second, &error));
  FUZZ_CHECK(fuzz::ReadFile(first) == fuzz::ReadFile(second));
  return 0;
}
