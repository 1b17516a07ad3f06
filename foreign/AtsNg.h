#pragma once
// ATS NG route tiles: one file "00000000-00000000.rtm" per route folder holding the route's track
// elements (plain tracks, switch points, events, portals) as runs of little-endian 32-bit words.
// A tile is built out of an editor store (the editor's "Eksport do ATS NG"), read and written,
// and imported into a new VSF file (the ATS window's "Generuj plik VSF").
#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/Binclass.h"
#include "store/Binman.h"

namespace foreign {

// Kinds of element records.
enum AtsElementKind : int32_t {
  kAtsEmpty = 0,
  kAtsEnd = 1,
  kAtsArc = 2,
  kAtsStraight = 3,
  kAtsSwitchPoint = 4,
  kAtsEvent = 5,
  kAtsPortal = 6,
};

inline constexpr int kAtsMaxRecordWords = 15;
inline constexpr const char* kAtsTileName = "00000000-00000000.rtm";

// The gauge table: code 0..4 for 1435, 1000, 900, 785 and 1520 mm. Any other gauge gives code 0,
// and a code outside 0..4 (read from a file) stands for 1435 mm.
int AtsGaugeCode(int millimetres);
int AtsGaugeMillimetres(int32_t code);

// One element: its kind word and the words behind it in file order, with room for the largest
// record. Words 4 and above of arcs, straights and switch points are floats (metres, degrees).
//
// Links: word k holds the zero-based index of the neighbour and a flag bit tells whether the
// connection meets the neighbour's end (set) or its start. Outside the file a link is one signed
// number: +(index + 1) to the neighbour's start, -(index + 1) to its end, 0 for none. An open end
// is stored as index -1 with its flag clear; any negative index reads as none.
struct AtsElement {
  store::LeI32 words[kAtsMaxRecordWords];

  // Words of a record of this kind: 1, 3, 15, 14, 11, 12, 10 for kinds 0..6, 1 for any other.
  static int RecordWords(int32_t kind);
  int RecordWords() const { return RecordWords(Kind()); }
  int32_t Kind() const { return words[0]; }
  // Sets the kind; an arc or a straight also gets its links, its zero words and its flags cleared.
  void Init(int32_t kind);

  int64_t StartLink() const;
  // The end link of arcs, straights, switch points and events; with `branch` a switch point's
  // branch link instead. 0 for kinds without an end link.
  int64_t EndLink(bool branch = false) const;
  // v > 0: the neighbour's start, v < 0: its end, 0: an open end (index -1, flag clear).
  void SetStartLink(int64_t v);
  // On a switch point v names the straight route (stored as |v| - 1) and the branch is the element
  // behind it (|v|); both take the same side.
  void SetEndLink(int64_t v);

  float Float(int word) const { return std::bit_cast<float>(words[word].Get()); }
  void SetFloat(int word, double v) { words[word] = std::bit_cast<int32_t>(float(v)); }

  // Fills the element (its kind set by Init) from a track record of CurrentStore: geometry in
  // metres and degrees, and the gauge code. Links are left alone.
  void FromRecord(const store::VsfRecord* r);
  // Creates the element's track in CurrentStore: an arc (0x4002) or a straight (0x4001) named
  // "t" + index, with both gauges, the rail-profile and surface links. None for other kinds, and
  // none (with `skipped` set) when the numbers give no track: not finite, radius 0, beyond the
  // store's range.
  store::VsfRecord* CreateRecord(int index, uint32_t profileId, uint32_t surfaceId, bool* skipped = nullptr) const;
  // Appends the record's words, RecordWords of them, little-endian.
  void WriteTo(std::string& out) const;
};
static_assert(sizeof(AtsElement) == 4 * kAtsMaxRecordWords);

// What a read found wrong with a tile; the tile holds what could be taken.
struct AtsTileDamage {
  bool shortHeader = false;   // fewer than 12 bytes: an empty tile
  int32_t claimedCount = 0;   // the count word as read
  int cutElements = 0;        // elements the count claims beyond the data (a cut last one included)
  bool Any() const { return shortHeader || cutElements > 0; }
};

// One route tile.
class AtsSector {
 public:
  AtsSector();
  AtsSector(const AtsSector&) = delete;
  AtsSector& operator=(const AtsSector&) = delete;

  // Replaces the content by the file's. A missing file gives an empty tile and true. A damaged
  // one gives what could be taken (a header shorter than 12 bytes: nothing; a count past the
  // data: the whole elements it holds) and false with the reason. Magic and version are taken
  // as they stand. Never asks for more memory than about twice the file's size.
  bool LoadFromFile(const std::filesystem::path& file, std::string* error = nullptr,
                    AtsTileDamage* damage = nullptr);
  // Writes "<folder>/00000000-00000000.rtm" (replacing it, through a temporary file); the folder
  // must exist.
  bool SaveToFolder(const std::filesystem::path& folder, std::string* error = nullptr) const;
  // The whole file image.
  std::string Bytes() const;
  // Numbers the store's track records (a two-slot switch takes three elements: the switch point,
  // the straight route and the branch arc), creates the elements and links them. The store is
  // only read.
  void BuildFromScene(store::BinManager& store);

  int Count() const { return count_; }
  // Element i, or none when i is outside 0..Count() - 1.
  std::optional<AtsElement> ElementAt(int64_t i) const;
  // The kind of element i without copying it; -1 outside the tile.
  int32_t KindAt(int64_t i) const;

  char magic[4];
  int32_t version = 1;

 private:
  void Clear();

  int count_ = 0;
  // Elements built from a store.
  std::vector<AtsElement> owned_;
  // A tile read from a file: its element words and where each element starts.
  std::vector<store::LeI32> words_;
  std::vector<uint32_t> starts_;
};

// What an import made.
struct AtsImportReport {
  int records = 0;  // tracks written
  int skipped = 0;  // arcs and straights whose numbers give no geometry (not finite, too far, radius 0)
  int links = 0;    // ends joined
};

// Writes the tile as a new VSF file at `path` (replacing an older one): every arc and straight
// becomes a track named "t" + its element number, linked as the tile links it. Built in a store of
// its own; CurrentStore is the caller's again afterwards, whether the save worked or not.
bool AtsImportToScene(const AtsSector& tile, const std::filesystem::path& path, std::string* error = nullptr,
                      AtsImportReport* report = nullptr);

// The kind's word as the window's browser shows it ("pusty", "koniec", "łuk", ...), Windows-1250.
std::string AtsKindWord(int32_t kind);

}  // namespace foreign
