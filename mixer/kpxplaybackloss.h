// Frames lost in playback told to the user. An audio channel that plays a
// block its time buffer does not hold plays silence there and counts the
// frames (KPXAudioChannel::countLostFrames, on the audio thread); the mixer's
// idle step hands the new counts to this report, which tells the user once
// per run of the transport, naming the track (and how many others lost audio
// with it) and how long it was silent, and logs what the run lost in all when
// it ends (never a line per idle step: a disk that stays behind would flood
// the log).
// Main thread.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

class KPXAudioChannel;
class KPXChannel;

class KpxPlaybackLossReport
{
public:
	/** How long the program's message about a loss stays on screen. */
	static constexpr int32 kToldMilliseconds = 8000;

	/** Takes the untold lost frames of the audio channels; with some, logs
	 * them up and (first time in the run) posts the program's transient
	 * message about it. transportRunning: whether the transport plays now
	 * (past its start's lead-in; a start after a stop lets the next loss be
	 * told again). Only frames a channel lost while the transport played
	 * count (KPXAudioChannel::takeUntoldLostFrames): those of a stopped
	 * transport, of a start's lead-in and of a stop are not among them
	 * (silence was all there was to play; the loaders of takes just placed
	 * or opened may not have served them yet), while those of a run's first
	 * moments before a step saw it and of its last after its last step are,
	 * and belong to that run. An armed channel plays its input, not its takes, and while
	 * the transport records the recorder tells what went wrong: their
	 * frames are taken and nothing is told; so are those of a channel
	 * whose playlist holds no audio (KPXAudioChannel::hasAudioToPlay): an
	 * empty or muted track lost nothing. */
	void step (const std::vector<KPXChannel*>& audioChannels, double sampleRate, bool transportRunning,
	           bool transportRecording = false);

	/** How many losses were told (tests). */
	int32 countTold () const { return told; }
	/** Whether the last step saw the transport run (tests wait on it). */
	bool sawTransportRunning () const { return wasRunning; }
	/** The words told last, empty before any. */
	const std::u16string& getLastTold () const { return lastTold; }

	/** The words for a loss: the first track's name, how many other tracks
	 * lost audio and the first track's silence in seconds. */
	static std::u16string describe (const std::u16string& track, int32 others, double seconds);

private:
	/** The run's total to the log (when it lost anything). */
	void logRun ();
	/** Logs and posts the words of the run's first loss. */
	void tell (KPXAudioChannel& first, int32 others, int64 firstFrames, double sampleRate);

	bool toldThisRun = false;
	int64 runFrames = 0;
	int32 runTracks = 0;
	bool wasRunning = false;
	bool wasRecording = false;
	int32 told = 0;
	std::u16string lastTold;
};
