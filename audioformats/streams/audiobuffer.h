// Scratch sample memory and pools of unused blocks. A holder keeps an
// AudioBuffer as a member, takes memory from a pool when it needs a larger
// block and gives it back when done, so steady work reuses memory.
#pragma once

#include "core/flock.h"
#include "objects/cmobject.h"

class CmArray;

/** A block of bytes, 16-byte aligned (the vector primitives' alignment),
 * zero-filled when allocated, plus one word (fill) for its holder. Not
 * locked: one holder at a time. Allocating calls (constructor, ensureSize)
 * are not for the audio thread; getData/getSize/fill are. */
class AudioBuffer : public CmObject
{
public:
	DECLARE_FCLASS (AudioBuffer, CmObject)
	const MetaClass* getClassInfo () const override { return &metaClass; }

	explicit AudioBuffer (uint32 size = 0);
	~AudioBuffer () override;
	AudioBuffer& operator= (const AudioBuffer&) = delete;

	void* getData () const { return data; }
	template <class T> T* as () const { return static_cast<T*> (data); }
	uint32 getSize () const { return size; }
	/** Grows to exactly size when smaller (contents lost, zero-filled, fill 0). */
	void ensureSize (uint32 newSize);
	/** Frees its own memory and takes the other's; the other becomes empty. */
	void takeMemory (AudioBuffer& other);
	/** A new buffer object with its own zero-filled copy of the memory of the
	 * same size: two owners of one block would free it twice. */
	AudioBuffer* clone () const override;

	uint32 fill = 0;

private:
	void* data = nullptr;
	uint32 size = 0;

	void freeMemory ();
};

/** A lockable pool of unused buffers. Any thread but the audio thread
 * (recursive mutex, allocation). */
class AudioBufferPool
{
public:
	/** maximum <= 0: no limit. */
	explicit AudioBufferPool (int32 maximum = 0);
	~AudioBufferPool ();
	AudioBufferPool (const AudioBufferPool&) = delete;
	AudioBufferPool& operator= (const AudioBufferPool&) = delete;

	/** Makes the holder's buffer at least size bytes, from the pool when the
	 * holder's buffer is empty and a pooled block is large enough (its old
	 * contents are kept, not cleared). */
	void takeBuffer (AudioBuffer& buffer, uint32 size);
	/** Moves the holder's memory into the pool; over the maximum the smallest
	 * pooled block is dropped. */
	void returnBuffer (AudioBuffer& buffer);
	/** Adds new buffers of size until the pool holds count. */
	void prefill (int32 count, uint32 size);
	/** Releases pooled buffers from the end until at most count remain. */
	void trim (int32 count);
	/** Appends a new zero-filled buffer to an array (no lock). */
	static void addNewBuffer (CmArray& array, uint32 size);

	int32 countBuffers () const;
	/** Size of the pooled buffer at index (0 when out of range). */
	uint32 getBufferSize (int32 index) const;

	/** The shared pool of the audio streams (maximum 15), made by the start-up
	 * hook "AudioAccessor"; null before it and after shut-down. */
	static AudioBufferPool* shared ();

private:
	CmArray* buffers;
	mutable FLock lock;
	int32 maximum;
};
