// The variants of the sample converter. Internal to the library: callers reach
// the converter through StaticIntFloatConverter.
#pragma once

#include "optimaudio/intfloatconverter.h"

// Every conversion of IntFloatConverter in interface order, as
// X (result, name, (parameters), (arguments)).
#define VD_INTFLOAT_CONVERSIONS(X) \
	X (void, int8ToFloat, (const void* src, float* dst, int count, float gain), (src, dst, count, gain)) \
	X (void, int8StereoToFloat, (const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR), (src, dstL, dstR, frames, gainL, gainR)) \
	X (void, uint8ToFloat, (const void* src, float* dst, int count, float gain), (src, dst, count, gain)) \
	X (void, uint8StereoToFloat, (const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR), (src, dstL, dstR, frames, gainL, gainR)) \
	X (void, int16ToFloat, (const void* src, float* dst, int count, float gain), (src, dst, count, gain)) \
	X (void, int16StereoToFloat, (const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR), (src, dstL, dstR, frames, gainL, gainR)) \
	X (void, int16BEToFloat, (const void* src, float* dst, int count, float gain), (src, dst, count, gain)) \
	X (void, int16BEStereoToFloat, (const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR), (src, dstL, dstR, frames, gainL, gainR)) \
	X (void, int24ToFloat, (const void* src, float* dst, int count, float gain), (src, dst, count, gain)) \
	X (void, int24StereoToFloat, (const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR), (src, dstL, dstR, frames, gainL, gainR)) \
	X (void, int24BEToFloat, (const void* src, float* dst, int count, float gain), (src, dst, count, gain)) \
	X (void, int24BEStereoToFloat, (const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR), (src, dstL, dstR, frames, gainL, gainR)) \
	X (void, int32ToFloat, (const void* src, float* dst, int count, int shift, float gain), (src, dst, count, shift, gain)) \
	X (void, int32StereoToFloat, (const void* src, float* dstL, float* dstR, int frames, int shift, float gainL, float gainR), (src, dstL, dstR, frames, shift, gainL, gainR)) \
	X (void, int32BEToFloat, (const void* src, float* dst, int count, int shift, float gain), (src, dst, count, shift, gain)) \
	X (void, int32BEStereoToFloat, (const void* src, float* dstL, float* dstR, int frames, int shift, float gainL, float gainR), (src, dstL, dstR, frames, shift, gainL, gainR)) \
	X (void, floatToFloat, (const void* src, float* dst, int count, float gain), (src, dst, count, gain)) \
	X (void, floatStereoToFloat, (const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR), (src, dstL, dstR, frames, gainL, gainR)) \
	X (void, floatBEToFloat, (const void* src, float* dst, int count, float gain), (src, dst, count, gain)) \
	X (void, floatBEStereoToFloat, (const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR), (src, dstL, dstR, frames, gainL, gainR)) \
	X (float, floatToFloatClipped, (float* src, void* dst, int count, bool clear, float gain, float step, float peak), (src, dst, count, clear, gain, step, peak)) \
	X (float, floatToFloatBEClipped, (float* src, void* dst, int count, bool clear, float gain, float step, float peak), (src, dst, count, clear, gain, step, peak)) \
	X (float, mixToFloatClipped, (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2, float step1, float step2, float peak, bool clear), (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear)) \
	X (float, mixToFloatBEClipped, (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2, float step1, float step2, float peak, bool clear), (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear)) \
	X (float, floatToInt8, (float* src, void* dst, int count, bool clear, float gain, float step, float peak), (src, dst, count, clear, gain, step, peak)) \
	X (float, mixToInt8, (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2, float step1, float step2, float peak, bool clear), (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear)) \
	X (float, floatToUInt8, (float* src, void* dst, int count, bool clear, float gain, float step, float peak), (src, dst, count, clear, gain, step, peak)) \
	X (float, mixToUInt8, (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2, float step1, float step2, float peak, bool clear), (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear)) \
	X (float, floatToInt16, (float* src, void* dst, int count, bool clear, float gain, float step, float peak), (src, dst, count, clear, gain, step, peak)) \
	X (float, floatToInt16BE, (float* src, void* dst, int count, bool clear, float gain, float step, float peak), (src, dst, count, clear, gain, step, peak)) \
	X (float, mixToInt16, (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2, float step1, float step2, float peak, bool clear), (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear)) \
	X (float, mixToInt16BE, (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2, float step1, float step2, float peak, bool clear), (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear)) \
	X (float, floatToInt24, (float* src, void* dst, int count, bool clear, float gain, float step, float peak), (src, dst, count, clear, gain, step, peak)) \
	X (float, floatToInt24BE, (float* src, void* dst, int count, bool clear, float gain, float step, float peak), (src, dst, count, clear, gain, step, peak)) \
	X (float, mixToInt24, (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2, float step1, float step2, float peak, bool clear), (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear)) \
	X (float, mixToInt24BE, (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2, float step1, float step2, float peak, bool clear), (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear)) \
	X (float, floatToInt32, (float* src, void* dst, int count, bool clear, int shift, float gain, float step, float peak), (src, dst, count, clear, shift, gain, step, peak)) \
	X (float, floatToInt32BE, (float* src, void* dst, int count, bool clear, int shift, float gain, float step, float peak), (src, dst, count, clear, shift, gain, step, peak)) \
	X (float, mixToInt32, (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2, float step1, float step2, float peak, bool clear, int shift), (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear, shift)) \
	X (float, mixToInt32BE, (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2, float step1, float step2, float peak, bool clear, int shift), (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear, shift)) \
	X (void, floatToInt8Stereo, (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL, float gainR, float stepL, float stepR, float* peakR, bool clear), (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear)) \
	X (void, floatToUInt8Stereo, (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL, float gainR, float stepL, float stepR, float* peakR, bool clear), (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear)) \
	X (void, floatToInt16Stereo, (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL, float gainR, float stepL, float stepR, float* peakR, bool clear), (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear)) \
	X (void, floatToInt16BEStereo, (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL, float gainR, float stepL, float stepR, float* peakR, bool clear), (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear)) \
	X (void, floatToInt24Stereo, (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL, float gainR, float stepL, float stepR, float* peakR, bool clear), (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear)) \
	X (void, floatToInt24BEStereo, (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL, float gainR, float stepL, float stepR, float* peakR, bool clear), (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear)) \
	X (void, floatToFloatStereo, (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL, float gainR, float stepL, float stepR, float* peakR, bool clear), (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear)) \
	X (void, floatToFloatBEStereo, (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL, float gainR, float stepL, float stepR, float* peakR, bool clear), (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear)) \
	X (float, mixToFloat, (float* src1, float* src2, void* dst, int count, bool clear, float gain1, float gain2, float step1, float step2, float peak), (src1, src2, dst, count, clear, gain1, gain2, step1, step2, peak)) \
	X (float, mixToFloatBE, (float* src1, float* src2, void* dst, int count, bool clear, float gain1, float gain2, float step1, float step2, float peak), (src1, src2, dst, count, clear, gain1, gain2, step1, step2, peak)) \
	X (float, floatToFloatRamped, (float* src, void* dst, int count, bool clear, float gain, float step, float peak), (src, dst, count, clear, gain, step, peak)) \
	X (float, floatToFloatBERamped, (float* src, void* dst, int count, bool clear, float gain, float step, float peak), (src, dst, count, clear, gain, step, peak))

// Turns one row of the list into a member declaration: the first row becomes void int8ToFloat
// (const void* src, float* dst, int count, float gain) override; with args unused. Parameters and
// arguments sit in their own parentheses so that their commas do not split them into further macro
// arguments. The semicolon belongs here because the list puts nothing between its rows, and
// override makes the compiler reject a row whose signature differs from the interface.
#define VD_INTFLOAT_DECLARE(result, name, params, args) result name params override;
// Builds a one-line body that calls the same method on fallback; returning a void expression is
// legal C++, so one form serves void and float rows alike. Arguments go by position, and the
// compiler cannot notice two swapped floats such as gain1 and gain2, so each row must list its
// arguments in parameter order. There is no null check: fallback has to be set before the first
// conversion.
#define VD_INTFLOAT_FORWARD(result, name, params, args) \
	result name params override { return fallback->name args; }

// Portable scalar conversions; the reference for every result.
class IntFloatConverterGeneric final : public IntFloatConverter
{
public:
	// Declared by hand because the list holds conversions only. The level and reserved queries are
	// not overridden in this class, so it answers them with what it inherits.
	void release () override;
	// Declares the whole set, so a row added to the list also needs a definition for this class.
	// The forwarding class gets its body from the macro at once, and the vector class inherits
	// that forwarder until it overrides it.
	VD_INTFLOAT_CONVERSIONS (VD_INTFLOAT_DECLARE)
};

#if VD_OPTIMAUDIO_X86

// Passes every conversion unchanged to the generic object it owns.
class IntFloatConverterPIII : public IntFloatConverter
{
public:
	// Virtual, so deleting through a pointer to this class also destroys a derived vector
	// converter properly. The defaulted body does not free fallback, because destroying a raw
	// pointer leaves its target alone.
	virtual ~IntFloatConverterPIII () = default;
	// The vector class does not override this, so one definition ends both kinds of object and has
	// to account for the generic object that fallback owns.
	void release () override;
	// The vector class overrides this with 2, so the number tells the two apart through the
	// interface.
	int32 getOptimizationLevel () override { return 1; }
	// Each body only reads fallback, which the in-class initializer leaves null. This class
	// declares no constructor that fills it, so whoever creates a plain object of this class must
	// assign it first.
	VD_INTFLOAT_CONVERSIONS (VD_INTFLOAT_FORWARD)

	IntFloatConverterGeneric* fallback = nullptr; // owned, released with this object
};

// Vector code (SSE2, or AVX2 with the same results) for the 16- and 24-bit
// inputs, the clipped float output and the 16- and 24-bit outputs; AVX2 code
// alone for the 32-bit and two-channel 24-bit inputs and the 32-bit and
// two-channel 16-bit outputs, which keep the generic results bit for bit;
// short or unsuitably aligned blocks and every other conversion go to the
// generic object. Inputs give the generic results; outputs round halves to even, and
// the 24-bit body computes the first and third sample of each group of four
// (little-endian; the second and fourth big-endian) at 31 bits and keeps their
// upper 24.
class IntFloatConverterPIV final : public IntFloatConverterPIII
{
public:
	// Takes the 256-bit bodies when the processor has AVX2.
	IntFloatConverterPIV ();
	// Whether the bodies run with AVX2 (the same results as with SSE2; tests
	// clear it to run the SSE2 bodies on any processor).
	bool wide = false;
	// Whether the 16-, 24- and 32-bit mono inputs, the two-channel 24-bit input,
	// the 24-bit, 32-bit and two-channel 16-bit outputs and the runs of a mono
	// 16-bit ramp run with 512-bit AVX-512 code (only with wide; the same
	// results; tests clear it to run the AVX2 bodies).
	bool wider = false;

	// Constant: it stays 2 whatever wide and wider hold, so it does not tell which instruction set
	// the bodies use.
	int32 getOptimizationLevel () override { return 2; }
	// The forwarding base leaves this query alone; here it is a fixed 0 that depends on no state.
	int32 getReserved () override { return 0; }

	// Replaces the inherited forwarder. The choice narrows in steps: 512-bit code needs both wide
	// and wider, 256-bit code needs wide, SSE2 serves otherwise, and blocks that do not suit the
	// vector code still reach fallback, which must therefore be set here too.
	void int16ToFloat (const void* src, float* dst, int count, float gain) override;
	// Counts frames, not samples: 100 frames are 200 source samples, or 400 bytes, and give 100
	// floats in each destination. The 512-bit code does not cover this layout, so wider makes no
	// difference here.
	void int16StereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                         float gainR) override;
	// The bytes of each sample must be swapped before it is treated as a number: 12 34 in hex is
	// 4660 here, but 13330 if read as little-endian.
	void int16BEToFloat (const void* src, float* dst, int count, float gain) override;
	// Swapping has to stay inside each 2-byte sample. Reversing a whole 4-byte frame would fix the
	// byte order but also exchange left and right.
	void int16BEStereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                           float gainR) override;
	// A float holds every signed 24-bit integer exactly, so widening the sample loses nothing and
	// rounding can only come from the scaling. The big-endian 24-bit inputs have no override and
	// go to the generic object.
	void int24ToFloat (const void* src, float* dst, int count, float gain) override;
	// Unlike the mono form this has no SSE2 body, so with wide false every block goes to the
	// generic object.
	void int24StereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                         float gainR) override;
	// A 32-bit integer can exceed the 24 significant bits of a float: 16777217 becomes 16777216.
	// The order of rounding and scaling can therefore show in the result, and a changed body must
	// keep the generic order to stay equal bit for bit. Note that shift comes before gain; swapped
	// arguments would still compile through implicit conversion. The two-channel 32-bit inputs are
	// not overridden.
	void int32ToFloat (const void* src, float* dst, int count, int shift, float gain) override;
	// The swap has to precede any arithmetic, since the sign bit is in the first byte: 80 00 00 00
	// in hex is -2147483648 here, but 128 if read as little-endian.
	void int32BEToFloat (const void* src, float* dst, int count, int shift, float gain) override;
	// From here on the sources are not const, so callers must pass writable buffers. Only the
	// native byte order is overridden; floatToFloatBEClipped and the ramped float outputs stay
	// with the generic object.
	float floatToFloatClipped (float* src, void* dst, int count, bool clear, float gain, float step,
	                           float peak) override;
	// Rounding halves to even sends 0.5 to 0, 1.5 to 2 and 2.5 to 2. The class does not promise
	// generic bits for this output, so a comparison with the generic converter cannot demand exact
	// equality.
	float floatToInt16 (float* src, void* dst, int count, bool clear, float gain, float step, float peak) override;
	// Rounding and limiting work on the number, so the byte swap has to come last: 4660 is stored
	// as 12 34 in hex.
	float floatToInt16BE (float* src, void* dst, int count, bool clear, float gain, float step, float peak) override;
	// Here clear closes the list, while floatToInt16 takes it right after count. Since bool and
	// float convert into each other silently, arguments copied from one call to the other can
	// compile in the wrong places.
	float mixToInt16 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2,
	                  float step1, float step2, float peak, bool clear) override;
	// Both gains come first and then both steps, not gain and step per source. All four are
	// floats, so a mistaken order passes the compiler.
	float mixToInt16BE (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2,
	                    float step1, float step2, float peak, bool clear) override;
	// Keeping the upper 24 of the extended bits cuts instead of rounding: 511 in the wider scale
	// is 511/256, about 1.996, and gives 1 where rounding gives 2. Which samples are cut depends
	// on their place in the group of four, so splitting a block at a count that is not a multiple
	// of four can change the lowest bit of some samples.
	float floatToInt24 (float* src, void* dst, int count, bool clear, float gain, float step, float peak) override;
	// The extended samples are the second and fourth of each group, not the first and third, so
	// reversing the bytes of the little-endian output need not give exactly this output.
	float floatToInt24BE (float* src, void* dst, int count, bool clear, float gain, float step, float peak) override;
	float mixToInt24 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2,
	                  float step1, float step2, float peak, bool clear) override;
	// The last of the mixing overrides: mixes to 8-bit, 32-bit and float output all run through
	// the inherited forwarders.
	float mixToInt24BE (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2,
	                    float step1, float step2, float peak, bool clear) override;
	// Full scale needs care at this width: 2147483647 has no exact float and rounds up to
	// 2147483648, which the x86 conversion turns into the most negative integer. A body that
	// limits only in float must therefore treat the positive end separately. There is no SSE2
	// body, so wide false means generic code. Here shift stands between clear and gain, whereas
	// the 32-bit mixes take it last.
	float floatToInt32 (float* src, void* dst, int count, bool clear, int shift, float gain, float step,
	                    float peak) override;
	// The swap must follow the shift and the limiting, which need the number in native order: 4660
	// is stored as 00 00 12 34 in hex.
	float floatToInt32BE (float* src, void* dst, int count, bool clear, int shift, float gain, float step,
	                      float peak) override;
	// Returns nothing, because two peaks do not fit one return value; they use the pointers peakL
	// and peakR, which stand apart in the list, before the gains and after the steps. Unlike the
	// mono 16-bit output, this one must match the generic bits, and without wide it is left to the
	// generic object.
	void floatToInt16Stereo (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL, float gainR,
	                         float stepL, float stepR, float* peakR, bool clear) override;
	// Swaps within each sample, as the two-channel big-endian input does, and keeps the generic
	// bits too. The two-channel 8-bit, 24-bit and float outputs have no override and go to the
	// generic object.
	void floatToInt16BEStereo (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL,
	                           float gainR, float stepL, float stepR, float* peakR, bool clear) override;
};

#endif
