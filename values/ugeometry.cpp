/*
 * Saves and restores points and rectangles in two forms: as named integer attributes and as bare
 * 32-bit integers on a stream. The archive methods fetch the stream, move the fields in a fixed
 * order and then answer from the archive's status rather than from the single reads and writes. A
 * point's archive form runs through the same two methods that work straight on a streamer.
 */
#include "values/ugeometry.h"

#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

DEFINE_FCLASS (UPoint, &CmObject::metaClass, 1);
DEFINE_FCLASS (URect, &CmObject::metaClass, 1);

bool UPoint::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("H", x);
	attributes.setInt ("V", y);
	return true;
}

bool UPoint::loadAttributes (FAttributes& attributes)
{
	attributes.getInt32 ("H", x);
	attributes.getInt32 ("V", y);
	return true;
}

bool URect::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("L", left);
	attributes.setInt ("T", top);
	attributes.setInt ("R", right);
	attributes.setInt ("B", bottom);
	return true;
}

bool URect::loadAttributes (FAttributes& attributes)
{
	attributes.getInt32 ("L", left);
	attributes.getInt32 ("T", top);
	attributes.getInt32 ("R", right);
	attributes.getInt32 ("B", bottom);
	return true;
}

namespace {

/** Reads one integer; 0 when it cannot be read. */
int32 readOrZero (FStreamer& stream)
{
	int32 v = 0;
	if (!stream.readInt32 (v))
		v = 0;
	return v;
}

} // namespace

bool UPoint::readFrom (FStreamer& stream)
{
	int32 a = 0, b = 0;
	bool ok = stream.readInt32 (a);
	// The read stands before the && so that it runs even after a failed first read; y is then
	// still attempted, and ok stays false.
	ok = stream.readInt32 (b) && ok;
	x = a;
	y = b;
	return ok;
}

bool UPoint::writeTo (FStreamer& stream) const
{
	bool ok = stream.writeInt32 (x);
	return stream.writeInt32 (y) && ok;
}

bool UPoint::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	readFrom (*stream);
	return archive.checkStatus () == 0;
}

bool UPoint::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	writeTo (*stream);
	return archive.checkStatus () == 0;
}

bool URect::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// Stream order is top, left, bottom, right, unlike the left-first attribute form. It must
	// match store line for line, or saved rectangles come back with their sides exchanged.
	top = readOrZero (*stream);
	left = readOrZero (*stream);
	bottom = readOrZero (*stream);
	right = readOrZero (*stream);
	return archive.checkStatus () == 0;
}

bool URect::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	stream->writeInt32 (top);
	stream->writeInt32 (left);
	stream->writeInt32 (bottom);
	stream->writeInt32 (right);
	return archive.checkStatus () == 0;
}
