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

/** The factory of event editor windows ("EventEditor"): a layout keeps
 * which events each editor edits ("ContextList" sets of their persistent
 * IDs) and reopens the editor on the same events of the same project; a
 * window whose events are all gone is not restored. */
class MTimeWindowFactory : public UWindowFactory
{
public:
	DECLARE_CMCLASS (MTimeWindowFactory, UWindowFactory)
	MTimeWindowFactory () = default;
	MTimeWindowFactory (const MTimeWindowFactory& other) : UWindowFactory (other) {}

	const char8* getFactoryID () override { return "EventEditor"; }
	/** An event editor window (editors/eventedit/peventeditor.h). */
	bool ownsWindow (CmObject* window) override;
	/** The window edits the root's events. */
	bool mayCloseWindow (UWindow* window, CmObject* context) override;
	/** The contexts stored in the state, rebuilt in the root, in a new
	 * editor window that then reads the state; null when none could be
	 * rebuilt. */
	UWindow* createWindow (FAttributes* state, CmObject* context) override;
	/** The contexts' IDs, then the window's own attributes; false (nothing
	 * written) for a window of another project or without contexts. */
	bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context) override;
};

/** The root a factory works for: the model when it is a root, the active
 * root for null, else null. */
class MRoot* windowFactoryRootOf (CmObject* model);
