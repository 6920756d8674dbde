/*
 * Wraps a GLX context and, when a window is given, a child X window it draws into. The entry
 * points meet in createOn, which picks the configuration, makes the context and then the drawable;
 * create finds the parent X window first, while createSharedContext passes no parent. The display,
 * context and drawable stored there steer the later calls: without a context, making current,
 * clearing and flushing answer kResultFalse, and without a drawable resizing only records the
 * size.
 */
#include "platform/linux/desktop/cocoaopenglcontext.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "platform/linux/desktop/desktopwindow.h"

#include <GL/glx.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace OpenGL {

DEFINE_ABSTRACT_FCLASS (CocoaOpenGLContext, &CmObject::metaClass, 1);

CocoaOpenGLContext::CocoaOpenGLContext (int32 contextKind) : kind (contextKind) {}

namespace
{

// The class registry's stand-alone context: made without a window (kind 14,
// no share context) and answered as its IOpenGLContext (the caller's
// reference); without OpenGL on the display it has no native context.
FUnknown* openGLContextCreate ()
{
	auto context = IPtr<CocoaOpenGLContext>::adopt (new CocoaOpenGLContext (14));
	context->create (nullptr, 14, nullptr);
	void* face = nullptr;
	// queryInterface adds the caller's reference; the IPtr drops its own on return, so exactly one
	// is left.
	if (context->queryInterface (IOpenGLContext::iid.toTUID (), &face) != kResultOk)
		return nullptr;
	return static_cast<IOpenGLContext*> (face);
}

const char kOpenGLContextClassId[16] = {'\x25', '\xd0', '\x54', '\x1a', '\x9a', '\x57', '\x4a', '\x35',
                                        '\x87', '\x8e', '\xee', '\xa8', '\x86', '\xb6', '\x00', '\x11'};
MetaClass openGLContextRecord (nullptr, openGLContextCreate, kOpenGLContextClassId, nullptr, 0);

} // namespace

CocoaOpenGLContext::~CocoaOpenGLContext ()
{
	// The display is set only once createOn has made a context, so without it there is nothing to
	// release.
	if (!display)
		return;
	// The drawable may be gone with its parent's X window already (a child
	// window's content destroyed first): the errors of its release are
	// trapped, never the process's end.
	GdkDisplay* gdk = gdk_x11_lookup_xdisplay (display);
	if (gdk)
		gdk_x11_display_error_trap_push (gdk);
	if (context)
	{
		// GLX puts off destroying a context that is still current, so it is unbound from this
		// thread first.
		if (glXGetCurrentContext () == static_cast<GLXContext> (context))
			glXMakeContextCurrent (display, None, None, nullptr);
		glXDestroyContext (display, static_cast<GLXContext> (context));
	}
	if (drawable)
		XDestroyWindow (display, drawable);
	if (colormap)
		XFreeColormap (display, colormap);
	XFlush (display);
	if (gdk)
		gdk_x11_display_error_trap_pop_ignored (gdk);
}

tresult CocoaOpenGLContext::queryInterface (const TUID _iid, void** obj)
{
	if (IOpenGLContext::iid.equals (_iid))
	{
		// Each interface is a separate base with its own address, so the cast must come before the
		// pointer is stored as void.
		addRef ();
		*obj = static_cast<IOpenGLContext*> (this);
		return kResultOk;
	}
	if (IOpenGLPlatformContext::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IOpenGLPlatformContext*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool CocoaOpenGLContext::create (IPlatformWindow* window, int32, FUnknown* share)
{
	GdkDisplay* gdk = gdk_display_get_default ();
	if (!gdk || !GDK_IS_X11_DISPLAY (gdk))
		return false;
	unsigned long parent = 0;
	if (window)
	{
		// The window's own content view (a child window's own view).
		auto* desktop = dynamic_cast<DesktopWindow*> (window);
		GtkWidget* content = desktop ? desktop->getContentView () : nullptr;
		if (!content)
			return false;
		// A widget has no GdkWindow until it is realized, and GDK may keep a child window without
		// an X window until a native one is asked for.
		gtk_widget_realize (content);
		GdkWindow* native = gtk_widget_get_window (content);
		if (!native || !gdk_window_ensure_native (native))
			return false;
		parent = GDK_WINDOW_XID (native);
	}
	auto* shared = dynamic_cast<CocoaOpenGLContext*> (share);
	gdk_x11_display_error_trap_push (gdk);
	bool made = createOn (GDK_DISPLAY_XDISPLAY (gdk), parent, shared);
	// X errors arrive late; popping the trap waits for the server, so a refused request inside
	// createOn turns the answer to false.
	if (gdk_x11_display_error_trap_pop (gdk) != 0)
		made = false;
	return made;
}

bool CocoaOpenGLContext::createOn (Display* x, unsigned long parent, CocoaOpenGLContext* share)
{
	// An object takes one context in its life: a second call answers false and leaves the first
	// untouched.
	if (!x || context)
		return false;
	int errorBase = 0;
	int eventBase = 0;
	if (!glXQueryExtension (x, &errorBase, &eventBase))
		return false; // the display has no OpenGL
	const int attributes[] = {GLX_X_RENDERABLE, True,  GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
	                          GLX_DOUBLEBUFFER, True,  GLX_RED_SIZE,      8,              GLX_GREEN_SIZE,  8,
	                          GLX_BLUE_SIZE,    8,     GLX_DEPTH_SIZE,    24,             None};
	int count = 0;
	GLXFBConfig* configs = glXChooseFBConfig (x, DefaultScreen (x), attributes, &count);
	if (!configs || count == 0)
	{
		if (configs)
			XFree (configs);
		return false;
	}
	// The array is only a list of handles; the chosen handle stays valid after it is freed.
	GLXFBConfig chosen = configs[0];
	XFree (configs);
	// GLX shares objects only within one display connection; a share from another display, or one
	// without a context, gives an unshared context instead of a failure.
	GLXContext shared = share && share->display == x ? static_cast<GLXContext> (share->context) : nullptr;
	GLXContext made = glXCreateNewContext (x, chosen, GLX_RGBA_TYPE, shared, True);
	if (!made)
		return false;
	display = x;
	context = made;
	config = chosen;
	if (parent)
	{
		XVisualInfo* visual = glXGetVisualFromFBConfig (x, chosen);
		if (visual)
		{
			// The visual may differ from the parent's. X then refuses a window that inherits its
			// colormap or border, so both are set explicitly.
			colormap = XCreateColormap (x, parent, visual->visual, AllocNone);
			XSetWindowAttributes set{};
			set.colormap = colormap;
			set.border_pixel = 0;
			set.background_pixmap = None;
			drawable = XCreateWindow (x, parent, 0, 0, (unsigned)std::max (size.x, 1), (unsigned)std::max (size.y, 1),
			                          0, visual->depth, InputOutput, visual->visual, CWColormap | CWBorderPixel | CWBackPixmap,
			                          &set);
			// Clicks go through to the content view below.
			XSelectInput (x, drawable, 0);
			XMapWindow (x, drawable);
			XFree (visual);
		}
	}
	XFlush (x);
	return true;
}

void CocoaOpenGLContext::setSize (const Point& newSize)
{
	size = newSize;
	if (display && drawable)
	{
		// X refuses a window side of zero, so a size of 0 x 40 makes a 1 x 40 window, while
		// getSize still answers 0 x 40.
		XResizeWindow (display, drawable, (unsigned)std::max (size.x, 1), (unsigned)std::max (size.y, 1));
		XFlush (display);
	}
}

tresult CocoaOpenGLContext::makeCurrent ()
{
	if (!context)
		return kResultFalse;
	return glXMakeContextCurrent (display, drawable, drawable, static_cast<GLXContext> (context)) ? kResultOk
	                                                                                               : kResultFalse;
}

tresult CocoaOpenGLContext::clearCurrent ()
{
	if (!context)
		return kResultFalse;
	glXMakeContextCurrent (display, None, None, nullptr);
	return kResultOk;
}

tresult CocoaOpenGLContext::getSize (Point& out)
{
	out = size;
	return kResultOk;
}

tresult CocoaOpenGLContext::flushBuffer ()
{
	if (!context)
		return kResultFalse;
	if (drawable)
		glXSwapBuffers (display, drawable);
	else
		glFlush ();
	return kResultOk;
}

IOpenGLContext* CocoaOpenGLContext::createSharedContext ()
{
	if (!context)
		return nullptr;
	auto* copy = new CocoaOpenGLContext (kind);
	copy->size = size;
	// Parent 0 means the copy gets no drawable; the copied size only serves its getSize. The
	// caller owns the returned reference.
	if (!copy->createOn (display, 0, this))
	{
		copy->release ();
		return nullptr;
	}
	return copy;
}

tresult CocoaOpenGLContext::lock ()
{
	// No method here takes this lock itself, so callers must hold it around their whole use and
	// pair it with unlock.
	contextLock.lock ();
	return kResultOk;
}

tresult CocoaOpenGLContext::unlock ()
{
	contextLock.unlock ();
	return kResultOk;
}

} // namespace OpenGL
