/*
 * Stores bits in an array of 32-bit words that is replaced whenever the number of words changes.
 * Single-bit changes first go through reach, which grows the set if needed, while searches and
 * counts mask the last word so that bits beyond the size stay out of the result. IDSet builds on
 * this by treating a clear bit as a free ID.
 */
#include "core/bitset.h"

#include <cstring>
#include <new>

namespace
{

uint32 wordsFor (uint32 bits)
{
	// Rounds up without adding 31 first, which would wrap for sizes near the uint32 maximum.
	return bits / 32 + (bits % 32 ? 1 : 0);
}

} // namespace

BitSet::BitSet () : size_ (0), wordCount_ (0), words_ (nullptr) {}

BitSet::BitSet (uint32 size) : BitSet ()
{
	setSize (size);
}

BitSet::BitSet (const BitSet& other) : BitSet ()
{
	if (other.wordCount_ == 0)
		return;
	words_ = new (std::nothrow) uint32[other.wordCount_];
	if (!words_)
		return;
	std::memcpy (words_, other.words_, other.wordCount_ * sizeof (uint32));
	size_ = other.size_;
	wordCount_ = other.wordCount_;
}

BitSet::~BitSet ()
{
	delete[] words_;
}

bool BitSet::setSize (uint32 n)
{
	if (n == 0)
	{
		delete[] words_;
		words_ = nullptr;
		size_ = wordCount_ = 0;
		return true;
	}
	uint32 count = wordsFor (n);
	if (count == wordCount_)
	{
		// Runs only when shrinking; growing within the same words leaves the bits as they are.
		for (uint32 bit = n; bit < size_; bit++)
		{
			clearBit (bit);
			onChanged ();
		}
		size_ = n;
		return true;
	}
	// Allocated before the old words are freed, so a failure leaves the set intact.
	uint32* words = new (std::nothrow) uint32[count];
	if (!words)
		return false;
	std::memset (words, 0, count * sizeof (uint32));
	// Whole words are copied: going from 70 to 40 bits keeps bits 40 to 63 of the second word as
	// spare bits.
	if (words_)
		std::memcpy (words, words_, (count < wordCount_ ? count : wordCount_) * sizeof (uint32));
	delete[] words_;
	words_ = words;
	size_ = n;
	wordCount_ = count;
	return true;
}

BitSet& BitSet::assign (const BitSet& other)
{
	if (this == &other)
		return *this;
	// Dropping the words first avoids copying old content that is about to be overwritten; if the
	// new allocation fails, the set ends up empty.
	if (wordCount_ != other.wordCount_)
		setSize (0);
	if (setSize (other.size_) && wordCount_)
		std::memcpy (words_, other.words_, wordCount_ * sizeof (uint32));
	return *this;
}

bool BitSet::reach (uint32 bit)
{
	if (bit < size_)
		return true;
	// For the highest bit number, bit + 1 would wrap to 0 and setSize would free the set.
	return bit != 0xFFFFFFFFu && setSize (bit + 1);
}

bool BitSet::test (uint32 bit) const
{
	return bit < size_ && words_ && bitAt (bit);
}

void BitSet::set (uint32 bit)
{
	if (!reach (bit))
		return;
	setBit (bit);
	onChanged ();
}

void BitSet::clear (uint32 bit)
{
	if (!reach (bit))
		return;
	clearBit (bit);
	onChanged ();
}

void BitSet::toggle (uint32 bit)
{
	if (test (bit))
		clearBit (bit);
	else if (reach (bit))
		setBit (bit);
	else
		return;
	onChanged ();
}

void BitSet::setAll ()
{
	if (words_)
		std::memset (words_, 0xFF, wordCount_ * sizeof (uint32));
	onChanged ();
}

void BitSet::clearAll ()
{
	if (words_)
		std::memset (words_, 0, wordCount_ * sizeof (uint32));
	onChanged ();
}

uint32 BitSet::usedMask (uint32 index) const
{
	// A size of 40 gives word 1 the mask 0xFF. Multiples of 32 need their own case, as the formula
	// below would give 0 for a full last word.
	if (index + 1 < wordCount_ || size_ % 32 == 0)
		return 0xFFFFFFFFu;
	return (1u << (size_ % 32)) - 1;
}

bool BitSet::isEmpty () const
{
	for (uint32 i = 0; i < wordCount_; i++)
		if (words_[i] & usedMask (i))
			return false;
	return true;
}

int32 BitSet::countSet (int32 limit) const
{
	if (limit == 0 || !words_)
		return 0;
	uint32 end = limit < 0 || uint32 (limit) > size_ ? size_ : uint32 (limit);
	int32 n = 0;
	for (uint32 i = 0; i < end / 32; i++)
		n += __builtin_popcount (words_[i]);
	// With limit 70 this adds the low 6 bits of word 2 to two whole words. Without a remainder,
	// that word might lie past the array.
	if (end % 32)
		n += __builtin_popcount (words_[end / 32] & ((1u << (end % 32)) - 1));
	return n;
}

int32 BitSet::findLowest (bool wanted) const
{
	for (uint32 i = 0; i < wordCount_; i++)
	{
		// Masking comes after the inversion, otherwise clear spare bits would be reported as free.
		uint32 word = (wanted ? words_[i] : ~words_[i]) & usedMask (i);
		if (word)
			return int32 (i * 32 + __builtin_ctz (word));
	}
	return -1;
}

int32 BitSet::findFirst () const
{
	return size_ == 0 ? -2 : findLowest (true);
}

int32 BitSet::findLast () const
{
	if (size_ == 0)
		return -2;
	for (uint32 i = wordCount_; i-- > 0;)
	{
		uint32 word = words_[i] & usedMask (i);
		// Bit 70 is bit 6 of word 2, which has 25 leading zeros: 64 + 31 - 25 = 70.
		if (word)
			return int32 (i * 32 + 31 - __builtin_clz (word));
	}
	return -1;
}

bool BitSet::equals (const BitSet& other) const
{
	if (size_ != other.size_)
		return false;
	return wordCount_ == 0 || std::memcmp (words_, other.words_, wordCount_ * sizeof (uint32)) == 0;
}

BitSet& BitSet::andWith (const BitSet& other)
{
	if (size_ == other.size_)
		for (uint32 i = 0; i < wordCount_; i++)
			words_[i] &= other.words_[i];
	return *this;
}

BitSet& BitSet::orWith (const BitSet& other)
{
	if (size_ == other.size_)
		for (uint32 i = 0; i < wordCount_; i++)
			words_[i] |= other.words_[i];
	return *this;
}

BitSet& BitSet::xorWith (const BitSet& other)
{
	if (size_ == other.size_)
		for (uint32 i = 0; i < wordCount_; i++)
			words_[i] ^= other.words_[i];
	return *this;
}

//------------------------------------------------------------------------------

IDSet::IDSet (int32 firstId, int32 blockSize)
    : BitSet (blockSize > 0 ? uint32 (blockSize) : 0), firstId_ (firstId), blockSize_ (blockSize)
{
}

int32 IDSet::findFirstFree () const
{
	return size_ == 0 ? -2 : findLowest (false);
}

int32 IDSet::allocate ()
{
	int32 bit = findFirstFree ();
	if (bit < 0)
	{
		// When the set is full or empty, the new ID takes the first position past the old size:
		// with 128 IDs from 1000 in use, bit 128 gives 1128. With a block size of 0, setSize adds
		// nothing and reach below grows the set by one bit.
		bit = int32 (size_);
		setSize (size_ + uint32 (blockSize_ > 0 ? blockSize_ : 0));
	}
	if (!reach (uint32 (bit)))
		return -1;
	setBit (uint32 (bit));
	onChanged ();
	return bit + firstId_;
}

void IDSet::release (int32 id)
{
	// A negative difference would turn into a huge bit number as uint32.
	if (id < firstId_)
		return;
	clear (uint32 (id - firstId_));
}
