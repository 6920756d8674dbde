/*
 * Runs the window manager against a scripted desktop: a host object installs itself in place of
 * the real one, small factories find or make test windows, and the tests compare the host's log,
 * the windows' tags and the manager's lists with what they expect. The fixtures stack up: the base
 * owns factories and windows, the next adds a shown editor window, then come command names, then
 * the organizer with its tables. A tag stored with a window and read back into a second field
 * shows which layout was applied. The manager and the layout switch are process-wide, so teardown
 * releases the one and clears the other.
 */
#include "ui/windowmanager/uwindowmanager.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ugeometry.h"
#include "ui/desktop/uwindow.h"
#include "ui/windowmanager/uwindowfactory.h"
#include "ui/windowmanager/uwindowlayout.h"
#include "ui/windowmanager/windowlayouthost.h"
#include "core/fmessage.h"
#include "objects/cmstring.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/umatrixview.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/windowmanager/unewlayoutdialog.h"
#include "ui/controls/umatrixclient.h"
#include "ui/graphics/ucolor.h"
#include "ui/platform/cocoawindow.h"
#include "ui/views/uviewtestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/skins/uiwizard.h"
#include "ui/controllers/icontroller.h"
#include "storage/archiveobjects.h"
#include "ui/windowmanager/uwindowmanagercontroller.h"
#include "platform/headless/headlessservices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "values/uvalue.h"

namespace {

std::string narrowText (const ConstString& s)
{
	// A string without narrow text gives an empty result, because a std::string must not be built
	// from a null pointer.
	return s.text8 () ? s.text8 () : "";
}

/** A window that stores a tag and its position, and remembers the tag it was
 * restored with. */
class TestWindow : public UWindow
{
public:
	// Layouts do not see the frame given here: a capture records framePosition, and sizes come
	// from the host's Props.
	TestWindow (const char16* name, int32 tag) : UWindow (URect (0, 0, 200, 100), 0, name), tag (tag) {}

	int32 getWindowType () const override { return kDocumentWindow; }

	bool storeAttributes (FAttributes& attributes) override
	{
		// The window's own number goes out under "Tag", while loading fills loadedTag. The
		// position is written under the key and in the object form that makeLayout uses too, so
		// captured and hand-made layouts can be read back by the same helper, editorPositionIn.
		attributes.setInt ("Tag", tag);
		UPoint where (framePosition);
		attributes.storeObject ("Position", &where);
		// The key is present only for a minimized window; its absence stands for the normal state.
		if (minimized)
			attributes.setInt ("Minimized", 1);
		return true;
	}
	bool loadAttributes (FAttributes& attributes) override
	{
		// The value goes to loadedTag and leaves tag alone, so a restore can be told from the
		// number the window would store. An editor made with tag 1 and restored from a layout
		// holding 44 has loadedTag 44 and still captures as 1.
		attributes.getInt32 ("Tag", loadedTag);
		return true;
	}

	int32 tag;
	// Stays -1 until a restore has read a tag; the tests use other numbers in their layouts.
	int32 loadedTag = -1;
	// What a capture records as the window's place. Tests "move" the window by setting it;
	// applying a layout does not change it, since a fitted position is reported to the host's
	// Props instead.
	Point framePosition {0, 0};
	bool minimized = false;
};

/** The desktop as layouts see it, scripted: windows front first with their
 * type, owner, state and size, and a log of what layouts did to them. */
class TestHost : public WindowLayoutHost
{
public:
	struct Props
	{
		// The capture tests rely on three values: type 1 windows are stored before type 0 ones,
		// and a type 2 window is left out even when a factory owns it.
		int32 type = 0;
		UWindow* owner = nullptr;
		// The stacking test gives 1 to a window that must not be activated, and expects 2 on the
		// front document window in maximized mode.
		int32 state = 0;
		bool panel = false;
		bool sizable = true;
		bool refusesClose = false;
		// Cleared by being read: takePendingMaximize answers the old value and leaves false, so a
		// test can see whether an apply has consumed it.
		bool pendingMaximize = false;
		bool collecting = false;
		bool hidden = false;
		// Changes only through setPosition, so (0, 0) after an apply means that the layout code
		// did not move the window.
		Point position {0, 0};
		// The base of the fitting test's expected sizes: 400 x 300 scaled by 0.75 gives 300 x 225.
		Point size {400, 300};
	};

	// Installing answers the host that was current, and the destructor puts that one back. Hosts
	// therefore nest like a stack: one made inside another's lifetime has to go first, which the
	// scopes of local variables ensure.
	TestHost () : previous (WindowLayoutHost::install (this)) {}
	~TestHost () override { WindowLayoutHost::install (previous); }

	// Windows are appended, so the order of the calls is the stacking order from front to back.
	// Showing a window again would list it twice; to change its script later, use its Props.
	void show (UWindow* window, Props p)
	{
		props[window] = p;
		windows.push_back (window);
	}
	// A window that was not shown gets default Props by being asked for; it does not become part
	// of the desktop.
	Props& of (UWindow* window) { return props[window]; }
	std::string joinedLog () const
	{
		// Entries are joined by one space with none at the ends, so a whole sequence of effects
		// can be compared with a single text.
		std::string all;
		for (const std::string& line : log)
			all += (all.empty () ? "" : " ") + line;
		return all;
	}
	static std::string nameOf (UWindow* window) { return narrowText (window->getName ()); }

	int32 countWindows () override { return (int32)windows.size (); }
	// The index is not checked; it must lie below countWindows.
	UWindow* getWindow (int32 index) override { return windows[index]; }
	bool isOnDesktop (UWindow* window) override { return std::find (windows.begin (), windows.end (), window) != windows.end (); }
	bool isMaximizedWindowMode () override { return maximizedMode; }
	bool getMainScreenRect (Rect& rect) override
	{
		rect = screen;
		return true;
	}
	int32 getWindowType (UWindow* window) override { return props[window].type; }
	UWindow* getOwnerWindow (UWindow* window) override { return props[window].owner; }
	int32 getWindowState (UWindow* window) override { return props[window].state; }
	bool isHidden (UWindow* window) override { return props[window].hidden; }
	void setWindowState (UWindow* window, int32 state) override
	{
		props[window].state = state;
		log.push_back ("state " + nameOf (window) + "=" + std::to_string (state));
	}
	void activate (UWindow* window) override
	{
		// Removing and reinserting at the front keeps the vector in stacking order, which is what
		// the tests read through windows.front (). A window that was not on the desktop is put
		// there as well.
		std::erase (windows, window);
		windows.insert (windows.begin (), window);
		log.push_back ("activate " + nameOf (window));
	}
	void requestClose (UWindow* window) override
	{
		// The request is logged even when it is refused; only a window that agrees leaves the
		// desktop. Its Props remain, so a test can still read them afterwards.
		log.push_back ("close " + nameOf (window));
		if (!props[window].refusesClose)
			std::erase (windows, window);
	}
	bool takePendingMaximize (UWindow* window) override { return std::exchange (props[window].pendingMaximize, false); }
	bool isPanel (UWindow* window) override { return props[window].panel; }
	bool isSizable (UWindow* window) override { return props[window].sizable; }
	void setPosition (UWindow* window, const Point& p) override { props[window].position = p; }
	Point getSize (UWindow* window) override { return props[window].size; }
	void setSizeLimited (UWindow* window, const Point& size) override { props[window].size = size; }
	bool isCollectingChanges (UWindow* window) override { return props[window].collecting; }
	void setCollectingChanges (UWindow* window, bool state) override
	{
		props[window].collecting = state;
		// The log names the state that was set, not a change of state, so setting "on" twice gives
		// two entries.
		log.push_back (std::string ("collect ") + (state ? "on" : "off"));
	}
	void redraw (UWindow* window) override { log.push_back ("redraw"); }
	void setStateRestored (UWindow* window) override { log.push_back ("restored-mark"); }
	void open (UWindow* window) override
	{
		// A window already on the desktop keeps its place in the stacking; a new one comes to the
		// front. try_emplace adds default Props only where a test has scripted none beforehand.
		log.push_back ("open " + nameOf (window));
		if (!isOnDesktop (window))
		{
			props.try_emplace (window);
			windows.insert (windows.begin (), window);
		}
	}

	// Borrowed pointers, front window first. The fixture or a factory holds the references and has
	// to outlive their use here.
	std::vector<UWindow*> windows;
	std::map<UWindow*, Props> props;
	std::vector<std::string> log;
	bool maximizedMode = false;
	Rect screen {0, 0, 1920, 1200};

private:
	WindowLayoutHost* previous;
};

/** Owns the windows whose name begins with its ID; makes one on demand. */
class TestFactory : public UWindowFactory
{
public:
	// With a host the factory can find a window that is already open; without one newWindow makes
	// a fresh one at each call. The ID is kept as a pointer, so it has to be a literal or outlive
	// the factory.
	TestFactory (const char8* id, TestHost* host = nullptr) : id (id), host (host) {}

	const char8* getFactoryID () override { return id; }
	bool ownsWindow (CmObject* object) override
	{
		// The search is tied to position 0, so this is a prefix test: "Mixer" owns "Mixer 1", and
		// "A" owns "A modal". The checks before it keep a null window from being asked for its
		// name and a null ID from being searched for.
		auto* window = FCast<UWindow> (object);
		return window && id && narrowText (window->getName ()).rfind (id, 0) == 0;
	}
	bool mayCloseWindow (UWindow* window, CmObject* context) override { return mayClose; }
	UWindow* newWindow (CmObject* context) override
	{
		// The conditional yields a copy of the host's list, or an empty one without a host, so the
		// loop walks a snapshot. An open window of this factory is handed out again, which lets an
		// apply restore it in place instead of adding a second one.
		for (UWindow* window : host ? host->windows : std::vector<UWindow*> ())
			if (ownsWindow (window))
				return window;
		// The new window is named exactly like the ID, so ownsWindow recognizes it. The factory
		// keeps the reference in made and the caller gets a borrowed pointer; tests count the
		// entries to see how many windows were created.
		made.push_back (IPtr<TestWindow>::adopt (new TestWindow (String (id).text16 (), 0)));
		return made.back ().get ();
	}
	bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context) override
	{
		// With storeResult off the base class is not called, so nothing is written and the capture
		// has to drop the window.
		return storeResult && UWindowFactory::storeWindowState (window, state, context);
	}

	const char8* id;
	TestHost* host;
	bool mayClose = true;
	bool storeResult = true;
	std::vector<IPtr<TestWindow>> made;
};

class WindowManagerTest : public ::testing::Test
{
protected:
	void TearDown () override
	{
		// The factories made here go with the test: a released manager's
		// factories stand on into the next one (also one a test released).
		UWindowManager* last = UWindowManager::instance ();
		// Removing a factory moves the others down, so position 0 is taken until none is left.
		// Counting upwards would skip every second one.
		while (last->countFactories () > 0)
			last->removeFactory (last->factoryAt (0));
		UWindowManager::releaseInstance ();
		// The next test expects to begin with layouts switched off;
		// SettingsHooksWorkOnlyWhileLayoutsAreEnabled checks this directly.
		UWindowManager::setEnabledForTesting (false);
	}

	TestFactory* factory (const char8* id, TestHost* host = nullptr)
	{
		// Construction already registers the factory, so two references exist afterwards: the one
		// adopted here and the registry's. The reference-count checks build on that.
		factories.push_back (IPtr<TestFactory>::adopt (new TestFactory (id, host)));
		return factories.back ().get ();
	}
	TestWindow* window (const char16* name, int32 tag = 0)
	{
		windows.push_back (IPtr<TestWindow>::adopt (new TestWindow (name, tag)));
		return windows.back ().get ();
	}
	UWindowManager& manager () { return *UWindowManager::instance (); }

	// Declared first and therefore destroyed last among these members, so the windows and
	// factories go while the headless environment still stands.
	uitest::HeadlessScope scope;
	std::vector<IPtr<TestFactory>> factories;
	std::vector<IPtr<TestWindow>> windows;
};

/** A captured layout of one state per factory ID with a frame position. */
UWindowLayout* makeLayout (std::vector<std::pair<const char8*, Point>> entries)
{
	auto* layout = new UWindowLayout;
	for (auto& [id, position] : entries)
	{
		auto* state = new UWindowState (id);
		IPtr<FAttributes> set = IPtr<FAttributes>::adopt (new FAttributes);
		UPoint where (position);
		set->storeObject ("Position", &where);
		state->setState (set.get ());
		// The state is passed on without a release here: the layout takes over the creator's
		// reference.
		layout->addState (state);
	}
	// Passing the layout through its attribute form is what leaves it marked as captured. A fresh
	// layout is refused by apply, as ApplyRefusesAnUncapturedLayoutOrANestedApply shows, so the
	// applying tests need this step.
	FAttributes form;
	layout->storeAttributes (form);
	layout->loadAttributes (form); // captured, as read back from a file
	return layout;
}

//------------------------------------------------------------------------
// Factory registry
//------------------------------------------------------------------------
TEST_F (WindowManagerTest, FactoriesRegisterByConstructionAndAreFoundByIdOrWindow)
{
	// Holds only because the previous test's teardown released its manager; constructing the first
	// factory is then what creates a new one.
	EXPECT_EQ (UWindowManager::existing (), nullptr);
	TestFactory* first = factory ("Mixer");
	UWindowManager* made = UWindowManager::existing ();
	ASSERT_NE (made, nullptr);
	TestFactory* second = factory ("Mixer");
	TestFactory* unnamed = factory (nullptr);
	EXPECT_EQ (UWindowManager::instance (), made);
	EXPECT_EQ (manager ().countFactories (), 3);

	// Same ID twice: the first registered wins; a null ID is never found.
	EXPECT_EQ (manager ().findFactory ("Mixer"), first);
	// IDs are compared with their case, so "mixer" does not find "Mixer".
	EXPECT_EQ (manager ().findFactory ("mixer"), nullptr);
	EXPECT_EQ (manager ().findFactory (nullptr), nullptr);
	TestWindow* mixer = window (u"Mixer 1");
	EXPECT_EQ (manager ().findFactoryForWindow (mixer), first);
	EXPECT_EQ (manager ().findFactoryForWindow (window (u"Other")), nullptr);

	// A factory with no ID still owns its windows.
	unnamed->id = nullptr;
	struct OwnsAll : TestFactory
	{
		OwnsAll () : TestFactory (nullptr) {}
		bool ownsWindow (CmObject* object) override { return FCast<UWindow> (object) != nullptr; }
	};
	// Registered after the others and therefore asked last. "Other" had no owner a few lines
	// above, so an answer now must come from this factory although its ID is null.
	IPtr<OwnsAll> all = IPtr<OwnsAll>::adopt (new OwnsAll);
	EXPECT_EQ (manager ().findFactoryForWindow (window (u"Other")), all.get ());

	// The registry holds a reference until the factory is taken out.
	EXPECT_EQ (second->addRef (), 3u);
	second->release ();
	EXPECT_TRUE (manager ().removeFactory (second));
	EXPECT_EQ (second->addRef (), 2u);
	second->release ();
	EXPECT_FALSE (manager ().removeFactory (second));
	EXPECT_FALSE (manager ().addFactory (nullptr));
	// Four factories were constructed and one was taken out; the refused null changed nothing.
	EXPECT_EQ (manager ().countFactories (), 3);
}

// A factory stands for a kind of window, made once by its module: the
// manager made after a release (the next application run in the process)
// knows it too. One withdrawn meanwhile does not come back.
TEST_F (WindowManagerTest, FactoriesStandOnIntoTheNextManagerUnlessWithdrawn)
{
	TestFactory* notes = factory ("Notepad");
	TestFactory* gone = factory ("Gone");
	UWindowManager::releaseInstance ();
	// At this point no manager exists, so the factory is taken from those waiting for the next
	// one. The second call finds it in neither place and answers false.
	EXPECT_TRUE (UWindowManager::withdrawFactory (gone));
	EXPECT_FALSE (UWindowManager::withdrawFactory (gone));
	// manager () makes the next manager here, and that is the moment the waiting factories are
	// registered again. The withdrawal has to come before it to show that "Gone" stays away.
	EXPECT_EQ (manager ().findFactory ("Notepad"), notes);
	EXPECT_EQ (manager ().findFactory ("Gone"), nullptr);
	EXPECT_EQ (manager ().countFactories (), 1);
	EXPECT_TRUE (UWindowManager::withdrawFactory (notes)) << "out of the manager there is";
	EXPECT_EQ (manager ().countFactories (), 0);
}

TEST_F (WindowManagerTest, RestoringThroughAFactoryCollectsLoadsMarksAndOpens)
{
	TestHost host;
	TestFactory* editors = factory ("Editor", &host);
	FAttributes state;
	state.setInt ("Tag", 42);
	// The host shows no Editor window yet, so the factory makes one and then restores it from the
	// state.
	UWindow* made = editors->createWindow (&state, nullptr);
	ASSERT_NE (made, nullptr);
	EXPECT_EQ (static_cast<TestWindow*> (made)->loadedTag, 42);
	// The order matters: collecting is on before the window is marked as restored, off again
	// before the single redraw, and opening comes last.
	EXPECT_EQ (host.joinedLog (), "collect on restored-mark collect off redraw open Editor");

	// A window already collecting keeps collecting and is not redrawn.
	host.log.clear ();
	host.of (made).collecting = true;
	EXPECT_TRUE (editors->restoreWindow (made, &state));
	// The second "collect on" is the earlier state being put back. It was on before the restore,
	// so it is not switched off, and no redraw follows.
	EXPECT_EQ (host.joinedLog (), "collect on restored-mark collect on open Editor");
}

//------------------------------------------------------------------------
// Plug-in factories
//------------------------------------------------------------------------
class PlugFactory : public IWindowFactory, public FObject
{
public:
	PlugFactory (const char8* id, bool excludes) : id (id), excludes (excludes) {}
	// Both bases declare the reference-counting methods, so they are forwarded to FObject. There
	// is then one count, whichever base pointer is used to reach it.
	tresult queryInterface (const TUID _iid, void** obj) override { return FObject::queryInterface (_iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	const char8* getFactoryID () override { return id; }
	bool excludesWindow (IWindow* window) override
	{
		// The window asked about is remembered, so the test can check that the wrapper passed on
		// the right interface pointer.
		asked = window;
		return excludes;
	}
	FUnknown* createWindow (FUnknown* context) override
	{
		// With makeWindow off the plug-in answers an object that is no window; the wrapper is
		// expected to turn that into null.
		if (!makeWindow)
			return new FObject;
		// The cast settles which base the returned pointer goes through, namely the window
		// interface.
		return static_cast<IWindow*> (new TestWindow (u"Plug", 3));
	}

	const char8* id;
	bool excludes;
	bool makeWindow = true;
	IWindow* asked = nullptr;
};

TEST_F (WindowManagerTest, PlugInFactoriesRegisterThroughTheWindowManagerInterface)
{
	// Made by the class registry from the interface ID.
	FUnknown* made = ClassFactory::instance ()->createInstance (IWindowManager::iid);
	ASSERT_NE (made, nullptr);
	IWindowManager* plugManager = nullptr;
	ASSERT_EQ (made->queryInterface (IWindowManager::iid, (void**)&plugManager), kResultOk);
	// queryInterface gave a reference of its own, so the creator's can go. The interface is kept
	// alive by plugManager until the end of the test.
	made->release ();

	// A native factory of the same ID, registered first, is never released
	// by a plug-in's unregistration.
	TestFactory* native = factory ("Plug");
	IPtr<PlugFactory> plug = IPtr<PlugFactory>::adopt (new PlugFactory ("Plug", false));
	EXPECT_EQ (plugManager->registerWindowFactory (plug.get ()), kResultOk);
	EXPECT_EQ (plugManager->registerWindowFactory (nullptr), kResultFalse);
	EXPECT_EQ (manager ().countFactories (), 2);
	// Position 1, because the native factory was registered first. Both have the ID "Plug", which
	// is what makes the unregistration below a real choice.
	auto* wrapper = FCast<UPlugWindowFactory> (manager ().factoryAt (1));
	ASSERT_NE (wrapper, nullptr);
	EXPECT_STREQ (wrapper->getFactoryID (), "Plug");

	// Ownership by the window's name; the new window must be a UWindow.
	UWindow* plugWindow = wrapper->newWindow (nullptr);
	ASSERT_NE (plugWindow, nullptr);
	// The window comes with a reference for the caller, unlike TestFactory's, so it has to be
	// adopted here.
	IPtr<UWindow> keep = IPtr<UWindow>::adopt (plugWindow);
	EXPECT_TRUE (wrapper->ownsWindow (plugWindow));
	// The wrapper compares the whole name. TestFactory's prefix test would have accepted
	// "Plugged".
	EXPECT_FALSE (wrapper->ownsWindow (window (u"Plugged")));
	plug->makeWindow = false;
	EXPECT_EQ (wrapper->newWindow (nullptr), nullptr);

	// Excluded windows are neither closed nor captured.
	FAttributes state;
	EXPECT_TRUE (wrapper->mayCloseWindow (plugWindow, nullptr));
	EXPECT_EQ (plug->asked, static_cast<IWindow*> (plugWindow));
	EXPECT_TRUE (wrapper->storeWindowState (plugWindow, &state, nullptr));
	plug->excludes = true;
	EXPECT_FALSE (wrapper->mayCloseWindow (plugWindow, nullptr));
	EXPECT_FALSE (wrapper->storeWindowState (plugWindow, &state, nullptr));

	// Unregistering drops the wrapper and its hold on the plug-in factory.
	EXPECT_EQ (plug->addRef (), 3u); // ours, the wrapper's and this one
	plug->release ();
	EXPECT_EQ (plugManager->unregisterWindowFactory (plug.get ()), kResultOk);
	EXPECT_EQ (plug->addRef (), 2u);
	plug->release ();
	// Looking up the ID alone would have met this factory first. It is still registered, and the
	// second unregistration fails although a factory of that ID remains.
	EXPECT_EQ (manager ().factoryAt (0), native);
	EXPECT_EQ (plugManager->unregisterWindowFactory (plug.get ()), kResultFalse);
	// Three again: the fixture's reference, the registry's and this one, so unregistering took
	// nothing from the native factory.
	EXPECT_EQ (native->addRef (), 3u);
	native->release ();
	plugManager->release ();
}

//------------------------------------------------------------------------
// Capturing
//------------------------------------------------------------------------
TEST_F (WindowManagerTest, CaptureTakesFloatingThenDocumentWindowsThatTheirFactoryStores)
{
	TestHost host;
	factory ("A");
	factory ("B");
	// This factory owns its window but refuses to store it, which has to leave the window out of
	// the layout.
	factory ("C")->storeResult = false;
	TestWindow* a = window (u"A", 1);
	TestWindow* b = window (u"B", 2);
	TestWindow* c = window (u"C", 3);
	host.show (a, {.type = 0});
	host.show (b, {.type = 1});
	host.show (c, {.type = 1});
	host.show (window (u"Unowned"), {.type = 1});
	host.show (window (u"A modal"), {.type = 2});
	// A window its close box hid is left out: it came back at every opening.
	factory ("D");
	host.show (window (u"D", 4), {.type = 1, .hidden = true});

	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (manager ().captureLayout (nullptr));
	// Six windows are shown and two remain. C's factory refuses to store, "Unowned" has no
	// factory, "A modal" is of type 2 though A owns it, and D is hidden.
	ASSERT_EQ (layout->countStates (), 2);
	EXPECT_EQ (narrowText (layout->getState (0)->getFactoryId ()), "B");
	EXPECT_EQ (narrowText (layout->getState (1)->getFactoryId ()), "A");
	EXPECT_EQ (layout->getState (1)->getState ()->getInt64Value ("Tag"), 1);
	ASSERT_EQ (layout->getZOrder ().count (), 2);
	// Entries are indexes into the states, front window first. B has index 0 because windows of
	// type 1 are gathered before those of type 0, although A was shown in front of it.
	EXPECT_EQ (layout->getZOrder ().at (0), 0);
	EXPECT_EQ (layout->getZOrder ().at (1), 1);
	EXPECT_TRUE (layout->isCaptured ());
	EXPECT_EQ (layout->getScreenWidth (), 1920);
	EXPECT_EQ (layout->getScreenHeight (), 1200);
	EXPECT_FALSE (manager ().isTransferringState ());

	// Without the state-transfer bit the screen size is not recorded.
	UWindowLayout named;
	named.capture (nullptr);
	EXPECT_EQ (named.getScreenWidth (), 0);
}

TEST_F (WindowManagerTest, CaptureOrdersOwnedWindowsBehindTheirOwners)
{
	TestHost host;
	factory ("Tool");
	factory ("Palette");
	TestWindow* tool = window (u"Tool");
	TestWindow* palette = window (u"Palette");
	host.show (tool, {.type = 1, .owner = palette}); // in front of its owner
	host.show (palette, {.type = 1});
	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (manager ().captureLayout (nullptr));
	ASSERT_EQ (layout->countStates (), 2);
	// The tool is in front on the desktop, but its owner's state comes first. States are therefore
	// Palette, Tool, while the stacking order is 1, 0: the two orders are kept apart.
	EXPECT_EQ (narrowText (layout->getState (0)->getFactoryId ()), "Palette");
	EXPECT_EQ (narrowText (layout->getState (1)->getFactoryId ()), "Tool");
	// The stacking order still puts the tool in front.
	EXPECT_EQ (layout->getZOrder ().at (0), 1);
	EXPECT_EQ (layout->getZOrder ().at (1), 0);

	// Owners that own each other end the scan instead of looping.
	host.of (palette).owner = tool;
	IPtr<UWindowLayout> cyclic = IPtr<UWindowLayout>::adopt (manager ().captureLayout (nullptr));
	EXPECT_EQ (cyclic->countStates (), 2);
}

//------------------------------------------------------------------------
// Applying
//------------------------------------------------------------------------
TEST_F (WindowManagerTest, ApplyFitsWindowsOnlyToASmallerScreen)
{
	struct Case
	{
		int32 recordedWidth, recordedHeight, screenWidth, screenHeight;
		Point position, size;
	};
	// In the first row both ratios are 0.75 (1440 / 1920 and 900 / 1200), so (200, 100) becomes
	// (150, 75) and 400 x 300 becomes 300 x 225. In the other rows the host keeps (0, 0), not
	// (200, 100): the stored position goes to the window's own loadAttributes, which ignores it
	// here, and no fitting follows.
	const Case cases[] = {
	    {1920, 1200, 1440, 900, {150, 75}, {300, 225}}, // scaled by 0.75
	    {1920, 1200, 2560, 1600, {0, 0}, {400, 300}}, // larger: nothing moves
	    {0, 0, 1440, 900, {0, 0}, {400, 300}},        // never recorded: never fitted
	};
	for (const Case& c : cases)
	{
		TestHost host;
		host.screen = Rect (0, 0, c.screenWidth, c.screenHeight);
		TestFactory* editors = factory ("Editor", &host);
		IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (makeLayout ({{"Editor", {200, 100}}}));
		layout->setScreenSize (c.recordedWidth, c.recordedHeight);
		ASSERT_TRUE (layout->apply (nullptr));
		ASSERT_EQ (editors->made.size (), 1u);
		UWindow* made = editors->made[0].get ();
		EXPECT_EQ (host.of (made).position, c.position) << c.screenWidth;
		EXPECT_EQ (host.of (made).size, c.size) << c.screenWidth;
		// The next round registers another "Editor", and the first one found would win. This one
		// still points to the host that ends with the round, so it has to leave the registry
		// first.
		manager ().removeFactory (editors);
	}
}

TEST_F (WindowManagerTest, ApplyClosesWindowsTheLayoutLacksWhenTheirFactoryAgrees)
{
	TestHost host;
	// Needs the host so that the apply finds the open "Keep" window. Without it the factory would
	// make a second one, and the open one would not be the window brought to the front.
	factory ("Keep", &host);
	factory ("Closable");
	factory ("Stubborn")->mayClose = false;
	factory ("Refuses");
	TestWindow* keep = window (u"Keep");
	TestWindow* closable = window (u"Closable");
	TestWindow* stubborn = window (u"Stubborn");
	TestWindow* refuses = window (u"Refuses");
	TestWindow* unowned = window (u"Unowned");
	for (TestWindow* w : {keep, closable, stubborn, refuses, unowned})
		host.show (w, {.type = 0});
	// The factory agrees to the closing, but the window itself refuses, so two separate hurdles
	// are covered: "Stubborn" is not asked to close, while "Refuses" is asked and stays.
	host.of (refuses).refusesClose = true;

	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (makeLayout ({{"Keep", {0, 0}}}));
	ASSERT_TRUE (layout->apply (nullptr));
	EXPECT_TRUE (host.isOnDesktop (keep));
	EXPECT_FALSE (host.isOnDesktop (closable));
	EXPECT_TRUE (host.isOnDesktop (stubborn));
	EXPECT_TRUE (host.isOnDesktop (refuses)); // its controller said no
	EXPECT_TRUE (host.isOnDesktop (unowned));
	EXPECT_EQ (host.windows.front (), keep);
}

TEST_F (WindowManagerTest, ApplyStacksByZOrderWithPanelsInFront)
{
	TestHost host;
	for (const char8* id : {"Doc", "Panel", "Other", "Hidden"})
		factory (id, &host);
	TestWindow* doc = window (u"Doc");
	TestWindow* panel = window (u"Panel");
	TestWindow* other = window (u"Other");
	TestWindow* hidden = window (u"Hidden");
	host.show (doc, {.type = 0, .pendingMaximize = true});
	host.show (panel, {.type = 1, .panel = true});
	host.show (other, {.type = 0, .pendingMaximize = true});
	host.show (hidden, {.type = 0, .state = 1});
	// In this mode the apply has to settle which single window ends up maximized, although both
	// Doc and Other are waiting for it.
	host.maximizedMode = true;

	IPtr<UWindowLayout> layout =
	    IPtr<UWindowLayout>::adopt (makeLayout ({{"Doc", {}}, {"Panel", {}}, {"Other", {}}, {"Hidden", {}}}));
	// State 2 (Other) in front, then state 0 (Doc); entries 9 and -1 (as a
	// damaged file may hold them) lie outside the states.
	for (int32 entry : {2, 1, 0, 9, -1, 3})
		layout->getZOrder ().add (entry);
	// Only the effects of the apply are wanted; the log is cut off here so that earlier entries
	// cannot count.
	host.log.clear ();
	ASSERT_TRUE (layout->apply (nullptr));
	std::vector<std::string> activations;
	for (const std::string& line : host.log)
		if (line.rfind ("activate", 0) == 0 || line.rfind ("state", 0) == 0)
			activations.push_back (line);
	// The stacking is worked through from the back. Entry 3 is Hidden, whose state keeps it from
	// being activated; -1 and 9 are skipped; Doc and then Other come forward. The panel is put off
	// to the end although entry 1 stands between them, so it lands on top. State 2 is then set on
	// Other alone.
	const std::vector<std::string> expected = {"activate Doc", "activate Other", "activate Panel", "state Other=2"};
	EXPECT_EQ (activations, expected);
	EXPECT_EQ (host.windows.front (), panel);
	// The pending request was consumed even though Doc was not maximized, so it cannot take effect
	// later.
	EXPECT_FALSE (host.of (doc).pendingMaximize);
}

TEST_F (WindowManagerTest, ApplyRefusesAnUncapturedLayoutOrANestedApply)
{
	TestHost host;
	factory ("Editor", &host);
	UWindowLayout fresh;
	EXPECT_FALSE (fresh.apply (nullptr));

	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (makeLayout ({{"Editor", {}}}));
	// Stands for an apply that is already running. The same layout is accepted once the mark is
	// gone, so the refusal comes from the mark and not from the layout.
	host.setApplyingLayout (true);
	EXPECT_FALSE (layout->apply (nullptr));
	host.setApplyingLayout (false);
	EXPECT_TRUE (layout->apply (nullptr));
	// A finished apply has to clear the mark; otherwise the next one would be refused as nested.
	EXPECT_FALSE (host.isApplyingLayout ());
}

TEST_F (WindowManagerTest, RestoreWithLayoutRestoresTheProjectWindowOrOpensItPlainly)
{
	TestHost host;
	factory ("Project", &host);
	factory ("Mixer", &host);
	TestWindow* project = window (u"Project", 0);
	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (makeLayout ({{"Mixer", {}}, {"Project", {}}}));
	// State 1 is the project window's. Its tag of 7 can reach the window only through a restore
	// from this layout.
	layout->getState (1)->getState ()->setInt ("Tag", 7);

	EXPECT_TRUE (manager ().restoreWithLayout (project, nullptr, layout.get ()));
	EXPECT_EQ (project->loadedTag, 7);
	EXPECT_FALSE (manager ().isTransferringState ());
	// The project window is restored once, the mixer made by the apply.
	EXPECT_EQ (std::count (host.log.begin (), host.log.end (), "open Project"), 1);
	EXPECT_EQ (host.windows.size (), 2u);

	// A layout without the project window's state: opened and activated.
	TestHost plain;
	TestWindow* second = window (u"Project 2");
	IPtr<UWindowLayout> lacking = IPtr<UWindowLayout>::adopt (makeLayout ({{"Mixer", {}}}));
	EXPECT_FALSE (manager ().restoreWithLayout (second, nullptr, lacking.get ()));
	EXPECT_EQ (plain.joinedLog (), "open Project 2 activate Project 2");
	EXPECT_FALSE (manager ().restoreWithLayout (second, nullptr, nullptr));
	// The transfer bit has to be cleared on the failing paths too; if it stayed set, later
	// captures would record the screen size where they should not.
	EXPECT_FALSE (manager ().isTransferringState ());
}

//------------------------------------------------------------------------
// Stored forms
//------------------------------------------------------------------------
TEST_F (WindowManagerTest, SettingsFileKeepsGlobalLayoutsAndOptions)
{
	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (makeLayout ({{"Mixer", {10, 20}}, {"Editor", {30, 40}}}));
	layout->setName (u"Mixing");
	layout->setId (3);
	layout->setFlag (UWindowLayout::kLocked, true);
	layout->setScreenSize (1920, 1200);
	layout->getZOrder ().add (1);
	layout->getZOrder ().add (0);
	// The list takes over a reference with append, as it does for the new object two lines below.
	// This one is added for it, so that the local pointer keeps its own.
	layout->addRef ();
	manager ().getGlobalLayouts ().append (layout.get ());
	manager ().getGlobalLayouts ().append (new UWindowLayout);
	manager ().setUseLayoutIDs (true);
	manager ().setAutoInstantiate (false);
	ASSERT_TRUE (manager ().saveSettings ());

	// The next manager starts with empty lists and default options, so the values checked below
	// must come from the file.
	UWindowManager::releaseInstance ();
	ASSERT_TRUE (manager ().loadSettings ());
	ASSERT_EQ (manager ().countLayouts (), 2);
	UWindowLayout* read = manager ().getLayout (0);
	EXPECT_EQ (narrowText (read->getName ()), "Mixing");
	EXPECT_EQ (read->getId (), 3);
	EXPECT_TRUE (read->isLocked ());
	EXPECT_TRUE (read->isCaptured ());
	EXPECT_EQ (read->getScreenWidth (), 1920);
	EXPECT_EQ (read->getScreenHeight (), 1200);
	ASSERT_EQ (read->countStates (), 2);
	Rect frame;
	String name;
	ASSERT_TRUE (read->getStateFrame (1, frame, name));
	EXPECT_EQ (narrowText (name), "Editor");
	EXPECT_EQ (frame, Rect (30, 40, 40, 50)); // "Size" missing: 10 x 10
	ASSERT_EQ (read->getZOrder ().count (), 2);
	EXPECT_EQ (read->getZOrder ().at (0), 1);
	// An empty layout: no ID, unlocked, no screen size.
	EXPECT_EQ (manager ().getLayoutId (1), -1);
	EXPECT_FALSE (manager ().getLayout (1)->isLocked ());
	EXPECT_EQ (manager ().getLayout (1)->getScreenWidth (), 0);
	EXPECT_TRUE (manager ().usesLayoutIDs ());
	EXPECT_FALSE (manager ().autoInstantiates ());

	// Only present keys change the options; a missing file changes nothing.
	// A current layout among the replaced global layouts is forgotten.
	FAttributes partial;
	partial.setInt ("UseProjectLayouts", 1);
	manager ().setCurrentLayout (manager ().getLayout (0));
	manager ().loadAttributes (partial);
	EXPECT_EQ (manager ().getCurrentLayout (), nullptr);
	EXPECT_TRUE (manager ().usesLayoutIDs ());
	EXPECT_TRUE (manager ().usesProjectLayouts ());
	// Deletes the folder the headless environment keeps its files in, so the settings file is
	// missing from here on.
	std::filesystem::remove_all (scope.root ());
	EXPECT_FALSE (manager ().loadSettings ());
	EXPECT_TRUE (manager ().usesProjectLayouts ());
}

TEST_F (WindowManagerTest, SettingsHooksWorkOnlyWhileLayoutsAreEnabled)
{
	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (makeLayout ({{"Mixer", {}}}));
	layout->addRef ();
	manager ().getGlobalLayouts ().append (layout.get ());
	ASSERT_TRUE (manager ().saveSettings ());
	// The file holds one layout and the manager none, so the counts below show whether a hook has
	// read the file.
	manager ().getGlobalLayouts ().removeAll ();

	EXPECT_FALSE (UWindowManager::isEnabled ());
	UWindowManager::afterDefaultsLoaded ();
	EXPECT_EQ (manager ().countLayouts (), 0);
	UWindowManager::enableLayouts ();
	UWindowManager::afterDefaultsLoaded ();
	EXPECT_EQ (manager ().countLayouts (), 1);

	// Saving writes the manager's state; without a manager nothing happens.
	manager ().getGlobalLayouts ().removeAll ();
	UWindowManager::beforeDefaultsSaved ();
	UWindowManager::releaseInstance ();
	// The hook must not create a manager merely to load into it, hence the check for null right
	// after. The explicit loadSettings below has no such limit and works with a newly made one.
	UWindowManager::afterDefaultsLoaded ();
	EXPECT_EQ (UWindowManager::existing (), nullptr);
	EXPECT_TRUE (manager ().loadSettings ());
	EXPECT_EQ (manager ().countLayouts (), 0);
}

TEST_F (WindowManagerTest, BinaryLayoutReadsVersionsThreeToFiveAndRefusesBadCounts)
{
	// Each case writes a layout by hand-built fields through the archive.
	struct Case
	{
		const char* what;
		int32 version;
		int32 states;
		int32 zEntries;
		int32 legacyLength;
		bool reads;
	};
	// The rows mark the limits: versions from 3 on are read, later ones like version 5, while
	// version 2, 1001 states, a stacking order longer than the states and an overlong legacy block
	// are refused.
	const Case cases[] = {
	    {"version 5", 5, 2, 2, 0, true},
	    {"later version", 7, 1, 1, 0, true},
	    {"version 4", 4, 1, 0, 0, true},
	    {"version 3", 3, 2, 1, 16, true},
	    {"version 2", 2, 0, 0, 0, false},
	    {"too many states", 5, 1001, 0, 0, false},
	    {"more z-order than states", 5, 1, 2, 0, false},
	    {"legacy data too long", 3, 1, 0, 0x100000, false},
	};
	for (const Case& c : cases)
	{
		IPtr<FMemoryStream> stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		{
			// The writing archive ends with this block, before the stream is rewound and read
			// through a second one.
			FNewArchive archive (stream.get (), true);
			stream->writeInt32 (c.version);
			// Only version 3 has this word after the version. It comes back as the byteOrder of
			// the legacy data, checked near the end.
			if (c.version == 3)
				stream->writeInt16 (1);
			writeStringToArchive (ConstString (u"Old"), archive);
			stream->writeInt32 (c.states);
			// At most five states are really written. For the row with 1001 the reader has to
			// refuse on the count itself, before it looks for the states.
			for (int32 i = 0; i < std::min (c.states, 5); i++)
				if (c.version == 3)
				{
					writeStringToArchive (ConstString ("Mixer"), archive);
					stream->writeInt32 (c.legacyLength);
					// The length field may promise far more than follows: the last row announces
					// 0x100000 bytes and supplies 64. The reader is expected to turn the length
					// down.
					std::vector<char> data (std::min (c.legacyLength, 64), 'x');
					stream->writeRaw (data.data (), (int64)data.size ());
				}
				else
				{
					UWindowState state ("Mixer");
					IPtr<FAttributes> set = IPtr<FAttributes>::adopt (new FAttributes);
					set->setInt ("Tag", i);
					state.setState (set.get ());
					FAttributes form;
					state.storeAttributes (form);
					form.store (archive);
				}
			stream->writeInt32 (c.zEntries);
			for (int32 i = 0; i < c.zEntries; i++)
				stream->writeInt32 (c.zEntries - 1 - i);
			stream->writeInt16 (UWindowLayout::kCaptured | UWindowLayout::kLocked);
			// The screen size exists from version 5 on; older forms end with the flags and give a
			// width of 0.
			if (c.version >= 5)
			{
				stream->writeInt32 (1440);
				stream->writeInt32 (900);
			}
		}
		stream->seek (0, 0);
		FNewArchive archive (stream.get (), false);
		UWindowLayout layout;
		ASSERT_EQ (layout.load (archive), c.reads) << c.what;
		// A refused layout may have been filled in part, so its contents are not examined.
		if (!c.reads)
			continue;
		EXPECT_EQ (narrowText (layout.getName ()), "Old") << c.what;
		EXPECT_EQ (layout.countStates (), c.states) << c.what;
		EXPECT_EQ (layout.getZOrder ().count (), c.zEntries) << c.what;
		EXPECT_TRUE (layout.isLocked ()) << c.what;
		EXPECT_EQ (layout.getScreenWidth (), c.version >= 5 ? 1440 : 0) << c.what;
		if (c.version == 3)
		{
			EXPECT_EQ (layout.getState (0)->getState (), nullptr);
			EXPECT_EQ (layout.getState (0)->getLegacyData ().getSize (), 16);
			EXPECT_EQ (layout.getState (0)->getLegacyData ().byteOrder, 1);
		}
		else
			EXPECT_EQ (layout.getState (0)->getState ()->getInt64Value ("Tag"), 0) << c.what;
	}
}

TEST_F (WindowManagerTest, BinaryFormsRoundTripAndOldProjectsGiveTheirSelectedLayout)
{
	for (int32 i = 0; i < 3; i++)
	{
		IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (makeLayout ({{"Mixer", {i, i}}}));
		layout->setName (i == 1 ? u"Selected" : u"Other");
		layout->setScreenSize (800, 600);
		layout->addRef ();
		manager ().getGlobalLayouts ().append (layout.get ());
	}
	manager ().setUseProjectLayouts (true);

	IPtr<FMemoryStream> stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		// One stream holds four things in a row: the manager, a layout list, the selected position
		// and a lone version number. They are read back in the same order, so each reader must
		// stop exactly where the next part begins.
		FNewArchive archive (stream.get (), true);
		ASSERT_TRUE (manager ().store (archive));
		ASSERT_TRUE (storeLayoutList (archive, manager ().getGlobalLayouts ()));
		stream->writeInt32 (1);
		stream->writeInt32 (2); // a manager of a later version
	}
	stream->seek (0, 0);
	FNewArchive archive (stream.get (), false);
	// A separate object, not the process-wide instance, so what it holds afterwards comes from the
	// stream alone.
	UWindowManager copy;
	// Set before loading to show that only the three stored options are replaced while the other
	// flags of the running manager survive.
	copy.beginStateTransfer ();
	ASSERT_TRUE (copy.load (archive));
	EXPECT_EQ (copy.getGlobalLayouts ().count (), 3);
	EXPECT_TRUE (copy.usesProjectLayouts ());
	EXPECT_TRUE (copy.autoInstantiates ());
	EXPECT_TRUE (copy.isTransferringState ()); // not a stored bit
	// The answer carries a reference for the caller. The position written was 1, so the second of
	// the three layouts is expected, the one named "Selected".
	IPtr<UWindowLayout> selected = IPtr<UWindowLayout>::adopt (copy.readLegacyLayout (archive));
	ASSERT_NE (selected, nullptr);
	EXPECT_EQ (narrowText (selected->getName ()), "Selected");
	EXPECT_EQ (selected->getScreenWidth (), 800);
	EXPECT_EQ (selected->getState (0)->getFactoryId (), ConstString ("Mixer"));
	EXPECT_TRUE (copy.load (archive)); // version 2: nothing more is read
	EXPECT_EQ (copy.getGlobalLayouts ().count (), 3);
}

//------------------------------------------------------------------------
// Lists and project layouts
//------------------------------------------------------------------------
TEST_F (WindowManagerTest, ListQueriesAnswerOutOfRangeAndLockToggles)
{
	UWindowManager& m = manager ();
	for (int32 id : {4, -1, 4})
	{
		auto* layout = new UWindowLayout;
		layout->setId (id);
		m.getGlobalLayouts ().append (layout);
	}
	// The IDs are 4, -1, 4: the first match wins, so 4 gives position 0 and not 2. The value -1 is
	// looked up like any other ID and finds the layout without one.
	EXPECT_EQ (m.indexOfId (4, false), 0);
	EXPECT_EQ (m.indexOfId (-1, false), 1);
	EXPECT_EQ (m.indexOfId (4, true), -1);
	EXPECT_EQ (m.getLayout (3), nullptr);
	EXPECT_EQ (m.getLayoutId (-1), -1);
	EXPECT_EQ (String (m.getLayoutName (7)), ConstString (u"Not found"));
	EXPECT_EQ (String (m.getWorkspaceName (0)), ConstString (u"Not found"));
	EXPECT_EQ (m.getActiveWorkspaceIndex (), -1);

	EXPECT_FALSE (m.toggleLayoutLock (5));
	// A toggle that found no layout must not mark the settings as changed; the successful one
	// below does.
	EXPECT_FALSE (m.isModified ());
	EXPECT_TRUE (m.toggleLayoutLock (1));
	EXPECT_TRUE (m.getLayout (1)->isLocked ());
	EXPECT_TRUE (m.isModified ());

	// Switching lists forgets the current layout.
	m.setCurrentLayout (m.getLayout (2));
	EXPECT_EQ (m.getCurrentLayoutIndex (), 2);
	EXPECT_TRUE (m.isCurrentLayout (2));
	// The current layout has to belong to the current list, and the project's list is empty here,
	// so keeping the old one would break that rule.
	m.setUseProjectLayouts (true);
	EXPECT_EQ (m.getCurrentLayout (), nullptr);
	EXPECT_EQ (m.countLayouts (), 0);
}

TEST_F (WindowManagerTest, ProjectLayoutsRoundTripAndFreshProjectsGetWorkspaces)
{
	UWindowManager& m = manager ();
	for (const char16* name : {u"Record", u"Mix", u"Edit"})
	{
		auto* layout = new UWindowLayout;
		layout->setName (name);
		m.getGlobalLayouts ().append (layout);
	}

	// A fresh project: copies of the global layouts as workspaces, the first
	// active; the project list shares the global objects.
	m.resetWorkspaces ();
	ASSERT_EQ (m.countWorkspaces (), 3);
	EXPECT_TRUE (m.getWorkspace (2)->isWorkspace ());
	// Workspaces are copies because they follow the screen; sharing the objects would let a
	// capture overwrite a global layout.
	EXPECT_NE (m.getWorkspace (0), m.getLayout (0));
	EXPECT_EQ (m.getActiveWorkspaceIndex (), 0);
	EXPECT_EQ (m.getProjectLayouts ().at (1), m.getGlobalLayouts ().at (1));

	m.setActiveWorkspace (m.getWorkspace (2));
	FAttributes kept;
	m.storeProjectLayouts (kept);
	// Makes the first workspace active again, so the position 2 found after loading can only come
	// from the kept set.
	m.resetWorkspaces ();
	ASSERT_TRUE (m.loadProjectLayouts (kept));
	EXPECT_EQ (m.countWorkspaces (), 3);
	EXPECT_EQ (m.getActiveWorkspaceIndex (), 2);
	EXPECT_EQ (String (m.getWorkspaceName (2)), ConstString (u"Edit"));
	EXPECT_EQ (m.getProjectLayouts ().count (), 3);

	// No "Workspaces": nothing changes.
	FAttributes empty;
	EXPECT_FALSE (m.loadProjectLayouts (empty));
	EXPECT_EQ (m.countWorkspaces (), 3);

	// One workspace and no active index: the other global layouts join as
	// workspaces (AutoInstantiate), none is active.
	FAttributes one;
	auto* workspaceSet = new FAttributes;
	UWindowLayout only;
	only.setName (u"Only");
	workspaceSet->storeObjectInSubList ("Layouts", &only, false);
	// The new set goes over to its holder with the last argument true and is not released here;
	// interpret passes false and keeps its own reference.
	one.setObject ("Workspaces", workspaceSet, true);
	ASSERT_TRUE (m.loadProjectLayouts (one));
	ASSERT_EQ (m.countWorkspaces (), 3);
	// The global layouts are Record, Mix and Edit. The set fills position 0 with "Only", so copies
	// are added from global position 1 on, giving Only, Mix, Edit.
	EXPECT_EQ (String (m.getWorkspaceName (1)), ConstString (u"Mix"));
	EXPECT_EQ (m.getActiveWorkspaceIndex (), -1);

	// AutoInstantiate without global layouts: one workspace "Main".
	m.getGlobalLayouts ().removeAll ();
	m.resetWorkspaces ();
	ASSERT_EQ (m.countWorkspaces (), 1);
	EXPECT_EQ (String (m.getWorkspaceName (0)), ConstString (u"Main"));
	EXPECT_EQ (m.getActiveWorkspaceIndex (), 0);
}


//------------------------------------------------------------------------
// Layout and workspace operations
//------------------------------------------------------------------------

/** A layout holding an Editor window at the position whose restore gives
 * the window the tag (see loadedTag). */
UWindowLayout* makeTaggedLayout (const Point& editorAt, int32 tag)
{
	UWindowLayout* layout = makeLayout ({{"Editor", editorAt}});
	layout->getState (0)->getState ()->setInt ("Tag", tag);
	return layout;
}

/** A workspace of the name and ID, captured with an Editor window at the
 * position (none: an empty workspace); restoring it gives the window the
 * position's x as its tag. */
UWindowLayout* makeWorkspace (const char16* name, int32 id, const Point* editorAt = nullptr)
{
	// Without a position the workspace is an uncaptured layout, one that apply refuses. With one,
	// its x doubles as the tag: (300, 200) makes the editor's loadedTag 300.
	UWindowLayout* workspace = editorAt ? makeTaggedLayout (*editorAt, editorAt->x) : new UWindowLayout;
	workspace->setName (name);
	workspace->setId (id);
	workspace->setFlag (UWindowLayout::kWorkspace, true);
	return workspace;
}

/** The Editor position a layout holds; (-1, -1) without one. */
Point editorPositionIn (UWindowLayout* layout)
{
	Rect frame;
	String name;
	// Looks at state 0 alone, so it fits layouts whose first state is the editor's. A null layout
	// is caught before it is asked.
	if (!layout || !layout->getStateFrame (0, frame, name))
		return Point (-1, -1);
	return Point (frame.left, frame.top);
}

class WindowLayoutOperationsTest : public WindowManagerTest
{
protected:
	WindowLayoutOperationsTest ()
	{
		// The factory gets the host so that applying a layout restores the shown editor instead of
		// making another. The host member is already built when this body runs.
		factory ("Editor", &host);
		editor = window (u"Editor", 1);
		// The place a capture of the screen records. Tests recognize a fresh capture by (10, 20)
		// or by the position they set afterwards.
		editor->framePosition = Point (10, 20);
		host.show (editor, {.type = 0});
	}
	TestHost host;
	TestWindow* editor = nullptr;
};

// Switching captures the screen into the active workspace (name and ID
// kept) unless it is locked, then applies the new one; activating the active
// workspace does nothing unless it is locked, when it re-applies it.
TEST_F (WindowLayoutOperationsTest, WorkspacesFollowTheUserUnlessLocked)
{
	UWindowManager& m = manager ();
	const Point stored (300, 200);
	m.getWorkspaces ().append (makeWorkspace (u"One", 5));
	m.getWorkspaces ().append (makeWorkspace (u"Two", 6, &stored));
	m.setActiveWorkspace (m.getWorkspace (0));

	ASSERT_TRUE (m.activateWorkspace (1));
	EXPECT_EQ (m.getActiveWorkspaceIndex (), 1);
	EXPECT_EQ (editor->loadedTag, stored.x) << "the second workspace was applied";
	// Fetched after the switch because capturing puts a new object in the workspace's place and
	// releases the old one. A pointer taken earlier would no longer be valid.
	UWindowLayout* recaptured = m.getWorkspace (0);
	EXPECT_EQ (String (recaptured->getName ()), ConstString (u"One"));
	EXPECT_EQ (recaptured->getId (), 5);
	EXPECT_TRUE (recaptured->isWorkspace ());
	EXPECT_EQ (editorPositionIn (recaptured), Point (10, 20));
	EXPECT_EQ (recaptured->getScreenWidth (), 1920) << "switching records the screen";
	EXPECT_FALSE (m.isTransferringState ());
	// Merely moving between workspaces recaptures one of them, yet it does not count as a change
	// that needs saving.
	EXPECT_FALSE (m.isModified ()) << "activation does not mark the layouts modified";

	EXPECT_FALSE (m.activateWorkspace (1)) << "the active, unlocked workspace";
	EXPECT_FALSE (m.activateWorkspace (2));

	// Locking the active workspace freezes the screen into a new object.
	editor->framePosition = Point (40, 50);
	ASSERT_TRUE (m.toggleWorkspaceLock (1));
	UWindowLayout* locked = m.getWorkspace (1);
	EXPECT_TRUE (locked->isLocked ());
	EXPECT_EQ (m.getActiveWorkspace (), locked);
	EXPECT_EQ (editorPositionIn (locked), Point (40, 50));
	EXPECT_EQ (String (locked->getName ()), ConstString (u"Two"));
	// The capture stored the editor's own tag, 1. Writing 77 into the locked state by hand makes a
	// renewed apply visible.
	locked->getState (0)->getState ()->setInt ("Tag", 77);
	ASSERT_TRUE (m.activateWorkspace (1)) << "a locked active workspace comes back";
	EXPECT_EQ (editor->loadedTag, 77);

	// Leaving a locked workspace keeps it as it was.
	editor->framePosition = Point (70, 80);
	ASSERT_TRUE (m.activateWorkspace (0));
	// The same object is still in place, so leaving the locked workspace did not capture (70, 80)
	// into it.
	EXPECT_EQ (m.getWorkspace (1), locked);
	EXPECT_EQ (editorPositionIn (locked), Point (40, 50));

	// Locking another workspace only sets its bit; unlocking clears it.
	UWindowLayout* other = m.getWorkspace (1);
	ASSERT_TRUE (m.toggleWorkspaceLock (1));
	EXPECT_FALSE (other->isLocked ());
	ASSERT_TRUE (m.toggleWorkspaceLock (1));
	EXPECT_EQ (m.getWorkspace (1), other);
	EXPECT_TRUE (other->isLocked ());
	EXPECT_FALSE (m.toggleWorkspaceLock (9));
}

// New workspaces are empty, named by their number and made active, so the
// screen stays as it was and now belongs to them; new layouts are captured
// and become the current layout.
TEST_F (WindowLayoutOperationsTest, NewWorkspacesAndLayoutsWithoutAsking)
{
	UWindowManager& m = manager ();
	for (const char16* name : {u"A", u"B", u"C"})
		m.getWorkspaces ().append (makeWorkspace (name, -1));
	m.setActiveWorkspace (m.getWorkspace (0));
	// Three workspaces exist, so the new one takes position 3 and the number in its name is 4.
	// Position and number differ by one throughout.
	ASSERT_EQ (m.newWorkspace (false), 3);
	EXPECT_EQ (String (m.getWorkspaceName (3)), ConstString (u"Workspace 4"));
	EXPECT_EQ (m.getActiveWorkspaceIndex (), 3);
	EXPECT_FALSE (m.getWorkspace (3)->isCaptured ());
	EXPECT_EQ (host.of (editor).position, Point (0, 0)) << "nothing moved";
	EXPECT_EQ (editorPositionIn (m.getWorkspace (0)), Point (10, 20)) << "the screen went into the old workspace";
	EXPECT_TRUE (m.isModified ());

	for (const char16* name : {u"Record", u"Mix"})
		m.getGlobalLayouts ().append (makeWorkspace (name, -1));
	m.clearModified ();
	ASSERT_EQ (m.newLayout (false), 2);
	UWindowLayout* made = m.getLayout (2);
	EXPECT_EQ (String (made->getName ()), ConstString (u"Layout 3"));
	EXPECT_EQ (m.getCurrentLayout (), made);
	EXPECT_TRUE (made->isCaptured ());
	EXPECT_FALSE (made->isWorkspace ());
	// newLayout captures without the state-transfer bit, so a layout made by name is not fitted to
	// a smaller screen later; a workspace capture sets the bit and records 1920.
	EXPECT_EQ (made->getScreenWidth (), 0) << "a named layout records no screen size";
	EXPECT_TRUE (m.isModified ());
}

// Asking runs the new-layout dialog: Return confirms the name as typed
// (answer 1 for a layout), Escape cancels and nothing is added.
TEST_F (WindowLayoutOperationsTest, NewLayoutsAndWorkspacesNamedInTheDialog)
{
	UController controller {1};
	UWindowManager& m = manager ();
	struct Case
	{
		bool workspace;
		std::vector<uint32> keys;
		int32 answer;
		const char16* name;
	} const cases[] = {
	    {false, {0xFF0D}, 1, u"Layout 1"},
	    {false, {0xFF1B}, -1, nullptr},
	    {true, {0xFF0D}, 0, u"Workspace 1"},
	    {true, {0xFF1B}, -1, nullptr},
	};
	for (const Case& c : cases)
	{
		const int32 before = c.workspace ? m.countWorkspaces () : m.countLayouts ();
		// The keys are queued before the call, because the dialog runs inside it and the call
		// returns only after the dialog has closed.
		scope.postKeyPresses (c.keys);
		EXPECT_EQ (c.workspace ? m.newWorkspace (true) : m.newLayout (true), c.answer) << c.workspace;
		const int32 after = c.workspace ? m.countWorkspaces () : m.countLayouts ();
		// The answers differ by kind: a confirmed layout gives 1 and a confirmed workspace its
		// position, here 0. Both count as added, so the test is for not negative.
		EXPECT_EQ (after, before + (c.answer >= 0 ? 1 : 0)) << c.workspace;
		if (c.name)
		{
			EXPECT_EQ (String (c.workspace ? m.getWorkspaceName (after - 1) : m.getLayoutName (after - 1)),
			           ConstString (c.name));
		}
	}

	// Recapturing asks for the current layout's name and captures again.
	editor->framePosition = Point (90, 91);
	scope.postKeyPresses ({0xFF0D});
	// Works on the layout the first case confirmed, which became the current one; the cancelled
	// dialog after it left that unchanged.
	ASSERT_TRUE (m.recaptureLayout ());
	EXPECT_EQ (editorPositionIn (m.getCurrentLayout ()), Point (90, 91));
	scope.postKeyPresses ({0xFF1B});
	EXPECT_FALSE (m.recaptureLayout ());
	m.forgetCurrentLayout ();
	EXPECT_FALSE (m.recaptureLayout ()) << "no current layout: no dialog";
}

// The dialog's field is titled by the kind of layout; OK copies the field's
// text into the name, Cancel leaves it alone.
TEST_F (WindowLayoutOperationsTest, NewLayoutDialogNamesOnlyWhenConfirmed)
{
	for (int32 tag : {1, -1})
	{
		auto layout = adoptPtr (makeWorkspace (u"Old", -1));
		auto dialog = adoptPtr (new UNewLayoutDialog (layout.get (), u"New Workspace"));
		UTextEdit* field = dialog->getNameField ();
		ASSERT_NE (field, nullptr);
		field->commitText (u"Renamed");
		dialog->addRef (); // closing gives up the creator's reference
		ASSERT_TRUE (dialog->open ());
		auto button = adoptPtr (new UValue);
		// The tag tells the dialog which button spoke: 1 confirms and -1 cancels. The value then
		// tells a press (1) from a release (0).
		button->setTag (tag);
		button->setValue (0);
		dialog->updateFrom (button.get (), 1);
		EXPECT_TRUE (dialog->isOpen ()) << "a release does nothing";
		button->setValue (1);
		dialog->updateFrom (button.get (), 1);
		EXPECT_FALSE (dialog->isOpen ()) << tag;
		EXPECT_EQ (dialog->isConfirmed (), tag == 1);
		EXPECT_EQ (String (layout->getName ()), ConstString (tag == 1 ? u"Renamed" : u"Old")) << tag;
	}
}

// Applying a layout makes it current and, while the active workspace is not
// locked, turns that workspace into a copy of it under the workspace's name.
TEST_F (WindowLayoutOperationsTest, ApplyingALayoutReachesAnUnlockedActiveWorkspace)
{
	UWindowManager& m = manager ();
	const Point at (50, 60);
	UWindowLayout* layout = makeTaggedLayout (at, 44);
	layout->setName (u"Mix");
	layout->setId (7);
	m.getGlobalLayouts ().append (layout);
	m.getWorkspaces ().append (makeWorkspace (u"Mine", 2));
	m.setActiveWorkspace (m.getWorkspace (0));

	ASSERT_TRUE (m.applyLayout (0));
	EXPECT_EQ (m.getCurrentLayout (), layout);
	EXPECT_EQ (editor->loadedTag, 44) << "applied";
	// Read again after the apply, because the workspace was replaced by a new object and the one
	// set active above is gone.
	UWindowLayout* copy = m.getActiveWorkspace ();
	EXPECT_EQ (String (copy->getName ()), ConstString (u"Mine"));
	// The copy keeps the workspace's name but takes over the layout's ID: 7 replaces the former 2.
	EXPECT_EQ (copy->getId (), 7);
	EXPECT_TRUE (copy->isWorkspace ());
	EXPECT_NE (copy, layout);
	EXPECT_EQ (editorPositionIn (copy), at);

	copy->setFlag (UWindowLayout::kLocked, true);
	ASSERT_TRUE (m.applyLayout (0));
	EXPECT_EQ (m.getActiveWorkspace (), copy) << "a locked workspace stays";
	EXPECT_FALSE (m.applyLayout (1));
}

// Conversions, removals, renames and numbers; positions without an element
// answer false.
TEST_F (WindowLayoutOperationsTest, ConvertRemoveRenameAndNumber)
{
	UWindowManager& m = manager ();
	const Point stored (5, 6);
	m.getWorkspaces ().append (makeWorkspace (u"Active", 3));
	m.getWorkspaces ().append (makeWorkspace (u"Other", 4, &stored));
	m.setActiveWorkspace (m.getWorkspace (0));

	// The same call takes two ways. Workspace 0 is active and unlocked, so the screen is captured;
	// workspace 1 is not active, so what it has stored is copied. The ID goes along in the first
	// case too.
	ASSERT_TRUE (m.workspaceToLayout (0));
	ASSERT_TRUE (m.workspaceToLayout (1));
	ASSERT_EQ (m.countLayouts (), 2);
	EXPECT_EQ (editorPositionIn (m.getLayout (0)), Point (10, 20)) << "the active workspace: the screen";
	EXPECT_EQ (m.getLayout (0)->getId (), 3);
	EXPECT_EQ (String (m.getLayoutName (0)), ConstString (u"Active"));
	EXPECT_EQ (editorPositionIn (m.getLayout (1)), stored) << "another: its stored arrangement";
	EXPECT_FALSE (m.getLayout (1)->isWorkspace ());
	EXPECT_FALSE (m.workspaceToLayout (2));

	ASSERT_TRUE (m.layoutToWorkspace (1));
	ASSERT_EQ (m.countWorkspaces (), 3);
	EXPECT_TRUE (m.getWorkspace (2)->isWorkspace ());
	EXPECT_NE (m.getWorkspace (2), m.getLayout (1));
	EXPECT_FALSE (m.layoutToWorkspace (5));

	EXPECT_FALSE (m.removeWorkspace (0)) << "the active workspace stays";
	EXPECT_EQ (m.countWorkspaces (), 3);
	EXPECT_TRUE (m.removeWorkspace (2));
	// Two workspaces are left after the removal, so position 2 now lies past the end.
	EXPECT_FALSE (m.removeWorkspace (2));

	m.setCurrentLayout (m.getLayout (1));
	EXPECT_TRUE (m.removeLayout (1));
	// The manager borrows the current layout, so removing that layout has to clear the pointer as
	// well.
	EXPECT_EQ (m.getCurrentLayout (), nullptr);
	EXPECT_EQ (m.countLayouts (), 1);
	EXPECT_FALSE (m.removeLayout (1));

	m.clearModified ();
	EXPECT_TRUE (m.renameLayout (0, u"Edit"));
	EXPECT_EQ (String (m.getLayoutName (0)), ConstString (u"Edit"));
	EXPECT_TRUE (m.isModified ());
	EXPECT_TRUE (m.setLayoutId (0, 9));
	EXPECT_EQ (m.getLayoutId (0), 9);
	EXPECT_FALSE (m.setLayoutId (4, 9));
	EXPECT_TRUE (m.renameWorkspace (1, u"Mix"));
	EXPECT_EQ (String (m.getWorkspaceName (1)), ConstString (u"Mix"));
	EXPECT_TRUE (m.setWorkspaceId (1, 8));
	EXPECT_EQ (m.getWorkspaceId (1), 8);
	EXPECT_FALSE (m.setWorkspaceId (2, 8));
}

//------------------------------------------------------------------------
// Layout commands and the Workspaces menu
//------------------------------------------------------------------------

/** An action the tests' command-name service reads: "category|name". */
IPtr<CmString> commandAction (const char8* category, const char8* name)
{
	std::string text = std::string (category) + "|" + name;
	return adoptPtr (new CmString (text.c_str ()));
}

void installCommandNames ()
{
	uiServices ().getCommandNames = [] (CmObject* object, String& category, String& name) {
		// An action that is not a string, or one without narrow text, has no command name. The
		// service answers false and leaves both outputs alone.
		auto* text = dynamic_cast<CmString*> (object);
		if (!text || !text->text8 ())
			return false;
		const std::string all (text->text8 ());
		// "Workspaces|New" splits into "Workspaces" and "New". Without a bar, find answers npos:
		// the category is then the whole text, and so is the name, because npos + 1 wraps to 0.
		const size_t bar = all.find ('|');
		category.assign (all.substr (0, bar).c_str ());
		name.assign (all.substr (bar + 1).c_str ());
		return true;
	};
}

int32 interpret (const char8* category, const char8* name)
{
	auto message = adoptPtr (new FMessage ("Interpret"));
	// Declared outside the branch so that the action lives until the message has been handled; the
	// message is given it with false, and this pointer keeps the reference. A null category leaves
	// the message without an action, which the manager refuses with -1.
	IPtr<CmString> action;
	if (category)
	{
		action = commandAction (category, name);
		message->setObject ("Action", action.get (), false);
	}
	return UWindowManager::instance ()->handleMessage (message.get ());
}

int32 menuSelect (int32 tag)
{
	auto message = adoptPtr (new FMessage ("MenuSelect"));
	message->setInt ("Tag", tag);
	return UWindowManager::instance ()->handleMessage (message.get ());
}

class LayoutCommandsTest : public WindowLayoutOperationsTest
{
protected:
	LayoutCommandsTest () { installCommandNames (); }
	void addWorkspaces (int32 count)
	{
		for (int32 i = 0; i < count; i++)
		{
			String name;
			name.format ("W%d", (int)(i + 1));
			// The formatted text is turned wide before text16 is asked for, since makeWorkspace
			// takes a wide name.
			name.toWideString ();
			manager ().getWorkspaces ().append (makeWorkspace (name.text16 (), -1));
		}
	}
};

// Switching layouts on joins the command handlers and registers the
// "Workspaces" key commands once; before it nothing answers.
TEST_F (LayoutCommandsTest, TheSwitchRegistersTheCommandsOnce)
{
	std::vector<std::string> registered;
	std::vector<CmObject*> handlers;
	uiServices ().addCommandHandler = [&] (CmObject* handler) { handlers.push_back (handler); };
	uiServices ().addKeyedCommand = [&] (const char8* category, const char8* name, const UKeyCode& key) {
		registered.push_back (std::string (category) + ":" + name + ":" + std::to_string (key.character) + "," +
		                      std::to_string (key.virtualKey) + "," + std::to_string (key.modifiers));
	};
	// A project is open, so the refusals that follow are due to the switch being off and to
	// nothing else.
	manager ().projectOpened ();
	EXPECT_EQ (interpret ("Workspaces", "New"), -1);
	EXPECT_EQ (menuSelect (1025), -1);
	EXPECT_EQ (manager ().countWorkspaces (), 0);

	UWindowManager::enableLayouts ();
	UWindowManager::enableLayouts ();
	ASSERT_EQ (handlers.size (), 1u);
	EXPECT_EQ (handlers[0], &manager ());
	// Three general commands, nine numbered workspaces and "Workspace X" make 13. The numbered
	// ones fill positions 3 to 11, and their virtual keys run from 25 to 33, that is 24 plus the
	// number.
	ASSERT_EQ (registered.size (), 13u);
	EXPECT_EQ (registered[0], "Workspaces:New:0,24,4");
	EXPECT_EQ (registered[1], "Workspaces:Lock/Unlock Active Workspace:0,24,2");
	EXPECT_EQ (registered[2], "Workspaces:Organize:87,0,0");
	EXPECT_EQ (registered[3], "Workspaces:Workspace 1:0,25,2");
	EXPECT_EQ (registered[11], "Workspaces:Workspace 9:0,33,2");
	EXPECT_EQ (registered[12], "Workspaces:Workspace X:0,24,6");

	bool removed = false;
	// Taken before the release: asking manager () inside the hook could make a new manager while
	// the old one is going.
	UWindowManager* enabled = &manager ();
	uiServices ().removeCommandHandler = [&] (CmObject* handler) { removed = handler == enabled; };
	UWindowManager::releaseInstance ();
	EXPECT_TRUE (removed) << "the manager leaves the handlers when it goes";
}

// Key commands by name and number, positions or IDs; messages that are
// not the manager's answer 0, refusals -1.
TEST_F (LayoutCommandsTest, KeyCommandsReachTheOperations)
{
	UWindowManager::setEnabledForTesting (true);
	UWindowManager& m = manager ();
	addWorkspaces (4);
	// IDs and positions disagree on purpose. "Workspace 3" means position 2 when counting, but
	// position 1 when IDs are used, because the second workspace has ID 3.
	const int32 ids[] = {9, 3, -1, 2};
	for (int32 i = 0; i < 4; i++)
		m.getWorkspace (i)->setId (ids[i]);
	for (int32 id : {5, 2})
	{
		UWindowLayout* layout = makeLayout ({{"Editor", {id, id}}});
		layout->setId (id);
		m.getGlobalLayouts ().append (layout);
	}

	EXPECT_EQ (interpret ("Workspaces", "Workspace 2"), 0) << "no project open";
	m.projectOpened ();
	struct Case
	{
		const char8* category;
		const char8* name;
		bool ids;
		// The starting point is workspace 3 active and no current layout, so 3 and -1 mean that
		// nothing happened. A workspace command without a usable number goes to the first
		// workspace; a layout command without one does nothing. Applying a layout also gives
		// workspace 3 that layout's ID, so the workspace cases that use IDs stand above the layout
		// cases.
		int32 answer, active, current;
	} const cases[] = {
	    {"Workspaces", "Workspace 3", false, 1, 2, -1},
	    {"Workspaces", "Workspace 3", true, 1, 1, -1},
	    {"Workspaces", "Workspace 5", true, 1, 3, -1}, // no workspace has ID 5
	    {"Workspaces", "Workspace 0", false, 1, 0, -1},
	    {"Workspaces", "Workspace", false, 1, 0, -1},
	    {"Workspaces", "Other", false, 1, 0, -1},
	    {"Window Layout", "Layout 0", false, 1, 3, -1},
	    {"Window Layout", "Layout", true, 1, 3, -1},
	    {"Window Layout", "Layout 2", true, 1, 3, 1},
	    {"Window Layout", "Layout 2", false, 1, 3, 1},
	    {"Window Layout", "Layout 1", false, 1, 3, 0},
	    {"Mixer", "Layout 2", false, 0, 3, -1},
	    {nullptr, nullptr, false, -1, 3, -1},
	};
	for (const Case& c : cases)
	{
		// Puts back the starting point, since the previous case may have switched either one. Both
		// setters act directly, without capturing or applying.
		m.setActiveWorkspace (m.getWorkspace (3));
		m.setCurrentLayout (nullptr);
		m.setUseLayoutIDs (c.ids);
		const std::string what = std::string (c.category ? c.category : "-") + ":" + (c.name ? c.name : "-");
		EXPECT_EQ (interpret (c.category, c.name), c.answer) << what;
		EXPECT_EQ (m.getActiveWorkspaceIndex (), c.active) << what;
		EXPECT_EQ (m.getCurrentLayoutIndex (), c.current) << what;
	}

	m.setActiveWorkspace (m.getWorkspace (1));
	EXPECT_EQ (interpret ("Workspaces", "Lock/Unlock Active Workspace"), 1);
	EXPECT_TRUE (m.getActiveWorkspace ()->isLocked ());

	// "New" asks for the name; a cancelled dialog adds nothing.
	UController controller {1};
	scope.postKeyPresses ({0xFF1B});
	// The command counts as done even though the dialog was cancelled; only the unchanged number
	// of workspaces shows it.
	EXPECT_EQ (interpret ("Workspaces", "New"), 1);
	EXPECT_EQ (m.countWorkspaces (), 4);
}

// Menu selections by tag; tags between the ranges are answered and do
// nothing.
TEST_F (LayoutCommandsTest, MenuSelectionsByTag)
{
	UWindowManager::setEnabledForTesting (true);
	UWindowManager& m = manager ();
	addWorkspaces (3);
	m.getGlobalLayouts ().append (makeLayout ({{"Editor", {1, 1}}}));
	m.getGlobalLayouts ().append (makeLayout ({{"Editor", {2, 2}}}));
	m.projectOpened ();
	m.setActiveWorkspace (m.getWorkspace (0));
	// Workspace tags count up from 1026 for position 0, so 1028 is the third workspace. The menu
	// test finds 1027 on the second one.
	EXPECT_EQ (menuSelect (1028), 1);
	EXPECT_EQ (m.getActiveWorkspaceIndex (), 2);
	// Layouts have their own range of tags: 5 selects position 1 in the current layout list.
	EXPECT_EQ (menuSelect (5), 1);
	EXPECT_EQ (m.getCurrentLayoutIndex (), 1);
	EXPECT_EQ (menuSelect (2048), 1);
	EXPECT_TRUE (m.getActiveWorkspace ()->isLocked ());
	for (int32 tag : {1004, 2047, 0})
	{
		EXPECT_EQ (menuSelect (tag), 1) << tag;
		EXPECT_EQ (m.getActiveWorkspaceIndex (), 2) << tag;
		EXPECT_EQ (m.getCurrentLayoutIndex (), 1) << tag;
	}
	auto other = adoptPtr (new FMessage ("Something"));
	EXPECT_EQ (m.handleMessage (other.get ()), 0);
	m.projectClosed ();
	// Without a project a menu selection is refused with -1, whereas a key command answers 0 in
	// the same situation.
	EXPECT_EQ (menuSelect (1026), -1);
}

std::vector<std::string> menuTitles (UMenu* menu)
{
	std::vector<std::string> titles;
	for (int32 i = 0; i < menu->countItems (); i++)
	{
		String title (menu->getItem (i)->getTitle ());
		// Converts a copy of the title, so the menu item keeps its wide text.
		title.toMultiByte ();
		titles.push_back (title.text8 () ? title.text8 () : "");
	}
	return titles;
}

// The Workspaces menu: the lock, new and organize items, at most nine
// workspaces (locked ones with a point, the active one checked) and "More...";
// refilled by updateMenus, empty and disabled while no project is open. The
// Window menu's title carries the active workspace's number.
TEST_F (LayoutCommandsTest, WorkspacesMenuAndWindowTitle)
{
	UController controller {1};
	auto* bar = new UMenuBar;
	bar->createWindowsMenu ();
	controller.setMenuBar (bar); // the controller takes the reference
	UWindowManager::setEnabledForTesting (true);
	UWindowManager& m = manager ();
	addWorkspaces (10);
	m.projectOpened ();

	auto menu = adoptPtr (m.createWorkspacesMenu ());
	std::vector<std::string> titles = menuTitles (menu.get ());
	// Four entries stand before the workspaces, the last of them at position 3 unchecked here;
	// nine workspaces and "More..." follow. The tenth workspace gets no item of its own.
	ASSERT_EQ (titles.size (), 14u);
	EXPECT_EQ (titles[0], "Lock Active Workspace");
	EXPECT_FALSE (menu->getItem (0)->isEnabled ()) << "no active workspace";
	EXPECT_EQ (titles[1], "New Workspace");
	EXPECT_EQ (titles[2], "Organize...");
	EXPECT_EQ (titles[4], "(1) - W1");
	EXPECT_EQ (titles[12], "(9) - W9");
	EXPECT_EQ (titles[13], "More...");
	EXPECT_EQ (menu->getItem (13)->getTag (), 2046);
	EXPECT_EQ (menu->getItem (5)->getTag (), 1027);
	EXPECT_EQ (String (bar->getWindowsMenu ()->getTitle ()), ConstString (u"Window"));

	m.removeWorkspace (9);
	m.setActiveWorkspace (m.getWorkspace (1));
	// setActiveWorkspace only stores the pointer, so the menus have to be refreshed by hand.
	// Toggling the lock and closing the project below do it themselves.
	m.updateMenus ();
	titles = menuTitles (menu.get ());
	ASSERT_EQ (titles.size (), 13u) << "nine workspaces: no More...";
	EXPECT_TRUE (menu->getItem (0)->isEnabled ());
	EXPECT_TRUE (menu->getItem (5)->isChecked ());
	EXPECT_FALSE (menu->getItem (4)->isChecked ());
	EXPECT_EQ (String (bar->getWindowsMenu ()->getTitle ()), ConstString (u"Window (2)"));

	m.toggleWorkspaceLock (1);
	titles = menuTitles (menu.get ());
	EXPECT_EQ (titles[0], "Unlock Active Workspace");
	// The point after the number marks the lock, in the item as well as in the Window menu's
	// title.
	EXPECT_EQ (titles[5], "(2.) - W2");
	EXPECT_EQ (String (bar->getWindowsMenu ()->getTitle ()), ConstString (u"Window (2.)"));

	m.projectClosed ();
	EXPECT_EQ (menu->countItems (), 0);
	EXPECT_FALSE (menu->isEnabled ());
	EXPECT_EQ (String (bar->getWindowsMenu ()->getTitle ()), ConstString (u"Window"));
	EXPECT_TRUE (m.removeWorkspacesMenu (menu.get ()));
	EXPECT_FALSE (m.removeWorkspacesMenu (menu.get ()));
	// Takes the menu bar away while the menus and the controller both still exist.
	controller.setMenuBar (nullptr);
}


// The menu bar's Window menu ends its command items with the Workspaces
// submenu only while layouts are on; a menu that goes leaves the manager.
TEST_F (LayoutCommandsTest, MenuBarGetsTheWorkspacesMenuWhileLayoutsAreOn)
{
	auto plain = adoptPtr (new UMenuBar);
	plain->createWindowsMenu ();
	UMenu* windows = plain->getWindowsMenu ();
	EXPECT_EQ (windows->findItemByTitle (u"Workspaces"), nullptr);

	UWindowManager::setEnabledForTesting (true);
	manager ().projectOpened ();
	addWorkspaces (2);
	auto bar = adoptPtr (new UMenuBar);
	bar->createWindowsMenu ();
	windows = bar->getWindowsMenu ();
	auto* workspaces = dynamic_cast<UMenu*> (windows->findItemByTitle (u"Workspaces"));
	ASSERT_NE (workspaces, nullptr);
	EXPECT_EQ (windows->indexOfItem (workspaces), bar->getWindowsMenu ()->getFirstWindowIndex () - 1);
	// The four leading entries and two workspaces; with fewer than ten there is no "More...".
	EXPECT_EQ (workspaces->countItems (), 6);
	windows->removeItem (workspaces);
	EXPECT_FALSE (manager ().removeWorkspacesMenu (workspaces)) << "forgotten when it went";
}

//------------------------------------------------------------------------
// The organizer
//------------------------------------------------------------------------

class OrganizerTest : public LayoutCommandsTest
{
protected:
	OrganizerTest ()
	{
		UWindowManager::setEnabledForTesting (true);
		addWorkspaces (4);
		for (const char16* name : {u"Record", u"Mix"})
		{
			UWindowLayout* layout = makeTaggedLayout (Point (1, 1), 1);
			layout->setName (name);
			manager ().getGlobalLayouts ().append (layout);
		}
		manager ().projectOpened ();
		manager ().setActiveWorkspace (manager ().getWorkspace (1));
		// Comes last because the organizer takes its starting values from the manager. A test that
		// changes an option first has to make another one, as ValuesAndTables does.
		organizer = adoptPtr (new UWindowManagerController);
	}
	~OrganizerTest () override
	{
		// The tables go before the organizer whose data they show. Teardown has released the
		// manager by now, so the organizer outlives it here and must cope with that.
		workspaceTable = nullptr;
		layoutTable = nullptr;
		organizer = nullptr;
		// A test's handler refers to its local variables, which are gone by now, so it must not
		// stay installed.
		HeadlessServices::setMenuPopupHandler (nullptr);
	}
	UView* build (const char8* name)
	{
		auto element = adoptPtr (new CmString (name));
		// Answers null for a name the organizer does not know. A view comes with a reference for
		// the caller, which buildTables adopts.
		return dynamic_cast<UView*> (organizer->createView (element.get (), nullptr));
	}
	void buildTables ()
	{
		workspaceTable = IPtr<UMatrixView>::adopt (static_cast<UMatrixView*> (build ("workspaceList")));
		layoutTable = IPtr<UMatrixView>::adopt (static_cast<UMatrixView*> (build ("layoutList")));
		// Built without a skin element: the tables get their room here.
		workspaceTable->setFrame (URect (0, 0, 320, 100), false);
		layoutTable->setFrame (URect (0, 0, 320, 100), false);
	}
	// Value 1 is a press of a button or an option switched on, 0 a release or an option switched
	// off. The name must be one the organizer has; a missing value is not caught here.
	void press (const char8* name, int32 value = 1) { organizer->findValue (name)->setValueAndNotify (value); }
	UWindowManagerDef* definitionOf (UMatrixView* table)
	{
		return static_cast<UWindowManagerDef*> (table->getDefinition ());
	}
	/** A click in the cell of the table's column and row. */
	void click (UMatrixView* table, int32 column, int32 row)
	{
		URect cell;
		table->getCellRect (column, row, cell);
		// Calls the cell's edit step directly instead of sending a mouse click, so the selection
		// stays as the test made it. Actions on selected rows need that selection beforehand.
		definitionOf (table)->editCell (cell, column, row, false);
	}

	UController controller {1};
	IPtr<UWindowManagerController> organizer;
	IPtr<UMatrixView> workspaceTable, layoutTable;
};

// The values the template binds, with their tags and starts, and the
// tables: one row per workspace or layout, the active or current one
// selected, the ID column only for workspaces.
TEST_F (OrganizerTest, ValuesAndTables)
{
	manager ().setUseLayoutIDs (true);
	manager ().setCurrentLayout (manager ().getLayout (1));
	// Made again after the options were changed: "useIDs" must start at 1, and the fixture's
	// organizer was built while it was still off.
	organizer = adoptPtr (new UWindowManagerController);
	struct Case
	{
		const char8* name;
		int32 tag, start;
	} const cases[] = {
	    {"newWorkspace", 0, 0},      {"removeWorkspace", 1, 0},  {"activateWorkspace", 2, 0},
	    {"newLayout", 3, 0},         {"removeLayout", 4, 0},     {"restoreLayout", 5, 0},
	    {"workspace2layout", 11, 0}, {"layout2workspace", 10, 0}, {"ok", 9, 0},
	    {"useIDs", 6, 1},            {"keepOpen", 7, 1},         {"projectLayouts", 8, 0},
	    {"autoInstantiateLayouts", 12, 1},
	};
	for (const Case& c : cases)
	{
		UValue* value = organizer->findValue (c.name);
		ASSERT_NE (value, nullptr) << c.name;
		EXPECT_EQ (value->getTag (), c.tag) << c.name;
		EXPECT_EQ (value->getValue (), c.start) << c.name;
	}
	buildTables ();
	ASSERT_NE (workspaceTable, nullptr);
	ASSERT_NE (layoutTable, nullptr);
	EXPECT_EQ (organizer->getWorkspaceTable (), workspaceTable.get ());
	EXPECT_EQ (workspaceTable->getRowCount (), 4);
	EXPECT_EQ (workspaceTable->getColumnCount (), 4);
	EXPECT_EQ (layoutTable->getColumnCount (), 3);
	EXPECT_EQ (layoutTable->getRowCount (), 2);
	EXPECT_TRUE (workspaceTable->isSelected (1));
	EXPECT_TRUE (layoutTable->isSelected (1));
	EXPECT_EQ (build ("somethingElse"), nullptr);
	String text;
	EXPECT_TRUE (definitionOf (layoutTable.get ())->getRowText (0, text));
	EXPECT_EQ (text, String (u"Record"));

	// The title label follows the project-layouts option, and so does the
	// layout table.
	auto label = adoptPtr (new ULabel (URect (0, 0, 200, 20), u"", 0, 0));
	auto element = adoptPtr (new CmString ("layoutsTitle"));
	organizer->viewCreated (label.get (), element.get ());
	EXPECT_EQ (String (label->getName ()), String (u"Workspace Presets (Global)"));
	press ("projectLayouts", 1);
	EXPECT_TRUE (manager ().usesProjectLayouts ());
	EXPECT_EQ (String (label->getName ()), String (u"Workspace Presets (in Project)"));
	// The project's list is empty in this test, so switching to it leaves the table without rows;
	// the two global layouts come back when the option is cleared.
	EXPECT_EQ (layoutTable->getRowCount (), 0);
	press ("projectLayouts", 0);
	EXPECT_EQ (layoutTable->getRowCount (), 2);
	press ("useIDs", 0);
	EXPECT_FALSE (manager ().usesLayoutIDs ());
	press ("autoInstantiateLayouts", 0);
	EXPECT_FALSE (manager ().autoInstantiates ());
}

// "newLayout" adds "Layout %d", selects it and edits its name in place; the
// committed editor renames it. A release of the button does nothing.
TEST_F (OrganizerTest, NewLayoutButtonSelectsAndEditsTheNewRow)
{
	buildTables ();
	press ("newLayout", 0);
	EXPECT_EQ (manager ().countLayouts (), 2);
	press ("newLayout");
	ASSERT_EQ (manager ().countLayouts (), 3);
	EXPECT_EQ (String (manager ().getLayoutName (2)), String (u"Layout 3"));
	EXPECT_EQ (layoutTable->getRowCount (), 3);
	EXPECT_TRUE (layoutTable->isSelected (2));
	// The row that was selected before must have been given up, so that the name editor and later
	// commands concern the new row alone.
	EXPECT_EQ (layoutTable->countSelected (), 1);
	auto* editor = dynamic_cast<UTextEdit*> (layoutTable->getCellEditor ());
	ASSERT_NE (editor, nullptr);
	editor->commitText (u"Strings");
	EXPECT_EQ (String (manager ().getLayoutName (2)), String (u"Strings"));

	press ("newWorkspace");
	ASSERT_EQ (manager ().countWorkspaces (), 5);
	EXPECT_EQ (manager ().getActiveWorkspaceIndex (), 4);
	EXPECT_TRUE (workspaceTable->isSelected (4));
	EXPECT_NE (workspaceTable->getCellEditor (), nullptr);
}

// Removing the selected workspaces skips the active one with one alert;
// removing layouts, converting and activating act on the selection.
TEST_F (OrganizerTest, ButtonsActOnTheSelection)
{
	// Static so that the observer can be a lambda without captures; cleared in the next line
	// because a static keeps its value if the test runs again in the same process.
	static int32 alerts = 0;
	alerts = 0;
	setAlertObserver ([] (UWindow* window) {
		alerts++;
		// The alert is given its close from here, since no user answers it in the test.
		UWindow::postClose (window);
	});
	buildTables ();
	workspaceTable->deselectAll ();
	for (int32 row : {0, 1, 3})
		workspaceTable->select (row);
	// Rows 0, 1 and 3 are selected and row 1 is active. W1 and W4 go, W2 and W3 remain, and the
	// one skipped row gives one alert. Removing from the front without care would shift the later
	// positions and hit the wrong workspace.
	press ("removeWorkspace");
	setAlertObserver (nullptr);
	EXPECT_EQ (alerts, 1);
	ASSERT_EQ (manager ().countWorkspaces (), 2);
	EXPECT_EQ (String (manager ().getWorkspaceName (0)), String (u"W2"));
	EXPECT_EQ (String (manager ().getWorkspaceName (1)), String (u"W3"));
	EXPECT_EQ (workspaceTable->getRowCount (), 2);
	EXPECT_EQ (workspaceTable->countSelected (), 0);

	layoutTable->deselectAll ();
	layoutTable->select (0);
	press ("layout2workspace");
	EXPECT_EQ (manager ().countWorkspaces (), 3);
	EXPECT_EQ (workspaceTable->getRowCount (), 3) << "the manager's change refreshed the table";
	workspaceTable->select (1);
	press ("workspace2layout");
	EXPECT_EQ (manager ().countLayouts (), 3);

	layoutTable->select (0);
	press ("restoreLayout");
	EXPECT_EQ (manager ().getCurrentLayoutIndex (), 0);
	workspaceTable->select (1);
	press ("activateWorkspace");
	EXPECT_EQ (manager ().getActiveWorkspaceIndex (), 1);
	// Layout 0 is still selected and has just become the current one, so this covers removing the
	// current layout through the organizer as well.
	press ("removeLayout");
	EXPECT_EQ (manager ().countLayouts (), 2);
	EXPECT_EQ (manager ().getCurrentLayout (), nullptr);
}

// A click in "Locked" toggles every selected row and opens no menu, also
// while layout IDs are used; a click in "ID" picks the ID from a popup.
TEST_F (OrganizerTest, LockAndIdColumns)
{
	int32 popups = 0;
	int32 choice = -1;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* shown, const Point&) -> UMenuItem* {
		popups++;
		// A choice of -1 stands for a popup dismissed without picking anything.
		return choice >= 0 ? shown->getItem (choice) : nullptr;
	});
	manager ().setUseLayoutIDs (true);
	buildTables ();
	workspaceTable->deselectAll ();
	workspaceTable->select (0);
	workspaceTable->select (2);
	// Rows 0 and 2 are selected and the click lands in row 2: both are locked, and row 1 between
	// them is left alone.
	click (workspaceTable.get (), UWindowManagerDef::kLockedColumn, 2);
	EXPECT_TRUE (manager ().getWorkspace (0)->isLocked ());
	EXPECT_FALSE (manager ().getWorkspace (1)->isLocked ());
	EXPECT_TRUE (manager ().getWorkspace (2)->isLocked ());
	layoutTable->select (1);
	click (layoutTable.get (), UWindowManagerDef::kLockedColumn, 1);
	EXPECT_TRUE (manager ().getLayout (1)->isLocked ());
	EXPECT_EQ (popups, 0) << "the lock column opens no ID menu";

	struct Case
	{
		int32 choice, id;
	} const cases[] = {{8, 7}, {0, -1}, {-1, -1}, {2, 1}};
	for (const Case& c : cases)
	{
		choice = c.choice;
		click (workspaceTable.get (), UWindowManagerDef::kIdColumn, 3);
		EXPECT_EQ (manager ().getWorkspaceId (3), c.id) << c.choice;
	}
	EXPECT_EQ (popups, 4);
	manager ().setUseLayoutIDs (false);
	click (workspaceTable.get (), UWindowManagerDef::kIdColumn, 3);
	EXPECT_EQ (popups, 4) << "no IDs in use: no menu";
}

// The organizer opens once from the skin's template; activating a row with
// keepOpen off closes it, with keepOpen on it stays.
TEST_F (OrganizerTest, OpensOnceFromTheTemplateAndClosesUnlessKeptOpen)
{
	UIWizard skinned;
	// The skin is a local object, so the earlier one is remembered and put back at the end, before
	// this one goes.
	UIWizard* previous = UIWizard::setCurrent (&skinned);
	manager ().openOrganizer ();
	UDesktop* desktop = UDesktop::instance ();
	EXPECT_EQ (desktop->findWindowByControllerClass ("UWindowManagerController"), nullptr) << "no template";
	const std::string skin = R"(<skin><templates>
	  <template name="WindowLayoutManager" size="0,0,320,300">
	    <view name="workspaceList" size="0,0,320,100"/>
	    <view name="layoutList" size="0,100,320,200"/>
	  </template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (skinned.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, context)) << error.text8 ();
	manager ().openOrganizer ();
	UWindow* window = desktop->findWindowByControllerClass ("UWindowManagerController");
	ASSERT_NE (window, nullptr);
	const int32 windows = desktop->countWindows ();
	manager ().openOrganizer ();
	EXPECT_EQ (desktop->countWindows (), windows) << "the open organizer comes to the front";

	// The window has a controller of its own, not the fixture's organizer, so values and tables
	// are taken from this one.
	auto* shown = FCast<UWindowManagerController> (asCmObject (window->getController ()));
	ASSERT_NE (shown, nullptr);
	UMatrixView* table = shown->getWorkspaceTable ();
	ASSERT_NE (table, nullptr);
	EXPECT_EQ (table->getRowCount (), 4);
	shown->findValue ("keepOpen")->setValueAndNotify (1);
	definitionOf (table)->activateRow (2);
	// Runs the platform for a few ticks before looking, so that a close which was merely posted
	// would have taken effect. With keepOpen on, the window must still be open after that.
	scope.platform ().runTicks (3);
	EXPECT_EQ (manager ().getActiveWorkspaceIndex (), 2);
	ASSERT_TRUE (window->isOpen ());
	shown->findValue ("keepOpen")->setValueAndNotify (0);
	table->deselectAll ();
	table->select (3);
	// The key acts on the selected row, so row 3 is selected first; it takes the same way as
	// activating the row directly.
	EXPECT_TRUE (definitionOf (table)->handleKey (UKeyCode (0, kVKeyReturn, 0)));
	scope.platform ().runTicks (3);
	EXPECT_EQ (manager ().getActiveWorkspaceIndex (), 3);
	EXPECT_FALSE (window->isOpen ()) << "closed (a panel is kept hidden)";
	manager ().openOrganizer ();
	// The same window object is shown again, so closing the organizer did not destroy it.
	EXPECT_EQ (desktop->findWindowByControllerClass ("UWindowManagerController"), window);
	EXPECT_TRUE (window->isOpen ()) << "shown again";
	window->doClose ();
	UIWizard::setCurrent (previous);
}


// The organizer hears its manager go and makes no new manager from that
// message; and a gone manager takes its dependents along, so one that never
// let go is not called for the next manager made at the same address (an
// organizer test crashed so in a Release run).
struct ManagerInPlace : UWindowManager
{
	// The object lies in a static buffer, so its last release must run the destructor but free
	// nothing. The destructor is virtual, so this operator is used even when the deletion happens
	// in base-class code.
	static void operator delete (void*) {}
};

TEST_F (OrganizerTest, AGoneManagerTakesItsDependentsAlong)
{
	UWindowManager::releaseInstance ();
	EXPECT_EQ (UWindowManager::existing (), nullptr) << "the organizer made no new manager when it heard it go";

	struct Listener : FObject
	{
		// Records what it hears and keeps its registration on purpose, also when told that the
		// object it depends on is going.
		void update (FUnknown*, int32 message) override { heard.push_back (message); }
		std::vector<int32> heard;
	};
	auto stubborn = IPtr<Listener>::adopt (new Listener);
	// One buffer for two managers in turn, aligned for the type. The second gets exactly the first
	// one's address, which a normal allocation would not guarantee.
	alignas (ManagerInPlace) static unsigned char storage[sizeof (ManagerInPlace)];
	auto* first = new (storage) ManagerInPlace;
	first->addDependent (stubborn.get ());
	// Drops the creator's reference, the only one, so the manager is destroyed here and tells its
	// dependents.
	first->release ();
	ASSERT_EQ (stubborn->heard, (std::vector<int32>{IDependent::kDestroyed}));
	auto* second = new (storage) ManagerInPlace;
	second->release ();
	// Dependents are found by the address of the object. An entry left behind by the first manager
	// would match the second, and the listener would hold two messages instead of one.
	EXPECT_EQ (stubborn->heard.size (), 1u) << "the gone manager's dependent heard its successor go";
}

// The tables' cells: the active workspace's number on light blue, numbers
// grey while layout IDs are used (black otherwise), IDs grey while they are
// not, "-" for a workspace without ID, a blue cross in a locked row's box.
TEST_F (OrganizerTest, CellsDrawNumbersLocksAndIds)
{
	manager ().getWorkspace (2)->setFlag (UWindowLayout::kLocked, true);
	manager ().getWorkspace (0)->setId (4);
	auto window = adoptPtr (new uitest::TestWindow (URect (100, 100, 500, 300), UWindow::kWindowStyle, u"W"));
	buildTables ();
	workspaceTable->addRef (); // the window's reference
	window->addView (workspaceTable.get ());
	ASSERT_TRUE (window->open ());
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	ASSERT_NE (platform, nullptr);
	auto count = [&] (int32 column, int32 row, uint32 argb) {
		URect cell;
		// The cell's place is given within the table; the pixels are counted in the window, so the
		// origin is converted first. Only exact colour matches count, and the tests ask just for
		// some or none.
		workspaceTable->getCellRect (column, row, cell);
		UPoint origin (cell.left, cell.top);
		workspaceTable->getClient ()->localToWindow (origin);
		int32 n = 0;
		for (int32 y = origin.y; y < origin.y + cell.getHeight (); y++)
			for (int32 x = origin.x; x < origin.x + cell.getWidth (); x++)
				n += platform->getPixel (x, y) == argb ? 1 : 0;
		return n;
	};
	// The texts a cell draws, each with its font's colour ("1@ff000000"),
	// drawn into a recording device with a black font current.
	struct FontColours : uitest::RecordingDrawDevice
	{
		tresult setFont (const UFont& newFont) override
		{
			// Remembers the colour of the font in use, because the drawing call itself does not
			// carry it.
			colour = newFont.getColor ().getARGB ();
			return RecordingDrawDevice::setFont (newFont);
		}
		tresult drawString (const char16* text, const URect& r, int32 flags, int32 inset) override
		{
			char hex[16];
			std::snprintf (hex, sizeof (hex), "%08x", colour);
			// Several texts in one cell would be joined by a space, so an empty result means that
			// the cell drew no text.
			texts += (texts.empty () ? "" : " ") + std::string (String (text).text8 ()) + "@" + hex;
			return kResultOk;
		}
		uint32 colour = 0;
		std::string texts;
	};
	auto drawn = [&] (int32 column, int32 row) {
		FontColours recorder;
		auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 400, 100)));
		auto* cellView = new UView (URect (0, 0, 400, 100));
		root->addView (cellView);
		root->setDrawDevice (&recorder);
		{
			// The port lives only in this inner block: it is finished while the recorder is still
			// the root view's drawing device.
			UDrawPort port (cellView);
			UFont black;
			black.setColor (UColor (0));
			port.setFont (black);
			definitionOf (workspaceTable.get ())->drawCell (port, URect (0, 0, 50, 16), column, row);
		}
		root->setDrawDevice (nullptr);
		return recorder.texts;
	};
	char greyText[16];
	// The expected text is made from the palette colour itself, so the test depends on the entry
	// used and not on its shade.
	std::snprintf (greyText, sizeof (greyText), "%08x", UColor (7).getARGB ()); // "gray50"
	const std::string grey = greyText, black = "ff000000";
	const uint32 lightBlue = UColor (19).getARGB ();
	const uint32 blue = UColor (18).getARGB ();
	struct Case
	{
		bool ids;
		std::string number, id, noId;
	} const cases[] = {{false, "1@" + black, "4@" + grey, ""}, {true, "1@" + grey, "4@" + black, "-@" + black}};
	// Number and ID swap their emphasis with the option: without IDs in use the number is black
	// and the ID grey, with them the reverse. The workspace without an ID shows "-" in the second
	// round only.
	for (const Case& c : cases)
	{
		manager ().setUseLayoutIDs (c.ids);
		// The pixels must come from this round. Without a repaint, the counts below would still
		// see what the previous setting drew.
		workspaceTable->invalidate ();
		window->redraw ();
		EXPECT_GT (count (0, 1, lightBlue), 0) << "the active workspace";
		EXPECT_EQ (count (0, 0, lightBlue), 0);
		EXPECT_EQ (drawn (0, 0), c.number) << c.ids;
		EXPECT_EQ (drawn (3, 0), c.id) << c.ids;
		EXPECT_EQ (drawn (3, 3), c.noId) << "'-' for no ID only while IDs are used " << c.ids;
		EXPECT_EQ (drawn (1, 3), "W4@" + black);
		EXPECT_GT (count (2, 2, blue), 0) << "the locked row's cross";
		EXPECT_EQ (count (2, 3, blue), 0);
	}
	window->close ();
}

} // namespace
