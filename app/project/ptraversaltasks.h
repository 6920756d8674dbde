// Walks over a project's track tree that the document needs: the tracks
// whose device connections could not be made (asked about after an open)
// and the range a device's tracks cover (the freeze parameters). Main thread.
#pragma once

#include "model/tracks/mtraversal.h"

#include <vector>

class FUnknown;
class MTrackEvent;

/** Collects the tracks (folder tracks' tracks included) that name their
 * device by a path or a port and are not connected to it. */
class MFindPendingTracks : public MTraversalTask
{
public:
	int32 visit (MEvent* event, MContext* context, int32 extra) override;

	std::vector<MTrackEvent*> pending; ///< borrowed, in walk order
};

/** The global range of the events on the tracks that play to a device (the
 * tracks that answer "HasOutput" for it). Walk it with contexts: without
 * one it stops at once. start and end only narrow and widen: set them
 * before the walk (the document starts with start 2592000 and end 0). */
class MFreezeParamsLookup : public MTraversalTask
{
public:
	explicit MFreezeParamsLookup (FUnknown* device, double start = 2592000., double end = 0.)
	    : device (device), start (start), end (end)
	{
	}
	int32 visit (MEvent* event, MContext* context, int32 extra) override;

	FUnknown* device; ///< borrowed
	double start;
	double end;
};
