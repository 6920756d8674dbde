#include "framework/commands/gcommandmanager.h"

#include "core/fmessenger.h"
#include "framework/commands/commandtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// Another thread only posts the names; the main thread looks the command up
// when the message arrives, so a command removed meanwhile is never reached.
TEST (CommandManagerThreads, OtherThreadsOnlyPostTheNames)
{
	commandtest::ManagerScope scope;
	GCommandManager& manager = scope.manager;
	std::vector<std::string> log;
	commandtest::Receiver handler (&log, "h");
	manager.addHandler (&handler);
	manager.addCommand ("Plug", "Freeze");
	manager.addCommand ("Plug", "Thaw");

	tresult answers[2] = {-9, -9};
	std::thread first ([&] { answers[0] = manager.executeCommand ("Plug", "Freeze"); });
	std::thread second ([&] { answers[1] = manager.executeCommand ("Plug", "Thaw"); });
	first.join ();
	second.join ();
	EXPECT_EQ (answers[0], 0);
	EXPECT_EQ (answers[1], 0);
	EXPECT_TRUE (log.empty ()) << "nothing ran on the callers' threads";

	manager.removeCommand ("Plug", "Freeze");
	FMessenger::instance ()->dispatchPending ();
	std::sort (log.begin (), log.end ());
	EXPECT_EQ (log, (std::vector<std::string>{"h:I:Plug/Freeze", "h:I:Plug/Thaw"}))
	    << "the removed one runs through a temporary command";
	manager.removeHandler (&handler);
}

} // namespace
