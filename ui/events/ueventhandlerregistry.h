// The event handler registry and the event-hook registry.
//
// UEventHandlerRegistry keeps IEventHandler objects and is itself the one
// handler that windows, the desktop and the UI controller call (through
// sEventHandler, null while no handler is registered). PlugEventHandler is
// the host's IEventHookRegistry: user-interface hooks (which can consume an
// event) and application hooks (commands, actions and value changes). While
// it has user-interface hooks it is registered as a handler itself.
//
// Everything here runs on the main thread and takes no lock. Handlers and
// hooks are borrowed: whoever registers one removes it before it goes.
#pragma once

#include "objects/cmobject.h"
#include "objects/tarray.h"
#include "ui/events/ieventhandler.h"

class UEventHandlerRegistry : public CmObject, public IEventHandler
{
public:
	DECLARE_CMCLASS (UEventHandlerRegistry, CmObject)

	/** Sets sEventHandler to itself. */
	UEventHandlerRegistry ();
	UEventHandlerRegistry (const UEventHandlerRegistry& other);
	/** Clears sEventHandler; the handlers are not touched. */
	~UEventHandlerRegistry () override;

	/** Creates the registry when there is none, then appends the handler (the
	 * same handler twice is listed twice). True. */
	static bool addHandler (IEventHandler* handler);
	/** Removes the first entry of the handler; releases the registry when its
	 * list is then empty. Nothing without a registry. */
	static void removeHandler (IEventHandler* handler);
	/** Releases the registry when there is one (the shut-down hook). */
	static void releaseInstance ();

	/** The registry, owned; null while none exists. */
	static UEventHandlerRegistry* sInstance;
	/** What event sources call; null while no registry exists. */
	static IEventHandler* sEventHandler;

	int32 countHandlers () const { return handlers.count (); }

	// IEventHandler: every handler is called, in registration order; true
	// when one of them answered true.
	bool onMouseDown (UWindow* window, int16 clickCount) override;
	bool onMouseUp (UWindow* window, int16 clickCount) override;
	bool onMouseMove (UWindow* window) override;
	void onMouseExit (UWindow* window) override;
	bool onMouseWheel (UWindow* window, int32 x, int32 y, int32 horizontal, int32 vertical) override;
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override;
	void onWindowMoved (UWindow* window) override;
	void onWindowSized (UWindow* window) override;
	void onWindowOpenClose (UWindow* window, bool open) override;
	void onWindowActivate (UWindow* window, bool active) override;
	void onApplicationActivate (bool active) override;

private:
	TArray<IEventHandler*> handlers;

	template <class F> bool dispatch (F&& call);
};

/** The event-hook registry. One per process, created on first request
 * (getInstance or the class registry by the IEventHookRegistry ID) and
 * released at exit with the singletons. */
class PlugEventHandler : public FObject, public IEventHookRegistry, public IApplicationEventHook, public IEventHandler
{
public:
	DECLARE_FCLASS (PlugEventHandler, FObject)

	PlugEventHandler ();
	/** Leaves the handler registry when it still has hooks; clears
	 * sApplicationEventHook. The hooks are not touched. */
	~PlugEventHandler () override;

	/** The registry's IEventHookRegistry face, no reference added; created
	 * when missing and create is true, unless singletons were released. */
	static IEventHookRegistry* getInstance (bool create);

	/** The registry, owned (released at exit); null while none exists. */
	static PlugEventHandler* sInstance;
	/** Its IApplicationEventHook face while at least one application hook is
	 * registered, else null. Event sources report to it. The values' own
	 * pointer (UValue::applicationEventHook), which they report to. */
	static IApplicationEventHook*& sApplicationEventHook;

	//--- FUnknown
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	//--- IEventHookRegistry
	/** A hook already listed is not added again. */
	tresult addUserInterfaceEventHook (IUserInterfaceEventHook* hook) override;
	tresult removeUserInterfaceEventHook (IUserInterfaceEventHook* hook) override;
	/** No duplicate check: a hook added twice hears every report twice. */
	tresult addApplicationEventHook (IApplicationEventHook* hook) override;
	tresult removeApplicationEventHook (IApplicationEventHook* hook) override;

	//--- IApplicationEventHook: passed on to every application hook; 0.
	tresult onCommand (const char8* category, const char8* name, const char16* title) override;
	tresult onAction (const char8* category, const char8* name, const char16* title,
	                  const char16* description) override;
	tresult onValueChanged (IValue* value) override;
	tresult onOtherEvent (int32 value1, int32 value2) override;

	//--- IEventHandler: user-interface hooks in registration order; the first
	// answer 0 stops the walk and consumes the event.
	bool onMouseDown (UWindow* window, int16 clickCount) override;
	bool onMouseUp (UWindow* window, int16 clickCount) override;
	bool onMouseMove (UWindow* window) override;
	bool onMouseWheel (UWindow* window, int32 x, int32 y, int32 horizontal, int32 vertical) override;
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override;
	void onWindowMoved (UWindow* window) override;
	void onWindowSized (UWindow* window) override;
	void onWindowOpenClose (UWindow* window, bool open) override;

	int32 countUserInterfaceHooks () const { return uiHooks.count (); }
	int32 countApplicationHooks () const { return appHooks.count (); }

private:
	TArray<IUserInterfaceEventHook*> uiHooks;
	TArray<IApplicationEventHook*> appHooks;

	template <class F> bool untilConsumed (F&& call);
	template <class F> void toEveryHook (F&& call);
};
