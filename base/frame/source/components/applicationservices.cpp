#include "components/applicationservices.h"

#include "core/wideliteralcache.h"

namespace {

AlertHandler alertHandler = nullptr;

} // namespace

const char16* getTranslatedLiteral (const char8* literal)
{
	return WideLiteralCache::instance ().widen (literal);
}

int32 runAlert (const char16* message, const char16* button1, const char16* button2, const char16* button3,
                int32 flags)
{
	return alertHandler ? alertHandler (message, button1, button2, button3, flags) : 1;
}

AlertHandler setAlertHandler (AlertHandler handler)
{
	AlertHandler previous = alertHandler;
	alertHandler = handler;
	return previous;
}

namespace {

const ApplicationHooks* applicationHooks = nullptr;

} // namespace

void setApplicationHooks (const ApplicationHooks* hooks)
{
	applicationHooks = hooks;
}

bool hasApplication ()
{
	return applicationHooks != nullptr;
}

void showStartupStatus (const char16* text)
{
	if (applicationHooks && applicationHooks->showStartupStatus)
		applicationHooks->showStartupStatus (text ? text : u"");
}

void tellComponentAdded (CmObject* description)
{
	if (applicationHooks && applicationHooks->componentAdded)
		applicationHooks->componentAdded (description);
}
