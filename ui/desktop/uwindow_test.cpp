/*
 * Runs windows on a headless platform and checks what they and their platform windows do on
 * opening, closing, modal running, sizing, placement, drawing and focus. The WindowTest fixture
 * gives each test a platform, a controller and one string log; LogController and CloseNote write
 * into that log, so a single vector comparison proves the order of calls across several objects.
 * Lifetime is part of what is tested: makeWindow leaves a window with one reference that closing
 * gives up, so a test ends such a window with doClose, or with release if it was never opened,
 * while windows held by adoptPtr alone simply end with the pointer. Posted closes and animations
 * make progress when a test runs ticks, advances the clock or enters a modal loop.
 */
#include "ui/desktop/uwindow.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "objects/cmlinkedlist.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/fcontroller.h"
#include "ui/desktop/uactivewindowscope.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/usizehandle.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/platform/cocoawindow.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using uitest::TestWindow;

namespace {

// Records every message it hears; a hook may answer or act.
class LogController : public FController
{
public:
	// Not owned. With null nothing is recorded, but the hook still runs.
	std::vector<std::string>* log = nullptr;
	// Put straight in front of the message id without a separator, which is why the tests pass
	// names such as "main:", so that "Pong" is logged as "main:Pong".
	std::string name;
	// Its result becomes the controller's answer. The hooks mostly capture locals by reference, so
	// those locals must live as long as messages can arrive.
	std::function<int32 (FMessage*)> hook;

	// Logs before it calls the hook, so messages that the hook itself sets off appear after this
	// one. Without a hook the answer is 0, which neither refuses a close request nor consumes a
	// message.
	int32 handleControllerMessage (FMessage* message) override
	{
		if (log)
			log->push_back (name + message->getId ());
		return hook ? hook (message) : 0;
	}
};

// Notes its own closing in a shared log.
struct CloseNote : ICloseWindowNotification
{
	// The parameters hide the members of the same name: in log (log) the outer name is the member
	// and the inner one the argument.
	CloseNote (std::vector<std::string>* log, std::string name, std::function<void ()> then = nullptr)
	: log (log), name (std::move (name)), then (std::move (then))
	{
	}
	std::vector<std::string>* log;
	std::string name;
	std::function<void ()> then;
	// The name is logged before then runs, so whatever a nested close writes comes after it.
	void windowClosing (IWindow*) override
	{
		log->push_back (name);
		if (then)
			then ();
	}
};

// A window the test keeps a reference to besides the one closing gives up.
IPtr<TestWindow> makeWindow (const URect& size = URect (100, 100, 300, 200), uint32 style = UWindow::kWindowStyle,
                             const char16* name = u"Window", int32 type = UWindow::kDocumentWindow)
{
	// The new window's first reference is the one closing gives up, and the returned pointer holds
	// another. That is why a test can still query a window after doClose, and why a window that
	// never opens needs an explicit release.
	return sharePtr (new TestWindow (size, style, name, type));
}

// An opened window without decorations holding the view.
IPtr<TestWindow> openWith (UView* view, const URect& size)
{
	// With style 0 and no frame around the content, view coordinates match pixels of the platform
	// surface: a view at (10, 5) paints from pixel (10, 5).
	auto window = makeWindow (size, 0);
	window->addView (view);
	window->open ();
	return window;
}

// The member order matters: members are built from top to bottom and destroyed from bottom to top,
// so the headless platform is there before the controller and outlasts it.
class WindowTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	// Goes before the controller and the platform do, so nothing that writes to it may still be
	// sending when the test body has ended.
	std::vector<std::string> log;

	// The returned pointer owns the controller. Tests keep it in a local for the whole body and
	// hand the window the raw pointer.
	IPtr<LogController> logController (const char* name = "")
	{
		auto c = adoptPtr (new LogController);
		c->log = &log;
		c->name = name;
		return c;
	}
	UDesktop* desktop () { return controller.getDesktop (); }
};

} // namespace

//------------------------------------------------------------------------
// Opening and closing
//------------------------------------------------------------------------
TEST_F (WindowTest, OpensHiddenWindowAndClosesInOrder)
{
	auto window = makeWindow ();
	auto c = logController ();
	window->setController (c.get ());
	EXPECT_FALSE (window->isShown ());
	EXPECT_FALSE (window->hasPlatformWindow ());

	ASSERT_TRUE (window->open ());
	EXPECT_TRUE (window->isOpen ());
	EXPECT_TRUE (window->isAttached ());
	EXPECT_TRUE (desktop ()->containsWindow (window.get ()));
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	ASSERT_NE (platform, nullptr);
	EXPECT_TRUE (platform->isShown ());
	// The content size follows from the frame: 300 - 100 = 200 wide and 200 - 100 = 100 high.
	EXPECT_EQ (platform->getContentSize (), Point (200, 100));
	// Comparing the whole log also proves that the controller heard nothing else while the window
	// opened.
	EXPECT_EQ (log, (std::vector<std::string>{"Before Open", "MsgWindowOnActivate"}));

	CloseNote first {&log, "first"}, second {&log, "second"};
	window->addCloseNotification (&first);
	window->addCloseNotification (&second);
	// Drops the entries of the opening, so that the comparison below covers the close alone.
	log.clear ();
	// addRef returns the new count, so subtracting 1 gives the count before the call, and the
	// release below undoes the probe. If the count was 3, addRef returns 4 and before is 3; after
	// the close the same probe has to give 2.
	uint32 before = window->addRef () - 1;
	window->release ();
	window->doClose ();
	// Close notifications run in the order they were added, and all of them before the controller
	// hears "Before Close".
	EXPECT_EQ (log, (std::vector<std::string>{"first", "second", "Before Close"}));
	EXPECT_FALSE (window->hasPlatformWindow ());
	EXPECT_FALSE (desktop ()->containsWindow (window.get ()));
	// Closing empties the list, so notes that live on the stack need no removal before they go out
	// of scope.
	EXPECT_EQ (window->countCloseNotifications (), 0);
	EXPECT_EQ (window->addRef () - 1, before - 1); // the window's own reference went
	window->release ();
}

// Separates the two ways to end a window: close hides it and keeps its platform window and its
// registration, while doClose at the end takes both away.
TEST_F (WindowTest, CloseHidesAndReopeningKeepsPlacement)
{
	auto window = makeWindow (URect (100, 100, 300, 200), UWindow::kWindowStyle | UWindow::kRememberPos);
	window->open ();
	window->setPosition (UPoint (300, 250));
	EXPECT_TRUE (window->close ());
	EXPECT_FALSE (window->isShown ());
	EXPECT_FALSE (uitest::headlessWindowOf (window.get ())->isShown ());
	EXPECT_TRUE (desktop ()->containsWindow (window.get ())); // still registered

	window->open ();
	UPoint where;
	window->getPosition (where);
	// The position set while the window was open wins over the one it was constructed with, (100,
	// 100).
	EXPECT_EQ (where, UPoint (300, 250));
	EXPECT_TRUE (uitest::headlessWindowOf (window.get ())->isShown ());
	window->doClose ();
}

// A window opened held (holdShow) is open, its views attached and its
// place and size its own to change, while its platform window stays
// unmapped; showHeld maps it where it was put last, activated (the first
// time) as open activates it. The first opening and a reopening after
// close alike.
TEST_F (WindowTest, AWindowOpenedHeldMapsOnlyWhenShownWhereItWasPut)
{
	auto window = makeWindow ();
	auto c = logController ();
	window->setController (c.get ());
	// The first round opens a window that has no platform window yet, the second one that close
	// has merely hidden. Both ways through open have to honour the hold.
	for (int32 round = 0; round < 2; round++)
	{
		SCOPED_TRACE (round == 0 ? "first opening" : "opened again");
		log.clear ();
		// Has to come before open, because it is the next opening that is held back.
		window->holdShow ();
		ASSERT_TRUE (window->open ());
		CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
		ASSERT_NE (platform, nullptr);
		// The window counts as shown although its platform window does not, so isShown cannot tell
		// whether a held window is visible.
		EXPECT_TRUE (window->isShown ());
		EXPECT_TRUE (window->isAttached ());
		EXPECT_FALSE (platform->isShown ()) << "held unmapped";
		// The left edge differs per round, 320 and then 321, so the second round cannot pass on a
		// position left over from the first.
		window->setPosition (UPoint (320 + round, 240));
		window->setSize (UPoint (260, 140));
		EXPECT_FALSE (platform->isShown ());
		EXPECT_EQ (std::count (log.begin (), log.end (), "MsgWindowOnActivate"), 0) << "nothing activated unseen";
		window->showHeld ();
		EXPECT_TRUE (platform->isShown ());
		EXPECT_EQ (window->getFrame ().left, 320 + round);
		EXPECT_EQ (platform->getContentSize (), Point (260, 140));
		if (round == 0)
		{
			EXPECT_EQ (std::count (log.begin (), log.end (), "MsgWindowOnActivate"), 1) << "activated once shown";
		}
		window->showHeld (); // nothing held any more
		EXPECT_TRUE (platform->isShown ());
		// Hides without ending the window, so that the second round finds the same platform window
		// again.
		window->close ();
	}
	// Held while it shows already: nothing is held, it stays.
	window->open ();
	window->holdShow ();
	window->open ();
	// The open of a window already visible clears the mark, so no hold is left behind for a later
	// opening.
	EXPECT_FALSE (window->hasWindowFlag (UWindow::kShowHeld));
	EXPECT_TRUE (uitest::headlessWindowOf (window.get ())->isShown ());
	window->doClose ();
}

// Calls doClose again from within opening and closing: from the controller at both ends and from a
// close notification.
TEST_F (WindowTest, CloseInsideOpenAndSecondCloseDoNothing)
{
	auto window = makeWindow ();
	auto c = logController ();
	// Answers 0 in every case, so it is the nested doClose that is tested and not a refusal by the
	// controller.
	c->hook = [&] (FMessage* m) {
		if (m->hasId ("Before Open") || m->hasId ("Before Close"))
			window->doClose ();
		return 0;
	};
	window->setController (c.get ());
	window->open ();
	EXPECT_TRUE (window->isOpen ()); // the close inside open was ignored
	// Added once the window is open, so this nested call arrives while doClose is already running
	// its notifications.
	CloseNote again {&log, "note", [&] { window->doClose (); }};
	window->addCloseNotification (&again);
	window->doClose ();
	EXPECT_FALSE (window->hasPlatformWindow ());
	// Three calls of doClose meet in this one close: the outer one, the one from the note and the
	// one from the hook. Just one of them may get as far as telling the controller.
	EXPECT_EQ (std::count (log.begin (), log.end (), "Before Close"), 1);
}

// A request to close goes first to the window's own controller and then to the windows it owns,
// and a refusal at either step leaves all of them as they were.
TEST_F (WindowTest, RequestCloseAsksControllerAndOwnedWindows)
{
	auto owner = makeWindow ();
	auto owned = makeWindow (URect (0, 0, 100, 50), UWindow::kPanelStyle, u"Palette", UWindow::kFloatingWindow);
	auto c = logController ("owner:");
	auto ownedController = logController ("owned:");
	// -1 refuses and 0 consents. The hooks read these variables by reference, so the test changes
	// an answer without setting a new hook.
	int32 ownerAnswer = -1, ownedAnswer = -1;
	c->hook = [&] (FMessage* m) { return m->hasId ("MsgCloseRequest") ? ownerAnswer : 0; };
	ownedController->hook = [&] (FMessage* m) { return m->hasId ("MsgCloseRequest") ? ownedAnswer : 0; };
	owner->setController (c.get ());
	owned->setController (ownedController.get ());
	owner->addChildWindow (owned.get ());
	owner->open ();
	owned->open ();
	owned->close (); // hidden owned windows close with their owner too

	EXPECT_FALSE (owner->requestClose ()); // the owner's controller refuses
	ownerAnswer = 0;
	EXPECT_FALSE (owner->requestClose ()); // the owned window refuses
	// The owner had consented by now, yet it must stay open because the window it owns refused.
	EXPECT_TRUE (owner->hasPlatformWindow ());
	EXPECT_EQ (owned->getOwnerWindow (), owner.get ());
	ownedAnswer = 0;
	EXPECT_TRUE (owner->requestClose ());
	EXPECT_FALSE (owner->hasPlatformWindow ());
	EXPECT_FALSE (owned->hasPlatformWindow ());
	// Closing the two also cuts the link between them, so the owned window, which the test still
	// holds, does not point at a closed owner.
	EXPECT_EQ (owned->getOwnerWindow (), nullptr);
}

// A panel hidden and shown again comes back with its view tree attached:
// hidden by its close box (the base view hides itself and the window) or by
// hiding the window, shown again through the window, through its base view
// or as a command that asks for it brings it forward. A subview the panel
// had hidden itself stays hidden and detached.
TEST_F (WindowTest, APanelShownAgainAttachesItsViews)
{
	enum Through
	{
		kWindow,
		kBaseView,
		kBringForward,
	};
	struct Case
	{
		const char* name;
		bool byCloseBox;
		Through through;
	};
	// The cases pair the two ways to hide with the ways to show again. They differ in what was
	// hidden: the close box hides the base view and the window, hiding the window leaves the base
	// view's own state alone.
	for (const Case& c : {Case {"close box, window", true, kWindow}, Case {"close box, base view", true, kBaseView},
	                      Case {"hidden, window", false, kWindow}, Case {"hidden, base view", false, kBaseView},
	                      Case {"close box, brought forward", true, kBringForward}})
	{
		SCOPED_TRACE (c.name);
		auto view = adoptPtr (new UBaseView (URect (0, 0, 120, 80), 0, u"Tool"));
		auto* inner = new UView (URect (0, 0, 60, 40));
		auto* leaf = new UView (URect (0, 0, 20, 20));
		auto* hidden = new UView (URect (20, 0, 40, 20));
		inner->addView (leaf);
		inner->addView (hidden);
		view->addView (inner);
		// The window comes back already open: leaf is attached right afterwards although nothing
		// here calls open. The pointer adds a reference to the one that doClose gives up at the
		// end.
		IPtr<UWindow> panel = sharePtr (view->setWindowType (UBaseView::kPanel, false, true));
		ASSERT_TRUE (panel);
		// Closed on its own before the panel is hidden. Showing the panel again must not take this
		// for something the panel's hiding had done.
		hidden->close ();
		ASSERT_TRUE (leaf->isAttached ());
		EXPECT_FALSE (hidden->isAttached ());

		if (c.byCloseBox)
			EXPECT_TRUE (panel->requestClose ());
		else
			EXPECT_TRUE (panel->close ());
		EXPECT_TRUE (panel->hasPlatformWindow ()) << "only hidden";
		EXPECT_FALSE (panel->isShown ());
		EXPECT_FALSE (leaf->isAttached ()) << "hiding detaches";

		// This way gives no result to test, so the checks below have to show that it opened the
		// panel.
		if (c.through == kBringForward)
			panel->bringForward ();
		else
			EXPECT_TRUE (c.through == kBaseView ? view->open () : panel->open ());
		EXPECT_TRUE (panel->isOpen ());
		EXPECT_TRUE (uitest::headlessWindowOf (panel.get ())->isShown ());
		// After the close box the base view had hidden itself as well, so opening the window has
		// to show that view too and not just map the window.
		EXPECT_TRUE (view->isShown ());
		// Goes through every level from the window down to the innermost view, since attaching has
		// to reach the whole tree and could stop at any level.
		for (UView* each : {static_cast<UView*> (panel.get ()), static_cast<UView*> (view.get ()), inner, leaf})
			EXPECT_TRUE (each->isAttached ());
		EXPECT_FALSE (hidden->isShown ());
		EXPECT_FALSE (hidden->isAttached ());
		// Hiding has left the platform window alive, so each case needs a real close before its
		// panel goes.
		panel->doClose ();
	}
}

// An owned floating panel whose base view only hides its window when
// closed: asked to close, the owner closes it for good and closes too (it
// was left open before, refusing the quit and keeping its owner alive).
TEST_F (WindowTest, RequestCloseClosesAnOwnedPanelWhoseViewOnlyHides)
{
	auto owner = makeWindow ();
	owner->open ();
	auto view = adoptPtr (new UBaseView (URect (0, 0, 120, 80), 0, u"Tool"));
	IPtr<UWindow> panel = sharePtr (view->setWindowType (UBaseView::kPanel, false, true, owner.get ()));
	ASSERT_TRUE (panel);
	ASSERT_EQ (panel->getOwnerWindow (), owner.get ());
	// The same request made to a panel of this kind directly just hides it, as the test of panels
	// shown again checks. Coming from the owner it has to end the panel, or the owner could not
	// close.
	EXPECT_TRUE (owner->requestClose ());
	EXPECT_FALSE (owner->hasPlatformWindow ());
	EXPECT_FALSE (panel->hasPlatformWindow ());
	EXPECT_EQ (panel->getOwnerWindow (), nullptr);
}

// Closes the owner from inside the closing of a window it owns. Whichever of the two closes
// finishes first, both platform windows must be gone and the link cut on both sides.
TEST_F (WindowTest, OwnedWindowClosingItsOwnerFromBeforeClose)
{
	auto owner = makeWindow ();
	auto owned = makeWindow (URect (0, 0, 100, 50), UWindow::kPanelStyle, u"Palette", UWindow::kFloatingWindow);
	auto c = logController ();
	// Runs nested in owned->doClose, at a point where the owned window is already closing but
	// still linked to its owner.
	c->hook = [&] (FMessage* m) {
		if (m->hasId ("Before Close"))
			owner->doClose ();
		return 0;
	};
	owned->setController (c.get ());
	owner->addChildWindow (owned.get ());
	owner->open ();
	owned->open ();
	owned->doClose ();
	EXPECT_FALSE (owner->hasPlatformWindow ());
	EXPECT_FALSE (owned->hasPlatformWindow ());
	EXPECT_EQ (owned->getOwnerWindow (), nullptr);
	EXPECT_EQ (owner->getOwnedWindows ()->size (), 0);
}

TEST_F (WindowTest, DestroyedOwnerLeavesNoPointerInItsOwnedWindows)
{
	// adoptPtr takes over the creation reference and adds none, so these windows are destroyed
	// when their pointers go, without being opened or closed.
	auto owned = adoptPtr (new TestWindow (URect (0, 0, 100, 50), 0, u"Palette", UWindow::kFloatingWindow));
	{
		auto owner = adoptPtr (new TestWindow);
		owner->addChildWindow (owned.get ());
		EXPECT_EQ (owned->getOwnerWindow (), owner.get ());
	}
	EXPECT_EQ (owned->getOwnerWindow (), nullptr);
	{
		// Nor does the owner keep a window that went before it.
		auto owner = adoptPtr (new TestWindow);
		// A raw pointer, as the single release below is meant to destroy the window. The owner's
		// list holds no reference that would keep it alive, so the window has to take itself off
		// that list.
		auto* palette = new TestWindow;
		owner->addChildWindow (palette);
		palette->release ();
		EXPECT_EQ (owner->getOwnedWindows ()->size (), 0);
	}
}

TEST_F (WindowTest, WindowNeverKeepsItselfAsController)
{
	auto window = adoptPtr (new TestWindow);
	auto other = logController ();
	window->setController (other.get ());
	EXPECT_EQ (window->getController (), other.get ());
	// A window's own controller face: no controller is kept at all.
	struct SelfControlled : TestWindow, IController
	{
		// Gives out the window's own controller face for IController and leaves every other
		// interface to the window. This is how the window can tell that a controller handed to it
		// is in fact itself.
		tresult queryInterface (const TUID iid, void** obj) override
		{
			if (IController::iid.equals (iid))
			{
				// The caller receives a reference of its own and has to release it, as for any
				// successful queryInterface.
				addRef ();
				*obj = static_cast<IController*> (this);
				return kResultOk;
			}
			return TestWindow::queryInterface (iid, obj);
		}
		// Both bases declare addRef and release. These overrides send the calls through either
		// face to the one count of the window; otherwise the controller face would have no count
		// behind it.
		uint32 addRef () override { return TestWindow::addRef (); }
		uint32 release () override { return TestWindow::release (); }
		int32 handleMessage (FMessage* m) override { return TestWindow::handleMessage (m); }
		UValue* findValue (const char8*) override { return nullptr; }
		bool testCondition (const char8*) override { return false; }
		FUnknown* getObject (const char8*) override { return nullptr; }
		bool setObject (FUnknown*, const char8*, bool) override { return false; }
		CmObject* createView (CmObject*, CmObject*) override { return nullptr; }
		CmObject* viewCreated (CmObject* v, CmObject*) override { return v; }
		void notify (CmObject*, CmObject*) override {}
	};
	auto self = adoptPtr (new SelfControlled);
	// Another controller goes in first, so the null at the end proves that setting the window
	// itself cleared what was there, not just that nothing was ever set.
	self->setController (other.get ());
	self->setController (static_cast<IController*> (self.get ()));
	EXPECT_EQ (self->getController (), nullptr);
}

//------------------------------------------------------------------------
// Style
//------------------------------------------------------------------------
TEST_F (WindowTest, StyleBits)
{
	// The custom look takes away the frame, title, menu, close button and dialog bits that were
	// asked for, and keeps sizable, maximize and minimize.
	auto custom = adoptPtr (
	    new TestWindow (URect (0, 0, 100, 100), UWindow::kWindowStyle | UWindow::kDialogBit | UWindow::kCustomLook));
	EXPECT_FALSE (custom->hasStyle (UWindow::kFrame | UWindow::kTitle | UWindow::kMenu | UWindow::kCloseButton |
	                                 UWindow::kDialogBit));
	EXPECT_EQ (custom->getStyle (), UWindow::kSizable | UWindow::kMaximize | UWindow::kMinimize | UWindow::kCustomLook);

	struct Case
	{
		uint32 start;
		uint32 bits;
		bool on;
		bool open;
		uint32 expected;
	};
	// With a platform window the answer belongs to the combination asked for, not to single bits:
	// 0x4 alone is taken and 0x1 alone is dropped, 0x2 with 0x4 changes nothing at all, yet 0x2
	// together with 0x20000 goes through and gives 0x20002.
	const Case cases[] = {
	    // every asked bit changes, also when one of them was set already
	    {0x1, 0x1 | 0x4, true, false, 0x5},
	    {0x5, 0x1 | 0x4, false, false, 0x0},
	    {0x1, 0x1 | 0x4, false, false, 0x0},
	    // with a platform window: only the bits that may change then
	    {0x0, 0x1000 | 0x2000, true, true, 0x3000},
	    {0x0, 0x4, true, true, 0x4},
	    {0x0, 0x1, true, true, 0x0},
	    {0x0, 0x2 | 0x4, true, true, 0x0},
	    {0x0, 0x2 | 0x20000, true, true, 0x20002},
	};
	for (const Case& c : cases)
	{
		// Every case gets a new window, because style changes add up on the same one.
		auto window = makeWindow (URect (0, 0, 100, 100), c.start);
		if (c.open)
			window->open ();
		// The bits are set or cleared, not flipped: starting from 0x1, switching off 0x5 gives
		// 0x0, and the 0x4 that was clear stays clear.
		window->setStyle (c.bits, c.on);
		EXPECT_EQ (window->getStyle (), c.expected) << std::hex << c.start << " " << c.bits << " " << c.on;
		if (c.open)
		{
			// Of the style just 0x2 and 0x4 are compared with the platform window: an expected
			// 0x20002 has to read 0x2 there, and 0x3000 has to read 0.
			EXPECT_EQ (uitest::headlessWindowOf (window.get ())->getStyleBits (), c.expected & 0x6u);
			// Has no effect once there is a platform window, which is why the style is compared
			// again.
			window->setStyleBeforeOpen (0);
			EXPECT_EQ (window->getStyle (), c.expected);
			window->doClose ();
		}
		else
			window->release (); // the reference it would give up on closing
	}
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------
namespace {

class FilledView : public UView
{
public:
	using UView::UView;
	// When off, the view paints nothing and its area keeps the erased background. A test can thus
	// tell a fresh paint from pixels left over.
	bool filled = true;
	// Ignores the update rectangle and fills the whole view in the view's own coordinates.
	// Limiting this to the invalid area is left to the port.
	void draw (const URect&) override
	{
		if (!filled)
			return;
		UDrawPort port (this);
		// The pixel checks rely on this brush reaching the surface as 0xFFFF0000.
		UBrush red (12);
		port.setBrush (red);
		port.drawRect (URect (0, 0, getWidth (), getHeight ()));
	}
};

} // namespace

TEST_F (WindowTest, RedrawPaintsInvalidAreasIntoTheBackingSurface)
{
	auto* view = new FilledView (URect (10, 5, 20, 15));
	auto window = openWith (view, URect (0, 0, 40, 30));
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	window->redraw ();
	// The right and bottom edges are exclusive: the frame (10, 5, 20, 15) covers the pixels 10 to
	// 19 and 5 to 14, so (19, 14) is the last one painted and (20, 15) the first left alone.
	EXPECT_EQ (platform->getPixel (10, 5), 0xFFFF0000u);
	EXPECT_EQ (platform->getPixel (19, 14), 0xFFFF0000u);
	EXPECT_EQ (platform->getPixel (20, 15), 0u);

	EXPECT_FALSE (window->invalidateRect (URect (3, 3, 3, 10))); // empty
	// Moving has to invalidate both places. The new frame covers (5, 5) but not (15, 10), so the
	// first must turn red and the second must be erased.
	view->setFrame (URect (0, 0, 10, 10), true);
	window->redraw ();
	EXPECT_EQ (platform->getPixel (15, 10), 0u); // the old place was erased
	EXPECT_EQ (platform->getPixel (5, 5), 0xFFFF0000u);

	// While updates are collected a redraw paints nothing, but the invalid areas are kept: once
	// collecting ends, one redraw brings the view to its new place.
	window->collectUpdates (true);
	view->setFrame (URect (20, 20, 30, 30), true);
	window->redraw (); // nothing while collecting
	EXPECT_EQ (platform->getPixel (25, 25), 0u);
	window->collectUpdates (false);
	window->redraw ();
	EXPECT_EQ (platform->getPixel (25, 25), 0xFFFF0000u);

	// Changed while the window was hidden (its close box), then opened
	// again: painted anew. Hiding detached the views, so their
	// invalidations went nowhere, and the window came back with the pixels
	// it was hidden with (a reopened mixer showed the levels it was closed
	// with).
	EXPECT_TRUE (window->close ());
	view->filled = false;
	view->invalidate ();
	window->redraw ();
	ASSERT_TRUE (window->open ());
	window->redraw ();
	// The view still covers this pixel and had painted it red, so reading 0 proves that opening
	// again invalidated the content.
	EXPECT_EQ (platform->getPixel (25, 25), 0u) << "painted anew";
	window->doClose ();
}

//------------------------------------------------------------------------
// Messages, keys, activation and window states
//------------------------------------------------------------------------
namespace {

// A controller with one named value.
class ValueController : public LogController
{
public:
	IPtr<UStringValue> title = adoptPtr (new UStringValue (u"Mixer"));
	// Compares the text and not the pointers, and is case sensitive. The value stays owned by this
	// controller, and an unknown name gives null.
	UValue* findValue (const char8* name) override { return std::string (name) == "title" ? title.get () : nullptr; }
};

} // namespace

TEST_F (WindowTest, PropertiesAnswerTheTypeNameOrTheControllersValue)
{
	// Indexed by window type. The null entries at 5 and 8 are types for which the property has to
	// answer nothing.
	const char16* const names[] = {u"document", u"floating", u"modal", u"popup", u"full",
	                               nullptr,     u"overlay",  u"child", nullptr};
	for (int32 type = 0; type <= 8; type++)
	{
		auto window = adoptPtr (new TestWindow (URect (0, 0, 10, 10), 0, nullptr, type));
		// getProperty hands over a reference, so the result is adopted and not shared; otherwise
		// each round of the loop would leak a value.
		auto value = IPtr<FUnknown>::adopt (window->getProperty ("windowType"));
		if (!names[type])
		{
			EXPECT_EQ (value.get (), nullptr) << type;
			continue;
		}
		// The property comes back as a bare FUnknown. Asking for the FObject face makes the
		// checked cast possible, and adopting that face releases the reference the query added.
		void* face = nullptr;
		ASSERT_TRUE (value && value->queryInterface (FObject::iid, &face) == kResultOk) << type;
		auto object = IPtr<FObject>::adopt (static_cast<FObject*> (face));
		auto* text = FCast<UStringValue> (object.get ());
		ASSERT_NE (text, nullptr);
		EXPECT_EQ (text->getText ().compare (ConstString (names[type])), 0) << type;
	}
	auto window = adoptPtr (new TestWindow);
	EXPECT_EQ (window->getProperty ("title"), nullptr); // no controller
	auto c = adoptPtr (new ValueController);
	window->setController (c.get ());
	auto value = IPtr<FUnknown>::adopt (window->getProperty ("title"));
	EXPECT_NE (value.get (), nullptr);
	EXPECT_EQ (window->getProperty ("windowtype"), nullptr); // the name is exact
}

// A key closes the window if its style bit is set and the controller does not take the key itself.
// The message for the controller comes first and the close is posted afterwards.
TEST_F (WindowTest, CloseKeys)
{
	struct Case
	{
		uint8 key;
		uint8 modifiers;
		uint32 style;
		int32 answer; // of the controller
		bool handled;
		bool closes;
	};
	// Shift spoils Escape but not Return, and Enter on the keypad counts like Return. An answer of
	// 1 marks the key as handled and still keeps the window open.
	const Case cases[] = {
	    {kVKeyEscape, 0, UWindow::kCloseOnEscape, 0, true, true},
	    {kVKeyEscape, kShiftModifier, UWindow::kCloseOnEscape, 0, false, false},
	    {kVKeyEscape, 0, UWindow::kCloseOnEscape, 1, true, false},
	    {kVKeyEscape, 0, UWindow::kCloseOnEnter, 0, false, false},
	    {kVKeyReturn, kShiftModifier, UWindow::kCloseOnEnter, 0, true, true},
	    {kVKeyEnter, 0, UWindow::kCloseOnEnter, 0, true, true},
	    {kVKeyReturn, 0, UWindow::kCloseOnEnter, 1, true, false},
	    {kVKeyReturn, 0, UWindow::kCloseOnEscape, 0, false, false},
	};
	for (const Case& c : cases)
	{
		auto window = makeWindow (URect (0, 0, 100, 100), c.style, u"Dialog", UWindow::kModalDialog);
		auto controller = logController ();
		int32 answer = c.answer;
		// || binds tighter than ?:, so either message gets the case's answer and all others get 0.
		controller->hook = [&] (FMessage* m) { return m->hasId ("MsgCloseEscape") || m->hasId ("MsgCloseEnter") ? answer : 0; };
		window->setController (controller.get ());
		window->open ();
		UKeyCode key;
		key.virtualKey = c.key;
		key.modifiers = c.modifiers;
		// Handled and closing are separate results: a key the controller consumed counts as
		// handled although no close follows.
		EXPECT_EQ (window->onKeyDown (key), c.handled) << int (c.key) << " " << int (c.modifiers);
		scope.platform ().runTicks (2); // the close is posted
		EXPECT_EQ (!window->hasPlatformWindow (), c.closes) << int (c.key) << " " << int (c.modifiers);
		// The cases that closed have given up the window's own reference already; the others still
		// need the close to do so.
		if (window->hasPlatformWindow ())
			window->doClose ();
	}
}

// The focus controller comes before the window's main controller, and its answer decides whether
// the main one hears the message at all.
TEST_F (WindowTest, ControllerFocusHearsMessagesFirst)
{
	auto window = adoptPtr (new TestWindow);
	auto main = logController ("main:");
	auto other = logController ("other:");
	other->hook = [] (FMessage* m) { return m->hasId ("Ping") ? 1 : 0; };
	window->setController (main.get ());
	window->setControllerFocus (main.get ()); // the controller itself: no focus, nothing to change
	EXPECT_TRUE (log.empty ());
	window->setControllerFocus (other.get ());
	auto ping = adoptPtr (new FMessage ("Ping"));
	EXPECT_EQ (window->handleMessage (ping.get ()), 1);
	auto pong = adoptPtr (new FMessage ("Pong"));
	window->handleMessage (pong.get ());
	// Naming the window's own controller ends the focus, so getControllerFocus gives null and not
	// main. The former holder is told first, then main.
	window->setControllerFocus (main.get ());
	EXPECT_EQ (window->getControllerFocus (), nullptr);
	// "Ping" never reaches main because other answered 1; "Pong" got 0 there and went on. The
	// first setControllerFocus left no trace, as there was no focus to change.
	EXPECT_EQ (log, (std::vector<std::string>{"other:SetControllerFocus", "other:Ping", "other:Pong", "main:Pong",
	                                          "other:ResetControllerFocus", "main:SetControllerFocus"}));
}

TEST_F (WindowTest, WindowMenusAndActivation)
{
	// Outside application mode 1 the controller's menu bar lists the windows.
	auto bar = adoptPtr (new UMenuBar);
	bar->addRef ();
	controller.setMenuBar (bar.get ());
	bar->createWindowsMenu ();
	auto owner = makeWindow ();
	auto owned = makeWindow (URect (0, 0, 100, 50), UWindow::kPanelStyle, u"Palette", UWindow::kFloatingWindow);
	owner->addChildWindow (owned.get ());
	// The entry is there before the window has opened: belonging to an owner is enough to be
	// listed.
	UMenuItem* entry = bar->findWindowEntry (owned.get ());
	ASSERT_NE (entry, nullptr);
	// Changes the title of the existing entry, so the pointer found above stays good. The two
	// leading spaces belong to the title, not to the window's name.
	owned->setName (u"Colours");
	EXPECT_EQ (entry->getTitle ().compare (ConstString (u"  Colours")), 0) << "indented below its owner";

	auto select = adoptPtr (new FMessage ("MenuSelect"));
	select->setObject ("MenuItem", entry, false);
	// Every window compares the entry with its own and answers -1 when it belongs to another, so
	// the same message can be offered to one window after the other.
	EXPECT_EQ (owner->handleMessage (select.get ()), -1); // another window's entry
	auto c = logController ();
	owned->setController (c.get ());
	owner->open ();
	owned->open ();
	log.clear ();
	// Choosing the entry activates its window. The log was cleared after both windows opened, so
	// the one activation in it comes from here.
	EXPECT_EQ (owned->handleMessage (select.get ()), 1);
	EXPECT_EQ (desktop ()->getActiveWindow (), owned.get ());
	EXPECT_TRUE (owned->activate (true)); // already active: nothing is sent again
	EXPECT_EQ (log, (std::vector<std::string>{"MsgWindowOnActivate"}));

	owner->removeChildWindow (owned.get ());
	// Giving up the owner also removes the entry, so the pointer entry must not be used from here
	// on.
	EXPECT_EQ (bar->findWindowEntry (owned.get ()), nullptr);
	owned->doClose ();
	owner->doClose ();
}

TEST_F (WindowTest, OwnedWindowsFollowMinimizingOnlyAsAGroup)
{
	auto owner = makeWindow ();
	auto plain = makeWindow (URect (0, 0, 100, 50), UWindow::kPanelStyle, u"Plain", UWindow::kFloatingWindow);
	// Differs from plain in having kMinimize. That bit decides below whether a window comes back
	// together with its owner.
	auto minimizable =
	    makeWindow (URect (0, 0, 100, 50), UWindow::kPanelStyle | UWindow::kMinimize, u"Own", UWindow::kFloatingWindow);
	owner->addChildWindow (plain.get ());
	owner->addChildWindow (minimizable.get ());
	auto c = logController ();
	owner->setController (c.get ());
	for (auto* w : {owner.get (), plain.get (), minimizable.get ()})
		w->open ();
	log.clear ();

	owner->minimize (true);
	EXPECT_TRUE (owner->isMinimized ());
	EXPECT_FALSE (plain->isMinimized ());
	EXPECT_FALSE (minimizable->isMinimized ());
	owner->minimize (false);

	// The switch is static and so shared by every window in the process. The call returns the
	// former value, which is put back before the test goes on.
	bool previous = UWindow::setGroupSwitch (true);
	owner->minimize (true);
	EXPECT_TRUE (plain->isMinimized ());
	EXPECT_TRUE (minimizable->isMinimized ());
	UWindow::setGroupSwitch (previous);
	// Restoring the owner brings plain back although the switch has been reset by now: a window
	// without a minimize control would have no other way to return.
	owner->setWindowState (UWindow::kNormal);
	EXPECT_FALSE (plain->isMinimized ());
	EXPECT_TRUE (minimizable->isMinimized ()); // has its own minimize control
	EXPECT_EQ (uitest::headlessWindowOf (plain.get ())->getWindowState (), 0);

	// Maximizing a minimized window leaves the minimized state first.
	owner->minimize (true);
	owner->maximize (true);
	EXPECT_TRUE (owner->isMaximized ());
	EXPECT_FALSE (owner->canBeMaximized ());
	owner->setWindowState (7); // ignored
	EXPECT_TRUE (owner->isMaximized ());
	// Entering and leaving the minimized state each send one message: true, false, true, back to
	// normal, true again, and the maximize that first leaves the minimized state make six.
	EXPECT_EQ (std::count (log.begin (), log.end (), "MsgWindowMinimized"), 6);
	EXPECT_EQ (std::count (log.begin (), log.end (), "MsgWindowMaximized"), 1);
	for (auto* w : {minimizable.get (), plain.get (), owner.get ()})
		w->doClose ();
}

//------------------------------------------------------------------------
// Modal loops, updates and size
//------------------------------------------------------------------------
namespace {

// Runs a job when a posted message reaches it (inside whichever loop runs).
class Job : public CmObject
{
public:
	// Must be set before a message arrives, since calling an empty std::function throws.
	std::function<void ()> run;
	int32 handleMessage (FMessage*) override
	{
		run ();
		return 1;
	}
};

} // namespace

// Runs one modal loop inside another from a single thread, so every step has to be posted in
// advance or be set off from within a running loop.
TEST_F (WindowTest, NestedModalLoopsEndInOrder)
{
	// A modal window takes the reference that closing gives up itself.
	auto outer = adoptPtr (new TestWindow (URect (0, 0, 200, 100), UWindow::kDialogStyle, u"Outer", UWindow::kModalDialog));
	auto inner = adoptPtr (new TestWindow (URect (0, 0, 100, 50), UWindow::kDialogStyle, u"Inner", UWindow::kModalDialog));
	auto job = adoptPtr (new Job);
	int32 deepest = 0;
	// Delivered by the outer loop. inner->runModal does not return until the inner window has
	// closed, so the outer loop stands still in this handler, and "inner returned" can be logged
	// only after the inner close.
	job->run = [&] {
		log.push_back ("inner begins");
		inner->runModal ();
		log.push_back ("inner returned");
		UWindow::postClose (outer.get ());
	};
	auto innerJob = adoptPtr (new Job);
	// Runs in the inner loop, the one moment when both windows are in a loop and the depth is 2.
	// It posts the close and does not close directly, so the handler returns before its window
	// goes.
	innerJob->run = [&] {
		deepest = scope.platform ().getModalDepth ();
		EXPECT_TRUE (outer->isInModalLoop ());
		EXPECT_TRUE (inner->isInModalLoop ());
		UWindow::postClose (inner.get ());
	};
	// Posted before runModal, which blocks: nothing after that call could start the inner dialog.
	FMessenger::instance ()->post (static_cast<CmObject*> (job.get ()), new FMessage ("Go"));
	auto c = logController ();
	// Waits for the inner window to announce its loop, so that the job is delivered by that loop
	// and not before it.
	c->hook = [&] (FMessage* m) {
		if (m->hasId ("Window beginModal"))
			FMessenger::instance ()->post (static_cast<CmObject*> (innerJob.get ()), new FMessage ("Go"));
		return 0;
	};
	inner->setController (c.get ());
	outer->runModal ();
	log.push_back ("outer returned");
	EXPECT_EQ (deepest, 2);
	// "MsgCloseRequest" in front of "Before Close" shows that a posted close asks the controller
	// first, as requestClose does. The outer window has no controller and logs nothing itself.
	EXPECT_EQ (log, (std::vector<std::string>{"inner begins", "Before Open", "Window beginModal", "MsgCloseRequest",
	                                          "Before Close", "inner returned", "outer returned"}));
	EXPECT_FALSE (outer->hasPlatformWindow ());
	EXPECT_FALSE (inner->hasPlatformWindow ());
	// The loops may leave no timer running once both have ended.
	EXPECT_EQ (scope.platform ().countTickTimers (), 0);

	// A document window does not run modally: it is neither opened nor centred.
	auto document = makeWindow (URect (7, 9, 100, 50));
	document->runModal ();
	EXPECT_FALSE (document->hasPlatformWindow ());
	EXPECT_EQ (document->getFrame ().left, 7);
	EXPECT_EQ (document->findAttribute (UWindow::kCenterOnCreate), nullptr);
	// The window never opened, so the reference that closing would give up is released by hand.
	document->release ();
}

// Nothing here ever closes the dialog, so runModal can return only because the watchdog ends its
// loop.
TEST_F (WindowTest, WatchdogEndsAModalLoopNobodyCloses)
{
	auto dialog = adoptPtr (new TestWindow (URect (0, 0, 100, 50), UWindow::kDialogStyle, u"Forgotten", UWindow::kModalDialog));
	scope.platform ().setModalWatchdog (500);
	// The watchdog reports on stderr. Capturing it keeps the test output quiet and lets the test
	// check that the report names the window.
	testing::internal::CaptureStderr ();
	dialog->runModal ();
	std::string said = testing::internal::GetCapturedStderr ();
	EXPECT_EQ (scope.platform ().countModalWatchdogHits (), 1);
	EXPECT_NE (said.find ("Forgotten"), std::string::npos);
	EXPECT_FALSE (dialog->isInModalLoop ());
	scope.platform ().reset (); // the hit was expected here
	// The watchdog ended the loop, not the window, so it still has to be closed here.
	dialog->doClose ();
}

// A dialog run from a template holds a base view alone, whose close hides
// the window: asked to close while its loop runs (Escape, the close box),
// the loop ends too. It once stayed running behind the hidden dialog and
// every other window's input was refused for good.
TEST_F (WindowTest, AModalDialogHiddenByItsBaseViewEndsItsLoop)
{
	auto dialog = adoptPtr (new TestWindow (URect (0, 0, 200, 100), UWindow::kDialogStyle, u"Bars", UWindow::kModalDialog));
	dialog->addView (new UBaseView (URect (0, 0, 200, 100), 0, u"Content"));
	// Were the loop to stay behind the hidden dialog, the watchdog would end it and the count
	// below would fail, where the test would otherwise hang.
	scope.platform ().setModalWatchdog (2000);
	auto job = adoptPtr (new Job);
	bool asked = false;
	job->run = [&] {
		EXPECT_TRUE (dialog->isInModalLoop ());
		asked = dialog->requestClose ();
	};
	FMessenger::instance ()->post (static_cast<CmObject*> (job.get ()), new FMessage ("Go"));
	dialog->runModal ();
	EXPECT_TRUE (asked);
	EXPECT_EQ (scope.platform ().countModalWatchdogHits (), 0);
	EXPECT_FALSE (dialog->isInModalLoop ());
	// The base view merely hides, yet for a modal window the request has to end in a real close,
	// so no platform window may be left.
	EXPECT_FALSE (dialog->hasPlatformWindow ());
	scope.platform ().reset ();
}

TEST_F (WindowTest, MovingAndResizingInOneBracketSendsOneRectangle)
{
	auto window = makeWindow ();
	window->open ();
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	// All checks are relative to this count, because opening the window may have sent rectangles
	// already.
	int32 before = platform->countWindowRects ();
	window->setSize (UPoint (200, 100)); // the current size: nothing is sent
	EXPECT_EQ (platform->countWindowRects (), before);

	window->collectUpdates (true);
	// Reads true, as collecting began one line earlier. Handing it back below ends the inner
	// bracket without ending the outer one.
	bool was = window->isCollectingUpdates ();
	window->collectUpdates (true); // nested: restores what it found
	window->setPosition (UPoint (400, 300));
	window->collectUpdates (was);
	// Still collected, since the inner bracket restored true and not false. With a plain false
	// there, the position would have been sent alone and the size would have made a second
	// rectangle.
	window->setSize (UPoint (320, 240));
	EXPECT_EQ (platform->countWindowRects (), before);
	window->collectUpdates (false);
	EXPECT_EQ (platform->countWindowRects (), before + 1);
	EXPECT_EQ (platform->getPosition (), Point (400, 300));
	EXPECT_EQ (platform->getContentSize (), Point (320, 240));
	// The new corner plus the new size: 400 + 320 = 720 and 300 + 240 = 540.
	EXPECT_EQ (window->getFrame (), URect (400, 300, 720, 540));
	window->doClose ();
}

TEST_F (WindowTest, SizeLimits)
{
	struct Case
	{
		// Left and top hold the minimum width and height, right and bottom the maximum; a 0 leaves
		// the limit that was there. So (300, 0, 200, 0) asks for a minimum width of 300 and a
		// maximum of 200, and 250 becomes 300.
		URect limits;
		UPoint asked;
		UPoint expected;
	};
	const Case cases[] = {
	    {URect (0, 0, 0, 0), UPoint (50, 10), UPoint (80, 20)},          // the constructor's limits stay
	    {URect (0, 0, 0, 0), UPoint (20000, 9000), UPoint (10000, 9000)}, // maximum width 10000
	    {URect (300, 0, 200, 0), UPoint (250, 100), UPoint (300, 100)},   // a minimum above the maximum wins
	    {URect (0, 0, 150, 90), UPoint (400, 400), UPoint (150, 90)},
	};
	for (const Case& c : cases)
	{
		// The limits must hold whether or not a platform window exists.
		for (bool open : {false, true})
		{
			auto window = makeWindow ();
			if (open)
				window->open ();
			window->setSizeLimits (c.limits);
			window->setSize (c.asked);
			UPoint size;
			window->getSize (size);
			EXPECT_EQ (size, c.expected) << c.asked.x << "," << c.asked.y << " open " << open;
			// release returns a count and doClose nothing; the cast makes both branches void, as
			// the operator requires here.
			open ? window->doClose () : (void)window->release ();
		}
	}
	// New limits that the current size breaks resize the window at once.
	auto window = makeWindow ();
	// The window is 200 x 100 at this point, so the new maximum of 120 x 60 takes effect without
	// any call to setSize.
	window->setSizeLimits (URect (0, 0, 120, 60));
	EXPECT_EQ (window->getClientRect (), URect (0, 0, 120, 60));
	URect proposal (0, 0, 500, 10);
	// False means that the proposal did not fit and was corrected in place: 500 comes down to 120,
	// and 10 goes up to the minimum height of 20, which the 0 in the limits had left standing.
	EXPECT_FALSE (window->constrainSize (proposal));
	EXPECT_EQ (proposal, URect (0, 0, 120, 20));
	window->release ();
}

TEST_F (WindowTest, ResizeAnimationEndsOnItsTargetUnlessReplaced)
{
	// Never opened, so the animation is shown to work on the frame alone, without a platform
	// window.
	auto window = makeWindow (URect (0, 0, 100, 100), 0);
	window->resizeAnimated (URect (0, 0, 300, 200), 160);
	scope.platform ().advance (400);
	EXPECT_EQ (window->getFrame (), URect (0, 0, 300, 200));
	// The running animation is kept as an attribute of the window and has to take itself off when
	// it ends, or it would pass for one still running.
	EXPECT_EQ (window->findAttribute (UWindow::kResizeAnimation), nullptr);

	window->resizeAnimated (URect (0, 0, 900, 900), 1000);
	// Half of the duration. The exact value depends on the curve, so the test merely requires it
	// to lie strictly between start and target.
	scope.platform ().advance (500);
	URect halfway (window->getFrame ());
	EXPECT_GT (halfway.right, 300);
	EXPECT_LT (halfway.right, 900);
	window->resizeAnimated (URect (0, 0, 400, 400), 200);
	EXPECT_EQ (window->getFrame (), halfway); // the replaced one does not jump to its target
	scope.platform ().advance (16);
	// The first step may move at most the whole way to the new target: from a right edge of 700
	// that would be 300 towards 400. A larger jump would mean that the replaced animation still
	// acts.
	EXPECT_LE (std::abs (window->getFrame ().right - halfway.right), std::abs (halfway.right - 400));
	scope.platform ().advance (400);
	EXPECT_EQ (window->getFrame (), URect (0, 0, 400, 400));
	// Neither the finished nor the replaced animation may leave a listener behind on the window.
	EXPECT_EQ (window->countCloseNotifications (), 0);
	window->release ();
}

TEST_F (WindowTest, RedrawMeasure)
{
	auto measure = adoptPtr (new UWindowRedrawMeasure);
	auto closed = makeWindow ();
	// -1 stands for no measurement, for a window that is not open as well as for null.
	EXPECT_EQ (measure->measure (static_cast<IWindow*> (closed.get ())), -1);
	EXPECT_EQ (measure->measure (nullptr), -1);
	auto window = makeWindow (URect (0, 0, 40, 30), 0);
	auto other = makeWindow (URect (50, 0, 90, 30), 0);
	window->open ();
	other->open ();
	// Empties the list, so any rectangle found after the measurement was put there by the
	// measurement.
	uitest::headlessWindowOf (other.get ())->takeInvalidRects ();
	EXPECT_GE (measure->measure (static_cast<IWindow*> (window.get ())), 0);
	EXPECT_FALSE (controller.isModalBlocked ());
	// The others were invalidated whole afterwards and stay drawable.
	EXPECT_FALSE (uitest::headlessWindowOf (other.get ())->takeInvalidRects ().empty ());
	EXPECT_TRUE (other->invalidateRect (URect (0, 0, 5, 5)));
	window->doClose ();
	other->doClose ();
	closed->release ();
}

// A window nobody paints for a while keeps a short list of invalid areas
// through any number of updates (each a meter's few pixels), and the list
// still covers every area invalidated.
TEST_F (WindowTest, InvalidAreasStayFewAndCoverEveryUpdate)
{
	auto window = makeWindow (URect (0, 0, 400, 300), 0);
	ASSERT_TRUE (window->open ());
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	ASSERT_NE (platform, nullptr);
	// Throws away what opening invalidated, as the comparisons below expect just the areas added
	// here.
	platform->takeInvalidRects ();
	// Asks for one rectangle that contains the whole area. An area covered by several rectangles
	// together would not count.
	const auto covered = [] (const std::vector<Rect>& list, const Rect& area) {
		return std::any_of (list.begin (), list.end (), [&] (const Rect& r) { return r.containsRect (area); });
	};
	// An area inside one already invalid adds nothing; one around others
	// takes their place.
	platform->invalidateRect (Rect (10, 10, 20, 20));
	platform->invalidateRect (Rect (12, 12, 18, 18));
	platform->invalidateRect (Rect (100, 10, 110, 20));
	platform->invalidateRect (Rect (90, 0, 120, 30));
	// The second area lies inside the first and is dropped. The fourth contains the third and
	// replaces it, while the first, apart from both, stays as it was.
	EXPECT_EQ (platform->takeInvalidRects (), (std::vector<Rect>{Rect (10, 10, 20, 20), Rect (90, 0, 120, 30)}));
	// Twenty thousand updates of 48 meters, each 3 x 40 pixels apart.
	std::vector<Rect> updates;
	// For n = 50 the meter is 50 % 48 = 2, so the area runs from x = 16 to 19, and its top is 200
	// + 50 % 7 = 201. Meters stand 8 apart and are 3 wide, so neighbours never touch.
	for (int32 n = 0; n < 20000; n++)
		updates.emplace_back ((n % 48) * 8, 200 + n % 7, (n % 48) * 8 + 3, 240);
	for (const Rect& area : updates)
		platform->invalidateRect (area);
	const std::vector<Rect> list = platform->takeInvalidRects ();
	EXPECT_LE (list.size (), CocoaBaseWindow::kMaxInvalidRects);
	for (const Rect& area : updates)
		ASSERT_TRUE (covered (list, area)) << area.left << "," << area.top;
	// Taking the list also empties it, so the same area is not painted twice.
	EXPECT_TRUE (platform->takeInvalidRects ().empty ());
	window->doClose ();
}

// A frame of a recording window past the list's length: the meters of a
// column of track headers at the left and of a meter bridge along the foot,
// and a clock at the top. The list joins what lies together and leaves the
// rest of the window alone (their bounding rectangle repainted all of it).
TEST_F (WindowTest, ManyInvalidAreasJoinWhereTheyLieTogether)
{
	auto window = makeWindow (URect (0, 0, 1600, 1000), 0);
	ASSERT_TRUE (window->open ());
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	ASSERT_NE (platform, nullptr);
	platform->takeInvalidRects ();
	std::vector<Rect> updates;
	// Each frame adds 1 + 16 + 64 = 81 areas, 243 in all. The tops shift with the frame, so the
	// areas of the later frames are not plain repeats of the first.
	for (int32 frame = 0; frame < 3; frame++)
	{
		updates.emplace_back (600, 30, 760, 60);
		for (int32 i = 0; i < 16; i++)
			updates.emplace_back (160, 150 + 32 * i + frame, 166, 178 + 32 * i);
		for (int32 i = 0; i < 64; i++)
			updates.emplace_back (25 * i + 3, 700 + (i + frame) % 40, 25 * i + 13, 786);
	}
	for (const Rect& area : updates)
		platform->invalidateRect (area);
	const std::vector<Rect> list = platform->takeInvalidRects ();
	EXPECT_LE (list.size (), CocoaBaseWindow::kMaxInvalidRects);
	// The sum of the single areas, so overlapping rectangles count twice and bad joining shows up
	// as a larger number.
	int64 painted = 0;
	for (const Rect& area : list)
		painted += int64 (area.getWidth ()) * area.getHeight ();
	for (const Rect& area : updates)
		ASSERT_TRUE (std::any_of (list.begin (), list.end (), [&] (const Rect& r) { return r.containsRect (area); }))
		    << area.left << "," << area.top;
	// The bridge's band is 1585 x 86 = 136310 pixels, the header strip at most 6 x 508 = 3048 and
	// the clock 160 x 30 = 4800, together 144158. The bound is 160000, a tenth of the window's
	// 1600000.
	EXPECT_LT (painted, 1600 * 100) << "about the bridge's band, the header meters and the clock";
	// One point in the middle, one to the left of the header meters and one to the right of the
	// clock: places that a join across the groups would cover.
	for (const Point& untouched : {Point (800, 400), Point (100, 600), Point (1200, 100)})
		EXPECT_FALSE (std::any_of (list.begin (), list.end (), [&] (const Rect& r) { return r.contains (untouched); }))
		    << untouched.x << "," << untouched.y;
	window->doClose ();
}

//------------------------------------------------------------------------
// Placement and remembered state
//------------------------------------------------------------------------
TEST_F (WindowTest, KeepOnScreen)
{
	// Two monitors side by side. The right edge is exclusive, so x = 1920 belongs to the second.
	const Rect left (0, 0, 1920, 1080), right (1920, 0, 3840, 1080);
	struct Case
	{
		const char* what;
		std::vector<Rect> monitors;
		int32 type;
		uint32 style;
		URect frame;
		bool changed;
		UPoint expected;
	};
	// 50 pixels have to stay in view: a window 400 wide at -390 shows just 10 and moves to -350,
	// while one at -300 shows 100 and stays. The window 30 wide is narrower than that and has to
	// be wholly visible. Sizable windows may hang out below, 1080 - 50 = 1030, but without a frame
	// the full height must fit, 1080 - 300 = 780.
	const Case cases[] = {
	    {"inside", {left}, 0, UWindow::kSizable, URect (100, 100, 400, 300), false, UPoint (100, 100)},
	    {"30 wide, partly off the left edge", {left}, 0, UWindow::kSizable, URect (-20, 100, 10, 200), true, UPoint (0, 100)},
	    {"wide, partly off the left edge", {left}, 0, UWindow::kSizable, URect (-300, 100, 100, 200), false, UPoint (-300, 100)},
	    {"far off the left edge", {left}, 0, UWindow::kSizable, URect (-390, 100, 10, 200), true, UPoint (-350, 100)},
	    {"top above the monitor", {left}, 0, UWindow::kSizable, URect (100, -30, 400, 270), true, UPoint (100, 0)},
	    {"low, sizable", {left}, 0, UWindow::kSizable, URect (100, 1060, 400, 1360), true, UPoint (100, 1030)},
	    {"low, no frame", {left}, 0, 0, URect (100, 1060, 400, 1360), true, UPoint (100, 780)},
	    {"across two monitors", {left, right}, 0, 0, URect (1800, 100, 2000, 300), false, UPoint (1800, 100)},
	    {"lost far away", {left, right}, 0, 0, URect (5000, 5000, 5200, 5100), true, UPoint (3640, 980)},
	    {"full screen on the second monitor", {left, right}, 4, 0, URect (2000, 10, 2100, 110), true, UPoint (1920, 0)},
	    {"full screen at a corner", {left, right}, 4, 0, URect (1920, 0, 2100, 110), false, UPoint (1920, 0)},
	    {"full screen nowhere", {left, right}, 4, 0, URect (-500, -500, -400, -400), true, UPoint (0, 0)},
	};
	for (const Case& c : cases)
	{
		// Set anew for each case, because the cases differ in how many monitors there are. Both
		// lists are equal, so no space is reserved on any of them.
		scope.platform ().setDisplays (c.monitors, c.monitors);
		auto window = adoptPtr (new TestWindow (c.frame, c.style, nullptr, c.type));
		UPoint p (c.frame.left, c.frame.top);
		// Corrects the point in place and tells whether it had to. The window itself does not
		// move, so its frame supplies just the size.
		EXPECT_EQ (window->keepOnScreen (p), c.changed) << c.what;
		EXPECT_EQ (p, c.expected) << c.what << ": " << p.x << "," << p.y;
	}
}

TEST_F (WindowTest, MonitorsOfAWindow)
{
	// The second list is 40 shorter at the foot of each monitor, so the two kinds of area can be
	// told apart.
	scope.platform ().setDisplays ({Rect (0, 0, 1920, 1080), Rect (1920, 0, 3840, 1080)},
	                               {Rect (0, 0, 1920, 1040), Rect (1920, 0, 3840, 1040)});
	auto window = adoptPtr (new TestWindow (URect (100, 200, 300, 300)));
	EXPECT_EQ (window->getMonitorIndex (), 0);
	EXPECT_TRUE (window->moveToMonitor (1));
	EXPECT_EQ (window->getFrame (), URect (2020, 200, 2220, 300)); // keeps its offset in the monitor
	EXPECT_EQ (window->getMonitorIndex (), 1);
	// Moving to the monitor the window is on already counts as success; an index without a monitor
	// does not.
	EXPECT_TRUE (window->moveToMonitor (1));
	EXPECT_FALSE (window->moveToMonitor (2));
}

// Placement is stored when a window closes and read when one of the same name and version opens
// with the remember bits set.
TEST_F (WindowTest, RememberedStatePerWindowNameAndVersion)
{
	// One pool serves the whole process, so the groups written here are removed again further
	// down; later tests would find them otherwise.
	FDefaultPool& pool = FDefaultPool::instance ();
	const uint32 style = UWindow::kWindowStyle | UWindow::kRememberSize | UWindow::kRememberPos;
	{
		auto window = makeWindow (URect (100, 100, 300, 200), style);
		window->setDefaultsName ("Mixer");
		window->open ();
		window->setPosition (UPoint (500, 400));
		window->setSize (UPoint (640, 480));
		// Maximized after it was placed. What must be remembered is the normal frame below it, so
		// the next window opens at (500, 400) with 640 x 480 and not at the size of the screen.
		window->maximize (true);
		window->doClose ();
	}
	FDefaults* group = pool.findGroup ("Mixer", 0, false);
	ASSERT_NE (group, nullptr);
	EXPECT_EQ (group->getIntValue ("Maximized"), 1);

	// The same name opens where it was; maximizing waits for application mode 1.
	auto again = makeWindow (URect (100, 100, 300, 200), style);
	again->setDefaultsName ("Mixer");
	again->center (); // a remembered location wins over centring
	again->open ();
	EXPECT_EQ (again->getFrame (), URect (500, 400, 1140, 880));
	EXPECT_FALSE (again->isMaximized ());
	again->doClose ();

	// Another version, or no remember bits: the constructor's placement.
	auto other = makeWindow (URect (100, 100, 300, 200), style);
	other->setDefaultsName ("Mixer");
	// Version 2 has a group of its own, so nothing stored under version 0 applies to this window.
	other->setDefaultsVersion (2);
	other->open ();
	EXPECT_EQ (other->getFrame (), URect (100, 100, 300, 200));
	other->doClose ();
	auto plain = makeWindow (URect (100, 100, 300, 200), UWindow::kWindowStyle);
	plain->setDefaultsName ("Mixer");
	plain->open ();
	EXPECT_EQ (plain->getFrame (), URect (100, 100, 300, 200));
	plain->doClose ();
	pool.removeGroup ("Mixer", 2);
	pool.removeGroup ("Mixer", 0);

	// Centring before the first open; a position set before open cancels it.
	auto centred = makeWindow (URect (0, 0, 200, 100), UWindow::kWindowStyle);
	centred->center ();
	centred->open ();
	// Centred on an area of 1920 x 1080: (1920 - 200) / 2 = 860 and (1080 - 100) / 2 = 490.
	EXPECT_EQ (centred->getFrame (), URect (860, 490, 1060, 590));
	centred->doClose ();
	auto placed = makeWindow (URect (0, 0, 200, 100), UWindow::kWindowStyle);
	placed->center ();
	placed->setPosition (UPoint (10, 20));
	placed->open ();
	EXPECT_EQ (placed->getFrame (), URect (10, 20, 210, 120));
	placed->doClose ();
	EXPECT_EQ (placed->getDefaultsName ().compare (ConstString ("UWindow")), 0);
}

TEST_F (WindowTest, AttributeForm)
{
	const uint32 style = UWindow::kWindowStyle | UWindow::kTransparent;
	auto window = makeWindow (URect (100, 100, 300, 200), style);
	window->open ();
	window->setOpacity (0.5f);
	FAttributes normal;
	window->storeAttributes (normal);
	// The normal state is stored by leaving both marks out. Loading therefore has to read their
	// absence as normal, which the maximized window below puts to the test.
	EXPECT_FALSE (normal.hasAttribute ("Minimized"));
	EXPECT_FALSE (normal.hasAttribute ("Maximized"));
	EXPECT_TRUE (normal.hasAttribute ("Size"));
	EXPECT_DOUBLE_EQ (normal.getDoubleValue ("Opacity"), 0.5);

	// Position, size, state and opacity all change here, so each of them has to come back from the
	// attributes and none can pass by being untouched.
	window->setPosition (UPoint (700, 600));
	window->setSize (UPoint (50, 50));
	window->maximize (true);
	window->setOpacity (1.0f);
	window->loadAttributes (normal);
	EXPECT_FALSE (window->isMaximized ()); // restored to normal
	EXPECT_EQ (window->getFrame (), URect (100, 100, 300, 200));
	EXPECT_FLOAT_EQ (window->getOpacity (), 0.5f);

	window->maximize (true);
	FAttributes maximized;
	window->storeAttributes (maximized);
	EXPECT_EQ (maximized.getInt64Value ("Maximized"), 1);
	// Back to normal first, so that being maximized afterwards could come from the loading alone.
	window->maximize (false);
	// With this option a layout does not maximize windows while it is being applied; loading
	// leaves a pending mark on the window in place of doing it.
	desktop ()->setApplyingLayout (true, UDesktop::kLayoutKeepsMaximize);
	window->loadAttributes (maximized);
	EXPECT_FALSE (window->isMaximized ()); // only marked while a layout applies
	EXPECT_TRUE (window->hasWindowFlag (UWindow::kPendingMaximize));
	desktop ()->setApplyingLayout (false);
	window->doClose ();
}

//------------------------------------------------------------------------
// Size handle
//------------------------------------------------------------------------
TEST_F (WindowTest, SizeHandleCursorsAndDrag)
{
	struct Case
	{
		// The sign tells which edge the grip moves, -1 for left or top and 1 for right or bottom;
		// 0 leaves that axis alone.
		int32 h, v;
		const char* cursor;
	};
	// Equal signs lie on one diagonal and share a cursor, opposite signs lie on the other. With
	// (0, 0) the handle has nothing to size, sets no cursor and does not take the mouse.
	const Case cases[] = {{-1, 1, "size-sw-ne"}, {1, 1, "size-nw-se"}, {-1, -1, "size-nw-se"},
	                      {1, 0, "size-horizontal"}, {0, -1, "size-vertical"}, {0, 0, nullptr}};
	for (const Case& c : cases)
	{
		USizeHandle handle (URect (0, 0, 10, 10), c.h, c.v, false);
		EXPECT_EQ (handle.onMouseEnter (UPoint ()), c.cursor != nullptr);
		if (c.cursor)
		{
			EXPECT_STREQ (handle.getCursorName (), c.cursor);
			EXPECT_EQ (desktop ()->getCurrentCursor (), UCursor::getCursor (c.cursor));
		}
	}

	// Dragging the bottom-right grip by (30, 20) grows the window; its
	// controller hears the tracking bracket.
	auto window = makeWindow (URect (100, 100, 300, 200), UWindow::kWindowStyle);
	auto c = logController ();
	window->setController (c.get ());
	auto* grip = new USizeHandle (URect (190, 90, 200, 100), 1, 1, false);
	window->addView (grip);
	window->open ();
	log.clear ();
	HeadlessEventHandler& platform = scope.platform ();
	// The screen position of the press below: (5, 5) in the grip is (195, 95) in the window, and
	// the window stands at (100, 100). From there to (325, 215) is the drag by (30, 20).
	platform.setMousePosition (Point (295, 195));
	platform.setMouseButtons (kLeftButton);
	HeadlessEvent move;
	move.kind = HeadlessEvent::kMouseMove;
	move.where = Point (325, 215);
	// The events are queued before the press because onMouseDown does not return until the drag is
	// over. The delays put the move, 5, ahead of the release, 40, which ends the tracking.
	platform.postEvent (move, 5);
	HeadlessEvent up;
	up.kind = HeadlessEvent::kMouseUp;
	up.where = Point (325, 215);
	platform.postEvent (up, 40);
	EXPECT_TRUE (grip->onMouseDown (UPoint (5, 5)));
	// Just the right and bottom edges move, 300 + 30 = 330 and 200 + 20 = 220; the window's corner
	// stays.
	EXPECT_EQ (window->getFrame (), URect (100, 100, 330, 220));
	EXPECT_EQ (log.front (), "MsgWindowSizeStart");
	EXPECT_EQ (log.back (), "MsgWindowSizeEnd");
	EXPECT_FALSE (window->hasWindowFlag (UWindow::kSizeTracking));
	// A maximized window cannot be sized, so the grip has to ignore the mouse altogether, cursor
	// included.
	window->maximize (true);
	EXPECT_FALSE (grip->onMouseEnter (UPoint ()));
	EXPECT_FALSE (grip->onMouseDown (UPoint (5, 5)));
	window->doClose ();
}

//------------------------------------------------------------------------
// Focus actions
//------------------------------------------------------------------------
namespace {

// Carries nothing but the two names that the command name service, set in the test below, reads
// from it.
class FakeAction : public CmObject
{
public:
	FakeAction (const char8* category, const char8* name) : category (category), name (name) {}
	String category;
	String name;
};

class FocusProbe : public UView
{
public:
	using UView::UView;
	int32 hits = 0;
	int32 handleMessage (FMessage* message) override
	{
		// The counter goes up on every hit, also on those refused: the first gives 1, and any
		// later one 0, which leaves the message to the window.
		if (message->hasId ("FocusHit"))
			return hits++ == 0 ? 1 : 0; // takes the first hit only
		return 0;
	}
};

} // namespace

TEST_F (WindowTest, FocusActionsMoveTheFocusOrActAsKeys)
{
	// Lets the window read a category and a name from an action without knowing its class. Any
	// other object fails the cast, gives false and leaves both strings untouched.
	uiServices ().getCommandNames = [] (CmObject* object, String& category, String& name) {
		auto* action = dynamic_cast<FakeAction*> (object);
		if (!action)
			return false;
		category = action->category;
		name = action->name;
		return true;
	};
	// kCloseOnEnter is what makes the last step visible: an unanswered hit acts as Return, and
	// Return closes this window.
	auto window = makeWindow (URect (0, 0, 300, 200), UWindow::kWindowStyle | UWindow::kCloseOnEnter);
	auto* first = new FocusProbe (URect (0, 0, 50, 20));
	auto* second = new FocusProbe (URect (0, 30, 50, 50));
	first->setWantsFocus (true);
	second->setWantsFocus (true);
	window->addView (first);
	window->addView (second);
	window->setInitialFocusView (first);
	window->open ();
	EXPECT_EQ (desktop ()->getFocusView (), first); // activation focused the initial view

	// Builds a new message and action for each call and returns the window's answer, where 1 means
	// the focus action was carried out and 0 that its name is unknown.
	auto interpret = [&] (const char8* category, const char8* name) {
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", new FakeAction (category, name), true);
		return window->handleMessage (message.get ());
	};
	EXPECT_EQ (interpret ("Focus", "Fore"), 1);
	EXPECT_EQ (desktop ()->getFocusView (), second);
	EXPECT_EQ (interpret ("Focus", "Fore"), 1); // wraps around
	EXPECT_EQ (desktop ()->getFocusView (), first);
	// With two views both directions wrap: forward from second leads to first, and back from first
	// leads to second.
	EXPECT_EQ (interpret ("Focus", "Back"), 1);
	EXPECT_EQ (desktop ()->getFocusView (), second);
	EXPECT_EQ (interpret ("Focus", "Sideways"), 0);

	desktop ()->focusView (first);
	// The window passes the action on as a message with category and name joined, "FocusHit", and
	// the probe takes its first one.
	EXPECT_EQ (interpret ("Focus", "Hit"), 1); // the focus view takes it
	EXPECT_TRUE (window->hasPlatformWindow ());
	EXPECT_EQ (interpret ("Focus", "Hit"), 1); // then it acts as Return: the window closes
	// As with the close keys, the close is posted and needs the platform to run before it shows.
	scope.platform ().runTicks (2);
	EXPECT_FALSE (window->hasPlatformWindow ());
}

TEST_F (WindowTest, PortWithAScreenOfItsOwnDrawsOutsideTheUpdateCycle)
{
	auto* view = new UView (URect (10, 5, 50, 35));
	auto window = openWith (view, URect (0, 0, 60, 40));
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	{
		// The rectangle is in the view's coordinates and becomes the clip. With the view at (10,
		// 5) it covers the pixels 10 to 29 across and 5 to 14 down.
		UDrawPort port (view, URect (0, 0, 20, 10));
		UBrush red (12);
		port.setBrush (red);
		// Deliberately larger than the port's rectangle on all sides, so that the pixels outside
		// show whether the port clips.
		port.drawRect (URect (-10, -10, 100, 100));
	}
	EXPECT_EQ (platform->getPixel (10, 5), 0xFFFF0000u);
	EXPECT_EQ (platform->getPixel (29, 14), 0xFFFF0000u);
	EXPECT_EQ (platform->getPixel (30, 5), 0u);  // outside the port's rectangle
	EXPECT_EQ (platform->getPixel (10, 15), 0u);
	EXPECT_EQ (window->getRegisteredDrawDevice (), nullptr); // the screen went with the port
	UDrawPort orphan (new UView, URect (0, 0, 5, 5)); // no window: draws nothing
	EXPECT_EQ (orphan.getDevice (), nullptr);
	// The view went straight into the port, so its pointer is fetched back from there to give up
	// the creation reference.
	orphan.getView ()->release ();
	window->doClose ();
}

// A drag's scope makes its window the active one and gives the activation
// back; a previously active window that goes during the scope is not
// touched at its end (it was reached through a dangling pointer).
TEST_F (WindowTest, ActiveWindowScopeGivesTheActivationBack)
{
	auto first = sharePtr (new uitest::TestWindow (URect (0, 0, 100, 100), 0, u"First"));
	auto second = sharePtr (new uitest::TestWindow (URect (200, 0, 300, 100), 0, u"Second"));
	auto* view = new UView (URect (0, 0, 10, 10));
	second->addView (view);
	first->open ();
	second->open ();
	// The second window opened last, so the first is activated explicitly to be the one the scope
	// has to remember.
	first->activateWindow ();
	ASSERT_EQ (desktop ()->getActiveWindow (), first.get ());
	{
		// Finds the window through the view. Inside the block the name hides the fixture's
		// platform scope.
		UActiveWindowScope scope (view);
		EXPECT_EQ (desktop ()->getActiveWindow (), second.get ());
	}
	EXPECT_EQ (desktop ()->getActiveWindow (), first.get ());
	{
		UActiveWindowScope scope (view);
		first->doClose ();
		// Drops the test's own reference as well, so the window is really gone when the scope
		// ends. The scope has to notice that and leave the second window active.
		first.reset ();
	}
	EXPECT_EQ (desktop ()->getActiveWindow (), second.get ());
	second->doClose ();
}

// A copy of an open window starts closed, with the source's limits, style,
// opacity, state and controller; closing the copy for good calls the close
// listeners the source had. Both go without releasing anything twice.
TEST_F (WindowTest, CopyStartsClosedWithTheSourcesSettings)
{
	auto owner = adoptPtr (new TestWindow (URect (100, 100, 300, 200), UWindow::kWindowStyle, u"Owner"));
	auto window = makeWindow (URect (100, 100, 300, 200), UWindow::kWindowStyle | UWindow::kRememberSize);
	auto c = logController ();
	window->setController (c.get ());
	window->setSizeLimits (URect (50, 40, 900, 800));
	window->setOpacity (0.5f);
	window->setScheme (UScheme::getDefault ());
	ASSERT_TRUE (window->open ());
	owner->addChildWindow (window.get ());
	CloseNote note {&log, "note"};
	window->addCloseNotification (&note);

	// Held by adoptPtr alone, so setting the pointer to null further down destroys the copy
	// without it ever having been opened or closed.
	auto copy = adoptPtr (new TestWindow (*window));
	EXPECT_FALSE (copy->hasPlatformWindow ());
	EXPECT_FALSE (copy->isOpen ());
	EXPECT_FALSE (copy->isShown ());
	URect limits;
	copy->getSizeLimits (limits);
	EXPECT_EQ (limits, URect (50, 40, 900, 800));
	EXPECT_EQ (copy->getStyle (), window->getStyle ());
	EXPECT_FLOAT_EQ (copy->getOpacity (), 0.5f);
	EXPECT_EQ (copy->getWindowState (), window->getWindowState ());
	EXPECT_EQ (copy->getController (), window->getController ());
	// The owner is not copied along: the owner's list names the source, and a copy claiming the
	// same owner would not be on it.
	EXPECT_EQ (copy->getOwnerWindow (), nullptr);

	log.clear ();
	// Called directly, since a copy that never opened has no platform window to close.
	copy->notifyCloseNotifications ();
	EXPECT_EQ (log, (std::vector<std::string>{"note"}));
	// The copy goes while the source is open. It must take neither the source's platform window
	// nor its link to the owner with it.
	copy = nullptr;
	EXPECT_TRUE (window->isOpen ()) << "the source keeps its platform window";
	EXPECT_EQ (window->getOwnerWindow (), owner.get ());
	// The note is on the stack and ends before the window's pointer does, so the window must not
	// keep it in its list.
	window->removeCloseNotification (&note);
	window->doClose ();
}
