// Text shortening, wrapped layout, tiled textures and the offscreen blit
// against what a user would pick instead, in one run:
// - 100,000 distinct texts shortened to a width in each of the five ways
//   (keep the end, spaces then middle, path, letters, by width; 120 pixels,
//   80 for letters and by width, the narrow buttons' case; slash-separated
//   texts for the path) against a plain Pango layout ellipsizing each to
//   the same width (at the end for the first way, else in the middle).
//   Distinct texts, more than the fonts' width cache holds, so that no
//   measurement of a run is remembered from the one before;
// - 10,000 texts laid out wrapped to a width by UFormatString against a
//   Pango layout wrapping each at words;
// - a 400 x 240 tiled texture of a 32 x 32 bitmap through a view's port
//   against one Cairo fill with a repeating pattern;
// - a 256 x 256 bitmap drawn through the offscreen device against direct
//   Cairo painting it onto a surface of the same pixels.
#include "core/fstring.h"
#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uformatstring.h"
#include "ui/graphics/utextshortening.h"
#include "ui/graphics/utexture.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <string>
#include <vector>

namespace
{

constexpr int kLayoutTexts = 10000;
constexpr int kShortenWidth = 120;
constexpr int kWrapWidth = 200;

const char* const kWords[] = {"Stage", "Left", "Vocal", "Microphone", "Take", "Drum", "Overhead", "Room",
                              "Bass", "DI", "Guitar", "Amp", "Keys", "Ambience", "Audience", "Click"};

// Text i is picked by arithmetic alone, so two calls with the same arguments give the same list
// and both sides of a comparison see equal input. With four words, text 0 takes words 0, 3, 6 and
// 9: "Stage Microphone Overhead DI 0", or "/Stage/Microphone/Overhead/DI/0.wav" as a path.
std::vector<std::string> layoutTexts8 (int wordsPerText, int count = kLayoutTexts, bool path = false)
{
	std::vector<std::string> out;
	const char separator = path ? '/' : ' ';
	for (int i = 0; i < count; i++)
	{
		std::string t = path ? "/" : "";
		for (int w = 0; w < wordsPerText; w++)
		{
			if (w)
				t += separator;
			// i * 7 alone would repeat its word choice after 16 texts; i / 16 shifts it by one
			// word each time. Text 16 starts at (112 + 0 + 1) % 16 = 1, "Left", where text 0
			// starts with "Stage".
			t += kWords[(i * 7 + w * 3 + i / 16) % 16];
		}
		// The running number is what makes the texts distinct, since the word choices themselves
		// come round again.
		t += separator + std::to_string (i) + (path ? ".wav" : "");
		out.push_back (t);
	}
	return out;
}

constexpr int kShortenTexts = 100000;

/** The width of a way of shortening in the benchmark. */
int shortenWidthOf (int mode)
{
	// Relies on the order of the mode constants: kShortenLetters and the modes above it get 80,
	// the ones below it kShortenWidth.
	return mode >= kShortenLetters ? 80 : kShortenWidth;
}

// Widens byte by byte without decoding UTF-8. That is right for the ASCII texts made above; a byte
// past 0x7F would not become its character.
std::vector<std::u16string> wide (const std::vector<std::string>& texts)
{
	std::vector<std::u16string> out;
	for (const std::string& t : texts)
		out.emplace_back (t.begin (), t.end ());
	return out;
}

// The caller owns the layout and gives it back with g_object_unref. The layout keeps its own copy
// of the font description, so the description can be freed here. "12px" is a size in pixels, not
// points, to match the size 12 given to UFont.
PangoLayout* plainLayout (cairo_t* cr)
{
	PangoLayout* layout = pango_cairo_create_layout (cr);
	PangoFontDescription* description = pango_font_description_from_string ("DejaVu Sans 12px");
	pango_layout_set_font_description (layout, description);
	pango_font_description_free (description);
	return layout;
}

// The texts, the bitmap and the device are made before the timed loop, so the time covers the copy
// into a String and the shortening. The argument is the shortening mode, one result per mode.
void BM_ShortenTexts (benchmark::State& state)
{
	const int mode = int (state.range (0));
	const std::vector<std::u16string> texts = wide (layoutTexts8 (4, kShortenTexts, mode == kShortenPath));
	// The device needs a bitmap behind it, but nothing is drawn here, so 16 x 16 is enough.
	auto target = IPtr<UBitmap>::adopt (new UBitmap (UPoint (16, 16), 0));
	UOffscreen device (target.get ());
	device.setFont (UFont (u"DejaVu Sans", 12));
	int64 length = 0;
	for (auto _ : state)
		for (const std::u16string& t : texts)
		{
			// A fresh String for each text, so that every pass starts from the full text again and
			// not from one shortened before.
			String text (t.c_str ());
			shortenText (device, text, URect (0, 0, shortenWidthOf (mode), 16), mode);
			length += text.length ();
		}
	benchmark::DoNotOptimize (length);
	// Items are texts, not passes, so the reported rate is texts per second and can be compared
	// with the Pango run.
	state.SetItemsProcessed (state.iterations () * kShortenTexts);
}
// Both ends of the range count: five runs, modes 0 to 4.
BENCHMARK (BM_ShortenTexts)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

void BM_PangoEllipsize (benchmark::State& state)
{
	const int mode = int (state.range (0));
	const std::vector<std::string> texts = layoutTexts8 (4, kShortenTexts, mode == kShortenPath);
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 16, 16);
	cairo_t* cr = cairo_create (surface);
	PangoLayout* layout = plainLayout (cr);
	// Pango takes widths in units of 1/PANGO_SCALE pixel. With a scale of 1024, 120 pixels become
	// 122880.
	pango_layout_set_width (layout, shortenWidthOf (mode) * PANGO_SCALE);
	pango_layout_set_ellipsize (layout, mode == kShortenKeepEnd ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_MIDDLE);
	int64 width = 0;
	for (auto _ : state)
		for (const std::string& t : texts)
		{
			// Setting the text only invalidates the layout. The work happens when the size is
			// asked for, so without the size call below the loop would time little more than a
			// string copy.
			pango_layout_set_text (layout, t.c_str (), -1);
			int w = 0, h = 0;
			pango_layout_get_pixel_size (layout, &w, &h);
			width += w;
		}
	// Consuming the sum keeps the compiler from dropping the size it was added up from.
	benchmark::DoNotOptimize (width);
	state.SetItemsProcessed (state.iterations () * kShortenTexts);
	g_object_unref (layout);
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_PangoEllipsize)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

void BM_FormatStringWrap (benchmark::State& state)
{
	const std::vector<std::u16string> texts = wide (layoutTexts8 (12));
	UFont font (u"DejaVu Sans", 12);
	int64 lines = 0;
	for (auto _ : state)
		for (const std::u16string& t : texts)
		{
			// The object is built inside the loop, so each text is broken into lines anew; font
			// and texts are reused between passes.
			UFormatString layout (t.c_str (), URect (0, 0, kWrapWidth, 10), font);
			lines += layout.countLines ();
		}
	benchmark::DoNotOptimize (lines);
	state.SetItemsProcessed (state.iterations () * kLayoutTexts);
}
BENCHMARK (BM_FormatStringWrap)->Unit (benchmark::kMillisecond);

void BM_PangoWrap (benchmark::State& state)
{
	const std::vector<std::string> texts = layoutTexts8 (12);
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 16, 16);
	cairo_t* cr = cairo_create (surface);
	PangoLayout* layout = plainLayout (cr);
	pango_layout_set_width (layout, kWrapWidth * PANGO_SCALE);
	pango_layout_set_wrap (layout, PANGO_WRAP_WORD);
	int64 lines = 0;
	for (auto _ : state)
		for (const std::string& t : texts)
		{
			pango_layout_set_text (layout, t.c_str (), -1);
			// Asking for the line count is what makes Pango break the text into lines;
			// pango_layout_set_text alone would leave that undone.
			lines += pango_layout_get_line_count (layout);
		}
	benchmark::DoNotOptimize (lines);
	state.SetItemsProcessed (state.iterations () * kLayoutTexts);
	g_object_unref (layout);
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_PangoWrap)->Unit (benchmark::kMillisecond);

std::vector<uint32> tileWords ()
{
	std::vector<uint32> words;
	// The product wraps modulo 2^32, its upper 24 bits become the colour and the alpha is set to
	// 0xFF. For i = 1 the product is 0x9E3779B1 and the pixel 0xFF9E3779. With full alpha,
	// premultiplied and plain values are the same, so the words suit both the bitmaps and Cairo.
	for (int i = 0; i < 32 * 32; i++)
		words.push_back (0xFF000000u | uint32 (i * 2654435761u) >> 8);
	return words;
}

// Fills the bitmap row by row from words and starts over when they run out. 1024 words fill a 32 x
// 32 bitmap once; in a 256 x 256 one they repeat every four rows. words must not be empty, as its
// size is the divisor.
IPtr<UBitmap> bitmapOf (int w, int h, const std::vector<uint32>& words)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (w, h), 0));
	// The rows are reached through getRow, so the loop does not depend on how far apart they lie
	// in memory.
	UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kWritePremultiplied);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			reinterpret_cast<uint32*> (access.getRow (y))[x] = words[size_t ((y * w + x) % words.size ())];
	return bitmap;
}

void BM_TiledTexture (benchmark::State& state)
{
	auto tile = bitmapOf (32, 32, tileWords ());
	auto target = IPtr<UBitmap>::adopt (new UBitmap (UPoint (400, 240), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (target.get ()));
	auto texture = IPtr<UTexture>::adopt (createTexture (tile.get (), UTexture::kTiled, UTexture::kAlignParent, 255));
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 400, 240)));
	auto* view = new UTextureView (URect (0, 0, 400, 240), texture.get ());
	root->addView (view);
	root->setDrawDevice (device.get ());
	for (auto _ : state)
		view->draw (URect (0, 0, 400, 240));
	// Takes the device off the view tree before the smart pointers let go of root, texture and
	// device.
	root->setDrawDevice (nullptr);
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_TiledTexture)->Unit (benchmark::kMicrosecond);

void BM_CairoPatternFill (benchmark::State& state)
{
	std::vector<uint32> words = tileWords ();
	// The surface reads the pixels straight from words, so the vector must neither grow nor go
	// away before image is destroyed at the end. The stride of 128 is 32 pixels of 4 bytes.
	cairo_surface_t* image =
	    cairo_image_surface_create_for_data (reinterpret_cast<unsigned char*> (words.data ()), CAIRO_FORMAT_ARGB32, 32, 32, 128);
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 400, 240);
	cairo_t* cr = cairo_create (surface);
	cairo_pattern_t* pattern = cairo_pattern_create_for_surface (image);
	cairo_pattern_set_extend (pattern, CAIRO_EXTEND_REPEAT);
	for (auto _ : state)
	{
		// cairo_fill clears the current path, so the rectangle has to be added again in each pass.
		cairo_set_source (cr, pattern);
		cairo_rectangle (cr, 0, 0, 400, 240);
		cairo_fill (cr);
	}
	// Completes drawing that may still be pending on the surface before the benchmark ends.
	cairo_surface_flush (surface);
	state.SetItemsProcessed (state.iterations ());
	cairo_pattern_destroy (pattern);
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
	cairo_surface_destroy (image);
}
BENCHMARK (BM_CairoPatternFill)->Unit (benchmark::kMicrosecond);

void BM_OffscreenBlit (benchmark::State& state)
{
	auto source = bitmapOf (256, 256, tileWords ());
	auto target = IPtr<UBitmap>::adopt (new UBitmap (UPoint (256, 256), 0));
	UOffscreen device (target.get ());
	// The clip covers the whole target, so the blit writes all 256 x 256 pixels, as the Cairo run
	// does.
	device.setClipRect (URect (0, 0, 256, 256));
	for (auto _ : state)
		device.drawBitmap (source.get (), UPoint (0, 0), 0);
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_OffscreenBlit)->Unit (benchmark::kMicrosecond);

void BM_CairoBlit (benchmark::State& state)
{
	const std::vector<uint32> tile = tileWords ();
	std::vector<uint32> words;
	// i % 1024 gives the pixels that bitmapOf (256, 256, ...) writes, so both blits copy the same
	// picture.
	for (int i = 0; i < 256 * 256; i++)
		words.push_back (tile[size_t (i % 1024)]);
	// Reads from words without copying, so words must outlive image. The stride of 1024 is 256
	// pixels of 4 bytes.
	cairo_surface_t* image = cairo_image_surface_create_for_data (reinterpret_cast<unsigned char*> (words.data ()),
	                                                              CAIRO_FORMAT_ARGB32, 256, 256, 1024);
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 256, 256);
	cairo_t* cr = cairo_create (surface);
	for (auto _ : state)
	{
		cairo_set_source_surface (cr, image, 0, 0);
		cairo_rectangle (cr, 0, 0, 256, 256);
		cairo_fill (cr);
	}
	cairo_surface_flush (surface);
	state.SetItemsProcessed (state.iterations ());
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
	cairo_surface_destroy (image);
}
BENCHMARK (BM_CairoBlit)->Unit (benchmark::kMicrosecond);

} // namespace
