/*
 * Copies a pen, picks the line style it draws with and reads or writes it in an archive. The
 * custom line style is not archived, so a loaded pattern pen uses the one the object already has.
 */
#include "ui/graphics/upen.h"

#include "storage/farchive.h"
#include "storage/fstream.h"

DEFINE_FCLASS (UPen, &CmObject::metaClass, 0);

namespace {

const Graphics::LineStyle& solidStyle ()
{
	static const Graphics::LineStyle style;
	return style;
}

const Graphics::LineStyle& dottedStyle ()
{
	static const Graphics::LineStyle style = [] {
		Graphics::LineStyle s;
		s.dashCount = 2;
		s.dashes[0] = s.dashes[1] = 1.0;
		return s;
	}();
	return style;
}

} // namespace

UPen& UPen::operator= (const UPen& other)
{
	style = other.style;
	width = other.width;
	color = other.color;
	antialias = other.antialias;
	lineStyle = other.lineStyle;
	return *this;
}

// Any style number other than the two named draws solid, which covers whatever number load has
// read.
const Graphics::LineStyle& UPen::getEffectiveLineStyle () const
{
	switch (style)
	{
	case kDotted: return dottedStyle ();
	case kPattern: return lineStyle;
	default: return solidStyle ();
	}
}

bool UPen::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	color.load (archive);
	int16 word = 0;
	stream->readInt16 (word); // written 0, ignored
	int16 storedStyle = 0;
	// A value that cannot be read leaves the pen's present one in place.
	if (stream->readInt16 (storedStyle))
		style = storedStyle;
	int32 storedWidth = 0;
	if (stream->readInt32 (storedWidth))
		width = storedWidth;
	float unused = 0;
	stream->readFloat (unused); // written 1.0, ignored
	bool flag = antialias;
	if (stream->readBool (flag))
		antialias = flag;
	return archive.checkStatus () == 0;
}

bool UPen::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// Order and widths must match load, including the two filler values it skips.
	color.store (archive);
	stream->writeInt16 (0);
	stream->writeInt16 (int16 (style));
	stream->writeInt32 (width);
	stream->writeFloat (1.0f);
	stream->writeBool (antialias);
	return archive.checkStatus () == 0;
}
