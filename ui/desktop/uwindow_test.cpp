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
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/menus/umenu.h"
#include "ui/platform/cocoawindow.h"
#include "ui/values/ustringvalue.h"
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
	std::vector<std::string>* log = nullptr;
	std::string name;
	std::function<int32 (FMessage*)> hook;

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
	CloseNote (std::vector<std::string>* log, std::string name, std::function<void ()> then = nullptr)
	: log (log), name (std::move (name)), then (std::move (then))
	{
	}
	std::vector<std::string>* log;
	std::string name;
	std::function<void ()> then;
	void windowClosing (IWindow*) override
	{
		log->push_back (name);
		if (then)
			then ();
	}
};

CocoaBaseWindow* platformOf (UWindow* window)
{
	void* face = nullptr;
	if (!window->getPlatformWindow () || window->getPlatformWindow ()->queryInterface (FObject::iid, &face) != kResultOk)
		return nullptr;
	auto* object = static_cast<FObject*> (face);
	object->release ();
	return FCast<CocoaBaseWindow> (object);
}

// A window the test keeps a reference to besides the one closing gives up.
IPtr<TestWindow> makeWindow (const URect& size = URect (100, 100, 300, 200), uint32 style = UWindow::kWindowStyle,
                             const char16* name = u"Window", int32 type = UWindow::kDocumentWindow)
{
	return sharePtr (new TestWindow (size, style, name, type));
}

class WindowTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	std::vector<std::string> log;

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
	CocoaBaseWindow* platform = platformOf (window.get ());
	ASSERT_NE (platform, nullptr);
	EXPECT_TRUE (platform->isShown ());
	EXPECT_EQ (platform->getContentSize (), Point (200, 100));
	EXPECT_EQ (log, (std::vector<std::string>{"Before Open", "MsgWindowOnActivate"}));

	CloseNote first {&log, "first"}, second {&log, "second"};
	window->addCloseNotification (&first);
	window->addCloseNotification (&second);
	log.clear ();
	uint32 before = window->addRef () - 1;
	window->release ();
	window->doClose ();
	EXPECT_EQ (log, (std::vector<std::string>{"first", "second", "Before Close"}));
	EXPECT_FALSE (window->hasPlatformWindow ());
	EXPECT_FALSE (desktop ()->containsWindow (window.get ()));
	EXPECT_EQ (window->countCloseNotifications (), 0);
	EXPECT_EQ (window->addRef () - 1, before - 1); // the window's own reference went
	window->release ();
}

TEST_F (WindowTest, CloseHidesAndReopeningKeepsPlacement)
{
	auto window = makeWindow (URect (100, 100, 300, 200), UWindow::kWindowStyle | UWindow::kRememberPos);
	window->open ();
	window->setPosition (UPoint (300, 250));
	EXPECT_TRUE (window->close ());
	EXPECT_FALSE (window->isShown ());
	EXPECT_FALSE (platformOf (window.get ())->isShown ());
	EXPECT_TRUE (desktop ()->containsWindow (window.get ())); // still registered

	window->open ();
	UPoint where;
	window->getPosition (where);
	EXPECT_EQ (where, UPoint (300, 250));
	EXPECT_TRUE (platformOf (window.get ())->isShown ());
	window->doClose ();
}

TEST_F (WindowTest, CloseInsideOpenAndSecondCloseDoNothing)
{
	auto window = makeWindow ();
	auto c = logController ();
	c->hook = [&] (FMessage* m) {
		if (m->hasId ("Before Open") || m->hasId ("Before Close"))
			window->doClose ();
		return 0;
	};
	window->setController (c.get ());
	window->open ();
	EXPECT_TRUE (window->isOpen ()); // the close inside open was ignored
	CloseNote again {&log, "note", [&] { window->doClose (); }};
	window->addCloseNotification (&again);
	window->doClose ();
	EXPECT_FALSE (window->hasPlatformWindow ());
	EXPECT_EQ (std::count (log.begin (), log.end (), "Before Close"), 1);
}

TEST_F (WindowTest, RequestCloseAsksControllerAndOwnedWindows)
{
	auto owner = makeWindow ();
	auto owned = makeWindow (URect (0, 0, 100, 50), UWindow::kPanelStyle, u"Palette", UWindow::kFloatingWindow);
	auto c = logController ("owner:");
	auto ownedController = logController ("owned:");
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
	EXPECT_TRUE (owner->hasPlatformWindow ());
	EXPECT_EQ (owned->getOwnerWindow (), owner.get ());
	ownedAnswer = 0;
	EXPECT_TRUE (owner->requestClose ());
	EXPECT_FALSE (owner->hasPlatformWindow ());
	EXPECT_FALSE (owned->hasPlatformWindow ());
	EXPECT_EQ (owned->getOwnerWindow (), nullptr);
}

TEST_F (WindowTest, OwnedWindowClosingItsOwnerFromBeforeClose)
{
	auto owner = makeWindow ();
	auto owned = makeWindow (URect (0, 0, 100, 50), UWindow::kPanelStyle, u"Palette", UWindow::kFloatingWindow);
	auto c = logController ();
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
		tresult queryInterface (const TUID iid, void** obj) override
		{
			if (IController::iid.equals (iid))
			{
				addRef ();
				*obj = static_cast<IController*> (this);
				return kResultOk;
			}
			return TestWindow::queryInterface (iid, obj);
		}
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
	self->setController (other.get ());
	self->setController (static_cast<IController*> (self.get ()));
	EXPECT_EQ (self->getController (), nullptr);
}

//------------------------------------------------------------------------
// Style
//------------------------------------------------------------------------
TEST_F (WindowTest, StyleBits)
{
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
		auto window = makeWindow (URect (0, 0, 100, 100), c.start);
		if (c.open)
			window->open ();
		window->setStyle (c.bits, c.on);
		EXPECT_EQ (window->getStyle (), c.expected) << std::hex << c.start << " " << c.bits << " " << c.on;
		if (c.open)
		{
			EXPECT_EQ (platformOf (window.get ())->getStyleBits (), c.expected & 0x6u);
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
	void draw (const URect&) override
	{
		UDrawPort port (this);
		UBrush red (12);
		port.setBrush (red);
		port.drawRect (URect (0, 0, getWidth (), getHeight ()));
	}
};

} // namespace

TEST_F (WindowTest, RedrawPaintsInvalidAreasIntoTheBackingSurface)
{
	auto window = makeWindow (URect (0, 0, 40, 30), 0);
	auto* view = new FilledView (URect (10, 5, 20, 15));
	window->addView (view);
	window->open ();
	CocoaBaseWindow* platform = platformOf (window.get ());
	window->redraw ();
	EXPECT_EQ (platform->getPixel (10, 5), 0xFFFF0000u);
	EXPECT_EQ (platform->getPixel (19, 14), 0xFFFF0000u);
	EXPECT_EQ (platform->getPixel (20, 15), 0u);

	EXPECT_FALSE (window->invalidateRect (URect (3, 3, 3, 10))); // empty
	view->setFrame (URect (0, 0, 10, 10), true);
	window->redraw ();
	EXPECT_EQ (platform->getPixel (15, 10), 0u); // the old place was erased
	EXPECT_EQ (platform->getPixel (5, 5), 0xFFFF0000u);

	window->collectUpdates (true);
	view->setFrame (URect (20, 20, 30, 30), true);
	window->redraw (); // nothing while collecting
	EXPECT_EQ (platform->getPixel (25, 25), 0u);
	window->collectUpdates (false);
	window->redraw ();
	EXPECT_EQ (platform->getPixel (25, 25), 0xFFFF0000u);
	window->doClose ();
}
