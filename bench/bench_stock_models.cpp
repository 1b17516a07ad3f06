// Reading a large text model (50 MB, generated) beside a yardstick that reads the same bytes and
// splits them into tokens, which any reader must do at the least; with the memory the model
// takes over the size of its file. Decoding a 4096 x 4096 24-bit TGA, plain and run-length
// encoded, beside SOIL on the same files.
#include <SOIL/SOIL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/FileIo.h"
#include "stock/Symmodel.h"
#include "stock/Targa.h"

namespace fs = std::filesystem;

namespace {

// The process id keeps runs at the same time out of each other's folder. With the variable set,
// the folder outlives the run and its big.t3d is used again.
fs::path Folder() {
  const char* keep = std::getenv("VARNOLET_BENCH_DIR");
  const fs::path dir =
      keep ? fs::path(keep)
           : fs::temp_directory_path() / ("varnolet-bench-models-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// Submodels of 6 000 triangles each with six-place coordinates, as exporters write them.
const std::string& ModelFile() {
  // The lambda runs once per process and takes a file that already exists as it is. After a change
  // to the generator, a kept folder goes on serving the old text until big.t3d is deleted.
  static const std::string path = [] {
    const fs::path file = Folder() / "big.t3d";
    if (fs::exists(file)) return file.string();
    std::string text;
    text.reserve(52u << 20);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-50, 50), uv(0, 1);
    char line[160];
    // The size is checked only between submodels, so the text ends up to one submodel, under 1 MB,
    // past 50 MB. The 52 MB reserved above covers that without a reallocation.
    for (int s = 0; text.size() < (50u << 20); ++s) {
      // Submodel 0 is the root and the others hang directly from it: s = 3 gives parent s0 and
      // name s3.
      text += "Parent: " + (s ? std::string("s0") : std::string("none")) + "\r\nType: Mesh\r\nName: s" +
              std::to_string(s) +
              "\r\nAnim: false\r\nAmbient: 255 255 255\r\nDiffuse: 255 255 255\r\nSpecular: 0 0 0\r\n"
              "SelfIllum: false\r\nWire: false\r\nWireSize: 0\r\nOpacity: 0\r\nMap: tex.tga\r\n"
              "MaxDistance: 1000\r\nMinDistance: 0\r\nTransform:\r\n\t1 0 0 0\r\n\t0 1 0 0\r\n\t0 0 1 "
              "0\r\n\t0 0 0 1\r\n"
              "NumVerts: 18000\r\n";
      // 6 000 triangles of three vertex lines make the 18 000 announced in NumVerts; change the
      // two together.
      for (int t = 0; t < 6000; ++t) {
        text += "0\r\n";
        for (int v = 0; v < 3; ++v) {
          std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f %.6f\r\n", coordinate(random),
                        coordinate(random), coordinate(random), uv(random), uv(random));
          text += line;
        }
      }
      text += "\r\n";
    }
    plat::WriteFileAtomic(file, text);
    return file.string();
  }();
  return path;
}

// The field name must include its colon, since the number is read right behind it. From a line
// such as "VmRSS:  1234 kB", atol skips the blanks and stops at the unit, giving 1234. A missing
// field or file gives 0.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return 0;
}

void BM_ParseT3d(benchmark::State& state) {
  const fs::path file = ModelFile();
  const fs::path before = fs::current_path();
  // The model is opened by its bare name, so the working folder has to be the file's own; it is
  // put back after the loop.
  fs::current_path(file.parent_path());
  double perByte = 0;
  size_t size = 0;
  for (auto _ : state) {
    // The temporary stream closes at the end of this statement, so the reset has reached the
    // kernel before the next line reads the memory in use.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts afresh here
    const long before = StatusKb("VmRSS:");
    // Read as the scenery's loader reads files: straight into the model's own text.
    SymModel model(nullptr, "big.t3d", true);
    model.Load(true);
    size = model.TextSize();
    benchmark::DoNotOptimize(model.SubmodelNameList().size());
    // Taken while the model is still alive, as peak minus starting memory. Growth of 102400 kB
    // over a file of 52428800 bytes gives 2.0. The counter reports the last iteration.
    perByte = (StatusKb("VmHWM:") - before) * 1024.0 / static_cast<double>(size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["mem_per_byte"] = perByte;
  fs::current_path(before);
}
BENCHMARK(BM_ParseT3d)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Yardstick_ReadAndScan(benchmark::State& state) {
  const std::string file = ModelFile();
  size_t size = 0;
  for (auto _ : state) {
    // Declared inside the loop, so every iteration pays for allocating the buffer afresh.
    std::string bytes;
    plat::ReadWholeFile(file, bytes);
    size = bytes.size();
    size_t tokens = 0;
    bool inToken = false;
    for (char c : bytes) {
      // Without the unsigned cast, bytes from 128 up could be negative and count as separators. A
      // token is counted at its first character: "a;b c" gives 3.
      const bool separator = static_cast<unsigned char>(c) <= 32 || c == ';';
      if (!separator && !inToken) ++tokens;
      inToken = !separator;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Yardstick_ReadAndScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 4096 x 4096 24-bit picture of runs and noise, written plain (type 2) or run-length encoded
// (type 10).
const std::string& TgaFile(bool rle) {
  static std::string paths[2];
  // An empty path means the picture has not been made in this run. Unlike the model, it is written
  // again even in a kept folder.
  std::string& path = paths[rle];
  if (!path.empty()) return path;
  constexpr int kSide = 4096;
  std::string out(18, '\0');
  out[2] = rle ? 10 : 2;
  // Width and height are stored low byte first: 4096 becomes 0x00, 0x10.
  out[12] = static_cast<char>(kSide & 0xFF), out[13] = static_cast<char>(kSide >> 8);
  out[14] = static_cast<char>(kSide & 0xFF), out[15] = static_cast<char>(kSide >> 8);
  out[16] = 24;
  // This bit puts the origin at the top left, so the rows are written from the top down.
  out[17] = 0x20;
  // Both variants use the same seed and draw two numbers per run in the same order, so the two
  // files hold the same pixels.
  std::mt19937 random(3);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide;) {
      // Cut at the row's end, so no packet crosses into the next row: at x = 4090 a run has at
      // most 6 pixels.
      const int run = std::min<int>(kSide - x, 1 + static_cast<int>(random() % 16));
      const char px[3] = {static_cast<char>(random()), static_cast<char>(x), static_cast<char>(y)};
      if (rle) {
        // The high bit marks a run packet and the low seven bits hold the length less one, so 16
        // pixels give 0x8F. A run must stay within 1 to 128.
        out.push_back(static_cast<char>(0x80 | (run - 1)));
        out.append(px, 3);
      } else {
        for (int i = 0; i < run; ++i) out.append(px, 3);
      }
      x += run;
    }
  const fs::path file = Folder() / (rle ? "rle.tga" : "plain.tga");
  plat::WriteFileAtomic(file, out);
  path = file.string();
  return path;
}

// The picture is made before the loop, but reading the file is part of each timed iteration, as it
// is for SOIL.
void DecodeOurs(benchmark::State& state, bool rle) {
  const std::string& file = TgaFile(rle);
  for (auto _ : state) {
    QImage image;
    LoadFromFileX(file, image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
void DecodeSoil(benchmark::State& state, bool rle) {
  const std::string& file = TgaFile(rle);
  for (auto _ : state) {
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = SOIL_load_image(file.c_str(), &w, &h, &channels, SOIL_LOAD_RGB);
    benchmark::DoNotOptimize(pixels);
    // SOIL hands over a buffer that the caller must free, so its release is timed as well, just as
    // the QImage above is destroyed within its loop.
    SOIL_free_image_data(pixels);
  }
}
void BM_DecodeTga(benchmark::State& state) { DecodeOurs(state, false); }
void BM_DecodeTgaRle(benchmark::State& state) { DecodeOurs(state, true); }
void BM_Yardstick_SoilTga(benchmark::State& state) { DecodeSoil(state, false); }
void BM_Yardstick_SoilTgaRle(benchmark::State& state) { DecodeSoil(state, true); }
BENCHMARK(BM_DecodeTga)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yardstick_SoilTga)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTgaRle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yardstick_SoilTgaRle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
