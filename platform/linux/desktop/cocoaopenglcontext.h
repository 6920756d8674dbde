// OpenGL contexts of the desktop on GLX: a double-buffered RGBA context with
// a 24-bit depth buffer (Xvfb's software renderer is accepted: nothing asks
// for acceleration), drawing into a child X window of its own with the
// configuration's visual inside the window's content view, at the size last
// set. Without GLX on the display, or without a matching configuration,
// create answers false and every operation answers 1 (no native context).
// A context made without a window has no drawable: it can hold objects and
// share them.
//
// Main thread, except lock and unlock (an FLock), which any thread may take
// around its use of the context.
#pragma once

#include "core/flock.h"
#include "objects/cmobject.h"
#include "ui/platform/iopenglcontext.h"

typedef struct _XDisplay Display;

namespace OpenGL {

class CocoaOpenGLContext : public CmObject, public IOpenGLContext, public IOpenGLPlatformContext
{
public:
	DECLARE_ABSTRACT_CMCLASS (CocoaOpenGLContext, CmObject)

	explicit CocoaOpenGLContext (int32 kind = 14);
	~CocoaOpenGLContext () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IOpenGLContext
	int32 getKind () override { return kind; }
	tresult makeCurrent () override;
	tresult clearCurrent () override;
	tresult getSize (Point& out) override;
	tresult flushBuffer () override;
	IOpenGLContext* createSharedContext () override;
	tresult lock () override;
	tresult unlock () override;

	//--- IOpenGLPlatformContext
	bool create (IPlatformWindow* window, int32 kind, FUnknown* share) override;
	void setSize (const Point& size) override;

	/** create on a display and inside a parent X window (0: no drawable). */
	bool createOn (Display* display, unsigned long parent, CocoaOpenGLContext* share);
	bool hasNativeContext () const { return context != nullptr; }
	unsigned long getDrawable () const { return drawable; }

private:
	int32 kind;
	Point size{1, 1};
	FLock contextLock{"OpenGL context"};
	Display* display = nullptr;
	void* context = nullptr;    // GLXContext
	void* config = nullptr;     // GLXFBConfig
	unsigned long drawable = 0; // our X window, 0 without one
	unsigned long colormap = 0;
};

} // namespace OpenGL
