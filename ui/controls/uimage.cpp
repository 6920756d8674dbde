#include "ui/controls/uimage.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/graphics/uanimation.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/graphics/udrawport.h"
#include "values/umiscvalues.h"

#include <algorithm>

DEFINE_FCLASS (UImage, &UView::metaClass, 1);
DEFINE_FCLASS (UScaledImage, &UImage::metaClass, 1);
DEFINE_FCLASS (URepeatedImage, &UImage::metaClass, 1);
DEFINE_FCLASS (UMarginImage, &UImage::metaClass, 1);
DEFINE_FCLASS (URepeatedHorizontalMarginImage, &UMarginImage::metaClass, 1);
DEFINE_FCLASS (URepeatedVerticalMarginImage, &UMarginImage::metaClass, 1);
DEFINE_FCLASS (UTiledMarginImage, &UMarginImage::metaClass, 1);
DEFINE_FCLASS (UTiledBorderImage, &UMarginImage::metaClass, 1);
DEFINE_FCLASS (UScaledMarginImage, &UImage::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (USnapScaledImage, &UImage::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UAnimatedImage, &UImage::metaClass, 1);

namespace {

URect clientArea (const UView& view)
{
	return URect (0, 0, view.getWidth (), view.getHeight ());
}

/** Four margins adding up to 0 become 18 on every side. */
URect nineMargins (const URect& m)
{
	return int64 (m.left) + m.top + m.right + m.bottom == 0 ? URect (18, 18, 18, 18) : m;
}

//--- The part cache of the scaled-margin images ---------------------------------

struct PartEntry
{
	UBitmap* source;
	URect rect;
	UBitmap* part; // one reference
	int32 uses;
};

std::vector<PartEntry>& partCache ()
{
	static std::vector<PartEntry> entries;
	return entries;
}

UBitmap* fetchPart (UBitmap* source, const URect& rect)
{
	for (PartEntry& e : partCache ())
		if (e.source == source && e.rect == rect)
		{
			e.uses++;
			return e.part;
		}
	UBitmap* part = rect.isEmpty () ? nullptr : source->extract (rect);
	if (!part)
		part = new UBitmap (UPoint (rect.getWidth (), rect.getHeight ()), 0);
	partCache ().push_back (PartEntry {source, rect, part, 1});
	return part;
}

void giveBackPart (UBitmap* source, const URect& rect)
{
	auto& entries = partCache ();
	for (auto it = entries.begin (); it != entries.end (); ++it)
		if (it->source == source && it->rect == rect)
		{
			if (--it->uses <= 0)
			{
				UBitmap* part = it->part;
				entries.erase (it);
				part->release ();
			}
			return;
		}
}

/** The five cut parts of a bitmap: top edge, left edge, centre, right edge,
 * bottom edge. */
void partRects (UBitmap* b, const URect& m, URect out[5])
{
	const int32 w = b->getWidth (), h = b->getHeight ();
	out[0] = URect (m.left, 0, w - m.right, m.top);
	out[1] = URect (0, m.top, m.left, h - m.bottom);
	out[2] = URect (m.left, m.top, w - m.right, h - m.bottom);
	out[3] = URect (w - m.right, m.top, w, h - m.bottom);
	out[4] = URect (m.left, h - m.bottom, w - m.right, h);
}

} // namespace

//--- UImage ----------------------------------------------------------------------

UImage::UImage (const URect& size, UBitmap* bitmap) : UView (size)
{
	if (!bitmap)
		return;
	URect f (frame);
	if (f.getWidth () < 1)
		f.right = f.left + bitmap->getWidth ();
	if (f.getHeight () < 1)
		f.bottom = f.top + bitmap->getHeight ();
	frame = f;
	updateClientRect ();
	addBitmap (bitmap);
}

UImage::UImage (const URect& size, int32 firstResourceId, int32 count, void* resourceOwner) : UView (size)
{
	for (int32 i = 0; i < count; i++)
		addResourceBitmap (firstResourceId + i, resourceOwner);
	selectBitmap (0);
}

bool UImage::addResourceBitmap (int32 resourceId, void* resourceOwner)
{
	IPtr<UBitmap> bitmap = IPtr<UBitmap>::adopt (new UBitmapResource (resourceId, resourceOwner));
	return addBitmap (bitmap.get ());
}

UImage::UImage (const UImage& other)
: UView (other), messageTarget (other.messageTarget), drawMode (other.drawMode), flags (other.flags)
{
	for (UBitmap* b : other.bitmaps)
	{
		b->addRef ();
		bitmaps.push_back (b);
	}
	current = other.current;
	if (other.value)
		setValue (other.value);
}

UImage::~UImage ()
{
	if (value)
	{
		value->removeDependent (this);
		value->release ();
	}
	for (UBitmap* b : bitmaps)
		b->release ();
}

bool UImage::addBitmap (UBitmap* bitmap)
{
	if (!bitmap)
		return false;
	bitmap->addRef ();
	bitmaps.push_back (bitmap);
	if (!current)
		selectBitmap (0);
	return true;
}

void UImage::selectBitmap (int32 index)
{
	UBitmap* next = index >= 0 && index < int32 (bitmaps.size ()) ? bitmaps[size_t (index)] : nullptr;
	if (next == current)
		return;
	current = next;
	currentChanged ();
	invalidate ();
}

void UImage::setBitmap (UBitmap* bitmap)
{
	if (!bitmap)
	{
		invalidate ();
		return;
	}
	bitmap->addRef ();
	if (UBitmap* old = current)
	{
		bitmaps.erase (std::find (bitmaps.begin (), bitmaps.end (), old));
		current = nullptr;
		old->release ();
	}
	bitmaps.push_back (bitmap);
	selectBitmap (int32 (bitmaps.size ()) - 1);
}

void UImage::removeAllBitmaps ()
{
	std::vector<UBitmap*> gone;
	gone.swap (bitmaps);
	current = nullptr;
	currentChanged ();
	for (UBitmap* b : gone)
		b->release ();
}

void UImage::setValue (UValue* newValue)
{
	if (newValue == value)
		return;
	if (value)
	{
		value->removeDependent (this);
		value->release ();
	}
	value = newValue;
	if (!value)
		return;
	value->addRef ();
	value->addDependent (this);
	// A bitmap value's bitmap is shown at once; every value also announces
	// a change, which the image hears at the next flush.
	if (FCast<UBitmapValue> (static_cast<FObject*> (value)))
		UImage::updateFrom (value, 1);
	value->notifyChanged (1);
}

void UImage::updateFrom (CmObject* sender, int32 message)
{
	if (!value || sender != static_cast<CmObject*> (value) || message != 1)
	{
		UView::updateFrom (sender, message);
		return;
	}
	if (auto* bitmapValue = FCast<UBitmapValue> (static_cast<FObject*> (value)))
	{
		IPtr<UBitmap> keep = IPtr<UBitmap>::share (FCast<UBitmap> (static_cast<FObject*> (bitmapValue->getBitmap ())));
		removeAllBitmaps ();
		addBitmap (keep.get ());
		selectBitmap (0);
		invalidate ();
		return;
	}
	selectBitmap (value->getValue ());
}

void UImage::draw (const URect& area)
{
	if (!current)
		return;
	UDrawPort port (this);
	URect part (0, 0, current->getWidth (), current->getHeight ());
	part = URect (std::max (part.left, area.left), std::max (part.top, area.top), std::min (part.right, area.right),
	              std::min (part.bottom, area.bottom));
	if (!part.isEmpty ())
		port.drawBitmapRect (current, part, part, drawMode);
}

void UImage::sendMouse (const char8* id, const UPoint& where)
{
	if (!messageTarget)
		return;
	IPtr<FMessage> message = adoptPtr (new FMessage (id));
	message->setObject ("Where", new UPoint (where), true);
	message->setObject ("View", this, false);
	messageTarget->handleMessage (message.get ());
}

bool UImage::onMouseDown (const UPoint& where)
{
	sendMouse ("MouseDown", where);
	return UView::onMouseDown (where);
}

bool UImage::onMouseUp (const UPoint& where)
{
	sendMouse ("MouseUp", where);
	return UView::onMouseUp (where);
}

bool UImage::onMouseMove (const UPoint& where)
{
	sendMouse ("MouseMove", where);
	return UView::onMouseMove (where);
}

//--- Scaled and repeated images ---------------------------------------------------

UScaledImage::UScaledImage (const URect& size, UBitmap* bitmap, int32 imageFlags) : UImage (size, bitmap)
{
	flags = imageFlags & ~0xFFFF;
}

void UScaledImage::draw (const URect& area)
{
	if (!current)
		return;
	UDrawPort port (this);
	const URect client = clientArea (*this);
	if (flags & kKeepAspect)
	{
		drawBitmapFitted (port, current, client, false, drawMode);
		return;
	}
	port.drawBitmapRect (current, URect (0, 0, current->getWidth (), current->getHeight ()), client, drawMode);
}

void UScaledImage::clientSizeChanged (const URect& oldClient)
{
	invalidate ();
	UImage::clientSizeChanged (oldClient);
}

URepeatedImage::URepeatedImage (const URect& size, UBitmap* bitmap, int32 imageFlags) : UImage (size, bitmap)
{
	flags = imageFlags;
}

void URepeatedImage::draw (const URect& area)
{
	UDrawPort port (this);
	const int32 mode = (flags & 6) == 6 ? kFillTiled : (flags & 2) ? kFillRepeatHorizontally : kFillRepeatVertically;
	drawBitmapByMode (port, current, mode, clientArea (*this), area, URect ());
}

UMarginImage::UMarginImage (const URect& size, UBitmap* bitmap, int32 type, const URect& givenMargins, int32 mode)
: UImage (size, bitmap), margins (mode == kFillWithMargins || mode == kFillTiledBorder ? nineMargins (givenMargins) : givenMargins),
  fillMode (mode)
{
	flags = type;
}

void UMarginImage::draw (const URect& area)
{
	UDrawPort port (this);
	drawBitmapByMode (port, current, fillMode, clientArea (*this), area, margins);
}

void UMarginImage::updateClientRect ()
{
	UImage::updateClientRect ();
	if (fillMode == kFillWithMargins || fillMode == kFillTiledBorder)
		invalidate ();
}

//--- UScaledMarginImage ------------------------------------------------------------

UScaledMarginImage::UScaledMarginImage (const URect& size, UBitmap* bitmap, int32 type, const URect& givenMargins)
: UImage (size, bitmap), margins (nineMargins (givenMargins))
{
	flags = type;
	fetchParts ();
}

UScaledMarginImage::UScaledMarginImage (const UScaledMarginImage& other) : UImage (other), margins (other.margins)
{
	fetchParts ();
}

UScaledMarginImage::~UScaledMarginImage ()
{
	giveBackParts ();
}

void UScaledMarginImage::giveBackParts ()
{
	if (!partsSource)
		return;
	URect rects[5];
	partRects (partsSource, margins, rects);
	for (int32 i = 0; i < 5; i++)
	{
		giveBackPart (partsSource, rects[i]);
		parts[i] = nullptr;
	}
	partsSource = nullptr;
}

void UScaledMarginImage::fetchParts ()
{
	if (!current || current == partsSource)
		return;
	giveBackParts ();
	URect rects[5];
	partRects (current, margins, rects);
	for (int32 i = 0; i < 5; i++)
		parts[i] = fetchPart (current, rects[i]);
	partsSource = current;
}

void UScaledMarginImage::currentChanged ()
{
	if (current != partsSource)
	{
		giveBackParts ();
		fetchParts ();
	}
}

void UScaledMarginImage::setBitmap (UBitmap* bitmap)
{
	if (partsSource && partsSource == current)
		giveBackParts ();
	UImage::setBitmap (bitmap);
}

void UScaledMarginImage::removeAllBitmaps ()
{
	giveBackParts ();
	UImage::removeAllBitmaps ();
}

void UScaledMarginImage::updateClientRect ()
{
	UImage::updateClientRect ();
	invalidate ();
}

void UScaledMarginImage::draw (const URect& area)
{
	UDrawPort port (this);
	const URect c = clientArea (*this);
	const int32 L = c.left, T = c.top, R = c.right, B = c.bottom;
	const int32 ml = margins.left, mt = margins.top, mr = margins.right, mb = margins.bottom;
	auto whole = [] (UBitmap* b) { return URect (0, 0, b->getWidth (), b->getHeight ()); };
	auto part = [&] (int32 i, const URect& dest) {
		if (parts[i] && dest.intersects (area))
			port.drawBitmapRect (parts[i], whole (parts[i]), dest, drawMode);
	};
	auto corner = [&] (const URect& source, const URect& dest) {
		if (current && dest.intersects (area))
			port.drawBitmapRect (current, source, dest, drawMode);
	};
	const int32 w = current ? current->getWidth () : 0, h = current ? current->getHeight () : 0;
	if (URect (L, T, R, T + mt).intersects (area))
	{
		corner (URect (0, 0, ml, mt), URect (L, T, L + ml, T + mt));
		part (0, URect (L + ml, T, R - mr, T + mt));
		corner (URect (w - mr, 0, w, mt), URect (R - mr, T, R, T + mt));
	}
	if (URect (L, T + mt, R, B - mb).intersects (area))
	{
		part (1, URect (L, T + mt, L + ml, B - mb));
		part (2, URect (L + ml, T + mt, R - mr, B - mb));
		part (3, URect (R - mr, T + mt, R, B - mb));
	}
	if (URect (L, B - mb, R, B).intersects (area))
	{
		corner (URect (0, h - mb, ml, h), URect (L, B - mb, L + ml, B));
		part (4, URect (L + ml, B - mb, R - mr, B));
		corner (URect (w - mr, h - mb, w, h), URect (R - mr, B - mb, R, B));
	}
}

int32 UScaledMarginImage::countCachedParts ()
{
	return int32 (partCache ().size ());
}

int32 UScaledMarginImage::partUseCount (UBitmap* source, const URect& rect)
{
	for (const PartEntry& e : partCache ())
		if (e.source == source && e.rect == rect)
			return e.uses;
	return 0;
}

//--- USnapScaledImage --------------------------------------------------------------------

USnapScaledImage::USnapScaledImage (const URect& size, UBitmap* bitmap, int32 snap)
: UImage (size, bitmap), snapFlags (snap), scaled (bitmap)
{
	flags = snap;
}

UPoint USnapScaledImage::getTargetSize () const
{
	UPoint size (getWidth (), getHeight ());
	if (!current)
		return size;
	const int32 step = (snapFlags & 4) ? 16 : (snapFlags & 8) ? 32 : (snapFlags & 16) ? 64 : 32;
	auto snapped = [step] (int32 v) { return int32 (std::min<int64> (int64 (v) + step - v % step, INT32_MAX)); };
	if (snapFlags & 1)
		size = UPoint (snapped (size.x), current->getHeight ());
	else if (snapFlags & 2)
		size = UPoint (current->getWidth (), snapped (size.y));
	return size;
}

void USnapScaledImage::draw (const URect& area)
{
	if (!current)
		return;
	if (scaled.getSource () != current)
		scaled.setSource (current);
	const UPoint size = getTargetSize ();
	UBitmap* copy = scaled.getScaled (size.x, size.y);
	UDrawPort port (this);
	drawBitmapByMode (port, copy, kFillRepeatHorizontally, clientArea (*this), area, URect ());
}

//--- UAnimatedImage -------------------------------------------------------------------------

UAnimatedImage::UAnimatedImage (const URect& size, UBitmap* bitmap, int32 imageFlags, UValue* boundValue, int32 playMode)
: UImage (size, bitmap)
{
	flags = imageFlags;
	if (auto* strip = FCast<UFilmStrip> (static_cast<FObject*> (bitmap)))
	{
		animation = new UFilmStripAnimation (this, strip);
		animation->setRepeat (playMode);
		animation->setDirection (playMode);
	}
	if (boundValue)
		setValue (boundValue);
}

UAnimatedImage::~UAnimatedImage ()
{
	setAnimation (nullptr);
}

void UAnimatedImage::setAutoStart (bool on)
{
	flags = on ? (flags | 1) : (flags & ~1);
}

void UAnimatedImage::setAnimation (UFilmStripAnimation* newAnimation)
{
	if (newAnimation == animation)
		return;
	if (newAnimation)
		newAnimation->addRef ();
	if (UFilmStripAnimation* old = animation)
	{
		animation = nullptr;
		old->stop ();
		old->release ();
	}
	animation = newAnimation;
}

void UAnimatedImage::startAnimation ()
{
	// One that ended by itself starts only once stopped again.
	if (animation && !animation->isRunning ())
	{
		animation->stop ();
		animation->start ();
	}
}

void UAnimatedImage::stopAnimation ()
{
	if (animation)
		animation->stop ();
	invalidate ();
}

void UAnimatedImage::setValue (UValue* newValue)
{
	UImage::setValue (newValue);
}

void UAnimatedImage::updateFrom (CmObject* sender, int32 message)
{
	if (value && sender == static_cast<CmObject*> (value) && message == 1)
	{
		if (value->getValue () == 0)
			stopAnimation ();
		else
			startAnimation ();
		return;
	}
	UImage::updateFrom (sender, message);
}

int32 UAnimatedImage::handleMessage (FMessage* message)
{
	if (message && message->hasId ("AnimationDone"))
	{
		if (messageTarget)
			messageTarget->handleMessage (message);
		return 1;
	}
	return UImage::handleMessage (message);
}

void UAnimatedImage::draw (const URect& area)
{
	if (!animation)
	{
		UImage::draw (area);
		return;
	}
	UDrawPort port (this);
	animation->drawFrame (&port, area, clientArea (*this));
}

bool UAnimatedImage::open ()
{
	const bool result = UImage::open ();
	if (isAutoStart ())
		startAnimation ();
	return result;
}

bool UAnimatedImage::close ()
{
	if (animation)
		animation->stop ();
	return UImage::close ();
}

bool UAnimatedImage::attached (UView* newParent)
{
	const bool result = UImage::attached (newParent);
	if (isVisible () && (isAutoStart () || (value && value->getValue () != 0)))
		startAnimation ();
	return result;
}

bool UAnimatedImage::detached (UView* oldParent)
{
	if (animation)
		animation->stop ();
	return UImage::detached (oldParent);
}

//--- Factory ------------------------------------------------------------------------

UImage* createImage (const URect& size, UBitmap* bitmap, int32 type, const URect& margins)
{
	switch (type & 0xFFFF)
	{
	case 1: return new UScaledImage (size, bitmap, type);
	case 2:
	case 4:
	case 6: return new URepeatedImage (size, bitmap, type);
	case 8: return new URepeatedHorizontalMarginImage (size, bitmap, type, margins);
	case 16: return new URepeatedVerticalMarginImage (size, bitmap, type, margins);
	case 128: return new UTiledMarginImage (size, bitmap, type, margins);
	case 129: return new UScaledMarginImage (size, bitmap, type, margins);
	case 256: return new UTiledBorderImage (size, bitmap, type, margins);
	case 512: return new USnapScaledImage (size, bitmap, 9);
	case 1024: return new USnapScaledImage (size, bitmap, 10);
	case 40:
	case 41: return new UAnimatedImage (size, bitmap, type, nullptr, 17);
	default: return new UImage (size, bitmap);
	}
}
