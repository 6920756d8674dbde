// The repair of fades and crossfades after an edit: the project root's
// constraint test ("TestConstraints", with the pending action) reaches the
// audio tracks and parts the action touched; the check fits fades into
// their events, keeps crossfade fades on the overlap, relinks crossfades to
// the pieces that replaced a partner and removes the links that broke. The
// repair is one macro, performed at once and added to the action, so edit
// and repair are undone and redone together. Main thread.
#include "audio/clips/maudioeditmethods.h"

#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/mcrossfadecommands.h"
#include "audio/events/maudioevent.h"
#include "framework/actions/gaction.h"
#include "model/commands/mcommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "objects/cmarray.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

/** The first target of the action that is a command. */
MCommand* editCommandOf (GAction& action)
{
	for (int32 i = 0; i < action.countTargets (); i++)
		if (auto* object = dynamic_cast<CmObject*> (action.getTarget (i)))
			if (auto* command = FCast<MCommand> (object))
				return command;
	return nullptr;
}

/** The replacement audio event of the event (from the running edit) that
 * overlaps [s, e]: the earliest (or latest) starting one. */
MAudioEvent* replacementOverlapping (MContext& context, MEvent* event, double s, double e, bool earliest)
{
	CmArray replacements;
	if (!MReplaceCommand::findReplacements (event, replacements))
		return nullptr;
	MAudioEvent* winner = nullptr;
	double winnerStart = 0.;
	for (int32 i = 0; i < replacements.count (); i++)
	{
		auto* candidate = FCast<MAudioEvent> (replacements.at (i));
		if (!candidate || candidate == event)
			continue;
		const double start = context.getGlobalStart (candidate);
		const double end = context.getGlobalEnd (candidate);
		if (start > e || end < s)
			continue;
		if (!winner || (earliest ? start < winnerStart : start > winnerStart))
		{
			winner = candidate;
			winnerStart = start;
		}
	}
	return winner;
}

} // namespace

bool MAudioEditMethods::checkCrossfadeConstraints (MDataNode* node, GAction* action, MEvent* track)
{
	auto* list = FCast<MListNode> (node);
	MCommand* edit = action ? editCommandOf (*action) : nullptr;
	if (!list || !edit)
		return true;

	// The mode: 0 keeps fade-ins, 1 keeps fade-outs, 2 leaves lengths alone.
	int32 mode = 0;
	const int64 preferred = action->getIntAttribute ("PreferFade");
	if (preferred != 0)
		mode = preferred < 0 ? 0 : int32 (preferred);
	else
	{
		if (edit->containsKind ("MCrossfadeCommand"))
			mode = 2;
		else if (edit->containsKind ("MFadeOutLengthCommand") || edit->containsKind ("MSizeEndCommand"))
			mode = 1;
		action->setIntAttribute ("PreferFade", mode == 0 ? -1 : mode);
	}

	std::vector<MAudioEvent*> check;
	std::vector<MAudioEvent*> relinked;
	auto commands = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	auto inCheck = [&check] (MAudioEvent* event) { return std::find (check.begin (), check.end (), event) != check.end (); };
	auto toCheck = [&] (MAudioEvent* event) {
		if (!inCheck (event))
			check.push_back (event);
	};
	IPtr<MContext> fresh;
	MContext* context = nullptr;
	bool contextLooked = false;

	// One walk of the list (an index per child would walk it again each time).
	std::vector<MAudioEvent*> events;
	{
		IPtr<MAccessor> walk = IPtr<MAccessor>::adopt (list->newAccessor (MAccessor::kRead));
		while (walk && !walk->isDone ())
			if (auto* audio = FCast<MAudioEvent> (walk->next ()))
				events.push_back (audio);
	}
	for (MAudioEvent* event : events)
	{
		double newIn = -1., newOut = -1.;
		const double fadeIn = event->getFadeInLength ();
		const double fadeOut = event->getFadeOutLength ();
		if (mode != 2)
		{
			const double length = event->getLength ();
			for (int32 pass = 0; pass < 2; pass++)
			{
				if (pass == mode)
				{
					const double limit = std::max (0., length - (newIn >= 0. ? newIn : fadeIn));
					if (event->getFadeOut () && fadeOut > limit)
						newOut = limit;
				}
				else
				{
					const double limit = std::max (0., length - (newOut >= 0. ? newOut : fadeOut));
					if (event->getFadeIn () && fadeIn > limit)
						newIn = limit;
				}
			}
		}
		MAudioEvent* next = event->getNextCrossfadePartner ();
		MAudioEvent* previous = event->getPreviousCrossfadePartner ();
		if ((next || previous) && !contextLooked)
		{
			contextLooked = true;
			context = MEditContext::findOpenContext (node);
			if (!context || !context->getDomain ().sameUnit (node->getDomain ()))
			{
				fresh = IPtr<MContext>::adopt (MContext::contextForNode (node));
				context = fresh.get ();
			}
		}
		if (context)
		{
			const double s = context->getGlobalStart (event);
			const double e = context->getGlobalEnd (event);
			if (next && !inCheck (event))
			{
				const double bs = context->getGlobalStart (next);
				const double be = context->getGlobalEnd (next);
				if (bs > e || be < e || bs < s)
					toCheck (event);
				else if (next->getParentNode () == node)
				{
					if (event->getFadeIn () && context->eventOffsetToGlobal (event, fadeIn) > bs)
					{
						const double fit = context->lengthToEventEnd (event, s) - context->lengthToEventEnd (event, bs);
						newIn = newIn >= 0. ? std::min (newIn, fit) : fit;
					}
					if (event->isFlag2Clear ())
					{
						const double span = context->lengthToEventEnd (event, bs);
						if (std::fabs (span - fadeOut) >= 1e-4)
							newOut = span;
					}
				}
				else
				{
					if (MAudioEvent* winner = replacementOverlapping (*context, next, s, e, true))
					{
						commands->addCommand (new MCrossFadeLinkCommand (event, winner, node));
						relinked.push_back (event);
					}
					toCheck (event);
				}
			}
			if (previous && !inCheck (previous))
			{
				const double as = context->getGlobalStart (previous);
				const double ae = context->getGlobalEnd (previous);
				if (previous->getParentNode () == node)
				{
					if (ae < s || ae > e || s < as)
						toCheck (previous);
					else
					{
						if (context->eventEndOffsetToGlobal (event, fadeOut) < ae)
						{
							const double fit = context->lengthToEventEnd (event, ae);
							newOut = newOut >= 0. ? std::min (newOut, fit) : fit;
						}
						if (previous->isFlag2Clear ())
						{
							const double span = context->lengthToEventEnd (event, s) - context->lengthToEventEnd (event, ae);
							if (std::fabs (span - fadeIn) >= 1e-4)
								newIn = span;
						}
					}
				}
				else
				{
					if (MAudioEvent* winner = replacementOverlapping (*context, previous, s, e, false))
					{
						commands->addCommand (new MCrossFadePassCommand (previous, winner, node));
						relinked.push_back (previous);
					}
					toCheck (previous);
				}
			}
		}
		if (newIn >= 0. && newIn != fadeIn)
			commands->addCommand (new MFadeInLengthCommand (event, node, newIn));
		if (newOut >= 0. && newOut != fadeOut)
			commands->addCommand (new MFadeOutLengthCommand (event, node, newOut));
	}

	for (MAudioEvent* event : relinked)
		check.erase (std::remove (check.begin (), check.end (), event), check.end ());
	// Every broken link goes by command, so undo brings it back.
	for (MAudioEvent* event : check)
		if (event->getNextCrossfadePartner ())
			commands->addCommand (new MCrossFadeRemoveCommand (event, node, false));
	if (commands->countCommands () == 0)
		return true;
	if (commands->execute ())
		action->addTarget (commands.get (), true);
	return true;
}
