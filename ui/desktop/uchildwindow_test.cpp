/*
 * Checks child windows, wrapped views and the OpenGL view on the headless platform. The tests
 * build small view trees in a host window, then attach, move, remove or destroy parts and compare
 * frames, parents and handles. Views made with plain new hand their reference to the parent
 * through addView, and removeView gives it back, so the addRef and release calls around them must
 * stay paired.
 */
#include "ui/desktop/uchildwindow.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uopenglchildwindow.h"
#include "ui/desktop/uopenglrenderertestsupport.h"
#include "ui/platform/iplatformwindow.h"
#include "platform/headless/headlessplatform.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>


namespace
{

struct ChildWindowTest : ::testing::Test
{
	// Declared before the controller, so it is set up first and torn down last.
	uitest::HeadlessScope scope;
	UController controller{1};
};

} // namespace

// Follows a child window from its defaults through resizing to attachment, first in a host without
// a platform window and then in an open one.
TEST_F (ChildWindowTest, ItsSizeParentHandleAndPlatformWindowFollowItsAttachment)
{
	auto loose = IPtr<UChildWindow>::adopt (new UChildWindow);
	EXPECT_EQ (loose->getFrame (), URect (0, 0, 800, 600));
	EXPECT_FALSE (loose->isShown ());
	EXPECT_EQ (loose->getWindowType (), UWindow::kChildWindow);
	EXPECT_FALSE (loose->keepsOnScreen ());
	URect limits;
	loose->getSizeLimits (limits);
	EXPECT_EQ (limits.right, 2147483647);
	EXPECT_EQ (limits.bottom, 2147483647);

	auto child = IPtr<UChildWindow>::adopt (new UChildWindow (nullptr, URect (20, 10, 120, 60), 0, u"child"));
	EXPECT_EQ (child->getChildSize (), UPoint (100, 50));
	// setFrame leaves the child size at 100 x 50 although the frame is now 110 x 60, which is what
	// lets the next call show that the child size decides.
	child->setFrame (URect (25, 15, 135, 75), false);
	child->setChildSize (100, 50);
	EXPECT_EQ (child->getFrame (), URect (25, 15, 135, 75)) << "the same child size changes nothing";
	// From the corner (25, 15), 150 x 70 ends at (175, 85).
	child->setChildSize (150, 70);
	EXPECT_EQ (child->getFrame (), URect (25, 15, 175, 85)) << "resized from its top left corner";
	EXPECT_EQ (child->getChildSize (), UPoint (150, 70));

	// In a window that has no platform window yet: no handle, no window.
	auto closed = IPtr<uitest::TestWindow>::adopt (new uitest::TestWindow (URect (0, 0, 300, 200), 0, u"host"));
	child->addRef (); // the parent's
	closed->addView (child.get ());
	// The host has no platform window to give a handle, so attaching must leave both the handle
	// and the child's platform window null.
	child->attached (closed.get ());
	EXPECT_EQ (child->getParentHandle (), nullptr);
	EXPECT_EQ (child->getPlatformWindow (), nullptr);
	child->detached (closed.get ());
	closed->removeView (child.get ());
	child->release ();

	// In an open window: the parent's native window, a platform window of
	// its own and the desktop's list, all gone again when it is detached.
	auto host = uitest::openFilledWindow (URect (100, 100, 400, 300), 0xFFFF0000, u"Host");
	// This reference goes to the host and comes back with removeView; the smart pointer's own
	// keeps the child alive for the checks after the release.
	child->addRef ();
	host->addView (child.get ());
	ASSERT_NE (host->getPlatformWindow (), nullptr);
	EXPECT_EQ (child->getParentHandle (), host->getPlatformWindow ()->getNativeWindow ());
	EXPECT_NE (child->getPlatformWindow (), nullptr);
	EXPECT_TRUE (UDesktop::instance ()->containsWindow (child.get ()));
	host->removeView (child.get ());
	child->release ();
	EXPECT_EQ (child->getParentHandle (), nullptr);
	EXPECT_EQ (child->getPlatformWindow (), nullptr);
	EXPECT_FALSE (UDesktop::instance ()->containsWindow (child.get ()));
	host->doClose ();
}

// Takes one view through wrapping, layout, removal of its home parent, unwrapping and destruction
// of the wrapper; each stage starts from the state the last one left.
TEST_F (ChildWindowTest, AWrappedViewLivesInAChildWindowOverItsPlaceholderAndComesBack)
{
	auto host = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFFFF0000, u"Host");
	auto* home = new UView (URect (20, 30, 320, 230)); // the window's
	host->addView (home);
	auto* content = new UView (URect (10, 20, 110, 70)); // the home parent's
	content->setSizeMode (UView::kAttachLeft | UView::kAttachRight);
	home->addView (content);

	auto wrapper = IPtr<UWrapViewIntoChildWindow>::adopt (new UWrapViewIntoChildWindow (content));
	EXPECT_EQ (wrapper->getHomeParent (), home);
	ASSERT_TRUE (wrapper->wrap ());
	EXPECT_FALSE (wrapper->wrap ()) << "already in the child window";
	EXPECT_EQ (content->getParent (), wrapper.get ());
	EXPECT_EQ (content->getFrame (), URect (0, 0, 100, 50));
	EXPECT_EQ (content->getSizeMode (), 0u);
	// The home parent's corner (20, 30) plus the view's (10, 20) gives (30, 50), and the size
	// stays 100 x 50.
	EXPECT_EQ (wrapper->getFrame (), URect (30, 50, 130, 100)) << "the home place in window coordinates";
	UView* placeholder = wrapper->getPlaceholder ();
	ASSERT_NE (placeholder, nullptr);
	EXPECT_EQ (placeholder->getParent (), home);
	EXPECT_EQ (placeholder->getFrame (), URect (10, 20, 110, 70));
	EXPECT_EQ (placeholder->getSizeMode (), UView::kAttachLeft | UView::kAttachRight);
	// The placeholder opened the window in the host's native window.
	ASSERT_NE (wrapper->getPlatformWindow (), nullptr);
	EXPECT_TRUE (wrapper->isShown ());
	EXPECT_EQ (HeadlessPlatform::getChildWindowParent (wrapper.get ()), host->getPlatformWindow ()->getNativeWindow ());

	// The home parent's layout stretches the placeholder; a move of the home
	// parent moves it in the window: the child window follows both.
	home->setFrame (URect (20, 30, 370, 230), true);
	EXPECT_EQ (placeholder->getFrame (), URect (10, 20, 160, 70));
	EXPECT_EQ (wrapper->getFrame (), URect (30, 50, 180, 100));
	EXPECT_EQ (content->getFrame (), URect (0, 0, 150, 50));
	// The size stays 350 x 200 and only the corner moves, by (40, 10). The placeholder's own frame
	// does not change, so this covers the path through moved.
	home->setFrame (URect (60, 40, 410, 240), true);
	EXPECT_EQ (wrapper->getFrame (), URect (70, 60, 220, 110));

	// Taking the home parent out of the window closes the child window;
	// putting it back opens it again.
	ASSERT_TRUE (host->removeView (home));
	EXPECT_FALSE (wrapper->isShown ());
	host->addView (home);
	EXPECT_TRUE (wrapper->isShown ());

	// Back at the placeholder's latest frame, with its size mode.
	ASSERT_TRUE (wrapper->unwrap ());
	EXPECT_FALSE (wrapper->unwrap ());
	EXPECT_EQ (content->getParent (), home);
	EXPECT_EQ (content->getFrame (), URect (10, 20, 160, 70));
	EXPECT_EQ (content->getSizeMode (), UView::kAttachLeft | UView::kAttachRight);
	// The one child left is the content itself.
	EXPECT_EQ (home->countChildren (), 1) << "the placeholder left";
	EXPECT_EQ (wrapper->getPlaceholder (), nullptr);
	EXPECT_FALSE (wrapper->isShown ());

	// Wrapped again and destroyed: the view comes home and nothing of the
	// placeholder is left behind.
	ASSERT_TRUE (wrapper->wrap ());
	// Dropping the wrapper runs its destructor, which has to unwrap by itself.
	wrapper = nullptr;
	EXPECT_EQ (content->getParent (), home);
	EXPECT_EQ (home->countChildren (), 1);

	auto loose = IPtr<UWrapViewIntoChildWindow>::adopt (new UWrapViewIntoChildWindow (new UView));
	EXPECT_FALSE (loose->wrap ()) << "no home parent";
	// Gives back the reference from new; the wrapper still holds its own.
	loose->getWrappedView ()->release ();
	auto* unplaced = new UView (URect (0, 0, 10, 10));
	auto windowless = IPtr<UView>::adopt (new UView (URect (0, 0, 50, 50)));
	windowless->addView (unplaced);
	// The wrapper is a temporary that is destroyed at the end of this statement; the view stays
	// owned by its parent.
	EXPECT_FALSE (UWrapViewIntoChildWindow (unplaced).wrap ()) << "the home parent has no window";
	host->doClose ();
}

// Makes the view by class ID as a component would, then checks that drawing fails first without a
// client and later without a context.
TEST_F (ChildWindowTest, TheRegistrysOpenGLViewDrawsNothingWithoutClientOrContext)
{
	const char viewId[16] = {'\x28', '\x90', '\x1d', '\x25', '\xc1', '\x99', '\x49', '\xf1',
	                         '\x84', '\xbd', '\xbf', '\xde', '\xe5', '\x1a', '\xc5', '\x51'};
	FUnknown* made = ClassFactory::instance ()->createInstance (viewId);
	ASSERT_NE (made, nullptr);
	void* face = nullptr;
	ASSERT_EQ (made->queryInterface (OpenGL::IOpenGLView::iid.toTUID (), &face), kResultOk);
	// queryInterface gave a reference of its own, so the first one can go; adopt takes over the
	// second.
	made->release ();
	auto view = IPtr<OpenGL::IOpenGLView>::adopt (static_cast<OpenGL::IOpenGLView*> (face));
	// Holds only because the class registered under this ID is UOpenGLChildWindow; a static cast
	// does not check it.
	auto* window = static_cast<OpenGL::UOpenGLChildWindow*> (view.get ());
	EXPECT_EQ (window->getFrame (), URect (0, 0, 640, 480));
	EXPECT_EQ (window->getStyle (), OpenGL::UOpenGLChildWindow::kOpenGLViewStyle);
	EXPECT_EQ (window->getWindowType (), UWindow::kChildWindow);
	EXPECT_FALSE (window->drawClient ()) << "no client";
	EXPECT_EQ (view->getRefreshRate (), 0.0) << "the headless platform has no display modes";

	// The headless platform has no OpenGL: attaching answers false and the
	// client never draws; detaching drops it.
	auto renderer = IPtr<uitest::LoggingOpenGLRenderer>::adopt (new uitest::LoggingOpenGLRenderer);
	view->setClient (static_cast<CmObject*> (renderer.get ()));
	auto host = uitest::openFilledWindow (URect (100, 100, 400, 300), 0xFFFF0000, u"Host");
	window->addRef ();
	host->addView (window);
	EXPECT_NE (window->getPlatformWindow (), nullptr);
	EXPECT_EQ (window->getContext (), nullptr);
	EXPECT_FALSE (window->drawClient ());
	host->removeView (window);
	window->release ();
	EXPECT_EQ (window->getClient (), nullptr);
	// The test's own reference keeps the renderer readable after the view has dropped it as
	// client.
	EXPECT_TRUE (renderer->log.empty ());
	host->doClose ();
}

// Guards the copy constructor of the placeholder, which must leave the window pointer null.
TEST_F (ChildWindowTest, ACopyOfThePlaceholderDrivesNoWindow)
{
	auto host = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFFFF0000, u"Host");
	auto* content = new UView (URect (10, 20, 110, 70)); // the window's
	host->addView (content);
	auto wrapper = IPtr<UWrapViewIntoChildWindow>::adopt (new UWrapViewIntoChildWindow (content));
	ASSERT_TRUE (wrapper->wrap ());
	auto* placeholder = static_cast<UWrapViewIntoChildWindow::RemoveObserver*> (wrapper->getPlaceholder ());
	auto copy = IPtr<UWrapViewIntoChildWindow::RemoveObserver>::adopt (placeholder->clone ());
	EXPECT_EQ (copy->getWrapWindow (), nullptr) << "only the placeholder the window made is cleared by it";
	// Only the original's pointer is cleared here. Had the copy taken the pointer too, destroying
	// the copy below would call close on a window that is gone.
	wrapper = nullptr; // unwraps and goes
	EXPECT_EQ (content->getParent (), host.get ());
	copy = nullptr; // closes nothing
	host->doClose ();
}
