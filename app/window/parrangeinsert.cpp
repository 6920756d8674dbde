// The project window's "Edit"/"Insert" of media: the clips of a transfer
// matrix (the pool's insert commands, the export's import onto tracks) become
// audio events, on new audio tracks or on the selected one, as one undoable
// "Insert" step.
#include "app/window/parrangecontroller.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/actions/gaction.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/mcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/mtransfermatrix.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "components/applicationservices.h"

#include <vector>
#include "model/tracks/mtrackautocolor.h"

namespace
{

/** The clips of the matrix's media records with their times (seconds from
 * the insert time). */
struct ArrangeInsertClip
{
	PAudioClip* clip;
	double position;
};

std::vector<ArrangeInsertClip> arrangeInsertClips (const MTransferMatrix& matrix)
{
	std::vector<ArrangeInsertClip> clips;
	for (int32 i = 0; i < matrix.countMediaEvents (); i++)
	{
		const MTransferEvent* entry = matrix.getMediaEvent (i);
		FUnknown* object = entry ? entry->object.get () : nullptr;
		auto* clip = object ? FCast<PAudioClip> (static_cast<FObject*> (object)) : nullptr;
		if (clip)
			clips.push_back ({clip, entry->position});
	}
	return clips;
}

/** A new audio event of the clip, all of it, at the global time in the
 * track's content. */
bool arrangeInsertEvent (MCommandPreparer& preparer, MEvent& track, PAudioClip& clip, double seconds)
{
	IPtr<MContext> context = adoptPtr (MContext::contextForNode (track.getChildNode ()));
	MEvent* event = context ? MEditMethods::newEventForObject (track, *context, static_cast<FObject*> (&clip), seconds)
	                        : nullptr;
	if (!event)
		return false;
	preparer.insertEvent (event, context.get (), true); // takes the event
	return true;
}

} // namespace

int32 PArrangeController::insertTransfer (GAction* action, bool query)
{
	MRoot* root = getRoot ();
	auto* matrix = action ? FCast<MTransferMatrix> (action->getObjectAttribute ("Transfer")) : nullptr;
	if (!root || !matrix)
		return 0;
	const std::vector<ArrangeInsertClip> clips = arrangeInsertClips (*matrix);
	MTrackList* tracks = root->getTrackList ();
	if (clips.empty () || !tracks)
		return -1;
	TGTransport* transport = TGTransport::current ();
	if (transport && transport->isRecording ())
		return -1;
	if (query)
		return 1;
	// The insert time: the given one, else the play position.
	double start = transport ? transport->getPositionSeconds () : 0.;
	if (auto* time = FCast<TTime> (action->getObjectAttribute ("Time")))
		start = time->seconds ();
	MEvent* selected = trackLists ? trackLists->getFirstSelectedTrack () : nullptr;
	auto* onTrack = action->getIntAttribute ("SelectedTrack") != 0 ? FCast<MAudioTrackEvent> (selected) : nullptr;
	MCommandPreparer preparer (root);
	for (const ArrangeInsertClip& item : clips)
	{
		const double seconds = start + item.position;
		if (onTrack)
		{
			arrangeInsertEvent (preparer, *onTrack, *item.clip, seconds);
			continue;
		}
		// A new track named after the clip, its event inside before the
		// track joins the list: one insertion each.
		auto* track = new MAudioTrackEvent (root, MTrackConnection (), item.clip->getNameText ());
		MEvent* event = nullptr;
		{
			// The track's edit methods make the event (in the clip's samples).
			MContext top (root->getRootEvent ());
			MContext inside (&top, track);
			event = MEditMethods::newEventForObject (*track, inside, static_cast<FObject*> (item.clip), seconds);
		}
		if (!event || !track->getChildNode () || !track->getChildNode ()->insertChild (event))
		{
			if (event)
				event->release ();
			track->release ();
			continue;
		}
		// The new track takes what the clip's file says of it (its
		// category, and with it the category's colour).
		track->getEditMethods ()->assignClip (track, static_cast<FObject*> (item.clip));
		preparer.insertTrack (track, tracks, -1, true); // takes the track
	}
	MTrackAutoColor::markInsertedTracks (preparer.getMacro ());
	if (!preparer.commitWithAction (action, getTranslatedLiteral ("Insert")))
		return -1;
	if (trackLists)
		trackLists->updateAll ();
	return 1;
}
