// CityGML buildings: a generated file of 10 000 buildings (ground, four walls, roof; every third
// L-shaped). BM_CityGmlTriangulate walks it, cuts every ring and gives flat normals, beside
// BM_Yardstick_XmlWalk (XMLFile::Open and every "gml:pos" read with TextToFloat). BM_ImportFoundations
// takes the ground rings beside 5 000 track segments into a store, against the same yardstick.
// BM_TriangulateRing/512 cuts a 512-corner comb beside BM_Yardstick_EarClip, a plain O(n^2) ear
// clipping. BM_CityGmlImport10MB reads, walks and cuts a 10 MB CityGML 2.0 file of position
// lists, its buildings walked and cut on up to 4 threads, beside BM_Yardstick_XmlParse10MB, the
// XML reader's bare parse of the same file (target: at most twice its time); the OneThread run
// walks and cuts on one thread. Counters: triangles, problems, peak growth beside the file's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "common/Funkcje.h"
#include "common/Xml.h"
#include "gis/Citygml.h"
#include "gis/Foundations.h"
#include "store/Binman.h"
#include "store/Vsfheader.h"

namespace {

using bench_support::BenchDir;

constexpr int kBuildings = 10000;
constexpr double kE0 = 600000, kN0 = 400000;

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::string Pos(double e, double n, double h) {
  char text[96];
  std::snprintf(text, sizeof text, "<gml:pos>%.2f %.2f %.2f</gml:pos>", kE0 + e, kN0 + n, h);
  return text;
}

std::string SurfaceText(const char* kind, const std::string& id, const std::vector<std::array<double, 3>>& ring) {
  std::string t = std::string("<bldg:boundedBy><") + kind +
                  "><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember><gml:Polygon gml:id=\"" + id +
                  "\"><gml:exterior><gml:LinearRing>";
  for (const auto& p : ring) t += Pos(p[0], p[1], p[2]);
  t += Pos(ring[0][0], ring[0][1], ring[0][2]);
  return t + "</gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
             "</bldg:lod2MultiSurface></" + kind + "></bldg:boundedBy>\n";
}

const std::string& GmlFile() {
  static const std::string file = [] {
    const std::string f = (BenchDir() / "arkusz.gml").string();
    std::ofstream out(f, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<core:CityModel>\n";
    for (int b = 0; b < kBuildings; ++b) {
      const double e = 100 + (b % 100) * 40.0, n = 100 + (b / 100) * 40.0;
      const std::string key = "B" + std::to_string(b);
      std::vector<std::array<double, 2>> plan = {{e, n}, {e + 20, n}, {e + 20, n + 15}, {e, n + 15}};
      if (b % 3 == 0) plan = {{e, n}, {e + 20, n}, {e + 20, n + 8}, {e + 10, n + 8}, {e + 10, n + 15}, {e, n + 15}};
      out << "<core:cityObjectMember><bldg:Building>\n";
      std::vector<std::array<double, 3>> ground, roof;
      for (const auto& p : plan) ground.push_back({p[0], p[1], 100}), roof.push_back({p[0], p[1], 108});
      out << SurfaceText("bldg:GroundSurface", key + "_g", ground);
      for (int w = 0; w < 4; ++w) {
        const auto& a = plan[size_t(w)];
        const auto& c = plan[size_t(w + 1) % plan.size()];
        out << SurfaceText("bldg:WallSurface", key + "_w" + std::to_string(w),
                           {{a[0], a[1], 100}, {c[0], c[1], 100}, {c[0], c[1], 108}, {a[0], a[1], 108}});
      }
      out << SurfaceText("bldg:RoofSurface", key + "_r", roof);
      out << "</bldg:Building></core:cityObjectMember>\n";
    }
    out << "</core:CityModel>\n";
    return f;
  }();
  return file;
}


void BM_CityGmlTriangulate(benchmark::State& state) {
  GmlFile();
  int64_t triangles = 0, problems = 0;
  long growthKb = -1;
  gis::RingWork work(30);
  std::vector<int> positions, cut;
  for (auto _ : state) {
    const long before = PeakKb();
    XMLFile xml;
    xml.Open(GmlFile(), 32);
    triangles = problems = 0;
    gis::WalkCityGml(
        xml, kE0, kN0, work, [](gis::SurfaceKind) { return true; },
        [&](const gis::CityGmlSurface&, gis::RingWork& w) {
          cut.clear();
          problems += gis::TriangulateRing(w.vertices.data(), w.count, positions, cut);
          gis::SetFlatNormals(w.vertices.data(), cut.data(), int(cut.size() / 3));
          triangles += int64_t(cut.size() / 3);
        });
    if (growthKb < 0) growthKb = PeakKb() - before;
  }
  state.counters["triangles"] = double(triangles);
  state.counters["problems"] = double(problems);
  state.counters["peak_growth_MB"] = double(growthKb) / 1024.0;
  state.counters["file_MB"] = double(std::filesystem::file_size(GmlFile())) / 1048576.0;
}
BENCHMARK(BM_CityGmlTriangulate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Yardstick_XmlWalk(benchmark::State& state) {
  GmlFile();
  for (auto _ : state) {
    XMLFile xml;
    xml.Open(GmlFile(), 32);
    double sum = 0;
    // Every "gml:pos" of the tree, depth first without recursion.
    std::vector<XMLTag*> stack{xml.Root()};
    while (!stack.empty()) {
      XMLTag* t = stack.back();
      stack.pop_back();
      for (; t; t = t->NextSibling()) {
        if (t->Name() == "gml:pos") {
          const std::string_view text = t->Text();
          const size_t a = text.find(' '), b = text.find(' ', a + 1);
          sum += TextToFloat(text.substr(0, a)) + TextToFloat(text.substr(a + 1, b - a - 1)) +
                 TextToFloat(text.substr(b + 1));
        }
        if (t->FirstChild()) stack.push_back(t->FirstChild());
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Yardstick_XmlWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportFoundations(benchmark::State& state) {
  GmlFile();
  int rings = 0;
  gis::RingWork work(200);
  std::vector<uint32_t> ids;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<store::BinManager>();
    s->Allocate(0x2000, 1, false);
    s->Header()->SetOriginKm(int(kE0 / 1000), int(kN0 / 1000));
    std::memcpy(s->Header()->coordinateSystem, "PUWG1992", 8);
    for (int k = 0; k < 5000; ++k) {
      store::VsfRecord* t = s->Allocate(0x4001, 1, false);
      const int32_t x = (80 + (k % 100) * 40) * 8192, y = (90 + (k / 100) * 80) * 8192;
      t->End1() = store::MakePoint(x, y), t->End2() = store::MakePoint(x + 30 * 8192, y);
      t->Control1() = store::MakePoint(x + 10 * 8192, y), t->Control2() = store::MakePoint(x + 20 * 8192, y);
    }
    store::CurrentStore = nullptr;
    state.ResumeTiming();
    const gis::FoundationResult r =
        gis::ImportFoundations(*s, GmlFile(), {-1e12, -1e12, 1e12, 1e12}, true, work, ids);
    state.PauseTiming();
    rings = r.rings;
    s.reset();
    state.ResumeTiming();
  }
  state.counters["rings"] = rings;
}
BENCHMARK(BM_ImportFoundations)->Unit(benchmark::kMillisecond)->Iterations(3);

// A CityGML 2.0 file of 10 MB as the surveys publish them: the core namespace as the default one,
// every ring one "gml:posList" over several lines. Box buildings with gabled walls, every
// fourth L-shaped (its ground and roof cut by GEOS) and every tenth with a stepped wall.
const std::string& PosListFile() {
  static const std::string file = [] {
    const std::string f = (BenchDir() / "arkusz20.gml").string();
    std::ofstream out(f, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CityModel xmlns=\"http://www.opengis.net/citygml/2.0\" "
           "xmlns:bldg=\"http://www.opengis.net/citygml/building/2.0\" xmlns:gml=\"http://www.opengis.net/gml\">\n";
    auto surface = [&](const char* kind, const std::string& id, const std::vector<std::array<double, 3>>& ring) {
      out << "<bldg:boundedBy><bldg:" << kind << "><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember>"
          << "<gml:Polygon gml:id=\"" << id << "\"><gml:exterior><gml:LinearRing><gml:posList srsDimension=\"3\">";
      char text[96];
      for (size_t k = 0; k <= ring.size(); ++k) {
        const auto& p = ring[k % ring.size()];
        std::snprintf(text, sizeof text, "%s%.3f %.3f %.3f", k == 0 ? "" : k % 2 ? " " : "\n", kE0 + p[0], kN0 + p[1], p[2]);
        out << text;
      }
      out << "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
             "</bldg:lod2MultiSurface></bldg:" << kind << "></bldg:boundedBy>\n";
    };
    for (int b = 0; out.tellp() < 10 * 1048576; ++b) {
      const double e = 100 + (b % 200) * 40.0, n = 100 + (b / 200) * 40.0;
      const std::string key = "PL.PZGiK.994.BDOT10k." + std::to_string(b);
      std::vector<std::array<double, 2>> plan = {{e, n}, {e + 20, n}, {e + 20, n + 15}, {e, n + 15}};
      if (b % 4 == 0) plan = {{e, n}, {e + 20, n}, {e + 20, n + 8}, {e + 10, n + 8}, {e + 10, n + 15}, {e, n + 15}};
      out << "<cityObjectMember><bldg:Building gml:id=\"" << key << "\">\n";
      std::vector<std::array<double, 3>> ground, roof;
      for (const auto& p : plan) ground.push_back({p[0], p[1], 100}), roof.push_back({p[0], p[1], 108});
      surface("GroundSurface", key + "_g", ground);
      for (size_t w = 0; w < plan.size(); ++w) {
        const auto& a = plan[w];
        const auto& c = plan[(w + 1) % plan.size()];
        std::vector<std::array<double, 3>> wall = {{a[0], a[1], 100}, {c[0], c[1], 100}, {c[0], c[1], 108}};
        if (w % 2 == 1) wall.push_back({(a[0] + c[0]) / 2, (a[1] + c[1]) / 2, 111});  // a gable
        wall.push_back({a[0], a[1], 108});
        if (b % 10 == 5 && w == 0) {
          // A stepped wall: three steps along its top.
          wall = {{a[0], a[1], 100}, {c[0], c[1], 100}, {c[0], c[1], 104}};
          for (int k = 2; k >= 0; --k) {
            const double t1 = (k + 1) / 3.0, t0 = k / 3.0, h = 104 + 2 * (k % 2);
            wall.push_back({a[0] + (c[0] - a[0]) * t1, a[1] + (c[1] - a[1]) * t1, h});
            wall.push_back({a[0] + (c[0] - a[0]) * t0, a[1] + (c[1] - a[1]) * t0, h});
          }
        }
        surface("WallSurface", key + "_w" + std::to_string(w), wall);
      }
      surface("RoofSurface", key + "_r", roof);
      out << "</bldg:Building></cityObjectMember>\n";
    }
    out << "</CityModel>\n";
    return f;
  }();
  return file;
}

// The import: the file read into the tree, every building walked and every ring cut, the
// buildings parted among threads (as many as the machine gives, at most 4; the OneThread run
// walks and cuts on the reading thread alone).
void CityGmlImport10MB(benchmark::State& state, int threads) {
  PosListFile();
  int64_t triangles = 0, problems = 0, rings = 0;
  for (auto _ : state) {
    XMLFile xml;
    xml.Open(PosListFile(), 32);
    triangles = problems = 0;
    const gis::CityGmlWalk walk = gis::WalkAndCutCityGml(
        xml, kE0, kN0, [](gis::SurfaceKind) { return true; },
        [&](const gis::CityGmlSurface&, const gis::CutRing& r) {
          triangles += r.triangleCount;
          problems += r.problems;
        },
        {}, threads);
    rings = walk.rings;
  }
  state.counters["rings"] = double(rings);
  state.counters["triangles"] = double(triangles);
  state.counters["problems"] = double(problems);
  state.counters["threads"] = threads > 0 ? threads : std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
  state.counters["file_MB"] = double(std::filesystem::file_size(PosListFile())) / 1048576.0;
}
void BM_CityGmlImport10MB(benchmark::State& state) { CityGmlImport10MB(state, 0); }
BENCHMARK(BM_CityGmlImport10MB)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_CityGmlImport10MB_OneThread(benchmark::State& state) { CityGmlImport10MB(state, 1); }
BENCHMARK(BM_CityGmlImport10MB_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the XML reader's bare parse of the same file.
void BM_Yardstick_XmlParse10MB(benchmark::State& state) {
  PosListFile();
  for (auto _ : state) {
    XMLFile xml;
    benchmark::DoNotOptimize(xml.Open(PosListFile(), 32));
  }
}
BENCHMARK(BM_Yardstick_XmlParse10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The import's two halves on the same file: the walk over a tree already read (positions parsed),
// and the cutting of rings already read.
void BM_CityGmlImport10MB_WalkOnly(benchmark::State& state) {
  PosListFile();
  gis::RingWork work(30);
  XMLFile xml;
  xml.Open(PosListFile(), 32);
  for (auto _ : state) {
    int64_t positions = 0;
    gis::WalkCityGml(xml, kE0, kN0, work, [](gis::SurfaceKind) { return true; },
                     [&](const gis::CityGmlSurface&, gis::RingWork& w) { positions += w.count; });
    benchmark::DoNotOptimize(positions);
  }
}
BENCHMARK(BM_CityGmlImport10MB_WalkOnly)->Unit(benchmark::kMillisecond);

void BM_CityGmlImport10MB_CutOnly(benchmark::State& state) {
  PosListFile();
  gis::RingWork work(30);
  XMLFile xml;
  xml.Open(PosListFile(), 32);
  std::vector<std::vector<gis::RingVertex>> rings;
  gis::WalkCityGml(xml, kE0, kN0, work, [](gis::SurfaceKind) { return true; },
                   [&](const gis::CityGmlSurface&, gis::RingWork& w) {
                     rings.emplace_back(w.vertices.begin(), w.vertices.begin() + w.count);
                   });
  std::vector<int> positions, cut;
  for (auto _ : state) {
    for (auto& r : rings) {
      cut.clear();
      gis::TriangulateRing(r.data(), int(r.size()), positions, cut);
    }
  }
  state.counters["rings"] = double(rings.size());
}
BENCHMARK(BM_CityGmlImport10MB_CutOnly)->Unit(benchmark::kMillisecond);


// A comb of `teeth` teeth: 4 * teeth corners, most of them concave-adjacent.
std::vector<gis::RingVertex> Comb(int corners) {
  std::vector<gis::RingVertex> ring;
  const int teeth = corners / 4;
  for (int k = 0; k < teeth; ++k) {
    const double x = k * 10.0;
    ring.push_back({x, 0, 20, 0, 0, 0});
    ring.push_back({x + 5, 0, 20, 0, 0, 0});
    ring.push_back({x + 5, 0, 5, 0, 0, 0});
    ring.push_back({x + 10, 0, 5, 0, 0, 0});
  }
  ring.push_back({teeth * 10.0, 0, 0, 0, 0, 0});
  ring.push_back({0, 0, 0, 0, 0, 0});
  ring.push_back(ring.front());
  return ring;
}

void BM_TriangulateRing(benchmark::State& state) {
  const std::vector<gis::RingVertex> comb = Comb(int(state.range(0)));
  std::vector<int> positions, cut;
  for (auto _ : state) {
    std::vector<gis::RingVertex> ring = comb;
    cut.clear();
    benchmark::DoNotOptimize(gis::TriangulateRing(ring.data(), int(ring.size()), positions, cut));
  }
}
BENCHMARK(BM_TriangulateRing)->Arg(512)->Unit(benchmark::kMillisecond);

// The textbook ear clipping in the plane: a convex corner with no other vertex inside its
// triangle is cut, scanning from the start each time.
void BM_Yardstick_EarClip(benchmark::State& state) {
  const std::vector<gis::RingVertex> comb = Comb(int(state.range(0)));
  for (auto _ : state) {
    std::vector<int> ring;
    for (size_t k = 0; k + 1 < comb.size(); ++k) ring.push_back(int(k));
    double area = 0;
    for (size_t k = 0; k < ring.size(); ++k) {
      const auto &a = comb[size_t(ring[k])], &b = comb[size_t(ring[(k + 1) % ring.size()])];
      area += a.x * b.z - b.x * a.z;
    }
    const double sign = area > 0 ? 1 : -1;
    std::vector<int> out;
    while (ring.size() > 3) {
      const size_t m = ring.size();
      size_t cut = 0;
      for (size_t i = 0; i < m; ++i) {
        const auto &a = comb[size_t(ring[(i + m - 1) % m])], &b = comb[size_t(ring[i])],
                   &c = comb[size_t(ring[(i + 1) % m])];
        const double turn = (b.x - a.x) * (c.z - b.z) - (b.z - a.z) * (c.x - b.x);
        if (turn * sign <= 0) continue;
        bool empty = true;
        for (size_t j = 0; j < m && empty; ++j) {
          if (j == i || j == (i + 1) % m || j == (i + m - 1) % m) continue;
          const auto& p = comb[size_t(ring[j])];
          const double d1 = (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
          const double d2 = (c.x - b.x) * (p.z - b.z) - (c.z - b.z) * (p.x - b.x);
          const double d3 = (a.x - c.x) * (p.z - c.z) - (a.z - c.z) * (p.x - c.x);
          empty = !(d1 * sign > 0 && d2 * sign > 0 && d3 * sign > 0);
        }
        if (empty) {
          cut = i;
          break;
        }
      }
      out.push_back(ring[(cut + m - 1) % m]), out.push_back(ring[cut]), out.push_back(ring[(cut + 1) % m]);
      ring.erase(ring.begin() + long(cut));
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Yardstick_EarClip)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
