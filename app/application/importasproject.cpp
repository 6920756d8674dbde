#include "app/application/psequencerapplication.h"

#include "app/application/projectimportfilter.h"
#include "app/project/parrangement.h"
#include "app/project/projecttemplates.h"
#include "core/iptr.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "pool/ppool.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

bool PSequencerApplication::importAsProject (FNPath* path, IProjectImportFilter* filter, bool flag)
{
	MProject* open = MProject::instance ();
	if (!path || !filter || (open && open->isSwitching ()))
		return false;
	FNFileSystem& files = FNFileSystem::instance ();
	FStream* probe = files.openStream (*path, kStreamRead, nullptr);
	if (!probe)
		return false;
	files.closeStream (probe);

	// The project folder, starting where the last new project went.
	auto start = adoptPtr (new FNPath (FPath::kFolder));
	const bool remembered = start->loadDefaultPath (ProjectTemplates::kProjectDirKey);
	if (remembered)
		start->setKind (FPath::kFolder);
	IPtr<FNPath> folder = adoptPtr (PPool::chooseProjectFolder (remembered ? start.get () : nullptr));
	// A cancelled choice imports nothing: the answer says so (it used to be
	// reported as a success).
	if (!folder)
		return false;
	folder->setKind (FPath::kFolder);
	folder->storeDefaultPath (ProjectTemplates::kProjectDirKey);

	clearWarnings ();
	auto document = adoptPtr (new PArrangement (folder.get ()));
	if (!document->isValid () || !filter->importInto (*path, *document->getRoot ()))
	{
		// A failed import leaves no document, and is no success either.
		clearWarnings ();
		return false;
	}
	String name;
	path->getNameWithoutExtension (name, false);
	name.toWideString ();
	document->setTitle (name.text16 ());
	(void)flag; // the setup has no flag of its own to take yet
	if (open && !open->setActiveRoot (document->getRoot ()))
	{
		clearWarnings ();
		return false;
	}
	document->createWindow (0);
	if (countWarnings () > 0)
		showWarnings (document.get (), name.text16 ());
	if (auto* pool = FCast<PPool> (document->getRoot ()->getPoolObject ()))
		if (pool->collectMissingFiles (nullptr))
			pool->checkFiles (false, true);
	clearWarnings ();
	// Held until its project closes, like an opened project.
	heldDocuments.push_back (document.detach ());
	return true;
}
