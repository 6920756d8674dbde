// The colour filters: "ReplaceColor", "AdjustHSL", "Desaturate" and "Tint".
// Their arithmetic is kept exactly as written (precision, order of
// operations, truncation, low bytes): stored skins and tests depend on the
// bytes they give.
#include "bitmapfilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Graphics
{
namespace BitmapFilterImplementation
{

namespace
{

/** Walks input and output in lockstep: fn (in, out) for every pixel. */
template <class Fn> void walkPixels (PixelWalk& in, PixelWalk& out, Fn fn)
{
	// The walk covers the overlap of the two bitmaps. If one is larger, its remaining rows and
	// columns are neither read nor written, so a size mismatch cannot run past either buffer.
	int32 rows = std::min (in.getHeight (), out.getHeight ());
	int32 columns = std::min (in.getWidth (), out.getWidth ());
	for (int32 y = 0; y < rows; y++)
	{
		const uint8* source = in.row (y);
		uint8* target = out.row (y);
		// A missing row ends the whole walk, not just this line; rows written before it stay as
		// they are.
		if (!source || !target)
			return;
		for (int32 x = 0; x < columns; x++, source += 4, target += 4)
			fn (source, target);
	}
}

//------------------------------------------------------------------------
class ReplaceColor : public FilterBase
{
public:
	using FilterBase::FilterBase;

	void initParameters () override
	{
		addParameter ("colorToReplace", int64 (0xFF000000));
		addParameter ("replaceColor", int64 (0xFF808080));
	}

	void process () override
	{
		IBitmap *input, *made;
		if (!beginOutput (input, made))
			return;
		// Parameters are held as 64-bit integers. The cast keeps the low 32 bits, which is the
		// width of the pixel words compared below.
		uint32 from = uint32 (getInteger ("colorToReplace"));
		uint32 to = uint32 (getInteger ("replaceColor"));
		PixelWalk in (input, kReadStraight), out (made, kWriteStraight);
		walkPixels (in, out, [&] (const uint8* s, uint8* t) {
			// The match is on the whole word, alpha included: with the default colour 0xFF000000
			// is replaced, while 0x80000000 passes through unchanged.
			uint32 w = in.word (s);
			out.put (t, w == from ? to : w);
		});
	}
};

//------------------------------------------------------------------------
class Desaturate : public FilterBase
{
public:
	using FilterBase::FilterBase;

	void initParameters () override
	{
		addParameter ("grayFactor", 1.0);
		addParameter ("alphaFactor", 1.0);
	}

	void process () override
	{
		IBitmap *input, *made;
		if (!beginOutput (input, made))
			return;
		// Grey is the plain mean of the three channels, without luminance weights. The division by
		// 3 is folded into the factor, so channels 100, 50 and 30 at factor 1 give 180 / 3 = 60.
		double k = getFloat ("grayFactor") / 3.0;
		double a = getFloat ("alphaFactor");
		PixelWalk in (input, kReadStraight), out (made, kWriteStraight);
		const ChannelOffsets ci = in.channels, co = out.channels;
		walkPixels (in, out, [&] (const uint8* s, uint8* t) {
			// Results above 255 are not clamped but keep their low byte: factor 2 on 200, 200, 200
			// gives 400, which is stored as 144.
			uint8 grey = uint8 (truncate (k * (s[ci.red] + s[ci.green] + s[ci.blue])));
			t[co.red] = t[co.green] = t[co.blue] = grey;
			t[co.alpha] = uint8 (truncate (s[ci.alpha] * a));
		});
	}
};

//------------------------------------------------------------------------
class AdjustHSL : public FilterBase
{
public:
	using FilterBase::FilterBase;

	void initParameters () override
	{
		addParameter ("hueOffset", 0.5);
		addParameter ("saturationShift", 0.5);
		addParameter ("luminanceShift", 0.5);
	}

	// Marks the table for rebuilding when one of the two shifts it depends on changes. The hue
	// offset is applied per pixel and needs no rebuild. The comparison comes before the base class
	// call because it needs the value in force so far; a value that is not a float counts as 0.
	tresult setParameter (const char8* name, const FVariant& value) override
	{
		if (name && (std::strcmp (name, "saturationShift") == 0 || std::strcmp (name, "luminanceShift") == 0))
		{
			double given = value.kind () == FVariant::kFloat ? value.floatValue : 0.0;
			if (getFloat (name) != given)
				tableStale = true;
		}
		return FilterBase::setParameter (name, value);
	}

	void process () override
	{
		IBitmap* input = getInputBitmap ();
		if (!input)
			return;
		// Each parameter is neutral at 0.5. The hue offset becomes degrees, the other two a range
		// of -100 to 100 for inputs from 0 to 1: 0.75 gives 90 degrees or a shift of 50.
		double hd = (getFloat ("hueOffset") - 0.5) * 360;
		double l = (getFloat ("luminanceShift") - 0.5) * 200;
		double s = (getFloat ("saturationShift") - 0.5) * 200;
		// A hue offset that is no finite angle (not a number, or so large
		// that the turn overflows) adjusts nothing: no output.
		if (!std::isfinite (hd))
			return;
		// Neutral settings skip the trip through HSL and back, whose truncation could change bytes
		// even with no shift.
		if (findParameter ("saturationShift").kind () == FVariant::kFloat && hd == 0 && l == 0 && s == 0)
		{
			passThrough ();
			return;
		}
		setOutput (createOutputBitmap ());
		if (!output)
			return;
		// The 256 powers are computed when a shift has changed and are then kept for later runs.
		if (tableStale)
		{
			buildTable (l, s);
			tableStale = false;
		}
		PixelWalk in (input, kReadPremultiplied), out (output, kWritePremultiplied);
		walkPixels (in, out, [&] (const uint8* source, uint8* target) {
			// A word of 0 skips the arithmetic. The result would be 0 anyway, because table[0] is
			// 0 for every shift.
			uint32 w = in.word (source);
			out.put (target, w == 0 ? 0 : adjust (w, hd));
		});
	}

private:
	double saturationFactor = 0.0;
	double table[256] = {};
	bool tableStale = true;

	void buildTable (double l, double s)
	{
		// The direction comes from the truncated shift, so anything strictly between -1 and 1
		// counts as no change: d, and with it e, is 0, q is 1 and the table is the identity.
		int32 whole = truncate (l);
		int32 d = whole > 0 ? 1 : whole < 0 ? -1 : 0;
		// The factor runs from 0 (grey) through 1 (unchanged) to 2. A shift of 50 gives 1.5, and
		// shifts beyond either end are held there.
		saturationFactor = s / 100 < -1 ? 0 : std::min (s / 100, 1.0) + 1;
		// d cancels the sign of l, so e measures strength alone. A shift of 50 or -50 gives e =
		// 0.5, k = 1.25 and q = 1.5625; the strength stops growing at q = 2.25.
		double e = d * l / 100;
		double k = 1 + (e > 1 ? 0.5 : e * 0.5);
		double q = k * k;
		for (int32 i = 0; i < 256; i++)
		{
			if (d >= 0)
			{
				// Brightening: with q at least 1, base minus its power is never negative and
				// vanishes at both ends, so black and white stay put. At a shift of 50, entry 128
				// rises from 0.502 to about 0.664.
				double base = i / -255.0 + 1;
				table[i] = i / 255.0 + (base - std::pow (base, q));
			}
			else
			{
				// Darkening: the inverse exponent makes the added term negative. The base ends at
				// 0.1 instead of 0, so white darkens too: at a shift of -50, entry 255 is about
				// 0.871.
				double base = (i / -255.0 + 1) * 0.9 + 0.1;
				table[i] = i / 255.0 + (base - std::pow (base, 1 / q));
			}
		}
	}

	/** An angle brought into 0..360 by whole turns, reduced at once (a turn
	 * at a time never ends for a huge angle); 360 itself stays. An angle that
	 * is not finite has no place on the circle: 0 (process refuses such hue
	 * offsets before). */
	static double inRange (double x)
	{
		if (!std::isfinite (x))
			return 0;
		if (x >= 0 && x <= 360)
			return x;
		// fmod keeps the sign of its argument, hence the extra turn below: -400 becomes -40 and
		// then 320.
		x = std::fmod (x, 360.0);
		return x < 0 ? x + 360 : x;
	}

	// One channel of the HSL to RGB conversion: it rises from t1 to t2 over the first 60 degrees,
	// holds until 180, falls until 240 and then rests at t1. The caller turns the angle by 120
	// degrees for red and -120 for blue.
	static double channel (double t1, double t2, double x)
	{
		x = inRange (x);
		if (x < 60)
			return t1 + (t2 - t1) * x / 60;
		if (x < 180)
			return t2;
		if (x < 240)
			return t1 + (t2 - t1) * (240 - x) / 60;
		return t1;
	}

	uint32 adjust (uint32 w, double hd) const
	{
		uint32 alpha = w >> 24;
		// The factor is slightly below 1/255, so white gets a luminance just under 1 and reads
		// table entry 254, not 255.
		double r = ((w >> 16) & 0xFF) * 0.0039215686, g = ((w >> 8) & 0xFF) * 0.0039215686,
		       b = (w & 0xFF) * 0.0039215686;
		double M = std::max (r, std::max (g, b)), m = std::min (r, std::min (g, b));
		double L = (M + m) * 0.5;
		double S = 0, H = 0;
		// A grey pixel has no hue and would divide by 0 here, so both values stay 0.
		if (M != m)
		{
			S = L <= 0.5 ? (M - m) / (M + m) : (M - m) / (2 - M - m);
			if (r == M)
				H = (g - b) / (M - m);
			else if (g == M)
				H = (b - r) / (M - m) + 2;
			else
				H = (r - g) / (M - m) + 4;
			// The hue was counted in sixths of the circle; now it is a fraction of a turn. It can
			// be negative when red is the largest channel, and a whole turn brings it back.
			H = H * 0.16666666667;
			if (H < 0)
				H += 1;
		}
		double L2 = table[truncate (L * 255) & 0xFF];
		double S2 = S * saturationFactor;
		if (S2 < 0)
			S2 = 0;
		if (S2 > 1)
			S2 = 1;
		double Hd = H * 360 + hd;
		double r2 = L2, g2 = L2, b2 = L2;
		if (S2 != 0)
		{
			double t2 = L2 < 0.5 ? L2 * (1 + S2) : L2 + S2 - L2 * S2;
			double t1 = 2 * L2 - t2;
			r2 = channel (t1, t2, Hd + 120);
			g2 = channel (t1, t2, Hd);
			b2 = channel (t1, t2, Hd - 120);
		}
		uint32 R = uint8 (truncate (r2 * 255)), G = uint8 (truncate (g2 * 255)), B = uint8 (truncate (b2 * 255));
		// In a premultiplied pixel no channel may exceed alpha. If the brightest result does,
		// alpha is raised to it: alpha 100 with a largest channel of 130 becomes 130.
		int32 D = truncate (std::max (b2, std::max (g2, r2)) * 255);
		uint32 A = int32 (alpha) < D ? uint8 (D) : alpha;
		return A << 24 | R << 16 | G << 8 | B;
	}
};

//------------------------------------------------------------------------
// Keeps each pixel's luminance (weights 0.349, 0.537, 0.114) and moves the
// luminance a channel cannot hold to the others in proportion to their
// weights; single precision as written.
class Tint : public FilterBase
{
public:
	using FilterBase::FilterBase;

	void initParameters () override
	{
		addParameter ("color", int64 (0xFFFF0000));
		addParameter ("factor", 1.0);
	}

	void process () override
	{
		IBitmap* input = getInputBitmap ();
		if (!input)
			return;
		uint32 c = uint32 (getInteger ("color"));
		Colour tint;
		tint.r = float ((c >> 16) & 0xFF) / 255.0f;
		tint.g = float ((c >> 8) & 0xFF) / 255.0f;
		tint.b = float (c & 0xFF) / 255.0f;
		float Lc = (kWR * tint.r + kWG * tint.g) + kWB * tint.b;
		// Black has no luminance to share out: the shares would divide by 0.
		if (!(Lc > 0))
		{
			setOutput (nullptr);
			return;
		}
		setOutput (createOutputBitmap ());
		if (!output)
			return;
		// Each channel's share of the tint's luminance; together they make 1 apart from rounding.
		// Pure red has shares 1, 0 and 0.
		float sR = kWR * tint.r / Lc, sG = kWG * tint.g / Lc, sB = kWB * tint.b / Lc;
		double f = getFloat ("factor");
		PixelWalk in (input, kReadStraight), out (output, kWriteStraight);
		const ChannelOffsets ci = in.channels, co = out.channels;
		walkPixels (in, out, [&] (const uint8* s, uint8* t) {
			uint8 R = s[ci.red], G = s[ci.green], B = s[ci.blue];
			Colour px = tintPixel (R, G, B, tint, Lc, sR, sG, sB);
			t[co.red] = uint8 (mixed (px.r, R, f));
			t[co.green] = uint8 (mixed (px.g, G, f));
			uint8 blue = uint8 (mixed (px.b, B, f));
			// Blue is written as at least 1: a mixed value whose low byte is 0 is replaced.
			t[co.blue] = blue == 0 ? 1 : blue;
			t[co.alpha] = s[ci.alpha];
		});
	}

private:
	struct Colour
	{
		float r = 0, g = 0, b = 0;
	};

	// The three weights add up to 1. The two lines below hold their complements and reciprocals as
	// literals, so a changed weight needs all three lines changed together.
	static constexpr float kWR = 0.349f, kWG = 0.537f, kWB = 0.114f;
	static constexpr float kOneMinusWR = 0.651f, kOneMinusWG = 0.463f, kOneMinusWB = 0.886f;
	static constexpr float kInvWR = 2.8653295f, kInvWG = 1.8621974f, kInvWB = 8.77193f;

	// Blends by the factor: 0 gives the original byte, 1 the tinted one. The sum is narrowed to
	// float before it is floored, which can decide the byte near a whole number.
	static int32 mixed (float channel, uint8 original, double f)
	{
		float sum = float (channel * f * 255 + original * (1 - f));
		return truncate (std::floor (sum));
	}

	// Starts from the tint colour and shifts its channels until the luminance equals the pixel's.
	// Red, green and blue are settled in turn, each handing on what it cannot hold; a second round
	// takes what came back to channels already settled.
	static Colour tintPixel (uint8 R, uint8 G, uint8 B, const Colour& c, float Lc, float sR, float sG, float sB)
	{
		float Lp = (R / 255.0f * kWR + G / 255.0f * kWG) + B / 255.0f * kWB;
		float d = Lp - Lc;

		// Red.
		float r = d * sR * kInvWR + c.r;
		// pR, pG and pB are amounts of luminance owed to a channel; multiplying by the reciprocal
		// weight turns them into a change of that channel.
		float pG = d * sG, pB = d * sB, pR = 0;
		bool redClipped = false;
		if (r < 0)
		{
			float e = r * kWR / kOneMinusWR;
			pB += e * kWB, pG += e * kWG, r = 0, redClipped = true;
		}
		else if (r - 1 > 0)
		{
			// Dividing by the other two weights' sum lets them absorb the excess exactly. A white
			// pixel with a red tint has d = 0.651 and r near 2.865; e is then about 1, and green
			// and blue each reach 1.
			float e = (r - 1) * kWR / kOneMinusWR;
			pB += e * kWB, pG += e * kWG, r = 1, redClipped = true;
		}

		// Green.
		float g = pG * kInvWG + c.g;
		bool greenClipped = false;
		if (g < 0)
		{
			float e = g * kWG / kOneMinusWG;
			if (redClipped)
				pB += e * kOneMinusWG;
			else
				pR = e * kWR, pB += e * kWB, greenClipped = true;
			g = 0;
		}
		else if (g - 1 > 0)
		{
			float e = (g - 1) * kWG / kOneMinusWG;
			// With red already at its limit, blue alone can take the remainder, and multiplying by
			// kOneMinusWG undoes the division above.
			if (redClipped)
				pB += e * kOneMinusWG;
			else
				pR = e * kWR, pB += e * kWB;
			greenClipped = true;
			g = 1;
		}

		// Blue.
		float b = pB * kInvWB + c.b;
		// Green's first amount is spent; from here pG collects what is handed back to it.
		pG = 0;
		bool blueClipped = false;
		float e = 0;
		if (b < 0)
			e = b * kWB / kOneMinusWB, b = 0, blueClipped = true;
		else if (b - 1 > 0)
			e = (b - 1) * kWB / kOneMinusWB, b = 1, blueClipped = true;
		if (blueClipped)
		{
			// With both other channels at their limits nobody can take the remainder, so it is
			// dropped.
			if (redClipped && greenClipped)
				;
			else if (redClipped)
				pG = e * kOneMinusWB;
			else if (greenClipped)
				pR += e * kOneMinusWB;
			else
				pR += e * kWR, pG = e * kWG;
			if (pG != 0)
			{
				// Green takes its returned amount at once, before the second red step, so that
				// what green cannot hold still reaches red.
				float g2 = pG * kInvWG + g;
				if (g2 < 0)
				{
					if (!redClipped)
						pR += g2 * kWG;
					g = 0, greenClipped = true;
				}
				else if (g2 - 1 > 0)
				{
					if (!redClipped)
						pR += (g2 - 1) * kWG;
					g = 1, greenClipped = true;
				}
				else
					g = g2;
				pG = 0;
			}
		}

		// Second red.
		pB = 0;
		if (pR != 0)
		{
			float r2 = pR * kInvWR + r;
			bool clipped = false;
			float e2 = 0;
			if (r2 < 0)
				e2 = r2 * kWR / kOneMinusWR, r = 0, clipped = true;
			else if (r2 - 1 > 0)
				e2 = (r2 - 1) * kWR / kOneMinusWR, r = 1, clipped = true;
			else
				r = r2;
			if (clipped)
			{
				if (greenClipped && blueClipped)
					;
				else if (greenClipped)
					pB = e2 * kOneMinusWR;
				else if (blueClipped)
					pG += e2 * kOneMinusWR;
				else
					pB = e2 * kWB, pG += e2 * kWG;
			}
		}

		// Second green.
		if (pG != 0)
		{
			float g2 = pG * kInvWG + g;
			if (g2 < 0)
			{
				if (!blueClipped)
					pB += g2 * kWG;
				g = 0;
			}
			else if (g2 - 1 > 0)
			{
				if (!blueClipped)
					pB += (g2 - 1) * kWG;
				g = 1;
			}
			else
				g = g2;
		}

		// Second blue.
		if (pB != 0)
		{
			// Last step of the chain: there is no channel left to hand a remainder to, so blue is
			// simply clamped.
			b = b + pB * kInvWB;
			if (b < 0)
				b = 0;
			if (b > 1)
				b = 1;
		}
		return {r, g, b};
	}
};

} // namespace

// Names are matched exactly, including case, and must not be null because strcmp reads them. An
// unknown name gives null; otherwise the caller receives a newly created filter.
FilterBase* makeColourFilter (const char8* name, IFactory* factory)
{
	if (std::strcmp (name, "AdjustHSL") == 0)
		return new AdjustHSL (factory);
	if (std::strcmp (name, "Desaturate") == 0)
		return new Desaturate (factory);
	if (std::strcmp (name, "ReplaceColor") == 0)
		return new ReplaceColor (factory);
	if (std::strcmp (name, "Tint") == 0)
		return new Tint (factory);
	return nullptr;
}

} // namespace BitmapFilterImplementation
} // namespace Graphics
