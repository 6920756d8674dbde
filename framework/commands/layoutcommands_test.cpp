// The window manager's layout commands through the real command manager:
// switching layouts on registers the "Workspaces" keys, and their presses
// and a "Window Layout" action reach the manager's operations.
#include "framework/commands/gcommandmanager.h"

#include "core/iptr.h"
#include "framework/commands/commandtestsupport.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/windowmanager/uwindowlayout.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCommandScope : uitest::HeadlessScope, commandtest::ManagerScope
{
	UController controller {1};
	~LayoutCommandScope ()
	{
		UWindowManager::releaseInstance ();
		UWindowManager::setEnabledForTesting (false);
	}
};

} // namespace

TEST (LayoutCommands, WorkspaceKeysAndLayoutActionsReachTheWindowManager)
{
	LayoutCommandScope scope;
	GCommandManager& commands = scope.manager;
	UWindowManager* windows = UWindowManager::instance ();
	for (const char16* name : {u"One", u"Two", u"Three"})
	{
		auto* workspace = new UWindowLayout;
		workspace->setName (name);
		workspace->setFlag (UWindowLayout::kWorkspace, true);
		windows->getWorkspaces ().append (workspace);
		auto* layout = new UWindowLayout;
		layout->setName (name);
		windows->getGlobalLayouts ().append (layout);
	}
	windows->projectOpened ();
	windows->setActiveWorkspace (windows->getWorkspace (0));

	const UKeyCode optionPad3 (0, kVKeyNumpad0 + 3, kOptionModifier);
	EXPECT_EQ (commands.findCommand ("Workspaces", "Workspace 3"), nullptr) << "nothing before the switch";

	UWindowManager::enableLayouts ();
	ASSERT_NE (commands.findCommand ("Workspaces", "Workspace 3"), nullptr);
	ASSERT_NE (commands.findKeyCommand (optionPad3), nullptr);
	EXPECT_NE (commands.findKeyCommand (UKeyCode (u'W', 0, 0)), nullptr) << "Organize";
	EXPECT_TRUE (commands.performKeyCommand (optionPad3));
	EXPECT_EQ (windows->getActiveWorkspaceIndex (), 2);

	// "Window Layout" commands have no default keys; an action reaches the
	// manager through the handlers.
	auto message = adoptPtr (new FMessage ("Interpret"));
	auto action = adoptPtr (new GAction ("Window Layout", "Layout 2"));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (commands.dispatchToHandlers (message.get ()), 1);
	EXPECT_EQ (windows->getCurrentLayoutIndex (), 1);
}
