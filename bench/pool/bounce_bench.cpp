// Bouncing a take: a one-hour mono 24-bit 48 kHz take played by one event
// with a fade-in and a fade-out of a second each at half volume, bounced
// into a 24-bit file of the pool's audio folder, against a plain loop that
// reads the take with libsndfile, applies the same gain curve and writes it
// with libsndfile in the same block size.
#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "audio/tracks/maudiotrack.h"
#include "core/iptr.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "model/tracks/mtracklist.h"
#include "pool/ppool.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int64 kRate = 48000;
// 172,800,000 frames, which is 17,280 full blocks of kBlock, so the loop that writes the take ends
// exactly on the hour.
constexpr int64 kHour = kRate * 3600;
constexpr int64 kFade = kRate;
constexpr int32 kBlock = 10000;
constexpr float kGain = 0.5f;

// Widens the path byte by byte into UTF-16 units, which holds for ASCII paths. The temporary
// string lives until the constructor returns.
IPtr<FNPath> bouncePath (const fs::path& path, int16 kind = FPath::kFile)
{
	const std::string text = path.string ();
	return adoptPtr (new FNPath (std::u16string (text.begin (), text.end ()).c_str (), kind));
}

/** A project at 48 kHz and 24 bits. */
struct BounceDocument : IRootDocument
{
	double getNominalSampleRate () override { return double (kRate); }
	double getSampleRate () override { return double (kRate); }
	int32 getBitDepth () override { return 24; }
};

const fs::path& bounceFolder ()
{
	static fs::path folder = fs::temp_directory_path () / "vd-bounce-bench";
	return folder;
}

/** The take (made once): a 24-bit saw. */
const fs::path& bounceTake ()
{
	// Runs on the first call only, so both benchmarks read the same file. It also registers the
	// wave handler, so call this before opening any wave file.
	static fs::path made = [] {
		registerWaveFileHandler ();
		fs::create_directories (bounceFolder ());
		const fs::path take = bounceFolder () / "hour.wav";
		auto file = adoptPtr (new AudioFile (bouncePath (take).get (), true));
		file->setChannelCount (1);
		file->setSampleSize (24);
		file->setSampleRate (float (kRate));
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		std::vector<uint8> block (size_t (kBlock) * 3);
		for (int64 done = 0; done < kHour; done += kBlock)
		{
			for (int32 i = 0; i < kBlock; i++)
			{
				// Computed in 64 bits, since the product reaches about 1.7e11. The result stays
				// within -4,000,000 to 3,999,999, inside the 24-bit range; frame 0 gives
				// -4,000,000 and the saw wraps about every 8,188 frames.
				const int32 value = int32 (((done + i) * 977) % 8000000) - 4000000;
				// Packs the sample low byte first, as WAV stores it: -4,000,000 becomes 00 F7 C2.
				block[size_t (i) * 3] = uint8 (value);
				block[size_t (i) * 3 + 1] = uint8 (value >> 8);
				block[size_t (i) * 3 + 2] = uint8 (value >> 16);
			}
			stream->write (kBlock, block.data ());
		}
		stream->close ();
		stream->release ();
		return take;
	}();
	return made;
}

void bounceOurs (benchmark::State& state)
{
	// Comes before the timed loop, so making the take is never measured.
	const fs::path& take = bounceTake ();
	PPool::install ();
	audiotest::KernelScope kernels (false); // the sample kernels the program installs at start-up
	BounceDocument document;
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (&document));
	root->setLength (7200.);
	root->setWorkingDirectory (bouncePath (bounceFolder (), FPath::kFolder).get ());
	auto* track = new MAudioTrackEvent (root.get (), MTrackConnection (), u"Bounce Bench");
	root->getTrackList ()->insertChild (track);
	IPtr<MEditContext> context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
	auto clip = adoptPtr (new PAudioClip (bouncePath (take).get ()));
	clip->setRoot (root.get ());
	auto* event = new MAudioEvent (clip.get ());
	event->setStart (0.);
	// Start, length and fades are given in sample frames here, not seconds.
	event->setLength (double (kHour));
	event->setVolume (kGain);
	event->setFadeInLength (double (kFade));
	event->setFadeOutLength (double (kFade));
	FCast<MListNode> (track->getChildNode ())->insertChild (event);
	for (auto _ : state)
	{
		BounceRequest request;
		request.events = {event};
		request.tracks = {context.get ()};
		// Keeping the event lets the next round bounce the same one again.
		request.replaceChoice = 2; // keep the event
		request.showProgress = false;
		MCommandPreparer preparer (root.get ());
		std::vector<PAudioClip*> made;
		const bool done = MAudioEditMethods::bounceTracks (request, preparer, &made, nullptr);
		// One event on one track must yield exactly one new clip.
		if (!done || made.size () != 1)
		{
			state.SkipWithError ("bouncing failed");
			// SkipWithError does not leave the loop by itself.
			break;
		}
		// Deletes the round's result off the clock; otherwise each round would leave about 518 MB
		// on disk.
		state.PauseTiming ();
		for (PAudioClip* bounced : made)
			if (FPath* path = bounced->getContentPath (0))
				FNFileSystem::instance ().deleteFile (*path);
		state.ResumeTiming ();
	}
	// Three bytes a frame, counted once although the audio is both read and written. The
	// libsndfile loop counts the same way, so the two rates compare directly.
	state.SetBytesProcessed (state.iterations () * kHour * 3);
}

void bounceLibsndfile (benchmark::State& state)
{
	const fs::path& take = bounceTake ();
	const fs::path copy = bounceFolder () / "copy-sndfile.wav";
	std::vector<float> buffer (kBlock);
	for (auto _ : state)
	{
		// libsndfile expects a zeroed format when it opens a file for reading, and fills the
		// struct in itself.
		SF_INFO in {};
		SNDFILE* source = sf_open (take.string ().c_str (), SFM_READ, &in);
		SF_INFO out {};
		out.samplerate = int (kRate);
		out.channels = 1;
		out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
		SNDFILE* target = sf_open (copy.string ().c_str (), SFM_WRITE, &out);
		for (int64 at = 0; at < kHour;)
		{
			// Asks for no more than what is left of the hour. A read may return fewer frames, so
			// the position moves on by what was actually read.
			const sf_count_t got = sf_readf_float (source, buffer.data (), std::min<int64> (kBlock, kHour - at));
			if (got <= 0)
				break;
			for (sf_count_t i = 0; i < got; i++)
			{
				const int64 x = at + i;
				double gain = kGain;
				// Rises linearly up to the event's volume: frame 0 is silent, frame 24,000 has
				// gain 0.25, and from frame 48,000 it stays at 0.5.
				if (x < kFade)
					gain *= double (x) / double (kFade);
				else if (x >= kHour - kFade)
					gain *= 1. - double (x - (kHour - kFade)) / double (kFade + 5);
				buffer[size_t (i)] = float (buffer[size_t (i)] * gain);
			}
			sf_writef_float (target, buffer.data (), got);
			at += got;
		}
		// Closing completes the file's header, so it belongs to the measured work.
		sf_close (target);
		sf_close (source);
	}
	state.SetBytesProcessed (state.iterations () * kHour * 3);
	// Each round overwrites the same copy, so one removal at the end is enough.
	fs::remove (copy);
}

} // namespace

// Wall-clock time also counts waiting on the disk and work on other threads. Two rounds are fixed
// because each one processes a full hour.
BENCHMARK (bounceOurs)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (2);
BENCHMARK (bounceLibsndfile)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (2);
