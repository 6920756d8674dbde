/*
 * Runs a drag from its entry into a window to the drop or exit, and draws its standard feedback.
 * dragEnter binds data and window to a pack, dragUpdate finds a target view and keeps asking it,
 * and drop ends through dragExit, which gives back the reference held for the drag. The steps
 * share the target view, the flags and the last position. Views can vanish while they are being
 * called, which clears the target through updateFrom, so the code tests the target again after
 * such calls. Observers hear of the start, the finish and a change of data in between.
 */
#include "ui/dnd/udragpack.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/updatehandler.h"
#include "objects/cmarray.h"
#include "ui/app/ucontroller.h"
#include "ui/base/objectconverter.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/dnd/udatapackage.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/platform/iplatformservices.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uview.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

DEFINE_FCLASS (UDragPack, &CmObject::metaClass, 0);

namespace
{

// Holds no reference. The newest pack built from data or an object puts itself here, a copied pack
// does not, and the destructor takes it out.
UDragPack* currentPack = nullptr;

std::vector<IGlobalDragObserver*>*& observerList ()
{
	// Null until the first registration and again after shutdown. Returning a reference to the
	// pointer lets callers install or clear the list itself.
	static std::vector<IGlobalDragObserver*>* list = nullptr;
	return list;
}

/** The mouse position in the view's coordinates. */
bool mousePositionIn (UView* view, UPoint& where)
{
	Point screen;
	// On failure the point is left untouched; the feedback's move relies on this to fall back to
	// the point it was given.
	if (!getPlatformEventHandler ()->getMousePosition (screen))
		return false;
	where = UPoint (screen.x, screen.y);
	view->screenToLocal (where);
	return true;
}

/** The window that holds the view, going up from overlay windows to the
 * windows that hold them. */
UWindow* dragWindowOf (UView* view)
{
	UWindow* window = view ? view->getWindow () : nullptr;
	// An overlay window without an owner ends the climb and is returned itself.
	while (window && window->getWindowType () == UWindow::kOverlayWindow && window->getOwnerWindow ())
		window = window->getOwnerWindow ();
	return window;
}

/** Activates the window that holds the view. */
void activateWindowOf (UView* view)
{
	if (UWindow* window = dragWindowOf (view))
		window->activateWindow ();
}

enum ObserverCall
{
	kStarted,
	kFinished,
	kPackChanged,
};

} // namespace

//------------------------------------------------------------------------
// Global drag observers
//------------------------------------------------------------------------

void registerGlobalDragObserver (IGlobalDragObserver* observer)
{
	if (!observer)
		return;
	if (!observerList ())
		observerList () = new std::vector<IGlobalDragObserver*>;
	// Each registration counts on its own: an observer registered twice holds two references,
	// hears each event twice and must be unregistered twice.
	observer->addRef ();
	observerList ()->push_back (observer);
}

void unregisterGlobalDragObserver (IGlobalDragObserver* observer)
{
	auto* list = observerList ();
	if (!list || !observer)
		return;
	auto it = std::find (list->begin (), list->end (), observer);
	if (it == list->end ())
		return;
	// Erased before the release, so the list never holds an observer that the release may have
	// destroyed.
	list->erase (it);
	observer->release ();
}

bool deleteGlobalDragObservers ()
{
	if (auto* list = observerList ())
	{
		// Cleared before the releases, so an observer that unregisters while being released finds
		// no list and does not disturb this loop.
		observerList () = nullptr;
		for (IGlobalDragObserver* observer : *list)
			observer->release ();
		delete list;
	}
	return true;
}

ONE_TIME_SHUTDOWN (dragPackShutdown, "UDragPack", 50)
{
	return deleteGlobalDragObservers ();
}

void UDragPack::notifyObservers (int32 what)
{
	auto* list = observerList ();
	if (!list)
		return;
	// A copy with references: observers may leave (or go) while they hear it.
	std::vector<IGlobalDragObserver*> copy (*list);
	for (IGlobalDragObserver* observer : copy)
		observer->addRef ();
	// Since the copy is walked, an observer removed during the round still hears this event, and
	// one added during it waits for the next.
	for (IGlobalDragObserver* observer : copy)
	{
		if (what == kStarted)
			observer->dragStarted (this);
		else if (what == kFinished)
			observer->dragFinished (this);
		else
			observer->dragPackChanged (this);
	}
	for (IGlobalDragObserver* observer : copy)
		observer->release ();
}

//------------------------------------------------------------------------
// UDragPack: construction and data
//------------------------------------------------------------------------

UDragPack::UDragPack (IDataSource* data) : data (data), scrollInterval (20), flags (kExternal)
{
	// The constructor takes over the data's reference. Its kExternal flag makes updateCopyMode
	// treat an accepted drag as a copy, whatever the modifiers.
	currentPack = this;
}

UDragPack::UDragPack (IDataSource* newData, UView* source, int32 options)
{
	setup (source, options);
	if (newData)
		setData (newData);
}

UDragPack::UDragPack (CmObject* object, UView* source, int32 options)
{
	setup (source, options);
	// The global function is named explicitly because the member of the same name returns an
	// IDataSource, which cannot be filled. setData then takes over the package's reference.
	IDataPackage* package = ::createDataPackage ();
	package->addObject (object);
	setData (package);
}

UDragPack::UDragPack (const UDragPack& other)
: CmObject (other),
  data (other.data),
  lastModifiers (other.lastModifiers),
  dragRect (other.dragRect),
  refObject (other.refObject),
  lastPosition (other.lastPosition),
  startPoint (other.startPoint),
  hotSpot (other.hotSpot),
  startPointInSource (other.startPointInSource),
  sourceView (other.sourceView),
  dragWindow (other.dragWindow),
  scrollInterval (other.scrollInterval),
  flags (other.flags & ~kFeedbackVisible),
  dropResult (other.dropResult)
{
	// The data is shared. Target, feedback, scroller and modifier callback are not carried over,
	// which is why the visible flag is masked out of the copied flags.
	if (data)
		data->addRef ();
}

UDragPack::~UDragPack ()
{
	// Withdraws the pack as a dependent, so the target view does not later notify a destroyed
	// pack.
	setTargetView (nullptr);
	if (data)
		data->release ();
	delete modifierCallback;
	delete feedback; // normally gone at the exit already
	if (scroller)
		scroller->release ();
	// A newer pack may have taken the place meanwhile and must stay current.
	if (currentPack == this)
		currentPack = nullptr;
}

UDragPack* UDragPack::getCurrent ()
{
	return currentPack;
}

IDataSource* UDragPack::createDataPackage ()
{
	return ::createDataPackage ();
}

void UDragPack::setOptions (int32 options)
{
	// Options only add flags; a call with fewer options does not take back earlier ones.
	if (options & kOptionVertical)
		flags |= kVerticalAllowed;
	if (options & kOptionHorizontal)
		flags |= kHorizontalAllowed;
	if (options & kOptionForceConstrain)
		flags |= kConstrainForced;
	if (options & kOptionCopyByModifier)
		flags |= kCopyByModifier;
}

void UDragPack::setup (UView* source, int32 options)
{
	currentPack = this;
	sourceView = source;
	setOptions (options);
	if (UController* controller = UController::instance ())
	{
		Point down = controller->getMouseDownPoint ();
		startPoint = UPoint (down.x, down.y);
	}
	lastPosition = startPoint;
	// Two forms of the same point are kept: startPoint stays in screen coordinates for pinning an
	// axis, and this one is made local to the source for measuring movement.
	startPointInSource = startPoint;
	if (source)
		source->screenToLocal (startPointInSource);
	scrollInterval = 25;
}

void UDragPack::setData (IDataSource* newData)
{
	// The caller's reference is taken over even when the data is already held; the surplus one is
	// released to keep the count right.
	if (newData == data)
	{
		if (newData)
			newData->release ();
		return;
	}
	IDataSource* old = data;
	// The new data is in place before the old is released, so code run by that release finds the
	// pack with its new data.
	data = newData;
	if (old)
	{
		old->release ();
		// Only a replacement inside a window is announced; the first data a pack receives is not.
		if (flags & kInsideWindow)
			notifyObservers (kPackChanged);
	}
}

int32 UDragPack::countObjects () const
{
	return data ? data->countObjects () : 0;
}

CmObject* UDragPack::getObject (int32 n, const char* className) const
{
	// The object is returned without a reference and stays the data source's; getObjectAs is the
	// variant that gives the caller one.
	CmObject* object = data ? data->getObject (n) : nullptr;
	if (object && className && !object->isTypeOf (className))
		return nullptr;
	return object;
}

CmObject* UDragPack::getObjectAs (int32 n, const char* className) const
{
	CmObject* object = data ? data->getObject (n) : nullptr;
	if (!object)
		return nullptr;
	if (!className || object->isTypeOf (className))
	{
		object->addRef ();
		return object;
	}
	Converter* registry = Converter::instance ();
	return registry ? adoptAsCmObject (registry->convert (object, className)) : nullptr;
}

//------------------------------------------------------------------------
// Feedback and modifiers
//------------------------------------------------------------------------

void UDragPack::setFeedback (IDragFeedback* newFeedback)
{
	if (newFeedback == feedback)
		return;
	// The visible flag stays set across the exchange: the old feedback is hidden on the target
	// before it is deleted, and the new one appears at once.
	if (flags & kFeedbackVisible)
	{
		if (feedback && targetView)
			feedback->hide (this, targetView);
		delete feedback;
		feedback = newFeedback;
		if (feedback && targetView)
			feedback->show (this, targetView);
		return;
	}
	delete feedback;
	feedback = newFeedback;
}

void UDragPack::showFeedback ()
{
	if (flags & kFeedbackVisible)
		return;
	if (feedback && targetView)
		feedback->show (this, targetView);
	// Set even when there is no feedback or target yet, so that a feedback supplied later through
	// setFeedback is shown immediately.
	flags |= kFeedbackVisible;
}

void UDragPack::hideFeedback ()
{
	if (!(flags & kFeedbackVisible))
		return;
	if (feedback && targetView)
		feedback->hide (this, targetView);
	flags &= ~kFeedbackVisible;
}

void UDragPack::removeFeedback ()
{
	// The visible flag is left as it is; leaveTarget clears it itself after this call.
	if ((flags & kFeedbackVisible) && feedback && targetView)
		feedback->hide (this, targetView);
	delete feedback;
	feedback = nullptr;
}

void UDragPack::updateFeedback (bool accepted, bool ask)
{
	if (!feedback)
		return;
	// With ask set, a feedback that stays up during scrolling is only moved, and only when
	// accepted; otherwise it is shown or hidden to match the acceptance.
	if (!ask || feedback->hidesWhileScrolling ())
	{
		if (accepted)
			showFeedback ();
		else
			hideFeedback ();
	}
	else if (accepted && targetView)
		feedback->move (this, targetView, toView (targetView, lastPosition));
}

void UDragPack::setModifierCallback (IModifierCallback* callback)
{
	// Setting the same callback again must not delete the one in use.
	if (callback == modifierCallback)
		return;
	delete modifierCallback;
	modifierCallback = callback;
}

bool UDragPack::isCopyRequested (int32 modifiers) const
{
	if (!(flags & kCopyByModifier))
		return false;
	if (modifierCallback)
		return modifierCallback->isCopy (modifiers, flags);
	return (modifiers & 0x2) != 0; // Option
}

bool UDragPack::isConstrainRequested (int32 modifiers) const
{
	// A callback replaces the built-in bits altogether. Without one, modifiers of 0x6 contain both
	// 0x4 and 0x2, so they request the constraint and, where kCopyByModifier is set, a copy as
	// well.
	if (modifierCallback)
		return modifierCallback->isConstrain (modifiers);
	return (modifiers & 0x4) != 0; // Command
}

void UDragPack::setDragRect (const URect& rect)
{
	dragRect = rect;
	// The grab point relative to the rectangle's corner: a start at (50, 40) with a rectangle at
	// left 30, top 25 gives (20, 15).
	hotSpot = UPoint (startPointInSource.x - rect.left, startPointInSource.y - rect.top);
}

void UDragPack::setTargetView (UView* view)
{
	if (view == targetView)
		return;
	if (targetView)
		targetView->removeDependent (this);
	targetView = view;
	if (targetView)
	{
		// The handler must exist before the target can tell that it goes.
		UpdateHandler::instance ();
		targetView->addDependent (this);
	}
}

void UDragPack::updateFrom (CmObject* sender, int32 message)
{
	if (message == 2 && sender)
		viewRemoved (FCast<UView> (static_cast<FObject*> (sender)));
}

void UDragPack::viewRemoved (UView* view)
{
	// A target that goes drops out; the next step searches again.
	if (!view)
		return;
	if (dropTarget == view)
		dropTarget = nullptr;
	// The feedback is deleted without a hide call, because the view it was drawn on can no longer
	// be drawn to.
	if (view == targetView)
	{
		targetView->removeDependent (this);
		targetView = nullptr;
		flags &= ~(kAccepted | kFeedbackVisible);
		delete feedback;
		feedback = nullptr;
	}
	if (view == redirectView)
		redirectView = nullptr;
	if (view == sourceView)
		sourceView = nullptr;
}

//------------------------------------------------------------------------
// The drag protocol
//------------------------------------------------------------------------

UPoint UDragPack::toView (UView* view, const UPoint& screen) const
{
	UPoint local (screen);
	if (view)
		view->screenToLocal (local);
	return local;
}

void UDragPack::readModifiers (int32 modifiers)
{
	UController* controller = UController::instance ();
	// A value of -1 leaves the controller's modifiers as they are.
	if (controller && modifiers != -1)
		controller->setModifiers (modifiers);
}

int32 UDragPack::doDrag (UBitmap* image, const UPoint* offset)
{
	if (!data || !sourceView)
		return 0;
	// The converter adds a reference before setData releases the pack's own. Data with a count of
	// 1 goes to 2 and back to 1, now held by the converter alone.
	setData (new UDataConverter (data, true)); // the converter keeps the data
	Point at;
	if (offset)
		at = Point (offset->x, offset->y);
	return PlatformServices::startDrag (sourceView, data, image, offset ? &at : nullptr);
}

UDragPack* UDragPack::dragEnter (IDataSource* newData, UView* window, const UPoint& where)
{
	UDragPack* pack = currentPack;
	if (pack)
	{
		// Balanced by the release at the end of dragExit; for a new pack its initial reference
		// plays that part. The data gets a reference first because both setData and the
		// constructor take one over.
		pack->addRef ();
		if (newData)
			newData->addRef ();
		pack->setData (newData);
	}
	else
	{
		if (newData)
			newData->addRef ();
		pack = new UDragPack (newData);
	}
	pack->dragWindow = window;
	pack->notifyObservers (kStarted);
	// Raised last, so on a fresh entry the data exchange above is not reported as a change of
	// pack.
	pack->flags |= kInsideWindow;
	return pack;
}

void UDragPack::leaveTarget (const UPoint& where)
{
	UView* target = targetView;
	if (!target)
		return;
	target->onDragLeave (toView (target, where), this);
	if (targetView) // the view may have gone while it heard it
	{
		removeFeedback ();
		flags &= ~kFeedbackVisible;
	}
	else
	{
		delete feedback;
		feedback = nullptr;
	}
	// The axis flags go too, so the next target starts with its constraint undecided.
	flags &= ~(kAccepted | kVerticalActive | kHorizontalActive | kFeedbackVisible);
	// The target is let go last because hiding the feedback still needs it.
	setTargetView (nullptr);
}

void UDragPack::searchTarget (const UPoint& where)
{
	lastPosition = where;
	UView* redirect = redirectView;
	// A redirect serves one search only; a view asked below may set a new one.
	redirectView = nullptr;
	CmArray candidates;
	if (redirect)
	{
		if (dragWindow)
			candidates.add (dragWindow);
		candidates.add (redirect);
	}
	else if (dragWindow)
	{
		dragWindow->collectViewsAt (toView (dragWindow, where), candidates, true);
		// Outermost first: tried from the deepest.
		for (int32 i = 0, j = candidates.size () - 1; i < j; i++, j--)
			candidates.swap (i, j);
	}
	// Hold the candidates while views are asked: a view may go meanwhile.
	std::vector<IPtr<UView>> held;
	for (int32 i = 0; i < candidates.size (); i++)
		held.push_back (IPtr<UView>::share (static_cast<UView*> (candidates.at (i))));
	for (const IPtr<UView>& candidate : held)
	{
		if (!candidate->isEnabled ())
			continue;
		// Set before the view is asked, so that its disappearance during onDragEnter clears
		// targetView and the comparison below notices it.
		setTargetView (candidate.get ());
		if (candidate->onDragEnter (toView (candidate.get (), where), this) && targetView == candidate.get ())
		{
			// Entering decides the search, not acceptance: a view that enters but refuses the data
			// remains the target and is asked again at the next update.
			bool accepted = candidate->onDragOver (toView (candidate.get (), where), this);
			setFlag (kAccepted, accepted);
			// With kNoFeedbackOnEnter the feedback waits for the next accepted dragUpdate.
			if (accepted && !(flags & kNoFeedbackOnEnter) && feedback && !(flags & kFeedbackVisible))
				showFeedback ();
			return;
		}
		setTargetView (nullptr);
	}
}

void UDragPack::dragUpdate (const UPoint& where, int32 modifiers, bool repeat)
{
	// Keeps the pack alive until the method returns, even if a called view ends the drag and the
	// other references go.
	IPtr<UDragPack> keep = IPtr<UDragPack>::share (this);
	redirectView = nullptr;
	readModifiers (modifiers);
	if (!dragWindow)
	{
		updateCopyMode ();
		return;
	}
	if (!targetView)
	{
		searchTarget (where);
		updateCopyMode ();
		return;
	}

	// Still inside the target? Its visible part is in its own coordinates,
	// as the point is: a target placed lower in the window keeps the drag
	// down to its own bottom edge.
	UPoint inTarget = toView (targetView, where);
	URect visible;
	bool inside = targetView->getVisibleRect (visible) && visible.contains (inTarget);
	if (!inside || dragWindowOf (targetView) != dragWindow)
	{
		leaveTarget (where);
		searchTarget (where);
		updateCopyMode ();
		return;
	}

	// Constraint to one axis.
	UPoint p (where);
	if (flags & (kVerticalAllowed | kHorizontalAllowed))
	{
		// The constraint applies over the source view itself, or over a target that answers the
		// message with 1.
		bool counts = targetView == sourceView;
		if (!counts)
		{
			auto message = IPtr<FMessage>::adopt (new FMessage ("AllowDragConstrain"));
			message->setObject ("DragPack", static_cast<FObject*> (this));
			counts = targetView->handleMessage (message.get ()) == 1;
		}
		if (counts)
		{
			UController* controller = UController::instance ();
			int32 current = controller ? controller->getModifiers () : 0;
			bool forced = (flags & kConstrainForced) != 0;
			bool requested = !forced && isConstrainRequested (current);
			if (!forced && !requested)
				flags &= ~(kVerticalActive | kHorizontalActive);
			else if (forced)
			{
				bool both = (flags & kVerticalAllowed) && (flags & kHorizontalAllowed);
				// A forced drag with both axes allowed forgets its axis on each update and picks
				// it anew below. A requested constraint keeps its first choice until the modifier
				// is let go.
				if (both)
					flags &= ~(kVerticalActive | kHorizontalActive);
				else if (flags & kVerticalAllowed)
					flags |= kVerticalActive;
				else
					flags |= kHorizontalActive;
			}
			if ((forced || requested) && !(flags & (kVerticalActive | kHorizontalActive)))
			{
				UPoint inSource = toView (sourceView, where);
				int32 dx = std::abs (inSource.x - startPointInSource.x);
				int32 dy = std::abs (inSource.y - startPointInSource.y);
				// The larger movement wins: 12 across and 5 down gives horizontal, so y is pinned
				// below. Equal distances give vertical.
				flags |= dy < dx ? kHorizontalActive : kVerticalActive;
			}
		}
	}
	if (flags & kVerticalActive)
		p.x = startPoint.x;
	if (flags & kHorizontalActive)
		p.y = startPoint.y;

	// Kept in a local because targetView may become null during the call.
	UView* target = targetView;
	bool accepted = target->onDragOver (toView (target, p), this);
	setFlag (kAccepted, accepted);
	if (!targetView)
	{
		updateCopyMode ();
		return; // the target went while it was asked
	}
	// The target asked for another view: it hears the leave first, then the redirect is put back
	// for searchTarget to pick up.
	if (redirectView && redirectView != targetView)
	{
		UView* redirect = redirectView;
		leaveTarget (where);
		redirectView = redirect;
		searchTarget (where);
		updateCopyMode ();
		return;
	}

	if (accepted && feedback)
	{
		if (!(flags & kFeedbackVisible))
		{
			// Updated before showing, so a feedback that reads the pack's position gets the
			// current one.
			lastPosition = p;
			showFeedback ();
		}
		else if (!(p == lastPosition))
			feedback->move (this, targetView, toView (targetView, p));
	}
	else if (!accepted)
		hideFeedback ();
	lastPosition = p;
	if (targetView && !targetView->hasFlag (UView::kNoDragScroll))
		autoScroll (where, p, repeat);
	updateCopyMode ();
}

void UDragPack::autoScroll (const UPoint& where, const UPoint& p, bool repeat)
{
	if (!scroller)
		scroller = new UScroller (scrollInterval);
	// Repeats while the button is held and the mouse rests at the same point; any movement ends
	// the loop and leaves the rest to the next dragUpdate.
	while (targetView && scroller->prepare (targetView))
	{
		bool accepted = (flags & kAccepted) != 0;
		bool hides = feedback && feedback->hidesWhileScrolling ();
		// A feedback of this kind is taken down before the content moves beneath it and shown
		// again after the step.
		if (accepted && hides)
			hideFeedback ();
		scroller->scroll ();
		if (!targetView)
			return; // the target went while the view scrolled
		if (accepted)
		{
			if (feedback && !hides && (flags & kFeedbackVisible))
				feedback->move (this, targetView, toView (targetView, lastPosition));
			showFeedback ();
		}
		else
			hideFeedback ();

		UController* controller = UController::instance ();
		Point mouse;
		if (!repeat || !controller || controller->getMouseButtons () == 0 ||
		    !getPlatformEventHandler ()->getMousePosition (mouse) || mouse.x != where.x || mouse.y != where.y)
			return;
		// The content has moved under a resting mouse, so the same point may now lie over
		// something else and the target is asked again.
		bool now = targetView->onDragOver (toView (targetView, p), this);
		if (!targetView)
			return;
		if (now != accepted)
		{
			setFlag (kAccepted, now);
			updateFeedback (now, false);
		}
		bool stop = false;
		// Events handled here may remove the target, which the loop condition tests before the
		// next step.
		controller->processEventOrFlush (stop);
	}
}

void UDragPack::updateCopyMode ()
{
	// Without acceptance the copy flag keeps its last value.
	if (!(flags & kAccepted))
		return;
	if (!targetView || (flags & kExternal))
	{
		flags |= kCopy;
		return;
	}
	UController* controller = UController::instance ();
	int32 modifiers = controller ? controller->getModifiers () : 0;
	bool copy = (flags & kCopyByModifier) ? isCopyRequested (modifiers) : false;
	if (copy == isCopy () && modifiers == lastModifiers)
		return;
	setFlag (kCopy, copy);
	lastModifiers = modifiers;
	// Moved to the place it already has, so the feedback is redrawn after the change of mode or
	// modifiers.
	if (feedback && targetView)
		feedback->move (this, targetView, toView (targetView, lastPosition));
}

int32 UDragPack::drop (const UPoint& where, int32 modifiers)
{
	// dragExit gives back the drag's reference; this one keeps the pack valid until the result is
	// returned.
	IPtr<UDragPack> keep = IPtr<UDragPack>::share (this);
	readModifiers (modifiers);
	dropResult = 0;
	if ((flags & kAccepted) && targetView)
	{
		hideFeedback ();
		UView* target = targetView;
		if (target->onDrop (toView (target, where), this))
		{
			// A target that accepts without setting a result counts as 1, while a result it set,
			// such as 3, is passed on. A refusal forces 0.
			if (dropResult == 0)
				dropResult = 1;
		}
		else
			dropResult = 0;
		if (dropResult != 0 && targetView)
			activateWindowOf (targetView);
	}
	int32 result = dropResult;
	dragExit (where);
	return result;
}

void UDragPack::dragExit (const UPoint& where)
{
	// Observers are told while window, target and data are still in place.
	notifyObservers (kFinished);
	flags &= ~kInsideWindow;
	leaveTarget (where);
	delete feedback;
	feedback = nullptr;
	dragWindow = nullptr;
	if (scroller)
		scroller->reset ();
	flags &= ~kAccepted;
	// May destroy the pack, so no member can be touched after it.
	release (); // the reference of dragEnter, or a platform pack's own
}

//------------------------------------------------------------------------
// UStandardDragFeedback
//------------------------------------------------------------------------

UStandardDragFeedback::UStandardDragFeedback () : overlay (std::make_unique<UOverlayDrawing> ())
{
	if (UScheme* scheme = UScheme::getCurrent ())
		brush = scheme->getBrush (30);
}

UStandardDragFeedback::~UStandardDragFeedback () = default;

void UStandardDragFeedback::setText (const char16* newText)
{
	text.assign (newText ? newText : u"");
}

void UStandardDragFeedback::show (UDragPack* pack, UView* target)
{
	UPoint where;
	// Only move draws the label, so a text appears with the first move after the feedback is
	// shown.
	if (target && mousePositionIn (target, where))
		drawAt (pack, target, where);
}

void UStandardDragFeedback::hide (UDragPack* pack, UView* target)
{
	restore (target);
}

void UStandardDragFeedback::move (UDragPack* pack, UView* target, const UPoint& point)
{
	restore (target);
	UPoint where (point);
	// The current mouse position takes precedence; the given point is used when there is no target
	// or no position to be had.
	if (target)
		mousePositionIn (target, where);
	drawAt (pack, target, where);
	drawLabel (target, where);
}

void UStandardDragFeedback::restore (UView* view)
{
	// What the label covered is erased from the overlay: the view below
	// shows again as it was.
	if (view && !drawnArea.isEmpty ())
		overlay->clear (view, true);
	// Reset even without a view, so the next label starts with an empty area.
	drawnArea = URect ();
}

void UStandardDragFeedback::drawLabel (UView* view, const UPoint& where)
{
	if (!view || text.isEmpty ())
		return;
	UDrawPort* onOverlay = overlay->beginDraw (view);
	if (!onOverlay)
		return;
	// Releases the port on leaving the method, after the last line is drawn.
	auto releasePort = adoptPtr (onOverlay);
	UDrawPort& port = *onOverlay;
	port.setFont (font);
	port.setBrush (brush);
	port.setPen (pen);

	std::vector<std::u16string> lines = UOverlayDrawing::splitLabelLines (text.text16 ());
	// Measured with the font set on the port, also where the port has no
	// device yet.
	FontMetrics metrics;
	font.getMetrics (metrics);
	int32 lineHeight = metrics.height;

	// Raises the label by its full height: at y 100 with no offset, three lines of 12 start at 64.
	// The clamps below keep the corner from going negative.
	UPoint corner (where.x + labelOffset.x, where.y + labelOffset.y - (int32)lines.size () * lineHeight);
	corner.x = std::max<int32> (corner.x, 0);
	corner.y = std::max<int32> (corner.y, 0);
	for (const std::u16string& line : lines)
	{
		URect bounds;
		font.getStringBounds (line.c_str (), bounds);
		// Each side moves by the inset, so a width of 60 with an inset of 2 becomes 56.
		bounds.left += inset;
		bounds.top += inset;
		bounds.right -= inset;
		bounds.bottom -= inset;
		bounds.moveTo (corner);
		port.drawRect (bounds);
		port.frameRect (bounds);
		port.drawString (line.c_str (), bounds, textAlignment, 0);
		overlay->addDirty (port, bounds);
		// The first box is assigned rather than united, so the empty start rectangle plays no part
		// in the area.
		if (drawnArea.isEmpty ())
			drawnArea = bounds;
		else
			drawnArea.unite (bounds);
		// Steps by the box's height after the inset, not by lineHeight, so the boxes stay flush.
		corner.y += bounds.getHeight ();
	}
}
