/*
 * Builds and assigns brushes and moves them to and from two persistent forms. The binary pair,
 * load and store, must walk the same fields in the same order, because nothing in the stream names
 * them. The attribute pair works by key, so a missing entry leaves the current value in place.
 */
#include "ui/graphics/ubrush.h"

#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

DEFINE_FCLASS (UBrush, &CmObject::metaClass, 2);

UBrush::UBrush () : color (1) {}

UBrush::UBrush (const UColor& color) : color (color.red, color.green, color.blue, color.alpha) {}

UBrush::UBrush (int colorIndex) : color (colorIndex) {}

UBrush::UBrush (const UBrush& other) : CmObject (other), color (other.color) {}

UBrush& UBrush::operator= (const UBrush& other)
{
	color = other.color;
	antialias = other.antialias;
	return *this;
}

bool UBrush::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	color.load (archive);
	int16 word = 0;
	float number = 0;
	// The two words and the float are read only to move the stream on to the flag; their values
	// are not used.
	stream->readInt16 (word);
	stream->readInt16 (word);
	stream->readFloat (number);
	if (archive.getVersion () >= 2)
	{
		bool flag = antialias;
		// Read into a local first, so a failed read leaves the member as it was.
		if (stream->readBool (flag))
			antialias = flag;
	}
	return archive.checkStatus () == 0;
}

bool UBrush::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	color.store (archive);
	stream->writeInt16 (0);
	stream->writeInt16 (1);
	stream->writeFloat (1.0f);
	stream->writeBool (antialias);
	return archive.checkStatus () == 0;
}

bool UBrush::storeAttributes (FAttributes& attributes)
{
	attributes.storeObject ("Color", &color);
	attributes.setInt ("Antialias", antialias ? 1 : 0);
	return true;
}

bool UBrush::loadAttributes (FAttributes& attributes)
{
	if (attributes.getSubAttributes ("Color"))
		attributes.loadObject ("Color", &color);
	int64 flag = 0;
	if (attributes.getInt64 ("Antialias", flag))
		antialias = flag > 0;
	return true;
}
