#include "framework/edit/gdragfeedback.h"

#include "core/iptr.h"
#include "framework/edit/gviewer.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/graphics/udrawport.h"

GDragFeedback::GDragFeedback (GViewer* viewer, UDragPack* pack) : viewer (viewer)
{
	URect rect (pack ? pack->getDragRect () : URect ());
	if (viewer && pack)
		viewer->getObjectRect (pack, rect);
	size = URect (0, 0, rect.getWidth (), rect.getHeight ());
	if (pack && viewer)
	{
		UPoint start (pack->getStartPoint ());
		viewer->screenToLocal (start);
		grab.x = start.x - rect.left;
		if (viewer->getViewerFlags () & GViewer::kDropGrabY)
			grab.y = start.y - rect.top;
		position = UPoint (rect.left, rect.top);
		pointer = start;
	}
}

GDragFeedback::~GDragFeedback ()
{
	if (overlay)
		overlay->release ();
}

bool GDragFeedback::trackPoint (UDragPack* pack, const UPoint& where, UPoint& out)
{
	out = UPoint (where.x - grab.x, where.y - grab.y);
	if (viewer)
		viewer->snapPoint (out, nullptr);
	if (pack && viewer)
	{
		// The axis locks keep the start position of the dragged rectangle.
		UPoint start (pack->getStartPoint ());
		viewer->screenToLocal (start);
		if (pack->getFlags () & UDragPack::kHorizontalActive)
			out.y = start.y - grab.y;
		if (pack->getFlags () & UDragPack::kVerticalActive)
			out.x = start.x - grab.x;
	}
	return !(out == position);
}

void GDragFeedback::drawFeedback (UDragPack* pack, URect& area)
{
	area = URect ();
	if (!viewer)
		return;
	if (!overlay)
		overlay = new UOverlayDrawing;
	IPtr<UDrawPort> port = adoptPtr (overlay->beginDraw (viewer));
	if (!port)
		return;
	URect box (size);
	box.moveTo (position);
	port->setPenColor (0);
	port->frameRect (box);
	overlay->addDirty (*port, box);
	area = box;
	String text;
	if (viewer->getDragFeedbackText (pointer, pack, text) && !text.isEmpty ())
		overlay->drawLabel (*port, text.text16 (), pointer);
}

void GDragFeedback::erase ()
{
	if (overlay && viewer)
		overlay->clear (viewer, true);
	drawn = URect ();
}

void GDragFeedback::show (UDragPack* pack, UView* target)
{
	shown = true;
	drawFeedback (pack, drawn);
	if ((flags & kCrossHair) && viewer)
		viewer->showCrossHair (pointer, pack, false, false, false);
}

void GDragFeedback::hide (UDragPack* pack, UView* target)
{
	erase ();
	shown = false;
	if ((flags & kCrossHair) && viewer)
		viewer->hideCrossHair (false);
}

void GDragFeedback::move (UDragPack* pack, UView* target, const UPoint& where)
{
	pointer = where;
	UPoint next;
	if (!trackPoint (pack, where, next))
		return;
	position = next;
	if (!shown)
		return;
	erase ();
	drawFeedback (pack, drawn);
	if ((flags & kCrossHair) && viewer)
		viewer->moveCrossHair (where, pack, false);
}
