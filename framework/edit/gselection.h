// Selections: the objects the user picked in one viewer. A selection is a
// container that tells its viewer of every change it announces, and can
// pause its announcements so that several changes arrive as one.
//
// Main thread only. Posted changes arrive with the update handler's flush;
// the one sent when notification is switched back on arrives at once.
#pragma once

#include "objects/cmcontainer.h"
#include "objects/cmlinkedlist.h"

//------------------------------------------------------------------------
/** The container every selection kind shares. Its objects are borrowed: a
 * selection never keeps an object alive, so whoever deletes a selected
 * object takes it out first. The viewer is not counted; after every change
 * delivered to the selection's dependents, the viewer's updateFrom
 * (selection, message) is called. Tools change a selection only between
 * the viewer's selectionWillChange and selectionDidChange. */
class GSelection : public CmContainer
{
public:
	DECLARE_ABSTRACT_CMCLASS (GSelection, CmContainer)

	/** Flag bits (from 0x4 on free for the kinds). */
	enum Flags : int32
	{
		kNotify = 0x1,   ///< changes are announced
		kReplaced = 0x2, ///< the viewer replaced this selection
	};

	/** The change code of a selection: its set of objects changed. */
	static constexpr int32 kSelectionChanged = 1;

	/** Kinds, compared with a tool's selection-kind mask. */
	enum Kind : int32
	{
		kObjects = 1,
		kTimeRange = 2,
	};

	explicit GSelection (CmObject* viewer = nullptr) : viewer (viewer) {}
	GSelection (const GSelection& other) : CmContainer (other), viewer (other.viewer), flags (other.flags) {}

	CmObject* getViewer () const { return viewer; }
	int32 getFlags () const { return flags; }
	bool isNotifying () const { return (flags & kNotify) != 0; }

	/** Calls the viewer's updateFrom (this, message). */
	void onChangeDone (int32 message) override;
	/** Removal by index is not offered: false. */
	bool removeAt (int32 index) override { return false; }

	virtual CmIterator* newSelectionIterator () const { return newIterator (); }
	virtual int32 getKind () const = 0;
	/** Switching on sends one immediate change 1 for whatever happened
	 * while it was off; nothing when the state does not change. */
	virtual void setNotify (bool on);
	virtual void markReplaced () { flags |= kReplaced; }
	/** Kinds that cache content drop it here. */
	virtual void reset () {}

protected:
	CmObject* viewer;
	int32 flags = kNotify;

	/** Posts change 1 when notification is on. */
	void announceChange ();
};

//------------------------------------------------------------------------
/** The general selection: the picked objects in the order they were added,
 * each once (by identity), borrowed. Each change posts change 1 while
 * notification is on. */
class GSelectionList : public GSelection
{
public:
	DECLARE_CMCLASS (GSelectionList, GSelection)

	explicit GSelectionList (CmObject* viewer = nullptr) : GSelection (viewer) {}
	/** Same viewer, flags and objects (still borrowed). */
	GSelectionList (const GSelectionList& other);
	/** A selection read from a stored form holds the references its objects
	 * came with (the container's loaded mode) and gives them back; a
	 * selection made in the program borrows and gives nothing back. */
	~GSelectionList () override;

	/** False, announcing nothing, for null or an object already selected. */
	bool add (CmObject* object) override;
	bool remove (CmObject* object) override;
	bool removeCurrent (CmIterator& iterator) override;
	void removeAll () override;
	bool containsEqual (CmObject* object) const override { return list.contains (object); }
	bool contains (CmObject* object) const override { return list.contains (object); }
	CmObject* at (int32 index) const override { return list.at (index); }
	/** First added first; the caller deletes it. */
	CmIterator* newIterator () const override { return list.newIterator (); }
	int32 getKind () const override { return kObjects; }

private:
	CmDLinkedList list; // borrows (mode 0)
};
