// UMouseTracer: relative mouse motion for endless dragging (scrubbing).
// While active the pointer is parked at the centre of the main monitor,
// every movement over a window is measured against the origin, and each
// getDelta hands the motion out and moves the pointer back to the park
// point. It hears the mouse as a handler of the event-handler registry.
//
// The platforms here offer no relative-motion provider, so the tracer always
// measures against its park point. Main thread only.
#pragma once

#include "ui/base/guardptr.h"
#include "ui/base/ugeometry.h"
#include "ui/events/ieventhandler.h"

class UWindow;

class UMouseTracer : public IEventHandler
{
public:
	UMouseTracer () = default;
	UMouseTracer (const UMouseTracer&) = delete;
	UMouseTracer& operator= (const UMouseTracer&) = delete;
	/** Stops when still active. */
	virtual ~UMouseTracer ();

	/** Parks the pointer, makes the window active and starts measuring;
	 * nothing when already active or without a window. */
	void start (UWindow* window);
	/** Restores the active window and the modal-loop state. */
	void stop ();
	/** The motion since the last read and true when the mouse moved while
	 * active; the pointer then goes back to the park point. Otherwise (0, 0)
	 * and false. */
	bool getDelta (UPoint& delta);

	bool isActive () const { return active; }
	const UPoint& getParkPoint () const { return parkPoint; }

	/** While active: the delta of the mouse against the origin; handled. */
	bool onMouseMove (UWindow* window) override;

private:
	bool active = false;
	bool previousModal = false;
	bool moved = false;
	UPoint delta;
	GuardPtr<UWindow> previousWindow; ///< cleared when that window goes
	UPoint origin;
	UPoint parkPoint {400, 300};
};
