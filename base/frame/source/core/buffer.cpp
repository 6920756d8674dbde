/*
 * Implements a byte buffer on malloc, realloc and free, together with the hexadecimal and
 * 8-bit/16-bit text conversions of its contents. The state is the memory, its capacity and a fill
 * that is both the append position and the read position. Appends ask growFor for room, which
 * rounds up to the growth step and calls setCapacity; the prepends get there through shiftTail.
 * take, detach and the two text conversions exchange the block itself instead. Between calls fill_
 * must not exceed capacity_, and memory_ is null exactly when capacity_ is 0, because the size
 * arithmetic and the copies rely on both.
 */
#include "core/buffer.h"

#include "core/fstring.h"
#include "core/hexdigits.h"
#include "core/textcodec.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Counts units up to the terminating zero, not bytes, so the char16 callers double the result. The
// callers rule out null first.
template <class C> uint32 unitsOf (const C* text)
{
	uint32 n = 0;
	while (text[n])
		n++;
	return n;
}


} // namespace

Buffer::Buffer () : memory_ (nullptr), capacity_ (0), fill_ (0), step_ (kDefaultGrowthStep) {}

Buffer::Buffer (uint32 capacity) : Buffer ()
{
	// The delegated constructor has already set the fields, which setCapacity reads to choose
	// between malloc and realloc.
	setCapacity (capacity);
}

Buffer::Buffer (uint32 capacity, uint8 fill) : Buffer (capacity)
{
	fillAll (fill);
}

Buffer::Buffer (const void* data, uint32 size) : Buffer ()
{
	// Size 0 passes this test, since setCapacity (0) succeeds on a new buffer. Null data or a
	// failed allocation leaves the buffer empty.
	if (!data || !setCapacity (size))
		return;
	if (size > 0) // an empty copy has no memory to copy into
		std::memcpy (memory_, data, size);
	fill_ = size;
}

Buffer::Buffer (const Buffer& other) : Buffer ()
{
	assign (other);
}

Buffer::~Buffer ()
{
	std::free (memory_);
}

Buffer& Buffer::assign (const Buffer& other)
{
	// Source and target would be the same block, which memcpy does not allow.
	if (this == &other)
		return *this;
	setCapacity (other.capacity_);
	// After a failed allocation capacity_ is 0: nothing is copied and the fill becomes 0, but the
	// step is still taken over.
	if (capacity_ && capacity_ == other.capacity_)
		std::memcpy (memory_, other.memory_, capacity_);
	fill_ = other.fill_ <= capacity_ ? other.fill_ : capacity_;
	step_ = other.step_;
	return *this;
}

void Buffer::take (Buffer& other)
{
	// Without this test the buffer would free its memory and then keep the dangling pointer.
	if (this == &other)
		return;
	std::free (memory_);
	memory_ = other.memory_;
	capacity_ = other.capacity_;
	fill_ = other.fill_;
	other.memory_ = nullptr;
	other.capacity_ = other.fill_ = 0;
}

void* Buffer::detach ()
{
	void* memory = memory_;
	memory_ = nullptr;
	capacity_ = fill_ = 0;
	return memory;
}

bool Buffer::setCapacity (uint32 n)
{
	if (n == capacity_)
		return (n == 0) == (memory_ == nullptr);
	if (n == 0)
	{
		std::free (memory_);
		memory_ = nullptr;
	}
	else if (!memory_)
		memory_ = static_cast<uint8*> (std::malloc (n));
	else if (void* grown = std::realloc (memory_, n))
		memory_ = static_cast<uint8*> (grown);
	else
	{
		// A failed realloc leaves the old block valid, so a plain malloc and copy is tried. If
		// that fails too, the old block is freed and the buffer ends up empty, not with its former
		// contents.
		auto* fresh = static_cast<uint8*> (std::malloc (n));
		if (fresh)
			std::memcpy (fresh, memory_, capacity_ < n ? capacity_ : n);
		std::free (memory_);
		memory_ = fresh;
	}
	// Derived from the pointer, so a failed allocation shows as capacity 0 and the fill is cut to
	// 0 with it.
	capacity_ = memory_ ? n : 0;
	if (fill_ > capacity_)
		fill_ = capacity_;
	return (n == 0) == (memory_ == nullptr);
}

bool Buffer::growFor (uint64 needed)
{
	// needed has 64 bits so that a sum such as fill plus size cannot wrap before it is compared.
	if (needed <= capacity_)
		return true;
	// The division below needs a positive step; the replacement stays in step_.
	if (step_ <= 0)
		step_ = kDefaultGrowthStep;
	uint64 step = uint64 (step_);
	// With step 4096, needed 4097 gives 8192 / 4096 * 4096 = 8192. A result beyond 32 bits is
	// refused before anything changes.
	uint64 rounded = (needed + step - 1) / step * step;
	if (rounded > 0xFFFFFFFFu)
		return false;
	return setCapacity (uint32 (rounded));
}

bool Buffer::reserve (uint32 n)
{
	return growFor (n);
}

bool Buffer::shrinkToFit ()
{
	// Goes to setCapacity directly, so the result is not rounded to the step; a fill of 0 frees
	// the memory.
	if (fill_ < capacity_)
		setCapacity (fill_);
	return true;
}

bool Buffer::setFillSize (uint32 n)
{
	if (n > capacity_)
		return false;
	fill_ = n;
	return true;
}

uint8* Buffer::at (uint32 index)
{
	// Per thread, so that two threads reading past their buffers do not race.
	static thread_local uint8 scratch;
	// The limit is the capacity, not the fill, so bytes behind the fill can be reached too.
	if (index < capacity_)
		return memory_ + index;
	scratch = 0;
	return &scratch;
}

// The inline put comes here for null data, for size 0 and when the free room is too small.
bool Buffer::putGrowing (const void* data, uint32 size)
{
	if (!data)
		return false;
	if (!growFor (uint64 (fill_) + size))
		return false;
	if (size)
		std::memmove (memory_ + fill_, data, size);
	fill_ += size;
	return true;
}

bool Buffer::put (const char16* text)
{
	return text && put (text, unitsOf (text) * 2);
}

uint32 Buffer::get (void* target, uint32 size)
{
	// Reading starts at the fill, so contents just appended are read back only after setFillSize
	// has moved the fill to their start.
	uint32 left = capacity_ - fill_;
	uint32 n = size < left ? size : left;
	if (n)
		std::memcpy (target, memory_ + fill_, n);
	fill_ += n;
	return n;
}

bool Buffer::insertBytes (const void* data, uint32 size)
{
	if (!shiftTail (0, int32 (size)))
		return false;
	// memory_ is read after shiftTail, because growing may have moved the block.
	std::memcpy (memory_, data, size);
	return true;
}

bool Buffer::prepend (char c)
{
	return insertBytes (&c, 1);
}

bool Buffer::prepend (char16 c)
{
	return insertBytes (&c, 2);
}

bool Buffer::prepend (const char* text)
{
	return text && *text && insertBytes (text, unitsOf (text));
}

bool Buffer::prepend (const char16* text)
{
	return text && *text && insertBytes (text, unitsOf (text) * 2);
}

bool Buffer::shiftTail (uint32 at, int32 delta)
{
	if (delta > 0)
	{
		if (!growFor (uint64 (fill_) + uint32 (delta)))
			return false;
		// With at at or behind the fill there is nothing to move, yet the fill still rises by
		// delta.
		if (at < fill_)
			std::memmove (memory_ + at + delta, memory_ + at, fill_ - at);
		fill_ += uint32 (delta);
	}
	else if (delta < 0)
	{
		// Negated in 64 bits, as the smallest int32 has no positive counterpart. A gap as large as
		// the fill or larger changes nothing and still answers true.
		uint32 gap = uint32 (-int64 (delta));
		if (fill_ == 0 || fill_ <= gap)
			return true;
		// Only what lies within the fill moves.
		if (uint64 (at) + gap < fill_)
			std::memmove (memory_ + at, memory_ + at + gap, fill_ - at - gap);
		fill_ -= gap;
	}
	return true;
}

void Buffer::shift (int32 amount, uint8 fill)
{
	if (capacity_ == 0 || amount == 0)
		return;
	uint64 distance = amount > 0 ? uint64 (amount) : uint64 (-int64 (amount));
	// Nothing of the old contents would remain, and capacity_ - d below would wrap for a larger
	// distance.
	if (distance >= capacity_)
	{
		fillAll (fill);
		return;
	}
	uint32 d = uint32 (distance);
	if (amount > 0)
	{
		// Move first, then fill: "abcdef" by 2 moves "abcd" to offset 2, and the fill byte then
		// overwrites the first two. The fill size is untouched.
		std::memmove (memory_ + d, memory_, capacity_ - d);
		std::memset (memory_, fill, d);
	}
	else
	{
		std::memmove (memory_, memory_ + d, capacity_ - d);
		std::memset (memory_ + capacity_ - d, fill, d);
	}
}

bool Buffer::copyWithin (uint32 from, uint32 to, uint32 size)
{
	if (size == 0 || uint64 (from) + size > capacity_)
		return false;
	uint64 end = uint64 (to) + size;
	if (end > 0xFFFFFFFFu)
		return false;
	// Grows to exactly end without rounding. Offsets are turned into pointers afterwards, since
	// the block may move.
	if (end > capacity_ && !setCapacity (uint32 (end)))
		return false;
	std::memmove (memory_ + to, memory_ + from, size);
	return true;
}

void Buffer::fillTail (uint8 byte)
{
	if (memory_ && fill_ < capacity_)
		std::memset (memory_ + fill_, byte, capacity_ - fill_);
}

void Buffer::fillAll (uint8 byte)
{
	if (memory_)
		std::memset (memory_, byte, capacity_);
}

bool Buffer::equals (const Buffer& other) const
{
	if (this == &other)
		return true;
	// Fill and step do not count. The test for 0 keeps null pointers away from memcmp.
	return capacity_ == other.capacity_ && (capacity_ == 0 || std::memcmp (memory_, other.memory_, capacity_) == 0);
}

bool Buffer::fromHexString (const char* hex)
{
	// Reset first, so that each failure below leaves fill 0, even when some bytes have already
	// been overwritten.
	fill_ = 0;
	if (!hex || !*hex)
		return false;
	uint32 digits = uint32 (std::strlen (hex));
	if (digits % 2 || !setCapacity (digits / 2))
		return false;
	for (uint32 i = 0; i < digits / 2; i++)
	{
		int high = hexDigitValue (hex[2 * i]);
		int low = hexDigitValue (hex[2 * i + 1]);
		if (high < 0 || low < 0)
			return false;
		// The first digit is the high half: "0a" gives 0 << 4 | 10 = 10.
		memory_[i] = uint8 (high << 4 | low);
	}
	fill_ = digits / 2;
	return true;
}

bool Buffer::toHexString (String& out) const
{
	// Two digits per byte must fit the longest string, hence half of kMaxLength.
	if (!memory_ || capacity_ == 0 || capacity_ > uint32 (ConstString::kMaxLength / 2))
		return false;
	static const char digits[] = "0123456789ABCDEF";
	auto* text = static_cast<char8*> (std::malloc (size_t (capacity_) * 2 + 1));
	if (!text)
		return false;
	for (uint32 i = 0; i < capacity_; i++)
	{
		text[2 * i] = digits[memory_[i] >> 4];
		text[2 * i + 1] = digits[memory_[i] & 15];
	}
	text[capacity_ * 2] = 0;
	out.adoptBuffer (text, false);
	return true;
}

bool Buffer::put (const ConstString& string)
{
	if (string.isEmpty ())
		return false;
	String converted;
	const ConstString* wide = &string;
	if (!string.isWide ())
	{
		// The conversion runs on a copy because string is const; the length is read afterwards
		// from the string in use.
		converted.assign (string);
		converted.text16 ();
		wide = &converted;
	}
	uint32 bytes = uint32 (wide->length ()) * 2;
	// Room for text and terminator is made in one go, so the text is not appended without its
	// terminator: "hi" needs 4 + 2 bytes.
	if (!growFor (uint64 (fill_) + bytes + 2))
		return false;
	return put (wide->text16 (), bytes) && put (char16 (0));
}

bool Buffer::toWideString (int32 codePage)
{
	if (fill_ == 0)
		return true;
	// The terminator goes through the conversion as well and is part of the count it returns.
	if (memory_[fill_ - 1] != 0 && !put (char (0)))
		return false;
	auto* wide = static_cast<char16*> (std::malloc (size_t (fill_) * 2));
	if (!wide)
		return false;
	// Converts into a separate block, so a failure leaves the old contents in place.
	int32 converted = multiByteToWide (wide, reinterpret_cast<const char8*> (memory_), int32 (fill_), codePage);
	if (converted <= 0)
	{
		std::free (wide);
		return false;
	}
	std::free (memory_);
	memory_ = reinterpret_cast<uint8*> (wide);
	capacity_ = fill_ * 2;
	// Leaves out the terminator: "ab" has fill 3 with it, converts to 3 units and ends with fill 4
	// in capacity 6.
	fill_ = uint32 (converted - 1) * 2;
	return true;
}

bool Buffer::toMultiByte (int32 codePage)
{
	if (fill_ == 0)
		return true;
	// A stray odd byte becomes part of a unit, so the units stay aligned.
	if (fill_ % 2 && !put (char (0)))
		return false;
	char16 last;
	// The fill is even and at least 2 here, so a whole last unit exists.
	std::memcpy (&last, memory_ + fill_ - 2, 2);
	if (last != 0 && !put (char16 (0)))
		return false;
	// Taken after the appends above, which may move the block.
	const auto* units = reinterpret_cast<const char16*> (memory_);
	// Room for the longest form the text can take: multi-byte encodings
	// such as UTF-8 need up to three bytes for one unit.
	int32 longest = wideToMultiByte (nullptr, units, 0, codePage) + 1;
	uint32 size = uint32 (longest) > fill_ ? uint32 (longest) : fill_;
	auto* bytes = static_cast<char8*> (std::malloc (size));
	if (!bytes)
		return false;
	int32 converted = wideToMultiByte (bytes, units, int32 (size), codePage);
	if (converted <= 0)
	{
		std::free (bytes);
		return false;
	}
	std::free (memory_);
	memory_ = reinterpret_cast<uint8*> (bytes);
	capacity_ = size;
	fill_ = uint32 (converted - 1);
	return true;
}
