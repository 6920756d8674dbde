// The offscreen device: what it draws into a bitmap matches direct Cairo on
// an image surface, it redirects its view's drawing only while it can draw,
// and views render into bitmaps through the window canvas.
#include "core/iptr.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/views/uview.h"
#include "ui/views/uwindowcanvas.h"

#include <cairo.h>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// Large enough for every shape below; the furthest, the scaled bitmap, ends at 34, 26.
constexpr int kOffSide = 40;

// One picture drawn twice, through the device and through Cairo. The tolerance is the largest
// accepted difference in any colour channel of any pixel; a null Cairo function means there is no
// reference picture.
struct OffscreenCase
{
	const char* name;
	std::function<void (UDrawDevice&)> ours;
	std::function<void (cairo_t*)> cairo;
	int tolerance;
};

/** A view that fills its client area with one colour. */
class OffscreenFillView : public UView
{
public:
	OffscreenFillView (const URect& frame, uint32 argb) : UView (frame), argb (argb) {}
	uint32 argb;
	UDrawDevice* seen = nullptr;
	void draw (const URect& area) override
	{
		UPoint offset;
		seen = getDrawDevice (offset);
		// getDrawDevice returned a reference for the caller. It is given back at once, so the
		// member is only an address and must not be used to reach the device later.
		if (seen)
			seen->release ();
		UDrawPort port (this);
		port.setBrush (UBrush (UColor (argb)));
		port.drawRect (URect (0, 0, getWidth (), getHeight ()));
		// Called after the fill, so that child views end up on top of it.
		UView::draw (area);
	}
};

} // namespace

// Draws each case on a fresh bitmap and a fresh Cairo surface of the same size, then compares them
// pixel by pixel.
TEST (Offscreen, DrawsWhatDirectCairoDraws)
{
	std::vector<uint32> words;
	// Every third pixel is half-transparent red, the others opaque. The red value equals the alpha
	// because Cairo's ARGB32 format holds premultiplied colours.
	for (int i = 0; i < 48; i++)
		words.push_back (i % 3 ? 0xFF2060A0u : 0x80800000u);
	const OffscreenCase cases[] = {
	    {"line",
	     [] (UDrawDevice& d) {
		     d.moveTo (UPoint (3, 5));
		     d.lineTo (UPoint (30, 5));
	     },
	     [] (cairo_t* c) {
		     cairo_set_line_width (c, 1);
		     // The device draws the end point too. The square cap adds half a pixel at each end,
		     // so 3.5 to 30.5 covers the pixels 3 to 30, and the half in y keeps the line on row 5
		     // alone.
		     cairo_set_line_cap (c, CAIRO_LINE_CAP_SQUARE);
		     cairo_move_to (c, 3.5, 5.5);
		     cairo_line_to (c, 30.5, 5.5);
		     cairo_stroke (c);
	     },
	     0},
	    {"frame", [] (UDrawDevice& d) { d.frameRect (URect (3, 4, 30, 20)); },
	     [] (cairo_t* c) {
		     // Right and bottom are exclusive, so the frame covers the columns 3 to 29 and the
		     // rows 4 to 19. An outline through the pixel centres is one less than the 27 by 16
		     // area in each direction.
		     cairo_rectangle (c, 3.5, 4.5, 26, 15);
		     cairo_set_line_width (c, 1);
		     cairo_stroke (c);
	     },
	     0},
	    {"fill",
	     [] (UDrawDevice& d) {
		     d.setBrush (UBrush (UColor (0xFF000000u)));
		     d.drawRect (URect (3, 4, 30, 20));
	     },
	     [] (cairo_t* c) {
		     cairo_rectangle (c, 3, 4, 27, 16);
		     cairo_fill (c);
	     },
	     0},
	    {"bitmap blit",
	     [&] (UDrawDevice& d) { d.drawBitmap (uitest::bitmapOfWords (8, 6, words).get (), UPoint (5, 7), 0); },
	     [&] (cairo_t* c) {
		     // Cairo uses the vector's memory without copying it, so the words must outlive the
		     // surface. The stride of 32 is 8 pixels of 4 bytes.
		     cairo_surface_t* image = cairo_image_surface_create_for_data (
		         reinterpret_cast<unsigned char*> (words.data ()), CAIRO_FORMAT_ARGB32, 8, 6, 32);
		     cairo_set_source_surface (c, image, 5, 7);
		     cairo_rectangle (c, 5, 7, 8, 6);
		     cairo_fill (c);
		     cairo_surface_destroy (image);
	     },
	     2},
	    {"scaled bitmap",
	     [&] (UDrawDevice& d) {
		     // Enlarges 8 by 6 pixels four times to 32 by 24. The pixel probed later, 18, 14, is
		     // the middle of that target.
		     d.drawBitmapRect (uitest::bitmapOfWords (8, 6, words).get (), URect (0, 0, 8, 6), URect (2, 2, 34, 26),
		                       0);
	     },
	     nullptr, 0},
	};
	for (const OffscreenCase& row : cases)
	{
		auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kOffSide, kOffSide), 0));
		{
			// The device lives only in this block, so drawing is over before the bitmap's pixels
			// are read.
			UOffscreen device (bitmap.get ());
			device.setClipRect (URect (0, 0, kOffSide, kOffSide));
			// Matches the opaque black source and the line width of 1 on the Cairo side.
			device.setPen (UPen (UColor (0xFF000000u), 1, false));
			row.ours (device);
		}
		if (!row.cairo)
		{
			// No direct form: at least something was drawn inside.
			EXPECT_NE (uitest::pixelAt (*bitmap, 18, 14), 0u) << row.name;
			continue;
		}
		cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kOffSide, kOffSide);
		cairo_t* c = cairo_create (surface);
		cairo_set_source_rgba (c, 0, 0, 0, 1);
		row.cairo (c);
		// Cairo requires a flush before the pixels of an image surface are read directly.
		cairo_surface_flush (surface);
		const uint8* data = cairo_image_surface_get_data (surface);
		int stride = cairo_image_surface_get_stride (surface);
		int worst = 0, inked = 0;
		for (int y = 0; y < kOffSide; y++)
			for (int x = 0; x < kOffSide; x++)
			{
				// The stride counts bytes, so the row offset is added before the cast to 32-bit
				// pixels.
				uint32 theirs = reinterpret_cast<const uint32*> (data + y * stride)[x];
				uint32 ours = uitest::pixelAt (*bitmap, x, y);
				// Counts the reference's non-empty pixels; without it two blank pictures would
				// pass as equal.
				inked += theirs != 0;
				for (int shift = 0; shift < 32; shift += 8)
					worst = std::max (worst, std::abs (int ((ours >> shift) & 0xFF) - int ((theirs >> shift) & 0xFF)));
			}
		// Only now, because the pixel data belongs to the surface.
		cairo_destroy (c);
		cairo_surface_destroy (surface);
		EXPECT_GT (inked, 0) << row.name;
		EXPECT_LE (worst, row.tolerance) << row.name;
	}
}

// A device given a view becomes that view's draw device for its own lifetime, provided its bitmap
// can be drawn on.
TEST (Offscreen, RedirectsItsViewOnlyWhileItCanDraw)
{
	auto view = IPtr<OffscreenFillView>::adopt (new OffscreenFillView (URect (0, 0, 10, 10), 0xFF00FF00u));
	auto drawable = IPtr<UBitmap>::adopt (new UBitmap (UPoint (10, 10), 0));
	{
		UOffscreen device (drawable.get (), view.get ());
		EXPECT_TRUE (device.isRegistered ());
		UPoint offset;
		// Adopted because getDrawDevice hands over a reference; it is released before the device
		// on the stack ends.
		auto found = IPtr<UDrawDevice>::adopt (view->getDrawDevice (offset));
		EXPECT_EQ (found.get (), &device);
	}
	UPoint offset;
	// With the device gone the view, which has no parent, has nothing to draw on again.
	EXPECT_EQ (view->getDrawDevice (offset), nullptr);

	// A bitmap without pixels: no back end, the view is never touched.
	UBitmap empty;
	{
		UOffscreen device (&empty, view.get ());
		EXPECT_FALSE (device.isRegistered ());
		EXPECT_EQ (view->getDrawDevice (offset), nullptr);
		device.drawRect (URect (0, 0, 5, 5)); // draws nothing, does not crash
	}
	UOffscreen bare;
	EXPECT_EQ (bare.getBitmap (), nullptr);
	// The type check also accepts the name of a base class, while getClassName gives the exact
	// one.
	EXPECT_TRUE (bare.isTypeOf ("UPhysicalDrawDevice"));
	EXPECT_STREQ (bare.getClassName (), "UOffscreen");
}

// Renders a red view with a small blue child, first through a canvas used twice, then through the
// one-call helper.
TEST (Offscreen, ViewsRenderIntoBitmapsThroughTheCanvas)
{
	auto* view = new OffscreenFillView (URect (0, 0, 120, 30), 0xFFFF0000u);
	view->addView (new OffscreenFillView (URect (100, 10, 110, 20), 0xFF0000FFu));
	// Owns the view beyond the canvas's block, since the view is used again after the canvas is
	// gone.
	auto holder = IPtr<UView>::adopt (view);
	{
		auto canvas = IPtr<ViewHelper::WindowCanvas>::adopt (new ViewHelper::WindowCanvas (view));
		EXPECT_EQ (canvas->getWindowType (), 8);
		UBitmap* first = canvas->render ();
		ASSERT_NE (first, nullptr);
		EXPECT_EQ (first->getWidth (), 120);
		EXPECT_EQ (first->getHeight (), 30);
		EXPECT_EQ (canvas->render (), first); // the same bitmap again
		// This point lies outside the child, which covers 100 to 110 by 10 to 20; the next one is
		// the child's middle.
		EXPECT_EQ (uitest::pixelAt (*first, 5, 5), 0xFFFF0000u);
		EXPECT_EQ (uitest::pixelAt (*first, 105, 15), 0xFF0000FFu);
	}
	// The canvas gave the view back.
	EXPECT_EQ (view->getParent (), nullptr);
	auto bitmap = IPtr<UBitmap>::adopt (renderViewToBitmap (view));
	ASSERT_NE (bitmap, nullptr);
	// The last pixel of the 120 by 30 view, so the fill has reached the far corner.
	EXPECT_EQ (uitest::pixelAt (*bitmap, 119, 29), 0xFFFF0000u);
	EXPECT_EQ (view->getParent (), nullptr);
}
