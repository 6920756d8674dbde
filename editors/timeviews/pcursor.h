// The position cursor of a time view: a thin vertical line shown in an
// overlay above the view (a UOverlayView added to the view's parent), so
// that moving it never redraws the events under it. The line has an edge
// colour in its first and last column and the fill colour between them.
//
// Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ubrush.h"

class UOverlayView;
class UView;
class PCursorImageView;

class PCursor : public CmObject
{
public:
	DECLARE_CMCLASS (PCursor, CmObject)

	/** Fill black at 70 %, edge white at 80 %; attached to the view when
	 * one is given. */
	explicit PCursor (UView* host = nullptr);
	/** The brushes; not attached. */
	PCursor (const PCursor& other);
	~PCursor () override;

	/** Moves the overlay to the view (a child of the view's parent), or
	 * takes it away (null). Nothing for the current host. */
	void attach (UView* view);
	UView* getHost () const { return host; }
	/** The cursor on the rectangle (the host's coordinates), widened by a
	 * pixel on either side and clipped to the host's visible part. */
	void setRect (const URect& rect);
	void setFillBrush (const UBrush& brush);
	void setEdgeBrush (const UBrush& brush);
	const UBrush& getFillBrush () const { return fill; }
	const UBrush& getEdgeBrush () const { return edge; }
	/** Always true. */
	bool usesOverlay () const { return true; }
	/** The overlay while attached to a host with a parent, else null. */
	UOverlayView* getOverlay () const { return overlay; }
	/** The width last placed (the widened rectangle's); 0 until then. */
	int32 getWidth () const { return width; }

private:
	UView* host = nullptr;
	UBrush fill;
	UBrush edge;
	int32 width = 0;
	UOverlayView* overlay = nullptr;   ///< counted
	PCursorImageView* image = nullptr; ///< the overlay's child

	void updateImage ();
};
