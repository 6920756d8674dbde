#include "ui/graphics/utexture.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/platform/cocoawindow.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uviewtestsupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A 10 x 6 bitmap whose every pixel differs (opaque), so any shift shows.
std::vector<uint32> textureWords ()
{
	std::vector<uint32> words;
	for (int32 y = 0; y < 6; y++)
		for (int32 x = 0; x < 10; x++)
			words.push_back (0xFF000000u | uint32 (x * 25) << 16 | uint32 (y * 40) << 8 | 0x30);
	return words;
}

struct TextureWindowTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
};

} // namespace

TEST_F (TextureWindowTest, TiledSiblingsMatchOneCairoPatternAtScalesOneAndTwo)
{
	std::vector<uint32> words = textureWords ();
	auto bitmap = uitest::bitmapOfWords (10, 6, words);
	for (int32 align : {int32 (UTexture::kAlignParent), int32 (UTexture::kAlignWindow)})
		for (int32 scale : {1, 2})
		{
			auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 180, 150), 0, u"Textures"));
			// A parent at (7, 3) with two siblings, the first sticking out to
			// the left (its origin is (-13, 5) in the parent).
			auto* parent = new UView (URect (7, 3, 77, 43));
			auto texture = IPtr<UTexture>::adopt (createTexture (bitmap.get (), UTexture::kTiled, align, 255));
			parent->addView (new UTextureView (URect (-13, 5, 30, 40), texture.get ()));
			parent->addView (new UTextureView (URect (30, 5, 70, 40), texture.get ()));
			window->addView (parent);
			window->open ();
			CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
			ASSERT_NE (platform, nullptr);
			platform->setBackingScale (scale);
			window->invalidate ();
			window->redraw ();

			// Direct Cairo: one repeating pattern anchored at the reference
			// view's origin, filled over the parts the two views show.
			const int32 w = 80, h = 50;
			cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, w * scale, h * scale);
			cairo_surface_set_device_scale (surface, scale, scale);
			cairo_t* c = cairo_create (surface);
			cairo_surface_t* image = cairo_image_surface_create_for_data (
			    reinterpret_cast<unsigned char*> (words.data ()), CAIRO_FORMAT_ARGB32, 10, 6, 40);
			cairo_pattern_t* pattern = cairo_pattern_create_for_surface (image);
			cairo_pattern_set_extend (pattern, CAIRO_EXTEND_REPEAT);
			cairo_matrix_t m;
			double anchorX = align == UTexture::kAlignParent ? 7 : 0, anchorY = align == UTexture::kAlignParent ? 3 : 0;
			cairo_matrix_init_translate (&m, -anchorX, -anchorY);
			cairo_pattern_set_matrix (pattern, &m);
			cairo_set_source (c, pattern);
			cairo_rectangle (c, 7, 8, 70, 35); // both views, clipped by the parent
			cairo_fill (c);
			cairo_surface_flush (surface);
			const uint8* data = cairo_image_surface_get_data (surface);
			int stride = cairo_image_surface_get_stride (surface);
			// At scale 1 every pixel is the pattern's. At scale 2 the device
			// interpolates each tile inside its own bounds: pixels next to a
			// tile seam may differ from the continuous pattern, but none of
			// them fades (every pixel stays opaque).
			int mismatches = 0, faded = 0;
			std::string first;
			auto nearSeam = [&] (int32 device, int32 anchor, int32 period) {
				int32 unitTimesScale = device - anchor * scale;
				int32 m = ((unitTimesScale % (period * scale)) + period * scale) % (period * scale);
				return m == 0 || m == period * scale - 1;
			};
			for (int32 y = 8 * scale; y < 43 * scale; y++)
				for (int32 x = 7 * scale; x < 77 * scale; x++)
				{
					uint32 theirs = reinterpret_cast<const uint32*> (data + y * stride)[x];
					uint32 ours = platform->getPixel (x, y);
					faded += (ours >> 24) != 0xFF;
					// Seams of the tile grid and the views' own edges.
					bool seam = scale > 1 && (nearSeam (x, int32 (anchorX), 10) || nearSeam (y, int32 (anchorY), 6) ||
					                          x == 37 * scale || x == 37 * scale - 1);
					if (!seam && ours != theirs && mismatches++ == 0)
						first = std::to_string (x) + "," + std::to_string (y) + " ours " + std::to_string (ours) +
						        " theirs " + std::to_string (theirs);
				}
			EXPECT_EQ (mismatches, 0) << "align " << align << " scale " << scale << " first at " << first;
			EXPECT_EQ (faded, 0) << "align " << align << " scale " << scale;
			cairo_pattern_destroy (pattern);
			cairo_surface_destroy (image);
			cairo_destroy (c);
			cairo_surface_destroy (surface);
			window->doClose ();
		}
}

TEST_F (TextureWindowTest, OriginsScalingAndKinds)
{
	auto bitmap = uitest::filledBitmap (100, 20, 0xFF336699u);
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 400, 200)));
	auto* mid = new UView (URect (20, 10, 300, 150));
	auto* view = new UView (URect (-10, 4, 90, 44));
	mid->addView (view);
	root->addView (mid);
	UPoint origin, size;
	ASSERT_TRUE (UTexture::findOrigin (view, UTexture::kAlignParent, origin, size));
	EXPECT_EQ (origin, UPoint (-10, 4));
	EXPECT_EQ (size, UPoint (280, 140));
	ASSERT_TRUE (UTexture::findOrigin (view, 2, origin, size));
	EXPECT_EQ (origin, UPoint (10, 14));
	// A chain that ends early stops at the last view reached.
	ASSERT_TRUE (UTexture::findOrigin (view, 8, origin, size));
	EXPECT_EQ (size, UPoint (400, 200));
	EXPECT_FALSE (UTexture::findOrigin (view, 12, origin, size));

	// The first tile of a view at -10 in its reference starts at -90.
	uitest::RecordingDrawDevice recorder;
	auto tiled = IPtr<UTexture>::adopt (createTexture (bitmap.get (), UTexture::kTiled | UTexture::kScale,
	                                                   UTexture::kAlignParent, 255));
	ASSERT_NE (dynamic_cast<UTiledTexture*> (tiled.get ()), nullptr); // tiled wins
	tiled->draw (recorder, view, URect (0, 0, 100, 40), URect (0, 0, 100, 40));
	ASSERT_FALSE (recorder.calls.empty ());
	EXPECT_EQ (recorder.calls[0], "drawBitmapRect 90,4,100,20 0,0,10,16 0");

	// A scaled texture aligned to the window in a view covering the right
	// half shows the right half of the bitmap.
	auto window = IPtr<uitest::TestWindowView>::adopt (new uitest::TestWindowView (URect (0, 0, 200, 100)));
	auto* right = new UView (URect (100, 0, 200, 100));
	window->addView (right);
	auto scaled = IPtr<UTexture>::adopt (createTexture (bitmap.get (), UTexture::kScale, UTexture::kAlignWindow, 255));
	recorder.calls.clear ();
	scaled->draw (recorder, right, URect (0, 0, 100, 100), URect (0, 0, 100, 100));
	ASSERT_EQ (recorder.calls.size (), 1u);
	EXPECT_EQ (recorder.calls[0], "drawBitmapRect 50,0,100,20 0,0,100,100 0");
	window->removeAllViews ();

	// No style word: no texture.
	EXPECT_EQ (createTexture (bitmap.get (), 0, 0, 255), nullptr);
	// An image texture draws the part of the bitmap in the update once.
	UTextureImageView image (URect (0, 0, 50, 50), bitmap.get (), 255);
	recorder.calls.clear ();
	image.getTexture ()->draw (recorder, &image, URect (0, 0, 50, 50), URect (10, 5, 40, 50));
	EXPECT_EQ (recorder.calls, (std::vector<std::string>{"drawBitmapRect 10,5,40,20 10,5,40,20 0"}));
}

TEST_F (TextureWindowTest, SkinCoordinatesFollowTheSkin)
{
	uitest::SkinServicesScope services;
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	USkinCoord gap ("headerGap", 7);
	EXPECT_EQ (gap.get (), 7);
	String error, context;
	const std::string first = R"(<skin><definitions><define name="other" value="1"/></definitions></skin>)";
	ASSERT_TRUE (wizard.loadSkinText (first.data (), int32 (first.size ()), false, error, context));
	EXPECT_EQ (gap.get (), 7);
	const std::string second = R"(<skin><definitions><define name="headerGap" value="12"/></definitions></skin>)";
	ASSERT_TRUE (wizard.loadSkinText (second.data (), int32 (second.size ()), false, error, context));
	EXPECT_EQ (gap.get (), 12);
	UIWizard::setCurrent (previous);
}
