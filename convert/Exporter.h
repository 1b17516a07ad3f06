#pragma once
// The scenery export: the editor's store written as one scenery text file of the simulator.
// A plain class; the export dialog (Fexport) fills in its options and runs it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>
#include <unordered_map>
#include <unordered_set>
#include <string_view>

#include "scenery/Symword.h"
#include "store/Binclass.h"

namespace store {
class BinManager;
}

namespace convert {

// The dialog's option boxes as the export reads them. The codes in the comments are the boxes'
// tags: bit (code & 15) of layer-mask word (code >> 4) of the file record keeps each box.
struct ExportOptions {
  bool firstInit = false;       // 1: weather block, FirstInit, vehicles and train sets
  bool cellCodes = false;       // 2: cell prefix on the names of path segments
  bool bufferStops = false;     // 3: buffer stops at free track ends
  bool platformCaps = false;    // 4: end caps of platforms
  bool trackBeds = false;       // 5: bed profiles of tracks, roads and rivers
  bool switchBeds = false;      // 6: bed includes of switches
  bool curveLimits = false;     // 7: speed limits on curves
  bool poles = false;           // 8
  bool allVisible = false;      // 9: every track, road and river visible
  bool triangles = false;       // 19
  bool roads = false;           // 21: roads without a grade line
  bool rivers = false;          // 22: rivers without a grade line
  bool wires = false;           // 24
  bool signs = false;           // 25: signals, signs and the events of tracks
  bool decor = false;           // 26
  bool sectionTerrain = false;  // 113
  bool hectometre = false;      // 114
  bool stitching = false;       // 115
  bool walls = false;           // 121
  bool fixTextures = false;     // rail texture and bed of the first track where they are missing
  bool roundChainage = false;   // chainage in whole metres
  bool groupOnly = false;       // only records of mark 2 among path segments and cross sections
};

// Option codes of the dialog's boxes and the flag each one sets.
struct ExportOptionCode {
  int code;
  bool ExportOptions::*flag;
};
extern const ExportOptionCode kExportOptionCodes[19];

// Where the text goes: the export appends to a buffer and hands it on in pieces.
class ExportSink {
 public:
  virtual ~ExportSink() = default;
  // False when the text could not be kept (the export then stops).
  virtual bool Put(std::string_view text) = 0;
};

class SceneryExporter {
 public:
  explicit SceneryExporter(store::BinManager& store);

  ExportOptions options;
  std::string storeFileName;   // written into the header
  std::string programVersion;  // written into the header
  std::string date;            // "yyyy-mm-dd"; today when empty
  int32_t originEastMetres = 0, originNorthMetres = 0;
  // The cell id of a km square, or none when no cell map is loaded.
  std::function<int(int column, int row)> cellIdAt;
  // A uniform integer in 0 .. bound - 1 (bound > 0), for the jitter of bed widths and slopes.
  std::function<int(int bound)> randomBelow;

  // Writes the file named by the file record's text (a name inside the simulator's root)
  // through a temporary file and a rename. `addName` is the file of lines to append; its
  // absence lets the weather block into the header. False, with a message in Polish, when the
  // name leaves the root or the file cannot be written; the old file is then kept. An export
  // that wrote no record (`recordsWritten` 0) replaces nothing either: the old file stays.
  bool Export(store::VsfRecord* fileRecord, std::string_view outputName, std::string_view addName,
              std::string* error);
  // The same text into any sink; `addExists` stands for the appended file's presence, whose
  // text `addText` then holds.
  bool ExportTo(ExportSink& sink, store::VsfRecord* fileRecord, bool addExists);
  std::string addText;
  // Records that gave text in the last export (verbatim lines not counted).
  int recordsWritten = 0;
  // The files the last export's include statements name ("scenery\\" + name) that are not in
  // the simulator's root, each once, in the order first met: the simulator would stop on them.
  std::vector<std::string> missingIncludes;
  // Vehicles of the last export's train sets left out because their model names no model file.
  int vehiclesWithoutModel = 0;
  // Every vehicle the last export's closing statements left out: (its name, why), in store order.
  std::vector<std::pair<std::string, std::string>> vehiclesLeftOut;
  // Vehicles written with the skin "none" because their skin text names no file.
  std::vector<std::string> vehiclesWithoutSkin;
  // Names the last export wrote otherwise than stored, so that each stands as one word
  // (OneWordName): (stored, written), each once. A mended name that came out as another name's
  // word has a suffix ("a;b" beside "a_b" is written "a_b_2").
  std::vector<std::pair<std::string, std::string>> mendedNames;
  // Words two different stored names were both written as (a name written unchanged after a
  // mended one took its word): (word, first stored name, the other).
  std::vector<std::tuple<std::string, std::string, std::string>> nameClashes;
  // Nodes whose name another node of the same kind took first (two vehicles, or two tracks, of
  // one name; a vehicle without a name beside one named "none"): the simulator wants each name
  // once, so a later one is written with a suffix ("_2", "_3"...: a word no name of the run
  // writes), alike at every use. (kind, stored name, written name), in the order written.
  std::vector<std::tuple<std::string, std::string, std::string>> repeatedNames;

  // Set while exporting, for the closing blocks: the first long straight standard-gauge track,
  // and the path segment the camera looks along.
  std::string startTrackName;
  store::VsfRecord* cameraSegment = nullptr;

  // Working values of the record being written (exposed for the kinds written elsewhere).
  std::string recordText, objectName, appendedText, cellPrefix;

 private:
  // Writes the include statements of a record's text from the scenery folder and notes those
  // whose files are missing.
  void NoteIncludes(std::string& text);
  std::unordered_map<std::string, bool> includeFound_;
  // The name each path segment's statement was written under, for the train sets that stand on it.
  std::unordered_map<const store::VsfRecord*, std::string> trackWords_;
  // The words of one kind of node taken so far (lower case), and the words of every stored name of
  // the store, which a suffixed name does not take (gathered at the first repeated name).
  struct NodeWords {
    std::unordered_set<std::string> taken;
  };
  NodeWords trackNodes_, vehicleNodes_;
  std::unordered_set<std::string> storedWords_;
  bool storedWordsKnown_ = false;
  // The word a node is written under: `word` when no node of its kind took it yet, else `word`
  // with the first free suffix, noted in repeatedNames.
  std::string NodeWord(NodeWords& nodes, const std::string& word, std::string_view kind, const std::string& stored);
  // The node word of the path segment being written (objectName).
  std::string TrackNodeWord(store::VsfRecord* r);
  bool Walk(ExportSink& sink);
  bool WriteClosing(ExportSink& sink, bool addExists);
  void WriteSignal(store::VsfRecord* r);
  void WritePointObject(store::VsfRecord* r);
  void WritePole(store::VsfRecord* r);
  void WriteSpans(store::VsfRecord* r, const SceneryWord& name);
  void WriteForestWall(store::VsfRecord* r);
  void AppendWallFan(store::VsfRecord* r);
  void WriteTerrainTriangle(store::VsfRecord* r);
  void WriteStitching(store::VsfRecord* r);
  void WriteCrossSection(store::VsfRecord* r);
  int ContiguousSlots(store::VsfRecord* r) const;
  void WritePathSegment(store::VsfRecord* r);
  void WriteSwitch(store::VsfRecord* r, store::VsfRecord* second, int32_t heightOffset);
  void WriteSwitchIncludes(store::VsfRecord* r, store::VsfRecord* second, int32_t heightOffset);
  void WriteCrossing(store::VsfRecord* r, store::VsfRecord* second);
  void WriteTrack(store::VsfRecord* r, int32_t heightOffset);
  void WritePlatformCaps(store::VsfRecord* r, store::VsfRecord* texture, store::VsfRecord* bed);
  std::string BedNumbers(store::VsfRecord* r, store::VsfRecord* bed, const char* none);
  int Jitter(int bound);

  // The texture (+84) and bed (+88) links of a path segment as the export reads them: a link the
  // segment lacks and the export fills in (from a neighbour, the default, the first slot) is kept
  // for the run in `filled_`, never written into the store.
  uint32_t TextureLink(const store::VsfRecord* r) const;
  uint32_t BedLink(const store::VsfRecord* r) const;
  void FillBranchLinks(const store::VsfRecord* r, const store::VsfRecord* second);
  // A point of the switch being written, at the height it is laid flat at (if it is).
  store::StorePoint SwitchPoint(const store::StorePoint& p) const;

  store::BinManager& store_;
  store::VsfRecord* fileRecord_ = nullptr;
  uint32_t defaultTexture_ = 0, defaultBed_ = 0;
  struct FilledLinks {
    std::optional<uint32_t> texture, bed;
  };
  std::unordered_map<const store::VsfRecord*, FilledLinks> filled_;
  std::optional<int32_t> switchFlatZ_;
  uint16_t segmentMask_ = 0xF000;
  uint16_t trackLayerMask_ = 0xFFFF;
  // Per path segment, set by the common preparation.
  int velocity_ = -1;
  double gauge_ = 0;
  std::string km_, tails_;
  store::VsfRecord* event96_ = nullptr;
  store::VsfRecord* event100_ = nullptr;
};

// A normal given to `TriangleText` (east, north, up; any length).
struct TriangleNormal {
  double east = 0, north = 0, up = 0;
};

// One triangle of a triangles node: three vertices (store units, written in whole millimetres)
// with their normal pointing up and texture coordinates at the given repeats per metre. With
// `useNormal` the normal is `g` (turned to the triangle's side) in place of the computed one.
// Each vertex is preceded by a line break and followed by " end"; "" for a vertical or
// degenerate triangle.
std::string TriangleText(bool useNormal, const store::StorePoint& a, const store::StorePoint& b,
                         const store::StorePoint& c, double repeatEast, double repeatNorth,
                         const TriangleNormal& g);
// One vertex at p's horizontal position and `height` with an upward normal; `more` ends it with
// " end", otherwise it closes the node.
std::string TriangleVertexText(const store::StorePoint& p, int32_t height, bool more);

// The chainage marks a pole carries, written after its own include line: a plate (link +92)
// replaces `text`, a hectometre table (byte +108 "#") is appended. `poleName` is the pole's name
// as read, `head` its heading in degrees.
void AppendPoleMarkers(store::VsfRecord* pole, std::string_view poleName, double head, std::string& text);

// The closing message of an export that wrote its file but left something the simulator will
// miss or writes otherwise than stored: the include files not in the root, the names changed to
// stand as one word and the vehicles left out. Empty when there is none.
std::string ExportWarnings(const SceneryExporter& exporter);

}  // namespace convert
