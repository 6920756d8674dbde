/*
 * Drives the physical device in two ways. Most device tests attach a recording back end and
 * compare the exact text of the calls it received, which fixes coordinates, order and the things
 * that must not be sent. The screen tests build a window, a permanent device or a cairo context
 * and check the resulting pixels, the window's registration or the calls. Taking the recorded
 * calls also empties the record, so the tests take once after set-up to compare just what follows.
 */
#include "ui/graphics/uphysicaldrawdevice.h"

#include "core/iptr.h"
#include "objects/tarray.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/platform/cocoawindow.h"
#include "ui/views/uview.h"

#include <cairo.h>
#include <gtest/gtest.h>

using uitest::RecordingBackEnd;
using Lines = std::vector<std::string>;

namespace
{

// A physical device on a recording back end; the set-up calls are dropped.
struct Device
{
	IPtr<RecordingBackEnd> backEnd = IPtr<RecordingBackEnd>::adopt (new RecordingBackEnd);
	IPtr<UPhysicalDrawDevice> device = IPtr<UPhysicalDrawDevice>::adopt (new UPhysicalDrawDevice);

	// Attaching sends no calls, so a new pair starts with an empty record. The device holds its
	// own reference beside the one kept here.
	Device () { device->setBackEnd (backEnd.get ()); }
	Lines take () { return backEnd->take (); }
};

struct DrawTestWindow : UWindow
{
	int32 getWindowType () const override { return kDocumentWindow; }
};

} // namespace

TEST (PhysicalDevice, HalfPixelLinesAndFrames)
{
	Device d;
	d.device->lineTo (UPoint (10, 0));
	UPen wide;
	wide.width = 2;
	d.device->setPen (wide);
	d.take ();
	d.device->moveTo (UPoint (0, 0));
	d.device->lineTo (UPoint (10, 0));
	d.device->setPen (UPen ());
	d.take ();
	d.device->frameRect (URect (0, 0, 10, 10));
	d.device->frameRect (URect (5, 5, 5, 9)); // empty: nothing
	d.device->setClipRect (URect (0, 0, 50, 50));
	// Pen width 1 grows the clip to -2 and 52, and the outline then runs half a pixel inside: x
	// -1.5, width 54 - 1 = 53. Top and bottom already lie within, so they give 0.5 and 9.
	d.device->frameRect (URect (-100000, 0, 100000, 10));
	d.device->drawRect (URect (3, 3, 3, 8)); // empty: nothing
	d.device->eraseRect (URect (3, 3, 3, 8)); // passed unchanged
	EXPECT_EQ (d.take (), (Lines {"drawRect 0.5,0.5,9,9 1", "setClipRect 0,0,50,50", "drawRect -1.5,0.5,53,9 1",
	                              "clearRect 3,3,0,5"}));
	// The width-2 line had no half-pixel offset; the first width-1 line had.
	Device again;
	again.device->lineTo (UPoint (10, 0));
	EXPECT_EQ (again.take (), (Lines {"drawLine 0.5,0.5 10.5,0.5"}));
}

TEST (PhysicalDevice, PenPositionStaysWhenTheLineFails)
{
	Device d;
	// Makes the back end's drawLine return 6, which lineTo must pass through unchanged.
	d.backEnd->lineResult = 6;
	EXPECT_EQ (d.device->lineTo (UPoint (5, 5)), 6);
	EXPECT_EQ (d.device->getPenPosition (), UPoint (0, 0));
	IPtr<UPhysicalDrawDevice> none = IPtr<UPhysicalDrawDevice>::adopt (new UPhysicalDrawDevice);
	none->moveTo (UPoint (3, 4));
	none->lineTo (UPoint (9, 9));
	EXPECT_EQ (none->getPenPosition (), UPoint (3, 4));
}

TEST (PhysicalDevice, InvertedClipIsNormalisedBeforeTheBackEnd)
{
	Device d;
	// Right 5 is left of left 10, so left moves to 5 and the back end sees width 0 and height 10.
	// In the second call bottom 20 lies above top 30, so top moves to 20.
	d.device->setClipRect (URect (10, 10, 5, 20));
	URect stored;
	d.device->getClipRect (stored);
	EXPECT_EQ (uitest::text (stored), "5,10,5,20");
	d.device->setClipRect (URect (0, 30, 10, 20));
	EXPECT_EQ (d.take (), (Lines {"setClipRect 5,10,0,10", "setClipRect 0,20,10,0"}))
	    << "no negative width or height reaches the back end";
}

TEST (PhysicalDevice, BatchesAndSingleCalls)
{
	for (bool batches : {true, false})
	{
		Device d;
		// When off, the back end hands out no batch objects and the device falls back to single
		// calls. The coordinates must be the same on both routes.
		d.backEnd->batches = batches;
		int32 lines[] = {0, 0, 4, 0, 1, 1, 1, 5};
		d.device->drawLines (lines, 8);
		TArray<URect> rects;
		rects.add (URect (0, 0, 4, 4));
		d.device->drawRects (rects, false);
		if (batches)
			EXPECT_EQ (d.take (), (Lines {"drawFastLines 0.5,0.5-4.5,0.5 1.5,1.5-1.5,5.5",
			                              "drawFastRects 0.5,0.5,3,3 1"}));
		else
			EXPECT_EQ (d.take (), (Lines {"drawLine 0.5,0.5 4.5,0.5", "drawLine 1.5,1.5 1.5,5.5", "drawRect 0.5,0.5,3,3 1"}));
	}
}

TEST (PhysicalDevice, EllipsesAndState)
{
	Device d;
	// A zero sweep draws nothing, so it has no entry in the expected calls.
	d.device->fillEllipse (URect (0, 0, 10, 10), 0, 0);
	d.device->frameEllipse (URect (0, 0, 10, 10), 0, 6.2831855f);
	d.device->fillEllipse (URect (0, 0, 10, 10), 0, 6.2831855f);
	// The switch is static and affects every device in the process, so it is turned off again
	// right after its one use.
	UPhysicalDrawDevice::ellipseOutline = true;
	d.device->fillEllipse (URect (0, 0, 10, 10), 0, 6.2831855f);
	UPhysicalDrawDevice::ellipseOutline = false;
	// The outline runs half a pen inside the bounds; fills take the bounds.
	EXPECT_EQ (d.take (), (Lines {"drawEllipse 0.5,0.5,9,9 1", "drawEllipse 0,0,10,10 2", "drawEllipse 0,0,10,10 3"}));

	UPen dotted (12);
	dotted.style = UPen::kDotted;
	dotted.width = 3;
	d.device->setPen (dotted);
	d.device->setBrushColor (18);
	d.device->setClipRect (URect (1, 2, 3, 4));
	// The antialias flag appears twice, once from the pen and once from the brush. The clip is
	// recorded as origin and extent, so 1,2,3,4 reads 1,2,2,2.
	EXPECT_EQ (d.take (), (Lines {"setStrokeColor FFFF0000", "setLineWidth 3", "setLineStyle 1 1", "setAntialias 0",
	                              "setFillColor FF0000FF", "setAntialias 0", "setClipRect 1,2,2,2"}));
	d.device->resetState ();
	EXPECT_EQ (d.device->getBrush ().color, UColor (1));
	EXPECT_EQ (d.device->getPen (), UPen (0));
	URect clip;
	d.device->getClipRect (clip);
	EXPECT_EQ (uitest::text (clip), "-30000,-30000,30000,30000");
}

TEST (PhysicalDevice, TextWithoutPlatformFontFallsBack)
{
	uitest::HeadlessScope scope;
	IPtr<UPhysicalDrawDevice> device = IPtr<UPhysicalDrawDevice>::adopt (new UPhysicalDrawDevice);
	UFont missing (u"No Such Face Anywhere", 12);
	device->setFont (missing);
	// The fallback counts the font size for each character: 3 x 12 here, and 4 x 12 = 48 for the
	// bounds below.
	EXPECT_EQ (device->getStringWidth (u"abc"), 36);
	EXPECT_EQ (device->getStringWidth (nullptr), 0);
	FontMetrics metrics;
	EXPECT_EQ (device->getFontMetrics (metrics), kResultOk);
	EXPECT_EQ (metrics.height, 10);
	EXPECT_EQ (metrics.ascent, 7);
	EXPECT_EQ (metrics.descent, 3);
	EXPECT_EQ (metrics.leading, 3);
	URect bounds;
	device->getStringBounds (u"abcd", bounds);
	EXPECT_EQ (uitest::text (bounds), "0,0,48,10");
}

TEST (Screen, DrawsIntoTheWindowsBackingSurface)
{
	uitest::HeadlessScope scope;
	IPtr<DrawTestWindow> window = IPtr<DrawTestWindow>::adopt (new DrawTestWindow);
	// The platform window must be in place before the screen is made, because the screen's
	// constructor looks there for its surface.
	window->setPlatformWindow (IPtr<IPlatformWindow>::adopt (createPlatformWindow (window.get (), nullptr)).get ());
	window->setSize (UPoint (40, 30));
	IPtr<UScreen> screen = IPtr<UScreen>::adopt (new UScreen (window.get ()));
	EXPECT_EQ (window->getRegisteredDrawDevice (), screen.get ());
	ASSERT_NE (screen->getBackEnd (), nullptr);

	// A view at (10, 5) draws a red square through a port; it lands offset
	// on the surface and clipped to the view's 8 x 6 area.
	IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, 40, 30)));
	UView* child = new UView (URect (10, 5, 18, 11));
	root->addView (child);
	root->setDrawDevice (screen.get ());
	{
		UDrawPort port (child);
		UBrush red (12);
		port.setBrush (red);
		port.drawRect (URect (-5, -5, 100, 100));
	}
	void* face = nullptr;
	ASSERT_EQ (window->getPlatformWindow ()->queryInterface (FObject::iid, &face), kResultOk);
	auto* platform = FCast<CocoaBaseWindow> (static_cast<FObject*> (face));
	ASSERT_NE (platform, nullptr);
	EXPECT_TRUE (CocoaBaseWindow::isRegisteredForDirectDraw (platform));
	// The view spans x 10 to 17 and y 5 to 10, with the right and bottom edges exclusive. The
	// probes test its two extreme corners and then the pixels just outside.
	EXPECT_EQ (platform->getPixel (10, 5), 0xFFFF0000u);
	EXPECT_EQ (platform->getPixel (17, 10), 0xFFFF0000u);
	EXPECT_EQ (platform->getPixel (9, 5), 0u);
	EXPECT_EQ (platform->getPixel (18, 10), 0u);
	EXPECT_EQ (platform->getPixel (17, 11), 0u);

	// Scrolling the surface moves the pixels and invalidates what it uncovered.
	platform->takeInvalidRects ();
	// Moving right by 2 takes the red columns from 10 to 17 over to 12 to 19, and uncovers a strip
	// 2 wide over the full height of 30.
	platform->scrollRect (Rect (0, 0, 40, 30), Point (2, 0));
	EXPECT_EQ (platform->getPixel (12, 5), 0xFFFF0000u);
	EXPECT_EQ (platform->getPixel (19, 5), 0xFFFF0000u);
	std::vector<Rect> invalid = platform->takeInvalidRects ();
	ASSERT_EQ (invalid.size (), 1u);
	EXPECT_EQ (uitest::text (invalid[0]), "0,0,2,30");
	// Gives back the reference obtained from queryInterface above.
	platform->release ();

	root->setDrawDevice (nullptr);
	// Drops the test's reference; the screen's destructor then has to remove its registration, as
	// the next check shows.
	screen = nullptr;
	EXPECT_EQ (window->getRegisteredDrawDevice (), nullptr);
}

TEST (Screen, DrawsAtTheWindowsScale)
{
	// A window on a high-density screen: its backing surface has scale
	// device pixels a unit, and a one-unit line covers scale x scale pixels
	// each unit from its first point through its last; scrolling moves the
	// pixels by the scaled distance.
	uitest::HeadlessScope scope;
	for (int32 scale : {1, 2})
	{
		IPtr<DrawTestWindow> window = IPtr<DrawTestWindow>::adopt (new DrawTestWindow);
		window->setPlatformWindow (IPtr<IPlatformWindow>::adopt (createPlatformWindow (window.get (), nullptr)).get ());
		window->setSize (UPoint (20, 16));
		void* face = nullptr;
		ASSERT_EQ (window->getPlatformWindow ()->queryInterface (FObject::iid, &face), kResultOk);
		auto* platform = FCast<CocoaBaseWindow> (static_cast<FObject*> (face));
		// Set before the screen is created, since its constructor reads the scale when choosing
		// how to make the device.
		platform->setBackingScale (scale);
		{
			IPtr<UScreen> screen = IPtr<UScreen>::adopt (new UScreen (window.get ()));
			screen->setClipRect (URect (0, 0, 20, 16));
			screen->moveTo (UPoint (5, 2));
			screen->lineTo (UPoint (5, 10));
		}
		auto inked = [&] (int32 x, int32 y) { return platform->getPixel (x, y) != 0; };
		// Visits each device pixel of the surface, so stray ink fails as well as missing ink. At
		// scale 2 the line must fill x 10 to 11 and y 4 to 21.
		for (int32 y = 0; y < 16 * scale; y++)
			for (int32 x = 0; x < 20 * scale; x++)
				EXPECT_EQ (inked (x, y), x >= 5 * scale && x < 6 * scale && y >= 2 * scale && y < 11 * scale)
				    << x << "," << y << " at scale " << scale;
		platform->scrollRect (Rect (0, 0, 20, 16), Point (3, 0));
		// A scroll of 3 units moves the line from x 5 to x 8, which at scale 2 is from pixel 10 to
		// pixel 16.
		EXPECT_TRUE (inked (8 * scale, 2 * scale));
		EXPECT_FALSE (inked (5 * scale, 2 * scale));
		platform->release ();
	}
}

TEST (Screen, WithoutWindowOrContextDrawsNothing)
{
	IPtr<UScreen> screen = IPtr<UScreen>::adopt (new UScreen (nullptr));
	EXPECT_EQ (screen->getBackEnd (), nullptr);
	EXPECT_EQ (screen->drawRect (URect (0, 0, 4, 4)), kResultFalse);
	// The setter stores the pen even with no back end, while the fill above reports kResultFalse.
	screen->setPen (UPen (12));
	EXPECT_EQ (screen->getPen (), UPen (12));
}

namespace
{

// A back end a window keeps for good; its status decides whether a screen
// going away drops it from the window.
class PermanentBackEnd : public RecordingBackEnd, public IPermanentDrawDevice
{
public:
	// Adds the second interface to those the recorder answers. The cast picks the right base part
	// of the object, as the two interfaces sit at different addresses.
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPermanentDrawDevice::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPermanentDrawDevice*> (this);
			return kResultOk;
		}
		return RecordingBackEnd::queryInterface (_iid, obj);
	}
	// Both bases declare the counting methods; forwarding to the recorder keeps one count for the
	// object, whichever interface is used.
	uint32 addRef () override { return RecordingBackEnd::addRef (); }
	uint32 release () override { return RecordingBackEnd::release (); }
	// Goes into the same record as the drawing calls, so its order against them can be checked.
	void adopted () override { calls.push_back ("adopted"); }
	int32 getStatus () override { return status; }

	int32 status = 0;
};

} // namespace

TEST (Screen, AdoptsTheWindowsPermanentDevice)
{
	for (int32 status : {0, IPermanentDrawDevice::kStatusDiscard})
	{
		IPtr<DrawTestWindow> window = IPtr<DrawTestWindow>::adopt (new DrawTestWindow);
		auto permanent = IPtr<PermanentBackEnd>::adopt (new PermanentBackEnd);
		permanent->status = status;
		// The object has two FUnknown bases; the cast selects one and makes the conversion
		// unambiguous.
		window->setPermanentDrawDevice (static_cast<IPermanentDrawDevice*> (permanent.get ()));
		URect clip (1, 2, 30, 40);
		{
			IPtr<UScreen> screen = IPtr<UScreen>::adopt (new UScreen (window.get (), nullptr, &clip));
			EXPECT_EQ (screen->getBackEnd (), static_cast<Graphics::IDrawDevice*> (permanent.get ()));
			// The screen must announce the adoption before it sets the clip, whose right 30 and
			// bottom 40 become width 29 and height 38.
			EXPECT_EQ (permanent->take (), (Lines {"adopted", "setClipRect 1,2,29,38"}));
		}
		// By now the screen is gone: the window keeps a device with status 0 and has dropped the
		// one that asked to be discarded.
		EXPECT_EQ (window->getPermanentDrawDevice () != nullptr, status == 0) << status;
	}
}

TEST (Screen, DrawsOnANativeContext)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 8, 8);
	cairo_t* context = cairo_create (surface);
	{
		IPtr<UScreen> screen = IPtr<UScreen>::adopt (new UScreen (nullptr, context));
		ASSERT_NE (screen->getBackEnd (), nullptr);
		screen->setBrushColor (18);
		screen->drawRect (URect (2, 2, 4, 4));
	}
	// Cairo requires a flush before the pixel memory is read directly.
	cairo_surface_flush (surface);
	auto* pixels = reinterpret_cast<const uint32*> (cairo_image_surface_get_data (surface));
	// Cairo gives the stride in bytes; dividing by 4 turns it into 32-bit pixels a row.
	int stride = cairo_image_surface_get_stride (surface) / 4;
	// The square covers 2 and 3 in both directions, so (3, 3) is its last pixel and (4, 4) is
	// already outside.
	EXPECT_EQ (pixels[3 * stride + 3], 0xFF0000FFu);
	EXPECT_EQ (pixels[4 * stride + 4], 0u);
	cairo_destroy (context);
	cairo_surface_destroy (surface);
}
