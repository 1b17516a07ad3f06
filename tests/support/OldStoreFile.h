#pragma once
// A VSF file of an old version built slot by slot, as the layout of that version has it: for the
// tests of the upgrade chain and of the load of older files.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "store/Binclass.h"

namespace testing_support {

// A whole file of an old version, slot by slot as the layout of that version has it.
class OldFile {
 public:
  explicit OldFile(int version) : slots_(1) {
    std::memset(&slots_[0], 0, 128);
    unsigned char* h = slots_[0].Bytes();
    if (version == 0) {
      std::memcpy(h + 4, "PUWG", 4);  // the name at offset 4, the origin at 8
      SetU32(h + 8, 300u << 16 | 500u);
      return;
    }
    SetU32(h + 8, uint32_t(version));
    std::memcpy(h + 56, "PUWG1992", 8);
    SetU32(h + 64, 300u << 16 | 500u);
    if (version >= 13) h[0] = 1, h[2] = 1;  // count 1, kind 0x0001
  }
  int Add(uint16_t kind) {
    slots_.emplace_back();
    std::memset(&slots_.back(), 0, 128);
    slots_.back().kind = kind;
    slots_.back().count = 1;
    return int(slots_.size()) - 1;
  }
  int AddName(uint16_t kind, std::string_view text) {
    int n = Add(kind);
    unsigned char* b = slots_[size_t(n)].Bytes();
    b[52] = uint8_t(text.size());  // length at 52, the characters from 53
    std::memcpy(b + 53, text.data(), text.size());
    return n;
  }
  store::VsfRecord& operator[](int n) { return slots_[size_t(n)]; }
  std::string Bytes() const {
    return std::string(reinterpret_cast<const char*>(slots_.data()), slots_.size() * 128);
  }
  static uint32_t Id(int slot) { return uint32_t(slot) * 128; }

 private:
  static void SetU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
  }
  std::vector<store::VsfRecord> slots_;
};

}  // namespace testing_support
