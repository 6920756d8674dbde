/*
 * Keeps one length of an event in the event's own domain and converts it, at the event's place, to
 * and from seconds, ticks and display fields. Each conversion starts at a reference time, the
 * event's start or end, and measures forwards or backwards from there through the context's tempo
 * and signature tracks. Typed text, steps and direct setters end in store, which announces a
 * change only when the number differs. Without event or context the number counts as plain
 * seconds.
 */
#include "model/data/mrelativetimevalue.h"

#include "core/fmessage.h"
#include "model/context/mcontext.h"
#include "model/data/mevent.h"
#include "transport/time/imusicaltracks.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimecomponents.h"
#include "transport/time/ttimelengthvalues.h"
#include "components/hostbehaviour.h"
#include "values/valueflags.h"

#include <cmath>
#include <cstdlib>

// Its class information stands under its own name (so FCast finds it) but
// it has no factory: a relative length needs its event.
MetaClass MRelativeTimeValue::metaClass ("MRelativeTimeValue", nullptr, nullptr, &TTimeValueBase::metaClass, 0);

MRelativeTimeValue::MRelativeTimeValue (int32 relativeType)
: displayDomain (secondsDomain), relativeType (relativeType)
{
	timeOptions = kLength | kSigned;
	flags |= UValueFlags::kUnitSteps;
}

MRelativeTimeValue::MRelativeTimeValue (MEvent* event, MContext* context, int32 relativeType, bool holdContext)
: MRelativeTimeValue (relativeType)
{
	// Must be set before setEvent, which counts the context only when this flag is on; otherwise
	// detach would later release a reference that was never taken.
	holdsContext = holdContext;
	setEvent (event, context);
}

MRelativeTimeValue::MRelativeTimeValue (const MRelativeTimeValue& other)
: TTimeValueBase (other), displayDomain (other.displayDomain), value (other.value), relativeType (other.relativeType),
  holdsContext (other.holdsContext)
{
	// Event and context are still empty here while holdsContext is already copied, so setEvent
	// takes the copy's own references.
	setEvent (other.event.get (), other.context);
	if (timeOptions & kFollowTransport)
		followFormat (true);
}

MRelativeTimeValue::~MRelativeTimeValue ()
{
	followFormat (false);
	detach ();
}

//------------------------------------------------------------------------
// event and context
//------------------------------------------------------------------------

void MRelativeTimeValue::setEvent (MEvent* newEvent, MContext* newContext)
{
	if (newEvent == event.get () && newContext == context)
		return;
	event = IPtr<MEvent>::share (newEvent);
	if (newContext != context)
	{
		// The new context is counted before the old one is released, so it survives even if the
		// old one held the last other reference to it.
		if (holdsContext && newContext)
			newContext->addRef ();
		if (holdsContext && context)
			context->release ();
		context = newContext;
	}
	notifyChanged (UValueFlags::kValueChanged);
}

// Announces nothing and keeps the event. A second call does nothing, since the context is null by
// then.
void MRelativeTimeValue::detach ()
{
	if (holdsContext && context)
		context->release ();
	context = nullptr;
}

//------------------------------------------------------------------------
// conversions
//------------------------------------------------------------------------

double MRelativeTimeValue::reference () const
{
	if (!context || !event)
		return 0.;
	// Both kinds other than kBackwardFromEnd start at the event's start; they differ only in the
	// direction they run.
	return relativeType == kBackwardFromEnd ? context->getGlobalEnd (event.get ()) : context->getGlobalStart (event.get ());
}

double MRelativeTimeValue::ticksAt (double seconds) const
{
	return context ? context->secondsToTicks (seconds) : 0.;
}

double MRelativeTimeValue::secondsAt (double ticks) const
{
	return context ? context->ticksToSeconds (ticks) : 0.;
}

const TTimeDomain& MRelativeTimeValue::eventDomain () const
{
	return context && event ? context->getEventDomain (event.get ()) : secondsDomain;
}

TTimeDomain MRelativeTimeValue::musicalDisplay () const
{
	// The context's tracks come first, so that bars and beats follow the event's project even when
	// the display domain carries other tracks or none.
	if (context)
		return TTimeDomain (context->getTempoTrack (), context->getSignatureTrack ());
	const TTimeDomain& shown = getDisplayDomain ();
	return TTimeDomain (shown.getTempoTrack (), shown.getSignatureTrack ());
}

// The direction matters where the tempo changes. With the reference at 10 s, 120 bpm before it and
// 60 after, one second forwards is 480 ticks, but one second backwards is 960.
double MRelativeTimeValue::eventLengthOfSeconds (double seconds) const
{
	const TTimeDomain& own = eventDomain ();
	if (!own.isMusical () || !context)
		return TTimeDomain::convert (secondsDomain, own, seconds);
	const double ref = reference ();
	if (relativeType == kForwardFromStart)
		return ticksAt (ref + seconds) - ticksAt (ref);
	return ticksAt (ref) - ticksAt (ref - seconds);
}

double MRelativeTimeValue::eventLengthOfTicks (double ticks) const
{
	const TTimeDomain& own = eventDomain ();
	// Ticks are the stored unit of a musical event, so no place is needed. A linear event has to
	// go through the tempo at the reference: in the example above 480 ticks are 1 s forwards and
	// 0.5 s backwards.
	if (own.isMusical ())
		return ticks;
	const double ref = reference ();
	const double ticksRef = ticksAt (ref);
	if (relativeType == kForwardFromStart)
		return TTimeDomain::convert (secondsDomain, own, secondsAt (ticksRef + ticks) - ref);
	return TTimeDomain::convert (secondsDomain, own, ref - secondsAt (ticksRef - ticks));
}

// The inverse of eventLengthOfSeconds, measured from the same reference in the same direction;
// both must change together or a length would drift when read and set again.
double MRelativeTimeValue::getRelative () const
{
	const TTimeDomain& own = eventDomain ();
	if (!own.isMusical () || !context)
		return TTimeDomain::convert (own, secondsDomain, value);
	const double ref = reference ();
	if (relativeType == kForwardFromStart)
		return secondsAt (ticksAt (ref) + value) - ref;
	return ref - secondsAt (ticksAt (ref) - value);
}

void MRelativeTimeValue::setRelative (double seconds)
{
	store (eventLengthOfSeconds (seconds));
}

void MRelativeTimeValue::setSeconds (bool withTarget, double seconds)
{
	setRelative (seconds);
	// The target hears even when store found the number unchanged.
	if (withTarget)
		notifyTarget ();
}

//------------------------------------------------------------------------
// the value
//------------------------------------------------------------------------

void MRelativeTimeValue::store (double newValue)
{
	if (newValue == value)
		return;
	value = newValue;
	notifyChanged (UValueFlags::kValueChanged);
}

void MRelativeTimeValue::setLengthValue (double newValue)
{
	store (newValue);
}

int32 MRelativeTimeValue::getValue ()
{
	// Converting a double outside the int32 range is undefined, so both ends are clamped first.
	// The rest is cut towards zero: -2.7 gives -2.
	if (value >= 2147483647.)
		return INT32_MAX;
	if (value <= -2147483648.)
		return INT32_MIN;
	return (int32)value;
}

void MRelativeTimeValue::setValueAndNotify (int32 number)
{
	setValue (number);
	notifyTarget ();
}

void MRelativeTimeValue::setDomain (const TTimeDomain& domain)
{
	if (domain.getType () == displayDomain.getType () && domain.getPeriod () == displayDomain.getPeriod () &&
	    domain.getSignatureTrack () == displayDomain.getSignatureTrack ())
		return;
	// A domain set while the transport's format is followed is kept, and shows once following
	// stops.
	displayDomain = domain;
	notifyChanged (UValueFlags::kValueChanged);
}

void MRelativeTimeValue::setFollowTransportFormat (bool follow)
{
	switchFollowing (follow);
}

const TTimeDomain& MRelativeTimeValue::getDisplayDomain () const
{
	return (timeOptions & kFollowTransport) ? transportDisplayDomain () : displayDomain;
}

void MRelativeTimeValue::stepBy (double direction)
{
	if (!context)
		return;
	const TTimeDomain& shown = getDisplayDomain ();
	// Decides both the unit of the step and the way it is converted below. With a tick resolution
	// of 120, one displayed tick is 480 / 120 = 4 ticks.
	const bool musical = shown.isMusical ();
	// One display unit, in bars and beats one tick of the tick resolution.
	double shownStep = musical ? 480. / TTimeDomain::getTickResolution () : 1.;
	// The front window's time view steps by what it snaps to.
	if (IHostBehaviour* host = hostBehaviour ())
		if (CmObject* window = host->findWindowOfType (0))
		{
			const TTimeDomain asked = musical ? musicalDisplay () : shown;
			auto result = IPtr<TTime>::adopt (new TTime (asked, 0.));
			auto message = IPtr<FMessage>::adopt (new FMessage ("GetSnapRange"));
			message->setInt ("RelTimeType", relativeType);
			message->setObject ("Result", result.get (), false);
			// The window's answer counts only if it handled the message and left a positive range;
			// otherwise the step stays one display unit.
			if (window->handleMessage (message.get ()) > 0 && result->getValue () > 0.)
				shownStep = asked.valueOf (*result);
		}
	// The step is measured from the reference, not from the far end of the length. For a musical
	// event of 960 ticks and the 4-tick step above, increment stores 964 and decrement 956.
	const double step = musical ? eventLengthOfTicks (shownStep)
	                            : eventLengthOfSeconds (TTimeDomain::convert (shown, secondsDomain, shownStep));
	store (value + direction * step);
	notifyTarget ();
}

void MRelativeTimeValue::projectChanged (bool eventsChanged, bool tracksChanged)
{
	// An event that left its list takes a borrowed context with it.
	if (eventsChanged && !holdsContext && event && !event->getParentNode ())
	{
		// Nothing counts a borrowed context, so the pointer is dropped before it can outlive its
		// object.
		detach ();
		return;
	}
	// Linear lengths shown linearly do not depend on their place.
	if (!getDisplayDomain ().isMusical () && !eventDomain ().isMusical ())
		return;
	if (eventsChanged || tracksChanged)
		notifyChanged (UValueFlags::kValueChanged);
}

//------------------------------------------------------------------------
// display
//------------------------------------------------------------------------

void MRelativeTimeValue::toDisplayRecord (TTimeComponents& record)
{
	const TTimeDomain& shown = getDisplayDomain ();
	applyFieldFlags (record);
	record.setFlags (record.getFlags () | TTimeComponents::kLength);
	if (!shown.isMusical ())
	{
		const TTimeDomain& own = eventDomain ();
		// A linear length only changes its unit, while a musical one needs the tempo at the
		// event's place and so goes through getRelative.
		const double length = own.isMusical () ? TTimeDomain::convert (secondsDomain, shown, getRelative ())
		                                       : TTimeDomain::convert (own, shown, value);
		record.setType (shown.getType ());
		record.fromTime (TTime (shown, length));
		// Marked again because setType and fromTime have worked on the record since the first
		// time.
		record.setFlags (record.getFlags () | TTimeComponents::kLength);
		return;
	}
	// Bars and beats: the span from the earlier to the later position,
	// field by field with borrows from the signature at the earlier one.
	const TTimeDomain ticks = musicalDisplay ();
	if (!ticks.getSignatureTrack ())
		return;
	double from = 0., to = 0.;
	// Unplaced, the value is in seconds and the span is laid out from tick 0.
	if (!context || !event)
		to = TTimeDomain::convert (secondsDomain, ticks, value);
	else
	{
		const double ref = reference ();
		const double ticksRef = ticksAt (ref);
		const TTimeDomain& own = eventDomain ();
		// The far end of the length in ticks. A musical value is added directly: 480 backwards
		// from tick 3840 reaches 3360. A linear one is added in the event's own unit first and
		// only then taken through the tempo.
		const double reached = own.isMusical () ? ticksRef + (relativeType == kForwardFromStart ? value : -value)
		                                        : ticksAt (TTimeDomain::convert (
		                                              own, secondsDomain,
		                                              TTimeDomain::convert (secondsDomain, own, ref) +
		                                                  (relativeType == kForwardFromStart ? value : -value)));
		from = relativeType == kForwardFromStart ? ticksRef : reached;
		to = relativeType == kForwardFromStart ? reached : ticksRef;
	}
	TDiffTimeValue span (ticks, from, to);
	span.setCompact (isCompact ());
	span.toDisplayRecord (record);
}

void MRelativeTimeValue::fromDisplayRecord (const TTimeComponents& fromRecord, bool withTarget)
{
	const TTimeDomain& shown = getDisplayDomain ();
	TTimeComponents record (fromRecord);
	applyFieldFlags (record);
	record.setFlags (record.getFlags () | TTimeComponents::kLength);
	double typed = value;
	if (!shown.isMusical ())
	{
		// Fields of another time type cannot be read as this display, so the value stays and the
		// target hears nothing.
		if (record.getType () != shown.getType ())
			return;
		TTime length (shown, 0.);
		record.toTime (length);
		const double seconds = TTimeDomain::convert (shown, secondsDomain, length.getValue ());
		typed = context && event ? eventLengthOfSeconds (seconds) : seconds;
	}
	else
	{
		const TTimeDomain ticks = musicalDisplay ();
		ISignatureTrack* signature = ticks.getSignatureTrack ();
		if (!signature)
			return;
		const bool placed = context && event;
		// Unplaced input is measured from tick 0, as toDisplayRecord shows it.
		const double ref = placed ? reference () : 0.;
		const double ticksRef = placed ? ticksAt (ref) : 0.;
		SignatureBarInfo info;
		if (!signature->ticksToBar (info, ticksRef))
			return;
		int64 bar = info.bar;
		int64 beat = info.beat;
		double tick = info.tick;
		const int32 numerator = info.numerator > 0 ? info.numerator : 4;
		// Ticks of one beat at 1920 to the whole note: 480 for a quarter, 240 for an eighth. The
		// fallbacks amount to 4/4.
		const double beatTicks = info.denominator > 0 ? 1920. / info.denominator : 480.;
		const int64 bars = std::llabs (record.getRaw (0));
		const int64 beats = record.getRaw (1);
		// Typed ticks count in the display's resolution: in doubles, so a
		// resolution that is no multiple of 480 keeps its fraction.
		const double resolution = TTimeDomain::getTickResolution ();
		// The third field counts in units of 120 ticks. With a resolution of 960, fields of 2 and
		// 480 give 240 + 240 = 480 ticks.
		const double more = (double)record.getRaw (2) * 120. + (double)record.getRaw (3) * 480. / resolution;
		// The sign is applied as a direction. A positive backward length moves to earlier bars, a
		// negative one to later bars.
		bool backwards = record.isNegative ();
		if (relativeType != kForwardFromStart)
			backwards = !backwards;
		if (backwards)
		{
			bar -= bars;
			beat -= beats;
			tick -= more;
			// Ticks borrow before beats, since a tick borrow can push the beat below zero. In 4/4
			// from bar 4, beat 0, tick 0 (counted from zero), 1 bar, 1 beat and 120 ticks give 3,
			// -1, -120, then 3, -2, 360, and finally bar 2, beat 2, tick 360.
			while (tick < 0.)
			{
				tick += beatTicks;
				beat--;
			}
			while (beat < 0)
			{
				beat += numerator;
				bar--;
			}
		}
		else
		{
			bar += bars;
			beat += beats;
			tick += more;
			if (tick >= beatTicks)
			{
				// Carries in one go however many ticks were typed: beat 3, tick 400 plus 100 ticks
				// is beat 4, tick 20, which the next step turns into beat 0 of the next bar.
				const double carried = std::floor (tick / beatTicks);
				beat += (int64)carried;
				tick -= carried * beatTicks;
			}
			if (beat >= numerator)
			{
				bar += beat / numerator;
				beat %= numerator;
			}
		}
		// Going back through the signature track gives typed bars their real length: one bar from
		// the start of a 4/4 bar is 1920 ticks, from a 3/4 bar 1440.
		const double position = signature->barToTicks (bar, (int32)beat, tick);
		const double spanTicks = relativeType == kForwardFromStart ? position - ticksRef : ticksRef - position;
		if (!placed)
			typed = TTimeDomain::convert (ticks, secondsDomain, spanTicks);
		else if (eventDomain ().isMusical ())
			typed = spanTicks;
		else
		{
			// A linear event stores the time between the two positions, so the tempo along the
			// typed span is already accounted for.
			const double seconds = relativeType == kForwardFromStart ? secondsAt (position) - ref : ref - secondsAt (position);
			typed = TTimeDomain::convert (secondsDomain, eventDomain (), seconds);
		}
	}
	store (typed);
	if (withTarget)
		notifyTarget ();
}
