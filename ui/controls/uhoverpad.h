// Hover pads and clipping pads: invisible controls that turn a state of
// the user interface into a value skin templates bind to. A hover pad sets
// its value while the mouse rests over it (after a delay) and resets it
// after the mouse left (after another delay); the pads of one window share
// one handler that polls the mouse every 100 ms on the main run loop's
// timers (the virtual clock in tests). Pads sharing one value keep it set
// while any of them is hovered. A clipping pad sets its value to the
// maximum while its parent is smaller than a given size, else to the
// minimum.
//
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/events/ieventhandler.h"

#include <vector>

class UTimer;

class UHoverPad : public UControl
{
public:
	DECLARE_CMCLASS (UHoverPad, UControl)

	/** Style bits. */
	enum Style : uint32
	{
		kDelayEnter = 0x1,   ///< "hesitate": wait the enter delay (else 1 ms)
		kDelayLeave = 0x2,   ///< "persist": wait the leave delay (else 1 ms)
		kWithModifiers = 0x4, ///< "modified": only while a modifier key is down
		kResetOnRemove = 0x8, ///< "off-on-remove": value 0 when the pad leaves its window
	};
	enum HoverState : int32
	{
		kInside = 1,
		kFromScreen = 2,
	};

	/** One poller per window, kept as the window's attribute "HoverHandler". */
	class Handler : public CmObject, public IEventHandler
	{
	public:
		explicit Handler (UWindow* window);
		~Handler () override;
		Handler (const Handler&) = delete;

		static constexpr const char8* kAttribute = "HoverHandler";
		static constexpr int32 kPollInterval = 100;
		/** The window's handler, made on first use. */
		static Handler* forWindow (UWindow* window, bool create);

		void addPad (UHoverPad* pad);
		void removePad (UHoverPad* pad);
		/** One poll (the timer's). */
		void poll ();
		int32 countPads () const { return int32 (pads.size ()); }

		int32 handleMessage (FMessage* message) override;
		void onWindowOpenClose (UWindow* window, bool open) override;

	private:
		UWindow* window;          ///< not counted
		UTimer* timer = nullptr;  ///< repeating
		std::vector<UHoverPad*> pads; ///< not counted
		int32 lastX = -100000, lastY = -100000;

		void allLeave ();
	};

	UHoverPad (const URect& frame = URect (), UValue* value = nullptr, uint32 style = 0, int32 enterDelay = 0,
	           int32 leaveDelay = 0, int32 hoverValue = 1);
	/** Frame, style, delays, hover value, state and last point; no timers. */
	UHoverPad (const UHoverPad& other);
	~UHoverPad () override;

	bool isInteractive () const override { return false; }
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;
	bool activate (bool state) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect&) override {}

	int32 getEnterDelay () const { return enterDelay; }
	int32 getLeaveDelay () const { return leaveDelay; }
	int32 getHoverValue () const { return hoverValue; }
	int32 getHoverState () const { return hoverState; }
	bool isEntering () const { return enterTimer != nullptr; }
	bool isLeaving () const { return leaveTimer != nullptr; }

private:
	friend class Handler;
	UTimer* enterTimer = nullptr;
	UTimer* leaveTimer = nullptr;
	int32 enterDelay;
	int32 leaveDelay;
	int32 hoverValue;
	int32 hoverState = 0;
	UPoint lastPoint;

	void startEntering ();
	void enterStep ();
	void startLeaving ();
	void leave ();
	void stopTimer (UTimer*& timer);
	void setHoverValue (int32 v);
};

class UClippingPad : public UControl
{
public:
	DECLARE_CMCLASS (UClippingPad, UControl)

	/** contentRect's width and height are the size below which the parent
	 * counts as clipped. */
	UClippingPad (const URect& frame = URect (), UValue* value = nullptr, const URect& contentRect = URect (),
	              uint32 style = 0);
	UClippingPad (const UClippingPad& other) : UControl (other), contentRect (other.contentRect) {}

	bool attached (UView* newParent) override;
	void clientSizeChanged (const URect& oldClient) override;
	void draw (const URect&) override {}
	/** Minimum while the parent is at least contentRect's size, else the
	 * maximum (the user's edit path: the target hears it). */
	void check ();

	const URect& getContentRect () const { return contentRect; }

private:
	URect contentRect;
};
