// UFrame: a view that draws a frame element of the scheme around its
// content (work area, dialog frame, group frame with its title, separator,
// plain and rounded rectangles), or, by its kind, stays invisible or
// catches every click or every wheel turn. The view's name is the title.
//
// UPanel: the floating window kind (window type 1).
//
// UFullScreenWindow: a window of type 4 that covers one whole monitor; with
// "close-on-enter" or "close-on-escape" Escape (any modifiers) and a right
// click close it.
//
// Main thread only.
#pragma once

#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"

class UColor;

class UFrame : public UView
{
public:
	DECLARE_CMCLASS (UFrame, UView)

	/** Frame kinds (the skin's words). Other kinds go to the scheme as they
	 * are, inset 2. */
	enum Kind : int32
	{
		kWorkArea = 0,         ///< "workarea": inset 2
		kDialogFrame = 2,      ///< "dialogframe": a title adds its height on top
		kGroupFrame = 3,       ///< "groupframe": a title adds its height on top
		kTopTabInactive = 14,  ///< "toptab-inactive"
		kSeparator = 17,       ///< "separator": drawn in a pen of the brush's colour
		kMenuArrow = 18,       ///< "menuarrow": drawn in a pen of the brush's colour
		kSolidRect = -1,       ///< "solidrect": no inset
		kSolidRoundRect = -2,  ///< "solidroundrect": no inset
		kFrameRect = -3,       ///< "framerect": no inset
		kFrameRoundRect = -4,  ///< "frameroundrect": no inset
		kInvisible = -5,       ///< "invisible": draws nothing
		kMouseDownTrue = -6,   ///< "mousedowntrue": takes every click
		kWheelMoveTrue = -7,   ///< "wheelmovetrue": takes every "Wheel"
	};

	/** Kind kInvisible and a default brush (subclasses choose their kind). */
	UFrame ();
	/** The scheme's brush 17. */
	UFrame (const URect& size, int32 kind, const char16* title);
	/** The scheme's brush of that index. */
	UFrame (const URect& size, int32 kind, int32 brushIndex, const char16* title);
	/** A brush of the colour. */
	UFrame (const URect& size, int32 kind, const UColor& color, const char16* title);
	UFrame (const UFrame& other) = default;

	int32 getKind () const { return kind; }
	void setKind (int32 newKind);
	const UBrush& getBrush () const { return brush; }
	void setBrush (const UBrush& newBrush) { brush = newBrush; }
	/** Moves the right and bottom edges so that the client area gets the
	 * rectangle's width and height; nothing when both already match. */
	void setClientSize (const URect& newClient, bool invalidate);

	/** Kind kWheelMoveTrue answers "Wheel" with 1. */
	int32 handleMessage (FMessage* message) override;
	/** The scheme's element of the kind over the whole frame (nothing for
	 * kInvisible). */
	bool drawFrame (URect& area) override;
	/** Kinds 0 and above: the parent's background when there is a parent;
	 * else the frame's brush. */
	UBrush* getBackground () const override;
	/** Kind kMouseDownTrue takes the click; else the view's routing. */
	bool onMouseDown (const UPoint& where) override;
	/** The title; the client rectangle follows it. */
	void setName (const char16* text) override;
	/** Kinds -1 to -4: the whole frame; dialog and group frames with a title:
	 * the title's height plus 2 on top; else inset 2. The frame is redrawn. */
	void updateClientRect () override;

private:
	int32 kind = kInvisible;
	UBrush brush;
};

class UPanel : public UWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPanel, UWindow)

	UPanel () = default;
	/** A window of exactly the style given. */
	UPanel (const URect& size, uint32 style, const char16* name) : UWindow (size, style, name) {}

	int32 getWindowType () const override { return kFloatingWindow; }
	/** Its own background when set, else the scheme's brush 19. */
	UBrush* getBackground () const override;
};

class UFullScreenWindow : public UWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UFullScreenWindow, UWindow)

	UFullScreenWindow () = default;
	/** On the main screen's rectangle without "sizable", "title" and
	 * "frame", named "FullScreen"; then on the monitor (0 when negative)
	 * when it exists, with exactly its size as limits. */
	UFullScreenWindow (uint32 style, int32 monitor);

	int32 getWindowType () const override { return kFullScreenWindow; }
	/** The monitor's size as limits and its rectangle as frame; false for a
	 * monitor that does not exist. */
	bool moveToMonitor (int32 index) override;
	/** The monitor that holds the screen point. */
	bool moveToMonitorAt (const UPoint& screenPoint);
	/** With a close style: Escape, any modifiers, closes. */
	bool onKeyDown (const UKeyCode& key) override;
	/** With a close style: a right click closes. */
	bool onMouseDown (const UPoint& where) override;

private:
	bool closesByUser () const { return hasStyle (kCloseOnEnter | kCloseOnEscape); }
};
