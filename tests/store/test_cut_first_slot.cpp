// A store cut inside the first slot of its last record: the part of a slot the file ends with
// names the record's count, and a record appended behind the file must not become part of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "store/Binman.h"
#include "support/DamagedSamples.h"

using namespace store;

TEST(CutFirstSlot, ARecordAppendedBehindAFirstSlotCutShortReadsBackAsARecordOfItsOwn) {
  const testing_support::StoreFile* sample = nullptr;
  for (const testing_support::StoreFile& f : testing_support::SampleStoreFiles())
    if (f.name == "przyklad.vsf") sample = &f;
  ASSERT_NE(sample, nullptr);
  // przyklad.vsf ends with a two-slot record in slots 69 and 70: cut 40 bytes into slot 69.
  const std::string bytes = sample->bytes.substr(0, 69 * kSlotBytes + 40);
  ASSERT_EQ(int8_t(bytes[69 * kSlotBytes]), 2);
  BinManager s;
  ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded);
  VsfRecord* made = s.Allocate(0x4001, 1, false);
  ASSERT_NE(made, nullptr);
  const int at = s.SlotCount() - 1;
  const std::string grown = s.SaveToBytes();
  BinManager back;
  ASSERT_EQ(back.LoadFromBytes(grown.data(), grown.size()), VsfLoad::Loaded);
  bool found = false;
  testing_support::EachStoreRecord(back, [&](int n, const VsfRecord* r) {
    if (n == at && r->kind == 0x4001) found = true;
  });
  EXPECT_TRUE(found) << "the record appended in slot " << at << " is read back inside the cut record";
}
