// The audio channel: the mixer channel of an audio track. Its chain starts
// with the track source ("Track", a KpxOpTrack) that plays the track from
// disk or passes the monitored input through; its input bus is the recorder
// bus of an input channel, whose ring the channel's record side writes into
// take files.
//
// Playback from disk:
// - The track source asks the channel for each block (process, audio
//   thread); the channel answers from its time buffer, a ring of loaded
//   samples indexed by engine position, without a lock.
// - The preload thread and its loaders fill the time buffer ahead of the
//   play position through the channel's IAudioLoader: an engine range is cut
//   into project slices (the process-wide eternal-to-project mapping, or the
//   track's own loop), and each slice is read from the track's playlist of
//   segments through an audio accessor on the segment's stream. The accessor
//   stays open while consecutive loads read the same stream.
// - The track tells the channel which ranges changed (playlistChanged);
//   only loaded audio overlapping them is loaded again, at the next loader
//   pass. A change of the play order (cycle on or off) reloads what is
//   loaded.
//
// Threads: construction, set-up, routing, the playlist and the arrangement on
// the main thread; process on the audio threads (no allocation, no lock,
// no system call); readFrames and getOffset on the loader and preload
// threads, under the stream lock (which the main thread takes to change the
// playlist or drop the open accessor); reloadIfChanged on the preload pass's
// thread, which takes the stream lock only when a reload may be due. The time buffer is
// resized only under the recording lock, which also holds the preload
// passes off.
#pragma once

#include "engine/bus/kpxoptrack.h"
#include "engine/preview/ikpxpreviewchannels.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxdirectmonitoring.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxtimebuffer.h"

#include "audioformats/streams/iaudiochannel.h"
#include "core/flock.h"
#include "core/iptr.h"
#include "transport/tprojecttime.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class AudioAccessor;
class AudioStream;
class FMemoryStream;
class FNPath;
class KPXInputChannel;
class KpxOpRecorder;
class IAudioSegment;
class TScrubClockProvider;

class KPXAudioChannel : public KPXChannel,
                        public IAudioPlaybackStream,
                        public IAudioLoader,
                        public IAudioChannel,
                        public IKpxRenderChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXAudioChannel, KPXChannel)

	/** Play modes. */
	enum PlayMode : int32
	{
		kPlayNormal = 0,
		kPlayPreview = 1,
		kPlaySuspended = 2,
		/** The same mode while the transport scrubs: disk playback rests,
		 * the scrub clock plays. */
		kPlayScrub = kPlaySuspended,
	};
	/** State bit of the playback side (the record side's bits are the
	 * record's own). */
	static constexpr int32 kLoadPending = 0x1;
	static constexpr int32 kInputMonitoring = 0x2;
	/** Preload seconds until the recorder supplies its value. */
	static constexpr double kDefaultPreloadSeconds = 4.0;

	/** A channel of kind 1 set up with the record (bare: an all-zero
	 * record), with its track source as the process channel's source, a
	 * mono track and time buffer, registered with the program's recorder
	 * when there is one. */
	KPXAudioChannel (const char16* displayName, FNode* parent, int32 index, const KPXChannelConfig& config);
	/** The values; shares the process channel and the track source (each
	 * with a reference of the copy); plays and records nothing itself. */
	KPXAudioChannel (const KPXAudioChannel& other);
	~KPXAudioChannel () override;
	PDeviceNode* clone () const override { return new KPXAudioChannel (*this); }

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return KPXChannel::addRef (); }
	uint32 release () override { return KPXChannel::release (); }

	/** The track source at the head of the chain. */
	KpxOpTrack* getTrackSource () const { return track.get (); }
	/** The channel count of the track source's input side: the shape of
	 * input the input menus offer; 0 without a track source. Main thread. */
	int32 getTrackChannelCount () const override;
	/** The record side (its input bus is the channel's input recorder). */
	KpxChannelRecord& getRecord () { return *record; }
	KPXTimeBuffer& getTimeBuffer () { return timeBuffer; }

	//--- Routing
	/** The track source goes to the process channel; any other bus (a
	 * recorder bus of an input channel, or null) becomes the input the
	 * track monitors and the record side records, inside a graph edit. */
	void replaceInputBus (KpxOpBus* bus) override;
	/** The recorder bus the channel records and monitors; null without one. */
	KpxOpBus* getRecordInput () const { return recordInput.get (); }
	/** Why one of the channel's values is greyed, for its control's tip:
	 * "recordEnable" and "monitor" without an input (a track added when
	 * every input is taken) say so and where to choose one. False for any
	 * other value, and while the value can be used. */
	bool explainUnavailable (UValue* value, String& text);
	/** Picks the input for a track of the arrangement and sets "inputBus"
	 * to it (0 when none fits): the current input when it has that shape;
	 * else the mixer's default input recorder when it does; else the first
	 * recorder bus of that shape; else a mono default for a stereo track;
	 * else a recorder among the child buses of the default, then of the
	 * other recorders. True when one was found. Main thread. */
	bool connectDefaultInput (const ASpeakerArrangement& wanted);
	/** The mixer's input channel whose recorder bus (or a child of it) is
	 * the record input; null without one. */
	KPXInputChannel* findRecordInputChannel () const;
	/** The meter values of the input channel that feeds the record input,
	 * one pair per speaker of the input (a child recorder's speakers where
	 * its parent meters them); empty without an input channel. They follow
	 * every change of the input. Main thread. */
	KpxChannelMeterValue& getInputMeters () { return inputMeters; }

	//--- Monitoring and arming (main thread)
	/** Mode above 0 (the user's button and the automatic monitoring give
	 * 2) lets the track source fade over to the input, 0 back to the disk;
	 * "monitorMode" takes the mode, "monitor" whether it is on. False
	 * without a track source. */
	bool setInputMonitoring (int32 mode);
	/** The parameter path's monitoring switch: setInputMonitoring (2 or 0). */
	void setMonitoring (bool on) override { setInputMonitoring (on ? 2 : 0); }
	int32 getMonitorMode () { return monitorMode.getValue (); }
	bool isInputMonitoring () const { return (state.load (std::memory_order_acquire) & kInputMonitoring) != 0; }
	/** While on, the track source plays the channel's takes whatever the
	 * monitoring: an offline render stops the inputs, so a monitoring track
	 * (an armed one under automatic monitoring) would render silence. The
	 * monitoring values stay as they are; off hands the track source back
	 * to them. */
	void setRenderPlayback (bool on);
	bool isRenderPlayback () const { return renderPlayback; }
	/** "SetupBuffers" ("Channels": the time buffer's channel count),
	 * "Connect Default Input" (for the track's arrangement), "Set Record
	 * Folder" ("Path": the channel's own folder when it is a native folder
	 * path, else none) and "Has Extern Record Folder" answer 1 (the last 0
	 * without an own folder), and kInputGoneMessage; the rest goes to
	 * the base. */
	int32 handleMessage (FMessage* message) override;
	/** Posted (deferred) to a track that recorded from an input destroyed
	 * meanwhile (KpxOpBus::dropReadersOfBus): the track goes to No Bus at
	 * the next idle step, its take stopping with the engine running and no
	 * edit or hold open; until then the take ends with the input's last
	 * recorded frame and the track reads silence. */
	static constexpr const char8* kInputGoneMessage = "Input Gone";
	/** The user's "recordEnable" and "monitor" changes; an "inputBus"
	 * change as the base, then the user's monitoring the step to no input
	 * took back on with the input; the rest as the base. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The note that No Bus took the user's monitoring, read from the
	 * stored form ("MonitorTakenByNoInput"; absent: none). loadAttributes
	 * reads it; a track's settings, which leave the channel's own keys,
	 * give it through the mixer (obtainTrackChannel). */
	void loadMonitorNote (FAttributes& attributes);

	//--- Stored form (main thread)
	/** The base's attributes, then the own record folder as the object
	 * "RecordDir" (the path's own attributes) when there is one, and the
	 * integer "InputBusArrangementType" (the type of the input bus's output
	 * arrangement) when there is an input bus. */
	bool storeAttributes (FAttributes& attributes) override;
	/** The base's attributes, then the own record folder and the stored
	 * input arrangement (-3 when absent). A stored folder is taken only when
	 * it is an absolute, existing folder inside the active project's folder;
	 * any other (relative, elsewhere, no project) gives the audio-system
	 * device's record folder, or none without one, so a project file never
	 * makes takes land in a folder of its choosing. */
	bool loadAttributes (FAttributes& attributes) override;
	/** The arrangement type "Connect Default Input" looks for; below 0: the
	 * track's own arrangement. */
	int32 getStoredInputArrangement () const { return storedInputArrangement; }

	//--- Set-up
	/** Creation data from the track that had the channel made: a memory
	 * stream of int32 arrangement type (-2: generic channels) and int32
	 * channel count (an imported track's format). A field the stream no
	 * longer holds reads as 0; any other object changes nothing. The edition
	 * bounds the width (without "SURROUND" more than two channels play as
	 * stereo; with "SURROUND_6CH_MAX" at most six). The channel takes the
	 * arrangement and an input of its shape, then announces itself
	 * (announceConfiguration). Main thread. */
	void applyCreationData (FUnknown* object) override;
	/** The arrangement creation data of that form gives (pure: no channel
	 * changes); false for an object of another form. */
	static bool readCreationData (FUnknown* object, ASpeakerArrangement& arrangement);
	/** Writes that form at the stream's position (in its byte order);
	 * false when the stream took less. */
	static bool writeCreationData (FMemoryStream& stream, int32 type, int32 channelCount);
	/** "ConfigureAudioChannel" with the object "channel" (this channel) to
	 * the application object's handler, when there is one. */
	void announceConfiguration ();
	/** The track's arrangement (input and output of the track source); the
	 * time buffer follows with the arrangement's channel count. Main thread. */
	void setArrangement (const ASpeakerArrangement& arrangement);
	/** Sizes the time buffer under the recording lock (channels or frames
	 * below 0 keep what is there); the crossfade is 10 ms. Main thread. */
	void setupTimeBuffer (int32 channels, int32 frames);
	/** The time buffers of that many channels about to be made (each
	 * first mono, with the recorder's preload) made ready ahead
	 * (KPXTimeBuffer::reserveStorage): a job that lends hundreds of
	 * tracks their channels in one stop of the engine calls it before
	 * the stop, and releaseReservedTimeBuffers after. Main thread. */
	static void reserveTimeBuffers (int32 count);
	static void releaseReservedTimeBuffers ();
	void setPreloadSeconds (double seconds);
	double getPreloadSeconds () const { return preloadSeconds; }
	/** The rate engine positions count in (the engine's). Main thread. */
	void setEngineSampleRate (double rate);
	double getEngineSampleRate () const { return engineRate.load (std::memory_order_relaxed); }
	/** Stores the mode and gives it to the track source. Any thread. */
	void setPlayMode (int32 mode);
	int32 getPlayMode () const { return playMode.load (std::memory_order_relaxed); }
	/** The track's own loop (borrowed; null: none). Main thread. */
	void setTrackLoop (ITrackLoop* loop);
	/** Whether the preload thread fills the time buffer: a playlist, a
	 * process channel, and not suspended while muted. Any thread. */
	bool isStreaming () const;
	/** Frames the track source asked for in normal play with a playlist that
	 * the time buffer did not hold (played as silence). Any thread. */
	int64 countLostFrames () const { return lostFrames.load (std::memory_order_relaxed); }
	/** Of those, the frames lost while the transport played (past its
	 * start's lead-in, TGTransport::currentPlays): playback the user was
	 * to hear. Stopped blocks, a lead-in's and a stop's find takes just
	 * placed or opened not yet loaded, with nothing to be heard. Any thread. */
	int64 countLostPlayingFrames () const { return lostPlayingFrames.load (std::memory_order_relaxed); }
	/** The frames lost while the transport played since the last call (the
	 * mixer's idle step tells the user of them, KpxPlaybackLossReport).
	 * Main thread. */
	int64 takeUntoldLostFrames ();
	/** Whether the playlist holds any audio to play (a segment): a track
	 * without any (empty, or muted: its playlist is empty) loses nothing
	 * when its blocks play as silence. A playlist that stays busy counts as
	 * holding audio. Main thread. */
	bool hasAudioToPlay () const;
	/** Serviced reload requests. */
	int32 countLoads () const { return loadCount.load (std::memory_order_acquire); }
	/** Drops the open segment and its accessor; with mark, the range (project
	 * seconds; both 0: everything) is loaded again at the next loader pass.
	 * Main thread. */
	void invalidatePlayback (bool mark, double from, double to);
	/** Drops the open segment (invalidatePlayback), then the freeze
	 * player's file. */
	void updateFreeze () override;
	/** The range still to be loaded again (project samples); empty when clean. */
	void getDirtyRange (int64& start, int64& end);

	//--- IAudioPlaybackStream (audio thread: no allocation, no lock, no system call)
	/** While the transport's scrub clock (TScrubClockProvider::getTransportClock)
	 * plays at a varying speed and the channel is not muted, the block is
	 * scrubbed out of the time buffer (playScrubbed); otherwise, in normal
	 * play mode, the time buffer's block [start, end). A block the buffer
	 * does not hold is silent; with a playlist its frames count as lost
	 * (countLostFrames, KpxEngineEnvironment::reportPlaybackLoss). */
	bool process (int64 start, int64 end, int32 channels, float* const* buffers) override;
	/** The time buffer while process would read the block straight out of
	 * it (normal play mode, no scrub at a varying speed, the buffer of
	 * exactly these channels); null otherwise. */
	KPXTimeBuffer* getDirectBuffer (int32 channels) override;
	/** Yes: getDirectBuffer asks the buffer's channels, the play mode (the
	 * track's copy of it) and the transport's scrub alone. */
	bool keepsDirectBuffer () const override { return true; }
	/** The channel's process link and play mode, the time buffer's reader
	 * and slot lines. */
	int32 getDirectLines (const void** lines, int32 max) const override;
	/** One block of frames at the clock's speed, from its position on, with
	 * the gain of its phase times the audio-system device's scrub volume,
	 * through the quadratic or (high-quality scrub) the spline kernel.
	 * Silent (false) when the position stands at 0 going backwards, in the
	 * phase off, or outside the loaded audio (the clock is told). Audio
	 * thread: atomics of the clock and the device only; no allocation, no
	 * lock, no system call. */
	bool playScrubbed (TScrubClockProvider& clock, int32 frames, int32 channels, float* const* buffers);

	//--- IAudioLoader (loader and preload threads)
	/** The project audio under the engine range; frames or a loader code. */
	int32 readFrames (int64 position, int32 frames, int32 channelCount, float* const* channels) override;
	/** No region of the playlist under the engine range (nothing mapped
	 * there, or only gaps): readFrames would clear it. */
	bool isSilenceAt (int64 position, int32 frames, int32 channelCount) override;
	bool reloadIfChanged (int64 start, int64 end, bool backwards, bool crossfade, int32 preloadFrames) override;
	/** The track source's latency in samples (engine positions ahead of the
	 * play position it reads). */
	int64 getOffset () override;

	//--- IAudioChannel (main thread)
	void setPlaylist (IAudioPlaylist* playlist) override;
	/** The record side hands its takes to the recorder. */
	void setRecorder (IAudioRecorder* recorder) override { record->setRecordTarget (recorder); }
	void playlistChanged (int32 kind, double start, double end) override { invalidatePlayback (true, start, end); }
	bool isRecordStartPending () override;
	bool getArrangement (ASpeakerArrangement& arrangement) override;
	/** The display name (passed on to the slot folders, which title their
	 * devices with it) and the record name (as native bytes; a running take
	 * keeps its file, the next one is named anew). Empty: nothing. */
	void setTrackName (const char16* name) override;

	IAudioRecorder* getRecordTarget () const { return record->getRecordTarget (); }

	//--- Direct monitoring through the device's matrix
	void attachDirectMonitoring () override;
	void detachDirectMonitoring () override;
	void throughMonitorSwitch (const ASpeakerArrangement& arrangement, const KpxDirectMonitoringStreams& downstream,
	                           KpxDirectMonitoringStreams& upstream) override;
	/** A speaker of the channel's arrangement as the recorder's speaker at
	 * the same index; a channel wider than the recorder wraps onto its
	 * speakers in order; kNoSpeaker when there is none. Without a recorder
	 * arrangement the speaker stays. */
	static constexpr int32 kNoSpeaker = 0x7FFFFFFF;
	static int32 mapOntoRecorder (const ASpeakerArrangement& channel, const ASpeakerArrangement& recorder,
	                              int32 speaker);
	/** setInputMonitoring again with the channel's mode. */
	void applyDirectMonitoringLevels () override { setInputMonitoring (isInputMonitoring () ? monitorMode.getValue () : 0); }
	/** The monitoring switch's node: 1 while monitoring through the device. */
	KpxDirectMonitoringGainNode* getDirectMonitorNode () const { return directMonitor.get (); }
	/** Whether the device's matrix carries the channel's monitoring. */
	bool isMonitoringDirectly () const;
	/** The meter parameters ("meter", "vuCount", "allMeter", "allMeterMax",
	 * "peak", "clip") show the input channel's values (on, with one) or the
	 * channel's own. */
	void showInputMeters (bool on);
	IAudioPlaylist* getPlaylist () const override { return segmentSource.load (std::memory_order_acquire); }

private:
	/** The record side that also hands the preload thread the time buffer. */
	class Record;
	/** The channel's open segment and the accessor on its stream. */
	struct OpenSegment
	{
		IPtr<IAudioSegment> segment;
		IPtr<AudioAccessor> accessor;
		AudioStream* stream = nullptr; ///< the accessor's stream
	};

	/** The device carries the input: switching on, the engine side first
	 * and the switch's gain behind it; off, the gain first. */
	void switchDirectMonitoring (bool on);
	/** Lets the engine side of the hand-over go. */
	void releaseNativeMonitor ();

	IPtr<KpxOpTrack> track;
	/** The engine side of the hand-over: the track source's monitoring. */
	class NativeMonitor;
	NativeMonitor* nativeMonitor = nullptr; ///< counted
	KpxHeldMonitoringNode directMonitor; ///< the monitoring switch's node; a copy holds none
	IPtr<KpxOpBus> recordInput;
	std::unique_ptr<KpxChannelRecord> record;
	bool registered = false;
	bool renderPlayback = false;
	/** The user's monitoring was on when the input went (the step to no
	 * input, not the user, switched it off; under the automatic monitoring
	 * only the tape-machine style's for an unarmed track is the user's):
	 * the next input chosen for the track (the input value: a menu, a
	 * remote, the program's routing) switches it on again. Stored with the
	 * channel while it still has no input ("MonitorTakenByNoInput"), so a
	 * project saved on No Bus keeps it; a load without it, or an input set
	 * straight through replaceInputBus, forgets it. */
	bool monitorTakenByNoInput = false;
	std::atomic<int32> playMode {kPlayNormal};
	std::atomic<int32> state {0};
	std::atomic<IAudioPlaylist*> segmentSource {nullptr};
	FLock streamLock {"KPXAudioChannel stream"};
	double preloadSeconds = kDefaultPreloadSeconds;
	std::atomic<double> engineRate {44100.0};
	std::atomic<int32> trackChannels {0};
	// Guarded by streamLock.
	int64 dirtyStart = kClean;
	int64 dirtyEnd = 0;
	OpenSegment open;
	TProjectSlices slices;
	std::vector<std::vector<float>> scratch;
	std::vector<float*> scratchPointers;
	std::atomic<ITrackLoop*> trackLoop {nullptr};
	int32 playOrderStamp = -1;
	int32 storedInputArrangement = kNoStoredArrangement;
	std::atomic<int32> loadCount {0};
	std::atomic<int64> lostFrames {0};
	std::atomic<int64> lostPlayingFrames {0};
	int64 toldLostFrames = 0; ///< main thread: what takeUntoldLostFrames handed out
	KpxChannelMeterValue inputMeters;
	KPXTimeBuffer timeBuffer {this};

	static constexpr int64 kClean = INT64_MAX;
	static constexpr int32 kNoStoredArrangement = -3;

	/** The folder a loaded "RecordDir" may record into ("" for none). */
	static std::string trustedRecordFolder (const FNPath& stored);

	/** Slices of the engine range [a, b) in project samples. Stream lock held. */
	bool sliceRange (int64 a, int64 b);
	/** The project range [s, e) from the playlist into the buffers, each
	 * from offset on; frames delivered or a loader code. Stream lock held. */
	int32 readSegments (int64 s, int64 e, int32 channelCount, float* const* channels, int32 offset);
	/** Whether readSegments over [s, e) would only clear (no segment with
	 * frames there; false where the playlist is busy). Stream lock held. */
	bool segmentsAbsent (int64 s, int64 e);
	/** Reads frames of the open segment's stream at a file frame. Stream lock held. */
	int32 readStream (int64 fileFrame, int32 frames, int32 channelCount, float* const* channels, int32 offset);
	void closeSegment ();
	/** "recordEnable" changed: the record side and the recorder follow; a
	 * file that cannot be prepared switches it off again. */
	void recordEnableChanged ();
	/** The recorder disarmed the record side by itself: "recordEnable"
	 * goes off too (the track's switch, the mixer's record summary). */
	void disarmRecordSwitch ();
	/** "recordEnable" and "monitor" are enabled exactly while there is a
	 * recorder input; without one both go off with the monitoring (noted
	 * in monitorTakenByNoInput). An input switches neither on. */
	void updateInputValues ();
	/** The input channel's meter values into inputMeters. */
	void takeInputMeters ();
	void registerWithRecorder (bool on);
	static void clear (float* const* channels, int32 channelCount, int32 from, int32 frames);
};
