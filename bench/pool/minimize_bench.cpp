// Minimising a clip's file: a one-hour mono 16-bit 48 kHz take played by ten
// events of 30 s each, written as a minimised copy (the save-to-a-new-folder
// use: the source stays), against libsndfile copying the same ranges with
// the same silences between them in the same block size.
#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audiocluster.h"
#include "core/iptr.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "pool/ppool.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Times the making of a file that holds just the ranges ten events play out of an hour-long take,
// once through the clip editing code and once through libsndfile. hourTake writes the take on its
// first call, before either timed loop, and eventOffset gives both sides the same ranges.
// minimizeOurs has to put its clip and events back before each pass, while minimizeLibsndfile
// opens both files anew and keeps no position between passes.
constexpr int64 kRate = 48000;
constexpr int64 kHour = kRate * 3600;
constexpr int32 kEvents = 10;
constexpr int64 kEventFrames = kRate * 30;
// 2,400 frames, or 50 ms, of silence between two ranges.
constexpr int64 kGap = kRate / 20;
constexpr int32 kBlock = 8192;

// Each byte becomes one UTF-16 unit, so the path has to be plain ASCII.
IPtr<FNPath> minimizePath (const fs::path& path, int16 kind = FPath::kFile)
{
	const std::string text = path.string ();
	return adoptPtr (new FNPath (std::u16string (text.begin (), text.end ()).c_str (), kind));
}

/** The take (made once): frame i holds i & 0x7fff. */
const fs::path& hourTake ()
{
	static fs::path made = [] {
		registerWaveFileHandler ();
		const fs::path folder = fs::temp_directory_path () / "vd-minimize-bench";
		fs::create_directories (folder / "Audio");
		const fs::path take = folder / "Audio" / "hour.wav";
		auto file = adoptPtr (new AudioFile (minimizePath (take).get (), true));
		file->setChannelCount (1);
		file->setSampleSize (16);
		file->setSampleRate (float (kRate));
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		std::vector<int16> block (kBlock);
		// Whole blocks only: 21,094 of them make 172,802,048 frames, 2,048 more than the hour.
		for (int64 done = 0; done < kHour; done += kBlock)
		{
			for (int32 i = 0; i < kBlock; i++)
				block[size_t (i)] = int16 ((done + i) & 0x7fff);
			stream->write (kBlock, block.data ());
		}
		stream->close ();
		stream->release ();
		return take;
	}();
	return made;
}

int64 eventOffset (int32 index)
{
	// Ranges start six minutes apart, the first seven seconds in: index 0 gives 336,000 and index
	// 9 gives 155,856,000, from where 30 s still end well inside the take.
	return index * (kHour / kEvents) + kRate * 7;
}

void minimizeOurs (benchmark::State& state)
{
	const fs::path& take = hourTake ();
	const fs::path copy = take.parent_path ().parent_path () / "copy.wav";
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	root->setLength (7200.);
	IPtr<MListNode> node = IPtr<MListNode>::adopt (new MListNode (u"Takes"));
	IPtr<MTrack> record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
	root->getTrackList ()->insertChild (new MTrackEvent (node.get (), record.get ()));
	IPtr<PPool> pool = adoptPtr (new PPool (minimizePath (take.parent_path ().parent_path (), FPath::kFolder).get ()));
	auto clip = adoptPtr (new PAudioClip (minimizePath (take).get ()));
	clip->setRoot (root.get ());
	pool->addMedium (clip.get (), pool->getAudioFolderEntry ());
	// Plain pointers, used again in each pass, so the events have to stay alive under node until
	// the loop is done.
	std::vector<MAudioEvent*> events;
	for (int32 i = 0; i < kEvents; i++)
	{
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (i * 40.);
		event->setLength (double (kEventFrames));
		node->insertChild (event);
		events.push_back (event);
	}
	for (auto _ : state)
	{
		// Each pass needs the clip on the hour file and the events at their offsets in it; putting
		// them back is set-up and stays off the clock.
		state.PauseTiming ();
		// Back on the whole take.
		clip->setStream (IPtr<AudioCluster>::adopt (new AudioCluster (minimizePath (take).get (), false)).get (),
		                 true);
		for (int32 i = 0; i < kEvents; i++)
			events[size_t (i)]->setOffset (double (eventOffset (i)));
		state.ResumeTiming ();
		if (!MAudioEditMethods::minimizeClipFile (clip.get (), false, nullptr, minimizePath (copy).get (), nullptr))
			state.SkipWithError ("minimising failed");
	}
	// Ten ranges of 1,440,001 frames of two bytes are 28,800,020 bytes a pass. The silence is left
	// out here and in minimizeLibsndfile, so the two rates compare.
	state.SetBytesProcessed (state.iterations () * kEvents * (kEventFrames + 1) * 2);
	fs::remove (copy);
}

void minimizeLibsndfile (benchmark::State& state)
{
	const fs::path& take = hourTake ();
	const fs::path copy = take.parent_path ().parent_path () / "copy-sndfile.wav";
	std::vector<int16> buffer (kBlock);
	const std::vector<int16> silence (size_t (kGap), 0);
	for (auto _ : state)
	{
		// libsndfile wants the format field zero when it opens a WAV file for reading.
		SF_INFO in {};
		SNDFILE* source = sf_open (take.string ().c_str (), SFM_READ, &in);
		SF_INFO out {};
		out.samplerate = int (kRate);
		out.channels = 1;
		out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
		SNDFILE* target = sf_open (copy.string ().c_str (), SFM_WRITE, &out);
		for (int32 i = 0; i < kEvents; i++)
		{
			sf_seek (source, eventOffset (i), SEEK_SET);
			// 1,440,001 frames take 175 full blocks and a last one of 6,401. Counting down by want
			// rather than got ends the loop even after a short read.
			for (int64 left = kEventFrames + 1; left > 0;)
			{
				const sf_count_t want = std::min<int64> (left, kBlock);
				const sf_count_t got = sf_readf_short (source, buffer.data (), want);
				sf_writef_short (target, buffer.data (), got);
				left -= want;
			}
			// Nine gaps for ten ranges; none follows the last.
			if (i + 1 < kEvents)
				sf_writef_short (target, silence.data (), kGap);
		}
		sf_close (target);
		sf_close (source);
	}
	state.SetBytesProcessed (state.iterations () * kEvents * (kEventFrames + 1) * 2);
	fs::remove (copy);
}

} // namespace

BENCHMARK (minimizeOurs)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (minimizeLibsndfile)->Unit (benchmark::kMillisecond)->UseRealTime ();
