// The window factories of the project level: they let window layouts keep
// the project window ("PArrangeWindow"), the marker window ("PMarkerWindow")
// and the project notepad ("Notepad") per project. A model is a project root
// (null: the active one). Applying a layout never closes the project window;
// the marker and notepad factories find or provide their project's window.
//
// Each exists once, made during start-up by the project window's module;
// they keep no state. Main thread only.
#pragma once

#include "ui/windowmanager/uwindowfactory.h"

#include "core/iptr.h"

#include <vector>

class MArrangeWindowFactory : public UWindowFactory
{
public:
	DECLARE_CMCLASS (MArrangeWindowFactory, UWindowFactory)
	MArrangeWindowFactory () = default;
	MArrangeWindowFactory (const MArrangeWindowFactory& other) : UWindowFactory (other) {}

	const char8* getFactoryID () override { return "PArrangeWindow"; }
	/** A window whose edit controller has a project window's controller. */
	bool ownsWindow (CmObject* window) override;
	/** Never: a layout never closes the project window. */
	bool mayCloseWindow (UWindow* window, CmObject* context) override { return false; }
	/** The open project window of the root; it never makes one. */
	UWindow* newWindow (CmObject* context) override;
	/** Only for the window of exactly that root (a null model stores none). */
	bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context) override;
};

class PMarkerWindowFactory : public UWindowFactory
{
public:
	DECLARE_CMCLASS (PMarkerWindowFactory, UWindowFactory)
	PMarkerWindowFactory () = default;
	PMarkerWindowFactory (const PMarkerWindowFactory& other) : UWindowFactory (other) {}

	const char8* getFactoryID () override { return "PMarkerWindow"; }
	bool ownsWindow (CmObject* window) override;
	/** The window shows the root's marker track. */
	bool mayCloseWindow (UWindow* window, CmObject* context) override;
	/** The root's open marker window, else the one its project window
	 * provides (not opened); null without either. */
	UWindow* newWindow (CmObject* context) override;
	bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context) override;
};

class PNotepadWindowFactory : public UWindowFactory
{
public:
	DECLARE_CMCLASS (PNotepadWindowFactory, UWindowFactory)
	PNotepadWindowFactory () = default;
	PNotepadWindowFactory (const PNotepadWindowFactory& other) : UWindowFactory (other) {}

	const char8* getFactoryID () override { return "Notepad"; }
	bool ownsWindow (CmObject* window) override;
	/** The window shows the root's notepad. */
	bool mayCloseWindow (UWindow* window, CmObject* context) override;
	UWindow* newWindow (CmObject* context) override;
	bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context) override;
};

/** The window factory of event editors: a layout keeps with each editor
 * window which project events it edits (one "ContextList" set per context:
 * "EventID", the persistent ID of the context's container, and "ParentID"
 * when the parent context's container is not a track), then the window's
 * own attributes; restoring rebuilds those contexts in the project and
 * opens the editor on them. A factory with an editor constructor (not
 * owned) that rebuilds nothing takes the contexts of what the project
 * window has selected, else of the first project event the constructor
 * can open (MConstructorEventFilter). A restore without contexts or
 * without a window gives none: the window stays closed. */
class MWindowFactory : public UWindowFactory
{
public:
	DECLARE_ABSTRACT_CMCLASS (MWindowFactory, UWindowFactory)
	/** The name (the factory ID) is kept, not copied. */
	MWindowFactory (const char8* name, class MEditorConstructor* constructor);
	MWindowFactory (const MWindowFactory& other)
	: UWindowFactory (other), name (other.name), constructor (other.constructor)
	{
	}

	const char8* getName () const { return name; }
	class MEditorConstructor* getEditorConstructor () const { return constructor; }
	const char8* getFactoryID () override { return name; }
	/** One of its windows (isFactoryOf). */
	bool ownsWindow (CmObject* window) override { return isFactoryOf (window); }
	virtual bool isFactoryOf (CmObject* window) = 0;
	/** The window edits the project's events (null: the active project; an
	 * object that is no root counts as none). */
	bool belongsToProject (UWindow* window, CmObject* project);
	bool mayCloseWindow (UWindow* window, CmObject* context) override { return belongsToProject (window, context); }
	/** The project root the window edits, or null. */
	virtual class MRoot* getProjectOf (UWindow* window) = 0;
	/** The contexts the window edits, in order (borrowed). */
	virtual std::vector<class MEditContext*> getContextListOf (UWindow* window) = 0;
	/** Opens the editor window on the contexts (the first current): the
	 * editor constructor's first window; null without one. */
	virtual UWindow* openWindow (class MRoot* root, const std::vector<class MEditContext*>& contexts);

	/** The stored contexts rebuilt in the project (null: the active one;
	 * with nothing rebuilt, the project window's selection), opened, the
	 * window's state read into it; null when no context or no window
	 * results. */
	UWindow* createWindow (FAttributes* state, CmObject* context) override;
	/** Without a project only the window's own attributes; otherwise false
	 * (nothing written) for a window of another project or without
	 * contexts, else the contexts' sets, then the window's attributes. */
	bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context) override;

	/** The contexts the project window's selection gives (needs an editor
	 * constructor): every selected object the constructor edits, in the
	 * project window's event view's context, unless that context's
	 * container is locked; with none, the first project event the
	 * constructor can open. Empty without a constructor or project window. */
	std::vector<IPtr<class MEditContext>> contextsFromProjectWindow (class MRoot* root);

protected:
	const char8* name = nullptr;
	class MEditorConstructor* constructor = nullptr;
};

/** The factory of event editor windows ("EventEditor"): windows whose
 * controller is a time edit controller, opened as event editors on the
 * stored tracks (editors/eventedit/peventeditor.h). It has no editor
 * constructor, so it never takes the project window's selection: a window
 * whose events are all gone is not restored. */
class MTimeWindowFactory : public MWindowFactory
{
public:
	DECLARE_CMCLASS (MTimeWindowFactory, MWindowFactory)
	explicit MTimeWindowFactory (const char8* name = "EventEditor") : MWindowFactory (name, nullptr) {}
	MTimeWindowFactory (const MTimeWindowFactory& other) = default;

	/** An event editor window. */
	bool isFactoryOf (CmObject* window) override;
	/** The root of the window controller's primary context. */
	class MRoot* getProjectOf (UWindow* window) override;
	/** The window controller's contexts. */
	std::vector<class MEditContext*> getContextListOf (UWindow* window) override;
	/** A new event editor window. */
	UWindow* openWindow (class MRoot* root, const std::vector<class MEditContext*>& contexts) override;
};

/** The root a factory works for: the model when it is a root, the active
 * root for null, else null. */
class MRoot* windowFactoryRootOf (CmObject* model);
