/*
 * Checks that size-display makes a bitmap text display follow its text, and that the rotating
 * display renders on attaching, on a new value and on a new language. A font with a fixed advance
 * of 7 makes the expected sizes easy to work out by hand.
 */
#include "ui/controls/ubitmaptextdisplay.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace {

// The standard map, cells 7 wide and 11 high, each advancing 7.
IPtr<UBitmapFont> bitmapTextFont ()
{
	// One row of 96 cells, 672 pixels wide in all, filled evenly because the tests look at sizes
	// and not at glyph shapes.
	auto sheet = uitest::filledBitmap (96 * 7, 11, 0xFF000000u);
	return IPtr<UBitmapFont>::adopt (UBitmapFont::create (sheet.get (), u"standard", 96, 7));
}

} // namespace

TEST (UBitmapTextDisplay, SizeDisplaysFollowTheirText)
{
	uitest::HeadlessScope scope;
	auto font = bitmapTextFont ();
	ASSERT_TRUE (font);
	auto display = adoptPtr (new UBitmapTextDisplay (URect (10, 10, 200, 50), UTextDisplay::kSizeDisplay, nullptr,
	                                                 font.get (), u"x"));
	display->setText (u"ABCD");
	// Right is 10 + 28 + 4 = 42 and bottom is 10 + 11 = 21; the top left corner does not move.
	EXPECT_EQ (display->getFrame (), URect (10, 10, 42, 21)) << "4 x 7 + 4 wide, one line high";
	display->setText (u"AB");
	// The display shrinks as well as grows: 2 x 7 + 4 = 18.
	EXPECT_EQ (display->getFrame ().getWidth (), 18);

	auto wrapped = adoptPtr (new UBitmapTextDisplay (URect (0, 0, 40, 50), UTextDisplay::kSizeDisplay, nullptr,
	                                                 font.get (), u"x"));
	wrapped->setAlignment (UTextDisplay::kAlignWordWrap);
	int32 lastHeight = 0;
	// Each text needs more lines than the one before, as 32 pixels hold only four characters of 7,
	// so the height must rise strictly.
	for (const char16* text : {u"A", u"ONE TWO THREE FOUR", u"ONE TWO THREE FOUR FIVE SIX"})
	{
		wrapped->setText (text);
		EXPECT_EQ (wrapped->getFrame ().getWidth (), 40) << "word wrapping keeps the width";
		EXPECT_EQ (wrapped->getFrame ().getHeight (), font->getStringHeight (text, 32, UTextDisplay::kAlignWordWrap))
		    << "wrapped within the width less both insets";
		EXPECT_GT (wrapped->getFrame ().getHeight (), lastHeight);
		lastHeight = wrapped->getFrame ().getHeight ();
	}

	auto fixed = adoptPtr (new UBitmapTextDisplay (URect (0, 0, 200, 50), 0, nullptr, font.get (), u"x"));
	fixed->setText (u"ABCD");
	EXPECT_EQ (fixed->getFrame (), URect (0, 0, 200, 50)) << "without size-display nothing moves";
}

TEST (UBitmapRotateTextDisplay, RendersTurnedAndAgainOnChanges)
{
	uitest::HeadlessScope scope;
	UController controller {0};
	auto font = bitmapTextFont ();
	ASSERT_TRUE (font);
	struct Case
	{
		const char* what;
		uint32 style;
		int32 angle;
		URect layout;
		double opacity;
	};
	// Each view is 20 wide and 100 high, so the layout swaps its sides at 90 and 270 degrees and
	// keeps them at 180 and 0.
	const Case cases[] = {
	    {"90 degrees: laid out across", UBitmapRotateTextDisplay::kRotate90, 90, URect (0, 0, 100, 20), -1.0},
	    {"180 degrees", UBitmapRotateTextDisplay::kRotate180, 180, URect (0, 0, 20, 100), -1.0},
	    {"270 degrees, opaque", UBitmapRotateTextDisplay::kRotate270 | UBitmapRotateTextDisplay::kOpaqueRendering, 270,
	     URect (0, 0, 100, 20), 255.0},
	    {"not turned", UBitmapRotateTextDisplay::kRotate0, 0, URect (0, 0, 20, 100), -1.0},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UStringValue);
		value->fromString (u"GAIN");
		// The checks below expect the new bitmap straight after fromString, with no step in
		// between to deliver a delayed change.
		value->setImmediateChanges (true);
		auto window = adoptPtr (new uitest::TestWindow (URect (0, 0, 200, 200), UWindow::kWindowStyle, u"W"));
		auto* display = new UBitmapRotateTextDisplay (URect (10, 10, 30, 110), c.style, value.get (), font.get (), nullptr);
		EXPECT_EQ (display->getAngle (), c.angle) << c.what;
		EXPECT_EQ (display->getLayoutRect (), c.layout) << c.what;
		EXPECT_EQ (display->getRendered (), nullptr);
		window->addView (display);
		ASSERT_TRUE (window->open ());
		UBitmap* first = display->getRendered ();
		ASSERT_NE (first, nullptr) << c.what;
		// One pixel of difference is allowed for the size that comes out of the rotation.
		EXPECT_NEAR (first->getWidth (), 20, 1) << c.what << ": shown upright in the view";
		EXPECT_NEAR (first->getHeight (), 100, 1) << c.what;
		EXPECT_EQ (first->getOpacity (), c.opacity) << c.what;
		// The display releases this bitmap when it renders again; the extra reference keeps it
		// alive while its address is compared.
		auto keep = sharePtr (first);
		value->fromString (u"TRIM");
		EXPECT_NE (display->getRendered (), first) << c.what << ": a new value renders again";
		// No reference is needed here: render creates the new bitmap before releasing the old, so
		// the two cannot share an address.
		UBitmap* second = display->getRendered ();
		display->languageChanged ();
		EXPECT_NE (display->getRendered (), second) << c.what << ": so does a new language";
		window->close ();
	}
	// Not attached: nothing rendered, nothing drawn.
	auto alone = adoptPtr (
	    new UBitmapRotateTextDisplay (URect (0, 0, 20, 100), UBitmapRotateTextDisplay::kRotate90, nullptr, font.get (), u"X"));
	// render returns at once, because only attached creates the first bitmap.
	alone->render ();
	EXPECT_EQ (alone->getRendered (), nullptr);
	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	alone->setDrawDevice (device.get ());
	alone->draw (URect (0, 0, 20, 100));
	// The device is destroyed before the display, being declared later, so it is taken off first.
	alone->setDrawDevice (nullptr);
	// rfind from position 0 yields 0 only for a call that starts with "drawBitmap"; other recorded
	// calls are allowed.
	for (const std::string& call : device->take ())
		EXPECT_NE (call.rfind ("drawBitmap", 0), 0u) << call;
}
