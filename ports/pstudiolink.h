// What device nodes need of the studio above them: the device listeners
// that hear of node changes, the studio's edit history (device undo steps
// are purged from it when a device goes: the link removes them, so the
// port objects need nothing of the framework's histories), and the solo
// manager's indicator values and mode. Installed process-wide; without one,
// nodes tell nobody, purge nothing and find no solo values.
//
// Also the device action flags a node keeps in its attribute "ActionFlags"
// (1: the studio history holds steps of the device, 2: undo recording is on
// for it) and the filter that finds a device's steps.
//
// Main thread.
#pragma once

#include "objects/cmcontainer.h"

class GActionProcessorBase;
class PDeviceNode;
class UValue;

class PStudioLink
{
public:
	virtual ~PStudioLink () = default;

	/** Every device listener hears the node's change (2: it goes). */
	virtual void notifyDeviceListeners (PDeviceNode* node, int32 change) {}
	/** The studio's edit history, or null. */
	virtual GActionProcessorBase* getEditHistory () { return nullptr; }
	/** Removes every step of the edit history that the filter takes (the
	 * steps of a device that closes or goes); nothing without a history. */
	virtual void removeEditSteps (CmObjectFilter& filter) {}
	/** The solo manager's indicators (any channel soloed, muted by solo). */
	virtual UValue* getSoloDisplayValue () { return nullptr; }
	virtual UValue* getMuteDisplayValue () { return nullptr; }
	/** 1 normal, 2 with the Command modifier. */
	virtual void setSoloMode (int32 mode) {}

	/** The installed link, or null. */
	static PStudioLink* current ();
	/** Installs a link (borrowed; null removes it); answers the previous one. */
	static PStudioLink* setCurrent (PStudioLink* link);
};

/** Accepts exactly its device. */
class PDeviceFilter : public CmObjectFilter
{
public:
	explicit PDeviceFilter (PDeviceNode* device) : device (device) {}
	bool matches (CmObject* object) const override;

	PDeviceNode* device;
};

namespace PDeviceActionFlags {
enum : int32
{
	kHasSteps = 1,
	kRecordUndo = 2,
};
}

/** Sets or clears a bit of the node's "ActionFlags"; 0 removes the attribute. */
void setDeviceActionFlag (PDeviceNode* node, int32 bit, bool on);
int32 getDeviceActionFlags (PDeviceNode* node);
/** With flag 1: removes every step that concerns the node from the studio's
 * edit history, then clears flag 1. */
void clearDeviceEditSteps (PDeviceNode* node);
/** Off: clears the node's steps first; then flag 2 follows on. */
void markDeviceWindowed (PDeviceNode* node, bool on);
