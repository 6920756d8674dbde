/*
 * Keeps a running sum beside the ring, so the mean needs no pass over the values. Adding moves
 * writeIndex round the ring, while count stops growing at capacity.
 */
#include "model/math/meanbuffer.h"

#include <algorithm>

DEFINE_FCLASS (meanBuffer, &CmObject::metaClass, 0);

// The parameter hides the member of the same name, so each initialiser raises 0 to 1 itself; add
// needs at least one slot.
meanBuffer::meanBuffer (uint32 capacity, float decay)
: values (std::max<uint32> (capacity, 1), 0.f), decay (decay), capacity (std::max<uint32> (capacity, 1))
{
}

void meanBuffer::add (float x)
{
	// A slot below count holds a live value: with 1, 2, 3 in three slots and no decay, adding 4
	// gives 6 - 1 + 4 = 9.
	if (writeIndex < count)
		sum -= values[writeIndex];
	if (decaying ())
		sum *= decay;
	values[writeIndex] = x;
	sum += x;
	writeIndex++;
	if (writeIndex >= count)
	{
		if (decaying ())
			weightSum = weightSum * decay + 1.f;
		count = writeIndex;
	}
	if (writeIndex >= capacity)
		writeIndex = 0;
}

float meanBuffer::getMean () const
{
	if (count == 0)
		return 0.f;
	if (decaying ())
		return sum / weightSum;
	return sum / float (count);
}

float meanBuffer::at (uint32 index) const
{
	return index < count ? values[index] : -1.f;
}

void meanBuffer::fill (uint32 n, float value)
{
	std::fill (values.begin (), values.end (), value);
	count = std::min (capacity, n);
	sum = float (count) * value;
	writeIndex = 0;
}

void meanBuffer::resize (uint32 newCapacity)
{
	// Taken first, since the lines below change the count and sum it comes from.
	const float mean = getMean ();
	capacity = std::max<uint32> (newCapacity, 1);
	count = std::min (count, capacity);
	values.assign (capacity, mean);
	writeIndex = count == capacity ? 0 : count;
	sum = float (count) * mean;
	if (decaying ())
	{
		float weights = 0.f, power = 1.f;
		for (uint32 i = 0; i < capacity; i++)
		{
			weights += power;
			power *= decay;
		}
		weightSum = weights;
	}
}

void meanBuffer::drop (uint32 k)
{
	if (decaying ())
	{
		// resize overwrites capacity. With 5 of 8 slots used, dropping 2 goes through size 3 and
		// back to 8, leaving a count of 3.
		const uint32 keep = capacity;
		resize (k < count ? count - k : 0);
		resize (keep);
		return;
	}
	for (; k > 0 && count > 0; k--)
	{
		const bool full = count == capacity;
		uint32 oldest = writeIndex < count ? writeIndex : 0;
		if (writeIndex >= count)
			writeIndex = 0;
		sum -= values[oldest];
		// The later values of the ring move down by one slot.
		std::move (values.begin () + oldest + 1, values.begin () + count, values.begin () + oldest);
		count--;
		if (!full)
			writeIndex = count;
	}
}
