#pragma once
// A table of names with a number each, for the passes over a whole store that look up hundreds
// of thousands of names: one flat array probed in place and the names packed in one buffer, so a
// lookup costs about one cache miss and an insert no allocation of its own (a hash set of
// strings costs a node, a string and a chain walk for each). Names compare exactly or, with
// `NameCase::Ignored`, without case over Windows-1250 letters (as plat::EqualNoCase1250).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace editor {

enum class NameCase { Exact, Ignored };

class NameTable {
 public:
  explicit NameTable(NameCase nameCase = NameCase::Exact, size_t expected = 0);

  // The number kept with `name`, and true when the name was not there before (it is added with
  // `value`); a name already there keeps its first number. The pointer holds until the next add.
  std::pair<uint32_t*, bool> TryAdd(std::string_view name, uint32_t value = 0);
  bool Add(std::string_view name) { return TryAdd(name).second; }
  // TryAdd for a name whose hash HashOf gave: a table of exact names does not hash it again.
  std::pair<uint32_t*, bool> TryAddHashed(std::string_view name, uint64_t hash, uint32_t value = 0);
  // The number kept with `name`; none when it is not there.
  const uint32_t* Find(std::string_view name) const;
  uint32_t* Find(std::string_view name) { return const_cast<uint32_t*>(std::as_const(*this).Find(name)); }
  // Find for a name whose hash HashOf gave: a table of exact names neither copies nor hashes it
  // again.
  const uint32_t* FindHashed(std::string_view name, uint64_t hash) const;
  uint32_t* FindHashed(std::string_view name, uint64_t hash) {
    return const_cast<uint32_t*>(std::as_const(*this).FindHashed(name, hash));
  }
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  // The hash a name is kept under, and its place in the table asked of memory ahead of the add
  // or lookup: a pass over many names then waits for several at once, not for each in turn.
  uint64_t HashOf(std::string_view name) const { return Fold(name); }
  void Prefetch(uint64_t hash) const { __builtin_prefetch(slots_.data() + (size_t(hash) & (slots_.size() - 1))); }
  size_t Size() const { return items_.size(); }
  // Room for n names without growing.
  void Reserve(size_t n);

 private:
  // Each name once, in the order added.
  struct Item {
    uint64_t at;      // the word of names_ where its folded bytes start
    uint64_t hash;    // kept, so that growing reads no name again
    uint32_t length;
    uint32_t value;
  };

  // The name as it is compared (upper-cased when case is ignored) into key_, and its hash. The
  // hash is made of the words as they are folded, not read back: a word read back at once
  // from the bytes just stored waits for them.
  uint64_t Fold(std::string_view name) const;
  // The slot of entries_ holding the folded key_, or the free slot where it would go.
  size_t Probe(uint64_t hash) const;
  // The same for an exact table's name as it stands, without key_.
  size_t ProbeBytes(uint64_t hash, std::string_view name) const;
  void Grow(size_t slots);

  unsigned char fold_[256];
  bool exact_ = false;
  bool asciiWords_ = false;
  // The probed array: the hash's top half beside the item's index + 1 (0: a free slot); eight
  // bytes a slot, so that the array of a few hundred thousand names mostly stays in the cache.
  std::vector<uint64_t> slots_;
  std::vector<Item> items_;
  // The folded names one after another, each in whole words, its last one padded with zeros, so
  // that names compare a word at a time.
  std::vector<uint64_t> names_;
  mutable std::vector<uint64_t> key_;  // the folded form of the name looked up last, so padded
  mutable size_t keyLength_ = 0;
};

}  // namespace editor
