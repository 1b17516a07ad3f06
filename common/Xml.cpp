/*
 * Parses XML bytes held in memory into linked XMLTag nodes and answers slash paths over them. Open
 * and Parse drop the previous tree, put the bytes where the XMLFile owns them and call ParseHeld,
 * which runs one recursive XmlParser: List walks siblings, Element reads one node, Attributes its
 * attributes. Tags sit in chunks of raw memory, and their names and texts are views into the bytes
 * or into decoded copies, so all of them end with the next Open or Parse or with the XMLFile
 * itself. A failed parse keeps the nodes made so far.
 */
#include "common/Xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/LargeBlock.h"
#include "platform/FileIo.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"

namespace {

// Tags come in chunks that grow from kFirstChunk to kChunk: a small file costs a small
// allocation, a large one few allocations (of huge pages).
constexpr size_t kFirstChunk = 32;
constexpr size_t kChunk = (size_t(4) << 20) / sizeof(XMLTag);
static_assert(std::is_trivially_destructible_v<XMLTag>, "tag chunks are freed without running destructors");

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count as
// blanks. NUL and the other control characters do count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The four entities the reader knows, in one pass: a decoded '&' never starts another entity,
// which is what replacing "&amp;" last gives.
std::string DecodeEntities(std::string_view raw) {
  std::string out;
  // Decoding never lengthens the text, so one reservation is enough. "&amp;lt;" comes out as
  // "&lt;": the five characters of "&amp;" are consumed together and "lt;" is then copied as it
  // stands.
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] == '&') {
      std::string_view rest = raw.substr(i);
      if (rest.substr(0, 6) == "&quot;") {
        out += '"';
        i += 6;
        continue;
      }
      if (rest.substr(0, 4) == "&lt;") {
        out += '<';
        i += 4;
        continue;
      }
      if (rest.substr(0, 4) == "&gt;") {
        out += '>';
        i += 4;
        continue;
      }
      if (rest.substr(0, 5) == "&amp;") {
        out += '&';
        i += 5;
        continue;
      }
    }
    out += raw[i++];
  }
  return out;
}

}  // namespace

// ---- the parser -------------------------------------------------------------------------------

struct XmlParser {
  XMLFile& file;
  const char* d;
  size_t n;
  // The read position, shared by the methods below and moved forward by them. failAt has a meaning
  // only after one of them has returned false.
  size_t pos = 0;
  size_t failAt = 0;

  bool Fail(size_t at) {
    failAt = at;
    return false;
  }
  // Gives n when the character is absent, so callers detect the end of the data by comparing with
  // n.
  size_t Next(char c, size_t from) const {
    if (from >= n) return n;
    const void* p = std::memchr(d + from, c, n - from);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - d) : n;
  }
  size_t Find(std::string_view what, size_t from) const {
    std::string_view all(d, n);
    size_t at = from <= n ? all.find(what, from) : std::string_view::npos;
    return at == std::string_view::npos ? n : at;
  }
  std::string_view Text(size_t from, size_t to) {
    std::string_view raw(d + from, to - from);
    // Without '&' the view points straight into the file's bytes. A decoded text has to be stored
    // in the file, because the tag holds just a view of it.
    if (raw.find('&') == std::string_view::npos) return raw;
    return file.Keep(DecodeEntities(raw));
  }

  // A node from its '<'; on return pos stands after it.
  bool Element(XMLTag* node, int depth) {
    // Set first: a node the parse stops at (too deep) still stands where it begins.
    node->start_ = static_cast<uint32_t>(pos);
    // Element and List call each other for each level, so this limit also bounds the use of the
    // call stack. The top level has depth 0.
    if (depth > XMLFile::kMaxDepth) return Fail(pos);
    const size_t nameStart = ++pos;
    while (pos < n && !IsBlank(d[pos]) && d[pos] != '/' && d[pos] != '>') ++pos;
    std::string_view name(d + nameStart, pos - nameStart);
    if (name.empty()) return Fail(pos);

    if (name.substr(0, 3) == "!--") {
      // A comment ends at "-->", so a '>' inside it does not cut it short.
      const size_t close = Find("-->", nameStart + 3);
      if (close >= n) return Fail(n);
      if (nameStart + name.size() > close + 2) name = std::string_view(d + nameStart, close + 2 - nameStart);
      // The name scan takes in comment text up to the first blank, '/' or '>'. "<!--a-->" gives
      // "!--a--", cut here to "!--a", and "<!---->" gives "!--". The length test keeps a bare
      // "!--" from losing its own dashes.
      if (name.size() >= 5 && name.substr(name.size() - 2) == "--") name.remove_suffix(2);
      node->name_ = name;
      pos = close + 3;
      node->end_ = static_cast<uint32_t>(pos);
      return true;
    }
    if (name[0] == '!') {
      // Declarations (DOCTYPE, CDATA) are stepped over whole; nothing in them is expanded.
      if (name.substr(0, 8) == "![CDATA[") {
        // The name scan may have run into the content, as in "<![CDATA[abc]]>", so the name is set
        // to the bare marker. The content is not kept as text: the section becomes a child node,
        // and the element around it has an empty Text().
        const size_t close = Find("]]>", nameStart);
        if (close >= n) return Fail(n);
        pos = close + 3;
        node->name_ = "![CDATA[";
      } else {
        // A '>' inside square brackets does not end the declaration: in "<!DOCTYPE a [<!ENTITY b
        // 'c'>]>" the first '>' is met at bracket depth 1 and the last one at 0. The scan restarts
        // at the name because the name itself may contain a '['.
        int brackets = 0;
        for (pos = nameStart; pos < n; ++pos) {
          if (d[pos] == '[')
            ++brackets;
          else if (d[pos] == ']')
            --brackets;
          else if (d[pos] == '>' && brackets <= 0)
            break;
        }
        if (pos >= n) return Fail(n);
        ++pos;
        node->name_ = name;
      }
      node->end_ = static_cast<uint32_t>(pos);
      return true;
    }
    node->name_ = name;
    if (pos >= n) return Fail(n);

    if (IsBlank(d[pos])) {
      // Looks ahead without moving pos, because Attributes expects to start on the blank before
      // the first attribute.
      size_t look = pos;
      while (look < n && IsBlank(d[look])) ++look;
      if (look >= n) return Fail(n);
      if (d[look] != '/' && d[look] != '?' && d[look] != '>') {
        if (!Attributes(node)) return false;
      } else {
        pos = look;
      }
    }
    if (pos >= n) return Fail(n);
    if (d[pos] == '?') {
      // Only a node whose name began with '?' may end in "?>"; it gets no content and needs no
      // closing tag.
      if (name[0] != '?' || pos + 1 >= n || d[pos + 1] != '>') return Fail(pos);
      pos += 2;
      node->end_ = static_cast<uint32_t>(pos);
      return true;
    }
    if (d[pos] == '/') {
      if (pos + 1 >= n || d[pos + 1] != '>') return Fail(pos);
      pos += 2;
      node->end_ = static_cast<uint32_t>(pos);
      return true;
    }
    if (d[pos] != '>') return Fail(pos);

    ++pos;
    node->textStart_ = static_cast<uint32_t>(pos);
    // An element gets a text only when the next '<' starts a closing tag. In "<a>x<b/></a>" the
    // "x" is not stored and Text() is empty, but TextStart() and TextEnd() still span all of
    // "x<b/>".
    const size_t lt = Next('<', pos);
    if (lt + 1 >= n) return Fail(n);
    if (d[lt + 1] == '/') {
      node->text_ = Text(pos, lt);
      node->textEnd_ = static_cast<uint32_t>(lt);
      pos = lt;
    } else {
      pos = lt;
      XMLTag* child = file.NewTag();
      node->child_ = child;
      if (!List(child, depth + 1)) return false;
      node->textEnd_ = static_cast<uint32_t>(pos);
    }
    // The closing tag: "</", the name spelled exactly, then '>' (blanks and '-' tolerated).
    pos += 2;
    // A mismatch is reported at the first differing character: "<a></b>" fails at position 5, the
    // 'b'.
    for (char c : name) {
      if (pos >= n || d[pos] != c) return Fail(pos);
      ++pos;
    }
    while (pos < n && (d[pos] == '-' || IsBlank(d[pos]))) ++pos;
    if (pos >= n || d[pos] != '>') return Fail(pos);
    ++pos;
    node->end_ = static_cast<uint32_t>(pos);
    return true;
  }

  // Attributes after the element name; on return pos stands at the '/', '?' or '>' ending them.
  bool Attributes(XMLTag* node) {
    // Points at the field that receives the next attribute, which keeps file order without a
    // special case for the first. An attribute is linked only once its value has been read, so one
    // that fails is not in the tree.
    XMLTag** link = &node->attributes_;
    for (;;) {
      if (pos >= n || !IsBlank(d[pos])) return Fail(pos);
      while (pos < n && IsBlank(d[pos])) ++pos;
      if (pos >= n) return Fail(n);
      if (!IsAsciiLetter(d[pos]) && d[pos] != '_') return Fail(pos);
      XMLTag* attr = file.NewTag();
      attr->element_ = false;
      attr->start_ = static_cast<uint32_t>(pos);
      const size_t nameStart = pos;
      while (pos < n && !IsBlank(d[pos]) && d[pos] != '=' && d[pos] != '/' && d[pos] != '>') ++pos;
      attr->name_ = std::string_view(d + nameStart, pos - nameStart);
      while (pos < n && IsBlank(d[pos])) ++pos;
      if (pos >= n || d[pos] != '=') return Fail(pos);
      ++pos;
      while (pos < n && IsBlank(d[pos])) ++pos;
      if (pos >= n) return Fail(n);
      size_t from, to;
      // A quoted value ends at the same kind of quote, so the other kind may stand inside it. An
      // unquoted value must begin with a digit, as in "n=5".
      if (d[pos] == '"' || d[pos] == '\'') {
        from = pos + 1;
        to = Next(d[pos], from);
        if (to >= n) return Fail(n);
        pos = to + 1;
      } else if (d[pos] >= '0' && d[pos] <= '9') {
        from = pos;
        while (pos < n && !IsBlank(d[pos]) && d[pos] != '/' && d[pos] != '?' && d[pos] != '>') ++pos;
        to = pos;
      } else {
        return Fail(pos);
      }
      attr->text_ = Text(from, to);
      attr->textStart_ = static_cast<uint32_t>(from);
      attr->textEnd_ = static_cast<uint32_t>(to);
      while (pos < n && !IsBlank(d[pos]) && d[pos] != '/' && d[pos] != '?' && d[pos] != '>') ++pos;
      // Characters stuck to the closing quote are skipped up to the next blank, '/', '?' or '>'.
      // They count in End() but not in the value.
      attr->end_ = static_cast<uint32_t>(pos);
      *link = attr;
      link = &attr->next_;
      size_t look = pos;
      while (look < n && IsBlank(d[look])) ++look;
      if (look >= n) return Fail(n);
      if (d[look] == '/' || d[look] == '?' || d[look] == '>') {
        pos = look;
        return true;
      }
    }
  }

  // An element and its following siblings, up to the closing tag of the enclosing element (pos
  // then stands at its "</") or, at the top, the end of the file.
  bool List(XMLTag* first, int depth) {
    XMLTag* node = first;
    for (;;) {
      if (!Element(node, depth)) return false;
      // Text between siblings is jumped over and not kept. At depth 0 the end of the data is the
      // proper end and a closing tag is an error; deeper down it is the other way round.
      const size_t lt = Next('<', pos);
      if (lt >= n) return depth == 0 ? true : Fail(n);
      pos = lt;
      if (lt + 1 < n && d[lt + 1] == '/') return depth == 0 ? Fail(lt) : true;
      XMLTag* sibling = file.NewTag();
      // Linked before it is parsed, so a failure inside it leaves the node in the tree with its
      // start position.
      node->next_ = sibling;
      node = sibling;
    }
  }
};

// ---- XMLFile ----------------------------------------------------------------------------------

XMLFile::XMLFile() { Clear(); }
XMLFile::~XMLFile() = default;

void XMLFile::FreeBlock::operator()(char* p) const { largeblock::Free()(p); }

void XMLFile::Clear() {
  // This ends all tags and views handed out before. With both counters at 0 the NewTag below
  // allocates a first chunk, so root_ is never null, even when nothing gets parsed.
  chunks_.clear();
  chunkSize_ = 0;
  usedInChunk_ = 0;
  decoded_.clear();
  data_.clear();
  file_.reset();
  root_ = NewTag();
}

XMLTag* XMLFile::NewTag() {
  // Chunks hold 32, 64, 128 and so on tags up to kChunk. A full chunk is never resized or moved,
  // so the pointers between tags stay valid.
  if (usedInChunk_ == chunkSize_) {
    const size_t size = chunkSize_ == 0 ? kFirstChunk : std::min(chunkSize_ * 2, kChunk);
    Block block(largeblock::Allocate(size * sizeof(XMLTag)).release());
    if (!block) throw std::bad_alloc();
    chunks_.push_back(std::move(block));
    chunkSize_ = size;
    usedInChunk_ = 0;
  }
  return new (chunks_.back().get() + sizeof(XMLTag) * usedInChunk_++) XMLTag();
}

std::string_view XMLFile::Keep(std::string text) {
  // A deque does not move its strings when it grows. In a vector, short strings would move with
  // their characters and leave earlier views dangling.
  decoded_.push_back(std::move(text));
  return decoded_.back();
}

namespace {

// The whole of a plain file into a block of its own size (no clearing, huge pages when large).
// False when it is not a plain file that stayed the same size while read: the caller then reads
// it the general way.
bool ReadPlainFile(const std::filesystem::path& path, largeblock::Ptr& block, size_t& size, bool& missing) {
  missing = false;
  const plat::PlainFile in = plat::OpenPlainFileForReading(path);
  if (!in) {
    // Missing, or not a plain file (a folder, a FIFO, a device): nothing is read, nor waited on.
    missing = true;
    return false;
  }
  const int fd = in.Fd();
  // A file over the limit fails with `missing` still false, so Open goes on to ReadWholeFile,
  // which is given the same limit.
  bool ok = in.Size() <= XMLFile::kMaxBytes;
  if (ok) {
    size = static_cast<size_t>(in.Size());
    block = largeblock::Allocate(size);
    ok = block != nullptr;
  }
  size_t got = 0;
  while (ok && got < size) {
    const ssize_t r = ::read(fd, block.get() + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    // Zero bytes before `size` is reached means the file has become shorter; that counts as a
    // failure just like a read error.
    if (r <= 0)
      ok = false;
    else
      got += static_cast<size_t>(r);
  }
  // One more read has to report the end of the file. If it delivers a byte, the file grew
  // meanwhile and the block holds only part of it.
  if (ok) {
    char more;
    ssize_t r;
    while ((r = ::read(fd, &more, 1)) < 0 && errno == EINTR) {
    }
    ok = r == 0;
  }
  if (!ok) block.reset();
  return ok;
}

}  // namespace

int64_t XMLFile::Open(std::string_view name, int mode) {
  // Clear leaves name_ alone, so the name also survives the second Clear made by Parse at the end.
  Clear();
  name_ = std::string(name);
  mode_ = mode;
  const std::filesystem::path path = plat::Root().ResolveUser(name);
  largeblock::Ptr block;
  size_t size = 0;
  bool missing = false;
  if (ReadPlainFile(path, block, size, missing)) {
    file_.reset(block.release());
    return ParseHeld(std::string_view(file_.get(), size));
  }
  if (missing) return 0;
  std::string bytes;
  if (!plat::ReadWholeFile(path, bytes, nullptr, kMaxBytes)) return 0;
  return Parse(std::move(bytes));
}

int64_t XMLFile::Parse(std::string bytes) {
  Clear();
  if (bytes.size() > kMaxBytes) return 1;
  data_ = std::move(bytes);
  return ParseHeld(data_);
}

int64_t XMLFile::ParseHeld(std::string_view data) {
  XmlParser p{*this, data.data(), data.size()};
  // A UTF-8 byte order mark is stepped over but still counted, so reported positions remain
  // offsets into the whole file.
  if (data.substr(0, 3) == "\xEF\xBB\xBF") p.pos = 3;
  const size_t first = p.Next('<', p.pos);
  if (first >= p.n) {
    // Without any '<', blank data is a complete empty document, while other data stops at its
    // first non-blank character. That index is raised to at least 1, because 0 tells the caller of
    // Open that the file could not be read.
    for (size_t i = p.pos; i < p.n; ++i)
      if (!IsBlank(data[i])) return static_cast<int64_t>(std::max<size_t>(i, 1));
    return -1;
  }
  p.pos = first;
  if (p.List(root_, 0)) return -1;
  return static_cast<int64_t>(std::max<size_t>(p.failAt, 1));
}

XMLTag* XMLFile::Find(std::string_view path, XMLTag* from) const {
  if (path.empty()) return nullptr;
  return (from ? from : root_)->Find(path);
}

// ---- path lookup ------------------------------------------------------------------------------

XMLTag* XMLTag::Lookup(std::string_view path) {
  // p is the part of the path still to be matched, and shrinks as the walk goes down. For
  // "a/b/@id" it becomes "b/@id" and then "id", which is compared with the attributes of b.
  std::string p(path);
  bool trimmed = false;
  for (XMLTag* node = this; node;) {
    if (!trimmed && !p.empty() && p.back() == '/') p.pop_back();
    trimmed = true;
    if (p.empty()) return nullptr;
    const size_t slash = p.find('/');
    const std::string_view first = std::string_view(p).substr(0, slash);
    if (first.empty()) return nullptr;
    // A node without a name matches any component, so a one-component path on an empty tree
    // returns the empty root.
    const std::string_view name = node->name_.empty() ? first : node->name_;
    if (p == name) return node;
    if (first == name) {
      std::string rest = p.substr(slash + 1);
      trimmed = false;
      if (!rest.empty() && rest[0] == '@') {
        rest.erase(0, 1);
        node = node->attributes_;
      } else {
        node = node->child_;
      }
      p = std::move(rest);
      continue;
    }
    // Leading '#'s skip siblings of that name: "#pos" is the second "pos", "##pos" the third.
    const size_t hashes = first.find_first_not_of('#');
    if (hashes > 0 && hashes != std::string_view::npos && first.substr(hashes) == name) p.erase(0, 1);
    node = node->next_;
  }
  return nullptr;
}

XMLTag* XMLTag::Find(std::string_view path) {
  XMLTag* t = Lookup(path);
  return t && t->element_ ? t : nullptr;
}

int XMLTag::GetValue(std::string_view path, std::string& out) {
  // An element with child elements has an empty text, so `out` is emptied for it; only a path
  // without a match leaves `out` as it was.
  if (XMLTag* t = Lookup(path)) out.assign(t->text_);
  return 0;
}
