// UWindowManager: the process-wide keeper of window factories, window
// layouts and workspaces. Factories register by construction and are found
// by their ID or by a window they own. Layouts live in three lists: the
// global layouts (the settings file "Window Layouts"), the project layouts
// and the workspaces (both kept in the project). The layout features (the
// settings file, project layouts, the layout commands and menus) stay off
// until the application calls enableLayouts; the factory registry, capturing
// and restoring (what a project does with its window arrangement on every
// save and open) work either way.
//
// Main thread only; nothing here locks.
#pragma once

#include "objects/cmlinkedlist.h"
#include "ui/windowmanager/iwindowmanager.h"

class FArchive;
class FAttributes;
class FMessage;
class UMenu;
class UWindow;
class UWindowFactory;
class UWindowLayout;

class UWindowManager : public CmObject
{
public:
	DECLARE_CMCLASS (UWindowManager, CmObject)

	enum Flags : uint16
	{
		kModified = 0x2,           ///< a layout, workspace, ID or option changed
		kStateTransfer = 0x4,      ///< windows are captured into or restored from a workspace or project
		kProjectOpen = 0x8,        ///< at least one project is open
		kUseLayoutIDs = 0x10,      ///< command numbers name layout IDs, not positions
		kUseProjectLayouts = 0x20, ///< the current layout list is the project's
		kAutoInstantiate = 0x40,   ///< a project without workspaces gets copies of the global layouts
		kStoredOptions = kUseLayoutIDs | kUseProjectLayouts | kAutoInstantiate,
	};

	UWindowManager ();
	/** Copies flags, the reserved word, the five lists (each as its
	 * ownership mode says) and the context; no active workspace and no
	 * current layout. */
	UWindowManager (const UWindowManager& other);
	~UWindowManager () override;
	UWindowManager& operator= (const UWindowManager&) = delete;

	//--- Process-wide access
	/** The manager, made on first use. */
	static UWindowManager* instance ();
	/** The manager when it exists, else null (never creates). */
	static UWindowManager* existing ();
	/** Releases the manager and clears the instance (application shut-down).
	 * Its factories stand on: the next manager made registers them again. */
	static void releaseInstance ();
	/** Switches the layout features on, once and for good. */
	static void enableLayouts ();
	static bool isEnabled ();
	/** Tests put the switch back as they found it.
	 * The program leaves it unset: it serves tests. */
	static void setEnabledForTesting (bool state);

	//--- Factory registry (registration order; the registry holds a reference)
	bool addFactory (UWindowFactory* factory);
	bool removeFactory (UWindowFactory* factory);
	/** Takes the factory out of the manager, or, while there is none, out of
	 * those the next manager takes on; false when it was in neither. */
	static bool withdrawFactory (UWindowFactory* factory);
	/** First factory whose ID equals the text byte for byte; null when none. */
	UWindowFactory* findFactory (const char8* factoryId) const;
	/** First factory that owns the object; null when none. */
	UWindowFactory* findFactoryForWindow (CmObject* window) const;
	int32 countFactories () const { return factories.count (); }
	UWindowFactory* factoryAt (int32 index) const;

	//--- Flags and options
	uint16 getFlags () const { return flags; }
	void setModified () { flags |= kModified; }
	void clearModified () { flags &= ~kModified; }
	bool isModified () const { return (flags & kModified) != 0; }
	void beginStateTransfer () { flags |= kStateTransfer; }
	void endStateTransfer () { flags &= ~kStateTransfer; }
	bool isTransferringState () const { return (flags & kStateTransfer) != 0; }
	void setUseLayoutIDs (bool state);
	bool usesLayoutIDs () const { return (flags & kUseLayoutIDs) != 0; }
	void setUseProjectLayouts (bool state);
	bool usesProjectLayouts () const { return (flags & kUseProjectLayouts) != 0; }
	void setAutoInstantiate (bool state) { setFlag (kAutoInstantiate, state); }
	bool autoInstantiates () const { return (flags & kAutoInstantiate) != 0; }
	void projectOpened ();
	void projectClosed ();
	bool isProjectOpen () const { return (flags & kProjectOpen) != 0; }

	/** The model root of the active project (borrowed), or null. */
	CmObject* getContext () const { return context; }
	void setContext (CmObject* root) { context = root; }

	//--- Lists (indexes from 0; out of range: null, -1 or false)
	CmLinkedList& getGlobalLayouts () { return layouts; }
	CmLinkedList& getWorkspaces () { return workspaces; }
	CmLinkedList& getProjectLayouts () { return projectLayouts; }
	/** The project layouts while UseProjectLayouts is set, else the global
	 * layouts. */
	CmLinkedList& getCurrentLayoutList () { return usesProjectLayouts () ? projectLayouts : layouts; }
	int32 countLayouts () { return getCurrentLayoutList ().count (); }
	UWindowLayout* getLayout (int32 index);
	int32 getLayoutId (int32 index);
	/** The layout's name, or the translated "Not found". */
	const char16* getLayoutName (int32 index);
	int32 indexOfLayout (UWindowLayout* layout);
	UWindowLayout* getCurrentLayout () const { return currentLayout; }
	/** Borrowed; an element of the current layout list, or null. A change
	 * updates the menus and sets modified; the same layout again does
	 * nothing. */
	void setCurrentLayout (UWindowLayout* layout);
	int32 getCurrentLayoutIndex ();
	bool isCurrentLayout (int32 index);
	/** Forgets the current layout (menus updated, modified) when there is one. */
	void forgetCurrentLayout ();

	int32 countWorkspaces () const { return workspaces.count (); }
	UWindowLayout* getWorkspace (int32 index) const;
	int32 getWorkspaceId (int32 index) const;
	const char16* getWorkspaceName (int32 index) const;
	UWindowLayout* getActiveWorkspace () const { return activeWorkspace; }
	/** Borrowed; an element of the workspaces, or null. */
	void setActiveWorkspace (UWindowLayout* workspace) { activeWorkspace = workspace; }
	int32 getActiveWorkspaceIndex () const;

	/** Position of the first layout with the ID in the workspaces (true) or
	 * the current layout list (false); -1 when none. */
	int32 indexOfId (int32 id, bool inWorkspaces);
	/** Flips the lock of the layout at the index (modified; dependents hear
	 * message 1); false when there is none. */
	bool toggleLayoutLock (int32 index);

	//--- Layout and workspace operations (uwindowmanagerlayouts.cpp).
	// Positions count from 0; a position without an element does nothing
	// and answers false (-1 where a position is answered). Layouts are
	// captured and applied in the manager's context unless said otherwise.
	/** "Layout %d" (the count plus 1) captured from the screen and appended
	 * to the current layout list as the current layout; with ask the
	 * new-layout dialog names it first. -1 when cancelled, 1 when asked,
	 * else the new layout's position. */
	int32 newLayout (bool ask);
	/** Names the current layout in the dialog and captures into it again;
	 * false without a current layout or when cancelled. */
	bool recaptureLayout ();
	/** Applies the layout (no context) as the current layout; an unlocked
	 * active workspace becomes a copy of it under the workspace's name. */
	bool applyLayout (int32 index);
	bool removeLayout (int32 index);
	bool renameLayout (int32 index, const char16* name);
	bool setLayoutId (int32 index, int32 id);
	/** Appends a layout made of the workspace: its stored arrangement, or
	 * for the active, unlocked workspace a fresh capture of the screen. */
	bool workspaceToLayout (int32 index);
	/** Appends a copy of the layout as a workspace. */
	bool layoutToWorkspace (int32 index);
	/** Appends an empty workspace "Workspace %d" (the count plus 1) and
	 * activates it, so the arrangement on screen now belongs to it; with
	 * ask the dialog names it first. -1 when cancelled, else its position. */
	int32 newWorkspace (bool ask);
	/** Captures the screen into the active workspace (unless it is locked)
	 * and applies the workspace; false for the active, unlocked one. */
	bool activateWorkspace (int32 index);
	/** Unlocks a locked workspace; locks another, the active one by a fresh
	 * locked capture of the screen. */
	bool toggleWorkspaceLock (int32 index);
	/** False for the active workspace. */
	bool removeWorkspace (int32 index);
	bool renameWorkspace (int32 index, const char16* name);
	bool setWorkspaceId (int32 index, int32 id);

	//--- Layout commands and the Workspaces menus (uwindowmanagercommands.cpp)
	/** A new "Workspaces" submenu (the caller's), filled and remembered
	 * until removeWorkspacesMenu. */
	UMenu* createWorkspacesMenu ();
	/** Forgets the menu; true when it was remembered. */
	bool removeWorkspacesMenu (UMenu* menu);
	/** Appends the Workspaces items to the menu. */
	void fillWorkspacesMenu (UMenu* menu);
	/** Refills every remembered Workspaces menu, retitles the Window menus
	 * with the active workspace's number and tells the dependents
	 * (message 1). Nothing while layouts are off. */
	virtual void updateMenus ();
	/** Brings the organizer window to the front, else builds it from the
	 * skin template "WindowLayoutManager"; nothing without the template. */
	void openOrganizer ();
	/** "Interpret" (key commands of "Workspaces" and "Window Layout") and
	 * "MenuSelect" (the manager's menu items): 1 done, 0 not ours, -1
	 * refused (layouts off, no action, a cancelled number, no project for a
	 * menu selection). */
	int32 handleMessage (FMessage* message) override;

	//--- Capturing and restoring
	/** A new layout (the caller's) of the open windows, captured with the
	 * state-transfer bit set (so it records the screen size). */
	UWindowLayout* captureLayout (CmObject* context);
	/** Restores the window from the layout and applies the layout; when the
	 * layout is none or lacks the window, opens and activates the window
	 * instead and answers false. */
	bool restoreWithLayout (UWindow* window, CmObject* context, CmObject* layout);
	/** A project's layout where the project has no window of its own (an
	 * edition that shows it in its main window): the layout applied with
	 * the state-transfer bit set, so its other windows (the mixer) open as
	 * they were saved. False for none or not a layout, or when it was not
	 * applied. */
	bool applyProjectLayout (CmObject* context, CmObject* layout);

	//--- Layouts kept in projects
	/** "Workspaces" (the active workspace's position and the workspaces) and
	 * "Project Layouts" (the current layout list) into the set. */
	void storeProjectLayouts (FAttributes& attributes);
	/** Takes the workspaces and project layouts of a project's set; false,
	 * nothing changed, when it has no "Workspaces". */
	bool loadProjectLayouts (FAttributes& attributes);
	/** Fresh workspaces for a project without a kept set. */
	void resetWorkspaces ();
	/** A binary layout list and a selected position of an old project: the
	 * selected layout with a reference for the caller, or null. */
	UWindowLayout* readLegacyLayout (FArchive& archive);

	//--- The settings file "Window Layouts" (root "Layouts")
	/** Reads the manager's attribute form from the settings file; a missing
	 * file leaves everything as it was. */
	bool loadSettings ();
	/** Writes it safely (a failed write keeps the previous file). */
	bool saveSettings ();
	/** The defaults store's hooks, run after the defaults are loaded and
	 * before they are saved: the existing manager reads or writes the
	 * settings file while layouts are enabled; otherwise nothing. */
	static void afterDefaultsLoaded ();
	static void beforeDefaultsSaved ();

	//--- Stored forms: the global layouts and the three options
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;

	static constexpr const char16* kSettingsFileName = u"Window Layouts";
	static constexpr const char8* kSettingsRootName = "Layouts";

private:
	/** The manager joins the command manager's handlers and registers the
	 * "Workspaces" key commands. */
	static void registerLayoutCommands ();
	/** Runs the new-layout dialog for the layout; whether it was confirmed. */
	static bool askLayoutName (UWindowLayout* layout, const char16* title);
	/** A fresh layout with the flags and the workspace's name and ID,
	 * captured from the screen, in the workspace's place (the old one
	 * released); the new object. */
	UWindowLayout* recaptureWorkspace (int32 index, uint16 extraFlags);
	void setFlag (uint16 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
	/** A copy of every global layout (from the index on) as a workspace. */
	void appendWorkspaceCopies (int32 from);

	uint16 flags = kAutoInstantiate;
	int16 reservedWord = -1;
	CmLinkedList layouts;
	CmLinkedList workspaces;
	CmLinkedList projectLayouts;
	UWindowLayout* activeWorkspace = nullptr;
	UWindowLayout* currentLayout = nullptr;
	CmLinkedList factories;
	CmLinkedList workspacesMenus;
	CmObject* context = nullptr;
};

/** The window manager offered to plug-ins (created by the IWindowManager
 * ID): wraps each plug-in factory in a registered UPlugWindowFactory. */
class UPlugWindowManager : public IWindowManager, public CmObject
{
public:
	DECLARE_CMCLASS (UPlugWindowManager, CmObject)

	UPlugWindowManager () = default;
	UPlugWindowManager (const UPlugWindowManager& other) : IWindowManager (), CmObject (other) {}

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Registers a wrapper around the plug-in factory; its first reference
	 * is kept until unregisterWindowFactory. 0; 1 for null. */
	tresult registerWindowFactory (IWindowFactory* factory) override;
	/** Takes out the first registered plug-in wrapper with the factory's ID
	 * and drops the reference kept for it: 0; 1 when there is none. */
	tresult unregisterWindowFactory (IWindowFactory* factory) override;
};
