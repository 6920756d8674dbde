/*
 * Holds one track's loop range and folds project times into it. Start and end are times the
 * handler owns, while the on/off state is a flag of the track, so without a track the loop is
 * inactive. Changes of the range refresh the track's playback. setReferencePosition ties a project
 * position to a place in the loop, and mapTime and cycleBase measure from it, so it is set before
 * they are asked.
 */
#include "model/tracks/trackloophandler.h"

#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "transport/itransport.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"

#include <cmath>

DEFINE_FCLASS (TrackLoopHandler, &CmObject::metaClass, 0);

namespace
{

// The transport's converter: its musical domain when a transport runs (the
// loop keeps its phase in musical time), else plain seconds.
const TTimeDomain& converterDomain ()
{
	TGTransport* transport = TGTransport::current ();
	return transport ? transport->getMusicalDomain () : secondsDomain;
}

double forward (double seconds)
{
	return TTimeDomain::convert (secondsDomain, converterDomain (), seconds);
}

double backward (double value)
{
	return TTimeDomain::convert (converterDomain (), secondsDomain, value);
}

} // namespace

TrackLoopHandler::TrackLoopHandler (MTrackEvent* track)
    : loopStart (new TTime), loopEnd (new TTime), track (track)
{
}

TrackLoopHandler::TrackLoopHandler (const TrackLoopHandler& other)
    : CmObject (other), ITrackLoop (), referencePosition (other.referencePosition), loopStart (new TTime (*other.loopStart)),
      loopEnd (new TTime (*other.loopEnd)), flagByte (other.flagByte), suspendCount (other.suspendCount),
      track (other.track), cycleOffset (other.cycleOffset), phaseOffset (other.phaseOffset),
      phaseReference (other.phaseReference)
{
}

TrackLoopHandler::~TrackLoopHandler ()
{
	loopStart->release ();
	loopEnd->release ();
}

bool TrackLoopHandler::isLoopActive () const
{
	if (!track || (track->getTrackFlags () & MTrackEvent::kLoopActive) == 0)
		return false;
	TGTransport* transport = TGTransport::current ();
	return !transport || transport->getTransportMode () != ITransport::kExternal;
}

double TrackLoopHandler::startSeconds () const
{
	return loopStart->seconds ();
}

double TrackLoopHandler::endSeconds () const
{
	return loopEnd->seconds ();
}

double TrackLoopHandler::getLoopStart (TTime* time)
{
	// The unit of the result depends on the argument: the value as the given time holds it, or
	// seconds when time is null. getLoopEnd does the same.
	if (time)
	{
		time->assign (*loopStart);
		return time->getValue ();
	}
	return startSeconds ();
}

double TrackLoopHandler::getLoopEnd (TTime* time)
{
	if (time)
	{
		time->assign (*loopEnd);
		return time->getValue ();
	}
	return endSeconds ();
}

void TrackLoopHandler::refreshTrack ()
{
	if (track && track->getTrackRecord ())
		track->getTrackRecord ()->refreshPlayback (0, 0);
}

void TrackLoopHandler::setLoopStart (double seconds)
{
	loopStart->assign (TTime (secondsDomain, seconds));
	refreshTrack ();
}

void TrackLoopHandler::setLoopEnd (double seconds)
{
	loopEnd->assign (TTime (secondsDomain, seconds));
	refreshTrack ();
}

void TrackLoopHandler::setLoop (bool active, double start, double end)
{
	// Compared with the state in effect before anything is touched. If neither state nor range
	// differs, the method leaves without refreshing playback.
	bool changed = active != isLoopActive ();
	if (start != -1. && start != startSeconds ())
	{
		setLoopStart (start);
		changed = true;
	}
	if (end != -1. && end != endSeconds ())
	{
		setLoopEnd (end);
		changed = true;
	}
	if (!changed)
		return;
	if (track)
		track->setTrackFlag (MTrackEvent::kLoopActive, active);
	refreshTrack ();
}

void TrackLoopHandler::suspend ()
{
	// The count holds resumes, not suspends: after two resumes from 0 it is 2, the first suspend
	// only lowers it to 1, and the second reaches 0 and turns the loop off.
	suspendCount--;
	if (suspendCount > 0)
		return;
	suspendCount = 0;
	if (track)
		track->setTrackFlag (MTrackEvent::kLoopRemembered, isLoopActive ());
	setLoop (false, -1., -1.);
}

void TrackLoopHandler::resume ()
{
	const int32 before = suspendCount++;
	if (before != 0 || !track)
		return;
	if (track->getTrackFlags () & MTrackEvent::kLoopRemembered)
		setLoop (true, -1., -1.);
	track->setTrackFlag (MTrackEvent::kLoopRemembered, false);
}

double TrackLoopHandler::positionInLoop (double seconds) const
{
	const double start = startSeconds ();
	const double length = endSeconds () - start;
	if (!(length > 0.))
		return start;
	// The remainder is taken of the position itself, not of its distance from start: with a loop
	// from 4 to 8 s, 10 gives 4 + 2 = 6.
	return start + std::fmod (seconds, length);
}

double TrackLoopHandler::mapTime (const TTime& time) const
{
	const double s = forward (startSeconds ());
	const double e = forward (endSeconds ());
	const double length = e - s;
	// An empty, reversed or non-finite range leaves the time unmapped; the wrapping below could
	// not end with such a length.
	if (!(length > 0.) || !std::isfinite (length))
		return time.getValue ();
	const double p = forward (positionInLoop (referencePosition));
	const double t = forward (time.seconds ());
	const double r = forward (referencePosition);
	// Keeps the distance from the reference and adds it to the reference's place in the loop. In
	// plain seconds, with a loop from 4 to 8 and reference 10, that place is 6: time 17 gives 13,
	// the whole step leaves 9 and the last one 5. A value equal to the end stays there.
	double v = t - r + p;
	if (!std::isfinite (v))
		return time.getValue ();
	// Whole loop lengths at once, then the last step either way.
	if (v > e)
		v -= std::floor ((v - e) / length) * length;
	while (v > e)
		v -= length;
	if (v < s)
		v += std::floor ((s - v) / length) * length;
	while (v < s)
		v += length;
	return TTimeDomain::convert (secondsDomain, time.getDomain (), backward (v));
}

void TrackLoopHandler::setReferencePosition (double x)
{
	// With a loop from 4 to 8 s and x = 10, a is 6, cycleOffset 4 and phaseOffset 2. cycleBase
	// then gives 4 for 10 and 8 for 12: what to subtract from a position to get its place in the
	// loop. Later range changes leave these stored values as they are.
	const double a = positionInLoop (x);
	cycleOffset = x - a;
	phaseOffset = a - startSeconds ();
	phaseReference = x;
	referencePosition = x;
}

double TrackLoopHandler::cycleBase (double x) const
{
	const double length = endSeconds () - startSeconds ();
	if (length == 0.)
		return 0.;
	return std::floor ((x - phaseReference + phaseOffset) / length) * length + cycleOffset;
}
