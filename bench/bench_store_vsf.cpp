// Loading and saving a VSF store of 1 M records beside a raw read and write of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

// The benchmarks share one store of this many records, built on first use and kept for the whole
// run, so the loads, saves and raw passes all move the same amount of data.
constexpr int kRecords = 1000000;

using bench_support::BenchDir;

// A store like an edited scenery: tracks in chains, turnouts, points, names and poles.
store::BinManager& Generated() {
  // The static initialiser runs once, on the first call; callers ask for the store before their
  // timed loop, so building it is not measured.
  static std::unique_ptr<store::BinManager> s = [] {
    // One in ten records is a two-slot turnout: 1 M records fill 1.1 M slots.
    auto m = std::make_unique<store::BinManager>(kRecords + kRecords / 10 + 16);
    store::VsfRecord* prev = nullptr;
    for (int i = 0; i < kRecords; ++i) {
      int k = i % 10;
      // Of every ten records, five are 0x4001, one is the two-slot 0x4010, two are 0x1000, and one
      // each is 0x2040 and 0x8000.
      uint16_t kind = k < 5 ? 0x4001 : k == 5 ? 0x4010 : k < 8 ? 0x1000 : k == 8 ? 0x2040 : 0x8000;
      store::VsfRecord* r = m->Allocate(kind, kind == 0x4010 ? 2 : 1, false);
      for (int p = 0; p < 4; ++p) r->points[p] = store::MakePoint(i * 100 + p, i * 7 - p, i % 1000);
      if (kind == 0x2040) store::SetRecordText(r, "tekstura/tor" + std::to_string(i));
      // Links run both ways between neighbours. Records 10 to 14 form one chain with four joints;
      // record 15 clears prev, so record 20 starts a new chain.
      if (k < 5 && prev) {
        r->end1Link = store::IdOfRecord(prev) + 1;
        prev->end2Link = store::IdOfRecord(r);
      }
      prev = k < 5 ? r : nullptr;
    }
    std::memcpy(m->Header()->coordinateSystem, "PUWG1992", 8);
    m->Header()->SetOriginKm(500, 400);
    return m;
  }();
  return *s;
}

std::filesystem::path SavedFile() {
  // Written once, then reused by the load, the raw read and the raw write, which therefore handle
  // identical bytes.
  static std::filesystem::path file = [] {
    auto f = BenchDir() / "store.vsf";
    Generated().SaveToFile(f);
    return f;
  }();
  return file;
}

void BM_LoadVsf(benchmark::State& state) {
  auto file = SavedFile();
  for (auto _ : state) {
    // A fresh store for each iteration, so allocating and freeing its slots counts towards the
    // load time.
    store::BinManager s;
    if (s.LoadFromFile(file) != store::VsfLoad::Loaded) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(s.SlotAt(1));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(file)));
}

void BM_RawRead(benchmark::State& state) {
  auto file = SavedFile();
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    // malloc leaves the buffer unfilled, so the yardstick does not pay for a zeroing pass before
    // the read.
    char* buffer = static_cast<char*>(std::malloc(size_t(st.st_size)));
    size_t got = 0;
    // One read() may return fewer bytes than asked for, so the loop goes on from got; end of file
    // or an error ends it.
    while (got < size_t(st.st_size)) {
      ssize_t n = ::read(fd, buffer + got, size_t(st.st_size) - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(file)));
}

void BM_SaveVsf(benchmark::State& state) {
  store::BinManager& s = Generated();
  auto file = BenchDir() / "saved.vsf";
  for (auto _ : state) {
    if (!s.SaveToFile(file)) state.SkipWithError("save failed");
  }
  // Slots are 128 bytes each: about 1.1 M of them make some 141 MB per save.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.SlotCount()) * 128);
}

// The same bytes written by one write() into a new file; with `durable`, also flushed to disk
// and renamed into place as a safe save must be.
void RawWrite(benchmark::State& state, bool durable) {
  store::BinManager& s = Generated();
  std::string bytes;
  {
    // The bytes are read into memory before the timed loop, so only the writing is measured.
    auto file = SavedFile();
    bytes.resize(std::filesystem::file_size(file));
    int fd = ::open(file.c_str(), O_RDONLY);
    if (::read(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) state.SkipWithError("read failed");
    ::close(fd);
  }
  auto file = BenchDir() / "raw.vsf";
  auto temp = BenchDir() / "raw.vsf.tmp";
  for (auto _ : state) {
    // O_TRUNC empties what an earlier iteration left, so each pass starts from length zero.
    int fd = ::open((durable ? temp : file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    // The flush must come before the rename; otherwise a crash could leave the final name on a
    // file whose data never reached the disk.
    if (durable) ::fsync(fd);
    ::close(fd);
    if (durable) std::rename(temp.c_str(), file.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.SlotCount()) * 128);
}

void BM_RawWrite(benchmark::State& state) { RawWrite(state, false); }
void BM_RawWriteDurable(benchmark::State& state) { RawWrite(state, true); }

}  // namespace

// Wall-clock time is used because waiting for the disk, above all in fsync, hardly shows up as CPU
// time.
BENCHMARK(BM_LoadVsf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveVsf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWriteDurable)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
