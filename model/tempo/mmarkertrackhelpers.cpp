/*
 * Finds marker tracks by walking the project tree with small tasks that share one filter and
 * differ only in what they do at a marker track: gather it, count up to it, or take the first that
 * is not the current one. Names build on positions, and a position comes from a fresh collection
 * of the whole project, so neither is cached and both shift when tracks are moved.
 */
#include "model/tempo/mmarkertrackhelpers.h"

#include "components/applicationservices.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/data/mdatanode.h"
#include "model/tracks/mtraversal.h"

#include <cstdio>
#include <cstring>

namespace
{

// Visits tracks only: folders are entered, other tracks' contents never.
class MarkerTrackWalk : public MTraversalTask
{
public:
	// Answers how the walk goes on after a marker track.
	virtual int32 found (MMarkerTrackEvent* track) = 0;

	int32 visit (MEvent* event, MContext*, int32) override
	{
		// A null or non-track event ends its whole list, so a track's events cost one visit
		// instead of one each.
		if (!event || !event->isTrack ())
			return kStopList;
		if (auto* track = FCast<MMarkerTrackEvent> (event))
			return found (track);
		return kContinue;
	}
};

class MarkerTracksTask : public MarkerTrackWalk
{
public:
	explicit MarkerTracksTask (std::vector<MMarkerTrackEvent*>& tracks) : tracks (tracks) {}
	int32 found (MMarkerTrackEvent* track) override
	{
		tracks.push_back (track);
		return kSkip;
	}
	std::vector<MMarkerTrackEvent*>& tracks;
};

class MarkerTrackByIndexTask : public MarkerTrackWalk
{
public:
	explicit MarkerTrackByIndexTask (int32 target) : target (target) {}
	int32 found (MMarkerTrackEvent* track) override
	{
		// The count includes this track, so the target is 1-based: index 2 arrives as 3 and
		// matches the third marker track.
		if (++count != target)
			return kContinue;
		result = track;
		return kStop;
	}
	int32 target;
	int32 count = 0;
	MMarkerTrackEvent* result = nullptr;
};

class FirstTrackNotActiveTask : public MarkerTrackWalk
{
public:
	explicit FirstTrackNotActiveTask (MEvent* active) : active (active) {}
	int32 found (MMarkerTrackEvent* track) override
	{
		if (track == active)
			return kContinue;
		result = track;
		return kStop;
	}
	MEvent* active;
	MMarkerTrackEvent* result = nullptr;
};

MRoot* projectOf (MMarkerTrackEvent* track)
{
	// Null at any link of this chain means no project, which callers pass on as a null root.
	MDataNode* node = track ? track->getChildNode () : nullptr;
	MRootLink* link = node ? node->getRoot () : nullptr;
	return link ? FCast<MRoot> (link->getRootEvent ()) : nullptr;
}

} // namespace

void collectMarkerTracks (MRoot* root, std::vector<MMarkerTrackEvent*>& tracks)
{
	// Appends without clearing, so tracks already in the vector stay in front.
	MarkerTracksTask task (tracks);
	if (root)
		root->traverse (task, false, false);
}

MMarkerTrackEvent* getMarkerTrackByIndex (MRoot* root, int32 index)
{
	if (!root || index < 0)
		return nullptr;
	MarkerTrackByIndexTask task (index + 1);
	root->traverse (task, false, false);
	return task.result;
}

int32 getMarkerTrackIndex (MMarkerTrackEvent* track)
{
	std::vector<MMarkerTrackEvent*> tracks;
	collectMarkerTracks (projectOf (track), tracks);
	for (size_t i = 0; i < tracks.size (); i++)
		if (tracks[i] == track)
			return (int32)i;
	// Also the first track's position, so callers cannot tell the two apart.
	return 0;
}

void getMarkerTrackName (MMarkerTrackEvent* track, String& text)
{
	if (!track)
		return;
	const char16* name = track->getNodeName ();
	if (name && name[0])
	{
		text.append (name);
		return;
	}
	// The translated format carries one %d.
	String format (getTranslatedLiteral ("No. %d"));
	format.toMultiByte ();
	char8 filled[128];
	// The untranslated text goes in first and stays when the translated pattern has no %d or has
	// another % after it. Position 2 gives "No. 3".
	std::snprintf (filled, sizeof (filled), "No. %d", getMarkerTrackIndex (track) + 1);
	const char8* pattern = format.text8 ();
	if (pattern && std::strstr (pattern, "%d") && !std::strchr (std::strstr (pattern, "%d") + 2, '%'))
		std::snprintf (filled, sizeof (filled), pattern, getMarkerTrackIndex (track) + 1);
	String result (filled);
	text.append (result);
}

void ensureMarkerTrack (MRoot* root)
{
	MEvent* current = root ? root->getMarkerTrack () : nullptr;
	// A project without a current marker track is left without one.
	if (!current || current->getParentNode ())
		return;
	FirstTrackNotActiveTask task (current);
	root->traverse (task, false, false);
	// With no other marker track found, the parentless one stays current.
	if (task.result)
		root->setMarkerTrack (task.result);
}
