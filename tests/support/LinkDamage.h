#pragma once
// The sample's stores with one link word damaged, made mechanically: for every record of every
// sample store and every link word the one link table lists for it, the word cleared, pointed at
// its own record, at the header slot, past the store's end, into a ring of two or three records,
// and at another record that does not link back (one-sided). Each variant is the file with those
// bytes changed; where the load would not read the word back as written (a store upgraded or
// joined on load), the store as loaded is damaged and its image taken instead.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "store/Binman.h"
#include "store/Linktable.h"
#include "support/DamagedSamples.h"

namespace testing_support {

enum class LinkDamageKind { Cleared, ToItself, ToHeader, PastEnd, RingOfTwo, RingOfThree, OneSided };

inline const char* LinkDamageName(LinkDamageKind k) {
  switch (k) {
    case LinkDamageKind::Cleared:
      return "cleared";
    case LinkDamageKind::ToItself:
      return "to itself";
    case LinkDamageKind::ToHeader:
      return "to the header slot";
    case LinkDamageKind::PastEnd:
      return "past the end";
    case LinkDamageKind::RingOfTwo:
      return "ring of two";
    case LinkDamageKind::RingOfThree:
      return "ring of three";
    case LinkDamageKind::OneSided:
      return "one-sided";
  }
  return "?";
}

inline constexpr LinkDamageKind kLinkDamageKinds[] = {
    LinkDamageKind::Cleared,   LinkDamageKind::ToItself,    LinkDamageKind::ToHeader, LinkDamageKind::PastEnd,
    LinkDamageKind::RingOfTwo, LinkDamageKind::RingOfThree, LinkDamageKind::OneSided};

namespace link_damage_detail {

// A link word of the store: its record's first slot, the field, and the byte of the word in the
// store's image.
struct Word {
  int record;
  store::LinkField field;
  size_t at;
};

inline uint32_t ReadWord(const std::string& image, size_t at) {
  return uint32_t(uint8_t(image[at])) | uint32_t(uint8_t(image[at + 1])) << 8 |
         uint32_t(uint8_t(image[at + 2])) << 16 | uint32_t(uint8_t(image[at + 3])) << 24;
}
inline void WriteWord(std::string& image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// Every link word of every record of `s`, in slot order (second slots past the store's slots left).
inline std::vector<Word> Words(const store::BinManager& s) {
  std::vector<Word> out;
  EachStoreRecord(s, [&](int n, const store::VsfRecord* r) {
    for (const store::LinkField& f : store::LinkFieldsOf(r))
      if (n + f.slot < s.SlotCount())
        out.push_back({n, f, size_t(n + f.slot) * store::kSlotBytes + size_t(f.offset)});
  });
  return out;
}

// The records after `record` (wrapping) that carry the same field, up to `count` of them.
inline std::vector<const Word*> Others(const std::vector<Word>& words, const Word& w, size_t count) {
  std::vector<const Word*> out;
  size_t start = 0;
  while (start < words.size() && &words[start] != &w) ++start;
  for (size_t i = 1; i < words.size() && out.size() < count; ++i) {
    const Word& o = words[(start + i) % words.size()];
    if (o.record != w.record && o.field.slot == w.field.slot && o.field.offset == w.field.offset)
      out.push_back(&o);
  }
  return out;
}

inline uint16_t KindAt(const std::string& image, int64_t slot) {
  const size_t at = size_t(slot) * store::kSlotBytes;
  return uint16_t(uint8_t(image[at + 2]) | uint8_t(image[at + 3]) << 8);
}
inline int CountAt(const std::string& image, int64_t slot) {
  return int(int8_t(image[size_t(slot) * store::kSlotBytes]));
}
inline bool IsLine(uint16_t kind) { return (kind >> 12) >= 4 && (kind >> 12) <= 7; }
// A track, road or river turnout's copy of its end-1 link in its second slot: no end of its own.
inline bool IsEndCopy(uint16_t kind, const store::LinkField& f) {
  return f.slot == 1 && f.offset == 12 && IsLine(kind) && (kind & 0x18) == 0x10;
}

// Whether the link words of a store (`words`, listed on the sound store; the damage changes no
// kind or count) as they stand in `image` break a rule a reader of the bytes alone can check: an
// end or base link to the header slot (1 to 127), a link to its own record, past the store's end
// or to a slot holding no record, an end link to a record of its layer that is not named back.
// A line's joint is named back by the very end the link names, with this record's end; a chain
// of other kinds (poles, name records) from any end of the target, as older editors wrote them.
// What is left sound by these rules (a free end linked to another free end, a cleared end no one
// names, a link to a record of another layer, one way by design) no reader can tell from a
// sound store.
inline bool BreaksALinkRule(const std::string& image, const std::vector<Word>& words, int slotCount) {
  auto holds = [&](int64_t t) { return t >= 1 && (t < slotCount) && KindAt(image, t) != 0 && CountAt(image, t) >= 1; };
  for (const Word& w : words) {
    const uint32_t v = ReadWord(image, w.at);
    const uint16_t kind = KindAt(image, w.record);
    // A turnout's type word is a built-in code where its top byte is 0xFF: no link.
    if (v == 0 || (w.field.slot == 1 && w.field.offset == 108 && (v >> 24) == 0xFF)) continue;
    if (v < store::kSlotBytes) {
      if (w.field.role == store::LinkRole::End || w.field.role == store::LinkRole::Base) return true;
      continue;
    }
    const int64_t t = v / store::kSlotBytes;
    if (t >= w.record && t < w.record + std::max(CountAt(image, w.record), 1)) return true;
    if (!holds(t)) return true;
    if (w.field.role != store::LinkRole::End || IsEndCopy(kind, w.field)) continue;
    if ((KindAt(image, t) >> 8) != (kind >> 8)) continue;
    const uint32_t own = uint32_t(w.field.slot * 2 + (w.field.offset == 16 ? 1 : 0));
    if (IsLine(kind)) {
      const uint32_t code = v & 0x7F;
      if (code >= 4 || (code >= 2 && CountAt(image, t) < 2)) return true;
      const uint32_t back = ReadWord(image, size_t(t + code / 2) * store::kSlotBytes + (code % 2 ? 16 : 12));
      if (back / store::kSlotBytes != uint32_t(w.record) || (back & 0x7F) != own) return true;
    } else {
      bool back = false;
      for (const Word& o : words)
        if (o.record == t && o.field.role == store::LinkRole::End && !IsEndCopy(KindAt(image, t), o.field) &&
            ReadWord(image, o.at) / store::kSlotBytes == uint32_t(w.record))
          back = true;
      if (!back) return true;
    }
  }
  return false;
}

}  // namespace link_damage_detail

struct LinkDamageVariant {
  DamagedVariant variant;
  LinkDamageKind kind;
  int record = 0;         // the damaged record's first slot
  bool fromFile = false;  // the file's bytes changed (else the loaded store's image)
  // The damage breaks a rule the load can see (see BreaksALinkRule): the load must tell it. A
  // cleared end link is seen only while the neighbour still names this record, a ring or a
  // one-sided link only where some joint is left named from one side.
  bool visible = false;
};

// The changes one damage makes to `image` (the store's bytes as loaded, its words listed in
// `words`); false when the damage makes no sense for the word (a ring without partners, a word
// that already holds what the damage writes).
inline bool DamageImage(std::string& image, const std::vector<link_damage_detail::Word>& words,
                        const link_damage_detail::Word& w, LinkDamageKind kind, int slots) {
  using namespace link_damage_detail;
  const uint32_t was = ReadWord(image, w.at);
  const uint32_t code = was & 0x7F;
  const uint32_t self = uint32_t(w.record) * store::kSlotBytes;
  auto id = [](const Word* o) { return uint32_t(o->record) * store::kSlotBytes; };
  uint32_t now = was;
  switch (kind) {
    case LinkDamageKind::Cleared:
      now = 0;
      break;
    case LinkDamageKind::ToItself:
      now = self | code;
      break;
    case LinkDamageKind::ToHeader:
      now = code ? code : 1;
      break;
    case LinkDamageKind::PastEnd:
      now = uint32_t(slots + 1000) * store::kSlotBytes | code;
      break;
    case LinkDamageKind::RingOfTwo: {
      const std::vector<const Word*> o = Others(words, w, 1);
      if (o.size() < 1) return false;
      now = id(o[0]) | code;
      WriteWord(image, o[0]->at, self | code);
      break;
    }
    case LinkDamageKind::RingOfThree: {
      const std::vector<const Word*> o = Others(words, w, 2);
      if (o.size() < 2) return false;
      now = id(o[0]) | code;
      WriteWord(image, o[0]->at, id(o[1]) | code);
      WriteWord(image, o[1]->at, self | code);
      break;
    }
    case LinkDamageKind::OneSided: {
      // Another record with the same field, which does not link back.
      const std::vector<const Word*> o = Others(words, w, 1);
      if (o.empty()) return false;
      now = id(o[0]) | code;
      break;
    }
  }
  if (now == was && kind != LinkDamageKind::RingOfTwo && kind != LinkDamageKind::RingOfThree) return false;
  WriteWord(image, w.at, now);
  return true;
}

// Every variant of every sample store. `keep(n)` picks the variants kept by their running number
// (all: a function always true), so that a table too slow for the whole product samples it
// deterministically.
template <typename Keep>
std::vector<LinkDamageVariant> SampleLinkDamage(Keep keep) {
  using namespace link_damage_detail;
  std::vector<LinkDamageVariant> out;
  size_t number = 0;
  for (const StoreFile& f : SampleStoreFiles()) {
    store::CurrentStoreScope scope;
    store::BinManager s;
    if (s.LoadFromBytes(f.bytes.data(), f.bytes.size()) != store::VsfLoad::Loaded) continue;
    const std::string loaded = StoreImage(s);
    const std::vector<Word> words = Words(s);
    // Whether the file's slots are the store's: then the damage goes into the file and through the
    // load; else into the store's image.
    const bool sameSlots =
        f.bytes.size() == loaded.size() && f.bytes.compare(128, std::string::npos, loaded, 128) == 0;
    for (const Word& w : words)
      for (LinkDamageKind kind : kLinkDamageKinds) {
        std::string image = sameSlots ? f.bytes : loaded;
        if (!DamageImage(image, words, w, kind, s.SlotCount())) continue;
        if (!keep(number++)) continue;
        LinkDamageVariant v;
        v.kind = kind;
        v.record = w.record;
        v.fromFile = sameSlots;
        v.visible = BreaksALinkRule(image, words, s.SlotCount());
        v.variant.label = f.name + " nr " + std::to_string(w.record) + " +" +
                          std::to_string(w.field.slot * 128 + w.field.offset) + " " + LinkDamageName(kind);
        v.variant.bytes = std::move(image);
        out.push_back(std::move(v));
      }
  }
  return out;
}

}  // namespace testing_support
