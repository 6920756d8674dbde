// The redraw of a take's waveform while it records: the image hands the view
// a reader of the growing peak file and the view reads the pairs of its
// visible columns (1600 columns at 256 frames per pixel, the newest end of a
// ten-minute stereo take), after another 1024 frames came in. Three ways in
// one run:
// - the image's reader, which a recording keeps between redraws;
// - a reader opened for each redraw (how every redraw read before);
// - the plain reference: the same bytes read with pread from a descriptor
//   opened once, maxima over the same pairs.
// Ratios: each reader's time over the plain read's.
#include "audioformats/files/audioimageaccessor.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/streams/testaudiostream.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32 kChannels = 2;
constexpr int32 kColumns = 1600;
constexpr int64 kStartFrames = int64 (48000) * 600;
constexpr int32 kBlock = 1024;

struct GrowingTake
{
	IPtr<audiotest::MemoryAudioStream> stream;
	IPtr<AudioImageFile> image;
	AudioImageWriter* writer = nullptr;
	std::string name;
	std::vector<float> block = std::vector<float> (size_t (kBlock) * kChannels);

	explicit GrowingTake (const char* file)
	{
		stream = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (48000.f, kChannels, 16)));
		name = (std::filesystem::temp_directory_path () / file).string ();
		std::filesystem::remove (name);
		auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
		image = adoptPtr (new AudioImageFile (stream.get (), path.get (), false));
		writer = image->createRecordingWriter ();
		for (int64 at = 0; at < kStartFrames; at += kBlock)
			grow ();
	}
	~GrowingTake ()
	{
		writer->finish ();
		writer->release ();
		image->removeFiles ();
	}

	void grow ()
	{
		const float level = 0.1f + 0.8f * float ((stream->frames / kBlock) % 7) / 7.f;
		for (int32 f = 0; f < kBlock; f++)
			for (int32 c = 0; c < kChannels; c++)
				block[size_t (f * kChannels + c)] = f % 64 == 0 ? level : -level / 2;
		writer->addSamples (block.data (), kBlock);
		stream->frames += kBlock;
	}

	/** The first pair of the visible columns (one entry per column). */
	int64 firstVisiblePair () const
	{
		const int64 entries = image->getPairCount () / kChannels;
		return std::max<int64> (0, entries - kColumns) * kChannels;
	}
};

float drawColumns (IAudioImageAccessor& reader, int64 first)
{
	float sum = 0;
	for (int32 x = 0; x < kColumns; x++)
		for (int32 c = 0; c < kChannels; c++)
		{
			PeakPair p;
			if (reader.getPeak (first + int64 (x) * kChannels + c, p))
				sum += p.positive - p.negative;
		}
	return sum;
}

/** Arg 0: the image's reader, kept between redraws; 1: a reader opened for
 * each redraw. */
void BM_GrowingTake_Reader (benchmark::State& state)
{
	const bool fresh = state.range (0) == 1;
	GrowingTake take (fresh ? "vd-growing-fresh.peak" : "vd-growing-kept.peak");
	for (auto _ : state)
	{
		state.PauseTiming ();
		take.grow ();
		state.ResumeTiming ();
		auto reader = adoptPtr (fresh ? take.image->createFileAccessor () : take.image->createAccessor (256.));
		benchmark::DoNotOptimize (drawColumns (*reader, take.firstVisiblePair ()));
	}
}

void BM_GrowingTake_PlainRead (benchmark::State& state)
{
	GrowingTake take ("vd-growing-plain.peak");
	const int fd = ::open (take.name.c_str (), O_RDONLY | O_CLOEXEC);
	std::vector<PeakPair> pairs (size_t (kColumns) * kChannels);
	for (auto _ : state)
	{
		state.PauseTiming ();
		take.grow ();
		state.ResumeTiming ();
		const int64 first = take.firstVisiblePair ();
		const int64 count = std::min<int64> (int64 (pairs.size ()), take.image->getPairCount () - first);
		const ssize_t got = ::pread (fd, pairs.data (), size_t (count) * sizeof (PeakPair),
		                             off_t (kPeakHeaderSize + first * int64 (sizeof (PeakPair))));
		float sum = 0;
		for (ssize_t i = 0; i < got / ssize_t (sizeof (PeakPair)); i++)
			sum += pairs[size_t (i)].positive - pairs[size_t (i)].negative;
		benchmark::DoNotOptimize (sum);
	}
	::close (fd);
}

} // namespace

BENCHMARK (BM_GrowingTake_Reader)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GrowingTake_PlainRead)->Unit (benchmark::kMicrosecond);
