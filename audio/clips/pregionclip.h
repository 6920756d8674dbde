// A region of a clip standing where a whole clip is expected (pool
// insertion, media search results, origin-time queries): the clip and a
// region marker inside it, or a frame range without one. Not persistent.
// Main thread.
#pragma once

#include "core/iptr.h"
#include "objects/cmobject.h"

class MRegionMarker;
class PMediaDescriptor;

class PRegionClip : public CmObject
{
	DECLARE_CMCLASS (PRegionClip, CmObject)
public:
	PRegionClip () = default;
	/** A frame range of the clip (references taken). */
	PRegionClip (PMediaDescriptor* clip, int64 start, int64 length);
	/** A region marker of the clip (references taken). */
	PRegionClip (PMediaDescriptor* clip, MRegionMarker* region);
	PRegionClip (const PRegionClip& other) = default;

	/** Another region clip of the same clip: the same region when both have
	 * one, else the same length and start. */
	bool isEqual (const CmObject* other) const override;

	/** The region's start or length (truncated to frames), else the stored. */
	int64 getStart () const;
	int64 getLength () const;
	/** Start and length times newRate / oldRate. */
	void scaleByRates (double oldRate, double newRate);
	/** The region's own origin (seconds) when set; else the clip's origin
	 * time plus the region's start in seconds; 0 without a clip. */
	double getOriginTime () const;

	PMediaDescriptor* getClip () const { return clip.get (); }
	MRegionMarker* getRegion () const { return region.get (); }

private:
	IPtr<PMediaDescriptor> clip;
	IPtr<MRegionMarker> region;
	int64 start = 0;
	int64 length = 0;
};
