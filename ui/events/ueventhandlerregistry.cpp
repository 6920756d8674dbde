/*
 * Fans user-interface events out to handlers and hooks in two stages. Event sources call
 * sEventHandler, and dispatch passes the event to every listed handler and combines the answers.
 * PlugEventHandler is one such handler while it has user-interface hooks; it offers the event to
 * them through untilConsumed, which stops at the first hook that takes it. Application reports go
 * another way, through sApplicationEventHook and toEveryHook. Both registries come into being on
 * demand, and both walks hold a reference to their object because a callback may remove the last
 * entry.
 */
#include "ui/events/ueventhandlerregistry.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/uwindow.h"
#include "values/uvalue.h"

DEFINE_FCLASS (UEventHandlerRegistry, &CmObject::metaClass, 1);

UEventHandlerRegistry* UEventHandlerRegistry::sInstance = nullptr;
IEventHandler* UEventHandlerRegistry::sEventHandler = nullptr;
PlugEventHandler* PlugEventHandler::sInstance = nullptr;
// A reference to the values' own pointer, not a second variable: setting or clearing it here
// changes at once what the values report to.
IApplicationEventHook*& PlugEventHandler::sApplicationEventHook = UValue::applicationEventHook;

//------------------------------------------------------------------------
// UEventHandlerRegistry
//------------------------------------------------------------------------
UEventHandlerRegistry::UEventHandlerRegistry () : handlers (0, 10)
{
	sEventHandler = this;
}

UEventHandlerRegistry::UEventHandlerRegistry (const UEventHandlerRegistry& other)
: CmObject (other), IEventHandler (other), handlers (other.handlers)
{
	// A copy takes over as the target of event sources, just as a newly made registry does.
	sEventHandler = this;
}

UEventHandlerRegistry::~UEventHandlerRegistry ()
{
	// The pointer may already belong to a newer registry. If the last handler leaves during a walk
	// and another is added, the new registry sets the pointer before the old one is destroyed at
	// the end of that walk.
	if (sEventHandler == this)
		sEventHandler = nullptr;
}

bool UEventHandlerRegistry::addHandler (IEventHandler* handler)
{
	if (!sInstance)
		sInstance = new UEventHandlerRegistry;
	sInstance->handlers.add (handler);
	return true;
}

void UEventHandlerRegistry::removeHandler (IEventHandler* handler)
{
	if (!sInstance)
		return;
	TArray<IEventHandler*>& list = sInstance->handlers;
	// One call undoes one addHandler: with the list A, B, A, removing A leaves B, A, and A still
	// gets events.
	for (int32 i = 0; i < list.count (); i++)
		if (list.at (i) == handler)
		{
			list.removeAt (i);
			break;
		}
	if (list.count () == 0)
		releaseInstance ();
}

void UEventHandlerRegistry::releaseInstance ()
{
	if (UEventHandlerRegistry* registry = sInstance)
	{
		// Cleared before the release, so code reached from the destructor finds no instance
		// instead of a dying one. sEventHandler is cleared by the destructor, which waits until a
		// running walk drops its reference.
		sInstance = nullptr;
		registry->release ();
	}
}

// The count is read again before each step: handlers added during the walk
// are reached, removals shorten it.
template <class F> bool UEventHandlerRegistry::dispatch (F&& call)
{
	// A handler may remove itself while it is called; if it was the last one, releaseInstance
	// drops the owning reference. This extra reference keeps the list valid until the loop ends.
	auto keep = sharePtr (this);
	// The answers are combined with |=, which does not short-circuit, so handlers after one that
	// answered true are still called.
	bool handled = false;
	for (int32 i = 0; i < handlers.count (); i++)
		if (IEventHandler* handler = handlers.at (i))
			handled |= call (handler);
	return handled;
}

bool UEventHandlerRegistry::onMouseDown (UWindow* window, int16 clickCount)
{
	return dispatch ([&] (IEventHandler* h) { return h->onMouseDown (window, clickCount); });
}

bool UEventHandlerRegistry::onMouseUp (UWindow* window, int16 clickCount)
{
	return dispatch ([&] (IEventHandler* h) { return h->onMouseUp (window, clickCount); });
}

bool UEventHandlerRegistry::onMouseMove (UWindow* window)
{
	return dispatch ([&] (IEventHandler* h) { return h->onMouseMove (window); });
}

void UEventHandlerRegistry::onMouseExit (UWindow* window)
{
	// Events without an answer still go through dispatch, which needs a bool from each call; false
	// is a filler and the result is dropped.
	dispatch ([&] (IEventHandler* h) {
		h->onMouseExit (window);
		return false;
	});
}

bool UEventHandlerRegistry::onMouseWheel (UWindow* window, int32 x, int32 y, int32 horizontal, int32 vertical)
{
	return dispatch ([&] (IEventHandler* h) { return h->onMouseWheel (window, x, y, horizontal, vertical); });
}

bool UEventHandlerRegistry::onKeyDown (const UKeyCode& key)
{
	return dispatch ([&] (IEventHandler* h) { return h->onKeyDown (key); });
}

bool UEventHandlerRegistry::onKeyUp (const UKeyCode& key)
{
	return dispatch ([&] (IEventHandler* h) { return h->onKeyUp (key); });
}

void UEventHandlerRegistry::onWindowMoved (UWindow* window)
{
	dispatch ([&] (IEventHandler* h) {
		h->onWindowMoved (window);
		return false;
	});
}

void UEventHandlerRegistry::onWindowSized (UWindow* window)
{
	dispatch ([&] (IEventHandler* h) {
		h->onWindowSized (window);
		return false;
	});
}

void UEventHandlerRegistry::onWindowOpenClose (UWindow* window, bool open)
{
	dispatch ([&] (IEventHandler* h) {
		h->onWindowOpenClose (window, open);
		return false;
	});
}

void UEventHandlerRegistry::onWindowActivate (UWindow* window, bool active)
{
	dispatch ([&] (IEventHandler* h) {
		h->onWindowActivate (window, active);
		return false;
	});
}

void UEventHandlerRegistry::onApplicationActivate (bool active)
{
	dispatch ([&] (IEventHandler* h) {
		h->onApplicationActivate (active);
		return false;
	});
}

ONE_TIME_SHUTDOWN (shutdownEventHandlerRegistry, "UEventHandlerRegistry", 50)
{
	UEventHandlerRegistry::releaseInstance ();
	return true;
}

//------------------------------------------------------------------------
// PlugEventHandler
//------------------------------------------------------------------------
namespace
{

// getInstance adds no reference, but a created object is handed over with one that its receiver
// releases, so it is added here. The result is null once the singletons are released.
FUnknown* createEventHookRegistry ()
{
	IEventHookRegistry* registry = PlugEventHandler::getInstance (true);
	if (registry)
		registry->addRef ();
	return registry;
}

// Makes the registry obtainable by its interface ID. Each creation request yields the one shared
// object, not a new one.
MetaClass eventHookRegistryRecord (nullptr, createEventHookRegistry, IEventHookRegistry::iid.toTUID (), nullptr, 0);

IWindow* windowFace (UWindow* window)
{
	return window ? static_cast<IWindow*> (window) : nullptr;
}

// Finds the first entry equal to the item, or gives -1; add uses it to detect duplicates and
// remove to find its entry.
template <class T> int32 indexIn (TArray<T*>& list, T* item)
{
	for (int32 i = 0; i < list.count (); i++)
		if (list.at (i) == item)
			return i;
	return -1;
}

} // namespace

PlugEventHandler::PlugEventHandler () : uiHooks (0, 10), appHooks (0, 10) {}

PlugEventHandler::~PlugEventHandler ()
{
	// A non-empty hook list means this object is still listed as a handler; staying there would
	// leave a dangling pointer for the next event.
	if (uiHooks.count () > 0)
		UEventHandlerRegistry::removeHandler (this);
	if (sApplicationEventHook == static_cast<IApplicationEventHook*> (this))
		sApplicationEventHook = nullptr;
}

IEventHookRegistry* PlugEventHandler::getInstance (bool create)
{
	if (!sInstance && create && !singletonsReleased ())
	{
		sInstance = new PlugEventHandler;
		// The singleton list gets the address of sInstance, viewed as an FObject pointer. That
		// works only while the FObject part lies at the start of the object, so FObject has to
		// stay the first base class.
		registerSingleton (reinterpret_cast<FObject**> (&sInstance));
	}
	return sInstance;
}

tresult PlugEventHandler::queryInterface (const TUID _iid, void** obj)
{
	// Each interface is a separate base with its own address, so the pointer is cast to the
	// requested one before it is stored. The added reference belongs to the caller.
	if (IEventHookRegistry::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IEventHookRegistry*> (this);
		return kResultOk;
	}
	if (IApplicationEventHook::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IApplicationEventHook*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

tresult PlugEventHandler::addUserInterfaceEventHook (IUserInterfaceEventHook* hook)
{
	// A repeated add reports success without a second entry, so one removal is enough however
	// often the hook was added.
	if (indexIn (uiHooks, hook) >= 0)
		return kResultOk;
	uiHooks.add (hook);
	// Only the step from no hook to one joins the handler registry; joining on each add would
	// deliver every event several times.
	if (uiHooks.count () == 1)
		UEventHandlerRegistry::addHandler (this);
	return kResultOk;
}

tresult PlugEventHandler::removeUserInterfaceEventHook (IUserInterfaceEventHook* hook)
{
	int32 index = indexIn (uiHooks, hook);
	if (index < 0)
		return kInvalidArgument;
	uiHooks.removeAt (index);
	if (uiHooks.count () == 0)
		UEventHandlerRegistry::removeHandler (this);
	return kResultOk;
}

tresult PlugEventHandler::addApplicationEventHook (IApplicationEventHook* hook)
{
	appHooks.add (hook);
	if (!sApplicationEventHook)
		sApplicationEventHook = this;
	return kResultOk;
}

tresult PlugEventHandler::removeApplicationEventHook (IApplicationEventHook* hook)
{
	int32 index = indexIn (appHooks, hook);
	if (index < 0)
		return kInvalidArgument;
	appHooks.removeAt (index);
	// A hook added twice needs two removals: the first leaves one entry, and the pointer stays set
	// until the second.
	if (appHooks.count () == 0)
		sApplicationEventHook = nullptr;
	return kResultOk;
}

// Hook answers are ignored here, so no application hook can keep a report from the ones after it.
template <class F> void PlugEventHandler::toEveryHook (F&& call)
{
	auto keep = sharePtr (this);
	for (int32 i = 0; i < appHooks.count (); i++)
		if (IApplicationEventHook* hook = appHooks.at (i))
			call (hook);
}

tresult PlugEventHandler::onCommand (const char8* category, const char8* name, const char16* title)
{
	toEveryHook ([&] (IApplicationEventHook* h) { h->onCommand (category, name, title); });
	return kResultOk;
}

tresult PlugEventHandler::onAction (const char8* category, const char8* name, const char16* title,
                                    const char16* description)
{
	toEveryHook ([&] (IApplicationEventHook* h) { h->onAction (category, name, title, description); });
	return kResultOk;
}

tresult PlugEventHandler::onValueChanged (IValue* value)
{
	toEveryHook ([&] (IApplicationEventHook* h) { h->onValueChanged (value); });
	return kResultOk;
}

tresult PlugEventHandler::onOtherEvent (int32 value1, int32 value2)
{
	toEveryHook ([&] (IApplicationEventHook* h) { h->onOtherEvent (value1, value2); });
	return kResultOk;
}

// Only kResultOk consumes; other codes let the walk go on. With hooks answering 1, 0, 1, the third
// is not called and the result is true.
template <class F> bool PlugEventHandler::untilConsumed (F&& call)
{
	auto keep = sharePtr (this);
	for (int32 i = 0; i < uiHooks.count (); i++)
		if (IUserInterfaceEventHook* hook = uiHooks.at (i))
			if (call (hook) == kResultOk)
				return true;
	return false;
}

bool PlugEventHandler::onMouseDown (UWindow* window, int16 clickCount)
{
	// Read once before the walk, so all hooks get the same position. Without a window the hooks
	// are still called, with a null window and the point as constructed.
	UPoint where;
	if (window)
		window->getMousePosition (where);
	return untilConsumed (
	    [&] (IUserInterfaceEventHook* h) { return h->onMouseDown (windowFace (window), where.x, where.y, clickCount); });
}

bool PlugEventHandler::onMouseUp (UWindow* window, int16 clickCount)
{
	UPoint where;
	if (window)
		window->getMousePosition (where);
	return untilConsumed (
	    [&] (IUserInterfaceEventHook* h) { return h->onMouseUp (windowFace (window), where.x, where.y, clickCount); });
}

bool PlugEventHandler::onMouseMove (UWindow* window)
{
	// Unlike a click, a move without a window is dropped before any hook hears it.
	if (!window)
		return false;
	UPoint where;
	window->getMousePosition (where);
	return untilConsumed ([&] (IUserInterfaceEventHook* h) { return h->onMouseMove (window, where.x, where.y); });
}

bool PlugEventHandler::onMouseWheel (UWindow* window, int32 x, int32 y, int32 horizontal, int32 vertical)
{
	return untilConsumed (
	    [&] (IUserInterfaceEventHook* h) { return h->onMouseWheel (windowFace (window), x, y, horizontal, vertical); });
}

bool PlugEventHandler::onKeyDown (const UKeyCode& key)
{
	return untilConsumed (
	    [&] (IUserInterfaceEventHook* h) { return h->onKeyDown (key.character, key.virtualKey, key.modifiers); });
}

bool PlugEventHandler::onKeyUp (const UKeyCode& key)
{
	return untilConsumed (
	    [&] (IUserInterfaceEventHook* h) { return h->onKeyUp (key.character, key.virtualKey, key.modifiers); });
}

void PlugEventHandler::onWindowMoved (UWindow* window)
{
	if (!window)
		return;
	UPoint where;
	window->getPosition (where);
	// kResultFalse is returned whatever the hook answered, so the walk reaches every hook and a
	// window notification cannot be consumed.
	untilConsumed ([&] (IUserInterfaceEventHook* h) {
		h->onWindowMoved (window, where.x, where.y);
		return kResultFalse;
	});
}

void PlugEventHandler::onWindowSized (UWindow* window)
{
	if (!window)
		return;
	// The point carries a size here: x is the width and y the height.
	UPoint size;
	window->getSize (size);
	untilConsumed ([&] (IUserInterfaceEventHook* h) {
		h->onWindowSized (window, size.x, size.y);
		return kResultFalse;
	});
}

void PlugEventHandler::onWindowOpenClose (UWindow* window, bool open)
{
	untilConsumed ([&] (IUserInterfaceEventHook* h) {
		h->onWindowOpenClose (windowFace (window), open);
		return kResultFalse;
	});
}
