/*
 * Runs one drag on one or more crossfades at once and turns the result into a single undo step.
 * Each move reduces the requested distance to a range the crossfades share, then places edges and
 * fades from the values captured at construction, so steps do not add up. The state before the
 * drag is recorded once, ahead of the first change. Ending the drag performs that record to
 * restore the events, then applies the last distance again as recorded commands, unless the drag
 * was cancelled or came back to 0.
 */
#include "editors/fades/crossfadedrag.h"

#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/pmediadescriptor.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmovecommands.h"
#include "model/context/meditcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

MListNode* dragListOf (MEditContext* context)
{
	return context ? FCast<MListNode> (context->getDataNode ()) : nullptr;
}

/** A change performed at once: kept in the macro when one is given. */
void dragPerform (MCommand* command, MMacroCommand* into)
{
	// The command is handed on already performed, so a macro filled here has to be recorded as
	// done, not executed again.
	command->execute ();
	if (into)
		into->addCommand (command);
	else
		command->release ();
}

const char16* dragTitle ()
{
	UTranslator* translator = UTranslator::instance ();
	const char16* translated = translator ? translator->translate (u"Manipulate Crossfade") : nullptr;
	return translated ? translated : u"Manipulate Crossfade";
}

} // namespace

PCrossfadeDrag::PCrossfadeDrag (const std::vector<PCFEditCandidate*>& crossfades, int32 mode, int32 chainingMode)
: mode (mode)
{
	const bool movesRight = mode == kMoveRight || mode == kMoveRightEnd;
	std::vector<MEditContext*> seen;
	for (PCFEditCandidate* crossfade : crossfades)
	{
		if (!crossfade || !crossfade->getContext () || !crossfade->getLeft () || !crossfade->getRight ())
			continue;
		MEditContext* context = crossfade->getContext ();
		if (movesRight)
		{
			// The moving modes take one crossfade per context: the right event of a second one may
			// already be among the collected followers and would then be placed twice.
			if (std::find (seen.begin (), seen.end (), context) != seen.end ())
				continue;
			seen.push_back (context);
			followers.collectFollowers (crossfade->getRight (), context, chainingMode);
		}
		candidates.push_back (
		    IPtr<PCFMoveCandidate>::adopt (new PCFMoveCandidate (context, crossfade->getLeft (), crossfade->getRight ())));
	}
	// The first crossfade's state decides for all of them.
	if (!candidates.empty ())
		symmetric = candidates.front ()->getLeft ()->isFlag2Clear ();
}

PCrossfadeDrag::~PCrossfadeDrag () = default;

void PCrossfadeDrag::limits (double& low, double& high) const
{
	low = -DBL_MAX;
	high = DBL_MAX;
	if (mode == kFadeOutStart || mode == kFadeInEnd)
		return; // these bound the fade's parts instead (partLimits)
	for (const IPtr<PCFMoveCandidate>& c : candidates)
	{
		double lo = -DBL_MAX, hi = DBL_MAX, from = 0.;
		switch (mode)
		{
			case kSizeLeftEnd:
			case kLeftEnd:
				from = c->leftEnd;
				// The end handle is held to the unsymmetric range.
				CrossfadeUtilities::leftEndLimits (*c, symmetric && mode == kSizeLeftEnd, lo, hi);
				if (mode == kLeftEnd)
					lo = std::max (lo, c->leftEnd - c->leftFadeOut); // the fade-out keeps its start
				break;
			case kSizeRightStart:
			case kRightStart:
				from = c->rightStart;
				CrossfadeUtilities::rightStartLimits (*c, symmetric && mode == kSizeRightStart, lo, hi);
				if (mode == kRightStart)
					hi = std::min (hi, c->rightStart + c->rightFadeIn); // the fade-in keeps its end
				break;
			case kMoveRight:
				from = c->rightStart;
				CrossfadeUtilities::rightMoveLimitsSymmetric (*c, symmetric, lo, hi);
				break;
			case kMoveRightEnd:
				from = c->rightEnd;
				CrossfadeUtilities::rightMoveLimits (*c, lo, hi);
				break;
			default: break;
		}
		// Subtracting the edge's starting place turns positions into distances, which crossfades
		// at different times can share. A left end at 2 with 1.51 to 3.49 allowed may move by
		// -0.49 to 1.49.
		low = std::max (low, lo - from);
		high = std::min (high, hi - from);
	}
}

void PCrossfadeDrag::partLimits (double& before, double& after) const
{
	before = DBL_MAX;
	after = DBL_MAX;
	for (const IPtr<PCFMoveCandidate>& c : candidates)
	{
		MEditContext& context = *c->getContext ();
		MAudioEvent* left = c->getLeft ();
		MAudioEvent* right = c->getRight ();
		double lMinStart, lMaxStart, lMinEnd, lMaxEnd, rMinStart, rMaxStart, rMinEnd, rMaxEnd;
		left->getEditLimits (context, false, lMinStart, lMaxStart, lMinEnd, lMaxEnd);
		right->getEditLimits (context, true, rMinStart, rMaxStart, rMinEnd, rMaxEnd);
		// The splice values are shares of a fade: after the splice point for the fade-out, before
		// it for the fade-in. A left end of 2, a fade-out of 0.5 and a share of 0.5 put the point
		// at 1.75.
		const double outSplice = c->leftEnd - c->leftFadeOut * left->getFadeOutSplice ();
		const double inSplice = c->rightStart + c->rightFadeIn * right->getFadeInSplice ();
		if (mode == kFadeOutStart)
		{
			after = std::min (after, lMaxEnd - outSplice);
			before = std::min (before, outSplice - c->leftStart);
			// A symmetric crossfade gives both fades the same parts, so the partner's room counts
			// too.
			if (symmetric)
			{
				after = std::min (after, c->rightEnd - inSplice);
				before = std::min (before, inSplice - rMinStart);
			}
		}
		else
		{
			before = std::min (before, inSplice - rMinStart);
			after = std::min (after, c->rightEnd - inSplice);
			if (symmetric)
			{
				before = std::min (before, outSplice - c->leftStart);
				after = std::min (after, lMaxEnd - outSplice);
			}
		}
	}
	// Negative room becomes 0, because std::clamp in dragFadeParts needs an upper bound that is
	// not below its lower bound of 0.
	before = std::max (before, 0.);
	after = std::max (after, 0.);
}

namespace {

/** Modes 0 and 5: the new parts of a fade around its splice point, the one
 * the ratio makes larger (ratio above 0.75: the part its weight names)
 * following the pointer, the other in the ratio, both within their limits.
 * ratio is the share after the splice point. */
void dragFadeParts (double ratio, double before, double after, double d, bool useAfter, double beforeLimit,
                    double afterLimit, double& newBefore, double& newAfter)
{
	if (useAfter)
	{
		newAfter = std::clamp (after + d, 0., afterLimit);
		newBefore = ratio > 0. ? newAfter * (1. - ratio) / ratio : 0.;
		// The other part hit its limit, so the leading part is worked back from it. With ratio 0.8
		// and an after part of 2, before would be 0.5; a limit of 0.3 gives 0.3 and 1.2.
		if (newBefore > beforeLimit)
		{
			newBefore = beforeLimit;
			newAfter = ratio < 1. ? beforeLimit * ratio / (1. - ratio) : 0.;
		}
	}
	else
	{
		newBefore = std::clamp (before + d, 0., beforeLimit);
		newAfter = ratio < 1. ? newBefore * ratio / (1. - ratio) : 0.;
		if (newAfter > afterLimit)
		{
			newAfter = afterLimit;
			newBefore = ratio > 0. ? afterLimit * (1. - ratio) / ratio : 0.;
		}
	}
}

/** The crossfade's fades fitted to the overlap, as performed commands. */
void dragFitFades (MEditContext& context, MListNode* node, MAudioEvent* left, MAudioEvent* right, MMacroCommand* into)
{
	const double out = left->getFadeOutLength ();
	const double in = right->getFadeInLength ();
	// The fit writes straight to the events, so it serves only to learn the new lengths. The old
	// ones are put back before the commands run, as a swapping command must find the old value in
	// the event to keep it for undo.
	MAudioEditMethods::fitFadesToPartner (context, left);
	const double fittedOut = left->getFadeOutLength ();
	const double fittedIn = right->getFadeInLength ();
	left->setFadeOutLength (out);
	right->setFadeInLength (in);
	dragPerform (new MFadeOutLengthCommand (left, node, fittedOut), into);
	dragPerform (new MFadeInLengthCommand (right, node, fittedIn), into);
}

} // namespace

void PCrossfadeDrag::recordBefore ()
{
	undo = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	// Every command swaps: kept unperformed, each holds a value from before
	// the drag, and performing the whole record at the end puts every event
	// back (in the order the events were changed, so their lists come back
	// in the very order they had).
	for (const IPtr<PCFMoveCandidate>& c : candidates)
		for (MAudioEvent* event : {static_cast<MAudioEvent*> (c->getLeft ()), static_cast<MAudioEvent*> (c->getRight ())})
		{
			MListNode* node = dragListOf (c->getContext ());
			undo->addCommand (new MSizeCommand (event, node, 0, event->getStart (), event->getLength (),
			                                    event->getOffset (), -1.));
			undo->addCommand (new MFadeOutLengthCommand (event, node, event->getFadeOutLength ()));
			undo->addCommand (new MFadeInLengthCommand (event, node, event->getFadeInLength ()));
		}
	if (mode == kMoveRight || mode == kMoveRightEnd)
		followers.recordPositions (*undo);
}

void PCrossfadeDrag::apply (double d, MMacroCommand* into)
{
	double beforeLimit = 0., afterLimit = 0.;
	// These depend on the events' current edit limits, so they are taken once, before the loop
	// changes the first crossfade.
	if (mode == kFadeOutStart || mode == kFadeInEnd)
		partLimits (beforeLimit, afterLimit);
	for (const IPtr<PCFMoveCandidate>& c : candidates)
	{
		MEditContext* context = c->getContext ();
		MListNode* node = dragListOf (context);
		MAudioEvent* left = c->getLeft ();
		MAudioEvent* right = c->getRight ();
		if (!node)
			continue;
		auto setLeftEnd = [&] (double end) {
			dragPerform (new MLengthCommand (left, node, context->toLocalLength (left, end - c->leftStart)), into);
		};
		auto setRightStart = [&] (double start) {
			dragPerform (new MSizeStartCommand (right, context, context->toLocalTime (start)), into);
		};
		auto setFadeOut = [&] (double length) {
			dragPerform (new MFadeOutLengthCommand (left, node, context->toLocalLength (left, length)), into);
		};
		auto setFadeIn = [&] (double length) {
			dragPerform (new MFadeInLengthCommand (right, node, context->toLocalLength (right, length)), into);
		};
		switch (mode)
		{
			case kFadeOutStart:
			{
				// Dragging the fade-out's start right shrinks the part
				// before the splice point by d.
				const double a = left->getFadeOutSplice ();
				const double splice = c->leftEnd - c->leftFadeOut * a;
				double before, after;
				// The drag goes in negated. With a left end of 2, a fade-out of 0.5, a share of
				// 0.5 and d of 0.1, the splice stays at 1.75 and both parts become 0.15: the end
				// goes to 1.9 and the fade to 0.3, starting at 1.6.
				dragFadeParts (a, c->leftFadeOut * (1. - a), c->leftFadeOut * a, -d, a > 0.75, beforeLimit, afterLimit,
				               before, after);
				if (symmetric)
					setRightStart (splice - before);
				setLeftEnd (splice + after);
				setFadeOut (before + after);
				if (symmetric)
					setFadeIn (before + after);
				break;
			}
			case kFadeInEnd:
			{
				// Dragging the fade-in's end right grows the part after the
				// splice point by d.
				const double s = right->getFadeInSplice ();
				const double splice = c->rightStart + c->rightFadeIn * s;
				double before, after;
				// The fade-in's share counts the part before the splice point, so the ratio is 1 -
				// s. With a right start of 1.5, a fade of 0.25, s of 0.5 and d of 0.1, both parts
				// become 0.225 around 1.625, and the fade runs from 1.4 to 1.85.
				dragFadeParts (1. - s, c->rightFadeIn * s, c->rightFadeIn * (1. - s), d, !(s > 0.75), beforeLimit,
				               afterLimit, before, after);
				setRightStart (splice - before);
				setFadeIn (before + after);
				if (symmetric)
				{
					setLeftEnd (splice + after);
					setFadeOut (before + after);
				}
				break;
			}
			case kLeftEnd:
				// Unsymmetric, end and fade grow together: 2 and 0.5 with d of 0.2 become 2.2 and
				// 0.7, so the fade still starts at 1.5.
				setLeftEnd (c->leftEnd + d);
				if (symmetric)
					dragFitFades (*context, node, left, right, into);
				else
					setFadeOut (c->leftFadeOut + d); // the fade-out keeps its start
				break;
			case kRightStart:
				setRightStart (c->rightStart + d);
				if (symmetric)
					dragFitFades (*context, node, left, right, into);
				else
					setFadeIn (c->rightFadeIn - d); // the fade-in keeps its end
				break;
			case kSizeLeftEnd:
				// In a symmetric crossfade both edges shift by the same d, so the overlap keeps
				// its length and the fades need no change.
				dragPerform (new MLengthCommand (left, node, context->toLocalLength (left, c->leftEnd + d - c->leftStart)), into);
				if (symmetric)
					dragPerform (new MSizeStartCommand (right, context, context->toLocalTime (c->rightStart + d)), into);
				break;
			case kSizeRightStart:
				dragPerform (new MSizeStartCommand (right, context, context->toLocalTime (c->rightStart + d)), into);
				if (symmetric)
					dragPerform (new MLengthCommand (left, node, context->toLocalLength (left, c->leftEnd + d - c->leftStart)), into);
				break;
			case kMoveRight:
			{
				dragPerform (new MSimpleMoveCommand (right, node, context->toLocalTime (c->rightStart + d)), into);
				// Symmetric, the left end follows the right event and the overlap stays as long as
				// it was.
				const double leftEnd = symmetric ? c->leftEnd + d : c->leftEnd;
				const double length = context->toLocalLength (left, leftEnd - c->leftStart);
				if (std::fabs (length - left->getLength ()) > 0)
					dragPerform (new MLengthCommand (left, node, length), into);
				break;
			}
			case kMoveRightEnd:
				dragPerform (new MMoveEndCommand (right, context, context->toLocalTime (c->rightEnd + d)), into);
				break;
			default: break;
		}
	}
	if (mode == kMoveRight || mode == kMoveRightEnd)
	{
		if (!into)
			followers.moveBy (d, nullptr);
		else
		{
			// Given a macro, moveBy only appends, so the moves are executed here before they join
			// the other performed commands.
			auto moves = IPtr<MMacroCommand>::adopt (new MMacroCommand);
			followers.moveBy (d, moves.get ());
			moves->execute ();
			into->addCommand (moves.detach ());
		}
	}
}

double PCrossfadeDrag::moveTo (double distance)
{
	if (candidates.empty ())
		return 0.;
	double low, high;
	// For the two fade-part modes this range is unlimited and apply holds the parts to their
	// limits, so the distance returned there is the one asked for.
	limits (low, high);
	double d = distance;
	if (low > high)
		d = 0.; // the crossfades allow no common distance: nothing moves
	else if (d < low)
		d = low;
	else
		d = std::min (d, high);
	if (d == applied)
		return applied;
	// Recording must come before the first apply, while the events still have their old values; a
	// later return to 0 keeps the record.
	if (!undo)
		recordBefore ();
	apply (d, nullptr);
	applied = d;
	return applied;
}

bool PCrossfadeDrag::finish (bool cancel, MRoot* root, const char16* title)
{
	// The nodes are notified however the drag ends, even when nothing was recorded.
	for (const IPtr<PCFMoveCandidate>& c : candidates)
		if (MListNode* node = dragListOf (c->getContext ()))
		{
			node->markChanged (0x3);
			node->notifyChanged ();
		}
	if (!undo || undo->countCommands () == 0)
		return false;
	IPtr<MMacroCommand> record = std::move (undo);
	// Performing the record puts every event back where it was.
	record->execute ();
	// The events are back in place by now, so a cancelled drag or one that returned to 0 leaves no
	// history entry.
	if (cancel || applied == 0.)
	{
		applied = 0.;
		return false;
	}
	// The drag's end once more as performed commands, which the history
	// undoes and redoes as any edit.
	auto step = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	// Starting from the restored state lets each swapping command pick up the value from before
	// the drag, so undo leads back there and not to a halfway position.
	apply (applied, step.get ());
	return step->recordDone (title ? title : dragTitle (), root);
}
