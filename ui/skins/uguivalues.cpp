#include "ui/skins/uguivalues.h"

#include "core/iptr.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/uscrollvalue.h"
#include "values/uvalue.h"

namespace {

// The live values, also as a plain pointer: controllers held by other
// static objects may go after the holder at exit, and then find no values
// instead of the freed ones (a plain pointer stays readable while the
// statics go).
UGuiValues* uguivaluesAlive = nullptr;

struct UGuiValuesHolder
{
	IPtr<UGuiValues> values;
	~UGuiValuesHolder ()
	{
		uguivaluesAlive = nullptr;
		values = nullptr;
	}
};

IPtr<UGuiValues>& theGuiValues ()
{
	static UGuiValuesHolder holder;
	return holder.values;
}

} // namespace

GuiValueEntry::GuiValueEntry (const char8* name, const IController* owner, UValue* value)
: valueName (name ? name : ""), owner (owner), value (value)
{
	valueName.toMultiByte ();
}

GuiValueEntry::~GuiValueEntry ()
{
	if (value)
		value->release ();
}

UGuiValues& UGuiValues::instance ()
{
	if (!theGuiValues ())
	{
		theGuiValues () = IPtr<UGuiValues>::adopt (new UGuiValues);
		uguivaluesAlive = theGuiValues ().get ();
	}
	return *theGuiValues ();
}

void UGuiValues::releaseAll ()
{
	uguivaluesAlive = nullptr;
	theGuiValues () = nullptr;
}

UGuiValues::UGuiValues ()
{
	entries.reserve (100);
}

UGuiValues::~UGuiValues ()
{
	while (!entries.empty ())
		removeAt (entries.size () - 1);
}

void UGuiValues::removeAt (size_t index)
{
	GuiValueEntry* entry = entries[index];
	entries.erase (entries.begin () + (ptrdiff_t)index);
	if (entry->owner && entry->value)
		entry->value->removeDependent (this);
	entry->release ();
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
	entries.push_back (new GuiValueEntry (name.c_str (), owner, value));
	if (owner)
		value->addDependent (this);
	return value;
}

GuiValueEntry* UGuiValues::find (const char8* name, const IController* owner) const
{
	if (!name)
		return nullptr;
	for (GuiValueEntry* entry : entries)
		if (entry->owner == owner && entry->valueName.compare (ConstString (name)) == 0)
			return entry;
	return nullptr;
}

UValue* UGuiValues::findValue (const char8* name, const IController* owner) const
{
	GuiValueEntry* entry = find (name, owner);
	return entry ? entry->value : nullptr;
}

void UGuiValues::updateFrom (CmObject* sender, int32 message)
{
	if (message != kDestroyed)
		return;
	for (size_t i = entries.size (); i-- > 0;)
		if (static_cast<CmObject*> (entries[i]->value) == sender)
		{
			// The value is going: the entry lets it go without releasing.
			entries[i]->value->removeDependent (this);
			entries[i]->value = nullptr;
			entries[i]->release ();
			entries.erase (entries.begin () + (ptrdiff_t)i);
		}
}

void UGuiValues::ownerGone (const IController* owner)
{
	if (uguivaluesAlive)
		uguivaluesAlive->forgetOwner (owner);
}

void UGuiValues::forgetOwner (const IController* owner)
{
	if (!owner)
		return;
	for (size_t i = entries.size (); i-- > 0;)
		if (entries[i]->owner == owner)
			removeAt (i);
}
