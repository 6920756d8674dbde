// UCommonDialog: the small modal dialogs that ask the user for one thing.
// So far the number: a labelled field over an integer value with its range,
// the standard button row ("OK", "Cancel"), the field focused. Main thread
// only.
#pragma once

#include "core/ftypes.h"

class UCommonDialog
{
public:
	/** Asks for a whole number in [minimum, maximum] (the initial value is
	 * kept within them); the entered number when "OK" was pressed, else 0.
	 * A caller that must tell "Cancel" from an entered 0 passes cancelled,
	 * which is set to whether the dialog was cancelled. */
	static int32 askNumber (const char16* title, const char16* label, int32 value, int32 minimum, int32 maximum,
	                        bool* cancelled = nullptr);
};
