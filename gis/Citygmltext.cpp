#include "gis/Citygmltext.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/Puwg.h"
#include "common/Xml.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "scenery/Runnames.h"
#include "scenery/Sympoint.h"
#include "shell/Globals.h"

namespace gis {

namespace {

bool SafeNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// A file of "scenery\" opened for writing aside; what it holds replaces the file only at Finish.
class SceneryFile {
 public:
  // False with a reason when the name leaves "scenery\" or the file cannot be opened.
  bool Open(const std::string& name, std::string& error) {
    name_ = name;
    const std::optional<std::filesystem::path> path = plat::Root().Resolve("scenery\\" + name);
    if (!path || name.find_first_of("\\/") != std::string::npos) {
      error = "Nazwa pliku spoza katalogu scenery: "_cp.data() + name;
      return false;
    }
    std::error_code ec;
    plat::MakeFolders(path->parent_path(), ec);
    writer_ = std::make_unique<plat::AtomicFileWriter>(*path);
    if (!writer_->IsOpen()) {
      error = writer_->Error();
      writer_.reset();
      return false;
    }
    return true;
  }
  bool IsOpen() const { return writer_ != nullptr; }
  void Write(std::string_view text) {
    if (writer_) writer_->Write(text);
  }
  // Replaces the file; false with the reason when any write failed.
  bool Finish(std::string& error) {
    if (!writer_) return true;
    const bool ok = writer_->Commit();
    if (!ok && error.empty()) error = writer_->Error();
    writer_.reset();
    return ok;
  }
  void Drop() { writer_.reset(); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<plat::AtomicFileWriter> writer_;
};

const char* TextureOf(SurfaceKind kind) {
  switch (kind) {
    case SurfaceKind::Ground:
      return kCityGmlGroundTexture;
    case SurfaceKind::Wall:
      return kCityGmlWallTexture;
    default:
      return kCityGmlRoofTexture;
  }
}

// Farther than this from the scenery's origin (metres) a position lies off the Earth: its text
// would run to hundreds of digits and its normal would be no number.
constexpr double kFarthest = 1e7;

bool Writable(double v) { return std::abs(v) <= kFarthest; }  // false for no number too

bool WritableRing(const CutRing& w) {
  for (int k = 0; k < w.count; ++k) {
    const RingVertex& v = w.vertices[k];
    if (!Writable(v.x) || !Writable(v.y) || !Writable(v.z)) return false;
  }
  return true;
}

}  // namespace

std::string SafeNodeName(std::string_view id) {
  if (id.empty()) return "none";
  std::string name(id);
  for (char& c : name)
    if (!SafeNameChar(c)) c = '_';
  return name;
}

CityGmlTextResult WriteCityGmlScenery(const std::string& gmlPath, const CityGmlTextTarget& target,
                                      const CityGmlTextOptions& options, RingWork& work) {
  CityGmlTextResult result;
  const CityGmlNames names = CityGmlNamesOf(gmlPath);
  // Zero mode's name differs from the plain mode's for every input, so that neither run replaces
  // the other's file (a path without ".gml" included).
  result.outputName = (options.zero ? "zero" : "") + (names.outputName.empty() ? "CityGML.scm" : names.outputName);
  CityGmlBodyOptions marks;
  marks.Load(names.optionsFile);
  XMLFile xml;
  result.failedAt = xml.Open(gmlPath, 32);
  if (result.failedAt != -1) {
    result.caption = "Błąd wczytania pliku (bajt "_cp.data() + std::to_string(result.failedAt) + ")" + gmlPath;
    return result;
  }
  result.read = true;

  // Every file of the run is named through one list: no file of the run replaces another.
  RunNames fileNames;
  result.outputName = fileNames.Claim(result.outputName, RunNames::Suffix::BeforeExtension);
  SceneryFile mainFile, nearFile;
  if (!mainFile.Open(result.outputName, result.error) ||
      !nearFile.Open(fileNames.Claim("blisko" + result.outputName, RunNames::Suffix::BeforeExtension), result.error)) {
    result.caption = result.error;
    return result;
  }
  const double E0 = target.originEast, N0 = target.originNorth;
  const std::string header = "//$g " + target.geoReference + " " + plat::FloatToStr(E0 / 1000) + " " +
                             plat::FloatToStr(N0 / 1000) + "\r\n\r\n";
  mainFile.Write(header);
  nearFile.Write(header);

  // The walk's state: where the building's surfaces go, and its origin.
  bool nearChoice = false;  // kept from surface to surface, as a '-' ignored leaves it
  SceneryFile* targetFile = nullptr;  // none until the building's first ground ring
  SceneryFile include;                // split mode: the building's include file
  RingVertex O;
  bool converted = false;  // the building wrote a node
  std::vector<int> triangles;
  std::string text;
  // Walls and roofs that come before their building's first ground ring wait here for it: they
  // go where it goes, moved by its origin.
  struct Waiting {
    SurfaceKind kind;
    std::string polygonId;
    std::vector<RingVertex> vertices;
    std::vector<int> triangles;
    int problems;
  };
  std::vector<Waiting> waiting;

  auto finishInclude = [&] {
    if (!include.IsOpen()) return;
    include.Write("\r\nendorigin\r\n");
    if (include.Finish(result.error)) {
      ++result.includes;
      result.lastInclude = include.Name();
      SceneryFile& into = nearChoice ? nearFile : mainFile;
      into.Write("include " + include.Name() + " none " + FormatPoint(SymPoint(O.x, O.y, O.z)) + " 0 end\r\n");
    }
  };

  // Writes one surface's node into the target, its ring moved to the building's origin as the
  // options ask (in split and zero mode only after a ground ring gave the origin).
  auto writeSurface = [&](SurfaceKind kind, const std::string& polygonId, RingVertex* vertices, int vertexCount,
                          const int* cut, int triangleCount, int problems) {
    for (int k = 0; k < vertexCount; ++k) {
      RingVertex& v = vertices[k];
      if (options.split) {
        v.x -= O.x, v.y -= O.y, v.z -= O.z;
      } else if (options.zero) {
        v.y -= O.y;
      }
    }
    triangles.assign(cut, cut + 3 * size_t(triangleCount));
    result.problems += problems;
    const int count = int(triangles.size());
    if (count == 0) {
      ++result.uncutSurfaces;
      return;
    }
    SetFlatNormals(vertices, triangles.data(), count / 3);
    for (const int k : triangles) {
      const RingVertex& v = vertices[k];
      if (!std::isfinite(v.nx) || !std::isfinite(v.ny) || !std::isfinite(v.nz)) {
        ++result.skippedRings;
        return;
      }
    }
    const std::string head = "node -1 0 " + SafeNodeName(polygonId) + " triangles " + TextureOf(kind);
    text = head;
    for (int k = 0; k < count; ++k) {
      const RingVertex& r = vertices[triangles[size_t(k)]];
      SymVertex v;
      v.x = r.x, v.y = r.y, v.z = r.z, v.nx = r.nx, v.ny = r.ny, v.nz = r.nz;
      text += "\r\n";
      text += PointNormalText(v);
      text += " 0 0 end";
      if (options.foundations && k % 3 == 2 && k + 1 < count) {
        text += "tri\r\n";
        text += head;
        ++result.nodes;
      }
    }
    text += "tri\r\n";
    ++result.nodes;
    converted = true;
    targetFile->Write(text);
  };
  auto writeWaiting = [&] {
    for (Waiting& w : waiting)
      writeSurface(w.kind, w.polygonId, w.vertices.data(), int(w.vertices.size()), w.triangles.data(),
                   int(w.triangles.size() / 3), w.problems);
    waiting.clear();
  };

  // The buildings are walked and their rings cut on the machine's threads; the surfaces come here
  // in the file's order. A ring is cut where it lies and then moved to its building's origin.
  static_cast<void>(work);
  const CityGmlWalk walk = WalkAndCutCityGml(
      xml, E0, N0, [&](SurfaceKind kind) { return !options.foundations || kind == SurfaceKind::Ground; },
      [&](const CityGmlSurface& surface, const CutRing& w) {
        const std::string mark = marks.Mark(surface.key);
        const char first = mark.empty() ? '\0' : mark[0];
        if (first == '-') {
          if (!options.minusIgnore) return;
        } else {
          nearChoice = first == '<' && !options.nearIgnore;
        }
        if (w.count < 4 || !WritableRing(w)) {
          ++result.skippedRings;
          return;
        }
        if (surface.kind == SurfaceKind::Ground) {
          // A second ground ring of the building starts a new include: the open one is finished,
          // placed at the origin it was written from.
          if (options.split) finishInclude();
          O = w.vertices[0];
          if (options.split) {
            MapPoint geo{E0 - O.x, N0 + O.z};
            PuwgToLatLon(geo);
            // Neighbours whose first ground corners lie within a metre share the position's name:
            // the later one gets a suffix.
            const std::string name = fileNames.Claim(
                plat::FormatFloat("0.00000", geo.y) + "," + plat::FormatFloat("0.00000", geo.x) + ".inc",
                RunNames::Suffix::BeforeExtension);
            std::string error;
            if (!include.Open(name, error)) {
              if (result.error.empty()) result.error = error;
              targetFile = nullptr;
              return;
            }
            include.Write("//" + SafeNodeName(surface.key) + ";" + name + ";Varnolet " + ProgramVersion +
                          "\r\n\r\norigin (p2) (p3) (p4)\r\n\r\n");
            targetFile = &include;
          } else {
            targetFile = nearChoice ? &nearFile : &mainFile;
          }
          writeSurface(surface.kind, surface.polygonId, w.vertices, w.count, w.triangles, w.triangleCount, w.problems);
          writeWaiting();
          return;
        }
        if (!targetFile) {
          waiting.push_back({surface.kind, surface.polygonId, std::vector<RingVertex>(w.vertices, w.vertices + w.count),
                             std::vector<int>(w.triangles, w.triangles + 3 * size_t(w.triangleCount)), w.problems});
          return;
        }
        writeSurface(surface.kind, surface.polygonId, w.vertices, w.count, w.triangles, w.triangleCount, w.problems);
      },
      [&] {
        if (!waiting.empty()) {
          // A building with no ground ring to take its origin from: as it lies in the file it
          // goes where its mark sends it; moved to an origin (split or zero mode) it cannot.
          if (!options.split && !options.zero) {
            targetFile = nearChoice ? &nearFile : &mainFile;
            writeWaiting();
          } else {
            result.orphanSurfaces += int(waiting.size());
            waiting.clear();
          }
        }
        if (options.split) {
          // A building none of whose surfaces opened an include leaves no include line.
          finishInclude();
        } else if (converted) {
          // A building left out whole leaves no empty line either.
          (nearChoice ? nearFile : mainFile).Write("\r\n");
        }
        targetFile = nullptr;
        converted = false;
      });
  result.buildings = walk.buildings;
  const std::string nothing = CityGmlNothingFound(xml, walk, gmlPath);
  if (!nothing.empty()) {
    // Nothing to convert: no file is replaced and the options list is left as it was.
    mainFile.Drop();
    nearFile.Drop();
    include.Drop();
    result.caption = "Nic nie zapisano. "_cp.data() + nothing;
    return result;
  }
  const bool mainOk = mainFile.Finish(result.error);
  const bool nearOk = nearFile.Finish(result.error);
  result.written = mainOk && nearOk;
  std::string optionsError;
  if (!marks.Save(&optionsError)) result.optionsError = optionsError;
  if (!result.error.empty()) {
    result.caption = result.error;
    return result;
  }
  result.renamedFiles = fileNames.Renamed();
  result.caption = "Zapisano plik " + (options.split && !result.lastInclude.empty() ? result.lastInclude : result.outputName) +
                   ", problemy: " + std::to_string(result.problems);
  if (options.split) result.caption += ", plików budynków: "_cp.data() + std::to_string(result.includes);
  if (result.renamedFiles > 0)
    result.caption += ", nazw plików powtórzonych (zapisanych z przyrostkiem _2…): "_cp.data() +
                      std::to_string(result.renamedFiles);
  if (result.skippedRings > 0) result.caption += ", pominięto powierzchni: "_cp.data() + std::to_string(result.skippedRings);
  if (result.orphanSurfaces > 0)
    result.caption += ", pominięto ścian i dachów bez podstawy budynku: "_cp.data() + std::to_string(result.orphanSurfaces);
  if (result.uncutSurfaces > 0)
    result.caption += ", pominięto powierzchni, których nie podzielono na trójkąty: "_cp.data() +
                      std::to_string(result.uncutSurfaces);
  return result;
}

}  // namespace gis
