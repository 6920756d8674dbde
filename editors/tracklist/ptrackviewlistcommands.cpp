// The event area's commands: the row walk every operation shares, the
// selection commands, the routing of menu and key commands (the list's own
// operations by category, name and selection kind, then the edit unit, then
// the time view), copy and paste through transfer matrices, the range edits
// and the stacking order. Each command that changes the project gathers its
// changes in one preparer on the list's root and commits them as one
// undoable step under its translated title. Main thread only.
#include "editors/tracklist/ptracklist.h"
#include "editors/eventedit/meventviewer.h"
#include "model/commands/mtrackactions.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/paudiotrackview.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/edit/geditcontroller.h"

#include "core/fmessage.h"
#include "core/textcodec.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescale.h"
#include "framework/actions/gaction.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/mtransfermatrix.h"
#include "model/data/prangeselection.h"
#include "model/edit/meventselection.h"
#include "model/parts/mvirtualgroup.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "model/root/mtakenmedia.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "ui/dnd/uclipboard.h"
#include "ui/dnd/udragpack.h"
#include "ui/app/uiservices.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

bool trackViewIsLane (MEvent* track)
{
	auto* asTrack = FCast<MTrackEvent> (track);
	return asTrack && asTrack->isLaneTrack ();
}

MEditMethods& trackViewMethods (MContext& context)
{
	MEditMethods* methods = context.getContainerEditMethods ();
	return methods ? *methods : MEditMethods::standard ();
}

/** The end of an event for ranges: its start when it has no length. */
double trackViewEventEnd (MContext& context, MEvent* event)
{
	return event->getLength () > 0. ? context.getGlobalEnd (event) : context.getGlobalStart (event);
}

/** Through the action when there is one (the menu's command), else as a
 * step of its own. */
bool trackViewSubmit (MCommandPreparer& preparer, GAction* action, const char16* title)
{
	return action ? preparer.commitWithAction (action, title) : preparer.commit (title);
}

} // namespace

//------------------------------------------------------------------------
// Rows
//------------------------------------------------------------------------

int32 PTrackViewList::getContextRow (MEditContext* wanted) const
{
	const int32 rows = countViewContexts ();
	for (int32 i = 0; i < rows; i++)
		if (getViewContextAt (i) == wanted)
			return i;
	MEvent* track = wanted ? wanted->getTrackEvent () : nullptr;
	for (int32 i = 0; track && i < rows; i++)
		if (getViewContextAt (i)->getTrackEvent () == track)
			return i;
	return -1;
}

MEvent* PTrackViewList::getRowTrack (int32 row) const
{
	MEditContext* shown = getViewContextAt (row);
	return shown ? shown->getTrackEvent () : nullptr;
}

template <class Visit> void PTrackViewList::walkRowsWith (int32 filters, Visit&& visit, int32 only)
{
	// The contexts first: a visitor may change the model but not the rows.
	// One row: the rows as the operation counted them.
	std::vector<IPtr<MEditContext>> rows;
	std::vector<MEvent*> events;
	const int32 count = only >= 0 ? int32 (shownContexts.size ()) : countViewContexts ();
	for (int32 i = 0; i < count; i++)
		if (only < 0 || i == only)
			rows.push_back (sharePtr (getViewContextAt (i)));
	for (int32 k = 0; k < int32 (rows.size ()); k++)
	{
		const int32 i = only >= 0 ? only : k;
		MEditContext* row = rows[size_t (k)].get ();
		MEvent* track = row ? row->getTrackEvent () : nullptr;
		if (!track)
			continue;
		if ((filters & kLockFilter) && track->isLocked ())
			continue;
		if ((filters & kLaneFilter) && trackViewIsLane (track))
			continue;
		MAccessor* iterator = createEventIterator (0, row);
		if (!iterator)
			continue;
		// A visitor that only sets flags is called as the row is read: one
		// pass over the events instead of two.
		if (filters & kInPlace)
		{
			bool going = true;
			while (going && !iterator->isDone ())
				if (MEvent* event = iterator->next ())
					going = visit (i, row, event);
			iterator->release ();
			if (!going)
				return;
			continue;
		}
		// The events of the row are gathered before the visits: visits may
		// select, deselect or prepare changes of them (nothing is removed
		// before the operation commits, so the row holds them meanwhile).
		events.clear ();
		while (!iterator->isDone ())
			if (MEvent* event = iterator->next ())
				events.push_back (event);
		iterator->release ();
		for (MEvent* event : events)
			if (!visit (i, row, event))
				return;
	}
}

void PTrackViewList::walkRows (int32 filters, const RowVisitor& visit, int32 only)
{
	walkRowsWith (filters, visit, only);
}

double PTrackViewList::cursorSeconds ()
{
	PTimeEditController* edit = getTimeEditController ();
	if (edit)
		return edit->getCursorTime ().seconds ();
	return ITimeEditTransport::get ().getPosition ().seconds ();
}

//------------------------------------------------------------------------
// Selection commands
//------------------------------------------------------------------------

int32 PTrackViewList::selectAllOrNone (bool all, bool checkOnly)
{
	GSelection* chosen = getSelection ();
	if (!chosen)
		return -1;
	auto* range = FCast<PRangeSelection> (chosen);
	if (!all)
	{
		const bool empty = range ? range->getState () == 0 : chosen->size () == 0;
		if (checkOnly)
			return empty ? -1 : 1;
		if (range)
		{
			selectionWillChange (chosen);
			chosen->removeAll ();
			selectionDidChange (chosen);
		}
		else
		{
			chosen->removeAll ();
			eventSelectionChangedEverywhere ();
		}
		return 1;
	}
	const int32 rows = countRows ();
	if (rows == 0)
		return -1;
	if (range)
	{
		if (checkOnly)
			return 1;
		selectionWillChange (range);
		range->clearRows ();
		range->setAllTracks (false);
		// The earliest start begins at infinity: a range of events that all
		// lie late still starts at the first of them.
		double minStart = std::numeric_limits<double>::infinity ();
		double maxEnd = 0.;
		std::vector<bool> filled (size_t (rows), false);
		walkRows (0, [&] (int32 row, MEditContext* context, MEvent* event) {
			minStart = std::min (minStart, context->getGlobalStart (event));
			maxEnd = std::max (maxEnd, trackViewEventEnd (*context, event));
			filled[size_t (row)] = true;
			return true;
		});
		for (int32 i = 0; i < rows; i++)
			if (filled[size_t (i)])
				range->addTrack (i);
			else
				range->removeTrack (i);
		if (maxEnd > 0.)
			range->select (TTime (secondsDomain, std::isfinite (minStart) ? minStart : 0.), TTime (secondsDomain, maxEnd));
		selectionDidChange (range);
		return 1;
	}
	if (checkOnly)
	{
		bool any = false;
		walkRows (0, [&] (int32, MEditContext*, MEvent*) {
			any = true;
			return false;
		});
		return any ? 1 : -1;
	}
	// The event selection is the events' own selected flags: they are set,
	// and the selection counts anew once.
	auto* flagged = FCast<MEventSelection> (chosen);
	if (flagged)
		walkRowsWith (
		    kInPlace,
		    [] (int32, MEditContext*, MEvent* event) {
			    if (!event->isSelected () && event->isEditable ())
				    event->setSelected (true);
			    return true;
		    },
		    -1);
	else
		walkRows (0, [&] (int32, MEditContext*, MEvent* event) {
			if (!event->isSelected () && event->isEditable ())
				chosen->add (event);
			return true;
		});
	if (flagged)
	{
		flagged->invalidate ();
		if (flagged->isNotifying ())
			flagged->postChange (GSelection::kSelectionChanged); // once, not once an event
	}
	eventSelectionChangedEverywhere ();
	return 1;
}

void PTrackViewList::eventSelectionChangedEverywhere ()
{
	// Every row may have changed: the view is redrawn whole instead of the
	// selection's bounds being measured before and after (two more walks).
	setFlag (kSelectionChanged, true);
	setFlag (kSelectionShown, true);
	invalidate ();
}

int32 PTrackViewList::selectInLoop (bool checkOnly)
{
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	return selectInRange (transport.getLeftLocator ().seconds (), transport.getRightLocator ().seconds (), checkOnly);
}

int32 PTrackViewList::selectInRange (double left, double right, bool checkOnly)
{
	GSelection* chosen = getSelection ();
	const int32 rows = countRows ();
	if (!chosen || rows == 0 || left >= right)
		return -1;
	auto* range = FCast<PRangeSelection> (chosen);
	if (range)
	{
		if (checkOnly)
			return 1;
		selectionWillChange (range);
		range->setAllTracks (true);
		range->select (TTime (secondsDomain, std::max (left, 0.)), TTime (secondsDomain, right));
		// Every row: the all-tracks mark covers them, the bits too.
		range->setTracks (0, rows - 1);
		range->setAllTracks (true);
		selectionDidChange (range);
		return 1;
	}
	if (!checkOnly && chosen->size () > 0)
	{
		selectionWillChange (chosen);
		chosen->removeAll ();
	}
	bool found = false;
	walkRows (kLockFilter | kFolderFilter, [&] (int32, MEditContext* context, MEvent* event) {
		const double s = context->getGlobalStart (event);
		const double e = event->getLength () > 0. ? context->getGlobalEnd (event) : s + 0.00001;
		const bool inside = e > left && s < right && std::fabs (e - left) > 0.000001 && std::fabs (s - right) > 0.000001;
		if (!inside || !event->isEditable ())
			return true;
		found = true;
		if (checkOnly)
			return false;
		chosen->add (event);
		return true;
	});
	if (checkOnly)
		return found ? 1 : -1;
	selectionDidChange (chosen);
	invalidate ();
	return 1;
}

int32 PTrackViewList::selectAllOnTracks (GAction* action, bool checkOnly)
{
	GSelection* chosen = getSelection ();
	const int32 rows = countRows ();
	if (!chosen || rows == 0)
		return -1;
	// The rows to work on: the given entry's, else those of selected tracks.
	std::vector<int32> chosenRows;
	if (auto* entry = action ? FCast<PTrackListEntry> (action->getObjectAttribute ("TrackListEntry")) : nullptr)
	{
		int32 found = -1;
		for (int32 i = 0; i < rows && found < 0; i++)
			if (getRowTrack (i) == entry->getTrack ())
				found = i;
		if (found < 0)
			return -1;
		if (entry->getTrack ()->isSelected ())
			chosenRows.push_back (found);
	}
	else
		for (int32 i = 0; i < rows; i++)
			if (MEvent* track = getRowTrack (i); track && track->isSelected ())
				chosenRows.push_back (i);
	auto* range = FCast<PRangeSelection> (chosen);
	if (range)
	{
		double minStart = std::numeric_limits<double>::infinity (), maxEnd = 0.;
		bool opened = false, any = false;
		for (int32 row : chosenRows)
		{
			bool rowHas = false;
			walkRows (0, [&] (int32, MEditContext* context, MEvent* event) {
				rowHas = true;
				minStart = std::min (minStart, context->getGlobalStart (event));
				maxEnd = std::max (maxEnd, trackViewEventEnd (*context, event));
				return !checkOnly;
			}, row);
			if (!rowHas)
				continue;
			any = true;
			if (checkOnly)
				return 1;
			if (!opened)
			{
				opened = true;
				selectionWillChange (range);
				range->setAllTracks (false);
				range->clearRows ();
			}
			range->addTrack (row);
		}
		if (!any)
			return -1;
		range->select (TTime (secondsDomain, minStart), TTime (secondsDomain, maxEnd));
		selectionDidChange (range);
		return 1;
	}
	std::vector<MEvent*> collected;
	for (int32 row : chosenRows)
		walkRows (0, [&] (int32, MEditContext*, MEvent* event) {
			if (event->isEditable ())
				collected.push_back (event);
			return !checkOnly || collected.empty ();
		}, row);
	if (collected.empty ())
		return -1;
	if (checkOnly)
		return 1;
	replaceEventSelection (chosen, collected);
	return 1;
}

void PTrackViewList::replaceEventSelection (GSelection* chosen, const std::vector<MEvent*>& events)
{
	selectionWillChange (chosen);
	chosen->removeAll ();
	for (MEvent* event : events)
		chosen->add (event);
	selectionDidChange (chosen);
	invalidate ();
}

int32 PTrackViewList::selectFromCursor (bool toEnd, bool checkOnly)
{
	GSelection* chosen = getSelection ();
	PTimeScale* scale = getTimeScale ();
	if (!chosen || FCast<PRangeSelection> (chosen) || countRows () == 0 || !scale)
		return -1;
	int32 cursor = 0;
	scale->timeToPixel (TTime (secondsDomain, cursorSeconds ()), cursor);
	if (checkOnly)
		return toEnd || cursor != 0 ? 1 : -1;
	if (chosen->size () > 0)
	{
		selectionWillChange (chosen);
		chosen->removeAll ();
	}
	walkRows (kFolderFilter, [&] (int32, MEditContext* context, MEvent* event) {
		// Whole pixels decide, not times.
		int32 column = 0;
		const double t = toEnd ? context->getGlobalStart (event) : context->getGlobalEnd (event);
		scale->timeToPixel (TTime (secondsDomain, t), column);
		if (toEnd ? column >= cursor : column <= cursor)
			chosen->add (event);
		return true;
	});
	selectionDidChange (chosen);
	invalidate ();
	return 1;
}

int32 PTrackViewList::invertEventSelection (bool checkOnly)
{
	GSelection* chosen = getSelection ();
	if (!chosen || FCast<PRangeSelection> (chosen) || !isAttached ())
		return -1;
	if (checkOnly)
		return chosen->size () > 0 ? 1 : -1;
	walkRows (0, [&] (int32, MEditContext*, MEvent* event) {
		if (event->isSelected ())
			chosen->remove (event);
		else if (event->isEditable ())
			chosen->add (event);
		return true;
	});
	eventSelectionChangedEverywhere ();
	return 1;
}

int32 PTrackViewList::revealObjects (CmContainer* objects)
{
	GSelection* chosen = getSelection ();
	if (!chosen || FCast<PRangeSelection> (chosen) || countRows () == 0 || !objects)
		return 1;
	if (objects->count () == 0)
	{
		selectionWillChange (chosen);
		chosen->removeAll ();
		selectionDidChange (chosen);
		return 1;
	}
	std::vector<CmObject*> toFind;
	for (int32 i = 0; i < objects->count (); i++)
		if (CmObject* object = objects->at (i))
			toFind.push_back (object);
	// Folded folders that hold a wanted track or event unfold first, so that
	// their rows come to show.
	bool unfolded = false;
	for (CmObject* object : toFind)
	{
		auto* event = FCast<MEvent> (object);
		MDataNode* node = event ? event->getParentNode () : nullptr;
		MEvent* owner = event && event->isTrack () ? event : node ? node->getPrimaryUser () : nullptr;
		if (auto* track = FCast<MTrackEvent> (owner))
			unfolded = track->revealTrack () || unfolded;
	}
	if (unfolded && list)
		list->update ();
	std::vector<MEvent*> found;
	int32 foundRow = -1;
	const int32 rows = countRows ();
	for (int32 i = 0; i < rows && foundRow < 0; i++)
		if (std::find (toFind.begin (), toFind.end (), static_cast<CmObject*> (getRowTrack (i))) != toFind.end ())
			foundRow = i;
	walkRows (0, [&] (int32, MEditContext*, MEvent* event) {
		if (event->isEditable () &&
		    std::find (toFind.begin (), toFind.end (), static_cast<CmObject*> (event)) != toFind.end ())
			found.push_back (event);
		return true;
	});
	if (!found.empty () || foundRow < 0)
	{
		const bool same = chosen->size () == int32 (found.size ()) &&
		                  std::all_of (found.begin (), found.end (), [] (MEvent* e) { return e->isSelected (); });
		if (same)
			return 1;
		// The found events come into view, their corner 20 pixels inside,
		// when they are not in view already.
		URect bounds;
		bool have = false;
		for (MEvent* event : found)
		{
			URect rect;
			MEditContext* context = findContext (event);
			if (context && getEventRect (event, context, rect))
			{
				if (!have)
					bounds = rect;
				else
					bounds.unite (rect);
				have = true;
			}
		}
		replaceEventSelection (chosen, found);
		if (have && !bounds.isEmpty () && list)
			list->showSpan (bounds, PTrackList::kShowCorner);
		return 1;
	}
	selectionWillChange (chosen);
	chosen->removeAll ();
	selectionDidChange (chosen);
	// The track's row alone selected, and shown (centred when out of view).
	if (list)
	{
		list->deselectAll ();
		MEvent* track = getRowTrack (foundRow);
		list->selectTrack (track, true);
		list->markSelectionChanged ();
		list->scrollEntryIntoView (list->findEntry (track), false);
	}
	return 1;
}

//------------------------------------------------------------------------
// Copy
//------------------------------------------------------------------------

MTransferMatrix* PTrackViewList::createTransferMatrix (GSelection* selection, int32 copyMode, bool forClipboard)
{
	const int32 rows = countRows ();
	if (rows == 0 || !selection)
		return nullptr;
	// One walk: the span of the selected events and, per row, those that
	// are copied (events that may not be sized, 0x20, stay behind). An
	// event selection is the events' own selected flags.
	const bool flagged = FCast<MEventSelection> (selection) != nullptr;
	double minStart = std::numeric_limits<double>::max (), maxEnd = 0.;
	std::vector<std::vector<MEvent*>> chosenOf (static_cast<size_t> (rows));
	std::vector<MEditContext*> contextOf (static_cast<size_t> (rows), nullptr);
	walkRows (kLaneFilter, [&] (int32 row, MEditContext* context, MEvent* event) {
		if (flagged ? event->isSelected () : selection->contains (event))
		{
			minStart = std::min (minStart, context->getGlobalStart (event));
			maxEnd = std::max (maxEnd, trackViewEventEnd (*context, event));
			if (event->canSize ())
			{
				chosenOf[size_t (row)].push_back (event);
				contextOf[size_t (row)] = context;
			}
		}
		return true;
	});
	auto* matrix = new MTransferMatrix;
	matrix->setRangeFromSeconds (getContext (), minStart == std::numeric_limits<double>::max () ? 0. : minStart, maxEnd);
	// The virtual groups of the copied events: one group event each in the
	// matrix, holding the copies of its members.
	MRoot* root = getContextRoot ();
	std::vector<std::pair<MEvent*, MEvent*>> groups; ///< the project's group event, the matrix's
	auto groupOf = [&] (MEvent* source) -> MVirtualGroup* {
		MEvent* held = root && (source->getFlags () & MEvent::kGrouped) ? root->findVirtualGroupOf (source) : nullptr;
		if (!held)
			return nullptr;
		auto found = std::find_if (groups.begin (), groups.end (), [held] (const auto& p) { return p.first == held; });
		if (found == groups.end ())
		{
			groups.emplace_back (held, matrix->addGroupEvent (held->getNodeName ()));
			found = groups.end () - 1;
		}
		auto* made = FCast<MVirtualGroupEvent> (found->second);
		return made ? made->getGroup () : nullptr;
	};
	int32 index = 0;
	for (int32 row = 0; row < rows; row++)
	{
		const std::vector<MEvent*>& chosen = chosenOf[size_t (row)];
		MEditContext* context = contextOf[size_t (row)];
		if (chosen.empty () || !context)
			continue;
		CmArray sources;
		for (MEvent* event : chosen)
			sources.add (event);
		CmArray copies;
		copies.ownership = CmContainer::kOwns;
		MEvent* container = context->getContainer ();
		MEditMethods& methods = trackViewMethods (*context);
		if (!methods.copyChildren (container ? container->getNodeOwner () : nullptr, sources, copies, copyMode, false) ||
		    copies.size () != int32 (chosen.size ()))
			continue;
		const double localStart = context->toLocalTime (matrix->getLinearRange ().start);
		auto* transfer = new MTransferTrack (*context, row, forClipboard);
		for (int32 i = 0; i < copies.size (); i++)
		{
			auto* copy = FCast<MEvent> (copies.at (i));
			copy->setStart (chosen[size_t (i)]->getStart () - localStart);
			copy->setGrouped (false);
			if (MVirtualGroup* group = groupOf (chosen[size_t (i)]))
				group->insertChild (copy);
			copy->addRef ();
			transfer->addEvent (copy);
		}
		transfer->row = row;
		transfer->order = index++;
		matrix->addTrack (transfer);
	}
	return matrix;
}

int32 PTrackViewList::copySelection (bool checkOnly)
{
	GSelection* chosen = getSelection ();
	if (!chosen || FCast<PRangeSelection> (chosen) || chosen->size () == 0)
		return -1;
	if (checkOnly)
		return 1;
	if (auto matrix = IPtr<MTransferMatrix>::adopt (createTransferMatrix (chosen, 0, true)))
		UClipboard::putObject (matrix.get ());
	return 1;
}

int32 PTrackViewList::copyRange (bool checkOnly)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (!range || range->getState () == 0)
		return -1;
	if (checkOnly)
		return 1;
	copyRangeToClipboard ();
	return 1;
}

int32 PTrackViewList::globalCopy (bool checkOnly)
{
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	const double left = transport.getLeftLocator ().seconds (), right = transport.getRightLocator ().seconds ();
	MRoot* root = getContextRoot ();
	if (!root || left >= right)
		return -1;
	if (checkOnly)
		return 1;
	if (auto matrix = IPtr<MTransferMatrix>::adopt (root->copyToTransfer (0, 2, left, right)))
		UClipboard::putObject (matrix.get ());
	return 1;
}

//------------------------------------------------------------------------
// Paste and placement
//------------------------------------------------------------------------

bool PTrackViewList::acceptsTransferTrack (MEvent* track, MTransferTrack& transfer)
{
	if (!track)
		return false;
	const char8* source = transfer.getSourceClassName ();
	if (!source || !source[0])
		return false;
	if (track->isTypeOf (source))
		return true;
	if (MEvent* sourceCopy = transfer.getSourceCopy ())
		return sourceCopy->isTypeOf (track->getClassName ());
	return false;
}

namespace {

/** Says once why time inserted at the time (global seconds) into the
 * context was refused, when it was for a crossfade or a lock; whether it
 * told. */
bool tellTimeRefusal (MCommandPreparer& preparer, MContext& context, double time)
{
	if (MEditMethods::keptWholeInCrossfade (preparer, context, time, time))
		MEventViewer::tellTimeInsideCrossfade ();
	else if (MEditMethods::insertTimeHeldByLock (context, time))
		MEventViewer::tellTimeHeldByLock ();
	else
		return false;
	return true;
}

} // namespace

bool PTrackViewList::placeTransfer (MTransferMatrix& matrix, MMacroCommand* macro, int32 rowOffset, int32 flags,
                                    int32 mode, double position, double* outPosition)
{
	MRoot* root = getContextRoot ();
	if (!root)
		return false;
	if (outPosition)
		*outPosition = position;
	// Whole tracks are the root's to place. Time it could not insert on a
	// track refuses the whole placement: told once, for the first track
	// that holds it, as the other time edits tell it.
	if (matrix.userValue2 & 1)
	{
		if (root->pasteTransfer (macro, matrix, flags, mode, position))
			return true;
		if (flags & kTransferInsert)
		{
			MCommandPreparer asking (root);
			std::vector<MEvent*> tracks;
			collectTimeActionTracks (tracks);
			for (MEvent* track : tracks)
				if (auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, true));
				    context && tellTimeRefusal (asking, *context, position))
					break;
		}
		return false;
	}
	MCommandPreparer preparer (root, macro, (flags & 0x40) != 0);
	MContext top (root);
	MTransferMatrix moved;
	moved.setRanges (matrix.getMusicalRange ().start, matrix.getMusicalRange ().end, matrix.getLinearRange ().start,
	                 matrix.getLinearRange ().end, matrix.getBarRange ().start, matrix.getBarRange ().end);
	// With flag 0x2 the snap point of the first event (of the first transfer
	// track, by source row, whose first event has one) lands on the position.
	if (flags & 0x2)
	{
		MTransferTrack* snapping = nullptr;
		for (int32 i = 0; i < matrix.countTracks (); i++)
			if (MTransferTrack* transfer = matrix.getTrack (i);
			    transfer && transfer->countEvents () > 0 && transfer->getEvent (0)->getSnapPosition () != 0. &&
			    (!snapping || transfer->row < snapping->row))
				snapping = transfer;
		if (snapping)
		{
			MEvent* first = snapping->getEvent (0);
			const int32 row = snapping->row + rowOffset;
			MContext* measure = row >= 0 && row < countRows () && getViewContextAt (row) ? getViewContextAt (row) : &top;
			const TTimeDomain& domain = snapping->getTimeDomain ();
			const double into = domain.isMusical () ? 0. : TTimeDomain::convert (domain, secondsDomain, first->getStart ());
			position -= into + measure->toGlobalLength (first, first->getSnapPosition ());
		}
	}
	moved.moveRangeToSeconds (&top, position);
	if (!MEditMethods::automationFollowsEvents () && !(matrix.userValue2 & 2))
		flags |= 0x100;
	MTransferSpans spans;
	spans.tickStart = moved.getMusicalRange ().start;
	spans.tickLength = moved.getMusicalRange ().end - moved.getMusicalRange ().start;
	spans.secondStart = moved.getLinearRange ().start;
	spans.secondLength = moved.getLinearRange ().end - moved.getLinearRange ().start;
	spans.barStart = moved.getBarRange ().start;
	spans.barLength = moved.getBarRange ().end - moved.getBarRange ().start;

	std::vector<MTransferTrack*> transfers;
	for (int32 i = 0; i < matrix.countTracks (); i++)
		if (MTransferTrack* transfer = matrix.getTrack (i))
		{
			transfer->prepare ();
			transfers.push_back (transfer);
		}
	std::stable_sort (transfers.begin (), transfers.end (), [] (MTransferTrack* a, MTransferTrack* b) {
		return a->row != b->row ? a->row < b->row : a->laneRow < b->laneRow;
	});
	if (transfers.empty ())
		return true;
	const int32 rows = countRows ();
	PTrackCountLimits limits (root);
	MTrackList* trackList = root->getTrackList ();
	int32 destination = transfers.front ()->row + rowOffset;
	int32 previousRow = transfers.front ()->row;
	bool creating = false;
	int32 newTrackIndex = -1;
	std::vector<IPtr<MContext>> made;
	for (MTransferTrack* transfer : transfers)
	{
		if (transfer->countEvents () == 0 && !transfer->getSourceCopy () && !transfer->isFolder ())
			continue;
		if (!(flags & 0x8) && transfer != transfers.front ())
			destination += transfer->row - previousRow;
		previousRow = transfer->row;
		MEvent* target = nullptr;
		MContext* context = nullptr;
		if (!creating && destination >= 0 && destination < rows)
		{
			target = getRowTrack (destination);
			context = getViewContextAt (destination);
			if (target && target->isLocked ())
				continue;
			if (newTrackIndex < 0 && trackList && target && target->getParentNode () == trackList)
				for (int32 i = 0; i < trackList->countChildren (); i++)
					if (trackList->childAt (i) == target)
						newTrackIndex = i + 1;
		}
		int32 trackFlags = flags;
		if (!target || !context || !acceptsTransferTrack (target, *transfer))
		{
			// A new track below the rows, within the limits and only where
			// the list takes new tracks.
			if (refuseInsert || !trackList)
				continue;
			IPtr<MEvent> track;
			if (transfer->isFolder ())
				track = IPtr<MEvent>::adopt (new MFolderTrack (root, nullptr));
			else if (MEvent* source = transfer->getSourceCopy ())
				track = IPtr<MEvent>::adopt (source->createCopy (MEvent::kCopyWithoutContent));
			if (!track || !track->isTrack () || !limits.checkRoomForTrack (track.get ()))
				continue;
			limits.addPendingTrack (track.get ());
			if (list && list->getId () >= 0)
				track->setInt (MSetTrackListCommand::kTrackListKey, list->getId ());
			track->setNodeName (transfer->getTrackName ().c_str ());
			if (transfer->isMusical ())
				track->setDomain (TTimeDomain (root->getTempoTrackInterface (), root->getSignatureTrackInterface ()));
			target = track.get ();
			preparer.insertTrack (track.detach (), trackList, newTrackIndex, false);
			if (newTrackIndex >= 0)
				newTrackIndex++;
			made.push_back (IPtr<MContext>::adopt (new MContext (&top, target)));
			context = made.back ().get ();
			creating = true;
			trackFlags |= 0x80;
		}
		if (!trackViewMethods (*context).pasteTransfer (preparer, *context, *transfer, spans, trackFlags, mode))
		{
			// Time to be inserted for the copies that cannot be made (a cut
			// inside a crossfade, a locked event) refuses the placement:
			// told as the other time edits tell it, never a silent nothing.
			if (trackFlags & kTransferInsert)
				tellTimeRefusal (preparer, *context, spans.secondStart);
			return false;
		}
	}
	if (outPosition)
		*outPosition = spans.secondStart;
	return true;
}

bool PTrackViewList::buildEditCommand (MTransferMatrix& matrix, MMacroCommand* macro, int32 row, int32 flags,
                                       int32 copyMode, double time, double* outTime, MEditContext* contextHint)
{
	if (matrix.countTracks () == 0 && !(matrix.userValue2 & 1))
		return MTimeView::buildEditCommand (matrix, macro, row, flags, copyMode, time, outTime, contextHint);
	MRoot* root = getContextRoot ();
	if (!root)
		return false;
	// Media the pool takes in for a placement that then fails leave it again.
	MTakenMedia taken (root);
	if (!taken.take (matrix))
		return false;
	GSelection* chosen = getSelection ();
	if (FCast<PRangeSelection> (chosen))
		flags &= ~kTransferSelect; // the range covers what was placed
	else if ((flags & kTransferSelect) && chosen && chosen->size () > 0)
	{
		selectionWillChange (chosen);
		chosen->removeAll ();
		selectionDidChange (chosen);
	}
	const int32 sourceRow = matrix.countTracks () > 0 ? matrix.getFirstRow () : -1;
	const int32 rowOffset = row >= 0 && sourceRow >= 0 ? row - sourceRow : 0;
	// The edit unit's flags are the placement's bits of the same meaning.
	constexpr int32 kPlacementBits = kTransferInsert | kTransferAlignSnap | kTransferKeepPriorities | kTransferSelect |
	                                 kTransferByName;
	if (!placeTransfer (matrix, macro, rowOffset, flags & kPlacementBits, copyMode, time, outTime))
		return false;
	taken.keep ();
	return true;
}

int32 PTrackViewList::pasteFromClipboard (GAction* action, bool pasteTime, bool checkOnly, bool atOrigin, bool byName)
{
	GSelection* chosen = getSelection ();
	auto* range = FCast<PRangeSelection> (chosen);
	if (range && range->getState () == 0)
		range = nullptr;
	int32 selectedRow = -1;
	const int32 rows = countRows ();
	for (int32 i = 0; !range && i < rows && selectedRow < 0; i++)
		if (MEvent* track = getRowTrack (i); track && track->isSelected ())
			selectedRow = i;
	const int32 result = paste (chosen, action, pasteTime, checkOnly, atOrigin, cursorSeconds (), nullptr, selectedRow,
	                            byName ? kTransferByName : 0);
	if (result > 0 && !checkOnly)
		invalidate ();
	return result;
}

int32 PTrackViewList::insertTransfer (GAction* action, bool checkOnly, int32 option)
{
	if (refuseInsert)
		return 0;
	auto* matrix = action ? FCast<MTransferMatrix> (action->getObjectAttribute ("Transfer")) : nullptr;
	MRoot* root = getContextRoot ();
	// Media without transfer tracks is the window's to insert.
	if (!matrix || !root || matrix->countTracks () == 0)
		return 0;
	if (checkOnly)
		return 1;
	const int32 rows = countRows ();
	int32 row = rows;
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (range && range->getState () == 0)
		range = nullptr;
	if (action->getIntAttribute ("SelectedTrack") != 0)
	{
		if (range)
			row = range->getFirstTrack () - std::max (matrix->getFirstRow (), 0);
		else
			for (int32 i = 0; i < rows; i++)
				if (MEvent* track = getRowTrack (i); track && track->isSelected ())
				{
					row = i;
					break;
				}
	}
	else if (action->getIntAttribute ("NewTracks") == 0)
		row = int32 (action->getIntAttribute ("DestTrack"));
	double position = cursorSeconds ();
	int32 flags = 0x2;
	if (auto* time = FCast<TTime> (action->getObjectAttribute ("Time")))
	{
		position = time->seconds ();
		flags = action->getIntAttribute ("UseSnapOffset") != 0 ? 0x2 : action->getIntAttribute ("SelectEvents") != 0 ? 0x10 : 0;
	}
	else if (range)
	{
		TTime start;
		range->getStart (start);
		position = start.seconds ();
	}
	if (option)
		flags |= 0x1;
	GSelection* chosen = getSelection ();
	if (chosen && !FCast<PRangeSelection> (chosen) && chosen->size () > 0)
	{
		selectionWillChange (chosen);
		chosen->removeAll ();
		selectionDidChange (chosen);
	}
	auto macro = adoptPtr (new MMacroCommand);
	if (!placeTransfer (*matrix, macro.get (), row - std::max (matrix->getFirstRow (), 0), flags, 2, position))
		return -1;
	MCommandPreparer preparer (root, macro.get ());
	if (!preparer.isEmpty ())
		trackViewSubmit (preparer, action, action->getTitle ().isEmpty () ? translateText16 (u"Insert") : nullptr);
	invalidate ();
	return 1;
}

//------------------------------------------------------------------------
// Range edits
//------------------------------------------------------------------------

bool PTrackViewList::collectTimeActionTracks (std::vector<MEvent*>& out)
{
	// Every track of the project that holds events (folders by their
	// children), locked ones aside.
	MRoot* root = getContextRoot ();
	if (!root)
		return false;
	std::vector<MEvent*> tracks;
	collectRootTracks (root, tracks);
	for (MEvent* track : tracks)
	{
		auto* asTrack = FCast<MTrackEvent> (track);
		if (!track->getChildNode () || (asTrack && asTrack->isFolderTrack ()) || track->isLocked ())
			continue;
		out.push_back (track);
	}
	return true;
}

int32 PTrackViewList::splitRange (PRangeSelection* range, bool checkOnly, const char16* title, bool retryWithAll,
                                  double start, double end)
{
	MRoot* root = getContextRoot ();
	if (countRows () == 0 || !root)
		return -1;
	MCommandPreparer preparer (root);
	// The contexts to split: the range's selected rows, else every track.
	std::vector<IPtr<MEditContext>> contexts;
	if (range)
	{
		const int32 first = range->getFirstTrack (), last = std::min (range->getLastTrack (), countRows () - 1);
		for (int32 row = std::max (first, 0); row <= last; row++)
			if (range->isTrackSelected (row))
				if (MEditContext* context = getViewContextAt (row);
				    context && context->getTrackEvent () && !context->getTrackEvent ()->isLocked ())
					contexts.push_back (sharePtr (context));
	}
	else
	{
		std::vector<MEvent*> tracks;
		collectTimeActionTracks (tracks);
		for (MEvent* track : tracks)
			if (auto made = IPtr<MEditContext>::adopt (root->createEditContext (track, true)))
				contexts.push_back (made);
	}
	bool selectedOnly = retryWithAll;
	for (int32 pass = 0; pass < 2; pass++)
	{
		bool found = false;
		for (const IPtr<MEditContext>& context : contexts)
		{
			if (trackViewMethods (*context).splitRange (preparer, *context, checkOnly, selectedOnly, nullptr, start,
			                                            end - start))
			{
				found = true;
				if (checkOnly)
					return 1;
			}
			// A take to cut with an edge inside its crossfade was left whole
			// (its split would drop the piece lying in the crossfade): the
			// whole split is refused and told, never a piece lost untold nor
			// a selected take passed over untold.
			if (!checkOnly && MEditMethods::keptWholeInCrossfade (preparer, *context, start, end, selectedOnly))
			{
				MEventViewer::tellTimeInsideCrossfade ();
				return -1; // nothing committed: the preparer goes with its commands
			}
		}
		if ((found && !preparer.isEmpty ()) || !selectedOnly)
			break;
		if (!checkOnly && !preparer.isEmpty ())
			break;
		selectedOnly = false;
	}
	if (checkOnly)
		return -1;
	if (!preparer.isEmpty ())
		preparer.commit (title);
	return 1;
}

int32 PTrackViewList::splitSelectedRange (bool checkOnly)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (countRows () == 0 || !range || range->getState () == 0)
		return -1;
	TTime start, end;
	range->getRange (start, end);
	return splitRange (range, checkOnly, translateText16 (u"Split Range"), false, start.seconds (), end.seconds ());
}

int32 PTrackViewList::splitAtCursor (bool checkOnly)
{
	if (countRows () == 0)
		return -1;
	const double t = cursorSeconds ();
	return splitRange (nullptr, checkOnly, translateText16 (u"Split at Cursor"), true, t, t);
}

int32 PTrackViewList::splitLoop (bool checkOnly)
{
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	const double left = transport.getLeftLocator ().seconds (), right = transport.getRightLocator ().seconds ();
	if (countRows () == 0 || left > right)
		return -1;
	return splitRange (nullptr, checkOnly, translateText16 (u"Split Loop"), true, left, right);
}

int32 PTrackViewList::cropRange (bool checkOnly)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	MRoot* root = getContextRoot ();
	if (countRows () == 0 || !range || range->getState () < 2 || !root)
		return -1;
	TTime start, end;
	range->getRange (start, end);
	MCommandPreparer preparer (root);
	const int32 last = std::min (range->getLastTrack (), countRows () - 1);
	for (int32 row = std::max (range->getFirstTrack (), 0); row <= last; row++)
	{
		MEditContext* context = getViewContextAt (row);
		if (!range->isTrackSelected (row) || !context || !context->getTrackEvent () ||
		    context->getTrackEvent ()->isLocked ())
			continue;
		if (trackViewMethods (*context).cropToRange (preparer, *context, checkOnly, nullptr, start.seconds (),
		                                             end.seconds () - start.seconds ()) &&
		    checkOnly)
			return 1;
	}
	if (checkOnly)
		return -1;
	preparer.commit (translateText16 (u"Crop Range"));
	return 1;
}

bool PTrackViewList::getTimeCommandRange (double& start, double& end, bool& allTracks)
{
	GSelection* chosen = getSelection ();
	if (!chosen || countRows () == 0)
		return false;
	auto* range = FCast<PRangeSelection> (chosen);
	if (!range)
	{
		ITimeEditTransport& transport = ITimeEditTransport::get ();
		start = transport.getLeftLocator ().seconds ();
		end = transport.getRightLocator ().seconds ();
		allTracks = true;
		return end > start;
	}
	if (range->getState () < 2)
		return false;
	TTime a, b;
	range->getRange (a, b);
	start = a.seconds ();
	end = b.seconds ();
	allTracks = range->isAllTracks () || range->countTracks () > countRows ();
	return true;
}

std::vector<IPtr<MEditContext>> PTrackViewList::timeCommandContexts (bool allTracks)
{
	std::vector<IPtr<MEditContext>> contexts;
	MRoot* root = getContextRoot ();
	if (!root)
		return contexts;
	if (allTracks)
	{
		std::vector<MEvent*> tracks;
		collectTimeActionTracks (tracks);
		for (MEvent* track : tracks)
			if (auto made = IPtr<MEditContext>::adopt (root->createEditContext (track, true)))
				contexts.push_back (made);
		return contexts;
	}
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (!range)
		return contexts;
	const int32 last = std::min (range->getLastTrack (), countRows () - 1);
	for (int32 row = std::max (range->getFirstTrack (), 0); row <= last; row++)
		if (range->isTrackSelected (row))
			if (MEditContext* context = getViewContextAt (row);
			    context && context->getTrackEvent () && !context->getTrackEvent ()->isLocked ())
				contexts.push_back (sharePtr (context));
	return contexts;
}

namespace {

/** Only the listed tracks (the root's free global tracks). */
class ListedTracksFilter : public CmObjectFilter
{
public:
	ListedTracksFilter (MEvent* const* tracks, int32 count) : tracks (tracks, tracks + count) {}
	bool matches (CmObject* object) const override
	{
		return std::find (tracks.begin (), tracks.end (), object) != tracks.end ();
	}

private:
	std::vector<CmObject*> tracks;
};


} // namespace

int32 PTrackViewList::runTimeEdit (bool checkOnly, MMacroCommand* macro, GAction* action, const char16* title,
                                   bool collapseRange, const TimeEdit& edit, int32 shift)
{
	double start = 0., end = 0.;
	bool allTracks = false;
	MRoot* root = getContextRoot ();
	if (!root || !getTimeCommandRange (start, end, allTracks))
		return -1;
	if (checkOnly)
		return 1;
	MCommandPreparer preparer (root, macro);
	for (const IPtr<MEditContext>& context : timeCommandContexts (allTracks))
		if (!edit (preparer, *context, start, end))
			return -1; // nothing committed: the preparer goes with its commands
	if (allTracks && shift != 0)
	{
		MEvent* globals[3] = {};
		const int32 count = root->getFreeGlobalTracks (globals);
		ListedTracksFilter only (globals, count);
		if (count > 0 && shift == 1)
		{
			MInsertTimeAction over (preparer, start, end - start, false, true, &only);
			root->traverse (over, true, true);
			if (over.wasRefused ())
				return -1;
		}
		else if (count > 0)
		{
			MDeleteTimeAction over (preparer, start, end - start, false, true, &only);
			root->traverse (over, true, true);
			if (over.wasRefused ())
				return -1;
		}
	}
	// The range collapses to its start with the step; undo brings it back.
	if (auto* range = FCast<PRangeSelection> (getSelection ()); collapseRange && range && !preparer.isEmpty ())
	{
		auto* after = new PRangeSelection (*range);
		TTime at;
		range->getStart (at);
		after->select (at, at);
		preparer.addCommand (new PRangeSelectionMoveCommand (root, new PRangeSelection (*range), after));
	}
	if (!macro && !preparer.isEmpty ())
		trackViewSubmit (preparer, action, title);
	invalidate ();
	return 1;
}

int32 PTrackViewList::insertSilence (bool checkOnly)
{
	return runTimeEdit (
	    checkOnly, nullptr, nullptr, translateText16 (u"Insert Silence"), false,
	    [] (MCommandPreparer& preparer, MEditContext& context, double start, double end) {
		    const MTransferSpans spans = MTransferSpans::fromSeconds (context, start, end - start);
		    if (trackViewMethods (context).insertTime (preparer, context, spans, false, true, nullptr))
			    return true;
		    // The cut at the insertion time refused inside a crossfade, or
		    // a locked event that may not be cut or moved: told (the first
		    // refusal ends the edit, so once), never a silent nothing.
		    tellTimeRefusal (preparer, context, start);
		    return false;
	    }, 1);
}

int32 PTrackViewList::deleteRange (bool checkOnly, MMacroCommand* macro)
{
	bool keptWhole = false;
	const int32 answer = runTimeEdit (
	    checkOnly, macro, nullptr, translateText16 (u"Delete"), true,
	    [&keptWhole] (MCommandPreparer& preparer, MEditContext& context, double start, double end) {
		    trackViewMethods (context).deleteRange (preparer, context, false, nullptr, false, start, end - start);
		    keptWhole = keptWhole || MEditMethods::keptWholeInCrossfade (preparer, context, start, end);
		    return true;
	    });
	// Told, never a silent nothing: the events there stay as they were.
	if (keptWhole && uiServices ().showPopupMessage)
		uiServices ().showPopupMessage (getTranslatedLiteral ("The range starts or ends inside a crossfade, where an event cannot be "
		                                        "cut: the events there stay whole. Widen the range past the crossfade, "
		                                        "or remove the crossfade first."),
		                  4000);
	return answer;
}

int32 PTrackViewList::deleteTime (GAction* action, bool checkOnly)
{
	// An event across an edge of the time, with the edge inside one of its
	// crossfades, cannot be cut and would keep its place while the material
	// after it moves earlier over it: the whole step is refused and told.
	// An event locked in position from the start on would move: refused
	// whole too, and told as inserted time is.
	bool inCrossfade = false;
	bool locked = false;
	const int32 answer = runTimeEdit (
	    checkOnly, nullptr, action, translateText16 (u"Delete Time"), true,
	    [&inCrossfade, &locked] (MCommandPreparer& preparer, MEditContext& context, double start, double end) {
		    if (!trackViewMethods (context).deleteTime (preparer, context, false, true, nullptr, start, end - start))
		    {
			    locked = end > start && MEditMethods::deleteTimeHeldByLock (context, start);
			    return false;
		    }
		    inCrossfade = MEditMethods::keptWholeInCrossfade (preparer, context, start, end);
		    return !inCrossfade;
	    }, 2);
	if (inCrossfade)
		MEventViewer::tellTimeInsideCrossfade ();
	else if (locked)
		MEventViewer::tellTimeHeldByLock ();
	return answer;
}

void PTrackViewList::copyRangeToClipboard ()
{
	if (auto matrix = IPtr<MTransferMatrix>::adopt (createRangeTransfer ()))
		UClipboard::putObject (matrix.get ());
}

//------------------------------------------------------------------------
// Stacking order and groups
//------------------------------------------------------------------------

int32 PTrackViewList::changeStackingOrder (bool toFront, bool checkOnly)
{
	GSelection* chosen = getSelection ();
	MRoot* root = getContextRoot ();
	if (countRows () == 0 || !chosen || FCast<PRangeSelection> (chosen) || !root)
		return -1;
	if (checkOnly && chosen->size () == 0)
		return -1;
	MCommandPreparer preparer (root);
	std::vector<MEvent*> revealed;
	const int32 rows = countRows ();
	for (int32 row = 0; row < rows; row++)
	{
		MEditContext* context = nullptr;
		std::vector<MEvent*> all, picked;
		int32 minP = std::numeric_limits<int32>::max ();
		walkRows (kLockFilter | kLaneFilter | kFolderFilter, [&] (int32, MEditContext* rowContext, MEvent* event) {
			context = rowContext;
			all.push_back (event);
			minP = std::min (minP, event->getPriority ());
			if (event->isSelected () && !(event->getFlags () & MEvent::kLocked))
				picked.push_back (event);
			return true;
		}, row);
		MDataNode* node = context ? context->getDataNode () : nullptr;
		if (picked.empty () || !node)
			continue;
		// Asked: the order shows only where a chosen event overlaps another
		// of its row (a take alone is neither in front nor behind).
		if (checkOnly)
		{
			for (MEvent* event : picked)
			{
				const double s = context->getGlobalStart (event), e = context->getGlobalEnd (event);
				for (MEvent* other : all)
					if (other != event && context->getGlobalStart (other) < e - 0.01 &&
					    context->getGlobalEnd (other) > s + 0.01)
						return 1;
			}
			continue;
		}
		// Runs of the same extent move as one: their first (front) or last
		// (back) event stands for them.
		auto same = [&] (MEvent* a, MEvent* b) {
			return std::fabs (context->getGlobalStart (a) - context->getGlobalStart (b)) <= 0.01 &&
			       std::fabs (context->getGlobalEnd (a) - context->getGlobalEnd (b)) <= 0.01;
		};
		std::vector<MEvent*> standing;
		for (size_t i = 0; i < picked.size ();)
		{
			size_t j = i + 1;
			while (j < picked.size () && same (picked[i], picked[j]))
				j++;
			standing.push_back (toFront ? picked[i] : picked[j - 1]);
			i = j;
		}
		int32 maxP = std::numeric_limits<int32>::min ();
		for (MEvent* event : standing)
			maxP = std::max (maxP, event->getPriority ());
		if (toFront)
		{
			if (standing.size () == 1 && node->getMaxPriority () == maxP)
				continue;
			for (MEvent* event : standing)
				preparer.addCommand (new MPriorityCommand (event, node, node->nextPriority ()));
			continue;
		}
		const int32 shift = minP - 1 - maxP;
		for (MEvent* moved : standing)
		{
			// The event that lay directly under the moved one shows now.
			const double s = context->getGlobalStart (moved), e = context->getGlobalEnd (moved);
			MEvent* under = nullptr;
			for (MEvent* other : all)
			{
				if (other == moved || std::find (standing.begin (), standing.end (), other) != standing.end () ||
				    std::find (revealed.begin (), revealed.end (), other) != revealed.end ())
					continue;
				const double os = context->getGlobalStart (other), oe = context->getGlobalEnd (other);
				const bool overlaps = os < e - 0.01 && oe > s + 0.01;
				if (overlaps && other->getPriority () <= moved->getPriority () &&
				    (!under || other->getPriority () > under->getPriority ()))
					under = other;
			}
			if (under)
				revealed.push_back (under);
			preparer.addCommand (new MPriorityCommand (moved, node, moved->getPriority () + shift));
		}
	}
	if (checkOnly)
		return -1;
	preparer.commit (translateText16 (toFront ? u"To Front" : u"Move to Back"));
	if (!toFront)
		replaceEventSelection (chosen, revealed);
	invalidate ();
	return 1;
}

int32 PTrackViewList::groupEvents (bool group, bool checkOnly)
{
	GSelection* chosen = getSelection ();
	MRoot* root = getContextRoot ();
	if (countRows () == 0 || !root || !chosen || FCast<PRangeSelection> (chosen))
		return -1;
	if (checkOnly && chosen->size () < 2)
		return -1;
	MCommandPreparer preparer (root);
	if (group)
	{
		auto command = adoptPtr (new MVGroupCreateCommand (root));
		int32 members = 0;
		walkRows (kLockFilter | kLaneFilter, [&] (int32, MEditContext*, MEvent* event) {
			if ((event->getFlags () & (MEvent::kGrouped | 0x200)) || event->isTrack () || !chosen->contains (event))
				return true;
			members++;
			if (!checkOnly)
				command->addEvent (event);
			return !checkOnly;
		});
		if (checkOnly)
			return members > 0 ? 1 : -1;
		if (members < 2)
			return -1;
		preparer.addCommand (command.detach ());
		preparer.commit (translateText16 (u"Create Group"));
		invalidate ();
		return 1;
	}
	std::vector<MEvent*> groups;
	bool any = false;
	walkRows (0, [&] (int32, MEditContext*, MEvent* event) {
		if (!(event->getFlags () & MEvent::kGrouped) || !chosen->contains (event))
			return true;
		any = true;
		if (checkOnly)
			return false;
		auto command = adoptPtr (new MVGroupRemoveCommand (root, event));
		MEvent* held = command->getGroup ();
		if (held && std::find (groups.begin (), groups.end (), held) == groups.end ())
		{
			groups.push_back (held);
			preparer.addCommand (command.detach ());
		}
		return true;
	});
	if (checkOnly)
		return any ? 1 : -1;
	if (!preparer.isEmpty ())
		preparer.commit (translateText16 (u"Remove Group"));
	invalidate ();
	return 1;
}

//------------------------------------------------------------------------
// Locators
//------------------------------------------------------------------------

int32 PTrackViewList::setLocatorsToContext (FMessage* message, bool checkOnly)
{
	if (const int32 answer = MTimeView::handleMessage (message); answer == 1)
		return 1;
	// The first selected track's row in its in-place editor.
	for (int32 i = 0; list && i < list->countEntries (); i++)
	{
		PTrackListEntry* entry = list->getEntry (i);
		MEvent* track = entry->getTrack ();
		if (entry->getEditState () != 1 || !track || !track->isSelected ())
			continue;
		MEditContext* context = findContext (nullptr);
		const int32 rows = countRows ();
		for (int32 row = 0; row < rows; row++)
			if (getRowTrack (row) == track)
				context = getViewContextAt (row);
		if (!context)
			return -1;
		if (checkOnly)
			return 1;
		TTime start;
		getContextStartTime (context, start);
		const double end = context->getGlobalEnd (track);
		ITimeEditTransport::get ().setCycle (start, TTime (secondsDomain, std::max (end, start.seconds ())), false);
		return 1; // the cycle is set: handled
	}
	return -1;
}

//------------------------------------------------------------------------
// Routing
//------------------------------------------------------------------------

int32 PTrackViewList::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId (kRecordStartedMessage))
	{
		clearEventSelectionOnRecord ();
		return 1;
	}
	if (message->hasId ("Select Objects"))
	{
		auto* objects = FCast<CmContainer> (message->getCmObject ("List"));
		if (!objects)
			return -1;
		revealObjects (objects);
		return 2;
	}
	if (message->hasId ("Selection Changed") && !message->getCmObject ("ContextList"))
	{
		CmObject* initiator = message->getCmObject ("Initiator");
		CmObject* model = message->getCmObject ("Model");
		MRoot* root = list ? list->getRoot () : nullptr;
		if (initiator != static_cast<CmObject*> (static_cast<PTimeView*> (this)) && root &&
		    model == static_cast<CmObject*> (root))
		{
			// The tracks' selection changed in a list of this project: the
			// rows show it.
			invalidate ();
			return 2;
		}
		return 0;
	}
	if (message->hasId ("Prepare Move"))
		return 1;
	// The cycle locators are heard while the project is the active one.
	if (message->hasId ("Project Activate") || message->hasId ("Project Deactivate"))
	{
		holdCycleValues (message->hasId ("Project Activate"));
		invalidate ();
		return 2;
	}
	// Asked for this list's rows: the list becomes its editor's current viewer.
	if (message->hasId ("RequestFocus"))
	{
		if (!list || message->getCmObject ("TrackList") != static_cast<CmObject*> (list.get ()))
			return 0;
		if (GEditUnitController* unit = getEditController ())
			unit->bringViewerToFront (this);
		return 1;
	}
	// The sound of an event goes through its row.
	if (message->hasId ("Play Feedback"))
	{
		auto* event = FCast<MEvent> (message->getCmObject ("Event"));
		MEditContext* context = event && countRows () > 0 ? findContext (event) : nullptr;
		const int32 row = context ? getContextRow (context) : -1;
		MTimeView* view = row >= 0 ? getContextView (row) : nullptr;
		if (!view)
			return -1;
		view->handleMessage (message);
		return 1;
	}
	// A drag from another list of this project may be held to one axis.
	if (message->hasId ("AllowDragConstrain"))
	{
		auto* pack = FCast<UDragPack> (message->getCmObject ("DragPack"));
		auto* source = pack ? dynamic_cast<PTrackViewList*> (pack->getSourceView ()) : nullptr;
		return source && source != this && source->getContextRoot () == getContextRoot () ? 1 : 0;
	}
	// The partners of the selected events under the groups as they are now.
	if (message->hasId ("Edit Groups Changed"))
	{
		if (auto* events = FCast<PTrackListSelection> (selection))
			events->handleMessage (message);
		invalidate ();
		return 1;
	}
	const bool perform = message->hasId ("Interpret");
	if (perform || message->hasId ("CanInterpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			if (action->getCategory () != ConstString ("Range"))
				return routeCommand (message, action, !perform);
	return MTimeView::handleMessage (message);
}

bool PTrackViewList::onContextListChanged (CmContainer* contexts)
{
	if (!MTimeView::onContextListChanged (contexts))
		return false;
	if (messenger)
		if (GSelection* current = peekSelection ())
			messenger->updateFrom (static_cast<CmObject*> (current), IDependent::kChanged);
	return true;
}

int32 PTrackViewList::routeCommand (FMessage* message, GAction* action, bool checkOnly)
{
	const ConstString& category = action->getCategory ();
	// A range that marks one position plays from there (or stops).
	if (action->getName () == ConstString ("Play Selection Range"))
		if (auto* range = FCast<PRangeSelection> (getSelection ());
		    range && countRows () > 0 && range->getState () == PRangeSelection::kPoint)
		{
			if (checkOnly)
				return 1;
			ITimeEditTransport& transport = ITimeEditTransport::get ();
			if (transport.isRunning ())
				transport.stop ();
			else
			{
				TTime at;
				range->getStart (at);
				transport.locate (at, 0);
				transport.start ();
			}
			return 1;
		}
	if (category == ConstString ("Edit"))
		return routeEditCommand (message, action, checkOnly);
	// The arrow keys walk an event selection over the rows.
	if (category == ConstString ("Navigate"))
		if (const int32 answer = navigate (action, checkOnly); answer != 0)
			return answer;
	// The grid nudges of an event selection; a range snapping to events
	// goes to the nearest edge, other range nudges to the time view.
	if (category == ConstString ("Nudge"))
	{
		GSelection* chosen = getSelection ();
		if (!chosen)
			return -1;
		if (!FCast<PRangeSelection> (chosen))
			return nudgeEvents (action, checkOnly);
		const ConstString& name = action->getName ();
		if (name == ConstString ("Left") || name == ConstString ("Right"))
			if (auto* snapper = FCast<PSnapper> (getSnapper ()))
				if (const int32 mode = snapper->getMode ();
				    mode == PSnapper::kEvents || mode == PSnapper::kEventsCursor || mode == PSnapper::kGridEventsCursor)
					return nudgeRangeToEventEdge (action, checkOnly);
	}
	// The project's event colours go on the selection first, then on.
	if (category == ConstString ("Color") && action->getName () == ConstString ("Apply") && isEventColorSet (action))
	{
		const int32 answer = colorizeSelection (action, checkOnly);
		if (checkOnly)
			return answer;
		const int32 rest = routeToRowsAndHeaders (message, action, false, false);
		return answer > 0 ? answer : rest;
	}
	if (category == ConstString ("Transport") && action->getName () == ConstString ("Locators to Selection"))
		return setLocatorsToContext (message, checkOnly);
	// The transport, nudges and navigation are the time view's.
	if (category == ConstString ("Transport") || category == ConstString ("Nudge") || category == ConstString ("Navigate"))
		return MTimeView::handleMessage (message);
	return routeToRowsAndHeaders (message, action, checkOnly, false);
}

int32 PTrackViewList::routeToRowsAndHeaders (FMessage* message, GAction* action, bool checkOnly, bool timeViewAsked)
{
	GSelection* chosen = getSelection ();
	auto* range = FCast<PRangeSelection> (chosen);
	const int32 rows = countRows ();
	int32 last = 0; // the answer of the last row asked
	if (rows > 0)
	{
		// The band of rows: a range's first to last selected row, else all.
		int32 first = 0, end = rows - 1;
		if (range && !range->isAllTracks ())
		{
			first = range->getFirstTrack ();
			end = first < 0 ? -1 : std::min (range->getLastTrack (), rows - 1);
		}
		// Asking with an empty event selection asks no row.
		const bool askRows = !(checkOnly && chosen && !range && chosen->isEmpty ());
		// A row answering 5 or 6 took the command for every track of its
		// class: no later row of that class is asked.
		std::vector<const char*> done;
		for (int32 row = std::max (first, 0); askRows && row <= end; row++)
		{
			auto* view = dynamic_cast<PTrackView*> (getContextView (row));
			MEvent* track = view ? getRowTrack (row) : nullptr;
			if (!track)
				continue;
			const char* kind = track->getClassName ();
			if (std::any_of (done.begin (), done.end (), [kind] (const char* d) { return std::strcmp (d, kind) == 0; }))
				continue;
			// Asking goes to the range's selected rows only; doing to every
			// row of the band.
			if (checkOnly && range && !range->isTrackSelected (row))
				continue;
			const int32 answer = view->interpretRowCommand (message, checkOnly);
			last = answer;
			if (answer == 5 || answer == 6)
				done.push_back (kind);
			else if (checkOnly && answer != 0)
				return answer;
			else if (!checkOnly && answer == 1)
				return 1;
			else if (!checkOnly && answer == -1)
				break;
		}
		// Work the rows put on the action is done as one step.
		if (!checkOnly && action->countTargets () >= 1 && action->getState () == GActionState::kNew)
		{
			GEditUnitController* unit = getEditController ();
			GEditController* edit = unit ? unit->getEditController () : nullptr;
			if (GActionProcessorBase* processor = edit ? edit->getActionProcessor () : nullptr)
			{
				if (action->getTitle ().isEmpty ())
				{
					// The name's bytes are UTF-8 beyond ASCII; read 16-bit
					// (not through the 8-bit code page) for the title.
					String name (action->getName ());
					name.toWideString (kCodePageUTF8);
					action->setTitle (translateText16 (name.text16 ()));
				}
				processor->performAction (action);
				return 1;
			}
		}
	}
	// The list's own edit-unit commands, then what the last row said.
	if (const int32 answer = timeViewAsked ? 0 : interpretTimeViewCommand (message, !checkOnly))
		return answer;
	if (last != 0)
		return last;
	// The headers of the shown rows, in row order (2 passes on).
	if (list)
	{
		std::vector<PTrackControls*> headers;
		list->collectHeaders (headers);
		for (PTrackControls* header : headers)
			if (const int32 answer = header->handleMessage (message); answer != 0 && answer != 2)
				return answer;
	}
	return timeViewAsked ? 0 : PTimeView::handleMessage (message);
}

int32 PTrackViewList::routeEditCommand (FMessage* message, GAction* action, bool checkOnly)
{
	const ConstString& name = action->getName ();
	auto is = [&name] (const char8* text) { return name == ConstString (text); };
	// The edit groups of the selected tracks' folders are the list's (their
	// command tells the event areas, MEditGroupCommand).
	if (is ("Toggle Group Tracks"))
		return list ? list->interpretCommand (message, action, checkOnly) : 0;
	GSelection* chosen = getSelection ();
	if (!chosen)
		return 0;
	const bool isRange = FCast<PRangeSelection> (chosen) != nullptr;
	// Whatever the selection's kind.
	if (is ("Select All"))
		return selectAllOrNone (true, checkOnly);
	if (is ("Select None"))
		return selectAllOrNone (false, checkOnly);
	if (is ("Select in Loop"))
		return isAttached () ? selectInLoop (checkOnly) : -1;
	if (is ("Select All on Tracks"))
		return selectAllOnTracks (action, checkOnly);
	if (is ("Select Equal Vertical"))
		return selectEqualVertical (action, checkOnly);
	if (is ("Split"))
		return checkOnly || countRows () == 0 ? -1 : splitEvents (action);
	if (is ("Invert Selection"))
		return invertEventSelection (checkOnly);
	if (is ("Paste") || is ("Paste Time") || is ("Paste at Origin") || is ("Paste Time at Origin") || is ("Paste by Name"))
		return pasteFromClipboard (action, is ("Paste Time") || is ("Paste Time at Origin"), checkOnly,
		                           is ("Paste at Origin") || is ("Paste Time at Origin"), is ("Paste by Name"));
	if (is ("Insert"))
		return insertTransfer (action, checkOnly, 0);
	if (is ("Mute Events") || is ("Unmute Events") || is ("Mute/Unmute Objects"))
	{
		const int32 answer = muteSelection (action, is ("Mute Events") ? 0 : is ("Unmute Events") ? 1 : 2, checkOnly);
		if (!checkOnly && answer > 0)
			invalidate ();
		return answer;
	}
	if (is ("Group") || is ("Ungroup"))
		return groupEvents (is ("Group"), checkOnly);
	if (is ("Split at Cursor"))
		return splitAtCursor (checkOnly);
	if (is ("Split Loop"))
		return splitLoop (checkOnly);
	if (is ("Global Copy"))
		return globalCopy (checkOnly);
	if (is ("Insert Silence"))
		return insertSilence (checkOnly);
	if (is ("Move Custom Range to Front"))
		return -1;
	// A drag's end: the selected events (or the range) go by its rows and time.
	if (is ("Move") || (is ("Duplicate") && action->getObjectAttribute ("Destination")))
		return isRange ? moveRange (action, checkOnly) : dragMoveEvents (action, checkOnly);
	if (is ("Duplicate"))
		return isRange ? duplicateRange (action, checkOnly) : duplicateEvents (action, checkOnly);
	if (is ("Repeat"))
		return isRange ? repeatRange (action, checkOnly, 0, nullptr) : repeatEvents (action, checkOnly);
	if (is ("Fill Loop"))
		return fillLoop (action, checkOnly);
	if (is ("Glue"))
		return glue (action, checkOnly);
	if (is ("Delete Time"))
		return deleteTime (action, checkOnly);
	if (is ("Cut Time"))
		return cutTime (action, checkOnly);
	if (is ("Snap Events"))
		return isRange ? -1 : nudgeEvents (action, checkOnly);
	if (is ("Select Events under Cursor") || is ("Select All Events under Cursor"))
		return !isRange && selectEventsUnderCursor (is ("Select Events under Cursor"), cursorSeconds (), checkOnly)
		           ? 1
		           : -1;
	// "Lock" and "Unlock" are not the list's: they pass on to who takes them.
	if (isRange)
	{
		if (is ("Delete"))
			return deleteRange (checkOnly);
		if (is ("Cut"))
			return cutRange (action, checkOnly);
		if (is ("Copy"))
			return copyRange (checkOnly);
		if (is ("Split Range"))
			return splitSelectedRange (checkOnly);
		if (is ("Crop Range"))
			return cropRange (checkOnly);
		if (is ("Move to Front"))
			return -1;
	}
	else
	{
		if (is ("Copy"))
			return copySelection (checkOnly);
		if (is ("Cut"))
			return cutEvents (action, checkOnly);
		if (is ("Delete"))
			return deleteEvents (action, checkOnly, nullptr);
		if (is ("Move to Cursor"))
			return moveEventsToCursor (action, checkOnly);
		if (is ("Move to Front") || is ("Move to Back"))
			return changeStackingOrder (is ("Move to Front"), checkOnly);
		if (is ("Select from Start to Cursor") || is ("Select from Cursor to End"))
			return selectFromCursor (is ("Select from Cursor to End"), checkOnly);
		if (is ("Delete Later"))
			return deleteFromPosition (action, checkOnly);
		if (is ("To Real Copy"))
			return convertToRealCopies (action, checkOnly);
		// A drag's end: never offered in menus.
		if (is ("Size"))
			return checkOnly ? -1 : sizeEvents (action);
	}
	// The rest: the time view's own commands, then the rows, the edit unit
	// and the headers.
	if (const int32 answer = MTimeView::handleMessage (message))
		return answer;
	return routeToRowsAndHeaders (message, action, checkOnly, true);
}
