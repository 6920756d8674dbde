// OpenGL contexts of the platform: IOpenGLContext is what an OpenGL client
// draws with, IOpenGLPlatformContext what the framework's OpenGL view makes
// the native context with, IOpenGLRenderer what a client offers,
// IOpenGLView the OpenGL view of a window. Results of
// the context's operations: 0 done, 1 no native context yet. Main thread,
// except that lock and unlock serialise the users of one native context.
#pragma once

#include "core/funknown.h"
#include "core/rect.h"

class IPlatformWindow;

namespace OpenGL {

class IOpenGLContext : public FUnknown
{
public:
	virtual int32 getKind () = 0;
	virtual tresult makeCurrent () = 0;
	virtual tresult clearCurrent () = 0;
	virtual tresult getSize (Point& size) = 0;
	/** Shows the back buffer. */
	virtual tresult flushBuffer () = 0;
	/** A new context sharing this one's objects, at its size (the caller's
	 * reference); null without a native context. */
	virtual IOpenGLContext* createSharedContext () = 0;
	virtual tresult lock () = 0;
	virtual tresult unlock () = 0;

	static constexpr FUID iid{0x7A1C5E93, 0x3B8D4F20, 0x96E4A1C7, 0x0D5B2F68};

protected:
	~IOpenGLContext () = default;
};

class IOpenGLPlatformContext : public FUnknown
{
public:
	/** Makes the native context for the window's content (null: a context
	 * without a drawable of its own), sharing the objects of share when it
	 * is a context of this platform; false when the display offers no
	 * OpenGL or no suitable pixel format. */
	virtual bool create (IPlatformWindow* window, int32 kind, FUnknown* share) = 0;
	virtual void setSize (const Point& size) = 0;

	static constexpr FUID iid{0x4E9B2D71, 0xC8A34E05, 0xB27F9163, 0x58E0AC4D};

protected:
	~IOpenGLPlatformContext () = default;
};

class IOpenGLRenderer : public FUnknown
{
public:
	virtual tresult attached (IOpenGLContext* context) = 0;
	virtual tresult removed (IOpenGLContext* context) = 0;
	virtual tresult draw (IOpenGLContext* context) = 0;

	static constexpr FUID iid{0x91F0D3A6, 0x5C274B8E, 0xA3D61E09, 0x7B4C82F5};

protected:
	~IOpenGLRenderer () = default;
};

/** The OpenGL view of a window (UOpenGLChildWindow): the client that draws
 * (an IOpenGLRenderer, counted), the context whose objects a new context
 * shares (counted), and the refresh rate of the display the view is on. */
class IOpenGLView : public FUnknown
{
public:
	virtual tresult setClient (FUnknown* client) = 0;
	virtual tresult setShareContext (FUnknown* context) = 0;
	virtual double getRefreshRate () = 0;

	static constexpr FUID iid{0x3C6A91E2, 0x0F7B4D58, 0x8E21B4C9, 0x6A05D37F};

protected:
	~IOpenGLView () = default;
};

/** A new platform context of the linked platform, not created yet (the
 * caller's reference); null where the platform has no OpenGL. */
IOpenGLPlatformContext* createOpenGLPlatformContext (int32 kind);

/** Hertz of display n's mode; 0 for an invalid n or a platform without
 * displays. */
double getDisplayRefreshRate (int32 n);

} // namespace OpenGL
