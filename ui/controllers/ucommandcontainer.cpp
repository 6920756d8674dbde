/*
 * Ties values to commands named by category and name, so that a command can step its value and a
 * control's tooltip can show the command's keys. Searches run through the list in insertion order
 * and the first match wins, in both directions. Facts about commands come from optional service
 * hooks, each tested before it is called.
 */
#include "ui/controllers/ucommandcontainer.h"

#include "ui/app/uiservices.h"
#include "values/uvalue.h"

MetaClass CCommandValueAssociation::metaClass ("CCommandValueAssociation", nullptr, nullptr, nullptr, 1);
MetaClass UCommandContainer::metaClass (
    "UCommandContainer", [] () -> FUnknown* { return static_cast<FObject*> (new UCommandContainer); }, nullptr,
    &CmObject::metaClass, 1);

namespace
{

// False without the hook, in which case both strings stay as they were.
bool commandNames (CmObject* command, String& category, String& name)
{
	return uiServices ().getCommandNames && uiServices ().getCommandNames (command, category, name);
}

} // namespace

//------------------------------------------------------------------------
CCommandValueAssociation::CCommandValueAssociation (UValue* value, const char8* category, const char8* name,
                                                   int32 flags)
: category (category ? category : ""), name (name ? name : ""), value (value), flags (flags)
{
	if (value)
	{
		value->addRef ();
		// A value that targets a command takes that command's names over the ones passed in, if
		// they can be found. The flag is set either way, and interpret then refuses the value.
		CmObject* target = value->getTargetObject ();
		if (target && target->isTypeOf ("GCommand"))
		{
			String commandCategory, commandName;
			if (commandNames (target, commandCategory, commandName))
			{
				this->category = commandCategory;
				this->name = commandName;
			}
			this->flags |= kOwnCommand;
		}
	}
}

CCommandValueAssociation::CCommandValueAssociation (const CCommandValueAssociation& other)
: CmObject (other), category (other.category), name (other.name), value (other.value), flags (other.flags)
{
	// Each copy needs its own reference, because each destructor releases one.
	if (value)
		value->addRef ();
}

CCommandValueAssociation::~CCommandValueAssociation ()
{
	if (value)
		value->release ();
}

//------------------------------------------------------------------------
UCommandContainer::UCommandContainer (const UCommandContainer& other) : CmObject (other), ICommandContainer ()
{
	// The associations are duplicated, but both containers refer to the same values.
	for (CCommandValueAssociation* association : other.associations)
		associations.push_back (new CCommandValueAssociation (*association));
}

UCommandContainer::~UCommandContainer ()
{
	for (CCommandValueAssociation* association : associations)
		association->release ();
}

UValue* UCommandContainer::addCommandValue (UValue* value, const char8* category, const char8* name, int32 flags)
{
	associations.push_back (new CCommandValueAssociation (value, category, name, flags));
	return value;
}

UValue* UCommandContainer::findCommandValue (const char8* category, const char8* name, int32* flags)
{
	// Cleared first, so a failed search reports 0 and not the caller's old content.
	if (flags)
		*flags = 0;
	ConstString wantedCategory (category ? category : "");
	ConstString wantedName (name ? name : "");
	for (CCommandValueAssociation* association : associations)
		if (association->category.compare (wantedCategory) == 0 && association->name.compare (wantedName) == 0)
		{
			if (flags)
				*flags = association->flags;
			return association->value;
		}
	return nullptr;
}

bool UCommandContainer::getCommandOf (UValue* value, String& category, String& name)
{
	for (CCommandValueAssociation* association : associations)
		if (association->value == value)
		{
			category = association->category;
			name = association->name;
			return true;
		}
	return false;
}

bool UCommandContainer::interpret (const char8* category, const char8* name)
{
	int32 flags = 0;
	UValue* value = findCommandValue (category, name, &flags);
	if (!value || (flags & CCommandValueAssociation::kOwnCommand))
		return false;
	// Counted in 64 bits so that stepping past the largest int32 cannot overflow. Beyond the
	// maximum it wraps to the minimum: a 0 to 1 value goes 0, 1, 0.
	int64 next = (int64)value->getValue () + 1;
	if (next > value->getMax ())
		next = value->getMin ();
	value->setValueAndNotify ((int32)next);
	return true;
}

bool UCommandContainer::getToolTip (UValue* controlValue, const ConstString& controlToolTip, String& result)
{
	String category, name;
	if (!controlValue || !getCommandOf (controlValue, category, name))
		return false;
	// The lookup takes 8-bit text, so both names are converted before text8 is read.
	category.toMultiByte ();
	name.toMultiByte ();
	CmObject* command = uiServices ().findCommand ? uiServices ().findCommand (category.text8 (), name.text8 ()) : nullptr;
	if (!command)
		return false;
	// With the tip "Save" and the key text "Ctrl+S" the result is "Save    (Ctrl+S)"; without key
	// text it is "Save    !".
	result.assign (controlToolTip);
	result.append ("    ");
	String keys;
	if (uiServices ().getCommandKeyText && uiServices ().getCommandKeyText (command, keys) && !keys.isEmpty ())
	{
		result.append ("(");
		result.append (keys);
		result.append (")");
	}
	else
		result.append ("!");
	return true;
}
