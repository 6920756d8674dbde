/*
 * Turns the colour points of a meter into stored data, into positions set by a slider or a typed
 * reading, and into drawn handles. A slider's change arrives in updateFrom, which works out the
 * new position and then tells the slider's coordinator, where sorting and redrawing start. The
 * dual-colour point takes a longer way: the dragged place becomes a reading on the meter's scale,
 * is rounded there and is turned back into a position. Loading and storing run base class first,
 * so derived colours follow position and flags. A set owns its points but only borrows its
 * coordinator, which may be null.
 */
#include "editors/meters/breakpoints.h"

#include "core/iptr.h"
#include "editors/meters/breakpointcontrols.h"
#include "editors/meters/ppmtranslator.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "values/ufloatvalue.h"

#include <cmath>
#include <vector>

DEFINE_ABSTRACT_FCLASS (CBreakPoint, &CmObject::metaClass, 1);
DEFINE_FCLASS (CColorBreakPoint, &CBreakPoint::metaClass, 1);
DEFINE_FCLASS (CDualColorBreakPoint, &CColorBreakPoint::metaClass, 1);
DEFINE_FCLASS (CBreakPointSet, &CmLinkedList::metaClass, 1);

namespace {

constexpr int32 kBreakPointNewColor = 24;
constexpr int32 kBreakPointFrameColor = 31;

/** A stored position taken into the meter: outside bytes may hold any
 * float, and drawing turns positions into rows. Not a number is the top. */
float breakPointStoredPosition (float position)
{
	// Comparisons with NaN are false, so the negated test sends it to 0 together with negative
	// values; a plain "position < 0" would let it through.
	if (!(position >= 0.0f))
		return 0.0f;
	return position > 1.0f ? 1.0f : position;
}

/** Rounded to the nearest integer, halves away from zero. */
double breakPointRound (double x)
{
	return std::round (x);
}

} // namespace

//------------------------------------------------------------------------
// CBreakPoint
//------------------------------------------------------------------------
CBreakPoint::~CBreakPoint ()
{
	// The editor detaches the slider from its control before it removes the
	// point (the control's reference comes to the point), so this release is
	// the slider's last. A slider still in its control is taken out first.
	if (CBreakPointSlider* held = slider)
	{
		// Cleared before the calls below, so code they reach finds no slider on a point that is
		// being destroyed.
		slider = nullptr;
		held->setPointGone ();
		// This point's reference keeps the slider alive while the parent takes it out; releasing
		// first could leave removeView with a dead object.
		if (UView* parent = held->getParent ())
			parent->removeView (held);
		held->release ();
	}
}

// Smaller positions lie nearer the top. An object that is no break point compares equal, as does a
// point at the same position: 0.25 against 0.75 gives -1, 0.25 against 0.25 gives 0.
int32 CBreakPoint::compare (const CmObject* other) const
{
	const auto* point = FCast<CBreakPoint> (static_cast<const FObject*> (other));
	if (!point)
		return 0;
	if (position < point->position)
		return -1;
	if (position > point->position)
		return 1;
	return 0;
}

// Does nothing for a point without a slider, which is the state of a point just constructed or
// copied.
void CBreakPoint::tellCoordinator ()
{
	if (slider && slider->getCoordinator ())
		slider->getCoordinator ()->changed (true);
}

void CBreakPoint::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (static_cast<FObject*> (sender));
	if (!value)
		return;
	const int32 range = value->getMax () - value->getMin ();
	// A value without a span cannot name a place, and dividing by 0 would give infinity or NaN as
	// the position.
	if (range == 0)
		return;
	// The casts avoid integer division: 5100 on a slider from 0 to 10000 gives 0.51, not 0.
	position = float (value->getValue ()) / float (range);
	tellCoordinator ();
}

bool CBreakPoint::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// Both fields go into locals first, so a stream that ends between them leaves the point with
	// its old position and flags.
	float storedPosition = 0;
	int32 storedFlags = 0;
	if (stream->readFloat (storedPosition) && stream->readInt32 (storedFlags))
	{
		position = breakPointStoredPosition (storedPosition);
		flags = storedFlags;
	}
	return archive.checkStatus () == 0;
}

bool CBreakPoint::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// Position, then flags: load reads the same order, and there are no keys in the stream to tell
	// the two apart.
	stream->writeFloat (position);
	stream->writeInt32 (flags);
	return archive.checkStatus () == 0;
}

bool CBreakPoint::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("Position", position);
	attributes.setInt ("Flags", flags);
	return true;
}

bool CBreakPoint::loadAttributes (FAttributes& attributes)
{
	// Only a key that is found replaces its member, so a form without "Position" or "Flags" leaves
	// the point's present values.
	float stored = position;
	if (attributes.getFloat ("Position", stored))
		position = breakPointStoredPosition (stored);
	attributes.getInt32 ("Flags", flags);
	return true;
}

void CBreakPoint::setSelected (bool selected)
{
	// Only the focus bit changes: 0x4 becomes 0xC when selected and 0x4 again afterwards. The bit
	// is part of the flags, so it is stored with them.
	flags = selected ? (flags | kSelected) : (flags & ~kSelected);
}

//------------------------------------------------------------------------
// CColorBreakPoint
//------------------------------------------------------------------------
bool CColorBreakPoint::readPackedColor (FAttributes& attributes, const char8* key, UColor& color)
{
	// A missing key returns before the colour is touched. Otherwise the low 32 bits count:
	// 0x00FF0000 becomes 0xFFFF0000, while 0x01000000 keeps its alpha of 1. A stored 0 reads as
	// opaque black.
	int64 packed = 0;
	if (!attributes.getInt64 (key, packed))
		return false;
	uint32 argb = uint32 (packed);
	// A colour stored without its alpha byte is an opaque one.
	if (argb < 0x1000000)
		argb |= 0xFF000000;
	color.setARGB (argb);
	return true;
}

bool CColorBreakPoint::load (FArchive& archive)
{
	// The colour follows the flags in the stream, so it is read only once the base part has
	// succeeded.
	return CBreakPoint::load (archive) && colour.load (archive);
}

bool CColorBreakPoint::store (FArchive& archive)
{
	return CBreakPoint::store (archive) && colour.store (archive);
}

bool CColorBreakPoint::storeAttributes (FAttributes& attributes)
{
	CBreakPoint::storeAttributes (attributes);
	attributes.setInt ("Color", int64 (colour.getARGB ()));
	return true;
}

bool CColorBreakPoint::loadAttributes (FAttributes& attributes)
{
	CBreakPoint::loadAttributes (attributes);
	// Position and flags are already taken over here, so a false result leaves a partly loaded
	// point, not the old one.
	return readPackedColor (attributes, "Color", colour);
}

void CColorBreakPoint::setColor (const UColor& color)
{
	colour = color;
	tellCoordinator ();
}

void CColorBreakPoint::drawHandle (UDrawPort& port, const URect& h)
{
	// A handle 20 high gives d = 9: the tip sits 9 rows below the top, and the slanted edges end 9
	// columns from the left. The outline is drawn after the fill so that the fill does not cover
	// it.
	const int32 d = (h.bottom - h.top - 1) / 2;
	const int32 mid = h.top + d;
	UPolygon arrow (8);
	arrow.setStart (h.left, mid);
	arrow.addPoint (h.left + d, h.top);
	arrow.addPoint (h.right - 1, h.top);
	arrow.addPoint (h.right - 1, h.bottom - 1);
	arrow.addPoint (h.left + d, h.bottom - 1);
	arrow.addPoint (h.left, mid);
	port.setBrush (UBrush (UColor (1)));
	port.fillPolygon (arrow);
	port.setPen (UPen (UColor (0)));
	port.framePolygon (arrow);
	if (isSelected ())
	{
		UPolygon mark (4);
		mark.setStart (h.left, mid);
		mark.addPoint (h.left + d + 1, h.top);
		mark.addPoint (h.left + d + 1, h.bottom - 1);
		port.setBrush (UBrush (UColor (0)));
		port.fillPolygon (mark);
	}
	port.setBrush (UBrush (colour));
	// The colour field starts 28 from the left and stops 2 before the right, so it has a width
	// only in handles wider than 30.
	port.drawRect (URect (h.left + 28, h.top + 2, h.right - 2, h.bottom - 2));
}

//------------------------------------------------------------------------
// CDualColorBreakPoint
//------------------------------------------------------------------------
void CDualColorBreakPoint::makeValues ()
{
	// The references from new belong to this point, and its destructor gives them back.
	levelValue = new UFloatValue (0.0f, 1.0f);
	scaleValue = new UFloatValue (-1000.0f, 1000.0f);
	takeValues ();
}

void CDualColorBreakPoint::takeValues ()
{
	levelValue->setTarget (this, 0, false);
	scaleValue->setTarget (this, 0, false);
}

CDualColorBreakPoint::CDualColorBreakPoint () : CColorBreakPoint (UColor (kBreakPointNewColor)), secondColour (kBreakPointNewColor)
{
	makeValues ();
}

CDualColorBreakPoint::CDualColorBreakPoint (const UColor& upper, const UColor& lower)
    : CColorBreakPoint (upper), secondColour (lower)
{
	makeValues ();
}

CDualColorBreakPoint::CDualColorBreakPoint (const UColor& upper, const UColor& lower, int32 flags, float position)
    : CColorBreakPoint (upper, flags, position), secondColour (lower)
{
	makeValues ();
}

// Both points hold a reference to the same two values. Their target is not changed here, so they
// go on reporting to the point that had them until the copy's takeValues is called. The copy
// starts with its upper colour active.
CDualColorBreakPoint::CDualColorBreakPoint (const CDualColorBreakPoint& other)
    : CColorBreakPoint (other), secondColour (other.secondColour), secondColorActive (false),
      meterMode (other.meterMode), levelValue (other.levelValue), scaleValue (other.scaleValue)
{
	levelValue->addRef ();
	scaleValue->addRef ();
}

CDualColorBreakPoint::~CDualColorBreakPoint ()
{
	// Values shared with a clone keep serving it; they only forget a target
	// that is going.
	for (UFloatValue* value : {levelValue, scaleValue})
	{
		// A clone that has called takeValues is the target by now; clearing it without this test
		// would cut the clone off from its own values.
		if (value->getTargetObject () == this)
			value->setTarget (nullptr, 0, false);
		value->release ();
	}
}

void CDualColorBreakPoint::moveToReading (double reading)
{
	// Levels grow upwards and positions downwards, hence the 1 minus. In mode 0 a reading of -20
	// has a level of about 0.51 and so a position of about 0.49.
	position = float (1.0 - meterLevelFromDb (meterMode, meterDbFromReading (meterMode, reading)));
}

void CDualColorBreakPoint::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (static_cast<FObject*> (sender));
	if (!value)
		return;
	if (value == scaleValue)
	{
		moveToReading (scaleValue->getFloat ());
		if (slider && slider->getCoordinator ())
		{
			slider->getCoordinator ()->changed (true);
			// A typed reading moves the point without its slider, so the sliders are built anew,
			// after the sort that changed (true) asks for. The dragging path below leaves them
			// alone, since there the slider made the move.
			slider->getCoordinator ()->buildSliders ();
		}
		return;
	}
	// The level value only mirrors the position, which drawHandle writes into it; a change of it
	// does not move the point.
	if (value == levelValue)
		return;
	const double range = double (value->getMax ()) - double (value->getMin ());
	if (range == 0)
		return;
	const double r = (value->getValue () - value->getMin ()) / range;
	double s = meterReadingFromLevel (meterMode, 1.0 - r);
	const double whole = breakPointRound (s);
	// -5.96 is 0.04 from -6 and rests there; -5.87 is 0.13 away and becomes -5.9. The position is
	// then worked out from the rounded reading, so the point moves in steps while the slider's own
	// value may lie between them.
	s = std::fabs (s - whole) < 0.1 ? whole : breakPointRound (s * 10.0) / 10.0;
	moveToReading (s);
	tellCoordinator ();
}

bool CDualColorBreakPoint::load (FArchive& archive)
{
	return CColorBreakPoint::load (archive) && secondColour.load (archive);
}

bool CDualColorBreakPoint::store (FArchive& archive)
{
	return CColorBreakPoint::store (archive) && secondColour.store (archive);
}

bool CDualColorBreakPoint::storeAttributes (FAttributes& attributes)
{
	CColorBreakPoint::storeAttributes (attributes);
	attributes.setInt ("Color2", int64 (secondColour.getARGB ()));
	return true;
}

bool CDualColorBreakPoint::loadAttributes (FAttributes& attributes)
{
	// Without "Color" the second colour is not looked at. Without "Color2" the call fails too, but
	// position, flags and upper colour have been replaced.
	if (!CColorBreakPoint::loadAttributes (attributes))
		return false;
	return readPackedColor (attributes, "Color2", secondColour);
}

void CDualColorBreakPoint::setColor (const UColor& color)
{
	(secondColorActive ? secondColour : colour) = color;
	tellCoordinator ();
}

void CDualColorBreakPoint::drawHandle (UDrawPort& port, const URect& h)
{
	// The left third holds the two colour fields, the rest the arrow with the reading. For 60 by
	// 20: w = 19, s = 20, d = 9, the upper field spans rows 2 to 9, the lower 11 to 19, and the
	// arrow's tip is at column 24.
	const int32 w = (h.right - h.left - 1) / 3;
	const int32 s = w + 1;
	const int32 d = (h.bottom - h.top - 1) / 2;
	const int32 mid = h.top + d;
	const URect upper (h.left + 3, h.top + 2, h.left + w + 2, h.top + s / 2 - 1);
	const URect lower (h.left + 3, h.top + s / 2 + 1, h.left + w + 2, h.bottom - 1);
	port.setBrush (UBrush (colour));
	port.drawRect (upper);
	port.setBrush (UBrush (secondColour));
	port.drawRect (lower);
	if (isSelected ())
	{
		port.setPen (UPen (UColor (kBreakPointFrameColor), 2, false));
		// The frame shows which of the two colours setColor would replace.
		port.frameRect (secondColorActive ? lower : upper);
	}
	const int32 x0 = h.left + s + 4;
	UPolygon arrow (8);
	arrow.setStart (x0, mid);
	arrow.addPoint (x0 + d, h.top);
	arrow.addPoint (h.right + 1, h.top);
	arrow.addPoint (h.right + 1, h.bottom - 1);
	arrow.addPoint (x0 + d, h.bottom - 1);
	arrow.addPoint (x0, mid);
	port.setBrush (UBrush (UColor (2)));
	port.fillPolygon (arrow);
	if (isSelected ())
	{
		UPolygon mark (4);
		mark.setStart (x0, mid);
		mark.addPoint (x0 + d, h.top);
		mark.addPoint (x0 + d, h.bottom - 1);
		port.setBrush (UBrush (UColor (kBreakPointFrameColor)));
		port.fillPolygon (mark);
	}
	port.setPen (UPen (UColor (8)));
	port.framePolygon (arrow);

	String label;
	// The bottom has no finite reading to format, and the scale value keeps its last number here.
	if (1.0 - position <= 0)
		label.assign ("-oo");
	else
	{
		double reading = meterReadingFromLevel (meterMode, 1.0 - position);
		// Without this, -0.04 would be printed as "-0.0".
		if (std::fabs (reading) < 0.05)
			reading = 0;
		label.format ("%2.1f", reading);
		scaleValue->setFloat (float (reading));
		scaleValue->setPrecision (1);
	}
	port.setPen (UPen (UColor (kBreakPointFrameColor)));
	// The reading takes the frame's colour on the light tag, whatever
	// colour the font last drawn in this window had.
	UFont font (port.getFont ());
	font.setColor (UColor (kBreakPointFrameColor));
	port.setFont (font);
	port.drawString (label.text16 (), URect (h.left + w + d + 6, h.top + 2, h.right, h.bottom - 2), 0, 0);
	// This is the position, counted from the top, and not the meter level, which would be 1 minus
	// it.
	levelValue->setFloat (position);
	levelValue->setPrecision (1);
}

//------------------------------------------------------------------------
// CBreakPointSet
//------------------------------------------------------------------------
CBreakPointSet::CBreakPointSet (int32 mode) : mode (mode)
{
	// Callers append points straight from new and never release them, which balances only because
	// the list owns its entries.
	ownership = kOwns;
}

// The base starts empty instead of being copied, so the two sets never own the same points. The
// coordinator stays null, which keeps the copy out of any open editor.
CBreakPointSet::CBreakPointSet (const CBreakPointSet& other) : CmLinkedList (), mode (other.mode)
{
	ownership = kOwns;
	for (int32 i = 0, n = other.size (); i < n; i++)
		if (CmObject* point = other.at (i))
			append (point->clone ());
}

CBreakPointSet::~CBreakPointSet ()
{
	coordinator = nullptr;
}

CBreakPoint* CBreakPointSet::pointAt (int32 index) const
{
	return FCast<CBreakPoint> (static_cast<FObject*> (at (index)));
}

void CBreakPointSet::copyFrom (const CBreakPointSet& other)
{
	// Copying a set onto itself would empty it before there was anything to clone.
	if (&other == this)
		return;
	removeAll ();
	for (int32 i = 0, n = other.size (); i < n; i++)
		if (CmObject* point = other.at (i))
			append (point->clone ());
	mode = other.mode;
}

void CBreakPointSet::removeAllPoints ()
{
	if (coordinator)
		coordinator->removeAllPoints ();
}

bool CBreakPointSet::storeAttributes (FAttributes& attributes)
{
	// The form holds a reference to each point: a borrowed one would dangle
	// once the set is emptied. (Not copies: the archive writers know objects
	// by address, and copies made and freed one set after another reuse
	// addresses, which the writer would take for objects it wrote already.)
	for (int32 i = 0, n = size (); i < n; i++)
		if (CmObject* point = at (i))
		{
			// This reference is the one the form takes over through the true below; the set keeps
			// its own.
			point->addRef ();
			attributes.appendObject ("Points", point, true);
		}
	attributes.setInt ("PpmMode", mode);
	return true;
}

bool CBreakPointSet::loadAttributes (FAttributes& attributes)
{
	// The stored points are taken first: the form may hold this set's own
	// points, which emptying the set would otherwise free.
	std::vector<CBreakPoint*> stored;
	const int32 n = attributes.countList ("Points");
	attributes.resetList ("Points");
	for (int32 i = 0; i < n; i++)
	{
		// The object comes with a reference that has to go somewhere: a point's passes to the set
		// in append below, any other object's is released at once.
		CmObject* object = attributes.nextObject ("Points", CBreakPoint::kFClassName);
		auto* point = object ? FCast<CBreakPoint> (static_cast<FObject*> (object)) : nullptr;
		if (!point)
		{
			if (object)
				object->release ();
			break;
		}
		stored.push_back (point);
	}
	attributes.resetList ("Points");
	// The sliders leave the control while their points still exist.
	if (coordinator && coordinator->getControl ())
		coordinator->removeAllSliders ();
	removeAll ();
	for (CBreakPoint* point : stored)
		append (point);
	// Set first, so that a form without "PpmMode" gives type 0 and not the set's earlier one.
	mode = 0;
	attributes.getInt32 ("PpmMode", mode);
	if (coordinator)
	{
		coordinator->buildSliders ();
		// False asks for no sorting: the points stay in their stored order.
		coordinator->changed (false);
	}
	return true;
}
