/*
 * Checks an aligned sample buffer and the pool that recycles such buffers. Memory moves from one
 * holder to another instead of being copied, so the tests follow sizes and byte values to tell a
 * reused block from a fresh one. The helpers fill a pool from temporary buffers and list its sizes
 * in storage order, which makes the order of taking, evicting and trimming visible.
 */
#include "audioformats/streams/audiobuffer.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<uint32> sizesOf (const AudioBufferPool& pool)
{
	std::vector<uint32> sizes;
	for (int32 i = 0; i < pool.countBuffers (); i++)
		sizes.push_back (pool.getBufferSize (i));
	return sizes;
}

void fillPool (AudioBufferPool& pool, std::vector<uint32> sizes)
{
	for (uint32 size : sizes)
	{
		AudioBuffer b (size);
		pool.returnBuffer (b);
		EXPECT_EQ (b.getSize (), 0u);
	}
}

} // namespace

TEST (AudioBuffer, AlignedZeroedAndGrowsOnlyWhenSmaller)
{
	AudioBuffer b (100);
	ASSERT_NE (b.getData (), nullptr);
	EXPECT_EQ (reinterpret_cast<uintptr_t> (b.getData ()) % 16, 0u);
	for (uint32 i = 0; i < 100; i++)
		ASSERT_EQ (b.as<uint8> ()[i], 0);
	b.fill = 7;
	std::memset (b.getData (), 1, 100);
	// A smaller request keeps the block: fill stays 7 and byte 0 stays 1.
	b.ensureSize (50);
	EXPECT_EQ (b.fill, 7u);
	EXPECT_EQ (b.as<uint8> ()[0], 1);
	// Growing brings zeroed memory, so fill and the old bytes are lost.
	b.ensureSize (200);
	EXPECT_EQ (b.getSize (), 200u);
	EXPECT_EQ (b.fill, 0u);
	EXPECT_EQ (b.as<uint8> ()[0], 0);

	AudioBuffer other (64);
	other.as<uint8> ()[0] = 9;
	b.takeMemory (other);
	EXPECT_EQ (b.getSize (), 64u);
	EXPECT_EQ (b.as<uint8> ()[0], 9);
	EXPECT_EQ (other.getSize (), 0u);
	EXPECT_EQ (other.getData (), nullptr);

	IPtr<AudioBuffer> copy = adoptPtr (b.clone ());
	EXPECT_NE (copy->getData (), b.getData ());
	EXPECT_EQ (copy->template as<uint8> ()[0], 9);
	EXPECT_EQ (AudioBuffer (0).getData (), nullptr);
}

TEST (AudioBufferPool, TakesFromTheEndAndKeepsOldContents)
{
	AudioBufferPool pool;
	fillPool (pool, {1024, 8192, 4096});
	AudioBuffer b;
	// A search from the front would have given 8192.
	pool.takeBuffer (b, 4096);
	EXPECT_EQ (b.getSize (), 4096u);
	EXPECT_EQ (sizesOf (pool), (std::vector<uint32> {1024, 8192}));

	// A holder that already has too small a block gets fresh memory.
	AudioBuffer small (2048);
	pool.takeBuffer (small, 4096);
	EXPECT_EQ (small.getSize (), 4096u);
	EXPECT_EQ (sizesOf (pool), (std::vector<uint32> {1024, 8192}));

	b.as<uint8> ()[0] = 42;
	pool.returnBuffer (b);
	AudioBuffer again;
	pool.takeBuffer (again, 10);
	EXPECT_EQ (again.as<uint8> ()[0], 42); // pooled memory is not cleared
	// Asking for nothing leaves the holder's 4096 bytes in place.
	pool.takeBuffer (again, 0);
	EXPECT_EQ (again.getSize (), 4096u);
}

TEST (AudioBufferPool, MaximumDropsTheSmallestAndTrimFromTheEnd)
{
	AudioBufferPool pool (15);
	std::vector<uint32> sizes;
	// Slot 0 holds 1000 and slot 3 holds 1001; the others follow 1000 + 100 * i.
	for (uint32 i = 0; i < 15; i++)
		sizes.push_back (1000 + (i == 3 ? 0 : 100 * i) + (i == 3 ? 1 : 0));
	sizes[7] = 1001; // an equal smallest later in the array stays
	fillPool (pool, sizes);
	fillPool (pool, {5000});
	EXPECT_EQ (pool.countBuffers (), 15);
	std::vector<uint32> expected = sizes;
	expected.erase (expected.begin ()); // the first smallest (1000)
	expected.push_back (5000);
	EXPECT_EQ (sizesOf (pool), expected);

	for (int32 unlimited : {0, -1})
	{
		AudioBufferPool open (unlimited);
		open.prefill (20, 16);
		fillPool (open, {8});
		EXPECT_EQ (open.countBuffers (), 21);
		// Neither a target above the 21 held nor a negative one drops anything.
		open.trim (30);
		open.trim (-1);
		EXPECT_EQ (open.countBuffers (), 21);
		open.trim (2);
		EXPECT_EQ (sizesOf (open), (std::vector<uint32> {16, 16}));
	}
}
