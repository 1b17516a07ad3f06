// VSF stores: any bytes load or are refused without a crash, a hang or an unbounded allocation;
// the read-only walks (texts, descriptions, base, name and second-slot links, neighbours) stay
// inside the store over every record; beyond that a loaded store saves, the saved file loads
// again, and from the second save on the bytes stay the same.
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
  // A load repairs and joins in that order, so a store that a join moved can take one more
  // repair when it is read again; from then on it is stable.
  BinManager u;
  FUZZ_CHECK(u.LoadFromFile(second, &error) == VsfLoad::Loaded);
  const auto third = fuzz::Root() / "third.vsf";
  FUZZ_CHECK(u.SaveToFile(third, &error));
  FUZZ_CHECK(fuzz::ReadFile(second) == fuzz::ReadFile(third));
  return 0;
}
