// The OpenGL view: a child window (UChildWindow) that owns a platform OpenGL
// context and hands drawing to a client (IOpenGLRenderer). The client hears
// attached when the context is made (the window attached to its parent),
// draw whenever the window draws, and removed when the window is detached,
// which also drops it. Without a native context (no OpenGL on the display)
// attaching answers false and the window draws nothing: the client still
// hears attached and removed, its context answering 1 to every operation,
// but never draw; where the platform has no OpenGL at all it hears nothing.
//
// Class registry: the class ID "28901D25-C19949F1-84BDBFDE-E51AC551" makes an
// OpenGL view of 640 x 480 and answers its IOpenGLView. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/desktop/uchildwindow.h"
#include "ui/platform/iopenglcontext.h"

namespace OpenGL {

class UOpenGLChildWindow : public UChildWindow, public IOpenGLView
{
public:
	DECLARE_ABSTRACT_CMCLASS (UOpenGLChildWindow, UChildWindow)

	/** Style of the OpenGL view: a child window whose platform window shows
	 * the OpenGL drawable. */
	static constexpr uint32 kOpenGLViewStyle = 0x1000200;
	static constexpr int32 kDefaultFormatKind = 14;

	/** Shown, without client or share context, with a new platform context
	 * (none where the platform has no OpenGL). */
	explicit UOpenGLChildWindow (const URect& frame);
	/** The window part, the client and the share context (counted again), a
	 * platform context of its own. */
	UOpenGLChildWindow (const UOpenGLChildWindow& other);
	UOpenGLChildWindow* clone () const override { return new UOpenGLChildWindow (*this); }

	//--- FUnknown: IOpenGLContext (the platform context's), IOpenGLView,
	// then as a window.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UChildWindow::addRef (); }
	uint32 release () override { return UChildWindow::release (); }

	//--- IOpenGLView
	tresult setClient (FUnknown* client) override;
	tresult setShareContext (FUnknown* context) override;
	double getRefreshRate () override;

	/** Sizes the context to the client area, creates it in the platform
	 * window and tells the client attached; the answer is the creation's. */
	bool attached (UView* newParent) override;
	/** Tells the client removed and drops it, then detaches. */
	bool detached (UView* oldParent) override;
	/** The context follows the new size. */
	void setSize (const UPoint& clientSize) override;
	/** drawClient. */
	void draw (const URect& area) override;
	/** The client draws with the context: true; false without a client or
	 * without a native context. */
	bool drawClient ();

	FUnknown* getClient () const { return client.get (); }
	/** The platform context's drawing face (no reference added); null
	 * without a platform context. */
	IOpenGLContext* getContext () const;

private:
	IPtr<IOpenGLPlatformContext> platformContext;
	IPtr<FUnknown> client;
	IPtr<FUnknown> shareContext;
	int32 formatKind = kDefaultFormatKind;
	bool created = false;
};

} // namespace OpenGL
