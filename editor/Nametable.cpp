#include "editor/Nametable.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "platform/Text1250.h"

namespace editor {

namespace {

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

constexpr uint64_t kStart = 0x9E3779B97F4A7C15ull, kPrime = 0x100000001B3ull;

}  // namespace

NameTable::NameTable(NameCase nameCase, size_t expected) : exact_(nameCase == NameCase::Exact) {
  for (int c = 0; c < 256; ++c)
    fold_[c] = nameCase == NameCase::Ignored ? plat::UpperCase1250(static_cast<unsigned char>(c))
                                             : static_cast<unsigned char>(c);
  // Words of plain ASCII are folded eight bytes at once when the table folds ASCII as the
  // letters a-z to A-Z alone; otherwise every byte goes through the table.
  asciiWords_ = true;
  for (int c = 0; c < 128; ++c)
    if (fold_[c] != (c >= 'a' && c <= 'z' ? c - 32 : c)) asciiWords_ = false;
  Grow(16);
  Reserve(expected);
}

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// a-z made A-Z in a word of eight ASCII bytes: a byte gets its high bit from the first sum when
// it is 'a' or above, from the second when it is above 'z' (no sum carries into the next byte).
uint64_t UpperAscii(uint64_t w) {
  const uint64_t fromA = w + 0x1F1F1F1F1F1F1F1Full, pastZ = w + 0x0505050505050505ull;
  return w - (((fromA & ~pastZ) & kHighBits) >> 2);
}

}  // namespace

uint64_t NameTable::Fold(std::string_view name) const {
  const size_t n = name.size();
  const size_t words = (n + 7) / 8;
  if (key_.size() < words) key_.resize(words);
  keyLength_ = n;
  uint64_t* out = key_.data();
  const char* in = name.data();
  auto fold = [this](uint64_t w, size_t bytes) {
    if (exact_) return w;
    if (asciiWords_ && !(w & kHighBits)) return UpperAscii(w);
    uint64_t folded = 0;
    for (size_t b = 0; b < bytes; ++b) folded |= uint64_t(fold_[(w >> (8 * b)) & 0xFF]) << (8 * b);
    return folded;
  };
  // Eight bytes at a time: names are short, and a byte-by-byte hash would cost more than the
  // probe. The last word is gathered byte by byte into a register, zeros behind the name.
  uint64_t h = kStart ^ n;
  size_t k = 0;
  for (; 8 * (k + 1) <= n; ++k) {
    uint64_t w;
    std::memcpy(&w, in + 8 * k, 8);
    w = fold(w, 8);
    out[k] = w;
    h = (h ^ w) * kPrime;
    h ^= h >> 29;
  }
  if (const size_t rest = n - 8 * k) {
    uint64_t w = 0;
    for (size_t b = 0; b < rest; ++b) w |= uint64_t(static_cast<unsigned char>(in[8 * k + b])) << (8 * b);
    w = fold(w, rest);
    out[k] = w;
    h = (h ^ w) * kPrime;
  }
  return Mix(h);
}

size_t NameTable::Probe(uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = hash & ~uint64_t(UINT32_MAX);
  const size_t words = (keyLength_ + 7) / 8;
  for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
    const uint64_t e = slots_[i];
    if (e == 0) return i;
    if ((e & ~uint64_t(UINT32_MAX)) != tag) continue;
    const Item& item = items_[size_t(e & UINT32_MAX) - 1];
    if (item.length != keyLength_) continue;
    const uint64_t* kept = names_.data() + item.at;
    size_t k = 0;
    while (k < words && kept[k] == key_[k]) ++k;
    if (k == words) return i;
  }
}

void NameTable::Grow(size_t wanted) {
  size_t n = 16;
  while (n < wanted) n *= 2;
  if (n <= slots_.size()) return;
  slots_.assign(n, 0);
  const size_t mask = n - 1;
  for (size_t k = 0; k < items_.size(); ++k) {
    const uint64_t hash = items_[k].hash;
    size_t i = size_t(hash) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = (hash & ~uint64_t(UINT32_MAX)) | (k + 1);
  }
}

// At most two thirds full: linear probing stays short.
void NameTable::Reserve(size_t n) {
  Grow(n + n / 2 + 1);
  items_.reserve(n);
}

std::pair<uint32_t*, bool> NameTable::TryAdd(std::string_view name, uint32_t value) {
  if (name.size() >= UINT32_MAX || items_.size() + 1 >= UINT32_MAX) throw std::length_error("too many names");
  if ((items_.size() + 1) * 3 > slots_.size() * 2) Grow(slots_.size() * 4);
  const uint64_t hash = Fold(name);
  const size_t i = Probe(hash);
  if (slots_[i] != 0) return {&items_[size_t(slots_[i] & UINT32_MAX) - 1].value, false};
  items_.push_back({names_.size(), hash, uint32_t(keyLength_), value});
  names_.insert(names_.end(), key_.begin(), key_.begin() + long((keyLength_ + 7) / 8));
  slots_[i] = (hash & ~uint64_t(UINT32_MAX)) | items_.size();
  return {&items_.back().value, true};
}

// The names are kept in words whose bytes stand in memory as in the name (the words were made
// from them in little-endian order), so an exact name compares with its kept bytes as it stands.
size_t NameTable::ProbeBytes(uint64_t hash, std::string_view name) const {
  static_assert(std::endian::native == std::endian::little);
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = hash & ~uint64_t(UINT32_MAX);
  for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
    const uint64_t e = slots_[i];
    if (e == 0) return i;
    if ((e & ~uint64_t(UINT32_MAX)) != tag) continue;
    const Item& item = items_[size_t(e & UINT32_MAX) - 1];
    if (item.length == name.size() && std::memcmp(names_.data() + item.at, name.data(), name.size()) == 0) return i;
  }
}

std::pair<uint32_t*, bool> NameTable::TryAddHashed(std::string_view name, uint64_t hash, uint32_t value) {
  if (!exact_) return TryAdd(name, value);
  if (name.size() >= UINT32_MAX || items_.size() + 1 >= UINT32_MAX) throw std::length_error("too many names");
  if ((items_.size() + 1) * 3 > slots_.size() * 2) Grow(slots_.size() * 4);
  const size_t i = ProbeBytes(hash, name);
  if (slots_[i] != 0) return {&items_[size_t(slots_[i] & UINT32_MAX) - 1].value, false};
  items_.push_back({names_.size(), hash, uint32_t(name.size()), value});
  const size_t at = names_.size();
  names_.resize(at + (name.size() + 7) / 8, 0);
  if (!name.empty()) std::memcpy(names_.data() + at, name.data(), name.size());
  slots_[i] = (hash & ~uint64_t(UINT32_MAX)) | items_.size();
  return {&items_.back().value, true};
}

const uint32_t* NameTable::FindHashed(std::string_view name, uint64_t hash) const {
  if (!exact_) return Find(name);
  const uint64_t e = slots_[ProbeBytes(hash, name)];
  return e == 0 ? nullptr : &items_[size_t(e & UINT32_MAX) - 1].value;
}

const uint32_t* NameTable::Find(std::string_view name) const {
  const uint64_t hash = Fold(name);
  const uint64_t e = slots_[Probe(hash)];
  return e == 0 ? nullptr : &items_[size_t(e & UINT32_MAX) - 1].value;
}

}  // namespace editor
