// The main heap on large pages: glibc's heap grows by the top pad in one
// step (brk), the step is advised MADV_HUGEPAGE, and trimming is switched
// off so the advised range stays the heap's. Where the system does not
// grow the heap in place (brk refused, the block from mmap), nothing is
// advised and the heap works as before.
#include "core/sysmemory.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

/** glibc's own top pad and mmap threshold, given back after the one step. */
constexpr int kDefaultTopPad = 128 * 1024;
constexpr int kDefaultMmapThreshold = 128 * 1024;
/** Larger than the top of a young heap holds, below the threshold set for
 * the step: a block the heap grows for. */
constexpr size_t kStepBlock = 2 * 1024 * 1024;

bool reserveHeap (int64 bytes)
{
	if (bytes <= 0 || bytes > (int64 (1) << 30))
		return false;
	const uintptr_t page = uintptr_t (::sysconf (_SC_PAGESIZE));
	if (page == 0 || (page & (page - 1)) != 0 || ::mallopt (M_TRIM_THRESHOLD, 1 << 30) != 1)
		return false;
	void* const before = ::sbrk (0);
	::mallopt (M_MMAP_THRESHOLD, int (kStepBlock) * 2);
	::mallopt (M_TOP_PAD, int (bytes));
	void* const block = std::malloc (kStepBlock);
	// The block is only there to make the heap grow: kept from the
	// compiler, which would take the unused allocation away.
	asm volatile ("" : : "r"(block) : "memory");
	::mallopt (M_TOP_PAD, kDefaultTopPad);
	::mallopt (M_MMAP_THRESHOLD, kDefaultMmapThreshold);
	void* const after = ::sbrk (0);
	std::free (block);
	if (!block || before == reinterpret_cast<void*> (-1) || after == reinterpret_cast<void*> (-1))
		return false;
	// What the heap grew by in place, whole pages.
	const uintptr_t from = (reinterpret_cast<uintptr_t> (before) + page - 1) & ~(page - 1);
	const uintptr_t end = reinterpret_cast<uintptr_t> (after);
	if (end <= from || end - from < uintptr_t (bytes) / 2)
		return false;
	return ::madvise (reinterpret_cast<void*> (from), end - from, MADV_HUGEPAGE) == 0;
}

} // namespace

bool sysReserveLargePageHeap (int64 bytes)
{
	static const bool reserved = reserveHeap (bytes);
	return reserved;
}
