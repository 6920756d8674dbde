#include "ui/controls/upopupslider.h"

#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "storage/fnpath.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/valueflags.h"
#include "ui/views/uviewtestsupport.h"

#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <cmath>
#include <vector>

using uitest::TestWindow;

namespace {

// Counts edit brackets; the popup's drag is one of them.
class PopupSliderTestValue : public UIntValue
{
public:
	PopupSliderTestValue () : UIntValue (0, 100) {}
	int32 begins = 0, finalEnds = 0;
	void beginEdit () override
	{
		++begins;
		UIntValue::beginEdit ();
	}
	void endEdit (bool final) override
	{
		finalEnds += final ? 1 : 0;
		UIntValue::endEdit (final);
	}
};

class PopupSliderTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<TestWindow> window;

	void open (UView* view, const URect& where = URect (100, 100, 400, 300))
	{
		window = adoptPtr (new TestWindow (where, UWindow::kWindowStyle, u"W"));
		window->addView (view);
		ASSERT_TRUE (window->open ());
	}
	void post (HeadlessEvent::Kind kind, Point screen, int32 at)
	{
		HeadlessEvent e;
		e.kind = kind;
		e.where = screen;
		scope.platform ().postEvent (e, at);
	}
};

} // namespace

TEST_F (PopupSliderTest, APopupTakesTheDragFromTheHandleAndPutsThePointerBack)
{
	auto value = adoptPtr (new PopupSliderTestValue);
	value->setValue (50);
	auto* slider = new USlider (URect (10, 10, 110, 30), USlider::kHorizontal | USlider::kPopup, value.get ());
	open (slider);
	// The popup opens 5 px below the slider's middle, centred: its 150 px
	// start at x = 160 - 75; its inner slider (3..147, handle 16, travel
	// 128) has the handle's centre less one at 3 + 7 + 64 = 74, and the
	// pointer goes to the slider's top plus half the popup's height.
	const Point click (160, 120), handle (85 + 74, 135 + 13);
	UPopupSlider* seen = nullptr;
	post (HeadlessEvent::kMouseDown, click, 0);
	post (HeadlessEvent::kMouseMove, Point (handle.x + 64, handle.y), 20);
	post (HeadlessEvent::kMouseMove, Point (handle.x - 32, handle.y + 30), 40);
	scope.platform ().setEventObserver ([&] (const HeadlessEvent& e) {
		if (!seen)
			seen = UPopupSlider::getOpenPopup ();
	});
	post (HeadlessEvent::kMouseUp, Point (handle.x - 32, handle.y + 30), 60);
	scope.platform ().advance (200);
	scope.platform ().setEventObserver (nullptr);

	ASSERT_NE (seen, nullptr) << "the popup was open during the drag";
	EXPECT_EQ (UPopupSlider::getOpenPopup (), nullptr) << "closed on release";
	EXPECT_EQ (value->getValue (), 25) << "64 px right reached the maximum, then 96 px back: a quarter";
	EXPECT_EQ (value->begins, 1);
	EXPECT_EQ (value->finalEnds, 1);
	const auto& moves = scope.platform ().getPointerMoves ();
	ASSERT_EQ (moves.size (), 2u);
	EXPECT_EQ (moves[0].x, handle.x);
	EXPECT_EQ (moves[0].y, handle.y);
	EXPECT_EQ (moves[1].x, click.x) << "back where the pointer was";
	EXPECT_EQ (moves[1].y, click.y);
}

TEST_F (PopupSliderTest, PopupsStayOnTheMonitorAndMirrorReversedValues)
{
	struct Case
	{
		const char* what;
		int32 orientation;
		UPoint at;
		int32 kind;
		int32 left, top;       // of the popup
		int32 handleX, handleY; // window coordinates
	};
	const Case cases[] = {
	    {"centred", USlider::kHorizontal, UPoint (500, 300), 2, 425, 300, 74, 13},
	    {"near the right edge", USlider::kHorizontal, UPoint (1900, 300), 2, 1920 - 150, 300, 74, 13},
	    {"near the left edge", USlider::kHorizontal, UPoint (10, 300), 2, 0, 300, 74, 13},
	    {"horizontal: no-reverse", USlider::kHorizontal, UPoint (500, 300), 4, 425, 300, 74, 13},
	    {"vertical", USlider::kVertical, UPoint (500, 300), 2, 500, 225, 13, 147 - 1 - 64 - 8},
	    {"vertical, reversed kind", USlider::kVertical, UPoint (500, 1075), 4, 500, 1080 - 150, 13, 147 - 1 - 32 - 8},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 100));
		value->setValue (c.orientation == USlider::kVertical && c.kind == 4 ? 75 : 50);
		value->setKind (c.kind);
		auto popup = adoptPtr (new UPopupSlider (value.get (), c.orientation));
		// As popup () places it.
		const int32 w = popup->getFrame ().getWidth (), h = popup->getFrame ().getHeight ();
		UPoint at = c.at;
		if (c.orientation == USlider::kHorizontal)
			at.x = std::max (0, std::min (c.at.x - w / 2, 1920 - w));
		else
			at.y = std::max (0, std::min (c.at.y - h / 2, 1080 - h));
		popup->setPosition (at);
		UPoint handle = popup->getHandlePoint ();
		popup->screenToLocal (handle);
		EXPECT_EQ (at.x, c.left) << c.what;
		EXPECT_EQ (at.y, c.top) << c.what;
		EXPECT_EQ (handle.x, c.handleX) << c.what;
		EXPECT_EQ (handle.y, c.handleY) << c.what;
	}
}

TEST_F (PopupSliderTest, RibbonsRunThroughTheirFramesAndVolumeSlidersAreSmallJumpWedges)
{
	struct Case
	{
		int32 value, multiplier;
		uint32 style;
		float position;
	};
	const Case cases[] = {
	    {30, 4, 0, 0.2f}, {25, 4, 0, 0.f}, {30, 0, 0, 0.3f}, {30, 0, USlider::kInvert, 0.7f}, {30, -2, 0, 0.3f},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 100));
		value->setValue (c.value);
		auto ribbon = adoptPtr (new URibbonSlider (URect (0, 0, 20, 100), USlider::kVertical | c.style, value.get (),
		                                           nullptr, c.multiplier, nullptr));
		EXPECT_NEAR (ribbon->getStripPosition (), c.position, 1e-5) << c.value << " x" << c.multiplier;
	}
	auto value = adoptPtr (new UIntValue (0, 100));
	auto volume = adoptPtr (new UVolumeSlider (URect (0, 0, 100, 16), value.get ()));
	EXPECT_EQ (volume->getStyle (), 0x1098u);
	EXPECT_EQ (volume->getHandleSize (), 10);
	EXPECT_EQ (volume->getStyleMode (), USlider::kModeJump);
	EXPECT_FALSE (volume->isVertical ());
}

TEST_F (PopupSliderTest, TheSkinsTemplateLaysThePopupOut)
{
	vdtest::TempFolder temp;
	const std::filesystem::path folder = temp.path () / "Skin";
	std::filesystem::create_directories (folder);
	std::ofstream ((folder / "skin.xml").string (), std::ios::trunc)
	    << R"(<skin><templates><template name="PopupSliderHorizontal" size="0,0,220,30">)"
	    << R"(<slider name="popupSlider" style="horizontal jump" size="10,5,200,20"/></template>)"
	    << R"(<template name="PopupSliderVertical"><view size="0,0,20,20"/></template></templates></skin>)";
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	String error, context;
	FNPath path;
	path.setNativePath (folder.string ().c_str ());
	ASSERT_TRUE (wizard.loadSkinFromPath (path, error, context)) << error.text8 ();
	auto value = adoptPtr (new UIntValue (0, 100));
	auto popup = adoptPtr (new UPopupSlider (value.get (), USlider::kHorizontal));
	EXPECT_EQ (popup->getFrame ().getWidth (), 220) << "the template's size";
	EXPECT_EQ (popup->getFrame ().getHeight (), 30);
	ASSERT_NE (popup->getSlider (), nullptr);
	EXPECT_EQ (popup->getSlider ()->getValue (), value.get ()) << "bound by the name popupSlider";
	EXPECT_EQ (popup->getSlider ()->getFrame ().getWidth (), 200);
	// A template without a slider on the value: the built-in layout.
	auto vertical = adoptPtr (new UPopupSlider (value.get (), USlider::kVertical));
	EXPECT_EQ (vertical->getFrame ().getHeight (), 150);
	EXPECT_EQ (vertical->getSlider ()->getFrame ().getHeight (), 144);

	// A drag through the templated popup moves the value.
	auto dragged = adoptPtr (new PopupSliderTestValue);
	dragged->setValue (50);
	open (new USlider (URect (10, 10, 110, 30), USlider::kHorizontal | USlider::kPopup, dragged.get ()));
	int32 width = 0;
	scope.platform ().setEventObserver ([&] (const HeadlessEvent&) {
		if (UPopupSlider* open = UPopupSlider::getOpenPopup ())
			width = open->getFrame ().getWidth ();
	});
	// The popup (220 x 30) opens at (50, 135) and puts the pointer on its
	// handle at 10 + 8 - 1 + 92 = 109, 5 + 15 = 20.
	const Point handle (50 + 109, 135 + 20);
	post (HeadlessEvent::kMouseDown, Point (160, 120), 0);
	post (HeadlessEvent::kMouseMove, Point (handle.x + 40, handle.y), 20);
	post (HeadlessEvent::kMouseUp, Point (handle.x + 40, handle.y), 40);
	scope.platform ().advance (200);
	scope.platform ().setEventObserver (nullptr);
	EXPECT_EQ (width, 220) << "the templated popup";
	EXPECT_GT (dragged->getValue (), 60);
	EXPECT_EQ (dragged->finalEnds, 1);
	UIWizard::setCurrent (previous);
}

// A window's usual minimum (80 wide) would widen a vertical popup: the
// popup's own limits let it keep 20 px and stop it at a 20 px square.
TEST_F (PopupSliderTest, PopupsKeepTheirOwnSizeLimits)
{
	auto value = adoptPtr (new PopupSliderTestValue);
	for (int32 orientation : {int32 (USlider::kHorizontal), int32 (USlider::kVertical)})
	{
		auto popup = adoptPtr (new UPopupSlider (value.get (), orientation));
		URect limits;
		popup->getSizeLimits (limits);
		EXPECT_EQ (limits.left, UPopupSlider::kMinimumSide) << orientation;
		EXPECT_EQ (limits.top, UPopupSlider::kMinimumSide) << orientation;
		const UPoint natural = orientation == USlider::kVertical ? UPoint (20, 150) : UPoint (150, 20);
		popup->setSize (natural);
		UPoint size;
		popup->getSize (size);
		EXPECT_EQ (size, natural) << orientation;
		popup->setSize (UPoint (5, 5));
		popup->getSize (size);
		EXPECT_EQ (size, UPoint (20, 20)) << "no smaller than one handle's square";
	}
}
