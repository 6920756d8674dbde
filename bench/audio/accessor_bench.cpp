// Sample conversion through the audio accessor, reading a WAVE file, building
// a peak file and sample-rate conversion, each beside what a user would pick
// instead: plain loops, libsndfile and libsamplerate. Counters give samples
// (or frames) per second; ratios are the reference's time over ours.
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/samplerateconverter.h"
#include "audioformats/streams/testaudiostream.h"
#include "core/iptr.h"
#include "optimaudio/staticintfloatconverter.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32 kBlock = 4096;
// 262,144 frames are exactly 64 blocks of 4096, or 1.5 MiB as stereo 24-bit. The loops walk
// through the stream and start over, so they don't convert the same few bytes each time.
constexpr int64 kMemoryFrames = int64 (1) << 18;
constexpr int64 kFileFrames = int64 (48000) * 60;

/** The fastest kernels for the whole run. */
struct Kernels
{
	Kernels () { StaticIntFloatConverter::init (); }
	~Kernels () { StaticIntFloatConverter::exit (); }
};
// The local static selects the kernels on the first call and lets them go at the end of the
// process. Benchmarks that convert through our code call this first; BM_Int24_CopyAndKernel relies
// on it before it dereferences the converter instance.
Kernels& kernels ()
{
	static Kernels k;
	return k;
}

std::string tempName (const char* name)
{
	return (std::filesystem::temp_directory_path () / name).string ();
}

// Widens the name one char at a time, which is right for ASCII names only.
IPtr<FNPath> pathOf (const std::string& s)
{
	return adoptPtr (new FNPath (std::u16string (s.begin (), s.end ()).c_str (), FPath::kFile));
}

// Repeatable, scattered samples over the whole 24-bit range: i = 0 gives -8388608, and i = 1 gives
// 3635633 - 8388608 = -4752975. The product is computed in 64 bits. i must not be negative, or the
// remainder would be negative too and the result would leave the range.
int32 sampleAt (int64 i)
{
	return int32 ((i * 2654435761u) % 16777216) - 8388608;
}

/** A 48 kHz stereo 24-bit stream in memory. */
IPtr<audiotest::MemoryAudioStream> memoryStream24 ()
{
	auto s = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (48000.f, 2, 24), kMemoryFrames));
	for (int64 i = 0; i < kMemoryFrames * 2; i++)
	{
		const int32 v = sampleAt (i);
		// Copies the low three bytes of the value, which on a little-endian machine is the packed
		// 24-bit sample. Sample i starts at byte i * 3, with left and right taking turns.
		std::memcpy (&s->data[size_t (i) * 3], &v, 3);
	}
	return s;
}

/** A 60-second 48 kHz stereo 24-bit WAVE file written by libsndfile. */
const std::string& waveFile ()
{
	// The lambda runs once, on the first call. Later benchmarks read the same file, and as they
	// all call this before their loops, writing it is not measured.
	static const std::string name = [] {
		std::string n = tempName ("vd-accessor-bench.wav");
		SF_INFO info{};
		info.samplerate = 48000;
		info.channels = 2;
		info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
		SNDFILE* f = sf_open (n.c_str (), SFM_WRITE, &info);
		std::vector<int32> block (size_t (kBlock) * 2);
		for (int64 at = 0; at < kFileFrames; at += kBlock)
		{
			for (size_t i = 0; i < block.size (); i++)
				block[i] = sampleAt (at * 2 + int64 (i)) * 256;
			sf_writef_int (f, block.data (), kBlock);
		}
		sf_close (f);
		return n;
	}();
	return name;
}

//------------------------------------------------------------------------------------------------
// int24 -> float and float -> int24

/** One block of the stream's samples as floats. */
std::vector<float> blockOfFloats ()
{
	std::vector<float> floats (size_t (kBlock) * 2);
	for (size_t i = 0; i < floats.size (); i++)
		floats[i] = float (sampleAt (int64 (i))) / 8388608.f;
	return floats;
}

/** The stored bytes of the block at at, which wraps to 0 at the stream's end. */
uint8* storedBlock (audiotest::MemoryAudioStream& stream, int64& at)
{
	if (at + kBlock > kMemoryFrames)
		at = 0;
	return stream.data.data () + size_t (at) * 6;
}

// Argument: 0 reads int24 as float, 1 writes float as int24, through an
// accessor over a 48 kHz stereo 24-bit stream in memory, 4096 frames a call.
void BM_Int24_Accessor (benchmark::State& state)
{
	kernels ();
	const bool writing = state.range (0) != 0;
	auto stream = memoryStream24 ();
	auto accessor = adoptPtr (new AudioAccessor (stream.get (), writing ? kAudioOpenReadWrite : kAudioOpenRead, false));
	// This and the next call describe the caller's side of the accessor, the 32-bit float buffer
	// used below. The stream itself stays at 24 bits, so each call has to convert.
	accessor->setBitsPerSample (32);
	accessor->setSampleFormat (2);
	std::vector<float> floats = blockOfFloats ();
	int64 at = 0;
	for (auto _ : state)
	{
		// The same wrap as in storedBlock. It comes before setPosition, so that a full block
		// always lies ahead of the position.
		if (at + kBlock > kMemoryFrames)
			at = 0;
		accessor->setPosition (at);
		benchmark::DoNotOptimize (writing ? accessor->writeFrames (kBlock, floats.data (), false)
		                                  : accessor->readFrames (kBlock, floats.data ()));
		at += kBlock;
	}
	// With kIsRate the library divides by the measured time. The factor 2 counts both channels, so
	// this is samples and not frames.
	state.counters["samples/s"] = benchmark::Counter (double (state.iterations ()) * kBlock * 2, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Int24_Accessor)->Arg (0)->Arg (1);

void BM_Int24ToFloat_PlainLoop (benchmark::State& state)
{
	auto stream = memoryStream24 ();
	std::vector<float> out (size_t (kBlock) * 2);
	int64 at = 0;
	for (auto _ : state)
	{
		const uint8* in = storedBlock (*stream, at);
		for (int32 i = 0; i < kBlock * 2; i++)
		{
			// The three bytes go to the top of a 32-bit word, and the signed shift back by 8
			// copies the sign down. FF FF FF becomes FFFFFF00 and then -1; 00 00 80 becomes
			// 80000000 and then -8388608, which the next line scales to -1.
			const int32 v = int32 (uint32 (in[3 * i]) << 8 | uint32 (in[3 * i + 1]) << 16 | uint32 (in[3 * i + 2]) << 24) >> 8;
			out[size_t (i)] = float (v) * (1.f / 8388608.f);
		}
		benchmark::DoNotOptimize (out.data ());
		at += kBlock;
	}
	state.counters["samples/s"] = benchmark::Counter (double (state.iterations ()) * kBlock * 2, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Int24ToFloat_PlainLoop);

void BM_FloatToInt24_PlainLoop (benchmark::State& state)
{
	auto stream = memoryStream24 ();
	const std::vector<float> in = blockOfFloats ();
	int64 at = 0;
	for (auto _ : state)
	{
		uint8* out = storedBlock (*stream, at);
		for (int32 i = 0; i < kBlock * 2; i++)
		{
			// The top is one step lower than the bottom: 1.0 would scale to 8388608, whose low 24
			// bits read back as the most negative sample. The clamp makes it 8388607.
			const float x = std::clamp (in[size_t (i)] * 8388608.f, -8388608.f, 8388607.f);
			const int32 v = int32 (std::lrint (x));
			// Low byte first, the order in which BM_Int24ToFloat_PlainLoop puts the bytes together
			// again.
			out[3 * i] = uint8 (v);
			out[3 * i + 1] = uint8 (v >> 8);
			out[3 * i + 2] = uint8 (v >> 16);
		}
		benchmark::DoNotOptimize (out);
		at += kBlock;
	}
	state.counters["samples/s"] = benchmark::Counter (double (state.iterations ()) * kBlock * 2, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_FloatToInt24_PlainLoop);

// The least the accessor's work takes: the stored bytes copied to a block and
// converted there by the fastest kernel (reading), or converted into a block
// and copied to the stream (writing); no accessor, no stream calls.
// Argument: 0 reads, 1 writes.
void BM_Int24_CopyAndKernel (benchmark::State& state)
{
	kernels ();
	const bool writing = state.range (0) != 0;
	auto stream = memoryStream24 ();
	IntFloatConverter& kernel = *StaticIntFloatConverter::Instance ();
	// 4096 frames * 6 bytes = 24,576 bytes. The same block lies between stream and kernel in both
	// directions.
	std::vector<uint8> block (size_t (kBlock) * 6);
	std::vector<float> floats = blockOfFloats ();
	int64 at = 0;
	for (auto _ : state)
	{
		uint8* stored = storedBlock (*stream, at);
		if (writing)
		{
			benchmark::DoNotOptimize (kernel.floatToInt24 (floats.data (), block.data (), kBlock * 2, false, 1.f, 0.f, -1.f));
			std::memcpy (stored, block.data (), block.size ());
		}
		else
		{
			std::memcpy (block.data (), stored, block.size ());
			kernel.int24ToFloat (block.data (), floats.data (), kBlock * 2, 1.f);
		}
		benchmark::DoNotOptimize (floats.data ());
		// Makes the compiler assume that all memory is read here, so the copy into the stream
		// can't be dropped as unused.
		benchmark::ClobberMemory ();
		at += kBlock;
	}
	state.counters["samples/s"] = benchmark::Counter (double (state.iterations ()) * kBlock * 2, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Int24_CopyAndKernel)->Arg (0)->Arg (1);

//------------------------------------------------------------------------------------------------
// Reading a 48 kHz stereo 24-bit WAVE file to float

void BM_ReadWave24_Accessor (benchmark::State& state)
{
	kernels ();
	// Registered before a WAVE file is opened and unregistered after the loop, so each of the
	// library's calls to this function leaves the handlers as it found them.
	registerWaveFileHandler ();
	auto path = pathOf (waveFile ());
	std::vector<float> out (size_t (kBlock) * 2);
	int64 frames = 0;
	for (auto _ : state)
	{
		// File and accessor are made anew in each pass, so opening counts here as sf_open does in
		// the libsndfile version.
		auto file = adoptPtr (new AudioFile (path.get ()));
		auto accessor = adoptPtr (new AudioAccessor (file.get (), kAudioOpenRead, false));
		accessor->setBitsPerSample (32);
		accessor->setSampleFormat (2);
		int32 got = 0;
		// Reads until a call returns no more frames. The last block may be short, so the frames
		// really delivered are added up for the rate.
		while ((got = accessor->readFrames (kBlock, out.data ())) > 0)
			frames += got;
	}
	unregisterWaveFileHandler ();
	state.counters["frames/s"] = benchmark::Counter (double (frames), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ReadWave24_Accessor)->Unit (benchmark::kMillisecond);

void BM_ReadWave24_Libsndfile (benchmark::State& state)
{
	const std::string& name = waveFile ();
	std::vector<float> out (size_t (kBlock) * 2);
	int64 frames = 0;
	for (auto _ : state)
	{
		// Zeroed for each open: libsndfile wants the format field to be 0 when it opens a file for
		// reading, and it fills in the rest itself.
		SF_INFO info{};
		SNDFILE* f = sf_open (name.c_str (), SFM_READ, &info);
		sf_count_t got = 0;
		while ((got = sf_readf_float (f, out.data (), kBlock)) > 0)
			frames += got;
		sf_close (f);
	}
	state.counters["frames/s"] = benchmark::Counter (double (frames), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ReadWave24_Libsndfile)->Unit (benchmark::kMillisecond);

//------------------------------------------------------------------------------------------------
// Building a peak file of the same file

void BM_BuildPeakFile (benchmark::State& state)
{
	kernels ();
	registerWaveFileHandler ();
	auto path = pathOf (waveFile ());
	// Opened once, outside the loop; only the image object is made anew in each pass.
	auto file = adoptPtr (new AudioFile (path.get ()));
	auto peak = pathOf (tempName ("vd-accessor-bench.peak"));
	for (auto _ : state)
	{
		auto image = adoptPtr (new AudioImageFile (file.get (), peak.get (), false));
		if (!image->buildIfNeeded ())
			state.SkipWithError ("build failed");
	}
	unregisterWaveFileHandler ();
	state.counters["frames/s"] = benchmark::Counter (double (state.iterations ()) * double (kFileFrames),
	                                                 benchmark::Counter::kIsRate);
}
BENCHMARK (BM_BuildPeakFile)->Unit (benchmark::kMillisecond);

// What a user would write: libsndfile to float, one pair per 256 frames and
// channel, written with stdio.
void BM_BuildPeakFile_LibsndfileLoop (benchmark::State& state)
{
	const std::string& name = waveFile ();
	const std::string peak = tempName ("vd-accessor-bench-plain.peak");
	std::vector<float> in (size_t (16384) * 2);
	for (auto _ : state)
	{
		SF_INFO info{};
		SNDFILE* f = sf_open (name.c_str (), SFM_READ, &info);
		FILE* out = std::fopen (peak.c_str (), "wb");
		// 96 zero bytes stand in for a header, so that this version writes one too.
		char header[96] = {};
		std::fwrite (header, 1, 96, out);
		// Two values per channel, the highest positive sample and the size of the lowest negative
		// one: left in 0 and 1, right in 2 and 3. Left samples of 0.5 and -0.7 leave 0.5 and 0.7.
		// The zeros to start with stand for silence.
		float pairs[4] = {};
		int32 inEntry = 0;
		sf_count_t got = 0;
		while ((got = sf_readf_float (f, in.data (), 16384)) > 0)
			for (sf_count_t i = 0; i < got; i++)
			{
				for (int c = 0; c < 2; c++)
				{
					const float x = in[size_t (i * 2 + c)];
					if (x > 0)
						pairs[2 * c] = std::max (pairs[2 * c], x);
					else
						pairs[2 * c + 1] = std::max (pairs[2 * c + 1], -x);
				}
				// Counts frames across reads, so an entry does not depend on where a read ends. A
				// full read of 16384 frames gives 64 entries of 16 bytes each.
				if (++inEntry == 256)
				{
					std::fwrite (pairs, 4, 4, out);
					// Without this the peaks of one entry would carry over into all the later
					// ones.
					std::fill_n (pairs, 4, 0.f);
					inEntry = 0;
				}
			}
		std::fclose (out);
		sf_close (f);
	}
	state.counters["frames/s"] = benchmark::Counter (double (state.iterations ()) * double (kFileFrames),
	                                                 benchmark::Counter::kIsRate);
}
BENCHMARK (BM_BuildPeakFile_LibsndfileLoop)->Unit (benchmark::kMillisecond);

//------------------------------------------------------------------------------------------------
// Sample-rate conversion, 44.1 kHz to 48 kHz stereo floats in blocks

std::vector<float> srcInput ()
{
	std::vector<float> in (size_t (kBlock) * 2);
	for (size_t i = 0; i < in.size (); i++)
		in[i] = float (std::sin (double (i) * 0.01));
	return in;
}

// Argument: quality (0 linear, 3 windowed sinc).
void BM_Resample (benchmark::State& state)
{
	ALSampleRateConverter src (2, int32 (state.range (0)), 44100, 48000);
	// 4096 input frames at 44.1 kHz give about 4458 at 48 kHz. The 512 extra frames leave room for
	// a block that comes out a little longer.
	std::vector<float> in = srcInput (), out (size_t (kBlock + 512) * 2);
	// The converter is made once and goes on from block to block, as in a running stream, so
	// setting it up is not part of the time.
	for (auto _ : state)
		benchmark::DoNotOptimize (src.processFloat (in.data (), out.data (), kBlock, 2, false));
	state.counters["frames/s"] = benchmark::Counter (double (state.iterations ()) * kBlock, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Resample)->Arg (0)->Arg (3);

void BM_Resample_Linear_PlainLoop (benchmark::State& state)
{
	std::vector<float> in = srcInput (), out (size_t (kBlock + 512) * 2);
	// The distance between two output frames measured in input frames, 0.91875.
	const double step = 44100.0 / 48000.0;
	double t = 0;
	for (auto _ : state)
	{
		int32 n = 0;
		// Stops while frame i + 1 is still inside the block, since each output is mixed from two
		// neighbours. The second output (t = 0.91875) takes 0.08125 of frame 0 and 0.91875 of
		// frame 1.
		for (; t + 1 < kBlock; t += step, n++)
		{
			const int32 i = int32 (t);
			const float f = float (t - i);
			out[size_t (n) * 2] = in[size_t (i) * 2] * (1 - f) + in[size_t (i + 1) * 2] * f;
			out[size_t (n) * 2 + 1] = in[size_t (i) * 2 + 1] * (1 - f) + in[size_t (i + 1) * 2 + 1] * f;
		}
		// Keeps the fraction for the next block. The first pass makes 4458 frames and ends at t =
		// 4095.7875, so the next one starts at 0.7875. t always starts below one step and never
		// turns negative.
		t -= kBlock - 1;
		benchmark::DoNotOptimize (n);
	}
	state.counters["frames/s"] = benchmark::Counter (double (state.iterations ()) * kBlock, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Resample_Linear_PlainLoop);

void BM_Resample_Libsamplerate (benchmark::State& state)
{
	const int type = int (state.range (0));
	int error = 0;
	// Made once for two channels and kept over all passes, like the converter in BM_Resample.
	SRC_STATE* src = src_new (type, 2, &error);
	std::vector<float> in = srcInput (), out (size_t (kBlock + 512) * 2);
	for (auto _ : state)
	{
		SRC_DATA data{};
		data.data_in = in.data ();
		data.data_out = out.data ();
		data.input_frames = kBlock;
		data.output_frames = kBlock + 512;
		// libsamplerate wants output rate over input rate, about 1.088, the inverse of the step in
		// the plain loop. The zeroed end_of_input tells it that more blocks follow.
		data.src_ratio = 48000.0 / 44100.0;
		src_process (src, &data);
		benchmark::DoNotOptimize (data.output_frames_gen);
	}
	src_delete (src);
	// Input frames are counted, as in the other resampling benchmarks, so the rates compare
	// directly.
	state.counters["frames/s"] = benchmark::Counter (double (state.iterations ()) * kBlock, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Resample_Libsamplerate)->Arg (SRC_SINC_FASTEST)->Arg (SRC_SINC_MEDIUM_QUALITY)->Arg (SRC_LINEAR);

} // namespace
