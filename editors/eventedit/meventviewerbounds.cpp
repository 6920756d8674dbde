// The event viewer's context bounds: while the view flag kContextBounds is
// set, the background outside the current context's span and rows is
// covered with the skin's "no event here" fill, the other contexts' areas
// with the "inactive" fill and a frame, and the ruler of the window shows
// labels at the current context's start and end (through the viewer's
// ITimeScaleHook); a press on a label sizes the container from that end.
// Main thread only.
#include "editors/eventedit/meventviewer.h"

#include "core/onetimeprocedure.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/timeviews/peventmanipulators.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/uskincolor.h"

#include <algorithm>
#include <utility>

namespace {

/** The skin's fills and colour of the bounds: made on the first drawing,
 * following the skin, released at the program's end. */
struct BoundsSkin
{
	USkinBitmapFill* noEventHere = new USkinBitmapFill (256, 256, "eventViewerNoEventHere", UColor (10), 0.1f);
	USkinBitmapFill* inactiveEvent = new USkinBitmapFill (256, 256, "eventViewerInactiveEvent", UColor (1), 0.1f);
	USkinColor contextBounds {"eventViewerContextBounds", 19};
	~BoundsSkin ()
	{
		noEventHere->release ();
		inactiveEvent->release ();
	}
};

BoundsSkin*& boundsSkinSlot ()
{
	static BoundsSkin* skin = nullptr;
	return skin;
}

BoundsSkin& boundsSkin ()
{
	BoundsSkin*& skin = boundsSkinSlot ();
	if (!skin)
		skin = new BoundsSkin;
	return *skin;
}

/** The part of a that lies in b; empty when they do not meet. */
URect within (const URect& a, const URect& b)
{
	URect out (std::max (a.left, b.left), std::max (a.top, b.top), std::min (a.right, b.right),
	           std::min (a.bottom, b.bottom));
	if (out.right <= out.left || out.bottom <= out.top)
		return URect ();
	return out;
}

void fillPart (UDrawPort& port, USkinBitmapFill* fill, const URect& part, const URect& update)
{
	const URect shown = within (part, update);
	if (!shown.isEmpty ())
		fill->fillUpdate (port, shown, shown);
}

} // namespace

VD_ONE_TIME_HOOK (false, meventviewerBoundsExit, "MEventViewer", 50)
{
	delete std::exchange (boundsSkinSlot (), nullptr);
	return true;
}

bool MEventViewer::getContextSpan (MEditContext* context, int32& left, int32& right) const
{
	MEvent* container = context ? context->getContainer () : nullptr;
	MContext* parent = context ? context->getParent () : nullptr;
	if (!container || !parent || !getTimeScale ())
		return false;
	left = pixelAt (parent->getGlobalStart (container));
	right = std::max (left, pixelAt (parent->getGlobalEnd (container)));
	return true;
}

bool MEventViewer::drawBackground (UDrawPort& port, const URect& rect)
{
	MEditContext* current = MEditUnit::getContext ();
	int32 left = 0, right = 0;
	if (!hasViewFlag (kContextBounds) || !getContextSpan (current, left, right))
		return MTimeView::drawBackground (port, rect);
	BoundsSkin& skin = boundsSkin ();
	// Left and right of the current context's span.
	fillPart (port, skin.noEventHere, URect (rect.left, rect.top, left, rect.bottom), rect);
	fillPart (port, skin.noEventHere, URect (right, rect.top, rect.right, rect.bottom), rect);
	port.setPen (UPen (skin.contextBounds, 1, false));
	int32 first = 0, last = 0;
	if (getContextRows (current, first, last))
	{
		// Above and below its rows, then every other context's area.
		auto rowsArea = [this] (int32 top, int32 bottom, int32 x1, int32 x2) {
			int32 y1 = 0, y2 = 0;
			getRowTop (top, y1);
			getRowTop (bottom + 1, y2);
			return URect (x1, std::min (y1, y2), x2, std::max (y1, y2));
		};
		const URect own = rowsArea (first, last, left, right);
		fillPart (port, skin.noEventHere, URect (left, rect.top, right, own.top), rect);
		fillPart (port, skin.noEventHere, URect (left, own.bottom, right, rect.bottom), rect);
		for (int32 i = 0; i < countContexts (); i++)
		{
			MEditContext* other = getContextAt (i);
			int32 l = 0, r = 0, top = 0, bottom = 0;
			if (!other || other == current || !getContextSpan (other, l, r) || !getContextRows (other, top, bottom))
				continue;
			const URect area = rowsArea (top, bottom, l, r);
			if (within (area, rect).isEmpty ())
				continue;
			fillPart (port, skin.inactiveEvent, area, rect);
			port.frameRect (area);
		}
		return true;
	}
	// Without rows: the other contexts on the same track, their span and
	// its edges.
	MEvent* track = current->getTrackEvent ();
	for (int32 i = 0; i < countContexts (); i++)
	{
		MEditContext* other = getContextAt (i);
		int32 l = 0, r = 0;
		if (!other || other == current || other->getTrackEvent () != track || !getContextSpan (other, l, r))
			continue;
		fillPart (port, skin.inactiveEvent, URect (l, rect.top, r, rect.bottom), rect);
		for (const int32 x : {l, r})
			if (x >= rect.left && x < rect.right)
			{
				port.moveTo (UPoint (x, rect.top));
				port.lineTo (UPoint (x, rect.bottom));
			}
	}
	return true;
}

//------------------------------------------------------------------------
// The labels on the ruler
//------------------------------------------------------------------------
bool MEventViewer::getContextLabel (PTimeScaleView* ruler, int32 which, URect& out, String* text)
{
	MEditContext* current = MEditUnit::getContext ();
	MEvent* container = current ? current->getContainer () : nullptr;
	int32 left = 0, right = 0;
	if (!ruler || !hasViewFlag (kContextBounds) || !container || container->isTrack () ||
	    container->hasLengthLock () || !getContextSpan (current, left, right))
		return false;
	String name (container->getNodeName ());
	if (name.isEmpty ())
		name = String (u"Event");
	UScheme* scheme = UScheme::getCurrent ();
	UFont font = scheme ? scheme->getFont (2) : UFont ();
	FontMetrics metrics {};
	font.getMetrics (metrics);
	const int32 w = font.getStringWidth (name.text16 ());
	const int32 h = metrics.height;
	const int32 b = ruler->getFrame ().getHeight ();
	if (which == 0)
		out = URect (left, b - h - 2, left + w + 8, b + 1);
	else
		out = URect (right - w - 7, b - h - 2, right + 1, b + 1);
	if (text)
		*text = name;
	return true;
}

void MEventViewer::drawContextLabels (UDrawPort& port, PTimeScaleView* ruler)
{
	for (int32 which = 0; which < 2; which++)
	{
		URect label;
		String text;
		if (!getContextLabel (ruler, which, label, &text))
		{
			shownLabels[which] = URect ();
			continue;
		}
		shownLabels[which] = label;
		if (UScheme* scheme = UScheme::getCurrent ())
			port.setFont (scheme->getFont (2));
		const UColor colour = ruler->getLabelColour ();
		if (UBrush* brush = ruler->getBackground ())
			port.setBrush (*brush);
		port.drawRect (label);
		port.setPen (UPen (colour, 1, false));
		URect frame (label);
		frame.inset (1, 1);
		port.frameRect (frame);
		port.drawString (text.text16 (), label, 0, 0); // centred
	}
}

bool MEventViewer::updateMouseCursor (PTimeScaleView* ruler, const UPoint& where)
{
	for (int32 which = 0; which < 2; which++)
		if (URect label; getContextLabel (ruler, which, label) && label.contains (where))
		{
			ruler->setCursorByName ("pointhand");
			return true;
		}
	return false;
}

bool MEventViewer::onContextLabelMouseDown (PTimeScaleView* ruler, const UPoint& where)
{
	int32 which = -1;
	URect label;
	for (int32 i = 0; i < 2 && which < 0; i++)
		if (getContextLabel (ruler, i, label) && label.contains (where))
			which = i;
	MEditContext* current = MEditUnit::getContext ();
	MEvent* container = current ? current->getContainer () : nullptr;
	MContext* parent = current ? current->getParent () : nullptr;
	int32 left = 0, right = 0;
	if (which < 0 || !container || !parent || !getContextSpan (current, left, right))
		return false;
	// The container sized from that end in this view, as its own edges
	// would be: the press stands on the edge.
	URect client;
	getClientSize (client);
	const URect rect (left, client.top, right, client.bottom);
	const UPoint press (which == 0 ? left : right, client.top + 1);
	const int32 sides = which == 0 ? GSizeManipulator::kLeft : GSizeManipulator::kRight;
	auto sizing = IPtr<PSizeEventManipulator>::adopt (new PSizeEventManipulator (
	    this, press, sides | GSizeManipulator::kEscapeCancels, rect, client, container, true, parent));
	if (sizing->run ())
		performManipulation (sizing.get ());
	return true;
}

void MEventViewer::attach (PTimeScaleView* ruler)
{
	labelRuler = ruler;
}

void MEventViewer::detach (PTimeScaleView* ruler)
{
	if (labelRuler.get () == ruler)
		labelRuler.clear ();
}

PTimeScaleView* MEventViewer::getLabelRuler () const
{
	return labelRuler.get ();
}
