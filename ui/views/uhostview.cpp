/*
 * Stands between the view tree and a client object. View events enter through the UView overrides,
 * are turned into the client's types and go to whichever interfaces the client answers at that
 * moment; the client calls back for redraws, coordinates, window activation and scheme values.
 * Nothing is forwarded until setClient has stored a client. Where a client answers both plug view
 * forms, the old-style one is called first, and a result that starts as kResultFalse makes a call
 * that never completes count as not handled.
 */
#include "ui/views/uhostview.h"

#include "core/classfactory.h"
#include "core/fmessage.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/base/uplugrecords.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawcontext.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/views/iplugviewobsolete.h"

MetaClass UHostView::metaClass ("UHostView", nullptr, nullptr, &UView::metaClass, 0);

namespace
{

// The registry makes a host view by the IHostView ID and answers that face.
FUnknown* createHostView ()
{
	// The cast fixes which base address leaves this function. UHostView has several interface
	// bases, so whoever gets the pointer must go back through IHostView before casting to
	// UHostView.
	return static_cast<IHostView*> (new UHostView);
}

// No name is given: the interface ID doubles as the class ID under which the creator is found.
MetaClass hostViewRecord (nullptr, createHostView, IHostView::iid.toTUID (), nullptr, 0);

/** The client's type word for attaching its IPlugView. */
constexpr const char8* kHostViewType = "HIView";

/** A key's character toward old-style views: its low byte, signed. */
char8 oldStyleCharacter (char16 character)
{
	// U+00E9 is 233, low byte 0xE9, so old-style views get -23; U+0141 would arrive as 0x41, its
	// high byte dropped.
	return char8 (int8 (character & 0xFF));
}

} // namespace

UHostView::UHostView ()
{
	setWantsFocus (true);
	setFlag (kOwnContextClicks, true);
}

// Only the UView base is copied. The members start empty, so the copy has its own guard and font
// list and asks no client for a size.
UHostView::UHostView (const UHostView& other) : UView (other) {}

UHostView::~UHostView ()
{
	// Takes the early return for a null client, so no interface is queried during destruction.
	setClient (nullptr);
	previousActiveWindow = nullptr;
}

tresult UHostView::queryInterface (const TUID _iid, void** obj)
{
	// Each face needs its own cast because the bases lie at different addresses. Other IDs,
	// FUnknown's included, go to UView, which does its own counting; the addRef below is for the
	// four faces here.
	const FUID id (_iid);
	if (id == IHostView::iid)
		*obj = static_cast<IHostView*> (this);
	else if (id == IHostView2::iid)
		*obj = static_cast<IHostView2*> (this);
	else if (id == IHostView3::iid)
		*obj = static_cast<IHostView3*> (this);
	else if (id == IScheme::iid)
		*obj = static_cast<IScheme*> (this);
	else
		return UView::queryInterface (_iid, obj);
	addRef ();
	return kResultOk;
}

UWindow* UHostView::getPreviousActiveWindow () const
{
	return previousActiveWindow.get ();
}

template <class Face> IPtr<Face> UHostView::ask () const
{
	// A successful query hands over a reference, which adopt takes without adding another. It is
	// given back when the caller's pointer goes out of scope, so the interface stays held during
	// the call.
	void* face = nullptr;
	if (!hostClient || hostClient->queryInterface (Face::iid, &face) != kResultOk || !face)
		return nullptr;
	return IPtr<Face>::adopt (static_cast<Face*> (face));
}

int32 UHostView::modifiers ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

void UHostView::applyClientSize (const Kpx::ViewRect& size)
{
	// A client's size that no view can have is not taken.
	int32 width = 0, height = 0;
	if (!plugViewExtent (size, width, height))
		return;
	// Position and size both come from the client. The frame is set directly, not through
	// setFrame, and the client is not told the size it has just reported.
	frame = toURect (size);
	updateClientRect ();
}

//--- IHostView ----------------------------------------------------------------------------------

void UHostView::setClient (IHostViewClient* newClient)
{
	// Setting the same client again must not repeat the size queries, which would put the frame
	// back to the reported size.
	if (newClient == hostClient.get ())
		return;
	hostClient = IPtr<IHostViewClient>::share (newClient);
	if (!hostClient)
		return;
	if (auto old = ask<IPlugView2Obsolete> ())
	{
		// Only the old-style interface has idle, which desktopNotify calls, so the desktop's
		// notices are requested just for such a client.
		listenToDesktop (true);
		Kpx::ViewRect size{};
		tresult result = kResultFalse;
		// Both tests are needed: the guarded call must have completed and the client must have
		// answered kResultOk before the size is used.
		if (guard.run ([&] { result = old->getSize (&size); }) && result == kResultOk)
			applyClientSize (size);
	}
	// Asked second, so its size wins when both forms report one: 5,6,85,46 followed by 0,0,120,60
	// leaves the latter as the frame.
	if (auto plugView = ask<IPlugView> ())
	{
		Kpx::ViewRect size{};
		tresult result = kResultFalse;
		if (guard.run ([&] { result = plugView->getSize (&size); }) && result == kResultOk)
			applyClientSize (size);
	}
}

void UHostView::invalidate (const Kpx::ViewRect* rect)
{
	if (rect)
		invalidateRect (toURect (*rect));
	else
		UView::invalidate ();
}

tresult UHostView::redraw (const Kpx::ViewRect* rect)
{
	URect area;
	// Without a rectangle the whole client area is redrawn.
	redrawRect (rect ? toURect (*rect) : getClientSize (area));
	// The answer is the same whether or not anything was drawn, so a client can't read success
	// from it.
	return kResultFalse;
}

void UHostView::getMouseButtons (int32* buttons)
{
	// Bits 2 and 4 change places: ours 2 becomes 4, ours 4 becomes 2, while 1 and 7 stay as they
	// are.
	if (!buttons)
		return;
	// Ours: 1 left, 2 middle, 4 right; the client's: bit 0 left, bit 1
	// right, bit 2 middle.
	const int32 ours = UView::getMouseButtons ();
	*buttons = (ours & 1) | ((ours & 4) ? 2 : 0) | ((ours & 2) ? 4 : 0);
}

void UHostView::getMousePosition (int32* x, int32* y)
{
	UPoint where;
	// With no known position both outputs keep their old values, so the caller has to initialise
	// them. Either pointer may be null.
	if (!UView::getMousePosition (where))
		return;
	if (x)
		*x = where.x;
	if (y)
		*y = where.y;
}

void UHostView::getScheme (IScheme** scheme)
{
	// No reference is added: the scheme is this view itself, and a client that keeps it needs its
	// own.
	if (scheme)
		*scheme = static_cast<IScheme*> (this);
}

tresult UHostView::localToWindow (Kpx::ViewPoint* point)
{
	if (!point)
		return kInvalidArgument;
	UPoint p = toUPoint (*point);
	// Qualified to reach the base conversion, which changes the point in place; a view at 30,20
	// turns 1,2 into 31,22.
	UView::localToWindow (p);
	*point = Kpx::ViewPoint{p.x, p.y};
	return kResultOk;
}

tresult UHostView::localToScreen (Kpx::ViewPoint* point)
{
	if (!point)
		return kInvalidArgument;
	UPoint p = toUPoint (*point);
	UView::localToScreen (p);
	*point = Kpx::ViewPoint{p.x, p.y};
	return kResultOk;
}

tresult UHostView::activateWindow (Kpx::TBool on)
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = getWindow ();
	if (!desktop || !window)
		return kResultRefused;
	if (on)
	{
		// A remembered window means that activation is on. A second request is refused, or it
		// would overwrite the window to return to.
		if (previousActiveWindow)
			return kResultRefused;
		previousActiveWindow = IPtr<UWindow>::share (desktop->getActiveWindow ());
		// The fallback keeps the pointer non-null, since a null would read as off and the later
		// switch-off would be refused.
		if (!previousActiveWindow)
			previousActiveWindow = IPtr<UWindow>::share (window); // nothing was active: this one
		window->activateWindow ();
		return kResultOk;
	}
	// If the user has gone to another window, activation is not pulled away from it. The memory
	// stays, so switching off can still succeed once this window is active again.
	if (!previousActiveWindow || desktop->getActiveWindow () != window)
		return kResultRefused;
	// Moved out before activating, so the state already reads as off while the other window is
	// being activated.
	IPtr<UWindow> previous = std::move (previousActiveWindow);
	if (previous.get () != window)
		previous->activateWindow ();
	return kResultOk;
}

tresult UHostView::getColor (const char8* name, uint32* argb)
{
	UScheme* scheme = UView::getScheme ();
	UColor color;
	// The output is written only on success; an unknown name leaves the caller's value as it was.
	if (!name || !argb || !scheme || !scheme->getNamedColor (name, color))
		return kResultFalse;
	*argb = color.getARGB ();
	return kResultOk;
}

tresult UHostView::getSize (const char8* name, int32* size)
{
	UScheme* scheme = UView::getScheme ();
	// A null name is treated like an unknown one, through the index -1.
	const int32 index = name ? UScheme::findSizeIndex (name) : -1;
	if (index < 0 || !size || !scheme)
		return kResultFalse;
	*size = scheme->getSize (index);
	return kResultOk;
}

tresult UHostView::getFont (const char8* name, FUnknown** font)
{
	// The output is cleared before the lookup, so an unknown name or a missing scheme yields null
	// and not a stale pointer.
	if (!font)
		return kInvalidArgument;
	*font = nullptr;
	UScheme* scheme = UView::getScheme ();
	const int32 index = name ? UScheme::findFontIndex (name) : -1;
	if (index < 0 || !scheme)
		return kResultFalse;
	// Never the scheme's own font, which goes with the scheme: a counted
	// copy that lives as long as this view (refreshed at each request), so
	// a client may keep it longer with a reference of its own.
	if (handedFonts.size () <= size_t (index))
		handedFonts.resize (size_t (index) + 1);
	IPtr<UFont>& copy = handedFonts[size_t (index)];
	if (!copy)
		copy = IPtr<UFont>::adopt (new UFont);
	// The same font object is refilled at each request, so a pointer handed out earlier for this
	// index shows the new values too.
	copy->assign (scheme->getFont (index));
	*font = static_cast<FObject*> (copy.get ());
	return kResultOk;
}

//--- UView --------------------------------------------------------------------------------------

void UHostView::draw (const URect& area)
{
	if (hostClient)
	{
		auto port = IPtr<UDrawPort>::adopt (new UDrawPort (this));
		// A counted heap object, never one on the stack: a client that keeps
		// it finds it without a port once the call returned.
		auto context = IPtr<UDrawContext>::adopt (new UDrawContext (port.get ()));
		const Kpx::ViewRect update = toViewRect (area);
		// The extra reference keeps the client alive if it replaces itself through setClient while
		// drawing.
		IPtr<IHostViewClient> held = hostClient;
		guard.run ([&] { held->draw (context.get (), &update); });
		// Runs after a fault as well. It must come before the port is let go at the end of this
		// block, as a context kept by the client lives longer.
		context->setPort (nullptr);
	}
	// Called last, so whatever the base view draws lies over the client's drawing.
	UView::draw (area);
}

bool UHostView::onMouseDown (const UPoint& where)
{
	// The base class goes first; the client hears only clicks that were not taken there.
	if (UView::onMouseDown (where))
		return true;
	if (!hostClient)
		return false;
	IPtr<IHostViewClient> held = hostClient;
	tresult result = kResultFalse;
	guard.run ([&] { result = held->onMouseDown (where.x, where.y, modifiers ()); });
	return result == kResultOk;
}

bool UHostView::onMouseEnter (const UPoint& where)
{
	if (UView::onMouseEnter (where))
		return true;
	auto mouse = ask<IHostViewClientMouse> ();
	tresult result = kResultFalse;
	if (mouse)
		guard.run ([&] { result = mouse->onMouseEnter (where.x, where.y, modifiers ()); });
	return result == kResultOk;
}

bool UHostView::onMouseMove (const UPoint& where)
{
	// Unlike enter, move and leave go straight to the client without asking the base class.
	auto mouse = ask<IHostViewClientMouse> ();
	tresult result = kResultFalse;
	if (mouse)
		guard.run ([&] { result = mouse->onMouseMove (where.x, where.y, modifiers ()); });
	return result == kResultOk;
}

bool UHostView::onMouseLeave (const UPoint& where)
{
	auto mouse = ask<IHostViewClientMouse> ();
	tresult result = kResultFalse;
	if (mouse)
		guard.run ([&] { result = mouse->onMouseLeave (where.x, where.y, modifiers ()); });
	return result == kResultOk;
}

int32 UHostView::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel"))
	{
		const float distance = float (message->getFloat ("Distance"));
		tresult result = kResultFalse;
		if (auto old = ask<IPlugViewObsolete> ())
			guard.run ([&] { result = old->onWheel (distance); });
		// Asked only if the old-style form did not take the wheel, so one turn is not applied
		// twice. If neither takes it, the message goes on to UView.
		if (result != kResultOk)
			if (auto plugView = ask<IPlugView> ())
				guard.run ([&] { result = plugView->onWheel (distance); });
		if (result == kResultOk)
			return 1;
	}
	else if (message && message->hasId ("GetIHostViewClient2"))
	{
		auto second = ask<IHostViewClient2> ();
		// Ends with 0 here instead of passing the request to the base class.
		if (!second)
			return 0;
		message->setObject ("Client", second.get ());
		return 1;
	}
	return UView::handleMessage (message);
}

bool UHostView::onKeyDown (const UKeyCode& key)
{
	tresult result = kResultFalse;
	if (auto old = ask<IPlugViewObsolete> ())
		guard.run ([&] { result = old->onKeyDown (oldStyleCharacter (key.character), key.virtualKey, key.modifiers); });
	if (result == kResultOk)
		return true;
	// This form gets the full character: for U+00E9 it hears 233 where the old-style one heard
	// -23.
	if (auto plugView = ask<IPlugView> ())
		guard.run ([&] { result = plugView->onKeyDown (key.character, key.virtualKey, key.modifiers); });
	return result == kResultOk;
}

bool UHostView::onKeyUp (const UKeyCode& key)
{
	tresult result = kResultFalse;
	if (auto old = ask<IPlugView2Obsolete> ())
		guard.run ([&] { result = old->onKeyUp (oldStyleCharacter (key.character), key.virtualKey, key.modifiers); });
	if (result == kResultOk)
		return true;
	if (auto plugView = ask<IPlugView> ())
		guard.run ([&] { result = plugView->onKeyUp (key.character, key.virtualKey, key.modifiers); });
	return result == kResultOk;
}

void UHostView::onFocusGained ()
{
	// Focus is a notice, not a request: both forms hear it and their answers are ignored.
	if (auto old = ask<IPlugView2Obsolete> ())
		guard.run ([&] { old->onFocus (true); });
	if (auto plugView = ask<IPlugView> ())
		guard.run ([&] { plugView->onFocus (true); });
}

void UHostView::onFocusLost ()
{
	if (auto old = ask<IPlugView2Obsolete> ())
		guard.run ([&] { old->onFocus (false); });
	if (auto plugView = ask<IPlugView> ())
		guard.run ([&] { plugView->onFocus (false); });
}

void UHostView::desktopNotify (const int32&)
{
	if (auto old = ask<IPlugViewObsolete> ())
		guard.run ([&] { old->idle (); });
}

void UHostView::clientSizeChanged (const URect& oldClient)
{
	UView::clientSizeChanged (oldClient);
	Kpx::ViewRect size = toViewRect (client);
	if (auto old = ask<IPlugViewObsolete> ())
		guard.run ([&] { old->onSize (&size); });
	// Built again because onSize takes a writable pointer, and the old-style client may have
	// changed the first rectangle.
	size = toViewRect (client);
	if (auto plugView = ask<IPlugView> ())
		guard.run ([&] { plugView->onSize (&size); });
}

bool UHostView::attached (UView* newParent)
{
	// The window is taken from the new parent when there is one, since UView::attached has not run
	// yet.
	UWindow* window = newParent ? newParent->getWindow () : getWindow ();
	IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr;
	// The old-style form gets the native window handle, the newer one the platform window object
	// with its type word. Both are called even without a window, and then get null.
	if (auto old = ask<IPlugViewObsolete> ())
		guard.run ([&] { old->attached (platform ? platform->getNativeWindow () : nullptr); });
	if (auto plugView = ask<IPlugView> ())
		guard.run ([&] { plugView->attachToParent (platform, kHostViewType); });
	return UView::attached (newParent);
}

bool UHostView::detached (UView* oldParent)
{
	// Must come before UView::detached, because activateWindow needs the window this view is still
	// in. If it refuses, the line after drops the memory anyway.
	if (previousActiveWindow)
		activateWindow (false);
	previousActiveWindow = nullptr;
	bool result = UView::detached (oldParent);
	// The client is told last, when the view has already left its parent.
	if (auto old = ask<IPlugViewObsolete> ())
		guard.run ([&] { old->removed (); });
	if (auto plugView = ask<IPlugView> ())
		guard.run ([&] { plugView->detachFromParent (); });
	return result;
}
