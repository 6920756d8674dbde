// The window manager's layout and workspace operations: creating, applying,
// recapturing, converting, renaming, numbering, locking and removing. A
// workspace follows the user: switching away from the active workspace first
// captures the screen into it, unless it is locked. A named layout changes
// only when it is created, recaptured or edited. Main thread only.
#include "ui/windowmanager/uwindowmanager.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "ui/windowmanager/unewlayoutdialog.h"
#include "ui/windowmanager/uwindowlayout.h"

bool UWindowManager::askLayoutName (UWindowLayout* layout, const char16* title)
{
	auto dialog = adoptPtr (new UNewLayoutDialog (layout, title));
	dialog->runModal ();
	return dialog->isConfirmed ();
}

UWindowLayout* UWindowManager::recaptureWorkspace (int32 index, uint16 extraFlags)
{
	UWindowLayout* old = getWorkspace (index);
	auto* fresh = new UWindowLayout;
	fresh->setFlag (UWindowLayout::kWorkspace | extraFlags, true);
	fresh->setName (old->getName ().text16 ());
	fresh->setId (old->getId ());
	fresh->capture (context);
	const bool wasActive = old == activeWorkspace;
	workspaces.replaceAt (index, fresh);
	if (wasActive)
		activeWorkspace = fresh;
	return fresh;
}

//------------------------------------------------------------------------
// Layouts
//------------------------------------------------------------------------
int32 UWindowManager::newLayout (bool ask)
{
	String name;
	name.format ("Layout %d", (int)(countLayouts () + 1));
	name.toWideString ();
	// No state transfer: the capture records neither the screen size nor the
	// windows' editing state.
	auto* layout = new UWindowLayout;
	layout->setName (name.text16 ());
	layout->capture (context);
	if (ask && !askLayoutName (layout, getTranslatedLiteral ("New Window Layout")))
	{
		layout->release ();
		return -1;
	}
	CmLinkedList& list = getCurrentLayoutList ();
	if (!list.append (layout))
	{
		layout->release ();
		return -1;
	}
	setCurrentLayout (layout);
	updateMenus ();
	setModified ();
	return ask ? 1 : list.indexOf (layout);
}

bool UWindowManager::recaptureLayout ()
{
	if (!currentLayout || !askLayoutName (currentLayout, getTranslatedLiteral ("Recapture Layout")))
		return false;
	currentLayout->capture (context);
	updateMenus ();
	setModified ();
	return true;
}

bool UWindowManager::applyLayout (int32 index)
{
	UWindowLayout* layout = getLayout (index);
	if (!layout)
		return false;
	setCurrentLayout (layout);
	layout->apply (nullptr);
	if (activeWorkspace && !activeWorkspace->isLocked ())
	{
		// The workspace now shows the layout: it becomes a copy of it (ID and
		// lock included) under the workspace's name.
		UWindowLayout* copy = layout->clone ();
		copy->setFlag (UWindowLayout::kWorkspace, true);
		copy->setName (activeWorkspace->getName ().text16 ());
		workspaces.replaceAt (workspaces.indexOf (activeWorkspace), copy);
		activeWorkspace = copy;
	}
	notifyChanged (1);
	return true;
}

bool UWindowManager::removeLayout (int32 index)
{
	UWindowLayout* layout = getLayout (index);
	if (!layout)
		return false;
	if (layout == currentLayout)
		forgetCurrentLayout ();
	if (!getCurrentLayoutList ().removeObject (layout))
		return false;
	updateMenus ();
	setModified ();
	return true;
}

bool UWindowManager::renameLayout (int32 index, const char16* name)
{
	// A position without a layout changes nothing, yet the answer is true
	// as the operation always gives.
	if (UWindowLayout* layout = getLayout (index))
	{
		layout->setName (name);
		updateMenus ();
		setModified ();
	}
	return true;
}

bool UWindowManager::setLayoutId (int32 index, int32 id)
{
	UWindowLayout* layout = getLayout (index);
	if (!layout)
		return false;
	layout->setId (id);
	updateMenus ();
	setModified ();
	return true;
}

bool UWindowManager::workspaceToLayout (int32 index)
{
	UWindowLayout* workspace = getWorkspace (index);
	if (!workspace)
		return false;
	UWindowLayout* layout = nullptr;
	if (workspace != activeWorkspace || workspace->isLocked ())
	{
		layout = workspace->clone ();
		layout->setFlag (UWindowLayout::kWorkspace, false);
	}
	else
	{
		// The active workspace's stored arrangement is out of date: the
		// screen is what it holds now.
		layout = new UWindowLayout;
		layout->setName (workspace->getName ().text16 ());
		layout->setId (workspace->getId ());
		layout->capture (context);
	}
	getCurrentLayoutList ().append (layout);
	updateMenus ();
	setModified ();
	return true;
}

bool UWindowManager::layoutToWorkspace (int32 index)
{
	UWindowLayout* layout = getLayout (index);
	if (!layout)
		return false;
	UWindowLayout* copy = layout->clone ();
	copy->setFlag (UWindowLayout::kWorkspace, true);
	workspaces.append (copy);
	updateMenus ();
	setModified ();
	return true;
}

//------------------------------------------------------------------------
// Workspaces
//------------------------------------------------------------------------
int32 UWindowManager::newWorkspace (bool ask)
{
	String name;
	name.formatWide (getTranslatedLiteral ("Workspace %d"), (int)(countWorkspaces () + 1));
	auto* workspace = new UWindowLayout;
	workspace->setName (name.text16 ());
	workspace->setFlag (UWindowLayout::kWorkspace, true);
	if (ask && !askLayoutName (workspace, getTranslatedLiteral ("New Workspace")))
	{
		workspace->release ();
		return -1;
	}
	const int32 position = countWorkspaces ();
	if (!workspaces.append (workspace))
	{
		workspace->release ();
		return -1;
	}
	setModified ();
	// The new workspace holds no capture: applying it leaves the screen as it
	// is, which now belongs to the new workspace.
	activateWorkspace (position);
	return position;
}

bool UWindowManager::activateWorkspace (int32 index)
{
	UWindowLayout* workspace = getWorkspace (index);
	if (!workspace)
		return false;
	if (workspace == activeWorkspace && !workspace->isLocked ())
		return false;
	beginStateTransfer ();
	if (activeWorkspace && activeWorkspace != workspace && !activeWorkspace->isLocked ())
		recaptureWorkspace (workspaces.indexOf (activeWorkspace), 0);
	activeWorkspace = workspace;
	workspace->apply (context);
	updateMenus ();
	endStateTransfer ();
	return true;
}

bool UWindowManager::toggleWorkspaceLock (int32 index)
{
	UWindowLayout* workspace = getWorkspace (index);
	if (!workspace)
		return false;
	if (workspace->isLocked ())
		workspace->setFlag (UWindowLayout::kLocked, false);
	else if (workspace == activeWorkspace)
	{
		// Locking the active workspace freezes the arrangement on screen.
		beginStateTransfer ();
		recaptureWorkspace (index, UWindowLayout::kLocked);
		updateMenus ();
		endStateTransfer ();
		return true;
	}
	else
		workspace->setFlag (UWindowLayout::kLocked, true);
	updateMenus ();
	return true;
}

bool UWindowManager::removeWorkspace (int32 index)
{
	UWindowLayout* workspace = getWorkspace (index);
	if (!workspace || workspace == activeWorkspace)
		return false;
	if (!workspaces.removeObject (workspace))
		return false;
	updateMenus ();
	setModified ();
	return true;
}

bool UWindowManager::renameWorkspace (int32 index, const char16* name)
{
	if (UWindowLayout* workspace = getWorkspace (index))
	{
		workspace->setName (name);
		updateMenus ();
		setModified ();
	}
	return true;
}

bool UWindowManager::setWorkspaceId (int32 index, int32 id)
{
	UWindowLayout* workspace = getWorkspace (index);
	if (!workspace)
		return false;
	workspace->setId (id);
	updateMenus ();
	setModified ();
	return true;
}
