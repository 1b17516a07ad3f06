/*
 * Translates track between the store's linked records and an ATS tile, a 12-byte header followed
 * by elements of varying word length. On the way in, LoadFromFile indexes the raw words, and
 * AtsImportToScene makes records of the straights and arcs before joining them and saving the
 * store. On the way out, BuildFromScene numbers the tracks of a store, fills one or three elements
 * for each, and SaveToFolder writes their bytes. A tile therefore keeps its elements in one of two
 * forms, loaded words or built elements, and the readers check which is present. Both directions
 * share one signed link: element index plus one, negative when the neighbour's end is meant, 0 for
 * none.
 */
#include "foreign/AtsNg.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Terrain.h"
#include "store/Texts.h"

namespace foreign {

namespace fs = std::filesystem;
using store::StorePoint;
using store::VsfRecord;

namespace {

// Four bytes of magic, then the version and the element count as 32-bit little-endian words.
constexpr size_t kHeaderBytes = 12;
// A route tile of a whole city is a few megabytes; a file beyond this is no tile.
constexpr uint64_t kMaxTileBytes = uint64_t(1) << 30;

// The position in this table is the gauge code kept in the tile, so reordering it would change the
// meaning of existing files.
constexpr int kGauges[] = {1435, 1000, 900, 785, 1520};

// Where each kind keeps its links: the word of the start link, of the end link, of the branch
// link, the flags word (0: none), and the flag bit of each end.
struct LinkLayout {
  // Word 0 of an element is its kind, so 0 is free to mean that the field does not exist.
  int start, end, branch, flags;
};
// Kinds without links, and unknown ones, get all zeros: ReadLink then reports no link and
// WriteLink does nothing.
LinkLayout LayoutOf(int32_t kind) {
  switch (kind) {
    case kAtsEnd: return {1, 0, 0, 2};
    case kAtsArc: return {2, 3, 0, 13};
    case kAtsStraight: return {2, 3, 0, 12};
    case kAtsSwitchPoint: return {2, 3, 4, 8};
    case kAtsEvent: return {2, 3, 0, 8};
    case kAtsPortal: return {2, 0, 0, 7};
    default: return {0, 0, 0, 0};
  }
}

double Metres(int32_t units) { return double(units) / store::kUnitsPerMetre; }

// Bearing of p seen from c in degrees: atan2(east, north).
double Bearing(const StorePoint& c, const StorePoint& p) {
  // North is 0 and east 90 degrees, growing clockwise. The result lies between -180 and 180, so
  // two bearings on either side of south need unwrapping before they are subtracted.
  return std::atan2(store::Dx(p, c), store::Dy(p, c)) * 180.0 / std::numbers::pi;
}

}  // namespace

// The search starts at 1 because 0 is also the answer for a width not in the table: 1000 gives 1,
// while 1435 and an unlisted 1067 both give 0 and read back as 1435.
int AtsGaugeCode(int millimetres) {
  for (int code = 1; code < 5; ++code)
    if (kGauges[code] == millimetres) return code;
  return 0;
}

int AtsGaugeMillimetres(int32_t code) { return code >= 0 && code < 5 ? kGauges[code] : kGauges[0]; }

std::string AtsKindWord(int32_t kind) {
  switch (kind) {
    case kAtsEmpty: return "pusty";
    case kAtsEnd: return "koniec";
    case kAtsArc: return std::string("łuk"_cp.data());
    case kAtsStraight: return "prosty";
    case kAtsSwitchPoint: return "rozjazd";
    case kAtsEvent: return "zdarzenie";
    case kAtsPortal: return "portal";
    default: return "nieznany";
  }
}

// ---- element ----

int AtsElement::RecordWords(int32_t kind) {
  // Counts include the kind word. An unknown kind counts as one word, which keeps the loader
  // moving forward instead of standing still on it.
  switch (kind) {
    case kAtsEmpty: return 1;
    case kAtsEnd: return 3;
    case kAtsArc: return 15;
    case kAtsStraight: return 14;
    case kAtsSwitchPoint: return 11;
    case kAtsEvent: return 12;
    case kAtsPortal: return 10;
    default: return 1;
  }
}

// Kinds other than arc and straight get just their kind word, so the element should start out
// zeroed. A link word of 0 names element 0, not "no link"; the link setters must run after this to
// store -1 where there is no neighbour.
void AtsElement::Init(int32_t kind) {
  words[0] = kind;
  if (kind == kAtsArc)
    for (int w : {1, 2, 3, 8, 10, 13}) words[w] = 0;
  else if (kind == kAtsStraight)
    for (int w : {1, 2, 3, 7, 11, 12}) words[w] = 0;
}

namespace {

// The tile stores a zero-based index, negative for none, and keeps the direction in a flag bit.
// Index 4 reads as 5 with the bit clear and as -5 with it set. The sum is done in 64 bits so that
// the largest index cannot overflow.
int64_t ReadLink(const AtsElement& e, int word, int flagsWord, int bit) {
  if (word == 0) return 0;
  const int32_t index = e.words[word];
  if (index < 0) return 0;
  const int64_t v = int64_t(index) + 1;
  return flagsWord && (e.words[flagsWord] & (1 << bit)) ? -v : v;
}

// The inverse of ReadLink: -5 stores index 4 and sets the bit, 5 stores 4 and clears it. For 0 the
// magnitude less one is -1, which is the tile's mark for no link.
void WriteLink(AtsElement& e, int word, int flagsWord, int bit, int64_t v) {
  if (word == 0) return;
  const int64_t magnitude = v < 0 ? -v : v;
  // Indexes are element numbers of one tile; a count never reaches the int32 limit.
  e.words[word] = int32_t(std::min<int64_t>(magnitude - 1, std::numeric_limits<int32_t>::max()));
  if (!flagsWord) return;
  if (v < 0)
    e.words[flagsWord] |= int32_t(1) << bit;
  else
    e.words[flagsWord] &= ~(int32_t(1) << bit);
}

}  // namespace

int64_t AtsElement::StartLink() const {
  const LinkLayout l = LayoutOf(Kind());
  return ReadLink(*this, l.start, l.flags, 0);
}

// Asking for the branch of a kind that has none gives its ordinary end link.
int64_t AtsElement::EndLink(bool branch) const {
  const LinkLayout l = LayoutOf(Kind());
  if (branch && l.branch) return ReadLink(*this, l.branch, l.flags, 2);
  return ReadLink(*this, l.end, l.flags, 1);
}

void AtsElement::SetStartLink(int64_t v) {
  const LinkLayout l = LayoutOf(Kind());
  WriteLink(*this, l.start, l.flags, 0, v);
}

// On a switch point the branch link follows from the end link, as the arc is numbered directly
// after the straight. An end link of 9 (element 8) makes the branch 10 (element 9). The step goes
// away from zero, so the direction survives.
void AtsElement::SetEndLink(int64_t v) {
  const LinkLayout l = LayoutOf(Kind());
  WriteLink(*this, l.end, l.flags, 1, v);
  if (l.branch) {
    if (v == 0) {
      WriteLink(*this, l.branch, l.flags, 2, 0);
    } else {
      const int64_t behind = v < 0 ? v - 1 : v + 1;
      WriteLink(*this, l.branch, l.flags, 2, behind);
    }
  }
}

// Init must have set the kind, which decides the words filled here. Links are left to the caller,
// and a null record leaves the element as it was.
void AtsElement::FromRecord(const VsfRecord* r) {
  if (!r) return;
  const int32_t kind = Kind();
  const StorePoint &e1 = r->points[store::kEnd1], &e2 = r->points[store::kEnd2];
  if (kind == kAtsArc) {
    StorePoint c{};
    store::ArcCentreOf(r, c);
    // The radius in metres like every length of the tile: the record's radius word, or the
    // distance from the centre where the word is not kept. Taken as the integer word itself, the
    // import would read a radius of almost nothing back.
    const int32_t word = r->offset;
    const double radius = word != 0 ? std::fabs(double(word))
                                    : std::hypot(store::Dx(e1, c), store::Dy(e1, c));
    SetFloat(4, radius / store::kUnitsPerMetre);
    SetFloat(5, Metres(c.x)), SetFloat(6, Metres(c.y));
    // The sign of a2 - a1 carries the turning direction, which FillArc later reads as the sweep.
    // Bearings jump at south, so a2 is moved by a full turn where needed: from 170 to -170 with a
    // non-positive ArcOfSegment becomes 170 to 190, a sweep of +20 rather than -340.
    double a1 = Bearing(c, e1), a2 = Bearing(c, e2);
    if (store::ArcOfSegment(r) > 0) {
      if (a2 > a1) a2 -= 360;
    } else if (a2 < a1) {
      a2 += 360;
    }
    SetFloat(11, a1), SetFloat(12, a2);
    SetFloat(7, Metres(e1.z)), SetFloat(9, Metres(e2.z));
  } else if (kind == kAtsStraight) {
    SetFloat(4, Metres(e1.x)), SetFloat(5, Metres(e1.y)), SetFloat(6, Metres(e1.z));
    SetFloat(8, Metres(e2.x)), SetFloat(9, Metres(e2.y)), SetFloat(10, Metres(e2.z));
  } else if (kind == kAtsSwitchPoint) {
    SetFloat(5, Metres(e1.x)), SetFloat(6, Metres(e1.y)), SetFloat(7, Metres(e1.z));
  }
  // These kinds keep the gauge code in word 1. In a kAtsEnd element the same word is the start
  // link, so the gauge must not be written there.
  if (kind >= kAtsArc && kind <= kAtsPortal) words[1] = AtsGaugeCode(r->width1);
}

void AtsElement::WriteTo(std::string& out) const {
  const size_t at = out.size();
  const int n = RecordWords();
  out.resize(at + 4 * size_t(n));
  std::memcpy(out.data() + at, words, 4 * size_t(n));
}

// ---- tile ----

AtsSector::AtsSector() { std::memcpy(magic, "ATSr", 4); }

// The magic and version stay as they are; just the elements in both forms are dropped.
void AtsSector::Clear() {
  count_ = 0;
  owned_.clear();
  words_.clear();
  starts_.clear();
}

// Built elements take precedence over loaded words. A loaded one is copied into a zeroed element,
// so words beyond its kind's length read as 0; the loader has already made sure that the whole
// record lies within the data.
std::optional<AtsElement> AtsSector::ElementAt(int64_t i) const {
  if (i < 0 || i >= count_) return std::nullopt;
  if (!owned_.empty()) return owned_[size_t(i)];
  AtsElement e{};
  const uint32_t start = starts_[size_t(i)];
  const int n = AtsElement::RecordWords(words_[start]);
  std::memcpy(e.words, &words_[start], 4 * size_t(n));
  return e;
}

int32_t AtsSector::KindAt(int64_t i) const {
  if (i < 0 || i >= count_) return -1;
  return owned_.empty() ? words_[starts_[size_t(i)]].Get() : owned_[size_t(i)].Kind();
}

// A missing file is success with an empty tile. A wrong or short count returns false, yet the
// elements that were read whole stay in the tile, and damage tells how many were cut.
bool AtsSector::LoadFromFile(const fs::path& file, std::string* error, AtsTileDamage* damage) {
  Clear();
  if (error) error->clear();
  AtsTileDamage found;
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    if (damage) *damage = found;
    return true;
  }
  std::string data;
  if (!plat::ReadWholeFile(file, data, error, kMaxTileBytes)) return false;
  const std::string name = plat::ShownPathName(file);  // named in the messages below
  if (data.size() < kHeaderBytes) {
    found.shortHeader = true;
    if (damage) *damage = found;
    if (error)
      *error = std::string("Plik "_cp.data()) + name + " jest uszkodzony: ma "_cp.data() + std::to_string(data.size()) +
               " bajtów, mniej niż nagłówek."_cp.data();
    return false;
  }
  std::memcpy(magic, data.data(), 4);
  store::LeI32 header[2];
  std::memcpy(header, data.data() + 4, 8);
  version = header[0];
  found.claimedCount = header[1];
  // Up to three bytes left over after the last whole word are ignored.
  const size_t wordCount = (data.size() - kHeaderBytes) / 4;
  words_.resize(wordCount);
  std::memcpy(words_.data(), data.data() + kHeaderBytes, wordCount * 4);
  data = std::string();
  const int64_t claimed = std::max<int32_t>(found.claimedCount, 0);
  // Every element takes at least one word: the table never outgrows the data.
  starts_.reserve(size_t(std::min<int64_t>(claimed, int64_t(wordCount))));
  size_t at = 0;
  while (int64_t(starts_.size()) < claimed && at < wordCount) {
    const size_t n = size_t(AtsElement::RecordWords(words_[at]));
    // An element that would run past the data ends the reading. With 20 words and two claimed
    // elements, an arc takes 15, the following straight would need 14 more, and so one element is
    // kept and one counted as cut.
    if (at + n > wordCount) break;
    starts_.push_back(uint32_t(at));
    at += n;
  }
  count_ = int(starts_.size());
  found.cutElements = int(std::max<int64_t>(claimed - count_, 0));
  if (damage) *damage = found;
  if (found.claimedCount < 0 || found.cutElements > 0) {
    if (error)
      *error = std::string("Plik "_cp.data()) + name + " jest uszkodzony: zapowiada "_cp.data() +
               std::to_string(found.claimedCount) + " elementów, a mieści "_cp.data() + std::to_string(count_) + ".";
    return false;
  }
  return true;
}

// The header carries the number of elements held, not the number the loaded file claimed. Loaded
// words are copied up to the end of the last indexed element, so anything after it is dropped.
std::string AtsSector::Bytes() const {
  std::string out(magic, 4);
  store::LeI32 header[2] = {version, count_};
  out.append(reinterpret_cast<const char*>(header), 8);
  if (!owned_.empty()) {
    out.reserve(out.size() + owned_.size() * 4 * kAtsMaxRecordWords);
    for (const AtsElement& e : owned_) e.WriteTo(out);
  } else if (count_ > 0) {
    const size_t end = starts_.back() + size_t(AtsElement::RecordWords(words_[starts_.back()]));
    out.append(reinterpret_cast<const char*>(words_.data()), end * 4);
  }
  return out;
}

bool AtsSector::SaveToFolder(const fs::path& folder, std::string* error) const {
  return plat::WriteFileAtomic(folder / kAtsTileName, Bytes(), error);
}

// Works in two passes, since a track may link to a slot further on: the first gives every track
// slot its element numbers, the second fills the elements and turns store links into those
// numbers.
void AtsSector::BuildFromScene(store::BinManager& bin) {
  Clear();
  store::CurrentStoreScope scope;
  store::CurrentStore = &bin;
  const int slotCount = bin.SlotCount();
  // The first and the main element of every slot; -1 for slots that are no track.
  struct Numbers {
    int32_t first = -1, main = -1;
  };
  std::vector<Numbers> numbers(size_t(std::max(slotCount, 1)));
  // A switch without a usable second slot fails this test and is numbered as a single track. The
  // second pass relies on it when it uses the second slot without a null check.
  auto isSwitch = [&](const VsfRecord* r, int n) {
    return store::IsTrackSwitch(r) && r->count >= 2 && n + 1 < slotCount && bin.SecondSlotOf(r) != nullptr;
  };
  int next = 0;
  for (int n = 1; n < slotCount; ++n) {
    const VsfRecord* r = bin.SlotAt(n);
    if (!r) break;
    if (r->count < 1 || !store::IsTrack(r)) continue;
    if (isSwitch(r, n)) {
      // With next at 7 the switch point becomes element 7, the straight 8 and the arc 9. Both
      // slots share the point as their first element, while main is the straight for the first
      // slot and the arc for the second.
      numbers[size_t(n)] = {next, next + 1};
      numbers[size_t(n) + 1] = {next, next + 2};
      next += 3;
      ++n;
    } else {
      numbers[size_t(n)] = {next, next};
      ++next;
    }
  }
  owned_.assign(size_t(next), AtsElement{});
  count_ = next;

  // A store link word as a signed link: by the slot it names, to that element's start (end
  // code 0), to its end (1), or to the end of a switch's branch arc (2 and 3).
  auto linkOf = [&](uint32_t word) -> int64_t {
    // The quotient is the slot and the low seven bits are the end code. For a switch numbered 7,
    // 8, 9, code 0 gives 8 (the point), code 1 gives -9 (the end of the straight) and code 2 gives
    // -10 (the end of the arc).
    const uint32_t n = word / store::kSlotBytes, code = word & 0x7F;
    if (n == 0 || n >= uint32_t(slotCount)) return 0;
    const Numbers& to = numbers[n];
    if (to.main < 0) return 0;
    switch (code) {
      case 0: return int64_t(to.first) + 1;
      case 1: return -(int64_t(to.main) + 1);
      case 2:
      case 3: return -(int64_t(to.main) + 2);
      default: return 0;
    }
  };

  for (int n = 1; n < slotCount; ++n) {
    VsfRecord* r = bin.SlotAt(n);
    if (!r) break;
    const Numbers own = numbers[size_t(n)];
    if (own.main < 0) continue;
    // The two numbers differ just for switches, and n is then the first slot, because the step
    // over the second slot below keeps the loop from landing on it.
    if (own.first != own.main) {
      const int s = own.first;
      VsfRecord* second = bin.SecondSlotOf(r);
      AtsElement& point = owned_[size_t(s)];
      AtsElement& straight = owned_[size_t(s) + 1];
      AtsElement& arc = owned_[size_t(s) + 2];
      point.Init(kAtsSwitchPoint), point.FromRecord(r);
      straight.Init(kAtsStraight), straight.FromRecord(r);
      arc.Init(kAtsArc), arc.FromRecord(second);
      point.SetStartLink(linkOf(r->end1Link));
      // Ties the three elements together. For s = 7 the point's end link is 9 and its branch 10,
      // naming the starts of straight 8 and arc 9; both of these link back with -8, the end of
      // point 7.
      point.SetEndLink(int64_t(s) + 2);
      straight.SetStartLink(-(int64_t(s) + 1));
      arc.SetStartLink(-(int64_t(s) + 1));
      straight.SetEndLink(linkOf(r->end2Link));
      arc.SetEndLink(linkOf(second->end2Link));
      ++n;
      continue;
    }
    AtsElement& e = owned_[size_t(own.main)];
    e.Init(store::IsStraightSegment(r) ? kAtsStraight : kAtsArc);
    e.FromRecord(r);
    e.SetStartLink(linkOf(r->end1Link));
    e.SetEndLink(linkOf(r->end2Link));
  }
}

// ---- import ----

namespace {

// Metres to store units; false when the value is not finite or lies beyond the store's range.
bool Units(double metres, int32_t& out) {
  // The limit of 2.0e9 stays below the int32 maximum, so the rounding cannot overflow. On failure
  // the output is left unwritten.
  const double u = metres * store::kUnitsPerMetre;
  if (!std::isfinite(u) || std::fabs(u) > 2.0e9) return false;
  out = store::RoundToInt(u);
  return true;
}

bool PointOf(double x, double y, double z, StorePoint& p) {
  int32_t ux, uy, uz;
  if (!Units(x, ux) || !Units(y, uy) || !Units(z, uz)) return false;
  p = store::MakePoint(ux, uy, uz);
  return true;
}

// The arc's record: ends on the circle at both bearings, Bezier handles of the quarter-sweep rule.
bool FillArc(const AtsElement& e, VsfRecord* r) {
  // Everything is computed and checked before the record is touched, so a refused arc leaves no
  // half-filled points. A zero sweep or a radius that is not positive is refused.
  const double r1 = e.Float(4);
  if (!(std::isfinite(r1) && r1 > 0)) return false;
  const double cx = e.Float(5), cy = e.Float(6);
  const double a1 = double(e.Float(11)) * std::numbers::pi / 180, a2 = double(e.Float(12)) * std::numbers::pi / 180;
  const double theta = a2 - a1;
  if (!std::isfinite(theta) || theta == 0) return false;
  StorePoint p1, p2;
  if (!PointOf(cx + r1 * std::sin(a1), cy + r1 * std::cos(a1), e.Float(7), p1)) return false;
  if (!PointOf(cx + r1 * std::sin(a2), cy + r1 * std::cos(a2), e.Float(9), p2)) return false;
  int32_t radiusWord;
  if (!Units(r1, radiusWord)) return false;
  // Signed handle length: a positive sweep runs clockwise, where the tangent at bearing a is (cos
  // a, -sin a). For a quarter turn it is tan(22.5°) * 4/3, about 0.552 of the radius. Near a full
  // circle the tangent grows so large that the range check below refuses the arc.
  const double h = std::tan(theta / 4) * r1 * store::kUnitsPerMetre * 4 / 3;
  const double c1x = double(p1.x) + h * std::cos(a1), c1y = double(p1.y) - h * std::sin(a1);
  const double c2x = double(p2.x) - h * std::cos(a2), c2y = double(p2.y) + h * std::sin(a2);
  for (double v : {c1x, c1y, c2x, c2y})
    if (!std::isfinite(v) || std::fabs(v) > 2.0e9) return false;
  r->End1() = p1, r->End2() = p2;
  // The handles take their heights at one and two thirds of the climb: ends at 0 and 300 give 100
  // and 200. Subtracting as doubles avoids integer overflow.
  const int32_t z1 = p1.z, z2 = p2.z;
  r->Control1() = store::MakePoint(store::RoundToInt(c1x), store::RoundToInt(c1y),
                                   store::RoundToInt(z1 + (double(z2) - z1) / 3));
  r->Control2() = store::MakePoint(store::RoundToInt(c2x), store::RoundToInt(c2y),
                                   store::RoundToInt(z1 + 2 * (double(z2) - z1) / 3));
  r->offset = radiusWord;
  // Measured from the record itself, so the ends and handles must be in place first.
  r->length = store::SegmentTrueLength(r);
  return true;
}

bool FillStraight(const AtsElement& e, VsfRecord* r) {
  StorePoint p1, p2;
  if (!PointOf(e.Float(4), e.Float(5), e.Float(6), p1) || !PointOf(e.Float(8), e.Float(9), e.Float(10), p2))
    return false;
  r->End1() = p1, r->End2() = p2;
  store::RecomputeSegment(r);
  return true;
}

}  // namespace

// Kinds other than arc and straight give null without counting as skipped; skipped means that the
// element's numbers could not be used. The record goes into the current store, which the caller
// must have set, and a refused one has its slot cleared again.
VsfRecord* AtsElement::CreateRecord(int index, uint32_t profileId, uint32_t surfaceId, bool* skipped) const {
  if (skipped) *skipped = false;
  if (Kind() != kAtsArc && Kind() != kAtsStraight) return nullptr;
  VsfRecord* r = store::CreateRecord(Kind() == kAtsArc ? 0x4002 : 0x4001, 1, false);
  const int gauge = AtsGaugeMillimetres(words[1]);
  r->width1 = uint16_t(gauge), r->width2 = uint16_t(gauge);
  r->word84 = profileId, r->word88 = surfaceId;
  if (!(Kind() == kAtsArc ? FillArc(*this, r) : FillStraight(*this, r))) {
    store::ClearSlot(r);
    if (skipped) *skipped = true;
    return nullptr;
  }
  store::SetCurveText(r, "t" + std::to_string(index));
  return r;
}

bool AtsImportToScene(const AtsSector& tile, const fs::path& path, std::string* error, AtsImportReport* report) {
  AtsImportReport made;
  store::CurrentStoreScope scope;
  store::BinManager bin;  // current while it lives
  VsfRecord* profile = bin.Allocate(0x2004, 1, false);
  store::SetRecordText(profile, "Rail_screw_used1");
  VsfRecord* surface = bin.Allocate(0x2104, 1, false);
  store::SetRecordText(surface, "TpBpS-new2");
  const uint32_t profileId = store::IdOfPointer(profile), surfaceId = store::IdOfPointer(surface);

  // The record of each element, by ID (records never move, but IDs read better in a table).
  std::vector<uint32_t> ids(size_t(tile.Count()), 0);
  // All records are made before any are joined, because an element may link to a later one. An ID
  // of 0 marks an element without a record.
  for (int i = 0; i < tile.Count(); ++i) {
    const std::optional<AtsElement> e = tile.ElementAt(i);
    bool skipped = false;
    VsfRecord* r = e ? e->CreateRecord(i, profileId, surfaceId, &skipped) : nullptr;
    made.skipped += skipped;
    if (!r) continue;
    ids[size_t(i)] = store::IdOfPointer(r);
    ++made.records;
  }

  // A link of -5 means end 1 of element 4, and 5 its end 0. Links to elements without a record are
  // passed over, so the legs of a switch stay unjoined at the switch point. An end that already
  // has a link keeps it.
  auto join = [&](VsfRecord* r, int end, int64_t link) {
    if (link == 0) return;
    const int64_t j = (link < 0 ? -link : link) - 1;
    if (j < 0 || j >= int64_t(ids.size()) || ids[size_t(j)] == 0) return;
    const uint32_t word = end == 0 ? r->end1Link.Get() : r->end2Link.Get();
    if (word != 0) return;
    VsfRecord* other = bin.RecordAt(ids[size_t(j)]);
    if (other == r) return;  // a track is never its own neighbour
    store::ConnectEnd(r, end, other, link < 0 ? 1 : 0);
    ++made.links;
  };
  for (int i = 0; i < tile.Count(); ++i) {
    if (ids[size_t(i)] == 0) continue;
    const AtsElement e = *tile.ElementAt(i);
    VsfRecord* r = bin.RecordAt(ids[size_t(i)]);
    join(r, 0, e.StartLink());
    join(r, 1, e.EndLink(false));
  }
  store::BoundsOfAllLines();
  // Filled before saving, so the counts reach the caller even when the file cannot be written.
  if (report) *report = made;
  return bin.SaveToFile(path, error);
}

}  // namespace foreign
