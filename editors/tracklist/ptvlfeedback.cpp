// The event area's move feedback (ptvlfeedback.h).
#include "editors/tracklist/ptvlfeedback.h"

#include "editors/tracklist/ptracklist.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "model/edit/meventselection.h"
#include "ui/dnd/udragpack.h"

#include <algorithm>

PTVLMoveFeedback::PTVLMoveFeedback (PTrackViewList* list, UDragPack* pack) : MEVMoveFeedback (list, pack), list (list)
{
	pressY = mouse.y;
	// The rows' own walk: every selected event with its row's context.
	copies.clear ();
	GSelection* selection = list ? list->getSelection () : nullptr;
	if (!selection)
		return;
	const bool flagged = FCast<MEventSelection> (selection) != nullptr;
	topRow = -1;
	list->walkRows (PTrackViewList::kLaneFilter, [&] (int32 row, MEditContext* context, MEvent* event) {
		if (!(flagged ? event->isSelected () : selection->contains (event)))
			return true;
		if (fileCopy (event, context, row) && topRow < 0)
			topRow = row;
		return true;
	});
	topRow = std::max (topRow, 0);
}

int32 PTVLMoveFeedback::computeRowChange ()
{
	if (!list || copies.empty () || (stepPack && (stepPack->getFlags () & UDragPack::kHorizontalActive)))
		return 0;
	// The pointer's rows, as the drop counts them.
	const int32 change = std::max (list->rowAtY (mouse.y) - list->rowAtY (pressY), -topRow);
	// Where each row's copies are drawn for this step: asked once a row.
	const int32 rows = list->countRows ();
	drawnIn.assign (size_t (rows), nullptr);
	for (int32 row = 0; row < rows && change != 0; row++)
	{
		const int32 target = row + change;
		MEditContext* from = list->getViewContextAt (row);
		MEvent* source = from ? from->getTrackEvent () : nullptr;
		MEvent* track = target >= 0 && target < rows ? list->getRowTrack (target) : nullptr;
		if (track && source && !track->isLocked () &&
		    (track->isTypeOf (source->getClassName ()) || source->isTypeOf (track->getClassName ())))
			drawnIn[size_t (row)] = list->getViewContextAt (target);
	}
	return change;
}

void PTVLMoveFeedback::placeCopy (Copy& entry, const MEVDragOffset& change)
{
	MEVMoveFeedback::placeCopy (entry, change);
	if (change.rows == 0 || entry.row < 0 || entry.row >= int32 (drawnIn.size ()))
		return;
	if (MEditContext* context = drawnIn[size_t (entry.row)])
		entry.drawContext = IPtr<MEditContext>::share (context);
}
