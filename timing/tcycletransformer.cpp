/*
 * Maps continuous eternal time to project time, looping between two locators or jumping over the
 * region when they are inverted. update takes a snapshot of the global transport and picks the
 * mode; transformTime and transformRange work from that snapshot, so they follow a moved locator
 * only after the next update. Both subtract the stored offset first, which gives straight project
 * time, and then apply the loop or skip.
 */
#include "timing/tcycletransformer.h"

#include "timing/iglobaltransport.h"
#include "timing/itransport.h"

#include <atomic>
#include <cmath>

MetaClass TCycleTransformer::metaClass (
    "TCycleTransformer", [] () -> FUnknown* { return static_cast<FObject*> (new TCycleTransformer); }, nullptr,
    &CmObject::metaClass, 0);

namespace
{

std::atomic<double> recorderPreload {-1.};

} // namespace

TCycleTransformer::TCycleTransformer (const TCycleTransformer& other)
    : CmObject (other), IEternalTransformer (), mode (other.mode), cycleStart (other.cycleStart),
      cycleEnd (other.cycleEnd), updatePosition (other.updatePosition), eternalOffset (other.eternalOffset),
      changeCount (other.changeCount)
{
}

tresult TCycleTransformer::queryInterface (const TUID _iid, void** obj)
{
	if (IEternalTransformer::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IEternalTransformer*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

void TCycleTransformer::setRecorderPreloadSeconds (double seconds)
{
	recorderPreload.store (seconds, std::memory_order_relaxed);
}

double TCycleTransformer::getRecorderPreloadSeconds ()
{
	return recorderPreload.load (std::memory_order_relaxed);
}

void TCycleTransformer::update (bool flag)
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	if (!transport)
		return;
	const TTime start = transport->getLeftLocator ();
	const TTime end = transport->getRightLocator ();
	const double eternal = transport->getEternalTime ();
	const double position = transport->getPositionSeconds ();

	int32 newMode = kPlain;
	const double length = end.seconds () - start.seconds ();
	if (transport->isCycleSwitchedOn () && std::fabs (length) >= kShortestCycleSeconds)
	{
		if (length < 0)
			newMode = kSkip;
		else if (end.seconds () > position)
		{
			newMode = kCycle;
			const double preload = getRecorderPreloadSeconds ();
			if (preload >= 0 && flag && transport->getTransportMode () == ITransport::kShuttle &&
			    end.seconds () < position + preload)
				newMode = kPlain;
		}
	}
	// Compared before the stored locators are overwritten below.
	const bool unchanged = start.isEqual (cycleStart) && end.isEqual (cycleEnd);
	updatePosition = TTime (secondsDomain, position);
	cycleStart = start;
	cycleEnd = end;
	eternalOffset = TTime (secondsDomain, eternal - position);
	// Moving the locators while the new mode is plain leaves the count alone, since the mapping
	// ignores them then.
	if ((!unchanged && newMode != kPlain) || newMode != mode)
		changeCount++;
	mode = newMode;
}

double TCycleTransformer::transformTime (const TTimeDomain& domain, double x)
{
	x -= eternalOffset.valueIn (domain);
	const double c = cycleStart.valueIn (domain);
	const double e = cycleEnd.valueIn (domain);
	if (mode == kCycle && x >= e)
	{
		const double rest = std::fmod (x - c, e - c);
		// With locators 2 and 6, 7 becomes 3 but 6 stays 6: a remainder near zero answers the
		// cycle end, not its start.
		x = std::fabs (rest) < 1e-6 ? e : c + rest;
	}
	else if (mode == kSkip && x >= e && e > updatePosition.valueIn (domain))
		x -= e - c;
	if (domain.getType () == TTimeDomain::kSamples)
		x = std::floor (x + 0.5);
	return x;
}

bool TCycleTransformer::transformRange (const TTimeDomain& domain, TProjectSlices& slices, double from, double to)
{
	const double length = to - from;
	double offset = eternalOffset.valueIn (domain);
	double s = from - offset;
	double sEnd = s + length;
	const double c = cycleStart.valueIn (domain);
	const double e = cycleEnd.valueIn (domain);
	const double loopLength = e - c;

	auto add = [&] (double begin, double finish, int32 flags)
	{
		TProjectSlice slice;
		slice.projectStart = begin;
		slice.projectEnd = finish;
		slice.eternalOffset = offset;
		slice.jumpTime = (flags & TProjectSlice::kEndsAtJump) ? e : 0.;
		slice.flags = flags;
		slices.add (slice);
	};
	auto beginsAtStart = [&] (double begin) { return begin == c ? (int32)TProjectSlice::kBeginsAtJumpTarget : 0; };

	// A zero length would keep the wrapping loop below from ending.
	if (mode == kCycle && loopLength > 0)
	{
		double m = s;
		if (e <= s)
		{
			// With a cycle from 2 to 6, s = 11 gives m = 3 and the offset grows by 8, so eternal
			// time minus offset still lands on m.
			m = std::fmod (s - c, loopLength) + c;
			offset += s - m;
			sEnd = length + m;
		}
		// Every slice that starts at the cycle start says so, also the ones
		// after a wrap, so the transport moves its position to them.
		while (sEnd > e)
		{
			// In a cycle from 2 to 6, the range 5 to 8 becomes 5 to 6 and then 2 to 4, the second
			// with an offset larger by 4.
			add (m, e, beginsAtStart (m) | TProjectSlice::kEndsAtJump);
			sEnd -= loopLength;
			offset += loopLength;
			m = c;
		}
		add (m, sEnd, beginsAtStart (m) | (sEnd == e ? (int32)TProjectSlice::kEndsAtJump : 0));
		return true;
	}
	if (mode == kSkip)
	{
		// Only a position that was before the region at the last update skips it; one already at
		// or past e runs straight on.
		if (e <= s && updatePosition.valueIn (domain) < e)
		{
			// loopLength is negative here: with left 8 and right 4, s = 5 moves forward to 9.
			offset += loopLength;
			s -= loopLength;
			sEnd = s + length;
		}
		else if (s < e && e < sEnd)
		{
			add (s, e, TProjectSlice::kEndsAtJump);
			offset += loopLength;
			// What remains after the part up to e continues from the left locator: with left 8 and
			// right 4, the range 3 to 5 becomes 3 to 4 and 8 to 9.
			sEnd = length + c - (e - s);
			s = c;
		}
		add (s, sEnd, beginsAtStart (s) | (sEnd == e ? (int32)TProjectSlice::kEndsAtJump : 0));
		return true;
	}
	add (s, sEnd, 0);
	return true;
}
