// The event area's edits along time: repeat, duplicate and fill loop
// through the one repeat engine (editors/timeviews/mrepeatengine.h), the
// range's cut, delete time, cut time and drag (move or duplicate), the
// clearing of where copied material lands, and the event selection's
// delete, cut and move to the cursor. Each is one preparer (or macro) on
// the list's root submitted as one undoable step. Main thread only.
#include "editors/tracklist/ptracklist.h"

#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/mrepeatengine.h"
#include "framework/actions/gaction.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mpostcommands.h"
#include "model/context/mcontext.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/mtransfermatrix.h"
#include "model/data/prangeselection.h"
#include "model/edit/meventselection.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "ui/base/ugeometry.h"
#include "ui/dnd/uclipboard.h"
#include "ui/translation/utranslator.h"
#include "ui/views/ucommondialog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Picks the edit methods for one context: the container's own when it has them, otherwise the
// standard set, so callers can use the result without a null test.
MEditMethods& repeatMethods (MContext& context)
{
	MEditMethods* methods = context.getContainerEditMethods ();
	return methods ? *methods : MEditMethods::standard ();
}

bool repeatIsFolder (MEvent* track)
{
	auto* asTrack = FCast<MTrackEvent> (track);
	return asTrack && asTrack->isFolderTrack ();
}

bool repeatIsLane (MEvent* track)
{
	auto* asTrack = FCast<MTrackEvent> (track);
	return asTrack && asTrack->isLaneTrack ();
}

// Asks in the way that suits the selection's kind: for an MEventSelection the event's own selected
// state is read, for another selection the container is searched.
bool repeatChosen (GSelection* selection, MEvent* event)
{
	return FCast<MEventSelection> (selection) ? event->isSelected () : selection->contains (event);
}

/** The repeat settings kept while the program runs (the object "Repeat"
 * reads them and stores them back). */
struct RepeatSettings
{
	int32 count = 1;
	// Makes repeatEvents place with mode 1 instead of 0. Only an action that carries a repeat
	// count changes it; the dialog path keeps the last value.
	bool shared = false;
};
// The settings live in a function static, so they are built on first use and callers get a
// reference to the same object.
RepeatSettings& repeatSettings ()
{
	static RepeatSettings settings;
	return settings;
}

} // namespace

//------------------------------------------------------------------------
// The range's transfer and the clearing of the landing place
//------------------------------------------------------------------------

MTransferMatrix* PTrackViewList::createRangeTransfer ()
{
	// Hands a new matrix to the caller, who must adopt it. Null means that there is no range or an
	// empty one; a range whose rows yield nothing still gives a matrix, without tracks.
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (!range || range->getState () == PRangeSelection::kEmpty)
		return nullptr;
	TTime start, end;
	range->getRange (start, end);
	auto* matrix = new MTransferMatrix;
	matrix->setRangeFromSeconds (getContext (), start.seconds (), end.seconds ());
	const int32 rows = countRows ();
	for (int32 row = 0, index = 0; row < rows; row++)
	{
		if (!range->isTrackSelected (row))
			continue;
		MEditContext* context = getViewContextAt (row);
		MEvent* track = context ? context->getTrackEvent () : nullptr;
		// Lane rows are left out here, so a selected lane adds no transfer track of its own.
		if (!track || repeatIsLane (track))
			continue;
		MTransferTrack* transfer =
		    repeatMethods (*context).copyRange (*context, 0, 0, start.seconds (), end.seconds () - start.seconds ());
		if (!transfer)
			continue;
		// The row is the absolute row in the list, while the order counts only rows that gave a
		// transfer. Selected rows 2 and 5 get rows 2 and 5 but orders 0 and 1.
		transfer->row = row;
		transfer->order = index++;
		matrix->addTrack (transfer);
	}
	return matrix;
}

// Builds the commands that empty the place where copies of the selected span will land, shifted by
// rows and seconds. The caller owns the macro and must accept null, which is returned for a
// selection that is no span, while snapping is suppressed, or when no row qualifies.
MMacroCommand* PTrackViewList::buildRangeClearCommands (int32 rowOffset, int32 copies, double timeOffset)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	const int32 rows = countRows ();
	if (rows == 0 || !range || range->getState () != PRangeSelection::kSpan)
		return nullptr;
	if (PTimeSnapper* snapper = getSnapper (); snapper && snapper->isSnapSuppressed ())
		return nullptr;
	TTime a, b;
	range->getRange (a, b);
	const double start = a.seconds () + timeOffset;
	double end = b.seconds () + timeOffset;
	// Widens the stretch to hold the copies end to end. A range from 4 to 6 s with an offset of 2
	// s and three copies clears from 6 to 6 + 3 * 2 = 12 s.
	if (copies > 1)
		end = start + copies * (end - start);
	MMacroCommand* macro = nullptr;
	// Here k is a landing row, so the range's first and last rows are shifted by the offset. Rows
	// above the list are cut off by the lower bound, rows below it by the loop's end.
	for (int32 k = std::max (0, range->getFirstTrack () + rowOffset); k < rows; k++)
	{
		if (k > range->getLastTrack () + rowOffset)
			break;
		MEditContext* context = getViewContextAt (k);
		MEvent* track = context ? context->getTrackEvent () : nullptr;
		// The selection is asked about the source row, hence k - rowOffset: with an offset of 2,
		// landing row 5 is cleared only if row 3 is selected. Locked tracks, folders and contexts
		// that do not remove overlaps keep their material.
		if (!track || track->isLocked () || repeatIsFolder (track) || !repeatMethods (*context).removesOverlaps () ||
		    !range->isTrackSelected (k - rowOffset))
			continue;
		// The macro is made on the first row that needs it, so an empty one is never returned.
		if (!macro)
			macro = new MMacroCommand;
		macro->addCommand (new MRemoveRangePostCommand (context, start, end - start));
	}
	return macro;
}

//------------------------------------------------------------------------
// Repeat, duplicate, fill loop
//------------------------------------------------------------------------

bool PTrackViewList::repeatTransfer (MTransferMatrix& transfer, int32 count, int32 flags, int32 mode, bool range,
                                     const char16* title)
{
	MRoot* root = getContextRoot ();
	MEditContext* current = getContext ();
	if (!root || !current || count < 1)
		return false;
	auto macro = adoptPtr (new MMacroCommand);
	const double start = transfer.getLinearRange ().start;
	const double length = transfer.getLinearRange ().end - start;
	auto* selectedRange = FCast<PRangeSelection> (getSelection ());
	if (range)
	{
		// The offset of one length makes the clearing begin where the source ends, so the source
		// itself stays. The clearing enters the macro ahead of the copies.
		if (MMacroCommand* clear = buildRangeClearCommands (0, count, length))
			macro->addCommand (clear);
		flags |= 0x484;
	}
	else
		flags |= 0x404;
	// Musical material on a musical scale repeats by ticks (whole bars).
	PTimeScale* scale = getTimeScale ();
	const bool musicalScale = scale && TTimeDomain::isMusicalType (scale->getTimeDomain ().getType ());
	// Both conditions must hold: a musical transfer shown on a scale that is not musical is
	// repeated by its linear length.
	const bool musical = musicalScale && repeatengine::isMusicalTransfer (transfer);
	repeatengine::forEachCopy (transfer, count, musical, *current, root->getSignatureTrackInterface (),
	                           [&] (int32, double position) {
		                           placeTransfer (transfer, macro.get (), 0, flags, mode, position);
		                           return true;
	                           });
	MCommandPreparer preparer (root, macro.get ());
	// The selection moves along with the copies, as a command in the same step, so undo brings the
	// old range back. For a range from 4 to 6 s and three copies it goes from 4..6 to 6..12. A
	// range without length gets no such command.
	if (range && selectedRange && length > 0.)
	{
		auto* before = new PRangeSelection (*selectedRange);
		before->select (TTime (secondsDomain, start), TTime (secondsDomain, start + length));
		auto* after = new PRangeSelection (*selectedRange);
		after->select (TTime (secondsDomain, start + length), TTime (secondsDomain, start + length + count * length));
		preparer.addCommand (new PRangeSelectionMoveCommand (root, before, after));
	}
	if (preparer.isEmpty ())
		return false;
	const bool done = preparer.commit (title ? title : translateText16 (u"Repeat"));
	invalidate ();
	return done;
}

// Serves both the asking and the fixed form: a positive fixedCount skips the dialog. A check
// answers 1 as soon as a range that is not empty exists, before a dialog or a transfer is made.
int32 PTrackViewList::repeatRange (GAction* action, bool checkOnly, int32 fixedCount, const char16* title)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (!range || range->getState () == PRangeSelection::kEmpty)
		return -1;
	if (checkOnly)
		return 1;
	int32 count = fixedCount;
	if (count <= 0)
		count = UCommonDialog::askNumber (translateText16 (u"Repeat Range"), translateText16 (u"Count"), 1, 1, 100);
	if (count <= 0)
		return -1;
	auto transfer = IPtr<MTransferMatrix>::adopt (createRangeTransfer ());
	if (!transfer)
		return -1;
	const bool done = repeatTransfer (*transfer, count, 0, 2, true, title);
	// With a fixed count the result is 1 even if nothing was committed; after the dialog it is 1
	// only for a committed repeat.
	return done || fixedCount > 0 ? 1 : -1;
}

// Leaves a range selection alone and does nothing on an empty one. The notice before the change
// and the one after it must enclose removeAll.
void PTrackViewList::clearEventSelection ()
{
	GSelection* selection = getSelection ();
	if (!selection || FCast<PRangeSelection> (selection) || selection->size () == 0)
		return;
	selectionWillChange (selection);
	selection->removeAll ();
	eventSelectionChangedEverywhere ();
}

// Copies the chosen events behind themselves and scrolls to the end of the last copy. False means
// that there was nothing to copy; a repeat that was not committed still returns true and only
// skips the scrolling.
bool PTrackViewList::repeatSelectedEvents (int32 count, int32 copyMode, int32 flags, int32 placeMode)
{
	auto transfer = IPtr<MTransferMatrix>::adopt (createTransferMatrix (getSelection (), copyMode, false));
	if (!transfer || transfer->countTracks () == 0)
		return false;
	// The selection may be emptied only now, because the transfer above is collected from it.
	clearEventSelection ();
	const double start = transfer->getLinearRange ().start, end = transfer->getLinearRange ().end;
	// Events spanning 2 to 4 s repeated three times end at 4 + 3 * 2 = 10 s, and that place is
	// brought into view.
	const double targetEnd = end + count * (end - start);
	if (repeatTransfer (*transfer, count, flags, placeMode, false, nullptr))
		makeRectVisible (URect (pixelAt (targetEnd), 0, pixelAt (targetEnd) + 20, 1), 0);
	return true;
}

int32 PTrackViewList::duplicateEvents (GAction* action, bool checkOnly)
{
	GSelection* selection = getSelection ();
	if (!selection || selection->size () == 0)
		return -1;
	if (checkOnly)
		return 1;
	PTimeSnapper* snapper = getSnapper ();
	// The flags are 0x14 normally and 0x54 while snapping is suppressed.
	const int32 flags = (snapper && snapper->isSnapSuppressed () ? 0x44 : 0x4) | 0x10;
	return repeatSelectedEvents (1, 2, flags, 2) ? 1 : -1;
}

// Takes the count from the action if it carries a positive one, otherwise from a dialog that
// offers the last count used. Either way the count is kept for the next call; a cancelled dialog
// leaves the settings as they were.
int32 PTrackViewList::repeatEvents (GAction* action, bool checkOnly)
{
	GSelection* selection = getSelection ();
	if (!selection || selection->size () == 0)
		return -1;
	if (checkOnly)
		return 1;
	RepeatSettings& settings = repeatSettings ();
	if (action && action->getIntAttribute ("RepeatCount") > 0)
	{
		// The limit is applied in 64 bits before the value is narrowed, so an attribute of
		// 5000000000 becomes 1000 instead of wrapping.
		settings.count = int32 (std::min<int64> (action->getIntAttribute ("RepeatCount"), 1000));
		settings.shared = action->getIntAttribute ("SharedCopies") > 0;
	}
	else
	{
		bool cancelled = false;
		const int32 count = UCommonDialog::askNumber (translateText16 (u"Repeat Events"), translateText16 (u"Count"),
		                                              settings.count, 1, 1000, &cancelled);
		if (cancelled || count < 1)
			return -1;
		settings.count = count;
	}
	repeatSelectedEvents (settings.count, 1, 0x10, settings.shared ? 1 : 0);
	return 1;
}

// Fills the stretch between the locators with the selected range or events. The transfer is
// collected first, then the loop is cleared, then the copies are placed, and the macro keeps that
// order. Refusals give -1, material that is missing or too short gives 0.
int32 PTrackViewList::fillLoop (GAction* action, bool checkOnly)
{
	GSelection* selection = getSelection ();
	MRoot* root = getContextRoot ();
	if (countRows () == 0 || !selection || !root)
		return -1;
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	const double left = transport.getLeftLocator ().seconds (), right = transport.getRightLocator ().seconds ();
	// Written as a negation so that a locator that is no number is refused as well.
	if (!(right > left))
		return -1;
	auto* range = FCast<PRangeSelection> (selection);
	const bool empty = range ? range->getState () == PRangeSelection::kEmpty : selection->size () == 0;
	if (checkOnly)
		return empty ? -1 : 1;
	// A range and an event selection need different collectors, but both results carry a linear
	// range and rows, so the code below treats them alike.
	auto transfer = IPtr<MTransferMatrix>::adopt (range ? createRangeTransfer () : createTransferMatrix (selection, 2, false));
	if (!transfer)
		return -1;
	const double length = transfer->getLinearRange ().end - transfer->getLinearRange ().start;
	// The lower limit of a millisecond bounds the number of copies: a loop of 60 s takes about
	// 60000 at most. A length of zero or one that is no number also fails this test.
	if (transfer->countTracks () == 0 || !(length >= 0.001))
		return 0;
	auto macro = adoptPtr (new MMacroCommand);
	{
		// The loop is cleared on the tracks the copies go to.
		MCommandPreparer preparer (root, macro.get ());
		for (int32 i = 0; i < transfer->countTracks (); i++)
		{
			MTransferTrack* track = transfer->getTrack (i);
			// Only rows that bring events are cleared. A row that was copied without events keeps
			// what it has inside the loop.
			MEditContext* context = track && track->countEvents () > 0 ? getViewContextAt (track->row) : nullptr;
			MEvent* owner = context ? context->getTrackEvent () : nullptr;
			if (owner && !owner->isLocked ())
				repeatMethods (*context).deleteRange (preparer, *context, false, nullptr, false, left, right - left);
		}
	}
	// These are kept as they were before the loop, because the callback below may shorten the
	// transfer's own ranges.
	const auto musical = transfer->getMusicalRange ();
	const auto linear = transfer->getLinearRange ();
	MEditContext* current = getContext ();
	repeatengine::forEachLoopCopy (left, right, length, [&] (double position, double copyLength) {
		// A transfer of 2 s in a loop of 5 s leaves only 1 s for the last copy, so its range is
		// cut to that length. The change is made in the transfer itself, which works because no
		// full copy follows the short one.
		if (copyLength < length && current)
		{
			// The last copy ends at the right locator.
			const double ticks = current->secondsToTicks (linear.start + copyLength) - current->secondsToTicks (linear.start);
			transfer->setRanges (musical.start, musical.start + ticks, linear.start, linear.start + copyLength,
			                     transfer->getBarRange ().start, transfer->getBarRange ().end);
		}
		placeTransfer (*transfer, macro.get (), 0, 0x4, 2, position);
		return true;
	});
	MCommandPreparer preparer (root, macro.get ());
	if (!preparer.isEmpty ())
		action ? preparer.commitWithAction (action, translateText16 (u"Fill Loop"))
		       : preparer.commit (translateText16 (u"Fill Loop"));
	invalidate ();
	return 1;
}

//------------------------------------------------------------------------
// Range cut, delete time, cut time, drag
//------------------------------------------------------------------------

int32 PTrackViewList::cutRange (GAction* action, bool checkOnly)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (!range || range->getState () == PRangeSelection::kEmpty)
		return -1;
	// The copy must come before the deletion, which takes away the material it reads. A check
	// leaves the clipboard untouched and passes on to deleteRange for its answer.
	if (!checkOnly)
		copyRangeToClipboard ();
	return deleteRange (checkOnly);
}

// Copies first and deletes the time afterwards, from the span of a range selection or, without
// one, through globalCopy.
int32 PTrackViewList::cutTime (GAction* action, bool checkOnly)
{
	GSelection* selection = getSelection ();
	if (!selection)
		return -1;
	auto* range = FCast<PRangeSelection> (selection);
	if (!range)
	{
		// The locators' stretch of the whole project.
		const int32 copied = globalCopy (checkOnly);
		// Any answer other than 1 from the copy ends the call, so no time is deleted that was not
		// copied first.
		if (checkOnly || copied != 1)
			return copied;
	}
	else
	{
		if (range->getState () < PRangeSelection::kSpan)
			return -1;
		if (!checkOnly)
			copyRangeToClipboard ();
	}
	return deleteTime (action, checkOnly);
}

// Ends a drag of the range. The action must carry the points "Origin" and "Destination"; its name
// decides between moving ("Move") and duplicating (any other name). A check always answers -1,
// since there is nothing to do without the gesture.
int32 PTrackViewList::moveRange (GAction* action, bool checkOnly)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	MRoot* root = getContextRoot ();
	if (checkOnly || !range || !action || !root || range->getState () != PRangeSelection::kSpan)
		return -1;
	auto* origin = FCast<UPoint> (action->getObjectAttribute ("Origin"));
	auto* destination = FCast<UPoint> (action->getObjectAttribute ("Destination"));
	if (!origin || !destination)
		return -1;
	const bool move = action->getName () == ConstString ("Move");
	const int32 rows = countRows ();
	TTime a, b;
	range->getRange (a, b);
	const double start = a.seconds (), end = b.seconds ();
	int32 rowDelta = 0;
	// The row under the destination is capped at the row count. A drag that begins on row 2 of 8
	// and ends below the list therefore gives at most 8 - 2 = 6.
	if (destination->y != origin->y)
		rowDelta = std::min (rowAtY (destination->y), rows) - rowAtY (origin->y);
	double timeDelta = 0.;
	// The range's start goes to the snapped time under the pointer, never before zero. With a
	// start at 4 s, a landing at 7 s gives 3 and one at -1 s gives -4. An unchanged x skips the
	// snapping, so a purely vertical drag keeps its time exactly.
	if (destination->x != origin->x)
	{
		TTime landing (secondsDomain, timeAt (destination->x));
		snapTime (landing, destination->y, nullptr, 0);
		timeDelta = std::max (landing.seconds (), 0.) - start;
	}
	// The points are taken off the action before it is handed to commitWithAction. Both have been
	// read by now and must not be used below.
	action->removeAttribute ("Origin");
	action->removeAttribute ("Destination");
	// A difference that is no number moves the range to nowhere: refused.
	if (!std::isfinite (timeDelta))
		return -1;
	auto transfer = IPtr<MTransferMatrix>::adopt (createRangeTransfer ());
	if (!transfer)
		return 1;
	auto placed = adoptPtr (new MMacroCommand);
	// The copies are prepared before the step is put together, so a refused placement returns with
	// nothing changed.
	if (!placeTransfer (*transfer, placed.get (), rowDelta, 0x84, 2, transfer->getLinearRange ().start + timeDelta))
		return -1;
	// The step runs removal, clearing, copies, selection. The order matters when source and
	// landing overlap: a range from 4 to 6 s moved by 1 s lands on 5 to 7 s, and removing the
	// source last would take the new material between 5 and 6 s with it.
	auto step = adoptPtr (new MMacroCommand);
	if (move)
	{
		// The source material goes first.
		auto removal = adoptPtr (new MMacroCommand);
		{
			MCommandPreparer preparer (root, removal.get ());
			for (int32 k = std::max (0, range->getFirstTrack ()); k <= range->getLastTrack () && k < rows; k++)
			{
				MEditContext* context = getViewContextAt (k);
				MEvent* track = context ? context->getTrackEvent () : nullptr;
				// A locked track keeps its source material even when the range is moved.
				if (!range->isTrackSelected (k) || !track || track->isLocked ())
					continue;
				repeatMethods (*context).deleteRange (preparer, *context, false, nullptr, false, start, end - start);
			}
		}
		if (removal->countCommands () > 0)
			step->addCommand (removal.detach ());
	}
	if (MMacroCommand* clear = buildRangeClearCommands (rowDelta, 1, timeDelta))
		step->addCommand (clear);
	step->addCommand (placed.detach ());
	auto* before = new PRangeSelection (*range);
	before->select (TTime (secondsDomain, start), TTime (secondsDomain, end));
	auto* after = new PRangeSelection (*range);
	after->select (TTime (secondsDomain, start + timeDelta), TTime (secondsDomain, end + timeDelta));
	// The new selection follows the drag in both directions: the times above, the rows here.
	after->shiftTracks (rowDelta, false);
	step->addCommand (new PRangeSelectionMoveCommand (root, before, after));
	MCommandPreparer preparer (root, step.get ());
	const bool done = preparer.commitWithAction (action, translateText16 (move ? u"Move Range" : u"Duplicate Range"));
	invalidate ();
	return done ? 1 : -1;
}

//------------------------------------------------------------------------
// The event selection's delete, cut and move to the cursor
//------------------------------------------------------------------------

int32 PTrackViewList::deleteEvents (GAction* action, bool checkOnly, MMacroCommand* macro)
{
	GSelection* selection = getSelection ();
	MRoot* root = getContextRoot ();
	if (!selection || countRows () == 0 || !root || FCast<PRangeSelection> (selection))
		return -1;
	if (checkOnly && selection->size () == 0)
		return -1;
	PTimeSnapper* snapper = getSnapper ();
	MCommandPreparer preparer (root, macro, snapper && snapper->isSnapSuppressed ());
	const char16* title = translateText16 (u"Delete");
	if (CmObject* object = action ? action->getObjectAttribute ("Object") : nullptr)
	{
		// One event clicked with the erase tool.
		if (checkOnly)
			return -1;
		auto* event = FCast<MEvent> (object);
		if (!event || !event->canMove ())
			return 1;
		MEditContext* context = findContext (event);
		if (!context || getContextRow (context) < 0)
			return 1;
		if (context->getTrackEvent () && context->getTrackEvent ()->isLocked ())
			return -1;
		// The event leaves the selection before it is removed, so the selection does not go on
		// holding a deleted event.
		selection->remove (event);
		repeatMethods (*context).removeEvent (preparer, *context, event);
		if (!macro && !preparer.isEmpty ())
			preparer.commitWithAction (action, title);
		invalidate ();
		return 1;
	}
	struct Candidate
	{
		MEvent* event;
		MEditContext* context;
	};
	// The events are gathered first and removed later, so no row changes while it is being walked.
	std::vector<Candidate> candidates;
	MEvent* last = nullptr;
	MEditContext* lastContext = nullptr;
	bool found = false;
	// A take being recorded is chosen in no delete: with nothing else chosen
	// Delete and Cut are greyed rather than lit and doing nothing.
	walkRows (kLockFilter | kLaneFilter, [&] (int32, MEditContext* context, MEvent* event) {
		if (!repeatChosen (selection, event) || !event->isEditable ())
			return true;
		found = true;
		// A check needs just one event that can be deleted, so the walk ends at the first.
		if (checkOnly)
			return false;
		candidates.push_back ({event, context});
		// After the walk these name the last chosen event in row order, and the search for a
		// replacement stays in that event's context.
		last = event;
		lastContext = context;
		return true;
	});
	if (checkOnly)
		return found ? 1 : -1;
	// The event after the last one deleted is selected in its place (not
	// after a mouse gesture), when it can be edited: never a take being
	// recorded, which left Cut, Copy and Delete lit on a take they refuse.
	MEvent* replacement = nullptr;
	// This has to run before the removal, since the last chosen event serves as the marker in the
	// list.
	if (!(action && action->getIntAttribute ("MouseManipulation") != 0) && last && lastContext)
		if (MAccessor* iterator = createEventIterator (0, lastContext))
		{
			bool passed = false;
			while (!iterator->isDone () && !replacement)
				if (MEvent* event = iterator->next ())
				{
					// The test comes before the marker is updated, so the marked event cannot pick
					// itself. With A, B, C, D in a row and B and C chosen, D becomes the
					// replacement; if D is chosen too, there is none.
					if (passed && !repeatChosen (selection, event) && event->isEditable ())
						replacement = event;
					passed = passed || event == last;
				}
			iterator->release ();
		}
	int32 removed = 0;
	for (const Candidate& c : candidates)
		if (repeatMethods (*c.context).removeEvent (preparer, *c.context, c.event))
			removed++;
	// The selection changes only if at least one removal was accepted; otherwise it stays as it is
	// and no notices are sent.
	if (removed > 0)
	{
		selectionWillChange (selection);
		for (const Candidate& c : candidates)
			selection->remove (c.event);
		if (replacement)
			selection->add (replacement);
		eventSelectionChangedEverywhere ();
	}
	if (!macro && !preparer.isEmpty ())
		action ? preparer.commitWithAction (action, title) : preparer.commit (title);
	invalidate ();
	return 1;
}

int32 PTrackViewList::cutEvents (GAction* action, bool checkOnly)
{
	GSelection* selection = getSelection ();
	if (!selection || selection->size () == 0 || FCast<PRangeSelection> (selection))
		return -1;
	// The clipboard is filled from the selection before deleteEvents empties it.
	if (!checkOnly)
		if (auto matrix = IPtr<MTransferMatrix>::adopt (createTransferMatrix (selection, 0, true)))
			UClipboard::putObject (matrix.get ());
	return deleteEvents (action, checkOnly, nullptr);
}

// Moves the selected events as a group so that the earliest one meets the cursor and the distances
// between them stay. Events starting at 3 and 5 s with the cursor at 10 s go to 10 and 12 s, also
// across different rows.
int32 PTrackViewList::moveEventsToCursor (GAction* action, bool checkOnly)
{
	GSelection* selection = getSelection ();
	MRoot* root = getContextRoot ();
	if (!selection || countRows () == 0 || !root || FCast<PRangeSelection> (selection))
		return -1;
	if (checkOnly && selection->size () == 0)
		return -1;
	const double cursor = cursorSeconds ();
	struct Candidate
	{
		MEvent* event;
		MEditContext* context;
		double start;
	};
	std::vector<Candidate> candidates;
	size_t earliest = 0;
	walkRows (kLockFilter | kLaneFilter, [&] (int32, MEditContext* context, MEvent* event) {
		if (!repeatChosen (selection, event) || (event->getFlags () & MEvent::kPositionLocked) ||
		    repeatMethods (*context).refusesEventEdit (0))
			return true;
		const double start = context->getGlobalStart (event);
		// An index is kept because the vector may move its elements as it grows. The size before
		// the push is the index of the event about to be added; of equal starts the first one
		// wins.
		if (candidates.empty () || start < candidates[earliest].start)
			earliest = candidates.size ();
		candidates.push_back ({event, context, start});
		return !checkOnly;
	});
	if (checkOnly)
		return candidates.empty () ? -1 : 1;
	if (candidates.empty ())
		return 1;
	const Candidate& first = candidates[earliest];
	const double snap = first.context->toGlobalLength (first.event, first.event->getSnapPosition ());
	// It is the snap point of the earliest event that meets the cursor: 0.5 s into the event and a
	// cursor at 10 s put its start at 9.5 s. The start stops at zero, and a snap length that is no
	// number counts as none.
	const double target = std::max (0., cursor - (std::isfinite (snap) ? snap : 0.));
	MCommandPreparer preparer (root);
	MRemoveOverlapsPostCommand* overlaps = nullptr;
	MEditContext* overlapContext = nullptr;
	for (const Candidate& c : candidates)
	{
		const double local = c.context->toLocalTime (target + (c.start - first.start));
		// An event already in place gets no move command.
		if (local != c.event->getStart ())
			preparer.moveEventInside (c.event, c.context, 0, -1, local);
		if (repeatMethods (*c.context).removesOverlaps ())
		{
			// Candidates arrive row by row, so those of one context follow each other and share
			// one post command. It is handed to the preparer at its first event and takes the
			// later ones through the kept pointer.
			if (!overlaps || overlapContext != c.context)
			{
				overlaps = new MRemoveOverlapsPostCommand (c.context, c.event);
				overlapContext = c.context;
				preparer.addPostCommand (overlaps);
			}
			else
				overlaps->addEvent (c.event);
		}
	}
	if (!preparer.isEmpty ())
		action ? preparer.commitWithAction (action, translateText16 (u"Move Events"))
		       : preparer.commit (translateText16 (u"Move Events"));
	invalidate ();
	return 1;
}

//------------------------------------------------------------------------
// Glue
//------------------------------------------------------------------------

namespace {

/** The context's events in time order (the list's iterator). */
std::vector<MEvent*> glueEventsOf (PTrackViewList& list, MEditContext& context)
{
	std::vector<MEvent*> events;
	if (MAccessor* iterator = list.createEventIterator (0, &context))
	{
		while (!iterator->isDone ())
			if (MEvent* event = iterator->next ())
				events.push_back (event);
		iterator->release ();
	}
	return events;
}

} // namespace

// Finds the event to join with the given one, or null. The reference is a time in seconds. The
// early return relies on the events coming in time order, since it takes the first that starts at
// or after the end.
MEvent* PTrackViewList::findGluePartner (MEvent* event, MEditContext& context, double reference)
{
	const double end = context.getGlobalEnd (event);
	MEvent* result = nullptr;
	double best = std::numeric_limits<double>::max ();
	for (MEvent* other : glueEventsOf (*this, context))
	{
		if (other == event || (other->getFlags () & MEvent::kLocked))
			continue;
		const double start = context.getGlobalStart (other);
		if (start >= end && !result)
			return other; // the next event after the clicked one
		const double otherEnd = context.getGlobalEnd (other);
		// Events met before that compete by how closely their end or start follows the reference.
		// For an event from 2 to 4 s and a reference of 3 s, one from 2.5 to 3.5 s scores 0.5 and
		// wins over a later one from 5 to 6 s, as the early return no longer applies.
		if (otherEnd >= reference && otherEnd - reference < best)
		{
			result = other;
			best = otherEnd - reference;
		}
		if (start >= reference && start - reference < best)
		{
			result = other;
			best = start - reference;
		}
	}
	return result;
}

// Glues from the clicked event. "Glue All" is looked at first, then "Glue Selected"; without
// either, the event is joined with its partner alone. An action lacking the object or the point is
// answered with 1 and changes nothing.
int32 PTrackViewList::glue (GAction* action, bool checkOnly)
{
	MRoot* root = getContextRoot ();
	if (countRows () == 0 || !root)
		return -1;
	CmObject* object = action ? action->getObjectAttribute ("Object") : nullptr;
	auto* point = action ? FCast<UPoint> (action->getObjectAttribute ("Point")) : nullptr;
	if (!object || !point)
		return 1;
	auto* event = FCast<MEvent> (object);
	if (checkOnly || !event || (event->getFlags () & MEvent::kLocked))
		return -1;
	MEditContext* context = findContext (event);
	MEvent* track = context ? context->getTrackEvent () : nullptr;
	if (!context || getContextRow (context) < 0 || !track || track->isLocked () || rowAtY (point->y) < 0 ||
	    rowAtY (point->y) >= countRows ())
		return -1;
	const double reference = timeAt (point->x);
	MCommandPreparer preparer (root);
	// Fewer than two events make no glue, so the branches below may pass a list that found no
	// partner.
	auto glueList = [&] (const std::vector<MEvent*>& events, MEditContext& where) {
		if (events.size () < 2)
			return;
		CmArray list;
		for (MEvent* each : events)
			list.add (each);
		repeatMethods (where).glueEvents (preparer, list, where, false);
	};
	if (action->getIntAttribute ("Glue All") >= 1)
	{
		// The clicked event with its partner and every event after that.
		std::vector<MEvent*> joined {event};
		if (MEvent* partner = findGluePartner (event, *context, reference))
		{
			bool after = false;
			for (MEvent* other : glueEventsOf (*this, *context))
			{
				// The partner itself sets the mark and is therefore included. The clicked event is
				// skipped because it already heads the list.
				after = after || other == partner;
				if (after && other != event && !(other->getFlags () & MEvent::kLocked))
					joined.push_back (other);
			}
		}
		glueList (joined, *context);
	}
	else if (action->getIntAttribute ("Glue Selected") < 1)
	{
		if (MEvent* partner = findGluePartner (event, *context, reference))
			glueList ({event, partner}, *context);
	}
	else
	{
		// The selected events row by row (one selected event with its partner).
		GSelection* selection = getSelection ();
		for (int32 row = 0; selection && row < countRows (); row++)
		{
			MEditContext* rowContext = getViewContextAt (row);
			MEvent* rowTrack = rowContext ? rowContext->getTrackEvent () : nullptr;
			if (!rowTrack || rowTrack->isLocked () || repeatIsLane (rowTrack))
				continue;
			std::vector<MEvent*> chosen;
			for (MEvent* other : glueEventsOf (*this, *rowContext))
				if (repeatChosen (selection, other) && !(other->getFlags () & MEvent::kLocked))
					chosen.push_back (other);
			if (chosen.size () == 1)
			{
				// The click position means something only for the clicked event; a lone event on
				// another row searches from its own start.
				const double from = chosen[0] == event ? reference : rowContext->getGlobalStart (chosen[0]);
				if (MEvent* partner = findGluePartner (chosen[0], *rowContext, from))
					chosen.push_back (partner);
			}
			glueList (chosen, *rowContext);
		}
	}
	if (!preparer.isEmpty ())
		preparer.commitWithAction (action, translateText16 (u"Glue"));
	invalidate ();
	return 1;
}
