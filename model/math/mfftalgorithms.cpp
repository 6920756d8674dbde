#include "model/math/mfftalgorithms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
// The split kernel's passes also come in eight-lane forms, chosen when the
// processor has them (the build itself targets the common base).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VD_FFT_WIDE 1
#include <immintrin.h>
#endif

namespace {

constexpr double kTwoPi = 2. * std::numbers::pi;

bool isPowerOfTwo (int32 n)
{
	return n > 0 && (n & (n - 1)) == 0;
}

float levelOfPower (double power)
{
	// 10 ln |z|^2 = 20 ln |z|; zero or not-a-number power has no level.
	if (!(power > 0.))
		return MFftAlgorithm::kLevelFloor;
	return std::max (float (10. * std::log (power)), MFftAlgorithm::kLevelFloor);
}

// The complex FFT of four1's form on 1-based thinking, here 0-based: nn
// complex values interleaved, exponent sign isign, twiddles by the
// recurrence w += w * (-2 sin^2 (theta / 2) + i sin theta) in double.
void fourierRadix2 (float* data, int32 nn, int32 isign)
{
	const int32 n = nn << 1;
	int32 j = 0;
	for (int32 i = 0; i < n; i += 2)
	{
		if (j > i)
		{
			std::swap (data[j], data[i]);
			std::swap (data[j + 1], data[i + 1]);
		}
		int32 m = nn;
		while (m >= 2 && j >= m)
		{
			j -= m;
			m >>= 1;
		}
		j += m;
	}
	for (int32 mmax = 2; n > mmax;)
	{
		const int32 istep = mmax << 1;
		const double theta = isign * (kTwoPi / mmax);
		const double wtemp = std::sin (0.5 * theta);
		const double wpr = -2. * wtemp * wtemp;
		const double wpi = std::sin (theta);
		double wr = 1., wi = 0.;
		for (int32 m = 0; m < mmax; m += 2)
		{
			for (int32 i = m; i < n; i += istep)
			{
				const int32 k = i + mmax;
				const float tempr = float (wr * data[k] - wi * data[k + 1]);
				const float tempi = float (wr * data[k + 1] + wi * data[k]);
				data[k] = data[i] - tempr;
				data[k + 1] = data[i + 1] - tempi;
				data[i] += tempr;
				data[i + 1] += tempi;
			}
			const double w = wr;
			wr = w * wpr - wi * wpi + wr;
			wi = wi * wpr + w * wpi + wi;
		}
		mmax = istep;
	}
}

// The 256 bit-reversed byte values.
struct ReversedBytes
{
	uint8 table[256];
	constexpr ReversedBytes () : table ()
	{
		for (int32 i = 0; i < 256; i++)
		{
			int32 r = 0;
			for (int32 b = 0; b < 8; b++)
				r |= ((i >> b) & 1) << (7 - b);
			table[i] = uint8 (r);
		}
	}
};
constexpr ReversedBytes kReversedBytes;

uint32 reverseBits (uint32 i, int32 bits)
{
	const uint32 r = (uint32 (kReversedBytes.table[i & 255]) << 24) | (uint32 (kReversedBytes.table[(i >> 8) & 255]) << 16) |
	                 (uint32 (kReversedBytes.table[(i >> 16) & 255]) << 8) | uint32 (kReversedBytes.table[i >> 24]);
	return bits == 0 ? 0 : r >> (32 - bits);
}

} // namespace

//------------------------------------------------------------------------------------------------

const float* MFftAlgorithm::bandTable (int32 bandCount, int32* entries)
{
	static const float k8[] = {125, 250, 500, 1000, 2000, 4000, 8000, 16000, 22500};
	static const float k15[] = {65, 125, 200, 250, 400, 500, 800, 1000, 1600, 2000, 4000, 6300, 8000, 10000, 16000, 22500};
	static const float k31[] = {20,   25,   31.5f, 40,   50,   65,   80,   100,   125,   160,   200,
	                            250,  315,  400,   500,  630,  800,  1000, 1250,  1600,  2000,  2500,
	                            3150, 4000, 5000,  6300, 8000, 10000, 12500, 16000, 20000, 22500};
	const float* table = k31;
	int32 count = int32 (std::size (k31));
	if (bandCount == 8)
	{
		table = k8;
		count = int32 (std::size (k8));
	}
	else if (bandCount == 15)
	{
		table = k15;
		count = int32 (std::size (k15));
	}
	if (entries)
		*entries = count;
	return table;
}

float MFftAlgorithm::bandLevels (const float* magnitudes, int32 n, float* levels, int32 bandCount, double sampleRate)
{
	int32 entries = 0;
	const float* table = bandTable (bandCount, &entries);
	bandCount = std::min (bandCount, entries - 1);
	if (n < 2 || !(sampleRate > 0.))
	{
		for (int32 i = 0; i < bandCount; i++)
			levels[i] = kLevelFloor;
		return kLevelFloor;
	}
	const double w = sampleRate / n;
	const int32 bins = n / 2;
	int32 bin = 1;
	double frequency = w;
	float level = kLevelFloor;
	for (int32 i = 1; i <= bandCount; i++)
	{
		const float edge = std::exp ((std::log (table[i - 1]) + std::log (table[i])) / 2.f);
		if (frequency <= edge && bin < bins)
		{
			float peak = 0.f;
			while (bin < bins && frequency <= edge)
			{
				peak = std::max (peak, magnitudes[bin]);
				bin++;
				frequency += w;
			}
			level = peak > 0.000335f ? 20.f * std::log (peak) : kLevelFloor;
		}
		levels[i - 1] = level;
	}
	return level;
}

void MFftAlgorithm::binMagnitudeAndPhase (MFftAlgorithm& algorithm, const float* data, int32 k, double& magnitude,
                                          double& phase)
{
	double re = 0., im = 0.;
	algorithm.getBin (data, k, &re, &im);
	magnitude = std::sqrt (re * re + im * im) * 2.828427125;
	// Bin 0 has no phase per bin: 0 instead of a division by zero.
	if (k == 0)
	{
		phase = 0.;
		return;
	}
	const double t = re + im;
	const double divisor = std::fabs (t) < 1e-32 ? 1e-32 : t;
	double degrees = std::atan ((re - im) / divisor) * (180. / std::numbers::pi) + (t < 0 ? 180. : 360.);
	if (degrees >= 360.)
		degrees -= 360.;
	phase = degrees / k;
}

//------------------------------------------------------------------------------------------------

float MPackedFftAlgorithm::magnitudes (const float* data, float* out, int32 n)
{
	out[0] = data[0];
	float largest = std::numeric_limits<float>::lowest ();
	for (int32 k = 1; k < n / 2; k++)
	{
		const double re = data[2 * k], im = data[2 * k + 1];
		out[k] = float (std::sqrt (re * re + im * im));
		largest = std::max (largest, out[k]);
	}
	return largest;
}

float MPackedFftAlgorithm::zeroBinLevel (float value) const
{
	// A first value of 0 or below has no level: the floor.
	return value > 0.f ? std::max (20.f * std::log (value), kLevelFloor) : kLevelFloor;
}

float MPackedFftAlgorithm::logLevels (const float* data, float* out, int32 n)
{
	out[0] = zeroBinLevel (data[0]);
	float largest = std::numeric_limits<float>::lowest ();
	for (int32 k = 1; k < n / 2; k++)
	{
		const double re = data[2 * k], im = data[2 * k + 1];
		out[k] = levelOfPower (re * re + im * im);
		largest = std::max (largest, out[k]);
	}
	return largest;
}

void MPackedFftAlgorithm::getBin (const float* data, int32 k, double* first, double* second)
{
	*first = data[2 * k];
	*second = data[2 * k + 1];
}

void MPackedFftAlgorithm::setBin (float* data, int32 k, double first, double second)
{
	data[2 * k] = float (first);
	data[2 * k + 1] = float (second);
}

//------------------------------------------------------------------------------------------------

namespace {

// The table transform for n when it takes that size, else null.
std::unique_ptr<PFftRiscAlgorithm> tableKernelFor (int32 n)
{
	if (n < 8 || n > (1 << 19) || !isPowerOfTwo (n))
		return nullptr;
	return std::make_unique<PFftRiscAlgorithm> (n);
}

} // namespace

PFfcAlgorithm::PFfcAlgorithm () = default;

PFfcAlgorithm::PFfcAlgorithm (int32 n) : MPackedFftAlgorithm (n), kernel (tableKernelFor (n)) {}

PFfcAlgorithm::~PFfcAlgorithm () = default;

bool PFfcAlgorithm::transform (bool forward, float* input, float* output, int32 n)
{
	if (input != output || !input || n < 4 || !isPowerOfTwo (n))
		return false;
	size = n;
	if (kernel && n == kernel->getSize ())
	{
		// Exponent sign +: the table transform's bins conjugated (bins 0 and
		// n/2 are real), which its passes over the bins do as they go.
		kernel->transformBins (forward, input, true);
		return true;
	}
	float* data = input;
	double theta = std::numbers::pi / double (n >> 1);
	const double c1 = 0.5;
	double c2 = 0.;
	if (forward)
	{
		c2 = -0.5;
		fourierRadix2 (data, n >> 1, 1);
	}
	else
	{
		c2 = 0.5;
		theta = -theta;
	}
	const double wtemp = std::sin (0.5 * theta);
	const double wpr = -2. * wtemp * wtemp;
	const double wpi = std::sin (theta);
	double wr = 1. + wpr, wi = wpi;
	for (int32 i = 1; i < (n >> 2); i++)
	{
		const int32 i1 = 2 * i, i2 = i1 + 1, i3 = n - i1, i4 = i3 + 1;
		const double h1r = c1 * (data[i1] + data[i3]);
		const double h1i = c1 * (data[i2] - data[i4]);
		const double h2r = -c2 * (data[i2] + data[i4]);
		const double h2i = c2 * (data[i1] - data[i3]);
		data[i1] = float (h1r + wr * h2r - wi * h2i);
		data[i2] = float (h1i + wr * h2i + wi * h2r);
		data[i3] = float (h1r - wr * h2r + wi * h2i);
		data[i4] = float (-h1i + wr * h2i + wi * h2r);
		const double w = wr;
		wr = w * wpr - wi * wpi + wr;
		wi = wi * wpr + w * wpi + wi;
	}
	const float h1r = data[0];
	if (forward)
	{
		data[0] = h1r + data[1];
		data[1] = h1r - data[1];
	}
	else
	{
		data[0] = float (c1 * (h1r + data[1]));
		data[1] = float (c1 * (h1r - data[1]));
		fourierRadix2 (data, n >> 1, -1);
		const float scale = 2.f / float (n);
		for (int32 i = 0; i < n; i++)
			data[i] *= scale;
	}
	return true;
}

//------------------------------------------------------------------------------------------------

PFftRiscAlgorithm::PFftRiscAlgorithm () : PFftRiscAlgorithm (1024) {}

PFftRiscAlgorithm::PFftRiscAlgorithm (int32 n)
{
	prepare (n);
}

bool PFftRiscAlgorithm::prepare (int32 n)
{
	ready = false;
	cosineTable.assign (size_t (std::max (n, 0) / 4 + 1), 0.f);
	const int32 p = n > 0 ? int32 (std::log (double (n)) / std::log (2.) + 0.5) : 0;
	if (p >= 3 && p <= 19 && n == int32 (std::pow (2., p) + 0.5))
	{
		for (int32 i = 0; i <= n / 4; i++)
			cosineTable[size_t (i)] = float (std::cos (kTwoPi * i / n));
		log2Size = p;
		ready = true;
		size = n;
		prepareSplitKernel ();
	}
	else
	{
		size = 0;
		passTwiddles.clear ();
		unpackTwiddles.clear ();
		work.clear ();
	}
	return ready;
}

void PFftRiscAlgorithm::cosSin (int32 i, float& c, float& s) const
{
	// The quarter-wave table and the symmetries of the circle.
	const int32 n = size, quarter = n / 4, half = n / 2;
	const float* t = cosineTable.data ();
	if (i <= quarter)
	{
		c = t[i];
		s = t[quarter - i];
	}
	else if (i <= half)
	{
		c = -t[half - i];
		s = t[i - quarter];
	}
	else if (i <= half + quarter)
	{
		c = -t[i - half];
		s = -t[half + quarter - i];
	}
	else
	{
		c = t[n - i];
		s = -t[i - half - quarter];
	}
}

void PFftRiscAlgorithm::complexTransform (float* data, int32 bits, int32 stride) const
{
	const int32 m = 1 << bits;
	for (int32 i = 0; i < m; i++)
	{
		const int32 j = int32 (reverseBits (uint32 (i), bits));
		if (j > i)
		{
			std::swap (data[2 * i], data[2 * j]);
			std::swap (data[2 * i + 1], data[2 * j + 1]);
		}
	}
	int32 length = 1;
	if (bits & 1)
	{
		// One radix-2 pass makes the rest a multiple of two bits.
		for (int32 i = 0; i < m; i += 2)
		{
			float* a = data + 2 * i;
			const float re = a[2], im = a[3];
			a[2] = a[0] - re;
			a[3] = a[1] - im;
			a[0] += re;
			a[1] += im;
		}
		length = 2;
	}
	// Radix-4 passes: after bit reversal a block of 4L holds the transforms
	// of its residues 0, 2, 1, 3 (mod 4) in that order.
	// The butterfly of index k in one block, its twiddles at tw (cosine and
	// sine of W^k, W^2k, W^3k).
	auto butterfly = [] (float* p0, int32 length, const float* tw) {
		const float c1 = tw[0], s1 = tw[1], c2 = tw[2], s2 = tw[3], c3 = tw[4], s3 = tw[5];
		float* p2 = p0 + 2 * length; // residue 2: W^2k
		float* p1 = p2 + 2 * length; // residue 1: W^k
		float* p3 = p1 + 2 * length; // residue 3: W^3k
		// W^j = cos - i sin (exponent sign -).
		const float b1r = p1[0] * c1 + p1[1] * s1, b1i = p1[1] * c1 - p1[0] * s1;
		const float b2r = p2[0] * c2 + p2[1] * s2, b2i = p2[1] * c2 - p2[0] * s2;
		const float b3r = p3[0] * c3 + p3[1] * s3, b3i = p3[1] * c3 - p3[0] * s3;
		const float s02r = p0[0] + b2r, s02i = p0[1] + b2i;
		const float d02r = p0[0] - b2r, d02i = p0[1] - b2i;
		const float s13r = b1r + b3r, s13i = b1i + b3i;
		const float d13r = b1r - b3r, d13i = b1i - b3i;
		// Outputs k, k + L, k + 2L, k + 3L in natural order.
		p0[0] = s02r + s13r;
		p0[1] = s02i + s13i;
		p2[0] = d02r + d13i; // - i (b1 - b3)
		p2[1] = d02i - d13r;
		p1[0] = s02r - s13r;
		p1[1] = s02i - s13i;
		p3[0] = d02r - d13i; // + i (b1 - b3)
		p3[1] = d02i + d13r;
	};
	for (; length < m; length *= 4)
	{
		const int32 span = length * 4;
		const int32 step = stride * (m / span); // table index of W_span^1
		for (int32 k = 0; k < length; k++)
		{
			float tw[6];
			cosSin (k * step, tw[0], tw[1]);
			cosSin (2 * k * step, tw[2], tw[3]);
			cosSin (3 * k * step, tw[4], tw[5]);
			for (int32 base = 0; base < m; base += span)
				butterfly (data + 2 * (base + k), length, tw);
		}
	}
}

void PFftRiscAlgorithm::complexInverseTransform (float* data, int32 bits, int32 stride) const
{
	// Through the forward one: conj (FFT (conj z)) / m.
	const int32 m = 1 << bits;
	for (int32 i = 0; i < m; i++)
		data[2 * i + 1] = -data[2 * i + 1];
	complexTransform (data, bits, stride);
	const float scale = 1.f / float (m);
	for (int32 i = 0; i < m; i++)
	{
		data[2 * i] *= scale;
		data[2 * i + 1] *= -scale;
	}
}

void PFftRiscAlgorithm::splitComplex (float* data, bool inverse)
{
	// m IFFT (z) = swap (FFT (swap z)), swap exchanging the parts: the
	// inverse is the split kernel with the two parts exchanged.
	const int32 m = size / 2;
	float* re = work.data ();
	float* im = re + rowStride;
	deinterleave (data, re, im, m);
	const float* result = inverse ? splitForward (im, re) : splitForward (re, im);
	if (inverse)
		interleave (result + rowStride, result, data, m, 1.f / float (m));
	else
		interleave (result, result + rowStride, data, m, 1.f);
}

bool PFftRiscAlgorithm::complexForward (float* data, int32 log2Count)
{
	if (!ready || !data || log2Count < 0 || log2Count > log2Size)
		return false;
	if (log2Count == log2Size - 1)
	{
		// The real transform's own size: the split kernel.
		splitComplex (data, false);
		return true;
	}
	complexTransform (data, log2Count, 1 << (log2Size - log2Count));
	return true;
}

bool PFftRiscAlgorithm::complexInverse (float* data, int32 log2Count)
{
	if (!ready || !data || log2Count < 0 || log2Count > log2Size)
		return false;
	if (log2Count == log2Size - 1)
	{
		splitComplex (data, true);
		return true;
	}
	complexInverseTransform (data, log2Count, 1 << (log2Size - log2Count));
	return true;
}

namespace {

// Bins k and m - k of the forward transform's last pass (conjugated: their
// imaginary parts negated).
template <bool kConjugate>
inline void unpackBin (int32 m, int32 k, const float* zr, const float* zi, const float* cs, const float* sn,
                       float* x)
{
	const int32 j = m - k;
	const float ar = zr[k], ai = zi[k];
	const float br = zr[j], bi = zi[j];
	// E = (Z[k] + conj Z[j]) / 2, O = (Z[k] - conj Z[j]) / 2i.
	const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
	const float or_ = 0.5f * (ai + bi), oi = -0.5f * (ar - br);
	const float c = cs[k], s = sn[k];
	// X[k] = E + W^k O, W^k = c - i s; X[j] = conj (E - W^k O).
	const float tr = or_ * c + oi * s, ti = oi * c - or_ * s;
	x[2 * k] = er + tr;
	x[2 * k + 1] = kConjugate ? -(ei + ti) : ei + ti;
	x[2 * j] = er - tr;
	x[2 * j + 1] = kConjugate ? ei - ti : -(ei - ti);
}

// The forward transform's last pass: bins k and m - k of the real signal
// from Z[k] and Z[m - k], k = 1 .. m/2 - 1 (bin m/2 apart), into the packed
// layout: the low bins from index 2 up, the mirrored ones from index
// 2m - 2 down (four at a time in packed registers where the target has
// them, the mirrored side reversed); conjugated, the imaginary parts
// negated.
template <bool kConjugate>
[[gnu::noinline]] void unpackBins (int32 m, const float* __restrict zr, const float* __restrict zi,
                                   const float* __restrict cs, const float* __restrict sn, float* __restrict x)
{
	int32 k = 1;
#if defined(__SSE__)
	// Bins 1 to 3 one by one, then four at a time: the mirrored bins read and
	// written reversed, each pair's parts interleaved in registers. The same
	// arithmetic as the loop below.
	for (; k < 4 && k < m / 2; k++)
		unpackBin<kConjugate> (m, k, zr, zi, cs, sn, x);
	const __m128 half = _mm_set1_ps (0.5f), minusHalf = _mm_set1_ps (-0.5f), sign = _mm_set1_ps (-0.f);
	auto reversed = [] (__m128 v) { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); };
	for (; k + 4 <= m / 2; k += 4)
	{
		const int32 j = m - k - 3; // the lowest of the four mirrored bins
		const __m128 ar = _mm_loadu_ps (zr + k), ai = _mm_loadu_ps (zi + k);
		const __m128 br = reversed (_mm_loadu_ps (zr + j)), bi = reversed (_mm_loadu_ps (zi + j));
		const __m128 er = _mm_mul_ps (half, _mm_add_ps (ar, br)), ei = _mm_mul_ps (half, _mm_sub_ps (ai, bi));
		const __m128 or_ = _mm_mul_ps (half, _mm_add_ps (ai, bi)), oi = _mm_mul_ps (minusHalf, _mm_sub_ps (ar, br));
		const __m128 c = _mm_loadu_ps (cs + k), sv = _mm_loadu_ps (sn + k);
		const __m128 tr = _mm_add_ps (_mm_mul_ps (or_, c), _mm_mul_ps (oi, sv));
		const __m128 ti = _mm_sub_ps (_mm_mul_ps (oi, c), _mm_mul_ps (or_, sv));
		const __m128 lowR = _mm_add_ps (er, tr);
		const __m128 lowI = kConjugate ? _mm_xor_ps (sign, _mm_add_ps (ei, ti)) : _mm_add_ps (ei, ti);
		const __m128 highR = reversed (_mm_sub_ps (er, tr));
		const __m128 highI = reversed (kConjugate ? _mm_sub_ps (ei, ti) : _mm_xor_ps (sign, _mm_sub_ps (ei, ti)));
		_mm_storeu_ps (x + 2 * k, _mm_unpacklo_ps (lowR, lowI));
		_mm_storeu_ps (x + 2 * k + 4, _mm_unpackhi_ps (lowR, lowI));
		_mm_storeu_ps (x + 2 * j, _mm_unpacklo_ps (highR, highI));
		_mm_storeu_ps (x + 2 * j + 4, _mm_unpackhi_ps (highR, highI));
	}
#endif
	for (; k < m / 2; k++)
		unpackBin<kConjugate> (m, k, zr, zi, cs, sn, x);
}

// The inverse's first pass: Z[k] = E + i O and Z[m - k] from bins k and
// m - k, k = 1 .. m/2 - 1, written with the parts exchanged (into re the
// imaginary part) for the exchanged forward kernel; conjugated, the bins'
// imaginary parts read negated.
template <bool kConjugate>
void packBins (int32 m, const float* __restrict x, const float* __restrict cs, const float* __restrict sn,
               float* __restrict swappedRe, float* __restrict swappedIm)
{
	for (int32 k = 1; k < m / 2; k++)
	{
		const int32 j = m - k;
		const float ar = x[2 * k], ai = kConjugate ? -x[2 * k + 1] : x[2 * k + 1];
		const float br = x[2 * j], bi = kConjugate ? -x[2 * j + 1] : x[2 * j + 1];
		const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
		const float dr = 0.5f * (ar - br), di = 0.5f * (ai + bi);
		const float c = cs[k], s = sn[k];
		// O = d * (c + i s)
		const float or_ = dr * c - di * s, oi = dr * s + di * c;
		// Z[k] = E + i O; Z[j] = conj (E) + i conj (O).
		swappedIm[k] = er - oi;
		swappedRe[k] = ei + or_;
		swappedIm[j] = er + oi;
		swappedRe[j] = -ei + or_;
	}
}

} // namespace

bool PFftRiscAlgorithm::transform (bool forward, float* input, float* output, int32 n)
{
	if (input != output || !input)
		return false;
	if (n != size || !ready)
		if (!prepare (n))
			return false;
	transformBins (forward, input, false);
	return true;
}

void PFftRiscAlgorithm::transformBins (bool forward, float* x, bool conjugate)
{
	const int32 m = size / 2;
	float* re = work.data ();
	float* im = re + rowStride;
	const float* cs = unpackTwiddles.data ();
	const float* sn = cs + m / 2 + 1;
	if (forward)
	{
		// z_j = x_2j + i x_2j+1, Z its transform of n/2 points; bins k and
		// n/2 - k come out of Z[k] and Z[n/2 - k] together.
		deinterleave (x, re, im, m);
		const float* zr = splitForward (re, im);
		const float* zi = zr + rowStride;
		x[0] = zr[0] + zi[0];
		x[1] = zr[0] - zi[0];
		// The bins below and above m/2 apart, bin m/2 (its own mirror:
		// the conjugate of Z[m/2]) on its own.
		if (conjugate)
			unpackBins<true> (m, zr, zi, cs, sn, x);
		else
			unpackBins<false> (m, zr, zi, cs, sn, x);
		x[m] = zr[m / 2];
		x[m + 1] = conjugate ? zi[m / 2] : -zi[m / 2];
		return;
	}
	// Inverse: Z[k] = E + i O with E = (X[k] + conj X[j]) / 2 and
	// O = (X[k] - conj X[j]) / 2 * W^-k; then the inverse complex transform
	// (the forward one with the parts exchanged), with the 1 / (n/2) that
	// returns the signal exactly. Z goes in with its parts exchanged.
	const float x0 = x[0], xh = x[1];
	im[0] = 0.5f * (x0 + xh);
	re[0] = 0.5f * (x0 - xh);
	if (conjugate)
		packBins<true> (m, x, cs, sn, re, im);
	else
		packBins<false> (m, x, cs, sn, re, im);
	// Bin m/2: E its real part, O its imaginary part times -1.
	im[m / 2] = x[m];
	re[m / 2] = conjugate ? x[m + 1] : -x[m + 1];
	const float* result = splitForward (re, im);
	interleave (result + rowStride, result, x, m, 1.f / float (m));
}

void PFftRiscAlgorithm::prepareSplitKernel ()
{
	const int32 m = size / 2;
	// The rows a cache line and a bit apart rather than a power of two: the
	// passes read and write many rows at once at power-of-two distances,
	// which would all fall into the same sets of the cache.
	rowStride = m + 16;
	work.assign (size_t (4 * rowStride), 0.f);
	// cos and sin of 2 pi k / n for the pass pairing bins k and n/2 - k.
	unpackTwiddles.assign (size_t (2 * (m / 2 + 1)), 0.f);
	for (int32 k = 0; k <= m / 2; k++)
	{
		const double angle = kTwoPi * k / size;
		unpackTwiddles[size_t (k)] = float (std::cos (angle));
		unpackTwiddles[size_t (m / 2 + 1 + k)] = float (std::sin (angle));
	}
	// Per radix-4 pass of length L (m, m/4, ... down to 4): for p below
	// L/4 the parts of W_L^p, W_L^2p, W_L^3p (W_L = e^(-2 pi i / L)), each
	// of the six a row of L/4.
	passTwiddles.clear ();
	for (int32 length = m; length >= 4; length /= 4)
	{
		const int32 q = length / 4;
		const size_t at = passTwiddles.size ();
		passTwiddles.resize (at + size_t (6 * q));
		float* t = passTwiddles.data () + at;
		for (int32 p = 0; p < q; p++)
			for (int32 r = 1; r <= 3; r++)
			{
				const double angle = kTwoPi * double (r * p) / length;
				t[(2 * r - 2) * q + p] = float (std::cos (angle));
				t[(2 * r - 1) * q + p] = float (-std::sin (angle));
			}
	}
}

void PFftRiscAlgorithm::deinterleave (const float* __restrict from, float* __restrict re, float* __restrict im,
                                      int32 m)
{
	int32 j = 0;
#if defined(__SSE__)
	// Four pairs at a time, the parts parted by two shuffles.
	for (; j + 4 <= m; j += 4)
	{
		const __m128 lowPairs = _mm_loadu_ps (from + 2 * j), highPairs = _mm_loadu_ps (from + 2 * j + 4);
		_mm_storeu_ps (re + j, _mm_shuffle_ps (lowPairs, highPairs, _MM_SHUFFLE (2, 0, 2, 0)));
		_mm_storeu_ps (im + j, _mm_shuffle_ps (lowPairs, highPairs, _MM_SHUFFLE (3, 1, 3, 1)));
	}
#endif
	for (; j < m; j++)
	{
		re[j] = from[2 * j];
		im[j] = from[2 * j + 1];
	}
}

void PFftRiscAlgorithm::interleave (const float* __restrict re, const float* __restrict im, float* __restrict to,
                                    int32 m, float scale)
{
	for (int32 j = 0; j < m; j++)
	{
		to[2 * j] = re[j] * scale;
		to[2 * j + 1] = im[j] * scale;
	}
}

namespace {

// One radix-4 pass of the split kernel (Stockham, decimation in frequency:
// no bit reversal, the output in natural order after the last pass): from
// x to y, sub-transforms of length 4q at stride s (4 q s = m), twiddles tw
// as prepareSplitKernel lays them out. The butterflies run over contiguous
// values in loops of their own (every stream its own pointer), so the
// compiler makes them packed: over k for strides of 4 and more, over p
// (with interleaving stores) at stride 1.

// Butterfly i reads the streams at i and writes the outputs at i * out;
// its twiddles are the rows' entries at i * tws (0: the first entry of each
// row for every butterfly).
template <int32 out, int32 tws>
void radix4Butterflies (int32 count, const float* __restrict ar, const float* __restrict ai,
                        const float* __restrict br, const float* __restrict bi, const float* __restrict cr,
                        const float* __restrict ci, const float* __restrict dr, const float* __restrict di,
                        float* __restrict y0r, float* __restrict y0i, float* __restrict y1r, float* __restrict y1i,
                        float* __restrict y2r, float* __restrict y2i, float* __restrict y3r, float* __restrict y3i,
                        const float* __restrict w1r, const float* __restrict w1i, const float* __restrict w2r,
                        const float* __restrict w2i, const float* __restrict w3r, const float* __restrict w3i)
{
	for (int32 i = 0; i < count; i++)
	{
		const float apcr = ar[i] + cr[i], apci = ai[i] + ci[i], amcr = ar[i] - cr[i], amci = ai[i] - ci[i];
		const float bpdr = br[i] + dr[i], bpdi = bi[i] + di[i];
		// -i (b - d): the forward sign.
		const float jr = bi[i] - di[i], ji = dr[i] - br[i];
		const float u1r = amcr + jr, u1i = amci + ji;
		const float u2r = apcr - bpdr, u2i = apci - bpdi;
		const float u3r = amcr - jr, u3i = amci - ji;
		const int32 o = i * out, t = i * tws;
		y0r[o] = apcr + bpdr;
		y0i[o] = apci + bpdi;
		y1r[o] = u1r * w1r[t] - u1i * w1i[t];
		y1i[o] = u1r * w1i[t] + u1i * w1r[t];
		y2r[o] = u2r * w2r[t] - u2i * w2i[t];
		y2i[o] = u2r * w2i[t] + u2i * w2r[t];
		y3r[o] = u3r * w3r[t] - u3i * w3i[t];
		y3i[o] = u3r * w3i[t] + u3i * w3r[t];
	}
}

#if defined(__SSE__)
// Four butterflies of a radix-4 pass in packed registers: the same
// arithmetic in the same order as radix4Butterflies. a .. d the inputs'
// parts, w the twiddles' parts (w1r, w1i, w2r, w2i, w3r, w3i); the outputs
// in y (y0r, y0i, y1r, ...).
inline void radix4Packed (const __m128* a, const __m128* w, __m128* y)
{
	const __m128 ar = a[0], ai = a[1], br = a[2], bi = a[3], cr = a[4], ci = a[5], dr = a[6], di = a[7];
	const __m128 apcr = _mm_add_ps (ar, cr), apci = _mm_add_ps (ai, ci);
	const __m128 amcr = _mm_sub_ps (ar, cr), amci = _mm_sub_ps (ai, ci);
	const __m128 bpdr = _mm_add_ps (br, dr), bpdi = _mm_add_ps (bi, di);
	const __m128 jr = _mm_sub_ps (bi, di), ji = _mm_sub_ps (dr, br);
	const __m128 u[6] = {_mm_add_ps (amcr, jr), _mm_add_ps (amci, ji), _mm_sub_ps (apcr, bpdr),
	                     _mm_sub_ps (apci, bpdi), _mm_sub_ps (amcr, jr), _mm_sub_ps (amci, ji)};
	y[0] = _mm_add_ps (apcr, bpdr);
	y[1] = _mm_add_ps (apci, bpdi);
	for (int32 r = 0; r < 3; r++)
	{
		const __m128 ur = u[2 * r], ui = u[2 * r + 1], c = w[2 * r], d = w[2 * r + 1];
		y[2 * r + 2] = _mm_sub_ps (_mm_mul_ps (ur, c), _mm_mul_ps (ui, d));
		y[2 * r + 3] = _mm_add_ps (_mm_mul_ps (ur, d), _mm_mul_ps (ui, c));
	}
}

// The first pass (stride 1) four butterflies at a time: their outputs
// 4p + r of the four p are a 4 x 4 transpose of the four results r, which
// the compiler does not find on its own.
[[gnu::noinline]] void radix4FirstPassPacked (const float* __restrict xr, const float* __restrict xi, float* __restrict yr,
                            float* __restrict yi, int32 q, const float* __restrict tw)
{
	for (int32 p = 0; p < q; p += 4)
	{
		__m128 a[8], w[6], y[8];
		for (int32 r = 0; r < 4; r++)
		{
			a[2 * r] = _mm_loadu_ps (xr + r * q + p);
			a[2 * r + 1] = _mm_loadu_ps (xi + r * q + p);
		}
		for (int32 r = 0; r < 6; r++)
			w[r] = _mm_loadu_ps (tw + r * q + p);
		radix4Packed (a, w, y);
		_MM_TRANSPOSE4_PS (y[0], y[2], y[4], y[6]);
		_MM_TRANSPOSE4_PS (y[1], y[3], y[5], y[7]);
		for (int32 r = 0; r < 4; r++)
		{
			_mm_storeu_ps (yr + 4 * p + 4 * r, y[2 * r]);
			_mm_storeu_ps (yi + 4 * p + 4 * r, y[2 * r + 1]);
		}
	}
}

// A later pass (stride s, a multiple of 4): for each p its twiddles in
// every lane, four k at a time.
[[gnu::noinline]] void radix4ColumnsPacked (const float* __restrict xr, const float* __restrict xi, float* __restrict yr,
                          float* __restrict yi, int32 q, int32 s, const float* __restrict tw)
{
	const int32 sq = s * q;
	for (int32 p = 0; p < q; p++)
	{
		__m128 w[6];
		for (int32 r = 0; r < 6; r++)
			w[r] = _mm_set1_ps (tw[r * q + p]);
		const float* fromR = xr + s * p;
		const float* fromI = xi + s * p;
		float* toR = yr + 4 * s * p;
		float* toI = yi + 4 * s * p;
		for (int32 k = 0; k < s; k += 4)
		{
			__m128 a[8], y[8];
			for (int32 r = 0; r < 4; r++)
			{
				a[2 * r] = _mm_loadu_ps (fromR + r * sq + k);
				a[2 * r + 1] = _mm_loadu_ps (fromI + r * sq + k);
			}
			radix4Packed (a, w, y);
			for (int32 r = 0; r < 4; r++)
			{
				_mm_storeu_ps (toR + r * s + k, y[2 * r]);
				_mm_storeu_ps (toI + r * s + k, y[2 * r + 1]);
			}
		}
	}
}
#endif

#if defined(VD_FFT_WIDE)
// Whether the processor runs the eight-lane passes; asked once at load.
const bool kWideUnits = [] {
	__builtin_cpu_init ();
	return __builtin_cpu_supports ("avx2") != 0;
}();
bool kWidePasses = kWideUnits;

// radix4Packed on eight lanes: the same arithmetic in the same order.
[[gnu::target ("avx2")]] inline void radix4Wide (const __m256* a, const __m256* w, __m256* y)
{
	const __m256 ar = a[0], ai = a[1], br = a[2], bi = a[3], cr = a[4], ci = a[5], dr = a[6], di = a[7];
	const __m256 apcr = _mm256_add_ps (ar, cr), apci = _mm256_add_ps (ai, ci);
	const __m256 amcr = _mm256_sub_ps (ar, cr), amci = _mm256_sub_ps (ai, ci);
	const __m256 bpdr = _mm256_add_ps (br, dr), bpdi = _mm256_add_ps (bi, di);
	const __m256 jr = _mm256_sub_ps (bi, di), ji = _mm256_sub_ps (dr, br);
	const __m256 u[6] = {_mm256_add_ps (amcr, jr), _mm256_add_ps (amci, ji), _mm256_sub_ps (apcr, bpdr),
	                     _mm256_sub_ps (apci, bpdi), _mm256_sub_ps (amcr, jr), _mm256_sub_ps (amci, ji)};
	y[0] = _mm256_add_ps (apcr, bpdr);
	y[1] = _mm256_add_ps (apci, bpdi);
	for (int32 r = 0; r < 3; r++)
	{
		const __m256 ur = u[2 * r], ui = u[2 * r + 1], c = w[2 * r], d = w[2 * r + 1];
		y[2 * r + 2] = _mm256_sub_ps (_mm256_mul_ps (ur, c), _mm256_mul_ps (ui, d));
		y[2 * r + 3] = _mm256_add_ps (_mm256_mul_ps (ur, d), _mm256_mul_ps (ui, c));
	}
}

// The four rows r0 .. r3 transposed within each half of the registers.
[[gnu::target ("avx2")]] inline void transposeHalves (__m256& r0, __m256& r1, __m256& r2, __m256& r3)
{
	const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
	const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
	r0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
	r1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
	r2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
	r3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
}

// radix4FirstPassPacked eight butterflies at a time (q a multiple of 8):
// each half of the registers a 4 x 4 transpose, the low halves' outputs
// 4p .. 4p + 15, the high halves' the 16 after them.
[[gnu::target ("avx2"), gnu::noinline]] void radix4FirstPassWide (const float* __restrict xr, const float* __restrict xi,
                                                                float* __restrict yr, float* __restrict yi, int32 q,
                                                                const float* __restrict tw)
{
	for (int32 p = 0; p < q; p += 8)
	{
		__m256 a[8], w[6], y[8];
		for (int32 r = 0; r < 4; r++)
		{
			a[2 * r] = _mm256_loadu_ps (xr + r * q + p);
			a[2 * r + 1] = _mm256_loadu_ps (xi + r * q + p);
		}
		for (int32 r = 0; r < 6; r++)
			w[r] = _mm256_loadu_ps (tw + r * q + p);
		radix4Wide (a, w, y);
		for (int32 part = 0; part < 2; part++)
		{
			__m256 r0 = y[part], r1 = y[part + 2], r2 = y[part + 4], r3 = y[part + 6];
			transposeHalves (r0, r1, r2, r3);
			float* to = (part == 0 ? yr : yi) + 4 * p;
			_mm256_storeu_ps (to, _mm256_permute2f128_ps (r0, r1, 0x20));
			_mm256_storeu_ps (to + 8, _mm256_permute2f128_ps (r2, r3, 0x20));
			_mm256_storeu_ps (to + 16, _mm256_permute2f128_ps (r0, r1, 0x31));
			_mm256_storeu_ps (to + 24, _mm256_permute2f128_ps (r2, r3, 0x31));
		}
	}
}

// The pass of stride 4 two p at a time (q even): their inputs are
// neighbours, each half of the registers one p with its own twiddles.
[[gnu::target ("avx2"), gnu::noinline]] void radix4Stride4Wide (const float* __restrict xr, const float* __restrict xi,
                                                              float* __restrict yr, float* __restrict yi, int32 q,
                                                              const float* __restrict tw)
{
	const int32 sq = 4 * q;
	for (int32 p = 0; p < q; p += 2)
	{
		__m256 a[8], w[6], y[8];
		for (int32 r = 0; r < 6; r++)
			w[r] = _mm256_setr_m128 (_mm_set1_ps (tw[r * q + p]), _mm_set1_ps (tw[r * q + p + 1]));
		for (int32 r = 0; r < 4; r++)
		{
			a[2 * r] = _mm256_loadu_ps (xr + r * sq + 4 * p);
			a[2 * r + 1] = _mm256_loadu_ps (xi + r * sq + 4 * p);
		}
		radix4Wide (a, w, y);
		float* toR = yr + 16 * p;
		float* toI = yi + 16 * p;
		for (int32 r = 0; r < 4; r++)
		{
			_mm_storeu_ps (toR + 4 * r, _mm256_castps256_ps128 (y[2 * r]));
			_mm_storeu_ps (toI + 4 * r, _mm256_castps256_ps128 (y[2 * r + 1]));
			_mm_storeu_ps (toR + 16 + 4 * r, _mm256_extractf128_ps (y[2 * r], 1));
			_mm_storeu_ps (toI + 16 + 4 * r, _mm256_extractf128_ps (y[2 * r + 1], 1));
		}
	}
}

// radix4ColumnsPacked eight k at a time (s a multiple of 8).
[[gnu::target ("avx2"), gnu::noinline]] void radix4ColumnsWide (const float* __restrict xr, const float* __restrict xi,
                                                              float* __restrict yr, float* __restrict yi, int32 q,
                                                              int32 s, const float* __restrict tw)
{
	const int32 sq = s * q;
	for (int32 p = 0; p < q; p++)
	{
		__m256 w[6];
		for (int32 r = 0; r < 6; r++)
			w[r] = _mm256_set1_ps (tw[r * q + p]);
		const float* fromR = xr + s * p;
		const float* fromI = xi + s * p;
		float* toR = yr + 4 * s * p;
		float* toI = yi + 4 * s * p;
		for (int32 k = 0; k < s; k += 8)
		{
			__m256 a[8], y[8];
			for (int32 r = 0; r < 4; r++)
			{
				a[2 * r] = _mm256_loadu_ps (fromR + r * sq + k);
				a[2 * r + 1] = _mm256_loadu_ps (fromI + r * sq + k);
			}
			radix4Wide (a, w, y);
			for (int32 r = 0; r < 4; r++)
			{
				_mm256_storeu_ps (toR + r * s + k, y[2 * r]);
				_mm256_storeu_ps (toI + r * s + k, y[2 * r + 1]);
			}
		}
	}
}

// radix4ThenRadix2Packed eight k at a time (s a multiple of 8).
[[gnu::target ("avx2"), gnu::noinline]] void radix4ThenRadix2Wide (const float* __restrict xr,
                                                                 const float* __restrict xi, float* __restrict yr,
                                                                 float* __restrict yi, int32 s,
                                                                 const float* __restrict tw)
{
	__m256 w0[6], w1[6];
	for (int32 r = 0; r < 6; r++)
	{
		w0[r] = _mm256_set1_ps (tw[r * 2]);
		w1[r] = _mm256_set1_ps (tw[r * 2 + 1]);
	}
	for (int32 k = 0; k < s; k += 8)
	{
		__m256 a0[8], a1[8], y0[8], y1[8];
		for (int32 r = 0; r < 4; r++)
		{
			a0[2 * r] = _mm256_loadu_ps (xr + (2 * r) * s + k);
			a0[2 * r + 1] = _mm256_loadu_ps (xi + (2 * r) * s + k);
			a1[2 * r] = _mm256_loadu_ps (xr + (2 * r + 1) * s + k);
			a1[2 * r + 1] = _mm256_loadu_ps (xi + (2 * r + 1) * s + k);
		}
		radix4Wide (a0, w0, y0);
		radix4Wide (a1, w1, y1);
		for (int32 r = 0; r < 4; r++)
		{
			_mm256_storeu_ps (yr + r * s + k, _mm256_add_ps (y0[2 * r], y1[2 * r]));
			_mm256_storeu_ps (yi + r * s + k, _mm256_add_ps (y0[2 * r + 1], y1[2 * r + 1]));
			_mm256_storeu_ps (yr + (r + 4) * s + k, _mm256_sub_ps (y0[2 * r], y1[2 * r]));
			_mm256_storeu_ps (yi + (r + 4) * s + k, _mm256_sub_ps (y0[2 * r + 1], y1[2 * r + 1]));
		}
	}
}
#endif

void splitRadix4Pass (const float* xr, const float* xi, float* yr, float* yi, int32 q, int32 s, const float* tw)
{
	const int32 sq = s * q;
#if defined(VD_FFT_WIDE)
	if (kWidePasses)
	{
		if (s == 1 && q % 8 == 0)
		{
			radix4FirstPassWide (xr, xi, yr, yi, q, tw);
			return;
		}
		if (s == 4 && q % 2 == 0)
		{
			radix4Stride4Wide (xr, xi, yr, yi, q, tw);
			return;
		}
		if (s % 8 == 0)
		{
			radix4ColumnsWide (xr, xi, yr, yi, q, s, tw);
			return;
		}
	}
#endif
#if defined(__SSE__)
	if (s == 1 && q % 4 == 0)
	{
		radix4FirstPassPacked (xr, xi, yr, yi, q, tw);
		return;
	}
	if (s % 4 == 0)
	{
		radix4ColumnsPacked (xr, xi, yr, yi, q, s, tw);
		return;
	}
#endif
	if (s == 1)
	{
		// Output p at 4p + r: stores four apart, the twiddles by p.
		radix4Butterflies<4, 1> (q, xr, xi, xr + sq, xi + sq, xr + 2 * sq, xi + 2 * sq, xr + 3 * sq, xi + 3 * sq, yr, yi,
		                         yr + 1, yi + 1, yr + 2, yi + 2, yr + 3, yi + 3, tw, tw + q, tw + 2 * q, tw + 3 * q,
		                         tw + 4 * q, tw + 5 * q);
		return;
	}
	for (int32 p = 0; p < q; p++)
	{
		const int32 from = s * p, to = 4 * s * p;
		radix4Butterflies<1, 0> (s, xr + from, xi + from, xr + from + sq, xi + from + sq, xr + from + 2 * sq,
		                         xi + from + 2 * sq, xr + from + 3 * sq, xi + from + 3 * sq, yr + to, yi + to,
		                         yr + to + s, yi + to + s, yr + to + 2 * s, yi + to + 2 * s, yr + to + 3 * s,
		                         yi + to + 3 * s, tw + p, tw + q + p, tw + 2 * q + p, tw + 3 * q + p, tw + 4 * q + p,
		                         tw + 5 * q + p);
	}
}

#if defined(__SSE__)
// The last radix-4 pass of length 8 (q = 2, stride s = m / 8) with the
// radix-2 pass after it, in registers: per k the two butterflies p = 0 and
// p = 1 read the eight inputs k + s j, and their outputs r pair as the
// radix-2 pass pairs them (k + s r with k + s r + 4s). Twiddles of p = 0 are
// 1; the arithmetic is the two passes' own.
[[gnu::noinline]] void radix4ThenRadix2Packed (const float* __restrict xr, const float* __restrict xi,
                                               float* __restrict yr, float* __restrict yi, int32 s,
                                               const float* __restrict tw)
{
	__m128 w0[6], w1[6];
	for (int32 r = 0; r < 6; r++)
	{
		w0[r] = _mm_set1_ps (tw[r * 2]);
		w1[r] = _mm_set1_ps (tw[r * 2 + 1]);
	}
	for (int32 k = 0; k < s; k += 4)
	{
		__m128 a0[8], a1[8], y0[8], y1[8];
		for (int32 r = 0; r < 4; r++)
		{
			a0[2 * r] = _mm_loadu_ps (xr + (2 * r) * s + k);
			a0[2 * r + 1] = _mm_loadu_ps (xi + (2 * r) * s + k);
			a1[2 * r] = _mm_loadu_ps (xr + (2 * r + 1) * s + k);
			a1[2 * r + 1] = _mm_loadu_ps (xi + (2 * r + 1) * s + k);
		}
		radix4Packed (a0, w0, y0);
		radix4Packed (a1, w1, y1);
		for (int32 r = 0; r < 4; r++)
		{
			_mm_storeu_ps (yr + r * s + k, _mm_add_ps (y0[2 * r], y1[2 * r]));
			_mm_storeu_ps (yi + r * s + k, _mm_add_ps (y0[2 * r + 1], y1[2 * r + 1]));
			_mm_storeu_ps (yr + (r + 4) * s + k, _mm_sub_ps (y0[2 * r], y1[2 * r]));
			_mm_storeu_ps (yi + (r + 4) * s + k, _mm_sub_ps (y0[2 * r + 1], y1[2 * r + 1]));
		}
	}
}
#endif

// The last pass when log2 m is odd: pairs at stride m / 2, no twiddles.
[[gnu::noinline]] void splitRadix2Pass (const float* __restrict xr, const float* __restrict xi, float* __restrict yr,
                      float* __restrict yi, int32 half)
{
	for (int32 k = 0; k < half; k++)
	{
		const float ar = xr[k], ai = xi[k], br = xr[k + half], bi = xi[k + half];
		yr[k] = ar + br;
		yi[k] = ai + bi;
		yr[k + half] = ar - br;
		yi[k + half] = ai - bi;
	}
}

} // namespace

bool PFftRiscAlgorithm::setWidePasses (bool wide)
{
#if defined(VD_FFT_WIDE)
	const bool was = kWidePasses;
	kWidePasses = wide && kWideUnits;
	return was;
#else
	(void) wide;
	return false;
#endif
}

const float* PFftRiscAlgorithm::splitForward (const float* re, const float* im)
{
	const int32 m = size / 2;
	// The input lies in the work block's first half (its parts in either
	// order); the passes write to the other half and back, each result's
	// real part first and its imaginary part a row after it.
	float* first = work.data ();
	float* second = first + 2 * rowStride;
	const float* xr = re;
	const float* xi = im;
	float* yr = second;
	const float* tw = passTwiddles.data ();
	int32 s = 1;
	int32 length = m;
	for (; length >= 4; length /= 4)
	{
		const int32 q = length / 4;
#if defined(__SSE__)
#if defined(VD_FFT_WIDE)
		if (length == 8 && s % 8 == 0 && kWidePasses)
		{
			radix4ThenRadix2Wide (xr, xi, yr, yr + rowStride, s, tw);
			return yr;
		}
#endif
		if (length == 8 && s % 4 == 0)
		{
			// The last two passes as one.
			radix4ThenRadix2Packed (xr, xi, yr, yr + rowStride, s, tw);
			return yr;
		}
#endif
		splitRadix4Pass (xr, xi, yr, yr + rowStride, q, s, tw);
		tw += 6 * q;
		s *= 4;
		xr = yr;
		xi = yr + rowStride;
		yr = yr == second ? first : second;
	}
	if (length == 2)
	{
		splitRadix2Pass (xr, xi, yr, yr + rowStride, m / 2);
		xr = yr;
	}
	return xr;
}

//------------------------------------------------------------------------------------------------

PFhtAlgorithm::PFhtAlgorithm () = default;

PFhtAlgorithm::PFhtAlgorithm (int32 n) : MFftAlgorithm (n), kernel (tableKernelFor (n))
{
	if (kernel)
		spectrum.assign (size_t (n), 0.f);
}

PFhtAlgorithm::~PFhtAlgorithm () = default;

bool PFhtAlgorithm::transform (bool forward, float* input, float* output, int32 n)
{
	// A size that is no power of two would run the stages out of the block.
	if (!input || !output || !isPowerOfTwo (n))
		return false;
	size = n;
	if (kernel && n == kernel->getSize ())
	{
		// H[k] = Re X[k] - Im X[k] and H[n - k] = Re X[k] + Im X[k] of the
		// real transform X (exponent sign -); its own inverse but for 1 / n.
		float* x = spectrum.data ();
		std::copy (input, input + n, x);
		kernel->transform (true, x, x, n);
		const float scale = forward ? 1.f : 1.f / float (n);
		output[0] = x[0] * scale;
		output[n / 2] = x[1] * scale;
		for (int32 k = 1; k < n / 2; k++)
		{
			output[k] = (x[2 * k] - x[2 * k + 1]) * scale;
			output[n - k] = (x[2 * k] + x[2 * k + 1]) * scale;
		}
		return true;
	}
	int32 bits = 0;
	while ((1 << bits) < n)
		bits++;
	float* x = output;
	if (input == output)
	{
		for (int32 i = 0; i < n; i++)
		{
			const int32 j = int32 (reverseBits (uint32 (i), bits));
			if (j > i)
				std::swap (x[i], x[j]);
		}
	}
	else
		for (int32 i = 0; i < n; i++)
			x[reverseBits (uint32 (i), bits)] = input[i];
	for (int32 i = 0; i + 1 < n; i += 2)
	{
		const float e = x[i], f = x[i + 1];
		x[i] = e + f;
		x[i + 1] = e - f;
	}
	for (int32 f = 2; f <= n / 2; f *= 2)
	{
		const double theta = std::numbers::pi / f;
		const double wpr = -2. * std::sin (0.5 * theta) * std::sin (0.5 * theta);
		const double wpi = std::sin (theta);
		for (int32 base = 0; base < n; base += 2 * f)
		{
			float* b = x + base;
			float t = b[f];
			b[f] = b[0] - t;
			b[0] += t;
			t = b[f + f / 2];
			b[f + f / 2] = b[f / 2] - t;
			b[f / 2] += t;
			double c = 1., s = 0.;
			for (int32 k = 1; k < f / 2; k++)
			{
				const double w = c;
				c = w * wpr - s * wpi + c;
				s = s * wpr + w * wpi + s;
				const double v = b[f + k] * c + b[2 * f - k] * s;
				const double u = b[f + k] * s - b[2 * f - k] * c;
				b[f + k] = float (b[k] - v);
				b[k] = float (b[k] + v);
				b[2 * f - k] = float (b[f - k] - u);
				b[f - k] = float (b[f - k] + u);
			}
		}
	}
	if (!forward)
	{
		const float scale = 1.f / float (n);
		for (int32 i = 0; i < n; i++)
			x[i] *= scale;
	}
	return true;
}

float PFhtAlgorithm::magnitudes (const float* data, float* out, int32 n)
{
	out[0] = data[0];
	float largest = std::numeric_limits<float>::lowest ();
	for (int32 k = 1; k < n / 2; k++)
	{
		const double a = data[k], b = data[n - k];
		out[k] = float (std::sqrt (a * a + b * b));
		largest = std::max (largest, out[k]);
	}
	return largest;
}

float PFhtAlgorithm::logLevels (const float* data, float* out, int32 n)
{
	out[0] = data[0] > 0.f ? std::max (20.f * std::log (data[0]), kLevelFloor) : kLevelFloor;
	float largest = std::numeric_limits<float>::lowest ();
	for (int32 k = 1; k < n / 2; k++)
	{
		const double a = data[k], b = data[n - k];
		out[k] = levelOfPower (a * a + b * b);
		largest = std::max (largest, out[k]);
	}
	return largest;
}

void PFhtAlgorithm::getBin (const float* data, int32 k, double* first, double* second)
{
	*first = data[k];
	*second = k == 0 || k >= size ? 0. : data[size - k];
}

void PFhtAlgorithm::setBin (float* data, int32 k, double first, double second)
{
	data[k] = float (first);
	if (k >= 1 && k < size)
		data[size - k] = float (second);
}

int32 PFhtAlgorithm::clearOutsideBand (int32 a, int32 b, int32 n, float* data)
{
	if (a > 0)
		data[0] = 0.f;
	for (int32 k = 1; k < std::min (a, n / 2 + 1); k++)
	{
		data[k] = 0.f;
		data[n - k] = 0.f;
	}
	for (int32 k = std::max (b + 1, 1); k < n / 2; k++)
	{
		data[k] = 0.f;
		data[n - k] = 0.f;
	}
	if (b < n / 2 && n >= 2)
		data[n / 2] = 0.f;
	return n / 2;
}

#undef VD_FFT_WIDE
