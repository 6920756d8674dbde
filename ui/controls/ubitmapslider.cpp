#include "ui/controls/ubitmapslider.h"

#include "core/iptr.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"
#include "values/valueflags.h"

#include <algorithm>

DEFINE_FCLASS (UBitmapSlider, &USlider::metaClass, 1);
DEFINE_FCLASS (UMultiHandleBitmapSlider, &UBitmapSlider::metaClass, 1);

namespace {

constexpr int32 kBitmapSliderFont = 6;

void bitmapSliderHold (UBitmap*& slot, UBitmap* bitmap)
{
	if (bitmap)
		bitmap->addRef ();
	if (slot)
		slot->release ();
	slot = bitmap;
}

// A part of the bitmap into a rectangle of the same size, skipped when empty.
void bitmapSliderPart (UDrawPort& port, UBitmap* bitmap, const URect& source, const URect& destination)
{
	if (source.isEmpty () || destination.isEmpty ())
		return;
	port.drawBitmapRect (bitmap, source, destination, 0);
}

} // namespace

void drawDisabledSliderDimming (UDrawPort& port, const URect& area)
{
	static const UBrush dimming (UColor (0, 0, 0, uint16 (0xFF00 * 2 / 5)));
	port.setBrush (dimming);
	port.drawRect (area);
}

//--- UBitmapSlider ------------------------------------------------------------------

UBitmapSlider::UBitmapSlider () = default;

UBitmapSlider::UBitmapSlider (const URect& rect, uint32 style, UValue* v, UBitmap* handle, UBitmap* backgroundBitmap,
                              const UPoint& at)
: USlider (rect, style & ~uint32 (kScale), v), offset (at), scale ((style & kScale) != 0)
{
	bitmapSliderHold (handleBitmap, handle);
	bitmapSliderHold (background, backgroundBitmap);
	initBitmapLook ();
}

UBitmapSlider::UBitmapSlider (const UBitmapSlider& other)
: USlider (other), offset (other.offset), stripColor (other.stripColor), scale (other.scale)
{
	bitmapSliderHold (handleBitmap, other.handleBitmap);
	bitmapSliderHold (background, other.background);
}

UBitmapSlider::~UBitmapSlider ()
{
	bitmapSliderHold (handleBitmap, nullptr);
	bitmapSliderHold (background, nullptr);
}

void UBitmapSlider::initBitmapLook ()
{
	const bool vertical = isVertical ();
	if (handleBitmap)
		handleSize = vertical ? handleBitmap->getHeight () : handleBitmap->getWidth ();
	else if (style & kLightStripHandle)
		handleSize = vertical ? frame.getWidth () : frame.getHeight ();
	else
		handleSize = 1;
	if ((style & kHorizontal) && (style & kShowValue))
	{
		// Room for the widest text of the range.
		int32 w = 0;
		if (UScheme* scheme = getScheme ())
		{
			const UFont& font = scheme->getFont (kBitmapSliderFont);
			auto probe = IPtr<UValue>::adopt (static_cast<UValue*> (value->clone ()));
			for (int32 end : {value->getMin (), value->getMax ()})
			{
				probe->setValue (end);
				String text;
				probe->toString (text);
				w = std::max (w, font.getStringWidth (text.text16 ()));
			}
		}
		const int32 m = (w + 12) / 8 * 8;
		handleSize = 2 * w + 24 - m;
	}
	stripColor = UColor (15);
	if (UScheme* scheme = getScheme ())
		scheme->getNamedColorOrARGB ("normalStripColor", stripColor.getARGB (), stripColor);
}

void UBitmapSlider::clientSizeChanged (const URect& oldClient)
{
	invalidate ();
}

int32 UBitmapSlider::getSplitPoint (float p) const
{
	if (!background)
		return 0;
	const int32 bw = background->getWidth (), bh = background->getHeight ();
	if (!isVertical ())
	{
		const int32 hw = handleBitmap ? handleBitmap->getWidth () : 0;
		const int32 s = int32 (float (hw) / 2.f + float (bw - hw) * p);
		return (style & kHorizontalSmallReversed) ? bw - s : s;
	}
	const int32 hh = handleBitmap ? handleBitmap->getHeight () : 0;
	return int32 (float (hh) / 2.f + float (bh - hh) - p * float (bh - hh));
}

void UBitmapSlider::drawSplit (UDrawPort& port, float p)
{
	const int32 bw = background->getWidth (), bh = background->getHeight ();
	const int32 s = getSplitPoint (p);
	const bool centred = (style & kSplitCentered) != 0, reversed = (style & kSplitReversed) != 0;
	if (!isVertical ())
	{
		const int32 h2 = bh / 2;
		// Unlit: rows 0..h2; lit: rows h2..2 h2; both drawn at rows 0..h2.
		auto unlit = [&] (int32 from, int32 to) {
			bitmapSliderPart (port, background, URect (from, 0, to, h2), URect (from, 0, to, h2));
		};
		auto lit = [&] (int32 from, int32 to) {
			bitmapSliderPart (port, background, URect (from, h2, to, 2 * h2), URect (from, 0, to, h2));
		};
		if (centred)
		{
			const int32 c = bw / 2;
			unlit (0, bw);
			lit (std::max (0, std::min (c, s) - 3), std::min (bw, std::max (c, s) + 3));
		}
		else if (reversed)
		{
			unlit (0, s);
			lit (s, bw);
		}
		else
		{
			if (style & kStretchSplitTop)
				bitmapSliderPart (port, background, URect (0, h2, bw, 2 * h2), URect (0, 0, s, h2));
			else
				lit (0, s);
			unlit (s, bw);
		}
		return;
	}
	const int32 w2 = bw / 2;
	// Unlit: the left half; lit: the right half; both in the left half's place.
	auto unlit = [&] (int32 from, int32 to) {
		bitmapSliderPart (port, background, URect (0, from, w2, to), URect (0, from, w2, to));
	};
	auto lit = [&] (int32 from, int32 to) {
		bitmapSliderPart (port, background, URect (w2, from, 2 * w2, to), URect (0, from, w2, to));
	};
	if (centred)
	{
		const int32 c = bh / 2;
		unlit (0, bh);
		lit (std::max (0, std::min (c, s) - 2), std::min (bh, std::max (c, s) + 2));
	}
	else if (reversed)
	{
		lit (0, s);
		unlit (s, bh);
	}
	else
	{
		unlit (0, s);
		lit (s, bh);
	}
}

void UBitmapSlider::drawTiled (UDrawPort& port)
{
	const int32 bw = background->getWidth (), bh = background->getHeight ();
	const bool vertical = isVertical ();
	const int32 length = vertical ? bh : bw;
	const int32 view = vertical ? client.getHeight () : client.getWidth ();
	// End caps of half the handle; without a handle bitmap the middle alone.
	int32 c = handleBitmap ? (vertical ? handleBitmap->getHeight () : handleBitmap->getWidth ()) / 2 : 0;
	c = std::min (c, length / 2);
	auto along = [&] (int32 from, int32 to, int32 at) {
		const int32 n = to - from;
		if (vertical)
			bitmapSliderPart (port, background, URect (0, from, bw, to), URect (0, at, bw, at + n));
		else
			bitmapSliderPart (port, background, URect (from, 0, to, bh), URect (at, 0, at + n, bh));
	};
	along (0, c, 0);
	along (length - c, length, view - c);
	const int32 middle = length - 2 * c;
	if (middle <= 0)
		return;
	for (int32 at = c; at < view - c; at += middle)
		along (c, c + std::min (middle, view - c - at), at);
}

void UBitmapSlider::drawBackground (UDrawPort& port, const URect& area)
{
	const URect whole (0, 0, client.getWidth (), client.getHeight ());
	if (background)
	{
		const int32 bw = background->getWidth (), bh = background->getHeight ();
		const float p = getDisplayPosition (value);
		if (scale)
		{
			if (!whole.isEmpty ())
				port.drawBitmapRect (background, URect (0, 0, bw, bh), whole, 0);
		}
		else if (style & kTiled)
			drawTiled (port);
		else if (style & (kSplit | kSplitCentered | kSplitReversed))
			drawSplit (port, p);
		else if (style & kSegments)
		{
			if (!isVertical ())
			{
				const int32 h2 = bh / 2, s = int32 (float (bw) * p);
				bitmapSliderPart (port, background, URect (0, h2, s, 2 * h2), URect (0, 0, s, h2));
				bitmapSliderPart (port, background, URect (s, 0, whole.right, h2), URect (s, 0, whole.right, h2));
			}
			else
			{
				// Lit (right half) from the bottom up, unlit (left half) above.
				const int32 w2 = bw / 2, s = bh - int32 (float (bh) * p);
				bitmapSliderPart (port, background, URect (0, 0, w2, s), URect (0, 0, w2, s));
				bitmapSliderPart (port, background, URect (w2, s, 2 * w2, bh), URect (0, s, w2, bh));
			}
		}
		else
		{
			const URect source (area.left + offset.x, area.top + offset.y, area.right + offset.x, area.bottom + offset.y);
			bitmapSliderPart (port, background, source, area);
		}
	}
	if (!value->isEnabled ())
		drawDisabledSliderDimming (port, area);
}

void UBitmapSlider::drawHandle (UDrawPort& port, const URect& handle)
{
	if (style & kLightStripMask)
	{
		URect bar;
		getBarRect (handle, bar);
		if (!bar.isEmpty ())
		{
			port.setBrush (UBrush (stripColor));
			port.drawRect (bar);
		}
	}
	if (!handleBitmap)
		return;
	const int32 hw = handleBitmap->getWidth (), hh = handleBitmap->getHeight ();
	String text;
	if (style & kShowValue)
		value->toString (text);
	if (text.isEmpty ())
		port.drawBitmapRect (handleBitmap, URect (0, 0, hw, hh), URect (handle.left, handle.top, handle.left + hw,
		                                                                 handle.top + hh), 0);
	else
	{
		UFont font;
		if (UScheme* scheme = getScheme ())
			font = scheme->getFont (kBitmapSliderFont);
		if (!isVertical ())
		{
			// The bitmap's two halves stretch the handle to the text's width.
			const int32 half = handle.getWidth () / 2, bitmapHalf = hw / 2;
			port.drawBitmapRect (handleBitmap, URect (0, 0, bitmapHalf, hh),
			                     URect (handle.left, handle.top, handle.left + half, handle.top + hh), 0);
			port.drawBitmapRect (handleBitmap, URect (hw - bitmapHalf, 0, hw, hh),
			                     URect (handle.left + half, handle.top, handle.right, handle.top + hh), 0);
			if (style & kLightStripMask)
				font.setColor (stripColor);
			port.setFont (font);
			port.drawString (text.text16 (), URect (handle.left, handle.top, handle.right, handle.top + hh), 0, 0);
		}
		else
		{
			port.drawBitmapRect (handleBitmap, URect (0, 0, hw, hh),
			                     URect (handle.left, handle.top, handle.left + hw, handle.top + hh), 0);
			font.setColor (stripColor);
			port.setFont (font);
			const int32 width = background ? client.getWidth () : hw;
			port.drawString (text.text16 (), URect (handle.left, handle.top, handle.left + width, handle.top + hh), 0,
			                 0);
		}
	}
	if ((style & kShowAutomatedState) && value->getFlag2000000 ())
	{
		UColor marked (15);
		marked.alpha = 0x4CCC;
		port.setBrush (UBrush (marked));
		port.drawRect (URect (handle.left, handle.top, handle.left + hw - 3, handle.top + hh - 2));
	}
}

void UBitmapSlider::getBarRect (const URect& handle, URect& bar) const
{
	USlider::getBarRect (handle, bar);
	if (!handleBitmap)
		return;
	if (!isVertical ())
	{
		bar.top += 2;
		bar.bottom -= 2;
		if (bar.getHeight () < 2)
			bar.bottom = bar.top + 2;
	}
	else
	{
		bar.left += 2;
		bar.right -= 2;
	}
}

//--- UMultiHandleBitmapSlider -------------------------------------------------------

UMultiHandleBitmapSlider::UMultiHandleBitmapSlider () = default;

UMultiHandleBitmapSlider::UMultiHandleBitmapSlider (const URect& rect, uint32 style, UValue* v, UBitmap* handle,
                                                    UBitmap* backgroundBitmap, const UPoint& at)
: UBitmapSlider (rect, style, v, handle, backgroundBitmap, at)
{
	addHandleBitmap (handle);
	selectHandle (0);
}

UMultiHandleBitmapSlider::UMultiHandleBitmapSlider (const UMultiHandleBitmapSlider& other) : UBitmapSlider (other)
{
	for (UBitmap* bitmap : other.handles)
		addHandleBitmap (bitmap);
	for (UValue* selector : other.selectors)
	{
		selector->addRef ();
		selector->addDependent (this);
		selectors.push_back (selector);
	}
}

UMultiHandleBitmapSlider::~UMultiHandleBitmapSlider ()
{
	selectHandle (0);
	for (UValue* selector : selectors)
	{
		selector->removeDependent (this);
		selector->release ();
	}
	for (UBitmap* bitmap : handles)
		bitmap->release ();
}

bool UMultiHandleBitmapSlider::addHandleBitmap (UBitmap* bitmap)
{
	if (!bitmap)
		return false;
	bitmap->addRef ();
	handles.push_back (bitmap);
	return true;
}

void UMultiHandleBitmapSlider::addSelector (UValue* selector)
{
	if (!selector)
		return;
	selector->addRef ();
	selector->addDependent (this);
	selectors.push_back (selector);
	selectHandle (getSelectorState ());
}

int32 UMultiHandleBitmapSlider::getSelectorState () const
{
	if (selectors.size () == 1)
		return selectors[0]->getValue ();
	int32 state = 0;
	for (size_t i = 0; i < selectors.size () && i < 31; ++i)
		if (selectors[i]->getValue () > 0)
			state |= 1 << i;
	return state;
}

void UMultiHandleBitmapSlider::selectHandle (int32 index)
{
	if (index < 0 || index >= int32 (handles.size ()) || !handleBitmap)
		return;
	if (handles[size_t (index)] == handleBitmap)
		return;
	bitmapSliderHold (handleBitmap, handles[size_t (index)]);
	invalidate ();
}

void UMultiHandleBitmapSlider::updateFrom (CmObject* sender, int32 message)
{
	auto found = std::find (selectors.begin (), selectors.end (), sender);
	if (found != selectors.end ())
	{
		if (message == UValueFlags::kValueDestroyed)
		{
			UValue* selector = *found;
			selectors.erase (found);
			selector->removeDependent (this);
			selector->release ();
		}
		else if (message == UValueFlags::kValueChanged)
			selectHandle (getSelectorState ());
		return;
	}
	UBitmapSlider::updateFrom (sender, message);
}
