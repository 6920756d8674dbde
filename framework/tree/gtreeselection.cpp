/*
 * Holds the selected entries in order, keeps the inherited count in step with the list and
 * announces changes. Each change updates the list, then the count, then announces, so a listener
 * reads a count that already matches. Lookups accept an entry or the object it shows. The plain
 * iterator walks the entry list and passes each element through objectOf; it keeps a reference to
 * the selection, which must outlive it.
 */
#include "framework/tree/gtreeselection.h"

#include "framework/tree/gtree.h"
#include "framework/tree/gtreeinformer.h"
#include "framework/tree/gtreeviewerbase.h"

DEFINE_FCLASS (GTreeSelection, &GSelection::metaClass, 1);

GTreeSelection::GTreeSelection (const GTreeSelection& other) : GSelection (other)
{
	// Appends directly instead of through add, so copying announces nothing and an entry stored
	// twice stays stored twice.
	for (int32 i = 0; i < other.entries.count (); i++)
		entries.append (other.entries.at (i));
	countField = entries.count ();
}

bool GTreeSelection::add (CmObject* entry)
{
	if (!entry || (isNotifying () && entries.contains (entry)))
		return false;
	entries.append (entry);
	countField = entries.count ();
	announceChange ();
	return true;
}

bool GTreeSelection::remove (CmObject* entry)
{
	if (!entry || !entries.remove (entry))
		return false;
	countField = entries.count ();
	announceChange ();
	return true;
}

bool GTreeSelection::removeCurrent (CmIterator& iterator)
{
	return remove (iterator.current ());
}

void GTreeSelection::removeAll ()
{
	// Clearing an empty selection announces nothing.
	if (countField <= 0)
		return;
	entries.removeAll ();
	countField = 0;
	announceChange ();
}

bool GTreeSelection::contains (CmObject* x) const
{
	if (!x)
		return false;
	for (int32 i = 0; i < entries.count (); i++)
	{
		CmObject* element = entries.at (i);
		if (element == x)
			return true;
		if (auto* entry = FCast<GTreeEntry> (element); entry && entry->getObject () == x)
			return true;
	}
	return false;
}

CmObject* GTreeSelection::objectOf (CmObject* element) const
{
	auto* entry = FCast<GTreeEntry> (element);
	if (!entry || !entry->getObject ())
		return element;
	CmObject* object = entry->getObject ();
	// The mapping is optional: without a tree viewer, an informer or a mapped result, the entry's
	// own object is returned.
	if (auto* owner = FCast<GTreeViewerBase> (viewer))
		if (GTreeInformer* informer = owner->getInformer ())
			if (CmObject* mapped = informer->mapObject (object))
				return mapped;
	return object;
}

CmIterator* GTreeSelection::newIterator () const
{
	return new GTreeSelectionIterator (*this);
}

//------------------------------------------------------------------------
GTreeSelectionIterator::GTreeSelectionIterator (const GTreeSelection& selection)
: selection (selection), entries (selection.getEntries ().newIterator ())
{
}

GTreeSelectionIterator::~GTreeSelectionIterator ()
{
	delete entries;
}

CmObject* GTreeSelectionIterator::next ()
{
	CmObject* element = entries->next ();
	return element ? selection.objectOf (element) : nullptr;
}

CmObject* GTreeSelectionIterator::previous ()
{
	CmObject* element = entries->previous ();
	return element ? selection.objectOf (element) : nullptr;
}

CmObject* GTreeSelectionIterator::current () const
{
	CmObject* element = entries->current ();
	return element ? selection.objectOf (element) : nullptr;
}
