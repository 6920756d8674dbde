/*
 * Edits the set of picked objects and reports each change to dependents and then to the viewer. A
 * successful add or remove, and removeAll, bring countField up to date before calling
 * announceChange, which posts only while kNotify is set. Once the dependents have been served,
 * onChangeDone forwards the same code to the viewer.
 */
#include "framework/edit/gselection.h"

#include "objects/cmiterator.h"

DEFINE_ABSTRACT_FCLASS (GSelection, &CmContainer::metaClass, 0);
DEFINE_FCLASS (GSelectionList, &GSelection::metaClass, 0);

//------------------------------------------------------------------------
// GSelection
//------------------------------------------------------------------------

void GSelection::onChangeDone (int32 message)
{
	if (viewer)
		viewer->updateFrom (this, message);
}

void GSelection::setNotify (bool on)
{
	if (isNotifying () == on)
		return;
	if (on)
	{
		// The flag is set before the immediate notification, so a listener that asks isNotifying
		// during it gets true.
		flags |= kNotify;
		notifyChanged (kSelectionChanged);
	}
	else
		flags &= ~kNotify;
}

void GSelection::announceChange ()
{
	if (isNotifying ())
		postChange (kSelectionChanged);
}

//------------------------------------------------------------------------
// GSelectionList
//------------------------------------------------------------------------

GSelectionList::GSelectionList (const GSelectionList& other) : GSelection (other)
{
	// Fills the list directly, not through add, so copying announces nothing.
	CmIterator* walk = other.list.newIterator ();
	while (CmObject* object = walk->next ())
		list.add (object);
	delete walk;
	countField = list.size ();
}

GSelectionList::~GSelectionList ()
{
	if (releasesElements ())
	{
		CmIterator* walk = list.newIterator ();
		while (CmObject* object = walk->next ())
			releaseElement (object);
		delete walk;
	}
}

bool GSelectionList::add (CmObject* object)
{
	// The contains test keeps each object once; a refused add leaves references and count
	// untouched.
	if (!object || list.contains (object) || !list.add (object))
		return false;
	retainElement (object);
	countField = list.size ();
	announceChange ();
	return true;
}

bool GSelectionList::remove (CmObject* object)
{
	if (!object || !list.remove (object))
		return false;
	releaseElement (object);
	countField = list.size ();
	announceChange ();
	return true;
}

bool GSelectionList::removeCurrent (CmIterator& iterator)
{
	return remove (iterator.current ());
}

void GSelectionList::removeAll ()
{
	if (releasesElements ())
	{
		// References are given back while the list can still be walked, before it is emptied.
		CmIterator* walk = list.newIterator ();
		while (CmObject* object = walk->next ())
			releaseElement (object);
		delete walk;
	}
	list.removeAll ();
	countField = 0;
	// Announced even if the list was already empty.
	announceChange ();
}
