/*
 * Moves blocks of sample memory between holders and a pool by handing over the pointer, without
 * copying samples. returnBuffer wraps a holder's block in a new AudioBuffer and appends it;
 * takeBuffer moves a block out again and releases the emptied wrapper. The pool's lock guards its
 * array, not the holders' own buffers.
 */
#include "audioformats/streams/audiobuffer.h"

#include "core/alignedalloc.h"
#include "core/onetimeprocedure.h"
#include "objects/cmarray.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (AudioBuffer, &CmObject::metaClass, 0);

namespace {
constexpr int32 kAlignment = 16;

// Size is above zero from both callers: the constructor tests it, and ensureSize returns early for
// 0.
void* allocateZeroed (uint32 size)
{
	void* memory = alignedAlloc (int32 (size), kAlignment);
	std::memset (memory, 0, size);
	return memory;
}
} // namespace

AudioBuffer::AudioBuffer (uint32 size)
{
	if (size > 0)
	{
		data = allocateZeroed (size);
		this->size = size;
	}
}

AudioBuffer::~AudioBuffer ()
{
	freeMemory ();
}

void AudioBuffer::freeMemory ()
{
	alignedFree (data);
	data = nullptr;
	size = 0;
}

void AudioBuffer::ensureSize (uint32 newSize)
{
	if (size >= newSize)
		return;
	// Frees first, so the old and new blocks never exist together; nothing is carried over.
	freeMemory ();
	data = allocateZeroed (newSize);
	size = newSize;
	fill = 0;
}

void AudioBuffer::takeMemory (AudioBuffer& other)
{
	// Without this test the buffer would free its own block and end up empty.
	if (&other == this)
		return;
	freeMemory ();
	data = other.data;
	size = other.size;
	other.data = nullptr;
	other.size = 0;
	fill = other.fill = 0;
}

AudioBuffer* AudioBuffer::clone () const
{
	auto* copy = new AudioBuffer (size);
	if (size)
		std::memcpy (copy->data, data, size);
	copy->fill = fill;
	return copy;
}

//------------------------------------------------------------------------------------------------

namespace {
AudioBufferPool* sharedPool = nullptr;
}

ONE_TIME_STARTUP (createSharedAudioPool, "AudioAccessor", 50)
{
	if (!sharedPool)
		sharedPool = new AudioBufferPool (15);
	return true;
}

ONE_TIME_SHUTDOWN (destroySharedAudioPool, "AudioAccessor", 50)
{
	delete sharedPool;
	// Cleared so that shared() answers null and a later start-up makes a new pool.
	sharedPool = nullptr;
	return true;
}

AudioBufferPool* AudioBufferPool::shared ()
{
	return sharedPool;
}

AudioBufferPool::AudioBufferPool (int32 maximum) : buffers (new CmArray (0, 10)), maximum (maximum)
{
}

AudioBufferPool::~AudioBufferPool ()
{
	trim (0);
	buffers->release ();
}

void AudioBufferPool::takeBuffer (AudioBuffer& buffer, uint32 size)
{
	if (size == 0)
		return;
	if (buffer.getSize () == 0)
	{
		FGuard guard (lock);
		// Searches from the newest block and takes the first that fits, not the tightest: with
		// 2048 then 8192 pooled, a request for 1000 gets 8192.
		for (int32 i = buffers->size () - 1; i >= 0; i--)
		{
			auto* pooled = static_cast<AudioBuffer*> (buffers->at (i));
			if (pooled->getSize () >= size)
			{
				buffer.takeMemory (*pooled);
				buffers->removeAt (i);
				pooled->release ();
				return;
			}
		}
	}
	// Reached outside the lock. A holder whose block is too small comes straight here without
	// searching the pool.
	buffer.ensureSize (size);
}

void AudioBufferPool::returnBuffer (AudioBuffer& buffer)
{
	if (buffer.getSize () == 0)
		return;
	auto* entry = new AudioBuffer ();
	entry->takeMemory (buffer);
	FGuard guard (lock);
	buffers->add (entry);
	if (maximum > 0 && buffers->size () > maximum)
	{
		// On equal sizes the oldest goes. The block just added can be the one dropped.
		int32 smallest = 0;
		for (int32 i = 1; i < buffers->size (); i++)
			if (static_cast<AudioBuffer*> (buffers->at (i))->getSize () <
			    static_cast<AudioBuffer*> (buffers->at (smallest))->getSize ())
				smallest = i;
		CmObject* dropped = buffers->at (smallest);
		buffers->removeAt (smallest);
		dropped->release ();
	}
}

void AudioBufferPool::prefill (int32 count, uint32 size)
{
	FGuard guard (lock);
	while (buffers->size () < count)
		addNewBuffer (*buffers, size);
}

void AudioBufferPool::trim (int32 count)
{
	if (count < 0)
		return;
	FGuard guard (lock);
	while (buffers->size () > count)
	{
		CmObject* last = buffers->at (buffers->size () - 1);
		buffers->removeAt (buffers->size () - 1);
		last->release ();
	}
}

void AudioBufferPool::addNewBuffer (CmArray& array, uint32 size)
{
	array.add (new AudioBuffer (size));
}

int32 AudioBufferPool::countBuffers () const
{
	FGuard guard (lock);
	return buffers->size ();
}

uint32 AudioBufferPool::getBufferSize (int32 index) const
{
	FGuard guard (lock);
	// Checked under the lock, as the pool may have shrunk since the caller counted it.
	if (index < 0 || index >= buffers->size ())
		return 0;
	return static_cast<AudioBuffer*> (buffers->at (index))->getSize ();
}
