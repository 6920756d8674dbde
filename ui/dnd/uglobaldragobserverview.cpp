/*
 * Turns drag events into named messages for one controller, whether they come from the view's own
 * drag callbacks or from the global observer list. Each callback ends in sendMessage, which packs
 * the view, the drag pack and the position into a message and returns the handler's answer.
 * setRegistered ties membership in the observer list to being attached, and its flag keeps joining
 * and leaving paired.
 */
#include "ui/dnd/uglobaldragobserverview.h"

#include "core/fmessage.h"
#include "ui/controllers/icontroller.h"

MetaClass UGlobalDragObserverView::metaClass (
    "UGlobalDragObserverView", [] () -> FUnknown* { return static_cast<FObject*> (new UGlobalDragObserverView); },
    nullptr, &UView::metaClass, 0);

UGlobalDragObserverView::UGlobalDragObserverView (const URect& frame, IController* handler)
: UView (frame), handler (IPtr<IController>::share (handler))
{
}

// The copy shares the handler but starts with registered false, so it joins the observer list only
// when it is attached itself.
UGlobalDragObserverView::UGlobalDragObserverView (const UGlobalDragObserverView& other)
: UView (other), IGlobalDragObserver (), handler (other.handler)
{
}

UGlobalDragObserverView::~UGlobalDragObserverView ()
{
	setRegistered (false);
}

tresult UGlobalDragObserverView::queryInterface (const TUID _iid, void** obj)
{
	if (IGlobalDragObserver::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IGlobalDragObserver*> (this);
		return kResultOk;
	}
	return UView::queryInterface (_iid, obj);
}

void UGlobalDragObserverView::setRegistered (bool on)
{
	// An unchanged state ends here, so leaving through detached and then again through the
	// destructor unregisters once.
	if (on == registered)
		return;
	registered = on;
	if (on)
		registerGlobalDragObserver (this);
	else
		unregisterGlobalDragObserver (this);
}

int32 UGlobalDragObserverView::sendMessage (const char* name, UDragPack* pack, const UPoint* where)
{
	if (!handler)
		return -1;
	auto message = IPtr<FMessage>::adopt (new FMessage (name));
	message->setObject ("GDOVView", static_cast<FObject*> (this));
	if (pack)
		message->setObject ("GDOVDragPack", static_cast<FObject*> (pack));
	// Declared outside the block so that the point is still held while the handler works with the
	// message.
	IPtr<UPoint> position;
	if (where)
	{
		position = IPtr<UPoint>::adopt (new UPoint (*where));
		message->setObject ("GDOVDragPos", static_cast<FObject*> (position.get ()));
	}
	return handler->handleMessage (message.get ());
}

bool UGlobalDragObserverView::onDragEnter (const UPoint& where, UDragPack* pack)
{
	return sendMessage ("GDOVOnDragEnter", pack, &where) == 1;
}

bool UGlobalDragObserverView::onDragLeave (const UPoint& where, UDragPack* pack)
{
	return sendMessage ("GDOVOnDragLeave", pack, &where) == 1;
}

bool UGlobalDragObserverView::onDragOver (const UPoint& where, UDragPack* pack)
{
	return sendMessage ("GDOVOnDragInside", pack, &where) == 1;
}

bool UGlobalDragObserverView::onDrop (const UPoint& where, UDragPack* pack)
{
	// Without a handler the answer is -1, so the drop is refused and the pack keeps its drop
	// result.
	if (sendMessage ("GDOVOnDrop", pack, &where) != 1)
		return false;
	if (pack)
		pack->setDropResult (2);
	return true;
}

bool UGlobalDragObserverView::attached (UView* newParent)
{
	// The base class goes first; if it refuses, the view does not become an observer.
	bool result = UView::attached (newParent);
	if (result)
		setRegistered (true);
	return result;
}

bool UGlobalDragObserverView::detached (UView* oldParent)
{
	bool result = UView::detached (oldParent);
	if (result)
		setRegistered (false);
	return result;
}

void UGlobalDragObserverView::dragStarted (UDragPack* pack)
{
	sendMessage ("GDOVDragStarted", pack, nullptr);
}

void UGlobalDragObserverView::dragFinished (UDragPack* pack)
{
	sendMessage ("GDOVDragFinished", pack, nullptr);
}

void UGlobalDragObserverView::dragPackChanged (UDragPack* pack)
{
	sendMessage ("GDOVDragPackChanged", pack, nullptr);
}
