// The default start-up action and new projects of the sequencer application
// (the live edition replaces both). Main thread.
#include "app/application/psequencerapplication.h"

#include "app/application/popendocumentoptions.h"
#include "app/project/parrangement.h"
#include "app/project/projecttemplates.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"

namespace {

// The modifier bit of the command key in the platform's modifier state.
constexpr int32 kStartupCommandKey = 4;

} // namespace

// Any nonzero mode answers the template panel by pressing its first button at once, so no choice
// is awaited. The result is null while the open project is switching, when the arrangement is
// invalid or when its root cannot become the active one.
GDocument* PSequencerApplication::newDocument (int32 mode)
{
	MProject* open = MProject::instance ();
	if (open && open->isSwitching ())
		return nullptr;
	ProjectTemplates::Services services;
	if (mode != 0)
		services.runPanel = [] (POpenTemplatePanel& panel) {
			panel.press (1); // "Empty": no template
			return true;
		};
	services.newProject = [this, mode] (FNPath* folder) -> PArrangement* {
		auto document = adoptPtr (new PArrangement (folder));
		MProject* projects = MProject::instance ();
		if (!document->isValid () || (projects && !projects->setActiveRoot (document->getRoot ())))
			return nullptr;
		// Modes 0 and above get a window; a negative mode yields a held document without one.
		if (mode >= 0)
			document->createWindow (0);
		// Held until its project closes, like an opened project.
		heldDocuments.push_back (document.get ());
		return document.detach ();
	};
	return ProjectTemplates::newProjectFromTemplate (services);
}

// Type 1 opens the file under "Path" and type 0 makes a new project. A missing message, a missing
// "Type" or any other value returns false, as does an open that yields no document.
bool PSequencerApplication::handleStartupAction (FMessage* message)
{
	int64 type = -1;
	if (!message || message->getInt ("Type", type) != kResultOk)
		return false;
	if (type == 1)
	{
		auto* path = FCast<FNPath> (message->getCmObject ("Path"));
		return openDocument (path, false) != nullptr;
	}
	if (type == 0)
		return newDocument (0) != nullptr;
	return false;
}

void PSequencerApplication::runStartupAction ()
{
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
		group->getInt ("Startup Action", startupAction);
	// This check follows the settings read, so startupAction is refreshed even when an open
	// document ends the start-up here.
	if (countDocuments () > 0)
		return;
	String name (getApplicationName ());
	name.toWideString ();
	// The key is tested before the switch, so holding it brings up the options even for action 0,
	// which otherwise opens nothing.
	if (controller && (controller->getModifiers () & kStartupCommandKey) != 0)
	{
		OpenDocumentOptions::run (name.text16 (), true, this);
		return;
	}
	switch (startupAction)
	{
	case 0: break;
	case 1:
		if (FNPath* last = GRecentDocumentPaths::instance ().countPaths () > 0 ? GRecentDocumentPaths::instance ().getPath (0) : nullptr)
		{
			// The path is copied because opening a file changes the recent list that owns the
			// entry.
			auto path = IPtr<FNPath>::adopt (new FNPath (*last));
			openDocument (path.get (), false);
		}
		break;
	case 2: openDocument (nullptr, true); break;
	case 3: openDocument (nullptr, false); break;
	case 4: newDocument (0); break;
	// Values without a case of their own, such as 5 or 7, end in the options dialog.
	default: OpenDocumentOptions::run (name.text16 (), true, this); break;
	}
}
