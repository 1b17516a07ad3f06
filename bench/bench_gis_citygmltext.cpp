// CityGML buildings as scenery text: a generated file of 10 000 buildings (ground, four walls,
// roof; every third L-shaped). BM_CityGmlText converts it as bodies into "scenery\" (rings cut,
// flat normals, node text, main and near file written aside and replaced), beside
// BM_Yardstick_WalkFormat: the bare XML walk over every "gml:pos", its three numbers read with
// TextToFloat and written back with std::to_chars through the same file writer. Counters: nodes,
// peak growth beside the file's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/Funkcje.h"
#include "common/Xml.h"
#include "gis/Citygmltext.h"
#include "platform/FileIo.h"

namespace {

using bench_support::BenchDir;

// Building b sits at column b % 100 and row b / 100, so 10 000 fills a 100 by 100 grid exactly.
constexpr int kTextBuildings = 10000;
// Added to the local metres in TextPos and passed again as the origin in BM_CityGmlText, so the
// two uses must stay the same pair.
constexpr double kTextE0 = 600000, kTextN0 = 400000;

// The value is the process's high-water mark, in kilobytes on Linux. It never falls, so a
// difference shows growth only where a run passes the earlier peak.
long PeakKbNow() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::string TextPos(double e, double n, double h) {
  char text[96];
  std::snprintf(text, sizeof text, "<gml:pos>%.2f %.2f %.2f</gml:pos>", kTextE0 + e, kTextN0 + n, h);
  return text;
}

// The ring comes in open and must hold at least one point: its first point is written again at the
// end to close it, so four corners give five "gml:pos".
std::string TextSurface(const char* kind, const std::string& id, const std::vector<std::array<double, 3>>& ring) {
  std::string t = std::string("<bldg:boundedBy><") + kind +
                  "><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember><gml:Polygon gml:id=\"" + id +
                  "\"><gml:exterior><gml:LinearRing>";
  for (const auto& p : ring) t += TextPos(p[0], p[1], p[2]);
  t += TextPos(ring[0][0], ring[0][1], ring[0][2]);
  return t + "</gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
             "</bldg:lod2MultiSurface></" + kind + "></bldg:boundedBy>\n";
}

// The static local makes the first call write the file and later calls just return its path. The
// stream closes when the lambda ends, before a caller can read the file. Both benchmarks also rely
// on the "scenery" folder made here.
const std::string& TextGmlFile() {
  static const std::string file = [] {
    std::filesystem::create_directories(BenchDir() / "scenery");
    const std::string f = (BenchDir() / "arkusz.gml").string();
    std::ofstream out(f, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<core:CityModel>\n";
    for (int b = 0; b < kTextBuildings; ++b) {
      // Building 205 is in column 5, row 2, so e = 300 and n = 180. The 40 m step exceeds the 20
      // by 15 m plan, which keeps neighbours apart.
      const double e = 100 + (b % 100) * 40.0, n = 100 + (b / 100) * 40.0;
      const std::string key = "B" + std::to_string(b);
      std::vector<std::array<double, 2>> plan = {{e, n}, {e + 20, n}, {e + 20, n + 15}, {e, n + 15}};
      if (b % 3 == 0) plan = {{e, n}, {e + 20, n}, {e + 20, n + 8}, {e + 10, n + 8}, {e + 10, n + 15}, {e, n + 15}};
      out << "<core:cityObjectMember><bldg:Building>\n";
      std::vector<std::array<double, 3>> ground, roof;
      for (const auto& p : plan) ground.push_back({p[0], p[1], 100}), roof.push_back({p[0], p[1], 108});
      out << TextSurface("bldg:GroundSurface", key + "_g", ground);
      for (int w = 0; w < 4; ++w) {
        const auto& a = plan[size_t(w)];
        // The modulo closes a rectangle: wall 3 runs from corner 3 back to corner 0. With six
        // corners it runs on to corner 4.
        const auto& c = plan[size_t(w + 1) % plan.size()];
        out << TextSurface("bldg:WallSurface", key + "_w" + std::to_string(w),
                           {{a[0], a[1], 100}, {c[0], c[1], 100}, {c[0], c[1], 108}, {a[0], a[1], 108}});
      }
      out << TextSurface("bldg:RoofSurface", key + "_r", roof);
      out << "</bldg:Building></core:cityObjectMember>\n";
    }
    out << "</core:CityModel>\n";
    return f;
  }();
  return file;
}

void BM_CityGmlText(benchmark::State& state) {
  // Called ahead of the loop so that generating the file is not timed.
  TextGmlFile();
  std::filesystem::current_path(BenchDir());
  gis::RingWork work(30);
  int nodes = 0;
  long growthKb = -1;
  for (auto _ : state) {
    const long before = PeakKbNow();
    const gis::CityGmlTextResult r =
        gis::WriteCityGmlScenery(TextGmlFile(), {"PUWG1992", kTextE0, kTextN0}, {}, work);
    // Only the first run is measured, since later ones start with the peak already raised; -1
    // marks "not yet taken".
    if (growthKb < 0) growthKb = PeakKbNow() - before;
    nodes = r.nodes;
    if (!r.written) state.SkipWithError(r.caption.c_str());
  }
  state.counters["nodes"] = nodes;
  state.counters["peak_growth_MB"] = double(growthKb) / 1024.0;
  state.counters["file_MB"] = double(std::filesystem::file_size(TextGmlFile())) / 1048576.0;
}
BENCHMARK(BM_CityGmlText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Yardstick_WalkFormat(benchmark::State& state) {
  TextGmlFile();
  for (auto _ : state) {
    XMLFile xml;
    xml.Open(TextGmlFile(), 32);
    plat::AtomicFileWriter out(BenchDir() / "scenery" / "yardstick.scm");
    std::string text;
    char number[32];
    // Every "gml:pos" of the tree, depth first without recursion.
    std::vector<XMLTag*> stack{xml.Root()};
    while (!stack.empty()) {
      XMLTag* t = stack.back();
      stack.pop_back();
      for (; t; t = t->NextSibling()) {
        if (t->Name() == "gml:pos") {
          const std::string_view pos = t->Text();
          // Relies on the single spaces TextPos writes: in "600100.00 400100.00 100.00" a is 9 and
          // b is 19.
          const size_t a = pos.find(' '), b = pos.find(' ', a + 1);
          const double v[3] = {TextToFloat(pos.substr(0, a)), TextToFloat(pos.substr(a + 1, b - a - 1)),
                               TextToFloat(pos.substr(b + 1))};
          text.clear();
          for (double x : v) {
            // std::to_chars adds no terminator, so the length comes from the returned pointer; the
            // shortest form of a double fits easily in 32 characters.
            text.append(number, size_t(std::to_chars(number, number + sizeof number, x).ptr - number));
            text += ' ';
          }
          text += "0 0 end\r\n";
          out.Write(text);
        }
        if (t->FirstChild()) stack.push_back(t->FirstChild());
      }
    }
    // Committing inside the loop counts finishing the output in the time, along with opening and
    // walking the XML.
    benchmark::DoNotOptimize(out.Commit());
  }
}
BENCHMARK(BM_Yardstick_WalkFormat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
