#include "ui/views/upopupoverlaygadget.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/platform/cocoawindow.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/uviewtestsupport.h"
#include "platform/headless/headlesskeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{

// Three check boxes in a row and one below the first.
const char8* const kOverlaySkin = R"(<skin><templates>
<template name="Panel" size="0,0,150,80">
 <checkbox name="a" size="10,10,40,30"/><checkbox name="b" size="60,10,90,30"/><checkbox name="c" size="110,10,140,30"/>
 <checkbox name="d" size="10,45,40,65"/>
</template>
<template name="Empty" size="0,0,50,50"><view size="0,0,10,10"/></template>
</templates></skin>)";

constexpr uint32 kMaskGreen = 0xFF00FF00;

class PopupOverlayTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	UIWizard* previous = nullptr;
	IPtr<UValueContainer> values = IPtr<UValueContainer>::adopt (new UValueContainer);
	IPtr<uitest::TestWindow> window;
	UPopupOverlayGadget* gadget = nullptr;
	std::function<void ()> whileOpen;
	std::function<void ()> later; ///< a second step, 40 ms after whileOpen
	int32 probe = 0;

	void SetUp () override
	{
		previous = UIWizard::setCurrent (&wizard);
		String error, context;
		ASSERT_TRUE (wizard.loadSkinText (kOverlaySkin, (int32)std::strlen (kOverlaySkin), false, error, context))
		    << error.text8 ();
		for (const char8* name : {"a", "b", "c", "d"})
			values->addBoolValue (nullptr, 0, name);
		window = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFFFF0000, u"Host");
	}
	void TearDown () override
	{
		if (probe)
			scope.platform ().removeTimer (probe);
		if (window->isOpen ())
			window->doClose ();
		UIWizard::setCurrent (previous);
	}
	UPopupOverlayGadget* addGadget (const URect& rect, const char8* templateName = "Panel")
	{
		gadget = new UPopupOverlayGadget (rect, 0, nullptr, nullptr, values.get (), templateName, UColor (kMaskGreen));
		window->addView (gadget);
		return gadget;
	}
	void key (uint32 keysym, int32 delay, uint32 state = 0)
	{
		HeadlessKeyEvent event;
		event.keysym = keysym;
		event.state = state;
		scope.platform ().postKey (event, true, delay);
		scope.platform ().postKey (event, false, delay + 2);
	}
	// Switches the gadget on and runs the loop until the panel has closed;
	// whileOpen runs once, 20 ms into the panel's loop.
	void openAndRun ()
	{
		probe = scope.platform ().addTimer (20, [this] {
			if (!UPopupOverlayHandler::instance ().getOptionPopup ())
				return;
			if (whileOpen)
				std::exchange (whileOpen, nullptr) ();
			else if (later && ++steps == laterSteps)
				std::exchange (later, nullptr) ();
		});
		gadget->getValue ()->setValueAndNotify (1);
		scope.platform ().runTicks (4);
	}
	int32 steps = 0;
	int32 laterSteps = 2; ///< probe periods (20 ms) after whileOpen
	UView* focus () { return UDesktop::instance ()->getFocusView (); }
	UView* control (int32 index)
	{
		auto* popup = UPopupOverlayHandler::instance ().getOptionPopup ();
		std::vector<UView*> found;
		std::function<void (UView*)> walk = [&] (UView* v) {
			for (UView* child : v->getChildren ())
			{
				if (child->isTypeOf ("UControl"))
					found.push_back (child);
				walk (child);
			}
		};
		walk (popup);
		return index < (int32)found.size () ? found[(size_t)index] : nullptr;
	}
};

} // namespace

// Opened by command: the panel is centred over the window, the mask covers
// the window's client area composited over it; the first control has the
// focus; Escape closes the panel and the mask, and the gadget is off again.
TEST_F (PopupOverlayTest, OpensCentredOverAMaskAndEscapeClosesBoth)
{
	addGadget (URect (10, 10, 30, 30));
	bool checked = false;
	whileOpen = [&] {
		auto& handler = UPopupOverlayHandler::instance ();
		ASSERT_NE (handler.getMasker (), nullptr);
		EXPECT_EQ (handler.getMasker ()->getFrame (), URect (100, 100, 500, 400));
		CocoaBaseWindow* layer = uitest::headlessWindowOf (handler.getMasker ());
		ASSERT_NE (layer, nullptr);
		EXPECT_EQ (layer->getOverlayHost (), uitest::headlessWindowOf (window.get ())) << "no window transparency";
		EXPECT_FLOAT_EQ (handler.getMasker ()->getOpacity (), 0.5f);
		UPopupOverlayOptionPopup* popup = handler.getOptionPopup ();
		EXPECT_FLOAT_EQ (popup->getOpacity (), 0.9f);
		EXPECT_EQ (popup->getFrame ().getWidth (), 150);
		EXPECT_EQ (popup->getFrame (), URect (225, 210, 375, 290)) << "centred over the window";
		EXPECT_EQ (focus (), control (0));
		EXPECT_TRUE (controller.hasKeyboardHook (popup));
		checked = true;
	};
	key (0xFF1B, 40);
	openAndRun ();
	EXPECT_TRUE (checked);
	auto& handler = UPopupOverlayHandler::instance ();
	EXPECT_EQ (handler.getOptionPopup (), nullptr);
	EXPECT_EQ (handler.getMasker (), nullptr);
	EXPECT_EQ (handler.getGadget (), nullptr);
	EXPECT_EQ (gadget->getValue ()->getIntValue (), 0);
	EXPECT_EQ (controller.firstKeyboardHook (), nullptr);
	EXPECT_EQ (UDesktop::instance ()->findWindowByType (UWindow::kPopupWindow), nullptr);
}

// While the panel is open the controller may let its values go and a
// control take another one: the handler still stops observing the old one.
// A gadget whose controller went builds its panel without it.
TEST_F (PopupOverlayTest, ValuesAndTheControllerMayGoFirst)
{
	addGadget (URect (10, 10, 30, 30));
	bool replaced = false;
	whileOpen = [&] {
		auto* first = static_cast<UControl*> (control (0));
		ASSERT_NE (first, nullptr);
		values->removeAll ();
		first->setValue (nullptr); // the old value is nobody's but the handler's
		replaced = true;
		UPopupOverlayHandler::instance ().getOptionPopup ()->onKeyDown (UKeyCode (0, kVKeyEscape, 0));
	};
	openAndRun ();
	EXPECT_TRUE (replaced);
	EXPECT_EQ (UPopupOverlayHandler::instance ().getOptionPopup (), nullptr);

	auto own = IPtr<UValueContainer>::adopt (new UValueContainer);
	own->addBoolValue (nullptr, 0, "a");
	gadget = new UPopupOverlayGadget (URect (40, 10, 60, 30), 0, nullptr, nullptr, own.get (), "Panel", UColor (kMaskGreen));
	window->addView (gadget);
	own = nullptr;
	EXPECT_EQ (gadget->getController (), nullptr);
	bool opened = false;
	whileOpen = [&] {
		opened = true;
		UPopupOverlayHandler::instance ().getOptionPopup ()->onKeyDown (UKeyCode (0, kVKeyEscape, 0));
	};
	openAndRun ();
	EXPECT_TRUE (opened) << "the panel's controls made their own values";
	EXPECT_EQ (gadget->getValue ()->getIntValue (), 0);
}

// Keys while open: Tab goes right, Shift-Tab left; Right and Down take the
// preceding control of the left-then-top order, Left and Up the following
// one, wrapping; Space clicks the focused control; other keys do nothing.
TEST_F (PopupOverlayTest, KeysMoveTheFocusInTheOrderAndSpaceClicks)
{
	addGadget (URect (10, 10, 30, 30));
	std::vector<int32> visited;
	auto& popupHandler = UPopupOverlayHandler::instance ();
	whileOpen = [&] {
		UPopupOverlayOptionPopup* popup = popupHandler.getOptionPopup ();
		auto indexOf = [&] (UView* v) {
			for (int32 i = 0; i < 4; i++)
				if (control (i) == v)
					return i;
			return -1;
		};
		auto press = [&] (uint8 vkey, uint8 mods = 0) {
			EXPECT_TRUE (popup->onKeyDown (UKeyCode (0, vkey, mods)));
			visited.push_back (indexOf (focus ()));
		};
		press (kVKeyTab);                  // a -> b
		press (kVKeyTab);                  // b -> c
		press (kVKeyTab, kShiftModifier);  // c -> b
		press (kVKeyRight);                // order a, d, b, c: before b is d
		press (kVKeyDown);                 // before d is a
		press (kVKeyDown);                 // before a wraps to c
		press (kVKeyLeft);                 // after c wraps to a
		press (kVKeyUp);                   // after a is d
		EXPECT_TRUE (popup->onKeyDown (UKeyCode (u'x', 0, 0))) << "every key is taken";
		EXPECT_EQ (indexOf (focus ()), 3) << "unchanged by other keys";
		EXPECT_EQ (values->findValue ("d")->getIntValue (), 0);
		EXPECT_TRUE (popup->onKeyDown (UKeyCode (u' ', kVKeySpace, 0)));
		EXPECT_EQ (values->findValue ("d")->getIntValue (), 1) << "Space clicked the focused box";
		EXPECT_TRUE (popup->isOpen ());
		EXPECT_TRUE (popup->onKeyDown (UKeyCode (0, kVKeyReturn, 0)));
	};
	openAndRun ();
	EXPECT_EQ (visited, (std::vector<int32> {1, 2, 1, 3, 0, 2, 0, 3}));
	EXPECT_EQ (popupHandler.getOptionPopup (), nullptr) << "Return closed it";
}

// Opened by a click near the bottom right: the panel lies above the gadget,
// aligned to its right edge, 6 pixels away; near the top left it lies below,
// aligned to the left edge.
TEST_F (PopupOverlayTest, ClickOpenedPanelsSitNextToTheGadget)
{
	struct Case
	{
		URect gadget;
		URect expected;
	} cases[] = {
	    {URect (360, 260, 380, 280), URect (330, 200 + 100 - 6 - 80 + 60, 480, 0)},
	    {URect (10, 10, 30, 30), URect (110, 136, 260, 216)},
	};
	// Bottom right: G = (460, 360, 480, 380) on the screen.
	cases[0].expected = URect (480 - 150, 360 - 80 - 6, 480, 360 - 6);
	for (const Case& c : cases)
	{
		if (gadget)
			window->removeView (gadget), gadget->release ();
		addGadget (c.gadget);
		URect seen;
		whileOpen = [&] {
			seen = UPopupOverlayHandler::instance ().getOptionPopup ()->getFrame ();
			UPopupOverlayHandler::instance ().getOptionPopup ()->onKeyDown (UKeyCode (0, kVKeyEscape, 0));
		};
		gadget->FStringIDAttributeList::setInt (UPopupOverlayGadget::kMouseInitiated, 0); // as a click marks it
		openAndRun ();
		EXPECT_EQ (seen, c.expected);
		EXPECT_FALSE (gadget->hasAttribute (UPopupOverlayGadget::kMouseInitiated)) << "cleared after closing";
	}
}

// A template without a control disables the gadget and opens nothing; the
// gadget's own command switches it on only while its window is first.
TEST_F (PopupOverlayTest, NoControlsDisableTheGadgetAndCommandsOpenIt)
{
	addGadget (URect (10, 10, 30, 30), "Empty");
	gadget->getValue ()->setValueAndNotify (1);
	scope.platform ().runTicks (3);
	EXPECT_FALSE (gadget->isEnabled ());
	EXPECT_EQ (UPopupOverlayHandler::instance ().getOptionPopup (), nullptr);

	auto message = adoptPtr (new FMessage ("Interpret"));
	EXPECT_EQ (gadget->handleMessage (message.get ()), 0) << "no command on the gadget";
	EXPECT_EQ (UPopupOverlayHandler::instance ().getGadget (), nullptr);
}

// Switching a control in the panel fits the mask to the window again.
TEST_F (PopupOverlayTest, SwitchingAControlRefitsTheMask)
{
	addGadget (URect (10, 10, 30, 30));
	URect refitted;
	whileOpen = [&] {
		auto& handler = UPopupOverlayHandler::instance ();
		handler.getMasker ()->setFrame (URect (0, 0, 50, 50), true);
		handler.getOptionPopup ()->onKeyDown (UKeyCode (u' ', kVKeySpace, 0));
		EXPECT_EQ (values->findValue ("a")->getIntValue (), 1);
	};
	later = [&] {
		auto& handler = UPopupOverlayHandler::instance ();
		refitted = handler.getMasker ()->getFrame ();
		handler.getOptionPopup ()->onKeyDown (UKeyCode (0, kVKeyEscape, 0));
	};
	openAndRun ();
	EXPECT_EQ (refitted, URect (100, 100, 500, 400));
}

// A panel opened by command follows the window beneath when the window
// moves so that the panel no longer lies in it; one opened by a click stays.
TEST_F (PopupOverlayTest, CommandOpenedPanelsFollowTheWindow)
{
	for (bool byClick : {false, true})
	{
		window->setFrame (URect (100, 100, 500, 400), true);
		if (gadget)
			window->removeView (gadget), gadget->release ();
		addGadget (URect (10, 10, 30, 30));
		URect before, after;
		laterSteps = 20; // 400 ms: past the 200 ms animation
		steps = 0;
		whileOpen = [&] {
			before = UPopupOverlayHandler::instance ().getOptionPopup ()->getFrame ();
			window->setFrame (URect (700, 500, 1100, 800), true);
		};
		later = [&] {
			after = UPopupOverlayHandler::instance ().getOptionPopup ()->getFrame ();
			UPopupOverlayHandler::instance ().getOptionPopup ()->onKeyDown (UKeyCode (0, kVKeyEscape, 0));
		};
		if (byClick)
			gadget->FStringIDAttributeList::setInt (UPopupOverlayGadget::kMouseInitiated, 0);
		openAndRun ();
		if (byClick)
			EXPECT_EQ (after, before) << "a click-opened panel stays by its gadget";
		else
			EXPECT_EQ (after, URect (825, 610, 975, 690)) << "centred over the moved window";
	}
}

// The window beneath closes while the panel is open: its mask closes with
// it, and the panel closing afterwards finds no mask left to close.
TEST_F (PopupOverlayTest, TheWindowBeneathClosingTakesTheMaskAlong)
{
	addGadget (URect (10, 10, 30, 30));
	bool maskOpen = true;
	whileOpen = [&] {
		auto keepMask = sharePtr (UPopupOverlayHandler::instance ().getMasker ());
		window->doClose ();
		maskOpen = keepMask->isOpen ();
	};
	later = [&] {
		if (UPopupOverlayOptionPopup* popup = UPopupOverlayHandler::instance ().getOptionPopup ())
			popup->onKeyDown (UKeyCode (0, kVKeyEscape, 0));
	};
	key (0xFF1B, 200);
	openAndRun ();
	EXPECT_FALSE (maskOpen);
	auto& handler = UPopupOverlayHandler::instance ();
	EXPECT_EQ (handler.getOptionPopup (), nullptr);
	EXPECT_EQ (handler.getMasker (), nullptr);
}
