// The folder list window of the older plug-in generation's service.
#include "plugins/hosting/kpxpathcontroller.h"

#include "components/fservicemanager.h"
#include "core/fobject.h"
#include "objects/cmcontainer.h"
#include "storage/fnpath.h"
#include "ui/controllers/uvaluecontainer.h"
#include "values/ustringvalue.h"

// The pointer returned carries no reference: the one added by queryInterface is given back first,
// so a caller must not release it.
IKpxLegacyPluginService* KpxPathController::findService ()
{
	FServiceManager* manager = FServiceManager::instance ();
	IPluginBase* base = manager ? manager->findInstance (kKpxLegacyPluginServiceClassId) : nullptr;
	void* face = nullptr;
	if (!base || base->queryInterface (IKpxLegacyPluginService::iid.toTUID (), &face) != kResultOk || !face)
		return nullptr;
	auto* found = static_cast<IKpxLegacyPluginService*> (face);
	found->release (); // the service manager keeps the service running
	return found;
}

KpxPathController::KpxPathController (IKpxLegacyPluginService* given) : service (given ? given : findService ())
{
	if (!service)
		return;
	getValues ()->addValue (new UValue, this, kAssignSharedPathTag, "assignSharedPath");
	getValues ()->addValue (new UStringValue, this, kSharedPathStringTag, "sharedPathString");
	getValues ()->addValue (new UValue, this, kResetPathsTag, "resetPaths");
	setPathList (service->getPathList ());
	refreshSharedPath ();
}

void KpxPathController::refreshSharedPath ()
{
	auto* text = service ? FCast<UStringValue> (getValues ()->findValueByTag (kSharedPathStringTag)) : nullptr;
	if (!text)
		return;
	// A nonzero answer clears the text, so a folder shown earlier does not stay visible.
	FNPath shared (FPath::kFolder);
	if (service->getSharedPath (shared) == 0)
		text->setText (shared.fullPath ().text16 ());
	else
		text->setText (u"");
}

void KpxPathController::updateFrom (CmObject* sender, int32 message)
{
	auto* changed = FCast<UValue> (sender);
	// A press is a change to a nonzero value. Other messages, and a value going back to 0, fall
	// through to the base class.
	if (service && changed && message == UValueFlags::kValueChanged && changed->getValue () != 0)
	{
		if (changed == getValues ()->findValueByTag (kAssignSharedPathTag))
		{
			UValue* list = findValue ("pathList");
			CmContainer* paths = getPathList ();
			// Without the list value the selection is -1, which fails the range check just as an
			// index at or past the size does. Nothing is assigned then.
			const int32 selected = list ? list->getValue () : -1;
			auto* path = paths && selected >= 0 && selected < paths->size () ? FCast<FPath> (paths->at (selected)) : nullptr;
			if (path)
			{
				service->setSharedPath (*path);
				refreshSharedPath ();
			}
			return;
		}
		if (changed == getValues ()->findValueByTag (kResetPathsTag))
		{
			if (service->resetPaths () != 0)
				return; // refused: the list stays as shown
			// Asked for again, since the reset may have put a new container in place of the one
			// shown.
			CmContainer* paths = service->getPathList ();
			// The list is set to null first, so that the same container returned again is still
			// set afresh. This reference keeps it alive in between.
			if (paths)
				paths->addRef ();
			setPathList (nullptr);
			setPathList (paths);
			if (paths)
				paths->release ();
			return;
		}
	}
	UPathListController::updateFrom (sender, message);
}
