#include "ui/skins/uguivalues.h"

#include "ui/skins/skinresources.h"
#include "ui/skins/uiwizard.h"
#include "ui/values/uintvalue.h"
#include "ui/values/uscrollvalue.h"
#include "ui/values/uvalue.h"

#include <memory>

namespace {

std::unique_ptr<UGuiValues>& store ()
{
	static std::unique_ptr<UGuiValues> values;
	return values;
}

} // namespace

UGuiValues& UGuiValues::instance ()
{
	if (!store ())
		store () = std::make_unique<UGuiValues> ();
	return *store ();
}

void UGuiValues::releaseAll ()
{
	store ().reset ();
}

UGuiValues::~UGuiValues ()
{
	for (Entry& entry : entries)
		entry.value->release ();
}

UValue* UGuiValues::addDefinition (const FValueDefineNode& node, IController* controller, UIWizard& wizard)
{
	const std::string name = wizard.substituteVariables (node.name.c_str ());
	const IController* owner = node.scope == 201 ? controller : nullptr;
	// Present means the same name with the owner the new entry would have:
	// a global value is made once and shared, instead of one more entry for
	// every template built with a controller.
	if (UValue* present = findValue (name.c_str (), owner))
		return present;
	UValue* value = nullptr;
	switch (node.valueType)
	{
	case 101: value = new UValue; break;
	case 102: value = new UIntValue (0, 1); break;
	case 103: value = new UScrollValue; break;
	default: return nullptr;
	}
	if (node.valueType != 101)
	{
		value->setMin (node.minimum);
		value->setMax (node.maximum);
	}
	value->setValue (node.setting);
	value->setDefault (node.defaultValue);
	entries.push_back ({name, owner, value});
	return value;
}

UValue* UGuiValues::findValue (const char8* name, const IController* owner) const
{
	if (!name)
		return nullptr;
	for (const Entry& entry : entries)
		if (entry.owner == owner && entry.name == name)
			return entry.value;
	return nullptr;
}

void UGuiValues::ownerGone (const IController* owner)
{
	if (store ())
		store ()->forgetOwner (owner);
}

void UGuiValues::forgetOwner (const IController* owner)
{
	if (!owner)
		return;
	for (size_t i = entries.size (); i-- > 0;)
		if (entries[i].owner == owner)
		{
			entries[i].value->release ();
			entries.erase (entries.begin () + (ptrdiff_t)i);
		}
}
