// MProject: the register of the open projects. Each project document adds
// its root when it has built or read it and removes it when it closes; one
// root at a time is the active one, which the transport, the studio's
// devices, the user interface and the Edit menu work on. Switching the
// active root stops a running transport, deactivates the old root, activates
// the new one, tells the listeners and restarts the transport.
#pragma once

#include "model/root/iproject.h"
#include "objects/cmobject.h"

#include <vector>

class CmContainer;
class MEditContext;
class MRoot;

/** Roots and listeners are borrowed (the documents own their roots); the
 * project-wide edit context of the active root is counted. The application
 * makes one open project at start-up (install) and keeps it to the end.
 *
 * The switching and removing flags are guards against re-entry from the
 * notifications and messages a switch delivers: a removal during a switch,
 * a switch during a removal and a second switch are refused.
 *
 * Main thread. */
class MProject : public CmObject, public IProjectInformation
{
	DECLARE_ABSTRACT_CMCLASS (MProject, CmObject)
public:
	MProject ();
	/** Releases the edit context; leaves the process-wide place when it holds it. */
	~MProject () override;
	MProject (const MProject&) = delete;
	MProject& operator= (const MProject&) = delete;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// ---- IProjectInformation ----
	int32 countProjects () override { return countRoots (); }
	IProject2* getProject (int32 index) override;
	IProject2* getActiveProject () override;
	void addNotification (IProjectNotification* listener) override;
	void removeNotification (IProjectNotification* listener) override;

	// ---- roots ----
	MRoot* getRoot () const { return activeRoot; }
	int32 countRoots () const { return (int32)roots.size (); }
	MRoot* getRootAt (int32 index) const;
	/** Puts the root at the head of the list and tells the listeners; the
	 * first root sets the window manager's project-open mark. */
	void addRoot (MRoot* root);
	/** Tells the listeners and takes the root out; the active root is
	 * deactivated as closing. False for a root not open or during a switch. */
	bool removeRoot (MRoot* root);
	/** Makes the root the active one (see the class notes); answers the new
	 * root's activation result. The active root answers true at once. */
	bool setActiveRoot (MRoot* root);
	/** False as soon as a listener refuses. */
	bool canCloseRoot (MRoot* root);
	/** Tells the listeners that hear opens (IProjectOpenNotification) that
	 * the root was opened from a file; the reader calls it once, last. */
	void rootOpened (MRoot* root);
	/** Appends every open root's media pool. */
	void collectPools (CmContainer& list);
	MEditContext* getEditContext () const { return editContext; }
	bool isSwitching () const { return switching; }
	/** A project open under way, from its first step to its last (counted,
	 * the reader's ProjectOpenHold): what is to be asked about the opened
	 * project waits for its end, since the reader clears the project's
	 * changed mark at its end (an answer given before it was lost). */
	void beginOpening () { opening++; }
	void endOpening () { opening = opening > 0 ? opening - 1 : 0; }
	bool isOpening () const { return opening > 0; }

	/** The process-wide open project, or null. */
	static MProject* instance ();
	/** Installs the open project (borrowed; null removes it); answers the
	 * previous one. */
	static MProject* install (MProject* project);

private:
	void releaseEditContextOf (MRoot* root);
	template <class Call> void tellListeners (Call call);

	bool switching = false;
	bool removing = false;
	int32 opening = 0;
	std::vector<MRoot*> roots;
	std::vector<IProjectNotification*> notifications;
	MRoot* activeRoot = nullptr;
	MEditContext* editContext = nullptr;
};
