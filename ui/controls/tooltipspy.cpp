/*
 * Keeps one process-wide handler: install replaces it, and shutdown, also run by the one-time
 * hook, unregisters and deletes it.
 */
#include "ui/controls/tooltipspy.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "ui/events/ieventhandler.h"
#include "ui/events/ueventhandlerregistry.h"

#include <utility>

namespace
{

TooltipSpyHandler* spyHandler = nullptr;

} // namespace

namespace TooltipSpy {

void install (TooltipSpyHandler* handler)
{
	// Installing the current handler again must stop here, or shutdown would delete the very
	// object about to be stored.
	if (handler == spyHandler)
		return;
	shutdown ();
	spyHandler = handler;
}

TooltipSpyHandler* getHandler ()
{
	return spyHandler;
}

bool shutdown ()
{
	if (TooltipSpyHandler* handler = std::exchange (spyHandler, nullptr))
	{
		UEventHandlerRegistry::removeHandler (handler);
		delete handler;
	}
	return true;
}

const char16* getClickText ()
{
	return getTranslatedLiteral ("Click[Mouse]");
}

} // namespace TooltipSpy

ONE_TIME_SHUTDOWN (tooltipSpyShutdown, "DuzOdOza", 50)
{
	return TooltipSpy::shutdown ();
}
