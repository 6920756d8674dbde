/*
 * Counts every fault but alerts once, marking it shown first so a nested fault opens no second
 * alert.
 */
#include "ui/views/uplugguard.h"

#include "components/applicationservices.h"
#include "ui/app/ualert.h"

void UPlugGuard::fault ()
{
	faults++;
	if (shown || plugName.isEmpty ())
		return;
	shown = true;
	String message (getTranslatedLiteral (kFaultText));
	message.append (plugName);
	runAlert (message.text16 (), 0);
}
