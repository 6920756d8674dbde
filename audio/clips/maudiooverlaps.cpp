// Delete Overlaps: the chosen audio events lose every part that another
// event hides, events hidden whole go, and what remains lies on the lowest
// lane of the chosen ones, so that none overlaps another. An edge that
// carries a crossfade is never cut. Main thread.
#include "audio/clips/maudioeditmethods.h"

#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/mcrossfadecommands.h"
#include "audio/events/maudioevent.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mreplacecommand.h"
#include "model/context/meditcontext.h"
#include "model/edit/meditunit.h"
#include "model/math/mranges.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

const char16* overlapsTitle (const char16* text)
{
	return translateSourceText (text);
}

constexpr double kOverlapEdge = 1e-5;

struct OverlapCandidate
{
	MAudioEvent* event;
	MEditContext* context;
	int32 kind = MContext::kNoOverlap;
	IPtr<MRanges> ranges;
};

/** Where a range o to v that another event hides lies in an event from s
 * to e: its head, inside it, its tail, or nowhere. */
enum class Hidden
{
	kHead,
	kInside,
	kTail,
	kNone
};

Hidden hiddenPart (double s, double e, double o, double v)
{
	if (s >= o - kOverlapEdge && s < v)
		return Hidden::kHead;
	if (o - kOverlapEdge > s && e > v + kOverlapEdge)
		return Hidden::kInside;
	if (o < e && e <= v + kOverlapEdge)
		return Hidden::kTail;
	return Hidden::kNone;
}

/** Whether the step changes anything, as it would run: an event hidden
 * whole goes, a hidden part is cut (a head or a tail only where no
 * crossfade lies on it), and a chosen event off the lowest lane moves
 * there where it overlaps nothing or is only moved at a crossfaded edge.
 * The entry is lit exactly where the step records something: before, any
 * overlap beside any lane off the lowest lit it (an overlapped event whose
 * hidden ranges are no head, middle or tail moves nowhere), and chosen
 * events overlapping nothing on several lanes greyed it though the step
 * puts them on one lane. */
bool anyChange (const std::vector<OverlapCandidate>& candidates, int32 lowest)
{
	for (const OverlapCandidate& candidate : candidates)
	{
		const bool offLowest = candidate.event->getLane () != lowest;
		if (candidate.kind == MContext::kCovered)
			return true;
		if (candidate.kind != MContext::kOverlapped)
		{
			if (offLowest)
				return true;
			continue;
		}
		const double s = candidate.context->getGlobalStart (candidate.event);
		const double e = candidate.context->getGlobalEnd (candidate.event);
		for (int32 r = 0; r < candidate.ranges->count (); r++)
		{
			double o = 0., v = 0.;
			if (!candidate.ranges->getRange (r, o, v))
				continue;
			switch (hiddenPart (s, e, o, v))
			{
				case Hidden::kHead:
					if (!candidate.event->getPreviousCrossfadePartner () || offLowest)
						return true;
					break;
				case Hidden::kInside: return true;
				case Hidden::kTail:
					if (!candidate.event->getNextCrossfadePartner () || offLowest)
						return true;
					break;
				case Hidden::kNone: break;
			}
		}
	}
	return false;
}

} // namespace

void MAudioEditMethods::replaceChildren (GSelection& selection, const std::vector<MEvent*>& events)
{
	selection.removeAll ();
	for (MEvent* event : events)
		if (event && event->getParentNode ())
			selection.add (event);
}

bool MAudioEditMethods::deleteOverlaps (MEditUnit& unit, GAction& action, bool testOnly)
{
	MRoot* root = unit.getContextRoot ();
	GSelection* selection = unit.getSelection ();
	if (!root || !unit.getView () || !selection || selection->getKind () != GSelection::kObjects)
		return false;
	std::vector<OverlapCandidate> candidates;
	CmIterator* walk = selection->newSelectionIterator ();
	while (walk && !walk->done ())
	{
		auto* event = FCast<MAudioEvent> (dynamic_cast<MEvent*> (walk->next ()));
		if (!event || !event->getClip () || !event->isEditable ()) // not a take being recorded
			continue;
		MEditContext* context = unit.findContext (event, MEditUnit::kSkipProxies);
		if (!context || (context->getContainer () && context->getContainer ()->isLocked ()))
			continue;
		candidates.push_back ({event, context, MContext::kNoOverlap, IPtr<MRanges> ()});
	}
	delete walk;
	if (candidates.empty ())
		return false;

	// Every candidate is classified before anything changes.
	int32 lowest = INT32_MAX;
	for (OverlapCandidate& candidate : candidates)
	{
		lowest = std::min (lowest, candidate.event->getLane ());
		candidate.ranges = adoptPtr (new MRanges);
		candidate.kind = candidate.context->findOverlaps (candidate.event, nullptr, candidate.ranges.get ());
	}
	// Asked whether it can act: only where the step changes something (else
	// the entry is disabled, not a click that does nothing).
	if (testOnly)
		return anyChange (candidates, lowest);

	MCommandPreparer preparer (root);
	std::vector<MEvent*> result;
	auto toLowestLane = [&] (MAudioEvent* event, MEditContext* context) {
		if (event->getLane () != lowest)
			preparer.addCommand (new MAudioLaneCommand (event, context->getDataNode (), double (lowest)));
	};
	for (const OverlapCandidate& candidate : candidates)
		if (candidate.kind == MContext::kCovered)
			preparer.removeEvent (candidate.event, candidate.context, false, true);

	for (const OverlapCandidate& candidate : candidates)
	{
		if (candidate.kind != MContext::kOverlapped)
			continue;
		MEditContext& context = *candidate.context;
		auto* list = FCast<MListNode> (context.getDataNode ());
		if (!list)
			continue;
		MAudioEvent* current = candidate.event;
		bool inTree = true; // a piece made here is in the list only once the step runs
		// The piece replaces what stood in its place; the pieces' lanes are
		// set before they are placed.
		auto replaceBy = [&] (MAudioEvent* piece) {
			piece->setLane (lowest);
			preparer.addCommand (new MReplaceCommand (list, current, piece));
			current = piece;
			inTree = false;
		};
		auto moveDown = [&] {
			if (inTree)
				toLowestLane (current, &context);
			else
				current->setLane (lowest);
		};
		// Cuts at the time and keeps the side given; false when a cut gave
		// fewer pieces than it should (a refused cut leaves the range).
		auto cutEdge = [&] (double time, bool keepRight) {
			MEvent *first = nullptr, *second = nullptr;
			if (!current->split (context, first, second, time))
				return true;
			IPtr<MEvent> left = IPtr<MEvent>::adopt (first), right = IPtr<MEvent>::adopt (second);
			auto* piece = FCast<MAudioEvent> ((keepRight ? right : left).get ());
			if (!left || !right || !piece)
				return false;
			replaceBy (piece); // the command holds the piece from here on
			return true;
		};
		for (int32 r = 0; r < candidate.ranges->count (); r++)
		{
			double o = 0., v = 0.;
			if (!candidate.ranges->getRange (r, o, v))
				continue;
			const double s = context.getGlobalStart (current);
			const double e = context.getGlobalEnd (current);
			const Hidden part = hiddenPart (s, e, o, v);
			if (part == Hidden::kHead)
			{
				// Hidden at the head: the head goes, unless a crossfade lies there.
				if (current->getPreviousCrossfadePartner ())
					moveDown ();
				else if (!cutEdge (v, true))
					return false;
			}
			else if (part == Hidden::kInside)
			{
				// Hidden inside: the event becomes the parts before and after.
				MAudioEvent* nextPartner = current->getNextCrossfadePartner ();
				MEvent *first = nullptr, *second = nullptr;
				if (!current->split (context, first, second, o))
					continue;
				IPtr<MEvent> left = IPtr<MEvent>::adopt (first), rest = IPtr<MEvent>::adopt (second);
				auto* head = FCast<MAudioEvent> (left.get ());
				if (!head || !rest)
					return false;
				MEvent *middle = nullptr, *tail = nullptr;
				if (!rest->split (context, middle, tail, v))
					continue;
				IPtr<MEvent> dropped = IPtr<MEvent>::adopt (middle), after = IPtr<MEvent>::adopt (tail);
				auto* tailPiece = FCast<MAudioEvent> (after.get ());
				if (!dropped || !tailPiece)
					return false;
				replaceBy (head);
				result.push_back (head);
				tailPiece->setLane (lowest);
				tailPiece->addRef (); // insertEvent takes the caller's reference
				preparer.insertEvent (tailPiece, &context, false);
				if (nextPartner)
					preparer.addCommand (new MCrossfadeCommand (tailPiece, nextPartner, &context, true));
				current = tailPiece;
				inTree = false;
			}
			else if (part == Hidden::kTail)
			{
				// Hidden at the tail: the tail goes, unless a crossfade lies there.
				if (current->getNextCrossfadePartner ())
					moveDown ();
				else if (!cutEdge (o, false))
					return false;
			}
			if (std::find (result.begin (), result.end (), current) == result.end ())
				result.push_back (current);
		}
	}
	for (const OverlapCandidate& candidate : candidates)
		if (candidate.kind == MContext::kNoOverlap)
		{
			toLowestLane (candidate.event, candidate.context);
			result.push_back (candidate.event);
		}
	if (preparer.isEmpty ())
		return false;
	// The pieces are held by the commands now; the result names only what
	// the step leaves in the lists.
	std::vector<IPtr<MEvent>> held;
	for (MEvent* event : result)
		held.push_back (IPtr<MEvent>::share (event));
	preparer.commitWithAction (&action, overlapsTitle (u"Delete Overlaps"));
	std::vector<MEvent*> kept;
	for (const IPtr<MEvent>& event : held)
		if (event->getParentNode ())
			kept.push_back (event.get ());
	replaceChildren (*selection, kept);
	return true;
}
