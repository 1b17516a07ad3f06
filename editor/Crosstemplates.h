#pragma once
// The shape of a cross section without the window: computing it from the terrain, the
// gradeline's sub-grade and a template (built-in or a template set of the store), the presets,
// typing into the point grid, walking to the next free cross section, drawing it, and the
// template sets and their variants as the templates page edits them. All on
// store::CurrentStore. Shapes that would not fit the record's i16 millimetre pairs are refused
// whole: the cross section stays as it was and the caller shows the reason.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/Binclass.h"

class SRTM;

namespace canvas {
class MapCanvas;
}  // namespace canvas

namespace editor {

// Kinds of the template records.
inline constexpr uint16_t kKindTemplateSet = 0x2C72;
inline constexpr uint16_t kKindVariantLeft = 0x2D72;
inline constexpr uint16_t kKindVariantRight = 0x2E72;
inline constexpr uint16_t kKindVariantBoth = 0x2F72;
inline constexpr uint16_t kKindFillDefinition = 0x2172;

// Option bits of a template set's +8.
inline constexpr uint32_t kSetLeftHeightFixed = 0x100, kSetRightHeightFixed = 0x200;
inline constexpr uint32_t kSetLeftEndFixed = 0x400, kSetRightEndFixed = 0x800;
inline constexpr uint32_t kSetLeftFromOther = 0x1000, kSetRightFromOther = 0x2000;

// A template in metres: row A (0..5) offsets beyond the formation's half-width, B (6..11)
// factors of |h|, C (12..17) vertical offsets, D (18..23) factors of h; points 0..5 outward.
struct CrossTemplate {
  std::array<double, 24> v{};
  double A(int i) const { return v[size_t(i)]; }
  double B(int i) const { return v[size_t(6 + i)]; }
  double C(int i) const { return v[size_t(12 + i)]; }
  double D(int i) const { return v[size_t(18 + i)]; }
};
enum BuiltInTemplate { kEmbankment = 0, kCut = 1, kLowEmbankment = 2, kShallowCut = 3 };
const CrossTemplate& BuiltInCrossTemplate(int which);
// The working table every computation reads: the embankment until a variant is loaded.
extern CrossTemplate WorkingTemplate;

// The editor's SRTM heights; none while none are loaded (then the terrain triangles serve).
extern SRTM* CurrentSrtm;

// Where terrain heights come from: the SRTM window (with the store's origin in metres that
// turns store units into PUWG 1992 metres) or the terrain triangles with a one-triangle cache.
struct TriangleIndex;
struct TerrainProbe {
  const SRTM* srtm = nullptr;
  double originEastM = 0, originNorthM = 0;
  store::VsfRecord* cache = nullptr;  // the last triangle found; none: no terrain there
  bool found = false;                 // whether the last lookup found a height
  // The store's terrain triangles by squares, for a run of lookups; the store's triangles must
  // not change while it is held. Lookups give what the store's own search gives.
  std::shared_ptr<const TriangleIndex> index;
  // Metres; 0 where no height is found (and for heights that are no numbers).
  double HeightAt(const store::StorePoint& p);
  // Indexes the triangles of store::CurrentStore when heights come from triangles.
  void IndexTriangles();
};

// Loads into WorkingTemplate the first variant of the cross section's template set (walking on
// into the sets to continue with, each set once) for the side kind whose limit lies above h
// metres; false, the table unchanged, when none matches or +84 names no set.
bool LoadVariant(const store::VsfRecord* cs, uint16_t sideKind, double h);

enum class ProfileMode { Terrain, Bridgehead, Definition };
struct ShapeOutcome {
  bool changed = false;
  std::string refusal;  // Windows-1250; empty unless the change was refused for a reason
};
// "Przekrój z rowami wg terenu", "Przyczółek (spłaszczenie dolne)" and "Przelicz".
ShapeOutcome ComputeProfile(store::VsfRecord* cs, ProfileMode mode, TerrainProbe& probe);
// "Płasko pod stacją".
ShapeOutcome FlattenUnderStation(store::VsfRecord* cs);
// "Zeruj L" (left) and "Zeruj P".
ShapeOutcome ZeroSide(store::VsfRecord* cs, bool left);
// A cell of the point grid typed (row 1..13, column 1 H, 2 V); stores the pair when the row is
// one of the ten stored points.
ShapeOutcome SetGridCell(store::VsfRecord* cs, int row, int column, const std::string& text);
// The grid's texts: 13 rows of (H, V) in "0.000".
std::vector<std::array<std::string, 2>> GridTexts(const store::VsfRecord* cs);

// "<" and ">": the first free cross section from cs along the chain; none at its end or when
// the walk comes round to a cross section met before.
store::VsfRecord* NextFreeSection(store::VsfRecord* cs, bool forward);
// A button's operation on the current cross section; with "25 na raz" 25 times, each followed
// by ">" (at the chain's end the last one is run again). A run that comes round a ring to a
// cross section it has already run on stops there. The cross section to show; the first
// refusal into `refusal`.
store::VsfRecord* RunOnSections(store::VsfRecord* cs, bool twentyFive,
                                const std::function<ShapeOutcome(store::VsfRecord*)>& op,
                                std::string* refusal);

// What the window enables for a cross section.
struct SectionControls {
  bool text = false, locked = false, templateSet = false;
  bool Recompute() const { return !text && !locked && templateSet; }
  bool Computing() const { return !text && !locked && !templateSet; }
  bool Grid() const { return !text && locked; }
};
SectionControls ControlsFor(const store::VsfRecord* cs);

// Draws the cross section: the shape, its post, the tracks within 400 m (else the sub-grade);
// whether a terrain triangle lies under the centre when no SRTM data is loaded.
bool DrawCrossSection(canvas::MapCanvas& c, store::VsfRecord* cs, TerrainProbe& probe);
// The terrain line across the picture; false when more columns than half the picture height
// found no height (the window then unchecks "Sampluj teren").
bool DrawTerrainLine(canvas::MapCanvas& c, const store::VsfRecord* cs, TerrainProbe& probe);

// ---- The templates page ----

// A list line: its text (Windows-1250) and the record it names (none: "none").
struct RecordLine {
  std::string text;
  store::VsfRecord* record = nullptr;
};
// Every template set, in slot order.
std::vector<RecordLine> TemplateSets();
// Every fill definition and template set with its object text, in slot order ("CoBoDef").
std::vector<RecordLine> SectionDefinitions();

// What choosing a set shows; its variants are relinked in slot order on the way.
struct SetView {
  std::string name;
  uint32_t options = 0;                    // the six option bits
  std::vector<RecordLine> next;            // "none" and the other sets
  int nextIndex = 0;                       // the set continued with (index into next)
  std::vector<RecordLine> other1, other2;  // "Inna niweleta 1", "2": the linked gradeline
  std::vector<RecordLine> variants;        // "(L) < 0.5m" ...
  bool defaultDefinitionEnabled = false;   // "Dodaj domyślny zestaw definicji"
  bool newVariantEnabled = false;          // "Dodaj nowy profil"
};
SetView ChooseSet(store::VsfRecord* set);

// A variant as the grid "StGrProfil" shows it: cells[row][column] of 7 columns x 6 rows (row 0
// and column 0 the titles), the limit in metres and "Profil dla" (0 left, 1 right, 2 both).
struct VariantView {
  std::array<std::array<std::string, 7>, 6> cells;
  std::string limit;
  int side = 0;
};
VariantView ShowVariant(const store::VsfRecord* variant);

// "Zapisz": the set's name, options and other gradelines; with a variant, its cells, limit and
// side. The name as it was stored ("default" becomes "sec" and the slot number).
struct SetEdit {
  std::string name;
  uint32_t options = 0;
  uint32_t other1 = 0, other2 = 0;
  store::VsfRecord* variant = nullptr;
  std::array<std::array<std::string, 7>, 6> cells;
  std::string limit;
  int side = 0;
};
// A variant's cell or limit that is no number of its range stores nothing: the name is empty and
// `refusal` names the cell (row title and column) and its range.
std::string SaveSet(store::VsfRecord* set, const SetEdit& edit, std::string* refusal = nullptr);

// "Dodaj nowy zestaw (pusty)".
store::VsfRecord* NewTemplateSet();
// "Dodaj domyślne szablony" (set none: by the name, skipped when a set of that name exists) and
// "Dodaj domyślny zestaw definicji" (on the set given); ditches only for "default". The set
// created, or none.
store::VsfRecord* AddDefaultVariants(store::VsfRecord* set, const std::string& name, bool ditches);
// "Dodaj nowy profil": side 0 left, 1 right, 2 both.
store::VsfRecord* AddVariant(store::VsfRecord* set, int side);
// "Po ostatnim kontynuuj z szablonem:": the set's last variant (or the set) continues with
// `next` (none: 0).
void SetContinuation(store::VsfRecord* set, store::VsfRecord* next);
// "Inna niweleta": the gradelines of the other cross sections within 200 m of cs's post point.
std::vector<RecordLine> OtherGradelines(store::VsfRecord* cs);

}  // namespace editor
