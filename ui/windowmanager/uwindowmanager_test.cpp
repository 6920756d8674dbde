#include "ui/windowmanager/uwindowmanager.h"

#include "core/classfactory.h"
#include "core/iptr.h"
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

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

std::string text (const ConstString& s)
{
	return s.text8 () ? s.text8 () : "";
}

/** A window that stores a tag and its position, and remembers the tag it was
 * restored with. */
class TestWindow : public UWindow
{
public:
	TestWindow (const char16* name, int32 tag) : UWindow (URect (0, 0, 200, 100), 0, name), tag (tag) {}

	int32 getWindowType () const override { return kDocumentWindow; }

	bool storeAttributes (FAttributes& attributes) override
	{
		attributes.setInt ("Tag", tag);
		UPoint where (framePosition);
		attributes.storeObject ("Position", &where);
		if (minimized)
			attributes.setInt ("Minimized", 1);
		return true;
	}
	bool loadAttributes (FAttributes& attributes) override
	{
		attributes.getInt32 ("Tag", loadedTag);
		return true;
	}

	int32 tag;
	int32 loadedTag = -1;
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
		int32 type = 0;
		UWindow* owner = nullptr;
		int32 state = 0;
		bool panel = false;
		bool sizable = true;
		bool refusesClose = false;
		bool pendingMaximize = false;
		bool collecting = false;
		Point position {0, 0};
		Point size {400, 300};
	};

	TestHost () : previous (WindowLayoutHost::install (this)) {}
	~TestHost () override { WindowLayoutHost::install (previous); }

	void show (UWindow* window, Props p)
	{
		props[window] = p;
		windows.push_back (window);
	}
	Props& of (UWindow* window) { return props[window]; }
	std::string joinedLog () const
	{
		std::string all;
		for (const std::string& line : log)
			all += (all.empty () ? "" : " ") + line;
		return all;
	}
	static std::string nameOf (UWindow* window) { return text (window->getName ()); }

	int32 countWindows () override { return (int32)windows.size (); }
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
	void setWindowState (UWindow* window, int32 state) override
	{
		props[window].state = state;
		log.push_back ("state " + nameOf (window) + "=" + std::to_string (state));
	}
	void activate (UWindow* window) override
	{
		std::erase (windows, window);
		windows.insert (windows.begin (), window);
		log.push_back ("activate " + nameOf (window));
	}
	void requestClose (UWindow* window) override
	{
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
		log.push_back (std::string ("collect ") + (state ? "on" : "off"));
	}
	void redraw (UWindow* window) override { log.push_back ("redraw"); }
	void setStateRestored (UWindow* window) override { log.push_back ("restored-mark"); }
	void open (UWindow* window) override
	{
		log.push_back ("open " + nameOf (window));
		if (!isOnDesktop (window))
		{
			props.try_emplace (window);
			windows.insert (windows.begin (), window);
		}
	}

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
	TestFactory (const char8* id, TestHost* host = nullptr) : id (id), host (host) {}

	const char8* getFactoryID () override { return id; }
	bool ownsWindow (CmObject* object) override
	{
		auto* window = FCast<UWindow> (object);
		return window && id && text (window->getName ()).rfind (id, 0) == 0;
	}
	bool mayCloseWindow (UWindow* window, CmObject* context) override { return mayClose; }
	UWindow* newWindow (CmObject* context) override
	{
		for (UWindow* window : host ? host->windows : std::vector<UWindow*> ())
			if (ownsWindow (window))
				return window;
		made.push_back (IPtr<TestWindow>::adopt (new TestWindow (String (id).text16 (), 0)));
		return made.back ().get ();
	}
	bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context) override
	{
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
		UWindowManager::releaseInstance ();
		UWindowManager::setEnabledForTesting (false);
	}

	TestFactory* factory (const char8* id, TestHost* host = nullptr)
	{
		factories.push_back (IPtr<TestFactory>::adopt (new TestFactory (id, host)));
		return factories.back ().get ();
	}
	TestWindow* window (const char16* name, int32 tag = 0)
	{
		windows.push_back (IPtr<TestWindow>::adopt (new TestWindow (name, tag)));
		return windows.back ().get ();
	}
	UWindowManager& manager () { return *UWindowManager::instance (); }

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
		layout->addState (state);
	}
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
	EXPECT_EQ (manager ().countFactories (), 3);
}

TEST_F (WindowManagerTest, RestoringThroughAFactoryCollectsLoadsMarksAndOpens)
{
	TestHost host;
	TestFactory* editors = factory ("Editor", &host);
	FAttributes state;
	state.setInt ("Tag", 42);
	UWindow* made = editors->createWindow (&state, nullptr);
	ASSERT_NE (made, nullptr);
	EXPECT_EQ (static_cast<TestWindow*> (made)->loadedTag, 42);
	EXPECT_EQ (host.joinedLog (), "collect on restored-mark collect off redraw open Editor");

	// A window already collecting keeps collecting and is not redrawn.
	host.log.clear ();
	host.of (made).collecting = true;
	EXPECT_TRUE (editors->restoreWindow (made, &state));
	EXPECT_EQ (host.joinedLog (), "collect on restored-mark collect on open Editor");
}

//------------------------------------------------------------------------
// Plug-in factories
//------------------------------------------------------------------------
class PlugFactory : public IWindowFactory, public FObject
{
public:
	PlugFactory (const char8* id, bool excludes) : id (id), excludes (excludes) {}
	tresult queryInterface (const TUID _iid, void** obj) override { return FObject::queryInterface (_iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	const char8* getFactoryID () override { return id; }
	bool excludesWindow (IWindow* window) override
	{
		asked = window;
		return excludes;
	}
	FUnknown* createWindow (FUnknown* context) override
	{
		if (!makeWindow)
			return new FObject;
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
	made->release ();

	// A native factory of the same ID, registered first, is never released
	// by a plug-in's unregistration.
	TestFactory* native = factory ("Plug");
	IPtr<PlugFactory> plug = IPtr<PlugFactory>::adopt (new PlugFactory ("Plug", false));
	EXPECT_EQ (plugManager->registerWindowFactory (plug.get ()), kResultOk);
	EXPECT_EQ (plugManager->registerWindowFactory (nullptr), kResultFalse);
	EXPECT_EQ (manager ().countFactories (), 2);
	auto* wrapper = FCast<UPlugWindowFactory> (manager ().factoryAt (1));
	ASSERT_NE (wrapper, nullptr);
	EXPECT_STREQ (wrapper->getFactoryID (), "Plug");

	// Ownership by the window's name; the new window must be a UWindow.
	UWindow* plugWindow = wrapper->newWindow (nullptr);
	ASSERT_NE (plugWindow, nullptr);
	IPtr<UWindow> keep = IPtr<UWindow>::adopt (plugWindow);
	EXPECT_TRUE (wrapper->ownsWindow (plugWindow));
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
	EXPECT_EQ (manager ().factoryAt (0), native);
	EXPECT_EQ (plugManager->unregisterWindowFactory (plug.get ()), kResultFalse);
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
	factory ("C")->storeResult = false;
	TestWindow* a = window (u"A", 1);
	TestWindow* b = window (u"B", 2);
	TestWindow* c = window (u"C", 3);
	host.show (a, {.type = 0});
	host.show (b, {.type = 1});
	host.show (c, {.type = 1});
	host.show (window (u"Unowned"), {.type = 1});
	host.show (window (u"A modal"), {.type = 2});

	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (manager ().captureLayout (nullptr));
	ASSERT_EQ (layout->countStates (), 2);
	EXPECT_EQ (text (layout->getState (0)->getFactoryId ()), "B");
	EXPECT_EQ (text (layout->getState (1)->getFactoryId ()), "A");
	EXPECT_EQ (layout->getState (1)->getState ()->getInt64Value ("Tag"), 1);
	ASSERT_EQ (layout->getZOrder ().count (), 2);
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
	EXPECT_EQ (text (layout->getState (0)->getFactoryId ()), "Palette");
	EXPECT_EQ (text (layout->getState (1)->getFactoryId ()), "Tool");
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
		manager ().removeFactory (editors);
	}
}

TEST_F (WindowManagerTest, ApplyClosesWindowsTheLayoutLacksWhenTheirFactoryAgrees)
{
	TestHost host;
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
	host.maximizedMode = true;

	IPtr<UWindowLayout> layout =
	    IPtr<UWindowLayout>::adopt (makeLayout ({{"Doc", {}}, {"Panel", {}}, {"Other", {}}, {"Hidden", {}}}));
	// State 2 (Other) in front, then state 0 (Doc); entries 9 and -1 (as a
	// damaged file may hold them) lie outside the states.
	for (int32 entry : {2, 1, 0, 9, -1, 3})
		layout->getZOrder ().add (entry);
	host.log.clear ();
	ASSERT_TRUE (layout->apply (nullptr));
	std::vector<std::string> activations;
	for (const std::string& line : host.log)
		if (line.rfind ("activate", 0) == 0 || line.rfind ("state", 0) == 0)
			activations.push_back (line);
	const std::vector<std::string> expected = {"activate Doc", "activate Other", "activate Panel", "state Other=2"};
	EXPECT_EQ (activations, expected);
	EXPECT_EQ (host.windows.front (), panel);
	EXPECT_FALSE (host.of (doc).pendingMaximize);
}

TEST_F (WindowManagerTest, ApplyRefusesAnUncapturedLayoutOrANestedApply)
{
	TestHost host;
	factory ("Editor", &host);
	UWindowLayout fresh;
	EXPECT_FALSE (fresh.apply (nullptr));

	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (makeLayout ({{"Editor", {}}}));
	host.setApplyingLayout (true);
	EXPECT_FALSE (layout->apply (nullptr));
	host.setApplyingLayout (false);
	EXPECT_TRUE (layout->apply (nullptr));
	EXPECT_FALSE (host.isApplyingLayout ());
}

TEST_F (WindowManagerTest, RestoreWithLayoutRestoresTheProjectWindowOrOpensItPlainly)
{
	TestHost host;
	factory ("Project", &host);
	factory ("Mixer", &host);
	TestWindow* project = window (u"Project", 0);
	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (makeLayout ({{"Mixer", {}}, {"Project", {}}}));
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
	layout->addRef ();
	manager ().getGlobalLayouts ().append (layout.get ());
	manager ().getGlobalLayouts ().append (new UWindowLayout);
	manager ().setUseLayoutIDs (true);
	manager ().setAutoInstantiate (false);
	ASSERT_TRUE (manager ().saveSettings ());

	UWindowManager::releaseInstance ();
	ASSERT_TRUE (manager ().loadSettings ());
	ASSERT_EQ (manager ().countLayouts (), 2);
	UWindowLayout* read = manager ().getLayout (0);
	EXPECT_EQ (text (read->getName ()), "Mixing");
	EXPECT_EQ (read->getId (), 3);
	EXPECT_TRUE (read->isLocked ());
	EXPECT_TRUE (read->isCaptured ());
	EXPECT_EQ (read->getScreenWidth (), 1920);
	EXPECT_EQ (read->getScreenHeight (), 1200);
	ASSERT_EQ (read->countStates (), 2);
	Rect frame;
	String name;
	ASSERT_TRUE (read->getStateFrame (1, frame, name));
	EXPECT_EQ (text (name), "Editor");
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
			FNewArchive archive (stream.get (), true);
			stream->writeInt32 (c.version);
			if (c.version == 3)
				stream->writeInt16 (1);
			writeStringToArchive (ConstString (u"Old"), archive);
			stream->writeInt32 (c.states);
			for (int32 i = 0; i < std::min (c.states, 5); i++)
				if (c.version == 3)
				{
					writeStringToArchive (ConstString ("Mixer"), archive);
					stream->writeInt32 (c.legacyLength);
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
		if (!c.reads)
			continue;
		EXPECT_EQ (text (layout.getName ()), "Old") << c.what;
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
		FNewArchive archive (stream.get (), true);
		ASSERT_TRUE (manager ().store (archive));
		ASSERT_TRUE (storeLayoutList (archive, manager ().getGlobalLayouts ()));
		stream->writeInt32 (1);
		stream->writeInt32 (2); // a manager of a later version
	}
	stream->seek (0, 0);
	FNewArchive archive (stream.get (), false);
	UWindowManager copy;
	copy.beginStateTransfer ();
	ASSERT_TRUE (copy.load (archive));
	EXPECT_EQ (copy.getGlobalLayouts ().count (), 3);
	EXPECT_TRUE (copy.usesProjectLayouts ());
	EXPECT_TRUE (copy.autoInstantiates ());
	EXPECT_TRUE (copy.isTransferringState ()); // not a stored bit
	IPtr<UWindowLayout> selected = IPtr<UWindowLayout>::adopt (copy.readLegacyLayout (archive));
	ASSERT_NE (selected, nullptr);
	EXPECT_EQ (text (selected->getName ()), "Selected");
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
	EXPECT_EQ (m.indexOfId (4, false), 0);
	EXPECT_EQ (m.indexOfId (-1, false), 1);
	EXPECT_EQ (m.indexOfId (4, true), -1);
	EXPECT_EQ (m.getLayout (3), nullptr);
	EXPECT_EQ (m.getLayoutId (-1), -1);
	EXPECT_EQ (String (m.getLayoutName (7)), ConstString (u"Not found"));
	EXPECT_EQ (String (m.getWorkspaceName (0)), ConstString (u"Not found"));
	EXPECT_EQ (m.getActiveWorkspaceIndex (), -1);

	EXPECT_FALSE (m.toggleLayoutLock (5));
	EXPECT_FALSE (m.isModified ());
	EXPECT_TRUE (m.toggleLayoutLock (1));
	EXPECT_TRUE (m.getLayout (1)->isLocked ());
	EXPECT_TRUE (m.isModified ());

	// Switching lists forgets the current layout.
	m.setCurrentLayout (m.getLayout (2));
	EXPECT_EQ (m.getCurrentLayoutIndex (), 2);
	EXPECT_TRUE (m.isCurrentLayout (2));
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
	EXPECT_NE (m.getWorkspace (0), m.getLayout (0));
	EXPECT_EQ (m.getActiveWorkspaceIndex (), 0);
	EXPECT_EQ (m.getProjectLayouts ().at (1), m.getGlobalLayouts ().at (1));

	m.setActiveWorkspace (m.getWorkspace (2));
	FAttributes kept;
	m.storeProjectLayouts (kept);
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
	one.setObject ("Workspaces", workspaceSet, true);
	ASSERT_TRUE (m.loadProjectLayouts (one));
	ASSERT_EQ (m.countWorkspaces (), 3);
	EXPECT_EQ (String (m.getWorkspaceName (1)), ConstString (u"Mix"));
	EXPECT_EQ (m.getActiveWorkspaceIndex (), -1);

	// AutoInstantiate without global layouts: one workspace "Main".
	m.getGlobalLayouts ().removeAll ();
	m.resetWorkspaces ();
	ASSERT_EQ (m.countWorkspaces (), 1);
	EXPECT_EQ (String (m.getWorkspaceName (0)), ConstString (u"Main"));
	EXPECT_EQ (m.getActiveWorkspaceIndex (), 0);
}

} // namespace
