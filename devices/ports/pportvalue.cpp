#include "devices/ports/pportvalue.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportregistry.h"
#include "ui/menus/umenu.h"

MetaClass PPortValue::metaClass ("PPortValue", [] () -> FUnknown* { return static_cast<CmObject*> (new PPortValue); },
                                 nullptr, &UMenuValue::metaClass, 0);

PPortValue::PPortValue (PPort* choicePort, const PPortQuery& portQuery) : choicePort (choicePort), query (portQuery)
{
	query.excludeKinds ("alias");
	refresh ();
}

void PPortValue::refresh ()
{
	listed.clear ();
	PPortRegistry::instance ()->collectMatchingPorts (query, listed);
	UMenu* menu = new UMenu;
	menu->appendItem (getTranslatedLiteral ("Not Connected"), 0, nullptr);
	int32 shown = 0;
	PPort* connected = choicePort ? choicePort->getConnection (0) : nullptr;
	for (size_t i = 0; i < listed.size (); i++)
	{
		String name;
		listed[i]->getDisplayName (name);
		menu->appendItem (name.text16 (), (int32)i + 1, nullptr);
		if (listed[i] == connected)
			shown = (int32)i + 1;
	}
	setMenu (menu);
	menu->release ();
	setValue (shown);
}

void PPortValue::beforePopup ()
{
	refresh ();
	UMenuValue::beforePopup ();
}

PPort* PPortValue::getChosenPort () const
{
	const int32 index = value - 1;
	return index >= 0 && index < (int32)listed.size () ? listed[(size_t)index] : nullptr;
}
