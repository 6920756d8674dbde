#include "ui/app/uiservices.h"

UIServices& uiServices ()
{
	static UIServices services;
	return services;
}
