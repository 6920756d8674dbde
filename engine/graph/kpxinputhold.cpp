// The device input kept while the root stands still (see the header).
#include "engine/graph/kpxinputhold.h"

#include <algorithm>
#include <cstring>

KpxInputHold::KpxInputHold (int32 channelCount, int32 frames, int32 holdFrames)
: channels (std::max (channelCount, 1)), blockSize (std::max (frames, 1))
{
	// The hold limit in whole blocks, and one slot more for the live block
	// the first callback after the edit keeps behind them.
	capacity = (std::max (holdFrames, 1) + blockSize - 1) / blockSize + 1;
	samples.assign (slotFloats () * static_cast<size_t> (capacity), 0.f);
	blocks.resize (static_cast<size_t> (capacity));
}

bool KpxInputHold::hold (float* const* captures, int32 count, int32 frames, const Block& block, bool live)
{
	// Device thread: copies into preallocated slots only.
	if (used >= capacity - (live ? 0 : 1) || frames != blockSize || count > channels || (count > 0 && !captures))
	{
		overflows++;
		return false;
	}
	int32 slot = head + used;
	if (slot >= capacity)
		slot -= capacity;
	float* out = samples.data () + static_cast<size_t> (slot) * slotFloats ();
	const size_t bytes = sizeof (float) * static_cast<size_t> (blockSize);
	for (int32 c = 0; c < channels; c++, out += blockSize)
	{
		if (c < count && captures[c])
			std::memcpy (out, captures[c], bytes);
		else
			std::memset (out, 0, bytes);
	}
	blocks[static_cast<size_t> (slot)] = block;
	used++;
	return true;
}

void KpxInputHold::copyFront (float* const* captures, int32 count) const
{
	const float* in = frontSamples ();
	const size_t bytes = sizeof (float) * static_cast<size_t> (blockSize);
	for (int32 c = 0; c < std::min (count, channels); c++, in += blockSize)
		if (captures[c])
			std::memcpy (captures[c], in, bytes);
}

void KpxInputHold::pop ()
{
	if (used == 0)
		return;
	head = head + 1 == capacity ? 0 : head + 1;
	used--;
}
