/*
 * Carries a plug-in's undo steps into the studio history and calls them back from there. createFor
 * hands out a package, addStep fills it, and commit wraps each step in an UndoStep target of a
 * single GAction. The package owns one reference per step and each UndoStep takes its own, so the
 * history keeps the steps alive after commit has emptied the package.
 */
#include "plugins/hosting/kpxundo.h"

#include "plugins/hosting/kpxguard.h"
#include "plugins/sdk/kpxclass.h"

#include "devices/ports/pdevicenode.h"
#include "devices/ports/pstudiolink.h"
#include "framework/actions/gactionprocessor.h"
#include "ui/app/ucontroller.h"

#include "core/iptr.h"
#include "core/queryface.h"

namespace Kpx {

KPX_DEFINE_CLASS (UndoStep, CmObject, &PDeviceEditStep::metaClass);
DEFINE_ABSTRACT_FCLASS (UndoPackage, nullptr, 0);

// ---- UndoStep ----

UndoStep::UndoStep (PDeviceNode* device, IUndoStep* step) : PDeviceEditStep (device), step (step)
{
	if (step)
		step->addRef ();
}

UndoStep::UndoStep (const UndoStep& other) : PDeviceEditStep (other), step (other.step)
{
	if (step)
		step->addRef ();
}

UndoStep::~UndoStep ()
{
	// The last release runs the plug-in's destructor, so it is guarded like the other calls into a
	// step.
	if (step)
		kpxGuard ([this] { step->release (); }, "IUndoStep::release");
}

bool UndoStep::doIt ()
{
	return device && step;
}

bool UndoStep::undoIt ()
{
	// Stays kResultFalse when there is no step or undo throws, so both count as a failed undo.
	tresult result = kResultFalse;
	if (step)
		kpxGuard ([&] { result = step->undo (); }, "IUndoStep::undo");
	return result == kResultOk;
}

bool UndoStep::redoIt ()
{
	tresult result = kResultFalse;
	if (step)
		kpxGuard ([&] { result = step->redo (); }, "IUndoStep::redo");
	return result == kResultOk;
}

bool UndoStep::mergeWith (IActionTarget* next)
{
	FObject* object = nullptr;
	if (!next || next->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return false;
	object->release (); // the target's own reference holds it
	auto* other = FCast<UndoStep> (object);
	if (!other || other == this || other->device != device || !step || !other->step)
		return false;
	// A throw from either call means no merge; without that check two ids left at 0 would compare
	// equal.
	int32 mine = 0;
	int32 theirs = 0;
	if (!kpxGuard ([&] { mine = step->getMergeId (); }, "IUndoStep::getMergeId") ||
	    !kpxGuard ([&] { theirs = other->step->getMergeId (); }, "IUndoStep::getMergeId"))
		return false;
	return mine == theirs;
}

// ---- UndoPackage ----

UndoPackage::UndoPackage (PDeviceNode* device) : device (device)
{
	steps.reserve (10);
}

UndoPackage::~UndoPackage ()
{
	releaseSteps ();
}

IUndoPackage* UndoPackage::createFor (PDeviceNode* device)
{
	// The history is the main thread's: a plug-in asking elsewhere gets none.
	UController* controller = UController::instance ();
	if ((controller && !controller->isMainThread ()) || !PDeviceEditStep::canRecord (device))
		return nullptr;
	return new UndoPackage (device);
}

tresult UndoPackage::queryInterface (const TUID iid, void** obj)
{
	if (answerFace<IUndoPackage> (this, iid, obj))
		return kResultOk;
	return FObject::queryInterface (iid, obj);
}

tresult UndoPackage::addStep (IUndoStep* step)
{
	if (!step)
		return kInvalidArgument;
	steps.push_back (step);
	return kResultOk;
}

void UndoPackage::releaseSteps ()
{
	// Guarded one by one, so a throwing release does not keep the later steps from being released.
	for (IUndoStep* step : steps)
		kpxGuard ([step] { step->release (); }, "IUndoStep::release");
	steps.clear ();
}

tresult UndoPackage::commit (const char16* title)
{
	PStudioLink* studio = PStudioLink::current ();
	GActionProcessorBase* history = studio ? studio->getEditHistory () : nullptr;
	// Asked again because recording may have been switched off since createFor.
	if (steps.empty () || !device || !history || !PDeviceEditStep::canRecord (device))
	{
		releaseSteps ();
		return kResultFalse;
	}
	auto action = IPtr<GAction>::adopt (new GAction);
	if (title)
		action->setTitle (title);
	// Targets keep the order of addStep. If the history refuses the action, the targets and their
	// references go when action does.
	for (IUndoStep* step : steps)
		action->addTarget (new UndoStep (device, step), false);
	const bool recorded = history->performAction (action.get ());
	if (recorded)
		PDeviceEditStep::setActionFlags (device, PDeviceActionFlags::kHasSteps, true);
	releaseSteps ();
	return recorded ? kResultOk : kResultFalse;
}

} // namespace Kpx
