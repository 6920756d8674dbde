#include "ui/controls/uscrolldisplay.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controls/ubitmaptextdisplay.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ufont.h"
#include "ui/views/ubaseview.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Texts of a fixed width, so the ticker's arithmetic can be checked to the
// pixel.
class TickerFixedWidthDef : public UScrollDisplayDef
{
public:
	DECLARE_CMCLASS (TickerFixedWidthDef, UScrollDisplayDef)
	explicit TickerFixedWidthDef (int32 width = 0) : width (width) {}
	int32 width;
	int32 getDisplayWidth (UView* display) override { return display ? width : 0; }
};
DEFINE_FCLASS (TickerFixedWidthDef, &UScrollDisplayDef::metaClass, 1);

// Hears the drag's positions and whether the ticker ran meanwhile.
struct TickerDragProbe : CmObject
{
	UScrollDisplay* display = nullptr;
	std::vector<int32> seen;
	bool ranMeanwhile = false;
	void updateFrom (CmObject* sender, int32 message) override
	{
		seen.push_back (display->getPosition ());
		ranMeanwhile = ranMeanwhile || display->isRunning ();
	}
};

// Offers "News" and "Mode" to a skin.
class TickerValueOwner : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (TickerValueOwner, FController)
	IPtr<UStringValue> news = adoptPtr (new UStringValue (u"Breaking"));
	IPtr<UIntValue> mode = adoptPtr (new UIntValue (0, 1));
	UValue* findValue (const char8* name) override
	{
		const std::string key (name);
		return key == "News" ? static_cast<UValue*> (news.get ()) : key == "Mode" ? mode.get () : nullptr;
	}
};
DEFINE_ABSTRACT_FCLASS (TickerValueOwner, &FController::metaClass, 1);

class ScrollDisplayTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<uitest::TestWindow> window;

	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
	}
	// A 100 x 20 ticker on a text as wide as given.
	IPtr<UScrollDisplay> ticker (int32 textWidth, uint32 style = 0, UValue* mode = nullptr)
	{
		auto definition = adoptPtr (new TickerFixedWidthDef (textWidth));
		auto text = adoptPtr (new UStringValue (u"news"));
		return adoptPtr (new UScrollDisplay (URect (0, 0, 100, 20), text.get (), 0, definition.get (), mode, nullptr,
		                                     style));
	}
	static void flush ()
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	}
	// Ticks of the ticker's timer on the virtual clock.
	void wait (int32 ms) { scope.platform ().advance (ms); }
	// The display at (0, 0) of a window at (100, 100).
	void open (UView* view)
	{
		window = adoptPtr (new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		view->addRef ();
		window->addView (view);
		window->addRef ();
		ASSERT_TRUE (window->open ());
	}
	void post (HeadlessEvent::Kind kind, int32 x, int32 y, int32 delay)
	{
		HeadlessEvent e;
		e.kind = kind;
		e.where = Point (x + 100, y + 100);
		scope.platform ().postEvent (e, delay);
	}
};

} // namespace

// One cycle is the text and the gap or the client width, whichever is
// larger; the second display starts one cycle on. With "only-if-hidden" a
// fitting text never runs.
TEST_F (ScrollDisplayTest, CycleAndPlacesOfTheTwoDisplays)
{
	struct Case
	{
		int32 textWidth;
		uint32 style;
		int32 cycle;
		bool running;
	} cases[] = {
	    {60, 0, 100, true},
	    {60, UScrollDisplay::kOnlyIfHidden, 100, false},
	    {250, 0, 260, true},
	    {250, UScrollDisplay::kOnlyIfHidden, 260, true},
	    {95, 0, 105, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.textWidth);
		auto display = ticker (c.textWidth, c.style);
		EXPECT_EQ (display->getCycle (), c.cycle);
		EXPECT_EQ (display->isRunning (), c.running);
		EXPECT_EQ (display->getFirstDisplay ()->getFrame (), URect (0, 0, c.textWidth, 20));
		EXPECT_EQ (display->getSecondDisplay ()->getFrame (), URect (c.cycle, 0, c.cycle + c.textWidth, 20));
		EXPECT_EQ (display->getPositionValue ()->getMax (), c.cycle + c.textWidth);
		EXPECT_TRUE (display->getFirstDisplay ()->isTypeOf ("UFullTextDisplay", true));
	}
}

// A 250-pixel text in a 100-pixel ticker at step 1 and rate 40: one pass
// takes 260 ticks (10.4 s) and then the position returns to 0 and the
// ticker stops. The scroll view follows the position.
TEST_F (ScrollDisplayTest, OnePassThenItStops)
{
	auto display = ticker (250);
	ASSERT_TRUE (display->isRunning ());
	wait (40 * 259);
	EXPECT_EQ (display->getPosition (), 259);
	flush ();
	EXPECT_EQ (display->getScrollView ()->getClientView ()->getFrame ().left, -259);
	EXPECT_TRUE (display->isRunning ());
	wait (40);
	EXPECT_EQ (display->getPosition (), 0);
	EXPECT_FALSE (display->isRunning ());
	wait (400);
	EXPECT_EQ (display->getPosition (), 0);

	// A new text starts the next pass from the start.
	display->getValue ()->fromString (u"more news");
	flush ();
	EXPECT_TRUE (display->isRunning ());
	wait (400);
	EXPECT_EQ (display->getPosition (), 10);
}

// Repeat mode (mode value on, not driving the ticker): three steps every
// rate / 10 ms, starting where the end of the text shows, looping.
TEST_F (ScrollDisplayTest, RepeatModeLoopsFaster)
{
	auto mode = adoptPtr (new UIntValue (0, 1));
	mode->setValue (1);
	auto display = ticker (250, 0, mode.get ());
	EXPECT_EQ (display->getPosition (), 160) << "text width - client width + distance";
	wait (4);
	EXPECT_EQ (display->getPosition (), 163);
	wait (4 * 32);
	EXPECT_EQ (display->getPosition (), 259);
	wait (4);
	EXPECT_EQ (display->getPosition (), 0) << "looped";
	EXPECT_TRUE (display->isRunning ());
	wait (4);
	EXPECT_EQ (display->getPosition (), 3);
}

// "scroll-via-modeval": the mode value starts the ticker and stopping it
// puts the text back at the start; a clipped ("nodrag") click toggles it,
// "clickthrough" leaves the click to the views behind.
TEST_F (ScrollDisplayTest, ModeValueAndClicksStartAndStop)
{
	auto mode = adoptPtr (new UIntValue (0, 1));
	auto display = ticker (250, UScrollDisplay::kScrollViaModeValue | UScrollDisplay::kNoDrag, mode.get ());
	EXPECT_FALSE (display->isRunning ());
	mode->setValue (1);
	flush ();
	EXPECT_TRUE (display->isRunning ());
	wait (400);
	EXPECT_EQ (display->getPosition (), 10) << "no repeat mode while the mode value drives it";
	mode->setValue (0);
	flush ();
	EXPECT_FALSE (display->isRunning ());
	EXPECT_EQ (display->getPosition (), 0);

	EXPECT_TRUE (display->onMouseDown (UPoint (5, 5)));
	EXPECT_TRUE (display->isRunning ());
	EXPECT_TRUE (display->onMouseDown (UPoint (5, 5)));
	EXPECT_FALSE (display->isRunning ());

	auto through = ticker (250, UScrollDisplay::kClickThrough);
	EXPECT_FALSE (through->onMouseDown (UPoint (5, 5)));
	EXPECT_TRUE (through->isRunning ());
}

// Dragging left by 30 pixels from position 250 wraps round to 20; the
// ticker stops during the drag and runs again afterwards.
TEST_F (ScrollDisplayTest, DragMovesTheTextRoundTheLoop)
{
	auto display = ticker (250);
	open (display.get ());
	display->getPositionValue ()->setValue (250);
	post (HeadlessEvent::kMouseDown, 50, 5, 0);
	post (HeadlessEvent::kMouseMove, 40, 5, 20);
	post (HeadlessEvent::kMouseMove, 20, 5, 40);
	post (HeadlessEvent::kMouseUp, 20, 5, 60);
	TickerDragProbe probe;
	probe.display = display.get ();
	display->getPositionValue ()->setTarget (&probe, 0, false);
	wait (100);
	display->getPositionValue ()->setTarget (nullptr, 0, false);
	EXPECT_EQ (display->getPosition (), 20);
	ASSERT_FALSE (probe.seen.empty ());
	EXPECT_EQ (probe.seen.back (), 20);
	EXPECT_FALSE (probe.ranMeanwhile) << "stopped while dragged";
	EXPECT_TRUE (display->isRunning ()) << "running again after the release";
}

// Without a value the ticker shows an empty text of its own string value;
// the plain definition measures the text in the display's font.
TEST_F (ScrollDisplayTest, OwnValueAndMeasuredText)
{
	auto display = adoptPtr (new UScrollDisplay (URect (0, 0, 100, 20), nullptr));
	ASSERT_TRUE (display->getValue ()->isTypeOf ("UStringValue", true));
	EXPECT_EQ (display->getTextWidth (), 0);
	EXPECT_EQ (display->getCycle (), 100);

	display->getValue ()->fromString (u"A rather long line of news for a small ticker");
	flush ();
	auto* shown = static_cast<UTextDisplay*> (display->getFirstDisplay ());
	const int32 width = shown->getFont ().getStringWidth (u"A rather long line of news for a small ticker");
	EXPECT_GT (width, 100);
	EXPECT_EQ (display->getTextWidth (), width);
	EXPECT_EQ (display->getCycle (), width + 10);

	// A copy shares the values and the definition, not the running state.
	auto copy = adoptPtr (display->clone ());
	EXPECT_EQ (copy->getValue (), display->getValue ());
	EXPECT_EQ (copy->getDefinition (), display->getDefinition ());
	EXPECT_EQ (copy->getPositionValue (), display->getPositionValue ());
	EXPECT_FALSE (copy->isRunning ());
	EXPECT_NE (copy->getFirstDisplay (), display->getFirstDisplay ());
}

// "scroll-on-hover": resting the mouse over the ticker starts it, leaving
// resets the position and stops it.
TEST_F (ScrollDisplayTest, HoverStartsAndLeavingStops)
{
	auto display = ticker (250, UScrollDisplay::kScrollOnHover);
	EXPECT_TRUE ((display->getStyle () & UScrollDisplay::kScrollViaModeValue) != 0);
	open (display.get ());
	EXPECT_FALSE (display->isRunning ());
	post (HeadlessEvent::kMouseMove, 50, 10, 0);
	wait (600);
	flush ();
	EXPECT_TRUE (display->isRunning ());
	EXPECT_GT (display->getPosition (), 0);
	post (HeadlessEvent::kMouseMove, 250, 150, 0);
	wait (300);
	flush ();
	EXPECT_FALSE (display->isRunning ());
	EXPECT_EQ (display->getPosition (), 0);
}

// Bitmap fonts: the displays are bitmap text displays measured by the font.
TEST_F (ScrollDisplayTest, BitmapFontDisplaysAreMeasuredByTheFont)
{
	auto sheet = uitest::filledBitmap (96 * 6, 8, 0xFF000000u);
	auto font = IPtr<UBitmapFont>::adopt (UBitmapFont::create (sheet.get (), u"standard", 96, 6));
	ASSERT_TRUE (font);
	auto definition = adoptPtr (new UBitmapScrollDisplayDef (font.get ()));
	auto text = adoptPtr (new UStringValue (u"Twenty characters!!!"));
	auto display = adoptPtr (new UScrollDisplay (URect (0, 0, 100, 20), text.get (), 0, definition.get ()));
	ASSERT_TRUE (display->getFirstDisplay ()->isTypeOf ("UBitmapTextDisplay", true));
	EXPECT_EQ (static_cast<UBitmapTextDisplay*> (display->getFirstDisplay ())->getBitmapFont (), font.get ());
	EXPECT_EQ (display->getTextWidth (), font->getStringWidth (u"Twenty characters!!!"));
	EXPECT_EQ (display->getTextWidth (), 120);
	EXPECT_EQ (display->getCycle (), 130);
	auto copy = adoptPtr (definition->clone ());
	EXPECT_EQ (static_cast<UBitmapScrollDisplayDef*> (copy.get ())->getFont (), font.get ());
}

// The skin element binds the text and the mode value by name and takes its
// style words, step, distance and rate.
TEST_F (ScrollDisplayTest, SkinElementBuildsATicker)
{
	UIWizard wizard;
	const std::string skin = R"(<skin><templates><template name="Ticker" size="0,0,200,20">
	  <scrolldisplay name="News" style="scroll-via-modeval nodrag" modeval="Mode" step="2" distance="30" rate="80"
	                 size="0,0,200,20"/>
	</template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, context)) << error.text8 ();
	auto owner = adoptPtr (new TickerValueOwner);
	auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Ticker", owner.get ()));
	ASSERT_TRUE (view);
	ASSERT_EQ (view->countChildren (), 1);
	auto* display = FCast<UScrollDisplay> (view->getChildAt (0));
	ASSERT_TRUE (display);
	EXPECT_EQ (display->getValue (), owner->news.get ());
	EXPECT_EQ (display->getModeValue (), owner->mode.get ());
	EXPECT_EQ (display->getStyle (), UScrollDisplay::kScrollViaModeValue | UScrollDisplay::kNoDrag);
	EXPECT_EQ (display->getStep (), 2);
	EXPECT_EQ (display->getDistance (), 30);
	EXPECT_EQ (display->getRate (), 80);
	EXPECT_FALSE (display->isRunning ());
	owner->mode->setValue (1);
	flush ();
	EXPECT_TRUE (display->isRunning ());
	wait (800);
	EXPECT_EQ (display->getPosition (), 20) << "2 pixels every 80 ms";

	// A rate or a step of 0 or less keeps the default: no timer that never
	// waits, no text that runs backwards past its start and never wraps.
	for (const char8* number : {"0", "-5"})
	{
		const std::string other = std::string (R"(<skin><templates><template name="Ticker" size="0,0,200,20">)") +
		                          R"(<scrolldisplay name="News" size="0,0,200,20" rate=")" + number + R"(" step=")" +
		                          number + R"("/></template></templates></skin>)";
		ASSERT_TRUE (wizard.loadSkinText (other.c_str (), (int32)other.size (), false, error, context));
		auto ticker = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Ticker", owner.get ()));
		ASSERT_TRUE (ticker && ticker->countChildren () == 1);
		auto* shown = FCast<UScrollDisplay> (ticker->getChildAt (0));
		ASSERT_TRUE (shown);
		EXPECT_EQ (shown->getRate (), UScrollDisplay::kDefaultRate) << number;
		EXPECT_EQ (shown->getStep (), UScrollDisplay::kDefaultStep) << number;
	}
}

// The bitmap display's middle ellipsis: a ten-character text tries its
// first and last three characters around "...", then two and two, and so
// on; seven characters or fewer are never shortened.
TEST_F (ScrollDisplayTest, BitmapTextShortensInTheMiddle)
{
	auto sheet = uitest::filledBitmap (96 * 6, 8, 0xFF000000u);
	auto font = IPtr<UBitmapFont>::adopt (UBitmapFont::create (sheet.get (), u"standard", 96, 6));
	ASSERT_TRUE (font);
	auto display = adoptPtr (new UBitmapTextDisplay (URect (0, 0, 100, 20), UTextDisplay::kFitString, nullptr,
	                                                 font.get (), u"Title"));
	String shown;
	display->getText (shown);
	EXPECT_EQ (shown, String (u"Title")) << "without a value the name is the text";
	struct Case
	{
		const char16* text;
		int32 width;
		bool tried;
		const char16* expected;
	} cases[] = {
	    {u"ABCDEFGHIJ", 55, true, u"ABC...HIJ"}, {u"ABCDEFGHIJ", 50, true, u"AB...IJ"},
	    {u"ABCDEFGHIJ", 60, true, u"ABCDEFGHIJ"}, {u"ABCDEFGHIJ", 10, true, u"ABCDEFGHIJ"},
	    {u"ABCDEFG", 5, false, u"ABCDEFG"},
	};
	for (const Case& c : cases)
	{
		String text (c.text);
		EXPECT_EQ (display->fitText (text, URect (0, 0, c.width, 20)), c.tried) << c.width;
		EXPECT_EQ (text, String (c.expected)) << c.width;
	}
}
