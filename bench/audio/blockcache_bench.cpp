// Streaming reads of a 10-minute 48 kHz stereo 16-bit file through the block
// cache: sixteen concurrent readers against one, and against plain reads of
// the same file with pread into the caller's buffer (what a user would write),
// through the system cache and, as the block cache reads, around it (the
// pages read dropped again).
#include "audioformats/files/audioblockcache.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/testformat.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64 kFrames = int64 (48000) * 600;
constexpr int32 kChunk = 1024; // frames per read, an engine-sized request

struct Fixture
{
	audiotest::TestFormatScope format;
	std::string name;
	IPtr<FNPath> path;

	Fixture ()
	{
		name = (std::filesystem::temp_directory_path () / "vd-blockcache-bench.tsta").string ();
		path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
		auto file = adoptPtr (new AudioFile (path.get (), true));
		file->setChannelCount (2);
		file->setSampleRate (48000.f);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		std::vector<int16> block (2 * 48000, 1);
		for (int64 written = 0; written < kFrames; written += 48000)
			stream->write (48000, block.data ());
		stream->close ();
		stream->release ();
		setBlockCacheLimit (16);
	}
	~Fixture () { std::filesystem::remove (name); }
};

Fixture& fixture ()
{
	static Fixture f;
	return f;
}

// Each reader streams its own part of the file (a tenth of it), as channels
// playing different regions do.
void readThroughCache (benchmark::State& state)
{
	const int readers = int (state.range (0));
	Fixture& f = fixture ();
	auto file = adoptPtr (new AudioFile (f.path.get ()));
	file->open ();
	const int64 span = kFrames / 10;
	double all = 0;
	for (auto _ : state)
	{
		std::vector<AudioAccessStream*> streams;
		for (int i = 0; i < readers; i++)
			streams.push_back (file->beginSampleStream (kAudioOpenStreaming));
		std::atomic<int64> total {0};
		std::vector<std::thread> threads;
		for (int i = 0; i < readers; i++)
			threads.emplace_back ([&, i] {
				std::vector<int16> buffer (2 * kChunk);
				AudioAccessStream* s = streams[size_t (i)];
				s->seek ((i % 10) * span);
				int64 got = 0;
				while (got < span)
				{
					int32 n = s->read (kChunk, buffer.data ());
					if (n <= 0)
						break;
					got += n;
				}
				total += got;
			});
		for (std::thread& t : threads)
			t.join ();
		for (AudioAccessStream* s : streams)
			AudioStream::endSampleStream (s);
		all += total;
	}
	state.counters["frames/s"] = benchmark::Counter (double (all), benchmark::Counter::kIsRate);
}
BENCHMARK (readThroughCache)->Arg (1)->Arg (16)->UseRealTime ()->Unit (benchmark::kMillisecond);

// dropPages: give back the pages each read brought in, as streaming readers
// that keep the system cache free do.
void preadReaders (benchmark::State& state, bool dropPages)
{
	const int readers = int (state.range (0));
	Fixture& f = fixture ();
	const int64 span = kFrames / 10;
	double all = 0;
	for (auto _ : state)
	{
		std::atomic<int64> total {0};
		std::vector<std::thread> threads;
		for (int i = 0; i < readers; i++)
			threads.emplace_back ([&, i] {
				int fd = ::open (f.name.c_str (), O_RDONLY | O_CLOEXEC);
				std::vector<int16> buffer (2 * kChunk);
				int64 offset = 36 + (i % 10) * span * 4, got = 0;
				while (got < span)
				{
					ssize_t n = ::pread (fd, buffer.data (), kChunk * 4, offset);
					if (n <= 0)
						break;
					if (dropPages)
						::posix_fadvise (fd, offset, n, POSIX_FADV_DONTNEED);
					offset += n;
					got += n / 4;
				}
				::close (fd);
				total += got;
			});
		for (std::thread& t : threads)
			t.join ();
		all += total;
	}
	state.counters["frames/s"] = benchmark::Counter (double (all), benchmark::Counter::kIsRate);
}

void readWithPread (benchmark::State& state)
{
	preadReaders (state, false);
}
BENCHMARK (readWithPread)->Arg (1)->Arg (16)->UseRealTime ()->Unit (benchmark::kMillisecond);

void readWithPreadUncached (benchmark::State& state)
{
	preadReaders (state, true);
}
BENCHMARK (readWithPreadUncached)->Arg (1)->Arg (16)->UseRealTime ()->Unit (benchmark::kMillisecond);

} // namespace
