// The main heap on large pages: glibc's heap grows by the top pad in one
// step (brk), the step is advised MADV_HUGEPAGE, and trimming is switched
// off so the advised range stays the heap's. Where the system does not
// grow the heap in place (brk refused, the block from mmap), nothing is
// advised and the heap works as before. Blocks of their own on large
// pages: mapped a large page wider than asked, cut to the aligned part and
// advised.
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

/** The system's large page (the advice's unit). */
constexpr uintptr_t kLargePage = 2 * 1024 * 1024;

/** Whole large pages for bytes (0 for none or too many). */
uintptr_t largeSpan (int64 bytes)
{
	if (bytes <= 0 || bytes > (int64 (1) << 40))
		return 0;
	return (uintptr_t (bytes) + kLargePage - 1) & ~(kLargePage - 1);
}

} // namespace

void* sysAllocateLargePages (int64 bytes)
{
	const uintptr_t span = largeSpan (bytes);
	if (span == 0)
		return nullptr;
	// A large page wider, then the ends cut off to leave the aligned span
	// (anonymous memory comes zeroed).
	void* const mapped = ::mmap (nullptr, span + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (mapped == MAP_FAILED)
		return nullptr;
	const auto low = reinterpret_cast<uintptr_t> (mapped);
	const uintptr_t from = (low + kLargePage - 1) & ~(kLargePage - 1);
	if (from > low)
		::munmap (mapped, from - low);
	if (const uintptr_t tail = low + span + kLargePage - (from + span); tail > 0)
		::munmap (reinterpret_cast<void*> (from + span), tail);
	// Advice refused (large pages off): small pages, the block as good.
	::madvise (reinterpret_cast<void*> (from), span, MADV_HUGEPAGE);
	return reinterpret_cast<void*> (from);
}

void sysFreeLargePages (void* block, int64 bytes)
{
	if (block)
		::munmap (block, largeSpan (bytes));
}

bool sysReserveLargePageHeap (int64 bytes)
{
	static const bool reserved = reserveHeap (bytes);
	return reserved;
}
