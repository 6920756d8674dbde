// The fade operations of the audio edit methods: fades to the cursor, fade
// curves, removing fades and crossfades, the fitting helpers of the
// crossfade editor, the crossfade settings and the stored crossfade preset.
// Main thread.
#include "audio/clips/maudioeditmethods.h"

#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/mcrossfadecommands.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "components/fdefaults.h"
#include "components/hostbehaviour.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/context/meditcontext.h"
#include "model/edit/meditunit.h"
#include "model/math/minterpolator.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "storage/fattributes.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const char16* fadeTitle (const char16* text)
{
	return translateSourceText (text);
}

/** The span from global a to global b counted in the event's own domain. */
double eventSpan (MContext& context, MEvent* event, double a, double b)
{
	// Both lengths are taken back from the event's end, so the end cancels out. With an end at 10,
	// a at 2 and b at 5 the result is 8 - 5 = 3, counted in the event's units.
	return context.lengthToEventEnd (event, a) - context.lengthToEventEnd (event, b);
}

/** The global length of the event's fade-out (back from its end) and fade-in. */
double globalFadeOut (MContext& context, MAudioEvent* event)
{
	return context.globalLengthBeforeEnd (event, event->getFadeOutLength ());
}

// The offset is turned into a global position first and the start is taken off after that, so the
// result can be compared with other global lengths whatever domain the event counts in.
double globalFadeIn (MContext& context, MAudioEvent* event)
{
	return context.eventOffsetToGlobal (event, event->getFadeInLength ()) - context.getGlobalStart (event);
}

/** The nested set of the name (a reference of the caller's), or null. */
IPtr<FAttributes> subSet (FAttributes* settings, const char8* name)
{
	return settings ? IPtr<FAttributes>::adopt (static_cast<FAttributes*> (settings->getObject (name, "FAttributes")))
	                : nullptr;
}

// The new set belongs to the caller. The curve is cloned, so the set shares nothing with the event
// it was read from. A null curve leaves the "Curve" key out, and applyCrossfadeSettings then keeps
// the curve the event has.
FAttributes* fadeSet (MInterpolator* curve, double splice, double length)
{
	auto* set = new FAttributes;
	if (curve)
		set->setObject ("Curve", curve->clone (), true);
	set->setFloat ("Splice", splice);
	set->setFloat ("Length", length);
	return set;
}

/** The set's "Curve" cloned (the caller's), or null. */
MInterpolator* curveOf (FAttributes* set)
{
	if (!set)
		return nullptr;
	// The adopted reference is dropped on return, so the caller gets a clone that outlives the
	// set.
	auto curve = IPtr<MInterpolator>::adopt (static_cast<MInterpolator*> (set->getObject ("Curve", "MInterpolator")));
	return curve ? curve->clone () : nullptr;
}

/** The list of the pair's context (where the fade commands work). */
MDataNode* nodeOf (MContext& context)
{
	return context.getDataNode ();
}

} // namespace

//------------------------------------------------------------------------
// Fade to cursor and fade curves
//------------------------------------------------------------------------
bool MAudioEditMethods::fadeToCursor (MEditUnit& unit, GAction& action, bool queryOnly)
{
	// Only the fade-in name is tested; any other name counts as the fade-out. interpretCommand
	// sends just the two names here.
	const bool fadeIn = action.getName () == ConstString ("Fade In to Cursor");
	MAudioCandidates candidates;
	if (!collectAudioCandidates (unit, candidates, false, kNoClipEditor | kNoFallback))
		return false;
	TGTransport* transport = TGTransport::current ();
	// The cursor a locate still queued would move is not where the user put
	// it: no fade at a stale place (waited for 5 s at most), told.
	if (!queryOnly && transport && !transport->waitForCommands ())
	{
		tellHostWarning (getTranslatedLiteral (fadeIn ? "Fade In to Cursor did nothing: the transport had not yet moved "
		                                                "the cursor. Choose it again once the cursor stands where "
		                                                "the fade should end."
		                                              : "Fade Out to Cursor did nothing: the transport had not yet moved "
		                                                "the cursor. Choose it again once the cursor stands where "
		                                                "the fade should begin."));
		// Answers true although no fade changed: the action counts as handled, and the warning has
		// told the user why nothing moved.
		return true;
	}
	const double cursor = transport ? transport->getPositionSeconds () : 0.;
	MCommandPreparer preparer (unit.getContextRoot ());
	bool any = false;
	for (auto& [event, context] : candidates.audioPairs ())
	{
		const double start = context->getGlobalStart (event);
		const double end = context->getGlobalEnd (event);
		// Both edges count as inside. A cursor on the start gives a fade-in of 0, and one on the
		// end gives a fade-in over the whole event.
		if (cursor < start || cursor > end)
			continue;
		any = true;
		if (queryOnly)
			return true;
		if (fadeIn)
		{
			// For an event from 4 to 10 s with the cursor at 6 s, the fade-in becomes 2 s; the
			// fade-out branch below would give 4 s. The length is stored in the event's own units,
			// hence the conversion.
			const double length = eventSpan (*context, event, start, cursor);
			if (length != event->getFadeInLength ())
				preparer.addCommand (new MFadeInLengthCommand (event, nodeOf (*context), length));
		}
		else
		{
			const double length = context->lengthToEventEnd (event, cursor);
			if (length != event->getFadeOutLength ())
				preparer.addCommand (new MFadeOutLengthCommand (event, nodeOf (*context), length));
		}
	}
	// A query gets this far only when no event holds the cursor, as the loop returns at the first
	// one that does.
	if (queryOnly)
		return any;
	// Events whose fade already has the wanted length added no command, so choosing the action
	// twice at one place commits nothing the second time.
	if (!preparer.isEmpty ())
		preparer.commitWithAction (&action, fadeTitle (fadeIn ? u"Fade In to Cursor" : u"Fade Out to Cursor"));
	return true;
}

bool MAudioEditMethods::applyFadeCurve (MEditUnit& unit, GAction& action, bool queryOnly)
{
	if (!unit.getView () || !unit.getSelection ())
		return false;
	// The fade-out wins when both attributes are set; with neither there is no side to work on and
	// the action is refused.
	bool fadeOut = action.getIntAttribute ("Fade Out") != 0;
	if (!fadeOut && action.getIntAttribute ("Fade In") == 0)
		return false;
	// The context is looked up now because the event may lie outside the selection. It is used
	// further down only if the event is not among the events to be worked on.
	auto* given = FCast<MAudioEvent> (action.getObjectAttribute ("Event"));
	MEditContext* givenContext = given ? unit.findContext (given, MEditUnit::kSkipProxies) : nullptr;
	MAudioCandidates candidates;
	if (!collectAudioCandidates (unit, candidates, false, kNoClipEditor | kNoFallback))
		return false;
	if (queryOnly)
		return true;

	IPtr<MInterpolator> curve;
	bool applyLength = false;
	double length = 0.;
	// A curve in the action is applied alone unless a "Length" comes with it. Without a curve,
	// both the default curve and the default length of that side are applied.
	if (auto* chosen = FCast<MInterpolator> (action.getObjectAttribute ("Curve")))
	{
		curve = IPtr<MInterpolator>::adopt (chosen->clone ());
		if (auto* time = FCast<TTime> (action.getObjectAttribute ("Length")))
		{
			applyLength = true;
			length = time->seconds ();
		}
	}
	else
	{
		curve = IPtr<MInterpolator>::adopt (fadeOut ? MFadeOut::getDefaultCurve () : MFadeIn::getDefaultCurve ());
		applyLength = true;
		length = fadeOut ? MFadeOut::getDefaultLength () : MFadeIn::getDefaultLength ();
		// A default length of 0 stands for one frame: at 25 frames per second that is 1 / 25 =
		// 0.04 s. With no transport 25 is assumed, and a rate of 0 gives 0.04 s directly, which
		// avoids the division.
		if (length == 0.)
		{
			TGTransport* transport = TGTransport::current ();
			const double fps = transport ? transport->getFramesPerSecond () : 25.;
			length = fps > 0. ? 1. / fps : 0.04;
		}
	}

	std::vector<std::pair<MAudioEvent*, MEditContext*>> work;
	bool givenFound = false;
	for (int32 i = 0; i < candidates.pairs.count (); i++)
	{
		auto* event = FCast<MAudioEvent> (candidates.pairs.getEvent (i));
		if (!event || event->isLocked ())
			continue;
		givenFound = givenFound || event == given;
		work.emplace_back (event, candidates.pairs.getContext (i));
	}
	// A given event that is not in the list replaces the whole list, so the fade goes to that
	// event alone, or to none if its context was not found. If it is in the list, the other
	// selected events are changed along with it.
	if (given && !givenFound)
	{
		work.clear ();
		if (givenContext)
			work.emplace_back (given, givenContext);
	}

	MCommandPreparer preparer (unit.getContextRoot ());
	for (auto& [event, context] : work)
	{
		MDataNode* node = nodeOf (*context);
		if (applyLength)
		{
			// A fade longer than its event is held at the event's length.
			if (fadeOut)
			{
				// For an event from 10 to 12 s and a length of 5 s, the fade would begin at 7 s;
				// the max moves that to 10 s, so the fade-out covers exactly the event.
				const double end = context->getGlobalEnd (event);
				const double from = std::max (end - length, context->getGlobalStart (event));
				const double value = context->lengthToEventEnd (event, from);
				if (value != event->getFadeOutLength ())
					preparer.addCommand (new MFadeOutLengthCommand (event, node, value));
			}
			else
			{
				// The limit is taken on global lengths before the conversion, since the wanted
				// length is in seconds and the stored one in the event's units.
				const double value =
				    context->toLocalLength (event, std::min (length, context->getGlobalLength (event)));
				if (value != event->getFadeInLength ())
					preparer.addCommand (new MFadeInLengthCommand (event, node, value));
			}
		}
		// With no length to set, the curve goes only to events that already have this fade, so
		// choosing a curve creates no new fades. With a length, the curve is added either way.
		const bool hasFade = fadeOut ? event->getFadeOut () != nullptr : event->getFadeIn () != nullptr;
		if (curve && (hasFade || applyLength))
		{
			MInterpolator* current = fadeOut ? event->getFadeOutCurve () : event->getFadeInCurve ();
			if (current && current->isEqual (curve.get ()))
				continue;
			// One clone for each event: the commands must not share a curve, and the local one is
			// released when this method ends.
			MInterpolator* copy = curve->clone ();
			if (fadeOut)
				preparer.addCommand (new MFadeOutCurveCommand (event, node, copy));
			else
				preparer.addCommand (new MFadeInCurveCommand (event, node, copy));
		}
	}
	// Nothing to change answers false here, which interpretCommand turns into -1; fadeToCursor
	// answers true in the same case.
	if (preparer.isEmpty ())
		return false;
	const String title (action.getTitle ());
	preparer.commitWithAction (&action, title.isEmpty () ? fadeTitle (u"Apply Fade Curve") : title.text16 ());
	return true;
}

//------------------------------------------------------------------------
// Fitting helpers
//------------------------------------------------------------------------
void MAudioEditMethods::fitFadesToPartner (MContext& context, MAudioEvent* event)
{
	// Makes both fades as long as the overlap between the event and its next partner. The lengths
	// are set straight on the events without a command, so nothing here can be undone by itself.
	MAudioEvent* partner = event ? event->getNextCrossfadePartner () : nullptr;
	if (!partner)
		return;
	const double end = context.getGlobalEnd (event);
	const double start = context.getGlobalStart (partner);
	// A gap between the two leaves the fades as they are. Events that just touch go on and get
	// fades of length 0.
	if (end < start)
		return;
	// Each fade within its own event: a partner trimmed to lie inside the
	// event, or reaching back before its start, would leave an overlap
	// longer than one of the two.
	event->setFadeOutLength (context.lengthToEventEnd (event, std::max (start, context.getGlobalStart (event))));
	// With the event from 0 to 10 and the partner from 8 to 15, both fades become 2. If the
	// partner ends at 9, its fade-in is held at 1 while the event's fade-out stays 2.
	partner->setFadeInLength (eventSpan (context, partner, start, std::min (end, context.getGlobalEnd (partner))));
}

void MAudioEditMethods::fitSymmetricCrossfade (MContext& context, MAudioEvent* event)
{
	// A clear flag marks the crossfade as symmetric, the same reading that is stored as
	// "Symmetric" in the settings. Other crossfades keep their separate fade lengths.
	if (event && event->isFlag2Clear ())
		fitFadesToPartner (context, event);
}

double MAudioEditMethods::minimumCrossfadeLength (MRoot* root)
{
	double rate = root ? root->getSampleRate () : 0.;
	// Written as a negation so that a rate that is no number is caught as well as 0 and negative
	// ones.
	if (!(rate > 0.))
	{
		TGTransport* transport = TGTransport::current ();
		rate = transport ? transport->getSampleRate () : 44100.;
	}
	// The time of 50 samples: at 48000 per second about 1.04 ms. A rate that is still unusable is
	// taken as 44100.
	return rate > 0. ? 50. / rate : 50. / 44100.;
}

//------------------------------------------------------------------------
// Crossfade settings and the preset
//------------------------------------------------------------------------
FAttributes* MAudioEditMethods::crossfadeSettingsFromEvents (MContext& context, MAudioEvent* left, MAudioEvent* right)
{
	// The caller owns the set. If an event is missing the set comes back empty, and
	// applyCrossfadeSettings refuses such a set because it holds neither "FadeOut" nor "FadeIn".
	auto* settings = new FAttributes;
	if (!left || !right)
		return settings;
	const double outLength = globalFadeOut (context, left);
	const double inLength = globalFadeIn (context, right);
	settings->setObject ("FadeOut", fadeSet (left->getFadeOutCurve (), left->getFadeOutSplice (), outLength), true);
	settings->setObject ("FadeIn", fadeSet (right->getFadeInCurve (), right->getFadeInSplice (), inLength), true);
	settings->setInt ("Symmetric", left->isFlag2Clear () ? 1 : 0);
	// The splice is the part of the fade that lies between the event's edge and its splice point.
	// With the left end at 10, a fade-out of 2 and a splice of 0.5, the point is 9; a right start
	// at 8 with the same values also gives 9, so the stored offset is 0.
	const double outPoint = context.getGlobalEnd (left) - left->getFadeOutSplice () * outLength;
	const double inPoint = context.getGlobalStart (right) + right->getFadeInSplice () * inLength;
	settings->setFloat ("PointOffset", inPoint - outPoint);
	return settings;
}

// Puts stored settings on a pair and returns the macro already executed, owned by the caller, who
// must not execute it again. Null means that a side or an event is missing, the limits could not
// be read or the macro failed. useDefaults forces a symmetric crossfade with splices of 0.5 and
// ignores the stored point offset; curves and lengths still come from the settings.
MMacroCommand* MAudioEditMethods::applyCrossfadeSettings (FAttributes* settings, MContext& context, MAudioEvent* left,
                                                          MAudioEvent* right, bool useDefaults)
{
	IPtr<FAttributes> fadeOut = subSet (settings, "FadeOut");
	IPtr<FAttributes> fadeIn = subSet (settings, "FadeIn");
	if (!fadeOut || !fadeIn || !left || !right)
		return nullptr;
	double minStart = 0., maxStart = 0., minEnd = 0., latestEnd = 0.;
	double earliestStart = 0., unused = 0.;
	// The limits are read before any change. Of all these values only latestEnd, for the left
	// event, and earliestStart, for the right one, are used below.
	if (!left->getEditLimits (context, true, minStart, maxStart, minEnd, latestEnd))
		return nullptr;
	if (!right->getEditLimits (context, true, earliestStart, unused, minEnd, maxStart))
		return nullptr;
	MDataNode* node = nodeOf (context);
	auto* list = FCast<MListNode> (node);
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);

	// Settings without a "Symmetric" entry count as symmetric.
	int64 symmetricValue = 1;
	const bool symmetric = useDefaults || !settings->getInt64 ("Symmetric", symmetricValue) || symmetricValue != 0;
	if (symmetric != left->isFlag2Clear ())
		macro->addCommand (new MCrossfadeSymmetricCommand (left, node, symmetric));
	if (MInterpolator* curve = curveOf (fadeOut.get ()))
		macro->addCommand (new MFadeOutCurveCommand (left, node, curve));
	if (MInterpolator* curve = curveOf (fadeIn.get ()))
		macro->addCommand (new MFadeInCurveCommand (right, node, curve));

	double splice = 0., length = 0.;
	if (fadeOut->getDouble ("Splice", splice) && fadeOut->getDouble ("Length", length))
	{
		if (useDefaults)
			splice = 0.5;
		// The splice point stays in place and the new fade is laid around it. With the end at 10,
		// an old fade-out of 2 and a splice of 0.5 the point is 9; a new length of 4 moves the end
		// to 11, or to latestEnd if that comes first.
		const double end = context.getGlobalEnd (left);
		const double point = end - left->getFadeOutSplice () * globalFadeOut (context, left);
		double newEnd = point + length * splice;
		if (newEnd > latestEnd)
			newEnd = latestEnd;
		// A negative shift lengthens the event: from 10 to 11 it is -1, and taking it off the
		// global length adds 1.
		const double shift = end - newEnd;
		macro->addCommand (new MFadeOutLengthCommand (left, node, context.toLocalLength (left, length)));
		macro->addCommand (
		    new MLengthCommand (left, list, context.toLocalLength (left, context.getGlobalLength (left) - shift)));
		macro->addCommand (new MFadeOutSpliceCommand (left, node, splice));
	}
	if (fadeIn->getDouble ("Splice", splice) && fadeIn->getDouble ("Length", length))
	{
		if (useDefaults)
			splice = 0.5;
		// The mirror of the left side: with the start at 8, an old fade-in of 2 and a splice of
		// 0.5 the point is 9, and a new length of 4 moves the start to 7, but not before
		// earliestStart.
		const double point = context.getGlobalStart (right) + right->getFadeInSplice () * globalFadeIn (context, right);
		const double newStart = std::max (point - length * splice, earliestStart);
		macro->addCommand (new MFadeInLengthCommand (right, node, context.toLocalLength (right, length)));
		macro->addCommand (new MSizeStartCommand (right, &context, context.toLocalTime (newStart)));
		macro->addCommand (new MFadeInSpliceCommand (right, node, splice));
	}
	// All values above were worked out from the events as they stood before this call. The steps
	// after it read the changed events, so they cannot be moved ahead of it.
	if (!macro->execute ())
		return nullptr;

	double offset = 0.;
	if (!useDefaults && settings->getDouble ("PointOffset", offset))
	{
		// Both points are measured again, because the limits may have cut an edge and moved its
		// point. With the left point at 9, an offset of 0.25, and a right fade-in of 2 with splice
		// 0.5, the right event has to start at 8.25.
		const double outPoint = context.getGlobalEnd (left) - left->getFadeOutSplice () * globalFadeOut (context, left);
		const double wanted = outPoint + offset;
		const double newStart =
		    std::max (wanted - right->getFadeInSplice () * globalFadeIn (context, right), earliestStart);
		// Differences this small come from rounding and are not worth a command.
		if (std::fabs (newStart - context.getGlobalStart (right)) > 1e-9)
		{
			// The move is executed first and joins the macro only if it succeeded, so the macro
			// holds nothing but executed commands. A failed move is released here and the
			// crossfade stands without it.
			auto move = IPtr<MCommand>::adopt (new MSizeStartCommand (right, &context, context.toLocalTime (newStart)));
			if (move->execute ())
				macro->addCommand (move.detach ());
		}
	}
	return macro.detach ();
}

FAttributes* MAudioEditMethods::getCrossfadePreset ()
{
	// Null when the group or the preset does not exist. The callers in this file read the set in
	// place and do not release it.
	FDefaults* group = FDefaultPool::instance ().findGroup (kCrossfadeGroup, 0, false);
	return group ? FCast<FAttributes> (group->getObject (kCrossfadePresetKey, "FAttributes")) : nullptr;
}

void MAudioEditMethods::setCrossfadePreset (FAttributes* settings)
{
	if (!settings)
		return;
	// A copy is stored, so the caller keeps its own set and later changes to that set do not reach
	// the preset.
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kCrossfadeGroup, 0, true))
		group->setObject (kCrossfadePresetKey, new FAttributes (*settings));
}

MInterpolator* MAudioEditMethods::getDefaultCrossfadeInCurve ()
{
	// Both helpers accept null, so a missing preset, a missing side and a missing curve all end at
	// the linear curve. The caller owns the curve in each case.
	IPtr<FAttributes> fadeIn = subSet (getCrossfadePreset (), "FadeIn");
	MInterpolator* curve = curveOf (fadeIn.get ());
	return curve ? curve : MFade::createLinearFadeInCurve (1);
}

MInterpolator* MAudioEditMethods::getDefaultCrossfadeOutCurve ()
{
	IPtr<FAttributes> fadeOut = subSet (getCrossfadePreset (), "FadeOut");
	MInterpolator* curve = curveOf (fadeOut.get ());
	return curve ? curve : MFade::createLinearFadeOutCurve (1);
}

double MAudioEditMethods::getDefaultCrossfadeLength ()
{
	FAttributes* preset = getCrossfadePreset ();
	IPtr<FAttributes> fadeIn = subSet (preset, "FadeIn");
	IPtr<FAttributes> fadeOut = subSet (preset, "FadeOut");
	double in = 0., out = 0.;
	// A preset lacking a side or a length, or holding one that is not finite, gives 0.03 s.
	// Otherwise the longer side counts: 0.02 and 0.05 give 0.05.
	if (!fadeIn || !fadeOut || !fadeIn->getDouble ("Length", in) || !fadeOut->getDouble ("Length", out) ||
	    !std::isfinite (in) || !std::isfinite (out))
		return 0.03;
	const double length = std::max (in, out);
	// A stored length that could not make a crossfade falls back too.
	return length > 0. ? length : 0.03;
}

//------------------------------------------------------------------------
// Remove fades
//------------------------------------------------------------------------
bool MAudioEditMethods::removeFades (MEditUnit& unit, GAction& action, bool testOnly)
{
	MAudioCandidates candidates;
	// Unlike the other fade actions here, this one allows the fallback: with an empty object
	// selection it works on the audio events of the current context.
	if (!collectAudioCandidates (unit, candidates, false, kNoClipEditor | kAllowFallback))
		return false;
	const bool range = candidates.hasRange;
	const double r1 = candidates.rangeStart, r2 = candidates.rangeEnd;
	// Both edges count, so a fade from 3 to 5 is reached by a range from 5 to 6. Without a range
	// every fade is reached.
	auto reaches = [&] (double from, double to) { return !range || (to >= r1 && r2 >= from); };
	MCommandPreparer preparer (unit.getContextRoot ());
	std::vector<std::pair<MAudioEvent*, MEditContext*>> crossfades;
	// A crossfade is listed under its left event. If both of its events are selected they lead to
	// the same entry, and the crossfade is removed by a single command.
	auto listed = [&crossfades] (MAudioEvent* event) {
		return std::any_of (crossfades.begin (), crossfades.end (), [event] (auto& p) { return p.first == event; });
	};
	for (auto& [event, context] : candidates.audioPairs ())
	{
		const double start = context->getGlobalStart (event);
		const double end = context->getGlobalEnd (event);
		// A fade-in shared with a previous partner is part of a crossfade and is left to the
		// crossfade command below.
		if (event->getFadeIn () && !event->getPreviousCrossfadePartner () &&
		    reaches (start, context->eventOffsetToGlobal (event, event->getFadeInLength ())))
		{
			if (testOnly)
				return true;
			preparer.addCommand (new MFadeInRemoveCommand (event));
		}
		if (event->getFadeOut () && !event->getNextCrossfadePartner () &&
		    reaches (context->eventEndOffsetToGlobal (event, event->getFadeOutLength ()), end))
		{
			if (testOnly)
				return true;
			preparer.addCommand (new MFadeOutRemoveCommand (event));
		}
		if (event->getNextCrossfadePartner () && !listed (event))
		{
			if (testOnly)
				return true;
			crossfades.emplace_back (event, context);
		}
		// The left event need not be a candidate itself, so it is listed with the context of the
		// event that led to it.
		if (MAudioEvent* previous = event->getPreviousCrossfadePartner (); previous && !listed (previous))
		{
			if (testOnly)
				return true;
			crossfades.emplace_back (previous, context);
		}
	}
	if (testOnly)
		return false;
	for (auto& [event, context] : crossfades)
	{
		MAudioEvent* partner = event->getNextCrossfadePartner ();
		// The overlap runs from the partner's start to the event's end. With the event from 0 to
		// 10, the partner from 8 to 15 and a range from 11 to 12, the overlap 8 to 10 is not
		// reached and the crossfade stays.
		if (range && partner && !reaches (context->getGlobalStart (partner), context->getGlobalEnd (event)))
			continue;
		preparer.addCommand (new MCrossFadeRemoveCommand (event, nodeOf (*context), true));
	}
	if (!preparer.isEmpty ())
		preparer.commitWithAction (&action, fadeTitle (u"Remove Fades"));
	return true;
}
