#pragma once
// The generated scenery the viewer's benchmarks draw and print: 100 000 tracks (straights, arcs
// and switches, joined end to end as a loaded scenery is after "Połącz tory") with catenary
// spans, terrain triangles, includes, models and sounds in proportion, loaded once, and a view
// of 1200 x 900 pixels on the middle of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symnode.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "viewer/Terenview.h"

namespace viewer_bench {

constexpr int kLines = 100;           // parallel lines 50 m apart
constexpr int kTracksPerLine = 1000;  // 25 m each: 25 km a line
constexpr int kImageWidth = 1200, kImageHeight = 900;

inline std::string Number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

inline std::string TrackText(int line, int i) {
  const double z = line * 50.0, x1 = -i * 25.0, x2 = x1 - 25.0;
  std::string head = "node -1 0 t" + std::to_string(line) + "_" + std::to_string(i) + " track ";
  const std::string look = " 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 ";
  if (i % 50 == 25) {  // a switch with its branch bending away
    return head + "switch" + look + Number(x1) + " 0 " + Number(z) + " 0 0 0 0 0 0 0 " + Number(x2) + " 0 " +
           Number(z) + " 0 0 " + Number(x1) + " 0 " + Number(z) + " 0 -8 0 0 8 0 -0.5 " + Number(x2) + " 0 " +
           Number(z + 1) + " 0 300 endtrack\n";
  }
  if (i % 10 == 5) {  // an arc of a large radius
    return head + "normal" + look + Number(x1) + " 0 " + Number(z) + " 0 -8.3 0 0.1 8.3 0 0.1 " + Number(x2) +
           " 0 " + Number(z) + " 0 3000 endtrack\n";
  }
  return head + "normal" + look + Number(x1) + " 0 " + Number(z) + " 0 0 0 0 0 0 0 " + Number(x2) + " 0 " +
         Number(z) + " 0 0 endtrack\n";
}

struct Fixture {
  SymScenery* scenery = nullptr;
  viewer::TerenView view;

  Fixture() {
    InstallStatementParser();
    const auto dir = bench_support::BenchDir();
    std::string text;
    text.reserve(size_t(kLines) * kTracksPerLine * 120);
    for (int line = 0; line < kLines; ++line) {
      for (int i = 0; i < kTracksPerLine; ++i) {
        text += TrackText(line, i);
        const double x = -i * 25.0 - 12.5, z = line * 50.0;
        // Per ten tracks: one terrain triangle node beside the line and two includes.
        if (i % 10 == 0) {
          text += "node -1 0 none triangles grass\n" + Number(x) + " 0 " + Number(z + 5) +
                  " 0 1 0 0 0 end\n" + Number(x - 20) + " 0 " + Number(z + 5) + " 0 1 0 0 0 end\n" +
                  Number(x) + " 0 " + Number(z + 25) + " 0 1 0 0 0\nendtri\n";
          text += "include SS_b.inc S" + std::to_string(line) + "_" + std::to_string(i) + " " + Number(x) +
                  " 0 " + Number(z - 3) + " 90 end\n";
          text += "include tr/slup.inc " + Number(x) + " 0 " + Number(z + 3) + " 0 end\n";
        }
        // A span of the overhead line every 50 m, its wires 5.6 and 7 m above the track.
        if (i % 2 == 0)
          text += "node -1 0 w" + std::to_string(line) + "_" + std::to_string(i) +
                  " traction zasilanie 3000 1600 0.0178 cu 1 0\n" + Number(-i * 25.0) + " 5.6 " + Number(z) +
                  "\n" + Number(-i * 25.0 - 50) + " 5.6 " + Number(z) + "\n" + Number(-i * 25.0) + " 7 " +
                  Number(z) + "\n" + Number(-i * 25.0 - 50) + " 7 " + Number(z) +
                  "\n0.7 5 2 0 vis\nendtraction\n";
        if (i % 50 == 0)
          text += "node 500 0 m" + std::to_string(line) + "_" + std::to_string(i) + " model " + Number(x) +
                  " 0 " + Number(z + 10) + " 0 dom.t3d none endmodel\n";
        if (i % 200 == 0)
          text += "node 80 0 s" + std::to_string(line) + "_" + std::to_string(i) + " sound " + Number(x) +
                  " 0 " + Number(z + 10) + " ptaki.wav endsound\n";
      }
    }
    std::filesystem::create_directories(dir / "scenery");
    std::FILE* f = std::fopen((dir / "scenery" / "bench.scn").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::filesystem::current_path(dir);
    scenery = new SymScenery(nullptr, "scenery\\bench.scn");
    CurrentScenery = scenery;
    scenery->Load(true);
    // Joined end to end, as the launcher's track join leaves a scenery.
    const SymList* tracks = scenery->List(symtype::Track);
    for (int line = 0; line < kLines; ++line) {
      SymTrack* previous = nullptr;
      for (int i = 0; i < kTracksPerLine; ++i) {
        auto* t =
            dynamic_cast<SymTrack*>(tracks->ObjectOf("t" + std::to_string(line) + "_" + std::to_string(i)));
        if (!t) continue;
        if (previous) {
          previous->SetLink(1, {t, symtrack::ToPoint1});
          t->SetLink(0, {previous, symtrack::ToPoint2});
        }
        previous = t;
      }
    }
    view.SetFamily(viewer::kFamily1000px);
    view.PanStep256 = false;
    view.HalfWidth = kImageWidth / 2;
    view.HalfHeight = kImageHeight / 2;
    view.UpdateExtents(scenery);
    view.UpdateGeoOrigin(*scenery);
    view.NotShownYet = false;
    // As the window sets it for a scenery outside PUWG 1992: no map sheet designations.
    view.Options.MapSheets = false;
    // The middle of the generated area.
    const auto [u, v] = view.R(-12500, 2500);
    view.ViewCentreX = u;
    view.ViewCentreY = v;
  }
};

inline Fixture& TheFixture() {
  static Fixture f;
  return f;
}

}  // namespace viewer_bench
