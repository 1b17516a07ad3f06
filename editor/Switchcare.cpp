/*
 * Store-wide maintenance of turnouts and track ends: clearance markers, ballast models, buffer
 * stops, drives and tiny cant values. Each operation checks its pattern or selection first, if it
 * has one, and then runs its work through Guarded, which makes the store current and opens an undo
 * point. The work reports existing records to the undo with Touch before it edits their data, and
 * creates new ones through Make. An exception on the way clears the new records, puts the old ones
 * back and returns a refusal. NearIndex answers whether an object already stands near a point.
 */
#include "editor/Switchcare.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorState.h"
#include "store/Links.h"
#include "store/Linkcopy.h"
#include "store/Objects.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

// Make calls through this pointer, so another maker can be put in its place; a null result is
// treated as lack of memory.
RecordMaker MakeMaintenanceRecord = &store::CreateRecord;

// The slot count is noted here and Restore goes back to it, so the undo point must exist before
// the first record is made.
StoreUndo::StoreUndo() : store_(store::CurrentStore), slotCount_(store_ ? store_->SlotCount() : 0) {}

StoreUndo::StoreUndo(store::BinManager& store) : store_(&store), slotCount_(store.SlotCount()) {}

bool StoreUndo::IsMade(const VsfRecord* r) {
  // The set is filled only when asked for: `indexed_` counts the entries of `made_` already in it,
  // so each call adds just those made since the last one.
  for (; indexed_ < made_.size(); ++indexed_) madeSet_.insert(made_[indexed_]);
  return madeSet_.count(r) != 0;
}

// New records go first, newest to oldest, and the second slot before the first, because the first
// holds the count that tells there is a second. Then the journal puts old contents back, and the
// slot count is taken back last, once the appended slots are free.
void StoreUndo::Restore() {
  // A record made and deleted again on the way is free already; clearing it again is harmless.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    if (VsfRecord* second = (*it)->count > 1 ? store::SecondSlot(*it) : nullptr) store::ClearSlot(second);
    store::ClearSlot(*it);
  }
  made_.clear();
  madeSet_.clear();
  indexed_ = 0;
  journal_.Restore();
  // Only when everything above the old count is free again: a record appended by other means
  // stays counted.
  if (store_) store_->TakeBackSlots(slotCount_);
}

namespace {

VsfRecord* Live(VsfRecord* r) { return r && r->count >= 1 ? r : nullptr; }
// Values below 128, the size of a slot, name no record and give null, as does a link to a record
// with no count.
VsfRecord* Linked(uint32_t link) { return link >= 128 ? Live(store::RecordById(link)) : nullptr; }
// Asking for the branch slot here as well lets callers use BranchSlot without a null test once
// this holds.
bool IsTurnout(const VsfRecord* r) { return store::IsTrackSwitch(r) && store::BranchSlot(r); }

// Records of one layer by the position of their P1 in squares of `reach` units, so that "the
// first object within reach of a point" is found among a few squares, not the whole store. The
// first is the one of the lowest slot, as a scan in slot order would find it.
class NearIndex {
 public:
  // The reach is both the search limit and the square's size. Two points closer than that along an
  // axis lie in the same or neighbouring squares, which is why First looks at nine squares only.
  explicit NearIndex(int32_t reach) : reach_(reach) {}

  void Add(VsfRecord* r) { cells_[Key(r->points[1].x, r->points[1].y)].push_back({store::SlotOf(r), r}); }
  // (x, y) must be the P1 the record had when it was added; after a move its new position would
  // lead to the wrong square and leave a stale entry behind.
  void Remove(VsfRecord* r, int32_t x, int32_t y) {
    auto it = cells_.find(Key(x, y));
    if (it == cells_.end()) return;
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(), [r](const Entry& e) { return e.record == r; }), v.end());
  }
  // The lowest-slot record other than `except` whose P1 lies closer than reach to (x, y) along
  // both axes.
  VsfRecord* First(int32_t x, int32_t y, const VsfRecord* except = nullptr) const {
    const int64_t cx = Cell(x), cy = Cell(y);
    const Entry* best = nullptr;
    for (int64_t i = cx - 1; i <= cx + 1; ++i)
      for (int64_t j = cy - 1; j <= cy + 1; ++j) {
        auto it = cells_.find(Pack(i, j));
        if (it == cells_.end()) continue;
        for (const Entry& e : it->second) {
          if (e.record == except) continue;
          const StorePointView p{e.record->points[1].x, e.record->points[1].y};
          // The differences are taken in 64 bits because two far coordinates can overflow 32. The
          // limit is exclusive and forms a box: with a reach of 32000, 31999 along both axes is
          // near and 32000 is not.
          if (std::llabs(int64_t(p.x) - x) < reach_ && std::llabs(int64_t(p.y) - y) < reach_ &&
              (!best || e.slot < best->slot))
            best = &e;
        }
      }
    return best ? best->record : nullptr;
  }

 private:
  struct Entry {
    int slot;
    VsfRecord* record;
  };
  struct StorePointView {
    int32_t x, y;
  };
  int64_t Cell(int32_t v) const {
    // Rounds down for negative values: with a reach of 32000, -1 and -32000 fall in square -1 and
    // -32001 in -2.
    const int64_t q = int64_t(v) / reach_;
    return int64_t(v) % reach_ < 0 ? q - 1 : q;
  }
  // The mask keeps the sign bits of a negative j out of the upper half, where i is held.
  static uint64_t Pack(int64_t i, int64_t j) { return (uint64_t(i) << 32) ^ (uint64_t(j) & 0xFFFFFFFFu); }
  uint64_t Key(int32_t x, int32_t y) const { return Pack(Cell(x), Cell(y)); }

  int32_t reach_;
  std::unordered_map<uint64_t, std::vector<Entry>> cells_;
};

ToolOutcome Refuse(std::string_view text) {
  ToolOutcome o;
  o.refusal = std::string(text);
  return o;
}

// What the window says when an operation could not finish and the store was put back.
ToolOutcome Failed() { return Refuse("Operacja nie powiodła się (brak pamięci); plik pozostał bez zmian."_cp); }

// "o" and the slot number: the text a new object gets.
void NameNew(VsfRecord* r) {
  std::string name(1, 'o');
  name += std::to_string(store::SlotOf(r));
  store::SetObjectText(r, name);
}

VsfRecord* Make(StoreUndo& undo, uint16_t kind) {
  // A failed allocation becomes an exception so that Guarded can undo the whole operation. The
  // record is registered before anything is filled in, so a later failure clears it too.
  VsfRecord* r = MakeMaintenanceRecord(kind, 1, false);
  if (!r) throw std::bad_alloc();
  undo.Made(r);
  return r;
}

// Runs `work` under an undo point: any failure puts the store back and is reported.
template <typename Work>
ToolOutcome Guarded(store::BinManager& s, Work work) {
  store::CurrentStoreScope scope;
  // The store has to be current before the undo point is built, since its default constructor
  // reads CurrentStore. On success the undo point is simply dropped and the changes stay.
  store::CurrentStore = &s;
  StoreUndo undo;
  try {
    return work(undo);
  } catch (const std::exception&) {
    undo.Restore();
    return Failed();
  }
}

constexpr double kDegree = std::numbers::pi / 180.0;

}  // namespace

ToolOutcome AddFoulingMarkers(store::BinManager& s, VsfRecord* pattern, bool add) {
  if (!pattern || pattern->Layer() != 0xA5) return Refuse("Zaznacz wzorcowy ukres!");
  {
    store::CurrentStoreScope scope;
    store::CurrentStore = &s;
    VsfRecord* model = Linked(pattern->word84);
    if (!model || model->kind != 0x20A5) return Refuse("Wzorcowy ukres nie posiada przypisanego pliku!");
  }
  const double w = pattern->F32At(104);
  // A spacing that is no number would put every marker at the origin.
  if (!std::isfinite(w)) return Refuse("Wzorcowy ukres ma nieprawidłowy rozstaw torów!"_cp);
  return Guarded(s, [&](StoreUndo& undo) {
    // One walk finds the markers, the switches of the group and the records whose group mark
    // is cleared at the end.
    NearIndex markers(32000);
    std::vector<VsfRecord*> switches, marked;
    s.EachCountedSlot([&](VsfRecord* r) {
      const int g = r->Group();
      // `marked` gathers every line record with a mark, to be cleared at the end. Only turnouts
      // with mark 2 and a linked second end are worked on.
      if (g >= 4 && g <= 7 && store::RecordMark(r) != 0) {
        marked.push_back(r);
        if (store::RecordMark(r) == 2 && IsTurnout(r) && r->end2Link >= 128) switches.push_back(r);
      }
      if (r->Layer() != 0xA5) return;
      // Markers without a model get the pattern's during the walk, whether or not new ones may be
      // added.
      if (r->word84 < 128) {
        undo.Touch(r);
        r->word84 = store::CopiedWord(pattern, 84);
      }
      markers.Add(r);
    });
    // `b` is half the track spacing, the marker's offset from the main track. `a` serves only the
    // fallback without a crossing. A spacing of 3.5 gives a = 0.79 and b = 1.75.
    const double a = 0.175 * w + 0.1775, b = 0.5 * w;
    int added = 0, corrected = 0, found = 0;
    store::StorePoint* points = store::CurrentEditorState ? store::CurrentEditorState->markerPoints : nullptr;
    // P1 is read before the reshaping, because the index still files the marker under that
    // position.
    auto reshape = [&](VsfRecord* m) {
      const int32_t x = m->points[1].x, y = m->points[1].y;
      store::ReshapeObject(m, 0);
      m->kind |= 0xC0;
      store::ReshapeObject(m, 0);
      markers.Remove(m, x, y);
      markers.Add(m);
    };
    for (VsfRecord* t : switches) {
      VsfRecord* br = store::BranchSlot(t);
      if (br->end2Link < 128) continue;
      // Direction of the main track at its far end. Sine and cosine are scaled by 8192, so
      // distances in metres can be multiplied straight into store units.
      const double alpha = std::atan2(store::Dy(t->End2(), t->Control2()), store::Dx(t->End2(), t->Control2()));
      const double sn = std::sin(alpha) * 8192.0, cs = std::cos(alpha) * 8192.0;
      store::StorePoint x{};
      double fx, fy;
      if (store::IntersectLines(x, t->Control2(), t->End2(), br->Control2(), br->End2())) {
        if (points) points[0].x = x.x.Get(), points[0].y = x.y.Get();
        double theta = br->angle;
        // A stored angle from 0.5 to 15 degrees is kept. Otherwise the sine between the two end
        // directions is used as radians, which is close at such small angles, and failing that
        // 6.34 degrees with the sign taken from the lowest kind bit.
        if (!(std::fabs(theta) / kDegree >= 0.5 && std::fabs(theta) / kDegree <= 15)) {
          const double sa = store::SinAngleBetween(t->Control2(), t->End2(), br->Control2(), br->End2());
          if (std::fabs(sa) / kDegree >= 0.5 && std::fabs(sa) / kDegree <= 15)
            theta = sa;
          else
            theta = (br->kind & 1) ? -6.34 * kDegree : 6.34 * kDegree;
          undo.Touch(t);
          br->angle = float(theta);
        }
        double tn = std::tan(theta);
        if (br->I32At(108) == -8800) tn *= 2;
        // At this distance past the crossing the tracks are `w` apart: 3.5 m at 6.34 degrees gives
        // about 31.5 m, and half of that where the tangent was doubled.
        const double d = w / tn;
        // A negative angle makes `d` negative, so the second form turns both signs round: the
        // marker still lies forward of the crossing, but on the right of the main track, not the
        // left.
        if (d > 0)
          fx = x.x + d * cs - b * sn, fy = x.y + d * sn + b * cs;
        else
          fx = x.x - d * cs + b * sn, fy = x.y - d * sn - b * cs;
      } else {
        // Without a crossing, the marker goes along the sum of the vectors from the turnout's
        // start to its two far ends, scaled by `a`.
        const store::StorePoint& p0 = t->End1();
        fx = p0.x + a * (store::Dx(t->End2(), p0) + store::Dx(br->End2(), p0));
        fy = p0.y + a * (store::Dy(t->End2(), p0) + store::Dy(br->End2(), p0));
      }
      const int32_t px = store::ToInt32(fx), py = store::ToInt32(fy);
      if (points) points[1].x = px, points[1].y = py;
      if (VsfRecord* m = markers.First(px, py)) {
        // A marker near the place with both track links is left alone. One lacking a link gets the
        // spacing and only the missing link: the main track's word for the name, the same word of
        // the branch slot for the base.
        if (m->nameLink >= 128 && m->baseLink >= 128) {
          ++found;
          continue;
        }
        undo.Touch(m);
        m->SetF32At(104, float(w));
        if (m->nameLink < 128) m->nameLink = store::CopiedWord(t, 16);
        if (m->baseLink < 128) m->baseLink = store::CopiedWord(t, store::kSlotBytes + 16);
        reshape(m);
        ++corrected;
        continue;
      }
      ++added;
      // Without `add` the missing markers are only counted, and the caption names them as not
      // found.
      if (!add) continue;
      VsfRecord* m = Make(undo, 0xA500);
      m->points[1].x = px, m->points[1].y = py;
      m->points[0].z = 1;
      m->word84 = store::CopiedWord(pattern, 84);
      m->word88 = store::CopiedWord(pattern, 88);
      m->SetU32At(104, store::CopiedWord(pattern, 104));
      m->nameLink = store::CopiedWord(t, 16);
      m->baseLink = store::CopiedWord(t, store::kSlotBytes + 16);
      NameNew(m);
      store::ReshapeObject(m, 0);
      m->kind |= 0xC0;
      store::ReshapeObject(m, 0);
      // Shaping can shift P1 away from the computed point, so the neighbourhood is searched again;
      // a new marker that ends up beside an old one is dropped and counted as found.
      if (markers.First(m->points[1].x, m->points[1].y, m)) {
        store::DeleteRecord(m);
        --added;
        ++found;
      } else {
        markers.Add(m);
      }
    }
    // Marks are cleared only after the loops that can fail, so a failure there leaves the group
    // marked for another try.
    for (VsfRecord* r : marked) store::SetRecordMark(r, 0);
    ToolOutcome o;
    o.caption = std::string(add ? "Dodano ukresów: "_cp : "Nie znaleziono ukresów: "_cp) + std::to_string(added) +
                ", poprawiono: " + std::to_string(corrected) + ", znaleziono: " + std::to_string(found);
    o.repaint = true;
    return o;
  });
}

ToolOutcome AssignSwitchBallast(store::BinManager& s) {
  return Guarded(s, [&](StoreUndo& undo) {
    std::vector<std::pair<std::string, uint32_t>> models;
    s.EachCountedSlot([&](VsfRecord* r) {
      if (r->kind == 0x2340) models.emplace_back(store::TextAfterEquals(r), store::IdOfRecord(r));
    });
    s.EachCountedSlot([&](VsfRecord* t) {
      VsfRecord* br = IsTurnout(t) ? store::BranchSlot(t) : nullptr;
      // A turnout that already has a ballast model keeps both its model and its code.
      if (!br || br->word96 >= 128) return;
      const int32_t code = br->I32At(108);
      // The top byte 0xFF lets through small negative codes only. For example -33228 gives c =
      // 33228, the new code -33230 and the key "l33230" or "r33230" by the lowest kind bit.
      if ((uint32_t(code) >> 24) != 0xFF) return;
      const int32_t c = -code;
      const std::string side = (br->kind & 1) ? "r" : "l";
      int32_t newCode = code;
      std::string key;
      // The cases test the code as it was read, so 8027 ends as -9275 and is not carried on to
      // -8800 in the same pass. Codes 31746 and 25890 keep their value and only borrow a
      // neighbour's model.
      switch (c) {
        case 35200:
        case 33228: newCode = -33230; [[fallthrough]];
        case 33230:
        case 31746: key = side + "33230"; break;
        case 27137: newCode = -27138; [[fallthrough]];
        case 27138:
        case 25890: key = side + "27138"; break;
        case 25222: key = side + "25222"; break;
        case 22041: newCode = -22042; [[fallthrough]];
        case 22042: key = side + "22042"; break;
        case 11000: key = side + "11000"; break;
        case 9275: newCode = -8800; [[fallthrough]];
        case 8800: {
          const std::string text = store::GetObjectText(t);
          if (!text.empty() && text.back() == 'a') key = "x32230";
          break;
        }
        case 8027: newCode = -9275; break;
        case 5000: key = side + "5000"; break;
        default: break;
      }
      uint32_t model = 0;
      if (!key.empty())
        for (const auto& [text, id] : models)
          if (text.find(key) != std::string::npos) {
            model = id;
            break;
          }
      // Turnouts with nothing to change are not entered in the undo journal.
      if (newCode == code && !model) return;
      undo.Touch(t);
      br->SetU32At(108, uint32_t(newCode));
      if (model) br->word96 = model;
    });
    return ToolOutcome{};
  });
}

ToolOutcome AddBufferStops(store::BinManager& s, VsfRecord* pattern, int* added) {
  if (added) *added = 0;
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  // An unsuitable pattern returns an empty outcome without a refusal text, and `added` stays 0.
  // The track the pattern stands on sets the layer whose ends get stops.
  if (!pattern || pattern->Layer() != 0xA0 || pattern->word84 < 127) return {};
  VsfRecord* parent = Live(store::NameRecordOf(pattern));
  if (!store::IsTrack(parent)) return {};
  const uint8_t layer = parent->Layer();
  return Guarded(s, [&](StoreUndo& undo) {
    NearIndex stops(24000);
    const int64_t end = s.SlotCount();
    std::vector<VsfRecord*> ends;
    // The track ends are collected before any stop is made, so the walk does not meet its own new
    // records.
    for (int64_t n = 1; n < end; ++n) {
      VsfRecord* r = s.SlotAt(n);
      if (!r) break;
      if (r->count < 1) continue;
      if (r->Layer() == 0xA0) stops.Add(r);
      if (r->Layer() != layer || store::IsTrackSwitch(r) || r->end2Link != 0) continue;
      // A piece whose first end hangs on a turnout gets no stop.
      VsfRecord* q = Linked(r->end1Link);
      if (!q || !store::IsTrackSwitch(q)) ends.push_back(r);
    }
    int count = 0;
    std::vector<store::LinkLeft> left;
    for (VsfRecord* r : ends) {
      // Stops made in this run are in the index too, so two free ends closer than 24000 units
      // share one.
      if (stops.First(r->End2().x, r->End2().y)) continue;
      VsfRecord* b = Make(undo, 0xA0C0);
      b->points[1] = r->End2();
      // Negated as unsigned, because the lowest int32 has no positive counterpart and signed
      // negation would overflow.
      b->value = int32_t(0u - uint32_t(r->value.Get()));
      b->nameLink = store::IdOfRecord(r);
      // Record ids are multiples of the slot size, which leaves the low bits of a link free for a
      // flag such as this 1.
      b->end1Link = store::IdOfRecord(r) | 1u;
      b->SetU16At(80, pattern->U16At(80));
      b->SetU16At(82, pattern->U16At(82));
      // The pattern's words; a damaged link of it is not copied, and is named.
      for (int off : {84, 88, 100, 104}) b->SetU32At(off, store::CopiedWord(s, pattern, off, &left));
      NameNew(b);
      store::ReshapeObject(b, 0);
      stops.Add(b);
      ++count;
    }
    if (added) *added = count;
    ToolOutcome o;
    o.repaint = true;
    o.caption = std::string("Dodano kozłów oporowych: "_cp) + std::to_string(count) + store::LinksLeftText(left);
    return o;
  });
}

namespace {

// The side and type words of the classified drive records from their names.
void NameDrives(store::BinManager& s, StoreUndo& undo) {
  static const std::pair<const char*, int16_t> kSides[] = {{"-l", 1}, {"-p", 2}, {"_l", 1}, {"_p", 2}, {"_r", 2}};
  static const std::pair<const char*, int16_t> kTypes[] = {{"aut", 7}, {"jea29", 7}, {"eea5", 11}, {"wzm", 15}};
  s.EachCountedSlot([&](VsfRecord* r) {
    if ((r->kind & 0xFFF0) != 0x2440) return;
    const std::string name = plat::LowerCase1250(store::GetObjectName(r));
    undo.Touch(r);
    // The first text found wins, so a name with both "-l" and "-p" gets 1. Without a match the
    // word keeps its value; the type table below works the same way.
    for (const auto& [text, v] : kSides)
      if (name.find(text) != std::string::npos) {
        r->SetU16At(44, uint16_t(v));
        break;
      }
    for (const auto& [text, v] : kTypes)
      if (name.find(text) != std::string::npos) {
        r->SetU16At(46, uint16_t(v));
        break;
      }
    // Values from 1500 to 3000 stay, both limits included; anything else becomes 2500.
    const int16_t offset = r->I16At(48);
    if (offset < 1500 || offset > 3000) r->SetU16At(48, 2500);
  });
}

// The class bits of every turnout's drive link from the record it names.
void ClassBits(store::BinManager& s, StoreUndo& undo) {
  s.EachCountedSlot([&](VsfRecord* t) {
    VsfRecord* br = IsTurnout(t) ? store::BranchSlot(t) : nullptr;
    VsfRecord* drive = br ? Linked(br->word100) : nullptr;
    if (!drive) return;
    // The side takes bits 0 and 1, the type bits 2 to 5: side 2 with type 7 gives 2 + 28 = 30.
    // Only the low seven bits of the link are replaced, so it goes on naming the same record.
    const uint32_t cls = uint32_t(drive->I16At(44) & 3) | uint32_t(drive->I16At(46) & 15) << 2;
    undo.Touch(t);
    br->word100 = (br->word100 & ~0x7Fu) | cls;
  });
}

bool IsDriveRecord(const VsfRecord* r) { return r && (r->kind == 0x2404 || (r->kind & 0xFFF0) == 0x2440); }

}  // namespace

ToolOutcome ClassifyDrives(store::BinManager& s) {
  return Guarded(s, [&](StoreUndo& undo) {
    // The names must be read first, because ClassBits copies the side and type words that this
    // call writes.
    NameDrives(s, undo);
    ClassBits(s, undo);
    ToolOutcome o;
    o.repaint = true;
    return o;
  });
}

ToolOutcome CopyDrive(store::BinManager& s, VsfRecord* selected) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  if (!Live(selected) || !IsTurnout(selected)) return Refuse("Zaznacz rozjazd z ustawionym napędem."_cp);
  VsfRecord* drive = Linked(store::BranchSlot(selected)->word100);
  if (!drive) return Refuse("Ten rozjazd nie ma ustawionego napędu!"_cp);
  if (!IsDriveRecord(drive)) return Refuse("Ten rozjazd ma zły typ obiektu jako napęd!"_cp);
  const uint32_t driveId = store::IdOfRecord(drive);
  const uint8_t layer = selected->Layer();
  return Guarded(s, [&](StoreUndo& undo) {
    int copied = 0, corrected = 0;
    s.EachCountedSlot([&](VsfRecord* t) {
      VsfRecord* br = IsTurnout(t) && t->Layer() == layer ? store::BranchSlot(t) : nullptr;
      if (!br || br->I32At(108) == -8800) return;
      VsfRecord* own = Linked(br->word100);
      // A proper drive of its own is kept. A live link to some other record is replaced and
      // counted as corrected, a missing one as copied.
      if (own && IsDriveRecord(own)) return;
      undo.Touch(t);
      // This is the bare id; the class bits follow in ClassBits below, after NameDrives has
      // brought the drive's words up to date.
      br->word100 = driveId;
      ++(own ? corrected : copied);
    });
    NameDrives(s, undo);
    ClassBits(s, undo);
    ToolOutcome o;
    o.repaint = true;
    o.caption = std::string("Skopiowanych definicji napędów: "_cp) + std::to_string(copied) +
                ", poprawionych: " + std::to_string(corrected);
    return o;
  });
}

ToolOutcome RemoveMicroCant(store::BinManager& s) {
  return Guarded(s, [&](StoreUndo& undo) {
    s.EachCountedSlot([&](VsfRecord* t) {
      if (!store::IsTrackSwitch(t)) return;
      VsfRecord* br = store::BranchSlot(t);
      // Takes -2, -1, 1 and 2; a cant of 3 stays. Zero is left out so that turnouts with nothing
      // to clear are not touched.
      auto small = [](int8_t v) { return v >= -2 && v <= 2 && v != 0; };
      if (!small(t->end1Byte) && !small(t->end2Byte) && !(br && (small(br->end1Byte) || small(br->end2Byte))))
        return;
      undo.Touch(t);
      for (VsfRecord* r : {t, br})
        if (r) {
          if (small(r->end1Byte)) r->end1Byte = 0;
          if (small(r->end2Byte)) r->end2Byte = 0;
        }
    });
    return ToolOutcome{};
  });
}

}  // namespace editor
