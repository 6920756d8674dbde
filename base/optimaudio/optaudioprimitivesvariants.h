// The variants of the audio primitives module. Internal to the library: callers
// reach the module through StaticOptAudioPrimitives.
#pragma once

#include "optimaudio/optaudioprimitives.h"

// Plain scalar kernels; the reference for every variant.
class OptAudioprimitivesGeneric final : public OptAudioprimitives
{
public:
	void release () override;

	bool scaleWithPeak (int32 count, const float* input, float* output, float* peak, float gain) override;
	bool ringDelay (int32 count, const float* input, float* output, float* ring, int32 ringSize, int32 writePos,
	                int32 readPos) override;
	bool fillAlternating (int32 count, float* buffer, float value) override;
	bool copyScaled (int32 count, const float* input, float* output, float gain) override;
	bool copyScaledToMany (int32 count, const float* input, float* const* outputs, int32 numOutputs,
	                       float gain) override;
	bool mixScaled (int32 count, const float* const* inputs, float* output, int32 numInputs, float gain) override;
	bool addScaled (int32 count, const float* input, float* output, float gain) override;
	bool addScaledToMany (int32 count, const float* input, float* const* outputs, int32 numOutputs,
	                      float gain) override;
	bool mixScaledAdd (int32 count, const float* const* inputs, float* output, int32 numInputs, float gain) override;
	bool addAlternating (int32 count, float* buffer, float value) override;
	bool exceedsThreshold (int32 count, const float* buffer, float threshold) override;
	bool copySamples (int32 count, const float* source, float* destination) override;
	bool hasNonFinite (int32 count, const float* const* buffers, int32 numBuffers) override;
};

#if VD_OPTIMAUDIO_X86

// Four-lane vector kernels in steps of 8 samples, the rest one by one. Loads
// and stores are unaligned: callers may pass positions inside their buffers.
//
// addScaled and scaleWithPeak (and addScaledToMany, through addScaled) run
// 256-bit AVX bodies where the processor has AVX2 (hasNonFinite too), and 512-bit AVX-512 bodies
// where it has the later AVX-512 (with VBMI2, as the converter chooses: the
// first AVX-512 processors lowered their clock for 512-bit code). Every body
// gives the generic results bit for bit: the same products and sums rounded
// one by one (no fused multiply-add), the peak the same maximum.
class OptAudioprimitivesPIII : public OptAudioprimitives
{
public:
	// Chooses the wide bodies from the processor.
	OptAudioprimitivesPIII ();
	virtual ~OptAudioprimitivesPIII () = default;
	// Whether the wide bodies run with AVX2 (tests clear it to run the SSE
	// bodies on any processor) and with AVX-512 (only with wide; tests set it
	// on any processor with AVX-512F).
	bool wide = false;
	bool wider = false;
	void release () override;
	int32 getOptimizationLevel () override { return 1; }

	bool scaleWithPeak (int32 count, const float* input, float* output, float* peak, float gain) override;
	bool ringDelay (int32 count, const float* input, float* output, float* ring, int32 ringSize, int32 writePos,
	                int32 readPos) override;
	bool fillAlternating (int32 count, float* buffer, float value) override;
	bool copyScaled (int32 count, const float* input, float* output, float gain) override;
	bool copyScaledToMany (int32 count, const float* input, float* const* outputs, int32 numOutputs,
	                       float gain) override;
	bool mixScaled (int32 count, const float* const* inputs, float* output, int32 numInputs, float gain) override;
	bool addScaled (int32 count, const float* input, float* output, float gain) override;
	bool addScaledToMany (int32 count, const float* input, float* const* outputs, int32 numOutputs,
	                      float gain) override;
	bool mixScaledAdd (int32 count, const float* const* inputs, float* output, int32 numInputs, float gain) override;
	bool addAlternating (int32 count, float* buffer, float value) override;
	bool exceedsThreshold (int32 count, const float* buffer, float threshold) override;
	bool copySamples (int32 count, const float* source, float* destination) override;
	bool hasNonFinite (int32 count, const float* const* buffers, int32 numBuffers) override;

	OptAudioprimitivesGeneric* generic = nullptr; // owned; takes the ring delay
};

// Adds SSE3 block moves for copies from an unaligned source to an aligned destination.
class OptAudioprimitivesPrescott final : public OptAudioprimitivesPIII
{
public:
	void release () override;
	int32 getOptimizationLevel () override { return 2; }

	bool ringDelay (int32 count, const float* input, float* output, float* ring, int32 ringSize, int32 writePos,
	                int32 readPos) override;
	bool copySamples (int32 count, const float* source, float* destination) override;

	OptAudioprimitivesGeneric* prescottGeneric = nullptr; // owned; the inherited pointer stays unset
};

#endif

// The ring delay shared by the variants; copyFromRing moves the samples read from
// the ring (the Prescott variant passes its block move). Real-time safe.
using SampleCopy = void (*) (int32 count, const float* source, float* destination);
bool ringDelayWith (SampleCopy copyFromRing, int32 count, const float* input, float* output, float* ring,
                    int32 ringSize, int32 writePos, int32 readPos);
void plainCopy (int32 count, const float* source, float* destination);
