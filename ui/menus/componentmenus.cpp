// The menus and list values of the component registry and the module
// manager: the registry and the manager live below the user interface, which
// owns menus and values, so their makers are defined here.
#include "components/fcomponentregistry.h"
#include "components/fmodulemanager.h"
#include "ui/menus/umenu.h"
#include "values/ustringvalue.h"

// Each item's tag is its position within the category, not within the menu: a position without a
// description is skipped and leaves a gap, so a chosen tag still works with getDescriptionAt. The
// class id goes into the item's name as text, which identifies the class whatever its position.
// The caller gets the menu's reference.
UMenu* FComponentRegistry::makeMenu (const char8* category, CmObject* target)
{
	const int32 count = countInCategory (category);
	if (count <= 0)
		return nullptr;
	auto* menu = new UMenu;
	for (int32 position = 0; position < count; position++)
	{
		FComponentDescription* description = getDescriptionAt (category, position);
		if (!description)
			continue;
		UCommandMenuItem* item = menu->appendItem (description->getName (), position, target);
		if (!item)
			continue;
		char text[FUID::kStringSize];
		description->getClassId ().toString (text);
		item->setName (text);
	}
	return menu;
}

// An empty manager gives an empty menu, not null as in makeMenu.
UMenu* FModuleManager::makeModuleMenu (CmObject* target) const
{
	auto* menu = new UMenu;
	const int32 count = countModules ();
	for (int32 position = 0; position < count; position++)
	{
		// Fresh for each position: a null module gets an empty title, and the entries after it
		// keep their tags.
		String name;
		if (FModuleBase* module = getModuleAt (position))
			module->getName (name);
		menu->appendItem (name.text16 (), position, target);
	}
	return menu;
}

UStringListValue* FComponentRegistry::makeNameListValue (const char8* category)
{
	const int32 count = countInCategory (category);
	auto* value = new UStringListValue;
	for (int32 position = 0; position < count; position++)
		if (FComponentDescription* description = getDescriptionAt (category, position))
			value->appendString (description->getName ());
	// Tests what was appended, not count, so a category whose descriptions are all null gives null
	// too.
	if (value->count () == 0)
	{
		value->release ();
		return nullptr;
	}
	return value;
}

// With firstEntry, module i stands at index i + 2, after the entry and the separator; without it,
// at index i.
UStringListValue* FModuleManager::makeModuleListValue (const char16* firstEntry) const
{
	auto* value = new UStringListValue;
	if (firstEntry)
	{
		value->appendString (firstEntry);
		value->appendString (UMenu::kSeparatorTitle);
	}
	const int32 count = countModules ();
	for (int32 position = 0; position < count; position++)
	{
		String name;
		if (FModuleBase* module = getModuleAt (position))
			module->getName (name);
		value->appendString (name.text16 ());
	}
	return value;
}
