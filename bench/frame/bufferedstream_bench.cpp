// Writing a project-like stream of small records to a file: through a 64 KiB
// buffered stream over our file stream, against the C library's own buffered
// fwrite (what a programmer would pick instead).
#include "core/iptr.h"
#include "storage/fbufferedstream.h"
#include "storage/ffilestream.h"
#include "storage/fnfilesystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRecord = 100;
constexpr int kRecords = 20000; // about 2 MB per pass

std::string scratchFile ()
{
	const char* tmp = std::getenv ("TMPDIR");
	return std::string (tmp && *tmp ? tmp : "/tmp") + "/vd-bench-" + std::to_string (::getpid ()) + ".bin";
}

void bufferedStream (benchmark::State& state)
{
	std::string name = scratchFile ();
	FNPath* path = new FNPath (String (name.c_str ()).text16 (), FPath::kFile);
	char record[kRecord] = {};
	for (auto _ : state)
	{
		FStream* file = FNFileSystem::instance ().createStream (*path, kStreamWrite, nullptr);
		{
			IPtr<FBufferedStream> buffered = IPtr<FBufferedStream>::adopt (new FBufferedStream (file, 65536, true));
			for (int i = 0; i < kRecords; i++)
				buffered->writeRaw (record, kRecord);
		}
		FNFileSystem::instance ().closeStream (file);
	}
	state.SetBytesProcessed (state.iterations () * kRecord * kRecords);
	::unlink (name.c_str ());
	path->release ();
}
BENCHMARK (bufferedStream);

void cLibraryFwrite (benchmark::State& state)
{
	std::string name = scratchFile ();
	char record[kRecord] = {};
	for (auto _ : state)
	{
		FILE* file = std::fopen (name.c_str (), "wb");
		std::setvbuf (file, nullptr, _IOFBF, 65536);
		for (int i = 0; i < kRecords; i++)
			std::fwrite (record, 1, kRecord, file);
		std::fclose (file);
	}
	state.SetBytesProcessed (state.iterations () * kRecord * kRecords);
	::unlink (name.c_str ());
}
BENCHMARK (cLibraryFwrite);

} // namespace
