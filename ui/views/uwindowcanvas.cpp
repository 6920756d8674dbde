/*
 * Draws a view into a bitmap by making it the content of a window that exists for that purpose.
 * Construction takes one reference for the member and one for the subview list, and destruction
 * gives both back. The bitmap takes its size at the first render and is reused afterwards.
 */
#include "ui/views/uwindowcanvas.h"

#include "core/iptr.h"
#include "ui/graphics/ubitmap.h"

namespace ViewHelper
{

MetaClass WindowCanvas::metaClass (
    "WindowCanvas", [] () -> FUnknown* { return static_cast<CmObject*> (new WindowCanvas); }, nullptr,
    &UWindow::metaClass, 0);

WindowCanvas::WindowCanvas (UView* view) : content (view)
{
	frame = URect (0, 0, 1, 1);
	updateClientRect ();
	setFlag (kShown, true);
	if (content)
	{
		content->addRef ();
		// The subview list takes a reference of its own.
		content->addRef ();
		if (!addView (content))
			content->release ();
		sizeToFit (0, 0);
	}
}

WindowCanvas::WindowCanvas (const WindowCanvas& other) : UWindow (other), content (other.content), bitmap (other.bitmap)
{
	if (content)
		content->addRef ();
	if (bitmap)
		bitmap->addRef ();
}

WindowCanvas::~WindowCanvas ()
{
	if (content)
	{
		if (content->getParent () == this && removeView (content))
			content->release ();
		content->release ();
	}
	if (bitmap)
		bitmap->release ();
}

UBitmap* WindowCanvas::render ()
{
	URect area (0, 0, getWidth (), getHeight ());
	if (!bitmap)
	{
		if (area.isEmpty ())
			return nullptr;
		bitmap = new UBitmap (UPoint (area.right, area.bottom), 0);
	}
	{
		// The inner scope ends the offscreen device before the bitmap is handed out.
		auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap, this));
		device->eraseRect (area);
		draw (area);
	}
	return bitmap;
}

} // namespace ViewHelper

UBitmap* renderViewToBitmap (UView* view)
{
	if (!view)
		return nullptr;
	auto canvas = IPtr<ViewHelper::WindowCanvas>::adopt (new ViewHelper::WindowCanvas (view));
	UBitmap* bitmap = canvas->render ();
	// The canvas drops its own reference when it goes at return, so the caller's is taken first.
	if (bitmap)
		bitmap->addRef ();
	return bitmap;
}
