/*
 * Walks the open store slot by slot, from slot 1 on, to export starred track and poles as text,
 * stamp a code into direction lines and mark what differs from another file. It also takes
 * ready-made records in from raw bytes. Both kinds of foreign file are read as plain images of
 * fixed-size slots, so a slot's place is its number times the slot size. A merge picks each object
 * by its count byte and kind, allocates room, copies the bytes over and only then clears links
 * that do not hold in this store.
 */
#include "editor/Storeside.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"

namespace editor {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The absolute km square of a store point: east before north.
int64_t SquareCode(int64_t e0, int64_t n0, int32_t x, int32_t y) {
  // A store unit is 1/8192 m, so 8192000 units make a kilometre. The floor matters for negative
  // coordinates: y = -1 belongs to square -1, where a plain cast would give 0. East 651 and north
  // 312 give 65103120.
  const int64_t e = int64_t(std::floor(double(x) / 8192000.0));
  const int64_t n = int64_t(std::floor(double(y) / 8192000.0));
  return (e0 + e) * 100000 + (n0 + n) * 10;
}

void AppendLine(std::string& out, char tag, const std::string& system, int64_t square, double degrees,
                const store::StorePoint& p, const std::string& name) {
  out += tag;
  out += ',';
  out += system;
  out += ',';
  out += std::to_string(square);
  out += ',';
  out += plat::FormatFloat("0.0", degrees);
  out += ',';
  // East and north get the store origin added and come out as absolute metres; the height has no
  // origin.
  out += plat::FormatFloat("0.####", double(p.x.Get()) / 8192.0 + store::StoreOriginX);
  out += ',';
  out += plat::FormatFloat("0.####", double(p.y.Get()) / 8192.0 + store::StoreOriginY);
  out += ',';
  out += plat::FormatFloat("0.####", double(p.z.Get()) / 8192.0);
  out += ",0,";
  out += name;
  out += "\r\n";
}

// A live record: a first slot among the slots in use.
bool IsLive(const store::BinManager& s, const store::VsfRecord* r) {
  // Besides a positive count, the slot number must lie from 1 to the slots in use, so a link to
  // slot 0 or past the end does not pass.
  if (!r || r->count < 1) return false;
  const int slot = int(s.IdOfAddress(r) / store::kSlotBytes);
  return slot >= 1 && slot < s.SlotCount();
}

store::VsfRecord* LiveById(const store::BinManager& s, uint32_t id) {
  if (id < uint32_t(store::kSlotBytes)) return nullptr;
  store::VsfRecord* r = s.RecordAt(id);
  return IsLive(s, r) ? r : nullptr;
}

std::string Upper(std::string t) {
  // The cast is needed because toupper is undefined for negative values, which bytes above 127
  // would be where char is signed.
  for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace

std::string TrackEndsText(store::BinManager& s) {
  std::string out;
  const std::string system = store::CoordinateSystemName();
  const int64_t e0 = int64_t(store::StoreOriginX * 0.001);
  const int64_t n0 = int64_t(store::StoreOriginY * 0.001);
  for (int i = 1; i < s.SlotCount(); ++i) {
    store::VsfRecord* r = s.SlotAt(i);
    if (!r || r->count < 1) continue;
    if (store::IsPathSegment(r)) {
      const std::string name = store::GetObjectName(r);
      if (name.find('*') == std::string::npos) continue;
      const store::StorePoint& a = r->points[0];
      const store::StorePoint& b = r->points[3];
      // Direction from the first point to the last, counted from east toward north: an end due
      // north of the start gives 90, one due west 180.
      const double deg =
          std::atan2(double(b.y.Get()) - a.y.Get(), double(b.x.Get()) - a.x.Get()) * 180.0 / kPi;
      AppendLine(out, 'T', system, SquareCode(e0, n0, a.x, a.y), deg, a, name);
    } else if (store::IsPole(r)) {
      // For a pole the star is looked for in its name record, but the line carries the text of the
      // record that word84 names. A pole lacking either one gets no line.
      store::VsfRecord* nameRecord = store::NameRecordOf(r);
      if (!IsLive(s, nameRecord) || store::GetObjectName(nameRecord).find('*') == std::string::npos) continue;
      store::VsfRecord* linked = LiveById(s, r->word84);
      if (!linked) continue;
      // Poles keep their direction in the angle word, as every placed object does.
      const double deg = double(r->angle.Get()) * 180.0 / kPi;
      const store::StorePoint& p = r->points[1];
      AppendLine(out, 'S', system, SquareCode(e0, n0, p.x, p.y), deg, p, store::GetObjectName(linked));
    }
  }
  return out;
}

bool WriteTrackEndsFile(store::BinManager& s, const std::filesystem::path& file, std::string* error) {
  return plat::WriteFileAtomic(file, TrackEndsText(s), error);
}

int StampOrthoCode(store::BinManager& s, int32_t code) {
  int changed = 0;
  for (int i = 1; i < s.SlotCount(); ++i) {
    store::VsfRecord* r = s.SlotAt(i);
    // Only an empty name word is filled, so existing codes and name links survive and a second run
    // with a nonzero code changes nothing.
    if (!r || r->count < 1 || r->Layer() != 0x70 || r->nameLink.Get() != 0) continue;
    r->nameLink = uint32_t(code);
    ++changed;
  }
  return changed;
}

CompareCounts CompareWithFile(store::BinManager& s, const std::filesystem::path& other) {
  CompareCounts out;
  std::string bytes;
  if (!plat::ReadWholeFile(other, bytes)) return out;
  out.compared = true;
  for (int i = 1; i < s.SlotCount(); ++i) {
    store::VsfRecord* r = s.SlotAt(i);
    // The mark depends on place alone: an object that sits in another slot of the other file
    // counts as added. Slots found only in the other file are not reported.
    if (!r || !(r->Layer() & 0x40)) continue;
    const size_t at = size_t(i) * store::kSlotBytes;
    if (at + store::kSlotBytes <= bytes.size()) {
      store::VsfRecord buffer;
      std::memcpy(static_cast<void*>(&buffer), bytes.data() + at, store::kSlotBytes);
      // With equal layers only the four points decide, so a changed name or link goes unnoticed. A
      // different layer, or a place past the end of the other file, falls through to mark 1.
      if (buffer.Layer() == r->Layer()) {
        bool differs = false;
        for (int k = 0; k < 4 && !differs; ++k) differs = store::PointsDiffer(r->points[k], buffer.points[k]);
        if (differs) {
          store::SetRecordMark(r, 2);
          ++out.changed;
        }
        continue;
      }
    }
    store::SetRecordMark(r, 1);
    ++out.added;
  }
  return out;
}

namespace {

// Kinds a merged object may not bring: empty slots, boundary records (they would split the
// store at the next load) and header-like records.
bool MergeableKind(uint16_t kind) { return kind != 0 && kind != 0x0001 && kind != 0x0002; }

// Clears the links of a merged object that name nothing live or a record the field cannot
// name: end links must join matching lines, a base link must name a line.
void SoundLinks(store::BinManager& s, store::VsfRecord* r, int slotCount) {
  // Ids are taken as ids of this store, without renumbering. A link to an object further on in the
  // same file is therefore judged by what is live under that id now. End links of later slots are
  // also matched against the first slot.
  for (int k = 0; k < slotCount; ++k) {
    store::VsfRecord* slot = r + k;
    auto check = [&](store::LeU32& link, auto accept) {
      const uint32_t id = link.Get();
      // Values below 128 name no record: they are codes (a name record's parameter signature).
      if (id < uint32_t(store::kSlotBytes)) return;
      store::VsfRecord* target = LiveById(s, id);
      if (!target || !accept(target)) link = 0u;
    };
    // A negative name word is a tile-set code of a direction line, not a link.
    if (int32_t(slot->nameLink.Get()) > 0) check(slot->nameLink, [](store::VsfRecord*) { return true; });
    check(slot->end1Link, [&](store::VsfRecord* t) { return store::LinksMatch(r, t); });
    check(slot->end2Link, [&](store::VsfRecord* t) { return store::LinksMatch(r, t); });
    // Only lines and placed objects keep a base at +68; in names and colour records it is text.
    const int group = slot->Group();
    if (group >= 4 && group <= 7)
      check(slot->baseLink, [](store::VsfRecord* t) { return t->Group() >= 4 && t->Group() <= 7; });
    else if (group >= 8 && group <= 0xB)
      check(slot->baseLink, [](store::VsfRecord*) { return true; });  // a glued signal's object
  }
}

// The caller must have checked that `data` holds all `slotCount` slots. The first slot is copied
// out to learn the kind for the allocation; the raw copy then overwrites the whole new record, and
// the links are checked last because they come with that copy.
store::VsfRecord* TakeObject(store::BinManager& s, const char* data, int slotCount) {
  store::VsfRecord first;
  std::memcpy(static_cast<void*>(&first), data, store::kSlotBytes);
  store::VsfRecord* r = s.Allocate(first.kind.Get(), slotCount, false);
  std::memcpy(static_cast<void*>(r), data, size_t(slotCount) * store::kSlotBytes);
  r->count = int8_t(slotCount);
  SoundLinks(s, r, slotCount);
  return r;
}

}  // namespace

MergeCounts MergeAddBytes(store::BinManager& s, std::string_view bytes) {
  MergeCounts out;
  out.found = true;
  // The division drops an incomplete slot at the end, and the cap keeps slot numbers well inside
  // an int.
  const int n = int(std::min<size_t>(bytes.size() / store::kSlotBytes, 1u << 24));
  if (n < 1) return out;
  // The count is a signed byte, so 0xFF reads as -1 and does not start an object.
  auto slotCount = [&](int i) { return int(int8_t(bytes[size_t(i) * store::kSlotBytes])); };
  auto kindOf = [&](int i) {
    // The kind is put together low byte first: bytes 40 24 (hex) give 0x2440, whose high byte 0x24
    // is the layer.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + size_t(i) * store::kSlotBytes + 2;
    return uint16_t(p[0] | p[1] << 8);
  };
  if (n <= 3) {
    // A small file is one object (a turnout template): it is fitted into its chain.
    const int c = slotCount(0);
    if (c < 1 || c > n || !MergeableKind(kindOf(0))) {
      out.refused = n;
      return out;
    }
    store::VsfRecord* r = TakeObject(s, bytes.data(), c);
    store::LinkIntoChain(r, r);
    out.added = c;
    return out;
  }
  for (int i = 0; i < n;) {
    const int c = slotCount(i);
    const uint16_t kind = kindOf(i);
    // Slots that start no object are stepped over one at a time and not counted. Moving on by one
    // after a refusal too lets the walk find the next good start.
    if (c < 1 || kind == 0x2020 || (kind >> 8) == 0) {
      ++i;
      continue;
    }
    if (c > 127 || i + c > n || !MergeableKind(kind)) {
      ++out.refused;
      ++i;
      continue;
    }
    const char* data = bytes.data() + size_t(i) * store::kSlotBytes;
    const int layer = kind >> 8;
    bool skip = false;
    // Name records are compared with the live store, ignoring case, and must match in kind as well
    // as text. Objects taken earlier from the same bytes are in the store by then, so a name
    // repeated in the file comes in once.
    if (layer >= 0x20 && layer <= 0x2F) {
      store::VsfRecord probe;
      std::memcpy(static_cast<void*>(&probe), data, store::kSlotBytes);
      const std::string text = Upper(store::ReadNameText(&probe));
      for (int k = 1; k < s.SlotCount() && !skip; ++k) {
        store::VsfRecord* r = s.SlotAt(k);
        skip = r && r->count >= 1 && store::LinksMatch(r, &probe) && Upper(store::GetObjectText(r)) == text;
      }
    }
    if (skip)
      out.skipped += c;
    else {
      TakeObject(s, data, c);
      out.added += c;
    }
    i += c;
  }
  return out;
}

MergeCounts MergeAddFile(store::BinManager& s, const std::filesystem::path& file) {
  std::string bytes;
  // An unreadable file returns with `found` false; an empty but readable one has it true with zero
  // counts.
  if (!plat::ReadWholeFile(file, bytes)) return {};
  return MergeAddBytes(s, bytes);
}

}  // namespace editor
