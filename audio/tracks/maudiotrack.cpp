/*
 * Ties an audio track to the mixer channel it plays and records through, and keeps the playlist
 * that channel reads. The event side holds name, content, fades and stored attributes, while the
 * playback record holds the channel; each points at the other, so the event renews the back
 * pointer after a copy, a load or a new record. Setting or lending a device attaches a channel,
 * which then gets the record as its recorder and playlist. A refresh builds a new queue of
 * segments aside and swaps it in under a lock that readers only try, never wait for. Startup code
 * at the end registers the preferences and the ways to create such tracks.
 */
#include "audio/tracks/maudiotrack.h"
#include "model/tracks/mlanenode.h"

#include "devices/mixer/pmixerchannel.h"
#include "transport/solo/psolomanager.h"

#include "audio/clips/maudioeditmethods.h"
#include "framework/actions/gaction.h"

#include "audio/events/iaudioevent.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudiopart.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audiocluster.h"
#include "storage/fpath.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "audioformats/media/mediaattributes.h"
#include "model/tracks/mtrackautocolor.h"
#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "framework/preferences/gpreference.h"
#include "values/uintvalue.h"
#include "model/tracks/mstudiolink.h"
#include "model/commands/mcommand.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mstoragecontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "objects/cmorderedarray.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cstring>

DEFINE_COMMAND_CLASS (MAudioTrack, &MTrack::metaClass, 0);
DEFINE_COMMAND_CLASS (MAudioTrackEvent, &MTrackEvent::metaClass, 1);
// Projects written when audio tracks were folders: read as audio tracks,
// never written.
static MetaClass audioTrackFolderClass ("MAudioTrackFolder", &MAudioTrackEvent::createFromFolderClass, nullptr,
                                        &MTrackEvent::metaClass, 1);

namespace {

/** Stored flag bits and the solo state bits they carry. */
struct SoloBit
{
	// The stored and the state bits differ, and the last two rows cross: state 0x10 is written as
	// 0x8 and state 0x8 as 0x10. Files depend on this table, so a changed row alters how existing
	// projects read.
	uint16 stored;
	uint32 state;
};
constexpr SoloBit kSoloBits[] = {{0x2, 0x4}, {0x4, MAudioTrack::kSoloed}, {0x8, 0x10}, {0x10, 0x8}};
// Marks flags that no longer carry the channel layout in bit 0x1; load looks for this bit before
// it trusts the layout to be stored elsewhere.
constexpr uint16 kCurrentFormat = 0x20;
// Where a stored solo came from, in bits a reader of the five above passes
// over: the user's switch on the track (0x40) or a spread from a solo
// elsewhere (0x80). Neither: a solo of unknown origin, as older files have
// it, which comes back as asked for.
constexpr uint16 kStoredUsersSolo = 0x40;
constexpr uint16 kStoredSpreadSolo = 0x80;

// Translates bit by bit, then adds the origin. State bits 0x4 and 0x10 become 0x2 and 0x8, with
// the format bit 0x2A, and 0x6A if the user set the solo.
uint16 storedSoloFlags (const MAudioTrack& track)
{
	const uint32 state = uint32 (track.getSoloState ());
	uint16 stored = kCurrentFormat;
	for (const SoloBit& bit : kSoloBits)
		if (state & bit.state)
			stored |= bit.stored;
	// The origin is asked of the solo manager, as the state bits alone do not tell a user's solo
	// from a spread one. Any other answer leaves both origin bits clear.
	const PSoloHandler::SoloOrigin origin = PSoloManager::instance ()->storedSoloOrigin (&track);
	if (origin == PSoloHandler::SoloOrigin::kUsers)
		stored |= kStoredUsersSolo;
	else if (origin == PSoloHandler::SoloOrigin::kSpread)
		stored |= kStoredSpreadSolo;
	return stored;
}

// The reverse of the table walk above. Bits without a row, such as the format and origin bits, are
// passed over, so callers need not mask them out.
uint32 soloStateOf (uint16 stored)
{
	uint32 state = 0;
	for (const SoloBit& bit : kSoloBits)
		if (stored & bit.stored)
			state |= bit.state;
	return state;
}

/** The stored flags into the solo state and the solo's origin. */
void restoreSoloFlags (MAudioTrack& track, uint16 stored)
{
	// The state goes in first because the origin is only recorded for a track that is soloed by
	// it.
	track.setSoloState (int32 (soloStateOf (stored)));
	if (track.isSoloed ())
		track.setRestoredSoloOrigin (
		    PSoloHandler::soloOriginOf ((stored & kStoredUsersSolo) != 0, (stored & kStoredSpreadSolo) != 0));
}

} // namespace

std::atomic<bool> MAudioTrack::liveImages {true};
namespace {
// Local to this source file; the static accessors of MAudioTrackEvent and the preference bound to
// the flag reach it from outside.
std::atomic<bool> recordOnSelect {false};
}
int32 MAudioTrack::audioRecordMode = 0;

//------------------------------------------------------------------------------------------------
// MLaneRecordHandler
//------------------------------------------------------------------------------------------------

void MLaneRecordHandler::init (MContext* context, bool cycle, double recordStart, double cycleEnd)
{
	// Starts from the reset lanes, so each early return below leaves the handler at its defaults
	// rather than at the lanes of an earlier take.
	reset ();
	MEvent* container = context ? context->getContainer () : nullptr;
	MDataNode* node = container ? container->getChildNode () : nullptr;
	if (!node)
		return;
	// Without a cycle the range is open: up to thirty days.
	const double rangeEnd = cycle ? cycleEnd : 2592000.;
	auto accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
	if (!accessor)
		return;
	MEventNotRecording notRecording;
	accessor->setFilter (&notRecording);
	// Starts at -1 so that a hit on lane 0 still counts as a hit: it raises this to 0, and
	// recording then begins on lane 1.
	int32 highest = -1;
	for (MEvent* event = accessor->next (); event; event = accessor->next ())
	{
		const double s = context->getGlobalStart (event);
		const double e = context->getGlobalEnd (event);
		// Counts real overlap only, with a tolerance of 1e-6. For a range from 10 to 14, an event
		// ending at 10 overlaps by 0 and is ignored, while one from 12 to 20 overlaps by 14 - 12 =
		// 2 and blocks its lane.
		if (e >= recordStart && rangeEnd >= s && std::min (rangeEnd, e) - std::max (recordStart, s) > 1e-6)
		{
			// An audio part keeps its lane in its vertical value.
			if (auto* audio = FCast<MAudioEvent> (event))
				highest = std::max (highest, audio->getLane ());
			else if (FCast<MAudioPart> (event))
				highest = std::max (highest, event->getVertical ());
		}
		// Leaving early is right only while the accessor yields events in order of their start;
		// with another order, later overlaps would be missed.
		if (s > rangeEnd)
			break;
	}
	// The new take goes above the highest occupied lane, even if lower ones are free: with hits on
	// lanes 0 and 2 it starts on lane 3.
	if (highest >= 0)
		first = next = highest + 1;
}

//------------------------------------------------------------------------------------------------
// MAudioTrack
//------------------------------------------------------------------------------------------------

MAudioTrack::MAudioTrack () = default;

MAudioTrack::MAudioTrack (MRootLink* root, const MTrackConnection& connection) : MTrack (root, connection) {}

// The channel, its allocator and the retired segments are not copied, so the copy starts without a
// channel and attaches its own. The event pointer still names the source's event until the copied
// event sets itself.
MAudioTrack::MAudioTrack (const MAudioTrack& other)
: MTrack (other), PSoloHandler (), trackEvent (other.trackEvent), playlistVersion (other.playlistVersion)
{
	setSoloState (other.getSoloState ());
	// The solo manager knows the origin for the source, not for this new handler, so it is asked
	// about the source and handed over.
	setRestoredSoloOrigin (PSoloManager::instance ()->storedSoloOrigin (&other));
}

// The order matters: a running take ends while its channel is still attached, the channel forgets
// this object next, and only then does the queue go. Clearing the queue moves its segments to the
// retired list, which is therefore emptied after it.
MAudioTrack::~MAudioTrack ()
{
	if (isRecording ())
		endRecording (nullptr);
	detachChannel ();
	clearPlaybackQueue ();
	retired.clear ();
	resetTake ();
}

tresult MAudioTrack::queryInterface (const TUID iid, void** obj)
{
	if (IAudioPlaylist::iid.equals (iid))
	{
		// The caller gets a reference of its own. The cast picks the matching base, as the
		// interface pointer can differ from the object's address.
		addRef ();
		*obj = static_cast<IAudioPlaylist*> (this);
		return kResultOk;
	}
	if (IAudioRecorder::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioRecorder*> (this);
		return kResultOk;
	}
	return MTrack::queryInterface (iid, obj);
}

bool MAudioTrack::store (FArchive& archive)
{
	if (!MTrack::store (archive))
		return false;
	// The flags follow the base class's data as one 16-bit value; load has to read them at the
	// same place and width.
	archive.getStream ()->writeInt16 ((int16)storedSoloFlags (*this));
	return archive.checkStatus () == FArchive::kOk;
}

bool MAudioTrack::load (FArchive& archive)
{
	if (!MTrack::load (archive))
		return false;
	int16 stored = 0;
	if (!archive.getStream ()->readInt16 (stored))
	{
		// The failure is recorded in the archive as well as returned, so code that checks only the
		// archive's status sees it too.
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	// Without the format bit, bit 0x1 is the layout and the others are solo flags: 0x5 reads as
	// stereo and soloed, 0x4 as mono and soloed.
	if ((stored & kCurrentFormat) == 0)
	{
		// Older files kept the channel layout in bit 0x1: mono or stereo.
		auto* attributes = new FAttributes;
		attributes->setInt ("speakerArr", (stored & 0x1) ? ASpeakerArrangement::kStereo : ASpeakerArrangement::kMonoType);
		setDeviceAttributes (attributes);
	}
	// The value is read from the stream even when duplicating, which keeps the position right for
	// what follows; only its use is skipped, so a duplicate does not take over the stored solo.
	if ((MStorageContext::current ().mode & MStorageContext::kDuplicating) == 0)
		restoreSoloFlags (*this, (uint16)stored);
	return archive.checkStatus () == FArchive::kOk;
}

bool MAudioTrack::storeAttributes (FAttributes& attributes)
{
	bool ok = MTrack::storeAttributes (attributes);
	// The format bit concerns only the archive form and is masked out here: 0x2A is kept as 0x0A.
	// Reading ignores that bit anyway.
	attributes.setInt ("Flags", storedSoloFlags (*this) & ~kCurrentFormat);
	return ok;
}

bool MAudioTrack::loadAttributes (FAttributes& attributes)
{
	bool ok = MTrack::loadAttributes (attributes);
	int32 stored = 0;
	const uint32 mode = MStorageContext::current ().mode;
	if (attributes.getInt32 ("Flags", stored) && (mode & MStorageContext::kDuplicating) == 0)
		restoreSoloFlags (*this, (uint16)stored);
	return ok;
}

int32 MAudioTrack::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Domain Changed"))
	{
		// A change of domain ends a running take first, and the message stops here without
		// reaching the base class.
		if (isRecording ())
			endRecording (nullptr);
		return 1;
	}
	// The record folder is the mixer channel's: asked there, -1 without one.
	if (message && (message->hasId ("Set Record Folder") || message->hasId ("Has Extern Record Folder")))
	{
		FObject* face = nullptr;
		FUnknown* device = channel ? getDevice () : nullptr;
		// A successful query adds a reference to the face, which is given back below once the
		// channel has answered.
		if (!device || device->queryInterface (FObject::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
			return -1;
		auto* handler = dynamic_cast<CmObject*> (face);
		const int32 answer = handler ? handler->handleMessage (message) : -1;
		face->release ();
		return answer;
	}
	return MTrack::handleMessage (message);
}

bool MAudioTrack::connect ()
{
	// Refused before the base class connects anything, so a muted track takes no channel.
	// MAudioTrackEvent::setMuted depends on this and changes the flag before it reconnects.
	if (trackEvent && trackEvent->isMuted ())
		return false;
	if (!MTrack::connect ())
		return false;
	// A channel a mixer lent the track (a connection by channel) joins it as
	// a device set on it does; its takes are named after the track.
	if (getConnection ().type == MTrackConnection::kByChannel && getDevice () && !channel)
	{
		attachChannel ();
		if (channel && trackEvent && trackEvent->getNodeName ())
			channel->setTrackName (trackEvent->getNodeName ());
	}
	return true;
}

bool MAudioTrack::disconnect ()
{
	// The lent channel leaves the track before it goes back to its mixer.
	if (isConnected () && getConnection ().type == MTrackConnection::kByChannel)
		detachChannel ();
	return MTrack::disconnect ();
}

bool MAudioTrack::setDevice (FUnknown* newDevice)
{
	// The old channel must go before the base class swaps the device: the track holds the
	// channel's face without a reference, and the device is what keeps it alive. Setting the same
	// device again leaves an attached channel alone.
	if (newDevice != getDevice ())
		detachChannel ();
	bool ok = MTrack::setDevice (newDevice);
	if (newDevice && !channel)
		attachChannel ();
	return ok;
}

// Gets a channel in one of two ways: the device is itself a channel, or it can make one. If
// neither works, the method returns with no channel set, and the track stays connected but silent
// to the mixer.
void MAudioTrack::attachChannel ()
{
	FUnknown* device = getDevice ();
	IAudioChannel* face = nullptr;
	if (!device)
		return;
	if (device->queryInterface (IAudioChannel::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
	{
		face = nullptr;
		IChannelAllocator* maker = nullptr;
		if (device->queryInterface (IChannelAllocator::iid, reinterpret_cast<void**> (&maker)) != kResultOk || !maker)
			return;
		// The name is needed when the channel is made, so a track without a node name passes a
		// default; later names arrive through trackRenamed.
		const char16* name = trackEvent && trackEvent->getNodeName () ? trackEvent->getNodeName () : u"Audio";
		FUnknown* made = maker->createChannel (1, name);
		if (!made || made->queryInterface (IAudioChannel::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
		{
			// A channel that was made but has no audio face is handed back before the allocator is
			// released, so the mixer keeps no orphan.
			if (made)
				maker->removeChannel (made);
			maker->release ();
			return;
		}
		// Both are set together or not at all. A non-null allocated marks the channel as the
		// track's own, and the allocator's reference is kept until detachChannel has returned the
		// channel.
		allocated = made;
		allocator = maker;
	}
	face->release (); // the device keeps it alive while it is ours
	channel = face;
	// A channel made for the track takes its creation data first: its
	// arrangement and the time buffer follow an imported track's format.
	applyCreationData ();
	// The channel holds plain pointers to this object from here on; detachChannel sets them back
	// to null.
	channel->setRecorder (this);
	channel->setPlaylist (this);
	// The track feeds its channel's solo: a mute of the channel reaches it.
	channelSolo = FCastUnknown<PMixerChannel> (allocated ? allocated : device);
	if (channelSolo)
		addSoloLink (channelSolo);
	if (PSoloManager* manager = PSoloManager::instance ())
		manager->addHandler (this);
	// The project numbered the track before its channel was made.
	if (mixerIndex > 0)
		setMixerIndexOf (allocated ? allocated : device, mixerIndex);
	// Only fills the queue; unlike refreshPlaylist it does not send the channel a change notice.
	rebuildPlaylist ();
}

// Changes no state itself: it tells listeners of both the record and its event, and returns the
// requested value as the one in effect.
bool MAudioTrack::applySolo (bool solo)
{
	postChange (1);
	if (trackEvent)
		trackEvent->postChange (1);
	return solo;
}

bool MAudioTrack::applyMute (bool mute)
{
	setMutedFlag (mute);
	postChange (1);
	return mute;
}

bool MAudioTrack::setMixerIndex (int32 index)
{
	// Remembered even without a channel, because attachChannel passes it on to one made later.
	mixerIndex = index;
	setMixerIndexOf (allocated ? allocated : getDevice (), index);
	return true;
}

// Runs only for a channel made for this track. A device the track was routed to, or was lent,
// keeps its own format.
void MAudioTrack::applyCreationData ()
{
	if (auto* node = allocated ? FCastUnknown<PDeviceNode> (allocated) : nullptr)
		node->applyCreationData (getConnection ().connectedObject);
}

void MAudioTrack::trackRenamed (const char16* name)
{
	// A channel made for this track, or lent to it by its mixer (the live
	// project's tracks), carries its name; a channel device the track was
	// merely routed to keeps its own.
	if (channel && (allocated || getConnection ().type == MTrackConnection::kByChannel))
		channel->setTrackName (name);
}

// Undoes attachChannel and does nothing on a second call, so connection, device and destructor
// paths may all call it. The take has to end first, since it still needs the channel as its
// source.
void MAudioTrack::detachChannel ()
{
	if (!channel)
		return;
	if (isRecording ())
		endRecording (nullptr);
	channel->setRecorder (nullptr);
	channel->setPlaylist (nullptr);
	channel = nullptr;
	if (PSoloManager* manager = PSoloManager::instance ())
		manager->removeHandler (this);
	// A channel gone first took itself out of this track's lists already.
	if (channelSolo && hasDestination (channelSolo))
		removeSoloLink (channelSolo);
	channelSolo = nullptr;
	if (allocated)
	{
		// The members are cleared before the mixer is called, so a call back into this track finds
		// no channel left to remove twice. The allocator is released last because removeChannel
		// still needs it.
		FUnknown* made = allocated;
		IChannelAllocator* maker = allocator;
		allocated = nullptr;
		allocator = nullptr;
		maker->removeChannel (made);
		maker->release ();
	}
}

int32 MAudioTrack::getRecordState () const
{
	// Depends only on whether a channel is attached, not on whether a take is running.
	return channel ? 0 : 2;
}

// Installs a finished queue and leaves the caller's one empty. The building happens before this
// call, so the lock is held only for the exchange and readers seldom find it taken.
void MAudioTrack::swapIn (PEventQueue& built)
{
	// What the readers may still hold stays here until only we hold it.
	{
		FGuard guard (getLock ());
		getQueueLocked ().swap (built);
		// Raised under the same lock as the swap. A reader whose cursor carries the old number
		// then searches anew instead of following links out of a replaced queue.
		playlistVersion++;
	}
	getQueueLocked ().ownership = CmContainer::kShares;
	built.ownership = CmContainer::kShares;
	// After the swap this is the old queue. Its segments get a second reference here before clear
	// drops the queue's own, or a segment could be destroyed on a reader's release.
	for (CmIDLink* link = built.getFirst (); link; link = link->getNext ())
		if (auto* segment = FCast<PAudioSegment> (link))
			retired.push_back (IPtr<PAudioSegment>::share (segment));
	built.clear ();
	sweepRetired ();
}

void MAudioTrack::sweepRetired ()
{
	// A count of 1 after our own add and release: nobody else holds it, and
	// a reader can take no new reference to a segment out of the playlist.
	std::vector<IPtr<PAudioSegment>> kept;
	// With only this list holding a segment, addRef makes 2 and release returns 1, so it is let
	// go. With one reader release returns 2, and the segment is kept for the next sweep.
	for (IPtr<PAudioSegment>& segment : retired)
	{
		segment->addRef ();
		if (segment->release () > 1)
			kept.push_back (segment);
	}
	// The old list ends up in the local vector, and the segments not kept are freed when that goes
	// out of scope.
	retired.swap (kept);
}

// Goes through swapIn rather than emptying the queue in place, so the version moves and segments
// in use are retired as on any other change.
void MAudioTrack::clearPlaybackQueue ()
{
	PEventQueue empty;
	swapIn (empty);
}

void MAudioTrack::rebuildPlaylist ()
{
	PEventQueue built;
	MAudioTrackEvent* event = trackEvent;
	// A muted track, or one without event or content, still swaps in an empty queue, which takes
	// the former segments out of play.
	if (event && (getFlags () & MTrack::kMuted) == 0 && event->getChildNode ())
	{
		// While the project's edit solo is on, only what its editors show
		// plays: the tracks refresh on every change of it (MRoot::setEditSolo).
		// The editors' "Solo" switch sets it; the live edition's command table
		// has no edit-solo command, so there it stays off unless a skin binds
		// that switch.
		auto* root = dynamic_cast<MRoot*> (getRoot ());
		MAudioCollector collector (MAudioCollector::kEditorSolo, root ? root->getSampleRate () : 44100.);
		collector.autoFades = event->getAutoFadeSetting ();
		// While one lane of the track is active, only that lane plays.
		MLaneTrackFilter activeLane;
		if (MLaneNode* lanes = event->getLaneNode (); lanes && lanes->getActiveLaneFilter (activeLane))
			collector.extraFilter = &activeLane;
		collector.collectTrack (event, built, false);
	}
	swapIn (built);
}

void MAudioTrack::refreshPlaylist (double start, double end)
{
	// The new queue is in place before the channel hears of it, so a channel that reads at once
	// gets the new segments.
	rebuildPlaylist ();
	if (channel)
		channel->playlistChanged (1, start, end);
}

// Hands out the next segment for a cursor, with a reference the caller must release. It does not
// set the cursor's segment: the caller stores the result there, or the next call searches from the
// front again.
PAudioSegment* MAudioTrack::getSegmentAt (AudioPlaylistCursor& cursor, double time)
{
	FLock& lock = getLock ();
	// Never waits. The busy flag tells a null caused by a held lock, worth another try, from a
	// null that means no segment is left.
	if (!lock.tryLock ())
	{
		cursor.busy = true;
		return nullptr;
	}
	cursor.busy = false;
	PAudioSegment* found = nullptr;
	// With a matching version the time is ignored and the next link is taken. For segments ending
	// at 2, 5 and 9, a fresh cursor at time 4 gets the one ending at 5, and the following call the
	// one ending at 9.
	if (cursor.version == playlistVersion && cursor.segment)
	{
		// The cursor's segment is still linked: the version did not move, so it
		// is one this playlist handed out.
		for (CmIDLink* link = static_cast<PAudioSegment*> (cursor.segment)->getNext (); link && !found;
		     link = link->getNext ())
			found = static_cast<PAudioSegment*> (static_cast<PEvent*> (link));
	}
	else
	{
		// A cursor from an older playlist may name a retired segment, so its links are not
		// followed; the search begins at the front of the present queue.
		cursor.version = playlistVersion;
		for (CmIDLink* link = getQueueLocked ().getFirst (); link && !found; link = link->getNext ())
		{
			auto* segment = static_cast<PAudioSegment*> (static_cast<PEvent*> (link));
			// Finds the first segment not yet over, including one that ends exactly at the time
			// asked for or starts only later.
			if (segment->getEnd () >= time)
				found = segment;
		}
	}
	// Taken while the lock is held; after the unlock, a swap and sweep could free the segment
	// before the reader had its reference.
	if (found)
		found->addRef ();
	lock.unlock ();
	return found;
}

// Rewinds a cursor to the front of the present playlist. If the lock is taken only the busy flag
// changes, so the caller has to repeat the call before using the cursor.
void MAudioTrack::beginIteration (AudioPlaylistCursor& cursor)
{
	FLock& lock = getLock ();
	if (!lock.tryLock ())
	{
		cursor.busy = true;
		return;
	}
	cursor.busy = false;
	cursor.segment = nullptr;
	cursor.version = playlistVersion;
	lock.unlock ();
}

void MAudioTrack::setLiveImages (bool on)
{
	liveImages = on;
}

bool MAudioTrack::getLiveImages ()
{
	return liveImages.load ();
}

std::atomic<bool>& MAudioTrack::liveImagesFlag ()
{
	return liveImages;
}

// Works both ways: direction 0 copies the setting into the preference's value, anything else
// applies the value to the setting.
void MAudioTrack::onTreatMutedChanged (UValue* value, int32 direction)
{
	if (!value)
		return;
	if (direction == 0)
	{
		value->setValue (MAudioEvent::isMutedLikeDeleted () ? 1 : 0);
		return;
	}
	const bool on = value->getValue () > 0;
	// An unchanged value ends here, which spares rebuilding the playlists of all tracks.
	if (on == MAudioEvent::isMutedLikeDeleted ())
		return;
	MAudioEvent::setMutedLikeDeleted (on);
	// Muted events now hide what lies below them, or no longer do.
	MTrack::refreshAllTracks ("MAudioTrack");
}

void MAudioTrack::setAudioRecordMode (int32 mode)
{
	audioRecordMode = mode;
}

int32 MAudioTrack::getAudioRecordMode ()
{
	return audioRecordMode;
}

//------------------------------------------------------------------------------------------------
// MAudioTrackEvent
//------------------------------------------------------------------------------------------------

MAudioTrackEvent::MAudioTrackEvent ()
{
	setTrackFlag (kAudioTrackFlag, true);
	auto record = IPtr<MAudioTrack>::adopt (new MAudioTrack);
	setTrackRecord (record.detach ());
}

MAudioTrackEvent::MAudioTrackEvent (MRootLink* root, const MTrackConnection& connection, const char16* name)
{
	// The flag, the list node and the record are set in the constructor, so a new track can take
	// events and attributes at once.
	setTrackFlag (kAudioTrackFlag, true);
	auto node = IPtr<MListNode>::adopt (new MListNode (name));
	setChildNode (node.get ());
	setTrackRecord (new MAudioTrack (root, connection));
}

MAudioTrackEvent::MAudioTrackEvent (const MAudioTrackEvent& other)
: MTrackEvent (other), autoFadeSetting (other.autoFadeSetting), legacyOffset (other.legacyOffset)
{
	// The copy shares the fade setting with its source, and each destructor releases it once,
	// hence the extra reference.
	if (autoFadeSetting)
		autoFadeSetting->addRef ();
	// A record copied from the source still names the source's event, as its copy constructor
	// takes the pointer over.
	if (MAudioTrack* record = getAudioTrack ())
		record->setTrackEvent (this);
}

MEditMethods* MAudioTrackEvent::getEditMethods ()
{
	return &MAudioEditMethods::shared ();
}

int32 MAudioTrackEvent::handleMessage (FMessage* message)
{
	// The crossfade check comes in addition to the base class's handling; the message is passed on
	// either way.
	if (message && std::strcmp (message->getId (), MRoot::kTestConstraints) == 0)
		MAudioEditMethods::checkCrossfadeConstraints (getChildNode (), FCast<GAction> (message->getCmObject ("Action")),
		                                              this);
	return MTrackEvent::handleMessage (message);
}

MAudioTrackEvent::~MAudioTrackEvent ()
{
	// The record can outlive this event or already belong to another one, so the pointer is
	// cleared only if it still names this event.
	if (MAudioTrack* record = getAudioTrack (); record && record->getTrackEvent () == this)
		record->setTrackEvent (nullptr);
	if (autoFadeSetting)
		autoFadeSetting->release ();
}

bool MAudioTrackEvent::setTrackRecord (MTrack* record)
{
	// The base class stores the record first, because getAudioTrack looks it up there.
	bool ok = MTrackEvent::setTrackRecord (record);
	if (MAudioTrack* audio = getAudioTrack ())
		audio->setTrackEvent (this);
	return ok;
}

MAudioPlaybackIterator* MAudioTrackEvent::getPlaybackList ()
{
	return MAudioCollector::createPlaybackIterator (this, true);
}

MAudioTrack* MAudioTrackEvent::getAudioTrack () const
{
	return track ? FCast<MAudioTrack> (track) : nullptr;
}

void MAudioTrackEvent::setMuted (bool state)
{
	// The flag has to change before the connection does: leaveChannelIfMuted tests it, and
	// MAudioTrack::connect refuses a muted track.
	MTrackEvent::setMuted (state);
	MTrack* record = getTrackRecord ();
	if (!record)
		return;
	if (state)
		leaveChannelIfMuted ();
	else if (!state && isActivated () && !record->isConnected ())
	{
		MRootLink* root = record->getRoot ();
		if (!root || root->isClosing ())
			return;
		connectRecord ();
		// The record was away from its channel while muted, so its playlist is built afresh and
		// the channel is told.
		if (MAudioTrack* audio = getAudioTrack ())
			audio->refreshPlaylist (0., 0.);
	}
}

void MAudioTrackEvent::leaveChannelIfMuted ()
{
	MTrack* record = getTrackRecord ();
	MAudioTrack* audio = getAudioTrack ();
	// A take under way keeps its input: the track leaves once it ends.
	if (!isMuted () || !record || !record->isConnected () || (audio && audio->isRecording ()))
		return;
	// The device's state is captured while still connected, since the channel may be gone after
	// the disconnect.
	record->captureDeviceState ();
	disconnectRecord ();
}

bool MAudioTrackEvent::setNodeName (const char16* name)
{
	if (!MTrackEvent::setNodeName (name))
		return false;
	// The stored name is passed on rather than the argument, so the channel shows what the base
	// class kept.
	if (MAudioTrack* record = getAudioTrack ())
		record->trackRenamed (getNodeName ());
	return true;
}

bool MAudioTrackEvent::store (FArchive& archive)
{
	if (!MTrackEvent::store (archive))
		return false;
	// Written even when null, so that load, which reads one object here from version 1 on, stays
	// in step.
	archive.writeObject (autoFadeSetting);
	return archive.checkStatus () == FArchive::kOk;
}

FUnknown* MAudioTrackEvent::createFromFolderClass ()
{
	auto* track = new MAudioTrackEvent;
	// Leaves a mark on the empty object, which load finds and answers with the folder form of
	// reading.
	track->setInt (kFolderFormKey, 1);
	return static_cast<FObject*> (static_cast<MEvent*> (track));
}

bool MAudioTrackEvent::loadFolderForm (FArchive& archive)
{
	// Removes the mark and all other attributes before reading, so the track is not taken for a
	// folder again. If an entry cannot be removed the loop ends, as it would otherwise never
	// finish.
	while (countAttributes () > 0)
		if (FIntIDAttribute* first = attributeAt (0); !first || !removeAttribute (first->id))
			break;
	if (!MTrackEvent::load (archive))
		return false;
	MDataNode* folderNode = getChildNode ();
	IPtr<MAudioTrackEvent> inner;
	// Looks only at the first two children and takes the first audio track among them; the shared
	// pointer keeps it alive while its parts are moved.
	for (int32 i = 0; folderNode && i < 2 && i < folderNode->countChildren () && !inner; i++)
		if (auto* candidate = FCast<MAudioTrackEvent> (folderNode->childAt (i)))
			inner = IPtr<MAudioTrackEvent>::share (candidate);
	// A folder without an inner track is still a good load: the event keeps the record and node it
	// just read.
	if (!inner)
		return true;
	// The inner track's playback object and list node become this track's;
	// the folder's own record and node go (the node keeps its domain).
	MTrack* record = inner->track;
	// Cleared so that the inner track does not release the record when it goes; its reference
	// moves to this event.
	inner->track = nullptr;
	if (track)
		track->release ();
	track = nullptr;
	setTrackRecord (record);
	IPtr<MDataNode> content = IPtr<MDataNode>::share (inner->getChildNode ());
	if (content)
	{
		// The domain is taken from the folder's node before setChildNode replaces that node.
		content->setDomain (folderNode->getDomain ());
		setChildNode (content.get ());
	}
	return true;
}

bool MAudioTrackEvent::load (FArchive& archive)
{
	if (FIntIDAttribute* mark = findAttribute (kFolderFormKey); mark && mark->getInt () == 1)
		return loadFolderForm (archive);
	const int32 version = archive.getVersion ();
	if (!MTrackEvent::load (archive))
		return false;
	if (MAudioTrack* audio = getAudioTrack ())
		audio->setTrackEvent (this);
	if (version >= 1)
	{
		// An object of another type is released and counts as no setting, and the setting held
		// before is let go in each case.
		CmObject* object = archive.readObject ("MAutoFadeSetting");
		auto* setting = object ? FCast<MAutoFadeSetting> (object) : nullptr;
		if (object && !setting)
			object->release ();
		if (autoFadeSetting)
			autoFadeSetting->release ();
		autoFadeSetting = setting;
		if (archive.checkStatus () != FArchive::kOk)
			return false;
	}
	if (legacyOffset != 0)
	{
		// An old offset becomes a delay of opposite sign: 0.5 turns into -0.5. It is then zeroed
		// so that it is not applied again.
		setDelay (-legacyOffset);
		legacyOffset = 0;
	}
	return archive.checkStatus () == FArchive::kOk;
}

bool MAudioTrackEvent::storeAttributes (FAttributes& attributes)
{
	bool ok = MTrackEvent::storeAttributes (attributes);
	// Left out of full templates, and loadAttributes skips it there too, so such a track keeps the
	// setting it has.
	if (autoFadeSetting && (MStorageContext::current ().mode & MStorageContext::kFullTemplate) == 0)
		attributes.setObject ("Autofade Settings", autoFadeSetting, false);
	return ok;
}

bool MAudioTrackEvent::loadAttributes (FAttributes& attributes)
{
	bool ok = MTrackEvent::loadAttributes (attributes);
	if (MAudioTrack* audio = getAudioTrack ())
		audio->setTrackEvent (this);
	if ((MStorageContext::current ().mode & MStorageContext::kFullTemplate) == 0)
		if (CmObject* object = attributes.getObject ("Autofade Settings", "MAutoFadeSetting"))
		{
			if (autoFadeSetting)
				autoFadeSetting->release ();
			autoFadeSetting = FCast<MAutoFadeSetting> (object);
		}
	return ok;
}

// Takes the category from a file's attributes, in 8-bit or 16-bit text. A category the track
// already has wins, and true is returned only if one was adopted and the colour applied.
bool MAudioTrackEvent::adoptFileAttributes (Dovrel::IAttributes* attributes)
{
	if (!attributes || hasAttribute (kCategoryKey))
		return false;
	FVariant value;
	if (attributes->get ("MusicalCategory", &value) != 0)
		return false;
	String category;
	if (value.kind () == FVariant::kString8 && value.string8)
		category = String (value.string8);
	else if (value.kind () == FVariant::kString16 && value.string16)
		category = String (value.string16);
	// The text is already copied into the string, so the variant can free its own.
	value.clear ();
	if (category.isEmpty ())
		return false;
	setString (kCategoryKey, category.text16 ());
	MTrackAutoColor::applyCategoryColor (this, category.text8 ());
	return true;
}

String MAudioTrackEvent::getMusicalCategory () const
{
	FIntIDAttribute* stored = findAttribute (kCategoryKey);
	const char16* text = stored ? stored->getText16 () : nullptr;
	return String (text ? text : u"");
}

bool MAudioTrackEvent::isKind (const char8* kind) const
{
	if (kind && strcasecmp (kind, "audio") == 0)
		return true;
	return MTrackEvent::isKind (kind);
}

// The track's own setting comes first, then the project's; null if there is no project root. No
// reference is added, so the caller must not release the result.
MAutoFadeSetting* MAudioTrackEvent::getAutoFadeSetting () const
{
	if (autoFadeSetting)
		return autoFadeSetting;
	auto* root = dynamic_cast<MRoot*> (getNodeOwner ());
	return root ? FCast<MAutoFadeSetting> (root->getAutoFadeSettings ()) : nullptr;
}

// Takes over the caller's reference instead of adding one. Passing null returns the track to the
// project's setting.
void MAudioTrackEvent::setAutoFadeSetting (MAutoFadeSetting* setting)
{
	if (setting != autoFadeSetting)
	{
		if (autoFadeSetting)
			autoFadeSetting->release ();
		autoFadeSetting = setting;
	}
	// Done even when the same object is passed, because its contents may have been edited in place
	// and listeners have to hear of it.
	if (MDataNode* node = getChildNode ())
	{
		node->markChanged (1);
		node->notifyChanged (1);
	}
}

tresult MAudioTrackEvent::queryInterface (const TUID iid, void** obj)
{
	if (IAudioTrack::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioTrack*> (this);
		return kResultOk;
	}
	return MTrackEvent::queryInterface (iid, obj);
}

IAudioEvent* MAudioTrackEvent::getLastRecordedEvent (bool check)
{
	MAudioEvent* event = getLastRecorded (check);
	return event ? event->getFace () : nullptr;
}

MAudioEvent* MAudioTrackEvent::getLastRecorded (bool check) const
{
	MAudioTrack* audio = getAudioTrack ();
	MAudioEvent* event = audio ? audio->getLastRecordedEvent () : nullptr;
	// With the check on, a take that has since been deleted or moved to another track no longer
	// counts.
	if (event && check && event->getParentNode () != getChildNode ())
		return nullptr;
	return event;
}

bool MAudioTrackEvent::getRecordOnSelect ()
{
	return recordOnSelect.load ();
}

void MAudioTrackEvent::setRecordOnSelect (bool on)
{
	recordOnSelect = on;
}

std::atomic<bool>& MAudioTrackEvent::recordOnSelectFlag ()
{
	return recordOnSelect;
}

bool MAudioTrackEvent::recordFollowsSelection ()
{
	return getRecordOnSelect () || MTrackEvent::recordFollowsSelection ();
}

// Gives no shared copies. Only the copy without content is built here, from the root, connection,
// device attributes and track attributes; other kinds go to the base class.
MEvent* MAudioTrackEvent::createCopy (int32 kind)
{
	if (kind == kSharedCopy)
		return nullptr;
	if (kind != kCopyWithoutContent)
		return MTrackEvent::createCopy (kind);
	MAudioTrack* audio = getAudioTrack ();
	auto* copy = new MAudioTrackEvent (audio ? audio->getRoot () : nullptr,
	                                   audio ? audio->getConnection () : MTrackConnection (), u"Audio");
	// Cloned rather than shared, so changing the layout of one track does not alter the other.
	if (audio && audio->getDeviceAttributes ())
		if (auto* state = FCast<FAttributes> (audio->getDeviceAttributes ()->clone ()))
			copy->getAudioTrack ()->setDeviceAttributes (state);
	if (getChildNode () && copy->getChildNode ())
		copy->getChildNode ()->setDomain (getChildNode ()->getDomain ());
	// Ids with the top bit set, such as 0x80000001, turn negative in the cast and stay behind; the
	// others are cloned.
	for (int32 i = 0; i < countAttributes (); i++)
		if (FIntIDAttribute* attribute = attributeAt (i); attribute && (int32)attribute->id >= 0)
			if (auto* entry = FCast<FIntIDAttribute> (attribute->clone ()))
				copy->ensureContainer ()->add (entry);
	return copy;
}

bool MAudioTrackEvent::setChannelCount (int32 channels)
{
	MAudioTrack* audio = getAudioTrack ();
	if (!audio || channels < 1)
		return false;
	auto* arrangement = new ASpeakerArrangement;
	arrangement->setGenericChannels (channels);
	return audio->setLayoutIfUnconnected (arrangement);
}

bool MAudioTrackEvent::getChannelArrangement (ASpeakerArrangement& arrangement) const
{
	MAudioTrack* audio = getAudioTrack ();
	IAudioChannel* channel = audio ? audio->getChannel () : nullptr;
	return channel && channel->getArrangement (arrangement);
}

bool MAudioTrack::setSpeakerMaskIfUnconnected (uint64 mask)
{
	if (mask == 0)
		return false;
	auto* arrangement = new ASpeakerArrangement;
	arrangement->setSpeakerMask (mask);
	return setLayoutIfUnconnected (arrangement);
}

// Takes ownership of the arrangement in both outcomes: the attributes keep it, or it is released
// here on refusal. Callers pass a new object and must not touch it afterwards. With a channel
// attached, the channel's own layout stands.
bool MAudioTrack::setLayoutIfUnconnected (ASpeakerArrangement* arrangement)
{
	if (!arrangement)
		return false;
	if (channel)
	{
		arrangement->release ();
		return false;
	}
	FAttributes* state = getDeviceAttributes ();
	if (!state)
	{
		state = new FAttributes;
		setDeviceAttributes (state);
	}
	state->setObject ("speakerArr", arrangement, true);
	return true;
}

MAudioTrackEvent* MAudioTrackEvent::create (MRootLink* root)
{
	MStudioLink* studio = MStudioLink::current ();
	// The studio's track device, else its audio-system device.
	FUnknown* device = studio ? studio->findDeviceOfClass ("PAudioTrackDevice") : nullptr;
	if (!device && studio)
		device = studio->findDeviceOfClass ("PAudioDevice");
	// Past this point the studio is not null, since a device can only have come from it.
	if (!device)
		return nullptr;
	FString path;
	studio->getDevicePath (device, path);
	MTrackConnection connection (path.text8 ());
	auto* track = new MAudioTrackEvent (root, connection, getTranslatedLiteral ("Audio"));
	if (root)
		track->setTrackTimeDomain (root);
	return track;
}

namespace {

constexpr FUID kAudioTrackComponentId {0x2C81E4A7, 0x5F0B4D39, 0x8E6A17C2, 0xB3D95F08};

FUnknown* makeAudioTrackComponent (FUnknown* context, FComponentDescription*, int64)
{
	FObject* object = nullptr;
	MRootLink* root = nullptr;
	if (context && context->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk && object)
	{
		root = dynamic_cast<MRootLink*> (object);
		object->release (); // the caller keeps the root
	}
	// Creation fails when the studio offers no audio device, and the null is passed on to the
	// caller.
	MAudioTrackEvent* track = MAudioTrackEvent::create (root);
	if (!track)
		return nullptr;
	// A track made by class asks for a mono channel.
	auto* state = new FAttributes;
	state->setInt ("speakerArr", ASpeakerArrangement::kMonoType);
	track->getAudioTrack ()->setDeviceAttributes (state);
	return static_cast<FObject*> (static_cast<MEvent*> (track));
}

} // namespace

bool MAudioTrackEvent::registerTrackClass ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	// An entry registered earlier under this id is removed first, so a second call replaces it
	// instead of adding another.
	registry->removeById (reinterpret_cast<const char*> (kAudioTrackComponentId.toTUID ()));
	return registry->registerClass ("Track Class", "Audio", 0x7fffffff, makeAudioTrackComponent,
	                                reinterpret_cast<const char*> (kAudioTrackComponentId.toTUID ()));
}

namespace {

MAudioTrackConstructor* registeredConstructor = nullptr;

FObject* audioTrackObjectOf (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk)
		return nullptr;
	if (object)
		object->release (); // the caller's reference holds it
	return object;
}

} // namespace

bool MAudioTrackConstructor::accepts (FUnknown* source, MRootLink* root)
{
	FObject* object = audioTrackObjectOf (source);
	if (!object)
		return false;
	// Objects from the project are accepted by type alone; a path must also pass the audio file
	// check.
	if (FCast<PAudioClip> (object) || FCast<MAudioEvent> (object) || FCast<MAudioPartEvent> (object))
		return true;
	auto* path = FCast<FPath> (object);
	return path && isAudioFilePath (path, true);
}

// Makes an empty track suited to the source and does not place the source on it. Name and layout
// come from a clip: the source itself, the clip of an audio event, or one made from a file path.
MEvent* MAudioTrackConstructor::createTrack (FUnknown* source, MRootLink* root)
{
	if (!accepts (source, root))
		return nullptr;
	MAudioTrackEvent* track = MAudioTrackEvent::create (root);
	if (!track)
		return nullptr;
	FObject* object = audioTrackObjectOf (source);
	PAudioClip* clip = FCast<PAudioClip> (object);
	if (auto* event = FCast<MEvent> (object))
	{
		// The new track follows the time domain of the list the event comes from.
		if (MDataNode* parent = event->getParentNode (); parent && track->getChildNode ())
			track->getChildNode ()->setDomain (parent->getDomain ());
		if (auto* audio = FCast<MAudioEvent> (event))
			clip = audio->getClip ();
	}
	// Holds a clip made from a path until the end of the method; the plain pointer beside it owns
	// nothing.
	IPtr<PAudioClip> made;
	if (!clip)
		if (auto* path = FCast<FPath> (object))
		{
			made = adoptPtr (new PAudioClip (path));
			clip = made.get ();
		}
	if (clip)
		track->setNodeName (clip->getName ().text16 ());
	auto* arrangement = new ASpeakerArrangement;
	// Falls back to two channels when no layout can be read. A part brings no clip, so its track
	// is stereo.
	if (!clip || !clip->getCluster () || !clip->getCluster ()->getSpeakerArrangement (*arrangement))
		arrangement->setGenericChannels (2);
	auto* state = new FAttributes;
	state->setObject ("speakerArr", arrangement, true);
	track->getAudioTrack ()->setDeviceAttributes (state);
	return track;
}

ONE_TIME_STARTUP (registerAudioTrackClassHook, "MAudioTrack", 50)
{
	// Takes draw their waveforms while they are recorded (on by default).
	if (GPreferenceManager* manager = GPreferenceManager::instance ())
	{
		auto* images = new GPrefBoolValue (getTranslatedLiteral ("Create Audio Images During Record"),
		                                   &MAudioTrack::liveImagesFlag ());
		// The stored value is loaded here only when setKey returns false; the flag's initial value
		// is the default.
		if (!images->setKey ("Audio Record", "Create Images During Record"))
			images->load ();
		images->setCategory ("Audio");
		manager->addPreference (images, {String (getTranslatedLiteral ("Record")), String (getTranslatedLiteral ("Audio"))});
		images->release ();

		// Muted events count as deleted: the events below them play.
		auto* muted = new GPreferenceValue (GPreferenceValue::kCheckBox, getTranslatedLiteral ("Treat Muted Audio Events like Deleted"),
		                                    &MAudioTrack::onTreatMutedChanged, 1, new UIntValue (0, 1));
		muted->setKey ("Audio", "Play Muted Events as if Deleted");
		manager->addPreference (muted, {String (getTranslatedLiteral ("Editing")), String (getTranslatedLiteral ("Audio"))});
		muted->release ();

		auto* follow = new GPrefBoolValue (getTranslatedLiteral ("Enable Record on Selected Audio Track"),
		                                   &MAudioTrackEvent::recordOnSelectFlag ());
		if (!follow->setKey ("Record", "Enable Record on Select Audio Track"))
			follow->load ();
		follow->setCategory ("Edit Tracks");
		manager->addPreference (follow,
		                        {String (getTranslatedLiteral ("Editing")), String (getTranslatedLiteral ("Project & Mixer"))});
		follow->release ();
	}
	MTrackEventConstructorArray& constructors = MTrackEventConstructorArray::instance ();
	// Withdraws the constructor of an earlier run, so that a source is not offered to two of them.
	if (registeredConstructor)
		constructors.unregisterTrackConstructor (registeredConstructor);
	registeredConstructor = new MAudioTrackConstructor;
	constructors.registerTrackConstructor (registeredConstructor);
	return MAudioTrackEvent::registerTrackClass ();
}
