// Skin event handlers: the start rule, the mouse of windows, views leaving
// the collection, and a switch's handlers made from its skin element.
#include "ui/skins/uieventhandlers.h"

#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/graphics/uanimation.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/udynamicbitmap.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A handler that logs what it is asked: "run <name>", "stop <name> now"
// or "stop <name> later".
class LoggingEventHandler : public UIEventHandler
{
public:
	// The log is kept by pointer, so it has to outlive the handler; copies write to the same one.
	LoggingEventHandler (std::vector<std::string>& log, const char8* name) : log (&log), name (name) {}
	LoggingEventHandler (const LoggingEventHandler& other) = default;
	const char* getClassName () const override { return "LoggingEventHandler"; }
	LoggingEventHandler* clone () const override { return new LoggingEventHandler (*this); }
	void execute () override { log->push_back ("run " + name); }
	// Only logs and never calls finished (), so the handler stays the active one after any stop
	// until a test calls finished () or another handler starts.
	void stop (bool immediately) override { log->push_back ("stop " + name + (immediately ? " now" : " later")); }

private:
	std::vector<std::string>* log;
	std::string name;
};

class SkinEventsTest : public ::testing::Test
{
protected:
	// Members are built in this order and destroyed in reverse, so the headless platform is there
	// before the controller and goes after it.
	uitest::HeadlessScope scope;
	UController controller {0};
	std::vector<std::string> log;

	// Returns a new reference, which the collection's setHandler () takes over; the tests don't
	// release it.
	UIEventHandler* handler (const char8* name) { return new LoggingEventHandler (log, name); }
	// The collection is shared by all tests of the process. Views have to leave it before the
	// fixture's log goes, because their handlers point to that log.
	static UIEventCollection& events () { return UIEventCollection::instance (); }
};

} // namespace

TEST_F (SkinEventsTest, TheStartRuleKeepsOneHandlerActive)
{
	auto view = adoptPtr (new UView (URect (0, 0, 10, 10)));
	EXPECT_FALSE (events ().fire (view.get (), UIEventCollection::kMouseOver)) << "no entry";
	events ().setHandler (view.get (), UIEventCollection::kMouseOver, handler ("over"));
	events ().setHandler (view.get (), UIEventCollection::kMouseDown, handler ("down"));
	EXPECT_TRUE (events ().hasEntry (view.get ()));

	// The trace from here: "over" runs, then runs again without a stop. "down" stops "over" at
	// once and runs. The mouse-out has no handler, so "down" is asked to end later, and -1 asks
	// the same once more. That makes the six expected lines.
	EXPECT_TRUE (events ().fire (view.get (), UIEventCollection::kMouseOver));
	EXPECT_TRUE (events ().fire (view.get (), UIEventCollection::kMouseOver)) << "the active one again: no stop";
	EXPECT_TRUE (events ().fire (view.get (), UIEventCollection::kMouseDown)) << "stops the other at once";
	EXPECT_TRUE (events ().fire (view.get (), UIEventCollection::kMouseOut)) << "no handler: the active one ends";
	EXPECT_TRUE (events ().fire (view.get (), -1));
	// The logging handler doesn't report its end by itself, so the test does it. This empties the
	// active slot, and the next event without a handler finds nothing to stop.
	events ().getHandler (view.get (), UIEventCollection::kMouseDown)->finished ();
	// Still true: the result tells that the view has an entry, not that a handler ran.
	EXPECT_TRUE (events ().fire (view.get (), UIEventCollection::kMouseOut)) << "nothing active any more";
	const std::vector<std::string> expected = {"run over",   "run over",   "stop over now",
	                                           "run down",   "stop down later", "stop down later"};
	EXPECT_EQ (log, expected);

	// A replaced handler goes; a destroyed view leaves the collection.
	events ().setHandler (view.get (), UIEventCollection::kMouseDown, handler ("down2"));
	// Kept only as a key for the lookup; the view is destroyed by the next statement and the
	// pointer is never followed.
	UView* gone = view.get ();
	view = nullptr;
	EXPECT_FALSE (events ().hasEntry (gone));
}

TEST_F (SkinEventsTest, WindowsReportTheMouseToTheHandlersOfTheirViews)
{
	// sharePtr adds a reference to the one from new, so the window object stays valid after
	// doClose () for as long as this variable lives.
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 200, 100), UWindow::kWindowStyle, u"W",
	                                                UWindow::kDocumentWindow));
	// An outer view with an inner one, and two siblings overlapping at
	// (110, 10): the first in list order holds its entry in a subview.
	auto* outer = new UView (URect (0, 0, 100, 100));
	// Frames are relative to the parent; as the outer view starts at (0, 0), the point (30, 30)
	// lies in this one in both coordinate systems.
	auto* inner = new UView (URect (20, 20, 60, 60));
	outer->addView (inner);
	auto* first = new UView (URect (100, 0, 150, 50));
	auto* firstChild = new UView (URect (0, 0, 20, 20));
	first->addView (firstChild);
	auto* second = new UView (URect (100, 0, 150, 50));
	window->addView (outer);
	window->addView (first);
	window->addView (second);
	events ().setHandler (outer, UIEventCollection::kMouseOver, handler ("outer over"));
	events ().setHandler (outer, UIEventCollection::kMouseOut, handler ("outer out"));
	events ().setHandler (inner, UIEventCollection::kMouseOver, handler ("inner over"));
	events ().setHandler (firstChild, UIEventCollection::kMouseDown, handler ("first down"));
	events ().setHandler (second, UIEventCollection::kMouseDown, handler ("second down"));
	events ().setHandler (second, UIEventCollection::kMouseUp, handler ("second up"));
	// The handlers are stored before the window opens, and storing them is also what installs the
	// mouse hook checked next.
	ASSERT_TRUE (window->open ());

	auto& hear = uiServices ().skinEventsHearMouse;
	ASSERT_TRUE (hear);
	// (5, 5) lies in the outer view only, so "outer over" runs and becomes active.
	hear (window.get (), 0, 5, 5);
	hear (window.get (), 0, 6, 6); // the same view: nothing
	// The outer entry's mouse-out comes first and stops "outer over" at once, then the inner entry
	// starts its mouse-over. Entries keep separate active handlers, so "outer out" isn't stopped
	// by it.
	hear (window.get (), 0, 30, 30); // into the subview: leaving the outer view
	// (110, 10) is (10, 10) within the first sibling and so inside its child, whose entry is found
	// before the second sibling is tried.
	hear (window.get (), 2, 110, 10);
	// (130, 40) is (30, 40) within the first sibling, outside the child's 20 by 20. The first
	// sibling has no entry itself, so the search goes on to the second. A press or release doesn't
	// move the hover either, which stays on the inner view.
	hear (window.get (), 3, 130, 40); // outside the first one's child
	const std::vector<std::string> expected = {"run outer over", "stop outer over now", "run outer out",
	                                           "run inner over", "run first down",      "run second up"};
	EXPECT_EQ (log, expected);
	EXPECT_EQ (events ().getHoveredView (), inner);
	window->doClose ();
}

TEST_F (SkinEventsTest, AnAnimationHandlerPlaysOnTheBitmapAndFinishes)
{
	auto view = adoptPtr (new UView (URect (0, 0, 10, 10)));
	auto animated = adoptPtr (new UAnimatedBitmap (uitest::filledBitmap (4, 4, 0xFF000000u).get ()));
	UAnimation* blend = UAnimation::createForBitmap ("blend", view.get (), animated.get ());
	ASSERT_TRUE (blend);
	blend->setFlags (UAnimation::kStopped | UAnimation::kForward); // once, forward
	// The executor takes over the test's reference to the animation, so blend isn't released here.
	// It counts the bitmap itself, next to the reference that animated holds.
	events ().setHandler (view.get (), UIEventCollection::kMouseOver, new UAnimationExecutor (blend, animated.get ()));
	events ().setHandler (view.get (), UIEventCollection::kMouseDown, handler ("down"));
	events ().fire (view.get (), UIEventCollection::kMouseOver);
	EXPECT_EQ (animated->getAnimation (), blend);
	EXPECT_TRUE (blend->isRunning ());
	events ().fire (view.get (), UIEventCollection::kMouseDown);
	// Firing another event with a handler is the immediate stop: the animation ends within the
	// call, without time having to advance.
	EXPECT_FALSE (blend->isRunning ()) << "stopped at once";
	EXPECT_EQ (animated->getAnimation (), nullptr);

	// Played to its end, it clears the bitmap's animation and is no longer
	// active: a later event without handler stops nothing.
	events ().fire (view.get (), UIEventCollection::kMouseOver);
	// Has to outlast one pass of the blend. Its end arrives through updateFrom (), which empties
	// the bitmap's animation and the entry's active handler.
	scope.platform ().advance (3000);
	EXPECT_FALSE (blend->isRunning ());
	EXPECT_EQ (animated->getAnimation (), nullptr);
	// By now the log holds "run down" and the "stop down now" from the second mouse-over.
	log.clear ();
	events ().fire (view.get (), UIEventCollection::kMouseOut);
	EXPECT_TRUE (log.empty ());
}

TEST_F (SkinEventsTest, ASwitchElementMakesItsHandlersAndFiresOnAndOff)
{
	vdtest::TempFolder temp;
	const std::filesystem::path folder = temp.path () / "Skin";
	std::filesystem::create_directories (folder);
	FNPath image;
	image.setNativePath ((folder / "strip.png").string ().c_str ());
	// The strip has to be on disk before the skin is loaded, as both switches name it as their
	// bitmap.
	ASSERT_TRUE (uitest::filledBitmap (16, 24, 0xFF336699u)->saveToFile (image));
	std::ofstream ((folder / "skin.xml").string ()) << R"(<skin><resources><bitmap name="strip" path="strip.png"/></resources>
	<templates><template name="Panel">
	  <switch name="loop" bitmap="strip" icon="strip" onMouseover="blend" onMousedown="script:missing" onMouseup="rotate"/>
	  <switch name="loop" bitmap="strip" title="Loop" onMouseover="blend" size="40,0,40,20"/>
	</template></templates></skin>)";
	UIWizard wizard;
	String error, context;
	FNPath path;
	path.setNativePath (folder.string ().c_str ());
	ASSERT_TRUE (wizard.loadSkinFromPath (path, error, context)) << error.text8 ();
	// The panel comes with a reference that is adopted here, not added to.
	auto panel = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Panel", nullptr));
	ASSERT_TRUE (panel);
	ASSERT_EQ (panel->countChildren (), 2);

	// The icon is animated, not the bitmap; a script the skin lacks makes
	// no handler.
	auto* iconSwitch = FCast<UIconSwitch> (panel->getChildAt (0));
	ASSERT_TRUE (iconSwitch);
	auto* over = FCast<UAnimationExecutor> (events ().getHandler (iconSwitch, UIEventCollection::kMouseOver));
	ASSERT_TRUE (over);
	EXPECT_TRUE (FCast<UBlendAnimation> (over->getAnimation ()));
	EXPECT_TRUE (FCast<UAnimatedBitmap> (iconSwitch->getIcon ()));
	EXPECT_FALSE (FCast<UAnimatedBitmap> (iconSwitch->getBitmap ()));
	EXPECT_FALSE (events ().getHandler (iconSwitch, UIEventCollection::kMouseDown));
	EXPECT_TRUE (FCast<UAnimationExecutor> (events ().getHandler (iconSwitch, UIEventCollection::kMouseUp)));
	// A titled switch makes no animated bitmap: an animation has nothing to
	// play on.
	EXPECT_FALSE (events ().getHandler (panel->getChildAt (1), UIEventCollection::kMouseOver));

	// The switch fires on and off as it toggles by a click.
	auto* sw = static_cast<USwitchBase*> (panel->getChildAt (0));
	// These two events have no attribute in the skin above, so the test stores logging handlers
	// for them next to those the skin made.
	events ().setHandler (sw, UIEventCollection::kSwitchOn, handler ("on"));
	events ().setHandler (sw, UIEventCollection::kSwitchOff, handler ("off"));
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 200, 100), UWindow::kWindowStyle, u"W",
	                                                UWindow::kDocumentWindow));
	window->addView (panel.get ());
	// The window takes over a reference to an added view, as it does with the plain new views of
	// the mouse test; panel still holds its own, so one more is needed.
	panel->addRef ();
	ASSERT_TRUE (window->open ());
	scope.platform ().advance (20);
	// One click for each state: the first turns the switch on, the second turns it off.
	for (int32 i = 0; i < 2; i++)
	{
		// The point is inside the switch in its own coordinates, while posted events carry screen
		// coordinates.
		UPoint where (2, 2);
		sw->localToScreen (where);
		HeadlessEvent down;
		down.kind = HeadlessEvent::kMouseDown;
		down.where = Point (where.x, where.y);
		HeadlessEvent up = down;
		up.kind = HeadlessEvent::kMouseUp;
		scope.platform ().postEvent (down);
		scope.platform ().postEvent (up, 30);
		// Covers the release, which was posted with a delay of 30, so each click is complete
		// before the next one starts.
		scope.platform ().advance (100);
	}
	std::vector<std::string> switching;
	for (const std::string& entry : log)
		if (entry.find (" on") != std::string::npos || entry.find (" off") != std::string::npos)
			switching.push_back (entry);
	// The second press (no mouse-down handler) lets "on" end its pass, the
	// switch turning off then stops it at once.
	const std::vector<std::string> expected = {"run on", "stop on later", "stop on now", "run off"};
	EXPECT_EQ (switching, expected) << ::testing::PrintToString (log);
	window->doClose ();
}
