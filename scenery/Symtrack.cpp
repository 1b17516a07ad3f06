#include "scenery/Symtrack.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"

namespace {

// The token that starts at `at` (up to a blank or control byte).
std::string WordAt(const SymBuffer* buffer, SymPos at) {
  if (!buffer || !at || at < buffer->TextBegin() || at >= buffer->TextEnd()) return "";
  SymPos end = at;
  while (end < buffer->TextEnd() && static_cast<unsigned char>(*end) > 32) ++end;
  return std::string(at, end);
}

// The word a rebuilt track writes for a kind or environment outside the list; the writer takes it
// at once.
thread_local std::string wordScratch;

// A texture on its way between the schema and the track: read here, then taken into the track by
// the next field's step (a failed read leaves the statement an error item, which is not kept).
thread_local SymTexture textureScratch;

// A number the same way: the slot it belongs to (-1: none) and the value read.
thread_local int pendingSlot = -1;
thread_local double numberScratch = 0;
thread_local int32_t wholeScratch = 0;

constexpr double kNumberScale = 10000;

// The whole ten-thousandths that give `v` back exactly, if there are such.
bool AsTenThousandths(double v, int32_t& out) {
  const double scaled = v * kNumberScale;
  if (!(std::fabs(scaled) < 2147483647.0)) return false;  // also NaN
  const double whole = std::nearbyint(scaled);
  if (whole / kNumberScale != v || (v == 0 && std::signbit(v))) return false;
  out = static_cast<int32_t>(whole);
  return true;
}

// The lists a track reads its words from, known when the program is built.
constexpr SymWordList kTrackKinds(symwords::TrackKinds);
constexpr SymWordList kVisibility(";unvis;novis;vis;");
constexpr SymWordList kTrackKeywords(
    ";endtrack;event0;event1;event2;eventall0;eventall1;eventall2;isolated;overhead;velocity;vradius;");

// Halvings one check may start, counted over the nested checks of the halves: a curve whose
// halves overshoot their chords again is not split without end.
thread_local int checkSplitDepth = 0;
constexpr int kMaxCheckSplits = 5;

std::string RoundedInt(double v) {
  const double r = std::trunc(v + 0.5);
  if (!(std::fabs(r) < 9.2e18)) return r > 0 ? "9223372036854775807" : "-9223372036854775807";
  return std::to_string(static_cast<long long>(r));
}

void TransformBranch(SymPoint& p1, SymPoint& v1, SymPoint& v2, SymPoint& p2, bool curved,
                     const SymTransform& t1, const SymTransform& t2) {
  if (curved) {
    SymPoint a = p1, b = p2;
    a.Add(v1);
    b.Add(v2);
    p1.Transform(t1);
    a.Transform(t1);
    b.Transform(t2);
    p2.Transform(t2);
    a.Subtract(p1);
    b.Subtract(p2);
    v1 = a;
    v2 = b;
  } else {
    p1.Transform(t1);
    p2.Transform(t2);
  }
}

// The same on a track's own numbers: worked out in doubles, stored back once.
void TransformBranch(SymNumberPoint& p1, SymNumberPoint& v1, SymNumberPoint& v2, SymNumberPoint& p2,
                     bool curved, const SymTransform& t1, const SymTransform& t2) {
  // A straight branch keeps its vectors: they are not even read.
  SymPoint a = p1, b, c, d = p2;
  if (curved) b = v1, c = v2;
  TransformBranch(a, b, c, d, curved, t1, t2);
  p1 = a;
  p2 = d;
  if (curved) {
    v1 = b;
    v2 = c;
  }
}

}  // namespace

SymTrack::SymTrack(SymPack* owner) : SymNode(owner) {}

void SymTrack::CutLinks() {
  // Partners that point back here lose that link, so no neighbour keeps a destroyed track.
  for (int code = 0; code < (BranchBlock() ? 4 : 2); ++code) {
    const Link l = LinkByCode(code);
    if (l.track && l.code >= 0 && l.code <= 3 && l.track->LinkByCode(l.code).track == this)
      l.track->SetLink(l.code, {nullptr, l.track->LinkByCode(l.code).code});
    SetLink(code, {nullptr, l.code});
  }
}

SymTrack::~SymTrack() {
  if (shape_) SymString::DropShared(reinterpret_cast<const char*>(shape_));
  SymTrack::CutLinks();
  if (!rare_ || !rare_->ties) return;
  TiesBlock& ties = *rare_->ties;
  for (SymInclude*& inc : ties.attached) {
    if (inc && inc->Track() == this) inc->SetTrack(nullptr);
    inc = nullptr;
  }
  for (SymInclude* pole : ties.poles)
    if (pole->Track() == this) pole->SetTrack(nullptr);
  if (ties.arcInfo && ties.arcInfo->Track() == this) ties.arcInfo->SetTrack(nullptr);
}

SymTrack::Branch& SymTrack::MakeBranch() {
  Rare& r = MakeRare();
  if (!r.branch) r.branch = std::make_unique<Branch>();
  return *r.branch;
}

SymTrack::Rare& SymTrack::MakeRare() {
  if (!rare_) rare_ = std::make_unique<Rare>();
  return *rare_;
}

SymTrack::Odd& SymTrack::MakeOdd() {
  Rare& r = MakeRare();
  if (!r.odd) r.odd = std::make_unique<Odd>();
  return *r.odd;
}

SymTrack::TiesBlock& SymTrack::MakeTies() {
  Rare& r = MakeRare();
  if (!r.ties) r.ties = std::make_unique<TiesBlock>();
  return *r.ties;
}

namespace {
// What a track without one of its side blocks answers.
const std::string kNoText;
const std::vector<SymInclude*> kNoPoles;
constexpr int32_t kNoMapPoints[16] = {};
const SymNumberPoint kNoPoint;
}  // namespace

const SymTrack::Shape SymTrack::kNoShape = {};
// A track's shape fields are read one by one, and only the whole is looked up among the shared
// ones (once per track, not once per field).
thread_local SymTrack::Shape SymTrack::readShape_ = {};

void SymTrack::SetShape(const Shape& shape) {
  if (Shape* reading = ReadingShape()) {
    if (reading != &shape) *reading = shape;
    return;
  }
  if (std::memcmp(&shape, &ShapeOf(), sizeof shape) == 0) return;
  const Shape* made = nullptr;
  if (std::memcmp(&shape, &kNoShape, sizeof shape) != 0)
    made = reinterpret_cast<const Shape*>(
        SymString::AcquireShared(std::string_view(reinterpret_cast<const char*>(&shape), sizeof shape)));
  if (shape_) SymString::DropShared(reinterpret_cast<const char*>(shape_));
  shape_ = made;
}

void SymTrack::FinishReadingShape() {
  if (!readingShape_) return;
  readingShape_ = 0;
  SetShape(readShape_);
}

void SymTrack::SetValueD(int32_t v) {
  Shape s = ShapeOf();
  s.valueD = v;
  SetShape(s);
}

void SymTrack::SetValueE(int32_t v) {
  Shape s = ShapeOf();
  s.valueE = v;
  SetShape(s);
}

void SymTrack::SetGroupNumber(int32_t n) {
  if (rare_ || n != 0) MakeRare().groupNumber = n;
}


const int32_t* SymTrack::MapRect() const { return view_ ? view_->mapRect : kNoMapPoints; }

SymTrack::Link SymTrack::LinkByCode(int32_t code) const {
  if (!(code & 2)) {
    const uintptr_t bits = links_[code & 1];
    return {reinterpret_cast<SymTrack*>(bits & ~uintptr_t{3}), static_cast<int32_t>(bits & 3)};
  }
  return BranchBlock() ? BranchBlock()->links[code & 1] : Link();
}

static_assert(alignof(SymTrack) >= 4, "a link keeps its code in the partner address's low bits");

void SymTrack::SetLink(int32_t code, Link link) {
  link.code &= 3;
  if (code & 2)
    MakeBranch().links[code & 1] = link;
  else
    links_[code & 1] = reinterpret_cast<uintptr_t>(link.track) | static_cast<uintptr_t>(link.code);
}

const std::string& SymTrack::RareText(uint8_t slot) const {
  if (rare_)
    for (const auto& [s, text] : rare_->texts)
      if (s == slot) return text;
  return kNoText;
}

// A reference that stays good until another slot is made.
std::string& SymTrack::MakeText(uint8_t slot) {
  auto& texts = MakeRare().texts;
  auto at = texts.begin();
  while (at != texts.end() && at->first < slot) ++at;
  if (at != texts.end() && at->first == slot) return at->second;
  return texts.insert(at, {slot, std::string()})->second;
}

void SymTrack::SetText(uint8_t slot, std::string text) {
  if (!text.empty() || !RareText(slot).empty()) MakeText(slot) = std::move(text);
}

const std::string& SymTrack::Event(int n) const { return RareText(static_cast<uint8_t>(n % 3)); }
const std::string& SymTrack::EventAll(int n) const {
  return RareText(static_cast<uint8_t>(kEventAll + n % 3));
}
const std::string& SymTrack::Isolated() const { return RareText(kIsolated); }
double SymTrack::Number(int slot) const {
  if (slot < kNumbers) {
    const int32_t whole = slot < kShapeNumbers ? ShapeOf().numbers[slot] : numbers_[slot - kShapeNumbers];
    if (whole != kNumberInRare) return whole / kNumberScale;
  }
  if (rare_ && rare_->odd)
    for (const auto& [s, v] : rare_->odd->numbers)
      if (s == slot) return v;
  return slot == kOverhead ? -1 : 0;
}

void SymTrack::SetNumber(int slot, double v) {
  int32_t n = 0;
  const bool whole = slot < kNumbers && AsTenThousandths(v, n) && n != kNumberInRare;
  int32_t* place = slot < kNumbers ? WholeInPlace(slot) : nullptr;
  const int32_t old = slot >= kNumbers ? 0 : place ? *place : ShapeOf().numbers[slot];
  if (whole) {
    if (old == kNumberInRare) {
      auto& list = rare_->odd->numbers;
      list.erase(std::remove_if(list.begin(), list.end(), [slot](const auto& e) { return e.first == slot; }),
                 list.end());
    }
  } else {
    auto& list = MakeOdd().numbers;
    bool found = false;
    for (auto& [s, value] : list)
      if (s == slot) {
        value = v;
        found = true;
        break;
      }
    if (!found) list.emplace_back(static_cast<uint8_t>(slot), v);
    if (slot >= kNumbers) return;
    n = kNumberInRare;
  }
  if (place) {
    *place = n;
  } else if (old != n) {
    Shape s = ShapeOf();
    s.numbers[slot] = n;
    SetShape(s);
  }
}

void SymTrack::TakePendingNumber() {
  if (pendingSlot >= 0) SetNumber(pendingSlot, numberScratch);
  pendingSlot = -1;
}

char SymTrack::BindNumber(SymField& f, int slot, char code) {
  if (f.writing) {
    numberScratch = Number(slot);
  } else {
    numberScratch = 0;
    pendingSlot = slot;
  }
  f.Set(numberScratch);
  return code;
}

SymTexture SymTrack::Texture(int which) const {
  SymTexture t;
  t.file = ShapeOf().files[which];
  if (rare_ && rare_->odd) {
    const uint32_t* c = rare_->odd->colours.data() + 3 * which;
    t.ambient = c[0];
    t.diffuse = c[1];
    t.specular = c[2];
  }
  return t;
}

void SymTrack::SetTexture(int which, const SymTexture& t) {
  if (Shape* reading = ReadingShape()) {
    reading->files[which] = t.file;
  } else if (ShapeOf().files[which] != t.file) {
    Shape s = ShapeOf();
    s.files[which] = t.file;
    SetShape(s);
  }
  const bool white = t.ambient == 0xFFFFFF && t.diffuse == 0xFFFFFF && t.specular == 0xFFFFFF;
  if (white && !(rare_ && rare_->odd)) return;
  uint32_t* c = MakeOdd().colours.data() + 3 * which;
  c[0] = t.ambient;
  c[1] = t.diffuse;
  c[2] = t.specular;
}

const std::vector<SymInclude*>& SymTrack::Poles() const { return Ties() ? Ties()->poles : kNoPoles; }

void SymTrack::SetEvent(int n, std::string text) { SetText(static_cast<uint8_t>(n % 3), std::move(text)); }
void SymTrack::SetEventAll(int n, std::string text) {
  SetText(static_cast<uint8_t>(kEventAll + n % 3), std::move(text));
}
void SymTrack::SetIsolated(std::string text) { SetText(kIsolated, std::move(text)); }
void SymTrack::SetOverhead(double v) {
  if (rare_ || v != -1) SetNumber(kOverhead, v);
}
void SymTrack::SetVRadius(double v) {
  if (rare_ || v != 0) SetNumber(kVRadius, v);
}
void SymTrack::SetAttached(int slot, SymInclude* include) {
  if (Ties() || include) MakeTies().attached[slot % 3] = include;
}
void SymTrack::SetArcInfo(SymInclude* include) {
  if (Ties() || include) MakeTies().arcInfo = include;
}

const int32_t* SymTrack::MapPoints() const { return view_ ? view_->mapPoints : kNoMapPoints; }

double SymTrack::TurnAngle() const {
  if (straight) return 0;
  const double cross = vector1.x * vector2.z - vector2.x * vector1.z;
  if (cross == 0) return 0;
  const double l1 = HypotXZ(vector1), l2 = HypotXZ(vector2);
  return std::asin(std::clamp(cross / (l1 * l2), -1.0, 1.0));
}

SymPoint SymTrack::ArcCentre() const {
  SymPoint c;
  if (straight) return c;
  if (vector1.x * vector2.z - vector2.x * vector1.z == 0) return c;
  const double turn = TurnAngle();
  SymPoint n1 = point1, n2 = point2;
  n1.x += vector1.z;
  n1.z -= vector1.x;
  n2.x += vector2.z;
  n2.z -= vector2.x;
  IntersectLinesXZ(c, point1, n1, point2, n2);
  if (radius > 0) {
    const double mx = (point1.x + point2.x) / 2, mz = (point1.z + point2.z) / 2;
    const double vx = point2.x - point1.x, vz = point2.z - point1.z;
    const double phi = std::atan2(vx, vz);
    const double h = std::hypot(vx, vz) / 2;
    if (h < radius) {
      double e = std::sqrt(radius * radius - h * h);
      if (turn < 0) e = -e;
      c.x = mx + std::cos(phi) * e;
      c.z = mz - std::sin(phi) * e;
    }
  }
  return c;
}

// Ends 1..4 by number (any other number gives end 4).
SymNumberPoint& SymTrack::Point(int n) {
  if (n == 1) return point1;
  if (n == 2) return point2;
  return n == 3 ? MakeBranch().point3 : MakeBranch().point4;
}
const SymNumberPoint& SymTrack::Point(int n) const {
  if (n == 1) return point1;
  if (n == 2) return point2;
  if (!BranchBlock()) return kNoPoint;
  return n == 3 ? BranchBlock()->point3 : BranchBlock()->point4;
}
SymNumberPoint& SymTrack::Vector(int n) {
  if (n == 1) return vector1;
  if (n == 2) return vector2;
  return n == 3 ? MakeBranch().vector3 : MakeBranch().vector4;
}
const SymNumberPoint& SymTrack::Vector(int n) const {
  if (n == 1) return vector1;
  if (n == 2) return vector2;
  if (!BranchBlock()) return kNoPoint;
  return n == 3 ? BranchBlock()->vector3 : BranchBlock()->vector4;
}
void SymTrack::SetCant(int n, double v) {
  if (n == 1 || n == 2)
    SetNumber(n == 1 ? kCant1 : kCant2, v);
  else
    (n == 3 ? MakeBranch().cant3 : MakeBranch().cant4) = v;
}
double SymTrack::Cant(int n) const {
  if (n == 1 || n == 2) return Number(n == 1 ? kCant1 : kCant2);
  if (!BranchBlock()) return 0;
  return n == 3 ? BranchBlock()->cant3 : BranchBlock()->cant4;
}

std::string SymTrack::KindText() const {
  if (kind >= 1 && kind <= 16) return std::string(KeywordAt(symwords::TrackKinds, kind - 1));
  const std::string& word = RareText(kUnlistedKind);
  return word.empty() ? "ERROR" : word;
}

std::string SymTrack::EnvironmentText() const {
  if (environment >= 1 && environment <= 16)
    return std::string(KeywordAt(symwords::TrackKinds, environment - 1));
  const std::string& word = RareText(kUnlistedEnvironment);
  return word.empty() ? "ERROR" : word;
}

void SymTrack::SetUnlistedWord(int which, std::string word) {
  SetText(which ? kUnlistedEnvironment : kUnlistedKind, std::move(word));
}

void SymTrack::Position(SymPoint& p) const { p.Midpoint(point1, point2); }

// ---------------------------------------------------------------------------------------------
// Schema

int SymTrack::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SchemaReadBegin(*this, *buffer, inComment);
  readShape_ = ShapeOf();
  readingShape_ = 1;
  const int code = ReadFields(*buffer, pos);
  FinishReadingShape();
  return code;
}

// The fields as the schema below reads them, in its order, with its failure codes and what it
// keeps of a read that fails on the way; read straight, as every scenery has tracks by the ten
// thousand and a walk of the schema asks for each of their thirty-odd entries one by one.
int SymTrack::ReadFields(SymBuffer& buf, SymPos& pos) {
  // A number for a slot of the compact store; true when it failed (the slot keeps what it had).
  // The numbers each slot read last on this thread, as their bits, and whether they are whole
  // ten-thousandths (which): the tracks of a scenery repeat most of them (the gauge, the profile's
  // values, the cants), and the same double gives the same answer.
  struct LastNumber {
    uint64_t bits = 0;  // +0, the whole number 0
    int32_t whole = 0;
    bool isWhole = true;
  };
  thread_local LastNumber last[kNumbers];
  const auto number = [&](int slot, char code) {
    double v = 0;
    if (code == 'D' ? buf.ReadDouble(pos, v) : buf.ReadDoubleP(pos, v)) return true;
    // The usual number, whole ten-thousandths into a slot held in place that holds such a number
    // too, is stored as SetNumber stores it; it takes any other.
    int32_t* place = slot < kNumbers ? WholeInPlace(slot) : nullptr;
    if (place && *place != kNumberInRare) {
      LastNumber& l = last[slot];
      const uint64_t bits = std::bit_cast<uint64_t>(v);
      if (l.bits != bits) {
        int32_t n = 0;
        l.isWhole = AsTenThousandths(v, n) && n != kNumberInRare;
        l.whole = n;
        l.bits = bits;
      }
      if (l.isWhole) {
        *place = l.whole;
        return false;
      }
    }
    SetNumber(slot, v);
    return false;
  };
  kind = static_cast<uint8_t>(ReadListWord(buf, pos, kTrackKinds));
  // A word outside the list reads as kind 0; it is kept and written back as read. (A track
  // without the rare block has no such word to clear.)
  if (kind == 0 || rare_) SetUnlistedWord(0, kind == 0 ? WordAt(&buf, buf.TokenStart()) : "");
  if (buf.ReadDoubleP(pos, chainage)) return 'P';
  if (number(kValueA, 'D')) return 'D';
  if (number(kValueB, 'P')) return 'P';
  if (number(kValueC, 'D')) return 'D';
  if (buf.ReadInt(pos, readShape_.valueD)) return 'I';
  if (buf.ReadInt(pos, readShape_.valueE)) return 'I';
  environment = static_cast<uint8_t>(ReadListWord(buf, pos, kTrackKinds));
  if (environment == 0 || rare_) SetUnlistedWord(1, environment == 0 ? WordAt(&buf, buf.TokenStart()) : "");
  const int visibility = ReadListWord(buf, pos, kVisibility);
  if (visibility == 0) return '^';
  if (visibility == 3) {
    // Only a visible track gives its textures and profile.
    visible = 1;
    if (buf.ReadTexture(pos, textureScratch)) return 'X';
    SetTexture(0, textureScratch);
    if (number(kTexture1Value, 'D')) return 'D';
    if (buf.ReadTexture(pos, textureScratch)) return 'X';
    SetTexture(1, textureScratch);
    if (number(kTexture2Value, 'D')) return 'D';
    if (number(kTexture2Value + 1, 'P')) return 'P';
    if (number(kTexture2Value + 2, 'D')) return 'D';
  }
  FinishReadingShape();
  if (buf.ReadPoint(pos, point1)) return '3';
  if (number(kCant1, 'P')) return 'P';
  if (buf.ReadPoint(pos, vector1)) return '3';
  if (buf.ReadPoint(pos, vector2)) return '3';
  if (buf.ReadPoint(pos, point2)) return '3';
  if (number(kCant2, 'P')) return 'P';
  if (buf.ReadDouble(pos, radius)) return 'D';
  if (HasBranch()) {
    if (buf.ReadPoint(pos, MakeBranch().point3)) return '3';
    Branch& b = MakeBranch();
    if (buf.ReadDoubleP(pos, b.cant3)) return 'P';
    if (buf.ReadPoint(pos, b.vector3)) return '3';
    if (buf.ReadPoint(pos, b.vector4)) return '3';
    if (buf.ReadPoint(pos, b.point4)) return '3';
    if (buf.ReadDoubleP(pos, b.cant4)) return 'P';
    if (buf.ReadDouble(pos, b.radius2)) return 'D';
  }
  // The optional keywords, each with its value, up to "endtrack".
  for (;;) {
    const int word = ReadListWord(buf, pos, kTrackKeywords);
    if (word == 0) return '^';
    if (word == 1) return SchemaReadEnd(*this, buf, pos);
    if (word <= 8) {
      // The slot is made before its word is read, as the schema binds it.
      std::string& text = MakeText(word <= 7 ? static_cast<uint8_t>(word - 2) : uint8_t{kIsolated});
      std::string_view value;
      if (buf.NextTokenView(pos, value) == 0) return 'S';
      text = value;
    } else if (number(word == 9 ? int{kOverhead} : word == 10 ? int{kVelocity} : int{kVRadius}, 'D')) {
      return 'D';
    }
  }
}

char SymTrack::ParamSchema(int& index, SymField& f, int& aux) {
  if (!f.writing) {
    // A read starts afresh (an earlier read that failed may have left its number behind, and
    // that track is gone); any later step first takes the number the step before it read.
    if (index <= 1) {
      pendingSlot = -1;
      readShape_ = ShapeOf();
      readingShape_ = 1;
    } else {
      TakePendingNumber();
      if (index >= 20) FinishReadingShape();
    }
  }
  switch (index) {
    case 0:
      return ' ';
    case 1:
      // A word outside the list reads as kind 0; it is kept and written back as read.
      if (f.writing && (kind < 1 || kind > 16)) {
        wordScratch = KindText();
        f.Set(wordScratch);
        return 'S';
      }
      f.Set(kind);
      return 'Y';
    case 2:
      if (!f.writing)
        SetUnlistedWord(0, kind == 0 ? WordAt(Source(), Source() ? Source()->TokenStart() : nullptr) : "");
      f.Set(chainage);
      return 'P';
    case 3:
      return BindNumber(f, kValueA, 'D');
    case 4:
      return BindNumber(f, kValueB, 'P');
    case 5:
      return BindNumber(f, kValueC, 'D');
    case 6:
    case 7:
      // Read straight into the shape being read; written from a copy.
      if (!f.writing && ReadingShape()) {
        f.Set(index == 6 ? readShape_.valueD : readShape_.valueE);
      } else {
        wholeScratch = index == 6 ? ValueD() : ValueE();
        f.Set(wholeScratch);
      }
      return 'I';
    case 8:
      if (f.writing && (environment < 1 || environment > 16)) {
        wordScratch = EnvironmentText();
        f.Set(wordScratch);
        return 'S';
      }
      f.Set(environment);
      return 'Y';
    case 9:
      if (!f.writing)
        SetUnlistedWord(
            1, environment == 0 ? WordAt(Source(), Source() ? Source()->TokenStart() : nullptr) : "");
      f.Word(";unvis;novis;vis;");
      if (f.writing) aux = visible ? 3 : 2;
      return 'E';
    case 11:
    case 12:
      index = 19;  // next 20
      return '|';
    case 13:
      return '~';
    case 14:
    case 16:
      if (!f.writing && index == 14) visible = 1;
      if (f.writing) textureScratch = Texture(index == 16);
      f.Set(textureScratch);
      return 'X';
    case 15:
      if (!f.writing) SetTexture(0, textureScratch);
      return BindNumber(f, kTexture1Value, 'D');
    case 17:
      if (!f.writing) SetTexture(1, textureScratch);
      return BindNumber(f, kTexture2Value, 'D');
    case 18:
      return BindNumber(f, kTexture2Value + 1, 'P');
    case 19:
      return BindNumber(f, kTexture2Value + 2, 'D');
    case 20:
    case 23:
    case 25:
    case 27:
    case 30:
    case 32:
    case 35:
    case 37:
    case 39:
    case 42:
      return '~';
    case 21:
      f.Set(point1);
      return '3';
    case 22:
      return BindNumber(f, kCant1, 'P');
    case 24:
      f.Set(vector1);
      return '3';
    case 26:
      f.Set(vector2);
      return '3';
    case 28:
      f.Set(point2);
      return '3';
    case 29:
      return BindNumber(f, kCant2, 'P');
    case 31:
      if (!HasBranch()) index = 43;  // next 44
      f.Set(radius);
      return 'D';
    case 33:
      f.Set(MakeBranch().point3);
      return '3';
    case 34:
      f.Set(MakeBranch().cant3);
      return 'P';
    case 36:
      f.Set(MakeBranch().vector3);
      return '3';
    case 38:
      f.Set(MakeBranch().vector4);
      return '3';
    case 40:
      f.Set(MakeBranch().point4);
      return '3';
    case 41:
      f.Set(MakeBranch().cant4);
      return 'P';
    case 43:
      f.Set(MakeBranch().radius2);
      return 'D';
    case 44:
      if (f.writing) aux = 1;
      return '~';
    case 45: {
      f.Word(
          ";endtrack;event0;event1;event2;eventall0;eventall1;eventall2;isolated;overhead;velocity;vradius;");
      if (!f.writing) return 'E';
      // Every present keyword once, in list order, then "endtrack".
      const bool present[12] = {false,
                                false,
                                !Event(0).empty(),
                                !Event(1).empty(),
                                !Event(2).empty(),
                                !EventAll(0).empty(),
                                !EventAll(1).empty(),
                                !EventAll(2).empty(),
                                !Isolated().empty(),
                                Overhead() != -1,
                                Velocity() != -1,
                                VRadius() != 0};
      int k = aux <= 1 ? 2 : aux + 1;
      while (k <= 11 && !present[k]) ++k;
      aux = k <= 11 ? k : 1;
      return 'E';
    }
    case 47:
      return ';';
    case 48:
      f.Set(MakeText(0));
      index = 57;
      return 'S';
    case 49:
      f.Set(MakeText(1));
      index = 57;
      return 'S';
    case 50:
      f.Set(MakeText(2));
      index = 57;
      return 'S';
    case 51:
      f.Set(MakeText(3));
      index = 57;
      return 'S';
    case 52:
      f.Set(MakeText(4));
      index = 57;
      return 'S';
    case 53:
      f.Set(MakeText(5));
      index = 57;
      return 'S';
    case 54:
      f.Set(MakeText(kIsolated));
      index = 57;
      return 'S';
    case 55:
      index = 57;
      return BindNumber(f, kOverhead, 'D');
    case 56:
      index = 57;
      return BindNumber(f, kVelocity, 'D');
    case 57:
      return BindNumber(f, kVRadius, 'D');
    case 58:
      index = 44;  // next 45
      return '~';
    default:
      return '^';
  }
}

// ---------------------------------------------------------------------------------------------
// Check and derived values

uint8_t SymTrack::Check() {
  // True when a tiny number became 0 (a zero of either sign gives the same chord); `value` is the
  // number's double, which follows it.
  auto small = [](double& value, SymNumber& v) {
    const double was = value;
    if (!(std::fabs(was) < 0.00005)) return false;
    // A +0 stays as it is: its value is the very one set here (most of a track's numbers are).
    if (was == 0 && !std::signbit(was)) return false;
    v = 0;
    value = 0;
    return was != 0;
  };
  // A chord length of the ends as they stood stays the length once they move.
  const double before = Length();
  // The ends and the handles as doubles, worked out once: below, the ends change only where the
  // track is split, which ends the check, and the handles only where they are cleared (the copies
  // follow every change).
  SymPoint p1 = point1, p2 = point2;
  const bool movedStart = small(p1.y, point1.y), movedEnd = small(p2.y, point2.y);  // both ends, always
  const bool moved = movedStart || movedEnd;
  if (moved && chordLength_) SetLength(before);
  SymPoint v1 = vector1, v2 = vector2;
  small(v1.x, vector1.x);
  small(v1.y, vector1.y);
  small(v1.z, vector1.z);
  small(v2.x, vector2.x);
  small(v2.y, vector2.y);
  small(v2.z, vector2.z);
  straight = ZeroInXZ(v1) || ZeroInXZ(v2);
  const double chord = SymPoint::Distance(p1, p2);
  // Length() while the ends stand as they are.
  const auto length = [&] { return chordLength_ ? chord : length_.Value(); };
  if (length() < chord) StoreLength(chord, chord);
  uint8_t code = static_cast<uint8_t>(flags & symflag::ErrorMask);

  if (!HasBranch()) {
    if (chord < 0.0005) code = 76;
    if (!straight) {
      SymPoint a = p1, b = p2;
      a.Add(v1);
      b.Add(v2);
      if (HorizontalDistance(a, b) > chord || HorizontalDistance(a, p2) > chord ||
          HorizontalDistance(b, p1) > chord)
        code = 81;
      if (code == 81) {
        code = 0;
        bool split = false;
        if (v1.Length() <= 0.67 * chord && v2.Length() <= 0.67 * chord && checkSplitDepth < kMaxCheckSplits) {
          flags &= ~symflag::ErrorMask;
          ++checkSplitDepth;
          split = SplitInTwo(false) != nullptr;
          --checkSplitDepth;
          // The split checked both halves; this one's values are those of its first half now.
          if (split) return static_cast<uint8_t>(flags & symflag::ErrorMask);
        }
        if (!split) {
          vector1 = SymPoint();
          vector2 = SymPoint();
          v1 = v2 = SymPoint();
          radius = 0;
          straight = 1;
          MarkModified();
        }
      }
      if (!straight && radius < 0) {
        const double l1 = HypotXZ(v1), l2 = HypotXZ(v2);
        const double d = HorizontalDistance(a, b);
        const double cross = v1.x * v2.z - v2.x * v1.z;
        const double limit = 0.002 * chord + 0.005;
        if (l1 != 0 && l2 != 0 && std::fabs(l1 - l2) < limit && std::fabs(l1 - d) < limit &&
            std::fabs(l2 - d) < limit && std::fabs(cross) / (l1 * l2) > 0.01)
          equalHandles = 1;
      }
    }
  }

  // The turn and the arc's centre are worked out from the geometry when asked (TurnAngle,
  // ArcCentre), so no stale copy outlives a change of the ends.
  if (straight) {
    if (v1.x != 0 || v1.y != 0 || v1.z != 0 || v2.x != 0 || v2.y != 0 || v2.z != 0) {
      vector1 = SymPoint();
      vector2 = SymPoint();
      MarkModified();
    }
    if (std::fabs(length() - chord) > 0.0001) StoreLength(chord, chord);
  }
  flags = (flags & ~symflag::ErrorMask) | code;
  return code;
}

void SymTrack::StoreLength(double v, double chord) {
  if (std::memcmp(&v, &chord, sizeof v) == 0) {
    length_ = 0;
    chordLength_ = 1;
  } else {
    SetLength(v);
  }
}

namespace {

// MapUnit, in line: the map units are worked out eight at a time. It cuts toward zero itself, so
// a value cut first (std::trunc, several steps without SSE4.1) gives the same unit.
inline int32_t Unit(double v) {
  if (!(v > -2147483648.0 && v < 2147483647.0)) return v > 0 ? 2147483647 : -2147483647;
  return static_cast<int32_t>(v);
}

// The map units of one branch (8 numbers at `m`) from its values, `o` the track's origin.
void BranchMapUnits(int32_t* m, const SymPoint& o, const SymPoint& p1, const SymPoint& v1, const SymPoint& v2,
                    const SymPoint& p2, bool curved) {
  const double scale = MapScale;
  auto mx = [&](double x) { return Unit(-scale * (x + o.x) + 0.5); };
  auto mz = [&](double z) { return Unit(-scale * (z + o.z) + 0.5); };
  auto third = [](int64_t twice, int64_t once) {
    return Unit(static_cast<double>(twice * 2 + once) * (1.0 / 3) + 0.5);
  };
  m[0] = mx(p1.x);
  m[1] = mz(p1.z);
  m[6] = mx(p2.x);
  m[7] = mz(p2.z);
  if (curved) {
    m[2] = mx(p1.x + v1.x);
    m[3] = mz(p1.z + v1.z);
    m[4] = mx(p2.x + v2.x);
    m[5] = mz(p2.z + v2.z);
  } else {
    m[2] = third(m[0], m[6]);
    m[3] = third(m[1], m[7]);
    m[4] = third(m[6], m[0]);
    m[5] = third(m[7], m[1]);
  }
}

void MainMapRect(int32_t* mapRect, const int32_t* mapPoints) {
  mapRect[0] = std::min(mapPoints[0], mapPoints[6]);
  mapRect[1] = std::min(mapPoints[1], mapPoints[7]);
  mapRect[2] = std::max(mapPoints[0], mapPoints[6]);
  mapRect[3] = std::max(mapPoints[1], mapPoints[7]);
}

// A moved point stored: a number that kept its value (a shift leaves the height, a turn about the
// point itself all three) keeps its decimal, which storing it again would give anyway.
void StoreMoved(SymNumber& n, double was, double v) {
  if (std::bit_cast<uint64_t>(was) == std::bit_cast<uint64_t>(v) && n.Decimal()) return;
  n = v;
}
void StoreMoved(SymNumberPoint& n, const SymPoint& was, const SymPoint& p) {
  StoreMoved(n.x, was.x, p.x);
  StoreMoved(n.y, was.y, p.y);
  StoreMoved(n.z, was.z, p.z);
}

}  // namespace

void SymTrack::UpdateGeometry() {
  SymPoint o;
  Origin(o);
  if (!view_) view_ = std::make_unique<View>();
  BranchMapUnits(view_->mapPoints, o, point1, vector1, vector2, point2, !straight);
  MainMapRect(view_->mapRect, view_->mapPoints);
  if (HasBranch()) BranchMapUnits(view_->mapPoints + 8, o, Point(3), Vector(3), Vector(4), Point(4), true);
  view_->mapLength = Unit(MapScale * Length());
}

// ---------------------------------------------------------------------------------------------
// Copies and moves

SymTrack* SymTrack::CopyFrom() const {
  auto* c = new SymTrack(Owner());
  c->maxRange = maxRange;
  c->minRange = minRange;
  c->SetNodeName(NodeName() == "none" ? Name() : Name() + "a");
  // The copy has no source text of its own: it never owns this track's buffer and is written
  // from its fields.
  c->flags = (flags & ~symflag::OwnsSource) | symflag::Modified;
  c->kind = kind;
  c->SetUnlistedWord(0, RareText(kUnlistedKind));
  c->SetUnlistedWord(1, RareText(kUnlistedEnvironment));
  // The copy's ends are this track's, so a chord length stays one.
  c->length_ = length_;
  c->chordLength_ = chordLength_;
  // The copy shares this track's shape as it stands (a fresh track has none of its own).
  if (shape_) SymString::ShareAgain(reinterpret_cast<const char*>(shape_));
  c->shape_ = shape_;
  for (int slot = 0; slot < kNumbers; ++slot) c->SetNumber(slot, Number(slot));
  c->environment = environment;
  c->visible = visible;
  c->SetTexture1(Texture1());
  c->SetTexture2(Texture2());
  c->point1 = point1;
  c->vector1 = vector1;
  c->vector2 = vector2;
  c->point2 = point2;
  c->radius = radius;
  if (BranchBlock()) {
    Branch& b = c->MakeBranch();
    b.point3 = BranchBlock()->point3;
    b.cant3 = BranchBlock()->cant3;
    b.vector3 = BranchBlock()->vector3;
    b.vector4 = BranchBlock()->vector4;
    b.point4 = BranchBlock()->point4;
    b.cant4 = BranchBlock()->cant4;
    b.radius2 = BranchBlock()->radius2;
  }
  c->SetIsolated(Isolated());
  c->SetOverhead(Overhead());
  c->straight = straight;
  c->equalHandles = equalHandles;
  c->SetLineBreaks(std::min(LineBreaks(), 2));
  c->direction = 0;
  // Right after this track; while this track is still being read it has no follower yet and the
  // reader appends after the pair.
  InsertChain(const_cast<SymTrack*>(this), c, Next());
  if (CurrentScenery && CurrentScenery->HasLists()) CurrentScenery->IndexItem(*c);
  return c;
}

void SymTrack::TransformEnds(const SymTransform& t1, const SymTransform& t2) {
  PinLength();
  TransformBranch(point1, vector1, vector2, point2, !straight, t1, t2);
  if (kind == symtrack::Switch && ZeroInXZ(Vector(3)) && ZeroInXZ(Vector(4))) {
    Point(3).Transform(t1);
    Point(4).Transform(t2);
  } else if (kind == symtrack::Switch || kind == symtrack::Cross || kind == symtrack::Tributary) {
    Branch& b = MakeBranch();
    TransformBranch(b.point3, b.vector3, b.vector4, b.point4, true, t1, t2);
  }
  MarkModified();
}

void SymTrack::TransformEndsInView(const SymTransform& t1, const SymTransform& t2, const SymPoint& end1,
                                   const SymPoint& end2, const SymPoint& origin) {
  // A second branch (or the ends a switch keeps there) takes the whole way.
  if (kind == symtrack::Switch || kind == symtrack::Cross || kind == symtrack::Tributary) {
    TransformEnds(t1, t2);
    UpdateGeometry();
    return;
  }
  // PinLength with the chord of the ends in hand.
  const double length = chordLength_ ? SymPoint::Distance(end1, end2) : length_.Value();
  if (chordLength_) SetLength(length);
  const bool curved = !straight;
  SymPoint a = end1, b, c, d = end2;
  if (curved) b = vector1, c = vector2;
  TransformBranch(a, b, c, d, curved, t1, t2);
  StoreMoved(point1, end1, a);
  StoreMoved(point2, end2, d);
  if (curved) {
    vector1 = b;
    vector2 = c;
  }
  MarkModified();
  // UpdateGeometry on the values just stored, which read back as they are.
  if (!view_) view_ = std::make_unique<View>();
  BranchMapUnits(view_->mapPoints, origin, a, b, c, d, curved);
  MainMapRect(view_->mapRect, view_->mapPoints);
  view_->mapLength = Unit(MapScale * length);
}

// Values B to E and the environment, as the key texts give them.
std::string SymTrack::ShapeValuesText() const {
  return RoundedInt(1000 * ValueB()) + ',' + RoundedInt(10 * ValueC()) + ',' + RoundedInt(1000.0 * ValueD()) +
         ',' + RoundedInt(10.0 * ValueE()) + ',' + std::to_string(environment);
}

std::string SymTrack::Texture1Text() const { return Texture1().FileText() + '=' + ShapeValuesText(); }

std::string SymTrack::Texture2Text() const { return Texture2().FileText() + '=' + ShapeValuesText(); }

std::string SymTrack::Texture2ProfileText() const {
  return Texture2().FileText() + ',' + RoundedInt(1000 * Texture2Value(0)) + ',' +
         RoundedInt(1000 * Texture2Value(1)) + ',' + RoundedInt(1000 * Texture2Value(2));
}

// ---------------------------------------------------------------------------------------------
// Splitting

SymTrack* SymTrack::SplitInTwo(bool fit) {
  if (kind == symtrack::Switch) return nullptr;
  SymTrack* c = StartSplit();
  // The chainage is in kilometres: the second half starts half the length further on.
  c->chainage = chainage + Length() / 1000;
  if (straight) {
    SymPoint m;
    m.MidpointRounded(point1, point2);
    c->point1 = m;
    point2 = m;
  } else {
    SplitCurveAtMiddle(*c);
  }
  return FinishSplit(*c, fit);
}
