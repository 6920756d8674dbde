// The key commands stored: the attribute form of the settings file and the
// alternative sets, the binary form the program may ship, and the hooks of
// the defaults store.
#include "framework/commands/gcommandmanager.h"

#include "components/fdefaults.h"
#include "core/buffer.h"
#include "core/textcodec.h"
#include "core/iptr.h"
#include "framework/commands/gmacrocommand.h"
#include "storage/attributefiles.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "storage/syssafefile.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/translation/utranslator.h"

#include <algorithm>

namespace {

constexpr const char8* kCategories = "Categories";
constexpr const char8* kCommands = "Commands";
constexpr const char8* kMacros = "Macros";
constexpr const char8* kName = "Name";
constexpr const char8* kCategory = "Category";
constexpr const char8* kKey = "Key";

/** The hooks of the defaults store, registered at static construction. */
struct RegisterHooks
{
	RegisterHooks ()
	{
		FDefaultPool::addLoadHook (GCommandManager::loadKeyCommandsHook);
		FDefaultPool::addSaveHook (GCommandManager::saveKeyCommandsHook);
	}
} gRegisterHooks;

// Names are 8-bit: the user's are UTF-8, an older one may be in the code
// page. The attribute file keeps 8-bit text as its bytes and reads it back
// through the code page, which carries most bytes back exactly; a name whose
// bytes it cannot carry is stored as its 16-bit text instead.

/** True when the bytes come back unchanged through the code page. */
bool survivesCodePage (const char8* bytes)
{
	String text (bytes);
	return text.toWideString () && text.toMultiByte () && text == ConstString (bytes);
}

/** The stored form of an 8-bit name: its bytes, or the 16-bit text of a
 * UTF-8 name whose bytes the code page would not carry back. */
void storeName (FAttributes& set, const char8* key, const FString& name)
{
	if (name.isWide () || name.isAscii () || survivesCodePage (name.text8 ()))
	{
		set.setString (key, name);
		return;
	}
	String wide (name);
	if (wide.toWideString (kCodePageUTF8))
		set.setText16 (key, wide.text16 ());
	else
		set.setString (key, name);
}

/** An 8-bit name as stored by storeName: the bytes the code page gives back
 * when they read back into the same text, else the text's UTF-8. */
String text8Of (FAttributes& set, const char8* name)
{
	String text;
	if (!set.getString (name, text) || !text.isWide ())
		return text;
	String bytes (text);
	if (bytes.toMultiByte ())
	{
		String again (bytes);
		if (again.toWideString () && again == text)
			return bytes;
	}
	text.toMultiByte (kCodePageUTF8);
	return text;
}

/** A stored macro set or "Macro" category set as this manager writes it:
 * its names ("Name", "Category") in their stored form again (the reader
 * widens every 8-bit text beyond ASCII; written as read, a name kept as its
 * bytes came back 16-bit), its keys ("Key", one or a list) as they are, its
 * "Commands" the same way. */
FAttributes* keptForm (FAttributes& set)
{
	auto* kept = new FAttributes;
	for (const char8* key : {kCategory, kName})
		if (set.hasAttribute (key))
		{
			FString name;
			name = text8Of (set, key);
			storeName (*kept, key, name);
		}
	String one;
	if (set.getString (kKey, one))
		kept->setText16 (kKey, one.toWideString () ? one.text16 () : u"");
	else if (set.resetList (kKey))
		while (set.nextString (kKey, one))
			if (one.toWideString ())
				kept->addString (kKey, one.text16 ());
	set.resetList (kCommands);
	while (FAttributes* step = set.nextSubAttributes (kCommands))
	{
		kept->addSubAttributes (kCommands, keptForm (*step));
		step->release ();
	}
	return kept;
}

/** The grouping name of a command: its group, else its category. */
const FString& groupingOf (const GCommand* command)
{
	return command->getGroup ().isEmpty () ? command->getCategory () : command->getGroup ();
}

} // namespace

//------------------------------------------------------------------------
// Attribute form
//------------------------------------------------------------------------

bool GCommandManager::storeCommandKeys (GCommand* command, FAttributes& set) const
{
	if (!command || command->getName ().isEmpty ())
		return false;
	storeName (set, kName, command->getName ());
	std::vector<GKeyCommand*> keys;
	collectKeys (command->getCategory ().text8 (), command->getName ().text8 (), keys);
	for (GKeyCommand* binding : keys)
	{
		String text;
		binding->getKey ().toString (text, false);
		text.toWideString ();
		if (keys.size () == 1)
			set.setText16 (kKey, text.text16 ());
		else
			set.addString (kKey, text.text16 ());
	}
	return true;
}

void GCommandManager::storeCategories (FAttributes& attributes) const
{
	// The saved grouping: each command under its group, else its category,
	// in the order the names first appear.
	std::vector<std::pair<const FString*, std::vector<GCommand*>>> grouping;
	for (GCommandCategory* category : categories)
		for (int32 i = 0; i < category->countCommands (); i++)
		{
			GCommand* command = category->getCommand (i);
			const FString& name = groupingOf (command);
			auto it = std::find_if (grouping.begin (), grouping.end (), [&] (auto& entry) { return *entry.first == name; });
			if (it == grouping.end ())
			{
				grouping.push_back ({&name, {}});
				it = grouping.end () - 1;
			}
			it->second.push_back (command);
		}
	for (auto& [name, commands] : grouping)
	{
		auto* categorySet = new FAttributes;
		storeName (*categorySet, kName, *name);
		for (GCommand* command : commands)
		{
			auto* commandSet = new FAttributes;
			if (storeCommandKeys (command, *commandSet))
				categorySet->addSubAttributes (kCommands, commandSet);
			else
				commandSet->release ();
		}
		attributes.addSubAttributes (kCategories, categorySet);
	}
}

bool GCommandManager::storeSelection (FAttributes& attributes, const std::vector<GCommand*>& macros) const
{
	if (!areMacrosEnabled ())
		return true;
	for (GCommand* command : macros)
	{
		auto* macro = dynamic_cast<GMacroCommand*> (command);
		if (!macro || macro->getName ().isEmpty ())
			continue;
		auto* macroSet = new FAttributes;
		storeName (*macroSet, kName, macro->getName ());
		for (int32 i = 0; i < macro->countSteps (); i++)
		{
			GCommand* step = macro->getStep (i);
			auto* stepSet = new FAttributes;
			storeName (*stepSet, kCategory, groupingOf (step));
			storeName (*stepSet, kName, step->getName ());
			macroSet->addSubAttributes (kCommands, stepSet);
		}
		attributes.addSubAttributes (kMacros, macroSet);
	}
	return true;
}

bool GCommandManager::storeAttributes (FAttributes& attributes)
{
	storeCategories (attributes);
	GCommandCategory* macros = findCategory ("Macro");
	if (areMacrosEnabled () && macros)
	{
		std::vector<GCommand*> list;
		for (int32 i = 0; i < macros->countCommands (); i++)
			list.push_back (macros->getCommand (i));
		storeSelection (attributes, list);
	}
	else if (!areMacrosEnabled ())
	{
		// The macros this program does not run go back as they were read:
		// dropped here, a save lost them for good.
		if (keptMacroKeys)
		{
			keptMacroKeys->addRef ();
			attributes.addSubAttributes (kCategories, keptMacroKeys);
		}
		for (FAttributes* macro : keptMacros)
		{
			macro->addRef ();
			attributes.addSubAttributes (kMacros, macro);
		}
	}
	return attributes.countAttributes () > 0;
}

void GCommandManager::releaseKeptMacros ()
{
	for (FAttributes* macro : keptMacros)
		macro->release ();
	keptMacros.clear ();
	if (keptMacroKeys)
		keptMacroKeys->release ();
	keptMacroKeys = nullptr;
}

void GCommandManager::bindLoaded (GKeyCommand* binding)
{
	removeKeyNumber (binding->getKeyNumber ());
	insertKeyCommand (binding);
}

bool GCommandManager::loadCategories (FAttributes& attributes)
{
	bool nothingPending = pending.empty ();
	attributes.resetList (kCategories);
	while (FAttributes* categorySet = attributes.nextSubAttributes (kCategories))
	{
		auto categoryGuard = IPtr<FAttributes>::adopt (categorySet);
		if (!categorySet->hasAttribute (kName))
			continue;
		String categoryName = text8Of (*categorySet, kName);
		if (!areMacrosEnabled () && categoryName == ConstString ("Macro"))
		{
			// Kept (a copy: the tree may be changed by its owner) to be
			// written again.
			if (keptMacroKeys)
				keptMacroKeys->release ();
			keptMacroKeys = keptForm (*categorySet);
			continue;
		}
		categorySet->resetList (kCommands);
		while (FAttributes* commandSet = categorySet->nextSubAttributes (kCommands))
		{
			auto commandGuard = IPtr<FAttributes>::adopt (commandSet);
			if (!commandSet->hasAttribute (kName))
				continue;
			String name = text8Of (*commandSet, kName);
			GCommand* command = resolveCommand (categoryName.text8 (), name.text8 ());
			String realCategory (categoryName);
			if (command)
				realCategory.assign (command->getCategory ());
			realCategory.toMultiByte ();
			// The listed keys replace the command's keys completely.
			if (command)
				removeCommandKeys (realCategory.text8 (), name.text8 ());

			std::vector<String> texts;
			String one;
			if (commandSet->getString (kKey, one))
				texts.push_back (one);
			else if (commandSet->resetList (kKey))
				while (commandSet->nextString (kKey, one))
					texts.push_back (one);
			for (String& text : texts)
			{
				text.toWideString ();
				UKeyCode key;
				key.fromString (text.text16 (), false);
				auto* binding = new GKeyCommand (realCategory.text8 (), name.text8 (), key);
				if (command)
					bindLoaded (binding);
				else if (nothingPending && !isLocked ())
					pending.push_back (binding);
				else
					binding->release ();
			}
		}
	}
	return true;
}

bool GCommandManager::loadMacros (FAttributes& attributes)
{
	if (!areMacrosEnabled ())
	{
		// Not run, listed or edited, but kept as read: a tree that holds
		// macros replaces the ones kept, one without leaves them.
		std::vector<FAttributes*> read;
		attributes.resetList (kMacros);
		while (FAttributes* macroSet = attributes.nextSubAttributes (kMacros))
		{
			read.push_back (keptForm (*macroSet));
			macroSet->release ();
		}
		if (!read.empty ())
		{
			for (FAttributes* macro : keptMacros)
				macro->release ();
			keptMacros = std::move (read);
		}
		return true;
	}
	std::vector<std::pair<GMacroCommand*, IPtr<FAttributes>>> read;
	attributes.resetList (kMacros);
	while (FAttributes* macroSet = attributes.nextSubAttributes (kMacros))
	{
		auto guard = IPtr<FAttributes>::adopt (macroSet);
		if (!macroSet->hasAttribute (kName))
			continue;
		String name = text8Of (*macroSet, kName);
		// A name's bytes are UTF-8 (an older one may be in the code page).
		String title = GCommand::wideName (name.text8 ());
		read.push_back ({new GMacroCommand (name.text8 (), title.text16 ()), guard});
	}
	if (read.empty ())
		return true;
	if (GCommandCategory* macros = findCategory ("Macro"))
	{
		for (auto& entry : read)
			if (GCommand* old = macros->findCommand (entry.first->getName ().text8 ()))
			{
				removeCommandKeys ("Macro", old->getName ().text8 ());
				forgetMacroStep (old);
				macros->removeCommand (old);
			}
	}
	// Every macro is filed before any step is resolved, so a macro may use
	// one stored after it.
	std::vector<std::pair<GMacroCommand*, FAttributes*>> filed;
	for (auto& [macro, macroSet] : read)
		if (addCommandObject (macro))
			filed.push_back ({macro, macroSet.get ()});
	for (auto& [macro, macroSet] : filed)
	{
		macroSet->resetList (kCommands);
		while (FAttributes* stepSet = macroSet->nextSubAttributes (kCommands))
		{
			auto stepGuard = IPtr<FAttributes>::adopt (stepSet);
			String category = text8Of (*stepSet, kCategory);
			String name = text8Of (*stepSet, kName);
			if (!GCommand::isAllowedInMacro (category.text8 (), name.text8 ()))
				continue;
			// Unknown steps and steps that lead back to the macro are dropped.
			if (GCommand* step = resolveCommand (category.text8 (), name.text8 ()))
				macro->appendCommand (step);
		}
	}
	return true;
}

bool GCommandManager::loadAttributes (FAttributes& attributes)
{
	loadMacros (attributes);
	loadCategories (attributes);
	updateMacroMenus ();
	updateMenus ();
	postChange ();
	return true;
}

//------------------------------------------------------------------------
// Binary form
//------------------------------------------------------------------------

bool GCommandManager::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	std::vector<GKeyCommand*> withKeys;
	for (GKeyCommand* binding : keyTable)
		if (findCommand (binding->getCategory ().text8 (), binding->getName ().text8 ()))
			withKeys.push_back (binding);
	std::vector<IPtr<GKeyCommand>> withoutKeys;
	for (GCommandCategory* category : categories)
		for (int32 i = 0; i < category->countCommands (); i++)
		{
			GCommand* command = category->getCommand (i);
			if (!hasKeyCommand (category->getName ().text8 (), command->getName ().text8 ()))
				withoutKeys.push_back (IPtr<GKeyCommand>::adopt (
				    new GKeyCommand (category->getName ().text8 (), command->getName ().text8 (), UKeyCode ())));
		}
	bool ok = stream->writeInt32 ((int32)(withKeys.size () + withoutKeys.size ()));
	for (GKeyCommand* binding : withKeys)
		ok = ok && binding->store (archive);
	for (auto& binding : withoutKeys)
		ok = ok && binding->store (archive);
	return ok && archive.checkStatus () == 0;
}

bool GCommandManager::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 count = 0;
	if (!stream || !stream->readInt32 (count))
		return false;
	for (int32 i = 0; i < count; i++)
	{
		auto* binding = new GKeyCommand;
		if (!binding->load (archive))
		{
			binding->release ();
			if (UController::instance ())
				runAlert (translateText16 (u"Could not read keycommands"), 0);
			return false;
		}
		const char8* category = binding->getCategory ().text8 ();
		const char8* name = binding->getName ().text8 ();
		bool empty = binding->getKey ().isEmpty ();
		if (findCommand (category, name))
		{
			if (empty)
			{
				removeCommandKeys (category, name);
				binding->release ();
			}
			else
				bindLoaded (binding);
		}
		else if (!empty && !isLocked ())
			pending.push_back (binding);
		else
			binding->release ();
	}
	// The first key of each registered command shows in the menus.
	for (size_t i = 0; i < keyTable.size (); i++)
	{
		GKeyCommand* binding = keyTable[i];
		if (i > 0 && keyTable[i - 1]->isEqual (binding))
			continue;
		if (GCommand* command = findCommand (binding->getCategory ().text8 (), binding->getName ().text8 ()))
			updateMenuShortcuts (command, binding->getKey ());
	}
	return archive.checkStatus () == 0;
}

//------------------------------------------------------------------------
// Files and hooks
//------------------------------------------------------------------------

bool GCommandManager::saveSettings ()
{
	return saveAttributesFile (kSettingsName, kRootName, this, false);
}

void GCommandManager::loadKeyCommandsHook ()
{
	GCommandManager& manager = instance ();
	if ((manager.getFlags () & kPersistent) == 0)
		return;
	if (loadAttributesFile (kSettingsName, kRootName, &manager))
		return;
	// The shipped binary form is read as it is; a file that does not read is
	// left in place (it belongs to the installation, not to the user).
	String folder;
	if (!wellKnownFolderPath (FNPath::kContentsFolder, folder))
		return;
	String path (folder);
	path.toMultiByte (kCodePageUTF8);
	String name (kBinaryName);
	name.toMultiByte (kCodePageUTF8);
	path.append ("/").append (name);
	Buffer contents;
	if (SysSafeFile::readContents (path.text8 (), contents) != 0)
		return;
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream (contents.getAddress (), contents.getFillSize ()));
	FNewArchive archive (stream.get (), false);
	manager.load (archive);
}

void GCommandManager::saveKeyCommandsHook ()
{
	GCommandManager& manager = instance ();
	if (manager.getFlags () & kPersistent)
		manager.saveSettings ();
}
