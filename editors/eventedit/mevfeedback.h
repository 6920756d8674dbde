// The drag feedbacks of an event viewer (meventviewer.h): while events are
// dragged over the viewer they show what the drop would do.
//
// - MEVInsertFeedback: material dragged in from elsewhere: a 2-pixel line at
//   the drop x over the band of the row under the pointer (colour index 18).
// - MEVShuffleFeedback: the view's own event selection in shuffle mode: a
//   2-pixel line where the first context's block will land (the edge the
//   drop finds, for a move or a copy as the held keys make it) as high as
//   the first dragged event, moved with the row change (colour index 15).
// - MEVMoveFeedback: the view's own event selection otherwise: the dragged
//   events drawn through the view's event image at their would-be places and
//   rows, over the view's overlay.
//
// The move feedback never touches the project's events: it files a copy of
// every selected event (with its context) when the drag enters and, at each
// mouse step, places the copies at the drag's offset (a seconds change in
// linear contexts, a tick change in musical ones, the row change) and draws
// them. No model lock is taken while the pointer moves; readers of the
// project (the engine, other views) are never stalled by a drag, and the
// root's write lock is taken only by the command the drop commits.
//
// Placing a copy is a hook (placeCopy): a view whose rows are contexts (the
// project window's track rows) moves the copy into the context under its
// new row instead of changing its row. The pack owns the feedback. Main
// thread only.
#pragma once

#include "framework/edit/gdragfeedback.h"

#include "core/iptr.h"

#include <vector>

class MEditContext;
class MEvent;
class MEventViewer;
class MTimeView;

/** The time of a drag step: how far the dragged events move. */
struct MEVDragOffset
{
	double seconds = 0.; ///< in linear contexts, global seconds
	double ticks = 0.;   ///< in musical contexts, musical ticks
	int32 rows = 0;      ///< the row change (0 when vertical moves are locked)
	bool timeMoved = false;
};

/** The base of the two line feedbacks: a view and the fill of a line. */
class MEVLineFeedback : public GDragFeedback
{
public:
	MEVLineFeedback (MTimeView* view, UDragPack* pack);

protected:
	MTimeView* view;
	MEventViewer* eventViewer; ///< the view as an event viewer, or null
	/** Fills the rectangle with the named colour over the view. */
	void fillLine (const URect& rect, int32 colorIndex);
};

class MEVInsertFeedback : public MEVLineFeedback
{
public:
	MEVInsertFeedback (MTimeView* view, UDragPack* pack) : MEVLineFeedback (view, pack) {}
	void drawFrame (UDragPack* pack, URect& rect, bool draw) override;
};

/** What a dragged event was when the drag entered: the project's event,
 * its local start, row and context. The feedback moves copies, so these
 * stay the truth the drop starts from; the copies are drawn in the order of
 * these records (by global start, then by row), as the viewer draws its
 * events. */
struct EvMoveUndoStruct
{
	IPtr<MEvent> original; ///< the project's event, never changed here
	IPtr<MEditContext> context; ///< the original's context
	double start = 0.;       ///< the original's local start when filed
	double globalStart = 0.; ///< ... in global seconds
	int32 row = 0;           ///< the original's row when filed
};

/** The copies a move feedback draws: one per dragged event. */
class MEVMoveFeedback : public GDragFeedback
{
public:
	/** The selected events of the view's selection (an event selection) are
	 * copied; the copies' selected flag is set so they draw as selected. */
	MEVMoveFeedback (MTimeView* view, UDragPack* pack);
	~MEVMoveFeedback () override;

	void drawFrame (UDragPack* pack, URect& rect, bool draw) override;
	/** Drawn straight on an event viewer, the viewer draws the copies with
	 * each redraw while the feedback is shown. */
	void show (UDragPack* pack, UView* target) override;
	void hide (UDragPack* pack, UView* target) override;
	/** The copies at their current places through the view's image; the
	 * area they cover (empty when none is drawn). */
	URect drawCopies (UDrawPort& port);

	/** A copy with the record of its original; the first copy is the
	 * first selected event, which the offset follows. */
	struct Copy : EvMoveUndoStruct
	{
		IPtr<MEvent> copy;     ///< what is placed and drawn
		IPtr<MEditContext> drawContext; ///< where the copy is drawn (placeCopy)
		bool hidden = false; ///< not drawn this step: the drop leaves its original where it is
	};
	int32 countCopies () const { return int32 (copies.size ()); }
	const Copy& getCopy (int32 index) const { return copies[size_t (index)]; }
	/** The offset of the current position (the last step's). */
	const MEVDragOffset& getOffset () const { return offset; }
	/** Places every copy for the current position and answers the offset
	 * (what drawFrame does before drawing). */
	const MEVDragOffset& placeCopies ();

protected:
	MTimeView* view;
	MEventViewer* eventViewer; ///< the view as an event viewer, or null
	std::vector<Copy> copies;
	std::vector<int32> drawOrder; ///< copies by their records' order, made on the first draw
	UPoint origin; ///< the feedback point at the start of the drag
	MEVDragOffset offset;
	UDragPack* stepPack = nullptr; ///< the pack of the step being drawn (its axis lock)

	/** Files a copy of the event (selected, so it draws as selected) with
	 * its context and row; false when the event cannot be copied. */
	bool fileCopy (MEvent* event, MEditContext* context, int32 row);
	/** The offset for the current feedback point: the seconds change from the
	 * first copy's pixel movement (0 when x did not move or the first event
	 * is position-locked), the tick change of its context, the row change. */
	virtual MEVDragOffset computeOffset ();
	/** The row change between the origin and the current point; 0 here
	 * unless the view is an event viewer whose vertical moves are free. */
	virtual int32 computeRowChange ();
	/** Puts the copy at the offset: its start (from the original's, in
	 * seconds or ticks by its context's domain), its row through the event
	 * viewer's row rules, and the context it is drawn in (its own here). */
	virtual void placeCopy (Copy& copy, const MEVDragOffset& offset);
};

class MEVShuffleFeedback : public MEVLineFeedback
{
public:
	MEVShuffleFeedback (MTimeView* view, UDragPack* pack);
	~MEVShuffleFeedback () override;
	/** Also true when the held keys turned the drop from a move into a
	 * copy or back: the line moves with them. */
	bool computePosition (UDragPack* pack, const UPoint& where, UPoint& out) override;
	/** The line where the first context's block lands, for the drop the
	 * held keys make (a move or a copy), on the first event's row moved by
	 * the row change. */
	void drawFrame (UDragPack* pack, URect& rect, bool draw) override;

protected:
	IPtr<MEvent> first; ///< the first dragged event
	IPtr<MEditContext> firstContext;
	std::vector<IPtr<MEvent>> block; ///< the dragged events of the first context
	UPoint origin;
	UPoint pointer;           ///< the last pointer the position was computed for
	bool drawnAsCopy = false; ///< the drop kind the line was last placed for
};
