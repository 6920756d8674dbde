/*
 * Paints theme elements into a small offscreen bitmap and checks single pixels: one that the
 * element must cover and one that it must leave at zero. The same pass draws a plain rectangle
 * afterwards to show that the device's fill colour survived. The rest checks what must paint
 * nothing, a device without a context, and the metrics.
 */
#include "core/iptr.h"
#include "platform/graphics/ithemedrawing.h"
#include "qbitmap.h"
#include "qdrawdevice.h"

#include <cairo.h>
#include <gtest/gtest.h>

using namespace Graphics;

namespace
{

/** A bitmap device for theme elements; pixels read back premultiplied. */
struct ThemeCanvas
{
	// Declared before device, which is built on it; members are constructed in this order and
	// destroyed in reverse.
	IPtr<QBitmap> bitmap = IPtr<QBitmap>::adopt (QBitmap::createBitmapOfSize (60, 40));
	IPtr<QDrawDevice> device = IPtr<QDrawDevice>::adopt (new QuartzOffscreenDrawDevice (bitmap.get ()));

	ThemeCanvas () { EXPECT_TRUE (device->initialize ()); }
	uint32 pixel (int x, int y)
	{
		// Cairo may still hold drawing back; the flush brings it into the bitmap's memory before
		// that is read directly.
		cairo_surface_flush (cairo_get_target (device->getNativeContext ()));
		auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadPremultiplied));
		return static_cast<uint32*> (access->getScanline (uint32 (y)))[x];
	}
};

ThemeElement themeElement (int32 element, int32 kind = 0)
{
	ThemeElement e;
	e.element = element;
	e.kind = kind;
	return e;
}

} // namespace

TEST (ThemeDrawing, EveryElementPaintsWhereItShouldAndLeavesTheDeviceAsItWas)
{
	struct Case
	{
		const char* what;
		ThemeElement element;
		int x, y;           // a pixel the element paints
		int clearX, clearY; // one it leaves alone
	};
	ThemeElement focus = themeElement (ThemeElement::kFocusRect);
	focus.focused = 1;
	ThemeElement tab = themeElement (ThemeElement::kTab);
	tab.style = ThemeElement::kTabFront;
	tab.adornment = ThemeElement::kLeadingSeparator | ThemeElement::kTrailingSeparator;
	// All use the rectangle from x 10 to 50 and y 5 to 36. The separator is wider than high, so it
	// runs along row floor (5 + 15.5) = 20; the ring's stroke covers x 7 to 10, which takes in
	// pixel 9.
	const Case cases[] = {
	    {"list box frame", themeElement (ThemeElement::kFrame, 1), 10, 5, 20, 20},
	    {"text field frame", themeElement (ThemeElement::kFrame, 0), 10, 35, 20, 20},
	    {"group box", themeElement (ThemeElement::kGroupBox), 20, 20, 5, 5},
	    {"button", themeElement (ThemeElement::kButton, 8), 20, 20, 5, 5},
	    {"tab pane", themeElement (ThemeElement::kTabPane), 20, 20, 5, 5},
	    {"tab", tab, 10, 20, 5, 5},
	    {"separator", themeElement (ThemeElement::kSeparator), 20, 20, 20, 10},
	    {"focus ring", focus, 9, 20, 20, 20},
	};
	for (const Case& c : cases)
	{
		// A fresh canvas for each case, so that no element's pixels can pass for another's.
		ThemeCanvas canvas;
		canvas.device->setFillColor (0xFFFF0000);
		auto* theme = static_cast<IThemeDrawDevice*> (canvas.device.get ());
		EXPECT_EQ (theme->drawThemeElement (c.element, RectD{10, 5, 40, 31}), kResultOk) << c.what;
		EXPECT_NE (canvas.pixel (c.x, c.y), 0u) << c.what;
		EXPECT_EQ (canvas.pixel (c.clearX, c.clearY), 0u) << c.what;
		// The device's own fill colour is untouched.
		canvas.device->drawRect (RectD{0, 0, 2, 2}, 2);
		// Pixel (1, 1) lies outside every element above: even the focus ring starts at x 7, y 2.
		EXPECT_EQ (canvas.pixel (1, 1), 0xFFFF0000u) << c.what;
	}

	// Without focus the ring is not drawn; nor is anything in an empty or
	// non-finite rectangle, or of an unknown element.
	ThemeCanvas canvas;
	auto* theme = static_cast<IThemeDrawDevice*> (canvas.device.get ());
	theme->drawThemeElement (themeElement (ThemeElement::kFocusRect), RectD{10, 5, 40, 31});
	theme->drawThemeElement (themeElement (ThemeElement::kButton), RectD{10, 5, 0, 31});
	theme->drawThemeElement (themeElement (ThemeElement::kButton), RectD{10, 5, 1.0 / 0.0, 31});
	theme->drawThemeElement (themeElement (99), RectD{10, 5, 40, 31});
	// One canvas took all four calls, so a mark from any of them would show. Every third pixel is
	// enough: column 9 would cross the focus ring.
	for (int y = 0; y < 40; y += 3)
		for (int x = 0; x < 60; x += 3)
			ASSERT_EQ (canvas.pixel (x, y), 0u) << x << "," << y;

	// A device without a context draws nothing and says so.
	QDrawDevice detached (nullptr);
	EXPECT_EQ (detached.drawThemeElement (themeElement (ThemeElement::kButton), RectD{0, 0, 5, 5}), kResultFalse);
	EXPECT_EQ (themeMetric (0), 15);
	EXPECT_EQ (themeMetric (10), 23);
	EXPECT_EQ (themeMetric (3), 0);
}
