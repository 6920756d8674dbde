// The menu value behind the export dialog's two option menus (the file-name
// menu "ExportFileNameOptionsMenu" and the path menu "ExportPathOptionsMenu"):
// just before its menu pops up it asks the export controller to refill it.
// The value is in tag mode: the chosen item's tag reaches the controller as
// the value's change. Its menu is titled "...": the dialog shows it as a
// command option menu, whose field shows the menu's title.
//
// Threads: main thread only.
#pragma once

#include "ui/menus/umenuvalue.h"

class CmObject;

class PAudioExportMenuValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (PAudioExportMenuValue, UMenuValue)

	/** The controller that refills the menu (borrowed: it owns the value). */
	explicit PAudioExportMenuValue (CmObject* controller = nullptr);

	/** Hands the controller the message "Update Functions/Options Menu"
	 * with this value as its object "UMenuValue"; the base's notice is not
	 * sent. */
	void beforePopup () override;

private:
	CmObject* controller = nullptr;
};
