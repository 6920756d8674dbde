// Rendering a view into a bitmap: ViewHelper::WindowCanvas is a window
// without a platform window (type 8, the render window, which keeps the
// hover handling still) that holds the view as its content and draws it
// into a bitmap of its client size through an offscreen device.
// renderViewToBitmap does it once for a view.
//
// Main thread only.
#pragma once

#include "ui/desktop/uwindow.h"

class UBitmap;

namespace ViewHelper
{

class WindowCanvas : public UWindow
{
public:
	DECLARE_CMCLASS (WindowCanvas, UWindow)

	/** Frame (0, 0, 1, 1), style 0, no parent window; the view (one
	 * reference of its own) becomes the content and the canvas fits its
	 * size to it. */
	explicit WindowCanvas (UView* view = nullptr);
	/** Shares view and bitmap (one more reference each). */
	WindowCanvas (const WindowCanvas& other);
	/** Takes the view out and drops the references. */
	~WindowCanvas () override;

	int32 getWindowType () const override { return kRenderWindow; }
	bool hasPlatformWindow () const override { return true; }
	bool keepsOnScreen () const override { return false; }
	bool invalidateRect (const URect&) override { return true; }

	/** The canvas's bitmap (made at the first call, client-sized, kept),
	 * with the content drawn anew; borrowed. */
	UBitmap* render ();
	UBitmap* getBitmap () const { return bitmap; }
	UView* getView () const { return content; }

private:
	UView* content = nullptr; ///< counted, also a subview
	UBitmap* bitmap = nullptr; ///< counted
};

} // namespace ViewHelper

/** A new bitmap (the caller's reference) with the view drawn into it, or
 * null when none can be made. */
UBitmap* renderViewToBitmap (UView* view);
