// The desktop's native side of a plug-in editor's rectangle: a drawing area
// with a native child X window of its own in the layer of native widgets
// over the window's content (DesktopWindow::addNativeChild), kept at the
// rectangle; the editor reparents its own window into it under the platform
// type kPlugViewX11Window (getNativeView answers the window id). Only the
// FUnknown interface is answered. Releasing the last reference destroys the
// area and its X window at once.
//
// Main thread only; the reference count alone is atomic.
#pragma once

#include "ui/platform/iplugviewwrapper.h"

#include <atomic>

typedef struct _GtkWidget GtkWidget;

class DesktopWindow;

class CocoaPlugViewWrapper final : public IPlugViewWrapperView
{
public:
	/** Null when the view's window has no desktop window with content. */
	static CocoaPlugViewWrapper* create (UView* plugView);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override;
	uint32 release () override;

	void* getNativeView () override;
	void setRect (const Rect& windowRect) override;
	const char8* getPlatformType () override { return kPlugViewX11Window; }
	tresult attachedView (FUnknown*) override { return kNotImplemented; }
	tresult removedView (FUnknown*) override { return kNotImplemented; }

	GtkWidget* getWidget () const { return area; }
	/** The X window id of the container. */
	unsigned long getWindowId () const;

private:
	CocoaPlugViewWrapper (DesktopWindow* window);
	~CocoaPlugViewWrapper ();

	std::atomic<uint32> refCount{1};
	DesktopWindow* window;
	GtkWidget* area = nullptr;
};
