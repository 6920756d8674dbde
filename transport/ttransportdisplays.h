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
	int32 count () const { return (int32)displays.size (); }
	ITransportDisplay* at (int32 index) const;
	/** Tells every display the position, in order; a display that leaves
	 * the list (or goes) while it is told is not told again. */
	void displayTime (double seconds);

private:
	std::vector<ITransportDisplay*> displays;
	size_t telling = 0;  // the next index displayTime tells
	uint32 changes = 0;  // additions and removals so far (displayTime watches it)
};
