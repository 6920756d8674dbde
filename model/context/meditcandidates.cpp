/*
 * Keeps events together with the edit contexts they belong to, in two forms: a flat list of pairs,
 * and a list that groups events under their context. Both count references on the contexts, but
 * events are counted only by the flat list, and only when kHoldsEvents is set. The take methods
 * move content between lists by adding everything here first and emptying the source afterwards.
 */
#include "model/context/meditcandidates.h"

#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "objects/cmcontainer.h"

#include <algorithm>

DEFINE_FCLASS (MEditCandidateList, &CmObject::metaClass, 0);
DEFINE_FCLASS (MContextCandidateList, &CmObject::metaClass, 0);

MEditCandidateList::MEditCandidateList (int16 flags, int32 capacity) : listFlags (flags)
{
	// The capacity is only a hint, capped at 4096 pairs; the list still grows past it.
	if (capacity > 0)
		pairs.reserve ((size_t)std::min (capacity, 4096));
}

MEditCandidateList::MEditCandidateList (const MEditCandidateList& other) : CmObject (other), listFlags (other.listFlags)
{
	// Copying through add gives this list its own event references, which needs listFlags to be
	// set already.
	for (const Pair& pair : other.pairs)
		add (pair.event, pair.context.get ());
}

MEditCandidateList::~MEditCandidateList ()
{
	removeAll ();
}

void MEditCandidateList::release (Pair& pair)
{
	if ((listFlags & kHoldsEvents) && pair.event)
		pair.event->release ();
	// Cleared so that a second call on the same pair cannot release the event twice.
	pair.event = nullptr;
	pair.context.reset ();
}

bool MEditCandidateList::add (MEvent* event, MEditContext* context)
{
	if ((listFlags & kHoldsEvents) && event)
		event->addRef ();
	pairs.push_back ({event, IPtr<MEditContext>::share (context)});
	return true;
}

bool MEditCandidateList::remove (MEvent* event)
{
	// Only the first pair with the event goes; duplicates stay, each with its own reference.
	auto it = std::find_if (pairs.begin (), pairs.end (), [&] (const Pair& p) { return p.event == event; });
	if (it == pairs.end ())
		return false;
	release (*it);
	pairs.erase (it);
	return true;
}

void MEditCandidateList::removeAll ()
{
	for (Pair& pair : pairs)
		release (pair);
	pairs.clear ();
}

MEvent* MEditCandidateList::getEvent (int32 index) const
{
	return index >= 0 && index < count () ? pairs[(size_t)index].event : nullptr;
}

MEditContext* MEditCandidateList::getContext (int32 index) const
{
	return index >= 0 && index < count () ? pairs[(size_t)index].context.get () : nullptr;
}

bool MEditCandidateList::contains (MEvent* event) const
{
	return std::any_of (pairs.begin (), pairs.end (), [&] (const Pair& p) { return p.event == event; });
}

void MEditCandidateList::collectEvents (CmContainer& container) const
{
	for (const Pair& pair : pairs)
		container.add (pair.event);
}

void MEditCandidateList::takeAll (MEditCandidateList& other, bool skipExisting)
{
	// When just one of the lists holds events, nothing moves and the source stays full. Taking
	// from itself would grow the vector while it is being iterated.
	if (&other == this || ((listFlags ^ other.listFlags) & kHoldsEvents))
		return;
	for (const Pair& pair : other.pairs)
		if (!skipExisting || !contains (pair.event))
			add (pair.event, pair.context.get ());
	// Emptied only now, so an event held by the source alone already has its new reference.
	// Skipped events leave the source too.
	other.removeAll ();
}

void MEditCandidateList::takeFromContextList (MContextCandidateList& other, bool skipExisting)
{
	for (int32 i = 0; i < other.countContexts (); i++)
		for (int32 j = 0; j < other.countAt (i); j++)
		{
			MEvent* event = other.getAt (i, j);
			if (!skipExisting || !contains (event))
				add (event, other.getContext (i));
		}
	other.removeAll ();
}

// ---- MContextCandidateList ----

MContextCandidateList::MContextCandidateList () = default;
MContextCandidateList::MContextCandidateList (const MContextCandidateList& other) = default;
MContextCandidateList::~MContextCandidateList () = default;

void MContextCandidateList::removeAll ()
{
	entries.clear ();
}

bool MContextCandidateList::addSorted (MEvent* event, MEditContext* context, bool sorted, bool byEquality)
{
	// By equality a null context matches nothing and opens a new group each time; by identity null
	// matches null.
	auto it = std::find_if (entries.begin (), entries.end (), [&] (const Entry& entry) {
		return byEquality ? (entry.context && context && entry.context->isEqual (context)) : entry.context.get () == context;
	});
	if (it == entries.end ())
	{
		Entry entry {IPtr<MEditContext>::share (context), {}};
		entry.events.push_back (event);
		entries.push_back (std::move (entry));
		return true;
	}
	std::vector<MEvent*>& events = it->events;
	auto at = events.end ();
	// Relies on the group being ordered by start already. Equal starts keep their order of
	// arrival: adding 3 to 1, 3, 5 puts it after the existing 3.
	if (sorted && event)
		at = std::upper_bound (events.begin (), events.end (), event->getStart (),
		                       [] (double start, MEvent* e) { return e && start < e->getStart (); });
	events.insert (at, event);
	return true;
}

MEditContext* MContextCandidateList::getContext (int32 index) const
{
	return index >= 0 && index < countContexts () ? entries[(size_t)index].context.get () : nullptr;
}

int32 MContextCandidateList::countAt (int32 index) const
{
	return index >= 0 && index < countContexts () ? (int32)entries[(size_t)index].events.size () : 0;
}

MEvent* MContextCandidateList::getAt (int32 index, int32 position) const
{
	// An invalid index has a count of 0, so this test covers both arguments.
	if (position < 0 || position >= countAt (index))
		return nullptr;
	return entries[(size_t)index].events[(size_t)position];
}

int32 MContextCandidateList::countEvents () const
{
	int32 total = 0;
	for (const Entry& entry : entries)
		total += (int32)entry.events.size ();
	return total;
}

bool MContextCandidateList::contains (MEvent* event) const
{
	for (const Entry& entry : entries)
		if (std::find (entry.events.begin (), entry.events.end (), event) != entry.events.end ())
			return true;
	return false;
}

void MContextCandidateList::takeFromEditList (MEditCandidateList& other, bool skipExisting)
{
	// Events held by the edit list would lose their reference here.
	if (other.getListFlags () & MEditCandidateList::kHoldsEvents)
		return;
	// Pairs are regrouped by equal context, so contexts in the order A, B, A come out as A, A, B.
	for (int32 i = 0; i < other.count (); i++)
	{
		MEvent* event = other.getEvent (i);
		if (!skipExisting || !contains (event))
			addSorted (event, other.getContext (i), false, true);
	}
	other.removeAll ();
}

void MContextCandidateList::takeAll (MContextCandidateList& other, bool skipExisting)
{
	// The loops below read the counts afresh, so adding the list to itself would never end, and
	// with skipExisting it would just be emptied.
	if (&other == this)
		return;
	for (int32 i = 0; i < other.countContexts (); i++)
		for (int32 j = 0; j < other.countAt (i); j++)
		{
			MEvent* event = other.getAt (i, j);
			if (!skipExisting || !contains (event))
				addSorted (event, other.getContext (i), false, true);
		}
	other.removeAll ();
}
