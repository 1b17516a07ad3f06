#pragma once
// SymString: a word of a statement (a name, a target, a file reference, a memory cell's text) in
// 16 bytes. A scenery holds hundreds of thousands of such words, nearly all shorter than 16
// bytes; a std::string spends 32 bytes on each. Words of up to 15 bytes stand inside the object;
// a longer one goes to a block of its own length. Words are read once and seldom changed, so a
// change makes a new block instead of keeping spare room.
//
// File words (model files, textures) repeat by the ten thousand in a scenery and are mostly longer
// than the inner room: Shared() gives a word that points at one process-wide copy of its bytes
// (counted references; the copy goes with its last word), so each further use costs no block.
// A shared word reads, copies and compares as any other; giving it new bytes makes it private.
#include <compare>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class SymString {
 public:
  SymString() { bytes_[kTag] = kInline; }
  SymString(std::string_view s) { Init(s); }
  SymString(const std::string& s) { Init(s); }
  SymString(const char* s) { Init(std::string_view(s)); }
  SymString(const SymString& other) {
    if (other.IsShared()) {
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      AddReference(data());
    } else {
      Init(other.view());
    }
  }
  SymString(SymString&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[0] = 0;
    other.bytes_[kTag] = kInline;
  }
  ~SymString() { Free(); }

  SymString& operator=(const SymString& other) {
    if (this != &other) {
      SymString made(other);
      *this = std::move(made);
    }
    return *this;
  }
  SymString& operator=(SymString&& other) noexcept {
    if (this != &other) {
      Free();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.bytes_[0] = 0;
      other.bytes_[kTag] = kInline;
    }
    return *this;
  }
  SymString& operator=(std::string_view s) { return assign(s); }
  SymString& operator=(const std::string& s) { return assign(s); }
  SymString& operator=(const char* s) { return assign(std::string_view(s)); }

  // The word may be a view into this one's own bytes: the new bytes are made before the old go.
  SymString& assign(std::string_view s) {
    SymString made(s);
    *this = std::move(made);
    return *this;
  }
  void clear() { *this = SymString(); }
  SymString& operator+=(std::string_view s) { return assign(Joined(view(), s)); }
  SymString& operator+=(char c) { return *this += std::string_view(&c, 1); }

  // The same word, from the process-wide copy when it is longer than the inner room (a shorter
  // one stands inside as ever). Safe from any thread.
  static SymString Shared(std::string_view s);

  // The process-wide copy of any bytes (aligned for any value, followed by a zero byte), with one
  // more reference; for blocks of values that many statements repeat alike. Each call is given
  // back with DropShared; ShareAgain counts one more holder of a copy.
  static const char* AcquireShared(std::string_view bytes);
  static void ShareAgain(const char* shared) { AddReference(shared); }
  static void DropShared(const char* shared) { DropReference(shared); }

  // A private block of this word's own (a longer word that is not shared).
  bool OnHeap() const { return static_cast<unsigned char>(bytes_[kTag]) == kHeap; }
  // The bytes are the process-wide copy (see Shared).
  bool IsShared() const { return static_cast<unsigned char>(bytes_[kTag]) == kShared; }
  size_t size() const {
    if (!Outside()) return kInline - static_cast<unsigned char>(bytes_[kTag]);
    uint32_t n;
    std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
    return n;
  }
  size_t length() const { return size(); }
  bool empty() const { return size() == 0; }
  const char* data() const {
    if (!Outside()) return bytes_;
    const char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  const char* c_str() const { return data(); }  // always ends with a zero byte
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  char operator[](size_t i) const { return data()[i]; }
  char front() const { return data()[0]; }
  char back() const { return data()[size() - 1]; }

  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }
  operator std::string() const { return str(); }
  std::string str() const { return std::string(view()); }

  size_t find(std::string_view s, size_t from = 0) const { return view().find(s, from); }
  size_t find(char c, size_t from = 0) const { return view().find(c, from); }
  size_t rfind(std::string_view s, size_t from = std::string::npos) const { return view().rfind(s, from); }
  size_t rfind(char c, size_t from = std::string::npos) const { return view().rfind(c, from); }
  std::string substr(size_t from, size_t n = std::string::npos) const {
    return std::string(view().substr(from, n));
  }
  bool starts_with(std::string_view s) const { return view().starts_with(s); }
  bool ends_with(std::string_view s) const { return view().ends_with(s); }
  int compare(std::string_view s) const { return view().compare(s); }

  friend bool operator==(const SymString& a, const SymString& b) { return a.view() == b.view(); }
  friend bool operator==(const SymString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SymString& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SymString& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SymString& a, const SymString& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SymString& a, std::string_view b) { return a.view() <=> b; }

  friend std::string operator+(const SymString& a, std::string_view b) { return Joined(a.view(), b); }
  friend std::string operator+(std::string_view a, const SymString& b) { return Joined(a, b.view()); }
  friend std::string operator+(const SymString& a, const std::string& b) { return Joined(a.view(), b); }
  friend std::string operator+(const std::string& a, const SymString& b) { return Joined(a, b.view()); }
  friend std::string operator+(const SymString& a, const char* b) { return Joined(a.view(), b); }
  friend std::string operator+(const char* a, const SymString& b) { return Joined(a, b.view()); }
  friend std::string operator+(const SymString& a, char b) {
    return Joined(a.view(), std::string_view(&b, 1));
  }
  friend std::string operator+(char a, const SymString& b) {
    return Joined(std::string_view(&a, 1), b.view());
  }
  friend std::string operator+(const SymString& a, const SymString& b) { return Joined(a.view(), b.view()); }

 private:
  static constexpr size_t kTag = 15;
  static constexpr unsigned char kInline = 15;  // the most bytes that stand inside
  static constexpr unsigned char kHeap = 0x80;
  static constexpr unsigned char kShared = 0x81;

  bool Outside() const { return (static_cast<unsigned char>(bytes_[kTag]) & 0x80) != 0; }
  // References to a shared copy (Symstring.cpp); `bytes` is the copy's first byte.
  static void AddReference(const char* bytes);
  static void DropReference(const char* bytes);

  static std::string Joined(std::string_view a, std::string_view b) {
    std::string s;
    s.reserve(a.size() + b.size());
    s.append(a);
    s.append(b);
    return s;
  }
  // The tag byte holds 15 minus the length of an inner word, so a word of 15 bytes ends with the
  // zero byte that is its tag.
  void Init(std::string_view s) {
    if (s.size() <= kInline) {
      std::memcpy(bytes_, s.data(), s.size());
      bytes_[s.size()] = 0;
      bytes_[kTag] = static_cast<char>(kInline - s.size());
      return;
    }
    if (s.size() > UINT32_MAX) throw std::length_error("SymString");
    char* p = new char[s.size() + 1];
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = 0;
    const uint32_t n = static_cast<uint32_t>(s.size());
    std::memcpy(bytes_, &p, sizeof p);
    std::memcpy(bytes_ + sizeof p, &n, sizeof n);
    bytes_[kTag] = static_cast<char>(kHeap);
  }
  void Free() {
    if (OnHeap())
      delete[] data();
    else if (IsShared())
      DropReference(data());
  }

  char bytes_[16];
};
static_assert(sizeof(SymString) == 16);

std::ostream& operator<<(std::ostream& out, const SymString& s);
// Lists of words compare with lists of texts word by word.
bool operator==(const std::vector<SymString>& a, const std::vector<std::string>& b);
