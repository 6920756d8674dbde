// The small operators of the processing graph: a splitter (one channel to
// many), a merger (many channels summed into one), a gain with peak meters
// and a whole-sample delay. Each works on input bus 0 and output bus 0, and
// answers the liveness questions so that silence and unused channels
// propagate through the graph.
//
// Threads: construction, re-shaping and delay changes happen on a non-audio
// thread inside a graph edit. `process` runs on the audio thread: it
// allocates nothing, takes no blocking lock, makes no system call and throws
// nothing; every sample kernel is one of the audio primitives. Graph nodes
// are not copied: the classes are made by name, empty, through the registry.
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include <atomic>
#include <vector>

//------------------------------------------------------------------------
/** Copies its one input channel to every channel of its output. */
class KpxOpSplitter : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpSplitter, KpxOperator)

	/** One generic channel in, two out. */
	KpxOpSplitter ();
	/** One generic channel in, the given arrangement out. */
	KpxOpSplitter (const char* name, const ASpeakerArrangement& outputArrangement);

	/** Audio thread. */
	bool process () override;
	/** The block as kernels (see KpxFlatSchedule). Main thread. */
	bool appendFlatSteps (KpxFlatSchedule& flat) override;
	/** Takes the output arrangement; the input stays one channel. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	/** Wanted when any output speaker is wanted downstream. */
	bool isInputWanted (int32 bus, int32 speaker) override;
	/** Live when the resolved input channel is live. */
	bool isOutputLive (int32 bus, int32 speaker) override;

private:
	/** The block (flat null) or its kernels appended to flat: one reading of
	 * the tables for both. */
	bool runOrAppend (KpxFlatSchedule* flat);
};

//------------------------------------------------------------------------
/** Sums every channel of its input into its one output channel. */
class KpxOpMerger : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpMerger, KpxOperator)

	/** Two generic channels in, one out. */
	KpxOpMerger ();
	/** The given arrangement in, one generic channel out. */
	KpxOpMerger (const char* name, const ASpeakerArrangement& inputArrangement);

	/** Audio thread. */
	bool process () override;
	/** The block as kernels (see KpxFlatSchedule). Main thread. */
	bool appendFlatSteps (KpxFlatSchedule& flat) override;
	/** Takes the input arrangement; the output stays one channel. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	/** Wanted when the output channel is wanted downstream. */
	bool isInputWanted (int32 bus, int32 speaker) override;
	/** Live when any input speaker is live upstream. */
	bool isOutputLive (int32 bus, int32 speaker) override;

private:
	/** The block (flat null) or its kernels appended to flat: one reading of
	 * the tables for both. */
	bool runOrAppend (KpxFlatSchedule* flat);
};

//------------------------------------------------------------------------
/** One constant gain on every channel (no ramp) and, with metering on, the
 * peak of every channel. Peaks are only ever raised here; whoever reads them
 * resets them. */
class KpxOpGainVu : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpGainVu, KpxOperator)

	/** Gain 1, no peaks, metering off, buses empty. */
	KpxOpGainVu ();

	/** Audio thread. */
	bool process () override;
	/** The block as kernels (see KpxFlatSchedule). Main thread. */
	bool appendFlatSteps (KpxFlatSchedule& flat) override;
	/** Shapes both buses to the union of the two arrangements (input speakers
	 * first) and zeroes the peaks; an unchanged union changes nothing. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	bool isInputWanted (int32 bus, int32 speaker) override;
	bool isOutputLive (int32 bus, int32 speaker) override;

	void setGain (float value) { gain = value; }
	float getGain () const { return gain; }
	/** Any thread: a block reads it once. */
	void setMetering (bool flag) { metering.store (flag, std::memory_order_relaxed); }
	bool isMetering () const { return metering.load (std::memory_order_relaxed); }
	/** The peak of a channel index of input bus 0; 0 when none. */
	float getPeak (int32 channel) const;
	/** Zeroes the peaks (the reader's job). */
	void resetPeaks ();

private:
	float gain = 1.f;
	std::vector<float> peaks;
	/** Metering guards the operator's flat steps (their kernels keep no peaks). */
	std::atomic<bool> metering {false};
};

//------------------------------------------------------------------------
/** Delays every channel by a whole number of samples, one delay line per
 * channel of lineLength = delay + block size samples. A channel that was not
 * written into its line for a block (not live or not wanted) has its line
 * cleared before it is written again, so old audio never comes back. */
class KpxOpDelay : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpDelay, KpxOperator)

	KpxOpDelay ();
	/** Sets the delay and the block size, then shapes both buses to the arrangement. */
	KpxOpDelay (const char* name, const ASpeakerArrangement& arrangement, int32 delaySamples, int32 blockSize);
	~KpxOpDelay () override;

	/** Reallocates the lines when the block size changed. */
	void setBlockSize (int32 blockSize, int32 sliceSize) override;
	/** Clears the lines; positions stay. */
	void suspend () override;
	/** Clears the lines; positions stay. */
	void reset () override;
	/** Audio thread. */
	bool process () override;
	/** Shapes both buses to the union of the two arrangements with new, cleared
	 * lines; an unchanged union changes nothing. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	bool isInputWanted (int32 bus, int32 speaker) override;
	bool isOutputLive (int32 bus, int32 speaker) override;
	int32 getDelay () override { return delaySamples; }

	/** A new delay (negative counts as 0) reallocates cleared lines. Always true. */
	bool setDelay (int32 samples);
	/** New cleared lines of delay + block size samples; false when the delay
	 * was never shaped. */
	bool reallocateDelayLines ();
	/** Adds one speaker to both buses; every line starts empty again. Answers
	 * the speaker added to the output. */
	int32 addChannel ();
	/** Clears every line over its whole length. Audio-thread safe. */
	void clearDelayLines ();

	int32 getLineLength () const { return lineLength; }
	int32 getWritePosition () const { return writePosition; }
	int32 getReadPosition () const { return readPosition; }

private:
	friend class KpxOpBypass; // runs the delay in place on its own buffers
	void freeLines ();

	int32 writePosition = 0;
	int32 readPosition = 0;
	int32 delaySamples = 0;
	int32 lineLength = 0;
	bool shaped = false;
	std::vector<float*> lines;
	// Per channel: the line missed a block and must be cleared before use.
	std::vector<uint8> stale;
};

//------------------------------------------------------------------------
/** Stands in for another operator (the wrapped operator): takes over its
 * buffers and passes the input of the speakers both sides share straight to
 * the output, delayed by the wrapped operator's latency so that bypassing
 * does not shift the signal in time. Outputs without an input are cleared. */
class KpxOpBypass : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpBypass, KpxOperator)

	/** No wrapped operator, no delay. */
	KpxOpBypass ();
	/** One bus per entry (ASpeakerArrangement) of each list; no wrapped operator. */
	KpxOpBypass (const char* name, CmArray* inputArrangements, CmArray* outputArrangements);
	/** Shaped like the wrapped operator, common speakers first on both sides. */
	KpxOpBypass (const char* name, KpxOperator* wrapped);
	/** Releases the bypass delay. */
	~KpxOpBypass () override;

	/** Follows a latency change of the wrapped operator. */
	void activate () override;
	/** Audio thread. */
	bool process () override;
	/** Takes the wrapped operator's tables (resolve it first) and scratch
	 * buffers from the pool. */
	bool resolveBuffers (KpxBufferPool* pool) override;

	/** Makes, retunes or drops the delay that matches a latency. */
	void updateBypassDelay (int32 latency);
	int32 getCommonChannelCount () const { return commonChannelCount; }
	KpxOpDelay* getBypassDelay () const { return bypassDelay; }
	KpxOperator* getWrappedOperator () const { return wrappedOperator; }

private:
	void releaseDelay ();

	int32 commonChannelCount = 0;
	std::vector<float*> scratch;
	KpxOperator* wrappedOperator = nullptr;
	KpxOpDelay* bypassDelay = nullptr;
};
