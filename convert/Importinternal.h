#pragma once
// Pieces that the text-to-store imports share between their files: the record kind of an include
// and the kinds of its name records, the preparation of a loaded scenery before an import, and
// the steps both imports take the same way.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class SymInclude;
class SymItem;
class SymScenery;
class SymTrack;
struct SymPoint;
namespace store {
class BinManager;
struct StorePoint;
struct VsfRecord;
}  // namespace store

namespace convert {

namespace importkinds {

// The record kind of an include and the parameter scheme its file record carries.
struct KindScheme {
  uint16_t kind = 0;
  int scheme = 0;
};
// By the include's class and file name, as the statement-order import stores it.
KindScheme KindOfInclude(const SymInclude& inc);
// The kind of a file record (base 0x2000) or variant record (base 0x2100) of objects of kind k.
uint16_t NameKindOf(uint16_t base, uint16_t k);

}  // namespace importkinds

// The east axis runs the other way in the store; the one value with no opposite stays in range.
inline int32_t Negated(int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; }

// Signals bound to the tracks whose events name them, poles to the tracks beside them.
void PrepareSceneryForImport(SymScenery& scenery);

namespace importshared {

using IdsByText = std::unordered_map<std::string, uint32_t>;
using IdsByItem = std::unordered_map<const SymItem*, uint32_t>;

// Tracks farther than this from the scenery's zero point (metres) are left out.
constexpr double kMaxReach = 262000.0;

// A scenery point with its origin in store units, `lift` units above it.
store::StorePoint Point(const SymPoint& p, const SymPoint& o, double lift = 0);
// The control point that the vector `v` sets beside a track's end.
store::StorePoint Control(const store::StorePoint& end, const SymPoint& v);
// Whether the track lies within kMaxReach of the zero point (NaN lies beyond).
bool WithinReach(const SymTrack& t, const SymPoint& o);
// "none" and "zwr_1" tracks get names of their index; other "zwr_" names keep their leading "z".
void RenameTracks(const std::vector<SymTrack*>& tracks);
// A track's length, gauge, cants and speed limit.
void FillTrackFields(store::VsfRecord* r, const SymTrack& t);
// A switch's branch angle (radians, 0..pi/2) for its second slot's +76, which the copy of the
// first slot fills with the main track's length: the angle between the tangents of the main
// track and of the branch at their ends 2.
float SwitchBranchAngle(const store::VsfRecord* main, const store::VsfRecord* branch);
// After a signal's text is set: its code, its name among the object names, and its widths or its
// link to the next signal (a signal named as next before it stands waits in `pending`). Returns
// the signal's record, which the text may have moved.
store::VsfRecord* FinishSignal(store::BinManager& bin, uint32_t id, uint16_t k, int scheme,
                               const SymInclude& inc, const std::string& name, IdsByText& objectNames,
                               IdsByText& pending);
// The link a track's record carries at its end `end` (0..3): the neighbour's record and end, 0
// where no neighbour got a record.
uint32_t EndLink(const IdsByItem& ids, const SymTrack& t, int end);
// A track record's links at ends 1 and 2; a switch's second slot shares end 1. Returns the record.
store::VsfRecord* LinkTrackEnds(store::BinManager& bin, const IdsByItem& ids, const SymTrack& t, uint32_t id);
// The record remembered under `key`, or else a new record of `kind` holding `text`, remembered.
uint32_t NamedRecord(store::BinManager& bin, IdsByText& known, const std::string& key, uint16_t kind,
                     const std::string& text);
// An object standing at `pos` turned by `angle` (radians): its far end a unit ahead of it.
void PlaceObject(store::VsfRecord* r, const store::StorePoint& pos, double angle);
// The texture record of a model, one per texture text; 0 for "none".
uint32_t ModelTexture(store::BinManager& bin, IdsByText& variants, const std::string& texture);
// The record holding the scenery's description.
void WriteTitle(store::BinManager& bin, const std::string& description);
// Saves the store under the next free file name in vsfdata for the scenery; false with `error`.
bool SaveStore(store::BinManager& bin, const SymScenery& scenery, std::string& fileName, std::string& error);

}  // namespace importshared

}  // namespace convert
