#include "model/data/meventlist.h"

#include "model/data/mevent.h"
#include "model/data/meventrecords.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

DEFINE_FCLASS (MEventList, &CmIDLinkedList::metaClass, 0);

MEventList::MEventList (const MEventList& other) : CmIDLinkedList ()
{
	// Clones need a holder: the copy of a borrowing list owns them.
	ownership = other.ownership == kBorrows ? (int16)kOwns : other.ownership;
	for (CmIDLink* link = other.getFirst (); link; link = link->getNext ())
	{
		CmIDLink* copy = static_cast<CmIDLink*> (link->clone ());
		append (copy);
		if (ownership == kShares)
			copy->release (); // the list took a reference of its own
	}
}

bool MEventList::store (FArchive& archive)
{
	CmIDLink* link = getFirst ();
	return MEventRecords::storeRecords (
	    archive, size (),
	    [&link] () {
		    CmObject* event = link;
		    link = link->getNext ();
		    return event;
	    },
	    true);
}

// A borrowing list that loads holds what it loads: it shares from then on,
// with a reference on every element it already had.
bool MEventList::takeLoaded (CmObject* object)
{
	if (!object)
		return false;
	if (!MEventRecords::isLooseEvent (object))
	{
		object->release ();
		return false;
	}
	if (ownership == kBorrows)
	{
		for (CmIDLink* link = getFirst (); link; link = link->getNext ())
			link->addRef ();
		ownership = kShares;
	}
	append (static_cast<CmIDLink*> (object));
	if (ownership == kShares)
		object->release ();
	return true;
}

bool MEventList::load (FArchive& archive)
{
	int32 count = 0;
	if (!MEventRecords::readCount (archive, count, 4))
		return false;
	return MEventRecords::readRecords (archive, count, [this] (MEvent* event) { takeLoaded (event); });
}

bool MEventList::storeAttributes (FAttributes& attributes)
{
	for (CmIDLink* link = getFirst (); link; link = link->getNext ())
		attributes.appendObject ("Events", link, false);
	return true;
}

bool MEventList::loadAttributes (FAttributes& attributes)
{
	const int32 count = attributes.countList ("Events");
	for (int32 i = 0; i < count; i++)
		takeLoaded (attributes.nextObject ("Events", MEvent::kFClassName));
	return true;
}
