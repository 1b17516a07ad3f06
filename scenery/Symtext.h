#pragma once
// SymText: the bytes of one scenery text, followed by a NUL that is not part of them. Texts run to
// hundreds of megabytes, and filling fresh memory page by page is the dearest part of reading
// them: a large text lives in memory of its own, aligned for large pages and never zeroed before
// the bytes arrive.
#include <cstddef>
#include <string_view>

class SymText {
 public:
  SymText() = default;
  SymText(const SymText&) = delete;
  SymText& operator=(const SymText&) = delete;
  ~SymText() { Release(); }

  // An empty text begins and ends at one byte shared by every caller: a literal "" here could lie
  // at another address in each translation unit, and a reader given the begin of one and the end
  // of another would run over foreign memory.
  const char* data() const { return data_ ? data_ : kNoBytes; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  operator std::string_view() const { return {data(), size_}; }

  // Room for `n` bytes, not initialised (the NUL after them is written): the caller fills them.
  // Null when the memory is not there (the old text is gone either way).
  char* Allocate(size_t n);
  // A copy of the bytes (which may lie in this text); false, with the text as it was, when the
  // memory is not there.
  bool Assign(const char* bytes, size_t n);
  // Keeps the first `n` bytes (n not above the size).
  void Truncate(size_t n);
  void Clear() { Release(); }
  // Reads the bytes of another text in place, without a copy and without owning them: the other
  // text must outlive this one and stay as it is.
  void Borrow(const char* bytes, size_t n);

  // Statements read from a text fill the heap with many small objects, touching as much fresh
  // memory again as the text holds. Called before a text is read: the heap grows in large steps
  // from then on, and what it has grown by since the last call is marked for large pages before
  // any of it is touched.
  // Only the main heap: a worker's heap holds mostly what the walk frees again (recordings,
  // parses waiting to be taken), and in large pages every worker kept megabytes resident beyond
  // what it used, the threaded load's peak growing with each thread.
  static void PrepareHeap();

 private:
  void Release();

  static const char kNoBytes[1];

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // bytes mapped at `data_`; 0 when it comes from the heap
  bool borrowed_ = false;
};
