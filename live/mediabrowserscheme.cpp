/*
 * Answers a browser window's sizes, controls and drawing from skin lookups made at the moment of
 * use, with something to fall back on when the skin has none. getSize tries its own table before
 * the base class; createControl and the header and sort-marker drawing go through two small lookup
 * helpers for bitmaps and colours. One shared object sits behind instance and releaseInstance,
 * kept in a plain pointer without a lock.
 */
#include "live/mediabrowserscheme.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ubmptextbutton.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"

#include <algorithm>
#include <utility>

DEFINE_FCLASS (MediaBrowserScheme, &PSequencerDialogScheme::metaClass, 1);

namespace
{

struct BrowserMetric
{
	int32 index;
	const char8* define;
	int32 value;
};

// Keep each index unique, since getSize stops at the first match. An index absent here, such as 2,
// is answered by the base class.
constexpr BrowserMetric kMetrics[] = {
    {1, "mb.scheme.button.height", 20},       {6, "mb.scheme.scrollbars.width", 8},
    {7, "mb.scheme.row.height", 16},          {16, "mb.scheme.col.header.spacing", 0},
    {20, "mb.scheme.dlg.btn.inset.h", 10},    {21, "mb.scheme.dlg.btn.inset.v", 10},
    {22, "mb.scheme.dlg.btn.spacing", 10},    {23, "mb.scheme.dlg.btn.sizer.inset", 10},
};

// Owns the reference from new; null before the first instance call and again after
// releaseInstance.
MediaBrowserScheme* theScheme = nullptr;

// Null when no skinBitmap service is set, so callers must check the result.
UBitmap* browserSkinBitmap (const char8* name)
{
	UIServices& services = uiServices ();
	return services.skinBitmap ? services.skinBitmap (name) : nullptr;
}

UColor browserSkinColor (const char8* name, const UColor& fallback)
{
	UColor color;
	if (UScheme* scheme = UScheme::getDefault (); scheme && scheme->getNamedColor (name, color))
		return color;
	return fallback;
}

// The current scheme for the life of a control's creation.
struct BrowserCurrentScheme
{
	// Initialised before the constructor body runs, so it still reads the old scheme; the shared
	// reference keeps that scheme alive until it is restored.
	IPtr<UScheme> previous = IPtr<UScheme>::share (UScheme::getCurrent ());
	explicit BrowserCurrentScheme (UScheme* scheme) { UScheme::setCurrent (scheme); }
	~BrowserCurrentScheme () { UScheme::setCurrent (previous.get ()); }
	BrowserCurrentScheme (const BrowserCurrentScheme&) = delete;
	BrowserCurrentScheme& operator= (const BrowserCurrentScheme&) = delete;
};

} // namespace

MediaBrowserScheme::MediaBrowserScheme (UScheme* parent) : PSequencerDialogScheme (parent)
{
	registerScheme ("mediabrowser", this);
}

MediaBrowserScheme* MediaBrowserScheme::instance ()
{
	if (!theScheme)
	{
		// The parent is chosen once, at creation; later calls return the same object with the same
		// parent.
		UScheme* parent = PSequencerDialogScheme2::instance ();
		if (!parent)
			parent = UScheme::getDialog ();
		theScheme = new MediaBrowserScheme (parent);
	}
	return theScheme;
}

void MediaBrowserScheme::releaseInstance ()
{
	// The pointer is cleared before release runs, so it never refers to an object already being
	// destroyed, and a second call does nothing.
	if (theScheme)
		std::exchange (theScheme, nullptr)->release ();
}

int32 MediaBrowserScheme::getSize (int32 index)
{
	for (const BrowserMetric& metric : kMetrics)
		if (metric.index == index)
		{
			// Starts from the default because getDefine's result is not checked: row height stays
			// 16 unless the define overwrites it.
			int32 value = metric.value;
			if (UIDescription* description = UIWizard::instance ().getDescription ())
				description->getDefine (metric.define, value);
			return value;
		}
	return PSequencerDialogScheme::getSize (index);
}

int32 MediaBrowserScheme::handleMessage (FMessage* message)
{
	return message && message->hasId ("styleDialogButtonsOnContent") ? 1 : 0;
}

Rect MediaBrowserScheme::checkBoxOf (const Rect& rect, int32 size)
{
	// A box of 12 in (10, 5, 30, 25) gets offsets of 4 and becomes (14, 9, 26, 21). An odd
	// remainder puts the extra pixel right or below.
	const int32 left = rect.left + (rect.getWidth () - size) / 2;
	const int32 top = rect.top + (rect.getHeight () - size) / 2;
	return Rect (left, top, left + size, top + size);
}

UControl* MediaBrowserScheme::createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text)
{
	// Must outlive the construction below, so that both return paths restore the previous scheme
	// only after the control exists.
	BrowserCurrentScheme current (this);
	if (kind == 0)
		if (UBitmap* face = browserSkinBitmap ("bcTextButtons"))
		{
			auto* button = new UBmpTextButton (rect, text ? text : u"", value, 0, face);
			if (UScheme* scheme = UScheme::getDefault ())
				button->setFont (scheme->getFont (5));
			return button;
		}
	return PSequencerDialogScheme::createControl (kind, rect, style, value, text);
}

void MediaBrowserScheme::drawCheckBox (UDrawPort& port, const URect& rect, int32 state, const UColor& frameColor,
                                       const UColor&, const UColor& markColor, int32 boxSize)
{
	const URect box (checkBoxOf (rect, boxSize));
	port.setPen (UPen (frameColor));
	port.frameRect (box);
	if (state == 1 || state == 2)
	{
		URect mark (box);
		mark.inset (3);
		drawCheckMark (port, mark, markColor);
	}
}

int32 MediaBrowserScheme::checkMarkWidthOf (const Rect& rect)
{
	const int32 side = std::min (rect.getWidth (), rect.getHeight ());
	// Sides of 2, 6 and 18 give 1, 2 and 4; the lower bound prevents a zero-width pen.
	return std::max (1, std::min (4, side / 3));
}

void MediaBrowserScheme::drawCheckMark (UDrawPort& port, const URect& rect, const UColor& color)
{
	// A tick: down from the left third to the bottom, then up to the top right.
	port.setPen (UPen (color, checkMarkWidthOf (rect), true));
	// For (17, 12, 23, 18) the tick runs (17, 15), (19, 17), (22, 12); subtracting 1 keeps the
	// points inside the right and bottom edges.
	const int32 w = rect.getWidth (), h = rect.getHeight ();
	port.moveTo (UPoint (rect.left, rect.top + h / 2));
	port.lineTo (UPoint (rect.left + w / 3, rect.bottom - 1));
	port.lineTo (UPoint (rect.right - 1, rect.top));
}

void MediaBrowserScheme::drawColumnHeader (UDrawPort& port, const URect& rect, bool marked)
{
	const UColor color = marked ? browserSkinColor ("mbColumnHeaderMarkedColor", UColor (uint32 (0xFF00FF00)))
	                            : browserSkinColor ("mbColumnHeaderColor", UColor (uint32 (0xFFFFFFFF)));
	port.setBrush (UBrush (color));
	port.drawRect (rect);
}

int32 MediaBrowserScheme::drawSortMarker (UDrawPort& port, const URect& rect, bool descending)
{
	// Both are fetched before the direction matters, so a skin with one arrow shows none rather
	// than marking a single direction.
	UBitmap* ascending = browserSkinBitmap ("bmColumnSortAscLite");
	UBitmap* falling = browserSkinBitmap ("bmColumnSortDesLite");
	if (!ascending || !falling)
		return 0;
	UBitmap* bitmap = descending ? falling : ascending;
	port.drawBitmap (bitmap, UPoint (rect.left, rect.top), 0);
	return 1;
}
