#pragma once
// A dictionary of texts to user pointers with exact-match look-up: every node and every string
// lives in one buffer allocated once (nodes from its start, strings from its end), with up to 20
// independent binary trees over it. The traffic server keeps its scenery's lower-case track
// names in root 0.
#include <cstdint>
#include <memory>
#include <string_view>

class TNames {
 public:
  static constexpr int kRoots = 20;

  // One node; links are node indices, -1 for none.
  struct Node {
    uint32_t text;  // offset of the NUL-terminated string in the buffer
    int32_t root;
    int32_t left;   // texts that sort before or equal
    int32_t right;  // texts that sort after
    void* user;
  };
  // What one name takes of the buffer: a node and the text with its terminator.
  static constexpr size_t CostOf(size_t textLength) { return sizeof(Node) + textLength + 1; }

  // A buffer of `size` bytes, zero-filled; every root empty.
  void Init(size_t size);
  // A node for the text (duplicates allowed) in root `root`; answers its index, or -1 when the
  // root lies outside 0..19, the text holds a NUL or the buffer has no room left.
  int Add(int root, std::string_view text, void* user);
  // The user pointer of a node whose text equals `text`; none when nothing matches.
  void* Find(int root, std::string_view text) const;
  // Rebuilds the root's tree balanced (nothing while the whole dictionary has under four nodes).
  void Rebalance(int root);

  int Count() const { return last_ + 1; }
  size_t Size() const { return size_; }
  // The depth of a root's tree (0 when empty), for checking the balance.
  int Depth(int root) const;

 private:
  Node& At(int i) const { return reinterpret_cast<Node*>(buffer_.get())[i]; }
  const char* TextOf(const Node& n) const { return reinterpret_cast<const char*>(buffer_.get()) + n.text; }
  int Build(const int* order, int lo, int hi);
  int DepthOf(int node) const;

  std::unique_ptr<unsigned char[]> buffer_;
  size_t size_ = 0;
  size_t pool_ = 0;  // lowest used byte of the string pool
  int32_t roots_[kRoots];
  int32_t last_ = -1;
};
