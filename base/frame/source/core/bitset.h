// Growable sets of bits, and a set that hands out small integer IDs.
//
// Bits live in 32-bit words; bit i is bit i % 32 of word i / 32. The set has
// no spare capacity: every change of the word count reallocates. Bits of the
// last word at or above the size ("spare bits") are never tested, counted or
// searched, but they are kept by some operations (see setSize) and come back
// when the set grows within the same word. No locking: one thread at a time.
#pragma once

#include "core/ftypes.h"

class BitSet
{
public:
	BitSet ();
	// A set of size bits, all clear.
	explicit BitSet (uint32 size);
	BitSet (const BitSet& other);
	BitSet& operator= (const BitSet& other) { return assign (other); }
	virtual ~BitSet ();

	// Called once after every modifying operation (per cleared bit for a
	// shrink within the same word count); an owning object reacts here.
	virtual void onChanged () {}

	// n 0 frees the words. A new word count reallocates (false, nothing
	// changed, when that fails); the same word count clears the bits from n
	// to the old size, calling onChanged for each.
	bool setSize (uint32 n);
	uint32 getSize () const { return size_; }
	uint32 getWordCount () const { return wordCount_; }
	BitSet& assign (const BitSet& other);

	bool test (uint32 bit) const;
	// set, clear and toggle grow the set to bit + 1 when the bit lies beyond
	// it (nothing happens when that growth fails).
	void set (uint32 bit);
	void clear (uint32 bit);
	void toggle (uint32 bit);
	// Every word all ones, spare bits included.
	void setAll ();
	void clearAll ();

	bool isEmpty () const;
	// Set bits among positions 0..limit-1; a negative limit means the size.
	int32 countSet (int32 limit = -1) const;
	// Lowest or highest set bit below the size; -1 when none is set, -2 for
	// a set of size 0.
	int32 findFirst () const;
	int32 findLast () const;

	// Same size and the same words, spare bits included.
	bool equals (const BitSet& other) const;
	bool differs (const BitSet& other) const { return !equals (other); }
	bool operator== (const BitSet& other) const { return equals (other); }

	// Word-wise with a set of the same size; nothing for other sizes.
	BitSet& andWith (const BitSet& other);
	BitSet& orWith (const BitSet& other);
	BitSet& xorWith (const BitSet& other);

	uint32 getWord (uint32 index) const { return index < wordCount_ ? words_[index] : 0; }
	void setWord (uint32 index, uint32 value)
	{
		if (index < wordCount_)
			words_[index] = value;
	}

protected:
	// Grows to bit + 1 when needed; false when the bit cannot be held.
	bool reach (uint32 bit);
	void setBit (uint32 bit) { words_[bit / 32] |= 1u << (bit % 32); }
	void clearBit (uint32 bit) { words_[bit / 32] &= ~(1u << (bit % 32)); }
	bool bitAt (uint32 bit) const { return (words_[bit / 32] >> (bit % 32)) & 1u; }
	// The mask of the bits of word index that lie below the size.
	uint32 usedMask (uint32 index) const;
	// Lowest bit below the size whose state is wanted; -1 when none.
	int32 findLowest (bool wanted) const;

	uint32 size_;
	uint32 wordCount_;
	uint32* words_;
};

// Hands out IDs from a first ID upwards, lowest free first; the set grows by
// whole blocks when full and never shrinks.
class IDSet : public BitSet
{
public:
	IDSet (int32 firstId, int32 blockSize);

	// Lowest clear bit below the size; -1 when all are set, -2 for size 0.
	int32 findFirstFree () const;
	// A new ID (bit + first ID).
	int32 allocate ();
	// Gives an ID back; IDs below the first ID are ignored.
	void release (int32 id);

	int32 getFirstId () const { return firstId_; }
	int32 getBlockSize () const { return blockSize_; }

private:
	int32 firstId_;
	int32 blockSize_;
};
