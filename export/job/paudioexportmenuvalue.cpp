#include "export/job/paudioexportmenuvalue.h"

#include "core/fmessage.h"
#include "core/iptr.h"

DEFINE_UVALUE_CLASS (PAudioExportMenuValue, &UMenuValue::metaClass, 0);

PAudioExportMenuValue::PAudioExportMenuValue (CmObject* controller)
: UMenuValue (nullptr, UMenuValue::kTagMode), controller (controller)
{
}

void PAudioExportMenuValue::beforePopup ()
{
	if (!controller)
		return;
	auto message = IPtr<FMessage>::adopt (new FMessage ("Update Functions/Options Menu"));
	message->setObject ("UMenuValue", this, false);
	controller->handleMessage (message.get ());
}
