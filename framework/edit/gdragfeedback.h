// The drag feedback of a viewer (framework/edit/gviewer.h): while a drag
// hovers over the viewer it draws the dragged rectangle where the drop would
// put it (the pointer less the grab offset, snapped by the viewer, with the
// pack's axis locks) and the viewer's feedback text, on the overlay of the
// viewer's window; with flag 0x1 the viewer's crosshair follows. The pack
// owns it. Main thread only.
#pragma once

#include "ui/base/ugeometry.h"
#include "ui/dnd/udragpack.h"

class GViewer;
class UOverlayDrawing;

class GDragFeedback : public IDragFeedback
{
public:
	enum Flags : int32
	{
		kCrossHair = 0x1, ///< the viewer's crosshair follows the drag
	};

	/** The grab offset: the pointer at the drag's start less the dragged
	 * object's top-left corner (the viewer's rectangle of the pack, else the
	 * pack's own); the vertical part only with viewer flag 0x2. */
	GDragFeedback (GViewer* viewer, UDragPack* pack);
	~GDragFeedback () override;
	GDragFeedback (const GDragFeedback&) = delete;
	GDragFeedback& operator= (const GDragFeedback&) = delete;

	void show (UDragPack* pack, UView* target) override;
	void hide (UDragPack* pack, UView* target) override;
	void move (UDragPack* pack, UView* target, const UPoint& where) override;

	/** The feedback position for a pointer position (viewer coordinates);
	 * true when it differs from the current one. */
	virtual bool trackPoint (UDragPack* pack, const UPoint& where, UPoint& out);
	/** Draws the dragged rectangle and the text at the position; the area
	 * it covered. */
	virtual void drawFeedback (UDragPack* pack, URect& drawn);

	const UPoint& getGrabOffset () const { return grab; }
	const UPoint& getPosition () const { return position; }
	const URect& getDrawnArea () const { return drawn; }
	bool isShown () const { return shown; }
	int32 getFlags () const { return flags; }
	void setFlags (int32 bits) { flags = bits; }

protected:
	GViewer* viewer; ///< not counted: the pack drops its feedback before the viewer goes
	UPoint grab;
	URect size;      ///< the dragged rectangle at (0, 0)
	UPoint position; ///< the rectangle's top-left corner now
	UPoint pointer;  ///< the pointer of the last move
	URect drawn;
	UOverlayDrawing* overlay = nullptr; ///< owned
	int32 flags = 0;
	bool shown = false;

	void erase ();
};
