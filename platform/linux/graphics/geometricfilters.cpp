// The geometric filters: "Mirror", "Rotate" and "PNMScale". They move
// premultiplied pixels as stored (read access 1, write access 3).
//
// "PNMScale" scales by area averaging in fixed point (the netpbm scaler's
// method with four channels and premultiplied alpha); its sums are 32-bit as
// written, except the un-premultiplying product, taken in 64 bits so that a
// pixel whose colour exceeds its alpha cannot overflow it. Whole-number
// reductions of opaque areas take SSE2 code whose numbers are found from the
// pixel writer's own table, so they give its bytes exactly.
#include "bitmapfilter.h"
#include "platform/graphics/graphicsvector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Graphics
{
namespace BitmapFilterImplementation
{

namespace
{

/** The vector of an object value, or null (borrowed: the value keeps it). */
IVector* vectorOf (const FVariant& value)
{
	if (value.kind () != FVariant::kObject || !value.object)
		return nullptr;
	void* face = nullptr;
	if (value.object->queryInterface (IVector::iid, &face) != kResultOk || !face)
		return nullptr;
	auto* vector = static_cast<IVector*> (face);
	vector->release ();
	return vector;
}

//------------------------------------------------------------------------
class Mirror : public FilterBase
{
public:
	using FilterBase::FilterBase;

	void initParameters () override
	{
		addParameter ("horizontal", 1.0);
		addParameter ("vertical", 0.0);
	}

	void process () override
	{
		IBitmap* input = getInputBitmap ();
		if (!input)
			return;
		bool h = getFloat ("horizontal") >= 0.5;
		bool v = getFloat ("vertical") >= 0.5;
		if (!h && !v)
		{
			passThrough ();
			return;
		}
		setOutput (createOutputBitmap ());
		if (!output)
			return;
		PixelWalk in (input, kReadPremultiplied), out (output, kWritePremultiplied);
		if (!in.isValid () || !out.isValid ())
			return;
		int32 width = std::min (in.getWidth (), out.getWidth ());
		int32 height = std::min (in.getHeight (), out.getHeight ());
		if (h)
		{
			for (int32 y = 0; y < height; y++)
			{
				const uint8* source = in.row (y);
				uint8* target = out.row (y);
				for (int32 x = 0; x < width; x++)
					std::memcpy (target + 4 * (width - 1 - x), source + 4 * x, 4);
			}
			if (v)
			{
				size_t bytes = size_t (out.getRowBytes ());
				std::vector<uint8> buffer (bytes);
				for (int32 y = 0; y < height * 0.5; y++)
				{
					uint8* a = out.row (y);
					uint8* b = out.row (height - y - 1);
					std::memcpy (buffer.data (), a, bytes);
					std::memcpy (a, b, bytes);
					std::memcpy (b, buffer.data (), bytes);
				}
			}
			return;
		}
		size_t bytes = size_t (std::min (in.getRowBytes (), out.getRowBytes ()));
		for (int32 y = 0; y < height; y++)
			std::memcpy (out.row (height - y - 1), in.row (y), bytes);
	}
};

//------------------------------------------------------------------------
class Rotate : public FilterBase
{
public:
	using FilterBase::FilterBase;

	void initParameters () override
	{
		addParameter ("angle", 0.0);
		addParameter ("center", static_cast<IVector*> (new Vector (0.5, 0.5)));
		addParameter ("interpolation", 0.0);
		addParameter ("extend", 0.0);
	}

	void process () override
	{
		IBitmap* input = getInputBitmap ();
		if (!input)
			return;
		bool extend = getFloat ("extend") > 0.5;
		double angle = getFloat ("angle");
		bool interpolation = getFloat ("interpolation") > 0.5;
		IVector* center = vectorOf (findParameter ("center"));
		if (!center)
			return;
		SizeD inputSize = input->getSize ();
		double W = inputSize.width, H = inputSize.height;
		double oW = W, oH = H;
		const double pi = 3.141592653589793;
		// An angle or centre that is no finite number (or whose turn is not)
		// rotates nothing: no output.
		if (!std::isfinite (angle * -360 * pi / 180) || !std::isfinite (center->getX () * std::max (W, 1.0)) ||
		    !std::isfinite (center->getY () * std::max (H, 1.0)))
			return;
		if (extend)
		{
			double theta = angle * -360 * pi / 180;
			double c = std::cos (theta), s = std::sin (theta);
			const double corners[4][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
			double mappedX[4], mappedY[4];
			for (int32 i = 0; i < 4; i++)
			{
				mappedX[i] = corners[i][0] * c + corners[i][1] * s;
				mappedY[i] = -corners[i][0] * s + corners[i][1] * c;
			}
			double mx = std::ceil (*std::min_element (mappedX, mappedX + 4));
			double my = std::ceil (*std::min_element (mappedY, mappedY + 4));
			oW = std::floor (*std::max_element (mappedX, mappedX + 4) - mx);
			oH = std::floor (*std::max_element (mappedY, mappedY + 4) - my);
		}
		double theta = angle * -360 * pi / 180;
		double s = std::sin (theta), c = std::cos (theta);
		double scx = center->getX () * W, scy = center->getY () * H;
		double dcx = center->getX () * oW, dcy = center->getY () * oH;
		SizeD outputSize {oW, oH};
		setOutput (createOutputBitmap (&outputSize));
		if (!output)
			return;
		PixelWalk in (input, kReadPremultiplied), out (output, kWritePremultiplied);
		if (!in.isValid () || !out.isValid ())
			return;
		const double inWidth = in.getWidth (), inHeight = in.getHeight ();
		const ChannelOffsets ci = in.channels, co = out.channels;
		std::vector<const uint8*> rows (size_t (in.getHeight ()));
		for (int32 y = 0; y < in.getHeight (); y++)
			rows[size_t (y)] = in.row (y);
		// The coordinates are tested before they become an index: a NaN
		// fails every comparison, so only a coordinate inside passes.
		auto sample = [&] (double row, double column) -> const uint8* {
			if (!(row >= 0 && column >= 0 && row < inHeight && column < inWidth))
				return nullptr;
			return rows[size_t (row)] + 4 * size_t (column);
		};
		for (int32 y = 0; y < out.getHeight (); y++)
		{
			uint8* target = out.row (y);
			for (int32 x = 0; x < out.getWidth (); x++, target += 4)
			{
				double dx = x - dcx, dy = y - dcy;
				double sx = c * dx + s * dy + scx;
				double sy = -s * dx + c * dy + scy;
				if (!interpolation)
				{
					// trunc (sy) < height holds exactly when sy < height for sy >= 0.
					if (const uint8* p = sy >= 0 && sx >= 0 ? sample (sy, sx) : nullptr)
					{
						target[co.red] = p[ci.red], target[co.green] = p[ci.green];
						target[co.blue] = p[ci.blue], target[co.alpha] = p[ci.alpha];
					}
					continue;
				}
				double fx = std::floor (sx), fy = std::floor (sy);
				double ax = sx - fx, ay = sy - fy;
				const double weight[4] = {((1 - ax) + (1 - ay)) * 0.5, ax * 0.25, ay * 0.25, (ax + ay) * 0.25};
				if (fy >= 0 && fx >= 0 && fy + 1 < inHeight && fx + 1 < inWidth)
				{
					// All four samples inside (most of an image): straight from
					// the rows, the same sums in the same order.
					const uint8* top = rows[size_t (fy)] + 4 * size_t (fx);
					const uint8* bottom = rows[size_t (fy) + 1] + 4 * size_t (fx);
					const uint8* p[4] = {top, top + 4, bottom, bottom + 4};
					auto blend = [&] (int32 channel) {
						double sum = 0;
						for (int32 i = 0; i < 4; i++)
							sum += p[i][channel] * weight[i];
						return uint8 (truncate (sum));
					};
					uint8 pixel[4];
					pixel[co.red] = blend (ci.red);
					pixel[co.green] = blend (ci.green);
					pixel[co.blue] = blend (ci.blue);
					pixel[co.alpha] = blend (ci.alpha);
					std::memcpy (target, pixel, 4);
					continue;
				}
				const uint8* p[4] = {sample (fy, fx), sample (fy, fx + 1), sample (fy + 1, fx),
				                     sample (fy + 1, fx + 1)};
				const int32 inIndex[4] = {ci.red, ci.green, ci.blue, ci.alpha};
				const int32 outIndex[4] = {co.red, co.green, co.blue, co.alpha};
				for (int32 k = 0; k < 4; k++)
				{
					double sum = 0;
					for (int32 i = 0; i < 4; i++)
						sum += (p[i] ? p[i][inIndex[k]] : 0) * weight[i];
					target[outIndex[k]] = uint8 (truncate (sum));
				}
			}
		}
	}
};

//------------------------------------------------------------------------
class PNMScale : public FilterBase
{
public:
	using FilterBase::FilterBase;

	void initParameters () override
	{
		addParameter ("destinationSize", static_cast<IVector*> (new Vector (200, 200)));
	}

	void process () override
	{
		IBitmap* input = getInputBitmap ();
		if (!input)
			return;
		IVector* size = vectorOf (findParameter ("destinationSize"));
		if (!size)
			return;
		SizeD wanted {size->getX (), size->getY ()};
		setOutput (createOutputBitmap (&wanted));
		if (!output)
			return;
		int32 newcols = 0, newrows = 0;
		{
			PixelWalk out (output, kWritePremultiplied);
			newcols = out.getWidth (), newrows = out.getHeight ();
		}
		// The walk below gives each source row and column its share of an
		// output pixel in units of 1/SCALE (SCALE 2,048 to 4,096), truncated: a
		// reduction far beyond that lost the share (at below 1/SCALE the walk
		// never ended; near it the last output rows repeated the last source
		// row). Larger reductions go in steps of at most 16, each share then
		// at least 128 units; box filters in a row stay a box filter.
		constexpr int32 kMostPerStep = 16;
		IBitmap* source = input;
		IBitmap* step = nullptr; // our reference to the intermediate, if any
		for (;;)
		{
			IBitmap* target = nullptr;
			bool last = false;
			{
				PixelWalk in (source, kReadPremultiplied);
				int32 cols = in.getWidth (), rows = in.getHeight ();
				if (cols >= 1 && rows >= 1 && newcols >= 1 && newrows >= 1)
				{
					// The first step goes to the wanted size times a power of 16,
					// so every later one is an exact 16 and no source pixel
					// spreads over an output pixel's border.
					auto stepSize = [] (int32 from, int32 to) {
						int64 size = to;
						while (size * kMostPerStep < from)
							size *= kMostPerStep;
						return int32 (size);
					};
					int32 stepcols = stepSize (cols, newcols), steprows = stepSize (rows, newrows);
					last = stepcols == newcols && steprows == newrows;
					SizeD between {double (stepcols), double (steprows)};
					target = last ? output : createOutputBitmap (&between);
					if (target)
					{
						PixelWalk out (target, kWritePremultiplied);
						scaleInOrder (in, out, cols, rows, stepcols, steprows);
					}
				}
			}
			if (step)
				step->release ();
			if (!target)
			{
				setOutput (nullptr);
				return;
			}
			if (last)
				return;
			source = step = target;
		}
	}

private:
	struct Sums
	{
		int32 c[4];
	};

	/** Exact division of 32-bit numbers by a fixed divisor through one
	 * multiplication: floor (n / d) is the high half of n times
	 * 2^64 / d rounded up, for every n and d below 2^32. */
	struct Divisor
	{
		uint32 divisor = 0;
		uint64 inverse = 0;
		void set (uint32 d)
		{
			divisor = d;
			inverse = ~uint64 (0) / d + 1;
		}
		uint32 divide (uint32 n) const { return uint32 ((unsigned __int128) inverse * n >> 64); }
	};

	/** How output pixels are made from the sums of one pass: the scale's
	 * divisor, and the last alpha sum's (neighbours mostly share it). */
	template <class Order> struct PixelWriter
	{
		Order channels;
		int32 scale;
		Divisor byScale, byAlpha;
		uint32 alpha = 0; ///< the output alpha of byAlpha's sum
		PixelWriter (const Order& channels, int32 scale) : channels (channels), scale (scale)
		{
			byScale.set (uint32 (scale));
		}

		/** The output pixel from sums of premultiplied values in scale units:
		 * un-premultiplied, clamped and premultiplied again. The sums are
		 * never negative. */
		[[gnu::always_inline]] void write (uint8* target, const Sums& sums)
		{
			const int32 a = sums.c[3];
			// What 32 bits hold exactly: the colour times 255 (sums of bytes
			// in scale units stay far below); others take 64 bits.
			constexpr int32 kMostFast = 0x7FFFFFFF / 255;
			if (a <= 0 || sums.c[0] > kMostFast || sums.c[1] > kMostFast || sums.c[2] > kMostFast)
			{
				writeWide (target, sums);
				return;
			}
			if (byAlpha.divisor != uint32 (a))
			{
				byAlpha.set (uint32 (a));
				alpha = std::min<uint32> (byScale.divide (uint32 (a)), 255);
			}
			// (c * 255 / a * scale) / scale is c * 255 / a.
			const uint32 A = alpha;
			const uint32 r = std::min<uint32> (byAlpha.divide (uint32 (sums.c[0]) * 255), 255);
			const uint32 g = std::min<uint32> (byAlpha.divide (uint32 (sums.c[1]) * 255), 255);
			const uint32 b = std::min<uint32> (byAlpha.divide (uint32 (sums.c[2]) * 255), 255);
			// Made as one word and stored at once: stores of single bytes
			// through the target could alias everything here (a channel's
			// byte offset is its byte in the little-endian word).
			static_assert (std::endian::native == std::endian::little);
			const uint32 word = A << (8 * channels.alpha) | (r * A / 255) << (8 * channels.red) |
			                    (g * A / 255) << (8 * channels.green) | (b * A / 255) << (8 * channels.blue);
			std::memcpy (target, &word, 4);
		}

		/** The same in 64 bits, as written. */
		[[gnu::noinline]] void writeWide (uint8* target, const Sums& sums) const
		{
			int64 r = sums.c[0], g = sums.c[1], b = sums.c[2];
			int32 a = sums.c[3];
			if (a != 0)
			{
				r = r * 255 / a * scale;
				g = g * 255 / a * scale;
				b = b * 255 / a * scale;
			}
			int64 A = std::min<int64> (a / scale, 255);
			target[channels.alpha] = uint8 (A);
			target[channels.red] = uint8 (std::min<int64> (r / scale, 255) * A / 255);
			target[channels.green] = uint8 (std::min<int64> (g / scale, 255) * A / 255);
			target[channels.blue] = uint8 (std::min<int64> (b / scale, 255) * A / 255);
		}
	};

	/** Output pixels of a whole-number reduction, whose sums are half the
	 * scale plus one share times a sum of bytes: while the alpha sum stays
	 * (opaque or clear areas), each colour's byte comes from a table made
	 * for that alpha sum with the pixel writer itself, so it is the same. */
	template <class Order> struct ShareWriter
	{
		PixelWriter<Order>& writer;
		int32 share, half, most; ///< most: the largest sum of bytes
		std::vector<uint8> table;
		int32 tableAlpha = -1, lastAlpha = -1;
		uint32 tableWord = 0; ///< the alpha byte in place
		ShareWriter (PixelWriter<Order>& writer, int32 share, int32 half, int32 most)
		: writer (writer), share (share), half (half), most (most)
		{
		}
		Sums sumsOf (int32 r, int32 g, int32 b, int32 a) const
		{
			return Sums {{half + share * r, half + share * g, half + share * b, half + share * a}};
		}
		/** Sums of bytes of red, green, blue and alpha. */
		[[gnu::always_inline]] void write (uint8* target, int32 r, int32 g, int32 b, int32 a)
		{
			if (a != tableAlpha)
			{
				// A table pays off from an alpha sum met twice in a row.
				if (a != lastAlpha || !makeTable (a))
				{
					lastAlpha = a;
					writer.write (target, sumsOf (r, g, b, a));
					return;
				}
			}
			const uint32 word = tableWord | uint32 (table[size_t (r)]) << (8 * writer.channels.red) |
			                    uint32 (table[size_t (g)]) << (8 * writer.channels.green) |
			                    uint32 (table[size_t (b)]) << (8 * writer.channels.blue);
			std::memcpy (target, &word, 4);
		}
		/** A row of pixels from their sums of bytes (four a pixel, at the
		 * offsets of in): as write, with the table's state kept in
		 * registers while the alpha sum stays. */
		template <class Sum, class InOrder>
		void writeAll (uint8* target, const Sum* sum, int32 count, const InOrder& in)
		{
			const Order& o = writer.channels;
			int32 i = 0;
			while (i < count)
			{
				const int32 a = int32 (sum[4 * i + in.alpha]);
				if (a != tableAlpha)
				{
					write (target + 4 * i, int32 (sum[4 * i + in.red]), int32 (sum[4 * i + in.green]),
					       int32 (sum[4 * i + in.blue]), a);
					i++;
					continue;
				}
#if defined(__SSE2__)
				if constexpr (std::is_same_v<Sum, uint16>)
					if (in.red == o.red && in.green == o.green && in.blue == o.blue && in.alpha == o.alpha &&
					    exactInShorts (a))
						if (const int32 done = shorts.writeRun (target + 4 * i, sum + 4 * i, count - i, a, in.alpha))
						{
							i += done;
							continue;
						}
#endif
				// Pixels sharing the table's alpha sum, up to one that does not.
				const uint8* t = table.data ();
				const uint32 base = tableWord;
				const Sum* s = sum + 4 * i;
				uint8* d = target + 4 * i;
				for (; i < count && int32 (s[in.alpha]) == a; i++, s += 4, d += 4)
				{
					const uint32 word = base | uint32 (t[s[in.red]]) << (8 * o.red) |
					                    uint32 (t[s[in.green]]) << (8 * o.green) |
					                    uint32 (t[s[in.blue]]) << (8 * o.blue);
					std::memcpy (d, &word, 4);
				}
			}
		}
#if defined(__SSE2__)
		/** An opaque pixel's colour bytes as the high half of (c + add)
		 * times by, shifted right: eight channels at once. Used for an alpha
		 * sum only where these numbers give the table's byte for every sum
		 * of bytes (found from the table), so no pixel differs. */
		struct ShortRun
		{
			__m128i add, by, shift;
			__m128i alphaByte; ///< 0xFF in the alpha byte of each pixel
			__m128i bytesOf (__m128i first, __m128i second) const
			{
				const __m128i x = _mm_srl_epi16 (_mm_mulhi_epu16 (_mm_add_epi16 (first, add), by), shift);
				const __m128i y = _mm_srl_epi16 (_mm_mulhi_epu16 (_mm_add_epi16 (second, add), by), shift);
				// Saturation clamps at 255 as the writer does.
				return _mm_or_si128 (_mm_packus_epi16 (x, y), alphaByte);
			}
			/** Writes pixels four at a time while all four have alpha sum a
			 * (at alpha offset at); gives how many it wrote. */
			int32 writeRun (uint8* target, const uint16* sum, int32 count, int32 a, int32 at) const
			{
				uint16 lanes[8] = {}, wanted[8] = {};
				lanes[at] = lanes[4 + at] = 0xFFFF;
				wanted[at] = wanted[4 + at] = uint16 (a);
				const __m128i alphaLanes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (lanes));
				const __m128i alphaWanted = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (wanted));
				int32 i = 0;
				for (; i + 4 <= count; i += 4, sum += 16, target += 16)
				{
					const __m128i first = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (sum));
					const __m128i second = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (sum + 8));
					const __m128i same =
					    _mm_and_si128 (_mm_cmpeq_epi16 (_mm_and_si128 (first, alphaLanes), alphaWanted),
					                   _mm_cmpeq_epi16 (_mm_and_si128 (second, alphaLanes), alphaWanted));
					if (_mm_movemask_epi8 (same) != 0xFFFF)
						break;
					_mm_storeu_si128 (reinterpret_cast<__m128i*> (target), bytesOf (first, second));
				}
				return i;
			}
		};
		ShortRun shorts;
		/** Alpha sums looked at for shorts, and whether it serves them. */
		struct Checked
		{
			int32 alpha = -1;
			bool exact = false;
			uint16 add = 0, by = 0, shift = 0;
		};
		Checked checked[4];
		int32 checkedNext = 0, shortsAlpha = -1;

		/** Whether shorts gives the table's bytes for alpha sum a (the
		 * table's, made), set up for it if so. Only an opaque output alpha
		 * is tried: its bytes are the colour's alone. */
		bool exactInShorts (int32 a)
		{
			if (a == shortsAlpha)
				return true;
			const int32 alphaAt = writer.channels.alpha;
			Checked* found = nullptr;
			for (Checked& c : checked)
				if (c.alpha == a)
					found = &c;
			if (!found)
			{
				found = &checked[checkedNext];
				checkedNext = (checkedNext + 1) % 4;
				*found = Checked {a, false, 0, 0, 0};
				if (tableWord == 0xFFu << (8 * alphaAt))
					findShorts (*found);
			}
			if (!found->exact)
				return false;
			shorts.add = _mm_set1_epi16 (int16 (found->add));
			shorts.by = _mm_set1_epi16 (int16 (found->by));
			shorts.shift = _mm_cvtsi32_si128 (found->shift);
			shorts.alphaByte = _mm_set1_epi32 (int32 (0xFFu << (8 * alphaAt)));
			shortsAlpha = a;
			return true;
		}

		/** Numbers add, by and shift with table[c] the high half of
		 * (c + add) * by shifted, for every c up to most (where the table
		 * says 255, at least 255 and below 2^15, which saturation makes
		 * 255): for each add and shift the bounds on by follow from each c
		 * exactly. */
		void findShorts (Checked& into) const
		{
			for (uint32 shift = 0; shift < 4; shift++)
				for (uint32 add = 0; add < 32; add++)
				{
					const uint64 unit = uint64 (1) << (16 + shift);
					uint64 low = 1, high = 0xFFFF;
					for (int32 c = 0; c <= most && low <= high; c++)
					{
						const uint64 x = uint64 (c) + add, t = table[size_t (c)];
						if (x == 0)
						{
							if (t != 0)
								high = 0;
							continue;
						}
						low = std::max (low, (t * unit + x - 1) / x);
						high = std::min (high, ((t < 255 ? t + 1 : 0x8000) * unit - 1) / x);
					}
					if (low <= high)
					{
						into.exact = true, into.add = uint16 (add), into.by = uint16 (low), into.shift = uint16 (shift);
						return;
					}
				}
		}
#endif
		std::vector<uint16> scratch; ///< a row's sums for writeAll
		bool makeTable (int32 a)
		{
			if (most < 0 || most > 255 * 16)
				return false;
			table.resize (size_t (most) + 1);
			uint8 pixel[4];
			for (int32 c = 0; c <= most; c++)
			{
				writer.write (pixel, sumsOf (c, c, c, a));
				table[size_t (c)] = pixel[writer.channels.red];
			}
			tableWord = uint32 (pixel[writer.channels.alpha]) << (8 * writer.channels.alpha);
			tableAlpha = a;
			return true;
		}
	};

	/** The pixels' own order (blue, green, red, alpha in a little-endian
	 * word), known when the code is made: the walks take it almost always,
	 * and fixed offsets keep the per-pixel work in registers. */
	struct NativeOrder
	{
		static constexpr int32 red = 2, green = 1, blue = 0, alpha = 3;
		static bool is (const ChannelOffsets& c)
		{
			return c.red == red && c.green == green && c.blue == blue && c.alpha == alpha;
		}
	};

	static void scaleInOrder (PixelWalk& in, PixelWalk& out, int32 cols, int32 rows, int32 newcols, int32 newrows)
	{
		if (NativeOrder::is (in.channels) && NativeOrder::is (out.channels))
			scale (in, out, NativeOrder {}, NativeOrder {}, cols, rows, newcols, newrows);
		else
			scale (in, out, in.channels, out.channels, cols, rows, newcols, newrows);
	}

	template <class InOrder, class OutOrder>
	static void scale (PixelWalk& in, PixelWalk& out, const InOrder& ci, const OutOrder& tc, int32 cols, int32 rows,
	                   int32 newcols, int32 newrows)
	{
		int32 SCALE = 4096;
		if (cols < 4097)
		{
			int32 p = 4096;
			while (p > 1 && cols * p > 4096)
				p /= 2;
			SCALE = cols * p;
		}
		const int32 HALFSCALE = SCALE / 2;
		const int32 sxscale = truncate (double (newcols) / cols * SCALE);
		const int32 syscale = truncate (double (newrows) / rows * SCALE);
		const int32 inIndex[4] = {ci.red, ci.green, ci.blue, ci.alpha};
		PixelWriter<OutOrder> writer (tc, SCALE);

		// The row sums are kept in the pixels' own byte order (a channel's
		// sum at its byte), so adding a row is one straight walk.
		const size_t units = size_t (cols) * 4;
		std::vector<int32> accumulators (units, HALFSCALE);
		std::vector<uint8> temporary (rows != newrows ? units : 0);
		// The temporary row is laid out like the output's pixels.
		const int32 tempIndex[4] = {tc.red, tc.green, tc.blue, tc.alpha};

		// Whole-number reductions whose share divides the scale: each output
		// row (column) takes that many whole rows (columns) at one share, as
		// the walks below give them.
		auto wholeOf = [SCALE] (int32 from, int32 to, int32 share) {
			return to >= 1 && to < from && from % to == 0 && share > 0 && share * (from / to) == SCALE ? from / to
			                                                                                            : 0;
		};
		const int32 rowsPer = wholeOf (rows, newrows, syscale), colsPer = wholeOf (cols, newcols, sxscale);
		ShareWriter<OutOrder> rowWriter (writer, syscale, HALFSCALE, 255 * rowsPer);
		ShareWriter<OutOrder> columnWriter (writer, sxscale, HALFSCALE, 255 * colsPer);
		// Sums of at most 16 bytes (a step reduces by 16 at most) fit 16 bits,
		// twice as many a vector as 32-bit sums.
		std::vector<uint16> byteSums (rowsPer ? units : 0);

		int32 rowsRead = 0;
		int32 fracrowleft = syscale;
		bool needtoreadrow = true;
		int32 fracrowtofill = SCALE;
		const uint8* current = nullptr;
		auto readRow = [&] { current = in.row (rowsRead++); };

		for (int32 outRow = 0; outRow < newrows; outRow++)
		{
			const uint8* row = nullptr;
			const int32* rowIndex = inIndex;
			const bool untouched = rows == newrows;
			if (rows == newrows)
			{
				readRow ();
				row = current;
			}
			else if (rowsPer)
			{
				uint16* sum = byteSums.data ();
				// The first row sets the sums, the others add to them.
				if (const uint8* source = rowsRead < rows ? in.row (rowsRead++) : nullptr)
					std::copy (source, source + units, sum);
				else
					std::fill (byteSums.begin (), byteSums.end (), uint16 (0));
				for (int32 r = 1; r < rowsPer; r++)
					if (const uint8* source = rowsRead < rows ? in.row (rowsRead++) : nullptr)
						for (size_t u = 0; u < units; u++)
							sum[u] = uint16 (sum[u] + source[u]);
				rowWriter.writeAll (temporary.data (), sum, cols, ci);
				row = temporary.data ();
				rowIndex = tempIndex;
			}
			else
			{
				while (fracrowleft < fracrowtofill)
				{
					if (needtoreadrow && rowsRead < rows)
						readRow ();
					if (current)
					{
						int32* sum = accumulators.data ();
						const uint8* source = current;
						const int32 fraction = fracrowleft;
						for (size_t u = 0; u < units; u++)
							sum[u] += fraction * source[u];
					}
					fracrowtofill -= fracrowleft;
					fracrowleft = syscale;
					needtoreadrow = true;
				}
				if (needtoreadrow && rowsRead < rows)
				{
					readRow ();
					needtoreadrow = false;
				}
				int32* sum = accumulators.data ();
				const uint8* pixel = current;
				// Without a row the last part adds nothing.
				const int32 fill = current ? fracrowtofill : 0;
				static const uint8 kNoPixel[4] = {};
				const int32 i0 = ci.red, i1 = ci.green, i2 = ci.blue, i3 = ci.alpha;
				uint8* written = temporary.data ();
				for (int32 col = 0; col < cols; col++, sum += 4, written += 4)
				{
					const uint8* p = pixel ? pixel + 4 * col : kNoPixel;
					const Sums sums {{sum[i0] + fill * p[i0], sum[i1] + fill * p[i1], sum[i2] + fill * p[i2],
					                  sum[i3] + fill * p[i3]}};
					sum[0] = sum[1] = sum[2] = sum[3] = HALFSCALE;
					writer.write (written, sums);
				}
				fracrowleft -= fracrowtofill;
				if (fracrowleft == 0)
				{
					fracrowleft = syscale;
					needtoreadrow = true;
				}
				fracrowtofill = SCALE;
				row = temporary.data ();
				rowIndex = tempIndex;
			}
			uint8* target = out.row (outRow);
			if (!row || !target)
				continue;
			if (newcols == cols)
			{
				if (std::equal (rowIndex, rowIndex + 4, tempIndex))
					std::memcpy (target, row, size_t (newcols) * 4);
				else
					for (int32 col = 0; col < cols; col++)
						for (int32 k = 0; k < 4; k++)
							target[4 * col + tempIndex[k]] = row[4 * col + rowIndex[k]];
				continue;
			}
			if (untouched)
				scaleRow (writer, columnWriter, colsPer, ci, row, target, cols, newcols, sxscale, SCALE);
			else
				scaleRow (writer, columnWriter, colsPer, tc, row, target, cols, newcols, sxscale, SCALE);
		}
	}

	/** One row of the order given to the output's columns. */
	template <class Writer, class Whole, class RowOrder>
	static void scaleRow (Writer& writer, Whole& whole, int32 per, const RowOrder& order, const uint8* row,
	                      uint8* target, int32 cols, int32 newcols, int32 sxscale, int32 SCALE)
	{
		const int32 HALFSCALE = SCALE / 2;
		const int32 i0 = order.red, i1 = order.green, i2 = order.blue, i3 = order.alpha;
		// A whole-number reduction (per columns an output pixel).
		if (per)
		{
			// The sums first (bytes in place, at most 16 a sum), then the
			// pixels from them in one pass.
			whole.scratch.resize (size_t (newcols) * 4);
			uint16* sums = whole.scratch.data ();
			const uint8* pixel = row;
			int32 outCol = 0;
#if defined(__SSE2__)
			// Two neighbours' bytes widened and added at once (an even count:
			// pairs of pixels in the low and high halves).
			const __m128i zero = _mm_setzero_si128 ();
			if (per == 2)
				for (; outCol + 2 <= newcols; outCol += 2, sums += 8, pixel += 16)
				{
					const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixel));
					const __m128i lo = _mm_unpacklo_epi8 (v, zero), hi = _mm_unpackhi_epi8 (v, zero);
					_mm_storeu_si128 (reinterpret_cast<__m128i*> (sums),
					                  _mm_add_epi16 (_mm_unpacklo_epi64 (lo, hi), _mm_unpackhi_epi64 (lo, hi)));
				}
			else if (per % 2 == 0)
				for (; outCol < newcols; outCol++, sums += 4)
				{
					__m128i both = zero;
					for (int32 i = 0; i < per; i += 2, pixel += 8)
						both = _mm_add_epi16 (
						    both, _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (pixel)), zero));
					_mm_storel_epi64 (reinterpret_cast<__m128i*> (sums),
					                  _mm_add_epi16 (both, _mm_unpackhi_epi64 (both, both)));
				}
#endif
			for (; outCol < newcols; outCol++, sums += 4)
			{
				uint16 c[4] = {pixel[0], pixel[1], pixel[2], pixel[3]};
				pixel += 4;
				for (int32 i = 1; i < per; i++, pixel += 4)
					for (int32 k = 0; k < 4; k++)
						c[k] = uint16 (c[k] + pixel[k]);
				std::memcpy (sums, c, sizeof c);
			}
			whole.writeAll (target, whole.scratch.data (), newcols, order);
			return;
		}
		int32 fraccoltofill = SCALE;
		Sums sums {{HALFSCALE, HALFSCALE, HALFSCALE, HALFSCALE}};
		bool needcol = false;
		int32 outCol = 0;
		auto add = [&] (int32 fraction, const uint8* pixel) {
			sums.c[0] += fraction * pixel[i0];
			sums.c[1] += fraction * pixel[i1];
			sums.c[2] += fraction * pixel[i2];
			sums.c[3] += fraction * pixel[i3];
		};
		auto next = [&] {
			outCol++;
			sums = Sums {{HALFSCALE, HALFSCALE, HALFSCALE, HALFSCALE}};
		};
		auto write = [&] {
			if (outCol < newcols)
				writer.write (target + 4 * outCol, sums);
		};
		for (int32 col = 0; col < cols; col++)
		{
			const uint8* pixel = row + 4 * col;
			int32 fraccolleft = sxscale;
			while (fraccolleft >= fraccoltofill)
			{
				if (needcol)
					next ();
				add (fraccoltofill, pixel);
				write ();
				fraccolleft -= fraccoltofill;
				fraccoltofill = SCALE;
				needcol = true;
			}
			if (fraccolleft > 0)
			{
				if (needcol)
				{
					next ();
					needcol = false;
				}
				add (fraccolleft, pixel);
				fraccoltofill -= fraccolleft;
			}
		}
		if (fraccoltofill > 0)
			add (fraccoltofill, row + 4 * (cols - 1));
		if (!needcol)
			write ();
	}
};

} // namespace

FilterBase* makeGeometricFilter (const char8* name, IFactory* factory)
{
	if (std::strcmp (name, "Mirror") == 0)
		return new Mirror (factory);
	if (std::strcmp (name, "Rotate") == 0)
		return new Rotate (factory);
	if (std::strcmp (name, "PNMScale") == 0)
		return new PNMScale (factory);
	return nullptr;
}

} // namespace BitmapFilterImplementation
} // namespace Graphics
