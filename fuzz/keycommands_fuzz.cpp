// Key commands from outside bytes: the settings file and alternative sets
// (an attribute document with root "KeyCommands") and the shipped binary
// form. What was read is used as the program uses it: key look-ups, key
// texts for menus, storing both forms again, defaults back.
//
// Input: one mode byte (bit 0: binary form, bit 1: macros on), then the bytes.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/commands/gmacrocommand.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

namespace keycommands_fuzz
{

void registerCommands (GCommandManager& manager)
{
	manager.addCommand ("File", "Save", nullptr, UKeyCode (u's', 0, kCommandModifier));
	manager.addCommand ("Edit", "Delete", nullptr, UKeyCode (0, kVKeyDelete));
	manager.addCommand ("Edit", "Delete", nullptr, UKeyCode (0, kVKeyBackspace));
	manager.addCommand ("Edit", "Undo", nullptr, UKeyCode (u'z', 0, kCommandModifier));
	manager.addCommand ("Transport", "Locate", nullptr, UKeyCode (0, kVKeyF1 + 4), "Navigate");
}

void useManager (GCommandManager& manager)
{
	for (int32 i = 0; i < manager.countKeyCommands (); i++)
	{
		GKeyCommand* binding = manager.getKeyCommand (i);
		String text;
		manager.getKeyText (binding->getCategory ().text8 (), binding->getName ().text8 (), text);
		binding->getKey ().toString (text, false);
		manager.findKeyCommand (binding->getKey ());
	}
	if (GCommandCategory* macros = manager.findCategory ("Macro"))
		for (int32 i = 0; i < macros->countCommands (); i++)
			if (auto* macro = dynamic_cast<GMacroCommand*> (macros->getCommand (i)))
				macro->reaches (macro);
	FAttributes form;
	manager.storeAttributes (form);
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	FNewArchive archive (stream.get (), true);
	manager.store (archive);
	manager.resetToDefaults ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream (body.data (), (int64)body.size ()));
	// A manager of its own: the process-wide one stays as it is.
	GCommandManager manager;
	manager.setMacrosEnabled ((mode & 2) != 0);
	registerCommands (manager);
	if (mode & 1)
	{
		FNewArchive archive (stream.get (), false);
		manager.load (archive);
	}
	else
	{
		FAttributes form;
		FXmlArchive archive (stream.get (), FXmlArchive::kRead);
		if (archive.readSet (GCommandManager::kRootName, form))
			manager.loadAttributes (form);
	}
	useManager (manager);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	GCommandManager manager;
	manager.setMacrosEnabled (true);
	registerCommands (manager);
	manager.addKey ("Edit", "Delete", UKeyCode (0x0416, 0, kOptionModifier));
	manager.addCommand ("Plug", "Freeze", nullptr, UKeyCode (u'+', 0, kShiftModifier | kCommandModifier));
	manager.removeCommandKeys ("File", "Save");
	GMacroCommand* macro = manager.createMacro ("Tidy", u"Tidy Up");
	macro->appendCommand (manager.findCommand ("Edit", "Delete"));
	macro->appendCommand (manager.findCommand ("Transport", "Locate"));
	manager.addKey ("Macro", "Tidy", UKeyCode (0, kVKeyF1 + 8, kControlModifier));
	for (uint8_t macros : {0, 2})
	{
		manager.setMacrosEnabled (macros != 0);
		auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		FAttributes form;
		manager.storeAttributes (form);
		FXmlArchive archive (stream.get (), FXmlArchive::kWrite);
		archive.writeSet (GCommandManager::kRootName, form);
		seeds.push_back (vdfuzz::withMode (macros, *stream));
	}
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		FNewArchive archive (stream.get (), true);
		manager.store (archive);
	}
	seeds.push_back (vdfuzz::withMode (1, *stream));
}

} // namespace keycommands_fuzz

VD_FUZZ_TARGET (keycommands, keycommands_fuzz::fuzzOne, keycommands_fuzz::writeSeeds)
