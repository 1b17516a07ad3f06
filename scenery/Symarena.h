#pragma once
// Per-thread chunks that statement objects come from while a text is parsed (SymItem's operator
// new asks here). A load makes hundreds of thousands of small objects that live and die with
// their scenery: a bump pointer in a chunk spares each of them a malloc call and its block header.
//
// A chunk is aligned to its size, so the chunk an object lies in is found by masking its address.
// Threads take pieces of one chunk and bump through them on their own. The chunk counts its live
// objects; it is freed when the count reaches zero after every thread that took a piece of it has
// moved on to another chunk (or has ended). Objects may die in any order, on any thread, and
// outlive the scope and the thread that made them. Outside a Scope nothing comes from here.
#include <cstddef>

namespace symarena {

// While one is alive on a thread, statement objects made on that thread come from its chunks.
// Scopes nest.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// `size` bytes for an object: from this thread's piece of a chunk inside a scope (unless the object
// is too large for a piece), else plain memory.
void* Allocate(size_t size);
// Gives back a block Allocate returned; `size` is what was asked for, `fromChunk` what Claim told.
void Free(void* block, size_t size, bool fromChunk);
// Whether a block Allocate returned on this thread lies in a chunk: 1 if so, 0 if it is plain
// memory, -1 if the block is not one Allocate returned and nobody claimed yet. The object built
// in the block asks once as it is constructed (an object built in other memory, on the stack or
// inside another object, gets -1).
int Claim(const void* block);

// Makes the whole pages within [block, block + bytes) present in one call, where the system can:
// a load fills fresh blocks one after another, and a fault for each page as it was first written
// cost more. Less than two pages is left to fault in, as is everything on a system without the call.
void MakePresent(void* block, size_t bytes);

// The memory the chunks hold (whole chunks, less the parts of this thread's piece and of the chunk
// pieces come from not yet used): the heap's own figures do not see it.
size_t HeldBytes();

// Test hooks: chunks not yet freed (all threads), and closing this thread's piece as the thread's
// end does.
size_t ChunksAlive();
void CloseThreadChunk();

}  // namespace symarena
