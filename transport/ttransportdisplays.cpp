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
	// Indexes, not iterators: a display may leave (or go) while it is told.
	for (telling = 0; telling < displays.size ();)
		displays[telling++]->displayTime (seconds);
	telling = 0;
}
