// The question each stop asks for every armed track's next take: does an
// open project still hold a file of that name (PPool::isFileUsedElsewhere,
// through the record name handler)? A big session: 128 tracks of 200 takes
// each in one pool, 25,600 media; a stop of 128 tracks asks 128 names, none
// held (the worst case: every medium is looked at for each). Next to it
// what a user would write instead: a plain loop comparing the same names
// against a vector of the media's path texts. The ratio (pool over loop)
// and the cost of one stop are printed after the run.
#include "../ratioreporter.h"

#include "audioformats/streams/audiocluster.h"
#include "pool/ppool.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 128;
constexpr int kTakesPerTrack = 200;
constexpr const char* kFolder = "/sessions/Big Session/Audio/";

std::string takeName (int track, int take)
{
	return std::string (kFolder) + "In " + std::to_string (track + 1) + "_" + std::to_string (take + 1) + ".wav";
}

struct BigSession
{
	IPtr<PPool> pool;
	std::vector<std::string> texts; ///< the same paths, for the plain loop
	BigSession ()
	{
		auto folder = adoptPtr (new FNPath (FPath::kFolder));
		folder->setNativePath ("/sessions/Big Session");
		pool = adoptPtr (new PPool (folder.get ()));
		for (int track = 0; track < kTracks; track++)
			for (int take = 0; take < kTakesPerTrack; take++)
			{
				texts.push_back (takeName (track, take));
				auto path = adoptPtr (new FNPath (FPath::kFile));
				path->setNativePath (texts.back ().c_str ());
				auto medium = adoptPtr (new PMediaDescriptor (path.get ()));
				pool->addMedium (medium.get (), pool->getAudioFolderEntry ());
			}
	}
	static BigSession& get ()
	{
		static BigSession session;
		return session;
	}
};

/** The names one stop asks: each track's next take. */
std::vector<std::string> nextNames ()
{
	std::vector<std::string> names;
	for (int track = 0; track < kTracks; track++)
		names.push_back (takeName (track, kTakesPerTrack));
	return names;
}

/** One stop's questions, as the record name handler asks them: a path
 * made of each text. How many are held. */
int askThePools (const std::vector<std::string>& names)
{
	int held = 0;
	for (const std::string& name : names)
	{
		auto path = adoptPtr (new FNPath (FPath::kFile));
		path->setNativePath (name.c_str ());
		held += PPool::isFileUsedElsewhere (*path, nullptr) ? 1 : 0;
	}
	return held;
}

void BM_StopAsksThePools (benchmark::State& state)
{
	BigSession::get ();
	const std::vector<std::string> names = nextNames ();
	for (auto _ : state)
		benchmark::DoNotOptimize (askThePools (names));
}
BENCHMARK (BM_StopAsksThePools)->Unit (benchmark::kMillisecond);

// The same after a cluster changed (an edit, a take grown): the media
// holding several files are listed again first, one walk of the pool.
void BM_StopAsksThePoolsAfterAnEdit (benchmark::State& state)
{
	BigSession::get ();
	const std::vector<std::string> names = nextNames ();
	for (auto _ : state)
	{
		AudioCluster::noteFilesChanged ();
		benchmark::DoNotOptimize (askThePools (names));
	}
}
BENCHMARK (BM_StopAsksThePoolsAfterAnEdit)->Unit (benchmark::kMillisecond);

void BM_StopPlainLoop (benchmark::State& state)
{
	const std::vector<std::string>& texts = BigSession::get ().texts;
	const std::vector<std::string> names = nextNames ();
	for (auto _ : state)
	{
		int held = 0;
		for (const std::string& name : names)
			for (const std::string& text : texts)
				if (text == name)
				{
					held++;
					break;
				}
		benchmark::DoNotOptimize (held);
	}
}
BENCHMARK (BM_StopPlainLoop)->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
	benchmark::Initialize (&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks (&reporter);
	const auto pools = reporter.times.find ("BM_StopAsksThePools");
	const auto loop = reporter.times.find ("BM_StopPlainLoop");
	const auto edited = reporter.times.find ("BM_StopAsksThePoolsAfterAnEdit");
	if (pools != reporter.times.end () && loop != reporter.times.end () && loop->second > 0)
		std::printf ("one stop of %d tracks over %d media: %.3f ms, plain loop %.3f ms, ratio %.3f\n", kTracks,
		             kTracks * kTakesPerTrack, pools->second, loop->second, pools->second / loop->second);
	if (edited != reporter.times.end () && loop != reporter.times.end () && loop->second > 0)
		std::printf ("the same after an edit: %.3f ms, ratio %.3f\n", edited->second, edited->second / loop->second);
	benchmark::Shutdown ();
	return 0;
}
