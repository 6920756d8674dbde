// The drag feedback of a viewer (framework/edit/gviewer.h): while a drag
// hovers over the viewer it shows where the objects would land: the outline
// of the dragged extent at the position (the pointer less the grab offset,
// snapped by the viewer, with the pack's axis locks) and, when the viewer
// has a text for the position, a label above and right of the pointer. The
// area it covers never reaches beyond the viewer's visible part. With flag
// 0x1 the viewer's crosshair follows. The pack owns it. Main thread only.
//
// Drawing modes: 0 (the default) draws on the overlay over the viewer's
// window (a veiled outline) and erases by clearing the overlay. 1 draws
// through the viewer's own port (the device its view tree draws on), 2 on
// the viewer's window itself (in window coordinates, cut to the viewer's
// visible part); both draw the plain outline and erase by having the
// viewer restore what lay under it: invalidated for the next update, or
// redrawn at once when the drawing must go now (a move, a hide while a
// button is held).
#pragma once

#include "core/fstring.h"
#include "ui/base/ugeometry.h"
#include "ui/dnd/udragpack.h"

class GViewer;
class UDrawPort;
class UOverlayDrawing;

class GDragFeedback : public IDragFeedback
{
public:
	enum Flags : int32
	{
		kCrossHair = 0x1, ///< the viewer's crosshair follows the drag
	};

	/** A drag from elsewhere: the extent is the size of the viewer's
	 * rectangle for the pack (0 without one). A drag of the viewer's own
	 * selection: the dragged rectangle (the viewer's selection rectangle,
	 * else its rectangle of the pack, else the pack's) sets the grab offset
	 * and the position from the start point; vertically the start is
	 * snapped unless viewer flag 0x2 holds the grab offset. */
	GDragFeedback (GViewer* viewer, UDragPack* pack);
	~GDragFeedback () override;
	GDragFeedback (const GDragFeedback&) = delete;
	GDragFeedback& operator= (const GDragFeedback&) = delete;

	void show (UDragPack* pack, UView* target) override;
	void hide (UDragPack* pack, UView* target) override;
	/** where: the pointer in the target's (the viewer's) coordinates. */
	void move (UDragPack* pack, UView* target, const UPoint& where) override;

	/** The position for a pointer (viewer coordinates): less the grab
	 * offset, snapped, x kept at the start with pack flag 0x4, y with 0x10;
	 * true when it differs from the current position. */
	virtual bool computePosition (UDragPack* pack, const UPoint& where, UPoint& out);
	/** The outline at the position (a drag of the own selection keeps the
	 * grab point under the pointer, its top not above 0); drawn when asked.
	 * rect: the outline grown by 2 (what drawing covers). */
	virtual void drawFrame (UDragPack* pack, URect& rect, bool draw);
	/** The label box for the current text and pointer; false without text. */
	bool getLabelRect (URect& out);
	/** Drawn through the overlay, or (draw false) the box redrawn. */
	void drawLabel (UDragPack* pack, UView* view, bool draw);
	/** Modes 1 and 2 draw into the window directly. */
	bool drawsDirectly () const { return drawMode != 0; }
	enum DrawModes : int32
	{
		kOverlayMode = 0,  ///< on the overlay over the window
		kViewPortMode = 1, ///< through the viewer's own port
		kWindowMode = 2,   ///< on the viewer's window
	};
	/** One of the modes above (any other value: the overlay); set before the
	 * feedback is shown. */
	void setDrawMode (int32 mode);
	int32 getDrawMode () const { return drawMode; }

	const UPoint& getGrabOffset () const { return grab; }
	const UPoint& getExtent () const { return extent; }
	const UPoint& getPosition () const { return position; }
	const URect& getDrawnArea () const { return drawn; }
	const String& getLabel () const { return label; }
	bool isShown () const { return shown; }
	int32 getFlags () const { return flags; }
	void setFlags (int32 bits) { flags = bits; }

protected:
	GViewer* viewer; ///< not counted: the pack drops its feedback before the viewer goes
	UPoint grab;
	UPoint extent;
	UPoint position;
	UPoint mouse;
	URect drawn;      ///< what the next erase clears, viewer coordinates
	URect viewerFrame;
	URect source;     ///< the dragged rectangle of an own drag
	String label;
	UOverlayDrawing* overlay = nullptr; ///< owned
	int32 flags = 0;
	int32 drawMode = kOverlayMode;
	bool own = false;
	bool shown = false;

	/** A port for drawing over the view (the viewer by default) in its
	 * coordinates, as the mode says; null without a view. */
	UDrawPort* beginDrawing (UView* view = nullptr);
	/** Erases the area (viewer coordinates): through the overlay, or the
	 * viewer restores it (redrawn now, else invalidated). */
	void erase (const URect& area, bool now);
	/** The area cut to the viewer's visible part. */
	URect clipToViewer (const URect& area) const;
	/** Asks the viewer for the label of the position. */
	bool readLabel (UDragPack* pack);
};
