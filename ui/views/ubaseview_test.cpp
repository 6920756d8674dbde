/*
 * Exercises base views without a real screen by driving them through window switches, context-menu
 * messages, clicks and size proposals, then checking the windows, stored settings and controller
 * messages that result. Each test that makes windows first builds a scope with two displays; the
 * scope's destructor clears the settings groups, because the defaults pool is shared by the whole
 * process. A recording controller listens without handling anything, which lets the tests count
 * switches and new windows. Window pointers are borrowed, so a pointer from before a switch is
 * left alone unless the same window is expected to survive. The last test covers document frames,
 * dialog message passing and the dialog scheme.
 */
#include "ui/views/ubaseview.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/udialogscheme.h"
#include "ui/menus/umenu.h"
#include "ui/views/udialog.h"
#include "ui/views/uframe.h"
#include "ui/views/umodaldialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct BaseViewScope : uitest::HeadlessScope
{
	UController controller {1};
	BaseViewScope ()
	{
		// Two displays side by side give monitor indexes 0 and 1, which the full-screen switches
		// and the two menu entries per monitor depend on. The first rectangle of the second list
		// starts 25 lower than its display.
		platform ().setDisplays ({Rect (0, 0, 1920, 1080), Rect (1920, 0, 3200, 1024)},
		                         {Rect (0, 25, 1920, 1080), Rect (1920, 0, 3200, 1024)});
	}
	~BaseViewScope ()
	{
		// These are the names a view can take from a class: the subclass, the controller and the
		// plain base view. A "State" left behind would decide the window type of a later
		// kRemembered request.
		for (const char8* name : {"BaseViewTestEditor", "BvRecorder", "UBaseView"})
			FDefaultPool::instance ().removeGroup (name, 0);
	}
};

/** A subclass: its class name becomes the settings name. */
class BaseViewTestEditor : public UBaseView
{
public:
	DECLARE_ABSTRACT_CMCLASS (BaseViewTestEditor, UBaseView)
	using UBaseView::UBaseView;
};
// The class name registered here is what the tests expect as settings name, so renaming the class
// means changing the expected strings and the cleanup list too.
DEFINE_ABSTRACT_FCLASS (BaseViewTestEditor, &UBaseView::metaClass, 1);

/** Records the messages it hears. */
class BvRecorder : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (BvRecorder, FController)
	std::vector<std::string> heard;
	std::vector<int64> newTypes;
	int32 handleControllerMessage (FMessage* message) override
	{
		// Keeps the id text rather than the message, so the list stays usable after the message is
		// gone.
		heard.push_back (message->getId ());
		if (message->hasId ("MsgWindowTypeChange"))
			newTypes.push_back (message->getInt ("NewType"));
		// Answers 0 for every message, so the recorder listens without claiming anything.
		return 0;
	}
};
DEFINE_ABSTRACT_FCLASS (BvRecorder, &FController::metaClass, 1);

// Reads the "State" stored under a name. The lookup does not create the group, so asking leaves
// the store as it was, and a missing group gives -1, which is no window type.
int32 bvStoredState (const char8* name)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (name, 0, false);
	int32 state = -1;
	if (group)
		group->getInt ("State", state);
	return state;
}

} // namespace

TEST (UBaseView, MovesBetweenWindowTypesAndRestoresItsSizeAfterFullScreen)
{
	BaseViewScope scope;
	auto view = adoptPtr (new BaseViewTestEditor (URect (100, 80, 500, 380), UWindow::kWindowStyle, u"Editor"));
	auto recorder = adoptPtr (new BvRecorder);
	// Set before the first switch so that the recorder also hears about the first window.
	view->setController (recorder.get ());

	UWindow* doc = view->setWindowType (UBaseView::kDocument, false, true);
	ASSERT_NE (doc, nullptr);
	EXPECT_TRUE (doc->isTypeOf ("UDocWindow", true));
	EXPECT_EQ (view->getOwnWindow (), doc);
	EXPECT_EQ (view->getWindowType (), UBaseView::kDocument);
	EXPECT_EQ (doc->getName (), String (u"Editor"));
	EXPECT_EQ (doc->getController (), static_cast<IController*> (recorder.get ()));
	EXPECT_EQ (view->getSettingsName (), String ("BaseViewTestEditor")) << "a subclass takes its class name";
	EXPECT_EQ (doc->getDefaultsName (), String ("BaseViewTestEditor"));
	EXPECT_EQ (view->getSizeMode (), (uint32)UView::kSizeModeMask);
	UPoint size;
	doc->getSize (size);
	// The frame 100, 80, 500, 380 gives 500 - 100 = 400 by 380 - 80 = 300; without centring its
	// left edge stays at 100.
	EXPECT_EQ (size, UPoint (400, 300));
	EXPECT_EQ (doc->getFrame ().left, 100);

	// Type 3 and 5 are refused while the view is in a window.
	EXPECT_EQ (view->setWindowType (UBaseView::kPopup, false, true), nullptr);
	EXPECT_EQ (view->setWindowType (UBaseView::kModal, false, true), nullptr);
	EXPECT_EQ (view->setWindowType (9, false, true), nullptr);
	// A refused request must leave the view in the window it had, not half moved out of it.
	EXPECT_EQ (view->getOwnWindow (), doc);

	UWindow* panel = view->setWindowType (UBaseView::kPanel, false, true);
	ASSERT_NE (panel, nullptr);
	EXPECT_EQ (panel->getWindowType (), UWindow::kFloatingWindow);
	EXPECT_EQ (view->getOwnWindow (), panel);
	EXPECT_TRUE (panel->hasWindowFlag (UWindow::kStateRestored)) << "carried-over geometry is kept at open";

	// The monitor must be set before the switch, which reads it to choose the display.
	view->setInt (UBaseView::kMonitorAttribute, 1);
	UWindow* full = view->setWindowType (UBaseView::kFullScreen, false, true);
	ASSERT_NE (full, nullptr);
	EXPECT_EQ (full->getWindowType (), UWindow::kFullScreenWindow);
	EXPECT_EQ (full->getMonitorIndex (), 1);
	// Going full screen saves the size of the panel being left, and the way back to a document
	// window uses it.
	EXPECT_EQ (view->getRestoreSize (), UPoint (400, 300));

	UWindow* back = view->setWindowType (UBaseView::kDocument, false, true);
	ASSERT_NE (back, nullptr);
	back->getSize (size);
	EXPECT_EQ (size, UPoint (400, 300)) << "leaving full screen restores the saved size";
	EXPECT_EQ (back->getFrame ().left, view->getRestorePosition ().x);

	// The controller heard each switch with the new kind code, and each new window.
	EXPECT_EQ (recorder->newTypes, (std::vector<int64>{1, 4, 0}));
	int32 windowized = 0;
	for (const std::string& id : recorder->heard)
		windowized += id == "MsgWindowized";
	// Four windows were made: document, panel, full screen and document again, one more than the
	// type changes.
	EXPECT_EQ (windowized, 4);

	// Out of the window: the view keeps the window's place, the window goes.
	UPoint place;
	// Read while the window still exists; the next call takes the view out of it.
	back->getPosition (place);
	EXPECT_EQ (view->setWindowType (UBaseView::kNoWindow, false, false), nullptr);
	EXPECT_EQ (view->getParent (), nullptr);
	EXPECT_EQ (view->getWindowType (), UBaseView::kNoWindow);
	EXPECT_EQ (view->getFrame ().left, place.x);
	// Looks the window up by its controller instead of touching the old pointer, which may no
	// longer be valid.
	EXPECT_EQ (UDesktop::instance ()->findWindowByController (static_cast<IController*> (recorder.get ())), nullptr);
}

// Each row stores a type, asks for kRemembered and checks the kind of window made, with -1 meaning
// none. The second half checks what later switches and explicit stores do to the setting.
TEST (UBaseView, RemembersItsWindowTypeUnderItsName)
{
	BaseViewScope scope;
	struct Case
	{
		int32 stored;       ///< -1: nothing stored
		bool fullAllowed;
		int32 windowKind;
	} cases[] = {
	    {-1, false, UWindow::kDocumentWindow},
	    {2, false, UWindow::kFloatingWindow},
	    {6, false, UWindow::kDocumentWindow}, // full screen not allowed
	    {6, true, UWindow::kFullScreenWindow},
	    {5, false, UWindow::kModalDialog},
	    {3, false, UWindow::kPopupWindow},
	    {9, false, -1}, // a broken setting makes no window
	    {0, false, -1},
	};
	for (const Case& c : cases)
	{
		// For -1 nothing is written, so the group does not exist when the view looks for it.
		if (c.stored >= 0)
			FDefaultPool::instance ().findGroup ("BaseViewTestEditor", 0, true)->setInt ("State", c.stored);
		auto view = adoptPtr (new BaseViewTestEditor (URect (0, 0, 300, 200), UWindow::kWindowStyle, u"Editor"));
		view->setBaseFlag (UBaseView::kFullScreenAllowed, c.fullAllowed);
		UWindow* window = view->setWindowType (UBaseView::kRemembered, false, true);
		EXPECT_TRUE (view->hasBaseFlag (UBaseView::kSwitchable));
		EXPECT_EQ (window ? window->getWindowType () : -1, c.windowKind) << c.stored;
		if (c.windowKind != UWindow::kFullScreenWindow && c.windowKind >= 0)
		{
			// With nothing stored, or a 6 that is not allowed, the view falls back to a document
			// window and 1 is stored. Stored 2, 3 and 5 stay as they are.
			EXPECT_EQ (bvStoredState ("BaseViewTestEditor"), c.stored < 0 || c.stored == 6 ? 1 : c.stored);
		}
		if (window)
		{
			// Centred: no position was set explicitly.
			if (c.windowKind == UWindow::kDocumentWindow)
			{
				// The view starts at left 0 and the call passes false for centring, so a different
				// left edge shows that the remembered request centred the window itself.
				EXPECT_NE (window->getFrame ().left, 0);
			}
			window->doClose ();
		}
		// Gives each row a clean start. After the last row it also matters to the view below,
		// which must find nothing stored to open as a document window and store 1.
		FDefaultPool::instance ().removeGroup ("BaseViewTestEditor", 0);
	}

	// A switch to full screen never stores 6; storeWindowState keeps what
	// is there unless asked to overwrite.
	auto view = adoptPtr (new BaseViewTestEditor (URect (0, 0, 300, 200), UWindow::kWindowStyle, u"Editor"));
	view->setBaseFlag (UBaseView::kFullScreenAllowed, true);
	// Must come before the switch: it sets kExplicitPosition, without which the window would be
	// centred.
	view->setPosition (UPoint (40, 50));
	UWindow* doc = view->setWindowType (UBaseView::kRemembered, false, true);
	ASSERT_NE (doc, nullptr);
	EXPECT_EQ (doc->getFrame ().left, 40) << "an explicit position is kept";
	view->setWindowType (UBaseView::kFullScreen, false, true);
	EXPECT_EQ (bvStoredState ("BaseViewTestEditor"), 1);
	// "State" already holds 1, so without overwrite the call changes nothing and answers false.
	EXPECT_FALSE (view->storeWindowState (2, false));
	EXPECT_TRUE (view->storeWindowState (2, true));
	EXPECT_EQ (bvStoredState ("BaseViewTestEditor"), 2);
	view->closeWindow ();
}

TEST (UBaseView, ContextMenuOffersWindowTypesAndMonitors)
{
	BaseViewScope scope;
	auto view = adoptPtr (new BaseViewTestEditor (URect (0, 0, 300, 200), UWindow::kWindowStyle, u"Editor"));
	// Sends a context-menu request with an empty menu and returns the answer as the first string,
	// then one string per entry. Menu entries therefore start at index 1; "*" marks a checked one.
	auto entries = [&] () {
		auto menu = adoptPtr (new UMenu);
		auto message = adoptPtr (new FMessage ("ContextMenu"));
		message->setObject ("Menu", menu.get (), false);
		int32 answer = view->handleMessage (message.get ());
		std::vector<std::u16string> out {answer == 0 ? u"0" : answer == 2 ? u"2" : u"?"};
		for (int32 i = 0; i < menu->countItems (); i++)
		{
			UMenuItem* item = menu->getItem (i);
			// "-": shown disabled (its target refused it).
			out.push_back (std::u16string (item->getTitle ().text16 ()) + (item->isChecked () ? u"*" : u"") +
			               (item->updateEnabled () ? u"" : u"-"));
		}
		return out;
	};
	auto select = [&] (int32 tag) {
		auto message = adoptPtr (new FMessage ("MenuSelect"));
		message->setInt ("Tag", tag);
		return view->handleMessage (message.get ());
	};
	EXPECT_EQ (entries (), (std::vector<std::u16string>{u"0"})) << "not in a window";
	// Nothing is stored under the name, so this opens a document window.
	view->setWindowType (UBaseView::kRemembered, false, true);
	EXPECT_EQ (entries (), (std::vector<std::u16string>{u"2", u"Always on Top"}));
	view->setBaseFlag (UBaseView::kFullScreenAllowed, true);
	EXPECT_EQ (entries (), (std::vector<std::u16string>{u"2", u"Always on Top", u"Full Screen - Monitor 1",
	                                                    u"Full Screen - Monitor 2"}));

	EXPECT_EQ (select (UBaseView::kAlwaysOnTopTag), 1);
	EXPECT_EQ (view->getWindow ()->getWindowType (), UWindow::kFloatingWindow);
	EXPECT_EQ (entries ()[1], u"Always on Top*");
	// The tag carries the monitor index counted from 0, while the title counts from 1: tag 111002
	// is index 1, "Monitor 2".
	EXPECT_EQ (select (UBaseView::kFullScreenTag + 1), 1);
	UWindow* full = view->getWindow ();
	EXPECT_EQ (full->getWindowType (), UWindow::kFullScreenWindow);
	EXPECT_EQ (full->getMonitorIndex (), 1);
	EXPECT_EQ (entries ()[3], u"Full Screen - Monitor 2*");
	// Another monitor moves the window; the same monitor again leaves full screen.
	EXPECT_EQ (select (UBaseView::kFullScreenTag), 1);
	// The same pointer proves that the window was moved, not replaced by a new one.
	EXPECT_EQ (view->getWindow (), full);
	EXPECT_EQ (full->getMonitorIndex (), 0);
	EXPECT_EQ (select (UBaseView::kFullScreenTag), 1);
	// Leaving full screen ends in a document window, although the view was in a panel before it.
	EXPECT_EQ (view->getWindow ()->getWindowType (), UWindow::kDocumentWindow);
	EXPECT_EQ (select (12345), 0);
	view->closeWindow ();
}

TEST (UBaseView, ControllerNameRefusalAndClickFocus)
{
	BaseViewScope scope;
	auto plain = adoptPtr (new UBaseView (URect (0, 0, 100, 100), 0, u"Plain"));
	auto recorder = adoptPtr (new BvRecorder);
	plain->setController (recorder.get ());
	EXPECT_EQ (plain->getSettingsName (), String ("BvRecorder")) << "an exact base view takes the controller's class";

	// Copies share the controller with a reference of their own and start
	// without parent and subviews.
	plain->addView (new UView (URect (0, 0, 10, 10)));
	auto copy = IPtr<UBaseView>::adopt (plain->clone ());
	EXPECT_EQ (copy->getController (), static_cast<IController*> (recorder.get ()));
	EXPECT_EQ (copy->countChildren (), 0);
	EXPECT_EQ (copy->getSettingsName (), String ("BvRecorder"));
	// Dropping the copy must release only the copy's own reference; the recorder is still used by
	// the first view and by the inner view below.
	copy = nullptr;

	// The innermost base view with controller focus under a click wins.
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 300, 300)));
	auto outerController = adoptPtr (new BvRecorder);
	auto* outer = new UBaseView (URect (0, 0, 300, 300), 0, u"Outer");
	outer->setController (outerController.get ());
	outer->setTakesControllerFocus (true);
	auto* inner = new UBaseView (URect (10, 10, 110, 110), 0, u"Inner");
	inner->setController (recorder.get ());
	inner->setTakesControllerFocus (true);
	outer->addView (inner);
	window->addView (outer);
	window->open ();
	// The point 20, 20 lies in both views, and the inner one must win. The later click at 200, 200
	// is outside the inner view's 10 to 110, so the outer view takes over.
	window->onMouseDown (UPoint (20, 20));
	EXPECT_EQ (window->getControllerFocus (), static_cast<IController*> (recorder.get ()));
	window->onMouseDown (UPoint (200, 200));
	EXPECT_EQ (window->getControllerFocus (), static_cast<IController*> (outerController.get ()));
	// Depends on the click before it, which made the outer view's controller the focus controller.
	outer->close (); // hiding clears the window's focus controller when it is the view's
	EXPECT_EQ (window->getControllerFocus (), nullptr);
	window->removeAllViews ();
	window->doClose ();
}

// Limits apply to width and height, not to coordinates. A 50 by 50 proposal at 10, 10 with minimum
// 100 by 80 ends at 110, 90; one of 590 by 590 with maximum 200 by 300 ends at 210, 310. A -1 sets
// no limit on either side, so the last row keeps its height of 20.
TEST (UBaseView, FitsProposalsIntoItsSizeLimits)
{
	struct Case
	{
		URect proposed;
		URect limits;
		URect fitted;
		bool unchanged;
	} cases[] = {
	    {URect (10, 10, 60, 60), URect (-1, -1, 10000, 10000), URect (10, 10, 60, 60), true},
	    {URect (10, 10, 60, 60), URect (100, 80, 10000, 10000), URect (10, 10, 110, 90), false},
	    {URect (10, 10, 600, 600), URect (-1, -1, 200, 300), URect (10, 10, 210, 310), false},
	    {URect (0, 0, 150, 20), URect (100, -1, 200, -1), URect (0, 0, 150, 20), true},
	};
	for (const Case& c : cases)
	{
		URect r = c.proposed;
		EXPECT_EQ (UBaseView::fitWithinSizeLimits (r, c.limits), c.unchanged);
		EXPECT_EQ (r, c.fitted);
	}
	// Docked, the limits refuse a proposal they change.
	UBaseView view (URect (0, 0, 100, 100), 0, u"");
	view.setSizeLimits (URect (50, 50, 200, 200));
	URect small (0, 0, 20, 20);
	// Answers false but still corrects the proposal in place, from 20 by 20 to the minimum 50 by
	// 50.
	EXPECT_FALSE (view.constrainSize (small));
	EXPECT_EQ (small, URect (0, 0, 50, 50));
	URect fine (0, 0, 120, 120);
	EXPECT_TRUE (view.constrainSize (fine));
}

TEST (UDialog, DocumentFramesOwnerMessagesAndDialogScheme)
{
	BaseViewScope scope;
	auto doc = adoptPtr (new UDocWindow (URect (), 0, u"Doc"));
	// An empty frame is replaced by a default one, while even a tiny frame of 10 by 20 is kept as
	// given.
	EXPECT_EQ (doc->getFrame (), URect (50, 50, 500, 400));
	EXPECT_EQ (doc->getWindowType (), UWindow::kDocumentWindow);
	auto sized = adoptPtr (new UDocWindow (URect (10, 10, 20, 30), 0, u"Doc"));
	EXPECT_EQ (sized->getFrame (), URect (10, 10, 20, 30));

	// A dialog passes what it leaves to its owner window, never "ContextMenu".
	auto owner = adoptPtr (new uitest::TestWindow (URect (0, 0, 200, 100)));
	auto ownerController = adoptPtr (new BvRecorder);
	owner->setController (ownerController.get ());
	auto dialog = adoptPtr (new UDialog (URect (0, 0, 100, 50), 0, u"Dialog"));
	EXPECT_TRUE (dialog->hasStyle (UWindow::kFocusNavigation | UWindow::kDialogBit));
	owner->addChildWindow (dialog.get ());
	auto custom = adoptPtr (new FMessage ("SomethingElse"));
	dialog->handleMessage (custom.get ());
	auto context = adoptPtr (new FMessage ("ContextMenu"));
	dialog->handleMessage (context.get ());
	// Both messages went to the dialog, but only the first reached the owner's controller;
	// "ContextMenu" stopped at the dialog.
	EXPECT_EQ (ownerController->heard, (std::vector<std::string>{"SomethingElse"}));
	owner->removeChildWindow (dialog.get ());

	// The dialog scheme answers entry 18 for index 17 in colours, brushes and pens.
	auto parent = adoptPtr (new UScheme);
	auto dialogScheme = adoptPtr (new UDialogScheme (parent.get ()));
	EXPECT_EQ (dialogScheme->getColor (17), parent->getColor (18));
	// Comparing addresses checks that the parent's own brush is handed out, not an equal copy.
	// Fonts are not shifted: index 17 stays 17.
	EXPECT_EQ (&dialogScheme->getBrush (17), &parent->getBrush (18));
	EXPECT_EQ (&dialogScheme->getPen (17), &parent->getPen (18));
	EXPECT_EQ (&dialogScheme->getFont (17), &parent->getFont (17));
	EXPECT_EQ (&dialogScheme->getBrush (3), &parent->getBrush (3));
	UScheme::setDialog (dialogScheme.get ());
	EXPECT_EQ (dialog->getDefaultScheme (), dialogScheme.get ());
	// The dialog scheme is set for the whole process, so it is taken back before this test's
	// scheme goes out of scope.
	UScheme::setDialog (nullptr);
}
