#pragma once
// ATS 2009 data: the pole, tree and building tables and the track and road sets of a map folder
// of the tram simulator, and the tracing of both sets out of an editor store. Every file is
// little-endian whatever the host: the in-memory images are made of little-endian fields and are
// written and read as they stand.
#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/Binclass.h"
#include "store/Binman.h"

namespace foreign {

using store::LeF32;
using store::LeI32;

// Rows of every object table; the files always carry this many entries per column.
inline constexpr int kAtsRows = 10000;

// The catenary poles and the wire spans between them: the image of "slupy.dat".
class AtsPoleSet {
 public:
  struct Image {
    LeI32 poleCount;
    LeF32 x[kAtsRows], y[kAtsRows];
    LeF32 angle[kAtsRows];  // degrees
    LeI32 type[kAtsRows];
    LeI32 spanCount;
    LeI32 from[kAtsRows], to[kAtsRows];  // pole rows
    LeI32 flagA[kAtsRows], flagB[kAtsRows], flagC[kAtsRows];
  };
  static constexpr size_t kFileBytes = 360008;
  static_assert(sizeof(Image) == kFileBytes);

  AtsPoleSet();
  // Both counts 0 and every column zero.
  void Clear();
  // The row the pole went into, or -1 (nothing stored) when 10000 poles are stored. The angle is
  // given in radians and kept in degrees.
  int AddPole(double x, double y, double angleRadians, int type);
  // Whether a pole's numbers can be written (plat::IsWritableNumber); AddPole refuses others (-1).
  static bool PoleWritable(double x, double y, double angleRadians);
  // The row of the span, or -1 when 10000 spans are stored.
  int AddSpan(int from, int to, int flagA, int flagB, int flagC);
  // A file that cannot be opened changes nothing. One of another length is taken as far as it
  // goes (the rest stays as it was) and reported; counts outside 0..10000 are cut into it.
  bool LoadFromFile(const std::filesystem::path& file, std::string* error = nullptr);
  bool SaveToFile(const std::filesystem::path& file, std::string* error = nullptr) const;

  int PoleCount() const;
  int SpanCount() const;
  Image& Data() { return *image_; }
  const Image& Data() const { return *image_; }

 private:
  std::unique_ptr<Image> image_;
};

// The trees. The program writes "drzewa.dat" but never reads one.
class AtsTreeTable {
 public:
  struct Image {
    LeI32 count;
    LeF32 x[kAtsRows], y[kAtsRows];
    LeF32 sizeA[kAtsRows], sizeB[kAtsRows];
    LeI32 type[kAtsRows];
  };

  AtsTreeTable();
  // Count 0; the columns are zeroed too, so no row of an earlier table reaches a file.
  void Clear();
  // The row of the tree, or -1 when 10000 trees are stored.
  int Add(double x, double y, double sizeA, double sizeB, int type);
  // Whether a tree's numbers can be written (plat::IsWritableNumber); Add refuses others (-1).
  static bool Writable(double x, double y, double sizeA, double sizeB);
  // Cuts the count to `limit` (it stays cut) and writes the count and `limit` entries of every
  // column; rows at and above the count are written as zeros. The limit is taken within 0..10000.
  bool SaveToFile(const std::filesystem::path& file, int limit, std::string* error = nullptr);
  static size_t FileBytes(int limit);

  int Count() const;
  Image& Data() { return *image_; }
  const Image& Data() const { return *image_; }

 private:
  std::unique_ptr<Image> image_;
};

// The buildings ("struktury"): the image of "budynki.dat".
class AtsBuildingTable {
 public:
  struct Image {
    LeI32 count;
    LeF32 x[kAtsRows], y[kAtsRows];
    LeF32 angle[kAtsRows];  // degrees
    LeI32 type[kAtsRows];   // index into the list of structure types
  };
  static constexpr size_t kFileBytes = 160004;
  static_assert(sizeof(Image) == kFileBytes);

  AtsBuildingTable();
  // Count 0 and every column zero.
  void Clear();
  // Clears the table, then reads the file when it exists: a missing file is an empty table.
  // A file of another length is taken as far as it goes and reported; the count is cut into
  // 0..10000.
  bool LoadFromFile(const std::filesystem::path& file, std::string* error = nullptr);
  bool SaveToFile(const std::filesystem::path& file, std::string* error = nullptr) const;

  int Count() const;
  Image& Data() { return *image_; }
  const Image& Data() const { return *image_; }

 private:
  std::unique_ptr<Image> image_;
};

// One vertex of a polyline: a chain end or the meeting point of two tangents.
struct AtsVertex {
  LeI32 number;  // stop number, 0 none
  LeF32 x, y;    // metres
  // First vertex: gauge (road width) in metres; inner ones: radius of the curve that rounds the
  // vertex (0.01 a plain joint, 50.0 a turnout's diverging track); last one: 36.0.
  LeF32 value;
  LeI32 flags;  // bits 0 and 1: stop marks
  LeI32 spare;
};
static_assert(sizeof(AtsVertex) == 24);

inline constexpr int kAtsMaxVertices = 100;

// The tangent polygon of a chain of track or road segments (603 words).
struct AtsPolyline {
  LeI32 vertexCount;  // 0..100
  AtsVertex vertices[kAtsMaxVertices];
  LeI32 startSwitch, endSwitch;  // switch numbers, 0 none
};
static_assert(sizeof(AtsPolyline) == 2412);

// Up to three polylines joined at a turnout (26 words). A leg value +n: polyline n starts here;
// -n: it ends here; 0: nothing attached.
struct AtsSwitch {
  LeF32 x, y;     // the turnout's end-1 point, metres
  LeI32 legs[3];  // the end-1 side, beyond the straight track, beyond the diverging track
  LeI32 spare1;
  LeI32 routes[16];
  LeI32 springDirection;  // 0 straight, 1 diverging
  LeI32 spare2;
  LeI32 operation;     // 0 lever, 1 spring, 2 trailable, 3 decoder
  LeI32 decoderLines;  // bit j: entry j of the window's line list

  // The four groups of four route words from the legs A, B, C: B A A A, C A A A, B A A A, C A A A.
  void FillRouteTable();
};
static_assert(sizeof(AtsSwitch) == 104);

class AtsWalk;

// A track set ("linia") or a road set ("droga"): polylines and switches. Entry 0 of either list
// is never referred to.
class AtsKomplet {
 public:
  AtsKomplet() = default;
  ~AtsKomplet() { Clear(); }

  void Clear();
  // The count becomes n (none below 0) and the entries zero.
  void AllocatePolylines(int n);
  void AllocateSwitches(int n);
  int PolylineCount() const { return int(polylines.size()); }
  int SwitchCount() const { return int(switches.size()); }

  // Clears the set and reads B + "d.dat" (the counts), B + ".dat" (the polylines) and B + "r.dat"
  // (the switches). A missing file fails with the reason. The lists are sized by the counts but
  // never beyond what the files hold; negative counts, files of another length and vertex counts
  // outside 0..100 (cut into it) are reported; what could be read stays.
  bool LoadFromFiles(const std::filesystem::path& base, std::string* error = nullptr);
  // Writes B + "d.dat" and B + ".dat", then the switches (SaveSwitches).
  bool SaveToFiles(const std::filesystem::path& base, std::string* error = nullptr) const;
  // Writes B + "r.dat" alone.
  bool SaveSwitches(const std::filesystem::path& base, std::string* error = nullptr) const;
  // Fills the start and end switch words that are still 0 from the switches' legs; legs naming
  // no polyline of the set are passed over.
  void ResolveSwitchLegs();
  // The text form: switches, then polylines, CR LF line ends, numbers as "######0.000". A number
  // that is not writable (plat::IsWritableNumber) refuses the whole text, since the entries refer
  // to each other by number: false, `out` as it was, and the first such entry named in `error`.
  bool WriteText(std::string& out, std::string* error = nullptr) const;

  // Writes polyline p from the chain that starts with r, walking away from r's end 1 when d is
  // set (from its end 2 when clear); `stops` reads the stop markers of the tracks. Gives the end
  // code of the last link followed (-1 without a record or polyline p) and in `stoppedAt` the
  // turnout where the chain ended (its first slot), none when it ended at a free end or was cut.
  int TraceChain(AtsWalk& walk, int p, store::VsfRecord* r, bool stops, uint8_t d,
                 store::VsfRecord** stoppedAt = nullptr);
  // Traces the polyline owned by leg 0, 1 or 2 of turnout t and ties its far end to the switch
  // it reaches.
  void TraceSwitchLeg(AtsWalk& walk, store::VsfRecord* t, int leg, bool stops);

  // Builds the set's records in `store`: a two-slot turnout of kind base + 0x11 per switch, and
  // per polyline its straights (base + 1) and the arcs (base + 2) that round its vertices, linked
  // in a chain and to the turnouts their switch legs name. Base 0x4000 is the track set (polylines
  // from 1, gauge 1435 mm), 0x5000 the road set (from 0, 6000 mm). Every vertex radius is left
  // rounded to millimetres and cut to fit its legs. Turnouts that nothing links are removed.
  void ImportToStore(bool trackSet, store::BinManager& store, uint32_t railId, uint32_t bedId, uint16_t base);

  std::vector<AtsPolyline> polylines;
  std::vector<AtsSwitch> switches;

 private:
  int TraceFrom(AtsWalk& walk, int p, store::VsfRecord* r, bool stops, uint8_t d, int entered,
                store::VsfRecord** stoppedAt);
};

// What a tracing left out or cut short, for the caller to tell.
struct AtsTraceReport {
  int cutChains = 0;        // chains stopped at vertex 99 (the rest is not in the set)
  int boundedWalks = 0;     // walks stopped by the step bound (a looped chain)
  int addedRoadChains = 0;  // road chains beyond the count the free ends gave
};

// One tracing of a store. The store is CurrentStore while the walk lives (the previous one comes
// back after it). The walk's marks and the turnout numbers are kept here, beside the store: the
// tracing reads the store and writes nothing into it, so the editor's own marks survive an export.
class AtsWalk {
 public:
  explicit AtsWalk(store::BinManager& store);
  AtsWalk(const AtsWalk&) = delete;
  AtsWalk& operator=(const AtsWalk&) = delete;

  store::BinManager& Store() const { return store_; }
  int Mark(const store::VsfRecord* r) const;
  void SetMark(const store::VsfRecord* r, int mark);
  // The number of a track turnout (1, 2, ... in slot order), 0 for any other record.
  int TurnoutNumber(const store::VsfRecord* r) const;
  void SetTurnoutNumber(const store::VsfRecord* r, int number);
  // The neighbour that NeighbourByDirection gives (d turned as it turns it), when the link word
  // names a live path segment by end 1, end 2 or a branch the target has; none otherwise, d
  // unchanged. `code` gets the link's end code, also at a free end.
  store::VsfRecord* Step(store::VsfRecord* r, uint8_t& d, int* code = nullptr) const;
  // The stop number of the marker that word `offset` (96 or 100) of r names: a marker of kind
  // 0x9001 (bits 0xF007) whose name is 'p' or 'q' with a number above 1000; else 0.
  int StopNumber(const store::VsfRecord* r, int offset) const;
  // The first slot of the record whose slot (or second slot) r is.
  store::VsfRecord* FirstSlotOf(store::VsfRecord* r) const;

  AtsTraceReport report;

 private:
  int SlotIndex(const store::VsfRecord* r) const;
  store::VsfRecord* LiveTarget(uint32_t link) const;

  store::CurrentStoreScope scope_;
  store::BinManager& store_;
  std::vector<uint8_t> marks_;
  std::vector<int32_t> numbers_;
};

// Walks from r (marked walked, as every record passed) in direction d until a free end (0) or a
// track turnout (its number). Bounded like every walk of a chain.
int SwitchAlong(AtsWalk& walk, store::VsfRecord* r, uint8_t d);

// Builds the track set (from the turnouts' legs) and the road set (the open road chains on a base)
// out of a store. The store is left exactly as it was.
AtsTraceReport BuildAtsSets(store::BinManager& store, AtsKomplet& tracks, AtsKomplet& roads);

// ---- the map set ----

// One tram of "tram.dat": 144 little-endian words. Only the named words are read or written here;
// every other byte is carried from file to file unchanged.
struct AtsTram {
  LeI32 words[144];

  static constexpr int kConverter = 0, kSideNumber = 105, kLine = 106, kVehicleType = 107;
  static constexpr int kBogieX = 124, kBogieY = 126, kDistance = 128, kAngle = 130, kSegment = 132;
  static constexpr int kOnArc = 134, kPolyline = 136, kDirection = 138, kLinkA = 140, kLinkB = 141;
  static constexpr int kCouplingsByte = 417;  // 1 springs, 2 HV cable, 4 multiple A, 8 multiple B

  // The float32 words (positions, distances, angles) as the file keeps them.
  float Float(int word) const { return std::bit_cast<float>(uint32_t(words[word].Get())); }
  void SetFloat(int word, float v) { words[word] = std::bit_cast<int32_t>(v); }
};
static_assert(sizeof(AtsTram) == 576);

inline constexpr int kAtsMaxTrams = 100;

// The trams of a map set: "tram.dat" (count, start tram, 100 records) and the model paths of
// "trams.txt".
class AtsTrams {
 public:
  struct Image {
    LeI32 count;  // 0..100
    LeI32 start;
    AtsTram trams[kAtsMaxTrams];
  };
  static constexpr size_t kFileBytes = 57608;
  static_assert(sizeof(Image) == kFileBytes);

  AtsTrams();
  AtsTrams(AtsTrams&&) noexcept = default;
  AtsTrams& operator=(AtsTrams&&) noexcept = default;

  // Reads "tram.dat" (taken as far as it goes; the count is cut into 0..100 and the start into
  // 0..count, each reported) and then "trams.txt" when it exists. A "tram.dat" that cannot be
  // opened changes nothing and fails.
  bool LoadFromFolder(const std::filesystem::path& folder, std::string* error = nullptr);
  // Writes "tram.dat"; the model paths are never written.
  bool SaveToFolder(const std::filesystem::path& folder, std::string* error = nullptr) const;
  // Trams 1 .. count - 1 as three-slot vehicles (body, bogie 1, bogie 2) in `store`, each with
  // its two model name records. A tram whose positions or angles are not finite is left out: the
  // number left out.
  int ImportToStore(store::BinManager& store) const;

  Image& Data() { return *image_; }
  const Image& Data() const { return *image_; }
  // The lines of "trams.txt" (line i belongs to tram i); none before the first load.
  const std::vector<std::string>* Models() const { return models_.get(); }

 private:
  std::unique_ptr<Image> image_;
  std::unique_ptr<std::vector<std::string>> models_;
};

// The stops of a map set: the lines of "przystanki.txt". Line 0 holds the line count, line n stop
// number n.
class AtsPrzystanki {
 public:
  // Stop numbers above this are not taken: a damaged marker number would otherwise ask for
  // millions of lines.
  static constexpr int kMaxStop = 10000;
  static constexpr const char* kUnused = "0 0 0 0 0 0 0 none";

  // The list holds one empty line (line 0).
  void Reset();
  // Puts stop n (1..kMaxStop; others are passed over) at line n, adding empty lines up to it:
  // kind, " 20 5 10 5 ", both values with one decimal and a blank, and the name.
  void SetStop(int n, int kind, const std::string& name, double first, double second);
  // Line 0 becomes the line count and every other empty line kUnused; saved with CR LF ends.
  bool SaveToFolder(const std::filesystem::path& folder, std::string* error = nullptr);
  // The lines of "przystanki.txt" (CR LF or LF ends). A file that cannot be read changes nothing.
  bool LoadFromFolder(const std::filesystem::path& folder, std::string* error = nullptr);

  std::vector<std::string> lines;
};

// A whole ATS 2009 map set: the folder "data\maps\<scenery>" of the tram simulator.
class AtsMap {
 public:
  AtsMap();
  ~AtsMap();
  AtsMap(const AtsMap&) = delete;
  AtsMap& operator=(const AtsMap&) = delete;

  // Reads the map set of a folder. Every file is read aside and the map takes the new content
  // only when all of them could be read, so a failed load leaves the map as it was. A missing
  // file fails with its name; "budynki.dat" and "trams.txt" may be missing, and so may the
  // "droga" files all together (an export of fewer than 11 road chains writes none): the road
  // set is then empty. Damage found in files that were read is told in `error` while the load
  // still succeeds with what could be read.
  bool LoadFromFolder(const std::filesystem::path& folder, std::string* error = nullptr);
  // Builds the map set of a store and writes it into the folder: the track set, the road set
  // (11 or more chains), "slupy.dat", "drzewa.dat" (the first 100 trees) and "przystanki.txt";
  // a folder without "tram.dat" gets one without trams (an existing one stays). The store is left
  // exactly as it was. Fails at the first file that cannot be written.
  bool ExportFromStore(store::BinManager& store, const std::filesystem::path& folder,
                       std::string* error = nullptr);
  // "liniar.dat" alone.
  bool SaveSwitches(const std::filesystem::path& folder, std::string* error = nullptr) const;
  // The track set's text form into a file.
  bool WriteTrackText(const std::filesystem::path& file, std::string* error = nullptr) const;
  // Writes the map set as a new VSF file: both sets and the trams, built in a store of its own
  // that lives for the call (the caller's CurrentStore is current again afterwards, whether the
  // save worked or not). A path holding "elblag0" gets the PUWG 1992 header of that scenery.
  // The vertex radii of both sets are left as the import cut them. `trams` gets the number of
  // trams left out for numbers that are not finite.
  bool ImportToStore(const std::filesystem::path& path, std::string* error = nullptr, int* trams = nullptr);

  // Part 2 (country), 3 (city), 4 (year) or 5 (model) of tram i's model path: line i of
  // "trams.txt" (a default path when there is none) with '/' and doubled '\' read as one '\'; a
  // negative part gives the whole path so cleaned. Empty for a tram beyond the count.
  std::string TramPathPart(int i, int part) const;

  int TramCount() const { return trams.Data().count; }
  int StartTram() const { return trams.Data().start; }
  // count := |n|, at most 100.
  void SetTramCount(int n);
  // start := |n|, at most the tram count.
  void SetStartTram(int n);

  store::BinManager* store = nullptr;  // the store last exported; not owned
  AtsPoleSet poles;
  AtsTreeTable trees;
  AtsBuildingTable buildings;
  AtsKomplet lines;
  AtsKomplet roads;
  AtsTrams trams;
  AtsPrzystanki stops;
  AtsTraceReport report;  // what the last export's tracing cut or added
};

}  // namespace foreign
