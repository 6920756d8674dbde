// The live edition's commands as a user meets them in the running program,
// headless, with nothing installed by the test: a key with a modifier is
// its command's even when nobody takes the command (it never becomes the
// plain key or reaches anything else), and a menu item with no window to
// open is disabled instead of doing nothing.
#include "live/livetestsupport.h"

#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

/** A key as the platform hands it to the controller (keysym, hardware code
 * of the layout, native modifier masks). */
UKeyCode commandsKey (char8 letter, uint8 modifiers)
{
	HeadlessKeyEvent event;
	event.keysym = uint32 (modifiers & kShiftModifier ? letter - 'a' + 'A' : letter);
	event.state = HeadlessKeys::nativeModifierFlags (modifiers);
	UKeyCode key = HeadlessKeys::translateKeyEvent (event);
	if (key.virtualKey == 0)
		key.virtualKey = uint8 (kVKeyCharacterBase + (letter - 'a' + 'A'));
	return key;
}

int32 commandsCount (const char8* category, const char8* name)
{
	GCommand& last = GCommand::lastCommand ();
	return last.getCategory () == ConstString (category) && last.getName () == ConstString (name) ? 1 : 0;
}

} // namespace

// The run itself, in a process of its own (the program's start-up hooks
// are used up by it); skipped when run by itself.
TEST (LiveCommandsStage, Run)
{
	if (!std::getenv ("VD_COMMANDS_STAGE"))
		GTEST_SKIP () << "a stage of LiveCommands, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Commands")};
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		if (!root || !root->getDocument ())
			return false;
		UController* controller = UController::instance ();
		GCommandManager& commands = GCommandManager::instance ();
		// Keys with a modifier whose commands nobody takes in this window
		// (Option+S "Zoom to Selection", Command+M "Mute/Unmute Objects",
		// Shift+R "Record Enable"): the key is used up by its command and
		// the plain key's command ("Solo", "Mute", "Record Enable All
		// Tracks") does not run.
		struct Case
		{
			char8 letter;
			uint8 modifiers;
			const char8* category;
			const char8* name;
		};
		const Case cases[] = {
		    {'s', kOptionModifier, "Zoom", "Zoom to Selection"},
		    {'m', kCommandModifier, "Edit", "Mute/Unmute Objects"},
		    {'r', kShiftModifier, "Edit", "Record Enable"},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE (c.name);
			const UKeyCode key = commandsKey (c.letter, c.modifiers);
			GKeyCommand* bound = commands.findKeyCommand (key);
			EXPECT_TRUE (bound && bound->getName () == ConstString (c.name)) << "the edition binds the key";
			EXPECT_EQ (GAction (c.category, c.name).interpret (false), 0) << "nobody takes it here";
			EXPECT_TRUE (controller->dispatchKeyDown (key)) << "the key is its command's";
			controller->dispatchKeyUp (key);
			EXPECT_EQ (commandsCount (c.category, c.name), 1) << "its command was asked";
		}
		// The plain key nobody takes goes on (the platform may use it).
		const UKeyCode plain = commandsKey ('s', 0);
		EXPECT_FALSE (controller->dispatchKeyDown (plain));
		controller->dispatchKeyUp (plain);

		// "KPX Performance" (the Project menu) has no window in this
		// edition: refused, so its item is disabled, and nothing opens.
		UDesktop* desktop = UDesktop::instance ();
		const int32 windows = desktop ? desktop->countWindows () : 0;
		GCommand* performance = commands.findCommand ("Devices", "KPX Performance");
		EXPECT_TRUE (performance);
		EXPECT_LT (GAction ("Devices", "KPX Performance").interpret (false), 0);
		EXPECT_FALSE (performance && performance->canPerform (nullptr));
		EXPECT_LT (GAction ("Devices", "KPX Performance").interpret (true), 0);
		EXPECT_EQ (desktop ? desktop->countWindows () : 0, windows);
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveCommands, KeysWithAModifierAreTheirCommandsAndItemsWithoutAWindowAreDisabled)
{
	livetest::runStage ("VD_COMMANDS_STAGE", "1", "LiveCommandsStage.Run");
}
