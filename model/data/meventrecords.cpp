#include "model/data/meventrecords.h"

#include "model/data/mevent.h"
#include "storage/farchive.h"
#include "storage/fstream.h"

namespace MEventRecords
{

int64 beginCount (FArchive& archive, int32 count)
{
	FStream* stream = archive.getStream ();
	// A memory stream's window shows the tag without moving (the stream's
	// tell, read and seek were a tenth of an event's load).
	if (const uint8* at = stream->beginWindowRead (4))
		return stream->loadAt<int32> (at) > 0;
	int64 position = stream->tell ();
	stream->writeInt32 (count);
	return position;
}

bool writeRecord (FArchive& archive, CmObject* object)
{
	return archive.writeObject (object);
}

void patchCountAt (FArchive& archive, int64 position, int32 count)
{
	FStream* stream = archive.getStream ();
	int64 end = stream->tell ();
	stream->seek (position, 0);
	stream->writeInt32 (count);
	stream->seek (end, 0);
}

bool archiveOk (FArchive& archive)
{
	return archive.checkStatus () == FArchive::kOk;
}

namespace {

// readCount past the window's answer: the typed read, and the stream's size
// asked. Apart, so that the window's path saves no registers.
[[gnu::noinline]] bool readCountFromStream (FArchive& archive, int32& count, int32 minimumBytes)
{
	FStream* stream = archive.getStream ();
	count = 0;
	if (!stream->readInt32 (count))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	if (count < 0)
	{
		archive.recordError (FArchive::kNegativeLength, nullptr);
		count = 0;
		return false;
	}
	int64 left = streamBytesLeft (*stream);
	if (left >= 0 && (int64)count * minimumBytes > left)
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		count = 0;
		return false;
	}
	return true;
}

} // namespace

bool readCount (FArchive& archive, int32& count, int32 minimumBytes)
{
	// A memory stream's window holds the count and tells what follows it
	// without the typed read and the stream's size asked (every event's
	// attribute list has a count, nearly always 0).
	FStream* stream = archive.getStream ();
	if (const uint8* at = stream->beginWindowRead (4))
	{
		const auto stored = stream->loadAt<int32> (at);
		if (stored >= 0 && (int64)stored * minimumBytes <= stream->bytesLeftInWindow () - 4)
		{
			stream->endWindowRead (at + 4);
			count = stored;
			return true;
		}
	}
	return readCountFromStream (archive, count, minimumBytes);
}

bool isLooseEvent (CmObject* object)
{
	return isLooseEvent (FCast<MEvent> (object));
}

MEvent* readLooseEvent (FArchive& archive, bool& fatal)
{
	fatal = false;
	// A record read afresh was made and tested as an MEvent by the archive,
	// and so was one that refers to an object read before: only its links
	// are looked at (the class test by name was a third of an event's load
	// outside its fields). Such a reference is the list's own record of an
	// event written first inside an earlier one (a crossfade's right event
	// inside its left partner's attributes): it is still loose and belongs
	// here. A second record of an event, or one of another list's, finds it
	// linked.
	return looseEventOf (archive, archive.readObject (MEvent::kFClassName), fatal);
}

MEvent* looseEventOf (FArchive& archive, CmObject* object, bool& fatal)
{
	fatal = false;
	if (object && !isLooseEvent (static_cast<MEvent*> (object)))
	{
		// An event of a list: linking it here would tear that list apart.
		object->release ();
		object = nullptr;
		archive.recordError (FArchive::kWrongClass, MEvent::kFClassName);
	}
	if (!object)
	{
		int32 status = archive.checkStatus ();
		if (status == FArchive::kStreamFailure || status == FArchive::kNegativeLength)
			fatal = true;
		else
			archive.clearError ();
	}
	return static_cast<MEvent*> (object);
}

} // namespace MEventRecords

void MEventRecords::readObjects (FArchive& archive, int32 count, bool (*take) (void*, CmObject*), void* context,
                                 CmObject* keeper, VisitKept visitKept)
{
	if (keeper && visitKept)
		archive.readKeptObjects (MEvent::kFClassName, count, take, context, keeper, visitKept);
	else
		archive.readObjects (MEvent::kFClassName, count, take, context);
}
