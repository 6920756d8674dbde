/*
 * Builds level-meter bitmaps (colour gradient, scale marks, figures) from break-point sets kept
 * per mode, and shares finished bitmaps by name. MeterDefinition holds the sets, taken from stored
 * defaults, another container or the skin's colours. The provider singleton draws a meter upright
 * into an offscreen device, using the set of its mode, and turns the result when the meter is
 * wider than tall. CachedMeterBitmapPtr looks in the provider's table first and has a bitmap built
 * only on a miss. Table and holders each count one reference, so a bitmap leaves the table with
 * its last holder.
 */
#include "editors/meters/meterbitmapprovider.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "core/classfactory.h"
#include "core/singleton.h"
#include "editors/meters/breakpoints.h"
#include "editors/meters/ppmtranslator.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucachedbitmap.h"
#include "ui/graphics/ucolor.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

DEFINE_FCLASS (MeterDefinition, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (MeterBitmapProvider, &CmObject::metaClass, 1);

namespace {

// Null until instance () first creates the provider and again after the release at exit. Code that
// must not create a provider tests this pointer directly.
FObject* meterProviderShared = nullptr;

// Declared ahead because the record below takes its address.
FUnknown* meterCreateProviderFace ();
// Components reach the shared provider by the interface's ID.
MetaClass meterProviderRecord (nullptr, meterCreateProviderFace, IBitmapProvider::iid.toTUID (), nullptr, 0);


UIDescription* meterSkin ()
{
	return UIWizard::current ().getDescription ();
}

// Gives null for a null object and for one of another class, so loops over mixed containers can
// simply skip what is not a set.
CBreakPointSet* meterSetOf (CmObject* object)
{
	return object ? FCast<CBreakPointSet> (static_cast<FObject*> (object)) : nullptr;
}

/** The upper and lower colour of a point, as the gradient reads them. */
void meterPointColors (CBreakPoint* point, UColor& upper, UColor& lower)
{
	// A point of neither class leaves both colours as the caller constructed them.
	if (auto* dual = FCast<CDualColorBreakPoint> (point))
	{
		upper = dual->getFirstColor ();
		lower = dual->getSecondColor ();
	}
	else if (auto* colored = FCast<CColorBreakPoint> (point))
		upper = lower = colored->getColor ();
}

void meterFillRow (UDrawDevice& device, const URect& rect, int32 row, const UColor& color)
{
	device.setBrush (UBrush (color));
	device.drawRect (URect (rect.left, row, rect.right, row + 1));
}

/** A property's name read as a number: the first number found in it. */
bool meterNumberIn (const char8* text, double& number)
{
	if (!text)
		return false;
	// Stops at the first digit, or at a sign or point directly before a digit: "level 0.75 red"
	// reads 0.75 and "x-3" reads -3. Without any digit the result is false and number stays
	// untouched.
	for (const char8* p = text; *p; p++)
		if ((*p >= '0' && *p <= '9') || ((*p == '-' || *p == '+' || *p == '.') && p[1] >= '0' && p[1] <= '9'))
		{
			char8* end = nullptr;
			number = std::strtod (p, &end);
			return end != p;
		}
	return false;
}

bool meterSkinColor (UPropertyCollection* collection, const char8* name, UColor& color)
{
	if (!collection)
		return false;
	// The first entry with the name decides: if its value does not parse the answer is false, and
	// no later entry is tried.
	for (int32 i = 0, n = collection->count (); i < n; i++)
		if (const char8* key = collection->getNameAt (i); key && std::strcmp (key, name) == 0)
			return UColor::parse (collection->getValueAt (i), color);
	return false;
}

/** The inked rows of the character in the font: the last minus the first
 * inked row plus one; -1 when nothing is inked. */
int32 meterInkedHeight (UBitmapFont* font, const char16* character)
{
	if (!font || font->getCellWidth () < 1 || font->getCellHeight () < 1)
		return -1;
	auto cell = IPtr<UBitmap>::adopt (new UBitmap (UPoint (font->getCellWidth (), font->getCellHeight ()), 0));
	if (!cell->isValid ())
		return -1;
	{
		// The offscreen device ends with this block, so the drawing is over before the pixels are
		// opened for reading.
		UOffscreen device (cell.get ());
		font->drawStringAt (character, &device, UPoint (0, 0), 0);
	}
	UBitmapAccess access (cell->getPlatformBitmap (), Graphics::kReadPremultiplied);
	int32 first = -1, last = -1;
	for (int32 y = 0; y < access.getHeight (); y++)
	{
		const uint8* row = access.getRow (y);
		// Four bytes per pixel; one nonzero byte, colour or alpha, makes the row inked, so the
		// scan can leave the row there.
		for (int32 x = 0; row && x < access.getWidth () * 4; x++)
			if (row[x] != 0)
			{
				if (first < 0)
					first = y;
				last = y;
				break;
			}
	}
	// Ink in rows 2 to 9 gives 9 - 2 + 1 = 8.
	return first < 0 ? -1 : last - first + 1;
}

/** The first and last column in the rows of the rectangle holding an inked
 * pixel; false when none. */
bool meterInkedColumns (UBitmap* bitmap, const URect& rect, int32& first, int32& last)
{
	UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kReadPremultiplied);
	first = -1;
	last = -1;
	// Both axes are clamped to the bitmap, so a rectangle reaching past its edges reads no pixel
	// outside it.
	for (int32 y = std::max (rect.top, int32 (0)); y < rect.bottom && y < access.getHeight (); y++)
	{
		const auto* row = reinterpret_cast<const uint32*> (access.getRow (y));
		for (int32 x = std::max (rect.left, int32 (0)); row && x < rect.right && x < access.getWidth (); x++)
			if (row[x] != 0)
			{
				if (first < 0 || x < first)
					first = x;
				if (x > last)
					last = x;
			}
	}
	return first >= 0;
}

/** A new bitmap of the rectangle's size in which (x, y) is the upright
 * bitmap's (y, H - 1 - x): the bottom of the upright meter becomes the left. */
UBitmap* meterTurned (UBitmap* upright, int32 width, int32 height)
{
	// Width and height are those of the turned bitmap, so the upright one is expected to be height
	// wide and width tall. The caller owns the result.
	auto* turned = new UBitmap (UPoint (width, height), 0);
	if (!turned->isValid ())
	{
		turned->release ();
		return nullptr;
	}
	UBitmapAccess from (upright->getPlatformBitmap (), Graphics::kReadPremultiplied);
	UBitmapAccess to (turned->getPlatformBitmap (), Graphics::kWritePremultiplied);
	const int32 uprightHeight = from.getHeight ();
	for (int32 y = 0; y < to.getHeight (); y++)
	{
		auto* row = reinterpret_cast<uint32*> (to.getRow (y));
		for (int32 x = 0; x < to.getWidth (); x++)
		{
			// With a 16 x 200 upright turned to 200 x 16, column 0 reads upright row 199 and
			// column 199 reads row 0, so the top of the meter ends up at the right. Pixels without
			// a source become 0.
			const auto* source = reinterpret_cast<const uint32*> (from.getRow (uprightHeight - 1 - x));
			row[x] = source && y < from.getWidth () ? source[y] : 0;
		}
	}
	return turned;
}

} // namespace

namespace {

FUnknown* meterCreateProviderFace ()
{
	MeterBitmapProvider* shared = MeterBitmapProvider::instance ();
	if (!shared)
		return nullptr;
	// The caller receives a reference of its own and releases it like that of a newly created
	// object, while the singleton keeps its reference.
	shared->addRef ();
	return static_cast<IBitmapProvider*> (shared);
}

} // namespace

//------------------------------------------------------------------------
// MeterDefinition
//------------------------------------------------------------------------
MeterDefinition::MeterDefinition ()
{
	// The array owns its elements: adding takes over the reference passed in, and removing a set
	// releases it.
	sets.ownership = CmContainer::kOwns;
}

MeterDefinition::MeterDefinition (const MeterDefinition& other) : CmObject (other), sets (other.sets)
{
	sets.ownership = CmContainer::kOwns;
}

CBreakPointSet* MeterDefinition::setAt (int32 index) const
{
	return meterSetOf (sets.at (index));
}

// With create, a missing mode gets a default set that stays in the definition, so the next call
// finds the same one. The returned set remains the definition's; the caller must not release it.
CBreakPointSet* MeterDefinition::findSet (int32 mode, bool create)
{
	for (int32 i = 0, n = sets.size (); i < n; i++)
		if (CBreakPointSet* set = setAt (i); set && set->getMode () == mode)
			return set;
	return create ? createSet (mode) : nullptr;
}

void MeterDefinition::removeSet (int32 mode)
{
	// Ending at the first match is enough, because createSet and addSet clear the mode before they
	// add. It also keeps the loop from running on with a count that is no longer right.
	for (int32 i = 0, n = sets.size (); i < n; i++)
		if (CBreakPointSet* set = setAt (i); set && set->getMode () == mode)
		{
			sets.removeAt (i);
			return;
		}
}

// Replaces a set already held for the mode, so pointers to the former set must not be used
// afterwards.
CBreakPointSet* MeterDefinition::createSet (int32 mode)
{
	auto* set = new CBreakPointSet (mode);
	fillDefaultBreakPoints (set, mode);
	removeSet (mode);
	sets.add (set);
	return set;
}

// Takes over one reference from the caller. It has to be a separate reference even when the same
// set is already held, since removeSet drops the held one before the add.
bool MeterDefinition::addSet (CBreakPointSet* set)
{
	if (!set)
		return false;
	removeSet (set->getMode ());
	sets.add (set);
	return true;
}

bool MeterDefinition::load ()
{
	CmObject* stored =
	    FDefaultPool::instance ().getObject (kSettingsGroup, kSettingsKey, CmArray::kFClassName, kSettingsVersion);
	auto* array = stored ? FCast<CmArray> (static_cast<FObject*> (stored)) : nullptr;
	if (!array || array->size () < 1)
		return false;
	// Stored bytes: only break-point sets are taken, and one per type.
	std::vector<CBreakPointSet*> found;
	// The sets are gathered before the current ones are removed, so stored data without a single
	// usable set leaves the definition as it was.
	for (int32 i = 0, n = array->size (); i < n; i++)
		if (CBreakPointSet* set = meterSetOf (array->at (i)))
			found.push_back (set);
	if (found.empty ())
		return false;
	sets.removeAll ();
	for (CBreakPointSet* set : found)
	{
		// The stored array keeps its own reference; this one is for addSet to take over. If two
		// stored sets share a mode, the later one replaces the earlier.
		set->addRef ();
		addSet (set);
	}
	return true;
}

bool MeterDefinition::save ()
{
	// The pool gets a separate array, so sets added or removed here later do not change the stored
	// list.
	auto* copy = new CmArray (sets);
	copy->ownership = CmContainer::kOwns;
	FDefaultPool::instance ().setObject (kSettingsGroup, kSettingsKey, copy, kSettingsVersion);
	return true;
}

// Takes clones, so the container keeps its own sets. It must not be this definition's own array,
// which is emptied before the container is read.
void MeterDefinition::assign (CmContainer& container)
{
	sets.removeAll ();
	for (int32 i = 0, n = container.size (); i < n; i++)
		if (CBreakPointSet* set = meterSetOf (container.at (i)))
			addSet (set->clone ());
}

void MeterDefinition::copyInto (CmContainer* container) const
{
	if (!container)
		return;
	for (int32 i = 0, n = sets.size (); i < n; i++)
		if (CBreakPointSet* set = setAt (i))
		{
			// An owning container releases what it holds, so it gets clones. Another one gets the
			// definition's own pointers, good only while the definition keeps those sets. Earlier
			// contents of the container stay.
			if (container->ownership == CmContainer::kOwns)
				container->add (set->clone ());
			else
				container->add (set);
		}
}

//------------------------------------------------------------------------
// The VU foreground colour
//------------------------------------------------------------------------
UColor& vuMeterForeColor ()
{
	// Read from the skin on the first call only. Callers get a reference to this one colour, so a
	// change made through it lasts.
	static UColor color;
	static bool read = false;
	if (!read)
	{
		read = true;
		UColor skinColor (15);
		if (UIDescription* skin = meterSkin ())
			skin->getColor ("vuMeterForeColor", skinColor);
		color = skinColor;
	}
	return color;
}

UColor& vuMeterBackColor ()
{
	static UColor color;
	static bool read = false;
	if (!read)
	{
		// The flag must be set before the read below, which calls this function again to store the
		// colour; otherwise the two would call each other without end. The colour set next is what
		// remains when the skin has none.
		read = true;
		color = UColor (0);
		readVuMeterBackColor ();
	}
	return color;
}

// Can be called again to take the colour from the skin anew; on false the present colour stays.
bool readVuMeterBackColor ()
{
	UColor skinColor;
	UIDescription* skin = meterSkin ();
	if (!skin || !skin->getColor ("vuMeterBackColor", skinColor))
		return false;
	vuMeterBackColor () = skinColor;
	return true;
}

//------------------------------------------------------------------------
// Default points
//------------------------------------------------------------------------
void fillDefaultBreakPoints (CBreakPointSet* set, int32 mode)
{
	if (!set)
		return;
	set->removeAll ();
	UIDescription* skin = meterSkin ();
	// Mode 0 takes the position from the property's name and the colour from its value: an entry
	// named "0.25" becomes a point at 0.25. Entries lacking either are dropped.
	if (mode == 0)
	{
		UPropertyCollection* colors = skin ? skin->getPropertyCollection ("PreferenceMeterColors") : nullptr;
		if (!colors)
		{
			// One point at 0 is enough for a plain meter: drawGradient fills everything below the
			// last point with its lower colour.
			set->append (new CDualColorBreakPoint (UColor (15), UColor (15), 0, 0.0f));
			return;
		}
		for (int32 i = 0, n = colors->count (); i < n; i++)
		{
			double position = 0;
			UColor color;
			if (meterNumberIn (colors->getNameAt (i), position) && UColor::parse (colors->getValueAt (i), color))
				set->append (new CDualColorBreakPoint (color, color, 0, float (position)));
		}
		return;
	}
	UPropertyCollection* colors = skin ? skin->getPropertyCollection ("PreferenceBigMeterColors") : nullptr;
	// Adds a point only if the skin has both colours. Without the collection no point is added,
	// and the empty set draws no gradient.
	auto add = [&] (const char8* upperName, const char8* lowerName, double position) {
		UColor upper, lower;
		if (meterSkinColor (colors, upperName, upper) && meterSkinColor (colors, lowerName, lower))
			set->append (new CDualColorBreakPoint (upper, lower, 0, float (position)));
	};
	for (int32 i = 0, n = meterGetZoneCount (mode); i < n; i++)
	{
		double from = 0, to = 0;
		int32 kind = 0;
		if (meterGetZone (from, to, kind, mode, i) != 0)
			continue;
		// Bit 0x400 is masked out, so a kind of 0x401 is treated like 1.
		switch (kind & ~0x400)
		{
			// Zones count levels from the bottom, points count positions from the top, hence 1.0
			// minus the level. A zone from 0.9 to 1.0 gives points at 0.0 and 0.1: one even colour
			// between them, then criticalColor2 as the start of the blend below.
			case 0:
				add ("criticalColor", "criticalColor", 1.0 - to);
				add ("criticalColor", "criticalColor2", 1.0 - from);
				break;
			case 1: add ("optimalColor", "optimalColor2", 1.0 - from); break;
			default: break;
		}
	}
	// Closes the gradient at the bottom edge, so the last zone's lower colour blends into
	// lowColor.
	add ("lowColor", "lowColor", 1.0);
}

//------------------------------------------------------------------------
// MeterBitmapProvider
//------------------------------------------------------------------------
MeterBitmapProvider* MeterBitmapProvider::instance ()
{
	// Once the singletons are released no new provider is made, so callers must expect null. The
	// pointer's address is registered so that the release can clear it.
	if (!meterProviderShared && !singletonsReleased ())
	{
		meterProviderShared = new MeterBitmapProvider;
		registerSingleton (&meterProviderShared);
	}
	return static_cast<MeterBitmapProvider*> (meterProviderShared);
}

/** The meter bitmaps by name, each with the provider's reference. The
 * provider owns them, so they go with it when the singletons are released
 * at exit (a static table could already be gone by then). */
struct MeterBitmapProvider::NamedBitmaps
{
	std::vector<std::pair<std::string, UBitmap*>> items;
};

// The definition starts without sets; build has each one made when a meter of its mode is first
// drawn.
MeterBitmapProvider::MeterBitmapProvider () : definition (new MeterDefinition), namedBitmaps (new NamedBitmaps) {}

MeterBitmapProvider::~MeterBitmapProvider ()
{
	// Messages still waiting would reach a destroyed object. The cast goes through CmObject as in
	// postPreferencesChanged, so both name the same receiver.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (static_cast<CmObject*> (this)));
	definition->release ();
	// The bitmaps go with the provider that made them.
	for (auto& item : namedBitmaps->items)
		item.second->release ();
	delete namedBitmaps;
}

tresult MeterBitmapProvider::queryInterface (const TUID iid, void** obj)
{
	if (IBitmapProvider::iid.equals (iid))
	{
		// The reference is the caller's to release.
		addRef ();
		*obj = static_cast<IBitmapProvider*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

int32 MeterBitmapProvider::handleMessage (FMessage* message)
{
	if (!message || !message->hasId (kPreferencesChanged))
		return 0;
	notifyChanged (kChanged);
	return 1;
}

void MeterBitmapProvider::postPreferencesChanged ()
{
	// Posted rather than called, so notifyChanged runs from handleMessage when the messenger
	// delivers it, not inside this call.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<FObject*> (static_cast<CmObject*> (this)), new FMessage (kPreferencesChanged));
}

void MeterBitmapProvider::drawGradient (UDrawDevice& device, const URect& r, CBreakPointSet* set)
{
	if (!set || set->size () == 0)
		return;
	const float h = float (r.getHeight ());
	UColor c, unused;
	// Starting with the first point's own upper colour keeps the rows above that point in one even
	// colour.
	meterPointColors (set->pointAt (0), c, unused);
	float q = 0;
	for (int32 i = 0, n = set->size (); i < n; i++)
	{
		CBreakPoint* point = set->pointAt (i);
		if (!point)
			continue;
		UColor upper, lower;
		meterPointColors (point, upper, lower);
		// Positions outside the meter (made in code) draw at its ends.
		const float stored = point->getPosition ();
		// A NaN fails the first comparison and becomes 0.
		const float p = stored >= 0.0f ? (stored > 1.0f ? 1.0f : stored) : 0.0f;
		// Rounded to the nearest row: with h = 100, top 0 and points at 0.25 and 0.5, the second
		// span runs from row 25 to row 50.
		const int32 rowEnd = int32 (h * p + 0.5f + float (r.top));
		const int32 rowStart = int32 (q * h + 0.5f + float (r.top));
		// Two points on the same row have no span to divide by, yet the colour still changes to
		// the lower one below, which gives a hard edge. A point above its predecessor gets a
		// negative span and the loop draws nothing.
		if (rowEnd != rowStart)
		{
			const int32 span = rowEnd - rowStart;
			// The fraction goes from 0 at the start row to 1 on the point's own row, which the
			// next span or the final fill then paints again in the lower colour.
			for (int32 k = 0; rowStart + k <= rowEnd; k++)
				meterFillRow (device, r, rowStart + k, UColor (c, upper, float (k) / float (span)));
		}
		c = lower;
		q = p;
	}
	// Fills what lies below the last point in its lower colour; nothing remains when that point is
	// at 1.
	const int32 restTop = int32 (h * q) + r.top;
	if (restTop < r.bottom)
	{
		device.setBrush (UBrush (c));
		device.drawRect (URect (r.left, restTop, r.right, r.bottom));
	}
}

void MeterBitmapProvider::drawMarks (UDrawDevice& device, int32 w, int32 h, int32 mode, int32 labelAreaWidth,
                                     int32 kind)
{
	const bool scale = kind != kMeterKind;
	// The figures over the lit bar: the scale's labels at their places and
	// nothing else (no tick: the meter bitmap under them has its own, with
	// the figures' gap).
	const bool labelsOnly = kind == kLabelsKind;
	UColor pen = scale ? UColor (1) : UColor (0);
	pen.alpha = scale ? 0x4ccc : 0x3fff;
	device.setBrush (UBrush (pen));
	UIDescription* skin = meterSkin ();
	UBitmapFont* font = skin ? skin->getBitmapFont (kLabelFont) : nullptr;
	const int32 inked = font ? meterInkedHeight (font, u"8") : 0;
	// Half the height of the ink, used to centre figures on their mark: 7 rows give 4. With no ink
	// the -1 also rounds to -1 and so fails the test for labels.
	const int32 halfGlyph = int32 (std::round (double (inked) * 0.5));
	// Reset for each drawing, since the spacing test below compares with the previous mark.
	lastLabelRow = -1;
	// A label area below 1 stands for the full width.
	const int32 area = labelAreaWidth >= 1 ? labelAreaWidth : w;
	// Labels need room for a two-digit figure and a column of air either
	// side. The ticks beside a figure shrink with the width (tick below
	// leaves out a part that has no room), so a narrow meter (a narrow
	// strip's, 16 pixels) keeps its figures alone rather than losing its
	// scale: asking for the ticks' room as well (twice the cell plus 12)
	// left every meter under 24 pixels with one tick and not a figure.
	const bool canLabel = font && halfGlyph >= 1 && area >= 2 * font->getDrawnCellWidth () + kLabelAir;
	// Only an offscreen device gives access to its pixels. On another device target is null, and
	// the scale kinds draw no figures.
	UOffscreen* offscreen = FCast<UOffscreen> (&device);
	UBitmap* target = offscreen ? offscreen->getBitmap () : nullptr;

	// A negative gapFirst draws the tick across the full width. Otherwise it is split: with a gap
	// from 10 to 20 and w = 32 the parts cover columns 0 to 5 and 25 to 31.
	auto tick = [&] (int32 y, int32 gapFirst, int32 gapLast) {
		if (labelsOnly)
			return;
		if (gapFirst < 0)
		{
			device.drawRect (URect (0, y, w, y + 1));
			return;
		}
		if (gapFirst - 4 > 0)
			device.drawRect (URect (0, y, gapFirst - 4, y + 1));
		if (gapLast + 5 < w)
			device.drawRect (URect (gapLast + 5, y, w, y + 1));
	};

	bool counting = false;
	// Goes from the last mark to the first and skips everything ahead of the one labelled "0";
	// from there on every usable mark counts.
	for (int32 index = meterGetScaleMarkCount (mode) - 1; index >= 0; index--)
	{
		double level = 0;
		uint8 emphasis = 0;
		const char8* label = meterGetScaleMark (level, emphasis, mode, index);
		if (!label || !*label || std::strcmp (label, " ") == 0)
			continue;
		const std::string text (label);
		if (!counting && text != "0")
			continue;
		counting = true;
		// Level 1 is the top row: with h = 200 a level of 0.75 lies at row 50.
		const int32 y = int32 ((1.0 - level) * h + 0.5);
		// Keeps at least 10 rows between the previous mark and the top of this figure: after row
		// 20, with halfGlyph 4, the next mark can be at row 34 at the earliest.
		if (lastLabelRow > 0 && y - halfGlyph - lastLabelRow < 10)
			continue;
		if (y + halfGlyph >= h)
			break;
		lastLabelRow = y;
		int32 gapFirst = -1, gapLast = -1;
		if (canLabel)
		{
			if (y - halfGlyph - 1 < 0)
			{
				tick (y, -1, -1);
				break;
			}
			const URect labelRect (0, y - halfGlyph - 1, w, y + halfGlyph);
			String label16 (text.c_str ());
			int32 first = 0, last = 0;
			bool inked = false;
			if (scale && target)
			{
				// The figure is drawn before its tick, as the measured ink must be the figure's
				// alone.
				font->drawString (label16.text16 (), &device, labelRect, 0, 0, 0);
				inked = meterInkedColumns (target, labelRect, first, last);
				// Drawing the text may have changed the brush, and the tick needs the pen colour.
				device.setBrush (UBrush (pen));
			}
			else if (!scale)
			{
				// The lit bar gets the scale's figures in black over it: its
				// faint tick leaves them the same gap as the scale's, or it
				// would run through them. Measured on a scratch bitmap, so
				// the gradient holds no figure.
				const URect scratchRect (0, 0, w, labelRect.getHeight ());
				auto scratch = IPtr<UBitmap>::adopt (new UBitmap (UPoint (w, scratchRect.getHeight ()), 0));
				if (scratch->isValid ())
				{
					UOffscreen measure (scratch.get ());
					if (measure.getBitmap ())
					{
						font->drawString (label16.text16 (), &measure, scratchRect, 0, 0, 0);
						inked = meterInkedColumns (scratch.get (), scratchRect, first, last);
					}
				}
			}
			if (inked)
			{
				// One column of air on each side, to which tick adds four more.
				gapFirst = first - 1;
				gapLast = last + 1;
			}
		}
		tick (y, gapFirst, gapLast);
		// Without figures a single tick is drawn, for the first mark that fits.
		if (!canLabel)
			break;
	}
}

/** Every inked pixel of the bitmap turned black at its own alpha: the
 * figures read on the bright colours of the lit bar. */
static void meterDarken (UBitmap* bitmap)
{
	// The pixels are premultiplied with alpha in the top byte, so black at the same alpha just
	// means zero colour bytes: 0x80402010 becomes 0x80000000.
	UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kWritePremultiplied);
	for (int32 y = 0; y < access.getHeight (); y++)
		if (auto* row = reinterpret_cast<uint32*> (access.getRow (y)))
			for (int32 x = 0; x < access.getWidth (); x++)
				row[x] &= 0xFF000000u;
}

UBitmap* MeterBitmapProvider::build (const URect& rect, int32 mode, int32 labelAreaWidth, int32 kind)
{
	const bool scale = kind != kMeterKind;
	const int32 width = rect.getWidth ();
	const int32 height = rect.getHeight ();
	// Everything is drawn upright, so a 200 x 16 meter is first made as 16 x 200. A square one
	// counts as upright.
	const bool horizontal = height < width;
	const int32 uprightWidth = horizontal ? height : width;
	const int32 uprightHeight = horizontal ? width : height;
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (uprightWidth, uprightHeight), 0));
	if (!bitmap->isValid ())
		return nullptr;
	{
		// The device lives only in this block, so its drawing is finished before the pixels are
		// darkened or turned.
		UOffscreen device (bitmap.get ());
		if (!device.getBitmap ())
			return nullptr;
		const URect whole (0, 0, uprightWidth, uprightHeight);
		// Only the meter kind gets the gradient; the scale and label bitmaps stay transparent
		// between their marks.
		if (!scale)
			drawGradient (device, whole, definition->findSet (mode, true));
		drawMarks (device, uprightWidth, uprightHeight, mode, scale ? uprightWidth : labelAreaWidth, kind);
	}
	if (kind == kLabelsKind)
		meterDarken (bitmap.get ());
	// The turned bitmap is a new one; the upright one is released with its IPtr.
	if (horizontal)
		return meterTurned (bitmap.get (), width, height);
	// Hands the reference to the caller instead of releasing it here.
	return bitmap.detach ();
}

UBitmap* MeterBitmapProvider::createMeterBitmap (const URect& rect, int32 mode, int32 labelAreaWidth)
{
	return build (rect, mode, labelAreaWidth, kMeterKind);
}

UBitmap* MeterBitmapProvider::createScaleBitmap (const URect& rect, int32 mode)
{
	// The label area of 0 is not used: build takes the full width for every kind but the meter.
	return build (rect, mode, 0, kScaleKind);
}

UBitmap* MeterBitmapProvider::createLabelBitmap (const URect& rect, int32 mode)
{
	return build (rect, mode, 0, kLabelsKind);
}

// Only the rectangle's size counts. Returns a new bitmap owned by the caller, or null when the
// skin has no overlay; the skin's bitmap is only drawn from.
UBitmap* MeterBitmapProvider::createOverlayBitmap (const URect& rect)
{
	UIDescription* skin = meterSkin ();
	UBitmap* overlay = skin ? skin->getBitmap (kOverlayBitmap) : nullptr;
	if (!overlay)
		return nullptr;
	auto* bitmap = new UBitmap (UPoint (rect.getWidth (), rect.getHeight ()), 0);
	if (!bitmap->isValid ())
	{
		bitmap->release ();
		return nullptr;
	}
	renderBitmapByMode (overlay, bitmap, kFillWithMargins, URect (5, 5, 5, 5));
	return bitmap;
}

//------------------------------------------------------------------------
// The named meter bitmaps
//------------------------------------------------------------------------
UBitmap* MeterBitmapProvider::findCachedBitmap (const char8* name)
{
	// No provider once the singletons went at exit (instance answers null).
	MeterBitmapProvider* provider = instance ();
	if (!provider)
		return nullptr;
	// The bitmap is returned without a new reference, so a caller that keeps it must add one. A
	// null name is looked up as an empty one, just as it is stored.
	for (auto& item : provider->namedBitmaps->items)
		if (item.first == (name ? name : ""))
			return item.second;
	return nullptr;
}

bool MeterBitmapProvider::storeCachedBitmap (const char8* name, UBitmap* bitmap)
{
	MeterBitmapProvider* provider = instance ();
	if (!bitmap || !provider)
		return false;
	// This reference is the table's; the caller keeps its own. Names are not checked for
	// duplicates and a lookup returns the first match, so look the name up before storing.
	bitmap->addRef ();
	provider->namedBitmaps->items.emplace_back (name ? name : "", bitmap);
	return true;
}

void MeterBitmapProvider::releaseCachedBitmap (UBitmap*& bitmap)
{
	UBitmap* gone = bitmap;
	bitmap = nullptr;
	if (!gone)
		return;
	// Without a provider (the release at exit clears the pointer before the
	// provider goes) the bitmap is the caller's alone.
	if (meterProviderShared)
	{
		// Uses the pointer instead of instance (), so that releasing a bitmap never creates a
		// provider.
		auto& items = static_cast<MeterBitmapProvider*> (meterProviderShared)->namedBitmaps->items;
		// With two holders the count is 3. The first release leaves 2 and the entry stays; the
		// second leaves 1, the table's own, so the entry is erased and that reference dropped too.
		for (auto it = items.begin (); it != items.end (); ++it)
			if (it->second == gone)
			{
				// Only the provider holds it after this release: it leaves.
				if (gone->release () == 1)
				{
					items.erase (it);
					gone->release ();
				}
				// The caller's reference is already gone here; going on to the release at the end
				// would drop one too many.
				return;
			}
	}
	gone->release ();
}

int32 MeterBitmapProvider::countCachedBitmaps ()
{
	return meterProviderShared ? int32 (static_cast<MeterBitmapProvider*> (meterProviderShared)->namedBitmaps->items.size ())
	                           : 0;
}

//------------------------------------------------------------------------
// CachedMeterBitmapPtr
//------------------------------------------------------------------------
void CachedMeterBitmapPtr::nameOf (char8 (&name)[64], int32 width, int32 height, int32 kind)
{
	// The mode is not part of the name, which works because get builds with the same mode each
	// time. Three 32-bit numbers need at most 43 characters, so the 64 always suffice.
	std::snprintf (name, sizeof (name), "VUMeter-%d-%d-%d", width, height, kind);
}

void CachedMeterBitmapPtr::reset ()
{
	MeterBitmapProvider::releaseCachedBitmap (held);
}

// The pointer returned is borrowed: it holds until reset or a call with another size. A caller
// keeping it longer needs its own reference.
UBitmap* CachedMeterBitmapPtr::get (int32 newWidth, int32 newHeight)
{
	if (held && newWidth == width && newHeight == height)
		return held;
	reset ();
	// The size is stored even if building fails; held is then null, so the next call tries again.
	width = newWidth;
	height = newHeight;
	char8 name[64];
	nameOf (name, width, height, kind);
	if (UBitmap* cached = MeterBitmapProvider::findCachedBitmap (name))
	{
		// The holder's reference, given back through reset.
		cached->addRef ();
		held = cached;
		return held;
	}
	MeterBitmapProvider* provider = MeterBitmapProvider::instance ();
	if (!provider)
		return nullptr;
	const URect rect (0, 0, width, height);
	UBitmap* made = kind == MeterBitmapProvider::kScaleKind    ? provider->createScaleBitmap (rect, 1001)
	                : kind == MeterBitmapProvider::kLabelsKind ? provider->createLabelBitmap (rect, 1001)
	                                                           : provider->createMeterBitmap (rect, 1001, 0);
	if (!made)
		return nullptr;
	// The new bitmap's first reference becomes this holder's and the table adds its own, so the
	// count is 2 from here.
	if (!MeterBitmapProvider::storeCachedBitmap (name, made))
	{
		made->release ();
		return nullptr;
	}
	held = made;
	return held;
}
