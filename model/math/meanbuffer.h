// meanBuffer: the last values of a stream in a ring and their running mean in
// constant time, optionally with a forgetting factor that makes newer values
// count more.
#pragma once

#include "objects/cmobject.h"

#include <vector>

/** Decay takes effect only when 0 < decay < 1; the mean is then the
 * weighted sum over the sum of weights. add, getMean and at run on any one
 * thread at a time (the audio thread included: they allocate nothing, lock
 * nothing, make no system call); construction, resize and drop allocate. */
class meanBuffer : public CmObject
{
public:
	DECLARE_CMCLASS (meanBuffer, CmObject)

	/** A ring of capacity values (at least 1), all 0. */
	explicit meanBuffer (uint32 capacity = 1, float decay = 0.f);

	void add (float x);
	/** 0 when empty. */
	float getMean () const;
	/** The value stored in slot index; -1 when index >= count. */
	float at (uint32 index) const;
	/** Every slot the value; count min (capacity, n); writing starts at 0. */
	void fill (uint32 n, float value);
	/** A ring of max (1, capacity) values, all the current mean; the count
	 * kept where it fits. */
	void resize (uint32 newCapacity);
	/** Removes the k oldest values. In decay mode the ring is resized to
	 * count - k and back to its capacity (the weighted mean is not kept
	 * exactly). */
	void drop (uint32 k);

	uint32 getCapacity () const { return capacity; }
	uint32 getCount () const { return count; }

private:
	bool decaying () const { return decay > 0.f && decay < 1.f; }

	std::vector<float> values;
	float sum = 0.f;
	float decay = 0.f;
	float weightSum = 0.f;
	uint32 capacity = 1;
	uint32 writeIndex = 0;
	uint32 count = 0;
};
