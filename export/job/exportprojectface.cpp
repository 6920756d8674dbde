/*
 * Looks up the active root and asks a root for its attribute interface, answering null when a step
 * on the way finds nothing.
 */
#include "export/job/exportprojectface.h"

#include "model/data/iprojectobject.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

IPtr<IProjectObject2> exportProjectFace (IProject2* project)
{
	IProjectObject2* face = nullptr;
	if (!project || project->queryInterface (IProjectObject2::iid, reinterpret_cast<void**> (&face)) != kResultOk)
		return {};
	// The reference from queryInterface passes to the returned pointer without another being
	// added.
	return IPtr<IProjectObject2>::adopt (face);
}

IProject2* exportActiveProject ()
{
	MProject* project = MProject::instance ();
	MRoot* root = project ? project->getRoot () : nullptr;
	return root ? static_cast<IProject2*> (root) : nullptr;
}
