// Drops of material from elsewhere on an event viewer: a transfer matrix,
// the events another edit view drags (the project window's takes), or
// objects a context takes (clips). The material becomes a transfer matrix
// and is placed on the rows under the pointer at the snapped drop time, as
// one undoable step "Insert". Main thread only.
#include "editors/eventedit/meventviewer.h"

#include "framework/edit/gselection.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "model/data/meditmethods.h"
#include "model/data/mtransfermatrix.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"
#include "ui/app/ucontroller.h"
#include "ui/dnd/udragpack.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cstdint>
#include <vector>

MTransferMatrix* MEventViewer::newDropMatrix (UDragPack* pack)
{
	if (!pack || pack->isSourceView (this))
		return nullptr;
	const int32 count = pack->countObjects ();
	for (int32 i = 0; i < count; i++)
		if (auto* matrix = FCast<MTransferMatrix> (pack->getObject (i, "MTransferMatrix")))
		{
			matrix->addRef ();
			return matrix;
		}
	// Another edit view's selection: its events, as that view would copy them.
	if (auto* dragged = FCast<GSelection> (pack->getObject (0, "GSelection")))
	{
		auto* source = dynamic_cast<MEditUnit*> (dragged->getViewer ());
		if (!source || source == static_cast<MEditUnit*> (this) || dragged->count () == 0)
			return nullptr;
		return source->createTransferMatrix (dragged);
	}
	// Objects a context takes (a clip of the pool).
	auto* matrix = new MTransferMatrix;
	for (int32 i = 0; i < count; i++)
		if (CmObject* object = pack->getObject (i, "CmObject"))
		{
			bool taken = false;
			for (int32 c = 0; c < countContexts () && !taken; c++)
				if (MEditContext* context = getContextAt (c))
					taken = context->canAccept (static_cast<FObject*> (object));
			if (!taken)
				continue;
			MTransferEvent record;
			record.object = sharePtr<FUnknown> (static_cast<FObject*> (object));
			matrix->addEvent (record);
		}
	if (matrix->countMediaEvents () == 0)
	{
		matrix->release ();
		return nullptr;
	}
	return matrix;
}

bool MEventViewer::acceptsDrop (const UPoint& where, UDragPack* pack)
{
	if (!pack || pack->isSourceView (this))
		return MTimeView::acceptsDrop (where, pack);
	if (!getContextRoot () || !MEditUnit::getContext ())
		return false;
	auto matrix = IPtr<MTransferMatrix>::adopt (newDropMatrix (pack));
	return matrix != nullptr || MTimeView::acceptsDrop (where, pack);
}

bool MEventViewer::onDrop (const UPoint& where, UDragPack* pack)
{
	if (!pack || pack->isSourceView (this))
		return MTimeView::onDrop (where, pack);
	const int32 result = dropForeign (where, pack);
	if (result != 0)
	{
		pack->setDropResult (result);
		return true;
	}
	return MTimeView::onDrop (where, pack);
}

int32 MEventViewer::dropForeign (const UPoint& where, UDragPack* pack)
{
	MRoot* root = getContextRoot ();
	if (!root || !MEditUnit::getContext ())
		return 0;
	// Shift offers a single object to the event under it.
	if (UController* controller = UController::instance (); controller && (controller->getModifiers () & 1))
		return dropOnEvent (where, pack);
	auto matrix = IPtr<MTransferMatrix>::adopt (newDropMatrix (pack));
	if (!matrix)
		return 0;
	TTime dropped (secondsDomain, std::max (0., timeAt (where.x)));
	snapTime (dropped, where.y, this, 0);
	const double time = std::max (0., dropped.seconds ());
	int32 row = -1;
	if (!isVerticalMoveLocked ())
	{
		if (!getRowAt (where.y, row))
			row = -1;
		else if (hasTimeDependentRows ())
			row -= getRowOffsetAt (time);
	}
	if (GSelection* selection = getSelection (); selection && selection->getKind () == GSelection::kObjects &&
	                                             selection->count () > 0)
	{
		beginSelectionChange (selection);
		selection->removeAll ();
		endSelectionChange (selection);
	}
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	if (!placeTransferData (*matrix, macro.get (), row, kTransferAlignSnap, 0, time) || macro->countCommands () == 0)
		return 0;
	MCommandPreparer preparer (root, macro.get ());
	return preparer.commit (translateText16 (u"Insert")) ? 2 : 0;
}

bool MEventViewer::placeTransferData (MTransferMatrix& matrix, MMacroCommand* macro, int32 row, int32 flags,
                                      int32 copyMode, double time, double* outTime)
{
	MEditContext* target = row >= 0 ? getContext (row, time) : MEditUnit::getContext ();
	if (!target || !macro)
		return false;
	// A row inside the target context; a context of one row keeps the
	// events' own rows (lanes).
	int32 first = 0, last = 0;
	const bool rows = getContextRows (target, first, last);
	const int32 inContext = row >= 0 && rows && last > first ? std::max (0, row - first) : -1;
	if (matrix.countTracks () <= 1)
		return MEditUnit::buildEditCommand (matrix, macro, inContext, flags, copyMode, time, outTime, target);

	// Several tracks: each on the context at its row offset from the
	// target's, as the tracks lay to each other in their view; tracks
	// without one stay out. A viewer that gives contexts rows (the event
	// editor's bands) counts by those, else by the contexts' own rows.
	auto rowOf = [this] (MEditContext* context) {
		int32 top = 0, bottom = 0;
		return getContextRows (context, top, bottom) ? top : getContextRow (context);
	};
	auto contextAtRow = [&] (int32 wanted) -> MEditContext* {
		for (int32 i = 0; i < countContexts (); i++)
		{
			MEditContext* context = getContextAt (i);
			int32 top = 0, bottom = 0;
			if (context && getContextRows (context, top, bottom))
			{
				if (wanted >= top && wanted <= bottom)
					return context;
			}
			else if (MEditContext* found = findContextAt (wanted, time))
				return found;
		}
		return nullptr;
	};
	int32 firstRow = INT32_MAX;
	std::vector<IPtr<MTransferTrack>> tracks;
	for (int32 t = 0; t < matrix.countTracks (); t++)
	{
		tracks.push_back (sharePtr (matrix.getTrack (t)));
		firstRow = std::min (firstRow, matrix.getTrack (t)->row);
	}
	const int32 offset = rowOf (target) - firstRow;

	// One snap offset for the block: the first track's first event's.
	double at = time;
	if ((flags & kTransferAlignSnap) && tracks.front ()->countEvents () > 0)
		if (MEvent* lead = tracks.front ()->getEvent (0))
			at = std::max (0., time - target->toGlobalLength (lead, lead->getSnapPosition ()));
	const int32 trackFlags = flags & ~kTransferAlignSnap;
	const MTransferMatrix::Range& ticks = matrix.getMusicalRange ();
	const MTransferMatrix::Range& seconds = matrix.getLinearRange ();
	const MTransferMatrix::Range& bars = matrix.getBarRange ();
	// Each track goes into a matrix of its own for its placement and comes
	// back after it, so the matrix ends as it began (in the same order).
	auto one = IPtr<MTransferMatrix>::adopt (new MTransferMatrix);
	one->setSourceContainer (matrix.getSourceContainer ());
	bool placed = false;
	bool failed = false;
	for (const IPtr<MTransferTrack>& track : tracks)
	{
		MEditContext* context = failed ? nullptr : contextAtRow (offset + track->row);
		matrix.moveTrackTo (track.get (), *one);
		if (context)
		{
			one->setRanges (ticks.start, ticks.end, seconds.start, seconds.end, bars.start, bars.end);
			if (MEditUnit::buildEditCommand (*one, macro, -1, trackFlags, copyMode, at, outTime, context))
				placed = true;
			else
				failed = true;
		}
		one->moveTrackTo (track.get (), matrix);
	}
	if (failed)
		return false;
	// The matrix's media into the target.
	if (matrix.countMediaEvents () > 0)
	{
		for (const IPtr<MTransferTrack>& track : tracks)
			matrix.moveTrackTo (track.get (), *one);
		const bool done = MEditUnit::buildEditCommand (matrix, macro, inContext, flags, copyMode, time, outTime, target);
		for (const IPtr<MTransferTrack>& track : tracks)
			one->moveTrackTo (track.get (), matrix);
		if (!done)
			return false;
		placed = true;
	}
	return placed;
}
