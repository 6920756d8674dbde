// The editor window of a plug-in device: its top view (a header from the
// skin above the plug-in's own view or the generic editor), the window menu
// of the header and the window factory that stores and restores editor
// windows in window layouts. The device's own operations that build and
// open the window are KpxCtrlEffect's (kpxctrleffect.h).
//
// Main thread only.
#pragma once

#include "ui/menus/umenuvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/windowmanager/uwindowfactory.h"

class KpxCtrlEffect;

/** The top view of an editor window: the header container first, the
 * editor below it. */
class PlugTopBaseView : public UBaseView
{
public:
	DECLARE_CMCLASS (PlugTopBaseView, UBaseView)

	PlugTopBaseView () = default;
	PlugTopBaseView (const URect& size, uint64 style, const char16* title) : UBaseView (size, style, title) {}

	/** An editor that changes its own size takes the header along: the
	 * header gets the editor's width, then the view fits as its base does. */
	bool setChildFrame (UView* child, const URect& newFrame, bool invalidate) override;
	/** The header follows the editor's width whenever the client changes. */
	void clientSizeChanged (const URect& oldClient) override;

private:
	void fitHeaderToEditor ();
};

/** The header's window menu: just before it shows, it borrows the items of
 * the context menu of the view under the mouse in the device's window; they
 * go again after it closed. */
class KpxCtrlEffectWindowMenuValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (KpxCtrlEffectWindowMenuValue, UMenuValue)

	/** The device is not counted (it owns the value). */
	explicit KpxCtrlEffectWindowMenuValue (KpxCtrlEffect* device = nullptr) : device (device) {}

	void beforePopup () override;
	void afterPopup () override;
	/** The context menu of the deepest view at the window point, its items
	 * appended (shared). */
	void prepareMenu (const UPoint& windowPoint);
	void clearMenu ();

private:
	KpxCtrlEffect* device = nullptr;
};

/** Editor windows in window layouts ("KPXFXEditor"): one process-wide
 * instance, registered with the window manager when first asked for. */
class KPXFXEditorFactory : public UWindowFactory
{
public:
	DECLARE_CMCLASS (KPXFXEditorFactory, UWindowFactory)

	/** The registered factory, made at first use. */
	static KPXFXEditorFactory* instance ();

	const char8* getFactoryID () override { return "KPXFXEditor"; }
	/** A window whose controller is a plug-in device. */
	bool ownsWindow (CmObject* window) override;
	/** Editor windows may always be closed by a layout. */
	bool mayCloseWindow (UWindow* window, CmObject* context) override { return true; }
	/** "PlugId" (the device's path, names separated by "\"; older layouts:
	 * "plugNodeID", a 'CONT' tag in either byte order and an archive
	 * string), "userState" (1 document window, 2 floating panel, 4 as
	 * remembered) and "GenericEditor": the device's window, opened or kept
	 * and switched to the stored type, then given its own stored state.
	 * Null for a path naming no plug-in device. */
	UWindow* createWindow (FAttributes* state, CmObject* context) override;
	/** "PlugId", "userState", "GenericEditor", then the window's own state;
	 * false for a window of no plug-in device. */
	bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context) override;

	/** The device in the studio's device tree at the path, or null. */
	static KpxCtrlEffect* findDevice (const String& path);
	/** The path of an older layout's "plugNodeID" block; false when the
	 * block is cut or carries no 'CONT' tag. */
	static bool readLegacyNodeId (const void* data, int32 size, String& path);

	KPXFXEditorFactory (const KPXFXEditorFactory& other) : UWindowFactory (other) {}

private:
	KPXFXEditorFactory () = default;
};
