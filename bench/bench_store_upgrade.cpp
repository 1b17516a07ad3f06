// Upgrading a store of 1 M records from version 0 beside loading its result saved at version 17
// (which runs no upgrade step): the cost of the whole chain against a plain load.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/Binman.h"

namespace {

constexpr int kRecords = 1000000;

// A version-0 file: old line kinds of all four groups, name records of both surface kinds,
// cross sections, curve parameters, turnouts, poles and points, with links between them.
const std::string& Version0File() {
  static const std::string bytes = [] {
    std::vector<store::VsfRecord> slots(size_t(kRecords) + kRecords / 10 + 1);
    std::memset(slots.data(), 0, slots.size() * 128);
    unsigned char* h = slots[0].Bytes();
    std::memcpy(h + 4, "PUWG", 4);
    slots[0].SetU32At(8, 400u << 16 | 500u);
    size_t n = 1;
    for (int i = 0; i < kRecords; ++i) {
      store::VsfRecord& r = slots[n];
      int k = i % 20;
      uint16_t kind = k < 6     ? uint16_t(0x200 + (k % 4) * 0x40 + 1)
                      : k == 6  ? 0x2001
                      : k == 7  ? 0x2002
                      : k == 8  ? 0x7202
                      : k == 9  ? 0x7401
                      : k == 10 ? 0x4010
                      : k < 14  ? 0x8001
                      : k < 17  ? 0x1000
                                : 0x200 + 2;
      r.kind = kind;
      for (int p = 0; p < 4; ++p) r.points[p] = store::MakePoint(i * 100 + p * 30, i * 7 - p * 20, i % 1000);
      uint32_t id = uint32_t(n) * 128;
      if (kind == 0x2001 || kind == 0x2002) {
        const char* text = i % 3 ? "river bank" : "asphalt";
        r.Bytes()[52] = uint8_t(std::strlen(text));
        std::memcpy(r.Bytes() + 53, text, std::strlen(text));
      }
      if (k < 6 && n > 1) r.end1Link = id - 128, r.nameLink = uint32_t(128 * (1 + (i % 1000)));
      // Poles stand at the track that opened their group of twenty.
      if (kind == 0x8001)
        r.end2Link = id + 128, r.word84 = 128 * 7,
        r.nameLink = id - uint32_t(k + 1) * 128;  // past the turnout's two slots
      if (kind == 0x7401) r.nameLink = id - 128;
      r.Bytes()[80] = uint8_t(i % 7), r.Bytes()[83] = uint8_t(i % 3);
      ++n;
      if (kind == 0x4010) {
        slots[n].kind = 0x4018;
        slots[n].points[3] = store::MakePoint(i * 100 + 90, i * 7 + 40, 0);
        ++n;
      }
    }
    slots.resize(n);
    return std::string(reinterpret_cast<const char*>(slots.data()), slots.size() * 128);
  }();
  return bytes;
}

// The upgraded store as a version-17 file: loading it runs only the joining pass.
const std::string& Version17File() {
  static const std::string bytes = [] {
    store::BinManager s;
    const std::string& v0 = Version0File();
    s.LoadFromBytes(v0.data(), v0.size());
    s.Header()->version = 17;
    std::string out;
    out.reserve(size_t(s.SlotCount()) * 128);
    for (int n = 0; n < s.SlotCount(); ++n) out.append(reinterpret_cast<const char*>(s.SlotAt(n)), 128);
    return out;
  }();
  return bytes;
}

// Loads the bytes as a file would be loaded, once an iteration.
void LoadEach(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    store::BinManager s;
    if (s.LoadFromBytes(bytes.data(), bytes.size()) != store::VsfLoad::Loaded)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(s.SlotAt(1));
  }
  state.counters["slots"] = double(bytes.size() / 128);
}

void BM_UpgradeVersion0(benchmark::State& state) { LoadEach(state, Version0File()); }
BENCHMARK(BM_UpgradeVersion0)->Unit(benchmark::kMillisecond);

// Yardstick: the same store, already at version 17.
void BM_LoadVersion17(benchmark::State& state) { LoadEach(state, Version17File()); }
BENCHMARK(BM_LoadVersion17)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
