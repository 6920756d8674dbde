// Backing up with "minimize" a project of 64 one-minute takes (mono, 16-bit,
// 48 kHz WAVE files) each played for a tenth (6 s from its middle) by one
// event: the back-up writes a file of each used range (one frame more at
// the end) into the copy's Audio folder, the clips take them and the
// project file is written there; next to it what a user would do instead,
// copying the same used ranges with libsndfile into 64 files in blocks of
// 8192 frames, as a user's copy loop would. The ratio (back-up over
// libsndfile) is printed after the run.
// One-minute takes stand in for one-hour ones so the benchmark fits a
// developer's disk; both sides scale with the bytes written.
#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/project/projectbackup.h"
#include "app/project/projectio.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audiocluster.h"
#include "audio/tracks/maudiotrack.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "pool/ppool.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Measures backUpProject on a shared project against a plain copy loop over the same frames, with
// the mean seconds per pass of both kept in minBackupReport. A back-up changes the project it
// works on, so restore puts clips, offsets and paths back before every back-up pass and once after
// the last. The dialogs a user would answer are replaced by callbacks in BackupServices. Both
// benchmarks share the Backup folder, emptied outside the timed part, and the static report prints
// the ratio and removes the temporary folder at program exit.
constexpr int kMinTakes = 64;
constexpr int64 kMinFrames = 48000 * 60;
// 2880000 / 10 = 288000 frames, and (2880000 - 288000) / 2 = 1296000 as the offset, which leaves
// equal unused parts before and after the range.
constexpr int64 kMinUsedFrames = kMinFrames / 10;
constexpr int64 kMinOffset = (kMinFrames - kMinUsedFrames) / 2;
constexpr int32 kMinBlock = 8192;

IPtr<FNPath> minBackupPath (const std::filesystem::path& path, int16 kind)
{
	auto native = adoptPtr (new FNPath (kind));
	native->setNativePath (path.string ().c_str ());
	native->setKind (kind);
	return native;
}

struct MinBackupProject
{
	std::filesystem::path folder;
	std::filesystem::path project;
	IPtr<PArrangement> document;
	IPtr<PAppVersion> version = adoptPtr (new PAppVersion (u"Velora Dozu", u"Version 1.1.1", 400, u""));
	std::vector<std::string> takes;
	std::vector<IPtr<PAudioClip>> clips;
	// Raw pointers beside the track's children, kept so that restore can reset the offsets; they
	// are valid only while the track holds the events.
	std::vector<MAudioEvent*> events;
	PPool* pool = nullptr;

	// Writes the takes through the program's own AudioFile rather than libsndfile. The wave
	// handler is registered and the pool installed before anything that relies on them is made.
	MinBackupProject ()
	{
		std::string pattern = (std::filesystem::temp_directory_path () / "vdbench-XXXXXX").string ();
		folder = ::mkdtemp (pattern.data ());
		project = folder / "Session";
		std::filesystem::create_directories (project / "Audio");
		registerWaveFileHandler ();
		PPool::install ();
		document = adoptPtr (new PArrangement (minBackupPath (project, FPath::kFolder).get ()));
		MRoot* root = document->getRoot ();
		root->setSetupAttributes (adoptPtr (new FAttributes).get ());
		pool = FCast<PPool> (root->getPoolObject ());
		auto* track = new MAudioTrackEvent (root, MTrackConnection (), u"Input 1");
		root->getTrackList ()->insertChild (track);
		std::vector<int16> samples (static_cast<size_t> (kMinFrames));
		// The index is 64-bit and the values run from -10000 to 9999, so they fit int16 without
		// clipping.
		for (int64 i = 0; i < kMinFrames; i++)
			samples[size_t (i)] = int16 ((i * 37) % 20000 - 10000);
		for (int t = 0; t < kMinTakes; t++)
		{
			char name[64];
			std::snprintf (name, sizeof (name), "Take %02d.wav", t + 1);
			takes.push_back ((project / "Audio" / name).string ());
			auto path = minBackupPath (takes.back (), FPath::kFile);
			auto file = adoptPtr (new AudioFile (path.get (), true));
			file->setChannelCount (1);
			file->setSampleSize (16);
			file->setSampleRate (48000.f);
			if (AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite))
			{
				stream->write (int32 (kMinFrames), samples.data ());
				// The stream is closed and let go before the clip is made on the same path, so the
				// clip meets a finished file.
				stream->close ();
				stream->release ();
			}
			auto clip = adoptPtr (new PAudioClip (path.get ()));
			pool->addMedium (clip.get ());
			auto* event = new MAudioEvent (clip.get ());
			event->setStart (double (t) * 60.0 * 48000.0);
			event->setOffset (double (kMinOffset));
			event->setLength (double (kMinUsedFrames));
			track->getChildNode ()->insertChild (event);
			clips.push_back (clip);
			events.push_back (event);
		}
		// Has to come last: it needs the pool, the document and the filled lists of takes, clips
		// and events.
		restore ();
	}
	/** Back on the whole takes in the session folder. */
	void restore ()
	{
		// The three lists run in parallel: index i is the same take in each. Start and length are
		// not reset here, only the stream and the offset.
		for (size_t i = 0; i < clips.size (); i++)
		{
			auto cluster = IPtr<AudioCluster>::adopt (new AudioCluster (minBackupPath (takes[i], FPath::kFile).get (), false));
			clips[i]->setStream (cluster.get (), true);
			events[i]->setOffset (double (kMinOffset));
		}
		pool->setWorkingDirectory (minBackupPath (project, FPath::kFolder).get ());
		document->setPath (minBackupPath (project / "Session.vxpr", FPath::kFile).get ());
	}
};

MinBackupProject* sharedMinProject = nullptr;
MinBackupProject& minProject ()
{
	if (!sharedMinProject)
		sharedMinProject = new MinBackupProject;
	return *sharedMinProject;
}

// Answers every question with 0 at once, so a pass never waits for a user.
int32 minBackupQuietAsk (const char16*, int32, const char16*, const char16*, const char16*)
{
	return 0;
}

struct MinBackupReport
{
	std::map<std::string, double> times;
	~MinBackupReport ()
	{
		auto& t = times;
		// Missing times, as when a filter picks one benchmark, mean no ratio; the folder is
		// removed all the same.
		if (t.count ("backup") && t.count ("sndfile") && t["sndfile"] > 0)
			std::printf ("minimize back-up / libsndfile copying the used ranges: %.2f (%.1f ms / %.1f ms)\n",
			             t["backup"] / t["sndfile"], t["backup"] * 1e3, t["sndfile"] * 1e3);
		if (sharedMinProject)
		{
			std::error_code error;
			std::filesystem::remove_all (sharedMinProject->folder, error);
		}
	}
} minBackupReport;

std::filesystem::path minFreshTarget (MinBackupProject& p)
{
	std::filesystem::path target = p.folder / "Backup";
	std::error_code error;
	std::filesystem::remove_all (target, error);
	std::filesystem::create_directories (target);
	return target;
}

void MinimizeBackUpToFolder (benchmark::State& state)
{
	MinBackupProject& p = minProject ();
	ProjectDialogs::install ({&minBackupQuietAsk});
	std::filesystem::path target;
	BackupServices services;
	// Captures target by reference because the folder is assigned later, in each pass. detach
	// hands the path's reference over to the caller.
	services.chooseFolder = [&target] (FNPath*) { return minBackupPath (target, FPath::kFolder).detach (); };
	// Stands in for the user at the options dialog: enters a name, ticks minimize and closes it
	// with 1.
	services.runOptions = [] (PSaveToFolderDialog& dialog) {
		dialog.setText (PSaveToFolderDialog::kName, u"Session Small");
		dialog.setIntValue (PSaveToFolderDialog::kMinimize, 1);
		return dialog.close (1);
	};
	services.save = [&p] (PArrangement& document, FNPath& path) {
		ProjectWriteOptions options;
		options.version = p.version.get ();
		return writeProjectFile (document, path, options);
	};
	// Declared outside the loop because services keeps only its address.
	UProgressHook progress;
	services.progress = &progress;
	double elapsed = 0;
	for (auto _ : state)
	{
		state.PauseTiming ();
		// Restoring comes before the target is emptied, so the clips are off the previous pass's
		// files when those are deleted.
		p.restore ();
		target = minFreshTarget (p);
		state.ResumeTiming ();
		auto start = std::chrono::steady_clock::now ();
		if (!backUpProject (*p.document, services))
			state.SkipWithError ("back-up failed");
		elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
		state.PauseTiming ();
		// Checks the last take as a sample: a full one holds 5760000 bytes of audio, a reduced one
		// about a tenth. Existence is tested first because file_size throws for a missing file.
		if (!std::filesystem::exists (target / "Audio" / "Take 64.wav") ||
		    std::filesystem::file_size (target / "Audio" / "Take 64.wav") >= std::filesystem::file_size (p.takes.back ()))
			state.SkipWithError ("the takes were not reduced");
		// The timer must run again here, as the next pass begins by pausing it.
		state.ResumeTiming ();
	}
	minBackupReport.times["backup"] = elapsed / double (state.iterations ());
	// Bytes of audio per pass: 64 takes * 288001 frames * 2 bytes = 36864128, the same figure for
	// both benchmarks.
	state.SetBytesProcessed (state.iterations () * kMinTakes * (kMinUsedFrames + 1) * 2);
	// Leaves the shared project on the whole takes, since a later run empties the Backup folder.
	p.restore ();
}

void MinimizeCopyWithLibsndfile (benchmark::State& state)
{
	MinBackupProject& p = minProject ();
	std::vector<int16> buffer (kMinBlock);
	double elapsed = 0;
	for (auto _ : state)
	{
		state.PauseTiming ();
		const std::filesystem::path target = minFreshTarget (p);
		state.ResumeTiming ();
		auto start = std::chrono::steady_clock::now ();
		for (const std::string& take : p.takes)
		{
			SF_INFO in {};
			SNDFILE* source = sf_open (take.c_str (), SFM_READ, &in);
			SF_INFO out {};
			out.samplerate = 48000;
			out.channels = 1;
			out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
			const std::string copy = (target / std::filesystem::path (take).filename ()).string ();
			SNDFILE* written = sf_open (copy.c_str (), SFM_WRITE, &out);
			if (!source || !written)
			{
				state.SkipWithError ("libsndfile could not open a file");
				break;
			}
			sf_seek (source, kMinOffset, SEEK_SET);
			// 288001 frames make 35 blocks of 8192 and a last one of 1281. Counting down by the
			// frames asked for, not those read, ends the loop even after a short read.
			for (int64 left = kMinUsedFrames + 1; left > 0;)
			{
				const sf_count_t want = std::min<int64> (left, kMinBlock);
				const sf_count_t got = sf_readf_short (source, buffer.data (), want);
				sf_writef_short (written, buffer.data (), got);
				left -= want;
			}
			// Closing is inside the timed part, so completing the header counts towards the copy.
			sf_close (written);
			sf_close (source);
		}
		elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
	}
	minBackupReport.times["sndfile"] = elapsed / double (state.iterations ());
	state.SetBytesProcessed (state.iterations () * kMinTakes * (kMinUsedFrames + 1) * 2);
}

BENCHMARK (MinimizeCopyWithLibsndfile)->Unit (benchmark::kMillisecond)->UseRealTime ()->MinTime (2.0);
BENCHMARK (MinimizeBackUpToFolder)->Unit (benchmark::kMillisecond)->UseRealTime ()->MinTime (2.0);

} // namespace
