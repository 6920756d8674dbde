// The application's single audio previewer. It auditions one medium at a
// time (an audio clip, an audio stream, or the segments of audio events as
// a playlist) outside the project. With a mixer a preview plays through its
// channel "Preview" into the main output, or not at all; without one (tools,
// tests) the previewer's playback tap adds it into the open device's first
// playback pins after the engine's block (Tirox::PlaybackTap). Clients
// create it through the component registry by IAudioPreviewer2's ID and own
// no part of it.
//
// A preview's voice reads the medium on a feeder thread of its own into a
// ring the audio thread plays. A synced preview (in sync with the transport,
// or from a position) has no ring: the audio thread renders the stream at
// the frame heard from the renderer's two-slot read-ahead, handed over
// lock-free, which the feeder keeps at that frame; in sync with the
// transport the frame is the running transport's own.
//
// Threads: everything here runs on the main thread except the voice's
// feeder thread (reads the medium, posts "Stop" when a preview that does
// not loop has played out) and the audio thread's block (the tap's or the
// channel's), which allocates nothing, takes no lock and makes no system
// call.
#pragma once

#include "audioformats/streams/iaudiopreviewer.h"
#include "objects/cmobject.h"
#include "core/iptr.h"

#include <memory>

class AudioStream;
class FComponentRegistry;
class IAudioPlaylist;
class UFloatValue;
class IKpxPreviewChannel;
class KPXRenderer;
class KpxPreviewOutput;
class KpxPreviewVoice;

namespace Tirox {
class Layer;
}

class KPXPreviewer : public CmObject, public IAudioPreviewer2
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXPreviewer, CmObject)

	/** Flags of the preview. */
	enum Flags : uint16
	{
		kPlayingFlag = 0x01,
		kTransportModeFlag = 0x02,
		kLoopFlag = 0x04,
		kPausedFlag = 0x10,
		kSyncFlag = 0x20,
		kStopOnTransportFlag = 0x40
	};
	/** Tag of the volume value (its target is the previewer). */
	static constexpr int32 kVolumeTag = 1025;

	/** The previewer, made on first use, with a reference added. */
	static KPXPreviewer* getInstance ();
	/** The process lets go of its previewer; a later request makes a new one. */
	static void releaseInstance ();
	/** Registers IAudioPreviewer2's ID as a class whose instance is the
	 * previewer's face (idempotent per registry). */
	static void registerClass (FComponentRegistry& registry);

	KPXPreviewer ();
	~KPXPreviewer () override;
	/** A clone starts idle: it never shares the singleton's voice. */
	KPXPreviewer* clone () const override { return new KPXPreviewer; }

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** The device layer previews play on; without one set, the device-layer
	 * manager's. */
	void setLayer (Tirox::Layer* layer);

	// IAudioPreviewer2
	/** Refused (false, sync to the transport cleared) while an export or a
	 * freeze renders (the mixer's processing root is offline): the preview
	 * would play beside the render. */
	bool preview (FUnknown* medium, int64 start, int64 count, bool atTransportRate) override;
	/** Whether an export or a freeze renders now. Main thread. */
	static bool isRenderingOffline ();
	bool stop () override;
	bool setPaused (bool paused) override;
	void setLoop (bool loop) override;
	int32 getState () override;
	int64 getPosition () override;
	void setPosition (int64 frame) override;
	int64 getStart () override { return voice ? start : 0; }
	int64 getLength () override;
	FUnknown* getVolumeValue () override;
	void setVolume (float normalized) override;
	double getSampleRate () override;
	bool previewFromPosition (FUnknown* medium, int64 frame) override;
	void setListener (FUnknown* object) override { listener = object; }
	FUnknown* getListener () override { return listener; }
	bool setSyncToTransport (bool sync) override;

	/** The volume value's changes reach the voice. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Stop" (posted by a voice that played out; "Voice" its serial):
	 * stops that preview; true. */
	int32 handleMessage (FMessage* message) override;

	uint16 getFlags () const { return flags; }
	/** Blocks a synced preview's read-ahead did not hold when the audio
	 * thread asked (0 for other previews and without one). */
	int32 countMissedBlocks () const;
	/** Whether the preview has read frames ahead of what the device played,
	 * or everything there is (true without a preview). */
	bool isReadAhead (int64 frames) const;

private:
	/** The output's layer, the tap installed; null without a device. */
	Tirox::Layer* outputLayer ();
	/** Plays frames [from, to) of the stream (its frames) or of the
	 * playlist (the engine's) with a new voice, looping back to loopFrom;
	 * the old voice goes first. */
	bool startVoice (AudioStream* source, IAudioPlaylist* list, int64 loopFrom, int64 from, int64 to);
	/** preview, and previewFromPosition with from at or above 0 (the whole
	 * medium heard from that frame in transport mode, the transport stopped,
	 * never ended by its start). */
	bool startPreview (FUnknown* medium, int64 first, int64 count, int64 from);
	/** The mixer's preview channel, opened for this previewer (null
	 * without a mixer, or when the mixer refuses: recording). */
	IKpxPreviewChannel* previewChannel ();
	/** Whether the listener lets the preview play beside a running
	 * transport (IAudioPreviewListenerOptions). */
	bool mayPlayBesideTransport () const;
	/** The voice goes (releaseVoice), then the mixer's preview channel is
	 * given back when this one has it. */
	void releaseChannel ();
	/** The renderer of frames [first, first + count) of the stream (its
	 * frames, read at the device's rate) or of the playlist (the engine's
	 * frames); null when the stream does not open or there is neither. */
	std::unique_ptr<KPXRenderer> createRenderer (AudioStream* stream, IAudioPlaylist* list, int64 first, int64 count);
	/** The voice leaves the output and is deleted (its thread joined). */
	void releaseVoice ();
	float currentGain () const;
	/** The window frame (0 to the length) after played frames of the
	 * voice (device frames). */
	int64 windowFrame (int64 played, bool looping) const;

	std::unique_ptr<KpxPreviewOutput> output;
	std::unique_ptr<KpxPreviewVoice> voice;
	IPtr<Tirox::Layer> chosenLayer;
	IPtr<Tirox::Layer> tappedLayer;
	IPtr<FUnknown> medium;          ///< what plays, one reference
	IPtr<UFloatValue> volume;
	IPtr<AudioStream> source;       ///< the medium's stream
	IPtr<IAudioPlaylist> segments;  ///< or the medium's segments
	double deviceRate = 0;          ///< the rate the voice plays at
	bool transportPlay = false;     ///< from a position: its own clock, the transport stopped
	FUnknown* listener = nullptr;   ///< borrowed
	int64 start = 0;                ///< first frame of the window (source frames)
	int64 end = 0;                  ///< frame after it
	int64 playedOffset = 0;         ///< window frame the voice began at
	int32 serial = 0;               ///< of the current voice
	uint16 flags = 0;
	bool exclusive = true; ///< the channel is opened stopping the transport
};
