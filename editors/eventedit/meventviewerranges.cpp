// The event viewer's range operations: split, cut and delete time, insert
// silence, crop, cut and delete inside the range, and the drop of a range
// (move or duplicate). Each works on every context of the edit unit,
// restricted to the rows the range selects, as one step.
#include "editors/eventedit/meventviewer.h"

#include "editors/timeedit/ptimescale.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mpostcommands.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/meventfilter.h"
#include "model/data/mtransfermatrix.h"
#include "model/data/prangeselection.h"
#include "model/edit/meventorder.h"
#include "model/root/mroot.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/dnd/uclipboard.h"
#include "ui/translation/utranslator.h"

#include <memory>

namespace
{

/** The rows of the range and the iterator's own filter, both must accept. */
class RangeRowFilter : public MEventFilter
{
public:
	RangeRowFilter (const PRangeSelection* range, int32 origin, int32 offset, const MEventFilter* own)
	: rows (range, origin, offset), own (own)
	{
	}
	// The range's rows are asked first; an iterator that had no filter of its own adds no further
	// condition.
	bool accept (MEvent* event) const override { return rows.accept (event) && (!own || own->accept (event)); }

private:
	MRangeSelVerticalFilter rows;
	// Borrowed from the iterator and may be null.
	const MEventFilter* own;
};

// Ties an action name to the title of its undo step and to whether the material is copied first.
struct RangeEdit
{
	const char8* name;
	const char16* title;
	// Also changes how editRange answers: a query gets yes without a trial, and an empty range
	// gives -1 instead of 0.
	bool copiesFirst;
};

// A name added here also needs its branch in editRange's prepare, because names without one fall
// through to deleteRange, as "Cut" and "Delete" do on purpose.
const RangeEdit kRangeEdits[] = {
    {"Split Range", u"Split Range", false}, {"Cut Time", u"Cut Time", true},  {"Delete Time", u"Delete Time", false},
    {"InsertSilence", u"Insert Silence", false}, {"Crop Range", u"Crop", false}, {"Cut", u"Cut", true},
    {"Delete", u"Delete", false},
};

} // namespace

/** An event iterator of the context restricted to the range's rows (the
 * filter lives as long as the holder). */
struct MEventViewerRangeIterator
{
	// Null when the viewer gives no iterator for the context.
	std::unique_ptr<MAccessor> iterator;
	// Null when all rows take part. It is held on the heap, so the pointer given to the iterator
	// stays valid when the holder is returned by value.
	std::unique_ptr<RangeRowFilter> filter;
};

namespace
{

// Builds the iterator that limits an edit to the selected rows. The caller has to keep the holder
// for as long as the iterator is used.
MEventViewerRangeIterator rangeIterator (MEventViewer& viewer, MEditContext* context, PRangeSelection* range)
{
	MEventViewerRangeIterator out;
	out.iterator.reset (viewer.newEventIterator (0, context));
	// Viewers that work on all rows, or that lock vertical moves, have no rows to choose from, so
	// the iterator keeps its own filter alone.
	if (!out.iterator || viewer.hasViewFlag (MEventViewer::kAllRows) || viewer.isVerticalMoveLocked ())
		return out;
	int32 first = 0, last = 0;
	// A context without its own rows starts at row 0 of the viewer.
	if (!viewer.getContextRows (context, first, last))
		first = 0;
	int32 origin = -1;
	if (!viewer.hasOption (MEventViewer::kInvertedVertical))
	{
		origin = viewer.getMaxRow ();
		if (origin < 0)
			return out; // rows without a limit: every row
	}
	// The iterator's own filter is read before it is replaced, and the new one goes on asking it.
	// In the other order the new filter would be handed itself.
	out.filter = std::make_unique<RangeRowFilter> (range, origin, first, out.iterator->getFilter ());
	out.iterator->setFilter (out.filter.get ());
	return out;
}

} // namespace

// Prepares the edit context by context into one preparer and commits at the end, so that a refusal
// on the way changes no context. Answers -1 for an unknown name or a refused edit, 0 when there is
// nothing to do and 1 when it was done or can be done.
int32 MEventViewer::editRange (GAction* action, bool query)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	const RangeEdit* edit = nullptr;
	for (const RangeEdit& candidate : kRangeEdits)
		if (action->getName () == ConstString (candidate.name))
			edit = &candidate;
	if (!edit)
		return -1;
	if (!range || range->count () == 0)
		return edit->copiesFirst ? -1 : 0;
	if (query && edit->copiesFirst)
		return 1;
	TTime startTime, endTime;
	range->getRange (startTime, endTime);
	const double start = startTime.seconds ();
	const double length = endTime.seconds () - start;
	MRoot* root = getContextRoot ();
	if (!root)
		return 0;
	const ConstString name (edit->name);
	auto is = [&name] (const char8* text) { return name == ConstString (text); };
	// Adds one context's commands to the preparer, or only tests the edit when checkOnly is set. A
	// missing context, or one without edit methods, answers false. The start and length are
	// captured as plain numbers, so later changes to the range do not affect them.
	auto prepare = [&] (MCommandPreparer& preparer, MEditContext* context, bool checkOnly) {
		MEditMethods* methods = context ? context->getContainerEditMethods () : nullptr;
		if (!methods)
			return false;
		MEventViewerRangeIterator it = rangeIterator (*this, context, range);
		if (is ("Split Range"))
			return methods->splitRange (preparer, *context, checkOnly, false, it.iterator.get (), start, length);
		if (is ("Cut Time") || is ("Delete Time"))
			return methods->deleteTime (preparer, *context, checkOnly, false, it.iterator.get (), start, length);
		if (is ("InsertSilence"))
		{
			// The spans come from the viewer's current context where there is one, so that each
			// context opens the same time; the context itself is used only as a fallback.
			MEditContext* current = MEditUnit::getContext ();
			const MTransferSpans spans = MTransferSpans::fromSeconds (current ? *current : *context, start, length);
			return methods->insertTime (preparer, *context, spans, checkOnly, false, it.iterator.get ());
		}
		if (is ("Crop Range"))
			return methods->cropToRange (preparer, *context, checkOnly, it.iterator.get (), start, length);
		return methods->deleteRange (preparer, *context, checkOnly, it.iterator.get (), false, start, length);
	};
	if (query)
	{
		// A query tries the current context alone, into a preparer that is dropped without a
		// commit.
		MEditContext* first = MEditUnit::getContext ();
		if (!first)
			return 0;
		MCommandPreparer preparer (root);
		return prepare (preparer, first, true) ? 1 : 0;
	}
	// The material is taken before any command is prepared, while the events are still whole and
	// in place.
	if (edit->copiesFirst)
		if (auto matrix = IPtr<MTransferMatrix>::adopt (createTransferMatrix (range)))
			UClipboard::putObject (matrix.get ());
	// Time inserted or deleted on some contexts and refused on another (an
	// event that may not move, one across the time inside a crossfade) would
	// leave the contexts' material apart in time: the step is refused whole.
	const bool timeEdit = is ("InsertSilence") || is ("Cut Time") || is ("Delete Time");
	MCommandPreparer preparer (root);
	for (int32 i = 0; i < countContexts (); i++)
	{
		MEditContext* context = getContextAt (i);
		// The answer counts for time edits only. A split, crop or delete that finds nothing in one
		// context still goes on with the others.
		const bool done = prepare (preparer, context, false);
		// A split edge inside a take's crossfade leaves the take whole (its
		// split would drop the piece in the crossfade): refused whole, told.
		if (is ("Split Range") && context && context->getContainerEditMethods () &&
		    MEditMethods::keptWholeInCrossfade (preparer, *context, start, start + length))
		{
			tellTimeInsideCrossfade ();
			return -1;
		}
		// An empty length changes no time, and contexts without edit methods take no part, so
		// neither can refuse the step.
		if (!timeEdit || length <= 0. || !context || !context->getContainerEditMethods ())
			continue;
		// Inserted silence cuts at one point only, so its start is passed as both edges. For a
		// range from 4 to 6 s, silence asks about 4 alone, while deleting time asks about 4 and 6.
		const bool inCrossfade =
		    MEditMethods::keptWholeInCrossfade (preparer, *context, start, is ("InsertSilence") ? start : start + length);
		if (!done || inCrossfade)
		{
			// The crossfade is named first when both reasons apply. A lock is named only if it is
			// confirmed as the cause; any other refusal gives no message.
			if (inCrossfade)
				tellTimeInsideCrossfade ();
			else if (is ("InsertSilence") ? MEditMethods::insertTimeHeldByLock (*context, start)
			                              : MEditMethods::deleteTimeHeldByLock (*context, start))
				tellTimeHeldByLock ();
			return -1; // nothing committed: the preparer goes with its commands
		}
	}
	if (preparer.isEmpty ())
		return 0;
	if (is ("Cut") || is ("Delete"))
	{
		// After a cut or delete the range closes to its start, so a range from 4 to 6 s becomes an
		// empty one at 4. Start and length were read before, and the commands are already
		// prepared.
		beginSelectionChange (range);
		range->setEnd (startTime);
		endSelectionChange (range);
	}
	return preparer.commitWithAction (action, translateText16 (edit->title)) ? 1 : 0;
}

// Builds one macro from up to four parts, in this order: removal of the source (moves only),
// clearing of overlaps, the paste, and the move of the range selection. Undo thus takes back the
// material and the selection together.
int32 MEventViewer::moveCopyRange (GAction* action, bool query)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (!range || range->count () == 0)
		return 0;
	auto* origin = FCast<UPoint> (action->getObjectAttribute ("Origin"));
	auto* destination = FCast<UPoint> (action->getObjectAttribute ("Destination"));
	if (query || !origin || !destination)
		return -1;
	const bool isMove = action->getName () == ConstString ("Move");
	MRoot* root = getContextRoot ();
	MEditContext* current = MEditUnit::getContext ();
	if (!root || !current)
		return -1;
	int32 rowDelta = 0;
	if (!isVerticalMoveLocked ())
	{
		int32 from = 0, to = 0;
		// Both points must lie on a row; otherwise the material keeps its rows.
		if (getRowAt (origin->y, from) && getRowAt (destination->y, to))
			rowDelta = to - from;
	}
	// The first row to paste to. A range from track 3 dropped two rows further gives 5; a range
	// over all tracks counts from 0.
	const int32 row = (range->hasFlag (PRangeSelection::kAllTracks) ? 0 : range->getFirstTrack ()) + rowDelta;
	TTime startTime, endTime;
	range->getRange (startTime, endTime);
	// The range's start goes to the snapped time under the destination, and the origin serves only
	// for the rows. A range from 4 to 6 s dropped at 9.1 and snapped to 9 gives a delta of 5 and
	// lands on 9 to 11.
	TTime dropped (secondsDomain, timeAt (destination->x));
	snapTime (dropped, destination->y, this, 0);
	const double start = startTime.seconds ();
	const double length = endTime.seconds () - start;
	const double delta = dropped.seconds () - start;
	action->removeAttribute ("Origin");
	action->removeAttribute ("Destination");
	// The material is collected before the removal is prepared. Without a matrix there is nothing
	// to paste, and the drop ends with no change.
	auto matrix = IPtr<MTransferMatrix>::adopt (createTransferMatrix (range, false, isMove ? 1 : 0));
	if (!matrix)
		return 1;
	auto paste = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	// Built first but added to the main macro later, so a paste that cannot be built ends the drop
	// before anything is removed.
	if (!MEditUnit::buildEditCommand (*matrix, paste.get (), row, kTransferKeepPriorities, 2,
	                                  matrix->getLinearRange ().start + delta))
		return -1;
	auto main = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	if (isMove)
	{
		auto removal = IPtr<MMacroCommand>::adopt (new MMacroCommand);
		// This preparer writes into the removal macro and is not committed itself; its commands
		// run as part of the main one.
		MCommandPreparer remover (root, removal.get ());
		for (int32 i = 0; i < countContexts (); i++)
			if (MEditContext* context = getContextAt (i))
				if (MEditMethods* methods = context->getContainerEditMethods ())
				{
					MEventViewerRangeIterator it = rangeIterator (*this, context, range);
					methods->deleteRange (remover, *context, false, it.iterator.get (), true, start, length);
				}
		// An empty macro is left out and freed by its pointer.
		if (removal->countCommands () > 0)
		{
			removal->addRef (); // the main macro takes it over
			main->addCommand (removal.get ());
		}
	}
	const bool shiftHeld = UController::instance () && (UController::instance ()->getModifiers () & 1);
	// Without the modifier, contexts that remove overlaps get the landing time cleared, which has
	// the source's length: 9 to 11 s in the example above.
	if (!shiftHeld)
	{
		auto overlaps = IPtr<MMacroCommand>::adopt (new MMacroCommand);
		for (int32 i = 0; i < countContexts (); i++)
			if (MEditContext* context = getContextAt (i))
				if (MEditMethods* methods = context->getContainerEditMethods (); methods && methods->removesOverlaps ())
					overlaps->addCommand (new MRemoveRangePostCommand (context, start + delta, length));
		if (overlaps->countCommands () > 0)
			{
			overlaps->addRef ();
			main->addCommand (overlaps.get ());
		}
	}
	paste->addRef ();
	main->addCommand (paste.get ());
	PRangeSelection* before = range->clone ();
	PRangeSelection* after = range->clone ();
	after->select (TTime (secondsDomain, start + delta), TTime (secondsDomain, start + delta + length));
	after->shiftTracks (rowDelta, true);
	// The command receives the raw pointer, so a reference of our own keeps the moved range alive
	// until it is read again after the commit.
	auto moved = IPtr<PRangeSelection>::share (after);
	main->addCommand (new PRangeSelectionMoveCommand (root, before, after));
	// The preparer is laid over the finished main macro and adds nothing to it; it only commits it
	// as one step.
	MCommandPreparer preparer (root, main.get ());
	if (preparer.commitWithAction (action, translateText16 (isMove ? u"Move Range" : u"Duplicate Range")))
	{
		// The command moves the project window's range; this view's follows
		// the dropped material too.
		beginSelectionChange (range);
		// Done only after a successful commit, so a failed one leaves this view's range on the old
		// place.
		range->assign (*moved);
		endSelectionChange (range);
	}
	return 1;
}

namespace {

/** A refused edit of time, said once in the transient message. */
void tellRefusedTime (const char16* text)
{
	// The popup is an optional service; where none is set, the refusal stays silent.
	if (uiServices ().showPopupMessage)
		uiServices ().showPopupMessage (text, 4000);
}

} // namespace

// Called by editRange just before it gives up, so the text may say that nothing was changed.
void MEventViewer::tellTimeInsideCrossfade ()
{
	tellRefusedTime (getTranslatedLiteral ("The time starts or ends inside a crossfade, where an event cannot be cut: "
	                                       "nothing was changed. Move the range past the crossfade, or remove the "
	                                       "crossfade first."));
}

// Used only when no crossfade is the cause and a lock has been confirmed at the time in question.
void MEventViewer::tellTimeHeldByLock ()
{
	tellRefusedTime (getTranslatedLiteral ("An event at or after the time is locked and cannot be cut or moved: nothing "
	                                       "was changed. Unlock it first, or choose a time after it."));
}
