#include "foreign/Ats2009.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "platform/Cp1250Literal.h"
#include "platform/ErrorText.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "store/Segments.h"
#include "store/Texts.h"

namespace foreign {

namespace fs = std::filesystem;
using store::StorePoint;
using store::VsfRecord;

namespace {

std::string Decimal(long long v) { return std::to_string(v); }

// Adds a line to a report of several faults of one file.
void Tell(std::string* error, const std::string& line) {
  if (!error) return;
  if (!error->empty()) *error += "\n";
  *error += line;
}

std::string Damaged(const fs::path& file) {
  return std::string("Plik "_cp.data()) + plat::ShownPathName(file) + " jest uszkodzony: "_cp.data();
}

// Reads at most `limit` bytes from the start of a file; `size` gets the file's whole length, so
// a damaged file costs no more memory than the table it is read into.
bool ReadUpTo(const fs::path& file, size_t limit, std::string& out, uint64_t& size, std::string* error) {
  return plat::ReadFilePrefix(file, limit, out, error, &size);
}

// Reads a table image: as many bytes as the file has, up to the image's size. A length other
// than the image's is reported (the original readers never checked it).
bool ReadImage(const fs::path& file, void* image, size_t bytes, std::string* error) {
  std::string data;
  uint64_t size = 0;
  if (!ReadUpTo(file, bytes, data, size, error)) return false;
  std::memcpy(image, data.data(), data.size());
  if (size != bytes) {
    Tell(error, Damaged(file) + "ma "_cp.data() + Decimal(static_cast<long long>(size)) +
                    " bajtów zamiast "_cp.data() + Decimal(static_cast<long long>(bytes)) + ".");
    return false;
  }
  return true;
}

// A count read from a file, cut into 0..10000 so that no row beyond the columns is ever used.
bool CutCount(LeI32& count, const fs::path& file, std::string* error) {
  const int32_t n = count;
  if (n >= 0 && n <= kAtsRows) return true;
  count = std::clamp(n, 0, kAtsRows);
  Tell(error,
       Damaged(file) + "liczba wierszy "_cp.data() + Decimal(n) + " spoza zakresu 0..10000."_cp.data());
  return false;
}

bool WriteBytes(const fs::path& file, const void* data, size_t size, std::string* error) {
  return plat::WriteFileAtomic(file, std::string_view(static_cast<const char*>(data), size), error);
}

int RowCount(const LeI32& count) { return std::clamp<int32_t>(count, 0, kAtsRows); }

// The next row of a table whose count is `count`, or -1 when it is full.
int NextRow(LeI32& count) {
  const int n = RowCount(count);
  if (n >= kAtsRows) return -1;
  count = n + 1;
  return n;
}

fs::path WithSuffix(const fs::path& base, const char* suffix) {
  fs::path p = base;
  p += suffix;
  return p;
}

}  // namespace

// ---- pole set ----

bool AtsPoleSet::PoleWritable(double x, double y, double angleRadians) {
  return plat::IsWritableNumber(x) && plat::IsWritableNumber(y) &&
         plat::IsWritableNumber(angleRadians * 180.0 / std::numbers::pi);
}

bool AtsTreeTable::Writable(double x, double y, double sizeA, double sizeB) {
  return plat::IsWritableNumber(x) && plat::IsWritableNumber(y) && plat::IsWritableNumber(sizeA) &&
         plat::IsWritableNumber(sizeB);
}

AtsPoleSet::AtsPoleSet() : image_(std::make_unique<Image>()) { Clear(); }

void AtsPoleSet::Clear() { std::memset(static_cast<void*>(image_.get()), 0, sizeof(Image)); }

int AtsPoleSet::AddPole(double x, double y, double angleRadians, int type) {
  if (!PoleWritable(x, y, angleRadians)) return -1;
  Image& d = *image_;
  const int row = NextRow(d.poleCount);
  if (row < 0) return -1;
  d.x[row] = float(x), d.y[row] = float(y);
  d.angle[row] = float(angleRadians * 180.0 / std::numbers::pi);
  d.type[row] = type;
  return row;
}

int AtsPoleSet::AddSpan(int from, int to, int flagA, int flagB, int flagC) {
  Image& d = *image_;
  const int row = NextRow(d.spanCount);
  if (row < 0) return -1;
  d.from[row] = from, d.to[row] = to;
  d.flagA[row] = flagA, d.flagB[row] = flagB, d.flagC[row] = flagC;
  return row;
}

bool AtsPoleSet::LoadFromFile(const fs::path& file, std::string* error) {
  if (error) error->clear();
  std::string data;
  uint64_t size = 0;
  if (!ReadUpTo(file, kFileBytes, data, size, error)) return false;
  std::memcpy(static_cast<void*>(image_.get()), data.data(), data.size());
  bool ok = true;
  if (size != kFileBytes) {
    Tell(error, Damaged(file) + "ma "_cp.data() + Decimal(static_cast<long long>(size)) +
                    " bajtów zamiast "_cp.data() + Decimal(kFileBytes) + ".");
    ok = false;
  }
  ok = CutCount(image_->poleCount, file, error) && ok;
  return CutCount(image_->spanCount, file, error) && ok;
}

bool AtsPoleSet::SaveToFile(const fs::path& file, std::string* error) const {
  return WriteBytes(file, image_.get(), kFileBytes, error);
}

int AtsPoleSet::PoleCount() const { return RowCount(image_->poleCount); }
int AtsPoleSet::SpanCount() const { return RowCount(image_->spanCount); }

// ---- tree table ----

AtsTreeTable::AtsTreeTable() : image_(std::make_unique<Image>()) { Clear(); }

void AtsTreeTable::Clear() { std::memset(static_cast<void*>(image_.get()), 0, sizeof(Image)); }

int AtsTreeTable::Add(double x, double y, double sizeA, double sizeB, int type) {
  if (!Writable(x, y, sizeA, sizeB)) return -1;
  Image& d = *image_;
  const int row = NextRow(d.count);
  if (row < 0) return -1;
  d.x[row] = float(x), d.y[row] = float(y);
  d.sizeA[row] = float(sizeA), d.sizeB[row] = float(sizeB);
  d.type[row] = type;
  return row;
}

size_t AtsTreeTable::FileBytes(int limit) { return 4 + 20 * size_t(std::clamp(limit, 0, kAtsRows)); }

bool AtsTreeTable::SaveToFile(const fs::path& file, int limit, std::string* error) {
  limit = std::clamp(limit, 0, kAtsRows);
  Image& d = *image_;
  const int count = std::min(RowCount(d.count), limit);
  d.count = count;
  std::string bytes(FileBytes(limit), '\0');
  size_t at = 0;
  auto put = [&](const void* column, size_t entry) {
    std::memcpy(bytes.data() + at, column, entry * size_t(count));
    at += entry * size_t(limit);  // the rows up to the limit stay zero
  };
  std::memcpy(bytes.data(), &d.count, 4);
  at = 4;
  put(d.x, 4), put(d.y, 4), put(d.sizeA, 4), put(d.sizeB, 4), put(d.type, 4);
  return plat::WriteFileAtomic(file, bytes, error);
}

int AtsTreeTable::Count() const { return RowCount(image_->count); }

// ---- building table ----

AtsBuildingTable::AtsBuildingTable() : image_(std::make_unique<Image>()) { Clear(); }

void AtsBuildingTable::Clear() { std::memset(static_cast<void*>(image_.get()), 0, sizeof(Image)); }

bool AtsBuildingTable::LoadFromFile(const fs::path& file, std::string* error) {
  if (error) error->clear();
  Clear();
  std::error_code ec;
  if (!fs::exists(file, ec)) return true;
  const bool read = ReadImage(file, image_.get(), kFileBytes, error);
  return CutCount(image_->count, file, error) && read;
}

bool AtsBuildingTable::SaveToFile(const fs::path& file, std::string* error) const {
  return WriteBytes(file, image_.get(), kFileBytes, error);
}

int AtsBuildingTable::Count() const { return RowCount(image_->count); }

// ---- track and road sets ----

void AtsSwitch::FillRouteTable() {
  const int32_t a = legs[0], b = legs[1], c = legs[2];
  const int32_t table[16] = {b, a, a, a, c, a, a, a, b, a, a, a, c, a, a, a};
  for (int i = 0; i < 16; ++i) routes[i] = table[i];
}

void AtsKomplet::Clear() {
  polylines.clear();
  polylines.shrink_to_fit();
  switches.clear();
  switches.shrink_to_fit();
}

void AtsKomplet::AllocatePolylines(int n) {
  // Value-initialised in one pass: a track set of a large store runs to tens of megabytes.
  polylines.clear();
  polylines.resize(size_t(std::max(n, 0)));
}

void AtsKomplet::AllocateSwitches(int n) { switches.assign(size_t(std::max(n, 0)), AtsSwitch{}); }

namespace {

// No map folder comes near this (a hundred thousand polylines); a file beyond it is damage, not
// data, and is read no further.
constexpr size_t kMaxListBytes = size_t(256) << 20;

// Reads `count` entries into a list sized by the count, but never beyond what the file holds: a
// count damaged into millions costs no memory the file does not back. 1 read, 0 read with a fault
// told, -1 not read (the reason told).
template <typename T>
int ReadEntries(const fs::path& file, int32_t count, std::vector<T>& out, std::string_view what,
                std::string* error) {
  out.clear();
  std::string data;
  uint64_t size = 0;
  const size_t want = size_t(std::max(count, 0)) * sizeof(T);
  if (!ReadUpTo(file, std::min(want, kMaxListBytes), data, size, error)) return -1;
  out.assign((data.size() + sizeof(T) - 1) / sizeof(T), T{});
  if (!data.empty()) std::memcpy(static_cast<void*>(out.data()), data.data(), data.size());
  if (size == want) return 1;
  Tell(error, Damaged(file) + "ma "_cp.data() + Decimal(static_cast<long long>(size)) +
                  " bajtów, a "_cp.data() + std::string(what) + " (" + Decimal(count) +
                  ") zajmują "_cp.data() + Decimal(static_cast<long long>(want)) + ".");
  return 0;
}

}  // namespace

bool AtsKomplet::LoadFromFiles(const fs::path& base, std::string* error) {
  if (error) error->clear();
  Clear();
  const fs::path counts = WithSuffix(base, "d.dat");
  std::string data;
  uint64_t size = 0;
  if (!ReadUpTo(counts, 8, data, size, error)) return false;
  bool ok = true;
  if (size != 8) {
    Tell(error, Damaged(counts) + "ma "_cp.data() + Decimal(static_cast<long long>(size)) +
                    " bajtów zamiast 8."_cp.data());
    ok = false;
  }
  data.resize(8, '\0');
  LeI32 words[2];
  std::memcpy(words, data.data(), 8);
  const int32_t polylineCount = words[0], switchCount = words[1];
  if (polylineCount < 0 || switchCount < 0) {
    Tell(error, Damaged(counts) + "ujemna liczba linii ("_cp.data() + Decimal(polylineCount) +
                    ") lub rozjazdów ("_cp.data() + Decimal(switchCount) + ").");
    ok = false;
  }
  const fs::path lines = WithSuffix(base, ".dat");
  const int linesRead = ReadEntries(lines, polylineCount, polylines, "linie"_cp.data(), error);
  if (linesRead < 0) return false;
  const int switchesRead =
      ReadEntries(WithSuffix(base, "r.dat"), switchCount, switches, "rozjazdy"_cp.data(), error);
  if (switchesRead < 0) return false;
  ok = ok && linesRead > 0 && switchesRead > 0;
  for (size_t p = 0; p < polylines.size(); ++p) {
    const int32_t n = polylines[p].vertexCount;
    if (n >= 0 && n <= kAtsMaxVertices) continue;
    polylines[p].vertexCount = std::clamp<int32_t>(n, 0, kAtsMaxVertices);
    Tell(error, Damaged(lines) + "linia "_cp.data() + Decimal(static_cast<long long>(p)) + " ma "_cp.data() +
                    Decimal(n) + " wierzchołków (dopuszczalne 0..100)."_cp.data());
    ok = false;
  }
  return ok;
}

bool AtsKomplet::SaveToFiles(const fs::path& base, std::string* error) const {
  LeI32 counts[2] = {PolylineCount(), SwitchCount()};
  if (!WriteBytes(WithSuffix(base, "d.dat"), counts, sizeof counts, error)) return false;
  if (!WriteBytes(WithSuffix(base, ".dat"), polylines.data(), polylines.size() * sizeof(AtsPolyline), error))
    return false;
  return SaveSwitches(base, error);
}

bool AtsKomplet::SaveSwitches(const fs::path& base, std::string* error) const {
  return WriteBytes(WithSuffix(base, "r.dat"), switches.data(), switches.size() * sizeof(AtsSwitch), error);
}

void AtsKomplet::ResolveSwitchLegs() {
  const int count = PolylineCount();
  for (int s = 1; s < SwitchCount(); ++s) {
    for (const LeI32& leg : switches[size_t(s)].legs) {
      const int32_t v = leg;
      // A leg naming no polyline of the set (a damaged file) is passed over; so is INT_MIN,
      // whose negation names none.
      if (v > 0 && v < count) {
        if (polylines[size_t(v)].startSwitch == 0) polylines[size_t(v)].startSwitch = s;
      } else if (v < 0 && v > -count) {
        if (polylines[size_t(-v)].endSwitch == 0) polylines[size_t(-v)].endSwitch = s;
      }
    }
  }
}

bool AtsKomplet::WriteText(std::string& out, std::string* error) const {
  constexpr std::string_view kReal = "######0.000";
  constexpr std::string_view kEol = "\r\n";
  auto num = [&out](int32_t v) { out += Decimal(v); };
  // The switches and polylines refer to each other by number, so none can be left out: the first
  // number that is not writable refuses the whole text, naming its entry.
  plat::NumberSink sink;
  std::string bad;
  const size_t start = out.size();
  auto real = [&out, kReal, &sink, &bad](float v, auto&& entry) {
    sink.Mark();
    plat::AppendWritable(out, kReal, double(v));
    if (sink.EntrySpoiled() && bad.empty()) bad = entry();
  };
  out += "//rozjazdy (";
  num(SwitchCount());
  out += "):";
  out += kEol;
  for (int s = 1; s < SwitchCount(); ++s) {
    const AtsSwitch& w = switches[size_t(s)];
    out += "r";
    num(s);
    out += ": { ";
    auto name = [s] { return "rozjazd r" + Decimal(s); };
    real(w.x, name);
    out += ", ";
    real(w.y, name);
    out += ", {";
    num(w.legs[0]), out += ", ", num(w.legs[1]), out += ", ", num(w.legs[2]), out += ", ", num(w.spare1);
    out += " }, {}, {";
    num(w.springDirection), out += ", ", num(w.spare2);
    out += " }, ";
    num(w.operation), out += ", ", num(w.decoderLines);
    out += "}";
    out += kEol;
  }
  out += kEol;
  out += "//linie (";
  num(PolylineCount());
  out += "):";
  out += kEol;
  for (int p = 1; p < PolylineCount(); ++p) {
    const AtsPolyline& l = polylines[size_t(p)];
    out += "{ ";
    num(l.vertexCount);
    out += ", { //linia ";
    num(p);
    out += kEol;
    const int n = std::clamp<int32_t>(l.vertexCount, 0, kAtsMaxVertices);
    for (int k = 0; k < n; ++k) {
      const AtsVertex& v = l.vertices[k];
      out += "{ ";
      auto name = [p, k] { return "linia " + Decimal(p) + ", punkt " + Decimal(k); };
      num(v.number), out += ", ", real(v.x, name), out += ", ", real(v.y, name), out += ", ",
          real(v.value, name);
      out += ", ", num(v.flags), out += ", ", num(v.spare);
      out += "},";
      out += kEol;
    }
    out += "...} ";
    num(l.startSwitch), out += ", ", num(l.endSwitch);
    out += "}";
    out += kEol;
    out += kEol;
  }
  if (bad.empty()) return true;
  out.resize(start);
  Tell(error, "Nie zapisano tekstu: "_cp.data() + bad + " ma liczbę nieokreśloną lub zbyt dużą."_cp.data());
  return false;
}

// ---- tracing out of a store ----

AtsWalk::AtsWalk(store::BinManager& s) : store_(s) {
  store::CurrentStore = &store_;
  const int slotCount = std::max(store_.SlotCount(), 0);
  marks_.assign(size_t(slotCount), 0);
  numbers_.assign(size_t(slotCount), 0);
  for (int n = 1; n < slotCount; ++n)
    if (const VsfRecord* r = store_.SlotAt(n)) marks_[size_t(n)] = uint8_t(store::RecordMark(r));
}

int AtsWalk::SlotIndex(const VsfRecord* r) const {
  const uint32_t id = r ? store_.IdOfAddress(r) : 0;
  const int n = int(id / store::kSlotBytes);
  return n >= 1 && n < int(marks_.size()) ? n : 0;
}

int AtsWalk::Mark(const VsfRecord* r) const {
  const int n = SlotIndex(r);
  return n ? marks_[size_t(n)] : 0;
}

void AtsWalk::SetMark(const VsfRecord* r, int mark) {
  if (const int n = SlotIndex(r)) marks_[size_t(n)] = uint8_t(mark & 63);
}

int AtsWalk::TurnoutNumber(const VsfRecord* r) const {
  const int n = SlotIndex(r);
  return n ? numbers_[size_t(n)] : 0;
}

void AtsWalk::SetTurnoutNumber(const VsfRecord* r, int number) {
  if (const int n = SlotIndex(r)) numbers_[size_t(n)] = number;
}

VsfRecord* AtsWalk::FirstSlotOf(VsfRecord* r) const {
  const int n = SlotIndex(r);
  if (!n) return nullptr;
  if (r->count >= 1) return r;
  VsfRecord* before = store_.SlotAt(n - 1);
  return before && before->count >= 2 && store_.SecondSlotOf(before) == r ? before : nullptr;
}

VsfRecord* AtsWalk::LiveTarget(uint32_t link) const {
  const int64_t n = link / store::kSlotBytes;
  if (link < store::kSlotBytes || n >= int64_t(marks_.size())) return nullptr;
  VsfRecord* t = store_.SlotAt(n);
  // A freed slot, a second slot or a record of another kind is no neighbour of a chain.
  return t && t->count >= 1 ? t : nullptr;
}

namespace {

// Whether the link table lists word `offset` of slot `slot` of record `first` in that role: the
// walk follows only the words that delete and relocation keep.
bool ListedLink(const VsfRecord* first, int slot, int offset, store::LinkRole role) {
  for (const store::LinkField& f : store::LinkFieldsOf(first))
    if (f.slot == slot && f.offset == offset && f.role == role) return true;
  return false;
}

}  // namespace

VsfRecord* AtsWalk::Step(VsfRecord* r, uint8_t& d, int* code) const {
  if (code) *code = 0;
  if (!r) return nullptr;
  const int offset = d ? 16 : 12;
  const uint32_t link = r->U32At(offset);
  if (code) *code = int(link & 3);
  VsfRecord* first = FirstSlotOf(r);
  if (!first || !ListedLink(first, first == r ? 0 : 1, offset, store::LinkRole::End)) return nullptr;
  VsfRecord* t = LiveTarget(link);
  const uint32_t end = link & 0x7F;
  if (!t || !store::IsPathSegment(t) || (end != 0 && end != 1 && end != 3)) return nullptr;
  // A branch is entered only where the target has one: a turnout without its second slot has none.
  if (end == 3 && (!(t->kind & 0x10) || !store::BranchSlot(t))) return nullptr;
  return store::NeighbourByDirection(r, d);
}

int AtsWalk::StopNumber(const VsfRecord* r, int offset) const {
  VsfRecord* first = FirstSlotOf(const_cast<VsfRecord*>(r));
  if (!first || !ListedLink(first, first == r ? 0 : 1, offset, store::LinkRole::Attached)) return 0;
  const VsfRecord* m = LiveTarget(r->U32At(offset));
  if (!m || (m->kind & 0xF007) != 0x9001) return 0;
  const uint8_t letter = m->Bytes()[108];
  if (letter != 'p' && letter != 'q') return 0;
  const int n = int(m->word108 >> 8) - 1000;
  return n > 0 ? n : 0;
}

int SwitchAlong(AtsWalk& walk, VsfRecord* r, uint8_t d) {
  if (!r) return 0;
  walk.SetMark(r, 0);
  for (int steps = 0; steps < store::kMaxChainSteps; ++steps) {
    int code = 0;
    VsfRecord* next = walk.Step(r, d, &code);
    if (!next) return 0;
    if (store::IsTrackSwitch(next)) return walk.TurnoutNumber(next);
    // Another two-slot record entered by its branch is walked along the branch.
    if (code == 3) next = store::BranchSlot(next);
    if (!next) return 0;
    walk.SetMark(next, 0);
    r = next;
  }
  ++walk.report.boundedWalks;
  return 0;
}

namespace {

float Metres(int32_t units) { return float(double(units) / store::kUnitsPerMetre); }

void PlaceVertex(AtsVertex& v, const StorePoint& p) { v.x = Metres(p.x), v.y = Metres(p.y); }

// The radius of a curve whose radius word is 0, from its own chord and the turn between its end
// directions (what a re-fit would store), so the export writes nothing into the store.
double CurveRadiusUnits(const VsfRecord* r) {
  const double h = std::fabs(store::ArcOfSegment(r));
  const double chord = std::hypot(store::Dx(r->points[store::kEnd2], r->points[store::kEnd1]),
                                  store::Dy(r->points[store::kEnd2], r->points[store::kEnd1]));
  if (h < 1e-12) return 1000000.0;
  return std::fabs(0.5 * chord / std::sin(0.5 * h));
}

// Sideways move of every second straight joint: ATS 2009 takes three vertices in line badly, so
// the joint steps 0.04 m to the left of the line from the vertex before it to the next end. The
// alternation keeps the polyline from drifting to one side.
void MoveJoint(AtsVertex& joint, const AtsVertex& before, const StorePoint& next) {
  const double bx = before.x, by = before.y;
  const double dx = double(next.x) / store::kUnitsPerMetre - bx,
               dy = double(next.y) / store::kUnitsPerMetre - by;
  const double len = std::hypot(dx, dy);
  if (!(len > 0) || !std::isfinite(len)) return;
  joint.x = float(double(joint.x) - 0.04 * dy / len);
  joint.y = float(double(joint.y) + 0.04 * dx / len);
}

}  // namespace

int AtsKomplet::TraceChain(AtsWalk& walk, int p, VsfRecord* r, bool stops, uint8_t d, VsfRecord** stoppedAt) {
  return TraceFrom(walk, p, r, stops, d, -1, stoppedAt);
}

int AtsKomplet::TraceFrom(AtsWalk& walk, int p, VsfRecord* r, bool stops, uint8_t d, int entered,
                          VsfRecord** stoppedAt) {
  if (stoppedAt) *stoppedAt = nullptr;
  if (!r || p < 0 || p >= PolylineCount()) return -1;
  AtsPolyline& line = polylines[size_t(p)];
  AtsVertex* v = line.vertices;
  PlaceVertex(v[0], d ? r->End1() : r->End2());
  v[0].value = float(double(r->width1) / 1000.0);
  int k = 1;
  int lastCode = entered;
  int previousType = 0;
  bool moveJoint = false;
  VsfRecord* stop = nullptr;
  for (int steps = 0;; ++steps) {
    if (steps >= store::kMaxChainSteps) {
      ++walk.report.boundedWalks;
      break;
    }
    const int type = r->kind & 7;
    const bool turnout = (r->kind & 0x10) != 0;
    const bool joint = type == 1 && !turnout && previousType == 1;
    StorePoint meet{};
    const bool meets =
        type != 1 && store::TangentIntersection(meet, r->End1(), r->Control1(), r->End2(), r->Control2());
    // A record that adds a vertex needs room for it and for its far end: a chain longer than a
    // polyline holds ends at the last record that fits.
    if ((joint || meets) && k + 1 >= kAtsMaxVertices) {
      ++walk.report.cutChains;
      break;
    }
    if (stops) {
      for (int offset : {96, 100}) {
        // A second stop link equal to the first is the same stop, read once.
        if (offset == 100 && r->word100 == r->word96) continue;
        const int n = walk.StopNumber(r, offset);
        if (n <= 0) continue;
        v[k].number = n;
        v[k].flags |= ((offset == 96) == (d != 0)) ? 1 : 2;
      }
    }
    if (joint) {
      ++k;
      v[k - 1].value = 0.01f;
      moveJoint = !moveJoint;
      if (moveJoint) MoveJoint(v[k - 1], v[k - 2], d ? r->End2() : r->End1());
    } else if (meets) {
      PlaceVertex(v[k], meet);
      const int32_t radius = r->offset;
      v[k].value = turnout
                       ? 50.0f
                       : float((radius != 0 ? double(radius) : CurveRadiusUnits(r)) / store::kUnitsPerMetre);
      ++k;
    }
    PlaceVertex(v[k], d ? r->End2() : r->End1());
    walk.SetMark(r, 0);
    previousType = r->kind & 0x17;
    if (lastCode >= 0 && turnout) {
      stop = walk.FirstSlotOf(r);
      break;
    }
    int code = 0;
    VsfRecord* next = walk.Step(r, d, &code);
    lastCode = code;
    if (!next) break;
    if (next->kind & 0x10) {
      if (code == 0) {
        stop = next;
        break;
      }
      if (code == 3) next = store::BranchSlot(next);
      if (!next) break;
    }
    r = next;
  }
  v[k].value = 36.0f;
  line.vertexCount = k + 1;
  if (stoppedAt) *stoppedAt = stop;
  return lastCode;
}

void AtsKomplet::TraceSwitchLeg(AtsWalk& walk, VsfRecord* t, int leg, bool stops) {
  const int s = walk.TurnoutNumber(t);
  if (s < 1 || s >= SwitchCount() || leg < 0 || leg > 2) return;
  AtsSwitch& w = switches[size_t(s)];
  const int b = w.legs[leg];
  if (b < 1 || b >= PolylineCount()) return;
  AtsPolyline& line = polylines[size_t(b)];
  line.startSwitch = s;
  line.vertices[0].x = w.x, line.vertices[0].y = w.y;
  VsfRecord* first = nullptr;
  uint8_t d = 1;
  int entered = -1;
  if (leg == 0) {
    d = 0;
    first = walk.Step(t, d, &entered);
    if (first && (first->kind & 0x10)) {
      if (entered == 0) {
        // Two turnouts joined at their ends 1: the polyline between them has no segment.
        line.vertices[0].value = float(double(t->width1) / 1000.0);
        PlaceVertex(line.vertices[1], first->End1());
        line.vertices[1].value = 36.0f;
        line.vertexCount = 2;
        if (const int s2 = walk.TurnoutNumber(first); s2 >= 1 && s2 < SwitchCount()) {
          line.endSwitch = s2;
          switches[size_t(s2)].legs[0] = -b;
        }
        return;
      }
      if (entered == 3) first = store::BranchSlot(first);
    } else {
      entered = -1;
    }
  } else if (leg == 1) {
    first = t;
  } else {
    first = store::BranchSlot(t);
  }
  if (!first) return;
  VsfRecord* stop = nullptr;
  const int code = TraceFrom(walk, b, first, stops, d, entered, &stop);
  if (!stop || !store::IsTrackSwitch(stop)) return;
  const int s2 = walk.TurnoutNumber(stop);
  if (s2 < 1 || s2 >= SwitchCount() || code < 0) return;
  line.endSwitch = s2;
  switches[size_t(s2)].legs[std::min(code, 2)] = -b;
}

namespace {

// Whether a road's end is free: no link, or one the walk would not follow.
bool FreeEnd(const AtsWalk& walk, VsfRecord* r, uint8_t d) { return walk.Step(r, d) == nullptr; }

}  // namespace

AtsTraceReport BuildAtsSets(store::BinManager& store, AtsKomplet& tracks, AtsKomplet& roads) {
  tracks.Clear();
  roads.Clear();
  AtsWalk walk(store);
  std::vector<VsfRecord*> turnouts;
  int freeEnds = 0;
  // 1. Path segments marked unwalked, turnouts numbered in slot order, free ends of roads counted.
  store.EachCountedSlot([&](VsfRecord* r) {
    if (store::IsPathSegment(r)) walk.SetMark(r, 2);
    if (store::IsTrackSwitch(r)) {
      turnouts.push_back(r);
      walk.SetTurnoutNumber(r, int(turnouts.size()));
    }
    if (store::IsRoad(r) && r->baseLink != 0) freeEnds += FreeEnd(walk, r, 0) + FreeEnd(walk, r, 1);
  });
  // 2, 3. A switch per turnout; every chain between two turnouts gets one polyline slot, owned by
  // its lower-numbered turnout.
  tracks.AllocateSwitches(int(turnouts.size()) + 1);
  int slot = 0;
  for (size_t i = 0; i < turnouts.size(); ++i) {
    VsfRecord* t = turnouts[i];
    const int s = int(i) + 1;
    AtsSwitch& w = tracks.switches[size_t(s)];
    if (t->Bytes()[108] == 'a') {
      w.operation = 1;
      w.springDirection = t->Bytes()[109] & 1;
    }
    const int towardsEnd1 = SwitchAlong(walk, t, 0);
    if (towardsEnd1 == 0 || towardsEnd1 > s) w.legs[0] = ++slot;
    const int towardsEnd2 = SwitchAlong(walk, t, 1);
    if (towardsEnd2 == 0 || towardsEnd2 > s) w.legs[1] = ++slot;
    if (VsfRecord* branch = store::BranchSlot(t)) {
      const int alongBranch = SwitchAlong(walk, branch, 1);
      if (alongBranch == 0 || alongBranch > s) w.legs[2] = ++slot;
    }
    w.x = Metres(t->End1().x), w.y = Metres(t->End1().y);
  }
  // 4. The track set gets its polylines; the road set one per open road chain that the free ends
  // give (a chain whose other free end lies on a road without a base counts half: more chains
  // than that are added behind, never written past the set).
  tracks.AllocatePolylines(slot + 1);
  roads.AllocatePolylines(freeEnds / 2);
  // 5. The legs are traced (the diverging track without stops), then every open road chain once,
  // from its first free end in slot order.
  for (VsfRecord* t : turnouts) {
    tracks.TraceSwitchLeg(walk, t, 0, true);
    tracks.TraceSwitchLeg(walk, t, 1, true);
    tracks.TraceSwitchLeg(walk, t, 2, false);
  }
  int road = 0;
  store.EachCountedSlot([&](VsfRecord* r) {
    if (!store::IsRoad(r) || r->baseLink == 0 || walk.Mark(r) != 2) return;
    uint8_t d;
    if (FreeEnd(walk, r, 0))
      d = 1;
    else if (FreeEnd(walk, r, 1))
      d = 0;
    else
      return;
    if (road >= roads.PolylineCount()) {
      roads.polylines.emplace_back();
      ++walk.report.addedRoadChains;
    }
    roads.TraceChain(walk, road++, r, false, d);
  });
  // 6. Route tables; 7. entry 0 of the track set repeats entry 1.
  for (int s = 1; s < tracks.SwitchCount(); ++s) tracks.switches[size_t(s)].FillRouteTable();
  if (tracks.PolylineCount() > 1) tracks.polylines[0] = tracks.polylines[1];
  if (tracks.SwitchCount() > 1) tracks.switches[0] = tracks.switches[1];
  return walk.report;
}

// ---- trams ----

namespace {

// Text files of a map set are small; one beyond this is damage and is read no further.
constexpr size_t kMaxTextBytes = size_t(16) << 20;

// The lines of a text file, CR LF or LF ends; a last line without its end counts.
bool ReadLines(const fs::path& file, std::vector<std::string>& out, std::string* error) {
  std::string data;
  uint64_t size = 0;
  if (!ReadUpTo(file, kMaxTextBytes, data, size, error)) return false;
  out.clear();
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    at = end + 1;
  }
  if (size > data.size())
    Tell(error, Damaged(file) + "jest dłuższy niż "_cp.data() + Decimal(kMaxTextBytes) +
                    " bajtów; dalsza część nie została odczytana."_cp.data());
  return true;
}

bool WriteLines(const fs::path& file, const std::vector<std::string>& lines, std::string* error) {
  std::string text;
  for (const std::string& line : lines) text += line, text += "\r\n";
  return plat::WriteFileAtomic(file, text, error);
}

}  // namespace

AtsTrams::AtsTrams() : image_(std::make_unique<Image>()) {
  std::memset(static_cast<void*>(image_.get()), 0, sizeof(Image));
}

bool AtsTrams::LoadFromFolder(const fs::path& folder, std::string* error) {
  if (error) error->clear();
  const fs::path file = folder / "tram.dat";
  std::string data;
  uint64_t size = 0;
  if (!ReadUpTo(file, kFileBytes, data, size, error)) return false;
  auto image = std::make_unique<Image>();
  std::memcpy(static_cast<void*>(image.get()), static_cast<const void*>(image_.get()), sizeof(Image));
  std::memcpy(static_cast<void*>(image.get()), data.data(), data.size());
  bool ok = true;
  if (size != kFileBytes) {
    Tell(error, Damaged(file) + "ma "_cp.data() + Decimal(static_cast<long long>(size)) +
                    " bajtów zamiast "_cp.data() + Decimal(kFileBytes) + ".");
    ok = false;
  }
  const int32_t count = image->count, start = image->start;
  if (count < 0 || count > kAtsMaxTrams) {
    image->count = std::clamp<int32_t>(count, 0, kAtsMaxTrams);
    Tell(error, Damaged(file) + "liczba tramwajów "_cp.data() + Decimal(count) +
                    " spoza zakresu 0..100."_cp.data());
    ok = false;
  }
  if (start < 0 || start > image->count) {
    image->start = std::clamp<int32_t>(start, 0, image->count);
    Tell(error, Damaged(file) + "tramwaj startowy "_cp.data() + Decimal(start) +
                    " spoza zakresu liczby tramwajów."_cp.data());
    ok = false;
  }
  auto models = std::make_unique<std::vector<std::string>>();
  const fs::path list = folder / "trams.txt";
  std::error_code ec;
  if (fs::exists(list, ec)) {
    std::string listError;
    if (!ReadLines(list, *models, &listError)) {
      Tell(error, listError);
      ok = false;
    } else if (!listError.empty()) {
      Tell(error, listError);
      ok = false;
    }
  }
  image_ = std::move(image);
  models_ = std::move(models);
  return ok;
}

bool AtsTrams::SaveToFolder(const fs::path& folder, std::string* error) const {
  return WriteBytes(folder / "tram.dat", image_.get(), kFileBytes, error);
}

// ---- stops ----

void AtsPrzystanki::Reset() { lines.assign(1, std::string()); }

void AtsPrzystanki::SetStop(int n, int kind, const std::string& name, double first, double second) {
  if (n < 1 || n > kMaxStop) return;
  if (lines.empty()) lines.emplace_back();
  if (int(lines.size()) <= n) lines.resize(size_t(n) + 1);
  std::string line = Decimal(kind) + " 20 5 10 5 ";
  plat::AppendFloat(line, "0.0 ", std::isfinite(first) ? first : 0.0);
  plat::AppendFloat(line, "0.0 ", std::isfinite(second) ? second : 0.0);
  line += name;
  // A line break in a marker's text would shift every later stop by a line.
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  lines[size_t(n)] = std::move(line);
}

bool AtsPrzystanki::SaveToFolder(const fs::path& folder, std::string* error) {
  if (lines.empty()) lines.emplace_back();
  lines[0] = Decimal(static_cast<long long>(lines.size()));
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].empty()) lines[i] = kUnused;
  return WriteLines(folder / "przystanki.txt", lines, error);
}

bool AtsPrzystanki::LoadFromFolder(const fs::path& folder, std::string* error) {
  if (error) error->clear();
  std::vector<std::string> read;
  if (!ReadLines(folder / "przystanki.txt", read, error)) return false;
  lines = std::move(read);
  return error == nullptr || error->empty();
}

// ---- the map set ----

AtsMap::AtsMap() { stops.Reset(); }

// The members go in reverse order: stops, trams, roads, lines, then the tables.
AtsMap::~AtsMap() = default;

void AtsMap::SetTramCount(int n) {
  const long long v = std::llabs(static_cast<long long>(n));
  trams.Data().count = int32_t(std::min<long long>(v, kAtsMaxTrams));
}

void AtsMap::SetStartTram(int n) {
  const long long v = std::llabs(static_cast<long long>(n));
  trams.Data().start = int32_t(std::min<long long>(v, std::max<int32_t>(trams.Data().count, 0)));
}

bool AtsMap::SaveSwitches(const fs::path& folder, std::string* error) const {
  return lines.SaveSwitches(folder / "linia", error);
}

bool AtsMap::WriteTrackText(const fs::path& file, std::string* error) const {
  std::string text;
  return lines.WriteText(text, error) && plat::WriteFileAtomic(file, text, error);
}

bool AtsMap::LoadFromFolder(const fs::path& folder, std::string* error) {
  if (error) error->clear();
  std::string warnings;
  auto note = [&](const std::string& e) {
    if (!e.empty()) Tell(&warnings, e);
  };
  // Every file that must be there is looked for first: a missing one fails before anything is
  // read, with its name.
  std::error_code ec;
  const bool hasRoads = fs::exists(folder / "drogad.dat", ec);
  std::vector<fs::path> needed = {folder / "liniad.dat", folder / "linia.dat", folder / "liniar.dat"};
  if (hasRoads) needed.insert(needed.end(), {folder / "droga.dat", folder / "drogar.dat"});
  needed.insert(needed.end(), {folder / "slupy.dat", folder / "tram.dat", folder / "przystanki.txt"});
  for (const fs::path& f : needed) {
    if (fs::is_regular_file(f, ec)) continue;
    if (error)
      *error = std::string("Nie można otworzyć pliku "_cp.data()) + plat::ShownPathName(f) + ": " +
               plat::SystemErrorText(fs::exists(f, ec) ? EISDIR : ENOENT);
    return false;
  }

  // Read aside; a file that cannot be read after all (gone meanwhile, no access) fails the load.
  AtsKomplet newLines, newRoads;
  AtsPoleSet newPoles;
  AtsBuildingTable newBuildings;
  AtsTrams newTrams;
  AtsPrzystanki newStops;
  std::string e;
  auto unreadable = [&](const fs::path& f) {
    std::error_code ec2;
    return !fs::is_regular_file(f, ec2) || ::access(f.c_str(), R_OK) != 0;
  };
  auto fail = [&](const fs::path& f) {
    if (error) *error = e.empty() ? std::string("Nie można odczytać pliku "_cp.data()) + plat::ShownPathName(f) : e;
    return false;
  };
  for (const fs::path& f : needed)
    if (unreadable(f)) return fail(f);
  if (!newLines.LoadFromFiles(folder / "linia", &e)) note(e);
  newLines.ResolveSwitchLegs();
  if (hasRoads && !newRoads.LoadFromFiles(folder / "droga", &e)) note(e);
  if (!newPoles.LoadFromFile(folder / "slupy.dat", &e)) note(e);
  if (!newBuildings.LoadFromFile(folder / "budynki.dat", &e)) note(e);
  if (!newTrams.LoadFromFolder(folder, &e)) note(e);
  if (!newStops.LoadFromFolder(folder, &e)) note(e);

  std::swap(lines.polylines, newLines.polylines);
  std::swap(lines.switches, newLines.switches);
  std::swap(roads.polylines, newRoads.polylines);
  std::swap(roads.switches, newRoads.switches);
  std::swap(poles, newPoles);
  std::swap(buildings, newBuildings);
  std::swap(trams, newTrams);
  std::swap(stops.lines, newStops.lines);
  if (error) *error = warnings;
  return true;
}

namespace {

// A direction read from a store; a damaged (not finite) one counts as 0 so that no NaN reaches
// the positions it turns.
double Direction(const VsfRecord* r) {
  const double a = r->F32At(76);
  return std::isfinite(a) ? a : 0.0;
}

int NamedType(const VsfRecord* r, char letter) {
  return r->Bytes()[108] == uint8_t(letter) ? int(r->word108.Get() >> 8) : 0;
}

}  // namespace

bool AtsMap::ExportFromStore(store::BinManager& s, const fs::path& folder, std::string* error) {
  if (error) error->clear();
  // 1.
  store = &s;
  lines.Clear();
  roads.Clear();
  poles.Clear();
  buildings.Clear();
  trees.Clear();
  stops.Reset();
  // 2, 3. The tracing leaves the store as it was.
  report = BuildAtsSets(s, lines, roads);
  if (!lines.SaveToFiles(folder / "linia", error)) return false;
  if (roads.PolylineCount() >= 11 && !roads.SaveToFiles(folder / "droga", error)) return false;

  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  const int slotCount = std::max(s.SlotCount(), 0);
  // 4. Each pole's row is kept here, not in the store.
  std::vector<int> rowOfSlot(size_t(slotCount), -1);
  int skippedPoles = 0, skippedTrees = 0;
  for (int n = 1; n < slotCount; ++n) {
    const VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    if (r->Group() != 8) continue;
    double angle = Direction(r) + std::numbers::pi / 2;
    if (angle >= std::numbers::pi) angle -= 6.28318530718;
    const int type = NamedType(r, 's');
    double x = double(r->points[store::kControl1].x.Get()) / 8192.0;
    double y = double(r->points[store::kControl1].y.Get()) / 8192.0;
    const int8_t offset = int8_t(r->Bytes()[97]);
    if (type == 0 && offset != 0) {
      x += std::sin(angle) * offset * 0.01;
      y += std::cos(angle) * offset * 0.01;
    }
    if (!AtsPoleSet::PoleWritable(x, y, angle)) {
      ++skippedPoles;
      continue;
    }
    rowOfSlot[size_t(n)] = poles.AddPole(x, y, angle, type);
  }
  // 5. A span whose pole found no row (the table was full) or whose neighbour is no pole is left
  // out: a row of -1 would send the simulator outside its table.
  for (int n = 1; n < slotCount; ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    if (r->Group() != 8 || r->end2Link.Get() == 0) continue;
    VsfRecord* other = store::NeighbourAtEnd(r);
    if (!other || !store::LinksMatch(other, r)) continue;
    const uint32_t id = s.IdOfAddress(other);
    const int m = int(id / store::kSlotBytes);
    if (id == 0 || m <= 0 || m >= slotCount) continue;
    const int from = rowOfSlot[size_t(n)], to = rowOfSlot[size_t(m)];
    if (from < 0 || to < 0) continue;
    const int type = NamedType(r, 's');
    const int flag = type >= 11 && type <= 19 ? 1 : 0;
    poles.AddSpan(from, to, flag, flag, flag);
  }
  // 6.
  if (!poles.SaveToFile(folder / "slupy.dat", error)) return false;
  // 7.
  for (int n = 1; n < slotCount; ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    if (r->Layer() == 0xA6) {
      const double x = double(r->points[store::kControl1].x.Get()) / 8192.0;
      const double y = double(r->points[store::kControl1].y.Get()) / 8192.0;
      const double sizeA = 2.0 * r->F32At(104), sizeB = 2.0 * r->F32At(100);
      if (AtsTreeTable::Writable(x, y, sizeA, sizeB))
        trees.Add(x, y, sizeA, sizeB, NamedType(r, 'd'));
      else
        ++skippedTrees;
      continue;
    }
    if ((r->kind.Get() & 0xF007) != 0x9001) continue;
    const uint8_t letter = r->Bytes()[108];
    const int number = int(r->word108.Get() >> 8);
    if ((letter != 'p' && letter != 'q') || number <= 1000) continue;
    stops.SetStop(number - 1000, letter == 'q' ? 2 : 0, store::GetCurveText(r),
                  -57.29577951308232 * Direction(r) - 90.0, 20.0);
  }
  // 8.
  if (!trees.SaveToFile(folder / "drzewa.dat", 100, error)) return false;
  if (!stops.SaveToFolder(folder, error)) return false;
  // A map set is loaded only with its "tram.dat": a folder that has none gets one without trams,
  // so that every export loads back. One that is there holds the user's trams and stays.
  std::error_code ec;
  if (!fs::exists(folder / "tram.dat", ec) && !trams.SaveToFolder(folder, error)) return false;
  // Written: what was left out is told beside the success.
  if (skippedPoles) Tell(error, plat::SkippedNumbersText(skippedPoles, "słupów (slupy.dat)"_cp));
  if (skippedTrees) Tell(error, plat::SkippedNumbersText(skippedTrees, "drzew (drzewa.dat)"_cp));
  return true;
}

}  // namespace foreign
