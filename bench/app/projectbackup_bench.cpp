// Backing up a project of 64 one-minute takes (mono, 16-bit, 48 kHz WAVE
// files, 5.5 MiB each) into an empty folder: the back-up (media copied
// through the file system layer, the project file written there and the
// original saved again) next to what a user would do instead, copying the
// same files with cp. The ratio (back-up over cp) is printed after the run.
#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/project/projectbackup.h"
#include "app/project/projectio.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audio/tracks/maudiotrack.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "pool/ppool.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kTakes = 64;
// One minute at 48 kHz is 2,880,000 frames. At 2 bytes each that makes 5,760,000 bytes of samples
// per take and about 369 MB for all 64, so both benchmarks mostly measure moving data.
constexpr int kFrames = 48000 * 60;

// The kind is set again after setNativePath, so the result carries the caller's kind whatever
// setting the path does to it.
IPtr<FNPath> backupBenchPath (const std::filesystem::path& path, int16 kind)
{
	auto native = adoptPtr (new FNPath (kind));
	native->setNativePath (path.string ().c_str ());
	native->setKind (kind);
	return native;
}

// The shared input of both benchmarks, built once through backupProject. It has no destructor that
// clears the disk: BackupRatioReport deletes the folder at the end of the process, with the
// originals, the project file and the last target in it.
struct BackupBenchProject
{
	std::filesystem::path folder;
	std::filesystem::path project;
	IPtr<PArrangement> document;
	IPtr<PAppVersion> version = adoptPtr (new PAppVersion (u"Velora Dozu", u"Version 1.1.1", 400, u""));
	std::vector<std::string> takes;

	BackupBenchProject ()
	{
		std::string pattern = (std::filesystem::temp_directory_path () / "vdbench-XXXXXX").string ();
		// mkdtemp replaces the six X in place and creates the folder, so the pattern has to be a
		// writable, zero-ended buffer and not a literal.
		folder = ::mkdtemp (pattern.data ());
		project = folder / "Session";
		std::filesystem::create_directories (project / "Audio");
		registerWaveFileHandler ();
		// Installed before the document is made, because the FCast below expects the root to hold
		// a PPool.
		PPool::install ();
		document = adoptPtr (new PArrangement (backupBenchPath (project, FPath::kFolder).get ()));
		MRoot* root = document->getRoot ();
		root->setSetupAttributes (adoptPtr (new FAttributes).get ());
		auto* pool = FCast<PPool> (root->getPoolObject ());
		auto* track = new MAudioTrackEvent (root, MTrackConnection (), u"Input 1");
		root->getTrackList ()->insertChild (track);
		std::vector<int16> samples (kFrames);
		// A repeating ramp from -10000 to 9999: i = 0 gives -10000, and i = 541 gives 20017 %
		// 20000 - 10000 = -9983. The largest product is about 107 million, which fits an int.
		// Every take gets the same samples.
		for (int i = 0; i < kFrames; i++)
			samples[size_t (i)] = int16 ((i * 37) % 20000 - 10000);
		for (int t = 0; t < kTakes; t++)
		{
			char name[64];
			std::snprintf (name, sizeof (name), "Take %02d.wav", t + 1);
			takes.push_back ((project / "Audio" / name).string ());
			auto path = backupBenchPath (takes.back (), FPath::kFile);
			auto file = adoptPtr (new AudioFile (path.get (), true));
			// The format is set before createSampleStream, so the stream is made for mono 16-bit
			// samples and write can take the int16 buffer as it is, counted in frames.
			file->setChannelCount (1);
			file->setSampleSize (16);
			file->setSampleRate (48000.f);
			AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
			if (stream)
			{
				stream->write (kFrames, samples.data ());
				stream->close ();
				stream->release ();
			}
			auto clip = adoptPtr (new PAudioClip (path.get ()));
			pool->addMedium (clip.get ());
			auto* event = new MAudioEvent (clip.get ());
			// Starts and lengths are counted in frames here, so the takes lie end to end: the
			// second (t = 1) starts at 2,880,000, just where the first one ends.
			event->setStart (t * 60.0 * 48000.0);
			event->setLength (kFrames);
			track->getChildNode ()->insertChild (event);
		}
		// Only the path is given here. No project file is written while the fixture is built; that
		// is left to the save callback of the back-up.
		document->setPath (backupBenchPath (project / "Session.vxpr", FPath::kFile).get ());
	}
};

BackupBenchProject* sharedBackupProject = nullptr;
BackupBenchProject& backupProject ()
{
	// Built on first use by whichever benchmark runs first. Both call this before their loops, so
	// writing the takes never falls into the measured time. The object is not deleted, and the
	// report's destructor still reads its folder.
	if (!sharedBackupProject)
		sharedBackupProject = new BackupBenchProject;
	return *sharedBackupProject;
}

// Answers 0 to every question at once, so that no message can hold up an unattended run.
int32 backupQuietAsk (const char16*, int32, const char16*, const char16*, const char16*)
{
	return 0;
}

// Collects the mean seconds per iteration under "backup" and "cp". The object is static, so its
// destructor runs after main has returned, when both numbers are in.
struct BackupRatioReport
{
	std::map<std::string, double> times;
	~BackupRatioReport ()
	{
		auto& t = times;
		// The keys are tested with count first, since operator[] would insert a zero for a
		// benchmark that a filter left out. With 0.3 s for the back-up and 0.2 s for cp the line
		// reads 1.50 (300.0 ms / 200.0 ms).
		if (t.count ("backup") && t.count ("cp") && t["cp"] > 0)
			std::printf ("back up to a folder / cp of the same files: %.2f (%.1f ms / %.1f ms)\n", t["backup"] / t["cp"],
			             t["backup"] * 1e3, t["cp"] * 1e3);
		if (sharedBackupProject)
		{
			std::error_code error;
			// The overload with an error code does not throw for file system errors; an exception
			// leaving a destructor would end the process.
			std::filesystem::remove_all (sharedBackupProject->folder, error);
		}
	}
} backupReport;

// A fresh empty target for one iteration (outside the timing).
std::filesystem::path backupFreshTarget (BackupBenchProject& p)
{
	std::filesystem::path target = p.folder / "Backup";
	std::error_code error;
	std::filesystem::remove_all (target, error);
	std::filesystem::create_directories (target);
	return target;
}

void ProjectBackUpToFolder (benchmark::State& state)
{
	BackupBenchProject& p = backupProject ();
	ProjectDialogs::install ({&backupQuietAsk});
	std::filesystem::path target;
	BackupServices services;
	// The target is captured by reference because each iteration assigns it anew after this
	// callback is made. detach gives the caller the raw pointer together with its reference.
	services.chooseFolder = [&target] (FNPath*) { return backupBenchPath (target, FPath::kFolder).detach (); };
	// Takes the place of the user in the options dialog: fills in the name of the copy and closes
	// with 1, without showing anything.
	services.runOptions = [] (PSaveToFolderDialog& dialog) {
		dialog.setText (PSaveToFolderDialog::kName, u"Session Copy");
		return dialog.close (1);
	};
	services.save = [&p] (PArrangement& document, FNPath& path) {
		ProjectWriteOptions options;
		options.version = p.version.get ();
		return writeProjectFile (document, path, options);
	};
	UProgressHook progress;
	services.progress = &progress;
	double elapsed = 0;
	for (auto _ : state)
	{
		// Clearing the old target is kept out of both clocks: the library's through PauseTiming,
		// and the one behind the ratio because start is taken only after the folder is ready.
		state.PauseTiming ();
		target = backupFreshTarget (p);
		state.ResumeTiming ();
		auto start = std::chrono::steady_clock::now ();
		if (!backUpProject (*p.document, services))
			state.SkipWithError ("back-up failed");
		elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
	}
	// The library may call this function several times while it looks for an iteration count that
	// fills the minimum time. Each call overwrites the entry, so the report shows the last run.
	backupReport.times["backup"] = elapsed / double (state.iterations ());
}

void ProjectCopyWithCp (benchmark::State& state)
{
	BackupBenchProject& p = backupProject ();
	std::string command;
	double elapsed = 0;
	for (auto _ : state)
	{
		state.PauseTiming ();
		std::filesystem::path target = backupFreshTarget (p);
		command = "cp";
		// The quotes keep a name such as "Take 01.wav" one argument for the shell. The command is
		// put together while timing is paused.
		for (const std::string& take : p.takes)
			command += " '" + take + "'";
		command += " '" + target.string () + "'";
		state.ResumeTiming ();
		auto start = std::chrono::steady_clock::now ();
		// system returns when the command has ended, so the time includes starting the shell and
		// cp as well as the copying.
		if (std::system (command.c_str ()) != 0)
			state.SkipWithError ("cp failed");
		elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
	}
	backupReport.times["cp"] = elapsed / double (state.iterations ());
}

// Real time is needed here because cp works in a child process, whose CPU time is not counted for
// this one. The back-up is measured the same way to keep the two comparable.
BENCHMARK (ProjectCopyWithCp)->Unit (benchmark::kMillisecond)->UseRealTime ()->MinTime (2.0);
BENCHMARK (ProjectBackUpToFolder)->Unit (benchmark::kMillisecond)->UseRealTime ()->MinTime (2.0);

} // namespace
