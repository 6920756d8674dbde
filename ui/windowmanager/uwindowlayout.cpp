/*
 * Captures the open floating and document windows as a list of states plus a stacking order,
 * re-creates that arrangement on the desktop, and reads and writes it in an attribute form and a
 * binary form. Capturing lets each window's factory fill an attribute set, and applying hands
 * those sets back to factories looked up by ID. Two file-level pointers carry a window that
 * restoreWindow has already restored into the apply that follows, which then uses it instead of
 * making another. While windows are being restored the host's applying flag is on, and apply
 * refuses to start when it finds it set.
 */
#include "ui/windowmanager/uwindowlayout.h"

#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "ui/base/ugeometry.h"
#include "ui/desktop/uwindow.h"
#include "ui/windowmanager/uwindowfactory.h"
#include "ui/windowmanager/uwindowmanager.h"
#include "ui/windowmanager/windowlayouthost.h"

#include <vector>

DEFINE_FCLASS (UWindowState, &CmObject::metaClass, 0);
DEFINE_FCLASS (UWindowLayout, &CmObject::metaClass, 0);

namespace
{
// The window and state that UWindowLayout::restoreWindow restored, kept for
// the apply that follows (both borrowed; null outside restoreWithLayout).
UWindow* rememberedWindow = nullptr;
UWindowState* rememberedState = nullptr;

constexpr int32 kDocumentWindowType = 0;
constexpr int32 kFloatingWindowType = 1;
constexpr int32 kDesktopWindowType = 5;
constexpr int32 kMinimized = 1;
constexpr int32 kMaximized = 2;

/** The desktop's windows of the floating type, then of the document type,
 * each front to back. */
std::vector<UWindow*> floatingThenDocumentWindows (WindowLayoutHost& host)
{
	// The result is a snapshot: callers make, close and restack windows, and the host's own list
	// and indexes may shift while the vector keeps its order.
	std::vector<UWindow*> result;
	for (int32 type : {kFloatingWindowType, kDocumentWindowType})
	{
		UWindowTypeFilter filter (type);
		const int32 n = host.countWindows ();
		for (int32 i = 0; i < n; i++)
			if (UWindow* window = host.getWindow (i); filter.matches (window))
				result.push_back (window);
	}
	return result;
}

bool isMinimized (WindowLayoutHost& host, UWindow* window)
{
	return host.getWindowState (window) == kMinimized;
}
} // namespace

//------------------------------------------------------------------------
// UWindowState
//------------------------------------------------------------------------
UWindowState::UWindowState (const char8* id)
{
	setFactoryId (id);
}

UWindowState::UWindowState (const UWindowState& other) : CmObject (other), factoryId (other.factoryId)
{
	// A clone, not a shared reference: clearing or refilling the set of one state must leave the
	// other state's set alone.
	if (other.state)
		state = other.state->clone ();
}

UWindowState::~UWindowState ()
{
	if (state)
		state->release ();
}

void UWindowState::setState (FAttributes* set)
{
	if (set == state)
		return;
	// The new reference is taken before the old one is dropped, because the new set may be kept
	// alive by the old one alone, for example as a set nested in it.
	if (set)
		set->addRef ();
	if (state)
		state->release ();
	state = set;
}

bool UWindowState::getFrame (Rect& frame, String& name) const
{
	if (!state)
		return false;
	int64 minimized = 0;
	// A missing "Minimized" counts as not minimized. Only a stored value other than 0 ends here,
	// and then the name is still untouched.
	if (state->getInt64 ("Minimized", minimized) && minimized != 0)
		return false;
	// Set before the position is looked up, so the caller's name changes even when the result is
	// false for want of a "Position".
	name = factoryId;
	FAttributes* position = state->getSubAttributes ("Position");
	if (!position)
		return false;
	UPoint where;
	where.loadAttributes (*position);
	// With "Position" 100, 50 and no "Size" the frame is 100, 50, 110, 60.
	UPoint size (10, 10);
	if (FAttributes* sizeSet = state->getSubAttributes ("Size"))
		size.loadAttributes (*sizeSet);
	frame = Rect (where.x, where.y, where.x + size.x, where.y + size.y);
	return true;
}

bool UWindowState::captureWindow (UWindowFactory* factory, UWindow* window, CmObject* context)
{
	if (!factory)
		return false;
	// An existing set is emptied in place, so nothing of an earlier capture mixes with the new one
	// and a set borrowed through getState stays the same object.
	if (state)
		state->clear ();
	else
		state = new FAttributes;
	return factory->storeWindowState (window, state, context);
}

UWindow* UWindowState::createWindow (CmObject* context)
{
	UWindowFactory* factory = UWindowManager::instance ()->findFactory (factoryId.text8 ());
	if (!factory || !state)
		return nullptr;
	// The set may have been read before; with its cursors reset, the factory reads lists from
	// their start and the same state can be used again.
	state->resetCursors ();
	return factory->createWindow (state, context);
}

bool UWindowState::restoreWindow (UWindow* window)
{
	UWindowFactory* factory = UWindowManager::instance ()->findFactory (factoryId.text8 ());
	if (!factory || !state)
		return false;
	state->resetCursors ();
	return factory->restoreWindow (window, state);
}

bool UWindowState::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("Factory ID", factoryId, true);
	if (state)
		attributes.setObject ("State", state->clone (), true);
	return true;
}

bool UWindowState::loadAttributes (FAttributes& attributes)
{
	String id;
	if (attributes.getString ("Factory ID", id))
		factoryId = id;
	else
		factoryId.assign ("");
	// The set is shared with the attributes, not cloned. In UWindowLayout::load those attributes
	// are a local variable, so the reference taken by setState is what keeps the set alive
	// afterwards. Without a "State" entry the old set is dropped.
	setState (attributes.getSubAttributes ("State"));
	return true;
}

bool UWindowState::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	String id;
	int32 length = 0;
	if (!readStringFromArchive (id, archive) || !stream->readInt32 (length))
		return false;
	// Checked before any member changes, so a bad length fails with the factory ID and the legacy
	// data as they were. A length of 0 is valid and leaves the data empty.
	if (length < 0 || length > kMaxLegacyData)
		return false;
	factoryId = id;
	legacyData.setSize (0);
	if (length > 0 && !legacyData.copyFrom (stream, (uint32)length))
		return false;
	legacyData.rewind ();
	return archive.checkStatus () == 0;
}

//------------------------------------------------------------------------
// UWindowLayout
//------------------------------------------------------------------------
UWindowLayout::UWindowLayout ()
{
	// The list takes over the one reference each new state is made with, so capture and load
	// append states without releasing them.
	states.ownership = CmContainer::kOwns;
}

UWindowLayout::UWindowLayout (const UWindowLayout& other)
    : CmObject (other),
      id (other.id),
      name (other.name),
      states (other.states),
      zOrder (other.zOrder),
      flags (other.flags),
      screenWidth (other.screenWidth),
      screenHeight (other.screenHeight)
{
}

UWindowLayout::~UWindowLayout () = default;

UWindowState* UWindowLayout::getState (int32 index) const
{
	// The unchecked cast relies on the list holding nothing but UWindowState objects, so add no
	// other class to it.
	return static_cast<UWindowState*> (states.at (index));
}

void UWindowLayout::addState (UWindowState* state)
{
	if (state)
		states.append (state);
}

bool UWindowLayout::getStateFrame (int32 index, Rect& frame, String& windowName) const
{
	UWindowState* state = getState (index);
	return state && state->getFrame (frame, windowName);
}

// Pairs each window with its factory, puts owners before the windows they own, lets the factories
// store them, and last turns the front-to-back order into positions. The old states are gone even
// if no window is stored. Outside a state transfer the recorded screen size stays as it was.
void UWindowLayout::capture (CmObject* context)
{
	WindowLayoutHost& host = WindowLayoutHost::current ();
	UWindowManager* manager = UWindowManager::instance ();
	if (manager->isTransferringState ())
	{
		Rect screen;
		if (host.getMainScreenRect (screen))
			setScreenSize (screen.getWidth (), screen.getHeight ());
	}
	states.removeAll ();
	// Set whatever the outcome: a capture of a desktop without suitable windows is still one that
	// apply accepts.
	flags |= kCaptured;

	// Floating windows front to back, then document windows front to back;
	// only those a registered factory owns. A window its close box hid is
	// closed to the user: kept in the layout, it came back with the project
	// every time it opened.
	std::vector<UWindow*> seen;
	// The pairs are reordered by owner below, while seen keeps the front-to-back order needed for
	// the stacking positions.
	TAssociationArray<UWindow*, UWindowFactory*> pairs;
	for (UWindow* window : floatingThenDocumentWindows (host))
		if (UWindowFactory* factory = host.isHidden (window) ? nullptr : manager->findFactoryForWindow (window))
		{
			seen.push_back (window);
			pairs.add (TAssociation<UWindow*, UWindowFactory*> (window, factory));
		}

	// Owned windows go behind their owners, so that restoring makes the owner
	// first. A broken owner chain (a cycle) cannot keep the scan going for
	// ever: the moves are bounded.
	const int32 n = pairs.count ();
	// Example: with A owned by C and the pairs A, B, C, the owner of A is at 2, so A moves to the
	// end. B, C, A then passes without another move. Three windows allow at most 9 moves.
	int32 movesLeft = n * n;
	for (int32 i = 0; i < n && movesLeft > 0;)
	{
		UWindow* owner = host.getOwnerWindow (pairs.at (i).key);
		// An owner of the desktop type counts as no owner and puts no condition on the window's
		// place.
		const int32 ownerIndex =
		    owner && host.getWindowType (owner) != kDesktopWindowType ? pairs.indexOf (TAssociation<UWindow*, UWindowFactory*> (owner)) : -1;
		if (ownerIndex > i)
		{
			TAssociation<UWindow*, UWindowFactory*> pair = pairs.at (i);
			pairs.removeAt (i);
			pairs.add (pair);
			movesLeft--;
			// The pairs behind the moved one slid forward, and one that it owns may now stand
			// before it, so the scan starts over.
			i = 0;
		}
		else
			i++;
	}

	std::vector<UWindow*> captured;
	for (int32 i = 0; i < n; i++)
	{
		const TAssociation<UWindow*, UWindowFactory*> pair = pairs.at (i);
		const char8* factoryId = pair.value->getFactoryID ();
		if (!factoryId)
			continue;
		// The new state's reference goes to the owning list on success and is released here
		// otherwise. A window whose factory fails enters neither states nor captured, which keeps
		// a position in captured equal to the index in states.
		auto* state = new UWindowState (factoryId);
		if (state->captureWindow (pair.value, pair.key, context))
		{
			states.append (state);
			captured.push_back (pair.key);
		}
		else
			state->release ();
	}

	zOrder.removeAll ();
	// Example: windows seen as A, C but captured as C, A give the stacking order 1, 0, so the
	// front window is state 1. Windows that were not stored get no entry.
	for (UWindow* window : seen)
		for (size_t position = 0; position < captured.size (); position++)
			if (captured[position] == window)
			{
				zOrder.add ((int32)position);
				break;
			}
}

// The position is computed from the state, but the size from the window's present size, so a
// second call would shrink the window again while placing it at the same point. With factors of
// 0.5 a state at 200, 100 and a window of 400 x 300 give 100, 50 and 200 x 150.
bool UWindowLayout::scaleWindow (UWindow* window, UWindowState* state, double x, double y)
{
	if (!window || !state)
		return false;
	WindowLayoutHost& host = WindowLayoutHost::current ();
	Rect frame;
	String ignored;
	if (state->getFrame (frame, ignored))
		host.setPosition (window, Point ((int32)(frame.left * x), (int32)(frame.top * y)));
	if (host.isSizable (window))
	{
		const Point size = host.getSize (window);
		host.setSizeLimited (window, Point ((int32)(size.x * x), (int32)(size.y * y)));
	}
	return true;
}

// The order matters: list the windows that may be closed, open those of the states and strike them
// from that list, ask the rest to close, then restack.
bool UWindowLayout::apply (CmObject* context)
{
	WindowLayoutHost& host = WindowLayoutHost::current ();
	if (!isCaptured () || host.isApplyingLayout ())
		return false;
	UWindowManager* manager = UWindowManager::instance ();

	// Fitting to a smaller screen.
	bool fitting = false;
	double factorX = 1, factorY = 1;
	// A size of 0 means that none was recorded, and nothing is fitted. One smaller dimension is
	// enough to start fitting, and then both factors are used.
	if (screenWidth >= 1 && screenHeight >= 1)
	{
		Rect screen;
		if (host.getMainScreenRect (screen) && (screen.getWidth () < screenWidth || screen.getHeight () < screenHeight))
		{
			fitting = true;
			// A layout 2560 wide on a screen 1920 wide gives 0.75. Without the cast the integer
			// division would give 0 and move every positioned window to the left edge.
			factorX = (double)screen.getWidth () / screenWidth;
			factorY = (double)screen.getHeight () / screenHeight;
		}
	}

	// Windows of the registered factories that may be closed when the layout
	// lacks them.
	const bool maximizedMode = host.isMaximizedWindowMode ();
	std::vector<UWindow*> candidates;
	for (UWindow* window : floatingThenDocumentWindows (host))
	{
		// Already restored by restoreWindow, so it is neither changed nor offered for closing.
		if (window == rememberedWindow)
			continue;
		if (maximizedMode && host.getWindowState (window) == kMaximized)
			host.setWindowState (window, 0);
		UWindowFactory* factory = manager->findFactoryForWindow (window);
		if (factory && factory->mayCloseWindow (window, context))
			candidates.push_back (window);
	}

	// There must be no return between here and the call that clears the flag, or each later apply
	// would be refused.
	host.setApplyingLayout (true);

	std::vector<UWindow*> opened;
	const int32 n = states.count ();
	for (int32 i = 0; i < n; i++)
	{
		UWindowState* state = getState (i);
		UWindow* window = nullptr;
		// Using the remembered pair also clears it. Further states of the same factory get their
		// windows through createWindow as usual.
		if (state == rememberedState && rememberedState)
		{
			window = rememberedWindow;
			rememberedWindow = nullptr;
			rememberedState = nullptr;
		}
		else
		{
			UWindowFactory* factory = manager->findFactory (state->getFactoryId ().text8 ());
			FAttributes* set = state->getState ();
			// States read from binary version 3 have no state set and are passed over here.
			if (!factory || !set)
				continue;
			set->resetCursors ();
			window = factory->createWindow (set, context);
		}
		if (!window)
			continue;
		if (fitting)
			scaleWindow (window, state, factorX, factorY);
		opened.push_back (window);
		// The factory may have found an open window instead of making one, and a window in use
		// must not be closed below.
		std::erase (candidates, window);
	}

	// A close request may take other windows along, so each candidate is checked right before its
	// own request.
	for (UWindow* window : candidates)
		if (host.isOnDesktop (window))
			host.requestClose (window);

	// Stacking: the captured order, else the order of the states.
	std::vector<UWindow*> panels, others;
	auto stack = [&] (int32 entry) {
		if (entry < 0 || entry >= (int32)opened.size ())
			return;
		UWindow* window = opened[entry];
		if (isMinimized (host, window))
			return;
		(host.isPanel (window) ? panels : others).push_back (window);
	};
	if (zOrder.count () > 0)
		for (int32 i = 0; i < zOrder.count (); i++)
			stack (zOrder.at (i));
	else
		for (int32 i = 0; i < (int32)opened.size (); i++)
			stack (i);

	// Activated from the back, so the first entry ends in front; panels
	// after the other windows, so they end above them.
	UWindow* toMaximize = nullptr;
	// Others A, B and the panel P are activated as B, A, P, which leaves P in front, then A, then
	// B. Of several windows with a pending maximize the frontmost wins, as it is asked last.
	for (auto it = others.rbegin (); it != others.rend (); ++it)
	{
		if (host.takePendingMaximize (*it))
			toMaximize = *it;
		if (host.isOnDesktop (*it) && !isMinimized (host, *it))
			host.activate (*it);
	}
	for (auto it = panels.rbegin (); it != panels.rend (); ++it)
		if (host.isOnDesktop (*it) && !isMinimized (host, *it))
			host.activate (*it);

	host.setApplyingLayout (false);
	if (toMaximize && maximizedMode)
		host.setWindowState (toMaximize, kMaximized);
	return true;
}

bool UWindowLayout::restoreWindow (CmObject* context, UWindow* window)
{
	UWindowManager* manager = UWindowManager::instance ();
	UWindowFactory* owner = manager->findFactoryForWindow (window);
	if (!owner)
		return false;
	const char8* ownerId = owner->getFactoryID ();
	if (!ownerId)
		return false;
	UWindowState* state = nullptr;
	for (int32 i = 0; i < states.count () && !state; i++)
		if (getState (i)->getFactoryId () == ConstString (ownerId))
			state = getState (i);
	if (!state)
		return false;

	// Remembered even if the restoring below fails. The caller has to call clearRememberedWindow
	// afterwards, as restoreWithLayout does on both of its paths.
	rememberedWindow = window;
	rememberedState = state;
	WindowLayoutHost& host = WindowLayoutHost::current ();
	host.setApplyingLayout (true);
	bool result = false;
	UWindowFactory* factory = manager->findFactory (state->getFactoryId ().text8 ());
	if (factory && state->getState ())
	{
		state->getState ()->resetCursors ();
		result = factory->restoreWindow (window, state->getState ());
		if (result && !isMinimized (host, window))
			host.activate (window);
	}
	host.setApplyingLayout (false);
	return result;
}

void UWindowLayout::clearRememberedWindow ()
{
	// Both pointers are borrowed; dropping them keeps a later apply from using a window or state
	// that may be gone by then.
	rememberedWindow = nullptr;
	rememberedState = nullptr;
}

//------------------------------------------------------------------------
// Stored forms
//------------------------------------------------------------------------
bool UWindowLayout::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("Name", name, true);
	for (int32 i = 0; i < states.count (); i++)
		attributes.storeObjectInSubList ("Window States", getState (i), false);
	for (int32 i = 0; i < zOrder.count (); i++)
		attributes.addInt ("Z-Order", zOrder.at (i));
	if (screenWidth > 0)
		attributes.setInt ("ScreenWidth", screenWidth);
	if (screenHeight > 0)
		attributes.setInt ("ScreenHeight", screenHeight);
	// Of the flags only the lock is written. Loading sets kCaptured itself, and the manager sets
	// kWorkspace again on the workspaces it reads.
	if (isLocked ())
		attributes.setInt ("Locked", 1);
	attributes.setInt ("ID", id);
	return true;
}

bool UWindowLayout::loadAttributes (FAttributes& attributes)
{
	flags |= kCaptured;
	String text;
	if (attributes.getString ("Name", text))
		name = text;
	states.removeAll ();
	readObjectList (attributes, "Window States", states, [] () -> CmObject* { return new UWindowState; });
	zOrder.removeAll ();
	attributes.resetList ("Z-Order");
	for (int32 entry = 0; attributes.nextInt32 ("Z-Order", entry);)
		zOrder.add (entry);
	// A size is written only when it is above 0, so a missing entry has to read as 0 and not as
	// the size of an earlier load.
	screenWidth = 0;
	screenHeight = 0;
	attributes.getInt32 ("ScreenWidth", screenWidth);
	attributes.getInt32 ("ScreenHeight", screenHeight);
	bool locked = false;
	setFlag (kLocked, attributes.getBool ("Locked", locked) && locked);
	attributes.getInt32 ("ID", id);
	return true;
}

bool UWindowLayout::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// load reads the fields back in exactly this order, so a change needs a new version number and
	// a branch there. The ID has no place in this form: a layout read from it keeps the one it
	// had, -1 when new.
	stream->writeInt32 (kBinaryVersion);
	if (!writeStringToArchive (name, archive))
		return false;
	stream->writeInt32 (states.count ());
	for (int32 i = 0; i < states.count (); i++)
	{
		// UWindowState has no binary writer, so each state goes out as its attribute form in a
		// temporary set.
		FAttributes set;
		getState (i)->storeAttributes (set);
		if (!set.store (archive))
			return false;
	}
	stream->writeInt32 (zOrder.count ());
	for (int32 i = 0; i < zOrder.count (); i++)
		stream->writeInt32 (zOrder.at (i));
	stream->writeInt16 ((int16)flags);
	stream->writeInt32 (screenWidth);
	stream->writeInt32 (screenHeight);
	return archive.checkStatus () == 0;
}

bool UWindowLayout::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	states.removeAll ();
	int32 version = 0;
	if (!stream->readInt32 (version) || version < 3)
		return false;
	// Version 3 has this extra word and raw window data, version 4 has attribute sets instead, and
	// version 5 adds the screen size at the end.
	int16 dataByteOrder = 0;
	if (version == 3 && !stream->readInt16 (dataByteOrder))
		return false;
	String text;
	int32 n = 0;
	if (!readStringFromArchive (text, archive) || !stream->readInt32 (n) || n > kMaxStates)
		return false;
	name = text;
	for (int32 i = 0; i < n; i++)
	{
		auto* state = new UWindowState;
		bool read = false;
		if (version == 3)
		{
			read = state->load (archive);
			state->getLegacyData ().byteOrder = dataByteOrder;
		}
		else
		{
			FAttributes set;
			read = set.load (archive) && state->loadAttributes (set);
		}
		if (!read)
		{
			// The half-read state is not in the list yet and has to be released here. The states
			// read before it stay in the layout.
			state->release ();
			return false;
		}
		states.append (state);
	}
	int32 m = 0;
	if (!stream->readInt32 (m) || m > states.count ())
		return false;
	zOrder.removeAll ();
	for (int32 i = 0; i < m; i++)
	{
		int32 entry = 0;
		if (!stream->readInt32 (entry))
			return false;
		zOrder.add (entry);
	}
	int16 storedFlags = 0;
	if (!stream->readInt16 (storedFlags))
		return false;
	// All flags are replaced, so here kCaptured comes from the archive, unlike in the attribute
	// form.
	flags = (uint16)storedFlags;
	// Below version 5 the size keeps its value, which in a new layout is 0 and turns fitting off.
	if (version >= 5 && (!stream->readInt32 (screenWidth) || !stream->readInt32 (screenHeight)))
		return false;
	return archive.checkStatus () == 0;
}

void readObjectList (FAttributes& attributes, const char8* name, CmContainer& list, CmObject* (*make) ())
{
	attributes.resetList (name);
	for (;;)
	{
		// An object is made before it is known whether a set is left for it, so two sets mean
		// three calls of make, and the last object is released. The others are handed over without
		// a release, so the list must be an owning one.
		CmObject* object = make ();
		if (!attributes.loadNextFromSubList (name, object))
		{
			object->release ();
			break;
		}
		list.add (object);
	}
}

bool storeLayoutList (FArchive& archive, CmLinkedList& list)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	stream->writeInt32 (0);
	stream->writeInt32 (list.count ());
	for (int32 i = 0; i < list.count (); i++)
		if (!static_cast<UWindowLayout*> (list.at (i))->store (archive))
			return false;
	return archive.checkStatus () == 0;
}

bool loadLayoutList (FArchive& archive, CmLinkedList& list)
{
	FStream* stream = archive.getStream ();
	list.removeAll ();
	int32 marker = 0;
	if (!stream || !stream->readInt32 (marker))
		return false;
	if (marker == -1)
		return true;
	int32 count = 0;
	if (!stream->readInt32 (count))
		return false;
	for (int32 i = 0; i < count; i++)
	{
		auto* layout = new UWindowLayout;
		// A failure releases the unfinished layout, while those already read stay in the list for
		// the caller.
		if (!layout->load (archive))
		{
			layout->release ();
			return false;
		}
		list.append (layout);
	}
	return true;
}
