// A disk search of 100,000 files in 1,000 folders by name and size: the
// search thread's walk (name pre-test on every file name, audio files that pass
// opened and tested for their size), next to what a user would do instead,
// a plain nftw walk with stat and the same name and size tests. 200 of the
// files are matching takes (mono, 16-bit, 48 kHz, one second). The ratio
// (search over nftw) is printed after the run.
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "core/fmessenger.h"
#include "optimaudio/staticintfloatconverter.h"
#include "pool/search/pmediafilters.h"
#include "pool/search/pmediasearch.h"
#include "storage/fnpath.h"
#include "ui/controllers/uvaluecontainer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <map>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Builds a temporary tree of files once, then times two ways of finding the same takes in it.
// searchTree makes the tree on its first call, outside the timed loops, and both benchmarks walk
// it. Each benchmark leaves its mean seconds per walk in searchTimes, and the destructor of
// searchReport prints their ratio when the program ends. The nftw side counts its hits in a
// global, since its callback gets no context pointer.
constexpr int kSearchFolders = 1000;
constexpr int kSearchFilesPerFolder = 100;
constexpr int kSearchTakesEvery = 5; ///< one folder in five holds a take ...
constexpr int kSearchTakesPerFolder = 1;

struct SearchBenchTree
{
	std::filesystem::path root;
	SearchBenchTree ()
	{
		std::string pattern = (std::filesystem::temp_directory_path () / "vdbench-XXXXXX").string ();
		root = ::mkdtemp (pattern.data ());
		registerWaveFileHandler ();
		StaticIntFloatConverter::init ();
		// The samples start at zero, so the take is silent: 48,000 samples of two bytes are 96,000
		// bytes, clear of the 50 KB limit that both searches are given.
		std::vector<int16> second (48000);
		for (int f = 0; f < kSearchFolders; f++)
		{
			const std::filesystem::path folder = root / ("Session " + std::to_string (f));
			std::filesystem::create_directories (folder);
			for (int i = 0; i < kSearchFilesPerFolder; i++)
			{
				// Folder 5 gets Vocal Take 5.wav as file 0 and notes 1 to 99; folder 6 gets notes
				// 0 to 99. That makes 1000 / 5 = 200 takes.
				const bool take = f % kSearchTakesEvery == 0 && i < kSearchTakesPerFolder;
				const std::filesystem::path file = folder / (take ? "Vocal Take " + std::to_string (f) + ".wav"
				                                                  : "note " + std::to_string (i) + ".txt");
				if (!take)
				{
					std::ofstream (file) << "x";
					continue;
				}
				auto path = adoptPtr (new FNPath (FPath::kFile));
				path->setNativePath (file.string ().c_str ());
				path->setKind (FPath::kFile);
				auto audio = adoptPtr (new AudioFile (path.get (), true));
				audio->setChannelCount (1);
				audio->setSampleSize (16);
				audio->setSampleRate (48000.f);
				if (AudioAccessStream* stream = audio->createSampleStream (kAudioOpenReadWrite))
				{
					stream->write (48000, second.data ());
					stream->close ();
					stream->release ();
				}
			}
		}
	}
	~SearchBenchTree ()
	{
		// With an error code, remove_all reports a failed delete instead of throwing, which would
		// end the program from a destructor.
		std::error_code error;
		std::filesystem::remove_all (root, error);
	}
};

SearchBenchTree& searchTree ()
{
	static SearchBenchTree tree;
	return tree;
}

// Mean seconds per walk, by side. It must stay declared before searchReport, whose destructor
// reads it, as statics are destroyed in reverse order.
std::map<std::string, double> searchTimes;
struct SearchRatioReport
{
	~SearchRatioReport ()
	{
		auto& t = searchTimes;
		// Prints nothing when a benchmark filter left one side out.
		if (t.count ("ours") && t.count ("nftw") && t["nftw"] > 0)
			std::printf ("disk search by name and size / nftw with stat: %.2f (%.1f ms / %.1f ms)\n", t["ours"] / t["nftw"],
			             t["ours"] * 1e3, t["nftw"] * 1e3);
	}
} searchReport;

void SearchWithTheSearchThread (benchmark::State& state)
{
	SearchBenchTree& tree = searchTree ();
	auto filter = adoptPtr (new PMediaFilter);
	auto name = adoptPtr (new PAudioNameFilter);
	name->getValues ().setStringByName ("name", u"take");
	auto size = adoptPtr (new PAudioSizeFilter);
	size->getValues ().setIntValueByName ("sizeMode", PAudioSizeFilter::kMoreThan);
	size->getValues ().setIntValueByName ("sizeUnits", PAudioSizeFilter::kKB);
	size->getValues ().setFloatByName ("size", 50.f);
	filter->add (name.get ());
	filter->add (size.get ());
	filter->setSearching (true);
	auto root = adoptPtr (new FNPath (FPath::kFolder));
	root->setNativePath (tree.root.string ().c_str ());
	root->setKind (FPath::kFolder);
	FObject receiver;
	double elapsed = 0;
	for (auto _ : state)
	{
		auto start = std::chrono::steady_clock::now ();
		PSearchThread walk (filter.get (), root.get (), &receiver);
		walk.run (); // the thread's work, on this thread
		// Taken before the clean-up below and before walk is destroyed at the end of the pass, so
		// neither counts in the printed ratio.
		elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
		state.PauseTiming ();
		FMessenger::instance ()->removeMessages (&receiver);
		state.ResumeTiming ();
	}
	filter->setSearching (false);
	// The library may call this function several times with growing iteration counts; the mean of
	// the last call stays.
	searchTimes["ours"] = elapsed / double (state.iterations ());
}

int searchBenchFound = 0;
int searchBenchVisit (const char* path, const struct stat* info, int kind, struct FTW* where)
{
	// The base offset skips the folders, so a match in a folder's name is no hit, and strcasestr
	// lets "take" find Vocal Take 5.wav. nftw has already done the stat.
	if (kind == FTW_F && strcasestr (path + where->base, "take") && info->st_size >= 50 * 1024)
		searchBenchFound++;
	return 0;
}

void SearchWithNftw (benchmark::State& state)
{
	SearchBenchTree& tree = searchTree ();
	double elapsed = 0;
	for (auto _ : state)
	{
		auto start = std::chrono::steady_clock::now ();
		searchBenchFound = 0;
		// FTW_PHYS keeps the walk from following symbolic links; 64 is the most directories nftw
		// may hold open, far more than this shallow tree needs.
		nftw (tree.root.string ().c_str (), &searchBenchVisit, 64, FTW_PHYS);
		benchmark::DoNotOptimize (searchBenchFound);
		elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
	}
	searchTimes["nftw"] = elapsed / double (state.iterations ());
}

BENCHMARK (SearchWithNftw)->Unit (benchmark::kMillisecond)->UseRealTime ()->MinTime (2.0);
BENCHMARK (SearchWithTheSearchThread)->Unit (benchmark::kMillisecond)->UseRealTime ()->MinTime (2.0);

} // namespace
