// The device layer's side of direct monitoring: a device output port that
// monitors per speaker inside the interface, and the device whose matrix the
// mixer's direct-monitoring manager drives (mixer/kpxdirectmonitoring.h,
// mixer/kpxdirectmonitoringmanager.h compute the gains). The program's
// device is the device-layer manager's current one
// (KpxEngineEnvironment::getDirectMonitoringDevice). Main thread, unless a
// method says otherwise.
#pragma once

#include "core/funknown.h"
#include "core/fuid.h"
#include "core/iptr.h"

#include <vector>

/** A device output port that monitors per speaker inside the interface. */
class IKpxDirectMonitoringPort : public FUnknown
{
public:
	virtual bool supportsDirectMonitoring () = 0;
	/** The gain the source's signal reaches the port's speaker with. */
	virtual void setDirectMonitoringGain (FUnknown* source, int32 speaker, float gain) = 0;

	static constexpr FUID iid{0x52A0E7C3, 0x1F6B4D89, 0x9C3E5A27, 0xB84D1F60};

protected:
	~IKpxDirectMonitoringPort () = default;
};

/** The device layer's side of the matrix. */
class IKpxDirectMonitoringDevice
{
public:
	/** Hands one cell over (a linear gain); applied at the next commit. */
	virtual void setDirectMonitoringGain (FUnknown* input, FUnknown* output, float gain) = 0;
	/** Applies what was handed over; the time (seconds, the clock of the
	 * timer step) from which the device plays it, or negative when the
	 * device could not take it (kept for the next commit). */
	virtual double commitDirectMonitoring () = 0;
	/** The device's input and output ports that may take part in the
	 * matrix (filtered by the manager: null ports and ports that do not
	 * monitor are left out). */
	virtual void collectDirectMonitoringPorts (std::vector<IPtr<FUnknown>>& inputs, std::vector<IPtr<FUnknown>>& outputs)
	{
	}
	/** Whether the port takes part in the matrix. */
	virtual bool canDirectMonitor (FUnknown* port) { return port != nullptr; }

protected:
	~IKpxDirectMonitoringDevice () = default;
};
