/*
 * Keeps the list of displays consistent while displays come, go or are destroyed, even from inside
 * their own displayTime. The list and its displays point at each other: whichever goes first
 * clears the other's pointer. During a telling, removals leave a shared placeholder and additions
 * wait in a second vector; settle tidies both once the outermost telling ends.
 */
#include "transport/ttransportdisplays.h"

#include <algorithm>

namespace
{

/** The hole a display leaves while the list tells: it shows nothing. */
class NoDisplay : public ITransportDisplay
{
public:
	void displayTime (double) override {}
};

// One shared object, recognised by its address; its list pointer stays null, as it is never added.
NoDisplay& hole ()
{
	static NoDisplay none;
	return none;
}

} // namespace

ITransportDisplay::~ITransportDisplay ()
{
	if (list)
		list->removeAll (this);
}

TTransportDisplayList::~TTransportDisplayList ()
{
	// Clears the back pointers, or a display destroyed later would call into a list that is gone.
	for (auto* from : {&displays, &arriving})
		for (ITransportDisplay* display : *from)
			if (display != &hole ())
				display->list = nullptr;
}

void TTransportDisplayList::add (ITransportDisplay* display)
{
	if (!display)
		return;
	// A display has one back pointer, so it must leave its former list with every entry before the
	// pointer changes.
	if (display->list && display->list != this)
		display->list->removeAll (display);
	display->list = this;
	(tellingDepth > 0 ? arriving : displays).push_back (display);
}

bool TTransportDisplayList::removeFirst (std::vector<ITransportDisplay*>& from, ITransportDisplay* display,
                                         bool leaveHole)
{
	auto it = std::find (from.begin (), from.end (), display);
	if (it == from.end ())
		return false;
	if (leaveHole)
	{
		*it = &hole ();
		holes++;
	}
	else
		from.erase (it);
	return true;
}

bool TTransportDisplayList::holds (ITransportDisplay* display) const
{
	return std::find (displays.begin (), displays.end (), display) != displays.end () ||
	       std::find (arriving.begin (), arriving.end (), display) != arriving.end ();
}

void TTransportDisplayList::remove (ITransportDisplay* display)
{
	if (!display || display == &hole ())
		return;
	const bool telling = tellingDepth > 0;
	// Arrivals leave holes too: erasing the first of two while it is told would move the second to
	// index 0, and the loop, going on at 1, would miss it.
	if (!removeFirst (displays, display, telling) && !removeFirst (arriving, display, telling))
		return;
	// Another entry may remain; the pointer must stay until the last is gone.
	if (!holds (display))
		display->list = nullptr;
}

void TTransportDisplayList::removeAll (ITransportDisplay* display)
{
	// Ends because each remove takes one occurrence away, by erasing or by a hole.
	while (display && display != &hole () && holds (display))
		remove (display);
}

ITransportDisplay* TTransportDisplayList::at (int32 index) const
{
	if (index < 0)
		return nullptr;
	// Holes use up no index: with A, hole, B and C arriving, index 1 is B and 2 is C, in step with
	// count.
	size_t left = size_t (index);
	for (auto* from : {&displays, &arriving})
		for (ITransportDisplay* display : *from)
			if (display != &hole () && left-- == 0)
				return display;
	return nullptr;
}

void TTransportDisplayList::settle ()
{
	if (holes > 0)
	{
		// Holes go before the arrivals join, so none is carried over.
		std::erase (displays, static_cast<ITransportDisplay*> (&hole ()));
		std::erase (arriving, static_cast<ITransportDisplay*> (&hole ()));
		holes = 0;
	}
	displays.insert (displays.end (), arriving.begin (), arriving.end ());
	arriving.clear ();
}

void TTransportDisplayList::displayTime (double seconds)
{
	// The displays stay in place while they are told (see the members):
	// the common case is a plain loop over them.
	tellingDepth++;
	// Pointer and size stay valid during the loop because add and remove don't resize displays
	// while tellingDepth is above 0.
	ITransportDisplay* const* at = displays.data ();
	const size_t n = displays.size ();
	for (size_t i = 0; i < n; i++)
		at[i]->displayTime (seconds);
	// Those that came meanwhile, in order (each may bring more).
	for (size_t i = 0; i < arriving.size (); i++)
		if (ITransportDisplay* display = arriving[i]; display != &hole ())
			display->displayTime (seconds);
	// A display may set off another telling; only the outermost may settle, since the outer loops
	// still use the vectors.
	if (--tellingDepth == 0 && (holes > 0 || !arriving.empty ()))
		settle ();
}
