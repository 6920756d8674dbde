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

#include "ui/views/ubaseview.h"

class FAttributes;
class KpxControlRoomDevice;
class UValue;

//------------------------------------------------------------------------
/** The control-room mixer window ("Control Room Mixer"). */
class KpxControlRoomWindow : public UBaseView
{
public:
	DECLARE_CMCLASS (KpxControlRoomWindow, UBaseView)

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
	/** "extended1", "extended2", "leftarea", "rightarea" (0 when missing). */
	bool storeViewState (FAttributes& attributes);
	bool restoreViewState (FAttributes& attributes);

	void updateFrom (CmObject* sender, int32 message) override;

	UView* getLeftArea () const { return areas[0]; }
	UView* getMiddleArea () const { return areas[1]; }
	UView* getRightArea () const { return areas[2]; }
	UView* getStripContainer () const { return strips; }
	KpxControlRoomDevice* getDevice () const { return device; }

private:
	UView* makeArea (int32 index);
	void dropAreas ();
	void watchSections (bool on);

	KpxControlRoomDevice* device = nullptr; ///< borrowed; the window is its dependent
	UView* strips = nullptr;                ///< owned (a subview)
	UView* areas[3] = {};                   ///< owned (subviews)
	UValue* sections[kSectionCount] = {};   ///< counted; the window is their dependent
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

	/** The content anew from "KpxControlRoomOverview"; the view takes its size. */
	void rebuildContent ();
	void updateFrom (CmObject* sender, int32 message) override;

	UView* getContent () const { return content; }
	KpxControlRoomDevice* getDevice () const { return device; }

private:
	KpxControlRoomDevice* device = nullptr; ///< borrowed; the overview is its dependent
	UView* content = nullptr;               ///< owned (a subview)
	class ForwardingController* forward = nullptr; ///< counted
};
