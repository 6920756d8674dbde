// Plug-in undo: a hosted plug-in puts the steps of one edit of its own state
// into an undo package for its device and commits it; the commit turns them
// into one action of the studio's edit history (a Kpx::UndoStep target per
// step), so the studio's Undo and Redo call the plug-in back. Every call
// into the plug-in's steps is guarded.
//
// Main thread.
#pragma once

#include "devices/studio/pdeviceeditstep.h"
#include "plugins/sdk/kpxinterfaces.h"

#include <vector>

namespace Kpx {

/** One plug-in step as a target of the studio history. */
class UndoStep : public PDeviceEditStep
{
	DECLARE_CMCLASS (UndoStep, PDeviceEditStep)
public:
	/** Takes a reference of its own to the step. */
	UndoStep (PDeviceNode* device = nullptr, IUndoStep* step = nullptr);
	UndoStep (const UndoStep& other);
	~UndoStep () override;

	IUndoStep* getStep () const { return step; }

	/** The plug-in made its change already: true with device and step. */
	bool doIt () override;
	/** The step's undo answered 0. */
	bool undoIt () override;
	/** The step's redo answered 0. */
	bool redoIt () override;
	/** A step of the same device whose merge identifier is this one's. */
	bool mergeWith (IActionTarget* next) override;

private:
	IUndoStep* step;
};

/** The steps of one edit of a device, until committed. */
class UndoPackage : public FObject, public IUndoPackage
{
public:
	DECLARE_FCLASS (UndoPackage, FObject)

	explicit UndoPackage (PDeviceNode* device);
	~UndoPackage () override;

	/** When the device can record (PDeviceEditStep::canRecord): a new
	 * package as its IUndoPackage face with the creation reference; else null. */
	static IUndoPackage* createFor (PDeviceNode* device);

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	/** Takes over the caller's reference; 0 (2 for null). */
	tresult addStep (IUndoStep* step) override;
	/** With steps, a device and recording allowed: one action of a target
	 * per step performed and recorded in the studio history, the device
	 * marked as having steps there, 0. Otherwise 1. The package is empty
	 * afterwards either way. */
	tresult commit (const char16* title) override;

	int32 countSteps () const { return (int32)steps.size (); }

private:
	void releaseSteps ();

	std::vector<IUndoStep*> steps;
	PDeviceNode* device;
};

} // namespace Kpx
