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
