// MEventList: a loose list of events that is stored and read as one object.
#pragma once

#include "objects/cmilinkedlist.h"

/** An intrusive list of MEvents (the events' own links chain them). The
 * plain constructor and the class registry make a borrowing list.
 *
 * A copy holds a clone of every event in order. Its mode is the source's,
 * except that the copy of a borrowing list owns its clones (nothing else
 * would hold them). Loading into a borrowing list makes it share: it holds
 * the reference every loaded event comes with. Lookup by equality is not
 * offered (find null, containsEqual false). Main thread. */
class MEventList : public CmIDLinkedList
{
	DECLARE_CMCLASS (MEventList, CmIDLinkedList)
public:
	MEventList () = default;
	MEventList (const MEventList& other);
	MEventList& operator= (const MEventList&) = delete;

	/** int32 count, then each event as an object record; a failed write
	 * stops and patches the count to the events attempted. */
	bool store (FArchive& archive) override;
	/** Appends the stored events; unreadable ones, and ones that are in a
	 * list or node already, are skipped. */
	bool load (FArchive& archive) override;
	/** Every event, in order, into the object list "Events" (not owned). */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	CmObject* find (CmObject* key) const override { return nullptr; }
	bool containsEqual (CmObject* key) const override { return false; }

	static FUnknown* create () { return new MEventList; }

private:
	bool takeLoaded (CmObject* object);
};
