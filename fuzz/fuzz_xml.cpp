// XML: any bytes parse (whole or up to where they break) without a crash, a hang or a deep
// recursion; beyond that every node of the tree lies within the text, children within their
// parent, and path queries answer from the tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "common/Xml.h"

namespace {

// Walks the tree without recursion: every node lies within the text, children within their
// parent. After a parse that stopped early, the nodes left open have no end yet (0).
void CheckTree(XMLTag* root, int64_t size, bool whole) {
  struct Item {
    XMLTag* tag;
    int depth;
  };
  std::vector<Item> stack;
  if (root && root->Name().empty()) return;  // the empty tree of a text without elements
  for (XMLTag* t = root; t; t = t->NextSibling()) stack.push_back({t, 0});
  size_t seen = 0;
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    FUZZ_CHECK(++seen <= static_cast<size_t>(size) + 1);  // no node more than once, no cycle
    FUZZ_CHECK(it.depth <= XMLFile::kMaxDepth + 1);
    XMLTag* t = it.tag;
    const bool open = t->End() == 0 && !whole;
    FUZZ_CHECK(t->Start() >= 0 && t->Start() <= size && t->End() <= size);
    FUZZ_CHECK(open || t->Start() < t->End());
    for (XMLTag* a = t->FirstAttribute(); a; a = a->NextSibling()) {
      FUZZ_CHECK(!a->IsElement());
      a->Text();
    }
    for (XMLTag* c = t->FirstChild(); c; c = c->NextSibling()) {
      FUZZ_CHECK(c->Start() > t->Start() && (open || c->End() <= t->End()));
      stack.push_back({c, it.depth + 1});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XMLFile x;
  const int64_t result = x.Parse(std::string(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(result == -1 || (result >= 1 && result <= static_cast<int64_t>(size) + 1));
  CheckTree(x.Root(), static_cast<int64_t>(size), result == -1);
  static const char* const kPaths[] = {"core:CityModel/core:cityObjectMember",
                                       "core:CityModel/gml:name",
                                       "a/b/@id",
                                       "a/##pos",
                                       "#a",
                                       "?xml/@version",
                                       "a//b",
                                       "@x",
                                       "/"};
  for (const char* p : kPaths) {
    XMLTag* t = x.Find(p);
    if (t) FUZZ_CHECK(t->IsElement());
    std::string out;
    if (x.Root()) x.Root()->GetValue(p, out);
  }
  return 0;
}
