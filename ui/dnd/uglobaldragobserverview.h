// UGlobalDragObserverView: a view that relays its own drag events and every
// drag of the program (as a global drag observer while it is attached) to a
// controller as messages, so a skin-built window can react to drags without
// a view class of its own. Main thread.
#pragma once

#include "core/iptr.h"
#include "ui/dnd/udragpack.h"
#include "ui/views/uview.h"

class IController;

class UGlobalDragObserverView : public UView, public IGlobalDragObserver
{
public:
	DECLARE_CMCLASS (UGlobalDragObserverView, UView)

	/** Holds the handler with a reference (null allowed). */
	UGlobalDragObserverView (const URect& frame = URect (), IController* handler = nullptr);
	UGlobalDragObserverView (const UGlobalDragObserverView& other);
	/** Unregisters and releases the handler. */
	~UGlobalDragObserverView () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UView::addRef (); }
	uint32 release () override { return UView::release (); }

	/** -1 without handler; else the handler's answer to the message with
	 * "GDOVView", "GDOVDragPack" (when given) and "GDOVDragPos" (when given). */
	int32 sendMessage (const char* name, UDragPack* pack, const UPoint* where);

	// UView: true when the handler answered 1; a drop it takes gives the drop
	// result 2.
	bool onDragEnter (const UPoint& where, UDragPack* pack) override;
	bool onDragLeave (const UPoint& where, UDragPack* pack) override;
	bool onDragOver (const UPoint& where, UDragPack* pack) override;
	bool onDrop (const UPoint& where, UDragPack* pack) override;
	/** Registers as a global observer once attached; leaves when detached. */
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

	// IGlobalDragObserver: the handler hears "GDOVDragStarted",
	// "GDOVDragFinished" and "GDOVDragPackChanged".
	void dragStarted (UDragPack* pack) override;
	void dragFinished (UDragPack* pack) override;
	void dragPackChanged (UDragPack* pack) override;

private:
	IPtr<IController> handler;
	bool registered = false;

	void setRegistered (bool on);
};
