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
	const int32 change = list->rowAtY (mouse.y) - list->rowAtY (pressY);
	return std::max (change, -topRow);
}

void PTVLMoveFeedback::placeCopy (Copy& entry, const MEVDragOffset& change)
{
	MEVMoveFeedback::placeCopy (entry, change);
	const int32 target = entry.row + change.rows;
	if (change.rows == 0 || target < 0 || target >= list->countRows ())
		return;
	MEvent* track = list->getRowTrack (target);
	MEvent* source = entry.context->getTrackEvent ();
	if (!track || !source || track->isLocked () ||
	    !(track->isTypeOf (source->getClassName ()) || source->isTypeOf (track->getClassName ())))
		return;
	if (MEditContext* context = list->getViewContextAt (target))
		entry.drawContext = IPtr<MEditContext>::share (context);
}
