// What the domain libraries (time and the transport, the model, the devices,
// the audio model, MIDI, the engine) ask of the user interface that hosts
// them, without knowing it: the idle step's clients, the keyboard hooks,
// the keyboard's modifiers and the press being handled, the wait cursor, texts told in
// passing or as a warning, a question asked with a form of the skin, and
// the window in front kept from input while a native panel runs. Alerts go
// through the alert handler (components/applicationservices.h), posted work
// through the messenger.
//
// The user interface's controller installs itself while it lives; without
// it (the domain's own tests, tools, a run without a user interface)
// hostBehaviour answers null and each caller does what it does without a
// user: no idle step, no modifiers, nothing told, nothing asked.
#pragma once

#include "core/ftypes.h"

class CmObject;
class FUnknown;
class IKeyboardHook;
class ILock;

class IHostBehaviour
{
public:
	//--- The idle step (any thread: the controller guards its list)
	/** The client gets the message "Idle" at every idle step. Borrowed. */
	virtual void addIdleClient (CmObject* client) = 0;
	virtual void removeIdleClient (CmObject* client) = 0;
	/** The lock the idle step holds while it calls its clients. Lock order:
	 * take it before any lock of the code the idle step calls. */
	virtual ILock& getIdleLock () = 0;

	//--- Keyboard hooks (main thread): a hook added sees every key before
	//--- the views, the last added first (components/ikeyboardhook.h).
	//--- Borrowed: the hook is removed before it goes.
	virtual void addKeyboardHook (IKeyboardHook* hook) = 0;
	virtual void removeKeyboardHook (IKeyboardHook* hook) = 0;
	virtual bool hasKeyboardHook (IKeyboardHook* hook) const = 0;

	//--- The host's clock (any thread)
	/** Milliseconds of the user interface's clock (its platform's: the
	 * virtual one of the headless platform in tests), wrapping after 49.7
	 * days: compare counts by their difference. */
	virtual uint32 clockMilliseconds () = 0;

	//--- The event being handled (main thread)
	virtual bool isMainThread () = 0;
	/** The key modifiers: 1 Shift, 2 Option, 4 Command, 8 Control. */
	virtual int32 getModifiers () = 0;
	/** Setting 0 clears the modifier state, so a plain action run inside a
	 * modified one reads no modifier. */
	virtual void setModifiers (int32 bits) = 0;
	/** Whether the press being handled is the second of a double click. */
	virtual bool isDoubleClick () = 0;
	/** Whether the press becomes a drag before the buttons change. */
	virtual bool detectDrag () = 0;
	/** One step of a mouse tracking loop; false when it should end. */
	virtual bool trackStep () = 0;

	//--- The wait cursor (main thread)
	virtual bool isWaitCursorShown () = 0;
	virtual void setWaitCursor (bool show) = 0;

	//--- Texts told (any thread: they are posted to the main thread)
	/** Shown in passing for the time given, then gone. */
	virtual void tellTransient (const char16* text, int32 milliseconds) = 0;
	/** Shown as a warning at the next idle step. */
	virtual void tellWarning (const char16* text) = 0;
	/** Shown at the next idle step as a notice: the warning's window
	 * without its hold on the keys (the window the user works in keeps
	 * them, the transport's keys go on to the transport), for what is told
	 * while work goes on (a take that keeps recording past a loss). A
	 * notice of the same key that still shows takes the new text in place;
	 * one the user closed comes back only when fresh is set. */
	virtual void tellNotice (const char8* key, const char16* text, bool fresh) = 0;

	//--- A long step on the main thread (main thread)
	/** Shows the text at once, without a time-out, while the main thread
	 * works on and takes no events (many takes finishing at once): the
	 * user sees why the program does not answer. Asked again while it
	 * shows (how far the step is), the text changes in place. endBusy
	 * takes it away. */
	virtual void showBusy (const char16* text) = 0;
	virtual void endBusy () = 0;

	//--- Questions and windows (main thread)
	/** Asks a question laid out by the skin's form of the name, bound to the
	 * controller (an IController), with one or two buttons (the first the
	 * default); answers the button (1 or 2), or 0 when it could not be
	 * asked (no such form). */
	virtual int32 askWithForm (const char8* form, FUnknown* controller, const char16* button1,
	                           const char16* button2) = 0;
	/** Takes input from the window the user works in (the dialog in a modal
	 * loop, else the window in front) until enableWindow gets the answer
	 * back; null when there is none. */
	virtual CmObject* disableFrontWindow () = 0;
	/** Gives input back to a window disableFrontWindow answered (null:
	 * nothing) and lets go of it. */
	virtual void enableWindow (CmObject* window) = 0;
	/** The front-most window of the type (0: a document window), or null;
	 * borrowed. */
	virtual CmObject* findWindowOfType (int32 type) = 0;
	/** The front-most window whose controller shows the model, or null;
	 * borrowed. */
	virtual CmObject* findWindowShowing (FUnknown* model) = 0;
	/** Activates the window and brings it in front of the others. */
	virtual void bringWindowToFront (CmObject* window) = 0;
	/** Every open window but the modal dialogs (which build their texts
	 * themselves) draws anew: a display option of every shown text changed. */
	virtual void redrawWindows () = 0;

protected:
	~IHostBehaviour () = default;
};

/** The installed host, or null. Any thread (the pointer is read atomically;
 * the host outlives every domain object that asks it). A thread that may
 * outlive the host (a waiter that learns late that a request failed) tells
 * through the tellHost functions below, never through this pointer. */
IHostBehaviour* hostBehaviour ();
/** Installs the host (null: none) and answers the one before. Main thread:
 * the user interface's controller, while it lives; tests put back the one
 * before. Waits for a text being handed to the host just then (a post: no
 * time): once it answered, nothing is told to the host it replaced, which
 * may then go. */
IHostBehaviour* setHostBehaviour (IHostBehaviour* host);

/** The host's tellTransient; nothing without a host. Any thread but the
 * audio thread: the host is called under a lock that setHostBehaviour
 * takes, so a text that comes while the host goes reaches it whole or is
 * dropped, never a host that is gone. */
void tellHostTransient (const char16* text, int32 milliseconds);
/** The host's tellWarning; nothing without a host. As tellHostTransient. */
void tellHostWarning (const char16* text);
/** The host's tellNotice; nothing without a host. As tellHostTransient. */
void tellHostNotice (const char8* key, const char16* text, bool fresh);
