#pragma once
// Byte maps between the 8-bit code pages in which Polish text reaches the system (Windows-1250,
// the DOS code pages Mazovia and 852, ISO-8859-2), and the sort-key map of the Polish alphabet.
// A DBF table opened with translation passes its record bytes through such maps.
#include <array>
#include <cstddef>

class Conversion {
 public:
  // Identity, then entries start, start + 1, ... take the run's bytes (a zero-ended text) until
  // the run ends or entry 255 has been filled.
  constexpr Conversion(int start, const char* run) : table_() {
    for (int i = 0; i < 256; ++i) table_[i] = static_cast<unsigned char>(i);
    if (run == nullptr || start < 0) return;
    for (int i = start; i < 256 && *run != '\0'; ++i, ++run) table_[i] = static_cast<unsigned char>(*run);
  }

  // destination[i] = map[source[i]] for i below count; source and destination may be one buffer.
  void Translate(const void* source, void* destination, size_t count) const {
    const unsigned char* s = static_cast<const unsigned char*>(source);
    unsigned char* d = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < count; ++i) d[i] = table_[s[i]];
  }
  unsigned char operator[](unsigned char c) const { return table_[c]; }
  const std::array<unsigned char, 256>& Table() const { return table_; }

 private:
  std::array<unsigned char, 256> table_;
};

// The process-wide maps. They are constant data, complete before any code runs, so every thread
// may read them at any time.
extern const Conversion ConvIdentity;
extern const Conversion ConvUpperMazovia;
extern const Conversion ConvIsoToWin;
extern const Conversion ConvMazoviaToWin;
extern const Conversion ConvWinToMazovia;
extern const Conversion Conv852ToWin;
extern const Conversion ConvWinTo852;
extern const Conversion ConvKeyToWin;  // sort key 0x21 + k -> k-th character of the sort alphabet
extern const Conversion ConvWinToKey;  // character -> sort key; texts so mapped compare in Polish order
