// CocoaBaseWindow and CocoaWindow: the platform-independent part of every
// platform window. It keeps the window's backing surface, an ARGB32 bitmap
// of the drawing back end as large as the window's content: the window's
// screen device draws into it, tests read its pixels, and a desktop window
// later copies it to the screen. Invalidated rectangles are collected until
// the platform draws them.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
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

	/** The surface side of a platform window (every platform's windows are
	 * one; borrowed), or null. */
	static CocoaBaseWindow* of (IPlatformWindow* window);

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
	/** Paints the invalidated rectangles through the window's draw device
	 * into the backing surface. */
	void redrawNow () override;
	/** Centres the window on the main display's work area. */
	void center () override;
	void activate () override { activations++; }
	void setEnabled (bool) override {}
	void invalidateRect (const Rect& rect) override;
	/** Clears the rectangle of the backing surface to transparent. */
	void eraseRect (const Rect& rect) override;
	void setWindowState (int32 state) override { windowState = state; }
	void* getNativeWindow () override { return nullptr; }
	void localToScreen (Point& point) override;
	void setStyleBits (uint32 mask, bool on, uint32) override { styleBits = on ? (styleBits | mask) : (styleBits & ~mask); }
	void updateBackground (const UBrush&) override {}
	void setAlpha (float value) override { alpha = value; }
	void scrollRect (const Rect& rect, const Point& delta) override;
	void frameToContent (int8, Point&) override {}
	void sizeLimitsChanged () override {}
	/** 0 runs the loop (runModalLoop) until the state changes. */
	void setModalState (int32 mode) override;
	int32 getModalState () override { return modalState; }
	bool captureChanged (bool) override { return true; }
	/** Recorded: the view and text of the tooltip shown now. */
	bool showToolTip (UView* view, const char16* text) override;
	void setToolTipColors (const UColor& back, const UColor& fore) override;
	bool hideToolTip () override;

	/** Whether the window's content reached the screen since it was shown:
	 * here, where painting is done at once into the backing surface, as
	 * soon as it shows; a desktop window once its drawing cycle copied the
	 * surface to the mapped window. */
	virtual bool isDrawnOnScreen () const { return shown; }
	/** How many times the drawing cycle copied the content to the screen;
	 * -1 here, where painting reaches the surface at once (nothing to wait
	 * for). */
	virtual int32 countDraws () const { return -1; }

	/** The backing surface (borrowed), made on first use at the window's
	 * size times its scale, in device pixels; null while the size is empty
	 * or no bitmap can be made. */
	Graphics::IBitmap* getBackingSurface ();
	/** Device pixels per unit of the screen the window is on (1, or 2 on a
	 * high-density screen; the desktop platform sets it from the screen).
	 * A new scale makes a new backing surface and invalidates all of it. */
	void setBackingScale (int32 scale);
	int32 getBackingScale () const { return backingScale; }
	/** A premultiplied 0xAARRGGBB device pixel of the backing surface; 0
	 * outside or without a surface. */
	uint32 getPixel (int32 x, int32 y);
	/** The rectangles invalidated since the last takeInvalidRects: none
	 * inside another, at most kMaxInvalidRects (beyond that, the join that
	 * adds the fewest pixels makes room: an area with another, or two
	 * neighbours in the list). */
	static constexpr size_t kMaxInvalidRects = 64;
	/** Takes the invalid rectangles (see kMaxInvalidRects). */
	std::vector<Rect> takeInvalidRects ();
	const Point& getContentSize () const { return contentSize; }
	const Point& getPosition () const { return position; }
	int32 getWindowState () const { return windowState; }
	float getAlpha () const { return alpha; }
	uint32 getStyleBits () const { return styleBits; }
	int32 countActivations () const { return activations; }
	/** setWindowRect calls so far. */
	int32 countWindowRects () const { return windowRects; }
	UWindow* getWindow () const { return window; }
	bool isShown () const { return shown; }

	/** The view of the tooltip shown now (borrowed), or null; its text. */
	UView* getToolTipView () const { return toolTipView; }
	const String& getToolTipText () const { return toolTipText; }
	/** The tip colours handed down (0xAARRGGBB); 0 until the first. */
	uint32 getToolTipBack () const { return toolTipBack; }
	uint32 getToolTipFore () const { return toolTipFore; }

	/** Overlays: an overlay window's surface is composited over its host's
	 * surface at its place on the screen, never into it. setOverlayHost
	 * enters the window into the host's list (null: leaves it); either side
	 * leaves the other when it is destroyed. */
	void setOverlayHost (CocoaBaseWindow* host);
	CocoaBaseWindow* getOverlayHost () const { return overlayHost; }
	/** The window an overlay window is composited into (the screen capture
	 * lays it over that one); the overlay host here, a platform that keeps
	 * its overlay windows apart answers its own. */
	virtual CocoaBaseWindow* getCompositeHost () const { return overlayHost; }
	const std::vector<CocoaBaseWindow*>& getOverlays () const { return overlays; }
	/** The device pixel as the screen shows it: the backing surface with the
	 * shown overlays over it in their order (source over, each at its
	 * opacity); premultiplied 0xAARRGGBB. */
	uint32 getCompositePixel (int32 x, int32 y);
	/** The top-left corner of an overlay's surface in this window's content
	 * (an overlay window by the places on the screen, a layer by its place
	 * in the host). */
	Point overlayOrigin (const CocoaBaseWindow* overlay) const;
	/** A layer over this window changed the area (content coordinates):
	 * the desktop platform repaints it; the headless one composites when
	 * asked. */
	virtual void overlayChanged (const Rect&) {}

	/** Entered into the process-wide list of windows drawn into directly
	 * (once; it leaves the list when it is destroyed). */
	void registerDirectDraw ();
	static bool isRegisteredForDirectDraw (const CocoaBaseWindow* window);
	/** Leaves the list (the desktop platform flushed the window). */
	void leaveDirectDraw ();
	/** The windows on the list now, in the order they entered it. */
	static std::vector<CocoaBaseWindow*> getDirectDrawWindows ();

protected:
	/** A blocking modal loop: platform events until the modal state is no
	 * longer 0 or the controller quits. */
	virtual void runModalLoop ();

	UWindow* window;
	Point position;
	Point contentSize;
	Graphics::IBitmap* backing = nullptr;
	int32 backingScale = 1;
	std::vector<Rect> invalid;
	float alpha = 1.0f;
	int32 windowState = 0;
	int32 modalState = 2;
	uint32 styleBits = 0;
	int32 activations = 0;
	int32 windowRects = 0;
	bool shown = false;
	UView* toolTipView = nullptr;              ///< borrowed
	String toolTipText;
	uint32 toolTipBack = 0;
	uint32 toolTipFore = 0;
	CocoaBaseWindow* overlayHost = nullptr;    ///< borrowed
	std::vector<CocoaBaseWindow*> overlays;    ///< borrowed, in order of entry
	bool placedInHost = false;                 ///< a layer: position is its place in the host's content
};

class UOverlayView;

/** The layer of an overlay view (UOverlayView): a surface of its own,
 * composited over its host window's content at its place in that content
 * (never a transparent window of the window system). It paints the overlay
 * view's invalid areas through UOverlayView::drawOverlayContent, and
 * reports nothing back to the view: the view places the layer, not the
 * other way round. Layers over a layer composite on that layer. */
class CocoaOverlayViewLayer : public CocoaBaseWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (CocoaOverlayViewLayer, CocoaBaseWindow)

	/** The rectangle is in the host's content coordinates. */
	CocoaOverlayViewLayer (UOverlayView* view, const Rect& rect, CocoaBaseWindow* host);

	/** Hidden or shown; the host repaints the layer's area. */
	void show (bool visible) override;
	/** The place in the host's content and the size; a new size makes a
	 * new, transparent surface. Nothing is reported to the view. */
	void setWindowRect (const Point& topLeft, const Point& size) override;
	/** Paints the invalid areas, then tells the host what changed. */
	void redrawNow () override;
	/** Paints the invalid areas through the overlay view into the surface;
	 * the area painted (host coordinates), empty when none. */
	Rect paintInvalid ();
	void center () override {}
	void activate () override {}
	/** The host's native window. */
	void* getNativeWindow () override;
	/** Through the host: the place in it, then the host's conversion. */
	void localToScreen (Point& point) override;
	void setAlpha (float) override {}
	int32 getModalState () override { return 2; }
	void setModalState (int32) override {}

	UOverlayView* getOverlayView () const { return overlayView; }

private:
	UOverlayView* overlayView; ///< borrowed: it releases the layer when it detaches
};

/** A layer for the overlay view over the parent platform window (the
 * caller's reference), or null when the parent is no CocoaBaseWindow. The
 * rectangle is in the parent's content coordinates. */
IPlatformWindow* createOverlayLayer (UOverlayView* view, const Rect& rect, IPlatformWindow* parent);

/** The ordinary (top-level) platform window. */
class CocoaWindow : public CocoaBaseWindow, public IPlatformWindowAddOns
{
public:
	DECLARE_ABSTRACT_CMCLASS (CocoaWindow, CocoaBaseWindow)

	/** The title starts as the window's name. */
	explicit CocoaWindow (UWindow* window);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IPlatformWindow: the title is kept; the window shows it with the
	// edited mark (getShownTitle).
	void setTitle (const char16* title) override;

	//--- IPlatformWindowAddOns: the represented file is recorded only; the
	// edited mark is shown in the title.
	void setRepresentedFile (const char16* path) override { representedFile.assign (path ? path : u""); }
	void setDocumentEdited (bool state) override;
	const String& getRepresentedFile () const { return representedFile; }
	bool isDocumentEdited () const { return documentEdited; }

	/** The title as the framework gave it, without the mark. */
	const String& getTitle () const { return title; }
	/** The title as the window shows it: the desktop's mark of unsaved
	 * changes, a leading "*", before the title while the document is edited;
	 * the plain title otherwise. */
	String getShownTitle () const;

protected:
	/** The shown title changed (the title or the edited mark): the platform
	 * puts it on its native window. Nothing here. */
	virtual void showTitle (const String& shown) { (void)shown; }

private:
	String representedFile;
	String title;
	bool documentEdited = false;
};
