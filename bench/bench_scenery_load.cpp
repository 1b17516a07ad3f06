// Loading a large text scenery the way the program does (the main file, then every include
// expanded through its include line with its parameters), beside three yardsticks: reading the
// bytes, a bare scan that splits them into whitespace-separated tokens and counts them, and
// touching once as much fresh memory as the loaded scenery holds (also by how long the system's
// memory lay free before, BM_FreshMemoryAged). An include file is counted once
// per include that expands it, in the load and in the scan alike.
//
// The scenery is generated once per run under the system's temporary folder (VARNOLET_BENCH_MB
// sets its size in MB, 200 by default; VARNOLET_BENCH_DIR keeps it in a folder of one's choice
// and reuses it on later runs; VARNOLET_BENCH_SHORT=1 makes the second corpus, of short statements
// only, about ten thousand a megabyte; VARNOLET_BENCH_LAUNCHER=1 lays the main file out so that
// the launcher's choice of the scenery reads all of it, for BM_ChooseScenery): a main file with header
// directives, global statements and include lines, and many include files with a realistic mix of tracks,
// terrain triangles, models, memory cells, event launchers, events, parameterised includes and comments.
// Each timed load runs in a process of its own, as a user's first load of a scenery (LoadScenery).
// Every benchmark runs five times, shuffled among the others (--benchmark_repetitions=N says how
// many): the ratios printed at the end are the medians of the repetitions' ratios, with their range.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/BenchRatio.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "scenery/Symarena.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symfile.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtriangles.h"

namespace fs = std::filesystem;

namespace {

// Small deterministic generator, so every run measures the same text.
struct Rng {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 11);
  }
  int Int(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  std::string Num(double lo, double hi, const char* pattern = "0.###") {
    double v = lo + (hi - lo) * (Next() % 1000000) / 1e6;
    return plat::FormatFloat(pattern, v);
  }
};

// A track as scenery authors lay them: the far end one chord length from the near one, a curve's
// control vectors pointing along the chord into the track (a track whose ends lie kilometres apart
// with its vectors pointing outward is repaired by splitting it, which no real scenery asks for).
void AppendTrack(std::string& out, Rng& r, int id) {
  const double x = -5000 + r.Int(1000000) * 0.01, z = -5000 + r.Int(1000000) * 0.01;
  const std::string y = r.Num(0, 300);
  const double length = 20 + r.Int(18000) * 0.01;
  const double turn = r.Int(3600) * 0.1 * 3.14159265358979 / 180;
  const double dx = std::cos(turn), dz = std::sin(turn);
  out += "node -1 0 t" + std::to_string(id) + " track normal " + plat::FormatFloat("0.##", length) +
         " 1.435 0.25 20 25 1 flat vis\r\n";
  out += "rpd/rail_screw_used1 4 rpd/tp-beton-stare 0.2 0.5 1.1\r\n";
  out += plat::FormatFloat("0.###", x) + " " + y + " " + plat::FormatFloat("0.###", z) + " 0\r\n";
  if (r.Int(3) == 0) {
    // Control vectors a third of the chord long, bent aside by at most a tenth of it.
    const double along = length / 3, aside = (r.Int(2001) - 1000) * length / 10000;
    auto v = [](double value) { return plat::FormatFloat("0.###", value); };
    out += v(dx * along - dz * aside) + " 0 " + v(dz * along + dx * aside) + " " + v(-dx * along - dz * aside) +
           " 0 " + v(-dz * along + dx * aside) + "\r\n";
  } else {
    out += "0 0 0 0 0 0\r\n";
  }
  out += plat::FormatFloat("0.###", x + dx * length) + " " + y + " " + plat::FormatFloat("0.###", z + dz * length) +
         " 0 " + (r.Int(4) == 0 ? r.Num(-900, 900, "0") : "0") + "\r\n";
  if (r.Int(5) == 0) out += "event1 ev" + std::to_string(id) + "_a\r\nvelocity 40\r\n";
  out += "endtrack\r\n";
}

void AppendTriangles(std::string& out, Rng& r, int id) {
  out += "node -1 0 none triangles grass-" + std::to_string(r.Int(9)) + "\r\n";
  int n = 3 * (4 + r.Int(12));
  double bx = (r.Int(20000) - 10000), bz = (r.Int(20000) - 10000);
  for (int i = 0; i < n; ++i) {
    out += plat::FormatFloat("0.##", bx + r.Int(400) * 0.25) + " " + r.Num(0, 300, "0.##") + " " +
           plat::FormatFloat("0.##", bz + r.Int(400) * 0.25) + " " + r.Num(-0.2, 0.2) + " " + r.Num(0.9, 1) +
           " " + r.Num(-0.2, 0.2) + " " + r.Num(0, 40, "0.####") + " " + r.Num(0, 40, "0.####");
    out += (i + 1 < n) ? " end\r\n" : "\r\nendtri\r\n";
  }
}

void AppendMisc(std::string& out, Rng& r, int id) {
  const std::string n = std::to_string(id);
  switch (r.Int(8)) {
    case 0:
      out += "node 1000 0 m" + n + " model " + r.Num(-5000, 5000) + " " + r.Num(0, 300) + " " +
             r.Num(-5000, 5000) + " " + r.Num(0, 360) + " obiekty/dom" + std::to_string(r.Int(40)) +
             ".t3d none endmodel\r\n";
      break;
    case 1:
      out += "node -1 0 mc" + n + " memcell " + r.Num(-5000, 5000) + " 1 " + r.Num(-5000, 5000) +
             " blok_wolny 0 0 t" + n + " endmemcell\r\n";
      break;
    case 2:
      out += "node 300 0 el" + n + " eventlauncher " + r.Num(-5000, 5000) + " 1 " + r.Num(-5000, 5000) +
             " 2 none 0 ev" + n + "_a none condition mc" + n + " * * * end\r\n";
      break;
    case 3:
      out += "event ev" + n + "_a updatevalues 0 mc" + n + " Tm 40 0 endevent\r\n";
      out += "event ev" + n + "_b multiple 0 none ev" + n + "_a ev" + n + "_c endevent\r\n";
      break;
    case 4:
      out += "event ev" + n + "_c putvalues 2.5 none " + r.Num(-5000, 5000) + " 0 " + r.Num(-5000, 5000) +
             " ShuntAllow 0 0 endevent\r\n";
      break;
    case 5:
      out += "include bench/sig.inc S" + n + " " + r.Num(-5000, 5000) + " 0 " + r.Num(-5000, 5000) + " " +
             r.Num(0, 360) + " 5 end\r\n";
      break;
    case 6:
      out += "// odcinek " + n + ": tory i sieć trakcyjna\r\n";
      break;
    default:
      out += "event ev" + n + "_d switch 0.5 zw" + n + " 1 endevent\r\n\r\n";
      break;
  }
}

struct Corpus {
  fs::path root;
  std::vector<std::string> includes;  // names as the scenery writes them, "bench/partNNNN.inc"
  std::vector<fs::path> files;        // every file of the scenery on disk
  uint64_t bytes = 0;
  bool keep = false;  // VARNOLET_BENCH_DIR: left in place for later runs
  // How many times each file is read as statements: once for the main file, once per include
  // line naming an include file.
  std::vector<uint64_t> uses;
  uint64_t expandedBytes = 0;
};

// Counts the include lines naming each file of the corpus (outside any timing).
void CountUses(Corpus& c) {
  std::map<std::string, uint64_t> named;
  std::string buf;
  for (const fs::path& p : c.files) {
    plat::ReadWholeFile(p, buf);
    size_t i = 0;
    bool afterInclude = false;
    while (i < buf.size()) {
      while (i < buf.size() && static_cast<unsigned char>(buf[i]) <= 32) ++i;
      size_t b = i;
      while (i < buf.size() && static_cast<unsigned char>(buf[i]) > 32) ++i;
      std::string_view w(buf.data() + b, i - b);
      if (afterInclude) ++named[std::string(w)];
      afterInclude = w == "include";
    }
  }
  c.uses.clear();
  c.expandedBytes = 0;
  for (const fs::path& p : c.files) {
    const std::string rel = fs::relative(p, c.root / "scenery").generic_string();
    const uint64_t n = p.filename() == "bench.scn" ? 1 : named[rel];
    c.uses.push_back(n);
    c.expandedBytes += n * fs::file_size(p);
  }
}

// VARNOLET_BENCH_LAUNCHER=1: the main file says "FirstInit" before its include lines and ends with
// train sets, so choosing the scenery in the launcher (which reads the main file and expands the
// includes after "FirstInit" at once) reads every file of it.
bool LauncherLayout() {
  static const bool on = [] {
    const char* e = std::getenv("VARNOLET_BENCH_LAUNCHER");
    return e && *e && *e != '0';
  }();
  return on;
}

// VARNOLET_BENCH_SHORT=1: the second corpus, of short statements only.
bool ShortStatements() {
  static const bool on = [] {
    const char* e = std::getenv("VARNOLET_BENCH_SHORT");
    return e && *e && *e != '0';
  }();
  return on;
}

bool& CorpusMade() {
  static bool made = false;
  return made;
}

const Corpus& TheCorpus() {
  static Corpus c = [] {
    CorpusMade() = true;
    Corpus c;
    double mb = 200;
    if (const char* e = std::getenv("VARNOLET_BENCH_MB")) mb = std::atof(e);
    c.root = fs::temp_directory_path() /
             ((ShortStatements() ? "varnolet_bench_short_" : "varnolet_bench_scenery_") +
              std::to_string(::getpid()));
    if (const char* keep = std::getenv("VARNOLET_BENCH_DIR")) {
      // A kept corpus from an earlier run is measured again as it is.
      c.root = keep;
      c.keep = true;
      if (fs::exists(c.root / "scenery" / "bench.scn")) {
        for (const auto& e : fs::recursive_directory_iterator(c.root / "scenery")) {
          if (!e.is_regular_file()) continue;
          c.files.push_back(e.path());
          c.bytes += e.file_size();
          std::string n = e.path().filename().string();
          if (n.rfind("part", 0) == 0) c.includes.push_back("bench/" + n);
        }
        CountUses(c);
        return c;
      }
    }
    fs::create_directories(c.root / "scenery" / "bench");
    Rng r;
    const uint64_t target = static_cast<uint64_t>(mb * 1024 * 1024);
    const uint64_t perFile = 2u << 20;
    int id = 0;
    std::string main =
        "//$n Sceneria testowa\r\n//$d Wygenerowana do pomiaru\r\n//$g PUWG1992 500000 250000\r\n"
        "atmo 0.423 0.702 1.0 1700 2000 0.70 0.80 0.9 endatmo\r\nsky cloudy endsky\r\n"
        "time 8:00 5:20 20:10 endtime\r\n";
    if (LauncherLayout()) main += "FirstInit\r\n";
    std::string sig =
        "origin (p2) (p3) (p4)\r\n  node 500 0 (p1) model 0 0 0 (p5) sem.t3d none endmodel\r\nendorigin\r\n"
        "event (p1)_stop lights 0 (p1) 1 0 0 endevent\r\n";
    plat::WriteFileAtomic(c.root / "scenery" / "bench" / "sig.inc", sig);
    c.files.push_back(c.root / "scenery" / "bench" / "sig.inc");
    c.bytes += sig.size();
    std::string part;
    for (int f = 0; c.bytes + main.size() < target; ++f) {
      part.clear();
      while (part.size() < perFile) {
        if (ShortStatements()) {
          // About ten thousand statements a megabyte: events, memory cells, launchers,
          // parameterised includes, models and comments, with a short track now and then.
          if (r.Int(8) == 0)
            AppendTrack(part, r, ++id);
          else
            AppendMisc(part, r, ++id);
          continue;
        }
        int k = r.Int(10);
        if (k < 4) {
          AppendTrack(part, r, ++id);
        } else if (k < 6) {
          AppendTriangles(part, r, ++id);
        } else {
          AppendMisc(part, r, ++id);
        }
      }
      char name[32];
      std::snprintf(name, sizeof name, "bench/part%04d.inc", f);
      fs::path p = c.root / "scenery" / name;
      plat::WriteFileAtomic(p, part);
      c.includes.push_back(name);
      c.files.push_back(p);
      c.bytes += part.size();
      main += "include " + std::string(name) + " end\r\n";
      if (f % 10 == 0) AppendMisc(main, r, ++id);
    }
    if (LauncherLayout()) {
      for (int t = 1; t <= 8; ++t)
        main += "trainset none t" + std::to_string(t) + " 0 30\r\nnode -1 0 v" + std::to_string(t) +
                " dynamic ET22 ET22 ET22 t" + std::to_string(t) +
                " 1 headdriver 0 enddynamic\r\nendtrainset\r\n";
    } else {
      main += "FirstInit\r\n";
    }
    plat::WriteFileAtomic(c.root / "scenery" / "bench.scn", main);
    c.files.push_back(c.root / "scenery" / "bench.scn");
    c.bytes += main.size();
    CountUses(c);
    return c;
  }();
  return c;
}

void SetRate(benchmark::State& state, uint64_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(bytes) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Yardstick 1: the bytes of every file, read whole.
void BM_ReadBytes(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  std::string buf;
  for (auto _ : state) {
    uint64_t n = 0;
    for (const fs::path& p : c.files) {
      plat::ReadWholeFile(p, buf);
      n += buf.size();
    }
    benchmark::DoNotOptimize(n);
  }
  SetRate(state, c.bytes);
}

// Yardstick 2: read every file, then split it at bytes 0..32 and count the tokens, as many times
// as the load reads it as statements.
void BM_TokenScan(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  std::string buf;
  uint64_t tokens = 0;
  for (auto _ : state) {
    tokens = 0;
    for (size_t f = 0; f < c.files.size(); ++f) {
      plat::ReadWholeFile(c.files[f], buf);
      for (uint64_t use = 0; use < c.uses[f]; ++use) {
        bool in = false;
        for (unsigned char ch : buf) {
          bool sep = ch <= 32;
          tokens += (!sep && !in);
          in = !sep;
        }
      }
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["tokens"] = static_cast<double>(tokens);
  SetRate(state, c.expandedBytes);
}

// Statements the text holds, by keyword (counted once, outside any timing), so that the report
// shows how many of them the load turned into objects: a keyword whose statement class is not
// there yet is skipped as a plain word, which is far cheaper than reading the statement.
struct KeywordCounts {
  uint64_t node = 0, event = 0, include = 0;
};
const KeywordCounts& Keywords() {
  static KeywordCounts k = [] {
    KeywordCounts k;
    std::string buf;
    for (const fs::path& p : TheCorpus().files) {
      plat::ReadWholeFile(p, buf);
      size_t i = 0;
      while (i < buf.size()) {
        while (i < buf.size() && static_cast<unsigned char>(buf[i]) <= 32) ++i;
        size_t b = i;
        while (i < buf.size() && static_cast<unsigned char>(buf[i]) > 32) ++i;
        std::string_view w(buf.data() + b, i - b);
        k.node += w == "node";
        k.event += w == "event";
        k.include += w == "include";
      }
    }
    return k;
  }();
  return k;
}

// Resident bytes of the process now.
uint64_t ResidentBytes() {
  unsigned long long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu %llu", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<uint64_t>(resident) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Memory the loaded scenery holds (resident bytes after the load less those before it), measured
// by the first load of the run; the yardstick below touches as many fresh bytes.
uint64_t& HeldBytes() {
  static uint64_t held = 0;
  return held;
}

// Each load's own peak: the resident high-water mark is reset before the load starts (with the
// heap trimmed of what the earlier loads left in it), and what was resident then is taken off it,
// so that neither the arenas the loads before it grew nor what the process forking it holds (the
// benchmarks that ran before, whose pages a forked process counts as its own) are counted. In kB;
// the largest of the load's iterations.
long& LoadPeakKb(int threads) {
  static long oneThread = 0, four = 0, eight = 0;
  return threads == 1 ? oneThread : threads == 4 ? four : eight;
}

// The load's statement objects and the heap bytes they hold (the texts not counted where they lie
// in memory of their own), measured by the one-thread load.
struct HeldHeap {
  double items = 0, bytes = 0;
};
HeldHeap& LoadHeap() {
  static HeldHeap h;
  return h;
}

uint64_t HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd + symarena::HeldBytes();
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// VmHWM of /proc/self/status in kB (0 where there is none).
long HighWaterKb() {
  long kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
    std::fclose(f);
  }
  return kb;
}

// The resident high-water mark less `residentAtReset` bytes (what was resident when ResetPeak
// ran): the pages the work since then made resident at its peak. Without a high-water mark to
// read, the process's peak less the same.
long OwnPeakKb(uint64_t residentAtReset) {
  long peak = HighWaterKb();
  if (peak == 0) peak = PeakRssKb();
  const long base = static_cast<long>(residentAtReset / 1024);
  return peak > base ? peak - base : 0;
}

// Gives the heap's free pages back and starts the high-water mark again from what is resident now.
void ResetPeak() {
  ::malloc_trim(0);
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// What one load hands back from the process it ran in.
struct LoadOutcome {
  double seconds = 0, items = 0, errors = 0, heapItems = 0, heapBytes = 0;
  long peakKb = 0;
  uint64_t heldBytes = 0;  // resident bytes after the load less those before it
  bool done = false;
};

// One load as the program runs it: the scenery file, then every include expanded through its
// include line with its parameters (the launcher's "load all includes with parameters"), parsed
// into statements and indexed, timed from the scenery's making to the last include.
LoadOutcome LoadOnce(int threads) {
  LoadOutcome o;
  ResetPeak();
  const uint64_t before = ResidentBytes();
  const uint64_t heapBefore = HeapBytes();
  const auto start = std::chrono::steady_clock::now();
  auto scenery = std::make_unique<SymScenery>(nullptr, "scenery\\bench.scn");
  scenery->loadThreads = threads;
  CurrentScenery = scenery.get();
  scenery->Load(true);
  scenery->ExpandIncludes(1);
  o.items = scenery->ItemCount();
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.peakKb = OwnPeakKb(before);
  // A corpus the reader refuses in part is measured on error items, not on statements.
  const SymList* errorItems = scenery->List(symtype::Error);
  o.errors = errorItems ? errorItems->Count() : 0;
  const uint64_t after = ResidentBytes();
  o.heldBytes = after > before ? after - before : 1;
  const uint64_t heapAfter = HeapBytes();
  o.heapItems = o.items;
  o.heapBytes = heapAfter > heapBefore ? static_cast<double>(heapAfter - heapBefore) : 0;
  o.done = true;
  return o;
}

// Each load runs in a process of its own, forked from this one before it ever loaded a scenery:
// every load meets the heap a user's first load meets. Loads one after another in this process
// met the heap the last one left behind, trimmed (malloc_trim) to measure each load's own peak:
// its freed pages given back one by one split its large pages, and every load after the first
// faulted some 3,700 small pages more than the first (on a virtual machine each fault is dear), a
// heap neither a first load nor the program (which never trims) has.
LoadOutcome LoadInOwnProcess(int threads) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (pid == 0) {
    ::close(fds[0]);
    const LoadOutcome o = LoadOnce(threads);
    const char* at = reinterpret_cast<const char*>(&o);
    size_t left = sizeof o;
    while (left > 0) {
      const ssize_t n = ::write(fds[1], at, left);
      if (n <= 0) break;
      at += n, left -= static_cast<size_t>(n);
    }
    ::_exit(0);  // the scenery goes with the process
  }
  ::close(fds[1]);
  LoadOutcome o;
  char* at = reinterpret_cast<char*>(&o);
  size_t got = 0;
  while (got < sizeof o) {
    const ssize_t n = ::read(fds[0], at + got, sizeof o - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof o || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return o;
}

// The whole load as the program runs it, each in its own process (above). Statements whose class
// is not there yet (nodes of kinds other than vehicles) are skipped as plain words; the report
// prints how many statements the text holds beside the objects made.
// Threads the load may parse include files on: 1 here, 4 in BM_LoadSceneryThreads (the machine
// the targets speak of), 8 in BM_LoadSceneryThreads8.
void LoadScenery(benchmark::State& state, int threads) {
  const Corpus& c = TheCorpus();
  const fs::path old = fs::current_path();
  fs::current_path(c.root);  // the simulator's root
  double items = 0, errors = 0;
  long peakKb = 0;
  for (auto _ : state) {
    const LoadOutcome o = LoadInOwnProcess(threads);
    if (!o.done) {
      state.SkipWithError("the load's process failed");
      break;
    }
    state.SetIterationTime(o.seconds);
    items = o.items, errors = o.errors;
    peakKb = std::max(peakKb, o.peakKb);
    if (HeldBytes() == 0) HeldBytes() = o.heldBytes;
    if (threads == 1 && LoadHeap().items == 0) {
      LoadHeap().items = o.heapItems;
      LoadHeap().bytes = o.heapBytes;
    }
  }
  fs::current_path(old);
  state.counters["items"] = items;
  state.counters["errors"] = errors;
  SetRate(state, c.expandedBytes);
  state.counters["peak_MB"] = peakKb / 1024.0;
  state.counters["peak/text"] = peakKb * 1024.0 / static_cast<double>(c.expandedBytes);
  LoadPeakKb(threads) = peakKb;
}

// What the launcher does when a scenery is chosen in its list: the scenery made as the list makes
// it (on as many threads as the machine has), its main file read with the includes after
// "FirstInit" expanded, then its train sets listed. The resident memory after it is what the
// launcher holds more than before the choice.
struct Choice {
  double ms = 0, trainSets = 0, items = 0, residentMB = 0, heldMB = 0, peakMB = 0;
};
Choice& LastChoice() {
  static Choice c;
  return c;
}
void BM_ChooseScenery(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  const fs::path old = fs::current_path();
  fs::current_path(c.root);
  Choice& choice = LastChoice();
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeak();
    const uint64_t before = ResidentBytes();
    state.ResumeTiming();
    auto scenery = std::make_unique<SymScenery>(nullptr, "scenery\\bench.scn");
    CurrentScenery = scenery.get();
    scenery->Load(true);
    const SymList* sets = scenery->List(symtype::TrainSet);
    choice.trainSets = sets ? sets->Count() : 0;
    state.PauseTiming();
    const uint64_t after = ResidentBytes();
    choice.items = scenery->ItemCount();
    choice.residentMB = after / 1048576.0;
    choice.heldMB = after > before ? (after - before) / 1048576.0 : 0;
    choice.peakMB = HighWaterKb() / 1024.0;
    scenery.reset();
    CurrentScenery = nullptr;
    ::malloc_trim(0);
    state.ResumeTiming();
  }
  fs::current_path(old);
  state.counters["train_sets"] = choice.trainSets;
  state.counters["items"] = choice.items;
  state.counters["resident_MB"] = choice.residentMB;
  state.counters["held_MB"] = choice.heldMB;
  state.counters["peak_MB"] = choice.peakMB;
}

// The memory a loaded scenery holds, from the first load of the run; one load is made for it when
// none has run yet (the yardsticks below may run first).
uint64_t LoadHoldsBytes() {
  if (HeldBytes() == 0) {
    const fs::path old = fs::current_path();
    fs::current_path(TheCorpus().root);
    const LoadOutcome o = LoadInOwnProcess(1);
    fs::current_path(old);
    HeldBytes() = o.done ? o.heldBytes : TheCorpus().expandedBytes * 5 / 2;
  }
  return HeldBytes();
}

void BM_LoadScenery(benchmark::State& state) { LoadScenery(state, 1); }
void BM_LoadSceneryThreads(benchmark::State& state) { LoadScenery(state, 4); }
void BM_LoadSceneryThreads8(benchmark::State& state) { LoadScenery(state, 8); }

// Yardstick 3: fresh memory as large as the loaded scenery holds, touched once (one byte per
// page, in large pages as the load's texts and heap are). Every byte the load keeps is such
// memory, which the system clears before handing it over; on a virtual machine that is dear, and
// the token scan above touches no fresh memory at all.
void BM_FreshMemory(benchmark::State& state) {
  const uint64_t n = LoadHoldsBytes();
  const size_t bytes = static_cast<size_t>(n);
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (auto _ : state) {
    void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
      state.SkipWithError("no memory");
      break;
    }
    ::madvise(m, bytes, MADV_HUGEPAGE);
    auto* p = static_cast<volatile char*>(m);
    for (size_t i = 0; i < bytes; i += page) p[i] = 1;
    ::munmap(m, bytes);
  }
  state.counters["MB"] = static_cast<double>(n) / 1048576.0;
}

// The same fresh memory by how long the system's memory lay free before it is touched again: the
// argument is that time in milliseconds, after a block of the same size was touched and given
// back. On a desktop the age makes no difference; on a virtual machine whose host takes back the
// memory its guest leaves free (free page reporting), memory that lay free a second or more costs
// many times as much to touch again. The loads above meet either kind, as their processes find it.
void BM_FreshMemoryAged(benchmark::State& state) {
  const uint64_t n = LoadHoldsBytes();
  const size_t bytes = static_cast<size_t>(n);
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  auto touch = [&](bool timed) {
    void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return -1.0;
    const auto start = std::chrono::steady_clock::now();
    ::madvise(m, bytes, MADV_HUGEPAGE);
    auto* p = static_cast<volatile char*>(m);
    for (size_t i = 0; i < bytes; i += page) p[i] = 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::munmap(m, bytes);
    return timed ? seconds : 0.0;
  };
  for (auto _ : state) {
    if (touch(false) < 0) {
      state.SkipWithError("no memory");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
    const double seconds = touch(true);
    if (seconds < 0) {
      state.SkipWithError("no memory");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["MB"] = static_cast<double>(n) / 1048576.0;
}

// Terrain: a text of triangle nodes only (VARNOLET_BENCH_TERRAIN_MB, 100 MB by default), made in
// memory once per run.
const std::string& TerrainText() {
  static const std::string text = [] {
    double mb = 100;
    if (const char* e = std::getenv("VARNOLET_BENCH_TERRAIN_MB")) mb = std::atof(e);
    std::string t;
    Rng r;
    int id = 0;
    while (t.size() < static_cast<size_t>(mb * 1024 * 1024)) AppendTriangles(t, r, ++id);
    return t;
  }();
  return text;
}

// Yardstick: split the terrain text into tokens and convert every number with std::from_chars.
void BM_TerrainTokensAndNumbers(benchmark::State& state) {
  const std::string& t = TerrainText();
  double sum = 0;
  for (auto _ : state) {
    sum = 0;
    const char* p = t.data();
    const char* end = p + t.size();
    while (p < end) {
      while (p < end && static_cast<unsigned char>(*p) <= 32) ++p;
      const char* b = p;
      while (p<end&& static_cast<unsigned char>(*p)> 32) ++p;
      double v = 0;
      if (b < p && std::from_chars(b, p, v).ec == std::errc()) sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  SetRate(state, t.size());
}

// The terrain text read as statements, every triangle node with its vertices, and every number of
// every vertex then read once: the load keeps the usual vertices as their places in the text and
// reads their numbers when asked, and the yardstick converts every number.
void BM_TerrainLoad(benchmark::State& state) {
  const std::string& t = TerrainText();
  double items = 0;
  for (auto _ : state) {
    auto buffer = std::make_unique<SymBuffer>(nullptr, t);
    buffer->Load(true);
    items = buffer->ChildCount();
    double sum = 0;
    for (SymItem* c = buffer->FirstChild(); c; c = c->Next())
      if (const auto* node = dynamic_cast<const SymTriangles*>(c))
        for (const SymVertex v : node->vertices) sum += v.x + v.y + v.z + v.nx + v.ny + v.nz + v.u + v.v;
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    buffer.reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = items;
  SetRate(state, t.size());
}

// Heap bytes one track statement holds: a text of tracks alone read as statements, the heap's
// growth over the number of tracks (the text itself not counted).
double& TrackBytes() {
  static double bytes = 0;
  return bytes;
}
void BM_TrackStatementBytes(benchmark::State& state) {
  std::string t;
  Rng r;
  const int tracks = 20000;
  for (int i = 0; i < tracks; ++i) AppendTrack(t, r, i + 1);
  double perTrack = 0;
  for (auto _ : state) {
    auto buffer = std::make_unique<SymBuffer>(nullptr, t);
    const size_t before = mallinfo2().uordblks + symarena::HeldBytes();
    buffer->Load(true);
    const size_t after = mallinfo2().uordblks + symarena::HeldBytes();
    perTrack = static_cast<double>(after - before) / tracks;
    state.PauseTiming();
    buffer.reset();
    state.ResumeTiming();
  }
  TrackBytes() = perTrack;
  state.counters["bytes/track"] = perTrack;
  state.counters["text/track"] = static_cast<double>(t.size()) / tracks;
}

BENCHMARK(BM_TrackStatementBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TokenScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadScenery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LoadSceneryThreads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LoadSceneryThreads8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ChooseScenery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FreshMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FreshMemoryAged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Arg(0)->Arg(2000);
BENCHMARK(BM_TerrainTokensAndNumbers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TerrainLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Prints the ratios of the run: load time over each yardstick's time, repetition by repetition.
class RatioReporter : public bench_support::RepetitionReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    RepetitionReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      if (auto it = r.counters.find("items"); it != r.counters.end()) items_ = it->second.value;
      if (auto it = r.counters.find("errors"); it != r.counters.end()) errors_ = it->second.value;
    }
  }
  void Finalize() override {
    RepetitionReporter::Finalize();
    const bool read = Ran("BM_ReadBytes"), scan = Ran("BM_TokenScan"), load = Ran("BM_LoadScenery");
    if (read || scan || load) {
      const Corpus& c = TheCorpus();
      std::printf("corpus: %s\n", ShortStatements() ? "short statements" : "mixed");
      std::printf("text: %.1f MB in %zu files, %.1f MB read as statements with every include expanded\n",
                  c.bytes / 1048576.0, c.files.size(), c.expandedBytes / 1048576.0);
      const KeywordCounts& k = Keywords();
      std::printf(
          "statements in the text: node %llu, event %llu, include %llu; statement objects made: %.0f, "
          "of them error items: %.0f\n",
          static_cast<unsigned long long>(k.node), static_cast<unsigned long long>(k.event),
          static_cast<unsigned long long>(k.include), items_, errors_);
      if (read && load) PrintRatio("load/read bytes", "BM_LoadScenery", "BM_ReadBytes", "");
      if (scan) {
        PrintRatio("load/token scan", "BM_LoadScenery", "BM_TokenScan", "<= 3.5 x");
        PrintRatio("threaded load (4 threads)/token scan", "BM_LoadSceneryThreads", "BM_TokenScan",
                   "<= 3 x on 4 cores; " + std::to_string(std::thread::hardware_concurrency()) + " cores here");
        PrintRatio("threaded load (8 threads)/token scan", "BM_LoadSceneryThreads8", "BM_TokenScan", "<= 1 x");
      }
      // The peak resident memory of each load over the text it read, repetition by repetition.
      const char* kLoads[3][2] = {{"BM_LoadScenery", "one-thread"},
                                  {"BM_LoadSceneryThreads", "threaded (4 threads)"},
                                  {"BM_LoadSceneryThreads8", "threaded (8 threads)"}};
      for (const auto& [name, words] : kLoads)
        if (Ran(name))
          bench_support::PrintFigure(std::string(words) + " load's own peak resident memory / text",
                                     bench_support::FigureOf(Counter(name, "peak/text")), "<= 1.5 x",
                                     std::string(name) + " peak/text");
      const double mb = c.expandedBytes / 1048576.0;
      if (LoadHeap().items > 0)
        std::printf("statement objects per MB of text read: %.0f; heap bytes per statement object: %.0f\n",
                    LoadHeap().items / mb, LoadHeap().bytes / LoadHeap().items);
      const double scanS = MedianSeconds("BM_TokenScan"), loadS = MedianSeconds("BM_LoadScenery"),
                   freshS = MedianSeconds("BM_FreshMemory");
      if (scanS > 0 && loadS > 0 && freshS > 0)
        std::printf(
            "fresh memory of the size the load holds (%.0f MB) = %.2f x the token scan; load less that = "
            "%.2f x the scan (medians)\n",
            HeldBytes() / 1048576.0, freshS / scanS, (loadS - freshS) / scanS);
    }
    // What fresh memory costs by its age, beside the scan: the part of the load's time that
    // depends on the machine rather than on the load.
    if (scan)
      for (const auto& [name, words] : {std::pair<const char*, const char*>{"BM_FreshMemoryAged/0", "freed just before"},
                                        {"BM_FreshMemoryAged/2000", "left free 2 s before"}})
        if (Ran(name))
          PrintRatio(std::string("fresh memory of the size the load holds, ") + words + "/token scan", name,
                     "BM_TokenScan", "");
    if (const double choose = MedianSeconds("BM_ChooseScenery"); choose > 0) {
      const Choice& ch = LastChoice();
      std::printf(
          "launcher's choice of the scenery: %.0f ms (median) to %.0f train sets (%.0f statement objects); "
          "resident after it %.0f MB, %.0f MB more than before it; peak %.0f MB\n",
          choose * 1e3, ch.trainSets, ch.items, ch.residentMB, ch.heldMB, ch.peakMB);
    }
    if (TrackBytes() > 0) std::printf("heap bytes per track statement: %.0f\n", TrackBytes());
    if (Ran("BM_TerrainTokensAndNumbers") && Ran("BM_TerrainLoad")) {
      std::printf("terrain: %.1f MB\n", TerrainText().size() / 1048576.0);
      PrintRatio("terrain load/tokens and from_chars", "BM_TerrainLoad", "BM_TerrainTokensAndNumbers", "<= 1.5 x");
    }
  }

 private:
  double items_ = 0;
  double errors_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  bench_support::RepetitionArgs args(argc, argv, reporter);
  benchmark::Initialize(&args.argc(), args.argv());
  if (benchmark::ReportUnrecognizedArguments(args.argc(), args.argv())) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::error_code ec;
  if (CorpusMade() && !TheCorpus().keep) fs::remove_all(TheCorpus().root, ec);
  benchmark::Shutdown();
  return 0;
}
