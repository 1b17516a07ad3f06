/*
 * Turns a loaded scenery into a new editor store and saves it, with records grouped by type
 * instead of following the order of the statements. Texture and profile records come first, then
 * tracks, includes, wire spans written into pole records, track links and events, terrain
 * triangles and models. Later steps find earlier records through a map from scenery item to record
 * id, so the order of calls in Run() matters. A grid index lets triangles share corner points that
 * lie close together. The launcher's entry point prepares the scenery, runs the import and builds
 * the message for the user.
 */
#include "convert/ImporterV2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string_view>
#include <unordered_set>

#include "common/Funkcje.h"
#include "convert/Importhelpers.h"
#include "convert/Importinternal.h"
#include "convert/Signalcode.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symnode.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtrackexport.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Texts.h"

namespace convert {

namespace {

using importkinds::KindOfInclude;
using importkinds::NameKindOf;
using store::RoundToInt;
using store::StorePoint;
using store::VsfRecord;

constexpr double kPi = std::numbers::pi;
// Rail tracks stand this far (store units, 0.18 m) above their points; added before rounding.
constexpr double kRailLift = 1474.56;
// Loose points farther apart than this in any axis (store units) are different points.
constexpr int32_t kLooseReach = 82;
constexpr int32_t kLooseCell = 2 * kLooseReach;

// Stands in for the reason when writing include.txt fails without giving an error text.
const std::string_view kSaveFailed = "zapis nie powiódł się"_cp;

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2, unlike the half-up rounding in Floor1000().
int32_t Trunc(double v) { return store::ToInt32(std::trunc(v)); }
// The east axis runs the other way; the lowest value, out of any scenery's reach, stays in range.
bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string Upper(std::string_view s) {
  std::string u(s);
  // std::toupper needs a value in the unsigned char range; a plain char above 127 could be
  // negative, which is undefined behaviour.
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// For a positive d the quotient is rounded down, where C++ division cuts toward zero. With d =
// 164, v = -1 gives -1 and not 0, so the cells on both sides of zero have the same width.
int32_t FloorDiv(int32_t v, int32_t d) {
  const int32_t q = v / d;
  return (v % d != 0 && v < 0) ? q - 1 : q;
}

// A text-keyed list whose first entry per key is kept, in the order of first appearance.
struct KeyList {
  // Maps a key to its position in entries; ids runs parallel to entries and holds 0 until
  // KeyRecords() fills in the record id.
  std::unordered_map<std::string, size_t> index;
  std::vector<std::pair<std::string, SymTrack*>> entries;
  std::vector<uint32_t> ids;
  void Add(const std::string& key, SymTrack* t) {
    // emplace() reports true only for a new key, so a repeated key changes nothing and the first
    // track stays the one whose values describe the record.
    if (index.emplace(key, entries.size()).second) entries.emplace_back(key, t), ids.push_back(0);
  }
  // Gives 0 for an unknown key, which the track records store as "no texture" or "no profile".
  uint32_t Find(const std::string& key) const {
    auto it = index.find(key);
    return it == index.end() ? 0 : ids[it->second];
  }
  void Clear() { index.clear(), entries.clear(), ids.clear(); }
};

// Holds the state of one import run. Records refer to each other by id, 0 meaning none, and the
// maps here are how a later step finds what an earlier one created.
class ImportV2 {
 public:
  ImportV2(SymScenery& scenery, const ImportV2Options& options) : sc_(scenery), opt_(options) {}
  ImportV2Result Run();

 private:
  static StorePoint Point(const SymPoint& p, const SymPoint& o, double lift = 0) {
    return importshared::Point(p, o, lift);
  }
  static StorePoint Control(const StorePoint& end, const SymPoint& v) {
    return importshared::Control(end, v);
  }
  VsfRecord* New(uint16_t kind, int slotCount = 1) { return store_->Allocate(kind, slotCount, false); }
  static uint32_t Id(const VsfRecord* r) { return r ? store::IdOfRecord(r) : 0; }
  // Id 0 gives null here, so callers can pass on the result of IdOf() and test only the pointer.
  VsfRecord* At(uint32_t id) const { return id ? store_->RecordAt(id) : nullptr; }
  // Items that were skipped, and a null item, are not in the map and give 0.
  uint32_t IdOf(const SymItem* item) const {
    auto it = ids_.find(item);
    return it == ids_.end() ? 0 : it->second;
  }
  // Collects the items of one type in list order; a missing list gives an empty vector, and
  // entries of another class are passed over.
  template <class T>
  std::vector<T*> Index(uint8_t type) const {
    std::vector<T*> out;
    if (SymList* list = sc_.List(type))
      for (int i = 0; i < list->Count(); ++i)
        if (auto* item = dynamic_cast<T*>(list->ObjectAt(i))) out.push_back(item);
    return out;
  }

  void PrepareTracks();
  void KeyRecords();
  void Track(SymTrack& t);
  void WriteIncludeIndex(ImportV2Result& result);
  void Include(SymInclude& inc);
  void Spans();
  void LinksAndEvents();
  void Triangles(ImportV2Result& result);
  void Triangle(const SymTriangles& node, const SymPoint& o, int a, int b, int c);
  void Model(SymNodeModel& m);
  void Save(ImportV2Result& result);

  SymScenery& sc_;
  const ImportV2Options opt_;
  store::BinManager* store_ = nullptr;
  std::vector<SymTrack*> tracks_;
  // Filled by Track(), Include() and Model(); Spans(), LinksAndEvents() and the track link of an
  // include read it.
  std::unordered_map<const SymItem*, uint32_t> ids_;
  KeyList textures_, profiles_;
  // Keyed by the exact text, so spellings that differ in case get separate records. Includes and
  // models share fileRecords_.
  std::unordered_map<std::string, uint32_t> fileRecords_, variants_;
  NameIds objectNames_;
  std::unordered_map<std::string, uint32_t> pending_;
  LoosePointIndex loose_;
  // Runs parallel to the points in loose_: the index returned by Find() or Add() picks the record
  // id here.
  std::vector<uint32_t> looseIds_;
  uint16_t triangleKind_ = 0x3000, pointKind_ = 0x1000;
};

// Renames the tracks, then collects the distinct texture and profile texts. It runs before the
// store exists because the number of keys goes into the store's size. A switch's second text is a
// texture; for other tracks it is a profile, and Track() looks the texts up by the same split.
void ImportV2::PrepareTracks() {
  tracks_ = Index<SymTrack>(symtype::Track);
  importshared::RenameTracks(tracks_);
  for (SymTrack* t : tracks_) {
    if (t->Texture1File()) textures_.Add(t->Texture1Text(), t);
    if (t->kind == symtrack::Switch) {
      if (t->Texture2File()) textures_.Add(t->Texture2Text(), t);
    } else {
      const std::string profile = t->Texture2ProfileText();
      if (!profile.empty()) profiles_.Add(profile, t);
    }
  }
}

// Shifts a base kind by the sort of track: 0x2004 stays for rails, becomes 0x2005 for a road and
// 0x2006 for a river.
uint16_t KeyKind(uint16_t base, const SymTrack* t) {
  if (t->kind == symtrack::Road) return uint16_t(base + 1);
  if (t->kind == symtrack::River) return uint16_t(base + 2);
  return base;
}

// Converts to thousandths, rounding halves up: 2.5 gives 2500. A negative result is kept as its
// two's complement bits in the unsigned value.
uint32_t Floor1000(double v) { return uint32_t(store::ToInt32(std::floor(v * 1000 + 0.5))); }

// Writes one record for each key, with the sizes taken from the first track that used it. It must
// run before Track(), which finds these ids by text.
void ImportV2::KeyRecords() {
  for (size_t i = 0; i < textures_.entries.size(); ++i) {
    const auto& [key, t] = textures_.entries[i];
    VsfRecord* r = New(KeyKind(0x2004, t));
    store::SetRecordText(r, key);
    r->SetU32At(20, Floor1000(t->Texture1Value()));
    r->SetU32At(24, Floor1000(t->ValueC()));
    r->SetU16At(28, uint16_t(Floor1000(t->ValueC())));
    textures_.ids[i] = Id(r);
  }
  for (size_t i = 0; i < profiles_.entries.size(); ++i) {
    const auto& [key, t] = profiles_.entries[i];
    VsfRecord* r = New(KeyKind(0x2104, t));
    // Only the part before the first comma becomes the record's text, while the key is the whole
    // text. Two profiles with the same name but different numbers therefore get separate records.
    store::SetRecordText(r, key.substr(0, key.find(',')));
    r->SetU32At(20, Floor1000(t->Texture1Value()));
    r->SetU32At(24, Floor1000(t->Texture2Value(1)));
    r->SetU16At(28, uint16_t(RoundToInt(t->ValueC() * 1000)));
    r->SetU16At(30, uint16_t(RoundToInt(t->Texture2Value(0) * 1000)));
    const bool roadOrRiver = t->kind == symtrack::Road || t->kind == symtrack::River;
    // For roads and rivers the width is the profile value alone; otherwise the value counts on
    // both sides of ValueA(). With 1.435 and 1.1 that is 1435 + 2200 = 3635.
    const uint16_t w = uint16_t(
        roadOrRiver
            ? Floor1000(t->Texture2Value(1))
            : uint32_t(store::ToInt32(std::floor(t->ValueA() * 1000 + t->Texture2Value(1) * 2000 + 0.5))));
    r->SetU16At(32, w);
    r->SetU16At(34, w);
    const uint16_t slope = uint16_t(Floor1000(t->Texture2Value(2)));
    r->SetU16At(36, slope);
    r->SetU16At(38, slope);
    profiles_.ids[i] = Id(r);
  }
}

// Writes a track as one slot, or a switch as two. A track out of reach gets no record and no entry
// in ids_, so later steps find 0 for it and leave it unlinked.
void ImportV2::Track(SymTrack& t) {
  SymPoint o;
  t.Origin(o);
  if (!importshared::WithinReach(t, o)) return;
  const bool straight = t.IsStraight();
  const bool isSwitch = t.kind == symtrack::Switch;
  // The low digits tell straight from curved and the top digit the sort of track: a curved road is
  // 0x4002 + 0x1000 = 0x5002, a straight river 0x6001.
  uint16_t kind = isSwitch ? 0x4091 : straight ? 0x4001 : 0x4002;
  if (t.kind == symtrack::Road) kind = uint16_t(kind + 0x1000);
  if (t.kind == symtrack::River) kind = uint16_t(kind + 0x2000);
  const double lift = t.kind == symtrack::Normal || isSwitch ? kRailLift : 0;

  VsfRecord* r = New(kind, isSwitch ? 2 : 1);
  const uint32_t id = Id(r);
  ids_[&t] = id;
  r->End1() = Point(t.point1, o, lift);
  r->End2() = Point(t.point2, o, lift);
  // The first slot of a switch is treated as a straight segment from its two ends, whatever
  // IsStraight() says; the curve goes into the second slot.
  if (straight || isSwitch) {
    store::RecomputeSegment(r);
  } else {
    r->Control1() = Control(r->End1(), t.vector1);
    r->Control2() = Control(r->End2(), t.vector2);
    // One metre is 8192 store units, so a radius of 300 becomes 2457600. A huge or non-finite
    // radius is stored as 0.
    r->offset = t.radius >= 1000000 || !std::isfinite(t.radius) ? 0 : RoundToInt(t.radius * 8192);
  }
  importshared::FillTrackFields(r, t);
  unsigned char* b = r->Bytes();
  b[80] = uint8_t(t.ValueD());
  b[81] = uint8_t(t.ValueE());
  // The lowest bit marks a hidden track and the bits above hold the environment counted from 8:
  // environment 9 on a hidden track gives 1 * 2 + 1 = 3.
  b[82] = uint8_t((int(t.environment) - 8) * 2 + (t.visible ? 0 : 1));
  b[83] = uint8_t(RoundToInt(t.ValueB() * 100));
  if (t.Texture1File()) r->word84 = textures_.Find(t.Texture1Text());
  // An empty profile text was never added as a key, so Find() gives 0 for it without a separate
  // test.
  if (!isSwitch) r->word88 = profiles_.Find(t.Texture2ProfileText());
  store::SetCurveText(r, t.Name());
  // The record is fetched again by its id, so the steps below do not depend on the pointer held
  // before the text was stored.
  r = At(id);
  if (!isSwitch) return;
  VsfRecord* second = store::SecondSlot(r);
  if (!second) return;
  // The second slot starts as a full copy, so whatever is not overwritten below keeps the first
  // slot's value. The copy must therefore come after the first slot is filled.
  std::memcpy(second->Bytes(), r->Bytes(), 128);
  // The copy's slot count stays 0: a count there would make slot walks read the second slot as
  // a record of its own, reaching into the next record.
  second->count = 0;
  second->kind = uint16_t(t.SwitchHandedness() > 0 ? 0x401B : 0x401A);
  second->End1() = Point(t.Point(3), o, lift);
  second->End2() = Point(t.Point(4), o, lift);
  second->Control1() = Control(second->End1(), t.Vector(3));
  second->Control2() = Control(second->End2(), t.Vector(4));
  second->end1Byte = int8_t(RoundToInt(t.Cant(3) * 10));
  second->end2Byte = int8_t(RoundToInt(t.Cant(4) * 10));
  second->offset = std::isfinite(t.Radius2()) ? RoundToInt(t.Radius2() * 8192) : 0;
  // The length is stored negated, in thousandths: 33.2 becomes -33200 as 32 unsigned bits.
  second->word108 = uint32_t(-RoundToInt(t.Length() * 1000));
  // Takes both slots, so it follows the setting of the second slot's ends and controls.
  second->angle = importshared::SwitchBranchAngle(r, second);
  // Written even when there is no second texture, because the copied slot would otherwise keep the
  // first one's id.
  second->word84 = t.Texture2File() ? textures_.Find(t.Texture2Text()) : 0u;
}

// A failure here is reported in its own field and does not stop the import.
void ImportV2::WriteIncludeIndex(ImportV2Result& result) {
  std::string error;
  if (!plat::WriteFileAtomic(plat::Root().ResolveUser("include.txt"), IncludeIndexText(sc_), &error))
    result.includeError = error.empty() ? std::string(kSaveFailed) : error;
}

// The kind of an include's record in the grouped import, 0 for none.
uint16_t KindV2(const SymInclude& inc, bool trafficControl) {
  // Signals and the related kinds take their record kind from KindOfInclude(). Arm poles and trees
  // are dropped for traffic control, drives in both modes, and a kind not named here becomes a
  // plain object, 0xA000.
  const uint8_t c = inc.kind;
  if ((c >= symkind::Signal && c <= symkind::Resonator) || c == symkind::W5 || c == 0xB8)
    return KindOfInclude(inc).kind;
  switch (c) {
    case symkind::Pole:
      // The file name is lowered first, so "Bramka" in any case selects the 0xA100 kind.
      return Contains(plat::LowerCase1250(inc.GetParameter(0)), "bramka") ? 0xA100 : 0x8F00;
    case symkind::ArmPole:
      return trafficControl ? 0 : 0x8000;
    case symkind::Tree:
      return trafficControl ? 0 : 0xA600;
    case symkind::Drive:
      return 0;
    default:
      return 0xA000;
  }
}

// Writes the record of an include in three stages: the shared records for its file and variant,
// the common fields and placement, then the fields of its group. Tracks must already be converted,
// or the link to the include's track would be 0.
void ImportV2::Include(SymInclude& inc) {
  const int n = inc.Count();
  if (n < 5) return;
  const uint16_t k = KindV2(inc, opt_.trafficControl);
  if (!k) return;
  // The top four bits choose the branch at the end: 0x9004 gives 9, 0x8F00 gives 8 and 0xA100
  // gives 0xA.
  const uint8_t group = uint8_t(k >> 12);
  auto param = [&](int i) { return inc.GetParameter(i); };
  auto number = [&](int i) {
    // A parameter that reads as infinite or not a number counts as 0, which keeps such values out
    // of the record.
    const double v = TextToFloat(param(i));
    return std::isfinite(v) ? v : 0.0;
  };
  std::string file = param(0);
  const std::string upper = Upper(file);
  double turn = 90.0;
  if (inc.kind == symkind::Pole) {
    // A "P-" pole uses the "L-" file, so "TR/P-1" becomes "TR/L-1" and both sides can share one
    // file record. The side survives in the turn: upper was taken before the change, so the P pole
    // keeps +90 degrees while a real L pole gets -90.
    if (Contains(upper, "TR/P-") && file.size() > 3) file[3] = 'L';
    if (Contains(upper, "TR/L-")) turn = -90.0;
  }

  uint32_t fileId = 0;
  // The file's record is created on first use; later includes with the same text only take its id.
  if (auto it = fileRecords_.find(file); it != fileRecords_.end()) {
    fileId = it->second;
  } else {
    VsfRecord* f = New(NameKindOf(0x2000, k));
    store::SetObjectText(f, file);
    if (k == 0xA000) {
      f->SetU32At(20, 5000);
      f->SetU32At(24, 5000);
    } else if (k == 0xA100) {
      f->SetU32At(20, 600);
      f->SetU16At(46, uint16_t(int16_t(-580)));
      store::SetWordHighNibble(f->Bytes() + 44, 3);
    }
    fileId = Id(f);
    fileRecords_.emplace(file, fileId);
  }

  // Kinds 0x9004 to 0x9007 get no variant. Poles read it from parameter 5 and the others from
  // parameter 1; an empty text leaves the link at 0.
  const std::string v =
      (k >= 0x9004 && k <= 0x9007) ? std::string() : param(inc.kind == symkind::Pole ? 5 : 1);
  const uint32_t variantId =
      v.empty() ? 0 : importshared::NamedRecord(*store_, variants_, v, NameKindOf(0x2100, k), v);

  SymPoint o;
  inc.Origin(o);
  VsfRecord* r = New(k);
  const uint32_t id = Id(r);
  ids_[&inc] = id;
  r->word84 = fileId;
  r->word88 = variantId;
  if (const uint32_t trackId = IdOf(inc.Track())) r->nameLink = trackId;
  const double a = (inc.Angle() + turn) * kPi / 180.0;
  r->angle = float(a);
  importshared::PlaceObject(r, Point(inc.Position(), o), a);

  if (group == 9) {
    const int s = KindOfInclude(inc).scheme;
    // The stored angle is half a turn from the one used for placing, so PlaceObject() above has to
    // receive the unturned value.
    r->angle = float(a + kPi);
    r->SetU16At(80, inc.kind == symkind::Resonator || inc.kind == symkind::WK ? 0 : 2500);
    r->SetU16At(82, 0);
    const std::string name = param(1);
    store::SetObjectText(r, name);
    importshared::FinishSignal(*store_, id, k, s, inc, name, objectNames_, pending_);
  } else if (group == 8) {
    if (k == 0x8F00) {
      // Moves the control point by 20480 units, which is 2.5 m, in the direction (sin a, -cos a).
      // For a = 0 only y changes, by -20480.
      r->Control1().x += RoundToInt(20480 * std::sin(a));
      r->Control1().y -= RoundToInt(20480 * std::cos(a));
      r->SetU16At(112, uint16_t(int16_t(-2500)));
      r->SetU16At(120, uint16_t(int16_t(-2500)));
      r->SetU16At(122, 1650);
    }
    store::ReshapeObject(r, 1);
  } else if (group == 0xA) {
    if (k == 0xA100) {
      r->angle = float(a + kPi);
      r->SetF32At(100, float(number(5)));
    } else if (k == 0xA600) {
      r->SetF32At(100, float(number(6)));
      r->SetF32At(104, float(number(7)));
    }
    // Keeps a copy of the control point as it stands after PlaceObject() and before the object is
    // reshaped.
    r->SetU32At(92, uint32_t(r->Control1().x.Get()));
    r->SetU32At(96, uint32_t(r->Control1().y.Get()));
    store::ReshapeObject(r, 0);
  }
}

// Stores the first wire's two points in the record of the pole where the span begins. It needs the
// pole ids from Include(). When several spans share a pole, the last one's points remain.
void ImportV2::Spans() {
  // The class-0xA9 includes that got a record, in index order, found by their position (metres,
  // without origin offsets) in cells of one metre.
  struct Candidate {
    SymInclude* inc;
    uint32_t id;
  };
  std::unordered_map<int64_t, std::vector<Candidate>> cells;
  std::vector<SymInclude*> order;
  auto key = [](double x, double z) {
    // Packs the two floored coordinates into 28 bits each; the mask also gives negative cells a
    // valid key. Far cells may share a key, which does no harm as the distance is checked
    // afterwards.
    return (int64_t(std::floor(x)) & 0xFFFFFFF) << 28 | (int64_t(std::floor(z)) & 0xFFFFFFF);
  };
  for (SymInclude* inc : Index<SymInclude>(symtype::Include)) {
    if (inc->kind != symkind::Pole) continue;
    const uint32_t id = IdOf(inc);
    const SymPoint p = inc->Position();
    // The limit keeps the conversion of the floored values to int64_t in range, and NaN never gets
    // into the grid.
    if (!id || !std::isfinite(p.x) || !std::isfinite(p.z) || std::fabs(p.x) > 1e9 || std::fabs(p.z) > 1e9)
      continue;
    cells[key(p.x, p.z)].push_back({inc, id});
  }
  for (SymTraction* s : Index<SymTraction>(symtype::Traction)) {
    // A span bound to a pole uses that pole alone; if the pole has no record, the span is skipped
    // without a search.
    uint32_t poleId = IdOf(s->Pole(0));
    if (!s->Pole(0) && std::isfinite(s->wire1[0].x) && std::isfinite(s->wire1[0].z) &&
        std::fabs(s->wire1[0].x) < 1e9 && std::fabs(s->wire1[0].z) < 1e9) {
      // The first pole standing where the span begins.
      uint32_t best = 0;
      // Neighbouring cells are searched too, because points within a millimetre can lie on both
      // sides of a metre line, such as 4.9998 and 5.0003.
      for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = cells.find(key(s->wire1[0].x + dx, s->wire1[0].z + dz));
          if (it == cells.end()) continue;
          for (const Candidate& c : it->second) {
            const SymPoint p = c.inc->Position();
            const double d = std::sqrt((p.x - s->wire1[0].x) * (p.x - s->wire1[0].x) +
                                       (p.y - s->wire1[0].y) * (p.y - s->wire1[0].y) +
                                       (p.z - s->wire1[0].z) * (p.z - s->wire1[0].z));
            // Among several matching poles the lowest id wins, whatever order the cells are
            // visited in.
            if (d < 0.001 && (!best || c.id < best)) best = c.id;
          }
        }
      poleId = best;
    }
    VsfRecord* pole = At(poleId);
    if (!pole) continue;
    SymPoint o;
    s->Origin(o);
    pole->Control2() = Point(s->wire1[0], o);
    pole->End2() = Point(s->wire1[1], o);
  }
}

// Runs after all tracks and includes, since an end may lead to a track converted later and an
// event may name a signal created by Include().
void ImportV2::LinksAndEvents() {
  for (SymTrack* t : tracks_) {
    const uint32_t id = IdOf(t);
    if (!id) continue;
    VsfRecord* r = importshared::LinkTrackEnds(*store_, ids_, *t, id);
    // A slot count of 2 marks a switch, whose branch end is linked from the second slot.
    if (r->count >= 2)
      if (VsfRecord* second = store::SecondSlot(r)) second->end2Link = importshared::EndLink(ids_, *t, 3);
    // The EventAll() text is used only where the plain event of that end is empty.
    const std::string& e1 = t->Event(1).empty() ? t->EventAll(1) : t->Event(1);
    const std::string& e2 = t->Event(2).empty() ? t->EventAll(2) : t->Event(2);
    // The first event goes to word100 and the second to word96. A name that is not found leaves
    // the field as it was.
    if (const uint32_t l = e1.empty() ? 0 : LookupEventTarget(objectNames_, e1, true)) r->word100 = l;
    if (const uint32_t l = e2.empty() ? 0 : LookupEventTarget(objectNames_, e2, true)) r->word96 = l;
  }
}

// Writes one triangle from three vertices of a node. The corners keep their own positions, while
// the linked loose point may be a shared one lying up to 81 units away in each axis.
void ImportV2::Triangle(const SymTriangles& node, const SymPoint& o, int a, int b, int c) {
  VsfRecord* r = New(triangleKind_);
  const uint32_t id = Id(r);
  r->value = 0;
  const int at[3] = {a, b, c};
  double sum[3] = {};
  double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
  bool unit = true;
  for (int k = 0; k < 3; ++k) {
    const SymVertex v = node.vertices[size_t(at[k])];
    const StorePoint p = Point(v.Position(), o);
    const LoosePointIndex::Point key{p.x.Get(), p.y.Get(), p.z.Get()};
    int found = loose_.Find(key);
    if (found < 0) {
      VsfRecord* lp = New(pointKind_);
      lp->End1() = p;
      found = loose_.Add(key);
      looseIds_.push_back(Id(lp));
    }
    // New() may have been called for a loose point just before, so the triangle is fetched again
    // by id.
    r = At(id);
    r->points[1 + k] = p;
    r->SetU32At(68 + 4 * k, looseIds_[size_t(found)]);
    const double len = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
    // Scales the normal to length 32767 and stores x and z only: (0.6, 0.8, 0) gives 19660 and 0.
    // A zero normal is left unscaled and gives zeros.
    const double s = len > 0 && std::isfinite(len) ? 32767 / len : 1;
    r->SetU16At(96 + 4 * k, uint16_t(Trunc(v.nx * s)));
    r->SetU16At(98 + 4 * k, uint16_t(Trunc(v.nz * s)));
    // The sums are doubles because three 32-bit coordinates can exceed the int32_t range.
    sum[0] += p.x.Get(), sum[1] += p.y.Get(), sum[2] += p.z.Get();
    if (k == 0) uMin = uMax = v.u, vMin = vMax = v.v;
    uMin = std::min(uMin, v.u), uMax = std::max(uMax, v.u);
    vMin = std::min(vMin, v.v), vMax = std::max(vMax, v.v);
    if (!(v.u >= 0 && v.u <= 1 && v.v >= 0 && v.v <= 1)) unit = false;
  }
  r->End1() = StorePoint{RoundToInt(sum[0] / 3), RoundToInt(sum[1] / 3), RoundToInt(sum[2] / 3)};
  int code = 0;
  // Code 0 stands when all texture coordinates lie within 0 to 1. Otherwise it is the cut base-2
  // logarithm of the larger range: u over 10 and v over 4 give 3. If neither coordinate varies,
  // the logarithm has no finite value and the code is 1.
  if (!unit) {
    const double ur = uMax - uMin, vr = vMax - vMin;
    if (ur == 0 && vr == 0)
      code = 1;
    else if (const double l = std::log2(std::max(ur, vr)); std::isfinite(l))
      code = std::clamp(Trunc(l), -128, 127);
  }
  r->Bytes()[108] = uint8_t(int8_t(code));
}

void ImportV2::Triangles(ImportV2Result& result) {
  // The layer is held to 0 to 15 so that it fits in one hex digit of the kind: layer 3 gives
  // 0x3300 for triangles and 0x1300 for points.
  const int n = std::clamp(opt_.triangleLayer, 0, 15);
  triangleKind_ = uint16_t(0x3000 + 256 * n);
  pointKind_ = uint16_t(0x1000 + 256 * n);
  for (SymTriangles* node : Index<SymTriangles>(symtype::Triangles)) {
    const int count = node->Count();
    if (count % 3 != 0) {
      ++result.incompleteNodes;
      continue;
    }
    if (count == 0) continue;
    SymPoint o;
    node->Origin(o);
    if (count == 3) {
      Triangle(*node, o, 0, 1, 2);
      ++result.triangles;
    } else {
      // A node with more than one triangle is written as a four-cornered face from its first two
      // and last two vertices. With 6 vertices the triangles are (0, 1, 4) and (0, 4, 5); with 12
      // they are (0, 1, 10) and (0, 10, 11).
      Triangle(*node, o, 0, 1, count - 2);
      Triangle(*node, o, 0, count - 2, count - 1);
      result.triangles += 2;
    }
  }
  result.loosePoints = int(loose_.Size());
}

void ImportV2::Model(SymNodeModel& m) {
  std::string file(m.ModelFile());
  std::string lower = plat::LowerCase1250(file);
  std::replace(lower.begin(), lower.end(), '\\', '/');
  // The lowered copy serves only for the test; the original keeps its case and slashes, so
  // "Models\house" becomes "house".
  if (lower.rfind("models/", 0) == 0) file.erase(0, 7);
  uint32_t fileId = 0;
  if (auto it = fileRecords_.find(file); it != fileRecords_.end()) {
    fileId = it->second;
  } else {
    VsfRecord* f = New(0x20A0);
    store::SetObjectText(f, file);
    f->SetU32At(20, 5000);
    f->SetU32At(24, 5000);
    fileId = Id(f);
    fileRecords_.emplace(file, fileId);
  }
  const uint32_t textureId = importshared::ModelTexture(*store_, variants_, std::string(m.Texture()));
  SymPoint o;
  m.Origin(o);
  VsfRecord* r = New(0xA000);
  const uint32_t id = Id(r);
  store::SetObjectText(r, m.Name());
  r = At(id);
  r->word84 = fileId;
  r->word88 = textureId;
  const double a = (m.angle + 90.0) * kPi / 180.0;
  r->angle = float(a);
  importshared::PlaceObject(r, Point(m.position, o), a);
  store::ReshapeObject(r, 0);
  ids_[&m] = id;
}

void ImportV2::Save(ImportV2Result& result) {
  std::string name, error;
  if (!importshared::SaveStore(*store_, sc_, name, error)) {
    result.error = error;
    return;
  }
  result.saved = true;
  result.fileName = name;
  // The traffic server and the editor read this setting as a file name inside "vsfdata\": with
  // the folder in front the server would open another store and overwrite the setting.
  if (opt_.trafficControl && ProgramIni)
    ProgramIni->WriteString("VSFDATA", "VSFDATA", name.substr(name.rfind('\\') + 1));
}

ImportV2Result ImportV2::Run() {
  ImportV2Result result;
  store::CurrentStoreScope keep;
  // The store origins are global, so they are kept here and put back before returning.
  const double originX = store::StoreOriginX, originY = store::StoreOriginY;
  PrepareTracks();
  const int switches = int(std::count_if(tracks_.begin(), tracks_.end(),
                                         [](const SymTrack* t) { return t->kind == symtrack::Switch; }));
  auto countOf = [&](uint8_t type) {
    SymList* l = sc_.List(type);
    return l ? l->Count() : 0;
  };
  // Estimates the slots needed: switches count twice for their second slot. The sum is a double,
  // capped at 4 million before the conversion to int.
  const double hint = double(tracks_.size()) + switches + 500 + double(textures_.entries.size()) +
                      double(profiles_.entries.size()) + countOf(symtype::Include) +
                      countOf(symtype::Traction) + 1.5 * countOf(symtype::Triangles);
  store::BinManager bin(int(std::min(hint, 4.0e6)) + 5000);
  store_ = &bin;
  // Calls such as WriteStoreHeader() receive no store, so the current one must be set before they
  // run.
  store::CurrentStore = &bin;
  KeyRecords();
  for (SymTrack* t : tracks_) Track(*t);
  textures_.Clear();
  profiles_.Clear();
  WriteIncludeIndex(result);
  for (SymInclude* inc : Index<SymInclude>(symtype::Include)) Include(*inc);
  Spans();
  LinksAndEvents();
  if (!opt_.trafficControl) Triangles(result);
  for (SymNodeModel* m : Index<SymNodeModel>(symtype::Model)) Model(*m);
  importshared::WriteTitle(bin, sc_.description);
  WriteStoreHeader(10);
  std::string error;
  // A failed upgrade only adds a note; saving is still tried.
  if (!store::UpgradeVsf(bin, &error)) result.notes.push_back(error);
  Save(result);
  result.records = bin.SlotCount();
  store::StoreOriginX = originX;
  store::StoreOriginY = originY;
  return result;
}

}  // namespace

size_t LoosePointIndex::CellHash::operator()(const CellKey& k) const {
  // Going through uint32_t keeps a negative cell number from being sign-extended to 64 bits before
  // the multiplication.
  uint64_t h = uint64_t(uint32_t(k.x)) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(uint32_t(k.y)) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= uint64_t(uint32_t(k.z)) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  return size_t(h);
}

// Gives the lowest index of a point less than 82 units away in each axis, or -1. Taking the lowest
// makes the result equal to the plain scan in FirstLoosePointPlain().
int LoosePointIndex::Find(const Point& p) const {
  // A cell is twice the reach wide: in each axis the point's own cell and at most one neighbour
  // can hold a point within reach.
  int32_t from[3], to[3];
  for (int a = 0; a < 3; ++a) {
    const int32_t c = FloorDiv(p[a], kLooseCell);
    const int64_t r = int64_t(p[a]) - int64_t(c) * kLooseCell;
    // With cells of 164 units, an offset of 80 still reaches the last unit of the cell below, 81
    // units away; 81 and 82 reach neither side, and 83 reaches the cell above.
    from[a] = r < kLooseReach - 1 ? c - 1 : c;
    to[a] = r > kLooseCell - kLooseReach ? c + 1 : c;
  }
  int best = -1;
  for (int32_t x = from[0]; x <= to[0]; ++x)
    for (int32_t y = from[1]; y <= to[1]; ++y)
      for (int32_t z = from[2]; z <= to[2]; ++z) {
        auto it = cells_.find(CellKey{x, y, z});
        if (it == cells_.end()) continue;
        for (int i : it->second) {
          // Indices within a cell rise because Add() appends them, so nothing after this one can
          // improve on best.
          if (best >= 0 && i >= best) break;
          const Point& q = points_[size_t(i)];
          // The difference is taken in 64 bits, since two distant int32_t coordinates could
          // overflow.
          if (std::llabs(int64_t(q[0]) - p[0]) < kLooseReach &&
              std::llabs(int64_t(q[1]) - p[1]) < kLooseReach &&
              std::llabs(int64_t(q[2]) - p[2]) < kLooseReach) {
            best = i;
            break;
          }
        }
      }
  return best;
}

// Adds without looking for a near point, so callers try Find() first. The cell must be computed by
// the same FloorDiv() as there.
int LoosePointIndex::Add(const Point& p) {
  const int i = int(points_.size());
  points_.push_back(p);
  cells_[CellKey{FloorDiv(p[0], kLooseCell), FloorDiv(p[1], kLooseCell), FloorDiv(p[2], kLooseCell)}]
      .push_back(i);
  return i;
}

int FirstLoosePointPlain(const std::vector<LoosePointIndex::Point>& points, const LoosePointIndex::Point& p) {
  for (size_t i = 0; i < points.size(); ++i) {
    const auto& q = points[i];
    if (std::llabs(int64_t(q[0]) - p[0]) < kLooseReach && std::llabs(int64_t(q[1]) - p[1]) < kLooseReach &&
        std::llabs(int64_t(q[2]) - p[2]) < kLooseReach)
      return int(i);
  }
  return -1;
}

ImportV2Result ImportSceneryV2(SymScenery& scenery, const ImportV2Options& options) {
  // Each call gets a new ImportV2, because a run leaves its ids, names and loose points in the
  // members.
  return ImportV2(scenery, options).Run();
}

std::string ImportV2ForLauncher(SymScenery& scenery, bool trafficControl, int triangleLayer, bool& saved) {
  // Preparation comes first because the import reads the tracks and poles bound to the items.
  PrepareSceneryForImport(scenery);
  const ImportV2Result r = ImportSceneryV2(scenery, ImportV2Options{trafficControl, triangleLayer});
  saved = r.saved;
  std::string message;
  if (r.saved)
    message = "Zapisano " + r.fileName + std::string(", rekordów: "_cp) + std::to_string(r.records) +
              std::string(" (trójkątów: "_cp) + std::to_string(r.triangles) + ", punktów: "_cp.data() +
              std::to_string(r.loosePoints) + ").\r\n";
  else
    message = std::string("Nie udało się zapisać pliku VSF: "_cp) + r.error + "\r\n";
  // The outcome for include.txt is added whether or not the store was saved, as the two files are
  // written independently.
  if (!r.includeError.empty())
    message += std::string("Nie udało się zapisać pliku include.txt: "_cp) + r.includeError + "\r\n";
  else
    message += std::string("Zapisano spis plików include scenerii w include.txt.\r\n"_cp);
  return message;
}

}  // namespace convert
