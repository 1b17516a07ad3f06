#pragma once
// ATS 2009 data: the pole, tree and building tables and the track and road sets of a map folder
// of the tram simulator, and the tracing of both sets out of an editor store. Every file is
// little-endian whatever the host: the in-memory images are made of little-endian fields and are
// written and read as they stand.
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
  // The text form: switches, then polylines, CR LF line ends, numbers as "######0.000".
  void WriteText(std::string& out) const;

  // Writes polyline p from the chain that starts with r, walking away from r's end 1 when d is
  // set (from its end 2 when clear); `stops` reads the stop markers of the tracks. Gives the end
  // code of the last link followed (-1 without a record or polyline p) and in `stoppedAt` the
  // turnout where the chain ended (its first slot), none when it ended at a free end or was cut.
  int TraceChain(AtsWalk& walk, int p, store::VsfRecord* r, bool stops, uint8_t d,
                 store::VsfRecord** stoppedAt = nullptr);
  // Traces the polyline owned by leg 0, 1 or 2 of turnout t and ties its far end to the switch
  // it reaches.
  void TraceSwitchLeg(AtsWalk& walk, store::VsfRecord* t, int leg, bool stops);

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

}  // namespace foreign
