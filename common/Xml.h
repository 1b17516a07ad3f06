#pragma once
// A small read-only XML reader for the CityGML files of the importers: XMLFile parses a file into
// a tree of XMLTag nodes; slash paths ("core:CityModel/core:cityObjectMember",
// "gml:Polygon/@gml:id", "a/##pos") find nodes and read texts and attribute values.
//
// It accepts the well-formed XML such files contain and is not a validating parser. Texts are the
// file's bytes (UTF-8 stays UTF-8); only &quot; &lt; &gt; &amp; are decoded, any other entity
// stays as written and nothing is ever fetched or expanded. Nesting deeper than
// XMLFile::kMaxDepth stops the parse.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class XMLTag {
 public:
  XMLTag* NextSibling() const { return next_; }
  XMLTag* FirstChild() const { return child_; }
  XMLTag* FirstAttribute() const { return attributes_; }
  // Element name ("gml:pos", "?xml", "!--"), or attribute name.
  std::string_view Name() const { return name_; }
  // For an element holding text only, that text decoded; for an attribute, its value; else "".
  std::string_view Text() const { return text_; }
  bool IsElement() const { return element_; }
  // Positions in the file: the node's first character and its end; the text's start and end.
  int64_t Start() const { return start_; }
  int64_t End() const { return end_; }
  int64_t TextStart() const { return textStart_; }
  int64_t TextEnd() const { return textEnd_; }

  // The element at the path from this node (this node or its following siblings matching the
  // first component); none when nothing matches or the path names an attribute.
  XMLTag* Find(std::string_view path);
  // Sets `out` to the text of the node at the path, or to an attribute's value ("a/b/@id");
  // leaves it unchanged when nothing matches. Always 0.
  int GetValue(std::string_view path, std::string& out);

 private:
  friend class XMLFile;
  friend struct XmlParser;
  XMLTag* Lookup(std::string_view path);

  XMLTag* next_ = nullptr;
  XMLTag* child_ = nullptr;
  XMLTag* attributes_ = nullptr;
  uint32_t start_ = 0, end_ = 0, textStart_ = 0, textEnd_ = 0;
  std::string_view name_, text_;
  bool element_ = true;
};

class XMLFile {
 public:
  static constexpr int kMaxDepth = 256;
  // Files are read whole; larger ones are refused (positions are kept in 32 bits).
  static constexpr uint64_t kMaxBytes = 0xFFFFFFF0u;

  XMLFile();
  ~XMLFile();
  XMLFile(const XMLFile&) = delete;
  XMLFile& operator=(const XMLFile&) = delete;

  // 0 when the file does not exist (or cannot be read); -1 when the whole file parsed; otherwise
  // the position (at least 1) at which parsing stopped. The tree holds what was parsed in every
  // case. A file holding no element at all parses whole into an empty tree.
  int64_t Open(std::string_view name, int mode = 0);
  // The same over bytes already in memory.
  int64_t Parse(std::string bytes);

  XMLTag* Root() const { return root_; }
  // From `from`, or from the root when none is given; none for an empty path.
  XMLTag* Find(std::string_view path, XMLTag* from = nullptr) const;
  const std::string& FileName() const { return name_; }

 private:
  friend struct XmlParser;
  struct FreeBlock {
    void operator()(char* p) const;
  };
  using Block = std::unique_ptr<char[], FreeBlock>;

  XMLTag* NewTag();
  std::string_view Keep(std::string text);
  void Clear();
  int64_t ParseHeld(std::string_view bytes);

  std::string name_;
  int mode_ = 0;
  // The file's bytes, read into a block of our own (Open) or taken over (Parse); names and
  // undecoded texts point into them.
  Block file_;
  std::string data_;
  // Tags are made in place in raw blocks: they own nothing, so dropping a block ends them.
  std::vector<Block> chunks_;
  size_t usedInChunk_ = 0, chunkSize_ = 0;
  std::deque<std::string> decoded_;  // texts that held entities
  XMLTag* root_ = nullptr;
};
