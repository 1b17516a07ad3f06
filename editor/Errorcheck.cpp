/*
 * Runs the scenery error checks and keeps their findings as text lines that can be traced back to
 * store records. ErrorCategories ties each list item to a check routine and its layer filter, and
 * Run calls the routines of the ticked items in table order. A routine passes its findings to Add
 * and closes with Finish, which writes the summary line and hands back the count. RecordOfLine
 * turns a line back into a record only while the searched store is still the current one and its
 * change bit has stayed clear. Some checks also repair links silently as they go, so a search can
 * alter the store.
 */
#include "editor/Errorcheck.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/EditorState.h"
#include "store/Links.h"
#include "store/Segments.h"
#include "store/Texts.h"

namespace editor {

using store::VsfRecord;
using namespace plat::literals;

namespace {

using C = ErrorChecker;

// Filter triples of the kind-filtered checks.
constexpr uint16_t kAll = 255, kGroup = 240;

}  // namespace

// A row's position is its index in the tick list and in firstLine, so all three must keep the same
// order. The number before "=" in the text must equal the code in the first field, because Run
// parses the text and then looks the routine up by that code. A null routine marks an item that is
// listed but has no check. The last field holds the layer mask, the layer value and the word used
// in the summary.
const std::vector<ErrorCategory>& ErrorCategories() {
  static const std::vector<ErrorCategory> table = {
      {1000, "1000=Tory: zerowe odcinki"_cp, &C::CheckZeroSegments, {}},
      {1001, "1001=Tory: brak styku"_cp, &C::CheckTrackJoints, {}},
      {1002, "1002=Tory: niezgodność warstw"_cp, &C::CheckTrackLinks, {kGroup, 64, "tory"}},
      {1003, "1003=Tory: brak styczności"_cp, &C::CheckTangency, {}},
      {1004, "1004=Tory: błędna geometria"_cp, &C::CheckGeometry, {kGroup, 64, "tory"}},
      {1005, "1005=Tory: duże pochylenie"_cp, &C::CheckGradient, {}},
      {1006, "1006=Tory: niezgodna przechyłka"_cp, &C::CheckCantJoints, {}},
      {1007, "1007=Tory: przechyłka na prostym"_cp, nullptr, {}},
      {1008, "1008=Tory: zmiana przechyłki na łuku"_cp, nullptr, {}},
      {1009, "1009=Tory: niska prędkość"_cp, nullptr, {}},
      {1010, "1010=Tory: powinien być łuk pionowy "_cp, &C::CheckVerticalCurves, {}},
      {1110, "1110=Rozjazdy: błędny szablon"_cp, &C::CheckTurnoutTemplates, {}},
      {1111, "1111=Rozjazdy: brak przediglicowego"_cp, nullptr, {}},
      {1112, "1112=Rozjazdy: nieokrślony napęd"_cp, &C::CheckTurnoutDrives, {}},
      {1113, "1113=Rozjazdy: napęd koliduje z torem"_cp, &C::CheckDriveClearance, {}},
      {1120, "1120=Rozjazdy: zg. nazw w krzyżowych"_cp, &C::CheckCrossingNames, {}},
      {1121, "1121=Rozjazdy: prędkość w komentarzu"_cp, &C::CheckSpeedInComment, {}},
      {2000, "2000=Niwelety: błąd topologii"_cp, &C::CheckGradelineTopology, {}},
      {2002, "2002=Niwelety: błędne połączenie"_cp, &C::CheckChainLinks, {kAll, 113, "niwelety"}},
      {2004, "2004=Niwelety: błędna geometria"_cp, &C::CheckGeometry, {kAll, 113, "niwelety"}},
      {2005, "2005=Niwelety: wymieszane poprzeczki"_cp, &C::CheckGradelineSections, {}},
      {2006, "2006=Niwelety: obca poprzeczka"_cp, &C::CheckMasterSections, {}},
      {2009, "2009=Niwelety: skrajnia"_cp, &C::CheckClearance, {}},
      {2010, "2010=Niwelety: błąd długości"_cp, nullptr, {}},
      {2100, "2100=Poprzeczki: zerowa wysokość"_cp, &C::CheckSectionHeights, {}},
      {2101, "2101=Poprzeczki: synchronizacja wys."_cp, &C::CheckHeightSync, {}},
      {2102, "2102=Poprzeczki: definicja słupka"_cp, &C::CheckPostDefinitions, {}},
      {2105, "2105=Poprzeczki: wymieszane niwelety"_cp, &C::CheckSectionGradelines, {}},
      {2901, "2901=Słupki: kolizja z odcinkiem"_cp, &C::CheckPostCollisions, {kAll, 114, "słupki"_cp}},
      {3000, "3000=Sygnały: nieprzypisane"_cp, &C::CheckParent, {kGroup, 144, "sygnały"_cp}},
      {3001, "3001=Sygnały: niezgodny typ pliku"_cp, &C::CheckFileKind, {kGroup, 144, "sygnałów"_cp}},
      {3002, "3002=Sygnały: nieokreślony obiekt"_cp, &C::CheckFileSet, {kGroup, 144, "sygnały"_cp}},
      {3003, "3003=Sygnały: powiązania To, Sp i SBL"_cp, &C::CheckSignalControl, {}},
      {3005, "3005=Sygnały: przy najbliższym torze"_cp, &C::CheckNearestTrack, {kGroup, 144, "sygnały"_cp}},
      {3006, "3006=Sygnały: zwrot i odl. zależnych"_cp, &C::CheckDependentSignals, {}},
      {3009, "3009=Sygnały: zawieszenie bramkowych"_cp, &C::CheckGantrySignals, {}},
      {3010, "3010=Sygnały: nieprzypisane"_cp, nullptr, {}},
      {3101, "3101=Semafory: \"-m\" na izolacji szlaku"_cp, &C::CheckShuntingPlates, {}},
      {3102, "3102=Semafory: indeksy a komory"_cp, &C::CheckSignalIndices, {}},
      {3200, "3200=SBL: zgodność nazw z niweletą"_cp, &C::CheckBlockSignalNames, {}},
      {3801, "3801=Rezonatory: w osi toru"_cp, &C::CheckAxisOffset, {0xF007, 0x9002, "rezonator"}},
      {3900, "3900=Ukresy: nadrzędny i bazowy"_cp, &C::CheckParentAndBase, {kAll, 165, "ukresy"}},
      {3901, "3901=Ukresy: niezgodny typ pliku"_cp, &C::CheckFileKind, {kAll, 165, "ukresów"_cp}},
      {3902, "3902=Ukresy: nieokreślony obiekt"_cp, &C::CheckFileSet, {kAll, 165, "ukresy"}},
      {3905, "3905=Ukresy: przy najbliższym torze"_cp, &C::CheckNearestTrack, {kAll, 165, "ukresy"}},
      {3906, "3906=Ukresy: odległość od toru"_cp, &C::CheckDistanceFromParent, {kAll, 165, "ukresy"}},
      {4000, "4000=Słupy: nieprzypisane"_cp, &C::CheckParent, {kGroup, 128, "słupy"_cp}},
      {4001, "4001=Słupy: brak drutu"_cp, nullptr, {}},
      {4002, "4002=Słupy: błędne połączenie"_cp, &C::CheckChainLinks, {kGroup, 128, "słupy"_cp}},
      {4003, "4003=Słupy: błędny kierunek drutu"_cp, &C::CheckWireDirection, {}},
      {4004, "4004=Słupy: przyklejenie do bramek"_cp, &C::CheckGantryPoles, {kGroup, 128, "słupy"_cp}},
      {4005, "4005=Słupy: przy najbliższym torze"_cp, &C::CheckNearestTrack, {kGroup, 128, "słupy"_cp}},
      {4006, "4006=Słupy: wysokość drutu"_cp, &C::CheckWireHeight, {kGroup, 128, "słupy"_cp}},
      {4007, "4007=Słupy: podwójny bez kotwy"_cp, &C::CheckDoublePoles, {}},
      {4009, "4009=Słupy: \"void\" na końcu listy"_cp, &C::CheckVoidPoles, {}},
  };
  return table;
}

// Reads the number in front of the first "=": "1000=Tory" gives 1000. Text without "=" gives -2,
// and an empty, non-numeric or longer than nine-digit prefix gives -1. Nine digits at most keep
// the sum within an int.
int CategoryCode(std::string_view item) {
  const size_t eq = item.find('=');
  if (eq == std::string_view::npos) return -2;
  const std::string_view digits = item.substr(0, eq);
  if (digits.empty() || digits.size() > 9) return -1;
  int code = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    code = code * 10 + (c - '0');
  }
  return code;
}

// The word "none" for a null record is also what CheckFileSet compares against, so the two must
// change together.
std::string NameOf(const VsfRecord* r) {
  return r ? store::GetObjectName(const_cast<VsfRecord*>(r)) : "none";
}

std::string TextOf(const VsfRecord* r) { return r ? store::GetObjectText(const_cast<VsfRecord*>(r)) : ""; }

// Moves p to its projection on the track and tells whether that worked. The editor's marker points
// are saved before the projection and put back after it, so a check leaves no trace in the
// editor's state. On failure p is unchanged, and on success only x and y are taken over.
bool DropOntoTrack(VsfRecord* track, store::StorePoint& p) {
  store::EditorState* editor = store::CurrentEditorState;
  store::StorePoint markers[3];
  if (editor) std::copy(std::begin(editor->markerPoints), std::end(editor->markerPoints), markers);
  store::StorePoint q = p;
  const bool done = store::ProjectOntoSegment(track, q, nullptr, true, nullptr) == 0;
  if (editor) std::copy(std::begin(markers), std::end(markers), editor->markerPoints);
  if (done) p.x = q.x, p.y = q.y;
  return done;
}

// A cheap test to rule a track out before exact work: false means the span cannot come within
// `reach` of p, true only that it may. With ends (0,0) and (100,0) and a reach of 10, the radius
// is 50 + 10 + 2 = 62 around (50,0), so (50,60) passes and (50,63) does not. It relies on a span
// bulging no more than a half circle over its chord.
bool MayPassWithin(const VsfRecord* track, const store::StorePoint& p, double reach) {
  const store::StorePoint& a = track->points[store::kEnd1];
  const store::StorePoint& b = track->points[store::kEnd2];
  // A point of the span lies in the circle over the chord; two units cover the rounding.
  const double mx = (double(a.x) + double(b.x)) / 2, my = (double(a.y) + double(b.y)) / 2;
  const double r = std::sqrt(store::PointDistanceSq2D(a, b)) / 2 + reach + 2;
  const double dx = double(p.x) - mx, dy = double(p.y) - my;
  return dx * dx + dy * dy <= r * r;
}

// Collects pointers to the store's own records, not copies, so the list is good only while the
// store's slots stay put. Slot 0 is skipped, as are empty slots and records whose count is below
// 1. Without an open store the list is empty.
std::vector<VsfRecord*> ErrorChecker::Tracks() const {
  std::vector<VsfRecord*> tracks;
  store::BinManager* s = store::CurrentStore;
  if (!s) return tracks;
  for (int j = 1; j < s->SlotCount(); ++j) {
    VsfRecord* r = s->SlotAt(j);
    if (r && r->count >= 1 && store::IsTrack(r)) tracks.push_back(r);
  }
  return tracks;
}

// One entry per table row; -1 means that the category has no line to jump to.
ErrorChecker::ErrorChecker() : firstLine(ErrorCategories().size(), -1) {}

// Looks the routine up by the code parsed from the text, the same way Run does, so both agree on
// which items can run. An index past the table gives false.
bool ErrorChecker::CategoryHasCheck(size_t index) {
  const auto& table = ErrorCategories();
  if (index >= table.size()) return false;
  const int code = CategoryCode(table[index].item);
  if (code == -2) return true;  // run through as the list stands
  for (const ErrorCategory& c : table)
    if (c.code == code) return c.routine != nullptr;
  return false;
}

// Replaces the previous results with those of the ticked categories and returns the sum of their
// counts. `ticked` is also an output: it is resized to the table, and items without a routine come
// back unticked.
int ErrorChecker::Run(std::vector<bool>& ticked) {
  const auto& table = ErrorCategories();
  ticked.resize(table.size(), false);
  lines.clear();
  listed_.clear();
  searched_ = store::CurrentStore;
  // Clearing the bit marks the moment of the search. When it is set again, RecordOfLine stops
  // resolving the lines, since the records may have changed.
  if (searched_) store::CurrentStore->changeWord &= ~kErrorCheckerChangeBit;
  // The result list is replaced, so no old entry may point into it.
  firstLine.assign(table.size(), -1);
  int total = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!ticked[i]) continue;
    const int code = CategoryCode(table[i].item);
    if (code == -2) continue;
    const ErrorCategory* category = nullptr;
    for (const ErrorCategory& c : table)
      if (c.code == code) category = &c;
    // The tick is taken off so that the caller can see the category was not searched.
    if (!category || !category->routine) {
      ticked[i] = false;
      continue;
    }
    // The first line the check adds, counted before it runs: a check may add more lines than
    // it counts.
    const size_t before = lines.size();
    const int count = (this->*category->routine)(category->args);
    // With showZeroSummaries a check may add a summary and still count 0; such a category keeps -1
    // in firstLine.
    if (count != 0) {
      total += count;
      firstLine[i] = int32_t(before);
    }
  }
  Add("Łącznie błędów: "_cp.data() + std::to_string(total), nullptr);
  if (countOnly) {
    // The record lines go; a category's first line becomes the first kept line at or after it,
    // its summary (the total line is last and always kept).
    std::vector<int32_t> at(lines.size(), -1);
    std::vector<ErrorLine> kept;
    for (size_t i = 0; i < lines.size(); ++i)
      if (!lines[i].id) {
        at[i] = int32_t(kept.size());
        kept.push_back(std::move(lines[i]));
      }
    int32_t following = int32_t(kept.size()) - 1;
    for (size_t i = lines.size(); i-- > 0;) {
      if (at[i] >= 0)
        following = at[i];
      else
        at[i] = following;
    }
    for (int32_t& f : firstLine)
      if (f >= 0 && size_t(f) < at.size()) f = at[size_t(f)];
    lines = std::move(kept);
    listed_.clear();
  }
  return total;
}

// Every line ends with CR LF, the last one included.
std::string ErrorChecker::LinesText() const {
  std::string text;
  for (const ErrorLine& line : lines) text += line.text + "\r\n";
  return text;
}

// Runs one check by its code and returns its count, or 0 when the code is unknown or has no
// routine. Unlike Run it adds no total line, and while the store is the same it appends to the
// lines already there. A different store empties them first, because their ids belong to the old
// one.
int ErrorChecker::RunCode(int code) {
  if (!searched_ || searched_ != store::CurrentStore) {
    searched_ = store::CurrentStore;
    lines.clear();
    listed_.clear();
  }
  if (searched_) store::CurrentStore->changeWord &= ~kErrorCheckerChangeBit;
  for (const ErrorCategory& c : ErrorCategories())
    if (c.code == code && c.routine) return (this->*c.routine)(c.args);
  return 0;
}

// Gives the record a line speaks of, or null when that can no longer be told. Ids below kSlotBytes
// fall in slot 0, which covers the summary and total lines with their id of 0.
VsfRecord* ErrorChecker::RecordOfLine(size_t line) const {
  if (line >= lines.size() || lines[line].id < store::kSlotBytes) return nullptr;
  // The pointers are compared before searched_ is followed, since the store it names may have been
  // replaced in the meantime.
  if (!searched_ || searched_ != store::CurrentStore) return nullptr;
  if (searched_->changeWord & kErrorCheckerChangeBit) return nullptr;
  const uint32_t id = lines[line].id;
  // The id divided by the slot size is the slot number; it is checked against the current slot
  // count before the record is fetched.
  if (id / store::kSlotBytes >= uint32_t(searched_->SlotCount())) return nullptr;
  VsfRecord* r = searched_->RecordAt(id);
  // The layer noted by Add must still match, which catches a slot that now holds a record of
  // another layer.
  if (!r || r->count < 1 || r->Layer() != lines[line].layer) return nullptr;
  return r;
}

// Appends a line. With a record, its id and layer are kept for RecordOfLine and the id enters
// listed_ for Listed; without one, the line is a summary with id 0, the kind that countOnly keeps.
void ErrorChecker::Add(std::string text, const VsfRecord* r) {
  ErrorLine line{std::move(text), 0, 0};
  if (r) {
    line.id = store::IdOfRecord(r);
    line.layer = r->Layer();
    if (line.id) listed_.insert(line.id);
  }
  lines.push_back(std::move(line));
}

bool ErrorChecker::Listed(const VsfRecord* r) const { return r && listed_.count(store::IdOfRecord(r)); }

// Closes a check: a count of 0 leaves no summary unless showZeroSummaries is set. The count is
// returned unchanged, so a routine can end with this call.
int ErrorChecker::Finish(int count, std::string_view summary) {
  if (count == 0 && !showZeroSummaries) return 0;
  Add(std::string(summary) + std::to_string(count), nullptr);
  return count;
}

namespace {

// Mask 240 takes a whole group of sixteen layers: value 64 matches layers 64 to 79. Mask 255 takes
// one exact layer, such as 113.
bool Selected(const VsfRecord* r, const CheckArgs& a) { return (r->Layer() & a.mask) == a.value; }

}  // namespace

// Chains run one way: every record's end 1 joins the previous record's end 2.
int ErrorChecker::CheckChainLinks(const CheckArgs& a) {
  // Each end is judged on its own, so one record can add two lines.
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!Selected(r, a)) return;
    for (int end = 0; end < 2; ++end) {
      // Held by reference because a link from a record to itself is cleared in the store below.
      store::LeU32& link = end == 0 ? r->end1Link : r->end2Link;
      VsfRecord* n = end == 0 ? store::NeighbourAtStart(r) : store::NeighbourAtEnd(r);
      if (n == r) {
        // A record joined to itself is a leftover of editing: the link goes, silently.
        link = 0;
        n = nullptr;
      }
      // An end without a neighbour is simply the end of a chain and no error.
      if (!n) continue;
      if (!store::LinksMatch(n, r)) {
        // A gradeline starts at its master cross section.
        if (end == 0 && r->Layer() == 0x71 && n->Layer() == 0x72) continue;
        Add(NameOf(r) + " nie jest tego samego typu co "_cp.data() + NameOf(n), r);
        ++count;
        continue;
      }
      // Bit 2 of the link says that the joint is with the neighbour's branch, so the way back has
      // to be looked up from the branch slot instead of the main part.
      const VsfRecord* from = (link & 2) ? store::BranchSlot(n) : n;
      const VsfRecord* back = !from      ? nullptr
                              : end == 0 ? store::NeighbourAtEnd(from)
                                         : store::NeighbourAtStart(from);
      // The neighbour's opposite end must lead back here. If A and B name each other at their ends
      // 2, both lookups fail, but A is already listed when B's turn comes, so the bad joint is
      // reported once.
      if (back != r && !Listed(n)) {
        Add(NameOf(r) + " nieprawidłowo połączony z "_cp.data() + NameOf(n), r);
        ++count;
      }
    }
  });
  return Finish(count, "Źle połączone "_cp.data() + std::string(a.word) + ": ");
}

// The low three bits of the kind choose the test. Value 0 is reported at once, 4 and 5 are left
// alone, 1 goes on to the comparison with its base line, and the rest must have a non-zero offset,
// which serves as their radius, unless they are track switches.
int ErrorChecker::CheckGeometry(const CheckArgs& a) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!Selected(r, a)) return;
    switch (r->kind & 7) {
      case 0:
        Add(NameOf(r) + " jest krzywą B:"_cp.data(), r);
        ++count;
        return;
      case 4:
      case 5:
        return;
      case 1:
        break;
      default:
        if (!store::IsTrackSwitch(r) && r->offset == 0) {
          Add(NameOf(r) + " ma zerowy promień"_cp.data(), r);
          ++count;
        }
        return;
    }
    VsfRecord* base = store::BaseRecordOf(r);
    // Without a base, or with itself as base, there is no other line to measure against.
    if (!base || base == r) return;
    // A gradeline under a turnout follows its branch: a link that names the main part is
    // turned to the branch, silently.
    if (store::IsLevelLine(r) && (r->baseLink & 0x7F) == 0 && store::IsTrackSwitch(base)) r->baseLink |= 3u;
    // Read after the possible turn to the branch above, so the angle and distance are those of the
    // branch line.
    const uint32_t end = r->baseLink & 0x7F;
    const double angle = store::LineNormalAngle(base, end);
    const double distance = store::LineNormalDistance(base, end);
    // The offset is the distance the record should keep from its base line; a path segment base
    // with bit 0x40 set calls for 0 instead.
    const double expected = store::IsPathSegment(base) && (base->kind & 0x40) ? 0.0 : double(r->offset);
    const double c = std::cos(angle), s = std::sin(angle);
    bool off = false;
    for (const store::StorePoint& p : {r->End1(), r->End2()}) {
      // Signed distance of the end from the base line, taken along its normal. With angle 0,
      // distance 100 and offset 5, an end at x = 105 gives 5 and fits, while x = 107 gives 7,
      // which is 2 off and beyond the tolerance of one unit.
      const double v = p.x * c + p.y * s - distance;
      if (std::fabs(v - expected) > 1) off = true;
    }
    // Reported after both ends are measured, so a record with two bad ends still counts once.
    if (off) {
      Add(NameOf(r) + " ma niespójną odległość od kierunkowej"_cp.data(), r);
      ++count;
    }
  });
  return Finish(count, "Błędne geometrie: "_cp);
}

// Compares the kind of the assigned file record with the one derived from the object's layer.
// Objects without a file record are passed over here; CheckFileSet counts those.
int ErrorChecker::CheckFileKind(const CheckArgs& a) {
  int count = 0;
  const bool signalLayer = (a.value & 0xF0) == 0x90;
  Scan([&](VsfRecord* r) {
    if (!Selected(r, a)) return;
    const VsfRecord* file = store::RecordById(r->word84);
    if (!file) return;
    uint16_t expected = uint16_t(0x2000 + r->Layer());
    if (signalLayer) {
      if (r->Layer() == 0x9F) return;  // "Sygnały usunięte"
      // Signals also carry the low three bits of their kind, shifted to bit 9: layer 0x91 with
      // kind 2 expects 0x2000 + 0x400 + 0x91 = 0x2491.
      expected = uint16_t(0x2000 + ((r->kind & 7) << 9) + r->Layer());
    }
    if (file->kind != expected) {
      Add(NameOf(r) + " ma niezgodny typ pliku", r);
      ++count;
    }
  });
  return Finish(count, "Niezgodny typ pliku dla "_cp.data() + std::string(a.word) + ": ");
}

// A missing file record, an empty name and the name "none" are all treated as no file set.
int ErrorChecker::CheckFileSet(const CheckArgs& a) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!Selected(r, a)) return;
    const VsfRecord* file = store::RecordById(r->word84);
    const std::string text = file ? NameOf(file) : std::string();
    if (text.empty() || text == "none") {
      Add(NameOf(r) + " nie ma ustawionego pliku", r);
      ++count;
    }
  });
  return Finish(count, "Nieokreślone "_cp.data() + std::string(a.word) + ": ");
}

// The parent must exist and be a path segment; a link to some other sort of record counts as an
// error too.
int ErrorChecker::CheckParent(const CheckArgs& a) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!Selected(r, a)) return;
    const VsfRecord* parent = store::NameRecordOf(r);
    if (!parent || !store::IsPathSegment(parent)) {
      Add(NameOf(r) + " - nieprawidłowy nadrzędny"_cp.data(), r);
      ++count;
    }
  });
  return Finish(count, "Nieprzyklejone "_cp.data() + std::string(a.word) + ": ");
}

// Starts a search at the parent from the object's first control point and reports the object when
// the search settles on another segment. Objects without a parent are skipped, as there is nothing
// to start from.
int ErrorChecker::CheckNearestTrack(const CheckArgs& a) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!Selected(r, a)) return;
    VsfRecord* parent = store::NameRecordOf(r);
    if (!parent) return;
    if (store::NearestOnSegment(parent, r->Control1(), nullptr, false) != parent) {
      Add(NameOf(r) + " nie jest przypisane do najbliższego toru"_cp.data(), r);
      ++count;
    }
  });
  return Finish(count, "Źle ustawione "_cp.data() + std::string(a.word) + ": ");
}

}  // namespace editor
