/*
 * Keeps a count and a borrowed list in step with the selected flags of a unit's events. Reads and
 * changes first call watchRoot, which follows the unit's current root and marks the count stale
 * when that root or its action processor has changed. Messages from the watched history and
 * updater do the same, and the next count walks the unit again. add and remove adjust a fresh
 * count by one and drop the list, which newIterator rebuilds on demand.
 */
#include "model/edit/meventselection.h"

#include "framework/actions/gactionprocessor.h"
#include "model/data/mevent.h"
#include "model/edit/meditunit.h"
#include "model/root/mroot.h"
#include "model/root/mrootupdater.h"
#include "objects/cmiterator.h"

DEFINE_FCLASS (MEventSelection, &GSelection::metaClass, 0);

MEventSelection::MEventSelection (CmObject* viewer, MEditUnit* unit) : GSelection (viewer), unit (unit)
{
	flags |= kStale;
}

// The copy watches nothing at first; it registers with the root by itself when it is first asked
// for its count.
MEventSelection::MEventSelection (const MEventSelection& other) : GSelection (other), unit (other.unit)
{
	countField = other.countField;
	CmIterator* walk = other.cache.newIterator ();
	while (!walk->done ())
		cache.add (walk->next ());
	delete walk;
}

MEventSelection::~MEventSelection ()
{
	// The history and the updater hold this object as a dependent, so it must sign off before it
	// goes.
	unwatch ();
	dropCache ();
}

void MEventSelection::unwatch () const
{
	// Watching starts from const reads such as count, while the dependents take a non-const
	// pointer.
	auto* self = const_cast<MEventSelection*> (this);
	if (watchedHistory)
		watchedHistory->removeDependent (self);
	if (watchedUpdater)
		watchedUpdater->removeDependent (self);
	watchedHistory = nullptr;
	watchedUpdater = nullptr;
	watchedRoot = nullptr;
}

void MEventSelection::watchRoot () const
{
	MRoot* root = unit ? unit->getContextRoot () : nullptr;
	// The processor is compared too: a new one under the same root would otherwise go unheard.
	if (root == watchedRoot && (!root || root->getActionProcessor () == watchedHistory.get ()))
		return;
	// The old senders are left before the new ones are stored, as unwatch clears the fields.
	unwatch ();
	invalidate ();
	if (!root)
		return;
	auto* self = const_cast<MEventSelection*> (this);
	watchedRoot = root;
	// The history tells its steps at once; the updater the delivered nodes.
	watchedHistory = IPtr<CmObject>::share (root->getActionProcessor ());
	watchedUpdater = IPtr<CmObject>::share (root->getUpdater ());
	if (watchedHistory)
		watchedHistory->addDependent (self);
	if (watchedUpdater)
		watchedUpdater->addDependent (self);
}

void MEventSelection::updateFrom (CmObject* sender, int32 message)
{
	if (sender && (sender == watchedHistory.get () || sender == watchedUpdater.get ()))
	{
		invalidate ();
		return;
	}
	GSelection::updateFrom (sender, message);
}

void MEventSelection::invalidate () const
{
	const_cast<MEventSelection*> (this)->flags |= kStale;
	dropCache ();
}

int32 MEventSelection::countSelectedEvents (MEditUnit& unit)
{
	int32 selected = 0;
	unit.forEach ([&] (MEvent* event, MEditContext*) {
		if (event->isSelected ())
			selected++;
		return true;
	});
	return selected;
}

void MEventSelection::recount () const
{
	auto* self = const_cast<MEventSelection*> (this);
	self->countField = unit ? countSelectedEvents (*unit) : 0;
	self->flags &= ~kStale;
}

int32 MEventSelection::count () const
{
	// Must come before the stale test, because a change of root is what sets the flag.
	watchRoot ();
	if (isStale ())
		recount ();
	return countField;
}

bool MEventSelection::add (CmObject* element)
{
	auto* event = dynamic_cast<MEvent*> (element);
	if (!event)
		return false;
	watchRoot ();
	// The flag is read before setSelected changes it; afterwards a new event could not be told
	// from one already counted.
	if (event->isSelected () || isStale ())
		flags |= kStale;
	else
		countField++;
	dropCache ();
	event->setSelected (true);
	announceChange ();
	return true;
}

bool MEventSelection::remove (CmObject* element)
{
	auto* event = dynamic_cast<MEvent*> (element);
	if (!event)
		return false;
	watchRoot ();
	// Only an event known to be counted lowers the number, and never below 0; in other cases the
	// next count walks the unit.
	if (event->isSelected () && !isStale () && countField > 0)
		countField--;
	else
		flags |= kStale;
	dropCache ();
	event->setSelected (false);
	announceChange ();
	return false;
}

bool MEventSelection::removeCurrent (CmIterator& iterator)
{
	return remove (iterator.current ());
}

void MEventSelection::removeAll ()
{
	watchRoot ();
	// A known count of 0 saves the walk and the announcement.
	if (isStale () || countField != 0)
	{
		deselectAllEvents ();
		flags &= ~kStale;
		countField = 0;
		announceChange ();
	}
	dropCache ();
}

void MEventSelection::deselectAllEvents ()
{
	if (!unit)
		return;
	unit->forEach ([] (MEvent* event, MEditContext*) {
		// Events not selected are left alone, so setSelected runs only where the flag changes.
		if (event->isSelected ())
			event->setSelected (false);
		return true;
	});
}

bool MEventSelection::containsEqual (CmObject* element) const
{
	auto* event = dynamic_cast<MEvent*> (element);
	return event && event->isSelected ();
}

void MEventSelection::collectSelectedEvents (CmContainer& list) const
{
	if (!unit)
		return;
	unit->forEach ([&] (MEvent* event, MEditContext*) {
		if (event->isSelected ())
			list.add (event);
		return true;
	});
}

CmIterator* MEventSelection::newIterator () const
{
	// count comes first, as it may drop the list when the root has changed.
	const int32 selected = count ();
	if (cache.count () != selected)
	{
		dropCache ();
		collectSelectedEvents (cache);
	}
	return cache.newIterator ();
}

CmObject* MEventSelection::at (int32 index) const
{
	// Walks from the front, so the cost grows with the index. An index that is negative or past
	// the end finds nothing and gives null.
	CmIterator* walk = newIterator ();
	CmObject* found = nullptr;
	for (int32 i = 0; !walk->done (); i++)
	{
		CmObject* element = walk->next ();
		if (i == index)
		{
			found = element;
			// Leaves the loop instead of returning, so that the iterator is deleted below.
			break;
		}
	}
	delete walk;
	return found;
}
