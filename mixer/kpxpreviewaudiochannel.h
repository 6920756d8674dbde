// KPXPreviewAudioChannel: the mixer's player channel "Preview". An audio
// channel of the mixer that plays no track: its track source reads the feed
// the previewer hands it (the current preview's voice, whose feeder thread
// reads the medium ahead into a ring), so a preview sounds through a mixer
// channel of its own, with its fader and meter, into the main output bus.
// It belongs to the mixer (KPXMixerDevice::startPreview opens it), is in
// none of its channel lists, and is neither stored nor shown as a strip.
// Its "inputMeter", "inputVolume" and "inputMax" show the meter, volume and
// meter maximum of the channel it plays into (the main output).
//
// Offline recording (IOfflineRecorder): what the channel plays (the
// preview's frames, silence while paused, before the channel's fader) goes
// into a file of its own: the audio thread copies each block into a ring,
// the recording's writer thread moves it into the file. A write that fails
// (a full disk) ends the writing; the file is finished with every frame it
// took, and the user is told once. Frames the ring could not take (a writer
// held up for seconds) are counted and told the same way.
//
// Threads: the feed is set on the main thread and read by the audio thread
// through one atomic pointer; setFeed waits until no block reads the old
// one; so does a recording that stops. The audio thread's block allocates
// nothing, takes no lock and makes no system call.
#pragma once

#include "audioformats/streams/iofflinerecorder.h"
#include "mixer/kpxaudiochannel.h"
#include "core/iptr.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class KpxOfflineRecording;
class UValueProxy;

class KPXPreviewAudioChannel : public KPXAudioChannel, public IOfflineRecorder, public IKpxPreviewChannel
{
public:
	KPXPreviewAudioChannel ();
	~KPXPreviewAudioChannel () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return KPXAudioChannel::addRef (); }
	uint32 release () override { return KPXAudioChannel::release (); }
	/** Its input menu lists every recorder bus, whatever its shape. */
	bool isPreviewChannel () const override { return true; }

	// ---- IOfflineRecorder (main thread) ----
	bool startRecording (const char8* path, int32 sampleSize) override;
	bool stopRecording () override;
	bool isOfflineRecording () override { return recording != nullptr; }
	/** The file the running or last recording wrote ("" before one). */
	const std::string& getRecordPath () const { return recordPath; }
	/** Frames the last (or running) recording put into its file. */
	int64 countRecordedFrames () const;
	/** What went wrong with the last recording, as told; empty when nothing. */
	std::u16string getRecordProblem () const;
	/** The words told when a recording could not take every frame. */
	static std::u16string describeRecordProblem (const std::string& path, bool diskFull, int64 lostFrames);
	/** The class-ID entry whose create function answers the mixer's preview
	 * channel's IOfflineRecorder (null without a mixer). */
	static void registerRecorderClass ();

	/** The stream the track source plays (borrowed; null: silence). Main
	 * thread: answers once no block reads the old feed, which the caller
	 * may then delete. */
	void setFeed (IAudioPlaybackStream* stream) override;
	IKpxRenderChannel* getRenderChannel () override { return this; }
	IAudioPlaybackStream* getFeed () const { return feed.load (std::memory_order_acquire); }
	/** Paused: silence, and the feed is not read (its position waits). */
	void setPaused (bool on) { paused.store (on, std::memory_order_release); }
	bool isPaused () const { return paused.load (std::memory_order_acquire); }
	/** Blocks the feed played (tests). */
	int64 countFedBlocks () const { return fedBlocks.load (std::memory_order_relaxed); }

	/** "inputMeter", "inputVolume" and "inputMax": the meter, volume and
	 * meter maximum of the channel it plays into (bound by
	 * bindInputValues); other paths as every channel's. */
	UValue* getValueByPath (const char8* path) override;
	/** The three input values follow the channel whose input bus this
	 * channel plays into (the mixer's main output), or nothing without one.
	 * Main thread. */
	void bindInputValues ();

	/** Audio thread: the feed's frames, silence without one or while
	 * paused. No allocation, no lock, no system call. */
	bool process (int64 start, int64 end, int32 channels, float* const* buffers) override;
	/** None: the channel plays its feed, never its time buffer, so no block
	 * of it is read straight out of one (its mix record never arms to read
	 * one; a steady block at rest is handed to the bus instead, the
	 * record's handed form, see KpxMixRecord). */
	KPXTimeBuffer* getDirectBuffer (int32) override { return nullptr; }
	int32 getDirectLines (const void**, int32) const override { return 0; }
	bool keepsDirectBuffer () const override { return false; }

private:
	friend class KpxOfflineRecording;
	/** Makes the file and its writer; null (no file left) when it cannot. */
	std::unique_ptr<KpxOfflineRecording> createRecordFile (const std::string& path, int32 sampleSize);
	/** Once a recording (the writer thread, or a failed start): the words
	 * go to the user as the program's transient message. */
	void tellRecordProblem (std::u16string words);
	void setRecordProblem (std::u16string words);

	std::unique_ptr<KpxOfflineRecording> recording;
	/** The recording the audio thread copies into (null: none). */
	std::atomic<KpxOfflineRecording*> recordTap {nullptr};
	std::string recordPath;
	mutable std::mutex problemLock; ///< guards recordProblem (writer and main thread)
	std::u16string recordProblem;
	int64 lastRecordedFrames = 0;
	IPtr<UValueProxy> inputMeter;
	IPtr<UValueProxy> inputVolume;
	IPtr<UValueProxy> inputMax;
	std::atomic<IAudioPlaybackStream*> feed {nullptr};
	std::atomic<bool> busy {false};
	std::atomic<bool> paused {false};
	std::atomic<int64> fedBlocks {0};
};
