/*
 * Converts between ticks and bars for one signature that holds at every position, counting 1920
 * ticks to a whole note. Each conversion reads the two atomics once into locals and works from
 * those. Replacing the signature stores the parts first and a new edit count last, so that a
 * reader can notice the change by comparing counts.
 */
#include "timing/time/tsimplesignaturetrack.h"

#include "timing/time/trackinterfaces.h"

#include "core/fnumeric.h"

#include <cmath>
#include <limits>

// Made only through its constructor: no registered record.
DEFINE_ABSTRACT_FCLASS (TSimpleSignatureTrack, nullptr, 0);

namespace
{

// Two's-complement wrapping instead of undefined overflow for absurd bars.
int64 wrapMul (int64 a, int64 b)
{
	return int64 (uint64 (a) * uint64 (b));
}

} // namespace

// The edit count is not copied: its member initializer draws a new one, so source and copy never
// share a count.
TSimpleSignatureTrack::TSimpleSignatureTrack (const TSimpleSignatureTrack& other)
    : CmObject (other), ISignatureTrack (), numerator (other.getNumerator ()), denominator (other.getDenominator ()),
      changed (other.changed.load ())
{
}

tresult TSimpleSignatureTrack::queryInterface (const TUID _iid, void** obj)
{
	if (ISignatureTrack::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<ISignatureTrack*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool TSimpleSignatureTrack::ticksToBar (SignatureBarInfo& out, double x)
{
	const int32 n = getNumerator ();
	const int32 d = getDenominator ();
	if (n <= 0 || d <= 0)
		return false;
	// Integer division: 1920 / 8 is 240, but a denominator above 1920 gives 0, which must be
	// refused before it is used as a divisor below.
	const int64 beatLength = 1920 / d;
	const int64 barLength = beatLength * n;
	if (beatLength <= 0 || barLength <= 0)
		return false;
	out.signatureStart = 0;
	out.signatureEnd = 0;
	out.numerator = (int16)n;
	out.denominator = (int16)d;
	const int64 t = saturatedInt64 (x);
	out.bar = t / barLength;
	out.barStart = wrapMul (out.bar, barLength);
	out.barEnd = int64 (uint64 (out.barStart) + uint64 (barLength));
	// In 4/4, 2500.5 gives bar 1 from 1920. The remaining 580.5 ticks are beat 1 and tick 100.5,
	// the fraction being kept.
	out.beat = (int32)(saturatedInt64 (x - (double)out.barStart) / beatLength);
	out.tick = x - ((double)out.barStart + (double)(beatLength * (int64)out.beat));
	return true;
}

bool TSimpleSignatureTrack::signatureAt (double, int16& numerator, int16& denominator)
{
	const int32 n = getNumerator ();
	const int32 d = getDenominator ();
	// As ticksToBar refuses them.
	if (n <= 0 || d <= 0 || 1920 / d <= 0)
		return false;
	numerator = (int16)n;
	denominator = (int16)d;
	return true;
}

bool TSimpleSignatureTrack::signatureSpan (double ticks, int16& numerator, int16& denominator, double& from, double& to)
{
	// Both limits are written even when the signature is unusable and the answer is false.
	from = -std::numeric_limits<double>::infinity ();
	to = std::numeric_limits<double>::infinity ();
	return signatureAt (ticks, numerator, denominator);
}

double TSimpleSignatureTrack::barToTicks (int64 bar, int32 beat, double tick)
{
	const int32 n = getNumerator ();
	const int32 d = getDenominator ();
	if (n <= 0 || d <= 0)
		return 0.;
	const int32 beatLength = 1920 / d;
	const int32 barLength = beatLength * n;
	const int64 sum = int64 (uint64 (wrapMul (bar, barLength)) + uint64 (int64 (int32 (uint32 (beat) * uint32 (beatLength)))));
	return (double)sum + tick;
}

void TSimpleSignatureTrack::setSignatureAt (int64, int16 newNumerator, int16 newDenominator)
{
	// A part of 0 or less keeps the current one, so the caller can replace just the numerator or
	// the denominator.
	if (newNumerator > 0 && newNumerator != getNumerator ())
	{
		numerator.store (newNumerator, std::memory_order_relaxed);
		changed.store (true, std::memory_order_relaxed);
	}
	if (newDenominator > 0 && newDenominator != getDenominator ())
	{
		denominator.store (newDenominator, std::memory_order_relaxed);
		changed.store (true, std::memory_order_relaxed);
	}
	// The count moves even if neither part differed. The release store pairs with the acquire in
	// getEditCount: whoever sees this count also sees the parts stored above.
	edits.store (newTrackEditCount (), std::memory_order_release);
}

int64 TSimpleSignatureTrack::roundToBar (int64 p, int32 mode, int32 threshold)
{
	if (p < 0)
		return 0;
	const int32 n = getNumerator ();
	const int32 d = getDenominator ();
	const int64 barLength = d == 0 ? 1920 : int64 (1920 / d) * n;
	if (barLength <= 0)
		return p;
	// In 4/4, position 1900 has m = 1900, down = 0 and up = 1920. Nearest picks 1920, which is 20
	// ticks away and so needs a threshold above 20.
	const int64 m = p % barLength;
	const int64 down = p - m;
	const int64 up = down + barLength;
	int64 candidate = p;
	if (mode == 2)
		candidate = up;
	else if (mode == 1)
		candidate = down;
	else if (mode == 0)
		candidate = m >= barLength - m ? up : down;
	if (candidate == p)
		return p;
	// The comparison is strict, so a threshold of 0 or less leaves the position where it is.
	const double limit = threshold < 0 ? 0. : (double)threshold;
	return std::fabs ((double)p - (double)candidate) < limit ? candidate : p;
}

ISignatureTrack* createDefaultSignatureTrack ()
{
	if (ISignatureTrack* registered = createRegisteredTrack<ISignatureTrack> ())
		return registered;
	return new TSimpleSignatureTrack (4, 4);
}
