// Block-wise sample-rate conversion of interleaved frames: linear interpolation
// (quality 0) or a windowed-sinc filter with a Kaiser window read from a table
// oversampled 512 times (quality above 0). State carries from one block to the
// next, so a long stream converts in pieces without a seam.
//
// Positions: output k lies at k * ratio input frames (ratio = source rate /
// target rate), counted from the first frame given after a reset. The position
// is kept as a 64-bit frame index plus a fraction; with whole-number rates the
// fraction is an exact integer remainder, so nothing drifts over long files.
#pragma once

#include "objects/cmobject.h"

#include <vector>

/** The modified Bessel function of the first kind and order 0. */
double besselI0 (double x);

/** One converter per conversion path; one thread at a time, no lock. Process
 * calls allocate only when a block is larger than any before. */
class ALSampleRateConverter : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (ALSampleRateConverter, CmObject)

	static constexpr int32 kOversampling = 512;
	static constexpr double kKaiserBeta = 8.96;

	/** Quality 0 or less: linear; any positive quality becomes 3 (64 taps). */
	ALSampleRateConverter (int32 channels, int32 quality, double sourceRate, double targetRate);
	ALSampleRateConverter (const ALSampleRateConverter& other);
	ALSampleRateConverter* clone () const override { return new ALSampleRateConverter (*this); }

	/** Reallocates per-channel state when the count changes and resets; a count
	 * below 1 leaves the converter unable to convert. */
	void setChannels (int32 count);
	/** 0 linear, n > 0 windowed sinc with 16 * 2^(n-1) taps per side. Resets. */
	void setQuality (int32 quality);
	/** Recomputes the ratio after the owner stored new rates; rebuilds the
	 * filter for a new cutoff. Keeps the state. */
	void setRates ();
	/** The next block starts a new stream. */
	void reset ();

	/** Convert one block; answer the frames written. channels must equal the
	 * converter's. maxFrames bounds the output: outputs beyond it stay owed and
	 * come first from the next call (-1: no bound; the output must then hold
	 * maxOutputFrames + 16 frames). flush emits what the filter still holds. */
	int32 processFloat (const float* input, float* output, int32 frames, int32 channels, bool flush,
	                    int32 maxFrames = -1);
	int32 processShort (const int16* input, int16* output, int32 frames, int32 channels, bool flush,
	                    int32 maxFrames = -1);
	/** Unsigned 8-bit, always linear, 1 or 2 channels. */
	int32 processBytes (const uint8* input, uint8* output, int32 frames, int32 channels, int32 maxFrames = -1);

	/** frames * (a / b), truncated. */
	static int32 scaleFrameCount (int32 frames, double a, double b);
	/** frames * (b / a), truncated. */
	static int32 scaleFrameCountInverse (int32 frames, double a, double b);
	/** The output frames a block of input frames can give (callers reserve 16 more). */
	static int32 maxOutputFrames (int32 inputFrames, bool sinc, double sourceRate, double targetRate);

	double getRatio () const { return ratio; }
	int32 getQuality () const { return quality; }
	int32 getTaps () const { return taps; }
	int32 getChannels () const { return channels; }
	int64 getInputTotal () const { return inputTotal; }
	int64 getOutputTotal () const { return outputTotal; }

	double sourceRate = 0; ///< set by the owner, then setRates
	double targetRate = 0;

private:
	/** Output position: whole input frame plus fraction (exact remainder
	 * num / den for whole-number rates). */
	struct Cursor
	{
		int64 whole = 0;
		int64 num = 0;
		double fraction = 0;
	};

	double ratio = 0;
	int32 channels = 0;
	int32 quality = 0;
	int32 taps = 16;
	bool prime = true;
	bool started = false;
	int64 inputTotal = 0;
	int64 outputTotal = 0;

	// Step between outputs: stepWhole + stepNum / stepDen (exact) or + stepFraction.
	bool exact = false;
	int64 stepWhole = 0, stepNum = 0, stepDen = 1;
	double stepFraction = 0;
	Cursor cursor;

	std::vector<float> table;      ///< taps * 512 + 1 filter values
	std::vector<float> difference; ///< slope to the next table entry
	std::vector<float> leftRows;   ///< per phase: taps values (reversed), then their slopes
	std::vector<float> rightRows;  ///< per phase: taps values, then their slopes
	std::vector<float> coefficients; ///< 2 * taps weights of the output being formed

	// Input window per channel (planar): frames historyStart .. historyStart +
	// historyLength - 1, absolute indices since the reset.
	std::vector<float> history;
	int32 capacity = 65536;
	int64 historyStart = 0;
	int32 historyLength = 0;
	int64 nextInput = 0;

	void computeRatio ();
	void buildFilterTable (double cutoff);
	double fractionOf (const Cursor& c) const;
	void advance (Cursor& c) const;
	bool usable () const;
	/** With flush: whether the output at c still belongs to the input given. */
	bool endsWithinInput (const Cursor& c) const;
	/** Appends a block (widened to float) and, with flush, copies of the last
	 * frame; answers the frames of padding. */
	template <class T> int32 append (const T* input, int32 frames, bool pad, bool sinc);
	void ensureRoom (int32 frames);
	void dropBefore (int64 frame);
	template <class T, class Store> int32 run (const T* input, int32 frames, bool flush, bool sinc, int32 maxFrames,
	                                           Store store);
	void prepareCoefficients (double phase);
	float sincAt (const float* x) const;
};
