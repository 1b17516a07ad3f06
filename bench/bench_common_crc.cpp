// CRC-32 throughput over a 64 MiB buffer, ours beside zlib's crc32 on the same bytes; ours also
// held to the table method, as on a processor without carry-less multiplication.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

#include "common/Crc.h"

namespace {

// Filled on the first call, which main makes before the benchmarks run, and shared from then on,
// so both libraries read the same bytes. The fixed seed repeats the data from run to run.
const std::string& Buffer() {
  static const std::string data = [] {
    std::string s(64u << 20, '\0');
    std::mt19937_64 gen(1);
    // Eight bytes go in per draw. 64 MiB is 67 108 864 bytes, a multiple of 8, so 8 388 608 draws
    // leave no zero tail.
    for (size_t i = 0; i + 8 <= s.size(); i += 8) {
      uint64_t v = gen();
      s.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
    }
    return s;
  }();
  return data;
}

void BM_Crc32_Ours(benchmark::State& state) {
  const std::string& b = Buffer();
  for (auto _ : state)
    benchmark::DoNotOptimize(Crc32Update(b.data(), static_cast<int64_t>(b.size()), 0xFFFFFFFF));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}

void BM_Crc32_OursTables(benchmark::State& state) {
  const std::string& b = Buffer();
  // Set before the timed loop and raised again after it, or benchmarks that run later would be
  // held to the tables too.
  Crc32LimitMethod(Crc32Method::Tables);
  for (auto _ : state)
    benchmark::DoNotOptimize(Crc32Update(b.data(), static_cast<int64_t>(b.size()), 0xFFFFFFFF));
  Crc32LimitMethod(Crc32Method::WideCarrylessMultiply);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}

void BM_Crc32_Zlib(benchmark::State& state) {
  const std::string& b = Buffer();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        crc32(0L, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}

}  // namespace

BENCHMARK(BM_Crc32_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_OursTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const std::string& b = Buffer();
  // zlib is given 0 and does its own inversion, ours is handed 0xFFFFFFFF; the results must still
  // agree, or the speeds would not compare the same work.
  if (Crc32Update(b.data(), static_cast<int64_t>(b.size()), 0xFFFFFFFF) !=
      crc32(0L, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()))) {
    std::fprintf(stderr, "CRC mismatch against zlib\n");
    return 1;
  }
  static const char* const kMethods[] = {"tables", "carry-less multiply", "wide carry-less multiply"};
  // The method's number picks its name, so kMethods must keep the order of the enum's values.
  benchmark::AddCustomContext("crc32_method", kMethods[static_cast<int>(Crc32ActiveMethod())]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
