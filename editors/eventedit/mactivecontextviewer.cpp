/*
 * Lays out, draws and hit-tests the blocks of an editor's contexts. getEventRect is the common
 * base: drawEvents paints with its rectangles, while findEventsAt and onSizeHandle test points
 * against them. contextAt turns the container found by findEventsAt back into its context. The
 * image's createManipulator and updateCursor both ask contextAt first and onSizeHandle second, so
 * the cursor and a single press go by the same areas. Index 0 of the view's contexts is the
 * current one, and both painting order and hit order depend on it.
 */
#include "editors/eventedit/mactivecontextviewer.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "editors/timeviews/meventimagescheme.h"
#include "framework/edit/gmanipulator.h"
#include "model/context/meditcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "objects/cmarray.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"

#include <algorithm>
#include <limits>

DEFINE_FCLASS (MActiveContextViewer, &MTimeView::metaClass, 1);
DEFINE_FCLASS (MActiveContextImage, &MEventImage::metaClass, 1);

MActiveContextViewer::MActiveContextViewer (const URect& frame) : MTimeView (frame)
{
	setEventImage (new MActiveContextImage (this));
}

void MActiveContextViewer::drawContent (UDrawPort& port, const URect& rect)
{
	port.setBrush (background);
	port.drawRect (rect);
}

bool MActiveContextViewer::getEventRect (MEvent* event, MContext* context, URect& out)
{
	if (!event || !context || !getTimeScale ())
		return false;
	const int32 left = pixelAt (context->getGlobalStart (event));
	const int32 right = pixelAt (context->getGlobalEnd (event));
	// An end left of the start is held at the start, so the width can be zero but not negative;
	// draw widens such a block to keep it visible.
	out = URect (left, 0, std::max (right, left), getFrame ().getHeight () - 2);
	return true;
}

void MActiveContextViewer::drawEvents (UDrawPort& port, const URect& update)
{
	// The update edges as times let blocks outside them be skipped before a rectangle is worked
	// out; the intersects test then settles it in pixels.
	const double left = timeAt (update.left);
	const double right = timeAt (update.right);
	URect visible;
	getVisibleRect (visible);
	// The current context (the first) last, on top.
	for (int32 i = countContexts () - 1; i >= 0; i--)
	{
		MEditContext* context = getContextAt (i);
		MEditContext* parent = context ? context->getParent () : nullptr;
		MEvent* container = context ? context->getContainer () : nullptr;
		URect block;
		if (!parent || !container || parent->getGlobalStart (container) > right ||
		    parent->getGlobalEnd (container) < left || !getEventRect (container, parent, block) ||
		    !block.intersects (update))
			continue;
		if (eventImage)
			eventImage->draw (container, parent, port, block, update, visible, i == 0 ? 1u : 0u);
	}
}

bool MActiveContextViewer::findEventsAt (const UPoint& where, MEvent*& event, MContext*& context)
{
	// Taken one pixel early because the block test below includes its right edge: with a block
	// ending at pixel 100 and the point at 100, the time of pixel 99 keeps the end test from
	// dropping it.
	const double t = timeAt (where.x - 1);
	// Runs from the current context up, the reverse of the drawing order, so where blocks overlap
	// the one on top is tried first.
	for (int32 i = 0; i < countContexts (); i++)
	{
		MEditContext* each = getContextAt (i);
		MEditContext* parent = each ? each->getParent () : nullptr;
		MEvent* container = each ? each->getContainer () : nullptr;
		if (!parent || !container || !container->isEditable () || parent->getGlobalEnd (container) < t)
			continue;
		URect block;
		if (getEventRect (container, parent, block) && where.x >= block.left && where.x <= block.right &&
		    where.y >= block.top && where.y <= block.bottom)
		{
			event = container;
			context = parent;
			return true;
		}
	}
	return false;
}

bool MActiveContextViewer::getContextsTimeRange (double& start, double& end)
{
	// The extremes start out reversed, so the first usable context replaces both. With none, start
	// stays above end and the result is false, with the extremes left in the outputs.
	start = std::numeric_limits<double>::max ();
	end = -start;
	for (int32 i = 0; i < countContexts (); i++)
		if (MEditContext* context = getContextAt (i); context && context->getParent () && context->getContainer ())
		{
			start = std::min (start, context->getParent ()->getGlobalStart (context->getContainer ()));
			end = std::max (end, context->getParent ()->getGlobalEnd (context->getContainer ()));
		}
	return start <= end;
}

void MActiveContextViewer::updateFrom (CmObject* sender, int32 message)
{
	// One changed parent is enough, as the whole view is redrawn; the base class gets the message
	// in either case.
	for (int32 i = 0; i < countContexts (); i++)
		if (MEditContext* parent = getContextAt (i) ? getContextAt (i)->getParent () : nullptr)
			if (MDataNode* node = parent->getDataNode (); node && (node->getChanges () & MDataNode::kChildChanged))
			{
				invalidate ();
				break;
			}
	MTimeView::updateFrom (sender, message);
}

MEditContext* MActiveContextViewer::contextAt (const UPoint& where)
{
	MEvent* event = nullptr;
	MContext* parent = nullptr;
	if (!findEventsAt (where, event, parent))
		return nullptr;
	for (int32 i = 0; i < countContexts (); i++)
		if (getContextAt (i)->getContainer () == event)
			return getContextAt (i);
	return nullptr;
}

// Handles are 15 pixels wide with the right edge excluded: a block from 100 to 200 has them at 100
// to 114 and 185 to 199. With the view scrolled to 150 the start handle moves to 150 to 164. The
// start is tested first, so in a block 20 pixels wide the overlap counts as the start. left is
// untouched when there is no usable block.
bool MActiveContextViewer::onSizeHandle (MEditContext* context, const UPoint& where, bool& left)
{
	MEvent* container = context ? context->getContainer () : nullptr;
	URect block;
	if (!container || !context->getParent () || container->hasLengthLock () ||
	    !getEventRect (container, context->getParent (), block))
		return false;
	URect visible;
	getVisibleRect (visible);
	URect start (block.left, block.top, block.left + 15, block.bottom);
	URect end (block.right - 15, block.top, block.right, block.bottom);
	if (visible.right < block.right)
		end = URect (visible.right - 15, block.top, visible.right, block.bottom);
	if (visible.left > block.left)
		start = URect (visible.left, block.top, visible.left + 15, block.bottom);
	auto inside = [&] (const URect& r) { return where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom; };
	if (inside (start))
	{
		left = true;
		return true;
	}
	left = false;
	return inside (end);
}

//------------------------------------------------------------------------
void MActiveContextImage::draw (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                                const URect& updateRect, const URect& visibleRect, uint32 extraFlags)
{
	// Widened on a copy: a block from 50 to 50 becomes 50 to 51, then 50 to 52. The extra pixel
	// covers the right edge that findEventsAt counts as inside.
	URect body (eventRect);
	if (body.getWidth () < 1)
		body.right = body.left + 1;
	body.right += 1;
	MEventImageScheme* scheme = MEventImageScheme::getInstance ();
	UColor fill = scheme ? scheme->getEventColor (event, context) : UColor (8);
	if (!(extraFlags & 1))
		fill.alpha = 0x8000; // the other contexts faded behind the current one
	port.setBrush (UBrush (fill));
	port.drawRect (body);
	port.setPenColor ((extraFlags & 1) ? 1 : 19);
	port.frameRect (body);
	String name (event->getNodeName ());
	if (name.isEmpty ())
		name = String (u"Event");
	if (UScheme* look = UScheme::getCurrent ())
		port.setFont (look->getFont (2));
	port.setPen (UPen (UColor (1), 1, false));
	// A block whose start is scrolled off keeps its name at the strip's
	// left edge, as a take's in the viewer below.
	URect text (body);
	text.left = pinnedNameLeft (body, visibleRect);
	text.inset (4, 0);
	port.drawString (name.text16 (), text, kTextLeft, 0);
}

GManipulator* MActiveContextImage::createManipulator (GTool* tool, const UPoint& where)
{
	auto* strip = dynamic_cast<MActiveContextViewer*> (viewer);
	MEditContext* context = strip ? strip->contextAt (where) : nullptr;
	if (context)
	{
		UController* controller = UController::instance ();
		if (controller && controller->isDoubleClick ())
		{
			if (UWindow* window = strip->getWindow ())
			{
				auto message = adoptPtr (new FMessage ("SetTrackEditMode"));
				message->setInt ("State", 0);
				// Stays empty when the context has no track event; the message is posted even so.
				auto* tracks = new CmArray;
				if (MEvent* track = context->getTrackEvent ())
					tracks->add (track);
				message->setObject ("Tracks", tracks, true);
				if (FMessenger* messenger = FMessenger::instance ())
					messenger->post (static_cast<CmObject*> (window), message.get ());
			}
		}
		else
		{
			// A press on a handle that yields no size gesture falls through to activating the
			// context; one that does skips the activation here.
			bool left = false;
			if (strip->onSizeHandle (context, where, left))
				if (GManipulator* sizing = MEventImage::createManipulator (tool, where))
					return sizing;
			strip->MTimeView::activateContext (context, false);
		}
	}
	return new GNullManipulator;
}

bool MActiveContextImage::updateCursor (const UPoint& where)
{
	auto* strip = dynamic_cast<MActiveContextViewer*> (viewer);
	MEditContext* context = strip ? strip->contextAt (where) : nullptr;
	if (!context)
		return false;
	bool left = false;
	strip->setCursorByName (strip->onSizeHandle (context, where, left) ? "size-horizontal" : "pointhand");
	return true;
}
