// MPointBlocks: the points of a published table (the tempo map's, the
// signature list's) in immutable blocks that versions of the table share.
// A new version after a shift of a run of points takes every block before
// the run as it is, makes anew only the blocks the run's start touches, and
// takes each later block as it is under a new offset (added to every point
// of it as it is read), wherever that offset gives every point exactly the
// bits a recount would; other blocks are counted anew.
#pragma once

#include "core/ftypes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

/** Traits of a table's points: Point, Offset (a value-initialised Offset
 * moves nothing), Summary (what a block's points tell a shift, made once
 * per block when a shift first asks), static Point apply (const Point&, const Offset&) and static
 * void summarize (Summary&, const Point* points, int32 count).
 *
 * Every block but the last holds kBlockSize points, so point i stands in
 * block i / kBlockSize whichever version made it, and a block taken from
 * another version stands where it stood there.
 *
 * Threads: built on the main thread, then const (published through an
 * MSnapshotCell). Reading (size, operator[], at, blockAt) is real-time safe:
 * no allocation, no lock, no system call, no reference count touched (a
 * block's count and the block list's are changed only by the main thread,
 * as versions are made and freed there). Copies share the block list and
 * one of them changes it only where no other holds it (copied first). */
template <class Traits> class MPointBlocks
{
public:
	using Point = typename Traits::Point;
	using Offset = typename Traits::Offset;
	using Summary = typename Traits::Summary;
	static constexpr int32 kShift = 6;
	static constexpr int32 kBlockSize = 1 << kShift;

	struct Block
	{
		Point points[kBlockSize];
		int32 count = 0;

		/** Made when a shift first asks (main thread only; readers on
		 * other threads read the points alone). */
		const Summary& summary () const
		{
			if (!summarized)
				Traits::summarize (summarizedAs, points, count);
			summarized = true;
			return summarizedAs;
		}

	private:
		mutable Summary summarizedAs {};
		mutable bool summarized = false;
	};
	/** A block as one version holds it: the block and the offset its points
	 * are read with. */
	struct Ref
	{
		std::shared_ptr<const Block> block;
		Offset offset {};
	};

	MPointBlocks () = default;
	MPointBlocks (const MPointBlocks&) = default;
	MPointBlocks& operator= (const MPointBlocks&) = default;

	size_t size () const { return count; }
	bool empty () const { return count == 0; }
	/** The point as read: its block's stored point with the block's offset. */
	Point operator[] (size_t i) const
	{
		const Ref& ref = (*refs)[i >> kShift];
		return Traits::apply (ref.block->points[i & (kBlockSize - 1)], ref.offset);
	}
	Point at (size_t i) const
	{
		if (i >= count || open)
			throw std::out_of_range ("MPointBlocks::at");
		return (*this)[i];
	}
	/** The first index whose point fails the test, which holds for every
	 * point before it and for none after (std::partition_point): the
	 * blocks searched by their first points, then the block before. */
	template <class Holds> size_t partitionPoint (Holds holds) const
	{
		size_t low = 0, high = countBlocks ();
		while (low < high)
		{
			const size_t middle = (low + high) / 2;
			const Ref& ref = (*refs)[middle];
			if (holds (Traits::apply (ref.block->points[0], ref.offset)))
				low = middle + 1;
			else
				high = middle;
		}
		if (low == 0)
			return 0;
		const Ref& ref = (*refs)[low - 1];
		size_t from = 1, to = size_t (ref.block->count);
		while (from < to)
		{
			const size_t middle = (from + to) / 2;
			if (holds (Traits::apply (ref.block->points[middle], ref.offset)))
				from = middle + 1;
			else
				to = middle;
		}
		return ((low - 1) << kShift) + from;
	}
	size_t countBlocks () const { return refs ? refs->size () : 0; }
	const Ref& blockAt (size_t index) const { return (*refs)[index]; }

	// ---- building (main thread, before publication) ----

	/** Appends a point to a block of the table's own. */
	void push_back (const Point& point)
	{
		if (open && open->count == kBlockSize)
			close ();
		if (!open)
			open = std::make_shared<Block> ();
		open->points[open->count++] = point;
		count++;
	}
	/** A block of the table's own of that many points (at most
	 * kBlockSize), to be filled through the pointer before the next one is
	 * made. Only where the points so far fill whole blocks: null
	 * otherwise. */
	Point* append (int32 points)
	{
		if (open && open->count == kBlockSize)
			close ();
		if (open || points <= 0 || points > kBlockSize)
			return nullptr;
		open = std::make_shared<Block> ();
		open->count = points;
		count += size_t (points);
		return open->points;
	}
	/** The point appended last while its block is still open (to amend it),
	 * else null. */
	Point* lastOpen () { return open && open->count > 0 ? &open->points[open->count - 1] : nullptr; }
	/** Takes another version's block as it is, read with the offset. Only
	 * where the points so far fill whole blocks (the block stands where it
	 * stood): false otherwise, nothing taken. */
	bool share (const Ref& ref)
	{
		if (open && open->count == kBlockSize)
			close ();
		if (open || !ref.block)
			return false;
		ownRefs ().push_back (ref);
		count += size_t (ref.block->count);
		return true;
	}
	/** Ends building: the open block taken in. Readers see a table only
	 * once it is finished. */
	void finish ()
	{
		if (open)
			close ();
	}

private:
	void close ()
	{
		ownRefs ().push_back ({std::shared_ptr<const Block> (std::move (open)), Offset {}});
		open.reset ();
	}

	/** The block list of the table's own, copied first where copies of the
	 * table share it (main thread: only it copies tables and counts). */
	std::vector<Ref>& ownRefs ()
	{
		if (!refs)
			refs = std::make_shared<std::vector<Ref>> ();
		else if (refs.use_count () > 1)
			refs = std::make_shared<std::vector<Ref>> (*refs);
		return *refs;
	}

	/** Shared by copies of the table (a table published again copies one
	 * pointer, not a reference per block); readers go through it without
	 * touching its count. */
	std::shared_ptr<std::vector<Ref>> refs;
	std::shared_ptr<Block> open;
	size_t count = 0;
};

/** What keeps sums of doubles exact: the exponent of a value's lowest set
 * bit (every value a multiple of 2^grain adds exactly to another while the
 * sum's magnitude stays below 2^(52 + grain), one bit spare for rounding of
 * the bound). */
namespace MExactSums
{
/** The exponent of the lowest set bit; kNone for 0 (no bound), kNever for
 * an infinity or NaN (no sum with it is exact). */
constexpr int32 kNone = 4096, kNever = -4096;

inline int32 grainOf (double value)
{
	if (value == 0)
		return kNone;
	const uint64 bits = std::bit_cast<uint64> (value);
	const int32 exponent = int32 ((bits >> 52) & 0x7ff);
	uint64 mantissa = bits & ((uint64 (1) << 52) - 1);
	if (exponent == 0x7ff)
		return kNever;
	if (exponent == 0)
		return -1074 + std::countr_zero (mantissa);
	mantissa |= uint64 (1) << 52;
	return exponent - 1075 + std::countr_zero (mantissa);
}

/** Whether values of magnitudes summing to at most magnitude, each a
 * multiple of 2^grain, add without rounding. */
inline bool addsExactly (double magnitude, int32 grain)
{
	if (grain <= kNever || !(magnitude == magnitude))
		return false;
	if (grain >= kNone)
		return magnitude == 0;
	return magnitude < std::ldexp (1., std::min (grain + 52, 1023));
}
} // namespace MExactSums
