// The event area's move feedback: the images of the dragged events at the
// place and in the row where the drop would put them, drawn from copies of
// the events (the event viewers' MEVMoveFeedback), so that the project's
// events never move before the drop: the root's lock is held only by the
// command the drop commits and the engine never plays a feedback position.
// A copy whose target row's track does not take it is drawn in its own
// row. Main thread only.
#pragma once

#include "editors/eventedit/mevfeedback.h"

class PTrackViewList;

class PTVLMoveFeedback : public MEVMoveFeedback
{
public:
	/** Files a copy of every selected event of the list's rows. */
	PTVLMoveFeedback (PTrackViewList* list, UDragPack* pack);

protected:
	/** Rows by the list's rows: the row under the pointer less the row
	 * where it was pressed, held so that the top dragged row stays at row 0
	 * or below. */
	int32 computeRowChange () override;
	/** The start as the event viewers' copies; the context of the target
	 * row when its track takes the row's events (asked once a row and step). */
	void placeCopy (Copy& copy, const MEVDragOffset& offset) override;

	PTrackViewList* list;
	int32 topRow = 0; ///< the first row holding a dragged event
	int32 pressY = 0; ///< the pointer's y where the drag started
	std::vector<MEditContext*> drawnIn; ///< per row, the context its copies are drawn in this step (null: their own)
};
