/*
 * Keeps an outline and a label in step with a drag by remembering what it drew last and erasing
 * exactly that before drawing again. The constructor fixes the grab offset and extent; show and
 * move then turn the pointer into a position, and the frame, the label and the crosshair are
 * derived from it. The area in drawn links the calls: show and move store it, the next move or
 * hide erases it. The label is read only after position and mouse are set, and its box is measured
 * only after it is read.
 */
#include "framework/edit/gdragfeedback.h"

#include "core/iptr.h"
#include "framework/edit/gviewer.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/upen.h"

#include <algorithm>

// The extent has two meanings. For a drag from elsewhere it is the size of the outline; for an own
// drag it is the distance from the dragged rectangle's corner to the point that gets positioned,
// and the size comes from source.
GDragFeedback::GDragFeedback (GViewer* viewer, UDragPack* pack) : viewer (viewer)
{
	if (!viewer || !pack)
		return;
	own = pack->isSourceView (viewer);
	URect rect;
	if (!own)
	{
		if (viewer->getObjectRect (pack, rect))
			extent = UPoint (rect.getWidth (), rect.getHeight ());
		return;
	}
	GSelection* selection = viewer->getSelection ();
	if (!(selection && viewer->getSelectionRect (selection, rect)) && !viewer->getObjectRect (pack, rect))
		rect = pack->getDragRect ();
	source = rect;
	const UPoint corner (rect.left, rect.top);
	if (!viewer->adjustDragOrigin (corner, pack, extent))
		extent = UPoint ();
	UPoint start (pack->getStartPoint ());
	viewer->screenToLocal (start);
	// Keeps start = position + grab. With rect.left 40, extent.x 0 and a start at 55, grab.x is 15
	// and position.x 40; a pointer at 75 later gives 60 before snapping.
	grab.x = start.x - rect.left - extent.x;
	position.x = rect.left + extent.x;
	if (viewer->getViewerFlags () & GViewer::kDropGrabY)
	{
		grab.y = start.y - rect.top - extent.y;
		position.y = rect.top + extent.y;
	}
	else
	{
		// Here the snapped start is the vertical reference: this replaces the extent.y from
		// adjustDragOrigin, and computePosition must then snap the pointer's y without taking off
		// grab.y.
		UPoint snapped (start);
		viewer->snapPoint (snapped, nullptr);
		extent.y = snapped.y - rect.top;
		grab.y = start.y - snapped.y;
		position.y = snapped.y;
	}
	mouse = start;
}

GDragFeedback::~GDragFeedback ()
{
	if (overlay)
		overlay->release ();
}

// Does not store the position; the caller decides. show passes position itself as out, so the
// comparison at the end finds no difference there and show ignores the result. move passes a
// separate point to learn whether anything changed.
bool GDragFeedback::computePosition (UDragPack* pack, const UPoint& where, UPoint& out)
{
	UPoint point (where.x - grab.x, where.y);
	if (viewer && (viewer->getViewerFlags () & GViewer::kDropGrabY))
		point.y -= grab.y;
	if (viewer)
		viewer->snapPoint (point, nullptr);
	if (pack && viewer)
	{
		// The locks come after the snap, so a locked axis stays exactly at its start value instead
		// of being snapped anew. For an own drag that is the position worked out in the
		// constructor.
		UPoint start (pack->getStartPoint ());
		viewer->screenToLocal (start);
		if (pack->getFlags () & UDragPack::kVerticalActive)
			point.x = start.x - grab.x;
		if (pack->getFlags () & UDragPack::kHorizontalActive)
			point.y = start.y - grab.y;
	}
	out = point;
	return !(point == position);
}

void GDragFeedback::setDrawMode (int32 mode)
{
	drawMode = (mode == kViewPortMode || mode == kWindowMode) ? mode : kOverlayMode;
}

// The caller owns the returned port and must expect null.
UDrawPort* GDragFeedback::beginDrawing (UView* view)
{
	if (!view)
		view = viewer;
	if (!view)
		return nullptr;
	if (drawMode == kViewPortMode)
		return new UDrawPort (view); // clipped to the view's visible part
	if (drawMode == kWindowMode)
	{
		UWindow* window = view->getWindow ();
		if (!window)
			return nullptr;
		// The window's own port, moved so the view's coordinates land in
		// place and cut to the view's visible part.
		auto* port = new UDrawPort (window);
		// Becomes the view's origin in window coordinates. With the view at (20, 30), a window
		// clip of (0, 0, 400, 300) reads (-20, -30, 380, 270) in view coordinates and is then cut
		// to the visible part.
		UPoint offset;
		view->localToWindow (offset);
		URect visible;
		view->getVisibleRect (visible);
		const URect found (port->getClipBounds ()); // the window's, window coordinates
		port->getTransform ().offsetX += offset.x;
		port->getTransform ().offsetY += offset.y;
		const URect bounds (UDrawPort::intersect (
		    visible, URect (found.left - offset.x, found.top - offset.y, found.right - offset.x, found.bottom - offset.y)));
		port->setClipBounds (bounds);
		port->setClipRect (bounds);
		return port;
	}
	if (!overlay)
		overlay = new UOverlayDrawing;
	return overlay->beginDraw (view);
}

// Also serves as a plain measurement: rect is filled in when draw is false or no port can be had,
// which lets move learn the new area before erasing.
void GDragFeedback::drawFrame (UDragPack* pack, URect& rect, bool draw)
{
	UPoint corner (position);
	UPoint size (extent);
	if (own)
	{
		// Taking the extent off leads from the positioned point back to the rectangle's corner. A
		// position.y of 10 with an extent.y of 25 would give -15 and is held at 0; position itself
		// stays unchanged.
		corner.x -= extent.x;
		corner.y = std::max<int32> (corner.y - extent.y, 0);
		size = UPoint (source.getWidth (), source.getHeight ());
	}
	URect frame (0, 0, size.x, size.y);
	frame.moveTo (corner);
	if (draw)
		if (IPtr<UDrawPort> port = adoptPtr (beginDrawing ()))
		{
			// A white veil with a white border, then the black outline.
			const UPoint outline[] = {UPoint (frame.left, frame.top), UPoint (frame.right - 1, frame.top),
			                          UPoint (frame.right - 1, frame.bottom - 1), UPoint (frame.left, frame.bottom - 1),
			                          UPoint (frame.left, frame.top)};
			auto trace = [&] () {
				port->moveTo (outline[0]);
				for (int32 i = 1; i < 5; i++)
					port->lineTo (outline[i]);
			};
			if (drawMode == kOverlayMode)
			{
				UColor veil (1);
				veil.alpha = 0x4CCC;
				port->setBrush (UBrush (veil));
				port->drawRect (frame);
				UColor border (1);
				border.alpha = 0xCCCC;
				port->setPen (UPen (border, 3, false));
				// Traced before the black line, which is 1 wide and has to end up on top of this
				// border of 3.
				trace ();
			}
			// Straight on the window the outline's pen has its mode flag.
			port->setPen (UPen (UColor (0), 1, drawMode != kOverlayMode));
			trace ();
			URect covered (frame);
			covered.inset (-2);
			// The overlay has to be told what was covered; the other modes leave erasing to the
			// viewer.
			if (drawMode == kOverlayMode && overlay)
				overlay->addDirty (*port, covered);
		}
	rect = frame;
	rect.inset (-2);
}

// Uses position and mouse, so both must be current. The translator is told of an empty label too,
// and may put its own text in place of the viewer's. Inside its branch the local shown hides the
// member of that name.
bool GDragFeedback::readLabel (UDragPack* pack)
{
	label.assign (u"");
	String text;
	if (viewer && viewer->getDragFeedbackText (position, pack, text))
		label = text;
	// The live translator notes the feedback shown (and an empty one).
	if (IRealtimeTranslator* live = IRealtimeTranslator::instance)
		if (const char16* shown = live->noteFeedback (label.text16 (), viewer, mouse))
			label = shown;
	return !label.isEmpty ();
}

bool GDragFeedback::getLabelRect (URect& out)
{
	if (label.isEmpty () || !viewer)
		return false;
	// Needed in every drawing mode, since the overlay object also lays out the label. The last
	// argument, false, asks for the box without drawing.
	if (!overlay)
		overlay = new UOverlayDrawing;
	UDrawPort port (viewer);
	out = overlay->drawLabelAbove (port, label.text16 (), mouse, false);
	return true;
}

void GDragFeedback::drawLabel (UDragPack* pack, UView* view, bool draw)
{
	URect box;
	if (!getLabelRect (box))
		return;
	if (!draw)
	{
		if (viewer)
			viewer->redrawRect (box);
		return;
	}
	// The overlay exists by now, because getLabelRect succeeded above.
	if (IPtr<UDrawPort> port = adoptPtr (beginDrawing (view)))
		overlay->drawLabelAbove (*port, label.text16 (), mouse);
}

URect GDragFeedback::clipToViewer (const URect& area) const
{
	URect visible;
	if (!viewer || !viewer->getVisibleRect (visible))
		return URect ();
	// Each edge inside the visible part; an area outside it becomes an empty
	// one on its border.
	URect out (area);
	// Left and top go first because they are the lower bounds for right and bottom. With a visible
	// part of (0, 0, 300, 200), an area from x 320 to 360 gets left 300 and right 300, so it is
	// empty; clamp needs its low bound not above its high one.
	out.left = std::clamp (out.left, visible.left, visible.right);
	out.top = std::clamp (out.top, visible.top, visible.bottom);
	out.right = std::clamp (out.right, out.left, visible.right);
	out.bottom = std::clamp (out.bottom, out.top, visible.bottom);
	return out;
}

void GDragFeedback::erase (const URect& area, bool now)
{
	if (!viewer || area.isEmpty ())
		return;
	if (drawMode == kOverlayMode)
	{
		// Without an overlay nothing has been drawn on it, so there is nothing to clear.
		if (overlay)
			overlay->erase (area, viewer, now);
		return;
	}
	// What lay under the drawing is the viewer's own content: it draws the
	// area again.
	if (now)
		viewer->redrawRect (area);
	else
		viewer->invalidateRect (area);
}

void GDragFeedback::show (UDragPack* pack, UView* target)
{
	if (!viewer)
		return;
	shown = true;
	UPoint pointer (pack ? pack->getLastPosition () : UPoint ());
	viewer->screenToLocal (pointer);
	computePosition (pack, pointer, position);
	if (flags & kCrossHair)
		viewer->showCrossHair (position, pack, false, false, false);
	drawn = URect ();
	drawFrame (pack, drawn, true);
	// The label is placed by the pointer, not by the snapped position, so this must precede
	// readLabel and the label's drawing.
	mouse = pointer;
	if (readLabel (pack))
	{
		drawLabel (pack, viewer, true);
		URect box;
		if (getLabelRect (box))
			drawn.unite (box);
	}
	drawn = clipToViewer (drawn);
	viewerFrame = viewer->getFrame ();
}

void GDragFeedback::hide (UDragPack* pack, UView* target)
{
	if (viewer)
		erase (drawn, viewer->getMouseButtons () != 0);
	// Emptied after the erase, so a second hide has nothing left to clear.
	drawn = URect ();
	shown = false;
	if ((flags & kCrossHair) && viewer)
		viewer->hideCrossHair (false);
}

void GDragFeedback::move (UDragPack* pack, UView* target, const UPoint& where)
{
	if (!viewer)
		return;
	// The view moved under the overlay (it scrolled): so did what was drawn
	// there. Drawn on the window, it moved with the content.
	const URect frame (viewer->getFrame ());
	if (drawMode == kOverlayMode && frame.differs (viewerFrame))
		drawn.moveTo (UPoint (drawn.left + viewerFrame.left - frame.left, drawn.top + viewerFrame.top - frame.top));
	UPoint next;
	const bool moved = computePosition (pack, where, next);
	mouse = where;
	// While snapping or an axis lock holds the position, outline and label stay as drawn. A hidden
	// feedback goes on instead, stores the new position and stops before drawing.
	if (!moved && shown)
		return;
	position = next;
	if (!shown)
		return;
	// Gathers the old area, the new outline and the new label box, so one erase covers both the
	// traces left behind and the places about to be drawn on.
	URect refresh (drawn);
	URect frameArea;
	drawFrame (pack, frameArea, false);
	refresh.unite (frameArea);
	URect box;
	if (readLabel (pack) && getLabelRect (box))
		refresh.unite (box);
	if (flags & kCrossHair)
		viewer->moveCrossHair (where, pack, false);
	refresh = clipToViewer (refresh);
	// The overlay clears the area; drawn on the window, the window draws
	// it again first, then the feedback goes on top.
	erase (refresh, true);
	drawFrame (pack, frameArea, true);
	drawLabel (pack, viewer, true);
	// Only the new outline and label count from here on; the old area has just been erased.
	drawn = frameArea;
	if (getLabelRect (box))
		drawn.unite (box);
	drawn = clipToViewer (drawn);
	viewerFrame = frame;
}
