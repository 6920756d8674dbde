// The performance window "KPX Performance": the engine's processing load as
// the skin's template "PerformanceMeter" shows it for the mixer device's
// controller face (its values "cpuLoad" and "cpuOverload"). One at a time;
// the Devices menu's "KPX Performance" opens it or brings it to the front.
#pragma once

#include "ui/views/ubaseview.h"

class IController;
class UWindow;

class KPXPerformanceWindow : public UBaseView
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXPerformanceWindow, UBaseView)

	/** The window style word of the performance window. */
	static constexpr uint64 kWindowStyle = 0x820F0;

	/** A base view at (100, 100) holding the template's view for the
	 * controller, sized to it; named and titled "KPX Performance". Without
	 * the template the view stays empty. */
	explicit KPXPerformanceWindow (IController* controller);
	~KPXPerformanceWindow () override;

	/** The open window brought to the front, else a new one on the
	 * controller (null: the mixer device's face); null when there is no
	 * controller or no window could be made. */
	static UWindow* open (IController* controller = nullptr);
	/** A new window on the controller, shown (borrowed: it holds itself
	 * until it closes); null without a controller or when none could be
	 * made. The mixer's window kind 1000. */
	static UWindow* create (IController* controller);
	/** The open window's view, or null. */
	static KPXPerformanceWindow* current ();
	/** Whether the template's view was built. */
	bool hasMeter () const { return meterBuilt; }

private:
	bool meterBuilt = false;
};
