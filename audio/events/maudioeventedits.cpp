// The edit hooks of the audio event: split, glue, zero-crossing snap, size
// and slip limits and trims, all in global time through the event's context.
#include "audio/clips/audioutilities.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audioformats/streams/audiocluster.h"
#include "audio/commands/maudioeventcommands.h"
#include "model/commands/mcommand.h"
#include "model/context/mcontext.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Largest difference at which two events still count as the same for gluing. mergeWith applies it
// to the clip origins, to the fades at the joint and to the volumes.
constexpr double kGlueTolerance = 1e-5;
// Largest gap or overlap, in global time, at which two events still count as touching: 1 ms.
constexpr double kTouchTolerance = 0.001;

} // namespace

// Global length of the whole clip, not of the part the event plays; 0 without a clip. The limits
// below build on it.
double MAudioEvent::getClipDuration (MContext& context)
{
	if (!clip)
		return 0.;
	return context.toGlobalLength (this, (double)clip->getFrameCount ());
}

// Splits through the base class, then repairs the fades and drops a half that would lie wholly
// inside a crossfade. On success one of first and second may be null, so callers must check both.
bool MAudioEvent::split (MContext& context, MEvent*& first, MEvent*& second, double time)
{
	if (!clip)
		return MEvent::split (context, first, second, time);
	const double globalStart = context.getGlobalStart (this);
	const double globalEnd = context.getGlobalEnd (this);
	bool dropRight = false, dropLeft = false;
	// The threshold works out to the next partner's start. With this event at 0 to 10 s and the
	// partner starting at 8 s, a split at 9 s keeps only the left half, because the right one
	// would lie entirely under the partner.
	if (MAudioEvent* next = getNextCrossfadePartner ())
		dropRight = time >= globalEnd - (globalEnd - context.getGlobalStart (next));
	// The mirror case: at or before the previous partner's end, the left half goes.
	if (MAudioEvent* previous = getPreviousCrossfadePartner ())
		dropLeft = time <= globalStart + (context.getGlobalEnd (previous) - globalStart);
	if (!MEvent::split (context, first, second, time))
		return false;
	auto* left = FCast<MAudioEvent> (first);
	auto* right = FCast<MAudioEvent> (second);
	if (left && right && (fadeIn || fadeOut))
	{
		// A half can be shorter than the fade it inherits, so the fade is cut down to the half's
		// length.
		if (left->fadeIn && left->getFadeInLength () > left->getLength ())
			left->setFadeInLength (left->getLength ());
		// The outer fades stay with their halves; the two new edges at the split get none.
		left->setFadeOut (nullptr);
		right->setFadeIn (nullptr);
		if (right->fadeOut && right->getFadeOutLength () > right->getLength ())
			right->setFadeOutLength (right->getLength ());
	}
	if (dropRight)
	{
		// The dropped half's reference is given up here, and the null tells the caller there is
		// nothing to insert.
		second->release ();
		second = nullptr;
	}
	if (dropLeft)
	{
		first->release ();
		first = nullptr;
	}
	// Both halves are gone when the previous partner ends after the next one starts and the split
	// falls between, for example at 8.5 s with those edges at 9 s and 8 s.
	return first || second;
}

// False when the split touches a fade, the case where split has to shorten one. An event from 10 s
// with a 2 s fade-in gives false up to and including 12 s.
bool MAudioEvent::splitKeepsContent (MContext& context, double time)
{
	if (!clip || (!fadeIn && !fadeOut))
		return true;
	const MContext::GlobalTimes t = context.getGlobalTimes (this, getFadeInLength (), getFadeOutLength ());
	// At a fade's edge too: a refresh more costs little, one missed plays
	// the whole event's fades on.
	const bool cutsFadeIn = fadeIn && t.first > 0. && time <= t.start + t.first;
	const bool cutsFadeOut = fadeOut && t.second > 0. && time >= t.start + t.length - t.second;
	return !cutsFadeIn && !cutsFadeOut;
}

// Returns a new event spanning both, or null if they can't be joined; neither source is changed.
// The order of the two doesn't matter, since they are sorted by global start first.
MEvent* MAudioEvent::mergeWith (MContext& context, MEvent* other)
{
	auto* partner = FCast<MAudioEvent> (other);
	if (!partner)
	{
		// An audio part glues the event into itself.
		if (other && other->isPart () && other->isKind ("audio"))
			return other->mergeWith (context, this);
		return nullptr;
	}
	if (partner == this)
		return nullptr;
	const bool thisFirst = context.getGlobalStart (this) <= context.getGlobalStart (partner);
	MAudioEvent* earlier = thisFirst ? this : partner;
	MAudioEvent* later = thisFirst ? partner : this;
	if (!clip || earlier->clip != later->clip)
		return nullptr;
	// The origin is where the clip's first frame would fall in global time. Starts of 10 s and 14
	// s with offsets of 2 s and 6 s both give 8 s, so the audio runs on unbroken across the joint.
	const double origin1 = context.getGlobalStart (earlier) - context.getGlobalOffset (earlier);
	const double origin2 = context.getGlobalStart (later) - context.getGlobalOffset (later);
	if (std::fabs (origin1 - origin2) >= kGlueTolerance)
		return nullptr;
	const double earlierEnd = context.getGlobalEnd (earlier);
	if (std::fabs (context.getGlobalStart (later) - earlierEnd) > kTouchTolerance)
		return nullptr;
	// A fade at the joint would be lost in the glued event, so only one of practically no length
	// is let through.
	if (earlier->fadeOut && earlier->getFadeOutLength () >= kGlueTolerance)
		return nullptr;
	if (later->fadeIn && later->getFadeInLength () >= kGlueTolerance)
		return nullptr;
	if (std::fabs (earlier->volume - later->volume) >= kGlueTolerance)
		return nullptr;
	auto* glued = FCast<MAudioEvent> (earlier->createCopy (kFullCopy));
	if (!glued)
		return nullptr;
	// The copy brings the earlier event's start and fade-in; the end and fade-out come from the
	// later one. The fade is cloned because the later event keeps its own.
	glued->setFadeOut (later->fadeOut ? later->fadeOut->clone () : nullptr);
	context.setEventEndGlobal (glued, std::max (earlierEnd, context.getGlobalEnd (later)));
	return glued;
}

// Moves position to the zero crossing found for the nearest clip frame. False means there is no
// audio to search.
bool MAudioEvent::adjustPosition (MContext& context, double& position)
{
	if (!clip || !clip->getCluster ())
		return false;
	const double content = context.toContentTime (this, position);
	const int64 frame = std::llround (content);
	const int64 found = audioutil::findZeroCrossing (clip->getCluster (), frame);
	// An unchanged frame leaves position as it was, so rounding to whole frames doesn't shift it.
	if (found != frame)
		position = context.contentTimeToGlobal (this, (double)found);
	return true;
}

bool MAudioEvent::getEditLimits (MContext& context, bool startEdit, double& minStart, double& maxStart,
                                 double& minEnd, double& maxEnd)
{
	const double globalStart = context.getGlobalStart (this);
	const double globalEnd = context.getGlobalEnd (this);
	const double globalOffset = context.getGlobalOffset (this);
	const double sample = context.toGlobalLength (this, 1.);
	const double duration = getClipDuration (context);
	// Either edge reaches as far as the clip's audio goes, whichever is
	// edited: the start to the clip's first frame, the end to its last. (An
	// end edit once took the audio before the start as its room after the
	// end, so a take's end dragged out, or a crossfade's fade-out made
	// longer, ran past the recorded audio into silence by its offset.)
	(void) startEdit;
	// For a start of 10 s, an offset of 2 s and a clip of 8 s, the clip spans 8 to 16 s, which
	// become minStart and maxEnd.
	const double clipStart = globalStart - globalOffset;
	minStart = clip ? clipStart : 0.;
	MAudioEvent* next = getNextCrossfadePartner ();
	MAudioEvent* previous = getPreviousCrossfadePartner ();
	// One local unit is kept between the edges so the event can't shrink to nothing; a crossfade
	// partner's edge takes the place of the event's own.
	maxStart = (next ? context.getGlobalStart (next) : globalEnd) - sample;
	minEnd = previous ? context.getGlobalEnd (previous) : globalStart + sample;
	maxEnd = !clip || (audioEventFlags & kEndUnlimited) ? DBL_MAX : clipStart + duration;
	return true;
}

// The clip's length in its own frames, for limits that must be exact. False means no limit
// applies, and frames is left untouched.
bool MAudioEvent::getLocalContentLength (double& frames) const
{
	if (!clip || (audioEventFlags & kEndUnlimited))
		return false;
	frames = (double)clip->getFrameCount ();
	return true;
}

bool MAudioEvent::getOffsetLimits (MContext& context, double& min, double& max)
{
	min = 0.;
	max = getClipDuration (context) - context.getGlobalLength (this);
	return true;
}

// The fade-out keeps its global start while the end moves. With an event ending at 10 s and a 2 s
// fade-out, trimming 1 s leaves a 1 s fade from 8 to 9 s; a negative amount lengthens it.
void MAudioEvent::trimEndBy (MContext& context, double amount)
{
	const double globalStart = context.getGlobalStart (this);
	const double newEnd = context.getGlobalEnd (this) - amount;
	if (fadeIn && getFadeInLength () > 0)
	{
		const double fadeEnd = context.eventOffsetToGlobal (this, getFadeInLength ());
		if (fadeEnd > newEnd)
			setFadeInLength (std::max (0., context.toLocalLength (this, newEnd - globalStart)));
	}
	const bool keepFadeOut = fadeOut && getFadeOutLength () > 0;
	// Must be measured before the base call moves the end.
	const double fadeOutStart = keepFadeOut ? context.getGlobalEnd (this) - context.toGlobalLength (this, getFadeOutLength ()) : 0.;
	MEvent::trimEndBy (context, amount);
	if (keepFadeOut)
	{
		const double end = context.getGlobalEnd (this);
		// Trimming past the fade's start gives 0, not a negative length.
		setFadeOutLength (std::max (0., context.toLocalLength (this, end - fadeOutStart)));
	}
}

// Mirror of trimEndBy: the fade-in keeps its global end, and a fade-out reaching before the new
// start is shortened first.
void MAudioEvent::trimStartBy (MContext& context, double amount)
{
	const double globalEnd = context.getGlobalEnd (this);
	const double newStart = context.getGlobalStart (this) + amount;
	if (fadeOut && getFadeOutLength () > 0)
	{
		const double fadeStart = globalEnd - context.toGlobalLength (this, getFadeOutLength ());
		if (fadeStart < newStart)
			setFadeOutLength (std::max (0., context.toLocalLength (this, globalEnd - newStart)));
	}
	const bool keepFadeIn = fadeIn && getFadeInLength () > 0;
	const double fadeInEnd = keepFadeIn ? context.getGlobalStart (this) + context.toGlobalLength (this, getFadeInLength ()) : 0.;
	MEvent::trimStartBy (context, amount);
	if (keepFadeIn)
	{
		const double start = context.getGlobalStart (this);
		setFadeInLength (std::max (0., context.toLocalLength (this, fadeInEnd - start)));
	}
}

// Adds commands to the macro that restate the fades and the snap point in the new domain; the
// event itself isn't changed here.
bool MAudioEvent::collectDomainChange (MContext& context, MMacroCommand& macro, const TTimeDomain& domain,
                                       CmContainer& visited)
{
	if (!MEvent::collectDomainChange (context, macro, domain, visited))
		return false;
	const double fadeInLength = getFadeInLength ();
	const double fadeOutLength = getFadeOutLength ();
	if (!clip || (fadeInLength <= 0. && fadeOutLength <= 0. && snapPoint <= 0.))
		return true;
	if (context.getEventDomain (this).sameUnit (domain))
		return true; // the same values in the new domain
	// Measured in global seconds with the values as they are now, counted in
	// the new domain from the same global place.
	const TTimeDomain seconds (TTimeDomain::kSeconds, 0.);
	// Converts both ends and subtracts, since the same length in seconds can count differently at
	// another place in the new domain.
	auto inNewDomain = [&] (double globalFrom, double globalLength) {
		return TTimeDomain::convert (seconds, domain, globalFrom + globalLength) -
		       TTimeDomain::convert (seconds, domain, globalFrom);
	};
	MDataNode* node = context.getDataNode () ? context.getDataNode () : getParentNode ();
	const double globalStart = context.getGlobalStart (this);
	if (fadeInLength > 0.)
		macro.addCommand (new MFadeInLengthCommand (this, node,
		                                            inNewDomain (globalStart, context.toGlobalLength (this, fadeInLength))));
	if (fadeOutLength > 0.)
	{
		const double fadeStart = globalStart + context.toGlobalLength (this, getLength () - fadeOutLength);
		macro.addCommand (
		    new MFadeOutLengthCommand (this, node, inNewDomain (fadeStart, context.getGlobalEnd (this) - fadeStart)));
	}
	if (snapPoint > 0.)
	{
		const double origin = context.getGlobalContentOrigin (this);
		// The snap point counts from the clip's start, so the offset comes off to place it in
		// global time; the new value is then counted from the content origin again.
		const double snap = globalStart + context.toGlobalLength (this, snapPoint - offset);
		macro.addCommand (new MSnapPointCommand (this, node, inNewDomain (origin, snap - origin)));
	}
	return true;
}
