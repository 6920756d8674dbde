// Layouts with real windows on the headless desktop, through the default
// window seam: what a project does with its window arrangement when it is
// saved and opened again.
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ugeometry.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/uviewtestsupport.h"
#include "ui/windowmanager/uwindowfactory.h"
#include "ui/windowmanager/uwindowlayout.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

/** Owns the windows named by its ID; finds its open window or makes one. */
class NamedWindowFactory : public UWindowFactory
{
public:
	NamedWindowFactory (const char8* id, const char16* name, int32 type) : id (id), name (name), type (type) {}

	const char8* getFactoryID () override { return id; }
	bool ownsWindow (CmObject* object) override
	{
		auto* window = FCast<UWindow> (object);
		return window && window->getName () == ConstString (name);
	}
	bool mayCloseWindow (UWindow* window, CmObject* context) override { return true; }
	UWindow* newWindow (CmObject* context) override
	{
		UDesktop* desktop = UDesktop::instance ();
		for (int32 i = 0; desktop && i < desktop->countWindows (); i++)
			if (ownsWindow (desktop->getWindowAt (i)))
				return desktop->getWindowAt (i);
		return make ();
	}
	/** A new window; its first reference is the one closing gives up, the
	 * factory keeps another until the test ends. */
	UWindow* make ()
	{
		auto* window = new uitest::TestWindow (URect (0, 0, 200, 100), UWindow::kWindowStyle, name, type);
		made.push_back (IPtr<UWindow>::share (window));
		return window;
	}

	const char8* id;
	const char16* name;
	int32 type;
	std::vector<IPtr<UWindow>> made;
};

UPoint positionOf (UWindow* window)
{
	UPoint where;
	window->getPosition (where);
	return where;
}

class WindowLayoutDesktopTest : public ::testing::Test
{
protected:
	void TearDown () override
	{
		controller.getDesktop ()->closeAllWindows ();
		for (auto& factory : {mixer, editor})
			UWindowManager::withdrawFactory (factory.get ());
		UWindowManager::releaseInstance ();
	}

	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<NamedWindowFactory> mixer = IPtr<NamedWindowFactory>::adopt (new NamedWindowFactory ("Mixer", u"Mixer", 1));
	IPtr<NamedWindowFactory> editor = IPtr<NamedWindowFactory>::adopt (new NamedWindowFactory ("Editor", u"Editor", 0));
};

TEST_F (WindowLayoutDesktopTest, ArrangementComesBackAfterWindowsMovedAndClosed)
{
	UWindow* editorWindow = editor->make ();
	UWindow* mixerWindow = mixer->make ();
	ASSERT_TRUE (editorWindow->open ());
	ASSERT_TRUE (mixerWindow->open ());
	editorWindow->setPosition (UPoint (100, 120));
	mixerWindow->setPosition (UPoint (500, 300));

	UWindowManager& manager = *UWindowManager::instance ();
	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (manager.captureLayout (nullptr));
	ASSERT_EQ (layout->countStates (), 2);
	EXPECT_EQ (layout->getState (0)->getFactoryId (), ConstString ("Mixer")); // floating first
	EXPECT_EQ (layout->getScreenWidth (), 1920);

	// The arrangement changes: the mixer closes, the editor moves and comes
	// to the front.
	EXPECT_TRUE (mixerWindow->requestClose ());
	editorWindow->setPosition (UPoint (10, 10));
	editorWindow->activateWindow ();
	ASSERT_FALSE (controller.getDesktop ()->containsWindow (mixerWindow));

	ASSERT_TRUE (layout->apply (nullptr));
	UDesktop* desktop = controller.getDesktop ();
	ASSERT_EQ (desktop->countWindows (), 2);
	UWindow* front = desktop->getWindowAt (0);
	EXPECT_EQ (front->getName (), ConstString (u"Mixer"));
	EXPECT_EQ (positionOf (front), UPoint (500, 300));
	EXPECT_EQ (positionOf (editorWindow), UPoint (100, 120));
	EXPECT_FALSE (desktop->isApplyingLayout ());
}

TEST_F (WindowLayoutDesktopTest, ProjectWindowOpensThroughTheLayoutOrPlainly)
{
	UWindow* editorWindow = editor->make ();
	UWindow* mixerWindow = mixer->make ();
	ASSERT_TRUE (editorWindow->open ());
	ASSERT_TRUE (mixerWindow->open ());
	mixerWindow->setPosition (UPoint (400, 200));
	editorWindow->setPosition (UPoint (50, 60));
	UWindowManager& manager = *UWindowManager::instance ();
	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (manager.captureLayout (nullptr));
	controller.getDesktop ()->closeAllWindows ();
	ASSERT_EQ (controller.getDesktop ()->countWindows (), 0);

	// Opening the project again: its window (not yet open) is restored from
	// the layout, then the rest of the layout comes back.
	UWindow* reopened = editor->make ();
	EXPECT_TRUE (manager.restoreWithLayout (reopened, nullptr, layout.get ()));
	EXPECT_TRUE (reopened->isOpen ());
	EXPECT_EQ (positionOf (reopened), UPoint (50, 60));
	EXPECT_EQ (controller.getDesktop ()->countWindows (), 2);
	EXPECT_FALSE (manager.isTransferringState ());

	// Without a layout the window just opens and becomes the front window.
	controller.getDesktop ()->closeAllWindows ();
	UWindow* plain = editor->make ();
	EXPECT_FALSE (manager.restoreWithLayout (plain, nullptr, nullptr));
	EXPECT_TRUE (plain->isOpen ());
	EXPECT_EQ (controller.getDesktop ()->getWindowAt (0), plain);
}

// A project shown in the main window (no window of its own): its layout
// opens the mixer where it was saved; without a layout nothing opens.
TEST_F (WindowLayoutDesktopTest, ProjectWithoutWindowOfItsOwnOpensTheLayoutsWindows)
{
	UWindow* mixerWindow = mixer->make ();
	ASSERT_TRUE (mixerWindow->open ());
	mixerWindow->setPosition (UPoint (300, 150));
	UWindowManager& manager = *UWindowManager::instance ();
	IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (manager.captureLayout (nullptr));
	controller.getDesktop ()->closeAllWindows ();

	EXPECT_FALSE (manager.applyProjectLayout (nullptr, nullptr));
	EXPECT_EQ (controller.getDesktop ()->countWindows (), 0);
	EXPECT_TRUE (manager.applyProjectLayout (nullptr, layout.get ()));
	ASSERT_EQ (controller.getDesktop ()->countWindows (), 1);
	EXPECT_EQ (positionOf (controller.getDesktop ()->getWindowAt (0)), UPoint (300, 150));
	EXPECT_FALSE (manager.isTransferringState ());
}

} // namespace
