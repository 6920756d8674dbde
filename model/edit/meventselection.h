// MEventSelection: the selection of a view that selects events. Its members
// are not stored in it: an event is selected while its own selected flag is
// set, and the selection reaches every event through the edit unit of its
// view (MEditUnit::forEachEvent). It keeps only the number of selected
// events (recounted when stale) and, on demand, a borrowed list of them.
//
// The events belong to the project: the list is dropped on every change of
// the project root the unit edits (a step done, undone or redone, nodes
// delivered), so an undo that removes a selected event never leaves it in
// the list, and the count turns stale then as well.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "framework/edit/gselection.h"
#include "objects/cmlinkedlist.h"

class MEditUnit;
class MRoot;

class MEventSelection : public GSelection
{
public:
	DECLARE_CMCLASS (MEventSelection, GSelection)

	/** The count is stale until asked. */
	static constexpr int32 kStale = 0x4;

	/** In the viewer (not counted) over the unit's events (not counted). */
	explicit MEventSelection (CmObject* viewer = nullptr, MEditUnit* unit = nullptr);
	/** Viewer, flags, count, unit and the list's elements. */
	MEventSelection (const MEventSelection& other);
	~MEventSelection () override;

	MEditUnit* getUnit () const { return unit; }

	//--- CmContainer
	/** The number of selected events; a stale count is recounted first. */
	int32 count () const override;
	int32 size () const override { return count (); }
	bool isEmpty () const override { return count () == 0; }
	/** Selects the event (an event selected already makes the count stale
	 * instead of counting it twice). True. */
	bool add (CmObject* element) override;
	/** Deselects the event (one not selected makes the count stale). False. */
	bool remove (CmObject* element) override;
	bool removeCurrent (CmIterator& iterator) override;
	/** Deselects every event of the unit unless the count is known to be 0. */
	void removeAll () override;
	/** The event's selected flag. */
	bool containsEqual (CmObject* element) const override;
	bool contains (CmObject* element) const override { return containsEqual (element); }
	CmObject* at (int32 index) const override;
	/** Over the selected events in the order of the unit's walk (contexts in
	 * list order, each in its own order); the list is rebuilt when its length
	 * differs from the count. The caller deletes the iterator. */
	CmIterator* newIterator () const override;
	int32 getKind () const override { return kObjects; }
	/** The flags changed behind the selection: invalidate. */
	void reset () override { invalidate (); }

	//--- its own
	/** Count stale, list dropped. */
	void invalidate () const;
	/** Clears the selected flag of every event of the unit. */
	void deselectAllEvents ();
	/** The selected events of the unit into the list, in walk order. */
	void collectSelectedEvents (CmContainer& list) const;
	/** Counts again through the unit. */
	void recount () const;
	/** The number of selected events of a unit's contexts. */
	static int32 countSelectedEvents (MEditUnit& unit);

	/** A change of the watched root drops the list. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	MEditUnit* unit = nullptr;
	mutable CmLinkedList cache; ///< borrowed
	mutable MRoot* watchedRoot = nullptr;
	mutable IPtr<CmObject> watchedHistory;
	mutable IPtr<CmObject> watchedUpdater;

	/** Follows the root of the unit's current context (dropping the list and
	 * the count when it is another one). */
	void watchRoot () const;
	void unwatch () const;
	void dropCache () const { cache.removeAll (); }
	bool isStale () const { return (flags & kStale) != 0; }
};
