// Playback from disk: 64 audio channels each loading a second of its own
// mono 24-bit WAVE file (the loaders' work: the channel's readFrames through
// the playlist and the accessor kept open) against libsndfile reading the
// same seconds of the same files (sf_seek and sf_readf_float into float
// lines, the files kept open), both walking through the files second by
// second.
//
// Ratio: engine / libsndfile.
#include "mixer/kpxaudiochannel.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kTracks = 64;
// A load is one second, so this is the frame count of each read as well as the sample rate. A file
// holds 8 * 48000 = 384000 frames.
constexpr int32 kRate = 48000;
/** Seconds per file: the walk wraps around after them. */
constexpr int32 kSeconds = 8;

// Creates the mono test files in a fresh temporary folder and deletes the folder again on
// destruction. Both benchmarks take their paths from here, so they read identical data.
struct Files
{
	std::string folder;
	std::vector<std::string> paths;

	Files ()
	{
		// mkdtemp overwrites the six X characters in place, so it needs a writable string. On
		// failure it returns null, folder stays empty and the loop below writes no file.
		std::string pattern = (std::filesystem::temp_directory_path () / "vdbenchXXXXXX").string ();
		char* made = ::mkdtemp (pattern.data ());
		folder = made ? made : "";
		std::vector<float> data (size_t (kRate) * kSeconds);
		// A ramp repeating every 4096 samples: f = 0 gives -0.5, f = 2048 gives 0 and f = 4095
		// just under 0.5, so nothing clips in the 24-bit format.
		for (size_t f = 0; f < data.size (); f++)
			data[f] = float (int64 (f % 4096) - 2048) / 4096.f;
		for (int32 i = 0; i < kTracks && !folder.empty (); i++)
		{
			paths.push_back (folder + "/track" + std::to_string (i) + ".wav");
			SF_INFO info {};
			info.samplerate = kRate;
			info.channels = 1;
			info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
			if (SNDFILE* file = sf_open (paths.back ().c_str (), SFM_WRITE, &info))
			{
				sf_writef_float (file, data.data (), sf_count_t (data.size ()));
				sf_close (file);
			}
		}
	}
	~Files ()
	{
		// The error_code overload reports failure without throwing, which matters because an
		// exception leaving a destructor ends the program.
		std::error_code error;
		std::filesystem::remove_all (folder, error);
	}
};

Files& files ()
{
	// Built on the first call, which both benchmarks make before their timed loop, and destroyed
	// at program exit.
	static Files made;
	return made;
}

void AudioChannelLoads (benchmark::State& state)
{
	const bool wave = registerWaveFileHandler ();
	{
		AudioChannelRig rig;
		// The rig brings the first channel, so the loop adds 63.
		std::vector<KPXAudioChannel*> channels {rig.channel};
		while (int32 (channels.size ()) < kTracks)
			channels.push_back (FCast<KPXAudioChannel> (rig.mixer->createChannel (0, KPXChannel::kAudioChannel)));
		rig.root->resumeAllPending ();
		std::vector<IPtr<Playlist>> playlists;
		for (int32 i = 0; i < kTracks; i++)
		{
			std::u16string wide (files ().paths[size_t (i)].begin (), files ().paths[size_t (i)].end ());
			auto native = adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
			auto file = adoptPtr (new AudioFile (native.get ()));
			file->open ();
			auto segment = adoptPtr (new PAudioSegment (static_cast<AudioStream*> (file.get ())));
			segment->setStart (0);
			// In seconds, unlike the frame positions passed to readFrames.
			segment->setLength (kSeconds);
			auto playlist = adoptPtr (new Playlist);
			playlist->segments.push_back (segment);
			channels[size_t (i)]->setPlaylist (playlist.get ());
			playlists.push_back (playlist);
		}
		std::vector<float> line (kRate);
		float* lines[1] = {line.data ()};
		int64 second = 0;
		int64 failed = 0;
		for (auto _ : state)
		{
			// Second 7 covers frames 336000 to 384000, exactly the file's end, and then the walk
			// wraps to 0. All channels fill the same line; a read that returns any other count
			// than kRate adds one to failed.
			for (KPXAudioChannel* channel : channels)
				failed += channel->readFrames (second * kRate, kRate, 1, lines) != kRate;
			second = (second + 1) % kSeconds;
			benchmark::DoNotOptimize (line.data ());
		}
		// Detaches the playlists while channels and playlists both still exist.
		for (KPXAudioChannel* channel : channels)
			channel->setPlaylist (nullptr);
		state.SetItemsProcessed (state.iterations () * int64 (kRate) * kTracks);
		state.counters["failed"] = double (failed);
	}
	// The inner scope has already destroyed the rig, playlists and files, so none outlives the
	// handler.
	if (wave)
		unregisterWaveFileHandler ();
}

void LibsndfileLoads (benchmark::State& state)
{
	std::vector<SNDFILE*> opened;
	for (const std::string& path : files ().paths)
	{
		// libsndfile expects a zeroed format field when opening for reading.
		SF_INFO info {};
		opened.push_back (sf_open (path.c_str (), SFM_READ, &info));
	}
	std::vector<float> line (kRate);
	int64 second = 0;
	int64 failed = 0;
	for (auto _ : state)
	{
		for (SNDFILE* file : opened)
		{
			// Needed at the wrap, where the previous read left the position at the file's end.
			sf_seek (file, second * kRate, SEEK_SET);
			failed += sf_readf_float (file, line.data (), kRate) != kRate;
		}
		second = (second + 1) % kSeconds;
		benchmark::DoNotOptimize (line.data ());
	}
	for (SNDFILE* file : opened)
		sf_close (file);
	state.SetItemsProcessed (state.iterations () * int64 (kRate) * kTracks);
	state.counters["failed"] = double (failed);
}

} // namespace

// The count is fixed so that both sides do equal work: 480 iterations are 60 full walks through
// the 8 seconds.
BENCHMARK (AudioChannelLoads)->Iterations (480)->Unit (benchmark::kMillisecond);
BENCHMARK (LibsndfileLoads)->Iterations (480)->Unit (benchmark::kMillisecond);
