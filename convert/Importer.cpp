/*
 * Turns a parsed scenery into a store file of 128-byte records and reports what was carried over.
 * Run drives one ImportV3 object over a store of its own: texture and profile records come first,
 * then a walk over the top-level statements makes their records and notes each record's id. Later
 * passes resolve wires, switch drives, track ends and events through those ids, so they must
 * follow the walk. Records are remembered by id and fetched again after an allocation or a text
 * change, since either may move them. ImportForLauncher prepares the scenery, runs the import and
 * words the outcome, while the importshared functions do the steps that need no ImportV3 object.
 */
#include "convert/Importer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/Funkcje.h"
#include "convert/Importhelpers.h"
#include "convert/Importinternal.h"
#include "convert/Signalcode.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symnode.h"
#include "scenery/Sympasses.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Storewide.h"
#include "store/Texts.h"

namespace convert {

namespace {

using store::RoundToInt;
using store::StorePoint;
using store::VsfRecord;

constexpr double kPi = std::numbers::pi;
// Rail tracks stand this many store units (0.18 m) above their points.
constexpr int32_t kRailLift = 1475;
using importshared::kMaxReach;
constexpr std::string_view kBaseFile = "vsfdata\\BAZOWY.VSF";
const std::string_view kSaveFailed = "zapis nie powiódł się"_cp;

// Cuts toward zero, so 1.9 gives 1 and -1.9 gives -1, where RoundToInt is used for values that
// should go to the nearest unit.
int32_t Trunc(double v) { return store::ToInt32(std::trunc(v)); }
int32_t Millimetres(double metres) { return RoundToInt(metres * 1000.0); }

// Switch names are tested with 'b' and 'd': such a switch keeps its second path, points 3 and 4,
// in its first slot. An empty name gives false, which also keeps back() from being called on an
// empty string.
bool EndsWithChar(const std::string& s, char a, char b) {
  return !s.empty() && (s.back() == a || s.back() == b);
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for the
// negative values that bytes above 127 take where char is signed.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// A list keyed by text whose first entry per key is kept, in the order of first appearance.
template <typename Value>
struct FirstKept {
  // Holds positions in entries, not pointers, because the vector moves its elements when it grows.
  std::unordered_map<std::string, size_t> index;
  std::vector<std::pair<std::string, Value>> entries;
  // Returns false and leaves the stored value alone when the key is already there, so the first
  // track with a given texture text is the one whose sizes reach the record.
  bool Add(const std::string& key, Value v) {
    if (index.count(key)) return false;
    index.emplace(key, entries.size());
    entries.emplace_back(key, v);
    return true;
  }
  // The pointer holds only until the next Add, which may reallocate entries.
  Value* Find(const std::string& key) {
    auto it = index.find(key);
    return it == index.end() ? nullptr : &entries[it->second].second;
  }
};

// The track supplies the sizes written to the record, and id stays 0 until TextureRecords has made
// that record. SwitchDrives adds entries with a null track, which works because TextureRecords,
// the one loop that reads the track, has already run.
struct KeyEntry {
  SymTrack* track = nullptr;
  uint32_t id = 0;
};

// Good for one import. The passes share the id maps below and read store_, which points at a local
// of Run, so none of them can be called outside Run.
class ImportV3 {
 public:
  explicit ImportV3(SymScenery& scenery) : sc_(scenery) {}
  ImportResult Run();

 private:
  static StorePoint Point(const SymPoint& p, const SymPoint& o, int32_t lift = 0) {
    return importshared::Point(p, o, lift);
  }
  static StorePoint Control(const StorePoint& end, const SymPoint& v) {
    return importshared::Control(end, v);
  }
  // The pointer returned, and pointers taken earlier, should not be kept across another New. Take
  // the id at once and come back through At.
  VsfRecord* New(uint16_t kind, int slotCount = 1) { return store_->Allocate(kind, slotCount, false); }
  uint32_t Id(const VsfRecord* r) const { return r ? store::IdOfRecord(r) : 0; }
  VsfRecord* At(uint32_t id) const { return id ? store_->RecordAt(id) : nullptr; }
  // Gives 0 for a statement without a record and for a null pointer, and At turns 0 into null, so
  // At(IdOf(x)) needs just one null test at the end.
  uint32_t IdOf(const SymItem* item) const {
    auto it = ids_.find(item);
    return it == ids_.end() ? 0 : it->second;
  }

  void ReadBaseFile();
  void PrepareTracks();
  void TextureRecords();
  void WalkItems();
  void CountLeftOut(ImportResult& result) const;
  void Comments(const SymItem& item);
  void Track(SymTrack& t);
  void IncludeOrSpan(SymItem& item);
  VsfRecord* Include(SymInclude& inc, SymTraction* span);
  void BarePole(SymTraction& span);
  void Model(SymNodeModel& m);
  void ArcParameters(SymTrack& t, uint32_t trackId);
  void SpansAfterWalk();
  void SwitchDrives();
  void SlotPass();
  void LinksAndEvents();
  void SwitchPass();
  uint32_t EventLink(SymTrack& t, VsfRecord* r, const std::string& event, bool all, bool at96);
  void Save(ImportResult& result);

  SymScenery& sc_;
  store::BinManager* store_ = nullptr;
  std::vector<SymTrack*> tracks_;
  // A span and the pole include that carries it map to the same record, since Include enters its
  // id under both.
  std::unordered_map<const SymItem*, uint32_t> ids_;        // statement -> its record
  std::unordered_map<const SymInclude*, uint32_t> arcIds_;  // arc-parameter include -> its record
  FirstKept<KeyEntry> textures_, profiles_;
  // fileRecords_ is keyed by the file name exactly as written and is shared by includes and
  // models. variants_ has a hexadecimal kind in front of the text, so equal texts of different
  // kinds get separate records.
  std::unordered_map<std::string, uint32_t> fileRecords_, variants_, isolated_;
  // Holds lower-case signal names and also the lower-case parameter texts of power sources, which
  // SpansAfterWalk adds.
  NameIds objectNames_;
  // Signals waiting for their next signal: the lower-case next name -> the first signal naming it.
  std::unordered_map<std::string, uint32_t> pending_;
  std::vector<std::string> notes_;
};

// The base file is optional: a missing one is passed over silently, while one that fails the
// checks leaves a note and the import goes on without it.
void ImportV3::ReadBaseFile() {
  const std::filesystem::path path = plat::Root().ResolveUser(kBaseFile);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  std::string bytes;
  // The length test must stand before the read of bytes 2 and 3, the little-endian kind of the
  // first slot. The size has to be whole slots: 256 bytes make two, while 1000 leave 104 over and
  // are refused.
  if (!plat::ReadWholeFile(path, bytes) || bytes.size() < 128 || bytes.size() % 128 != 0 ||
      (static_cast<unsigned char>(bytes[2]) | static_cast<unsigned char>(bytes[3]) << 8) !=
          store::kKindBoundary ||
      bytes.size() / 128 > size_t(store::BinManager::kMaxFileSlots)) {
    notes_.emplace_back("Plik vsfdata\\BAZOWY.VSF jest uszkodzony i nie został użyty."_cp);
    return;
  }
  // Every slot of the base file is taken as it stands, its header included: that header reads as
  // a boundary record, so the upgrade joins the base file as it joins appended stores. Taking the
  // slots one by one lets a base file of any size in without later records overwriting it.
  const size_t n = bytes.size() / 128;
  for (size_t i = 0; i < n; ++i) {
    // 0x7FFF is only a placeholder, as the copy on the next line overwrites the whole slot, its
    // kind included.
    VsfRecord* r = store_->Allocate(0x7FFF, 1, false);
    std::memcpy(r->Bytes(), bytes.data() + i * 128, 128);
  }
}

// Collects the tracks in list order, an order RenameTracks turns into names, and renames them
// before the walk writes names into records. A switch registers two textures because it has two
// paths; other tracks read their second texture as a profile.
void ImportV3::PrepareTracks() {
  SymList* list = sc_.List(symtype::Track);
  const int count = list ? list->Count() : 0;
  for (int i = 0; i < count; ++i) {
    auto* t = dynamic_cast<SymTrack*>(list->ObjectAt(i));
    if (t) tracks_.push_back(t);
  }
  importshared::RenameTracks(tracks_);
  for (SymTrack* t : tracks_) {
    textures_.Add(t->Texture1Text(), KeyEntry{t, 0});
    if (t->kind == symtrack::Switch) {
      textures_.Add(t->Texture2Text(), KeyEntry{t, 0});
    } else {
      std::string profile = t->Texture2ProfileText();
      if (!profile.empty()) profiles_.Add(profile, KeyEntry{t, 0});
    }
  }
}

// Shifts the base kind by track family: 0x2040 stays for rails, becomes 0x2050 for roads and
// crossings and 0x2060 for rivers and tributaries.
uint16_t KeyKind(uint16_t base, const SymTrack* t) {
  if (t->kind == symtrack::Road || t->kind == symtrack::Cross) return uint16_t(base + 0x10);
  if (t->kind == symtrack::River || t->kind == symtrack::Tributary) return uint16_t(base + 0x20);
  return base;
}

// Makes one record per distinct key and puts its id back into the entry, where Track finds it by
// the same text. This has to come before the walk, or tracks would pick up id 0.
void ImportV3::TextureRecords() {
  for (auto& [key, e] : textures_.entries) {
    const SymTrack* t = e.track;
    VsfRecord* r = New(KeyKind(0x2040, t));
    // The record is named by the part of the key before '='. Without one, find returns npos and
    // the whole key is used.
    store::SetRecordText(r, key.substr(0, key.find('=')));
    r->SetU32At(20, uint32_t(store::ToInt32(std::floor(t->Texture1Value() * 1000 + 0.5))));
    r->SetU32At(24, uint32_t(store::ToInt32(std::floor(t->ValueC() * 1000 + 0.5))));
    r->SetU16At(28, uint16_t(t->ValueD()));
    r->SetU16At(30, uint16_t(t->ValueE()));
    // Visible tracks store 0. The other branch always gives an odd number, so it cannot be
    // mistaken for 0: an environment value of 10 gives (10 - 8) * 2 + 1 = 5.
    r->SetU16At(32, uint16_t(t->visible ? 0 : (int(t->environment) - 8) * 2 + 1));
    r->SetU16At(34, uint16_t(RoundToInt(t->ValueB() * 1000)));
    e.id = Id(r);
  }
  for (auto& [key, e] : profiles_.entries) {
    const SymTrack* t = e.track;
    VsfRecord* r = New(KeyKind(0x2140, t));
    store::SetRecordText(r, key.substr(0, key.find(',')));
    r->SetU32At(20, uint32_t(store::ToInt32(std::floor(t->Texture1Value() * 1000 + 0.5))));
    r->SetU32At(24, uint32_t(store::ToInt32(std::floor(t->Texture2Value(1) * 1000 + 0.5))));
    r->SetU16At(28, uint16_t(RoundToInt(t->ValueC() * 1000)));
    r->SetU16At(30, uint16_t(RoundToInt(t->Texture2Value(0) * 1000)));
    // For plain rail track the full width is ValueA plus the side value on both sides: 1.435 and
    // 1.1 give 1435 + 2200 = 3635. For other kinds the side value alone is the width. Both ends
    // get the same figure.
    const double w = t->kind == symtrack::Normal ? t->ValueA() * 1000 + t->Texture2Value(1) * 2000
                                                 : t->Texture2Value(1) * 1000;
    r->SetU16At(32, uint16_t(store::ToInt32(std::floor(w + 0.5))));
    r->SetU16At(34, uint16_t(store::ToInt32(std::floor(w + 0.5))));
    const uint16_t slope = uint16_t(store::ToInt32(std::floor(t->Texture2Value(2) * 1000 + 0.5)));
    r->SetU16At(36, slope);
    r->SetU16At(38, slope);
    e.id = Id(r);
  }
}

// Each line of the statement's comment becomes its own text record, ahead of the record of the
// statement itself. Empty lines, "//$g" lines and the generator's own mark are dropped.
void ImportV3::Comments(const SymItem& item) {
  const std::string text = ItemCommentText(item);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.empty() || line.rfind("//$g", 0) == 0 || Contains(line, "generated by Varnolet")) continue;
    // One record takes 75 bytes and a 0x2221 record the next 75. A line of 100 bytes is split into
    // 75 and 25; of a line of 160 bytes the last 10 are not kept.
    store::SetObjectText(New(0x2220), line.substr(0, 75));
    if (line.size() >= 76) store::SetObjectText(New(0x2221), line.substr(75, 75));
  }
}

// Goes over the direct children of the scenery only, in file order, and does not descend into
// blocks or included files. What it passes by there is tallied by CountLeftOut.
void ImportV3::WalkItems() {
  for (SymItem* item = sc_.FirstChild(); item; item = item->Next()) {
    Comments(*item);
    switch (item->TypeId()) {
      case symtype::Track:
        if (auto* t = dynamic_cast<SymTrack*>(item)) Track(*t);
        break;
      case symtype::Traction:
      case symtype::Include:
        IncludeOrSpan(*item);
        break;
      case symtype::Model:
        if (auto* m = dynamic_cast<SymNodeModel*>(item)) Model(*m);
        break;
      default:
        break;
    }
    const std::string same = ItemLineComment(*item);
    if (!same.empty()) store::SetObjectText(New(store::kKindAppendedText), same);
  }
}

// Where a statement stands that the walk does not reach: 0 a statement of the scenery file
// itself, 1 inside an origin block of it, 2 in an included file (also inside an origin block).
int PlaceOutsideWalk(const SymItem& item, const SymScenery& sc) {
  // Climbs the owners outward until it meets the scenery. Train sets do not change the answer and
  // origins are only noted, so a track in an origin inside an include first sets the flag and then
  // returns 2 at the include.
  bool origin = false;
  for (const SymPack* p = item.Owner(); p; p = p->Owner()) {
    if (p == &sc) return origin ? 1 : 0;
    const uint8_t type = p->TypeId();
    if (type == symtype::Origin)
      origin = true;
    else if (type != symtype::TrainSet)
      return 2;
  }
  return 2;  // a file of its own
}

// Searches the per-type lists instead of the children, because these also hold statements the walk
// does not visit. The member pointer lets one lambda raise the same counter in either of the two
// tallies.
void ImportV3::CountLeftOut(ImportResult& result) const {
  auto count = [&](uint8_t type, int ImportResult::LeftOut::*field, auto&& counted) {
    SymList* list = sc_.List(type);
    if (!list) return;
    for (int i = 0; i < list->Count(); ++i) {
      SymItem* item = list->ObjectAt(i);
      if (!item || !counted(*item)) continue;
      switch (PlaceOutsideWalk(*item, sc_)) {
        case 1:
          ++(result.inOrigins.*field);
          break;
        case 2:
          ++(result.inIncludes.*field);
          break;
        default:
          break;
      }
    }
  };
  auto any = [](const SymItem&) { return true; };
  count(symtype::Track, &ImportResult::LeftOut::tracks, any);
  count(symtype::Traction, &ImportResult::LeftOut::spans, any);
  count(symtype::Model, &ImportResult::LeftOut::models, any);
  // Only includes that would become records: five parameters at least, and no pole of a span.
  count(symtype::Include, &ImportResult::LeftOut::objects, [](const SymItem& item) {
    const auto* inc = dynamic_cast<const SymInclude*>(&item);
    return inc && inc->Count() >= 5 &&
           !((inc->kind == symkind::Pole || inc->kind == symkind::ArmPole) && inc->Span());
  });
}

// Makes the record of one track, with a second slot for the kinds that have two paths. Links
// between tracks are left to LinksAndEvents, as the neighbours may not have records yet.
void ImportV3::Track(SymTrack& t) {
  SymPoint o;
  t.Origin(o);
  // A track out of reach gets no entry in ids_, so links, drives and poles that ask for it later
  // find id 0 and leave it out.
  if (!importshared::WithinReach(t, o)) return;
  const bool straight = t.IsStraight();
  uint16_t kind = 0;
  int slotCount = 1;
  switch (t.kind) {
    case symtrack::Normal:
      kind = straight ? 0x4001 : 0x4002;
      break;
    case symtrack::Switch:
      kind = 0x4091, slotCount = 2;
      break;
    case symtrack::Road:
      kind = straight ? 0x5001 : 0x5002;
      break;
    case symtrack::Cross:
      kind = 0x5091, slotCount = 2;
      break;
    case symtrack::River:
      kind = straight ? 0x6001 : 0x6002;
      break;
    case symtrack::Tributary:
      kind = 0x6091, slotCount = 2;
      break;
    default:
      return;
  }
  // A curve that is no circular arc: the transition curve type.
  if (!straight && t.radius < 0) kind |= 0x06;
  const bool rail = t.kind == symtrack::Normal || t.kind == symtrack::Switch;
  const int32_t lift = rail ? kRailLift : 0;
  // For a name such as "z5b" the first slot will hold points 3 and 4 and the second slot points 1
  // and 2. For "z5a" it is the other way round.
  const bool branchFirst = EndsWithChar(t.Name(), 'b', 'd');

  VsfRecord* r = New(kind, slotCount);
  ids_[&t] = Id(r);
  r->End1() = Point(t.point1, o, lift);
  r->End2() = Point(t.point2, o, lift);
  if (straight) {
    store::RecomputeSegment(r);
  } else {
    r->Control1() = Control(Point(t.point1, o, lift), t.vector1);
    r->Control2() = Control(Point(t.point2, o, lift), t.vector2);
    if (slotCount == 1) {
      // The radius comes from the track named by the arc include if there is one, so all pieces of
      // an arc agree. A radius of 300 is stored as 300 * 8192 = 2457600. Without such a track, a
      // radius of a million or more, or NaN (the r1 == r1 test), is stored as 0.
      const auto* named = t.ArcInfo() ? dynamic_cast<const SymTrack*>(t.ArcInfo()->Track()) : nullptr;
      const double r1 = std::fabs(named ? named->radius : t.radius);
      if (named)
        r->offset = std::isfinite(r1) ? RoundToInt(r1 * 8192) : 0;
      else
        r->offset = r1 >= 1000000 || !(r1 == r1) ? 0 : RoundToInt(r1 * 8192);
    }
  }
  importshared::FillTrackFields(r, t);
  r->value = Millimetres(t.chainage);
  if (const KeyEntry* e = textures_.Find(t.Texture1Text())) r->word84 = e->id;
  store::EncodeDecadeSize(r->radiusCode, t.VRadius());
  store::SetCurveText(r, t.Name());
  ArcParameters(t, Id(r));
  // ArcParameters may allocate a record, so the pointer is taken afresh before the second slot is
  // reached through it.
  r = At(ids_[&t]);

  if (slotCount == 2) {
    VsfRecord* second = store::SecondSlot(r);
    if (!second) return;
    // The second slot starts as a full copy, so fields not set below keep the first slot's values.
    // Its count of 0 then marks it as a continuation, which the loops of SlotPass skip.
    std::memcpy(second->Bytes(), r->Bytes(), 128);
    second->count = 0;
    second->kind = uint16_t(t.SwitchHandedness() > 0 ? 0x401B : 0x401A);
    second->word108 = 0u;
    VsfRecord* branch = branchFirst ? r : second;
    branch->End1() = Point(t.Point(3), o, lift);
    branch->End2() = Point(t.Point(4), o, lift);
    // Only when both vectors have no horizontal part is the branch treated as straight and left to
    // RecomputeSegment. One non-zero component is enough to keep the control points.
    if (t.Vector(3).x != 0 || t.Vector(3).z != 0 || t.Vector(4).x != 0 || t.Vector(4).z != 0) {
      branch->Control1() = Control(Point(t.Point(3), o, lift), t.Vector(3));
      branch->Control2() = Control(Point(t.Point(4), o, lift), t.Vector(4));
    } else {
      store::RecomputeSegment(branch);
    }
    // Stored in tenths, so 3.5 becomes 35, and the signed byte spans -12.8 to 12.7.
    branch->end1Byte = int8_t(RoundToInt(t.Cant(3) * 10));
    branch->end2Byte = int8_t(RoundToInt(t.Cant(4) * 10));
    // After the swap r1 belongs to the first slot and r2 to the second, whichever path each of
    // them holds. Both are kept in the second slot, r2 in offset and r1 in word116.
    double r1 = std::fabs(t.radius), r2 = std::fabs(t.Radius2());
    if (branchFirst) std::swap(r1, r2);
    second->offset = RoundToInt(r2 * 8192);
    second->word116 = uint32_t(r1 >= 1000000 ? 0 : RoundToInt(r1 * 8192));
    second->word96 = 0u;
    second->word100 = 0u;
    const double len = t.Length();
    // The default code is minus the length in millimetres, so 27.5 gives -27500. Lengths within
    // the ranges below get a fixed code instead, so small differences in drawing do not matter:
    // 25.85 and 25.95 both give -25890.
    int32_t code = -RoundToInt(len * 1000);
    if (r1 == 0 && len >= 8.7 && len <= 8.9) {
      code = -8800;
      r->kind = uint16_t(r->kind | 0x80);
    }
    if (len >= 25.8 && len <= 26)
      code = -25890;
    else if (len >= 31.7 && len <= 31.8)
      code = -31746;
    else if (len >= 33.9 && len <= 34.1)
      code = -34000;
    else if (len >= 39.3 && len <= 39.5)
      code = -41594;
    second->word108 = uint32_t(code);
    // The angle is measured between the two paths, so the main one passed here is whichever slot
    // is not the branch.
    second->angle = importshared::SwitchBranchAngle(branchFirst ? second : r, branch);
    // Without a second texture the slot keeps the word84 copied from the first slot, and both
    // paths share one texture.
    if (!t.Texture2().FileText().empty())
      if (const KeyEntry* e = textures_.Find(t.Texture2Text())) second->word84 = e->id;
  } else if (const KeyEntry* e = profiles_.Find(t.Texture2ProfileText())) {
    r->word88 = e->id;
  }
}

}  // namespace

namespace importkinds {

// The record kind and parameter scheme of an include by its class and file name.
KindScheme KindOfInclude(const SymInclude& inc) {
  // The parameter count picks the scheme, which Include later uses to find the variant text: a
  // sign with 7 parameters gives scheme 9 and one with 8 gives scheme 2.
  const int n = inc.Count();
  const std::string lower = plat::LowerCase1250(inc.GetParameter(0));
  switch (inc.kind) {
    case symkind::Signal:
      return {0x9005, 0};
    case symkind::Indicator:
      return {0x9006, 0};
    case symkind::BlockSignal:
      return {0x9007, 0};
    case symkind::Shunting:
      return {0x9005, 0};
    case symkind::Sign:
      return {0x9000, n == 6 ? 11 : n == 7 ? 9 : n == 8 ? 2 : 0};
    case symkind::W4:
    case symkind::W5:
      return {0x9001, n == 8 ? 2 : 0};
    case symkind::W9:
      return {0x9003, n == 6 ? 1 : n == 7 ? 9 : n == 8 ? 2 : 0};
    case symkind::W6:
    case symkind::Resonator:
    case 0xB8:
      return {0x9002, 0};
    case symkind::WK:
      return {0x9005, 7};
    case symkind::Pole:
      // "polbramka" contains "bramka", so the longer word has to be tested first or it would be
      // taken for the other kind.
      if (Contains(lower, "polbramka")) return {0xA800, 17};
      if (Contains(lower, "bramka")) return {0xA900, 16};
      return {0x8000, 17};
    case symkind::ArmPole:
      return {0x8000, 0};
    case symkind::Tree:
      return {0xA600, 0};
    case symkind::Drive:
    case symkind::ToolMade:
      // Kind 0 makes Include return without a record. Drives are handled by SwitchDrives instead.
      return {0, 0};
    case symkind::BufferStop:
      return {0xA000, 10};
    default:
      return {uint16_t(Contains(lower, "w17") ? 0xA500 : 0xA000), 0};
  }
}

// Derives the kind of a name record from an object kind: 0xA500 with base 0x2000 gives 0x20A5.
// Group 9 has its subtype in the low bits, so that is added in steps of 0x200: 0x9005 gives 0x2090
// + 0xA00 = 0x2A90.
uint16_t NameKindOf(uint16_t base, uint16_t k) {
  uint16_t kind = uint16_t(base + (k >> 8));
  if ((k >> 12) == 9) kind = uint16_t(kind + (k & 7) * 0x200);
  return kind;
}

}  // namespace importkinds

namespace {

using importkinds::KindOfInclude;
using importkinds::KindScheme;
using importkinds::NameKindOf;

// A span is converted through its start pole, which gives both statements one record. A span
// without a pole gets a bare one, and a span whose pole has fewer than five parameters gets no
// record at all.
void ImportV3::IncludeOrSpan(SymItem& item) {
  if (auto* span = dynamic_cast<SymTraction*>(&item)) {
    SymInclude* pole = span->Pole(0);
    if (pole && pole->Count() >= 5) {
      Include(*pole, span);
    } else if (!pole) {
      BarePole(*span);
    }
    return;
  }
  auto* inc = dynamic_cast<SymInclude*>(&item);
  if (!inc) return;
  // Poles carrying a span are converted with it.
  if ((inc->kind == symkind::Pole || inc->kind == symkind::ArmPole) && inc->Span()) return;
  Include(*inc, nullptr);
}

// All four points start at the beginning of the first wire, and SpansAfterWalk spreads them along
// the wire. Field 122 is the height of the second wire above the first in millimetres, so 1.5 m
// gives 1500.
void ImportV3::BarePole(SymTraction& span) {
  SymPoint o;
  span.Origin(o);
  VsfRecord* r = New(0x8000);
  const StorePoint p = Point(span.wire1[0], o);
  for (auto& q : r->points) q = p;
  r->SetU16At(122, uint16_t(Millimetres(span.wire2[0].y - span.wire1[0].y)));
  ids_[&span] = Id(r);
}

// Builds the file record, the variant record and the object in that order, as the object holds the
// ids of the other two. Returns null for fewer than five parameters or a kind of 0; span is null
// for an include that carries no wire.
VsfRecord* ImportV3::Include(SymInclude& inc, SymTraction* span) {
  const int n = inc.Count();
  if (n < 5) return nullptr;
  const KindScheme ks = KindOfInclude(inc);
  const uint16_t k = ks.kind;
  if (!k) return nullptr;
  const int s = ks.scheme;
  // The top hexadecimal digit splits the work below: 8 for poles, 9 for signs and signals, 0xA for
  // the remaining objects.
  const uint8_t group = uint8_t(k >> 12);
  auto param = [&](int i) { return inc.GetParameter(i); };
  // Damaged numbers ("nan", "1e400") count as 0: no NaN or infinity reaches a record.
  auto number = [&](int i) {
    const double v = TextToFloat(param(i));
    return std::isfinite(v) ? v : 0.0;
  };

  // File record.
  const std::string file = param(0);
  // The first include of a file creates its record and fixes its scheme and default sizes. Later
  // includes of the same name only point at it, even with another parameter count.
  uint32_t fileId = 0;
  if (auto it = fileRecords_.find(file); it != fileRecords_.end()) {
    fileId = it->second;
  } else {
    VsfRecord* f = New(NameKindOf(0x2000, k));
    store::SetObjectText(f, file);
    f->nameLink = uint32_t(s);
    if (k == 0xA000) {
      f->SetU32At(20, 5000);
      f->SetU32At(24, 5000);
      if (n == 6) f->nameLink = 11u;
    } else if (k == 0xA500 || k == 0xA600) {
      f->SetU32At(20, 0);
      f->SetU16At(46, 0);
    } else if (k == 0xA800 || k == 0xA900) {
      f->SetU32At(20, 7700);
      f->SetU16At(46, uint16_t(int16_t(-8100)));
      store::SetWordHighNibble(f->Bytes() + 44, 3);
    }
    fileId = Id(f);
    fileRecords_.emplace(file, fileId);
  }

  // Variant text.
  std::string v;
  // Which parameter holds the variant depends on the scheme first and on the kind second. An empty
  // result means no variant record, and word88 stays 0.
  if (s == 9 || s == 10)
    v = param(6);
  else if (s == 7)
    v = param(7);
  else if (k != 0x9000 && k != 0x9002 && k != 0x9003)
    v = param(inc.kind == symkind::Pole ? 5 : 1);
  else if (n >= 9)
    v = param(8);
  if (k == 0x9001 || (inc.kind == symkind::Pole && k >= 0xA900)) v.clear();
  // For signals the name is compared with parameter 6. With the name "Lk_S12" and "S12-tab", the
  // head "S12" equals the part after the last underscore, so there is no variant. With "B3" they
  // differ and "B3" becomes the variant.
  if ((k & 0xF004) == 0x9004 && s != 7 && Contains(v, "_")) {
    const std::string p6 = param(6);
    const std::string head = p6.substr(0, p6.find('-'));
    v = head == v.substr(v.rfind('_') + 1) ? std::string() : p6;
  }
  uint32_t variantId = 0;
  if (!v.empty()) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", unsigned(NameKindOf(0x2000, k)));
    variantId = importshared::NamedRecord(*store_, variants_, hex + v, NameKindOf(0x2100, k), v);
  }

  // The object.
  SymPoint o;
  inc.Origin(o);
  VsfRecord* r = New(k);
  const uint32_t id = Id(r);
  ids_[&inc] = id;
  r->word84 = fileId;
  r->word88 = variantId;
  const double a = (inc.Angle() + (k == 0xA800 ? -90.0 : 90.0)) * kPi / 180.0;
  r->angle = float(a);
  // The include's own reading of its position and heading (which parameters hold them depends on
  // its kind).
  const StorePoint pos = Point(inc.Position(), o);
  r->Control1() = pos;
  r->Control2() = pos;
  r->End2() = pos;
  const double ca = std::cos(a), sa = std::sin(a);
  // A pole keeps all points together here. Other objects get End1 32768 units, which is 4 m, ahead
  // along the heading and 4 m up.
  if (group == 8)
    r->End1() = pos;
  else
    r->End1() = StorePoint{Trunc(pos.x + 32768 * ca), Trunc(pos.y + 32768 * sa), int32_t(pos.z + 32768)};

  if (group == 9) {
    // The stored angle is turned by half a circle, and the subtraction in the next statement
    // undoes that turn for End1, which therefore still lies ahead along the original heading a.
    r->angle = float(a + kPi);
    r->End1() = StorePoint{Trunc(pos.x - 32768 * std::cos(a + kPi)), Trunc(pos.y - 32768 * std::sin(a + kPi)),
                           int32_t(pos.z + 32768)};
    r->SetU16At(80, inc.kind == symkind::Resonator || inc.kind == symkind::WK ? 0 : 2500);
    r->SetU16At(82, 0);
    const std::string name = param(1);
    std::string text = name;
    const std::string p6 = param(6);
    if (k == 0x9005 && Contains(p6, "-")) {
      const std::string head = p6.substr(0, p6.find('-'));
      // When the name ends with the head of parameter 6, the rest is appended to the stored text:
      // "Lk_S12" with "S12-tab" becomes "Lk_S12-tab". The bare name still goes to FinishSignal,
      // since links between signals are looked up by it.
      if (name.size() >= head.size() && name.compare(name.size() - head.size(), head.size(), head) == 0)
        text = name + p6.substr(p6.find('-'));
    }
    store::SetObjectText(r, text);
    r = importshared::FinishSignal(*store_, id, k, s, inc, name, objectNames_, pending_);
  } else if (group == 0xA) {
    if (s == 10) {
      r->SetF32At(100, float(number(7)));
    } else if (k == 0xA900) {
      r->angle = float(a + kPi);
      r->SetF32At(100, float(number(s == 16 ? 5 : 6)));
    } else if (k == 0xA800) {
      r->angle = float(a + kPi);
      r->SetF32At(100, 7.0f);
    } else if (k == 0xA500 || k == 0xA600) {
      r->SetF32At(100, float(number(6)));
      r->SetF32At(104, float(number(7)));
    }
    store::ReshapeObject(r, 0);
  } else if (group == 8) {
    if (inc.kind == symkind::Pole) {
      const std::string u = Upper(file);
      // The file name decides the side. 2500 mm times 8.192 is 20480 units, so Control1 moves 2.5
      // m at right angles to the heading; with a = 0 only y changes, by -20480 or +20480. Fields
      // 112 and 120 hold the opposite sign of word80.
      const double d = Contains(u, "TR/L+") || Contains(u, "TR/L-") || Contains(u, "TR/-L") ? -2500 : 2500;
      r->Control1().x += RoundToInt(d * 8.192 * std::sin(a));
      r->Control1().y -= RoundToInt(d * 8.192 * std::cos(a));
      r->SetU16At(112, uint16_t(int16_t(-d)));
      r->SetU16At(120, uint16_t(int16_t(-d)));
      r->word80 = uint32_t(int32_t(d));
    }
    if (span) {
      SymPoint so;
      span->Origin(so);
      r->Control2() = Point(span->wire1[0], so);
      r->End2() = Point(span->wire1[1], so);
      r->End1() = Point(span->wire1[0], so);
      r->SetU16At(122, uint16_t(Millimetres(span->wire2[0].y - span->wire1[0].y)));
      ids_[span] = id;
      // The last span of a line has neither an end pole nor a following span, so a pole record is
      // made for the far end of its wires. The two are linked both ways, and the set low bit in
      // the back link names end 2 of this pole.
      if (!span->Pole(1) && !span->Neighbour(1)) {
        VsfRecord* e = New(0x8000);
        r = store::RecordById(id);  // the allocation may have added a block
        e->Control1() = Point(span->wire1[1], so);
        e->End1() = r->End2();
        e->Control2() = r->Control1();
        e->End2() = r->Control1();
        e->angle = r->angle.Get();
        e->SetU16At(122, uint16_t(Millimetres(span->wire2[1].y - span->wire1[1].y)));
        r->end2Link = Id(e);
        e->end1Link = id | 1;
      }
    } else {
      // Without a span there are no wires to measure, so the height comes from parameter 6.
      r->SetU16At(122, uint16_t(Millimetres(number(6))));
    }
  }
  r = store::RecordById(id);
  if (group == 0xA) {
    r->SetU32At(92, uint32_t(r->Control1().x.Get()));
    r->SetU32At(96, uint32_t(r->Control1().y.Get()));
    store::ReshapeObject(r, 0);
  }
  return r;
}

// Uses the same file map as Include, so a file already met as an include is not given a second
// record. All four points stay at the model's position, and the angle is turned by 90 degrees and
// stored in radians.
void ImportV3::Model(SymNodeModel& m) {
  uint32_t fileId = 0;
  const std::string modelFile(m.ModelFile());
  if (auto it = fileRecords_.find(modelFile); it != fileRecords_.end()) {
    fileId = it->second;
  } else {
    VsfRecord* f = New(0x20A0);
    store::SetObjectText(f, modelFile);
    fileId = Id(f);
    fileRecords_.emplace(modelFile, fileId);
  }
  const uint32_t textureId = importshared::ModelTexture(*store_, variants_, std::string(m.Texture()));
  SymPoint o;
  m.Origin(o);
  VsfRecord* r = New(0xA000);
  store::SetObjectText(r, m.Name());
  r->word84 = fileId;
  r->word88 = textureId;
  r->angle = float((m.angle + 90.0) * kPi / 180.0);
  const StorePoint p = Point(m.position, o);
  for (auto& q : r->points) q = p;
  ids_[&m] = Id(r);
}

// One curve-parameter record per arc-parameter include, shared by the tracks of its arc: the
// ends of the arc's transitions found by walking from the include's track to both sides, and the
// centre where the tangents at the far ends of the two transitions point to.
void ImportV3::ArcParameters(SymTrack& t, uint32_t trackId) {
  // The first track that carries the include makes the record and does the walk; tracks that
  // follow only link to it. A track without an include is left untouched.
  SymInclude* arc = t.ArcInfo();
  if (!arc || !trackId) return;
  if (auto it = arcIds_.find(arc); it != arcIds_.end()) {
    At(trackId)->baseLink = it->second;
    return;
  }
  VsfRecord* p = New(0x7403);
  const uint32_t pid = Id(p);
  arcIds_.emplace(arc, pid);
  VsfRecord* r = At(trackId);
  p->nameLink = trackId;
  p->End1() = r->End1();
  p->End2() = r->End2();
  // Adds in double because the sum of two 32-bit coordinates can overflow. This midpoint is the
  // fallback for Control1 and is replaced further down if a centre can be computed.
  auto mid = [](int32_t a, int32_t b) { return RoundToInt((double(a) + double(b)) / 2); };
  p->Control1() =
      StorePoint{mid(r->End1().x.Get(), r->End2().x.Get()), mid(r->End1().y.Get(), r->End2().y.Get()),
                 mid(r->End1().z.Get(), r->End2().z.Get())};
  SymPoint io;
  arc->Origin(io);
  const StorePoint at = Point(arc->Position(), io);
  p->Control2().x = at.x.Get();
  p->Control2().y = at.y.Get();
  const int base = t.kind == symtrack::Normal ? 1500 : 1000;
  p->SetU16At(116, uint16_t(base));
  // Turns an angle into a height over the base: 3 degrees on 1500 give about 79. The clamp keeps
  // it within the byte it is stored in, and the limit of 255 is reached on 1500 at a little under
  // 10 degrees.
  auto cant = [base](double degrees) {
    const double v = std::tan(std::fabs(degrees) * kPi / 180) * base;
    return std::isfinite(v) ? std::clamp(RoundToInt(v), 0, 255) : 0;
  };
  int c1 = cant(t.Cant(1)), c2 = cant(t.Cant(2));
  // A zero at one end takes the value of the other, so the two bytes differ only if both ends have
  // a cant of their own.
  if (c1 == 0) c1 = c2;
  if (c2 == 0) c2 = c1;
  p->Bytes()[112] = uint8_t(c1);
  p->Bytes()[113] = uint8_t(c2);
  auto number = [&](int i) {
    const double v = TextToFloat(arc->GetParameter(i));
    // The bound keeps the product with 8192 inside 32 bits: 262000 * 8192 is 2146304000, just
    // under 2147483648. Larger or non-finite numbers count as 0.
    return std::isfinite(v) && std::fabs(v) < 262000 ? v : 0.0;
  };
  p->SetU32At(88, uint32_t(RoundToInt(number(6) * 8192)));
  p->SetU32At(100, uint32_t(RoundToInt(number(7) * 8192)));
  r->baseLink = pid;

  auto* start = dynamic_cast<SymTrack*>(arc->Track());
  if (!start) return;
  SymTrack* last[2] = {};
  bool forwardOf[2] = {};
  // Side 0 walks backward and side 1 forward. The points are overwritten at every step, so what
  // remains is the far end of the last track still carrying this include. The walk also stops once
  // the current track has no positive radius.
  for (int side = 0; side < 2; ++side) {
    bool forward = side == 1;
    SymTrack* cur = start;
    // A ring of tracks carrying one include ends when it has gone round once.
    for (size_t steps = 0; steps <= tracks_.size() && cur->radius > 0; ++steps) {
      SymTrack* next = SymTrack::Neighbour(cur, forward);
      if (!next) break;
      // Noted before the include is compared, so last may be the first track beyond the arc. The
      // tangents below are taken from it.
      last[side] = next;
      forwardOf[side] = forward;
      if (next->ArcInfo() != arc) break;
      SymPoint no;
      next->Origin(no);
      const StorePoint e = Point(forward ? next->point2 : next->point1, no);
      p->SetU32At(side == 0 ? 56 : 20, uint32_t(e.x.Get()));
      p->SetU32At(side == 0 ? 60 : 24, uint32_t(e.y.Get()));
      cur = next;
    }
  }
  // Without a neighbour on both sides there are no two tangents to intersect, and the midpoint set
  // above stays.
  if (!last[0] || !last[1]) return;
  const SymPoint none;
  auto farEnd = [&](int side) -> SymPoint {
    return forwardOf[side] ? last[side]->point2 : last[side]->point1;
  };
  auto nearEnd = [&](int side) -> SymPoint {
    return forwardOf[side] ? last[side]->point1 : last[side]->point2;
  };
  auto tangentPoint = [&](int side) {
    const SymPoint& e = farEnd(side);
    const SymPoint& v = forwardOf[side] ? last[side]->vector2 : last[side]->vector1;
    return SymPoint{e.x + v.x, e.y + v.y, e.z + v.z};
  };
  SymPoint centre;
  // A centre that cannot be found, or one further off than kMaxReach as nearly parallel tangents
  // give, is dropped and the midpoint stays in Control1.
  if (ArcCentreFromTangentsXZ(centre, farEnd(0), tangentPoint(0), farEnd(1), tangentPoint(1)) &&
      std::fabs(centre.x) < kMaxReach && std::fabs(centre.z) < kMaxReach) {
    centre.y = (farEnd(0).y + farEnd(1).y) / 2;
    p->Control1() = Point(centre, none);
  }
  const StorePoint o0 = Point(nearEnd(0), none), o1 = Point(nearEnd(1), none);
  p->SetU32At(80, uint32_t(o0.x.Get()));
  p->SetU32At(84, uint32_t(o0.y.Get()));
  p->SetU32At(92, uint32_t(o1.x.Get()));
  p->SetU32At(96, uint32_t(o1.y.Get()));
}

// Has to follow the walk because a span refers to its end pole and to later spans, whose records
// may be made after its own. The first loop places and links the poles, the second gives them
// power sources and wire sets.
void ImportV3::SpansAfterWalk() {
  SymList* list = sc_.List(symtype::Traction);
  const int count = list ? list->Count() : 0;
  std::vector<SymTraction*> spans;
  for (int i = 0; i < count; ++i)
    if (auto* s = dynamic_cast<SymTraction*>(list->ObjectAt(i))) spans.push_back(s);
  for (SymTraction* s : spans) {
    VsfRecord* pole = At(IdOf(s));
    if (!pole || pole->Group() != 8) continue;
    SymPoint o;
    s->Origin(o);
    pole->Control2() = Point(s->wire1[0], o);
    pole->End2() = Point(s->wire1[1], o);
    if (SymInclude* endPole = s->Pole(1)) {
      if (VsfRecord* e = At(IdOf(endPole))) {
        pole->end2Link = Id(e);
        // An end pole that starts another span already has its height from that span, so it is
        // written only for a pole without a span or with this very one.
        if (!endPole->Span() || endPole->Span() == s)
          e->SetU16At(122, uint16_t(Millimetres(s->wire2[1].y - s->wire1[1].y)));
        e->end1Link = Id(pole) | 1;
      }
    }
    // The pole stands at the track it was attached to, or at the one it stands closest beside.
    s->MeasureAgainstTracks();
    SymInclude* startPole = s->Pole(0);
    VsfRecord* track = startPole ? At(IdOf(startPole->Track())) : nullptr;
    if (track && store::IsPathSegment(track)) {
      pole->nameLink = Id(track);
      // The height of the pole above the mean of the two track ends, in millimetres.
      pole->SetU16At(82, uint16_t(RoundToInt((double(pole->Control1().z.Get()) -
                                              (double(track->End1().z.Get()) + track->End2().z.Get()) / 2) *
                                             store::kMmPerUnit)));
      if (startPole->kind == symkind::Pole) {
        // The value takes the size of the track's value, and the sign tells the side. With a track
        // value of 12000 and a pole heading against the track, dot is negative, so the value
        // becomes -12000 and word80 changes sign. With a track value of -12000 the flip happens
        // when the heading runs along the track.
        int32_t len = std::abs(track->value.Get());
        pole->value = len;
        const double a = pole->angle.Get();
        const double dot = std::cos(a) * (double(track->End2().x.Get()) - track->End1().x.Get()) +
                           std::sin(a) * (double(track->End2().y.Get()) - track->End1().y.Get());
        if ((dot >= 0) == (track->value.Get() < 0)) {
          pole->value = -len;
          pole->word80 = uint32_t(-int32_t(pole->word80.Get()));
        }
      }
    }
  }
  // Power sources and wire sets.
  for (SymTraction* s : spans) {
    VsfRecord* pole = At(IdOf(s));
    if (!pole) continue;
    // Spans with the same parameter text share one power source record, and letter case is
    // ignored.
    const std::string key = plat::LowerCase1250(s->ParamsText());
    uint32_t source = 0;
    if (auto it = objectNames_.find(key); it != objectNames_.end()) {
      source = it->second;
    } else {
      VsfRecord* p = New(0x7D00);
      store::SetObjectText(p, s->powerSource);
      p->SetU16At(32, uint16_t(s->firstNumber));
      p->SetU16At(34, uint16_t(s->secondNumber));
      source = Id(p);
      objectNames_.emplace(key, source);
      pole = At(IdOf(s));
    }
    pole->word100 = source;
    // Only a span with no predecessor starts a wire set; the spans after it get the same id in the
    // loop below. The kind includes the pole's layer, which SlotPass checks again.
    if (s->Neighbour(0)) continue;
    VsfRecord* set = New(uint16_t(0x2200 + pole->Layer()));
    // New may have moved the pole, and its slot number is needed for the name of the set.
    pole = At(IdOf(s));
    set->nameLink = Id(pole);
    store::SetRecordText(set, "drut" + std::to_string(store::SlotOf(pole)));
    set->SetU16At(32, uint16_t(s->firstNumber));
    set->SetU16At(34, uint16_t(s->secondNumber));
    set->SetU16At(36, uint16_t(Trunc(s->firstReal * 1000)));
    set->SetU16At(38, s->material == "Al" ? 1 : 0);
    set->SetU16At(40, s->firstByte);
    set->SetU16At(42, s->secondByte);
    set->SetU16At(44, uint16_t(Trunc(s->secondReal * 1000)));
    set->SetU16At(46, uint16_t(Trunc(s->thirdReal * 1000)));
    set->SetU16At(48, s->thirdByte);
    set->SetU16At(50, uint16_t(Trunc(s->fourthReal * 1000)));
    pole->SetU32At(104, Id(set));
    // Along the following spans; a ring of spans ends where it began.
    std::unordered_set<const SymTraction*> seen{s};
    for (SymTraction* next = s->Neighbour(1); next && seen.insert(next).second; next = next->Neighbour(1)) {
      if (VsfRecord* p = At(IdOf(next))) p->SetU32At(104, Id(set));
      if (!next->Neighbour(1)) break;
    }
  }
}

// Switch drives become include templates on the switch they name: the second slot's +100 for the
// drives of the product's own folders, +96 for any other file.
void ImportV3::SwitchDrives() {
  // Runs after the walk, since the switches must have records, and after TextureRecords, because
  // the templates are kept in the same list as the textures.
  SymList* includes = sc_.List(symtype::Include);
  SymList* trackIndex = sc_.List(symtype::Track);
  if (!includes || !trackIndex) return;
  for (int i = 0; i < includes->Count(); ++i) {
    auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(i));
    if (!inc || inc->kind != symkind::Drive) continue;
    const std::string name = inc->GetParameter(1);
    if (name.empty()) continue;
    VsfRecord* r = nullptr;
    // The drive may name the switch without its ending: for "z12" both "z12" and "z12a" are tried.
    // A hit counts only if it is a path segment with two slots.
    for (const std::string& candidate : {name, name + "a"}) {
      auto* t = dynamic_cast<SymTrack*>(trackIndex->ObjectOf(candidate));
      VsfRecord* found = t ? At(IdOf(t)) : nullptr;
      if (found && found->count >= 2 && store::IsPathSegment(found)) {
        r = found;
        break;
      }
    }
    if (!r) continue;
    const uint32_t switchId = Id(r);
    const int n = inc->Count();
    const std::string p6 = inc->GetParameter(6), p8 = inc->GetParameter(8);
    std::string t = plat::LowerCase1250(inc->GetParameter(0));
    std::replace(t.begin(), t.end(), '\\', '/');
    const bool own = Contains(t, "varnolet") || Contains(t, "napedy");
    const std::string placed = " *N *X *Y *Z *A";
    uint32_t profiles[2] = {};
    if (n == 6) {
      t += placed;
    } else if (n == 7) {
      t += placed + " " + p6;
    } else if (n == 8) {
      // For the drives of the own folders, "none" in parameter 6 leaves the bare file name, which
      // is then stored without placeholders and without a generated name.
      if (!own || p6 != "none") t += placed + " " + p6 + " *D";
    } else if ((n == 9 || n == 10) && own) {
      t += placed + " " + p6 + " *D " + p8;
    } else if (n == 9 || n == 10) {
      // The drive's two profiles go on the switch's slots.
      for (int k = 0; k < 2; ++k) {
        const std::string& key = k == 0 ? p6 : p8;
        if (key.empty()) continue;
        if (const KeyEntry* e = profiles_.Find(key)) {
          profiles[k] = e->id;
        } else {
          VsfRecord* pr = New(0x2140);
          store::SetRecordText(pr, key);
          profiles[k] = Id(pr);
          profiles_.Add(key, KeyEntry{nullptr, profiles[k]});
        }
      }
    }
    const uint16_t kind = own ? 0x2440 : 0x2340;
    uint32_t templateId = 0;
    // Equal template texts share one record, so two switches with the same drive file and
    // parameters hold the same id.
    if (const KeyEntry* e = textures_.Find(t); e && e->id) {
      templateId = e->id;
    } else {
      VsfRecord* tr = New(kind);
      templateId = Id(tr);
      const bool placeholders = Contains(t, "*");
      // A text with placeholders gets a name made from its slot number, which keeps it unique:
      // slot 512 gives "e512=" or "tp512=" in front of the text. A text without them is stored as
      // it is.
      store::SetRecordText(
          tr, placeholders ? (own ? "e" : "tp") + std::to_string(store::SlotOf(tr)) + "=" + t : t);
      if (!textures_.Add(t, KeyEntry{nullptr, templateId}))
        *textures_.Find(t) = KeyEntry{nullptr, templateId};
    }
    r = At(switchId);
    VsfRecord* second = store::SecondSlot(r);
    if (!second) continue;
    if (own) {
      second->word100 = templateId;
    } else {
      second->word96 = templateId;
      if (profiles[0]) r->word88 = profiles[0];
      if (profiles[1]) second->word88 = profiles[1];
    }
  }
}

// Three loops over the finished slots: widths and switch lengths first, then arcs and wire sets,
// then the reshaping of transition curves. Slots with a count below 1 are skipped, which leaves
// out the second halves of switches.
void ImportV3::SlotPass() {
  const int count = store_->SlotCount();
  for (int i = 1; i < count; ++i) {
    VsfRecord* r = store_->SlotAt(i);
    if (!r || r->count < 1) continue;
    if (store::IsPathSegment(r)) {
      // The width at end 2 is taken from the start of the next track, but only if that track's own
      // end2Link has no end code in its low seven bits. In all other cases the width stays equal
      // to width1.
      VsfRecord* n = At(r->end2Link);
      const uint32_t back = n ? n->end2Link.Get() : 0;
      if (n && store::IsPathSegment(n) && ((back & 127) == 0 || back == 0))
        r->width2 = n->width1.Get();
      else
        r->width2 = r->width1.Get();
      if (r->kind == 0x4091 || r->kind == 0x4191) {
        VsfRecord* second = store::SecondSlot(r);
        // Covers a switch whose second slot has no length code yet: the chord of its first path is
        // used, so ends 3 m and 4 m apart in x and y give -5000.
        if (second && second->word108 == 0u) {
          const double dx = double(r->End2().x.Get()) - r->End1().x.Get();
          const double dy = double(r->End2().y.Get()) - r->End1().y.Get();
          second->word108 = uint32_t(-RoundToInt(std::hypot(dx, dy) * store::kMmPerUnit));
        }
      }
    }
  }
  for (int i = 1; i < count; ++i) {
    VsfRecord* r = store_->SlotAt(i);
    if (!r || r->count < 1) continue;
    if (store::IsCurveParams(r)) {
      store::FitCurveParameters(r);
    } else if (r->Group() == 8 && r->end1Link == 0u) {
      // A chain of poles takes the wire set of the pole that begins it; a ring ends where it began.
      VsfRecord* set = At(r->U32At(104));
      // The set must be a live record of the wire-set kind for this layer, otherwise the chain
      // keeps whatever its poles hold.
      if (!set || set->count < 1 || set->kind != 0x2200 + r->Layer()) continue;
      const uint32_t setId = Id(set);
      VsfRecord* p = At(r->end2Link);
      for (int steps = 0; p && p != r && p->Group() == 8 && steps < count; ++steps) {
        p->SetU32At(104, setId);
        p = At(p->end2Link);
      }
    }
  }
  for (int i = 1; i < count; ++i) {
    VsfRecord* r = store_->SlotAt(i);
    // Both bits of 0x06 mark the transition type set in Track, as in 0x4006. An ordinary curve
    // such as 0x4002 has only one of them and is left alone.
    if (r && r->count >= 1 && store::IsPathSegment(r) && store::IsCurveKind(r) && (r->kind & 0x06) == 0x06)
      store::ReshapeSegment(r, r->offset.Get());
  }
}

// Returns the link for one end of a track, or 0 for an empty name or "none". It may allocate, so
// the caller fetches its track record again afterwards.
uint32_t ImportV3::EventLink(SymTrack& t, VsfRecord* r, const std::string& event, bool all, bool at96) {
  if (event.empty() || plat::LowerCase1250(event) == "none") return 0;
  const uint32_t trackId = Id(r);
  uint32_t link = LookupEventTarget(objectNames_, event, true);
  if (!link) {
    VsfRecord* e = New(0x2E40);
    store::SetRecordText(e, event);
    e->nameLink = trackId;
    // An event with no known target gets a name record. The low bits of an id are free for codes,
    // so 3 marks the event taken from EventAll and 2 the ordinary one.
    return Id(e) | (all ? 3u : 2u);
  }
  VsfRecord* s = At(link);
  // A signal found this way is tied to the track, and if several tracks name it the last one
  // stays. The sign of the value tells the end: a chainage of 1.5 gives 1500 for the second event
  // and -1500 for the first.
  if (s && s->Group() == 9) {
    s->nameLink = trackId;
    const int32_t len = Millimetres(t.chainage);
    s->value = at96 ? len : -len;
    s->SetU16At(82, uint16_t(RoundToInt((double(s->Control1().z.Get()) -
                                         (double(r->End1().z.Get()) + r->End2().z.Get()) / 2) *
                                        store::kMmPerUnit)));
    s->kind = uint16_t(s->kind | 0x40);
  }
  return link;
}

// Needs the ids of all tracks, so it cannot be folded into the walk. Tracks that got no record are
// skipped.
void ImportV3::LinksAndEvents() {
  for (SymTrack* t : tracks_) {
    const uint32_t id = IdOf(t);
    if (!id) continue;
    VsfRecord* r = importshared::LinkTrackEnds(*store_, ids_, *t, id);
    if (r->count >= 2) {
      VsfRecord* second = store::SecondSlot(r);
      if (second) {
        // The slot that holds points 3 and 4 must receive link 3 and cants 3 and 4. For names
        // ending in 'b' or 'd' that is the first slot, and the link set by LinkTrackEnds moves
        // over to the second.
        if (!EndsWithChar(t->Name(), 'b', 'd')) {
          second->end2Link = importshared::EndLink(ids_, *t, 3);
          r->end1Byte = int8_t(RoundToInt(t->Cant(1) * 10)),
          r->end2Byte = int8_t(RoundToInt(t->Cant(2) * 10));
          second->end1Byte = int8_t(RoundToInt(t->Cant(3) * 10)),
          second->end2Byte = int8_t(RoundToInt(t->Cant(4) * 10));
        } else {
          second->end2Link = r->end2Link.Get();
          r->end2Link = importshared::EndLink(ids_, *t, 3);
          r->end1Byte = int8_t(RoundToInt(t->Cant(3) * 10)),
          r->end2Byte = int8_t(RoundToInt(t->Cant(4) * 10));
          second->end1Byte = int8_t(RoundToInt(t->Cant(1) * 10)),
          second->end2Byte = int8_t(RoundToInt(t->Cant(2) * 10));
        }
      }
    }
    // The ordinary event has priority and EventAll is used only when it is empty. The flag tells
    // EventLink which of the two it was given.
    const bool all1 = t->Event(1).empty(), all2 = t->Event(2).empty();
    uint32_t l100 = EventLink(*t, r, all1 ? t->EventAll(1) : t->Event(1), all1, false);
    r = At(id);
    if (l100) r->word100 = l100;
    uint32_t l96 = EventLink(*t, r, all2 ? t->EventAll(2) : t->Event(2), all2, true);
    r = At(id);
    if (l96) r->word96 = l96;
    if (!t->Isolated().empty() && plat::LowerCase1250(t->Isolated()) != "none") {
      uint32_t iso = 0;
      if (auto it = isolated_.find(t->Isolated()); it != isolated_.end()) {
        iso = it->second;
      } else {
        VsfRecord* c = New(uint16_t(0x2F00 + r->Layer()));
        store::SetRecordText(c, t->Isolated());
        // The first track with this name gives the record its position, in millimetres with x
        // negated: an x of 10 becomes -10000. Later tracks only share the id.
        c->SetU32At(20, uint32_t(RoundToInt(t->point1.x * -1000)));
        c->SetU32At(24, uint32_t(RoundToInt(t->point1.z * 1000)));
        iso = Id(c);
        isolated_.emplace(t->Isolated(), iso);
        r = At(id);
      }
      r->word80 = iso;
    }
  }
}

// Comes after LinksAndEvents because it corrects links that pass has set. Switches not ending in
// 'b' or 'd' only have their length code adjusted.
void ImportV3::SwitchPass() {
  for (SymTrack* t : tracks_) {
    if (t->kind != symtrack::Switch) continue;
    VsfRecord* r = At(IdOf(t));
    VsfRecord* second = r ? store::SecondSlot(r) : nullptr;
    if (!second) continue;
    const double len = t->Length();
    if (!EndsWithChar(t->Name(), 'b', 'd')) {
      if (len >= 25.8 && len <= 26)
        second->word108 = uint32_t(-25890);
      else if (len >= 31.7 && len <= 31.8)
        second->word108 = uint32_t(-31746);
      else if (len >= 23.9 && len <= 24)
        second->word108 = uint32_t(-25222);
      continue;
    }
    if (t->Radius2() == 0 && len >= 8.7 && len <= 8.9) {
      second->word108 = uint32_t(-8800);
      r->kind = uint16_t((r->kind & 0xFF00) | 0x91);
      second->kind = uint16_t((second->kind & 0xFF00) | (t->SwitchHandedness() > 0 ? 0x9A : 0x9B));
    }
    // The back link of a neighbour: its +16 when the link names its odd end, else its +12.
    auto backLink = [&](uint32_t link) -> store::LeU32* {
      VsfRecord* n = At(link);
      if (!n) return nullptr;
      if ((link & 127) >= 2) n = store::SecondSlot(n);
      if (!n) return nullptr;
      return (link & 1) ? &n->end2Link : &n->end1Link;
    };
    // Bit 2 in a link names the second slot. The two paths are stored in exchanged slots here, so
    // the neighbours must be told: a back link of id + 3 to the first slot becomes id + 1, and the
    // one to the second slot gains the bit.
    if (store::LeU32* b = backLink(r->end2Link)) *b = b->Get() & ~2u;
    if (store::LeU32* b = backLink(second->end2Link)) *b = b->Get() | 2u;
    // The texture ids follow the paths, which sit in exchanged slots for these names.
    const uint32_t t84 = r->word84;
    r->word84 = second->word84.Get();
    second->word84 = t84;
  }
}

// Writes the store and fills in the result. If saving fails only the error is set, and the
// settings file keeps the name of the previous store.
void ImportV3::Save(ImportResult& result) {
  store::StripTextureExtensions();
  store::PropagateNames();
  // The three options go into the store's options record; the editor's own options stay as the
  // user set them.
  uint32_t options[4];
  std::memcpy(options, store::OptionWords, sizeof options);
  store::SetOptionValue(266, 0);
  store::SetOptionValue(267, 0);
  store::SetOptionValue(268, 0);
  store::SaveOptionsRecord(0);
  std::memcpy(store::OptionWords, options, sizeof options);
  std::string name, error;
  if (!importshared::SaveStore(*store_, sc_, name, error)) {
    result.error = error;
    return;
  }
  result.saved = true;
  result.fileName = name;
  // Only the part after the last backslash is kept, so "vsfdata\a.VSF" is remembered as "a.VSF".
  if (ProgramIni) ProgramIni->WriteString("VSFDATA", "VSFDATA", name.substr(name.rfind('\\') + 1));
}

ImportResult ImportV3::Run() {
  ImportResult result;
  store::CurrentStoreScope keep;
  // The upgrade sets the store origin; the editor's store keeps its own.
  const double originX = store::StoreOriginX, originY = store::StoreOriginY;
  // The size grows with the scenery: 1000 statements give 2 * 1000 + 8192 = 10192. The max keeps a
  // negative count from lowering it.
  store::BinManager bin(2 * std::max(0, sc_.ItemCount()) + 8192);
  store_ = &bin;
  // The store functions called without a store argument work on this global, so it is set before
  // the first pass; keep is declared ahead of it.
  store::CurrentStore = &bin;
  ReadBaseFile();
  PrepareTracks();
  TextureRecords();
  importshared::WriteTitle(bin, sc_.description);
  // The walk asks spans for their poles and poles for their spans, so these links have to exist
  // before it starts.
  LinkSpansToPoles(sc_);
  WalkItems();
  CountLeftOut(result);
  SpansAfterWalk();
  SwitchDrives();
  WriteStoreHeader(16);
  SlotPass();
  std::string error;
  // A failed upgrade adds a note but does not stop the import. The end links and events are set
  // after it, on the upgraded records.
  if (!store::UpgradeVsf(bin, &error)) notes_.push_back(error);
  LinksAndEvents();
  SwitchPass();
  Save(result);
  result.records = bin.SlotCount();
  result.notes = notes_;
  store::StoreOriginX = originX;
  store::StoreOriginY = originY;
  return result;
}

}  // namespace

// Takes the name without folder and cuts it at the first dot: "scn\a.b.scn" gives "a". A name that
// is empty after that, such as ".scn", becomes "scenery".
std::string ImportFileName(const std::string& shortName) {
  std::string n = shortName;
  const size_t slash = n.find_last_of("\\/");
  if (slash != std::string::npos) n.erase(0, slash + 1);
  n = n.substr(0, n.find('.'));
  if (n.empty()) n = "scenery";
  return NextFreeNumberedName("vsfdata\\" + n + ".VSF", nullptr);
}

// Has to run before ImportSceneryV3, which does not call it. It ties events to their includes,
// with 0 for the first end and 1 for the second, and poles to tracks; SpansAfterWalk reads the
// track of a start pole.
void PrepareSceneryForImport(SymScenery& scenery) {
  if (SymList* tracks = scenery.List(symtype::Track)) {
    for (int i = 0; i < tracks->Count(); ++i) {
      auto* t = dynamic_cast<SymTrack*>(tracks->ObjectAt(i));
      if (!t) continue;
      const std::string& e1 = t->Event(1).empty() ? t->EventAll(1) : t->Event(1);
      const std::string& e2 = t->Event(2).empty() ? t->EventAll(2) : t->Event(2);
      if (!e1.empty()) t->LinkEventInclude(e1, 0);
      if (!e2.empty()) t->LinkEventInclude(e2, 1);
    }
  }
  if (SymList* spans = scenery.List(symtype::Traction))
    for (int i = 0; i < spans->Count(); ++i)
      if (auto* s = dynamic_cast<SymTraction*>(spans->ObjectAt(i))) s->AttachPolesToTracks();
}

namespace {

// "torów 12, modeli 1" for the kinds with a count.
std::string LeftOutText(const ImportResult::LeftOut& l) {
  // Kinds with a count of 0 are left out, so the text is empty when nothing was missed. The caller
  // asks for it only when the total is above 0.
  std::string text;
  for (auto [n, what] : {std::pair{l.tracks, "torów"_cp}, std::pair{l.spans, "przęseł sieci trakcyjnej"_cp},
                         std::pair{l.objects, "obiektów (include z parametrami)"_cp},
                         std::pair{l.models, "modeli"_cp}}) {
    if (n == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::string(what) + " " + std::to_string(n);
  }
  return text;
}

}  // namespace

// storeName is emptied first and filled only after a successful save, so an empty name tells the
// caller that there is no file to open. The notes are added in both cases.
std::string ImportForLauncher(SymScenery& scenery, std::string& storeName) {
  PrepareSceneryForImport(scenery);
  const ImportResult r = ImportSceneryV3(scenery);
  storeName.clear();
  std::string message;
  if (r.saved) {
    storeName = r.fileName.substr(r.fileName.find_last_of("\\/") + 1);
    message = "Zapisano " + r.fileName + std::string(", rekordów: "_cp) + std::to_string(r.records) + ".\r\n";
  } else {
    message = std::string("Nie udało się zapisać pliku VSF: "_cp) + r.error + "\r\n";
  }
  // The import takes the statements of the scenery file itself: what stands elsewhere is named,
  // or a scenery kept in include files would come out nearly empty without a word.
  if (r.inIncludes.Total() > 0)
    message += std::string("Nie przeniesiono wpisów z plików include: "_cp) + LeftOutText(r.inIncludes) + ".\r\n";
  if (r.inOrigins.Total() > 0)
    message += std::string("Nie przeniesiono wpisów z bloków origin: "_cp) + LeftOutText(r.inOrigins) + ".\r\n";
  for (const std::string& n : r.notes) message += n + "\r\n";
  if (r.saved) message += std::string("Przycisk \"Edytor scenerii\" otworzy ten plik."_cp);
  return message;
}

ImportResult ImportSceneryV3(SymScenery& scenery) { return ImportV3(scenery).Run(); }

namespace importshared {

// Store axes differ from scenery axes: x is negated, and height moves from y to z. With a zero
// origin (10, 2, 5) becomes (-81920, 40960, 16384). The lift is already in store units and is
// added after scaling.
StorePoint Point(const SymPoint& p, const SymPoint& o, double lift) {
  return StorePoint{Negated(RoundToInt((p.x + o.x) * 8192.0)), RoundToInt((p.z + o.z) * 8192.0),
                    RoundToInt((p.y + o.y) * 8192.0 + lift)};
}

// The vector is relative to its end point and follows the same change of axes as Point. The sums
// are done unsigned, so an overflow wraps around instead of being undefined.
StorePoint Control(const StorePoint& end, const SymPoint& v) {
  return StorePoint{int32_t(end.x.Get() - uint32_t(RoundToInt(v.x * 8192.0))),
                    int32_t(end.y.Get() + uint32_t(RoundToInt(v.z * 8192.0))),
                    int32_t(end.z.Get() + uint32_t(RoundToInt(v.y * 8192.0)))};
}

// Looks at points 1 and 2 only, and at their horizontal coordinates with the origin added; height
// does not count.
bool WithinReach(const SymTrack& t, const SymPoint& o) {
  const double reach = std::max({std::fabs(t.point1.x + o.x), std::fabs(t.point2.x + o.x),
                                 std::fabs(t.point1.z + o.z), std::fabs(t.point2.z + o.z)});
  return reach <= kMaxReach;
}

// The position in the list makes the new name: the track at index 5 named "none" becomes "n5". The
// test for "zwr_1" must come before the prefix test, which it would also pass; other names just
// lose the middle part, so "zwr_12" becomes "z12".
void RenameTracks(const std::vector<SymTrack*>& tracks) {
  for (size_t i = 0; i < tracks.size(); ++i) {
    SymTrack* t = tracks[i];
    if (t->Name() == "none") {
      t->Rename("n" + std::to_string(i));
    } else if (t->Name() == "zwr_1") {
      t->Rename("z" + std::to_string(i));
    } else if (t->Name().rfind("zwr_", 0) == 0) {
      t->Rename(t->Name().substr(0, 1) + t->Name().substr(4));
      t->MarkModified();
    }
  }
}

float SwitchBranchAngle(const VsfRecord* main, const VsfRecord* branch) {
  // The tangent at end 2: from the control point beside it, or along the chord without one.
  auto tangent = [](const VsfRecord* r, double& dx, double& dy) {
    dx = store::Dx(r->points[3], r->points[2]), dy = store::Dy(r->points[3], r->points[2]);
    if (dx == 0 && dy == 0) dx = store::Dx(r->points[3], r->points[0]), dy = store::Dy(r->points[3], r->points[0]);
  };
  double mx = 0, my = 0, bx = 0, by = 0;
  tangent(main, mx, my);
  tangent(branch, bx, by);
  // The cross and dot products give the angle between the tangents without normalising them. A
  // path drawn in the opposite direction is folded back, so 170 degrees is returned as 10, and the
  // result lies between 0 and a quarter turn.
  const double a = std::fabs(std::atan2(mx * by - my * bx, mx * bx + my * by));
  if (!std::isfinite(a)) return 0;
  return float(a > kPi / 2 ? kPi - a : a);
}

void FillTrackFields(VsfRecord* r, const SymTrack& t) {
  r->length = RoundToInt(t.Length() * 8192);
  const uint16_t gauge = uint16_t(RoundToInt(std::fabs(t.ValueA() * 1000)));
  // Both ends start with the same width, so a ValueA of 1.435 gives 1435 twice. SlotPass may later
  // replace width2 by that of the next track.
  r->width1 = gauge;
  r->width2 = gauge;
  r->end1Byte = int8_t(RoundToInt(t.Cant(1) * 10));
  r->end2Byte = int8_t(RoundToInt(t.Cant(2) * 10));
  store::WriteCompactLimit(r, Trunc(t.Velocity()));
}

VsfRecord* FinishSignal(store::BinManager& bin, uint32_t id, uint16_t k, int scheme, const SymInclude& inc,
                        const std::string& name, IdsByText& objectNames, IdsByText& pending) {
  // Damaged numbers ("nan", "1e400") count as 0: no NaN or infinity reaches a record.
  auto number = [&](int i) {
    const double v = TextToFloat(inc.GetParameter(i));
    return std::isfinite(v) ? v : 0.0;
  };
  VsfRecord* r = store::RecordById(id);
  DeriveSignalCode(r);
  // emplace keeps the first signal of a given name, so a later namesake does not take over the
  // links.
  objectNames.emplace(plat::LowerCase1250(name), id);
  // The first group stores parameters 8 and 9 as whole numbers; the second stores 6 and 7 in
  // hundredths, so 1.25 becomes 125. Other kinds have no such sizes, and their parameter 7 names
  // the next signal.
  if (k == 0x9001 && scheme != 2) {
    r->width1 = uint16_t(Trunc(number(8)));
    r->width2 = uint16_t(Trunc(number(9)));
  } else if (k == 0x9001 || k == 0x9000 || k == 0x9002 || k == 0x9003) {
    r->width1 = uint16_t(store::ToInt32(std::floor(number(6) * 100 + 0.5)));
    r->width2 = uint16_t(store::ToInt32(std::floor(number(7) * 100 + 0.5)));
  } else {
    const std::string next = inc.GetParameter(7);
    if (!next.empty()) {
      // A next signal already converted is linked at once. One that comes later in the file is put
      // in pending, so the order of signals in the scenery does not matter.
      r->word96 = LookupEventTarget(objectNames, next, false);
      if (r->word96 == 0u) pending.emplace(plat::LowerCase1250(next), id);
    }
    // The first signal met earlier that named this one as its next gets its link now.
    if (auto it = pending.find(plat::LowerCase1250(name)); it != pending.end() && it->second != id)
      if (VsfRecord* w = it->second ? bin.RecordAt(it->second) : nullptr; w && w->Group() == 9)
        w->word96 = id;
  }
  return r;
}

// Adds the end code 0 to 3 to the neighbour's id, whose low bits are free for it. The result is 0
// when there is no neighbour or the neighbour has no record, so a bare code never stands alone.
uint32_t EndLink(const IdsByItem& ids, const SymTrack& t, int end) {
  const SymTrack::Link& l = t.LinkByCode(end);
  auto it = ids.find(l.track);
  const uint32_t id = it == ids.end() ? 0 : it->second;
  return id ? id + uint32_t(l.code & 3) : 0;
}

// Needs a track that has a record. Both paths of a switch leave from the same end, so the second
// slot copies end1Link; its end2Link is set by the caller.
VsfRecord* LinkTrackEnds(store::BinManager& bin, const IdsByItem& ids, const SymTrack& t, uint32_t id) {
  VsfRecord* r = bin.RecordAt(id);
  r->end1Link = EndLink(ids, t, 0);
  r->end2Link = EndLink(ids, t, 1);
  if (r->count >= 2)
    if (VsfRecord* second = store::SecondSlot(r)) second->end1Link = r->end1Link.Get();
  return r;
}

// The key may carry more than the text, such as the kind in front, so one map can serve several
// kinds without mixing them. The text is written only when the record is first made.
uint32_t NamedRecord(store::BinManager& bin, IdsByText& known, const std::string& key, uint16_t kind,
                     const std::string& text) {
  if (auto it = known.find(key); it != known.end()) return it->second;
  VsfRecord* r = bin.Allocate(kind, 1, false);
  store::SetRecordText(r, text);
  const uint32_t id = r ? store::IdOfRecord(r) : 0;
  known.emplace(key, id);
  return id;
}

// Gives the same layout Include builds for objects: three points at the position and End1 4 m
// ahead and 4 m up. The height is added unsigned so that an overflow wraps.
void PlaceObject(VsfRecord* r, const StorePoint& pos, double angle) {
  r->Control1() = pos;
  r->Control2() = pos;
  r->End2() = pos;
  r->End1() = StorePoint{Trunc(pos.x + 32768 * std::cos(angle)), Trunc(pos.y + 32768 * std::sin(angle)),
                         int32_t(uint32_t(pos.z.Get()) + 32768u)};
}

// A texture of "none" in any letter case means no record, returned as 0. The key has the kind in
// front, like the variant keys built in Include.
uint32_t ModelTexture(store::BinManager& bin, IdsByText& variants, const std::string& texture) {
  if (plat::LowerCase1250(texture) == "none") return 0;
  return NamedRecord(bin, variants, "21A0" + texture, 0x21A0, texture);
}

void WriteTitle(store::BinManager& bin, const std::string& description) {
  VsfRecord* r = bin.Allocate(store::kKindSceneryName, 1, false);
  const uint32_t id = r ? store::IdOfRecord(r) : 0;
  store::SetObjectText(r, description);
  // The text may have moved the record.
  VsfRecord* title = id ? bin.RecordAt(id) : nullptr;
  // Fields 22 to 50 are filled with 0xFFFF, fifteen in all; only field 20 holds a number.
  title->SetU16At(20, 352);
  for (int o = 22; o <= 50; o += 2) title->SetU16At(o, 0xFFFF);
}

// fileName is set even when saving fails. An error in making the folder is not reported on its
// own, as the save that follows then fails and gives the message.
bool SaveStore(store::BinManager& bin, const SymScenery& scenery, std::string& fileName, std::string& error) {
  std::error_code ec;
  plat::MakeFolders(plat::Root().ResolveUser("vsfdata"), ec);
  fileName = ImportFileName(scenery.ShortName());
  if (bin.SaveToFile(plat::Root().ResolveUser(fileName), &error)) return true;
  // The caller relies on a text after a failure, so a general one is supplied when the store gave
  // none.
  if (error.empty()) error = std::string(kSaveFailed);
  return false;
}

}  // namespace importshared

}  // namespace convert
