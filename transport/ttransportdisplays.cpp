#include "transport/ttransportdisplays.h"

#include <algorithm>

ITransportDisplay::~ITransportDisplay ()
{
	if (list)
		list->removeAll (this);
}

TTransportDisplayList::~TTransportDisplayList ()
{
	for (ITransportDisplay* display : displays)
		display->list = nullptr;
}

void TTransportDisplayList::add (ITransportDisplay* display)
{
	if (!display)
		return;
	if (display->list && display->list != this)
		display->list->removeAll (display);
	display->list = this;
	displays.push_back (display);
	changes++;
}

void TTransportDisplayList::remove (ITransportDisplay* display)
{
	auto it = std::find (displays.begin (), displays.end (), display);
	if (it == displays.end ())
		return;
	const size_t index = size_t (it - displays.begin ());
	displays.erase (it);
	changes++;
	if (index < telling)
		telling--;
	if (std::find (displays.begin (), displays.end (), display) == displays.end ())
		display->list = nullptr;
}

void TTransportDisplayList::removeAll (ITransportDisplay* display)
{
	while (std::find (displays.begin (), displays.end (), display) != displays.end ())
		remove (display);
}

ITransportDisplay* TTransportDisplayList::at (int32 index) const
{
	return index >= 0 && index < count () ? displays[size_t (index)] : nullptr;
}

void TTransportDisplayList::displayTime (double seconds)
{
	// Indexes, not iterators: a display may leave (or go) while it is told;
	// a removal moves the index (remove), a count of them tells the loop.
	// The common case, nothing leaving or coming, reads one count of
	// changes back after each call.
	const uint32 before = changes;
	const size_t n = displays.size ();
	ITransportDisplay* const* at = displays.data ();
	size_t i = 0;
	for (; i < n; i++)
	{
		telling = i + 1;
		at[i]->displayTime (seconds);
		if (changes != before)
			break;
	}
	if (i < n)
	{
		// Something left or came: go on from where remove put the index.
		for (i = telling; i < displays.size (); i = telling)
		{
			telling = i + 1;
			displays[i]->displayTime (seconds);
		}
	}
	telling = 0;
}
