/*
 * Keeps the window factories and the lists of global layouts, workspaces and project layouts, and
 * runs captures and restores on them. The single manager is made on first use by instance;
 * releaseInstance parks its factories in a standing list, from which the next manager takes them
 * back. Global layouts and options travel with the defaults store once layouts are enabled, while
 * workspaces and project layouts are kept in project attributes. The current layout and the active
 * workspace are plain pointers into these lists and have to be cleared before the layout they
 * point to goes. Plug-ins reach the registry through UPlugWindowManager, which puts a wrapper
 * around each of their factories.
 */
#include "ui/windowmanager/uwindowmanager.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/onetimeprocedure.h"
#include "core/updatehandler.h"
#include "storage/attributefiles.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/windowmanager/uwindowfactory.h"
#include "ui/windowmanager/uwindowlayout.h"
#include "ui/windowmanager/windowlayouthost.h"

#include <cstring>

DEFINE_FCLASS (UWindowManager, &CmObject::metaClass, 0);
// Created by plug-ins through the IWindowManager ID alone: no record by name.
DEFINE_ABSTRACT_FCLASS (UPlugWindowManager, nullptr, 0);

namespace
{
UWindowManager* theManager = nullptr;
bool layoutsEnabled = false;

/** The factories registered when the last manager was released (each
 * referenced here): a factory stands for a kind of window and is made once
 * by its module, most of them at static construction, so the next manager
 * (a later application run in the same process) knows them too. */
CmLinkedList& standingFactories ()
{
	// Made on the first call, so the list is ready even when a static constructor of another
	// source is the first to ask for it.
	static CmLinkedList list;
	list.ownership = CmContainer::kShares;
	return list;
}

FUnknown* createPlugWindowManager ()
{
	return static_cast<IWindowManager*> (new UPlugWindowManager);
}
MetaClass plugWindowManagerRecord (nullptr, createPlugWindowManager, IWindowManager::iid.toTUID (), nullptr, 0);

const char16* notFoundText ()
{
	return getTranslatedLiteral ("Not found");
}

UWindowLayout* layoutAt (const CmLinkedList& list, int32 index)
{
	// The cast is unchecked, so these lists must hold nothing but UWindowLayout objects. Callers
	// test the result for null.
	return static_cast<UWindowLayout*> (list.at (index));
}

/** Empties the list (owning) and fills it with the layouts of the set's
 * object list "Layouts". */
void readLayouts (FAttributes& attributes, CmLinkedList& list)
{
	// Emptied before the ownership is set, so the old entries go by the rule they were added
	// under. The new ones then belong to the list, as readObjectList hands over its reference.
	list.removeAll ();
	list.ownership = CmContainer::kOwns;
	readObjectList (attributes, "Layouts", list, [] () -> CmObject* { return new UWindowLayout; });
}

void writeLayouts (FAttributes& attributes, CmLinkedList& list)
{
	for (int32 i = 0; i < list.count (); i++)
		attributes.storeObjectInSubList ("Layouts", list.at (i), false);
}

} // namespace

ONE_TIME_STARTUP (windowLayoutModule, "UWindowManager", 50)
{
	// The settings file travels with the defaults store.
	FDefaultPool::addLoadHook (UWindowManager::afterDefaultsLoaded);
	FDefaultPool::addSaveHook (UWindowManager::beforeDefaultsSaved);
	UIServices& services = uiServices ();
	// Set only when still empty, so a function installed earlier stays in place.
	if (!services.releaseWindowManager)
		services.releaseWindowManager = [] { UWindowManager::releaseInstance (); };
	if (!services.removeWindowManagerEntry)
		services.removeWindowManagerEntry = [] (CmObject* object) {
			// Asks for an existing manager, so that removing an entry never creates one. Factories
			// are withdrawn even without a manager, because they may be in the standing list;
			// menus are known to a live manager only.
			UWindowManager* manager = UWindowManager::existing ();
			if (UWindowFactory* factory = FCast<UWindowFactory> (object))
				UWindowManager::withdrawFactory (factory);
			else if (UMenu* menu = manager ? FCast<UMenu> (object) : nullptr)
				manager->removeWorkspacesMenu (menu);
		};
	return true;
}

//------------------------------------------------------------------------
// Construction and process-wide access
//------------------------------------------------------------------------
UWindowManager::UWindowManager ()
{
	// An owning list takes over the reference of what is appended, a sharing one adds its own, and
	// a borrowing one holds none. Code that appends has to match: resetWorkspaces adds a reference
	// before it puts a global layout into the project list as well.
	layouts.ownership = CmContainer::kOwns;
	workspaces.ownership = CmContainer::kOwns;
	projectLayouts.ownership = CmContainer::kOwns;
	factories.ownership = CmContainer::kShares;
	workspacesMenus.ownership = CmContainer::kBorrows;
}

UWindowManager::UWindowManager (const UWindowManager& other)
    : CmObject (other),
      flags (other.flags),
      reservedWord (other.reservedWord),
      layouts (other.layouts),
      workspaces (other.workspaces),
      projectLayouts (other.projectLayouts),
      factories (other.factories),
      workspacesMenus (other.workspacesMenus),
      context (other.context)
{
}

UWindowManager::~UWindowManager ()
{
	// enableLayouts made the manager a command handler.
	if (auto& remove = uiServices ().removeCommandHandler)
		remove (this);
	// Not the case for a copy, nor for a manager that releaseInstance has already detached;
	// neither may clear a pointer that can belong to another manager.
	if (theManager == this)
		theManager = nullptr;
	activeWorkspace = nullptr;
	currentLayout = nullptr;
	// Organizer controllers depend on the manager; one that outlives it must
	// not be called for the next manager made at this address.
	UpdateHandler::objectGoes (static_cast<FObject*> (this));
}

UWindowManager* UWindowManager::instance ()
{
	if (!theManager)
	{
		theManager = new UWindowManager;
		// The new manager takes its references before the standing list drops its own, so no
		// factory loses its last reference during the move.
		CmLinkedList& standing = standingFactories ();
		for (int32 i = 0; i < standing.count (); i++)
			theManager->addFactory (static_cast<UWindowFactory*> (standing.at (i)));
		standing.removeAll ();
	}
	return theManager;
}

UWindowManager* UWindowManager::existing ()
{
	return theManager;
}

void UWindowManager::releaseInstance ()
{
	if (UWindowManager* manager = theManager)
	{
		// Cleared first, so code that runs during the release finds no manager instead of one
		// being destroyed. The factories are referenced by the standing list before the manager
		// lets go of them.
		theManager = nullptr;
		CmLinkedList& standing = standingFactories ();
		for (int32 i = 0; i < manager->countFactories (); i++)
			standing.append (manager->factoryAt (i));
		manager->release ();
	}
}

void UWindowManager::enableLayouts ()
{
	if (layoutsEnabled)
		return;
	layoutsEnabled = true;
	registerLayoutCommands ();
}

bool UWindowManager::isEnabled ()
{
	return layoutsEnabled;
}

void UWindowManager::setEnabledForTesting (bool state)
{
	// Switches the flag alone, without registering commands. Loading and saving along with the
	// defaults follow it at once.
	layoutsEnabled = state;
}

//------------------------------------------------------------------------
// Factory registry
//------------------------------------------------------------------------
bool UWindowManager::addFactory (UWindowFactory* factory)
{
	return factory && factories.append (factory);
}

bool UWindowManager::removeFactory (UWindowFactory* factory)
{
	return factory && factories.removeObject (factory);
}

bool UWindowManager::withdrawFactory (UWindowFactory* factory)
{
	// The registered factories are in the live manager or, between two managers, in the standing
	// list, so one of the two is searched. No manager is made just to remove something from it.
	if (UWindowManager* manager = theManager)
		return manager->removeFactory (factory);
	return factory && standingFactories ().removeObject (factory);
}

UWindowFactory* UWindowManager::findFactory (const char8* factoryId) const
{
	if (!factoryId)
		return nullptr;
	// The comparison is exact, including case, and the first match in registration order wins.
	// Factories without an ID are skipped.
	for (int32 i = 0; i < factories.count (); i++)
	{
		auto* factory = static_cast<UWindowFactory*> (factories.at (i));
		const char8* id = factory->getFactoryID ();
		if (id && std::strcmp (id, factoryId) == 0)
			return factory;
	}
	return nullptr;
}

UWindowFactory* UWindowManager::factoryAt (int32 index) const
{
	return static_cast<UWindowFactory*> (factories.at (index));
}

UWindowFactory* UWindowManager::findFactoryForWindow (CmObject* window) const
{
	// Factories are asked in registration order and the first to claim the window gets it, so the
	// order decides if two would accept the same window.
	for (int32 i = 0; i < factories.count (); i++)
	{
		auto* factory = static_cast<UWindowFactory*> (factories.at (i));
		if (factory->ownsWindow (window))
			return factory;
	}
	return nullptr;
}

//------------------------------------------------------------------------
// Flags and options
//------------------------------------------------------------------------
void UWindowManager::setUseLayoutIDs (bool state)
{
	setFlag (kUseLayoutIDs, state);
	updateMenus ();
	setModified ();
}

void UWindowManager::setUseProjectLayouts (bool state)
{
	setFlag (kUseProjectLayouts, state);
	// The current layout was chosen under the old setting, so it is forgotten. That call does
	// nothing when there was none, which is why menus and the modified mark are still handled
	// here.
	forgetCurrentLayout ();
	updateMenus ();
	setModified ();
}

void UWindowManager::projectOpened ()
{
	// A passing condition and not an option: storeAttributes does not write it, so the settings
	// are not marked as modified.
	setFlag (kProjectOpen, true);
	updateMenus ();
}

void UWindowManager::projectClosed ()
{
	setFlag (kProjectOpen, false);
	updateMenus ();
}

//------------------------------------------------------------------------
// Lists
//------------------------------------------------------------------------
UWindowLayout* UWindowManager::getLayout (int32 index)
{
	return layoutAt (getCurrentLayoutList (), index);
}

int32 UWindowManager::getLayoutId (int32 index)
{
	UWindowLayout* layout = getLayout (index);
	return layout ? layout->getId () : -1;
}

const char16* UWindowManager::getLayoutName (int32 index)
{
	UWindowLayout* layout = getLayout (index);
	// The text belongs to the layout, so do not keep the pointer beyond the layout or a change of
	// its name.
	return layout ? layout->getName ().text16 () : notFoundText ();
}

int32 UWindowManager::indexOfLayout (UWindowLayout* layout)
{
	return layout ? getCurrentLayoutList ().indexOf (layout) : -1;
}

int32 UWindowManager::getCurrentLayoutIndex ()
{
	return currentLayout ? indexOfLayout (currentLayout) : -1;
}

bool UWindowManager::isCurrentLayout (int32 index)
{
	// Without the first test an index that yields null would equal a missing current layout and be
	// reported as the current one.
	return currentLayout && getLayout (index) == currentLayout;
}

void UWindowManager::setCurrentLayout (UWindowLayout* layout)
{
	// Setting the same layout again neither rebuilds the menus nor marks the settings as modified.
	if (layout == currentLayout)
		return;
	currentLayout = layout;
	updateMenus ();
	setModified ();
}

void UWindowManager::forgetCurrentLayout ()
{
	setCurrentLayout (nullptr);
}

UWindowLayout* UWindowManager::getWorkspace (int32 index) const
{
	return layoutAt (workspaces, index);
}

int32 UWindowManager::getWorkspaceId (int32 index) const
{
	UWindowLayout* workspace = getWorkspace (index);
	return workspace ? workspace->getId () : -1;
}

const char16* UWindowManager::getWorkspaceName (int32 index) const
{
	UWindowLayout* workspace = getWorkspace (index);
	return workspace ? workspace->getName ().text16 () : notFoundText ();
}

int32 UWindowManager::getActiveWorkspaceIndex () const
{
	return activeWorkspace ? workspaces.indexOf (activeWorkspace) : -1;
}

int32 UWindowManager::indexOfId (int32 id, bool inWorkspaces)
{
	CmLinkedList& list = inWorkspaces ? workspaces : getCurrentLayoutList ();
	// IDs are not required to be unique: the first match counts. New layouts start with -1, so a
	// search for -1 finds the first one without a number.
	for (int32 i = 0; i < list.count (); i++)
		if (layoutAt (list, i)->getId () == id)
			return i;
	return -1;
}

bool UWindowManager::toggleLayoutLock (int32 index)
{
	UWindowLayout* layout = getLayout (index);
	if (!layout)
		return false;
	layout->setFlag (UWindowLayout::kLocked, !layout->isLocked ());
	setModified ();
	notifyChanged (1);
	return true;
}

//------------------------------------------------------------------------
// Capturing and restoring
//------------------------------------------------------------------------
UWindowLayout* UWindowManager::captureLayout (CmObject* root)
{
	auto* layout = new UWindowLayout;
	// capture records the main screen's size only during a state transfer. Without this bracket
	// the new layout would keep 0 x 0 and never be fitted to a smaller screen. The caller receives
	// the layout's one reference, even if no window was captured.
	beginStateTransfer ();
	layout->capture (root);
	endStateTransfer ();
	return layout;
}

// Restores the given window first and then the rest of the layout around it. If the object is no
// layout or the window cannot be restored from it, the window is simply opened and activated, and
// the result is false.
bool UWindowManager::restoreWithLayout (UWindow* window, CmObject* root, CmObject* layout)
{
	if (auto* windowLayout = FCast<UWindowLayout> (layout))
	{
		beginStateTransfer ();
		if (windowLayout->restoreWindow (root, window))
		{
			// The result is not used: the window itself is already restored, which is what true
			// reports.
			windowLayout->apply (root);
			endStateTransfer ();
			// apply can return early and leave the remembered pair in place, so it is cleared here
			// in any case.
			UWindowLayout::clearRememberedWindow ();
			return true;
		}
	}
	endStateTransfer ();
	UWindowLayout::clearRememberedWindow ();
	WindowLayoutHost& host = WindowLayoutHost::current ();
	host.open (window);
	host.activate (window);
	return false;
}

bool UWindowManager::applyProjectLayout (CmObject* root, CmObject* layout)
{
	auto* windowLayout = FCast<UWindowLayout> (layout);
	if (!windowLayout)
		return false;
	beginStateTransfer ();
	const bool applied = windowLayout->apply (root);
	endStateTransfer ();
	return applied;
}

//------------------------------------------------------------------------
// Layouts kept in projects
//------------------------------------------------------------------------
void UWindowManager::storeProjectLayouts (FAttributes& attributes)
{
	auto* workspaceSet = new FAttributes;
	// Stored as a position, since a pointer means nothing after loading; -1 stands for no active
	// workspace. Both new sets are handed to the attributes, so neither is released here.
	workspaceSet->setInt ("Active Workspace Index", getActiveWorkspaceIndex ());
	writeLayouts (*workspaceSet, workspaces);
	attributes.setObject ("Workspaces", workspaceSet, true);

	auto* layoutSet = new FAttributes;
	writeLayouts (*layoutSet, getCurrentLayoutList ());
	attributes.setObject ("Project Layouts", layoutSet, true);
}

bool UWindowManager::loadProjectLayouts (FAttributes& attributes)
{
	FAttributes* workspaceSet = attributes.getSubAttributes ("Workspaces");
	// Without workspaces nothing is changed, not even when the attributes hold project layouts.
	if (!workspaceSet)
		return false;
	// Cleared before readLayouts releases the workspace it points to.
	activeWorkspace = nullptr;
	readLayouts (*workspaceSet, workspaces);
	// The attribute form does not hold this flag, so it is set again on each workspace read.
	for (int32 i = 0; i < workspaces.count (); i++)
		layoutAt (workspaces, i)->setFlag (UWindowLayout::kWorkspace, true);
	int32 active = -1;
	if (workspaceSet->getInt32 ("Active Workspace Index", active))
		activeWorkspace = getWorkspace (active);

	if (FAttributes* layoutSet = attributes.getSubAttributes ("Project Layouts"))
	{
		// The current layout may be one of the project layouts about to go.
		forgetCurrentLayout ();
		readLayouts (*layoutSet, projectLayouts);
	}

	// Example: one stored workspace and three global layouts add copies of the second and third,
	// three workspaces in all. The stored workspace stands in for the first layout.
	if (autoInstantiates () && workspaces.count () == 1 && layouts.count () > 1)
		appendWorkspaceCopies (1);
	updateMenus ();
	return true;
}

void UWindowManager::resetWorkspaces ()
{
	activeWorkspace = nullptr;
	workspaces.removeAll ();
	if (autoInstantiates () && layouts.count () > 0)
		appendWorkspaceCopies (0);
	else
	{
		// An empty workspace without the captured flag, so apply refuses it until something has
		// been captured into it.
		auto* main = new UWindowLayout;
		main->setName (u"Main");
		main->setFlag (UWindowLayout::kWorkspace, true);
		workspaces.append (main);
	}
	activeWorkspace = getWorkspace (0);

	// The project list shares the global layout objects; a current layout
	// taken from it is forgotten before the list is emptied.
	if (usesProjectLayouts ())
		forgetCurrentLayout ();
	projectLayouts.removeAll ();
	for (int32 i = 0; i < layouts.count (); i++)
	{
		// Both lists own their entries and each releases once, so the second list needs a
		// reference of its own. Both then show the same object: a lock set through one is seen in
		// the other.
		layouts.at (i)->addRef ();
		projectLayouts.append (layouts.at (i));
	}
	updateMenus ();
}

void UWindowManager::appendWorkspaceCopies (int32 from)
{
	for (int32 i = from; i < layouts.count (); i++)
	{
		// A clone, so that recording into the workspace leaves the global layout as it is. Its one
		// reference goes to the owning list.
		UWindowLayout* copy = layoutAt (layouts, i)->clone ();
		copy->setFlag (UWindowLayout::kWorkspace, true);
		workspaces.append (copy);
	}
}

UWindowLayout* UWindowManager::readLegacyLayout (FArchive& archive)
{
	CmLinkedList list;
	list.ownership = CmContainer::kOwns;
	if (!loadLayoutList (archive, list))
		return nullptr;
	int32 position = -1;
	FStream* stream = archive.getStream ();
	if (!stream || !stream->readInt32 (position))
		return nullptr;
	UWindowLayout* layout = layoutAt (list, position);
	// The local list releases its layouts on return; the extra reference keeps the chosen one
	// alive and is the caller's to release.
	if (layout)
		layout->addRef ();
	return layout;
}

//------------------------------------------------------------------------
// Settings file and stored forms
//------------------------------------------------------------------------
bool UWindowManager::loadSettings ()
{
	return loadAttributesFile (kSettingsFileName, kSettingsRootName, this);
}

bool UWindowManager::saveSettings ()
{
	return saveAttributesFile (kSettingsFileName, kSettingsRootName, this, false);
}

void UWindowManager::afterDefaultsLoaded ()
{
	// Uses the existing manager only: loading the defaults does not create one, and the file is
	// left alone while layouts are disabled.
	if (theManager && layoutsEnabled)
		theManager->loadSettings ();
}

void UWindowManager::beforeDefaultsSaved ()
{
	if (theManager && layoutsEnabled)
		theManager->saveSettings ();
}

bool UWindowManager::storeAttributes (FAttributes& attributes)
{
	writeLayouts (attributes, layouts);
	attributes.setInt ("UseLayoutIDs", usesLayoutIDs () ? 1 : 0);
	attributes.setInt ("UseProjectLayouts", usesProjectLayouts () ? 1 : 0);
	attributes.setInt ("AutoInstantiate", autoInstantiates () ? 1 : 0);
	return true;
}

bool UWindowManager::loadAttributes (FAttributes& attributes)
{
	// The current layout may be a global layout about to go.
	if (currentLayout && layouts.contains (currentLayout))
		currentLayout = nullptr;
	readLayouts (attributes, layouts);
	bool value = false;
	// A missing option keeps its present setting, as value is used only when the entry was found.
	if (attributes.getBool ("UseLayoutIDs", value))
		setFlag (kUseLayoutIDs, value);
	if (attributes.getBool ("UseProjectLayouts", value))
		setFlag (kUseProjectLayouts, value);
	if (attributes.getBool ("AutoInstantiate", value))
		setFlag (kAutoInstantiate, value);
	updateMenus ();
	return true;
}

bool UWindowManager::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// The only version load interprets, so a new field needs a new number and a branch there.
	stream->writeInt32 (1);
	stream->writeInt16 ((int16)(flags & kStoredOptions));
	if (!storeLayoutList (archive, layouts))
		return false;
	// Carried through unchanged: load reads the word and this line writes it back.
	stream->writeInt16 (reservedWord);
	return archive.checkStatus () == 0;
}

bool UWindowManager::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 version = 0;
	if (!stream || !stream->readInt32 (version))
		return false;
	// An unknown version counts as success, with the manager unchanged and the rest of the data
	// unread.
	if (version != 1)
		return true;
	int16 options = 0;
	if (!stream->readInt16 (options))
		return false;
	// Only the stored option bits come from the archive; the other flags describe the running
	// session and stay.
	flags = (uint16)((flags & ~kStoredOptions) | ((uint16)options & kStoredOptions));
	// Must happen before the list is emptied. The pointer is cleared directly, because
	// forgetCurrentLayout would mark the settings as modified by merely reading them.
	if (currentLayout && layouts.contains (currentLayout))
		currentLayout = nullptr;
	// A list that cannot be read keeps what came before it; the manager's
	// read goes on.
	loadLayoutList (archive, layouts);
	updateMenus ();
	stream->readInt16 (reservedWord);
	return true;
}

//------------------------------------------------------------------------
// UPlugWindowManager
//------------------------------------------------------------------------
tresult UPlugWindowManager::queryInterface (const TUID _iid, void** obj)
{
	if (IWindowManager::iid.equals (_iid))
	{
		// The caller receives a reference of its own. The cast selects the interface part of the
		// object, whose address may differ from that of the object.
		addRef ();
		*obj = static_cast<IWindowManager*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

tresult UPlugWindowManager::registerWindowFactory (IWindowFactory* factory)
{
	if (!factory)
		return kResultFalse;
	// The wrapper registers itself; its first reference is kept until
	// unregisterWindowFactory.
	new UPlugWindowFactory (factory);
	return kResultOk;
}

tresult UPlugWindowManager::unregisterWindowFactory (IWindowFactory* factory)
{
	// Without a manager nothing is done, and none is made for the purpose.
	UWindowManager* manager = UWindowManager::existing ();
	const char8* id = factory ? factory->getFactoryID () : nullptr;
	if (!manager || !id)
		return kResultFalse;
	// Only a wrapper is released a second time: a native factory that happens
	// to carry the same ID keeps its references.
	UPlugWindowFactory* wrapper = nullptr;
	// The wrapper is found by ID, not by the plug-in's pointer. A native factory with the same ID
	// makes the cast give null, and the search goes on behind it.
	for (int32 i = 0; i < manager->countFactories () && !wrapper; i++)
	{
		UWindowFactory* candidate = manager->factoryAt (i);
		const char8* candidateId = candidate->getFactoryID ();
		if (candidateId && std::strcmp (candidateId, id) == 0)
			wrapper = FCast<UPlugWindowFactory> (candidate);
	}
	// The registry's reference goes with the removal, the kept one here.
	if (!wrapper || !manager->removeFactory (wrapper))
		return kResultFalse;
	// Comes after the removal, so the wrapper stays alive while the registry drops its reference.
	wrapper->release ();
	return kResultOk;
}
