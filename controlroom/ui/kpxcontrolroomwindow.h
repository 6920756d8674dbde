// The two views of the control room: the control-room mixer window (three
// skin-built areas around the strip row, its sections switched by the
// device's view values) and the compact overview built from one skin
// template. The device makes them (KpxControlRoomDevice::openWindow) and
// keeps at most one of each; both follow the device's changes.
//
// Skin templates: "KPXControlRoomAreaLeft", "KPXControlRoomAreaMiddle",
// "KPXControlRoomAreaRight" (the window's areas, with the device as their
// controller) and "KpxControlRoomOverview" (the overview's content, with a
// controller that forwards to the device).
//
// Threads: main thread only.
#pragma once

#include "editors/mixer/pmixerwindow.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controllers/iviewstorage.h"
#include "ui/views/ubaseview.h"

class FAttributes;
class KpxControlRoomDevice;
class UValue;

//------------------------------------------------------------------------
/** The channels of the control-room window: studios (kind 12), phones (15)
 * and the control room (14). */
class PControlRoomFilter : public PMixerChannelFilter
{
public:
	bool accepts (PMixerChannel* channel) override;
};

//------------------------------------------------------------------------
/** The control-room mixer window ("Control Room Mixer"): a mixer window of
 * the device's strips between the three areas. */
class KpxControlRoomWindow : public PMixerWindow
{
public:
	DECLARE_CMCLASS (KpxControlRoomWindow, PMixerWindow)

	/** The section values' names, in field order. */
	static constexpr int32 kSectionCount = 6;

	explicit KpxControlRoomWindow (KpxControlRoomDevice* device = nullptr);
	KpxControlRoomWindow (const KpxControlRoomWindow& other);
	~KpxControlRoomWindow () override;

	/** The strips of the control-room kinds (12, 15, 14) and the three areas
	 * anew; then arranged and sized. */
	void rebuild ();
	/** Left area, strips, middle area, right area, top-aligned. */
	void arrangeAreas ();
	/** The sum of the widths by the strips' height, fixed as the limits. */
	void sizeToContent ();
	/** The mixer window's sizing: sizeToContent. */
	void fitSizeLimits () override;
	/** "extended1", "extended2", "leftarea", "rightarea" (0 when missing). */
	bool storeViewState (FAttributes& attributes);
	bool restoreViewState (FAttributes& attributes);

	void updateFrom (CmObject* sender, int32 message) override;
	/** "ContextMenu" with a "Menu": the base view's items, then a submenu
	 * "Window" of the section commands (checked by their values; "Show
	 * Meters" only while the extended section shows), then the device's
	 * items (the message marked "loopfix"); the device's answer. */
	int32 handleMessage (FMessage* message) override;
	/** The window controller's messages: "Before Close" and "ContextMenu"
	 * are answered 1 (the menu is built by handleMessage); "Interpret" goes
	 * to the device first; the rest to handleMessage. */
	int32 handleControllerMessage (FMessage* message);

	UView* getLeftArea () const { return areas[0]; }
	UView* getMiddleArea () const { return areas[1]; }
	UView* getRightArea () const { return areas[2]; }
	UView* getStripContainer () const;
	KpxControlRoomDevice* getDevice () const { return device; }

private:
	UView* makeArea (int32 index);
	void dropAreas ();
	void watchSections (bool on);

	KpxControlRoomDevice* device = nullptr; ///< borrowed; the window is its dependent
	PControlRoomFilter filter;
	UView* areas[3] = {};                   ///< owned (subviews)
	UValue* sections[kSectionCount] = {};   ///< counted; the window is their dependent
	class KpxControlRoomWindowController* windowController = nullptr; ///< counted (the view holds another)
};

//------------------------------------------------------------------------
/** The controller of the control-room window: its messages and its part of
 * the window's stored state go to the window (0 and nothing once the window
 * went); it has no values. */
class KpxControlRoomWindowController : public FController, public IViewStorage
{
public:
	DECLARE_CMCLASS (KpxControlRoomWindowController, FController)

	explicit KpxControlRoomWindowController (KpxControlRoomWindow* window = nullptr) : window (window) {}
	KpxControlRoomWindowController (const KpxControlRoomWindowController& other)
	: FController (other), IViewStorage (), window (other.window)
	{
	}

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FController::addRef (); }
	uint32 release () override { return FController::release (); }

	int32 handleControllerMessage (FMessage* message) override;
	UValue* findValue (const char8* name) override { return nullptr; }
	void saveViewState (UView* view, FAttributes& attributes) override;
	void restoreViewState (UView* view, FAttributes& attributes) override;

	KpxControlRoomWindow* getWindow () const { return window; }
	void forgetWindow () { window = nullptr; }

private:
	KpxControlRoomWindow* window; ///< borrowed; the window tells when it goes
	bool busy = false;
};

//------------------------------------------------------------------------
/** The control-room overview ("Control Room Overview"). */
class KpxControlRoomOverview : public UBaseView
{
public:
	DECLARE_CMCLASS (KpxControlRoomOverview, UBaseView)

	explicit KpxControlRoomOverview (KpxControlRoomDevice* device = nullptr);
	KpxControlRoomOverview (const KpxControlRoomOverview& other);
	~KpxControlRoomOverview () override;

	static constexpr const char8* kUpdateContent = "UpdateContent";

	/** The content anew from "KpxControlRoomOverview"; the view takes its size. */
	void rebuildContent ();
	/** A change of the device posts "UpdateContent" to the overview (once
	 * while one waits). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "UpdateContent": the waiting ones are withdrawn and the content is
	 * built anew (1). */
	int32 handleMessage (FMessage* message) override;

	UView* getContent () const { return content; }
	KpxControlRoomDevice* getDevice () const { return device; }

private:
	KpxControlRoomDevice* device = nullptr; ///< borrowed; the overview is its dependent
	UView* content = nullptr;               ///< owned (a subview)
	class ForwardingController* forward = nullptr; ///< counted
};
