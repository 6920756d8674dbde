/*
 * Writes and reads byte buffers in a fixed archive form, and keeps used buffers for reuse so that
 * large memory need not be allocated each time. Each idle buffer carries one reference, which
 * passes to the pool on return and to the taker on reuse. One lock guards the idle list.
 */
#include "objects/cmbuffer.h"

#include "storage/farchive.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cstring>

DEFINE_FCLASS (CmBuffer, &CmObject::metaClass, 0);

bool CmBuffer::isEqual (const CmObject* other) const
{
	const auto* buffer = FCast<CmBuffer> (other);
	return buffer && equals (*buffer);
}

bool CmBuffer::storeBuffer (const Buffer& buffer, FArchive& archive)
{
	FStream* stream = archive.getStream ();
	const uint32 capacity = buffer.getCapacity ();
	const uint32 fill = std::min (buffer.getFillSize (), capacity);
	if (!stream->writeInt32u (capacity) || !stream->writeInt32u (buffer.getFillSize ()))
		return false;
	if (fill > 0 && stream->writeRaw (const_cast<Buffer&> (buffer).at (0), fill) != fill)
		return false;
	// The format keeps the whole capacity; what lies beyond the fill is zero.
	static const char zeros[1024] = {};
	// With capacity 3000 and fill 500, the 2500 zeros go out as 1024, 1024 and 452.
	for (uint32 left = capacity - fill; left > 0;)
	{
		const uint32 n = std::min<uint32> (left, sizeof (zeros));
		if (stream->writeRaw (zeros, n) != n)
			return false;
		left -= n;
	}
	return true;
}

bool CmBuffer::loadBuffer (Buffer& buffer, FArchive& archive)
{
	FStream* stream = archive.getStream ();
	uint32 capacity = 0;
	uint32 fill = 0;
	bool loaded = stream->readInt32u (capacity) && stream->readInt32u (fill);
	const int64 left = loaded ? streamBytesLeft (*stream) : 0;
	// A negative count means the end is unknown, and then the capacity cannot be checked here.
	if (left >= 0 && capacity > left)
		loaded = false;
	// A stream that cannot tell its end is read in pieces that double, the
	// buffer growing as the bytes arrive: a stored capacity alone never
	// sizes the memory.
	constexpr uint32 kFirstPiece = 64 * 1024;
	buffer.setCapacity (0);
	for (uint32 have = 0; loaded && have < capacity;)
	{
		// With an unknown end, a capacity of 200 KB arrives in pieces of 64, 64 and 72 KB; with a
		// known end it is one piece.
		const uint32 piece = left >= 0 ? capacity : std::max (kFirstPiece, have);
		const uint32 n = std::min (piece, capacity - have);
		loaded = buffer.setCapacity (have + n) && stream->readRaw (buffer.at (have), n) == n;
		have += n;
	}
	if (!loaded)
	{
		buffer.setCapacity (0); // a failed load leaves the buffer empty
		return false;
	}
	buffer.setFillSize (std::min (fill, capacity));
	return true;
}

// CmBufferPool

CmBufferPool::~CmBufferPool ()
{
	trim (0);
}

CmBuffer* CmBufferPool::takeFitting (uint32 size)
{
	// First fit, not best fit: with 64, 4096 and 1024 bytes idle, a request for 1000 gets the
	// 4096.
	for (int32 i = 0, n = idle.count (); i < n; i++)
	{
		CmBuffer* buffer = idle.at (i);
		if (buffer->getCapacity () >= size)
		{
			idle.removeAt (i);
			return buffer;
		}
	}
	return nullptr;
}

CmBuffer* CmBufferPool::obtain (uint32 size)
{
	// Size 0 would match any idle buffer, so it bypasses the list.
	if (size != 0)
	{
		FGuard guard (lock);
		if (CmBuffer* buffer = takeFitting (size))
			return buffer;
	}
	return new CmBuffer (size);
}

void CmBufferPool::recycle (CmBuffer* buffer)
{
	if (!buffer)
		return;
	if (buffer->getCapacity () == 0)
	{
		buffer->release ();
		return;
	}
	FGuard guard (lock);
	idle.add (buffer);
}

void CmBufferPool::take (Buffer& target, uint32 size)
{
	if (size == 0)
		return;
	if (target.getCapacity () == 0)
	{
		CmBuffer* fitting = nullptr;
		{
			FGuard guard (lock);
			fitting = takeFitting (size);
		}
		if (fitting)
		{
			// Only the memory changes hands; the emptied object is then released, with the lock
			// already given up.
			target.take (*fitting);
			fitting->release ();
			return;
		}
	}
	target.setCapacity (size);
}

void CmBufferPool::giveBack (Buffer& source)
{
	if (source.getCapacity () == 0)
		return;
	// Allocated before locking, so that the lock covers only the change to the list.
	auto* buffer = new CmBuffer;
	buffer->take (source);
	FGuard guard (lock);
	idle.add (buffer);
}

void CmBufferPool::trim (int32 keep)
{
	if (keep < 0)
		return;
	FGuard guard (lock);
	// Takes from the end, so the longest-waiting buffers stay: with 5 idle and keep 2, indexes 4,
	// 3 and 2 go.
	while (idle.count () > keep)
	{
		const int32 last = idle.count () - 1;
		CmBuffer* buffer = idle.at (last);
		idle.removeAt (last);
		buffer->release ();
	}
}

int32 CmBufferPool::countIdle ()
{
	FGuard guard (lock);
	return idle.count ();
}
