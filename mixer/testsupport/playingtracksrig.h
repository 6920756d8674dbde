// A mixer of audio channels, each playing its own take out of its time
// buffer through its chain into the stereo output bus and from there through
// the output channel to the test driver, the program's recorder on the
// root, at 48 kHz on virtual time: the rig of the playback and project
// mixer benchmarks. Header only.
#pragma once

#include "mixer/testsupport/audiochannelrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/testaudiostream.h"

#include <functional>
#include <vector>

namespace EngineTest {

struct PlayingTracksRig : IOChannelRig
{
	static constexpr double kRate = 48000;
	KPXRecorder recorder;
	std::vector<IPtr<audiotest::MemoryAudioStream>> streams;
	std::vector<IPtr<Playlist>> playlists;
	std::vector<KPXAudioChannel*> channels;
	int32 frames = 0;
	int32 ring = 0;
	/** The takes' channels: 1, or 2 (a stereo track, the second channel
	 * sample (track, frame + kRightShift)). */
	int32 trackChannels = 1;
	static constexpr int32 kRightShift = 37;
	std::function<float (int32, int32)> sample;

	/** tracks channels, each a take of frames frames (sample (track,
	 * frame)) held whole in a time buffer of ring frames; with
	 * trackChannels 2 stereo tracks and takes. */
	PlayingTracksRig (int32 tracks, int32 frames, int32 ring, int32 block, const std::function<float (int32, int32)>& sample,
	                  int32 trackChannels = 1)
	: IOChannelRig (2, true, kRate, block), frames (frames), ring (ring), trackChannels (trackChannels), sample (sample)
	{
		timer->setReference (0.0, 0.0);
		recorder.setRoot (root);
		KPXRecorder::setInstance (&recorder);
		mixer->createOutputBusOfType (u"Stereo Out", ASpeakerArrangement::kStereo, true);
		for (int32 t = 0; t < tracks; t++)
			addTrack (t);
		root->resumeAllPending ();
	}
	/** One more channel playing its take (sample (track, frame)) into the
	 * stereo output; the caller resumes the root's pending units. Null
	 * when the mixer makes none. */
	KPXAudioChannel* addTrack (int32 track)
	{
		auto* channel = FCast<KPXAudioChannel> (mixer->createChannel (track, KPXChannel::kAudioChannel));
		if (!channel)
			return nullptr;
		auto stream = adoptPtr (new audiotest::MemoryAudioStream (
		    audiotest::streamFormat (float (kRate), int16 (trackChannels), 32, 2), frames));
		auto* samples = reinterpret_cast<float*> (stream->data.data ());
		for (int32 f = 0; f < frames; f++)
			for (int32 c = 0; c < trackChannels; c++)
				samples[size_t (f) * size_t (trackChannels) + size_t (c)] = sample (track, f + c * kRightShift);
		auto playlist = adoptPtr (new Playlist);
		playlist->segments = {makeSegment (stream.get (), 0, frames, 0)};
		if (trackChannels == 2)
			channel->setArrangement (ASpeakerArrangement (ASpeakerArrangement::kStereo));
		channel->setOutputBus (mixer->getOutputChannel (0)->getInputBus ());
		channel->setPlaylist (playlist.get ());
		channel->setupTimeBuffer (trackChannels, ring);
		channel->getTimeBuffer ().fill (0, frames);
		streams.push_back (stream);
		playlists.push_back (playlist);
		channels.push_back (channel);
		return channel;
	}
	~PlayingTracksRig ()
	{
		for (KPXAudioChannel* channel : channels)
		{
			channel->setPlaylist (nullptr);
			mixer->removeChannel (channel);
		}
		root->resumeAllPending ();
		recorder.stopEngine ();
		KPXRecorder::setInstance (nullptr);
	}
	/** One block; back to the start before the takes end (not apart: a
	 * locate is part of playing). */
	void play ()
	{
		step (1);
		if (root->getSamplePosition (true) > frames - 4 * driver.getBlockSize ())
		{
			timer->setReference (double (driver.getDevicePosition ()) / kRate, 0.0);
			step (1);
		}
	}
	/** Frames the time buffers did not hold. */
	int64 lostFrames () const
	{
		int64 lost = 0;
		for (KPXAudioChannel* channel : channels)
			lost += channel->countLostFrames ();
		return lost;
	}
};

} // namespace EngineTest
