#include "export/job/paudioexportmenuvalue.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/menus/umenu.h"

DEFINE_UVALUE_CLASS (PAudioExportMenuValue, &UMenuValue::metaClass, 0);

PAudioExportMenuValue::PAudioExportMenuValue (CmObject* controller)
: UMenuValue (nullptr, UMenuValue::kTagMode), controller (controller)
{
	// The dialog shows the menu as a small button titled by the menu (a
	// command menu): "...", as beside any field with options.
	if (UMenu* menu = getMenu ())
		menu->setTitle (u"...");
}

void PAudioExportMenuValue::beforePopup ()
{
	if (!controller)
		return;
	auto message = IPtr<FMessage>::adopt (new FMessage ("Update Functions/Options Menu"));
	message->setObject ("UMenuValue", this, false);
	controller->handleMessage (message.get ());
}
