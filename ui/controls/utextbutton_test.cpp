#include "ui/controls/utextbutton.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/uscheme.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>

// The skin element "button": a text button on the value of its name, titled
// with "title" (else its name), the default button with "default".
TEST (UTextButtonSkin, TheElementMakesATitledButtonOnItsValue)
{
	uitest::HeadlessScope scope;
	UController controller {0};
	class TbOwner : public UValueContainer
	{
	public:
		int32 heard = 0;
		TbOwner () { addBoolValue (this, 7, "start"); }
		void updateFrom (CmObject* sender, int32 message) override
		{
			if (message == 1)
				heard++;
		}
	};
	UIWizard wizard;
	const std::string text = R"(<skin><templates><template name="Page">
	  <button name="start" title="Start Now" size="0,0,120,24" style="default"/>
	  <button name="stop" size="0,30,0,0"/>
	</template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
	auto owner = adoptPtr (new TbOwner);
	auto page = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Page", owner.get ()));
	ASSERT_TRUE (page);
	ASSERT_EQ (page->countChildren (), 2);
	ASSERT_TRUE (page->getChildAt (0)->isTypeOf ("UTextButton", true));
	auto* start = static_cast<UTextButton*> (page->getChildAt (0));
	EXPECT_EQ (String (start->getName ()), String (u"Start Now"));
	EXPECT_TRUE (start->isDefault ());
	EXPECT_EQ (start->getFrame ().getWidth (), 120);
	EXPECT_EQ (start->getValue (), owner->findValue ("start"));
	// A click presses the value: its target hears it.
	EXPECT_TRUE (start->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (owner->heard, 1);
	EXPECT_EQ (owner->getIntValue (7), 1);
	// Without a title the name is the title; without a size it fits it.
	auto* stop = static_cast<UTextButton*> (page->getChildAt (1));
	EXPECT_EQ (String (stop->getName ()), String (u"stop"));
	EXPECT_FALSE (stop->isDefault ());
	EXPECT_GT (stop->getFrame ().getWidth (), 0);
}

// A click acts on its release over the button, as the desktop's buttons do:
// a press slid off before the release does nothing; the button shows
// pressed only while the pointer is over it.
TEST (UTextButton, AClickActsOnAReleaseOverTheButton)
{
	uitest::HeadlessScope scope;
	UController controller {0};
	class Heard : public CmObject
	{
	public:
		int32 presses = 0;
		void updateFrom (CmObject* sender, int32 message) override
		{
			if (auto* v = FCast<UValue> (sender); v && v->getValue () == v->getMax ())
				presses++;
		}
	};
	auto heard = adoptPtr (new Heard);
	for (const bool releaseOver : {true, false})
	{
		SCOPED_TRACE (releaseOver ? "released over it" : "slid off");
		heard->presses = 0;
		auto value = adoptPtr (new UIntValue (0, 1));
		value->setTarget (heard.get (), 0, false);
		auto* button = new UTextButton (URect (10, 10, 110, 34), value.get (), u"Delete", 0);
		auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 200), UWindow::kWindowStyle, u"W"));
		window->addView (button);
		ASSERT_TRUE (window->open ());
		bool pressedWhileOver = false;
		auto event = [] (HeadlessEvent::Kind kind, Point where) {
			HeadlessEvent e;
			e.kind = kind;
			e.where = Point (where.x + 100, where.y + 100);
			return e;
		};
		const Point up = releaseOver ? Point (60, 25) : Point (250, 80);
		scope.platform ().postEvent (event (HeadlessEvent::kMouseDown, Point (20, 20)));
		scope.platform ().postEvent (event (HeadlessEvent::kMouseMove, Point (30, 22)), 10);
		bool pressedAtRelease = false;
		scope.platform ().setEventObserver ([&] (const HeadlessEvent& e) {
			if (e.kind == HeadlessEvent::kMouseMove && e.where == Point (130, 122))
				pressedWhileOver = button->isPressed ();
			if (e.kind == HeadlessEvent::kMouseUp)
				pressedAtRelease = button->isPressed ();
		});
		scope.platform ().postEvent (event (HeadlessEvent::kMouseMove, up), 20);
		scope.platform ().postEvent (event (HeadlessEvent::kMouseUp, up), 40);
		scope.platform ().advance (100);
		scope.platform ().setEventObserver (nullptr);
		EXPECT_TRUE (pressedWhileOver);
		EXPECT_EQ (pressedAtRelease, releaseOver) << "the pressed look follows the pointer";
		EXPECT_EQ (heard->presses, releaseOver ? 1 : 0);
		EXPECT_FALSE (button->isPressed ());
		window->doClose ();
	}
}

// Return and Enter press a focused button: the target hears the value's
// maximum; other keys and the wheel are left to others; an empty shortcut
// is no shortcut.
TEST (UTextButton, ReturnAndEnterPressWheelAndOtherKeysPassOn)
{
	uitest::HeadlessScope scope;
	UController controller{0};
	struct Case
	{
		uint8 key;
		bool taken;
	} cases[] = {{kVKeyReturn, true}, {kVKeyEnter, true}, {kVKeySpace, false}, {kVKeyTab, false}};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 5));
		auto button = adoptPtr (new UTextButton (URect (0, 0, 80, 20), value.get (), u"Go", 0));
		EXPECT_EQ (button->onKeyDown (UKeyCode (0, c.key)), c.taken) << int (c.key);
		EXPECT_EQ (value->getValue () == 5, c.taken) << int (c.key);
	}
	// A disabled button is not pressed by the keys either.
	auto disabledValue = adoptPtr (new UIntValue (0, 5));
	auto disabled = adoptPtr (new UTextButton (URect (0, 0, 80, 20), disabledValue.get (), u"Abort", 0));
	disabled->setEnabled (false);
	EXPECT_FALSE (disabled->onKeyDown (UKeyCode (0, kVKeyReturn)));
	EXPECT_EQ (disabledValue->getValue (), 0);
	auto button = adoptPtr (new UTextButton (URect (0, 0, 80, 20), nullptr, u"Go", 0));
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	EXPECT_EQ (button->handleMessage (wheel.get ()), 0);
	UKeyCode shortcut;
	EXPECT_FALSE (button->getShortcut (shortcut));
	button->setShortcut (UKeyCode (u'g', 0, kCommandModifier));
	EXPECT_TRUE (button->getShortcut (shortcut));
	EXPECT_EQ (shortcut.character, u'g');
}

// Space presses a focused button where Space is the button's: in a dialog,
// a pop-up, an off-screen window and a panel typed in (Space there did
// nothing at all); in the project window, where Space starts and stops the
// transport, the key command runs instead, whichever button was clicked
// last; where no key command holds Space, the button takes it there too.
TEST (UTextButton, SpacePressesAFocusedButtonUnlessTheTransportOwnsIt)
{
	uitest::HeadlessScope scope;
	UController controller{0};
	auto kept = uiServices ().isKeyCommand;
	bool spaceIsCommand = true;
	uiServices ().isKeyCommand = [&] (const UKeyCode& key) { return spaceIsCommand && key.virtualKey == kVKeySpace; };
	struct Case
	{
		int32 windowType;
		bool takesKeys;
		bool command;
		bool pressed;
	} cases[] = {{UWindow::kModalDialog, false, true, true},     {UWindow::kPopupWindow, false, true, true},
	             {UWindow::kRenderWindow, false, true, true},    {UWindow::kFloatingWindow, true, true, true},
	             {UWindow::kFloatingWindow, false, true, false}, {UWindow::kDocumentWindow, false, true, false},
	             {UWindow::kDocumentWindow, false, false, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.windowType << (c.takesKeys ? " taking keys" : "") << (c.command ? " with Space a command" : ""));
		spaceIsCommand = c.command;
		auto value = adoptPtr (new UIntValue (0, 5));
		auto* button = new UTextButton (URect (10, 10, 90, 30), value.get (), u"Apply", 0);
		auto window = adoptPtr (new uitest::TestWindow (URect (0, 0, 200, 100), 0, u"W", c.windowType));
		window->setWindowFlag (UWindow::kTakesKeys, c.takesKeys);
		window->addView (button);
		EXPECT_EQ (button->onKeyDown (UKeyCode (u' ', kVKeySpace)), c.pressed);
		EXPECT_EQ (value->getValue () == 5, c.pressed);
		// Space with Command or Option is some other command's.
		value->setValue (0);
		EXPECT_FALSE (button->onKeyDown (UKeyCode (u' ', kVKeySpace, kCommandModifier)));
		EXPECT_EQ (value->getValue (), 0);
	}
	uiServices ().isKeyCommand = kept;
}

// The focus ring: 3 pixels inside the button in the scheme's "focus"
// colour (a black one vanished on the dark skin), none unfocused or
// disabled.
TEST (UTextButton, FocusRingTakesTheSchemesFocusColour)
{
	uitest::HeadlessScope scope;
	UController controller{0};
	auto scheme = adoptPtr (new UScheme);
	scheme->setColor (UScheme::kFocusColor, UColor (0xFF4D9CFFu), 0);
	auto root = adoptPtr (new UBaseView (URect (0, 0, 200, 60), 0, u"R"));
	root->setScheme (scheme.get ());
	auto value = adoptPtr (new UIntValue (0, 1));
	auto* button = new UTextButton (URect (10, 10, 110, 42), value.get (), u"Settings...", 0);
	root->addView (button);
	uitest::RecordingDrawDevice recorder;
	root->setDrawDevice (&recorder);
	button->drawFocus (true);
	std::vector<std::string> calls = recorder.take ();
	std::string pen, ring;
	for (const std::string& call : calls)
	{
		if (call.rfind ("setPen ", 0) == 0)
			pen = call;
		if (call.rfind ("frameRect ", 0) == 0)
			ring = call;
	}
	EXPECT_EQ (pen.rfind ("setPen FF4D9CFF", 0), 0u) << pen;
	EXPECT_EQ (ring, "frameRect 13,13,107,39");
	button->drawFocus (false);
	EXPECT_TRUE (recorder.take ().empty ()) << "no ring without the focus";
	button->setEnabled (false);
	button->drawFocus (true);
	EXPECT_TRUE (recorder.take ().empty ()) << "no ring on a disabled button";
	// Disabled, its frame is drawn in the inactive label colour as its title.
	scheme->setColor (21, UColor (0xFF808080u), 0); // the inactive label colour
	button->draw (URect (0, 0, 100, 32));
	std::string framePen;
	for (const std::string& call : recorder.take ())
		if (call.rfind ("setPen ", 0) == 0 && framePen.empty ())
			framePen = call;
	EXPECT_EQ (framePen.rfind ("setPen FF808080", 0), 0u) << framePen;
	root->setDrawDevice (nullptr);
}
