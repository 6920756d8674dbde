// CmBuffer: the plain byte Buffer as an archivable object; CmBufferPool
// recycles the memory of large temporary buffers between users.
#pragma once

#include "core/buffer.h"
#include "core/flock.h"
#include "objects/cmobject.h"
#include "objects/tarray.h"

/** A Buffer with identity and an archive form. No lock. */
class CmBuffer : public Buffer, public CmObject
{
public:
	DECLARE_CMCLASS (CmBuffer, CmObject)

	CmBuffer () = default;
	explicit CmBuffer (uint32 capacity) : Buffer (capacity) {}
	CmBuffer (uint32 capacity, uint8 fillByte) : Buffer (capacity, fillByte) {}
	CmBuffer (const void* data, uint32 size) : Buffer (data, size) {}
	CmBuffer (const CmBuffer& other) : Buffer (other), CmObject (other) {}

	/** Same capacity and the same bytes over the whole capacity. */
	bool isEqual (const CmObject* other) const override;
	bool load (FArchive& archive) override { return loadBuffer (*this, archive); }
	bool store (FArchive& archive) override { return storeBuffer (*this, archive); }

	/** uint32 capacity, uint32 fill size, then capacity bytes: the filled part
	 * followed by zeros (stale memory beyond the fill is never written). */
	static bool storeBuffer (const Buffer& buffer, FArchive& archive);
	/** Reads that form; fails on a short read or a capacity the stream cannot
	 * hold (checked before anything is allocated). */
	static bool loadBuffer (Buffer& buffer, FArchive& archive);
};

/** Recycles idle CmBuffers. Every operation that touches the idle list holds
 * the pool's lock (blocking: not for the audio thread); allocating and
 * copying happen outside it. The first idle buffer that is large enough is
 * taken; idle buffers never shrink (trim frees them). */
class CmBufferPool
{
public:
	CmBufferPool () = default;
	~CmBufferPool ();
	CmBufferPool (const CmBufferPool&) = delete;
	CmBufferPool& operator= (const CmBufferPool&) = delete;

	/** An idle buffer of at least size bytes, or a new one; the caller owns
	 * its reference. Size 0 always gives a new empty buffer. */
	CmBuffer* obtain (uint32 size);
	/** Takes over the caller's reference; a buffer without memory is released. */
	void recycle (CmBuffer* buffer);
	/** Gives target (which has no memory) the memory of an idle buffer of at
	 * least size bytes; otherwise sets target's capacity to exactly size. */
	void take (Buffer& target, uint32 size);
	/** Moves source's memory into a new idle buffer; source is left empty. */
	void giveBack (Buffer& source);
	/** Releases idle buffers from the end until at most keep remain. */
	void trim (int32 keep);
	/** The number of idle buffers. */
	int32 countIdle ();

private:
	// Removes and answers the first idle buffer of at least size bytes; call under the lock.
	CmBuffer* takeFitting (uint32 size);

	TArray<CmBuffer*> idle {0, 10};
	FLock lock {"CmBufferPool"};
};
