// OpenGL contexts on GLX (skips without a display): a context in a window
// draws what its client clears to and shows it with the buffer swap; a
// context without a window shares objects; on a second display started
// without GLX, creation fails and every operation answers 1. The OpenGL
// view: its client draws in place in its host window, and hears attached
// and removed; the registry's stand-alone context.
#include "platform/linux/desktop/desktoptestsupport.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "platform/linux/desktop/cocoaopenglcontext.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/desktop/uopenglchildwindow.h"
#include "ui/desktop/uopenglrenderertestsupport.h"
#include "ui/views/uviewtestsupport.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>
#include <unistd.h>

namespace
{

using namespace desktoptest;
using OpenGL::CocoaOpenGLContext;

// A client that clears to green and shows it.
void clearToGreen (OpenGL::IOpenGLContext* context)
{
	context->lock ();
	if (context->makeCurrent () == kResultOk)
	{
		glClearColor (0.0f, 1.0f, 0.0f, 1.0f);
		glClear (GL_COLOR_BUFFER_BIT);
		context->flushBuffer ();
		glFinish ();
		context->clearCurrent ();
	}
	context->unlock ();
}

} // namespace

TEST (OpenGLContext, AContextInAWindowDrawsAndShowsItsBackBuffer)
{
	DESKTOP_TEST_NEEDS_DISPLAY ();
	DesktopScope scope;
	auto window = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (100, 100, 300, 250), 0, u"gl", UWindow::kPopupWindow));
	window->open ();
	DesktopWindow* platform = platformWindowOf (window.get ());
	ASSERT_TRUE (pumpUntil ([&] { return platform && gtk_widget_get_mapped (platform->getWidget ()); }));

	auto context = IPtr<CocoaOpenGLContext>::adopt (new CocoaOpenGLContext);
	EXPECT_EQ (context->makeCurrent (), kResultFalse) << "no native context yet";
	EXPECT_EQ (context->getKind (), 14);
	context->setSize (Point (120, 80));
	ASSERT_TRUE (context->create (platform, 14, nullptr)) << "Xvfb's GLX renders in software";
	EXPECT_EQ (context->create (platform, 14, nullptr), false) << "made once";
	ASSERT_EQ (context->lock (), kResultOk);
	ASSERT_EQ (context->makeCurrent (), kResultOk);
	glClearColor (0.0f, 1.0f, 0.0f, 1.0f);
	glClear (GL_COLOR_BUFFER_BIT);
	EXPECT_EQ (context->flushBuffer (), kResultOk);
	glFinish ();
	EXPECT_EQ (context->clearCurrent (), kResultOk);
	context->unlock ();
	EXPECT_EQ (screenPixelBecomes (150, 140, 0x00FF00), 0x00FF00) << "inside the context's 120 x 80";
	EXPECT_NE (screenPixel (250, 220), 0x00FF00) << "outside it";
	Point size;
	context->getSize (size);
	EXPECT_EQ (size, Point (120, 80));

	// A shared context without a drawable holds objects for both.
	auto shared = IPtr<OpenGL::IOpenGLContext>::adopt (context->createSharedContext ());
	ASSERT_NE (shared, nullptr);
	shared->getSize (size);
	EXPECT_EQ (size, Point (120, 80));
	context = nullptr;
	window->doClose ();
}

TEST (OpenGLContext, ADisplayWithoutGLXMakesNoContext)
{
	DESKTOP_TEST_NEEDS_DISPLAY ();
	// A second virtual display of our own, without the GLX extension.
	const std::string name = ":" + std::to_string (150 + getpid () % 700);
	int server = startTool ({"Xvfb", name, "-extension", "GLX", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
	ASSERT_GT (server, 0);
	Display* other = nullptr;
	for (int i = 0; i < 100 && !other; i++)
	{
		other = XOpenDisplay (name.c_str ());
		if (!other)
			pumpFor (50);
	}
	ASSERT_NE (other, nullptr) << "the second Xvfb did not start";
	CocoaOpenGLContext context;
	EXPECT_FALSE (context.createOn (other, DefaultRootWindow (other), nullptr));
	EXPECT_FALSE (context.hasNativeContext ());
	EXPECT_EQ (context.makeCurrent (), kResultFalse);
	EXPECT_EQ (context.flushBuffer (), kResultFalse);
	EXPECT_EQ (context.clearCurrent (), kResultFalse);
	EXPECT_EQ (context.createSharedContext (), nullptr);
	XCloseDisplay (other);
	stopTool (server);
}

TEST (OpenGLContext, TheOpenGLViewsClientDrawsInPlaceInItsHostWindow)
{
	DESKTOP_TEST_NEEDS_DISPLAY ();
	DesktopScope scope;
	auto host = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"host", UWindow::kPopupWindow));
	ASSERT_TRUE (openOnScreen (host.get (), false));

	auto* view = new OpenGL::UOpenGLChildWindow (URect (20, 30, 140, 110));
	auto renderer = IPtr<uitest::LoggingOpenGLRenderer>::adopt (new uitest::LoggingOpenGLRenderer);
	renderer->onDraw = clearToGreen;
	view->setClient (static_cast<CmObject*> (renderer.get ()));
	host->addView (view); // attached: the context is made and the client told
	ASSERT_NE (view->getPlatformWindow (), nullptr);
	EXPECT_EQ (renderer->log, (std::vector<std::string>{"attached"}));
	ASSERT_NE (view->getContext (), nullptr);
	Point size;
	view->getContext ()->getSize (size);
	EXPECT_EQ (size, Point (120, 80)) << "the client area";
	view->open ();
	pumpFor (200);
	ASSERT_TRUE (view->drawClient ());
	// Read once the client's drawing shows in its place (its corners green).
	std::vector<uint32> pixels = screenPixelsWhen (100, 100, 300, 200, [] (const std::vector<uint32>& p) {
		return p[32 * 300 + 22] == 0x00FF00u && p[108 * 300 + 138] == 0x00FF00u;
	});
	ASSERT_EQ (pixels.size (), 300u * 200u);
	auto at = [&] (int x, int y) { return pixels[(size_t)y * 300 + x]; };
	EXPECT_EQ (at (22, 32), 0x00FF00u) << "in place in the host's content";
	EXPECT_EQ (at (138, 108), 0x00FF00u);
	EXPECT_NE (at (18, 28), 0x00FF00u);
	EXPECT_NE (at (142, 112), 0x00FF00u);

	host->removeView (view); // detached: the client told and dropped
	EXPECT_EQ (renderer->log.back (), "removed");
	EXPECT_EQ (view->getClient (), nullptr);
	EXPECT_EQ (view->getPlatformWindow (), nullptr);
	view->release ();
	host->doClose ();
}

TEST (OpenGLContext, TheRegistrysStandAloneContextHasANativeContext)
{
	DESKTOP_TEST_NEEDS_DISPLAY ();
	DesktopScope scope;
	const char contextId[16] = {'\x25', '\xd0', '\x54', '\x1a', '\x9a', '\x57', '\x4a', '\x35',
	                            '\x87', '\x8e', '\xee', '\xa8', '\x86', '\xb6', '\x00', '\x11'};
	FUnknown* made = ClassFactory::instance ()->createInstance (contextId);
	ASSERT_NE (made, nullptr);
	auto context = IPtr<OpenGL::IOpenGLContext>::adopt (static_cast<OpenGL::IOpenGLContext*> (made));
	EXPECT_EQ (context->getKind (), 14);
	EXPECT_EQ (context->makeCurrent (), kResultOk) << "made without a window";
	EXPECT_EQ (context->clearCurrent (), kResultOk);
}
