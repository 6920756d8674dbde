// What the values ask of the user interface above them, through one table
// the user interface installs at start-up (ui/app/valueservices.cpp, a
// static initialiser of the ui library: every binary that links it has the
// table filled). Without it (a binary of the values alone) each service
// answers its empty form.
#pragma once

#include "core/ftypes.h"

class CmObject;
class IController;
class IEventHookRegistry;
class UColor;

struct ValueServices
{
	/** The event-hook registry; with create made when missing (null: none;
	 * never made again once the process's singletons went). */
	IEventHookRegistry* (*hookRegistry) (bool create);
	/** True on the main thread (without the service every thread is). */
	bool (*isMainThread) ();
	/** The command of a category and name (borrowed), or null. */
	CmObject* (*findCommand) (const char8* category, const char8* name);
	/** A controller goes: the skin's values declared local to it go too. */
	void (*controllerGone) (const IController* controller);
	/** The width of the text in the default scheme's font of the number
	 * (without the service: 0). */
	int32 (*textWidth) (const char16* text, int32 font);
	/** The current scheme's colour of the name into out; false when there
	 * is no scheme or no such colour (out untouched). */
	bool (*schemeColor) (const char8* name, UColor& out);
	/** The platform theme's system colour of the number as packed ARGB
	 * (without the service: 0). */
	uint32 (*systemColor) (int32 id);
	/** On the main thread: the UI controller handles its pending platform
	 * events, posted messages and deferred changes once (a producer waiting
	 * there keeps the windows alive); on any other thread nothing. */
	void (*handlePendingEvents) ();
};

/** The installed table; one with null members while none is. Main thread. */
const ValueServices& valueServices ();
/** Installs the table (borrowed; null: none) and answers the one before. */
const ValueServices* setValueServices (const ValueServices* services);
