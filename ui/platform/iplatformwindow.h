// IPlatformWindow: how a framework window (UWindow) shows itself through the
// platform: the operations the window subsystem calls on its platform
// window. CocoaBaseWindow (ui/platform/cocoawindow.h) is the base every
// platform keeps; it holds the window's backing ARGB32 surface, which the
// window's screen device draws into and a desktop window only copies.
//
// Points and rectangles are in window coordinates (origin top left, y down).
// Main thread only.
#pragma once

#include "core/funknown.h"
#include "core/rect.h"

class UBrush;
class UColor;
class UView;
class UWindow;

class IPlatformWindow : public FUnknown
{
public:
	virtual void show (bool visible) = 0;
	virtual void setTitle (const char16* title) = 0;
	/** Moves the window (top-left corner of its frame on the screen) and
	 * sizes its content; the platform reports the resulting frame and
	 * client rectangles back (UWindow::setPlatformRects). */
	virtual void setWindowRect (const Point& topLeft, const Point& size) = 0;
	/** Draws the pending invalid area now. */
	virtual void redrawNow () = 0;
	virtual void center () = 0;
	virtual void activate () = 0;
	virtual void setEnabled (bool state) = 0;
	/** Marks the rectangle to be drawn in a later pass. */
	virtual void invalidateRect (const Rect& rect) = 0;
	virtual void eraseRect (const Rect& rect) = 0;
	/** 0 normal, 1 minimized, 2 maximized. */
	virtual void setWindowState (int32 state) = 0;
	virtual void* getNativeWindow () = 0;
	virtual void localToScreen (Point& point) = 0;
	/** Style bits that may change while the window exists (0x2 stays
	 * visible while inactive, 0x4 maximize), with the style before. */
	virtual void setStyleBits (uint32 mask, bool on, uint32 oldStyle) = 0;
	virtual void updateBackground (const UBrush& brush) = 0;
	virtual void setAlpha (float alpha) = 0;
	/** Moves the pixels of the rectangle by the delta and invalidates the
	 * part that is uncovered. */
	virtual void scrollRect (const Rect& rect, const Point& delta) = 0;
	virtual void frameToContent (int8 windowType, Point& size) = 0;
	/** The window's size limits changed (UWindow::setSizeLimits) while its
	 * size stays: the window system is told them, so the user may make the
	 * window as large or as small as they now allow. */
	virtual void sizeLimitsChanged () = 0;
	/** 0 runs a blocking modal loop (returns when it was ended), 1 begins a
	 * modal session, 2 ends either. */
	virtual void setModalState (int32 mode) = 0;
	virtual int32 getModalState () = 0;
	virtual bool captureChanged (bool captured) = 0;
	virtual bool showToolTip (UView* view, const char16* text) = 0;
	/** The colours of the tips shown from now on (the skin's "tooltipback"
	 * and "tooltipfore"): the platform knows no skin. */
	virtual void setToolTipColors (const UColor& back, const UColor& fore) = 0;
	virtual bool hideToolTip () = 0;

	static constexpr FUID iid{0xF932FF7E, 0x47C647B5, 0x81A8BDB5, 0x3AC3C780};

protected:
	~IPlatformWindow () = default;
};

/** What the ordinary window kind adds: the file the title bar represents
 * and the document-edited mark. */
class IPlatformWindowAddOns : public FUnknown
{
public:
	/** Null: none. */
	virtual void setRepresentedFile (const char16* path) = 0;
	virtual void setDocumentEdited (bool state) = 0;

	static constexpr FUID iid{0xE0C351C7, 0x11BC4A58, 0xB167F8D0, 0x68C677D2};

protected:
	~IPlatformWindowAddOns () = default;
};

/** A new platform window for the window (the caller's reference); parent is
 * a native window or null. Defined by the platform library that is linked
 * (the headless platform in tests). */
IPlatformWindow* createPlatformWindow (UWindow* window, void* parent);
