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

#include "components/applicationservices.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audio/tracks/maudiotrack.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/data/prangeselection.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/mtransfermatrix.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "model/root/mtakenmedia.h"
#include "model/tracks/mtracklist.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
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
	if (pack && !pack->isSourceView (this) && getContextRoot ())
	{
		// The drag's transfer is made when it enters and kept while it moves.
		if (enteredPack.get () != static_cast<CmObject*> (pack))
		{
			PTrackViewList* source = nullptr;
			enteredTransfer = IPtr<CmObject>::adopt (newDropTransfer (pack, source));
			enteredPack = sharePtr<CmObject> (pack);
		}
		if (auto* matrix = FCast<MTransferMatrix> (enteredTransfer.get ()))
			return acceptsTransferAt (where, *matrix);
		std::vector<IPtr<PAudioClip>> clips;
		if (collectDroppedClips (pack, clips) > 0)
		{
			const int32 row = rowAtY (where.y);
			auto* onTrack = row >= 0 && row < countRows () ? FCast<MAudioTrackEvent> (getRowTrack (row)) : nullptr;
			return !refuseInsert || (onTrack && !onTrack->isLocked ());
		}
	}
	return MTimeView::acceptsDrop (where, pack);
}

void PTrackViewList::forgetEnteredTransfer ()
{
	enteredTransfer = nullptr;
	enteredPack = nullptr;
}

bool PTrackViewList::onDragLeave (const UPoint& where, UDragPack* pack)
{
	forgetEnteredTransfer ();
	return MTimeView::onDragLeave (where, pack);
}

bool PTrackViewList::onDrop (const UPoint& where, UDragPack* pack)
{
	// The drop makes its own transfer: the one kept for the checks goes.
	forgetEnteredTransfer ();
	if (pack && !pack->isSourceView (this))
	{
		const bool files = pack->getData () && pack->getData ()->countPaths () > 0;
		const int32 result = files ? dropAudioFiles (where, pack) : dropTransfer (where, pack);
		if (result != 0)
			pack->setDropResult (result);
		if (result != 0 || files)
			return result != 0;
	}
	return MTimeView::onDrop (where, pack);
}

//------------------------------------------------------------------------
// Material from another list, another project or another editor
//------------------------------------------------------------------------

MTransferMatrix* PTrackViewList::newDropTransfer (UDragPack* pack, PTrackViewList*& moveSource)
{
	moveSource = nullptr;
	if (!pack || pack->isSourceView (this))
		return nullptr;
	for (int32 i = 0; i < pack->countObjects (); i++)
		if (auto* matrix = FCast<MTransferMatrix> (pack->getObject (i, "MTransferMatrix")))
		{
			matrix->addRef ();
			return matrix;
		}
	// Another edit view's selection: its material as that view copies it
	// (with copies of its tracks, for new tracks below the last row).
	auto* dragged = FCast<GSelection> (pack->getObject (0, "GSelection"));
	if (!dragged || dragged->count () == 0)
		return nullptr;
	if (auto* other = dynamic_cast<PTrackViewList*> (dragged->getViewer ()))
	{
		if (other == this)
			return nullptr;
		// Only another list of this project gives its events up on a move.
		if (other->getContextRoot () == getContextRoot ())
			moveSource = other;
		return FCast<PRangeSelection> (dragged) ? other->createRangeTransfer ()
		                                         : other->createTransferMatrix (dragged, 0, true);
	}
	if (auto* unit = dynamic_cast<MEditUnit*> (dragged->getViewer ()))
		return unit->MEditUnit::createTransferMatrix (dragged);
	return nullptr;
}

bool PTrackViewList::acceptsTransferAt (const UPoint& where, MTransferMatrix& matrix)
{
	if (matrix.countTracks () == 0)
		return false;
	const int32 first = std::max (matrix.getFirstRow (), 0);
	const int32 start = std::max (rowAtY (where.y), 0);
	const int32 rows = countRows ();
	for (int32 i = 0; i < matrix.countTracks (); i++)
	{
		MTransferTrack* transfer = matrix.getTrack (i);
		if (!transfer)
			continue;
		const int32 row = transfer->row - first + start;
		MEvent* track = row >= 0 && row < rows ? getRowTrack (row) : nullptr;
		// Below the last row a new track takes it (where the list takes any).
		if (!track || !getViewContextAt (row))
			return !refuseInsert;
		if (track->isLocked ())
			return false;
		if (acceptsTransferTrack (track, *transfer))
			return true;
	}
	return false;
}

int32 PTrackViewList::collectDroppedClips (UDragPack* pack, std::vector<IPtr<PAudioClip>>& out)
{
	for (int32 i = 0; pack && i < pack->countObjects (); i++)
		if (auto* clip = FCast<PAudioClip> (pack->getObject (i, "PAudioClip")); clip && droppedClipSeconds (*clip) > 0.)
			out.push_back (IPtr<PAudioClip>::share (clip));
	return int32 (out.size ());
}

int32 PTrackViewList::dropTransfer (const UPoint& where, UDragPack* pack)
{
	MRoot* root = getContextRoot ();
	if (!root || !pack || pack->isSourceView (this))
		return 0;
	// Nothing joins the tracks while a take is being recorded onto them.
	if (TGTransport* transport = TGTransport::current (); transport && transport->isRecording ())
		return 0;
	// The modifiers, read once: constrained keeps the material's own time;
	// the copy sets copy from another list of this project, anything else
	// moves; Shift alone hands one object to the event under the pointer.
	UController* controller = UController::instance ();
	const int32 held = controller ? controller->getModifiers () : 0;
	const int32 constraint = getDragConstraintModifier ();
	const int32 rest = held & ~constraint;
	const bool constrained = (held & constraint) != 0;
	const bool copy = rest != 0 && (rest == getDragCopyModifier () || rest == getDragSharedCopyModifier ());
	if ((held & 1) && !copy)
		return dropOnEvent (where, pack);

	PTrackViewList* source = nullptr;
	auto matrix = IPtr<MTransferMatrix>::adopt (newDropTransfer (pack, source));
	if (!matrix)
	{
		// Clips (of this project's pool or another's): onto the rows as files are.
		std::vector<IPtr<PAudioClip>> clips;
		if (collectDroppedClips (pack, clips) == 0)
			return 0;
		auto media = adoptPtr (new MTransferMatrix);
		for (const IPtr<PAudioClip>& clip : clips)
		{
			MTransferEvent record;
			record.object = sharePtr<FUnknown> (static_cast<FObject*> (clip.get ()));
			media->addEvent (record);
		}
		return dropClips (where, pack, *media, clips.size ());
	}
	if (matrix->countTracks () == 0 && !(matrix->userValue2 & 1))
		return 0;
	double time = matrix->getLinearRange ().start;
	if (!constrained)
	{
		const double seconds = timeAt (where.x);
		if (!std::isfinite (seconds))
			return 0;
		TTime dropped (secondsDomain, std::max (0., seconds));
		snapTime (dropped, where.y, pack, 0);
		time = std::max (0., dropped.seconds ());
	}
	// The events of the material: several of one class ask whether they go
	// onto one track.
	int32 events = 0;
	const MetaClass* kind = nullptr;
	bool oneKind = true;
	for (int32 i = 0; i < matrix->countTracks (); i++)
		if (MTransferTrack* transfer = matrix->getTrack (i))
			for (int32 e = 0; e < transfer->countEvents (); e++)
				if (MEvent* event = transfer->getEvent (e))
				{
					events++;
					if (kind && kind != event->getClassInfo ())
						oneKind = false;
					kind = event->getClassInfo ();
				}
	int32 flags = 0x2;
	if (events > 1 && oneKind && matrix->countTracks () > 1)
	{
		const int32 answer = askDropQuestion ();
		if (answer != 1 && answer != 2)
			return 0; // cancelled: nothing changes
		if (answer == 1)
			flags |= 0x8;
	}
	// Media the pool takes in for a placement that then fails leave it again.
	MTakenMedia taken (root);
	if (!taken.take (*matrix))
		return 0;
	auto macro = adoptPtr (new MMacroCommand);
	// Moved from another list of this project (no copy set held): its
	// events leave it in the same step. Gathered before this list's
	// selection is emptied (the lists of a project share the events'
	// selected marks); nothing is submitted when the placement fails.
	if (source && !copy)
	{
		auto removal = adoptPtr (new GAction ("Edit", "Delete"));
		removal->setIntAttribute ("MouseManipulation", 1);
		if (FCast<PRangeSelection> (source->getSelection ()))
			source->deleteRange (false, macro.get ());
		else
			source->deleteEvents (removal.get (), false, macro.get ());
	}
	if (GSelection* chosen = getSelection (); chosen && !FCast<PRangeSelection> (chosen))
	{
		flags |= 0x10; // the placed events become the selection
		if (chosen->size () > 0)
		{
			selectionWillChange (chosen);
			chosen->removeAll ();
			selectionDidChange (chosen);
		}
	}
	const int32 row = std::max (rowAtY (where.y), 0) - std::max (matrix->getFirstRow (), 0);
	if (!placeTransfer (*matrix, macro.get (), row, flags, 2, time))
		return 0;
	MCommandPreparer preparer (root, macro.get ());
	if (preparer.isEmpty () || !preparer.commit (getTranslatedLiteral ("Drop into project")))
		return 0;
	taken.keep ();
	invalidate ();
	if (source && source != this)
		source->invalidate ();
	return 2;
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
	return dropClips (where, pack, *media, clips.size ());
}

int32 PTrackViewList::dropClips (const UPoint& where, UDragPack* pack, MTransferMatrix& clipMatrix, size_t count)
{
	MRoot* root = getContextRoot ();
	MTrackList* trackList = root ? root->getTrackList () : nullptr;
	if (!trackList || refuseInsert || count == 0)
		return 0;
	MTransferMatrix* media = &clipMatrix;
	std::vector<IPtr<PAudioClip>> clips;
	// The drop time: the pointer's, snapped, never before 0.
	double seconds = timeAt (where.x);
	if (!std::isfinite (seconds))
		return 0;
	TTime time (secondsDomain, std::max (0., seconds));
	snapTime (time, where.y, pack, 0);
	seconds = std::max (0., time.seconds ());
	const int32 answer = count < 2 ? 1 : askDropQuestion ();
	if (answer != 1 && answer != 2)
		return 0; // cancelled: nothing changes
	const bool oneTrack = answer == 1;
	// Into the project's pool: the events use the clips it answers (its
	// copies where it copies files into the project).
	// A drop that then places nothing takes them out again.
	MTakenMedia taken (root);
	if (!taken.take (*media))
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
	taken.keep ();
	invalidate ();
	return 2;
}
