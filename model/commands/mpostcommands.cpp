/*
 * Plans the follow-up commands of an edit and runs them as one macro. On a first doIt each class
 * reads the model as it stands, prepares the child commands it needs and then lets
 * MMacroCommand::doIt run them; planning is tied to the kNew state. The overlap command works in
 * two passes: it collects the affected events, then cuts them one by one against the ranges
 * already taken. The two shuffle classes gather their moves under a read accessor and add them
 * once it is released. Planning inputs are held by reference until they have been used.
 */
#include "model/commands/mpostcommands.h"

#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/icrossfadeevent.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/math/mranges.h"
#include "model/nodes/mlistnode.h"
#include "model/root/iproject.h"
#include "model/root/mroot.h"

#include <algorithm>

DEFINE_COMMAND_CLASS (MRemoveOverlapsPostCommand, &MMacroCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MRemoveRangePostCommand, &MMacroCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MShuffleMoveCommand, &MMacroCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MShuffleMoveVCommand, &MMacroCommand::metaClass, 0);

namespace
{

// Compares pointers, so a copy of a listed event does not count as listed.
bool listedIn (const std::vector<IPtr<MEvent>>& list, MEvent* event)
{
	return std::any_of (list.begin (), list.end (), [event] (const IPtr<MEvent>& e) { return e.get () == event; });
}

struct CrossfadeZones
{
	MRange tail; // [end - crossfade length, end] with a following partner
	MRange head; // [start, start + crossfade length] with a preceding partner
};

/** The zones an older event's crossfades keep out of the cuts: only once
 * something occupies ranges, through the context's project face, and for an
 * event with the crossfade face. Empty zones protect nothing. */
CrossfadeZones crossfadeZonesOf (MEvent* event, IProjectContext* context, bool nothingOccupied, double start,
                                 double end)
{
	CrossfadeZones zones;
	if (nothingOccupied || !context)
		return zones;
	ICrossfadeEvent* face = nullptr;
	if (event->queryInterface (ICrossfadeEvent::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
		return zones;
	// With a crossfade length of 2 at its end, an event at [0, 10] gets the tail zone [8, 10].
	if (face->hasNextCrossfadePartner ())
		zones.tail.set (end - face->getCrossfadeLengthAtEnd (context), end);
	if (face->hasPreviousCrossfadePartner ())
		zones.head.set (start, start + face->getCrossfadeLengthAtStart (context));
	// Gives back the reference queryInterface handed out; the early returns above leave before a
	// face is held.
	face->release ();
	return zones;
}

} // namespace

// ---- MRemoveOverlapsPostCommand ----

MRemoveOverlapsPostCommand::MRemoveOverlapsPostCommand (MContext* context, MEvent* event)
    : context (IPtr<MContext>::share (context))
{
	addEvent (event);
}

void MRemoveOverlapsPostCommand::addEvent (MEvent* event)
{
	// Null is left out, so plan can use each entry unchecked.
	if (event)
		listed.push_back (IPtr<MEvent>::share (event));
}

// Needs a context, which doIt checks before the call. The pieces that split returns reach the list
// through child commands, not directly from here.
void MRemoveOverlapsPostCommand::plan ()
{
	MContext& where = *context;
	MListNode* list = FCast<MListNode> (where.getDataNode ());
	// Crossfade zones are protected only through the context's project face
	// (edit contexts answer it).
	IPtr<IProjectContext> projectContext;
	{
		IProjectContext* face = nullptr;
		if (where.queryInterface (IProjectContext::iid, reinterpret_cast<void**> (&face)) == kResultOk && face)
			projectContext = IPtr<IProjectContext>::adopt (face);
	}
	MRanges claimed;
	for (const IPtr<MEvent>& event : listed)
		claimed.addRange (where.getGlobalStart (event.get ()), where.getGlobalEnd (event.get ()), 0.);

	std::vector<IPtr<MEvent>> candidates, older;
	{
		// Without a list there is no accessor, so no candidates are found and nothing is planned.
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (list ? list->newAccessor (MAccessor::kRead) : nullptr);
		double low = 0., high = 0.;
		if (accessor && claimed.getBounds (low, high))
			while (!accessor->isDone ())
			{
				MEvent* event = accessor->next ();
				const double start = where.getGlobalStart (event);
				const double end = where.getGlobalEnd (event);
				// Stopping here relies on the list handing out its events by ascending start.
				if (start > high)
					break;
				// An event that ends exactly where the claimed ranges begin only touches them and
				// is skipped. The claimed ranges may have gaps: with [0, 2] and [8, 10] claimed,
				// an event at [4, 6] lies within the bounds but meets neither.
				if (end <= low || !claimed.intersectsSpan (start, end))
					continue;
				if (listedIn (listed, event))
				{
					// Inserting at the front turns the list order round, so the last listed event
					// claims its range first.
					if (hasCommandFlag (kListedReversed))
						candidates.insert (candidates.begin (), IPtr<MEvent>::share (event));
					else
						candidates.push_back (IPtr<MEvent>::share (event));
				}
				else
					older.push_back (IPtr<MEvent>::share (event));
			}
	}
	// Older events after the listed ones, the latest first.
	candidates.insert (candidates.end (), older.rbegin (), older.rend ());

	// Grows by one candidate's range per pass, so a candidate is cut only by those handled before
	// it. The first one meets no ranges and stays whole.
	MRanges occupied;
	for (const IPtr<MEvent>& candidate : candidates)
	{
		MEvent* original = candidate.get ();
		const double s = where.getGlobalStart (original);
		const double e = where.getGlobalEnd (original);
		if (hasCommandFlag (kListedUntouched) && listedIn (listed, original))
		{
			// The range is still taken, so later candidates are cut around this event.
			occupied.addRange (s, e, 0.);
			continue;
		}
		const CrossfadeZones zones = crossfadeZonesOf (original, projectContext.get (), occupied.isEmpty (), s, e);
		std::vector<IPtr<MEvent>> pieces;
		// The part that further ranges may still cut, at first the whole event. The pieces list
		// holds what will replace the original, while s and e keep the original's bounds
		// throughout.
		IPtr<MEvent> current = IPtr<MEvent>::share (original);
		auto inPieces = [&pieces] (MEvent* event) { return listedIn (pieces, event); };
		auto dropFromPieces = [&pieces] (MEvent* event) {
			pieces.erase (std::remove_if (pieces.begin (), pieces.end (),
			                              [event] (const IPtr<MEvent>& p) { return p.get () == event; }),
			              pieces.end ());
		};
		bool removed = false;
		for (int32 r = 0; r < occupied.count (); r++)
		{
			double d = 0., f = 0.;
			occupied.getRange (r, d, f);
			MEvent* first = nullptr;
			MEvent* second = nullptr;
			if (s < d && d < e)
			{
				// The range lies inside the event: both cuts are made or
				// neither. A cut a crossfade zone protects, or one that
				// fails, leaves the event whole for this range (keeping the
				// part before d and dropping the rest, or the other way
				// round, would lose what lies outside the range).
				const bool secondCut = f < e;
				// The head zone matters only for a second cut, because without one nothing is kept
				// to the right of the range.
				if (zones.tail.overlaps (d, f) || (secondCut && zones.head.overlaps (d, f)))
					continue;
				const bool selected = current->isSelected ();
				if (!current->split (where, first, second, d))
					continue;
				IPtr<MEvent> left = IPtr<MEvent>::adopt (first), middle = IPtr<MEvent>::adopt (second);
				IPtr<MEvent> right;
				if (secondCut)
				{
					// Both cuts are made on the same uncut part, not on the result of the first.
					// For [0, 10] and the range [3, 5], the first gives [0, 3] and [3, 10], the
					// second [0, 5] and [5, 10]; [0, 3] and [5, 10] are kept. If this cut fails,
					// the pieces list is still untouched.
					if (!current->split (where, first, second, f))
						continue;
					IPtr<MEvent> dropped = IPtr<MEvent>::adopt (first);
					right = IPtr<MEvent>::adopt (second);
				}
				// A part cut out by an earlier range gives way to its own pieces; otherwise the
				// replacement would insert both it and them.
				if (inPieces (current.get ()))
					dropFromPieces (current.get ());
				left->setSelected (selected);
				pieces.push_back (left);
				if (right)
				{
					right->setSelected (selected);
					pieces.push_back (right);
				}
				// Goes on with the rightmost piece, which counts on the ranges coming in ascending
				// order.
				current = pieces.back ();
			}
			else if (d <= s && f >= e)
			{
				// The range covers the whole event, so it is removed instead of replaced, and at
				// most once.
				if (pieces.empty () && !removed)
				{
					addCommand (new MRemoveCommand (original, list));
					removed = true;
				}
			}
			else if (s < f && f < e && !zones.head.overlaps (d, f))
			{
				// The range covers the start only, so the part behind it stays: an event at [6,
				// 12] against [4, 8] keeps [8, 12].
				const bool selected = current->isSelected ();
				if (current->split (where, first, second, f))
				{
					IPtr<MEvent> left = IPtr<MEvent>::adopt (first), right = IPtr<MEvent>::adopt (second);
					if (inPieces (current.get ()))
						dropFromPieces (current.get ());
					right->setSelected (selected);
					pieces.push_back (right);
					current = right;
				}
			}
		}
		if (!pieces.empty () && !removed)
		{
			// One command swaps the original for all its pieces. The original goes in first,
			// because addNewEvent takes the root for the pieces from the first old event.
			auto* replace = new MReplaceCommand (list, original, nullptr);
			for (const IPtr<MEvent>& piece : pieces)
				replace->addNewEvent (piece.get ());
			addCommand (replace);
		}
		// Takes the full range even if the event was cut or removed, so the outcome for later
		// candidates does not depend on what was left of it.
		occupied.addRange (s, e, 0.);
	}
}

bool MRemoveOverlapsPostCommand::doIt ()
{
	if (getState () == GActionState::kNew && context && !listed.empty ())
		plan ();
	// The plan is in the child commands now, so the references to the events and the context are
	// dropped.
	listed.clear ();
	context = nullptr;
	return MMacroCommand::doIt ();
}

// ---- MRemoveRangePostCommand ----

MRemoveRangePostCommand::MRemoveRangePostCommand (MContext* context, double start, double length)
    : context (IPtr<MContext>::share (context)), start (start), length (length)
{
}

bool MRemoveRangePostCommand::doIt ()
{
	if (getState () == GActionState::kNew && context)
	{
		MRoot* root = FCast<MRoot> (context->getRoot ());
		{
			// The inner block ends the preparer's life before the context is dropped and the macro
			// runs. Without a container or its edit methods nothing is prepared.
			MCommandPreparer preparer (root, this, false);
			if (MEvent* container = context->getContainer ())
				if (MEditMethods* methods = container->getEditMethods ())
					methods->deleteRange (preparer, *context, false, nullptr, false, start, length);
		}
		context = nullptr;
	}
	return MMacroCommand::doIt ();
}

// ---- shuffle moves ----

MShuffleMoveCommand::MShuffleMoveCommand (MListNode* list, MEvent* anchor, int32 includeAnchor, double delta)
    : list (IPtr<MListNode>::share (list)), delta (delta), anchor (IPtr<MEvent>::share (anchor)),
      includeAnchor (includeAnchor)
{
}

bool MShuffleMoveCommand::doIt ()
{
	if (getState () == GActionState::kNew && list && anchor)
	{
		// List time, compared directly with getStart, not global time as in the overlap command.
		const double from = anchor->getStart ();
		std::vector<MCommand*> moves;
		{
			IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (list->newAccessor (MAccessor::kRead));
			// Leaves before any move is created and with the anchor still held, so the command can
			// be tried again.
			if (!accessor)
				return false;
			while (!accessor->isDone ())
			{
				MEvent* event = accessor->next ();
				// Another event that starts together with the anchor moves too. With the anchor at
				// 4 and a delta of 2, events at 4, 5 and 9 go to 6, 7 and 11, and the anchor
				// itself stays unless includeAnchor is set.
				if (event->getStart () >= from && (event != anchor.get () || includeAnchor))
					moves.push_back (new MMoveInsideCommand (event, list.get (), event->getPriority (), -1,
					                                         event->getStart () + delta));
			}
		}
		for (MCommand* move : moves)
			addCommand (move);
		// Only planning needs the anchor; the moves carry their own target positions.
		anchor = nullptr;
	}
	return MMacroCommand::doIt ();
}

MShuffleMoveVCommand::MShuffleMoveVCommand (MListNode* list, MEvent* excluded, double from, double delta)
    : list (IPtr<MListNode>::share (list)), from (from), delta (delta)
{
	addExcluded (excluded);
}

void MShuffleMoveVCommand::addExcluded (MEvent* event)
{
	// Has to be called before the first doIt, since exclusions count only while planning.
	if (event)
		excluded.push_back (IPtr<MEvent>::share (event));
}

bool MShuffleMoveVCommand::doIt ()
{
	if (getState () == GActionState::kNew && list)
	{
		std::vector<MCommand*> moves;
		{
			IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (list->newAccessor (MAccessor::kRead));
			if (!accessor)
				return false;
			while (!accessor->isDone ())
			{
				MEvent* event = accessor->next ();
				// The start is compared in list time, and an event exactly at the limit moves
				// unless it is excluded.
				if (event->getStart () >= from && !listedIn (excluded, event))
					moves.push_back (new MMoveInsideCommand (event, list.get (), event->getPriority (), -1,
					                                         event->getStart () + delta));
			}
		}
		// Targets were worked out from the starts before any of these moves ran, so no event is
		// shifted twice.
		for (MCommand* move : moves)
			addCommand (move);
		excluded.clear ();
	}
	return MMacroCommand::doIt ();
}
