#include "model/root/mproject.h"

#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "model/tracks/mstudiolink.h"
#include "objects/cmarray.h"
#include "storage/farchivemanager.h"
#include "transport/tgtransport.h"
#include "components/applicationservices.h"
#include "components/hostbehaviour.h"
#include "values/interfaceservices.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (MProject, &CmObject::metaClass, 0);

namespace
{

MProject* currentProject = nullptr;

IProject2* faceOf (MRoot* root)
{
	return root ? static_cast<IProject2*> (root) : nullptr;
}

/** The wait cursor of a switch: shown for its duration, put back as it was. */
class SwitchCursor
{
public:
	explicit SwitchCursor (bool onlyWhenRunning)
	{
		controller = hostBehaviour ();
		if (!controller || (onlyWhenRunning && !controller->isMainThread ()))
		{
			controller = nullptr;
			return;
		}
		shown = controller->isWaitCursorShown ();
		controller->setWaitCursor (true);
	}
	~SwitchCursor ()
	{
		if (controller && !shown)
			controller->setWaitCursor (false);
	}
	SwitchCursor (const SwitchCursor&) = delete;
	SwitchCursor& operator= (const SwitchCursor&) = delete;

private:
	IHostBehaviour* controller = nullptr;
	bool shown = false;
};

/** The windows whose controller is a time-edit controller collect (or stop
 * collecting and apply) their position and size changes. */
void collectTimeEditUpdates (bool on)
{
	if (auto collect = interfaceServices ().collectWindowUpdates)
		collect ("PTimeEditController", on);
}

/** The window manager hears of the first project opened and the last closed. */
void tellProjectsOpen (bool open)
{
	if (auto tell = interfaceServices ().projectsOpen)
		tell (open);
}

void deliverDeferred ()
{
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->flushDeferred (nullptr);
}

/** The active project's history becomes the current one and the
 * application's default: a window in front without a history of its own
 * (a dialog, a panel) then undoes the project's steps, as the project
 * window behind lets its history go (before, the application's own, empty,
 * became current, and Ctrl+Z there did nothing). */
void setCurrentHistory (GActionProcessorBase* processor)
{
	if (IActionProcessorHost* host = IActionProcessorHost::current ())
	{
		host->setDefaultActionProcessor (processor);
		host->setCurrentActionProcessor (processor);
	}
}

} // namespace

MProject::MProject () = default;

MProject::~MProject ()
{
	if (editContext)
		editContext->release ();
	editContext = nullptr;
	if (currentProject == this)
		currentProject = nullptr;
}

MProject* MProject::instance ()
{
	return currentProject;
}

namespace
{

// The open project made by its class ID (components ask for it so): handed
// out with a reference as its project-information face; nothing while no
// project is open.
constexpr char kOpenProjectClassId[16] = {'\x3D', '\x7C', '\x28', '\x13', '\x8A', '\xBF', '\x4A', '\xAE',
                                          '\xA2', '\x3A', '\x11', '\xBF', '\x37', '\x21', '\x4C', '\x36'};
MetaClass openProjectById (
    nullptr,
    [] () -> FUnknown* {
	    MProject* project = MProject::instance ();
	    IProjectInformation* face = nullptr;
	    if (!project || project->queryInterface (IProjectInformation::iid, reinterpret_cast<void**> (&face)) != kResultOk)
		    return nullptr;
	    return face;
    },
    kOpenProjectClassId, nullptr, 0);

} // namespace

MProject* MProject::install (MProject* project)
{
	MProject* previous = currentProject;
	currentProject = project;
	return previous;
}

tresult MProject::queryInterface (const TUID _iid, void** obj)
{
	if (IProjectInformation::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IProjectInformation*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

IProject2* MProject::getProject (int32 index)
{
	return faceOf (getRootAt (index));
}

IProject2* MProject::getActiveProject ()
{
	return faceOf (activeRoot);
}

void MProject::addNotification (IProjectNotification* listener)
{
	if (listener)
		notifications.push_back (listener);
}

void MProject::removeNotification (IProjectNotification* listener)
{
	auto found = std::find (notifications.begin (), notifications.end (), listener);
	if (found != notifications.end ())
		notifications.erase (found);
}

template <class Call> void MProject::tellListeners (Call call)
{
	// A listener may come or go while it is told: the list is copied.
	const std::vector<IProjectNotification*> listeners (notifications);
	for (IProjectNotification* listener : listeners)
		call (listener);
}

void MProject::rootOpened (MRoot* root)
{
	if (!root || std::find (roots.begin (), roots.end (), root) == roots.end ())
		return;
	tellListeners ([root] (IProjectNotification* listener) {
		IProjectOpenNotification* opens = nullptr;
		if (listener->queryInterface (IProjectOpenNotification::iid, reinterpret_cast<void**> (&opens)) == kResultOk &&
		    opens)
		{
			opens->projectOpened (faceOf (root));
			opens->release ();
		}
	});
}

MRoot* MProject::getRootAt (int32 index) const
{
	return index >= 0 && index < (int32)roots.size () ? roots[index] : nullptr;
}

void MProject::addRoot (MRoot* root)
{
	if (!root || std::find (roots.begin (), roots.end (), root) != roots.end ())
		return;
	if (roots.empty ())
		tellProjectsOpen (true);
	tellListeners ([root] (IProjectNotification* listener) { listener->projectAdded (faceOf (root)); });
	roots.insert (roots.begin (), root);
}

void MProject::releaseEditContextOf (MRoot* root)
{
	if (editContext && editContext->getRoot () == root)
	{
		editContext->release ();
		editContext = nullptr;
	}
}

bool MProject::removeRoot (MRoot* root)
{
	auto found = std::find (roots.begin (), roots.end (), root);
	if (found == roots.end () || switching)
		return false;
	removing = true;
	tellListeners ([root] (IProjectNotification* listener) { listener->projectRemoved (faceOf (root)); });
	roots.erase (std::find (roots.begin (), roots.end (), root));
	if (IActionProcessorHost* host = IActionProcessorHost::current ())
		host->releaseActionProcessor (root->getActionProcessor ());
	releaseEditContextOf (root);
	if (root == activeRoot)
	{
		switching = true;
		{
			SwitchCursor cursor (false);
			MStudioLink* studio = MStudioLink::current ();
			if (studio)
				studio->beginDeviceUpdate ();
			root->markClosing ();
			root->deactivate ();
			if (studio)
				studio->endDeviceUpdate ();
			activeRoot = nullptr;
		}
		switching = false;
	}
	removing = false;
	// Archives the closed project had mounted go when nothing else uses them.
	FArchiveManager::instance ().ejectUnused ();
	if (roots.empty ())
		tellProjectsOpen (false);
	return true;
}

bool MProject::setActiveRoot (MRoot* root)
{
	if (!root || removing)
		return false;
	if (root == activeRoot)
		return true;
	if (switching)
		return false;
	switching = true;

	TGTransport* transport = TGTransport::current ();
	const bool wasRunning = transport && transport->getPlayState () == TGTransport::kRunning;
	if (wasRunning)
		transport->stop ();
	bool result = false;
	{
		SwitchCursor cursor (true);
		collectTimeEditUpdates (true);
		MStudioLink* studio = MStudioLink::current ();
		if (studio)
			studio->beginDeviceUpdate ();

		if (MRoot* old = activeRoot)
		{
			tellListeners ([old] (IProjectNotification* listener) { listener->projectDeactivated (faceOf (old)); });
			activeRoot = nullptr;
			old->deactivate ();
			releaseEditContextOf (old);
		}

		auto found = std::find (roots.begin (), roots.end (), root);
		if (found != roots.end ())
			roots.erase (found);
		roots.insert (roots.begin (), root);
		activeRoot = root;
		if (!editContext)
			editContext = root->createEditContext (root, true);

		tellListeners ([root] (IProjectNotification* listener) {
			IProjectNotification2* second = nullptr;
			if (listener->queryInterface (IProjectNotification2::iid, reinterpret_cast<void**> (&second)) == kResultOk &&
			    second)
			{
				second->projectActivating (faceOf (root));
				second->release ();
			}
		});
		result = root->activate ();
		deliverDeferred ();
		tellListeners ([root] (IProjectNotification* listener) { listener->projectActivated (faceOf (root)); });

		if (studio)
		{
			studio->clearTouchedMarks ();
			studio->endDeviceUpdate ();
		}
		if (wasRunning)
		{
			// The start is carried out before the new project's pending
			// messages go out (at most 5 s); one still queued then runs
			// with the transport's next drain, told.
			transport->start ();
			if (!transport->waitForCommands ())
				tellHostWarning (getTranslatedLiteral ("The transport has not yet started again in the project "
				                                       "switched to; it plays once it does. Press Stop if it "
				                                       "should not play."));
		}
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->dispatchPending ();
		deliverDeferred ();
		collectTimeEditUpdates (false);
		setCurrentHistory (root->getActionProcessor ());
	}
	switching = false;
	return result;
}

bool MProject::canCloseRoot (MRoot* root)
{
	bool refused = false;
	tellListeners ([root, &refused] (IProjectNotification* listener) {
		if (!refused && listener->queryClose (faceOf (root)) == 1)
			refused = true;
	});
	return !refused;
}

void MProject::collectPools (CmContainer& list)
{
	for (MRoot* root : roots)
		if (CmObject* pool = root->getPoolObject ())
			list.add (pool);
}

// ---- the root's part ----

bool MRoot::isCurrentProject () const
{
	MProject* project = MProject::instance ();
	return project && project->getRoot () == this;
}
