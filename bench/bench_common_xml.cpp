// Reading a generated 100 MB CityGML file: our XMLFile beside pugixml on the same file, in one run.
// Both read the file from disk, build their whole tree and answer one path query.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <random>
#include <string>

#include "common/Xml.h"

namespace {

namespace fs = std::filesystem;

// Buildings with walls and roofs, posLists and single positions, ids on every polygon: the shape
// of the files the importers read.
std::string MakeCityModel(size_t targetBytes) {
  std::string s;
  // The size is tested only between buildings, so the text runs past targetBytes by up to one
  // building (under 3 KB) and the closing tag. The spare 4096 bytes take that without another
  // allocation.
  s.reserve(targetBytes + 4096);
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated -->\n"
       "<core:CityModel xmlns:core=\"http://www.opengis.net/citygml/2.0\" "
       "xmlns:gml=\"http://www.opengis.net/gml\" "
       "xmlns:bldg=\"http://www.opengis.net/citygml/building/2.0\">\n";
  std::mt19937 gen(42);
  auto coord = [&] { return std::to_string(500000 + gen() % 100000) + "." + std::to_string(gen() % 1000); };
  // Numbering starts at 0, so the first building is "B0", the answer main expects from the query.
  for (int b = 0; s.size() < targetBytes; ++b) {
    s += " <core:cityObjectMember>\n  <bldg:Building gml:id=\"B" + std::to_string(b) + "\">\n";
    s += "   <bldg:measuredHeight uom=\"m\">" + std::to_string(gen() % 40) + ".5</bldg:measuredHeight>\n";
    // Surfaces 0 to 3 are walls, 4 and 5 roofs. Even ones hold five points in a single posList,
    // odd ones five separate pos elements, so both kinds of surface come in both forms.
    for (int w = 0; w < 6; ++w) {
      s += "   <bldg:boundedBy>\n    <bldg:";
      s += w < 4 ? "WallSurface" : "RoofSurface";
      s += " gml:id=\"S" + std::to_string(b) + "_" + std::to_string(w) + "\">\n";
      s += "     <gml:Polygon gml:id=\"P" + std::to_string(b) + "_" + std::to_string(w) +
           "\"><gml:exterior><gml:LinearRing>\n";
      if (w % 2 == 0) {
        s += "      <gml:posList srsDimension=\"3\">";
        for (int k = 0; k < 5; ++k) s += coord() + " " + coord() + " " + std::to_string(gen() % 300) + ".25 ";
        s += "</gml:posList>\n";
      } else {
        for (int k = 0; k < 5; ++k)
          s += "      <gml:pos>" + coord() + " " + coord() + " " + std::to_string(gen() % 300) +
               ".75</gml:pos>\n";
      }
      s += "     </gml:LinearRing></gml:exterior></gml:Polygon>\n    </bldg:";
      // Must choose the same name as the opening tag above, or the document would not be well
      // formed.
      s += w < 4 ? "WallSurface" : "RoofSurface";
      s += ">\n   </bldg:boundedBy>\n";
    }
    s += "  </bldg:Building>\n </core:cityObjectMember>\n";
  }
  s += "</core:CityModel>\n";
  return s;
}

// Writes the document once and keeps its size for the throughput figures. As a function-local
// static it lasts until the program exits, when the destructor removes the file.
struct Sample {
  fs::path file;
  size_t bytes = 0;
  Sample() {
    file = fs::temp_directory_path() / ("varnolet-bench-city-" + std::to_string(getpid()) + ".gml");
    const std::string doc = MakeCityModel(100u << 20);
    std::ofstream(file, std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
    bytes = doc.size();
  }
  ~Sample() {
    std::error_code ec;
    fs::remove(file, ec);
  }
};

Sample& TheSample() {
  static Sample s;
  return s;
}

// Steps are qualified element names from the document element down, and the last, marked @, is an
// attribute. The pugixml chain below spells out the same path and must change with it.
constexpr const char* kQuery = "core:CityModel/core:cityObjectMember/bldg:Building/@gml:id";

void BM_Xml_Ours(benchmark::State& state) {
  Sample& s = TheSample();
  for (auto _ : state) {
    // Declared inside the loop, so each iteration pays for building the tree and for freeing it;
    // the pugixml loop does the same.
    XMLFile x;
    if (x.Open(s.file.string()) != -1) state.SkipWithError("parse failed");
    std::string id;
    x.Root()->GetValue(kQuery, id);
    benchmark::DoNotOptimize(id);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}

void BM_Xml_Pugixml(benchmark::State& state) {
  Sample& s = TheSample();
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_file(s.file.c_str())) state.SkipWithError("parse failed");
    // An empty pugixml handle yields further empty handles, so a missing element would end as an
    // empty string here.
    pugi::xml_attribute id =
        doc.child("core:CityModel").child("core:cityObjectMember").child("bldg:Building").attribute("gml:id");
    benchmark::DoNotOptimize(id.value());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}

}  // namespace

BENCHMARK(BM_Xml_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Xml_Pugixml)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  // Both readers must see the same document before their speeds are compared.
  XMLFile x;
  pugi::xml_document doc;
  // Open reports success as -1. The first TheSample() call generates the file, which keeps that
  // work out of the timings.
  if (x.Open(TheSample().file.string()) != -1 || !doc.load_file(TheSample().file.c_str())) {
    std::fprintf(stderr, "the generated file does not parse\n");
    return 1;
  }
  std::string ours;
  x.Root()->GetValue(kQuery, ours);
  if (ours != "B0") {
    std::fprintf(stderr, "unexpected query answer '%s'\n", ours.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
