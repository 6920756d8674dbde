/*
 * Implements a named region with a start, length, origin and snap point, and the command that
 * moves the snap point. The binary body grew over three versions, so loading reads the fields in
 * their stored order and stops where the older layouts end. The command exchanges its value with
 * the region's, so the same step serves in both directions.
 */
#include "audio/events/mregionmarker.h"

#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

DEFINE_FCLASS (MRegionMarker, &MEvent::metaClass, 2);
DEFINE_COMMAND_CLASS (MRegionSnapPointCommand, &MCommand::metaClass, 0);

MRegionMarker::MRegionMarker (const char16* text)
{
	setName (text);
}

MRegionMarker::MRegionMarker (const MRegionMarker& other)
: MEvent (other), name (other.name), start (other.start), length (other.length), origin (other.origin),
  snapPoint (other.snapPoint)
{
}

double MRegionMarker::getSnapPoint (bool clamped) const
{
	if (!clamped)
		return snapPoint;
	// For start 4 and length 2 a snap point of 3 gives 4, one of 7 gives 6, and one of 5 is
	// returned as it is.
	if (snapPoint < start)
		return start;
	return snapPoint < start + length ? snapPoint : start + length;
}

bool MRegionMarker::store (FArchive& archive)
{
	if (!writeWideStringToArchive (name, archive))
		return false;
	// Fields are only ever appended, in the order of the versions that introduced them; load
	// relies on this order.
	FStream* stream = archive.getStream ();
	stream->writeDouble (start);
	stream->writeDouble (length);
	stream->writeDouble (origin);
	stream->writeDouble (snapPoint);
	return storeAttributeList (archive) && archive.checkStatus () == FArchive::kOk;
}

bool MRegionMarker::load (FArchive& archive)
{
	const int32 version = archive.getVersion ();
	FStream* stream = archive.getStream ();
	// The chain stops at the first failed read. Fields that an older body lacks keep the values
	// they had before the load.
	bool ok = readStringFromArchive (name, archive) && stream->readDouble (start) && stream->readDouble (length);
	if (ok && version >= 1)
		ok = stream->readDouble (origin);
	if (ok && version >= 2)
		ok = stream->readDouble (snapPoint);
	if (!ok)
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	// The attribute list arrived together with the snap point, so older bodies end before it.
	if (version >= 2 && !readIntAttributeList (archive))
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool MRegionMarker::readIntAttributeList (FArchive& archive)
{
	// The count decides whether the list is emptied: a count of 0 keeps it.
	FStream* stream = archive.getStream ();
	// The count is only peeked at: the stream goes back to this position, because
	// loadAttributeList needs to read the list from its start.
	const int64 position = stream->currentPosition ();
	int32 count = 0;
	if (!stream->readInt32 (count))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	// Removal shifts the next attribute to the front, so taking index 0 until none is left empties
	// the list.
	if (count > 0)
		while (countAttributes () > 0)
			removeAttribute (attributeAt (0)->id);
	stream->seek (position, 0);
	return loadAttributeList (archive);
}

bool MRegionMarker::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("Name", name);
	attributes.setFloat ("Start", start);
	attributes.setFloat ("Length", length);
	attributes.setFloat ("Origin", origin);
	attributes.setFloat ("Snap", snapPoint);
	return true;
}

bool MRegionMarker::loadAttributes (FAttributes& attributes)
{
	attributes.getString ("Name", name);
	attributes.getDouble ("Start", start);
	attributes.getDouble ("Length", length);
	attributes.getDouble ("Origin", origin);
	attributes.getDouble ("Snap", snapPoint);
	return true;
}

//------------------------------------------------------------------------------------------------

MRegionSnapPointCommand::MRegionSnapPointCommand (MRegionMarker* region, MDataNode* node, double value)
: region (IPtr<MRegionMarker>::share (region)), node (IPtr<MDataNode>::share (node)), value (value)
{
}

bool MRegionSnapPointCommand::doIt ()
{
	if (!region || !node)
		return false;
	// The accessor is held until the method returns, so it spans the whole change. If none is
	// granted, neither the region nor the command's value is altered.
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	node->childChanged (region.get (), false);
	// The unclamped point is saved, since a clamped one could not restore a position outside the
	// region. With the point at 3 and a value of 5, the region gets 5 and the command keeps 3;
	// running it again puts 3 back.
	const double old = region->getSnapPoint (false);
	region->setSnapPoint (value);
	value = old;
	return true;
}

bool MRegionSnapPointCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<MRegionSnapPointCommand> (newer);
	// Nothing is taken from the newer command: once run, this one already holds the point from
	// before the first change, which is the one to return to.
	return other && other->region == region && other->node == node;
}

void MRegionSnapPointCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), region.get ());
}
