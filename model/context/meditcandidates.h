// The candidates of one edit: the events it will change, each with the edit
// context in which it was found (the context knows the list and the time
// domain). MEditCandidateList keeps them pair by pair in the order found;
// MContextCandidateList files them context by context, optionally in order
// of start. Either takes over the entries of the other.
#pragma once

#include "core/iptr.h"
#include "objects/cmobject.h"

#include <memory>
#include <vector>

class CmContainer;
class MContextCandidateList;
class MEditContext;
class MEvent;

/** (event, context) pairs in the order added; an event may occur twice.
 * Each pair holds a reference on its context, and with flag 0x1 on its
 * event too. Built for one edit, usually on the stack. Main thread. */
class MEditCandidateList : public CmObject
{
	DECLARE_CMCLASS (MEditCandidateList, CmObject)
public:
	static constexpr int16 kHoldsEvents = 0x1;

	explicit MEditCandidateList (int16 flags = 0, int32 capacity = 0);
	MEditCandidateList (const MEditCandidateList& other);
	MEditCandidateList& operator= (const MEditCandidateList&) = delete;
	~MEditCandidateList () override;

	bool add (MEvent* event, MEditContext* context);
	/** The first pair of the event; false when it is not listed. */
	bool remove (MEvent* event);
	void removeAll ();
	int32 count () const { return (int32)pairs.size (); }
	/** Null beyond the list. */
	MEvent* getEvent (int32 index) const;
	MEditContext* getContext (int32 index) const;
	bool contains (MEvent* event) const;
	int16 getListFlags () const { return listFlags; }
	/** Adds every pair's event to the container, in list order. */
	void collectEvents (CmContainer& container) const;
	/** Appends the other list's pairs (with skipExisting, those whose event
	 * is not listed here) and empties it; nothing when the two lists differ
	 * in flag 0x1. */
	void takeAll (MEditCandidateList& other, bool skipExisting);
	/** Appends the context list's events context by context and empties it. */
	void takeFromContextList (MContextCandidateList& other, bool skipExisting);

private:
	struct Pair
	{
		MEvent* event;
		IPtr<MEditContext> context;
	};
	void release (Pair& pair);

	std::vector<Pair> pairs;
	int16 listFlags;
};

/** One entry per context (in the order first seen, one reference each)
 * with the events filed under it, borrowed. Main thread. */
class MContextCandidateList : public CmObject
{
	DECLARE_CMCLASS (MContextCandidateList, CmObject)
public:
	MContextCandidateList ();
	MContextCandidateList (const MContextCandidateList& other);
	MContextCandidateList& operator= (const MContextCandidateList&) = delete;
	~MContextCandidateList () override;

	/** Files the event under the context: byEquality finds an entry of an
	 * equal context (MContext::isEqual), else of this very object; sorted
	 * puts it after the events that start no later. */
	bool addSorted (MEvent* event, MEditContext* context, bool sorted, bool byEquality);
	bool add (MEvent* event, MEditContext* context, bool byEquality) { return addSorted (event, context, false, byEquality); }
	bool addInOrder (MEvent* event, MEditContext* context, bool byEquality)
	{
		return addSorted (event, context, true, byEquality);
	}
	int32 countContexts () const { return (int32)entries.size (); }
	MEditContext* getContext (int32 index) const;
	int32 countAt (int32 index) const;
	MEvent* getAt (int32 index, int32 position) const;
	int32 countEvents () const;
	bool contains (MEvent* event) const;
	void removeAll ();
	/** Files the edit list's pairs (unsorted, by equality) and empties it;
	 * nothing when that list holds references on its events. */
	void takeFromEditList (MEditCandidateList& other, bool skipExisting);
	void takeAll (MContextCandidateList& other, bool skipExisting);

private:
	struct Entry
	{
		IPtr<MEditContext> context;
		std::vector<MEvent*> events;
	};
	std::vector<Entry> entries;
};
