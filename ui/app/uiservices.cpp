#include "ui/app/uiservices.h"

UIServices& uiServices ()
{
	static UIServices services;
	return services;
}

bool hasHelpButtons (const char8* helpIdentifier)
{
	const UIServices& services = uiServices ();
	return helpIdentifier && *helpIdentifier && services.openHelpTopic && services.helpExists && services.helpExists ();
}
