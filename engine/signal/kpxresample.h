// Interpolation kernels that read float samples at a fractional position and
// step through a source at any rate: nearest neighbour, linear, quadratic,
// cubic, Hermite, windowed sinc and spline (kinds 0 to 6). The scrub playback
// of the audio channels plays the time buffer at a varying speed through the
// quadratic kernel, or the spline kernel in the high-quality scrub mode.
//
// A kernel of T taps reads T consecutive source frames and interpolates at a
// fraction 0 <= x < 1 after its reference tap; at x = 0 every kernel but the
// sinc kernel returns the reference tap unchanged. Frames of n channels are
// interleaved: tap k of channel c is source[c + k * n].
//
// Block operations (resampleMono, resampleStereo, resampleFrames) write count
// output frames from a position fraction x and a step s: the output at the
// current source frame, then x += s and, while x >= 1, x -= 1 and the source
// moves on a frame (the fraction accumulated in single precision). With x = 0
// and s = 1 the frames are copied unchanged, starting at the reference tap,
// so that a copy gives the same frames as interpolating at 0.
//
// The kernels keep no per-stream state except the sinc kernel's ratio (the
// step of its last block call, which lowers its cutoff). One process-wide
// instance each (KpResampler::get), built at start-up; the six kernels
// without tables are constant-initialised. Every operation allocates nothing,
// takes no lock and makes no system call: usable on the audio thread.
#pragma once

#include "core/ftypes.h"

#include <atomic>

template <typename T>
class KpIResampleStrategy
{
public:
	constexpr KpIResampleStrategy (int32 taps, int32 kind, int32 reference)
	: taps (taps), kind (kind), reference (reference)
	{
	}
	virtual ~KpIResampleStrategy () = default;

	/** 0 for every kernel. */
	virtual int32 getReservedValue () const { return 0; }
	/** The width (1; 16 for the sinc kernel). */
	virtual void setWidth (int32 newWidth) { width = newWidth; }
	/** 1 for the sinc kernel. */
	virtual int32 isSincKernel () const { return 0; }

	/** One mono sample from taps[0 .. taps - 1] at the fraction x. */
	virtual T interpolate (const T* source, T x) const = 0;
	/** One stereo frame from interleaved stereo taps. */
	virtual void interpolateStereo (const T* source, T* out, T x) const = 0;
	/** One frame of n channels from interleaved taps. */
	virtual void interpolateFrame (const T* source, T* out, int32 channels, T x) const = 0;

	/** count mono outputs (see the file's notes). */
	virtual void resampleMono (const T* source, T* destination, int32 count, T x, T step) const = 0;
	/** count stereo frames. */
	virtual void resampleStereo (const T* source, T* destination, int32 count, T x, T step) const = 0;
	/** count frames of n channels. */
	virtual void resampleFrames (const T* source, T* destination, int32 channels, int32 count, T x, T step) const = 0;

	int32 getTaps () const { return taps; }
	int32 getKind () const { return kind; }
	int32 getWidth () const { return width; }
	float getScale () const { return scale; }
	/** The tap the fraction counts from. */
	int32 getReferenceTap () const { return reference; }

protected:
	float scale = 1.f;
	int32 width = 1;
	int32 taps;
	int32 kind;
	int32 reference;
};

/** The block operations of a kernel with its one-frame formula inlined
 * (Kernel::at (taps, stride, x) for one channel of interleaved taps).
 * Stateless kernels only. */
template <typename T, typename Kernel>
class KpResampleBlocks : public KpIResampleStrategy<T>
{
public:
	using KpIResampleStrategy<T>::KpIResampleStrategy;

	T interpolate (const T* s, T x) const override { return Kernel::at (s, 1, x); }
	void interpolateStereo (const T* s, T* out, T x) const override
	{
		out[0] = Kernel::at (s, 2, x);
		out[1] = Kernel::at (s + 1, 2, x);
	}
	void interpolateFrame (const T* s, T* out, int32 n, T x) const override
	{
		for (int32 c = 0; c < n; c++)
			out[c] = Kernel::at (s + c, n, x);
	}
	void resampleMono (const T* source, T* destination, int32 count, T x, T step) const override
	{
		if (x == T (0) && step == T (1))
			return copy (source + this->reference, destination, count);
		int64 i = 0;
		for (int32 o = 0; o < count; o++)
		{
			destination[o] = Kernel::at (source + i, 1, x);
			x += step;
			while (x >= T (1))
			{
				x -= T (1);
				i++;
			}
		}
	}
	void resampleStereo (const T* source, T* destination, int32 count, T x, T step) const override
	{
		if (x == T (0) && step == T (1))
			return copy (source + 2 * this->reference, destination, 2 * count);
		int64 i = 0;
		for (int32 o = 0; o < count; o++)
		{
			destination[2 * o] = Kernel::at (source + i, 2, x);
			destination[2 * o + 1] = Kernel::at (source + i + 1, 2, x);
			x += step;
			while (x >= T (1))
			{
				x -= T (1);
				i += 2;
			}
		}
	}
	void resampleFrames (const T* source, T* destination, int32 n, int32 count, T x, T step) const override
	{
		if (n < 1)
			return;
		if (x == T (0) && step == T (1))
			return copy (source + int64 (n) * this->reference, destination, int64 (n) * count);
		int64 i = 0;
		for (int32 o = 0; o < count; o++, destination += n)
		{
			for (int32 c = 0; c < n; c++)
				destination[c] = Kernel::at (source + i + c, n, x);
			x += step;
			while (x >= T (1))
			{
				x -= T (1);
				i += n;
			}
		}
	}

private:
	static void copy (const T* from, T* to, int64 values)
	{
		for (int64 v = 0; v < values; v++)
			to[v] = from[v];
	}
};

/** The taps themselves (kind 0, 1 tap): y0. */
struct KpNearestFormula
{
	template <typename T>
	static T at (const T* y, int32, T) { return y[0]; }
};
template <typename T>
class KpResampleNearestNeighbor : public KpResampleBlocks<T, KpNearestFormula>
{
public:
	constexpr KpResampleNearestNeighbor () : KpResampleBlocks<T, KpNearestFormula> (1, 0, 0) {}
};

/** A line between the taps 0 and 1 (kind 1, 2 taps). */
struct KpLinearFormula
{
	template <typename T>
	static T at (const T* y, int32 n, T x) { return y[0] + (y[n] - y[0]) * x; }
};
template <typename T>
class KpResampleLinear : public KpResampleBlocks<T, KpLinearFormula>
{
public:
	constexpr KpResampleLinear () : KpResampleBlocks<T, KpLinearFormula> (2, 1, 0) {}
};

/** 3-point Lagrange through the taps at 0, 1 and 2 (kind 2). */
struct KpQuadraticFormula
{
	template <typename T>
	static T at (const T* y, int32 n, T x)
	{
		const T c = (x - T (1)) * T (0.5);
		const T d = x - T (2);
		return c * d * y[0] + (c * y[2 * n] - d * y[n]) * x;
	}
};
template <typename T>
class KpResampleQuadratic : public KpResampleBlocks<T, KpQuadraticFormula>
{
public:
	constexpr KpResampleQuadratic () : KpResampleBlocks<T, KpQuadraticFormula> (3, 2, 0) {}
};

/** 4-point, third-order Hermite between the taps 1 and 2, its two inner
 * coefficients formed in double precision (the cubic and the Hermite
 * kernel, kinds 3 and 4). */
struct KpHermiteFormula
{
	template <typename T>
	static T at (const T* y, int32 n, T x)
	{
		const double y0 = y[0], y1 = y[n], y2 = y[2 * n], y3 = y[3 * n];
		const T c2 = T (y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3);
		const T c3 = T (0.5 * (y3 - y0) + 1.5 * (y1 - y2));
		return y[n] + x * (T (0.5) * (y[2 * n] - y[0]) + x * (c2 + x * c3));
	}
};
template <typename T>
class KpResampleCubic : public KpResampleBlocks<T, KpHermiteFormula>
{
public:
	constexpr KpResampleCubic () : KpResampleBlocks<T, KpHermiteFormula> (4, 3, 1) {}
};
template <typename T>
class KpResampleHermite : public KpResampleBlocks<T, KpHermiteFormula>
{
public:
	constexpr KpResampleHermite () : KpResampleBlocks<T, KpHermiteFormula> (4, 4, 1) {}
};

/** 6-point, fifth-order spline between the taps 2 and 3, evaluated in double
 * precision (kind 6). */
struct KpSplineFormula
{
	template <typename T>
	static T at (const T* s, int32 n, T fraction)
	{
		const double y0 = s[0], y1 = s[n], y2 = s[2 * n], y3 = s[3 * n], y4 = s[4 * n], y5 = s[5 * n];
		const double x = fraction;
		constexpr double k = 0.04166666666;
		return T (y2 + k * x *
		                   (16 * (y3 - y1) + 2 * (y0 - y4) +
		                    x * ((16 * (y3 + y1) - y0 - 30 * y2 - y4) +
		                         x * ((66 * y3 - 70 * y2 - 33 * y4 + 39 * y1 + 7 * y5 - 9 * y0) +
		                              x * ((126 * y2 - 124 * y3 + 61 * y4 - 64 * y1 - 12 * y5 + 13 * y0) +
		                                   x * (50 * (y3 - y2) + 25 * (y1 - y4) + 5 * (y5 - y0)))))));
	}
};
template <typename T>
class KpResampleSpline : public KpResampleBlocks<T, KpSplineFormula>
{
public:
	constexpr KpResampleSpline () : KpResampleBlocks<T, KpSplineFormula> (6, 6, 2) {}
};

/** Windowed sinc over 17 taps around the centre tap 8 (kind 5): a Kaiser
 * window (beta 8) read from a table of 512 entries over 9 taps, the cutoff
 * lowered to 1 / ratio when the block calls step faster than 1. Its tables
 * are built by KpResampler::reset; before that it plays silence. */
class KpResampleSinc : public KpIResampleStrategy<float>
{
public:
	static constexpr int32 kResolution = 512;
	static constexpr int32 kHalfWidth = 8;
	static constexpr int32 kTableFloats = 2 * kResolution + 4;

	constexpr KpResampleSinc () : KpIResampleStrategy<float> (17, 5, 8) { width = 16; }

	int32 isSincKernel () const override { return 1; }
	float interpolate (const float* source, float x) const override;
	void interpolateStereo (const float* source, float* out, float x) const override;
	void interpolateFrame (const float* source, float* out, int32 channels, float x) const override;
	/** Each block operation first stores its step as the ratio. */
	void resampleMono (const float* source, float* destination, int32 count, float x, float s) const override;
	void resampleStereo (const float* source, float* destination, int32 count, float x, float s) const override;
	void resampleFrames (const float* source, float* destination, int32 channels, int32 count, float x,
	                     float s) const override;

	/** The current resampling step (1 until a block call stores its own). */
	float getRatio () const { return ratio.load (std::memory_order_relaxed); }
	void setRatio (float r) const { ratio.store (r, std::memory_order_relaxed); }
	/** The window at a distance in taps (0 from 8 taps on). */
	float window (float distance) const;
	/** Fills the three tables (windowed sinc, window, plain sinc). Start-up. */
	void buildTables ();
	bool hasTables () const { return built; }
	/** The modified Bessel function of the first kind of order 0 (Chebyshev
	 * expansions, single precision). */
	static float besselI0 (float x);

private:
	/** sin and cos of pi * cutoff * j for j = 1 to 8 (index 0 unused). */
	void angles (float cutoff, float* sines, float* cosines) const;
	/** The 17 weights at the fraction for the cutoff. */
	void weights (float x, float cutoff, const float* sines, const float* cosines, float* w) const;
	/** The frames of n channels, each output the weighted sum of its taps. */
	void run (const float* source, float* destination, int32 n, int32 count, float x, float step) const;

	// Pairs of (value, difference to the next value), 514 entries each.
	float windowedSinc[kTableFloats] {};
	float windowTable[kTableFloats] {};
	float plainSinc[kTableFloats] {};
	float tableStep = float (kHalfWidth + 1) / float (kResolution);
	float inverseStep = float (kResolution) / float (kHalfWidth + 1);
	float pi = 3.14159265358979f;
	mutable std::atomic<float> ratio {1.f};
	bool built = false;
};

/** The process-wide kernels by kind. Not copyable. */
class KpResampler
{
public:
	static constexpr int32 kNearest = 0;
	static constexpr int32 kLinear = 1;
	static constexpr int32 kQuadratic = 2;
	static constexpr int32 kCubic = 3;
	static constexpr int32 kHermite = 4;
	static constexpr int32 kSinc = 5;
	static constexpr int32 kSpline = 6;
	static constexpr int32 kKernelCount = 7;

	KpResampler (const KpResampler&) = delete;
	KpResampler& operator= (const KpResampler&) = delete;

	/** The kernel of the kind; the quadratic one for an unknown kind. Any
	 * thread (the table is built before main runs). */
	static const KpIResampleStrategy<float>& get (int32 kind);
	/** Builds the sinc kernel's tables (once; later calls keep them). */
	static void reset ();

	/** Calls run (Formula {}) with the one-frame formula of a stateless
	 * kernel's kind (Formula::at (taps, stride, x), the same operations its
	 * interpolate runs), so that a caller's own sample loop takes the
	 * formula inline instead of a virtual call a sample; false for the sinc
	 * kernel and unknown kinds, which the caller reaches through
	 * interpolate. */
	template <typename Run>
	static bool withFormula (int32 kind, Run&& run)
	{
		switch (kind)
		{
		case kNearest: run (KpNearestFormula {}); return true;
		case kLinear: run (KpLinearFormula {}); return true;
		case kQuadratic: run (KpQuadraticFormula {}); return true;
		case kCubic:
		case kHermite: run (KpHermiteFormula {}); return true;
		case kSpline: run (KpSplineFormula {}); return true;
		default: return false;
		}
	}

private:
	KpResampler () = default;
};
