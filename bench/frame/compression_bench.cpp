// Compressing and decompressing 4 MB of 16-bit audio-like samples: through
// the compression stream helpers and the zlib engine, against zlib's own
// one-call compress2 and uncompress into memory (what a programmer would
// pick instead). Both sides use zlib's default level.
#include "components/zlibengine.h"
#include "core/iptr.h"
#include "storage/fcompressionstream.h"
#include "storage/fmemorystream.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>
#include <zlib.h>

namespace {

// Two bytes per sample make the data 4,194,304 bytes, the size by which every rate in this file is
// computed.
constexpr size_t kSamples = 2 * 1024 * 1024;

// A sine with a little noise, as a take of a quiet input might hold.
const std::vector<uint8>& samples ()
{
	// The lambda runs once, on the first call, and later calls return the same vector. Each
	// benchmark reaches samples () before its timed loop, so making the data is not measured.
	static const std::vector<uint8> data = [] {
		std::vector<uint8> bytes (kSamples * 2);
		uint32 noise = 12345;
		for (size_t i = 0; i < kSamples; i++)
		{
			// The unsigned product wraps modulo 2^32, which the generator relies on. With the
			// fixed seed every run compresses the same bytes.
			noise = noise * 1664525u + 1013904223u;
			// Bits 24 to 28 give 0 to 31, and minus 16 that is a noise of -16 to 15. The sum stays
			// within -8016 to 8015, so the cast to 16 bits loses only the fraction.
			const double value = 8000.0 * std::sin ((double)i * 0.031) + (double)((noise >> 24) & 0x1F) - 16.0;
			const int16_t sample = (int16_t)value;
			// Low byte first: a sample of -2 (0xFFFE) is stored as 0xFE, 0xFF.
			bytes[2 * i] = (uint8)(sample & 0xFF);
			bytes[2 * i + 1] = (uint8)((uint16_t)sample >> 8);
		}
		return bytes;
	}();
	return data;
}

std::vector<uint8> zlibPacked ()
{
	const std::vector<uint8>& data = samples ();
	// compressBound is the worst case for this input. compress2 reads size as the room available
	// and overwrites it with the bytes written, to which the vector is then cut.
	uLongf size = compressBound ((uLong)data.size ());
	std::vector<uint8> packed (size);
	compress2 (packed.data (), &size, data.data (), (uLong)data.size (), Z_DEFAULT_COMPRESSION);
	packed.resize (size);
	return packed;
}

void compressionStream (benchmark::State& state)
{
	// A copy of its own, made before the loop and so not timed.
	std::vector<uint8> data = samples ();
	// One engine serves all passes; its construction is outside the time.
	auto engine = IPtr<ZLibEngine>::adopt (new ZLibEngine);
	for (auto _ : state)
	{
		// Both streams are made anew for each pass, so none starts with the position or output of
		// the one before. Their construction is part of the measured time.
		auto source = IPtr<FMemoryStream>::adopt (new FMemoryStream (data.data (), (int64)data.size ()));
		auto target = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		// SkipWithError marks the row as failed but does not leave the function: the rest of this
		// pass still runs.
		if (!compressStream (source.get (), target.get (), engine.get (), nullptr, -1.0f))
			state.SkipWithError ("compression failed");
		benchmark::DoNotOptimize (target->getSize ());
	}
	state.SetBytesProcessed ((int64_t)state.iterations () * (int64_t)data.size ());
}
BENCHMARK (compressionStream)->Unit (benchmark::kMillisecond);

void zlibCompress2 (benchmark::State& state)
{
	const std::vector<uint8>& data = samples ();
	for (auto _ : state)
	{
		// Set again in each pass, because compress2 replaces the bound with the packed length.
		uLongf size = compressBound ((uLong)data.size ());
		std::vector<uint8> packed (size);
		if (compress2 (packed.data (), &size, data.data (), (uLong)data.size (), Z_DEFAULT_COMPRESSION) != Z_OK)
			state.SkipWithError ("compression failed");
		benchmark::DoNotOptimize (packed.data ());
	}
	state.SetBytesProcessed ((int64_t)state.iterations () * (int64_t)data.size ());
}
BENCHMARK (zlibCompress2)->Unit (benchmark::kMillisecond);

void decompressionStream (benchmark::State& state)
{
	// Packed by zlib itself, not by our engine, so both decompression rows unpack identical bytes.
	std::vector<uint8> packed = zlibPacked ();
	auto engine = IPtr<ZLibEngine>::adopt (new ZLibEngine);
	for (auto _ : state)
	{
		auto source = IPtr<FMemoryStream>::adopt (new FMemoryStream (packed.data (), (int64)packed.size ()));
		auto target = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		// Success alone is not enough: the output must also have the full length of the samples.
		// The contents are not compared.
		if (!decompressStream (source.get (), target.get (), engine.get (), nullptr, 65536) ||
		    target->getSize () != (int64)samples ().size ())
			state.SkipWithError ("decompression failed");
	}
	// Counts the unpacked bytes, not the smaller packed input, as zlibUncompress does, so the two
	// rates compare directly.
	state.SetBytesProcessed ((int64_t)state.iterations () * (int64_t)samples ().size ());
}
BENCHMARK (decompressionStream)->Unit (benchmark::kMillisecond);

void zlibUncompress (benchmark::State& state)
{
	const std::vector<uint8> packed = zlibPacked ();
	for (auto _ : state)
	{
		// What a caller does who knows the size: one buffer, one call.
		std::vector<uint8> data (samples ().size ());
		// On entry the room in the buffer, on return the bytes unpacked; uncompress fails if the
		// data does not fit.
		uLongf size = (uLongf)data.size ();
		if (uncompress (data.data (), &size, packed.data (), (uLong)packed.size ()) != Z_OK)
			state.SkipWithError ("decompression failed");
		benchmark::DoNotOptimize (data.data ());
	}
	state.SetBytesProcessed ((int64_t)state.iterations () * (int64_t)samples ().size ());
}
BENCHMARK (zlibUncompress)->Unit (benchmark::kMillisecond);

} // namespace
