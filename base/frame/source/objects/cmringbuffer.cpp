/*
 * Keeps a byte queue in a block one byte larger than its capacity, with writePos at the next byte
 * to fill and readPos at the oldest byte. Equal positions mean empty, and writePos one step behind
 * readPos means full. Writing and filling go through put, reading and peeking through copyOut;
 * both split a transfer where the storage ends. Their callers first limit the byte count and turn
 * away a buffer without storage.
 */
#include "objects/cmringbuffer.h"

#include <algorithm>
#include <cstring>

// No named record of its own (it answers the CmObject record); the class ID
// record below is its only registration.
DEFINE_ABSTRACT_FCLASS (CmRingBuffer, nullptr, 0);

// The class ID of IRingBuffer creates an empty ring buffer (capacity 0) and
// hands out that interface: callers set the capacity first.
static FUnknown* createRingBufferInterface ()
{
	return static_cast<IRingBuffer*> (new CmRingBuffer (0));
}
static MetaClass ringBufferInterfaceClass (nullptr, createRingBufferInterface, IRingBuffer::iid, nullptr, 0);

CmRingBuffer::CmRingBuffer (int32 capacity)
{
	// A capacity of 0 leaves the buffer without storage, so getCapacity gives -1; setCapacity (0)
	// would ask for the one spare byte instead.
	if (capacity > 0)
		setCapacity (capacity);
}

CmRingBuffer::CmRingBuffer (const CmRingBuffer& other)
: CmObject (other), IRingBuffer (), storage (other.storage), writePos (other.writePos), readPos (other.readPos)
{
}

tresult CmRingBuffer::queryInterface (const TUID _iid, void** obj)
{
	if (IRingBuffer::iid.equals (_iid))
	{
		// The reference belongs to the caller, who has to release it.
		addRef ();
		*obj = static_cast<IRingBuffer*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

tresult CmRingBuffer::setCapacity (int32 bytes)
{
	storage.setCapacity (bytes >= 0 ? static_cast<uint32> (bytes) + 1 : 0);
	// Old positions could lie outside the new storage, so the contents are dropped.
	clear ();
	return kResultOk;
}

int32 CmRingBuffer::getFreeSpace ()
{
	// With 5 bytes of storage, equal positions give -1 + 5 = 4 free; readPos 0 and writePos 4 give
	// -5 + 5 = 0. Without storage the result stays -1.
	int32 free = readPos - writePos - 1;
	if (free < 0)
		free += storageSize ();
	return free;
}

int32 CmRingBuffer::getDataSize ()
{
	return getCapacity () - getFreeSpace ();
}

void CmRingBuffer::put (const uint8* source, uint8 value, uint32 n)
{
	const int32 size = storageSize ();
	while (n > 0)
	{
		// Copies at most up to the storage's end, then goes on from index 0. With size 0, k would
		// stay 0 and the loop would never end, so callers must check for storage.
		const uint32 k = std::min<uint32> (n, static_cast<uint32> (size - writePos));
		if (source)
		{
			std::memcpy (bytes () + writePos, source, k);
			source += k;
		}
		else
			std::memset (bytes () + writePos, value, k);
		writePos += static_cast<int32> (k);
		if (writePos == size)
			writePos = 0;
		n -= k;
	}
}

int32 CmRingBuffer::write (const void* data, uint32 bytes)
{
	if (!data || storageSize () == 0)
		return 0;
	const int32 free = getFreeSpace ();
	if (free <= 0)
		return 0;
	const uint32 n = std::min<uint32> (bytes, static_cast<uint32> (free));
	put (static_cast<const uint8*> (data), 0, n);
	return static_cast<int32> (n);
}

int32 CmRingBuffer::fill (uint8 value, uint32 bytes)
{
	if (storageSize () == 0)
		return 0;
	const int32 free = getFreeSpace ();
	if (free <= 0)
		return 0;
	const uint32 n = std::min<uint32> (bytes, static_cast<uint32> (free));
	put (nullptr, value, n);
	return static_cast<int32> (n);
}

int32 CmRingBuffer::write (const void* data, uint32 count, bool overwrite)
{
	if (!data || storageSize () == 0)
		return 0;
	if (!overwrite || static_cast<int64> (getFreeSpace ()) >= count)
		return write (data, count);
	const auto* source = static_cast<const uint8*> (data);
	const uint32 capacity = static_cast<uint32> (getCapacity ());
	if (count >= capacity)
	{
		// Only the newest capacity bytes survive.
		clear ();
		// After clear this fills indexes 0 to capacity - 1 and leaves the spare byte at the end,
		// so the buffer is full.
		put (source + (count - capacity), 0, capacity);
	}
	else
	{
		// put may run over the oldest bytes, so readPos moves to just past writePos afterwards,
		// which drops exactly the overwritten ones.
		put (source, 0, count);
		readPos = writePos + 1 == storageSize () ? 0 : writePos + 1; // full
	}
	return static_cast<int32> (count);
}

void CmRingBuffer::copyOut (int32 from, uint8* target, uint32 n)
{
	const int32 size = storageSize ();
	while (n > 0)
	{
		const uint32 k = std::min<uint32> (n, static_cast<uint32> (size - from));
		std::memcpy (target, bytes () + from, k);
		target += k;
		from = (from + static_cast<int32> (k)) % size;
		n -= k;
	}
}

int32 CmRingBuffer::read (void* data, uint32 count)
{
	const int32 available = getDataSize ();
	if (!data || available <= 0)
		return 0;
	const uint32 n = std::min<uint32> (count, static_cast<uint32> (available));
	copyOut (readPos, static_cast<uint8*> (data), n);
	// The sum is taken in 64 bits so that it cannot overflow before the wrap.
	readPos = static_cast<int32> ((static_cast<int64> (readPos) + n) % storageSize ());
	return static_cast<int32> (n);
}

int32 CmRingBuffer::peek (void* data, uint32 offset, uint32 count)
{
	const int32 available = getDataSize ();
	if (!data || available <= 0 || offset >= static_cast<uint32> (available))
		return 0;
	// offset is below available here, so the unsigned subtraction cannot wrap.
	const uint32 n = std::min<uint32> (count, static_cast<uint32> (available) - offset);
	copyOut (static_cast<int32> ((static_cast<int64> (readPos) + offset) % storageSize ()), static_cast<uint8*> (data), n);
	return static_cast<int32> (n);
}
