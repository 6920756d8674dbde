// Converts blocks of samples between the formats audio files store (signed and
// unsigned 8-bit, 16-bit, packed 24-bit and 32-bit integers, 32-bit floats,
// each in either byte order, one channel or two interleaved) and the engine's
// 32-bit float buffers, applying a gain on the way.
//
// Input operations (stored format to float): value * gain / full scale, so
// that -full scale maps to -gain. Counts are samples (frames for two-channel
// forms); a count of 0 or less writes nothing. No buffer needs any alignment,
// float buffers included (the vector code checks and falls back itself).
//
// Output operations (float to stored format): the gain ramps linearly so that
// the last sample is weighted with gain and each earlier one step less; the
// result is clipped to the format's range; the largest magnitude before
// clipping is reported as the peak (in and out; pass -1 or null pointers for
// none; the 8-bit unsigned forms measure the value with its offset, taking p in
// as (p + 1) * 128 and giving (P - 1) / 128 back); clear zeroes the float
// sources afterwards. Integer rules: 8-bit truncates toward zero; 16-bit and
// 32-bit round halves away from zero; 24-bit rounds at 31 bits and keeps the
// upper 24 (the lower neighbour). A NaN writes silence to integer formats in
// every variant and passes clipped float formats unchanged.
//
// Every operation runs on the audio thread or the file threads: the converter
// keeps no state, allocates nothing, takes no lock and makes no system call,
// so one instance serves any number of threads at once.
#pragma once

#include "optimaudio/basemodule.h"

class IntFloatConverter : public BaseModule
{
public:
	void release () override {}
	int32 getOptimizationLevel () override { return 0; }
	int32 getReserved () override { return 0; }

	// Stored format to float.
	virtual void int8ToFloat (const void* src, float* dst, int count, float gain) = 0;
	virtual void int8StereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                                float gainR) = 0;
	virtual void uint8ToFloat (const void* src, float* dst, int count, float gain) = 0;
	virtual void uint8StereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                                 float gainR) = 0;
	virtual void int16ToFloat (const void* src, float* dst, int count, float gain) = 0;
	virtual void int16StereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                                 float gainR) = 0;
	virtual void int16BEToFloat (const void* src, float* dst, int count, float gain) = 0;
	virtual void int16BEStereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                                   float gainR) = 0;
	virtual void int24ToFloat (const void* src, float* dst, int count, float gain) = 0;
	virtual void int24StereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                                 float gainR) = 0;
	virtual void int24BEToFloat (const void* src, float* dst, int count, float gain) = 0;
	virtual void int24BEStereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                                   float gainR) = 0;
	// shift: the high bits above a right-justified value (0 for 32 bits, 8 for 24 in 32).
	virtual void int32ToFloat (const void* src, float* dst, int count, int shift, float gain) = 0;
	virtual void int32StereoToFloat (const void* src, float* dstL, float* dstR, int frames, int shift, float gainL,
	                                 float gainR) = 0;
	virtual void int32BEToFloat (const void* src, float* dst, int count, int shift, float gain) = 0;
	virtual void int32BEStereoToFloat (const void* src, float* dstL, float* dstR, int frames, int shift,
	                                   float gainL, float gainR) = 0;
	// Gain exactly 1 copies bit for bit.
	virtual void floatToFloat (const void* src, float* dst, int count, float gain) = 0;
	virtual void floatStereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                                 float gainR) = 0;
	virtual void floatBEToFloat (const void* src, float* dst, int count, float gain) = 0;
	virtual void floatBEStereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
	                                   float gainR) = 0;

	// Float to stored format; each answers the peak.
	virtual float floatToFloatClipped (float* src, void* dst, int count, bool clear, float gain, float step,
	                                   float peak) = 0;
	virtual float floatToFloatBEClipped (float* src, void* dst, int count, bool clear, float gain, float step,
	                                     float peak) = 0;
	// Two sources mixed, the same sample written to both destinations.
	virtual float mixToFloatClipped (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
	                                 float gain2, float step1, float step2, float peak, bool clear) = 0;
	virtual float mixToFloatBEClipped (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
	                                   float gain2, float step1, float step2, float peak, bool clear) = 0;
	virtual float floatToInt8 (float* src, void* dst, int count, bool clear, float gain, float step, float peak) = 0;
	virtual float mixToInt8 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2,
	                         float step1, float step2, float peak, bool clear) = 0;
	// The offset 128 is weighted with the gain: (x + 1) * gain * 128.
	virtual float floatToUInt8 (float* src, void* dst, int count, bool clear, float gain, float step,
	                            float peak) = 0;
	// The offset 128 is added after the gains: x1 * gain1 * 128 + 128 + x2 * gain2 * 128.
	virtual float mixToUInt8 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2,
	                          float step1, float step2, float peak, bool clear) = 0;
	virtual float floatToInt16 (float* src, void* dst, int count, bool clear, float gain, float step,
	                            float peak) = 0;
	virtual float floatToInt16BE (float* src, void* dst, int count, bool clear, float gain, float step,
	                              float peak) = 0;
	virtual float mixToInt16 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2,
	                          float step1, float step2, float peak, bool clear) = 0;
	virtual float mixToInt16BE (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
	                            float gain2, float step1, float step2, float peak, bool clear) = 0;
	virtual float floatToInt24 (float* src, void* dst, int count, bool clear, float gain, float step,
	                            float peak) = 0;
	virtual float floatToInt24BE (float* src, void* dst, int count, bool clear, float gain, float step,
	                              float peak) = 0;
	virtual float mixToInt24 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2,
	                          float step1, float step2, float peak, bool clear) = 0;
	virtual float mixToInt24BE (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
	                            float gain2, float step1, float step2, float peak, bool clear) = 0;
	virtual float floatToInt32 (float* src, void* dst, int count, bool clear, int shift, float gain, float step,
	                            float peak) = 0;
	virtual float floatToInt32BE (float* src, void* dst, int count, bool clear, int shift, float gain, float step,
	                              float peak) = 0;
	virtual float mixToInt32 (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, float gain2,
	                          float step1, float step2, float peak, bool clear, int shift) = 0;
	virtual float mixToInt32BE (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1,
	                            float gain2, float step1, float step2, float peak, bool clear, int shift) = 0;
	// Two planes interleaved into frames (left first), one ramp and one peak per
	// channel; a null peak pointer starts that channel from 0 and stores nothing.
	virtual void floatToInt8Stereo (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL,
	                                float gainR, float stepL, float stepR, float* peakR, bool clear) = 0;
	virtual void floatToUInt8Stereo (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL,
	                                 float gainR, float stepL, float stepR, float* peakR, bool clear) = 0;
	virtual void floatToInt16Stereo (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL,
	                                 float gainR, float stepL, float stepR, float* peakR, bool clear) = 0;
	virtual void floatToInt16BEStereo (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL,
	                                   float gainR, float stepL, float stepR, float* peakR, bool clear) = 0;
	virtual void floatToInt24Stereo (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL,
	                                 float gainR, float stepL, float stepR, float* peakR, bool clear) = 0;
	virtual void floatToInt24BEStereo (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL,
	                                   float gainR, float stepL, float stepR, float* peakR, bool clear) = 0;
	virtual void floatToFloatStereo (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL,
	                                 float gainR, float stepL, float stepR, float* peakR, bool clear) = 0;
	virtual void floatToFloatBEStereo (float* srcL, float* srcR, void* dst, int frames, float* peakL, float gainL,
	                                   float gainR, float stepL, float stepR, float* peakR, bool clear) = 0;
	// Two sources mixed into one float destination, not clipped.
	virtual float mixToFloat (float* src1, float* src2, void* dst, int count, bool clear, float gain1, float gain2,
	                          float step1, float step2, float peak) = 0;
	virtual float mixToFloatBE (float* src1, float* src2, void* dst, int count, bool clear, float gain1, float gain2,
	                            float step1, float step2, float peak) = 0;
	// Not clipped.
	virtual float floatToFloatRamped (float* src, void* dst, int count, bool clear, float gain, float step,
	                                  float peak) = 0;
	virtual float floatToFloatBERamped (float* src, void* dst, int count, bool clear, float gain, float step,
	                                    float peak) = 0;

protected:
	~IntFloatConverter () = default;
};
