#include "audioformats/streams/samplerateconverter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>

DEFINE_ABSTRACT_FCLASS (ALSampleRateConverter, &CmObject::metaClass, 0);

double besselI0 (double x)
{
	// Sum of ((x/2)^k / k!)^2, stopping after the first term below 1e-21 of the sum.
	const double half = x / 2.0;
	double sum = 1.0, term = 1.0;
	for (int k = 1; k < 1000; k++)
	{
		const double factor = half / double (k);
		term *= factor * factor;
		sum += term;
		if (term < 1e-21 * sum)
			break;
	}
	return sum;
}

ALSampleRateConverter::ALSampleRateConverter (int32 channelCount, int32 q, double source, double target)
: sourceRate (source), targetRate (target)
{
	computeRatio ();
	setChannels (channelCount);
	setQuality (q <= 0 ? 0 : 3);
}

ALSampleRateConverter::ALSampleRateConverter (const ALSampleRateConverter& other) = default;

void ALSampleRateConverter::computeRatio ()
{
	ratio = 0;
	exact = false;
	stepWhole = stepNum = 0;
	stepDen = 1;
	stepFraction = 0;
	if (!(sourceRate > 0) || !(targetRate > 0))
		return;
	const double r = sourceRate / targetRate;
	if (!(r >= 0.01 && r <= 100.0))
		return;
	ratio = r;
	const bool whole = sourceRate == std::floor (sourceRate) && targetRate == std::floor (targetRate) &&
	                   sourceRate < 2147483648.0 && targetRate < 2147483648.0;
	if (whole)
	{
		const int64 s = int64 (sourceRate), t = int64 (targetRate);
		const int64 g = std::gcd (s, t);
		exact = true;
		stepDen = t / g;
		stepWhole = (s / g) / stepDen;
		stepNum = (s / g) % stepDen;
	}
	else
	{
		stepWhole = int64 (std::floor (r));
		stepFraction = r - std::floor (r);
	}
}

double ALSampleRateConverter::fractionOf (const Cursor& c) const
{
	return exact ? double (c.num) / double (stepDen) : c.fraction;
}

void ALSampleRateConverter::advance (Cursor& c) const
{
	c.whole += stepWhole;
	if (exact)
	{
		c.num += stepNum;
		if (c.num >= stepDen)
		{
			c.num -= stepDen;
			c.whole++;
		}
	}
	else
	{
		c.fraction += stepFraction;
		if (c.fraction >= 1.0)
		{
			c.fraction -= 1.0;
			c.whole++;
		}
	}
}

void ALSampleRateConverter::setChannels (int32 count)
{
	if (count != channels)
	{
		channels = count;
		history.clear ();
	}
	reset ();
}

void ALSampleRateConverter::setQuality (int32 q)
{
	quality = q;
	// Taps double per quality step; beyond quality 6 (512 taps a side) the
	// table would only grow, not improve.
	taps = q > 0 ? 16 << (std::min (q, 6) - 1) : 16;
	history.clear ();
	if (q > 0)
		buildFilterTable (ratio > 1.0 ? 0.5 / ratio : 0.5);
	reset ();
}

void ALSampleRateConverter::setRates ()
{
	const double before = ratio;
	const double fraction = fractionOf (cursor);
	computeRatio ();
	// The position carries over in the new step's terms.
	if (exact)
		cursor.num = std::min<int64> (stepDen - 1, int64 (std::llround (fraction * double (stepDen))));
	else
		cursor.fraction = fraction;
	if (quality > 0 && ratio != 0 && ratio != before)
		buildFilterTable (ratio > 1.0 ? 0.5 / ratio : 0.5);
}

void ALSampleRateConverter::reset ()
{
	cursor = {};
	started = false;
	prime = true;
	inputTotal = outputTotal = 0;
	historyStart = 0;
	historyLength = 0;
	nextInput = 0;
}

bool ALSampleRateConverter::endsWithinInput (const Cursor& c) const
{
	// A flushed stream gives no more than its length at the target rate: the
	// output at c is given while the next one lies no further than the end of
	// the input. With one rate throughout this is input frames x target /
	// source, truncated; counted by position it stays right when the rate
	// changed on the way (a count from the totals would drop the rest of a
	// stream whose source rate rose, or run on over the padding).
	Cursor next = c;
	advance (next);
	return next.whole < nextInput || (next.whole == nextInput && fractionOf (next) == 0);
}

bool ALSampleRateConverter::usable () const
{
	return ratio > 0 && channels > 0;
}

void ALSampleRateConverter::buildFilterTable (double cutoff)
{
	const int32 n = taps * kOversampling;
	table.assign (size_t (n) + 1, 0.f);
	difference.assign (size_t (n) + 1, 0.f);
	table[0] = 1.f;
	for (int32 i = 1; i <= n; i++)
	{
		const double a = 2.0 * cutoff * M_PI * double (i) / double (kOversampling);
		table[size_t (i)] = float (std::sin (a) / a);
	}
	const double i0Beta = besselI0 (kKaiserBeta);
	for (int32 i = 1; i <= n; i++)
	{
		const double r = double (i) / double (n);
		table[size_t (i)] = float (double (table[size_t (i)]) * besselI0 (kKaiserBeta * std::sqrt (1.0 - r * r)) / i0Beta);
	}
	double s = 0;
	for (int32 i = kOversampling; i <= n; i += kOversampling)
		s += table[size_t (i)];
	const double scale = 1.0 / (double (table[0]) + 2.0 * s);
	for (float& t : table)
		t = float (double (t) * scale);
	for (int32 i = 0; i < n; i++)
		difference[size_t (i)] = table[size_t (i) + 1] - table[size_t (i)];
	difference[size_t (n)] = -table[size_t (n)];

	// Phase-major copies: for each of the 513 phases the taps' values and
	// slopes side by side, the left half reversed, so one output reads two
	// short contiguous rows instead of a stride of 512 through the table.
	const size_t rows = size_t (kOversampling) + 1;
	leftRows.assign (rows * size_t (taps) * 2, 0.f);
	rightRows.assign (rows * size_t (taps) * 2, 0.f);
	for (size_t ph = 0; ph < rows; ph++)
		for (int32 k = 0; k < taps; k++)
		{
			const size_t at = size_t (k) * kOversampling + ph;
			const float v = at <= size_t (n) ? table[at] : 0.f;
			const float dv = at <= size_t (n) ? difference[at] : 0.f;
			const size_t reversed = size_t (taps - 1 - k);
			leftRows[ph * size_t (taps) * 2 + reversed] = v;
			leftRows[ph * size_t (taps) * 2 + size_t (taps) + reversed] = dv;
			rightRows[ph * size_t (taps) * 2 + size_t (k)] = v;
			rightRows[ph * size_t (taps) * 2 + size_t (taps) + size_t (k)] = dv;
		}
	coefficients.assign (size_t (taps) * 2, 0.f);
}

int32 ALSampleRateConverter::scaleFrameCount (int32 frames, double a, double b)
{
	if (!(b > 0) || !(a > 0) || !std::isfinite (a) || !std::isfinite (b))
		return 0;
	const double v = double (frames) * (a / b);
	return v >= double (INT32_MAX) ? INT32_MAX : v <= double (INT32_MIN) ? INT32_MIN : int32 (v);
}

int32 ALSampleRateConverter::scaleFrameCountInverse (int32 frames, double a, double b)
{
	return scaleFrameCount (frames, b, a);
}

int32 ALSampleRateConverter::maxOutputFrames (int32 inputFrames, bool sinc, double source, double target)
{
	if (!(source > 0) || !(target > 0) || !std::isfinite (source) || !std::isfinite (target))
		return 0;
	const double v = sinc ? (double (inputFrames) + 64.0) * target / source + 20.0
	                      : (double (inputFrames) + 10.0) * target / source;
	return v >= double (INT32_MAX) ? INT32_MAX : std::max (0, int32 (v));
}

void ALSampleRateConverter::ensureRoom (int32 frames)
{
	const int32 stride = capacity + 3 * taps + 2;
	if (!history.empty () && historyLength + frames <= stride)
		return;
	int32 newCapacity = capacity;
	if (historyLength + frames > stride)
		newCapacity = historyLength + frames + 1024;
	const int32 newStride = newCapacity + 3 * taps + 2;
	std::vector<float> grown (size_t (channels) * size_t (newStride), 0.f);
	if (!history.empty ())
		for (int32 c = 0; c < channels; c++)
			std::memcpy (&grown[size_t (c) * size_t (newStride)], &history[size_t (c) * size_t (stride)],
			             size_t (historyLength) * sizeof (float));
	history.swap (grown);
	capacity = newCapacity;
}

template <class T> int32 ALSampleRateConverter::append (const T* input, int32 frames, bool pad, bool sinc)
{
	const int32 stride = capacity + 3 * taps + 2;
	if (prime)
	{
		// The first sinc block sees taps copies of its first frame before it.
		prime = false;
		if (sinc)
		{
			ensureRoom (taps);
			for (int32 c = 0; c < channels; c++)
			{
				const float first = frames > 0 ? float (input[c]) : 0.f;
				std::fill_n (&history[size_t (c) * size_t (stride)], taps, first);
			}
			historyStart = -taps;
			historyLength = taps;
		}
	}
	// Frames the cursor has already passed are skipped (downsampling far ahead).
	int32 skip = 0;
	if (historyLength == 0)
	{
		if (historyStart > nextInput)
			skip = int32 (std::min<int64> (frames, historyStart - nextInput));
		historyStart = nextInput + skip;
	}
	const int32 count = frames - skip;
	ensureRoom (count + (pad ? taps : 0));
	const int32 newStride = capacity + 3 * taps + 2;
	// A call without frames may come without input (the end of the stream).
	for (int32 c = 0; count > 0 && c < channels; c++)
	{
		float* dst = &history[size_t (c) * size_t (newStride) + size_t (historyLength)];
		const T* src = input + size_t (skip) * size_t (channels) + size_t (c);
		for (int32 i = 0; i < count; i++)
			dst[i] = float (src[size_t (i) * size_t (channels)]);
	}
	historyLength += count;
	nextInput += frames;
	inputTotal += frames;
	if (!pad)
		return 0;
	for (int32 c = 0; c < channels; c++)
	{
		float* base = &history[size_t (c) * size_t (newStride)];
		const float last = historyLength > 0 ? base[historyLength - 1] : 0.f;
		std::fill_n (base + historyLength, taps, last);
	}
	if (historyLength == 0)
		historyStart = nextInput;
	historyLength += taps;
	return taps;
}

void ALSampleRateConverter::dropBefore (int64 frame)
{
	if (frame <= historyStart)
		return;
	const int64 end = historyStart + historyLength;
	if (frame >= end)
	{
		historyStart = frame;
		historyLength = 0;
		return;
	}
	const int32 stride = capacity + 3 * taps + 2;
	const int32 drop = int32 (frame - historyStart);
	for (int32 c = 0; c < channels; c++)
	{
		float* base = &history[size_t (c) * size_t (stride)];
		std::memmove (base, base + drop, size_t (historyLength - drop) * sizeof (float));
	}
	historyStart = frame;
	historyLength -= drop;
}

void ALSampleRateConverter::prepareCoefficients (double phase)
{
	// coefficients[j] weighs frame centre - taps + 1 + j: the left half holds
	// h(k + phase) for k = taps - 1 .. 0, the right half h(k - phase) for k = 1 .. taps.
	const double p = phase * kOversampling;
	const int32 ip = int32 (p);
	const float fp = float (p - ip);
	const double q = double (kOversampling) - p;
	int32 iq = int32 (q);
	float fq = float (q - iq);
	if (iq >= kOversampling)
	{
		iq = kOversampling;
		fq = 0.f;
	}
	const size_t row = size_t (taps) * 2;
	const float* l = &leftRows[size_t (ip) * row];
	const float* r = &rightRows[size_t (iq) * row];
	float* c = coefficients.data ();
	for (int32 k = 0; k < taps; k++)
		c[k] = l[k] + fp * l[taps + k];
	for (int32 k = 0; k < taps; k++)
		c[taps + k] = r[k] + fq * r[taps + k];
}

float ALSampleRateConverter::sincAt (const float* x) const
{
	// x points at the first frame the filter covers (centre - taps + 1).
	const float* c = coefficients.data ();
	const int32 n = taps * 2;
	float a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
	for (int32 j = 0; j < n; j += 8)
	{
		a0 += c[j] * x[j];
		a1 += c[j + 1] * x[j + 1];
		a2 += c[j + 2] * x[j + 2];
		a3 += c[j + 3] * x[j + 3];
		a4 += c[j + 4] * x[j + 4];
		a5 += c[j + 5] * x[j + 5];
		a6 += c[j + 6] * x[j + 6];
		a7 += c[j + 7] * x[j + 7];
	}
	return ((a0 + a4) + (a1 + a5)) + ((a2 + a6) + (a3 + a7));
}

template <class T, class Store>
int32 ALSampleRateConverter::run (const T* input, int32 frames, bool flush, bool sinc, int32 maxFrames, Store store)
{
	if (!usable () || frames < 0 || (frames > 0 && !input))
		return 0;
	if (!started)
	{
		started = true;
		cursor = {};
		// Linear: the first output lies on the second frame when the ratio is 1
		// or more (the first only serves as its left neighbour).
		cursor.whole = (!sinc && ratio >= 1.0) ? 1 : 0;
	}
	const bool pad = sinc && flush;
	const int32 padding = append (input, frames, pad, sinc);
	const int64 limit = maxFrames < 0 ? INT32_MAX : maxFrames;
	const int32 stride = capacity + 3 * taps + 2;
	const int64 end = historyStart + historyLength;
	const int64 reach = sinc ? taps : 1;
	const float* base = history.data ();
	const double invDen = 1.0 / double (stepDen);
	int32 produced = 0;
	while (produced < limit && cursor.whole + reach < end)
	{
		if (pad && !endsWithinInput (cursor))
			break;
		const int64 at = cursor.whole - historyStart;
		const double fraction = exact ? double (cursor.num) * invDen : cursor.fraction;
		if (sinc)
		{
			prepareCoefficients (fraction);
			const float* x = base + at - (taps - 1);
			for (int32 c = 0; c < channels; c++, x += stride)
				store (produced, c, sincAt (x));
		}
		else
		{
			const float f = float (fraction);
			const float* x = base + at;
			for (int32 c = 0; c < channels; c++, x += stride)
				store (produced, c, x[0] * (1.f - f) + x[1] * f);
		}
		advance (cursor);
		produced++;
	}
	outputTotal += produced;
	if (padding)
		historyLength -= padding;
	dropBefore (cursor.whole - (sinc ? taps : 0));
	return produced;
}

int32 ALSampleRateConverter::processFloat (const float* input, float* output, int32 frames, int32 count, bool flush,
                                           int32 maxFrames)
{
	if (count != channels)
		return 0;
	const int32 ch = channels;
	return run (input, frames, flush, quality > 0, maxFrames,
	            [output, ch] (int32 i, int32 c, float v) { output[size_t (i) * size_t (ch) + size_t (c)] = v; });
}

int32 ALSampleRateConverter::processShort (const int16* input, int16* output, int32 frames, int32 count, bool flush,
                                           int32 maxFrames)
{
	if (count != channels)
		return 0;
	if (quality == 0 && channels > 2)
		setQuality (1);
	const int32 ch = channels;
	const bool sinc = quality > 0;
	return run (input, frames, flush, sinc, maxFrames, [output, ch, sinc] (int32 i, int32 c, float v) {
		// Sinc rounds half away from zero; linear truncates toward zero.
		double r = sinc ? std::round (double (v)) : std::trunc (double (v));
		r = std::clamp (r, -32768.0, 32767.0);
		output[size_t (i) * size_t (ch) + size_t (c)] = int16 (r);
	});
}

int32 ALSampleRateConverter::processBytes (const uint8* input, uint8* output, int32 frames, int32 count,
                                           int32 maxFrames)
{
	if (count != channels || channels > 2)
		return 0;
	const int32 ch = channels;
	return run (input, frames, false, false, maxFrames, [output, ch] (int32 i, int32 c, float v) {
		output[size_t (i) * size_t (ch) + size_t (c)] = uint8 (std::clamp (std::trunc (v), 0.f, 255.f));
	});
}
