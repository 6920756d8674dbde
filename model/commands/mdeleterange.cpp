// The base edit operation that deletes a time range of a container: what
// lies inside goes, what crosses an edge is replaced by its pieces outside.
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"

#include <vector>

namespace
{

// Edges this close count as equal (global seconds).
constexpr double kEdgeTolerance = 1e-5;

/** The events the operation visits: the caller's accessor, else the
 * container's children, else the context's data node. */
std::vector<IPtr<MEvent>> eventsToVisit (MContext& context, MAccessor* given)
{
	// Collected before any event is handled, and each held by a reference, so the caller's loop
	// does not depend on the accessor's position.
	std::vector<IPtr<MEvent>> events;
	IPtr<MAccessor> own;
	MAccessor* accessor = given;
	if (!accessor)
	{
		MEvent* container = context.getContainer ();
		own = IPtr<MAccessor>::adopt (container ? container->newChildAccessor (MAccessor::kRead) : nullptr);
		if (!own && context.getDataNode ())
			own = IPtr<MAccessor>::adopt (context.getDataNode ()->newAccessor (MAccessor::kRead));
		accessor = own.get ();
	}
	if (!accessor)
		return events;
	// The caller's accessor may already have been advanced, so it is rewound; one created here is
	// fresh.
	if (given)
		accessor->first ();
	while (!accessor->isDone ())
		events.push_back (IPtr<MEvent>::share (accessor->next ()));
	return events;
}

} // namespace

bool MEditMethods::deleteRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, MAccessor* accessor,
                                bool moveLockRule, double start, double length)
{
	// Written as a negation so that NaN is refused along with zero and negative lengths.
	if (!(length > 0.))
		return false;
	const double end = start + length;
	MListNode* list = FCast<MListNode> (context.getDataNode ());
	const bool shuffle = preparer.isShuffle ();
	if (!checkOnly)
	{
		// With shuffle left on, each removal would close its own gap on top of the single shift
		// queued below. It is switched back on before the final return, and no path that edits
		// leaves earlier.
		preparer.setShuffle (false);
		if (shuffle)
		{
			// Both edges are converted and then subtracted, because in musical time a length in
			// seconds has no fixed local size. The shift is negative: what lies behind moves
			// earlier.
			const double localStart = context.toLocalTime (start);
			preparer.addPostCommand (
			    new MShuffleMoveVCommand (list, nullptr, localStart, -(context.toLocalTime (end) - localStart)));
		}
	}
	auto near = [] (double a, double b) { return a - b < kEdgeTolerance && b - a < kEdgeTolerance; };
	// Pieces of a virtual-group member join its group before the exchange.
	auto groupPiece = [&] (MEvent* event, MEvent* piece) {
		MRoot* root = preparer.getRoot ();
		if (!(event->getFlags () & MEvent::kGrouped) || !root)
			return;
		if (MEvent* group = root->findVirtualGroupOf (event))
			preparer.insertEventQuietly (piece, group->getChildNode ());
	};

	for (const IPtr<MEvent>& held : eventsToVisit (context, accessor))
	{
		MEvent* event = held.get ();
		if (event->getFlags () & MEvent::kRecordEnabled)
			continue;
		// With moveLockRule only the position lock spares an event; otherwise whatever canMove
		// refuses is spared.
		if (moveLockRule ? (event->getFlags () & MEvent::kPositionLocked) != 0 : !event->canMove ())
			continue;
		const double s = context.getGlobalStart (event);
		const double e = context.getGlobalEnd (event);
		if (event->isGlobalTrackEvent ())
		{
			// For a range from 2 to 5, an event at exactly 2 or 5 stays under moveLockRule and
			// goes without it.
			const bool inside = moveLockRule ? (start < s && s < end)
			                                 : ((start < s || near (s, start)) && (s < end || near (s, end)));
			if (!inside)
				continue;
			if (checkOnly)
				return true;
			preparer.removeEvent (event, &context, moveLockRule, false);
			continue;
		}
		const bool startsInside = s > start || near (s, start);
		const bool endsInside = e < end || near (e, end);
		if (startsInside && endsInside)
		{
			// The tolerance also lets in an event that begins at the range's end, such as one
			// without length at 5 for a range up to 5; it stays.
			if (s >= end)
				continue;
			if (checkOnly)
				return true;
			preparer.removeEvent (event, &context, moveLockRule, false);
			continue;
		}
		// An event from 0 to 10 and a range from 2 to 5: the cut at 2 gives 0 to 2 and a rest, the
		// cut of the rest at 5 drops 2 to 5, and the event is replaced by 0 to 2 and 5 to 10.
		if (!startsInside && e > start && !near (e, start))
		{
			if (checkOnly)
				return true;
			MEvent *left = nullptr, *right = nullptr;
			if (!event->split (context, left, right, start))
				continue;
			IPtr<MEvent> before = IPtr<MEvent>::adopt (left), rest = IPtr<MEvent>::adopt (right);
			IPtr<MEvent> after;
			if (!endsInside)
			{
				MEvent *middle = nullptr, *tail = nullptr;
				if (!rest->split (context, middle, tail, end))
					continue; // the second cut failed: this event stays whole
				IPtr<MEvent> dropped = IPtr<MEvent>::adopt (middle);
				after = IPtr<MEvent>::adopt (tail);
			}
			// Done only after both cuts have succeeded, so an event that stays whole leaves no
			// piece behind in its group.
			groupPiece (event, before.get ());
			if (after)
				groupPiece (event, after.get ());
			auto* replace = new MReplaceCommand (list, event, before.get ());
			if (after)
				replace->addNewEvent (after.get ());
			preparer.addCommand (replace);
			continue;
		}
		// Only the head lies in the range: an event from 3 to 8 with a range from 2 to 5 keeps 5
		// to 8.
		if (startsInside && s < end && !near (s, end) && !endsInside)
		{
			if (checkOnly)
				return true;
			MEvent *left = nullptr, *right = nullptr;
			if (!event->split (context, left, right, end))
				continue;
			IPtr<MEvent> dropped = IPtr<MEvent>::adopt (left), after = IPtr<MEvent>::adopt (right);
			groupPiece (event, after.get ());
			preparer.addCommand (new MReplaceCommand (list, event, after.get ()));
		}
	}
	// Asked only whether there is something to delete, and no event qualified.
	if (checkOnly)
		return false;
	preparer.setShuffle (shuffle);
	return true;
}
