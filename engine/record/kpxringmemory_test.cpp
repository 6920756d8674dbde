#include "engine/record/kpxringmemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace
{
/** A mono ring of the default shape at 48 kHz and 64 frames (18 s and two
 * blocks), and one whose size is a multiple of a small page. */
constexpr int64 kRingBytes = (2 * 64 + 18 * 48000) * 4;
constexpr int64 kPageMultiple = 256 * 4096;
} // namespace

// Enough rings for several chunks: every block its own, aligned and
// writable; a block given back is the next of its size; rings of one
// shape do not all start on the same cache sets; once every block is back
// the chunks go back to the system.
TEST (RingMemory, BlocksFillChunksApartAreReusedBySizeAndEmptyChunksGoBack)
{
	const int32 chunksBefore = KpxRingMemory::countChunks ();
	struct Block
	{
		char* at;
		int64 bytes;
	};
	std::vector<Block> blocks;
	for (int32 i = 0; i < 48; i++)
	{
		const int64 bytes = i % 3 == 2 ? kPageMultiple : kRingBytes;
		auto* at = static_cast<char*> (KpxRingMemory::acquire (bytes));
		ASSERT_NE (at, nullptr);
		EXPECT_EQ (reinterpret_cast<uintptr_t> (at) % 64, 0u);
		at[0] = char (i);
		at[bytes - 1] = char (i);
		blocks.push_back ({at, bytes});
	}
	EXPECT_GT (KpxRingMemory::countChunks (), chunksBefore + 1);
	auto sorted = blocks;
	std::sort (sorted.begin (), sorted.end (), [] (const Block& a, const Block& b) { return a.at < b.at; });
	for (size_t i = 1; i < sorted.size (); i++)
		EXPECT_LE (sorted[i - 1].at + sorted[i - 1].bytes, sorted[i].at) << i;
	for (int32 i = 0; i < 48; i++)
	{
		EXPECT_EQ (blocks[size_t (i)].at[0], char (i));
		EXPECT_EQ (blocks[size_t (i)].at[blocks[size_t (i)].bytes - 1], char (i));
	}
	// Page-sized rings side by side start a line apart in the page.
	EXPECT_NE (reinterpret_cast<uintptr_t> (blocks[2].at) % 4096, reinterpret_cast<uintptr_t> (blocks[5].at) % 4096);

	// A block given back leaves no page of its own in memory (its chunk
	// still holds the others).
	char* const given = blocks[4].at;
	std::memset (given, 1, size_t (kRingBytes));
	KpxRingMemory::release (given, kRingBytes);
	{
		const uintptr_t page = 4096;
		const uintptr_t from = (reinterpret_cast<uintptr_t> (given) + page - 1) & ~(page - 1);
		const uintptr_t to = (reinterpret_cast<uintptr_t> (given) + uintptr_t (kRingBytes)) & ~(page - 1);
		std::vector<unsigned char> resident ((to - from) / page);
		ASSERT_EQ (::mincore (reinterpret_cast<void*> (from), to - from, resident.data ()), 0);
		EXPECT_EQ (std::count_if (resident.begin (), resident.end (), [] (unsigned char r) { return r & 1; }), 0);
	}
	EXPECT_EQ (KpxRingMemory::acquire (0), nullptr);
	char* const again = static_cast<char*> (KpxRingMemory::acquire (kRingBytes));
	EXPECT_EQ (again, given);

	for (const Block& block : blocks)
		KpxRingMemory::release (block.at, block.bytes);
	EXPECT_EQ (KpxRingMemory::countChunks (), chunksBefore);
	KpxRingMemory::release (nullptr, 0);
}
