#include "model/math/mfftalgorithms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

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

bool PFfcAlgorithm::transform (bool forward, float* input, float* output, int32 n)
{
	if (input != output || !input || n < 4 || !isPowerOfTwo (n))
		return false;
	size = n;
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
		// The passes of the half-size complex transform read their twiddles
		// in order from one block instead of folding the quarter wave.
		stageTwiddles.clear ();
		const int32 bits = p - 1, m = 1 << bits;
		for (int32 length = (bits & 1) ? 2 : 1; length < m; length *= 4)
		{
			const int32 step = 2 * (m / (length * 4));
			for (int32 k = 0; k < length; k++)
				for (int32 j = 1; j <= 3; j++)
				{
					float c, s;
					cosSin (j * k * step, c, s);
					stageTwiddles.push_back (c);
					stageTwiddles.push_back (s);
				}
		}
	}
	else
	{
		size = 0;
		stageTwiddles.clear ();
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
	const bool staged = stride == 2 && bits == log2Size - 1;
	const float* stage = stageTwiddles.data ();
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
		if (staged)
		{
			// Block by block, each walked in order: the memory is read in
			// sequence and the pass's twiddles stay in cache.
			for (int32 base = 0; base < m; base += span)
				for (int32 k = 0; k < length; k++)
					butterfly (data + 2 * (base + k), length, stage + 6 * k);
			stage += 6 * length;
			continue;
		}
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

bool PFftRiscAlgorithm::complexForward (float* data, int32 log2Count)
{
	if (!ready || !data || log2Count < 0 || log2Count > log2Size)
		return false;
	complexTransform (data, log2Count, 1 << (log2Size - log2Count));
	return true;
}

bool PFftRiscAlgorithm::complexInverse (float* data, int32 log2Count)
{
	if (!ready || !data || log2Count < 0 || log2Count > log2Size)
		return false;
	complexInverseTransform (data, log2Count, 1 << (log2Size - log2Count));
	return true;
}

bool PFftRiscAlgorithm::transform (bool forward, float* input, float* output, int32 n)
{
	if (input != output || !input)
		return false;
	if (n != size || !ready)
		if (!prepare (n))
			return false;
	float* x = input;
	const int32 half = n / 2;
	if (forward)
	{
		// z_j = x_2j + i x_2j+1, Z its transform of n/2 points; bins k and
		// n/2 - k come out of Z[k] and Z[n/2 - k] together.
		complexTransform (x, log2Size - 1, 2);
		const float z0r = x[0], z0i = x[1];
		x[0] = z0r + z0i;
		x[1] = z0r - z0i;
		for (int32 k = 1; k <= half / 2; k++)
		{
			const int32 j = half - k;
			const float ar = x[2 * k], ai = x[2 * k + 1];
			const float br = x[2 * j], bi = x[2 * j + 1];
			// E = (Z[k] + conj Z[j]) / 2, O = (Z[k] - conj Z[j]) / 2i.
			const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
			const float or_ = 0.5f * (ai + bi), oi = -0.5f * (ar - br);
			float c, s;
			cosSin (k, c, s);
			// X[k] = E + W^k O, W^k = c - i s; X[j] = conj (E - W^k O).
			const float tr = or_ * c + oi * s, ti = oi * c - or_ * s;
			x[2 * k] = er + tr;
			x[2 * k + 1] = ei + ti;
			if (j != k)
			{
				x[2 * j] = er - tr;
				x[2 * j + 1] = -(ei - ti);
			}
		}
		return true;
	}
	// Inverse: Z[k] = E + i O with E = (X[k] + conj X[j]) / 2 and
	// O = (X[k] - conj X[j]) / 2 * W^-k; then the inverse complex transform.
	const float x0 = x[0], xh = x[1];
	x[0] = 0.5f * (x0 + xh);
	x[1] = 0.5f * (x0 - xh);
	for (int32 k = 1; k <= half / 2; k++)
	{
		const int32 j = half - k;
		const float ar = x[2 * k], ai = x[2 * k + 1];
		const float br = x[2 * j], bi = x[2 * j + 1];
		const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
		const float dr = 0.5f * (ar - br), di = 0.5f * (ai + bi);
		float c, s;
		cosSin (k, c, s);
		// O = d * (c + i s)
		const float or_ = dr * c - di * s, oi = dr * s + di * c;
		// Z[k] = E + i O; Z[j] = conj (E) + i conj (O).
		x[2 * k] = er - oi;
		x[2 * k + 1] = ei + or_;
		if (j != k)
		{
			x[2 * j] = er + oi;
			x[2 * j + 1] = -ei + or_;
		}
	}
	// Inverse complex transform of n/2 points, with the 1 / (n/2) that
	// returns the signal exactly.
	complexInverseTransform (x, log2Size - 1, 2);
	return true;
}

//------------------------------------------------------------------------------------------------

bool PFhtAlgorithm::transform (bool forward, float* input, float* output, int32 n)
{
	// A size that is no power of two would run the stages out of the block.
	if (!input || !output || !isPowerOfTwo (n))
		return false;
	size = n;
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
