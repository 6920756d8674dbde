/*
 * Keeps the process-wide lists of targets and scene releases, and frames a fuzz run: initialize
 * comes first and may end the process after writing seeds, then runOne takes each input to the
 * entry.
 */
#include "fuzztarget.h"

#include "core/fthread.h"
#include "core/updatehandler.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vdfuzz {

std::vector<Target>& targets ()
{
	// Built on the first call, so static initialisers in other source files can register in
	// whatever order they run.
	static std::vector<Target> list;
	return list;
}

namespace {

std::vector<void (*) ()>& keptSceneReleases ()
{
	static std::vector<void (*) ()> list;
	return list;
}

} // namespace

void atKeptSceneRelease (void (*release) ())
{
	keptSceneReleases ().push_back (release);
}

void releaseKeptScenes ()
{
	// The list stays filled: KeptScene registers its drop only once, so a scene made again later
	// still depends on this entry.
	for (void (*release) () : keptSceneReleases ())
		release ();
}

int runOne (Entry entry, const uint8_t* data, size_t size)
{
	const int result = entry (data, size);
	UpdateHandler::dropIdleRecords ();
	return result;
}

void initialize (const char* name, SeedWriter seeds)
{
	FThread::setRealtimeAllowed (false);
	const char* folder = std::getenv ("VD_FUZZ_SEED_DIR");
	if (!folder || !*folder)
		return;
	std::vector<Bytes> list;
	seeds (list);
	for (size_t i = 0; i < list.size (); i++)
	{
		char file[32];
		// Index 7 gives /seed-007; from 1000 on the number grows wider.
		std::snprintf (file, sizeof (file), "/seed-%03zu", i);
		std::string path = std::string (folder) + file;
		FILE* out = std::fopen (path.c_str (), "wb");
		if (!out || std::fwrite (list[i].data (), 1, list[i].size (), out) != list[i].size ())
		{
			std::fprintf (stderr, "%s: cannot write %s\n", name, path.c_str ());
			std::exit (1);
		}
		std::fclose (out);
	}
	std::printf ("%s: %zu seeds written to %s\n", name, list.size (), folder);
	std::exit (0);
}

} // namespace vdfuzz
