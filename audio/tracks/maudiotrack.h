// The audio track: MAudioTrackEvent is the track in the project model (its
// list node holds the track's audio events and parts); MAudioTrack is its
// playback and recording side. It keeps the playlist, the flat list of
// segments that the playback flattening builds from the track's events,
// serves it to the mixer channel (IAudioPlaylist) and turns the takes the
// channel records into clips and events on the track (IAudioRecorder).
#pragma once

#include <atomic>

#include "audio/events/maudiocollector.h"
#include "audioformats/streams/iaudiochannel.h"
#include "core/flock.h"
#include "core/iptr.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "transport/solo/psolohandler.h"

#include <vector>

namespace Dovrel {
class IAttributes;
}

class MAudioEvent;
class MAudioPlaybackIterator;
class UValue;
class MAutoFadeSetting;
class MContext;
class MMacroCommand;
class PAudioClip;

/** The lanes of a recording's takes: a take goes to a lane of its own above
 * the takes it overlaps, and every further pass of a cycle recording one
 * lane higher. The recording audio track makes one per recording (none in
 * the replacing record mode). Main thread. */
class MLaneRecordHandler
{
public:
	/** The first lane: one above the highest lane of the container's events
	 * (the recording's own left out) that overlap the record range by more
	 * than a microsecond, else 0. The range runs from recordStart to
	 * cycleEnd when cycling, else thirty days on (global seconds). Without
	 * a context or container both lanes stay 0. */
	void init (MContext* context, bool cycle, double recordStart, double cycleEnd);
	void reset () { first = next = 0; }
	int32 getFirstLane () const { return first; }
	/** The lane of the take being recorded. */
	int32 getCurrentLane () const { return next; }
	/** One lane on: the lane of the next cycle pass. */
	int32 nextLane () { return ++next; }

private:
	int32 first = 0;
	int32 next = 0;
};

/** Where the clips of takes go (the media pool when the project has one).
 * Main thread. */
class ITakeClipHandler
{
public:
	virtual ~ITakeClipHandler () = default;
	virtual void addTakeClip (MRootLink* root, PAudioClip* clip) = 0;
	virtual void removeTakeClip (MRootLink* root, PAudioClip* clip) = 0;
};

class MAudioTrackEvent;
class AudioImageWriter;

/** What the recorder reads of the transport: the position (project
 * seconds), the cycle and the display offset. The default reads the
 * process-wide transport; tests and the engine's scripted channel install
 * their own. Main thread. */
class IRecordTransport
{
public:
	virtual ~IRecordTransport () = default;
	virtual double getPosition () = 0;
	virtual bool isCycleActive () = 0;
	virtual double getLeftLocator () = 0;
	virtual double getRightLocator () = 0;
	virtual double getDisplayOffset () { return 0.; }
};

/** Threads: the playlist is read by the channel's loader and audio threads
 * through getSegmentAt, which only tries the record's lock; the main thread
 * builds a new playlist aside and swaps it in under that lock in constant
 * time. Segments handed out carry a reference; the main thread keeps every
 * segment it took out of the playlist until it is the only holder, so an
 * engine thread's release never frees one. The recording fields are guarded
 * by recordLock; the thread that writes the take holds it only to fetch the
 * image writer. Everything else runs on the main thread.
 *
 * Binary form (class version 0): MTrack's, then int16 flags (solo state
 * mapped: 0x4 soloed, 0x2 state 0x4, 0x8 state 0x10, 0x10 state 0x8, 0x20
 * always written). */
class MAudioTrack : public MTrack, public PSoloHandler, public IAudioPlaylist, public IAudioRecorder
{
	DECLARE_CMCLASS (MAudioTrack, MTrack)
public:
	/** Solo-handler state bits. */
	enum SoloState : uint32
	{
		kSoloed = 0x1,
		kSoloMuted = 0x2,
	};
	enum RecordFlags : uint32
	{
		kLiveImage = 0x1,
		kStacked = 0x2,
	};

	MAudioTrack ();
	MAudioTrack (MRootLink* root, const MTrackConnection& connection);
	/** The solo state, the track event link and the playlist version; a lock
	 * of its own, idle. */
	MAudioTrack (const MAudioTrack& other);
	~MAudioTrack () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return MTrack::addRef (); }
	uint32 release () override { return MTrack::release (); }

	bool store (FArchive& archive) override;
	/** Older files (no 0x20) get a mono or stereo arrangement from bit 0x1. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** "Domain Changed" breaks a running take off (answer 1); "Set Record
	 * Folder" and "Has Extern Record Folder" go to the mixer channel (-1
	 * without one). */
	int32 handleMessage (FMessage* message) override;
	/** A device that is an audio channel gets this track as playlist and
	 * recorder; the one that goes loses both (a running take is broken off).
	 * A device that only allocates channels (the audio-system device) makes
	 * one for the track, named after it, and takes it back when the track
	 * lets go of the device. */
	bool setDevice (FUnknown* device) override;
	/** Nothing (false) while the track event is muted: a muted track stays
	 * off its mixer channel until it is unmuted. */
	bool connect () override;
	bool disconnect () override;
	void refreshPlayback (double from, double to) override { refreshPlaylist (from, to); }
	void clearPlaybackQueue () override;

	void setTrackEvent (MAudioTrackEvent* event) { trackEvent = event; }
	MAudioTrackEvent* getTrackEvent () const { return trackEvent; }
	/** The channel of the connected device, or null. */
	IAudioChannel* getChannel () const { return channel; }
	/** Before the track has a mixer channel: the channel layout it will ask
	 * for becomes the speakers of the mask (true); with a channel, false. */
	bool setSpeakerMaskIfUnconnected (uint64 mask);
	/** The layout (owned by the call) as the one the track will ask for,
	 * unless a channel is there already (false). */
	bool setLayoutIfUnconnected (ASpeakerArrangement* arrangement);
	/** The track event was renamed: a channel made for the track or lent
	 * to it (a connection by channel) follows the name; a channel device
	 * the track is routed to keeps its own. */
	void trackRenamed (const char16* name);
	/** Hands the connection's connected object (an imported track's
	 * format) to the channel the device made for this track; nothing for a
	 * device that is the channel itself, or without one. Main thread. */
	void applyCreationData ();
	/** Rebuilds the playlist, then tells the channel (kind 1). */
	void refreshPlaylist (double start, double end);
	/** Empties the playlist, bumps the version and collects the track's
	 * segments anew (not while switched off). Main thread. */
	void rebuildPlaylist ();
	int32 getPlaylistVersion () const { return playlistVersion; }
	/** The channel's record state; 2 without a channel. */
	int32 getRecordState () const;
	/** The channel gets the index as its "mixerIndex" (the channel the
	 * device made for the track, else the device), now or when the track
	 * comes onto a channel; an audio track counts in the mixer's numbering
	 * with or without a channel, so the answer is true. */
	bool setMixerIndex (int32 index) override;
	/** The solo handler's state word (PSoloHandler's bits). */
	uint32 getSoloState () const { return (uint32)PSoloHandler::getSoloState (); }
	void setSoloState (uint32 state) { PSoloHandler::setSoloState ((int32)state); }
	/** The solo manager's calls while the track is on a mixer channel (it
	 * is then one of the manager's handlers and feeds the channel's): the
	 * track's views hear of the change (a deferred change; a solo also on
	 * the track event) and the state asked for holds. */
	bool applySolo (bool solo) override;
	bool applyMute (bool mute) override;
	/** Segments taken out of the playlist that engine readers may still hold. */
	int32 countRetiredSegments () const { return (int32)retired.size (); }

	// ---- IAudioPlaylist ----
	/** The track's own segment (the face's covariant answer). */
	PAudioSegment* getSegmentAt (AudioPlaylistCursor& cursor, double time) override;
	void beginIteration (AudioPlaylistCursor& cursor) override;

	// ---- IAudioRecorder ----
	/** Takes the audio model's segments only (IAudioSegment::makeTake). */
	bool beginRecording (IAudioSegment* segment) override;
	bool shiftRecording (double delta) override;
	bool addRecordedSamples (const float* samples, int32 frames) override;
	bool updateRecording () override;
	bool endRecording (IAudioSegment* segment) override;

	bool isRecording () const;
	MAudioEvent* getLastRecordedEvent () const { return lastRecordedEvent; }
	int32 countPendingEvents () const { return (int32)pendingEvents.size (); }
	MAudioEvent* getPendingEvent (int32 index) const;
	/** The lock the recording fields are guarded by. */
	FLock& getRecordLock () { return recordLock; }

	/** "Create Audio Images During Record" (on). Main thread.
	 * The program leaves it unset: the user sets it as the preference the
	 * start-up hook "MAudioTrack" files. */
	static void setLiveImages (bool on);
	static bool getLiveImages ();
	/** The flag of the preference "Create Audio Images During Record". */
	static std::atomic<bool>& liveImagesFlag ();
	/** The preference "Treat Muted Audio Events like Deleted": direction 0
	 * reads the setting into the value (1 when set); otherwise a value above
	 * 0 sets it, and a change rebuilds the playlist of every audio track. */
	static void onTreatMutedChanged (UValue* value, int32 direction);
	/** Where take clips go (borrowed; null: nowhere). Main thread. */
	static void setTakeClipHandler (ITakeClipHandler* handler);
	/** "AudioRecordMode": 0 keep history, 1 cycle history and replace, 2
	 * replace. Main thread.
	 * The program leaves it unset: this edition records with the default mode and offers no other. */
	static void setAudioRecordMode (int32 mode);
	static int32 getAudioRecordMode ();
	/** Replaces the transport the recorder reads (borrowed; null: the
	 * process-wide one). Main thread.
	 * The program leaves it unset: the recorder reads the process-wide transport. */
	static void setRecordTransport (IRecordTransport* transport);

private:
	static std::atomic<bool> liveImages;
	static int32 audioRecordMode;

	void attachChannel ();
	void detachChannel ();
	/** Frees retired segments that only this track still holds. */
	void sweepRetired ();
	void swapIn (PEventQueue& built);

	// recording (maudiotrackrecord.cpp)
	MRootLink* recordRoot () const;
	/** The take's sync point and its events' snap points on the grid of the
	 * project's window, when a project snapper serves the project. */
	void snapTakeToGrid (PAudioClip* clip, double fileStart, double takeStart, double takeLength);
	MDataNode* trackNode () const;
	void insertRecorded (MAudioEvent* event);
	void dropRecorded (MAudioEvent* event);
	void addRegion (PAudioClip* clip, int32 number, bool incomplete, double clipStart, double length);
	MAudioEvent* newPassEvent (PAudioClip* clip, double start, double offset, const char16* description);
	void finishTake (PAudioSegment* segment, bool broken);
	/** Record modes 1 and 2: the track's edit methods remove what lies under
	 * the take (cut at its edges) as part of the take's step. */
	void replaceUnderTake (double takeStart);
	void resetTake ();
	/** Publishes the writer the take's samples feed (the previous one
	 * released); the writing thread reads it under writerLock only. */
	void publishImageWriter (AudioImageWriter* writer);

	MAudioTrackEvent* trackEvent = nullptr; ///< not counted
	IAudioChannel* channel = nullptr;       ///< the device's face, not counted
	FUnknown* allocated = nullptr;          ///< counted: the channel the device made for this track
	int32 mixerIndex = 0;                   ///< the project's last number for the track's channel (0: none yet)
	IChannelAllocator* allocator = nullptr; ///< counted while it holds allocated
	int32 playlistVersion = 1;
	PSoloHandler* channelSolo = nullptr; ///< the channel's solo handler this track feeds, not counted
	std::vector<IPtr<PAudioSegment>> retired;

	FLock recordLock;
	std::vector<MAudioEvent*> pendingEvents; ///< counted
	MAudioEvent* lastRecordedEvent = nullptr; ///< not counted
	PAudioSegment* recordSegment = nullptr;  ///< counted
	MContext* recordContext = nullptr;       ///< counted; set while a take runs
	MMacroCommand* recordMacro = nullptr;    ///< the root's record macro, one holder reference
	int32 passCount = 0;
	MLaneRecordHandler* laneHandler = nullptr;
	uint32 recordFlags = 0;
	FSpinLock writerLock;                    ///< held for the writer pointer and its count only
	AudioImageWriter* imageWriter = nullptr; ///< counted
};

/** Makes audio tracks for clips, audio events, audio parts and audio file
 * paths dropped or imported: named after the clip, in the source event's
 * time domain, asking for the channels of the clip's audio (2 without a
 * clip). Registered with the track constructors by the start-up hook
 * "MAudioTrack". Main thread. */
class MAudioTrackConstructor : public MTrackEventConstructor
{
public:
	MEvent* createTrack (FUnknown* source, MRootLink* root) override;
	bool accepts (FUnknown* source, MRootLink* root) override;
};

/** The track in the project model. Binary form (class version 1):
 * MTrackEvent's, then the own auto-fade setting object (or null). */
class MAudioTrackEvent : public MTrackEvent, public IAudioTrack
{
	DECLARE_CMCLASS (MAudioTrackEvent, MTrackEvent)
public:
	static constexpr uint32 kAudioTrackFlag = 0x80;
	/** 'ImpF': the object was made under the old class name
	 * "MAudioTrackFolder" (read only: such a track is stored as an audio
	 * track). */
	static constexpr int32 kFolderFormKey = 0x496D7046;

	/** The factory of the old class name "MAudioTrackFolder": an audio
	 * track marked to read the folder form. */
	static FUnknown* createFromFolderClass ();

	MAudioTrackEvent ();
	/** A new track on the studio's track device ("PAudioTrackDevice"),
	 * else on its audio-system device ("PAudioDevice"),
	 * named "Audio" (translated), in seconds when a root is given (one
	 * reference for the caller); null without such a device. */
	static MAudioTrackEvent* create (MRootLink* root);
	/** Registers the component "Track Class" / "Audio" (many instances),
	 * whose tracks ask for a mono channel; the start-up hook "MAudioTrack"
	 * calls it. */
	static bool registerTrackClass ();
	/** A new track: its audio track record (over the connection) and an
	 * empty list node of the name. */
	MAudioTrackEvent (MRootLink* root, const MTrackConnection& connection, const char16* name);
	MAudioTrackEvent (const MAudioTrackEvent& other);
	~MAudioTrackEvent () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return MTrackEvent::addRef (); }
	uint32 release () override { return MTrackEvent::release (); }
	/** The audio edit methods (MAudioEditMethods::shared). */
	MEditMethods* getEditMethods () override;
	/** "TestConstraints": the crossfade and fade repair of the track's
	 * events joins the action; then the track's own handling. */
	int32 handleMessage (FMessage* message) override;

	bool store (FArchive& archive) override;
	/** Version 0 carries no setting. The folder form (an object of the old
	 * class name): a folder track's body whose list node holds, as one of
	 * its first two children, the audio track whose playback object and
	 * list node this track takes over. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	bool isKind (const char8* kind) const override;
	bool setTrackRecord (MTrack* record) override;
	void setOffset (double value) override { legacyOffset = value; }
	double getOffset () const override { return legacyOffset; }

	MAudioTrack* getAudioTrack () const;
	/** A new playback iterator over the track's segments (plain streams,
	 * muted events playing; one reference for the caller), or null. */
	MAudioPlaybackIterator* getPlaybackList ();
	/** "MCat": the musical category the track took from a clip's file. */
	static constexpr uint32 kCategoryKey = 0x7461434D;
	/** Given a clip file's attributes: the track takes the file's
	 * "MusicalCategory" while it has none of its own (the first clip with a
	 * category decides; a category the track has stays), and in the
	 * category colour mode takes the category's colour. True when taken. */
	bool adoptFileAttributes (Dovrel::IAttributes* attributes);
	/** The category the track took, or empty. */
	String getMusicalCategory () const;
	/** Renames the track; its mixer channel follows (the next take's name). */
	bool setNodeName (const char16* name) override;
	/** Muting a connected track disconnects it (its channel's settings kept
	 * as the record's device state); unmuting a track of a live project
	 * connects it again, which rebuilds its playlist. A track that is
	 * recording stays on its channel until its take ends, so the take keeps
	 * every frame. */
	void setMuted (bool state) override;
	/** Takes a muted track off its channel (its settings kept); nothing
	 * while it records or is not connected. */
	void leaveChannelIfMuted ();
	/** The own setting, else the project's, else null. */
	MAutoFadeSetting* getAutoFadeSetting () const;
	MAutoFadeSetting* getOwnAutoFadeSetting () const { return autoFadeSetting; }
	/** Takes over the setting; the project and the list node are told. */
	void setAutoFadeSetting (MAutoFadeSetting* setting);
	/** With check: null unless the event is still on the track. */
	MAudioEvent* getLastRecorded (bool check) const;
	/** The preference "Enable Record on Selected Audio Track" (off until
	 * set): selecting an audio track arms it for recording. */
	static bool getRecordOnSelect ();
	/** The program leaves it unset: the preference the start-up hook
	 * "MAudioTrack" files holds the flag (recordOnSelectFlag) itself. */
	static void setRecordOnSelect (bool on);
	static std::atomic<bool>& recordOnSelectFlag ();
	/** The record-on-select preference (lane tracks ask their owner). */
	bool recordFollowsSelection () override;
	/** Kind 2: null (a track is never shared); kind 1: a new empty audio
	 * track like this one (root, connection, device state, time domain,
	 * attributes with IDs of 0 and above); kind 0: the track's full copy. */
	MEvent* createCopy (int32 kind) override;
	/** Before the track has a mixer channel: the channel layout it will ask
	 * for becomes n generic channels (true); with a channel, false. */
	bool setChannelCount (int32 channels) override;
	IAudioEvent* getLastRecordedEvent (bool check) override;
	/** The mixer channel's speaker layout copied into the given one; false
	 * without a channel. */
	bool getChannelArrangement (ASpeakerArrangement& arrangement) const;

private:
	bool loadFolderForm (FArchive& archive);

	MAutoFadeSetting* autoFadeSetting = nullptr; ///< owned
	double legacyOffset = 0;
};
