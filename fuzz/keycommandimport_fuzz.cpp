// Key-command files the user imports, from crafted bytes: the key-commands
// attribute file (XML, root "KeyCommands"), the macro-commands file (XML,
// root "MacroCommands") and the older line-based text form, tried in the
// order the import tries them. What was imported is used as the program
// uses it: every binding looked up by its key (one command per key), key
// texts for menus, the key commands stored again.
//
// Input: one mode byte (bit 0: the file is a macro file, bit 1: macros on),
// then the file's bytes.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/commands/gkeycommandimport.h"
#include "framework/commands/gmacrocommand.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"

#include <cstdlib>
#include <string>

namespace keycommandimport_fuzz {

void registerCommands (GCommandManager& manager)
{
	manager.addCommand ("Edit", "Copy", nullptr, UKeyCode (u'c', 0, kCommandModifier));
	manager.addCommand ("Edit", "Paste", nullptr, UKeyCode (u'v', 0, kCommandModifier));
	manager.addCommand ("Edit", "Undo", nullptr, UKeyCode (u'z', 0, kCommandModifier));
	manager.addCommand ("File", "Save", nullptr, UKeyCode (u's', 0, kCommandModifier));
	manager.addCommand ("Transport", "Start", nullptr, UKeyCode (0, kVKeyEnter));
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	// A manager of its own: the process-wide one stays as it is.
	GCommandManager manager;
	manager.setMacrosEnabled ((mode & 2) != 0);
	registerCommands (manager);
	GKeyCommandImport::importBytes (manager, body.data (), (int64)body.size (), (mode & 1) != 0);
	for (int32 i = 0; i < manager.countKeyCommands (); i++)
	{
		GKeyCommand* binding = manager.getKeyCommand (i);
		if (manager.findKeyCommand (binding->getKey ()) != binding)
			std::abort (); // a key bound twice
		String text;
		manager.getKeyText (binding->getCategory ().text8 (), binding->getName ().text8 (), text);
	}
	FAttributes form;
	manager.storeAttributes (form);
	return 0;
}

/** The text form of the manager's bindings, as older versions wrote it. */
vdfuzz::Bytes textForm (GCommandManager& manager, const char* version)
{
	std::string text = "Velora Dozu\r\n# Key Commands File\r\n# Version: ";
	text += version;
	text += "\r\n# category, name, key\r\n";
	for (int32 i = 0; i < manager.countKeyCommands (); i++)
	{
		GKeyCommand* binding = manager.getKeyCommand (i);
		String key;
		binding->getKey ().toString (key, false);
		text += std::string ("\"") + binding->getCategory ().text8 () + "\" \"" + binding->getName ().text8 () + "\" \"" +
		        key.text8 () + "\"\n";
	}
	text += "\"File\" \"Save\" \"\"\n";
	return vdfuzz::Bytes (text.begin (), text.end ());
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	GCommandManager manager;
	manager.setMacrosEnabled (true);
	registerCommands (manager);
	manager.addKey ("Edit", "Copy", UKeyCode (u'/', 0, 0));
	manager.addKey ("Transport", "Start", UKeyCode (0, kVKeyDown, kShiftModifier));
	GMacroCommand* macro = manager.createMacro ("Tidy", u"Tidy Up");
	macro->appendCommand (manager.findCommand ("Edit", "Copy"));
	macro->appendCommand (manager.findCommand ("Edit", "Paste"));
	for (const char* version : {"1.0", "1.1"})
	{
		vdfuzz::Bytes text = textForm (manager, version);
		text.insert (text.begin (), 0);
		seeds.push_back (text);
	}
	auto keys = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	FAttributes form;
	manager.storeAttributes (form);
	FXmlArchive (keys.get (), FXmlArchive::kWrite).writeSet (GCommandManager::kRootName, form);
	seeds.push_back (vdfuzz::withMode (2, *keys));
	auto macros = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	FXmlArchive (macros.get (), FXmlArchive::kWrite).writeSet ("MacroCommands", form);
	seeds.push_back (vdfuzz::withMode (3, *macros));
}

} // namespace keycommandimport_fuzz

VD_FUZZ_TARGET (keycommandimport, keycommandimport_fuzz::fuzzOne, keycommandimport_fuzz::writeSeeds)
