// The selection of a tree viewer: the selected entries (GTreeEntry, borrowed)
// in the order they were added (the first is the anchor of shift-selection,
// the last the most recent). Its membership test also answers for the object
// an entry shows, and its plain iterator yields the entries' objects (mapped
// by the viewer's informer) or, for entries without one, the entries; the
// selection iterator (newSelectionIterator) yields the entries. Main thread.
#pragma once

#include "framework/edit/gselection.h"
#include "objects/cmiterator.h"
#include "objects/cmlinkedlist.h"

class GTreeSelection : public GSelection
{
public:
	DECLARE_CMCLASS (GTreeSelection, GSelection)

	explicit GTreeSelection (CmObject* viewer = nullptr) : GSelection (viewer) {}
	/** Same viewer, switches and entries. */
	GTreeSelection (const GTreeSelection& other);

	/** False for null and, while notifying, for an entry already selected;
	 * with notification off a second add stores the entry twice. */
	bool add (CmObject* entry) override;
	/** The first occurrence; false when absent. */
	bool remove (CmObject* entry) override;
	bool removeCurrent (CmIterator& iterator) override;
	void removeAll () override;
	/** An entry that is x, or whose object is x. */
	bool contains (CmObject* x) const override;
	bool containsEqual (CmObject* x) const override { return contains (x); }
	/** The entry at the position. */
	CmObject* at (int32 index) const override { return entries.at (index); }
	/** The objects (mapped), else the entries; the caller deletes it. */
	CmIterator* newIterator () const override;
	/** The entries; the caller deletes it. */
	CmIterator* newSelectionIterator () const override { return entries.newIterator (); }
	int32 getKind () const override { return kObjects; }

	const CmLinkedList& getEntries () const { return entries; }
	/** What the iterator yields for an entry. */
	CmObject* objectOf (CmObject* entry) const;

private:
	CmLinkedList entries; // borrows (mode 0)
};

/** Yields, for each selected entry, its (mapped) object or the entry. */
class GTreeSelectionIterator : public CmIterator
{
public:
	explicit GTreeSelectionIterator (const GTreeSelection& selection);
	~GTreeSelectionIterator () override;
	GTreeSelectionIterator (const GTreeSelectionIterator&) = delete;
	GTreeSelectionIterator& operator= (const GTreeSelectionIterator&) = delete;

	bool done () const override { return entries->done (); }
	CmObject* next () override;
	CmObject* previous () override;
	CmObject* current () const override;
	void first () override { entries->first (); }
	void last () override { entries->last (); }

private:
	const GTreeSelection& selection;
	CmIterator* entries; ///< owned
};
