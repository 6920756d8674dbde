// Sprites: a small picture that follows the mouse above a window while
// something is dragged (a column header, a handle, a cell). USprite keeps
// the picture's size, the grab offset, its position in its host view's
// coordinates and the owner's drawing function; while shown, a USpriteView
// in the host's window draws it through the function with the port clipped
// to the host's visible part, so the picture never shows outside the host.
// The sprite is a dependent of the host while shown: when the host moves
// in its window (message 12) the sprite keeps its place relative to it.
//
// Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"
#include "ui/views/uview.h"

class UDrawPort;
class USprite;
class USpriteView;

class USprite : public CmObject
{
public:
	DECLARE_CMCLASS (USprite, CmObject)

	using DrawFunction = void (*) (UDrawPort& port, USprite& sprite);

	USprite () = default;
	/** With a host in a window: grab offset = grab point - the rectangle's
	 * top-left, position = that corner, size (0, 0, width, height). */
	USprite (UView* host, const URect& rect, DrawFunction draw, const UPoint& grabPoint, CmObject* client = nullptr);
	/** Copies function, client, rectangles and points; starts hidden. */
	USprite (const USprite& other);
	/** Hides first. */
	~USprite () override;

	/** Puts the sprite view into the host's window; nothing while shown or
	 * without a window. */
	void show ();
	/** Takes the sprite view out again; nothing while hidden. */
	void hide ();
	bool isShown () const { return view != nullptr; }
	/** Top-left = mouse - grab offset; an unchanged position does nothing. */
	void moveTo (const UPoint& mouse);
	void setDrawFunction (DrawFunction function);
	DrawFunction getDrawFunction () const { return drawFunction; }
	void setClient (CmObject* object) { client = object; }
	CmObject* getClient () const { return client; }
	/** The sprite view's frame follows the position (window coordinates). */
	void updatePosition (bool redraw);

	const URect& getSize () const { return size; }
	const UPoint& getPosition () const { return position; }
	const UPoint& getGrabOffset () const { return grabOffset; }
	UView* getHost () const { return host; }
	USpriteView* getView () const { return view; }

	void updateFrom (CmObject* sender, int32 message) override;

private:
	DrawFunction drawFunction = nullptr;
	CmObject* client = nullptr;
	URect size;
	UPoint grabOffset;
	UPoint position;
	UView* host = nullptr;
	USpriteView* view = nullptr;
};

class USpriteView : public UView
{
public:
	DECLARE_CMCLASS (USpriteView, UView)

	USpriteView (const URect& frame = URect (), USprite* sprite = nullptr) : UView (frame), sprite (sprite) {}
	USpriteView (const USpriteView& other) : UView (other), sprite (other.sprite) {}

	USprite* getSprite () const { return sprite; }
	void forgetSprite () { sprite = nullptr; }

	/** The owner's function with a port clipped to the host's visible part. */
	void draw (const URect& area) override;
	/** Never takes the mouse: the views below keep getting it. */
	bool hitTest (const UPoint&) const override { return false; }

private:
	USprite* sprite; ///< not counted
};
