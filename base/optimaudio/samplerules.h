// Scalar reading and writing of the stored sample formats, shared by the
// converter variants. Internal to the library. Real-time safe: no allocation,
// no lock, no system call.
#pragma once

#include "core/ftypes.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace samplerules {

inline uint16 swap16 (uint16 v)
{
	return static_cast<uint16> ((v >> 8) | (v << 8));
}

inline uint32 swap32 (uint32 v)
{
	return __builtin_bswap32 (v);
}

inline uint16 load16 (const uint8* p)
{
	uint16 v;
	std::memcpy (&v, p, 2);
	return v;
}

inline uint32 load32 (const uint8* p)
{
	uint32 v;
	std::memcpy (&v, p, 4);
	return v;
}

inline void store16 (uint8* p, uint16 v)
{
	std::memcpy (p, &v, 2);
}

inline void store32 (uint8* p, uint32 v)
{
	std::memcpy (p, &v, 4);
}

inline float bitsToFloat (uint32 v)
{
	float f;
	std::memcpy (&f, &v, 4);
	return f;
}

// Float buffers of the callers need not lie on a 4-byte boundary (positions
// inside byte blocks of files): every float is read and written as 4 bytes.
inline float loadFloat (const float* p)
{
	return bitsToFloat (load32 (reinterpret_cast<const uint8*> (p)));
}

inline void storeFloat (float* p, float v)
{
	std::memcpy (p, &v, 4);
}

inline uint32 floatToBits (float f)
{
	uint32 v;
	std::memcpy (&v, &f, 4);
	return v;
}

// Integer readers: the signed value of one stored sample.
struct ReadInt8
{
	static constexpr int kBytes = 1;
	int32 operator() (const uint8* p) const { return static_cast<int8> (p[0]); }
};
struct ReadUInt8
{
	static constexpr int kBytes = 1;
	int32 operator() (const uint8* p) const { return static_cast<int32> (p[0]) - 128; }
};
template <bool BigEndian>
struct ReadInt16
{
	static constexpr int kBytes = 2;
	int32 operator() (const uint8* p) const
	{
		uint16 v = load16 (p);
		return static_cast<int16> (BigEndian ? swap16 (v) : v);
	}
};
template <bool BigEndian>
struct ReadInt24
{
	static constexpr int kBytes = 3;
	int32 operator() (const uint8* p) const
	{
		const uint32 lo = BigEndian ? p[2] : p[0];
		const uint32 hi = BigEndian ? p[0] : p[2];
		const uint32 u = lo | static_cast<uint32> (p[1]) << 8 | hi << 16;
		return static_cast<int32> (u << 8) >> 8; // sign from the most significant byte
	}
};
// A 32-bit word shifted left by shift bits; the bits shifted out are lost.
template <bool BigEndian>
struct ReadInt32
{
	static constexpr int kBytes = 4;
	int shift;
	int32 operator() (const uint8* p) const
	{
		uint32 v = load32 (p);
		return static_cast<int32> ((BigEndian ? swap32 (v) : v) << shift);
	}
};

// Output rules. full is the scale F of the format; put writes one weighted,
// F-scaled value y. A NaN writes silence to integer formats.
struct PutInt8
{
	static constexpr int kBytes = 1;
	static constexpr float full = 128.f;
	void put (uint8* p, float y) const
	{
		int32 v = 0;
		if (y >= 127.f)
			v = 127;
		else if (y < -128.f)
			v = -128;
		else if (y == y)
			v = static_cast<int32> (y);
		p[0] = static_cast<uint8> (v);
	}
};
struct PutUInt8
{
	static constexpr int kBytes = 1;
	static constexpr float full = 128.f;
	void put (uint8* p, float y) const
	{
		int32 v = 128;
		if (y >= 255.f)
			v = 255;
		else if (y < 0.f)
			v = 0;
		else if (y == y)
			v = static_cast<int32> (y);
		p[0] = static_cast<uint8> (v);
	}
};
// The peak of a format: the incoming peak scaled by F on entry, the scaled
// peak brought back on return. The 8-bit unsigned formats measure the value
// with its offset: (p + 1) * 128 on entry and (P - 1) * 2^-7 on return, so an
// empty block turns a peak of -1 into -0.0078125.
template <class Rule>
float peakIn (const Rule& rule, float p)
{
	return p * rule.full;
}
template <class Rule>
float peakOut (const Rule& rule, float scaled)
{
	return scaled / rule.full;
}
inline float peakIn (const PutUInt8&, float p)
{
	return (p + 1.f) * 128.f;
}
inline float peakOut (const PutUInt8&, float scaled)
{
	return (scaled - 1.f) * (1.f / 128.f);
}

// Halves away from zero: y + 0.5 truncated for y >= 0, y - 0.5 for y < 0. The
// sign goes into the half without a branch (signs of audio samples are
// unpredictable); a NaN gives 0. y lies within the format's range.
inline int32 roundHalfAway (float y)
{
	if (!(y == y))
		return 0;
	return static_cast<int32> (y + std::copysign (0.5f, y));
}
// To nearest with halves to even, as the vector converter rounds (the
// processor's default rounding): |y| + 2^23 keeps no bits below the units, so
// the sum is |y| rounded to an integer. y lies within [-2^23, 2^23]; a NaN
// gives 0.
inline int32 roundHalfEven (float y)
{
	if (!(y == y))
		return 0;
	const float r = (std::fabs (y) + 8388608.f) - 8388608.f;
	return static_cast<int32> (std::copysign (r, y));
}
template <bool BigEndian>
struct PutInt16
{
	static constexpr int kBytes = 2;
	static constexpr float full = 32768.f;
	void put (uint8* p, float y) const
	{
		int32 v;
		if (y >= 32767.f)
			v = 32767;
		else if (y < -32768.f)
			v = -32768;
		else
			v = roundHalfEven (y);
		const uint16 u = static_cast<uint16> (v);
		store16 (p, BigEndian ? swap16 (u) : u);
	}
};
template <bool BigEndian>
inline void put24 (uint8* p, int32 v)
{
	const uint32 u = static_cast<uint32> (v);
	p[BigEndian ? 2 : 0] = static_cast<uint8> (u);
	p[1] = static_cast<uint8> (u >> 8);
	p[BigEndian ? 0 : 2] = static_cast<uint8> (u >> 16);
}
// The 16- and 24-bit rules round to nearest, halves to even, as the vector
// bodies do: a sample's bytes never depend on where it lies.
template <bool BigEndian>
struct PutInt24
{
	static constexpr int kBytes = 3;
	static constexpr float full = 8388608.f;
	void put (uint8* p, float y) const
	{
		int32 v;
		if (y >= 8388607.f)
			v = 0x7FFFFF;
		else if (y < -8388608.f)
			v = -0x800000;
		else
			v = roundHalfEven (y);
		put24<BigEndian> (p, v);
	}
};
// A value of 32 - shift bits, right-justified in a 32-bit word; F = 2^(31 - shift).
template <bool BigEndian>
struct PutInt32
{
	static constexpr int kBytes = 4;
	explicit PutInt32 (int shiftBits)
	: shift (shiftBits), full (std::exp2f (static_cast<float> (31 - shiftBits))),
	  largest (static_cast<int32> (0x7FFFFFFF) >> shiftBits), smallest (INT32_MIN >> shiftBits)
	{
	}
	int shift;
	float full;
	int32 largest, smallest;
	void put (uint8* p, float y) const
	{
		int32 v;
		if (y >= full)
			v = largest;
		else if (y < -full)
			v = smallest;
		else
		{
			v = roundHalfAway (y);
			// Just below full scale the rounding can reach full scale itself, which
			// a narrow value would wrap to the negative end: keep it at the top.
			if (v > largest)
				v = largest;
		}
		const uint32 u = static_cast<uint32> (v);
		store32 (p, BigEndian ? swap32 (u) : u);
	}
};
template <bool BigEndian, bool Clipped>
struct PutFloat
{
	static constexpr int kBytes = 4;
	static constexpr float full = 1.f;
	void put (uint8* p, float y) const
	{
		if (Clipped)
		{
			if (y > 1.f)
				y = 1.f;
			else if (y < -1.f)
				y = -1.f;
		}
		const uint32 u = floatToBits (y);
		store32 (p, BigEndian ? swap32 (u) : u);
	}
};

// Gain ramps add their step once per sample in single precision,
// g = fl (g + step): a serial chain that would hold a conversion to the latency
// of one addition per sample. chainRun finds how many of the next additions can
// be computed independently and still exactly. While every sum stays inside one
// binade [2^(e-1), 2^e) of one sign it is rounded to the same grid of 2^(e-24),
// so g moves by the same amount d each time: step rounded to that grid. The
// k-th of those additions then gives g + k * d, which single precision
// computes exactly. A step exactly halfway between two grid points is left to
// the chain (its rounding alternates with g), and so are zero, tiny, infinite
// or NaN values: chainRun answers 0 for them.
inline int chainRun (float g, float step, int most, float& d)
{
	d = 0.f;
	if (step == 0.f)
		return g != 0.f && g == g ? most : 0; // -0 + +0 is +0, and a NaN would be quieted
	const float a = std::fabs (g);
	if (!(a >= 0x1p-100f && a <= FLT_MAX && std::fabs (step) >= FLT_MIN && std::fabs (step) <= FLT_MAX))
		return 0;
	// a lies in [2^(e-1), 2^e); powers of two as doubles straight from their bits.
	const int e = static_cast<int> (floatToBits (a) >> 23) - 126;
	auto power = [] (int k) {
		const uint64 bits = static_cast<uint64> (k + 1023) << 52;
		double v;
		std::memcpy (&v, &bits, 8);
		return v;
	};
	const double low = power (e - 1), high = power (e), grid = power (e - 24);
	const double along = g > 0.f ? static_cast<double> (step) : -static_cast<double> (step);
	// The sums a + along + (i - 1) * move, i = 1..run, keep a grid step away
	// from the binade's ends (the double sums are that exact and more). Near
	// a binade's edge nothing more is needed: the chain takes the next sums.
	const double first = a + along;
	if (first < low + grid || first > high - grid)
		return 0;
	// q = along / grid exactly (a power of two), rounded to nearest with halves
	// to even as nearbyint does: by the 2^52 + 2^51 addition below 2^51.
	const double q = along * power (24 - e);
	const double k = std::fabs (q) < 0x1p51 ? (q + 0x1.8p52) - 0x1.8p52 : std::nearbyint (q);
	if (std::fabs (q - k) == 0.5)
		return 0;
	const double move = k * grid;
	double run = most;
	if (move > 0)
		run = 1.0 + std::floor ((high - grid - first) / move);
	else if (move < 0)
		run = 1.0 + std::floor ((first - low - grid) / -move);
	d = static_cast<float> (g > 0.f ? move : -move);
	return run < most ? static_cast<int> (run) : most;
}

// The chain g(k) = fl (g(k - 1) + step), handed out in pieces: fill writes the
// next n values into out[0], out[stride], ..., bit for bit the serial results.
// A run found by chainRun is kept across pieces.
struct Chain
{
	float g, step;      // the last value handed out (or the start) and the step
	float base = 0.f;   // the current run: base + k * d for k = 1..run
	float d = 0.f;
	int used = 0, run = 0;

	Chain (float start, float stepPerValue) : g (start), step (stepPerValue) {}

	void fill (float* out, int n, int stride)
	{
		int i = 0;
		while (i < n)
		{
			if (used == run)
			{
				base = g;
				used = 0;
				run = chainRun (g, step, 1 << 30, d);
				if (run == 0)
				{
					// At a binade's edge or on a halfway step: a few additions in the chain.
					for (const int end = n < i + 4 ? n : i + 4; i < end; i++)
						out[i * stride] = g = g + step;
					continue;
				}
			}
			const int take = n - i < run - used ? n - i : run - used;
			float* o = out + i * stride;
			for (int k = 0; k < take; k++)
				o[k * stride] = base + static_cast<float> (used + k + 1) * d;
			used += take;
			i += take;
			g = o[(take - 1) * stride];
		}
	}
};

// A gain ramp ending on gain at the last of count samples, scaled by F. A step
// of 0 is a constant gain: every next () answers the first one.
struct Ramp
{
	float g, step;
	Ramp (float gain, float stepPerSample, int count, float full)
	: g ((gain - static_cast<float> (count) * stepPerSample) * full), step (stepPerSample * full)
	{
	}
	float next () { return g += step; }
	bool constant () const { return step == 0.f; }
};

struct Peak
{
	float p;
	void see (float level)
	{
		const float a = std::fabs (level);
		if (a > p) // a NaN never counts
			p = a;
	}
};

// Four running peaks, so that consecutive samples do not wait for each other.
// Combined they give exactly the one running peak: the largest magnitude is the
// same whatever the order, and only values that compare equal (+0 and -0 for
// an incoming peak of -0) could differ in their bits, where the first one seen
// stays in both.
struct Peaks
{
	Peak p[4];
	explicit Peaks (float start) : p {{start}, {start}, {start}, {start}} {}
	void see (int i, float level) { p[i & 3].see (level); }
	float combined ()
	{
		float m = p[0].p;
		for (int k = 1; k < 4; k++)
			if (p[k].p > m)
				m = p[k].p;
		return m;
	}
};

inline void clearSamples (float* src, int count)
{
	if (count > 0)
		std::memset (src, 0, static_cast<size_t> (count) * sizeof (float));
}

} // namespace samplerules
