// Saving and opening a project of 64 audio tracks with 1,000 audio events
// each (64,000 events) over 640 media: the project writer (numbered sibling
// file, synced, renamed over the target, folder synced) and reader (the file
// through a 64 KiB buffer, the recording lock, the version test) next to
// writing and reading the same project archives in a memory stream alone.
// The ratios (file over memory) are printed after the run.
#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/project/projectfile.h"
#include "app/project/projectio.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "pool/ppool.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

constexpr int kTracks = 64;
constexpr int kEventsPerTrack = 1000;
// Ten media per track: 64 tracks * 10 = 640, so with these constants no two tracks share a clip.
constexpr int kMedia = 640;

// The shared project of all four benchmarks, built in memory. The clips get paths below an Audio
// folder, but no audio file is written here; what is measured is the project data, not the media.
struct BenchProject
{
	std::filesystem::path folder;
	IPtr<PArrangement> document;
	IPtr<PAppVersion> version = adoptPtr (new PAppVersion (u"Velora Dozu", u"Version 1.1.1", 400, u""));
	IPtr<FNPath> file;

	BenchProject ()
	{
		std::string pattern = (std::filesystem::temp_directory_path () / "vdbench-XXXXXX").string ();
		folder = ::mkdtemp (pattern.data ());
		PPool::install ();
		auto projectFolder = adoptPtr (new FNPath);
		projectFolder->setNativePath (folder.string ().c_str ());
		projectFolder->setKind (FPath::kFolder);
		document = adoptPtr (new PArrangement (projectFolder.get ()));
		MRoot* root = document->getRoot ();
		root->setSetupAttributes (adoptPtr (new FAttributes).get ());
		// The last event of a track starts at 999 * 2 = 1998, so a length of 2010 reaches past
		// every start.
		root->setLength (kEventsPerTrack * 2.0 + 10.0);
		auto* pool = FCast<PPool> (root->getPoolObject ());
		std::vector<IPtr<PAudioClip>> clips;
		for (int i = 0; i < kMedia; i++)
		{
			String name;
			name.format ("%s/Audio/Take %03d.wav", folder.string ().c_str (), i);
			auto path = adoptPtr (new FNPath);
			path->setNativePath (name.text8 ());
			auto clip = adoptPtr (new PAudioClip (path.get ()));
			pool->addMedium (clip.get ());
			// The clips are kept by index so that the events below can refer to them again: each
			// one serves 100 of its track's 1,000 events.
			clips.push_back (clip);
		}
		for (int t = 0; t < kTracks; t++)
		{
			String name;
			name.format ("Input %d", t + 1);
			// The name is formatted from a narrow format string and has to be turned wide before
			// text16 is taken for the track.
			name.toWideString ();
			auto* track = new MAudioTrackEvent (root, MTrackConnection (), name.text16 ());
			root->getTrackList ()->insertChild (track);
			for (int e = 0; e < kEventsPerTrack; e++)
			{
				// Track 3 and event 27 use clip 3 * 10 + 7 = 37. The highest index is 63 * 10 + 9
				// = 639, so the modulo changes nothing now; it keeps the index in range if the
				// constants are changed.
				auto* event = new MAudioEvent (clips[size_t ((t * 10 + e % 10) % kMedia)].get ());
				event->setStart (e * 2.0);
				event->setLength (48000.0);
				track->getChildNode ()->insertChild (event);
			}
		}
		file = adoptPtr (new FNPath);
		// Only names the project file. It is first written by the save benchmark or by the
		// preparation of the open benchmark.
		file->setNativePath ((folder / "Bench.vxpr").string ().c_str ());
	}
};

// Made once and kept to the end of the process (its objects outlive the
// benchmarks; the folder goes with the report).
BenchProject* sharedProject = nullptr;
BenchProject& project ()
{
	// Each benchmark calls this before it takes its start time, so the one that runs first builds
	// the project outside its measurement.
	if (!sharedProject)
		sharedProject = new BenchProject;
	return *sharedProject;
}

// Answers 0 to every question without waiting for a user, so that a message from the writer or
// reader can't stall the loop.
int32 quietAsk (const char16*, int32, const char16*, const char16*, const char16*)
{
	return 0;
}

// Prints the ratios after the run (file over memory; 1 is no cost) and
// removes the project's folder.
struct RatioReport
{
	// Mean seconds per iteration under "save", "write", "open" and "read". A ratio is printed only
	// if both of its entries are there, so a filtered run prints what it can.
	std::map<std::string, double> times;
	~RatioReport ()
	{
		auto& t = times;
		if (t.count ("save") && t.count ("write") && t["write"] > 0)
			std::printf ("save to file / write to memory: %.2f (%.1f ms / %.1f ms)\n", t["save"] / t["write"],
			             t["save"] * 1e3, t["write"] * 1e3);
		if (t.count ("open") && t.count ("read") && t["read"] > 0)
			std::printf ("open from file / read from memory: %.2f (%.1f ms / %.1f ms)\n", t["open"] / t["read"],
			             t["open"] * 1e3, t["read"] * 1e3);
		if (sharedProject)
		{
			std::error_code error;
			// Errors go into the code and are dropped, since this runs in a destructor, which must
			// not throw.
			std::filesystem::remove_all (sharedProject->folder, error);
		}
	}
} report;

std::map<std::string, double>& seconds ()
{
	return report.times;
}

// Call it after the loop, when iterations() is the number of passes behind elapsed: 1.2 s over 4
// passes is stored as 0.3. If the library runs a benchmark several times to find its iteration
// count, the last run's value stays.
void noteTime (benchmark::State& state, const char* name, double elapsed)
{
	seconds ()[name] = elapsed / double (state.iterations ());
}

void ProjectSaveToFile (benchmark::State& state)
{
	BenchProject& p = project ();
	ProjectDialogs::install ({&quietAsk});
	ProjectWriteOptions options;
	options.version = p.version.get ();
	auto start = std::chrono::steady_clock::now ();
	// Every pass writes the same target, so from the second one on the writer replaces an existing
	// project file. Nothing needs to be set up between passes, and one clock around the whole loop
	// is enough.
	for (auto _ : state)
		if (!writeProjectFile (*p.document, *p.file, options))
			state.SkipWithError ("save failed");
	noteTime (state, "save", std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ());
	// Taken after noteTime, so asking for the size does not count as saving.
	state.counters["bytes"] = double (std::filesystem::file_size (p.folder / "Bench.vxpr"));
}

void ProjectWriteToMemory (benchmark::State& state)
{
	BenchProject& p = project ();
	ProjectFile::WriteParts parts;
	parts.version = p.version.get ();
	auto start = std::chrono::steady_clock::now ();
	for (auto _ : state)
	{
		// A new stream for each pass, so every write starts with an empty one and the growth of
		// its memory is part of the time. This is the base the file version is divided by.
		FMemoryStream stream;
		if (!ProjectFile::writeBinary (stream, *p.document, parts))
			state.SkipWithError ("write failed");
		benchmark::DoNotOptimize (stream.getSize ());
	}
	noteTime (state, "write", std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ());
}

void ProjectOpenFromFile (benchmark::State& state)
{
	BenchProject& p = project ();
	ProjectDialogs::install ({&quietAsk});
	ProjectWriteOptions writeOptions;
	writeOptions.version = p.version.get ();
	// Written here so that opening does not depend on the save benchmark having run before, as
	// with a filter.
	writeProjectFile (*p.document, *p.file, writeOptions);
	ProjectReadOptions options;
	// Accepts any file that carries a version at all, whichever it is, so the version test is
	// passed through but turns nothing away.
	options.canLoadVersion = [] (PAppVersion* version) { return version != nullptr; };
	auto start = std::chrono::steady_clock::now ();
	for (auto _ : state)
	{
		// The document is released at the end of each pass, so taking it apart is part of the
		// time. The memory benchmark does the same with its result, which keeps the ratio fair.
		IPtr<PArrangement> read = readProjectFile (*p.file, options);
		if (!read)
			state.SkipWithError ("open failed");
	}
	noteTime (state, "open", std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ());
}

void ProjectReadFromMemory (benchmark::State& state)
{
	BenchProject& p = project ();
	ProjectFile::WriteParts parts;
	parts.version = p.version.get ();
	FMemoryStream written;
	ProjectFile::writeBinary (written, *p.document, parts);
	auto start = std::chrono::steady_clock::now ();
	for (auto _ : state)
	{
		// The archive is written once before the clock starts. Each pass puts a new stream over
		// those bytes and so reads from the beginning again.
		FMemoryStream stream (written.getData (), written.getSize ());
		ProjectFile::ReadResult read = ProjectFile::read (stream, u"vxpr", nullptr, nullptr);
		if (!read.document)
			state.SkipWithError ("read failed");
	}
	noteTime (state, "read", std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ());
}

// There is no UseRealTime here, so the library picks the iteration count by CPU time. The printed
// ratios come from steady_clock instead and include the time spent waiting for the disk.
BENCHMARK (ProjectWriteToMemory)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (ProjectSaveToFile)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (ProjectReadFromMemory)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (ProjectOpenFromFile)->Unit (benchmark::kMillisecond)->MinTime (1.0);


} // namespace
