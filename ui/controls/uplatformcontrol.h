// UPlatformControl: a control whose pixels and input belong to a native
// widget. The widget exists only while the control is attached to an open
// window: attaching makes it at the control's place and hands it the value
// and the disabled state; title, enabling, value, focus and rectangle follow
// the view; detaching releases it. Without a widget every call to it is
// skipped, so a detached control is inert but safe.
//
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"

class IPlatformControl;

class UPlatformControl : public UControl
{
public:
	DECLARE_CMCLASS (UPlatformControl, UControl)

	/** Marked as backed by a native object (it wants its ancestors' moves
	 * and sizes). */
	UPlatformControl ();
	UPlatformControl (const URect& size, const char16* name, UValue* value, uint32 style);
	/** A copy starts without a widget. */
	UPlatformControl (const UPlatformControl& other);
	~UPlatformControl () override;

	IPlatformControl* getWidget () const { return widget; }

	/** The value's change also reaches the widget. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The widget draws itself. */
	void draw (const URect& area) override {}
	bool invalidateRect (const URect& area) override;
	bool redrawRect (const URect& area) override { return true; }
	/** Nothing when unchanged; else the view, then the widget. */
	void setEnabled (bool state) override;
	void onFocusGained () override;
	void onFocusLost () override;
	void setName (const char16* text) override;
	void moved () override;
	void clientSizeChanged (const URect& oldClient) override;
	void ancestorSizeChanged () override { moved (); }
	/** Only in an open window: makes the widget (in a "noactivate" window
	 * the control stops taking the focus); false without window or widget. */
	bool attached (UView* newParent) override;
	/** Releases the widget first. */
	bool detached (UView* oldParent) override;

protected:
	IPlatformControl* widget = nullptr;
	bool widgetEnabled = true; // what the widget was told

	void releaseWidget ();
	/** Tells the widget the view's enabled state when it differs. */
	void pushEnabled ();
	/** The client rectangle in window coordinates. */
	Rect windowRect () const;
};
