#include "framework/commands/gcommandeditcontroller.h"

#include "framework/commands/commandtestsupport.h"
#include "framework/commands/gcommandmanager.h"
#include "ui/base/ukeycode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The key-command list: categories with key commands in the manager's
// order, each command with its keys; commands and categories without keys
// are left out.
TEST (CommandEditController, ListsTheCommandsWithKeysByCategory)
{
	commandtest::ManagerScope scope;
	GCommandManager& manager = scope.manager;
	manager.addCommand ("File", "Save", nullptr, UKeyCode (u's', 0, kCommandModifier));
	manager.addCommand ("File", "Save", nullptr, UKeyCode (0, kVKeyF1 + 1));
	manager.addCommand ("File", "Export", nullptr);
	manager.addCommand ("Zoom", "Zoom In", nullptr);
	manager.addCommand ("Edit", "Delete", u"Erase", UKeyCode (0, kVKeyDelete));
	std::vector<String> lines;
	GCommandEditController::collectKeyCommandLines (manager, lines);
	std::vector<std::string> text;
	for (const String& line : lines)
		text.push_back (line.text8 ());
	String save, erase;
	ASSERT_TRUE (manager.getKeyText ("File", "Save", save));
	ASSERT_TRUE (manager.getKeyText ("Edit", "Delete", erase));
	EXPECT_EQ (text, (std::vector<std::string>{"File", std::string ("  Save  ") + save.text8 (), "Edit",
	                                           std::string ("  Erase  ") + erase.text8 ()}));
}
