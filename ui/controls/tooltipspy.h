// The tooltip spy: the event handler of the diagnostic tooltip mode, which
// the tooltip work installs. This module owns its pointer and its removal
// at shut-down (hook "DuzOdOza", priority 50). Main thread.
#pragma once

#include "ui/events/ieventhandler.h"

/** The base of the spy's handler: deleted through this base. */
class TooltipSpyHandler : public IEventHandler
{
public:
	virtual ~TooltipSpyHandler () = default;
};

namespace TooltipSpy {

/** Takes over the handler (deleted at shut-down or when replaced); it must
 * already be registered with the event-handler registry when it should
 * hear events. */
void install (TooltipSpyHandler* handler);
TooltipSpyHandler* getHandler ();
/** The shut-down step: removes the handler from the registry, deletes it
 * and clears the pointer. True in every case. */
bool shutdown ();

/** The literal of the spy's "Click[Mouse]" text. */
const char16* getClickText ();

} // namespace TooltipSpy
