#include "transport/time/ttimelengthvalues.h"

#include "core/iptr.h"
#include "timing/time/tsimplesignaturetrack.h"
#include "timing/time/ttempotracks.h"
#include "timing/time/ttimecomponents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct LengthTracks
{
	IPtr<TSingleTempoTrack> tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (120.f));
	IPtr<TSimpleSignatureTrack> signature;
	explicit LengthTracks (int16 num, int16 den)
	    : signature (IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (num, den)))
	{
	}
	TTimeDomain ticks () const { return TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kTicks); }
};

std::string lengthText (TTimeValueBase& value, bool compact)
{
	String text;
	if (compact)
		value.getCompactText (text);
	else
		value.toString (text);
	return text.text8 ();
}

class CountingProxy : public TTimeProxyValue
{
public:
	using TTimeProxyValue::TTimeProxyValue;
};

class TargetCounter : public TTimeValue
{
public:
	using TTimeValue::TTimeValue;
	int32 targetNotices = 0;
	void notifyTarget () override { targetNotices++; }
};

} // namespace

TEST (TDiffTimeValue, MusicalLengthsCountTheSignaturesBeats)
{
	struct Case
	{
		int16 num, den;
		double start, end;
		const char* compact;
	};
	const Case cases[] = {
	    {4, 4, 960., 1920., "0.2.0.0"},        // bar 1 beat 3 to bar 2 beat 1: two beats, not a bar
	    {4, 4, 0., 1920., "1.0.0.0"},
	    {3, 4, 480. * 2, 480. * 5, "1.0.0.0"}, // one 3/4 bar from beat 3
	    {6, 8, 0., 240. * 7, "1.1.0.0"},       // a bar and an eighth
	    {4, 4, 1920., 960., "-0.2.0.0"},       // start after the end
	    {4, 4, 100., 100., "0.0.0.0"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.compact);
		LengthTracks tracks (c.num, c.den);
		auto length = IPtr<TDiffTimeValue>::adopt (new TDiffTimeValue (tracks.ticks (), c.start, c.end));
		EXPECT_EQ (lengthText (*length, true), c.compact);
	}
}

TEST (TDiffTimeValue, TypedLengthsMoveTheEndAndCarryAtAFullBeat)
{
	struct Case
	{
		int16 num, den;
		double start;
		const char* text;
		double end;
	};
	const Case cases[] = {
	    {3, 4, 960., "1", 960. + 1440.},          // from beat 3 of a 3/4 bar to beat 3 of the next
	    {4, 4, 960., "0.2", 1920.},               // two beats from beat 3 carry into the next bar
	    {6, 8, 0., "0.6", 1440.},                 // six eighths are a full 6/8 bar
	    {6, 8, 120., "0.0.1", 240.},              // a sixteenth more fills the eighth: the next beat
	    {6, 8, 0., "0.1", 240.},                  // a beat of 6/8 is an eighth
	    {4, 4, 0., "2.1.2.10", 2 * 1920. + 480. + 240. + 10.},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		LengthTracks tracks (c.num, c.den);
		auto length = IPtr<TDiffTimeValue>::adopt (new TDiffTimeValue (tracks.ticks (), c.start, c.start));
		std::u16string typed (c.text, c.text + std::char_traits<char>::length (c.text));
		length->fromString (typed.c_str ());
		EXPECT_DOUBLE_EQ (length->getEnd ().getValue (), c.end);
		EXPECT_EQ (length->getStart ().getValue (), c.start);
	}

	// Seconds: only the end moves; a step is one millisecond.
	auto seconds = IPtr<TDiffTimeValue>::adopt (new TDiffTimeValue (secondsDomain, 10., 12.));
	EXPECT_EQ (lengthText (*seconds, false), "0:00:02.000");
	seconds->fromString (u"5.5");
	EXPECT_DOUBLE_EQ (seconds->getEnd ().getValue (), 15.005); // aligned to the milliseconds
	seconds->fromString (u"5:500");
	EXPECT_DOUBLE_EQ (seconds->getEnd ().getValue (), 15.5);
	seconds->increment ();
	EXPECT_DOUBLE_EQ (seconds->getEnd ().getValue (), 15.501);
	EXPECT_EQ (seconds->getStart ().getValue (), 10.);
	auto backwards = IPtr<TDiffTimeValue>::adopt (new TDiffTimeValue (secondsDomain, 12., 10.));
	EXPECT_EQ (lengthText (*backwards, false), "-0:00:02.000");
}

TEST (TTimeProxyValue, MirrorsItsTargetAndWritesEditsBack)
{
	auto target = IPtr<TargetCounter>::adopt (new TargetCounter (TTime (TTimeDomain::kFrames25, 0., 50.), false));
	target->setRange (0., 1000.);
	auto proxy = IPtr<TTimeProxyValue>::adopt (new TTimeProxyValue (target.get ()));
	EXPECT_EQ (proxy->getTimeValue (), 2.); // seconds
	EXPECT_EQ (proxy->getMaximum (), 40.);

	proxy->setTimeValue (3.);
	EXPECT_EQ (target->getTimeValue (), 75.);
	EXPECT_EQ (target->targetNotices, 1);
	proxy->setTimeValue (3.00001); // closer than 0.0001: not written back
	EXPECT_EQ (target->getTimeValue (), 75.);
	EXPECT_EQ (target->targetNotices, 1);
	proxy->setTimeValue (39.); // within the range the proxy took over
	EXPECT_EQ (target->getTimeValue (), 975.);

	// A new target shows at once; a copy refers to the same target.
	auto other = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (secondsDomain, 7.), false));
	proxy->setTarget (other.get ());
	EXPECT_EQ (proxy->getTimeValue (), 7.);
	EXPECT_EQ (proxy->getMaximum (), 365. * 86400.);
	auto copy = IPtr<TTimeProxyValue>::adopt (proxy->clone ());
	EXPECT_EQ (copy->getTimeTarget (), other.get ());
	proxy->setTarget (nullptr);
	EXPECT_EQ (proxy->getTimeTarget (), nullptr);
}

TEST (TTimeProxyValue, FollowsItsTargetAtOnceAndForgetsATargetItsOwnerDestroys)
{
	// The proxy takes every announced change of its target at once, before
	// any delivery; two proxies on one target both follow, and one that
	// turns to another target leaves the first alone.
	auto target = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (secondsDomain, 1.), false));
	auto first = IPtr<TTimeProxyValue>::adopt (new TTimeProxyValue (target.get ()));
	auto second = IPtr<TTimeProxyValue>::adopt (new TTimeProxyValue (target.get ()));
	target->setTime (TTime (secondsDomain, 4.));
	EXPECT_EQ (first->getTimeValue (), 4.);
	EXPECT_EQ (second->getTimeValue (), 4.);
	auto other = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (secondsDomain, 9.), false));
	first->setTarget (other.get ());
	target->setTime (TTime (secondsDomain, 5.));
	EXPECT_EQ (first->getTimeValue (), 9.);
	EXPECT_EQ (second->getTimeValue (), 5.);
	second = nullptr; // leaves the target's mirrors
	target->setTime (TTime (secondsDomain, 6.));
	// A ring of proxies would follow itself without end: refused.
	auto ring = IPtr<TTimeProxyValue>::adopt (new TTimeProxyValue (first.get ()));
	first->setTarget (ring.get ());
	EXPECT_EQ (first->getTimeTarget (), nullptr);
	first->setTarget (ring.get ()); // still refused
	EXPECT_EQ (first->getTimeTarget (), nullptr);
	first->setTarget (other.get ());
	// Updates switched off announce nothing: the proxy keeps its time.
	other->enableUpdates (false);
	other->setTime (TTime (secondsDomain, 10.));
	EXPECT_EQ (first->getTimeValue (), 9.);
	other->enableUpdates (true);

	// An owner that embeds its value destroys it whatever the proxy's
	// count: the proxy forgets it (the sanitizer sees no late touch).
	struct Owner
	{
		TTimeValue position {TTime (secondsDomain, 2.), false};
	};
	auto owner = std::make_unique<Owner> ();
	auto proxy = IPtr<TTimeProxyValue>::adopt (new TTimeProxyValue (&owner->position));
	owner->position.setTime (TTime (secondsDomain, 3.));
	EXPECT_EQ (proxy->getTimeValue (), 3.);
	owner = nullptr;
	EXPECT_EQ (proxy->getTimeTarget (), nullptr);
	proxy->setTimeValue (8.); // nothing to write back to
	EXPECT_EQ (proxy->getTimeValue (), 8.);
}
