// URubberBand: the drag feedback of editors. A selection rectangle that
// follows the mouse from an anchor, a line from a start point to the mouse,
// a rectangle that moves with the mouse, or a rectangle whose edges follow
// the mouse. It is not a view: it paints itself straight onto an overlay
// window over the window of the view it belongs to (the viewer) and clears
// itself by erasing its area there, so the viewer never redraws for it.
//
// All bands over one window share one overlay window: the process-wide list
// of TransWindowConnection records (owning) tells which overlay serves which
// window; the last band of a window closes the overlay and drops the record.
// Scrolling the viewer's nearest scroll view marks the band for a full
// redraw (the overlay is erased whole at the next painting).
//
// Main thread only; the connection list is not locked.
#pragma once

#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"

class CmLinkedList;
class UOverlayWindow;
class UView;
class UWindow;

class URubberBand : public CmObject
{
public:
	DECLARE_CMCLASS (URubberBand, CmObject)

	/** Mode bits (the flags word). */
	enum Flags : uint16
	{
		kLine = 0x1,    ///< the right-bottom corner follows; painted as a line
		kMove = 0x2,    ///< the whole band follows, inside the limits
		kLeft = 0x4,    ///< the left edge follows
		kRight = 0x8,
		kTop = 0x10,
		kBottom = 0x20,
		kFlip = 0x8000, ///< an edge dragged past the opposite one swaps with it
	};

	/** A band in the viewer's client coordinates; its overlay is the one
	 * serving the viewer's window, made when there is none yet. */
	URubberBand (UView* viewer, const URect& rect, const UPoint& mouse, uint16 flags);
	/** A band on the screen: its own overlay over the main screen. */
	URubberBand (const URect& rect, const UPoint& mouse, uint16 flags);
	/** Copies every field and shares the overlay. */
	URubberBand (const URubberBand& other);
	URubberBand& operator= (const URubberBand&) = delete;
	/** The last band of an overlay closes it (and drops its connection);
	 * others only let it go. */
	~URubberBand () override;

	/** Message 1 of a scroll value: the next painting erases everything. */
	void updateFrom (CmObject* sender, int32 message) override;

	void setLimits (const URect& area) { limits = area; }
	/** A new rectangle (with redraw: hidden before, shown after); a moving
	 * band grabs it at the mouse. */
	void setRect (const URect& rect, const UPoint& mouse, bool redraw);
	/** Follows the mouse by the mode; the same point twice paints once. */
	void track (const UPoint& mouse);
	/** Paints the band unless it is empty in both directions. */
	void show ();
	/** Erases what the band painted. */
	void hide ();
	void getRect (URect& out) const { out = rect; }
	const URect& getRect () const { return rect; }
	uint16 getFlags () const { return flags; }
	bool isShown () const { return shown; }
	UOverlayWindow* getOverlay () const { return overlay; }

	/** The overlay serving the window, or null (not counted). */
	static UOverlayWindow* findConnection (UWindow* window);
	/** The records now in the list. */
	static int32 countConnections ();

private:
	UView* viewer = nullptr; ///< not counted
	URect rect;
	URect limits {-2147483647, -2147483647, 2147483647, 2147483647};
	UPoint grabOffset;
	UPoint lastPoint;
	uint16 flags = 0;
	UOverlayWindow* overlay = nullptr; ///< counted
	UView* scroller = nullptr;         ///< whose values the band hears; not counted
	bool redrawAll = true;
	bool shown = false;

	void observeScrolling ();
	void paint ();
};

/** Which overlay window serves which window (neither counted). */
class TransWindowConnection : public CmObject
{
public:
	DECLARE_CMCLASS (TransWindowConnection, CmObject)

	TransWindowConnection (UWindow* window = nullptr, UOverlayWindow* overlay = nullptr)
	: window (window), overlay (overlay)
	{
	}

	UWindow* window;
	UOverlayWindow* overlay;
};
