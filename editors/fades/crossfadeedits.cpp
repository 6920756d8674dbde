/*
 * Turns the crossfade editor's settings into commands on a list of crossfades, each a left event
 * fading out into a right event fading in. Most edits keep a splice point, the time that divides a
 * fade by its splice ratio, and move the event edges around it. Limits are worked out first, so
 * that one length can suit the whole list, and the commands for all crossfades are then committed
 * together under one title. An edit that finds nothing to change commits nothing and answers
 * false. When the left event's flag marks the crossfade symmetric, an edit of one side carries
 * over to the partner. Positions are computed in global time and converted to each event's local
 * units for the commands.
 */
#include "editors/fades/crossfadeedits.h"

#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/pmediadescriptor.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/mcrossfadecommands.h"
#include "model/commands/mmovecommands.h"
#include "model/nodes/mlistnode.h"
#include "audio/events/maudioevent.h"
#include "editors/fades/crossfadecandidates.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/math/minterpolator.h"
#include "model/root/mroot.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

/** The side's splice point and largest length, without the partner's bound. */
bool sideLimit (MEditContext& context, MAudioEvent& left, MAudioEvent& right, bool fadeOutSide, double& splice,
                double& largest)
{
	// A fade of length L reaches ratio * L from the splice point towards the event's outer edge
	// and (1 - ratio) * L into the event. Each part has its own room, so the largest L is the
	// smaller of the two rooms divided by their shares.
	double minStart, maxStart, minEnd, maxEnd;
	double inside, outside, ratio;
	if (fadeOutSide)
	{
		left.getEditLimits (context, false, minStart, maxStart, minEnd, maxEnd);
		const double end = context.getGlobalEnd (&left);
		ratio = std::clamp (left.getFadeOutSplice (), 0., 1.);
		// For a left event from 0 to 2 s with a 0.5 s fade-out and ratio 0.8, the splice point is
		// 2 - 0.4 = 1.6 s. Inside there is 1.6 s of room, which allows 1.6 / 0.2 = 8 s; with a
		// latest end of 2.4 s the outside allows 0.8 / 0.8 = 1 s, so 1 s is the answer.
		splice = end - ratio * context.toGlobalLength (&left, left.getFadeOutLength ());
		outside = maxEnd - splice;
		inside = splice - context.getGlobalStart (&left);
	}
	else
	{
		right.getEditLimits (context, true, minStart, maxStart, minEnd, maxEnd);
		const double start = context.getGlobalStart (&right);
		ratio = std::clamp (right.getFadeInSplice (), 0., 1.);
		// Mirrored for the fade-in: the ratio counts from the right event's start, the outside
		// room reaches back to the earliest start, and the inside room runs on to the event's end.
		splice = start + ratio * context.toGlobalLength (&right, right.getFadeInLength ());
		outside = splice - minStart;
		inside = context.getGlobalEnd (&right) - splice;
	}
	// At a ratio of exactly 0 or 1 one term divides by 0: the other bounds.
	const double byInside = ratio < 1. ? inside / (1. - ratio) : DBL_MAX;
	const double byOutside = ratio > 0. ? outside / ratio : DBL_MAX;
	// Where a splice point already lies beyond a limit the room is negative; the answer is then 0,
	// never a negative length.
	largest = std::max (0., std::min (byInside, byOutside));
	return true;
}

/** Runs f on every crossfade whose context, list node and events are there. */
template <class F> void forEachCrossfade (const std::vector<PCFEditCandidate*>& crossfades, F f)
{
	for (PCFEditCandidate* crossfade : crossfades)
	{
		MEditContext* context = crossfade ? crossfade->getContext () : nullptr;
		MAudioEvent* left = crossfade ? crossfade->getLeft () : nullptr;
		MAudioEvent* right = crossfade ? crossfade->getRight () : nullptr;
		// A null crossfade leaves every pointer here null, so the single test below also skips it.
		auto* node = context ? FCast<MListNode> (context->getDataNode ()) : nullptr;
		if (node && left && right)
			f (crossfade, context, node, left, right);
	}
}

const char16* editTitle (const char16* text)
{
	// Without a translator or a translation the source text itself serves as the title.
	UTranslator* translator = UTranslator::instance ();
	const char16* translated = translator ? translator->translate (text) : nullptr;
	return translated ? translated : text;
}

} // namespace

namespace CrossfadeEdits {

bool computeFadeLimit (PCFEditCandidate& crossfade, bool fadeOutSide, double& splice, double& largest)
{
	MEditContext* context = crossfade.getContext ();
	MAudioEvent* left = crossfade.getLeft ();
	MAudioEvent* right = crossfade.getRight ();
	if (!context || !left || !right)
		return false;
	sideLimit (*context, *left, *right, fadeOutSide, splice, largest);
	// Both fades of a symmetric crossfade get the same length, so the tighter side decides. The
	// splice point handed back remains that of the side asked for.
	if (left->isFlag2Clear ())
	{
		double otherSplice = 0., other = 0.;
		sideLimit (*context, *left, *right, !fadeOutSide, otherSplice, other);
		largest = std::min (largest, other);
	}
	return true;
}

bool setVolume (const std::vector<PCFEditCandidate*>& crossfades, bool left, double decibels, MRoot* root)
{
	// The first crossfade with an event on this side is the reference: it gets exactly the level
	// asked for, and the others follow it.
	MAudioEvent* first = nullptr;
	for (PCFEditCandidate* crossfade : crossfades)
		if (crossfade && (first = left ? crossfade->getLeft () : crossfade->getRight ()))
			break;
	if (!first || !std::isfinite (decibels))
		return false;
	// The difference is in linear gain, not in decibels. With the first event at 1.0 and -20 dB
	// asked, the target is 0.1 and the change -0.9; an event at 0.95 goes to 0.05, while one at
	// 0.5 would reach -0.4 and is held at 0.
	const double change = std::pow (10., decibels / 20.) - first->getVolume ();
	MCommandPreparer preparer (root);
	for (PCFEditCandidate* crossfade : crossfades)
	{
		MAudioEvent* event = crossfade ? (left ? crossfade->getLeft () : crossfade->getRight ()) : nullptr;
		if (!event)
			continue;
		// A linear change can take a quieter event below silence: 0 holds it.
		const double gain = std::max (0., double (event->getVolume ()) + change);
		if (std::fabs (gain - event->getVolume ()) > 1e-9)
			preparer.addCommand (new MAudioVolumeCommand (event, event->getParentNode (), gain));
	}
	if (preparer.isEmpty ())
		return false;
	return preparer.commit (editTitle (u"Set Volume"));
}

double largestFadeLength (const std::vector<PCFEditCandidate*>& crossfades, bool leftSide, bool keepSplices)
{
	// The smallest limit of the list wins, so that one length fits every crossfade. If none can be
	// measured the answer stays DBL_MAX, which bounds nothing.
	double bound = DBL_MAX;
	for (PCFEditCandidate* crossfade : crossfades)
	{
		double splice = 0., largest = 0.;
		if (crossfade && computeFadeLimit (*crossfade, leftSide, splice, largest))
		{
			// Leaves the splice point on the crossfade itself, where setFadeLength reads it back
			// as the fixed point of the resize.
			if (keepSplices)
				crossfade->setFloat (PCFEditCandidate::kSpliceTime, splice);
			bound = std::min (bound, largest);
		}
	}
	return bound;
}

bool setFadeLength (const std::vector<PCFEditCandidate*>& crossfades, bool leftSide, double seconds, MRoot* root,
                    bool record)
{
	// Written as a negation so that NaN is turned away together with zero and negative lengths.
	if (!(seconds > 0) || !std::isfinite (seconds))
		return false;
	// This call must come before the loop: besides the bound, it stores the splice times that the
	// loop depends on.
	const double length = std::min (seconds, largestFadeLength (crossfades, leftSide, true));
	MCommandPreparer preparer (root);
	// A live edit performs its commands at once and records nothing.
	auto live = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	auto add = [&] (MCommand* command) {
		if (record)
			preparer.addCommand (command);
		else
			live->addCommand (command);
	};
	for (PCFEditCandidate* crossfade : crossfades)
	{
		MEditContext* context = crossfade ? crossfade->getContext () : nullptr;
		MAudioEvent* left = crossfade ? crossfade->getLeft () : nullptr;
		MAudioEvent* right = crossfade ? crossfade->getRight () : nullptr;
		auto* node = context ? FCast<MListNode> (context->getDataNode ()) : nullptr;
		FIntIDAttribute* stored = crossfade ? crossfade->findAttribute (PCFEditCandidate::kSpliceTime) : nullptr;
		if (!node || !left || !right || !stored)
			continue;
		// One stored splice time serves both events of a symmetric crossfade. At 1.75 s with
		// ratios of 0.5 and a length of 1 s, the left event ends at 2.25 s and the right one
		// starts at 1.25 s.
		const double splice = stored->getFloat ();
		const bool symmetric = left->isFlag2Clear ();
		if (leftSide || symmetric)
		{
			const double fade = context->toLocalLength (left, length);
			// Fade lengths are compared in local units and edges in global time, hence the two
			// tolerances. Differences below them add no command, so that repeating a length makes
			// no empty step.
			if (std::fabs (fade - left->getFadeOutLength ()) >= 0.001)
				add (new MFadeOutLengthCommand (left, node, fade));
			const double end = splice + std::clamp (left->getFadeOutSplice (), 0., 1.) * length;
			if (std::fabs (end - context->getGlobalEnd (left)) >= 1e-6)
				add (
				    new MLengthCommand (left, node, context->toLocalLength (left, end - context->getGlobalStart (left))));
		}
		if (!leftSide || symmetric)
		{
			const double fade = context->toLocalLength (right, length);
			if (std::fabs (fade - right->getFadeInLength ()) >= 0.001)
				add (new MFadeInLengthCommand (right, node, fade));
			const double start = splice - std::clamp (right->getFadeInSplice (), 0., 1.) * length;
			if (std::fabs (start - context->getGlobalStart (right)) >= 1e-6)
				add (new MSizeStartCommand (right, context, context->toLocalTime (start)));
		}
	}
	if (!record)
		return live->countCommands () > 0 && live->execute ();
	if (preparer.isEmpty ())
		return false;
	return preparer.commit (editTitle (u"Set Fade Length"));
}

bool setSymmetric (const std::vector<PCFEditCandidate*>& crossfades, bool on, MRoot* root)
{
	MCommandPreparer preparer (root);
	forEachCrossfade (crossfades, [&] (PCFEditCandidate* crossfade, MEditContext* context, MListNode* node,
	                                   MAudioEvent* left, MAudioEvent* right) {
		// Crossfades already in the wanted state add nothing. Switching off changes the flag alone
		// and leaves edges, ratios and fades as they are.
		if (left->isFlag2Clear () == on)
			return;
		preparer.addCommand (new MCrossfadeSymmetricCommand (left, node, on));
		if (!on)
			return;
		// The left event's fade-out sets the common length, so it needs no length command itself;
		// the right event's fade-in takes it over. With the left end at 2 s, a 0.5 s fade and
		// ratio 0.8, the splice point is 1.6 s, so the left event then ends at 1.85 s and the
		// right one starts at 1.35 s.
		const double fade = context->toGlobalLength (left, left->getFadeOutLength ());
		const double splice = context->getGlobalEnd (left) - std::clamp (left->getFadeOutSplice (), 0., 1.) * fade;
		// Centred on the splice point, so that both fades keep it.
		preparer.addCommand (
		    new MLengthCommand (left, node, context->toLocalLength (left, splice + fade / 2 - context->getGlobalStart (left))));
		preparer.addCommand (new MSizeStartCommand (right, context, context->toLocalTime (splice - fade / 2)));
		preparer.addCommand (new MFadeOutSpliceCommand (left, node, 0.5));
		preparer.addCommand (new MFadeInSpliceCommand (right, node, 0.5));
		preparer.addCommand (new MFadeInLengthCommand (right, node, context->toLocalLength (right, fade)));
	});
	if (preparer.isEmpty ())
		return false;
	return preparer.commit (editTitle (on ? u"Symmetric Crossfade" : u"Unsymmetric Crossfade"));
}

bool setOverlap (const std::vector<PCFEditCandidate*>& crossfades, bool leftSide, double ratio, MRoot* root)
{
	if (!std::isfinite (ratio))
		return false;
	ratio = std::clamp (ratio, 0., 1.);
	MCommandPreparer preparer (root);
	forEachCrossfade (crossfades, [&] (PCFEditCandidate* crossfade, MEditContext* context, MListNode* node,
	                                   MAudioEvent* left, MAudioEvent* right) {
		const bool symmetric = left->isFlag2Clear ();
		double lMinStart, lMaxStart, lMinEnd, lMaxEnd, rMinStart, rMaxStart, rMinEnd, rMaxEnd;
		left->getEditLimits (*context, false, lMinStart, lMaxStart, lMinEnd, lMaxEnd);
		right->getEditLimits (*context, true, rMinStart, rMaxStart, rMinEnd, rMaxEnd);
		const double end = context->getGlobalEnd (left);
		const double start = context->getGlobalStart (right);
		// The edge moves by just what the new ratio adds on its side of the splice point, which
		// keeps that point in place. A 0.5 s fade-out going from 0.5 to 0.8 ends 0.15 s later; for
		// a fade-in the sign turns, as a larger ratio means an earlier start.
		double shift;
		if (leftSide)
			shift = context->toGlobalLength (left, left->getFadeOutLength ()) * (ratio - left->getFadeOutSplice ());
		else
			shift = context->toGlobalLength (right, right->getFadeInLength ()) * (right->getFadeInSplice () - ratio);
		// The edited edge within its limits; a symmetric crossfade's other
		// edge within its own: the smaller shift wins.
		auto bound = [&shift] (double from, double low, double high) {
			// The range is widened to include the present position, so an edge already outside its
			// limits is not pulled back and the shift can shrink but never change direction.
			const double to = std::clamp (from + shift, std::min (low, from), std::max (high, from));
			if (std::fabs (to - from) < std::fabs (shift))
				shift = to - from;
		};
		if (leftSide || symmetric)
			bound (end, lMinEnd, lMaxEnd);
		// This second check starts from the shift the first one left, so both edges of a symmetric
		// crossfade move by the same amount and the overlap keeps its length.
		if (!leftSide || symmetric)
			bound (start, rMinStart, rMaxStart);
		const bool moves = std::fabs (shift) >= 1e-9;
		if (leftSide || symmetric)
		{
			if (moves)
				preparer.addCommand (new MLengthCommand (
				    left, node, context->toLocalLength (left, end + shift - context->getGlobalStart (left))));
			// The partner takes the complement, since its ratio counts from the opposite edge of
			// the same overlap. With 0.8 on the fade-out, the fade-in gets 0.2 and both name the
			// same point in time.
			const double out = leftSide ? ratio : 1. - ratio;
			if (std::fabs (out - left->getFadeOutSplice ()) >= 1e-9)
				preparer.addCommand (new MFadeOutSpliceCommand (left, node, out));
		}
		if (!leftSide || symmetric)
		{
			if (moves)
				preparer.addCommand (new MSizeStartCommand (right, context, context->toLocalTime (start + shift)));
			const double in = leftSide ? 1. - ratio : ratio;
			if (std::fabs (in - right->getFadeInSplice ()) >= 1e-9)
				preparer.addCommand (new MFadeInSpliceCommand (right, node, in));
		}
	});
	if (preparer.isEmpty ())
		return false;
	return preparer.commit (editTitle (u"Set Overlap"));
}

void rightStartLimits (PCFEditCandidate& crossfade, double& low, double& high)
{
	// The candidate is built anew on each call, so the range belongs to the events as they stand
	// now and not to an earlier state.
	const PCFMoveCandidate now (crossfade.getContext (), crossfade.getLeft (), crossfade.getRight ());
	CrossfadeUtilities::rightStartLimits (now, false, low, high);
}

bool setSpliceOffset (const std::vector<PCFEditCandidate*>& crossfades, double offset, MRoot* root)
{
	if (!std::isfinite (offset))
		return false;
	MCommandPreparer preparer (root);
	forEachCrossfade (crossfades, [&] (PCFEditCandidate* crossfade, MEditContext* context, MListNode* node,
	                                   MAudioEvent* left, MAudioEvent* right) {
		// The offset is the distance from the fade-out's splice point to the fade-in's; 0 makes
		// them coincide. With the left end at 2 s, both fades 0.5 s at ratio 0.5 and an offset of
		// 0.1, the points are 1.75 and 1.85 s, so the right event starts at 1.6 s.
		const double outSplice = context->getGlobalEnd (left) -
		                         left->getFadeOutSplice () * context->toGlobalLength (left, left->getFadeOutLength ());
		const double fadeIn = context->toGlobalLength (right, right->getFadeInLength ());
		double low, high;
		rightStartLimits (*crossfade, low, high);
		double start = outSplice + offset - right->getFadeInSplice () * fadeIn;
		if (low <= high)
			start = std::clamp (start, low, high);
		else
			return; // no start is allowed: the crossfade stays
		// Leaving here also keeps the symmetric flag, which is cleared only when the start really
		// moves and the two fades stop sharing one overlap.
		if (std::fabs (start - context->getGlobalStart (right)) < 1e-9)
			return;
		preparer.addCommand (new MSizeStartCommand (right, context, context->toLocalTime (start)));
		if (left->isFlag2Clear ())
			preparer.addCommand (new MCrossfadeSymmetricCommand (left, node, false));
	});
	if (preparer.isEmpty ())
		return false;
	return preparer.commit (editTitle (u"Set Offset"));
}

bool fitSymmetric (const std::vector<PCFEditCandidate*>& crossfades, MRoot* root)
{
	MCommandPreparer preparer (root);
	forEachCrossfade (crossfades, [&] (PCFEditCandidate* crossfade, MEditContext* context, MListNode* node,
	                                   MAudioEvent* left, MAudioEvent* right) {
		if (!left->isFlag2Clear ())
			return;
		// The fit writes straight into the events, so it serves only as a calculation: the old
		// lengths are saved, the fitted ones read, and the old ones put back. The actual change
		// then goes through the commands, which find the events with their previous lengths.
		const double out = left->getFadeOutLength ();
		const double in = right->getFadeInLength ();
		MAudioEditMethods::fitFadesToPartner (*context, left);
		const double fittedOut = left->getFadeOutLength ();
		const double fittedIn = right->getFadeInLength ();
		left->setFadeOutLength (out);
		right->setFadeInLength (in);
		// A fit within a thousandth of a frame is left alone.
		if (std::fabs (fittedOut - out) >= 0.001)
			preparer.addCommand (new MFadeOutLengthCommand (left, node, fittedOut));
		if (std::fabs (fittedIn - in) >= 0.001)
			preparer.addCommand (new MFadeInLengthCommand (right, node, fittedIn));
	});
	if (preparer.isEmpty ())
		return false;
	return preparer.commit (editTitle (u"Set Fade Length"));
}

bool setCurves (const std::vector<PCFEditCandidate*>& crossfades, MInterpolator* outCurve, MInterpolator* inCurve,
                MRoot* root)
{
	// A null curve leaves that side's fade as it is, so one side can be changed alone; with both
	// null nothing is committed.
	MCommandPreparer preparer (root);
	forEachCrossfade (crossfades, [&] (PCFEditCandidate* crossfade, MEditContext* context, MListNode* node,
	                                   MAudioEvent* left, MAudioEvent* right) {
		// Every crossfade its own copy.
		if (outCurve)
			preparer.addCommand (new MFadeOutCurveCommand (left, node, outCurve->clone ()));
		if (inCurve)
			preparer.addCommand (new MFadeInCurveCommand (right, node, inCurve->clone ()));
	});
	if (preparer.isEmpty ())
		return false;
	return preparer.commit (editTitle (u"Set Fade Curve"));
}

} // namespace CrossfadeEdits
