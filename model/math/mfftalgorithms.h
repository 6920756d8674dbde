// Spectrum transforms of real signals behind one interface, so that an
// analyser can exchange them: PFfcAlgorithm (complex radix-2 FFT of half
// length with real unpacking, exponent sign +), PFftRiscAlgorithm (a
// table-driven real FFT for power-of-two sizes 8 to 2^19, exponent sign -)
// and PFhtAlgorithm (the discrete Hartley transform). Each also gives bin
// magnitudes, logarithmic levels (20 ln of the magnitude, floor -160: not
// decimal decibels) and single bins; the base adds the band tables and band
// levels of 8-, 15- and 31-band analysers.
//
// Packed layout (PFfc, PFftRisc): n floats; [0] bin 0, [1] bin n/2 (both
// real), [2k], [2k + 1] real and imaginary part of bin k, k = 1 .. n/2 - 1.
// Hartley layout: [k] = H[k], k = 0 .. n - 1.
//
// Threads: an instance is used by one thread at a time. PFftRisc's transform
// at its prepared size, and the other two at any size, allocate nothing,
// lock nothing and make no system call (the audio thread may call them);
// preparing a PFftRisc for a new size allocates, as does making one of the
// other two for a size (which then runs that size through the table
// transform's kernel).
#pragma once

#include "core/ftypes.h"

#include <memory>
#include <vector>

class MFftAlgorithm
{
public:
	MFftAlgorithm () = default;
	explicit MFftAlgorithm (int32 size) : size (size) {}
	virtual ~MFftAlgorithm () = default;

	/** The base does nothing and answers true. */
	virtual bool transform (bool forward, float* input, float* output, int32 n) { return true; }
	/** out[0] = data[0]; out[k] = |bin k| for k = 1 .. n/2 - 1; the largest
	 * of those (lowest float when there is none). */
	virtual float magnitudes (const float* data, float* out, int32 n) { return 0.f; }
	/** out[k] = 10 ln |bin k|^2, at least -160; the largest of them. */
	virtual float logLevels (const float* data, float* out, int32 n) { return 0.f; }
	virtual void getBin (const float* data, int32 k, double* first, double* second) {}
	virtual void setBin (float* data, int32 k, double first, double second) {}

	void setSize (int32 n) { size = n; }
	int32 getSize () const { return size; }

	/** Band centre frequencies in Hz, bandCount + 1 entries (the last closes
	 * the last band): tables of 8, 15 and (any other count) 31 bands. */
	static const float* bandTable (int32 bandCount, int32* entries = nullptr);
	/** Band levels (20 ln of each band's peak magnitude, -160 below 0.000335
	 * or without bins: a band without bins repeats the one before) from the
	 * n/2 magnitudes of an n-point transform. Counts above the table's are
	 * cut to it. The level of the last band. */
	static float bandLevels (const float* magnitudes, int32 n, float* levels, int32 bandCount, double sampleRate);
	/** Magnitude times 2.828427125 and phase in degrees (0 .. 360, divided by
	 * k) of bin k; bin 0 has phase 0. */
	static void binMagnitudeAndPhase (MFftAlgorithm& algorithm, const float* data, int32 k, double& magnitude,
	                                  double& phase);

	static constexpr float kLevelFloor = -160.f;

protected:
	int32 size = 0;
};

/** Packed-layout magnitudes, levels and bins shared by the two real FFTs. */
class MPackedFftAlgorithm : public MFftAlgorithm
{
public:
	using MFftAlgorithm::MFftAlgorithm;

	float magnitudes (const float* data, float* out, int32 n) override;
	float logLevels (const float* data, float* out, int32 n) override;
	void getBin (const float* data, int32 k, double* first, double* second) override;
	void setBin (float* data, int32 k, double first, double second) override;

protected:
	/** The level of bin 0: 20 ln data[0] (floor -160), or data[0] itself. */
	virtual float zeroBinLevel (float value) const;
};

/** Bin k = sum x_j e^(+2 pi i jk / n). n a power of two of at least 4;
 * input and output the same block (else false, nothing touched). The
 * inverse ends with the factor 2 / n, so it returns the input. */
class PFftRiscAlgorithm;

class PFfcAlgorithm : public MPackedFftAlgorithm
{
public:
	PFfcAlgorithm ();
	/** With the table transform prepared for n (allocating; n a power of
	 * two from 8 to 2^19): transforms of n points run through its kernel
	 * (the same bins, conjugated), other sizes as without. */
	explicit PFfcAlgorithm (int32 n);
	~PFfcAlgorithm () override;

	bool transform (bool forward, float* input, float* output, int32 n) override;

private:
	std::unique_ptr<PFftRiscAlgorithm> kernel;
};

/** Bin k = sum x_j e^(-2 pi i jk / n), sizes 2^3 to 2^19; the inverse
 * includes 1 / n. Through a complex FFT of n/2 points with the real and
 * imaginary parts in two rows (Stockham radix-4 passes from tables made by
 * prepare, no bit reversal, the last radix-4 pass and a radix-2 one fused
 * when log2 (n/2) is odd; packed registers where the target has them) and a
 * pass that combines bins k and n/2 - k. complexForward and complexInverse
 * at other sizes than n/2 go through the older kernel (bit reversal by a
 * byte table, twiddles from the quarter-wave cosine table). */
class PFftRiscAlgorithm : public MPackedFftAlgorithm
{
public:
	/** Prepares 1024. */
	PFftRiscAlgorithm ();
	explicit PFftRiscAlgorithm (int32 n);

	/** The cosine table for n when n is 2^3 .. 2^19 (ready), else size 0. */
	bool prepare (int32 n);
	bool isReady () const { return ready; }
	/** Same block only; a new n prepares it (allocating); false when not
	 * ready. */
	bool transform (bool forward, float* input, float* output, int32 n) override;
	/** 2^log2Size complex values as (re, im) pairs in natural order, at the
	 * prepared size's log2: the forward unscaled with sign -, the inverse
	 * with 1 / 2^log2Size. */
	bool complexForward (float* data, int32 log2Count);
	bool complexInverse (float* data, int32 log2Count);

	/** Whether the split kernel runs its eight-lane passes (where the
	 * processor has them; by default it does): the previous choice. For
	 * tests of the four-lane passes; not while a transform runs. The
	 * program leaves it unset: the choice made at load from the processor
	 * is the fastest one, and the four-lane passes serve processors
	 * without eight lanes. */
	static bool setWidePasses (bool wide);

protected:
	float zeroBinLevel (float value) const override { return value; }

private:
	friend class PFfcAlgorithm;

	/** The transform at the prepared size in place; conjugated, the bins
	 * (the forward's output, the inverse's input) have their imaginary parts
	 * negated: the half-length transform's sign +. */
	void transformBins (bool forward, float* x, bool conjugate);
	/** cos and sin of 2 pi i / size for any i in 0 .. size - 1. */
	void cosSin (int32 i, float& c, float& s) const;
	/** In-place complex FFT of 2^bits points with sign -, twiddles at the
	 * table index step stride (the real transform's size: from the stage
	 * table). */
	void complexTransform (float* data, int32 bits, int32 stride) const;
	/** Its inverse, with the factor 1 / 2^bits. */
	void complexInverseTransform (float* data, int32 bits, int32 stride) const;

	/** The split kernel: the complex transform of size / 2 points with the
	 * real and imaginary parts in two rows (Stockham radix-4 passes, one
	 * radix-2 pass last when log2 (size / 2) is odd, no bit reversal), the
	 * rows' loops packed by the compiler. Its tables and work block. */
	void prepareSplitKernel ();
	/** The transform of the parts re and im (rowStride apart in either
	 * order in the work block's first half); the result's real part (its
	 * imaginary part rowStride after it), in the work block. */
	const float* splitForward (const float* re, const float* im);
	/** The split kernel over interleaved values of size / 2 points, either
	 * way (the inverse with its 1 / (size / 2)). */
	void splitComplex (float* data, bool inverse);
	static void deinterleave (const float* from, float* re, float* im, int32 m);
	static void interleave (const float* re, const float* im, float* to, int32 m, float scale);

	std::vector<float> cosineTable;
	/** Per radix-4 pass of the split kernel, the parts of its twiddles. */
	std::vector<float> passTwiddles;
	/** cos and sin of 2 pi k / size, k = 0 .. size / 4, two rows. */
	std::vector<float> unpackTwiddles;
	/** Four rows of size / 2, rowStride apart: the kernel's input and its
	 * passes' results. */
	std::vector<float> work;
	int32 rowStride = 0;
	int32 log2Size = 0;
	bool ready = false;
};

/** H[k] = sum x_j cas (2 pi jk / n), cas = cos + sin (radix-2, decimation
 * in time); input and output may be the same block. The inverse is the same
 * transform divided by n. Sizes that are no power of two are refused. */
class PFhtAlgorithm : public MFftAlgorithm
{
public:
	PFhtAlgorithm ();
	/** With the table transform prepared for n (allocating, as for
	 * PFfcAlgorithm): transforms of n points run through its kernel
	 * (H[k] = Re X[k] - Im X[k], H[n - k] = Re X[k] + Im X[k]), other sizes
	 * as without. */
	explicit PFhtAlgorithm (int32 n);
	~PFhtAlgorithm () override;

	bool transform (bool forward, float* input, float* output, int32 n) override;
	/** Pairs (H[k], H[n - k]). */
	float magnitudes (const float* data, float* out, int32 n) override;
	float logLevels (const float* data, float* out, int32 n) override;
	/** (H[k], H[n - k]); 0 as the second for k = 0. */
	void getBin (const float* data, int32 k, double* first, double* second) override;
	void setBin (float* data, int32 k, double first, double second) override;
	/** Clears the bins below a (bin 0 when a > 0) and above b (bin n/2 when
	 * b < n/2), both halves; n / 2. */
	int32 clearOutsideBand (int32 a, int32 b, int32 n, float* data);

private:
	std::unique_ptr<PFftRiscAlgorithm> kernel;
	std::vector<float> spectrum; ///< the kernel's packed bins
};
