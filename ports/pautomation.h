// Automation of device nodes: the interface of the automation owner that
// records parameter changes as points, the process-wide edit-time hold that
// gives every change of one gesture one automation time, and the collector
// that records a step in all automatable parameters under a node at once
// (a preset or program change of a plug-in device).
//
// The switches themselves live on the node (PDeviceNode::setWriteEnabled
// and the others). Main thread, except the hold counter, which any thread
// may raise and lower (atomically).
#pragma once

#include "core/funknown.h"

#include <vector>

class PDeviceNode;
class UValue;

//------------------------------------------------------------------------
/** The automation side of an automation unit (a device or channel), set on
 * its owner node. Counted. */
class IDeviceAutomation : public FUnknown
{
public:
	/** Records a point of the value of a node of the unit at the time. */
	virtual bool recordPoint (PDeviceNode* node, UValue* value, double time) = 0;
	/** A device node was added below / is removed from below the node that
	 * holds this interface. */
	virtual void childAdded (PDeviceNode* node) = 0;
	virtual void childRemoved (PDeviceNode* node) = 0;
	virtual void writeEnableChanged (bool on) = 0;
	virtual void readEnableChanged (bool on) = 0;
	virtual bool isAutomationDisabled () = 0;
	/** The user switched automation off (on) or back on; the interface may
	 * refuse (isAutomationDisabled tells). */
	virtual void setAutomationDisabled (bool on) = 0;

	static constexpr FUID iid{0x3A61E0C4, 0x7F1D4B92, 0x8E53A1D7, 0xC20F6B48};

protected:
	~IDeviceAutomation () = default;
};

/** What tells the current project time (the transport device). */
class IEditTimeProvider
{
public:
	virtual double getEditTime () = 0;

protected:
	~IEditTimeProvider () = default;
};

//------------------------------------------------------------------------
// The edit-time hold: callers bracket a group of related value changes so
// that every point of the group carries the same time.

/** begin: when not held yet, the held time becomes time (0 or more) or the
 * provider's current time (0 without one); the counter is raised; true.
 * end: false when not held, else the counter is lowered; true. Any thread
 * (the held time is written only at counter 0). */
bool holdEditTime (bool begin, double time = -1.);
/** The held time while held, else the provider's time, else 0. */
double currentEditTime ();
bool isEditTimeHeld ();
/** The transport registers itself; null clears. Main thread. */
void setEditTimeProvider (IEditTimeProvider* provider);
IEditTimeProvider* getEditTimeProvider ();

//------------------------------------------------------------------------
/** Captures the automatable parameters under a node; the caller changes
 * them; the destructor records, for each, the old and the new value at the
 * same time (a step). Lives on the stack of one edit. */
class PAutomationParamCollector
{
public:
	struct State
	{
		PDeviceNode* owner;
		UValue* value;
		float captured;
		float changed;
	};

	/** Collects at once; limit above 0: more rows than that collect none. */
	PAutomationParamCollector (double time, PDeviceNode* node, int32 limit = 0);
	~PAutomationParamCollector ();
	PAutomationParamCollector (const PAutomationParamCollector&) = delete;
	PAutomationParamCollector& operator= (const PAutomationParamCollector&) = delete;

	/** Empties the rows and collects again; true when any row was collected. */
	bool collect (PDeviceNode* node, int32 limit);
	const std::vector<State>& getStates () const { return states; }

private:
	double time;
	std::vector<State> states;
};
