// Portable scalar sample conversions. Audio and file threads: no allocation, no
// lock, no system call.
#include "optimaudio/intfloatconvertervariants.h"
#include "optimaudio/samplerules.h"

using namespace samplerules;

namespace {

// Stored format to float ------------------------------------------------------

template <class Read>
void readMono (const Read& read, const void* src, float* dst, int count, float scale)
{
	// The source is walked in bytes, not through a typed pointer, because a packed sample can have
	// a size no integer type has, such as the 3 bytes of a 24-bit one.
	const uint8* p = static_cast<const uint8*> (src);
	// The gain is already folded into scale, so a sample costs one conversion and one product: the
	// 16-bit value 16384 at gain 0.5 is multiplied by 0.5 / 32768 and gives 0.25. The vector
	// converter promises exactly these products, so a change here must be made there as well. A
	// count of zero or less converts nothing.
	for (int i = 0; i < count; i++, p += Read::kBytes)
		storeFloat (dst + i, static_cast<float> (read (p)) * scale);
}

// Splits interleaved frames, left sample first, into two separate float buffers. Both channels go
// through the same reader and differ in scale alone, so a sample converts here just as it does in
// readMono.
template <class Read>
void readStereo (const Read& read, const void* src, float* dstL, float* dstR, int frames, float scaleL,
                 float scaleR)
{
	const uint8* p = static_cast<const uint8*> (src);
	// A step covers one frame of two samples: a 24-bit source advances 6 bytes, and its right
	// sample starts 3 bytes into the frame.
	for (int i = 0; i < frames; i++, p += 2 * Read::kBytes)
	{
		storeFloat (dstL + i, static_cast<float> (read (p)) * scaleL);
		storeFloat (dstR + i, static_cast<float> (read (p + Read::kBytes)) * scaleR);
	}
}

// The scale of a 32-bit word after its shift: 2^(31 - shift) * 2^shift, always 2^31.
constexpr float kInt32Scale = 1.f / 2147483648.f;

// Host-order or byte-reversed floats; gain exactly 1 keeps every bit.
template <bool BigEndian>
float readFloat (const uint8* p)
{
	// The bytes are put in order while the value is still an integer. A float with reversed bytes
	// can look like any bit pattern, signalling NaNs included, and some processors change such a
	// pattern when it passes through a floating-point register.
	const uint32 u = load32 (p);
	return bitsToFloat (BigEndian ? swap32 (u) : u);
}

template <bool BigEndian>
void readFloatMono (const void* src, float* dst, int count, float gain)
{
	const uint8* p = static_cast<const uint8*> (src);
	// A product by 1 is avoided because it may quiet a signalling NaN or, where the processor
	// flushes subnormals, turn a tiny sample into 0. The comparison is exact: a gain just below 1
	// takes the product loop at the end, and so does a NaN gain.
	if (gain == 1.f)
	{
		if (!BigEndian)
		{
			// Without this test a negative count would become an enormous size_t length. memmove,
			// unlike memcpy, also allows the two buffers to overlap.
			if (count > 0)
				std::memmove (dst, src, static_cast<size_t> (count) * 4);
			return;
		}
		// The words stay integers from load to store. Each is read before its own slot is written,
		// so a buffer can be converted onto itself.
		for (int i = 0; i < count; i++)
			store32 (reinterpret_cast<uint8*> (dst + i), swap32 (load32 (p + 4 * i)));
		return;
	}
	for (int i = 0; i < count; i++)
		storeFloat (dst + i, readFloat<BigEndian> (p + 4 * i) * gain);
}

template <bool BigEndian>
void readFloatStereo (const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR)
{
	const uint8* p = static_cast<const uint8*> (src);
	// One test decides for both channels: with gains 1 and 0.5 the left channel goes through the
	// product loop too, although its own gain is 1.
	if (gainL == 1.f && gainR == 1.f)
	{
		for (int i = 0; i < frames; i++, p += 8)
		{
			// Both words of the frame are read before either is stored, so a destination that
			// overlaps this frame cannot alter the other channel's sample first.
			const uint32 l = load32 (p), r = load32 (p + 4);
			store32 (reinterpret_cast<uint8*> (dstL + i), BigEndian ? swap32 (l) : l);
			store32 (reinterpret_cast<uint8*> (dstR + i), BigEndian ? swap32 (r) : r);
		}
		return;
	}
	for (int i = 0; i < frames; i++, p += 8)
	{
		storeFloat (dstL + i, readFloat<BigEndian> (p) * gainL);
		storeFloat (dstR + i, readFloat<BigEndian> (p + 4) * gainR);
	}
}

// Float to stored format ------------------------------------------------------

// How a sample is weighted: y = x * g; the peak measures y.
struct Plain
{
	// g already contains the full scale of the format, because the writers build their ramps with
	// rule.full. For 16 bits and a gain of 0.5, g is 16384, and x = 0.5 gives y = 8192, a value in
	// output steps that put still has to round.
	static float weigh (float x, float g) { return x * g; }
	static float mix (float x1, float g1, float x2, float g2) { return x1 * g1 + x2 * g2; }
};
// 8-bit unsigned: the offset 128 weighted with the gain in the one-source forms,
// added after the gains when mixing; the peak measures y with its offset.
struct Offset
{
	// With g = 128, x = -1 gives 0, x = 0 gives 128 and x = 0.5 gives 192. With g = 64 silence
	// moves to 64, since the offset shrinks with the gain.
	static float weigh (float x, float g) { return (x + 1.f) * g; }
	// Here silence stays at 128 whatever the gains: x1 = 0.5, g1 = 128, x2 = 0.25, g2 = 64 gives
	// 64 + 128 + 16 = 208. The order of the additions matters, as float sums round after each one
	// and another order could change the last bit.
	static float mix (float x1, float g1, float x2, float g2) { return x1 * g1 + 128.f + x2 * g2; }
};

// Calls body (i, g1, g2) for every sample in order with the gains of two ramps
// (the second may be unused): constant gains once, ramps in blocks whose gains
// are computed ahead, so that no sample waits for the previous one's gain.
template <class Body>
void withGains (Ramp& ramp1, Ramp& ramp2, int count, Body body)
{
	// Both ramps must be constant for the short path. If just one of them moves, both go through
	// the blocks, and the constant one repeats its gain there.
	if (ramp1.constant () && ramp2.constant ())
	{
		// One value is drawn from each ramp and reused for the whole block, which is right only
		// because a constant ramp would hand out the same gain again.
		const float g1 = ramp1.next (), g2 = ramp2.next ();
		for (int i = 0; i < count; i++)
			body (i, g1, g2);
		return;
	}
	constexpr int kBlock = 64;
	// The gains live on the stack, 64 floats for each ramp, which keeps the audio thread free of
	// allocation whatever the count is.
	float gains1[kBlock], gains2[kBlock];
	// The chains are declared outside the loop because they carry the gain from one block to the
	// next; created inside it, every block would start again at the ramp's first gains.
	Chain chain1 (ramp1.g, ramp1.step), chain2 (ramp2.g, ramp2.step);
	for (int start = 0; start < count; start += kBlock)
	{
		// The last block may be short: 150 samples are taken as 64, 64 and 22.
		const int n = count - start < kBlock ? count - start : kBlock;
		chain1.fill (gains1, n, 1);
		chain2.fill (gains2, n, 1);
		// k indexes the gains of this block, start + k the sample in the whole buffer; body
		// expects the latter, as it computes source and destination positions from it.
		for (int k = 0; k < n; k++)
			body (start + k, gains1[k], gains2[k]);
	}
}

// Writes one channel and returns the new peak. Weight decides how gain and offset combine, Rule
// how the result is rounded, clipped and laid out in bytes; the loop itself is the same for all
// the mono formats.
template <class Weight, class Rule>
float writeMono (const Rule& rule, float* src, void* dst, int count, bool clear, float gain, float step, float peak)
{
	uint8* out = static_cast<uint8*> (dst);
	// The running peak is kept in the units of y, so the incoming one is converted first and
	// peakOut converts back at the end. For 16 bits an incoming 0.5 counts as 16384, and a sample
	// with y = 24576 raises the result to 0.75.
	Peaks p (peakIn (rule, peak));
	// The second ramp is a placeholder with gain and step 0: withGains wants two, and a step of 0
	// leaves the choice of path to the real ramp. Its gain arrives as the unnamed last argument of
	// the body and is ignored.
	Ramp ramp (gain, step, count, rule.full), none (0.f, 0.f, 0, 0.f);
	withGains (ramp, none, count, [&] (int i, float g, float) {
		const float y = Weight::weigh (loadFloat (src + i), g);
		// The peak sees y before put clips it, so it can report an overload: a 16-bit y of 40000
		// is stored as 32767 but measured as about 1.22.
		p.see (i, y);
		rule.put (out + i * Rule::kBytes, y);
	});
	// Clearing comes after the loop, once every sample has been read. With clear set the
	// destination must not overlap the source, or the zeros would wipe out what was just written.
	if (clear)
		clearSamples (src, count);
	// With no samples to convert, this is the incoming peak taken through peakIn and peakOut.
	return peakOut (rule, p.combined ());
}

// Two sources mixed; the sample goes to dst2 as well when it is given (the
// one-destination float mixes pass none).
template <class Weight, class Rule>
float writeMix (const Rule& rule, float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
                float gain2, float step1, float step2, float peak, bool clear)
{
	uint8* out1 = static_cast<uint8*> (dst1);
	uint8* out2 = static_cast<uint8*> (dst2);
	Peaks p (peakIn (rule, peak));
	// Each source has a ramp of its own, but both are scaled by the same rule.full, so the two
	// products can be added directly.
	Ramp ramp1 (gain1, step1, count, rule.full), ramp2 (gain2, step2, count, rule.full);
	withGains (ramp1, ramp2, count, [&] (int i, float g1, float g2) {
		const float y = Weight::mix (loadFloat (src1 + i), g1, loadFloat (src2 + i), g2);
		// The peak is that of the sum, not of either source: two samples of 0.75 at unit gain
		// measure 1.5.
		p.see (i, y);
		rule.put (out1 + i * Rule::kBytes, y);
		// The second destination gets the same y through the same rule, so the two hold identical
		// bytes. The null test stands inside the loop because a null dst2 is an allowed argument;
		// dst1 has no such test and must be given.
		if (out2)
			rule.put (out2 + i * Rule::kBytes, y);
	});
	// Both sources are cleared together; there is no way to keep one and silence the other.
	if (clear)
	{
		clearSamples (src1, count);
		clearSamples (src2, count);
	}
	return peakOut (rule, p.combined ());
}

// Writes two channels as interleaved frames and returns the peaks through pointers. Mind the order
// of the arguments: peakL stands before the gains and peakR after the steps, and the public stereo
// methods share this order.
template <class Weight, class Rule>
void writeStereo (const Rule& rule, float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL,
                  float gainR, float stepL, float stepR, float* peakR, bool clear)
{
	uint8* out = static_cast<uint8*> (dst);
	// A null peak pointer means that the caller does not want that peak. The channel is still
	// measured, from 0, which keeps the loop free of tests, and the result is dropped at the end.
	Peaks pl (peakL ? peakIn (rule, *peakL) : 0.f);
	Peaks pr (peakR ? peakIn (rule, *peakR) : 0.f);
	Ramp rampL (gainL, stepL, frames, rule.full), rampR (gainR, stepR, frames, rule.full);
	withGains (rampL, rampR, frames, [&] (int i, float gl, float gr) {
		// Both channels are weighted before either is stored, so a frame depends only on the
		// source as it stood before that frame was written.
		const float yl = Weight::weigh (loadFloat (srcL + i), gl), yr = Weight::weigh (loadFloat (srcR + i), gr);
		pl.see (i, yl);
		pr.see (i, yr);
		// Offsets are in bytes: with 2-byte samples frame 3 puts its left sample at byte 12 and
		// its right one at byte 14.
		rule.put (out + 2 * i * Rule::kBytes, yl);
		rule.put (out + (2 * i + 1) * Rule::kBytes, yr);
	});
	// The incoming peaks were both read at the start. If the two pointers name the same float, the
	// right channel's result is therefore the one that remains in it.
	if (peakL)
		*peakL = peakOut (rule, pl.combined ());
	if (peakR)
		*peakR = peakOut (rule, pr.combined ());
	if (clear)
	{
		clearSamples (srcL, frames);
		clearSamples (srcR, frames);
	}
}

} // namespace

// The object must have been created with new, and nobody may touch it after this call. The
// forwarding converter calls this on its generic object before deleting itself.
void IntFloatConverterGeneric::release ()
{
	delete this;
}

// Stored format to float

void IntFloatConverterGeneric::int8ToFloat (const void* src, float* dst, int count, float gain)
{
	// Dividing by 128 maps -128 to exactly -1 and 127 to 0.9921875, so a positive sample never
	// quite reaches 1 at unit gain. The factor is a power of two and thus exact as a float.
	readMono (ReadInt8 (), src, dst, count, gain * (1.f / 128.f));
}

void IntFloatConverterGeneric::int8StereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
                                                  float gainR)
{
	readStereo (ReadInt8 (), src, dstL, dstR, frames, gainL * (1.f / 128.f), gainR * (1.f / 128.f));
}

void IntFloatConverterGeneric::uint8ToFloat (const void* src, float* dst, int count, float gain)
{
	// The scale is the one of the signed form; removing the unsigned offset is left to the reader.
	readMono (ReadUInt8 (), src, dst, count, gain * (1.f / 128.f));
}

void IntFloatConverterGeneric::uint8StereoToFloat (const void* src, float* dstL, float* dstR, int frames,
                                                   float gainL, float gainR)
{
	readStereo (ReadUInt8 (), src, dstL, dstR, frames, gainL * (1.f / 128.f), gainR * (1.f / 128.f));
}

void IntFloatConverterGeneric::int16ToFloat (const void* src, float* dst, int count, float gain)
{
	readMono (ReadInt16<false> (), src, dst, count, gain * (1.f / 32768.f));
}

void IntFloatConverterGeneric::int16StereoToFloat (const void* src, float* dstL, float* dstR, int frames,
                                                   float gainL, float gainR)
{
	readStereo (ReadInt16<false> (), src, dstL, dstR, frames, gainL * (1.f / 32768.f), gainR * (1.f / 32768.f));
}

void IntFloatConverterGeneric::int16BEToFloat (const void* src, float* dst, int count, float gain)
{
	// Only the reader's template argument differs from the little-endian form. The scale must stay
	// the same, since byte order does not change a sample's value.
	readMono (ReadInt16<true> (), src, dst, count, gain * (1.f / 32768.f));
}

void IntFloatConverterGeneric::int16BEStereoToFloat (const void* src, float* dstL, float* dstR, int frames,
                                                     float gainL, float gainR)
{
	readStereo (ReadInt16<true> (), src, dstL, dstR, frames, gainL * (1.f / 32768.f), gainR * (1.f / 32768.f));
}

void IntFloatConverterGeneric::int24ToFloat (const void* src, float* dst, int count, float gain)
{
	// A float has 24 significant bits, so every 24-bit sample converts without loss and only the
	// product with the gain can round: 4194304 becomes 0.5.
	readMono (ReadInt24<false> (), src, dst, count, gain * (1.f / 8388608.f));
}

void IntFloatConverterGeneric::int24StereoToFloat (const void* src, float* dstL, float* dstR, int frames,
                                                   float gainL, float gainR)
{
	readStereo (ReadInt24<false> (), src, dstL, dstR, frames, gainL * (1.f / 8388608.f), gainR * (1.f / 8388608.f));
}

void IntFloatConverterGeneric::int24BEToFloat (const void* src, float* dst, int count, float gain)
{
	readMono (ReadInt24<true> (), src, dst, count, gain * (1.f / 8388608.f));
}

void IntFloatConverterGeneric::int24BEStereoToFloat (const void* src, float* dstL, float* dstR, int frames,
                                                     float gainL, float gainR)
{
	readStereo (ReadInt24<true> (), src, dstL, dstR, frames, gainL * (1.f / 8388608.f), gainR * (1.f / 8388608.f));
}

void IntFloatConverterGeneric::int32ToFloat (const void* src, float* dst, int count, int shift, float gain)
{
	// The reader shifts the word up so that its highest used bit becomes the sign bit, and one
	// scale then fits any shift. A 24-bit value 0x400000 at shift 8 becomes 0x40000000, which is
	// 0.5. Words with more than 24 significant bits round when they become floats, so 2147483647
	// gives 1.
	readMono (ReadInt32<false> {shift}, src, dst, count, gain * kInt32Scale);
}

void IntFloatConverterGeneric::int32StereoToFloat (const void* src, float* dstL, float* dstR, int frames, int shift,
                                                   float gainL, float gainR)
{
	readStereo (ReadInt32<false> {shift}, src, dstL, dstR, frames, gainL * kInt32Scale, gainR * kInt32Scale);
}

void IntFloatConverterGeneric::int32BEToFloat (const void* src, float* dst, int count, int shift, float gain)
{
	readMono (ReadInt32<true> {shift}, src, dst, count, gain * kInt32Scale);
}

void IntFloatConverterGeneric::int32BEStereoToFloat (const void* src, float* dstL, float* dstR, int frames,
                                                     int shift, float gainL, float gainR)
{
	readStereo (ReadInt32<true> {shift}, src, dstL, dstR, frames, gainL * kInt32Scale, gainR * kInt32Scale);
}

void IntFloatConverterGeneric::floatToFloat (const void* src, float* dst, int count, float gain)
{
	readFloatMono<false> (src, dst, count, gain);
}

void IntFloatConverterGeneric::floatStereoToFloat (const void* src, float* dstL, float* dstR, int frames,
                                                   float gainL, float gainR)
{
	// Float sources need no scale, so the gains are passed on as they are and the exact test for 1
	// still works.
	readFloatStereo<false> (src, dstL, dstR, frames, gainL, gainR);
}

void IntFloatConverterGeneric::floatBEToFloat (const void* src, float* dst, int count, float gain)
{
	readFloatMono<true> (src, dst, count, gain);
}

void IntFloatConverterGeneric::floatBEStereoToFloat (const void* src, float* dstL, float* dstR, int frames,
                                                     float gainL, float gainR)
{
	readFloatStereo<true> (src, dstL, dstR, frames, gainL, gainR);
}

// Float to stored format

float IntFloatConverterGeneric::floatToFloatClipped (float* src, void* dst, int count, bool clear, float gain,
                                                     float step, float peak)
{
	// The first template argument of PutFloat is the byte order. The second is true in the four
	// methods with Clipped in their names and false in the stereo, ramped and one-destination mix
	// forms, which share the same loops.
	return writeMono<Plain> (PutFloat<false, true> (), src, dst, count, clear, gain, step, peak);
}

float IntFloatConverterGeneric::floatToFloatBEClipped (float* src, void* dst, int count, bool clear, float gain,
                                                       float step, float peak)
{
	return writeMono<Plain> (PutFloat<true, true> (), src, dst, count, clear, gain, step, peak);
}

float IntFloatConverterGeneric::mixToFloatClipped (float* src1, float* src2, void* dst1, void* dst2, int count,
                                                   float gain1, float gain2, float step1, float step2, float peak,
                                                   bool clear)
{
	return writeMix<Plain> (PutFloat<false, true> (), src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak,
	                        clear);
}

float IntFloatConverterGeneric::mixToFloatBEClipped (float* src1, float* src2, void* dst1, void* dst2, int count,
                                                     float gain1, float gain2, float step1, float step2, float peak,
                                                     bool clear)
{
	return writeMix<Plain> (PutFloat<true, true> (), src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak,
	                        clear);
}

float IntFloatConverterGeneric::floatToInt8 (float* src, void* dst, int count, bool clear, float gain, float step,
                                             float peak)
{
	return writeMono<Plain> (PutInt8 (), src, dst, count, clear, gain, step, peak);
}

float IntFloatConverterGeneric::mixToInt8 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
                                           float gain2, float step1, float step2, float peak, bool clear)
{
	return writeMix<Plain> (PutInt8 (), src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear);
}

float IntFloatConverterGeneric::floatToUInt8 (float* src, void* dst, int count, bool clear, float gain, float step,
                                              float peak)
{
	// Offset and PutUInt8 belong together in all three unsigned forms; with Plain, silence would
	// be written as 0 instead of 128 at unit gain.
	return writeMono<Offset> (PutUInt8 (), src, dst, count, clear, gain, step, peak);
}

float IntFloatConverterGeneric::mixToUInt8 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
                                            float gain2, float step1, float step2, float peak, bool clear)
{
	// The mixing rule adds the offset once for the sum, not once for each source, which would push
	// silence up to 256.
	return writeMix<Offset> (PutUInt8 (), src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear);
}

float IntFloatConverterGeneric::floatToInt16 (float* src, void* dst, int count, bool clear, float gain, float step,
                                              float peak)
{
	return writeMono<Plain> (PutInt16<false> (), src, dst, count, clear, gain, step, peak);
}

float IntFloatConverterGeneric::floatToInt16BE (float* src, void* dst, int count, bool clear, float gain, float step,
                                                float peak)
{
	return writeMono<Plain> (PutInt16<true> (), src, dst, count, clear, gain, step, peak);
}

float IntFloatConverterGeneric::mixToInt16 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
                                            float gain2, float step1, float step2, float peak, bool clear)
{
	return writeMix<Plain> (PutInt16<false> (), src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak,
	                        clear);
}

float IntFloatConverterGeneric::mixToInt16BE (float* src1, float* src2, void* dst1, void* dst2, int count,
                                              float gain1, float gain2, float step1, float step2, float peak,
                                              bool clear)
{
	return writeMix<Plain> (PutInt16<true> (), src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear);
}

float IntFloatConverterGeneric::floatToInt24 (float* src, void* dst, int count, bool clear, float gain, float step,
                                              float peak)
{
	return writeMono<Plain> (PutInt24<false> (), src, dst, count, clear, gain, step, peak);
}

float IntFloatConverterGeneric::floatToInt24BE (float* src, void* dst, int count, bool clear, float gain, float step,
                                                float peak)
{
	return writeMono<Plain> (PutInt24<true> (), src, dst, count, clear, gain, step, peak);
}

float IntFloatConverterGeneric::mixToInt24 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
                                            float gain2, float step1, float step2, float peak, bool clear)
{
	return writeMix<Plain> (PutInt24<false> (), src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak,
	                        clear);
}

float IntFloatConverterGeneric::mixToInt24BE (float* src1, float* src2, void* dst1, void* dst2, int count,
                                              float gain1, float gain2, float step1, float step2, float peak,
                                              bool clear)
{
	return writeMix<Plain> (PutInt24<true> (), src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear);
}

float IntFloatConverterGeneric::floatToInt32 (float* src, void* dst, int count, bool clear, int shift, float gain,
                                              float step, float peak)
{
	// The rule is built for each call because its full scale depends on shift, and that value
	// feeds the ramp and the peak as well as the rounding.
	return writeMono<Plain> (PutInt32<false> (shift), src, dst, count, clear, gain, step, peak);
}

float IntFloatConverterGeneric::floatToInt32BE (float* src, void* dst, int count, bool clear, int shift, float gain,
                                                float step, float peak)
{
	return writeMono<Plain> (PutInt32<true> (shift), src, dst, count, clear, gain, step, peak);
}

// shift comes last here, after clear, while floatToInt32 takes it before the gain. Both are plain
// numbers, so swapped arguments would compile without complaint.
float IntFloatConverterGeneric::mixToInt32 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
                                            float gain2, float step1, float step2, float peak, bool clear, int shift)
{
	return writeMix<Plain> (PutInt32<false> (shift), src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak,
	                        clear);
}

float IntFloatConverterGeneric::mixToInt32BE (float* src1, float* src2, void* dst1, void* dst2, int count,
                                              float gain1, float gain2, float step1, float step2, float peak,
                                              bool clear, int shift)
{
	return writeMix<Plain> (PutInt32<true> (shift), src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak,
	                        clear);
}

void IntFloatConverterGeneric::floatToInt8Stereo (float* srcL, float* srcR, void* dst, int frames, float* peakL,
                                                  float gainL, float gainR, float stepL, float stepR, float* peakR,
                                                  bool clear)
{
	writeStereo<Plain> (PutInt8 (), srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear);
}

void IntFloatConverterGeneric::floatToUInt8Stereo (float* srcL, float* srcR, void* dst, int frames, float* peakL,
                                                   float gainL, float gainR, float stepL, float stepR, float* peakR,
                                                   bool clear)
{
	writeStereo<Offset> (PutUInt8 (), srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear);
}

void IntFloatConverterGeneric::floatToInt16Stereo (float* srcL, float* srcR, void* dst, int frames, float* peakL,
                                                   float gainL, float gainR, float stepL, float stepR, float* peakR,
                                                   bool clear)
{
	writeStereo<Plain> (PutInt16<false> (), srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear);
}

void IntFloatConverterGeneric::floatToInt16BEStereo (float* srcL, float* srcR, void* dst, int frames, float* peakL,
                                                     float gainL, float gainR, float stepL, float stepR,
                                                     float* peakR, bool clear)
{
	writeStereo<Plain> (PutInt16<true> (), srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear);
}

void IntFloatConverterGeneric::floatToInt24Stereo (float* srcL, float* srcR, void* dst, int frames, float* peakL,
                                                   float gainL, float gainR, float stepL, float stepR, float* peakR,
                                                   bool clear)
{
	writeStereo<Plain> (PutInt24<false> (), srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear);
}

void IntFloatConverterGeneric::floatToInt24BEStereo (float* srcL, float* srcR, void* dst, int frames, float* peakL,
                                                     float gainL, float gainR, float stepL, float stepR,
                                                     float* peakR, bool clear)
{
	writeStereo<Plain> (PutInt24<true> (), srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear);
}

void IntFloatConverterGeneric::floatToFloatStereo (float* srcL, float* srcR, void* dst, int frames, float* peakL,
                                                   float gainL, float gainR, float stepL, float stepR, float* peakR,
                                                   bool clear)
{
	// The peaks still come back relative to full scale, and are the way for a caller to notice
	// samples beyond it in these forms.
	writeStereo<Plain> (PutFloat<false, false> (), srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR,
	                    clear);
}

void IntFloatConverterGeneric::floatToFloatBEStereo (float* srcL, float* srcR, void* dst, int frames, float* peakL,
                                                     float gainL, float gainR, float stepL, float stepR,
                                                     float* peakR, bool clear)
{
	writeStereo<Plain> (PutFloat<true, false> (), srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR,
	                    clear);
}

float IntFloatConverterGeneric::mixToFloat (float* src1, float* src2, void* dst, int count, bool clear, float gain1,
                                            float gain2, float step1, float step2, float peak)
{
	// The null second destination makes writeMix write once. peak and clear also change places on
	// the way, as this method takes clear before the gains and writeMix takes it last.
	return writeMix<Plain> (PutFloat<false, false> (), src1, src2, dst, nullptr, count, gain1, gain2, step1, step2,
	                        peak, clear);
}

float IntFloatConverterGeneric::mixToFloatBE (float* src1, float* src2, void* dst, int count, bool clear,
                                              float gain1, float gain2, float step1, float step2, float peak)
{
	return writeMix<Plain> (PutFloat<true, false> (), src1, src2, dst, nullptr, count, gain1, gain2, step1, step2,
	                        peak, clear);
}

float IntFloatConverterGeneric::floatToFloatRamped (float* src, void* dst, int count, bool clear, float gain,
                                                    float step, float peak)
{
	// The ramped forms go through the same loop even for a constant gain of 1, so unlike
	// readFloatMono they have no copying path: the peak has to be measured in any case.
	return writeMono<Plain> (PutFloat<false, false> (), src, dst, count, clear, gain, step, peak);
}

float IntFloatConverterGeneric::floatToFloatBERamped (float* src, void* dst, int count, bool clear, float gain,
                                                      float step, float peak)
{
	return writeMono<Plain> (PutFloat<true, false> (), src, dst, count, clear, gain, step, peak);
}
