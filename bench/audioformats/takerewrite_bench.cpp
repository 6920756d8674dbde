// What a stop costs when the record folder was removed under a recording of
// 16 tracks of five minutes each (mono, 24-bit, 48 kHz: 43.2 MB a take):
// every take is written again under its path from the descriptor that
// still reaches its bytes (rewriteRemovedTake). Next to it what a user
// would pick instead for the same bytes: std::filesystem::copy_file of 16
// files of that size. Written in the temporary folder's file system; the
// ratio (rewrite over copy_file) and the wall times are printed after the run.
#include "../ratioreporter.h"

#include "audioformats/files/takerecovery.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kTakes = 16;
constexpr size_t kTakeBytes = size_t (5) * 60 * 48000 * 3;

struct Scratch
{
	std::filesystem::path root;
	Scratch ()
	{
		std::string pattern = (std::filesystem::temp_directory_path () / "vdbench-rewrite-XXXXXX").string ();
		root = ::mkdtemp (pattern.data ());
	}
	~Scratch ()
	{
		std::error_code error;
		std::filesystem::remove_all (root, error);
	}
	/** A file of kTakeBytes (not all zeros, so no file system skips it). */
	static void fill (const std::filesystem::path& path)
	{
		std::vector<char> block (size_t (1) << 20);
		for (size_t i = 0; i < block.size (); i++)
			block[i] = char (i * 7 + 3);
		const int out = ::open (path.c_str (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		for (size_t put = 0; out >= 0 && put < kTakeBytes;)
		{
			const size_t n = std::min (block.size (), kTakeBytes - put);
			if (::write (out, block.data (), n) != ssize_t (n))
				break;
			put += n;
		}
		::fsync (out);
		::close (out);
	}
};

void BM_StopWritesRemovedTakesAgain (benchmark::State& state)
{
	Scratch scratch;
	const std::filesystem::path folder = scratch.root / "Audio";
	for (auto _ : state)
	{
		state.PauseTiming ();
		std::filesystem::create_directories (folder);
		std::vector<int> descriptors;
		for (int i = 0; i < kTakes; i++)
		{
			const std::filesystem::path take = folder / ("In " + std::to_string (i + 1) + "_01.wav");
			Scratch::fill (take);
			descriptors.push_back (::open (take.c_str (), O_RDONLY | O_CLOEXEC));
		}
		std::filesystem::remove_all (folder); // the folder removed under the takes
		state.ResumeTiming ();
		bool all = true;
		for (int i = 0; i < kTakes; i++)
			all = rewriteRemovedTake (descriptors[size_t (i)],
			                          (folder / ("In " + std::to_string (i + 1) + "_01.wav")).string ()) && all;
		state.PauseTiming ();
		if (!all)
			state.SkipWithError ("a take was not written again");
		for (int descriptor : descriptors)
			::close (descriptor);
		std::filesystem::remove_all (folder);
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_StopWritesRemovedTakesAgain)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime ();

void BM_CopyFileOfTheSameBytes (benchmark::State& state)
{
	Scratch scratch;
	const std::filesystem::path from = scratch.root / "From", to = scratch.root / "To";
	for (auto _ : state)
	{
		state.PauseTiming ();
		std::filesystem::create_directories (from);
		for (int i = 0; i < kTakes; i++)
			Scratch::fill (from / std::to_string (i));
		std::filesystem::create_directories (to);
		state.ResumeTiming ();
		for (int i = 0; i < kTakes; i++)
		{
			std::filesystem::copy_file (from / std::to_string (i), to / std::to_string (i));
			const int synced = ::open ((to / std::to_string (i)).c_str (), O_RDONLY | O_CLOEXEC);
			::fsync (synced); // as the rewrite syncs each take
			::close (synced);
		}
		state.PauseTiming ();
		std::filesystem::remove_all (from);
		std::filesystem::remove_all (to);
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_CopyFileOfTheSameBytes)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime ();

} // namespace

int main (int argc, char** argv)
{
	benchmark::Initialize (&argc, argv);
	// The wall time of each run: the disk's, which the window waited for.
	RatioReporter reporter (benchmark::ConsoleReporter::OO_Defaults, true);
	benchmark::RunSpecifiedBenchmarks (&reporter);
	const auto rewrite = reporter.times.find ("BM_StopWritesRemovedTakesAgain/iterations:2/real_time");
	const auto copy = reporter.times.find ("BM_CopyFileOfTheSameBytes/iterations:2/real_time");
	if (rewrite != reporter.times.end () && copy != reporter.times.end () && copy->second > 0)
		std::printf ("%d takes of %.1f MB written again: %.0f ms, copy_file %.0f ms, ratio %.2f\n", kTakes,
		             double (kTakeBytes) / 1e6, rewrite->second, copy->second, rewrite->second / copy->second);
	benchmark::Shutdown ();
	return 0;
}
