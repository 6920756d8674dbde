// The bitmap filters on a 1,024 × 1,024 bitmap beside what a user would pick
// instead: "PNMScale" (to 512 × 512) against Cairo's scaled painting,
// "Rotate" (an eighth of a turn) against Cairo's rotated painting, and
// "AdjustHSL" and "Tint" against a plain per-pixel loop over the same words
// (a luminance-weighted recolouring, the least a per-pixel colour filter
// does). Each iteration sets the input, which discards the last output, and
// reads the output "Bitmap".
#include "core/fvariant.h"
#include "core/iptr.h"
#include "platform/graphics/graphicsvector.h"
#include "platform/graphics/igraphics.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cmath>
#include <vector>

using namespace Graphics;

namespace
{

constexpr int kSide = 1024;

struct Input
{
	IPtr<IFactory> factory = IPtr<IFactory>::adopt (createPlatformGraphicsFactory ("default"));
	IPtr<IBitmap> bitmap = IPtr<IBitmap>::adopt (factory->getBitmapFactory ()->createBitmap ({kSide, kSide}));

	Input ()
	{
		auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kWritePremultiplied));
		for (int y = 0; y < kSide; y++)
		{
			auto* row = static_cast<uint32*> (access->getScanline (uint32 (y)));
			for (int x = 0; x < kSide; x++)
				row[x] = 0xFF000000u | uint32 (x & 0xFF) << 16 | uint32 (y & 0xFF) << 8 | uint32 ((x ^ y) & 0xFF);
		}
	}

	IPtr<IBitmapFilter> filter (const char* name)
	{
		return IPtr<IBitmapFilter>::adopt (factory->getBitmapFilterFactory ()->createFilter (name));
	}
};

void runFilter (benchmark::State& state, IBitmapFilter* filter, IBitmap* input)
{
	for (auto _ : state)
	{
		filter->setParameter ("Bitmap", FVariant (static_cast<FUnknown*> (input), false));
		FVariant output;
		if (filter->getParameter ("Bitmap", output, true) != kResultOk)
			state.SkipWithError ("no output");
		benchmark::DoNotOptimize (output.object);
	}
	state.SetItemsProcessed (state.iterations () * kSide * kSide);
}

struct CairoSource
{
	Input input;
	cairo_surface_t* source = nullptr;

	CairoSource ()
	{
		void* face = nullptr;
		input.bitmap->queryInterface (IQuartzBitmap::iid, &face);
		auto quartz = IPtr<IQuartzBitmap>::adopt (static_cast<IQuartzBitmap*> (face));
		source = cairo_surface_reference (quartz->getNativeImage ());
	}
	~CairoSource () { cairo_surface_destroy (source); }
};

void Filter_PNMScale (benchmark::State& state)
{
	Input in;
	auto filter = in.filter ("PNMScale");
	auto size = IPtr<Vector>::adopt (new Vector (kSide / 2, kSide / 2));
	filter->setParameter ("destinationSize", FVariant (static_cast<IVector*> (size.get ()), false));
	runFilter (state, filter.get (), in.bitmap.get ());
}
BENCHMARK (Filter_PNMScale)->Unit (benchmark::kMillisecond);

/** Paints the source into a new surface of that side through the transform
 * and filter set by place (cr), every iteration. */
template <class Place> void paintWithCairo (benchmark::State& state, int side, cairo_filter_t filter, Place place)
{
	CairoSource c;
	for (auto _ : state)
	{
		cairo_surface_t* target = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, side, side);
		cairo_t* cr = cairo_create (target);
		place (cr);
		cairo_set_source_surface (cr, c.source, 0, 0);
		cairo_pattern_set_filter (cairo_get_source (cr), filter);
		cairo_paint (cr);
		cairo_destroy (cr);
		cairo_surface_flush (target);
		benchmark::DoNotOptimize (cairo_image_surface_get_data (target));
		cairo_surface_destroy (target);
	}
	state.SetItemsProcessed (state.iterations () * kSide * kSide);
}

void Cairo_ScaleGood (benchmark::State& state)
{
	paintWithCairo (state, kSide / 2, CAIRO_FILTER_GOOD, [] (cairo_t* cr) { cairo_scale (cr, 0.5, 0.5); });
}
BENCHMARK (Cairo_ScaleGood)->Unit (benchmark::kMillisecond);

void Filter_Rotate (benchmark::State& state)
{
	Input in;
	auto filter = in.filter ("Rotate");
	filter->setParameter ("angle", FVariant (0.125));
	filter->setParameter ("interpolation", FVariant (1.0));
	runFilter (state, filter.get (), in.bitmap.get ());
}
BENCHMARK (Filter_Rotate)->Unit (benchmark::kMillisecond);

void Cairo_Rotate (benchmark::State& state)
{
	paintWithCairo (state, kSide, CAIRO_FILTER_BILINEAR, [] (cairo_t* cr) {
		cairo_translate (cr, kSide / 2.0, kSide / 2.0);
		cairo_rotate (cr, M_PI / 4);
		cairo_translate (cr, -kSide / 2.0, -kSide / 2.0);
	});
}
BENCHMARK (Cairo_Rotate)->Unit (benchmark::kMillisecond);

void Filter_AdjustHSL (benchmark::State& state)
{
	Input in;
	auto filter = in.filter ("AdjustHSL");
	filter->setParameter ("hueOffset", FVariant (0.6));
	filter->setParameter ("luminanceShift", FVariant (0.55));
	runFilter (state, filter.get (), in.bitmap.get ());
}
BENCHMARK (Filter_AdjustHSL)->Unit (benchmark::kMillisecond);

void Filter_Tint (benchmark::State& state)
{
	Input in;
	auto filter = in.filter ("Tint");
	filter->setParameter ("color", FVariant (int64 (0xFF3080C0)));
	filter->setParameter ("factor", FVariant (0.8));
	runFilter (state, filter.get (), in.bitmap.get ());
}
BENCHMARK (Filter_Tint)->Unit (benchmark::kMillisecond);

// A plain loop over the pixel words into a new buffer: each pixel's
// luminance scales a tint colour, mixed with the pixel by a factor.
void PlainLoop_Recolour (benchmark::State& state)
{
	Input in;
	auto access = IPtr<IBitmapPixelAccessor>::adopt (in.bitmap->createPixelAccess (kReadPremultiplied));
	std::vector<uint32> target (size_t (kSide) * kSide);
	const float tint[3] = {0.19f, 0.5f, 0.75f}, f = 0.8f;
	for (auto _ : state)
	{
		for (int y = 0; y < kSide; y++)
		{
			auto* row = static_cast<const uint32*> (access->getScanline (uint32 (y)));
			uint32* out = target.data () + size_t (y) * kSide;
			for (int x = 0; x < kSide; x++)
			{
				uint32 p = row[x];
				float r = float ((p >> 16) & 0xFF), g = float ((p >> 8) & 0xFF), b = float (p & 0xFF);
				float l = (r * 0.349f + g * 0.537f + b * 0.114f) / 0.5f;
				uint32 R = uint32 (std::fmin (255.f, tint[0] * l * f + r * (1 - f)));
				uint32 G = uint32 (std::fmin (255.f, tint[1] * l * f + g * (1 - f)));
				uint32 B = uint32 (std::fmin (255.f, tint[2] * l * f + b * (1 - f)));
				out[x] = (p & 0xFF000000u) | R << 16 | G << 8 | B;
			}
		}
		benchmark::DoNotOptimize (target.data ());
	}
	state.SetItemsProcessed (state.iterations () * kSide * kSide);
}
BENCHMARK (PlainLoop_Recolour)->Unit (benchmark::kMillisecond);

} // namespace
