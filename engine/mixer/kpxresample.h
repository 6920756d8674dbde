// Interpolation kernels that read float samples at a fractional position:
// the scrub playback of the audio channels plays the time buffer at a
// varying speed through one of them (the quadratic kernel, or the spline
// kernel in the high-quality scrub mode).
//
// A kernel of T taps reads T consecutive source frames and interpolates at a
// fraction 0 <= x < 1 after its reference tap; at x = 0 it returns the
// reference tap unchanged. The kernels are stateless: one process-wide
// instance each (KpResampler::get), usable from any thread; interpolate
// allocates nothing, takes no lock and makes no system call.
#pragma once

#include "core/ftypes.h"

template <typename T>
class KpIResampleStrategy
{
public:
	constexpr KpIResampleStrategy (int32 taps, int32 kind) : taps (taps), kind (kind) {}
	virtual ~KpIResampleStrategy () = default;

	/** One mono sample from taps[0 .. taps - 1] at the fraction x. Any thread. */
	virtual T interpolate (const T* source, T x) const = 0;

	int32 getTaps () const { return taps; }
	int32 getKind () const { return kind; }
	/** The tap the fraction counts from. */
	int32 getReferenceTap () const { return (taps - 2) / 2; }

protected:
	int32 taps;
	int32 kind;
};

/** 3-point Lagrange through the taps at 0, 1 and 2 (kind 2). */
template <typename T>
class KpResampleQuadratic : public KpIResampleStrategy<T>
{
public:
	constexpr KpResampleQuadratic () : KpIResampleStrategy<T> (3, 2) {}
	T interpolate (const T* y, T x) const override
	{
		const T c = (x - T (1)) * T (0.5);
		const T d = x - T (2);
		return c * d * y[0] + (c * y[2] - d * y[1]) * x;
	}
};

/** 6-point, fifth-order spline between the taps 2 and 3, evaluated in double
 * precision (kind 6). */
template <typename T>
class KpResampleSpline : public KpIResampleStrategy<T>
{
public:
	constexpr KpResampleSpline () : KpIResampleStrategy<T> (6, 6) {}
	T interpolate (const T* s, T fraction) const override
	{
		const double y0 = s[0], y1 = s[1], y2 = s[2], y3 = s[3], y4 = s[4], y5 = s[5];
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

/** The process-wide kernels by kind. */
class KpResampler
{
public:
	static constexpr int32 kQuadratic = 2;
	static constexpr int32 kSpline = 6;
	/** The kernel of the kind; the quadratic one for a kind without a kernel
	 * here. Any thread. */
	static const KpIResampleStrategy<float>& get (int32 kind);
};
