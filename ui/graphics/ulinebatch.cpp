/*
 * Buffers lines as groups of four coordinates and passes them to the port when the buffer fills,
 * on flush or on destruction. Each new line is compared only with the last one buffered, so
 * joining depends on the order of the calls.
 */
#include "ui/graphics/ulinebatch.h"

#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/upen.h"

#include <algorithm>
#include <utility>

ULineBatch::ULineBatch (UDrawDevice& port, int32 lines)
: coordinates (new int32[std::max (lines, 1) * 4]), port (port), capacity (std::max (lines, 1) * 4), pen (port.getPen ())
{
}

ULineBatch::~ULineBatch ()
{
	flush ();
}

void ULineBatch::addLine (int32 x1, int32 y1, int32 x2, int32 y2)
{
	if (y1 == y2 && x2 < x1)
		std::swap (x1, x2);
	if (x1 == x2 && y2 < y1)
		std::swap (y1, y2);
	if (count >= 4)
	{
		int32* last = &coordinates[count - 4];
		const bool lastVertical = last[0] == last[2];
		const bool lastHorizontal = last[1] == last[3];
		// One end of the new line must lie within the last: 0 to 10 followed by 10 to 20 becomes 0
		// to 20.
		if (x1 == x2 && lastVertical && last[0] == x1 &&
		    ((y1 >= last[1] && y1 <= last[3]) || (y2 >= last[1] && y2 <= last[3])))
		{
			last[1] = std::min (last[1], y1);
			last[3] = std::max (last[3], y2);
			return;
		}
		if (y1 == y2 && lastHorizontal && last[1] == y1 &&
		    ((x1 >= last[0] && x1 <= last[2]) || (x2 >= last[0] && x2 <= last[2])))
		{
			last[0] = std::min (last[0], x1);
			last[2] = std::max (last[2], x2);
			return;
		}
	}
	int32* next = &coordinates[count];
	next[0] = x1;
	next[1] = y1;
	next[2] = x2;
	next[3] = y2;
	count += 4;
	if (count == capacity)
		flush ();
}

void ULineBatch::flush ()
{
	if (count < 4)
		return;
	// The port keeps this pen afterwards.
	port.setPen (pen);
	port.drawLines (coordinates.get (), count);
	count = 0;
}
