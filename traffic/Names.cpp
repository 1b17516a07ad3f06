/*
 * Keeps sorted binary trees of names in one fixed buffer, where nodes grow up from the start and
 * strings grow down from the end until they would meet. Init has to run first, as Add and Find
 * give up without a buffer. Add hangs a new name as a leaf and at intervals has Rebalance relink
 * that tree; Find descends by the same byte order.
 */
#include "traffic/Names.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int kRebalanceEvery = 64;
}

void TNames::Init(size_t size) {
  buffer_ = std::make_unique<unsigned char[]>(size);  // value-initialised: zero-filled
  size_ = size;
  pool_ = size;
  std::fill(std::begin(roots_), std::end(roots_), -1);
  last_ = -1;
}

int TNames::Add(int root, std::string_view text, void* user) {
  if (root < 0 || root >= kRoots || !buffer_) return -1;
  if (text.find('\0') != std::string_view::npos) return -1;
  // A full buffer refuses the name instead of letting strings run into the nodes.
  const size_t nodesEnd = static_cast<size_t>(last_ + 2) * sizeof(Node);
  // The first test keeps the unsigned subtraction from wrapping; nodesEnd already counts the node
  // about to be written.
  if (pool_ < text.size() + 1 || pool_ - (text.size() + 1) < nodesEnd) return -1;
  pool_ -= text.size() + 1;
  std::memcpy(buffer_.get() + pool_, text.data(), text.size());
  buffer_[pool_ + text.size()] = 0;

  const int index = ++last_;
  Node& node = At(index);
  node = Node{static_cast<uint32_t>(pool_), root, -1, -1, user};

  if (roots_[root] < 0) {
    roots_[root] = index;
  } else {
    // Bytes compare unsigned, as in Find, so values above 127 sort alike in both.
    const auto* mine = reinterpret_cast<const unsigned char*>(TextOf(node));
    int at = roots_[root];
    for (;;) {
      Node& here = At(at);
      const auto* theirs = reinterpret_cast<const unsigned char*>(TextOf(here));
      size_t i = 0;
      while (mine[i] != 0 && theirs[i] != 0 && mine[i] == theirs[i]) ++i;
      int32_t& link = theirs[i] >= mine[i] ? here.left : here.right;
      if (link < 0) {
        link = index;
        break;
      }
      at = link;
    }
  }
  // The index runs across all roots, yet only the tree just added to is rebuilt: index 64 landing
  // in root 2 leaves root 0 as it was.
  if (index % kRebalanceEvery == 0) Rebalance(root);
  return index;
}

void* TNames::Find(int root, std::string_view text) const {
  if (root < 0 || root >= kRoots || !buffer_) return nullptr;
  int at = roots_[root];
  size_t i = 0;
  while (at >= 0) {
    const Node& node = At(at);
    const auto* theirs = reinterpret_cast<const unsigned char*>(TextOf(node));
    // A look-up text ends at its length; a NUL inside it matches nothing stored.
    const unsigned mine = i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    if (i < text.size() && mine == 0) return nullptr;
    // Among duplicates the one met first on the way down answers, so a rebuild can change which.
    if (mine == 0 && theirs[i] == 0) return node.user;
    if (mine == theirs[i]) {
      // Stays on this node for the next byte; only a mismatch moves to a child, restarting at byte
      // 0.
      ++i;
    } else {
      at = mine < theirs[i] ? node.left : node.right;
      i = 0;
    }
  }
  return nullptr;
}

// Only links change, so indices returned by Add stay valid.
void TNames::Rebalance(int root) {
  if (root < 0 || root >= kRoots || last_ < 3 || roots_[root] < 0) return;
  std::vector<int> order;
  order.reserve(static_cast<size_t>(last_) + 1);
  // In-order walk without recursion: a degenerate tree may be thousands deep.
  std::vector<int> stack;
  int at = roots_[root];
  while (at >= 0 || !stack.empty()) {
    while (at >= 0) {
      stack.push_back(at);
      at = At(at).left;
    }
    at = stack.back();
    stack.pop_back();
    order.push_back(at);
    at = At(at).right;
  }
  roots_[root] = Build(order.data(), 0, static_cast<int>(order.size()) - 1);
}

// Overwrites both links of each node, so the walk must be finished beforehand. Four nodes give mid
// 1, with 0 on its left and 2 on its right, 3 below that.
int TNames::Build(const int* order, int lo, int hi) {
  if (lo > hi) return -1;
  const int mid = (lo + hi) / 2;
  Node& node = At(order[mid]);
  node.left = Build(order, lo, mid - 1);
  node.right = Build(order, mid + 1, hi);
  return order[mid];
}

int TNames::Depth(int root) const {
  return root < 0 || root >= kRoots || !buffer_ ? 0 : DepthOf(roots_[root]);
}

int TNames::DepthOf(int node) const {
  if (node < 0) return 0;
  return 1 + std::max(DepthOf(At(node).left), DepthOf(At(node).right));
}
