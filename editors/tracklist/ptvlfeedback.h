// The event area's drag feedbacks: what a drop would do, shown while a drag
// hovers over the track rows. The list picks one when the drag enters:
//
// - PTVLMoveFeedback: the list's own event selection, up to 20 events: the
//   images of the dragged events at the place and in the row where the drop
//   would put them, drawn from copies of the events (the event viewers'
//   MEVMoveFeedback), so that the project's events never move before the
//   drop: the root's lock is held only by the command the drop commits and
//   the engine never plays a feedback position. A copy whose target row's
//   track does not take it is not drawn: the drop leaves its event where
//   it is (past the last row it shows in its own row where the drop makes
//   a track for it: the list takes new tracks and the track limits leave
//   room; nowhere otherwise).
// - PTVLDragFeedback: more than 20 events: the plain outline of the
//   dragged rectangle, its rows counted as the drop counts them.
// - PShuffleFeedback: while the list shuffles: a green line on each target
//   row where that row's dragged events would be shuffled in.
// - PTVLInsertFeedback: material dragged in from elsewhere (files, clips):
//   a blue insertion bar at the pointer over the row under it.
//
// The dragged rows stop at the first row: the row shift never lifts the top
// dragged row above row 0. A track's shown lanes are rows of their own
// under it: the outline of events of one such row snaps onto the tops of
// the lanes it passes. Main thread only.
#pragma once

#include "editors/eventedit/mevfeedback.h"
#include "model/edit/meventorder.h"

class MTimeView;
class PTrackViewList;

/** One event taking part in the list's move feedback, keyed by the stacking
 * order of the project's event (MEventSorter): the event it holds (the copy
 * drawn, when it owns it; the project's events are never changed), that
 * event's start when the record was made, the list row holding it, the
 * row's view and the event's context. A record that owns its event releases
 * it when it goes; records move, never copy. */
struct MMoveUndoStruct : MEventSorter
{
	MMoveUndoStruct (MEvent* stacked, MEvent* held, bool owns, int32 listRow, MTimeView* rowView,
	                 MEditContext* context, int32 copyIndex);
	MMoveUndoStruct (MMoveUndoStruct&& other) noexcept;
	MMoveUndoStruct& operator= (MMoveUndoStruct&& other) noexcept;
	MMoveUndoStruct (const MMoveUndoStruct&) = delete;
	MMoveUndoStruct& operator= (const MMoveUndoStruct&) = delete;
	~MMoveUndoStruct ();

	bool ownsEvent = false;
	double savedStart = 0.;  ///< the held event's start when filed, in its own time
	int32 listRow = 0;       ///< the row holding the project's event
	MTimeView* rowView = nullptr;      ///< that row's view (the list's own when the row has none)
	MEditContext* context = nullptr;   ///< the project's event's context (held by the copy's entry)
	int32 copyIndex = -1;    ///< the feedback's copy drawn for the event
};

/** Rows of a drag as the drop counts them: the pointer's row less the row
 * where it was pressed, held so that the top dragged row stays at row 0 or
 * below. */
int32 tvlRowShift (PTrackViewList* list, int32 pressY, int32 y, int32 topRow);

class PTVLDragFeedback : public GDragFeedback
{
public:
	PTVLDragFeedback (PTrackViewList* list, UDragPack* pack);

	/** The base's position (snapped by the list), its y moved so that the
	 * outline's top lands on the target row as the drop places the rows;
	 * snapping to lanes, on the top of the target row's lane when that row
	 * belongs to shown lanes. */
	bool computePosition (UDragPack* pack, const UPoint& where, UPoint& out) override;
	bool snapsToLanes () const { return snapLanes; }

protected:
	PTrackViewList* list;
	int32 topRow = 0; ///< the first row holding a dragged event
	int32 pressY = 0; ///< the pointer's y where the drag started
	bool snapLanes = false; ///< every dragged event lies in one row, and that row shows lanes
};

class PTVLMoveFeedback : public MEVMoveFeedback
{
public:
	/** Collects the moved events (collectMovedEvents). */
	PTVLMoveFeedback (PTrackViewList* list, UDragPack* pack);

	/** The copies drawn; the area grown by 10 pixels on the left, 2 on the
	 * right and 1 at the bottom. */
	void drawFrame (UDragPack* pack, URect& rect, bool draw) override;
	/** The whole list is redrawn so that no image of the drag remains. */
	void hide (UDragPack* pack, UView* target) override;

protected:
	/** Files a copy of every selected event of the list's rows, row by row
	 * in list order. */
	void collectMovedEvents ();
	int32 computeRowChange () override;
	/** The start as the event viewers' copies; the context of the target
	 * row when its track takes the row's events (asked once a row and step),
	 * hidden when that row's track refuses them. */
	void placeCopy (Copy& copy, const MEVDragOffset& offset) override;

	PTrackViewList* list;
	int32 topRow = 0; ///< the first row holding a dragged event
	int32 pressY = 0; ///< the pointer's y where the drag started
	std::vector<MEditContext*> drawnIn; ///< per row, the context its copies are drawn in this step (null: their own)
	std::vector<bool> refused;          ///< per row, the target row's track takes none of its events this step
	/** The moved events in stacking order: the copies draw in it, so the
	 * topmost take of overlapping ones draws last. */
	std::vector<MMoveUndoStruct> records;

public:
	int32 countRecords () const { return int32 (records.size ()); }
	const MMoveUndoStruct& getRecord (int32 index) const { return records[size_t (index)]; }
};

class PShuffleFeedback : public MEVLineFeedback
{
public:
	PShuffleFeedback (PTrackViewList* list, UDragPack* pack);

	/** Each dragged row's line where its events will shuffle in on its
	 * target row, by the drop's own time difference (none when the target
	 * row's context starts elsewhere in time; the first row's then at the
	 * feedback x). */
	void drawFrame (UDragPack* pack, URect& rect, bool draw) override;

protected:
	PTrackViewList* list;
	UPoint origin;    ///< the feedback position where the drag started
	int32 pressY = 0; ///< the pointer's y there
};

class PTVLInsertFeedback : public MEVLineFeedback
{
public:
	PTVLInsertFeedback (PTrackViewList* list, UDragPack* pack);

	/** The bar over the row under the feedback y, as wide as the time views'
	 * cursor (at least 2 pixels), at the feedback x. */
	void drawFrame (UDragPack* pack, URect& rect, bool draw) override;
	/** The base's position; over a row that shows lanes its y goes to the
	 * top of the lane under the pointer. */
	bool computePosition (UDragPack* pack, const UPoint& where, UPoint& out) override;
	/** The bar's rectangle for the current position. */
	URect barRect () const;

protected:
	PTrackViewList* list;
};
