#include "ui/menus/upresetlistvalue.h"

#include "ui/menus/umenu.h"
#include "ui/views/ucommondialog.h"

#include "components/applicationservices.h"
#include "components/fpresetlist.h"
#include "core/fmessage.h"
#include "storage/fattributes.h"

#include <algorithm>

DEFINE_UVALUE_CLASS (UPresetListValue, &UIntValue::metaClass, 1);

UPresetListValue::UPresetListValue (CmObject* theOwner, FPresetList* theList, IPresetStorage* theStorage)
: UIntValue (-1, -1), owner (theOwner), list (theList), storage (theStorage), emptyText (u"-")
{
	if (list)
		list->addRef ();
}

UPresetListValue::~UPresetListValue ()
{
	for (IPresetValueHook* hook : hooks)
		delete hook;
	if (list)
		list->release ();
}

void UPresetListValue::addHook (IPresetValueHook* hook)
{
	if (hook)
		hooks.push_back (hook);
}

int32 UPresetListValue::countPresets () const
{
	return list ? list->countPresets (false) : 0;
}

int32 UPresetListValue::getMax ()
{
	int32 top = countPresets () - 1;
	for (IPresetValueHook* hook : hooks)
		top += hook->countEntries () + 1;
	return top;
}

bool UPresetListValue::findHookEntry (int32 index, int32& hook, int32& entry) const
{
	int32 position = countPresets ();
	for (size_t i = 0; i < hooks.size (); i++)
	{
		const int32 entries = hooks[i]->countEntries ();
		if (index == position)
			return false; // the separator before the block
		if (index <= position + entries)
		{
			hook = static_cast<int32> (i);
			entry = index - position - 1;
			return true;
		}
		position += entries + 1;
	}
	return false;
}

void UPresetListValue::setValue (int32 index)
{
	index = std::clamp (index, -1, std::max (getMax (), -1));
	if (index < countPresets ())
	{
		const bool changedIndex = index != current;
		current = index;
		applyCurrent ();
		if (changedIndex)
			notifyChanged (kChanged);
		return;
	}
	int32 hook = 0;
	int32 entry = 0;
	if (findHookEntry (index, hook, entry))
		hooks[static_cast<size_t> (hook)]->performEntry (entry, *this);
}

void UPresetListValue::applyCurrent ()
{
	if (current < 0 || !list || !storage)
		return;
	CmObject* data = list->getPresetObject (current);
	if (!data)
	{
		runAlert (getTranslatedLiteral ("Preset is invalid!"), getTranslatedLiteral ("OK"));
		current = -1;
		notifyChanged (kChanged);
		return;
	}
	storage->restorePreset (owner, data);
	// A file-backed list hands out the object as the caller's.
	if (list->getKind () == 2)
		data->release ();
}

void UPresetListValue::toString (String& text)
{
	if (current < 0 || !list)
	{
		text.assign (emptyText);
		return;
	}
	const char16* name = list->getPresetName (current);
	if (name && *name)
		text.assign (name);
	else
		text.format (String (getTranslatedLiteral ("Preset %d")).text8 (), (int)(current + 1));
}

void UPresetListValue::fromString (const char16* text)
{
	const String wanted (text ? text : u"");
	for (int32 i = 0; i < countPresets (); i++)
		if (const char16* name = list->getPresetName (i); name && wanted == String (name))
		{
			setValue (i);
			return;
		}
	setValue (-1);
}

int32 UPresetListValue::handleMessage (FMessage* message)
{
	if (message && message->hasId ("MenuSelect"))
		setValue (static_cast<int32> (message->getInt ("Tag")));
	return 1;
}

void UPresetListValue::setEmptyText (const char16* text)
{
	emptyText.assign (text ? text : u"");
}

int32 UPresetListValue::checkName (const String& name, bool askOverwrite)
{
	if (name.isEmpty ())
		return -3;
	for (int32 i = 0; i < countPresets (); i++)
	{
		const char16* existing = list->getPresetName (i);
		if (!existing || !(name == String (existing)))
			continue;
		String message;
		if (askOverwrite && list->isPresetModifiable (i))
		{
			message.format (String (getTranslatedLiteral (
			                            "There already is a preset named\n\"%s\"!\nDo you want to overwrite it?"))
			                    .text8 (),
			                name.text8 ());
			return runAlert (message.text16 (), getTranslatedLiteral ("Overwrite"),
			                 getTranslatedLiteral ("Cancel")) == 1
			           ? i
			           : -2;
		}
		message.format (String (getTranslatedLiteral (
		                            "There already is a preset named\n\"%s\"!\nIt is read only. You cannot overwrite it!"))
		                    .text8 (),
		                name.text8 ());
		return runAlert (message.text16 (), getTranslatedLiteral ("OK"), getTranslatedLiteral ("Cancel")) == 1 ? -3
		                                                                                                         : -2;
	}
	return -1;
}

bool UPresetListValue::storePreset (const char16* title, const char16* givenName)
{
	if (!list || !storage)
		return false;
	auto* data = storage->createPresetAttributes (owner);
	if (!data)
		return false;
	String name;
	int32 result = -3;
	if (givenName)
	{
		name.assign (givenName);
		result = checkName (name, true);
	}
	else
	{
		getPresetName (name);
		if (!isPresetWritable ())
			name.assign (u"");
		while (result == -3)
		{
			if (!UCommonDialog::askText (title ? title : getTranslatedLiteral ("Type In Preset Name"),
			                             getTranslatedLiteral ("Name"), name.text16 (), name))
			{
				result = -2;
				break;
			}
			result = checkName (name, true);
		}
	}
	if (result < -1)
	{
		data->release ();
		return false;
	}
	int32 position = -1;
	if (result >= 0)
	{
		list->removePreset (result);
		position = result;
	}
	// The list takes over the data's reference.
	const int32 stored = list->addPreset (data, name.text16 (), true, position);
	if (stored >= 0)
		current = stored;
	notifyChanged (kChanged);
	return true;
}

bool UPresetListValue::removePreset ()
{
	if (current < 0 || !list)
		return false;
	list->removePreset (current);
	current = -1;
	notifyChanged (kChanged);
	return true;
}

bool UPresetListValue::getPresetName (String& out) const
{
	const char16* name = current >= 0 && list ? list->getPresetName (current) : nullptr;
	if (!name)
		return false;
	out.assign (name);
	return true;
}

bool UPresetListValue::isPresetWritable () const
{
	return current >= 0 && list && list->isPresetModifiable (current);
}

bool UPresetListValue::renamePreset (const char16* givenName)
{
	String old;
	if (!getPresetName (old) || !isPresetWritable ())
		return false;
	String name (old);
	if (givenName)
		name.assign (givenName);
	else if (!UCommonDialog::askText (getTranslatedLiteral ("Type In Preset Name"), getTranslatedLiteral ("Name"),
	                                  old.text16 (), name))
		return false;
	if (name == old)
		return true;
	if (checkName (name, false) != -1)
		return false;
	list->renamePreset (current, name.text16 ());
	notifyChanged (kChanged);
	return true;
}

UMenu* UPresetListValue::buildPresetMenu ()
{
	auto* menu = new UMenu;
	const int32 presets = countPresets ();
	for (int32 i = 0; i < presets; i++)
	{
		const char16* name = list->getPresetName (i);
		if (auto* item = menu->appendItem (name ? name : u"", i, this))
			item->setChecked (i == current);
	}
	int32 position = presets;
	for (IPresetValueHook* hook : hooks)
	{
		menu->appendItem (UMenu::kSeparatorTitle, position, nullptr);
		for (int32 i = 0; i < hook->countEntries (); i++)
			menu->appendItem (hook->getEntryTitle (i), position + 1 + i, this);
		position += hook->countEntries () + 1;
	}
	return menu;
}

//------------------------------------------------------------------------
const char16* UPresetControllerHook::getEntryTitle (int32 index)
{
	switch (index)
	{
		case 0: return getTranslatedLiteral (ellipsis ? "Save Preset..." : "Save Preset");
		case 1: return getTranslatedLiteral ("Remove Preset");
		case 2: return getTranslatedLiteral ("Rename Preset");
		default: return u"";
	}
}

void UPresetControllerHook::performEntry (int32 index, UPresetListValue& value)
{
	switch (index)
	{
		case 0: value.storePreset (); break;
		case 1: value.removePreset (); break;
		case 2:
			if (value.isPresetWritable ())
				value.renamePreset ();
			break;
		default: break;
	}
}
