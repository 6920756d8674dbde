/*
 * Checks row layout, refused sizes, alpha conversion, surface lifetime and icon plotting of the
 * bitmaps. Tests write through one accessor, let it go at the end of a block so that its release
 * converts the buffer and marks the change, then read through a new accessor or the native image.
 * Expected pixels are exact, since the conversions round in a fixed way.
 */
#include "core/iptr.h"
#include "qbitmap.h"

#include <cairo.h>
#include <cstring>
#include <gtest/gtest.h>

using namespace Graphics;

namespace
{

IPtr<QBitmap> makeBitmap (double w, double h)
{
	return IPtr<QBitmap>::adopt (QBitmap::createBitmapOfSize (w, h));
}

// Reads the pixel as one native 32-bit word, so expected values are written 0xAARRGGBB on either
// byte order. The row must exist: a null scanline is not caught.
uint32* pixelAt (IBitmapPixelAccessor* access, int x, int y)
{
	return static_cast<uint32*> (access->getScanline (static_cast<uint32> (y))) + x;
}

} // namespace

TEST (Bitmap, RowsAreAlignedTo16Bytes)
{
	struct Case
	{
		double width;
		uint64 rowBytes;
	};
	// 10.9 × 4 = 43.6 truncates to 43 and rounds up to 48; 13 × 4 = 52 goes on to 64.
	for (Case c : {Case{1, 16}, Case{10, 48}, Case{10.9, 48}, Case{12, 48}, Case{13, 64}})
		EXPECT_EQ (c.rowBytes, QBitmap::rowBytesForWidth (c.width)) << c.width;

	auto bitmap = makeBitmap (10, 5);
	ASSERT_TRUE (bitmap);
	auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadPremultiplied));
	ASSERT_TRUE (access);
	EXPECT_EQ (48, access->getRowBytes ());
	auto* first = static_cast<uint8*> (access->getScanline (0));
	EXPECT_EQ (0u, reinterpret_cast<uintptr_t> (first) % 16);
	EXPECT_EQ (first + 192, access->getScanline (4));
	EXPECT_EQ (nullptr, access->getScanline (5));
	// All 5 rows × 48 bytes are checked, the 8 padding bytes after each row's 40 included.
	for (int i = 0; i < 240; i++)
		ASSERT_EQ (0, first[i]);
	EXPECT_EQ (kNativeByteOrder == kLittleEndian ? kPixelBGRA : kPixelARGB, access->getPixelFormat ());
}

TEST (Bitmap, UnusableSizesAreRefused)
{
	// 0.5 is positive yet less than one pixel; the NaN sizes fail because the code asks for !(side
	// >= 1).
	for (SizeD size : {SizeD{0, 10}, SizeD{0.5, 10}, SizeD{10, 0}, SizeD{-3, 4}, SizeD{40000, 1}, SizeD{1, 40000},
	                   SizeD{__builtin_nan (""), 1}, SizeD{1, __builtin_nan ("")}})
		EXPECT_FALSE (makeBitmap (size.width, size.height)) << size.width << " x " << size.height;
}

TEST (Bitmap, StraightAccessRoundTripsEveryPremultipliedPixel)
{
	// Row a, column c holds the premultiplied grey (c, a) for every c <= a.
	auto bitmap = makeBitmap (256, 256);
	{
		auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kWritePremultiplied));
		for (uint32 a = 0; a < 256; a++)
			for (uint32 c = 0; c <= a; c++)
				*pixelAt (access.get (), int (c), int (a)) = (a << 24) | (c << 16) | (c << 8) | c;
	}
	{
		auto straight = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kWriteStraight));
		// Opaque pixels read as they are; half-transparent ones un-premultiplied.
		EXPECT_EQ (0xFF808080u, *pixelAt (straight.get (), 128, 255));
		EXPECT_EQ (0x80FDFDFDu, *pixelAt (straight.get (), 127, 128)); // 127 * 255 / 128 = 253
		EXPECT_EQ (0u, *pixelAt (straight.get (), 0, 0));
	}
	// The round trip is exact because un-premultiplying is off by at most half a step, which
	// premultiplying shrinks by alpha / 255 to less than half: 127 at alpha 128 gives 253, and 253
	// × 128 / 255 = 126.996 rounds to 127.
	auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadPremultiplied));
	for (uint32 a = 0; a < 256; a++)
		for (uint32 c = 0; c <= a; c++)
			ASSERT_EQ ((a << 24) | (c << 16) | (c << 8) | c, *pixelAt (access.get (), int (c), int (a)))
			    << "alpha " << a << " value " << c;
}

TEST (Bitmap, StraightWritesArePremultipliedOnRelease)
{
	auto bitmap = makeBitmap (4, 4);
	// Held, so that the new image cannot come back at the freed one's address.
	cairo_surface_t* before = cairo_surface_reference (bitmap->getNativeImage ());
	{
		auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kWriteStraight));
		*pixelAt (access.get (), 1, 2) = 0x80FF0000; // alpha 128, red 255
	}
	EXPECT_TRUE (bitmap->isChanged ());
	cairo_surface_t* after = bitmap->getNativeImage ();
	EXPECT_FALSE (bitmap->isChanged ());
	EXPECT_NE (nullptr, after);
	EXPECT_NE (before, after); // a new image on the changed pixels
	cairo_surface_destroy (before);
	auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadPremultiplied));
	// 255 × 128 / 255 = 128, so red is stored as 0x80.
	EXPECT_EQ (0x80800000u, *pixelAt (access.get (), 1, 2));
}

TEST (Bitmap, TwoStraightAccessorsConvertOnce)
{
	auto bitmap = makeBitmap (2, 1);
	{
		auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kWritePremultiplied));
		*pixelAt (access.get (), 0, 0) = 0x40202020;
	}
	{
		auto first = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadStraight));
		auto second = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kWriteStraight));
		// 32 × 255 / 64 = 127.5 rounds to 128; a second conversion would have reached 510, capped
		// to 255.
		EXPECT_EQ (0x40808080u, *pixelAt (second.get (), 0, 0));
	}
	auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadPremultiplied));
	EXPECT_EQ (0x40202020u, *pixelAt (access.get (), 0, 0));
}

TEST (Bitmap, ImageBitmapCopiesPixelsOnFirstAccessOnly)
{
	cairo_surface_t* image = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 3, 2);
	cairo_t* cr = cairo_create (image);
	cairo_set_source_rgb (cr, 0, 0, 1);
	cairo_paint (cr);
	cairo_destroy (cr);
	auto bitmap = IPtr<QBitmap>::adopt (QBitmap::createBitmapFromImage (image));
	// The bitmap holds its own reference, so the test can drop its one here.
	cairo_surface_destroy (image);
	ASSERT_TRUE (bitmap);
	EXPECT_EQ (3.0, bitmap->getSize ().width);
	EXPECT_FALSE (bitmap->hasPixelBuffer ());
	cairo_surface_t* native = bitmap->getNativeImage ();
	{
		// This access copies the image into a buffer, but kReadPremultiplied leaves changed unset.
		auto read = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadPremultiplied));
		EXPECT_EQ (0xFF0000FFu, *pixelAt (read.get (), 2, 1));
	}
	EXPECT_FALSE (bitmap->isChanged ());
	EXPECT_EQ (native, bitmap->getNativeImage ()); // read access rebuilds nothing

	EXPECT_EQ (nullptr, QBitmap::createBitmapFromImage (nullptr));
}

TEST (Bitmap, ImageKeptByCallerOutlivesBitmap)
{
	auto bitmap = makeBitmap (2, 2);
	{
		auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kWritePremultiplied));
		*pixelAt (access.get (), 1, 1) = 0xFF112233;
	}
	cairo_surface_t* kept = cairo_surface_reference (bitmap->getNativeImage ());
	// Drops the bitmap's reference on the pixel block; the kept surface still holds another.
	bitmap = nullptr;
	uint8* data = cairo_image_surface_get_data (kept);
	// Pixel (1, 1): one stride down, then the second word.
	EXPECT_EQ (0xFF112233u, reinterpret_cast<uint32*> (data + cairo_image_surface_get_stride (kept))[1]);
	cairo_surface_destroy (kept);
}

namespace
{

// Fills the given rectangle with opaque red and records each call, so the test can tell plotting
// from drawing stored pixels.
struct RecordingIcon : IIconSource
{
	int plots = 0;
	RectD last;
	void plot (cairo_t* context, const RectD& rect) override
	{
		plots++;
		last = rect;
		cairo_set_source_rgb (context, 1, 0, 0);
		cairo_rectangle (context, rect.left, rect.top, rect.width, rect.height);
		cairo_fill (context);
	}
};

} // namespace

TEST (IconBitmap, PlotsSharpUntilPixelsAreTaken)
{
	// Declared before the bitmap, which keeps only a plain pointer to it, so it is destroyed after
	// it.
	RecordingIcon icon;
	auto bitmap = IPtr<MacOSXIcon>::adopt (MacOSXIcon::createIconBitmap (&icon));
	EXPECT_EQ (512.0, bitmap->getSize ().width);
	EXPECT_EQ (512.0, bitmap->getSize ().height);
	EXPECT_EQ (&icon, bitmap->getIconRef ());

	cairo_surface_t* target = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 32, 32);
	cairo_t* cr = cairo_create (target);
	bitmap->drawInto (cr, {4, 4, 16, 16});
	EXPECT_EQ (1, icon.plots);
	EXPECT_EQ (16.0, icon.last.width);

	auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadPremultiplied));
	// Taking the pixels plots once more, at the full 512 × 512 rather than the 16 × 16 drawn
	// before.
	EXPECT_EQ (2, icon.plots);
	EXPECT_EQ (512.0, icon.last.width);
	EXPECT_EQ (0xFFFF0000u, *pixelAt (access.get (), 511, 511));
	bitmap->drawInto (cr, {0, 0, 8, 8}); // now drawn from its pixels
	EXPECT_EQ (2, icon.plots);
	cairo_destroy (cr);
	cairo_surface_destroy (target);
}
