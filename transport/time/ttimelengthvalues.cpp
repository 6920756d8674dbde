/*
 * Keeps a length as a start and an end, and keeps a proxy in step with another time value. The
 * length fills a display record by subtracting its two times and turns a typed record back into an
 * end by adding to the start; musical times go through the signature track both ways. A proxy sits
 * in its target's list of mirrors and holds a reference on it. The target's announcement runs the
 * proxy's pull, while an edit of the proxy reaches its own notifyChanged, which writes to the
 * target. pull uses the base announcement, so the two directions don't chase each other.
 */
#include "transport/time/ttimelengthvalues.h"

#include "core/updatehandler.h"
#include "timing/time/imusicaltracks.h"
#include "timing/time/ttimecomponents.h"

#include <cmath>

DEFINE_UVALUE_CLASS (TDiffTimeValue, &TTimeValueBase::metaClass, 0);
// Not registered with the class registry: a proxy needs a target.
MetaClass TTimeProxyValue::metaClass ("TTimeProxyValue", nullptr, nullptr, &TTimeValue::metaClass, 0);

// ---- TDiffTimeValue ----

// A length through and through: typed text counts bars, beats and
// sixteenths from 0 as the shown text does.
TDiffTimeValue::TDiffTimeValue ()
{
	timeOptions = kLength;
}

TDiffTimeValue::TDiffTimeValue (const TTime& start, const TTime& end) : start (start), end (end)
{
	timeOptions = kLength;
}

TDiffTimeValue::TDiffTimeValue (const TTimeDomain& domain, double start, double end)
    : start (domain, start), end (domain, end)
{
	timeOptions = kLength;
}

void TDiffTimeValue::getTimes (TTime& outStart, TTime& outEnd) const
{
	outStart.assign (start);
	outEnd.assign (end);
}

void TDiffTimeValue::setTimes (const TTime& newStart, const TTime& newEnd)
{
	// Both times are stored before the single announcement, so a dependent doesn't read a new
	// start beside an old end.
	if (start.isEqual (newStart) && end.isEqual (newEnd))
		return;
	start.assign (newStart);
	end.assign (newEnd);
	notifyChanged (UValueFlags::kValueChanged);
}

void TDiffTimeValue::setValues (double newStart, double newEnd)
{
	if (start.getValue () == newStart && end.getValue () == newEnd)
		return;
	start.setValue (newStart);
	end.setValue (newEnd);
	notifyChanged (UValueFlags::kValueChanged);
}

void TDiffTimeValue::setDomain (const TTimeDomain& domain)
{
	const TTimeDomain& own = start.getDomain ();
	if (own.getType () == domain.getType () && own.getPeriod () == domain.getPeriod ())
		return;
	start.setDomain (domain);
	end.setDomain (domain);
	notifyChanged (UValueFlags::kValueChanged);
}

void TDiffTimeValue::step (double direction)
{
	const int32 type = end.getType ();
	const double unit = type == TTimeDomain::kSeconds ? 0.001 : (type == TTimeDomain::kTicks ? 480. : 1.);
	end.setValue (end.getValue () + direction * unit);
	notifyTarget ();
	notifyChanged (UValueFlags::kValueChanged);
}

namespace
{

// A position as bar, beat within the bar and ticks into the beat.
struct BarPlace
{
	int64 bar = 0;
	int64 beat = 0;
	double tick = 0;
	int32 numerator = 4;
	// Ticks in one beat of the signature: a whole note has 1920, so a beat is 480 in x/4 and 240
	// in x/8.
	int32 beatLength = 480;
};

// Answers false without a signature track or when the track can't place the ticks; place then
// keeps its defaults and the callers give up.
bool placeOf (ISignatureTrack* signature, double ticks, BarPlace& place)
{
	SignatureBarInfo info;
	if (!signature || !signature->ticksToBar (info, ticks))
		return false;
	place.bar = info.bar;
	place.beat = info.beat;
	place.tick = info.tick;
	place.numerator = info.numerator > 0 ? info.numerator : 4;
	place.beatLength = info.denominator > 0 ? 1920 / info.denominator : 480;
	// beatLength is a divisor in fromDisplayRecord, and the integer division above gives 0 for a
	// denominator over 1920.
	if (place.beatLength <= 0)
		place.beatLength = 1;
	return true;
}

} // namespace

void TDiffTimeValue::toDisplayRecord (TTimeComponents& record)
{
	const int32 type = start.getType ();
	record.setType (type);
	applyFieldFlags (record);
	// applyFieldFlags takes this flag from timeOptions; setting it again keeps the record a length
	// even if that option was cleared.
	record.setFlags (record.getFlags () | TTimeComponents::kLength);
	if (type != TTimeDomain::kTicks)
	{
		// No display offset: a length.
		record.fromTime (TTime (start.getDomain (), end.getValue () - start.getValue ()));
		return;
	}
	const double to = start.getDomain ().valueOf (end);
	const bool backwards = start.getValue () > to;
	// The earlier time is subtracted from the later, so the borrows run in one direction only; the
	// sign is set separately at the end.
	const double loTicks = backwards ? to : start.getValue ();
	const double hiTicks = backwards ? start.getValue () : to;
	ISignatureTrack* signature = start.getDomain ().getSignatureTrack ();
	BarPlace lo, hi;
	// Filled from time 0 first, so that the return below leaves a zero length when a place can't
	// be found.
	record.fromTime (TTime (start.getDomain (), 0.));
	if (!placeOf (signature, loTicks, lo) || !placeOf (signature, hiTicks, hi))
		return;
	// Component by component with borrows: ticks from the beat (the beat of
	// the signature at the earlier time), beats from the bar.
	double tick = hi.tick - lo.tick;
	int64 beat = hi.beat - lo.beat;
	int64 bar = hi.bar - lo.bar;
	if (tick < 0)
	{
		tick += lo.beatLength;
		beat--;
	}
	// In 4/4 from 960 to 1920, beat 2 of one bar is taken from beat 0 of the next: -2 borrows a
	// bar of 4, leaving 0 bars and 2 beats.
	if (beat < 0)
	{
		beat += lo.numerator;
		bar--;
	}
	const double resolution = TTimeDomain::getTickResolution ();
	record.setRaw (0, bar);
	record.setRaw (1, beat);
	// A sixteenth is 120 ticks; the rest is rescaled to the display resolution. At a resolution of
	// 480, tick 250 gives sixteenth 2 and 10 ticks.
	record.setRaw (2, (int64)std::floor (tick / 120.));
	record.setRaw (3, (int64)std::fmod (tick * resolution / 480., resolution / 4.));
	record.setRaw (4, 0);
	const bool nonZero = bar != 0 || beat != 0 || tick != 0;
	record.setNegative (backwards && nonZero);
}

void TDiffTimeValue::fromDisplayRecord (const TTimeComponents& fromRecord, bool withTarget)
{
	TTimeComponents record (fromRecord);
	applyFieldFlags (record);
	record.setFlags (record.getFlags () | TTimeComponents::kLength);
	const int32 type = start.getType ();
	if (type != TTimeDomain::kTicks)
	{
		TTime length (start.getDomain (), 0.);
		record.toTime (length);
		// The sum is made in the start's units and assign converts it: a length of 5.5 s from 10 s
		// puts the end at 15.5 s.
		end.assign (TTime (start.getDomain (), start.getValue () + length.getValue ()));
	}
	else
	{
		ISignatureTrack* signature = start.getDomain ().getSignatureTrack ();
		BarPlace from;
		if (!placeOf (signature, start.getValue (), from))
			return;
		// Carries use the signature's beat (240 ticks in x/8) and happen at
		// equality: a full beat is the next beat, a full bar the next bar.
		const double resolution = TTimeDomain::getTickResolution ();
		double tick = (double)record.getRaw (2) * 120. + (double)record.getRaw (3) * (480. / resolution) + from.tick;
		int64 beat = record.getRaw (1) + from.beat;
		// In 6/8 from tick 120, one typed sixteenth makes 240, a full beat: beat 1, tick 0.
		if (tick >= from.beatLength)
		{
			const double beats = std::floor (tick / from.beatLength);
			beat += (int64)beats;
			tick -= beats * from.beatLength;
		}
		int64 bar = record.getRaw (0) + from.bar;
		// Six typed eighths from the start of a 6/8 bar become one bar and beat 0, so the end lies
		// at 1440.
		if (beat >= from.numerator)
		{
			bar += beat / from.numerator;
			beat %= from.numerator;
		}
		const double ticks = signature->barToTicks (bar, (int32)beat, tick);
		TTime moved (start.getDomain (), ticks < 0 ? 0. : ticks);
		end.assign (moved);
	}
	if (withTarget && getTargetObject ())
		notifyTarget ();
	notifyChanged (UValueFlags::kValueChanged);
}

// ---- TTimeProxyValue ----

TTimeProxyValue::TTimeProxyValue (TTimeValue* target) : TTimeValue (secondsDomain, false)
{
	setTarget (target);
}

TTimeProxyValue::TTimeProxyValue (const TTimeProxyValue& other) : TTimeValue (other)
{
	setTarget (other.timeTarget);
}

TTimeProxyValue::~TTimeProxyValue ()
{
	// Leaves the target's list as well as giving up the reference; otherwise the target would
	// later pull through a dead pointer.
	setTarget (nullptr);
}

void TTimeProxyValue::setTarget (TTimeValue* newTarget)
{
	if (timeTarget)
	{
		// Walks the links rather than the proxies, so the head of the list and a later entry are
		// unlinked the same way.
		for (TTimeProxyValue** link = &timeTarget->mirrors.first; *link; link = &(*link)->nextMirror)
			if (*link == this)
			{
				*link = nextMirror;
				break;
			}
		nextMirror = nullptr;
		// Released only after unlinking, since this may be the last reference and the target's
		// destructor walks its mirrors.
		timeTarget->release ();
		timeTarget = nullptr;
	}
	if (!newTarget)
		return;
	// A proxy that would mirror itself through others would follow itself
	// without end: it stays without a target.
	for (TTimeValue* along = newTarget; along;)
	{
		// The old target is already gone here, so a refused ring leaves the proxy with none, not
		// with its former one.
		if (along == static_cast<TTimeValue*> (this))
			return;
		auto* proxy = FCast<TTimeProxyValue> (along);
		along = proxy ? proxy->timeTarget : nullptr;
	}
	timeTarget = newTarget;
	timeTarget->addRef ();
	nextMirror = timeTarget->mirrors.first;
	timeTarget->mirrors.first = this;
	pull ();
}

// Needs a target. Time and range are converted together: 50 frames of a 0 to 1000 range at 25 a
// second become 2 s in 0 to 40 s.
void TTimeProxyValue::pull ()
{
	const TTimeDomain& from = timeTarget->getTime ().getDomain ();
	time.assign (timeTarget->getTime ());
	minimum = TTimeDomain::convert (from, time.getDomain (), timeTarget->getMinimum ());
	maximum = TTimeDomain::convert (from, time.getDomain (), timeTarget->getMaximum ());
	// Announced as a time value (its own mirrors follow), without writing
	// back what it just took.
	TTimeValue::notifyChanged (UValueFlags::kValueChanged);
}

void TTimeProxyValue::notifyChanged (int32 message)
{
	if (flags & (UValueFlags::kNoDependents | UValueFlags::kUpdatesOff))
		return;
	if (message == UValueFlags::kValueChanged && timeTarget)
	{
		const double theirs = time.getDomain ().valueOf (timeTarget->getTime ());
		const double threshold = time.getType () == TTimeDomain::kSamples ? 0.5 : 0.0001;
		// Compared in the proxy's units: with the target at 3 s, an edit to 3.00001 is too close
		// to be written back.
		if (std::fabs (theirs - time.getValue ()) >= threshold)
		{
			// The target clamps the time, and if its value changes, its announcement pulls the
			// result back into this proxy before the announcement below.
			timeTarget->assignTime (time);
			timeTarget->notifyTarget ();
		}
	}
	TTimeValue::notifyChanged (message);
}
