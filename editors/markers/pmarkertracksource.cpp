/*
 * Finds or makes the marker track along two paths, reusing the root's current track when the tree
 * has none and otherwise passing the limit check first, which then meet to bind the track and
 * settle its time domain.
 */
#include "editors/markers/pmarkertracksource.h"

#include "components/applicationservices.h"
#include "editors/tracklist/ptracklist.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/mmarkertrackhelpers.h"
#include "transport/time/ttimedomain.h"

#include <vector>

MMarkerTrackEvent* getOrCreateMarkerTrack (MRoot* root, bool& wasDetached, bool reportLimit)
{
	wasDetached = false;
	if (!root)
		return nullptr;
	std::vector<MMarkerTrackEvent*> inTree;
	collectMarkerTracks (root, inTree);
	IPtr<MMarkerTrackEvent> track;
	auto* current = FCast<MMarkerTrackEvent> (root->getMarkerTrack ());
	if (inTree.empty () && current)
	{
		track = sharePtr (current);
		wasDetached = true;
	}
	else
	{
		PTrackCountLimits limits (root);
		if (!limits.checkRoom ("marker", 1))
		{
			if (reportLimit)
				limits.reportLimit ("marker");
			return nullptr;
		}
		IPtr<MEvent> made =
		    adoptPtr (MRootServices::current ().createMarkerTrack (*root, getTranslatedLiteral ("Marker")));
		// Sharing gives track its own reference, so the new event outlives made, which lets go at
		// the end of this block.
		track = sharePtr (FCast<MMarkerTrackEvent> (made.get ()));
		if (!track)
			return nullptr;
		root->setMarkerTrack (track.get ());
	}
	track->attachToRoot (root);
	if (track->getDomain ().getType () != TTimeDomain::kSeconds && track->countChildren () == 0)
		track->setDomain (secondsDomain);
	// Hands the reference to the caller instead of releasing it here.
	return track.detach ();
}
