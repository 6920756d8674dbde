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
}

void TTransportDisplayList::remove (ITransportDisplay* display)
{
	auto it = std::find (displays.begin (), displays.end (), display);
	if (it == displays.end ())
		return;
	const size_t index = size_t (it - displays.begin ());
	displays.erase (it);
	removals++;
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
	const uint32 before = removals;
	for (size_t i = 0; i < displays.size (); i++)
	{
		telling = i + 1;
		displays[i]->displayTime (seconds);
		if (removals != before)
		{
			// Something left: go on from where remove put the index.
			for (i = telling; i < displays.size (); i = telling)
			{
				telling = i + 1;
				displays[i]->displayTime (seconds);
			}
			break;
		}
	}
	telling = 0;
}
