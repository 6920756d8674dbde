// Overlay windows and overlay drawing: feedback that must appear above a
// view without disturbing its content (drop markers, tool lines, rubber
// bands, cross-hairs, position markers) is drawn into a transparent window
// that lies exactly over the view.
//
// A UOverlayWindow is never a transparent window of the window system: its
// platform window is composited over its host's content (the window that
// holds the target view), so the host's own pixels never change and erasing
// the overlay shows them again. A targeted overlay follows every move and
// size change of its target and of the target's nearest scroll view; a free
// overlay (no target) keeps itself on screen like other windows.
//
// UOverlayDrawing manages one overlay window for a feedback object: it opens
// it on first use over the whole window of the decorated view (opacity 0.8),
// hands out ports that draw in the view's local coordinates, remembers the
// area drawn since the last erase (in window coordinates) and erases it.
//
// Main thread only.
#pragma once

#include "ui/desktop/uwindow.h"

#include <string>
#include <vector>

class UDrawPort;

class UOverlayWindow : public UWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UOverlayWindow, UWindow)

	/** A free overlay window with that frame and style. */
	UOverlayWindow (const URect& frame, uint32 style);
	/** A window over the target: it starts at the target's client rectangle
	 * and open moves it over the target. */
	UOverlayWindow (UView* target, uint32 style);
	/** Stops observing the target and its scroll view; posted messages and
	 * the desktop's entry go with the window. */
	~UOverlayWindow () override;

	/** Messages 11 and 12 of the target or its scroll view follow the
	 * target; the target's destruction leaves the window without target. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** A closed copy with the same frame, style and target. */
	UOverlayWindow* clone () const override;
	/** A port on the window, clipped to its client area, hands the area to
	 * drawOverlay; true. */
	bool drawFrame (URect& area) override;
	/** Creates the platform window over the host's content, observes the
	 * target and its scroll view and follows them; then the window opens. */
	bool open () override;
	/** Stops observing, then hides. */
	bool close () override;
	/** Stops observing, then closes for good. */
	void doClose () override;
	/** A holder's last reference doubles as the open window's, which the
	 * close gives up. Once the window was closed from elsewhere (the
	 * desktop closing every window at a quit), the first holder that lets
	 * it go asks here: true once, and that holder releases nothing (its
	 * reference went with the close; releasing it again freed the window
	 * under a caller that still held it). */
	bool takeClosedReference ();
	int32 getWindowType () const override { return kOverlayWindow; }
	bool keepsOnScreen () const override { return target == nullptr; }

	/** Takes the target's visible part on the screen as frame when it
	 * differs from the frame; nothing without target. */
	virtual void followTarget ();
	/** Erases the area through the port: transparent again. */
	virtual void drawOverlay (UDrawPort& port, const URect& area);
	/** Activates the window; true. */
	virtual bool activateOverlay ();

	UView* getTarget () const { return target; }
	/** The window that holds the target (not counted), or null. */
	UWindow* getHostWindow () const;

protected:
	UView* target = nullptr; ///< not counted; observed while open
	UView* observedScroller = nullptr;
	bool observing = false;
	bool closedReference = false; ///< the close gave up a holder's reference

	void startObserving ();
	void stopObserving ();
};

class UOverlayDrawing : public CmObject
{
public:
	DECLARE_CMCLASS (UOverlayDrawing, CmObject)

	UOverlayDrawing () = default;
	/** Same mode and dirty area; takes the same overlay window as
	 * setOverlayWindow does. */
	UOverlayDrawing (const UOverlayDrawing& other);
	UOverlayDrawing& operator= (const UOverlayDrawing&) = delete;
	/** Stops observing the window; closes it when the drawing holds its last
	 * reference, else lets its reference go. */
	~UOverlayDrawing () override;

	/** Stores 0 whatever the argument: drawing always goes through the
	 * overlay window. */
	void setMode (int32) { mode = 0; }
	int32 getMode () const { return mode; }
	/** Lets the current window go as the destructor does, then holds and
	 * observes this one (null allowed). */
	void setOverlayWindow (UOverlayWindow* window);
	UOverlayWindow* getOverlayWindow () const { return overlay; }

	/** A new port (the caller releases it) that draws over the view in its
	 * local coordinates, clipped to its visible part; the overlay window is
	 * opened over the view's window on first use. Null for a null view or a
	 * view without window. */
	UDrawPort* beginDraw (UView* view);
	/** Adds a rectangle drawn through the port to the dirty area. */
	void addDirty (UDrawPort& port, const URect& rect);
	/** Makes the area (the view's local coordinates) transparent again;
	 * nothing without overlay window. */
	void erase (const URect& area, UView* view, bool immediate);
	/** Erases the whole dirty area and empties it. */
	void clear (UView* view, bool immediate);
	/** Adds a rectangle drawn through the port to the dirty area and keeps
	 * it apart, so clearArea erases it alone (two crossing lines erase two
	 * bands, not the rectangle around both). */
	void addArea (UDrawPort& port, const URect& rect);
	/** Erases each rectangle kept by addArea (and empties the dirty area);
	 * without any kept, as clear. */
	void clearArea (UView* view, bool immediate);
	/** The dirty area in the decorated window's coordinates. */
	const URect& getDirty () const { return dirty; }

	/** The standard position marker: the rectangle in black over a white
	 * rectangle one pixel wider on either side. */
	void drawMarker (UDrawPort& port, const URect& rect);
	/** A boxed text of one or more lines next to the point. */
	void drawLabel (UDrawPort& port, const char16* text, const UPoint& where);
	/** The same for a one-line text. */
	void drawLabelLine (UDrawPort& port, const char16* text, const UPoint& where);
	/** A boxed one-line text above and right of the point (the box's
	 * top-left corner at where.x + 5, where.y - 3 - its height); with paint
	 * false only measured. Answers the box (port coordinates). */
	URect drawLabelAbove (UDrawPort& port, const char16* text, const UPoint& where, bool paint = true);

	/** The lines of a label text (separated by line feeds; at least one). */
	static std::vector<std::u16string> splitLabelLines (const char16* text);

	/** The overlay window's destruction makes the drawing forget it. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	int32 mode = 0;
	UOverlayWindow* overlay = nullptr; ///< counted, observed
	URect dirty;
	std::vector<URect> areas; ///< window coordinates, as dirty

	void dropOverlay ();
	URect drawLabelBox (UDrawPort& port, const char16* text, const UPoint& where, bool lines, bool above, bool paint);
};
