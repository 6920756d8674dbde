// Window factories: one factory stands for one kind of window, known by a
// short factory ID ("TransportWindow"). It recognises its windows among the
// open ones, makes its window for the active project (the context), stores a
// window's state into an attribute set and restores a window from one. The
// window manager keeps the factories by registration and finds them by ID or
// by window; layouts go through them to capture and re-create windows.
//
// Windows handed out by factories are borrowed: an open window holds its own
// reference until it closes. Main thread only.
#pragma once

#include "objects/cmcontainer.h"

class FAttributes;
class IWindowFactory;
class UWindow;

/** One kind of window. Constructing a factory registers it with the window
 * manager (creating the manager when there is none); a factory that is to go
 * away is taken out first with UWindowManager::removeFactory. A copy is not
 * registered. */
class UWindowFactory : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UWindowFactory, CmObject)

	UWindowFactory ();
	UWindowFactory (const UWindowFactory& other) : CmObject (other) {}

	/** The factory ID (8-bit text kept by the factory), or null. */
	virtual const char8* getFactoryID () = 0;
	/** Whether the object is one of this factory's windows. */
	virtual bool ownsWindow (CmObject* window) = 0;
	/** Whether applying a layout that lacks this window may close it. */
	virtual bool mayCloseWindow (UWindow* window, CmObject* context) = 0;
	/** Makes, or finds, the factory's window for the context; the base has
	 * none. */
	virtual UWindow* newWindow (CmObject* context) { return nullptr; }
	/** newWindow, then restoreWindow with the state when a window results. */
	virtual UWindow* createWindow (FAttributes* state, CmObject* context);
	/** Loads the state into the window with its position and size changes
	 * collected, marks the remembered state as restored (so opening does not
	 * apply the placement remembered per window name), applies the collected
	 * changes and redraws when it was not collecting before, and opens the
	 * window. True. */
	virtual bool restoreWindow (UWindow* window, FAttributes* state);
	/** The window's attribute form into the state; its result. */
	virtual bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context);
};

/** The host side of a plug-in's factory: forwards to its IWindowFactory. A
 * clone holds the same plug-in factory (a reference of its own) and is not
 * registered. */
class UPlugWindowFactory : public UWindowFactory
{
public:
	DECLARE_CMCLASS (UPlugWindowFactory, UWindowFactory)

	/** Keeps a reference to the plug-in factory; registers the wrapper. */
	explicit UPlugWindowFactory (IWindowFactory* plugFactory);
	UPlugWindowFactory (const UPlugWindowFactory& other);
	~UPlugWindowFactory () override;

	IWindowFactory* getPlugFactory () const { return plugFactory; }

	/** The plug-in factory's ID. */
	const char8* getFactoryID () override;
	/** The window's name equals the factory ID (whole text, case-sensitive). */
	bool ownsWindow (CmObject* window) override;
	/** Not excluded by the plug-in factory. */
	bool mayCloseWindow (UWindow* window, CmObject* context) override;
	/** The plug-in's new window when it is a UWindow; its reference becomes
	 * the window's own. Null otherwise. */
	UWindow* newWindow (CmObject* context) override;
	/** False for a window the plug-in excludes, else the window's attribute
	 * form. */
	bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context) override;

private:
	UPlugWindowFactory () = default;
	IWindowFactory* plugFactory = nullptr;
};

/** Accepts the windows of one window type (capture and apply walk the
 * floating windows, type 1, then the document windows, type 0). */
class UWindowTypeFilter : public CmObjectFilter
{
public:
	explicit UWindowTypeFilter (int32 windowType) : windowType (windowType) {}
	bool matches (CmObject* object) const override;

	int32 windowType;
};
