#include "ui/app/ucontroller.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/mainloop.h"
#include "core/onetimeprocedure.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"
#include "objects/tarray.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "ui/app/uapplication.h"
#include "ui/app/ualert.h"
#include "ui/app/upresstime.h"
#include "ui/app/uiservices.h"
#include "ui/controls/upopupwindow.h"
#include "ui/app/ulocale.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/desktop/udesktop.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/platform/cocoawindow.h"
#include "ui/platform/iplatformeventhandler.h"
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

DEFINE_ABSTRACT_FCLASS (UController, &CmObject::metaClass, 1);

namespace
{

UController* theController = nullptr;

// Process-wide state of the module (main thread, except the idle handlers,
// which are guarded by the controller's idle lock).
TArray<IIdleHandler*>& idleHandlers ()
{
	static TArray<IIdleHandler*> handlers (0, 10);
	return handlers;
}
UWindow* progressWindow = nullptr; // one reference
bool progressCancelled = false;
uint32 nextDueIdle = 0;
uint32 lastYieldTime = 0;
uint32 lastEventTime = 0;
uint32 mouseDownTime = 0;
// The window system's time of the press in hand and of the last one set
// down (UPressTime), 0 where none is told; the press in hand's number and
// that of the last one set down.
uint32 pressInHandTime = 0;
uint32 pressInHandSerial = 0;
uint32 pressSerials = 0;
uint32 lastPressEventTime = 0;

/** While the idle step calls its clients and handlers: the tick it began
 * at (getIdleTickCount). Main thread. */
struct IdlePass
{
	static inline bool running = false;
	static inline uint32 tick = 0;

	explicit IdlePass (uint32 now) : outerRunning (running), outerTick (tick)
	{
		running = true;
		tick = now;
	}
	~IdlePass ()
	{
		running = outerRunning;
		tick = outerTick;
	}
	IdlePass (const IdlePass&) = delete;
	IdlePass& operator= (const IdlePass&) = delete;

	const bool outerRunning;
	const uint32 outerTick;
};
uint32 lastPressSerial = 0;
uint32 pointerEventTime = 0;
bool startupFailed = false;
bool eventsSuspended = false;

String& bundleName ()
{
	static String name;
	return name;
}

String& companyFolderName ()
{
	static String name (u"Korvathen");
	return name;
}

enum FolderSlot
{
	kApplicationFolder,
	kTemporaryFolder,
	kSettingsFolder,
	kSupportFolder,
	kExtraFolder,
	kNumFolders
};

FNPath& folder (FolderSlot slot)
{
	static FNPath folders[kNumFolders] = {FNPath (FPath::kFolder), FNPath (FPath::kFolder), FNPath (FPath::kFolder),
	                                      FNPath (FPath::kFolder), FNPath (FPath::kFolder)};
	return folders[slot];
}

IPlatformEventHandler* platform ()
{
	return getPlatformEventHandler ();
}

// A folder path from a native UTF-8 text, or false when the kind is unknown.
bool systemFolder (SysFolders::Kind kind, FNPath& path)
{
	char8 buffer[FNPath::kNativePathSize];
	if (!SysFolders::get (kind, buffer, sizeof (buffer)))
		return false;
	path.setNativePath (buffer);
	path.setKind (FPath::kFolder);
	return true;
}

// The folder inside parent, created when missing (a failure leaves the path).
void descendAndCreate (FNPath& path, const ConstString& name)
{
	path.descend (name, FPath::kFolder);
	FNFileSystem& fileSystem = FNFileSystem::instance ();
	if (!fileSystem.folderExists (path))
		fileSystem.createFolder (path);
}

FUnknown* createPlatformFace ()
{
	return theController ? static_cast<IPlatform2*> (theController) : nullptr;
}

MetaClass platformRecord (nullptr, createPlatformFace, IPlatform::iid.toTUID (), nullptr, 0);
MetaClass platform2Record (nullptr, createPlatformFace, IPlatform2::iid.toTUID (), nullptr, 0);

bool isModifierKey (const UKeyCode& key)
{
	return key.character == 0 &&
	       (key.virtualKey == kVKeyShift || key.virtualKey == kVKeyCommand || key.virtualKey == kVKeyOption);
}

} // namespace

//------------------------------------------------------------------------
UController::UController (int32 platformArgument)
: platformArgument (platformArgument),
  idleLock ("FLock"),
  idleClients (new CmArray (0, 10)),
  releaseLock ("FLock"),
  releaseList (new CmLinkedList),
  keyboardHooks (new TArray<IKeyboardHook*> (0, 10))
{
	theController = this;
	setHostBehaviour (this);
	startupFailed = false;
	nextDueIdle = getTickCount ();
	desktop = new UDesktop;
	if (!initPlatform ())
	{
		quitting = true;
		startupFailed = true;
		OneTimeProcedure::freeLists ();
	}
	releaseList->ownership = CmContainer::kOwns;
}

UController::~UController ()
{
	OneTimeProcedure::runShutdown ();
	setMenuBar (nullptr);
	stopPlatformTimers ();
	endBusy ();
	if (progressWindow)
	{
		progressWindow->close ();
		std::exchange (progressWindow, nullptr)->release ();
	}
	if (UDesktop* d = std::exchange (desktop, nullptr))
		d->release ();
	delete keyboardHooks;
	UScheme::releaseAll ();
	{
		FGuard guard (releaseLock);
		releaseList->release ();
		releaseList = nullptr;
	}
	{
		FGuard guard (idleLock);
		idleClients->release ();
		idleClients = nullptr;
	}
	// No longer the host before the messages go: a text told from another
	// thread (a waiter learning late that a reveal failed) is either posted
	// before this answers, and withdrawn below, or dropped; setHostBehaviour
	// waits for one being handed over just now.
	if (hostBehaviour () == static_cast<IHostBehaviour*> (this))
		setHostBehaviour (nullptr);
	// The messenger holds no reference to its targets: what was posted to the
	// controller (notifications, quit) and not yet delivered goes with it,
	// else a later delivery pass would reach freed memory.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	// Told after the last chance to show it (the quit's own alert): the log
	// has it.
	for (const std::u16string& text : takeUntoldTexts ())
		logTold ("alert (not shown: the program ended)", text.c_str ());
	// The run the system ended is over; a controller made later (a test's
	// next) opens its alerts again.
	setEndingUnattended (false);
	if (theController == this)
		theController = nullptr;
}

UController* UController::instance ()
{
	return theController;
}

bool UController::didStartupFail () const
{
	return startupFailed;
}

bool UController::initPlatform ()
{
	IPlatformEventHandler* handler = platform ();
	int32 localizationCount = 0;
	if (PlatformLocale::preferredLocalizations (localizationCount))
		ULocale::instance ().detectLanguage ();
	else
		ULocale::instance ().setLanguage (ULocale::kEnglish);

	// The program's own files stand for the bundle's "Contents" folder.
	for (int32 slot = 0; slot < kNumFolders; slot++)
		folder ((FolderSlot)slot) = FNPath (FPath::kFolder);
	systemFolder (SysFolders::kProgramFolder, folder (kApplicationFolder));
	systemFolder (SysFolders::kTemporaryItems, folder (kTemporaryFolder));
	if (systemFolder (SysFolders::kPreferences, folder (kSettingsFolder)))
	{
		String name;
		if (UApplication* application = UApplication::getCurrent ())
			application->getSettingsFolderName (name);
		FNFileSystem::instance ().makeLegalName (name, u'_', true);
		if (!name.isEmpty ())
			descendAndCreate (folder (kSettingsFolder), name);
	}
	if (systemFolder (SysFolders::kLocalApplicationSupport, folder (kSupportFolder)))
		descendAndCreate (folder (kSupportFolder), companyFolderName ());

	return handler && handler->startupPhase (platformArgument);
}

tresult UController::queryInterface (const TUID _iid, void** obj)
{
	if (IPlatform::iid.equals (_iid) || IPlatform2::iid.equals (_iid))
	{
		*obj = static_cast<IPlatform2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

//------------------------------------------------------------------------
// Life
//------------------------------------------------------------------------
void UController::run (UApplication* application)
{
	if (quitting)
		return;
	if (menuBar)
		menuBar->install ();
	IPlatformEventHandler* handler = platform ();
	handler->prepareRun (application);
	if (!quitting)
		handler->run ();
	// A loop that ended with windows still open (its platform ended it, as
	// a run given up on after a refused quit) closes them now, as they
	// are and asking nothing, as a forced quit does: each window holds its
	// views, and they what they show (the meter bridge its mixer), which
	// would otherwise outlive the run and the shut-down after it.
	if (desktop && desktop->countWindows () > 0)
		desktop->closeAllWindowsNow ();
	// Objects queued for later release go now, then the menu bar leaves.
	for (;;)
	{
		CmObject* object = nullptr;
		{
			FGuard guard (releaseLock);
			object = releaseList->detachFirst ();
		}
		if (!object)
			break;
		object->release ();
	}
	if (menuBar)
		menuBar->remove ();
}

bool UController::requestQuit (bool forced)
{
	if (quitting)
		return true;
	UApplication* application = UApplication::getCurrent ();
	if (application && !application->canQuit (forced))
		return false;
	// What was told and not shown yet (posted, or waiting behind an alert
	// that was answered with the Quit) is shown before the program ends, in
	// one alert; a forced quit shows nothing: the application kept it for
	// its next start (prepareTermination), and the log has what is left.
	if (const std::vector<std::u16string> untold = takeUntoldTexts (); !untold.empty ())
	{
		const std::u16string all = joinedTold (untold);
		if (forced || isEndingUnattended ())
			logTold ("alert (not shown: the program ended)", all.c_str ());
		else
			runAlert (all.c_str ());
	}
	if (desktop && !desktop->isClosingAllWindows () && !desktop->closeAllWindows ())
		return false;
	quitting = true;
	platform ()->quit ();
	return quitting;
}

void UController::quitNow ()
{
	// Past the system's bound: what was told and not shown goes to the log.
	for (const std::u16string& text : takeUntoldTexts ())
		logTold ("alert (not shown: the program ended)", text.c_str ());
	// A closing window's modal loop ends with its close; any other ends once
	// the controller is quitting.
	if (desktop)
		desktop->closeAllWindowsNow ();
	quitting = true;
	platform ()->quit ();
}

void UController::setMenuBar (UMenuBar* bar)
{
	UMenuBar* old = std::exchange (menuBar, bar);
	if (old)
	{
		old->remove ();
		old->release ();
		if (bar)
			bar->install ();
	}
}

//------------------------------------------------------------------------
// Idle
//------------------------------------------------------------------------
bool UController::idle (bool fromTracking)
{
	if (blocked)
		return false;
	if (!idleBusy)
	{
		idleBusy = true;
		uint32 now = getTickCount ();
		if (fromTracking)
		{
			int32 ahead = ticksBetween (now, nextDueIdle);
			if (ahead >= 6)
			{
				// Due again at once (wrap-safe form of "due = 0").
				if (ahead >= 11)
					nextDueIdle = now;
				idleBusy = false;
				return true;
			}
		}
		nextDueIdle = now + 10;
		lastIdleTime = now;
		const IdlePass pass (now);
		if (desktop)
			desktop->notifyListeners ((int32)now);

		FGuard guard (idleLock);
		if (!idleClients->isEmpty ())
		{
			auto message = adoptPtr (new FMessage ("Idle"));
			// A client may leave the list (and be destroyed) during its own
			// call: the walk then stays on the index, so the next client is
			// not skipped. Only the pointer value is compared afterwards.
			for (int32 i = 0; i < idleClients->size ();)
			{
				CmObject* client = idleClients->at (i);
				if (client && !isInIdleCall (client))
				{
					idleCalls.push_back (client);
					client->handleMessage (message.get ());
					idleCalls.pop_back ();
				}
				if (i < idleClients->size () && idleClients->at (i) == client)
					i++;
			}
		}
		TArray<IIdleHandler*>& handlers = idleHandlers ();
		for (int32 i = 0; i < handlers.count (); i++)
			if (IIdleHandler* handler = handlers.at (i); handler && !isInIdleCall (handler))
			{
				idleCalls.push_back (handler);
				handler->onIdle ();
				idleCalls.pop_back ();
			}
		idleBusy = false;
	}

	{
		FGuard guard (releaseLock);
		while (CmObject* object = releaseList->detachFirst ())
			object->release ();
	}

	flushChanges ();

	if (progressWindow)
	{
		platform ()->processModalEvents ();
		if (progressCancelled)
			endProgress ();
	}
	return true;
}

bool UController::isInIdleCall (const void* clientOrHandler) const
{
	return std::find (idleCalls.begin (), idleCalls.end (), clientOrHandler) != idleCalls.end ();
}

void UController::addIdleClient (CmObject* client)
{
	FGuard guard (idleLock);
	if (client && idleClients)
		idleClients->add (client);
}

void UController::removeIdleClient (CmObject* client)
{
	FGuard guard (idleLock);
	if (client && idleClients)
		idleClients->remove (client);
}

tresult UController::addIdleHandler (IIdleHandler* handler)
{
	FGuard guard (idleLock);
	idleHandlers ().add (handler);
	return kResultOk;
}

tresult UController::removeIdleHandler (IIdleHandler* handler)
{
	FGuard guard (idleLock);
	TArray<IIdleHandler*>& handlers = idleHandlers ();
	for (int32 i = 0; i < handlers.count (); i++)
		if (handlers.at (i) == handler)
		{
			handlers.removeAt (i);
			return kResultOk;
		}
	return kInvalidArgument;
}

void UController::releaseLater (CmObject* object)
{
	if (!object)
		return;
	FGuard guard (releaseLock);
	if (!releaseList || !releaseList->append (object))
		object->release ();
}

//------------------------------------------------------------------------
// Events
//------------------------------------------------------------------------
void UController::flushChanges ()
{
	if (blocked)
		return;
	MainLoop::deliverDeferredChanges ();
	MainLoop::deliverMessages ();
	MainLoop::deliverDeferredChanges ();
}

void UController::flushEvents ()
{
	if (eventsSuspended)
		return;
	IPlatformEventHandler* handler = platform ();
	while (handler->hasPendingEvents () && !quitting)
		handler->processModalEvents ();
	MainLoop::deliverMessages ();
	MainLoop::deliverDeferredChanges ();
}

bool UController::processEventOrFlush (const bool& jobStopFlag)
{
	IPlatformEventHandler* handler = platform ();
	if (handler->hasPendingEvents ())
	{
		handler->processModalEvents ();
		return !jobStopFlag;
	}
	MainLoop::deliverMessages ();
	MainLoop::deliverDeferredChanges ();
	return true;
}

void UController::yieldToUI ()
{
	uint32 now = getTickCount ();
	// A last yield or event pass "after" now means the tick count was set
	// back: it counts as long ago, else yields would stop until the tick
	// count caught up again.
	const int32 sinceYield = ticksBetween (lastYieldTime, now);
	if (sinceYield >= 0 && sinceYield < 50)
		return;
	bool wasBusy = setIdleBusy (true);
	const int32 sinceEvents = ticksBetween (lastEventTime, now);
	if (sinceEvents < 0 || sinceEvents > 250 || getMouseButtons () != 0)
	{
		platform ()->processModalEvents ();
		lastEventTime = getTickCount ();
	}
	else
	{
		MainLoop::deliverDeferredChanges ();
		trackStep ();
	}
	lastYieldTime = getTickCount ();
	setIdleBusy (wasBusy);
}

bool UController::processEvent ()
{
	if (quitting)
		return false;
	platform ()->processModalEvents ();
	return !quitting;
}

void UController::runUntilClosed (UWindow* window)
{
	if (!window)
		return;
	IPlatformEventHandler* handler = platform ();
	auto keep = sharePtr (window);
	handler->setTrackingTimer (true);
	while (window->isOpen () && !window->isClosing () && !quitting)
		handler->processModalEvents ();
	handler->setTrackingTimer (false);
}

bool UController::waitForKeyRelease (const UKeyCode& key)
{
	// Until the key's release (true), or another key, a focus loss or the
	// window going (false). A release the wait took never reaches
	// dispatchKeyUp: the held key is gone, so its next press is a press of
	// its own (counted as the held key's repeat, a wind key held a second
	// time was ignored).
	const bool released = platform ()->waitForKeyUp (key);
	if (released && heldKey.equals (key))
		heldKey.clear ();
	return released;
}

void UController::postCancelKey ()
{
	platform ()->postKeyEvent ();
}

void UController::setPlatformOption (int32 flag)
{
	platform ()->supportsEvents (flag);
}

void UController::stopPlatformTimers ()
{
	platform ()->stopTimers (startupFailed);
}

bool UController::hasPendingEvents ()
{
	return platform ()->hasPendingEvents ();
}

bool UController::setEventsSuspended (bool suspended)
{
	return std::exchange (eventsSuspended, suspended);
}

//------------------------------------------------------------------------
// State
//------------------------------------------------------------------------
bool UController::setMenuOpen (bool state)
{
	return std::exchange (menuOpen, state);
}

bool UController::setInModalLoop (bool state)
{
	return std::exchange (inModalLoop, state);
}

bool UController::setModalBlocked (bool state)
{
	return std::exchange (blocked, state);
}

bool UController::setIdleBusy (bool state)
{
	return std::exchange (idleBusy, state);
}

bool UController::setAnimationsOn (bool on)
{
	return std::exchange (animationsOn, on);
}

void UController::updateModifiers ()
{
	modifiers = platform ()->getModifiers ();
}

void UController::setApplicationActive (bool active)
{
	UApplication* application = UApplication::getCurrent ();
	if (!application || active == applicationActive)
		return;
	applicationActive = active;
	if (!active)
	{
		modifiers = 0;
		if (!heldKey.isEmpty ())
			dispatchKeyUp (heldKey);
	}
	application->onActivate (active);
	if (desktop)
		desktop->setActive (active);
}

bool UController::trackStep ()
{
	tracking = true;
	IPlatformEventHandler* handler = platform ();
	modifiers = handler->getModifiers ();
	handler->processTrackingEvents ();
	tracking = false;
	return true;
}

void UController::setWaitCursor (bool show)
{
	if (desktop)
		desktop->setWaitCursor (show);
}

bool UController::isWaitCursorShown ()
{
	return desktop && desktop->isWaitCursorShown ();
}

void UController::showCursor (bool show)
{
	// The mouse pointer is shown and hidden by the platform cursors, which
	// come with the cursor work; nothing to do until then.
}

bool UController::hasModalWindow ()
{
	return desktop && desktop->hasModalWindow ();
}

void UController::sleep (int32 ms)
{
	PlatformClock::sleep (ms);
}

void UController::sleepUntil (uint32 tick)
{
	int32 remaining = ticksBetween (getTickCount (), tick);
	if (remaining > 0)
		sleep (remaining);
}

bool UController::isMainThread ()
{
	return platform ()->isMainThread ();
}

bool UController::isUserCancelPending ()
{
	return platform ()->isUserCancelPending ();
}

//------------------------------------------------------------------------
// Progress window
//------------------------------------------------------------------------
UWindow* UController::getProgressWindow ()
{
	return progressWindow;
}

tresult UController::beginProgress (const char16* text)
{
	if (progressWindow)
		return kProgressWindowExists;
	progressCancelled = false;
	const char16* disabled = getTranslatedLiteral ("Application Disabled");
	auto* dialog = new UProgressDialog (disabled, &progressCancelled, 4);
	dialog->setText (text ? text : disabled);
	dialog->open ();
	progressWindow = dialog;
	return kResultOk;
}

tresult UController::beginProgressWindow (FUnknown* object)
{
	if (!object)
		return kInvalidArgument;
	FObject* framework = nullptr;
	if (object->queryInterface (FObject::iid.toTUID (), reinterpret_cast<void**> (&framework)) != kResultOk)
		return kInvalidArgument;
	UWindow* window = FCast<UWindow> (framework);
	if (!window)
	{
		framework->release ();
		return kInvalidArgument;
	}
	if (progressWindow)
	{
		framework->release ();
		return kProgressWindowExists;
	}
	inModalLoop = false;
	window->setModalSession (true);
	progressWindow = window; // keeps the reference of the query
	return kResultOk;
}

tresult UController::endProgress ()
{
	if (!progressWindow)
		return kNoProgressWindow;
	UWindow* window = std::exchange (progressWindow, nullptr);
	window->setModalSession (false);
	window->close ();
	if (window->isTypeOf ("UProgressDialog"))
		progressCancelled = false;
	window->release ();
	return kResultOk;
}

//------------------------------------------------------------------------
// Mouse
//------------------------------------------------------------------------
void UController::setMouseDown (const Point& where, int16 buttons)
{
	mouseDownPoint = where;
	mouseDownButtons = buttons;
	mouseDownTime = getTickCount ();
	if (buttons != 0 && pressInHandSerial != 0 && pressInHandSerial == lastPressSerial)
	{
		// The press already set down, handed on to another window (a popup
		// passing its click on): one click, its count kept.
		lastPressPoint = where;
		lastPressTime = mouseDownTime;
	}
	else if (buttons != 0)
	{
		// A press of the same buttons soon after the last one, near it,
		// counts on; the count is the press's own, so nothing waits. Soon
		// by the window system's times of the two presses where it told
		// both (presses that waited in its queue are handled one right
		// after the other), else by when they were handled.
		const uint32 eventTime = pressInHandTime;
		lastPressSerial = pressInHandSerial;
		const bool byEvents = eventTime != 0 && lastPressEventTime != 0;
		const uint32 pause = byEvents ? eventTime - lastPressEventTime : mouseDownTime - lastPressTime;
		const bool again = clickCount > 0 && buttons == lastPressButtons && pause <= doubleClickInterval &&
		                   std::abs (where.x - lastPressPoint.x) <= kDoubleClickDistance &&
		                   std::abs (where.y - lastPressPoint.y) <= kDoubleClickDistance;
		clickCount = again ? int16 (std::min<int32> (clickCount + 1, 0x7FFF)) : int16 (1);
		lastPressPoint = where;
		lastPressButtons = buttons;
		lastPressTime = mouseDownTime;
		lastPressEventTime = eventTime;
	}
	doubleClickAnswer = -1;
	dragStarted = false;
}

uint16 UController::getMouseButtons ()
{
	return platform ()->getMouseButtons ();
}

UPressTime::Press::Press (uint32 milliseconds) : outerTime (pressInHandTime), outerSerial (pressInHandSerial)
{
	pressInHandTime = milliseconds;
	// Never 0, which stands for no press in hand.
	pressInHandSerial = ++pressSerials != 0 ? pressSerials : ++pressSerials;
}

UPressTime::Press::~Press ()
{
	pressInHandTime = outerTime;
	pressInHandSerial = outerSerial;
}

uint32 UPressTime::current ()
{
	return pressInHandTime;
}

uint32 UPressTime::serial ()
{
	return pressInHandSerial;
}

uint32 UPressTime::last ()
{
	return lastPressEventTime;
}

void UPressTime::setPointer (uint32 milliseconds)
{
	pointerEventTime = milliseconds;
}

uint32 UPressTime::pointer ()
{
	return pointerEventTime;
}

bool UController::isDoubleClick ()
{
	if (doubleClickAnswer == -1)
		doubleClickAnswer = platform ()->waitForDoubleClick () ? 2 : 1;
	return doubleClickAnswer == 2;
}

bool UController::isDragStarted ()
{
	if (!dragStarted && detectDrag ())
		dragStarted = true;
	return dragStarted;
}

bool UController::detectDrag ()
{
	IPlatformEventHandler* handler = platform ();
	const Point& p = mouseDownPoint;
	// The platform tells the pointer as the events handled so far left it,
	// so a press, motion and release that waited in the queue of a loaded
	// machine are followed as they came: the time held goes by the window
	// system's times of the press and of the pointer's last event where it
	// tells both, else by the clock since the press was handled.
	const uint32 pressed = lastPressEventTime;
	auto held = [&] {
		const uint32 since = pointerEventTime - pressed;
		if (pressed != 0 && pointerEventTime != 0 && since < 0x80000000u)
			return int32 (since);
		return ticksBetween (mouseDownTime, getTickCount ());
	};
	while (handler->getMouseButtons () == (uint16)mouseDownButtons && mouseDownButtons != 0)
	{
		Point where;
		handler->getMousePosition (where);
		bool click = where.x >= p.x - 20 && where.x < p.x + 20 && where.y >= p.y - 20 && where.y < p.y + 20;
		if (click && held () >= dragDelay)
			click = where.x >= p.x - 1 && where.x < p.x + 1 && where.y >= p.y - 1 && where.y < p.y + 1;
		if (!click)
			return true;
		trackStep ();
		if (quitting)
			break;
	}
	return false;
}

//------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------
bool UController::dispatchKeyDown (const UKeyCode& key)
{
	const bool repeat = !heldKey.isEmpty () && heldKey.equals (key);
	heldKey = key;
	const bool outer = std::exchange (keyRepeat, repeat);
	const bool taken = routeKey (key, true);
	keyRepeat = outer;
	return taken;
}

bool UController::dispatchKeyUp (const UKeyCode& key)
{
	heldKey.clear ();
	return routeKey (key, false);
}

// The routing order of key-down (key-up stops before the application and
// knows no menu bar or full-screen station).
bool UController::routeKey (const UKeyCode& key, bool down)
{
	if (IEventHandler* handler = UEventHandlerRegistry::sEventHandler)
		if (down ? handler->onKeyDown (key) : handler->onKeyUp (key))
			return true;
	for (int32 i = 0; i < keyboardHooks->count (); i++)
		if (IKeyboardHook* hook = keyboardHooks->at (i))
			if (down ? hook->onKeyDown (key) : hook->onKeyUp (key))
				return true;
	if (!desktop)
		return false;
	if (isModifierKey (key) && desktop->routeKeyToViewsUnderMouse (key, down))
		return true;
	if (desktop->routeKeyToFocusView (key, down))
		return true;
	if (down && desktop->onKeyDown (key))
		return true;
	auto windowTakes = [&] (int32 kind) {
		UWindow* window = desktop->findWindowByType (kind);
		return window && (down ? window->onKeyDown (key) : window->onKeyUp (key));
	};
	if (windowTakes (UWindow::kModalDialog) || windowTakes (UWindow::kPopupWindow))
		return true;
	// A floating panel in front hears only its close keys: every other key
	// goes on to the main window and the key commands, so the transport's
	// keys work while the record panel is in front.
	if (down)
		if (UWindow* active = desktop->getActiveWindow ();
		    active && active->getWindowType () == UWindow::kFloatingWindow && !desktop->hasModalWindow ())
		{
			auto keep = IPtr<UWindow>::share (active);
			if (keep->takeCloseKey (key))
				return true;
			// A dialog typed in keeps its keys from the window behind it:
			// Space there starts no transport, a letter arms no track.
			if (keep->hasWindowFlag (UWindow::kTakesKeys) && (keep->onKeyDown (key) || (key.modifiers & ~kShiftModifier) == 0))
				return true;
		}
	UApplication* application = UApplication::getCurrent ();
	if (!down)
		return windowTakes (UWindow::kDocumentWindow);
	if (desktop->hasModalWindow ())
		return application && application->handleKeyCommand (key);
	if (UWindow* document = desktop->findWindowByType (UWindow::kDocumentWindow))
	{
		if (document->onKeyDown (key))
			return true;
		if (UMenuBar* bar = document->getMenuBar ())
			if (bar->performKeyCode (key))
				return true;
	}
	if (windowTakes (UWindow::kFullScreenWindow))
		return true;
	return application && application->handleKeyCommand (key);
}

void UController::addKeyboardHook (IKeyboardHook* hook)
{
	if (hook)
		keyboardHooks->insertAt (0, hook);
}

void UController::removeKeyboardHook (IKeyboardHook* hook)
{
	for (int32 i = 0; i < keyboardHooks->count (); i++)
		if (keyboardHooks->at (i) == hook)
		{
			keyboardHooks->removeAt (i);
			return;
		}
}

bool UController::hasKeyboardHook (IKeyboardHook* hook) const
{
	for (int32 i = 0; i < keyboardHooks->count (); i++)
		if (keyboardHooks->at (i) == hook)
			return true;
	return false;
}

IKeyboardHook* UController::firstKeyboardHook () const
{
	return keyboardHooks->count () > 0 ? keyboardHooks->at (0) : nullptr;
}

int32 UController::parseModifierNames (const char8* text)
{
	if (!text)
		return 0;
	ConstString names (text);
	int32 bits = 0;
	if (names.contains (ConstString ("Shift")))
		bits |= kShiftModifier;
	if (names.contains (ConstString ("Alt")) || names.contains (ConstString ("Option")))
		bits |= kOptionModifier;
	if (names.contains (ConstString ("Ctrl")) || names.contains (ConstString ("Command")))
		bits |= kCommandModifier;
	if (names.contains (ConstString ("Meta")) || names.contains (ConstString ("Control")))
		bits |= kControlModifier;
	return bits;
}

const char8* UController::formatModifierNames (int32 bits)
{
	static String names;
	names.assign ("");
	auto add = [] (const char8* name) {
		if (!names.isEmpty ())
			names.append ("+");
		names.append (name);
	};
	if (bits & kShiftModifier)
		add ("Shift");
	if (bits & kCommandModifier)
		add ("Command");
	if (bits & kOptionModifier)
		add ("Option");
	if (bits & kControlModifier)
		add ("Control");
	return names.text8 ();
}

//------------------------------------------------------------------------
// Messages
//------------------------------------------------------------------------
namespace {
bool handledPosted (const char16* text);
} // namespace

int32 UController::handleMessage (FMessage* message)
{
	if (message->hasId ("Notification"))
	{
		const char16* told = nullptr;
		if (auto* text = FCast<CmString> (message->getCmObject ("Text")))
			told = text->text16 ();
		else
			told = message->getString16 ("Text");
		// Taken off the posted ones first: an alert it opens runs a modal
		// loop, and a quit inside it must not find it untold. One no longer
		// among them was taken before its turn (a quit showed it, a
		// termination kept it): told there, it is not told again.
		const std::u16string text = told ? told : u"";
		if (handledPosted (text.c_str ()))
			tellInAlert (text.c_str ());
		return 1;
	}
	if (message->hasId ("Told Meanwhile"))
	{
		tellToldMeanwhile ();
		return 1;
	}
	if (message->hasId ("Notice"))
	{
		auto* key = FCast<CmString> (message->getCmObject ("Key"));
		auto* text = FCast<CmString> (message->getCmObject ("Text"));
		if (key && text)
			showNotice (key->text8 (), text->text16 (), message->getInt ("Fresh") != 0);
		return 1;
	}
	if (message->hasId ("PopupMessage"))
	{
		const char16* text = nullptr;
		if (auto* string = FCast<CmString> (message->getCmObject ("Text")))
			text = string->text16 ();
		else
			text = message->getString16 ("Text");
		if (text)
			showPopupMessageNow (text, (int32)message->getInt ("Duration"));
		return 1;
	}
	if (message->hasId ("Quit"))
	{
		requestQuit (false);
		return 1;
	}
	return 0;
}

namespace {
/** The texts posted as "Notification" and not shown yet, in order (any
 * thread posts; the main thread takes them as it shows them). */
std::mutex notificationLock;
std::vector<std::u16string> notificationTexts;

/** The posted text handled now leaves the list (the first of its words);
 * false where it had left it already (takePostedNotifications took it). */
bool handledPosted (const char16* text)
{
	std::lock_guard<std::mutex> guard (notificationLock);
	auto at = std::find (notificationTexts.begin (), notificationTexts.end (), std::u16string (text ? text : u""));
	if (at == notificationTexts.end ())
		return false;
	notificationTexts.erase (at);
	return true;
}
} // namespace

std::vector<std::u16string> takePostedNotifications ()
{
	std::lock_guard<std::mutex> guard (notificationLock);
	return std::exchange (notificationTexts, {});
}

void UController::postNotification (const char16* text)
{
	FMessenger* messenger = FMessenger::instance ();
	if (!messenger || !theController)
		return;
	{
		std::lock_guard<std::mutex> guard (notificationLock);
		notificationTexts.emplace_back (text ? text : u"");
	}
	auto* message = new FMessage ("Notification");
	message->setObject ("Text", new CmString (text ? text : u""), true);
	messenger->post (static_cast<CmObject*> (theController), message);
}

void UController::postPopupMessage (CmObject* target, const char16* text, int32 durationMs)
{
	FMessenger* messenger = FMessenger::instance ();
	if (!messenger || !target)
		return;
	auto* message = new FMessage ("PopupMessage");
	message->setObject ("Text", new CmString (text ? text : u""), true);
	message->setInt ("Duration", durationMs);
	messenger->post (target, message);
}

void UController::showPopupMessageNow (const char16* text, int32 durationMs)
{
	if (uiServices ().showPopupMessage)
		uiServices ().showPopupMessage (text, durationMs);
	else
		showPopupMessage (text, durationMs);
}

void UController::postQuit ()
{
	FMessenger* messenger = FMessenger::instance ();
	if (!messenger || !theController)
		return;
	messenger->post (static_cast<CmObject*> (theController), new FMessage ("Quit"));
}

//------------------------------------------------------------------------
// Folders
//------------------------------------------------------------------------
const FNPath& UController::getApplicationPath () const
{
	return folder (kApplicationFolder);
}

const FNPath& UController::getTemporaryFolder () const
{
	return folder (kTemporaryFolder);
}

const FNPath& UController::getSettingsFolder () const
{
	return folder (kSettingsFolder);
}

const FNPath& UController::getSupportFolder () const
{
	return folder (kSupportFolder);
}

const FNPath& UController::getExtraFolder () const
{
	return folder (kExtraFolder);
}

FNPath* UController::getSpecialFolder (int32 type, bool nullForZero) const
{
	const FNPath* known = nullptr;
	switch (type)
	{
		case 1: known = &getApplicationPath (); break;
		case 2: known = &getExtraFolder (); break;
		case 3: known = &getTemporaryFolder (); break;
		case 4: known = &getSettingsFolder (); break;
		case 5:
		case 6:
		case 7:
		case 8:
		case 9: {
			// The user's folders: home, movies, documents, music, pictures.
			static const char16* const kUserFolders[] = {nullptr, u"Videos", u"Documents", u"Music", u"Pictures"};
			auto* path = new FNPath (FPath::kFolder);
			if (!systemFolder (SysFolders::kHome, *path))
			{
				path->release ();
				return nullptr;
			}
			if (const char16* sub = kUserFolders[type - 5])
				descendAndCreate (*path, ConstString (sub));
			return path;
		}
		default: return nullptr;
	}
	return new FNPath (*known);
}

const char16* UController::getBundleName () const
{
	return bundleName ().text16 ();
}

const char16* UController::getApplicationName () const
{
	UApplication* application = UApplication::getCurrent ();
	return application ? application->getApplicationName () : u"";
}

const char16* UController::getCompanyFolderName ()
{
	return companyFolderName ().text16 ();
}

void UController::setCompanyFolderName (const char16* text)
{
	companyFolderName ().assign (text ? text : u"");
}

//------------------------------------------------------------------------
// Time and screens
//------------------------------------------------------------------------
uint32 UController::getTickCount ()
{
	return PlatformClock::milliseconds ();
}

uint32 UController::getIdleTickCount ()
{
	return IdlePass::running ? IdlePass::tick : getTickCount ();
}

bool UController::getScreenArea (int32 display, Rect& rect)
{
	IPlatformInfo* info = getPlatformInfo ();
	return info && info->getDisplayRect (display, false, rect);
}

bool UController::getWorkArea (int32 display, Rect& rect)
{
	IPlatformInfo* info = getPlatformInfo ();
	return info && info->getDisplayRect (display, true, rect);
}

//------------------------------------------------------------------------
// The host the domain asks
//------------------------------------------------------------------------

void UController::tellTransient (const char16* text, int32 milliseconds)
{
	postPopupMessage (static_cast<CmObject*> (this), text, milliseconds);
}

void UController::tellWarning (const char16* text)
{
	postNotification (text);
}

void UController::showBusy (const char16* text)
{
	// Shown already (a step that tells how far it is, again and again): the
	// text changes in place, one window for the whole wait. Closed and
	// opened anew each time, the popup flickered once a second.
	auto* popup = FCast<UPopupWindow> (busyPopup);
	// The new text is on the screen once the drawing cycle drew it: one
	// draw more than before it changed.
	const CocoaBaseWindow* before = popup ? CocoaBaseWindow::of (popup->getPlatformWindow ()) : nullptr;
	int32 drawsBefore = before ? before->countDraws () : -1;
	if (!popup || !setPopupMessageText (popup, text ? text : u""))
	{
		drawsBefore = -1;
		endBusy ();
		popup = showPopupMessage (text ? text : u"", 0);
		if (!popup)
			return;
		popup->addRef ();
		busyPopup = popup;
		popup->setModalSession (true);
		// Its session keeps the keys from every other window: kept, not
		// lost, for after it (Record pressed at once after Stop records
		// once the stop's takes are closed).
		platform ()->holdKeys ();
	}
	// Mapped and painted now: the step that follows handles no event (the
	// other windows kept from input meanwhile by the popup's session).
	showDrawn (popup, drawsBefore);
}

void UController::showDrawn (UWindow* window, int32 drawsBefore)
{
	if (!window)
		return;
	// Passes of the modal events (a frame each), the idle clients kept out
	// as a progress dialog's yield keeps them. The window system maps the
	// window and the platform's drawing cycle copies it to the screen a
	// frame or more later, and a pass ends early at an input event (the
	// release of the key whose command asked): a window left to the next
	// yield showed mapped but blank while the step ran. So until it is
	// drawn there, one pass more for the drawing to reach the display. The
	// platform window is asked for after each pass: a pass may close the
	// window (a click, a quit that closes every window), its platform
	// window then gone. Held meanwhile: a pass may let it go.
	auto keep = sharePtr (window);
	window->redraw ();
	const bool wasBusy = setIdleBusy (true);
	for (int32 pass = 0, drawnAt = -1; pass < 60 && !quitting && window->isOpen (); pass++)
	{
		platform ()->processModalEvents ();
		if (quitting || !window->isOpen ())
			break;
		CocoaBaseWindow* surface = CocoaBaseWindow::of (window->getPlatformWindow ());
		if (drawnAt < 0 &&
		    (!surface || (surface->isDrawnOnScreen () && (drawsBefore < 0 || surface->countDraws () > drawsBefore))))
			drawnAt = pass;
		if (drawnAt >= 0 && pass >= std::max (2, drawnAt + 1))
			break;
	}
	setIdleBusy (wasBusy);
}

void UController::endBusy ()
{
	UWindow* popup = std::exchange (busyPopup, nullptr);
	if (!popup)
		return;
	// A later message closed it already in passing. Closed whole: only
	// hidden, it stayed among the desktop's windows until the next message.
	if (popup->isOpen ())
		popup->doClose ();
	popup->release ();
	platform ()->releaseHeldKeys ();
}

void UController::tellNotice (const char8* key, const char16* text, bool fresh)
{
	FMessenger* messenger = FMessenger::instance ();
	if (!messenger || !theController)
		return;
	auto* message = new FMessage ("Notice");
	message->setObject ("Key", new CmString (key ? key : ""), true);
	message->setObject ("Text", new CmString (text ? text : u""), true);
	message->setInt ("Fresh", fresh ? 1 : 0);
	messenger->post (static_cast<CmObject*> (theController), message);
}

int32 UController::askWithForm (const char8* form, FUnknown* controller, const char16* button1,
                                const char16* button2)
{
	UIServices& services = uiServices ();
	IController* bound = nullptr;
	if (!services.buildTemplateView || !controller ||
	    controller->queryInterface (IController::iid.toTUID (), reinterpret_cast<void**> (&bound)) != kResultOk || !bound)
		return 0;
	UTemplateDialogOptions options;
	auto view = adoptPtr (services.buildTemplateView (form, bound, nullptr, options));
	bound->release ();
	if (!view)
		return 0;
	// Logged as the plain alerts are: by the form's name (its texts are the
	// controller's).
	logTold ("question", String (form).text16 ());
	return runAlertWithView (view.get (), 1, button1, button2) == 1 ? 1 : 2;
}

CmObject* UController::disableFrontWindow ()
{
	UDesktop* shown = UDesktop::instance ();
	if (!shown)
		return nullptr;
	UWindow* front = nullptr;
	const UModalLoopWindowFilter modal;
	for (int32 i = 0; i < shown->countWindows () && !front; i++)
		if (UWindow* window = shown->getWindowAt (i); window && window->isEnabled () && modal.matches (window))
			front = window;
	for (int32 i = 0; i < shown->countWindows () && !front; i++)
		if (UWindow* window = shown->getWindowAt (i); window && window->isVisible () && window->isEnabled ())
			front = window;
	if (!front)
		return nullptr;
	front->addRef ();
	front->setEnabled (false);
	return front;
}

void UController::enableWindow (CmObject* window)
{
	if (auto* front = FCast<UWindow> (window))
	{
		front->setEnabled (true);
		front->release ();
	}
}

CmObject* UController::findWindowOfType (int32 type)
{
	UDesktop* shown = UDesktop::instance ();
	return shown ? shown->findWindowByType (type) : nullptr;
}

CmObject* UController::findWindowShowing (FUnknown* model)
{
	UDesktop* shown = UDesktop::instance ();
	return shown && model ? shown->findWindowByModel ("UWindow", model) : nullptr;
}

void UController::bringWindowToFront (CmObject* window)
{
	UDesktop* shown = UDesktop::instance ();
	if (auto* front = FCast<UWindow> (window); front && shown)
	{
		front->activateWindow ();
		shown->bringToFront (front);
	}
}

void UController::redrawWindows ()
{
	UDesktop* shown = UDesktop::instance ();
	if (!shown)
		return;
	for (int32 i = 0; i < shown->countWindows (); i++)
		if (UWindow* window = shown->getWindowAt (i); window && !window->isTypeOf ("UModalDialog", true))
			window->invalidate ();
}
