// A session folder of 10,000 takes moved on disk: the pool's media still
// name the old folder. One "Locate" of the first take in the missing-files
// panel re-points all of them (the mapping from the old folder to the new
// one, tried on every listed file), next to what a user would do instead: a
// plain loop of stat calls on the mapped paths. And the same 10,000 takes'
// folder renamed on the disk and in the pool (renameMediaFolder, by whole
// components) next to the same rename of the folder and a plain prefix
// rewrite of the path texts. Print the ratios from the times.
#include "pool/pmissingfilespanel.h"
#include "pool/ppool.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kMovedTakes = 10000;

struct MovedSession
{
	std::filesystem::path root;
	MovedSession ()
	{
		std::string pattern = (std::filesystem::temp_directory_path () / "vdbench-XXXXXX").string ();
		root = ::mkdtemp (pattern.data ());
		std::filesystem::create_directories (root / "Moved");
		// The folder the media name, empty: the rename moves it on the disk.
		std::filesystem::create_directories (root / "Old");
		for (int i = 0; i < kMovedTakes; i++)
			std::ofstream (root / "Moved" / name (i)) << "x";
	}
	~MovedSession () { std::filesystem::remove_all (root); }
	static std::string name (int i) { return "Take " + std::to_string (10000 + i) + ".wav"; }
	std::string old (int i) const { return (root / "Old" / name (i)).string (); }
	std::string moved (int i) const { return (root / "Moved" / name (i)).string (); }

	/** A pool whose media name the old folder. */
	IPtr<PPool> makePool () const
	{
		auto folder = adoptPtr (new FNPath (FPath::kFolder));
		folder->setNativePath (root.string ().c_str ());
		auto pool = adoptPtr (new PPool (folder.get ()));
		for (int i = 0; i < kMovedTakes; i++)
		{
			auto path = adoptPtr (new FNPath (FPath::kFile));
			path->setNativePath (old (i).c_str ());
			auto medium = adoptPtr (new PMediaDescriptor (path.get ()));
			pool->addMedium (medium.get ());
		}
		return pool;
	}
};

MovedSession& session ()
{
	static MovedSession moved;
	return moved;
}

void BM_MissingFilesOneLocate (benchmark::State& state)
{
	MovedSession& moved = session ();
	auto candidate = adoptPtr (new FNPath (FPath::kFile));
	candidate->setNativePath (moved.moved (0).c_str ());
	for (auto _ : state)
	{
		state.PauseTiming ();
		IPtr<PPool> pool = moved.makePool ();
		std::vector<IPtr<FNPath>> missing;
		pool->collectMissingFiles (&missing);
		PMissingFilesPanel panel (*pool);
		for (auto& path : missing)
			panel.addMissing (path.get ());
		state.ResumeTiming ();
		panel.resolveWithFile (0, *candidate);
		state.PauseTiming ();
		if (panel.countMissing () != 0)
			state.SkipWithError ("not every take was re-pointed");
		pool = nullptr;
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_MissingFilesOneLocate)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_MissingFilesPlainStatLoop (benchmark::State& state)
{
	MovedSession& moved = session ();
	const std::string from = (moved.root / "Old").string ();
	const std::string to = (moved.root / "Moved").string ();
	std::vector<std::string> paths;
	for (int i = 0; i < kMovedTakes; i++)
		paths.push_back (moved.old (i));
	for (auto _ : state)
	{
		int found = 0;
		for (const std::string& path : paths)
		{
			const std::string mapped = to + path.substr (from.size ());
			struct stat info;
			found += ::stat (mapped.c_str (), &info) == 0;
		}
		benchmark::DoNotOptimize (found);
	}
}
BENCHMARK (BM_MissingFilesPlainStatLoop)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_FolderRenameInPool (benchmark::State& state)
{
	IPtr<PPool> pool = session ().makePool ();
	auto folder = adoptPtr (new FNPath (FPath::kFolder));
	folder->setNativePath ((session ().root / "Old").string ().c_str ());
	auto back = adoptPtr (new FNPath (FPath::kFolder));
	back->setNativePath ((session ().root / "Renamed").string ().c_str ());
	bool there = false;
	for (auto _ : state)
	{
		// There and back: every take's path moves each time.
		const int32 moved = pool->renameMediaFolder (there ? *back : *folder, there ? u"Old" : u"Renamed");
		there = !there;
		if (moved != kMovedTakes)
			state.SkipWithError ("not every take moved");
	}
}
BENCHMARK (BM_FolderRenameInPool)->Unit (benchmark::kMillisecond)->Iterations (10);

void BM_FolderRenamePlainPrefixRewrite (benchmark::State& state)
{
	const std::string from = (session ().root / "Old").string ();
	const std::string to = (session ().root / "Renamed").string ();
	std::vector<std::string> paths;
	for (int i = 0; i < kMovedTakes; i++)
		paths.push_back (session ().old (i));
	bool there = false;
	for (auto _ : state)
	{
		const std::string& a = there ? to : from;
		const std::string& b = there ? from : to;
		if (::rename (a.c_str (), b.c_str ()) != 0)
			state.SkipWithError ("the folder was not renamed");
		for (std::string& path : paths)
			if (path.compare (0, a.size (), a) == 0 && (path.size () == a.size () || path[a.size ()] == '/'))
				path = b + path.substr (a.size ());
		there = !there;
		benchmark::DoNotOptimize (paths.data ());
	}
}
BENCHMARK (BM_FolderRenamePlainPrefixRewrite)->Unit (benchmark::kMillisecond)->Iterations (10);

} // namespace
