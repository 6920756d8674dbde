/*
 * Checks the automatic tip IDs and the key that shows them, using real views and windows in a
 * headless set-up. The first test feeds autoAssign through a controller whose answers are changed
 * between views, so each new control exercises another branch. The second goes through the marker
 * file, the installed handler and the alert, which an observer closes or answers in place of a
 * user. The mode, the handler and the alert observer are global, so each is put back before the
 * test ends.
 */
#include "ui/views/utipidspy.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/dnd/uclipboard.h"
#include "ui/dnd/udatapackage.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

// Answers "Get Value ID" and, when asked to, "Get Class ID".
class UChannelController : public FController
{
public:
	// Lower case on purpose: the expected "Gain" shows that the first letter is raised.
	const char16* valueId = u"gain";
	// Empty at first, which makes autoAssign fall back to the class name.
	const char16* classId = u"";
	int32 handleControllerMessage (FMessage* message) override
	{
		if (message->hasId ("Get Value ID"))
			message->setString16 ("String", valueId);
		else if (message->hasId ("Get Class ID"))
			message->setString16 ("String", classId);
		return 1;
	}
	// Has the prefix and the suffix that the class part of an ID loses, leaving "Channel".
	const char* getClassName () const override { return "UChannelController"; }
};

// A control bound to a command.
class SpyCommandControl : public UControl
{
public:
	using UControl::UControl;
	bool getCommand (String& category, String& name) const override
	{
		category.assign ("Edit");
		name.assign ("Undo");
		return true;
	}
};

// Switches the mode on for one test and back off.
struct SpyScope
{
	SpyScope () { DuzOdOza::setActive (true); }
	// The flag outlives a test, and the first test expects views to be inert before its own scope
	// begins.
	~SpyScope () { DuzOdOza::setActive (false); }
};

int32 spyAlerts = 0;

void spyAlertSeen (UWindow* window)
{
	// Counting shows that the alert really opened; closing it lets the waiting runAlert return
	// without "Copy" having been pressed.
	spyAlerts++;
	UWindow::postClose (window);
}

// Presses the alert's "Copy" button.
void spyAlertCopy (UWindow* window)
{
	spyAlerts++;
	// The button is found by its name among the alert's direct children, then clicked just inside
	// its corner.
	for (int32 i = 0; i < window->countChildren (); i++)
		if (String (u"Copy") == window->getChildAt (i)->getName ())
			window->getChildAt (i)->onMouseDown (UPoint (1, 1));
}

} // namespace

// Automatic IDs from the controller's answers, the class name and the
// command; none without the mode or for "off" views.
TEST (DuzOdOza, GivesViewsAutomaticTipIDs)
{
	uitest::HeadlessScope scope;
	auto controller = adoptPtr (new UChannelController);
	auto base = adoptPtr (new UBaseView (URect (0, 0, 200, 100), 0, nullptr));
	base->setController (controller.get ());
	// No value is passed, so the answers have to come from the controller of the surrounding base
	// view.
	auto* knob = new UControl (URect (0, 0, 20, 20), nullptr, nullptr, 0);
	base->addView (knob);
	EXPECT_FALSE (DuzOdOza::autoAssign (knob)) << "inert without the mode";
	EXPECT_EQ (knob->getTipexID (), nullptr);

	SpyScope spy;
	EXPECT_TRUE (DuzOdOza::autoAssign (knob));
	EXPECT_STREQ (knob->getTipexID (), "Channel/Gain") << "the class name without Controller and its first capital";

	// The knob has its ID already and keeps it; a fresh control is needed to see the new class
	// answer.
	controller->classId = u"Mixer";
	auto* fader = new UControl (URect (0, 30, 20, 50), nullptr, nullptr, 0);
	base->addView (fader);
	EXPECT_TRUE (DuzOdOza::autoAssign (fader));
	EXPECT_STREQ (fader->getTipexID (), "Mixer/Gain");

	controller->valueId = u"g";
	auto* shortOne = new UControl (URect (0, 60, 20, 80), nullptr, nullptr, 0);
	base->addView (shortOne);
	EXPECT_FALSE (DuzOdOza::autoAssign (shortOne)) << "a one-character value ID";
	EXPECT_TRUE (shortOne->hasAttribute ("NoTipExAutoAssign")) << "never asked again";

	// The command, without asking any controller.
	auto value = adoptPtr (new UValue);
	// The value has no target object, so the command is taken although the base view's controller
	// could answer "Get Value ID".
	auto* undo = new SpyCommandControl (URect (30, 0, 50, 20), nullptr, value.get (), 0);
	base->addView (undo);
	EXPECT_TRUE (DuzOdOza::autoAssign (undo));
	EXPECT_STREQ (undo->getTipexID (), "Edit/Undo");

	// The controller still answers "g" here, but the mark alone is enough to stop the derivation.
	auto* off = new UControl (URect (30, 30, 50, 50), nullptr, nullptr, 0);
	base->addView (off);
	DuzOdOza::markNoAutoAssign (off);
	EXPECT_FALSE (DuzOdOza::autoAssign (off));
	auto* plain = new UView (URect (30, 60, 50, 80));
	base->addView (plain);
	EXPECT_FALSE (DuzOdOza::autoAssign (plain)) << "no control, no command";
	// Kept because the mode is on; with the mode off setViewName does nothing.
	DuzOdOza::setViewName (plain, "panel");
	EXPECT_TRUE (plain->hasAttribute ("ViewName"));
}

// The marker file switches the mode on; Option-Command-F1 tells the ID of
// the view under the mouse and copies it.
TEST (DuzOdOza, TheMarkerFileInstallsTheKey)
{
	uitest::HeadlessScope scope;
	UController uiController {1};
	EXPECT_FALSE (DuzOdOza::installIfMarked ()) << "no marker file";
	EXPECT_FALSE (DuzOdOza::isActive ());
	FNPath marker (DuzOdOza::kMarkerFile, FNPath::kApplicationPreferences, FPath::kFile, nullptr, true);
	char8 native[FNPath::kNativePathSize] = {};
	ASSERT_TRUE (marker.getNativePath (native));
	// An empty file will do, as its existence is tested and not its content.
	std::ofstream (native) << "";
	ASSERT_TRUE (DuzOdOza::installIfMarked ());
	// The mode is on already; the scope is here to switch it off at the end, also when an
	// assertion leaves the test early.
	SpyScope spy;
	auto* handler = TooltipSpy::getHandler ();
	ASSERT_NE (handler, nullptr);

	auto window = uitest::openFilledWindow (URect (100, 100, 300, 200), 0xFF000000u, u"Spy");
	auto* view = new UView (URect (10, 10, 60, 60));
	view->setTipexID ("Mixer/Gain");
	window->addView (view);
	window->activate (true);
	// The view covers 10 to 60 both ways, so (20, 20) lies inside it. The move comes first because
	// the key handler asks the window for the mouse position.
	const int32 point[2] = {20, 20};
	window->handleMouseEvent (UWindow::kMouseMoved, point, 0, 0);
	EXPECT_FALSE (handler->onKeyDown (UKeyCode (0, kVKeyF1, kOptionModifier))) << "another key";
	setAlertObserver (spyAlertSeen);
	spyAlerts = 0;
	EXPECT_TRUE (handler->onKeyDown (UKeyCode (0, kVKeyF1, kOptionModifier | kCommandModifier)));
	EXPECT_EQ (spyAlerts, 1);
	// The same key again, this time with the observer that presses "Copy", so that the clipboard
	// gets filled.
	setAlertObserver (spyAlertCopy);
	EXPECT_TRUE (handler->onKeyDown (UKeyCode (0, kVKeyF1, kOptionModifier | kCommandModifier)));
	EXPECT_EQ (spyAlerts, 2);
	setAlertObserver (nullptr);
	auto copied = IPtr<IDataPackage>::adopt (UClipboard::getData ());
	String text;
	ASSERT_TRUE (copied && copied->getText (text));
	EXPECT_EQ (text, String ("Mixer/Gain")) << "Copy puts the ID on the clipboard";
	window->doClose ();
	// Removes the installed handler, so that later tests do not find it.
	TooltipSpy::shutdown ();
	EXPECT_EQ (TooltipSpy::getHandler (), nullptr);
}
