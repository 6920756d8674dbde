// The event area as the target of audio files dragged in from outside (the
// desktop's file manager, another program): the paths of the pack are
// checked one by one (an existing regular file we can read, of an audio
// format we read, at most kMaxDroppedFiles) and nothing else of them is
// used; each good file becomes a clip of the project's pool and an audio
// event at the snapped drop time. Several files ask whether they go onto
// one track (one after the other) or each onto its own (from the row under
// the pointer down, new audio tracks below the last row). One undoable step
// "Drop into project". Main thread only.
#include "editors/tracklist/ptracklist.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/files/audiofile.h"
#include "audio/tracks/maudiotrack.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/mtransfermatrix.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "model/tracks/mtracklist.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "ui/app/ualert.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/udragpack.h"
#include "ui/translation/utranslator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <utility>

namespace {

PTrackViewList::DropQuestion& dropQuestionSlot ()
{
	static PTrackViewList::DropQuestion question;
	return question;
}

/** The clip's length in seconds (0 for a clip without audio). */
double droppedClipSeconds (PAudioClip& clip)
{
	const double rate = clip.getSampleRate ();
	const int64 frames = clip.getFrameCount ();
	return rate > 0 && frames > 0 ? double (frames) / rate : 0.;
}

} // namespace

PTrackViewList::DropQuestion PTrackViewList::setDropQuestion (DropQuestion question)
{
	return std::exchange (dropQuestionSlot (), std::move (question));
}

int32 PTrackViewList::askDropQuestion ()
{
	if (dropQuestionSlot ())
		return dropQuestionSlot () ();
	const int32 button = runAlert (getTranslatedLiteral ("Insert objects on one track or insert each on different track?"), 1,
	                               getTranslatedLiteral ("One track"), getTranslatedLiteral ("Different tracks"),
	                               getTranslatedLiteral ("Cancel"));
	return button == 1 || button == 2 ? button : 0;
}

std::vector<IPtr<FNPath>> PTrackViewList::checkedAudioPaths (IDataSource* data)
{
	std::vector<IPtr<FNPath>> good;
	if (!data)
		return good;
	for (int32 i = 0, n = data->countPaths (); i < n && int32 (good.size ()) < kMaxDroppedFiles; i++)
	{
		FPath* path = data->getPath (i);
		if (!path)
			continue;
		auto native = adoptPtr (new FNPath (FPath::kFile));
		native->assign (*path);
		char8 buffer[FNPath::kNativePathSize] = {};
		if (!native->getNativePath (buffer) || buffer[0] != '/')
			continue;
		// An existing regular file we may read; folders, devices, pipes and
		// sockets are never opened.
		struct stat info{};
		if (::stat (buffer, &info) != 0 || !S_ISREG (info.st_mode) || ::access (buffer, R_OK) != 0)
			continue;
		if (!isAudioFilePath (native.get (), true))
			continue;
		good.push_back (native);
	}
	return good;
}

bool PTrackViewList::acceptsDrop (const UPoint& where, UDragPack* pack)
{
	if (pack && !pack->isSourceView (this) && pack->getData () && pack->getData ()->countPaths () > 0)
		return !refuseInsert && getContextRoot () && !checkedAudioPaths (pack->getData ()).empty ();
	return MTimeView::acceptsDrop (where, pack);
}

bool PTrackViewList::onDrop (const UPoint& where, UDragPack* pack)
{
	if (pack && !pack->isSourceView (this) && pack->getData () && pack->getData ()->countPaths () > 0)
	{
		const int32 result = dropAudioFiles (where, pack);
		if (result != 0)
			pack->setDropResult (result);
		return result != 0;
	}
	return MTimeView::onDrop (where, pack);
}

int32 PTrackViewList::dropAudioFiles (const UPoint& where, UDragPack* pack)
{
	MRoot* root = getContextRoot ();
	MTrackList* trackList = root ? root->getTrackList () : nullptr;
	if (!trackList || refuseInsert)
		return 0;
	// Nothing joins the tracks while a take is being recorded onto them.
	if (TGTransport* transport = TGTransport::current (); transport && transport->isRecording ())
		return 0;
	// The clips of the files that read as audio.
	auto media = adoptPtr (new MTransferMatrix);
	std::vector<IPtr<PAudioClip>> clips;
	for (const IPtr<FNPath>& path : checkedAudioPaths (pack->getData ()))
	{
		auto clip = adoptPtr (new PAudioClip (path.get ()));
		if (droppedClipSeconds (*clip) <= 0.)
			continue;
		MTransferEvent record;
		record.object = sharePtr<FUnknown> (static_cast<FObject*> (clip.get ()));
		media->addEvent (record);
		clips.push_back (clip);
	}
	if (clips.empty ())
		return 0;
	// The drop time: the pointer's, snapped, never before 0.
	double seconds = timeAt (where.x);
	if (!std::isfinite (seconds))
		return 0;
	TTime time (secondsDomain, std::max (0., seconds));
	snapTime (time, where.y, pack, 0);
	seconds = std::max (0., time.seconds ());
	const int32 answer = clips.size () < 2 ? 1 : askDropQuestion ();
	if (answer != 1 && answer != 2)
		return 0; // cancelled: nothing changes
	const bool oneTrack = answer == 1;
	// Into the project's pool: the events use the clips it answers (its
	// copies where it copies files into the project).
	if (IRootPool* pool = root->getPool (); pool && !pool->takeTransferMedia (*media))
		return 0;
	clips.clear ();
	for (int32 i = 0; i < media->countMediaEvents (); i++)
		if (const MTransferEvent* record = media->getMediaEvent (i); record && record->object)
			if (auto* clip = FCast<PAudioClip> (static_cast<FObject*> (record->object.get ()));
			    clip && droppedClipSeconds (*clip) > 0.)
				clips.push_back (IPtr<PAudioClip>::share (clip));
	if (clips.empty ())
		return 0;

	const int32 rows = countRows ();
	const int32 row = rowAtY (where.y);
	MCommandPreparer preparer (root);
	PTrackCountLimits limits (root);
	MAudioTrackEvent* pending = nullptr; // a new track of one-track drops, inserted last
	auto newTrack = [&] (PAudioClip& clip) -> MAudioTrackEvent* {
		auto* track = new MAudioTrackEvent (root, MTrackConnection (), clip.getNameText ());
		if (!limits.checkRoomForTrack (track))
		{
			track->release ();
			return nullptr;
		}
		limits.addPendingTrack (track);
		if (list && list->getId () >= 0)
			track->setInt (MSetTrackListCommand::kTrackListKey, list->getId ());
		return track;
	};
	auto failed = [&pending] {
		if (pending)
			pending->release (); // never inserted: ours
		return 0;
	};
	double at = seconds;
	for (size_t i = 0; i < clips.size (); i++)
	{
		PAudioClip& clip = *clips[i];
		const int32 target = oneTrack ? row : row + int32 (i);
		auto* onTrack = !pending && target >= 0 && target < rows ? FCast<MAudioTrackEvent> (getRowTrack (target)) : nullptr;
		if (onTrack && !onTrack->isLocked ())
		{
			IPtr<MContext> context = adoptPtr (MContext::contextForNode (onTrack->getChildNode ()));
			if (!context)
				return failed ();
			// The track's edit methods make the event (the whole clip).
			MEvent* event = MEditMethods::newEventForObject (*onTrack, *context, static_cast<FObject*> (&clip), at);
			if (!event)
				return failed ();
			preparer.insertEvent (event, context.get (), true); // takes the event
		}
		else
		{
			// A new audio track named after the clip below the last row,
			// its event inside before the track joins the list; the
			// following clips of a one-track drop join it too.
			MAudioTrackEvent* track = pending ? pending : newTrack (clip);
			if (!track)
				return failed ();
			MEvent* event = nullptr;
			{
				MContext top (root->getRootEvent ());
				MContext inside (&top, track);
				event = MEditMethods::newEventForObject (*track, inside, static_cast<FObject*> (&clip), at);
			}
			if (!event || !track->getChildNode () || !track->getChildNode ()->insertChild (event))
			{
				if (event)
					event->release ();
				if (track != pending)
					track->release ();
				return failed ();
			}
			if (oneTrack)
				pending = track;
			else
				preparer.insertTrack (track, trackList, -1, true); // takes the track
		}
		if (oneTrack)
			at += droppedClipSeconds (clip);
	}
	if (pending)
		preparer.insertTrack (pending, trackList, -1, true); // takes the track
	if (!preparer.commit (getTranslatedLiteral ("Drop into project")))
		return 0;
	invalidate ();
	return 2;
}
