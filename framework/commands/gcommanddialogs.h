// The alerts, questions and file selectors of the command editors, through
// the UIServices slots runAlert and selectFile when installed (tests answer
// there), else the standard alert and the platform's open dialog. Main
// thread.
#pragma once

#include "core/ftypes.h"

class CmContainer;
class FNPath;

namespace GCommandDialogs {

/** 0 closed without a button, else the button (1 or 2). Texts as given. */
int32 alert (const char16* message, int32 kind, const char16* button1 = nullptr, const char16* button2 = nullptr);
/** The chosen file (the caller's reference), null when cancelled. */
FNPath* openFile (const char16* title, const CmContainer* fileTypes);

} // namespace GCommandDialogs
