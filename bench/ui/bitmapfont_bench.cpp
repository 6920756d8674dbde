// 1,000 short texts (track names and levels) measured and drawn with a
// bitmap font (95 glyphs of 8 × 12 on one sheet) onto an offscreen bitmap,
// against what a user would pick instead: Pango laying out, measuring and
// drawing the same texts with Cairo on a surface of the same size.
#include "core/iptr.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ucolor.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

namespace
{

constexpr int kTexts = 1000;

// Text i = 57 gives "Track 58  -9.7 dB" (57 % 48 = 9, 57 % 10 = 7). The characters are all ASCII,
// so widening them one by one yields valid UTF-16.
std::vector<std::u16string> sampleTexts ()
{
	std::vector<std::u16string> texts;
	for (int i = 0; i < kTexts; i++)
	{
		std::string text =
		    "Track " + std::to_string (i + 1) + "  -" + std::to_string (i % 48) + "." + std::to_string (i % 10) + " dB";
		texts.emplace_back (text.begin (), text.end ());
	}
	return texts;
}

// Derived from sampleTexts so that both benchmarks work on identical strings; narrowing each unit
// to a char loses nothing because the texts are ASCII.
std::vector<std::string> sampleTexts8 ()
{
	std::vector<std::string> texts;
	for (const std::u16string& text : sampleTexts ())
		texts.emplace_back (text.begin (), text.end ());
	return texts;
}

void BM_BitmapFontTexts (benchmark::State& state)
{
	const std::vector<std::u16string> texts = sampleTexts ();
	// 19 columns by 5 rows of 8 x 12 cells make the 95 glyphs, a sheet of 152 x 60.
	auto sheet = IPtr<UBitmap>::adopt (new UBitmap (UPoint (19 * 8, 5 * 12), 0));
	sheet->colorize (UColor (0xFFE0E0E0u), 0);
	auto font = IPtr<UBitmapFont>::adopt (UBitmapFont::create (sheet.get (), u"standard", 19, 0));
	auto target = IPtr<UBitmap>::adopt (new UBitmap (UPoint (512, 64), 0));
	UOffscreen device (target.get ());
	int64 width = 0;
	for (auto _ : state)
		for (int i = 0; i < kTexts; i++)
		{
			width += font->getStringWidth (texts[size_t (i)].c_str ());
			// Rows start at y = 0, 14, 28 and 42, so the lowest 12-pixel glyphs end at 54, inside
			// the 64-pixel target.
			font->drawStringAt (texts[size_t (i)].c_str (), &device, UPoint (4, (i % 4) * 14), 0);
		}
	// Using the sum keeps the compiler from dropping the width measurements as dead code.
	benchmark::DoNotOptimize (width);
	state.SetItemsProcessed (state.iterations () * kTexts);
}
BENCHMARK (BM_BitmapFontTexts)->Unit (benchmark::kMicrosecond);

void BM_PangoTexts (benchmark::State& state)
{
	// Texts, surface, layout and font are set up once, outside the timed loop.
	const std::vector<std::string> texts = sampleTexts8 ();
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 512, 64);
	cairo_t* cr = cairo_create (surface);
	PangoLayout* layout = pango_cairo_create_layout (cr);
	PangoFontDescription* description = pango_font_description_from_string ("DejaVu Sans 10");
	pango_layout_set_font_description (layout, description);
	cairo_set_source_rgb (cr, 0.9, 0.9, 0.9);
	int64 width = 0;
	for (auto _ : state)
		for (int i = 0; i < kTexts; i++)
		{
			// New text discards the previous line layout, so each pass lays out afresh; measuring
			// and drawing then share that result. The -1 means the string is nul-terminated.
			pango_layout_set_text (layout, texts[size_t (i)].c_str (), -1);
			int w = 0, h = 0;
			pango_layout_get_pixel_size (layout, &w, &h);
			width += w;
			cairo_move_to (cr, 4, (i % 4) * 14);
			pango_cairo_show_layout (cr, layout);
		}
	benchmark::DoNotOptimize (width);
	state.SetItemsProcessed (state.iterations () * kTexts);
	// The layout keeps its own copy of the description, so this one is freed separately.
	pango_font_description_free (description);
	g_object_unref (layout);
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_PangoTexts)->Unit (benchmark::kMicrosecond);

} // namespace
