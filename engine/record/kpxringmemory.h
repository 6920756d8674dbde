// The record rings' samples on large pages, from one pool for every ring
// of the process. A block of the engine writes a block of every ring it
// records, each ring a few megabytes long: apart (a mapping of small pages
// each) every ring's write was a walk of the page tables, and the step's
// fetches ahead of it stalled on those walks. From the pool, the rings lie
// side by side in chunks of large pages (core/sysmemory.h), so the
// address cache covers 2 MiB of a ring with one entry and the page tables
// of all of them fit in a few lines.
//
// - Blocks are whole cache lines, one line apart more than their size
//   where that size is a multiple of a small page: rings of one shape then
//   do not start on the same cache sets, which a block writing the same
//   ring index of each would otherwise crowd.
// - A freed block's pages go back to the system at once; its place
//   serves the next block of the same size (rings of a mixer share a
//   shape), else a block takes the smallest stretch of a chunk no block
//   holds, freed blocks joined with the stretches beside them, so rings
//   set up at another size take the room the old ones left even while
//   other rings keep their chunk. A chunk whose blocks are all free goes
//   back to the system. Where the system gives no large pages (or no
//   chunk), the block comes from the heap, as before.
// - Under the address sanitizer a block's own bytes alone are open: a read
//   past a ring's end or of a ring given back is reported.
// - Blocks are not cleared here: the ring clears its samples itself, on
//   the thread that allocates it, which also brings every page in before
//   the audio thread writes there.
//
// Threads: any thread but the audio threads (a lock; system calls).
#pragma once

#include "core/ftypes.h"

namespace KpxRingMemory {

/** A block of bytes (64-byte aligned; its contents undefined) for a
 * ring's samples, from the large-page pool or else the heap; null when
 * neither has it. Give it back with release and the same size. */
void* acquire (int64 bytes);
/** Gives back a block of acquire (null: nothing). */
void release (void* block, int64 bytes);

/** Chunks the pool holds from the system now (for tests). */
int32 countChunks ();
/** Bytes of the pool's chunks (for tests and the notes' figures). */
int64 countChunkBytes ();

} // namespace KpxRingMemory
