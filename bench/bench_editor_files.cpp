// The editor's save of a numbered version (statistics, the store written through a temporary
// file, the save log) beside a bare write of the same bytes; a click's pick beside a bare scan
// of every slot's kind and key point. The store is generated: 1 M slots.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "editor/Edfiles.h"
#include "editor/Picking.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

constexpr int kSlots = 1000000;

// Tracks in chains, loose points, name records and poles, spread over 100 km.
store::BinManager& Generated() {
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(kSlots + 16);
    store::VsfRecord* prev = nullptr;
    for (int i = 1; i < kSlots; ++i) {
      const int k = i % 10;
      const uint16_t kind = k < 6 ? 0x4001 : k < 8 ? 0x1000 : k == 8 ? 0x2040 : 0x8000;
      store::VsfRecord* r = m->Allocate(kind, 1, false);
      for (int p = 0; p < 4; ++p)
        r->points[p] = store::MakePoint((i % 1000) * 8192 * 100 + p, (i / 1000) * 8192 * 100, 0);
      if (kind == 0x2040) store::SetRecordText(r, "tekstura/tor" + std::to_string(i));
      if (k < 6 && prev) {
        r->end1Link = store::IdOfRecord(prev) + 1;
        prev->end2Link = store::IdOfRecord(r);
      }
      prev = k < 6 ? r : nullptr;
    }
    std::memcpy(m->Header()->coordinateSystem, "PUWG1992", 8);
    m->Header()->SetOriginKm(500, 400);
    return m;
  }();
  return *s;
}

// The benchmark's simulator root with its VSF folder.
const std::filesystem::path& Root() {
  static std::filesystem::path root = [] {
    std::filesystem::path r = bench_support::BenchDir() / "root";
    std::filesystem::create_directories(r / "vsfdata");
    std::filesystem::current_path(r);
    plat::RootPath::ClearCache();
    return r;
  }();
  return root;
}

void BM_SaveVersion(benchmark::State& state) {
  store::BinManager& store = Generated();
  const std::filesystem::path vsf = Root() / "vsfdata";
  editor::EditorFiles files;
  for (auto _ : state) {
    editor::SaveOutcome out = files.SaveVersion(store, "Linia.VSF", "", nullptr, 0, 0, 9);
    if (!out.saved) state.SkipWithError(out.error.c_str());
    state.PauseTiming();
    std::filesystem::remove(vsf / out.fileName);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * store.SlotCount() * store::kSlotBytes);
}
BENCHMARK(BM_SaveVersion)->Unit(benchmark::kMillisecond)->Iterations(8);

// Yardstick: the same bytes written to a temporary file, flushed to disk and renamed.
void BM_BareWrite(benchmark::State& state) {
  store::BinManager& store = Generated();
  const std::filesystem::path vsf = Root() / "vsfdata";
  for (auto _ : state) {
    const std::string temp = (vsf / "bare.tmp").string();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The slots gathered into 4 MiB pieces, each written with one call.
    std::string piece;
    piece.reserve(size_t(4) << 20);
    for (int n = 0; n < store.SlotCount(); ++n) {
      piece.append(reinterpret_cast<const char*>(store.SlotAt(n)), store::kSlotBytes);
      if (piece.size() >= (size_t(4) << 20) || n + 1 == store.SlotCount()) {
        if (::write(fd, piece.data(), piece.size()) < 0) break;
        piece.clear();
      }
    }
    ::fsync(fd);
    ::close(fd);
    std::filesystem::rename(temp, vsf / "bare.VSF");
    state.PauseTiming();
    std::filesystem::remove(vsf / "bare.VSF");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * store.SlotCount() * store::kSlotBytes);
}
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_Pick(benchmark::State& state) {
  store::BinManager& store = Generated();
  int32_t x = 12345 * 8192;
  for (auto _ : state) {
    benchmark::DoNotOptimize(editor::PickNearest(store, 2, 0xFFFFFFFFu, x, 5000 * 8192));
    x += 8192;
  }
}
BENCHMARK(BM_Pick)->Unit(benchmark::kMillisecond);

// Yardstick: every slot's kind and key point read, the nearest track kept.
void BM_BareScan(benchmark::State& state) {
  store::BinManager& store = Generated();
  int32_t x = 12345 * 8192;
  for (auto _ : state) {
    uint64_t best = UINT64_MAX;
    const store::VsfRecord* found = nullptr;
    for (int s = 1; s < store.SlotCount(); ++s) {
      const store::VsfRecord* r = store.SlotAt(s);
      if ((r->kind.Get() & 0xF000) != 0x4000) continue;
      const uint64_t d = uint64_t(std::llabs(int64_t(x) - r->points[1].x.Get())) +
                         uint64_t(std::llabs(int64_t(5000 * 8192) - r->points[1].y.Get()));
      if (d < best) best = d, found = r;
    }
    benchmark::DoNotOptimize(found);
    x += 8192;
  }
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
