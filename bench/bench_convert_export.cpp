// Exporting a store of 1 M records as scenery text beside a plain writer of as many bytes of
// lines of numbers (std::to_chars) into the same kind of file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "BenchSupport.h"
#include "convert/Exporter.h"
#include "platform/FileIo.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

// Total of the records made below: 8 single ones (the file record, texture, bed and so on) and 999
// 992 from the loop.
constexpr int kRecords = 1000000;

using bench_support::BenchDir;

// A scenery's mix: chained tracks (straights and arcs) with textures and beds, turnouts, roads,
// rivers, event and isolated-section names, and the records the track export passes over; then as
// many again of terrain triangles, cross-section chains with posts, stitchings, forest walls with
// their fans, poles with spans, signals and point objects.
struct Generated {
  std::unique_ptr<store::BinManager> bin;
  // Points to a record allocated from bin and is not freed here. Moving Generated moves only the
  // unique_ptr, so the manager stays where it is and the pointer holds.
  store::VsfRecord* fileRecord = nullptr;
};

// Built on the first call. Both benchmarks call it ahead of their timed loops, so generating the
// records is not measured.
Generated& Store() {
  static Generated g = [] {
    Generated s;
    // Turnouts (0x4011) ask Allocate for 2 where the others ask for 1. They are one record in 40,
    // about 25 000 extra, which the spare tenth covers.
    s.bin = std::make_unique<store::BinManager>(kRecords + kRecords / 10 + 64);
    store::BinManager& m = *s.bin;
    s.fileRecord = m.Allocate(store::kKindSceneryName, 1, false);
    for (int w = 0; w < 16; ++w) s.fileRecord->SetU16At(20 + 2 * w, 0xFFFF);
    store::SetRecordText(s.fileRecord, "scenery\\EXPORT.SCN");
    std::memcpy(m.Header()->coordinateSystem, "PUWG1992", 8);
    m.Header()->SetOriginKm(500, 400);
    store::VsfRecord* texture = m.Allocate(0x2040, 1, false);
    store::SetRecordText(texture, "rail_screw_used1");
    texture->SetU32At(20, 4000), texture->SetU16At(34, 150), texture->SetU16At(28, 20);
    store::VsfRecord* bed = m.Allocate(0x2100, 1, false);
    store::SetRecordText(bed, "TpD1");
    bed->SetU16At(30, 200), bed->SetU16At(32, 3000), bed->SetU16At(36, 500), bed->SetU16At(40, 50);
    store::VsfRecord* event = m.Allocate(0x2E40, 1, false);
    store::SetRecordText(event, "sem_a_info");
    store::VsfRecord* grass = m.Allocate(0x2030, 1, false);
    store::SetRecordText(grass, "grass");
    store::VsfRecord* post = m.Allocate(0x2072, 1, false);
    store::SetRecordText(post, "hm=tra/hm*I.inc *T *X *Y *Z *A");
    store::VsfRecord* poleType = m.Allocate(0x2080, 1, false);
    store::SetRecordText(poleType, "tra/slup-2k.inc");
    store::VsfRecord* wireType = m.Allocate(0x2500, 1, false);
    wireType->SetU16At(32, 3000), wireType->SetU16At(34, 4000), wireType->SetU16At(48, 3);
    store::VsfRecord* prev = nullptr;
    store::VsfRecord* section = nullptr;
    store::VsfRecord* firstSection = nullptr;
    store::VsfRecord* pole = nullptr;
    for (int i = 0; i < kRecords - 8; ++i) {
      // The mix repeats every 40 records: k 0 to 19 are the track side, 20 to 37 the ground and
      // catenary, and 38 and 39 go round again as 18 and 19.
      int k = i % 40;
      // Each record starts 24 576 units further along x, and after 50 000 records a new row begins
      // 8 192 000 units up in y. The largest x, 49 999 * 24 576 = 1 228 775 424, still fits in
      // int32_t.
      int32_t x = (i % 50000) * 8192 * 3, y = (i / 50000 * 1000 + i % 977) * 8192, z = (i % 13) * 4096;
      if (k >= 20 && k < 38) {
        // The ground, catenary, signals and objects along the tracks.
        uint16_t kind = k < 24    ? 0x3080
                        : k < 28  ? 0x7201
                        : k == 28 ? 0x7300
                        : k == 29 ? 0x7900
                        : k < 34  ? 0x8000
                        : k < 36  ? 0x9001
                                  : 0xA000;
        store::VsfRecord* r = m.Allocate(kind, 1, false);
        r->End1() = store::MakePoint(x, y, z);
        r->Control1() = store::MakePoint(x + 8192, y + 100, z + 10);
        r->Control2() = store::MakePoint(x + 16384, y + 8192 * 3, z + 20);
        r->End2() = store::MakePoint(x + 24576, y + 300, z);
        if (kind == 0x3080) {
          r->word80 = store::IdOfRecord(grass);
        } else if (kind == 0x7201) {
          // A section lies across the tracks: the ends set above are replaced by points 81 920
          // units to either side in y, with Control2 midway.
          r->End1() = store::MakePoint(x, y - 8192 * 10, z),
          r->End2() = store::MakePoint(x, y + 8192 * 10, z);
          r->Control2() = store::MakePoint(x, y, z);
          r->value = i * 250;
          // Ten pairs of 16-bit values fill bytes 88 to 127, mirrored about the middle: pairs p
          // and 9 - p get the same numbers. For p = 4, pairs 4 and 5 both hold 2000 and -800, the
          // latter stored as 64736.
          for (int p = 0; p < 5; ++p) {
            r->SetU16At(88 + 4 * p, uint16_t(6000 - 1000 * p)), r->SetU16At(90 + 4 * p, uint16_t(-200 * p));
            r->SetU16At(88 + 4 * (9 - p), uint16_t(6000 - 1000 * p)),
                r->SetU16At(90 + 4 * (9 - p), uint16_t(-200 * p));
          }
          // k 24 begins a chain and carries the post; 25 to 27 join on. A link holds the
          // neighbour's id as it is when it meets that record's first end, and the id plus 1 when
          // it meets the second. Tracks and poles are linked the same way.
          if (k == 24) {
            firstSection = r;
            r->word80 = store::IdOfRecord(post);
          } else if (section) {
            section->end2Link = store::IdOfRecord(r);
            r->end1Link = store::IdOfRecord(section) + 1;
          }
          section = r;
        } else if (kind == 0x7300) {
          // Relies on k 24 to 27 having come just before: firstSection is then the section of k 24
          // and section that of k 27, the two ends of this run's chain. Moving this kind ahead of
          // them would leave both null in the first run.
          r->nameLink = store::IdOfRecord(section);
          r->SetU32At(68, store::IdOfRecord(firstSection) + 1);
          r->SetU32At(80, 2);
          r->SetU32At(88, store::IdOfRecord(section) + 1);
          r->SetU32At(92, store::IdOfRecord(firstSection));
        } else if (kind == 0x7900) {
          r->length = 24578;
          r->value = i * 25;
          r->nameLink = store::IdOfRecord(firstSection) + 1;
          r->SetU16At(80, 3);
        } else if (kind == 0x8000) {
          r->angle = 1.5f;
          r->word84 = store::IdOfRecord(poleType);
          r->SetU32At(104, store::IdOfRecord(wireType));
          store::SetObjectText(r, "s" + std::to_string(i));
          // k 30 starts a new line of poles, and 31 to 33 each join the one before, which makes
          // three spans per run.
          if (k > 30 && pole) {
            pole->end2Link = store::IdOfRecord(r);
            r->end1Link = store::IdOfRecord(pole) + 1;
          }
          pole = r;
        } else {
          r->angle = 0.5f;
          store::SetObjectText(r, kind == 0x9001 ? "sem" + std::to_string(i) : "models/lamp.t3d");
        }
        continue;
      }
      if (k >= 20) k -= 20;  // plain tracks fill the rest
      // Records 38 and 39 arrive here as 18 and 19, so they become 0xA000, not tracks.
      uint16_t kind = k < 10    ? 0x4001
                      : k < 13  ? 0x4002
                      : k == 13 ? 0x4011
                      : k == 14 ? 0x5001
                      : k == 15 ? 0x6001
                      : k < 18  ? 0x7101
                                : 0xA000;
      store::VsfRecord* r = m.Allocate(kind, kind == 0x4011 ? 2 : 1, false);
      r->End1() = store::MakePoint(x, y, z);
      r->Control1() = store::MakePoint(x + 8192, y + 100, z);
      r->Control2() = store::MakePoint(x + 16384, y + 200, z);
      r->End2() = store::MakePoint(x + 24576, y + 300, z);
      // The straight distance between the ends, sqrt(24576² + 300²) = 24577.8, rounded to a whole
      // number.
      r->length = 24578;
      r->value = i * 25;
      r->limit = 255;
      r->offset = k >= 10 && k < 13 ? 300 * 8192 : 0;
      r->word84 = store::IdOfRecord(texture);
      r->word88 = store::IdOfRecord(bed);
      if (k == 3) r->word100 = store::IdOfRecord(event) | 2;
      if (k < 10 && prev) {
        r->end1Link = store::IdOfRecord(prev) + 1;
        prev->end2Link = store::IdOfRecord(r);
      }
      store::SetObjectText(r, "t" + std::to_string(i));
      // Clearing prev after k 9 ends the chain, so tracks come in chains of ten with nine joints,
      // and the next run's k 0 starts unlinked.
      prev = k < 10 ? r : nullptr;
    }
    return s;
  }();
  return g;
}

// Gives 0 when the file cannot be examined, which the yardstick takes to mean that no export has
// run yet.
size_t FileSize(const std::filesystem::path& p) {
  std::error_code ec;
  auto n = std::filesystem::file_size(p, ec);
  return ec ? 0 : size_t(n);
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that does not fall, so a difference
// between two readings shows only growth beyond the earlier peak.
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// One export of the whole store into scenery/EXPORT.SCN, from the scratch folder.
bool ExportOnce(Generated& g, std::string& error) {
  convert::SceneryExporter exporter(*g.bin);
  exporter.options.trackBeds = exporter.options.signs = exporter.options.roads = exporter.options.rivers = true;
  exporter.options.switchBeds = exporter.options.bufferStops = exporter.options.curveLimits = true;
  exporter.options.triangles = exporter.options.sectionTerrain = exporter.options.hectometre = true;
  exporter.options.stitching = exporter.options.walls = exporter.options.poles = exporter.options.wires = true;
  exporter.options.decor = true;
  exporter.date = "2026-12-14";
  return exporter.Export(g.fileRecord, "scenery\\EXPORT.SCN", "scenery\\EXPORT.INC", &error);
}

void BM_Export(benchmark::State& state) {
  Generated& g = Store();
  // The exporter is given relative paths, while the sizes are read under BenchDir(), so the
  // working directory must be set before the first export.
  std::filesystem::current_path(BenchDir());
  long before = PeakKb();
  for (auto _ : state) {
    std::string error;
    if (!ExportOnce(g, error)) state.SkipWithError(error.c_str());
  }
  size_t bytes = FileSize(BenchDir() / "scenery/EXPORT.SCN");
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
  state.counters["MB"] = double(bytes) / 1e6;
  // Read before the whole file is loaded below, since that load could raise the peak itself. The
  // store was already built when before was taken, so it is not counted as growth.
  state.counters["peak_growth_MB"] = double(PeakKb() - before) / 1024.0;
  // What the mix wrote, so the figures say they cover the ground and the catenary.
  std::string text;
  if (plat::ReadWholeFile(BenchDir() / "scenery/EXPORT.SCN", text)) {
    auto count = [&](const char* what) {
      double n = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    state.counters["triangles_nodes"] = count(" triangles ");
    state.counters["traction_nodes"] = count(" traction ");
    state.counters["includes"] = count("include ");
  }
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(3);

// As many bytes of lines of numbers as the export wrote, through the same atomic file writer.
void BM_Yardstick_PlainFormat(benchmark::State& state) {
  // As many bytes as the export writes: one export first when none ran before it (the
  // repetitions are shuffled, so the yardstick may come first).
  Generated& g = Store();
  size_t target = FileSize(BenchDir() / "scenery/EXPORT.SCN");
  if (target == 0) {
    std::filesystem::current_path(BenchDir());
    std::string error;
    if (!ExportOnce(g, error)) state.SkipWithError(error.c_str());
    target = FileSize(BenchDir() / "scenery/EXPORT.SCN");
  }
  // With a target of 0 the loop below would end at once and time an empty file, so 300 MiB stands
  // in.
  if (target == 0) target = 300u << 20;
  for (auto _ : state) {
    plat::AtomicFileWriter file(BenchDir() / "plain.txt");
    std::string buffer;
    char number[32];
    size_t written = 0;
    // written moves only when a chunk of at least 1 MiB is flushed, so the file ends on a whole
    // chunk and may pass the target by about one.
    for (int i = 0; written < target; ++i) {
      for (int k = 0; k < 4; ++k) {
        // Dividing by 8192 is exact in binary, and to_chars writes the shortest text that reads
        // back the same: i = 0, k = 1 gives 0.1251220703125. The longest double it can write this
        // way fits in 32 characters.
        auto end = std::to_chars(number, number + sizeof number, (i * 3 + k) / 8192.0 + 0.125).ptr;
        buffer.append(number, end);
        buffer += ' ';
      }
      buffer += "\r\n";
      if (buffer.size() >= (1u << 20)) {
        written += buffer.size();
        file.Write(buffer);
        buffer.clear();
      }
    }
    file.Write(buffer);
    if (!file.Commit()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * target));
}
BENCHMARK(BM_Yardstick_PlainFormat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The two names are those of the functions registered above, export first and yardstick second,
  // so renaming either means changing it here as well.
  return bench_support::RatioMain(argc, argv, {{"export/plain format", "BM_Export", "BM_Yardstick_PlainFormat", "<= 3 x"}});
}
