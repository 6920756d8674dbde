/*
 * Checks the check box family from input to value and from state to picture, on a headless
 * platform. Values report to a log of edits, so the tests see how often and in what order a
 * control wrote, not just where it ended. Mouse tests open a window and queue whole gestures; key
 * tests call the control directly or post keys through the platform with the focus set. Most
 * behaviours are tables of cases, each with a fresh value and control, so no state carries over.
 */
#include "ui/controls/ucheckbox.h"

#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/uscheme.h"
#include "ui/controls/uplatformcheckbox.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/ubaseview.h"
#include "ui/views/umodaldialog.h"
#include "values/uintvalue.h"
#include "values/valueflags.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

using uitest::TestWindow;

namespace {

// The value's target: every edit the user made, in order.
class EditLog : public CmObject
{
public:
	std::vector<int32> edits;
	void updateFrom (CmObject* sender, int32 message) override
	{
		// The cast gives null for a sender that is not a value, which is then ignored.
		if (auto* value = FCast<UValue> (sender))
			edits.push_back (value->getIntValue ());
	}
};

class CheckBoxTest : public ::testing::Test
{
protected:
	// Constructed first and destroyed last, so the platform outlasts the controller and the log.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<EditLog> edits = adoptPtr (new EditLog);

	// A window at (100, 100) holding the control at (10, 10).
	IPtr<TestWindow> openWindowWith (UView* view, int32 type = UWindow::kDocumentWindow)
	{
		// The additional reference outlives closing, so callers may still use the pointer
		// afterwards. A failed opening is an expectation and not an assertion, because gtest's
		// fatal assertions cannot be used in a function that returns a value.
		auto window = sharePtr (new TestWindow (URect (100, 100, 400, 200), UWindow::kWindowStyle, u"W", type));
		window->addView (view);
		EXPECT_TRUE (window->open ());
		return window;
	}
	UIntValue* newValue (int32 v = 0, int32 max = 1)
	{
		// Returned with its first reference, which the caller must adopt. The target is set last,
		// so the starting value does not appear in the log.
		auto* value = new UIntValue (0, max);
		value->setValue (v);
		value->setTarget (edits.get (), 0, false);
		return value;
	}
	// A press at the window point, the mouse moved to the second point, the
	// release there; the control tracks inside its own loop meanwhile.
	void clickAndRelease (Point down, Point up)
	{
		// Turns a window point into a screen point, for a window at (100, 100).
		auto event = [] (HeadlessEvent::Kind kind, Point where) {
			HeadlessEvent e;
			e.kind = kind;
			e.where = Point (where.x + 100, where.y + 100);
			return e;
		};
		// The whole gesture must be queued before time advances: the press does not return until
		// it sees the release. The events fall at 0, 20 and 40, and 100 covers them.
		scope.platform ().postEvent (event (HeadlessEvent::kMouseDown, down));
		scope.platform ().postEvent (event (HeadlessEvent::kMouseMove, up), 20);
		scope.platform ().postEvent (event (HeadlessEvent::kMouseUp, up), 40);
		scope.platform ().advance (100);
	}
};

} // namespace

TEST_F (CheckBoxTest, ClicksToggleTrackAndRespectTheKind)
{
	// The expected edits matter beside the end value: a push box and a release outside both end at
	// 0, but the first has sent 1 and 0, the second nothing.
	struct Case
	{
		const char* what;
		uint16 checkFlags;
		int32 start;
		bool releaseInside;
		std::vector<int32> edits;
		int32 end;
	};
	const Case cases[] = {
	    {"off to on", 0, 0, true, {1}, 1},
	    {"on to off", 0, 1, true, {0}, 0},
	    {"released outside", 0, 0, false, {}, 0},
	    {"radio on stays on", UCheckBoxBase::kRadio, 1, true, {}, 1},
	    {"radio off switches on", UCheckBoxBase::kRadio, 0, true, {1}, 1},
	    {"push: maximum then minimum", UCheckBoxBase::kPush, 0, true, {1, 0}, 0},
	};
	for (const Case& c : cases)
	{
		edits->edits.clear ();
		auto value = adoptPtr (newValue (c.start));
		// The frame starts with no width; the constructor widens it to fit box and title, so that
		// (15, 20) hits it.
		auto* box = new UCustomCheckBox (URect (10, 10, 10, 30), value.get (), u"Loop");
		// The kind is set by flag on an ordinary check box, which tests the shared toggle step
		// apart from the radio classes.
		box->setCheckFlags (c.checkFlags, true);
		auto window = openWindowWith (box);
		// (250, 80) is outside the control but still inside the window of 300 by 100.
		clickAndRelease (Point (15, 20), c.releaseInside ? Point (16, 21) : Point (250, 80));
		EXPECT_EQ (edits->edits, c.edits) << c.what;
		EXPECT_EQ (value->getIntValue (), c.end) << c.what;
		EXPECT_FALSE (box->isPressed ()) << c.what;
		window->doClose ();
	}
}

TEST_F (CheckBoxTest, SpaceKeyTogglesUnlessAKeyCommandTakesIt)
{
	const UKeyCode space (u' ', 7, 0);
	int32 commands = 0;
	// Claims the space key as a command, so the window type alone decides the outcome in the table
	// below.
	uiServices ().isKeyCommand = [&] (const UKeyCode& key) {
		commands++;
		return key.virtualKey == 7;
	};
	struct Case
	{
		int32 windowType;
		bool toggles;
	};
	const Case cases[] = {{UWindow::kDocumentWindow, false}, {UWindow::kFloatingWindow, false},
	                      {UWindow::kModalDialog, true},     {UWindow::kPopupWindow, true},
	                      {UWindow::kRenderWindow, true}};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (newValue ());
		auto* box = new UCrossBox (URect (10, 10, 10, 30), value.get (), u"Key");
		auto window = adoptPtr (new TestWindow (URect (0, 0, 200, 100), 0, u"W", c.windowType));
		window->addView (box);
		// The result and the value go together: false means that the key is left for the command
		// and the value stays 0.
		EXPECT_EQ (box->onKeyDown (space), c.toggles) << c.windowType;
		EXPECT_EQ (value->getIntValue (), c.toggles ? 1 : 0) << c.windowType;
	}

	// An on radio consumes the key without change; a disabled box too; a
	// box in no window leaves the key alone.
	auto on = adoptPtr (newValue (1));
	auto* radio = new UCustomRadioButton (URect (10, 10, 10, 30), on.get (), u"Radio");
	auto dialog = adoptPtr (new TestWindow (URect (0, 0, 200, 100), 0, u"D", UWindow::kModalDialog));
	dialog->addView (radio);
	EXPECT_TRUE (radio->onKeyDown (space));
	EXPECT_EQ (on->getIntValue (), 1);
	radio->setEnabled (false);
	// Put back to off so that a toggle would show: an enabled radio button would go to 1 here.
	on->setValue (0);
	EXPECT_TRUE (radio->onKeyDown (space));
	EXPECT_EQ (on->getIntValue (), 0);
	// The space key is still a command here, and there is no dialog or popup to give it to the
	// box.
	auto alone = adoptPtr (new UCustomCheckBox (URect (0, 0, 10, 20), nullptr, u"Alone"));
	EXPECT_FALSE (alone->onKeyDown (space));
}

TEST_F (CheckBoxTest, WidthFollowsTheTitle)
{
	auto box = adoptPtr (new UCustomCheckBox (URect (5, 5, 5, 25), nullptr, u""));
	EXPECT_EQ (box->getFrame ().getWidth (), 17) << "box 13 + 4 without a title";
	box->setName (u"A longer title");
	// Picks the font as the control does without an own font: font 1 of the default scheme, or a
	// default font if there is none.
	int32 title = UFont::getStringWidth (UScheme::getDefault () ? UScheme::getDefault ()->getFont (1) : UFont (),
	                                     u"A longer title");
	EXPECT_EQ (box->getFrame ().getWidth (), 13 + title + 9);
	EXPECT_EQ (box->getFrame ().left, 5) << "the left edge stays";
	auto plain = adoptPtr (new UBitmapCheckBox (URect (0, 0, 0, 20), nullptr, u"", nullptr));
	EXPECT_EQ (plain->getBoxSize (), 0) << "no bitmap: no box";
}

TEST_F (CheckBoxTest, BitmapFramesFollowStateHighlightAndEnabling)
{
	// Six frames of 12 by 12, one above the other; the width is also the box size expected below.
	auto strip = adoptPtr (new UBitmap (UPoint (12, 72), 0));
	struct Case
	{
		bool on;
		bool pressed;
		bool enabled;
		int32 frame;
	};
	// The on rows repeat the off rows three frames later.
	const Case cases[] = {{false, false, true, 0}, {false, true, true, 1}, {false, false, false, 2},
	                      {true, false, true, 3},  {true, true, true, 4},   {true, false, false, 5}};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 1));
		value->setValue (c.on ? 1 : 0);
		auto box = adoptPtr (new UBitmapCheckBox (URect (0, 0, 0, 20), value.get (), u"B", strip.get ()));
		box->setPressed (c.pressed);
		box->setEnabled (c.enabled);
		EXPECT_EQ (box->getFrameIndex (), c.frame) << c.on << c.pressed << c.enabled;
		EXPECT_EQ (box->getBoxSize (), 12);
	}
}

TEST_F (CheckBoxTest, FocusFrameTakesTheSchemesFocusColour)
{
	// A dark skin's "focus" colour: the frame must not be drawn in black.
	auto scheme = adoptPtr (new UScheme);
	// Index 24 is the focus colour; an unusual value makes a fallback to black visible.
	scheme->setColor (24, UColor (0xFF4D9CFFu), 0);
	auto root = adoptPtr (new UBaseView (URect (0, 0, 200, 40), 0, u"R"));
	root->setScheme (scheme.get ());
	auto value = adoptPtr (newValue ());
	// The right edge lies left of the left one; the constructor replaces it with the fitted width.
	auto* box = new UCustomCheckBox (URect (10, 10, 0, 30), value.get (), u"Position Locked");
	root->addView (box);
	uitest::RecordingDrawDevice recorder;
	root->setDrawDevice (&recorder);
	box->drawFocus (true);
	std::vector<std::string> calls = recorder.take ();
	root->setDrawDevice (nullptr);
	int32 lines = 0;
	// Remembers the latest pen, so a line is judged by the pen in force when it was drawn.
	std::string pen;
	for (const std::string& call : calls)
	{
		if (call.rfind ("setPen ", 0) == 0)
			pen = call;
		if (call.rfind ("lineTo ", 0) == 0)
		{
			lines++;
			EXPECT_EQ (pen.rfind ("setPen FF4D9CFF", 0), 0u) << "line drawn with " << pen;
		}
	}
	// The count also catches an empty recording, in which the colour check above would never run.
	EXPECT_EQ (lines, 4) << "the title's frame";
	recorder.take ();
	box->drawFocus (false);
	EXPECT_TRUE (recorder.take ().empty ()) << "no frame without the focus";
}

// A control holding the focus acts once on its key, whatever the routing
// after it (the focus view, the desktop, the dialog in front, its default
// button, the key commands) does with the key, and nothing on the release:
// Space and Return pressed and released through the platform, in a dialog
// (where Space is the control's) as in a document window.
TEST_F (CheckBoxTest, AFocusedToggleActsOnceOnItsKeyPressedAndReleased)
{
	// No key is a command here, so the space key reaches the box in a document window too.
	uiServices ().isKeyCommand = [] (const UKeyCode&) { return false; };
	struct Case
	{
		const char* what;
		uint32 keysym;
		bool dialog;
		std::vector<int32> edits;
	};
	// The keysyms are those of X11: 0x20 is Space, 0xff0d is Return. Return leaves both check
	// boxes alone but presses the text button.
	const Case cases[] = {
	    {"check box, Space, dialog", 0x20, true, {1}},
	    {"check box, Space, document window", 0x20, false, {1}},
	    {"check box, Return, dialog", 0xff0d, true, {}},
	    {"platform check box, Space, dialog", 0x20, true, {1}},
	    {"platform check box, Return, dialog", 0xff0d, true, {}},
	    {"text button, Return, dialog", 0xff0d, true, {1}},
	    {"text button, Space, dialog", 0x20, true, {1}},
	};
	for (const Case& c : cases)
	{
		const std::string kind (c.what);
		auto value = adoptPtr (newValue ());
		UControl* control = nullptr;
		// Matches the start of the text, so "platform check box" does not count as "check box".
		if (kind.rfind ("check box", 0) == 0)
			control = new UCrossBox (URect (10, 10, 10, 30), value.get (), u"Key");
		else if (kind.rfind ("platform", 0) == 0)
			control = new UPlatformCheckBox (URect (10, 10, 90, 30), value.get (), u"Key");
		else
			control = new UTextButton (URect (10, 10, 90, 30), value.get (), u"Key", 0);
		IPtr<UWindow> window;
		if (c.dialog)
			window = adoptPtr<UWindow> (new UModalDialog (URect (100, 100, 400, 200), UWindow::kDialogStyle, u"D"));
		else
			window = adoptPtr<UWindow> (new TestWindow (URect (100, 100, 400, 200), UWindow::kWindowStyle, u"W", 0));
		window->addView (control);
		window->addRef (); // the reference closing gives up
		ASSERT_TRUE (window->open ()) << c.what;
		controller.getDesktop ()->setFocusView (control);
		ASSERT_EQ (controller.getDesktop ()->getFocusView (), control) << c.what;
		// Cleared after opening and focusing, so that the log holds the effect of the key alone.
		edits->edits.clear ();
		HeadlessKeyEvent key;
		key.keysym = c.keysym;
		// Press at 10 and release at 60 both lie within the 200 advanced below.
		scope.platform ().postKey (key, true, 10);
		scope.platform ().postKey (key, false, 60);
		scope.platform ().advance (200);
		// Handling the key twice would show: a check box toggled by press and release would log 1
		// and then 0.
		EXPECT_EQ (edits->edits, c.edits) << c.what;
		window->doClose ();
	}
	// The services are shared, so the replacement is removed for whatever runs next.
	uiServices ().isKeyCommand = nullptr;
}
