/*
 * Converts blocks of audio samples between two format specs that may differ in sample rate, width,
 * kind, byte order, channel count and memory layout, and applies a gain. convert checks the
 * request, then for equal rates tries convertDirect, which covers common cases with a single
 * kernel pass. What that leaves undone goes to convertChain, which brings the data to native byte
 * order and runs the needed stages one after another through scratch buffers, the last one writing
 * to the target where the layout permits. Only the rate converter carries state from block to
 * block; it is created on first use, and reset clears it. The integer/float kernels come from one
 * shared static object, without which convert fails.
 */
#include "audioformats/streams/audioconverter.h"

#include "audioformats/streams/audiostream.h"
#include "audioformats/streams/samplerateconverter.h"
#include "optimaudio/staticintfloatconverter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (AudioConverter, &CmObject::metaClass, 0);

AudioFormatSpec::AudioFormatSpec (const AudioStreamFormat& f)
: sampleRate (f.sampleRate),
  frameSize (f.frameSize),
  sampleSize (f.sampleSize),
  sampleFormat (f.sampleFormat),
  byteOrder (int16 (f.byteOrder)),
  channelCount (f.channelCount),
  frameFormat (f.frameFormat)
{
}

// frameSize is derived here, so callers never pass it: 24 bits and 2 channels give 24 / 8 * 2 = 6
// bytes. The layout does not enter into it; planar and separate-buffer specs get the same figure.
AudioFormatSpec AudioFormatSpec::make (float rate, int16 channels, int16 bits, int32 format, int16 order,
                                       int32 layout)
{
	AudioFormatSpec s;
	s.sampleRate = rate;
	s.channelCount = channels;
	s.sampleSize = bits;
	s.sampleFormat = format;
	s.byteOrder = order;
	s.frameFormat = layout;
	s.frameSize = int16 (bits / 8 * channels);
	return s;
}

AudioFormatSpec AudioFormatSpec::nativeFloat (float rate, int16 channels, int32 layout)
{
	return make (rate, channels, 32, 2, 0, layout);
}

//------------------------------------------------------------------------------------------------

namespace {

using Kernels = IntFloatConverter;

// Byte counts are computed in int64 and checked against this limit before they are narrowed to the
// 32-bit sizes that buffers and kernels take.
constexpr int64 kMaxBlockBytes = INT32_MAX;

// With one channel, interleaved, planar and separate-buffer data hold the same run of samples, so
// mono is reported as layout 0 whatever frameFormat says. This only holds for a pointer that went
// through contiguous, which resolves the pointer table of layout 2; use the two together.
int32 layoutOf (const AudioFormatSpec& s)
{
	return s.channelCount == 1 ? 0 : s.frameFormat;
}

// Keeps bits / 8 within 1 to 4, which the swap, move and copy code relies on. Whether the sample
// kind suits the width is a separate question, answered by validKind.
bool validSize (int32 bits)
{
	return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

/** Sample kinds the width table offers. */
bool validKind (int32 bits, int32 format)
{
	// Format 0 is unsigned and exists only at 8 bits, 1 is signed integer, 2 is float and exists
	// only at 32 bits. outputKernel accepts the same set, so convertDirect can test here and
	// ignore that function's result.
	switch (bits)
	{
		case 8: return format == 0 || format == 1;
		case 16:
		case 24: return format == 1;
		case 32: return format == 1 || format == 2;
		default: return false;
	}
}

/** A one-channel block in separate buffers is its single buffer. */
void* contiguous (const AudioFormatSpec& s, void* block)
{
	if (s.channelCount == 1 && s.frameFormat == 2)
		return block ? static_cast<void**> (block)[0] : nullptr;
	return block;
}

// Reads a little-endian 24-bit sample. The bytes go to the top of a 32-bit word so that the signed
// shift back extends the sign: 00 00 80 becomes 0x80000000 and then -8388608.
int32 read24 (const uint8* p)
{
	return int32 (uint32 (p[0]) << 8 | uint32 (p[1]) << 16 | uint32 (p[2]) << 24) >> 8;
}

void write24 (uint8* p, int32 v)
{
	p[0] = uint8 (v);
	p[1] = uint8 (v >> 8);
	p[2] = uint8 (v >> 16);
}

// Reversing bytes is its own inverse, so the same call serves big to little and little to big.
// With 3 bytes the middle one stays put, and single-byte samples fall through to the default
// untouched.
void swapInPlace (uint8* data, int64 samples, int32 bytes)
{
	switch (bytes)
	{
		case 2:
			for (int64 i = 0; i < samples; i++)
				std::swap (data[2 * i], data[2 * i + 1]);
			break;
		case 3:
			for (int64 i = 0; i < samples; i++)
				std::swap (data[3 * i], data[3 * i + 2]);
			break;
		case 4:
			for (int64 i = 0; i < samples; i++)
			{
				std::swap (data[4 * i], data[4 * i + 3]);
				std::swap (data[4 * i + 1], data[4 * i + 2]);
			}
			break;
		default: break;
	}
}

/** Where sample (frame, channel) lies in a block of a layout. */
struct ConverterPlace
{
	// base is used by layouts 0 and 1, channels by layout 2; the other one may be null. frames is
	// the distance between planar channels, so it must be the block's real frame count.
	uint8* base;
	void* const* channels;
	int32 layout;
	int32 frames;
	int32 count;
	int32 bytes;

	// Example with 2 channels of 16 bits and 100 frames, for frame 3 of channel 1: interleaved
	// gives (3 * 2 + 1) * 2 = byte 14, planar gives (1 * 100 + 3) * 2 = byte 206. The int64 casts
	// keep the products from overflowing in long blocks.
	uint8* at (int32 frame, int32 channel) const
	{
		switch (layout)
		{
			case 0: return base + (int64 (frame) * count + channel) * bytes;
			case 1: return base + (int64 (channel) * frames + frame) * bytes;
			default: return static_cast<uint8*> (channels[channel]) + int64 (frame) * bytes;
		}
	}
	uint8* channelStart (int32 channel) const { return at (0, channel); }
};

// The sample size is a template argument so that memcpy gets a constant length, which compilers
// can turn into a plain load and store. memcpy also puts no alignment demand on the 3-byte
// samples.
template <int32 Bytes> void moveSamples (const ConverterPlace& from, const ConverterPlace& to)
{
	for (int32 c = 0; c < from.count; c++)
		for (int32 f = 0; f < from.frames; f++)
			std::memcpy (to.at (f, c), from.at (f, c), Bytes);
}

/** Moves the samples between layouts (equal layouts need nothing). */
bool rearrange (const ConverterPlace& from, const ConverterPlace& to)
{
	// True here means that nothing was copied. convertChain calls this only when a layout change
	// is due, and copies equal layouts itself.
	if (from.layout == to.layout)
		return true;
	if (from.layout != 0 && to.layout != 0)
	{
		// Planar and separate buffers: one block copy per channel.
		for (int32 c = 0; c < from.count; c++)
			std::memcpy (to.channelStart (c), from.channelStart (c), size_t (from.frames) * size_t (from.bytes));
		return true;
	}
	switch (from.bytes)
	{
		case 1: moveSamples<1> (from, to); return true;
		case 2: moveSamples<2> (from, to); return true;
		case 3: moveSamples<3> (from, to); return true;
		case 4: moveSamples<4> (from, to); return true;
		default: return false;
	}
}

/** The kernel that turns a stored kind into native floats (gain applied);
 * null for kinds it does not take. */
using InKernel = void (*) (Kernels*, const void*, float*, int, float);
using SplitKernel = void (*) (Kernels*, const void*, float*, float*, int, float, float);

// Picks a kernel by width, kind and byte order; a non-zero byteOrder means big-endian. Big-endian
// data is thus read without a separate swap pass. The lambdas capture nothing, which is what lets
// them convert to plain function pointers.
InKernel inputKernel (const AudioFormatSpec& s, bool allow32Int)
{
	const bool be = s.byteOrder != 0;
	switch (s.sampleSize)
	{
		case 8:
			if (s.sampleFormat == 0)
				return [] (Kernels* k, const void* a, float* b, int n, float g) { k->uint8ToFloat (a, b, n, g); };
			if (s.sampleFormat == 1)
				return [] (Kernels* k, const void* a, float* b, int n, float g) { k->int8ToFloat (a, b, n, g); };
			return nullptr;
		case 16:
			if (s.sampleFormat != 1)
				return nullptr;
			if (be)
				return [] (Kernels* k, const void* a, float* b, int n, float g) { k->int16BEToFloat (a, b, n, g); };
			return [] (Kernels* k, const void* a, float* b, int n, float g) { k->int16ToFloat (a, b, n, g); };
		case 24:
			if (s.sampleFormat != 1)
				return nullptr;
			if (be)
				return [] (Kernels* k, const void* a, float* b, int n, float g) { k->int24BEToFloat (a, b, n, g); };
			return [] (Kernels* k, const void* a, float* b, int n, float g) { k->int24ToFloat (a, b, n, g); };
		case 32:
			if (s.sampleFormat == 2)
			{
				if (be)
					return [] (Kernels* k, const void* a, float* b, int n, float g) { k->floatBEToFloat (a, b, n, g); };
				return [] (Kernels* k, const void* a, float* b, int n, float g) { k->floatToFloat (a, b, n, g); };
			}
			// 32-bit integers are handed out only when the caller asks for them; otherwise they
			// count as a kind without a kernel.
			if (s.sampleFormat != 1 || !allow32Int)
				return nullptr;
			if (be)
				return [] (Kernels* k, const void* a, float* b, int n, float g) { k->int32BEToFloat (a, b, n, 0, g); };
			return [] (Kernels* k, const void* a, float* b, int n, float g) { k->int32ToFloat (a, b, n, 0, g); };
		default: return nullptr;
	}
}

// Counterpart of inputKernel for interleaved stereo going to two float channels, with one gain per
// side. A null result makes convertDirect leave the block to convertChain.
SplitKernel splitKernel (const AudioFormatSpec& s)
{
	const bool be = s.byteOrder != 0;
	switch (s.sampleSize)
	{
		case 8:
			if (s.sampleFormat == 0)
				return [] (Kernels* k, const void* a, float* l, float* r, int n, float gl, float gr) {
					k->uint8StereoToFloat (a, l, r, n, gl, gr);
				};
			if (s.sampleFormat == 1)
				return [] (Kernels* k, const void* a, float* l, float* r, int n, float gl, float gr) {
					k->int8StereoToFloat (a, l, r, n, gl, gr);
				};
			return nullptr;
		case 16:
			if (s.sampleFormat != 1)
				return nullptr;
			if (be)
				return [] (Kernels* k, const void* a, float* l, float* r, int n, float gl, float gr) {
					k->int16BEStereoToFloat (a, l, r, n, gl, gr);
				};
			return [] (Kernels* k, const void* a, float* l, float* r, int n, float gl, float gr) {
				k->int16StereoToFloat (a, l, r, n, gl, gr);
			};
		case 24:
			if (s.sampleFormat != 1)
				return nullptr;
			if (be)
				return [] (Kernels* k, const void* a, float* l, float* r, int n, float gl, float gr) {
					k->int24BEStereoToFloat (a, l, r, n, gl, gr);
				};
			return [] (Kernels* k, const void* a, float* l, float* r, int n, float gl, float gr) {
				k->int24StereoToFloat (a, l, r, n, gl, gr);
			};
		case 32:
			// 32-bit integers have no split kernel here, so such a stereo block takes the chain:
			// width stage to float first, then the layout change.
			if (s.sampleFormat != 2)
				return nullptr;
			if (be)
				return [] (Kernels* k, const void* a, float* l, float* r, int n, float gl, float gr) {
					k->floatBEStereoToFloat (a, l, r, n, gl, gr);
				};
			return [] (Kernels* k, const void* a, float* l, float* r, int n, float gl, float gr) {
				k->floatStereoToFloat (a, l, r, n, gl, gr);
			};
		default: return nullptr;
	}
}

/** Native floats to a stored kind, gain constant over the block. */
bool outputKernel (Kernels* k, const AudioFormatSpec& t, float* src, void* dst, int n, float gain)
{
	const bool be = t.byteOrder != 0;
	switch (t.sampleSize)
	{
		case 8:
			if (t.sampleFormat == 1)
				k->floatToInt8 (src, dst, n, false, gain, 0.f, 0.f);
			else if (t.sampleFormat != 0)
				return false;
			else if (gain == 1.f)
				k->floatToUInt8 (src, dst, n, false, 1.f, 0.f, 0.f);
			else
				// The one-source form weighs the offset with the gain; the mixing
				// form adds it after: x * gain * 128 + 128 (second source silent).
				k->mixToUInt8 (src, src, dst, dst, n, gain, 0.f, 0.f, 0.f, 0.f, false);
			return true;
		case 16:
			if (t.sampleFormat != 1)
				return false;
			be ? k->floatToInt16BE (src, dst, n, false, gain, 0.f, 0.f) : k->floatToInt16 (src, dst, n, false, gain, 0.f, 0.f);
			return true;
		case 24:
			if (t.sampleFormat != 1)
				return false;
			be ? k->floatToInt24BE (src, dst, n, false, gain, 0.f, 0.f) : k->floatToInt24 (src, dst, n, false, gain, 0.f, 0.f);
			return true;
		case 32:
			if (t.sampleFormat == 1)
				be ? k->floatToInt32BE (src, dst, n, false, 0, gain, 0.f, 0.f)
				   : k->floatToInt32 (src, dst, n, false, 0, gain, 0.f, 0.f);
			else if (t.sampleFormat == 2 && be)
				k->floatToFloatBERamped (src, dst, n, false, gain, 0.f, 0.f);
			else if (t.sampleFormat == 2)
				k->floatToFloat (src, static_cast<float*> (dst), n, gain);
			else
				return false;
			return true;
		default: return false;
	}
}

/** Two float channels interleaved into a stereo stored kind; false for kinds
 * the interleaving kernels do not take. */
bool interleaveKernel (Kernels* k, const AudioFormatSpec& t, float* l, float* r, void* dst, int n, float gain)
{
	// Refused kinds are 32-bit integer, native-order float, and unsigned 8-bit with a gain other
	// than 1. The result becomes convertDirect's done flag, so these run through convertChain
	// instead, and nothing may be written to dst before returning false.
	const bool be = t.byteOrder != 0;
	switch (t.sampleSize)
	{
		case 8:
			if (t.sampleFormat == 1)
				k->floatToInt8Stereo (l, r, dst, n, nullptr, gain, gain, 0.f, 0.f, nullptr, false);
			else if (t.sampleFormat == 0 && gain == 1.f)
				k->floatToUInt8Stereo (l, r, dst, n, nullptr, 1.f, 1.f, 0.f, 0.f, nullptr, false);
			else
				return false;
			return true;
		case 16:
			if (t.sampleFormat != 1)
				return false;
			be ? k->floatToInt16BEStereo (l, r, dst, n, nullptr, gain, gain, 0.f, 0.f, nullptr, false)
			   : k->floatToInt16Stereo (l, r, dst, n, nullptr, gain, gain, 0.f, 0.f, nullptr, false);
			return true;
		case 24:
			if (t.sampleFormat != 1)
				return false;
			be ? k->floatToInt24BEStereo (l, r, dst, n, nullptr, gain, gain, 0.f, 0.f, nullptr, false)
			   : k->floatToInt24Stereo (l, r, dst, n, nullptr, gain, gain, 0.f, 0.f, nullptr, false);
			return true;
		case 32:
			if (t.sampleFormat != 2 || !be)
				return false;
			k->floatToFloatBEStereo (l, r, dst, n, nullptr, gain, gain, 0.f, 0.f, nullptr, false);
			return true;
		default: return false;
	}
}

//------------------------------------------------------------------------------------------------
// Width stage: integers keep their top bits (no rounding, no dither); float
// conversions run through the kernels at a gain of 1.

bool widthStage (Kernels* k, const uint8* in, int32 fromBits, int32 fromFormat, uint8* out, int32 toBits,
                 int32 toFormat, int64 n64)
{
	// Samples must be in native byte order here; convertChain swaps before its first stage. One
	// consequence of the kind checks is that a 16-bit float spec, for instance, passes validSize
	// in convert but fails at this point.
	if (!validKind (fromBits, fromFormat) || !validKind (toBits, toFormat))
		return false;
	// The kernels count samples in int, so a larger count is refused rather than cut short.
	if (n64 > INT32_MAX)
		return false;
	const int n = int (n64);
	const bool toUnsigned8 = toBits == 8 && toFormat == 0;
	auto* inFloat = reinterpret_cast<float*> (const_cast<uint8*> (in));
	if (fromBits == 32 && fromFormat == 2)
	{
		switch (toBits)
		{
			case 8:
				toUnsigned8 ? k->floatToUInt8 (inFloat, out, n, false, 1.f, 0.f, 0.f)
				            : k->floatToInt8 (inFloat, out, n, false, 1.f, 0.f, 0.f);
				return true;
			case 16: k->floatToInt16 (inFloat, out, n, false, 1.f, 0.f, 0.f); return true;
			case 24: k->floatToInt24 (inFloat, out, n, false, 1.f, 0.f, 0.f); return true;
			case 32: k->floatToInt32 (inFloat, out, n, false, 0, 1.f, 0.f, 0.f); return true;
			default: return false;
		}
	}
	if (toBits == 32 && toFormat == 2)
	{
		auto* outFloat = reinterpret_cast<float*> (out);
		switch (fromBits)
		{
			case 8: fromFormat == 0 ? k->uint8ToFloat (in, outFloat, n, 1.f) : k->int8ToFloat (in, outFloat, n, 1.f); return true;
			case 16: k->int16ToFloat (in, outFloat, n, 1.f); return true;
			case 24: k->int24ToFloat (in, outFloat, n, 1.f); return true;
			case 32: k->int32ToFloat (in, outFloat, n, 0, 1.f); return true;
			default: return false;
		}
	}
	// Integer to integer. A 32-bit integer target takes only 32-bit sources.
	if (toBits == 32)
		return false;
	// A common 32-bit scale lets one loop serve the integer pairs. Unsigned 8-bit loses its offset
	// by flipping the top bit: 200 ^ 0x80 = 72, placed at 72 << 24; a 16-bit target then gets 72 *
	// 256 = 18432. The shifts are done unsigned because shifting negative values left is not well
	// defined in older C++.
	auto readTop32 = [&] (int64 i) -> int32 {
		// The sample placed in the top bits of a signed 32-bit value.
		switch (fromBits)
		{
			case 8:
				return fromFormat == 0 ? int32 (uint32 (uint8 (in[i] ^ 0x80)) << 24) : int32 (uint32 (in[i]) << 24);
			case 16: return int32 (uint32 (uint16 (reinterpret_cast<const int16*> (in)[i])) << 16);
			case 24: return int32 (uint32 (read24 (in + 3 * i)) << 8);
			default: return reinterpret_cast<const int32*> (in)[i];
		}
	};
	for (int64 i = 0; i < n64; i++)
	{
		// Narrowing drops the low bits, which rounds toward minus infinity: 16-bit 0x1234 becomes
		// 0x12, and 16-bit -1 becomes 8-bit -1 rather than 0.
		const int32 v = readTop32 (i);
		switch (toBits)
		{
			case 8: out[i] = toUnsigned8 ? uint8 ((uint32 (v) >> 24) ^ 0x80) : uint8 (uint32 (v) >> 24); break;
			case 16: reinterpret_cast<int16*> (out)[i] = int16 (v >> 16); break;
			case 24: write24 (out + 3 * i, v >> 8); break;
			default: return false;
		}
	}
	return true;
}

//------------------------------------------------------------------------------------------------
// Channel stage on interleaved samples of the target's width and kind.

template <class T, class Mean>
void mapChannels (const T* in, T* out, int32 frames, int32 s, int32 t, Mean mean)
{
	for (int32 f = 0; f < frames; f++)
	{
		const T* src = in + int64 (f) * s;
		T* dst = out + int64 (f) * t;
		// Folding down by a whole factor averages neighbouring channels: 4 to 2 gives the mean of
		// channels 0 and 1, then of 2 and 3. Without a whole factor, as in 3 to 2, the first t
		// channels are kept and the rest dropped.
		if (t < s && s % t == 0)
		{
			const int32 k = s / t;
			for (int32 j = 0; j < t; j++)
				dst[j] = mean (src + j * k, k);
		}
		else if (t < s)
			std::memcpy (dst, src, size_t (t) * sizeof (T));
		else if (t % s == 0)
		{
			// Each source channel is repeated in place, so 2 to 4 yields L L R R, not L R L R.
			const int32 k = t / s;
			for (int32 c = 0; c < s; c++)
				for (int32 r = 0; r < k; r++)
					dst[c * k + r] = src[c];
		}
		else
		{
			// Without a whole factor the source channels are copied and the last one fills the
			// remainder: 2 to 3 yields L R R.
			std::memcpy (dst, src, size_t (s) * sizeof (T));
			for (int32 c = s; c < t; c++)
				dst[c] = src[s - 1];
		}
	}
}

// The sum is held in double, which represents sums of 32-bit integers exactly for realistic
// channel counts. Truncation goes toward zero: -3 and -4 have the mean -3.5 and give -3. Unsigned
// 8-bit values are averaged with their offset included, so their truncation always goes down.
template <class T> T truncatedMean (const T* x, int32 k)
{
	double sum = 0;
	for (int32 i = 0; i < k; i++)
		sum += double (x[i]);
	return T (std::trunc (sum * (1.0 / k)));
}

bool channelStage (const uint8* in, uint8* out, int32 frames, int32 bits, int32 format, int32 s, int32 t)
{
	switch (bits)
	{
		case 8:
			if (format == 0)
				mapChannels (in, out, frames, s, t, truncatedMean<uint8>);
			else
				mapChannels (reinterpret_cast<const int8*> (in), reinterpret_cast<int8*> (out), frames, s, t,
				             truncatedMean<int8>);
			return true;
		case 16:
			mapChannels (reinterpret_cast<const int16*> (in), reinterpret_cast<int16*> (out), frames, s, t,
			             truncatedMean<int16>);
			return true;
		case 24:
		{
			// Packed 24-bit samples have no C++ type to instantiate mapChannels with, so the
			// mapping is repeated here on bytes. Only whole factors are supported: 3 to 2 or 2 to
			// 3 channels at 24 bits returns false, and convert fails.
			const bool whole = (t < s && s % t == 0) || (t >= s && t % s == 0);
			if (!whole)
				return false;
			for (int32 f = 0; f < frames; f++)
			{
				const uint8* src = in + int64 (f) * s * 3;
				uint8* dst = out + int64 (f) * t * 3;
				if (t < s)
				{
					const int32 k = s / t;
					for (int32 j = 0; j < t; j++)
					{
						double sum = 0;
						for (int32 i = 0; i < k; i++)
							sum += double (float (read24 (src + 3 * (j * k + i))) / 8388608.f);
						// The mean is rounded at 32-bit scale and then shifted down, so it ends up
						// rounded toward minus infinity, unlike truncatedMean. Samples 3 and 4
						// give 3.5 * 256 = 896 and 896 >> 8 = 3; samples -3 and -4 give -896 >> 8
						// = -4.
						const double scaled = std::round (sum * (1.0 / k) * 2147483648.0);
						const int32 v = scaled >= 2147483648.0 ? 8388607
						                : scaled < -2147483648.0 ? -8388608
						                                          : int32 (int64 (scaled) >> 8);
						write24 (dst + 3 * j, v);
					}
				}
				else
				{
					const int32 k = t / s;
					for (int32 c = 0; c < s; c++)
						for (int32 r = 0; r < k; r++)
							std::memcpy (dst + 3 * (c * k + r), src + 3 * c, 3);
				}
			}
			return true;
		}
		case 32:
			if (format == 2)
				mapChannels (reinterpret_cast<const float*> (in), reinterpret_cast<float*> (out), frames, s, t,
				             [] (const float* x, int32 k) {
					             double sum = 0;
					             for (int32 i = 0; i < k; i++)
						             sum += x[i];
					             return float (sum * (1.0 / k));
				             });
			else
				mapChannels (reinterpret_cast<const int32*> (in), reinterpret_cast<int32*> (out), frames, s, t,
				             truncatedMean<int32>);
			return true;
		default: return false;
	}
}

//------------------------------------------------------------------------------------------------
// Gain stage in the target's width and kind. Products are formed in single
// precision and truncated toward zero; a product outside the width's range is
// clipped to it (keeping only its low bits would turn a loud passage into
// full-scale noise).

template <class T> T clipTrunc (float product, double lo, double hi)
{
	// Clamping must come before the cast, because converting an out-of-range floating value to an
	// integer type is undefined. At 16 bits, 30000 with a gain of 2 gives 60000 and is stored as
	// 32767.
	return T (std::clamp (std::trunc (double (product)), lo, hi));
}

bool gainStage (Kernels* k, const uint8* in, uint8* out, int64 n, int32 bits, int32 format, float gain)
{
	switch (bits)
	{
		case 8:
			// The gain has to act around the midpoint of 128, not around 0. With a gain of 0.5,
			// the byte 200 becomes (200 - 128) * 0.5 + 128 = 164; silence at 128 stays 128.
			if (format == 0)
				for (int64 i = 0; i < n; i++)
					out[i] = uint8 (clipTrunc<int32> (float (int32 (in[i]) - 128) * gain, -128, 127) + 128);
			else
				for (int64 i = 0; i < n; i++)
					reinterpret_cast<int8*> (out)[i] =
					    clipTrunc<int8> (float (reinterpret_cast<const int8*> (in)[i]) * gain, -128, 127);
			return true;
		case 16:
			for (int64 i = 0; i < n; i++)
				reinterpret_cast<int16*> (out)[i] =
				    clipTrunc<int16> (float (reinterpret_cast<const int16*> (in)[i]) * gain, -32768, 32767);
			return true;
		case 24:
			for (int64 i = 0; i < n; i++)
			{
				// The product is formed at 32-bit scale, so the final shift decides the rounding
				// and goes toward minus infinity: sample 3 at gain 0.5 is 768 * 0.5 = 384, and 384
				// >> 8 = 1, while -3 gives -2.
				const float product = float (int32 (uint32 (read24 (in + 3 * i)) << 8)) * gain;
				write24 (out + 3 * i, clipTrunc<int32> (product, -2147483648.0, 2147483647.0) >> 8);
			}
			return true;
		case 32:
			// Float samples are scaled by the kernel without the clamp used for integers. 32-bit
			// integers are multiplied in double, since a float holds only 24 significant bits and
			// would lose their low ones.
			if (format == 2)
			{
				if (n > INT32_MAX)
					return false;
				k->floatToFloat (in, reinterpret_cast<float*> (out), int (n), gain);
			}
			else
				for (int64 i = 0; i < n; i++)
					reinterpret_cast<int32*> (out)[i] =
					    int32 (std::clamp (std::trunc (double (reinterpret_cast<const int32*> (in)[i]) * gain),
					                       -2147483648.0, 2147483647.0));
			return true;
		default: return false;
	}
}

} // namespace

//------------------------------------------------------------------------------------------------

struct AudioConverter::Block
{
	// Describes where the working data currently is as convertChain proceeds. Either data or
	// channels is in use, depending on layout. bigEndian records the present order of the bytes,
	// not that of the source spec, and is cleared once they are swapped.
	uint8* data = nullptr;         ///< layouts 0 and 1
	void* const* channels = nullptr; ///< layout 2
	int32 layout = 0;
	bool bigEndian = false;
};

AudioConverter::AudioConverter (bool highQuality) : highQuality (highQuality)
{
}

// Only the settings are copied. The rate converter and the scratch buffers stay with the other
// object, so two converters never mix their stream history or release the same converter.
AudioConverter::AudioConverter (const AudioConverter& other)
: CmObject (other), source (other.source), target (other.target), gain (other.gain), highQuality (other.highQuality)
{
}

// Scratch buffers go back to the shared pool if there is one. A buffer member added to the class
// for use with take belongs in this list too.
AudioConverter::~AudioConverter ()
{
	if (AudioBufferPool* pool = AudioBufferPool::shared ())
		for (AudioBuffer* b : {&layoutBuffer, &rateBuffer, &widthBuffer, &channelBuffer, &gainBuffer, &rateInput,
		                       &rateOutput})
			pool->returnBuffer (*b);
	if (rateConverter)
		rateConverter->release ();
}

// A null stream leaves the present source spec as it is.
void AudioConverter::setSourceFromStream (AudioStream* stream)
{
	if (stream)
		source = AudioFormatSpec (stream->getFormat ());
}

void AudioConverter::setTargetFromStream (AudioStream* stream)
{
	if (stream)
		target = AudioFormatSpec (stream->getFormat ());
}

// Call this when the input is not a continuation of the previous block, for example after a seek.
// Formats and gain are kept, and without a rate converter there is nothing to clear.
void AudioConverter::reset ()
{
	if (rateConverter)
		rateConverter->reset ();
}

// Makes a scratch buffer hold at least the given number of bytes. Zero bytes succeed without
// touching the buffer, so an empty block is no failure in itself.
bool AudioConverter::take (AudioBuffer& buffer, int64 bytes)
{
	if (bytes <= 0)
		return true;
	if (bytes > kMaxBlockBytes)
		return false;
	if (AudioBufferPool* pool = AudioBufferPool::shared ())
		pool->takeBuffer (buffer, uint32 (bytes));
	else
		buffer.ensureSize (uint32 (bytes));
	// Success is judged by the size the buffer really has, whichever way it was obtained.
	return buffer.getSize () >= bytes;
}

// frameCount is both input and output: it enters as the number of source frames and, after a
// successful rate conversion, holds the number of target frames produced. maxTargetFrames limits
// only the rate converter's output; at equal rates the target must have room for frameCount
// frames.
bool AudioConverter::convert (void* targetBlock, void* sourceBlock, int32& frameCount, bool endOfData,
                              int32 maxTargetFrames)
{
	if (!StaticIntFloatConverter::sIntFloatConverter || frameCount < 0)
		return false;
	if (source.channelCount < 1 || target.channelCount < 1 || !validSize (source.sampleSize) ||
	    !validSize (target.sampleSize))
		return false;
	if (source.frameFormat < 0 || source.frameFormat > 2 || target.frameFormat < 0 || target.frameFormat > 2)
		return false;
	// Four bytes is the widest sample, so this bounds the source block at every width. With 8
	// channels it allows 2147483647 / 32 = 67108863 frames. It also guarantees that frames times
	// source channels fits an int, as convertDirect needs for its total.
	if (int64 (frameCount) * source.channelCount * 4 > kMaxBlockBytes)
		return false;
	if (frameCount > 0 && (!targetBlock || !sourceBlock))
		return false;
	// An empty block ends here only when the rates match. With differing rates it goes on, because
	// a call with endOfData set can still have the rate converter deliver what it holds back.
	if (source.sampleRate == target.sampleRate)
	{
		if (frameCount == 0)
			return true;
		bool done = false;
		if (!convertDirect (targetBlock, sourceBlock, frameCount, done))
			return false;
		if (done)
			return true;
	}
	return convertChain (targetBlock, sourceBlock, frameCount, endOfData, maxTargetFrames);
}

// The return value is true on every path; done tells whether the target was written. With done
// false the target is untouched, and convertChain starts again from the same source block.
bool AudioConverter::convertDirect (void* targetBlock, void* sourceBlock, int32 frames, bool& done)
{
	Kernels* k = StaticIntFloatConverter::sIntFloatConverter;
	const int32 ch = source.channelCount;
	const int32 layoutS = layoutOf (source), layoutT = layoutOf (target);
	void* src = contiguous (source, sourceBlock);
	void* dst = contiguous (target, targetBlock);
	const int total = int (int64 (frames) * ch);

	// With equal layouts and channel counts the sample order is the same on both sides, and the
	// gain is the same for each channel. Interleaved and planar blocks can therefore be treated as
	// one run of frames * channels samples; only separate buffers need a call per channel.
	if (target.isNativeFloat () && ch == target.channelCount && layoutS == layoutT)
	{
		InKernel in = inputKernel (source, true);
		if (!in)
			return true;
		if (layoutS == 2)
			for (int32 c = 0; c < ch; c++)
				in (k, static_cast<void**> (src)[c], static_cast<float**> (dst)[c], frames, gain);
		else
			in (k, src, static_cast<float*> (dst), total, gain);
		done = true;
		return true;
	}
	if (target.isNativeFloat () && ch == 2 && target.channelCount == 2 && layoutS == 0 && layoutT != 0)
	{
		SplitKernel split = splitKernel (source);
		if (!split)
			return true;
		// In a planar block the right channel begins directly after the left one, that is, frames
		// floats further on.
		float* l = layoutT == 1 ? static_cast<float*> (dst) : static_cast<float**> (dst)[0];
		float* r = layoutT == 1 ? static_cast<float*> (dst) + frames : static_cast<float**> (dst)[1];
		split (k, src, l, r, frames, gain, gain);
		done = true;
		return true;
	}
	// Native float targets are excluded because the first case has taken those with matching
	// layout. The kind is checked up front since the results of outputKernel are not looked at.
	if (source.isNativeFloat () && !target.isNativeFloat () && ch == target.channelCount && layoutS == layoutT &&
	    validKind (target.sampleSize, target.sampleFormat))
	{
		if (layoutS == 2)
			for (int32 c = 0; c < ch; c++)
				outputKernel (k, target, static_cast<float**> (src)[c], static_cast<void**> (dst)[c], frames, gain);
		else
			outputKernel (k, target, static_cast<float*> (src), dst, total, gain);
		done = true;
		return true;
	}
	if (source.isNativeFloat () && ch == 2 && target.channelCount == 2 && layoutS != 0 && layoutT == 0)
	{
		// Separate buffers interleave the same way as a planar block.
		float* l = layoutS == 1 ? static_cast<float*> (src) : static_cast<float**> (src)[0];
		float* r = layoutS == 1 ? static_cast<float*> (src) + frames : static_cast<float**> (src)[1];
		done = interleaveKernel (k, target, l, r, dst, frames, gain);
		return true;
	}
	return true;
}

// Resamples interleaved, native-order data without changing its width or kind. frames enters as
// the input count and leaves as the count produced; it refers to the caller's variable, so later
// stages size their work by the new count.
bool AudioConverter::rateStage (Block& block, int32 bits, int32 format, int32 channels, void* out, int32& frames,
                                bool endOfData, int32 maxTargetFrames)
{
	Kernels* k = StaticIntFloatConverter::sIntFloatConverter;
	// The rates given here only serve to construct the object; the comparison below replaces them
	// before the first use. highQuality is read at this point alone, so changing it later does not
	// affect an existing converter.
	if (!rateConverter)
		rateConverter = new ALSampleRateConverter (1, highQuality ? 1 : 0, 44100, 48000);
	if (rateConverter->getChannels () != channels)
		rateConverter->setChannels (channels);
	// Rates are applied only when they differ from those in use, so consecutive blocks of one
	// stream go on with the converter undisturbed.
	if (rateConverter->sourceRate != double (source.sampleRate) || rateConverter->targetRate != double (target.sampleRate))
	{
		rateConverter->sourceRate = source.sampleRate;
		rateConverter->targetRate = target.sampleRate;
		rateConverter->setRates ();
	}
	const int32 n = frames;
	const int64 samples = int64 (n) * channels;
	// Must stay in step with rateRoom in convertChain, which sizes the buffer behind out with the
	// same bound and the same 16 spare frames.
	int32 room = ALSampleRateConverter::maxOutputFrames (n, rateConverter->getQuality () > 0, source.sampleRate,
	                                                    target.sampleRate) +
	             16;
	const int64 outSamples = int64 (room) * channels;
	const int32 limit = maxTargetFrames;
	int32 produced = 0;
	switch (bits)
	{
		case 8:
			if (format == 0)
				produced = rateConverter->processBytes (block.data, static_cast<uint8*> (out), n, channels, limit);
			else
			{
				// processBytes is given unsigned samples, so signed ones are shifted by flipping
				// the top bit, -1 (0xFF) becoming 127 (0x7F), and flipped back afterwards. The
				// detour through rateInput leaves the incoming block unchanged.
				if (!take (rateInput, samples) || !take (rateOutput, outSamples))
					return false;
				for (int64 i = 0; i < samples; i++)
					rateInput.as<uint8> ()[i] = uint8 (block.data[i] ^ 0x80);
				produced = rateConverter->processBytes (rateInput.as<uint8> (), rateOutput.as<uint8> (), n, channels, limit);
				for (int64 i = 0; i < int64 (produced) * channels; i++)
					static_cast<uint8*> (out)[i] = uint8 (rateOutput.as<uint8> ()[i] ^ 0x80);
			}
			break;
		case 16:
			produced = rateConverter->processShort (reinterpret_cast<int16*> (block.data), static_cast<int16*> (out), n,
			                                        channels, endOfData, limit);
			break;
		case 24:
		case 32:
			if (bits == 32 && format == 2)
			{
				produced = rateConverter->processFloat (reinterpret_cast<float*> (block.data), static_cast<float*> (out),
				                                        n, channels, endOfData, limit);
				break;
			}
			// 24-bit and 32-bit integers are resampled as float, hence the 4 bytes per sample in
			// both buffers. Only the samples actually produced are converted back, so the spare
			// room never reaches out.
			if (!take (rateInput, samples * 4) || !take (rateOutput, outSamples * 4))
				return false;
			if (bits == 24)
				k->int24ToFloat (block.data, rateInput.as<float> (), int (samples), 1.f);
			else
				k->int32ToFloat (block.data, rateInput.as<float> (), int (samples), 0, 1.f);
			produced = rateConverter->processFloat (rateInput.as<float> (), rateOutput.as<float> (), n, channels,
			                                        endOfData, limit);
			if (bits == 24)
				k->floatToInt24 (rateOutput.as<float> (), out, int (int64 (produced) * channels), false, 1.f, 0.f, 0.f);
			else
				k->floatToInt32 (rateOutput.as<float> (), out, int (int64 (produced) * channels), false, 0, 1.f, 0.f,
				                 0.f);
			break;
		default: return false;
	}
	frames = produced;
	return true;
}

// Stages run in a fixed order: interleaving and byte swap, early rate, width, channels, gain, late
// rate, then layout and target byte order. bits, format and channels follow the data as it
// changes, so each stage sees what the one before it left.
bool AudioConverter::convertChain (void* targetBlock, void* sourceBlock, int32& frames, bool endOfData,
                                   int32 maxTargetFrames)
{
	Kernels* k = StaticIntFloatConverter::sIntFloatConverter;
	const bool needRate = source.sampleRate != target.sampleRate;
	const bool needWidth = source.sampleSize != target.sampleSize || source.sampleFormat != target.sampleFormat;
	const bool needChannels = source.channelCount != target.channelCount;
	const bool needGain = gain != 1.f;
	const bool anyStage = needRate || needWidth || needChannels || needGain;
	// Written as negated comparisons so that a NaN rate is refused along with zero and negative
	// ones.
	if (needRate && (!(source.sampleRate > 0) || !(target.sampleRate > 0)))
		return false;

	const int32 layoutT = layoutOf (target);
	const int32 bytesS = source.sampleSize / 8, bytesT = target.sampleSize / 8;
	Block cur;
	cur.layout = layoutOf (source);
	if (cur.layout == 2)
		cur.channels = static_cast<void* const*> (sourceBlock);
	else
		cur.data = static_cast<uint8*> (contiguous (source, sourceBlock));
	cur.bigEndian = source.byteOrder != 0 && bytesS > 1;
	int32 bits = source.sampleSize, format = source.sampleFormat, channels = source.channelCount;

	// Null for separate buffers, which have no single block to write to. This is never handed to a
	// stage: the interleaving below leaves layout 0, so a layout change always follows for such a
	// target.
	void* targetData = layoutT == 2 ? nullptr : contiguous (target, targetBlock);
	auto placeOf = [&] (const Block& b, int32 count, int32 bytes)
	{ return ConverterPlace{b.data, b.channels, b.layout, frames, count, bytes}; };

	if (anyStage)
	{
		// Rate and channel stages need the samples of a frame side by side. Width and gain work
		// sample by sample, so a planar block may pass through those two as it is; separate
		// buffers are always gathered, since the stages take a single pointer.
		if (cur.layout != 0 && (needRate || needChannels || cur.layout == 2))
		{
			if (!take (layoutBuffer, int64 (frames) * channels * bytesS))
				return false;
			Block interleaved;
			interleaved.data = layoutBuffer.as<uint8> ();
			interleaved.bigEndian = cur.bigEndian;
			if (!rearrange (placeOf (cur, channels, bytesS), placeOf (interleaved, channels, bytesS)))
				return false;
			cur = interleaved;
		}
		// The stages compute on native values, so the bytes are put right before the first one.
		// When no stage runs, the order is left alone and settled in the target at the end.
		if (cur.bigEndian)
		{
			swapInPlace (cur.data, int64 (frames) * channels, bytesS);
			cur.bigEndian = false;
		}
	}

	// Lowering the rate first leaves fewer frames for the later stages: 48000 to 44100 runs early,
	// 44100 to 48000 late. Going from another width to 24 bits also runs early, so the converter
	// works on the source's width rather than the target's.
	const bool earlyRate = needRate && (source.sampleRate > target.sampleRate ||
	                                    (target.sampleSize == 24 && source.sampleSize != 24));
	const bool lateRate = needRate && !earlyRate;
	const bool layoutFollows = cur.layout != layoutT;
	// Stages in order; the last one writes straight into the target block
	// unless a layout change still follows.
	const int32 stageCount = int32 (earlyRate) + int32 (needWidth) + int32 (needChannels) + int32 (needGain) +
	                         int32 (lateRate);
	int32 stagesLeft = stageCount;
	bool wroteTarget = false;
	// Each enabled stage must call this exactly once, in order, as the countdown identifies the
	// last stage by it. A new stage therefore has to be added to stageCount as well. Null means
	// that the scratch buffer could not be supplied.
	auto output = [&] (AudioBuffer& scratch, int64 bytes) -> uint8* {
		stagesLeft--;
		if (stagesLeft == 0 && !layoutFollows)
		{
			wroteTarget = true;
			return static_cast<uint8*> (targetData);
		}
		return take (scratch, bytes) ? scratch.as<uint8> () : nullptr;
	};
	// A rate stage writing into the target is bounded by what the caller allows.
	auto rateRoom = [&] (int32 bytesPerSample) -> int64 {
		// Reads frames and channels at the moment of the call, so a late rate stage is sized with
		// the target's channel count and an early one with the source's.
		const int32 room = ALSampleRateConverter::maxOutputFrames (frames, highQuality, source.sampleRate,
		                                                          target.sampleRate) +
		                   16;
		return int64 (room) * channels * bytesPerSample;
	};

	if (earlyRate)
	{
		uint8* out = output (rateBuffer, rateRoom (bytesS));
		if (!out || !rateStage (cur, bits, format, channels, out, frames, endOfData, maxTargetFrames))
			return false;
		cur.data = out;
	}
	if (needWidth)
	{
		uint8* out = output (widthBuffer, int64 (frames) * channels * bytesT);
		if (!out || !widthStage (k, cur.data, bits, format, out, target.sampleSize, target.sampleFormat,
		                         int64 (frames) * channels))
			return false;
		cur.data = out;
		bits = target.sampleSize;
		format = target.sampleFormat;
	}
	if (needChannels)
	{
		uint8* out = output (channelBuffer, int64 (frames) * target.channelCount * bytesT);
		// The width stage has run by now, which is why the buffer is sized in target bytes and why
		// bits must equal the target's width.
		if (!out || bits != target.sampleSize ||
		    !channelStage (cur.data, out, frames, bits, format, channels, target.channelCount))
			return false;
		cur.data = out;
		channels = target.channelCount;
	}
	if (needGain)
	{
		uint8* out = output (gainBuffer, int64 (frames) * channels * bytesT);
		if (!out || !gainStage (k, cur.data, out, int64 (frames) * channels, bits, format, gain))
			return false;
		cur.data = out;
	}
	// Works on target width and channel count, after the gain.
	if (lateRate)
	{
		uint8* out = output (rateBuffer, rateRoom (bytesT));
		if (!out || !rateStage (cur, bits, format, channels, out, frames, endOfData, maxTargetFrames))
			return false;
		cur.data = out;
	}

	// Layout: rearrange into the target, or copy when nothing wrote there yet.
	Block targetPlace;
	targetPlace.layout = layoutT;
	if (layoutT == 2)
		targetPlace.channels = static_cast<void* const*> (targetBlock);
	else
		targetPlace.data = static_cast<uint8*> (targetData);
	const int32 bytes = bits / 8;
	if (layoutFollows)
	{
		if (!rearrange (placeOf (cur, channels, bytes), placeOf (targetPlace, channels, bytes)))
			return false;
	}
	else if (!wroteTarget && frames > 0)
	{
		// Reached only when no stage ran and the layouts agree, so this is a plain copy. Separate
		// buffers are then possible on both sides and are copied one by one.
		if (cur.layout == 2)
			for (int32 c = 0; c < channels; c++)
				std::memcpy (targetPlace.channels[c], cur.channels[c], size_t (frames) * size_t (bytes));
		else
			std::memcpy (targetPlace.data, cur.data, size_t (frames) * size_t (channels) * size_t (bytes));
	}

	// Byte order of the target.
	const bool targetBig = target.byteOrder != 0 && bytes > 1;
	// After a stage cur is in native order, so a swap happens only for a big-endian target.
	// Without stages it happens when source and target differ, in either direction. It comes last
	// because it works in the target block, once the samples are in their final place.
	if (cur.bigEndian != targetBig && bytes > 1)
	{
		if (layoutT == 2)
			for (int32 c = 0; c < channels; c++)
				swapInPlace (static_cast<uint8*> (targetPlace.channels[c]), frames, bytes);
		else
			swapInPlace (targetPlace.data, int64 (frames) * channels, bytes);
	}
	return true;
}
