// Skin event handlers and the process-wide event collection.
#include "ui/skins/uieventhandlers.h"

#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uanimation.h"
#include "ui/graphics/udynamicbitmap.h"
#include "ui/skins/uiscript.h"
#include "ui/views/uview.h"

#include "core/classfactory.h"

DEFINE_FCLASS (UIEventHandler, &CmObject::metaClass, 1);
// The two executors are registered as abstract: neither has a constructor without arguments.
DEFINE_ABSTRACT_FCLASS (UIScriptExecutor, &UIEventHandler::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UAnimationExecutor, &UIEventHandler::metaClass, 1);
DEFINE_FCLASS (UIEventEntry, &CmObject::metaClass, 1);
DEFINE_FCLASS (UIEventCollection, &CmObject::metaClass, 1);

//------------------------------------------------------------------------
// Handlers
//------------------------------------------------------------------------

void UIEventHandler::finished ()
{
	// A handler in no slot, such as a fresh copy or one that was replaced, has no entry and may
	// finish without effect.
	if (entry)
		entry->setActive (nullptr);
}

UIScriptExecutor::UIScriptExecutor (UIScript* script, UView* view) : script (script), view (view)
{
	if (script)
		script->addRef ();
}

UIScriptExecutor::UIScriptExecutor (const UIScriptExecutor& other)
: UIEventHandler (other), script (other.script), view (other.view)
{
	// The copy sits in no slot yet. With the original's entry kept, its finished () would clear
	// the active handler of an entry that doesn't own it.
	entry = nullptr;
	if (script)
		script->addRef ();
}

UIScriptExecutor::~UIScriptExecutor ()
{
	if (script)
		script->release ();
}

void UIScriptExecutor::execute ()
{
	// The script may close the window of its view: the view and this
	// handler stay alive until the run is over.
	auto keepSelf = sharePtr (this);
	IPtr<UView> keepView = view ? sharePtr (view) : IPtr<UView> ();
	UIScript::runForView (script, view);
}

// The bitmap gets a reference of its own, the animation none, because the caller's is taken over.
// Becoming a dependent of the animation is what brings its end to updateFrom ().
UAnimationExecutor::UAnimationExecutor (UAnimation* animation, UAnimatedBitmap* bitmap)
: animation (animation), bitmap (bitmap)
{
	if (bitmap)
		bitmap->addRef ();
	if (animation)
		animation->addDependent (this);
}

UAnimationExecutor::UAnimationExecutor (const UAnimationExecutor& other)
: UIEventHandler (other), animation (other.animation), bitmap (other.bitmap)
{
	entry = nullptr;
	if (bitmap)
		bitmap->addRef ();
	if (animation)
	{
		// Unlike the other constructor, a copy is handed no reference to the animation, so it adds
		// the one that its destructor releases.
		animation->addRef ();
		animation->addDependent (this);
	}
}

UAnimationExecutor::~UAnimationExecutor ()
{
	if (animation)
	{
		// Unsubscribing comes first, so that nothing the following stop () may signal reaches
		// updateFrom () on an object being destroyed.
		animation->removeDependent (this);
		// Only its own animation is taken off: another handler of the view may have put a
		// different one on the same bitmap since.
		if (bitmap && bitmap->getAnimation () == animation)
			bitmap->setAnimation (nullptr);
		animation->stop ();
		animation->release ();
	}
	if (bitmap)
		bitmap->release ();
}

void UAnimationExecutor::execute ()
{
	if (!animation)
		return;
	animation->start ();
	if (bitmap)
		bitmap->setAnimation (animation);
}

void UAnimationExecutor::stop (bool immediately)
{
	if (!animation)
		return;
	if (immediately)
	{
		// The entry's active pointer isn't touched here; UIEventEntry::start (), which asks for
		// the immediate stop, sets the next handler right after it.
		animation->stop ();
		if (bitmap && bitmap->getAnimation () == animation)
			bitmap->setAnimation (nullptr);
		// The bitmap no longer shows the animation, so the target view has to be drawn again.
		if (UView* target = animation->getTarget ())
			target->invalidate ();
	}
	else
		animation->markStopped ();
}

void UAnimationExecutor::updateFrom (CmObject* sender, int32 message)
{
	// The message isn't looked at: whatever the own animation reports counts as its end.
	if (!animation || sender != animation)
		return;
	if (bitmap && bitmap->getAnimation () == animation)
		bitmap->setAnimation (nullptr);
	if (UView* target = animation->getTarget ())
		target->invalidate ();
	finished ();
}

//------------------------------------------------------------------------
// Entries
//------------------------------------------------------------------------

UIEventEntry::UIEventEntry (const UIEventEntry& other) : CmObject (other), active (other.active)
{
	// The copy shares the handlers and adds a reference to each. Their entry pointer isn't
	// changed, so finished () still reports to the entry they were stored in.
	for (int32 i = 0; i < kEventCount; i++)
		if ((handlers[i] = other.handlers[i]))
			handlers[i]->addRef ();
}

UIEventEntry::~UIEventEntry ()
{
	for (UIEventHandler*& handler : handlers)
		if (handler)
		{
			// A handler shared with a copied entry may name another entry as its owner; that link
			// has to survive this destructor.
			if (handler->getEntry () == this)
				handler->setEntry (nullptr);
			handler->release ();
			handler = nullptr;
		}
}

UIEventHandler* UIEventEntry::getHandler (int32 index) const
{
	return index >= 0 && index < kEventCount ? handlers[index] : nullptr;
}

void UIEventEntry::setHandler (int32 index, UIEventHandler* handler)
{
	// The caller's reference is taken over even when the index fits no slot, so it is released
	// here rather than left to the caller.
	if (index < 0 || index >= kEventCount)
	{
		if (handler)
			handler->release ();
		return;
	}
	if (UIEventHandler* old = handlers[index])
	{
		// The active pointer is borrowed and would dangle once the old handler is released.
		if (active == old)
			active = nullptr;
		// The old handler may outlive its slot, for instance while start () holds it during its
		// run. Without an entry, a late finished () can't clear the active handler of its
		// successor.
		old->setEntry (nullptr);
		old->release ();
	}
	handlers[index] = handler;
	if (handler)
		handler->setEntry (this);
}

void UIEventEntry::start (int32 index)
{
	// The entry may go while a handler runs (a script closing its window).
	auto keep = sharePtr (this);
	if (UIEventHandler* handler = getHandler (index))
	{
		// The active handler fired again is run again without a stop. With "over" active, firing
		// "down" gives a stop of "over" at once, then a run of "down".
		if (active && active != handler)
			active->stop (true);
		// Set after the stop and before the run: a finished () called during the stop can't clear
		// the new handler, and one called during the run isn't overwritten.
		active = handler;
		// The running handler may be replaced in its slot by what it runs, which releases the
		// entry's reference.
		auto running = sharePtr (handler);
		handler->execute ();
	}
	else if (active)
		active->stop (false);
}

//------------------------------------------------------------------------
// The collection
//------------------------------------------------------------------------

UIEventCollection::UIEventCollection (const UIEventCollection& other)
: CmObject (other), entries (other.entries), hoveredView (other.hoveredView), hoveredEntry (other.hoveredEntry),
  eventsSeen (other.eventsSeen)
{
	// Both collections hold the same entries, and each destructor releases one reference per
	// entry.
	for (auto& [view, entry] : entries)
		entry->addRef ();
}

UIEventCollection::~UIEventCollection ()
{
	for (auto& [view, entry] : entries)
		entry->release ();
}

UIEventCollection& UIEventCollection::instance ()
{
	// Never destroyed: views may leave it during the process's exit.
	static UIEventCollection* collection = new UIEventCollection;
	return *collection;
}

void UIEventCollection::installServices ()
{
	UIServices& services = uiServices ();
	// Hooks that are already set stay as they are, so calling this for each stored handler does no
	// harm.
	if (!services.skinEventsForgetView)
		services.skinEventsForgetView = [] (UView* view) { UIEventCollection::instance ().removeView (view); };
	if (!services.skinEventsHearMouse)
		services.skinEventsHearMouse = [] (UView* window, int32 kind, int32 x, int32 y) {
			UIEventCollection& events = UIEventCollection::instance ();
			const UPoint where (x, y);
			// Kinds other than 0, 2 and 3 are ignored.
			if (kind == 0)
				events.mouseMoved (window, where);
			else if (kind == 2)
				events.mouseDown (window, where);
			else if (kind == 3)
				events.mouseUp (window, where);
		};
}

void UIEventCollection::setHandler (UView* view, int32 index, UIEventHandler* handler)
{
	// Without a view there is no key to store under, but the reference was handed over and has to
	// be released.
	if (!view)
	{
		if (handler)
			handler->release ();
		return;
	}
	eventsSeen = true;
	installServices ();
	// The map inserts a null pointer for a new view, which the next step replaces by an entry. A
	// null handler later empties a slot without removing the entry.
	UIEventEntry*& entry = entries[view];
	if (!entry)
		entry = new UIEventEntry;
	entry->setHandler (index, handler);
}

UIEventEntry* UIEventCollection::findEntry (UView* view) const
{
	auto found = entries.find (view);
	return found != entries.end () ? found->second : nullptr;
}

UIEventHandler* UIEventCollection::getHandler (UView* view, int32 index) const
{
	UIEventEntry* entry = findEntry (view);
	return entry ? entry->getHandler (index) : nullptr;
}

bool UIEventCollection::hasEntry (UView* view) const
{
	return findEntry (view) != nullptr;
}

bool UIEventCollection::fire (UView* view, int32 index)
{
	UIEventEntry* entry = findEntry (view);
	if (!entry)
		return false;
	if (index == -1)
	{
		if (UIEventHandler* active = entry->getActive ())
			active->stop (false);
	}
	else
		entry->start (index);
	return true;
}

void UIEventCollection::removeView (UView* view)
{
	if (view == hoveredView)
		hoveredView = nullptr, hoveredEntry = nullptr;
	auto found = entries.find (view);
	if (found == entries.end ())
		return;
	UIEventEntry* entry = found->second;
	// The entry leaves the map before its release, so handler destructors that come back to the
	// collection no longer find it.
	entries.erase (found);
	if (entry == hoveredEntry)
		hoveredEntry = nullptr;
	// An entry in the middle of start () holds itself, so it is destroyed only when that call
	// returns.
	entry->release ();
}

namespace {

// Another window than the one the event came to is a modal dialog: the
// skin's handlers stay still.
bool skinEventsBlockedByModal (UView* window)
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* modal = desktop ? desktop->findWindowByType (UWindow::kModalDialog) : nullptr;
	return modal && static_cast<UView*> (modal) != window;
}

} // namespace

void UIEventCollection::mouseMoved (UView* window, const UPoint& where)
{
	if (!window || skinEventsBlockedByModal (window))
		return;
	// Over no subview, the window itself is what the mouse is over: leaving
	// a view for the window's background is leaving it.
	UView* view = window->findViewAt (where, true);
	if (!view || !view->isVisible () || view == hoveredView)
		return;
	// The new view is the hovered one before any handler runs: a handler
	// that destroys it makes the collection forget it (removeView).
	UIEventEntry* left = hoveredEntry;
	hoveredView = view;
	hoveredEntry = findEntry (view);
	if (left)
	{
		auto keep = sharePtr (left);
		left->start (kMouseOut);
	}
	// Read again from the member rather than kept from above: if the mouse-out handler destroyed
	// the new view, removeView () has set it to null and nothing is entered.
	if (UIEventEntry* entered = hoveredEntry)
	{
		auto keep = sharePtr (entered);
		entered->start (kMouseOver);
	}
}

// Searches depth first, with the point in the parent's coordinates. A subview's entry wins over
// its parent's, and a sibling is tried when a branch holds none. The parent passed in isn't looked
// up itself.
UIEventEntry* UIEventCollection::findEntryBelow (UView* parent, const UPoint& local) const
{
	for (UView* child : parent->getChildren ())
	{
		if (!child->isVisible ())
			continue;
		const URect& frame = child->getFrame ();
		if (!frame.contains (local))
			continue;
		// Child frames are relative to their parent: the point (110, 10) in a child framed from
		// (100, 0) becomes (10, 10) inside it.
		const UPoint inner (local.x - frame.left, local.y - frame.top);
		if (UIEventEntry* below = findEntryBelow (child, inner))
			return below;
		if (UIEventEntry* own = findEntry (child))
			return own;
	}
	return nullptr;
}

void UIEventCollection::mouseDown (UView* window, const UPoint& where)
{
	if (!window || skinEventsBlockedByModal (window))
		return;
	if (UIEventEntry* entry = findEntryBelow (window, where))
		entry->start (kMouseDown);
}

void UIEventCollection::mouseUp (UView* window, const UPoint& where)
{
	if (!window || skinEventsBlockedByModal (window))
		return;
	if (UIEventEntry* entry = findEntryBelow (window, where))
		entry->start (kMouseUp);
}
