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
			if (std::find (seen.begin (), seen.end (), context) != seen.end ())
				continue;
			seen.push_back (context);
			followers.collectFollowers (crossfade->getRight (), context, chainingMode);
		}
		candidates.push_back (
		    IPtr<PCFMoveCandidate>::adopt (new PCFMoveCandidate (context, crossfade->getLeft (), crossfade->getRight ())));
	}
	if (!candidates.empty ())
		symmetric = candidates.front ()->getLeft ()->isFlag2Clear ();
}

PCrossfadeDrag::~PCrossfadeDrag () = default;

void PCrossfadeDrag::limits (double& low, double& high) const
{
	low = -DBL_MAX;
	high = DBL_MAX;
	for (const IPtr<PCFMoveCandidate>& c : candidates)
	{
		MEditContext& context = *c->getContext ();
		MAudioEvent* left = c->getLeft ();
		MAudioEvent* right = c->getRight ();
		auto* root = FCast<MRoot> (context.getRoot ());
		const double minimum = MAudioEditMethods::minimumCrossfadeLength (root);
		double lMinStart, lMaxStart, lMinEnd, lMaxEnd, rMinStart, rMaxStart, rMinEnd, rMaxEnd;
		left->getEditLimits (context, false, lMinStart, lMaxStart, lMinEnd, lMaxEnd);
		right->getEditLimits (context, true, rMinStart, rMaxStart, rMinEnd, rMaxEnd);
		double lo = -DBL_MAX, hi = DBL_MAX, from = 0.;
		switch (mode)
		{
			case kSizeLeftEnd:
				from = c->leftEnd;
				lo = std::max ({lMinEnd, c->leftStart + c->leftFadeOut, c->rightStart + minimum});
				hi = std::min (lMaxEnd, c->rightEnd - minimum);
				if (symmetric)
					lo = std::max (lo, rMinStart + c->leftFadeOut);
				break;
			case kSizeRightStart:
				from = c->rightStart;
				lo = std::max ({rMinStart, c->leftStart + minimum});
				hi = std::min ({rMaxStart, c->rightEnd - c->rightFadeIn, c->leftEnd - minimum});
				if (symmetric)
					hi = std::min (hi, lMaxEnd - c->rightFadeIn);
				break;
			case kMoveRight:
				from = c->rightStart;
				lo = c->leftStart + minimum;
				hi = symmetric ? lMaxEnd - c->rightFadeIn : c->leftEnd - minimum;
				if (!symmetric)
					lo = std::max (lo, c->leftEnd - (c->rightEnd - c->rightStart) + minimum);
				break;
			case kMoveRightEnd:
				from = c->rightEnd;
				lo = std::max (rMinEnd, c->rightStart + c->rightFadeIn);
				hi = rMaxEnd;
				break;
			default: break;
		}
		low = std::max (low, lo - from);
		high = std::min (high, hi - from);
	}
}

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
	for (const IPtr<PCFMoveCandidate>& c : candidates)
	{
		MEditContext* context = c->getContext ();
		MListNode* node = dragListOf (context);
		MAudioEvent* left = c->getLeft ();
		MAudioEvent* right = c->getRight ();
		if (!node)
			continue;
		switch (mode)
		{
			case kSizeLeftEnd:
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
	if (!undo)
		recordBefore ();
	apply (d, nullptr);
	applied = d;
	return applied;
}

bool PCrossfadeDrag::finish (bool cancel, MRoot* root)
{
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
	if (cancel || applied == 0.)
	{
		applied = 0.;
		return false;
	}
	// The drag's end once more as performed commands, which the history
	// undoes and redoes as any edit.
	auto step = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	apply (applied, step.get ());
	return step->recordDone (dragTitle (), root);
}
