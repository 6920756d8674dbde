/*
 * Answers start, length and origin time from the shared region marker when there is one, and from
 * the stored frame range otherwise. Equality and scaling follow the same choice, so later edits of
 * the marker show through.
 */
#include "audio/clips/pregionclip.h"

#include "audio/clips/pmediadescriptor.h"
#include "audio/events/mregionmarker.h"
#include "transport/time/ttimedomain.h"

#include <cmath>

DEFINE_FCLASS (PRegionClip, &CmObject::metaClass, 0);

PRegionClip::PRegionClip (PMediaDescriptor* clip, int64 start, int64 length)
: clip (IPtr<PMediaDescriptor>::share (clip)), start (start), length (length)
{
}

PRegionClip::PRegionClip (PMediaDescriptor* clip, MRegionMarker* region)
: clip (IPtr<PMediaDescriptor>::share (clip)), region (IPtr<MRegionMarker>::share (region))
{
}

bool PRegionClip::isEqual (const CmObject* other) const
{
	auto* that = other ? FCast<PRegionClip> (const_cast<CmObject*> (other)) : nullptr;
	if (!that || that->clip != clip)
		return false;
	// With a marker on one side only, the frame values decide.
	if (region && that->region)
		return region == that->region;
	return getLength () == that->getLength () && getStart () == that->getStart ();
}

int64 PRegionClip::getStart () const
{
	return region ? int64 (region->getStart ()) : start;
}

int64 PRegionClip::getLength () const
{
	return region ? int64 (region->getLength ()) : length;
}

void PRegionClip::scaleByRates (double oldRate, double newRate)
{
	// Without an old rate there is no ratio, and both values stay as they are.
	if (oldRate == 0)
		return;
	const double f = newRate / oldRate;
	if (region)
	{
		// Changes the shared marker itself, for its other holders too, and keeps fractions that
		// the stored range would truncate.
		region->setStart (region->getStart () * f);
		region->setLength (region->getLength () * f);
		return;
	}
	start = int64 (std::trunc (double (start) * f));
	length = int64 (std::trunc (double (length) * f));
}

double PRegionClip::getOriginTime () const
{
	// An origin of 0 counts as set; a negative one does not.
	if (region && region->getOrigin () >= 0)
		return region->getOrigin ();
	if (!clip)
		return 0;
	double origin = clip->getOriginTime ();
	if (region)
	{
		const double frames = std::trunc (region->getStart ());
		origin += TTimeDomain::convert (clip->getDomain (), TTimeDomain (TTimeDomain::kSeconds, 1), frames);
	}
	return origin;
}
