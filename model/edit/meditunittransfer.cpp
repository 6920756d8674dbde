// The transfer operations of the edit unit: a transfer matrix inserted into
// the unit's contexts at a time (every command gathered in one macro), the
// clipboard pasted as one undo step "Paste", and the events of a selection
// copied into a new matrix. Main thread only; nothing here changes the
// model before the submitted macro runs.
#include "model/edit/meditunit.h"

#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/mtransfermatrix.h"
#include "model/data/prangeselection.h"
#include "model/root/mroot.h"
#include "model/root/mtakenmedia.h"
#include "model/root/mrootservices.h"
#include "objects/cmarray.h"
#include "storage/archiveobjects.h"
#include "transport/time/ttime.h"
#include "values/interfaceservices.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The cast goes through FObject so that canAccept gets the same kind of pointer that paste makes
// from its clipboard objects.
FUnknown* transferUnknown (MEvent* event)
{
	return static_cast<FObject*> (event);
}

// A missing context and a context without a track event both count as unlocked, so callers test
// for a null context themselves.
bool transferTrackLocked (MEditContext* context)
{
	MEvent* track = context ? context->getTrackEvent () : nullptr;
	return track && track->isLocked ();
}

/** The context takes the event: its edit methods accept it, or the
 * context's container is a track of the class the transfer track was taken
 * from (a track takes the events of a track of its own kind). */
bool transferAccepts (MEditContext* context, MEvent* event, const MTransferTrack* track)
{
	if (!context || !event)
		return false;
	if (context->canAccept (transferUnknown (event)))
		return true;
	// Class names are compared by content, and only for a container that is a track. Without a
	// transfer track, or without a recorded source class name, the answer of canAccept above is
	// final.
	MEvent* container = context->getContainer ();
	return track && container && container->isTrack () && track->getSourceClassName () &&
	       std::strcmp (container->getClassName (), track->getSourceClassName ()) == 0;
}

// Ticks depend on the context's own conversion, so a musical domain asks the context; the other
// domains convert without one.
double transferToDomain (MContext& context, const TTimeDomain& domain, double seconds)
{
	if (domain.isMusical ())
		return context.secondsToTicks (seconds);
	return TTimeDomain::convert (secondsDomain, domain, seconds);
}

// The inverse of transferToDomain. Both must be given the same context, or a value sent there and
// back would not return to where it was.
double transferFromDomain (MContext& context, const TTimeDomain& domain, double value)
{
	if (domain.isMusical ())
		return context.ticksToSeconds (value);
	return TTimeDomain::convert (domain, secondsDomain, value);
}

const char16* transferTitle (const char16* text)
{
	return translateSourceText (text);
}

/** Switches a selection's notification off for a batch of changes and on
 * again on every path (which announces the batch once). */
class TransferSelectionBatch
{
public:
	// A null selection makes the whole batch a no-op, which is how buildEditCommand runs when
	// nothing is to be selected.
	TransferSelectionBatch (MEditUnit& unit, GSelection* selection) : unit (unit), selection (selection)
	{
		if (!selection)
			return;
		// The earlier state is remembered and not assumed to be on, so a selection that was
		// already silent stays silent afterwards.
		wasNotifying = selection->isNotifying ();
		selection->setNotify (false);
		unit.beginSelectionChange (selection);
		selection->removeAll ();
	}
	~TransferSelectionBatch ()
	{
		if (!selection)
			return;
		selection->setNotify (wasNotifying); // switching on announces the batch once
		unit.endSelectionChange (selection);
	}
	// A copy would end the same selection change a second time from its own destructor.
	TransferSelectionBatch (const TransferSelectionBatch&) = delete;
	TransferSelectionBatch& operator= (const TransferSelectionBatch&) = delete;

private:
	MEditUnit& unit;
	// Held without a reference: the selection and the unit must both outlive the batch.
	GSelection* selection;
	bool wasNotifying = false;
};

} // namespace

//------------------------------------------------------------------------
// inserting a matrix
//------------------------------------------------------------------------

bool MEditUnit::buildEditCommand (MTransferMatrix& matrix, MMacroCommand* macro, int32 row, int32 flags,
                                  int32 copyMode, double time, double* outTime, MEditContext* contextHint)
{
	// Records into the macro what it takes to place the matrix at the given global time in
	// seconds, and returns false if a part fails outright. The macro may then already hold some
	// commands, so a caller drops it on failure, as paste does. outTime receives the start really
	// used, which can lie before time when snap alignment applies.
	MEditContext* current = getContext ();
	MRoot* root = getContextRoot ();
	MCommandPreparer preparer (root, macro);

	// The selection of the inserted events: emptied now, announced once at
	// the end, on every path.
	GSelection* selection = nullptr;
	if (flags & kTransferSelect)
	{
		selection = getView () ? getSelection () : nullptr;
		if (!selection)
			return false;
		if (selection->getKind () != GSelection::kObjects)
		{
			// A selection of another kind, such as a range, cannot hold the inserted events. The
			// flag is cleared too, so that the events are not marked selected further down.
			selection = nullptr;
			flags &= ~kTransferSelect;
		}
	}
	// From here on each return runs the destructor, so a failed or empty insertion also empties
	// the selection and closes the change.
	TransferSelectionBatch batch (*this, selection);
	const bool select = (flags & kTransferSelect) != 0;
	const bool newPriority = (flags & kTransferKeepPriorities) == 0;

	// Set before the first check that can fail on the contexts, so it holds a defined value even
	// when nothing is placed.
	if (outTime)
		*outTime = time;
	if (!current || !root)
		return false;
	const int32 targets = countTargetContexts ();
	// Media the pool takes in for a placement that then fails leave it again.
	MTakenMedia taken (root);
	if (!taken.take (matrix))
		return false;

	// Opens a gap of the matrix's length at the insertion time. The length is given in seconds,
	// ticks and bars, taken from the matrix's own ranges, while the start in ticks comes from the
	// target context.
	auto insertTimeInto = [&] (MEditContext& context) {
		MEditMethods* methods = context.getContainerEditMethods ();
		if (!methods)
			return;
		const MTransferMatrix::Range& ticks = matrix.getMusicalRange ();
		const MTransferMatrix::Range& seconds = matrix.getLinearRange ();
		const MTransferMatrix::Range& bars = matrix.getBarRange ();
		MTransferSpans spans;
		spans.secondStart = time;
		spans.secondLength = seconds.end - seconds.start;
		spans.tickStart = context.secondsToTicks (time);
		spans.tickLength = ticks.end - ticks.start;
		spans.barStart = bars.start;
		spans.barLength = bars.end - bars.start;
		// The iterator comes with a reference of ours, released once insertTime has returned.
		MAccessor* iterator = newEventIterator (0, &context);
		methods->insertTime (preparer, context, spans, false, false, iterator);
		if (iterator)
			iterator->release ();
	};

	// Media and foreign objects: each into the first context that takes it.
	for (int32 i = 0; i < matrix.countMediaEvents (); i++)
	{
		const MTransferEvent* record = matrix.getMediaEvent (i);
		FUnknown* object = record ? record->object.get () : nullptr;
		if (!object)
			continue;
		MEditContext* context = nullptr;
		for (int32 c = 0; c < targets && !context; c++)
			if (MEditContext* candidate = getTargetContextAt (c); candidate && candidate->canAccept (object))
				context = candidate;
		// A media object that no context takes fails the whole insertion, whereas a transfer track
		// without a taker is merely skipped.
		if (!context)
			return false;
		if (transferTrackLocked (context))
			continue;
		// The result may be the object itself or a new event built around it. The comparison below
		// tells them apart, since only a new one carries a reference to be let go here.
		CmObject* made = asCmObject (context->makeInsertable (object, time + record->position));
		auto* event = made ? FCast<MEvent> (made) : nullptr;
		// An event the edit methods made for the object (a clip's) is ours;
		// the object itself stays the matrix's.
		IPtr<MEvent> madeHere = made && made != asCmObject (object) ? IPtr<MEvent>::adopt (event) : IPtr<MEvent> ();
		if (!event)
			return false;
		// The event is moved back so that its snap point, not its start, meets the requested time.
		// With time 10, position 0 and a snap point 2 s into the event, it starts at 8 and outTime
		// becomes 8.
		const double snap = (flags & kTransferAlignSnap) ? context->toGlobalLength (event, event->getSnapPosition ()) : 0.;
		const double global = time + record->position - snap;
		event->setStart (context->toLocalTime (global));
		if (outTime)
			*outTime = global;
		const double length = context->getGlobalLength (event);
		const MTransferMatrix::Range linear = matrix.getLinearRange ();
		// An event longer than the matrix's range widens it. This comes before the time is
		// inserted, so the gap fits the event, and paste reads the widened range afterwards to
		// size the range selection.
		if (length > linear.end - linear.start)
			matrix.setRangeFromSeconds (context, linear.start, linear.start + length);
		// A negative row means that events keep their own rows.
		if (row >= 0)
			event->setVertical (row);
		if (flags & kTransferInsert)
			insertTimeInto (*context);
		if (select)
			event->setSelected (true);
		event->addRef (); // the insertion takes one reference; the matrix keeps its own
		preparer.insertEvent (event, context, newPriority);
	}

	// Transfer tracks: each into the context chosen for it.
	const int32 trackCount = matrix.countTracks ();
	MEvent* sourceContainer = matrix.getSourceContainer ();
	for (int32 t = 0; t < trackCount; t++)
	{
		MTransferTrack* track = matrix.getTrack (t);
		if (!track || track->countEvents () == 0)
			continue;
		// The first event stands for the whole track when a context is chosen; events the context
		// does not take are left out one by one later.
		MEvent* first = track->getEvent (0);
		MEditContext* context = nullptr;
		// The context is chosen in this order: the caller's hint if there is at most one track,
		// then the track the events came from if the matrix returns to its source container, then
		// the current context, then the first target that accepts.
		if (contextHint && trackCount <= 1)
			context = contextHint;
		else if (sourceContainer && sourceContainer == current->getContainer ())
		{
			for (int32 c = 0; c < targets && !context; c++)
				if (MEditContext* candidate = getTargetContextAt (c);
				    candidate && candidate->getContainer () == track->getSourceTrack ())
					context = candidate;
		}
		if (!context && transferAccepts (current, first, track))
			context = current;
		for (int32 c = 0; c < targets && !context; c++)
			if (MEditContext* candidate = getTargetContextAt (c); transferAccepts (candidate, first, track))
				context = candidate;
		// Skipping is not a failure: the other tracks are still inserted and the result can be
		// true.
		if (!context || transferTrackLocked (context))
			continue;

		if (flags & kTransferInsert)
			insertTimeInto (*context);

		double placement = context->toLocalTime (time);
		// Only a lone track is aligned by its snap point. With several, each would shift by a
		// different amount and they would lose their alignment to each other.
		if ((flags & kTransferAlignSnap) && trackCount == 1)
		{
			const double snap = context->toGlobalLength (first, first->getSnapPosition ());
			if (snap > 0.)
			{
				placement = context->toLocalTime (time - snap);
				if (outTime)
					*outTime = time - snap;
			}
		}

		// Copies are placed, not the track's own events, whose starts are offsets from the
		// matrix's start and must stay so for a further paste.
		CmArray sources;
		for (int32 e = 0; e < track->countEvents (); e++)
			if (MEvent* event = track->getEvent (e); transferAccepts (context, event, track))
				sources.add (event);
		CmArray copies;
		copies.ownership = CmContainer::kOwns;
		if (sources.count () == 0)
			continue;
		if (!copyEvents (context->getContainerEditMethods (), sources, copies, copyMode))
			return false;

		int32 shift = 0;
		if (row >= 0)
		{
			// Finds the topmost and bottommost row of the block, so that it is moved as a whole
			// and its inner spacing survives.
			int32 low = INT_MAX, high = 0;
			for (int32 i = 0; i < copies.count (); i++)
				if (auto* copy = FCast<MEvent> (copies.at (i)))
				{
					low = std::min (low, copy->getVertical ());
					high = std::max (high, copy->getVertical ());
				}
			int32 target = row;
			// By default the block ends at the target row. Rows 2 to 4 with row 5 give target 5 +
			// 2 - 4 = 3 and shift 1, so rows 3 to 5; from the top the shift is 3, giving rows 5 to
			// 7. With row 0 the target would be -2 and is raised to 0.
			if (!(flags & kTransferRowsFromTop))
				target = std::max (0, row + low - high);
			shift = target - low;
		}

		const TTimeDomain& trackDomain = track->getTimeDomain ();
		// Both the unit and the type must match before offsets can simply be added to the local
		// placement.
		const bool changeDomain = !trackDomain.sameUnit (context->getDomain ()) ||
		                          trackDomain.getType () != context->getDomain ().getType ();
		for (int32 i = 0; i < copies.count (); i++)
		{
			auto* copy = FCast<MEvent> (copies.at (i));
			if (!copy)
				continue;
			if (changeDomain)
			{
				// Through global seconds from the track's domain into the context's.
				const double start = copy->getStart () + transferToDomain (*context, trackDomain, time);
				const double global = transferFromDomain (*context, trackDomain, start);
				// An event with a child node and a unit other than the track's keeps its length,
				// because that length is not expressed in the track's domain.
				const bool ownDomain = copy->getChildNode () && !copy->getDomain ().sameUnit (trackDomain);
				if (!copy->isZeroLength () && !ownDomain)
				{
					// The end is converted as a position of its own and the length taken as the
					// difference, since a length in ticks has no fixed duration in seconds. The
					// start is set first, so the length is applied at the event's new position.
					const double globalEnd = transferFromDomain (*context, trackDomain, start + copy->getLength ());
					copy->setStart (context->toLocalTime (global));
					context->setEventLengthGlobal (copy, globalEnd - global);
				}
				// Reached by each converted event; for zero-length events and those with their own
				// domain it is the only placement.
				copy->setStart (context->toLocalTime (global));
			}
			else
				copy->setStart (copy->getStart () + placement);
			if (shift != 0)
				copy->setVertical (copy->getVertical () + shift);
			if (select)
				copy->setSelected (true);
			copy->addRef (); // the insertion takes one; the array lets its own go
			preparer.insertEvent (copy, context, newPriority);
		}
	}
	// Only now, with nothing left that can fail, do the media stay in the pool.
	taken.keep ();
	return true;
}

//------------------------------------------------------------------------
// paste
//------------------------------------------------------------------------

int32 MEditUnit::paste (GSelection* selection, GAction* action, bool insert, bool query, bool atOrigin, double time,
                        MEditContext* contextHint, int32 givenRow, int32 extraFlags)
{
	// Returns 1 on success and -1 otherwise. With query set it only tells whether a paste is
	// possible and changes nothing. The vector's references keep the clipboard's objects alive
	// during the call.
	std::vector<IPtr<CmObject>> clipboard;
	if (auto read = interfaceServices ().clipboardObjects)
		read (clipboard);
	const int32 items = int32 (clipboard.size ());
	if (query)
	{
		for (int32 i = 0; i < items; i++)
		{
			CmObject* object = clipboard[size_t (i)].get ();
			if (!object)
				break;
			// A matrix counts as pasteable without asking the contexts; a foreign object needs a
			// target that accepts it, and never counts for a paste at the origin.
			if (FCast<MTransferMatrix> (object))
				return 1;
			if (!atOrigin)
				for (int32 c = 0; c < countTargetContexts (); c++)
					if (MEditContext* context = getTargetContextAt (c);
					    context && context->canAccept (static_cast<FObject*> (object)))
						return 1;
		}
		return -1;
	}

	MRoot* root = getContextRoot ();
	if (!root || items == 0)
		return -1;
	auto* range = selection ? FCast<PRangeSelection> (selection) : nullptr;
	if (range && range->getState () == 0)
		range = nullptr;
	int32 row = givenRow;
	// An active range overrides the caller's time and row: the paste goes to its start and its
	// first track.
	if (!atOrigin && range)
	{
		TTime start;
		range->getStart (start);
		time = start.seconds ();
		row = range->isAllTracks () ? 0 : range->getFirstTrack ();
	}
	const int32 flags =
	    extraFlags | kTransferSelect | (insert ? kTransferInsert : 0) | (atOrigin ? 0 : kTransferAlignSnap);
	constexpr int32 kPasteCopyMode = 2;

	auto top = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	double length = -1.;
	// At the origin a foreign object has no time of its own, so it goes where the last matrix
	// before it went, or to 0.
	double lastTime = atOrigin ? 0. : time;
	double outTime = lastTime;
	for (int32 i = 0; i < items; i++)
	{
		CmObject* object = clipboard[size_t (i)].get ();
		if (!object)
			continue;
		auto sub = IPtr<MMacroCommand>::adopt (new MMacroCommand);
		if (auto* matrix = FCast<MTransferMatrix> (object))
		{
			// At the origin a matrix returns to the time it was copied from: one whose range
			// starts at 10 s is placed at 10 s.
			const double at = atOrigin ? matrix->getLinearRange ().start : time;
			// Leaving here drops both macros unsubmitted, including the items already gathered, so
			// a paste succeeds or fails as a whole.
			if (!buildEditCommand (*matrix, sub.get (), row, flags, kPasteCopyMode, at, &outTime, contextHint))
				return -1;
			// Read after the build, which may have widened the range. The longest item decides the
			// length.
			length = std::max (length, matrix->getLinearRange ().end - matrix->getLinearRange ().start);
			lastTime = at;
		}
		else
		{
			// A foreign object travels as one media record of a matrix of its own.
			MTransferMatrix wrapper;
			MTransferEvent record;
			record.position = 0.;
			record.index = -1;
			record.object = IPtr<FUnknown>::share (static_cast<FObject*> (object));
			wrapper.addEvent (record);
			const double at = atOrigin ? lastTime : time;
			if (!buildEditCommand (wrapper, sub.get (), row, flags, kPasteCopyMode, at, &outTime, contextHint))
				return -1;
			if (sub->countCommands () > 0)
				length = std::max (length, wrapper.getLinearRange ().end - wrapper.getLinearRange ().start);
		}
		// Empty macros are left out, so that the count below shows whether there is anything to
		// undo.
		if (sub->countCommands () > 0)
			top->addCommand (sub.detach ());
	}
	if (top->countCommands () == 0)
		return -1;
	// Moving the range belongs to the same macro, so one undo takes back both. With outTime 30 and
	// a length of 10, a range of 30 to 31 s becomes 30 to 40 s.
	if (range && length > 0.)
	{
		auto before = IPtr<PRangeSelection>::adopt (new PRangeSelection (*range));
		auto after = IPtr<PRangeSelection>::adopt (new PRangeSelection (*range));
		after->select (TTime (secondsDomain, outTime), TTime (secondsDomain, outTime + length));
		top->addCommand (new PRangeSelectionMoveCommand (root, before.detach (), after.detach ()));
	}
	MCommandPreparer submit (root, top.get ());
	const char16* title = transferTitle (u"Paste");
	return (action ? submit.commitWithAction (action, title) : submit.commit (title)) ? 1 : -1;
}

//------------------------------------------------------------------------
// copy
//------------------------------------------------------------------------

MTransferMatrix* MEditUnit::createTransferMatrix (GSelection* selection, bool skipLocked, int32 copyMode)
{
	// Returns a new matrix whose reference belongs to the caller, or null if nothing could be
	// taken. The source events are only read; trimming and moving happen on copies.
	MEditCandidateList candidates;
	if (!collectEventsInRange (candidates, selection))
		return nullptr;
	MEditContext* current = getContext ();
	if (!current)
		return nullptr;
	auto matrix = IPtr<MTransferMatrix>::adopt (new MTransferMatrix);
	auto* range = FCast<PRangeSelection> (selection);
	// Inverted bounds, so that the first event taken sets both. A range selection replaces them
	// with its own limits.
	double start = DBL_MAX, end = -DBL_MAX;
	if (range)
	{
		TTime from, to;
		range->getRange (from, to);
		start = from.seconds ();
		end = to.seconds ();
	}

	// The taken events, filed by context in the order the contexts first appear.
	std::vector<std::pair<MEditContext*, std::vector<MEvent*>>> byContext;
	for (int32 i = 0; i < candidates.count (); i++)
	{
		MEvent* event = candidates.getEvent (i);
		MEditContext* context = candidates.getContext (i);
		// With skipLocked only a position lock keeps an event out; without it the event must be
		// sizable.
		const bool taken = skipLocked ? !event->hasPositionLock () : event->canSize ();
		if (!taken)
			continue;
		// A linear search over a vector keeps the order of first appearance, which becomes the
		// order of the matrix's tracks.
		auto entry = std::find_if (byContext.begin (), byContext.end (), [&] (auto& e) { return e.first == context; });
		if (entry == byContext.end ())
		{
			byContext.push_back ({context, {}});
			entry = byContext.end () - 1;
		}
		entry->second.push_back (event);
		if (!range)
		{
			const double eventStart = context->getGlobalStart (event);
			start = std::min (start, eventStart);
			// A zero-length event counts by its start alone.
			end = std::max (end, event->isZeroLength () ? eventStart : context->getGlobalEnd (event));
		}
	}
	// Also keeps the untouched start bounds from reaching the matrix when there is no range and no
	// event was taken.
	if (byContext.empty ())
		return nullptr;
	matrix->setRangeFromSeconds (current, start, end);

	for (auto& [context, events] : byContext)
	{
		CmArray sources;
		for (MEvent* event : events)
			sources.add (event);
		CmArray copies;
		copies.ownership = CmContainer::kOwns;
		MEditMethods* methods = context->getContainerEditMethods ();
		// A context whose events cannot be copied is passed over; the others still make a matrix.
		if (!methods || !copyEvents (methods, sources, copies, copyMode))
			continue;
		const double localStart = context->toLocalTime (start);
		const double localEnd = context->toLocalTime (end);
		auto* track = new MTransferTrack (*context, getContextRow (context), true);
		for (int32 i = 0; i < copies.count (); i++)
		{
			auto* copy = FCast<MEvent> (copies.at (i));
			if (!copy)
				continue;
			if (range)
			{
				const double copyStart = context->getGlobalStart (copy);
				// Cuts the copy to the range. An event from 5 to 15 s in a range of 10 to 20 s
				// loses 5 s at its start, its end stays at 15, and it is stored at offset 0 with a
				// length of 5 s.
				if (copyStart < start)
					copy->trimStartBy (*context, start - copyStart);
				if (context->getLocalEnd (copy) > localEnd)
					copy->trimEndBy (*context, context->getGlobalEnd (copy) - end);
			}
			// Stored relative to the start of the matrix, in the context's local time;
			// buildEditCommand adds the placement back. This follows the trimming, which needs the
			// copy's real position.
			copy->setStart (copy->getStart () - localStart);
			copy->addRef (); // the track takes one; the array lets its own go
			track->addEvent (copy);
		}
		matrix->addTrack (track);
	}
	// Lets a later insertion see that it returns to the same container and give each track back
	// its own events.
	matrix->setSourceContainer (current->getContainer ());
	if (matrix->countTracks () == 0)
		return nullptr;
	return matrix.detach ();
}
