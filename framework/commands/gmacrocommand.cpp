/*
 * Runs a list of commands as one command, and holds the part of the command manager that creates,
 * renames and lists such macros. Steps are plain pointers on which no reference is taken here, so
 * forgetMacroStep has to drop a command from every macro before it goes away. Insertion refuses
 * steps that lead back to the macro, and perform guards against re-entry as well. Macros are found
 * by the category "Macro" and their name, which also ties them to their keys, and the registered
 * menus are refilled after a macro is created or renamed.
 */
#include "framework/commands/gmacrocommand.h"

#include "framework/actions/gactionprocessor.h"
#include "framework/commands/gcommandmanager.h"
#include "ui/menus/umenu.h"
#include "ui/translation/utranslator.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

#include <algorithm>

DEFINE_FCLASS (GMacroCommand, &GCommand::metaClass, 0);

GMacroCommand::GMacroCommand (const char8* theName, const char16* theTitle) : GCommand ("Macro", theName, nullptr)
{
	title.assign (theTitle ? theTitle : u"");
}

GCommand* GMacroCommand::getStep (int32 index) const
{
	return index >= 0 && index < countSteps () ? steps[(size_t)index] : nullptr;
}

bool GMacroCommand::appendCommand (GCommand* command)
{
	return insertCommand (command, countSteps ());
}

bool GMacroCommand::insertCommand (GCommand* command, int32 index)
{
	// An index equal to the count is allowed and appends. The same command may be inserted more
	// than once.
	if (!command || index < 0 || index > countSteps ())
		return false;
	// A step that leads back to this macro would run it without end.
	auto* macro = dynamic_cast<GMacroCommand*> (command);
	// Example: with B already a step of A, inserting A into B is refused, since A reaches B.
	if (command == this || (macro && macro->reaches (this)))
		return false;
	steps.insert (steps.begin () + index, command);
	return true;
}

bool GMacroCommand::removeCommand (GCommand* command)
{
	// Takes out the first occurrence only; removeStep can pick a particular one by its position.
	auto it = std::find (steps.begin (), steps.end (), command);
	if (it == steps.end ())
		return false;
	steps.erase (it);
	return true;
}

bool GMacroCommand::removeStep (int32 index)
{
	if (index < 0 || index >= countSteps ())
		return false;
	steps.erase (steps.begin () + index);
	return true;
}

bool GMacroCommand::contains (GCommand* command) const
{
	// Looks at the direct steps only; reaches also follows macros among the steps.
	return std::find (steps.begin (), steps.end (), command) != steps.end ();
}

bool GMacroCommand::reaches (const GCommand* command) const
{
	// The list grows while it is walked, so the outer loop goes by index. Each macro enters it
	// once, which ends the search even if macros form a circle.
	std::vector<const GMacroCommand*> work{this};
	for (size_t i = 0; i < work.size (); i++)
		for (GCommand* step : work[i]->steps)
		{
			if (step == command)
				return true;
			auto* macro = dynamic_cast<const GMacroCommand*> (step);
			if (macro && std::find (work.begin (), work.end (), macro) == work.end ())
				work.push_back (macro);
		}
	return false;
}

int32 GMacroCommand::perform (int32 keyNumber)
{
	UDesktop* desktop = UDesktop::instance ();
	if ((desktop && desktop->findWindowByType (UWindow::kModalDialog)) || steps.empty ())
		return 0;
	// A macro that reaches itself through its steps would run without end.
	if (running)
		return -1;
	running = true;

	// Run by another macro, the group is open already: the outer one ends it.
	bool opened = GActionProcessor::beginGlobalGroup ();
	// The earlier state is kept and put back after the steps, so a macro run as a step leaves the
	// flag set for the outer one.
	UController* controller = UController::instance ();
	bool wasInModalLoop = controller ? controller->setInModalLoop (true) : false;

	int32 result = 0;
	// The steps are copied: a step may edit this macro.
	std::vector<GCommand*> run (steps);
	for (size_t i = 0; i < run.size (); i++)
	{
		result = run[i]->perform (keyNumber);
		// A nested macro did not open the group, so its -1 comes back unchanged and stops the
		// outer macro here too.
		if (result == -1)
			break;
		// Called between steps only: three steps give two calls.
		if (controller && i + 1 < run.size ())
			controller->idle (false);
	}
	if (controller)
		controller->setInModalLoop (wasInModalLoop);

	if (opened)
	{
		// The title is the name's own text: through the code page a name
		// beyond it came out garbled.
		if (title.isEmpty ())
			title.assign (wideName (name.text8 ()));
		// A title filled in from the name stays in the macro, so this happens once until a rename
		// clears the title again.
		if (GActionProcessor::endGlobalGroup (title.text16 ()))
			result = 1;
	}
	// Reached after a step that broke off the loop as well; left set, it would make every later
	// run return -1.
	running = false;
	return result;
}

bool GMacroCommand::canPerform (FMessage* /*message*/)
{
	// Only the first step is asked; a later one may still be unable to run.
	return !steps.empty () && steps.front ()->canPerform (nullptr);
}

//------------------------------------------------------------------------
// The manager's macros
//------------------------------------------------------------------------

void GMacroCommand::setNameAndTitle (const char8* newName, const char16* newTitle)
{
	// Touches no bindings. A macro that has keys must be renamed through renameMacro, or its keys
	// stay under the old name.
	name.assign (newName ? newName : "");
	title.assign (newTitle ? newTitle : u"");
}

GMacroCommand* GCommandManager::createMacro (const char8* name, const char16* title)
{
	if (isLocked () || !areMacrosEnabled () || !name || !*name || findCommand ("Macro", name))
		return nullptr;
	auto* macro = static_cast<GMacroCommand*> (addCommandObject (new GMacroCommand (name, title)));
	if (macro)
		updateMacroMenus ();
	return macro;
}

bool GCommandManager::renameMacro (GMacroCommand* macro, const char8* newName, const char16* newTitle)
{
	if (!macro || !newName || !*newName)
		return false;
	GCommand* other = findCommand ("Macro", newName);
	// Finding the macro itself is no conflict, so the title can be changed under the same name.
	if (other && other != macro)
		return false;
	// The key table finds bindings by category and name: they follow the
	// macro to its new name, so renaming loses no key.
	std::vector<GKeyCommand*> bindings;
	collectKeys ("Macro", macro->getName ().text8 (), bindings);
	std::vector<UKeyCode> keys;
	for (GKeyCommand* binding : bindings)
		keys.push_back (binding->getKey ());
	// Must come before the new name is set, as the bindings are looked up by the old one. The keys
	// were copied out first because this removes the bindings that hold them.
	removeCommandKeys ("Macro", macro->getName ().text8 ());
	macro->setNameAndTitle (newName, newTitle);
	for (const UKeyCode& key : keys)
		addKey ("Macro", newName, key);
	// Comes after the keys are bound again, because the menu items show them.
	updateMacroMenus ();
	return true;
}

void GCommandManager::forgetMacroStep (GCommand* command)
{
	// With the steps Copy, Paste, Copy, forgetting Copy removes twice and leaves Paste. A macro
	// may end up empty; it then cannot be performed.
	if (GCommandCategory* macros = findCategory ("Macro"))
		for (int32 i = 0; i < macros->countCommands (); i++)
			if (auto* macro = dynamic_cast<GMacroCommand*> (macros->getCommand (i)))
				// Every step of it: a command used twice would otherwise
				// stay behind as a step after it went.
				while (macro->removeCommand (command))
				{
				}
}

UMenu* GCommandManager::createMacroMenu ()
{
	if (!areMacrosEnabled ())
		return nullptr;
	auto* menu = new UMenu (translateText16 (u"Macros"), 1028);
	// The manager keeps this pointer for later refills, so unregisterMacroMenu must be called
	// before the menu is destroyed.
	macroMenus.push_back (menu);
	fillMacroMenu (menu);
	return menu;
}

bool GCommandManager::unregisterMacroMenu (UMenu* menu)
{
	auto it = std::find (macroMenus.begin (), macroMenus.end (), menu);
	if (it == macroMenus.end ())
		return false;
	macroMenus.erase (it);
	return true;
}

void GCommandManager::fillMacroMenu (UMenu* menu)
{
	if (!menu)
		return;
	// Emptied before the checks, so a refill without macros leaves no old items behind.
	menu->removeAll ();
	GCommandCategory* macros = findCategory ("Macro");
	if (!areMacrosEnabled () || !macros)
		return;
	for (int32 i = 0; i < macros->countCommands (); i++)
	{
		GCommand* macro = macros->getCommand (i);
		UCommandMenuItem* item = menu->appendItem (macro->getTitle ().text16 (), -1, macro);
		std::vector<GKeyCommand*> keys;
		// An item shows one key only, the first one collected; the result of collectKeys guards
		// the access to front.
		if (item && collectKeys ("Macro", macro->getName ().text8 (), keys))
			item->setKeyCode (menuKeyOf (keys.front ()->getKey ()));
	}
}

void GCommandManager::updateMacroMenus ()
{
	if (!areMacrosEnabled ())
		return;
	for (UMenu* menu : macroMenus)
		fillMacroMenu (menu);
}
