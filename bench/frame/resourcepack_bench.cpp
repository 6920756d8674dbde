// Reading the files of a skin: every entry of a resource pack through its
// window on the pack, against what a user would pick instead, the same files
// loose in a folder read with fopen and fread. 256 files of 8 KiB.
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "storage/fresourcearchive.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// 256 files of 8,192 bytes make 2 MiB read per pass.
constexpr int kFiles = 256;
constexpr size_t kFileSize = 8192;

// Writes the loose files first and packs that same folder afterwards, so both benchmarks read
// equal contents under equal names.
struct Fixture
{
	std::string folder, pack;
	std::vector<std::string> names;

	Fixture ()
	{
		// mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
		// a literal.
		char pattern[] = "/tmp/vdbench-XXXXXX";
		std::string root = ::mkdtemp (pattern) ? pattern : "/tmp";
		folder = root + "/skin";
		pack = root + "/skin.zrf";
		std::filesystem::create_directories (folder);
		std::string data (kFileSize, 0);
		for (int i = 0; i < kFiles; i++)
		{
			// The contents differ from file to file: file 1 starts with 31, then 38. As 31 is odd,
			// the 256 files have 256 different first bytes.
			for (size_t j = 0; j < kFileSize; j++)
				data[j] = (char)((i * 31 + j * 7) ^ (j >> 3));
			// Kept without a folder: each benchmark puts its own prefix before the name.
			names.push_back ("image" + std::to_string (i) + ".png");
			FILE* file = std::fopen ((folder + "/" + names.back ()).c_str (), "wb");
			std::fwrite (data.data (), 1, data.size (), file);
			std::fclose (file);
		}
		// Packing has to follow the fclose calls above, which flush the contents to the files it
		// reads.
		auto archive = IPtr<FResourceArchive>::adopt (new FResourceArchive (FNPath (widen (pack).c_str (), FPath::kFile)));
		archive->packFolder (FNPath (widen (folder).c_str (), FPath::kFolder), FResourceArchive::kIncludeSubfolders,
		                     nullptr, nullptr);
		archive->close ();
	}
	~Fixture () { std::filesystem::remove_all (std::filesystem::path (folder).parent_path ()); }

	// Turns each char into one 16-bit unit without decoding, which is right only for ASCII, as the
	// paths and names here are.
	static std::u16string widen (const std::string& text) { return std::u16string (text.begin (), text.end ()); }
};

Fixture& fixture ()
{
	// Built on the first call and shared by both benchmarks. Each calls fixture () before its
	// loop, so writing and packing are not timed.
	static Fixture made;
	return made;
}

void packedFiles (benchmark::State& state)
{
	Fixture& f = fixture ();
	// The pack is opened once, before the loop. The packed row therefore times the opening of
	// entries, not of the pack. If it fails to open, the loop body never runs.
	auto archive = IPtr<FResourceArchive>::adopt (new FResourceArchive (FNPath (Fixture::widen (f.pack).c_str (), FPath::kFile)));
	if (!archive->open ())
		state.SkipWithError ("the pack does not open");
	std::vector<char> buffer (kFileSize);
	for (auto _ : state)
		for (const std::string& name : f.names)
		{
			// An entry is named from the packed folder down, with a leading slash. Building the
			// path is timed, as joining the file name is in looseFiles.
			FPath entry (ConstString (Fixture::widen ("/" + name).c_str ()), FPath::kFile);
			FStream* stream = archive->openStream (entry, kStreamRead, nullptr);
			benchmark::DoNotOptimize (stream->readRaw (buffer.data (), (int64)buffer.size ()));
			archive->closeStream (stream);
		}
	state.SetBytesProcessed (state.iterations () * kFiles * (int64)kFileSize);
}
BENCHMARK (packedFiles);

void looseFiles (benchmark::State& state)
{
	Fixture& f = fixture ();
	// Exactly one file long, so a single fread can take a whole file.
	std::vector<char> buffer (kFileSize);
	for (auto _ : state)
		for (const std::string& name : f.names)
		{
			FILE* file = std::fopen ((f.folder + "/" + name).c_str (), "rb");
			benchmark::DoNotOptimize (std::fread (buffer.data (), 1, buffer.size (), file));
			std::fclose (file);
		}
	state.SetBytesProcessed (state.iterations () * kFiles * (int64)kFileSize);
}
BENCHMARK (looseFiles);

} // namespace
