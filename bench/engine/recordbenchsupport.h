// What the recording benchmarks share: the CPU time and the write calls of
// every thread of the process by name (from /proc/self/task), and a mono
// 24-bit WAVE header for the plain writers.
#pragma once

#include "core/ftypes.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>

namespace recordbench
{

/** VD_BENCH_FULL=1 asks for a benchmark's whole table; without it a short run. */
inline bool fullTable ()
{
	const char* value = std::getenv ("VD_BENCH_FULL");
	return value && value[0] == '1';
}

/** CPU nanoseconds and write calls of every thread of the process by name,
 * and in all. */
struct ThreadTimes
{
	std::map<std::string, int64> byName;
	std::map<std::string, int64> writesByName;
	int64 total = 0;

	static ThreadTimes now ()
	{
		ThreadTimes times;
		DIR* dir = ::opendir ("/proc/self/task");
		if (!dir)
			return times;
		while (dirent* entry = ::readdir (dir))
		{
			if (entry->d_name[0] == '.')
				continue;
			const std::string base = std::string ("/proc/self/task/") + entry->d_name;
			std::ifstream comm (base + "/comm");
			std::ifstream sched (base + "/schedstat");
			std::ifstream io (base + "/io");
			std::string name;
			int64 ns = 0;
			std::getline (comm, name);
			sched >> ns;
			times.byName[name] += ns;
			times.total += ns;
			// "syscw: N": the thread's write calls (write, pwrite, writev, ...).
			for (std::string key; io >> key;)
			{
				int64 value = 0;
				io >> value;
				if (key == "syscw:")
					times.writesByName[name] += value;
			}
		}
		::closedir (dir);
		return times;
	}
	/** Nanoseconds since an earlier reading of the threads whose name starts so. */
	int64 since (const ThreadTimes& before, const std::string& prefix) const
	{
		return sum (byName, before.byName, prefix);
	}
	/** Write calls since an earlier reading of the threads whose name starts so. */
	int64 writesSince (const ThreadTimes& before, const std::string& prefix) const
	{
		return sum (writesByName, before.writesByName, prefix);
	}

private:
	static int64 sum (const std::map<std::string, int64>& now, const std::map<std::string, int64>& before,
	                  const std::string& prefix)
	{
		int64 total = 0;
		for (const auto& [name, value] : now)
			if (name.compare (0, prefix.size (), prefix) == 0)
				total += value - (before.count (name) ? before.at (name) : 0);
		return total;
	}
};

/** The 44 bytes of a mono 24-bit PCM WAVE header stating frames. */
inline void makeWaveHeader (unsigned char* header, int64 frames, int32 rate)
{
	auto put32 = [] (unsigned char* at, uint32 v)
	{
		for (int32 i = 0; i < 4; i++)
			at[i] = static_cast<unsigned char> (v >> (8 * i));
	};
	auto put16 = [] (unsigned char* at, uint32 v)
	{
		at[0] = static_cast<unsigned char> (v);
		at[1] = static_cast<unsigned char> (v >> 8);
	};
	const uint32 data = uint32 (frames * 3);
	std::memcpy (header, "RIFF", 4);
	put32 (header + 4, 36 + data + (data & 1));
	std::memcpy (header + 8, "WAVEfmt ", 8);
	put32 (header + 16, 16);
	put16 (header + 20, 1);
	put16 (header + 22, 1);
	put32 (header + 24, uint32 (rate));
	put32 (header + 28, uint32 (rate) * 3);
	put16 (header + 32, 3);
	put16 (header + 34, 24);
	std::memcpy (header + 36, "data", 4);
	put32 (header + 40, data);
}

} // namespace recordbench
