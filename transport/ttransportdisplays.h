// The list of transport displays the transport device tells the position
// it shows: borrowed entries, each of which leaves the list as it goes.
#pragma once

#include "core/ftypes.h"
#include "transport/tgtransport.h"

#include <vector>

/** Displays in order of addition (one display may stand in the list more
 * than once). A display is in one list at a time: added to another it
 * leaves the first. Main thread. */
class TTransportDisplayList
{
public:
	TTransportDisplayList () = default;
	/** The displays still in it are in no list afterwards. */
	~TTransportDisplayList ();
	TTransportDisplayList (const TTransportDisplayList&) = delete;
	TTransportDisplayList& operator= (const TTransportDisplayList&) = delete;

	/** Appends the display (null is ignored). */
	void add (ITransportDisplay* display);
	/** Removes its first occurrence. */
	void remove (ITransportDisplay* display);
	/** Removes every occurrence. */
	void removeAll (ITransportDisplay* display);
	int32 count () const { return int32 (displays.size () + arriving.size () - holes); }
	ITransportDisplay* at (int32 index) const;
	/** Tells every display the position, in order; a display that leaves
	 * the list (or goes) while it is told is not told again, one added
	 * meanwhile is told after the others. */
	void displayTime (double seconds);

private:
	// While the list tells, a display leaving it gives its place to a
	// display that shows nothing (a hole), and one coming waits in arriving:
	// the loop over the displays reads no count and tests no entry (it runs
	// at every tick of a playing transport). The holes go, and the arrivals
	// join, when the telling ends.
	std::vector<ITransportDisplay*> displays;
	std::vector<ITransportDisplay*> arriving;
	size_t holes = 0;
	int32 tellingDepth = 0;

	bool removeFirst (std::vector<ITransportDisplay*>& from, ITransportDisplay* display, bool leaveHole);
	bool holds (ITransportDisplay* display) const;
	void settle ();
};
