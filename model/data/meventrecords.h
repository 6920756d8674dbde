// Helpers of the stored forms of the model's event lists: counted runs of
// object records and the checks every reader applies to what it loads.
#pragma once

#include "core/ftypes.h"
#include "model/data/mevent.h"

class CmObject;
class FArchive;

namespace MEventRecords
{

/** Writes int32 count and then the records next () hands out, one by one,
 * stopping at the first that fails. With patchCount, a count that differs
 * from the records attempted (the failed one included) is written over.
 * True when every write worked and the archive reports no error. */
template <class Next> bool storeRecords (FArchive& archive, int32 count, Next next, bool patchCount);

/** Reads an int32 count and checks it against what the stream still holds
 * (every record needs at least minimumBytes): a negative count records
 * -97, a count the stream cannot hold -100. False then; nothing is sized by
 * the stored count before this check. */
bool readCount (FArchive& archive, int32& count, int32 minimumBytes);

/** Reads one record of an MEvent (or a subclass) for a list: null when it
 * cannot be read, or when the event is linked in a list or node already
 * (no list stores an event twice: such a record is crafted), with the
 * archive's error forgotten
 * so that reading goes on; fatal is set on a stream failure (-100) or a
 * negative length (-97), which end the list. A record that refers to an
 * event read before is taken while that event is loose: it was written
 * first inside an earlier event (a crossfade's right event inside its left
 * partner). The event comes with one reference for the caller. */
MEvent* readLooseEvent (FArchive& archive, bool& fatal);
/** What readLooseEvent makes of an object the archive read for an MEvent
 * record (with its reference; null when it read none). */
MEvent* looseEventOf (FArchive& archive, CmObject* object, bool& fatal);

/** True when the object is an MEvent that is in no list and no node, and so
 * may be linked into one. */
bool isLooseEvent (CmObject* object);
/** The same for an object known to be an MEvent (or null); inline: every
 * record of a list asks it. */
inline bool isLooseEvent (MEvent* event)
{
	return event && !event->getParentNode () && !event->getNext () && !event->getPrevious ();
}

/** What a keeper lists its events through (FArchive::VisitKept). */
using VisitKept = void (*) (CmObject* keeper, void (*visit) (void* context, CmObject* object), void* context);

/** Reads count records as readLooseEvent does, in one run of the archive
 * (FArchive::readObjects), and hands every event read to take (which gets
 * its reference; the event is loose, see isLooseEvent). False when a record
 * ends the list. With a keeper (the object being read, which holds every
 * event take is handed until it is destroyed and lists them through
 * visitKept), the run is read as FArchive::readKeptObjects. */
template <class Take>
bool readRecords (FArchive& archive, int32 count, Take take, CmObject* keeper = nullptr, VisitKept visitKept = nullptr);

// ---- implementation ----

int64 beginCount (FArchive& archive, int32 count);
bool writeRecord (FArchive& archive, CmObject* object);
void patchCountAt (FArchive& archive, int64 position, int32 count);
bool archiveOk (FArchive& archive);
// archive.readObjects for MEvent records (apart: this header stays free of
// the archive's).
void readObjects (FArchive& archive, int32 count, bool (*take) (void*, CmObject*), void* context, CmObject* keeper,
                  VisitKept visitKept);

template <class Next> bool storeRecords (FArchive& archive, int32 count, Next next, bool patchCount)
{
	int64 position = beginCount (archive, count);
	int32 attempted = 0;
	bool written = true;
	for (int32 i = 0; i < count && written; i++)
	{
		attempted++;
		written = writeRecord (archive, next ());
	}
	if (patchCount && attempted != count)
		patchCountAt (archive, position, attempted);
	return written && archiveOk (archive);
}

template <class Take> bool readRecords (FArchive& archive, int32 count, Take take, CmObject* keeper, VisitKept visitKept)
{
	struct Run
	{
		FArchive& archive;
		Take& take;
		bool fatal;
	} run {archive, take, false};
	readObjects (
	    archive, count,
	    [] (void* context, CmObject* object) {
		    Run& run = *static_cast<Run*> (context);
		    // A loose event (nearly every record) without a call.
		    if (isLooseEvent (static_cast<MEvent*> (object)))
		    {
			    run.take (static_cast<MEvent*> (object));
			    return true;
		    }
		    MEvent* event = looseEventOf (run.archive, object, run.fatal);
		    if (run.fatal)
			    return false;
		    if (event)
			    run.take (event);
		    return true;
	    },
	    &run, keeper, visitKept);
	return !run.fatal;
}

} // namespace MEventRecords
