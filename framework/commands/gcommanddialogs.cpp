/*
 * Sends an alert or a file question to the UIServices slot, looked up anew on each call, and hands
 * the same texts to the built-in dialog when that slot is empty.
 */
#include "framework/commands/gcommanddialogs.h"

#include "storage/filesystemservices.h"
#include "ui/app/ualert.h"
#include "ui/app/uiservices.h"

namespace GCommandDialogs {

int32 alert (const char16* message, int32 kind, const char16* button1, const char16* button2)
{
	if (uiServices ().runAlert)
		return uiServices ().runAlert (message, kind, button1, button2);
	return runAlert (message, kind, button1, button2);
}

FNPath* openFile (const char16* title, const CmContainer* fileTypes)
{
	if (uiServices ().selectFile)
		return uiServices ().selectFile (title, fileTypes);
	return runFileSelector (title, fileTypes, 0, nullptr, nullptr, nullptr);
}

} // namespace GCommandDialogs
