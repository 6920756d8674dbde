// Many files appended at a recorder's pace (a 24-bit mono take at 48 kHz:
// 5,760 bytes every 40 ms) and synced once a second each, through our file
// stream: each file's sync alone at its own moment of the second (as the
// takes were refreshed, a phase per take: FFileStream::sync) against all
// files' write-outs started together once a second and then each synced
// (startWriteBack, then sync: as the recorder's worker refreshes the takes
// due together). Both keep the same bound: every file's frames of the last
// second on the disk. Counters: the thread's CPU per second of audio in all
// (cpu_per_s) and in the syncs (sync_cpu_per_s), and the longest pass of
// syncs (ms). Real time: 2 s a case.
#include "core/iptr.h"
#include "core/fstring.h"
#include "storage/ffilestream.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWriteBytes = 5760; // 40 ms of a 24-bit mono take at 48 kHz
constexpr int kPassesPerSecond = 25;
constexpr int kSeconds = 2;

double threadSeconds ()
{
	timespec t {};
	clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
	return double (t.tv_sec) + double (t.tv_nsec) * 1e-9;
}

void appendAndSync (benchmark::State& state, bool together)
{
	const auto files = int32 (state.range (0));
	const char* tmp = std::getenv ("TMPDIR");
	const std::filesystem::path folder =
	    std::filesystem::path (tmp && *tmp ? tmp : "/tmp") / ("vd-filesync-" + std::to_string (::getpid ()));
	std::filesystem::create_directories (folder);
	const std::vector<char> bytes (kWriteBytes, 1);
	double cpu = 0, syncCpu = 0, longest = 0;
	for (auto _ : state)
	{
		std::vector<FFileStream*> streams;
		for (int32 i = 0; i < files; i++)
		{
			const std::string name = (folder / ("take" + std::to_string (i) + ".raw")).string ();
			auto path = IPtr<FNPath>::adopt (new FNPath (String (name.c_str ()).text16 (), FPath::kFile));
			streams.push_back (FCast<FFileStream> (FNFileSystem::instance ().createStream (*path, kStreamWrite, nullptr)));
			if (!streams.back ())
			{
				state.SkipWithError ("no file");
				return;
			}
		}
		const double begin = threadSeconds ();
		const auto start = std::chrono::steady_clock::now ();
		for (int32 pass = 0; pass < kSeconds * kPassesPerSecond; pass++)
		{
			for (FFileStream* stream : streams)
				stream->writeRaw (bytes.data (), kWriteBytes);
			const double syncBegin = threadSeconds ();
			const auto wallBegin = std::chrono::steady_clock::now ();
			if (together)
			{
				if (pass % kPassesPerSecond == 0)
				{
					for (FFileStream* stream : streams)
						stream->startWriteBack ();
					for (FFileStream* stream : streams)
						stream->sync ();
				}
			}
			else
				for (int32 i = 0; i < files; i++)
					if ((pass + i) % kPassesPerSecond == 0)
						streams[size_t (i)]->sync ();
			syncCpu += threadSeconds () - syncBegin;
			longest = std::max (longest,
			                    std::chrono::duration<double> (std::chrono::steady_clock::now () - wallBegin).count ());
			std::this_thread::sleep_until (start + std::chrono::milliseconds ((pass + 1) * 1000 / kPassesPerSecond));
		}
		cpu += threadSeconds () - begin;
		for (FFileStream* stream : streams)
			FNFileSystem::instance ().closeStream (stream);
	}
	std::error_code error;
	std::filesystem::remove_all (folder, error);
	const double audio = double (kSeconds) * double (state.iterations ());
	state.counters["cpu_per_s"] = cpu / audio;
	state.counters["sync_cpu_per_s"] = syncCpu / audio;
	state.counters["longest_sync_ms"] = longest * 1e3;
}

void FileSyncEachAlone (benchmark::State& state)
{
	appendAndSync (state, false);
}

void FileSyncTogether (benchmark::State& state)
{
	appendAndSync (state, true);
}

BENCHMARK (FileSyncEachAlone)->Arg (64)->Arg (256)->ArgName ("files")->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (FileSyncTogether)->Arg (64)->Arg (256)->ArgName ("files")->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace
