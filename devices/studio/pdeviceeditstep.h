// Device edit steps: the base of the action targets that take a device's own
// edits back in the studio's edit history (beside the project's), and the
// rules of when a device records them. A device records undo while its
// action flag 2 is on; flag 1 says the history holds steps of it, so they
// can be purged when recording goes off or the device goes.
//
// Main thread.
#pragma once

#include "framework/actions/gaction.h"

class PDeviceNode;
class String;

class PDeviceEditStep : public GActionTarget
{
	DECLARE_ABSTRACT_CMCLASS (PDeviceEditStep, GActionTarget)
public:
	/** The device is borrowed. */
	explicit PDeviceEditStep (PDeviceNode* device = nullptr) : device (device) {}
	PDeviceEditStep (const PDeviceEditStep& other) = default;

	PDeviceNode* getDevice () const { return device; }

	/** The device's path in the device tree (names joined by "\\"); false
	 * without a device. */
	bool getDescription (String& out) override;
	/** True when the filter takes the device, else the base test on the step. */
	bool acceptFilter (CmObjectFilter* filter) override;
	using GActionTarget::acceptFilter;
	/** No title of its own here: false. */
	virtual bool getTitle (String& out) { return false; }

	/** The studio has an edit history that is not busy, the device is given
	 * and records undo (flag 2). */
	static bool canRecord (PDeviceNode* device);
	/** Sets or clears the masked flags; 0 removes "ActionFlags". */
	static void setActionFlags (PDeviceNode* device, int32 mask, bool on);
	/** With flag 1: the device's actions leave the studio history; then
	 * flag 1 is cleared. */
	static void clearActions (PDeviceNode* device);
	/** Off purges the device's actions first; then flag 2 follows on (the
	 * same as markDeviceWindowed, ports/pstudiolink.h). No hook: a device's
	 * window messages switch it through markDeviceWindowed below the
	 * framework, so the program leaves it unset: only code that switches a
	 * device by hand calls it. */
	static void setRecordUndo (PDeviceNode* device, bool on);

protected:
	PDeviceNode* device;
};
