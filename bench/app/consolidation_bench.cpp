// Consolidating the audio of an export: 16 one-minute takes (mono, 24-bit,
// 48 kHz WAVE files), one event of 50 s on each, rendered with handles of
// 1 s and the event's volume into new 24-bit files through a filter's
// segment accessor, next to what a user would do instead: the same windows
// read as floats, scaled and written with libsndfile. The ratio
// (consolidation over libsndfile) is printed after the run.
#include "app/exchange/pdataaccessor.h"
#include "app/exchange/pprojectaccessor.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/wavefile.h"
#include "audio/tracks/maudiotrack.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "optimaudio/staticintfloatconverter.h"
#include "pool/ppool.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Times two ways of producing the same audio windows from one shared set of takes, and keeps the
// mean seconds per pass of both in consolidateReport. The project is built by the first call of
// consolidateProject, ahead of the measuring loop, and stays in memory until the program ends.
// Both benchmarks write into the same Media folder, which consolidateFreshTarget empties while the
// timer is paused. The static report prints the ratio in its destructor and then removes the
// temporary folder.
constexpr int kConsolidateTakes = 16;
constexpr int kConsolidateRate = 48000;
constexpr int kConsolidateFrames = kConsolidateRate * 60;
// In seconds. With the handles the window runs from 4 s to 56 s of a 60 s take, so neither handle
// is cut short by the file's ends.
constexpr double kConsolidateOffset = 5.0, kConsolidateLength = 50.0, kConsolidateHandle = 1.0;
constexpr float kConsolidateGain = 0.7f;

// The kind is set again after the path text, so the caller's kind holds whatever setting the text
// does to it.
IPtr<FNPath> consolidateBenchPath (const std::filesystem::path& path, int16 kind)
{
	auto native = adoptPtr (new FNPath (kind));
	native->setNativePath (path.string ().c_str ());
	native->setKind (kind);
	return native;
}

struct ConsolidateBenchProject
{
	std::filesystem::path folder;
	IPtr<PArrangement> document;
	std::vector<std::string> takes;
	MProject projects;

	// The order matters: the wave handler and the pool are in place before the arrangement is
	// made, since its root is then asked for a PPool and the clips open WAVE files.
	ConsolidateBenchProject ()
	{
		std::string pattern = (std::filesystem::temp_directory_path () / "vdbench-XXXXXX").string ();
		folder = ::mkdtemp (pattern.data ());
		std::filesystem::create_directories (folder / "Session" / "Audio");
		registerWaveFileHandler ();
		StaticIntFloatConverter::init ();
		PPool::install ();
		// Installs the address of a member, so this object must stay where it is for as long as
		// the projects are in use.
		MProject::install (&projects);
		document = adoptPtr (new PArrangement (consolidateBenchPath (folder / "Session", FPath::kFolder).get ()));
		MRoot* root = document->getRoot ();
		root->setSetupAttributes (adoptPtr (new FAttributes).get ());
		document->getArrangeSetup ()->sampleRate = float (kConsolidateRate);
		document->getArrangeSetup ()->sampleSize = 24;
		auto* pool = FCast<PPool> (root->getPoolObject ());
		auto* track = new MAudioTrackEvent (root, MTrackConnection (), u"Input 1");
		root->getTrackList ()->insertChild (track);
		std::vector<float> samples (kConsolidateFrames);
		// One ramp serves all takes. It wraps at 20000: i = 540 gives 19980 - 10000 = 9980, i =
		// 541 gives 17 - 10000 = -9983. Divided by 16384 it stays within about ±0.61, so nothing
		// clips.
		for (int i = 0; i < kConsolidateFrames; i++)
			samples[size_t (i)] = float ((i * 37) % 20000 - 10000) / 16384.f;
		for (int t = 0; t < kConsolidateTakes; t++)
		{
			char name[64];
			std::snprintf (name, sizeof (name), "Take %02d.wav", t + 1);
			takes.push_back ((folder / "Session" / "Audio" / name).string ());
			SF_INFO info {};
			info.samplerate = kConsolidateRate;
			info.channels = 1;
			info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
			SNDFILE* out = sf_open (takes.back ().c_str (), SFM_WRITE, &info);
			sf_writef_float (out, samples.data (), kConsolidateFrames);
			// Closing completes the WAVE header, so it has to come before the clip opens the file.
			sf_close (out);
			auto clip = adoptPtr (new PAudioClip (consolidateBenchPath (takes.back (), FPath::kFile).get ()));
			pool->addMedium (clip.get ());
			auto* event = new MAudioEvent (clip.get ());
			event->setStart (t * 70.0);
			// Length and offset are given in sample frames: 50 s is 2400000 and 5 s is 240000.
			event->setLength (kConsolidateLength * kConsolidateRate);
			event->setOffset (kConsolidateOffset * kConsolidateRate);
			event->setVolume (kConsolidateGain);
			track->getChildNode ()->insertChild (event);
		}
	}
};

// A plain pointer, so the report's destructor can still read it at program exit; it stays null
// when neither benchmark has run.
ConsolidateBenchProject* sharedConsolidateProject = nullptr;
ConsolidateBenchProject& consolidateProject ()
{
	if (!sharedConsolidateProject)
		sharedConsolidateProject = new ConsolidateBenchProject;
	return *sharedConsolidateProject;
}

struct ConsolidateRatioReport
{
	std::map<std::string, double> times;
	~ConsolidateRatioReport ()
	{
		auto& t = times;
		// Both times are needed, so a run filtered down to one benchmark prints no ratio.
		if (t.count ("ours") && t.count ("sndfile") && t["sndfile"] > 0)
			std::printf ("consolidation with handles / libsndfile copy of the same frames: %.2f (%.1f ms / %.1f ms)\n",
			             t["ours"] / t["sndfile"], t["ours"] * 1e3, t["sndfile"] * 1e3);
		if (sharedConsolidateProject)
		{
			// The error code overload keeps a failed removal from throwing out of a destructor.
			std::error_code error;
			std::filesystem::remove_all (sharedConsolidateProject->folder, error);
		}
	}
} consolidateReport;

// Every pass starts with an empty folder, so no pass finds or overwrites the files of the one
// before.
std::filesystem::path consolidateFreshTarget (ConsolidateBenchProject& p)
{
	std::filesystem::path target = p.folder / "Media";
	std::error_code error;
	std::filesystem::remove_all (target, error);
	std::filesystem::create_directories (target);
	return target;
}

void ConsolidateWithHandles (benchmark::State& state)
{
	ConsolidateBenchProject& p = consolidateProject ();
	double elapsed = 0;
	for (auto _ : state)
	{
		state.PauseTiming ();
		std::filesystem::path target = consolidateFreshTarget (p);
		PExportParameters parameters;
		parameters.mediaMode = PExportParameters::kConsolidate;
		parameters.handleLength = kConsolidateHandle;
		parameters.projectSampleRate = float (kConsolidateRate);
		parameters.projectBitDepth = 24;
		parameters.mediaFolder = consolidateBenchPath (target, FPath::kFolder);
		state.ResumeTiming ();
		// A clock of its own gives the report plain seconds that leave out the paused set-up. The
		// inner block ends the accessor's life before the clock is read again, so finish and the
		// destructor are part of the time.
		auto start = std::chrono::steady_clock::now ();
		{
			PProjectAccessor accessor (p.document.get (), &parameters, nullptr);
			void* track = nullptr;
			Exchange::IDataAccessor* segments = nullptr;
			if (accessor.getTrack (0, 0, &track) != kResultOk ||
			    accessor.createSegmentAccessor (track, 0, &segments) != kResultOk)
				state.SkipWithError ("consolidation failed");
			int32 count = 0;
			// SkipWithError does not leave the function, so after a failure this code still runs
			// and segments may be null.
			if (segments)
			{
				segments->countEvents (&count);
				segments->release ();
			}
			if (count != kConsolidateTakes)
				state.SkipWithError ("segments missing");
			accessor.finish ();
		}
		elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
	}
	// The library may call this function several times with growing iteration counts; each call
	// overwrites the entry, so the last run's mean is the one reported.
	consolidateReport.times["ours"] = elapsed / double (state.iterations ());
}

void ConsolidateWithLibsndfile (benchmark::State& state)
{
	ConsolidateBenchProject& p = consolidateProject ();
	double elapsed = 0;
	std::vector<float> block (16384);
	// (5 - 1) * 48000 = frame 192000, and (50 + 2) * 48000 = 2496000 frames from there.
	const sf_count_t first = sf_count_t ((kConsolidateOffset - kConsolidateHandle) * kConsolidateRate);
	const sf_count_t frames = sf_count_t ((kConsolidateLength + 2 * kConsolidateHandle) * kConsolidateRate);
	for (auto _ : state)
	{
		state.PauseTiming ();
		std::filesystem::path target = consolidateFreshTarget (p);
		state.ResumeTiming ();
		auto start = std::chrono::steady_clock::now ();
		for (size_t t = 0; t < p.takes.size (); t++)
		{
			SF_INFO in {};
			SNDFILE* source = sf_open (p.takes[t].c_str (), SFM_READ, &in);
			SF_INFO outInfo {};
			outInfo.samplerate = kConsolidateRate;
			outInfo.channels = 1;
			outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
			SNDFILE* out = sf_open ((target / ("Take " + std::to_string (t) + ".wav")).string ().c_str (), SFM_WRITE, &outInfo);
			sf_seek (source, first, SEEK_SET);
			// 152 full blocks of 16384 frames and a last one of 5632; a read that yields nothing
			// ends the loop early.
			for (sf_count_t done = 0; done < frames;)
			{
				const sf_count_t got = sf_readf_float (source, block.data (), std::min<sf_count_t> (16384, frames - done));
				if (got <= 0)
					break;
				for (sf_count_t i = 0; i < got; i++)
					block[size_t (i)] *= kConsolidateGain;
				sf_writef_float (out, block.data (), got);
				done += got;
			}
			sf_close (out);
			sf_close (source);
		}
		elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
	}
	consolidateReport.times["sndfile"] = elapsed / double (state.iterations ());
}

// Real time is used so that time spent waiting for the disk or in other threads counts as well.
BENCHMARK (ConsolidateWithLibsndfile)->Unit (benchmark::kMillisecond)->UseRealTime ()->MinTime (2.0);
BENCHMARK (ConsolidateWithHandles)->Unit (benchmark::kMillisecond)->UseRealTime ()->MinTime (2.0);

} // namespace
