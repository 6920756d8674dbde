/*
 * Hands out a track's project-object interface and an edit context for it, giving null when there
 * is no track or a step on the way fails.
 */
#include "model/tracks/ptrackprovider.h"

#include "model/context/meditcontext.h"
#include "model/data/iprojectobject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

DEFINE_ABSTRACT_FCLASS (PTrackProvider, &CmObject::metaClass, 0);

tresult PTrackProvider::queryInterface (const TUID _iid, void** obj)
{
	if (ITrackProvider::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<ITrackProvider*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

IProjectObject2* PTrackProvider::getTrack ()
{
	IProjectObject2* face = nullptr;
	// The interface comes from queryInterface, so the caller gets a reference it has to release.
	if (!track || static_cast<MEvent*> (track)->queryInterface (IProjectObject2::iid, reinterpret_cast<void**> (&face)) != kResultOk)
		return nullptr;
	return face;
}

IProjectContext* PTrackProvider::getContext ()
{
	MDataNode* node = track ? track->getChildNode () : nullptr;
	// A root of another type than MRoot leads to null, as does a track without a child node.
	auto* root = node ? dynamic_cast<MRoot*> (node->getRoot ()) : nullptr;
	MEditContext* context = root ? root->createEditContext (track, true) : nullptr;
	return context ? static_cast<IProjectContext*> (context) : nullptr;
}
