// A fixed-size ring of values that hands them from one thread to another
// without a lock: one writer thread changes only the write position, one
// reader thread only the read position. The writer publishes its position
// after the value is stored, the reader after the value is copied out.
//
// It never allocates after construction: write, read and peek are safe on the
// audio thread (no allocation, no lock, no system call), given a T whose
// assignment is too. At most capacity - 1 values are held.
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <new>

template <class T> class TRingBuffer
{
public:
	// Allocates the slots (capacity 0 when that fails). Not on the audio thread.
	explicit TRingBuffer (int32 capacity)
	    : slots_ (capacity > 0 ? new (std::nothrow) T[capacity] : nullptr), capacity_ (slots_ ? capacity : 0),
	      writePosition_ (0), readPosition_ (0), ownsSlots_ (true)
	{
	}
	// Works on slots the caller owns and keeps alive.
	TRingBuffer (T* slots, int32 capacity)
	    : slots_ (slots), capacity_ (slots && capacity > 0 ? capacity : 0), writePosition_ (0), readPosition_ (0),
	      ownsSlots_ (false)
	{
	}
	TRingBuffer (const TRingBuffer&) = delete;
	TRingBuffer& operator= (const TRingBuffer&) = delete;
	virtual ~TRingBuffer ()
	{
		if (!ownsSlots_)
			return;
		delete[] slots_;
		slots_ = nullptr;
		capacity_ = 0;
		writePosition_.store (0, std::memory_order_relaxed);
		readPosition_.store (0, std::memory_order_relaxed);
	}

	// Writer thread only; real-time safe. False when the buffer is full.
	bool write (const T& value)
	{
		int32 position = writePosition_.load (std::memory_order_relaxed);
		int32 following = advance (position);
		if (following == readPosition_.load (std::memory_order_acquire))
			return false;
		slots_[position] = value;
		writePosition_.store (following, std::memory_order_release);
		return true;
	}

	// Reader thread only; real-time safe. Copies up to n values out and
	// answers how many (0 when empty).
	int32 read (T* out, int32 n)
	{
		int32 done = 0;
		int32 position = readPosition_.load (std::memory_order_relaxed);
		while (done < n && position != writePosition_.load (std::memory_order_acquire))
		{
			out[done++] = slots_[position];
			position = advance (position);
			readPosition_.store (position, std::memory_order_release);
		}
		return done;
	}

	// Reader thread only: the value at the read position, meaningful only
	// when the buffer is not empty.
	T& peek () { return slots_[readPosition_.load (std::memory_order_relaxed)]; }

	bool isEmpty () const
	{
		return readPosition_.load (std::memory_order_acquire) == writePosition_.load (std::memory_order_acquire);
	}
	int32 getCapacity () const { return capacity_; }
	int32 getWritePosition () const { return writePosition_.load (std::memory_order_acquire); }
	int32 getReadPosition () const { return readPosition_.load (std::memory_order_acquire); }

private:
	int32 advance (int32 position) const { return position + 1 >= capacity_ ? 0 : position + 1; }

	T* slots_;
	int32 capacity_;
	std::atomic<int32> writePosition_;
	std::atomic<int32> readPosition_;
	bool ownsSlots_;
};
