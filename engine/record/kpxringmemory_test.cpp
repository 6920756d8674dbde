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

// One ring kept (another mixer's) while the others are set up again at
// another size, round after round (the pre-record or the rate set anew):
// each round's rings take the room the round before gave back, the pool
// holds no more from the system than the first round took. (Freed blocks
// served only blocks of their own size: by the third round the kept ring's
// chunk was full of dead rings, each round mapped a chunk of its own.)
TEST (RingMemory, RoomRingsOfAnotherSizeGaveBackServesTheNext)
{
	void* const kept = KpxRingMemory::acquire (kRingBytes);
	ASSERT_NE (kept, nullptr);
	int64 firstRound = 0;
	for (int32 round = 0; round < 12; round++)
	{
		const int64 bytes = kRingBytes + int64 (round + 1) * 1024;
		void* rings[8];
		for (void*& ring : rings)
		{
			ring = KpxRingMemory::acquire (bytes);
			ASSERT_NE (ring, nullptr);
			static_cast<char*> (ring)[bytes - 1] = 1;
		}
		if (round == 0)
			firstRound = KpxRingMemory::countChunkBytes ();
		else
			EXPECT_LE (KpxRingMemory::countChunkBytes (), firstRound) << "round " << round;
		for (void* ring : rings)
			KpxRingMemory::release (ring, bytes);
	}
	KpxRingMemory::release (kept, kRingBytes);
}

#if defined(__SANITIZE_ADDRESS__)
#define VD_RING_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VD_RING_TEST_ASAN 1
#endif
#endif
#if defined(VD_RING_TEST_ASAN)
#include <sanitizer/asan_interface.h>

// Under the address sanitizer a pool block is open only while it is a
// ring's, and only its own bytes: the line past a ring's end and a ring
// given back are reported as on the heap.
TEST (RingMemory, OnlyALiveBlocksOwnBytesAreOpenToTheSanitizer)
{
	// A ring before it keeps the chunk (an empty one goes back, open).
	void* const kept = KpxRingMemory::acquire (kRingBytes);
	auto* const ring = static_cast<char*> (KpxRingMemory::acquire (kPageMultiple));
	ASSERT_NE (ring, nullptr);
	EXPECT_EQ (__asan_region_is_poisoned (ring, size_t (kPageMultiple)), nullptr);
	EXPECT_TRUE (__asan_address_is_poisoned (ring + kPageMultiple));
	KpxRingMemory::release (ring, kPageMultiple);
	EXPECT_TRUE (__asan_address_is_poisoned (ring));
	EXPECT_TRUE (__asan_address_is_poisoned (ring + kPageMultiple - 1));
	KpxRingMemory::release (kept, kRingBytes);
}
#endif
#undef VD_RING_TEST_ASAN
