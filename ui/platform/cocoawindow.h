// CocoaBaseWindow and CocoaWindow: the platform-independent part of every
// platform window. It keeps the window's backing surface, an ARGB32 bitmap
// of the drawing back end as large as the window's content: the window's
// screen device draws into it, tests read its pixels, and a desktop window
// later copies it to the screen. Invalidated rectangles are collected until
// the platform draws them.
//
// Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/platform/iplatformwindow.h"

#include <vector>

namespace Graphics
{
class IBitmap;
}

class CocoaBaseWindow : public CmObject, public IPlatformWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (CocoaBaseWindow, CmObject)

	explicit CocoaBaseWindow (UWindow* window);
	~CocoaBaseWindow () override;

	//--- FUnknown for both faces: answers IPlatformWindow.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IPlatformWindow
	void show (bool visible) override { shown = visible; }
	void setTitle (const char16*) override {}
	/** Moves the window; a new size makes a new, transparent backing surface
	 * and invalidates all of it. */
	void setWindowRect (const Point& topLeft, const Point& size) override;
	void redrawNow () override {}
	void center () override {}
	void activate () override {}
	void setEnabled (bool) override {}
	void invalidateRect (const Rect& rect) override;
	/** Clears the rectangle of the backing surface to transparent. */
	void eraseRect (const Rect& rect) override;
	void setWindowState (int32 state) override { windowState = state; }
	void* getNativeWindow () override { return nullptr; }
	void localToScreen (Point& point) override;
	void reserved () override {}
	void updateBackground (const UBrush&) override {}
	void setAlpha (float value) override { alpha = value; }
	void scrollRect (const Rect& rect, const Point& delta) override;
	void frameToContent (int8, Point&) override {}
	void setModalState (int32 mode) override { modalState = mode; }
	int32 getModalState () override { return modalState; }
	bool captureChanged (bool) override { return true; }
	bool showToolTip (UView*, const char16*) override { return true; }
	bool hideToolTip () override { return true; }

	/** The backing surface (borrowed), made on first use at the window's
	 * size; null while the size is empty or no bitmap can be made. */
	Graphics::IBitmap* getBackingSurface ();
	/** A premultiplied 0xAARRGGBB pixel of the backing surface; 0 outside or
	 * without a surface. */
	uint32 getPixel (int32 x, int32 y);
	/** The rectangles invalidated since the last takeInvalidRects. */
	std::vector<Rect> takeInvalidRects ();
	const Point& getContentSize () const { return contentSize; }
	UWindow* getWindow () const { return window; }
	bool isShown () const { return shown; }

	/** Entered into the process-wide list of windows drawn into directly
	 * (once; it leaves the list when it is destroyed). */
	void registerDirectDraw ();
	static bool isRegisteredForDirectDraw (const CocoaBaseWindow* window);

protected:
	UWindow* window;
	Point position;
	Point contentSize;
	Graphics::IBitmap* backing = nullptr;
	std::vector<Rect> invalid;
	float alpha = 1.0f;
	int32 windowState = 0;
	int32 modalState = 2;
	bool shown = false;
};

/** The ordinary (top-level) platform window. */
class CocoaWindow : public CocoaBaseWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (CocoaWindow, CocoaBaseWindow)

	explicit CocoaWindow (UWindow* window) : CocoaBaseWindow (window) {}
};
